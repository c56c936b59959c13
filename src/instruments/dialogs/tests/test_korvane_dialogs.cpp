// Where the two Korvane instruments' dialogs behave alike, one table over both: a silent instrument
// ends a measurement or a calibration run with the data time-out, on the dialog's own clock.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <ctime>
#include <memory>
#include <string>

#include "DialogTestKit.h"
#include "IICalibrationKorvaneKV6Dlg.h"
#include "IICalibrationKorvaneKV7Dlg.h"
#include "IIKorvaneKV6.h"
#include "IIKorvaneKV7.h"
#include "IIMeasurementKorvaneKV7Dlg.h"
#include "IIMeasurementType1Dlg.h"
#include "InstrumentDialogsRegistry.h"
#include "KorvaneDialogTests.h"
#include "KV6Sim.h"
#include "KV7Sim.h"
#include "ProfileAccess.h"
#include "RegistryHelpers.h"
#include "resource.h"

namespace {

// Quiet timers and no settling pauses: only the steps and the data time-out run.
void KorvaneQuiet(CDialog* p) {
  // A dialog that matches neither cast is left untouched. The settle and signal values become 0,
  // but the driver's gauge settle stays at a short 200.
  if (auto* m = dynamic_cast<CIIMeasurementKorvaneKV7Dlg*>(p)) {
    m->m_nSettleMs = 0;
    m->m_nSignalPeriod = 0;
    m->m_pDriver->m_nGaugeSettle = 200;
  } else if (auto* c = dynamic_cast<CIICalibrationKorvaneDlg*>(p)) {
    c->m_nSettleMs = 0;
    if (auto* c7 = dynamic_cast<CIICalibrationKorvaneKV7Dlg*>(p)) c7->m_nGaugePeriod = 0;
    // Setting a period to 0 does not stop a timer that already runs, so the gauge timer is also
    // stopped by its id.
    p->KillTimer(IDT_GAUGE_SIGNAL);
  }
}

// Takes either a measurement or a calibration dialog. The second cast is unchecked, so any dialog
// that fails the first must be a CIICalibrationKorvaneDlg, or the read is undefined behaviour.
bool KorvaneMeasuring(CDialog* p) {
  if (auto* m = dynamic_cast<CIIMeasurementKorvaneDlg*>(p)) return m->m_bMeasuring;
  return static_cast<CIICalibrationKorvaneDlg*>(p)->m_bMeasuring;
}

}  // namespace

TEST(KorvaneDialogs, SilentInstrumentEndsTheRunWithTheDataTimeOut) {
  RegisterInstruments();
  const CString kv6 = u"Profilers\\Korvane KV-6", kv7 = u"Profilers\\Korvane KV-7";
  const std::filesystem::path folder = std::filesystem::temp_directory_path();
  for (const CString& section : {kv6, kv7}) KorvaneDialogSettings(folder, section);
  // This 3 goes with QUORLANDS_COM4, which the KV-6 branch below points at its simulator; change
  // the two together.
  ShellWriteProfileInt(kv6, u"ComPort", 3);
  struct Case {
    const char* what;
    bool bKV7;
    bool bCalibration;
  };
  const Case cases[] = {
      {"KV-7 measurement", true, false},
      {"KV-6 calibration", false, true},
      {"KV-7 calibration", true, true},
  };
  for (const Case& c : cases) {
    // These flags are static and so outlive each driver. Clearing them keeps a step left open by
    // an earlier case or test from reaching into this one.
    CIIKorvaneKV6::s_bInStep = FALSE;
    CIIKorvaneKV7::s_bInStep = FALSE;
    std::unique_ptr<instrument_sims::CKV6Sim> sim6;
    std::unique_ptr<instrument_sims::CKV7Sim> sim7;
    std::unique_ptr<CIIKorvaneInstrument> driver;
    if (c.bKV7) {
      sim7 = std::make_unique<instrument_sims::CKV7Sim>(
          instrument_sims::TKV7Options{.eFault = instrument_sims::EKV7Fault::Silence, .strFaultAt = "T"});
      ASSERT_TRUE(sim7->Start()) << c.what;
      // The path is known once the simulator has started and must be set before the dialog opens.
      // The last argument, 1, overwrites: the third case replaces the path the first one left
      // behind.
      setenv("QUORLANDS_COM5", sim7->DevicePath().c_str(), 1);
      driver = std::make_unique<CIIKorvaneKV7>();
    } else {
      sim6 = std::make_unique<instrument_sims::CKV6Sim>(
          instrument_sims::TKV6Options{.eFault = instrument_sims::EKV6Fault::Silence, .strFaultAt = "VER?"});
      ASSERT_TRUE(sim6->Start()) << c.what;
      setenv("QUORLANDS_COM4", sim6->DevicePath().c_str(), 1);
      auto kv6Driver = std::make_unique<CIIKorvaneKV6>();
      // These two members are set through the concrete type, before the pointer moves into the
      // base class one.
      kv6Driver->m_nCharDelay = 15;
      kv6Driver->m_nWakeUpWait = 20;
      driver = std::move(kv6Driver);
    }
    // The expected trace text below names this 600, and the script's 2500 ms wait leaves about
    // four time-outs' room for the run to end.
    driver->m_nDataTimeout = 600;
    // The spy log keeps growing across cases. Searching only from this offset stops the third case
    // from passing on the time-out line the first one wrote.
    const size_t logBefore = KorvaneSpyLog().size();
    // Starts as true so that a script that never reaches its check fails the test instead of
    // passing it.
    bool measuring = true;
    CDialogScript script;
    script.Do(KorvaneQuiet);
    script.Click(IDC_MEAS_START);
    // The steps run on the dialog's clock; only arriving bytes put the time-out off.
    script.Wait(2500);
    // Read before the cancel click, while the dialog still exists and before closing it could end
    // the run by itself.
    script.Do([&](CDialog* p) { measuring = KorvaneMeasuring(p); });
    script.Click(IDCANCEL);
    CDialogScriptRunner runner;
    runner.Then(script);
    // Must be in place before the dialog opens and live until it has closed.
    CMessageBoxRecorder boxes(IDOK);
    if (c.bCalibration)
      driver->OpenCalibrationDialog(nullptr);
    else
      driver->OpenMeasurementDialog(nullptr);
    EXPECT_FALSE(measuring) << c.what;
    EXPECT_NE(KorvaneSpyLog().substr(logBefore).find("Data timeout: no data received for 600 ms."), std::string::npos)
        << c.what;
    EXPECT_FALSE(driver->IsPortOpen()) << c.what;
  }
}

// A calibration run that gave nothing says why in its log, as the driver wrote it to the trace: the
// instrument's error code, an answer that is none, or a time-out with the bytes that came.
TEST(KorvaneDialogs, ACalibrationRunWithoutAProfileSaysWhyInItsLog) {
  RegisterInstruments();
  const CString kv6 = u"Profilers\\Korvane KV-6", kv7 = u"Profilers\\Korvane KV-7";
  const std::filesystem::path folder = std::filesystem::temp_directory_path();
  for (const CString& section : {kv6, kv7}) KorvaneDialogSettings(folder, section);
  ShellWriteProfileInt(kv6, u"ComPort", 3);
  // The roughness stylus: its data answer is the one to '<'.
  ShellWriteProfileInt(kv7, u"Stylus", 1);
  using instrument_sims::EKV7Fault;
  // Each case fills the options of its own instrument and leaves the other's as {}, which the loop
  // never reads.
  struct Case {
    const char* what;
    bool bKV7;
    instrument_sims::TKV6Options kv6Options;
    instrument_sims::TKV7Options kv7Options;
    CString strWhy;  // the message, or the start of it where a count of bytes follows
  };
  // In the first case the simulator's nError and the number in the expected message are the same
  // 3, so the text shows that the instrument's code came through.
  const Case cases[] = {
      {"KV-6 error answer to DMP?", false, {.strVersion = "1.06", .nError = 3, .strErrorAt = "DMP?"}, {},
       FormatStringById(IDS_MEASURE_FAIL_ERROR, 3)},
      {"KV-7 error answer to 'a'", true, {}, {.eFault = EKV7Fault::ErrorBody, .strFaultAt = "a"}, FormatStringById(IDS_MEASURE_FAIL_MALFORMED, 7)},
      {"KV-7 data answer cut", true, {}, {.eFault = EKV7Fault::Cut, .strFaultAt = "<"}, u"Time-out reached with "},
  };
  for (const Case& c : cases) {
    CIIKorvaneKV6::s_bInStep = FALSE;
    CIIKorvaneKV7::s_bInStep = FALSE;
    std::unique_ptr<instrument_sims::CKV6Sim> sim6;
    std::unique_ptr<instrument_sims::CKV7Sim> sim7;
    std::unique_ptr<CIIKorvaneInstrument> driver;
    UINT logId = 0;
    if (c.bKV7) {
      sim7 = std::make_unique<instrument_sims::CKV7Sim>(c.kv7Options);
      ASSERT_TRUE(sim7->Start()) << c.what;
      setenv("QUORLANDS_COM5", sim7->DevicePath().c_str(), 1);
      driver = std::make_unique<CIIKorvaneKV7>();
      logId = IDC_KV7C_LOG;
    } else {
      sim6 = std::make_unique<instrument_sims::CKV6Sim>(c.kv6Options);
      ASSERT_TRUE(sim6->Start()) << c.what;
      setenv("QUORLANDS_COM4", sim6->DevicePath().c_str(), 1);
      auto kv6Driver = std::make_unique<CIIKorvaneKV6>();
      kv6Driver->m_nCharDelay = 15;
      kv6Driver->m_nWakeUpWait = 20;
      driver = std::move(kv6Driver);
      logId = IDC_KV6C_LOG;
    }
    // The cut answer ends only when this time has passed, so it sets how long that case lasts.
    driver->m_nDataTimeout = 1500;
    const size_t logBefore = KorvaneSpyLog().size();
    CString log;
    CDialogScript script;
    script.Do(KorvaneQuiet);
    script.Click(IDC_MEAS_START);
    // Waits on the state and not for a fixed time, since the error answers and the time-out end
    // the run at different moments. It relies on the start click having set the flag before the
    // first look.
    script.WaitUntil([](CDialog* p) { return !KorvaneMeasuring(p); });
    // The log text has to be copied out while the dialog and its control still exist; the checks
    // run after it has closed.
    script.Do([&](CDialog* p) { log = KorvaneText(p, logId); });
    script.Click(IDCANCEL);
    CDialogScriptRunner runner;
    runner.Then(script);
    CMessageBoxRecorder boxes(IDOK);
    driver->OpenCalibrationDialog(nullptr);
    const CString why = driver->m_strFailure;
    // Compares only as many characters as the case gives. For the cut answer that is the 22 of
    // "Time-out reached with ", so the byte count after it is free. As no expected text is empty,
    // an empty failure fails here, though a search for it proves little.
    EXPECT_EQ(why.Left(c.strWhy.GetLength()), c.strWhy) << c.what;
    // Here the whole message must appear, byte count included, so the dialog's log and the trace
    // have to agree with the driver word for word.
    EXPECT_NE(log.Find(why), -1) << c.what << ": " << log.ToUtf8();
    EXPECT_NE(KorvaneSpyLog().substr(logBefore).find("the run ends without a profile: " + why.ToUtf8()), std::string::npos) << c.what;
    EXPECT_FALSE(driver->IsPortOpen()) << c.what;
  }
}

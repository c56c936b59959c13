// The KV-6 dialogs with its simulator on a pseudo-terminal, opened through the driver as the
// measurement and calibration commands do (timers fired by id, or run on the dialog's clock where
// the time-out is the point): norms and lengths, a measurement validated, the simplified dialog's
// report, runs that end without a profile, the calibration factor, and the pictures of each dialog.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "DialogPictures.h"
#include "DialogTestKit.h"
#include "DocWindows.h"
#include "FileSystem.h"
#include "IICalibrationKorvaneKV6Dlg.h"
#include "IIKorvaneKV6.h"
#include "IIMeasurementKorvaneKV6Dlg.h"
#include "IIMeasurementType1Dlg.h"
#include "IIProfilersCalibrationDlg.h"
#include "InstrumentDialogsRegistry.h"
#include "KorvaneDialogTests.h"
#include "KV6Sim.h"
#include "KXMatrix16.h"
#include "ProfileAccess.h"
#include "RegistryHelpers.h"
#include "ScratchFolder.h"
#include "SpyLog.h"
#include "resource.h"

namespace fs = std::filesystem;
using instrument_sims::CKV6Sim;
using instrument_sims::EKV6Fault;
using instrument_sims::TKV6Options;

namespace {

// The section is the meeting point of test and driver: settings written here before a dialog opens
// are what it starts from, and choices read back after it closes show what was kept. A typical
// test starts a simulator, builds a script of steps, opens the dialog through the driver, and
// checks the captured values once the dialog is gone.
const CString kKv6dSection = u"Profilers\\Korvane KV-6";

// Script steps receive a plain CDialog*, and these casts are unchecked. The step must match the
// dialog that the test opens, since a measurement cast on the calibration dialog would be
// undefined behaviour.
CIIMeasurementKorvaneKV6Dlg* KV6(CDialog* p) { return static_cast<CIIMeasurementKorvaneKV6Dlg*>(p); }
CIICalibrationKorvaneKV6Dlg* Calib6(CDialog* p) { return static_cast<CIICalibrationKorvaneKV6Dlg*>(p); }

// Fires the step timer as the dialog's clock would until the acquisition ends or the time is up.
void PollKV6(CDialog* p, int nMs = 8000) {
  // The steady clock does not jump when the system time is set. If the time runs out the loop just
  // returns with m_bMeasuring still true, so the caller's own checks have to show the failure.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(nMs);
  while (KV6(p)->m_bMeasuring && std::chrono::steady_clock::now() < deadline) {
    // Calling the handler directly takes the next acquisition step without waiting for a real
    // timer message. The short sleep that follows leaves the simulator time to answer between
    // steps.
    KV6(p)->OnTimer(IDT_GET_DATA);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// The same loop as PollKV6 for the other dialog class. It is a separate function because the flag
// and the handler are reached through a different cast.
void PollCalibration(CDialog* p, int nMs = 8000) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(nMs);
  while (Calib6(p)->m_bMeasuring && std::chrono::steady_clock::now() < deadline) {
    Calib6(p)->OnTimer(IDT_GET_DATA);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// Returns the log's last line by cutting trailing white space before looking for the last line
// break. With "a\r\nb\r\n" the trimmed text is "a\r\nb", the break is found at 2 and "b" is
// returned; without the first trim the result would be empty. A log with no break is returned
// whole.
CString LastInfoLine(CDialog* p) {
  CString log = KorvaneText(p, IDC_KV6C_LOG);
  log.TrimRight();
  const int at = log.ReverseFind(u'\n');
  CString line = at < 0 ? log : log.Mid(at + 1);
  line.Trim();
  return line;
}

// Members are destroyed in reverse order, and the declarations rely on it: the driver goes first,
// then the scope that holds the address of m_windows, then m_windows itself, and the simulator
// after them. Keep m_scope below m_windows when adding members.
class KV6Dialogs : public testing::Test {
 protected:
  void SetUp() override {
    RegisterInstruments();
    KorvaneDialogSettings(m_dir.Path(), kKv6dSection);
    // Index 1 is the second length, 1.5 mm in the "ISO & DIN" list, which the first snapshot of
    // the lengths test expects.
    ShellWriteProfileInt(kKv6dSection, u"Lt", 1);
    // This port number and the COM4 variable set by StartSim belong together: the stored index
    // counts from zero, so 3 stands for COM4. Change one and the driver no longer finds the
    // simulator.
    ShellWriteProfileInt(kKv6dSection, u"ComPort", 3);
    // The factor lives under HKEY_LOCAL_MACHINE and several tests write it, so it is reset here
    // before each one. Otherwise a factor left by one test could scale the readings of the next.
    CRegistryHelpers::WriteRegistryString(HKEY_LOCAL_MACHINE, kKv6dSection, u"RaCalibration", u"");
    // A static flag outlives the driver object of the test that set it, so a new fixture does not
    // clear it by itself.
    CIIKorvaneKV6::s_bInStep = FALSE;
    // These waits are shortened for m_driver alone. A test that builds its own driver has to set
    // its own, as RunsThatEndWithoutAProfile does.
    m_driver.m_nCharDelay = 15;
    m_driver.m_nWakeUpWait = 20;
    m_driver.m_nProbeDrain = 30;
  }
  // May be called again in the middle of a test, even while a dialog is open, to swap the
  // instrument for another one.
  void StartSim(TKV6Options options) {
    // The old simulator is destroyed before the new one is built. Assigning the new pointer
    // directly would construct the second while the first still runs.
    m_sim.reset();
    m_sim = std::make_unique<CKV6Sim>(options);
    // A failed ASSERT leaves only this function, not the calling test, and the environment
    // variable then keeps its former value.
    ASSERT_TRUE(m_sim->Start());
    // The last argument allows overwriting, which a second simulator in the same test needs in
    // order to replace the first one's path.
    setenv("QUORLANDS_COM4", m_sim->DevicePath().c_str(), 1);
  }
  QScratchFolder m_dir{"kv6-dialogs"};
  std::unique_ptr<CKV6Sim> m_sim;
  CKorvaneQueueWindows m_windows;
  TKorvaneWindowsScope m_scope{&m_windows};
  CIIKorvaneKV6 m_driver;
};

}  // namespace

TEST_F(KV6Dialogs, NormsAndLengthsFollowEachOtherInTheDriver) {
  StartSim({});
  std::vector<CString> norms, isoDin, iso12085;
  // One snapshot holds the combo's selection beside the driver's own index and length, so that a
  // control and a driver that disagree are caught at the same moment.
  struct Seen {
    int nSelection, nIndex;
    double dLength;
  };
  std::vector<Seen> seen;
  auto look = [&](CDialog* p) {
    seen.push_back({KorvaneSelection(p, IDC_KV7_LENGTH), m_driver.GetLengthIndex(), m_driver.GetTraverseLength()});
  };
  CDialogScript script;
  // Controls can be read only while the dialog is open, so the steps copy what they see into
  // locals and the expectations come after it has closed.
  script.Do([&](CDialog* p) {
    norms = KorvaneItems(p, IDC_KV7_NORM);
    isoDin = KorvaneItems(p, IDC_KV7_LENGTH);
    look(p);
  });
  // "JIS" then its third length: 4.8 mm and index 2 at once, before any measurement.
  script.Pick(IDC_KV7_NORM, 1).Pick(IDC_KV7_LENGTH, 2).Do(look);
  // ISO 12085's fifth length, then back to "ISO & DIN": the last length there, 15 mm.
  script.Pick(IDC_KV7_NORM, 2).Do([&](CDialog* p) { iso12085 = KorvaneItems(p, IDC_KV7_LENGTH); });
  script.Pick(IDC_KV7_LENGTH, 4).Do(look);
  // Index 4 has no counterpart in a list of four lengths (0 to 3), so the selection has to end on
  // 3. The fourth snapshot checks both the combo and the driver for this.
  script.Pick(IDC_KV7_NORM, 0).Do(look);
  script.Click(IDCANCEL);
  // The script is queued first because the call that opens the dialog comes back only after the
  // dialog has closed.
  CDialogScriptRunner runner;
  runner.Then(script);
  EXPECT_FALSE(m_driver.OpenMeasurementDialog(nullptr));
  EXPECT_EQ(norms, (std::vector<CString>{u"ISO & DIN", u"JIS", u"ISO 12085"}));
  EXPECT_EQ(isoDin, (std::vector<CString>{u"0.48 mm", u"1.5 mm", u"4.8 mm", u"15 mm"}));
  EXPECT_EQ(iso12085, (std::vector<CString>{u"1 mm", u"2 mm", u"4 mm", u"8 mm", u"16 mm"}));
  // ASSERT rather than EXPECT, because the lines below index seen[0] to seen[3].
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].nSelection, 1);
  EXPECT_DOUBLE_EQ(seen[0].dLength, 1.5);
  EXPECT_EQ(seen[1].nIndex, 2);
  EXPECT_DOUBLE_EQ(seen[1].dLength, 4.8);
  EXPECT_DOUBLE_EQ(seen[2].dLength, 16.0);
  EXPECT_EQ(seen[3].nSelection, 3);
  EXPECT_EQ(seen[3].nIndex, 3);
  EXPECT_DOUBLE_EQ(seen[3].dLength, 15.0);
  // Nothing was asked of the instrument; the choice is kept.
  EXPECT_TRUE(m_sim->Received().empty());
  // The dialog was left with Cancel, so keeping these settings does not depend on an accepted
  // measurement. The default of -1 makes a value that was never stored fail the comparison.
  EXPECT_EQ(ShellGetProfileInt(kKv6dSection, u"Lt", -1), 3u);
  EXPECT_EQ(ShellGetProfileInt(kKv6dSection, u"Norm", -1), 0u);

  // Without ISO 12085 the norm is not offered, and a stored ISO 12085 falls back.
  CRegistryHelpers::WriteRegistryInt(HKEY_CURRENT_USER, kKv6dSection, u"Can ISO12085", 0);
  ShellWriteProfileInt(kKv6dSection, u"Norm", 2);
  // Built after the two writes, so this driver starts from the stored settings and not from the
  // choices that m_driver still holds in memory.
  CIIKorvaneKV6 without;
  CDialogScript second;
  second.Do([&](CDialog* p) {
    norms = KorvaneItems(p, IDC_KV7_NORM);
    // The same structure is reused with the norm in place of the length: nSelection is the norm
    // combo's choice and nIndex the driver's norm.
    seen.push_back({KorvaneSelection(p, IDC_KV7_NORM), without.GetNorm(), without.GetTraverseLength()});
  });
  second.Click(IDCANCEL);
  CDialogScriptRunner runner2;
  runner2.Then(second);
  without.OpenMeasurementDialog(nullptr);
  EXPECT_EQ(norms, (std::vector<CString>{u"ISO & DIN", u"JIS"}));
  EXPECT_EQ(seen.back().nSelection, 0);
  EXPECT_EQ(seen.back().nIndex, 0);
}

TEST_F(KV6Dialogs, MeasurementThroughTheDriverIsValidatedIntoAFile) {
  StartSim({.strVersion = "1.04", .nPoints = 2800});
  std::vector<std::string> idle, measuring, profile;
  CString stop;
  // Each flag starts at the opposite of what is expected below, so a script step that did not run
  // makes the test fail.
  BOOL okIdle = TRUE, okAfter = FALSE, lengthWhileMeasuring = TRUE;
  CDialogScript script;
  script.Do([&](CDialog* p) {
    // The settling time is a member of the dialog, which exists only once the driver has created
    // it. It is therefore cleared in the first step, ahead of the click on START.
    KV6(p)->m_nSettleMs = 0;
    idle = DialogLooksProblems(p);
    okIdle = p->GetDlgItem(IDOK)->IsWindowEnabled();
  });
  script.Grab(DialogPicture("measurement-kv6-idle"));
  script.Pick(IDC_KV7_LENGTH, 2);
  script.Type(IDC_MEAS_COMMENT, u"gear 6");
  script.Click(IDC_MEAS_START);
  // No timer step has been forced yet at this point, so the looks, the button's text and the
  // disabled length list are taken while the acquisition is still under way.
  script.Do([&](CDialog* p) {
    measuring = DialogLooksProblems(p);
    stop = KorvaneText(p, IDC_MEAS_START);
    lengthWhileMeasuring = p->GetDlgItem(IDC_KV7_LENGTH)->IsWindowEnabled();
  });
  script.Grab(DialogPicture("measurement-kv6-measuring"));
  script.Do([&](CDialog* p) {
    // The picture and the click on OK that follow need a finished run, so the polling happens
    // inside this step and not after the script.
    PollKV6(p);
    profile = DialogLooksProblems(p);
    okAfter = p->GetDlgItem(IDOK)->IsWindowEnabled();
  });
  script.Grab(DialogPicture("measurement-kv6-profile"));
  script.Click(IDOK);
  CDialogScriptRunner runner;
  runner.Then(script);
  EXPECT_TRUE(m_driver.OpenMeasurementDialog(nullptr));
  EXPECT_EQ(KorvaneFirst(idle), "");
  EXPECT_EQ(KorvaneFirst(measuring), "");
  EXPECT_EQ(KorvaneFirst(profile), "");
  EXPECT_FALSE(okIdle);
  EXPECT_EQ(stop, CString(u"STOP"));
  EXPECT_FALSE(lengthWhileMeasuring);
  EXPECT_TRUE(okAfter);
  const std::vector<std::string> got = m_sim->Received();
  // Index 2 picked in the length list must reach the instrument as LT2; the stored index 1 would
  // have sent LT1.
  EXPECT_NE(std::find(got.begin(), got.end(), "LT2"), got.end());
  EXPECT_TRUE(fs::exists(m_dir / "Profile.pro"));
  // Exactly one command may reach the document windows here, the loading of the saved profile. The
  // simplified dialog sends more.
  ASSERT_EQ(m_windows.m_lines.size(), 1u);
  EXPECT_EQ(m_windows.m_lines[0], u"LOAD_STUDIABLE " + CString::FromUtf8(m_dir.Path().string()) + u"/Profile.pro");
  EXPECT_EQ(ShellGetProfileString(kKv6dSection, u"Comment", u""), CString(u"gear 6"));
  EXPECT_FALSE(m_driver.IsPortOpen());
}

TEST_F(KV6Dialogs, SimplifiedDialogQueuesTheReportFromAKV6TemporaryFile) {
  // The simplified layout and its user list come from the settings, so they are written before the
  // dialog is opened.
  ShellWriteProfileInt(kKv6dSection, u"Simplified", 1);
  ShellWriteProfileInt(kKv6dSection, u"UserCount", 1);
  ShellWriteProfileString(kKv6dSection, u"User 00", u"Ada");
  StartSim({.strVersion = "1.06", .nPoints = 3000});
  std::vector<std::string> idle, measuring, profile;
  std::vector<CString> cutoffs;
  CDialogScript script;
  script.Do([&](CDialog* p) {
    KV6(p)->m_nSettleMs = 0;
    idle = DialogLooksProblems(p);
  });
  script.Grab(DialogPicture("measurement-kv6-simplified-idle"));
  // The cut-offs are read after the length has been picked, so the list checked below is the one
  // that goes with length index 2.
  script.Pick(IDC_KV7_LENGTH, 2).Do([&](CDialog* p) { cutoffs = KorvaneItems(p, IDC_KV7_CUTOFF); });
  script.Click(IDC_MEAS_START);
  script.Do([&](CDialog* p) { measuring = DialogLooksProblems(p); });
  script.Grab(DialogPicture("measurement-kv6-simplified-measuring"));
  script.Do([&](CDialog* p) {
    PollKV6(p);
    profile = DialogLooksProblems(p);
    // As in MFC, SetCurSel sends no CBN_SELCHANGE. The index 2 found in the settings at the end
    // therefore shows that the combo itself is read when the dialog is validated.
    static_cast<CComboBox*>(p->GetDlgItem(IDC_KV7_CUTOFF))->SetCurSel(2);
  });
  script.Grab(DialogPicture("measurement-kv6-simplified-profile"));
  script.Click(IDOK);
  CDialogScriptRunner runner;
  runner.Then(script);
  CMessageBoxRecorder boxes(IDOK);
  EXPECT_TRUE(m_driver.OpenMeasurementDialog(nullptr));
  EXPECT_EQ(KorvaneFirst(idle), "");
  EXPECT_EQ(KorvaneFirst(measuring), "");
  EXPECT_EQ(KorvaneFirst(profile), "");
  EXPECT_EQ(cutoffs, (std::vector<CString>{u"0.08 mm", u"0.25 mm", u"0.8 mm"}));
  // Only the first, second and last commands are checked; others may stand between the loading and
  // the user's text.
  ASSERT_GE(m_windows.m_lines.size(), 3u);
  EXPECT_EQ(m_windows.m_lines[0], CString(u"NEW_DOCUMENT"));
  const CString load = m_windows.m_lines[1];
  // "LOAD_STUDIABLE " is 15 characters long with its space, so Left(15) is the command and Mid(15)
  // the path.
  ASSERT_EQ(load.Left(15), CString(u"LOAD_STUDIABLE "));
  const fs::path temp(load.Mid(15).ToUtf8());
  // rfind with a start of 0 can match at the beginning only, which makes this a test for the
  // prefix; what follows the prefix in the name is left open.
  EXPECT_EQ(temp.filename().string().rfind("KV6_profile", 0), 0u) << temp;
  EXPECT_EQ(temp.extension().string(), ".pro");
  EXPECT_TRUE(fs::exists(temp));
  EXPECT_EQ(m_windows.m_lines.back(), CString(u"TEXT_BEGIN TEXTRES=8\nUser name: Ada"));
  // The temporary file is still there after the dialog has closed, so the test removes it, once
  // its existence has been checked.
  fs::remove(temp);
  // The key has to be spelled exactly as the dialog stores it.
  EXPECT_EQ(ShellGetProfileInt(kKv6dSection, u"Cuttof", -1), 2u);
}

TEST_F(KV6Dialogs, RunsThatEndWithoutAProfile) {
  struct Case {
    const char* what;
    TKV6Options options;
    bool bTimers;            // on the dialog's own clock (the time-out), else steps fired by the test
    const char16_t* status;  // after the run
    bool bFailureBox;
    const char* log;
  };
  // The two silent cases differ in where the silence begins. With nothing received the status says
  // the instrument is not responding; with 15 bytes received it gives the count instead. Neither
  // brings up the failure box, which belongs to the error answer.
  const Case cases[] = {
      {"error answer mid-run", {.nError = 1, .strErrorAt = "RNG2"}, false, u"The instrument answered with error code 1!", true,
       "Normal end of transmission."},
      {"silent instrument", {.eFault = EKV6Fault::Silence, .strFaultAt = "VER?"}, true,
       u"Time-out reached! Instrument not responding!", false, "Data timeout: no data received for 600 ms."},
      // Two versions and five acknowledgements came: a time-out after them says so.
      {"silent after the version", {.eFault = EKV6Fault::Silence, .strFaultAt = "STM"}, true,
       u"Time-out reached with 15 bytes received and no complete answer!", false, "Data timeout: no data received for 600 ms."},
  };
  for (const Case& c : cases) {
    StartSim(c.options);
    CIIKorvaneKV6 driver;
    driver.m_nCharDelay = 15;
    driver.m_nWakeUpWait = 20;
    // The 600 ms appear word for word in the expected log lines, so both must change together. The
    // value also has to stay well below the 2500 ms that the timed cases wait.
    driver.m_nDataTimeout = 600;
    // The log keeps growing from case to case. Searching only past this offset matters because
    // both silent cases expect the same line, and the second would otherwise be satisfied by the
    // first one's.
    const size_t logBefore = KorvaneSpyLog().size();
    CString status;
    bool measuring = true, profile = true;
    CDialogScript script;
    script.Do([&](CDialog* p) { KV6(p)->m_nSettleMs = 0; });
    script.Click(IDC_MEAS_START);
    // A time-out is proved on the dialog's real timer, with the script merely waiting. The other
    // case needs no waiting, so its steps are fired by hand.
    if (c.bTimers)
      script.Wait(2500);
    else
      script.Do([&](CDialog* p) { PollKV6(p); });
    script.Do([&](CDialog* p) {
      status = KorvaneText(p, IDC_MEAS_STATUS);
      measuring = KV6(p)->m_bMeasuring;
      profile = KV6(p)->GetProfile() != nullptr;
    });
    script.Click(IDCANCEL);
    CDialogScriptRunner runner;
    runner.Then(script);
    CMessageBoxRecorder boxes(IDOK);
    driver.OpenMeasurementDialog(nullptr);
    EXPECT_FALSE(measuring) << c.what;
    EXPECT_FALSE(profile) << c.what;
    EXPECT_EQ(status, CString(c.status)) << c.what;
    // The emptiness test comes first because a run without any box leaves nothing at index 0.
    const bool failure = !boxes.m_boxes.empty() && boxes.m_boxes[0].strText == u"An error occurred during the measurement";
    EXPECT_EQ(failure, c.bFailureBox) << c.what;
    EXPECT_NE(KorvaneSpyLog().substr(logBefore).find(c.log), std::string::npos) << c.what;
    EXPECT_FALSE(driver.IsPortOpen()) << c.what;
  }
}

// A good run, then a faulty one in the same dialog: the good profile does not come back as the new
// one, and the failure is said.
TEST_F(KV6Dialogs, FaultAfterAGoodRunShowsNoProfileAndTheError) {
  struct Case {
    const char* what;
    TKV6Options fault;
    bool bCalibration;
  };
  // An error is tied to the length command that the dialog really sends: LT1 in a measurement,
  // from the fixture's stored index 1, and LT2 in a calibration, which does not follow that index.
  // An error placed at a command that is not sent would never be met.
  const Case cases[] = {
      {"error answer to LT1, measurement", {.nError = 2, .strErrorAt = "LT1"}, false},
      {"noise for a version, measurement", {.eFault = EKV6Fault::Noise, .strFaultAt = "VER?"}, false},
      {"error answer to LT2, calibration", {.nError = 2, .strErrorAt = "LT2"}, true},
      {"noise for a version, calibration", {.eFault = EKV6Fault::Noise, .strFaultAt = "VER?"}, true},
  };
  const CString failed = u"An error occurred during the measurement";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartSim({.nPoints = 2500});
    // A new recorder for each case makes the count of failures start from zero.
    CMessageBoxRecorder boxes(IDOK);
    // Boxes are counted by their text, so an unrelated message changes neither of the two counts.
    auto failures = [&] {
      return std::count_if(boxes.m_boxes.begin(), boxes.m_boxes.end(), [&](const auto& b) { return b.strText == failed; });
    };
    bool goodProfile = false, faultProfile = true;
    CString goodRa, faultRa;
    long failuresAfterGood = -1, failuresAfterFault = -1;
    auto poll = [&](CDialog* p) {
      if (c.bCalibration)
        PollCalibration(p);
      else
        PollKV6(p);
    };
    // Takes the same three readings after the good run and after the faulty one. In a measurement
    // ra is left untouched, and its checks below are skipped.
    auto look = [&](CDialog* p, bool& profile, CString& ra, long& nFailures) {
      profile = c.bCalibration ? Calib6(p)->m_pMeasured != nullptr : KV6(p)->GetProfile() != nullptr;
      if (c.bCalibration) ra = KorvaneText(p, IDC_KV6C_MEASURED);
      nFailures = static_cast<long>(failures());
    };
    CDialogScript script;
    script.Do([&](CDialog* p) {
      if (c.bCalibration)
        Calib6(p)->m_nSettleMs = 0;
      else
        KV6(p)->m_nSettleMs = 0;
    });
    script.Click(IDC_MEAS_START);
    script.Do([&](CDialog* p) {
      poll(p);
      look(p, goodProfile, goodRa, failuresAfterGood);
      // The instrument is swapped while the dialog stays open. The fault is met only because the
      // second START opens the port again and so follows the variable to the new device.
      StartSim(c.fault);
    });
    // The same button stops a run in progress, so this click starts a new one only because the
    // poll above has let the first run end.
    script.Click(IDC_MEAS_START);
    script.Do([&](CDialog* p) {
      poll(p);
      look(p, faultProfile, faultRa, failuresAfterFault);
    });
    script.Click(IDCANCEL);
    CDialogScriptRunner runner;
    runner.Then(script);
    if (c.bCalibration)
      m_driver.OpenCalibrationDialog(nullptr);
    else
      m_driver.OpenMeasurementDialog(nullptr);
    EXPECT_TRUE(goodProfile);
    EXPECT_EQ(failuresAfterGood, 0);
    EXPECT_FALSE(faultProfile);
    // The count covers both runs: none after the good one and one in all after the fault. A
    // failure announced twice would give 2.
    EXPECT_EQ(failuresAfterFault, 1);
    if (c.bCalibration) {
      EXPECT_GT(std::strtod(goodRa.ToUtf8().c_str(), nullptr), 0.0);
      // strtod gives 0 for text that holds no number as well as for a written zero, so either one
      // counts as no measured value.
      EXPECT_EQ(std::strtod(faultRa.ToUtf8().c_str(), nullptr), 0.0);
    }
    EXPECT_FALSE(m_driver.IsPortOpen());
  }
}

// No simulator is started: validation works on the two edits alone, and the measured value is
// typed like the expected one.
TEST_F(KV6Dialogs, CalibrationFactorFromTheTwoEdits) {
  struct Case {
    const char16_t* expected;
    const char16_t* measured;
    const char16_t* line;
    double dFactor;  // the factor in use and stored afterwards
  };
  // The factor is expected over measured, and the line shows its distance from 1: 3.0 / 2.85 =
  // 1.0526 gives +5.26 %, and 2.7 / 3 = 0.9 gives -10.00 %. A refused row keeps the factor already
  // in use, which is why three failures repeat 3.0 / 2.85. The order of the rows therefore
  // matters.
  const Case cases[] = {
      {u"3.0", u"2.85", u"Calibration with Ra : success / amplification: +5.26 %", 3.0 / 2.85},
      {u"3.0", u"0", u"Calibration with Ra : failure", 3.0 / 2.85},
      {u"abc", u"2.85", u"Calibration with Ra : failure", 3.0 / 2.85},
      {u"1e-11", u"2", u"Calibration with Ra : failure", 3.0 / 2.85},
      {u"2.5", u"2.5", u"Calibration with Ra : success / amplification: +0.00 %", 1.0},
      {u"2.7", u"3", u"Calibration with Ra : success / amplification: -10.00 %", 0.9},
  };
  std::vector<CString> lines;
  std::vector<double> factors, stored;
  CString type, unit;
  CDialogScript script;
  script.Do([&](CDialog* p) {
    type = KorvaneText(p, IDC_KV6C_TYPE);
    unit = KorvaneText(p, IDC_KV6C_MEASURED_UNIT);
    for (const Case& c : cases) {
      p->SetDlgItemText(IDC_KV6C_EXPECTED, c.expected);
      p->SetDlgItemText(IDC_KV6C_MEASURED, c.measured);
      Calib6(p)->OnValidate();
      lines.push_back(LastInfoLine(p));
      factors.push_back(m_driver.m_dRaCalibration);
      // The stored value is read after each row, not once at the end, so a refusal that wrote
      // something would show even if a later success replaced it.
      stored.push_back(CRegistryHelpers::ReadRegistryDouble(HKEY_LOCAL_MACHINE, kKv6dSection, u"RaCalibration", -1.0));
    }
  });
  script.Click(IDCANCEL);
  CMessageBoxRecorder boxes(IDOK);
  CIICalibrationKorvaneKV6Dlg dlg(TRUE, &m_driver, nullptr);
  RunScripted(dlg, script);
  EXPECT_EQ(type, CString(u"Calibration of magnifications using Ra"));
  // U+00B5 is the micro sign; the Greek letter mu looks the same but would compare as different.
  EXPECT_EQ(unit, CString(u"\u00b5m"));
  ASSERT_EQ(lines.size(), std::size(cases));
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i], CString(cases[i].line)) << i;
    // The tolerance is far finer than the two decimals of the log line, so a factor computed from
    // the rounded percentage would fail.
    EXPECT_NEAR(factors[i], cases[i].dFactor, 1e-12) << i;
    EXPECT_NEAR(stored[i], cases[i].dFactor, 1e-12) << i;
  }
  EXPECT_NEAR(3.0 / 2.85, 1.0526, 1e-4);
  // The refused values were said by their edit.
  EXPECT_FALSE(boxes.m_boxes.empty());
}

TEST_F(KV6Dialogs, StandardTracedWithoutTheFactorThenMeasurementsApplyItAgain) {
  StartSim({.strVersion = "1.06", .nPoints = 4000});
  // The driver is set to norm 1 on purpose: the NORM0 expected below then shows that the
  // calibration uses its own norm and not the user's.
  m_driver.SetNorm(1);
  CRegistryHelpers::WriteRegistryDouble(HKEY_LOCAL_MACHINE, kKv6dSection, u"RaCalibration", 1.2);
  CString stop, measured;
  BOOL applyDuringRun = TRUE;
  std::vector<std::string> idle, looks;
  CDialogScript script;
  script.Do([&](CDialog* p) {
    Calib6(p)->m_nSettleMs = 0;
    idle = DialogLooksProblems(p);
  });
  script.Grab(DialogPicture("kv6-calibration-idle"));
  script.Click(IDC_MEAS_START);
  script.Do([&](CDialog* p) {
    stop = KorvaneText(p, IDC_MEAS_START);
    // Read before the polling, while the run is still going on, because this is when the stored
    // factor must be out of use.
    applyDuringRun = m_driver.m_bApplyCalibration;
    PollCalibration(p);
    measured = KorvaneText(p, IDC_KV6C_MEASURED);
    // The standard's certified value typed as measured: no change.
    p->SetDlgItemText(IDC_KV6C_EXPECTED, measured);
    // Both edits now hold the same text, so the ratio is exactly 1 and replaces the stored 1.2.
    // This is why an exact comparison is possible below.
    Calib6(p)->OnValidate();
    looks = DialogLooksProblems(p);
  });
  script.Grab(DialogPicture("kv6-calibration-profile"));
  script.Click(IDCANCEL);
  CDialogScriptRunner runner;
  runner.Then(script);
  EXPECT_TRUE(m_driver.OpenCalibrationDialog(nullptr));
  EXPECT_EQ(KorvaneFirst(idle), "");
  EXPECT_EQ(KorvaneFirst(looks), "");
  EXPECT_EQ(stop, CString(u"STOP"));
  EXPECT_FALSE(applyDuringRun);
  // Ra of the simulated standard's roughness, in micrometres, measured without the stored 1.2.
  const double ra = std::strtod(measured.ToUtf8().c_str(), nullptr);
  // The limits are wide, but they catch a wrong unit: a reading in this range expressed in
  // millimetres would lie below 1, and in nanometres above 60.
  EXPECT_GT(ra, 1.0) << measured.ToUtf8();
  EXPECT_LT(ra, 60.0) << measured.ToUtf8();
  EXPECT_DOUBLE_EQ(m_driver.m_dRaCalibration, 1.0);
  const std::vector<std::string> got = m_sim->Received();
  EXPECT_NE(std::find(got.begin(), got.end(), "NORM0"), got.end());
  EXPECT_NE(std::find(got.begin(), got.end(), "LT2"), got.end());
  EXPECT_FALSE(m_driver.m_bApplyCalibration);
  // The measurement dialog turns the factor on again as it opens.
  BOOL applyInMeasurement = FALSE;
  CDialogScript measure;
  // The flag is read in the first step, before any measurement, so the opening of the dialog alone
  // must have set it.
  measure.Do([&](CDialog*) { applyInMeasurement = m_driver.m_bApplyCalibration; });
  measure.Click(IDCANCEL);
  CDialogScriptRunner runner2;
  runner2.Then(measure);
  m_driver.OpenMeasurementDialog(nullptr);
  EXPECT_TRUE(applyInMeasurement);
}

TEST_F(KV6Dialogs, CalibrationWithoutAProfileFailsAndKeepsTheFactor) {
  // The error answer to STM carries the code 0, and the run must still end without a measured
  // value.
  StartSim({.nError = 0, .strErrorAt = "STM"});
  CRegistryHelpers::WriteRegistryDouble(HKEY_LOCAL_MACHINE, kKv6dSection, u"RaCalibration", 1.1);
  CString measured, line;
  CDialogScript script;
  script.Do([&](CDialog* p) { Calib6(p)->m_nSettleMs = 0; });
  script.Click(IDC_MEAS_START);
  script.Do([&](CDialog* p) {
    PollCalibration(p);
    measured = KorvaneText(p, IDC_KV6C_MEASURED);
    // The expected value is a valid one, so the refusal can come only from the missing
    // measurement.
    p->SetDlgItemText(IDC_KV6C_EXPECTED, u"3");
    Calib6(p)->OnValidate();
    line = LastInfoLine(p);
  });
  script.Click(IDCANCEL);
  CDialogScriptRunner runner;
  runner.Then(script);
  CMessageBoxRecorder boxes(IDOK);
  m_driver.OpenCalibrationDialog(nullptr);
  EXPECT_EQ(std::strtod(measured.ToUtf8().c_str(), nullptr), 0.0);
  EXPECT_EQ(line, CString(u"Calibration with Ra : failure"));
  // The driver was built before 1.1 was written to the registry, so finding it here shows both
  // that it was loaded later and that the refusal left it alone.
  EXPECT_DOUBLE_EQ(m_driver.m_dRaCalibration, 1.1);
  EXPECT_DOUBLE_EQ(CRegistryHelpers::ReadRegistryDouble(HKEY_LOCAL_MACHINE, kKv6dSection, u"RaCalibration", -1.0), 1.1);
}

// A calibration and a measurement share one scale: the standard traced in the calibration dialog, a
// certified Ra a tenth above what it reads typed and validated, then the standard measured: the
// measurement reads the certified value within 1 %.
TEST_F(KV6Dialogs, ACalibrationRoundTripReadsTheCertifiedRa) {
  StartSim({.strVersion = "1.06", .nPoints = 4000});
  m_driver.SetNorm(1);
  double known = 0;
  CString line;
  CDialogScript calibration;
  calibration.Do([&](CDialog* p) { Calib6(p)->m_nSettleMs = 0; });
  calibration.Click(IDC_MEAS_START);
  calibration.Do([&](CDialog* p) {
    PollCalibration(p);
    // With a reading of 10 the certified value becomes 11 and the factor 1.1. A reading that is
    // missing gives 0.
    known = 1.1 * std::strtod(KorvaneText(p, IDC_KV6C_MEASURED).ToUtf8().c_str(), nullptr);
    CString typed;
    // Six decimals keep the rounding of the typed value far below the 1 % allowed at the end.
    typed.Format(u"%.6f", known);
    p->SetDlgItemText(IDC_KV6C_EXPECTED, typed);
    Calib6(p)->OnValidate();
    line = LastInfoLine(p);
  });
  calibration.Click(IDCANCEL);
  {
    CDialogScriptRunner runner;
    runner.Then(calibration);
    EXPECT_TRUE(m_driver.OpenCalibrationDialog(nullptr));
  }
  // Without a reading, known and ra would both be 0 and the final comparison, whose tolerance
  // would be 0 too, would pass. The test has to stop here instead.
  ASSERT_GT(known, 0.0);
  // These 32 characters end just before the percentage, which depends on how the reading was
  // rounded for its edit.
  EXPECT_EQ(line.Left(32), CString(u"Calibration with Ra : success / "));
  double ra = 0;
  CDialogScript measurement;
  measurement.Do([&](CDialog* p) { KV6(p)->m_nSettleMs = 0; });
  measurement.Click(IDC_MEAS_START);
  measurement.Do([&](CDialog* p) {
    PollKV6(p);
    // Without a profile ra stays 0, which the last check refuses since known is above 0.
    if (CKXMatrix16* profile = KV6(p)->GetProfile()) CIIProfilersCalibrationDlg::MeasureRa(profile, 0.8, ra);
  });
  measurement.Click(IDCANCEL);
  {
    CDialogScriptRunner runner;
    runner.Then(measurement);
    m_driver.OpenMeasurementDialog(nullptr);
  }
  // With a reading of 10 the target is 11 ± 0.11. A factor left out would give about 10 and one
  // applied twice about 12.1, so both mistakes fall outside.
  EXPECT_NEAR(ra, known, 0.01 * known);
}

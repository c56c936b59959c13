// The Form ZolyVelk+ and the Perthometer S4P in the running program: each chosen from the instrument
// submenu, F9's dialog driven like a user against its simulator (timers fired by id), and the
// validated profile's command script handed to the main frame's command run.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "DialogTestKit.h"
#include "IIPerthometerS4PDlg.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "PrfFile.h"
#include "PrfS4PSims.h"
#include "ProfileAccess.h"
#include "Resources.h"
#include "program_child.h"
#include "resource.h"

namespace prf_s4p_program_test {

// Calls the timer handler directly, since this loop holds up the script step and does not pump
// messages. After 8 seconds it gives up without an error; the missing profile then shows as
// points=0.
void PollToEnd(CIIMeasurementType1Dlg* dlg) {
  dlg->m_nSettleMs = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(8);
  while (dlg->m_bMeasuring && std::chrono::steady_clock::now() < deadline) {
    dlg->OnTimer(IDT_GET_DATA);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// The order matters: the file to send comes first, then the simulators that need its bytes, then
// the ports and settings, and only then the instrument is chosen and measured.
void MeasureBoth(CApplication& app, const std::string& folder) {
  // A text profile file the instrument will send, written as the program writes one.
  CKXMatrix16 m(150, 1);
  // A sawtooth of five teeth: i = 29 gives 116 and i = 30 falls back to 0.
  for (int i = 0; i < 150; ++i) m.GetSamples()[i] = (i % 30) * 4;
  m.SetStep(AXIS_X, 1.0);
  m.SetStepUnit(AXIS_X, u"um");
  m.SetLengthUnit(AXIS_X, u"um");
  m.SetStep(AXIS_Z, 1.0);
  m.SetStepUnit(AXIS_Z, u"nm");
  m.SetLengthUnit(AXIS_Z, u"nm");
  // The samples were written straight into the buffer, so the Z range has to be worked out again
  // before saving.
  m.RecomputeZRange();
  const std::string sent = folder + "/sent.prf";
  // Exit code 4 marks a failed preparation, apart from output that does not match.
  if (!SavePrfFile(CString::FromUtf8(sent), &m)) std::_Exit(4);
  std::ifstream in(sent, std::ios::binary);
  instrument_sims::CZolyVelkPlusSim zoly({.content = std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {})});
  instrument_sims::CS4PSim s4p({.nPoints = 500, .nBlock = 250});
  if (!zoly.Start() || !s4p.Start()) std::_Exit(4);
  setenv("QUORLANDS_COM1", zoly.DevicePath().c_str(), 1);
  setenv("QUORLANDS_COM2", s4p.DevicePath().c_str(), 1);
  ShellWriteProfileString(u"Profilers", u"Directory", CString::FromUtf8(folder + "/").GetString());
  // The port number counts from 0: 0 reaches the simulator behind QUORLANDS_COM1, and 1 below the
  // one behind QUORLANDS_COM2.
  ShellWriteProfileInt(u"Profilers\\Form ZolyVelk+", u"ComPort", 0);
  ShellWriteProfileInt(u"Profilers\\Phertometer S4P", u"ComPort", 1);
  CMainFrame* frame = GetMainFrame();
  CKXDocument* doc = app.GetActiveDocument();

  // The offset from the first command is the instrument's id, so +13 must give driver=13 and +20
  // later driver=20.
  frame->SendMessage(WM_COMMAND, ID_SELECT_INSTRUMENT_FIRST + 13);
  std::fprintf(stderr, "driver=%d measure=%d\n", doc->m_pProfiler ? doc->m_pProfiler->GetInstrumentId() : 0,
               program_child::Enabled(frame, ID_MEASURE));
  {
    // Starts as TRUE so that the expected start=0 can only come from the dialog's disabled button.
    BOOL start = TRUE;
    int points = 0;
    UINT shown = 0;
    // The script must be queued before ID_MEASURE is sent, because that call stays in the dialog
    // until the script clicks OK.
    CDialogScriptRunner runner;
    runner.Then(CDialogScript()
                    .Do([&](CDialog* p) {
                      start = p->GetDlgItem(IDC_MEAS_START)->IsWindowEnabled();
                      shown = p->GetDialogTemplate() ? p->GetDialogTemplate()->nID : 0;
                    })
                    .Click(IDC_MEAS_WAIT)
                    .Do([&](CDialog* p) {
                      // The instrument sends only after the wait button was clicked, so the dialog
                      // is already listening.
                      zoly.Send();
                      while (!zoly.Sent()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
                      // Leaves the last bytes a moment to arrive at the port before polling
                      // begins.
                      std::this_thread::sleep_for(std::chrono::milliseconds(20));
                      auto* dlg = static_cast<CIIMeasurementType1Dlg*>(p);
                      PollToEnd(dlg);
                      // The profile is read here because the dialog is closed by the next step.
                      if (dlg->GetProfile()) points = dlg->GetProfile()->GetNx();
                    })
                    .Click(IDOK));
    frame->SendMessage(WM_COMMAND, ID_MEASURE);
    std::fprintf(stderr, "template=%u start=%d points=%d\n", shown, start ? 1 : 0, points);
  }
  // The file shows that the profile was stored in the configured folder, and the empty queue that
  // no command was left waiting.
  std::fprintf(stderr, "prf=%d queue_empty=%d\n", std::filesystem::exists(folder + "/Profile.prf") ? 1 : 0,
               app.m_listCommandQueue.IsEmpty() ? 1 : 0);

  frame->SendMessage(WM_COMMAND, ID_SELECT_INSTRUMENT_FIRST + 20);
  std::fprintf(stderr, "driver=%d measure=%d\n", doc->m_pProfiler ? doc->m_pProfiler->GetInstrumentId() : 0,
               program_child::Enabled(frame, ID_MEASURE));
  {
    bool own = false;
    int points = 0;
    UINT shown = 0;
    CDialogScriptRunner runner;
    // This measurement begins with the Start button, and the test sends nothing by hand.
    runner.Then(CDialogScript()
                    .Do([&](CDialog* p) {
                      // The dynamic_cast checks the dialog's real class, which the static_cast to
                      // the base below cannot do.
                      own = dynamic_cast<CIIPerthometerS4PDlg*>(p) != nullptr;
                      shown = p->GetDialogTemplate() ? p->GetDialogTemplate()->nID : 0;
                    })
                    .Click(IDC_MEAS_START)
                    .Do([&](CDialog* p) {
                      auto* dlg = static_cast<CIIMeasurementType1Dlg*>(p);
                      PollToEnd(dlg);
                      if (dlg->GetProfile()) points = dlg->GetProfile()->GetNx();
                    })
                    .Click(IDOK));
    frame->SendMessage(WM_COMMAND, ID_MEASURE);
    std::fprintf(stderr, "template=%u own=%d points=%d\n", shown, own ? 1 : 0, points);
  }
  // The extension differs from the first measurement's, so the earlier Profile.prf cannot pass for
  // this result.
  std::fprintf(stderr, "pro=%d queue_empty=%d\n", std::filesystem::exists(folder + "/Profile.pro") ? 1 : 0,
               app.m_listCommandQueue.IsEmpty() ? 1 : 0);
}

}  // namespace prf_s4p_program_test

TEST(MeasurementProgram, FormZolyVelkPlusAndPerthometerS4PThroughF9) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::string registry = program_child::Folder("quorlands-measurement-", "prf-s4p");
  // The folder holds both the child's settings and the measured profiles, so the parent's single
  // removal after the child's exit clears both.
  EXPECT_EXIT(program_child::RunProgram(registry, [&](CApplication& app) { prf_s4p_program_test::MeasureBoth(app, registry); }),
              testing::ExitedWithCode(0),
              "driver=13 measure=1\n(.*\n)*"
              "template=1046 start=0 points=150\n(.*\n)*"
              "prf=1 queue_empty=1\n(.*\n)*"
              "driver=20 measure=1\n(.*\n)*"
              "template=1068 own=1 points=500\n(.*\n)*"
              "pro=1 queue_empty=1\n");
  std::filesystem::remove_all(registry);
}

// The Korvane KV-6 in the running program with its simulator: chosen from the instrument submenu,
// F9's dialog (the full one, or the simplified one under the instrument's switch) measuring and
// validating through the program's routing (timers fired by id), F10 after the password, and no
// download.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "DialogTestKit.h"
#include "IIKorvaneKV6.h"
#include "IIMeasurementKorvaneKV6Dlg.h"
#include "IIMeasurementType1Dlg.h"
#include "KV6Sim.h"
#include "KXDocument.h"
#include "ProfileAccess.h"
#include "program_child.h"
#include "resource.h"

namespace kv6_program {

// Runs in the child process of the death test. Each stage prints one line to stderr and the test
// matches those lines in this order, so the wording here and the pattern below must change
// together. A simulator that cannot start exits with 4, which the test rejects.
void MeasureAndCalibrate(CApplication& app, const std::string& folder) {
  instrument_sims::CKV6Sim sim({.strVersion = "1.06", .nPoints = 3000});
  if (!sim.Start()) std::_Exit(4);
  setenv("QUORLANDS_COM1", sim.DevicePath().c_str(), 1);
  // The folder is stored with a trailing slash. The same folder is searched for Profile.pro once
  // the dialog has closed.
  ShellWriteProfileString(u"Profilers", u"Directory", CString::FromUtf8(folder + "/").GetString());
  CMainFrame* frame = GetMainFrame();
  CKXDocument* doc = app.GetActiveDocument();
  // The submenu's commands are numbered from the first instrument, so adding 22 selects the driver
  // whose id is then printed as 22.
  frame->SendMessage(WM_COMMAND, ID_SELECT_INSTRUMENT_FIRST + 22);
  // The cast gives null when no driver or a different one was chosen. The line then prints
  // driver=0 and the function returns, so the later lines the test expects never appear.
  auto* driver = dynamic_cast<CIIKorvaneKV6*>(doc->m_pProfiler.get());
  std::fprintf(stderr, "driver=%d measure=%d calibrate=%d download=%d\n", driver ? driver->GetInstrumentId() : 0,
               program_child::Enabled(frame, ID_MEASURE), program_child::Enabled(frame, ID_CALIBRATE),
               program_child::Enabled(frame, ID_DOWNLOAD_PROFILES));
  if (!driver) return;
  // The protocol's pauses, short: the simulator answers at once.
  driver->m_nCharDelay = 15;
  driver->m_nWakeUpWait = 20;
  bool full = false, gotProfile = false;
  {
    // Each runner has a block of its own, so it is gone before the next one is set up for another
    // dialog.
    CDialogScriptRunner runner;
    runner.Then(CDialogScript()
                    .Do([&](CDialog* p) {
                      // The second cast rules out the simplified dialog, which the first cast
                      // alone would accept if it derives from the full one.
                      full = dynamic_cast<CIIMeasurementKorvaneKV6Dlg*>(p) && !dynamic_cast<CIIMeasurementKorvaneKV6BasicDlg*>(p);
                      static_cast<CIIMeasurementKorvaneKV6Dlg*>(p)->m_nSettleMs = 0;
                    })
                    .Click(IDC_MEAS_START)
                    .Do([&](CDialog* p) {
                      auto* dlg = static_cast<CIIMeasurementKorvaneKV6Dlg*>(p);
                      // A measurement that stalls leaves the loop after ten seconds and shows up
                      // as profile=0 or a missing file, not as a hang.
                      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                      while (dlg->m_bMeasuring && std::chrono::steady_clock::now() < deadline) {
                        // The timer handler is called directly with its id, so the measurement
                        // advances while this script step holds the thread.
                        dlg->OnTimer(IDT_GET_DATA);
                        std::this_thread::sleep_for(std::chrono::milliseconds(5));
                      }
                      gotProfile = dlg->GetProfile() != nullptr;
                    })
                    .Click(IDOK));
    frame->SendMessage(WM_COMMAND, ID_MEASURE);
    std::fprintf(stderr, "full=%d profile=%d\n", full ? 1 : 0, gotProfile ? 1 : 0);
  }
  std::fprintf(stderr, "file=%d queue_empty=%d\n", std::filesystem::exists(folder + "/Profile.pro") ? 1 : 0,
               app.m_listCommandQueue.IsEmpty() ? 1 : 0);
  // The switch is written after the first measurement. The same command must then open the other
  // dialog, without the instrument being chosen again.
  ShellWriteProfileInt(driver->GetSection(), u"Simplified", 1);
  {
    bool simplified = false;
    CDialogScriptRunner runner;
    runner.Then(CDialogScript()
                    .Do([&](CDialog* p) { simplified = dynamic_cast<CIIMeasurementKorvaneKV6BasicDlg*>(p) != nullptr; })
                    .Click(IDCANCEL));
    frame->SendMessage(WM_COMMAND, ID_MEASURE);
    std::fprintf(stderr, "simplified=%d\n", simplified ? 1 : 0);
  }
  {
    CString caption;
    CDialogScriptRunner runner;
    // The calibration command shows two dialogs in turn: the new password, typed twice, then the
    // calibration dialog itself. Both are counted in templates=2.
    runner.Then(CDialogScript().Type(IDC_PASSWORD_NEW, u"Gauge6").Type(IDC_PASSWORD_CONFIRM, u"Gauge6").Click(IDOK))
        .Then(CDialogScript().Do([&](CDialog* p) { p->GetWindowText(caption); }).Click(IDCANCEL));
    frame->SendMessage(WM_COMMAND, ID_CALIBRATE);
    std::fprintf(stderr, "calibration=%s templates=%zu\n", caption.ToUtf8().c_str(), runner.m_shownTemplates.size());
  }
}

}  // namespace kv6_program

TEST(KV6Program, MeasuredSimplifiedAndCalibratedThroughTheCommands) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::string registry = program_child::Folder("quorlands-measurement-", "kv6");
  // The groups between the expected lines let other program output through but keep the order
  // fixed.
  EXPECT_EXIT(program_child::RunProgram(registry, [&](CApplication& app) { kv6_program::MeasureAndCalibrate(app, registry); }),
              testing::ExitedWithCode(0),
              "driver=22 measure=1 calibrate=1 download=0\n(.*\n)*"
              "full=1 profile=1\n(.*\n)*"
              "file=1 queue_empty=1\n(.*\n)*"
              "simplified=1\n(.*\n)*"
              "calibration=Korvane KV6 calibration templates=2\n");
  std::filesystem::remove_all(registry);
}

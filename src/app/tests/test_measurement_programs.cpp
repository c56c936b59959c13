// Measuring a profile in the running program with the simulated Morvatic 3+: the instrument chosen
// from its submenu, F9's dialog driven like a user (timers fired by id), and the validated profile's
// file and command script handed to the main frame's command run.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "DialogTestKit.h"
#include "G2400Sim.h"
#include "GaugeSimulator.h"
#include "GaugeWaits.h"
#include "IIMeasurementZolyVelk6Dlg.h"
#include "IIGalvorG2400.h"
#include "IIMeasurementType4Dlg.h"
#include "IIMeasurementQuantrel3000Dlg.h"
#include "IIMeasurementType1Dlg.h"
#include "InstrumentSims.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "KXMatrix16Series.h"
#include "ProfileAccess.h"
#include "QuantrelController.h"
#include "QuantrelSim.h"
#include "SpyLog.h"
#include "TestInput.h"
#include "program_child.h"
#include "resource.h"

namespace measurement_test {

// Runs in the child process that EXPECT_EXIT starts, where a failed expectation would not be
// reported to the parent. Each stage therefore prints its numbers to stderr and the pattern in the
// test judges them. The order matters: simulator, environment and folder first, then the
// instrument selection, then the measuring command.
void Measure(CApplication& app, const std::string& folder) {
  instrument_sims::CMorvaticSim sim({.nPoints = 250, .nDensity = 5});
  // Exit code 4 differs from the 0 that the test waits for, so a simulator that cannot start fails
  // the test through its exit code.
  if (!sim.Start()) std::_Exit(4);
  // Set before the instrument is selected, so that a lookup of the port from then on finds the
  // simulator's device path.
  setenv("QUORLANDS_COM1", sim.DevicePath().c_str(), 1);
  ShellWriteProfileString(u"Profilers", u"Directory", CString::FromUtf8(folder + "/").GetString());
  CMainFrame* frame = GetMainFrame();
  CKXDocument* doc = app.GetActiveDocument();
  // SendMessage returns only after the command has been handled, so the document can be read on
  // the next line. The test expects the offset 11 back as both driver and selected.
  frame->SendMessage(WM_COMMAND, ID_SELECT_INSTRUMENT_FIRST + 11);
  // A document without a profiler prints driver=0, which cannot match the expected 11, and the
  // null pointer is not followed.
  std::fprintf(stderr, "driver=%d selected=%d measure=%d calibrate=%d\n",
               doc->m_pProfiler ? doc->m_pProfiler->GetInstrumentId() : 0, doc->m_nProfilerId,
               program_child::Enabled(frame, ID_MEASURE), program_child::Enabled(frame, ID_CALIBRATE));
  bool gotProfile = false;
  {
    // The script is queued before ID_MEASURE is sent because the dialog is opened, driven and
    // closed within that one SendMessage. The steps write to locals by reference, and those
    // outlive the call.
    CDialogScriptRunner runner;
    runner.Then(CDialogScript()
                    .Click(IDC_MEAS_START)
                    .Do([&](CDialog* p) {
                      auto* dlg = static_cast<CIIMeasurementType1Dlg*>(p);
                      dlg->m_nSettleMs = 0;
                      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
                      // The script calls the timer handler itself instead of waiting for timer
                      // messages. With a 10 ms sleep per turn, the 5 s deadline leaves room for at
                      // most about 500 calls. A measurement that never ends therefore falls out of
                      // the loop and lets the script go on to the profile check.
                      while (dlg->m_bMeasuring && std::chrono::steady_clock::now() < deadline) {
                        dlg->OnTimer(IDT_GET_DATA);
                        std::this_thread::sleep_for(std::chrono::milliseconds(10));
                      }
                      // Kept as a flag while the dialog is still open; the OK click that follows
                      // ends it, and only the flag is used afterwards.
                      gotProfile = dlg->GetProfile() != nullptr;
                    })
                    .Click(IDOK));
    frame->SendMessage(WM_COMMAND, ID_MEASURE);
    std::fprintf(stderr, "shown=%zu profile=%d\n", runner.m_shownTemplates.size(), gotProfile ? 1 : 0);
  }
  // Read after the measuring command has returned, so the text includes what was logged while the
  // profile was handed over.
  std::ifstream log(GetSpyLogPath().ToUtf8());
  const std::string text((std::istreambuf_iterator<char>(log)), {});
  const std::string line = "LOAD_STUDIABLE " + folder + "/Profile.pro";
  std::fprintf(stderr, "file=%d queue_empty=%d script_run=%d\n", std::filesystem::exists(folder + "/Profile.pro") ? 1 : 0,
               app.m_listCommandQueue.IsEmpty() ? 1 : 0,
               text.find("application queue") != std::string::npos);  // the keyword itself runs silently now
}

// The G2400 chosen from the submenu, F9's serial dialog downloading the stored profiles as a series,
// validated: the file and its script.
void DownloadSeries(CApplication& app, const std::string& folder) {
  // The three stored profiles are what the test later expects as members=3.
  instrument_sims::CG2400Sim sim({.nProfiles = 3, .nPoints = 120});
  if (!sim.Start()) std::_Exit(4);
  setenv("QUORLANDS_COM1", sim.DevicePath().c_str(), 1);
  ShellWriteProfileString(u"Profilers", u"Directory", CString::FromUtf8(folder + "/").GetString());
  CMainFrame* frame = GetMainFrame();
  CKXDocument* doc = app.GetActiveDocument();
  frame->SendMessage(WM_COMMAND, ID_SELECT_INSTRUMENT_FIRST + 19);
  // The test expects download=0 next to measure=1: for this instrument the download is reached
  // through the measuring command, while the separate download command stays disabled.
  std::fprintf(stderr, "driver=%d measure=%d calibrate=%d download=%d\n",
               doc->m_pProfiler ? doc->m_pProfiler->GetInstrumentId() : 0, program_child::Enabled(frame, ID_MEASURE),
               program_child::Enabled(frame, ID_CALIBRATE), program_child::Enabled(frame, ID_DOWNLOAD_PROFILES));
  // Stays 0 unless the dialog's result turns out to be a series, so a single profile or no result
  // at all fails the members=3 check.
  int members = 0;
  {
    CDialogScriptRunner runner;
    runner.Then(CDialogScript()
                    .Click(IDC_MEAS_DOWNLOAD)
                    .Do([&](CDialog* p) {
                      auto* dlg = static_cast<CIIMeasurementType4Dlg*>(p);
                      dlg->m_nSettleMs = 0;
                      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
                      // A mode of 0 is the end condition here. At 20 ms per turn, the 5 s deadline
                      // allows about 250 timer calls before the script moves on regardless.
                      while (dlg->m_nMode != 0 && std::chrono::steady_clock::now() < deadline) {
                        dlg->OnTimer(IDT_GET_DATA);
                        std::this_thread::sleep_for(std::chrono::milliseconds(20));
                      }
                      // The cast gives null both for a missing result and for one that is not a
                      // series, so one test covers the two cases.
                      if (auto* series = dynamic_cast<CKXMatrix16Series*>(dlg->GetResult()))
                        members = static_cast<int>(series->GetMemberArraySize());
                    })
                    .Click(IDOK));
    frame->SendMessage(WM_COMMAND, ID_MEASURE);
    // The template number identifies which dialog was opened, which matters because the script
    // casts it without checking. If none was shown, 0 is printed instead of indexing an empty
    // list.
    std::fprintf(stderr, "shown=%zu template=%u members=%d\n", runner.m_shownTemplates.size(),
                 runner.m_shownTemplates.empty() ? 0u : runner.m_shownTemplates[0], members);
  }
  std::fprintf(stderr, "file=%d queue_empty=%d\n", std::filesystem::exists(folder + "/Profile.pro") ? 1 : 0,
               app.m_listCommandQueue.IsEmpty() ? 1 : 0);
}

// The ZolyVelk 6 chosen from the submenu, F9's scan dialog through the gauge library: a scan with the
// simulated stage, validated.
void GaugeScan(CApplication& app, const std::string& folder) {
  // The simulator's fields are filled in before its path is published and the instrument selected,
  // so the driver never meets a half-configured device.
  CGaugeSimulator sim(1);
  sim.m_bStage = true;
  sim.m_nPorts[1] = 0x30;
  sim.m_nKey = 0xC3;
  setenv("QUORLANDS_COM1", sim.SlavePath().c_str(), 1);
  ShellWriteProfileString(u"Profilers", u"Directory", CString::FromUtf8(folder + "/").GetString());
  CMainFrame* frame = GetMainFrame();
  CKXDocument* doc = app.GetActiveDocument();
  frame->SendMessage(WM_COMMAND, ID_SELECT_INSTRUMENT_FIRST + 14);
  // Of the instruments in these tests whose calibrate state is printed straight after selection,
  // this is the one expected to have it enabled.
  std::fprintf(stderr, "driver=%d measure=%d calibrate=%d\n", doc->m_pProfiler ? doc->m_pProfiler->GetInstrumentId() : 0,
               program_child::Enabled(frame, ID_MEASURE), program_child::Enabled(frame, ID_CALIBRATE));
  int points = 0;
  {
    CDialogScriptRunner runner;
    runner.Then(CDialogScript()
                    .Click(IDC_MEAS_START)
                    .Do([&](CDialog* p) {
                      auto* dlg = static_cast<CIIMeasurementZolyVelk6Dlg*>(p);
                      // Waits for both conditions: a profile must exist and the driver must have
                      // stopped acquiring. A profile alone would not be enough, since the point
                      // count is read next and OK is clicked straight after.
                      QTestPumpWhileGaugeMoves(sim, [&] { return dlg->GetProfile() != nullptr && !dlg->m_pDriver->m_bAcquiring; });
                      // A scan without a profile gives 0 points, which cannot match the 4800 that
                      // the test expects.
                      points = dlg->GetProfile() ? dlg->GetProfile()->GetNx() : 0;
                    })
                    .Click(IDOK));
    frame->SendMessage(WM_COMMAND, ID_MEASURE);
    std::fprintf(stderr, "shown=%zu template=%u points=%d\n", runner.m_shownTemplates.size(),
                 runner.m_shownTemplates.empty() ? 0u : runner.m_shownTemplates[0], points);
  }
  std::fprintf(stderr, "file=%d queue_empty=%d\n", std::filesystem::exists(folder + "/Profile.pro") ? 1 : 0,
               app.m_listCommandQueue.IsEmpty() ? 1 : 0);
}

// The Quantrel 3000: without its controller's port the factory refuses it; with the simulator's port
// F9's dialog measures a profile, validated into the file and its script.
void MeasureQuantrel(CApplication& app, const std::string& folder) {
  ShellWriteProfileString(u"Profilers", u"Directory", CString::FromUtf8(folder + "/").GetString());
  // Written before either selection below, so the driver finds the zero sleep whenever it reads
  // the setting.
  ShellWriteProfileInt(u"Profilers\\Quantrel 3000", u"PositionCalibrationSleep", 0);
  CMainFrame* frame = GetMainFrame();
  CKXDocument* doc = app.GetActiveDocument();
  // The variable is removed before registering, and the same order of environment, registration
  // and selection is repeated further down with a port. Registering again after the change is what
  // lets the second selection differ from the first.
  unsetenv(QUANTREL_ENDPOINT_VARIABLE);
  RegisterQuantrelController();
  frame->SendMessage(WM_COMMAND, ID_SELECT_INSTRUMENT_FIRST + 21);
  // The log is read between the two selections, so the refusal found in it cannot come from the
  // second one.
  std::ifstream before(GetSpyLogPath().ToUtf8());
  const std::string refused((std::istreambuf_iterator<char>(before)), {});
  std::fprintf(stderr, "without=%d refused=%d\n", doc->m_pProfiler ? 1 : 0,
               refused.find("Failed to create profiler: Quantrel 3000") != std::string::npos);
  instrument_sims::TQuantrelOptions options;
  // Has to be set before the simulator is constructed, as the options are passed to its
  // constructor.
  options.dSpeedUp = 100.0;
  instrument_sims::CQuantrelSim sim(options);
  if (!sim.Start()) std::_Exit(4);
  // The port is asked for only after Start has succeeded, and is passed on as plain decimal text.
  setenv(QUANTREL_ENDPOINT_VARIABLE, std::to_string(sim.Port()).c_str(), 1);
  RegisterQuantrelController();
  frame->SendMessage(WM_COMMAND, ID_SELECT_INSTRUMENT_FIRST + 21);
  std::fprintf(stderr, "driver=%d measure=%d\n", doc->m_pProfiler ? doc->m_pProfiler->GetInstrumentId() : 0,
               program_child::Enabled(frame, ID_MEASURE));
  bool gotProfile = false;
  {
    CDialogScriptRunner runner;
    // The two pauses are zeroed in a step of their own ahead of the Start click, so the
    // measurement runs without them from its first step.
    runner.Then(CDialogScript()
                    .Do([&](CDialog* p) {
                      auto* dlg = static_cast<CIIMeasurementQuantrel3000Dlg*>(p);
                      dlg->m_nFormatPauseMs = 0;
                      dlg->m_nEndPauseMs = 0;
                    })
                    .Click(IDC_MEAS_START)
                    .Do([&](CDialog* p) {
                      auto* dlg = static_cast<CIIMeasurementQuantrel3000Dlg*>(p);
                      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                      // Allows 10 s, about 1000 steps at 10 ms each, twice the time given to the
                      // other timer-driven dialogs.
                      while (dlg->m_bMeasuring && std::chrono::steady_clock::now() < deadline) {
                        dlg->OnTimer(IDT_QUANTREL_STEP);
                        std::this_thread::sleep_for(std::chrono::milliseconds(10));
                      }
                      gotProfile = dlg->GetProfile() != nullptr;
                    })
                    .Click(IDOK));
    frame->SendMessage(WM_COMMAND, ID_MEASURE);
    std::fprintf(stderr, "shown=%zu profile=%d\n", runner.m_shownTemplates.size(), gotProfile ? 1 : 0);
  }
  std::fprintf(stderr, "file=%d queue_empty=%d\n", std::filesystem::exists(folder + "/Profile.pro") ? 1 : 0,
               app.m_listCommandQueue.IsEmpty() ? 1 : 0);
  // F10: a new calibration password, then the calibration dialog.
  std::fprintf(stderr, "calibrate=%d\n", program_child::Enabled(frame, ID_CALIBRATE));
  {
    // Declared ahead of the runner because the second script fills it by reference, and it is
    // printed after both dialogs have closed.
    CString caption;
    CDialogScriptRunner runner;
    // One script per dialog, used in the order they appear. The password is typed identically in
    // both fields so that the first dialog accepts it; the second is only asked for its caption
    // and then cancelled. The runner is new, so templates=2 counts just these two dialogs.
    runner.Then(CDialogScript().Type(IDC_PASSWORD_NEW, u"Gauge7").Type(IDC_PASSWORD_CONFIRM, u"Gauge7").Click(IDOK))
        .Then(CDialogScript().Do([&](CDialog* p) { p->GetWindowText(caption); }).Click(IDCANCEL));
    frame->SendMessage(WM_COMMAND, ID_CALIBRATE);
    std::fprintf(stderr, "calibration=%s templates=%zu\n", caption.ToUtf8().c_str(), runner.m_shownTemplates.size());
  }
  // Cleared while the simulator is still alive, so the variable does not outlast the port it
  // names.
  unsetenv(QUANTREL_ENDPOINT_VARIABLE);
}

}  // namespace measurement_test

// The "fast" style forks and runs the statement directly in the child, which therefore inherits
// the folder name made here. The parent keeps its own copy for the clean-up.
TEST(MeasurementProgram, MeasuredProfileLeavesAsFileAndScript) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::string registry = program_child::Folder("quorlands-measurement-", "run");
  // The "(.*\n)*" pieces let other stderr lines appear between the expected ones, but the order of
  // the stages is still enforced.
  EXPECT_EXIT(program_child::RunProgram(registry, [&](CApplication& app) { measurement_test::Measure(app, registry); }),
              testing::ExitedWithCode(0),
              "driver=11 selected=11 measure=1 calibrate=0\n(.*\n)*"
              "shown=1 profile=1\n(.*\n)*"
              "file=1 queue_empty=1 script_run=1\n");
  // Reached even when the expectation fails, since EXPECT_EXIT does not abort the test, so the
  // folder does not pile up between runs.
  std::filesystem::remove_all(registry);
}

TEST(MeasurementProgram, G2400DownloadLeavesASeriesFile) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::string registry = program_child::Folder("quorlands-measurement-", "g2400");
  EXPECT_EXIT(program_child::RunProgram(registry, [&](CApplication& app) { measurement_test::DownloadSeries(app, registry); }),
              testing::ExitedWithCode(0),
              "driver=19 measure=1 calibrate=0 download=0\n(.*\n)*"
              "shown=1 template=1069 members=3\n(.*\n)*"
              "file=1 queue_empty=1\n");
  std::filesystem::remove_all(registry);
}

TEST(MeasurementProgram, Quantrel3000MeasuresThroughItsControllerPort) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::string registry = program_child::Folder("quorlands-measurement-", "quantrel");
  // The pattern follows both selections: without=0 and refused=1 come from the one lacking a port,
  // driver=21 from the one with it. In the last line the caption is "Quantrel 3000 calibration"
  // and templates=2 is the dialog count.
  EXPECT_EXIT(program_child::RunProgram(registry, [&](CApplication& app) { measurement_test::MeasureQuantrel(app, registry); }),
              testing::ExitedWithCode(0),
              "without=0 refused=1\n(.*\n)*"
              "driver=21 measure=1\n(.*\n)*"
              "shown=1 profile=1\n(.*\n)*"
              "file=1 queue_empty=1\n(.*\n)*"
              "calibrate=1\n(.*\n)*"
              "calibration=Quantrel 3000 calibration templates=2\n");
  std::filesystem::remove_all(registry);
}

TEST(MeasurementProgram, GaugeLibraryScanLeavesAFile) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::string registry = program_child::Folder("quorlands-measurement-", "gauge");
  // Template 103 shows that the scan dialog opened, and 4800 is the point count read from its
  // profile before OK.
  EXPECT_EXIT(program_child::RunProgram(registry, [&](CApplication& app) { measurement_test::GaugeScan(app, registry); }),
              testing::ExitedWithCode(0),
              "driver=14 measure=1 calibrate=1\n(.*\n)*"
              "shown=1 template=103 points=4800\n(.*\n)*"
              "file=1 queue_empty=1\n");
  std::filesystem::remove_all(registry);
}

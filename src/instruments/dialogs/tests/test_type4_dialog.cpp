// The serial measurement dialog with the simulated Galvor Tester G2400 on a pseudo-terminal: a direct
// measurement and a download validated, the ends of an acquisition (abort, time-out, no result), the
// length's bounds, and the serial port dialog. Pictures of each are left for looking at.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "DialogPictures.h"
#include "DialogTestKit.h"
#include "DocWindows.h"
#include "G2400Sim.h"
#include "IIGalvorG2400.h"
#include "IIGalvorG2400Dlg.h"
#include "IISerialPortConfigurationDlg.h"
#include "KXMatrix16.h"
#include "KXMatrix16Series.h"
#include "ProfileAccess.h"
#include "ScratchFolder.h"
#include "SpyLog.h"
#include "resource.h"

namespace fs = std::filesystem;
using instrument_sims::CG2400Sim;
using instrument_sims::EG2400Fault;
using instrument_sims::TG2400Options;

namespace {

// Stands in for the program's document windows: command lines are kept in m_lines in the order
// queued and nothing is run, so a test can compare them exactly.
class CQueueWindows4 : public IDocumentWindows {
 public:
  void QueueCommands(const CStringList& lines) override {
    for (POSITION pos = lines.GetHeadPosition(); pos;) m_lines.push_back(lines.GetNext(pos));
  }
  std::vector<CString> m_lines;
};

// Installs p for the scope's lifetime and puts back whatever SetDocumentWindows returned as the
// previous one. The object behind p must outlive the scope, or the program would be left holding a
// dead pointer.
struct WindowsScope4 {
  explicit WindowsScope4(IDocumentWindows* p) : m_pPrevious(SetDocumentWindows(p)) {}
  ~WindowsScope4() { SetDocumentWindows(m_pPrevious); }
  IDocumentWindows* m_pPrevious;
};

// The cast is unchecked, so pass only the measurement dialog. In a script that also meets the port
// dialog, p may be something else.
CIIMeasurementType4Dlg* Type4(CDialog* p) { return static_cast<CIIMeasurementType4Dlg*>(p); }

// Fires the step timer as the dialog's clock would until the acquisition ends or the time is up.
void PollUntilEnd4(CDialog* p, int nMs = 5000) {
  // When the time is up the loop just returns with the mode still not idle. It reports nothing
  // itself; the caller's checks on status, result or buttons have to show it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(nMs);
  while (Type4(p)->m_nMode != CIIMeasurementType4Dlg::MODE_IDLE && std::chrono::steady_clock::now() < deadline) {
    // The handler is called directly, so the steps come every 25 ms here whatever period the
    // dialog's own timer has.
    Type4(p)->OnTimer(IDT_GET_DATA);
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
}

CString Text4(CDialog* p, UINT nID) {
  CString s;
  p->GetDlgItemText(static_cast<int>(nID), s);
  return s;
}

// The control must exist in the dialog: GetDlgItem's result is used without a check, here and in
// Visible4.
BOOL Enabled4(CDialog* p, UINT nID) { return p->GetDlgItem(static_cast<int>(nID))->IsWindowEnabled(); }
BOOL Visible4(CDialog* p, UINT nID) { return p->GetDlgItem(static_cast<int>(nID))->IsWindowVisible(); }

// Gives the whole log, earlier tests' lines included. Callers note its size before a run and
// search only what was added after that.
std::string LogText4() {
  std::ifstream log(GetSpyLogPath().ToUtf8());
  return std::string((std::istreambuf_iterator<char>(log)), {});
}

// Empty when the list is empty, so comparing with "" both checks for no problems and prints the
// first one when there is any.
std::string First4(const std::vector<std::string>& problems) { return problems.empty() ? std::string() : problems.front(); }

class Type4Dialog : public testing::Test {
 protected:
  // Fixes where OK saves: the scratch folder, under the name Profile with increment mode 0, which
  // is why the tests can look for exactly Profile.pro. The directory is stored with its closing
  // slash. The wake-up counters are static, shared by all driver objects, so they would otherwise
  // carry over from an earlier test.
  void SetUp() override {
    ShellWriteProfileString(u"Profilers", u"Directory", (CString::FromUtf8(m_dir.Path().string()) + u"/").GetString());
    ShellWriteProfileString(u"Profilers", u"Filename", u"Profile");
    ShellWriteProfileInt(u"Profilers", u"IncrementMode", 0);
    ShellWriteProfileInt(u"Profilers", u"PostTreatment", 0);
    ShellWriteProfileInt(u"Profilers", u"bLevelProfile", 0);
    CIIGalvorG2400::s_nWakeUpIndex = 0;
    CIIGalvorG2400::s_nWakeUpRetries = 0;
    // Port numbers count from 0: port 1 is the line that StartSim names through QUORLANDS_COM2.
    m_driver.m_nComPort = 1;
  }
  void StartSim(TG2400Options options) {
    // A new instrument: the wake-up starts again from the first character.
    CIIGalvorG2400::s_nWakeUpIndex = 0;
    CIIGalvorG2400::s_nWakeUpRetries = 0;
    // Destroys the old simulator before the new one is built. The assignment below alone would
    // build the new one first and have both alive for a moment.
    m_sim.reset();
    m_sim = std::make_unique<CG2400Sim>(options);
    // A failed ASSERT leaves only this function; the calling test goes on, with the variable below
    // not updated.
    ASSERT_TRUE(m_sim->Start());
    // The last argument, 1, replaces the value left by an earlier start, so a test that starts
    // several simulators reaches the newest one.
    setenv("QUORLANDS_COM2", m_sim->DevicePath().c_str(), 1);
  }
  // The dialog works on the fixture's driver through both pointers, so a test can read the length,
  // port settings and state from m_driver after the dialog has closed. The driver, and what was
  // set on it, is shared by all dialogs of one test.
  std::unique_ptr<CIIGalvorG2400Dlg> Dialog() {
    auto dlg = std::make_unique<CIIGalvorG2400Dlg>(IDD_MEASUREMENT_TYPE4, nullptr, TRUE);
    dlg->m_pDriver = &m_driver;
    dlg->m_pGalvor = &m_driver;
    dlg->m_nSettleMs = 0;
    return dlg;
  }
  QScratchFolder m_dir{"type4-dialog"};
  std::unique_ptr<CG2400Sim> m_sim;
  CIIGalvorG2400 m_driver;
  CQueueWindows4 m_windows;
  // Declared after m_windows on purpose: members are destroyed in reverse order, so the previous
  // windows are back before the recorder goes.
  WindowsScope4 m_scope{&m_windows};
};

}  // namespace

// One run through the whole dialog: idle, measuring, finished, OK. The script only collects values
// at each stage; they are compared after the dialog has closed.
TEST_F(Type4Dialog, DirectMeasurementValidatesAProfile) {
  StartSim({.nValues = 500});
  auto dlg = Dialog();
  std::vector<std::string> idle, measuring, profile;
  CString length, unit, stop, status;
  // Each starts as the opposite of what is expected, so a script step that never ran fails the
  // test instead of passing it.
  BOOL okIdle = TRUE, downloadWhileMeasuring = TRUE, stopEnabled = FALSE, okAfter = FALSE;
  CDialogScript script;
  script.Do([&](CDialog* p) {
    idle = DialogLooksProblems(p);
    length = Text4(p, IDC_MEAS_LENGTH);
    unit = Text4(p, IDC_MEAS_LENGTH_UNIT);
    okIdle = Enabled4(p, IDOK);
  });
  script.Grab(DialogPicture("measurement-type4-idle"));
  script.Type(IDC_MEAS_COMMENT, u"shaft 12");
  script.Type(IDC_MEAS_LENGTH, u"4");
  // The same button starts and stops: from here its caption is expected to be STOP, and it has to
  // stay enabled while the download button is not.
  script.Click(IDC_MEAS_START);
  script.Do([&](CDialog* p) {
    measuring = DialogLooksProblems(p);
    stop = Text4(p, IDC_MEAS_START);
    stopEnabled = Enabled4(p, IDC_MEAS_START);
    downloadWhileMeasuring = Enabled4(p, IDC_MEAS_DOWNLOAD);
    status = Text4(p, IDC_MEAS_STATUS);
  });
  script.Grab(DialogPicture("measurement-type4-measuring"));
  script.Do([&](CDialog* p) {
    PollUntilEnd4(p);
    profile = DialogLooksProblems(p);
    okAfter = Enabled4(p, IDOK);
  });
  script.Grab(DialogPicture("measurement-type4-profile"));
  script.Click(IDOK);
  ASSERT_EQ(RunScripted(*dlg, script), IDOK);
  EXPECT_EQ(First4(idle), "");
  EXPECT_EQ(First4(measuring), "");
  EXPECT_EQ(First4(profile), "");
  EXPECT_EQ(length, CString(u"1.5"));
  EXPECT_EQ(unit, CString(u"mm"));
  EXPECT_FALSE(okIdle);
  EXPECT_EQ(stop, CString(u"STOP"));
  EXPECT_TRUE(stopEnabled);
  EXPECT_FALSE(downloadWhileMeasuring);
  EXPECT_EQ(status, CString(u"Starting measurement..."));
  EXPECT_TRUE(okAfter);
  EXPECT_DOUBLE_EQ(m_driver.GetTraverseLength(), 4.0);
  const std::vector<std::string> got = m_sim->Received();
  // The lines expected are one wake-up character, MI, =M, LT, =400, MESS and POUT: seven, with LT
  // at index 3. The length goes out in hundredths, so the 4 typed becomes 400.
  ASSERT_GE(got.size(), 7u);
  EXPECT_EQ(got[3], "LT");
  EXPECT_EQ(got[4], "=400");
  EXPECT_TRUE(fs::exists(m_dir / "Profile.pro"));
  ASSERT_EQ(m_windows.m_lines.size(), 1u);
  // The path is the directory, a slash, the name and .pro; it is the only command the OK may
  // queue.
  EXPECT_EQ(m_windows.m_lines[0], u"LOAD_STUDIABLE " + CString::FromUtf8(m_dir.Path().string()) + u"/Profile.pro");
}

TEST_F(Type4Dialog, DownloadShowsASeriesAndOneProfileAsAProfile) {
  // Three stored profiles must show the series view, a single one the profile view, though both
  // come through the same download.
  for (const int profiles : {3, 1}) {
    StartSim({.nProfiles = profiles, .nPoints = 300});
    auto dlg = Dialog();
    std::vector<std::string> problems;
    BOOL seriesShown = FALSE, profileShown = TRUE;
    bool isSeries = false;
    CString comment;
    CDialogScript script;
    script.Type(IDC_MEAS_COMMENT, u"batch 3");
    script.Click(IDC_MEAS_DOWNLOAD);
    script.Do([&](CDialog* p) {
      PollUntilEnd4(p);
      problems = DialogLooksProblems(p);
      seriesShown = Visible4(p, IDC_MEAS_SERIES_VIEW);
      profileShown = Visible4(p, IDC_MEAS_PROFILE_VIEW);
      isSeries = dynamic_cast<CKXMatrix16Series*>(Type4(p)->GetResult()) != nullptr;
    });
    if (profiles == 3) script.Grab(DialogPicture("measurement-type4-series"));
    script.Do([&](CDialog* p) {
      // OnOK is called directly rather than clicked, so the result can still be read in this same
      // step, after the dialog has put the comment into it.
      Type4(p)->OnOK();
      // Members count from 0, so this is the third and last profile: the comment has to reach the
      // end of the series. With one profile the cast gives null and the comment stays empty, hence
      // the condition on its check below.
      if (CKXMatrix16Series* s = dynamic_cast<CKXMatrix16Series*>(Type4(p)->GetResult())) comment = s->GetMember(2)->GetComment();
    });
    ASSERT_EQ(RunScripted(*dlg, script), IDOK) << profiles;
    EXPECT_EQ(First4(problems), "") << profiles;
    EXPECT_EQ(isSeries, profiles > 1);
    EXPECT_EQ(seriesShown != FALSE, profiles > 1);
    EXPECT_EQ(profileShown != FALSE, profiles == 1);
    if (profiles > 1) {
      EXPECT_EQ(comment, CString(u"batch 3"));
    }
    EXPECT_TRUE(fs::exists(m_dir / "Profile.pro"));
    m_windows.m_lines.clear();
  }
}

TEST_F(Type4Dialog, EndsOfAnAcquisition) {
  struct Case {
    const char* what;
    TG2400Options options;
    bool bDownload;
    int nStepsBeforeStop;  // -1: no STOP, polled to the end
    const char16_t* status;
    // Message boxes expected: none when the user stops the job, one when it ends by itself without
    // a result.
    size_t nBoxes;
  };
  const Case cases[] = {
      {"STOP before any data", {.nWakeUpIndex = 9}, false, 2, u"Measurement aborted by the user!", 0},
      {"STOP after data", {.nTracingMs = 1500}, false, 8, u"", 0},
      {"instrument error: no profile", {.eFault = EG2400Fault::Error, .strFaultAt = "POUT"}, false, -1,
       u"The instrument answered with error code 2!", 1},
      {"nothing stored", {.nProfiles = 0}, true, -1, u"", 1},
  };
  for (const Case& c : cases) {
    StartSim(c.options);
    auto dlg = Dialog();
    CString status, caption;
    // Starts as true so that the check for no result cannot pass without the step that reads it.
    bool held = true;
    CDialogScript script;
    script.Click(c.bDownload ? IDC_MEAS_DOWNLOAD : IDC_MEAS_START);
    script.Do([&](CDialog* p) {
      if (c.nStepsBeforeStop < 0) {
        PollUntilEnd4(p);
      } else {
        for (int i = 0; i < c.nStepsBeforeStop; ++i) {
          Type4(p)->OnTimer(IDT_GET_DATA);
          std::this_thread::sleep_for(std::chrono::milliseconds(40));
        }
      }
    });
    // A second click on the button that started the job is the STOP. Rows polled to their end skip
    // it, since a click then would start a new job.
    if (c.nStepsBeforeStop >= 0) script.Click(c.bDownload ? IDC_MEAS_DOWNLOAD : IDC_MEAS_START);
    script.Do([&](CDialog* p) {
      status = Text4(p, IDC_MEAS_STATUS);
      caption = Text4(p, IDC_MEAS_START);
      held = Type4(p)->GetResult() != nullptr;
    });
    script.Click(IDCANCEL);
    // Has to exist before the dialog runs, so that it records the boxes of the run and answers
    // them with OK.
    CMessageBoxRecorder boxes(IDOK);
    EXPECT_EQ(RunScripted(*dlg, script), IDCANCEL) << c.what;
    EXPECT_EQ(status, CString(c.status)) << c.what;
    EXPECT_EQ(caption, CString(u"Start the measurement...")) << c.what;
    EXPECT_FALSE(held) << c.what;
    // An ASSERT, because the first box is read just below.
    ASSERT_EQ(boxes.m_boxes.size(), c.nBoxes) << c.what;
    if (c.nBoxes) {
      EXPECT_EQ(boxes.m_boxes[0].strText, CString(u"An error occurred during the measurement")) << c.what;
    }
    // Whatever ended the job, the port must be closed once the dialog is gone, while the driver
    // itself lives on.
    EXPECT_FALSE(m_driver.IsPortOpen()) << c.what;
  }
}

TEST_F(Type4Dialog, DataTimeOutCountsSilenceNotSteps) {
  // The dialog's own clock: steps every 40 ms.
  m_driver.m_nPollPeriod = 40;
  struct Case {
    const char* what;
    TG2400Options options;
    int nTimeoutMs;
    bool bTimedOut;
    const char16_t* status;
  };
  const Case cases[] = {
      {"silent instrument", {.nWakeUpIndex = 9}, 400, true, u"Time-out reached! Instrument not responding!"},
      // What came before the silence is said with the time-out.
      {"silent after some data", {.eFault = EG2400Fault::Silence, .strFaultAt = "SPIX2"}, 400, true,
       u"Time-out reached with "},
      // Several times the time-out in all and many times its steps, never that long silent: each
      // profile comes a quarter of the bound after its question, which leaves a starved simulator
      // room on a busy machine.
      {"long download", {.nProfiles = 8, .nPoints = 1500, .nProfileAnswerMs = 250}, 1000, false, u""},
  };
  for (const Case& c : cases) {
    // Set for each row, as the rows share the fixture's driver. At 40 ms a step, 400 ms is 10
    // steps; the long download takes at least 8 x 250 = 2000 ms, about 50 steps, against a bound
    // of 1000 ms, or 25 steps.
    m_driver.m_nDataTimeout = c.nTimeoutMs;
    StartSim(c.options);
    auto dlg = Dialog();
    const size_t logBefore = LogText4().size();
    CString status;
    bool series = false;
    CDialogScript script;
    const auto start = std::chrono::steady_clock::now();
    script.Click(IDC_MEAS_DOWNLOAD);
    // Until the download ends, by its time-out or with its result, however slow the machine.
    script.WaitUntil([](CDialog* p) { return Type4(p)->m_nMode == CIIMeasurementType4Dlg::MODE_IDLE; });
    script.Do([&](CDialog* p) {
      status = Text4(p, IDC_MEAS_STATUS);
      series = Type4(p)->GetResult() != nullptr;
    });
    script.Click(IDCANCEL);
    CMessageBoxRecorder boxes(IDOK);
    RunScripted(*dlg, script);
    const std::string log = LogText4().substr(logBefore);
    // The bound is part of the text searched for, and only in this row's share of the log.
    const std::string timedOut = "Data timeout: no data received for " + std::to_string(c.nTimeoutMs) + " ms.";
    EXPECT_EQ(log.find(timedOut) != std::string::npos, c.bTimedOut) << c.what;
    const CString expected(c.status);
    // This row gives only the status's beginning, since the number of bytes received varies. The
    // closing text is 38 characters long, so finding it at length - 38 means that it ends the
    // status.
    if (expected.Find(u"Time-out reached with ") == 0)
      EXPECT_EQ(status.Find(u"bytes received and no complete answer!"), status.GetLength() - 38) << c.what << status.ToUtf8();
    else
      EXPECT_EQ(status, expected) << c.what;
    EXPECT_EQ(status.Left(expected.GetLength()), expected) << c.what;
    EXPECT_EQ(series, !c.bTimedOut) << c.what;
    // The row means something only if the run outlasted its bound.
    if (!c.bTimedOut)
      EXPECT_GT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(3 * c.nTimeoutMs / 2)) << c.what;
  }
}

TEST_F(Type4Dialog, LengthOutsideTheBoundsStartsNothing) {
  StartSim({});
  // Above the upper bound, below the lower one, and not a number at all.
  for (const char16_t* typed : {u"20", u"0.2", u"abc"}) {
    auto dlg = Dialog();
    const size_t logBefore = LogText4().size();
    // Not a value the check accepts, so a step that never ran shows up.
    int mode = -1;
    CString caption;
    CDialogScript script;
    script.Do([&](CDialog* p) { p->SetDlgItemText(IDC_MEAS_LENGTH, typed); });
    script.Click(IDC_MEAS_START);
    script.Do([&](CDialog* p) {
      mode = Type4(p)->m_nMode;
      caption = Text4(p, IDC_MEAS_START);
    });
    script.Click(IDCANCEL);
    RunScripted(*dlg, script);
    EXPECT_EQ(mode, 0);
    EXPECT_EQ(caption, CString(u"Start the measurement..."));
    EXPECT_NE(LogText4().substr(logBefore).find("Trying to start the measurement with an invalid LT."), std::string::npos);
    // The refused entry must not reach the driver, which keeps its initial length.
    EXPECT_DOUBLE_EQ(m_driver.GetTraverseLength(), 1.5);
  }
  // One simulator serves all three entries, so this covers them together: not even a wake-up
  // character was sent.
  EXPECT_TRUE(m_sim->Received().empty());
}

// Needs no simulator, as only settings change. Each pick differs from the driver's starting value
// (port 1, 9600, N, 8, 2), so every check shows a value that was really carried over.
TEST_F(Type4Dialog, ConfigureChoosesAmongWhatTheInstrumentAllows) {
  auto dlg = Dialog();
  std::vector<std::string> problems;
  std::vector<CString> parities;
  CDialogScript main, port;
  main.Click(IDC_MEAS_CONFIGURE);
  // Runs only after the port dialog, opened by the click before it, has closed. Cancelling the
  // measurement dialog must not undo the port settings already accepted.
  main.Click(IDCANCEL);
  port.Do([&](CDialog* p) {
    problems = DialogLooksProblems(p);
    auto* combo = static_cast<CComboBox*>(p->GetDlgItem(IDC_PORT_PARITY));
    for (int i = 0; i < combo->GetCount(); ++i) {
      CString t;
      combo->GetLBText(i, t);
      parities.push_back(t);
    }
  });
  port.Grab(DialogPicture("serial-port-configuration"));
  // Picks are positions in the lists, not values: speed 0 is 4800, parity 1 is Even, data bits 0
  // is 7 and stop bits 0 is 1.
  port.Pick(IDC_PORT_NUMBER, 2);
  port.Pick(IDC_PORT_SPEED, 0);
  port.Pick(IDC_PORT_PARITY, 1);
  port.Pick(IDC_PORT_DATA_BITS, 0);
  port.Pick(IDC_PORT_STOP_BITS, 0);
  port.Click(IDOK);
  CDialogScriptRunner runner;
  // Scripts are matched to dialogs in the order they open: the measurement dialog first, the port
  // dialog inside it second.
  runner.Then(main).Then(port);
  dlg->DoModal();
  EXPECT_EQ(First4(problems), "");
  EXPECT_EQ(parities, (std::vector<CString>{u"None", u"Even", u"Odd"}));
  EXPECT_EQ(m_driver.GetComPort(), 2);
  // 99 would come back if nothing had been stored, so 2 shows that the port was written to the
  // profile as well as set in the driver.
  EXPECT_EQ(ShellGetProfileInt(m_driver.GetSection(), u"ComPort", 99), 2u);
  EXPECT_EQ(m_driver.GetComSpeed(), 4800);
  EXPECT_EQ(m_driver.GetComParity(), 'E');
  EXPECT_EQ(m_driver.GetComBitsData(), 7);
  EXPECT_EQ(m_driver.GetComBitsStop(), 1);
}

// Port 5 and 7 data bits are missing from their lists; parity X is listed but has no text to show.
// OK must give all three back unchanged instead of taking a list entry. The speed, 9600, is the
// ordinary case beside them.
TEST(SerialPortDialog, ValuesOutsideTheListsAreKept) {
  CIISerialPortConfigurationDlg dlg(IDD_SERIAL_PORT_CONFIGURATION, nullptr);
  dlg.m_arrPorts = {1, 2};
  dlg.m_arrSpeeds = {9600};
  dlg.m_arrParities = {'N', 'X'};
  dlg.m_arrDataBits = {8};
  dlg.m_arrStopBits = {1};
  dlg.m_nPort = 5;
  dlg.m_nSpeed = 9600;
  dlg.m_cParity = 'X';
  dlg.m_nDataBits = 7;
  dlg.m_nStopBits = 1;
  CString parityText;
  // Starts at 0, a valid position, so the -1 for no selection can only come from the combo box.
  int portSelection = 0;
  CDialogScript script;
  script.Do([&](CDialog* p) {
    portSelection = static_cast<CComboBox*>(p->GetDlgItem(IDC_PORT_NUMBER))->GetCurSel();
    p->GetDlgItemText(IDC_PORT_PARITY, parityText);
  });
  script.Click(IDOK);
  ASSERT_EQ(RunScripted(dlg, script), IDOK);
  EXPECT_EQ(portSelection, -1);
  EXPECT_EQ(parityText, CString());
  EXPECT_EQ(dlg.m_nPort, 5);
  EXPECT_EQ(dlg.m_cParity, 'X');
  EXPECT_EQ(dlg.m_nDataBits, 7);
  EXPECT_EQ(dlg.m_nSpeed, 9600);
}

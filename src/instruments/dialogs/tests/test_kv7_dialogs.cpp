// The portable profiler's measurement dialogs with its simulator on a pseudo-terminal, opened through
// the driver as the measurement command does (timers fired by id): a measurement validated, typed
// lengths and their bounds, the live signal, the simplified dialog's cut-offs and report script,
// and the level meter and lamp drawn.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "DC.h"
#include "DialogPictures.h"
#include "DialogTestKit.h"
#include "DocWindows.h"
#include "FileDialog.h"
#include "FileSystem.h"
#include "IIKorvaneKV7.h"
#include "IIMeasurementKorvaneKV7Dlg.h"
#include "InstrumentDialogsRegistry.h"
#include "KorvaneDialogTests.h"
#include "KV7Sim.h"
#include "KXMatrix16.h"
#include "ProfileAccess.h"
#include "ProgramFolderSpan.h"
#include "RegistryHelpers.h"
#include "ScratchFolder.h"
#include "SpyLog.h"
#include "TestInput.h"
#include "WinGdi.h"
#include "WndDC.h"
#include "resource.h"

namespace fs = std::filesystem;
using instrument_sims::CKV7Sim;
using instrument_sims::KV7Level;
using instrument_sims::TKV7Options;

namespace {

// The settings section the tests fill before a dialog opens and read again after it has closed.
const CString kSection = u"Profilers\\Korvane KV-7";

// The script hands its steps a plain CDialog, and this cast is unchecked, so it may be used only
// in steps that run on the measurement dialog or a class derived from it.
CIIMeasurementKorvaneKV7Dlg* KV7(CDialog* p) { return static_cast<CIIMeasurementKorvaneKV7Dlg*>(p); }

// Fires the step timer as the dialog's clock would until the acquisition ends or the time is up;
// the statuses shown on the way.
std::vector<CString> PollKV7(CDialog* p, int nMs = 8000) {
  // Returns an empty list at once when no measurement is running, which is what a refused length
  // leaves. Running out of time looks the same to the caller as a normal end, so the tests check
  // the result through the statuses or the commands received.
  std::vector<CString> statuses;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(nMs);
  while (KV7(p)->m_bMeasuring && std::chrono::steady_clock::now() < deadline) {
    KV7(p)->OnTimer(IDT_GET_DATA);
    // Read after the tick, so the status set by the very tick that ends the acquisition is in the
    // list too.
    statuses.push_back(KorvaneText(p, IDC_MEAS_STATUS));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return statuses;
}

// The levels a wait on the meter still counts as the stream moving: a reading shows one within two.
constexpr int kLevelsMoving = 4;

// The idle meter once it shows a gauge level, firing the signal timer as the dialog's clock would: the
// dialog's own clock may have read the stream just before (a slow start lets it fire first), and the
// opening's first level comes with the stream command's answer, so one reading may find none yet.
// Gives up once the stream has sent a few levels that no reading showed.
int ShownKV7Signal(CDialog* p, const CKV7Sim& sim) {
  // Progress is counted from the levels already sent on entry and capped at kLevelsMoving. With 10
  // sent at the start, 12 counts as 2, while 14 and everything beyond count as 4, so a stream that
  // never stops no longer passes for progress.
  const int from = sim.LevelsSent();
  QTestPumpWhileProgressing(
      [p] {
        KV7(p)->OnTimer(IDT_GAUGE_SIGNAL);
        if (KV7(p)->m_Meter.GetPos() > 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return false;
      },
      [&sim, from] { return static_cast<std::uint64_t>(std::min(sim.LevelsSent() - from, kLevelsMoving)); });
  // Still 0 when the wait gave up, so callers have to check for a level above 0.
  return KV7(p)->m_Meter.GetPos();
}

bool Has(const std::vector<CString>& v, const CString& s) { return std::find(v.begin(), v.end(), s) != v.end(); }

// Gives each test the settings, the simulator on the port and the queue that catches the lines
// sent to the document windows. A test calls StartSim before it opens a dialog and may call it
// again to start afresh.
class KV7Dialogs : public testing::Test {
 protected:
  void SetUp() override {
    RegisterInstruments();
    KorvaneDialogSettings(m_dir.Path(), kSection);
    ShellWriteProfileInt(kSection, u"Stylus", 1);
    // 4.8 mm is the third length of the list, so a dialog opened on these settings shows item 2
    // selected.
    CRegistryHelpers::WriteUserRegistryDouble(kSection, u"Last Measurement Length", 4.8);
    // The flag is static and outlives a test's driver, so a value left by an earlier test would
    // carry over into this one.
    CIIKorvaneKV7::s_bInStep = FALSE;
  }
  void StartSim(TKV7Options options) {
    // Ends the previous simulator first. The assignment below would otherwise build the new one
    // while the old one still ran.
    m_sim.reset();
    m_sim = std::make_unique<CKV7Sim>(options);
    ASSERT_TRUE(m_sim->Start());
    // Overwrites the path of the previous simulator, so a dialog opened after a restart reaches
    // the new one. It is set only once the simulator has started.
    setenv("QUORLANDS_COM5", m_sim->DevicePath().c_str(), 1);
  }
  QScratchFolder m_dir{"kv7-dialogs"};
  std::unique_ptr<CKV7Sim> m_sim;
  CKorvaneQueueWindows m_windows;
  // Declared after m_windows because it holds its address. Members are destroyed in reverse order,
  // so the scope ends while the queue still exists.
  TKorvaneWindowsScope m_scope{&m_windows};
};

// Settles without pauses: the dialogs' waits are for a user to read.
void Quick(CDialog* p) {
  // Has to run as a step of the script, since the dialog and its link to the driver exist only
  // while the dialog is open.
  KV7(p)->m_nSettleMs = 0;
  KV7(p)->m_pDriver->m_nGaugeSettle = 200;
}

}  // namespace

// The script is only recorded here and runs inside OpenMeasurementDialog, while the dialog is up.
// Its steps therefore store what they see in locals captured by reference, and the checks follow
// once the dialog has closed.
TEST_F(KV7Dialogs, MeasurementThroughTheDriverIsValidatedIntoAFile) {
  StartSim({.nPoints = 1200, .nResolution = 20});
  CIIKorvaneKV7 driver;
  std::vector<std::string> idle, measuring, profile;
  std::vector<CString> norms, lengths, styli, statuses;
  // These and the flags below start at values the checks refuse, such as -1 where 2 is expected or
  // TRUE where FALSE is, so a step that never ran makes the test fail.
  int lengthSelection = -1, signal = 0, lamp = 0, levelsSent = 0;
  CString stop;
  BOOL okIdle = TRUE, okAfter = FALSE, lengthWhileMeasuring = TRUE;
  CDialogScript script;
  script.Do([&](CDialog* p) {
    Quick(p);
    idle = DialogLooksProblems(p);
    norms = KorvaneItems(p, IDC_KV7_NORM);
    lengths = KorvaneItems(p, IDC_KV7_LENGTH);
    styli = KorvaneItems(p, IDC_KV7_STYLUS);
    lengthSelection = KorvaneSelection(p, IDC_KV7_LENGTH);
    okIdle = p->GetDlgItem(IDOK)->IsWindowEnabled();
    // Compares icon handles, which works because the shared icon has the same handle each time it
    // is loaded. The 2 merely records a match and 0 anything else.
    lamp = static_cast<CStatic*>(p->GetDlgItem(IDC_KV7_LAMP))->GetIcon() == LoadSharedIcon(IDI_LAMP_NOT_CALIBRATED) ? 2 : 0;
    signal = ShownKV7Signal(p, *m_sim);
    // Read after the meter, so every level that could have gone into the shown value is within the
    // count. Read before it, the count could miss a level that arrived in between.
    levelsSent = m_sim->LevelsSent();
  });
  script.Grab(DialogPicture("measurement-kv7-idle"));
  script.Type(IDC_MEAS_COMMENT, u"shaft 7");
  script.Click(IDC_MEAS_START);
  script.Do([&](CDialog* p) {
    measuring = DialogLooksProblems(p);
    stop = KorvaneText(p, IDC_MEAS_START);
    lengthWhileMeasuring = p->GetDlgItem(IDC_KV7_LENGTH)->IsWindowEnabled();
  });
  script.Grab(DialogPicture("measurement-kv7-measuring"));
  script.Do([&](CDialog* p) {
    // The measurement advances by the ticks fired here, so the OK button is looked at only after
    // this returns.
    statuses = PollKV7(p);
    profile = DialogLooksProblems(p);
    okAfter = p->GetDlgItem(IDOK)->IsWindowEnabled();
  });
  script.Grab(DialogPicture("measurement-kv7-profile"));
  script.Click(IDOK);
  CDialogScriptRunner runner;
  runner.Then(script);
  // Blocks until the script's last click closes the dialog. TRUE is the outcome of that click on
  // OK.
  EXPECT_TRUE(driver.OpenMeasurementDialog(nullptr));
  EXPECT_EQ(KorvaneFirst(idle), "");
  EXPECT_EQ(KorvaneFirst(measuring), "");
  EXPECT_EQ(KorvaneFirst(profile), "");
  EXPECT_EQ(norms, (std::vector<CString>{u"ISO & DIN", u"JIS", u"ISO 12085"}));
  EXPECT_EQ(lengths, (std::vector<CString>{u"0.5 mm", u"1.5 mm", u"4.8 mm", u"15 mm"}));
  EXPECT_EQ(styli, (std::vector<CString>{u"Roughness", u"Contour"}));
  EXPECT_EQ(lengthSelection, 2);
  EXPECT_EQ(lamp, 2);
  EXPECT_GT(signal, 0);
  // The mean of some levels the stream sent.
  int lowest = INT_MAX, highest = INT_MIN;
  // A mean cannot lie outside the smallest and largest of its values, so the shown signal is
  // checked against the range of the levels sent. With no level sent, lowest stays at INT_MAX and
  // the check below fails.
  for (int n = 0; n < levelsSent; ++n) {
    lowest = std::min(lowest, KV7Level(n));
    highest = std::max(highest, KV7Level(n));
  }
  EXPECT_GE(signal, lowest);
  EXPECT_LE(signal, highest);
  EXPECT_FALSE(okIdle);
  EXPECT_EQ(stop, CString(u"STOP"));
  EXPECT_FALSE(lengthWhileMeasuring);
  EXPECT_TRUE(Has(statuses, u"Retrieving points ... (100 %)"));
  EXPECT_TRUE(okAfter);
  const std::vector<std::string> got = m_sim->Received();
  EXPECT_NE(std::find(got.begin(), got.end(), "a 192 18"), got.end());
  EXPECT_TRUE(fs::exists(m_dir / "Profile.pro"));
  ASSERT_EQ(m_windows.m_lines.size(), 1u);
  EXPECT_EQ(m_windows.m_lines[0], u"LOAD_STUDIABLE " + CString::FromUtf8(m_dir.Path().string()) + u"/Profile.pro");
  EXPECT_EQ(ShellGetProfileString(kSection, u"Comment", u""), CString(u"shaft 7"));
  // The driver outlives the dialog, so a port left open would show here.
  EXPECT_FALSE(driver.IsPortOpen());
}

// The lengths run from 0.5 to 15 mm: 20 is above, 0.1 is below, and 2.5 is accepted with or
// without its unit. A refused length must show the message and send no start command.
TEST_F(KV7Dialogs, TypedLengthsWithinTheNormsBounds) {
  struct Case {
    const char16_t* typed;
    const char* sent;  // null: nothing starts
  };
  // The accepted rows come last on purpose: they leave 2.5 as the stored length, which the part
  // after the loop opens the dialog with. SetUp writes 4.8 only once, before the first row.
  for (const Case& c : {Case{u"20", nullptr}, Case{u"0.1 mm", nullptr}, Case{u"2.5mm", "a 196 9"}, Case{u"2.5", "a 196 9"}}) {
    StartSim({.nPoints = 100});
    CIIKorvaneKV7 driver;
    std::vector<CString> statuses;
    CDialogScript script;
    script.Do([&](CDialog* p) { Quick(p); });
    // Puts the text straight into the field, as the lengths tried here are not items of the list.
    script.Do([&](CDialog* p) { p->SetDlgItemText(IDC_KV7_LENGTH, c.typed); });
    script.Click(IDC_MEAS_START);
    script.Do([&](CDialog* p) { statuses = PollKV7(p); });
    script.Click(IDCANCEL);
    CDialogScriptRunner runner;
    runner.Then(script);
    // Has to be in place before the dialog opens, so that the message of a refused length is
    // answered and recorded and the script can go on to Cancel.
    CMessageBoxRecorder boxes(IDOK);
    driver.OpenMeasurementDialog(nullptr);
    const std::vector<std::string> got = m_sim->Received();
    if (c.sent) {
      EXPECT_NE(std::find(got.begin(), got.end(), c.sent), got.end()) << CString(c.typed).ToUtf8();
      EXPECT_DOUBLE_EQ(ReadUserRegistryDouble(kSection, u"Last Measurement Length", 0), 2.5);
    } else {
      // An assertion rather than an expectation, because the next checks read the first box.
      ASSERT_FALSE(boxes.m_boxes.empty()) << CString(c.typed).ToUtf8();
      EXPECT_EQ(boxes.m_boxes[0].strText, CString(u"Please enter a number between 0.5 and 15."));
      EXPECT_EQ(boxes.m_boxes[0].nHelpId, 61715u);
      // Opening the dialog sends other commands too, so only those that begin with the letter of
      // the start command are looked for.
      EXPECT_EQ(std::find_if(got.begin(), got.end(), [](const std::string& s) { return s[0] == 'a'; }), got.end());
    }
  }
  // A stored length off the list is shown as typed, with no item chosen.
  StartSim({});
  CIIKorvaneKV7 driver;
  CString text;
  // Starts at 0 because -1, no item chosen, is the expected result.
  int selection = 0;
  CDialogScript script;
  script.Do([&](CDialog* p) {
    text = KorvaneText(p, IDC_KV7_LENGTH);
    selection = KorvaneSelection(p, IDC_KV7_LENGTH);
  });
  script.Click(IDCANCEL);
  CDialogScriptRunner runner;
  runner.Then(script);
  driver.OpenMeasurementDialog(nullptr);
  EXPECT_EQ(text, CString(u"2.5 mm"));
  EXPECT_EQ(selection, -1);
}

// Collects the cut-off list once for each of the four lengths, then once more under ISO 12085, so
// cutoffs[0] to cutoffs[3] follow the order of the lengths and cutoffs[4] is the list after the
// change of norm.
TEST_F(KV7Dialogs, SimplifiedDialogCutOffsFollowTheLength) {
  // Read when the dialog is opened, so it has to be written before that. It makes the driver open
  // the simplified dialog instead of the full one.
  ShellWriteProfileInt(kSection, u"Simplified", 1);
  StartSim({});
  CIIKorvaneKV7 driver;
  std::vector<std::vector<CString>> cutoffs;
  std::vector<BOOL> enabled;
  std::vector<std::string> problems;
  CDialogScript script;
  script.Do([&](CDialog* p) { problems = DialogLooksProblems(p); });
  script.Grab(DialogPicture("measurement-kv7-simplified"));
  for (int i = 0; i < 4; ++i) {
    script.Pick(IDC_KV7_LENGTH, i);
    // The step runs long after this loop has ended, so it must not use i. The position in cutoffs
    // tells the length instead.
    script.Do([&](CDialog* p) { cutoffs.push_back(KorvaneItems(p, IDC_KV7_CUTOFF)); });
  }
  script.Pick(IDC_KV7_NORM, 2);
  script.Do([&](CDialog* p) {
    enabled.push_back(p->GetDlgItem(IDC_KV7_CUTOFF)->IsWindowEnabled());
    cutoffs.push_back(KorvaneItems(p, IDC_KV7_CUTOFF));
  });
  script.Click(IDCANCEL);
  CDialogScriptRunner runner;
  runner.Then(script);
  driver.OpenMeasurementDialog(nullptr);
  EXPECT_EQ(KorvaneFirst(problems), "");
  // Guards the indexing below. The fifth list is stored by the same step as the enabled state, so
  // five lists also mean that enabled[0] exists.
  ASSERT_EQ(cutoffs.size(), 5u);
  EXPECT_EQ(cutoffs[0], (std::vector<CString>{u"0.08 mm"}));
  // The list grows with the length: 0.5 mm offers one cut-off, 4.8 mm three and 15 mm four.
  EXPECT_EQ(cutoffs[2], (std::vector<CString>{u"0.08 mm", u"0.25 mm", u"0.8 mm"}));
  EXPECT_EQ(cutoffs[3].size(), 4u);
  // ISO 12085 chooses its template by length: no cut-off, and the list greyed.
  EXPECT_EQ(cutoffs[4], (std::vector<CString>{u"0.08 mm"}));
  EXPECT_FALSE(enabled[0]);
}

// Each row gives the dialog a ready profile, presses OK and checks the lines queued for the
// document windows. Under ISO & DIN and JIS the template goes by the chosen cut-off, under ISO
// 12085 by the profile's own length, where 4 mm has one and 4.5 mm has none. A row without a
// template must queue nothing and leave no temporary file.
TEST_F(KV7Dialogs, SimplifiedValidationQueuesTheReportScript) {
  ShellWriteProfileInt(kSection, u"Simplified", 1);
  ShellWriteProfileInt(kSection, u"LogoCount", 2);
  ShellWriteProfileString(kSection, u"Logo 00", u"/logos/works.bmp");
  ShellWriteProfileString(kSection, u"Logo 01", u"");
  ShellWriteProfileInt(kSection, u"UserCount", 2);
  ShellWriteProfileString(kSection, u"User 00", u"Ada");
  ShellWriteProfileString(kSection, u"User 01", u"Ben");
  // Starts on Ben, the second user, so that finding user 0 at the end proves that typing Ada
  // changed the choice.
  ShellWriteProfileInt(kSection, u"User", 1);
  struct Case {
    const char* what;
    int nNorm;
    double dLength;  // of the profile, mm
    // An item of -1 clears the choice of length, and a cut-off of -1 leaves that list as the
    // dialog set it.
    int nLengthItem, nCutoff;
    bool bLogo;
    const char16_t* file;  // null: no template fits
  };
  const Case cases[] = {
      {"ISO & DIN 0.8", 0, 4.8, 2, 2, true, u"ISODIN/profile-Lc=0.8mm.qrl"},
      {"JIS without logo", 1, 15.0, 3, 3, false, u"JIS/profile-Lc=2.5mm.qrl"},
      {"ISO 12085 4 mm", 2, 4.0, 2, -1, true, u"ISO12085/profile-04mm.qrl"},
      {"ISO 12085 4.5 mm", 2, 4.5, 2, -1, true, nullptr},
      {"typed length, no cut-off", 0, 2.5, -1, -1, true, nullptr},
  };
  for (const Case& c : cases) {
    StartSim({});
    // The queue belongs to the fixture and would keep the lines of the row before, while the
    // checks below index the lines from 0.
    m_windows.m_lines.clear();
    // The last validation without a logo kept no selection.
    ShellWriteProfileInt(kSection, u"Logo", 0);
    CIIKorvaneKV7 driver;
    CDialogScript script;
    // The norm and the length go first because the cut-off list is rebuilt from them. A cut-off
    // chosen earlier could be lost.
    script.Pick(IDC_KV7_NORM, c.nNorm);
    if (c.nLengthItem >= 0) script.Pick(IDC_KV7_LENGTH, c.nLengthItem);
    else script.Do([&](CDialog* p) { static_cast<CComboBox*>(p->GetDlgItem(IDC_KV7_LENGTH))->SetCurSel(-1); });
    script.Do([&](CDialog* p) {
      // Setting a combo box's selection from code sends no change notification, so the dialog's
      // handler is called by hand.
      if (c.nLengthItem < 0) KV7(p)->OnLengthChanged();
      if (c.nCutoff >= 0) static_cast<CComboBox*>(p->GetDlgItem(IDC_KV7_CUTOFF))->SetCurSel(c.nCutoff);
      if (!c.bLogo) static_cast<CComboBox*>(p->GetDlgItem(IDC_KV7_LOGO))->SetCurSel(-1);
      // 101 points make 100 steps, so a step of dLength / 100 gives the wanted length: for 4.8 mm,
      // 100 steps of 0.048 mm.
      auto* profile = new CKXMatrix16(101, 1);
      profile->SetStep(AXIS_X, c.dLength / 100);
      profile->SetStepUnit(AXIS_X, u"mm");
      profile->SetLengthUnit(AXIS_X, u"mm");
      KV7(p)->SetProfile(profile);
      // No measurement runs in this test, and OK is disabled until there is one, so the controls
      // are enabled by hand for the click below.
      KV7(p)->EnableControls(TRUE);
    });
    // The field opens on the stored user, so it is emptied before the other name is typed.
    script.Do([&](CDialog* p) { p->SetDlgItemText(IDC_KV7_OPERATOR, u""); });
    script.Type(IDC_KV7_OPERATOR, u"Ada");
    script.Leave(IDC_KV7_OPERATOR);
    script.Click(IDOK);
    CDialogScriptRunner runner;
    runner.Then(script);
    CMessageBoxRecorder boxes(IDYES);
    // Taken before the dialog opens, so a row that finds no template can show that it left nothing
    // behind in the temporary folder.
    const size_t tempsBefore = std::distance(fs::directory_iterator(QGetTempFolder().ToUtf8()), fs::directory_iterator());
    // The report template installed beside the program (one that is missing is left out of the script);
    // the rows without one hold the program's folder too, so that no other binary's template is there.
    BOOL ok = FALSE;
    {
      // The template has to be in place while the dialog validates, so the span lives exactly as
      // long as this block.
      QProgramFolderSpan span;
      if (c.file) span.Write((CIIMeasurementKorvaneKV7BasicDlg::TemplateFolder() + c.file).ToUtf8(), "template");
      ok = driver.OpenMeasurementDialog(nullptr);
    }
    EXPECT_EQ(ok != FALSE, c.file != nullptr) << c.what;
    if (!c.file) {
      ASSERT_FALSE(boxes.m_boxes.empty()) << c.what;
      EXPECT_EQ(boxes.m_boxes[0].nHelpId, static_cast<UINT>(IDS_KV7_NO_TEMPLATE)) << c.what;
      EXPECT_TRUE(m_windows.m_lines.empty()) << c.what;
      EXPECT_EQ(std::distance(fs::directory_iterator(QGetTempFolder().ToUtf8()), fs::directory_iterator()),
                static_cast<std::ptrdiff_t>(tempsBefore))
          << c.what;
      continue;
    }
    // The operator typed was listed already: chosen, not added.
    EXPECT_EQ(ShellGetProfileInt(kSection, u"UserCount", 0), 2u) << c.what;
    EXPECT_EQ(ShellGetProfileInt(kSection, u"User", 9), 0u) << c.what;
    // With a logo the lines are the new document, the profile, the template, the image and the
    // user's name. Without one the image line is missing and the others keep their order.
    ASSERT_EQ(m_windows.m_lines.size(), c.bLogo ? 5u : 4u) << c.what;
    EXPECT_EQ(m_windows.m_lines[0], CString(u"NEW_DOCUMENT"));
    const CString load = m_windows.m_lines[1];
    ASSERT_EQ(load.Left(15), CString(u"LOAD_STUDIABLE "));
    // "LOAD_STUDIABLE " is 15 characters long with its space, so the path starts at index 15.
    const CString path = load.Mid(15);
    EXPECT_EQ(path.Left(QGetTempFolder().GetLength()), QGetTempFolder());
    EXPECT_NE(path.Find(u"KV7_profile"), -1);
    EXPECT_EQ(path.Right(4), CString(u".pro"));
    struct stat st {};
    ASSERT_EQ(::stat(path.ToUtf8().c_str(), &st), 0) << c.what;
    // The mask drops the file type from st_mode and keeps the permissions: the temporary profile
    // may be read and written by its owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u) << c.what;
    EXPECT_EQ(m_windows.m_lines[2], u"APPLY_TEMPLATE \"" + CIIMeasurementKorvaneKV7BasicDlg::TemplateFolder() + c.file + u"\"");
    if (c.bLogo) EXPECT_EQ(m_windows.m_lines[3], CString(u"LOAD_IMAGE \"/logos/works.bmp\" NORMAL_PAGE 1"));
    // Taken from the end because its index is 4 with a logo and 3 without.
    EXPECT_EQ(m_windows.m_lines.back(), CString(u"TEXT_BEGIN TEXTRES=8\nUser name: Ada"));
    ::unlink(path.ToUtf8().c_str());
  }
}

// Draws the open dialog's meter into a bitmap and reads single pixels back, then runs the lamp
// through its states. Mismatches are gathered as text, such as "level 50 scaled row 101", and the
// first one is reported after the dialog has closed.
TEST_F(KV7Dialogs, LevelMeterAndLampAreDrawnAsTheyShould) {
  StartSim({});
  CIIKorvaneKV7 driver;
  struct Expect {
    int nY;
    COLORREF colour;
  };
  struct Case {
    int nLevel;
    BOOL bScale;
    std::vector<Expect> rows;  // a pixel in the middle of the meter's column, by row of the client
  };
  const COLORREF grey = CIIVueMetre::kBackground, red = CIIVueMetre::kHigh, blue = CIIVueMetre::kLow,
                 green = CIIVueMetre::kInRange;
  // The rows mostly come in pairs on either side of an edge. At level 50 the mark covers rows 95
  // to 104, around the middle of 200. With the scale it covers rows 101 to 108, around 105, which
  // is half way between 20 and 190.
  const std::vector<Case> cases = {
      // 20 x 200 without scale: h = 200, the mark 10 high.
      {50, FALSE, {{94, grey}, {95, green}, {104, green}, {105, grey}, {5, CIIVueMetre::kTopZone}}},
      {3, FALSE, {{1, red}, {10, red}, {11, grey}, {195, CIIVueMetre::kBottomZone}}},
      {0, FALSE, {{1, red}, {9, red}, {10, grey}, {190, blue}, {198, blue}, {199, RGB(0, 0, 0)}}},
      {100, FALSE, {{5, red}, {100, grey}, {195, blue}}},
      // 60 x 200 with scale: the meter from 20 to 190 in the right half, h = 170.
      {50, TRUE, {{100, grey}, {101, green}, {108, green}, {109, grey}}},
      {0, TRUE, {{21, red}, {27, red}, {28, grey}, {181, blue}, {188, blue}}},
  };
  std::vector<std::string> problems;
  CDialogScript script;
  script.Do([&](CDialog* p) {
    CIIVueMetre& meter = KV7(p)->m_Meter;
    for (const Case& c : cases) {
      const int w = c.bScale ? 60 : 20, h = 200;
      HDC screen = ::GetDC(nullptr);
      CDC dc;
      dc.CreateCompatibleDC(nullptr);
      CBitmap bmp;
      // Made from the screen's context, because a new memory context holds a monochrome bitmap and
      // a bitmap compatible with it would have no colours.
      bmp.CreateCompatibleBitmap(CDC::FromHandle(screen), w, h);
      ::ReleaseDC(nullptr, screen);
      CBitmap* old = dc.SelectObject(&bmp);
      // A new bitmap's content is undefined, so it gets a known ground that is none of the colours
      // looked for.
      dc.FillSolidRect(0, 0, w, h, RGB(255, 255, 255));
      meter.SetRange(0, 100);
      meter.SetPos(c.nLevel);
      meter.SetScaleFlag(c.bScale);
      meter.Draw(&dc, CRect(0, 0, w, h));
      // The middle of the column: 10 of 20 without the scale, and 45 with it, as the meter then
      // takes the right half from 30 to 60.
      const int x = c.bScale ? 45 : 10;
      for (const Expect& e : c.rows)
        if ((dc.GetPixel(x, e.nY) & 0xFFFFFF) != e.colour)
          problems.push_back("level " + std::to_string(c.nLevel) + (c.bScale ? " scaled" : "") + " row " + std::to_string(e.nY));
      // The scale stays in the left half, the zones in the meter's column.
      if (c.bScale && c.nLevel == 0 && (dc.GetPixel(10, 25) & 0xFFFFFF) == red) problems.push_back("zone over the scale");
      // A bitmap must not be deleted while it is selected into a context, and bmp, declared after
      // dc, is destroyed first.
      dc.SelectObject(old);
    }
    auto* lamp = &KV7(p)->m_Lamp;
    for (int state : {0, 1, 2, 3}) {
      SetStatusLamp(*lamp, state);
      // State 1 and state 2 have an icon of their own, while 0 and 3 share one.
      const UINT id = state == 1 ? 885 : state == 2 ? 883 : 884;
      if (lamp->GetIcon() != LoadSharedIcon(id) || StatusLampIcon(state) != id)
        problems.push_back("lamp state " + std::to_string(state));
    }
    // The loop ends on state 3, so the lamp is set once more for the picture taken next.
    SetStatusLamp(*lamp, 1);
  });
  script.Grab(DialogPicture("measurement-kv7-lamp-green"));
  script.Click(IDCANCEL);
  CDialogScriptRunner runner;
  runner.Then(script);
  driver.OpenMeasurementDialog(nullptr);
  EXPECT_EQ(KorvaneFirst(problems), "");
}

namespace {
// The file dialog answered with the logo, in the third filter.
CString g_logoAnswer;
// Installed as a plain function pointer, which cannot capture anything, so the test passes the
// path through g_logoAnswer.
BOOL AnswerWithLogo(CFileDialog*, std::vector<CString>& files, DWORD& nFilterIndex) {
  files = {g_logoAnswer};
  nFilterIndex = 3;
  return TRUE;
}
}  // namespace

// The dialog opens with ISO 12085 stored as not available, and Configure asks the simulator, which
// does offer it, so the norm joins the list and the stored answer turns to 1. Browse then puts the
// chosen logo first and selects it, which is kept although the dialog is cancelled.
TEST_F(KV7Dialogs, ConfigureAsksTheNormsAgainAndBrowseAddsALogo) {
  ShellWriteProfileInt(kSection, u"Simplified", 1);
  ShellWriteProfileInt(kSection, u"LogoCount", 1);
  ShellWriteProfileString(kSection, u"Logo 00", u"/logos/old.bmp");
  // Today's answer was no: the instrument is not asked at the start, and the ISO 12085 kept from an
  // earlier day gives way to the first norm offered.
  CRegistryHelpers::WriteRegistryInt(HKEY_CURRENT_USER, kSection, u"Can ISO12085", 0);
  ShellWriteProfileInt(kSection, u"Norm", 2);
  StartSim({.bIso12085 = true});
  const fs::path logo = m_dir / "works logo.bmp";
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // the dialog opens.
  std::ofstream(logo) << "BM";
  g_logoAnswer = CString::FromUtf8(logo.string());
  // The hook is static and shared by all file dialogs of the program, so the previous one is put
  // back after the run.
  auto* previousAnswer = CFileDialog::s_pfnAnswer;
  CFileDialog::s_pfnAnswer = &AnswerWithLogo;
  CIIKorvaneKV7 driver;
  std::vector<CString> normsBefore, normsAfter, logos, lengthsBefore;
  int escapesBefore = -1;
  // Configure opens a second dialog on top of the first, so each has its own script: port presses
  // OK there, and main goes on afterwards.
  CDialogScript main, port;
  main.Do([&](CDialog* p) {
    Quick(p);
    KV7(p)->m_pDriver->m_nDetectDelay = 10;
    KV7(p)->m_pDriver->m_nDetectDrain = 50;
    normsBefore = KorvaneItems(p, IDC_KV7_NORM);
    lengthsBefore = KorvaneItems(p, IDC_KV7_LENGTH);
    // Counted before Configure is pressed: 0 shows that opening the dialog did not ask the
    // instrument about its norms.
    escapesBefore = m_sim->Escapes();
  });
  main.Click(IDC_MEAS_CONFIGURE);
  main.Do([&](CDialog* p) { normsAfter = KorvaneItems(p, IDC_KV7_NORM); });
  main.Click(IDC_KV7_BROWSE_LOGO);
  main.Do([&](CDialog* p) { logos = KorvaneItems(p, IDC_KV7_LOGO); });
  main.Click(IDCANCEL);
  port.Click(IDOK);
  CDialogScriptRunner runner;
  runner.Then(main).Then(port);
  driver.OpenMeasurementDialog(nullptr);
  CFileDialog::s_pfnAnswer = previousAnswer;
  EXPECT_EQ(normsBefore, (std::vector<CString>{u"ISO & DIN", u"JIS"}));
  EXPECT_EQ(lengthsBefore.size(), 4u);
  EXPECT_EQ(normsAfter, (std::vector<CString>{u"ISO & DIN", u"JIS", u"ISO 12085"}));
  EXPECT_EQ(escapesBefore, 0);
  // The default of 7 is neither possible answer, so a missing value fails the check. The 9 given
  // for the logo below serves the same end.
  EXPECT_EQ(CRegistryHelpers::ReadRegistryInt(HKEY_CURRENT_USER, kSection, u"Can ISO12085", 7), 1);
  EXPECT_EQ(logos, (std::vector<CString>{g_logoAnswer, u"/logos/old.bmp"}));
  EXPECT_EQ(ShellGetProfileInt(kSection + u"\\BrowseLogoDialog", u"FilterIndex", 0), 3u);
  EXPECT_EQ(ShellGetProfileString(kSection, u"Logo 00", u""), g_logoAnswer);
  EXPECT_EQ(ShellGetProfileInt(kSection, u"Logo", 9), 0u);
}

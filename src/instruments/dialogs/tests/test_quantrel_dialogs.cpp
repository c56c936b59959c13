// The step-height profiler's measurement and stylus-force dialogs against the controller simulator on
// a loopback port, opened through the driver as the measurement command does; timers fired by id,
// arrows pressed and released with the mouse.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "DC.h"
#include "DialogPictures.h"
#include "DialogTestKit.h"
#include "DocWindows.h"
#include "IICalibrationQuantrel3000Dlg.h"
#include "IIMeasurementQuantrel3000Dlg.h"
#include "IIQuantrel3000.h"
#include "InstrumentDialogsRegistry.h"
#include "KXMatrix16.h"
#include "Menu.h"
#include "NumbersPrefs.h"
#include "ProfileAccess.h"
#include "QuantrelController.h"
#include "QuantrelSim.h"
#include "RegistryHelpers.h"
#include "ScratchFolder.h"
#include "TestInput.h"
#include "WinGdi.h"
#include "WndDC.h"
#include "resource.h"

namespace fs = std::filesystem;
using instrument_sims::CQuantrelSim;
using instrument_sims::TQuantrelOptions;

// Named, not anonymous: the folder's tests compile in one unity batch.
namespace quantrel_dialogs_test {

// The same path is used under both registry roots: these tests read LastPosition and the
// calibrations from HKEY_LOCAL_MACHINE, and SimulationInDebug, ReturnOrigin and HighRange from
// HKEY_CURRENT_USER.
const CString kQuantrelSection = u"Profilers\\Quantrel 3000";

// Stands in for the application's document windows: command lines are kept in arrival order
// instead of being carried out, so a test can check what a validated profile asks to have loaded.
class CQueueWindows : public IDocumentWindows {
 public:
  void QueueCommands(const CStringList& lines) override {
    for (POSITION pos = lines.GetHeadPosition(); pos;) m_lines.push_back(lines.GetNext(pos));
  }
  std::vector<CString> m_lines;
};

// SetDocumentWindows returns the object it replaces; keeping that pointer lets the destructor put
// it back, even when a test leaves early through a fatal assertion.
struct WindowsScope {
  explicit WindowsScope(IDocumentWindows* p) : m_pPrevious(SetDocumentWindows(p)) {}
  ~WindowsScope() { SetDocumentWindows(m_pPrevious); }
  IDocumentWindows* m_pPrevious;
};

// The cast is unchecked, so it may be used only in script steps that run while the measurement
// dialog is the one being scripted.
CIIMeasurementQuantrel3000Dlg* Q(CDialog* p) { return static_cast<CIIMeasurementQuantrel3000Dlg*>(p); }

CString Text(CWnd* p, UINT nID) {
  CString s;
  p->GetDlgItemText(static_cast<int>(nID), s);
  return s;
}

// Rows come back in the order displayed, so comparing the result with a list checks the order and
// the number of items as well as their text.
std::vector<CString> Items(CDialog* p, UINT nID) {
  auto* combo = static_cast<CComboBox*>(p->GetDlgItem(static_cast<int>(nID)));
  std::vector<CString> out;
  for (int i = 0; i < combo->GetCount(); ++i) {
    CString t;
    combo->GetLBText(i, t);
    out.push_back(t);
  }
  return out;
}

BOOL Enabled(CWnd* p, UINT nID) { return p->GetDlgItem(static_cast<int>(nID))->IsWindowEnabled(); }

// Comparing this with an empty string passes when the list is empty; otherwise the failure message
// shows the first problem's text instead of a bare count.
std::string First(const std::vector<std::string>& problems) { return problems.empty() ? std::string() : problems.front(); }

// The step timer as the dialog's clock would fire it, until the measurement ends.
std::vector<CString> PollMeasurement(CDialog* p, int nMs = 10000) {
  std::vector<CString> statuses;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(nMs);
  // Two exits: the dialog clears m_bMeasuring, or nMs runs out. A timeout returns normally, so the
  // caller has to detect an unfinished trace from what it checks afterwards.
  while (Q(p)->m_bMeasuring && std::chrono::steady_clock::now() < end) {
    Q(p)->OnTimer(IDT_QUANTREL_STEP);
    // Read after the tick, so the last entry is the text left by the tick that ended the
    // measurement.
    statuses.push_back(Text(p, IDC_QM_STATUS));
    // The pause gives the simulator time to advance between ticks; without it the loop would only
    // spin on the same state.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return statuses;
}

// The control's notification as the control sends it.
void Notify(CDialog* p, UINT nID, UINT nCode) {
  // The notification code goes in the high word, the control's id in the low word and its window
  // handle in lParam, the layout Windows uses for WM_COMMAND from a control.
  p->SendMessage(WM_COMMAND, MAKEWPARAM(nID, nCode), reinterpret_cast<LPARAM>(p->GetDlgItem(static_cast<int>(nID))->m_hWnd));
}

// Each test gets its own simulator, driver and scratch folder. The settings are written before the
// driver is built, because its constructor already reads some of them; a test that changes such a
// setting must build a new driver.
class QuantrelDialogs : public testing::Test {
 protected:
  void SetUp() override {
    RegisterInstruments();
    ShellWriteProfileString(u"Profilers", u"Directory", (CString::FromUtf8(m_dir.Path().string()) + u"/").GetString());
    ShellWriteProfileString(u"Profilers", u"Filename", u"Step");
    ShellWriteProfileInt(u"Profilers", u"IncrementMode", 0);
    ShellWriteProfileInt(u"Profilers", u"PostTreatment", 0);
    ShellWriteProfileInt(u"Profilers", u"bLevelProfile", 0);
    ShellWriteProfileInt(kQuantrelSection, u"PositionCalibrationSleep", 0);
    // A known starting place in millimetres: opening a dialog restores it, which is why the
    // position field is expected to read 5.000.
    CRegistryHelpers::WriteRegistryDouble(HKEY_LOCAL_MACHINE, kQuantrelSection, u"LastPosition", 5.0);
    GetNumbersPrefs().m_bMetricSystem = TRUE;
    TQuantrelOptions options;
    options.dSpeedUp = 100.0;
    m_sim = std::make_unique<CQuantrelSim>(options);
    // The simulator has to be running before its port is asked for in the next line, and the
    // driver is built only after that port is registered.
    ASSERT_TRUE(m_sim->Start());
    ASSERT_TRUE(RegisterQuantrelControllerAt(CString::FromUtf8(std::to_string(m_sim->Port()))));
    m_driver = std::make_unique<CIIQuantrel3000>();
    m_driver->m_nPositionCalibrationSleep = 0;
  }
  // The driver goes first, while the simulator it talks to still exists; m_sim is destroyed later
  // with the fixture. The unit preference is global, so it is set back for whichever test comes
  // next.
  void TearDown() override {
    m_driver.reset();
    RegisterQuantrelControllerAt(CString());
    GetNumbersPrefs().m_bMetricSystem = TRUE;
  }
  // Takes out the dialog's own pauses around a trace. It has to run in a step before Start is
  // clicked to have effect on that trace.
  static void Quick(CDialog* p) {
    Q(p)->m_nFormatPauseMs = 0;
    Q(p)->m_nEndPauseMs = 0;
  }
  QScratchFolder m_dir{"quantrel-dialogs"};
  std::unique_ptr<CQuantrelSim> m_sim;
  std::unique_ptr<CIIQuantrel3000> m_driver;
  CQueueWindows m_windows;
  // Declared after m_windows on purpose of order: members are destroyed in reverse, so the
  // previous windows object is reinstated before the recorder it replaces is gone.
  WindowsScope m_scope{&m_windows};
};


// The steps are only recorded at first; they run inside OpenMeasurementDialog, which blocks until
// the last click closes the dialog. The lambdas write to the locals by reference, and the
// expectations follow once the call has returned.
TEST_F(QuantrelDialogs, AProfileIsMeasuredShownAndValidatedIntoAFile) {
  std::vector<std::string> idle, measuring, profile;
  std::vector<CString> ranges, styli, speeds, statuses;
  CString gauge, state, position, caption, startCaption;
  int meter = -1, count = 0;
  // Each flag starts at the opposite of the value expected, so a step that never ran fails the
  // test instead of passing by default.
  BOOL okIdle = TRUE, okAfter = FALSE, stylusWhileMeasuring = TRUE;
  CDialogScript script;
  script.Do([&](CDialog* p) {
    Quick(p);
    idle = DialogLooksProblems(p);
    ranges = Items(p, IDC_QM_RANGE);
    styli = Items(p, IDC_QM_STYLUS);
    speeds = Items(p, IDC_QM_SPEED);
    okIdle = Enabled(p, IDOK);
    p->GetWindowText(caption);
    // The count is taken straight from the simulator at the resting position just before the gauge
    // tick, so the dialog's text and meter can be checked against the same reading.
    count = m_sim->GaugeAt(m_sim->X());
    Q(p)->OnTimer(IDT_QUANTREL_GAUGE);
    gauge = Text(p, IDC_QM_GAUGE);
    state = Text(p, IDC_QM_STYLUS_STATE);
    position = Text(p, IDC_QM_GOTO_POSITION);
    meter = Q(p)->m_Meter.GetPos();
  });
  script.Grab(DialogPicture("measurement-quantrel-idle"));
  script.Type(IDC_QM_LENGTH, u"0.5");
  script.Leave(IDC_QM_LENGTH);
  script.Type(IDC_MEAS_COMMENT, u"step 0.5");
  script.Click(IDC_MEAS_START);
  script.Do([&](CDialog* p) {
    // Runs straight after the Start click and without a step tick of its own, so that the dialog
    // is inspected while the trace is still under way.
    measuring = DialogLooksProblems(p);
    stylusWhileMeasuring = Enabled(p, IDC_QM_STYLUS);
    startCaption = Text(p, IDC_MEAS_START);
  });
  script.Grab(DialogPicture("measurement-quantrel-measuring"));
  script.Do([&](CDialog* p) {
    statuses = PollMeasurement(p);
    profile = DialogLooksProblems(p);
    okAfter = Enabled(p, IDOK);
  });
  script.Grab(DialogPicture("measurement-quantrel-profile"));
  script.Click(IDOK);
  CDialogScriptRunner runner;
  runner.Then(script);
  EXPECT_TRUE(m_driver->OpenMeasurementDialog(nullptr));
  EXPECT_EQ(First(idle), "");
  EXPECT_EQ(First(measuring), "");
  EXPECT_EQ(First(profile), "");
  EXPECT_EQ(ranges, (std::vector<CString>{u"2.0 \u00B5m (0.03 nm)", u"20 \u00B5m (0.3 nm)"}));
  ASSERT_EQ(styli.size(), 5u);
  EXPECT_EQ(styli[0], CString(u"Yellow 10 \u00B5m tip <700\u00B5N"));
  EXPECT_EQ(speeds, (std::vector<CString>{u"2.5 \u00B5m/s", u"25 \u00B5m/s", u"100 \u00B5m/s", u"500 \u00B5m/s"}));
  EXPECT_FALSE(okIdle);
  EXPECT_EQ(caption, CString(u"Measurement of a profile"));
  EXPECT_EQ(position, CString(u"5.000"));
  EXPECT_EQ(state, CString(u"lowered"));
  // The high range: 0.3 nm a count, shown in micrometres to four decimals.
  const double g = count * 3e-7;
  CString expectedGauge;
  // g is in millimetres, so the factor 1000 gives micrometres: a count of 1000 is 0.0003 mm and
  // reads 0.3000.
  expectedGauge.Format(u"%.4f", g * 1000.0);
  EXPECT_EQ(gauge, expectedGauge);
  // The meter covers -0.01 to +0.01 mm and runs backwards, from 100 at the low end to 0 at the
  // high end. A gauge of 0 gives 50; +0.005 mm gives 100 - 75 = 25. Adding 0.5 before the cast
  // rounds to the nearest whole position.
  EXPECT_EQ(meter, static_cast<int>(100.0 - (0.01 + g) / 0.02 * 100.0 + 0.5));
  EXPECT_FALSE(stylusWhileMeasuring);
  EXPECT_EQ(startCaption, CString(u"Start the measurement..."));
  // A normal end clears the status text.
  ASSERT_FALSE(statuses.empty());
  EXPECT_EQ(statuses.back(), CString());
  EXPECT_EQ(m_sim->Calls(11), 1);
  EXPECT_TRUE(okAfter);
  // The trace has 20000 steps a millimetre plus the starting point: 0.5 * 20000 + 1 = 10001. The
  // 0.2 mm trace of a later test gives 4001 by the same sum.
  EXPECT_EQ(m_driver->m_nPointsCount, 10001);
  // The name is the Directory and Filename of SetUp with the extension added; no number is
  // appended with IncrementMode at 0.
  EXPECT_TRUE(fs::exists(m_dir / "Step.pro"));
  // Exactly one line: validating must ask for the profile to be loaded once, not once for each
  // step of saving.
  ASSERT_EQ(m_windows.m_lines.size(), 1u);
  EXPECT_EQ(m_windows.m_lines[0], u"LOAD_STUDIABLE " + CString::FromUtf8(m_dir.Path().string()) + u"/Step.pro");
  // The settings went back to the registry after the dialog.
  EXPECT_EQ(ShellGetProfileInt(kQuantrelSection, u"PointsCount", 0), 10001u);
}

TEST_F(QuantrelDialogs, ImperialUnitsAndSimulationShowInTheDialog) {
  GetNumbersPrefs().m_bMetricSystem = FALSE;
  CRegistryHelpers::WriteRegistryInt(HKEY_CURRENT_USER, kQuantrelSection, u"SimulationInDebug", 1);
  // The driver from SetUp was built with the simulation flag off and would keep that state. It is
  // released first, then a new one is built while the flag reads 1.
  m_driver.reset();
  m_driver = std::make_unique<CIIQuantrel3000>();
  m_driver->m_nPositionCalibrationSleep = 0;
  // The flag can go back to 0 at once because the new driver has already taken it in; left at 1 it
  // would carry over into later tests.
  CRegistryHelpers::WriteRegistryInt(HKEY_CURRENT_USER, kQuantrelSection, u"SimulationInDebug", 0);
  std::vector<std::string> looks;
  std::vector<CString> ranges, speeds;
  CString caption, unit, gaugeUnit, length;
  CDialogScript script;
  script.Do([&](CDialog* p) {
    looks = DialogLooksProblems(p);
    ranges = Items(p, IDC_QM_RANGE);
    speeds = Items(p, IDC_QM_SPEED);
    p->GetWindowText(caption);
    unit = Text(p, IDC_QM_LENGTH_UNIT);
    gaugeUnit = Text(p, IDC_QM_GAUGE_UNIT);
  });
  // Bad input puts the length back, in inches.
  script.Type(IDC_QM_LENGTH, u"900");
  // 900 inches is 22860 mm, far beyond what the dialog accepts. Leaving the field is what triggers
  // the check, the message box and the return to the former value.
  script.Leave(IDC_QM_LENGTH);
  script.Do([&](CDialog* p) { length = Text(p, IDC_QM_LENGTH); });
  script.Grab(DialogPicture("measurement-quantrel-imperial"));
  script.Click(IDCANCEL);
  CDialogScriptRunner runner;
  runner.Then(script);
  // Answers each message box with OK and records it. It must exist before the dialog opens, or the
  // box for the bad length would wait for a user.
  CMessageBoxRecorder boxes(IDOK);
  m_driver->OpenMeasurementDialog(nullptr);
  EXPECT_EQ(First(looks), "");
  EXPECT_EQ(caption, CString(u"Measurement of a profile - << SIMULATION >>"));
  EXPECT_EQ(ranges, (std::vector<CString>{u"80 \u00B5in", u"800 \u00B5in"}));
  EXPECT_EQ(speeds.front(), CString(u"0.0001 inch/s"));
  EXPECT_EQ(unit, CString(u"in"));
  EXPECT_EQ(gaugeUnit, CString(u"\u00B5in"));
  EXPECT_FALSE(boxes.m_boxes.empty());
  // The driver keeps millimetres whatever the units shown, hence the division by 25.4; the
  // tolerance allows for the digits lost in the displayed text.
  EXPECT_NEAR(std::stod(length.ToUtf8()), m_driver->GetMeasurementLength() / 25.4, 1e-3) << length.ToUtf8();
}

TEST_F(QuantrelDialogs, StartWhileMeasuringOnlySaysSoAndSpeedZeroDoesNotStart) {
  CString again, refused;
  CDialogScript script;
  script.Do([&](CDialog* p) {
    Quick(p);
    // No speed chosen: the driver's speed becomes 0, which no trace may run at.
    static_cast<CComboBox*>(p->GetDlgItem(IDC_QM_SPEED))->SetCurSel(-1);
    // Setting the selection from code sends no CBN_SELCHANGE, so without this the dialog would not
    // see the empty selection and the driver would keep its former speed.
    Notify(p, IDC_QM_SPEED, CBN_SELCHANGE);
  });
  script.Click(IDC_MEAS_START);
  script.Do([&](CDialog* p) {
    refused = Text(p, IDC_QM_STATUS);
    Notify(p, IDC_QM_SPEED, CBN_SELCHANGE);
    static_cast<CComboBox*>(p->GetDlgItem(IDC_QM_SPEED))->SetCurSel(2);
    Notify(p, IDC_QM_SPEED, CBN_SELCHANGE);
  });
  // At 0.1 mm/s, 2 mm is 20 s of travel before any speed-up. The trace has to be still running
  // when the next step sends a second start.
  script.Type(IDC_QM_LENGTH, u"2");
  script.Leave(IDC_QM_LENGTH);
  script.Click(IDC_MEAS_START);
  script.Do([&](CDialog* p) {
    // Sent to the dialog itself rather than clicked, so the command reaches its handler whatever
    // state the button is in during a trace.
    p->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_MEAS_START, BN_CLICKED), 0);
    again = Text(p, IDC_QM_STATUS);
    // Lets the running trace finish before the script closes the dialog.
    PollMeasurement(p);
  });
  script.Click(IDCANCEL);
  CDialogScriptRunner runner;
  runner.Then(script);
  m_driver->OpenMeasurementDialog(nullptr);
  EXPECT_EQ(refused, CString(u"Unable to start the measurement"));
  EXPECT_EQ(again, CString(u"System is already measuring !"));
  // One start for three attempts: neither the refusal at speed zero nor the second start during
  // the trace reached the simulator.
  EXPECT_EQ(m_sim->Calls(11), 1);
}

// A mouse press or release on the control, at once.
void Mouse(CDialog* p, UINT nID, bool bDown) {
  CWnd* button = p->GetDlgItem(static_cast<int>(nID));
  CRect rc;
  button->GetClientRect(&rc);
  // Press and release are separate calls, so a test can hold the button down across several script
  // steps.
  QTestMouseButton(button, rc.CenterPoint(), 1, bDown);
}

TEST_F(QuantrelDialogs, AnArrowHeldMovesTheTraverseUntilReleased) {
  double start = 0, during = 0, after = 0, later = 0;
  BOOL moving = FALSE, movingAfter = TRUE;
  CDialogScript script;
  script.Do([&](CDialog* p) {
    static_cast<CComboBox*>(p->GetDlgItem(IDC_QM_SPEED))->SetCurSel(1);
    start = m_sim->X();
    Mouse(p, IDC_QM_RIGHT, true);
  });
  // Held until the traverse has gone on moving for a while (a loaded machine may be slow to start it).
  script.Do([&](CDialog*) {
    // The wait pumps messages, so the dialog keeps working while the button is held. Both
    // conditions are needed: the move was requested, and the traverse has really left its starting
    // place.
    QTestPumpUntil([&] { return m_sim->Calls(8) == 1 && m_sim->X() > start; }, 10000);
    const double first = m_sim->X();
    // A second advance, beyond the place just read, shows that the motion goes on and was not a
    // single jump.
    QTestPumpUntil([&] { return m_sim->X() > first; }, 10000);
  });
  script.Do([&](CDialog* p) {
    // Read before the release; afterwards the traverse may stop at any moment.
    moving = Q(p)->IsMoving();
    during = m_sim->X();
    Mouse(p, IDC_QM_RIGHT, false);
  });
  // The release only asks for the stop, so the end of the motion is waited for in a step of its
  // own before the position is taken.
  script.Do([&](CDialog* p) { QTestPumpUntil([&] { return !Q(p)->IsMoving(); }, 10000); });
  script.Do([&](CDialog* p) {
    movingAfter = Q(p)->IsMoving();
    after = m_sim->X();
  });
  // Nothing moves once released: a stop lost would show within a few of the simulator's ticks.
  script.Wait(100);
  script.Do([&](CDialog*) { later = m_sim->X(); });
  script.Click(IDCANCEL);
  CDialogScriptRunner runner;
  runner.Then(script);
  m_driver->OpenMeasurementDialog(nullptr);
  EXPECT_TRUE(moving);
  EXPECT_GT(during, start);
  EXPECT_FALSE(movingAfter);
  // Not an equality: the traverse may travel a little further between the reading and the moment
  // the stop takes effect.
  EXPECT_GE(after, during);
  EXPECT_DOUBLE_EQ(later, after);
  // The driver must not be left marked busy, or later commands would find it occupied.
  EXPECT_EQ(m_driver->m_bBusy, 0);
  // The whole hold is one request; holding the button does not repeat it.
  EXPECT_EQ(m_sim->Calls(8), 1);
}

TEST_F(QuantrelDialogs, GotoMovesToATypedPositionWithinTheTraverse) {
  double reached = 0;
  // Used twice: first it holds the number of moves after the first Goto, then the difference made
  // by the second. The -1 shows up if the steps never ran.
  int movesAtSame = -1;
  CDialogScript script;
  script.Type(IDC_QM_GOTO_POSITION, u"10");
  script.Leave(IDC_QM_GOTO_POSITION);
  script.Click(IDC_QM_GOTO);
  script.Do([&](CDialog*) {
    reached = m_sim->X();
    movesAtSame = m_sim->Calls(3);
  });
  // The traverse already stands at 10, so this click must send no further move.
  script.Click(IDC_QM_GOTO);
  script.Do([&](CDialog*) { movesAtSame = m_sim->Calls(3) - movesAtSame; });
  // 60 lies outside the traverse: a message box is expected and the position has to stay at 10
  // despite the Goto click that follows.
  script.Type(IDC_QM_GOTO_POSITION, u"60");
  script.Leave(IDC_QM_GOTO_POSITION);
  script.Click(IDC_QM_GOTO);
  script.Click(IDCANCEL);
  CDialogScriptRunner runner;
  runner.Then(script);
  CMessageBoxRecorder boxes(IDOK);
  m_driver->OpenMeasurementDialog(nullptr);
  EXPECT_NEAR(reached, 10.0, 1e-9);
  EXPECT_EQ(movesAtSame, 0);
  EXPECT_NEAR(m_sim->X(), 10.0, 1e-9);
  EXPECT_FALSE(boxes.m_boxes.empty());
  // Close saved the last position.
  EXPECT_NEAR(CRegistryHelpers::ReadRegistryDouble(HKEY_LOCAL_MACHINE, kQuantrelSection, u"LastPosition", 0), 10.0, 1e-9);
}

TEST_F(QuantrelDialogs, CloseKeepsNoProfileButSavesTheSettings) {
  CDialogScript script;
  script.Do([&](CDialog* p) { Quick(p); });
  script.Type(IDC_QM_LENGTH, u"0.2");
  script.Leave(IDC_QM_LENGTH);
  script.ClickBox(IDC_QM_RETURN_ORIGIN);
  script.Click(IDC_MEAS_START);
  script.Do([&](CDialog* p) { PollMeasurement(p); });
  // The trace is complete at this point, so leaving by Cancel rather than OK is the only reason
  // for the missing file and the empty command queue.
  script.Click(IDCANCEL);
  CDialogScriptRunner runner;
  runner.Then(script);
  m_driver->OpenMeasurementDialog(nullptr);
  EXPECT_FALSE(fs::exists(m_dir / "Step.pro"));
  EXPECT_TRUE(m_windows.m_lines.empty());
  EXPECT_EQ(CRegistryHelpers::ReadRegistryInt(HKEY_CURRENT_USER, kQuantrelSection, u"ReturnOrigin", 0), 1);
  EXPECT_EQ(ShellGetProfileInt(kQuantrelSection, u"PointsCount", 0), 4001u);
  // The saved place is compared with wherever the simulator stands at the end, since this trace
  // was asked to return to its origin.
  EXPECT_NEAR(CRegistryHelpers::ReadRegistryDouble(HKEY_LOCAL_MACHINE, kQuantrelSection, u"LastPosition", 0), m_sim->X(), 1e-9);
}

TEST_F(QuantrelDialogs, TheStylusForceIsReadOnceTheStylusIsLowered) {
  BOOL okBefore = TRUE, okAfter = FALSE;
  CString force;
  std::vector<std::string> looks;
  CDialogScript outer;
  // The stylus is raised before the force dialog opens, so that its OK button starts out disabled
  // and lowering has something to change.
  outer.Do([&](CDialog*) { m_driver->LiftStylus(1); });
  // This click opens the second dialog, which is modal as well. The outer script's Cancel is
  // carried out only once the inner script has closed it.
  outer.Click(IDC_QM_STYLUS_FORCE);
  outer.Click(IDCANCEL);
  CDialogScript inner;
  inner.Do([&](CDialog* p) {
    okBefore = Enabled(p, IDOK);
    looks = DialogLooksProblems(p);
  });
  inner.Click(IDC_QF_LOWER);
  inner.Do([&](CDialog* p) {
    okAfter = Enabled(p, IDOK);
    // Called directly instead of waiting for the dialog's timer, so the force text is fresh when
    // the next line reads it.
    static_cast<CIIStylusForceQuantrel3000Dlg*>(p)->OnTimer(IDT_QUANTREL_FORCE);
    force = Text(p, IDC_QF_FORCE);
  });
  inner.Grab(DialogPicture("stylus-force-quantrel"));
  inner.Click(IDOK);
  CDialogScriptRunner runner;
  // Scripts are matched to dialogs in the order they open: the outer one first, then the force
  // dialog.
  runner.Then(outer).Then(inner);
  m_driver->OpenMeasurementDialog(nullptr);
  EXPECT_EQ(First(looks), "");
  EXPECT_FALSE(okBefore);
  EXPECT_TRUE(okAfter);
  EXPECT_FALSE(m_sim->Raised());
  EXPECT_FALSE(m_sim->LowRange());
  // Reading the force leaves the driver on the high range, index 1, in step with the simulator's
  // own state checked above.
  EXPECT_EQ(m_driver->m_nRangeIndex, 1);
  CString expected;
  expected.Format(u"%02.3f \u00B5N", -0.0025 * m_sim->GaugeAt(m_sim->X()));
  EXPECT_EQ(force, expected);
}

TEST_F(QuantrelDialogs, TheMeterShowsTheGaugeOfTheLowRange) {
  const COLORREF grey = CIIVueMetre::kBackground, red = CIIVueMetre::kHigh, blue = CIIVueMetre::kLow,
                 green = CIIVueMetre::kInRange;
  // Neighbouring rows pin the edges of a band: 27 red with 28 grey puts the end of the red band at
  // 27, and grey at 100 and 109 around green at 101 and 108 fixes the middle one.
  struct Expect {
    int nY;
    COLORREF colour;
  };
  struct Case {
    int nCount;  // -1, 0 and +1 um at 0.03 nm a count
    int nPosition;
    const char16_t* pszValue;
    std::vector<Expect> rows;  // 60 x 200 with the scale: the meter from 20 to 190
  } cases[] = {
      {-33333, 100, u"-0.99999", {{21, red}, {27, red}, {28, grey}, {181, blue}, {188, blue}}},
      {0, 50, u"0.00000", {{100, grey}, {101, green}, {108, green}, {109, grey}}},
      {33333, 0, u"0.99999", {{21, red}, {27, red}, {28, grey}, {181, blue}, {188, blue}}},
  };
  // Mismatches are collected with the count as a label and checked after the dialog has closed, so
  // one bad case does not stop the others from being tried.
  std::vector<std::string> problems;
  CDialogScript script;
  script.Pick(IDC_QM_RANGE, 0);
  script.Do([&](CDialog* p) {
    CIIVueMetre& meter = Q(p)->m_Meter;
    for (const Case& c : cases) {
      // The fixed count makes the reading independent of where the traverse stands; it must be set
      // before the gauge tick that fetches it.
      m_sim->SetGaugeFixed(true, c.nCount);
      Q(p)->OnTimer(IDT_QUANTREL_GAUGE);
      const std::string label = std::to_string(c.nCount);
      if (meter.GetPos() != c.nPosition) problems.push_back(label + " position " + std::to_string(meter.GetPos()));
      if (Text(p, IDC_QM_GAUGE) != CString(c.pszValue)) problems.push_back(label + " value " + Text(p, IDC_QM_GAUGE).ToUtf8());
      HDC screen = ::GetDC(nullptr);
      CDC dc;
      dc.CreateCompatibleDC(nullptr);
      CBitmap bmp;
      // Made compatible with the screen, not with the new memory DC: that one still holds a
      // monochrome bitmap, and a bitmap made from it would have no colours to check.
      bmp.CreateCompatibleBitmap(CDC::FromHandle(screen), 60, 200);
      ::ReleaseDC(nullptr, screen);
      CBitmap* old = dc.SelectObject(&bmp);
      // White is none of the four meter colours compared, so a row the meter leaves unpainted is
      // reported.
      dc.FillSolidRect(0, 0, 60, 200, RGB(255, 255, 255));
      meter.Draw(&dc, CRect(0, 0, 60, 200));
      for (const Expect& e : c.rows)
        if ((dc.GetPixel(45, e.nY) & 0xFFFFFF) != e.colour) problems.push_back(label + " row " + std::to_string(e.nY));
      // The bitmap is destroyed before the DC, being declared later, and GDI cannot delete a
      // bitmap that is still selected, so the former one goes back first.
      dc.SelectObject(old);
    }
    m_sim->SetGaugeFixed(false);
  });
  script.Click(IDCANCEL);
  CDialogScriptRunner runner;
  runner.Then(script);
  m_driver->OpenMeasurementDialog(nullptr);
  EXPECT_EQ(First(problems), "");
  EXPECT_TRUE(m_sim->LowRange());
}

// Needs neither the fixture nor a simulator: the menu is built from a video window object that is
// never created on screen.
TEST(QuantrelVideo, TheCameraMenuShowsItsCommandsGreyed) {
  CVideoCaptureWnd wnd;
  CMenu menu;
  wnd.BuildContextMenu(menu);
  ASSERT_EQ(menu.GetMenuItemCount(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(menu.GetMenuItemID(i), 50247u + static_cast<UINT>(i));
    EXPECT_TRUE(menu.GetMenuState(static_cast<UINT>(i), MF_BYPOSITION) & MF_GRAYED);
  }
}


// ---- calibration ----

CIICalibrationQuantrel3000Dlg* C(CDialog* p) { return static_cast<CIICalibrationQuantrel3000Dlg*>(p); }

// The run timer as the dialog's clock would fire it, until the run ends.
void PollRun(CDialog* p, int nMs = 20000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(nMs);
  // Unlike the measurement loop, this one asks IsBusy. It too returns quietly when the time runs
  // out, leaving the caller's checks to notice.
  while (C(p)->IsBusy() && std::chrono::steady_clock::now() < end) {
    C(p)->OnTimer(IDT_QUANTREL_STEP);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void PickType(CDialogScript& script, int nType) {
  // The types are 1, 4 and 5 while the list has rows 0, 1 and 2, so 4 becomes row 1. Any value
  // other than 1 or 4 selects the last row.
  script.Pick(IDC_QC_TYPE, nType == 1 ? 0 : nType == 4 ? 1 : 2);
}

void StoreRange(int nRange, double dExpected, double dMeasured, const CString& strComment) {
  const CString key = kQuantrelSection + (nRange == 0 ? u"\\Calibration\\LowRange" : u"\\Calibration\\HighRange");
  CRegistryHelpers::WriteRegistryDouble(HKEY_LOCAL_MACHINE, key, u"ExpectedCalibration", dExpected);
  CRegistryHelpers::WriteRegistryDouble(HKEY_LOCAL_MACHINE, key, u"MeasuredCalibration", dMeasured);
  CRegistryHelpers::WriteRegistryString(HKEY_LOCAL_MACHINE, key, u"Comment", strComment);
}

struct TStored {
  double dExpected, dMeasured;
  CString strComment;
};

// The defaults of -1 and a question mark keep a missing entry distinct from a stored zero or an
// empty comment.
TStored Stored(int nRange) {
  const CString key = kQuantrelSection + (nRange == 0 ? u"\\Calibration\\LowRange" : u"\\Calibration\\HighRange");
  return {CRegistryHelpers::ReadRegistryDouble(HKEY_LOCAL_MACHINE, key, u"ExpectedCalibration", -1),
          CRegistryHelpers::ReadRegistryDouble(HKEY_LOCAL_MACHINE, key, u"MeasuredCalibration", -1),
          CRegistryHelpers::ReadRegistryString(HKEY_LOCAL_MACHINE, key, u"Comment", u"?")};
}

// The pixel at the middle of the lamp as it draws itself.
COLORREF LampPixel(CDialog* p) {
  const auto& lamp = C(p)->m_Lamp;
  HDC screen = ::GetDC(nullptr);
  CDC dc;
  dc.CreateCompatibleDC(nullptr);
  CBitmap bmp;
  bmp.CreateCompatibleBitmap(CDC::FromHandle(screen), 20, 20);
  ::ReleaseDC(nullptr, screen);
  CBitmap* old = dc.SelectObject(&bmp);
  dc.FillSolidRect(0, 0, 20, 20, RGB(255, 255, 255));
  lamp.Draw(&dc, CRect(0, 0, 20, 20));
  // The mask keeps the three colour bytes only, so the value can be compared with a state colour
  // masked in the same way.
  const COLORREF c = dc.GetPixel(10, 10) & 0xFFFFFF;
  dc.SelectObject(old);
  return c;
}

TEST_F(QuantrelDialogs, CalibrationSpeedItemsFollowTheStylusAndTheUnits) {
  // The first three cases vary the stylus, where row 4 leaves a single speed; the last varies only
  // the units, which change the labels but not the choice of speeds.
  struct Case {
    BOOL bMetric;
    int nStylusRow;
    std::vector<CString> speeds;
  } cases[] = {
      {TRUE, 0, {u"25 \u00B5m/s", u"100 \u00B5m/s"}},
      {TRUE, 3, {u"25 \u00B5m/s", u"100 \u00B5m/s"}},
      {TRUE, 4, {u"25 \u00B5m/s"}},
      {FALSE, 0, {u"0.001 inch/s", u"0.004 inch/s"}},
  };
  for (const Case& c : cases) {
    GetNumbersPrefs().m_bMetricSystem = c.bMetric;
    std::vector<CString> speeds, added;
    int selectedFor01 = -1, selectedFor03 = -1;
    CDialogScript script;
    script.Pick(IDC_QC_STYLUS, c.nStylusRow);
    script.Do([&](CDialog* p) {
      speeds = Items(p, IDC_QC_SPEED);
      auto* combo = static_cast<CComboBox*>(p->GetDlgItem(IDC_QC_SPEED));
      // The list is refilled out of order, with table rows 5, 0 and 2, so that a list position can
      // no longer be mistaken for a row of the speed table.
      combo->ResetContent();
      for (int row : {5, 0, 2}) C(p)->AddSpeedItem(kQuantrelSpeeds[row], row);
      added = Items(p, IDC_QC_SPEED);
      combo->SetCurSel(0);
      C(p)->SelectSpeedItem(0.1);
      selectedFor01 = combo->GetCurSel();
      // 0.3 mm/s is not in this list; position 2 is expected to be selected still, not an empty
      // selection.
      C(p)->SelectSpeedItem(0.3);
      selectedFor03 = combo->GetCurSel();
    });
    script.Click(IDCANCEL);
    CDialogScriptRunner runner;
    runner.Then(script);
    m_driver->OpenCalibrationDialog(nullptr);
    EXPECT_EQ(speeds, c.speeds) << c.nStylusRow;
    if (c.bMetric)
      EXPECT_EQ(added, (std::vector<CString>{u"1750 \u00B5m/s", u"2.5 \u00B5m/s", u"100 \u00B5m/s"}));
    else
      EXPECT_EQ(added, (std::vector<CString>{u"0.07 inch/s", u"0.0001 inch/s", u"0.004 inch/s"}));
    EXPECT_EQ(selectedFor01, 2);
    EXPECT_EQ(selectedFor03, 2);
  }
}

TEST_F(QuantrelDialogs, AStepTraceOnTheLowRangeIsValidatedAndTheHighRangeKept) {
  // Both ranges start with recognisable values that the trace cannot produce, so an overwritten
  // high range or an untouched low range would show.
  StoreRange(0, 0.002, 0.0021, u"old low");
  StoreRange(1, 0.01, 0.011, u"old high");
  std::vector<std::string> idle, running, done;
  std::vector<CString> types, ranges;
  int lampOpen = 0, lampMeasured = 0, lampTyped = 0;
  COLORREF pixelOpen = 0, pixelTyped = 0;
  CString caption, measured, expectedUnit, startCaption;
  CDialogScript script;
  script.Do([&](CDialog* p) {
    C(p)->m_nEndPauseMs = 0;
    idle = DialogLooksProblems(p);
    types = Items(p, IDC_QC_TYPE);
    ranges = Items(p, IDC_QC_RANGE);
    lampOpen = C(p)->m_Lamp.m_nState;
    pixelOpen = LampPixel(p);
    p->GetWindowText(caption);
  });
  script.Grab(DialogPicture("calibration-quantrel-step"));
  script.Pick(IDC_QC_RANGE, 0);
  script.Click(IDC_QC_START);
  script.Do([&](CDialog* p) {
    running = DialogLooksProblems(p);
    startCaption = Text(p, IDC_QC_START);
  });
  script.Grab(DialogPicture("calibration-quantrel-step-running"));
  script.Do([&](CDialog* p) {
    PollRun(p);
    measured = Text(p, IDC_QC_MEASURED);
    expectedUnit = Text(p, IDC_QC_EXPECTED_UNIT);
    // Taken after the trace but before a height is typed: half a pair must not turn the lamp.
    lampMeasured = C(p)->m_Lamp.m_nState;
  });
  script.Type(IDC_QC_EXPECTED, u"0.5");
  // Leaving the field completes the pair of measured and expected height, and the lamp is read
  // after that.
  script.Leave(IDC_QC_EXPECTED);
  script.Type(IDC_QC_COMMENT, u"standard 0.5");
  script.Do([&](CDialog* p) {
    lampTyped = C(p)->m_Lamp.m_nState;
    pixelTyped = LampPixel(p);
    done = DialogLooksProblems(p);
  });
  script.Grab(DialogPicture("calibration-quantrel-step-measured"));
  script.Click(IDC_QC_VALIDATE);
  CDialogScriptRunner runner;
  runner.Then(script);
  m_driver->OpenCalibrationDialog(nullptr);
  EXPECT_EQ(First(idle), "");
  EXPECT_EQ(First(running), "");
  EXPECT_EQ(First(done), "");
  EXPECT_EQ(caption, CString(u"Quantrel 3000 calibration"));
  EXPECT_EQ(types, (std::vector<CString>{u"Calibration with Step Height", u"Calibration of Gauge Phase and Balance",
                                         u"Calibration of Current Position"}));
  EXPECT_EQ(ranges, (std::vector<CString>{u"2.0 \u00B5m (0.03 nm)", u"20 \u00B5m (0.3 nm)"}));
  // Stored calibrations do not count while the dialog is open: red until a new pair is complete.
  EXPECT_EQ(lampOpen, CCalibrationLightControl::STATE_NOT_CALIBRATED);
  EXPECT_EQ(lampMeasured, CCalibrationLightControl::STATE_NOT_CALIBRATED);
  EXPECT_EQ(lampTyped, CCalibrationLightControl::STATE_CALIBRATED);
  EXPECT_EQ(pixelOpen, CCalibrationLightControl::StateColour(CCalibrationLightControl::STATE_NOT_CALIBRATED) & 0xFFFFFF);
  EXPECT_EQ(pixelTyped, CCalibrationLightControl::StateColour(CCalibrationLightControl::STATE_CALIBRATED) & 0xFFFFFF);
  EXPECT_EQ(startCaption, CString(u"STOP"));
  EXPECT_EQ(expectedUnit, CString(u"\u00B5m"));
  // The simulator's standard is a 0.5 um step.
  ASSERT_NE(measured, CString(u"-----"));
  EXPECT_NEAR(std::stod(measured.ToUtf8()), 0.5, 0.05) << measured.ToUtf8();
  const TStored low = Stored(0), high = Stored(1);
  // The height is typed in micrometres and stored in millimetres: 0.5 becomes 0.0005. The measured
  // value next to it may differ by up to a tenth.
  EXPECT_DOUBLE_EQ(low.dExpected, 0.0005);
  EXPECT_NEAR(low.dMeasured, 0.0005, 0.00005);
  EXPECT_EQ(low.strComment, CString(u"standard 0.5"));
  EXPECT_DOUBLE_EQ(high.dExpected, 0.01);
  EXPECT_DOUBLE_EQ(high.dMeasured, 0.011);
  EXPECT_EQ(high.strComment, CString(u"old high"));
  // The chosen range is remembered as well; 0 means that the low one was last used.
  EXPECT_EQ(CRegistryHelpers::ReadRegistryInt(HKEY_CURRENT_USER, kQuantrelSection + u"\\Calibration", u"HighRange", -1), 0);
  // The next profile of the low range carries the calibrated scale.
  EXPECT_NEAR(m_driver->m_aRangeCalibration[0].Factor(), 0.0005 / low.dMeasured, 1e-12);
}

TEST_F(QuantrelDialogs, CloseAndTheOtherProceduresLeaveTheStoredCalibration) {
  StoreRange(0, 0.002, 0.0021, u"old low");
  StoreRange(1, 0.01, 0.011, u"old high");
  struct Case {
    int nType;
    UINT nEnd;
  } cases[] = {{1, IDCANCEL}, {4, IDC_QC_VALIDATE}, {5, IDC_QC_VALIDATE}};
  // Type 1 is abandoned with Cancel, while types 4 and 5 are confirmed with Validate. In all three
  // cases the stored step-height calibration has to survive, including its comment.
  for (const Case& c : cases) {
    int rangeData = -1, driverRange = -1;
    std::vector<std::string> looks;
    CDialogScript script;
    // The low range is picked before the type, so that the switch made by types 4 and 5 is
    // visible.
    script.Pick(IDC_QC_RANGE, 0);
    PickType(script, c.nType);
    script.Do([&](CDialog* p) {
      auto* range = static_cast<CComboBox*>(p->GetDlgItem(IDC_QC_RANGE));
      // The item data carries the range number, which need not equal the row's place in the list.
      rangeData = static_cast<int>(range->GetItemData(range->GetCurSel()));
      driverRange = m_driver->m_nRangeIndex;
      looks = DialogLooksProblems(p);
    });
    if (c.nType != 1) script.Grab(DialogPicture("calibration-quantrel-type" + std::to_string(c.nType)));
    script.Type(IDC_QC_COMMENT, u"changed");
    script.Click(c.nEnd);
    CDialogScriptRunner runner;
    runner.Then(script);
    m_driver->OpenCalibrationDialog(nullptr);
    EXPECT_EQ(First(looks), "") << c.nType;
    if (c.nType != 1) {
      // For these types the list shows the high range, but the driver is still on the low one
      // picked earlier: changing the type alters the display without switching the instrument.
      EXPECT_EQ(rangeData, 1) << c.nType;
      EXPECT_EQ(driverRange, 0) << c.nType;
    }
    const TStored low = Stored(0), high = Stored(1);
    EXPECT_DOUBLE_EQ(low.dMeasured, 0.0021) << c.nType;
    EXPECT_EQ(low.strComment, CString(u"old low")) << c.nType;
    EXPECT_DOUBLE_EQ(high.dExpected, 0.01) << c.nType;
    EXPECT_EQ(high.strComment, CString(u"old high")) << c.nType;
  }
}

TEST_F(QuantrelDialogs, ARefusedStartTakesNoProfileOfThePreviousTrace) {
  // A finished trace of the measurement: the driver reports it done.
  m_driver->m_dSpeed = 0.1;
  m_driver->SetMeasurementLength(1.0);
  ASSERT_TRUE(m_driver->StartMeasurement());
  // Only sleeps: the driver's state moves on without help from this thread. Both the trace and a
  // possible return count as unfinished.
  while (m_driver->m_nState == CIIQuantrel3000::STATE_RUNNING || m_driver->m_nState == CIIQuantrel3000::STATE_RETURNING)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // The case depends on this state: a refused start must not take the driver's leftover DONE for
  // the end of its own run.
  ASSERT_EQ(m_driver->m_nState, CIIQuantrel3000::STATE_DONE);
  BOOL busy = TRUE;
  CString measured;
  // A deliberately non-null value that is only compared, never followed, so the null expected
  // below can come only from GetRangeProfile.
  CKXMatrix16* profile = reinterpret_cast<CKXMatrix16*>(1);
  CDialogScript script;
  script.Do([&](CDialog* p) {
    // No speed fits: the start is refused.
    static_cast<CComboBox*>(p->GetDlgItem(IDC_QC_SPEED))->SetCurSel(-1);
  });
  script.Click(IDC_QC_START);
  script.Do([&](CDialog* p) {
    busy = C(p)->IsBusy();
    measured = Text(p, IDC_QC_MEASURED);
    profile = C(p)->GetRangeProfile(m_driver->m_nRangeIndex);
  });
  script.Click(IDCANCEL);
  CDialogScriptRunner runner;
  runner.Then(script);
  m_driver->OpenCalibrationDialog(nullptr);
  EXPECT_FALSE(busy);
  EXPECT_EQ(measured, CString(u"-----"));
  EXPECT_EQ(profile, nullptr);
  // The one start counted is the trace run directly on the driver; the dialog's attempt never got
  // as far as the simulator.
  EXPECT_EQ(m_sim->Calls(11), 1);
}

TEST_F(QuantrelDialogs, TheCurrentPositionIsDefinedFromTheTypedValue) {
  CString shown, afterBad, afterFailure, label;
  int definitionsAfterBad = -1;
  CDialogScript script;
  PickType(script, 5);
  BOOL commentEnabled = TRUE, rangeEnabled = TRUE, expectedEnabled = FALSE;
  script.Do([&](CDialog* p) {
    label = Text(p, IDC_QC_EXPECTED_LABEL);
    commentEnabled = Enabled(p, IDC_QC_COMMENT);
    rangeEnabled = Enabled(p, IDC_QC_RANGE);
    expectedEnabled = Enabled(p, IDC_QC_EXPECTED);
  });
  script.Type(IDC_QC_EXPECTED, u"12.5");
  script.Click(IDC_QC_START);
  script.Do([&](CDialog* p) {
    // The position tick is fired by hand so that the measured field shows the newly defined
    // position before it is read.
    C(p)->OnTimer(IDT_QUANTREL_POSITION);
    shown = Text(p, IDC_QC_MEASURED);
  });
  script.Grab(DialogPicture("calibration-quantrel-type5-defined"));
  script.Type(IDC_QC_EXPECTED, u"abc");
  script.Click(IDC_QC_START);
  script.Do([&](CDialog* p) {
    afterBad = Text(p, IDC_QC_EXPECTED);
    // Counted before the error is set up, so the failing attempt that follows is not included.
    definitionsAfterBad = m_sim->Calls(6);
    // From here the next definition fails, which separates a value the dialog rejects itself from
    // one the controller refuses.
    m_sim->SetError(6, 1049);
  });
  script.Type(IDC_QC_EXPECTED, u"30");
  script.Click(IDC_QC_START);
  script.Do([&](CDialog* p) { afterFailure = Text(p, IDC_QC_EXPECTED); });
  script.Click(IDCANCEL);
  CDialogScriptRunner runner;
  runner.Then(script);
  CMessageBoxRecorder boxes(IDOK);
  m_driver->OpenCalibrationDialog(nullptr);
  EXPECT_EQ(label, CString(u"New current position:"));
  EXPECT_FALSE(commentEnabled);
  EXPECT_FALSE(rangeEnabled);
  EXPECT_TRUE(expectedEnabled);
  // Still 12.5 after both later attempts: neither the unreadable text nor the refused 30 moved the
  // origin.
  EXPECT_NEAR(m_sim->X(), 12.5, 1e-9);
  EXPECT_EQ(shown, FormatNumberWithPrefs(12.5));
  EXPECT_EQ(afterBad, FormatNumberWithPrefs(12.5));
  EXPECT_FALSE(boxes.m_boxes.empty());
  EXPECT_EQ(afterFailure, FormatNumberWithPrefs(12.5));
  // The opening restored the last position, the typed value defined the new one; bad text defined nothing.
  EXPECT_EQ(definitionsAfterBad, 2);
  // The controller's error number reaches the driver's message padded to five digits, 1049 as
  // 01049.
  EXPECT_NE(m_driver->GetStatusMessage().Find(u"01049"), -1);
}

TEST_F(QuantrelDialogs, ThePhaseAndBalanceIsSetOnceTheDepthIsRead) {
  // With this call failing, DoModal has to return by itself with 3; no script is installed yet
  // that could close the dialog.
  m_sim->SetError(10, 1120);
  CIIGaugePhaseAndBalanceQuantrel3000Dlg refused(m_driver.get(), nullptr);
  EXPECT_EQ(refused.DoModal(), 3);
  // The error stays in force until cleared, so it is removed before the normal course is tried.
  m_sim->SetError(10, 0);
  BOOL step2Before = TRUE, step2After = FALSE, okBefore = TRUE, okAfter = FALSE;
  CString depth;
  std::vector<std::string> looks;
  CDialogScript outer;
  PickType(outer, 4);
  outer.Click(IDC_QC_START);
  outer.Click(IDCANCEL);
  CDialogScript inner;
  inner.Do([&](CDialog* p) {
    step2Before = Enabled(p, IDC_QB_SET_BALANCE);
    looks = DialogLooksProblems(p);
  });
  inner.Grab(DialogPicture("phase-balance-quantrel-step1"));
  inner.Click(IDC_QB_LOWER);
  inner.Do([&](CDialog* p) {
    step2After = Enabled(p, IDC_QB_SET_BALANCE);
    // Read after lowering but before the balance is set: lowering enables the second step only,
    // not OK.
    okBefore = Enabled(p, IDOK);
    m_sim->SetGaugeFixed(true, -23333);
    static_cast<CIIGaugePhaseAndBalanceQuantrel3000Dlg*>(p)->OnTimer(IDT_QUANTREL_BALANCE);
    depth = Text(p, IDC_QB_DEPTH);
  });
  inner.Grab(DialogPicture("phase-balance-quantrel-step2"));
  inner.Click(IDC_QB_SET_BALANCE);
  // OK becomes available only through the balance step just clicked, so the order of lowering,
  // setting the balance and confirming is enforced by the dialog.
  inner.Do([&](CDialog* p) { okAfter = Enabled(p, IDOK); });
  inner.Click(IDOK);
  CDialogScriptRunner runner;
  runner.Then(outer).Then(inner);
  m_driver->OpenCalibrationDialog(nullptr);
  EXPECT_EQ(First(looks), "");
  EXPECT_FALSE(step2Before);
  EXPECT_TRUE(step2After);
  EXPECT_FALSE(okBefore);
  EXPECT_EQ(depth, CString(u"-7.000 \u00B5m"));
  EXPECT_TRUE(okAfter);
  EXPECT_EQ(m_sim->Calls(13), 1);
  EXPECT_FALSE(m_sim->Raised());
  // The procedure ends with the stylus down and the high range selected.
  EXPECT_EQ(m_driver->m_nRangeIndex, 1);
}

}  // namespace quantrel_dialogs_test

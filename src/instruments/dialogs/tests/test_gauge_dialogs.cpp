// The gauge-library scan dialog of the Zolyvelk 6, opened through its driver with the real library
// and the stage simulator on a pseudo-terminal: the gauge polled and shown, a held arrow moving the
// traverse, scans short and long, the return to the origin, a silent gauge; the stylus, connection
// and calibration-status dialogs with their registry values; the pictures of every dialog.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>

#include "DC.h"
#include "DialogPictures.h"
#include "DialogTestKit.h"
#include "DocWindows.h"
#include "GaugeWaits.h"
#include "GaugeSimulator.h"
#include "IIAmplificationOrSpeedDlg.h"
#include "IIConnectionDlg.h"
#include "IIMeasurementZolyVelk6Dlg.h"
#include "IIStylusDlg.h"
#include "IIZolyVelk6.h"
#include "InstrumentDialogsRegistry.h"
#include "KXMatrix16.h"
#include "MessageBoxes.h"
#include "ProfileAccess.h"
#include "Registry.h"
#include "RegistryHelpers.h"
#include "ScratchFolder.h"
#include "TestInput.h"
#include "Units.h"
#include "WinGdi.h"
#include "resource.h"

namespace fs = std::filesystem;

namespace {

// The section the driver keeps its settings under. The fixture clears it and the tests read it
// back, so it has to match the driver's own.
const CString kZ6Section = u"Profilers\\Zolyvelk 6";

// Collects the commands queued for the document, so that a test can count what a validated dialog
// sent.
class CGaugeQueueWindows : public IDocumentWindows {
 public:
  void QueueCommands(const CStringList& lines) override {
    for (POSITION pos = lines.GetHeadPosition(); pos;) m_lines.push_back(lines.GetNext(pos));
  }
  std::vector<CString> m_lines;
};

// Installs the given windows for the scope's lifetime and puts the previous ones back at its end.
struct GaugeWindowsScope {
  explicit GaugeWindowsScope(IDocumentWindows* p) : m_pPrevious(SetDocumentWindows(p)) {}
  ~GaugeWindowsScope() { SetDocumentWindows(m_pPrevious); }
  IDocumentWindows* m_pPrevious;
};

// An unchecked cast: use it only on the measurement dialog of instrument 14, which is the one
// created with this class.
CIIMeasurementZolyVelk6Dlg* Z6(CDialog* p) { return static_cast<CIIMeasurementZolyVelk6Dlg*>(p); }

CString GaugeText(CWnd* p, UINT nID) {
  CString s;
  p->GetDlgItemText(static_cast<int>(nID), s);
  return s;
}

// Gives the first problem, or an empty text, so that a comparison with "" prints the problem
// itself when it fails.
std::string GaugeFirst(const std::vector<std::string>& problems) { return problems.empty() ? std::string() : problems.front(); }

// Counts the framed commands the simulator received with the given code at byte 16. Commands
// without a frame are left to CountBytes, so the two counts never overlap.
std::size_t CountFrames(CGaugeSimulator& sim, BYTE nCode) {
  std::size_t n = 0;
  for (const TSimCommand& c : sim.Commands()) n += !c.frame.empty() && c.frame[16] == nCode;
  return n;
}

// Counts the commands that came without a frame, by their address.
std::size_t CountBytes(CGaugeSimulator& sim, BYTE nAddress) {
  std::size_t n = 0;
  for (const TSimCommand& c : sim.Commands()) n += c.frame.empty() && c.nAddress == nAddress;
  return n;
}

// Gives each test a cleared section, a scratch folder for profiles and a simulated stage on a
// mapped COM port. The dialogs under test run modally: a script has to be handed to a runner
// before the dialog opens, and its results are checked after the dialog has closed.
class GaugeDialogs : public testing::Test {
 protected:
  void SetUp() override {
    RegisterInstruments();
    // Every test starts from a fresh installation of the instrument, machine-wide and per user.
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
      HKEY app = nullptr;
      if (CRegistryHelpers::OpenAppRegistryKey(root, &app, KEY_ALL_ACCESS)) {
        // The whole tree goes, including subkeys such as the stylus and calibration records that
        // single tests write, so the order of the tests does not matter.
        RegDeleteTree(app, kZ6Section);
        RegCloseKey(app);
      }
    }
    // Together with the name below this makes Profile.pro in the scratch folder, the file the scan
    // test looks for.
    ShellWriteProfileString(u"Profilers", u"Directory", (CString::FromUtf8(m_dir.Path().string()) + u"/").GetString());
    ShellWriteProfileString(u"Profilers", u"Filename", u"Profile");
    ShellWriteProfileInt(u"Profilers", u"IncrementMode", 0);
    ShellWriteProfileInt(u"Profilers", u"PostTreatment", 0);
    ShellWriteProfileInt(u"Profilers", u"bLevelProfile", 0);
    // At a step of 0.001 mm a length of 4.8 mm makes the 4800 points that the scan test expects.
    CRegistryHelpers::WriteUserRegistryDouble(kZ6Section, u"Current X Length", 4.8);
    CRegistryHelpers::WriteRegistryString(HKEY_LOCAL_MACHINE, kZ6Section, u"Amplification", u"x 1000");
    CRegistryHelpers::WriteRegistryString(HKEY_LOCAL_MACHINE, kZ6Section, u"Speed", u"2.5 mm/s");
    m_sim.m_bStage = true;
    // Without drift the altitude keeps one value, so the meter's position can be compared exactly.
    m_sim.m_bDriftAltitude = false;
    m_sim.m_nAltitudeRaw = 16384 + 32768;  // read as altitude 16384
    m_sim.m_nPorts[1] = 0x30;
    m_sim.m_nKey = 0xC3;
    m_sim.m_nMoveMs = 100;
    // The setting is one below the COM number that the simulator returns.
    ShellWriteProfileInt(kZ6Section, u"ComPort", m_sim.MapToComPort() - 1);
  }
  // Runs the dialog until the condition holds (its timers and the library's messages meanwhile), while
  // the stage moves (QTestPumpWhileGaugeMoves).
  bool GaugeUntil(const std::function<bool()>& done) { return QTestPumpWhileGaugeMoves(m_sim, done); }
  // Messages and timers run for that long.
  static void Pause(int nMs) { QTestPumpUntil([] { return false; }, nMs); }

  QScratchFolder m_dir{"gauge-dialogs"};
  CGaugeSimulator m_sim{1};
  CGaugeQueueWindows m_windows;
  // Declared after m_windows and therefore destroyed before it: the previous windows are back
  // before the collecting ones go.
  GaugeWindowsScope m_scope{&m_windows};
};

// The icon a button shows, drawn on white: its size and the colours at fractions of it.
struct TDrawnIcon {
  int w = 0, h = 0;
  std::vector<COLORREF> at;
};

// Draws the button's icon on a white bitmap and samples it at the given fractions of its size. A
// button without an icon gives size 0 and no samples, so callers have to check the count before
// indexing.
TDrawnIcon DrawButtonIcon(CWnd* pButton, const std::vector<std::pair<double, double>>& points) {
  TDrawnIcon d;
  auto icon = reinterpret_cast<HICON>(pButton->SendMessage(BM_GETIMAGE, IMAGE_ICON));
  ICONINFO ii{};
  if (!icon || !::GetIconInfo(icon, &ii)) return d;
  BITMAP bm{};
  ::GetObject(ii.hbmMask, sizeof bm, &bm);
  d.w = bm.bmWidth;
  // An icon without a colour bitmap stacks its two masks in one bitmap of double height: 64 rows
  // there mean an icon of 32.
  d.h = ii.hbmColor ? bm.bmHeight : bm.bmHeight / 2;
  ::DeleteObject(ii.hbmMask);
  // GetIconInfo creates both bitmaps for its caller, who has to delete them; the icon itself stays
  // with the button.
  if (ii.hbmColor) ::DeleteObject(ii.hbmColor);
  CDC screen;
  screen.CreateDC(u"DISPLAY", nullptr, nullptr, nullptr);
  CBitmap canvas;
  canvas.CreateCompatibleBitmap(&screen, d.w, d.h);
  CDC dc;
  dc.CreateCompatibleDC(&screen);
  CBitmap* old = dc.SelectObject(&canvas);
  // On a white ground the transparent parts of the icon come out white, which is what IsClear
  // looks for.
  dc.FillSolidRect(0, 0, d.w, d.h, RGB(255, 255, 255));
  ::DrawIconEx(dc.m_hDC, 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL);
  // A fraction has to stay below 1, or the point falls outside: 17.5 / 32 of an icon 32 wide is
  // column 17, of one 64 wide column 35.
  for (auto [fx, fy] : points) d.at.push_back(dc.GetPixel(static_cast<int>(fx * d.w), static_cast<int>(fy * d.h)));
  // The bitmap has to leave the device context before it is destroyed, as GDI does not delete a
  // selected one.
  dc.SelectObject(old);
  return d;
}

// The two tests leave a gap between them: a blended edge colour may be neither blue nor clear, so
// the sampled points must lie well inside their areas.
bool IsArrowBlue(COLORREF c) { return GetBValue(c) > 120 && GetRValue(c) < 100; }
bool IsClear(COLORREF c) { return GetRValue(c) > 200 && GetGValue(c) > 200 && GetBValue(c) > 200; }

}  // namespace

TEST_F(GaugeDialogs, ArrowIconsFillTheirButtonsAndPointTheirWay) {
  CIIZolyVelk6 driver;
  // In the icon's 32-pixel grid the head begins at column 16 and the shaft spans rows 12 to 19: a point
  // of the head beside the shaft, and its mirror across the head's base, which must stay clear.
  constexpr double kHead = 17.5 / 32, kMirror = 14.5 / 32, kSide = 8.5 / 32;
  struct Case {
    UINT nID;
    double hx, hy, cx, cy;
  };
  std::vector<std::string> failures;
  CDialogScript script;
  script.Do([&](CDialog* p) {
    // On a 32-pixel icon the right arrow must be blue at (17, 8) and clear at (14, 8), and the
    // left arrow the reverse. Up and down use the same numbers with the axes exchanged: up is blue
    // at (8, 14) and clear at (8, 17).
    for (const Case& c : {Case{IDC_T2_RIGHT, kHead, kSide, kMirror, kSide}, Case{IDC_T2_LEFT, kMirror, kSide, kHead, kSide},
                          Case{IDC_T2_UP, kSide, kMirror, kSide, kHead}, Case{IDC_T2_DOWN, kSide, kHead, kSide, kMirror}}) {
      CWnd* button = p->GetDlgItem(static_cast<int>(c.nID));
      CRect rc;
      button->GetClientRect(&rc);
      // The order sets the indices used below: centre, corner, a point of the head, and its
      // mirror.
      const TDrawnIcon d = DrawButtonIcon(button, {{0.5, 0.5}, {0.0, 0.0}, {c.hx, c.hy}, {c.cx, c.cy}});
      const std::string id = std::to_string(c.nID);
      if (d.w != rc.Width() || d.h != rc.Height()) failures.push_back(id + ": icon not at the button's size");
      // With no icon there are no samples, and the checks below would read past the end.
      if (d.at.size() != 4) continue;
      if (!IsArrowBlue(d.at[0])) failures.push_back(id + ": no arrow at the centre");
      if (!IsClear(d.at[1])) failures.push_back(id + ": corner not clear");
      if (!IsArrowBlue(d.at[2])) failures.push_back(id + ": no head where it points");
      if (!IsClear(d.at[3])) failures.push_back(id + ": head on the side it does not point to");
    }
  });
  script.Click(IDCANCEL);
  CDialogScriptRunner runner;
  runner.Then(script);
  // Returns only when the script's last click has closed the dialog, so the failures are complete
  // by the next line.
  driver.OpenMeasurementDialog(nullptr);
  EXPECT_EQ(failures, std::vector<std::string>{});
}

// Follows one scan from the idle dialog to the saved file. The values are gathered inside the
// script, while the dialog exists, and compared only after it has closed.
TEST_F(GaugeDialogs, ScanThroughTheDriverIsValidatedIntoAFile) {
  CIIZolyVelk6 driver;
  std::vector<std::string> idle, scanning, profile;
  int signal = -1, points = 0;
  std::size_t positions = 0, altitudes = 0, pollsDuringScan = 1;
  CString stop, status, name, pickup, magnification, speed;
  // Each flag starts at the opposite of what is expected, so a script step that never ran makes
  // the test fail.
  BOOL okIdle = TRUE, okAfter = FALSE, lengthWhileScanning = TRUE, reverseShown = FALSE;
  double xStep = 0, heightMm = 0;
  CDialogScript script;
  script.Do([&](CDialog* p) {
    // Position 0 means that no altitude has been shown yet: the fixed altitude of this fixture
    // gives 75. Two frames show that the polling repeats.
    GaugeUntil([&] { return Z6(p)->m_Signal.GetPos() != 0 && CountFrames(m_sim, 0x78) >= 2; });
    signal = Z6(p)->m_Signal.GetPos();
    positions = CountFrames(m_sim, 0x78);
    altitudes = CountBytes(m_sim, 0x1E);
    idle = DialogLooksProblems(p);
    okIdle = p->GetDlgItem(IDOK)->IsWindowEnabled();
    name = GaugeText(p, IDC_T2_NAME);
    pickup = GaugeText(p, IDC_T2_PICKUP_TEXT);
    magnification = GaugeText(p, IDC_T2_MAGNIFICATION_TEXT);
    speed = GaugeText(p, IDC_T2_SPEED_TEXT);
    reverseShown = p->GetDlgItem(IDC_T2_AUTO_REVERSE)->IsWindowVisible();
  });
  script.Grab(DialogPicture("measurement-zolyvelk6-idle"));
  script.Click(IDC_MEAS_START);
  script.Do([&](CDialog* p) {
    scanning = DialogLooksProblems(p);
    stop = GaugeText(p, IDC_MEAS_START);
    status = GaugeText(p, IDC_T2_STATUS);
    lengthWhileScanning = p->GetDlgItem(IDC_T2_LENGTH)->IsWindowEnabled();
  });
  script.Grab(DialogPicture("measurement-zolyvelk6-scanning"));
  script.Do([&](CDialog* p) {
    // The baseline is taken with the scan already started, so polls made while idle are not
    // counted.
    const std::size_t before = CountFrames(m_sim, 0x78) + CountBytes(m_sim, 0x1E);
    GaugeUntil([&] { return Z6(p)->GetProfile() != nullptr; });
    // Polls resume with the end of the scan: count what came before it.
    pollsDuringScan = CountFrames(m_sim, 0x78) + CountBytes(m_sim, 0x1E) - before;
    profile = DialogLooksProblems(p);
    okAfter = p->GetDlgItem(IDOK)->IsWindowEnabled();
    if (CKXMatrix16* m = Z6(p)->GetProfile()) {
      points = m->GetNx();
      // The first sample is a plain count. The Z step times the unit's factor turns it into
      // millimetres, and the axis offset is added in the same unit.
      xStep = m->GetStepMm(AXIS_X);
      heightMm = m->GetSamples()[0] * m->GetStepInLengthUnits(AXIS_Z) * UnitToMillimetreFactor(m->GetLengthUnit(AXIS_Z)) +
                 m->GetAxisOffsetMm(AXIS_Z);
    }
  });
  script.Grab(DialogPicture("measurement-zolyvelk6-profile"));
  script.Click(IDOK);
  CDialogScriptRunner runner;
  runner.Then(script);
  EXPECT_TRUE(driver.OpenMeasurementDialog(nullptr));
  EXPECT_EQ(GaugeFirst(idle), "");
  EXPECT_EQ(GaugeFirst(scanning), "");
  EXPECT_EQ(GaugeFirst(profile), "");
  EXPECT_EQ(signal, 75);  // 100 - 16384 * 100 / 65535
  EXPECT_GE(positions, 2u);
  EXPECT_GE(altitudes, 1u);
  EXPECT_FALSE(okIdle);
  EXPECT_EQ(name, CString(u"Orvane Tessick Zolyvelk 6"));
  EXPECT_EQ(pickup, CString(u"Stylus 1\n"));
  EXPECT_EQ(magnification, CString(u"x 1000"));
  EXPECT_EQ(speed, CString(u"2.5 mm/s"));
  EXPECT_TRUE(reverseShown);
  EXPECT_EQ(stop, CString(u"STOP"));
  EXPECT_EQ(status, CString(u"Measuring ..."));
  EXPECT_FALSE(lengthWhileScanning);
  EXPECT_LE(pollsDuringScan, 1u);  // at most the one already on its way when the scan began
  EXPECT_TRUE(okAfter);
  EXPECT_EQ(points, 4800);
  EXPECT_DOUBLE_EQ(xStep, 0.001);
  // The trace's first point reads 32768 of the 65536 counts that span 50 um at x 1000: 25 um.
  EXPECT_NEAR(heightMm, 0.025, 1e-6);
  EXPECT_TRUE(fs::exists(m_dir / "Profile.pro"));
  // Validating the profile queues exactly one command for the document.
  ASSERT_EQ(m_windows.m_lines.size(), 1u);
  // The gauge library has to be released once the dialog is closed, even though the driver object
  // lives on.
  EXPECT_FALSE(driver.m_Library.IsLoaded());
}

// Presses an arrow, waits for real movement, then drags the pointer off the button without
// releasing it. The movement must end from leaving the button alone.
TEST_F(GaugeDialogs, HeldArrowMovesAndLeavingItStops) {
  CIIZolyVelk6 driver;
  double moving = 0, stopped = 0, later = 0;
  BOOL acquiringWhileHeld = FALSE, acquiringAfter = TRUE;
  CDialogScript script;
  script.Do([&](CDialog* p) {
    GaugeUntil([&] { return CountFrames(m_sim, 0x78) >= 1; });
    CWnd* right = p->GetDlgItem(IDC_T2_RIGHT);
    CRect rc;
    right->GetClientRect(&rc);
    QTestMouseButton(right, rc.CenterPoint(), 1, true);
    // The wait is on the stage's own position, so the readings below are taken during movement and
    // not merely after a click.
    GaugeUntil([&] { return m_sim.PositionUm() > 100; });
    moving = m_sim.PositionUm();
    acquiringWhileHeld = driver.m_bAcquiring;
    // The pointer dragged off the held button.
    right->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(rc.right + 40, rc.bottom + 40));
    // Waits for the end before the button is released, so the release cannot be what stopped the
    // stage.
    GaugeUntil([&] { return !driver.m_bAcquiring; });
    acquiringAfter = driver.m_bAcquiring;
    QTestMouseButton(right, CPoint(rc.right + 40, rc.bottom + 40), 1, false);
    // The first pause lets the stage come to rest, the second shows that it stays there: the two
    // positions must be equal.
    Pause(200);
    stopped = m_sim.PositionUm();
    Pause(200);
    later = m_sim.PositionUm();
  });
  script.Click(IDCANCEL);
  CDialogScriptRunner runner;
  runner.Then(script);
  driver.OpenMeasurementDialog(nullptr);
  EXPECT_GT(moving, 100);
  EXPECT_TRUE(acquiringWhileHeld);
  EXPECT_FALSE(acquiringAfter);
  // Not an exact match: the stage may travel on between the reading and the stop.
  EXPECT_GE(stopped, moving);
  EXPECT_DOUBLE_EQ(later, stopped);
}

TEST_F(GaugeDialogs, ShortScansAndTheReturnToTheOrigin) {
  struct Case {
    int nSent;         // points the stage sends
    bool bReverse;
    int nPoints;       // of the profile, 0: none
  };
  // A length of 0.008 mm at a step of 0.001 mm wants 8 points. With 7 sent the scan is too short
  // and leaves no profile; with 9 the profile holds 8. The third case repeats the second with the
  // return to the origin switched on.
  for (const Case& c : {Case{7, false, 0}, Case{9, false, 8}, Case{9, true, 8}}) {
    m_sim.m_nScanPointLimit = c.nSent;
    CRegistryHelpers::WriteUserRegistryDouble(kZ6Section, u"Current X Length", 0.008);
    CIIZolyVelk6 driver;
    // A stored length is held to the driver's range: this one's reaches down to the few points wanted.
    driver.m_dMinLength = 0.008;
    int points = -1, movesBefore = 0;
    CString startText, statusWhileReturning, startWhileReturning;
    BOOL idle = FALSE;
    CDialogScript script;
    script.Do([&](CDialog* p) {
      if (c.bReverse) p->CheckDlgButton(IDC_T2_AUTO_REVERSE, BST_CHECKED);
      // The return is held until its status is read: a slow machine otherwise reads it after the return.
      m_sim.m_bHoldMoves = c.bReverse;
      // Counted before the start, so that the difference at the end shows only the moves this run
      // caused.
      movesBefore = m_sim.m_nMoves;
    });
    script.Click(IDC_MEAS_START);
    script.Do([&](CDialog* p) {
      // Before the scan begins the driver may not be acquiring yet, and the wait for its end below
      // could then finish too early.
      GaugeUntil([&] { return m_sim.m_nScans >= 1; });
      if (c.bReverse) {
        // The profile is there while the return is still held, which is the moment the status and
        // the button are read.
        GaugeUntil([&] { return Z6(p)->GetProfile() != nullptr; });
        statusWhileReturning = GaugeText(p, IDC_T2_STATUS);
        startWhileReturning = GaugeText(p, IDC_MEAS_START);
        m_sim.m_bHoldMoves = false;
      }
      GaugeUntil([&] { return !driver.m_bAcquiring; });
      Pause(100);
      points = Z6(p)->GetProfile() ? Z6(p)->GetProfile()->GetNx() : 0;
      startText = GaugeText(p, IDC_MEAS_START);
      idle = p->GetDlgItem(IDC_T2_LENGTH)->IsWindowEnabled();
    });
    script.Click(IDCANCEL);
    CDialogScriptRunner runner;
    runner.Then(script);
    // Message boxes are answered with Yes, so that none of them waits for a user.
    CMessageBoxRecorder boxes(IDYES);
    // The simulator is shared by the three cases: without the reset, the wait for a scan would be
    // met by the one before.
    m_sim.m_nScans = 0;
    driver.OpenMeasurementDialog(nullptr);
    // Released again here, so that a script that stopped early does not leave the next case with a
    // held stage.
    m_sim.m_bHoldMoves = false;
    EXPECT_EQ(points, c.nPoints) << c.nSent;
    EXPECT_EQ(startText, CString(u"Start measurement...")) << c.nSent;
    EXPECT_TRUE(idle) << c.nSent;
    EXPECT_EQ(m_sim.m_nMoves - movesBefore, c.bReverse ? 1 : 0) << c.nSent;
    if (c.bReverse) {
      EXPECT_EQ(statusWhileReturning, CString(u"Reversing ...")) << c.nSent;
      // The return is part of the run: the button still stops it.
      EXPECT_EQ(startWhileReturning, CString(u"STOP")) << c.nSent;
    }
  }
}

// Lets the gauge answer at first and then fall silent just before the scan starts. The dialog must
// come back to its idle state by itself and report the time-out.
TEST_F(GaugeDialogs, SilentGaugeEndsTheScan) {
  m_sim.m_nScanPointLimit = 0;
  CIIZolyVelk6 driver;
  CString status, startText;
  CDialogScript script;
  // One poll has to arrive first, so the silence begins on a connection that worked.
  script.Do([&](CDialog*) { GaugeUntil([&] { return CountFrames(m_sim, 0x78) >= 1; }); });
  script.Do([&](CDialog* p) {
    // The stage stops answering: the scan it was given never ends.
    m_sim.m_bSilent = true;
    // Sent from within the same step that silences the gauge, so no other script step comes
    // between the two.
    p->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_MEAS_START, BN_CLICKED), 0);
    GaugeUntil([&] { return !driver.m_bAcquiring; });
    status = GaugeText(p, IDC_T2_STATUS);
    startText = GaugeText(p, IDC_MEAS_START);
  });
  script.Click(IDCANCEL);
  CDialogScriptRunner runner;
  runner.Then(script);
  driver.OpenMeasurementDialog(nullptr);
  EXPECT_EQ(startText, CString(u"Start measurement..."));
  // The scan's own bound ran out, said as a time-out: nothing came.
  EXPECT_EQ(status, FormatStringById(IDS_MEASURE_FAIL_TIMEOUT, 0));
}

// Types a length that is too small and then one that is accepted. The first must leave the
// previous 4.8 in place and show a message; the second must reach the registry although the dialog
// is cancelled.
TEST_F(GaugeDialogs, LengthBelowTheMinimumIsRefused) {
  CIIZolyVelk6 driver;
  double kept = 0;
  CDialogScript script;
  script.Type(IDC_T2_LENGTH, u"0.2");
  // The check is made when the field is left, so typing alone would not trigger it.
  script.Leave(IDC_T2_LENGTH);
  script.Do([&](CDialog* p) { kept = Z6(p)->m_dLength; });
  script.Type(IDC_T2_LENGTH, u"2.6");
  script.Leave(IDC_T2_LENGTH);
  script.Click(IDCANCEL);
  CDialogScriptRunner runner;
  runner.Then(script);
  CMessageBoxRecorder boxes(IDOK);
  driver.OpenMeasurementDialog(nullptr);
  EXPECT_DOUBLE_EQ(kept, 4.8);
  EXPECT_FALSE(boxes.m_boxes.empty());
  EXPECT_DOUBLE_EQ(ReadUserRegistryDouble(kZ6Section, u"Current X Length", 0), 2.6);
}

TEST_F(GaugeDialogs, AltitudeToMeterPosition) {
  // The slider for the instrument 16 reads the gauge upside down.
  struct Case {
    int nId;
    int nAltitude;
    int nPosition;
  };
  // For instrument 14 the position is 100 - altitude * 100 / 65535: 65535 gives 0, 0 gives 100,
  // and 32768 gives 100 - 50 = 50. For instrument 16 the direction is turned round, and 65535
  // gives 100.
  for (const Case& c : {Case{14, 65535, 0}, Case{16, 65535, 100}, Case{14, 0, 100}, Case{14, 32768, 50}}) {
    CIIZolyVelk6 driver;
    // Set before the dialog opens, because the id decides there which dialog class is created.
    driver.m_nInstrumentId = c.nId;
    int position = -1;
    CDialogScript script;
    script.Do([&](CDialog* p) {
      // Instrument 16 gets the plain scan dialog, 14 the Zolyvelk 6's: both are scan dialogs.
      auto* dlg = static_cast<CIIMeasurementType2Dlg*>(p);
      // The position is read in the same step, before messages are pumped again and a poll could
      // show the simulator's own altitude.
      dlg->ShowAltitude(c.nAltitude);
      position = dlg->m_Signal.GetPos();
    });
    script.Click(IDCANCEL);
    CDialogScriptRunner runner;
    runner.Then(script);
    driver.OpenMeasurementDialog(nullptr);
    EXPECT_EQ(position, c.nPosition) << c.nId << " " << c.nAltitude;
  }
}

// ---- the small dialogs ----

TEST_F(GaugeDialogs, StylusDialogDefaultsAndWhatItWrites) {
  // The fixture removed the stylus subkeys, so the texts and flags read below are the driver's
  // defaults.
  CIIZolyVelk6 driver;
  std::vector<std::string> looks;
  CString d1, d2, d3;
  int radio1 = 0, skid2 = 0;
  CDialogScript script;
  script.Do([&](CDialog* p) {
    looks = DialogLooksProblems(p);
    d1 = GaugeText(p, IDC_STYLUS_DESCRIPTION1);
    d2 = GaugeText(p, IDC_STYLUS_DESCRIPTION2);
    d3 = GaugeText(p, IDC_STYLUS_DESCRIPTION3);
    radio1 = p->IsDlgButtonChecked(IDC_STYLUS_RADIO1);
    skid2 = p->IsDlgButtonChecked(IDC_STYLUS_SKID2);
  });
  script.Grab(DialogPicture("gauge-stylus"));
  // The third radio is index 2 in the dialog and 3 in the registry, as the two checks at the end
  // show.
  script.ClickRadio(IDC_STYLUS_RADIO3);
  script.Type(IDC_STYLUS_DESCRIPTION3, u"Diamond 2 µm");
  script.Click(IDOK);
  CDialogScriptRunner runner;
  runner.Then(script);
  CIIStylusDlg dlg(nullptr, &driver);
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(GaugeFirst(looks), "");
  EXPECT_EQ(d1, CString(u"Standard 625 µm skidless"));
  EXPECT_EQ(d2, CString(u"Standard with nosepiece"));
  EXPECT_EQ(d3, CString(u"Stylus #3"));
  EXPECT_EQ(radio1, BST_CHECKED);
  EXPECT_EQ(skid2, BST_CHECKED);
  EXPECT_EQ(dlg.m_nCurrentStylus, 2);
  EXPECT_EQ(CRegistryHelpers::ReadRegistryInt(HKEY_LOCAL_MACHINE, kZ6Section, u"CurrentStylus", 0), 3);
  EXPECT_EQ(CRegistryHelpers::ReadRegistryString(HKEY_LOCAL_MACHINE, kZ6Section + u"\\Stylus3", u"Description", u""),
            CString(u"Diamond 2 µm"));
  // The second stylus was never touched: its default flag is stored because OK writes all three
  // styli.
  EXPECT_EQ(CRegistryHelpers::ReadRegistryInt(HKEY_LOCAL_MACHINE, kZ6Section + u"\\Stylus2", u"WithSkid", 0), 1);
}

TEST_F(GaugeDialogs, ConnectionDialogChoices) {
  // Runs the dialog first with only the port to choose, then with protocol and frequency as well.
  // In the first run both groups must be disabled and the protocol's -1 must come back unchanged.
  for (int both : {0, 1}) {
    std::vector<std::string> looks;
    BOOL protocol = TRUE, frequency = TRUE;
    CString port;
    CDialogScript script;
    script.Do([&](CDialog* p) {
      looks = DialogLooksProblems(p);
      protocol = p->GetDlgItem(IDC_CONNECTION_TYPE2)->IsWindowEnabled();
      frequency = p->GetDlgItem(IDC_CONNECTION_60HZ)->IsWindowEnabled();
      port = GaugeText(p, IDC_CONNECTION_PORT);
    });
    script.Grab(DialogPicture(both ? "gauge-connection-choices" : "gauge-connection-port-only"));
    script.Pick(IDC_CONNECTION_PORT, 3);
    script.Click(IDOK);
    CDialogScriptRunner runner;
    runner.Then(script);
    CIIConnectionDlg dlg(nullptr);
    // The port is 0-based here: 1 is shown as COM2, and picking entry 3 gives back 3.
    dlg.m_nPort = 1;
    dlg.m_bProtocolChoice = both;
    dlg.m_nProtocol = both ? 1 : -1;
    dlg.m_bFrequencyChoice = both;
    dlg.m_nFrequency = both ? 0 : -1;
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(GaugeFirst(looks), "") << both;
    EXPECT_EQ(protocol, both) << both;
    EXPECT_EQ(frequency, both) << both;
    EXPECT_EQ(port, CString(u"COM2"));
    EXPECT_EQ(dlg.m_nPort, 3);
    EXPECT_EQ(dlg.m_nProtocol, both ? 1 : -1);
  }
}

TEST_F(GaugeDialogs, CalibrationStatusOfEachRecord) {
  const CString key = kZ6Section + u"\\Stylus1\\AmplificationCalibration\\";
  // Status 2 reads as calibrated and 3 as calibrated by default. The other three picks must all
  // read as not calibrated: an entry without a record, the unknown status 7, and a status 2 whose
  // stored value is -1.
  CRegistryHelpers::WriteRegistryInt(HKEY_LOCAL_MACHINE, key + u"x 200", u"Status", 2);
  CRegistryHelpers::WriteRegistryString(HKEY_LOCAL_MACHINE, key + u"x 200", u"Date", u"2026-11-02");
  CRegistryHelpers::WriteRegistryInt(HKEY_LOCAL_MACHINE, key + u"x 500", u"Status", 3);
  CRegistryHelpers::WriteRegistryInt(HKEY_LOCAL_MACHINE, key + u"x 2000", u"Status", 7);
  CRegistryHelpers::WriteRegistryInt(HKEY_LOCAL_MACHINE, key + u"x 5000", u"Status", 2);
  CRegistryHelpers::WriteRegistryDouble(HKEY_LOCAL_MACHINE, key + u"x 5000", u"Value", -1.0);
  struct Case {
    int nIndex;
    const char16_t* status;
    const char16_t* date;
  };
  std::vector<CString> statuses, dates, titles;
  std::vector<std::string> looks;
  CDialogScript script;
  script.Do([&](CDialog* p) {
    looks = DialogLooksProblems(p);
    CString title;
    p->GetWindowText(title);
    titles.push_back(title);
  });
  script.Grab(DialogPicture("gauge-magnification-status"));
  // The entry picked last is the one that OK takes, so the order matters: index 5 is the x 5000
  // expected at the end.
  for (int index : {1, 2, 3, 4, 5}) {
    script.Pick(IDC_AOS_COMBO, index);
    script.Do([&](CDialog* p) {
      statuses.push_back(GaugeText(p, IDC_AOS_STATUS));
      dates.push_back(GaugeText(p, IDC_AOS_DATE));
    });
  }
  script.Click(IDOK);
  CIIZolyVelk6 driver;
  CDialogScript outer;
  CIIMeasurementZolyVelk6Dlg* owner = nullptr;
  CString chosen;
  outer.Do([&](CDialog* p) {
    owner = Z6(p);
    // The message returns only after the magnification dialog has closed, so the text read next
    // already shows the new choice.
    p->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_T2_MAGNIFICATION, BN_CLICKED), 0);
    chosen = GaugeText(p, IDC_T2_MAGNIFICATION_TEXT);
  });
  outer.Do([&](CDialog* p) { p->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_T2_SPEED, BN_CLICKED), 0); });
  outer.Click(IDCANCEL);
  CDialogScript speedScript;
  speedScript.Do([&](CDialog* p) {
    CString title;
    p->GetWindowText(title);
    titles.push_back(title);
  });
  speedScript.Grab(DialogPicture("gauge-speed-status"));
  speedScript.Click(IDCANCEL);
  CDialogScriptRunner runner;
  // The scripts are queued in the order the dialogs open: the measurement dialog first, then
  // magnification and speed, which its buttons open while it is still running.
  runner.Then(outer).Then(script).Then(speedScript);
  driver.OpenMeasurementDialog(nullptr);
  EXPECT_EQ(GaugeFirst(looks), "");
  EXPECT_EQ(statuses, (std::vector<CString>{u"Calibrated.", u"Calibrated by default.", u"Not calibrated!",
                                            u"Not calibrated!", u"Not calibrated!"}));
  EXPECT_EQ(dates[0], CString(u"2026-11-02"));
  EXPECT_TRUE(dates[1].IsEmpty());
  // The order of the titles shows that each button opened its own dialog.
  EXPECT_EQ(titles, (std::vector<CString>{u"Magnification", u"Speed"}));
  EXPECT_EQ(chosen, CString(u"x 5000"));
  EXPECT_EQ(CRegistryHelpers::ReadRegistryString(HKEY_LOCAL_MACHINE, kZ6Section, u"Amplification", u""), CString(u"x 5000"));
}

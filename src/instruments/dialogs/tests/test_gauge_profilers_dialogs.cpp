// The scan dialogs of the Zolyvelk 10 (both variants), the ZolyStep and the Morvatic 3P, opened
// through their drivers with the real library and the stage simulator: the ZolyStep's length range,
// its return to the origin before the profile shows, a refused return and a short scan; the ZolyData
// magnification read from the gauge; a refused protocol; a profile from each; their pictures.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <string>

#include "ComputationContext.h"
#include "DialogPictures.h"
#include "DialogTestKit.h"
#include "DocWindows.h"
#include "../../tests/FaultTable.h"
#include "GaugeWaits.h"
#include "GaugeSimulator.h"
#include "IIMeasurementZolyStepDlg.h"
#include "IIMorvatic3P.h"
#include "IIZolyStep.h"
#include "IIZolyVelk10.h"
#include "InstrumentDialogsRegistry.h"
#include "KXMatrix16.h"
#include "MessageBoxes.h"
#include "ProfileAccess.h"
#include "Registry.h"
#include "RegistryHelpers.h"
#include "ScratchFolder.h"
#include "SpyLog.h"
#include "UnitFamilies.h"
#include "Units.h"
#include "resource.h"

namespace {

class CProfilersQueueWindows : public IDocumentWindows {
 public:
  void QueueCommands(const CStringList& lines) override {
    for (POSITION pos = lines.GetHeadPosition(); pos;) m_lines.push_back(lines.GetNext(pos));
  }
  std::vector<CString> m_lines;
};

struct ProfilersWindowsScope {
  explicit ProfilersWindowsScope(IDocumentWindows* p) : m_pPrevious(SetDocumentWindows(p)) {}
  ~ProfilersWindowsScope() { SetDocumentWindows(m_pPrevious); }
  IDocumentWindows* m_pPrevious;
};

CIIMeasurementType2Dlg* T2(CDialog* p) { return static_cast<CIIMeasurementType2Dlg*>(p); }

CString ProfilersText(CWnd* p, UINT nID) {
  CString s;
  p->GetDlgItemText(static_cast<int>(nID), s);
  return s;
}

bool Enabled(CWnd* p, UINT nID) { return p->GetDlgItem(static_cast<int>(nID))->IsWindowEnabled() != FALSE; }

struct TDriverRow {
  const char* name;
  int nId;
};

// A ZolyStep whose return moves the gauge refuses.
class CStuckZolyStep : public CIIZolyStep {
 public:
  BOOL MoveGaugeSteps(int, HWND, UINT) override { return FALSE; }
};

class GaugeProfilersDialogs : public testing::Test {
 protected:
  void SetUp() override {
    RegisterInstruments();
    for (const CString& section : {CString(u"Profilers\\ZolyStep"), CString(u"Profilers\\Zolyvelk 10"),
                                   CString(u"Profilers\\Zolyvelk 6"),
                                   CString(u"Profilers\\Zolyvelk 10 with ZolyData"), CString(u"Profilers\\Morvatic 3P")}) {
      for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        HKEY app = nullptr;
        if (CRegistryHelpers::OpenAppRegistryKey(root, &app, KEY_ALL_ACCESS)) {
          RegDeleteTree(app, section);
          RegCloseKey(app);
        }
      }
    }
    ShellWriteProfileString(u"Profilers", u"Directory", (CString::FromUtf8(m_dir.Path().string()) + u"/").GetString());
    ShellWriteProfileString(u"Profilers", u"Filename", u"Profile");
    ShellWriteProfileInt(u"Profilers", u"IncrementMode", 0);
    ShellWriteProfileInt(u"Profilers", u"PostTreatment", 0);
    ShellWriteProfileInt(u"Profilers", u"bLevelProfile", 0);
    m_sim.m_bStage = true;
    m_sim.m_bDriftAltitude = false;
    m_sim.m_nAltitudeRaw = 16384 + 32768;
    // ZolyStep: the fastest speed (port 3 bit 5, port 5 bit 6) and the smallest range on port 6.
    m_sim.m_nPorts[1] = 0x20;
    m_sim.m_nPorts[3] = 0x40;
    m_sim.m_nKey = 0xFF;
    m_sim.m_nMoveMs = 100;
    m_nComPort = m_sim.MapToComPort() - 1;
  }
  void Prepare(CInstrumentInterfaceObjectType2& driver, double dLengthMm) {
    ShellWriteProfileInt(driver.GetSection(), u"ComPort", m_nComPort);
    driver.m_nComPort = m_nComPort;
    CRegistryHelpers::WriteUserRegistryDouble(driver.GetSection(), u"Current X Length", dLengthMm);
  }
  // Until the condition holds while the stage moves (QTestPumpWhileGaugeMoves).
  bool Until(const std::function<bool()>& done) { return QTestPumpWhileGaugeMoves(m_sim, done); }
  // A run the stage may never end (a silent, flooding or endless line): the driver's own bounds end
  // it, this total only keeps a run that never ends from hanging the suite.
  static bool UntilGuarded(const std::function<bool()>& done, int nMs) { return QTestPumpUntil(done, nMs); }
  // Until the dialog's polls of this run have been answered a few times: what the stage still owed an
  // earlier run on the same terminal has come and gone by then, since it answers in order.
  bool UntilPolled(std::size_t nFrom) {
    return Until([&] { return m_sim.CommandCount() > nFrom + 4; });
  }
  // Every registered driver that builds as a type-2 object: those this dialog serves.
  static std::vector<int> Type2DriverIds() {
    std::vector<int> ids;
    for (int id = 0; id <= PROFILER_ID_LAST; ++id) {
      if (!ProfilerServices().m_aConstructors[id]) continue;
      std::unique_ptr<CInstrumentInterfaceObject> made;
      try {
        made.reset(ProfilerServices().m_aConstructors[id](id));
      } catch (const CUserException&) {
        continue;  // a driver whose controller this machine lacks: none of the gauge library's
      }
      if (dynamic_cast<CInstrumentInterfaceObjectType2*>(made.get())) ids.push_back(id);
    }
    return ids;
  }
  // Position requests the stage received.
  std::size_t Positions() {
    std::size_t n = 0;
    for (const TSimCommand& c : m_sim.Commands()) n += !c.frame.empty() && c.frame[16] == 0x78;
    return n;
  }

  QScratchFolder m_dir{"gauge-profilers-dialogs"};
  CGaugeSimulator m_sim{1};
  int m_nComPort = 0;
  CProfilersQueueWindows m_windows;
  ProfilersWindowsScope m_scope{&m_windows};
};

}  // namespace

TEST_F(GaugeProfilersDialogs, ZolyStepLengthIsKeptWithinItsRangeAtOpening) {
  struct Case {
    double dStoredMm;
    double dShown;
  };
  for (const Case& c : {Case{4.8, 2.0}, Case{0.01, 0.05}, Case{1.25, 1.25}}) {
    CIIZolyStep driver;
    Prepare(driver, c.dStoredMm);
    double shown = 0;
    CString text;
    BOOL reverseShown = FALSE, reverseChecked = FALSE, magnification = TRUE, speed = FALSE, speedLamp = TRUE;
    CDialogScript script;
    script.Do([&](CDialog* p) {
      shown = T2(p)->m_dLength;
      text = ProfilersText(p, IDC_T2_LENGTH);
      reverseShown = p->GetDlgItem(IDC_T2_AUTO_REVERSE)->IsWindowVisible();
      reverseChecked = p->IsDlgButtonChecked(IDC_T2_AUTO_REVERSE) == BST_CHECKED;
      magnification = Enabled(p, IDC_T2_MAGNIFICATION);
      speed = Enabled(p, IDC_T2_SPEED);
      speedLamp = T2(p)->m_SpeedLamp.IsWindowVisible();
    });
    script.Click(IDCANCEL);
    CDialogScriptRunner runner;
    runner.Then(script);
    EXPECT_TRUE(driver.OpenMeasurementDialog(nullptr));
    EXPECT_DOUBLE_EQ(shown, c.dShown) << c.dStoredMm;
    EXPECT_DOUBLE_EQ(std::stod(text.ToUtf8()), c.dShown) << c.dStoredMm;
    EXPECT_TRUE(reverseShown);
    EXPECT_TRUE(reverseChecked);
    EXPECT_FALSE(magnification);
    EXPECT_TRUE(speed);
    EXPECT_FALSE(speedLamp);
  }
}

// Stored settings a driver multiplies into its scan's counts are held at their read: a length stored past
// the driver's range, or no number, opens within it; a speed factor that would take the longest scan past
// what the travel counts reads as none. Every registered driver of this dialog, its own range.
TEST_F(GaugeProfilersDialogs, HostileStoredLengthsAndSpeedFactorsAreHeldAtTheirRead) {
  struct Row {
    const char* what;
    double dStoredMm;
    double dSpeedFactor;
  };
  const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
  const Row rows[] = {
      {"the largest reals", 1e308, 1e308},
      {"the most negative length, the smallest factor", -1e308, 1e-308},
      {"infinities", inf, inf},
      {"no numbers", nan, nan},
      {"past a 32-bit count", 2147483648.0, 2147483648.0},
      {"nothing, and below nothing", 0.0, -1.0},
      {"a length below every range, a factor within it", 1e-300, 1.02},
  };
  const std::vector<int> ids = Type2DriverIds();
  for (const int id : ids) {
    std::unique_ptr<CInstrumentInterfaceObject> made(ProfilerServices().m_aConstructors[id](id));
    auto* driver = dynamic_cast<CInstrumentInterfaceObjectType2*>(made.get());
    for (const Row& row : rows) {
      SCOPED_TRACE(testing::Message() << driver->GetSection().ToUtf8() << ": " << row.what);
      Prepare(*driver, row.dStoredMm);
      CString speed;
      driver->GetDefaultSpeed(speed);
      const CString key = driver->GetSection() + u"\\SpeedCalibration\\" + speed;
      CRegistryHelpers::WriteRegistryInt(HKEY_LOCAL_MACHINE, key, u"Status", 2);
      CRegistryHelpers::WriteRegistryDouble(HKEY_LOCAL_MACHINE, key, u"Value", row.dSpeedFactor);
      double mm = -1, factor = -1;
      CDialogScript script;
      script.Do([&](CDialog* p) {
        mm = T2(p)->m_dLength * UnitToMillimetreFactor(T2(p)->m_strLengthUnit);
        factor = T2(p)->m_dSpeedCalibration;
      });
      script.Click(IDCANCEL);
      CDialogScriptRunner runner;
      runner.Then(script);
      EXPECT_TRUE(driver->OpenMeasurementDialog(nullptr));
      EXPECT_GE(mm, driver->m_dMinLength * (1 - 1e-12));
      EXPECT_LE(mm, driver->m_dMaxLength * (1 + 1e-12));
      EXPECT_TRUE(std::isfinite(factor) && factor > 0.0) << factor;
      // the longest scan at a quarter-micrometre step, the factor applied, stays countable with its travel
      EXPECT_LE(factor * driver->m_dMaxLength * 4000.0, INT_MAX / 2.0) << factor;
      if (row.dSpeedFactor == 1.02 && driver->GetSpeedCount() != 0) EXPECT_DOUBLE_EQ(factor, 1.02);
    }
  }
  EXPECT_GE(ids.size(), 1u);
}

TEST_F(GaugeProfilersDialogs, ZolyStepShowsItsProfileOnlyBackAtTheOrigin) {
  m_sim.m_nMoveMs = 800;
  m_sim.m_nScanPointLimit = 101;
  CIIZolyStep driver;
  Prepare(driver, 0.05);
  BOOL okWhileReturning = TRUE, okAfter = FALSE, shownWhileReturning = TRUE, shownAfter = FALSE;
  CString status, startAfter, magnification, speed;
  int points = 0, moves = 0;
  double xStep = 0;
  CDialogScript script;
  script.Do([&](CDialog* p) {
    Until([&] { return ProfilersText(p, IDC_T2_SPEED_TEXT) == u"0.1 mm/s"; });
    magnification = ProfilersText(p, IDC_T2_MAGNIFICATION_TEXT);
    speed = ProfilersText(p, IDC_T2_SPEED_TEXT);
  });
  script.Click(IDC_MEAS_START);
  script.Do([&](CDialog* p) {
    Until([&] { return T2(p)->GetProfile() != nullptr; });
    okWhileReturning = Enabled(p, IDOK);
    shownWhileReturning = T2(p)->m_ProfileView.GetStudiable() != nullptr;
    status = ProfilersText(p, IDC_T2_STATUS);
    moves = m_sim.m_nMoves;
    Until([&] { return Enabled(p, IDOK); });
    okAfter = Enabled(p, IDOK);
    shownAfter = T2(p)->m_ProfileView.GetStudiable() != nullptr;
    startAfter = ProfilersText(p, IDC_MEAS_START);
    if (CKXMatrix16* m = T2(p)->GetProfile()) {
      points = m->GetNx();
      xStep = m->GetStep(AXIS_X);
    }
  });
  script.Grab(DialogPicture("measurement-zolystep-profile"));
  script.Click(IDOK);
  CDialogScriptRunner runner;
  runner.Then(script);
  EXPECT_TRUE(driver.OpenMeasurementDialog(nullptr));
  EXPECT_EQ(magnification, CString(u"2 x 1.000.000"));
  EXPECT_EQ(speed, CString(u"0.1 mm/s"));
  EXPECT_FALSE(okWhileReturning);
  EXPECT_FALSE(shownWhileReturning);
  EXPECT_EQ(status, CString(u"Reversing ..."));
  EXPECT_EQ(moves, 0);  // the return was still on its way
  EXPECT_TRUE(okAfter);
  EXPECT_TRUE(shownAfter);
  EXPECT_EQ(startAfter, CString(u"Start measurement..."));
  EXPECT_EQ(m_sim.m_nMoves, 1);
  EXPECT_EQ(points, 100);  // 0.05 mm in half-µm steps
  EXPECT_DOUBLE_EQ(xStep, 0.5);
  EXPECT_EQ(m_windows.m_lines.size(), 1u);
}

TEST_F(GaugeProfilersDialogs, ZolyStepRefusedReturnAndShortScanLeaveTheDialogUsable) {
  struct Case {
    bool bStuck;    // the return move is refused
    bool bReverse;
    int nSent;      // points the stage sends
    int nPoints;    // of the profile, 0: none
  };
  for (const Case& c : {Case{true, true, 101, 100}, Case{false, false, 7, 0}, Case{false, true, 7, 0},
                        Case{false, false, 101, 100}}) {
    m_sim.m_nScanPointLimit = c.nSent;
    m_sim.m_nScans = 0;
    std::unique_ptr<CIIZolyStep> driver(c.bStuck ? new CStuckZolyStep : new CIIZolyStep);
    Prepare(*driver, 0.05);
    int points = -1;
    BOOL closeEnabled = FALSE, okEnabled = FALSE;
    CString startText;
    CDialogScript script;
    script.Do([&](CDialog* p) {
      Until([&] { return ProfilersText(p, IDC_T2_SPEED_TEXT) == u"0.1 mm/s"; });
      p->CheckDlgButton(IDC_T2_AUTO_REVERSE, c.bReverse ? BST_CHECKED : BST_UNCHECKED);
    });
    script.Click(IDC_MEAS_START);
    script.Do([&](CDialog* p) {
      Until([&] { return m_sim.m_nScans >= 1; });
      Until([&] { return Enabled(p, IDCANCEL); });
      QTestPumpUntil([] { return false; }, 100);
      points = T2(p)->GetProfile() ? T2(p)->GetProfile()->GetNx() : 0;
      closeEnabled = Enabled(p, IDCANCEL);
      okEnabled = Enabled(p, IDOK);
      startText = ProfilersText(p, IDC_MEAS_START);
    });
    script.Click(IDCANCEL);
    CDialogScriptRunner runner;
    runner.Then(script);
    CMessageBoxRecorder boxes(IDYES);
    const std::string name = std::to_string(c.bStuck) + std::to_string(c.bReverse) + std::to_string(c.nSent);
    EXPECT_TRUE(driver->OpenMeasurementDialog(nullptr)) << name;
    EXPECT_EQ(points, c.nPoints) << name;
    EXPECT_TRUE(closeEnabled) << name;
    EXPECT_EQ(okEnabled, c.nPoints > 0 ? TRUE : FALSE) << name;
    EXPECT_EQ(startText, CString(u"Start measurement...")) << name;
  }
}

TEST_F(GaugeProfilersDialogs, ZolyVelk10FollowsTheGaugeMagnificationAndRefusesAnUnknownProtocol) {
  m_sim.m_nKey = 0xFB;  // "x 5000" set on the instrument
  CIIZolyVelk10 driver(1);
  Prepare(driver, 1.0);
  CString magnification;
  CDialogScript script;
  script.Do([&](CDialog* p) {
    Until([&] { return ProfilersText(p, IDC_T2_MAGNIFICATION_TEXT) == u"x 5000"; });
    magnification = ProfilersText(p, IDC_T2_MAGNIFICATION_TEXT);
    driver.m_nComProtocol = 3;
  });
  script.Click(IDC_MEAS_START);
  script.Click(IDCANCEL);
  CDialogScriptRunner runner;
  runner.Then(script);
  CMessageBoxRecorder boxes(IDOK);
  EXPECT_TRUE(driver.OpenMeasurementDialog(nullptr));
  EXPECT_EQ(magnification, CString(u"x 5000"));
  ASSERT_EQ(boxes.m_boxes.size(), 1u);
  EXPECT_EQ(boxes.m_boxes[0].strText, CString(u"An error occurred, unable to start the measurement."));
  EXPECT_EQ(m_sim.m_nScans, 0);
}

// Each instrument's dialog idle and with a profile: the texts fit, nothing overlaps.
TEST_F(GaugeProfilersDialogs, EachInstrumentMeasuresAndItsDialogLooksRight) {
  struct Case {
    const char* name;
    int nId;
    bool bReverseShown;
    bool bMagnificationButton;
    bool bConnectionProtocol;
  };
  // Only the ZolyStep returns its gauge: the others do not offer "Automatic reverse".
  for (const Case& c : {Case{"zolyvelk10", 15, false, true, true}, Case{"zolyvelk10-zolydata", 16, false, true, true},
                        Case{"zolystep", 17, true, false, false}, Case{"morvatic3p", 12, false, true, false}}) {
    std::unique_ptr<CInstrumentInterfaceObject> made(ProfilerServices().m_aConstructors[c.nId](c.nId));
    auto* driver = dynamic_cast<CInstrumentInterfaceObjectType2*>(made.get());
    ASSERT_NE(driver, nullptr) << c.name;
    Prepare(*driver, c.nId == 17 ? 0.2 : 0.3);
    m_sim.m_nScans = 0;
    std::vector<std::string> idle, measured;
    int points = 0;
    BOOL reverseShown = FALSE, magnificationButton = FALSE;
    const std::size_t from = m_sim.CommandCount();
    CDialogScript script;
    script.Do([&](CDialog* p) {
      UntilPolled(from);
      idle = DialogLooksProblems(p);
      reverseShown = p->GetDlgItem(IDC_T2_AUTO_REVERSE)->IsWindowVisible();
      magnificationButton = Enabled(p, IDC_T2_MAGNIFICATION);
      p->CheckDlgButton(IDC_T2_AUTO_REVERSE, BST_UNCHECKED);
    });
    script.Grab(DialogPicture(std::string("measurement-") + c.name + "-idle"));
    script.Click(IDC_MEAS_START);
    script.Do([&](CDialog* p) {
      Until([&] { return Enabled(p, IDOK); });
      measured = DialogLooksProblems(p);
      points = T2(p)->GetProfile() ? T2(p)->GetProfile()->GetNx() : 0;
    });
    script.Grab(DialogPicture(std::string("measurement-") + c.name + "-profile"));
    script.Click(IDOK);
    CDialogScriptRunner runner;
    runner.Then(script);
    EXPECT_TRUE(driver->OpenMeasurementDialog(nullptr)) << c.name;
    EXPECT_EQ(idle, std::vector<std::string>{}) << c.name;
    EXPECT_EQ(measured, std::vector<std::string>{}) << c.name;
    EXPECT_EQ(reverseShown, c.bReverseShown ? TRUE : FALSE) << c.name;
    EXPECT_EQ(magnificationButton, c.bMagnificationButton ? TRUE : FALSE) << c.name;
    EXPECT_EQ(driver->HasComProtocolSetting(), c.bConnectionProtocol ? TRUE : FALSE) << c.name;
    EXPECT_GE(points, 8) << c.name;
  }
}

// A measured profile has the lengths the gauge measured whatever the user's unit system, and is shown
// in the user's system.
TEST_F(GaugeProfilersDialogs, EachInstrumentsProfileHasItsLengthsInEitherUnitSystem) {
  struct TLengths {
    int nPoints = 0;
    double dXStepMm = 0, dZRangeMm = 0;
    bool bShownInTheUsersSystem = false;
  };
  for (const auto& [name, nId] : {std::pair{"zolyvelk10", 15}, std::pair{"zolystep", 17}, std::pair{"morvatic3p", 12}}) {
    TLengths got[2];
    for (const BOOL bMetric : {TRUE, FALSE}) {
      CComputationContext context = CurrentComputationContext();
      context.units.bMetricSystem = bMetric;
      CComputationScope scope(context);
      std::unique_ptr<CInstrumentInterfaceObject> made(ProfilerServices().m_aConstructors[nId](nId));
      auto* driver = dynamic_cast<CInstrumentInterfaceObjectType2*>(made.get());
      ASSERT_NE(driver, nullptr) << name;
      Prepare(*driver, 0.2);
      m_sim.m_nScans = 0;
      TLengths& seen = got[bMetric ? 0 : 1];
      const std::size_t from = m_sim.CommandCount();
      CDialogScript script;
      script.Do([&](CDialog* p) {
        UntilPolled(from);
        p->CheckDlgButton(IDC_T2_AUTO_REVERSE, BST_UNCHECKED);
      });
      script.Click(IDC_MEAS_START);
      script.Do([&](CDialog* p) {
        Until([&] { return Enabled(p, IDOK); });
        if (const CKXMatrix16* m = T2(p)->GetProfile()) {
          seen.nPoints = m->GetNx();
          seen.dXStepMm = m->GetStepMm(AXIS_X);
          seen.dZRangeMm = (static_cast<double>(m->GetZMax()) - m->GetZMin()) * m->GetStepMm(AXIS_Z);
          const auto inSystem = [&](const CString& unit) {
            return bMetric ? IsMetricLengthUnit(unit) != 0 : IsImperialLengthUnit(unit) != 0;
          };
          seen.bShownInTheUsersSystem = inSystem(m->GetStepUnit(AXIS_X)) && inSystem(m->GetLengthUnit(AXIS_X)) &&
                                        inSystem(m->GetStepUnit(AXIS_Z)) && inSystem(m->GetLengthUnit(AXIS_Z));
        }
      });
      if (!bMetric) script.Grab(DialogPicture(std::string("measurement-") + name + "-imperial"));
      script.Click(IDOK);
      CDialogScriptRunner runner;
      runner.Then(script);
      EXPECT_TRUE(driver->OpenMeasurementDialog(nullptr)) << name;
      EXPECT_GE(seen.nPoints, 8) << name;
      EXPECT_TRUE(seen.bShownInTheUsersSystem) << name << (bMetric ? ", metric" : ", imperial");
    }
    EXPECT_EQ(got[1].nPoints, got[0].nPoints) << name;
    EXPECT_NEAR(got[1].dXStepMm, got[0].dXStepMm, 1e-9 * got[0].dXStepMm) << name << ": X step (mm), imperial against metric";
    EXPECT_NEAR(got[1].dZRangeMm, got[0].dZRangeMm, 1e-9 * got[0].dZRangeMm) << name << ": Z range (mm), imperial against metric";
    EXPECT_GT(got[0].dZRangeMm, 0.0) << name;
  }
}

// A good scan, then the stage falls silent or floods the line: the scan ends with the link's error,
// the good scan's profile is not offered again, and the next good scan works.
TEST_F(GaugeProfilersDialogs, FaultAfterAGoodScanLeavesNoProfileAndSaysWhy) {
  struct Case {
    const char* name;
    int nId;
    bool bFlood;  // else silent
  };
  // Said as every other driver says it: a silent stage is a time-out, a flood a malformed answer.
  const Case cases[] = {{"zolyvelk10 silent", 15, false},   {"zolyvelk10 flood", 15, true},
                        {"zolydata silent", 16, false},     {"zolydata flood", 16, true},
                        {"zolystep silent", 17, false},     {"zolystep flood", 17, true},
                        {"morvatic3p silent", 12, false},   {"morvatic3p flood", 12, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A time-out counts what came before the silence: on a loaded machine a frame already on its way.
    const TFaultEnd failed = c.bFlood ? TFaultEnd{IDS_MEASURE_FAIL_MALFORMED, 1} : TFaultEnd{IDS_MEASURE_FAIL_TIMEOUT};
    std::unique_ptr<CInstrumentInterfaceObject> made(ProfilerServices().m_aConstructors[c.nId](c.nId));
    auto* driver = dynamic_cast<CInstrumentInterfaceObjectType2*>(made.get());
    ASSERT_NE(driver, nullptr);
    Prepare(*driver, c.nId == 17 ? 0.2 : 0.3);
    bool good = false, faulty = true, again = false, ended = false;
    CString status;
    auto scan = [&](CDialog* p, bool& profile) {
      Until([&] { return Enabled(p, IDOK); });
      profile = T2(p)->GetProfile() != nullptr;
    };
    const std::size_t from = m_sim.CommandCount();
    CDialogScript script;
    script.Do([&](CDialog*) { UntilPolled(from); });
    script.Click(IDC_MEAS_START);
    script.Do([&](CDialog* p) { scan(p, good); });
    script.Do([&](CDialog* p) {
      if (c.bFlood)
        m_sim.m_bFlood = true;
      else
        m_sim.m_bSilent = true;
      p->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_MEAS_START, BN_CLICKED), 0);
      // A silent stage's scan ends on its own bound (twice its travel and the silence period); the
      // guard only keeps a run that never ends from hanging the suite.
      ended = UntilGuarded([&] { return !ProfilersText(p, IDC_T2_STATUS).IsEmpty() && !driver->m_bAcquiring; }, 60000);
      status = ProfilersText(p, IDC_T2_STATUS);
      faulty = T2(p)->GetProfile() != nullptr || Enabled(p, IDOK);
      m_sim.m_bFlood = false;
      m_sim.m_bSilent = false;
    });
    script.Do([&](CDialog* p) {
      // The junk still on its way is read before the answer to a question asked after it: two
      // position requests after the fault mean the line is clean again.
      const std::size_t asked = Positions();
      Until([&] { return Positions() >= asked + 2; });
      p->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_MEAS_START, BN_CLICKED), 0);
      scan(p, again);
    });
    script.Click(IDCANCEL);
    CDialogScriptRunner runner;
    runner.Then(script);
    const auto trace = [] {
      std::ifstream log(GetSpyLogPath().ToUtf8());
      return std::string((std::istreambuf_iterator<char>(log)), {});
    };
    const size_t logBefore = trace().size();
    driver->OpenMeasurementDialog(nullptr);
    EXPECT_TRUE(good);
    EXPECT_TRUE(ended);
    ExpectFailureText(failed, status);
    // The run's give-up is in the trace, in the words of its kind. The status line may since say the same
    // of the silent link the dialog goes on polling, with another count.
    const std::string log = trace().substr(logBefore), said = "the run ends without a profile: ";
    const size_t at = log.find(said);
    if (at == std::string::npos) {
      ADD_FAILURE() << "no give-up in the trace: " << log.substr(log.size() > 4000 ? log.size() - 4000 : 0);
    } else {
      const size_t from = at + said.size();
      ExpectFailureText(failed, CString::FromUtf8(log.substr(from, log.find_first_of("\r\n", from) - from)));
    }
    EXPECT_FALSE(faulty);
    EXPECT_TRUE(again);
  }
}

// A stage that keeps sending valid frames and never ends the scan (its values without end, position
// reports in place of values, values trickling slower than the traverse) ends the run on the
// library's bounds: the count, the values' silence, the scan's own time from its start. A scan
// acknowledged before all its values came, or with none, is no measurement either, nor one the stage
// says it stopped midway when no stop awaited that answer. No profile, the reason in the status line
// and the trace, the port free once the dialog closes.
TEST_F(GaugeProfilersDialogs, FaultsEndTheScanWithoutAProfileAndSayWhy) {
  using TDriver = TDriverRow;
  struct TFault {
    const char* fault;
    int nEndless;
    TFaultEnd end;
    int nPointLimit = -1;  // values the stage sends before it acknowledges the scan (-1: all)
    int nMidScanAck = 0;   // an acknowledgement the stage sends halfway through the scan
  };
  const TDriver drivers[] = {{"zolyvelk6", 14}, {"zolyvelk10", 15}, {"zolydata", 16}, {"zolystep", 17}, {"morvatic3p", 12}};
  const TFault faults[] = {
      {"values past the scan's count", CGaugeSimulator::kEndlessValues, {IDS_MEASURE_FAIL_MALFORMED, 1}},
      {"position reports in place of values", CGaugeSimulator::kEndlessReports, {IDS_MEASURE_FAIL_TIMEOUT}},
      {"values trickling past the scan's time", CGaugeSimulator::kEndlessTrickle, {IDS_MEASURE_FAIL_TIMEOUT}},
      {"an acknowledgement after 100 values", CGaugeSimulator::kEndlessNone, {IDS_MEASURE_FAIL_MALFORMED, 1}, 100},
      {"an acknowledgement with no values", CGaugeSimulator::kEndlessNone, {IDS_MEASURE_FAIL_MALFORMED, 1}, 0},
      {"a stop acknowledged midway", CGaugeSimulator::kEndlessNone, {IDS_MEASURE_FAIL_MALFORMED, 1}, -1, 0xEE},
      {"a stop acknowledged midway, the values past the count", CGaugeSimulator::kEndlessValues,
       {IDS_MEASURE_FAIL_MALFORMED, 1}, -1, 0xEE},
  };
  for (const TDriver& d : drivers) {
    for (const TFault& f : faults) {
      std::unique_ptr<CInstrumentInterfaceObject> made(ProfilerServices().m_aConstructors[d.nId](d.nId));
      auto* driver = dynamic_cast<CInstrumentInterfaceObjectType2*>(made.get());
      ASSERT_NE(driver, nullptr) << d.name;
      Prepare(*driver, d.nId == 17 ? 0.2 : 0.3);
      if (d.nId == 14) {
        // The Zolyvelk 6 reads its speed from its switches: 2.5 mm/s.
        m_sim.m_nKey = 0xC3;
        CRegistryHelpers::WriteRegistryString(HKEY_LOCAL_MACHINE, driver->GetSection(), u"Speed", u"2.5 mm/s");
      }
      bool finished = false, profile = true;
      CString status;
      const std::size_t from = m_sim.CommandCount();
      CDialogScript script;
      script.Do([&](CDialog*) {
        UntilPolled(from);
        m_sim.m_nEndless = f.nEndless;
        m_sim.m_nScanPointLimit = f.nPointLimit;
        m_sim.m_nMidScanAck = f.nMidScanAck;
      });
      script.Click(IDC_MEAS_START);
      script.Do([&](CDialog* p) {
        // The guard only keeps a run that never ends from hanging the suite.
        finished = UntilGuarded([&] { return !driver->m_bAcquiring && !ProfilersText(p, IDC_T2_STATUS).IsEmpty(); }, 120000);
        status = ProfilersText(p, IDC_T2_STATUS);
        profile = T2(p)->GetProfile() != nullptr || Enabled(p, IDOK);
        m_sim.m_nEndless = CGaugeSimulator::kEndlessNone;
        m_sim.m_nScanPointLimit = -1;
        m_sim.m_nMidScanAck = 0;
      });
      script.Click(IDCANCEL);
      CDialogScriptRunner runner;
      runner.Then(script);
      const size_t logBefore = SpyLogText().size();
      driver->OpenMeasurementDialog(nullptr);
      m_sim.m_nKey = 0xFF;
      ExpectFaultEnd(f.fault, d.name, f.end, finished, profile, status, SpyLogText().substr(logBefore),
                     PortFree(m_sim.SlavePath()));
    }
  }
}

// The stop that follows a profile, answered by a starved stage only midway through the next scan
// (past the library's count-down for it), leaves that scan its profile: every registered driver of
// the gauge library.
TEST_F(GaugeProfilersDialogs, AStopAnsweredLateLeavesTheNextScanItsProfile) {
  const std::vector<int> ids = Type2DriverIds();
  EXPECT_FALSE(ids.empty());
  for (const int id : ids) {
    std::unique_ptr<CInstrumentInterfaceObject> made(ProfilerServices().m_aConstructors[id](id));
    auto* driver = dynamic_cast<CInstrumentInterfaceObjectType2*>(made.get());
    SCOPED_TRACE(driver->GetName().ToUtf8());
    Prepare(*driver, id == 17 ? 0.2 : 0.3);
    if (id == 14) {
      m_sim.m_nKey = 0xC3;
      CRegistryHelpers::WriteRegistryString(HKEY_LOCAL_MACHINE, driver->GetSection(), u"Speed", u"2.5 mm/s");
    }
    bool first = false, second = false, heldStop = false;
    int scans = 0;
    CString status;
    const auto scanned = [&](CDialog* p) {
      return Until([&] { return !driver->m_bAcquiring && Enabled(p, IDCANCEL); }) &&
             T2(p)->GetProfile() != nullptr && Enabled(p, IDOK);
    };
    const std::size_t from = m_sim.CommandCount();
    CDialogScript script;
    script.Do([&](CDialog* p) {
      UntilPolled(from);
      if (p->GetDlgItem(IDC_T2_AUTO_REVERSE)) p->CheckDlgButton(IDC_T2_AUTO_REVERSE, BST_UNCHECKED);
      m_sim.m_bLateStopAck = true;
    });
    script.Click(IDC_MEAS_START);
    script.Do([&](CDialog* p) {
      first = scanned(p);
      // The stop that ends the run went out and waits for its answer; the next run's are answered.
      heldStop = Until([&] { return m_sim.HeldStopAcks() > 0; });
      m_sim.m_bLateStopAck = false;
      scans = m_sim.m_nScans.load();
    });
    script.Click(IDC_MEAS_START);
    script.Do([&](CDialog* p) {
      second = scanned(p) && m_sim.m_nScans.load() > scans && m_sim.HeldStopAcks() == 0;
      status = ProfilersText(p, IDC_T2_STATUS);
    });
    script.Click(IDCANCEL);
    CDialogScriptRunner runner;
    runner.Then(script);
    const size_t logBefore = SpyLogText().size();
    driver->OpenMeasurementDialog(nullptr);
    m_sim.m_nKey = 0xFF;
    m_sim.m_bLateStopAck = false;
    const std::string trace = SpyLogText().substr(logBefore);
    EXPECT_TRUE(first);
    EXPECT_TRUE(heldStop);
    EXPECT_TRUE(second);
    // The first run's profile stays shown whatever becomes of the second: its end says what it gave.
    EXPECT_EQ(status.ToUtf8(), "");
    EXPECT_EQ(trace.find(" ends"), std::string::npos) << trace.substr(trace.size() > 3000 ? trace.size() - 3000 : 0);
  }
}

// Good runs a stage may give that outlast the library's silence period: silent over its run-up before
// its first value, or silent during a return move until it ends. Each ends with its profile, the
// return carried out to its end, and nothing said.
TEST_F(GaugeProfilersDialogs, SilentRunUpsAndLongReturnsEndWithTheirProfile) {
  struct Case {
    const char* name;
    int nId;
    double dLengthMm;
    bool bReturn;  // else a silent run-up
  };
  const Case cases[] = {{"zolyvelk6 run-up", 14, 3.0, false},      {"zolyvelk10 run-up", 15, 3.0, false},
                        {"zolydata run-up", 16, 3.0, false},       {"zolystep run-up", 17, 0.4, false},
                        {"morvatic3p run-up", 12, 3.0, false},     {"zolyvelk6 return at 0.05 mm/s", 14, 0.3, true},
                        {"zolystep return at 0.1 mm/s", 17, 0.4, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<CInstrumentInterfaceObject> made(ProfilerServices().m_aConstructors[c.nId](c.nId));
    auto* driver = dynamic_cast<CInstrumentInterfaceObjectType2*>(made.get());
    ASSERT_NE(driver, nullptr);
    Prepare(*driver, c.dLengthMm);
    if (c.nId == 14) {
      m_sim.m_nKey = 0xC3;
      CRegistryHelpers::WriteRegistryString(HKEY_LOCAL_MACHINE, driver->GetSection(), u"Speed",
                                            c.bReturn ? u"0.05 mm/s" : u"2.5 mm/s");
    }
    m_sim.m_bPaced = c.bReturn;
    m_sim.m_bSilentRunUp = !c.bReturn;
    m_sim.m_nMoves = 0;
    bool ended = false, profile = false;
    CString status;
    const std::size_t from = m_sim.CommandCount();
    CDialogScript script;
    script.Do([&](CDialog* p) {
      UntilPolled(from);
      if (p->GetDlgItem(IDC_T2_AUTO_REVERSE))
        p->CheckDlgButton(IDC_T2_AUTO_REVERSE, c.bReturn ? BST_CHECKED : BST_UNCHECKED);
    });
    script.Click(IDC_MEAS_START);
    script.Do([&](CDialog* p) {
      // The guard only keeps a run that never ends from hanging the suite.
      ended = UntilGuarded([&] { return !driver->m_bAcquiring && Enabled(p, IDCANCEL); }, 120000);
      profile = T2(p)->GetProfile() != nullptr && Enabled(p, IDOK);
      status = ProfilersText(p, IDC_T2_STATUS);
    });
    script.Click(IDCANCEL);
    CDialogScriptRunner runner;
    runner.Then(script);
    const size_t logBefore = SpyLogText().size();
    driver->OpenMeasurementDialog(nullptr);
    m_sim.m_nKey = 0xFF;
    m_sim.m_bPaced = false;
    m_sim.m_bSilentRunUp = false;
    const std::string trace = SpyLogText().substr(logBefore);
    EXPECT_TRUE(ended);
    EXPECT_TRUE(profile);
    EXPECT_EQ(status.ToUtf8(), "");
    EXPECT_EQ(trace.find(" ends"), std::string::npos) << trace.substr(trace.size() > 3000 ? trace.size() - 3000 : 0);
    EXPECT_EQ(m_sim.m_nMoves.load(), c.bReturn ? 1 : 0);
  }
}

// A stage that hangs up mid-scan and comes back (the instrument reconnected on its port): the run
// ends with its reason, and the next Start of the same dialog measures again.
TEST_F(GaugeProfilersDialogs, AHangUpMidScanLeavesTheNextStartWorking) {
  const TDriverRow drivers[] = {{"zolyvelk6", 14}, {"zolyvelk10", 15}, {"zolydata", 16}, {"zolystep", 17}, {"morvatic3p", 12}};
  for (const TDriverRow& d : drivers) {
    SCOPED_TRACE(d.name);
    CGaugeSimulator first(1);
    first.m_bStage = true;
    first.m_bDriftAltitude = false;
    first.m_bPaced = true;
    first.m_nPorts[1] = 0x20;
    first.m_nPorts[3] = 0x40;
    first.m_nKey = d.nId == 14 ? 0xC3 : 0xFF;
    const short port = first.MapToComPort();
    CGaugeSimulator back(1);
    back.m_bStage = true;
    back.m_bDriftAltitude = false;
    back.m_nPorts[1] = 0x20;
    back.m_nPorts[3] = 0x40;
    back.m_nKey = first.m_nKey.load();
    std::unique_ptr<CInstrumentInterfaceObject> made(ProfilerServices().m_aConstructors[d.nId](d.nId));
    auto* driver = dynamic_cast<CInstrumentInterfaceObjectType2*>(made.get());
    ASSERT_NE(driver, nullptr);
    Prepare(*driver, d.nId == 17 ? 0.2 : 0.3);
    ShellWriteProfileInt(driver->GetSection(), u"ComPort", port - 1);
    driver->m_nComPort = port - 1;
    if (d.nId == 14) CRegistryHelpers::WriteRegistryString(HKEY_LOCAL_MACHINE, driver->GetSection(), u"Speed", u"0.05 mm/s");
    bool hungUp = false, failed = false, again = false;
    CString status;
    CDialogScript script;
    script.Do([&](CDialog* p) {
      QTestPumpWhileGaugeMoves(first, [&] { return first.CommandCount() > 4; });
      if (p->GetDlgItem(IDC_T2_AUTO_REVERSE)) p->CheckDlgButton(IDC_T2_AUTO_REVERSE, BST_UNCHECKED);
    });
    script.Do([&](CDialog* p) {
      // The stage hangs up once half the scan's values are out, so the scan is cut whatever the pace.
      first.m_bHangUpMidScan = true;
      p->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_MEAS_START, BN_CLICKED), 0);
      hungUp = UntilGuarded([&] { return first.m_bHungUp.load(); }, 60000) && first.m_nScans == 0;
      failed = UntilGuarded([&] { return !driver->m_bAcquiring && !ProfilersText(p, IDC_T2_STATUS).IsEmpty(); }, 120000) &&
               T2(p)->GetProfile() == nullptr;
      status = ProfilersText(p, IDC_T2_STATUS);
      back.MapToComPort(port);
      p->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_MEAS_START, BN_CLICKED), 0);
      again = QTestPumpWhileGaugeMoves(back, [&] { return !driver->m_bAcquiring && Enabled(p, IDOK); }) &&
              T2(p)->GetProfile() != nullptr;
    });
    script.Click(IDCANCEL);
    CDialogScriptRunner runner;
    runner.Then(script);
    CMessageBoxRecorder boxes(IDOK);
    driver->OpenMeasurementDialog(nullptr);
    EXPECT_TRUE(hungUp);
    EXPECT_TRUE(failed) << status.ToUtf8();
    EXPECT_TRUE(again);
  }
}

// "Connection" offers what the instrument has: the protocol for the Zolyvelk 10, the mains frequency
// for the ZolyStep, whose speed falls back to the default of the new frequency.
TEST_F(GaugeProfilersDialogs, ConnectionOffersProtocolOrFrequency) {
  // Ports that select no ZolyStep speed: the label stays what the dialog sets.
  m_sim.m_nPorts[1] = 0;
  m_sim.m_nPorts[3] = 0;
  struct Case {
    int nId;
    UINT nRadio;
    bool bProtocol, bFrequency;
    const char16_t* speedAfter;
    double dSpeedCalibration;  // of the speed after
  };
  // The ZolyStep's default speed at 60 Hz has a calibration of its own.
  const CString record = u"Profilers\\ZolyStep\\SpeedCalibration\\0.030 mm/s";
  CRegistryHelpers::WriteRegistryInt(HKEY_LOCAL_MACHINE, record, u"Status", 2);
  CRegistryHelpers::WriteRegistryDouble(HKEY_LOCAL_MACHINE, record, u"Value", 1.25);
  for (const Case& c : {Case{16, IDC_CONNECTION_TYPE2, true, false, u"x 2", 1.0},
                        Case{17, IDC_CONNECTION_60HZ, false, true, u"0.030 mm/s", 1.25}}) {
    std::unique_ptr<CInstrumentInterfaceObject> made(ProfilerServices().m_aConstructors[c.nId](c.nId));
    auto* driver = dynamic_cast<CInstrumentInterfaceObjectType2*>(made.get());
    ASSERT_NE(driver, nullptr);
    Prepare(*driver, 1.0);
    BOOL protocol = FALSE, frequency = FALSE;
    CString speed;
    double speedCalibration = 0.0;
    CDialogScript outer;
    outer.Do([&](CDialog* p) {
      p->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_T2_CONNECTION, BN_CLICKED), 0);
      speed = ProfilersText(p, IDC_T2_SPEED_TEXT);
      speedCalibration = T2(p)->m_dSpeedCalibration;
    });
    outer.Click(IDCANCEL);
    CDialogScript connection;
    connection.Do([&](CDialog* p) {
      protocol = Enabled(p, IDC_CONNECTION_TYPE2);
      frequency = Enabled(p, IDC_CONNECTION_60HZ);
      QTestClickRadio(p, c.nRadio);
    });
    connection.Click(IDOK);
    CDialogScriptRunner runner;
    runner.Then(outer).Then(connection);
    EXPECT_TRUE(driver->OpenMeasurementDialog(nullptr));
    EXPECT_EQ(protocol, c.bProtocol ? TRUE : FALSE) << c.nId;
    EXPECT_EQ(frequency, c.bFrequency ? TRUE : FALSE) << c.nId;
    EXPECT_EQ(speed, CString(c.speedAfter)) << c.nId;
    EXPECT_DOUBLE_EQ(speedCalibration, c.dSpeedCalibration) << c.nId;
    if (c.bProtocol) {
      EXPECT_EQ(driver->m_nComProtocol, 2);
      EXPECT_EQ(CIIZolyVelk10(1).m_nComProtocol, 2);  // kept for the next session
    }
    if (c.bFrequency) EXPECT_EQ(driver->m_nComFrequency, 60);
  }
}

// The answer to the last poll before a run may be handled once the run's scan has begun (a busy
// machine runs the dialog late): the scan keeps every value it had received, on every gauge driver.
TEST_F(GaugeProfilersDialogs, AnAltitudeAnsweredOnceTheScanRunsLeavesItsValues) {
  const std::vector<int> ids = Type2DriverIds();
  EXPECT_FALSE(ids.empty());
  // At the scan's own pace, so that it is still under way when the answer is handled.
  m_sim.m_bPaced = true;
  for (const int id : ids) {
    std::unique_ptr<CInstrumentInterfaceObject> made(ProfilerServices().m_aConstructors[id](id));
    auto* driver = dynamic_cast<CInstrumentInterfaceObjectType2*>(made.get());
    SCOPED_TRACE(driver->GetName().ToUtf8());
    Prepare(*driver, id == 17 ? 0.2 : 2.0);
    if (id == 14) {
      m_sim.m_nKey = 0xC3;
      CRegistryHelpers::WriteRegistryString(HKEY_LOCAL_MACHINE, driver->GetSection(), u"Speed", u"2.5 mm/s");
    }
    bool underWay = false, scanned = false, profile = false;
    CString status;
    const std::size_t from = m_sim.CommandCount();
    CDialogScript script;
    script.Do([&](CDialog* p) {
      UntilPolled(from);
      if (p->GetDlgItem(IDC_T2_AUTO_REVERSE)) p->CheckDlgButton(IDC_T2_AUTO_REVERSE, BST_UNCHECKED);
    });
    script.Click(IDC_MEAS_START);
    script.Do([&](CDialog* p) {
      const int scans = m_sim.m_nScans.load();
      const std::uint64_t started = m_sim.StageProgress();
      // The scan taken and a few of its values out, read by the library's next cycles.
      Until([&] { return m_sim.StageProgress() >= started + 4 || m_sim.m_nScans.load() > scans; });
      QTestPumpUntil([] { return false; }, 200);
      underWay = m_sim.m_nScans.load() == scans && driver->m_bAcquiring;
      p->SendMessage(WM_GAUGE_ALTITUDE, 0, 0);
      scanned = Until([&] { return !driver->m_bAcquiring && Enabled(p, IDCANCEL); });
      profile = T2(p)->GetProfile() != nullptr && Enabled(p, IDOK);
      status = ProfilersText(p, IDC_T2_STATUS);
    });
    script.Click(IDCANCEL);
    CDialogScriptRunner runner;
    runner.Then(script);
    CMessageBoxRecorder boxes(IDOK);
    driver->OpenMeasurementDialog(nullptr);
    m_sim.m_nKey = 0xFF;
    EXPECT_TRUE(underWay);
    EXPECT_TRUE(scanned);
    EXPECT_TRUE(profile) << status.ToUtf8();
    EXPECT_EQ(status.ToUtf8(), "");
  }
  m_sim.m_bPaced = false;
}

// After a run that failed, a stage that takes no command while its gauge keeps streaming altitudes
// (the line is never silent, so the library never reports it so): a position request goes unanswered
// and ends unconfirmed, and the dialog goes on asking, as it does once the stage answers again. Every
// registered driver of the gauge library.
TEST_F(GaugeProfilersDialogs, PollsGoOnAfterAFailedRunWhateverTheStageLeavesUnanswered) {
  const std::vector<int> ids = Type2DriverIds();
  EXPECT_FALSE(ids.empty());
  // The position and altitude requests that reached the stage.
  const auto polls = [&] {
    std::size_t n = 0;
    for (const TSimCommand& c : m_sim.Commands())
      n += c.frame.empty() ? c.nAddress == 0x1E : c.frame[16] == 0x78;
    return n;
  };
  for (const int id : ids) {
    std::unique_ptr<CInstrumentInterfaceObject> made(ProfilerServices().m_aConstructors[id](id));
    auto* driver = dynamic_cast<CInstrumentInterfaceObjectType2*>(made.get());
    SCOPED_TRACE(driver->GetName().ToUtf8());
    Prepare(*driver, id == 17 ? 0.2 : 0.3);
    bool failed = false, unanswered = false, answered = false;
    std::size_t askedUnanswered = 0, askedAnswered = 0;
    const std::size_t from = m_sim.CommandCount();
    CDialogScript script;
    script.Do([&](CDialog* p) {
      UntilPolled(from);
      m_sim.m_bSilent = true;
      p->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_MEAS_START, BN_CLICKED), 0);
      // The guard only keeps a run that never ends from hanging the suite.
      failed = UntilGuarded([&] { return !driver->m_bAcquiring && !ProfilersText(p, IDC_T2_STATUS).IsEmpty(); }, 60000);
    });
    script.Do([&](CDialog*) {
      m_sim.m_bAltitudeStream = true;
      // Well past one request of each kind: a position request left unanswered is among them.
      const std::size_t before = polls();
      unanswered = UntilGuarded([&] { return polls() >= before + 6; }, 30000);
      askedUnanswered = polls() - before;
      m_sim.m_bAltitudeStream = false;
      m_sim.m_bSilent = false;
    });
    script.Do([&](CDialog*) {
      const std::size_t before = polls();
      answered = UntilGuarded([&] { return polls() >= before + 6; }, 30000);
      askedAnswered = polls() - before;
    });
    script.Click(IDCANCEL);
    CDialogScriptRunner runner;
    runner.Then(script);
    CMessageBoxRecorder boxes(IDOK);
    driver->OpenMeasurementDialog(nullptr);
    m_sim.m_bSilent = false;
    m_sim.m_bAltitudeStream = false;
    EXPECT_TRUE(failed);
    EXPECT_TRUE(unanswered) << askedUnanswered << " requests while the stage took none";
    EXPECT_TRUE(answered) << askedAnswered << " requests once the stage answered again";
  }
}

// The gauge-library profilers' calibration: the starting distance found on crafted profiles, the
// records that validation writes (and those it leaves), a grouped write interrupted, and the dialog
// opened through its driver against the stage simulator.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "ComputationSettings.h"
#include "DialogPictures.h"
#include "DialogTestKit.h"
#include "../../tests/FaultTable.h"
#include "GaugeWaits.h"
#include "GaugeSimulator.h"
#include "IICalibrationGaugeDlgs.h"
#include "IIProfilersCalibrationDlg.h"
#include "IIMeasurementZolyStepDlg.h"
#include "IIZolyStep.h"
#include "IIZolyVelk6.h"
#include "InstrumentDialogsRegistry.h"
#include "KXMatrix16.h"
#include "ProfileAccess.h"
#include "Registry.h"
#include "RegistryGroup.h"
#include "RegistryHelpers.h"
#include "TestInput.h"
#include "SpyLog.h"
#include "StepDetection.h"
#include "Units.h"
#include "resource.h"

namespace {

const CString kCalSection = u"Profilers\\Zolyvelk 6";

// Removes the section under both roots, since a value left in either could reach the next test. A
// root that cannot be opened is skipped, and the result of the deletion is ignored because the
// section may not exist yet.
void ClearCalibrationSection() {
  for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
    HKEY app = nullptr;
    if (CRegistryHelpers::OpenAppRegistryKey(root, &app, KEY_ALL_ACCESS)) {
      RegDeleteTree(app, kCalSection);
      RegCloseKey(app);
    }
  }
}

// Makes a profile of one row with a step of 0.001 mm, so one point is one micrometre and a
// sample's index is also its distance in µm. The Z range is recomputed after the samples are
// written, as it depends on them.
std::unique_ptr<CKXMatrix16> CraftedProfile(const std::vector<LONG>& samples) {
  auto profile = std::make_unique<CKXMatrix16>(static_cast<int>(samples.size()), 1);
  for (std::size_t i = 0; i < samples.size(); ++i) profile->GetSamples()[i] = samples[i];
  profile->SetStep(AXIS_X, 0.001);
  profile->SetStepUnit(AXIS_X, u"mm");
  profile->RecomputeZRange();
  return profile;
}

// n samples of 0, then from index nEdge on, nHeight.
std::vector<LONG> FlatThenEdge(int n, int nEdge, LONG nHeight) {
  // For example n = 8 and nEdge = 7 give seven zeros and a single raised sample. With nEdge at or
  // beyond n the profile stays flat.
  std::vector<LONG> v(static_cast<std::size_t>(n), 0);
  for (int i = nEdge; i < n; ++i) v[static_cast<std::size_t>(i)] = nHeight;
  return v;
}

// One calibration record as stored. In these tests status 1 means not calibrated, 2 calibrated by
// the user and 3 a value taken over by default from another calibration.
struct TRecord {
  int nStatus;
  double dValue;
  CString strDate;
};

// The fallbacks make an absent record read as status 1 and value 1.0. The cases where validation
// must write nothing rely on this: after clearing, they expect exactly 1 and 1.0.
TRecord ReadRecord(const CString& strKey) {
  return {CRegistryHelpers::ReadRegistryInt(HKEY_LOCAL_MACHINE, strKey, u"Status", 1),
          CRegistryHelpers::ReadRegistryDouble(HKEY_LOCAL_MACHINE, strKey, u"Value", 1.0),
          CRegistryHelpers::ReadRegistryString(HKEY_LOCAL_MACHINE, strKey, u"Date", CString())};
}

// Store hook that refuses each store as if the disk were full, whatever its argument.
LONG FailEveryStore(const std::string&) { return ERROR_DISK_FULL; }

}  // namespace

TEST(ProfilersCalibration, StartingDistanceOnCraftedProfiles) {
  struct Case {
    const char* what;
    std::vector<LONG> samples;
    double dExpectedUm;
  };
  std::vector<LONG> noisy(100, 0);
  // Alternates 4 and 0: neighbouring samples differ by 4 counts, below the threshold, so no edge
  // may be found anywhere.
  for (std::size_t i = 0; i < noisy.size(); i += 2) noisy[i] = 4;
  // The pair brackets the threshold: a jump of 6 counts is an edge and one of 5 is not, so the
  // comparison is strictly greater than 5.
  std::vector<LONG> noisyStep6 = FlatThenEdge(100, 50, 6), noisyStep5 = FlatThenEdge(100, 50, 5);
  // Where an edge is found, the expected distance lies two points past its index: 60 gives 62, 50
  // gives 52 and 30 gives 32, in µm at 1 µm a point. A result of 0 stands for no distance found,
  // as for the flat, noisy and 8-point profiles.
  const Case cases[] = {
      {"flat then an edge", FlatThenEdge(100, 60, 1000), 62},
      {"flat only", std::vector<LONG>(100, 0), 0},
      {"noise within the threshold of 5", noisy, 0},
      {"a step of 6 counts over a flat run", noisyStep6, 52},
      {"a step of 5 counts is no edge", noisyStep5, 0},
      {"8 points", FlatThenEdge(8, 7, 100), 0},
      {"49 points", FlatThenEdge(49, 30, 100), 32},
      {"no flat run", [] {
         std::vector<LONG> v(100);
         // A ramp of 100 counts a point: each step exceeds the threshold, but no flat stretch
         // precedes one, so there is no starting point to measure from.
         for (std::size_t i = 0; i < v.size(); ++i) v[i] = static_cast<LONG>(i * 100);
         return v;
       }(), 0},
  };
  for (const Case& c : cases) {
    const auto profile = CraftedProfile(c.samples);
    EXPECT_NEAR(CIIProfilersCalibrationDlg::DetectStartingDistance(profile.get()), c.dExpectedUm, 1e-9) << c.what;
  }
}

// Calls the Validate methods on a dialog that is never opened. They work from the members set
// here: the driver, the stylus, the magnification and the speed, from which the record keys are
// built. The section is cleared before and after, so records pass neither in nor out.
class ProfilersCalibrationRecords : public testing::Test {
 protected:
  void SetUp() override {
    ClearCalibrationSection();
    dlg.m_pDriver = &driver;
    dlg.m_nCurrentStylus = 1;
    dlg.m_strAmplification = u"x 100";
    dlg.m_strSpeed = u"1 mm/s";
  }
  void TearDown() override { ClearCalibrationSection(); }
  // Declared before dlg, which keeps a pointer to it, and so destroyed after it.
  CIIZolyVelk6 driver;
  CIIProfilersCalibrationDlg dlg{IDD_PROFILERS_CALIBRATION, nullptr};
};

TEST_F(ProfilersCalibrationRecords, StartingDistanceFirstAtOneSpeedThenAnother) {
  // The distance is validated at 1 mm/s: that speed gets status 2, and the driver's other speeds
  // get the same 12.5 with status 3.
  dlg.m_dExpected = 12.5;
  dlg.ValidateStartingDistance();
  const CString today = CIIProfilersCalibrationDlg::CalibrationDate();
  CStringArray speeds;
  driver.GetSpeeds(speeds);
  for (INT_PTR i = 0; i < speeds.GetSize(); ++i) {
    const TRecord r = ReadRecord(dlg.GetDistanceKey(speeds[i]));
    EXPECT_EQ(r.nStatus, speeds[i] == u"1 mm/s" ? 2 : 3) << speeds[i].ToUtf8();
    EXPECT_DOUBLE_EQ(r.dValue, 12.5) << speeds[i].ToUtf8();
    EXPECT_EQ(r.strDate, today) << speeds[i].ToUtf8();
  }
  // A later calibration elsewhere leaves the first one alone and renews the defaults.
  dlg.m_strSpeed = u"0.1 mm/s";
  dlg.m_dExpected = 20.0;
  dlg.ValidateStartingDistance();
  struct Case {
    const char16_t* speed;
    int nStatus;
    double dValue;
  };
  // After the second validation 1 mm/s keeps its own 12.5, 0.1 mm/s changes from a default of 12.5
  // to its own 20, and 2.5 mm/s, still a default, follows the latest value from 12.5 to 20.
  for (const Case& c : {Case{u"1 mm/s", 2, 12.5}, Case{u"0.1 mm/s", 2, 20.0}, Case{u"2.5 mm/s", 3, 20.0}}) {
    const TRecord r = ReadRecord(dlg.GetDistanceKey(c.speed));
    EXPECT_EQ(r.nStatus, c.nStatus) << CString(c.speed).ToUtf8();
    EXPECT_DOUBLE_EQ(r.dValue, c.dValue) << CString(c.speed).ToUtf8();
  }
  // The date must end in a comma, a space and a four-digit year: in "May 01, 2026" the last six
  // characters are ", 2026", so ", 20" is found at the length minus 6.
  EXPECT_EQ(today.Find(u", 20"), today.GetLength() - 6);
}

TEST_F(ProfilersCalibrationRecords, SpeedAndMagnificationNeedAStartingDistanceAndAMeasuredValue) {
  struct Case {
    const char* what;
    // Put straight into the dialog's m_Distance, not into the registry; with status 1 validation
    // must refuse to write.
    int nDistanceStatus;
    int nKind;
    double dMeasured, dExpected;
    int nStatus;  // of the current record afterwards
    double dValue;
  };
  // The two factors are opposite ratios. Speed is measured over expected, 100 / 80 = 1.25;
  // magnification is expected over measured, 1.0 / 0.5 = 2.0. A measured 0 must write nothing: it
  // would make the speed factor 0 and the magnification factor a division by zero.
  const Case cases[] = {
      {"speed without a starting distance", 1, CALIBRATION_SPEED, 100, 80, 1, 1.0},
      {"speed with Sm 0", 2, CALIBRATION_SPEED, 0, 80, 1, 1.0},
      {"speed", 2, CALIBRATION_SPEED, 100, 80, 2, 1.25},
      {"magnification without a starting distance", 1, CALIBRATION_MAGNIFICATION, 0.5, 1.0, 1, 1.0},
      {"magnification with Ra 0", 2, CALIBRATION_MAGNIFICATION, 0, 1.0, 1, 1.0},
      {"magnification", 2, CALIBRATION_MAGNIFICATION, 0.5, 1.0, 2, 2.0},
  };
  for (const Case& c : cases) {
    // Clearing at the start of a case, not at its end, leaves the records of the last case for the
    // neighbour check after the loop. The successful magnification case must therefore stay last.
    ClearCalibrationSection();
    dlg.m_Distance.nStatus = c.nDistanceStatus;
    dlg.m_dMeasured = c.dMeasured;
    dlg.m_dExpected = c.dExpected;
    if (c.nKind == CALIBRATION_SPEED) {
      dlg.ValidateSpeedCalibration();
    } else {
      dlg.ValidateMagnificationCalibration();
    }
    // Both keys are built from the dialog's current speed or magnification, which the fixture sets
    // and the cases do not change.
    const CString key = c.nKind == CALIBRATION_SPEED ? dlg.GetSpeedKey() : dlg.GetAmplificationKey();
    const TRecord r = ReadRecord(key);
    EXPECT_EQ(r.nStatus, c.nStatus) << c.what;
    EXPECT_DOUBLE_EQ(r.dValue, c.dValue) << c.what;
  }
  // The neighbours of "x 100" took the last magnification by default; the others nothing.
  struct Neighbour {
    const char16_t* label;
    int nStatus;
  };
  // Calibrating "x 100" passes its factor on to x 200 and x 500 as a default; x 1000 is outside
  // that group and must still read as absent.
  for (const Neighbour& n : {Neighbour{u"x 200", 3}, Neighbour{u"x 500", 3}, Neighbour{u"x 1000", 1}})
    EXPECT_EQ(ReadRecord(dlg.GetAmplificationKey(n.label)).nStatus, n.nStatus) << CString(n.label).ToUtf8();
}

TEST_F(ProfilersCalibrationRecords, AnInterruptedRecordWriteLeavesTheOldRecordWhole) {
  const CString key = dlg.GetSpeedKey();
  // The first record is stored normally, as the state the failed write has to leave untouched.
  ASSERT_TRUE(CIIProfilersCalibrationDlg::WriteCalibrationRecord(key, 2, u"May 01, 2026", 1.5));
  // The hook is global, so it is set around this single write and taken off at once; otherwise it
  // would also act on later tests.
  QRegistrySetStoreHook(&FailEveryStore);
  EXPECT_FALSE(CIIProfilersCalibrationDlg::WriteCalibrationRecord(key, 3, u"June 02, 2026", 0.75));
  QRegistrySetStoreHook(nullptr);
  const TRecord r = ReadRecord(key);
  // The three fields are checked together because the second write differs in all of them: a
  // partial write would show as a mix, such as status 3 beside the value 1.5.
  EXPECT_EQ(r.nStatus, 2);
  EXPECT_DOUBLE_EQ(r.dValue, 1.5);
  EXPECT_EQ(r.strDate, CString(u"May 01, 2026"));
}

// The step height calibrates the ZolyStep's vertical scale: validated, it is the current
// magnification's factor, its neighbours take it by default, and the measurement scans read it back.
TEST(ProfilersCalibration, ZolyStepStepHeightIsTheMagnificationFactorOfLaterScans) {
  CIIZolyStep driver;
  // Clears the machine root alone, which is where ReadRecord looks.
  const auto clear = [&] {
    HKEY app = nullptr;
    if (CRegistryHelpers::OpenAppRegistryKey(HKEY_LOCAL_MACHINE, &app, KEY_ALL_ACCESS)) {
      RegDeleteTree(app, driver.GetSection());
      RegCloseKey(app);
    }
  };
  struct Case {
    const char* what;
    int nDistanceStatus;
    double dMeasured, dExpected;
    int nStatus;
    double dValue;
  };
  // The factor is expected over measured: 1.0 / 0.8 = 1.25. In the first row the measured 0.95 is
  // usable, so the missing starting distance alone causes the refusal; in the second it is the
  // height of 0.
  const Case cases[] = {
      {"without a starting distance", 1, 0.95, 1.0, 1, 1.0},
      {"a step that could not be measured", 2, 0.0, 1.0, 1, 1.0},
      {"a step of 0.8 for 1", 2, 0.8, 1.0, 2, 1.25},
  };
  for (const Case& c : cases) {
    // Cleared before each case, so the records of the last, successful one remain for the
    // neighbour check below.
    clear();
    CIICalibrationZolyStepDlg dlg{IDD_PROFILERS_CALIBRATION, nullptr};
    dlg.m_pDriver = &driver;
    dlg.m_nCurrentStylus = 1;
    dlg.m_strAmplification = u"5 x 10.000";
    dlg.m_Distance.nStatus = c.nDistanceStatus;
    dlg.m_dMeasured = c.dMeasured;
    dlg.m_dExpected = c.dExpected;
    dlg.ValidateFourthCalibration();
    const TRecord r = ReadRecord(dlg.GetAmplificationKey());
    EXPECT_EQ(r.nStatus, c.nStatus) << c.what;
    EXPECT_DOUBLE_EQ(r.dValue, c.dValue) << c.what;
    // A measurement dialog with the same driver, stylus and magnification must load the factor
    // just validated, or 1.0 where validation was refused. This ties the key the calibration
    // writes to the key the measurement reads.
    CIIMeasurementZolyStepDlg measurement{IDD_MEASUREMENT_TYPE2, nullptr, TRUE};
    measurement.m_pDriver = &driver;
    measurement.m_nCurrentStylus = 1;
    measurement.m_strAmplification = u"5 x 10.000";
    measurement.LoadCalibrationInfo();
    EXPECT_DOUBLE_EQ(measurement.m_Amplification.dValue, c.dValue) << c.what;
  }
  // No magnification is set on this dialog: the keys below take the label as an argument and need
  // just the driver and the stylus.
  CIICalibrationZolyStepDlg dlg{IDD_PROFILERS_CALIBRATION, nullptr};
  dlg.m_pDriver = &driver;
  dlg.m_nCurrentStylus = 1;
  struct Neighbour {
    const char16_t* label;
    int nStatus;
  };
  // Calibrating "5 x 10.000" passes a default on to the labels starting with 1 x and 2 x at 10.000
  // and 100.000. The other two labels starting with 5 x get nothing and still read as absent.
  for (const Neighbour& n : {Neighbour{u"1 x 10.000", 3}, Neighbour{u"2 x 10.000", 3}, Neighbour{u"1 x 100.000", 3},
                             Neighbour{u"2 x 100.000", 3}, Neighbour{u"5 x 1000", 1}, Neighbour{u"5 x 100.000", 1}})
    EXPECT_EQ(ReadRecord(dlg.GetAmplificationKey(n.label)).nStatus, n.nStatus) << CString(n.label).ToUtf8();
  clear();
}

// Through the program's routing with the stage simulator: the starting distance first, then the
// other kinds with the ranges of their expected values.
TEST(ProfilersCalibrationDialog, StartingDistanceFirstThenTheKindsAndTheirRanges) {
  ClearCalibrationSection();
  RegisterInstruments();
  CGaugeSimulator sim{1};
  sim.m_bStage = true;
  sim.m_bDriftAltitude = false;
  sim.m_nPorts[1] = 0x30;
  sim.m_nKey = 0xC3;
  // A scan of 2 mm at 1 µm a point has 2000 intervals and so 2001 points, matching the length set
  // in the first script step.
  sim.m_nScanPointLimit = 2001;
  CIIZolyVelk6 driver;
  // MapToComPort counts from 1 and the setting from 0. It is written after the clearing above,
  // which deletes the same section and would take the port with it.
  ShellWriteProfileInt(kCalSection, u"ComPort", sim.MapToComPort() - 1);
  driver.m_nComPort = static_cast<int>(ShellGetProfileInt(kCalSection, u"ComPort", 0));
  // Set before the dialog opens, as the record checked at the end is the one for this speed.
  CRegistryHelpers::WriteRegistryString(HKEY_LOCAL_MACHINE, kCalSection, u"Speed", u"2.5 mm/s");
  CString title, labelBefore, labelRa, startText;
  // These start at the opposite of the expected values, so a step that was skipped shows up as a
  // failure.
  BOOL kindsBefore = TRUE, kindsAfter = FALSE, validateBefore = TRUE;
  std::vector<std::string> looksIdle, looksMeasured;
  double detected = -1;
  std::vector<int> accepted;
  CDialogScript script;
  script.Do([&](CDialog* p) {
    // 2 mm: the 2001 values the stage sends are the whole scan.
    static_cast<CIIProfilersCalibrationDlg*>(p)->m_dLength = 2.0;
    p->GetWindowText(title);
    kindsBefore = p->GetDlgItem(IDC_CAL_KIND)->IsWindowEnabled();
    validateBefore = p->GetDlgItem(IDC_CAL_VALIDATE)->IsWindowEnabled();
    p->GetDlgItemText(IDC_CAL_EXPECTED_LABEL, labelBefore);
    looksIdle = DialogLooksProblems(p);
  });
  script.Grab(DialogPicture("calibration-profilers-idle"));
  script.Click(IDC_CAL_START);
  script.Do([&](CDialog* p) {
    auto* dlg = static_cast<CIIProfilersCalibrationDlg*>(p);
    // Both conditions are needed: a profile may be held before the run is over, and an enabled
    // Close button alone does not tell that a scan gave a profile.
    QTestPumpWhileGaugeMoves(sim, [&] { return dlg->GetProfile() != nullptr && p->GetDlgItem(IDCANCEL)->IsWindowEnabled(); });
    // Read before the click on Validate; the stored record is compared with it at the end.
    detected = dlg->m_dExpected;
    p->GetDlgItemText(IDC_CAL_START, startText);
    looksMeasured = DialogLooksProblems(p);
  });
  script.Grab(DialogPicture("calibration-profilers-measured"));
  script.Click(IDC_CAL_VALIDATE);
  // Before the first validation the list of kinds was disabled; the stored starting distance is
  // what opens it.
  script.Do([&](CDialog* p) { kindsAfter = p->GetDlgItem(IDC_CAL_KIND)->IsWindowEnabled(); });
  script.Pick(IDC_CAL_KIND, 1);  // Ra
  script.Do([&](CDialog* p) {
    p->GetDlgItemText(IDC_CAL_EXPECTED_LABEL, labelRa);
    auto* dlg = static_cast<CIIProfilersCalibrationDlg*>(p);
    // The ends of the Ra range: 0 is refused and 5000 accepted, 5000.5 is refused and 0.8
    // accepted. The message's result is -1 for a refusal and 0 otherwise. Ending on a valid value
    // leaves the field in an accepted state for the picture.
    for (const char16_t* typed : {u"0", u"5000", u"5000.5", u"0.8"}) {
      dlg->m_ExpectedEdit.SetWindowText(typed);
      accepted.push_back(static_cast<int>(p->SendMessage(WM_CUSTOM_EDIT_CHANGED, 0, IDC_CAL_EXPECTED)));
    }
  });
  script.Grab(DialogPicture("calibration-profilers-ra"));
  // Sm from the profile already held: no new scan, the expected value back to 0.
  double ra = -1, sm = -1, expectedSm = -1;
  // Different starting values, so the comparison of the two counts fails if the steps that set
  // them do not run.
  int scansBefore = -1, scansAfter = -2;
  script.Do([&](CDialog* p) {
    ra = static_cast<CIIProfilersCalibrationDlg*>(p)->m_dMeasured;
    scansBefore = sim.m_nScans;
  });
  script.Pick(IDC_CAL_KIND, 2);
  script.Do([&](CDialog* p) {
    sm = static_cast<CIIProfilersCalibrationDlg*>(p)->m_dMeasured;
    expectedSm = static_cast<CIIProfilersCalibrationDlg*>(p)->m_dExpected;
    // The condition is never true, so this pumps messages for the full 200 ms. A scan started by
    // the change of kind would have that time to reach the simulator and be counted.
    QTestPumpUntil([] { return false; }, 200);
    scansAfter = sim.m_nScans;
  });
  script.Click(IDCANCEL);
  // The runner and the message box recorder must exist before the dialog is opened: the call below
  // returns once the script has closed the dialog, so nothing could be installed after it.
  CDialogScriptRunner runner;
  runner.Then(script);
  CMessageBoxRecorder boxes(IDOK);
  EXPECT_TRUE(driver.OpenCalibrationDialog(nullptr));
  EXPECT_EQ(title, CString(u"Zolyvelk 6 calibration"));
  EXPECT_FALSE(kindsBefore);
  EXPECT_FALSE(validateBefore);
  EXPECT_EQ(labelBefore, CString(u"Calculated value :"));
  EXPECT_EQ(looksIdle, std::vector<std::string>{});
  EXPECT_EQ(looksMeasured, std::vector<std::string>{});
  EXPECT_GE(detected, 0.0);
  EXPECT_EQ(startText, CString(u"Start measurement..."));
  EXPECT_TRUE(kindsAfter);
  EXPECT_EQ(labelRa, CString(u"Expected value :"));
  EXPECT_EQ(accepted, (std::vector<int>{-1, 0, -1, 0}));
  // Sm recomputed from the profile held: the spacing of the stage's longer wave (0.05 rad a point).
  EXPECT_GT(ra, 0.0);
  // At 0.05 rad a point one wave takes 2π / 0.05, about 125.7 points, and at 1 µm a point that is
  // also the spacing in µm.
  EXPECT_NEAR(sm, 2 * M_PI / 0.05, 1.0);
  EXPECT_EQ(expectedSm, 0.0);
  EXPECT_EQ(scansAfter, scansBefore);
  // The key is written out here and not asked of the dialog, so a change in the registry layout,
  // which would orphan records already stored, makes the test fail.
  const TRecord r = ReadRecord(kCalSection + u"\\DistanceCalibration\\2.5 mm/s");
  EXPECT_EQ(r.nStatus, 2);
  EXPECT_NEAR(r.dValue, detected, 0.01);
  ClearCalibrationSection();
}

TEST(ProfilersCalibration, RaAndSmOfASineInMicrometres) {
  // 4 mm of a sine of 0.1 mm wavelength and 1000 nm amplitude: Ra = 2000 / pi nm, Sm = 100 µm.
  constexpr int kPoints = 4000;
  CKXMatrix16 profile(kPoints, 1);
  for (int i = 0; i < kPoints; ++i)
    profile.GetSamples()[i] = static_cast<LONG>(std::lround(1000.0 * std::sin(2 * M_PI * i / 100.0)));
  // X is in steps of 0.001 mm and Z in steps of 1 nm, both with a unit ratio of 1, so one sample
  // count is one nanometre and 100 points are one wavelength.
  profile.SetStep(AXIS_X, 0.001);
  profile.SetStepUnit(AXIS_X, u"mm");
  profile.SetLengthUnit(AXIS_X, u"mm");
  profile.SetUnitRatio(AXIS_X, 1.0);
  profile.SetStep(AXIS_Z, 1.0);
  profile.SetStepUnit(AXIS_Z, u"nm");
  profile.SetLengthUnit(AXIS_Z, u"nm");
  profile.SetUnitRatio(AXIS_Z, 1.0);
  profile.RecomputeZRange();
  double ra = -1, sm = -1;
  // The mean of |sin| is 2/π, so an amplitude of 1000 nm gives about 636.6 nm. The result is
  // expected in µm, 0.637, although the profile's Z unit is nm.
  ASSERT_TRUE(CIIProfilersCalibrationDlg::MeasureRa(&profile, 0.8, ra));
  EXPECT_NEAR(ra, 2.0 / M_PI, 0.01);
  // Three decimals, truncated.
  EXPECT_DOUBLE_EQ(ra * 1000.0, std::trunc(ra * 1000.0 + 1e-9));
  // Sm is the mean spacing of the profile's elements, here the wavelength of 100 points at 1 µm
  // each.
  ASSERT_TRUE(CIIProfilersCalibrationDlg::MeasureSm(&profile, 0.8, sm));
  EXPECT_NEAR(sm, 100.0, 2.0);
}

TEST(ProfilersCalibration, ZolyStepCalibrationLengthBySpeedIndex) {
  struct Case {
    int nIndex;
    double dLength;
  };
  // Index -1, the usual answer of a search that found nothing, must give the same 1.0 as the first
  // speed.
  for (const Case& c : {Case{0, 1.0}, Case{1, 0.25}, Case{2, 0.2}, Case{-1, 1.0}})
    EXPECT_DOUBLE_EQ(CIICalibrationZolyStepDlg::LengthForSpeedIndex(c.nIndex), c.dLength) << c.nIndex;
}

// Each instrument's own calibration dialog against the simulator: the kinds it offers, a scan of 7
// points that stops the driver, and one that returns the stylus before its profile is measured.
TEST(ProfilersCalibrationDialog, ZolyVelk6AndZolyStepScansReturnToTheOrigin) {
  RegisterInstruments();
  struct Case {
    int nId;
    int nSent;
    std::vector<CString> kinds;
    bool bProfile;
  };
  // Each instrument runs twice. The run cut to 7 points checks the list of kinds and must end
  // without a profile; the full one must give a profile, and its empty list means that the kinds
  // are not compared again.
  for (const Case& c : {Case{14, 7, {u"Calibration of the starting distance", u"Calibration of magnifications using Ra",
                                     u"Calibration of speeds using Sm"}, false},
                        Case{14, 2001, {}, true},
                        Case{17, 7, {u"Calibration of the starting distance", u"Calibration with Step Height"}, false},
                        Case{17, 2001, {}, true}}) {
    // The table entry for the id builds the driver, and made owns it. The pointer from the cast
    // below is a borrowed view of the same object, valid while made lives.
    std::unique_ptr<CInstrumentInterfaceObject> made(ProfilerServices().m_aConstructors[c.nId](c.nId));
    auto* driver = dynamic_cast<CInstrumentInterfaceObjectType2*>(made.get());
    ASSERT_NE(driver, nullptr);
    // Starts from an empty section under both roots; the port is written further down, after the
    // deletion.
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
      HKEY app = nullptr;
      if (CRegistryHelpers::OpenAppRegistryKey(root, &app, KEY_ALL_ACCESS)) {
        RegDeleteTree(app, driver->GetSection());
        RegCloseKey(app);
      }
    }
    CGaugeSimulator sim{1};
    sim.m_bStage = true;
    sim.m_bDriftAltitude = false;
    sim.m_nPorts[1] = c.nId == 17 ? 0x20 : 0x30;
    sim.m_nPorts[3] = c.nId == 17 ? 0x40 : 0x00;
    sim.m_nKey = c.nId == 17 ? 0xFF : 0xC3;
    sim.m_nMoveMs = 100;
    // The stage stops sending after this many values, whatever length the dialog asked for.
    sim.m_nScanPointLimit = c.nSent;
    driver->m_nComPort = sim.MapToComPort() - 1;
    ShellWriteProfileInt(driver->GetSection(), u"ComPort", driver->m_nComPort);
    std::vector<CString> kinds;
    BOOL magnificationButton = TRUE, idleAfter = FALSE, speedLamp = TRUE;
    bool profile = false;
    int movesBefore = 0;
    CDialogScript script;
    script.Do([&](CDialog* p) {
      auto* combo = static_cast<CComboBox*>(p->GetDlgItem(IDC_CAL_KIND));
      // Collected in list order, because the expected kinds are compared with their order as well.
      for (int i = 0; i < combo->GetCount(); ++i) {
        CString text;
        combo->GetLBText(i, text);
        kinds.push_back(text);
      }
      magnificationButton = p->GetDlgItem(IDC_T2_MAGNIFICATION)->IsWindowEnabled();
      // 2 mm: the 2001 values the stage sends are the whole scan.
      if (c.nId == 14) static_cast<CIIProfilersCalibrationDlg*>(p)->m_dLength = 2.0;
      speedLamp = static_cast<CIIProfilersCalibrationDlg*>(p)->m_SpeedLamp.IsWindowVisible();
      // Taken once the dialog is open, so that moves made while opening do not count towards the
      // scan's.
      movesBefore = sim.m_nMoves;
    });
    script.Click(IDC_CAL_START);
    script.Do([&](CDialog* p) {
      // The scan has to be seen first: the enabled Close button awaited next could otherwise be
      // the one from before the run.
      QTestPumpWhileGaugeMoves(sim, [&] { return sim.m_nScans >= 1; });
      QTestPumpWhileGaugeMoves(sim, [&] { return p->GetDlgItem(IDCANCEL)->IsWindowEnabled(); });
      // Pumps for another 100 ms before looking, so a dialog that turns busy again after its first
      // idle moment is caught.
      QTestPumpUntil([] { return false; }, 100);
      idleAfter = p->GetDlgItem(IDCANCEL)->IsWindowEnabled();
      profile = static_cast<CIIProfilersCalibrationDlg*>(p)->GetProfile() != nullptr;
    });
    if (c.bProfile) script.Grab(DialogPicture(c.nId == 14 ? "calibration-zolyvelk6" : "calibration-zolystep"));
    script.Click(IDCANCEL);
    CDialogScriptRunner runner;
    runner.Then(script);
    CMessageBoxRecorder boxes(IDOK);
    EXPECT_TRUE(driver->OpenCalibrationDialog(nullptr)) << c.nId;
    if (!c.kinds.empty()) {
      EXPECT_EQ(kinds, c.kinds) << c.nId;
    }
    // The magnification button and the speed lamp tell the two dialogs apart: present for the
    // Zolyvelk 6, disabled or hidden for the ZolyStep.
    EXPECT_EQ(magnificationButton, c.nId == 14 ? TRUE : FALSE) << c.nId;
    EXPECT_EQ(speedLamp, c.nId == 14 ? TRUE : FALSE) << c.nId;
    EXPECT_TRUE(idleAfter) << c.nId << " " << c.nSent;
    EXPECT_EQ(profile, c.bProfile) << c.nId << " " << c.nSent;
    if (c.bProfile) {
      EXPECT_EQ(sim.m_nMoves - movesBefore, c.nId == 14 ? 2 : 1) << c.nId;  // the Zolyvelk 6 backs off first
    }
  }
}

// A stage that keeps talking without ending the Zolyvelk 6's back-off or the ZolyStep's scan ends the
// calibration run on the library's bounds: the reason in a box (the dialog has no status line), the
// dialog idle again, no profile.
TEST(ProfilersCalibrationDialog, AStageThatTalksWithoutEndEndsTheRunWithItsReason) {
  RegisterInstruments();
  struct Case {
    int nId;
    const char* where;
    int nEndless;
    TFaultEnd end;
  };
  // The ending depends on what the stage keeps sending: endless reports run into the time-out,
  // while endless values are refused as malformed data.
  const Case cases[] = {{14, "the back-off move", CGaugeSimulator::kEndlessReports, {IDS_MEASURE_FAIL_TIMEOUT}},
                        {17, "the scan", CGaugeSimulator::kEndlessValues, {IDS_MEASURE_FAIL_MALFORMED, 1}},
                        {17, "the scan", CGaugeSimulator::kEndlessReports, {IDS_MEASURE_FAIL_TIMEOUT}}};
  for (const Case& c : cases) {
    std::unique_ptr<CInstrumentInterfaceObject> made(ProfilerServices().m_aConstructors[c.nId](c.nId));
    auto* driver = dynamic_cast<CInstrumentInterfaceObjectType2*>(made.get());
    ASSERT_NE(driver, nullptr);
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
      HKEY app = nullptr;
      if (CRegistryHelpers::OpenAppRegistryKey(root, &app, KEY_ALL_ACCESS)) {
        RegDeleteTree(app, driver->GetSection());
        RegCloseKey(app);
      }
    }
    CGaugeSimulator sim{1};
    sim.m_bStage = true;
    sim.m_bDriftAltitude = false;
    sim.m_nPorts[1] = c.nId == 17 ? 0x20 : 0x30;
    sim.m_nPorts[3] = c.nId == 17 ? 0x40 : 0x00;
    sim.m_nKey = c.nId == 17 ? 0xFF : 0xC3;
    driver->m_nComPort = sim.MapToComPort() - 1;
    ShellWriteProfileInt(driver->GetSection(), u"ComPort", driver->m_nComPort);
    // Both start at the wrong answer, so a script that stops early cannot look like a run that
    // ended properly.
    bool finished = false, profile = true;
    CDialogScript script;
    script.Do([&](CDialog*) {
      // Lets the dialog's opening exchanges pass, more than four commands, before the fault is
      // switched on. The fault then meets the calibration run and not the set-up of the link.
      QTestPumpWhileGaugeMoves(sim, [&] { return sim.CommandCount() > 4; });
      sim.m_nEndless = c.nEndless;
    });
    script.Click(IDC_CAL_START);
    script.Do([&](CDialog* p) {
      // The guard only keeps a run that never ends from hanging the suite.
      finished = QTestPumpUntil([&] { return !driver->m_bAcquiring && p->GetDlgItem(IDCANCEL)->IsWindowEnabled(); }, 120000);
      profile = static_cast<CIIProfilersCalibrationDlg*>(p)->GetProfile() != nullptr;
      // Switched off before the dialog is closed, so that closing is not part of what the fault
      // disturbs.
      sim.m_nEndless = CGaugeSimulator::kEndlessNone;
    });
    script.Click(IDCANCEL);
    CDialogScriptRunner runner;
    runner.Then(script);
    CMessageBoxRecorder boxes(IDOK);
    // The log keeps growing over the tests; its length now lets the check below look at this run's
    // text alone.
    const size_t logBefore = SpyLogText().size();
    EXPECT_TRUE(driver->OpenCalibrationDialog(nullptr)) << c.nId;
    // Exactly one box, the one with the reason. The count is asserted because the next statement
    // reads the first entry.
    ASSERT_EQ(boxes.m_boxes.size(), 1u) << c.nId;
    // The port is probed after the dialog has returned, so this also checks that the ended run let
    // go of the device.
    ExpectFaultEnd(c.where, driver->GetName().ToUtf8().c_str(), c.end, finished, profile, boxes.m_boxes[0].strText,
                   SpyLogText().substr(logBefore), PortFree(sim.SlavePath()));
  }
}

// The library posts the end of a move to whichever calibration dialog is open. Only the dialogs that
// queue moves act on it: the generic one keeps its scan running, the Zolyvelk 6 notes the end of its
// back-off and ends the scan at the return, the ZolyStep ends it at the return.
TEST(ProfilersCalibrationDialog, EndsOfMovesActOnlyWhereTheDialogQueuesMoves) {
  RegisterInstruments();
  // One message sent to the dialog and what must follow. The steps of a case go to the same open
  // dialog in order, so each starts from the state left by the one before.
  struct Step {
    UINT nMsg;
    const char* logged;  // empty: nothing logged
    bool bIdle;          // the scan ended (Close enabled again)
  };
  struct Case {
    int nId;
    std::vector<Step> steps;
  };
  // The same two messages have three outcomes. Id 15 ignores both; 14 logs the first and goes on,
  // then ends at the second; 17 ignores the first and both logs and ends at the second.
  const Case cases[] = {
      {15, {{WM_GAUGE_PREMOVE_END, "", false}, {WM_GAUGE_MOVE_END, "", false}}},
      {14,
       {{WM_GAUGE_PREMOVE_END, "INFOS: CIICalibrationZolyVelk6Dlg::OnEndBackScan()", false},
        {WM_GAUGE_MOVE_END, "", true}}},
      {17,
       {{WM_GAUGE_PREMOVE_END, "", false},
        {WM_GAUGE_MOVE_END, "INFOS: CIICalibrationZolyStepDlg::OnStopScan().", true}}},
  };
  // Opening at the end makes tellg give the size in bytes; a log that does not exist yet counts as
  // 0.
  const auto logSize = [] {
    std::ifstream log(GetSpyLogPath().ToUtf8(), std::ios::binary | std::ios::ate);
    return log ? static_cast<std::streamoff>(log.tellg()) : std::streamoff(0);
  };
  // Reads from a position taken earlier to the end. Binary mode keeps the positions in bytes, in
  // step with logSize.
  const auto logSince = [](std::streamoff from) {
    std::ifstream log(GetSpyLogPath().ToUtf8(), std::ios::binary);
    log.seekg(from);
    return std::string(std::istreambuf_iterator<char>(log), {});
  };
  for (const Case& c : cases) {
    std::unique_ptr<CInstrumentInterfaceObject> made(ProfilerServices().m_aConstructors[c.nId](c.nId));
    auto* driver = dynamic_cast<CInstrumentInterfaceObjectType2*>(made.get());
    ASSERT_NE(driver, nullptr);
    CGaugeSimulator sim{1};
    sim.m_bStage = true;
    sim.m_bDriftAltitude = false;
    sim.m_nPorts[1] = c.nId == 17 ? 0x20 : 0x30;
    sim.m_nPorts[3] = c.nId == 17 ? 0x40 : 0x00;
    sim.m_nKey = c.nId == 17 ? 0xFF : 0xC3;
    driver->m_nComPort = sim.MapToComPort() - 1;
    ShellWriteProfileInt(driver->GetSection(), u"ComPort", driver->m_nComPort);
    std::vector<std::string> logged;
    std::vector<bool> idle;
    CDialogScript script;
    script.Do([&](CDialog* p) {
      // As during a scan, without one: what follows comes from the messages alone.
      static_cast<CIIProfilersCalibrationDlg*>(p)->SetMeasuringState(TRUE);
      for (const Step& s : c.steps) {
        const std::streamoff before = logSize();
        // SendMessage returns after the handler has run, so the log and the button can be read
        // straight away.
        p->SendMessage(s.nMsg, 0, 0);
        const std::string text = logSince(before);
        // Text without a line from a calibration dialog counts as nothing logged; otherwise an
        // unrelated entry would fail the steps that expect silence.
        logged.push_back(text.find("INFOS: CIICalibration") == std::string::npos ? std::string() : text);
        idle.push_back(p->GetDlgItem(IDCANCEL)->IsWindowEnabled());
      }
      // Back to idle before the click on Close: for id 15 neither message ends the scan, and the
      // button would still be disabled.
      static_cast<CIIProfilersCalibrationDlg*>(p)->SetMeasuringState(FALSE);
    });
    script.Click(IDCANCEL);
    CDialogScriptRunner runner;
    runner.Then(script);
    CMessageBoxRecorder boxes(IDOK);
    EXPECT_TRUE(driver->OpenCalibrationDialog(nullptr)) << c.nId;
    ASSERT_EQ(logged.size(), c.steps.size()) << c.nId;
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      const Step& s = c.steps[i];
      if (*s.logged) {
        EXPECT_NE(logged[i].find(s.logged), std::string::npos) << c.nId << " " << s.nMsg << ": " << logged[i];
      } else {
        EXPECT_EQ(logged[i], std::string()) << c.nId << " " << s.nMsg;
      }
      EXPECT_EQ(idle[i], s.bIdle) << c.nId << " " << s.nMsg;
    }
  }
}

// The lamps show the stored records of the current stylus, magnification and speed: green for the
// users' own calibration, grey for one by default; the kinds open once the starting distance is
// calibrated. Pictures: the generic dialog while it scans, the Zolyvelk 6 and the ZolyStep (its step
// height chosen).
TEST(ProfilersCalibrationDialog, LampsShowTheStoredRecords) {
  RegisterInstruments();
  struct Case {
    int nId;
    // Across the cases the two statuses always differ, so lamps wired to each other's record would
    // be noticed.
    int nMagnification, nSpeed;  // statuses written before the dialog opens
    const char* picture;
  };
  const Case cases[] = {
      {15, 2, 3, "calibration-profilers-lamps-measuring"},
      {14, 3, 2, "calibration-zolyvelk6-lamps"},
      {17, 2, 1, "calibration-zolystep-step-height"},
  };
  for (const Case& c : cases) {
    std::unique_ptr<CInstrumentInterfaceObject> made(ProfilerServices().m_aConstructors[c.nId](c.nId));
    auto* driver = dynamic_cast<CInstrumentInterfaceObjectType2*>(made.get());
    ASSERT_NE(driver, nullptr);
    HKEY app = nullptr;
    if (CRegistryHelpers::OpenAppRegistryKey(HKEY_LOCAL_MACHINE, &app, KEY_ALL_ACCESS)) {
      RegDeleteTree(app, driver->GetSection());
      RegCloseKey(app);
    }
    CString magnification, speed;
    // The dialog opens on the driver's defaults, so the records must be written for exactly this
    // magnification and speed or the lamps would have nothing to show.
    driver->GetDefaultMagnification(magnification);
    driver->GetDefaultSpeed(speed);
    // Never opened: it is here to build the record keys from the driver and the stylus.
    CIIProfilersCalibrationDlg keys{IDD_PROFILERS_CALIBRATION, nullptr};
    keys.m_pDriver = driver;
    keys.m_nCurrentStylus = 1;
    // Status 2 for the starting distance is what lets the list of kinds be enabled on opening,
    // without a scan.
    ASSERT_TRUE(CIIProfilersCalibrationDlg::WriteCalibrationRecord(keys.GetDistanceKey(speed), 2, u"May 01, 2026", 40));
    ASSERT_TRUE(CIIProfilersCalibrationDlg::WriteCalibrationRecord(keys.GetAmplificationKey(magnification),
                                                                    c.nMagnification, u"May 01, 2026", 1.02));
    ASSERT_TRUE(
        CIIProfilersCalibrationDlg::WriteCalibrationRecord(keys.GetSpeedKey(speed), c.nSpeed, u"May 01, 2026", 0.98));
    CGaugeSimulator sim{1};
    sim.m_bStage = true;
    sim.m_bDriftAltitude = false;
    sim.m_nPorts[1] = c.nId == 14 ? 0x30 : 0x20;
    sim.m_nPorts[3] = c.nId == 14 ? 0x00 : 0x40;
    sim.m_nKey = c.nId == 14 ? 0xC3 : 0xFF;
    driver->m_nComPort = sim.MapToComPort() - 1;
    ShellWriteProfileInt(driver->GetSection(), u"ComPort", driver->m_nComPort);
    int magnificationLamp = 0, speedLamp = 0;
    BOOL kinds = FALSE;
    CString startText, expectedLabel;
    std::vector<std::string> looks;
    CDialogScript script;
    script.Do([&](CDialog* p) {
      auto* dlg = static_cast<CIIProfilersCalibrationDlg*>(p);
      // A lamp's state carries the status number of its record, so it is compared directly with
      // what was written.
      magnificationLamp = dlg->m_AmplificationLamp.m_nState;
      speedLamp = dlg->m_SpeedLamp.m_nState;
      kinds = p->GetDlgItem(IDC_CAL_KIND)->IsWindowEnabled();
    });
    // Choosing the step height changes the label from "Calculated value :" to "Expected value :",
    // as the user now types a known height.
    if (c.nId == 17) script.Pick(IDC_CAL_KIND, 1);
    // No wait follows, so the next step and the picture catch the dialog while it scans, with STOP
    // on the button.
    if (c.nId == 15) script.Click(IDC_CAL_START);
    script.Do([&](CDialog* p) {
      p->GetDlgItemText(IDC_CAL_START, startText);
      p->GetDlgItemText(IDC_CAL_EXPECTED_LABEL, expectedLabel);
      looks = DialogLooksProblems(p);
    });
    script.Grab(DialogPicture(c.picture));
    script.Do([&](CDialog* p) {
      // The scan started for the picture has to end first, since Close is disabled while it runs.
      if (c.nId == 15) QTestPumpWhileGaugeMoves(sim, [&] { return p->GetDlgItem(IDCANCEL)->IsWindowEnabled(); });
    });
    script.Click(IDCANCEL);
    CDialogScriptRunner runner;
    runner.Then(script);
    CMessageBoxRecorder boxes(IDOK);
    EXPECT_TRUE(driver->OpenCalibrationDialog(nullptr)) << c.nId;
    EXPECT_EQ(magnificationLamp, c.nMagnification) << c.nId;
    EXPECT_EQ(speedLamp, c.nSpeed) << c.nId;
    EXPECT_TRUE(kinds) << c.nId;
    EXPECT_EQ(startText, CString(c.nId == 15 ? u"STOP" : u"Start measurement...")) << c.nId;
    EXPECT_EQ(expectedLabel, CString(c.nId == 17 ? u"Expected value :" : u"Calculated value :")) << c.nId;
    EXPECT_EQ(looks, std::vector<std::string>{}) << c.nId;
    if (CRegistryHelpers::OpenAppRegistryKey(HKEY_LOCAL_MACHINE, &app, KEY_ALL_ACCESS)) {
      RegDeleteTree(app, driver->GetSection());
      RegCloseKey(app);
    }
  }
}

// A calibration and a measurement of one instrument share one scale: each gauge driver is calibrated
// against a surface whose known value (Ra, or the ZolyStep's step height) is a tenth above what the
// calibration scan reads, then measures the same surface, which must read the known value within 1 %.
TEST(ProfilersCalibrationDialog, ACalibrationRoundTripReadsTheKnownValue) {
  RegisterInstruments();
  struct Case {
    const char* name;
    int nId;
  };
  // Id 17 is calibrated by step height and the other four by Ra; the rest of the round trip is the
  // same for all.
  for (const Case& c : {Case{"zolyvelk6", 14}, Case{"zolyvelk10", 15}, Case{"zolydata", 16}, Case{"morvatic3p", 12},
                        Case{"zolystep", 17}}) {
    SCOPED_TRACE(c.name);
    const bool step = c.nId == 17;
    std::unique_ptr<CInstrumentInterfaceObject> made(ProfilerServices().m_aConstructors[c.nId](c.nId));
    auto* driver = dynamic_cast<CInstrumentInterfaceObjectType2*>(made.get());
    ASSERT_NE(driver, nullptr);
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
      HKEY app = nullptr;
      if (CRegistryHelpers::OpenAppRegistryKey(root, &app, KEY_ALL_ACCESS)) {
        RegDeleteTree(app, driver->GetSection());
        RegCloseKey(app);
      }
    }
    CGaugeSimulator sim{1};
    sim.m_bStage = true;
    sim.m_bDriftAltitude = false;
    sim.m_nPorts[1] = step ? 0x20 : 0x30;
    sim.m_nPorts[3] = step ? 0x40 : 0x00;
    sim.m_nKey = step ? 0xFF : 0xC3;
    sim.m_nMoveMs = 50;
    driver->m_nComPort = sim.MapToComPort() - 1;
    ShellWriteProfileInt(driver->GetSection(), u"ComPort", driver->m_nComPort);
    // Written after the section was cleared and before the dialog reads it.
    if (c.nId == 14) CRegistryHelpers::WriteRegistryString(HKEY_LOCAL_MACHINE, driver->GetSection(), u"Speed", u"2.5 mm/s");
    // The starting distance of every speed is calibrated: the other kinds may be chosen.
    CStringArray speeds;
    driver->GetSpeeds(speeds);
    for (INT_PTR i = 0; i < speeds.GetSize(); ++i) {
      // Status 2 is stored for each speed the driver lists, because the speed in use is the one
      // the gauge reports and not one chosen here.
      const CString key = driver->GetSection() + u"\\DistanceCalibration\\" + speeds[i];
      CRegistryHelpers::WriteRegistryInt(HKEY_LOCAL_MACHINE, key, u"Status", 2);
      CRegistryHelpers::WriteRegistryDouble(HKEY_LOCAL_MACHINE, key, u"Value", 1.0);
    }
    double read = 0, known = 0, cutoff = 0.8, unitMm = 0.001, lengthMm = 0;
    CDialogScript calibration;
    calibration.Do([&](CDialog* p) {
      // Both runs after the dialog's first polls, so at the magnification and speed the gauge reports.
      QTestPumpWhileGaugeMoves(sim, [&] { return sim.CommandCount() > 4; });
      auto* combo = static_cast<CComboBox*>(p->GetDlgItem(IDC_CAL_KIND));
      // The kind is looked up by its item data, not by position, as the lists differ between
      // instruments: the ZolyStep has no Ra entry.
      const DWORD_PTR wanted = step ? CALIBRATION_FOURTH : CALIBRATION_MAGNIFICATION;
      for (int i = 0; i < combo->GetCount(); ++i)
        if (combo->GetItemData(i) == wanted) combo->SetCurSel(i);
      // SetCurSel does not notify the parent, so the selection change is sent by hand; without it
      // the dialog would keep its former kind.
      p->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_CAL_KIND, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo->m_hWnd));
    });
    calibration.Click(IDC_CAL_START);
    calibration.Do([&](CDialog* p) {
      auto* dlg = static_cast<CIIProfilersCalibrationDlg*>(p);
      QTestPumpWhileGaugeMoves(sim, [&] { return dlg->GetProfile() != nullptr && p->GetDlgItem(IDCANCEL)->IsWindowEnabled(); });
      // Messages still waiting when the scan ends are handled in these 200 ms, before the measured
      // value is read.
      QTestPumpUntil([] { return false; }, 200);
      read = dlg->m_dMeasured;
      cutoff = dlg->m_dRaCutoff;
      lengthMm = dlg->m_dLength * UnitToMillimetreFactor(dlg->m_strLengthUnit);
      // The surface is declared a tenth higher than it reads, so the stored factor should be 1.1:
      // a reading of 0.5 gives a known value of 0.55, and the later measurement must turn its raw
      // 0.5 into 0.55.
      known = read * 1.1;
      CString unit;
      p->GetDlgItemText(IDC_CAL_MEASURED_UNIT, unit);
      // Takes the unit from the dialog for the step height, so that the later height in mm can be
      // divided into the same unit. For Ra it stays at 0.001 and is not used.
      unitMm = step ? UnitToMillimetreFactor(unit) : 0.001;
      CString text;
      text.Format(u"%.6f", known);
      dlg->m_ExpectedEdit.SetWindowText(text);
      // Setting the text is not enough: this message makes the dialog take the typed value, which
      // Validate then uses.
      p->SendMessage(WM_CUSTOM_EDIT_CHANGED, 0, IDC_CAL_EXPECTED);
    });
    calibration.Click(IDC_CAL_VALIDATE);
    calibration.Click(IDCANCEL);
    {
      // The inner block ends the runner and the recorder with the calibration, before the
      // measurement installs its own pair.
      CDialogScriptRunner runner;
      runner.Then(calibration);
      CMessageBoxRecorder boxes(IDOK);
      driver->OpenCalibrationDialog(nullptr);
    }
    // With a reading of 0 the known value and the tolerance would both be 0, and the final
    // comparison would prove nothing.
    ASSERT_GT(read, 0.0);
    // The same surface over the same length.
    CRegistryHelpers::WriteUserRegistryDouble(driver->GetSection(), u"Current X Length", lengthMm);
    double measured = 0;
    // The measurement's own polls answered, not the calibration's: what the stage owed that link has come.
    const std::size_t calibrated = sim.Commands().size();
    CDialogScript measurement;
    measurement.Do([&](CDialog* p) {
      QTestPumpWhileGaugeMoves(sim, [&] { return sim.CommandCount() > calibrated + 4; });
      // Some of the measurement dialogs do not have this box, so it is looked up first.
      if (p->GetDlgItem(IDC_T2_AUTO_REVERSE)) p->CheckDlgButton(IDC_T2_AUTO_REVERSE, BST_UNCHECKED);
    });
    measurement.Click(IDC_MEAS_START);
    measurement.Do([&](CDialog* p) {
      // The five drivers open different measurement dialogs; this base gives access to the profile
      // in all of them.
      auto* dlg = dynamic_cast<CIICommonType2Dlg*>(p);
      QTestPumpWhileGaugeMoves(sim, [&] { return dlg->GetProfile() != nullptr && p->GetDlgItem(IDOK)->IsWindowEnabled(); });
      // Without a profile the value stays 0 and the comparison at the end fails.
      if (CKXMatrix16* profile = dlg->GetProfile()) {
        // In the calibration's unit.
        if (step)
          measured = ComputeStepHeightMm(profile, ParameterComputationContext()) / unitMm;
        else
          CIIProfilersCalibrationDlg::MeasureRa(profile, cutoff, measured);
      }
    });
    // Leaves without validating; the recorder answers OK if the dialog asks about the profile it
    // still holds.
    measurement.Click(IDCANCEL);
    {
      CDialogScriptRunner runner;
      runner.Then(measurement);
      CMessageBoxRecorder boxes(IDOK);
      driver->OpenMeasurementDialog(nullptr);
    }
    // A factor that was not applied would read about 9 % low, 0.5 against 0.55, and one applied
    // twice 10 % high, 0.605. Both are far outside the 1 % allowed, which leaves room for small
    // differences between the two scans.
    EXPECT_NEAR(measured, known, known * 0.01);
  }
}


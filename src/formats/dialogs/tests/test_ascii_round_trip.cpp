// Every layout the ASCII export offers, read back as a user reads it: the load asks "Importing an ASCII
// data file", answered with the units and lengths the text cannot carry (the export's), and the
// studiable comes back with its size, units, steps, heights and non-measured points.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "AppGui.h"
#include "AsciiImport.h"
#include "ComputationContext.h"
#include "DialogTestKit.h"
#include "Exporters.h"
#include "KXMatrix16.h"
#include "LoadQuestionsHost.h"
#include "Mask.h"
#include "NumbersPrefs.h"
#include "ProfileAccess.h"
#include "Registry.h"
#include "RegistryHelpers.h"
#include "Units.h"
#include "resource.h"

namespace {

// Gives each test its own directory and registry, the dialog host that answers the loader's
// questions, and units kept as read. SetUp saves the process-wide state it changes, the question
// host and the metric preference, and TearDown puts it back.
class AsciiRoundTrip : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps parallel runs apart. The directory is emptied first, since an earlier
    // run with the same id may have left files in it.
    m_dir = std::filesystem::temp_directory_path() / ("ascii-round-trip-" + std::to_string(::getpid()));
    std::filesystem::remove_all(m_dir);
    std::filesystem::create_directories(m_dir);
    // The variable is set before the cache is dropped, so that values cached earlier do not
    // outlive the change of registry.
    setenv("QUORLANDS_REGISTRY", (m_dir / "registry").c_str(), 1);
    QRegistryDropCache();
    QEnsureApplication();
    // m_host is a member and dies with the fixture, so TearDown has to install the previous host
    // again before that.
    m_previous = SetLoadQuestions(&m_host);
    m_bMetric = GetNumbersPrefs().m_bMetricSystem;
    // The units as read, not the display's choice among them.
    m_keepUnits.emplace();
  }
  void TearDown() override {
    m_keepUnits.reset();
    GetNumbersPrefs().m_bMetricSystem = m_bMetric;
    SetLoadQuestions(m_previous);
    std::filesystem::remove_all(m_dir);
  }
  CString Path(const char* name) const { return CString::FromUtf8((m_dir / name).string()); }
  std::filesystem::path m_dir;
  CLoadQuestionsHost m_host;
  ILoadQuestions* m_previous = nullptr;
  BOOL m_bMetric = TRUE;
  // Optional, so that the guard begins in SetUp and ends in TearDown, not with the fixture's own
  // construction and destruction.
  std::optional<CAutoUnitConversionOff> m_keepUnits;
};

// A plane plus a sinusoid in Z steps of 1 nm, steps of 0.5 µm, non-measured where asked.
std::unique_ptr<CKXMatrix16> Surface(int nx, int ny, bool bHoles) {
  auto m = std::make_unique<CKXMatrix16>(nx, ny);
  // Axes 1, 2 and 3 are X, Y and Z. The ratio is the number of step units in one length unit: a
  // step of 0.5 µm over 1000 is 0.0005 mm.
  const struct {
    SHORT axis;
    const char16_t *step, *length;
    double ratio, value;
  } axes[] = {{1, u"µm", u"mm", 1000, 0.5}, {2, u"µm", u"mm", 1000, 0.5}, {3, u"nm", u"µm", 1000, 1.0}};
  for (const auto& a : axes) {
    m->SetStepUnit(a.axis, a.step);
    m->SetLengthUnit(a.axis, a.length);
    m->SetUnitRatio(a.axis, a.ratio);
    m->SetStep(a.axis, a.value);
  }
  // At (1, 0) this is 3 + 300 x sin(0.7) = 196.27, stored as 196, or 196 nm. The slopes differ in
  // i and j, so rows and columns swapped on the way back would give other heights.
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) m->At(i, j) = std::lround(3 * i - 2 * j + 300 * std::sin(i * 0.7) * std::cos(j * 0.3));
  if (bHoles) {
    auto* mask = new CMask(nx, ny);
    mask->Fill(MASK_MEASURED);
    // One point in five: columns 3 and 8 of row 0, columns 1 and 6 of row 1. With nine columns,
    // the hole at column 8 is the last value of its line, so a missing value at a line end is
    // covered too.
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i)
        if ((i + 2 * j) % 5 == 3) mask->Cell(i, j) = MASK_NOT_MEASURED;
    m->SetMask(mask);
  }
  // In length units: 0.002 mm is 4 X steps, 0.003 mm is 6 Y steps and 0.25 µm is 250 Z steps, each
  // large enough to show if it is lost or added twice.
  m->SetAxisOffset(1, 0.002);
  m->SetAxisOffset(2, 0.003);
  m->SetAxisOffset(3, 0.25);
  // Comes last, once the samples and the mask are in place.
  m->RecomputeZRange();
  return m;
}

// Sample times step over ratio gives the Z length unit, in which the offset is added before the
// change to mm. For sample 196 of Surface: 196 x 1 / 1000 + 0.25 = 0.446 µm, or 0.000446 mm.
// Source and result have different units and steps, so they are compared in mm.
double HeightMm(const CKXMatrix16& m, int i, int j) {
  return m.ZToMm(static_cast<double>(m.At(i, j)) * m.GetStep(3) / m.GetUnitRatio(3) + m.GetAxisOffset(3));
}

// A matrix without a mask counts as measured at each point.
bool Measured(const CKXMatrix16& m, int i, int j) {
  return m.GetMask() == nullptr || m.GetMask()->Cell(i, j) == MASK_MEASURED;
}

}  // namespace

// Each case exports a surface, stores the answers in the registry, where the import dialog finds
// them, presses OK and compares the matrix read back with the source.
TEST_F(AsciiRoundTrip, EveryExportLayoutReadsBackThroughTheImportDialog) {
  const CString section = u"Dialogs\\AsciiImportDialog";
  struct Case {
    const char* pszName;
    int nx, ny;
    // Type 0 writes heights alone, 1 writes coordinates too. Options 0 is the automatic layout.
    // Decimal 1 is the comma, 0 the point. Separators 0 to 3 are comma, semicolon, tab and space.
    int nType, nOptions, nDecimal, nSeparator;
    const char16_t *pszX, *pszY, *pszZ;
    BOOL bZOffset, bXYOffset;
    bool bHoles;
  };
  const Case cases[] = {
      {"grid ; ,", 64, 48, 0, 1, 1, 1, u"µm", u"µm", u"nm", FALSE, FALSE, false},
      {"xyz ; ,", 64, 48, 1, 1, 1, 1, u"µm", u"µm", u"µm", FALSE, FALSE, false},
      {"grid tab , holes", 9, 7, 0, 1, 1, 2, u"mm", u"µm", u"µm", FALSE, FALSE, true},
      {"xyz space , holes", 9, 7, 1, 1, 1, 3, u"nm", u"nm", u"nm", FALSE, FALSE, true},
      {"grid comma .", 9, 7, 0, 1, 0, 0, u"mm", u"mm", u"mm", FALSE, FALSE, false},
      {"xyz comma . offsets", 9, 7, 1, 1, 0, 0, u"µm", u"mm", u"nm", TRUE, TRUE, true},
      {"grid space . Z offset", 9, 7, 0, 1, 0, 3, u"mm", u"mm", u"µm", TRUE, TRUE, false},
      {"xyz tab . imperial", 9, 7, 1, 1, 0, 2, u"mil", u"in", u"µin", FALSE, FALSE, false},
      {"grid ; . imperial", 9, 7, 0, 1, 0, 1, u"mil", u"mil", u"µin", FALSE, FALSE, true},
      {"xyz automatic", 9, 7, 1, 0, 0, 0, u"µm", u"µm", u"µm", FALSE, TRUE, false},
      {"profile heights ; ,", 40, 1, 0, 1, 1, 1, u"µm", u"", u"µm", FALSE, FALSE, false},
      {"profile heights tab , holes", 40, 1, 0, 1, 1, 2, u"mm", u"", u"nm", FALSE, FALSE, true},
      {"profile xz ; ,", 40, 1, 1, 1, 1, 1, u"µm", u"", u"nm", FALSE, FALSE, false},
      {"profile xz space , holes", 40, 1, 1, 1, 1, 3, u"µm", u"", u"nm", TRUE, TRUE, true},
      {"profile xz comma .", 40, 1, 1, 1, 0, 0, u"mm", u"", u"µm", FALSE, FALSE, false},
      {"profile heights automatic", 40, 1, 0, 0, 0, 0, u"mm", u"", u"nm", TRUE, FALSE, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszName);
    auto m = Surface(c.nx, c.ny, c.bHoles);
    TAsciiExportOptions e;
    e.nExportationType = c.nType;
    e.nOptions = c.nOptions;
    e.nDecimalPoint = c.nDecimal;
    e.nSeparatorIndex = c.nSeparator;
    e.strXUnit = c.pszX;
    e.strYUnit = c.pszY;
    e.strZUnit = c.pszZ;
    e.bAddZOffset = c.bZOffset;
    e.bAddXYOffset = c.bXYOffset;
    const CString path = Path("rt.txt");
    ASSERT_TRUE(SaveAsciiDataFileWithOptions(e, path, m.get(), nullptr));

    // The user answers with what was exported: the separators, the units, and the lengths where
    // only heights are written; the layout is left to detection. One height a line with decimal
    // commas reads as (X, Z) pairs while the comma separates: the user unticks it.
    const bool bImperial = CString(c.pszZ) == CString(u"µin");
    // Set in each case, so an imperial case does not change the next one. The Z unit is enough to
    // tell, as both imperial cases use µin.
    GetNumbersPrefs().m_bMetricSystem = bImperial ? FALSE : TRUE;
    // Clears what the previous case left behind. It has to come before the answers are written
    // below, or it would erase them.
    std::filesystem::remove_all(m_dir / "registry");
    QRegistryDropCache();
    // A profile has an empty Y unit; the X unit stands in, because the Y length below is divided
    // by the unit's factor.
    const CString yUnit = c.ny > 1 ? CString(c.pszY) : CString(c.pszX);
    ShellWriteProfileInt(section, u"Data Type", ASCII_ORGANISATION_UNKNOWN);
    // With the comma as separator, a line such as "1,25" would give the pair 1 and 25 in place of
    // one height.
    const bool bCommaSeparates = !(c.ny == 1 && c.nType == 0 && c.nDecimal == 1);
    for (const char16_t* flag : {u"Semicolon Separator", u"Space Separator", u"Tabulation Separator"})
      CRegistryHelpers::WriteRegistryInt(HKEY_CURRENT_USER, section, flag, 1);
    CRegistryHelpers::WriteRegistryInt(HKEY_CURRENT_USER, section, u"Comma Separator", bCommaSeparates ? 1 : 0);
    ShellWriteProfileString(section, u"XUnit", c.pszX);
    ShellWriteProfileString(section, u"YUnit", yUnit);
    ShellWriteProfileString(section, u"ZUnit", c.pszZ);
    // n points span n - 1 steps: 64 points at 0.5 µm make 31.5 µm. The length is in the exported
    // unit, hence the division.
    CRegistryHelpers::WriteUserRegistryDouble(section, u"XLength",
                                              (c.nx - 1) * m->GetStepMm(1) / UnitToMillimetreFactor(c.pszX));
    // At least one step, so that a profile does not give a zero length.
    CRegistryHelpers::WriteUserRegistryDouble(section, u"YLength",
                                              std::max(1, c.ny - 1) * m->GetStepMm(2) / UnitToMillimetreFactor(yUnit));
    CString caption;
    CDialogScript script;
    script.Do([&](CDialog* p) { p->GetWindowText(caption); });
    script.Click(IDOK);
    // The runner must be ready before the load, which opens the dialog and returns after it is
    // closed.
    CDialogScriptRunner runner;
    runner.Then(script);
    // Starts as TRUE, so the check below fails unless the loader clears it.
    BOOL bCancelled = TRUE;
    std::unique_ptr<CKXMatrix16> back(LoadGenericAsciiFile(path, FALSE, nullptr, &bCancelled));
    EXPECT_EQ(caption, CString(u"Importing an ASCII data file"));
    EXPECT_FALSE(bCancelled);
    ASSERT_TRUE(back);
    // Asserts, since the loops below index the result with the source's sizes.
    ASSERT_EQ(back->GetNx(), c.nx);
    ASSERT_EQ(back->GetNy(), c.ny);
    EXPECT_EQ(back->GetLengthUnit(1), CString(c.pszX));
    EXPECT_EQ(back->GetLengthUnit(3), CString(c.pszZ));
    EXPECT_NEAR(back->GetStepMm(1), m->GetStepMm(1), 1e-5 * m->GetStepMm(1));
    if (c.ny > 1) {
      EXPECT_EQ(back->GetLengthUnit(2), CString(c.pszY));
      EXPECT_NEAR(back->GetStepMm(2), m->GetStepMm(2), 1e-5 * m->GetStepMm(2));
    }
    // Profiles are written with six decimals: half a unit of the last one. The reader's quantum is
    // at most 10^0.5 x 1e-5 of the range.
    const double zf = UnitToMillimetreFactor(CString(c.pszZ));
    // Without the Z offset in the text, the heights come back 0.25 µm lower, and the expected ones
    // are lowered by as much.
    const double dOffset = c.bZOffset ? 0 : m->ZToMm(0.25);
    double lo = 1e300, hi = -1e300;
    for (int j = 0; j < c.ny; ++j)
      for (int i = 0; i < c.nx; ++i) lo = std::min(lo, HeightMm(*m, i, j)), hi = std::max(hi, HeightMm(*m, i, j));
    // Half of the largest quantum, as a height is rounded to the nearest one: 3.162e-5 / 2 =
    // 1.58e-5, taken as 1.6e-5. The range includes the non-measured points.
    const double dQuantum = 1.6e-5 * (hi - lo);
    for (int j = 0; j < c.ny; ++j)
      for (int i = 0; i < c.nx; ++i) {
        // Compared before the skip, so a hole lost and a hole added both fail.
        ASSERT_EQ(Measured(*back, i, j), Measured(*m, i, j)) << i << "," << j;
        if (!Measured(*m, i, j)) continue;
        const double expected = HeightMm(*m, i, j) - dOffset;
        // Surfaces are allowed a relative error, profiles a fixed one: 0.51e-6 of the Z unit, just
        // over half the last decimal, or 0.51e-9 mm for µm.
        const double tol = (c.ny > 1 ? 1e-6 * std::fabs(expected) : 0.51e-6 * zf) + dQuantum;
        ASSERT_NEAR(HeightMm(*back, i, j), expected, tol) << i << "," << j;
      }
  }
}

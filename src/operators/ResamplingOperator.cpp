/*
 * Resamples a profile or a surface to other point counts and Z levels. InitOperator takes the
 * settings from the stored preferences or fits those of a document to the present input,
 * DefineOperator lets the dialog change them and writes them back to the preferences, and
 * RunOperator works out the counts again from the actual input before it resamples. Spacings are
 * held in mm. Two flags, one for the size and one for the Z resolution, mean that the input's own
 * values stand, and a spacing that cannot be used is dropped by setting its flag, even during a
 * run.
 */
#include "ResamplingOperator.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>

#include "Exceptions.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "MessageBoxes.h"
#include "ModelArchive.h"
#include "NumbersPrefs.h"
#include "OperatorHelpers.h"
#include "ProfileAccess.h"
#include "ProxyBarGraph.h"
#include "Resample.h"
#include "UnitFamilies.h"
#include "Units.h"
#include "Utilities.h"
#include "resource.h"
#include "ComputationContext.h"

IMPLEMENT_SERIAL(CResamplingOperator, COperator, CResamplingOperator::CURRENT_SCHEMA | VERSIONABLE_SCHEMA)

namespace {

// Profiles and surfaces have separate sections, so the last choices made for one kind do not
// become the defaults of the other.
constexpr const WCHAR* kProfileSection = u"Dialogs\\2DResampling";
constexpr const WCHAR* kSurfaceSection = u"Dialogs\\Resampling";
constexpr double kMaxZLevels = 16777216.0;  // 2^24
constexpr double kMinZLevels = 10.0;
// Spacings read back from a document meet their proposals computed again: a hair of rounding
// must not throw them out.
constexpr double kTolerance = 1e-9;

// trunc(x) as an int, saturated; NaN gives 0.
int SaturatedInt(double x) {
  // NaN is the one value unequal to itself. It has to be caught first, since both limit tests
  // below are false for it.
  if (!(x == x)) return 0;
  x = std::trunc(x);
  if (x >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (x <= static_cast<double>(INT_MIN)) return INT_MIN;
  return SaturatedLong(x);
}

// The height range in mm, from the difference of the extreme samples: 5000 steps of 0.001 mm give
// 5 mm.
double ZRangeMm(const CKXMatrix16& m) {
  return static_cast<double>(m.GetZMax() - m.GetZMin()) * m.GetStepMm(AXIS_Z);
}

// Z levels for a Z spacing: trunc(range / spacing); 0 when the spacing is not positive and finite.
int ZLevelsForSpacing(const CKXMatrix16& m, double dSpacing) {
  // Written as a negated test so that NaN is refused along with zero and negative spacings. For a
  // usable one, a range of 5 mm at 0.3 mm gives 16.67, hence 16 levels.
  if (!(dSpacing > 0.0) || !std::isfinite(dSpacing)) return 0;
  return SaturatedInt(ZRangeMm(m) / dSpacing);
}

// Expects the list in descending order, as ProposedSpacings builds it: the front is the largest
// value and the back the smallest. A spacing between two proposals is accepted too, while an empty
// list accepts nothing.
bool InProposedRange(double d, const std::vector<double>& steps) {
  if (steps.empty() || !std::isfinite(d)) return false;
  return d >= steps.back() * (1.0 - kTolerance) && d <= steps.front() * (1.0 + kTolerance);
}

}  // namespace

// ---- proposed spacings -----------------------------------------------------------------------------

std::vector<double> ProposedSpacings(double dCount, double dStepMm, const CString& strUnit, BOOL bNice) {
  // The values descend from about a tenth of the length. Nice lists hold 5, 2 and 1 times powers
  // of ten down to a ten-thousandth of the length; the others hold bare powers of ten down to a
  // ten-millionth. For a length of 100 mm the nice list runs 5, 2, 1, 0.5 and so on to 0.01, and
  // the plain one 10, 1, 0.1 and so on to 0.00001.
  std::vector<double> steps;
  double L = dCount * std::fabs(dStepMm);
  if (!(L > 0.0) || !std::isfinite(L)) return steps;
  const bool bImperial = IsImperialLengthUnit(strUnit);
  // The work is done in inches so that the proposals are round in inches, and the end of the
  // function turns them back to mm. A length of 254 mm is 10 inches, and its first nice value is
  // 0.5 inch, returned as 12.7.
  if (bImperial) L /= 25.4;
  const double dTop = L / 10.0;
  const double dBottom = L / (bNice ? 10000.0 : 10000000.0) * (1.0 - kTolerance);
  // Each value from its own power of ten, so that 0.0001 is 1e-4 and not a sum of rounded tenths.
  int k = SaturatedLong(std::floor(std::log10(dTop) + kTolerance));
  // Powers of ten in a double reach zero well before this bound, so the loop ends even if the
  // lower limit has itself underflowed to zero.
  for (; k > -400; --k) {
    const double d = std::pow(10.0, k);
    if (bNice) {
      bool bDone = false;
      for (double m : {5.0, 2.0, 1.0}) {
        const double v = m * d;
        // The multipliers go from 5 down to 1, so once a value is below the limit all later ones
        // are as well, and both loops can stop.
        if (v < dBottom) {
          bDone = true;
          break;
        }
        // A nice value must lie strictly under a tenth of the length, so 10 is left out for a
        // length of 100. The plain list keeps it.
        if (v < dTop * (1.0 - kTolerance)) steps.push_back(v);
      }
      if (bDone) break;
    } else {
      if (d < dBottom) break;
      steps.push_back(d);
    }
  }
  if (bImperial)
    for (double& v : steps) v *= 25.4;
  return steps;
}

// The axis is numbered 1 for X, 2 for Y and 3 for Z. An unknown number or an input that is no
// matrix leaves the list empty, which InProposedRange then treats as a refusal.
void CResamplingOperator::GetProposedSteps(std::vector<double>& steps, int nAxis) const {
  steps.clear();
  const auto* m = dynamic_cast<const CKXMatrix16*>(GetInputStudiable(0));
  if (!m) return;
  const bool bProfile = m->GetStudiableType() == STUDIABLE_PROFILE;
  switch (nAxis) {
    case 1: {
      steps = ProposedSpacings(m->GetNx(), m->GetStepMm(AXIS_X), m->GetStepUnit(AXIS_X), !bProfile);
      if (bProfile) {
        // The plain list of a profile reaches very far down, so values at or below a thousandth of
        // the present step are removed: with a step of 0.01 mm nothing of 0.00001 mm or less
        // remains.
        const double dLimit = m->GetStepMm(AXIS_X) / 1000.0;
        std::erase_if(steps, [&](double v) { return v <= dLimit; });
      }
      break;
    }
    case 2:
      steps = ProposedSpacings(m->GetNy(), m->GetStepMm(AXIS_Y), m->GetStepUnit(AXIS_Y), TRUE);
      break;
    // For Z the count is the span of the samples in Z steps, so a flat input has length zero and
    // gets no proposals.
    case 3:
      steps = ProposedSpacings(static_cast<double>(m->GetZMax() - m->GetZMin()), m->GetStepMm(AXIS_Z),
                               m->GetStepUnit(AXIS_Z), FALSE);
      break;
    default:
      break;
  }
}

// ---- construction and archive ----------------------------------------------------------------------

CResamplingOperator::CResamplingOperator() = default;

CResamplingOperator::CResamplingOperator(UINT nInputId) : COperator(nInputId) {}

void CResamplingOperator::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    SerializeOperatorBase(ar);
    ar << static_cast<LONG>(m_bKeepOriginalSize);
    // The two sizes are in the archive only when the size is not kept. The loading branch tests
    // the flag in the same way, and the order of the fields here must match its order for the
    // current schema.
    if (!m_bKeepOriginalSize) ar << static_cast<LONG>(m_nXSize) << static_cast<LONG>(m_nYSize);
    ar << static_cast<LONG>(m_nZLevels) << static_cast<LONG>(m_bMaintainRatio) << m_dZSpacing << m_dXSpacing
       << static_cast<LONG>(m_bKeepOriginalResolution) << m_dYSpacing << static_cast<LONG>(m_bChangeXYSpacing)
       << static_cast<LONG>(m_bUseSameSpacingForXAndY);
    model_archive::WriteZeros(ar, 64);
    return;
  }

  const UINT nSchema = CheckedOperatorSchema(ar, CURRENT_SCHEMA);
  SerializeOperatorBase(ar);
  LONG n = 0;
  // Before schema 11 the flag is not stored and the sizes are always present, so it must be FALSE
  // ahead of the test that reads them.
  m_bKeepOriginalSize = FALSE;
  if (nSchema >= 11) {
    ar >> n;
    m_bKeepOriginalSize = n != 0;
  }
  if (!m_bKeepOriginalSize) {
    LONG nx = 0, ny = 0;
    ar >> nx >> ny;
    m_nXSize = nx, m_nYSize = ny;
  }
  ar >> n;
  m_nZLevels = n;
  // Schema 1 has a double here and another LONG further down that no member takes. They are read
  // to keep the position right.
  if (nSchema == 1) {
    double dSkipped = 0.0;
    ar >> dSkipped;
  }
  ar >> n;
  m_bMaintainRatio = n != 0;
  m_bKeepOriginalResolution = FALSE;
  if (nSchema >= 10) {
    ar >> m_dZSpacing;
    // In schemas 10 and 11 a Z spacing of exactly -1.0 is the sign for a kept resolution. From
    // schema 12 on a stored flag replaces this answer.
    if (m_dZSpacing == -1.0) m_bKeepOriginalResolution = TRUE;
  }
  if (nSchema == 1) ar >> n;
  if (nSchema >= 20) ar >> m_dXSpacing;
  if (nSchema >= 12) {
    ar >> n;
    m_bKeepOriginalResolution = n != 0;
  }
  if (nSchema >= 21) {
    ar >> m_dYSpacing >> n;
    m_bChangeXYSpacing = n != 0;
    ar >> n;
    m_bUseSameSpacingForXAndY = n != 0;
  }
  // The reserve is 64 bytes from schema 3 on, except in schemas 12 to 19, where it is 60. Schemas
  // 1 and 2 have none. A wrong length would shift everything read after this object.
  if (nSchema >= 3)
    model_archive::SkipBytes(ar, nSchema >= 12 && nSchema <= 19 ? 60 : 64, CArchiveException::endOfFile);
}

// ---- preparing -------------------------------------------------------------------------------------

void CResamplingOperator::ReadDefaults(const CKXObject& input) {
  const auto& m = static_cast<const CKXMatrix16&>(input);
  if (m_nInputType == OPERATOR_INPUT_PROFILE) {
    const WCHAR* s = kProfileSection;
    m_bKeepOriginalSize = ReadOperatorFlag(s, u"m_bKeepOriginalSize", m_bKeepOriginalSize);
    if (!m_bKeepOriginalSize) {
      m_dXSpacing = ReadOperatorDouble(s, u"m_dXSpacing", m_dXSpacing);
      m_nXSize = PointCountForSpacing(m.GetXLengthMm(), m_dXSpacing);
      // A spacing that yields no points falls back to the input's size. The next test is a
      // separate one, not an else, so that it also catches this fallback and fills in the input's
      // step and count.
      if (m_nXSize == 0) m_bKeepOriginalSize = TRUE;
    }
    if (m_bKeepOriginalSize) m_dXSpacing = m.GetStepMm(AXIS_X), m_nXSize = m.GetNx();
    m_nYSize = 1;
    m_bKeepOriginalResolution = ReadOperatorFlag(s, u"m_bKeepOriginalResolution", m_bKeepOriginalResolution);
  } else {
    const WCHAR* s = kSurfaceSection;
    m_bKeepOriginalSize = ReadOperatorFlag(s, u"m_bKeepOriginalSize", m_bKeepOriginalSize);
    m_bChangeXYSpacing = ReadOperatorFlag(s, u"m_bChangeXYSpacing", m_bChangeXYSpacing);
    m_bUseSameSpacingForXAndY = ReadOperatorFlag(s, u"m_bUseSameSpacingForXAndY", m_bUseSameSpacingForXAndY);
    if (m_bKeepOriginalSize) {
      m_nXSize = m.GetNx(), m_nYSize = m.GetNy();
    } else if (m_bChangeXYSpacing) {
      m_dXSpacing = ReadOperatorDouble(s, u"m_dXSpacing", m_dXSpacing);
      // With one spacing for both axes the stored Y value is not read, so an old one cannot
      // disagree with X.
      m_dYSpacing = m_bUseSameSpacingForXAndY ? m_dXSpacing : ReadOperatorDouble(s, u"m_dYSpacing", m_dYSpacing);
    } else {
      m_nXSize = static_cast<int>(ShellGetProfileInt(s, u"m_nXSize", m_nXSize));
      m_nYSize = static_cast<int>(ShellGetProfileInt(s, u"m_nYSize", m_nYSize));
    }
    m_bMaintainRatio = ReadOperatorFlag(s, u"m_bMaintainRatio", m_bMaintainRatio);
    m_bKeepOriginalResolution = ReadOperatorFlag(s, u"m_bKeepOriginalResolution", m_bKeepOriginalResolution);
  }
  const WCHAR* s = m_nInputType == OPERATOR_INPUT_PROFILE ? kProfileSection : kSurfaceSection;
  m_dZSpacing = m_bKeepOriginalResolution ? m.GetStepMm(AXIS_Z) : ReadOperatorDouble(s, u"m_dZSpacing", m_dZSpacing);
}

// Checks the settings of a document against the input it is now applied to. A spacing outside the
// range proposed for this input gives way to the input's own value; typed sizes are left as they
// are.
void CResamplingOperator::AdaptToNewInput(const CKXObject& input) {
  const auto& m = static_cast<const CKXMatrix16&>(input);
  std::vector<double> xs, ys;
  GetProposedSteps(xs, 1);
  if (m_nInputType == OPERATOR_INPUT_PROFILE) {
    if (!m_bKeepOriginalSize && InProposedRange(m_dXSpacing, xs))
      m_nXSize = PointCountForSpacing(m.GetXLengthMm(), m_dXSpacing);
    else
      m_bKeepOriginalSize = TRUE, m_nXSize = m.GetNx(), m_dXSpacing = m.GetStepMm(AXIS_X);
  } else if (m_bKeepOriginalSize) {
    m_nXSize = m.GetNx(), m_nYSize = m.GetNy();
    m_dXSpacing = m.GetStepMm(AXIS_X), m_dYSpacing = m.GetStepMm(AXIS_Y);
  } else if (m_bChangeXYSpacing) {
    if (m_bUseSameSpacingForXAndY) m_dYSpacing = m_dXSpacing;
    GetProposedSteps(ys, 2);
    // X and Y stand or fall together: if either spacing is out of range, both axes return to the
    // input's size.
    if (InProposedRange(m_dXSpacing, xs) && InProposedRange(m_dYSpacing, ys)) {
      m_nXSize = PointCountForSpacing(m.GetXLengthMm(), m_dXSpacing);
      m_nYSize = PointCountForSpacing(m.GetYLengthMm(), m_dYSpacing);
    } else {
      m_nXSize = m.GetNx(), m_nYSize = m.GetNy();
      m_dXSpacing = m.GetStepMm(AXIS_X), m_dYSpacing = m.GetStepMm(AXIS_Y);
      m_bKeepOriginalSize = TRUE, m_bChangeXYSpacing = FALSE;
    }
  }
  if (!m_bKeepOriginalResolution) {
    std::vector<double> zs;
    GetProposedSteps(zs, 3);
    if (InProposedRange(m_dZSpacing, zs))
      m_nZLevels = ZLevelsForSpacing(m, m_dZSpacing) + 1;
    else
      m_bKeepOriginalResolution = TRUE;
  }
}

BOOL CResamplingOperator::InitOperator(BOOL) {
  const auto* m = dynamic_cast<const CKXMatrix16*>(GetInputStudiable(0));
  if (!m) return FALSE;
  if (!m_bInputTypeKnown) DetermineInputType();
  if (m_nInputType != OPERATOR_INPUT_PROFILE && m_nInputType != OPERATOR_INPUT_SURFACE) return FALSE;
  // A missing document counts as plainly opened and starts from the preferences. In other open
  // modes the operator already carries settings, which are adapted rather than replaced.
  if (!m_pDocument || m_pDocument->m_nOpenMode == OPEN_PLAIN)
    ReadDefaults(*m);
  else
    AdaptToNewInput(*m);
  // Comes after both ways of preparing because either may have set a keep flag without filling in
  // the values that go with it.
  if (m_bKeepOriginalSize) m_nXSize = m->GetNx(), m_nYSize = m->GetNy();
  if (m_bKeepOriginalResolution) {
    m_nZLevels = SaturatedInt(static_cast<double>(m->GetZMax()) - m->GetZMin());
    m_dZSpacing = m->GetStepMm(AXIS_Z);
  }
  return TRUE;
}

// ---- defining --------------------------------------------------------------------------------------

BOOL CResamplingOperator::DefineOperator(CView* pView) {
  const auto* m = dynamic_cast<const CKXMatrix16*>(GetInputStudiable(0));
  if (!m) return FALSE;
  if (!m_bInputTypeKnown) DetermineInputType();
  const bool bProfile = m_nInputType == OPERATOR_INPUT_PROFILE;
  if (!bProfile && m_nInputType != OPERATOR_INPUT_SURFACE) return FALSE;

  CResamplingDialogRecord record(bProfile ? u"C2DResamplingDlg" : u"CResamplingDlg");
  PrepareDialogRecord(record, *this, pView, m);
  // A profile has no choice by sizes, so one whose size is not kept is shown as defined by
  // spacing.
  record.m_nXYChoice = m_bKeepOriginalSize ? RESAMPLING_KEEP_SIZE
                       : (bProfile || m_bChangeXYSpacing) ? RESAMPLING_BY_SPACINGS
                                                          : RESAMPLING_BY_SIZES;
  record.m_dXSize = m_nXSize, record.m_dYSize = m_nYSize;
  record.m_bMaintainRatio = m_bMaintainRatio;
  record.m_bSameSpacing = m_bUseSameSpacingForXAndY;
  record.m_bChangeZ = !m_bKeepOriginalResolution;
  record.m_dXSpacing = m_dXSpacing, record.m_dYSpacing = m_dYSpacing, record.m_dZSpacing = m_dZSpacing;
  // A cancelled dialog returns before any setting or preference is written.
  if (!OperatorHost().RunDialog(record)) return FALSE;

  if (bProfile) {
    m_dXSpacing = record.m_dXSpacing;
    m_dZSpacing = record.m_dZSpacing;
    m_nXSize = PointCountForSpacing(m->GetXLengthMm(), m_dXSpacing);
    m_nYSize = 1;
    m_nZLevels = ZLevelsForSpacing(*m, m_dZSpacing);
    // A spacing that gives no count keeps the input's size.
    m_bKeepOriginalSize = record.m_nXYChoice == RESAMPLING_KEEP_SIZE || m_nXSize == 0;
    m_bKeepOriginalResolution = !record.m_bChangeZ;
    const WCHAR* s = kProfileSection;
    WriteOperatorFlag(s, u"m_bKeepOriginalSize", m_bKeepOriginalSize);
    WriteOperatorDouble(s, u"m_dXSpacing", m_dXSpacing);
    WriteOperatorFlag(s, u"m_bKeepOriginalResolution", m_bKeepOriginalResolution);
    WriteOperatorDouble(s, u"m_dZSpacing", m_dZSpacing);
    return TRUE;
  }
  const bool bSpacings = record.m_nXYChoice == RESAMPLING_BY_SPACINGS;
  m_bKeepOriginalSize = record.m_nXYChoice == RESAMPLING_KEEP_SIZE;
  // The dialog gives the sizes as doubles; they are truncated and held to the range of an int.
  // Lower limits are left to RunOperator.
  m_nXSize = SaturatedInt(record.m_dXSize);
  m_nYSize = SaturatedInt(record.m_dYSize);
  m_nZLevels = ZLevelsForSpacing(*m, record.m_dZSpacing);
  // The value -1.0 marks a spacing that is not in use. It also goes into the preferences, but next
  // to flags that keep ReadDefaults from reading it.
  m_dXSpacing = bSpacings ? record.m_dXSpacing : -1.0;
  m_dYSpacing = bSpacings ? record.m_dYSpacing : -1.0;
  m_dZSpacing = record.m_bChangeZ ? record.m_dZSpacing : -1.0;
  m_bMaintainRatio = record.m_bMaintainRatio;
  m_bKeepOriginalResolution = !record.m_bChangeZ;
  m_bChangeXYSpacing = bSpacings;
  m_bUseSameSpacingForXAndY = bSpacings && record.m_bSameSpacing;
  const WCHAR* s = kSurfaceSection;
  WriteOperatorFlag(s, u"m_bKeepOriginalSize", m_bKeepOriginalSize);
  WriteOperatorFlag(s, u"m_bChangeXYSpacing", m_bChangeXYSpacing);
  WriteOperatorFlag(s, u"m_bUseSameSpacingForXAndY", m_bUseSameSpacingForXAndY);
  WriteOperatorFlag(s, u"m_bMaintainRatio", m_bMaintainRatio);
  WriteOperatorFlag(s, u"m_bKeepOriginalResolution", m_bKeepOriginalResolution);
  ShellWriteProfileInt(s, u"m_nXSize", m_nXSize);
  ShellWriteProfileInt(s, u"m_nYSize", m_nYSize);
  WriteOperatorDouble(s, u"m_dXSpacing", m_dXSpacing);
  WriteOperatorDouble(s, u"m_dYSpacing", m_dYSpacing);
  WriteOperatorDouble(s, u"m_dZSpacing", m_dZSpacing);
  return TRUE;
}

// ---- running ---------------------------------------------------------------------------------------

BOOL CResamplingOperator::RunOperator() {
  m_lstResults.RemoveAll();
  COperatorWaitCursor wait;
  const auto* input = dynamic_cast<const CKXMatrix16*>(GetInputStudiable(0));
  if (!input) return FALSE;
  if (!m_bInputTypeKnown) DetermineInputType();
  const bool bProfile = m_nInputType == OPERATOR_INPUT_PROFILE;
  const bool bSurface = m_nInputType == OPERATOR_INPUT_SURFACE;
  const int nx = input->GetNx(), ny = input->GetNy();

  // A local copy, so that using the X spacing for both axes does not overwrite the stored Y
  // spacing.
  double dYSpacing = m_dYSpacing;
  if (bSurface && !m_bKeepOriginalSize) {
    if (m_bChangeXYSpacing) {
      // As many points as the spacing fits into the length, the first and the last included.
      if (m_bUseSameSpacingForXAndY) dYSpacing = m_dXSpacing;
      const int cx = PointCountForSpacing(input->GetXLengthMm(), m_dXSpacing);
      const int cy = PointCountForSpacing(input->GetYLengthMm(), dYSpacing);
      // A spacing that gives no count on either axis drops the change of size for both, and the
      // flag stays set after the run.
      if (cx == 0 || cy == 0)
        m_bKeepOriginalSize = TRUE;
      else
        m_nXSize = std::max(cx, 2), m_nYSize = std::max(cy, 2);
    } else if (m_bMaintainRatio && ny > 0) {
      // The longer side of the input leads and the other size is derived from it, replacing what
      // was typed. An input of 1000 x 500 has ratio 2, so 300 points in X give 150 lines; for 500
      // x 1000 a Y size of 300 gives 150 in X.
      const double r = static_cast<double>(nx) / ny;
      if (r >= 1.0)
        m_nYSize = RoundToLong(m_nXSize / r);
      else
        m_nXSize = RoundToLong(r * m_nYSize);
      m_nXSize = std::max(m_nXSize, 2), m_nYSize = std::max(m_nYSize, 2);
    }
  }
  if (bProfile && !m_bKeepOriginalSize) m_nYSize = 1;
  if (m_bKeepOriginalSize) m_nXSize = nx, m_nYSize = ny;
  // A changed size reaches the resampler with at least two points in X, and in Y too for a
  // surface, while a profile stays a single row. A kept size is passed on as it is.
  const int nNewX = m_bKeepOriginalSize ? nx : std::max(m_nXSize, 2);
  const int nNewY = m_bKeepOriginalSize ? ny : bProfile ? 1 : std::max(m_nYSize, 2);

  if (!m_bKeepOriginalResolution) {
    m_nZLevels = ZLevelsForSpacing(*input, m_dZSpacing);
    // Zero levels always bring back the input's resolution. The limits of 10 and 2^24 levels apply
    // only to inputs with usable heights: a range of 5 mm at 1 mm gives 5 levels, so the
    // resolution is kept.
    if (m_nZLevels == 0 ||
        (!input->HasNoUsableHeights() && (m_nZLevels > kMaxZLevels || m_nZLevels < kMinZLevels)))
      m_bKeepOriginalResolution = TRUE;
  }
  if (m_bKeepOriginalResolution) m_nZLevels = SaturatedInt(static_cast<double>(input->GetZMax()) - input->GetZMin());

  std::unique_ptr<CKXMatrix16> result;
  {
    COperatorProgressLevel level;
    level.Get().SetStage(100.0, 100.0);
    if (!ResampleMatrix16(input, result, nNewX, nNewY, m_nZLevels, TRUE, TRUE, TRUE, ShowUserMessage,
                          CurrentComputationContext(), level.Get()) || !result)
      return FALSE;
  }
  // In the result's step units: the resampling may have chosen others than the input's.
  if (!m_bKeepOriginalSize && (bProfile || m_bChangeXYSpacing)) {
    // The resampler was given counts, not spacings, so the requested spacing is set on the result
    // afterwards. It is in mm and is divided by the unit's factor: 0.5 mm with a factor of 0.001
    // becomes a step of 500.
    result->SetStep(AXIS_X, m_dXSpacing / OperatorMmFactor(result->GetStepUnit(AXIS_X)));
    if (bSurface) result->SetStep(AXIS_Y, dYSpacing / OperatorMmFactor(result->GetStepUnit(AXIS_Y)));
  }
  if (!m_bKeepOriginalResolution)
    result->SetStep(AXIS_Z, m_dZSpacing / OperatorMmFactor(result->GetStepUnit(AXIS_Z)));
  m_lstResults.Add(result.release());
  return TRUE;
}

// ---- description -----------------------------------------------------------------------------------

CString CResamplingOperator::GetDescription(int nKind, const CKXObject* pResult) const {
  if (!pResult) return CString();
  CString str = LoadStringById(nKind == 1 ? IDS_PROGRESS_RESAMPLING : nKind == 2 ? IDS_RESAMPLED : IDS_OPERATOR_UNKNOWN);
  const auto* m = dynamic_cast<const CKXMatrix16*>(pResult);
  // Shows the result's own step in its own unit. The lambda uses the matrix without a test, so it
  // may be called only after the null check further down.
  auto stepText = [&](SHORT nAxis) {
    return u" (" + FormatNumberWithPrefs(m->GetStep(nAxis)) + u" " + m->GetStepUnit(nAxis) + u")";
  };
  // A profile is described by its point count and its height span in Z steps, and returns here,
  // before the spacing and size texts meant for surfaces.
  if (pResult->GetStudiableType() == STUDIABLE_PROFILE && m) {
    str += u", " + FormatNumberWithPrefs(m->GetNx()) + u" x " +
           FormatNumberWithPrefs(static_cast<double>(m->GetZMax()) - m->GetZMin());
    return str;
  }
  if (!m) return CString();
  if (!m_bKeepOriginalSize) {
    if (m_bChangeXYSpacing) {
      str += u", " + LoadStringById(IDS_X_SPACING) + stepText(AXIS_X);
      str += u", " + LoadStringById(IDS_Y_SPACING) + stepText(AXIS_Y);
    } else {
      CString strSizes;
      // A variable argument list does no conversion to a character pointer, hence the casts. The
      // temporary strings live until the call has ended.
      strSizes.Format(u"%d %s x %d %s", m_nXSize, static_cast<const WCHAR*>(LoadStringById(IDS_POINTS)), m_nYSize,
                      static_cast<const WCHAR*>(LoadStringById(IDS_LINES)));
      str += u", " + strSizes;
    }
  }
  if (!m_bKeepOriginalResolution) str += u", " + LoadStringById(IDS_ON_Z) + stepText(AXIS_Z);
  return str;
}

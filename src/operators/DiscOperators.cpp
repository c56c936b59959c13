/*
 * Converts between surfaces, discs and matrix series, resamples a disc in rho and theta, and
 * extracts a single profile from a disc. InitOperator checks the input or sets up the parameters,
 * DefineOperator lets a dialog change them where there is something to ask and stores the accepted
 * values in the user's settings, and RunOperator builds the result in a unique_ptr that is
 * released into m_lstResults only once it is complete. Most of the numeric work is done by the
 * helper functions called here, but the surface to disc conversion runs its own loop over the
 * angles in RunOperator. Disc matrices come in two layouts, told apart by STUDIABLE_DISC, which
 * decide what the axes mean and which description is shown.
 */
#include "DiscOperators.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

#include "DiscKernels.h"
#include "DiscMatrix.h"
#include "KXMatrix16.h"
#include "KXMatrix16Series.h"
#include "Mask.h"
#include "MessageBoxes.h"
#include "ModelArchive.h"
#include "OperatorRunSupport.h"
#include "PolylineProfiles.h"
#include "ProfileAccess.h"
#include "RegistryHelpers.h"
#include "Resample.h"
#include "SeriesKernels.h"
#include "Units.h"
#include "resource.h"
#include "ComputationContext.h"
#include "Saturated.h"

// VERSIONABLE_SCHEMA makes the archive pass older schemas on to Serialize, which then has to check
// the number itself.
IMPLEMENT_SERIAL(CSurfaceToDiscOperator, COperator, CSurfaceToDiscOperator::CURRENT_SCHEMA | VERSIONABLE_SCHEMA)
IMPLEMENT_SERIAL(CSeriesToDiscOperator, COperator, CSeriesToDiscOperator::CURRENT_SCHEMA | VERSIONABLE_SCHEMA)
IMPLEMENT_SERIAL(CDiscToSurfaceOperator, COperator, CDiscToSurfaceOperator::CURRENT_SCHEMA | VERSIONABLE_SCHEMA)
IMPLEMENT_SERIAL(CDiscToSeriesOperator, COperator, CDiscToSeriesOperator::CURRENT_SCHEMA | VERSIONABLE_SCHEMA)
IMPLEMENT_SERIAL(CDiscResamplingOperator, COperator, CDiscResamplingOperator::CURRENT_SCHEMA | VERSIONABLE_SCHEMA)
IMPLEMENT_SERIAL(COpProfileExtFromDisc, COperator, COpProfileExtFromDisc::CURRENT_SCHEMA | VERSIONABLE_SCHEMA)

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr const WCHAR* kSurfaceToDiscSection = u"SurfaceToDisc";
constexpr const WCHAR* kDiscToSurfaceSection = u"CDiscToSurfaceOperator";
constexpr const WCHAR* kDiscResamplingSection = u"DiscResampling";
constexpr const WCHAR* kProfileFromDiscSection = u"ProfileExtractionFromDisc";

using operator_support::IsReapplying;
using operator_support::ReadSchema;

// Folds any nonzero stored value, say 5, into TRUE, so the flags read from an archive hold only 0
// or 1.
BOOL Truthy(LONG n) { return n != 0; }

// Sizes from the registry or a dialog: no allocation beyond what a studiable may have.
int ClampedSize(int n) { return std::clamp(n, 1, 1 << 16); }

}  // namespace

// ---- surface to disc -------------------------------------------------------------------------------

void CSurfaceToDiscOperator::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    SerializeOperatorBase(ar);
    ar << m_dRotationAngle;
    model_archive::WriteZeros(ar, RESERVED_BYTES);
    return;
  }
  // The schema comes from the archive whatever the document's version.
  const UINT nSchema = ar.GetObjectSchema();
  // A schema above the current one is refused, because its extra fields would be taken for the
  // data that follows.
  if (nSchema == 0 || nSchema > CURRENT_SCHEMA) AfxThrowArchiveException(CArchiveException::badSchema);
  // The base class information stands before the base data in the stream, so SerializeClass has to
  // come before COperator::Serialize.
  ar.SerializeClass(RUNTIME_CLASS(COperator));
  COperator::Serialize(ar);
  ar >> m_dRotationAngle;
  model_archive::SkipBytes(ar, RESERVED_BYTES, CArchiveException::endOfFile);
}

BOOL CSurfaceToDiscOperator::InitOperator(BOOL bRead) {
  // With bRead FALSE the angle already held, for instance one loaded from an archive, is kept.
  // Otherwise the last accepted angle returns, or 45 degrees if none was stored.
  if (!bRead) return TRUE;
  m_dRotationAngle = ReadUserRegistryDouble(kSurfaceToDiscSection, u"dRotationAngle", 45.0);
  return TRUE;
}

BOOL CSurfaceToDiscOperator::DefineOperator(CView* pView) {
  CGetValueDialogRecord record;
  record.m_pParent = pView;
  record.m_pOperator = this;
  record.m_pInput = GetInputStudiable(0);
  record.m_strPrompt = u"Angle of rotation";
  record.m_strUnit = u"°";
  record.m_dValue = m_dRotationAngle;
  record.m_dMin = 0.1;
  record.m_dMax = 90.0;
  if (!OperatorHost().RunDialog(record)) return FALSE;
  // A NaN or infinite answer becomes 45 and anything below 0.1 is raised to 0.1. The upper limit
  // of 90 is applied by UsableAngle when the operator runs.
  m_dRotationAngle = std::isfinite(record.m_dValue) ? std::max(record.m_dValue, 0.1) : 45.0;
  CRegistryHelpers::WriteUserRegistryDouble(kSurfaceToDiscSection, u"dRotationAngle", m_dRotationAngle);
  return TRUE;
}

// Gives RunOperator a divisor that is finite and lies between 0.1 and 90, whatever was loaded. The
// finite test has to come first, since NaN compares false with both bounds and would pass through
// std::clamp. So 0 becomes 0.1, 200 becomes 90 and NaN becomes 45.
double CSurfaceToDiscOperator::UsableAngle() const {
  const double a = std::isfinite(m_dRotationAngle) ? m_dRotationAngle : 45.0;
  return std::clamp(a, 0.1, 90.0);
}

BOOL CSurfaceToDiscOperator::RunOperator() {
  m_lstResults.RemoveAll();
  COperatorWaitCursor wait;
  const auto* pSurface = dynamic_cast<const CKXMatrix16*>(GetInputStudiable(0));
  if (!pSurface || pSurface->GetStudiableType() != STUDIABLE_SURFACE) return FALSE;
  const double dAngle = UsableAngle();
  // Counts the diameters in half a turn; the one at 180 degrees would only repeat the first one
  // reversed. An angle of 45 gives 4 rows at 0, 45, 90 and 135 degrees, while 50 gives trunc(3.6)
  // = 3 rows at 0, 50 and 100.
  const int m = SaturatedLong(std::trunc(180.0 / dAngle));
  const int n = pSurface->GetNx();
  if (m < 1 || n < 2) return FALSE;
  std::unique_ptr<CDiscMatrix> disc;
  if (!operator_support::RunGuarded([&]() -> BOOL {
        disc = std::make_unique<CDiscMatrix>(n, m);
        disc->CopyHeader(pSurface, FALSE);
        // Puts the zero of X at the middle of each row, so an extent of 10 runs from -5 to 5 and a
        // row reads as a full diameter through the centre. InitOperator of the profile extraction
        // relies on this sign to recognise such discs.
        disc->SetAxisOffset(AXIS_X, -pSurface->GetXExtent() / 2.0);
        // The Y axis counts degrees rather than a length: row k stands at k * dAngle, starting
        // from 0.
        disc->SetLengthUnit(AXIS_Y, u"°");
        disc->SetStepUnit(AXIS_Y, u"°");
        disc->SetUnitRatio(AXIS_Y, 1.0);
        disc->SetStep(AXIS_Y, dAngle);
        disc->SetAxisOffset(AXIS_Y, 0.0);
        // Rows whose diameter cannot be taken are never written below, so they need defined
        // samples beneath their mask.
        std::fill_n(disc->GetSamples(), static_cast<size_t>(n) * m, 0);
        std::unique_ptr<CMask> failed;
        // Every height is divided by this step, so one that is zero or negative is replaced by 1.
        const double dDiscStepMm = disc->GetStepMm(AXIS_Z) > 0.0 ? disc->GetStepMm(AXIS_Z) : 1.0;
        const double dDiscOffsetMm = disc->GetAxisOffsetMm(AXIS_Z);
        operator_support::CRunProgress progress;
        for (int k = 0; k < m; ++k) {
          // Every row stands at its own angle, whether its diameter could be taken or not.
          const double theta = k * dAngle * kPi / 180.0;
          progress.Stage(100.0 * k / m);
          // The two ends lie opposite each other on the circle of radius 0.5 around (0.5, 0.5). An
          // angle of 0 runs from (1, 0.5) to (0, 0.5), and 90 degrees from (0.5, 0) to (0.5, 1).
          const CRealPoint ends[2] = {{0.5 + 0.5 * std::cos(theta), 0.5 - 0.5 * std::sin(theta)},
                                      {0.5 - 0.5 * std::cos(theta), 0.5 + 0.5 * std::sin(theta)}};
          std::unique_ptr<CKXMatrix16> diameter, resampled;
          // A CUserException costs only this row, which ends up as not measured. Any other
          // exception leaves the lambda and abandons the disc.
          try {
            diameter = ExtractProfileAlongPolyline(pSurface, 2, ends, TRUE, ShowUserMessage, CurrentComputationContext());
          } catch (const CUserException&) {
            diameter.reset();
          }
          // The extracted diameter need not have as many points as a disc row, so it is brought to
          // exactly n.
          if (diameter) ResampleMatrix16(diameter.get(), resampled, n, 1, 0, FALSE, FALSE, FALSE, ShowUserMessage, CurrentComputationContext());
          if (resampled && resampled->GetNx() == n && resampled->GetStepMm(AXIS_Z) > 0.0) {
            // The row takes the heights in the disc's own Z step and origin.
            const double dScale = resampled->GetStepMm(AXIS_Z) / dDiscStepMm;
            const double dShift = (resampled->GetAxisOffsetMm(AXIS_Z) - dDiscOffsetMm) / dDiscStepMm;
            LONG* row = disc->GetSamples() + static_cast<size_t>(k) * n;
            // Clamping while the value is still a double makes heights outside the compact range
            // stick to its limits instead of wrapping.
            for (int i = 0; i < n; ++i)
              row[i] = SaturatedLong(std::clamp(std::round(resampled->GetSamples()[i] * dScale + dShift),
                                                    static_cast<double>(COMPACT_Z_MIN), static_cast<double>(COMPACT_Z_MAX)));
            if (const CMask* rm = resampled->GetMask()) {
              // The mask is created by the first row that needs one and starts out as measured
              // everywhere, which is right for the rows already written and for later rows without
              // a mask. If no row needs it, the disc gets no mask at all.
              if (!failed) {
                failed = std::make_unique<CMask>(n, m);
                failed->Fill(MASK_MEASURED);
              }
              for (int i = 0; i < n; ++i) failed->Cell(i, k) = rm->Cell(i, 0);
            }
            // This row is finished; the rest of the loop body handles a diameter that could not be
            // taken or resampled.
            continue;
          }
          if (!failed) {
            failed = std::make_unique<CMask>(n, m);
            failed->Fill(MASK_MEASURED);
          }
          for (int i = 0; i < n; ++i) failed->Cell(i, k) = MASK_NOT_MEASURED;
        }
        // The mask is attached before the Z range is recomputed and compacted, so both steps work
        // on the disc with its unmeasured cells already marked.
        if (failed) disc->SetMask(failed.release());
        disc->RecomputeZRange();
        disc->CompactZRange(CurrentComputationContext());
        return TRUE;
      }))
    return FALSE;
  // The disc is a new result and carries no file path, whatever CopyHeader took over from the
  // surface.
  disc->SetFilePath(CString());
  m_lstResults.Add(disc.release());
  return TRUE;
}

// ---- series to disc --------------------------------------------------------------------------------

void CSeriesToDiscOperator::Serialize(CArchive& ar) {
  operator_support::SerializeReserveOnly(ar, CURRENT_SCHEMA, [this](CArchive& a) { SerializeOperatorBase(a); });
}

BOOL CSeriesToDiscOperator::InitOperator(BOOL) {
  if (!GetInputStudiable(0)) return FALSE;
  DetermineInputType();
  return TRUE;
}

BOOL CSeriesToDiscOperator::DefineOperator(CView*) {
  // There is nothing to ask, so the definition succeeds exactly when IsPolarSeries accepts the
  // input.
  return IsPolarSeries(dynamic_cast<CKXMatrix16Series*>(GetInputStudiable(0)));
}

BOOL CSeriesToDiscOperator::RunOperator() {
  m_lstResults.RemoveAll();
  COperatorWaitCursor wait;
  auto* pSeries = dynamic_cast<CKXMatrix16Series*>(GetInputStudiable(0));
  if (!pSeries) return FALSE;
  std::unique_ptr<CDiscMatrix> disc;
  if (!operator_support::RunGuarded([&]() -> BOOL {
        disc = MakeDiscMatrixIfPolar(pSeries);
        // A null disc becomes an exception, so it takes the same way out as a failure inside the
        // conversion, and the code after the guard can rely on disc.
        if (!disc) AfxThrowMemoryException();
        disc->RecomputeZRange();
        disc->CompactZRange(CurrentComputationContext());
        return TRUE;
      }))
    return FALSE;
  // An empty series comment is not passed on, so it cannot wipe a comment the disc already has.
  if (!pSeries->GetComment().IsEmpty()) disc->SetComment(pSeries->GetComment());
  m_lstResults.Add(disc.release());
  return TRUE;
}

CString CSeriesToDiscOperator::GetDescription(int nKind, const CKXObject* pResult) const {
  // The wording follows the type of the result; without a result the parallels text is used.
  const bool bMeridians = pResult && pResult->GetStudiableType() == STUDIABLE_DISC;
  return operator_support::DescribeByKind(nKind, bMeridians ? IDS_SERIES_TO_MERIDIANS : IDS_SERIES_TO_PARALLELS,
                                          bMeridians ? IDS_SERIES_CONVERTED_MERIDIANS : IDS_SERIES_CONVERTED_PARALLELS);
}

// ---- disc to surface -------------------------------------------------------------------------------

CDiscToSurfaceOperator::CDiscToSurfaceOperator(UINT nInputId) : COperator(nInputId) { ReadStoredValues(); }

// Runs in the constructor and again in InitOperator when the operator is not being reapplied. With
// nothing stored, interpolation and best size are both on.
void CDiscToSurfaceOperator::ReadStoredValues() {
  m_bInterpolated = ShellGetProfileInt(kDiscToSurfaceSection, u"m_bInterpolated", 1) != 0;
  m_nSide = static_cast<int>(ShellGetProfileInt(kDiscToSurfaceSection, u"m_nSide", 0));
  m_bUseBestSize = ShellGetProfileInt(kDiscToSurfaceSection, u"m_bUseBestSize", 1) != 0;
}

void CDiscToSurfaceOperator::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    SerializeOperatorBase(ar);
    ar << static_cast<LONG>(m_bInterpolated) << static_cast<LONG>(m_bUseBestSize) << static_cast<LONG>(m_nSide);
    model_archive::WriteZeros(ar, RESERVED_BYTES);
    return;
  }
  const UINT nSchema = ReadSchema(ar, CURRENT_SCHEMA);
  SerializeOperatorBase(ar);
  LONG bInterpolated = 0;
  ar >> bInterpolated;
  m_bInterpolated = Truthy(bInterpolated);
  // A schema 1 record holds only the interpolation flag. Best size is then on, so the side of 0 is
  // replaced by a computed one at the run.
  m_bUseBestSize = TRUE;
  m_nSide = 0;
  if (nSchema > 1) {
    LONG bBest = 0, nSide = 0;
    ar >> bBest >> nSide;
    m_bUseBestSize = Truthy(bBest);
    m_nSide = nSide;
  }
  model_archive::SkipBytes(ar, RESERVED_BYTES, CArchiveException::endOfFile);
}

// Counts how many radial steps fit into the diameter: a radius of 10 mm with a step of 0.05 mm
// gives 400, which is then held between the minimum and maximum side. A step that is not positive
// gives 0 and so ends at the minimum, while a quotient that is not finite gives the maximum.
int CDiscToSurfaceOperator::BestSide(double dOuterRadiusMm, double dRadialStepMm) {
  // Computed in doubles and clamped before it becomes an integer.
  const double d = dRadialStepMm > 0.0 ? std::round(2.0 * dOuterRadiusMm / dRadialStepMm) : 0.0;
  if (!std::isfinite(d)) return DISC_SURFACE_MAX_SIDE;
  return SaturatedLong(
      std::clamp(d, static_cast<double>(DISC_SURFACE_MIN_SIDE), static_cast<double>(DISC_SURFACE_MAX_SIDE)));
}

BOOL CDiscToSurfaceOperator::InitOperator(BOOL) {
  const CKXObject* pInput = GetInputStudiable(0);
  if (!pInput) return FALSE;
  // GetDescription chooses its wording from this type, so it has to be noted before any
  // description is asked for.
  m_nDiscType = pInput->GetStudiableType();
  if (!IsReapplying(m_pDocument)) {
    ReadStoredValues();
    return TRUE;
  }
  // A side loaded from an archive can be any number. It is brought into range only when it will be
  // used, since best size computes its own.
  if (!m_bUseBestSize) m_nSide = std::clamp(m_nSide, DISC_SURFACE_MIN_SIDE, DISC_SURFACE_MAX_SIDE);
  return TRUE;
}

BOOL CDiscToSurfaceOperator::DefineOperator(CView* pView) {
  const auto* pDisc = dynamic_cast<const CDiscMatrix*>(GetInputStudiable(0));
  if (!pDisc) return FALSE;
  CDiscToSurfaceDialogRecord record;
  record.m_pParent = pView;
  record.m_pOperator = this;
  record.m_bMacroMode = IsReapplying(m_pDocument);
  record.m_pInput = pDisc;
  record.m_bUseBestSize = m_bUseBestSize;
  record.m_nSide = m_nSide;
  if (!OperatorHost().RunDialog(record)) return FALSE;
  m_nSide = std::clamp(record.m_nSide, DISC_SURFACE_MIN_SIDE, DISC_SURFACE_MAX_SIDE);
  m_bUseBestSize = record.m_bUseBestSize;
  // The dialog gives back only the size settings, so accepting it turns interpolation on even if a
  // loaded record had it off.
  m_bInterpolated = TRUE;
  ShellWriteProfileInt(kDiscToSurfaceSection, u"m_bInterpolated", 1);
  ShellWriteProfileInt(kDiscToSurfaceSection, u"m_nSide", m_nSide);
  ShellWriteProfileInt(kDiscToSurfaceSection, u"m_bUseBestSize", m_bUseBestSize ? 1 : 0);
  return TRUE;
}

BOOL CDiscToSurfaceOperator::RunOperator() {
  m_lstResults.RemoveAll();
  COperatorWaitCursor wait;
  const auto* pDisc = dynamic_cast<const CDiscMatrix*>(GetInputStudiable(0));
  if (!pDisc) return FALSE;
  std::unique_ptr<CKXMatrix16> surface;
  if (!operator_support::RunGuarded([&]() -> BOOL {
        operator_support::CRunProgress progress;
        // Best size is worked out again from the current disc at each run and overwrites m_nSide,
        // so an archive written afterwards holds the side that was used.
        if (m_bUseBestSize) m_nSide = BestSide(GetMatrixOuterCoordinateMm(*pDisc), pDisc->GetStepMm(AXIS_X));
        const int nSide = std::clamp(m_nSide, DISC_SURFACE_MIN_SIDE, DISC_SURFACE_MAX_SIDE);
        if (pDisc->GetStudiableType() == STUDIABLE_DISC) surface = DiscToSurface(pDisc, nSide, m_bInterpolated);
        if (!surface) AfxThrowMemoryException();
        surface->CompactZRange(CurrentComputationContext());
        return TRUE;
      }))
    return FALSE;
  m_lstResults.InsertAt(0, surface.release());
  return TRUE;
}

CString CDiscToSurfaceOperator::GetDescription(int nKind, const CKXObject*) const {
  const bool bMeridians = m_nDiscType == STUDIABLE_DISC;
  return operator_support::DescribeByKind(nKind, bMeridians ? IDS_MERIDIANS_TO_SURFACE : IDS_PARALLELS_TO_SURFACE,
                                          bMeridians ? IDS_MERIDIANS_CONVERTED_SURFACE : IDS_PARALLELS_CONVERTED_SURFACE);
}

// ---- disc to series --------------------------------------------------------------------------------

void CDiscToSeriesOperator::Serialize(CArchive& ar) {
  operator_support::SerializeReserveOnly(ar, CURRENT_SCHEMA, [this](CArchive& a) { SerializeOperatorBase(a); });
}

BOOL CDiscToSeriesOperator::InitOperator(BOOL) {
  const CKXObject* pInput = GetInputStudiable(0);
  // A missing input fails silently, while an input of the wrong class is reported to the user.
  if (!pInput) return FALSE;
  if (!dynamic_cast<const CDiscMatrix*>(pInput)) {
    MessageBoxById(IDS_NOT_A_DISC, MB_OK | MB_ICONERROR, 0);
    return FALSE;
  }
  m_nDiscType = pInput->GetStudiableType();
  return TRUE;
}

BOOL CDiscToSeriesOperator::RunOperator() {
  m_lstResults.RemoveAll();
  const auto* pDisc = dynamic_cast<const CDiscMatrix*>(GetInputStudiable(0));
  if (!pDisc) {
    MessageBoxById(IDS_NOT_A_DISC, MB_OK | MB_ICONERROR, 0);
    return FALSE;
  }
  std::unique_ptr<CKXMatrix16Series> series;
  if (!operator_support::RunGuarded([&]() -> BOOL {
        series = DiscToSeries(pDisc, CurrentComputationContext());
        // Null is turned into an exception so that series is known to be set once the guard has
        // returned TRUE.
        if (!series) AfxThrowMemoryException();
        return TRUE;
      }))
    return FALSE;
  m_lstResults.InsertAt(0, series.release());
  return TRUE;
}

CString CDiscToSeriesOperator::GetDescription(int nKind, const CKXObject*) const {
  const bool bMeridians = m_nDiscType == STUDIABLE_DISC;
  return operator_support::DescribeByKind(nKind, bMeridians ? IDS_DISC_TO_SERIES_MERIDIANS : IDS_DISC_TO_SERIES_PARALLELS,
                                          bMeridians ? IDS_MERIDIANS_CONVERTED_SERIES : IDS_PARALLELS_CONVERTED_SERIES);
}

// ---- disc resampling -------------------------------------------------------------------------------

void CDiscResamplingOperator::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    SerializeOperatorBase(ar);
    ar << static_cast<LONG>(m_bRhoSizeModified) << static_cast<LONG>(m_nRhoSize) << static_cast<LONG>(m_bThetaSizeModified)
       << static_cast<LONG>(m_nThetaSize);
    model_archive::WriteZeros(ar, RESERVED_BYTES);
    return;
  }
  const UINT nSchema = ar.GetObjectSchema();
  if (nSchema == 0 || nSchema > CURRENT_SCHEMA) AfxThrowArchiveException(CArchiveException::badSchema);
  ar.SerializeClass(RUNTIME_CLASS(COperator));
  COperator::Serialize(ar);
  // The four values arrive as written: rho flag, rho size, theta flag, theta size. RunOperator
  // turns down imposed sizes that are not positive.
  LONG v[4] = {};
  for (LONG& x : v) ar >> x;
  m_bRhoSizeModified = Truthy(v[0]);
  m_nRhoSize = v[1];
  m_bThetaSizeModified = Truthy(v[2]);
  m_nThetaSize = v[3];
  model_archive::SkipBytes(ar, RESERVED_BYTES, CArchiveException::endOfFile);
}

BOOL CDiscResamplingOperator::InitOperator(BOOL) {
  if (IsReapplying(m_pDocument)) return TRUE;
  // A new operator keeps the disc's rho size and imposes 36 angles. The 256 takes effect only if
  // the dialog turns the rho change on.
  m_bRhoSizeModified = FALSE;
  m_nRhoSize = 256;
  m_bThetaSizeModified = TRUE;
  m_nThetaSize = 36;
  return TRUE;
}

BOOL CDiscResamplingOperator::DefineOperator(CView* pView) {
  const auto* pDisc = dynamic_cast<const CDiscMatrix*>(GetInputStudiable(0));
  if (!pDisc) return FALSE;
  CDiscResamplingDialogRecord record;
  record.m_pParent = pView;
  record.m_pOperator = this;
  record.m_bMacroMode = IsReapplying(m_pDocument);
  record.m_pInput = pDisc;
  // The dialog asks whether to keep a size and the members say whether it is modified, so both
  // flags are inverted on the way in and again on the way out.
  record.m_bKeepRho = !m_bRhoSizeModified;
  record.m_nRhoSize = m_nRhoSize;
  record.m_bKeepTheta = !m_bThetaSizeModified;
  record.m_nThetaSize = m_nThetaSize;
  if (!OperatorHost().RunDialog(record)) return FALSE;
  m_bRhoSizeModified = !record.m_bKeepRho;
  m_nRhoSize = record.m_nRhoSize;
  m_bThetaSizeModified = !record.m_bKeepTheta;
  m_nThetaSize = record.m_nThetaSize;
  ShellWriteProfileInt(kDiscResamplingSection, u"bRhoSizeModified", m_bRhoSizeModified ? 1 : 0);
  ShellWriteProfileInt(kDiscResamplingSection, u"nRhoSize", m_nRhoSize);
  ShellWriteProfileInt(kDiscResamplingSection, u"bThetaSizeModified", m_bThetaSizeModified ? 1 : 0);
  ShellWriteProfileInt(kDiscResamplingSection, u"nThetaSize", m_nThetaSize);
  return TRUE;
}

BOOL CDiscResamplingOperator::RunOperator() {
  m_lstResults.RemoveAll();
  COperatorWaitCursor wait;
  const auto* pDisc = dynamic_cast<const CDiscMatrix*>(GetInputStudiable(0));
  if (!pDisc) return FALSE;
  const bool bMeridians = pDisc->GetStudiableType() == STUDIABLE_DISC;
  // Imposed sizes are stored input: a size that is not positive fails the run.
  if ((m_bRhoSizeModified && m_nRhoSize <= 0) || (m_bThetaSizeModified && m_nThetaSize <= 0)) return FALSE;
  // Rho lies along X and theta along Y for STUDIABLE_DISC, and the other way round for the other
  // layout. A STUDIABLE_DISC matrix of 500 by 36 with rho kept and theta set to 72 gives 500 and
  // 72. Imposed sizes are capped at 65536.
  const int nRho = m_bRhoSizeModified ? ClampedSize(m_nRhoSize) : (bMeridians ? pDisc->GetNx() : pDisc->GetNy());
  const int nTheta = m_bThetaSizeModified ? ClampedSize(m_nThetaSize) : (bMeridians ? pDisc->GetNy() : pDisc->GetNx());
  std::unique_ptr<CDiscMatrix> resampled;
  try {
    // A FALSE return and the caught exceptions all end with a null pointer, so a partly filled
    // disc never reaches the results.
    if (!ResampleDisc(pDisc, resampled, nRho, nTheta, ShowUserMessage, CurrentComputationContext())) resampled.reset();
  } catch (const CException&) {
    resampled.reset();
  } catch (const std::bad_alloc&) {
    resampled.reset();
  }
  if (!resampled) return FALSE;
  m_lstResults.Add(resampled.release());
  return TRUE;
}

// Kind 1 is the progress text and kind 2 the text for the result. Kinds 3 to 5 are known but have
// no text, and any other number gives the unknown operator string.
CString CDiscResamplingOperator::GetDescription(int nKind, const CKXObject*) const {
  if (nKind == 1) return LoadStringById(IDS_PROGRESS_RESAMPLING);
  if (nKind == 2) return LoadStringById(IDS_RESAMPLED);
  if (nKind >= 3 && nKind <= 5) return CString();
  return LoadStringById(IDS_OPERATOR_UNKNOWN);
}

// ---- profile from a disc ---------------------------------------------------------------------------

void COpProfileExtFromDisc::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    SerializeOperatorBase(ar);
    ar << m_dTheta;
    model_archive::WriteZeros(ar, RESERVED_BYTES);
    return;
  }
  const UINT nSchema = ReadSchema(ar, CURRENT_SCHEMA);
  ar.SerializeClass(RUNTIME_CLASS(COperator));
  COperator::Serialize(ar);
  // Schema 1 has no angle, so m_dTheta keeps the value it had. The reserve is present in both
  // cases and is skipped unconditionally.
  if (nSchema > 1) ar >> m_dTheta;
  model_archive::SkipBytes(ar, RESERVED_BYTES, CArchiveException::endOfFile);
}

BOOL COpProfileExtFromDisc::InitOperator(BOOL bRead) {
  const auto* pDisc = dynamic_cast<const CDiscMatrix*>(GetInputStudiable(0));
  if (!pDisc || pDisc->GetStudiableType() != STUDIABLE_DISC) return FALSE;
  if (bRead) m_dTheta = ReadUserRegistryDouble(kProfileFromDiscSection, u"Theta", 0.0);
  // Has to precede the clamp below, which would let NaN through.
  if (!std::isfinite(m_dTheta)) m_dTheta = 0.0;
  const double dRatio = pDisc->m_dYRatio != 0.0 ? pDisc->m_dYRatio : 1.0;
  // The span from the first to the last row, with a zero ratio already replaced by 1: 36 rows at a
  // step of 5 and a ratio of 1 cover 35 * 5 = 175 degrees.
  double dExtent = (pDisc->GetNy() - 1) * pDisc->m_dYStep / dRatio;
  // A negative X offset means that each row crosses the centre and so covers two opposite
  // directions, which doubles the reachable range, here from 175 to 350.
  if (pDisc->GetAxisOffsetMm(AXIS_X) < 0.0) dExtent *= 2.0;
  const double dOrigin = pDisc->m_dYOffset;
  // std::clamp requires that the lower bound does not exceed the upper one, so a negative extent,
  // as a negative step would give, counts as 0 and leaves only the origin angle.
  m_dTheta = std::clamp(m_dTheta, dOrigin, dOrigin + std::max(dExtent, 0.0));
  return TRUE;
}

BOOL COpProfileExtFromDisc::DefineOperator(CView* pView) {
  const auto* pDisc = dynamic_cast<const CDiscMatrix*>(GetInputStudiable(0));
  if (!pDisc) return FALSE;
  CProfileFromDiscDialogRecord record;
  record.m_pParent = pView;
  record.m_pOperator = this;
  record.m_bMacroMode = IsReapplying(m_pDocument);
  record.m_pInput = pDisc;
  record.m_dTheta = m_dTheta;
  if (!OperatorHost().RunDialog(record)) return FALSE;
  // An answer that is not finite becomes 0 before it reaches the member and the stored setting.
  m_dTheta = std::isfinite(record.m_dTheta) ? record.m_dTheta : 0.0;
  CRegistryHelpers::WriteUserRegistryDouble(kProfileFromDiscSection, u"Theta", m_dTheta);
  return TRUE;
}

BOOL COpProfileExtFromDisc::RunOperator() {
  m_lstResults.RemoveAll();
  const auto* pDisc = dynamic_cast<const CDiscMatrix*>(GetInputStudiable(0));
  if (!pDisc) return FALSE;
  std::unique_ptr<CKXMatrix16> profile;
  try {
    // Both kinds of caught exception reset the pointer, so every failure ends in the single null
    // test below.
    profile = ExtractProfileFromDisc(pDisc, m_dTheta, CurrentComputationContext());
  } catch (const CException&) {
    profile.reset();
  } catch (const std::bad_alloc&) {
    profile.reset();
  }
  if (!profile) return FALSE;
  m_lstResults.Add(profile.release());
  return TRUE;
}

CString COpProfileExtFromDisc::GetDescription(int nKind, const CKXObject*) const {
  if (nKind == 1) return LoadStringById(IDS_PROGRESS_PROFILE_EXTRACTION);
  if (nKind == 2) return LoadStringById(IDS_EXTRACTED_PROFILE);
  if (nKind >= 3 && nKind <= 5) return CString();
  return LoadStringById(IDS_OPERATOR_UNKNOWN);
}

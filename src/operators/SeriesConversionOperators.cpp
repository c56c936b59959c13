/*
 * Converts a surface into a series of parallel profiles with an optional mean profile, stacks a
 * series back into a surface, and derives a differential series. For the first two, InitOperator
 * sets the starting choices, DefineOperator passes them through a dialog record and may take over
 * results the dialog has computed, and RunOperator delivers those or computes new ones.
 * m_bReuseParameters carries that choice from DefineOperator to RunOperator. The differential
 * operator has no choices and computes on each run. Results leave the operators by release() into
 * m_lstResults.
 */
#include "SeriesConversionOperators.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "Exceptions.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "KXMatrix16Series.h"
#include "MessageBoxes.h"
#include "ModelArchive.h"
#include "ProfileAccess.h"
#include "SeriesKernels.h"
#include "OperatorRunSupport.h"
#include "resource.h"
#include "ComputationContext.h"
#include "Saturated.h"

using namespace operator_support;

// VERSIONABLE_SCHEMA makes MFC accept records whose schema differs from the current one, so that
// Serialize can branch on it. Without the flag an older document would be refused before Serialize
// is reached.
IMPLEMENT_SERIAL(CSurfaceToSeriesOperator, COperator, CSurfaceToSeriesOperator::CURRENT_SCHEMA | VERSIONABLE_SCHEMA)
IMPLEMENT_SERIAL(CSeriesToSurfaceOperator, COperator, CSeriesToSurfaceOperator::CURRENT_SCHEMA | VERSIONABLE_SCHEMA)
IMPLEMENT_SERIAL(COpDifferentialSeries, COperator, COpDifferentialSeries::CURRENT_SCHEMA | VERSIONABLE_SCHEMA)

namespace {

// The last accepted choices are kept under this key; another spelling would lose what users have
// stored.
constexpr const WCHAR* kSurfaceToSeriesSection = u"Dialogs\\SurfaceToSeries";

}  // namespace

// ---- surface to series -----------------------------------------------------------------------------

CSurfaceToSeriesDialogRecord::CSurfaceToSeriesDialogRecord() : COperatorDialogRecord(u"CSurfaceToSeriesDlg") {}
// Defined here because the header has just a forward declaration of the matrix and series classes,
// and a unique_ptr needs the complete type to delete its object.
CSurfaceToSeriesDialogRecord::~CSurfaceToSeriesDialogRecord() = default;

// The constructors stay out of the header for the same reason as the destructor: they may have to
// destroy the unique_ptr members if construction fails.
CSurfaceToSeriesOperator::CSurfaceToSeriesOperator() = default;
CSurfaceToSeriesOperator::CSurfaceToSeriesOperator(UINT nInputId) : COperator(nInputId) {}
CSurfaceToSeriesOperator::~CSurfaceToSeriesOperator() = default;

// The fields are read back in exactly the order they are written. A new field needs a higher
// schema and a test on it in the reading half, otherwise older records are read out of step.
void CSurfaceToSeriesOperator::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    SerializeOperatorBase(ar);
    ar << static_cast<LONG>(m_bHorizontal) << static_cast<LONG>(m_nProfilesIncrement);
    ar << m_ptRect[0].x << m_ptRect[0].y << m_ptRect[1].x << m_ptRect[1].y;
    ar << static_cast<LONG>(m_bCreateMeanProfile) << static_cast<LONG>(m_bCreateSerie);
    model_archive::WriteZeros(ar, RESERVED_BYTES);
    return;
  }
  const UINT nSchema = ReadSchema(ar, CURRENT_SCHEMA);
  SerializeOperatorBase(ar);
  LONG bHorizontal = 0, nIncrement = 0;
  ar >> bHorizontal >> nIncrement;
  ar >> m_ptRect[0].x >> m_ptRect[0].y >> m_ptRect[1].x >> m_ptRect[1].y;
  m_bHorizontal = bHorizontal != 0;
  m_nProfilesIncrement = nIncrement;
  m_bCreateMeanProfile = FALSE;
  // Records of schema 1 and 2 go from the rectangle straight to the reserve or the end; the mean
  // profile then stays unwanted.
  if (nSchema > 2) {
    LONG b = 0;
    ar >> b;
    m_bCreateMeanProfile = b != 0;
  }
  // An older record knows only the series: it stays wanted.
  m_bCreateSerie = TRUE;
  // The series flag sits between the mean flag and the reserve. A schema 5 record, for example,
  // has the mean flag and the reserve but not this one, so nothing may be read here.
  if (nSchema >= 10) {
    LONG b = 0;
    ar >> b;
    m_bCreateSerie = b != 0;
  }
  // A schema 1 record ends without a reserve. For later ones the skip leaves the archive at the
  // start of whatever follows this operator.
  if (nSchema > 1) model_archive::SkipBytes(ar, RESERVED_BYTES, CArchiveException::endOfFile);
}

BOOL CSurfaceToSeriesOperator::InitOperator(BOOL) {
  if (!GetInputStudiable(0)) return FALSE;
  if (!m_bInputTypeKnown) DetermineInputType();
  // While the document re-applies its operators, the settings already held must survive, so the
  // registry values below are not read.
  if (IsReapplying(m_pDocument)) return TRUE;
  m_bHorizontal = ShellGetProfileInt(kSurfaceToSeriesSection, u"bHorizontal", 1) != 0;
  m_nProfilesIncrement = static_cast<int>(ShellGetProfileInt(kSurfaceToSeriesSection, u"nProfilesIncrement", 1));
  m_bCreateMeanProfile = ShellGetProfileInt(kSurfaceToSeriesSection, u"bCreateMeanProfile", 0) != 0;
  m_bCreateSerie = ShellGetProfileInt(kSurfaceToSeriesSection, u"bCreateSerie", 1) != 0;
  // The rectangle is not among the stored choices: a new operator starts from the whole surface,
  // given as fractions from 0 to 1.
  m_ptRect[0] = CRealPoint(0.0, 0.0);
  m_ptRect[1] = CRealPoint(1.0, 1.0);
  return TRUE;
}

BOOL CSurfaceToSeriesOperator::DefineOperator(CView* pView) {
  const auto* pSurface = dynamic_cast<const CKXMatrix16*>(GetInputStudiable(0));
  // The cast alone is not enough, because profiles are CKXMatrix16 objects too, as the mean
  // profile shows.
  if (!pSurface || pSurface->GetStudiableType() != STUDIABLE_SURFACE) return FALSE;
  COperatorWaitCursor wait;
  CSurfaceToSeriesDialogRecord record;
  record.m_pParent = pView;
  record.m_pOperator = this;
  record.m_bMacroMode = IsReapplying(m_pDocument);
  record.m_pInput = pSurface;
  record.m_ptRect[0] = m_ptRect[0];
  record.m_ptRect[1] = m_ptRect[1];
  record.m_bHorizontal = m_bHorizontal;
  record.m_nProfilesIncrement = m_nProfilesIncrement;
  record.m_bCreateSerie = m_bCreateSerie;
  record.m_bCreateMeanProfile = m_bCreateMeanProfile;
  if (!OperatorHost().RunDialog(record)) return FALSE;

  // The dialog's values are outside input: an increment below 1 takes every row.
  m_nProfilesIncrement = std::max(1, record.m_nProfilesIncrement);
  m_bCreateMeanProfile = record.m_bCreateMeanProfile;
  m_bHorizontal = record.m_bHorizontal;
  m_bCreateSerie = record.m_bCreateSerie;
  m_ptRect[0] = record.m_ptRect[0];
  m_ptRect[1] = record.m_ptRect[1];
  // FALSE tells RunOperator to deliver what the dialog computed. If one wanted result is missing,
  // the flag goes back to TRUE and the run computes everything again, replacing the part that was
  // handed over.
  m_bReuseParameters = FALSE;
  if (m_bCreateSerie) {
    m_pSeries = std::move(record.m_pSeries);
    if (!m_pSeries) m_bReuseParameters = TRUE;
  }
  if (m_bCreateMeanProfile) {
    m_pMeanProfile = std::move(record.m_pMeanProfile);
    if (!m_pMeanProfile) m_bReuseParameters = TRUE;
  }
  // Reached after an accepted dialog, so a cancelled one leaves the stored choices alone. The
  // increment saved is the one already raised to at least 1.
  ShellWriteProfileInt(kSurfaceToSeriesSection, u"bHorizontal", m_bHorizontal ? 1 : 0);
  ShellWriteProfileInt(kSurfaceToSeriesSection, u"nProfilesIncrement", m_nProfilesIncrement);
  ShellWriteProfileInt(kSurfaceToSeriesSection, u"bCreateMeanProfile", m_bCreateMeanProfile ? 1 : 0);
  ShellWriteProfileInt(kSurfaceToSeriesSection, u"bCreateSerie", m_bCreateSerie ? 1 : 0);
  return TRUE;
}

// Turns the rectangle into a count of profiles, and for an increment of 1 moves its edges onto
// whole rows or columns. With 100 rows, fractions 0.25 to 0.75 and increment 1, the count is 50,
// the first row 25 and the last 74, so the fractions returned are 0.25 and 0.74. The whole surface
// with increment 4 gives 25 and leaves the fractions at 0 and 1.
int CSurfaceToSeriesOperator::ComputeProfileCount(const CKXMatrix16& surface, CRealPoint& first,
                                                  CRealPoint& second) const {
  first = m_ptRect[0];
  second = m_ptRect[1];
  const int nIncrement = std::max(1, m_nProfilesIncrement);
  const int N = m_bHorizontal ? surface.GetNy() : surface.GetNx();
  // These are references into the caller's points, so writing f1 and f2 below changes the returned
  // rectangle. Just the coordinate across the profiles is touched; the one along them passes
  // through.
  double& f1 = m_bHorizontal ? first.y : first.x;
  double& f2 = m_bHorizontal ? second.y : second.x;
  // A NaN or infinite edge counts as no profiles, which makes the run fail instead of reaching the
  // integer conversion.
  if (!std::isfinite(f1) || !std::isfinite(f2)) return 0;
  // Computed in doubles and clamped before it becomes an integer: the corners are stored input.
  const double dCount = std::clamp(std::trunc((f2 - f1) * N / nIncrement), -1.0, static_cast<double>(N));
  // Corners in reversed order give a count of 0 or -1 here, and the caller's test for at least 2
  // rejects both.
  const int n = SaturatedLong(dCount);
  const bool bFull = m_ptRect[0] == CRealPoint(0.0, 0.0) && m_ptRect[1] == CRealPoint(1.0, 1.0);
  // The last row belongs to the selection, hence n - 1: 50 rows from row 25 end at row 74. The
  // full rectangle is left out so that it keeps its exact 0 and 1.
  if (nIncrement == 1 && !bFull && n > 0) {
    const int i0 = SaturatedLong(std::clamp(std::trunc(N * f1), 0.0, static_cast<double>(N)));
    const int i1 = i0 + n - 1;
    f1 = static_cast<double>(i0) / N;
    f2 = static_cast<double>(i1) / N;
  }
  return n;
}

BOOL CSurfaceToSeriesOperator::RunOperator() {
  m_lstResults.RemoveAll();
  COperatorWaitCursor wait;
  const auto* pSurface = dynamic_cast<const CKXMatrix16*>(GetInputStudiable(0));
  if (!pSurface || pSurface->GetStudiableType() != STUDIABLE_SURFACE) return FALSE;
  try {
    // When the flag is clear, the series and mean profile taken over by DefineOperator are used as
    // they are.
    if (m_bReuseParameters) {
      CRealPoint first, second;
      const int n = ComputeProfileCount(*pSurface, first, second);
      // The series is made even if the mean profile alone is wanted, since the mean is computed
      // from its members. A count below 2 gives no series and takes the same failure path as a
      // computation without result.
      m_pSeries = n >= 2 ? SurfaceToSeries(pSurface, m_bHorizontal, n, first, second, TRUE, ShowUserMessage, CurrentComputationContext()) : nullptr;
      if (!m_pSeries) AfxThrowMemoryException();
      m_pMeanProfile.reset();
      if (m_bCreateMeanProfile) {
        const CKXMatrix16* pReference = m_pSeries->GetReferenceMember();
        const BOOL bAbsolute = pReference ? pReference->m_bZAbsolute : FALSE;
        CKXMatrix16 *pMin = nullptr, *pMax = nullptr, *pMean = nullptr;
        // The call hands over three matrices that belong to this code. The envelopes are not
        // needed and are deleted at once; the mean goes to its owner.
        m_pSeries->ComputeMinMaxMeanMatrices(&pMin, &pMax, &pMean, bAbsolute);
        delete pMin;
        delete pMax;
        m_pMeanProfile.reset(pMean);
        if (!m_pMeanProfile) AfxThrowMemoryException();
        m_pMeanProfile->CompactZRange(CurrentComputationContext());
      }
    }
  } catch (const CException&) {
    m_pSeries.reset();
    m_pMeanProfile.reset();
    return FALSE;
  } catch (const std::bad_alloc&) {
    m_pSeries.reset();
    m_pMeanProfile.reset();
    return FALSE;
  }
  // The surface's comment is carried by the first profile, provided the series has one; an empty
  // comment changes nothing.
  if (m_pSeries && !pSurface->GetComment().IsEmpty() && m_pSeries->GetMemberArraySize() > 0 && m_pSeries->GetMember(0))
    m_pSeries->GetMember(0)->SetComment(pSurface->GetComment());
  if (m_bCreateSerie && m_pSeries) m_lstResults.Add(m_pSeries.release());
  if (m_bCreateMeanProfile && m_pMeanProfile) m_lstResults.Add(m_pMeanProfile.release());
  // Frees what was made but not wanted, such as a series computed just for its mean.
  m_pSeries.reset();
  m_pMeanProfile.reset();
  return TRUE;
}

CString CSurfaceToSeriesOperator::GetDescription(int nKind, const CKXObject* pResult) const {
  // The kind of result is read from its type, not its position, so it stays right when one of the
  // two is missing. A null result is described as the series.
  const bool bMean = pResult && pResult->GetStudiableType() == STUDIABLE_PROFILE;
  if (bMean && (nKind == 1 || nKind == 2)) return LoadStringById(IDS_MEAN_PROFILE);
  return operator_support::DescribeByKind(nKind, IDS_CONVERSION_TO_SERIES, IDS_CONVERTED_TO_SERIES);
}

void CSurfaceToSeriesOperator::RemoveResult(CKXObject* pResult) {
  // The choice is cleared before the base class takes the result off the list, because FindResult
  // must still find it. An object that is not a result leaves both choices alone.
  if (FindResult(pResult) >= 0 && pResult) {
    if (pResult->GetStudiableType() == STUDIABLE_PROFILE_SERIES)
      m_bCreateSerie = FALSE;
    else if (pResult->GetStudiableType() == STUDIABLE_PROFILE)
      m_bCreateMeanProfile = FALSE;
  }
  COperator::RemoveResult(pResult);
}

// ---- series to surface -----------------------------------------------------------------------------

CSeriesToSurfaceDialogRecord::CSeriesToSurfaceDialogRecord() : COperatorDialogRecord(u"CSeriesToSurfaceDlg") {}
CSeriesToSurfaceDialogRecord::~CSeriesToSurfaceDialogRecord() = default;

CSeriesToSurfaceOperator::CSeriesToSurfaceOperator() = default;
CSeriesToSurfaceOperator::CSeriesToSurfaceOperator(UINT nInputId) : COperator(nInputId) {}
CSeriesToSurfaceOperator::~CSeriesToSurfaceOperator() = default;

void CSeriesToSurfaceOperator::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    SerializeOperatorBase(ar);
    ar << static_cast<LONG>(m_bAbsolute);
    model_archive::WriteZeros(ar, RESERVED_BYTES);
    return;
  }
  const UINT nSchema = ReadSchema(ar, CURRENT_SCHEMA);
  SerializeOperatorBase(ar);
  // Older records carry no flag, and m_bAbsolute then keeps the value it had before loading.
  if (nSchema > 2) {
    LONG b = 0;
    ar >> b;
    m_bAbsolute = b != 0;
  }
  if (nSchema > 1) model_archive::SkipBytes(ar, RESERVED_BYTES, CArchiveException::endOfFile);
}

BOOL CSeriesToSurfaceOperator::InitOperator(BOOL) {
  CKXObject* pInput = GetInputStudiable(0);
  if (!pInput) return FALSE;
  DetermineInputType();
  if (IsReapplying(m_pDocument)) return TRUE;
  // For a new operator the flag starts from the reference member of the series, or FALSE if there
  // is none.
  if (auto* pSeries = dynamic_cast<CKXMatrix16Series*>(pInput)) {
    const CKXMatrix16* pReference = pSeries->GetReferenceMember();
    m_bAbsolute = pReference ? pReference->m_bZAbsolute : FALSE;
  }
  return TRUE;
}

BOOL CSeriesToSurfaceOperator::DefineOperator(CView* pView) {
  const auto* pSeries = dynamic_cast<const CKXMatrix16Series*>(GetInputStudiable(0));
  if (!pSeries) return FALSE;
  CSeriesToSurfaceDialogRecord record;
  record.m_pParent = pView;
  record.m_pOperator = this;
  record.m_bMacroMode = IsReapplying(m_pDocument);
  record.m_pInput = pSeries;
  record.m_bAbsolute = m_bAbsolute;
  if (!OperatorHost().RunDialog(record)) return FALSE;
  m_bAbsolute = record.m_bAbsolute;
  // Noted before the move, which empties the record's pointer. Without a surface the run computes
  // one anyway, because m_pSurface is then null.
  const bool bHadSurface = record.m_pSurface != nullptr;
  m_pSurface = std::move(record.m_pSurface);
  if (bHadSurface) m_bReuseParameters = FALSE;
  return TRUE;
}

BOOL CSeriesToSurfaceOperator::RunOperator() {
  m_lstResults.RemoveAll();
  COperatorWaitCursor wait;
  const auto* pSeries = dynamic_cast<const CKXMatrix16Series*>(GetInputStudiable(0));
  if (!pSeries) return FALSE;
  if (!operator_support::RunGuarded([&]() -> BOOL {
        // Either condition is enough to compute. Since release() below empties m_pSurface, a later
        // run builds a new surface even if the flag is still clear.
        if (m_bReuseParameters || !m_pSurface) {
          m_pSurface = SeriesToSurface(pSeries, TRUE, m_bAbsolute, CurrentComputationContext());
          if (!m_pSurface) AfxThrowMemoryException();
        }
        return TRUE;
      }))
    return FALSE;
  // m_pSurface cannot be null here: the guarded block either found one, made one or ended the run.
  if (!pSeries->GetComment().IsEmpty()) m_pSurface->SetComment(pSeries->GetComment());
  m_lstResults.Add(m_pSurface.release());
  return TRUE;
}

CString CSeriesToSurfaceOperator::GetDescription(int nKind, const CKXObject*) const {
  return operator_support::DescribeByKind(nKind, IDS_CONVERSION_TO_SURFACE, IDS_CONVERTED_TO_SURFACE);
}

// ---- differential series ---------------------------------------------------------------------------

void COpDifferentialSeries::Serialize(CArchive& ar) {
  // This class has no settings to store. The lambda lets the shared helper call the inherited base
  // serialization at its own point in the record.
  operator_support::SerializeReserveOnly(ar, CURRENT_SCHEMA, [this](CArchive& a) { SerializeOperatorBase(a); });
}

BOOL COpDifferentialSeries::InitOperator(BOOL) {
  if (!dynamic_cast<CKXMatrix16Series*>(GetInputStudiable(0))) return FALSE;
  if (!m_bInputTypeKnown) DetermineInputType();
  return TRUE;
}

BOOL COpDifferentialSeries::RunOperator() {
  m_lstResults.RemoveAll();
  COperatorWaitCursor wait;
  auto* pSeries = dynamic_cast<CKXMatrix16Series*>(GetInputStudiable(0));
  if (!pSeries) return FALSE;
  // The result stays in a local owner until the computation has succeeded, so a failed run adds
  // nothing to the list.
  std::unique_ptr<CKXMatrix16Series> result;
  if (!operator_support::RunGuarded([&]() -> BOOL {
        result = MakeDifferentialSeries(pSeries, CurrentComputationContext());
        if (!result) AfxThrowMemoryException();
        return TRUE;
      }))
    return FALSE;
  m_lstResults.Add(result.release());
  return TRUE;
}

CString COpDifferentialSeries::GetDescription(int nKind, const CKXObject*) const {
  // A fixed text: the command has no string of its own.
  if (nKind == 1 || nKind == 2) return CString(u"Differential series");
  return LoadStringById(IDS_OPERATOR_UNKNOWN);
}

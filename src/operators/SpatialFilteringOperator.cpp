/*
 * Filters a surface with a window of chosen type and size and delivers the filtered surface, the
 * residue against the input, or both. Settings come from the archive or the registry and pass
 * through the dialog, which may hand over results it has already computed. m_bReuseParameters then
 * tells RunOperator whether ComputeSpatialFilter has to fill m_pFiltered and m_pResidue first. The
 * filtered surface is added to the list before the residue, and IsFilteredResult depends on that
 * order to tell them apart for descriptions and removal.
 */
#include "SpatialFilteringOperator.h"

#include <new>

#include "DocumentServices.h"
#include "Exceptions.h"
#include "FilterPrefs.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "MessageBoxes.h"
#include "ModelArchive.h"
#include "OperatorHelpers.h"
#include "OperatorRunSupport.h"
#include "ProfileAccess.h"
#include "ProxyBarGraph.h"
#include "SpatialFilter.h"
#include "resource.h"
#include "ComputationSettings.h"
#include "ComputationContext.h"

IMPLEMENT_SERIAL(CSpatialFilteringOperator, COperator,
                 CSpatialFilteringOperator::CURRENT_SCHEMA | VERSIONABLE_SCHEMA)

namespace {

// Both InitOperator and DefineOperator use this key, and the value names must match between them
// for a choice to be remembered.
constexpr const WCHAR* kSection = u"Dialogs\\SpatialFiltering";
// The dialog refuses smaller surfaces; without it (the document re-applying) the limit is wider.
constexpr int kDialogMinimumPoints = 12;
constexpr int kMacroMinimumPoints = 15;

// The filter type is the index, so the table must keep the order of the type numbers, and the
// bound of 10 must grow with it. The 0 returned for an unknown type also serves
// ComputeSpatialFilter as its validity test.
UINT FilterNameId(int nType) {
  static constexpr UINT kNames[] = {IDS_SPATIAL_MEDIAN,    IDS_SPATIAL_MAXIMUM,  IDS_SPATIAL_MINIMUM,
                                    IDS_SPATIAL_MEAN,      IDS_SPATIAL_GAUSSIAN, IDS_SPATIAL_LAPLACIAN,
                                    IDS_SPATIAL_SOBEL_X,   IDS_SPATIAL_SOBEL_Y,  IDS_SPATIAL_MEDIAN_DENOISING,
                                    IDS_SPATIAL_GRADIENT};
  return nType >= 0 && nType < 10 ? kNames[nType] : 0;
}

// Gives null for a null pointer, another class, or a matrix that is not a surface, so callers need
// a single test.
const CKXMatrix16* AsSurface(const CKXObject* p) {
  const auto* m = dynamic_cast<const CKXMatrix16*>(p);
  return m && m->GetStudiableType() == STUDIABLE_SURFACE ? m : nullptr;
}

}  // namespace

CSpatialFilteringOperator::CSpatialFilteringOperator() = default;

CSpatialFilteringOperator::CSpatialFilteringOperator(UINT nInputId) : COperator(nInputId) {}

CSpatialFilteringOperator::~CSpatialFilteringOperator() = default;

// ---- archive ---------------------------------------------------------------------------------------

void CSpatialFilteringOperator::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    SerializeOperatorBase(ar);
    ar << static_cast<LONG>(m_bWantFiltered) << static_cast<LONG>(m_bWantOpposite) << static_cast<WORD>(m_nFilterType)
       << static_cast<DWORD>(m_FilterXSize) << static_cast<DWORD>(m_FilterYSize) << static_cast<LONG>(m_bUseSameSize);
    model_archive::WriteZeros(ar, 64);
    return;
  }
  const UINT nSchema = CheckedOperatorSchema(ar, CURRENT_SCHEMA);
  SerializeOperatorBase(ar);
  LONG n = 0;
  WORD nType = 0;
  ar >> n;
  m_bWantFiltered = n != 0;
  ar >> n;
  m_bWantOpposite = n != 0;
  ar >> nType;
  // The type travels as an unsigned 16-bit word. The cast restores the sign: a stored 65535 comes
  // back as -1, which FilterNameId rejects.
  m_nFilterType = static_cast<SHORT>(nType);
  if (nSchema >= 3) {
    DWORD x = 0, y = 0;
    ar >> x >> y >> n;
    m_FilterXSize = x, m_FilterYSize = y, m_bUseSameSize = n != 0;
  } else {
    DWORD nCode = 0;
    ar >> nCode;
    // Records below schema 3 hold one code in place of two sizes. Code 2, for example, gives a 7 x
    // 7 window, and a code outside 1 to 3 gives 3 x 3.
    m_FilterXSize = m_FilterYSize = nCode == 1 ? 5 : nCode == 2 ? 7 : nCode == 3 ? 9 : 3;
    m_bUseSameSize = TRUE;
  }
  // Schema 1 records have no reserve to skip. The 64 must match the count written above.
  if (nSchema >= 2) model_archive::SkipBytes(ar, 64, CArchiveException::endOfFile);
  // Previews are not archived, so a loaded operator has to compute its results on the next run.
  m_bReuseParameters = TRUE;
}

// ---- preparing and defining ------------------------------------------------------------------------

BOOL CSpatialFilteringOperator::InitOperator(BOOL) {
  // A re-applied operator keeps its settings and has its input size checked here: 14 x 200 points
  // are refused, 15 x 15 accepted.
  if (operator_support::IsReapplying(m_pDocument)) {
    const auto* pInput = dynamic_cast<const CKXMatrix16*>(GetInputStudiable(0));
    if (!pInput || pInput->GetNx() < kMacroMinimumPoints || pInput->GetNy() < kMacroMinimumPoints) return FALSE;
    if (!m_bInputTypeKnown) DetermineInputType();
    return TRUE;
  }
  // Registry values are taken without a range check at this point; ComputeSpatialFilter refuses an
  // unknown type or a window out of range.
  m_bWantFiltered = ShellGetProfileInt(kSection, u"WantFiltered", 1) != 0;
  m_bWantOpposite = ShellGetProfileInt(kSection, u"WantOpposite", 0) != 0;
  m_nFilterType = static_cast<SHORT>(ShellGetProfileInt(kSection, u"FilterType", SPATIAL_MEDIAN));
  m_FilterXSize = ShellGetProfileInt(kSection, u"m_FilterXSize", 3);
  m_FilterYSize = ShellGetProfileInt(kSection, u"m_FilterYSize", 3);
  m_bUseSameSize = ShellGetProfileInt(kSection, u"m_bUseSameSize", 1) != 0;
  return TRUE;
}

BOOL CSpatialFilteringOperator::DefineOperator(CView* pView) {
  COperatorWaitCursor wait;
  const auto* pInput = dynamic_cast<const CKXMatrix16*>(GetInputStudiable(0));
  if (!pInput) return FALSE;
  if (pInput->GetNx() < kDialogMinimumPoints || pInput->GetNy() < kDialogMinimumPoints) {
    MessageBoxById(IDS_SURFACE_CANNOT_BE_FILTERED, MB_OK | MB_ICONERROR, static_cast<UINT>(-1));
    return FALSE;
  }
  CSpatialFilteringDialogRecord record(u"CSpatialFilteringDlg");
  PrepareDialogRecord(record, *this, pView, pInput);
  // While the document re-applies its operators, the dialog shows the settings but does not let
  // them be edited.
  record.m_bReadOnly = record.m_bMacroMode;
  record.m_nFilterType = m_nFilterType;
  record.m_nWidth = m_FilterXSize, record.m_nHeight = m_FilterYSize;
  record.m_bWantFiltered = m_bWantFiltered, record.m_bWantOpposite = m_bWantOpposite;
  record.m_bUseSameSize = m_bUseSameSize;
  if (!OperatorHost().RunDialog(record)) return FALSE;

  m_nFilterType = record.m_nFilterType;
  m_bWantFiltered = record.m_bWantFiltered, m_bWantOpposite = record.m_bWantOpposite;
  m_FilterXSize = record.m_nWidth, m_FilterYSize = record.m_nHeight;
  m_bUseSameSize = record.m_bUseSameSize;
  // With one size for both directions the width decides, so 7 x 5 becomes 7 x 7. This comes before
  // the sizes are stored.
  if (m_bUseSameSize) m_FilterYSize = m_FilterXSize;
  // If the wanted previews could not all be taken, the flag is set and the run computes the
  // results itself.
  m_bReuseParameters =
      !TakeWantedPreviews(record, m_pFiltered, m_bWantFiltered, m_pResidue, m_bWantOpposite);
  ShellWriteProfileInt(kSection, u"WantFiltered", m_bWantFiltered);
  ShellWriteProfileInt(kSection, u"WantOpposite", m_bWantOpposite);
  ShellWriteProfileInt(kSection, u"FilterType", m_nFilterType);
  ShellWriteProfileInt(kSection, u"m_FilterXSize", static_cast<int>(m_FilterXSize));
  ShellWriteProfileInt(kSection, u"m_FilterYSize", static_cast<int>(m_FilterYSize));
  ShellWriteProfileInt(kSection, u"m_bUseSameSize", m_bUseSameSize);
  // Accepting the dialog with neither result wanted counts as not defined, although the choices
  // have been stored by then.
  return m_bWantFiltered || m_bWantOpposite;
}

// ---- running ---------------------------------------------------------------------------------------

BOOL CSpatialFilteringOperator::ComputeSpatialFilter(SHORT nFilterType, UINT nWidth, UINT nHeight, BOOL bWantFiltered,
                                                     BOOL bWantResidue) {
  // Earlier results go first, so that a refusal below cannot leave them to be taken for new ones.
  m_pFiltered.reset();
  m_pResidue.reset();
  const CKXMatrix16* pInput = AsSurface(GetInputStudiable(0));
  if (!pInput || FilterNameId(nFilterType) == 0) return FALSE;
  // The bounds are tested while the sizes are still unsigned; after this the casts to int cannot
  // overflow.
  if (nWidth == 0 || nHeight == 0 || nWidth > SPATIAL_MAX_WINDOW || nHeight > SPATIAL_MAX_WINDOW) return FALSE;
  (void)bWantFiltered;  // the residue needs the filtered surface: it is always made
  CNewProxyBagraphLevel level;
  level.SetTextFromResource(IDS_SPATIAL_FILTERING);
  level.SetStage(80, 100);
  const BOOL bDone = operator_support::RunGuarded([&] {
    // The Gaussian and Sobel tables are 3 x 3 whatever window a record holds.
    m_pFiltered.reset(ApplySpatialFilterByType(pInput, nFilterType, static_cast<int>(nWidth), static_cast<int>(nHeight),
                                               FilteringContext(ShowUserMessage)));
    if (!m_pFiltered) return FALSE;
    level.SetStage(100, 100);
    if (bWantResidue) {
      // The residue is made from the filtered surface and the input, so it has to come second.
      m_pResidue.reset(SubtractSurfacesForResidue(m_pFiltered.get(), pInput, ShowUserMessage, CurrentComputationContext()));
      if (!m_pResidue) return FALSE;
    }
    return TRUE;
  });
  // The filtered surface may exist when the residue failed; both are dropped so that the caller
  // sees all or nothing.
  if (!bDone) {
    m_pFiltered.reset();
    m_pResidue.reset();
    level.Reset();
  }
  return bDone;
}

BOOL CSpatialFilteringOperator::RunOperator() {
  COperatorWaitCursor wait;
  // Emptied before the checks, so a failed run leaves no results from the previous one.
  m_lstResults.RemoveAll();
  if (!AsSurface(GetInputStudiable(0))) return FALSE;
  auto fail = [this] {
    m_pFiltered.reset();
    m_pResidue.reset();
    return FALSE;
  };
  // Skipped when DefineOperator took over the previews, which are then delivered as they are.
  if (m_bReuseParameters &&
      !ComputeSpatialFilter(m_nFilterType, m_FilterXSize, m_FilterYSize, m_bWantFiltered, m_bWantOpposite))
    return fail();
  // Drops a filtered surface that was needed just to make the residue.
  if (!m_bWantFiltered) m_pFiltered.reset();
  if (!m_bWantOpposite) m_pResidue.reset();
  // This also covers the path without a computation, where a wanted preview might be absent.
  if ((m_bWantFiltered && !m_pFiltered) || (m_bWantOpposite && !m_pResidue)) return fail();
  // The filtered surface must be added first, because IsFilteredResult takes position 0 for it
  // when there are two results.
  if (m_bWantFiltered) m_lstResults.Add(m_pFiltered.release());
  if (m_bWantOpposite) {
    m_pResidue->CompactZRange(CurrentComputationContext());
    // The residue holds differences of heights, so it gets a zero Z offset and is marked as not
    // absolute.
    m_pResidue->SetAxisOffset(AXIS_Z, 0.0);
    m_pResidue->m_bZAbsolute = FALSE;
    m_lstResults.Add(m_pResidue.release());
  }
  return TRUE;
}

// ---- results and descriptions ----------------------------------------------------------------------

bool CSpatialFilteringOperator::IsFilteredResult(const CKXObject* pResult) const {
  // With two results the position decides. With fewer, the flag does: if the residue alone was
  // wanted, m_bWantFiltered is FALSE and the one result is the residue.
  if (m_lstResults.GetSize() >= 2) return FindResult(pResult) == 0;
  return m_bWantFiltered != FALSE;
}

void CSpatialFilteringOperator::RemoveResult(CKXObject* pResult) {
  if (FindResult(pResult) >= 0) {
    // The role is settled before the base class shortens the list. After the filtered surface is
    // removed, its cleared flag makes the remaining result count as the residue.
    if (IsFilteredResult(pResult))
      m_bWantFiltered = FALSE;
    else
      m_bWantOpposite = FALSE;
  }
  COperator::RemoveResult(pResult);
}

CString CSpatialFilteringOperator::GetDescription(int nKind, const CKXObject* pResult) const {
  CString str;
  if (nKind == 1) str = LoadStringById(IDS_SPATIAL_FILTER);
  if (nKind == 2) str = IsFilteredResult(pResult) ? LoadStringById(IDS_SPATIAL_FILTERED) : CString(u"Residue");
  // A type without a name leaves its place in the text blank; the size, such as 5x5, is appended
  // in either case.
  const UINT nName = FilterNameId(m_nFilterType);
  CString strSize;
  strSize.Format(u"%dx%d", static_cast<int>(m_FilterXSize), static_cast<int>(m_FilterYSize));
  return str + u" " + (nName ? LoadStringById(nName) : CString()) + u" " + strSize;
}

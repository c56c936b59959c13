/*
 * Extracts up to four results from a series: a copy of one member, the lower and upper envelopes,
 * and the mean. Four flags say which are wanted, and slot numbers give them one fixed order that
 * RunOperator follows when it fills m_lstResults. Unwanted slots leave no gap in that list, so
 * GetDescription and RemoveResult map a position back to its slot by counting the flags that are
 * set. The choices come from the archive or the registry and pass through the dialog before a run.
 */
#include "SeriesExtractionOperator.h"

#include <algorithm>
#include <array>
#include <memory>
#include <new>

#include "KXMatrix16.h"
#include "KXMatrix16Series.h"
#include "MessageBoxes.h"
#include "ModelArchive.h"
#include "NumbersPrefs.h"
#include "OperatorRunSupport.h"
#include "ProfileAccess.h"
#include "ProxyBarGraph.h"
#include "resource.h"

IMPLEMENT_SERIAL(CSeriesProfileExtractionOperator, COperator,
                 CSeriesProfileExtractionOperator::CURRENT_SCHEMA | VERSIONABLE_SCHEMA)

namespace {

// These strings are registry keys and must keep their exact spelling, or the stored choices are no
// longer found.
constexpr const WCHAR* kProfileSeriesSection = u"Dialogs\\Series\\ProfileExtension";
constexpr const WCHAR* kSurfaceSeriesSection = u"Dialogs\\Series\\SurfaceExtration";

// The numbers index the arrays in RunOperator and set the order of delivery. Changing them changes
// which result a list position stands for.
constexpr int SLOT_SELECTED = 0, SLOT_LOWER = 1, SLOT_UPPER = 2, SLOT_MEAN = 3;

}  // namespace

// Gives the address of the flag so that one mapping serves both reading and clearing. Any number
// outside the first three means the mean, so callers must rule out -1 beforehand.
BOOL* CSeriesProfileExtractionOperator::Option(int nSlot) {
  switch (nSlot) {
    case SLOT_SELECTED:
      return &m_bExtractSelected;
    case SLOT_LOWER:
      return &m_bExtractInf;
    case SLOT_UPPER:
      return &m_bExtractSup;
    default:
      return &m_bExtractMean;
  }
}

BOOL CSeriesProfileExtractionOperator::OptionSet(int nSlot) const {
  // The const_cast is there to share the mapping in Option; the flag is read and not changed.
  return *const_cast<CSeriesProfileExtractionOperator*>(this)->Option(nSlot);
}

// Walks the slots in order and counts those that are set. With the selected member and the mean
// wanted, position 0 gives slot 0, position 1 gives slot 3 and position 2 gives -1. This relies on
// each set flag having delivered its result.
int CSeriesProfileExtractionOperator::SlotOfPosition(INT_PTR i) const {
  INT_PTR nPosition = 0;
  for (int slot = SLOT_SELECTED; slot <= SLOT_MEAN; ++slot) {
    if (!OptionSet(slot)) continue;
    if (nPosition++ == i) return slot;
  }
  return -1;
}

BOOL CSeriesProfileExtractionOperator::IsSurfaceSeries() const {
  const CKXObject* p = GetInputStudiable(0);
  if (p) return p->GetStudiableType() == STUDIABLE_SURFACE_SERIES;
  // With no input at hand, the recorded input type answers instead.
  return m_nInputType == OPERATOR_INPUT_SURFACE_SERIES;
}

void CSeriesProfileExtractionOperator::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    SerializeOperatorBase(ar);
    // The archive has the upper envelope before the lower one, unlike the slot order. The reading
    // half follows the archive order.
    ar << static_cast<LONG>(m_bExtractSelected) << static_cast<LONG>(m_nSelectedID) << static_cast<LONG>(m_bExtractSup)
       << static_cast<LONG>(m_bExtractInf) << static_cast<LONG>(m_bExtractMean);
    model_archive::WriteZeros(ar, RESERVED_BYTES);
    return;
  }
  const UINT nSchema = operator_support::ReadSchema(ar, CURRENT_SCHEMA);
  SerializeOperatorBase(ar);
  LONG v[5] = {};
  for (LONG& x : v) ar >> x;
  m_bExtractSelected = v[0] != 0;
  // A negative index becomes the first member. The upper limit depends on the series and is
  // applied in InitOperator and RunOperator.
  m_nSelectedID = std::max<LONG>(v[1], 0);
  m_bExtractSup = v[2] != 0;
  m_bExtractInf = v[3] != 0;
  m_bExtractMean = v[4] != 0;
  if (nSchema > 1) model_archive::SkipBytes(ar, RESERVED_BYTES, CArchiveException::endOfFile);
}

BOOL CSeriesProfileExtractionOperator::InitOperator(BOOL) {
  CKXObject* pInput = GetInputStudiable(0);
  if (!pInput) return FALSE;
  if (!m_bInputTypeKnown) DetermineInputType();
  // Keeps a stored index within the series when an operator is re-applied: 8 with five members
  // becomes 4. An empty series gives 0, as the inner max turns -1 into 0.
  if (const auto* s = dynamic_cast<const CKXMatrix16Series*>(pInput))
    m_nSelectedID = std::min(m_nSelectedID, std::max(0, static_cast<int>(s->GetMemberArraySize()) - 1));
  if (operator_support::IsReapplying(m_pDocument)) return TRUE;
  // Profile and surface series remember their choices separately.
  const WCHAR* pszSection = IsSurfaceSeries() ? kSurfaceSeriesSection : kProfileSeriesSection;
  m_bExtractSelected = ShellGetProfileInt(pszSection, u"ExtractSelected", 1) != 0;
  // The registry is outside input: a negative index is the first member.
  m_nSelectedID = std::max(0, static_cast<int>(ShellGetProfileInt(pszSection, u"SelectedID", 0)));
  m_bExtractInf = ShellGetProfileInt(pszSection, u"ExtractInf", 0) != 0;
  m_bExtractSup = ShellGetProfileInt(pszSection, u"ExtractSup", 0) != 0;
  m_bExtractMean = ShellGetProfileInt(pszSection, u"ExtractMean", 0) != 0;
  return TRUE;
}

BOOL CSeriesProfileExtractionOperator::DefineOperator(CView* pView) {
  auto* pSeries = dynamic_cast<CKXMatrix16Series*>(GetInputStudiable(0));
  if (!pSeries) return FALSE;
  COperatorWaitCursor wait;
  const BOOL bSurfaces = pSeries->GetStudiableType() == STUDIABLE_SURFACE_SERIES;
  CSeriesExtractionDialogRecord record(bSurfaces ? u"CSeriesSurfaceExtractionDlg" : u"CSeriesProfileExtractionDlg");
  record.m_pParent = pView;
  record.m_pOperator = this;
  record.m_bMacroMode = operator_support::IsReapplying(m_pDocument);
  record.m_pInput = pSeries;
  record.m_bOneLine = pSeries->GetReferenceNy() == 1;
  record.m_nSelectedID = m_nSelectedID;
  record.m_bExtractSelected = m_bExtractSelected;
  record.m_bExtractSup = m_bExtractSup;
  record.m_bExtractInf = m_bExtractInf;
  record.m_bExtractMean = m_bExtractMean;
  if (!OperatorHost().RunDialog(record)) return FALSE;
  // Just the lower bound is enforced here; RunOperator limits the index to the last member.
  m_nSelectedID = std::max(0, record.m_nSelectedID);
  m_bExtractSelected = record.m_bExtractSelected;
  m_bExtractSup = record.m_bExtractSup;
  m_bExtractInf = record.m_bExtractInf;
  m_bExtractMean = record.m_bExtractMean;
  const WCHAR* pszSection = bSurfaces ? kSurfaceSeriesSection : kProfileSeriesSection;
  ShellWriteProfileInt(pszSection, u"ExtractSelected", m_bExtractSelected ? 1 : 0);
  ShellWriteProfileInt(pszSection, u"SelectedID", m_nSelectedID);
  ShellWriteProfileInt(pszSection, u"ExtractInf", m_bExtractInf ? 1 : 0);
  ShellWriteProfileInt(pszSection, u"ExtractSup", m_bExtractSup ? 1 : 0);
  ShellWriteProfileInt(pszSection, u"ExtractMean", m_bExtractMean ? 1 : 0);
  return TRUE;
}

BOOL CSeriesProfileExtractionOperator::RunOperator() {
  m_lstResults.RemoveAll();
  COperatorWaitCursor wait;
  std::array<BOOL, 4> take{};
  // The flags are copied into slot order so that the same index serves for the wish and its
  // result.
  for (int slot = SLOT_SELECTED; slot <= SLOT_MEAN; ++slot) take[slot] = OptionSet(slot);
  auto* pSeries = dynamic_cast<CKXMatrix16Series*>(GetInputStudiable(0));
  if (!pSeries) return FALSE;
  std::array<std::unique_ptr<CKXMatrix16>, 4> results;
  try {
    CProxyBarGraph progress;
    progress.PushLevel();
    // The destructor restores the progress level on every way out of the block, exceptions
    // included. It is declared after the progress object and so runs before that one is destroyed.
    struct CPop {
      CProxyBarGraph& p;
      ~CPop() { p.PopLevel(); }
    } pop{progress};
    progress.SetTextFromResource(IDS_PROGRESS_PROFILE_EXTRACTION);
    const INT_PTR n = pSeries->GetMemberArraySize();
    if (take[SLOT_SELECTED] && n > 0) {
      // The result is a clone, so the steps applied to it later do not touch the member inside the
      // series.
      const INT_PTR i = std::clamp<INT_PTR>(m_nSelectedID, 0, n - 1);
      if (const CKXMatrix16* m = pSeries->GetMember(i)) results[SLOT_SELECTED].reset(static_cast<CKXMatrix16*>(m->Clone()));
    }
    // One computation yields both envelopes and the mean, so it runs once if at least one of them
    // is wanted.
    if (take[SLOT_LOWER] || take[SLOT_UPPER] || take[SLOT_MEAN]) {
      pSeries->UpdateSummaryMatrix();
      const CKXMatrix16* pReference = pSeries->GetReferenceMember();
      CKXMatrix16 *pMin = nullptr, *pMax = nullptr, *pMean = nullptr;
      pSeries->ComputeMinMaxMeanMatrices(&pMin, &pMax, &pMean, pReference ? pReference->m_bZAbsolute : FALSE);
      // Ownership is taken for all three, wanted or not; those that are not delivered are freed
      // when the array goes out of scope.
      results[SLOT_LOWER].reset(pMin);
      results[SLOT_UPPER].reset(pMax);
      results[SLOT_MEAN].reset(pMean);
    }
  } catch (const CException&) {
    // A cancel inside the computation: no result, and the run fails.
    return FALSE;
  } catch (const std::bad_alloc&) {
    // The results are still in the local array at this point, so nothing has reached m_lstResults.
    return FALSE;
  }
  for (int slot = SLOT_SELECTED; slot <= SLOT_MEAN; ++slot) {
    // A wanted slot can be empty, for example the selected member of an empty series; it is passed
    // over and the run still succeeds.
    if (!take[slot] || !results[slot]) continue;
    results[slot]->CompactZRange(CurrentComputationContext());
    results[slot]->ApplyUnitPreferences(CurrentComputationContext());
    m_lstResults.Add(results[slot].release());
  }
  return TRUE;
}

CString CSeriesProfileExtractionOperator::GetDescription(int nKind, const CKXObject* pResult) const {
  if (nKind == 1) return LoadStringById(IDS_PROGRESS_PROFILE_EXTRACTION);
  if (nKind != 2) return LoadStringById(IDS_OPERATOR_UNKNOWN);
  const INT_PTR i = FindResult(pResult);
  const BOOL bSurfaces = IsSurfaceSeries();
  // An object that is not in the result list gets slot -1 and an empty description.
  switch (i >= 0 ? SlotOfPosition(i) : -1) {
    case SLOT_SELECTED: {
      CString strKind = bSurfaces ? LoadStringById(IDS_SURFACE_FORMAT) : LoadStringById(IDS_PROFILE_WORD);
      // "Surface (%s)" loses its trailing " (%s)".
      if (bSurfaces) strKind.TrimRight(u" (%s)");
      // The index counts from 0 but is shown from 1: index 0 reads as number 1.
      return strKind + u" " + FormatNumberWithPrefs(m_nSelectedID + 1);
    }
    case SLOT_LOWER:
      return LoadStringById(IDS_LOWER_ENVELOPE);
    case SLOT_UPPER:
      return LoadStringById(IDS_UPPER_ENVELOPE);
    case SLOT_MEAN:
      return LoadStringById(bSurfaces ? IDS_MEAN_SURFACE : IDS_MEAN_PROFILE);
    default:
      return CString();
  }
}

void CSeriesProfileExtractionOperator::RemoveResult(CKXObject* pResult) {
  // The slot is worked out while the result is still in the list. Clearing the flag keeps the
  // count in SlotOfPosition in step with the shortened list and stops later runs from making that
  // result.
  const INT_PTR i = FindResult(pResult);
  const int slot = i >= 0 ? SlotOfPosition(i) : -1;
  if (slot >= 0) *Option(slot) = FALSE;
  COperator::RemoveResult(pResult);
}

/*
 * Produces the flatness surface of the input with MakeFlatnessSurface, from settings that come
 * from the user's profile, the archive or the dialog. InitOperator loads the profile values,
 * DefineOperator passes them through the dialog and keeps the first preview matrix it made, and
 * RunOperator hands that preview over or, without one, computes the surface. The result list then
 * takes the compacted matrix.
 */
#include "FlatnessOperator.h"

#include "FilterPrefs.h"
#include "Flatness.h"
#include "KXMatrix16.h"
#include "MessageBoxes.h"
#include "ModelArchive.h"
#include "OperatorHelpers.h"
#include "OperatorRunSupport.h"
#include "ProfileAccess.h"
#include "resource.h"
#include "ComputationSettings.h"
#include "Saturated.h"

IMPLEMENT_SERIAL(CFlatnessOperator, COperator, CFlatnessOperator::CURRENT_SCHEMA | VERSIONABLE_SCHEMA)

using namespace operator_support;

namespace {

constexpr const WCHAR* kFlatnessSection = u"Dialogs\\Flatness";

}  // namespace

CFlatnessOperator::CFlatnessOperator() = default;

CFlatnessOperator::CFlatnessOperator(UINT nInputId) : COperator(nInputId) {}

CFlatnessOperator::~CFlatnessOperator() = default;

void CFlatnessOperator::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    SerializeOperatorBase(ar);
    ar << static_cast<LONG>(m_nIteration) << static_cast<LONG>(m_nFilterSizeIndex)
       << static_cast<LONG>(m_nFilterTypeIndex) << static_cast<LONG>(m_bApplyFilter)
       << static_cast<LONG>(m_bRemoveSpikes) << m_dThreshold;
    model_archive::WriteZeros(ar, 64);
    return;
  }
  ReadSchema(ar, CURRENT_SCHEMA);
  SerializeOperatorBase(ar);
  LONG n[5] = {};
  // The five LONGs come back in the order the storing branch writes them, with the threshold after
  // them; a change to one branch must be matched in the other.
  for (LONG& v : n) ar >> v;
  ar >> m_dThreshold;
  m_nIteration = n[0], m_nFilterSizeIndex = n[1], m_nFilterTypeIndex = n[2];
  m_bApplyFilter = n[3] != 0, m_bRemoveSpikes = n[4] != 0;
  model_archive::SkipBytes(ar, 64, CArchiveException::endOfFile);
  m_bReuseParameters = TRUE;
}

BOOL CFlatnessOperator::InitOperator(BOOL) {
  if (!m_bInputTypeKnown) DetermineInputType();
  // When the document is being reapplied the settings already held stay as they are, so the
  // profile values below do not overwrite them.
  if (IsReapplying(m_pDocument)) return TRUE;
  m_bRemoveSpikes = ShellGetProfileInt(kFlatnessSection, u"bRemoveSpikes", 1) != 0;
  m_nIteration = static_cast<int>(ShellGetProfileInt(kFlatnessSection, u"nIteration", 2));
  m_bApplyFilter = ShellGetProfileInt(kFlatnessSection, u"bApplyFilter", 1) != 0;
  m_nFilterTypeIndex = static_cast<int>(ShellGetProfileInt(kFlatnessSection, u"nFilterType", 0));
  m_nFilterSizeIndex = static_cast<int>(ShellGetProfileInt(kFlatnessSection, u"nFilterSize", 0));
  m_dThreshold = 0.0;
  return TRUE;
}

BOOL CFlatnessOperator::DefineOperator(CView* pView) {
  const CKXObject* pInput = GetInputStudiable(0);
  if (!pInput) return FALSE;
  CFlatnessDialogRecord record;
  PrepareDialogRecord(record, *this, pView, dynamic_cast<const CKXMatrix16*>(pInput));
  record.m_nIteration = m_nIteration;
  record.m_nFilterSizeIndex = m_nFilterSizeIndex;
  record.m_nFilterTypeIndex = m_nFilterTypeIndex;
  record.m_bApplyFilter = m_bApplyFilter;
  record.m_bRemoveSpikes = m_bRemoveSpikes;
  // The dialog works in whole percents: a fraction of 0.25 goes in as 25 and comes back as 25 *
  // 0.01.
  record.m_nThresholdPercent = SaturatedLong(m_dThreshold * 100.0);
  if (!OperatorHost().RunDialog(record)) return FALSE;
  m_nIteration = record.m_nIteration;
  m_nFilterSizeIndex = record.m_nFilterSizeIndex;
  m_nFilterTypeIndex = record.m_nFilterTypeIndex;
  m_bApplyFilter = record.m_bApplyFilter;
  m_bRemoveSpikes = record.m_bRemoveSpikes;
  m_dThreshold = record.m_nThresholdPercent * 0.01;
  CTypedPtrArray<CObArray, CKXObject*> previews;
  record.TakePreviewResults(previews);
  m_pDialogResult.reset();
  // The previews belong to this method once taken. The first is kept if it is a matrix; the
  // others, and a first one of another class, are deleted.
  for (INT_PTR i = 0; i < previews.GetSize(); ++i) {
    auto* p = dynamic_cast<CKXMatrix16*>(previews[i]);
    if (i == 0 && p)
      m_pDialogResult.reset(p);
    else
      delete previews[i];
  }
  return TRUE;
}

BOOL CFlatnessOperator::RunOperator() {
  m_lstResults.RemoveAll();
  COperatorWaitCursor wait;
  const auto* pInput = dynamic_cast<const CKXMatrix16*>(GetInputStudiable(0));
  if (!pInput) return FALSE;
  // The move empties the member, so a preview serves one run and the next run computes afresh.
  std::unique_ptr<CKXMatrix16> result = std::move(m_pDialogResult);
  if (!result) {
    RunGuarded([&]() -> BOOL {
      // The filter size is derived from its index: 0, 1 and 2 give 3, 5 and 7.
      result = MakeFlatnessSurface(pInput, m_bRemoveSpikes, m_nIteration, m_bApplyFilter, m_nFilterTypeIndex,
                                   2 * m_nFilterSizeIndex + 3, m_dThreshold,
                                   FilteringContext(ShowUserMessage));
      return TRUE;
    });
  }
  // What RunGuarded returned is not looked at: a computation that did not finish shows here as a
  // null result.
  if (!result) return FALSE;
  result->CompactZRange(CurrentComputationContext());
  m_lstResults.InsertAt(0, result.release());
  return TRUE;
}

CString CFlatnessOperator::GetDescription(int nKind, const CKXObject*) const {
  return DescribeByKind(nKind, IDS_FLATNESS_SURFACE, IDS_FLATNESS_RESULT);
}

/*
 * Holds an owned array of parameter entries, hands the computation to the profile or areal side by
 * the 2D flag, and builds the text under which a value is shown and stored. Entries are plain
 * memory that is copied bytewise, so TParamEntry must stay trivially copyable. Resizing discards
 * the content, and pointers got from the list die with it.
 */
#include "ParamList.h"

#include <cassert>
#include <cmath>
#include <cstring>

#include "Archive.h"

#include "KXBaseMatrix.h"
#include "NoValue.h"
#include "UnitNormalisation.h"

IMPLEMENT_SERIAL(CParamList, CObject, VERSIONABLE_SCHEMA | CParamList::CURRENT_SCHEMA)

void CParamList::ResetResults() {
  for (int i = 0; i < m_nCount; ++i) {
    m_pEntries[i].value = NO_VALUE;
    m_pEntries[i].ok = 0;
  }
}

void CParamList::Compute(CKXObject* pStudiable, CKXObject* pSource, const CComputationContext& context) {
  // Every value in the units of the studiable it is labelled with, whoever asks: the profiles and
  // surfaces the kernels make keep the units they were made in.
  const CComputationContext keeping = context.KeepingUnits();
  if (m_b2D)
    ComputeProfileParameters(pStudiable, pSource, keeping);
  else
    ComputeArealParameters(pStudiable, pSource, keeping);
}

void CParamList::Copy(const CParamList& other) {
  // Without this test SetSize would free the very array that is about to be copied.
  if (&other == this) return;
  SetSize(other.m_nCount);
  m_b2D = other.m_b2D;
  if (m_nCount > 0) std::memcpy(m_pEntries.get(), other.m_pEntries.get(), sizeof(TParamEntry) * m_nCount);
}

void CParamList::SetSize(int n) {
  m_pEntries.reset();
  // The count drops to 0 before the allocation, so a throwing make_unique leaves a valid empty
  // list. New entries start zeroed, which is not the -8888 that ResetResults writes.
  m_nCount = 0;
  if (n <= 0) return;
  m_pEntries = std::make_unique<TParamEntry[]>(n);
  m_nCount = n;
}

void CParamList::RemoveAll() { SetSize(0); }

TParamEntry* CParamList::GetEntry(int i) {
  assert(i >= 0 && i < m_nCount);
  // The range is tested again because assert vanishes in builds with NDEBUG; SetEntry relies on
  // the null to ignore a bad index.
  return i >= 0 && i < m_nCount ? &m_pEntries[i] : nullptr;
}

const TParamEntry* CParamList::GetEntry(int i) const {
  assert(i >= 0 && i < m_nCount);
  return i >= 0 && i < m_nCount ? &m_pEntries[i] : nullptr;
}

void CParamList::SetEntry(int i, const TParamEntry& entry) {
  if (TParamEntry* p = GetEntry(i)) std::memcpy(p, &entry, sizeof(TParamEntry));
}

TParamEntry* CParamList::FindByName(const WCHAR* pszName) {
  if (pszName == nullptr) return nullptr;
  const CString strName(pszName);
  for (int i = 0; i < m_nCount; ++i)
    if (strName == CString(m_pEntries[i].name)) return &m_pEntries[i];
  return nullptr;
}

BOOL CParamList::HasRoughnessParameter() const {
  // Family numbers belong to one table: 1 marks Ra and Rq among the profile rows but Smr and Sdc
  // among the areal ones, so the answer is meant for a 2D list. The same holds for family 2 below.
  for (int i = 0; i < m_nCount; ++i)
    if (m_pEntries[i].family == 1) return TRUE;
  return FALSE;
}

BOOL CParamList::HasWavinessParameter() const {
  for (int i = 0; i < m_nCount; ++i)
    if (m_pEntries[i].family == 2) return TRUE;
  return FALSE;
}

CString GetFilterCodeLabel(LONG nFilterType) {
  switch (nFilterType) {
    case PARAM_FILTER_GAUSSIAN: return CString(u"GS");
    case PARAM_FILTER_RC_PHASE_CORRECTED: return CString(u"RC-PC");
    case PARAM_FILTER_RC: return CString(u"RC");
    case PARAM_FILTER_DIN: return CString(u"DIN");
    case PARAM_FILTER_SPLINE: return CString(u"SPL");
    case PARAM_FILTER_ROBUST_GAUSSIAN: return CString(u"RGS");
    default: return CString();
  }
}

CString GetParameterFilterLabel(const CKXBaseMatrix* /*pStudiable*/, const TParamEntry& entry, const CString& strPrefix) {
  // The cut-off is kept in millimetres whatever the studiable's unit: the label says so, and one
  // parameter keeps one key across studiables of other units.
  CString strLabel = GetFilterCodeLabel(entry.filterType);
  // A cut-off appears only behind a filter label. Rmr with the Gaussian code, 0.8 and the settings
  // 0.001, 2 and 0 becomes "Rmr (GS 0.8 mm 0.001 2)".
  if (!strLabel.IsEmpty() && std::fabs(entry.cutoff) >= 1e-6) strLabel.AppendFormat(u" %.6g mm", entry.cutoff);
  for (double option : {entry.option1, entry.option2, entry.option3})
    if (option != 0.0) strLabel.AppendFormat(strLabel.IsEmpty() ? u"%.6g" : u" %.6g", option);

  WCHAR name[10];
  // Copied so that the terminator can be forced without touching the constant entry.
  std::memcpy(name, entry.name, sizeof(name));
  name[9] = 0;
  CString strResult = strPrefix;
  strResult += name;
  if (!strLabel.IsEmpty()) {
    strResult += u" (";
    strResult += strLabel;
    strResult += u")";
  }
  return strResult;
}

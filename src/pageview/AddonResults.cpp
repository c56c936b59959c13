/*
 * Stores and loads what an add-on's answer left, and owns the records of a study answer. Both
 * classes write status, text and reserved zeros through the same helper; a study then adds a
 * counted record list and a reserve of its own. Loading checks the schema and reads in exactly the
 * order of storing, so the two branches of a Serialize must change together. The records are raw
 * pointers that the study object owns and frees through RemoveAll.
 */
#include "AddonResults.h"

#include "Archive.h"
#include "DocumentOwned.h"
#include "Exceptions.h"
#include "ModelArchive.h"

IMPLEMENT_SERIAL(CAddonFnResults, CObject, CAddonFnResults::CURRENT_SCHEMA | VERSIONABLE_SCHEMA)
IMPLEMENT_SERIAL(CAddonStudyResults, CAddonFnResults, CAddonFnResults::CURRENT_SCHEMA | VERSIONABLE_SCHEMA)

namespace {
constexpr size_t kResultsReservedBytes = 64;
// The least a record takes: its kind and an empty string.
constexpr ULONGLONG kMinRecordBytes = 4 + 1;

void CheckSchema(CArchive& ar) {
  if (ar.GetObjectSchema() != CAddonFnResults::CURRENT_SCHEMA) AfxThrowArchiveException(CArchiveException::badSchema);
}

void StoreFnPart(CArchive& ar, const CAddonFnResults& r) {
  ar << r.m_nStatus << r.m_strText;
  model_archive::WriteZeros(ar, kResultsReservedBytes);
}

void LoadFnPart(CArchive& ar, CAddonFnResults& r) {
  ar >> r.m_nStatus >> r.m_strText;
  model_archive::SkipBytes(ar, kResultsReservedBytes, CArchiveException::endOfFile);
}
}  // namespace

void CAddonFnResults::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    StoreFnPart(ar, *this);
    return;
  }
  CheckSchema(ar);
  LoadFnPart(ar, *this);
}

// Each record is cloned, because both objects delete their own list; shared pointers would be
// freed twice.
CAddonStudyResults::CAddonStudyResults(const CAddonStudyResults& other) : CAddonFnResults(other) {
  m_lstResults.reserve(other.m_lstResults.size());
  for (const CAddonResult* r : other.m_lstResults) m_lstResults.push_back(new CAddonResult(*r));
}

CAddonStudyResults::~CAddonStudyResults() { RemoveAll(); }

void CAddonStudyResults::RemoveAll() {
  for (CAddonResult* r : m_lstResults) delete r;
  m_lstResults.clear();
}

void CAddonStudyResults::AddTextBlock(const CString& strText) {
  auto* r = new CAddonResult;
  r->m_nKind = CAddonResult::kTextBlock;
  r->m_strText = strText;
  m_lstResults.push_back(r);
}

void CAddonStudyResults::AddParameter(const CString& strName, double dValue, const CString& strUnit) {
  auto* r = new CAddonResult;
  r->m_nKind = CAddonResult::kParameter;
  r->m_strText = strName;
  r->m_dValue = dValue;
  r->m_strUnit = strUnit;
  m_lstResults.push_back(r);
}

void CAddonStudyResults::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    StoreFnPart(ar, *this);
    ar.WriteCount(m_lstResults.size());
    for (const CAddonResult* r : m_lstResults) {
      ar << r->m_nKind;
      // Only a parameter carries a value and a unit, so the loader must branch on the kind in the
      // same way to stay in step.
      if (r->m_nKind == CAddonResult::kParameter)
        ar << r->m_strText << r->m_dValue << r->m_strUnit;
      else
        ar << r->m_strText;
    }
    model_archive::WriteZeros(ar, kResultsReservedBytes);
    return;
  }
  CheckSchema(ar);
  LoadFnPart(ar, *this);
  // Loading replaces the records already held; otherwise they would stay in front of the loaded
  // ones.
  RemoveAll();
  const DWORD_PTR n = ar.ReadCountChecked(kMinRecordBytes);
  for (DWORD_PTR i = 0; i < n; ++i) {
    // The smart pointer frees a half-read record when a read or the kind check throws.
    auto r = std::make_unique<CAddonResult>();
    ar >> r->m_nKind;
    if (r->m_nKind == CAddonResult::kParameter)
      ar >> r->m_strText >> r->m_dValue >> r->m_strUnit;
    else if (r->m_nKind == CAddonResult::kTextBlock)
      ar >> r->m_strText;
    else
      AfxThrowArchiveException(CArchiveException::genericException);
    m_lstResults.push_back(r.release());
  }
  model_archive::SkipBytes(ar, kResultsReservedBytes, CArchiveException::endOfFile);
}

// The pointer is borrowed: PollAddonAnswer resets m_pResults when it takes another answer.
CAddonStudyResults* GetStudyResults(CAddonDefinitions& defs) {
  return dynamic_cast<CAddonStudyResults*>(defs.m_pResults.get());
}

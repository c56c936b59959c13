/*
 * Keeps listing settings as attributes of the inherited context and turns them back into typed
 * values on reading. Numbers go in through StoreLong as LONG and come out through ReadSetting,
 * with a default when nothing usable is stored. The two long constructors leave out values the
 * getters would supply anyway, so a missing attribute stands for the default. Start index and
 * maximum size together describe a page, which MoveStartIndex moves forward or resets.
 */
#include "RodizNameFilter.h"

#include "Archive.h"

#include "StdNames.h"

IMPLEMENT_SERIAL(CRodizNameFilter, CRodizContext, 1)

namespace {

// The stored long of a setting; FALSE when the attribute is absent or holds no long.
BOOL ReadSetting(const CRodizContext& c, const CRodizName& name, LONG& l) {
  const CAttribute* p = nullptr;
  // Tested left to right, so p is followed only after Get has found the attribute. On FALSE l may
  // be unwritten, and callers must not read it.
  return c.Get(name, p) && p->HasValue() && p->Value().Get(l);
}

}  // namespace

// The default branch serves SYSOP_LIST_FILTER_MAX_SIZE_, so an enumerator added without a case of
// its own would silently share the maximum size.
const CRodizAttribName& CRodizNameFilter::SettingName(ESetting e) {
  switch (e) {
    case SYSOP_LIST_FILTER_PARENT_DEPTH_:
      return SYSOP_LIST_FILTER_PARENT_DEPTH;
    case SYSOP_LIST_FILTER_TYPE_DEPTH_:
      return SYSOP_LIST_FILTER_TYPE_DEPTH;
    case SYSOP_LIST_FILTER_START_INDEX_:
      return SYSOP_LIST_FILTER_START_INDEX;
    default:
      return SYSOP_LIST_FILTER_MAX_SIZE;
  }
}

DWORD CRodizNameFilter::ReadLong(ESetting e, DWORD dwDefault) const {
  LONG l;
  return ReadSetting(*this, SettingName(e), l) ? static_cast<DWORD>(l) : dwDefault;
}

// The cast keeps the bit pattern: flag 0x80000000 is stored as a negative LONG and becomes
// 0x80000000 again when a getter casts it back to DWORD.
void CRodizNameFilter::StoreLong(const CRodizAttribName& name, DWORD dw) { (*this)[name].Set(static_cast<LONG>(dw), FALSE); }

CRodizNameFilter::CRodizNameFilter(DWORD dwParameters) { SetParameters(dwParameters); }

CRodizNameFilter::CRodizNameFilter(const CRodizObjectName& parent, const CRodizTemplateName& type, DWORD dwParameters,
                                   DWORD dwStartIndex, DWORD dwMaxSize) {
  if (!parent.IsNullName()) SetParentNode(parent);
  if (!type.IsNullName()) SetFilterType(type);
  if (dwParameters != DEFAULT_PARAMETERS) SetParameters(dwParameters);
  if (dwStartIndex != 0) StoreLong(SYSOP_LIST_FILTER_START_INDEX, dwStartIndex);
  if (dwMaxSize < NO_LIMIT) StoreLong(SYSOP_LIST_FILTER_MAX_SIZE, dwMaxSize);
}

CRodizNameFilter::CRodizNameFilter(const CRodizName& parent, const CRodizTemplateName* pType, DWORD dwParameters,
                                   const CString* pOwner, const CTime* pDate, DWORD dwParentDepth, DWORD dwTypeDepth,
                                   DWORD dwStartIndex, DWORD dwMaxSize) {
  if (!(parent == STDNAME_NULL)) (*this)[SYSOP_LIST_FILTER_PARENT].Set(parent, FALSE);
  // The type, owner and date pointers may be null, which leaves the setting absent.
  if (pType) (*this)[SYSOP_LIST_FILTER_TYPE].Set(static_cast<const CRodizName&>(*pType), FALSE);
  if (dwParameters != DEFAULT_PARAMETERS) SetParameters(dwParameters);
  if (pOwner) (*this)[SYSOP_LIST_FILTER_OWNER].Set(*pOwner, FALSE);
  if (pDate) StoreLong(SYSOP_LIST_FILTER_DATE, static_cast<DWORD>(pDate->GetTime()));
  // Depths 0 and 1 are both left out, and GetParentDepth reports 1 for either.
  if (dwParentDepth > 1) StoreLong(SYSOP_LIST_FILTER_PARENT_DEPTH, dwParentDepth);
  if (dwTypeDepth < NO_LIMIT) StoreLong(SYSOP_LIST_FILTER_TYPE_DEPTH, dwTypeDepth);
  if (dwStartIndex != 0) StoreLong(SYSOP_LIST_FILTER_START_INDEX, dwStartIndex);
  if (dwMaxSize < NO_LIMIT) StoreLong(SYSOP_LIST_FILTER_MAX_SIZE, dwMaxSize);
}

CRodizObjectName CRodizNameFilter::GetParentNode() const {
  const CAttribute* p = nullptr;
  CRodizName name;
  if (Get(SYSOP_LIST_FILTER_PARENT, p) && p->HasValue()) p->Value().Get(name);
  return CRodizObjectName(name);
}

CRodizTemplateName CRodizNameFilter::GetFilterType() const {
  const CAttribute* p = nullptr;
  CRodizName name;
  if (Get(SYSOP_LIST_FILTER_TYPE, p) && p->HasValue()) p->Value().Get(name);
  return CRodizTemplateName(name);
}

DWORD CRodizNameFilter::GetParameters() const {
  LONG l;
  return ReadSetting(*this, SYSOP_LIST_FILTER_PARAMETERS, l) ? static_cast<DWORD>(l) : DWORD(DEFAULT_PARAMETERS);
}

CString CRodizNameFilter::GetOwner() const {
  const CAttribute* p = nullptr;
  CString str;
  if (Get(SYSOP_LIST_FILTER_OWNER, p) && p->HasValue()) p->Value().Get(str);
  return str;
}

CTime CRodizNameFilter::GetDate() const {
  LONG l;
  // Without a stored date this is the moment of the call, so two calls on the same filter can give
  // different times.
  return ReadSetting(*this, SYSOP_LIST_FILTER_DATE, l) ? CTime(static_cast<std::int64_t>(l)) : CTime::GetCurrentTime();
}

void CRodizNameFilter::SetParentNode(const CRodizName* pParent) {
  if (pParent)
    (*this)[SYSOP_LIST_FILTER_PARENT].Set(*pParent, FALSE);
  else
    Remove(SYSOP_LIST_FILTER_PARENT);
}

// A null name becomes a null pointer, which makes the pointer overload remove the attribute
// instead of storing an empty parent.
void CRodizNameFilter::SetParentNode(const CRodizObjectName& parent) {
  SetParentNode(parent.IsNullName() ? nullptr : static_cast<const CRodizName*>(&parent));
}

void CRodizNameFilter::SetFilterType(const CRodizTemplateName& type) {
  if (type.IsNullName())
    Remove(SYSOP_LIST_FILTER_TYPE);
  else
    (*this)[SYSOP_LIST_FILTER_TYPE].Set(static_cast<const CRodizName&>(type), FALSE);
}

void CRodizNameFilter::SetParameters(DWORD dwParameters) { StoreLong(SYSOP_LIST_FILTER_PARAMETERS, dwParameters); }

// Stores even NO_LIMIT, unlike the constructors; GetMaxSize returns the same value either way.
void CRodizNameFilter::SetMaxSize(DWORD dwMaxSize) { StoreLong(SYSOP_LIST_FILTER_MAX_SIZE, dwMaxSize); }

// Zero is expressed by removing the attribute, because GetStartIndex reads a missing one as 0.
void CRodizNameFilter::SetNextStartIndex(DWORD dwStartIndex) {
  if (dwStartIndex)
    StoreLong(SYSOP_LIST_FILTER_START_INDEX, dwStartIndex);
  else
    Remove(SYSOP_LIST_FILTER_START_INDEX);
}

// With start 40 and maximum size 20 the next page starts at 60; FALSE goes back to 0. Set a
// maximum size first: without one GetMaxSize gives NO_LIMIT, and a start of 0 would jump to
// 0x7FFFFFFF.
void CRodizNameFilter::MoveStartIndex(BOOL bNext) {
  if (bNext)
    StoreLong(SYSOP_LIST_FILTER_START_INDEX, GetStartIndex() + GetMaxSize());
  else
    Remove(SYSOP_LIST_FILTER_START_INDEX);
}

/*
 * Describes where data comes from, by absolute name, logical name or relative string, and keeps
 * the description in a single CRodizContext. The top level holds the chosen kind, the list of
 * logical types and the mapped names; the details sit in a sub-context named after the kind's
 * UUID. Each Set...DataSource call clears the context and rebuilds it for its kind, and the
 * getters read the kind back to find the right sub-context. Assignment from a context or an
 * attribute value checks for a kind and an object name before replacing anything.
 */
#include "DataSource.h"

#include "Exceptions.h"
#include "StdNames.h"

namespace {

// The UUID identifies the attribute and the template decides what kind of value it holds. Contexts
// are searched by these names, so changing either one breaks lookup in existing contexts.
CRodizAttribName Attr(const char16_t* pszUuid, const CRodizTemplateName& type) {
  return CRodizAttribName(CUuid(CString(pszUuid)), type);
}

// Built on first use, which avoids relying on the start-up order of the template names in other
// files. It is never deleted, so it stays usable while other statics are destroyed. The accessors
// below do the same.
const CRodizAttribName& KindAttr() {
  static const CRodizAttribName* p = new CRodizAttribName(Attr(u"35077482-949D-11D1-9104-00A0244F6B9A", STDATTRIB_STRING_REF));
  return *p;
}
const CRodizAttribName& LogicalTypesAttr() {
  static const CRodizAttribName* p = new CRodizAttribName(Attr(u"38B5E8E1-9642-11D1-9105-00A0244F6B9A", STDATTRIB_NAME_ARRAY));
  return *p;
}
const CRodizAttribName& MappedSourceAttr() {
  static const CRodizAttribName* p = new CRodizAttribName(Attr(u"C55D2A40-9717-11D1-9106-00A0244F6B9A", STDATTRIB_NAME));
  return *p;
}
const CRodizAttribName& MappedLogicalAttr() {
  static const CRodizAttribName* p = new CRodizAttribName(Attr(u"C55D2A41-9717-11D1-9106-00A0244F6B9A", STDATTRIB_NAME));
  return *p;
}
// Lives in the kind's sub-context, not at the top level, and is the field that assignment from a
// context insists on.
const CRodizAttribName& ObjectNameAttr() {
  static const CRodizAttribName* p = new CRodizAttribName(Attr(u"35077484-949D-11D1-9104-00A0244F6B9A", STDATTRIB_NAME));
  return *p;
}
const CRodizAttribName& QualifierAttr() {
  static const CRodizAttribName* p = new CRodizAttribName(Attr(u"C89BD6F0-144B-11D4-9B46-00104BB60EDE", STDATTRIB_NAME));
  return *p;
}
const CRodizAttribName& RelStringAttr() {
  static const CRodizAttribName* p = new CRodizAttribName(Attr(u"B60C88B3-77C8-11D2-AB9A-00600816C2BE", STDATTRIB_STRING));
  return *p;
}
const CRodizAttribName& RelObjectAttr() {
  static const CRodizAttribName* p = new CRodizAttribName(Attr(u"201BE462-796E-11D2-AB9C-00600816C2BE", STDATTRIB_NAME));
  return *p;
}

// Reuses the kind's UUID as the sub-context name, so knowing the kind is enough to find its
// details.
CRodizName KindContextName(const CRodizStringRef& kind) { return CRodizName(kind.Uuid()); }

}  // namespace

CRodizStringRef CDataSource::AbsoluteKind() { return CRodizStringRef(CUuid(CString(u"35077487-949D-11D1-9104-00A0244F6B9A"))); }
CRodizStringRef CDataSource::LogicalKind() { return CRodizStringRef(CUuid(CString(u"35077488-949D-11D1-9104-00A0244F6B9A"))); }
CRodizStringRef CDataSource::RelativeKind() { return CRodizStringRef(CUuid(CString(u"B60C88B1-77C8-11D2-AB9A-00600816C2BE"))); }

CDataSource::CDataSource() { InitialiseContext(); }

// Accepts only the absolute and logical kinds. A relative kind leaves bOk FALSE and throws, as
// does a null name; relative sources use the constructor that takes a string.
CDataSource::CDataSource(const CRodizName& name, const CRodizStringRef& kind) {
  InitialiseContext();
  BOOL bOk = FALSE;
  if (kind == AbsoluteKind())
    bOk = SetAbsDataSource(name);
  else if (kind == LogicalKind())
    bOk = SetLogDataSource(name);
  if (!bOk) AfxThrowUserException();
}

CDataSource::CDataSource(const CRodizName& name, const CString& strRelative) {
  InitialiseContext();
  if (!SetRelDataSource(name, strRelative)) AfxThrowUserException();
}

// Offers the three kinds as choices and lists the logical types. It runs at construction and again
// after every clear, because clearing the context removes both.
void CDataSource::InitialiseContext() {
  CAttribute& kind = m_Context[KindAttr()];
  kind.Range().AddChoice(LogicalKind(), -1);
  kind.Range().AddChoice(RelativeKind(), -1);
  kind.Range().AddChoice(AbsoluteKind(), -1);
  CAttribute& types = m_Context[LogicalTypesAttr()];
  // Emptied first so that a repeated run cannot list the same types twice; forced so that the
  // access mode does not matter.
  types.Clear(TRUE);
  // The order here is the order in which names are appended.
  for (const CRodizAttribName* p :
       {&NAME_LOGICAL_ANCHOR, &NAME_LOGICAL_CURRENT_INSTRUMENT, &NAME_LOGICAL_CURRENT_GAUGE,
        &NAME_LOGICAL_DEFAULT_COMPONENT, &NAME_LOGICAL_CURRENT_ANALYSIS, &NAME_LOGICAL_CURRENT_MEAS,
        &NAME_LOGICAL_CURRENT_FOLDER, &NAME_LOGICAL_CURRENT_USER, &NAME_LOGICAL_CURRENT_ASSESSMENT,
        &NAME_LOGICAL_CURRENT_RESULT_MANAGER, &NAME_LOGICAL_CURRENT_PROGRAM_OR_LAYOUT_FOLDER,
        &NAME_LOGICAL_CURRENT_ARM, &NAME_LOGICAL_CURRENT_COLUMN, &NAME_LOGICAL_CURRENT_SPINDLE,
        &NAME_LOGICAL_CURRENT_CENTRE_LEVEL_TABLE, &NAME_LOGICAL_CURRENT_STYLUS_LIFT,
        &NAME_LOGICAL_CURRENT_ROTARY_STAGE})
    types.Append(static_cast<const CRodizName&>(*p), TRUE);
}

// Clearing comes first, so details and mapped names of the previous source cannot survive into the
// new one. The returned reference points into m_Context and must not be kept past the next clear.
CRodizContext& CDataSource::SetupNewDataSourceContext(const CRodizStringRef& kind) {
  m_Context.Clear();
  InitialiseContext();
  m_Context[KindAttr()].Set(kind, FALSE);
  return m_Context.GetContext(KindContextName(kind), 0);
}

CDataSource& CDataSource::operator=(const CRodizContext& context) {
  // Self-assignment needs no checking or copying.
  if (&context == &m_Context) return *this;
  const CAttribute* pKind = nullptr;
  CRodizStringRef kind;
  // Evaluation order matters: pKind is used only after the lookup succeeded, and kind must be
  // filled before it can name the sub-context. Any failure throws before m_Context is touched.
  if (!context.Get(KindAttr(), pKind) || !pKind->Value().Get(kind) ||
      !context.GetContext(KindContextName(kind), 0).Exists(ObjectNameAttr()))
    AfxThrowUserException();
  m_Context = context;
  return *this;
}

// Unpacks into a temporary context, so a failed read leaves this object as it was; the context
// overload then does the checking.
CDataSource& CDataSource::operator=(const CAttribValueDataSource& value) {
  CRodizContext context;
  if (!value.Get(static_cast<CObject&>(context))) AfxThrowUserException();
  return *this = context;
}

CDataSource::operator CAttribValueDataSource() const {
  CAttribValueDataSource value;
  // Packs the whole context, including mapped names; the cast selects the CObject overload.
  if (!value.Set(static_cast<const CObject&>(m_Context), 1)) AfxThrowUserException();
  return value;
}

BOOL CDataSource::SetAbsDataSource(const CRodizName& name) {
  // Refused before the context is cleared, so the previous source remains. The other setters that
  // take a name do the same.
  if (name.IsNullName()) return FALSE;
  CRodizName stripped(name);
  // Works on a copy because the argument is const. Only absolute names are stripped; logical and
  // relative ones are stored as given.
  CNameUtils::StripInstanceUuids(stripped);
  SetupNewDataSourceContext(AbsoluteKind())[ObjectNameAttr()].Set(stripped, FALSE);
  return TRUE;
}

BOOL CDataSource::SetLogDataSource(const CRodizName& name) {
  if (name.IsNullName()) return FALSE;
  SetupNewDataSourceContext(LogicalKind())[ObjectNameAttr()].Set(name, FALSE);
  return TRUE;
}

// Same as the overload above plus a qualifier in the same sub-context. As setup starts from a
// cleared context, the shorter overload leaves no earlier qualifier behind.
BOOL CDataSource::SetLogDataSource(const CRodizName& name, const CRodizTemplateName& qualifier) {
  if (name.IsNullName()) return FALSE;
  CRodizContext& sub = SetupNewDataSourceContext(LogicalKind());
  sub[ObjectNameAttr()].Set(name, FALSE);
  sub[QualifierAttr()].Set(static_cast<const CRodizName&>(qualifier), FALSE);
  return TRUE;
}

BOOL CDataSource::SetRelDataSource(const CRodizName& name, const CString& strRelative) {
  if (name.IsNullName()) return FALSE;
  CRodizContext& sub = SetupNewDataSourceContext(RelativeKind());
  sub[ObjectNameAttr()].Set(name, FALSE);
  sub[RelStringAttr()].Set(strRelative, FALSE);
  return TRUE;
}

// Changes the string in the current kind's sub-context without a rebuild, so the object name and
// mapped names stay.
BOOL CDataSource::SetRelString(const CString& strRelative) {
  m_Context.GetContext(KindContextName(GetType()), 0)[RelStringAttr()].Set(strRelative, FALSE);
  return TRUE;
}

// Stored at the top level, outside the kind's sub-context. Set the source first and the mapping
// second, since choosing a source clears the context.
void CDataSource::SetMappedDataSource(const CRodizName& name) { m_Context[MappedSourceAttr()].Set(name, FALSE); }
void CDataSource::SetMappedLogicalName(const CRodizName& name) { m_Context[MappedLogicalAttr()].Set(name, FALSE); }
void CDataSource::ClearMappedDataSource() { m_Context.Remove(MappedSourceAttr()); }

// Returns a default-constructed reference when no kind is stored, so callers get no separate
// error.
CRodizStringRef CDataSource::GetType() {
  CRodizStringRef kind;
  const CAttribute* p = nullptr;
  if (m_Context.Get(KindAttr(), p) && p->HasValue()) p->Value().Get(kind);
  return kind;
}

// Reports the choices in the attribute's range, meaning the kinds on offer, not the one selected.
int CDataSource::GetDataSourceTypes(CStringRefChoiceArray& kinds) const {
  return m_Context.Get(KindAttr()).Range().GetChoices(kinds, -1);
}

int CDataSource::GetLogicalDataSourceTypes(CNameChoiceArray& names) const {
  const CNameChoiceArray* p = nullptr;
  const CAttribute* pAttr = nullptr;
  // Cleared up front, so the caller gets an empty list, not old entries, when nothing is found.
  // The result is 1 either way; check the array's size.
  names.RemoveAll();
  if (m_Context.Get(LogicalTypesAttr(), pAttr) && pAttr->HasValue() && pAttr->Value().Get(p)) names.Copy(*p);
  return 1;
}

// Finds a field of the current kind, or null if it is missing or has no value. After
// SetRelDataSource(name, "abc") the kind is relative and GetRelString finds "abc"; after a later
// SetLogDataSource the logical sub-context is searched, which has no such string, and the result
// is 0. The pointer refers into m_Context, so use it before the next setter call.
const CAttribute* CDataSource::Field(const CRodizAttribName& name) const {
  // GetType is not declared const although it only reads, hence the cast.
  CRodizStringRef kind = const_cast<CDataSource*>(this)->GetType();
  const CRodizContext& sub = m_Context.GetContext(KindContextName(kind), 0);
  const CAttribute* p = nullptr;
  return sub.Get(name, p) && p->HasValue() ? p : nullptr;
}

int CDataSource::GetRawDataSourceName(CRodizName& name) const {
  const CAttribute* p = Field(ObjectNameAttr());
  return p ? p->Value().Get(name) : 0;
}

int CDataSource::GetLogicalDataSourceTypeQualifier(CRodizTemplateName& qualifier) const {
  const CAttribute* p = Field(QualifierAttr());
  // Read as a general name first and converted afterwards, so qualifier is left untouched on
  // failure.
  CRodizName name;
  if (!p || !p->Value().Get(name)) return 0;
  qualifier = name;
  return 1;
}

int CDataSource::GetRelString(CString& str) const {
  const CAttribute* p = Field(RelStringAttr());
  return p ? p->Value().Get(str) : 0;
}

int CDataSource::GetRelObjName(CRodizName& name) const {
  const CAttribute* p = Field(RelObjectAttr());
  return p ? p->Value().Get(name) : 0;
}

// Asks the top level directly and not through Field, because mapped names do not depend on the
// kind.
int CDataSource::GetMappedDataSourceName(CRodizName& name) const { return m_Context.Get(MappedSourceAttr()).Get(name); }
int CDataSource::GetMappedLogicalName(CRodizName& name) const { return m_Context.Get(MappedLogicalAttr()).Get(name); }

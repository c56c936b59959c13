/*
 * Implements typed attribute values (text, string references, names, numbers, flags) behind one
 * virtual Set/Get vocabulary, where a form that a kind does not override logs an error and answers
 * 0. A value arrives in its native form, as text or as a choice index; apart from the bool kind,
 * the value's range converts text where needed and checks an unforced Set before anything is
 * stored. Refresh and operator== work across kinds by asking the other value for the form this
 * kind holds. In an archive a value reference is a type code followed by a body, so the reader
 * builds the right kind first and then lets it read its own body.
 */
#include "AttribValue.h"

#include <cmath>
#include <mutex>

#include "Archive.h"
#include "AttributeFactory.h"
#include "LogEvent.h"
#include "RodizMessage.h"
#include "Saturated.h"

namespace {

// Answers 0 so that an unsupported overload can log and report failure in one return statement.
// The caller passes its own __LINE__, which makes the log entry point at the overload that refused
// and not at this helper.
int LogInvalid(const char* pszMessage, int nLine) {
  CErrorEvent ev("CAttribValue::", pszMessage, nLine);
  ev.endline();
  return 0;
}

template <class T>
int LogInvalidItem(const char* pszMessage, int nLine, const T& item) {
  CErrorEvent ev("CAttribValue::", pszMessage, nLine);
  ev << u" " << item;
  ev.endline();
  return 0;
}

// Linear search with the item type's own ==. With 10, 20, 30 in the list, 20 gives 1, while 99
// gives 0, the same answer as 10, so the result cannot prove that the item is in the list.
template <class LIST, class ITEM>
int IndexOf(const LIST& list, const ITEM& item) {
  for (INT_PTR i = 0; i < list.GetSize(); ++i)
    if (list[i] == item) return static_cast<int>(i);
  return 0;  // none matches: the first index, as the choice lists report it
}

}  // namespace

// ---- base ------------------------------------------------------------------------------------------

void CAttribValue::Serialize(CArchive&, WORD) {}

// The base has no state to copy. The kinds below assign through overloads taking their own type,
// which do not override this one, so assigning through a CAttribValue reference to one of them
// ends here and changes nothing.
CAttribValue& CAttribValue::operator=(const CAttribValue&) { return *this; }

// One object serves every value without a range of its own, so a change made through it would show
// in all of them. It is not deleted, and so stays usable while other statics are destroyed at
// exit.
CAttribRange& CAttribValue::EmptyRange() {
  static CAttribRange* s_pRange = new CAttribRange();  // thread-safe first build
  return *s_pRange;
}

CAttribRange& CAttribValue::Range() { return EmptyRange(); }

CAttribDependents& CAttribValue::EmptyDependents() {
  static CAttribDependents* s_pDependents = new CAttribDependents();
  return *s_pDependents;
}

CAttribDependents& CAttribValue::Dependents() { return EmptyDependents(); }

// Defaults for the forms a kind does not take. The value stays as it was, and the 0 looks like a
// range refusal to the caller; the log entry tells the two apart.
int CAttribValue::Set(const CDoubleChoiceArray&, int) { return LogInvalid("Set(DoubleArray) invalid for attrib type", __LINE__); }
int CAttribValue::Set(const CLongChoiceArray&, int) { return LogInvalid("Set(LongArray) invalid for attrib type", __LINE__); }
int CAttribValue::Set(const CNameChoiceArray&, int) { return LogInvalid("Set(NameArray) invalid for attrib type", __LINE__); }
int CAttribValue::Set(const CFormattedStringArray&, int) { return LogInvalid("Set(StringRefArray) invalid for attrib type", __LINE__); }
int CAttribValue::Set(const CStringArray&, int) { return LogInvalid("Set(StringArray) invalid for attrib type", __LINE__); }
int CAttribValue::Set(const CObject&, int) { return LogInvalid("Set(CObject) invalid for attrib type", __LINE__); }
int CAttribValue::Set(double d, int) { return LogInvalidItem("Set(double) invalid for attrib type - ", __LINE__, d); }
int CAttribValue::Set(LONG l, int) { return LogInvalidItem("Set(long) invalid for attrib type - ", __LINE__, static_cast<int>(l)); }
int CAttribValue::Set(const CRodizName& name, int) { return LogInvalidItem("Set(Name) invalid for attrib type - ", __LINE__, name); }
int CAttribValue::Set(const CRodizStringRef& ref, int) {
  return LogInvalidItem("Set(StringRef) invalid for attrib type - ", __LINE__, ref.GetString());
}
int CAttribValue::Set(const CString& str, int) { return LogInvalidItem("Set(String) invalid for attrib type - ", __LINE__, str); }

// The output argument is left untouched here. Callers such as Refresh and operator== pass
// uninitialised numbers and must test the result before reading them.
int CAttribValue::Get(const CDoubleChoiceArray*&) const { return LogInvalid("Get(DoubleArray) invalid for attrib type", __LINE__); }
int CAttribValue::Get(const CLongChoiceArray*&) const { return LogInvalid("Get(LongArray) invalid for attrib type", __LINE__); }
int CAttribValue::Get(const CNameChoiceArray*&) const { return LogInvalid("Get(NameArray) invalid for attrib type", __LINE__); }
int CAttribValue::Get(const CFormattedStringArray*&) const { return LogInvalid("Get(StringRefArray) invalid for attrib type", __LINE__); }
int CAttribValue::Get(const CStringArray*&) const { return LogInvalid("Get(StringArray) invalid for attrib type", __LINE__); }
int CAttribValue::Get(CObject*&) { return LogInvalid("Get(CObject) invalid for attrib type", __LINE__); }
int CAttribValue::Get(CObject&) const { return LogInvalid("Get(CObject) invalid for attrib type", __LINE__); }
int CAttribValue::Get(double&) const { return LogInvalid("Get(Double) invalid for attrib type", __LINE__); }
int CAttribValue::Get(LONG&) const { return LogInvalid("Get(long) invalid for attrib type", __LINE__); }
int CAttribValue::Get(CRodizName&) const { return LogInvalid("Get(Name) invalid for attrib type", __LINE__); }
int CAttribValue::Get(CRodizStringRef&) const { return LogInvalid("Get(StringRef) invalid for attrib type", __LINE__); }
int CAttribValue::Get(CString&) const { return LogInvalid("Get(String) invalid for attrib type", __LINE__); }

int CAttribValue::Append(double d, int) { return LogInvalidItem("Append(double) invalid for attrib type - ", __LINE__, d); }
int CAttribValue::Append(LONG l, int) {
  return LogInvalidItem("Append(long) invalid for attrib type - ", __LINE__, static_cast<int>(l));
}
int CAttribValue::Append(const CRodizName& name, int) { return LogInvalidItem("Append(Name) invalid for attrib type", __LINE__, name); }
int CAttribValue::Append(const CRodizStringRef& ref, int) {
  return LogInvalidItem("Append(StringRef) invalid for attrib type", __LINE__, ref);
}
int CAttribValue::Append(const CString& str, int) {
  return LogInvalidItem("Append(String) invalid for attrib type - ", __LINE__, str);
}

// ---- archive operators -----------------------------------------------------------------------------

CAttribValue* CreateAttribValueOfType(int nType) {
  // The body carries no length: a code without a kind here could not be skipped, so it is refused
  // (null) rather than read as an empty plain value.
  CAttribValue* p = CAttributeFactory::CreateValueContainer(nType);
  // A request for a real code that comes back as an ATTRIB_NONE value means the code has no kind.
  // A request for code 0 passes this test, since there ATTRIB_NONE is the right answer.
  if (p && nType != CAttribValue::ATTRIB_NONE && p->IsType(CAttribValue::ATTRIB_NONE)) {
    delete p;
    return nullptr;
  }
  return p;
}

CArchive& operator<<(CArchive& ar, const CAttribValue* pValue) {
  // A null pointer is stored as type code 0 with no body, so the image does not distinguish it
  // from a plain base value, whose Serialize writes nothing.
  if (!pValue) return ar << static_cast<LONG>(0);
  ar << static_cast<LONG>(pValue->GetAttribType());
  // Serialize handles both directions and is therefore non-const, although storing through it is
  // all that happens here.
  const_cast<CAttribValue*>(pValue)->Serialize(ar, CAttribValue::SERIALIZE_ALL);
  return ar;
}

CArchive& operator>>(CArchive& ar, CAttribValue*& pValue) {
  LONG nType;
  ar >> nType;
  // Owned by a smart pointer while the body is read, so a value half read when the archive throws
  // is freed and the caller's pointer keeps its old content.
  std::unique_ptr<CAttribValue> pNew(CreateAttribValueOfType(nType));
  // Reading must stop here: the length of an unknown body cannot be told, and whatever follows
  // would be read from the wrong position.
  if (!pNew) AfxThrowArchiveException(CArchiveException::badClass);
  pNew->Serialize(ar, CAttribValue::SERIALIZE_ALL);
  // Ownership passes to the caller. The pointer held before is overwritten without being deleted.
  pValue = pNew.release();
  return ar;
}

// Writes the body without a type code, so the reader must already hold a value of the same kind.
CArchive& operator<<(CArchive& ar, CAttribValue& value) {
  value.Serialize(ar, CAttribValue::SERIALIZE_ALL);
  return ar;
}

CArchive& operator>>(CArchive& ar, CAttribValue& value) {
  value.Serialize(ar, CAttribValue::SERIALIZE_ALL);
  return ar;
}

// ---- string ----------------------------------------------------------------------------------------

CAttribValueString& CAttribValueString::operator=(const CAttribValueString& o) {
  m_str = o.m_str;
  m_Range = o.m_Range;
  return *this;
}

// The range follows the value only when the option bit is set. Writer and reader have to pass the
// same bit, or the reader loses its place in the archive.
void CAttribValueString::Serialize(CArchive& ar, WORD wOptions) {
  if (ar.IsStoring())
    ar << m_str;
  else
    ar >> m_str;
  if (wOptions & SERIALIZE_RANGE) m_Range.Serialize(ar);
}

// The check comes before the store, so a refused string leaves the old one in place. A nonzero
// bForce skips the check and always succeeds.
int CAttribValueString::Set(const CString& str, int bForce) {
  if (!bForce && !m_Range.Validate(str)) return 0;
  m_str = str;
  return 1;
}

int CAttribValueString::Get(CString& str) const {
  str = m_str;
  return 1;
}

// The choice list is fetched afresh on each call, so an index is meaningful only against the range
// as it is now. The chosen entry still passes through the unforced Set and can be refused by
// Validate.
int CAttribValueString::SetFromChoice(int nIndex) {
  CStringArray choices;
  m_Range.GetChoices(choices, -1);
  if (nIndex < 0 || nIndex >= choices.GetSize()) return 0;
  return Set(choices[nIndex], 0);
}

int CAttribValueString::CurrentChoice() const {
  CStringArray choices;
  m_Range.GetChoices(choices, -1);
  return IndexOf(choices, m_str);
}

// Takes over the other value's text form, whatever its kind: a bool that is set arrives as "1". If
// the other kind has no text, or this range refuses it, the old string stays.
int CAttribValueString::Refresh(const CAttribValue& other) {
  CString str;
  return other.Get(str) ? Set(str, 0) : 0;
}

// The left operand decides the form compared. A string "1" equals a set bool, because the bool can
// give its value as text.
int CAttribValueString::operator==(const CAttribValue& other) const {
  CString str;
  return other.Get(str) && str == m_str;
}

// ---- string reference ------------------------------------------------------------------------------

CAttribValueStringRef::CAttribValueStringRef(const CAttribValueStringRef& o) : CAttribValue(o), m_Range(o.m_Range) {
  if (o.m_pRef) m_pRef = std::make_unique<CRodizStringRef>(*o.m_pRef);  // a plain copy
}

CAttribValueStringRef& CAttribValueStringRef::operator=(const CAttribValueStringRef& o) {
  if (this == &o) return *this;
  // Duplicate is used so that a held CFormattedString is not cut down to a plain reference, which
  // is what the copy constructor above does.
  m_pRef.reset(o.m_pRef ? o.m_pRef->Duplicate() : nullptr);
  m_Range = o.m_Range;
  return *this;
}

CAttribValue* CAttribValueStringRef::Duplicate() const {
  // Starts empty and assigns, because copy construction would store a plain CRodizStringRef
  // whatever class is held.
  auto* p = new CAttribValueStringRef();
  *p = *this;  // keeps the held reference's class
  return p;
}

// The image is a presence flag of 1 or 0, the reference if there is one, and then the range if
// asked for.
void CAttribValueStringRef::Serialize(CArchive& ar, WORD wOptions) {
  if (ar.IsStoring()) {
    ar << static_cast<LONG>(m_pRef ? 1 : 0);
    // The qualified call writes only the base part even if a derived reference is held. The
    // loading branch always builds a plain CRodizStringRef and could not read more than that.
    if (m_pRef) m_pRef->CRodizStringRef::Serialize(ar);
  } else {
    // The old reference goes first, so a stored 0 really leaves the value empty.
    m_pRef.reset();
    LONG nPresent;
    ar >> nPresent;
    if (nPresent) {
      auto p = std::make_unique<CRodizStringRef>();
      p->Serialize(ar);
      m_pRef = std::move(p);
    }
  }
  if (wOptions & SERIALIZE_RANGE) m_Range.Serialize(ar);
}

int CAttribValueStringRef::Set(const CRodizStringRef& ref, int bForce) {
  if (!bForce && !m_Range.Validate(ref)) return 0;
  m_pRef = std::make_unique<CRodizStringRef>(ref);  // the reference part only
  return 1;
}

// Text has to be converted by the range first. bForce skips the validation but not the conversion,
// so text that cannot be converted fails even when forced.
int CAttribValueStringRef::Set(const CString& str, int bForce) {
  CRodizStringRef ref;
  if (!m_Range.Convert(str, ref)) return 0;
  return CAttribValueStringRef::Set(ref, bForce);
}

int CAttribValueStringRef::Get(CRodizStringRef& ref) const {
  if (!m_pRef) return 0;
  // Assigns just the reference part. The target may be a CFormattedString passed through the
  // base's Get(CFormattedString&), and the rest of it is not touched.
  ref.CRodizStringRef::operator=(*m_pRef);
  return 1;
}

int CAttribValueStringRef::Get(CString& str) const {
  if (!m_pRef) return 0;
  str = m_pRef->GetString();
  return 1;
}

int CAttribValueStringRef::SetFromChoice(int nIndex) {
  CStringRefChoiceArray choices;
  m_Range.GetChoices(choices, -1);
  if (nIndex < 0 || nIndex >= choices.GetSize()) return 0;
  return Set(choices[nIndex], 0);
}

int CAttribValueStringRef::CurrentChoice() const {
  // An empty value reports index 0, the same answer as for a reference that is not in the list.
  if (!m_pRef) return 0;
  CStringRefChoiceArray choices;
  m_Range.GetChoices(choices, -1);
  return IndexOf(choices, *m_pRef);
}

// A value without a reference counts as invalid, so one built by the default constructor fails
// until something is set.
int CAttribValueStringRef::Validate() const { return m_pRef ? m_Range.Validate(*m_pRef) : 0; }

int CAttribValueStringRef::Refresh(const CAttribValue& other) {
  CRodizStringRef ref;
  return other.Get(ref) ? Set(ref, 0) : 0;
}

// An empty value equals nothing, not even another empty one.
int CAttribValueStringRef::operator==(const CAttribValue& other) const {
  CRodizStringRef ref;
  return m_pRef && other.Get(ref) && ref == *m_pRef;
}

void CAttribValueStringRef::PerformSubstitution() {
  if (m_pRef) m_pRef->PerformSubstitution();
}

// ---- formatted string reference --------------------------------------------------------------------

CAttribValueStringRefFormatted::CAttribValueStringRefFormatted(const CFormattedString& f) {
  m_pRef = std::make_unique<CFormattedString>(f);
}

// Builds the base empty and then assigns. The base's copy constructor would reduce the held
// formatted string to a plain reference.
CAttribValueStringRefFormatted::CAttribValueStringRefFormatted(const CAttribValueStringRefFormatted& o)
    : CAttribValueStringRef() {
  *this = o;
}

CAttribValueStringRefFormatted& CAttribValueStringRefFormatted::operator=(const CAttribValueStringRefFormatted& o) {
  CAttribValueStringRef::operator=(o);
  return *this;
}

// Unlike the base kind's 1 or 0 flag, the leading number here is the held reference's type, or -1
// for none. The two images are therefore not interchangeable.
void CAttribValueStringRefFormatted::Serialize(CArchive& ar, WORD wOptions) {
  if (ar.IsStoring()) {
    ar << static_cast<LONG>(m_pRef ? static_cast<LONG>(m_pRef->GetType()) : -1);
    if (m_pRef) m_pRef->Serialize(ar);  // the formatted image when it is one
  } else {
    m_pRef.reset();
    LONG nTag;
    ar >> nTag;
    std::unique_ptr<CRodizStringRef> p;
    if (nTag == CRodizStringRef::STRINGREF_PLAIN)
      p = std::make_unique<CRodizStringRef>();
    else if (nTag == CRodizStringRef::STRINGREF_FORMATTED)
      p = std::make_unique<CFormattedString>();
    // A tag that is neither plain nor formatted leaves the value empty and reads no body; the
    // range, if requested, is read straight after the tag.
    if (p) {
      p->Serialize(ar);
      m_pRef = std::move(p);
    }
  }
  if (wOptions & SERIALIZE_RANGE) m_Range.Serialize(ar);
}

int CAttribValueStringRefFormatted::Set(const CFormattedString& f, int bForce) {
  // The range judges only the reference part. The cast selects that overload, while the line below
  // stores the complete formatted string.
  if (!bForce && !m_Range.Validate(static_cast<const CRodizStringRef&>(f))) return 0;
  m_pRef = std::make_unique<CFormattedString>(f);
  return 1;
}

int CAttribValueStringRefFormatted::Get(CFormattedString& f) const {
  if (!m_pRef) return 0;
  // The held object can be plain, since the inherited Set overloads for references and text store
  // a plain one. The static cast is valid only after this test; otherwise a fresh formatted string
  // is built from the UUID alone.
  if (m_pRef->GetType() == CRodizStringRef::STRINGREF_FORMATTED)
    f = static_cast<const CFormattedString&>(*m_pRef);
  else
    f = CFormattedString(m_pRef->Uuid());
  return 1;
}

int CAttribValueStringRefFormatted::SetFromChoice(int nIndex) {
  CStringRefChoiceArray choices;
  m_Range.GetChoices(choices, -1);
  if (nIndex < 0 || nIndex >= choices.GetSize()) return 0;
  // Wrapping the choice selects the CFormattedString overload of Set, so the value ends up holding
  // a formatted string. Passing the bare choice would store a plain reference.
  return Set(CFormattedString(choices[nIndex]), 0);
}

// ---- name ------------------------------------------------------------------------------------------

CAttribValueName& CAttribValueName::operator=(const CAttribValueName& o) {
  m_Name = o.m_Name;
  m_Range = o.m_Range;
  return *this;
}

void CAttribValueName::Serialize(CArchive& ar, WORD wOptions) {
  m_Name.Serialize(ar);
  if (wOptions & SERIALIZE_RANGE) m_Range.Serialize(ar);
}

int CAttribValueName::Set(const CRodizName& name, int bForce) {
  if (!bForce && !m_Range.Validate(name)) return 0;
  m_Name = name;
  return 1;
}

int CAttribValueName::Set(const CString& str, int bForce) {
  // Conversion works on a copy that starts as the current name, so a failed conversion leaves
  // m_Name intact and whatever Convert does not write keeps its present content.
  CRodizName name(m_Name);
  if (!m_Range.Convert(str, name)) return 0;
  return Set(name, bForce);
}

int CAttribValueName::Get(CRodizName& name) const {
  name = m_Name;
  return 1;
}

// The text form is the instance string, not the whole name, so text read here does not carry
// everything m_Name holds.
int CAttribValueName::Get(CString& str) const {
  str = m_Name.GetInstanceString();
  return 1;
}

int CAttribValueName::SetFromChoice(int nIndex) {
  CNameChoiceArray choices;
  m_Range.GetChoices(choices, -1);
  if (nIndex < 0 || nIndex >= choices.GetSize()) return 0;
  return Set(choices[nIndex], 0);
}

int CAttribValueName::CurrentChoice() const {
  CNameChoiceArray choices;
  m_Range.GetChoices(choices, -1);
  return IndexOf(choices, m_Name);
}

int CAttribValueName::Refresh(const CAttribValue& other) {
  CRodizName name;
  return other.Get(name) ? Set(name, 0) : 0;
}

int CAttribValueName::operator==(const CAttribValue& other) const {
  CRodizName name;
  return other.Get(name) && name == m_Name;
}

// ---- long ------------------------------------------------------------------------------------------

CAttribValueLong& CAttribValueLong::operator=(const CAttribValueLong& o) {
  m_l = o.m_l;
  m_Range = o.m_Range;
  return *this;
}

void CAttribValueLong::Serialize(CArchive& ar, WORD wOptions) {
  if (ar.IsStoring())
    ar << m_l;
  else
    ar >> m_l;
  if (wOptions & SERIALIZE_RANGE) m_Range.Serialize(ar);
}

int CAttribValueLong::Set(LONG l, int bForce) {
  if (!bForce && !m_Range.Validate(l)) return 0;
  m_l = l;
  return 1;
}

// A conversion failure answers 0 even when forced; l has no value until Convert succeeds. Only the
// range check that follows can be skipped by bForce.
int CAttribValueLong::Set(const CString& str, int bForce) {
  LONG l;
  if (!m_Range.Convert(str, l)) return 0;
  return Set(l, bForce);
}

// Lets a double value refresh from, or compare itself with, a long one.
int CAttribValueLong::Get(double& d) const {
  d = m_l;
  return 1;
}

int CAttribValueLong::Get(LONG& l) const {
  l = m_l;
  return 1;
}

int CAttribValueLong::Get(CString& str) const {
  try {
    // The base-qualified call reaches the number-to-text Convert; the unqualified one used in Set
    // goes the other way, from text to number. A CRodizMessage thrown while formatting becomes an
    // ordinary 0, and str is not assigned.
    str = m_Range.CAttribRange::Convert(m_l);
    return 1;
  } catch (const CRodizMessage&) {
    return 0;
  }
}

int CAttribValueLong::SetFromChoice(int nIndex) {
  CLongChoiceArray choices;
  m_Range.GetChoices(choices, -1);
  if (nIndex < 0 || nIndex >= choices.GetSize()) return 0;
  return Set(choices[nIndex], 0);
}

int CAttribValueLong::CurrentChoice() const {
  CLongChoiceArray choices;
  m_Range.GetChoices(choices, -1);
  return IndexOf(choices, m_l);
}

// A double source is reduced to a LONG by its own Get before the range sees it: 3e9 arrives as
// 2147483647, which is then validated like any other number.
int CAttribValueLong::Refresh(const CAttribValue& other) {
  LONG l;
  return other.Get(l) ? Set(l, 0) : 0;
}

int CAttribValueLong::operator==(const CAttribValue& other) const {
  LONG l;
  return other.Get(l) && l == m_l;
}

// ---- double ----------------------------------------------------------------------------------------

CAttribValueDouble::CAttribValueDouble(const CAttribValueDouble& o) : CAttribValue(o), m_d(o.m_d) {
  // The copy gets its own range through Duplicate, so later changes to one value's range do not
  // reach the other. No range is made if the source has none.
  if (o.m_pRange) m_pRange.reset(o.m_pRange->Duplicate());
}

CAttribValueDouble& CAttribValueDouble::operator=(const CAttribValueDouble& o) {
  if (this == &o) return *this;
  m_d = o.m_d;
  // Three cases: the source has no range, so ours is dropped; both have one, so ours is
  // overwritten in place and references obtained from Range() stay valid; only the source has one,
  // so it is duplicated.
  if (!o.m_pRange)
    m_pRange.reset();
  else if (m_pRange)
    *m_pRange = *o.m_pRange;
  else
    m_pRange.reset(o.m_pRange->Duplicate());
  return *this;
}

// Builds the range on first request. Validate, the text conversions and the choice methods come
// through here, so even a const call can make m_pRange non-null.
CAttribRangeDouble& CAttribValueDouble::DoubleRange() {
  if (!m_pRange) m_pRange = std::make_unique<CAttribRangeDouble>();
  return *m_pRange;
}

CAttribRange& CAttribValueDouble::Range() { return DoubleRange(); }

void CAttribValueDouble::Serialize(CArchive& ar, WORD wOptions) {
  if (ar.IsStoring()) {
    ar << m_d;
    if (wOptions & SERIALIZE_RANGE) {
      ar << static_cast<LONG>(m_pRange ? 1 : 0);
      // Only the CAttribRangeDouble part is written, even if a derived range is held, because
      // loading into a value without a range creates exactly that class.
      if (m_pRange) m_pRange->CAttribRangeDouble::Serialize(ar);
    }
    return;
  }
  ar >> m_d;
  if (wOptions & SERIALIZE_RANGE) {
    LONG nHasRange;
    ar >> nHasRange;
    if (nHasRange) DoubleRange().CAttribRangeDouble::Serialize(ar);
  }
}

int CAttribValueDouble::Set(double d, int bForce) {
  // A forced Set short-circuits before Range(), so it stores the number without creating a range
  // object.
  if (!bForce && !Range().Validate(d)) return 0;
  m_d = d;
  return 1;
}

int CAttribValueDouble::Set(const CString& str, int bForce) {
  double d;
  if (!Range().Convert(str, d)) return 0;
  return Set(d, bForce);
}

int CAttribValueDouble::Get(double& d) const {
  d = m_d;
  return 1;
}

// NaN is tested first because its comparisons are all false and it would otherwise fall through to
// the conversion. 3e9 gives 2147483647, -3e9 gives the lowest LONG, and NaN gives 0. The lowest
// value is spelled as a subtraction because 2147483648 on its own does not fit a 32-bit int.
int CAttribValueDouble::Get(LONG& l) const {
  // truncated towards zero; saturated where the number does not fit
  if (std::isnan(m_d))
    l = 0;
  else if (m_d >= 2147483647.0)
    l = 2147483647;
  else if (m_d <= -2147483648.0)
    l = LONG(-2147483647 - 1);
  else
    l = SaturatedLong(m_d);
  return 1;
}

int CAttribValueDouble::Get(CString& str) const {
  str = Range().CAttribRange::Convert(m_d);
  return 1;
}

int CAttribValueDouble::SetFromChoice(int nIndex) {
  CDoubleChoiceArray choices;
  Range().GetChoices(choices, -1);
  if (nIndex < 0 || nIndex >= choices.GetSize()) return 0;
  return Set(choices[nIndex], 0);
}

int CAttribValueDouble::CurrentChoice() const {
  CDoubleChoiceArray choices;
  Range().GetChoices(choices, -1);
  return IndexOf(choices, m_d);
}

int CAttribValueDouble::Validate() const { return Range().Validate(m_d); }

int CAttribValueDouble::Refresh(const CAttribValue& other) {
  double d;
  return other.Get(d) ? Set(d, 0) : 0;
}

// Exact comparison with no tolerance: a computed 0.1 + 0.2 does not equal 0.3, and NaN does not
// equal even itself. A long 2 on the right equals 2.0.
int CAttribValueDouble::operator==(const CAttribValue& other) const {
  double d;
  return other.Get(d) && d == m_d;
}

// Only a range that already exists has something to substitute, so this does not go through
// Range(), which would create one.
void CAttribValueDouble::PerformPremapSubstitution(const CRodizContext& context) {
  if (m_pRange) m_pRange->PerformPremapSubstitution(context);
}

// ---- bool ------------------------------------------------------------------------------------------

CAttribValueBool& CAttribValueBool::operator=(const CAttribValueBool& o) {
  m_n = o.m_n;
  m_Range = o.m_Range;
  return *this;
}

// The body is a single byte, and the options are ignored: the range is not archived even under
// SERIALIZE_ALL.
void CAttribValueBool::Serialize(CArchive& ar, WORD) {
  if (ar.IsStoring()) {
    ar << static_cast<BYTE>(m_n & 0xFF);
  } else {
    BYTE b;
    ar >> b;
    // Sign extension undoes the masking above: -1 is stored as 0xFF and comes back as -1, not as
    // 255.
    m_n = static_cast<signed char>(b);
  }
}

// Every nonzero number becomes 1, so a Set of 5 reads back as 1. There is no range check, and
// bForce has no effect.
int CAttribValueBool::Set(LONG l, int) {
  m_n = l ? 1 : 0;
  return 1;
}

// Accepts exactly "0" and "1". Anything else, such as "true" or "1" with a space, answers 0 and
// keeps the old state, even when forced.
int CAttribValueBool::Set(const CString& str, int) {
  if (str == u"0") {
    m_n = 0;
  } else if (str == u"1") {
    m_n = 1;
  } else {
    return 0;
  }
  return 1;
}

int CAttribValueBool::Get(LONG& l) const {
  l = m_n;
  return 1;
}

int CAttribValueBool::Get(CString& str) const {
  str = m_n ? u"1" : u"0";
  return 1;
}

// Goes through Set, so a long of 5 arrives here as 1. A string source cannot supply a LONG; that
// attempt is logged and changes nothing.
int CAttribValueBool::Refresh(const CAttribValue& other) {
  LONG l;
  return other.Get(l) ? Set(l, 0) : 0;
}

// Compares the numbers, not their truth: a long of 5 does not equal a bool holding 1, although
// refreshing from it would give 1.
int CAttribValueBool::operator==(const CAttribValue& other) const {
  LONG l;
  return other.Get(l) && l == m_n;
}

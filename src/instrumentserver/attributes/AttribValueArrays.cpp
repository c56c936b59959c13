/*
 * Implements the array values once as a template and instantiates it for five element kinds. Text
 * moves in and out through overloaded helpers that pass an element to the range for conversion,
 * which keeps the template free of element types. Set and Append check the count and the elements
 * against m_Range before they touch m_List, and a nonzero bForce skips those checks. Refresh
 * borrows another value's list through Get and sends it through the unforced Set.
 */
#include "AttribValueArrays.h"

#include "Archive.h"

namespace {

// The text of one element, as the array's joined text shows it.
CString ElementText(const CAttribRange&, const CString& s) { return s; }
CString ElementText(const CAttribRange&, const CFormattedString& f) { return f.GetString(); }
CString ElementText(const CAttribRange&, const CRodizName& n) { return n.GetInstanceString(); }
CString ElementText(const CAttribRange& r, LONG l) { return r.Convert(l); }
CString ElementText(const CAttribRange& r, double d) {
  CString s;
  r.Convert(d, s);
  return s;
}

// One element from text, through the range's conversion.
BOOL ElementFromText(const CAttribRange&, const CString& str, CString& out) {
  out = str;
  return TRUE;
}
// The range converts to a plain reference, which is then wrapped as a formatted string; when the
// conversion fails, out keeps what it held.
BOOL ElementFromText(const CAttribRange& r, const CString& str, CFormattedString& out) {
  CRodizStringRef ref;
  if (!r.Convert(str, ref)) return FALSE;
  out = CFormattedString(ref);
  return TRUE;
}
BOOL ElementFromText(const CAttribRange& r, const CString& str, CRodizName& out) { return r.Convert(str, out); }
BOOL ElementFromText(const CAttribRange& r, const CString& str, LONG& out) { return r.Convert(str, out); }
BOOL ElementFromText(const CAttribRange& r, const CString& str, double& out) { return r.Convert(str, out); }

}  // namespace

template <class LIST, class RANGE, CAttribValue::EATTRIBUTE_TYPES CODE, int MAXVALUES>
void CAttribValueArrayOf<LIST, RANGE, CODE, MAXVALUES>::Serialize(CArchive& ar, WORD wOptions) {
  m_List.Serialize(ar);
  // The range follows the list only under SERIALIZE_RANGE, so loading needs the same option bit as
  // storing or the archive is read from the wrong place.
  if (wOptions & SERIALIZE_RANGE) m_Range.Serialize(ar);
}

template <class LIST, class RANGE, CAttribValue::EATTRIBUTE_TYPES CODE, int MAXVALUES>
int CAttribValueArrayOf<LIST, RANGE, CODE, MAXVALUES>::Set(const LIST& list, int bForce) {
  if (!bForce) {
    // Both bounds are inclusive: with a maximum of 100, a list of 100 passes and one of 101 is
    // refused. The checks finish before the copy, so a refused list leaves the old one whole.
    if (list.GetSize() < m_Range.GetMinValues() || list.GetSize() > m_Range.GetMaxValues()) return 0;
    for (INT_PTR i = 0; i < list.GetSize(); ++i)
      if (!m_Range.Validate(list[i])) return 0;
  }
  // Get hands out a pointer to m_List itself, so a caller can pass the held list back in; copying
  // it onto itself is skipped.
  if (&list != &m_List) m_List.Copy(list);
  return 1;
}

template <class LIST, class RANGE, CAttribValue::EATTRIBUTE_TYPES CODE, int MAXVALUES>
int CAttribValueArrayOf<LIST, RANGE, CODE, MAXVALUES>::Get(CString& str) const {
  str.Empty();
  for (INT_PTR i = 0; i < m_List.GetSize(); ++i) {
    // The separator goes before an element, not after it: three texts a, b and c give "a, b, c",
    // and an empty list gives an empty text.
    if (i) str += u", ";
    str += ElementText(m_Range, m_List[i]);
  }
  return 1;
}

template <class LIST, class RANGE, CAttribValue::EATTRIBUTE_TYPES CODE, int MAXVALUES>
int CAttribValueArrayOf<LIST, RANGE, CODE, MAXVALUES>::Append(const CString& str, int bForce) {
  typename LIST::BASE_TYPE element{};
  if (!ElementFromText(m_Range, str, element)) return 0;  // whatever the force flag
  if (!CheckNew(element, bForce)) return 0;
  m_List.Add(element);
  return 1;
}

template <class LIST, class RANGE, CAttribValue::EATTRIBUTE_TYPES CODE, int MAXVALUES>
int CAttribValueArrayOf<LIST, RANGE, CODE, MAXVALUES>::Validate() const {
  // The minimum counts here but not in Append, so an array may be filled one element at a time and
  // fails validation until it holds enough.
  if (m_List.GetSize() < m_Range.GetMinValues() || m_List.GetSize() > m_Range.GetMaxValues()) return 0;
  for (INT_PTR i = 0; i < m_List.GetSize(); ++i)
    if (!m_Range.Validate(m_List[i])) return 0;
  return 1;
}

template <class LIST, class RANGE, CAttribValue::EATTRIBUTE_TYPES CODE, int MAXVALUES>
int CAttribValueArrayOf<LIST, RANGE, CODE, MAXVALUES>::Refresh(const CAttribValue& other) {
  const LIST* p = nullptr;
  if (!other.Get(p) || !p) return 0;
  // The unforced Set makes the borrowed list pass this value's own range, whatever range the
  // source has.
  return Set(*p, 0);
}

// The member bodies live in this source file, so other units can link only to the kinds
// instantiated here; a new kind needs its own line.
template class CAttribValueArrayOf<CStringArray, CAttribRangeStringArray, CAttribValue::ATTRIB_STRING_ARRAY, 100>;
template class CAttribValueArrayOf<CFormattedStringArray, CAttribRangeStringRefArray,
                                   CAttribValue::ATTRIB_STRING_REF_ARRAY, 100>;
template class CAttribValueArrayOf<CNameChoiceArray, CAttribRangeNameArray, CAttribValue::ATTRIB_NAME_ARRAY, 10000>;
template class CAttribValueArrayOf<CLongChoiceArray, CAttribRangeLongArray, CAttribValue::ATTRIB_LONG_ARRAY, 2000000>;
template class CAttribValueArrayOf<CDoubleChoiceArray, CAttribRangeDoubleArray, CAttribValue::ATTRIB_DOUBLE_ARRAY,
                                   2000000>;

// The type tag guards the downcast: a reference tagged as formatted is copied as such and keeps
// its parameters.
int CAttribValueStringRefArray::Append(const CRodizStringRef& ref, int bForce) {
  // a plain reference is kept as a formatted string without parameters
  CFormattedString f = ref.GetType() == CRodizStringRef::STRINGREF_FORMATTED
                           ? static_cast<const CFormattedString&>(ref)
                           : CFormattedString(ref);
  if (!CheckNew(f, bForce)) return 0;
  m_List.Add(f);
  return 1;
}

int CAttribValueNameArray::Append(const CRodizName& name, int bForce) {
  if (!CheckNew(name, bForce)) return 0;
  m_List.Add(name);
  return 1;
}

int CAttribValueLongArray::Append(LONG l, int bForce) {
  if (!CheckNew(l, bForce)) return 0;
  m_List.Add(l);
  return 1;
}

int CAttribValueDoubleArray::Append(double d, int bForce) {
  if (!CheckNew(d, bForce)) return 0;
  m_List.Add(d);
  return 1;
}

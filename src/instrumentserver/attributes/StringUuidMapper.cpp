/*
 * Rewrites the names and texts inside a request in place: MapToUuid works on the request context
 * on the way in, MapToString on the notify reason and reply context on the way out. Both walk down
 * through contexts, attributes, values and ranges until they reach a plain name or string
 * reference. Results are joined with a bitwise &, which does not short-circuit, so one failure
 * makes the total 0 while the remaining items are still mapped. The string direction also hands
 * the session down to each step.
 */
#include "StringUuidMapper.h"

// ---- to UUIDs ---------------------------------------------------------------------------------------

int CStringUuidMapper::MapToUuid(CRodizRequestReply& request) { return MapToUuid(request.GetRequestContext()); }

// The name is copied, mapped and written back, even if mapping failed. The qualified calls pick
// the CRodizNamedObject versions, whatever CAttribute declares under the same names.
int CStringUuidMapper::MapToUuid(CAttribute& attribute) {
  CRodizName name = attribute.CRodizNamedObject::GetName();
  int n = MapToUuid(name);
  attribute.CRodizNamedObject::SetName(name);
  if (attribute.HasValue()) n &= MapToUuid(attribute.Value());  // Value() detaches a shared value
  return n;
}

int CStringUuidMapper::MapToUuid(CRodizContext& context) {
  int n = 1;
  // A null name is left alone and does not count as a failure, so an empty, unnamed context
  // returns 1.
  if (!context.GetName().IsNullName()) {
    CRodizName name = context.GetName();
    n &= MapToUuid(name);
    context.SetName(name);
  }
  for (POSITION pos = context.GetFirstAttributePosition(); pos;) n &= MapToUuid(context.GetNextAttribute(pos));
  // Nested contexts are handled by recursion, to whatever depth they go.
  for (POSITION pos = context.GetFirstContextPosition(); pos;) n &= MapToUuid(*context.GetNextContext(pos));
  return n;
}

// The casts choose the overload as well as the type: passing value on as a CAttribValue would call
// this same method without end. Types not listed count as having nothing to map and return 1.
int CStringUuidMapper::MapToUuid(CAttribValue& value) {
  switch (value.GetAttribType()) {
    case CAttribValue::ATTRIB_NAME:
      return MapToUuid(static_cast<CAttribValueName&>(value));
    case CAttribValue::ATTRIB_NAME_ARRAY:
      return MapToUuid(static_cast<CAttribValueNameArray&>(value));
    default:
      return 1;
  }
}

// The permitted choices in the range are converted along with the value, so both end up in the
// same form and can still be compared.
int CStringUuidMapper::MapToUuid(CAttribValueName& value) {
  int n = MapToUuid(static_cast<CAttribRangeName&>(value.Range()));
  return n & MapToUuid(value.NameRef());
}

int CStringUuidMapper::MapToUuid(CAttribValueNameArray& value) {
  int n = MapToUuid(static_cast<CAttribRangeName&>(value.Range()));
  // A reference to the value's own array, not a copy, so the loop changes the stored names.
  CNameChoiceArray& names = value;
  for (INT_PTR i = 0; i < names.GetSize(); ++i) n &= MapToUuid(names[i]);
  return n;
}

int CStringUuidMapper::MapToUuid(CAttribValueDataSource& value) { return MapToUuid(value.Context()); }

int CStringUuidMapper::MapToUuid(CAttribRangeName& range) {
  int n = 1;
  CNameChoiceArray& choices = range.ChoiceList();
  for (INT_PTR i = 0; i < choices.GetSize(); ++i) n &= MapToUuid(choices[i]);
  return n;
}

// ---- to strings -------------------------------------------------------------------------------------

int CStringUuidMapper::MapToString(CRodizRequestReply& request, CRodizSession* pSession) {
  // The reason can be read only as const, so a copy is mapped and then stored back. The reply
  // context is reachable directly and is changed in place.
  CRodizMessage reason = request.GetNotifyReason();
  int n = MapToString(reason, pSession);
  request.SetNotifyReason(reason);
  return n & MapToString(request.GetReplyContext(), pSession);
}

int CStringUuidMapper::MapToString(CFormattedString& text, CRodizSession* pSession) {
  // The cast selects the overload for the base class, which deals with the text itself; without it
  // the method would call itself forever.
  int n = MapToString(static_cast<CRodizStringRef&>(text), pSession);
  // Parameters are numbered from 1, so with three of them i runs 1, 2, 3. Those that hold no
  // attribute value are passed over.
  for (int i = 1; i <= text.GetNoParams(); ++i) {
    CValueContainer* p = text.GetParameter(i);
    if (p && p->GetType() == CValueContainer::VALUE_ATTRIB) {
      auto* pAttrib = static_cast<CAttribContainer*>(p);
      // GetValue returns a pointer to const, but mapping has to change the held value itself,
      // hence the cast. That value can contain further string references, which the type switch
      // then reaches.
      if (pAttrib->GetValue()) n &= MapToString(*const_cast<CAttribValue*>(pAttrib->GetValue()), pSession);
    }
  }
  return n;
}

int CStringUuidMapper::MapToString(CRodizMessage& message, CRodizSession* pSession) {
  int n = MapToString(message.GetSource(), pSession);
  n &= MapToString(message.GetReason(), pSession);
  // History entries are messages too, so the source, reason and history of each are mapped in
  // turn.
  for (POSITION pos = message.GetFirstHistoryPosition(); pos;)
    n &= MapToString(const_cast<CRodizMessage&>(message.GetNextHistory(pos)), pSession);
  return n;
}

int CStringUuidMapper::MapToString(CRodizContext& context, CRodizSession* pSession) {
  int n = 1;
  if (!context.GetName().IsNullName()) {
    CRodizName name = context.GetName();
    n &= MapToString(name, pSession);
    context.SetName(name);
  }
  for (POSITION pos = context.GetFirstAttributePosition(); pos;) n &= MapToString(context.GetNextAttribute(pos), pSession);
  for (POSITION pos = context.GetFirstContextPosition(); pos;) n &= MapToString(*context.GetNextContext(pos), pSession);
  return n;
}

int CStringUuidMapper::MapToString(CAttribute& attribute, CRodizSession* pSession) {
  CRodizName name = attribute.CRodizNamedObject::GetName();
  int n = MapToString(name, pSession);
  attribute.CRodizNamedObject::SetName(name);
  // Value() is called just when a value exists. It detaches a shared value, so other attributes
  // that shared it keep their old text.
  if (attribute.HasValue()) n &= MapToString(attribute.Value(), pSession);
  return n;
}

int CStringUuidMapper::MapToString(CAttribValue& value, CRodizSession* pSession) {
  switch (value.GetAttribType()) {
    case CAttribValue::ATTRIB_STRING_REF: {
      auto& v = static_cast<CAttribValueStringRef&>(value);
      int n = MapToString(static_cast<CAttribRangeStringRef&>(v.Range()), pSession);
      // A value may hold no reference at all; then just its range is mapped.
      if (v.HeldRef()) n &= MapToString(*v.HeldRef(), pSession);
      return n;
    }
    case CAttribValue::ATTRIB_NAME: {
      auto& v = static_cast<CAttribValueName&>(value);
      int n = MapToString(static_cast<CAttribRangeName&>(v.Range()), pSession);
      return n & MapToString(v.NameRef(), pSession);
    }
    // The number itself needs no mapping; the text to convert sits in the suffixes of its range.
    case CAttribValue::ATTRIB_LONG:
    case CAttribValue::ATTRIB_TIME:
      return MapToString(static_cast<CAttribRangeLong&>(value.Range()), pSession);
    case CAttribValue::ATTRIB_DOUBLE:
    case CAttribValue::ATTRIB_LENGTH:
    case CAttribValue::ATTRIB_ANGLE:
    case CAttribValue::ATTRIB_LINEAR_SPEED:
    case CAttribValue::ATTRIB_ANGULAR_SPEED:
    case CAttribValue::ATTRIB_METRIC_IMPERIAL: {
      auto& v = static_cast<CAttribValueDouble&>(value);
      // A value without a range of its own returns 1 and its range is left untouched.
      return v.HasOwnRange() ? MapToString(static_cast<CAttribRangeDouble&>(v.Range()), pSession) : 1;
    }
    case CAttribValue::ATTRIB_STRING_REF_ARRAY: {
      auto& v = static_cast<CAttribValueStringRefArray&>(value);
      int n = MapToString(static_cast<CAttribRangeStringRef&>(v.Range()), pSession);
      CFormattedStringArray& items = v;
      // Elements go to the CFormattedString overload, so their parameters are mapped as well as
      // their text.
      for (INT_PTR i = 0; i < items.GetSize(); ++i) n &= MapToString(items[i], pSession);
      return n;
    }
    case CAttribValue::ATTRIB_NAME_ARRAY: {
      auto& v = static_cast<CAttribValueNameArray&>(value);
      int n = MapToString(static_cast<CAttribRangeName&>(v.Range()), pSession);
      CNameChoiceArray& names = v;
      for (INT_PTR i = 0; i < names.GetSize(); ++i) n &= MapToString(names[i], pSession);
      return n;
    }
    case CAttribValue::ATTRIB_LONG_ARRAY:
    case CAttribValue::ATTRIB_TIME_ARRAY:
      return MapToString(static_cast<CAttribRangeLong&>(value.Range()), pSession);
    case CAttribValue::ATTRIB_DOUBLE_ARRAY:
    case CAttribValue::ATTRIB_LENGTH_ARRAY:
    case CAttribValue::ATTRIB_ANGLE_ARRAY:
    case CAttribValue::ATTRIB_LENGTH_PAIR:
    case CAttribValue::ATTRIB_LENGTH_PAIR_ARRAY:
      return MapToString(static_cast<CAttribRangeDouble&>(value.Range()), pSession);
    case CAttribValue::ATTRIB_STRING_REF_FORMATTED: {
      auto& v = static_cast<CAttribValueStringRefFormatted&>(value);
      int n = MapToString(static_cast<CAttribRangeStringRef&>(v.Range()), pSession);
      if (CRodizStringRef* p = v.HeldRef()) {
        // Overloads are chosen by static type, so the formatted case has to be told apart at run
        // time. Treated as a plain CRodizStringRef, a formatted string would have its own text
        // mapped but not its parameters.
        if (p->GetType() == CRodizStringRef::STRINGREF_FORMATTED)
          n &= MapToString(static_cast<CFormattedString&>(*p), pSession);
        else
          n &= MapToString(*p, pSession);
      }
      return n;
    }
    case CAttribValue::ATTRIB_DATASOURCE:
      return MapToString(static_cast<CAttribValueDataSource&>(value).Context(), pSession);
    // The value hands out its grouping object through the CObject pointer, and the data inside
    // that object is then mapped like other content.
    case CAttribValue::ATTRIB_GROUPING: {
      CObject* p = nullptr;
      value.Get(p);
      return MapToString(static_cast<CGroupingAttribute*>(p)->GroupData(), pSession);
    }
    // A type with nothing to convert counts as success, so it does not pull the combined result to
    // 0. A new type that carries names or texts needs its own case above.
    default:
      return 1;
  }
}

int CStringUuidMapper::MapToString(CAttribRangeStringRef& range, CRodizSession* pSession) {
  int n = 1;
  CStringRefChoiceArray& choices = range.ChoiceList();
  for (INT_PTR i = 0; i < choices.GetSize(); ++i) n &= MapToString(choices[i], pSession);
  return n;
}

int CStringUuidMapper::MapToString(CAttribRangeName& range, CRodizSession* pSession) {
  int n = 1;
  CNameChoiceArray& choices = range.ChoiceList();
  for (INT_PTR i = 0; i < choices.GetSize(); ++i) n &= MapToString(choices[i], pSession);
  return n;
}

// Shared by the integer and floating-point ranges. An empty array returns 1.
int CStringUuidMapper::MapSuffixes(CSuffixArray& suffixes, CRodizSession* pSession) {
  int n = 1;
  for (INT_PTR i = 0; i < suffixes.GetSize(); ++i) n &= MapToString(suffixes[i], pSession);
  return n;
}

int CStringUuidMapper::MapToString(CAttribRangeLong& range, CRodizSession* pSession) {
  return MapSuffixes(range.SuffixList(), pSession);
}

int CStringUuidMapper::MapToString(CAttribRangeDouble& range, CRodizSession* pSession) {
  int n = MapSuffixes(range.SuffixList(), pSession);
  // Special values are stored in the same kind of array as suffixes, so the same helper maps both;
  // the second call runs even when the first returned 0.
  return n & MapSuffixes(range.SpecialValueList(), pSession);
}

// The last step for ranges: the string reference inside the suffix is what gets changed.
int CStringUuidMapper::MapToString(CAttribSuffixSpecifier& suffix, CRodizSession* pSession) {
  return MapToString(suffix.SuffixRef(), pSession);
}

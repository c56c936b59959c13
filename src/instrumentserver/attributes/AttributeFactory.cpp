#include "AttributeFactory.h"

#include "AttribValueArrays.h"
#include "AttribValueBoolWithDependents.h"
#include "StdNames.h"

CAttribValue* CAttributeFactory::CreateValueContainer(int nCode) {
  switch (nCode) {
    case CAttribValue::ATTRIB_STRING:
      return new CAttribValueString();
    case CAttribValue::ATTRIB_STRING_REF:
      return new CAttribValueStringRef();
    case CAttribValue::ATTRIB_NAME:
      return new CAttribValueName();
    case CAttribValue::ATTRIB_LONG:
      return new CAttribValueLong();
    case CAttribValue::ATTRIB_DOUBLE:
      return new CAttribValueDouble();
    case CAttribValue::ATTRIB_BOOL:
      return new CAttribValueBool();
    case CAttribValue::ATTRIB_STRING_ARRAY:
      return new CAttribValueStringArray();
    case CAttribValue::ATTRIB_STRING_REF_ARRAY:
      return new CAttribValueStringRefArray();
    case CAttribValue::ATTRIB_NAME_ARRAY:
      return new CAttribValueNameArray();
    case CAttribValue::ATTRIB_LONG_ARRAY:
      return new CAttribValueLongArray();
    case CAttribValue::ATTRIB_DOUBLE_ARRAY:
      return new CAttribValueDoubleArray();
    case CAttribValue::ATTRIB_STRING_REF_FORMATTED:
      return new CAttribValueStringRefFormatted();
    case CAttribValue::ATTRIB_BOOL_WITH_DEPENDENTS:
      return new CAttribValueBoolWithDependents();
    default:
      return new CAttribValue();
  }
}

CAttribValue* CAttributeFactory::CreateValueContainer(const CRodizName& name) {
  auto is = [&](const CRodizTemplateName& t) { return name.IsTypeOf(t, 999); };
  // Families in order; within a family the special templates first. The measure, rich and
  // grouping kinds join here as they are built; until then their templates take the family's kind.
  if (is(STDATTRIB_DOUBLE)) return new CAttribValueDouble();
  if (is(STDATTRIB_STRING_REF)) {
    if (is(STDATTRIB_FORMATTED_STRING)) return new CAttribValueStringRefFormatted();
    return new CAttribValueStringRef();
  }
  if (is(STDATTRIB_NAME)) return new CAttribValueName();
  if (is(STDATTRIB_LONG)) return new CAttribValueLong();
  if (is(STDATTRIB_BOOL)) {
    if (is(STDATTRIB_BOOL_DEPENDENTS)) return new CAttribValueBoolWithDependents();
    return new CAttribValueBool();
  }
  if (is(STDATTRIB_STRING_ARRAY)) return new CAttribValueStringArray();
  if (is(STDATTRIB_STRING_REF_ARRAY)) return new CAttribValueStringRefArray();
  if (is(STDATTRIB_NAME_ARRAY)) return new CAttribValueNameArray();
  if (is(STDATTRIB_LONG_ARRAY)) return new CAttribValueLongArray();
  if (is(STDATTRIB_DOUBLE_ARRAY)) return new CAttribValueDoubleArray();
  if (is(STDATTRIB_STRING)) return new CAttribValueString();
  return new CAttribValue();
}

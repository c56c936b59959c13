/*
 * Turns either a numeric type code or an attribute name into a new, empty value object of the
 * matching class. The code version is a plain switch, while the name version walks an ordered
 * series of type tests in which the first match wins. Both cover the same set of kinds and fall
 * back to a plain CAttribValue, so a new kind needs an entry in each. No state is kept between
 * calls, and the raw pointer returned is not remembered here, so releasing it falls to the caller.
 */
#include "AttributeFactory.h"

#include "AttribValueArrays.h"
#include "AttribValueBoolWithDependents.h"
#include "AttribMeasures.h"
#include "AttribMetricImperial.h"
#include "AttribValueFontPen.h"
#include "AttribValueRich.h"
#include "GroupingAttribute.h"
#include "StdNames.h"

// Creates by exact code, so the order of the cases has no effect, unlike the tests in the name
// overload. Each call allocates a separate object.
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
    case CAttribValue::ATTRIB_MULTILINE_STRING:
      return new CAttribValueMultilineString();
    case CAttribValue::ATTRIB_COLOUR:
      // A colour starts from 0, the same start value as in the name overload.
      return new CAttribValueColour(0);
    case CAttribValue::ATTRIB_FONT:
      return new CAttribValueFont();
    case CAttribValue::ATTRIB_PEN:
      return new CAttribValuePen();
    case CAttribValue::ATTRIB_BYTE_ARRAY:
      return new CAttribValueByteArray();
    case CAttribValue::ATTRIB_TIME:
      return new CAttribValueTime();
    case CAttribValue::ATTRIB_FILENAME:
      return new CAttribValueFilename();
    case CAttribValue::ATTRIB_DATASOURCE:
      return new CAttribValueDataSource();
    case CAttribValue::ATTRIB_TIME_ARRAY:
      return new CAttribValueTimeArray();
    case CAttribValue::ATTRIB_FILE_DIRECTORY:
      return new CAttribValueFileDirectory();
    case CAttribValue::ATTRIB_PASSWORD:
      return new CAttribValuePassword();
    case CAttribValue::ATTRIB_LENGTH:
      // The measure classes take 0xFFFF here and in the name overload, so both routes build them
      // alike. Keep the two in step when changing it.
      return new CAttribValueLength(0xFFFF);
    case CAttribValue::ATTRIB_ANGLE:
      return new CAttribValueAngle(0xFFFF);
    case CAttribValue::ATTRIB_LENGTH_ARRAY:
      return new CAttribValueLengthArray(0xFFFF);
    case CAttribValue::ATTRIB_ANGLE_ARRAY:
      return new CAttribValueAngleArray(0xFFFF);
    case CAttribValue::ATTRIB_LINEAR_SPEED:
      return new CAttribValueLinearSpeed(0xFFFF);
    case CAttribValue::ATTRIB_ANGULAR_SPEED:
      return new CAttribValueAngularSpeed(0xFFFF);
    case CAttribValue::ATTRIB_LENGTH_PAIR:
      return new CAttribValueLengthPair(0xFFFF);
    case CAttribValue::ATTRIB_LENGTH_PAIR_ARRAY:
      return new CAttribValueLengthPairArray(0xFFFF);
    case CAttribValue::ATTRIB_GROUPING:
      return new CAttribValueGrouping();
    case CAttribValue::ATTRIB_METRIC_IMPERIAL:
      return new CAttribValueMetricImperial();
    default:
      // Unknown codes still give an object, never null, so callers detect them by the value's type
      // and not by a null check.
      return new CAttribValue();
  }
}

// Several tests can hold for one name, so order decides. A length name whose chain includes the
// double template enters the first block and leaves as CAttribValueLength; testing for plain
// double first would lose the length.
CAttribValue* CAttributeFactory::CreateValueContainer(const CRodizName& name) {
  // Tests the name's type chain against one template, so a derived type also matches its
  // ancestors.
  auto is = [&](const CRodizTemplateName& t) { return name.IsTypeOf(t, 999); };
  // Families in order; within a family the special templates first.
  if (is(STDATTRIB_DOUBLE)) {
    // These special templates are reached only by names that already matched the double family;
    // one derived from elsewhere would never get here.
    if (is(STDATTRIB_LENGTH)) return new CAttribValueLength(0xFFFF);
    if (is(STDATTRIB_ANGLE)) return new CAttribValueAngle(0xFFFF);
    if (is(STDATTRIB_LINEAR_SPEED)) return new CAttribValueLinearSpeed(0xFFFF);
    if (is(STDATTRIB_ANGULAR_SPEED)) return new CAttribValueAngularSpeed(0xFFFF);
    if (is(STDATTRIB_METRIC_IMPERIAL)) return new CAttribValueMetricImperial();
    // Reached when no special template matched, so other types derived from double are kept as
    // plain doubles.
    return new CAttribValueDouble();
  }
  if (is(STDATTRIB_STRING_REF)) {
    if (is(STDATTRIB_FORMATTED_STRING)) return new CAttribValueStringRefFormatted();
    return new CAttribValueStringRef();
  }
  if (is(STDATTRIB_NAME)) return new CAttribValueName();
  if (is(STDATTRIB_LONG)) {
    // Colours and times are specialised longs; both must be tested before the plain long is
    // returned.
    if (is(STDATTRIB_COLOUR)) return new CAttribValueColour(0);
    if (is(STDATTRIB_TIME)) return new CAttribValueTime();
    return new CAttribValueLong();
  }
  if (is(STDATTRIB_BOOL)) {
    // The version with dependents must come first, since the plain bool below accepts whatever is
    // left of the family.
    if (is(STDATTRIB_BOOL_DEPENDENTS)) return new CAttribValueBoolWithDependents();
    return new CAttribValueBool();
  }
  if (is(STDATTRIB_STRING_ARRAY)) return new CAttribValueStringArray();
  if (is(STDATTRIB_STRING_REF_ARRAY)) return new CAttribValueStringRefArray();
  if (is(STDATTRIB_NAME_ARRAY)) return new CAttribValueNameArray();
  if (is(STDATTRIB_LONG_ARRAY)) {
    // Array templates have families of their own, mirroring the scalar ones: time arrays under
    // long, length and angle arrays under double.
    if (is(STDATTRIB_TIME_ARRAY)) return new CAttribValueTimeArray();
    return new CAttribValueLongArray();
  }
  if (is(STDATTRIB_DOUBLE_ARRAY)) {
    if (is(STDATTRIB_LENGTH_ARRAY)) return new CAttribValueLengthArray(0xFFFF);
    if (is(STDATTRIB_ANGLE_ARRAY)) return new CAttribValueAngleArray(0xFFFF);
    return new CAttribValueDoubleArray();
  }
  if (is(STDATTRIB_STRING)) {
    if (is(STDATTRIB_MULTILINE_STRING)) return new CAttribValueMultilineString();
    if (is(STDATTRIB_FILENAME)) return new CAttribValueFilename();
    if (is(STDATTRIB_FILEDIRECTORY)) return new CAttribValueFileDirectory();
    // Ends the string family. A name that also matches a template tested further down, such as the
    // password one, would already have left here as a plain string.
    return new CAttribValueString();
  }
  // The remaining kinds stand alone, without nested variants. Each is reached only if every family
  // above has rejected the name.
  if (is(STDATTRIB_LENGTH_PAIR)) return new CAttribValueLengthPair(0xFFFF);
  if (is(STDATTRIB_LENGTH_PAIR_ARRAY)) return new CAttribValueLengthPairArray(0xFFFF);
  if (is(STDATTRIB_PASSWORD)) return new CAttribValuePassword();
  if (is(STDATTRIB_FONT)) return new CAttribValueFont();
  if (is(STDATTRIB_PEN)) return new CAttribValuePen();
  if (is(STDATTRIB_BYTE_ARRAY)) return new CAttribValueByteArray();
  if (is(STDATTRIB_DATASOURCE)) return new CAttribValueDataSource();
  if (is(STDATTRIB_GROUPING)) return new CAttribValueGrouping();
  // A name matching no template still yields an object, as in the code overload.
  return new CAttribValue();
}

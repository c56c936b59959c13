// Instrument metadata of a studiable: the recognised "KEY = value" lines of a surface file's
// comment, each with its label and, when the value is one of the key's keywords, its value label.
#pragma once

#include "CString.h"
#include "Collections.h"
#include "WinTypes.h"

class CArchive;

// Parameter ids 501 .. 531.
constexpr int MEASUREMENT_PARAMETER_FIRST_ID = 501;
constexpr int MEASUREMENT_PARAMETER_LAST_ID = 531;

class CMeasurementParameter {
 public:
  CMeasurementParameter() = default;

  // The label in the user's language, or the key when the parameter has no label.
  CString GetDisplayName() const;
  // The label, ": " and the value's label (or the raw value when it has none).
  CString GetDisplayLine() const;
  // The archived and comment form: key, " = ", value.
  CString GetNameValueLine() const;

  int nId = -1;
  CString strKey;
  CString strValue;
  int nLabelId = -1;
  int nValueLabelId = -1;
};

// A list that owns its parameters: destroying it (or DeleteAll) deletes them; RemoveHead/RemoveTail/
// RemoveAt hand a parameter back to the caller.
class CMeasurementParameterList : public CList<CMeasurementParameter*, CMeasurementParameter* const&> {
 public:
  CMeasurementParameterList() : CList(10) {}
  ~CMeasurementParameterList() override { DeleteAll(); }
  CMeasurementParameterList(const CMeasurementParameterList&) = delete;
  CMeasurementParameterList& operator=(const CMeasurementParameterList&) = delete;

  // Deletes every parameter and empties the list.
  void DeleteAll();

  // Store: int32 count, then each parameter as one wide string "key = value". Load: appends the
  // recognised lines (unrecognised ones are dropped). Bad input throws CArchiveException.
  void Serialize(CArchive& ar) override;

  // The n-th parameter (0-based), null beyond the end.
  CMeasurementParameter* GetItemAt(INT_PTR n) const;
  // Whether one parameter has that id.
  BOOL ContainsId(int nId) const;
};

// A new parameter owned by the caller, or null when the line starts with none of the keys.
CMeasurementParameter* ParseMeasurementParameter(const CString& strLine);

// Moves the parameter lines of a comment into the list, keeping their order. When at least one
// was found, the comment becomes the other lines, each followed by a line feed; otherwise it is
// left unchanged. Returns the number of parameters added.
int ExtractMeasurementParameters(CString& strComment, CMeasurementParameterList& list);

CString GetMeasurementParameterLabel(const CMeasurementParameter& parameter);
CString GetMeasurementParameterText(const CMeasurementParameter& parameter);
inline CString FormatNameValueLine(const CMeasurementParameter& parameter) {
  return parameter.GetNameValueLine();
}

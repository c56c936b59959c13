// Richer values: password, multi-line text, directory, file name, colour, time, time array, byte
// array and data source.
#pragma once

#include "Array.h"
#include "AttribValueArrays.h"
#include "RodizContext.h"

// A password's text never reaches a log or a display through the library, and is cleared from
// memory when the value goes.
class AMBRULE_API CAttribValuePassword : public CAttribValueString {
 public:
  CAttribValuePassword() = default;
  explicit CAttribValuePassword(const CString& str) : CAttribValueString(str) {}
  CAttribValuePassword(const CAttribValuePassword&) = default;
  // Virtual, so the text is also cleared when the value is deleted through a base pointer, as
  // CAttribute does.
  ~CAttribValuePassword() override;
  CAttribValue* Duplicate() const override { return new CAttribValuePassword(*this); }
  // Replaces the plain string assignment so that the old text is wiped first; the using
  // declaration keeps the other Set forms visible.
  int Set(const CString& str, int bForce) override;
  EATTRIBUTE_TYPES GetAttribType() const override { return ATTRIB_PASSWORD; }
  using CAttribValueString::Set;
};

class AMBRULE_API CAttribValueMultilineString : public CAttribValueString {
 public:
  // Both this and the text constructor set the field size themselves; a copy receives it with the
  // copied range.
  CAttribValueMultilineString() { m_Range.SetFieldSize(1000); }
  explicit CAttribValueMultilineString(const CString& str) : CAttribValueString(str) { m_Range.SetFieldSize(1000); }
  CAttribValueMultilineString(const CAttribValueMultilineString&) = default;
  CAttribValue* Duplicate() const override { return new CAttribValueMultilineString(*this); }
  EATTRIBUTE_TYPES GetAttribType() const override { return ATTRIB_MULTILINE_STRING; }
};

// Behaves as the plain string value does; the type code alone tells the two apart.
class AMBRULE_API CAttribValueFileDirectory : public CAttribValueString {
 public:
  CAttribValueFileDirectory() = default;
  explicit CAttribValueFileDirectory(const CString& str) : CAttribValueString(str) {}
  CAttribValueFileDirectory(const CAttribValueFileDirectory&) = default;
  CAttribValue* Duplicate() const override { return new CAttribValueFileDirectory(*this); }
  EATTRIBUTE_TYPES GetAttribType() const override { return ATTRIB_FILE_DIRECTORY; }
};

class AMBRULE_API CAttribValueFilename : public CAttribValueString {
 public:
  CAttribValueFilename() = default;
  CAttribValueFilename(const CString& str, ULONG nOptions) : CAttribValueString(str), m_nOptions(nOptions) {}
  CAttribValueFilename(const CAttribValueFilename&) = default;
  CAttribValue* Duplicate() const override { return new CAttribValueFilename(*this); }
  void Serialize(CArchive& ar, WORD wOptions) override;
  // Replaces the whole set of options; bits from an earlier call are not merged in.
  void SetFormatOptions(ULONG nOptions) override { m_nOptions = nOptions; }
  virtual ULONG DialogOptions() const { return m_nOptions; }
  EATTRIBUTE_TYPES GetAttribType() const override { return ATTRIB_FILENAME; }

 private:
  // Also the value that remains after loading an image whose string body holds the name itself.
  ULONG m_nOptions = 1;
};

class AMBRULE_API CAttribValueColour : public CAttribValueLong {
 public:
  // A colour with its top bit set is held as a negative number: 0x80000000 becomes -2147483648.
  // Casting back to ULONG, as CAttribute does in its ULONG read, restores it.
  explicit CAttribValueColour(ULONG nColour = 0) : CAttribValueLong(static_cast<LONG>(nColour)) {}
  CAttribValueColour(const CAttribValueColour&) = default;
  CAttribValue* Duplicate() const override { return new CAttribValueColour(*this); }
  EATTRIBUTE_TYPES GetAttribType() const override { return ATTRIB_COLOUR; }
};

// The time sits in the inherited LONG, so numeric reads and writes work as for a long; only the
// text forms, the validation and the type code are its own.
class AMBRULE_API CAttribValueTime : public CAttribValueLong {
 public:
  CAttribValueTime() { m_Range.SetFieldSize(17); }
  explicit CAttribValueTime(LONG l) : CAttribValueLong(l) { m_Range.SetFieldSize(17); }
  CAttribValueTime(const CAttribValueTime&) = default;
  CAttribValue* Duplicate() const override { return new CAttribValueTime(*this); }
  int Set(const CString& str, int bForce) override;
  int Get(CString& str) const override;
  // A held time passes without a look at the range, which is consulted when a text is set without
  // force.
  int Validate() const override { return 1; }
  EATTRIBUTE_TYPES GetAttribType() const override { return ATTRIB_TIME; }
  using CAttribValueLong::Get;
  using CAttribValueLong::Set;

 protected:
  // Get and Set both ask this method, so an override changes display and parsing together; a
  // format outside the list that Set accepts makes the text form read-only.
  virtual CString GetTimeFormatString() const;
};

// Storage, count bounds and appending come from the long array. Appending a text therefore uses
// the range's conversion to LONG, not the date parser of CAttribValueTime.
class AMBRULE_API CAttribValueTimeArray : public CAttribValueLongArray {
 public:
  CAttribValueTimeArray() { m_Range.SetFieldSize(17); }
  CAttribValueTimeArray(const CAttribValueTimeArray&) = default;
  CAttribValue* Duplicate() const override { return new CAttribValueTimeArray(*this); }
  int Get(CString& str) const override;
  EATTRIBUTE_TYPES GetAttribType() const override { return ATTRIB_TIME_ARRAY; }
  using CAttribValueLongArray::Get;
};

class AMBRULE_API CAttribValueByteArray : public CAttribValue {
 public:
  CAttribValueByteArray() = default;
  // The bytes are duplicated, so a value made by Duplicate can change without touching its source.
  CAttribValueByteArray(const CAttribValueByteArray& o) : CAttribValue(o) { m_Bytes.Copy(o.m_Bytes); }
  CAttribValue* Duplicate() const override { return new CAttribValueByteArray(*this); }
  void Serialize(CArchive& ar, WORD wOptions) override;
  int Set(const CObject& o, int bForce) override;
  int Get(CObject& o) const override;
  // Gives the held array itself. CAttribute detaches from sharers before it asks for this pointer,
  // and other callers must keep in mind that edits show at once.
  int Get(CObject*& p) override;
  int Get(CString& str) const override;
  int Refresh(const CAttribValue& other) override;
  EATTRIBUTE_TYPES GetAttribType() const override { return ATTRIB_BYTE_ARRAY; }
  using CAttribValue::Get;
  using CAttribValue::Set;

 private:
  CByteArray m_Bytes;
};

class AMBRULE_API CAttribValueDataSource : public CAttribValue {
 public:
  CAttribValueDataSource() = default;
  // The context is handed to its own copy constructor, so what a duplicate shares with its source
  // is decided there.
  CAttribValueDataSource(const CAttribValueDataSource& o) : CAttribValue(o), m_Context(o.m_Context) {}
  CAttribValue* Duplicate() const override { return new CAttribValueDataSource(*this); }
  void Serialize(CArchive& ar, WORD wOptions) override;
  int Set(const CObject& o, int bForce) override;
  int Get(CObject& o) const override;
  int Get(CObject*& p) override;
  int Get(CString& str) const override;
  int Refresh(const CAttribValue& other) override;
  EATTRIBUTE_TYPES GetAttribType() const override { return ATTRIB_DATASOURCE; }
  // Direct access for callers that know the concrete type; it skips the type test that the CObject
  // forms make.
  CRodizContext& Context() { return m_Context; }
  using CAttribValue::Get;
  using CAttribValue::Set;

 private:
  CRodizContext m_Context;
};

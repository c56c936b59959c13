// 128-bit identifiers in GUID layout, with their text and archive forms.
#pragma once

#include "AmbruleExport.h"
#include "Rpc.h"

class CArchive;

class AMBRULE_API CUuid : public GUID {
 public:
  CUuid();
  CUuid(const GUID& guid);  // NOLINT: a GUID converts implicitly, as callers expect
  CUuid(DWORD d1, WORD d2, WORD d3, BYTE b0, BYTE b1, BYTE b2, BYTE b3, BYTE b4, BYTE b5, BYTE b6,
        BYTE b7);
  explicit CUuid(const CString& str);  // throws CUserException for a malformed text

  CUuid& operator=(const GUID& guid);
  bool operator==(const GUID& other) const;
  bool operator!=(const GUID& other) const { return !(*this == other); }

  BOOL IsNull() const;
  DWORD HashKey() const { return Data1; }
  CUuid& GenerateNewUuid();

  CString GetString() const;      // 36 lower-case characters, "" on failure
  CString GetGuidString() const;  // "0x%08x,0x%04x,0x%04x,{0x..,...}"
  static BOOL ValidateString(const CString& str);
  void SetFromString(const CString& str);  // throws CUserException, leaving the UUID null

  // 16 bytes: Data1, Data2, Data3 little-endian, then Data4 in order
  void Write(CArchive& ar) const;
  void Read(CArchive& ar);

  static const GUID m_sNullUuid;
};

AMBRULE_API CArchive& operator<<(CArchive& ar, const CUuid& uuid);
AMBRULE_API CArchive& operator>>(CArchive& ar, CUuid& uuid);

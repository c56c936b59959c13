/*
 * Converts GUID-layout identifiers between binary fields, RPC text and a 16-byte archive image.
 * Text is parsed into a local GUID first, so SetFromString leaves either the full value or the
 * null one. The stream operators pass straight to Write and Read, which must keep the same field
 * order.
 */
#include "Uuid.h"

#include "Archive.h"
#include "Exceptions.h"

// Initialised with constants at compile time, so globals built elsewhere, such as STDNAME_NULL,
// can already copy it.
const GUID CUuid::m_sNullUuid = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

CUuid::CUuid() : GUID(m_sNullUuid) {}

CUuid::CUuid(const GUID& guid) : GUID(guid) {}

CUuid::CUuid(DWORD d1, WORD d2, WORD d3, BYTE b0, BYTE b1, BYTE b2, BYTE b3, BYTE b4, BYTE b5,
             BYTE b6, BYTE b7)
    : GUID{d1, d2, d3, {b0, b1, b2, b3, b4, b5, b6, b7}} {}

CUuid::CUuid(const CString& str) : GUID(m_sNullUuid) { SetFromString(str); }

CUuid& CUuid::operator=(const GUID& guid) {
  static_cast<GUID&>(*this) = guid;
  return *this;
}

bool CUuid::operator==(const GUID& other) const {
  return Data1 == other.Data1 && Data2 == other.Data2 && Data3 == other.Data3 &&
         std::memcmp(Data4, other.Data4, sizeof Data4) == 0;
}

BOOL CUuid::IsNull() const { return *this == m_sNullUuid; }

CUuid& CUuid::GenerateNewUuid() {
  UuidCreate(this);  // status ignored: the source never fails here
  return *this;
}

CString CUuid::GetString() const {
  WCHAR* psz = nullptr;
  if (UuidToStringW(this, &psz) != RPC_S_OK || !psz) return CString();
  CString str(psz);
  // The RPC runtime allocated this text, so it goes back through the matching free call once the
  // CString holds a copy.
  RpcStringFreeW(&psz);
  return str;
}

CString CUuid::GetGuidString() const {
  CString str;
  str.Format(u"0x%08x,0x%04x,0x%04x,{", static_cast<unsigned>(Data1), static_cast<unsigned>(Data2),
             static_cast<unsigned>(Data3));
  for (int i = 0; i < 8; ++i) {
    if (i) str += u",";
    str.AppendFormat(u"0x%02x", static_cast<unsigned>(Data4[i]));
  }
  str += u"}";
  return str;
}

BOOL CUuid::ValidateString(const CString& str) {
  GUID g;
  return UuidFromStringW(static_cast<LPCWSTR>(str), &g) == RPC_S_OK;
}

void CUuid::SetFromString(const CString& str) {
  *this = m_sNullUuid;
  GUID g;
  if (UuidFromStringW(static_cast<LPCWSTR>(str), &g) != RPC_S_OK) AfxThrowUserException();
  *this = g;
}

void CUuid::Write(CArchive& ar) const {
  ar << static_cast<DWORD>(Data1) << static_cast<WORD>(Data2) << static_cast<WORD>(Data3);
  ar.Write(Data4, sizeof Data4);
}

void CUuid::Read(CArchive& ar) {
  DWORD d1;
  WORD d2, d3;
  BYTE d4[8];
  ar >> d1 >> d2 >> d3;
  // All fields arrive in locals first; an archive that ends early throws and leaves the old value
  // whole.
  ar.EnsureRead(d4, sizeof d4);
  Data1 = d1;
  Data2 = d2;
  Data3 = d3;
  std::memcpy(Data4, d4, sizeof d4);
}

CArchive& operator<<(CArchive& ar, const CUuid& uuid) {
  uuid.Write(ar);
  return ar;
}

CArchive& operator>>(CArchive& ar, CUuid& uuid) {
  uuid.Read(ar);
  return ar;
}

// GUID and the UUID calls of the RPC run time: generation, text forms.
#pragma once

#include "WinTypes.h"

// The shell's utilities declare the same structure under the same guard.
#ifndef GUID_DEFINED
#define GUID_DEFINED
struct GUID {
  DWORD Data1;
  WORD Data2;
  WORD Data3;
  BYTE Data4[8];
};
inline bool operator==(const GUID& a, const GUID& b) {
  if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
  for (int i = 0; i < 8; ++i)
    if (a.Data4[i] != b.Data4[i]) return false;
  return true;
}
#endif
typedef GUID UUID;
typedef LONG RPC_STATUS;

#define RPC_S_OK 0
#define RPC_S_OUT_OF_MEMORY 14
#define RPC_S_INVALID_STRING_UUID 1705

// A random (version 4) UUID from the system's random source.
RPC_STATUS UuidCreate(UUID* pUuid);
// The 36-character lower-case form without braces; free the string with RpcStringFreeW.
RPC_STATUS UuidToStringW(const UUID* pUuid, WCHAR** ppszString);
// Accepts exactly the 36-character form (either case); a null text gives the null UUID.
RPC_STATUS UuidFromStringW(const WCHAR* pszString, UUID* pUuid);
RPC_STATUS RpcStringFreeW(WCHAR** ppszString);

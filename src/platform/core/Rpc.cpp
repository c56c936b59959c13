/*
 * Makes random UUIDs and converts them to and from their 36-character text. Creation and parsing
 * both fill 16 bytes in text order and pack them into the fields the same way, highest byte first,
 * so the result does not depend on the machine's byte order. Strings from UuidToStringW belong to
 * the caller until RpcStringFreeW releases them. A text that does not parse leaves the target UUID
 * as it was.
 */
#include "Rpc.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

// getrandom may deliver fewer bytes than asked, so the loop asks for the rest; a call interrupted
// by a signal (EINTR) is simply repeated.
void FillRandom(BYTE* p, size_t n) {
  size_t done = 0;
  while (done < n) {
    ssize_t got = getrandom(p + done, n - done, 0);
    if (got > 0) {
      done += static_cast<size_t>(got);
    } else if (got < 0 && errno != EINTR) {
      // No random source: fall back to /dev/urandom (getrandom is missing on very old kernels).
      if (FILE* f = std::fopen("/dev/urandom", "rb")) {
        done += std::fread(p + done, 1, n - done, f);
        std::fclose(f);
      }
      if (done < n) std::memset(p + done, 0x5A, n - done);
      return;
    }
  }
}

int HexValue(WCHAR c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

}  // namespace

RPC_STATUS UuidCreate(UUID* pUuid) {
  if (!pUuid) return RPC_S_OUT_OF_MEMORY;
  BYTE b[16];
  FillRandom(b, sizeof b);
  // Only the high four bits change: 0xAB becomes 0x4B, so the third group of the text starts with
  // 4.
  b[6] = static_cast<BYTE>((b[6] & 0x0F) | 0x40);  // version 4
  b[8] = static_cast<BYTE>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
  pUuid->Data1 = (DWORD(b[0]) << 24) | (DWORD(b[1]) << 16) | (DWORD(b[2]) << 8) | b[3];
  pUuid->Data2 = static_cast<WORD>((b[4] << 8) | b[5]);
  pUuid->Data3 = static_cast<WORD>((b[6] << 8) | b[7]);
  std::memcpy(pUuid->Data4, b + 8, 8);
  return RPC_S_OK;
}

RPC_STATUS UuidToStringW(const UUID* pUuid, WCHAR** ppszString) {
  if (!pUuid || !ppszString) return RPC_S_INVALID_STRING_UUID;
  char text[37];
  std::snprintf(text, sizeof text, "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x",
                static_cast<unsigned>(pUuid->Data1), pUuid->Data2, pUuid->Data3, pUuid->Data4[0],
                pUuid->Data4[1], pUuid->Data4[2], pUuid->Data4[3], pUuid->Data4[4], pUuid->Data4[5],
                pUuid->Data4[6], pUuid->Data4[7]);
  WCHAR* out = new (std::nothrow) WCHAR[37];
  if (!out) return RPC_S_OUT_OF_MEMORY;
  // Index 36 is included so that the terminator is copied too.
  for (int i = 0; i < 37; ++i) out[i] = static_cast<WCHAR>(text[i]);
  *ppszString = out;
  return RPC_S_OK;
}

RPC_STATUS UuidFromStringW(const WCHAR* pszString, UUID* pUuid) {
  if (!pUuid) return RPC_S_INVALID_STRING_UUID;
  if (!pszString) {
    std::memset(pUuid, 0, sizeof *pUuid);
    return RPC_S_OK;
  }
  // 8-4-4-4-12 hex digits; the 37th character must end the text.
  BYTE b[16];
  int nb = 0;
  // Each pass takes one hyphen or a pair of digits. A text that ends early fails at its
  // terminator, which is neither, so nothing beyond it is read.
  for (int i = 0; i < 36; ++i) {
    WCHAR c = pszString[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != u'-') return RPC_S_INVALID_STRING_UUID;
      continue;
    }
    int hi = HexValue(c);
    if (hi < 0) return RPC_S_INVALID_STRING_UUID;
    int lo = HexValue(pszString[++i]);
    if (lo < 0 || i == 8 || i == 13 || i == 18 || i == 23) return RPC_S_INVALID_STRING_UUID;
    b[nb++] = static_cast<BYTE>((hi << 4) | lo);
  }
  if (pszString[36] != 0 || nb != 16) return RPC_S_INVALID_STRING_UUID;
  pUuid->Data1 = (DWORD(b[0]) << 24) | (DWORD(b[1]) << 16) | (DWORD(b[2]) << 8) | b[3];
  pUuid->Data2 = static_cast<WORD>((b[4] << 8) | b[5]);
  pUuid->Data3 = static_cast<WORD>((b[6] << 8) | b[7]);
  std::memcpy(pUuid->Data4, b + 8, 8);
  return RPC_S_OK;
}

RPC_STATUS RpcStringFreeW(WCHAR** ppszString) {
  if (ppszString) {
    // Matches the new[] in UuidToStringW; with the pointer cleared afterwards, a second call does
    // nothing.
    delete[] *ppszString;
    *ppszString = nullptr;
  }
  return RPC_S_OK;
}

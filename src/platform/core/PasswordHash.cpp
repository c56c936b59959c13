/*
 * Hashes and checks passwords through the system's crypt library. The stored string carries its
 * own method, cost and salt, so a check needs nothing else.
 */
#include "PasswordHash.h"

#include <crypt.h>

#include <cstring>
#include <memory>
#include <string>

namespace {
std::string Utf8(const CString& s) { return s.ToUtf8(); }
}  // namespace

CString HashPassword(const CString& strPassword) {
  char salt[CRYPT_GENSALT_OUTPUT_SIZE];
  // Count 0 takes the method's default cost, and null random bytes make the library draw the salt
  // from the system.
  if (!crypt_gensalt_rn("$y$", 0, nullptr, 0, salt, sizeof(salt))) return CString();
  auto data = std::make_unique<crypt_data>();
  std::memset(data.get(), 0, sizeof(crypt_data));
  const char* hashed = crypt_r(Utf8(strPassword).c_str(), salt, data.get());
  // crypt_r may report failure as a string starting with '*', which must never be stored as a
  // hash.
  if (!hashed || hashed[0] == '*') return CString();
  return CString::FromUtf8(hashed);
}

BOOL VerifyPasswordHash(const CString& strPassword, const CString& strHash) {
  if (!IsPasswordHash(strHash)) return FALSE;
  const std::string stored = Utf8(strHash);
  auto data = std::make_unique<crypt_data>();
  std::memset(data.get(), 0, sizeof(crypt_data));
  const char* hashed = crypt_r(Utf8(strPassword).c_str(), stored.c_str(), data.get());
  if (!hashed || hashed[0] == '*') return FALSE;
  const size_t n = std::strlen(hashed);
  if (n != stored.size()) return FALSE;
  // Compared without an early exit.
  unsigned char diff = 0;
  for (size_t i = 0; i < n; ++i) diff |= static_cast<unsigned char>(hashed[i] ^ stored[i]);
  return diff == 0;
}

BOOL IsPasswordHash(const CString& strValue) { return strValue.Left(3) == u"$y$"; }

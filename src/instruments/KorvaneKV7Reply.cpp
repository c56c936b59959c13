/*
 * Splits the front of a receive buffer into lead byte, data and end mark. Both constructors hand
 * over to ParseKorvaneKV7Reply, which stops at the first end mark and leaves later bytes alone;
 * GetSize then tells how many bytes the reply takes up.
 */
#include "KorvaneKV7Reply.h"

namespace {
constexpr BYTE EOT = 0x04;
}

TKorvaneKV7Reply::TKorvaneKV7Reply(const BYTE* pBytes, int nCount) { ParseKorvaneKV7Reply(*this, pBytes, nCount); }

TKorvaneKV7Reply::TKorvaneKV7Reply(const std::vector<BYTE>& bytes) {
  ParseKorvaneKV7Reply(*this, bytes.data(), static_cast<int>(bytes.size()));
}

// The bytes 06 31 32 04 give 1 + 2 + 1 = 4; without the final 04 the reply is incomplete and the
// size is 3.
int TKorvaneKV7Reply::GetSize() const {
  if (m_nLeadByte < 0) return 0;
  return 1 + static_cast<int>(m_arData.size()) + (IsComplete() ? 1 : 0);
}

CString TKorvaneKV7Reply::GetDataText() const {
  std::u16string text;
  text.reserve(m_arData.size());
  for (BYTE b : m_arData) text.push_back(static_cast<char16_t>(b));
  return CString(text);
}

void ParseKorvaneKV7Reply(TKorvaneKV7Reply& reply, const BYTE* pBytes, int nCount) {
  reply.m_nLeadByte = -1;
  reply.m_nEndMark = -1;
  if (nCount <= 0 || !pBytes) return;
  reply.m_nLeadByte = pBytes[0];
  // Starts at 1 because the first byte is the lead whatever its value, even 0x04.
  for (int i = 1; i < nCount; ++i) {
    if (pBytes[i] == EOT) {
      reply.m_nEndMark = 4;
      return;
    }
    reply.m_arData.push_back(pBytes[i]);
  }
}

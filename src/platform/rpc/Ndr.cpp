#include "Ndr.h"

#include <cstring>

namespace {
[[noreturn]] void BadStub(const char* what) { RpcThrow(RPC_X_BAD_STUB_DATA, what); }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

bool TRpcContextHandle::IsNull() const {
  static const GUID kNull{};
  return dwAttributes == 0 && RpcUuidEqual(uuid, kNull);
}

bool TRpcContextHandle::operator==(const TRpcContextHandle& o) const {
  return dwAttributes == o.dwAttributes && RpcUuidEqual(uuid, o.uuid);
}

bool RpcUuidEqual(const GUID& a, const GUID& b) {
  return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3 &&
         std::memcmp(a.Data4, b.Data4, sizeof a.Data4) == 0;
}

GUID RpcUuidFromText(const char* psz) {
  // 8-4-4-4-12 hex digits
  BYTE b[16];
  int n = 0;
  for (size_t i = 0; psz[i]; ++i) {
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (psz[i] != '-') RpcThrow(RPC_S_INVALID_STRING_UUID, "malformed UUID text");
      continue;
    }
    const int hi = HexDigit(psz[i]);
    const int lo = psz[i + 1] ? HexDigit(psz[i + 1]) : -1;
    if (hi < 0 || lo < 0 || n >= 16) RpcThrow(RPC_S_INVALID_STRING_UUID, "malformed UUID text");
    b[n++] = static_cast<BYTE>(hi * 16 + lo);
    ++i;
  }
  if (n != 16) RpcThrow(RPC_S_INVALID_STRING_UUID, "malformed UUID text");
  GUID g;
  g.Data1 = (DWORD(b[0]) << 24) | (DWORD(b[1]) << 16) | (DWORD(b[2]) << 8) | b[3];
  g.Data2 = static_cast<WORD>((b[4] << 8) | b[5]);
  g.Data3 = static_cast<WORD>((b[6] << 8) | b[7]);
  std::memcpy(g.Data4, b + 8, 8);
  return g;
}

// ---- writer ----------------------------------------------------------------------------------------

void CNdrWriter::Align(size_t n) {
  while (m_Data.size() % n) m_Data.push_back(0);
}

void CNdrWriter::U16(WORD v) {
  Align(2);
  m_Data.push_back(static_cast<BYTE>(v));
  m_Data.push_back(static_cast<BYTE>(v >> 8));
}

void CNdrWriter::U32(DWORD v) {
  Align(4);
  for (int i = 0; i < 4; ++i) m_Data.push_back(static_cast<BYTE>(v >> (8 * i)));
}

void CNdrWriter::Uuid(const GUID& g) {
  U32(g.Data1);
  U16(g.Data2);
  U16(g.Data3);
  Bytes(g.Data4, 8);
}

void CNdrWriter::Bytes(const void* p, size_t n) {
  const auto* b = static_cast<const BYTE*>(p);
  m_Data.insert(m_Data.end(), b, b + n);
}

void CNdrWriter::WideString(const std::u16string& s) {
  const DWORD n = static_cast<DWORD>(s.size() + 1);
  U32(n);
  U32(0);
  U32(n);
  for (char16_t c : s) {
    m_Data.push_back(static_cast<BYTE>(c));
    m_Data.push_back(static_cast<BYTE>(c >> 8));
  }
  m_Data.push_back(0);
  m_Data.push_back(0);
}

void CNdrWriter::ConformantBytes(const BYTE* p, DWORD n) {
  U32(n);
  if (n) Bytes(p, n);
}

void CNdrWriter::ContextHandle(const TRpcContextHandle& h) {
  U32(h.dwAttributes);
  Uuid(h.uuid);
}

// ---- reader ----------------------------------------------------------------------------------------

void CNdrReader::Need(size_t n) const {
  if (n > m_n - m_pos) BadStub("stub data ends inside a parameter");
}

void CNdrReader::Align(size_t n) {
  const size_t pad = (n - m_pos % n) % n;
  Need(pad);
  m_pos += pad;
}

BYTE CNdrReader::U8() {
  Need(1);
  return m_p[m_pos++];
}

WORD CNdrReader::U16() {
  Align(2);
  Need(2);
  const WORD v = static_cast<WORD>(m_p[m_pos] | (m_p[m_pos + 1] << 8));
  m_pos += 2;
  return v;
}

DWORD CNdrReader::U32() {
  Align(4);
  Need(4);
  DWORD v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | m_p[m_pos + i];
  m_pos += 4;
  return v;
}

GUID CNdrReader::Uuid() {
  GUID g;
  g.Data1 = U32();
  g.Data2 = U16();
  g.Data3 = U16();
  Bytes(g.Data4, 8);
  return g;
}

void CNdrReader::Bytes(void* p, size_t n) {
  Need(n);
  if (n) std::memcpy(p, m_p + m_pos, n);
  m_pos += n;
}

std::u16string CNdrReader::WideString(size_t nMaxChars) {
  const DWORD nMax = U32();
  const DWORD nOffset = U32();
  const DWORD nActual = U32();
  if (nOffset != 0 || nActual == 0 || nActual > nMax) BadStub("malformed string counts");
  if (nActual - 1 > nMaxChars) BadStub("string longer than the call allows");
  Need(size_t(nActual) * 2);
  std::u16string s;
  s.reserve(nActual - 1);
  for (DWORD i = 0; i < nActual; ++i) {
    const char16_t c = static_cast<char16_t>(m_p[m_pos] | (m_p[m_pos + 1] << 8));
    m_pos += 2;
    if (i + 1 < nActual) {
      if (c == 0) BadStub("NUL inside a string");
      s.push_back(c);
    } else if (c != 0) {
      BadStub("string without its terminating NUL");
    }
  }
  return s;
}

std::vector<BYTE> CNdrReader::ConformantBytes(DWORD nCount) {
  const DWORD nConformance = U32();
  if (nConformance != nCount) BadStub("array size differs from its count");
  Need(nCount);
  std::vector<BYTE> v(m_p + m_pos, m_p + m_pos + nCount);
  m_pos += nCount;
  return v;
}

TRpcContextHandle CNdrReader::ContextHandle() {
  TRpcContextHandle h;
  h.dwAttributes = U32();
  h.uuid = Uuid();
  return h;
}

void CNdrReader::ExpectEnd() const {
  if (m_pos != m_n) BadStub("stub data beyond the last parameter");
}

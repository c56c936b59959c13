/*
 * Converts integers, UUIDs, strings, byte arrays and context handles to NDR bytes and back. The
 * writer appends to one growing buffer, while the reader moves m_pos over bytes it does not own,
 * so values must be read in the order they were written. Both count padding from the start of
 * their buffer, which keeps the two sides in step. A reader method calls Need before it touches
 * bytes, and a failed check leaves through BadStub as an exception.
 */
#include "Ndr.h"

#include <cstring>

#include "Rpc.h"

namespace {
[[noreturn]] void BadStub(const char* what) { RpcThrow(RPC_X_BAD_STUB_DATA, what); }
}  // namespace

bool TRpcContextHandle::IsNull() const {
  static const GUID kNull{};
  return dwAttributes == 0 && RpcUuidEqual(uuid, kNull);
}

bool TRpcContextHandle::operator==(const TRpcContextHandle& o) const {
  return dwAttributes == o.dwAttributes && RpcUuidEqual(uuid, o.uuid);
}

bool RpcUuidEqual(const GUID& a, const GUID& b) { return a == b; }

GUID RpcUuidFromText(const char* psz) {
  // The core's parser reads 16-bit text; at most 37 characters matter (36 and the end).
  WCHAR wide[38] = {};
  // The cast keeps bytes from 0x80 up from being sign-extended. Copying one character more than a
  // valid text has lets an overlong text reach the parser as overlong, not cut to a valid one;
  // wide[37] stays zero as the end.
  for (int i = 0; i < 37 && psz[i]; ++i) wide[i] = static_cast<unsigned char>(psz[i]);
  GUID g;
  if (UuidFromStringW(wide, &g) != RPC_S_OK) RpcThrow(RPC_S_INVALID_STRING_UUID, "malformed UUID text");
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
  // At an aligned position "ab" gives the counts 3, 0, 3 and six bytes of text, 18 in all; a
  // following U32 first pads to 20.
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
  // An empty array is still sent as its four-byte count, and p may then be null.
  if (n) Bytes(p, n);
}

void CNdrWriter::ContextHandle(const TRpcContextHandle& h) {
  U32(h.dwAttributes);
  Uuid(h.uuid);
}

// ---- reader ----------------------------------------------------------------------------------------

void CNdrReader::Need(size_t n) const {
  // Since m_pos never passes m_n, this subtraction cannot wrap, whereas m_pos + n could for a huge
  // n.
  if (n > m_n - m_pos) BadStub("stub data ends inside a parameter");
}

void CNdrReader::Align(size_t n) {
  // The outer remainder turns a full step into none: for n = 4, position 6 needs 2 bytes and
  // position 8 needs 0.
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
  // The count includes the NUL, so even an empty text has 1. Refusing 0 also keeps nActual - 1
  // below from wrapping.
  if (nOffset != 0 || nActual == 0 || nActual > nMax) BadStub("malformed string counts");
  if (nActual - 1 > nMaxChars) BadStub("string longer than the call allows");
  // One check covers the whole loop and comes before the reserve, so a false count cannot cause a
  // large allocation.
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

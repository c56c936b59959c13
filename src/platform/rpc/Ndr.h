// NDR (little-endian, ASCII, IEEE) for the types our interfaces use: 32-bit integers, [string]
// wide texts, [size_is] byte arrays and 20-byte context handles. Alignment is relative to the start
// of the stub. The reader checks every count against the bytes that remain before it copies.
#pragma once

#include <string>
#include <vector>

#include "RpcStatus.h"
#include "WinTypes.h"

// The wire form of a context handle: attributes and a UUID; all zero is the null handle.
struct TRpcContextHandle {
  DWORD dwAttributes = 0;
  GUID uuid{};
  bool IsNull() const;
  bool operator==(const TRpcContextHandle& o) const;
};
constexpr size_t kNdrContextHandleSize = 20;

bool RpcUuidEqual(const GUID& a, const GUID& b);
// "xxxxxxxx-xxxx-..." (either case); throws CRpcException on a malformed text.
GUID RpcUuidFromText(const char* psz);

class CNdrWriter {
 public:
  void Align(size_t n);
  void U8(BYTE v) { m_Data.push_back(v); }
  void U16(WORD v);
  void U32(DWORD v);
  void Uuid(const GUID& g);
  void Bytes(const void* p, size_t n);
  // A [string] wide text: maximum count, offset 0, actual count (both with the terminating NUL),
  // then the characters and the NUL.
  void WideString(const std::u16string& s);
  // A [size_is(n)] byte array: its conformance (n) then the bytes.
  void ConformantBytes(const BYTE* p, DWORD n);
  void ContextHandle(const TRpcContextHandle& h);

  const std::vector<BYTE>& Data() const { return m_Data; }
  std::vector<BYTE>& Data() { return m_Data; }

 private:
  std::vector<BYTE> m_Data;
};

// Every failure is a CRpcException with RPC_X_BAD_STUB_DATA.
class CNdrReader {
 public:
  CNdrReader(const BYTE* p, size_t n) : m_p(p), m_n(n) {}
  explicit CNdrReader(const std::vector<BYTE>& v) : m_p(v.data()), m_n(v.size()) {}
  explicit CNdrReader(std::vector<BYTE>&&) = delete;  // would read a temporary after it is gone

  void Align(size_t n);
  BYTE U8();
  WORD U16();
  DWORD U32();
  GUID Uuid();
  void Bytes(void* p, size_t n);
  // Refuses texts longer than nMaxChars characters (without the NUL), a non-zero offset, an actual
  // count above the maximum and a text whose last character is not NUL.
  std::u16string WideString(size_t nMaxChars);
  // The conformance must equal nCount, the size that the call's count parameter gave.
  std::vector<BYTE> ConformantBytes(DWORD nCount);
  TRpcContextHandle ContextHandle();

  size_t Remaining() const { return m_n - m_pos; }
  const BYTE* Begin() const { return m_p; }
  size_t Size() const { return m_n; }
  size_t Position() const { return m_pos; }
  // Stub data past the last parameter is a malformed call.
  void ExpectEnd() const;

 private:
  void Need(size_t n) const;
  const BYTE* m_p;
  size_t m_n;
  size_t m_pos = 0;
};

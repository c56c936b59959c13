// Bounds-checked little-/big-endian cursor reader over a byte range, and a growable writer.
//
// Every read checks the bytes that remain first; running past the end, seeking outside the data or a
// size product that overflows throws CByteStreamError (readers of files catch it where they dispatch
// and report the file as damaged). Nothing is read from outside the range, ever.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "WinTypes.h"

class CByteStreamError : public std::runtime_error {
 public:
  explicit CByteStreamError(const std::string& what) : std::runtime_error(what) {}
};

// The data ended before a read; Detail() says how many bytes were needed, where, and how many remain.
class CByteStreamPastEnd : public CByteStreamError {
 public:
  explicit CByteStreamPastEnd(const std::string& detail)
      : CByteStreamError("unexpected end of data: " + detail), m_detail(detail) {}
  const std::string& Detail() const noexcept { return m_detail; }

 private:
  std::string m_detail;
};

namespace qbytes {

[[noreturn]] void ThrowPastEnd(size_t offset, size_t needed, size_t remaining);
[[noreturn]] void ThrowBadSeek(size_t offset, size_t size);
[[noreturn]] void ThrowOverflow(size_t count, size_t elementSize);

template <class U>
inline U ByteSwap(U v) noexcept {
  if constexpr (sizeof(U) == 1) return v;
  else if constexpr (sizeof(U) == 2) return static_cast<U>(__builtin_bswap16(v));
  else if constexpr (sizeof(U) == 4) return static_cast<U>(__builtin_bswap32(v));
  else return static_cast<U>(__builtin_bswap64(v));
}
// Unaligned loads of an unsigned integer of a given byte order (one machine load each).
template <class U>
inline U LoadLE(const BYTE* p) noexcept {
  U v;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::big) v = ByteSwap(v);
  return v;
}
template <class U>
inline U LoadBE(const BYTE* p) noexcept {
  U v;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::little) v = ByteSwap(v);
  return v;
}
template <class U>
inline void StoreLE(BYTE* p, U v) noexcept {
  for (size_t i = 0; i < sizeof(U); ++i) p[i] = static_cast<BYTE>(v >> (8 * i));
}
template <class U>
inline void StoreBE(BYTE* p, U v) noexcept {
  for (size_t i = 0; i < sizeof(U); ++i) p[sizeof(U) - 1 - i] = static_cast<BYTE>(v >> (8 * i));
}

template <size_t N>
struct UIntOf;
template <>
struct UIntOf<1> { using type = std::uint8_t; };
template <>
struct UIntOf<2> { using type = std::uint16_t; };
template <>
struct UIntOf<4> { using type = std::uint32_t; };
template <>
struct UIntOf<8> { using type = std::uint64_t; };

// count * elementSize, or a throw when it does not fit in size_t.
inline size_t CheckedBytes(size_t count, size_t elementSize) {
  if (elementSize != 0 && count > SIZE_MAX / elementSize) ThrowOverflow(count, elementSize);
  return count * elementSize;
}

}  // namespace qbytes

class CByteReader {
 public:
  CByteReader() noexcept = default;
  CByteReader(const void* pData, size_t nSize) noexcept : m_p(static_cast<const BYTE*>(pData)), m_size(pData ? nSize : 0) {}
  explicit CByteReader(std::span<const BYTE> data) noexcept : m_p(data.data()), m_size(data.size()) {}
  explicit CByteReader(const std::vector<BYTE>& data) noexcept : m_p(data.data()), m_size(data.size()) {}

  size_t Size() const noexcept { return m_size; }
  size_t Tell() const noexcept { return m_pos; }
  size_t Remaining() const noexcept { return m_size - m_pos; }
  bool AtEnd() const noexcept { return m_pos == m_size; }
  const BYTE* Data() const noexcept { return m_p; }
  const BYTE* Current() const noexcept { return m_p + m_pos; }

  // Throws unless n bytes remain.
  void Require(size_t n) const {
    if (n > m_size - m_pos) qbytes::ThrowPastEnd(m_pos, n, m_size - m_pos);
  }
  // Throws unless count elements of elementSize bytes remain (the product checked for overflow): the
  // check to pass before allocating for a count read from a file.
  void RequireCount(size_t count, size_t elementSize) const { Require(qbytes::CheckedBytes(count, elementSize)); }
  // Whether n bytes remain, without throwing.
  bool Has(size_t n) const noexcept { return n <= m_size - m_pos; }

  // Offsets 0..Size() are valid (Size() is the end).
  void Seek(size_t offset) {
    if (offset > m_size) qbytes::ThrowBadSeek(offset, m_size);
    m_pos = offset;
  }
  void Skip(size_t n) {
    Require(n);
    m_pos += n;
  }

  BYTE ReadU8() {
    Require(1);
    return m_p[m_pos++];
  }
  std::int8_t ReadI8() { return static_cast<std::int8_t>(ReadU8()); }

  std::uint16_t ReadU16LE() { return Le<std::uint16_t>(); }
  std::uint32_t ReadU32LE() { return Le<std::uint32_t>(); }
  std::uint64_t ReadU64LE() { return Le<std::uint64_t>(); }
  std::int16_t ReadI16LE() { return static_cast<std::int16_t>(Le<std::uint16_t>()); }
  std::int32_t ReadI32LE() { return static_cast<std::int32_t>(Le<std::uint32_t>()); }
  std::int64_t ReadI64LE() { return static_cast<std::int64_t>(Le<std::uint64_t>()); }
  float ReadF32LE() { return std::bit_cast<float>(Le<std::uint32_t>()); }
  double ReadF64LE() { return std::bit_cast<double>(Le<std::uint64_t>()); }

  std::uint16_t ReadU16BE() { return Be<std::uint16_t>(); }
  std::uint32_t ReadU32BE() { return Be<std::uint32_t>(); }
  std::uint64_t ReadU64BE() { return Be<std::uint64_t>(); }
  std::int16_t ReadI16BE() { return static_cast<std::int16_t>(Be<std::uint16_t>()); }
  std::int32_t ReadI32BE() { return static_cast<std::int32_t>(Be<std::uint32_t>()); }
  std::int64_t ReadI64BE() { return static_cast<std::int64_t>(Be<std::uint64_t>()); }
  float ReadF32BE() { return std::bit_cast<float>(Be<std::uint32_t>()); }
  double ReadF64BE() { return std::bit_cast<double>(Be<std::uint64_t>()); }

  void ReadBytes(void* pDst, size_t n) {
    Require(n);
    if (n) std::memcpy(pDst, m_p + m_pos, n);
    m_pos += n;
  }
  std::vector<BYTE> ReadBytes(size_t n) {
    Require(n);
    std::vector<BYTE> v(m_p + m_pos, m_p + m_pos + n);
    m_pos += n;
    return v;
  }
  // A view of the next n bytes (valid while the underlying data lives).
  std::span<const BYTE> ReadSpan(size_t n) {
    Require(n);
    std::span<const BYTE> s(m_p + m_pos, n);
    m_pos += n;
    return s;
  }
  // n bytes as 8-bit text (not cut at a NUL).
  std::string ReadString(size_t n) {
    Require(n);
    std::string s(reinterpret_cast<const char*>(m_p + m_pos), n);
    m_pos += n;
    return s;
  }

  // count arithmetic elements in one bounds check, at memory speed.
  template <class T>
  void ReadArrayLE(T* pDst, size_t count) {
    ReadArray(pDst, count, std::endian::little);
  }
  template <class T>
  void ReadArrayBE(T* pDst, size_t count) {
    ReadArray(pDst, count, std::endian::big);
  }

 private:
  template <class U>
  U Le() {
    Require(sizeof(U));
    const U v = qbytes::LoadLE<U>(m_p + m_pos);
    m_pos += sizeof(U);
    return v;
  }
  template <class U>
  U Be() {
    Require(sizeof(U));
    const U v = qbytes::LoadBE<U>(m_p + m_pos);
    m_pos += sizeof(U);
    return v;
  }
  template <class T>
  void ReadArray(T* pDst, size_t count, std::endian order) {
    static_assert(std::is_arithmetic_v<T>, "arrays of numbers only");
    const size_t bytes = qbytes::CheckedBytes(count, sizeof(T));
    Require(bytes);
    if (bytes) std::memcpy(pDst, m_p + m_pos, bytes);
    m_pos += bytes;
    if constexpr (sizeof(T) > 1) {
      if (order != std::endian::native) {
        using U = typename qbytes::UIntOf<sizeof(T)>::type;
        for (size_t i = 0; i < count; ++i) pDst[i] = std::bit_cast<T>(qbytes::ByteSwap(std::bit_cast<U>(pDst[i])));
      }
    }
  }

  const BYTE* m_p = nullptr;
  size_t m_size = 0;
  size_t m_pos = 0;
};

class CByteWriter {
 public:
  CByteWriter() = default;

  size_t Size() const noexcept { return m_buf.size(); }
  const BYTE* Data() const noexcept { return m_buf.data(); }
  const std::vector<BYTE>& Buffer() const noexcept { return m_buf; }
  std::vector<BYTE> Detach() noexcept { return std::move(m_buf); }
  void Reserve(size_t n) { m_buf.reserve(n); }
  void Clear() noexcept { m_buf.clear(); }

  void WriteU8(BYTE v) { m_buf.push_back(v); }
  void WriteI8(std::int8_t v) { m_buf.push_back(static_cast<BYTE>(v)); }

  void WriteU16LE(std::uint16_t v) { Le(v); }
  void WriteU32LE(std::uint32_t v) { Le(v); }
  void WriteU64LE(std::uint64_t v) { Le(v); }
  void WriteI16LE(std::int16_t v) { Le(static_cast<std::uint16_t>(v)); }
  void WriteI32LE(std::int32_t v) { Le(static_cast<std::uint32_t>(v)); }
  void WriteI64LE(std::int64_t v) { Le(static_cast<std::uint64_t>(v)); }
  void WriteF32LE(float v) { Le(std::bit_cast<std::uint32_t>(v)); }
  void WriteF64LE(double v) { Le(std::bit_cast<std::uint64_t>(v)); }

  void WriteU16BE(std::uint16_t v) { Be(v); }
  void WriteU32BE(std::uint32_t v) { Be(v); }
  void WriteU64BE(std::uint64_t v) { Be(v); }
  void WriteI16BE(std::int16_t v) { Be(static_cast<std::uint16_t>(v)); }
  void WriteI32BE(std::int32_t v) { Be(static_cast<std::uint32_t>(v)); }
  void WriteI64BE(std::int64_t v) { Be(static_cast<std::uint64_t>(v)); }
  void WriteF32BE(float v) { Be(std::bit_cast<std::uint32_t>(v)); }
  void WriteF64BE(double v) { Be(std::bit_cast<std::uint64_t>(v)); }

  void WriteBytes(const void* p, size_t n) {
    if (n == 0) return;
    const BYTE* b = static_cast<const BYTE*>(p);
    m_buf.insert(m_buf.end(), b, b + n);
  }
  void WriteZeros(size_t n) { m_buf.resize(m_buf.size() + n, 0); }
  void WriteString(const std::string& s) { WriteBytes(s.data(), s.size()); }

  template <class T>
  void WriteArrayLE(const T* p, size_t count) {
    WriteArray(p, count, std::endian::little);
  }
  template <class T>
  void WriteArrayBE(const T* p, size_t count) {
    WriteArray(p, count, std::endian::big);
  }

  // Overwrite bytes already written (a size or offset known only later); throws when the field does
  // not lie inside what was written.
  void PatchU16LE(size_t offset, std::uint16_t v) { qbytes::StoreLE(At(offset, 2), v); }
  void PatchU32LE(size_t offset, std::uint32_t v) { qbytes::StoreLE(At(offset, 4), v); }
  void PatchU64LE(size_t offset, std::uint64_t v) { qbytes::StoreLE(At(offset, 8), v); }
  void PatchU16BE(size_t offset, std::uint16_t v) { qbytes::StoreBE(At(offset, 2), v); }
  void PatchU32BE(size_t offset, std::uint32_t v) { qbytes::StoreBE(At(offset, 4), v); }
  void PatchU64BE(size_t offset, std::uint64_t v) { qbytes::StoreBE(At(offset, 8), v); }
  // The Win32-layout default: little-endian.
  void PatchU32(size_t offset, std::uint32_t v) { PatchU32LE(offset, v); }

 private:
  template <class U>
  void Le(U v) {
    const size_t at = m_buf.size();
    m_buf.resize(at + sizeof(U));
    qbytes::StoreLE<U>(m_buf.data() + at, v);
  }
  template <class U>
  void Be(U v) {
    const size_t at = m_buf.size();
    m_buf.resize(at + sizeof(U));
    qbytes::StoreBE<U>(m_buf.data() + at, v);
  }
  BYTE* At(size_t offset, size_t n) {
    if (offset > m_buf.size() || n > m_buf.size() - offset) qbytes::ThrowBadSeek(offset, m_buf.size());
    return m_buf.data() + offset;
  }
  template <class T>
  void WriteArray(const T* p, size_t count, std::endian order) {
    static_assert(std::is_arithmetic_v<T>, "arrays of numbers only");
    const size_t bytes = qbytes::CheckedBytes(count, sizeof(T));
    const size_t at = m_buf.size();
    m_buf.resize(at + bytes);
    if (bytes) std::memcpy(m_buf.data() + at, p, bytes);
    if constexpr (sizeof(T) > 1) {
      if (order != std::endian::native) {
        using U = typename qbytes::UIntOf<sizeof(T)>::type;
        BYTE* d = m_buf.data() + at;
        for (size_t i = 0; i < count; ++i) {
          const U u = qbytes::LoadLE<U>(d + i * sizeof(U));
          qbytes::StoreBE<U>(d + i * sizeof(U), u);
        }
      }
    }
  }

  std::vector<BYTE> m_buf;
};

// Fixed-offset loads and stores of little- or big-endian fields inside a buffer whose size the
// caller has already checked (headers of fixed length, payloads of checked size).
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>

namespace velk {

inline uint16_t LoadU16(const uint8_t* p, bool bBig) {
  return bBig ? static_cast<uint16_t>((p[0] << 8) | p[1]) : static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t LoadU32(const uint8_t* p, bool bBig) {
  if (bBig) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
  }
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline int16_t LoadI16(const uint8_t* p, bool bBig) { return static_cast<int16_t>(LoadU16(p, bBig)); }
inline int32_t LoadI32(const uint8_t* p, bool bBig) { return static_cast<int32_t>(LoadU32(p, bBig)); }
inline float LoadF32(const uint8_t* p, bool bBig) { return std::bit_cast<float>(LoadU32(p, bBig)); }

inline void StoreU16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void StoreU32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}
inline void StoreI16(uint8_t* p, int16_t v) { StoreU16(p, static_cast<uint16_t>(v)); }
inline void StoreI32(uint8_t* p, int32_t v) { StoreU32(p, static_cast<uint32_t>(v)); }
inline void StoreF32(uint8_t* p, float v) { StoreU32(p, std::bit_cast<uint32_t>(v)); }

// In-place reversal of every whole 16- or 32-bit unit of a buffer.
inline void Swap16InPlace(void* pData, size_t nBytes) {
  auto* p = static_cast<uint8_t*>(pData);
  for (size_t i = 0; i + 1 < nBytes; i += 2) std::swap(p[i], p[i + 1]);
}
inline void Swap32InPlace(void* pData, size_t nBytes) {
  auto* p = static_cast<uint8_t*>(pData);
  for (size_t i = 0; i + 3 < nBytes; i += 4) {
    uint32_t v;
    std::memcpy(&v, p + i, 4);
    v = __builtin_bswap32(v);
    std::memcpy(p + i, &v, 4);
  }
}

// Host int32 values to little-endian bytes and back (a copy on little-endian hosts).
inline void Int32ToLittle(const int32_t* pSrc, uint8_t* pDst, size_t nCount) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(pDst, pSrc, nCount * 4);
  } else {
    for (size_t i = 0; i < nCount; ++i) StoreI32(pDst + 4 * i, pSrc[i]);
  }
}
// Bytes of a file (little- or big-endian) to host order, in place.
inline void FileInt32ToHost(void* pData, size_t nBytes, bool bBig) {
  if (bBig != (std::endian::native == std::endian::big)) Swap32InPlace(pData, nBytes);
}
inline void FileInt16ToHost(void* pData, size_t nBytes, bool bBig) {
  if (bBig != (std::endian::native == std::endian::big)) Swap16InPlace(pData, nBytes);
}

}  // namespace velk

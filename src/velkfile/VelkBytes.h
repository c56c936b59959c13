// Byte order of the surface files, on top of the core's byte readers and writers: the files are
// little- or big-endian as their header says, so every field access takes that order as a flag.
#pragma once

#include <cstdint>

#include "ByteStream.h"

namespace velk {

inline int16_t ReadI16(CByteReader& r, bool bBig) { return bBig ? r.ReadI16BE() : r.ReadI16LE(); }
inline int32_t ReadI32(CByteReader& r, bool bBig) { return bBig ? r.ReadI32BE() : r.ReadI32LE(); }
inline float ReadF32(CByteReader& r, bool bBig) { return bBig ? r.ReadF32BE() : r.ReadF32LE(); }

// Per-sample loads and stores inside a buffer whose size the caller has already checked (points
// widened or narrowed in place). Stores are little-endian: the order every writer uses.
inline int16_t LoadI16(const uint8_t* p, bool bBig) {
  return static_cast<int16_t>(bBig ? qbytes::LoadBE<uint16_t>(p) : qbytes::LoadLE<uint16_t>(p));
}
inline void StoreI16(uint8_t* p, int16_t v) { qbytes::StoreLE(p, static_cast<uint16_t>(v)); }
inline void StoreI32(uint8_t* p, int32_t v) { qbytes::StoreLE(p, static_cast<uint32_t>(v)); }

// In-place reversal of every whole 16- or 32-bit unit of a buffer.
template <class U>
inline void SwapInPlace(void* pData, size_t nBytes) {
  auto* p = static_cast<uint8_t*>(pData);
  for (size_t i = 0; i + sizeof(U) <= nBytes; i += sizeof(U)) {
    qbytes::StoreLE(p + i, qbytes::LoadBE<U>(p + i));
  }
}
inline void Swap16InPlace(void* pData, size_t nBytes) { SwapInPlace<uint16_t>(pData, nBytes); }
inline void Swap32InPlace(void* pData, size_t nBytes) { SwapInPlace<uint32_t>(pData, nBytes); }

// Values of a file (little- or big-endian) to host order, in place.
inline void FileInt32ToHost(void* pData, size_t nBytes, bool bBig) {
  if (bBig != (std::endian::native == std::endian::big)) Swap32InPlace(pData, nBytes);
}

}  // namespace velk

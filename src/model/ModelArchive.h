// Archive helpers shared by the studiable classes: block reads and writes of any size, checks of the
// bytes that remain before anything is allocated, and the zlib block forms of samples and masks.
//
// Review checklist for a reader of archived studiable data:
//   - every size or count read is checked (sign, 64-bit product, limit) before it is used;
//   - the bytes it announces are checked against what remains before any allocation;
//   - a compressed block is bounded by what its compressed length can inflate to, and every block
//     is charged to the load's budget (ChargeUnpacked) before it is allocated;
//   - an object that will be owned is read with CArchive::ReadOwnedObject (never a shared back-reference);
//   - the new contents replace the old only once they are completely read.
#pragma once

#include <cstddef>

#include "WinTypes.h"

class CArchive;

namespace model_archive {

// Largest ratio of inflated to deflated bytes a zlib stream can reach, with a margin for the
// stream's header and trailer.
constexpr ULONGLONG kMaxInflateRatio = 1040;
constexpr ULONGLONG kInflateSlack = 4096;

// Throws CArchiveException(nCause) when the archive can tell that fewer than nBytes remain.
void RequireRemaining(CArchive& ar, ULONGLONG nBytes, int nCause);

// Reads exactly nBytes (in chunks of any size); throws CArchiveException(nCause) when the input ends.
void ReadBlock(CArchive& ar, void* pData, size_t nBytes, int nCause);
void WriteBlock(CArchive& ar, const void* pData, size_t nBytes);

// Reads and drops nBytes (reserve blocks).
void SkipBytes(CArchive& ar, size_t nBytes, int nCause);
void WriteZeros(CArchive& ar, size_t nBytes);

// Charges the bytes a block unpacks to the load's budget before they are allocated; throws
// CArchiveException(genericException) when the load would unpack more than its budget in all.
void ChargeUnpacked(CArchive& ar, ULONGLONG nBytes);

// True when nExpected bytes can come out of a zlib stream of nCompressed bytes.
inline bool CanInflateTo(ULONGLONG nCompressed, ULONGLONG nExpected) {
  return nExpected <= nCompressed * kMaxInflateRatio + kInflateSlack;
}

// The size of the buffer that a block of n bytes is compressed into: 256 + trunc(1.2 n).
size_t CompressBufferSize(size_t n);

}  // namespace model_archive

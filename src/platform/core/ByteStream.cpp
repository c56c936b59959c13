/*
 * Formats the messages and throws for the bounds checks in ByteStream.h, which call in here only
 * once a test has failed.
 */
#include "ByteStream.h"

namespace qbytes {

// Kept out of line so the inline readers stay small.
void ThrowPastEnd(size_t offset, size_t needed, size_t remaining) {
  // ReadU32LE at offset 8 of 10 bytes reports 4 needed, 2 remaining.
  throw CByteStreamPastEnd(std::to_string(needed) + " bytes needed at offset " + std::to_string(offset) + ", " +
                           std::to_string(remaining) + " remain");
}

void ThrowBadSeek(size_t offset, size_t size) {
  // For 10 bytes, Seek(10) passes and Seek(11) ends here.
  throw CByteStreamError("offset " + std::to_string(offset) + " lies outside the data (size " +
                         std::to_string(size) + ")");
}

void ThrowOverflow(size_t count, size_t elementSize) {
  throw CByteStreamError("size of " + std::to_string(count) + " elements of " + std::to_string(elementSize) +
                         " bytes overflows");
}

}  // namespace qbytes

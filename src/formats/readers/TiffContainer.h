// The TIFF container as the surface readers use it: the header and the first image file directory
// (IFD) of a file, in either byte order, with each entry's value bytes fetched and checked against
// the file. Only the first IFD is ever read.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "WinTypes.h"

enum : WORD { TIFF_BYTE = 1, TIFF_ASCII = 2, TIFF_SHORT = 3, TIFF_LONG = 4, TIFF_RATIONAL = 5 };

struct TTiffEntry {
  WORD nTag = 0;
  WORD nType = 0;
  DWORD nCount = 0;
  BYTE valueField[4] = {0, 0, 0, 0};  // as stored in the file
  // The value's bytes (the value field or the fetched bytes), converted to this machine's order
  // element by element; empty for a type without a size.
  std::vector<BYTE> value;

  // The value field as a 32-bit number (an offset) in the file's order.
  DWORD nValueOffset = 0;
  // Element k as an unsigned number for BYTE, SHORT and LONG; 0 beyond the count or another type.
  DWORD Element(size_t k) const;
  // The first RATIONAL; FALSE for another type or a zero denominator.
  bool Rational(double& d) const;
};

// The size of an entry's value: count times 1, 1, 2, 4, 8 for the five types; 0 for another type.
uint64_t GetTiffTagDataSize(WORD nType, DWORD nCount);

struct TTiffDirectory {
  bool bBigEndian = false;
  uint64_t nIfdOffset = 0;
  uint64_t nAfterEntries = 0;  // the offset right after the last entry (the next-IFD offset)
  std::vector<TTiffEntry> entries;

  const TTiffEntry* Find(WORD nTag) const;
};

// Reads the header and the first IFD of the bytes. Throws the shared reader failures: not a TIFF
// header, an IFD or a value outside the file. A count of 32768 entries or more reads as none.
TTiffDirectory ReadTiffDirectory(std::span<const BYTE> file);

// The standard tag values that the plain surface reader uses.
struct StructTiff {
  DWORD nImageWidth = 0;
  DWORD nImageLength = 0;
  DWORD tBitsPerSample = 0;
  DWORD nCompression = 1;
  DWORD nSamplesPerPixel = 1;
  DWORD nRowsPerStrip = 0;  // 0: absent
  DWORD nResolutionUnit = 0;
  DWORD nSampleFormat = 1;  // 1 unsigned, 2 signed integers, 3 IEEE reals
  double dXResolution = 0;
  double dYResolution = 0;
  std::vector<uint64_t> stripOffsets;

  // Files one entry; 1 when stored or knowingly skipped, 0 otherwise (an unknown tag is traced).
  int ParseTag(const TTiffEntry& entry);
};

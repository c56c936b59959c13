/*
 * Parses a TIFF header and first directory from a byte buffer, then turns entries into numbers.
 * ReadTiffDirectory checks offsets against the buffer, copies the values and puts big-endian ones
 * into little-endian order, so Element and Rational can use little-endian loads whatever the
 * file's order. StructTiff::ParseTag then files one entry per call into plain fields, and a tag
 * that does not occur leaves its field at the default.
 */
#include "TiffContainer.h"

#include <algorithm>

#include "ByteStream.h"
#include "ReaderCore.h"
#include "SpyLog.h"

// The product is taken in 64 bits: a RATIONAL count of 0xFFFFFFFF gives about 34 billion bytes
// instead of wrapping to a small size that would pass the span check.
uint64_t GetTiffTagDataSize(WORD nType, DWORD nCount) {
  switch (nType) {
    case TIFF_BYTE:
    case TIFF_ASCII: return nCount;
    case TIFF_SHORT: return uint64_t(2) * nCount;
    case TIFF_LONG: return uint64_t(4) * nCount;
    case TIFF_RATIONAL: return uint64_t(8) * nCount;
    default: return 0;
  }
}

DWORD TTiffEntry::Element(size_t k) const {
  switch (nType) {
    case TIFF_BYTE:
    case TIFF_ASCII:
      return k < value.size() ? value[k] : 0;
    case TIFF_SHORT:
      // The bound covers the whole element: with one SHORT stored (2 bytes), k = 0 passes as 2 <=
      // 2 and k = 1 asks for 4 bytes and gives 0.
      return 2 * k + 2 <= value.size() ? qbytes::LoadLE<uint16_t>(value.data() + 2 * k) : 0;
    case TIFF_LONG:
      return 4 * k + 4 <= value.size() ? qbytes::LoadLE<uint32_t>(value.data() + 4 * k) : 0;
    default: return 0;
  }
}

bool TTiffEntry::Rational(double& d) const {
  if (nType != TIFF_RATIONAL || value.size() < 8) return false;
  const uint32_t num = qbytes::LoadLE<uint32_t>(value.data());
  const uint32_t den = qbytes::LoadLE<uint32_t>(value.data() + 4);
  // On each false return d keeps the caller's value.
  if (den == 0) return false;
  d = static_cast<double>(num) / den;
  return true;
}

const TTiffEntry* TTiffDirectory::Find(WORD nTag) const {
  for (const TTiffEntry& e : entries)
    if (e.nTag == nTag) return &e;
  return nullptr;
}

TTiffDirectory ReadTiffDirectory(std::span<const BYTE> file) {
  TTiffDirectory dir;
  if (file.size() < 8 || file[0] != file[1] || (file[0] != 'I' && file[0] != 'M')) ReaderFailNotFormat("TIFF");
  dir.bBigEndian = file[0] == 'M';
  CByteReader r(file);
  auto u16 = [&] { return dir.bBigEndian ? r.ReadU16BE() : r.ReadU16LE(); };
  auto u32 = [&] { return dir.bBigEndian ? r.ReadU32BE() : r.ReadU32LE(); };
  r.Skip(4);
  dir.nIfdOffset = u32();
  CheckSpan(dir.nIfdOffset, 2, file.size(), "TIFF directory");
  r.Seek(dir.nIfdOffset);
  const int16_t nEntries = static_cast<int16_t>(u16());
  const uint64_t n = nEntries > 0 ? static_cast<uint64_t>(nEntries) : 0;
  CheckSpan(r.Tell(), n * 12, file.size(), "TIFF directory entries");
  dir.entries.resize(n);
  for (TTiffEntry& e : dir.entries) {
    e.nTag = u16();
    e.nType = u16();
    e.nCount = u32();
    // A value of four bytes or fewer sits in the value field itself, so its position is kept
    // before the field is read; a larger value is taken from the offset in that field.
    const size_t at = r.Tell();
    r.ReadBytes(e.valueField, 4);
    e.nValueOffset = dir.bBigEndian ? qbytes::LoadBE<uint32_t>(e.valueField) : qbytes::LoadLE<uint32_t>(e.valueField);
    const uint64_t size = GetTiffTagDataSize(e.nType, e.nCount);
    size_t from = at;
    if (size > 4) {
      CheckSpan(e.nValueOffset, size, file.size(), "TIFF tag value");
      from = e.nValueOffset;
    }
    e.value.assign(file.begin() + static_cast<std::ptrdiff_t>(from),
                   file.begin() + static_cast<std::ptrdiff_t>(from + size));
    if (dir.bBigEndian) {
      // A RATIONAL is swapped as two 4-byte halves, not as 8 bytes, since it is a numerator and a
      // denominator. A big-endian SHORT 00 08 becomes 08 00, which a little-endian load reads as
      // 8.
      const size_t width = e.nType == TIFF_SHORT ? 2 : (e.nType == TIFF_LONG || e.nType == TIFF_RATIONAL) ? 4 : 1;
      for (size_t k = 0; width > 1 && k + width <= e.value.size(); k += width) std::reverse(&e.value[k], &e.value[k] + width);
    }
  }
  // Values were copied straight from the buffer without moving the reader, so it still stands
  // right after the last 12-byte entry.
  dir.nAfterEntries = r.Tell();
  return dir;
}

int StructTiff::ParseTag(const TTiffEntry& e) {
  switch (e.nTag) {
    case 256: nImageWidth = e.Element(0); return 1;
    case 257: nImageLength = e.Element(0); return 1;
    case 258: tBitsPerSample = e.Element(0); return 1;
    case 259: nCompression = e.Element(0); return 1;
    case 277: nSamplesPerPixel = e.Element(0); return 1;
    case 278: nRowsPerStrip = e.Element(0); return 1;
    case 296: nResolutionUnit = e.Element(0); return 1;
    case 339: nSampleFormat = e.Element(0); return 1;
    case 282:
    case 283: {
      double d = 0;
      // A resolution of another type or with a zero denominator ends the whole parse with a
      // failure; it is not skipped.
      if (!e.Rational(d)) ReaderFailBadValue("TIFF resolution");
      (e.nTag == 282 ? dXResolution : dYResolution) = d;
      return 1;
    }
    case 273:
      if (e.nType != TIFF_SHORT && e.nType != TIFF_LONG) return 0;
      // Clearing first makes a repeated tag replace the list instead of extending it. The loop is
      // bounded, because ReadTiffDirectory has already found 2 or 4 bytes per element inside the
      // file.
      stripOffsets.clear();
      for (DWORD k = 0; k < e.nCount; ++k) stripOffsets.push_back(e.Element(k));
      return 1;
    case 254: case 255: case 262: case 263: case 264: case 265: case 266: case 274: case 279: case 280:
    case 281: case 284: case 288: case 289: case 290: case 291: case 292: case 293: case 297: case 300:
    case 301: case 317: case 320:
      return 1;  // known, not needed by the surface readers
    case 269: case 270: case 271: case 272: case 285: case 286: case 287: case 305: case 306: case 315:
    case 316: case 318: case 319:
      return 1;
    default:
      SpyLogPrintf(u"INFOS: StructTiff::ParseTag(), unknow TIFF tag: %d.\n", static_cast<int>(e.nTag));
      return 0;
  }
}

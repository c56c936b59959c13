/*
 * Detects TIFF files and loads them as height surfaces. Detection uses ReadDirectoryForDetection,
 * which fetches just the header and first directory in small ranges, while the loaders read the
 * whole file and go through ReadTiffDirectory. LoadTiffFile chooses the path: a PSIA mark gives
 * null, the line "Tropel" after the directory selects a fixed square raster, and the rest is read
 * as a strip raster. The Impl functions report a bad file by throwing and run inside GuardLoad.
 */
#include "TiffFile.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Array.h"
#include "ByteStream.h"
#include "KXMatrix16.h"
#include "ReaderCore.h"
#include "SpyLog.h"
#include "TiffContainer.h"
#include "Units.h"
#include "Utilities.h"

namespace {

constexpr WORD PSIA_TAG_MARK = 50432;
constexpr DWORD PSIA_MARK = 0x0E031301;
// Tropel samples form a square of this side at one byte each: 256 * 256 = 65536 bytes.
constexpr int TROPEL_SIDE = 256;

// What the detectors need of the first IFD, from bounded reads: each entry's tag and value field
// (as a number in the file's order), the offset right after the entries and the file's length.
struct TDetectedDirectory {
  std::vector<std::pair<WORD, DWORD>> entries;
  uint64_t nAfterEntries = 0;
  uint64_t nFileLength = 0;
};

// Applies the same byte-order test and signed entry count as ReadTiffDirectory, so both see the
// same entries, but reports a short or foreign file by returning false. The type and count of an
// entry are not kept, and values stored outside the directory are not followed.
bool ReadDirectoryForDetection(const CString& strPath, TDetectedDirectory& dir) {
  const std::vector<BYTE> head = ReadFileRange(strPath, 0, 8, &dir.nFileLength);
  if (head.size() < 8 || head[0] != head[1] || (head[0] != 'I' && head[0] != 'M')) return false;
  const bool bBig = head[0] == 'M';
  auto u16 = [&](const BYTE* q) { return bBig ? qbytes::LoadBE<uint16_t>(q) : qbytes::LoadLE<uint16_t>(q); };
  auto u32 = [&](const BYTE* q) { return bBig ? qbytes::LoadBE<uint32_t>(q) : qbytes::LoadLE<uint32_t>(q); };
  const uint64_t nIfd = u32(&head[4]);
  const std::vector<BYTE> count = ReadFileRange(strPath, nIfd, 2, nullptr);
  if (count.size() < 2) return false;
  const int16_t n = static_cast<int16_t>(u16(count.data()));
  const size_t nEntries = n > 0 ? static_cast<size_t>(n) : 0;
  const std::vector<BYTE> entries = ReadFileRange(strPath, nIfd + 2, 12 * nEntries, nullptr);
  if (entries.size() < 12 * nEntries) return false;
  // In a 12-byte entry the tag is at 0 and the value field at 8. The field is read as 32 bits
  // whatever the type, so a big-endian SHORT 1, stored as 00 01 00 00, appears as 0x00010000.
  for (size_t k = 0; k < nEntries; ++k) dir.entries.emplace_back(u16(&entries[12 * k]), u32(&entries[12 * k + 8]));
  // With the directory at 8 and 10 entries this is 8 + 2 + 120 = 130.
  dir.nAfterEntries = nIfd + 2 + 12 * nEntries;
  return true;
}

// The first text line right after the IFD's next-IFD offset; FALSE when nothing follows.
bool LineAfterDirectory(const CString& strPath, std::string& strLine) {
  TDetectedDirectory dir;
  if (!ReadDirectoryForDetection(strPath, dir)) return false;
  // The next-IFD offset takes four bytes, so entries ending at 130 put the text at 134.
  const uint64_t at = dir.nAfterEntries + 4;
  if (at >= dir.nFileLength) return false;
  const std::vector<BYTE> bytes = ReadFileRange(strPath, at, 256, nullptr);
  CTextLineReader lines(bytes);
  return lines.NextLine(strLine);
}

// Works in three steps: refuse what the raster code cannot read, copy the strips into the matrix,
// then derive the X and Y steps from the resolution tags. A failure on the way frees the matrix
// through its unique_ptr.
CKXMatrix16* LoadTiffSurfaceImpl(const CString& strPath) {
  const std::vector<BYTE> data = ReadWholeFile(strPath);
  const TTiffDirectory dir = ReadTiffDirectory(data);
  StructTiff info;
  for (const TTiffEntry& e : dir.entries) info.ParseTag(e);
  // Both fields start at 0, so a file without tag 256 or 257 is refused here as well.
  if (info.nImageWidth == 0 || info.nImageLength == 0) ReaderFailBadValue("TIFF image size");
  if (info.nCompression != 1) {
    SpyLogPrintf(u"ERROR: LoadTiffSurface(), unable to read compressed surface: Compression = %u.\n", info.nCompression);
    ReaderFailUnsupported("TIFF compression");
  }
  if (info.nSamplesPerPixel != 1) {
    SpyLogPrintf(u"ERROR: LoadTiffSurface(), unable to read surface with: SamplesPerPixel = %u.\n", info.nSamplesPerPixel);
    ReaderFailUnsupported("TIFF samples per pixel");
  }
  // A missing tag 258 leaves 0, which the next test refuses.
  const DWORD bits = info.tBitsPerSample;
  if (bits != 8 && bits != 16 && bits != 32) {
    SpyLogPrintf(u"ERROR: LoadTiffSurface(), unable to read surface with: StructInfo.tBitsPerSample = %d.\n",
                 static_cast<int>(bits));
    ReaderFailUnsupported("TIFF bits per sample");
  }
  // Integers only: reals or signed small samples read as unsigned integers would give wrong heights.
  if (info.nSampleFormat == 3 || (info.nSampleFormat != 1 && !(bits == 32 && info.nSampleFormat == 2))) {
    SpyLogPrintf(u"ERROR: LoadTiffSurface(), unable to read surface with: SampleFormat = %u.\n", info.nSampleFormat);
    ReaderFailUnsupported("TIFF sample format");
  }
  const uint64_t nx = info.nImageWidth, ny = info.nImageLength;
  const uint64_t nBytes = bits / 8;
  // Comes before the matrix is created, so the dimensions in the tags are held against the real
  // file size before memory is taken for them.
  CheckGridSize(static_cast<int64_t>(nx), static_cast<int64_t>(ny), nBytes, data.size(), "TIFF raster");
  // Absent, or more rows than the image: the raster is one strip.
  const uint64_t nRowsPerStrip = info.nRowsPerStrip == 0 || info.nRowsPerStrip > ny ? ny : info.nRowsPerStrip;
  // Rounds up so that a short last strip counts: 100 rows at 30 per strip give 129 / 30 = 4
  // strips, the last with 10 rows. The division is sound because a row count of 0 was replaced by
  // ny, itself not 0.
  const uint64_t nStrips = (ny + nRowsPerStrip - 1) / nRowsPerStrip;
  // Surplus offsets are accepted and ignored; too few would make the loop below index past the
  // list.
  if (info.stripOffsets.size() < nStrips) ReaderFailTruncated("TIFF strip offsets");

  auto matrix = std::make_unique<CKXMatrix16>(static_cast<int>(nx), static_cast<int>(ny));
  LONG* p = matrix->GetSamples();
  uint64_t row = 0;
  for (uint64_t s = 0; s < nStrips; ++s) {
    const uint64_t rows = std::min(nRowsPerStrip, ny - row);
    const uint64_t count = rows * nx;
    // The strip's length is computed, not read from the file: 30 rows of 640 samples at 16 bits
    // need 38400 bytes. The check must precede the reader, which is built on a raw pointer into
    // the data.
    CheckSpan(info.stripOffsets[s], count * nBytes, data.size(), "TIFF strip");
    CByteReader r(data.data() + info.stripOffsets[s], count * nBytes);
    // Strips may lie anywhere in the file, but they fill the matrix from its first row on in the
    // order of the offset list.
    LONG* out = p + row * nx;
    for (uint64_t k = 0; k < count; ++k) {
      if (bits == 8) out[k] = r.ReadU8();
      else if (bits == 16) out[k] = dir.bBigEndian ? r.ReadU16BE() : r.ReadU16LE();
      else out[k] = dir.bBigEndian ? r.ReadI32BE() : r.ReadI32LE();
    }
    row += rows;
  }

  // Micrometres per resolution unit: code 2 is the inch and code 3 the centimetre. Another code
  // keeps the factor 1 and an empty unit, so the step is then a bare number.
  double dFactor = 1;
  CString strUnit;
  if (info.nResolutionUnit == 2) {
    dFactor = UnitToMillimetreFactor(u"in") * 1000;
    strUnit = u"um";
  } else if (info.nResolutionUnit == 3) {
    dFactor = 10000;
    strUnit = u"um";
  }
  // An absent or zero resolution is replaced by 1 to keep the division below defined; the step is
  // then dFactor itself.
  const double dx = IsNearlyEqual(info.dXResolution, 0) ? 1 : info.dXResolution;
  const double dy = IsNearlyEqual(info.dYResolution, 0) ? 1 : info.dYResolution;
  for (SHORT axis : {SHORT(1), SHORT(2)}) {
    // Resolution counts pixels per unit, so the step is its inverse: 200 per centimetre gives
    // 10000 / 200 = 50 um.
    matrix->SetStep(axis, dFactor / (axis == 1 ? dx : dy));
    matrix->SetStepUnit(axis, strUnit);
    matrix->SetLengthUnit(axis, strUnit);
    matrix->SetUnitRatio(axis, 1.0);
  }
  FinishMatrix(*matrix, strPath);
  // Ownership passes to the caller.
  return matrix.release();
}

// The image size, strip and resolution tags play no part here; the side and the one-byte sample
// are fixed by the format.
CKXMatrix16* LoadTropelSurfaceImpl(const CString& strPath) {
  const std::vector<BYTE> data = ReadWholeFile(strPath);
  const TTiffDirectory dir = ReadTiffDirectory(data);
  const uint64_t nSamples = uint64_t(TROPEL_SIDE) * TROPEL_SIDE;
  // The copy loop indexes the data without a test of its own and relies on this check.
  CheckSpan(dir.nAfterEntries, nSamples, data.size(), "Tropel raster");
  auto matrix = std::make_unique<CKXMatrix16>(TROPEL_SIDE, TROPEL_SIDE);
  SetMetricAxes(*matrix);  // the format's steps are metric
  LONG* p = matrix->GetSamples();
  for (uint64_t k = 0; k < nSamples; ++k) p[k] = data[dir.nAfterEntries + k];
  FinishMatrix(*matrix, strPath);
  return matrix.release();
}

}  // namespace

BOOL IsTiffFile(const CString& strPath) {
  return GuardDetect([&] {
    TDetectedDirectory dir;
    return ReadDirectoryForDetection(strPath, dir) && dir.nAfterEntries + 4 < dir.nFileLength;
  });
}

BOOL IsPsiaTiffFile(const CString& strPath) {
  return GuardDetect([&] {
    TDetectedDirectory dir;
    if (!ReadDirectoryForDetection(strPath, dir)) return false;
    // The search goes on past an entry with the right tag but another value, so a later duplicate
    // of the tag can still match.
    for (const auto& [tag, value] : dir.entries)
      if (tag == PSIA_TAG_MARK && value == PSIA_MARK) return true;
    return false;
  });
}

CKXMatrix16* LoadTiffSurface(const CString& strPath) {
  return GuardLoad("LoadTiffSurface", strPath, [&] { return LoadTiffSurfaceImpl(strPath); });
}

CKXMatrix16* LoadTropelSurface(const CString& strPath) {
  return GuardLoad("LoadTropelSurface", strPath, [&] { return LoadTropelSurfaceImpl(strPath); });
}

CKXMatrix16* LoadTiffFile(const CString& strPath) {
  // Tested first because a PSIA file also has a valid TIFF header and would otherwise reach the
  // plain reader.
  if (IsPsiaTiffFile(strPath)) return nullptr;
  std::string line;
  // A file that ends with its directory has no line to read and gives null, in step with
  // IsTiffFile, which also wants a byte there.
  if (!LineAfterDirectory(strPath, line)) return nullptr;
  // The whole line must match: a longer line that merely starts with this word goes to the plain
  // reader.
  return line == "Tropel" ? LoadTropelSurface(strPath) : LoadTiffSurface(strPath);
}

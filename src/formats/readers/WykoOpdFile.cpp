/*
 * Turns a file of named blocks into a height surface with a mask of its measured points.
 * ReadDirectory converts the block lengths into absolute offsets, small blocks supply spacings,
 * multiplier and wavelength, and one of two decoders makes integer heights from the raw block.
 * Heights and mask are then flipped together into matrix order. Detection does not open the file,
 * so one with the wrong content is found out only when ReadDirectory checks the first record.
 */
#include "WykoOpdFile.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ByteStream.h"
#include "KXMatrix16.h"
#include "Mask.h"
#include "OpdDecoders.h"
#include "ReaderCore.h"
#include "SpyLog.h"

namespace {

// A name of 16 bytes, 2 skipped, a 4-byte length and 2 more skipped.
constexpr size_t OPD_RECORD_BYTES = 24;

struct TOpdBlock {
  std::string strName;
  uint64_t nOffset;  // in the file
  // As the directory declares it; compared with the file only when BlockReader is asked for the
  // block.
  uint64_t nLength;
};

std::vector<TOpdBlock> ReadDirectory(const std::vector<BYTE>& file) {
  CByteReader r(file);
  r.Skip(2);
  auto record = [&](std::string& name, int32_t& length) {
    const std::string raw = r.ReadString(16);
    // A name that fills all 16 bytes has no zero; find then returns npos and substr keeps the
    // whole.
    name = raw.substr(0, raw.find('\0'));
    r.Skip(2);
    length = r.ReadI32LE();
    r.Skip(2);
  };
  std::string name;
  int32_t length = 0;
  record(name, length);
  if (name != "Directory") ReaderFailNotFormat("OPD");
  if (length < static_cast<int32_t>(OPD_RECORD_BYTES)) ReaderFailBadValue("OPD directory length");
  // The directory's own record is counted, so n - 1 records follow. A length of 72 gives n = 3 and
  // two blocks.
  const uint64_t n = static_cast<uint64_t>(length) / OPD_RECORD_BYTES;
  r.RequireCount(n - 1, OPD_RECORD_BYTES);
  std::vector<TOpdBlock> blocks;
  // Blocks lie end to end after the 2 leading bytes and the directory: with a length of 72 the
  // first starts at 74, and each length moves the next one on.
  uint64_t offset = 2 + static_cast<uint64_t>(length);
  for (uint64_t k = 1; k < n; ++k) {
    record(name, length);
    // A negative length would become a huge unsigned one and spoil all later offsets.
    if (length < 0) ReaderFailBadValue("OPD block length");
    blocks.push_back({name, offset, static_cast<uint64_t>(length)});
    offset += static_cast<uint64_t>(length);
  }
  return blocks;
}

// Names may repeat: bLast picks the last match, otherwise the first wins. The pointer refers into
// blocks, so the vector must outlive it unchanged. Null when the name is absent.
const TOpdBlock* FindBlock(const std::vector<TOpdBlock>& blocks, const char* pszName, bool bLast) {
  const TOpdBlock* found = nullptr;
  for (const TOpdBlock& b : blocks)
    if (b.strName == pszName) {
      found = &b;
      if (!bLast) break;
    }
  return found;
}

// The block's bytes, checked against the file.
CByteReader BlockReader(const std::vector<BYTE>& file, const TOpdBlock& b) {
  CheckSpan(b.nOffset, std::min<uint64_t>(b.nLength, file.size()), file.size(), "OPD block");
  // The reader extends to the end of the file, so callers keep to the fields they know the block
  // to hold.
  return CByteReader(file.data() + b.nOffset, file.size() - b.nOffset);
}

float ReadFloatBlock(const std::vector<BYTE>& file, const std::vector<TOpdBlock>& blocks, const char* pszName,
                     bool bLast, float fDefault) {
  const TOpdBlock* b = FindBlock(blocks, pszName, bLast);
  // An absent block is no error, while one that lies outside the file fails the load.
  if (b == nullptr) return fDefault;
  return BlockReader(file, *b).ReadF32LE();
}

CKXMatrix16* Load(const CString& strPath) {
  const std::vector<BYTE> file = ReadWholeFile(strPath);
  const std::vector<TOpdBlock> blocks = ReadDirectory(file);
  const TOpdBlock* raw = nullptr;
  for (const TOpdBlock& b : blocks)
    if (b.strName == "RAW_DATA" || b.strName == "OPD") {
      raw = &b;
      break;
    }
  if (raw == nullptr) ReaderFailBadValue("OPD raw data block missing");
  CByteReader r = BlockReader(file, *raw);
  const int nx = r.ReadI16LE(), ny = r.ReadI16LE(), nBytes = r.ReadI16LE();
  if (nx < 2 || ny < 1 || ny > 16000 || nBytes < 1) ReaderFailBadValue("OPD data size");
  // Past the three 16-bit numbers just read.
  const uint64_t nValuesAt = raw->nOffset + 6;

  double dX = 0, dY = 0;
  // The default 0 marks a missing spacing and fails the tests below. The factor 1000 brings the
  // values to the micrometres set as step unit.
  const double p = ReadFloatBlock(file, blocks, "Pixel_size", true, 0.0f) * 1000.0;
  const double xs = ReadFloatBlock(file, blocks, "XYR_x_spac", true, 0.0f);
  const double aspect = ReadFloatBlock(file, blocks, "Aspect", true, 1.0f);
  // The X spacing with its aspect goes before the square pixel size: 0.002 with an aspect of 0.5
  // gives steps of 2 and 1. NaN fails the comparisons and falls through to the pixel size.
  if (xs > 0 && xs * aspect > 0 && std::isfinite(xs * aspect)) {
    dX = xs * 1000;
    dY = xs * aspect * 1000;
  } else if (p != 0 && std::isfinite(p)) {
    dX = dY = p;
  } else {
    SpyLogPrintf(u"Impossible to find the X and Y spacings, the KeyWords 'PixelSize', 'XYR_x_spac' and 'Aspect' where not finded in the file");
    ReaderFailBadValue("OPD spacings");
  }
  const TOpdBlock* mult = FindBlock(blocks, "Mult", false);
  const SHORT m = mult ? BlockReader(file, *mult).ReadI16LE() : SHORT(1);
  const double lambda = ReadFloatBlock(file, blocks, "Wavelength", false, 1.0f);
  // Only the 2-byte decoder is given the multiplier, so zero is refused for that size alone.
  if (m == 0 && nBytes == 2) ReaderFailBadValue("OPD multiplier");
  // NaN and infinities are refused with the non-positive wavelengths.
  if (!(lambda > 0) || !std::isfinite(lambda)) ReaderFailBadValue("OPD wavelength");
  if (nBytes != 2 && nBytes != 4) ReaderFailUnsupported("OPD bytes per value");

  // The subtraction is capped so that it cannot wrap below zero, and the check has to precede the
  // span built from the same offset.
  CheckGridSize(nx, ny, static_cast<uint64_t>(nBytes), file.size() - std::min<uint64_t>(nValuesAt, file.size()),
                "OPD values");
  const std::span<const BYTE> values(file.data() + nValuesAt, file.size() - nValuesAt);
  std::unique_ptr<CMask> mask(NewMeasuredMask(nx, ny));
  // Set by the decoder to the counts per nanometre; the Z step is its inverse, so k = 10 gives 0.1
  // nm.
  double k = 1;
  std::unique_ptr<LONG[]> heights = nBytes == 2 ? DecodeOpdShortHeights(nx, ny, m, &k, *mask, lambda, values)
                                                : DecodeOpdFloatHeights(nx, ny, &k, *mask, lambda, values);
  if (!heights) ReaderFailBadValue("OPD heights");

  auto matrix = std::make_unique<CKXMatrix16>(nx, ny);
  std::unique_ptr<CMask> turned(NewMeasuredMask(nx, ny));
  // Column after column in the file; the first value of a column ends up in the last row.
  for (int x = 0; x < nx; ++x)
    for (int y = 0; y < ny; ++y) {
      // With ny = 4, the value at index 5 has x = 1 and y = 1 and goes to row 2. The mask cell
      // must move with it.
      matrix->At(x, ny - 1 - y) = heights[static_cast<size_t>(ny) * x + y];
      turned->Cell(x, ny - 1 - y) = mask->Cell(x, y);
    }
  AttachMaskIfNeeded(*matrix, turned.release());
  for (SHORT axis : {SHORT(1), SHORT(2)}) {
    matrix->SetStepUnit(axis, u"µm");
    matrix->SetLengthUnit(axis, u"mm");
    matrix->SetUnitRatio(axis, 1000);
  }
  matrix->SetStepUnit(3, u"nm");
  matrix->SetLengthUnit(3, u"µm");
  matrix->SetUnitRatio(3, 1000);
  matrix->SetStep(1, dX);
  matrix->SetStep(2, dY);
  matrix->SetStep(3, 1.0 / k);
  // Comes last, when samples, mask, units and steps are all in place.
  FinishMatrix(*matrix, strPath);
  return matrix.release();
}

}  // namespace

BOOL IsWykoOpdFile(const CString& strPath) {
  return HasFileExtension(strPath, u".OPD") ? TRUE : FALSE;
}

CKXMatrix16* LoadWykoOpdFile(const CString& strPath) {
  return GuardLoad("LoadWykoOpdFile", strPath, [&] { return Load(strPath); });
}

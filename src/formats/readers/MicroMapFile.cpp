/*
 * Walks a directory of keyword entries, collects the scalars and the height grid from the blocks,
 * and builds a surface with a mask over the bad pixels. Blocks have no stored position: each one
 * starts where the previous one ends, so the walk must add up every length. Scaling waits until
 * the whole directory is read, because the threshold and Z scale may come after the heights. Good
 * heights are stretched to 0..16000 and the Z step carries the real size.
 */
#include "MicroMapFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ByteStream.h"
#include "KXMatrix16.h"
#include "Mask.h"
#include "ReaderCore.h"

namespace {

// A 22-byte keyword, two 16-bit numbers and a 32-bit block length.
constexpr size_t MICROMAP_ENTRY_BYTES = 30;
constexpr int MICROMAP_MAX_SIDE = 32000;
constexpr double MICROMAP_LEVELS = 16000.0;
// Lies outside the 0..16000 of good samples, so a bad pixel cannot be mistaken for a height.
constexpr LONG MICROMAP_BAD = -2;

// The zero-terminated keyword of an entry.
std::string Keyword(const BYTE* p) {
  // The search stops at 22 bytes, so a keyword that fills its field without a zero is still read
  // within the entry.
  return std::string(reinterpret_cast<const char*>(p), std::find(p, p + 22, BYTE(0)) - p);
}

// Whether the 20 bytes begin with the keyword and its terminating zero.
bool BeginsWith(const std::vector<BYTE>& bytes, const char* psz) {
  // Comparing the zero as well makes the match exact: "TITLE" compares 6 bytes and does not match
  // "TITLES".
  const size_t n = std::strlen(psz) + 1;
  return bytes.size() >= n && std::memcmp(bytes.data(), psz, n) == 0;
}

CKXMatrix16* Load(const CString& strPath) {
  const std::vector<BYTE> data = ReadWholeFile(strPath);
  if (data.size() < MICROMAP_ENTRY_BYTES) ReaderFailTruncated("MicroMap directory");
  if (Keyword(data.data()) != "DIRECTORY") ReaderFailNotFormat("MicroMap");
  CByteReader r(data);
  r.Seek(22);
  const size_t nEntries = r.ReadU16LE();
  // The count leaves out the directory's own entry, hence the + 1: with 5 entries the blocks start
  // at byte 180.
  CheckSpan(0, (nEntries + 1) * MICROMAP_ENTRY_BYTES, data.size(), "MicroMap directory");
  // These values stay when their block is absent. With the threshold at 0, only negative heights
  // then count as good.
  float fThreshold = 0, fXStep = 1, fYStep = 1, fZScale = 1;
  int nx = 0, ny = 0;
  std::vector<float> heights;
  uint64_t offset = (nEntries + 1) * MICROMAP_ENTRY_BYTES;
  for (size_t e = 1; e <= nEntries; ++e) {
    const BYTE* entry = data.data() + e * MICROMAP_ENTRY_BYTES;
    CByteReader er(entry, MICROMAP_ENTRY_BYTES);
    er.Seek(22);
    const int nFirst = er.ReadU16LE(), nSecond = er.ReadU16LE();
    const int32_t nLength = er.ReadI32LE();
    // Must come before the cast below, which would turn a negative length into a huge unsigned
    // one.
    if (nLength < 0) ReaderFailBadValue("MicroMap entry length");
    CheckSpan(offset, static_cast<uint64_t>(nLength), data.size(), "MicroMap block");
    CByteReader block(data.data() + offset, static_cast<size_t>(nLength));
    const std::string key = Keyword(entry);
    if (key == "BADPIXEL") fThreshold = block.ReadF32LE();
    else if (key == "XPIXEL") fXStep = block.ReadF32LE();
    else if (key == "YPIXEL") fYStep = block.ReadF32LE();
    else if (key == "ZSCALE") fZScale = block.ReadF32LE();
    else if (key == "DATA") {
      // The first number is the row count and the second the column count. A later DATA block
      // replaces an earlier one, sizes included.
      ny = nFirst;
      nx = nSecond;
      if (nx < 1 || nx > MICROMAP_MAX_SIDE || ny < 1 || ny > MICROMAP_MAX_SIDE) ReaderFailBadValue("MicroMap counts");
      CheckGridSize(nx, ny, 4, block.Remaining(), "MicroMap heights");
      heights.resize(static_cast<size_t>(nx) * ny);
      for (float& h : heights) h = block.ReadF32LE();
    }
    // Runs for unknown keywords too; without it all later blocks would be read from the wrong
    // place.
    offset += static_cast<uint64_t>(nLength);
  }
  if (heights.empty()) ReaderFailTruncated("MicroMap DATA block");
  CheckPositiveStep(fXStep, "MicroMap X step");
  CheckPositiveStep(fYStep, "MicroMap Y step");
  CheckPositiveStep(fZScale, "MicroMap Z scale");
  // A good pixel is below the threshold (a height that is no number is none).
  auto good = [&](float v) { return std::isfinite(v) && v < fThreshold; };
  float lo = 0, hi = 0;
  bool bAny = false;
  for (float v : heights)
    if (good(v)) {
      lo = bAny ? std::min(lo, v) : v;
      hi = bAny ? std::max(hi, v) : v;
      bAny = true;
    }
  if (!bAny) ReaderFailBadValue("MicroMap heights (no good pixel)");
  const double dRange = double(hi) - double(lo);
  // With good heights from 2.0 to 6.0 the scale is 4000, so 3.0 becomes sample 4000. On a flat
  // surface the scale is 0 and all good samples are 0.
  const double dScale = dRange > 0 ? MICROMAP_LEVELS / dRange : 0.0;
  auto m = std::make_unique<CKXMatrix16>(nx, ny);
  SetMetricAxes(*m);  // the format's steps are metric
  std::unique_ptr<CMask> mask(NewMeasuredMask(nx, ny));
  LONG* p = m->GetSamples();
  for (size_t k = 0; k < heights.size(); ++k) {
    if (good(heights[k])) {
      p[k] = RoundSampleChecked((double(heights[k]) - lo) * dScale, "MicroMap height");
    } else {
      p[k] = MICROMAP_BAD;
      // Samples run along X first, so index k is column k % nx of row k / nx.
      mask->Cell(static_cast<int>(k % nx), static_cast<int>(k / nx)) = MASK_NOT_MEASURED;
    }
  }
  m->SetMask(mask.release());
  m->SetStep(1, fXStep);
  m->SetStep(2, fYStep);
  // 16000 levels over the range, in nm of the default unit; a flat surface keeps 1 nm.
  m->SetStep(3, dRange > 0 ? dRange * fZScale / 16.0 : 1.0);
  m->SetName(NameFromFilePath(strPath));
  FinishMatrix(*m, strPath);
  return m.release();
}

}  // namespace

// Either sign is enough here: "DIRECTORY" at the start or "TITLE" in the entry at byte 30. The
// loader insists on the first.
BOOL IsMicroMapFile(const CString& strPath) {
  return GuardDetect([&] {
    uint64_t nLength = 0;
    const std::vector<BYTE> first = ReadFileRange(strPath, 0, 20, &nLength);
    const std::vector<BYTE> second = ReadFileRange(strPath, 30, 20, &nLength);
    return BeginsWith(first, "DIRECTORY") || BeginsWith(second, "TITLE");
  });
}

CKXMatrix16* LoadMicroMapFile(const CString& strPath) {
  return GuardLoad("LoadMicroMapFile", strPath, [&] { return Load(strPath); });
}

#include "LumivetoPluFile.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Array.h"
#include "ByteStream.h"
#include "File.h"
#include "KernelClones.h"
#include "KXMatrix16.h"
#include "Mask.h"
#include "ReaderCore.h"
#include "SpyLog.h"
#include "Utilities.h"

namespace {

constexpr size_t PLU_HEADER_BYTES = 500;
constexpr double PLU_NOT_MEASURED = 1000001.0;

struct TPluHeader {
  int32_t nTime = 0;
  std::string strComment;
  double dYStepType2 = 0, dXStep = 0, dYStep = 0, dXOffset = 0, dYOffset = 0, dZOffset = 0;
  int32_t nDataType = 0;
  int nColourImages = 0;
};

TPluHeader ReadHeader(CByteReader& r) {
  TPluHeader h;
  r.Seek(128);
  h.nTime = r.ReadI32LE();
  const BYTE* p = r.Current();
  h.strComment.assign(reinterpret_cast<const char*>(p), std::find(p, p + (400 - 132), BYTE(0)) - p);
  r.Seek(400);
  h.dYStepType2 = r.ReadF32LE();
  h.dXStep = r.ReadF32LE();
  h.dYStep = r.ReadF32LE();
  h.dXOffset = r.ReadF32LE();
  h.dYOffset = r.ReadF32LE();
  r.Skip(4);
  h.dZOffset = r.ReadF32LE();
  h.nDataType = r.ReadI32LE();
  r.Seek(492);
  h.nColourImages = r.ReadU8();
  return h;
}

void SetUnits(CKXMatrix16& m, const TPluHeader& h, const CString& strZUnit) {
  const double dYStep = h.nDataType == 2 && !IsNearlyEqual(h.dYStepType2, 0.0) ? h.dYStepType2 : h.dYStep;
  CheckPositiveStep(h.dXStep, "PLU X step");
  CheckPositiveStep(dYStep, "PLU Y step");
  m.SetStep(1, h.dXStep);
  m.SetStep(2, dYStep);
  const CString units[] = {u"um", u"um", strZUnit};
  for (SHORT axis : {SHORT(1), SHORT(2), SHORT(3)}) {
    m.SetStepUnit(axis, units[axis - 1]);
    m.SetLengthUnit(axis, units[axis - 1]);
    m.SetUnitRatio(axis, 1.0);
  }
}

// 100 % of grey level over the range of the samples; a flat picture keeps the step 1.
double GreyLevelStep(double dRange) { return dRange > 0 ? 100.0 / dRange : 1.0; }

// IsNearlyEqual(v, PLU_NOT_MEASURED) for a finite v, without a call per sample: only values near the
// marker take the relative test.
inline bool IsNotMeasuredMarker(double v) {
  if (!(v > PLU_NOT_MEASURED - 2.0 && v < PLU_NOT_MEASURED + 2.0)) return false;
  return std::fabs(2 * (PLU_NOT_MEASURED - v) / (v + PLU_NOT_MEASURED)) < 1e-6;
}

// A float's bits as a signed integer in the order of the floats (no number aside), and back.
inline std::int32_t FloatOrderKey(std::uint32_t u) {
  return static_cast<std::int32_t>(u ^ (static_cast<std::uint32_t>(static_cast<std::int32_t>(u) >> 31) & 0x7fffffffu));
}
inline float FloatOfOrderKey(std::int32_t k) { return std::bit_cast<float>(static_cast<std::uint32_t>(FloatOrderKey(static_cast<std::uint32_t>(k)))); }

// A height the vector pass converts: within the bounds of a sample, away from the marker, a number.
inline bool IsPlainHeight(double v, double x) {
  return (x < 2147483647.0) & (x > -2147483648.0) & !((v > PLU_NOT_MEASURED - 2.0) & (v < PLU_NOT_MEASURED + 2.0));
}

// One row's floats to samples where they are plain heights: RoundToLong's rounding, which cannot
// saturate within the bounds tested. A value beyond the bounds, near the marker or no number is left
// 0 for the reading in order; their count is returned. The order keys of the lowest and highest plain
// values are added to lo and hi. The selections are made with masks, so that the compiler vectorises
// the loop (it leaves a conditional minimum, or a choice between two computed reals, as branches).
Q_CLONED_KERNEL_V4 size_t ConvertPlainRow(const BYTE* __restrict b, int nx, LONG* __restrict p, std::int32_t& lo,
                                          std::int32_t& hi) {
  std::int32_t lowest = lo, highest = hi;
  size_t nOdd = 0;
  for (int i = 0; i < nx; ++i) {
    std::uint32_t u;
    std::memcpy(&u, b + 4 * static_cast<size_t>(i), 4);
    if constexpr (std::endian::native == std::endian::big) u = __builtin_bswap32(u);
    const double v = std::bit_cast<float>(u);
    const double x = v * 1000.0;
    const bool plain = IsPlainHeight(v, x);
    // RoundToLong's two sums, x + 0.500000001 or (x - 0.5) - 0.000000001, as two additions of chosen
    // terms (the second is 0 for x >= 0, which leaves the first sum as it is).
    const bool negative = x < 0;
    const double r = (x + (negative ? -0.5 : 0.500000001)) - (negative ? 0.000000001 : 0.0);
    const std::uint64_t keep = 0 - static_cast<std::uint64_t>(plain);
    p[i] = static_cast<LONG>(std::bit_cast<double>(std::bit_cast<std::uint64_t>(r) & keep));
    const std::int32_t k = FloatOrderKey(u), keep32 = static_cast<std::int32_t>(keep);
    lowest = std::min(lowest, (k & keep32) | (INT32_MAX & ~keep32));
    highest = std::max(highest, (k & keep32) | (INT32_MIN & ~keep32));
    nOdd += static_cast<size_t>(1 + static_cast<std::int64_t>(keep));  // keep is 0 or -1
  }
  lo = lowest;
  hi = highest;
  return nOdd;
}

CKXMatrix16* MakeFloatStudiable(int nx, int ny, CFile& file, const TPluHeader& h) {
  auto m = std::make_unique<CKXMatrix16>(nx, ny);
  // Made at the first point not measured: most grids have none.
  std::unique_ptr<CMask> mask;
  LONG* p = m->GetSamples();
  std::int32_t lo = INT32_MAX, hi = INT32_MIN;
  TSampleStats stats;
  // The rows are read from the file a block at a time, so that no copy of the whole grid is held, and
  // their statistics are taken while they are in the cache. The grid's size was checked against the
  // file's: a short block means that the file shrank while read.
  const size_t nRowBytes = 4 * static_cast<size_t>(nx);
  const int nBlockRows = static_cast<int>(std::clamp<size_t>((size_t(256) << 10) / nRowBytes, 1, static_cast<size_t>(ny)));
  std::vector<BYTE> block(nBlockRows * nRowBytes);
  for (int j = 0; j < ny; ++j, p += nx) {
    const int nInBlock = j % nBlockRows;
    if (nInBlock == 0) {
      const size_t nWanted = static_cast<size_t>(std::min(nBlockRows, ny - j)) * nRowBytes;
      if (ReadUpTo(file, block.data(), nWanted) != nWanted) ReaderFailTruncated("PLU grid");
    }
    const BYTE* b = block.data() + static_cast<size_t>(nInBlock) * nRowBytes;
    if (ConvertPlainRow(b, nx, p, lo, hi) == 0) {
      stats.Add(p, static_cast<size_t>(nx));
      continue;
    }
    // The row's plain heights are converted and counted in lo and hi: only the points left (at 0)
    // take the reading in order.
    for (int i = 0; i < nx; ++i) {
      if (p[i] != 0) continue;
      const BYTE* q = b + 4 * static_cast<size_t>(i);
      const double v = std::bit_cast<float>(static_cast<std::uint32_t>(q[0] | q[1] << 8 | q[2] << 16) |
                                            static_cast<std::uint32_t>(q[3]) << 24);
      if (IsPlainHeight(v, v * 1000.0)) continue;
      // The marker, and values that are no number, are points not measured.
      if (!std::isfinite(v) || IsNotMeasuredMarker(v)) {
        if (!mask) mask.reset(NewMeasuredMask(nx, ny));
        mask->Cell(i, j) = MASK_NOT_MEASURED;
        continue;
      }
      // Beyond the bounds RoundSampleChecked fails with its words.
      const double x = v * 1000.0;
      if (!(x < 2147483647.0 && x > -2147483648.0)) p[i] = RoundSampleChecked(x, "PLU height");
      else p[i] = RoundToLong(x);
      const std::int32_t k = FloatOrderKey(std::bit_cast<std::uint32_t>(static_cast<float>(v)));
      lo = std::min(lo, k);
      hi = std::max(hi, k);
    }
    if (mask) stats.AddMeasured(p, mask->GetCells() + mask->CellIndex(0, j), static_cast<size_t>(nx));
    else stats.Add(p, static_cast<size_t>(nx));
  }
  if (mask) m->SetMask(mask.release());
  SetUnits(*m, h, h.nDataType == 0 ? CString(u"% GL") : CString(u"um"));
  m->SetStep(3, h.nDataType == 0 ? GreyLevelStep(stats.nCount ? double(FloatOfOrderKey(hi)) - double(FloatOfOrderKey(lo)) : 0.0) : 0.001);
  m->SetAxisOffset(1, h.dXOffset);
  m->SetAxisOffset(2, h.dYOffset);
  m->SetAxisOffset(3, h.dZOffset);
  // The compaction sets the range from the statistics gathered above; a grid with no measured point,
  // or a flat one, takes the passes that mark it as having no usable heights.
  if (stats.nCount && stats.lo != stats.hi) {
    m->CompactZRangeOfStats(stats, CurrentComputationContext());
  } else {
    m->RecomputeZRange();
    m->CompactZRange(CurrentComputationContext());
  }
  return m.release();
}

CKXMatrix16* MakeColourStudiable(int nx, int ny, CByteReader& r, const TPluHeader& h) {
  auto m = std::make_unique<CKXMatrix16>(nx, ny);
  LONG* p = m->GetSamples();
  for (size_t k = 0; k < size_t(nx) * ny; ++k) {
    const int b0 = r.ReadU8(), b1 = r.ReadU8(), b2 = r.ReadU8();
    p[k] = (b0 + b1 + b2) * 256 / 3;
  }
  m->RecomputeZRange();
  SetUnits(*m, h, u"% GL");
  m->SetStep(3, GreyLevelStep(double(m->GetZMax()) - m->GetZMin()));
  return m.release();
}

int Load(const CString& strPath, CObArray& studiables, BOOL bNonInteractive, int nMultiLayerMode) {
  const std::unique_ptr<CFile> pFile = OpenReaderFile(strPath);
  if (pFile->GetLength() > READER_MAX_FILE_BYTES) ReaderFailTooLarge("file");
  std::vector<BYTE> head(PLU_HEADER_BYTES + 8);
  if (ReadUpTo(*pFile, head.data(), head.size()) != head.size()) ReaderFailTruncated("PLU header");
  CByteReader r(head);
  const TPluHeader h = ReadHeader(r);
  if (h.nDataType == 4 || h.nDataType > 5 || h.nDataType < 0) {
    SpyLogPrintf(u"ERROR: Data type not supported in PLU file.\n");
    ReaderFailUnsupported("PLU data type");
  }
  r.Seek(PLU_HEADER_BYTES);
  const int ny = r.ReadI32LE();
  const int nx = r.ReadI32LE();
  uint64_t nRemaining = pFile->GetLength() - head.size();
  CheckGridSize(nx, ny, 4, nRemaining, "PLU grid");
  nRemaining -= 4 * static_cast<uint64_t>(nx) * static_cast<uint64_t>(ny);
  // Built into owned pointers: the caller's array gets all of them or nothing.
  std::vector<std::unique_ptr<CKXMatrix16>> layers;
  layers.emplace_back(MakeFloatStudiable(nx, ny, *pFile, h));
  if (h.nDataType != 2 && !bNonInteractive && h.nColourImages > 0 && nMultiLayerMode != 0)
    for (int k = 0; k < h.nColourImages; ++k) {
      CheckGridSize(nx, ny, 3, nRemaining, "PLU colour image");
      std::vector<BYTE> image(3 * static_cast<size_t>(nx) * static_cast<size_t>(ny));
      nRemaining -= image.size();
      if (ReadUpTo(*pFile, image.data(), image.size()) != image.size()) ReaderFailTruncated("PLU colour image");
      CByteReader ir(image);
      layers.emplace_back(MakeColourStudiable(nx, ny, ir, h));
    }
  const CString strName = NameFromFilePath(strPath);
  for (size_t k = 0; k < layers.size(); ++k) {
    CKXMatrix16& m = *layers[k];
    m.SetFilePath(strPath);
    if (m.GetName().IsEmpty()) {
      CString s;
      s.Format(u"%s-%d", strName.GetString(), int(k + 1));
      m.SetName(s);
    }
    if (k == 0) m.SetComment(CString(h.strComment.c_str()));
    m.SetDateFromTime(h.nTime);
  }
  for (auto& m : layers) studiables.Add(m.release());
  return 1;
}

}  // namespace

BOOL IsLumivetoPluFile(const CString& strPath) { return HasFileExtension(strPath, u".PLU") ? TRUE : FALSE; }

int LoadLumivetoPluFile(const CString& strPath, CObArray& studiables, BOOL bNonInteractive, int nMultiLayerMode) {
  return GuardLoad("LoadLumivetoPluFile", strPath, [&] { return Load(strPath, studiables, bNonInteractive, nMultiLayerMode); });
}

#include "DsbbFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "ByteStream.h"
#include "KXMatrix16.h"
#include "Mask.h"
#include "ReaderCore.h"

namespace {

constexpr size_t DSBB_HEADER_BYTES = 56;
constexpr int DSBB_MAX_SIDE = 16000;
// One Z step is a hundred-thousandth of the Z range.
constexpr double DSBB_LEVELS = 100000.0;

CKXMatrix16* LoadDsbb(const CString& strPath) {
  const std::vector<BYTE> data = ReadWholeFile(strPath);
  if (data.size() < DSBB_HEADER_BYTES) ReaderFailTruncated("DSBB header");
  if (std::memcmp(data.data(), "DSBB", 4) != 0) ReaderFailNotFormat("DSBB");
  CByteReader r(data);
  r.Seek(4);
  const int nx = r.ReadI16LE();
  const int ny = r.ReadI16LE();
  if (nx < 4 || nx > DSBB_MAX_SIDE) ReaderFailBadValue("DSBB nx");
  if (ny < 2 || ny > DSBB_MAX_SIDE) ReaderFailBadValue("DSBB ny");
  double v[6];
  for (double& d : v) d = r.ReadF64LE();
  // Heights missing from the file fail: the data must hold every one.
  CheckGridSize(nx, ny, 4, r.Remaining(), "DSBB heights");
  const double dXStep = (v[1] - v[0]) / (nx - 1), dYStep = (v[3] - v[2]) / (ny - 1);
  if (!std::isfinite(dXStep) || !(dXStep > 0) || !std::isfinite(dYStep) || !(dYStep > 0))
    ReaderFailBadValue("DSBB X and Y ranges");
  const size_t n = static_cast<size_t>(nx) * ny;
  std::vector<float> heights(n);
  for (float& h : heights) h = r.ReadF32LE();
  // The scale comes from the Z range; without one (equal or not finite bounds) from the heights,
  // and a flat surface keeps a range of 1.
  double dRange = v[5] - v[4];
  if (!std::isfinite(dRange) || dRange <= 0) {
    float lo = 0, hi = 0;
    bool bAny = false;
    for (float h : heights)
      if (std::isfinite(h)) {
        lo = bAny ? std::min(lo, h) : h;
        hi = bAny ? std::max(hi, h) : h;
        bAny = true;
      }
    dRange = bAny && hi > lo ? double(hi) - double(lo) : 1.0;
  }
  auto m = std::make_unique<CKXMatrix16>(nx, ny);
  std::unique_ptr<CMask> mask(NewMeasuredMask(nx, ny));
  LONG* p = m->GetSamples();
  for (size_t k = 0; k < n; ++k) {
    // Heights stay absolute: the low bound is not subtracted. A height that is no number is a
    // point not measured.
    if (!std::isfinite(heights[k])) {
      p[k] = 0;
      mask->Cell(static_cast<int>(k % nx), static_cast<int>(k / nx)) = MASK_NOT_MEASURED;
      continue;
    }
    p[k] = RoundSampleChecked(heights[k] * DSBB_LEVELS / dRange, "DSBB height");
  }
  AttachMaskIfNeeded(*m, mask.release());
  m->SetStep(1, dXStep);
  m->SetStep(2, dYStep);
  m->SetStep(3, dRange / DSBB_LEVELS);
  m->SetStepUnit(3, m->GetLengthUnit(3));
  m->SetUnitRatio(3, 1.0);
  FinishMatrix(*m, strPath);
  return m.release();
}

}  // namespace

BOOL IsDsbbFile(const CString& strPath) {
  return GuardDetect([&] {
    const std::vector<BYTE> head = ReadFileHead(strPath, 4);
    return head.size() == 4 && std::memcmp(head.data(), "DSBB", 4) == 0;
  });
}

CKXMatrix16* LoadDsbbFile(const CString& strPath) {
  return GuardLoad("LoadDsbbFile", strPath, [&] { return LoadDsbb(strPath); });
}

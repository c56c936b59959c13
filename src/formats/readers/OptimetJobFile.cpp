/*
 * Turns a binary file of float heights into a surface with a mask. A first pass over the heights
 * finds the range of the measured ones, which sets the scale; a second writes the samples, gives
 * unmeasured points a marker value and marks them in the mask. Detection compares just the first
 * three bytes, while loading also checks sizes, counts and steps.
 */
#include "OptimetJobFile.h"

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

constexpr size_t JOB_DATA_OFFSET = 632;
constexpr double JOB_LEVELS = 32000.0;

CKXMatrix16* LoadJob(const CString& strPath) {
  const std::vector<BYTE> data = ReadWholeFile(strPath);
  if (data.size() < JOB_DATA_OFFSET) ReaderFailTruncated("job header");
  if (std::memcmp(data.data(), "Job", 3) != 0) ReaderFailNotFormat("job");
  CByteReader r(data);
  r.Seek(4);
  const int32_t nQualifier = r.ReadI32LE();
  r.Seek(288);
  const float fXLength = r.ReadF32LE();
  r.Seek(296);
  const float fYLength = r.ReadF32LE();
  // The counts follow the Y length directly, at offsets 300 and 304, so the order of these reads
  // matters.
  const int32_t nx = r.ReadI32LE(), ny = r.ReadI32LE();
  r.Seek(350);
  const int nUnitCode = r.ReadU8();
  // The steps divide by n - 1.
  if (nx < 2 || ny < 2) ReaderFailBadValue("job counts");
  r.Seek(JOB_DATA_OFFSET);
  CheckGridSize(nx, ny, 4, r.Remaining(), "job heights");
  const float fXStep = fXLength / float(nx - 1), fYStep = fYLength / float(ny - 1);
  CheckPositiveStep(fXStep, "job X step");
  CheckPositiveStep(fYStep, "job Y step");

  const size_t n = static_cast<size_t>(nx) * ny;
  std::vector<float> heights(n);
  float lo = 0, hi = 0;
  bool bAny = false;
  // Above -1 is measured; a value that is no finite number is not.
  auto measured = [](float v) { return std::isfinite(v) && v > -1.0f; };
  for (float& v : heights) {
    v = r.ReadF32LE();
    if (!measured(v)) continue;
    // The first measured value starts both limits, so the initial 0 does not enter the range.
    lo = bAny ? std::min(lo, v) : v;
    hi = bAny ? std::max(hi, v) : v;
    bAny = true;
  }
  if (!bAny) ReaderFailBadValue("job heights (none measured)");
  const double dRange = double(hi) - double(lo);
  // A flat surface: samples 0 with its height as the Z offset.
  const double dScale = dRange > 0 ? JOB_LEVELS / dRange : 0.0;
  // Heights from 1 to 3 scale by 16000 to samples from 16000 to 48000, and the marker becomes
  // 48002. Adding 2 keeps it above the highest sample even if that one rounds up.
  const double dMarker = dRange > 0 ? std::trunc(double(hi) * dScale) + 2 : 2;
  const LONG marker = RoundSampleChecked(dMarker, "job heights");
  auto m = std::make_unique<CKXMatrix16>(nx, ny);
  std::unique_ptr<CMask> mask(NewMeasuredMask(nx, ny));
  LONG* p = m->GetSamples();
  for (size_t k = 0; k < n; ++k) {
    if (measured(heights[k])) {
      // Samples keep their distance from zero, so only a flat surface needs a Z offset. A narrow
      // range far from zero makes them large, hence the checked rounding.
      p[k] = RoundSampleChecked(heights[k] * dScale, "job height");
    } else {
      p[k] = marker;
      mask->Cell(static_cast<int>(k % nx), static_cast<int>(k / nx)) = MASK_NOT_MEASURED;
    }
  }
  m->SetMask(mask.release());
  const bool bMicrometres = nUnitCode == 1 || (nUnitCode == 2 && nQualifier <= 126);
  const CString strUnit = bMicrometres ? CString(u"µm") : CString(u"mm");
  const float fZStep = dRange > 0 ? float(dRange) / 32000.0f * (nUnitCode == 1 ? 25.4f : 1.0f) : 1.0f;
  const double steps[] = {fXStep, fYStep, fZStep};
  for (SHORT axis : {SHORT(1), SHORT(2), SHORT(3)}) {
    m->SetLengthUnit(axis, strUnit);
    m->SetStepUnit(axis, strUnit);
    m->SetUnitRatio(axis, 1.0);
    m->SetStep(axis, steps[axis - 1]);
  }
  if (dRange <= 0) m->SetAxisOffset(3, hi);
  FinishMatrix(*m, strPath);
  return m.release();
}

}  // namespace

BOOL IsOptimetJobFile(const CString& strPath) {
  return GuardDetect([&] {
    const std::vector<BYTE> head = ReadFileHead(strPath, 3);
    // The size is compared first so that memcmp does not read past a shorter head.
    return head.size() == 3 && std::memcmp(head.data(), "Job", 3) == 0;
  });
}

CKXMatrix16* LoadOptimetJobFile(const CString& strPath) {
  return GuardLoad("LoadOptimetJobFile", strPath, [&] { return LoadJob(strPath); });
}

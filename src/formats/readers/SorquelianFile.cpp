/*
 * Recognises a surface by its leading signature and loads it as an integer matrix with a mask for
 * the cells without a finite height. Detection reads just the signature; loading does not look at
 * it again. The header's unit scales the X and Y steps to µm and the heights to nm. A first pass
 * over the heights finds their range, on which the samples, the Z step and the Z offset of the
 * second part all depend.
 */
#include "SorquelianFile.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ByteStream.h"
#include "KXMatrix16.h"
#include "Mask.h"
#include "ReaderCore.h"
#include "Utilities.h"

namespace {

constexpr char SORQUELIAN_SIGNATURE[] = "SorquelianFormatFile";
constexpr size_t SORQUELIAN_SIGNATURE_LENGTH = 20;
constexpr size_t SORQUELIAN_HEADER = 512;
constexpr double SORQUELIAN_LEVELS = 16000.0;

bool HasSignature(std::span<const BYTE> head) {
  return head.size() >= SORQUELIAN_SIGNATURE_LENGTH &&
         std::memcmp(head.data(), SORQUELIAN_SIGNATURE, SORQUELIAN_SIGNATURE_LENGTH) == 0;
}

CKXMatrix16* Load(const CString& strPath) {
  const std::vector<BYTE> data = ReadWholeFile(strPath);
  if (data.size() < SORQUELIAN_HEADER) ReaderFailTruncated("Sorquelian header");
  CByteReader r(data);
  r.Seek(36);
  std::string unit;
  for (int k = 0; k < 4; ++k) {
    const char c = static_cast<char>(r.ReadU8());
    // Padding is dropped so that "mm" followed by blanks or zero bytes still compares equal to
    // "mm".
    if (c != ' ' && c != '\0') unit.push_back(c);
  }
  const int64_t nx = r.ReadI32LE();
  const int64_t ny = r.ReadI32LE();
  double dXStep = r.ReadF32LE();
  double dYStep = r.ReadF32LE();
  // Z step: nm per unit of the samples.
  double dZUnit = 1.0;
  if (unit == "mm") {
    // 1 mm is 1000 µm in X and Y but 1000000 nm in Z; a unit other than "mm" and "in" leaves the
    // values as stored.
    dXStep *= 1000, dYStep *= 1000, dZUnit = 1000000;
  } else if (unit == "in") {
    dXStep *= 25400, dYStep *= 25400, dZUnit = 25400000;
  }
  if (!std::isfinite(dXStep) || !std::isfinite(dYStep)) ReaderFailBadValue("Sorquelian steps");
  CheckGridSize(nx, ny, 4, data.size() - SORQUELIAN_HEADER, "Sorquelian samples");
  const size_t nCount = static_cast<size_t>(nx) * static_cast<size_t>(ny);

  // The range comes from the finite samples themselves, so that a surface far from 0 keeps its
  // relief over the 16000 levels; the others are non-measured.
  std::vector<float> values(nCount);
  r.Seek(SORQUELIAN_HEADER);
  double lo = 0, hi = 0;
  bool bAny = false;
  for (float& v : values) {
    v = r.ReadF32LE();
    if (!std::isfinite(v)) continue;
    // The first finite height seeds both bounds, otherwise the initial 0 would enter the range of
    // a surface lying wholly above or below it.
    if (!bAny) lo = hi = v, bAny = true;
    lo = std::min<double>(lo, v);
    hi = std::max<double>(hi, v);
  }
  if (!bAny) ReaderFailBadValue("Sorquelian heights (none measured)");
  const double dRange = hi - lo;
  if (!std::isfinite(dRange)) ReaderFailBadValue("Sorquelian heights");

  const int nx32 = static_cast<int>(nx);
  auto m = std::make_unique<CKXMatrix16>(nx32, static_cast<int>(ny));
  SetMetricAxes(*m);  // the format's steps are metric
  std::unique_ptr<CMask> mask(NewMeasuredMask(nx32, static_cast<int>(ny)));
  LONG* p = m->GetSamples();
  for (size_t k = 0; k < nCount; ++k) {
    if (!std::isfinite(values[k])) {
      p[k] = 0;
      mask->Cell(static_cast<int>(k % nx), static_cast<int>(k / nx)) = MASK_NOT_MEASURED;
    } else {
      // With heights from 2 to 10, a height of 4 gives (4 - 2) / 8 * 16000 = 4000; the Z step of 8
      // / 16000 units turns that back into 2 above the lowest. A flat surface has no range to
      // divide by.
      p[k] = dRange != 0 ? SaturatedLong(std::trunc((values[k] - lo) / dRange * SORQUELIAN_LEVELS)) : 0;
    }
  }
  AttachMaskIfNeeded(*m, mask.release());
  m->SetStep(1, dXStep);
  m->SetStep(2, dYStep);
  m->SetStep(3, dRange != 0 ? dZUnit * dRange / SORQUELIAN_LEVELS : dZUnit);
  // The lowest height as the Z offset keeps heights absolute.
  const double dRatio = m->GetUnitRatio(3);
  // Sample 0 stands for lo, so lo is the offset, taken to nm and then divided by the axis ratio.
  if (dRatio != 0) m->SetAxisOffset(3, dZUnit * lo / dRatio);
  FinishMatrix(*m, strPath);
  return m.release();
}

}  // namespace

BOOL IsSorquelianFile(const CString& strPath) {
  return GuardDetect([&] { return HasSignature(ReadFileHead(strPath, SORQUELIAN_SIGNATURE_LENGTH)); });
}

CKXMatrix16* LoadSorquelianFile(const CString& strPath) {
  return GuardLoad("LoadSorquelianFile", strPath, [&] { return Load(strPath); });
}

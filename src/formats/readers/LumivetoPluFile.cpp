#include "LumivetoPluFile.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Array.h"
#include "ByteStream.h"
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

CKXMatrix16* MakeFloatStudiable(int nx, int ny, CByteReader& r, const TPluHeader& h) {
  auto m = std::make_unique<CKXMatrix16>(nx, ny);
  std::unique_ptr<CMask> mask(NewMeasuredMask(nx, ny));
  LONG* p = m->GetSamples();
  double lo = 0, hi = 0;
  bool bAny = false;
  // The grid's size was checked against the bytes left: the rows are read in place.
  const size_t nRowBytes = 4 * static_cast<size_t>(nx);
  for (int j = 0; j < ny; ++j) {
    const BYTE* b = r.Current();
    r.Skip(nRowBytes);
    for (int i = 0; i < nx; ++i, ++p, b += 4) {
      const double v = std::bit_cast<float>(static_cast<std::uint32_t>(b[0] | b[1] << 8 | b[2] << 16) |
                                            static_cast<std::uint32_t>(b[3]) << 24);
      // The marker, and values that are no number, are points not measured.
      if (!std::isfinite(v) || IsNotMeasuredMarker(v)) {
        *p = 0;
        mask->Cell(i, j) = MASK_NOT_MEASURED;
        continue;
      }
      // RoundSampleChecked's bounds, checked here; it fails with its words beyond them.
      const double x = v * 1000.0;
      *p = x < 2147483647.0 && x > -2147483648.0 ? RoundToLong(x) : RoundSampleChecked(x, "PLU height");
      lo = bAny ? std::min(lo, v) : v;
      hi = bAny ? std::max(hi, v) : v;
      bAny = true;
    }
  }
  AttachMaskIfNeeded(*m, mask.release());
  SetUnits(*m, h, h.nDataType == 0 ? CString(u"% GL") : CString(u"um"));
  m->SetStep(3, h.nDataType == 0 ? GreyLevelStep(hi - lo) : 0.001);
  m->SetAxisOffset(1, h.dXOffset);
  m->SetAxisOffset(2, h.dYOffset);
  m->SetAxisOffset(3, h.dZOffset);
  m->RecomputeZRange();
  m->CompactZRange();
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
  const std::vector<BYTE> data = ReadWholeFile(strPath);
  if (data.size() < PLU_HEADER_BYTES + 8) ReaderFailTruncated("PLU header");
  CByteReader r(data);
  const TPluHeader h = ReadHeader(r);
  if (h.nDataType == 4 || h.nDataType > 5 || h.nDataType < 0) {
    SpyLogPrintf(u"ERROR: Data type not supported in PLU file.\n");
    ReaderFailUnsupported("PLU data type");
  }
  r.Seek(PLU_HEADER_BYTES);
  const int ny = r.ReadI32LE();
  const int nx = r.ReadI32LE();
  CheckGridSize(nx, ny, 4, r.Remaining(), "PLU grid");
  // Built into owned pointers: the caller's array gets all of them or nothing.
  std::vector<std::unique_ptr<CKXMatrix16>> layers;
  layers.emplace_back(MakeFloatStudiable(nx, ny, r, h));
  if (h.nDataType != 2 && !bNonInteractive && h.nColourImages > 0 && nMultiLayerMode != 0)
    for (int k = 0; k < h.nColourImages; ++k) {
      CheckGridSize(nx, ny, 3, r.Remaining(), "PLU colour image");
      layers.emplace_back(MakeColourStudiable(nx, ny, r, h));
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

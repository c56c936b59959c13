/*
 * Reads a scan whose header comes in two layouts: single-precision numbers below version 500,
 * doubles from 500 on. Load brings both into one THeader, checks it, then scales the unsigned
 * counts so that none exceeds 32000 and divides the Z step by the same factor to keep the physical
 * heights. Detection looks at the file extension alone, so a wrong file is first noticed by the
 * checks in Load.
 */
#include "TopometrixFile.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "ByteStream.h"
#include "KXMatrix16.h"
#include "ReaderCore.h"
#include "Utilities.h"

namespace {

constexpr int TOPOMETRIX_DOUBLE_LAYOUT = 500;
constexpr int64_t TOPOMETRIX_MAX_NX = 16000;
constexpr int64_t TOPOMETRIX_MAX_NY = 1000000;
constexpr uint16_t TOPOMETRIX_MAX_STORED = 32000;

// Wide types hold either layout without loss, and the counts stay in 64 bits until their limits
// have been checked.
struct THeader {
  int64_t nx = 0, ny = 0;
  double x0 = 0, x1 = 0, y0 = 0, y1 = 0, dZPerCount = 0;
  int nZCode = 0, nXYCode = 0;
};

const char16_t* XYUnit(int nCode) {
  switch (nCode) {
    case 0: return u"nA";
    case 1: return u"ang";
    case 2: return u"nm";
    default: return u"µm";
  }
}
// The codes do not mean the same as in XYUnit: ang is 2 here but 1 there, and an unlisted code
// gives nm here but µm there.
const char16_t* ZUnit(int nCode) {
  switch (nCode) {
    case 0: return u"nA";
    case 2: return u"ang";
    case 3: return u"µm";
    default: return u"nm";
  }
}

CKXMatrix16* Load(const CString& strPath) {
  const std::vector<BYTE> data = ReadWholeFile(strPath);
  CByteReader r(data);
  r.Seek(256);
  const int nVersion = r.ReadI32LE();
  const int64_t nDataOffset = r.ReadI32LE();
  THeader h;
  if (nVersion < TOPOMETRIX_DOUBLE_LAYOUT) {
    r.Seek(406);
    // The number of lines is stored before the number of points per line, in both layouts.
    h.ny = r.ReadI32LE();
    h.nx = r.ReadI32LE();
    r.Seek(418);
    h.x0 = r.ReadF32LE();
    h.x1 = r.ReadF32LE();
    h.y0 = r.ReadF32LE();
    h.y1 = r.ReadF32LE();
    h.dZPerCount = r.ReadF32LE();
    r.Seek(446);
  } else {
    r.Seek(604);
    h.ny = r.ReadI32LE();
    h.nx = r.ReadI32LE();
    r.Seek(616);
    h.x0 = r.ReadF64LE();
    h.x1 = r.ReadF64LE();
    h.y0 = r.ReadF64LE();
    h.y1 = r.ReadF64LE();
    h.dZPerCount = r.ReadF64LE();
    r.Seek(668);
  }
  // Both branches leave the reader at the unit codes, 446 or 668, with the Z code first. A change
  // to either layout must keep that final seek.
  h.nZCode = r.ReadI16LE();
  h.nXYCode = r.ReadI16LE();

  // One line is refused as the format always did; one column would divide its X range by zero.
  if (h.ny < 2 || h.ny > TOPOMETRIX_MAX_NY) ReaderFailBadValue("Topometrix number of lines");
  if (h.nx < 2 || h.nx > TOPOMETRIX_MAX_NX) ReaderFailBadValue("Topometrix points per line");
  // The header gives the positions of the first and the last point: n - 1 steps apart.
  const double dXStep = StepFromRange(h.x1 - h.x0, h.nx, ERangeSpan::INTERVALS, "Topometrix steps");
  const double dYStep = StepFromRange(h.y1 - h.y0, h.ny, ERangeSpan::INTERVALS, "Topometrix steps");
  // StepFromRange is given just the X and Y ranges, so the Z scale needs its own test for infinity
  // and NaN.
  if (!std::isfinite(h.dZPerCount)) ReaderFailBadValue("Topometrix steps");
  // The sign is tested before the cast, and the upper bound keeps the subtraction on the next line
  // from wrapping below zero.
  if (nDataOffset < 0 || static_cast<uint64_t>(nDataOffset) > data.size()) ReaderFailTruncated("Topometrix data offset");
  CheckGridSize(h.nx, h.ny, 2, data.size() - static_cast<uint64_t>(nDataOffset), "Topometrix grid");
  const int nx = static_cast<int>(h.nx), ny = static_cast<int>(h.ny);

  r.Seek(static_cast<size_t>(nDataOffset));
  const size_t nCount = static_cast<size_t>(nx) * ny;
  std::vector<uint16_t> counts(nCount);
  for (uint16_t& c : counts) c = r.ReadU16LE();
  const uint16_t nMax = counts.empty() ? 0 : *std::max_element(counts.begin(), counts.end());
  // A maximum of 64000 gives a factor of 0.5: a count of 1001 is stored as 500 after truncation
  // and the Z step doubles, so it reads back as 1000 original counts. At 32000 or below the factor
  // is 1 and the counts are stored unchanged.
  const double dFactor = nMax > TOPOMETRIX_MAX_STORED ? double(TOPOMETRIX_MAX_STORED) / nMax : 1.0;

  auto m = std::make_unique<CKXMatrix16>(nx, ny);
  LONG* p = m->GetSamples();
  for (size_t k = 0; k < nCount; ++k) p[k] = SaturatedLong(std::trunc(counts[k] * dFactor));

  const CString xyUnit(XYUnit(h.nXYCode)), zUnit(ZUnit(h.nZCode));
  m->SetStep(1, dXStep);
  m->SetStep(2, dYStep);
  m->SetStep(3, h.dZPerCount / dFactor);
  for (SHORT axis : {SHORT(1), SHORT(2), SHORT(3)}) {
    const CString& unit = axis == 3 ? zUnit : xyUnit;
    m->SetStepUnit(axis, unit);
    m->SetLengthUnit(axis, unit);
    m->SetUnitRatio(axis, 1.0);
  }
  FinishMatrix(*m, strPath);
  return m.release();
}

}  // namespace

BOOL IsTopometrixFile(const CString& strPath) {
  return HasFileExtension(strPath, u".TFR") || HasFileExtension(strPath, u".ZFR") ? TRUE : FALSE;
}

CKXMatrix16* LoadTopometrixFile(const CString& strPath) {
  return GuardLoad("LoadTopometrixFile", strPath, [&] { return Load(strPath); });
}

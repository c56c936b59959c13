/*
 * Reads and writes surfaces stored as a 40-byte header and rows of 32-bit floats, starting with
 * the matrix's last row. Loading finds the range of the finite heights, scales them by a power of
 * ten to integer counts and keeps the lowest as the Z offset; points without a finite height are
 * masked. Writing stores the matrix counts as floats and leaves the scale to the Z step. Detection
 * and loading share ReadHeader, but loading is stricter about steps and data type.
 */
#include "Z42MapFile.h"

#include <cmath>
#include <memory>
#include <vector>

#include "ByteStream.h"
#include "KXMatrix16.h"
#include "Mask.h"
#include "MessageBoxes.h"
#include "ReaderCore.h"
#include "SpyLog.h"
#include "Units.h"
#include "WriterCore.h"

namespace {

// 4 bytes skipped, three 4-byte integers and three 8-byte steps.
constexpr size_t Z42_HEADER_BYTES = 40;
constexpr int64_t Z42_MAX_NX = 4000000;
constexpr int64_t Z42_MAX_NY = 16000;

struct TZ42Header {
  int32_t nx = 0, ny = 0, nType = 0;
  double dXStep = 0, dYStep = 0, dZStep = 0;
};

// False for a short header, with h untouched, or for counts out of range, with h already filled.
// Steps and type are left to the callers.
bool ReadHeader(std::span<const BYTE> bytes, TZ42Header& h) {
  if (bytes.size() < Z42_HEADER_BYTES) return false;
  CByteReader r(bytes);
  r.Skip(4);
  h.nx = r.ReadI32LE();
  h.ny = r.ReadI32LE();
  h.nType = r.ReadI32LE();
  h.dXStep = r.ReadF64LE();
  h.dYStep = r.ReadF64LE();
  h.dZStep = r.ReadF64LE();
  return h.nx >= 2 && h.nx <= Z42_MAX_NX && h.ny >= 1 && h.ny <= Z42_MAX_NY;
}

CKXMatrix16* Load(const CString& strPath) {
  const std::vector<BYTE> data = ReadWholeFile(strPath);
  TZ42Header h;
  if (!ReadHeader(data, h)) ReaderFailBadValue("Z42 MAP counts");
  // Steps must give a scale: finite and above 0 (the Y step only between rows).
  CheckPositiveStep(h.dXStep, "Z42 MAP X step");
  if (h.ny > 1) CheckPositiveStep(h.dYStep, "Z42 MAP Y step");
  CheckPositiveStep(h.dZStep, "Z42 MAP Z step");
  if (h.nType == 2) {
    SpyLogPrintf(u"Error: 16-bit MAP file from QRM-Pelzor, not yet implemented.\n");
    ReaderFailUnsupported("Z42 MAP 16-bit data");
  }
  if (h.nType != 4) {
    SpyLogPrintf(u"ERROR: LoadPelzorMapSurface(), unknown datatype (%d)\n", int(h.nType));
    ReaderFailUnsupported("Z42 MAP data type");
  }
  CheckGridSize(h.nx, h.ny, 4, data.size() - Z42_HEADER_BYTES, "Z42 MAP heights");
  CByteReader r(data);
  r.Seek(Z42_HEADER_BYTES);
  const size_t n = static_cast<size_t>(h.nx) * h.ny;
  // Kept as floats first, because the scale depends on the range of all the heights.
  std::vector<float> v(n);
  float lo = 0, hi = 0;
  bool bAny = false;
  for (float& f : v) {
    f = r.ReadF32LE();
    if (!std::isfinite(f)) continue;  // no height: a point not measured
    // The first finite height sets both ends; starting from 0 would stretch the range of heights
    // that lie far from it.
    lo = bAny ? std::min(lo, f) : f;
    hi = bAny ? std::max(hi, f) : f;
    bAny = true;
  }
  if (!bAny) ReaderFailBadValue("Z42 MAP heights (none finite)");
  // Decades of resolution while the range stays below 100000 counts.
  double dFactor = 1, dRange = double(hi) - double(lo), dZStep = h.dZStep;
  // A range of 2.5 is multiplied five times, to 250000, giving a factor of 100000 and a Z step
  // divided by the same. A flat surface has range 0, which no multiplication would raise, so it
  // keeps factor 1.
  while (dRange != 0 && std::abs(dRange) < 100000) {
    dRange *= 10;
    dFactor *= 10;
    dZStep /= 10;
  }
  auto m = std::make_unique<CKXMatrix16>(h.nx, h.ny);
  std::unique_ptr<CMask> mask(NewMeasuredMask(h.nx, h.ny));
  // Counted from the lowest height, which goes to the Z offset: heights far from 0 keep their
  // resolution within 32 bits.
  for (int i = 0; i < h.ny; ++i)
    for (int j = 0; j < h.nx; ++j) {
      const float f = v[static_cast<size_t>(i) * h.nx + j];
      const int row = h.ny - 1 - i;
      if (!std::isfinite(f)) {
        m->At(j, row) = 0;
        mask->Cell(j, row) = MASK_NOT_MEASURED;
        continue;
      }
      // With a lowest height of 10 and a factor of 100000, 12.5 becomes 250000. The subtraction is
      // done in double so that the small difference is not rounded to float.
      m->At(j, row) = RoundSampleChecked(dFactor * (double(f) - lo), "Z42 MAP height");
    }
  AttachMaskIfNeeded(*m, mask.release());
  const CString units[] = {SubstituteMicroSign(u"mm"), SubstituteMicroSign(u"mm"), SubstituteMicroSign(u"µm")};
  // For a single row the Y step was not checked, so 1 replaces whatever the header holds.
  const double steps[] = {h.dXStep, h.ny > 1 ? h.dYStep : 1.0, dZStep};
  for (SHORT axis : {SHORT(1), SHORT(2), SHORT(3)}) {
    m->SetStepUnit(axis, units[axis - 1]);
    m->SetLengthUnit(axis, units[axis - 1]);
    m->SetUnitRatio(axis, 1.0);
    m->SetStep(axis, steps[axis - 1]);
  }
  // The lowest height is in the file's own counts, so it takes the header's Z step and not the
  // divided one.
  m->SetAxisOffset(3, double(lo) * h.dZStep);
  FinishMatrix(*m, strPath);
  return m.release();
}

}  // namespace

BOOL IsZ42MapFile(const CString& strPath) {
  return GuardDetect([&] {
    TZ42Header h;
    // The vector read here is a temporary that lives until ReadHeader returns, and h keeps copies
    // of the values.
    if (!ReadHeader(ReadFileHead(strPath, Z42_HEADER_BYTES), h)) return false;
    return h.dXStep >= 0 && h.dYStep >= 0 && h.dZStep >= 0;  // NaN fails these too
  });
}

CKXMatrix16* LoadPelzorMapSurface(const CString& strPath) {
  return GuardLoad("LoadPelzorMapSurface", strPath, [&] { return Load(strPath); });
}

std::vector<BYTE> BuildZ42MapBytes(const CKXMatrix16& m) {
  const int nx = m.GetNx(), ny = m.GetNy();
  CByteWriter w;
  w.WriteI32LE(4);
  w.WriteI32LE(nx);
  w.WriteI32LE(ny);
  w.WriteI32LE(4);
  // X and Y steps are written in millimetres and the Z step in micrometres, the units Load
  // assigns.
  for (double d : {m.GetStepMm(1), m.GetStepMm(2), m.GetStepMm(3) / UnitToMillimetreFactor(u"µm")})
    w.WriteU64LE(std::bit_cast<uint64_t>(d));
  // Rows are written last first, mirroring Load. A float holds counts exactly up to 16777216 in
  // magnitude.
  for (int i = 0; i < ny; ++i)
    for (int j = 0; j < nx; ++j) w.WriteU32LE(std::bit_cast<uint32_t>(static_cast<float>(m.At(j, ny - 1 - i))));
  return w.Buffer();
}

BOOL SaveZ42MapFile(const CKXMatrix16* pMatrix, const CString& strPath) {
  if (pMatrix == nullptr) return FALSE;
  // WriteFileReplacing reports its own failures; the try is also there for building the buffer,
  // which can run out of memory.
  try {
    return WriteFileReplacing(strPath, BuildZ42MapBytes(*pMatrix));
  } catch (std::exception&) {
  }
  return FALSE;
}

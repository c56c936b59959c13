/*
 * Reads a Phase-Shift surface into a new matrix, with a mask over its unmeasured points. Detection
 * looks at the first two bytes; Load takes the sizes from the fixed header, then moves forward
 * from block to block without going back. The blocks must therefore be sought in the order 101,
 * 201, 501, 551, 301. The scale values gathered on the way become steps in nanometres once the
 * samples are stored.
 */
#include "PhaseShiftMapFile.h"

#include <cmath>
#include <memory>
#include <vector>

#include "ByteStream.h"
#include "KXMatrix16.h"
#include "Mask.h"
#include "ReaderCore.h"

namespace {

bool IsSignature(int16_t n) { return n == 1111 || n == 2222 || n == 4444 || n == 5555; }

// Moves the reader just past the next little-endian occurrence of the block number. A byte that
// fails as the high byte is not tried again as a low byte.
void FindBlock(CByteReader& r, uint16_t nBlock, const char* pszWhat) {
  // Block 301 is 0x012D, so the bytes sought are 2D, then 01.
  const BYTE lo = static_cast<BYTE>(nBlock & 0xFF);
  const BYTE hi = static_cast<BYTE>(nBlock >> 8);
  while (r.Remaining() >= 2) {
    if (r.ReadU8() != lo) continue;
    if (r.ReadU8() == hi) return;
  }
  ReaderFailTruncated(pszWhat);
}

CKXMatrix16* Load(const CString& strPath) {
  const std::vector<BYTE> data = ReadWholeFile(strPath);
  CByteReader r(data);
  if (data.size() < 14) ReaderFailTruncated("Phase-Shift header");
  r.Seek(8);
  const int nx = r.ReadI16LE();
  const int ny = r.ReadI16LE();
  if (r.ReadI16LE() != 52) ReaderFailNotFormat("Phase-Shift MAP");
  // Five length-prefixed fields; the length byte is signed, and zero or a negative value skips
  // nothing.
  for (int k = 0; k < 5; ++k) {
    const int n = r.ReadI8();
    if (n >= 1) r.Skip(static_cast<size_t>(n));
  }
  r.Skip(16);

  FindBlock(r, 101, "Phase-Shift block 101");
  r.ReadF32LE();
  const float a = r.ReadF32LE();
  r.ReadF32LE();
  const float b = r.ReadF32LE();
  FindBlock(r, 201, "Phase-Shift block 201");
  const float c = r.ReadF32LE();
  FindBlock(r, 501, "Phase-Shift block 501");
  const int nType = r.ReadI16LE();
  if (nType != 1 && nType != 4) ReaderFailUnsupported("Phase-Shift data type");
  FindBlock(r, 551, "Phase-Shift block 551");
  r.ReadF32LE();
  const float d = r.ReadF32LE();
  const float e = r.ReadF32LE();

  // A zero C would make every height infinite.
  if (c == 0) ReaderFailBadValue("Phase-Shift Z scale");
  const float fZFactor = b / c * a * 1000.0f;
  // The steps are in nanometres, so e is in millimetres: e = 0.5 and d = 0.25 give 500000 nm in Y
  // and 125000 nm in X.
  const double dYStep = double(e) * 1000000.0;
  const double dXStep = double(e) * 1000000.0 * double(d);
  if (!std::isfinite(fZFactor) || !std::isfinite(dXStep) || !std::isfinite(dYStep) || !(dXStep > 0) ||
      !(dYStep > 0))
    ReaderFailBadValue("Phase-Shift steps");

  FindBlock(r, 301, "Phase-Shift block 301");
  const size_t nWidth = nType == 1 ? 2 : 4;
  CheckGridSize(nx, ny, nWidth, r.Remaining(), "Phase-Shift samples");
  // The largest value of the sample type marks a point without a measurement.
  const LONG marker = nType == 1 ? 32767 : 2147483647;

  auto m = std::make_unique<CKXMatrix16>(nx, ny);
  std::unique_ptr<CMask> mask(NewMeasuredMask(nx, ny));
  LONG* p = m->GetSamples();
  for (int j = 0; j < ny; ++j) {
    for (int i = 0; i < nx; ++i) {
      const LONG v = nType == 1 ? r.ReadI16LE() : r.ReadI32LE();
      *p++ = v;
      if (v == marker) mask->Cell(i, j) = MASK_NOT_MEASURED;
    }
  }
  m->SetMask(mask.release());
  m->RecentreZ(marker, CurrentComputationContext());
  m->SetStep(1, dXStep);
  m->SetStep(2, dYStep);
  // Scales the step the matrix holds after RecentreZ instead of replacing it, so a change made by
  // that call is kept.
  m->SetStep(3, double(fZFactor) * m->GetStep(3));
  for (SHORT axis : {SHORT(1), SHORT(2), SHORT(3)}) {
    m->SetStepUnit(axis, u"nm");
    m->SetLengthUnit(axis, u"µm");
    m->SetUnitRatio(axis, 1000.0);
  }
  FinishMatrix(*m, strPath);
  return m.release();
}

}  // namespace

BOOL IsPhaseShiftMapFile(const CString& strPath) {
  return GuardDetect([&] {
    const std::vector<BYTE> head = ReadFileHead(strPath, 2);
    CByteReader r(head);
    return IsSignature(r.ReadI16LE());
  });
}

CKXMatrix16* LoadPhaseShiftMapFile(const CString& strPath) {
  return GuardLoad("LoadPhaseShiftMapFile", strPath, [&] { return Load(strPath); });
}

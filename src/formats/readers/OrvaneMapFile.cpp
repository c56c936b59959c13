#include "OrvaneMapFile.h"

#include <cmath>
#include <memory>
#include <vector>

#include "ByteStream.h"
#include "KXMatrix16.h"
#include "ReaderCore.h"

namespace {

constexpr size_t ORVANE_HEADER_BYTES = 30;

struct TOrvaneHeader {
  int nWidth = 2;  // bytes per sample
  int nx = 0, ny = 0;
  double dXStep = 0, dYStep = 0, dZStep = 0;  // mm, mm, µm
};

// The header's version and counts; FALSE when the file is none of ours.
bool ReadHeader(std::span<const BYTE> head, TOrvaneHeader& h) {
  if (head.size() < ORVANE_HEADER_BYTES) return false;
  CByteReader r(head);
  const int nVersion = r.ReadI16LE();
  if (nVersion < 0 || nVersion > 299) return false;
  h.nWidth = nVersion < 200 ? 2 : 4;
  h.nx = r.ReadI16LE();
  h.ny = r.ReadI16LE();
  h.dXStep = r.ReadF64LE();
  h.dYStep = r.ReadF64LE();
  h.dZStep = r.ReadF64LE();
  return h.nx >= 1 && h.ny >= 1;
}

// Open intervals that a NaN does not pass either.
bool Inside(double d, double lo, double hi) { return d > lo && d < hi; }

CKXMatrix16* Load(const CString& strPath) {
  CDisableFloatingExceptions guard;
  const std::vector<BYTE> data = ReadWholeFile(strPath);
  TOrvaneHeader h;
  if (!ReadHeader(data, h)) ReaderFailNotFormat("Orvane Tessick MAP");
  CheckPositiveStep(h.dXStep, "Orvane Tessick X step");
  CheckPositiveStep(h.dZStep, "Orvane Tessick Z step");
  if (h.ny >= 2) CheckPositiveStep(h.dYStep, "Orvane Tessick Y step");
  // Every row holds nx samples and the one skipped (the last row's may be missing).
  CheckGridSize(h.nx + 1, h.ny, h.nWidth, data.size() - ORVANE_HEADER_BYTES + h.nWidth, "Orvane Tessick rows");
  auto m = std::make_unique<CKXMatrix16>(h.nx, h.ny);
  for (SHORT axis : {SHORT(1), SHORT(2)}) {
    m->SetStepUnit(axis, u"µm");
    m->SetLengthUnit(axis, u"mm");
    m->SetUnitRatio(axis, 1000.0);
  }
  m->SetStepUnit(3, u"nm");
  m->SetLengthUnit(3, u"µm");
  m->SetUnitRatio(3, 1000.0);
  m->SetStep(1, h.dXStep * 1000.0);
  m->SetStep(2, h.dYStep * 1000.0);
  m->SetStep(3, h.dZStep * 1000.0);
  CByteReader r(data);
  r.Seek(ORVANE_HEADER_BYTES);
  for (int j = 0; j < h.ny; ++j) {
    for (int i = 0; i < h.nx; ++i) m->At(i, j) = h.nWidth == 2 ? r.ReadI16LE() : r.ReadI32LE();
    if (r.Remaining() >= static_cast<size_t>(h.nWidth)) r.Skip(static_cast<size_t>(h.nWidth));
  }
  m->SetFilePath(strPath);
  m->RecomputeZRange();
  // 32-bit samples beyond the headroom the kernels need are brought within it (heights unchanged).
  if (m->GetZMin() < COMPACT_Z_MIN || m->GetZMax() > COMPACT_Z_MAX) m->CompactZRange(CurrentComputationContext());
  if (m->GetName().IsEmpty()) m->SetName(NameFromFilePath(strPath));
  return m.release();
}

}  // namespace

BOOL IsOrvaneTessickMapFile(const CString& strPath) {
  return GuardDetect([&] {
    CDisableFloatingExceptions guard;
    TOrvaneHeader h;
    if (!ReadHeader(ReadFileHead(strPath, ORVANE_HEADER_BYTES), h)) return false;
    return Inside(h.dXStep, 1e-8, 10000) && h.dYStep < 10000 && (h.ny < 2 || h.dYStep > 1e-8) &&
           Inside(h.dZStep, 0.00001, 10000);
  });
}

CKXMatrix16* LoadOrvaneTessickMapFile(const CString& strPath) {
  return GuardLoad("LoadOrvaneTessickMapFile", strPath, [&] { return Load(strPath); });
}

/*
 * Loads a height grid from a little-endian binary file that keeps its type, sizes and scales at
 * fixed offsets. Signature and version are checked first, by the same test that detection uses.
 * Type 1 copies its samples straight into the matrix, while type 2 gathers its measured points in
 * a cloud and has a surface gridded from them.
 */
#include "FdsFile.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "ByteStream.h"
#include "Cloud.h"
#include "KXMatrix16.h"
#include "LoadQuestions.h"
#include "ProxyBarGraph.h"
#include "ReaderCore.h"
#include "ComputationContext.h"

namespace {

constexpr char FDS_SIGNATURE[24] = "fds-file, Version 1.00\x1A";  // and its terminating zero byte
constexpr size_t FDS_HEADER_BYTES = 128;
constexpr int32_t FDS_VERSION = 257;

bool HasSignature(std::span<const BYTE> head) {
  // 104 bytes are the least that hold the 32-bit version at offset 100, which is why detection
  // reads just that much.
  if (head.size() < 104 || std::memcmp(head.data(), FDS_SIGNATURE, sizeof FDS_SIGNATURE) != 0) return false;
  CByteReader r(head);
  r.Seek(100);
  return r.ReadI32LE() == FDS_VERSION;
}

void SetAxisMm(CKXMatrix16& m, SHORT axis, double dStep) {
  m.SetStepUnit(axis, u"mm");
  m.SetLengthUnit(axis, u"mm");
  m.SetUnitRatio(axis, 1.0);
  m.SetStep(axis, dStep);
}

CKXMatrix16* Load(const CString& strPath, const CProxyBarGraph& progress) {
  CLoadWaitCursor wait;
  const std::vector<BYTE> data = ReadWholeFile(strPath);
  // The minimum of 128 bytes covers the type and sizes read next, which end at byte 118.
  if (data.size() < FDS_HEADER_BYTES || !HasSignature(data)) ReaderFailNotFormat("FDS");
  CByteReader r(data);
  r.Seek(108);
  const int nType = r.ReadU16LE();
  r.Seek(112);
  const int nx = r.ReadU16LE();
  r.Seek(116);
  const int ny = r.ReadU16LE();
  if (nType == 1) {
    r.Seek(136);
    const double dXStep = r.ReadF64LE();
    r.Seek(168);
    const double dZStep = r.ReadF64LE();
    r.Seek(192);
    // Sizes are checked against the bytes left before the matrix is allocated: 100 by 50 points
    // need 20000 bytes from offset 192.
    CheckGridSize(nx, ny, 4, r.Remaining(), "FDS records");
    CheckPositiveStep(dXStep, "FDS X step");
    CheckPositiveStep(dZStep, "FDS Z step");
    auto m = std::make_unique<CKXMatrix16>(nx, ny);
    LONG* p = m->GetSamples();
    for (size_t k = 0; k < size_t(nx) * ny; ++k) {
      // The height is the second half of each 4-byte record; the first two bytes are passed over.
      r.Skip(2);
      p[k] = r.ReadI16LE();
    }
    SetAxisMm(*m, 1, dXStep);
    SetAxisMm(*m, 3, dZStep);
    FinishMatrix(*m, strPath);
    return m.release();
  }
  if (nType != 2) ReaderFailUnsupported("FDS data type");
  // The offsets change meaning with the type: 136 holds the Y step here but the X step in type 1,
  // and 168 the X step instead of the Z step.
  r.Seek(136);
  const double dYStep = r.ReadF64LE();
  r.Seek(168);
  const double dXStep = r.ReadF64LE();
  r.Seek(200);
  const double dZStep = r.ReadF64LE();
  r.Seek(212);
  const int lo = r.ReadI16LE(), hi = r.ReadI16LE();
  r.Seek(224);
  CheckGridSize(nx, ny, 2, r.Remaining(), "FDS samples");
  CheckPositiveStep(dXStep, "FDS X step");
  CheckPositiveStep(dYStep, "FDS Y step");
  CheckPositiveStep(dZStep, "FDS Z step");
  if (hi < lo) ReaderFailBadValue("FDS valid range");
  // The first row of the file is the last of the surface; a sample within the limits other than 0
  // is a measured point, at its column and row.
  CCloud cloud(nx * ny);
  // Points are counted from 0, so the test for an empty cloud below sees only those added here.
  cloud.SetCount(0);
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) {
      // The sample is read before it is judged, so a rejected one still moves the reader on to the
      // next cell. With ny = 3, file row 0 goes to surface row 2.
      const int v = r.ReadI16LE();
      if (v >= lo && v <= hi && v != 0) cloud.Add(i, ny - 1 - j, v);
    }
  if (cloud.GetCount() == 0) ReaderFailBadValue("FDS samples (none measured)");
  // The limits are inclusive, hence the + 1: -100 to 100 makes 201 values.
  std::unique_ptr<CKXMatrix16> m(cloud.MakeSurface(nx, ny, hi - lo + 1, 3, progress, TRUE, u"mm", u"mm", u"mm", CurrentComputationContext()));
  if (!m) ReaderFailBadValue("FDS grid");
  // The gridding's steps count columns, rows and samples of the file: each becomes the file's unit.
  SetAxisMm(*m, 1, m->GetStep(1) * dXStep);
  // A single row has no Y spacing to scale. Each axis is scaled just once, because SetAxisMm
  // overwrites the step it is computed from: 2 rows at 0.01 mm become 0.02 mm.
  if (ny > 1) SetAxisMm(*m, 2, m->GetStep(2) * dYStep);
  SetAxisMm(*m, 3, m->GetStep(3) * dZStep);
  FinishMatrix(*m, strPath);
  return m.release();
}

}  // namespace

BOOL IsFdsFile(const CString& strPath) {
  return GuardDetect([&] { return HasSignature(ReadFileHead(strPath, 104)); });
}

CKXMatrix16* LoadFdsFile(const CString& strPath, const CProxyBarGraph& progress) {
  return GuardLoad("LoadFdsFile", strPath, [&] { return Load(strPath, progress); });
}

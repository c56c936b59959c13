/*
 * Reads a Zygo phase map into a matrix with a mask. The loader checks the header, works out the
 * steps from its big-endian fields, then decodes the map row by row, filling samples and mask
 * cells together. Detection shares the header test with the loader, so both accept the same
 * signature, format number and header size.
 */
#include "ZygoDatFile.h"

#include <cmath>
#include <memory>
#include <vector>

#include "ByteStream.h"
#include "KXMatrix16.h"
#include "Mask.h"
#include "ReaderCore.h"
#include "SpyLog.h"
#include "KernelClones.h"

namespace {

constexpr uint32_t ZYGO_SIGNATURE = 0x881B036F;
constexpr int32_t ZYGO_HEADER_SIZE = 834;
constexpr int32_t ZYGO_NOT_MEASURED = 2147483640;

bool HasZygoHeader(CByteReader& r) {
  // These fields take 4 + 2 + 4 bytes, the 10 that IsZygoDatFile reads. They must be read in this
  // order, as each read moves the reader on.
  return r.ReadU32BE() == ZYGO_SIGNATURE && r.ReadI16BE() == 1 && r.ReadI32BE() == ZYGO_HEADER_SIZE;
}

// A row of big-endian samples and its cells, the marked samples not measured, in one pass the
// compiler vectorises.
Q_CLONED_KERNEL_V4 void ReadMapRow(const BYTE* __restrict p, LONG* __restrict row, BYTE* __restrict cells, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const LONG v = static_cast<LONG>(static_cast<uint32_t>(p[4 * i]) << 24 | static_cast<uint32_t>(p[4 * i + 1]) << 16 |
                                     static_cast<uint32_t>(p[4 * i + 2]) << 8 | p[4 * i + 3]);
    row[i] = v;
    // A measured point keeps its cell as it was, so the mask must start out all measured. Samples
    // from 2147483640 up count as not measured.
    cells[i] = v >= ZYGO_NOT_MEASURED ? BYTE(MASK_NOT_MEASURED) : cells[i];
  }
}

CKXMatrix16* Load(const CString& strPath) {
  std::vector<BYTE> storage;
  const std::span<const BYTE> data = ViewWholeFile(strPath, storage);
  CByteReader r(data);
  if (!HasZygoHeader(r)) ReaderFailNotFormat("Zygo");
  // The subtraction of the header size in the grid check below relies on this test.
  if (data.size() < static_cast<size_t>(ZYGO_HEADER_SIZE)) ReaderFailTruncated("Zygo header");
  r.Seek(68);
  const int nx = r.ReadI16BE();
  const int ny = r.ReadI16BE();
  r.Seek(164);
  const double dScale = r.ReadF32BE();
  const double dWavelength = r.ReadF32BE();
  r.Seek(184);
  const double dLateral = r.ReadF32BE();
  r.Seek(218);
  const int nPhaseRes = r.ReadI16BE();
  // A resolution code of 0 keeps 4096 and 1 selects 32768; another code is logged and read with
  // 4096.
  double dR = 4096;
  if (nPhaseRes == 1) {
    dR = 32768;
  } else if (nPhaseRes != 0) {
    SpyLogPrintf(u"ERROR: when trying to read Zygo file %s, unknwon PhaseRes %d.\n", strPath.GetString(), nPhaseRes);
  }
  // Metres become nanometres: a scale of 0.5 and a wavelength of 6.328e-7 give 316.4 / 4096, about
  // 0.0772 nm per count. The lateral step becomes micrometres in the same way.
  const double dZStep = dScale * dWavelength * 1e9 / dR;
  const double dLStep = dLateral * 1e6;
  if (!std::isfinite(dZStep) || !std::isfinite(dLStep)) ReaderFailBadValue("Zygo scale");
  // The map is the last block of the file, after the header.
  CheckGridSize(nx, ny, 4, data.size() - ZYGO_HEADER_SIZE, "Zygo phase map");
  const size_t nCount = static_cast<size_t>(nx) * ny;
  // Counting back from the end skips whatever lies between header and map: a 100 x 50 grid is the
  // last 20000 bytes.
  CByteReader map(data.data() + data.size() - 4 * nCount, 4 * nCount);

  auto m = std::make_unique<CKXMatrix16>(nx, ny);
  std::unique_ptr<CMask> mask(NewMeasuredMask(nx, ny));
  for (int j = 0; j < ny; ++j)
    ReadMapRow(map.ReadSpan(4 * static_cast<size_t>(nx)).data(), m->GetSamples() + static_cast<size_t>(j) * nx,
               mask->GetCells() + mask->CellIndex(0, j), static_cast<size_t>(nx));
  // The matrix takes over the mask here, hence the release.
  m->SetMask(mask.release());
  m->SetStep(3, dZStep);
  m->SetStepUnit(3, u"nm");
  m->SetLengthUnit(3, u"nm");
  m->SetUnitRatio(3, 1.0);
  for (SHORT axis : {SHORT(1), SHORT(2)}) {
    // A lateral step of zero means no calibration, so the axes count pixels with a step of 1.
    const CString unit = dLStep == 0 ? CString(u"pixel") : CString(u"µm");
    m->SetStep(axis, dLStep == 0 ? 1.0 : dLStep);
    m->SetStepUnit(axis, unit);
    m->SetLengthUnit(axis, unit);
    m->SetUnitRatio(axis, 1.0);
  }
  FinishMatrix(*m, strPath);
  m->ApplyUnitPreferences(CurrentComputationContext());
  return m.release();
}

}  // namespace

BOOL IsZygoDatFile(const CString& strPath) {
  return GuardDetect([&] {
    const std::vector<BYTE> head = ReadFileHead(strPath, 10);
    CByteReader r(head);
    return HasZygoHeader(r);
  });
}

CKXMatrix16* LoadZygoDatFile(const CString& strPath) {
  return GuardLoad("LoadZygoDatFile", strPath, [&] { return Load(strPath); });
}

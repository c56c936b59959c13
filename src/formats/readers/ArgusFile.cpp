/*
 * Turns a binary surface file of version 5 or 6 into a new matrix of 32-bit samples. The 16-byte
 * signature picks the version, and with it the geometry layout and the size of a point record. The
 * loader first walks the whole chunk list, keeping the geometry and the data offset, since either
 * may come first, and converts the points only after that. Invalid points get sample 0 and a
 * marked mask cell. Version 6 heights are floats rescaled to the full sample range, so their Z
 * step is corrected once the points are in.
 */
#include "ArgusFile.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "ByteStream.h"
#include "KXMatrix16.h"
#include "Mask.h"
#include "ReaderCore.h"
#include "Utilities.h"
#include "WideVelkHeader.h"

namespace {

constexpr size_t ARGUS_SIGNATURE = 16;
constexpr size_t ARGUS_GEOMETRY = 128;
constexpr size_t ARGUS_INFO_BLOCK = 80;

// 5, 6, or 0 when the signature is neither.
int ArgusVersion(const std::vector<BYTE>& head) {
  if (head.size() < ARGUS_SIGNATURE) return 0;
  const char* p = reinterpret_cast<const char*>(head.data());
  // The version 5 text starts at the second byte and the first byte is not compared, which puts
  // the "5" at index 11; the version 6 text starts at byte 0, with its "6" at index 9.
  if (p[11] == '5') return std::memcmp(p + 1, "ArgusFile 5.0  ", 15) == 0 ? 5 : 0;
  if (p[9] == '6') return std::memcmp(p, "ArgusFile6.", 11) == 0 ? 6 : 0;
  return 0;
}

struct TArgusGeometry {
  int64_t nx = 0, ny = 0;
  double dXLength = 0, dYLength = 0, dZScale = 0, dLow = 0, dHigh = 0;
  int nUnitCode = 0;
};

// The reader is passed by value, so seeking here does not move the caller's. Require covers the
// raw reads through p, which go past the reader's own bounds checks.
TArgusGeometry ReadGeometry(CByteReader r, int nVersion) {
  TArgusGeometry g;
  r.Require(ARGUS_GEOMETRY);
  const BYTE* p = r.Current();
  if (nVersion == 5) {
    g.nx = r.ReadI32LE();
    g.ny = r.ReadI32LE();
    g.dXLength = ReadExtended80(p + 38);
    g.dYLength = ReadExtended80(p + 68);
    g.dZScale = ReadExtended80(p + 98);
    // The two counts have moved the reader 8 bytes on, so this lands on byte 108 of the block
    // wherever the block starts.
    r.Seek(r.Tell() - 8 + 108);
    g.nUnitCode = r.ReadI16LE();
  } else {
    g.nx = r.ReadU16LE();
    g.ny = r.ReadU16LE();
    r.Skip(16);
    g.dXLength = r.ReadF64LE();
    r.Skip(16);
    g.dYLength = r.ReadF64LE();
    g.dLow = r.ReadF64LE();
    g.dHigh = r.ReadF64LE();
    g.dZScale = r.ReadF64LE();
    g.nUnitCode = r.ReadI16LE();
  }
  return g;
}

CKXMatrix16* LoadArgusImpl(const CString& strPath) {
  const std::vector<BYTE> data = ReadWholeFile(strPath);
  const int nVersion = ArgusVersion(data);
  if (nVersion == 0) ReaderFailNotFormat("Argus");
  CByteReader r(data);
  r.Seek(ARGUS_SIGNATURE);
  bool bGeometry = false;
  int64_t nDataOffset = -1;
  TArgusGeometry g;
  // The list must end at a type 0 chunk; running off the file fails the load.
  for (;;) {
    // A chunk header takes 16 bytes: 2 of type, 4 of offset and 10 skipped. The next header
    // follows directly, whatever the offset points to.
    const WORD nType = r.ReadU16LE();
    const int32_t nOffset = r.ReadI32LE();
    r.Skip(10);
    if (nType == 0) break;
    if (nType == 1) {
      // An offset of -1 becomes 4294967295 here and fails in a smaller file; the sign test below
      // stops it in a larger one.
      CheckSpan(uint64_t(uint32_t(nOffset)), ARGUS_GEOMETRY, data.size(), "Argus geometry");
      if (nOffset < 0) ReaderFailBadValue("Argus geometry offset");
      CByteReader block(data);
      block.Seek(static_cast<size_t>(nOffset));
      g = ReadGeometry(block, nVersion);
      bGeometry = true;
    } else if (nType == 2) {
      nDataOffset = nOffset;
    } else if (nType == 5 || nType == 9) {
      // Type 5 spans 400 bytes and type 9 spans 80. Their content is not used, but a block outside
      // the file still fails the load.
      const uint64_t nLength = (nType == 5 ? 5 : 1) * ARGUS_INFO_BLOCK;
      if (nOffset < 0) ReaderFailBadValue("Argus block offset");
      CheckSpan(uint64_t(nOffset), nLength, data.size(), "Argus information block");
    }
  }
  if (!bGeometry) ReaderFailTruncated("Argus geometry");
  if (nDataOffset < 0 || uint64_t(nDataOffset) > data.size()) ReaderFailTruncated("Argus data");
  const size_t nRecord = nVersion == 5 ? 12 : 16;
  CheckGridSize(g.nx, g.ny, nRecord, data.size() - size_t(nDataOffset), "Argus grid");
  if (nVersion == 6 && (!std::isfinite(g.dZScale) || g.dZScale == 0)) ReaderFailBadValue("Argus Z scale");

  VelkObjectHeader header;
  InitDefaultVelkHeader(header);
  header.nXCount = static_cast<LONG>(g.nx);
  header.nYCount = static_cast<LONG>(g.ny);
  header.nXYCount = static_cast<LONG>(g.nx * g.ny);
  double dXY = 1, dZ = 1;
  // The code acts as a power of ten: XY is scaled by 10^(code + 3) and Z by 10^(code + 6), so code
  // 0 gives 1000 and 1e6. Other codes leave both factors at 1.
  switch (g.nUnitCode) {
    case -6: dXY = 0.001; break;
    case -3: dZ = 1000; break;
    case 0: dXY = 1000; dZ = 1e6; break;
    case 3: dXY = 1e6; dZ = 1e9; break;
    default: break;
  }
  header.fXStep = static_cast<float>(static_cast<float>(g.dXLength / double(g.nx)) * dXY);
  header.fYStep = static_cast<float>(static_cast<float>(g.dYLength / double(g.ny)) * dXY);
  header.fZStep = static_cast<float>(static_cast<float>(g.dZScale) * dZ);
  CheckPositiveStep(header.fXStep, "Argus X length");
  CheckPositiveStep(header.fYStep, "Argus Y length");
  if (!std::isfinite(header.fZStep)) ReaderFailBadValue("Argus Z scale");

  auto m = std::make_unique<CKXMatrix16>(static_cast<int>(g.nx), static_cast<int>(g.ny));
  m->FromWideHeader(header);
  std::unique_ptr<CMask> mask(NewMeasuredMask(static_cast<int>(g.nx), static_cast<int>(g.ny)));
  bool bInvalid = false;
  r.Seek(static_cast<size_t>(nDataOffset));
  for (int j = 0; j < g.ny; ++j)
    for (int i = 0; i < g.nx; ++i) {
      // A record gets its own reader, so r moves on by exactly nRecord bytes however few of them
      // are used.
      CByteReader rec(r.ReadSpan(nRecord));
      rec.Skip(8);
      LONG nSample = 0;
      bool bValid;
      if (nVersion == 5) {
        const int32_t v = rec.ReadI32LE();
        bValid = v != 0x7FFFFFFF;
        if (bValid) nSample = v;
      } else {
        const double v = rec.ReadF32LE();
        const BYTE nFlag = rec.ReadU8();
        // NaN compares false to both limits: it is invalid too.
        bValid = v >= g.dLow && v <= g.dHigh && nFlag == 0;
        if (bValid) {
          // The high limit maps onto the largest sample exactly; a scale smaller than the limits'
          // span would go beyond 32 bits: such points are invalid too.
          const double s = (v - g.dLow) / g.dZScale * 2147483647.0;
          bValid = s == 2147483647.0 || IsSampleRepresentable(s);
          if (bValid) nSample = s == 2147483647.0 ? 2147483647 : RoundSampleChecked(s, "Argus height");
        }
      }
      if (!bValid) {
        mask->Cell(i, j) = MASK_NOT_MEASURED;
        bInvalid = true;
      }
      m->At(i, j) = nSample;
    }
  // The factor is 1 / 2147483647 and undoes the scaling of the samples: with a Z scale of 2, a
  // point 1 above the low limit is stored near 1073741824 and reads back as 1 times the unit
  // factor.
  if (nVersion == 6) m->SetStep(3, m->GetStep(3) * 4.656612875245797e-10);
  if (bInvalid) m->SetMask(mask.release());
  FinishMatrix(*m, strPath);
  return m.release();
}

}  // namespace

BOOL IsArgusFile(const CString& strPath) {
  return GuardDetect([&] { return ArgusVersion(ReadFileHead(strPath, ARGUS_SIGNATURE)) != 0; });
}

CKXMatrix16* LoadArgusFile(const CString& strPath) {
  return GuardLoad("LoadArgusFile", strPath, [&] { return LoadArgusImpl(strPath); });
}

/*
 * Recognises and reads a measurement file of fixed binary blocks into a 16-bit surface. Detection
 * and loading share ReadHead, which takes the first two blocks and leaves the reader at the third.
 * The loader then goes strictly forward through the grid size and steps, the version-dependent
 * block, the reserved area, the samples and the mask, so each read or skip must consume its
 * field's exact width. Values are checked before the matrix is allocated, except the offsets,
 * which are checked while the mask is attached.
 */
#include "NanoFocusFile.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ByteStream.h"
#include "KXMatrix16.h"
#include "Mask.h"
#include "ReaderCore.h"
#include "SpyLog.h"

namespace {

// The sizes equal the sums of the field reads: 4 * 4 + 2 * 8 = 32 here, and 20 + 1044 + 260 = 1324
// for the texts of the second block.
constexpr size_t NF_BLOCK1 = 32;
constexpr size_t NF_BLOCK2 = 1324;
constexpr size_t NF_BLOCK3 = 36;
constexpr size_t NF_BLOCK4 = 28;
constexpr size_t NF_RESERVED = 2048;
constexpr const char* NF_VERSION_2 = "OM_MS_2.0";

struct TNanoFocusHead {
  int32_t nDataType = 0, nYFlag = 0, nLowRaw = 0, nHighRaw = 0;
  double dZLow = 0, dZHigh = 0;
  std::string strVersion, strComment, strOperator;
};

// A zero-terminated text in a fixed field.
std::string FixedText(CByteReader& r, size_t n) {
  // All n bytes are read whatever the text's length, so the next field starts in its place.
  // Without a zero, find returns npos and the whole field is kept.
  std::string s = r.ReadString(n);
  return s.substr(0, s.find('\0'));
}

TNanoFocusHead ReadHead(CByteReader& r) {
  TNanoFocusHead h;
  r.Require(NF_BLOCK1);
  h.nDataType = r.ReadI32LE();
  h.nYFlag = r.ReadI32LE();
  h.nLowRaw = r.ReadI32LE();
  h.nHighRaw = r.ReadI32LE();
  h.dZLow = r.ReadF64LE();
  h.dZHigh = r.ReadF64LE();
  // Tested before the second block's length, so a short file of another kind is reported as not
  // this format rather than as truncated.
  if (h.nDataType < 0 || h.nDataType > 4) ReaderFailNotFormat("NanoFocus (data type)");
  if (!r.Has(NF_BLOCK2)) ReaderFailTruncated("NanoFocus header");
  h.strVersion = FixedText(r, 20);
  h.strComment = FixedText(r, 1044);
  h.strOperator = FixedText(r, 260);
  return h;
}

CKXMatrix16* LoadNanoFocusImpl(const CString& strPath) {
  const std::vector<BYTE> data = ReadWholeFile(strPath);
  CByteReader r(data);
  const TNanoFocusHead h = ReadHead(r);
  SpyLogPrintf(u"Trying to read Nanofocus file %s of version %hs.\n", strPath.GetString(), h.strVersion.c_str());

  // These 12 bytes, two 32-bit counts and two doubles make up the 36 bytes of the third block.
  r.Skip(12);
  const int32_t nx = r.ReadI32LE();
  const int32_t ny = r.ReadI32LE();
  const double dXStep = r.ReadF64LE();
  const double dYStep = r.ReadF64LE();
  if (nx < 2) ReaderFailBadValue("NanoFocus nx");
  if (h.nDataType == 0 && ny != 1) ReaderFailBadValue("NanoFocus ny");
  if (h.nDataType == 1 && ny < 2) ReaderFailBadValue("NanoFocus ny");

  double offsets[3] = {};
  bool bMask = false;
  // Other versions have no such block: their reserved area follows the third block directly.
  if (h.strVersion == NF_VERSION_2) {
    for (double& d : offsets) d = r.ReadF64LE();
    bMask = r.ReadU8() == 1;
    r.Skip(3);
  }
  r.Skip(NF_RESERVED);

  if (h.nDataType != 2) {
    SpyLogPrintf(u"ERROR: when loading file %s, unsupported data type.\n", strPath.GetString());
    ReaderFailUnsupported("NanoFocus data type");
  }
  // Each point needs 2 sample bytes, plus 1 when a mask follows: 100 x 50 points with a mask take
  // 15000 bytes.
  CheckGridSize(nx, ny, bMask ? 3 : 2, r.Remaining(), "NanoFocus grid");
  // The difference in 64 bits: the raw values span the whole 32-bit range in a hostile file.
  const int64_t nRawRange = int64_t(h.nHighRaw) - h.nLowRaw;
  if (nRawRange < 1) ReaderFailBadValue("NanoFocus raw range");
  const double dZStep = (h.dZHigh - h.dZLow) / double(nRawRange);
  if (!std::isfinite(dZStep)) ReaderFailBadValue("NanoFocus Z range");
  CheckPositiveStep(dXStep, "NanoFocus X step");
  if (h.nYFlag == 1) CheckPositiveStep(dYStep, "NanoFocus Y step");

  auto m = std::make_unique<CKXMatrix16>(nx, ny);
  LONG* p = m->GetSamples();
  const size_t n = size_t(nx) * size_t(ny);
  for (size_t k = 0; k < n; ++k) p[k] = r.ReadU16LE();
  m->RecomputeZRange();
  m->SetStep(3, dZStep);

  if (bMask) {
    auto mask = std::make_unique<CMask>(nx, ny);
    mask->Fill(MASK_NOT_MEASURED);
    // The mask bytes follow the last sample, in the same row order, so this loop must run after
    // all samples are read.
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i) mask->Cell(i, j) = r.ReadU8() != 0 ? MASK_MEASURED : MASK_NOT_MEASURED;
    m->SetMask(mask.release());
    for (SHORT axis : {SHORT(1), SHORT(2), SHORT(3)}) {
      if (!std::isfinite(offsets[axis - 1])) ReaderFailBadValue("NanoFocus offset");
      m->SetAxisOffset(axis, offsets[axis - 1]);
    }
  }

  m->SetStep(1, dXStep);
  m->SetStepUnit(1, u"nm");
  m->SetLengthUnit(1, u"nm");
  m->SetUnitRatio(1, 1.0);
  // The Y step was checked only under this flag, so it is set only under it.
  if (h.nYFlag == 1) {
    m->SetStep(2, dYStep);
    m->SetStepUnit(2, u"nm");
    m->SetLengthUnit(2, u"nm");
    m->SetUnitRatio(2, 1.0);
  }
  m->SetStepUnit(3, u"um");
  m->SetLengthUnit(3, u"um");
  m->SetUnitRatio(3, 1.0);
  m->SetComment(CString(h.strComment.c_str()));
  m->SetOperatorName(CString(h.strOperator.c_str()));
  FinishMatrix(*m, strPath);
  return m.release();
}

}  // namespace

BOOL IsNanoFocusFile(const CString& strPath) {
  return GuardDetect([&] {
    const std::vector<BYTE> head = ReadFileHead(strPath, NF_BLOCK1 + NF_BLOCK2);
    // ReadHead leaves by a failure on a bad type or a short block, so getting past it is the whole
    // test.
    CByteReader r(head);
    ReadHead(r);
    return true;
  });
}

CKXObject* LoadNanoFocusFile(const CString& strPath) {
  return GuardLoad("LoadNanoFocusFile", strPath, [&]() -> CKXObject* { return LoadNanoFocusImpl(strPath); });
}

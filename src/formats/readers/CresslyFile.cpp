/*
 * Loads two kinds of scanning-probe file and picks between them and the MicroMap kind. LoadImg
 * decodes a binary header, optional texts and 16-bit heights by hand, shifts the heights to start
 * at 0 and chooses the Z unit from the data kind. The bitmap kind gets its pixels from CDIB and
 * its scales from a trailer placed after the bitmap, which ReadCresslyBiiTrailer fetches without
 * reading the whole file. The composite pair at the end runs the detectors in one fixed order, so
 * both functions agree on the kind.
 */
#include "CresslyFile.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "ByteStream.h"
#include "DIB.h"
#include "ImageImport.h"
#include "KXMatrix16.h"
#include "MicroMapFile.h"
#include "ReaderCore.h"

namespace {

constexpr int IMG_MAX_SIDE = 32000;
// Upper bound the detector sets on each of the six 32-bit fields that follow the counts.
constexpr int32_t IMG_MAX_FIELD = 10000000;
constexpr size_t IMG_HEADER = 68;
constexpr size_t IMG_BLOCKS = 31 + 161;
// The last of the trailer's three steps starts at byte 204 and takes 8 bytes, hence 212.
constexpr size_t BII_TRAILER = 212;

CKXMatrix16* LoadImg(const CString& strPath) {
  const std::vector<BYTE> data = ReadWholeFile(strPath);
  if (data.size() < IMG_HEADER) ReaderFailTruncated("IMG header");
  CByteReader r(data);
  // The fixed fields read below end at byte 42, within the 68 bytes just checked.
  r.Seek(4);
  const int version = r.ReadI16LE();
  const int nx = r.ReadU16LE(), ny = r.ReadU16LE();
  r.Seek(22);
  const int32_t xLength = r.ReadI32LE(), yLength = r.ReadI32LE(), zScale = r.ReadI32LE();
  const int kind = r.ReadI16LE();
  r.Seek(40);
  const int gain = r.ReadI16LE();
  if (nx < 1 || nx > IMG_MAX_SIDE || ny < 1 || ny > IMG_MAX_SIDE) ReaderFailBadValue("IMG size");
  if (xLength < 0 || yLength < 0 || zScale < 0) ReaderFailBadValue("IMG lengths");
  // One point or line gives no spacing, and no gain nothing to scale by.
  if (nx < 2 || xLength == 0 || (ny > 1 && yLength == 0)) ReaderFailBadValue("IMG steps");
  if (gain == 0) ReaderFailBadValue("IMG Z gain");
  std::string title, comment;
  r.Seek(IMG_HEADER);
  // From version 256 on, 31 + 161 bytes of text stand before the heights, which then start at byte
  // 260 instead of 68. Both blocks are read whole even when the comment stops early, so the reader
  // ends up on the first height.
  if (version >= 256) {
    // The title drops bytes outside 20 to 127 and goes on, up to 30 characters; the comment ends
    // at the first such byte.
    for (BYTE b : r.ReadBytes(31))
      if (b >= 20 && b <= 127 && title.size() < 30) title.push_back(static_cast<char>(b));
    for (BYTE b : r.ReadBytes(161)) {
      if (b < 20 || b > 127) break;
      comment.push_back(static_cast<char>(b));
    }
  }
  CheckGridSize(nx, ny, 2, r.Remaining(), "IMG heights");
  // Z value of one count before the unit is chosen: a zScale of 8190 with a gain of 2 gives 4095 /
  // 4095 = 1.
  const double k = (double(zScale) / gain) / 4095.0;
  auto m = std::make_unique<CKXMatrix16>(nx, ny);
  // The length spans nx - 1 intervals: 10000 over 101 points gives 1 / 100 = 0.01 a step.
  m->SetStep(1, xLength * 0.0001 / (nx - 1));
  if (ny > 1) m->SetStep(2, yLength * 0.0001 / (ny - 1));
  LONG lo = 0;
  for (int y = 0; y < ny; ++y)
    for (int x = 0; x < nx; ++x) {
      const LONG v = r.ReadI16LE();
      m->At(x, y) = v;
      // The first sample seeds the minimum, so heights that are all positive also come down to 0:
      // 5, 9, 7 become 0, 4, 2.
      if ((x == 0 && y == 0) || v < lo) lo = v;
    }
  LONG* p = m->GetSamples();
  for (int64_t i = 0; i < int64_t(nx) * ny; ++i) p[i] -= lo;
  m->RecomputeZRange();
  switch (kind) {
    case 0:
      m->SetStepUnit(3, u"pA");
      m->SetLengthUnit(3, u"nA");
      m->SetUnitRatio(3, 1000);
      m->SetStep(3, k);
      break;
    case 1:
    // These two kinds keep the matrix's own Z units.
    case 4097: m->SetStep(3, k * 0.1); break;
    case 2:
    case 3:
      m->SetStepUnit(3, u"pN");
      m->SetLengthUnit(3, u"nN");
      m->SetUnitRatio(3, 1000);
      m->SetStep(3, k);
      break;
    case 4099:
      m->SetStepUnit(3, u"");
      m->SetLengthUnit(3, u"");
      m->SetUnitRatio(3, 1000);
      // This kind has a fixed step, so a zero zScale does not fail it below.
      m->SetStep(3, 0.001);
      break;
    default: ReaderFailUnsupported("IMG data kind");
  }
  // A zero Z scale would flatten every height.
  if (!(m->GetStep(3) != 0)) ReaderFailBadValue("IMG Z scale");
  m->SetName(CString::FromUtf8(title));
  m->SetComment(CString::FromUtf8(comment));
  m->ConvertTextsFromOem();
  FinishMatrix(*m, strPath);
  return m.release();
}

}  // namespace

BOOL IsCresslyImgFile(const CString& strPath) {
  if (!HasFileExtension(strPath, u".IMG")) return FALSE;
  return GuardDetect([&] {
    const std::vector<BYTE> head = ReadFileHead(strPath, 34);
    // The counts end at byte 10 and six 4-byte fields follow, which makes 34. Counts of 0 pass
    // here and are refused by LoadImg.
    if (head.size() < 34) return false;
    CByteReader r(head);
    r.Seek(6);
    const int nx = r.ReadI16LE(), ny = r.ReadI16LE();
    if (nx < 0 || nx > IMG_MAX_SIDE || ny < 0 || ny > IMG_MAX_SIDE) return false;
    for (int k = 0; k < 6; ++k) {
      const int32_t v = r.ReadI32LE();
      if (v < 0 || v > IMG_MAX_FIELD) return false;
    }
    return true;
  });
}

CKXMatrix16* LoadCresslyImgFile(const CString& strPath) {
  return GuardLoad("LoadCresslyImgFile", strPath, [&] { return LoadImg(strPath); });
}

BOOL IsCresslyBiiFile(const CString& strPath) { return HasFileExtension(strPath, u".BII") ? TRUE : FALSE; }

BOOL ReadCresslyBiiTrailer(const CString& strPath, TCresslyBiiTrailer& trailer) {
  return GuardDetect([&] {
    uint64_t nLength = 0;
    const std::vector<BYTE> head = ReadFileRange(strPath, 0, 14, &nLength);
    if (head.size() < 14 || head[0] != 'B' || head[1] != 'M') return false;
    CByteReader h(head);
    h.Seek(2);
    // The bitmap header's file size field, at byte 2, tells where the bitmap ends and the trailer
    // begins. The trailer argument is left untouched unless all 212 bytes are there.
    const uint64_t at = h.ReadU32LE();
    const std::vector<BYTE> t = ReadFileRange(strPath, at, BII_TRAILER, &nLength);
    if (t.size() < BII_TRAILER) return false;
    CByteReader r(t);
    r.Seek(108);
    trailer.nx = r.ReadI32LE();
    trailer.ny = r.ReadI32LE();
    r.Seek(188);
    trailer.dXStep = r.ReadF64LE() * 0.001;
    trailer.dYStep = r.ReadF64LE() * 0.001;
    trailer.dZStep = r.ReadF64LE() * 0.001;
    return true;
  });
}

CKXMatrix16* LoadCresslyBiiFile(const CString& strPath) {
  return GuardLoad("LoadCresslyBiiFile", strPath, [&]() -> CKXMatrix16* {
    TCresslyBiiTrailer t;
    if (!ReadCresslyBiiTrailer(strPath, t)) return nullptr;
    // The extents spread over the bitmap's own size: they must give real steps.
    const double xExtent = (double(t.nx) - 1) * t.dXStep, yExtent = (double(t.ny) - 1) * t.dYStep;
    // 101 points 0.5 µm apart extend over 50 µm. A single column has no extent and fails, while a
    // single row is accepted.
    CheckPositiveStep(xExtent, "BII X extent");
    if (t.ny != 1) CheckPositiveStep(yExtent, "BII Y extent");
    CheckPositiveStep(t.dZStep, "BII Z step");
    CDIB dib;
    if (!dib.LoadBitmapFile(strPath)) return nullptr;
    std::unique_ptr<CKXMatrix16> m(MakeStudiableFromDIBIndices(&dib, u"µm", u"µm", u"µm", xExtent, yExtent, t.dZStep));
    if (!m) return nullptr;
    FinishMatrix(*m, strPath);
    return m.release();
  });
}

BOOL IsCresslyImageFile(const CString& strPath) {
  return IsCresslyImgFile(strPath) || IsMicroMapFile(strPath) || IsCresslyBiiFile(strPath) ? TRUE : FALSE;
}

CKXMatrix16* LoadCresslyImageFile(const CString& strPath) {
  if (IsCresslyImgFile(strPath)) return LoadCresslyImgFile(strPath);
  if (IsMicroMapFile(strPath)) return LoadMicroMapFile(strPath);
  if (IsCresslyBiiFile(strPath)) return LoadCresslyBiiFile(strPath);
  return nullptr;
}

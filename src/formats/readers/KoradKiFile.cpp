/*
 * Reads a titled, versioned run of chunks into at most three matrices appended to the caller's
 * array. One pass over the file in memory parses the geometry but only locates the layers, whose
 * pixels are decoded later from the same bytes. The map of bad pixels then masks the layers of its
 * size, and this must come before a height layer of kind 2 is gridded again, since the gridding
 * leaves masked pixels out. The matrices stay in owned pointers until all of this has succeeded.
 */
#include "KoradKiFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "ByteStream.h"
#include "Cloud.h"
#include "KXMatrix16.h"
#include "LoadQuestions.h"
#include "Mask.h"
#include "ProfileAccess.h"
#include "ProxyBarGraph.h"
#include "ReaderCore.h"
#include "ComputationContext.h"

namespace {

constexpr const char* KI_TITLE = "Korad Image File Format";

// The extents are in metres. Kind 2 sends the height layer through the polynomials, whose
// coefficients are a for X and b for Y; files before version 1.2 keep kind 1 and have none.
struct TKiGeometry {
  bool bPresent = false;
  int32_t nKind = 1;
  double dXStart = 0, dXEnd = 0, dYStart = 0, dYEnd = 0;
  int32_t nDegree = 0;
  std::vector<double> a, b;
};

// Holds the place of the pixels, as a position from the start of the file, not the pixels
// themselves. The Z bounds are filled for the height layer only.
struct TKiLayer {
  bool bPresent = false;
  double dZLow = 0, dZHigh = 0;
  int32_t nx = 0, ny = 0, nBytes = 1;
  size_t nDataPos = 0;
};

struct TKiHeader {
  int nVersionTenths = 0;
  TKiGeometry geometry;
  TKiLayer layers[6];  // by chunk type 2..5
};

// Steps over a text and its closing zero. A text without one runs into the end of the data, where
// the read fails.
void SkipText(CByteReader& r) {
  while (r.ReadU8() != 0) {
  }
}

// Fields in file order; a chunk that ends early keeps what was read before the end.
void ReadGeometry(CByteReader& r, int v, TKiGeometry& g) {
  // Starts afresh, so that a second geometry chunk does not append to the coefficients of the
  // first.
  g = TKiGeometry();
  // Set before the reads: a cut chunk counts as present, and extents it did not reach stay 0,
  // which SetLateral refuses.
  g.bPresent = true;
  try {
    if (v >= 12) g.nKind = r.ReadI32LE();
    g.dXStart = r.ReadF64LE();
    g.dXEnd = r.ReadF64LE();
    g.dYStart = r.ReadF64LE();
    g.dYEnd = r.ReadF64LE();
    if (v >= 12) {
      g.nDegree = r.ReadI32LE();
      for (std::vector<double>* list : {&g.a, &g.b}) {
        const uint32_t n = r.ReadU32LE();
        // Checks the count against the bytes left, 8 for each coefficient, before the list grows.
        r.RequireCount(n, 8);
        for (uint32_t k = 0; k < n; ++k) list->push_back(r.ReadF64LE());
      }
    }
    // Nothing from here on is kept, but it must be stepped over exactly: the chunk's length is not
    // used, so the next chunk is read from where this one stops. The number of texts grows with
    // the version: 4 before 1.1, 9 from 1.1 and 15 from 1.3.
    r.Skip(24);
    if (v >= 11)
      for (int k = 0; k < 4; ++k) {
        SkipText(r);
        if (v >= 13) SkipText(r);
      }
    for (int k = 0; k < 2; ++k) {
      SkipText(r);
      if (v >= 13) SkipText(r);
    }
    if (v >= 12) r.Skip(4);
    r.Skip(32);
    if (v >= 12) r.Skip(16);
    SkipText(r);
    SkipText(r);
    if (v >= 11) SkipText(r);
  } catch (std::exception&) {
    // The start of the next chunk is unknown after a failed read, so the end of the data is taken
    // and the chunk loop stops. Layers found earlier are kept.
    r.Seek(r.Size());
  }
}

// A layer chunk: present when its fields keep their conditions and its data lies in the file.
void ReadLayer(CByteReader& r, int nType, TKiLayer& layer) {
  // Filled aside and copied at the end, so a chunk that is turned down leaves an earlier layer of
  // its type as it was.
  TKiLayer l;
  if (nType == 2) {
    l.dZLow = r.ReadF64LE();
    l.dZHigh = r.ReadF64LE();
  } else if (nType == 3) {
    r.Skip(8);
  }
  l.nx = r.ReadI32LE();
  l.ny = r.ReadI32LE();
  l.nBytes = r.ReadI32LE();
  // A zero size, or height bounds that are reversed or no number, leave the layer absent without
  // failing the file. The other layers must have one byte per pixel, which the bad pixel lookup in
  // LoadKiImpl relies on.
  const bool bOk = l.nx != 0 && l.ny != 0 && l.nBytes != 0 && (nType == 2 ? l.dZLow <= l.dZHigh : l.nBytes == 1);
  if (!bOk) return;
  // Sizes the chunk checks let through but no image can have.
  if (l.nx < 0 || l.ny < 0 || l.nBytes < 0 || l.nBytes > 4) ReaderFailBadValue("KI layer size");
  // A layer whose data runs past the end of the file is a cut file, not a file without that layer:
  // with its heights gone, another layer would stand in for them.
  const uint64_t nData = uint64_t(l.nx) * uint64_t(l.ny) * uint64_t(l.nBytes);
  // Two positive 32-bit sizes times at most 4 bytes stay below 2^64, so the product cannot wrap
  // before this test.
  if (nData > r.Remaining()) ReaderFailTruncated("KI layer data");
  l.nDataPos = r.Tell();
  l.bPresent = true;
  r.Skip(static_cast<size_t>(nData));
  layer = l;
}

TKiHeader ReadKoradHeader(const std::vector<BYTE>& data) {
  TKiHeader h;
  CByteReader r(data);
  r.Require(28);
  if (std::memcmp(data.data(), KI_TITLE, std::strlen(KI_TITLE)) != 0) ReaderFailNotFormat("KI");
  const BYTE* p = data.data() + 24;
  // The version is three characters at byte 24, of which the first and third must be digits: "1.2"
  // gives 12. The chunks begin at byte 28.
  if (!std::isdigit(p[0]) || !std::isdigit(p[2])) ReaderFailBadValue("KI version");
  h.nVersionTenths = (p[0] - '0') * 10 + (p[2] - '0');
  r.Seek(28);
  while (!r.AtEnd()) {
    const int32_t nType = r.ReadI32LE();
    const int32_t nLength = r.ReadI32LE();
    // A chunk of type 0 is just its 8 bytes of type and length; the length is ignored.
    if (nType == 0) continue;
    if (nType == 1) ReadGeometry(r, h.nVersionTenths, h.geometry);
    else if (nType >= 2 && nType <= 5) ReadLayer(r, nType, h.layers[nType]);
    else {
      // A negative length would turn into a huge skip once cast to size_t.
      if (nLength < 0) ReaderFailBadValue("KI chunk length");
      r.Skip(static_cast<size_t>(nLength));
    }
  }
  return h;
}

// The start and end are the centres of the first and last pixels, so the extent is divided by the
// count less one: 0 to 100 over 101 pixels gives a step of 1. A reversed or empty extent is
// refused.
void SetLateral(CKXMatrix16& m, const TKiGeometry& g) {
  if (!g.bPresent) ReaderFailBadValue("KI layer without geometry");
  if (m.GetNx() < 2 || m.GetNy() < 2) ReaderFailBadValue("KI layer of one row or column");
  const double dX = (g.dXEnd - g.dXStart) / (m.GetNx() - 1), dY = (g.dYEnd - g.dYStart) / (m.GetNy() - 1);
  CheckPositiveStep(dX, "KI X extent");
  CheckPositiveStep(dY, "KI Y extent");
  if (!std::isfinite(g.dXStart) || !std::isfinite(g.dYStart)) ReaderFailBadValue("KI start");
  m.SetStep(1, dX);
  m.SetStep(2, dY);
  m.SetAxisOffset(1, g.dXStart);
  m.SetAxisOffset(2, g.dYStart);
  for (SHORT axis : {SHORT(1), SHORT(2)}) {
    m.SetStepUnit(axis, u"m");
    m.SetLengthUnit(axis, u"m");
    m.SetUnitRatio(axis, 1.0);
  }
}

std::unique_ptr<CKXMatrix16> LoadLayer(const std::vector<BYTE>& data, const TKiLayer& l, const TKiGeometry& g, int nType,
                                       const CString& strFile) {
  auto m = std::make_unique<CKXMatrix16>(l.nx, l.ny);
  CByteReader r(data);
  r.Seek(l.nDataPos);
  LONG* p = m->GetSamples();
  const size_t n = size_t(l.nx) * size_t(l.ny);
  // The codes of nBytes bytes span the Z range from end to end: 2 bytes make 65535 steps between
  // dZLow and dZHigh.
  const double dZStep = nType == 2 ? (l.dZHigh - l.dZLow) / (std::ldexp(1.0, 8 * l.nBytes) - 1) : 0;
  if (nType == 2 && !std::isfinite(dZStep)) ReaderFailBadValue("KI Z range");
  for (size_t k = 0; k < n; ++k) {
    uint32_t u = 0;
    // The lowest byte comes first: 0x34 then 0x12 gives 0x1234.
    for (int b = 0; b < l.nBytes; ++b) u |= uint32_t(r.ReadU8()) << (8 * b);
    if (nType != 2 || dZStep == 0) {
      p[k] = nType == 2 ? 0 : LONG(u);  // a flat layer: its height is the Z offset
      continue;
    }
    // The low bound goes into the samples, so no Z offset is needed. With dZLow = -1 and a step of
    // 0.5, the code 5 becomes 5 - 2 = 3, a height of 1.5, the same as -1 + 5 * 0.5.
    const double s = std::trunc(u + l.dZLow / dZStep);
    p[k] = RoundSampleChecked(s, "KI height");
  }
  m->RecomputeZRange();
  SetLateral(*m, g);
  if (nType == 2) {
    m->SetStep(3, dZStep > 0 ? dZStep : 1.0);
    if (dZStep == 0) m->SetAxisOffset(3, l.dZLow);
    m->SetStepUnit(3, u"m");
    m->SetLengthUnit(3, u"m");
  } else {
    m->SetStepUnit(3, u"");
    m->SetLengthUnit(3, u"");
  }
  m->SetUnitRatio(3, 1.0);
  m->CompactZRange(CurrentComputationContext());
  // Indexed by chunk type, hence the two empty entries in front.
  static const WCHAR* const kNames[] = {u"", u"", u" - Height", u" - Confidence", u" - Intensity"};
  m->SetName(strFile + kNames[nType]);
  return m;
}

// The measured pixels mapped through the two polynomials and gridded again.
std::unique_ptr<CKXMatrix16> GridKoradHeightLayer(const TKiGeometry& g, const CKXMatrix16& m) {
  const int64_t d = g.nDegree;
  if (d < 0 || d > 64) ReaderFailBadValue("KI polynomial degree");
  // Degree 2 needs 6 terms, in the order 1, r, r², c, c·r, c². Coefficients beyond the count are
  // ignored.
  const size_t nTerms = size_t((d + 1) * (d + 2) / 2);
  if (g.a.size() < nTerms || g.b.size() < nTerms) ReaderFailBadValue("KI polynomial coefficients");
  CCloud cloud(m.GetNx() * m.GetNy());
  cloud.SetCount(0);
  const CMask* pMask = m.GetMask();
  for (int r = 0; r < m.GetNy(); ++r)
    for (int c = 0; c < m.GetNx(); ++c) {
      // Relies on the mask that LoadKiImpl has set beforehand.
      if (pMask && pMask->Cell(c, r) != MASK_MEASURED) continue;
      double x = 0, y = 0;
      size_t k = 0;
      for (int64_t q = 0; q <= d; ++q)
        for (int64_t pw = 0; pw <= d - q; ++pw, ++k) {
          const double t = std::pow(double(c), double(q)) * std::pow(double(r), double(pw));
          x += g.a[k] * t;
          // Subtracted, so the mapped Y runs against the sign of its polynomial.
          y -= g.b[k] * t;
        }
      const double z = double(m.At(c, r)) * m.GetStep(3) + m.GetAxisOffset(3);
      if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) ReaderFailBadValue("KI mapped pixel");
      cloud.Add(x, y, z);
    }
  int nx = 0, ny = 0;
  cloud.EstimateGridSize(1e-6, nx, ny);
  if (nx < 2 || ny < 1) ReaderFailBadValue("KI grid");
  // Keeps the estimated grid in proportion to the points: 1000 points allow at most 4016 cells.
  CheckGridSize(nx, ny, 1, 4 * uint64_t(cloud.GetCount()) + 16, "KI grid");
  const int nWindow = std::clamp(int(ShellGetProfileInt(u"Settings\\FileFormat\\ASCII", u"NeighbourhoodSize", 1)), 1, 9);
  // The coordinates are in metres, as the layer's.
  std::unique_ptr<CKXMatrix16> s(cloud.MakeSurface(nx, ny, 32768, nWindow, CProxyBarGraph(nullptr), TRUE, u"m", u"m", u"m", CurrentComputationContext()));
  if (!s) ReaderFailBadValue("KI grid");
  s->SetName(m.GetName());
  return s;
}

int LoadKiImpl(const CString& strPath, CObArray& studiables, int nMultiLayerMode) {
  CLoadWaitCursor wait;
  const std::vector<BYTE> data = ReadWholeFile(strPath);
  const TKiHeader h = ReadKoradHeader(data);
  const CString strFile = NameFromFilePath(strPath);
  std::unique_ptr<CKXMatrix16> layers[5];
  bool bAll = true;
  for (int nType : {2, 3, 4}) {
    if (!bAll || !h.layers[nType].bPresent) continue;
    layers[nType] = LoadLayer(data, h.layers[nType], h.geometry, nType, strFile);
    // In mode 0 the first layer present ends the loading: the height, or failing that the
    // confidence, then the intensity.
    bAll = nMultiLayerMode != 0;
  }
  const TKiLayer& bad = h.layers[5];
  // Any byte other than 0 marks a bad pixel. Each layer of the same size gets its own copy of the
  // mask, as each matrix owns the one it is given; layers of another size stay unmasked.
  if (bad.bPresent) {
    CMask mask(bad.nx, bad.ny);
    mask.Fill(MASK_NOT_MEASURED);
    for (int j = 0; j < bad.ny; ++j)
      for (int i = 0; i < bad.nx; ++i)
        mask.Cell(i, j) = data[bad.nDataPos + size_t(j) * bad.nx + i] != 0 ? MASK_NOT_MEASURED : MASK_MEASURED;
    for (auto& m : layers)
      if (m && m->GetNx() == bad.nx && m->GetNy() == bad.ny) m->SetMask(new CMask(mask));
  }
  // Only the heights are gridded again; confidence and intensity keep the pixel grid, so their
  // sizes can differ from it.
  if (layers[2] && h.geometry.nKind == 2) layers[2] = GridKoradHeightLayer(h.geometry, *layers[2]);
  for (auto& m : layers)
    if (m) {
      m->SetFilePath(strPath);
      studiables.Add(m.release());
    }
  return 1;
}

}  // namespace

BOOL IsKoradKiFile(const CString& strPath) {
  return GuardDetect([&] {
    const std::vector<BYTE> head = ReadFileHead(strPath, 64);
    // The size is tested first, so that a short file is not compared past its end.
    return head.size() >= std::strlen(KI_TITLE) && std::memcmp(head.data(), KI_TITLE, std::strlen(KI_TITLE)) == 0;
  });
}

int LoadKoradKiFile(const CString& strPath, CObArray& studiables, int nMultiLayerMode) {
  return GuardLoad("LoadKoradKiFile", strPath, [&] { return LoadKiImpl(strPath, studiables, nMultiLayerMode); });
}

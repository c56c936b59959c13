#include "ByteOrderCloudFile.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "ByteStream.h"
#include "Cloud.h"
#include "KXMatrix16.h"
#include "ProxyBarGraph.h"
#include "ReaderCore.h"
#include "resource.h"
#include "ComputationContext.h"

namespace {

constexpr size_t BOM_DETECT_HEAD = 255;
constexpr size_t BOM_HEADER_BYTES = 30;
constexpr size_t BOM_RECORD_BYTES = 20;
constexpr int BOM_MAX_ROWS = 32766;
constexpr int BOM_LEVELS = 20000;

struct TBomHeader {
  size_t nHeaderSize = 0;
  int nColumns = 0, nRows = 0;
};

bool ReadHeader(std::span<const BYTE> head, TBomHeader& h) {
  if (head.size() < BOM_HEADER_BYTES) return false;
  if (!((head[0] == 'I' && head[1] == 'I') || (head[0] == 'M' && head[1] == 'M'))) return false;
  CByteReader r(head);
  r.Seek(4);
  h.nHeaderSize = r.ReadU16LE();
  r.Seek(14);
  h.nColumns = r.ReadU16LE();
  h.nRows = r.ReadU16LE();
  return h.nHeaderSize >= 1 && h.nColumns >= 1 && h.nRows >= 1 && h.nRows <= BOM_MAX_ROWS;
}

CKXMatrix16* Load(const CString& strPath, BOOL bQuiet, const CProxyBarGraph& progress) {
  const std::vector<BYTE> data = ReadWholeFile(strPath);
  TBomHeader h;
  if (data.size() < BOM_DETECT_HEAD || !ReadHeader(data, h)) ReaderFailNotFormat("byte-order point cloud");
  if (h.nHeaderSize > data.size()) ReaderFailTruncated("byte-order cloud points");
  const uint64_t nPoints = (data.size() - h.nHeaderSize) / BOM_RECORD_BYTES;
  if (nPoints < 1) ReaderFailTruncated("byte-order cloud points");
  if (nPoints > static_cast<uint64_t>(READER_MAX_POINTS)) ReaderFailTooLarge("byte-order cloud points");
  // The instrument's counts give the grid: a third of them, a quarter when quiet.
  const int nDivisor = bQuiet ? 4 : 3;
  const int nx = h.nColumns / nDivisor, ny = h.nRows / nDivisor;
  if (nx < 2 || ny < 1) ReaderFailBadValue("byte-order cloud grid (counts too small)");
  // The counts are the instrument's scan: its grid has fewer nodes than the file has points, and
  // counts beyond them are not this file's.
  CheckGridSize(nx, ny, 1, nPoints, "byte-order cloud grid");

  CNewProxyBagraphLevel level(progress);
  level.SetTextFromResource(IDS_LOADING_SURFACE);
  level.SetStage(100, 100);
  const int n = static_cast<int>(nPoints);
  CCloud cloud(n);
  CByteReader r(data);
  r.Seek(h.nHeaderSize);
  // The smallest x and y, searched from 1e6 as the instruments' software does: it only moves the
  // cloud, the grid is the same.
  double xmin = 1e6, ymin = 1e6;
  for (int i = 0; i < n; ++i) {
    TPointXYZ& p = cloud.m_pPoints[i];
    p.x = r.ReadF32LE();
    p.y = r.ReadF32LE();
    p.z = r.ReadF32LE();
    r.Skip(8);
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) ReaderFailBadValue("byte-order cloud point");
    xmin = std::min(xmin, p.x);
    ymin = std::min(ymin, p.y);
  }
  for (int i = 0; i < n; ++i) {
    cloud.m_pPoints[i].x -= xmin;
    cloud.m_pPoints[i].y -= ymin;
    if (i % 10 == 0 && level.SetProgress(double(i), double(n)) == 0) ReaderFailBadValue("byte-order cloud load cancelled");
  }
  std::unique_ptr<CKXMatrix16> m(
      cloud.MakeSurface(nx, ny, BOM_LEVELS, bQuiet ? 4 : 10, level, TRUE, u"mm", u"mm", u"mm", CurrentComputationContext()));
  if (!m) ReaderFailBadValue("byte-order cloud grid");
  m->CompactZRange(CurrentComputationContext());
  // Steps in µm of millimetre lengths: the ratio follows the units so the sizes stay (the gridding
  // gave steps in mm).
  for (SHORT axis : {SHORT(1), SHORT(2), SHORT(3)}) {
    const double dStepMm = m->GetStep(axis) / m->GetUnitRatio(axis);
    m->SetLengthUnit(axis, u"mm");
    m->SetStepUnit(axis, u"µm");
    m->SetUnitRatio(axis, 1000.0);
    m->SetStep(axis, dStepMm * 1000.0);
  }
  FinishMatrix(*m, strPath);
  return m.release();
}

}  // namespace

BOOL IsByteOrderImageFile(const CString& strPath) {
  return GuardDetect([&] {
    const std::vector<BYTE> head = ReadFileHead(strPath, BOM_DETECT_HEAD);
    TBomHeader h;
    return head.size() >= BOM_DETECT_HEAD && ReadHeader(head, h);
  });
}

CKXMatrix16* LoadByteOrderImageFile(const CString& strPath, BOOL bQuiet, const CProxyBarGraph& progress) {
  return GuardLoad("LoadByteOrderImageFile", strPath, [&] { return Load(strPath, bQuiet, progress); });
}

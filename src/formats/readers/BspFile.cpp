#include "BspFile.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Cloud.h"
#include "KXMatrix16.h"
#include "ProxyBarGraph.h"
#include "ReaderCore.h"
#include "XyzFile.h"
#include "ComputationContext.h"

namespace {

constexpr int BSP_LEVELS = 20000;
constexpr int BSP_WINDOW = 3;

CKXMatrix16* Load(const CString& strPath) {
  const std::vector<BYTE> data = ReadWholeFile(strPath);
  // Every line but the last ended one holds a point; LF and CR LF ends alike.
  const int64_t nEnds = std::count(data.begin(), data.end(), BYTE('\n'));
  const int64_t nPoints = nEnds - 1;
  if (nPoints < 2) ReaderFailTruncated("BSP points");
  if (nPoints > READER_MAX_POINTS) ReaderFailTooLarge("BSP points");

  CCloud cloud(static_cast<int>(nPoints));
  cloud.SetCount(0);
  CTextLineReader lines(data);
  std::string line;
  for (int64_t k = 0; k < nPoints; ++k) {
    TPointXYZ pt{};
    if (!lines.NextLine(line) || !ParseXYZLine(line.c_str(), pt)) ReaderFailBadValue("BSP point line");
    if (!std::isfinite(pt.x) || !std::isfinite(pt.y) || !std::isfinite(pt.z)) ReaderFailBadValue("BSP coordinates");
    cloud.Add(pt.x, pt.y, pt.z);
  }
  // The points sharing the first point's y make a row, those sharing its x a column.
  const TPointXYZ first = cloud.m_pPoints[0];
  int64_t nx = 0, ny = 0;
  double lo = first.z, hi = first.z;
  for (int k = 0; k < cloud.m_nCount; ++k) {
    const TPointXYZ& p = cloud.m_pPoints[k];
    if (p.y == first.y) ++nx;
    if (p.x == first.x) ++ny;
    lo = std::min(lo, p.z);
    hi = std::max(hi, p.z);
  }
  if (nx < 2) ReaderFailBadValue("BSP grid (one column)");
  // A regular grid has a point per node: more nodes than points is not one.
  CheckGridSize(nx, ny, 1, static_cast<uint64_t>(nPoints), "BSP grid");

  // Heights over the 20000 levels from the lowest one, which becomes the Z offset.
  const double dRange = hi - lo;
  if (!std::isfinite(dRange)) ReaderFailBadValue("BSP heights");
  const double dScale = dRange > 0 ? BSP_LEVELS / dRange : 1.0;
  for (int k = 0; k < cloud.m_nCount; ++k) cloud.m_pPoints[k].z = (cloud.m_pPoints[k].z - lo) * dScale;
  cloud.ComputeBounds();
  std::unique_ptr<CKXMatrix16> m(cloud.MakeSurface(static_cast<int>(nx), static_cast<int>(ny), BSP_LEVELS, BSP_WINDOW,
                                                   CProxyBarGraph(nullptr), FALSE, u"mm", u"mm", u"mm", CurrentComputationContext()));
  if (!m) ReaderFailBadValue("BSP grid");
  for (SHORT axis : {SHORT(1), SHORT(2), SHORT(3)}) {
    m->SetStepUnit(axis, u"mm");
    m->SetLengthUnit(axis, u"mm");
    m->SetUnitRatio(axis, 1.0);
  }
  // Samples count levels of the scaled heights from 0: one level is range / 20000 mm.
  m->SetStep(3, dRange > 0 ? dRange / BSP_LEVELS : 1.0);
  m->SetAxisOffset(3, lo);
  FinishMatrix(*m, strPath);
  return m.release();
}

}  // namespace

BOOL IsBspFile(const CString& strPath) {
  return HasFileExtension(strPath, u".BSP") ? TRUE : FALSE;
}

CKXMatrix16* LoadBspFile(const CString& strPath) {
  return GuardLoad("LoadBspFile", strPath, [&] { return Load(strPath); });
}

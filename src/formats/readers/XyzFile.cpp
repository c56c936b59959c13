/*
 * Reads scattered points from text lines and has a point cloud grid them into a matrix.
 * ParseXYZLine decides what a point is for both detection and loading, so the two agree on the
 * syntax. ReadXyzLinesIntoCloud fills the cloud and lets a callback refuse points, then
 * LoadXyzAsciiFile estimates the grid and builds the surface. Progress levels are pushed and
 * popped in pairs on success, and reset as a whole on failure.
 */
#include "XyzFile.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>

#include "Cloud.h"
#include "KXMatrix16.h"
#include "ProfileAccess.h"
#include "ProxyBarGraph.h"
#include "ReaderCore.h"
#include "resource.h"
#include "ComputationContext.h"

namespace {

// An exponent letter is not listed: it is consumed by ParseNumber after digits, and elsewhere it
// counts as a separator.
bool IsNumberChar(char c) { return (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+'; }

// One number from p (which is at a number character); the end, or null when there is none.
const char* ParseNumber(const char* p, const char* end, double& d) {
  const char* q = p;
  bool bNegative = false;
  // The sign is taken by hand because from_chars does not accept a leading plus.
  if (q < end && (*q == '+' || *q == '-')) {
    bNegative = *q == '-';
    ++q;
  }
  double v = 0;
  const auto r = std::from_chars(q, end, v, std::chars_format::general);
  if (r.ec == std::errc::invalid_argument || r.ptr == q) return nullptr;
  // from_chars leaves v unchanged in this case, so 1e999 is made infinite here; the finite check
  // in LoadXyzAsciiFile then refuses it.
  if (r.ec == std::errc::result_out_of_range) v = HUGE_VAL;
  d = bNegative ? -v : v;
  return r.ptr;
}

}  // namespace

BOOL ParseXYZLine(const char* pszLine, TPointXYZ& point) {
  if (pszLine == nullptr) return FALSE;
  const char* p = pszLine;
  const char* end = p + std::strlen(p);
  double v[3];
  for (int k = 0; k < 3; ++k) {
    // Numbers that touch are refused: in "1-2 3" the first number stops at the minus sign, and the
    // line is no point.
    if (k > 0 && (p >= end || IsNumberChar(*p))) return FALSE;
    while (p < end && !IsNumberChar(*p)) ++p;
    if (p >= end) return FALSE;
    p = ParseNumber(p, end, v[k]);
    if (p == nullptr) return FALSE;
  }
  // Written only once all three numbers are read, so a FALSE leaves the caller's point as it was.
  point.x = v[0];
  point.y = v[1];
  point.z = v[2];
  return TRUE;
}

BOOL IsXyzAsciiFile(const CString& strPath) {
  return GuardDetect([&] {
    const std::vector<BYTE> head = ReadFileHead(strPath, 4096);
    CTextLineReader lines(head);
    std::string line;
    TPointXYZ pt;
    // Stricter than loading: a title line among the first four makes detection fail, while the
    // loader would skip it.
    for (int k = 0; k < 4; ++k)
      if (!lines.NextLine(line) || !ParseXYZLine(line.c_str(), pt)) return false;
    return true;
  });
}

void ReadXyzLinesIntoCloud(std::span<const BYTE> data, CCloud& cloud, const CProxyBarGraph& progress,
                           const std::function<void(const TPointXYZ&)>& fnPoint) {
  CTextLineReader lines(data);
  std::string line;
  size_t threshold = 0;
  TPointXYZ pt;
  while (lines.NextLine(line)) {
    if (!ParseXYZLine(line.c_str(), pt)) continue;
    fnPoint(pt);
    if (cloud.GetCount() >= READER_MAX_POINTS) ReaderFailTooLarge("points");
    cloud.Add(pt.x, pt.y, pt.z);
    // The first report comes at 128 points, as the threshold starts at 0. Each report raises it by
    // 65536, so long files do not redraw the bar for every group of 128.
    if (cloud.GetCount() % 128 == 0 && lines.Tell() > threshold) {
      threshold += 65536;
      if (!progress.SetProgress(static_cast<double>(lines.Tell()), static_cast<double>(data.size()))) {
        progress.Reset();
        // The exception abandons the partly filled cloud and takes a cancel along the same path as
        // a failed load.
        throw CReaderException(u"cancelled");
      }
    }
  }
}

CKXMatrix16* LoadXyzAsciiFile(const CString& strPath, const CString& strXUnit, const CString& strYUnit,
                              const CString& strZUnit, const CProxyBarGraph* pProgress, int nDefaultNeighbourhood) {
  // Without a caller's bar a proxy on null stands in, so the code below needs no null tests.
  const CProxyBarGraph progress = pProgress ? *pProgress : CProxyBarGraph(nullptr);
  progress.PushLevel();
  progress.SetTextFromResource(IDS_LOADING_SURFACE);
  CKXMatrix16* p = GuardLoad("LoadXyzAsciiFile", strPath, [&]() -> CKXMatrix16* {
    const std::vector<BYTE> data = ReadWholeFile(strPath);
    // Allocated once from the file's size: no line is shorter than 16 bytes on average.
    CCloud cloud(static_cast<int>(std::min<size_t>(data.size() / 16 + 1, static_cast<size_t>(READER_MAX_POINTS))));
    // Points are appended and the limit is tested against the count, so it has to start at 0.
    cloud.SetCount(0);
    progress.SetStage(50, 100);
    progress.PushLevel();
    progress.SetStage(100, 100);
    ReadXyzLinesIntoCloud(data, cloud, progress, [](const TPointXYZ& pt) {
      if (!std::isfinite(pt.x) || !std::isfinite(pt.y) || !std::isfinite(pt.z)) ReaderFailBadValue("XYZ point");
    });
    int nx = 0, ny = 0;
    cloud.EstimateGridSize(0.000001, nx, ny);
    if (nx < 2 || ny < 1) ReaderFailBadValue("XYZ grid");
    // The grid is computed and has no samples of its own in the file, hence the zero byte counts.
    CheckGridSize(nx, ny, 0, 0, "XYZ grid");
    progress.PopLevel();
    progress.SetStage(100, 100);
    // The stored setting is free, so it is forced into 1 to 9: 0 becomes 1 and 25 becomes 9.
    const int nNeighbourhood = std::clamp(
        static_cast<int>(ShellGetProfileInt(u"Settings\\FileFormat\\ASCII", u"NeighbourhoodSize", nDefaultNeighbourhood)), 1, 9);
    std::unique_ptr<CKXMatrix16> m(cloud.MakeSurface(nx, ny, 32768, nNeighbourhood, progress, TRUE, strXUnit, strYUnit, strZUnit, CurrentComputationContext()));
    if (!m) ReaderFailBadValue("XYZ surface");
    m->SetFilePath(strPath);
    m->SetName(NameFromFilePath(strPath));
    return m.release();
  });
  // On failure the inner level may still be open, so a single pop would not be enough.
  if (p) progress.PopLevel();
  else progress.Reset();
  return p;
}

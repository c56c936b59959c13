/*
 * Turns a text file of points into a surface whose grid size the file does not state. Detection
 * needs the extension and a few readable first lines. Loading reads the whole file into a cloud
 * and, in the same pass, feeds each X to a turn counter; the counter's two results become the
 * width and height that the cloud is gridded with, so the points must stay in file order.
 */
#include "ScanTronPrnFile.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Cloud.h"
#include "KXMatrix16.h"
#include "LoadQuestions.h"
#include "ProxyBarGraph.h"
#include "ReaderCore.h"
#include "Utilities.h"
#include "XyzFile.h"
#include "resource.h"
#include "ComputationContext.h"

namespace {

constexpr double PRN_MAX_COORDINATE = 1000000.0;
constexpr size_t PRN_DETECT_HEAD = 4096;

// A NaN coordinate is refused as well, since any comparison with it is false.
bool InRange(const TPointXYZ& p) {
  return std::abs(p.x) <= PRN_MAX_COORDINATE && std::abs(p.y) <= PRN_MAX_COORDINATE &&
         std::abs(p.z) <= PRN_MAX_COORDINATE;
}

// The scan lines from the turns of X: m the most points between two turns, t the turns.
class CTurnCounter {
 public:
  // The point that reveals a turn is counted in the run it ends: X values 1 2 3 1 give one turn
  // and a longest run of 4.
  void Add(double x) {
    ++m_i;
    if (m_nDirection == 0 && !IsNearlyEqual(m_dPrevious, 0.0)) m_nDirection = x - m_dPrevious >= 0 ? 1 : -1;
    if (x - m_dPrevious >= 0) {
      if (m_nDirection < 0) Turn();
      else m_nDirection = 1;
    } else {
      if (m_nDirection > 0) Turn();
      else m_nDirection = -1;
    }
    m_dPrevious = x;
  }
  int64_t Longest() const { return m_m; }
  int64_t Turns() const { return m_t; }

 private:
  void Turn() {
    ++m_t;
    m_m = std::max(m_m, m_i);
    m_i = 0;
    // Forgetting the direction keeps one jump back from counting twice: after 3 to 1, the rise to
    // 2 only sets the new direction.
    m_nDirection = 0;
  }
  double m_dPrevious = 0;
  int m_nDirection = 0;  // 1 rising, -1 falling
  int64_t m_i = 0, m_m = 0, m_t = 0;
};

CKXMatrix16* Load(const CString& strPath, const CProxyBarGraph& progress) {
  CLoadWaitCursor wait;
  CNewProxyBagraphLevel level(progress);
  level.SetTextFromResource(IDS_LOADING_SURFACE);
  const std::vector<BYTE> data = ReadWholeFile(strPath);
  CCloud cloud(static_cast<int>(std::min<size_t>(data.size() / 16 + 1, static_cast<size_t>(READER_MAX_POINTS))));
  cloud.SetCount(0);
  CTurnCounter turns;
  {
    level.SetStage(50, 100);
    CNewProxyBagraphLevel reading(level);
    reading.SetStage(100, 100);
    ReadXyzLinesIntoCloud(data, cloud, reading, [&](const TPointXYZ& p) {
      if (!InRange(p)) ReaderFailBadValue("PRN coordinate beyond 10^6 mm");
      turns.Add(p.x);
    });
  }
  level.SetStage(100, 100);
  // Without a turn both stay 0, and MakeSurface is called with no size.
  int nx = 0, ny = 0;
  if (turns.Turns() > 0) {
    // A raster has about one node per point: a turn count far beyond the points is no raster.
    CheckGridSize(turns.Longest(), turns.Turns(), 1, 2 * static_cast<uint64_t>(cloud.GetCount()) + 16, "PRN grid");
    nx = static_cast<int>(turns.Longest());
    ny = static_cast<int>(turns.Turns());
  }
  std::unique_ptr<CKXMatrix16> m(cloud.MakeSurface(nx, ny, 32768, 9, level, TRUE, u"mm", u"mm", u"mm", CurrentComputationContext()));
  if (!m) ReaderFailBadValue("PRN grid");
  m->SetFilePath(strPath);
  m->SetName(NameFromFilePath(strPath));
  return m.release();
}

}  // namespace

BOOL IsScanTronPrnFile(const CString& strPath) {
  if (!HasFileExtension(strPath, u".PRN")) return FALSE;
  return GuardDetect([&] {
    const std::vector<BYTE> head = ReadFileHead(strPath, PRN_DETECT_HEAD);
    CTextLineReader lines(head);
    std::string line;
    TPointXYZ p{};
    // All four lines must parse and lie in range, so a shorter file is not recognised.
    for (int k = 0; k < 4; ++k)
      if (!lines.NextLine(line) || !ParseXYZLine(line.c_str(), p) || !InRange(p)) return false;
    return true;
  });
}

CKXMatrix16* LoadScanTronPrnFile(const CString& strPath, const CProxyBarGraph& progress) {
  CKXMatrix16* p = GuardLoad("LoadScanTronPrnFile", strPath, [&] { return Load(strPath, progress); });
  if (p == nullptr) progress.Reset();
  return p;
}

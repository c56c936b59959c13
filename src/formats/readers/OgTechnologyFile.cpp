/*
 * Recognises two kinds of text height map by their marker lines and turns either one into a
 * CKXMatrix16. The general loader tries the point variant first, then the grid variant; each
 * loader reads the whole file into memory and works through it line by line. Grid heights are
 * rescaled here to whole samples, while points are collected in a CCloud that makes the surface.
 * Both then settle the units, if need be by asking the user, and release the matrix to the caller
 * as their last step. Loading runs under GuardLoad, detection under GuardDetect.
 */
#include "OgTechnologyFile.h"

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
#include "resource.h"
#include "ComputationContext.h"

namespace {

constexpr const char* OGT_GRID_LINE = "0. 0. 0.";
constexpr size_t OGT_DETECT_HEAD = 4096;
// Steps between the lowest and the highest height, so grid samples run from 0 to 20000; the point
// variant hands the same number to MakeSurface.
constexpr int OGT_LEVELS = 20000;

// The units question, unless silent or not installed; the texts are taken whatever closed it.
void AskUnits(BOOL bSilent, CString units[3]) {
  // The question edits copies, so the caller's defaults stand unless ChooseImportUnits returns
  // true.
  ILoadQuestions* q = GetLoadQuestions();
  if (bSilent || q == nullptr) return;
  CString x = units[0], y = units[1], z = units[2];
  if (q->ChooseImportUnits(x, y, z)) {
    units[0] = x;
    units[1] = y;
    units[2] = z;
  }
}

void SetAxisUnits(CKXMatrix16& m, SHORT nAxis, const CString& strUnit) {
  m.SetLengthUnit(nAxis, strUnit);
  m.SetStepUnit(nAxis, strUnit);
}

// Reports k of n when the percentage grew by more than one point; a cancel fails the load.
class CPercentProgress {
 public:
  // The bar is held by reference and must outlive the reporter.
  explicit CPercentProgress(const CProxyBarGraph& level) : m_level(level) {}
  void Report(int64_t k, int64_t n) {
    if (n <= 0) return;
    const int64_t nPercent = k * 100 / n;
    // With n = 1000 the first report comes at k = 20 (2 %) and the next at k = 40. A cancel takes
    // the same way out as a bad value.
    if (nPercent - m_nLast <= 1) return;
    m_nLast = nPercent;
    if (m_level.SetProgress(double(k), double(n)) == 0) ReaderFailBadValue("OGT load cancelled");
  }

 private:
  const CProxyBarGraph& m_level;
  int64_t m_nLast = 0;
};

// The extremes and their distinct neighbours.
struct TExtremes {
  double l1 = 1e6, l2 = 1e6, h1 = -1e6, h2 = -1e6;
};

// A new extreme hands its old value down as the neighbour, and the strict comparisons drop
// duplicates: 3, 1, 3, 2 gives h1 = 3, h2 = 2, l1 = 1, l2 = 2.
TExtremes FindExtremes(const std::vector<double>& heights) {
  TExtremes e;
  for (double v : heights) {
    if (v > e.h1) {
      e.h2 = e.h1;
      e.h1 = v;
    } else if (e.h2 < v && v < e.h1) {
      e.h2 = v;
    }
    if (v < e.l1) {
      e.l2 = e.l1;
      e.l1 = v;
    } else if (e.l1 < v && v < e.l2) {
      e.l2 = v;
    }
  }
  return e;
}

// Isolated extremes are pulled towards their neighbours. Only with two distinct heights or more,
// and only when a range remains: otherwise the heights stay as they are.
void PullIsolatedExtremes(std::vector<double>& heights, double& dLow, double& dHigh) {
  // Needs at least one height to dereference; LoadGrid has refused grids below 2 by 2 by then.
  const double dMin = *std::min_element(heights.begin(), heights.end());
  const double dMax = *std::max_element(heights.begin(), heights.end());
  dLow = dMin;
  dHigh = dMax;
  // The limits are already set, so a flat grid returns with dLow equal to dHigh, which LoadGrid
  // takes as the sign to write zeros.
  if (!(dMax > dMin)) return;
  const TExtremes e = FindExtremes(heights);
  double l1 = e.l1, h1 = e.h1, newLow = e.l1, newHigh = e.h1;
  bool bLower = false, bUpper = false;
  // Isolated means a gap to the neighbour of more than 20 % of the extreme itself. For 1, 10 and
  // 11 the low gap is 9 / 1, so the 1 is lifted to 10 - 2 = 8; the high gap is 1 / 11 and 11
  // stays. A lowest height of 0 divides to infinity and counts as isolated.
  if (std::fabs((e.l2 - e.l1) / e.l1) > 0.2) {
    newLow = e.l2 - 0.2 * std::fabs(e.l2);
    l1 = newLow;
    bLower = true;
  }
  if (std::fabs((e.h2 - e.h1) / e.h1) > 0.2) {
    h1 = e.h2 + 0.2 * std::fabs(e.h2);
    newHigh = e.h2;
    bUpper = true;
  }
  // The two pulls can cross: for -5 and 0 the low limit becomes 0 and the high one -4. The heights
  // and the plain minimum and maximum are then kept.
  if (!(h1 > l1) || !std::isfinite(h1 - l1)) return;
  for (double& v : heights) {
    if (bLower && v == e.l1) v = newLow;
    else if (bUpper && v == e.h1) v = newHigh;
  }
  dLow = l1;
  dHigh = h1;
}

CKXMatrix16* LoadGrid(const CString& strPath, BOOL bSilent, const CProxyBarGraph& progress) {
  CLoadWaitCursor wait;
  const std::vector<BYTE> data = ReadWholeFile(strPath);
  CTextLineReader lines(data);
  std::string line;
  // The first two lines are the markers IsOgtGridFile compares and are not checked again; the
  // third holds the counts, X first.
  if (!lines.NextLine(line) || !lines.NextLine(line) || !lines.NextLine(line)) ReaderFailTruncated("OGT header");
  const std::string dims = TrimText(line);
  const size_t blank = dims.find(' ');
  if (blank == std::string::npos) ReaderFailBadValue("OGT grid size");
  int64_t nx = 0, ny = 0;
  if (!ParseLeadingInt(dims.substr(0, blank), nx) || !ParseLeadingInt(dims.substr(blank + 1), ny) || nx <= 0 || ny <= 0)
    ReaderFailBadValue("OGT grid size");
  // Every value takes a character and a separator (the last one may end the file).
  CheckGridSize(nx, ny, 2, lines.Remaining() + 1, "OGT grid");
  if (nx < 2 || ny < 2) ReaderFailBadValue("OGT grid of one X or Y position");
  // A grid of 3 by 2 needs 3 + 2 + 6 = 11 values, hence at least 21 characters. The check stands
  // before the vectors, so that a false count cannot allocate far more than the file could fill.
  const int64_t nValues = nx + ny + nx * ny;
  if (static_cast<uint64_t>(nValues) > (lines.Remaining() + 1) / 2) ReaderFailTruncated("OGT values");

  CNewProxyBagraphLevel level(progress);
  level.SetTextFromResource(IDS_LOADING_SURFACE);
  level.SetStage(100, 100);
  CPercentProgress report(level);
  std::vector<double> xs(static_cast<size_t>(nx)), ys(static_cast<size_t>(ny)), heights(static_cast<size_t>(nx * ny));
  int64_t k = 0;
  std::vector<std::string_view> tokens;
  // Equals nValues + 1, so even the last value reports just under 100 %.
  const int64_t nTotal = (nx + 1) * (ny + 1);
  while (k < nValues && lines.NextLine(line)) {
    // The tokens are views into line and must be used up before the next NextLine. Line breaks
    // carry no meaning: a row of heights may run over several lines.
    SplitTokens(line, tokens);
    for (std::string_view t : tokens) {
      // Whatever follows the last height is ignored, even if it is no number.
      if (k >= nValues) break;
      double v = 0;
      if (!ParseLeadingDouble(t, v) || !std::isfinite(v)) ReaderFailBadValue("OGT value");
      // For 3 by 2, k = 0 to 2 are X positions, 3 and 4 Y positions, 5 to 10 heights.
      if (k < nx) xs[static_cast<size_t>(k)] = v;
      else if (k < nx + ny) ys[static_cast<size_t>(k - nx)] = v;
      else heights[static_cast<size_t>(k - nx - ny)] = v;
      ++k;
      report.Report(k, nTotal);
    }
  }
  // Heights the file does not hold are a truncated file.
  if (k < nValues) ReaderFailTruncated("OGT heights");

  double dLow = 0, dHigh = 0;
  PullIsolatedExtremes(heights, dLow, dHigh);
  // Taken after the pull: heights 8, 10 and 11 give a range of 3, samples 0, 13333 and 20000, and
  // a Z step of 0.00015.
  const double dRange = dHigh - dLow;
  auto m = std::make_unique<CKXMatrix16>(static_cast<int>(nx), static_cast<int>(ny));
  LONG* p = m->GetSamples();
  for (size_t i = 0; i < heights.size(); ++i)
    p[i] = dRange > 0 ? RoundSampleChecked(std::trunc((heights[i] - dLow) / dRange * OGT_LEVELS), "OGT height") : 0;
  // A flat file keeps its height in the offset.
  m->SetStep(3, dRange > 0 ? dRange / OGT_LEVELS : 1.0);
  if (!(dRange > 0)) m->SetAxisOffset(3, dLow);

  CString units[3] = {u"mm", u"mm", u"mm"};
  AskUnits(bSilent, units);
  // The step is the gap between the first two positions and later ones do not enter it, which is
  // why a single position was refused above.
  CheckPositiveStep(xs[1] - xs[0], "OGT X step");
  CheckPositiveStep(ys[1] - ys[0], "OGT Y step");
  const double steps[3] = {xs[1] - xs[0], ys[1] - ys[0], 0};
  for (SHORT axis : {SHORT(3), SHORT(1), SHORT(2)}) {
    SetAxisUnits(*m, axis, units[axis - 1]);
    m->SetUnitRatio(axis, 1.0);
    // Axis 3 already has its step from the height range; the 0 in steps[2] only fills the slot.
    if (axis != 3) m->SetStep(axis, steps[axis - 1]);
  }
  m->RecomputeZRange();
  FinishMatrix(*m, strPath);
  return m.release();
}

// The text after the marker up to the next blank (or the end of the line when bToEnd).
bool UnitAfter(const std::string& text, const char* pszMarker, bool bToEnd, CString& strUnit, size_t* pEnd) {
  const size_t at = text.find(pszMarker);
  if (at == std::string::npos) return false;
  const size_t start = at + std::char_traits<char>::length(pszMarker);
  const size_t blank = text.find(' ', start);
  // Set to the place just behind the marker, not behind the unit, and even when the call then
  // fails for want of a blank.
  if (pEnd) *pEnd = start;
  if (blank == std::string::npos && !bToEnd) return false;
  strUnit = CString(text.substr(start, blank == std::string::npos ? std::string::npos : blank - start).c_str());
  return true;
}

// month/day/year hour:minute:second behind "Data file saved"; a missing separator sets nothing.
void SetPointFileDate(CKXMatrix16& m, const std::string& strLine) {
  const size_t at = strLine.find("Data file saved");
  if (at == std::string::npos) return;
  std::string rest = TrimText(strLine.substr(at + 15));
  const char seps[] = {'/', '/', ' ', ':', ':'};
  int64_t fields[6] = {-1, -1, -1, -1, -1, -1};
  // Each round cuts at the next separator and trims the rest, so extra blanks before the time do
  // no harm.
  for (int k = 0; k < 5; ++k) {
    const size_t s = rest.find(seps[k]);
    if (s == std::string::npos) return;
    ParseLeadingInt(rest.substr(0, s), fields[k]);
    rest = TrimText(rest.substr(s + 1));
  }
  ParseLeadingInt(rest, fields[5]);
  // Clamped so that the casts to int cannot overflow. The file has the month first, while SetDate
  // is given field 2, the year, first.
  for (int64_t& f : fields) f = std::clamp<int64_t>(f, -1, 100000);
  m.SetDate(int(fields[2]), int(fields[0]), int(fields[1]), int(fields[3]), int(fields[4]), int(fields[5]));
}

CKXMatrix16* LoadPoints(const CString& strPath, BOOL bSilent, const CProxyBarGraph& progress) {
  CNewProxyBagraphLevel level(progress);
  level.SetTextFromResource(IDS_LOADING_SURFACE);
  level.SetStage(100, 100);
  CLoadWaitCursor wait;
  const std::vector<BYTE> data = ReadWholeFile(strPath);
  CTextLineReader lines(data);
  std::string strDate, strUnits, line;
  int64_t nLines = 0;
  while (lines.NextLine(line)) ++nLines;
  // The three lines are date, units and END. n sizes the cloud and caps the reading loop; blank
  // lines count towards it, so fewer points may come.
  const int64_t n = nLines - 3;
  if (n < 1) ReaderFailTruncated("OGT points");
  if (n > READER_MAX_POINTS) ReaderFailTooLarge("OGT points");
  // The first pass only counted lines, so reading starts over.
  lines = CTextLineReader(data);
  lines.NextLine(strDate);
  lines.NextLine(strUnits);

  CCloud cloud(static_cast<int>(n));
  cloud.SetCount(0);
  CPercentProgress report(level);
  std::vector<std::string_view> tokens;
  int64_t nRows = 0, nRun = 0, nLongest = 0;
  double yPrevious = 0;
  while (lines.NextLine(line) && cloud.GetCount() < n) {
    if (line == "END") continue;
    // Lines that are no point (blank, text after the end) are passed over.
    SplitTokens(line, tokens);
    double xyz[3] = {};
    if (tokens.size() < 3) continue;
    bool bPoint = true;
    for (int c = 0; c < 3; ++c) bPoint = bPoint && ParseLeadingDouble(tokens[c], xyz[c]);
    if (!bPoint) continue;
    // A line that does not parse is skipped, but an infinite or NaN coordinate fails the whole
    // load.
    if (!std::isfinite(xyz[0]) || !std::isfinite(xyz[1]) || !std::isfinite(xyz[2])) ReaderFailBadValue("OGT point");
    // Any change of y, compared exactly, opens a new row. Y values 0, 0, 0, 1, 1 give two rows,
    // the longest of 3, so a surface of 3 by 2 nodes is asked for.
    if (cloud.GetCount() == 0 || xyz[1] != yPrevious) {
      ++nRows;
      nRun = 0;
    }
    nLongest = std::max(nLongest, ++nRun);
    yPrevious = xyz[1];
    cloud.Add(xyz[0], xyz[1], xyz[2]);
    report.Report(cloud.GetCount() - 1, n);
  }
  if (cloud.GetCount() == 0) ReaderFailTruncated("OGT points");
  // A regular raster has about a node per point: more nodes than points is none.
  CheckGridSize(nLongest, nRows, 1, 2 * static_cast<uint64_t>(cloud.GetCount()) + 16, "OGT grid");
  std::unique_ptr<CKXMatrix16> m(cloud.MakeSurface(static_cast<int>(nLongest), static_cast<int>(nRows), OGT_LEVELS, 3,
                                                   CProxyBarGraph(nullptr), TRUE, u"mm", u"mm", u"mm", CurrentComputationContext()));
  if (!m) ReaderFailBadValue("OGT grid");

  CString units[3] = {u"mm", u"mm", u"mm"};
  size_t nAfterXY = 0;
  CString strXY;
  // "Units: (XY)mm (Z)um" gives mm for X and Y and um for Z. Without "(XY)" nAfterXY stays 0 and
  // the whole line is searched for "(Z)".
  if (UnitAfter(strUnits, "(XY)", false, strXY, &nAfterXY)) units[0] = units[1] = strXY;
  CString strZ;
  if (UnitAfter(strUnits.substr(nAfterXY), "(Z)", true, strZ, nullptr)) units[2] = strZ;
  AskUnits(bSilent, units);
  for (SHORT axis : {SHORT(3), SHORT(1), SHORT(2)}) SetAxisUnits(*m, axis, units[axis - 1]);
  FinishMatrix(*m, strPath);
  SetPointFileDate(*m, strDate);
  return m.release();
}

}  // namespace

BOOL IsOgtGridFile(const CString& strPath) {
  return GuardDetect([&] {
    const std::vector<BYTE> head = ReadFileHead(strPath, OGT_DETECT_HEAD);
    CTextLineReader lines(head);
    std::string a, b;
    return lines.NextLine(a) && lines.NextLine(b) && a == OGT_GRID_LINE && b == OGT_GRID_LINE;
  });
}

BOOL IsOgtPointFile(const CString& strPath) {
  return GuardDetect([&] {
    const std::vector<BYTE> head = ReadFileHead(strPath, OGT_DETECT_HEAD);
    CTextLineReader lines(head);
    std::string a, b;
    if (!lines.NextLine(a) || !lines.NextLine(b)) return false;
    if (a.find("Data file saved") == std::string::npos || b.find("Units: ") == std::string::npos) return false;
    uint64_t nLength = 0;
    // One byte is read just to learn the file's length.
    ReadFileRange(strPath, 0, 1, &nLength);
    const uint64_t nFrom = nLength > 5 ? nLength - 5 : 0;
    // Five bytes hold END and a two-byte line end; a shorter file is read from its start.
    const std::vector<BYTE> tail = ReadFileRange(strPath, nFrom, 5, nullptr);
    std::string last;
    CTextLineReader(tail).NextLine(last);
    return last.find("END") != std::string::npos;
  });
}

BOOL IsOgTechnologyFile(const CString& strPath) { return IsOgtPointFile(strPath) || IsOgtGridFile(strPath); }

CKXMatrix16* LoadOgtGridFile(const CString& strPath, BOOL bSilent, const CProxyBarGraph& progress) {
  CKXMatrix16* p = GuardLoad("LoadOgtGridFile", strPath, [&] { return LoadGrid(strPath, bSilent, progress); });
  if (p == nullptr) progress.Reset();
  return p;
}

CKXMatrix16* LoadOgtPointFile(const CString& strPath, BOOL bSilent, const CProxyBarGraph& progress) {
  return GuardLoad("LoadOgtPointFile", strPath, [&] { return LoadPoints(strPath, bSilent, progress); });
}

CKXMatrix16* LoadOgTechnologyFile(const CString& strPath, BOOL bSilent, const CProxyBarGraph& progress) {
  if (IsOgtPointFile(strPath)) return LoadOgtPointFile(strPath, bSilent, progress);
  if (IsOgtGridFile(strPath)) return LoadOgtGridFile(strPath, bSilent, progress);
  return nullptr;
}

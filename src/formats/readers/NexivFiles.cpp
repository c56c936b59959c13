/*
 * Reads two kinds of measurement into a 16-bit surface: a bare grid of raw samples, and a CSV list
 * of points. The raw grid has no header, so its size and steps come from nexiv.ini in the same
 * folder and its axis offsets from a position file beside it; both are read before the samples.
 * The CSV path collects the points in a cloud, estimates a grid from them and has the cloud build
 * the surface. The public functions wrap these loaders and the format tests in GuardLoad and
 * GuardDetect.
 */
#include "NexivFiles.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "ByteStream.h"
#include "Cloud.h"
#include "FileSystem.h"
#include "KXMatrix16.h"
#include "Mask.h"
#include "ProxyBarGraph.h"
#include "ReaderCore.h"
#include "SpyLog.h"
#include "ComputationContext.h"

namespace {

constexpr size_t NEXIV_TEXT_MAX = 1 << 20;

// The folder of a path, separator included; empty without one.
CString FolderOf(const CString& strPath) {
  // ReverseFind gives -1 for a missing separator, so the larger result is the last separator of
  // either kind: "C:\a/b.raw" gives "C:\a/".
  const int n = std::max(strPath.ReverseFind(u'\\'), strPath.ReverseFind(u'/'));
  return n < 0 ? CString() : strPath.Left(n + 1);
}

CString PositionPath(const CString& strPath) { return CompanionPath(strPath, u".raw", u".pos"); }

// Blanks, commas and equals signs separate; runs count as one.
std::vector<std::string> IniTokens(const std::string& line) {
  std::vector<std::string> v;
  std::string cur;
  // The key becomes token 0 and its values start at 1: "cfsize = 640, 480" gives "cfsize", "640",
  // "480".
  for (char c : line) {
    if (c == ' ' || c == ',' || c == '=' || c == '\t') {
      if (!cur.empty()) v.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) v.push_back(cur);
  return v;
}

double Number(const std::vector<std::string>& t, size_t k) {
  double d = 0;
  // A missing token counts as 0. For a step LoadRaw refuses that later; for an offset it means no
  // shift.
  if (k < t.size()) ParseLeadingDouble(t[k], d);
  return d;
}

struct TNexivSettings {
  double dXStep = 0, dYStep = 0, dZStep = 0;
  int64_t nx = 0, ny = 0;
};

// Section names play no part: keys are looked for in every line, and a later line overrides an
// earlier one. Keys that never appear leave their zeros for LoadRaw to refuse.
TNexivSettings ReadIni(const CString& strIni) {
  TNexivSettings s;
  const std::vector<BYTE> data = ReadWholeFile(strIni);
  CTextLineReader lines(data);
  std::string line;
  while (lines.NextLine(line)) {
    // Lowered first, so the lower-case searches below match keys in any case.
    line = LowerText(line);
    // The marks count anywhere in the line, so a value line with a remark after it is skipped too.
    if (line.find("rem") != std::string::npos || line.find("//") != std::string::npos) continue;
    const std::vector<std::string> t = IniTokens(line);
    if (line.find("cf_cdata") != std::string::npos) {
      s.dXStep = Number(t, 1);
      s.dYStep = Number(t, 2);
      // Z alone is scaled: a third value of 0.1 is kept as 100.
      s.dZStep = Number(t, 3) * 1000;
    }
    if (line.find("cfsize") != std::string::npos) {
      // Cleared first, so a line lacking a number gives a zero size instead of keeping one from an
      // earlier line.
      s.nx = 0;
      s.ny = 0;
      if (t.size() > 1) ParseLeadingInt(t[1], s.nx);
      if (t.size() > 2) ParseLeadingInt(t[2], s.ny);
    }
  }
  return s;
}

// Without the ini file the result is null; other bad input leaves through a reader failure. The
// sizes and steps are checked before anything is allocated for the grid.
CKXMatrix16* LoadRaw(const CString& strPath) {
  const CString strIni = FolderOf(strPath) + u"nexiv.ini";
  if (!IsRegularFile(strIni)) {
    SpyLogPrintf(u"Nexiv.ini file not found in the same folder");
    return nullptr;
  }
  const TNexivSettings s = ReadIni(strIni);
  const std::vector<BYTE> pos = ReadWholeFile(PositionPath(strPath));
  std::string first;
  CTextLineReader(pos).NextLine(first);
  const std::vector<std::string> t = IniTokens(first);
  // Token 0 of the position line is passed over, and Z is scaled down: "p 1.5 2 300" gives 1.5, 2
  // and 0.3.
  const double offsets[3] = {Number(t, 1), Number(t, 2), Number(t, 3) * 0.001};

  const std::vector<BYTE> data = ReadWholeFile(strPath);
  // A missing size or a RAW file shorter than the size fails: no partial surface.
  CheckGridSize(s.nx, s.ny, 2, data.size(), "RAW grid");
  CheckPositiveStep(s.dXStep, "RAW X step");
  CheckPositiveStep(s.dYStep, "RAW Y step");
  // Unlike X and Y, Z may have a negative step; only zero and non-finite values are refused.
  if (!std::isfinite(s.dZStep) || s.dZStep == 0) ReaderFailBadValue("RAW Z step");
  for (double d : offsets)
    if (!std::isfinite(d)) ReaderFailBadValue("RAW offset");

  const int nx = static_cast<int>(s.nx), ny = static_cast<int>(s.ny);
  auto m = std::make_unique<CKXMatrix16>(nx, ny);
  SetMetricAxes(*m);  // the format's steps are metric
  std::unique_ptr<CMask> mask(NewMeasuredMask(nx, ny));
  CByteReader r(data);
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) {
      const WORD v = r.ReadU16LE();
      m->At(i, j) = v;
      // A raw 0 means no measurement: the sample stays 0 in the matrix and only the mask tells it
      // from a height.
      if (v == 0) mask->Cell(i, j) = MASK_NOT_MEASURED;
    }
  AttachMaskIfNeeded(*m, mask.release());
  m->SetStep(1, s.dXStep);
  m->SetStep(2, s.dYStep);
  m->SetStep(3, s.dZStep);
  for (SHORT axis : {SHORT(1), SHORT(2), SHORT(3)}) m->SetAxisOffset(axis, offsets[axis - 1]);
  // The samples were written directly through At, so the range is worked out anew before the
  // compaction.
  m->RecomputeZRange();
  m->CompactZRange(CurrentComputationContext());
  // The name keeps the extension.
  if (m->GetName().IsEmpty()) m->SetName(strPath.Mid(FolderOf(strPath).GetLength()));
  m->SetFilePath(strPath);
  return m.release();
}

CKXMatrix16* LoadCsv(const CString& strPath) {
  const std::vector<BYTE> data = ReadWholeFile(strPath);
  CTextLineReader lines(data);
  std::string line, fields[4];
  // The first line must split into four fields, but its contents are dropped: points start on the
  // second line.
  if (!lines.NextLine(line) || !SplitCsvFields4(line, fields)) ReaderFailNotFormat("NEXIV CSV");
  // The starting capacity assumes 8 bytes a line, as in "a,b,c,d" with its line feed; 800 bytes
  // give 101 points. SetCount(0) then makes Add start from an empty cloud.
  CCloud cloud(static_cast<int>(std::min<size_t>(data.size() / 8 + 1, size_t(READER_MAX_POINTS))));
  cloud.SetCount(0);
  while (lines.NextLine(line)) {
    if (!SplitCsvFields4(line, fields)) ReaderFailBadValue("CSV line of fewer than four fields");
    double xyz[3] = {};
    // Field 0 is not used; fields 1 to 3 are X, Y and Z.
    for (int k = 0; k < 3; ++k) ParseLeadingDouble(fields[k + 1], xyz[k]);
    if (!std::isfinite(xyz[0]) || !std::isfinite(xyz[1]) || !std::isfinite(xyz[2])) ReaderFailBadValue("CSV point");
    cloud.Add(xyz[0], xyz[1], xyz[2]);
  }
  int nx = 0, ny = 0;
  cloud.EstimateGridSize(1e-6, nx, ny);
  if (nx == 0 && ny == 0) ReaderFailBadValue("CSV grid");
  // Limits the grid to four cells per point plus 16, so 1000 points allow 4016 cells. A few
  // scattered points cannot ask for a huge surface.
  CheckGridSize(nx, ny, 1, 4 * static_cast<uint64_t>(cloud.GetCount()) + 16, "CSV grid");
  std::unique_ptr<CKXMatrix16> m(
      cloud.MakeSurface(nx, ny, 20000, 3, CProxyBarGraph(nullptr), TRUE, u"mm", u"mm", u"mm", CurrentComputationContext()));
  if (!m) ReaderFailBadValue("CSV grid");
  m->CompactZRange(CurrentComputationContext());
  m->SetName(NameFromFilePath(strPath));
  m->SetFilePath(strPath);
  return m.release();
}

}  // namespace

// Splits off the first four fields and ignores what follows them. It fails only when nothing is
// left where a field is due: "a,,c,d" passes with an empty second field, while "a,b,c," fails at
// the fourth.
bool SplitCsvFields4(const std::string& strLine, std::string fields[4]) {
  auto trim = [](std::string& s) {
    const size_t a = s.find_first_not_of(' ');
    s = a == std::string::npos ? std::string() : s.substr(a);
  };
  std::string rest = strLine;
  trim(rest);
  while (!rest.empty() && rest.back() == ' ') rest.pop_back();
  for (int k = 0; k < 4; ++k) {
    if (rest.empty()) return false;
    if (rest[0] == '"') {
      const size_t close = rest.find('"', 1);
      // An unclosed quote gives an empty field and leaves the rest where it was.
      if (close == std::string::npos) {
        fields[k].clear();
      } else {
        // Commas between quotes belong to the field: "1,5" in quotes stays one value.
        fields[k] = rest.substr(1, close - 1);
        rest = rest.substr(close + 1);
      }
    } else {
      const size_t comma = rest.find(',');
      fields[k] = rest.substr(0, comma);
      // The rest keeps its leading comma, since the step after both branches removes it.
      rest = comma == std::string::npos ? std::string() : rest.substr(comma);
    }
    trim(rest);
    // Just one comma goes, so a second one directly after it still marks an empty field.
    if (!rest.empty() && rest[0] == ',') rest = rest.substr(1);
    trim(rest);
  }
  return true;
}

// Tests only that the ini, raw and position files exist; their contents are first checked on
// loading.
BOOL IsNexivRawFile(const CString& strPath) {
  return GuardDetect([&] {
    if (!IsRegularFile(FolderOf(strPath) + u"nexiv.ini")) {
      SpyLogPrintf(u"Nexiv.ini file not found in the same folder");
      return false;
    }
    if (!IsRegularFile(strPath)) {
      SpyLogPrintf(u"File not found: %s", strPath.GetString());
      return false;
    }
    const CString strPos = PositionPath(strPath);
    if (!IsRegularFile(strPos)) {
      SpyLogPrintf(u"File not found: %s", strPos.GetString());
      return false;
    }
    return true;
  });
}

CKXMatrix16* LoadNexivRawFile(const CString& strPath) {
  return GuardLoad("LoadNexivRawFile", strPath, [&] { return LoadRaw(strPath); });
}

// Only the first line is tested, so any text whose first line splits into four fields is accepted
// here; LoadCsv checks the points.
BOOL IsNexivCsvFile(const CString& strPath) {
  return GuardDetect([&] {
    const std::vector<BYTE> head = ReadFileHead(strPath, NEXIV_TEXT_MAX);
    std::string line, fields[4];
    return CTextLineReader(head).NextLine(line) && SplitCsvFields4(line, fields);
  });
}

CKXMatrix16* LoadNexivCsvFile(const CString& strPath) {
  return GuardLoad("LoadNexivCsvFile", strPath, [&] { return LoadCsv(strPath); });
}

/*
 * Loads and saves heights in micrometres written as separated text. LoadUbmAscii tries two
 * parsers, one for a flat list of numbers (a profile) and one for a grid of comma-separated rows,
 * until one yields a matrix or the user cancels. Both parsers scale the values by their range into
 * integer counts, set the Z step to the inverse scale, and then ask for the lateral size. The save
 * functions go the other way, multiplying counts by the factor from UaHeightFactor.
 */
#include "UbmAsciiFile.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "KXMatrix16.h"
#include "LoadQuestions.h"
#include "MessageBoxes.h"
#include "ProxyBarGraph.h"
#include "ReaderCore.h"
#include "UnitFamilies.h"
#include "Units.h"
#include "WriterCore.h"
#include "resource.h"

namespace {

constexpr size_t UA_DETECT_HEAD = 4096;

// "<CR>", commas, line feeds, tabs and semicolons are blanks; runs of blanks become one; trimmed.
std::string NormaliseUaLine(const std::string& line) {
  // For example, 1.5 followed by a comma, a tab, 2.5, a semicolon and <CR> becomes "1.5 2.5".
  std::string out;
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (line.compare(i, 4, "<CR>") == 0) {
      c = ' ';
      // Together with the loop's own increment this passes the four characters of the mark.
      i += 3;
    } else if (c == ',' || c == '\n' || c == '\t' || c == ';') {
      c = ' ';
    }
    // A leading blank still gets in, because out is empty then; the trimming below removes it.
    if (!(c == ' ' && !out.empty() && out.back() == ' ')) out.push_back(c);
  }
  const size_t b = out.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  return out.substr(b, out.find_last_not_of(' ') - b + 1);
}

// Bundles the arguments so that both parsers share the one signature the table in LoadUbmAscii
// needs. It holds references to the caller's path and flag and must not outlive the call.
struct TUaCall {
  const CString& strPath;
  BOOL bQuiet;
  BOOL& bCancelled;
};

// The X size of a profile from the installed questions; FALSE (with the cancel flag) on Cancel.
bool AskXSize(TUaCall& c, CKXMatrix16& m) {
  ILoadQuestions* pQuestions = GetLoadQuestions();
  // Not being able to ask is no failure: the load goes on with the matrix's default X step.
  if (c.bQuiet || pQuestions == nullptr) return true;
  double dLength = 0;
  CString strUnit;
  if (!pQuestions->AskProfileXSize(dLength, strUnit)) {
    c.bCancelled = TRUE;
    return false;
  }
  // The size covers the intervals, not the points: 100 over 101 points gives a step of 1.
  const double dStep = dLength / (m.GetNx() - 1);
  CheckPositiveStep(dStep, "UA X size");
  m.SetStep(1, dStep);
  m.SetStepUnit(1, strUnit);
  m.SetLengthUnit(1, strUnit);
  m.SetUnitRatio(1, 1.0);
  return true;
}

// The X and Y sizes of a surface from the installed questions; FALSE (with the cancel flag) on Cancel.
// Where they cannot be asked the default steps stay.
bool AskSurfaceSize(TUaCall& c, CKXMatrix16& m) {
  ILoadQuestions* pQuestions = GetLoadQuestions();
  if (c.bQuiet || pQuestions == nullptr) return true;
  // The current sizes and units are handed over as starting values, and the answers come back in
  // the same variables.
  double dXSize = m.GetStep(1) * (m.GetNx() - 1), dYSize = m.GetStep(2) * (m.GetNy() - 1);
  CString strXUnit = m.GetStepUnit(1), strYUnit = m.GetStepUnit(2);
  const int nAnswer = pQuestions->AskStudiableSize(dXSize, strXUnit, dYSize, strYUnit, FALSE);
  if (nAnswer == 0) {
    c.bCancelled = TRUE;
    return false;
  }
  // 0 is a cancel and 1 accepts the sizes; another answer keeps the default steps and the load
  // continues.
  if (nAnswer != 1) return true;
  const double dXStep = dXSize / (m.GetNx() - 1), dYStep = dYSize / (m.GetNy() - 1);
  CheckPositiveStep(dXStep, "UA3 X size");
  CheckPositiveStep(dYStep, "UA3 Y size");
  for (SHORT axis : {SHORT(1), SHORT(2)}) {
    const CString& unit = axis == 1 ? strXUnit : strYUnit;
    m.SetStep(axis, axis == 1 ? dXStep : dYStep);
    m.SetStepUnit(axis, unit);
    m.SetLengthUnit(axis, unit);
    m.SetUnitRatio(axis, 1.0);
  }
  return true;
}

void SetMicrometreZ(CKXMatrix16& m, double dStep) {
  m.SetStep(3, dStep);
  m.SetStepUnit(3, u"µm");
  m.SetLengthUnit(3, u"µm");
  m.SetUnitRatio(3, 1.0);
}

// Line ends carry no meaning here: numbers are gathered across lines into one profile. A null
// result means the user cancelled, while a bad file throws.
std::unique_ptr<CKXMatrix16> LoadUa2Profile(TUaCall& c) {
  c.bCancelled = FALSE;
  const std::vector<BYTE> data = ReadWholeFile(c.strPath);
  CTextLineReader lines(data);
  std::vector<double> v;
  std::string line;
  bool bGoing = true;
  while (bGoing && lines.NextLine(line)) {
    std::string rest = NormaliseUaLine(line);
    while (!rest.empty()) {
      const size_t sp = rest.find(' ');
      const std::string token = rest.substr(0, sp);
      rest = sp == std::string::npos ? std::string() : rest.substr(sp + 1);
      double d = 0;
      // Comparing the used length with the token's catches a numeric start with a tail: "12abc"
      // uses 2 of 5 characters and stops the reading.
      size_t used = 0;
      // Reading stops, for the whole file, at the first token that is not a number.
      if (!ParseLeadingDouble(token, d, &used) || used != token.size()) {
        bGoing = false;
        break;
      }
      v.push_back(d);
    }
  }
  // Numbers read before the stop are kept. Two are the least that give the profile an interval, so
  // X steps can be computed later.
  if (v.size() < 2) ReaderFailBadValue("UA2 number of heights");
  CheckGridSize(static_cast<int64_t>(v.size()), 1, 0, 0, "UA2 heights");
  const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
  const double range = *hi - *lo;
  // A flat profile has no range to scale by: every sample in the middle, a step of 1.
  const double g = range > 0 ? 65536.0 / range : 0.0;
  auto m = std::make_unique<CKXMatrix16>(static_cast<int>(v.size()), 1);
  LONG* p = m->GetSamples();
  for (size_t i = 0; i < v.size(); ++i) p[i] = RoundSampleChecked(std::trunc(v[i] * g) + 32768.0, "UA2 height");
  SetMicrometreZ(*m, g > 0 ? 1.0 / g : 1.0);
  if (!AskXSize(c, *m)) return nullptr;
  FinishMatrix(*m, c.strPath);
  return m;
}

std::unique_ptr<CKXMatrix16> LoadUa3Surface(TUaCall& c) {
  c.bCancelled = FALSE;
  const std::vector<BYTE> raw = ReadWholeFile(c.strPath);
  if (raw.size() >= (uint64_t(1) << 31)) ReaderFailTooLarge("UA3 file");
  // As a text-mode read: CR LF pairs become line feeds, and there are as many rows as pairs.
  std::string text;
  int64_t ny = 0;
  // Skipping just the carriage return leaves its line feed for the next turn: two rows "1,2" and
  // "3,4" ended by CR LF give ny = 2 and a text with plain line feeds.
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') {
      ++ny;
      continue;
    }
    text.push_back(static_cast<char>(raw[i]));
  }
  // The text ends at the first zero byte; without one, find returns npos and the whole text stays.
  text = text.substr(0, text.find('\0'));
  // Without a comma there is no grid, and this failure lets LoadUbmAscii move on to the profile
  // parser.
  if (text.find(',') == std::string::npos) ReaderFailNotFormat("UA3");
  const size_t start = text.find_first_not_of(" \t");
  const size_t lf = text.find('\n', start == std::string::npos ? 0 : start);
  if (start == std::string::npos || lf == std::string::npos) ReaderFailTruncated("UA3 first row");
  // The first row fixes the width: "1,2,3" has two commas, hence nx = 3.
  const int64_t nx = 1 + std::count(text.begin() + static_cast<std::ptrdiff_t>(start), text.begin() + static_cast<std::ptrdiff_t>(lf), ',');
  // Every row holds nx - 1 commas and its line end.
  CheckGridSize(nx, ny, 1, text.size(), "UA3 rows");

  std::vector<double> v(static_cast<size_t>(nx * ny));
  CTextLineReader lines(std::span<const BYTE>(reinterpret_cast<const BYTE*>(text.data()), text.size()));
  std::string line;
  for (int64_t j = 0; j < ny; ++j) {
    if (!lines.NextLine(line)) ReaderFailTruncated("UA3 rows");
    std::string_view rest(line);
    // The first nx - 1 values must end at a comma, and the last one is read from what remains of
    // the line. A later row with fewer commas than the first is therefore refused.
    for (int64_t i = 0; i < nx - 1; ++i) {
      const size_t comma = rest.find(',');
      if (comma == std::string_view::npos) ReaderFailTruncated("UA3 row");
      double d = 0;
      ParseLeadingDouble(rest.substr(0, comma), d);
      v[static_cast<size_t>(j * nx + i)] = d;
      rest = rest.substr(comma + 1);
      while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
    }
    double d = 0;
    ParseLeadingDouble(rest, d);
    v[static_cast<size_t>(j * nx + nx - 1)] = d;
  }
  const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
  // Counts run from -20000 to 20000 and the step is range / 40000. For heights 0 to 8, a height of
  // 2 becomes 0.25 * 40000 - 20000 = -10000 with a step of 0.0002. The minimum is not kept, so
  // heights are relative.
  const double vmin = *lo, range = *hi - *lo;
  auto m = std::make_unique<CKXMatrix16>(static_cast<int>(nx), static_cast<int>(ny));
  LONG* p = m->GetSamples();
  // A flat surface has no range to scale by: every sample 0.
  for (size_t k = 0; k < v.size(); ++k)
    p[k] = range > 0 ? RoundSampleChecked(std::trunc((v[k] - vmin) / range * 40000.0 - 20000.0), "UA3 height") : 0;
  SetMicrometreZ(*m, range > 0 ? range * 2.5e-5 : 1.0);
  // A single row is a profile and is asked for X alone; AskSurfaceSize would divide by ny - 1,
  // which is 0 here.
  if (ny == 1 ? !AskXSize(c, *m) : !AskSurfaceSize(c, *m)) return nullptr;
  FinishMatrix(*m, c.strPath);
  return m;
}

CKXMatrix16* LoadUbmAscii(const CString& strPath, BOOL bQuiet, BOOL& bCancelled) {
  TUaCall c{strPath, bQuiet, bCancelled};
  const bool bUa2 = HasFileExtension(strPath, u".UA2"), bUa3 = HasFileExtension(strPath, u".UA3");
  using PFN = std::unique_ptr<CKXMatrix16> (*)(TUaCall&);
  // The extension puts its own parser first, and both parsers follow in any case, so a misnamed
  // file can still load. Surface comes before profile there because a grid would also parse as one
  // long list of numbers.
  std::vector<PFN> order;
  if (bUa2) order.push_back(LoadUa2Profile);
  if (bUa3) order.push_back(LoadUa3Surface);
  order.push_back(LoadUa3Surface);
  order.push_back(LoadUa2Profile);
  for (PFN fn : order) {
    // Guarding each attempt separately turns a parser's failure into an empty result, so the loop
    // can go on to the next one.
    auto m = GuardLoad("LoadUbmAsciiFile", strPath, [&] { return fn(c); });
    // A cancel must end the loop, or the next parser would read the file and ask the user again.
    if (m || bCancelled) return m.release();
  }
  return nullptr;
}

}  // namespace

BOOL IsUbmAsciiFile(const CString& strPath) {
  if (!HasFileExtension(strPath, u".UA2") && !HasFileExtension(strPath, u".UA3")) return FALSE;
  return GuardDetect([&] {
    const std::vector<BYTE> head = ReadFileHead(strPath, UA_DETECT_HEAD);
    CTextLineReader lines(head);
    std::string line;
    // A line made up of separators alone normalises to nothing and does not count as content.
    while (lines.NextLine(line))
      if (!NormaliseUaLine(line).empty()) return true;
    return false;
  });
}

CKXMatrix16* LoadUbmAsciiFile(const CString& strPath, BOOL bQuiet, BOOL* pbCancelled) {
  BOOL bLocal = FALSE;
  // A caller may pass null for the flag; the local one then stands in, so the parsers can set it
  // without a test.
  BOOL& bCancelled = pbCancelled ? *pbCancelled : bLocal;
  bCancelled = FALSE;
  return LoadUbmAscii(strPath, bQuiet, bCancelled);
}

namespace {

// The height of one count in micrometres; FALSE (the user told) when the Z unit is not a length.
bool UaHeightFactor(const CKXMatrix16& m, double& f) {
  const CString unit = m.GetStepUnit(3);
  if (!IsMetricLengthUnit(unit) && !IsImperialLengthUnit(unit)) {
    const CString text = FormatStringById(IDS_ERR_ALTITUDE_NOT_LENGTH, LoadStringById(IDS_NAME_THE_SURFACE).GetString());
    ShowMaskableMessageBox(text.GetString(), MB_OK | MB_ICONEXCLAMATION, TRUE);
    return false;
  }
  // Millimetres per unit times the step, times 1000: a step of 0.5 nm gives 0.000001 * 0.5 * 1000
  // = 0.0005 µm per count.
  f = UnitToMillimetreFactor(unit) * m.GetStep(3) * 1000.0;
  return true;
}

// "%f" of the value, then the tail, without a string per value.
void AppendUa(std::string& out, double x, const char* pszTail) {
  // The largest double needs about 317 characters in this notation, so the buffer has room for it
  // and a short tail.
  char buf[400];
  const int len = std::snprintf(buf, sizeof buf, "%f%s", x, pszTail);
  // snprintf returns the length it wanted, not what it wrote, so the count is capped at what the
  // buffer can hold.
  if (len > 0) out.append(buf, std::min<size_t>(static_cast<size_t>(len), sizeof buf - 1));
}

}  // namespace

BOOL SaveUbmAsciiProfile(const CKXMatrix16* pProfile, const CString& strPath) {
  if (pProfile == nullptr) return FALSE;
  double f = 1;
  if (!UaHeightFactor(*pProfile, f)) return FALSE;
  try {
    const int n = pProfile->GetNx();
    const LONG* s = pProfile->GetSamples();
    // The file opens with an empty line, which LoadUa2Profile passes over because it normalises to
    // nothing.
    std::string out = "\r\n";
    out.reserve(static_cast<size_t>(n) * 16 + 2);
    // A comma follows each value but the last, one value to a line.
    for (int i = 0; i < n; ++i) AppendUa(out, s[i] * f, i + 1 < n ? ",\r\n" : "\r\n");
    return WriteFileReplacing(strPath, out);
  } catch (std::exception&) {
    // the library's exceptions are standard ones too
  }
  return FALSE;
}

BOOL SaveUbmAsciiSurface(const CKXMatrix16* pSurface, const CString& strPath, const CProxyBarGraph* pProgress) {
  if (pSurface == nullptr) return FALSE;
  double f = 1;
  if (!UaHeightFactor(*pSurface, f)) return FALSE;
  CProxyBarGraph progress = pProgress ? *pProgress : CProxyBarGraph(nullptr);
  // This level must be matched by the PopLevel at the end. That is why exceptions are caught in
  // between and the result is carried in bDone instead of being returned early.
  progress.PushLevel();
  progress.SetTextFromResource(IDS_WRITING_SURFACE_FILE);
  progress.SetStage(100, 100);
  BOOL bDone = FALSE;
  try {
    const int nx = pSurface->GetNx(), ny = pSurface->GetNy();
    const LONG* s = pSurface->GetSamples();
    std::string out;
    // About 14 characters per value is an estimate that spares reallocations; the string still
    // grows if the values are longer.
    out.reserve(static_cast<size_t>(nx) * ny * 14);
    bool bCancelled = false;
    for (int r = 0; r < ny && !bCancelled; ++r) {
      const LONG* row = s + static_cast<size_t>(r) * nx;
      // LoadUa3Surface can read this back: it drops the blanks after a comma and counts rows by
      // their CR LF pairs.
      for (int i = 0; i < nx; ++i) AppendUa(out, row[i] * f, i + 1 < nx ? ",  " : "\r\n");
      bCancelled = progress.SetProgressThrottled(r + 1, ny, 100) == 0;
    }
    // The text is built completely in memory, so a cancel during the loop leaves the target file
    // untouched.
    if (bCancelled) progress.Reset();
    else bDone = WriteFileReplacing(strPath, out);
  } catch (std::exception&) {
    // the library's exceptions are standard ones too
  }
  progress.PopLevel();
  return bDone;
}

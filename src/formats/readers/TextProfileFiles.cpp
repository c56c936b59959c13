#include "TextProfileFiles.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "KXMatrix16.h"
#include "LoadQuestions.h"
#include "ReaderCore.h"
#include "SpyLog.h"
#include "UnitFamilies.h"

namespace {

constexpr size_t TEXT_DETECT_HEAD = 4096;

// The first line of a bounded head; FALSE for an empty or unreadable file.
bool FirstLine(const CString& strPath, std::string& line) {
  const std::vector<BYTE> head = ReadFileHead(strPath, TEXT_DETECT_HEAD);
  CTextLineReader lines(head);
  return lines.NextLine(line);
}

// ---- Sigma data ---------------------------------------------------------------------------------

// The text after the first blank; empty when there is none or it starts the line.
std::string AfterFirstBlank(const std::string& line) {
  const size_t at = line.find(' ');
  return at == std::string::npos || at == 0 ? std::string() : line.substr(at + 1);
}

std::string NextLineOrFail(CTextLineReader& lines, const char* pszWhat) {
  std::string line;
  if (!lines.NextLine(line)) ReaderFailTruncated(pszWhat);
  return line;
}

CKXMatrix16* LoadSigma(const CString& strPath) {
  const std::vector<BYTE> data = ReadWholeFile(strPath);
  CTextLineReader lines(data);
  const std::string first = UpperText(NextLineOrFail(lines, "SIG signature"));
  if (first.find("SIGMAVELK_DATA") == std::string::npos) {
    SpyLogPrintf(u"ERROR! Bad signature in SIG file (%s)\n", CString::FromUtf8(first).GetString());
    ReaderFailNotFormat("SIG");
  }
  if (first.find("1.0") == std::string::npos) {
    SpyLogPrintf(u"ERROR! Incorrect version in SIG file (%s)\n", CString::FromUtf8(first).GetString());
    ReaderFailUnsupported("SIG version");
  }
  const std::string comment = AfterFirstBlank(NextLineOrFail(lines, "SIG header"));
  NextLineOrFail(lines, "SIG header");
  double dXStep = 0;
  ParseLeadingDouble(AfterFirstBlank(NextLineOrFail(lines, "SIG header")), dXStep);
  int64_t n = 0;
  ParseLeadingInt(AfterFirstBlank(NextLineOrFail(lines, "SIG header")), n);
  NextLineOrFail(lines, "SIG header");
  // A profile needs two points; each height a line of at least its line feed.
  if (n < 2) ReaderFailBadValue("SIG number of points");
  CheckGridSize(n, 1, 1, lines.Remaining() + 1, "SIG heights");
  if (!std::isfinite(dXStep) || !(dXStep > 0)) ReaderFailBadValue("SIG X step");
  auto m = std::make_unique<CKXMatrix16>(static_cast<int>(n), 1);
  LONG* p = m->GetSamples();
  for (int64_t k = 0; k < n; ++k) {
    double d = 0;  // a line that is no number is the height 0
    ParseLeadingDouble(NextLineOrFail(lines, "SIG heights"), d);
    p[k] = RoundSampleChecked(d * 1e6, "SIG height");
  }
  m->SetFilePath(strPath);
  m->SetName(NameFromFilePath(strPath));
  m->SetComment(CString::FromUtf8(comment));
  // Steps in µm and nm: a height h of the file is h µm.
  SetMetricAxes(*m);
  m->SetStep(1, dXStep);
  m->SetStep(3, 0.001);
  m->RecomputeZRange();
  m->CompactZRange(CurrentComputationContext());
  return m.release();
}

// ---- Waterman TXT -------------------------------------------------------------------------------

// A number whose reading stops at the end of the token or at a ",".
bool HeightToken(std::string_view token, double& d) {
  size_t used = 0;
  if (!ParseLeadingDouble(token, d, &used)) return false;
  return used == token.size() || token[used] == ',';
}

bool IsWatermanLengthUnit(const std::string& unit) {
  for (const char* psz : {"nin", "µin", "uin", "mil", "in", "kin"})
    if (unit == psz) return true;
  return IsMetricLengthUnit(CString::FromUtf8(unit)) == TRUE;
}

CKXMatrix16* LoadWaterman(const CString& strPath, BOOL bNonInteractive) {
  CLoadWaitCursor wait;
  const std::vector<BYTE> data = ReadWholeFile(strPath);
  CTextLineReader lines(data);
  std::vector<double> heights;
  std::string line, rest;
  std::vector<std::string_view> tokens;
  bool bEnded = false;
  while (!bEnded && lines.NextLine(line)) {
    std::replace(line.begin(), line.end(), '\t', ' ');
    SplitTokens(line, tokens);
    for (size_t k = 0; k < tokens.size(); ++k) {
      double d = 0;
      if (!HeightToken(tokens[k], d)) {
        // The first token that is no height ends the heights: its line is the first parameter line.
        rest = std::string(tokens[k].data(), line.data() + line.size() - tokens[k].data());
        bEnded = true;
        break;
      }
      if (!std::isfinite(d)) ReaderFailBadValue("Waterman height");
      if (heights.size() >= static_cast<size_t>(READER_MAX_POINTS)) ReaderFailTooLarge("Waterman heights");
      heights.push_back(d);
    }
  }
  const int n = static_cast<int>(heights.size());
  if (n < 2) ReaderFailTruncated("Waterman heights (two at least)");

  // The first "lt <length> <unit>" parameter line with a known length unit gives the length.
  double dLength = 0;
  CString strUnit;
  bool bLength = false;
  for (bool bFirst = true; bEnded; bFirst = false) {
    if (!bFirst && !lines.NextLine(rest)) break;
    const std::string lower = LowerText(TrimText(rest));
    SplitTokens(lower, tokens);
    double d = 0;
    size_t used = 0;
    if (tokens.size() >= 3 && tokens[0] == "lt" && ParseLeadingDouble(tokens[1], d, &used) && used == tokens[1].size() &&
        std::isfinite(d) && d > 0 && IsWatermanLengthUnit(std::string(tokens[2]))) {
      dLength = d;
      strUnit = CString::FromUtf8(std::string(tokens[2]));
      bLength = true;
      break;
    }
  }
  if (!bLength) {
    ILoadQuestions* pQuestions = GetLoadQuestions();
    if (!bNonInteractive && pQuestions != nullptr) {
      if (!pQuestions->AskProfileXSize(dLength, strUnit)) ReaderFailBadValue("Waterman size cancelled");
      if (!std::isfinite(dLength) || !(dLength > 0)) ReaderFailBadValue("Waterman X size");
      bLength = true;
    }
  }

  auto m = std::make_unique<CKXMatrix16>(n, 1);
  m->SetStep(1, bLength ? dLength / (n - 1) : 1.0);
  m->SetStepUnit(1, bLength ? strUnit : CString());
  m->SetLengthUnit(1, bLength ? strUnit : CString());
  m->SetUnitRatio(1, 1.0);
  const auto [lo, hi] = std::minmax_element(heights.begin(), heights.end());
  const double dRange = *hi - *lo;
  // 65536 levels over the range; a flat profile keeps the step 1 with every sample in the middle.
  const double g = dRange > 0 ? 65536.0 / dRange : 0.0;
  LONG* p = m->GetSamples();
  for (int i = 0; i < n; ++i) p[i] = RoundSampleChecked(std::trunc(g * heights[i]) + 32768.0, "Waterman height");
  m->SetStep(3, g > 0 ? 1.0 / g : 1.0);
  m->SetStepUnit(3, u"µm");
  m->SetLengthUnit(3, u"µm");
  m->SetUnitRatio(3, 1.0);
  FinishMatrix(*m, strPath);
  return m.release();
}

}  // namespace

BOOL IsSigmaDataFile(const CString& strPath) {
  return GuardDetect([&] {
    std::string line;
    return FirstLine(strPath, line) && UpperText(line).find("SIGMAVELK_DATA") != std::string::npos;
  });
}

CKXMatrix16* LoadSigmaDataFile(const CString& strPath) {
  return GuardLoad("LoadSigmaDataFile", strPath, [&] { return LoadSigma(strPath); });
}

BOOL IsWatermanTxtFile(const CString& strPath) {
  return GuardDetect([&] {
    std::string line;
    if (!FirstLine(strPath, line)) return false;
    const std::string t = TrimText(line);
    double d = 0;
    size_t used = 0;
    // An empty first line passes; a number must end the line or be followed by a blank.
    if (!ParseLeadingDouble(t, d, &used)) return t.empty();
    return used == t.size() || t[used] == ' ' || t[used] == '\t';
  });
}

CKXMatrix16* LoadWatermanTxtFile(const CString& strPath, BOOL bNonInteractive) {
  return GuardLoad("LoadWatermanTxtFile", strPath, [&] { return LoadWaterman(strPath, bNonInteractive); });
}

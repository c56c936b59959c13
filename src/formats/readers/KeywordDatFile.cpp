/*
 * Turns a keyword header and one integer per line into a matrix with metric axes. The detector and
 * the loader name each line through KeywordOf, so both see the same keywords and the same end of
 * the header. One line reader serves the whole load: the header loop stops just past the end line,
 * and the sample loop goes on from there. The header is collected first and judged afterwards, so
 * its lines may come in any order.
 */
#include "KeywordDatFile.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "KXMatrix16.h"
#include "Mask.h"
#include "ReaderCore.h"
#include "SpyLog.h"

namespace {

// The head the detector reads: headers are a few hundred bytes.
constexpr size_t DAT_DETECT_HEAD = 4096;

enum EKeyword {
  K_NONE, K_FILETYPE, K_LINES, K_IN_LINE, K_FULL_RANGE, K_SAVED, K_SEPARATOR, K_INVALID, K_DATATYPE, K_X_STEP,
  K_Y_STEP, K_END
};

// The first keyword of the table that the upper-cased line contains decides.
EKeyword KeywordOf(const std::string& upper) {
  // The end mark stands last, so a line that holds both a keyword and "**" counts as the keyword
  // and does not end the header.
  static const struct {
    const char* psz;
    EKeyword k;
  } table[] = {{"FILETYPE", K_FILETYPE},       {"NUMBERDATALINES", K_LINES}, {"NUMBERDATAINLINE", K_IN_LINE},
               {"FULLRANGE", K_FULL_RANGE},    {"SAVEDDATA", K_SAVED},      {"SEPERATIONCHAR", K_SEPARATOR},
               {"INVALIDDATA", K_INVALID},     {"DATATYPE", K_DATATYPE},    {"SCANXSTEP", K_X_STEP},
               {"SCANYSTEP", K_Y_STEP},        {"**", K_END}};
  for (const auto& t : table)
    if (upper.find(t.psz) != std::string::npos) return t.k;
  return K_NONE;
}

// The text after the first "=", blanks kept; FALSE when there is no "=" or it starts the line.
bool ValueOf(const std::string& line, std::string& value) {
  const size_t eq = line.find('=');
  if (eq == std::string::npos || eq == 0) return false;
  value = line.substr(eq + 1);
  return true;
}

// Base 10 from the start of the value, 0 when it holds no number.
int64_t IntegerOf(const std::string& value) {
  int64_t n = 0;
  return ParseLeadingInt(value, n) ? n : 0;
}

// Without a number the step is 0, which Load refuses wherever it uses that step.
double RealOf(const std::string& value) {
  double d = 0;
  return ParseLeadingDouble(value, d) ? d : 0.0;
}

// The defaults matter when a line is absent: ny = 1 gives a profile, nx = 0 and nFullRange = 0 are
// refused by Load, and nInvalid = 0 makes samples of 0 the points not measured.
struct TDatHeader {
  int64_t nx = 0, ny = 1;
  int64_t nFullRange = 0, nInvalid = 0;
  double dScanXStep = 0, dScanYStep = 0;
  std::string strSeparator;
};

// Leaves the reader on the first sample line. Without an end line the whole file is consumed here,
// so no samples are left and the load fails. A repeated keyword overwrites the earlier value.
TDatHeader ReadHeader(CTextLineReader& lines) {
  TDatHeader h;
  std::string line, value;
  while (lines.NextLine(line)) {
    const std::string upper = UpperText(line);
    const EKeyword k = KeywordOf(upper);
    if (k == K_END) break;
    // Only a FILETYPE line that names another type is refused here; a header without the line
    // passes. The data type below is treated the same way.
    if (k == K_FILETYPE && upper.find("ASCIIFILE") == std::string::npos) {
      SpyLogPrintf(u"[ERROR: DAT file is not ASCII. Unable to read it.\n");
      ReaderFailUnsupported("keyword DAT file type");
    }
    if (k == K_DATATYPE && upper.find("INTEGERDATA") == std::string::npos) {
      SpyLogPrintf(u"[ERROR: DAT file do not contain Integer data. Unable to read it.\n");
      ReaderFailUnsupported("keyword DAT data type");
    }
    if (!ValueOf(upper, value)) continue;
    switch (k) {
      case K_LINES: h.ny = IntegerOf(value); break;
      case K_IN_LINE: h.nx = IntegerOf(value); break;
      case K_FULL_RANGE: h.nFullRange = IntegerOf(value); break;
      case K_SEPARATOR: h.strSeparator = value; break;
      case K_INVALID: h.nInvalid = IntegerOf(value); break;
      case K_X_STEP: h.dScanXStep = RealOf(value); break;
      case K_Y_STEP: h.dScanYStep = RealOf(value); break;
      default: break;
    }
  }
  return h;
}

CKXMatrix16* Load(const CString& strPath) {
  const std::vector<BYTE> data = ReadWholeFile(strPath);
  CTextLineReader lines(data);
  const TDatHeader h = ReadHeader(lines);
  // Every sample needs a line of at least a digit and its line feed.
  CheckGridSize(h.nx, h.ny, 2, lines.Remaining() + 1, "keyword DAT samples");
  // One point has no spacing: the X step divides by nx - 1.
  if (h.nx < 2) ReaderFailBadValue("keyword DAT points per line (one point)");

  // The X step comes from SCANYSTEP and the Y step from SCANXSTEP: the files name the scan axes so.
  const double dXStep = double(h.nx) * h.dScanYStep / double(h.nx - 1) * 1000.0;
  // With 101 lines and a SCANXSTEP of 0.002 the step is 101 * 0.002 / 100 * 1000 = 2.02. A single
  // line would divide by zero, so it takes 1.0, which only passes the check below and is not
  // stored.
  const double dYStep = h.ny > 1 ? double(h.ny) * h.dScanXStep / double(h.ny - 1) * 1000.0 : 1.0;
  // A sample of 32767 thus stands for the full range times 1000.
  const double dZStep = double(h.nFullRange) * 1000.0 / 32767.0;
  for (double d : {dXStep, dYStep, dZStep})
    if (!std::isfinite(d) || !(d > 0)) ReaderFailBadValue("keyword DAT steps");

  const int nx = static_cast<int>(h.nx), ny = static_cast<int>(h.ny);
  auto m = std::make_unique<CKXMatrix16>(nx, ny);
  SetMetricAxes(*m);  // the format's steps are metric
  std::unique_ptr<CMask> mask(NewMeasuredMask(nx, ny));
  LONG* p = m->GetSamples();
  std::string line;
  const size_t nTotal = static_cast<size_t>(h.nx * h.ny);
  for (size_t k = 0; k < nTotal; ++k) {
    if (!lines.NextLine(line)) ReaderFailTruncated("keyword DAT samples");
    // The first field; a line without the separator is the field itself.
    std::string_view field(line);
    // With the separator ";" the line "123;45" gives the field "123".
    if (!h.strSeparator.empty()) {
      const size_t at = line.find(h.strSeparator);
      if (at != std::string::npos) field = field.substr(0, at);
    }
    int64_t v = 0;
    if (!ParseLeadingInt(field, v)) ReaderFailBadValue("keyword DAT sample");
    // Tested on 64 bits, before the cast to a 32-bit sample could wrap.
    if (v < INT32_MIN || v > INT32_MAX) ReaderFailBadValue("keyword DAT sample");
    p[k] = static_cast<LONG>(v);
    // Samples run along X first: with nx = 100, k = 250 is column 50 of row 2. The invalid value
    // stays in the samples, and the mask alone marks the point.
    if (v == h.nInvalid) mask->Cell(static_cast<int>(k % h.nx), static_cast<int>(k / h.nx)) = MASK_NOT_MEASURED;
  }
  m->SetStep(1, dXStep);
  if (ny > 1) m->SetStep(2, dYStep);
  m->SetStep(3, dZStep);
  // The matrix takes over the mask here; until then the owning pointers free both on a failure.
  m->SetMask(mask.release());
  m->m_bZAbsolute = TRUE;
  m->RecomputeZRange();
  m->CompactZRange(CurrentComputationContext());
  return m.release();
}

}  // namespace

// Looks for the lines only and parses no counts or steps, so a file accepted here can still fail
// to load. The last FILETYPE line read decides.
BOOL IsKeywordDatFile(const CString& strPath) {
  return GuardDetect([&] {
    const std::vector<BYTE> head = ReadFileHead(strPath, DAT_DETECT_HEAD);
    CTextLineReader lines(head);
    std::string line;
    bool bAscii = false, bInLine = false;
    while (lines.NextLine(line)) {
      const std::string u = UpperText(line);
      const EKeyword k = KeywordOf(u);
      if (k == K_END) break;
      if (k == K_FILETYPE) bAscii = u.find("ASCIIFILE") != std::string::npos;
      if (k == K_IN_LINE) bInLine = true;
    }
    return bAscii && bInLine;
  });
}

CKXMatrix16* LoadKeywordDatFile(const CString& strPath) {
  return GuardLoad("LoadKeywordDatFile", strPath, [&] { return Load(strPath); });
}

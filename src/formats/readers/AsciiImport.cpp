/*
 * Imports text data as a profile or a surface, guessing the layout from the field count of the
 * first line when the options leave it open. Each reader cleans its lines with Prepare, converts
 * the fields, and gathers heights in a THeights that tracks the range of the measured ones. That
 * range gives the Z quantum, and FillSamples then writes integer samples and marks the missing
 * points in a mask. Axis steps come from coordinates in the file where there are any, otherwise
 * from the lengths in the options. Clouds and out-of-range layouts go to the XYZ reader instead.
 */
#include "AsciiImport.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <memory>
#include <span>
#include <vector>

#include "KXMatrix16.h"
#include "LoadQuestions.h"
#include "Mask.h"
#include "MessageBoxes.h"
#include "ReaderCore.h"
#include "Saturated.h"
#include "XyzFile.h"

namespace {

constexpr double NON_MEASURED_HEIGHT = -990000.0;

// Turns separators into spaces so that later splitting deals with one kind. A tab counts as a
// separator even when seps lacks it.
std::string Prepare(const std::string& line, const std::string& seps) {
  std::string s = line;
  for (char& c : s)
    if (c == '\t' || seps.find(c) != std::string::npos) c = ' ';
  return TrimText(s);
}

void ReplaceAll(std::string& s, char from, char to) { std::replace(s.begin(), s.end(), from, to); }

// The text's number and whether the whole text was that number.
bool Convert(std::string_view text, double& d, bool* pComplete = nullptr) {
  d = 0;
  std::string_view t = text;
  bool bNegative = false;
  // std::from_chars rejects a leading plus, so the sign is taken off here and put back on the
  // result.
  if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
    bNegative = t[0] == '-';
    t.remove_prefix(1);
  }
  double v = 0;
  const auto r = std::from_chars(t.data(), t.data() + t.size(), v, std::chars_format::general);
  if (r.ec == std::errc::invalid_argument || r.ptr == t.data()) {
    if (pComplete) *pComplete = false;
    return false;
  }
  // A value such as 1e999 becomes infinite instead of failing; THeights::Add then files it as
  // non-measured, and the readers reject it as a coordinate.
  if (r.ec == std::errc::result_out_of_range) v = HUGE_VAL;
  d = bNegative ? -v : v;
  // "12abc" converts to 12 and returns true, but is not complete. The height grid relies on this
  // flag to treat such a field as non-measured.
  if (pComplete) *pComplete = r.ptr == t.data() + t.size();
  return true;
}

// Heights of a reader, the non-measured ones marked; the Z range starts from the first measured
// height.
struct THeights {
  std::vector<double> z;
  double lo = 0, hi = 0;
  bool bAny = false;
  void Add(double v, bool bMeasured) {
    // Marked heights still take a place in z, so an index in z stays the index of the point, but
    // they leave lo and hi alone.
    if (!bMeasured || !std::isfinite(v)) {
      z.push_back(NON_MEASURED_HEIGHT);
      return;
    }
    z.push_back(v);
    lo = bAny ? std::min(lo, v) : v;
    hi = bAny ? std::max(hi, v) : v;
    bAny = true;
  }
  static bool IsMarker(double v) { return v == NON_MEASURED_HEIGHT; }
};

// The Z quantum: 10^round(log10(range x 1e-5)); a flat file takes it from its values (1 when all are 0).
double Quantum(const THeights& h) {
  double span = h.hi - h.lo;
  if (!(span > 0)) span = std::max(std::fabs(h.hi), std::fabs(h.lo));
  if (!(span > 0) || !std::isfinite(span)) return 1.0;
  const int n = SaturatedRound(std::log10(span * 0.00001));
  return std::pow(10.0, n);
}

// Fills the samples; non-measured heights take the sample of the lowest height (and, with a mask,
// cell 22). Heights far from 0 for their quantum are counted from the lowest one, which goes into
// the Z offset.
void FillSamples(CKXMatrix16& m, const THeights& h, double q, CMask* pMask, const CString& strZUnit) {
  // Heights from 1000000 to 1000001 get a quantum of 0.00001, and 1000000 / 0.00001 is 1e11,
  // beyond 32 bits. Counted from the lowest height, the samples run from 0 to 100,000.
  const double base = IsSampleRepresentable(h.hi / q) && IsSampleRepresentable(h.lo / q) ? 0.0 : h.lo;
  const LONG lowest = RoundSampleChecked((h.lo - base) / q, "ASCII height");
  LONG* p = m.GetSamples();
  for (size_t k = 0; k < h.z.size(); ++k) {
    if (THeights::IsMarker(h.z[k])) {
      p[k] = lowest;
      // The heights are in row order, so the remainder by the width is the column and the quotient
      // the row.
      if (pMask) pMask->Cell(static_cast<int>(k % m.GetNx()), static_cast<int>(k / m.GetNx())) = MASK_NOT_MEASURED;
    } else {
      p[k] = RoundSampleChecked((h.z[k] - base) / q, "ASCII height");
    }
  }
  m.SetStep(3, q);
  m.SetStepUnit(3, strZUnit);
  m.SetLengthUnit(3, strZUnit);
  m.SetUnitRatio(3, 1.0);
  if (base != 0) m.SetAxisOffset(3, base);
}

// Step and length share one unit, hence the ratio of 1.
void SetAxis(CKXMatrix16& m, SHORT axis, double step, const CString& unit) {
  m.SetStep(axis, step);
  m.SetStepUnit(axis, unit);
  m.SetLengthUnit(axis, unit);
  m.SetUnitRatio(axis, 1.0);
}

// A length over n - 1 intervals; one point keeps the whole length as its step.
double StepOver(double length, size_t n) { return n > 1 ? length / static_cast<double>(n - 1) : length; }

// One point per line: a height alone, or an X, a space and a height. Blank lines are skipped. The
// X values serve only to get an even step, so uneven spacing is not kept.
std::unique_ptr<CKXMatrix16> ReadAsciiProfile(std::span<const BYTE> data, const std::string& seps,
                                              const TAsciiImportOptions& o, int nOrganisation) {
  CTextLineReader lines(data);
  std::string line;
  std::vector<double> xs;
  THeights h;
  while (lines.NextLine(line)) {
    std::string s = Prepare(line, seps);
    // Commas that act as separators are spaces by now, so one that is left is a decimal comma.
    ReplaceAll(s, ',', '.');
    s = TrimText(s);
    if (s.empty()) continue;
    std::string zField = s;
    const size_t sp = s.find(' ');
    if (sp != std::string::npos) {
      double x = 0;
      Convert(s.substr(0, sp), x);
      if (!std::isfinite(x)) ReaderFailBadValue("ASCII X");
      xs.push_back(x);
      zField = TrimText(s.substr(sp + 1));
    }
    double z = 0;
    const bool bMeasured = zField.find("***") == std::string::npos;
    if (bMeasured) Convert(zField, z);
    h.Add(z, bMeasured);
  }
  if (xs.empty() && nOrganisation == ASCII_PROFILE_XZ) ReaderFailBadValue("ASCII profile X values");
  // Either all lines carry an X or none does; a mix would leave the two lists out of step.
  if (!xs.empty() && xs.size() != h.z.size()) ReaderFailBadValue("ASCII profile X count");
  const size_t n = h.z.size();
  if (n < 4) ReaderFailBadValue("ASCII profile points");
  CheckGridSize(static_cast<int64_t>(n), 1, 0, 0, "ASCII profile");
  double step = o.dXLength / static_cast<double>(n - 1);
  if (!xs.empty()) {
    const auto [lo, hi] = std::minmax_element(xs.begin(), xs.end());
    // Taking the extremes makes the step independent of direction: X values 0, 1, 2, 3 or 3, 2, 1,
    // 0 both give 3 / 3 = 1.
    step = (*hi - *lo) / static_cast<double>(n - 1);
  }
  auto m = std::make_unique<CKXMatrix16>(static_cast<int>(n), 1);
  // The points written as "***" stay non-measured rather than becoming the lowest height.
  std::unique_ptr<CMask> mask(NewMeasuredMask(m->GetNx(), 1));
  FillSamples(*m, h, Quantum(h), mask.get(), o.strZUnit);
  AttachMaskIfNeeded(*m, mask.release());
  SetAxis(*m, 1, step, o.strXUnit);
  return m;
}

// One text line per row, with the first non-blank line fixing the width. A field that is not
// entirely a number becomes a non-measured point, so the columns stay aligned.
std::unique_ptr<CKXMatrix16> ReadAsciiHeightGrid(std::span<const BYTE> data, const std::string& seps,
                                                 const TAsciiImportOptions& o) {
  CTextLineReader lines(data);
  std::string line;
  THeights h;
  size_t width = 0, rows = 0;
  // The tokens are views into s, which lives for one pass of the loop, so they must not be used
  // after it.
  std::vector<std::string_view> fields;
  while (lines.NextLine(line)) {
    std::string s = Prepare(line, seps);
    ReplaceAll(s, ',', '.');
    // Blank lines before the first row are not rows.
    if (rows == 0 && s.empty()) continue;
    SplitTokens(s, fields);
    if (rows == 0) width = fields.size();
    else if (fields.size() != width) ReaderFailBadValue("ASCII grid row width");
    for (std::string_view f : fields) {
      double v = 0;
      bool bComplete = false;
      Convert(f, v, &bComplete);
      h.Add(v, bComplete);
    }
    ++rows;
    // Checked row by row, so an oversized file stops here instead of being read into memory to its
    // end.
    if (h.z.size() > static_cast<size_t>(READER_MAX_POINTS)) ReaderFailTooLarge("ASCII grid");
  }
  if (width == 0 || rows == 0) ReaderFailBadValue("ASCII grid size");
  CheckGridSize(static_cast<int64_t>(width), static_cast<int64_t>(rows), 0, 0, "ASCII grid");
  auto m = std::make_unique<CKXMatrix16>(static_cast<int>(width), static_cast<int>(rows));
  std::unique_ptr<CMask> mask(NewMeasuredMask(m->GetNx(), m->GetNy()));
  FillSamples(*m, h, Quantum(h), mask.get(), o.strZUnit);
  AttachMaskIfNeeded(*m, mask.release());
  SetAxis(*m, 2, StepOver(o.dYLength, rows), o.strYUnit);
  SetAxis(*m, 1, StepOver(o.dXLength, width), o.strXUnit);
  return m;
}

// (X, Y, Z) points in scan order. The fast axis is the one that changes between the first two
// points; a line ends where the slow axis first changes; a scan whose slow axis never changes is a
// single line.
std::unique_ptr<CKXMatrix16> ReadAsciiXyzScan(std::span<const BYTE> data, const std::string& seps,
                                              const TAsciiImportOptions& o) {
  CTextLineReader lines(data);
  std::string line;
  std::vector<double> xs, ys;
  THeights h;
  std::vector<std::string_view> fields;
  while (lines.NextLine(line)) {
    std::string s = Prepare(line, seps);
    // The search starts at index 1, so a comma in first place does not by itself cause the change.
    if (s.find(',', 1) != std::string::npos) ReplaceAll(s, ',', '.');
    SplitTokens(s, fields);
    // Titles and blank lines with fewer than three fields are passed over and do not count as
    // points.
    if (fields.size() < 3) continue;
    double x = 0, y = 0, z = 0;
    Convert(fields[0], x);
    Convert(fields[1], y);
    if (!std::isfinite(x) || !std::isfinite(y)) ReaderFailBadValue("ASCII X or Y");
    // Takes everything from the third field to the end of the line, so "***" marks the point even
    // after the third field.
    const std::string rest(fields[2].data(), s.data() + s.size() - fields[2].data());
    const bool bMeasured = rest.find("***") == std::string::npos;
    if (bMeasured) Convert(rest, z);
    xs.push_back(x);
    ys.push_back(y);
    h.Add(z, bMeasured);
    if (h.z.size() > static_cast<size_t>(READER_MAX_POINTS)) ReaderFailTooLarge("ASCII scan");
  }
  const size_t n = h.z.size();
  if (n < 2) ReaderFailBadValue("ASCII scan points");
  const bool bXFast = xs[1] != xs[0];
  if (!bXFast && ys[1] == ys[0]) ReaderFailBadValue("ASCII scan order");
  const std::vector<double>& fast = bXFast ? xs : ys;
  const std::vector<double>& slow = bXFast ? ys : xs;
  size_t len = n;
  // Two first points that differ on both axes give a length of 1 here, and the check of the lines
  // below then rejects the file.
  for (size_t i = 1; i < n; ++i)
    if (slow[i] != slow[0]) {
      len = i;
      break;
    }
  // The second line starts nearer to the end of the first than to its start when the scan turns
  // back. With 0, 1, 2 then 2, 1, 0 the distances are 0 and 2: a serpentine. With 0, 1, 2 then 0
  // they are 2 and 0: it is not.
  const bool bSerpentine =
      len < n && std::fabs(fast[len] - fast[len - 1]) < std::fabs(fast[len] - fast[0]);
  // Rounds up so that a short last line counts: 8 points in lines of 3 give (8 + 3 - 1) / 3 = 3
  // lines.
  const size_t nLines = (n + len - 1) / len;
  const size_t nFast = len;
  const int dir0 = fast[1] > fast[0] ? 1 : -1;
  const auto [fLo, fHi] = std::minmax_element(fast.begin(), fast.begin() + static_cast<std::ptrdiff_t>(len));
  double sLo = slow[0], sHi = slow[0];
  for (size_t l = 0; l < nLines; ++l) {
    sLo = std::min(sLo, slow[l * len]);
    sHi = std::max(sHi, slow[l * len]);
  }
  const int nx = static_cast<int>(bXFast ? nFast : nLines), ny = static_cast<int>(bXFast ? nLines : nFast);
  CheckGridSize(nx, ny, 0, 0, "ASCII scan grid");
  // A single line has no slow spacing of its own and borrows the fast one.
  const double fastStep = StepOver(*fHi - *fLo, nFast), slowStep = nLines > 1 ? (sHi - sLo) / (nLines - 1) : fastStep;
  // Every line keeps its slow coordinate and repeats the first line's positions (reversed on a
  // serpentine's odd lines): anything else is a scattered cloud, not a scan.
  for (size_t k = len; k < n; ++k) {
    const size_t l = k / len, c = k % len;
    const size_t ref = bSerpentine && l % 2 == 1 ? len - 1 - c : c;
    // Slow coordinates must match exactly, while fast ones may drift by up to half a step.
    if (slow[k] != slow[l * len] || !(std::fabs(fast[k] - fast[ref]) <= 0.5 * fastStep))
      ReaderFailBadValue("ASCII scan order");
  }

  // The copy keeps the measured range, which FillSamples needs; only the heights are laid out
  // anew, starting as non-measured.
  THeights grid = h;
  grid.z.assign(static_cast<size_t>(nx) * ny, NON_MEASURED_HEIGHT);
  for (size_t l = 0; l < nLines; ++l) {
    const int d = (bSerpentine && (l % 2 == 1)) ? -dir0 : dir0;
    for (size_t c = 0; c < nFast; ++c) {
      const size_t k = d > 0 ? l * nFast + c : (l + 1) * nFast - c - 1;
      if (k >= n) continue;  // the last line may be short: its missing points are non-measured
      // When Y is the fast axis a scan line fills a column of the grid instead of a row.
      const size_t cell = bXFast ? l * nx + c : c * nx + l;
      grid.z[cell] = h.z[k];
    }
  }
  auto m = std::make_unique<CKXMatrix16>(nx, ny);
  std::unique_ptr<CMask> mask(NewMeasuredMask(nx, ny));
  FillSamples(*m, grid, Quantum(h), mask.get(), o.strZUnit);
  AttachMaskIfNeeded(*m, mask.release());
  SetAxis(*m, 2, bXFast ? slowStep : fastStep, o.strYUnit);
  SetAxis(*m, 1, bXFast ? fastStep : slowStep, o.strXUnit);
  return m;
}

// A comma between two digits, in a line that holds no point and is split by something else, marks
// decimals: the export never writes a comma separator without a space after it.
bool HasDecimalCommas(std::span<const BYTE> data) {
  CTextLineReader lines(data);
  std::string line;
  while (lines.NextLine(line)) {
    const std::string t = TrimText(line);
    if (t.find_first_of(".,") == std::string::npos) continue;  // nothing to decide on (blank, "***")
    if (t.find('.') != std::string::npos) return false;
    for (size_t i = 0; i < t.size(); ++i)
      if (t[i] == ',' && (i == 0 || i + 1 == t.size() || !std::isdigit(static_cast<unsigned char>(t[i - 1])) ||
                          !std::isdigit(static_cast<unsigned char>(t[i + 1]))))
        return false;
    return t.find_first_of(" \t;") != std::string::npos;
  }
  return false;
}

int OrganisationOfFirstLine(std::span<const BYTE> data, const std::string& seps) {
  CTextLineReader lines(data);
  std::string line;
  lines.NextLine(line);
  std::vector<std::string_view> fields;
  const std::string s = Prepare(line, seps);
  SplitTokens(s, fields);
  // Three fields mean points, so a grid three columns wide has to be requested explicitly. An
  // empty first line has no fields and falls to the grid case.
  return fields.size() == 1   ? ASCII_PROFILE_HEIGHTS
         : fields.size() == 2 ? ASCII_PROFILE_XZ
         : fields.size() == 3 ? ASCII_SURFACE_XYZ_SCAN
                              : ASCII_SURFACE_GRID;
}

}  // namespace

std::string TAsciiImportOptions::Separators() const {
  std::string s;
  if (bTabulation) s += '\t';
  if (bSpace) s += ' ';
  if (bComma) s += ',';
  if (bSemicolon) s += ';';
  return s;
}

// Goes by the extension alone; the content is not looked at.
BOOL IsGenericAsciiFile(const CString& strPath) {
  return HasFileExtension(strPath, u".TXT") || HasFileExtension(strPath, u".CSV") ? TRUE : FALSE;
}

BOOL DetectAsciiOrganisation(const std::string& strSeparators, const CString& strPath, int& nOrganisation) {
  const std::vector<BYTE> head = ReadFileHead(strPath, 1 << 16);
  // An empty head may mean an empty file or one that could not be read. Only the second returns
  // FALSE, leaving nOrganisation untouched.
  if (head.empty() && !IsRegularFile(strPath)) return FALSE;
  nOrganisation = OrganisationOfFirstLine(head, strSeparators);
  return TRUE;
}

CKXMatrix16* LoadGenericAsciiFileWithOptions(const CString& strPath, TAsciiImportOptions o, const CProxyBarGraph* pProgress) {
  std::string seps = o.Separators();
  if (o.nOrganisation == ASCII_CLOUD || o.nOrganisation < ASCII_ORGANISATION_UNKNOWN ||
      o.nOrganisation > ASCII_CLOUD)
    return LoadXyzAsciiFile(strPath, o.strXUnit, o.strYUnit, o.strZUnit, pProgress, 1);
  return GuardLoad("LoadGenericAsciiFile", strPath, [&]() -> CKXMatrix16* {
    const std::vector<BYTE> data = ReadWholeFile(strPath);
    const bool bDetect = o.nOrganisation == ASCII_ORGANISATION_UNKNOWN;
    // This must come before the layout is guessed: "1,5;2,5" split at commas has four fields and
    // would pass for a grid, while without them it has two and is an XZ profile. A layout set by
    // the caller keeps its separators as given.
    if (bDetect && HasDecimalCommas(data))
      seps.erase(std::remove(seps.begin(), seps.end(), ','), seps.end());
    if (bDetect) o.nOrganisation = OrganisationOfFirstLine(data, seps);
    std::unique_ptr<CKXMatrix16> m = o.nOrganisation == ASCII_SURFACE_GRID       ? ReadAsciiHeightGrid(data, seps, o)
                                     : o.nOrganisation == ASCII_SURFACE_XYZ_SCAN ? ReadAsciiXyzScan(data, seps, o)
                                                                                 : ReadAsciiProfile(data, seps, o, o.nOrganisation);
    m->SetFilePath(strPath);
    m->SetName(NameFromFilePath(strPath));
    if (o.bAbsoluteAltitudes) m->m_bZAbsolute = TRUE;
    // The range is recomputed from the samples just filled before the compaction that follows.
    m->RecomputeZRange();
    m->CompactZRange(CurrentComputationContext());
    return m.release();
  });
}

CKXMatrix16* LoadGenericAsciiFile(const CString& strPath, BOOL bSilent, const CProxyBarGraph* pProgress, BOOL* pCancelled) {
  if (pCancelled) *pCancelled = FALSE;
  TAsciiImportOptions o;
  o.strZUnit = SubstituteMicroSign(u"µm");
  ILoadQuestions* pQuestions = GetLoadQuestions();
  if (!bSilent && pQuestions != nullptr && !pQuestions->EditAsciiImportOptions(o)) {
    // A null result with this flag set means the user gave up; without it, the load failed.
    if (pCancelled) *pCancelled = TRUE;
    return nullptr;
  }
  return LoadGenericAsciiFileWithOptions(strPath, o, pProgress);
}

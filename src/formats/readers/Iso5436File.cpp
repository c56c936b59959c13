/*
 * Reads and writes profiles as text made of three records, each closed by an ETX character,
 * followed by a checksum. Loading has two stages: LoadIso5436File sums the raw bytes and tidies
 * the white space, then LoadIso5436FileFromText takes the text line by line through
 * PopIso5436Line, from axes to keywords to values. The sum has to be taken first, because tidying
 * changes the bytes. Saving gathers the options, builds the whole file in one string, and adds the
 * checksum once the three records are complete.
 */
#include "Iso5436File.h"

#include <time.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "Cloud.h"
#include "KXMatrix16.h"
#include "LoadQuestions.h"
#include "Mask.h"
#include "NumbersPrefs.h"
#include "ProxyBarGraph.h"
#include "ReaderCore.h"
#include "SpyLog.h"
#include "UnitFamilies.h"
#include "Utilities.h"
#include "Units.h"
#include "WriterCore.h"
#include "resource.h"
#include "ComputationContext.h"

namespace {

constexpr char ETX = 3;
// Written as the very last byte; the parser stops at the checksum line, ahead of it.
constexpr char SUB = 26;
constexpr int ISO_Z_LEVELS = 8388607;

std::string FirstToken(const std::string& line) {
  const std::string t = TrimText(line);
  return t.substr(0, t.find(' '));
}

// Removes and returns the first line, trimmed; the parse fails on an empty text.
std::string PopIso5436Line(std::string& text, size_t& pos) {
  // The open-ended loops of the parser rely on this failure to stop when a record end is missing.
  if (pos >= text.size()) ReaderFailTruncated("ISO 5436-2 text");
  const size_t lf = text.find('\n', pos);
  const size_t end = lf == std::string::npos ? text.size() : lf;
  std::string line = TrimText(std::string_view(text).substr(pos, end - pos));
  pos = lf == std::string::npos ? text.size() : lf + 1;
  return line;
}

// One axis line. Lengths are given in strUnit, while loaded values are held in the smaller
// strStepUnit; dFactor takes a number from the file to that step unit. dIncrement matters only for
// an incremental axis.
struct TIsoAxis {
  std::string strName, strType;
  int64_t nCount = 0;
  CString strUnit, strStepUnit;
  double dScale = 1, dIncrement = 0, dFactor = 1;
  bool Incremental() const { return UpperText(strType) == "I"; }
};

// Tokens are name, type, count, unit, scale, data type and increment. An unknown length unit
// returns false, whereas a short line, a bad count or a scale that is not finite fails the load at
// once.
bool ParseIso5436AxisLine(const std::string& line, TIsoAxis& axis) {
  std::vector<std::string_view> t;
  SplitTokens(line, t);
  if (t.size() < 4) ReaderFailBadValue("ISO 5436-2 axis line");
  axis.strName = std::string(t[0]);
  axis.strType = std::string(t[1]);
  if (!ParseLeadingInt(t[2], axis.nCount)) ReaderFailBadValue("ISO 5436-2 axis count");
  axis.strUnit = CString::FromUtf8(std::string(t[3]));
  if (!IsLengthUnit(axis.strUnit)) return false;
  // Everything after the unit is read lower-cased; the data type is not used.
  if (t.size() > 4 && !ParseLeadingDouble(LowerText(t[4]), axis.dScale)) axis.dScale = 0;
  // A missing increment keeps its default of 0, and an unreadable one is set to 0.
  if (t.size() > 6 && !ParseLeadingDouble(LowerText(t[6]), axis.dIncrement)) axis.dIncrement = 0;
  if (!std::isfinite(axis.dScale) || !std::isfinite(axis.dIncrement)) ReaderFailBadValue("ISO 5436-2 axis scale");
  axis.strStepUnit = axis.strUnit;
  StepDownUnit(axis.strStepUnit);
  // With mm as the unit and µm as the step unit, a scale of 1 gives 1 * 1 / 0.001 = 1000, so a
  // file value of 0.25 becomes 250.
  axis.dFactor = axis.dScale * UnitToMillimetreFactor(axis.strUnit) / UnitToMillimetreFactor(axis.strStepUnit);
  return true;
}

// Two-digit years pivot at 1970; four-digit years stay.
int PivotYear(int64_t y) {
  if (y < 100) {
    // So 99 gives 1999 and 70 gives 1970, while 69 gives 1969 first and then 2069.
    y += 1900;
    if (y < 1970) y += 100;
  }
  return static_cast<int>(std::clamp<int64_t>(y, 0, 9999));
}

// Reads "a/b" or "a/b/c" with the given separator. The third part is optional and starts at 0, so
// the date "3/14" gets year 0, which PivotYear turns into 2000.
bool ParseThree(const std::string& s, char sep, int64_t v[3]) {
  const size_t a = s.find(sep);
  if (s.empty() || a == std::string::npos) return false;
  const size_t b = s.find(sep, a + 1);
  if (!ParseLeadingInt(s.substr(0, a), v[0]) || !ParseLeadingInt(s.substr(a + 1), v[1])) return false;
  v[2] = 0;
  if (b != std::string::npos) ParseLeadingInt(s.substr(b + 1), v[2]);
  return true;
}

// Gives one 7-bit character per input character. It has to run before PutLine, which merely cuts
// the high bit and would turn é (0xE9) into i (0x69). Control characters become spaces, so a
// comment of several lines stays on one.
std::string FoldComment(const CString& s) {
  std::string out;
  for (int k = 0; k < s.GetLength(); ++k) {
    WCHAR c = s[k];
    switch (c) {
      case u'à': case u'ä': case u'â': c = u'a'; break;
      case u'é': case u'è': case u'ë': case u'ê': c = u'e'; break;
      case u'ï': case u'î': c = u'i'; break;
      case u'ô': case u'ö': c = u'o'; break;
      case u'ù': case u'ü': case u'û': c = u'u'; break;
      default: break;
    }
    out += (c < 32 || (c & 0x80)) ? ' ' : static_cast<char>(c & 0x7F);
  }
  return out;
}

// A line on the wire: line feeds become spaces, characters their low 7 bits.
void PutLine(std::string& out, const std::string& line) {
  for (char c : line) out += c == '\n' ? ' ' : static_cast<char>(c & 0x7F);
  out += "\r\n";
}

// The ETX gets a line of its own, as the parser expects after the axis lines.
void PutRecordEnd(std::string& out) {
  out += ETX;
  out += "\r\n";
}

std::string Narrow(const CString& s) {
  std::string out;
  for (int k = 0; k < s.GetLength(); ++k) out += static_cast<char>(s[k] & 0xFF);
  return out;
}

}  // namespace

// Running sum modulo 65535: 65500 plus a byte of 65 gives 30. Because the sum is carried in and
// out, feeding single bytes, as the loader does, or a whole buffer, as the writer does, gives the
// same result.
unsigned AddIso5436Checksum(unsigned nSum, const BYTE* p, size_t n) {
  for (size_t k = 0; k < n; ++k) nSum = (nSum + p[k]) % 65535u;
  return nSum;
}

// Looks at the first 4096 bytes only: the first line must not be blank, and the first word of the
// second decides, in either case.
int IsIso5436File(const CString& strPath) {
  return GuardDetect([&] {
    const std::vector<BYTE> head = ReadFileHead(strPath, 4096);
    CTextLineReader lines(head);
    std::string l1, l2;
    if (!lines.NextLine(l1) || FirstToken(l1).empty() || !lines.NextLine(l2)) return false;
    const std::string t = UpperText(FirstToken(l2));
    return t == "PRF" || t == "ARL";
  });
}

// Expects text already tidied by LoadIso5436File: the key is split off at a space, so tabs must be
// gone. The checksum comes from the caller because the original bytes are no longer available
// here. The returned matrix belongs to the caller.
CKXMatrix16* LoadIso5436FileFromText(std::string text, unsigned nComputedChecksum, const CString& strPath,
                                     const CProxyBarGraph* pProgress) {
  // Gives the code below a progress object even when the caller passes none.
  const CProxyBarGraph progress = pProgress ? *pProgress : CProxyBarGraph(nullptr);
  return GuardLoad("LoadIso5436FileFromText", strPath, [&]() -> CKXMatrix16* {
    size_t pos = 0;
    PopIso5436Line(text, pos);
    if (UpperText(FirstToken(PopIso5436Line(text, pos))) != "PRF") ReaderFailNotFormat("ISO 5436-2 profile");
    TIsoAxis x, z;
    if (!ParseIso5436AxisLine(PopIso5436Line(text, pos), x) || !ParseIso5436AxisLine(PopIso5436Line(text, pos), z))
      ReaderFailBadValue("ISO 5436-2 axis unit");
    if (PopIso5436Line(text, pos) != std::string(1, ETX)) ReaderFailBadValue("ISO 5436-2 record end");

    std::string strComment, strMore;
    struct tm when = {};
    // A zeroed tm would hold day 0, which is not a valid day of the month.
    when.tm_mday = 1;
    when.tm_year = 70;
    bool bDate = false, bTime = false;
    auto append = [&](const std::string& s) {
      if (!strMore.empty()) strMore += '\n';
      strMore += s;
    };
    for (;;) {
      const std::string line = PopIso5436Line(text, pos);
      if (line.find(ETX) != std::string::npos) break;
      const size_t sp = line.find(' ');
      const std::string key = UpperText(line.substr(0, sp));
      const std::string rest = sp == std::string::npos ? std::string() : TrimText(line.substr(sp + 1));
      int64_t v[3];
      if (key == "COMMENT") {
        std::string c = rest;
        if (c.compare(0, 2, "/*") == 0) c = c.substr(2);
        if (c.size() >= 2 && c.compare(c.size() - 2, 2, "*/") == 0) c.resize(c.size() - 2);
        strComment = TrimText(c);
      } else if (key == "DATE") {
        if (ParseThree(rest, '/', v)) {
          when.tm_mon = static_cast<int>(std::clamp<int64_t>(v[0], 1, 12)) - 1;
          when.tm_mday = static_cast<int>(std::clamp<int64_t>(v[1], 1, 31));
          when.tm_year = PivotYear(v[2]) - 1900;
          // The fields are clamped but the flag tests the raw numbers: 13/45/99 is stored as
          // December 31 yet leaves bDate false, so no date reaches the profile.
          bDate = v[0] >= 1 && v[0] <= 12 && v[1] >= 1 && v[1] <= 31;
        }
      } else if (key == "TIME") {
        if (ParseThree(rest, ':', v)) {
          when.tm_hour = static_cast<int>(std::clamp<int64_t>(v[0], 0, 23));
          when.tm_min = static_cast<int>(std::clamp<int64_t>(v[1], 0, 59));
          when.tm_sec = static_cast<int>(std::clamp<int64_t>(v[2], 0, 59));
          // Same rule as for the date: a clamped time does not count as a valid one.
          bTime = v[0] >= 0 && v[0] <= 23 && v[1] >= 0 && v[1] <= 59 && v[2] >= 0 && v[2] <= 59;
        }
      } else if (key == "PARAMETER_VALUE") {
        std::vector<std::string_view> t;
        SplitTokens(rest, t);
        CString s;
        // The temporary strings live until the end of this statement, which keeps their pointers
        // valid during the formatting. Missing tokens are passed as empty strings.
        s.Format(IDS_ISO_PARAMETER_VALUE, CString::FromUtf8(t.size() > 0 ? std::string(t[0]) : "").GetString(),
                 CString::FromUtf8(t.size() > 1 ? std::string(t[1]) : "").GetString(),
                 CString::FromUtf8(t.size() > 2 ? std::string(t[2]) : "").GetString(),
                 CString::FromUtf8(t.size() > 3 ? std::string(t[3]) : "").GetString());
        append(s.ToUtf8());
      } else {
        // Unknown keywords are kept as comment lines, so their content still reaches the user.
        append(key + " " + rest);
        SpyLogPrintf(u"INFOS: LoadIso5436FileFromText(), file %s, unparsed token %S and argument \"%S\"", strPath.GetString(),
                     key.c_str(), rest.c_str());
      }
    }

    // Every point needs its own line: the counts cannot exceed what the text holds, and X and Z
    // describe the same points.
    if (x.nCount != z.nCount) ReaderFailBadValue("ISO 5436-2 X and Z counts");
    // A value line takes at least two bytes, a digit and a line feed. The test comes before the
    // vectors are allocated, so a huge count in the header cannot ask for memory that the text
    // does not justify.
    CheckGridSize(x.nCount, 1, 2, text.size() - pos + 2, "ISO 5436-2 values");
    const int n = static_cast<int>(x.nCount);
    std::vector<double> xs(n, 0.0), zs(n, 0.0);
    int nx = 0, nz = 0;
    // An incremental axis has no value lines. Its coordinates are computed and its counter set to
    // n, which marks it as complete: with a factor of 1000 and an increment of 0.0005, point 3
    // lies at 1.5.
    if (x.Incremental()) {
      for (int i = 0; i < n; ++i) xs[i] = i * x.dFactor * x.dIncrement;
      nx = n;
    }
    if (z.Incremental()) {
      for (int i = 0; i < n; ++i) zs[i] = i * z.dFactor * z.dIncrement;
      nz = n;
    }
    // When both axes are absolute the lines alternate X, Z, X, Z, beginning with X.
    bool bNextIsX = !x.Incremental();
    for (;;) {
      const std::string line = PopIso5436Line(text, pos);
      if (!line.empty() && line.find(ETX) != std::string::npos) break;
      double d = 0;
      // An unreadable line still counts as a value of 0, so the X and Z lines after it stay
      // paired.
      if (!ParseLeadingDouble(line, d)) d = 0;
      const bool bX = bNextIsX && !x.Incremental();
      int& count = bX ? nx : nz;
      // Tested before the write, since the counter is the index into a vector of n entries. With
      // both axes incremental, a value line of any kind ends up here.
      if (count >= n) ReaderFailBadValue("ISO 5436-2 values beyond the count");
      (bX ? xs : zs)[count++] = d * (bX ? x.dFactor : z.dFactor);
      // With only one absolute axis the flag never flips, so every line goes to that axis.
      if (!x.Incremental() && !z.Incremental()) bNextIsX = !bNextIsX;
    }
    // Catches lists that stop early, such as an X without its Z, and profiles without points.
    if (nx != n || nz != n || n == 0) ReaderFailBadValue("ISO 5436-2 value count");
    int64_t stored = 0;
    // An unreadable checksum becomes -1, which cannot equal a computed one. A mismatch is only
    // logged and the profile still loads.
    if (!ParseLeadingInt(PopIso5436Line(text, pos), stored)) stored = -1;
    // The computed sum runs from 0 to 65534, so 65535 stands for the same remainder as 0.
    if (stored == 65535) stored = 0;
    if (stored != static_cast<int64_t>(nComputedChecksum))
      SpyLogPrintf(u"WARNING: invalid checksum for file %s (%d calc, %d read).\n", strPath.GetString(),
                   static_cast<int>(nComputedChecksum), static_cast<int>(stored));

    CCloud cloud(n);
    for (int i = 0; i < n; ++i) {
      // Tested after scaling, so a product that overflowed to infinity is refused too.
      if (!std::isfinite(xs[i]) || !std::isfinite(zs[i])) ReaderFailBadValue("ISO 5436-2 value");
      cloud.Add(xs[i], 0, zs[i]);
    }
    // The points are already in step units, which is why those units are passed here and not the
    // length units of the file.
    std::unique_ptr<CKXMatrix16> m(cloud.MakeProfile(n, ISO_Z_LEVELS, progress, FALSE, x.strStepUnit, z.strStepUnit, CurrentComputationContext()));
    if (!m) ReaderFailBadValue("ISO 5436-2 profile");
    // Only X and Z are described in the file, so axis 2 is left alone.
    for (SHORT axis : {SHORT(1), SHORT(3)}) {
      const TIsoAxis& a = axis == 1 ? x : z;
      m->SetAxisName(axis, CString::FromUtf8(a.strName));
      m->SetLengthUnit(axis, a.strUnit);
      m->SetStepUnit(axis, a.strStepUnit);
      m->SetUnitRatio(axis, UnitToMillimetreFactor(a.strUnit) / UnitToMillimetreFactor(a.strStepUnit));
    }
    std::string comment = strComment;
    if (!strComment.empty()) comment += '\n';
    comment += strMore;
    m->SetComment(CString::FromUtf8(comment));
    // Both a valid date and a valid time are needed. The additions undo the tm conventions of
    // years since 1900 and months from 0.
    if (bDate && bTime)
      m->SetDate(when.tm_year + 1900, when.tm_mon + 1, when.tm_mday, when.tm_hour, when.tm_min, when.tm_sec);
    m->SetName(NameFromFilePath(strPath));
    FinishMatrix(*m, strPath);
    return m.release();
  });
}

CKXMatrix16* LoadIso5436File(const CString& strPath, const CProxyBarGraph* pProgress) {
  std::vector<BYTE> data;
  const bool bRead = GuardLoad("LoadIso5436File", strPath, [&] {
    data = ReadWholeFile(strPath);
    return true;
  });
  if (!bRead) return nullptr;
  if (pProgress) pProgress->SetTextFromResource(IDS_LOADING_SMD_FILE);
  // The checksum covers the three records and the CR LF after the third end of record.
  unsigned sum = 0;
  int nEtx = 0, nAfter = 0;
  std::string text;
  text.reserve(data.size());
  for (BYTE b : data) {
    // The third ETX is summed while nEtx is still 2, and the two bytes after it raise nAfter to 2,
    // which ends the sum. Counting nAfter before nEtx keeps that ETX from being taken for one of
    // the two. SaveIso5436FileWithOptions sums the same span.
    if (nEtx < 3 || nAfter < 2) {
      sum = AddIso5436Checksum(sum, &b, 1);
      if (nEtx >= 3) ++nAfter;
      if (b == ETX) ++nEtx;
    }
    text += (b == 0 || b == '\t') ? ' ' : static_cast<char>(b);
  }
  // CR LF ends a line; a lone CR vanishes.
  std::string norm;
  norm.reserve(text.size());
  for (size_t k = 0; k < text.size(); ++k) {
    // Carriage returns must go first: only then do the line feeds of blank lines become neighbours
    // that the next loop can merge.
    if (text[k] == '\r') continue;
    norm += text[k];
  }
  // No empty lines, single spaces.
  std::string out;
  out.reserve(norm.size());
  for (char c : norm) {
    if (c == '\n' && !out.empty() && out.back() == '\n') continue;
    if (c == ' ' && !out.empty() && out.back() == ' ') continue;
    out += c;
  }
  return LoadIso5436FileFromText(TrimText(out), sum, strPath, pProgress);
}

// The unit names of the probe and parameter lists.
static std::string IsoUnitName(int nIndex) {
  static const char* const names[] = {"m", "mm", "um", "nm"};
  return nIndex >= 0 && nIndex < 4 ? names[nIndex] : "";
}

// Fills the options from the profile and lets the user edit them. The result is 0 for a profile
// that cannot be saved, when nobody can be asked, and when the user cancels.
int SaveIso5436File(const CString& strPath, const CKXMatrix16* pProfile) {
  if (pProfile == nullptr || pProfile->GetNy() != 1 || pProfile->GetMask() != nullptr) return 0;
  TIsoExportOptions options;
  options.strComment = pProfile->GetComment();
  options.nDateTime = pProfile->HasValidDate() ? pProfile->GetDate() : 0;
  ILoadQuestions* pQuestions = GetLoadQuestions();
  if (pQuestions == nullptr || !pQuestions->EditIsoExportOptions(options)) return 0;
  return SaveIso5436FileWithOptions(options, strPath, pProfile);
}

// Takes a single row without a mask, with length units on both X and Z, as the axis lines are
// written in mm.
int SaveIso5436FileWithOptions(const TIsoExportOptions& o, const CString& strPath, const CKXMatrix16* pProfile) {
  if (pProfile == nullptr || pProfile->GetNy() != 1 || pProfile->GetMask() != nullptr) return 0;
  const CKXMatrix16& m = *pProfile;
  if (!IsLengthUnit(m.GetLengthUnit(1)) || !IsLengthUnit(m.GetLengthUnit(3))) return 0;
  const int nx = m.GetNx();
  // "integer" and "long integer" are stored as long-integer records, "float" and "double" as reals.
  const bool bLong = o.nAxisDataType == 0 || o.nAxisDataType == 1;
  const char cType = bLong ? 'L' : 'D';
  // Long records hold raw integers scaled by the step in mm; real records hold values in step
  // units scaled by the unit. For a step of 0.01 µm and z = 250, the file has 250 with 1e-5 or 2.5
  // with 1e-3, both 0.0025 mm.
  const double dXStepMm = m.GetStepMm(1), dZStepMm = m.GetStepMm(3);
  const double dXFactor = UnitToMillimetreFactor(m.GetStepUnit(1)), dZFactor = UnitToMillimetreFactor(m.GetStepUnit(3));

  std::string out;
  PutLine(out, "ISO 5436 - 2000 " + Narrow(NameFromFilePath(strPath)));
  PutLine(out, o.bPtbExtensions ? "PRF 0 PTB_2d_k" : "PRF 0 ARVELO-QUINT");
  // The step goes in as the seventh token, where ParseIso5436AxisLine looks for the increment, and
  // the X lines are then left out below.
  if (o.bIncremental) PutLine(out, FormatC("CX I %d mm 1.0e0 %c %1.9e", nx, cType, dXStepMm));
  else PutLine(out, FormatC("CX A %d mm %1.9e %c", nx, bLong ? dXStepMm : dXFactor, cType));
  PutLine(out, FormatC("CZ A %d mm %1.9e %c", nx, bLong ? dZStepMm : dZFactor, cType));
  PutRecordEnd(out);

  struct tm t = {};
  const time_t when = static_cast<time_t>(o.nDateTime);
  localtime_r(&when, &t);
  char buf[64];
  // The year is written with two digits, so PivotYear brings back years from 1970 to 2069 only.
  if (o.bDate && strftime(buf, sizeof buf, "%m/%d/%y", &t)) PutLine(out, std::string("DATE ") + buf);
  if (o.bTime && strftime(buf, sizeof buf, "%H:%M:%S", &t)) PutLine(out, std::string("TIME ") + buf);
  // The creator text of the studiable: the identity that follows its file path.
  if (!m.GetOperatorName().IsEmpty()) PutLine(out, "CREATED_BY " + Narrow(m.GetOperatorName()));
  if (o.bInstrumentId && !o.strInstrumentId.IsEmpty()) PutLine(out, "INSTRUMENT_ID " + Narrow(o.strInstrumentId));
  if (o.bInstrumentSerial && !o.strInstrumentSerial.IsEmpty())
    PutLine(out, "INSTRUMENT_SERIAL " + Narrow(o.strInstrumentSerial));
  if (o.bLastCalibration) {
    struct tm c = {};
    const time_t calibrated = static_cast<time_t>(o.nCalibrationDateTime);
    localtime_r(&calibrated, &c);
    if (strftime(buf, sizeof buf, "%m/%d/%y %H:%M:%S", &c)) PutLine(out, std::string("LAST_CALIBRATION ") + buf);
  }
  auto number = [](double d) { return Narrow(FormatNumberWithPrefs(d)); };
  if (o.bProbe)
    PutLine(out, std::string(o.bPtbExtensions ? "PROBING_SYSTEM " : "PROBE ") + Narrow(o.strProbeId) + " " +
                     number(o.dTipRadius) + " " + IsoUnitName(o.nRadiusUnit) + " " + number(o.dTipAngle));
  if (o.bComment && !o.strComment.IsEmpty()) PutLine(out, FoldComment(u"COMMENT /* " + o.strComment + u" */"));
  if (o.bOffset) PutLine(out, "OFFSET_mm " + number(o.dOffset));
  if (o.bSpeed) PutLine(out, "SPEED " + number(o.dSpeed));
  if (o.bFilter) {
    // The filter name stays empty for types other than 0 and 1, and the loop below leaves out
    // values that are practically zero.
    std::string line = std::string("PROFILE_FILTER ") + (o.nFilterType == 0 ? "Gaussian" : o.nFilterType == 1 ? "Motif" : "");
    const struct {
      const char* psz;
      double d;
    } pairs[] = {{" Ls ", o.dLs}, {" Lc ", o.dLc}, {" Lf ", o.dLf}, {" MA ", o.dMotifA}, {" MB ", o.dMotifB}};
    for (const auto& p : pairs)
      if (!IsNearlyEqual(p.d, 0.0)) line += p.psz + number(p.d);
    PutLine(out, line);
  }
  for (const TIsoParameterValue& p : o.parameters)
    if (!p.strName.IsEmpty())
      PutLine(out, "PARAMETER_VALUE " + Narrow(p.strName) + " " + Narrow(p.strValue) + " " + Narrow(p.strUnit) + " " +
                       Narrow(p.strUncertainty));
  PutRecordEnd(out);

  const double dXStep = m.GetStep(1), dZStep = m.GetStep(3);
  for (int i = 0; i < nx; ++i) {
    const LONG z = m.At(i, 0);
    // Reals keep every digit that tells two doubles apart.
    if (bLong) {
      // X precedes Z for each point, the order in which the parser alternates; an incremental
      // export writes Z alone.
      if (!o.bIncremental) out += FormatC("%d\r\n", i);
      out += FormatC("%d\r\n", static_cast<int>(z));
    } else {
      if (!o.bIncremental) out += FormatC("%.17g\r\n", i * dXStep);
      out += FormatC("%.17g\r\n", z * dZStep);
    }
  }
  PutRecordEnd(out);
  // Must be taken before the checksum line is added, as the sum covers the three records and
  // nothing after them.
  const unsigned sum = AddIso5436Checksum(0, reinterpret_cast<const BYTE*>(out.data()), out.size());
  out += FormatC("%u\r\n", sum);
  PutRecordEnd(out);
  out += SUB;
  return WriteFileReplacing(strPath, out) ? 1 : 0;
}

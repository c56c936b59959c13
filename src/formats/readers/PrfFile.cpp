#include "PrfFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ByteStream.h"
#include "KXMatrix16.h"
#include "LoadQuestions.h"
#include "MessageBoxes.h"
#include "NumbersPrefs.h"
#include "ReaderCore.h"
#include "SpyLog.h"
#include "Utilities.h"
#include "WriterCore.h"
#include "resource.h"

namespace {

constexpr size_t PRF_RECORD = 130;
constexpr size_t PRF_DETECT_HEAD = 1024;

bool IsLineEnd(BYTE b) { return b == '\r' || b == '\n'; }

// A record line: up to 130 bytes, ending after CR LF, LF CR or a single CR or LF; the rest of the
// buffer is spaces. FALSE at the end of the data.
bool ReadPrfRecordLine(CByteReader& r, std::string& rec) {
  if (r.AtEnd()) return false;
  rec.clear();
  while (rec.size() < PRF_RECORD && !r.AtEnd()) {
    const BYTE b = r.ReadU8();
    rec.push_back(static_cast<char>(b));
    if (IsLineEnd(b)) {
      if (!r.AtEnd() && rec.size() < PRF_RECORD) {
        const BYTE next = *r.Current();
        if (IsLineEnd(next) && next != b) rec.push_back(static_cast<char>(r.ReadU8()));
      }
      break;
    }
  }
  rec.resize(PRF_RECORD, ' ');
  return true;
}

bool IsPrfEorRecord(const std::string& rec) {
  return rec.compare(0, 3, "EOR") == 0 && IsLineEnd(static_cast<BYTE>(rec[3])) && IsLineEnd(static_cast<BYTE>(rec[4]));
}

// What the header records say, beside the matrix's own fields.
struct TPrfHeader {
  bool bBinary = false;
  bool bTwoBlocks = false;
  int nModPoints = 0;
  bool bGaussian = false;
  bool bAbsolute = false;
  int nZToXCount = 0;
  int nZMapCount = 0;
  double c[4] = {0, 0, 0, 0};
  double d[4] = {1, 0, 0, 0};
  double dStylusRadius = 0;
  std::string strComment;
  // The profile's own fields, with the defaults of a new surface.
  int64_t nXCount = 1;
  double dXStep = 1.0;  // µm
  double dZStep = 1.0;  // nm
};

// A cursor over one record, reading words and numbers in the file's encoding.
class CPrfRecord {
 public:
  CPrfRecord(const std::string& rec, bool bBinary) : m_rec(rec), m_bBinary(bBinary) {}

  // Spaces skipped, then up to a space or line end, which is consumed.
  std::string Token() {
    while (m_pos < m_rec.size() && m_rec[m_pos] == ' ') ++m_pos;
    const size_t start = m_pos;
    while (m_pos < m_rec.size() && m_rec[m_pos] != ' ' && !IsLineEnd(static_cast<BYTE>(m_rec[m_pos]))) ++m_pos;
    std::string w = m_rec.substr(start, m_pos - start);
    if (m_pos < m_rec.size()) ++m_pos;
    return w;
  }
  // Text records: the words are separated by exactly one space; the last word keeps its line end.
  std::string SpaceToken() {
    const size_t sp = m_rec.find(' ', m_pos);
    if (sp == std::string::npos || sp == m_pos) return {};
    std::string w = m_rec.substr(m_pos, sp - m_pos);
    m_pos = sp + 1;
    return TrimLeft(w);
  }
  std::string Word() { return m_bBinary ? Token() : SpaceToken(); }
  // A number, then the separating byte.
  double Number() {
    const double v = m_bBinary ? BinaryNumber() : TextNumber();
    if (m_pos < m_rec.size()) ++m_pos;
    return v;
  }
  double TextNumber() {
    const size_t start = m_pos;
    while (m_pos < m_rec.size() && std::strchr("0123456789.-+eE", m_rec[m_pos]) != nullptr && m_rec[m_pos] != 0)
      ++m_pos;
    double v = 0;
    ParseLeadingDouble(std::string_view(m_rec).substr(start, m_pos - start), v);
    return v;
  }
  void SkipSpaces() {
    while (m_pos < m_rec.size() && m_rec[m_pos] == ' ') ++m_pos;
  }
  size_t Pos() const { return m_pos; }
  void SetPos(size_t p) { m_pos = std::min(p, m_rec.size()); }
  const std::string& Text() const { return m_rec; }

 private:
  static std::string TrimLeft(const std::string& s) {
    const size_t k = s.find_first_not_of(' ');
    return k == std::string::npos ? std::string() : s.substr(k);
  }
  double BinaryNumber() {
    if (m_pos + 8 > m_rec.size()) ReaderFailTruncated("PRF record number");
    CByteReader r(m_rec.data() + m_pos, 8);
    m_pos += 8;
    return r.ReadF64LE();
  }
  std::string m_rec;
  bool m_bBinary;
  size_t m_pos = 0;
};

// A count of the file: within the sizes a profile may have.
int64_t PrfCount(double v, const char* pszWhat) {
  if (!std::isfinite(v) || v < 1 || v > double(READER_MAX_SIDE)) ReaderFailBadValue(pszWhat);
  return SaturatedLongLong(v);
}

void ParsePrfFirstRecord(const std::string& rec, TPrfHeader& h) {
  CPrfRecord r(rec, h.bBinary);
  r.SetPos(6);
  if (h.bBinary) r.SetPos(14);
  else r.Token();
  if (r.Token() == "MOD") h.bTwoBlocks = true;
}

// FALSE for a record that fails; unknown keywords pass.
bool ParsePrfHeaderRecord(const std::string& rec, TPrfHeader& h) {
  CPrfRecord r(rec, h.bBinary);
  const std::string key = r.Word();
  if (key == "CX" || key == "CZ") {
    const std::string kind = r.Word();
    const double count = r.Number();
    const std::string unit = r.Word();
    const double scale = r.Number();
    if (key == "CX") {
      if (std::isfinite(count) && SaturatedLongLong(count) == 0) return false;
      h.nXCount = PrfCount(count, "PRF number of points");
      return true;
    }
    h.bAbsolute = UpperText(kind) == "A";
    h.nXCount = PrfCount(count, "PRF number of points");
    if (UpperText(unit) != "MM") return false;
    h.dZStep = (!h.bBinary && h.bAbsolute) ? 1.0 : scale * 1e6;
    return true;
  }
  if (key == "STYLUS_RADIUS") {
    h.dStylusRadius = r.Number();
    return UpperText(r.Word()).compare(0, 2, "MM") == 0;
  }
  if (key == "SPACING") {
    if (r.Word() != "CX") return false;
    h.dXStep = r.Number() * 1000.0;
    return true;
  }
  if (key == "COMMENT") {
    const std::string& t = r.Text();
    size_t last = std::min<size_t>(79, t.size() - 1);
    while (last > r.Pos() && t[last] == ' ') --last;
    if (last > r.Pos()) h.strComment += t.substr(r.Pos(), last - r.Pos());
    h.strComment += '\n';
    return true;
  }
  if (key == "MAP") {
    r.Number();
    r.Word();
    const std::string to = r.Word();
    const double n = r.Number();
    if (!std::isfinite(n) || n < 0 || n > 1e6) return false;
    const int count = static_cast<int>(RoundToLong(n));
    // Four coefficients are kept per map; the others are read and dropped.
    double k[4] = {0, 0, 0, 0};
    for (int i = 0; i < count && r.Pos() < r.Text().size(); ++i) {
      const double v = r.Number();
      if (i < 4) k[i] = v;
    }
    if (to.compare(0, 2, "CZ") == 0 && (to.size() == 2 || IsLineEnd(static_cast<BYTE>(to[2])))) {
      h.nZMapCount = std::min(count, 4);
      if (count == 1) h.dZStep *= k[0];
      else std::copy(k, k + 4, h.d);
    } else if (to.compare(0, 2, "CX") == 0 && (to.size() == 2 || IsLineEnd(static_cast<BYTE>(to[2])))) {
      h.nZToXCount = std::min(count, 4);
      std::copy(k, k + 4, h.c);
    }
    return true;
  }
  if (key == "ASSESSMENT_LENGTH") {
    if (!h.bBinary) r.SkipSpaces();
    const double len = r.Number();
    if (UpperText(r.Word()).compare(0, 2, "MM") != 0) return false;
    if (h.nModPoints > 0) {
      h.dXStep = len * 1000.0 / (h.nModPoints - 1);
      if (h.nXCount == 1) h.nXCount = h.nModPoints;
    } else {
      h.dXStep = len * 1000.0;
    }
    return true;
  }
  if (key == "NUMBER_MOD_POINTS") {
    // One point gives no spacing to divide by.
    const double m = r.Number();
    if (!std::isfinite(m) || m < 1.5 || m > double(READER_MAX_SIDE)) return false;
    h.nModPoints = static_cast<int>(RoundToLong(m));
    h.dXStep /= (h.nModPoints - 1);
    if (h.nXCount == 1) h.nXCount = h.nModPoints;
    return true;
  }
  if (key == "FILTER_TYPE") {
    h.bGaussian = UpperText(TrimText(r.Word())) == "GAUSSIAN";
    return true;
  }
  if (key == "CUTOFF") {
    r.SkipSpaces();
    const std::string& t = r.Text();
    int64_t n = 0;
    size_t p = r.Pos();
    while (p < t.size() && t[p] >= '0' && t[p] <= '9' && n < 1000000) n = n * 10 + (t[p++] - '0');
    if (p >= t.size() || (t[p] != 'x' && t[p] != 'X')) return false;
    r.SetPos(p + 1);
    const double lc = r.TextNumber();
    h.dXStep = double(h.bGaussian ? n - 1 : n - 2) * lc / double(h.nXCount) * 1000.0;
    return true;
  }
  return true;
}

TPrfHeader ReadPrfV2Header(CByteReader& r) {
  TPrfHeader h;
  std::string rec;
  if (!ReadPrfRecordLine(r, rec)) ReaderFailTruncated("PRF version line");
  if (rec[0] == '0') h.bBinary = true;
  else if (rec[0] != '1') ReaderFailNotFormat("PRF");
  if (rec[1] != ' ' || rec[2] != '2') ReaderFailNotFormat("PRF");
  if (!ReadPrfRecordLine(r, rec)) ReaderFailTruncated("PRF first record");
  ParsePrfFirstRecord(rec, h);
  for (int section = 0; section < 2; ++section) {
    for (;;) {
      if (!ReadPrfRecordLine(r, rec)) ReaderFailTruncated("PRF header");
      if (!ParsePrfHeaderRecord(rec, h)) ReaderFailBadValue("PRF header record");
      if (IsPrfEorRecord(rec)) break;
    }
  }
  return h;
}

// One text line as a real: up to CR or LF; a CR LF pair is consumed.
double ReadPrfTextValue(CByteReader& r) {
  if (r.AtEnd()) ReaderFailTruncated("PRF heights");
  std::string line;
  while (!r.AtEnd() && !IsLineEnd(*r.Current())) line.push_back(static_cast<char>(r.ReadU8()));
  if (!r.AtEnd()) {
    const BYTE b = r.ReadU8();
    if (b == '\r' && !r.AtEnd() && *r.Current() == '\n') r.ReadU8();
  }
  double v = 0;
  ParseLeadingDouble(line, v);
  return v;
}

LONG TextSample(double v, const TPrfHeader& h) {
  if (h.bAbsolute) v = v < 1000 ? v * 1e6 : 0;  // millimetres to nanometres
  return RoundSampleChecked(v, "PRF height");
}

void ReadPrfSamples(CByteReader& r, const TPrfHeader& h, LONG* s) {
  const int64_t n = h.nXCount;
  if (h.bBinary) {
    CheckGridSize(n, 1, 4, r.Remaining(), "PRF heights");
    for (int64_t i = 0; i < n; ++i) s[i] = r.ReadI32LE();
    return;
  }
  // Each value takes a line of at least one byte.
  const int nBlocks = h.bTwoBlocks ? 2 : 1;
  CheckGridSize(n * nBlocks, 1, 1, r.Remaining(), "PRF heights");
  if (h.bTwoBlocks)
    for (int64_t i = 0; i < n; ++i) ReadPrfTextValue(r);
  for (int64_t i = 0; i < n; ++i) s[i] = TextSample(ReadPrfTextValue(r), h);
}

// z' of a sample through the Z map.
double ZMapped(double z, const TPrfHeader& h) { return z * (h.d[0] + z * (h.d[1] + z * (h.d[2] + z * h.d[3]))); }

// The profile rebuilt on the X positions the Z-to-X map gives; null after the message when too few
// points remain.
std::unique_ptr<CKXMatrix16> ApplyZToXMap(const CKXMatrix16& m, const TPrfHeader& h) {
  const int n = m.GetNx();
  const LONG* s = m.GetSamples();
  const double zf = h.dZStep * 1e-6, xf = h.dXStep * 1e-3;
  std::vector<double> x(n);
  std::vector<LONG> q(n);
  for (int i = 0; i < n; ++i) {
    const double zp = ZMapped(s[i] * zf, h);
    x[i] = zp * (h.c[0] + zp * (h.c[1] + zp * h.c[2])) + i * xf;
    q[i] = RoundSampleChecked(zp / zf, "PRF mapped height");
    if (!std::isfinite(x[i])) ReaderFailBadValue("PRF mapped position");
  }
  const auto [pmin, pmax] = std::minmax_element(x.begin(), x.end());
  const double xmin = *pmin, xmax = *pmax;
  // n points over the span: an identity map gives the samples back as they were, not n + 1 of them
  // interpolated at shifted positions.
  const double step = n > 1 ? (xmax - xmin) / (n - 1) : 0.0;
  // Positions that do not spread give no step to resample on.
  if (!(step > 0) || !std::isfinite(step)) {
    ShowMaskableMessageBoxById(IDS_ERR_PROFILE_NOT_ENOUGH_POINTS, MB_OK, FALSE);
    ReaderFailBadValue("PRF mapped positions");
  }
  for (double& v : x) v -= xmin;
  std::vector<LONG> out(static_cast<size_t>(n) + 1, 0);
  out[0] = q[0];
  double xPrev = 0;
  LONG qPrev = q[0];
  int k = 0;
  for (int j = 0; j < n; ++j) {
    // The last position is the span itself, which rounding may put a hair past the last point.
    while (k + 1 < n && (k + 1) * step <= x[j] + step * 1e-9) {
      ++k;
      const double v = x[j] == xPrev ? (double(q[j]) + qPrev) / 2
                                     : ((x[j] - k * step) * qPrev + (k * step - xPrev) * q[j]) / (x[j] - xPrev);
      out[k] = RoundSampleChecked(v, "PRF resampled height");
    }
    xPrev = x[j];
    qPrev = q[j];
  }
  if (k + 1 < 2) {
    ShowMaskableMessageBoxById(IDS_ERR_PROFILE_NOT_ENOUGH_POINTS, MB_OK, FALSE);
    ReaderFailBadValue("PRF mapped positions");
  }
  auto r = std::make_unique<CKXMatrix16>(k + 1, 1);
  std::copy(out.begin(), out.begin() + k + 1, r->GetSamples());
  for (SHORT axis = 1; axis <= 3; ++axis) {
    r->SetStepUnit(axis, m.GetStepUnit(axis));
    r->SetLengthUnit(axis, m.GetLengthUnit(axis));
    r->SetUnitRatio(axis, m.GetUnitRatio(axis));
    r->SetStep(axis, m.GetStep(axis));
  }
  r->SetStep(1, step * 1000.0);  // mm to µm
  r->SetComment(m.GetComment());
  return r;
}

std::unique_ptr<CKXMatrix16> BuildPrfProfile(CByteReader& data, const TPrfHeader& h, const CString& strPath) {
  CheckGridSize(h.nXCount, 1, 0, 0, "PRF number of points");
  CheckPositiveStep(h.dXStep, "PRF X step");
  if (!std::isfinite(h.dZStep) || h.dZStep == 0) ReaderFailBadValue("PRF Z step");
  auto m = std::make_unique<CKXMatrix16>(static_cast<int>(h.nXCount), 1);
  m->SetStepUnit(1, u"µm");
  m->SetLengthUnit(1, u"mm");
  m->SetUnitRatio(1, 1000);
  m->SetStepUnit(2, u"µm");
  m->SetLengthUnit(2, u"mm");
  m->SetUnitRatio(2, 1000);
  m->SetStepUnit(3, u"nm");
  m->SetLengthUnit(3, u"µm");
  m->SetUnitRatio(3, 1000);
  m->SetStep(1, h.dXStep);
  m->SetStep(3, h.dZStep);
  m->SetComment(CString::FromUtf8(h.strComment));
  ReadPrfSamples(data, h, m->GetSamples());
  if (h.nZToXCount > 0) {
    m = ApplyZToXMap(*m, h);
  } else if (h.nZMapCount > 1) {
    const double zf = h.dZStep * 1e-6;
    LONG* s = m->GetSamples();
    for (int i = 0; i < m->GetNx(); ++i) s[i] = RoundSampleChecked(ZMapped(s[i] * zf, h) / zf, "PRF mapped height");
  }
  m->RecomputeZRange();
  m->SetName(NameFromFilePath(strPath));
  FinishMatrix(*m, strPath);
  return m;
}

CKXMatrix16* LoadPrfV2(const CString& strPath) {
  const std::vector<BYTE> data = ReadWholeFile(strPath);
  CByteReader r(data);
  const TPrfHeader h = ReadPrfV2Header(r);
  return BuildPrfProfile(r, h, strPath).release();
}

// The text encoding as a text-mode read sees it: CR LF pairs arrive as line feeds.
std::vector<BYTE> AsTextMode(const std::vector<BYTE>& raw) {
  std::vector<BYTE> t;
  t.reserve(raw.size());
  for (size_t i = 0; i < raw.size(); ++i)
    if (!(raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n')) t.push_back(raw[i]);
  return t;
}

void TraceHeaderFailure(const CString& strPath) {
  SpyLogPrintf(u"INFOS: LoadAsciiPrfProfile(), unable read PRF header of file \"%s\"", strPath.GetString());
}

CKXMatrix16* LoadAsciiPrf(const CString& strPath) {
  const std::vector<BYTE> data = AsTextMode(ReadWholeFile(strPath));
  CTextLineReader lines(data);
  std::string first;
  if (!lines.NextLine(first) || first.find("1 ") == std::string::npos) {
    TraceHeaderFailure(strPath);
    ReaderFailNotFormat("PRF");
  }
  TPrfHeader h;
  CByteReader r(data);
  r.Seek(lines.Tell());
  std::string rec;
  bool bFirst = true;
  for (int section = 0; section < 2; ++section) {
    for (;;) {
      if (!ReadPrfRecordLine(r, rec)) {
        TraceHeaderFailure(strPath);
        ReaderFailTruncated("PRF header");
      }
      if (bFirst) ParsePrfFirstRecord(rec, h);
      bFirst = false;
      ParsePrfHeaderRecord(rec, h);  // a failing record does not fail this header
      if (rec.find("EOR") != std::string::npos) break;
    }
  }
  // The data follow the next-to-last "EOR" line of the file.
  CTextLineReader all(data);
  std::string line;
  std::vector<size_t> eors;
  while (all.NextLine(line)) {
    std::string t = TrimText(line);
    std::replace(t.begin(), t.end(), '\t', ' ');
    if (UpperText(t) == "EOR") eors.push_back(all.Tell());
  }
  // Never before the header's end: a file cut short of its last records has no "EOR" after its data,
  // and the next-to-last one is then the header's first.
  r.Seek(std::max(r.Tell(), eors.size() >= 2 ? eors[eors.size() - 2] : 0));
  return BuildPrfProfile(r, h, strPath).release();
}

std::vector<std::string> HeadLines(const CString& strPath, int nLines) {
  const std::vector<BYTE> head = ReadFileHead(strPath, PRF_DETECT_HEAD);
  CTextLineReader lines(head);
  std::vector<std::string> out;
  std::string line;
  while (static_cast<int>(out.size()) < nLines && lines.NextLine(line)) out.push_back(line);
  return out;
}

}  // namespace

BOOL IsPrfV2File(const CString& strPath) {
  return GuardDetect([&] {
    const std::vector<BYTE> head = ReadFileHead(strPath, PRF_DETECT_HEAD);
    CByteReader r(head);
    std::string rec;
    return ReadPrfRecordLine(r, rec) && rec.compare(0, 3, "0 2") == 0 && ReadPrfRecordLine(r, rec);
  });
}

BOOL IsAsciiPrfFile(const CString& strPath) {
  return GuardDetect([&] {
    const std::vector<std::string> l = HeadLines(strPath, 2);
    if (l.size() < 2 || l[0].find("1 ") == std::string::npos) return false;
    const std::string up = UpperText(l[1]);
    return up.find("PRF") != std::string::npos || up.find("OTK") != std::string::npos;
  });
}

CKXMatrix16* LoadPrfV2File(const CString& strPath) {
  return GuardLoad("LoadPrfV2File", strPath, [&] { return LoadPrfV2(strPath); });
}

CKXMatrix16* LoadAsciiPrfProfile(const CString& strPath) {
  return GuardLoad("LoadAsciiPrfProfile", strPath, [&] { return LoadAsciiPrf(strPath); });
}

namespace {

// Millimetres per step of the writers' units; an unknown unit counts as micrometres.
double PrfWriterUnitFactor(const CString& strUnit) {
  const CString u = CString(strUnit).MakeLower();
  if (u == u"µm" || u == u"um") return 0.001;
  if (u == u"mm") return 1.0;
  if (u == u"nm") return 0.000001;
  if (u == u"µin" || u == u"uin") return 0.0000254;
  if (u == u"mil") return 0.0254;
  if (u == u"in") return 25.4;
  return 0.001;
}

// "%e" with the three-digit exponent the format's other writers use (1.000000e+003).
std::string PrfExp(double x) {
  std::string s = FormatC("%e", x);
  const size_t e = s.find_last_of("eE");
  if (e != std::string::npos && e + 2 < s.size() && s.size() - (e + 2) < 3) s.insert(e + 2, 3 - (s.size() - (e + 2)), '0');
  return s;
}

void PutF64(std::string& out, double x) {
  uint64_t bits = 0;
  std::memcpy(&bits, &x, sizeof bits);
  for (int k = 0; k < 8; ++k) out.push_back(static_cast<char>((bits >> (8 * k)) & 0xFF));
}

void PutI32(std::string& out, LONG v) {
  const auto u = static_cast<uint32_t>(v);
  for (int k = 0; k < 4; ++k) out.push_back(static_cast<char>((u >> (8 * k)) & 0xFF));
}

}  // namespace

BOOL SavePrfFile(const CString& strPath, const CKXMatrix16* pProfile) {
  if (pProfile == nullptr || pProfile->GetNx() < 2) return FALSE;
  CLoadWaitCursor wait;
  try {
    const CKXMatrix16& m = *pProfile;
    const int n = m.GetNx();
    const double dXStepMm = m.GetStep(1) * PrfWriterUnitFactor(m.GetStepUnit(1));
    const double dZStepMm = m.GetStep(3) * PrfWriterUnitFactor(m.GetStepUnit(3));
    std::string out;
    auto line = [&out](const std::string& s) {
      out += s;
      out += "\r\n";
    };
    line("1 2");
    line(FormatC("OTK_   %f PRF", 0.0));
    line("CX M " + PrfExp(n) + " MM " + PrfExp(dXStepMm) + " D");
    line("CZ M " + PrfExp(n) + " MM " + PrfExp(dZStepMm) + " L");
    line("EOR");
    line("STYLUS_RADIUS 0.0 MM");
    line("SPACING CX " + PrfExp(m.GetStep(1) * 0.001));
    line("MAP " + PrfExp(1) + " CZ CZ " + PrfExp(1) + " " + PrfExp(1));
    line("MAP " + PrfExp(2) + " CZ CX " + PrfExp(1) + " " + PrfExp(0));
    line("EOR");
    const LONG* s = m.GetSamples();
    // The last point repeats the one before it, as the format's readers expect.
    for (int i = 0; i < n; ++i) line(FormatNumberWithPrefs(s[std::min(i, n - 2)]).ToUtf8());
    line("EOR");
    line("EOF");
    return WriteFileReplacing(strPath, out);
  } catch (std::exception&) {
    // the library's exceptions are standard ones too
  }
  return FALSE;
}

BOOL SavePrfFileWithUnits(const CKXMatrix16* pProfile, const CString& strPath, int nVariant) {
  if (pProfile == nullptr) return FALSE;
  const CKXMatrix16& m = *pProfile;
  const bool bOxtel = nVariant == 1;
  const CString xUnit = m.GetStepUnit(1);
  if (!bOxtel && xUnit != u"µm" && xUnit != u"um") {
    SpyLogPrintf(u"ERROR! Cannot export in PRF. Step unit should be µm.");
    return FALSE;
  }
  const int n = m.GetNx();
  const double dStep = m.GetStep(1);
  double dOutStep = dStep;
  double dOutCount = n;
  if (!bOxtel) {
    dOutStep = dStep >= 1 ? 1.0 : 0.25;
    dOutCount = std::trunc(dStep >= 1 ? n * dStep : 4.0 * n * dStep);
  }
  // The last value repeats the one before it: at least two points, and a count the file can hold.
  if (n < 2 || !(dOutCount >= 2) || dOutCount > 0x7FFFFFF) return FALSE;
  const int nOut = SaturatedLong(dOutCount);
  CLoadWaitCursor wait;
  try {
    std::string out;
    out += "0 2\r\nOTK_   ";
    PutF64(out, 0.0);
    out += " prf\r\n";
    out += bOxtel ? "CZ M " : "CZ A ";
    PutF64(out, nOut);
    out += " mm ";
    PutF64(out, m.GetStep(3) * PrfWriterUnitFactor(m.GetStepUnit(3)));
    out += " L\r\nEOR\r\nSTYLUS_RADIUS ";
    PutF64(out, bOxtel ? 0.0 : 0.001);
    out += " mm\r\nSPACING CX ";
    PutF64(out, dOutStep * 0.001);
    out += "\r\n";
    // A map record of one coefficient: its index, the axes, the count 1 and the coefficient.
    auto map = [&out](double dIndex, const char* pszAxes, double dCoefficient) {
      out += "MAP ";
      PutF64(out, dIndex);
      out += pszAxes;
      PutF64(out, 1.0);
      out += " ";
      PutF64(out, dCoefficient);
      out += "\r\n";
    };
    if (bOxtel) {
      map(1.0, " CZ CZ ", 1.0);
      map(2.0, " CZ CX ", 0.0);
    }
    out += "EOR\r\n";
    const LONG* s = m.GetSamples();
    auto valueAt = [&](int i) -> LONG {
      if (bOxtel) return s[std::min(i, n - 1)];
      const double p = static_cast<double>(i) * n / nOut;
      const int k = std::min(SaturatedLong(p), n - 1);
      const LONG next = s[std::min(k + 1, n - 1)];
      return RoundToLong(s[k] + (p - k) * (static_cast<double>(next) - s[k]));
    };
    out.reserve(out.size() + 4 * static_cast<size_t>(nOut) + 16);
    for (int i = 0; i < nOut; ++i) PutI32(out, valueAt(std::min(i, nOut - 2)));
    out += "EOR\r\nEOF\r\n";
    return WriteFileReplacing(strPath, out);
  } catch (std::exception&) {
    // the library's exceptions are standard ones too
  }
  return FALSE;
}

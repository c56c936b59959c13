#include "GalvorFiles.h"

#include <cmath>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "ByteStream.h"
#include "DateTime.h"
#include "KXMatrix16.h"
#include "LoadQuestions.h"
#include "MessageBoxes.h"
#include "ProxyBarGraph.h"
#include "ReaderCore.h"
#include "SpyLog.h"
#include "Units.h"
#include "Utilities.h"
#include "WriterCore.h"
#include "resource.h"

namespace {

constexpr char ETX = 3;
constexpr size_t SHORT_LINE_KEPT = 15;
// The text files of a set (.MBD, .TOP) are a few lines: read this much of them.
constexpr size_t GALVOR_TEXT_HEAD = 4096;
constexpr size_t PIP_HEADER_BYTES = 9;
constexpr size_t HWP_RECORD_BYTES = 16;

// ---- line readers ---------------------------------------------------------------------------------

// Lines of .MBD and .TOP files: a line ends at CR or LF (the LF of a CR LF pair goes with it); 15
// bytes are kept, a 16th is dropped and the rest of a longer line is the next line.
class CShortLines {
 public:
  explicit CShortLines(std::span<const BYTE> data) : m_data(data) {}
  bool Next(std::string& line) {
    line.clear();
    if (m_pos >= m_data.size()) return false;
    while (m_pos < m_data.size()) {
      const BYTE c = m_data[m_pos++];
      if (c == '\r' || c == '\n') {
        if (c == '\r' && m_pos < m_data.size() && m_data[m_pos] == '\n') ++m_pos;
        return true;
      }
      if (line.size() == SHORT_LINE_KEPT) return true;
      line.push_back(static_cast<char>(c));
    }
    return true;
  }
  // The next line, empty past the end.
  std::string NextOrEmpty() {
    std::string line;
    Next(line);
    return line;
  }

 private:
  std::span<const BYTE> m_data;
  size_t m_pos = 0;
};

// Lines up to a CR (the byte after it is dropped; an LF before it stays; a zero byte reads as a
// blank). FALSE when the data ends before a CR.
bool ReadCrLine(std::span<const BYTE> data, size_t& pos, std::string& line) {
  line.clear();
  while (pos < data.size()) {
    const BYTE c = data[pos++];
    if (c == '\r') {
      if (pos < data.size()) ++pos;
      return true;
    }
    line.push_back(c == 0 ? ' ' : static_cast<char>(c));
  }
  return false;
}

// The word after the key: the line becomes the text after the key without its leading blanks; the
// word is that text up to its first space (the line keeps the rest from the space on). Without the
// key: empty, the line unchanged.
std::string ExtractWordAfterKey(const char* pszKey, std::string& line) {
  const size_t at = line.find(pszKey);
  if (at == std::string::npos) return {};
  size_t b = at + std::char_traits<char>::length(pszKey);
  while (b < line.size() && (line[b] == ' ' || line[b] == '\t')) ++b;
  line.erase(0, b);
  const size_t sp = line.find(' ');
  std::string word = line.substr(0, sp);
  line.erase(0, sp == std::string::npos ? line.size() : sp);
  return word;
}

bool StartsWith(const std::string& s, const char* psz) { return s.rfind(psz, 0) == 0; }

double RealOr0(std::string_view text) {
  double d = 0;
  return ParseLeadingDouble(text, d) ? d : 0.0;
}

// The value of a .TOP line: the text between its first and its last byte.
std::string TopValue(const std::string& line) { return line.size() >= 2 ? line.substr(1, line.size() - 2) : std::string(); }

// ---- scales ---------------------------------------------------------------------------------------

// Z step (nm) of a range code, for a .PIP profile.
double PipZStep(double code) {
  if (code == 8) return 1;
  if (code == 80) return 10;
  if (code == 800) return 100;
  if (code == 8000) return 1000;
  return code * 0.125;
}

// Z step (nm) of a range code, for a .TOP surface; 1 for a code outside the table.
double TopZStep(double code) {
  static const struct {
    double code, step;
  } table[] = {{8, 1},         {16, 2},           {80, 10},           {160, 20},          {800, 100},
               {1600, 200},    {8000, 1000},      {16000, 2000},      {0.2, 1},           {2, 10},
               {20, 100},      {200, 1000},       {500, 61.03515625}, {1000, 122.0703125}, {2000, 244.140625},
               {5000, 610.3515625}, {10000, 1220.703125}, {20000, 2441.40625}};
  for (const auto& t : table)
    if (std::abs(code - t.code) <= 1e-9 * t.code) return t.step;
  return 1.0;
}

CString WithoutExtension(const CString& strPath) {
  if (strPath.GetLength() < 4) ReaderFailNotFormat("Galvorwerke file name");
  return strPath.Left(strPath.GetLength() - 4);
}

struct TMbd {
  double dCode = 0, dLengthMm = 0;
};

TMbd ReadMbd(const CString& strMbd) {
  const std::vector<BYTE> head = ReadFileHead(strMbd, GALVOR_TEXT_HEAD);
  CShortLines lines(head);
  const std::string code = lines.NextOrEmpty();
  lines.NextOrEmpty();
  const std::string length = lines.NextOrEmpty();
  TMbd m;
  if (!ParseLeadingDouble(code, m.dCode) || !ParseLeadingDouble(length, m.dLengthMm)) ReaderFailBadValue(".MBD scale");
  if (!std::isfinite(m.dCode) || !std::isfinite(m.dLengthMm) || !(m.dLengthMm > 0)) ReaderFailBadValue(".MBD scale");
  return m;
}

// A set named by its ".pip" in small letters has its other files in small letters too: "run.pip" goes
// with "run.mbd" (file names are case-sensitive here; the set's makers write them in capitals).
bool HasLowerCaseExtension(const CString& strPath) { return strPath.Right(4) == u".pip"; }

CString CompanionOf(const CString& strPath, const CString& strUpperExtension) {
  return WithoutExtension(strPath) +
         (HasLowerCaseExtension(strPath) ? CString(strUpperExtension).MakeLower() : strUpperExtension);
}

// The .MBD of a .PIP: its own, else that of its series (run12.PIP: run1.MBD, then run.MBD); in the
// .PIP's case first, then in capitals.
CString FindMbd(const CString& strPip) {
  CString stem = WithoutExtension(strPip);
  const bool bLower = HasLowerCaseExtension(strPip);
  auto existing = [&](const CString& s, CString& found) {
    for (const CString& ext : {CString(bLower ? u".mbd" : u".MBD"), CString(bLower ? u".MBD" : u".mbd")})
      if (IsRegularFile(s + ext)) {
        found = s + ext;
        return true;
      }
    found = s + u".MBD";
    return false;
  };
  CString candidate;
  if (existing(stem, candidate)) return candidate;
  while (!stem.IsEmpty() && stem[stem.GetLength() - 1] >= u'0' && stem[stem.GetLength() - 1] <= u'9') {
    stem = stem.Left(stem.GetLength() - 1);
    if (existing(stem, candidate)) return candidate;
  }
  SpyLogPrintf(u"Unable to open the file \"%s\" which is needed to open file \"%s\"\n", candidate.GetString(),
               strPip.GetString());
  ReaderFailTruncated(".MBD companion missing");
}

// ---- .PIP -----------------------------------------------------------------------------------------

CKXMatrix16* LoadPip(const CString& strPath) {
  const TMbd mbd = ReadMbd(FindMbd(strPath));
  const std::vector<BYTE> data = ReadWholeFile(strPath);
  if (data.size() < PIP_HEADER_BYTES) ReaderFailTruncated(".PIP header");
  CByteReader r(data);
  r.Seek(7);
  const int n = r.ReadU16LE();
  // The X step divides by n - 1: one point is no profile.
  if (n < 2) ReaderFailBadValue(".PIP number of points");
  CheckGridSize(n, 1, 2, r.Remaining(), ".PIP heights");
  const double dXStep = mbd.dLengthMm * 1000.0 / (n - 1);
  const double dZStep = PipZStep(mbd.dCode);
  CheckPositiveStep(dXStep, ".PIP X step");
  CheckPositiveStep(dZStep, ".PIP range code");
  auto m = std::make_unique<CKXMatrix16>(n, 1);
  SetMetricAxes(*m);
  m->SetStep(1, dXStep);
  m->SetStep(3, dZStep);
  LONG* p = m->GetSamples();
  for (int i = 0; i < n; ++i) p[i] = r.ReadI16LE();
  FinishMatrix(*m, strPath);
  return m.release();
}

// ---- .HWP -----------------------------------------------------------------------------------------

// Skips CR lines up to one that begins with ETX.
void SkipToEtxLine(std::span<const BYTE> data, size_t& pos, const char* pszWhat) {
  std::string line;
  do {
    if (!ReadCrLine(data, pos, line)) ReaderFailTruncated(pszWhat);
  } while (line.empty() || line[0] != ETX);
}

// n records of 16 bytes from pos: the second double of each, truncated towards zero.
void ReadHwpRecords(std::span<const BYTE> data, size_t pos, int n, LONG* pSamples) {
  CheckSpan(pos, uint64_t(n) * HWP_RECORD_BYTES, data.size(), "HWP records");
  CByteReader r(data);
  r.Seek(pos);
  for (int i = 0; i < n; ++i) {
    r.Skip(8);
    pSamples[i] = RoundSampleChecked(std::trunc(r.ReadF64LE()), "HWP height");
  }
}

CKXMatrix16* LoadHwp(const CString& strPath) {
  const std::vector<BYTE> data = ReadWholeFile(strPath);
  size_t pos = 0;
  SkipToEtxLine(data, pos, "HWP first section");
  std::string line, xUnit, zUnit;
  double dValue = 0;
  int64_t n = 0;
  bool bLength = false;
  for (;;) {
    if (!ReadCrLine(data, pos, line)) ReaderFailTruncated("HWP second section");
    if (!line.empty() && line[0] == ETX) break;
    if (StartsWith(line, "LT")) {
      dValue = RealOr0(ExtractWordAfterKey("Value", line));
      xUnit = ExtractWordAfterKey("Unit", line);
      if (!ParseLeadingInt(ExtractWordAfterKey("NoPoints", line), n)) n = 0;
      bLength = true;
    } else if (StartsWith(line, "RANGE")) {
      zUnit = ExtractWordAfterKey("Unit", line);
    }
  }
  if (!bLength) ReaderFailTruncated("HWP length line");
  if (n < 1) ReaderFailBadValue("HWP NoPoints");
  CheckGridSize(n, 1, HWP_RECORD_BYTES, data.size() - pos, "HWP records");
  const double dXStep = dValue / double(n);
  CheckPositiveStep(dXStep, "HWP length");
  auto m = std::make_unique<CKXMatrix16>(static_cast<int>(n), 1);
  const CString strX = CString::FromUtf8(xUnit), strZ = CString::FromUtf8(zUnit);
  m->SetStepUnit(1, strX);
  m->SetLengthUnit(1, strX);
  m->SetUnitRatio(1, 1.0);
  m->SetStep(1, dXStep);
  m->SetStepUnit(3, strZ);
  m->SetLengthUnit(3, strZ);
  m->SetUnitRatio(3, 1.0);
  m->SetStep(3, 1.0);
  ReadHwpRecords(data, pos, static_cast<int>(n), m->GetSamples());
  m->RecomputeZRange();
  m->CompactZRange(CurrentComputationContext());
  return m.release();
}

// ---- .TOP -----------------------------------------------------------------------------------------

void ReadTopHeader(const CString& strPath, TGalvorTopHeader& h, BOOL& bUsesMbd) {
  h = TGalvorTopHeader{};
  if (!IsRegularFile(strPath)) ReaderFailTruncated(".TOP file");
  const std::vector<BYTE> head = ReadFileHead(strPath, GALVOR_TEXT_HEAD);
  CShortLines lines(head);
  lines.NextOrEmpty();
  int64_t ny = 0;
  ParseLeadingInt(TopValue(lines.NextOrEmpty()), ny);
  const double dYLength = RealOr0(TopValue(lines.NextOrEmpty())) * 1000.0;
  std::string line13;
  for (int k = 4; k <= 13; ++k) line13 = lines.NextOrEmpty();
  const std::string line14 = lines.NextOrEmpty();
  // The Y step divides by ny - 1.
  if (ny < 2) ReaderFailBadValue(".TOP number of profiles");
  CheckGridSize(1, ny, 0, 0, ".TOP number of profiles");
  h.nYCount = static_cast<int>(ny);

  const CString base = WithoutExtension(strPath);
  const CString strMbd = base + u".MBD";
  int64_t nx = 1;
  if (IsRegularFile(strMbd)) {
    bUsesMbd = TRUE;
    const TMbd mbd = ReadMbd(strMbd);
    h.dZStep = TopZStep(mbd.dCode);
    if (line13.size() < 2) ReaderFailBadValue(".TOP profile suffix");
    h.strProfileExtension = u".PI";
    h.strProfileExtension += static_cast<char16_t>(static_cast<unsigned char>(line13[1]));
    const std::vector<BYTE> first = ReadFileHead(base + u"1" + h.strProfileExtension, PIP_HEADER_BYTES);
    if (first.size() < PIP_HEADER_BYTES) ReaderFailTruncated(".TOP first profile");
    nx = CByteReader(first.data() + 7, 2).ReadU16LE();
    if (nx >= 2) h.dXStep = mbd.dLengthMm * 1000.0 / double(nx - 1);
  } else {
    bUsesMbd = FALSE;
    const CString strHwh = base + u".HWH";
    if (!IsRegularFile(strHwh)) ReaderFailTruncated(".HWH companion missing");
    const std::vector<BYTE> data = ReadWholeFile(strHwh);
    size_t pos = 0;
    std::string line;
    while (ReadCrLine(data, pos, line)) {
      if (!StartsWith(line, "Lt")) continue;
      std::vector<std::string> fields;
      size_t b = 0;
      for (size_t c = line.find(','); c != std::string::npos; c = line.find(',', b)) {
        fields.push_back(line.substr(b, c - b));
        b = c + 1;
      }
      if (fields.size() < 2) ReaderFailBadValue(".HWH length line");
      if (fields.size() < 5) continue;
      int64_t n = 0;
      ParseLeadingInt(fields[4], n);
      nx = n;
      if (n > 1)
        h.dXStep = RealOr0(fields[1]) * UnitToMillimetreFactor(CString::FromUtf8(TrimText(fields[2]))) * 1000.0 /
                   double(n - 1);
      break;
    }
  }
  // The X step divides by nx - 1: one point per profile is no surface.
  if (nx < 2) ReaderFailBadValue(".TOP points per profile");
  CheckGridSize(nx, ny, 0, 0, ".TOP surface");
  h.nXCount = static_cast<int>(nx);
  h.dYStep = dYLength / double(ny - 1);
  const size_t eq = line14.find('=');
  if (!line14.empty() && eq != std::string::npos && eq >= 1) {
    h.strYUnit = CString::FromUtf8(TrimText(line14.substr(eq + 1)));
    h.dYStep *= 0.001;
  }
  CheckPositiveStep(h.dXStep, ".TOP X step");
  CheckPositiveStep(h.dYStep, ".TOP Y step");
}

CKXMatrix16* LoadTop(const CString& strPath, const CProxyBarGraph& progress) {
  TGalvorTopHeader h;
  BOOL bUsesMbd = FALSE;
  ReadTopHeader(strPath, h, bUsesMbd);
  const CString base = WithoutExtension(strPath);
  CNewProxyBagraphLevel level(progress);
  level.SetTextFromResource(IDS_LOADING_SURFACE);
  level.SetStage(100, 100);
  auto m = std::make_unique<CKXMatrix16>(h.nXCount, h.nYCount);
  SetMetricAxes(*m);
  m->SetStep(1, h.dXStep);
  m->SetStep(2, h.dYStep);
  m->SetStep(3, h.dZStep);
  if (!h.strYUnit.IsEmpty()) {
    m->SetStepUnit(2, h.strYUnit);
    m->SetLengthUnit(2, h.strYUnit);
    m->SetUnitRatio(2, 1.0);
  }
  m->SetFilePath(strPath);
  const int nx = h.nXCount;
  for (int j = 0; j < h.nYCount; ++j) {
    LONG* row = m->GetSamples() + static_cast<size_t>(j) * nx;
    CString strNumber;
    strNumber.Format(u"%d", j + 1);
    if (bUsesMbd) {
      // Every profile file must hold the surface's points: a shorter one fails.
      const std::vector<BYTE> data = ReadWholeFile(base + strNumber + h.strProfileExtension);
      if (data.size() < PIP_HEADER_BYTES) ReaderFailTruncated(".TOP profile header");
      CheckSpan(PIP_HEADER_BYTES, uint64_t(nx) * 2, data.size(), ".TOP profile heights");
      CByteReader r(data);
      r.Seek(PIP_HEADER_BYTES);
      for (int i = 0; i < nx; ++i) row[i] = r.ReadI16LE();
    } else {
      const std::vector<BYTE> data = ReadWholeFile(base + u"_" + strNumber + u".Hwp");
      size_t pos = 0;
      std::string line;
      SkipToEtxLine(data, pos, ".TOP profile sections");
      if (!ReadCrLine(data, pos, line)) ReaderFailTruncated(".TOP profile sections");
      ReadHwpRecords(data, pos, nx, row);
    }
    if (level.SetProgress(j + 1, h.nYCount) == 0) ReaderFailBadValue(".TOP load cancelled");
  }
  FinishMatrix(*m, strPath);
  return m.release();
}

// ---- writer ---------------------------------------------------------------------------------------

std::string CrLf(const std::string& s) { return s + "\r\n"; }

// The shortest text of the number that reads back within a line of 15 bytes.
std::string LengthText(double d) {
  for (int digits = 15; digits > 1; --digits) {
    std::string s = FormatC("%.*g", digits, d);
    if (s.size() <= SHORT_LINE_KEPT) return s;
  }
  return FormatC("%.1g", d);
}

BOOL SaveFiles(const CString& strPath, const CKXMatrix16& m) {
  const int nx = m.GetNx();
  // The .PIP counts points and bytes in 16 bits; one point has no X step.
  if (m.GetNy() != 1 || nx < 2 || 2 * nx + 10 > 0xFFFF) return FALSE;
  const double dZStepMm = m.GetStep(3) * UnitToMillimetreFactor(m.GetStepUnit(3));
  const double dXLengthMm = (nx - 1) * m.GetStep(1) * UnitToMillimetreFactor(m.GetStepUnit(1));
  if (!std::isfinite(dZStepMm) || !(dZStepMm > 0) || !std::isfinite(dXLengthMm) || !(dXLengthMm > 0)) return FALSE;
  const CMask* pMask = m.GetMask();
  auto measured = [&](int i) { return pMask == nullptr || pMask->Cell(i, 0) == MASK_MEASURED; };
  LONG lo = 0, hi = 0;
  bool bAny = false;
  for (int i = 0; i < nx; ++i) {
    if (!measured(i)) continue;
    const LONG v = m.At(i, 0);
    lo = bAny ? std::min(lo, v) : v;
    hi = bAny ? std::max(hi, v) : v;
    bAny = true;
  }
  if (!bAny) return FALSE;
  const double dRangeUm = (double(hi) - double(lo)) * dZStepMm * 1000.0;
  const char* pszCode = dRangeUm <= 8 ? "8" : dRangeUm <= 80 ? "80" : dRangeUm <= 800 ? "800" : "8000";
  const double k = dRangeUm <= 8 ? 1e6 : dRangeUm <= 80 ? 1e5 : dRangeUm <= 800 ? 1e4 : 1e3;
  // Counts of the code's Z step; the file has no offset, so counts that would leave 16 bits are
  // shifted by the middle of their range, and a range wider than 16 bits of the coarsest step
  // (65 mm) does not fit at all.
  const double dLo = double(lo) * dZStepMm * k, dHi = double(hi) * dZStepMm * k;
  if (!IsSampleRepresentable(dLo) || !IsSampleRepresentable(dHi)) return FALSE;
  const LONG cLo = RoundToLong(dLo), cHi = RoundToLong(dHi);
  LONG nShift = 0;
  if (cLo < -32768 || cHi > 32767) nShift = static_cast<LONG>((int64_t(cLo) + int64_t(cHi)) / 2);
  if (int64_t(cLo) - nShift < -32768 || int64_t(cHi) - nShift > 32767) return FALSE;

  SYSTEMTIME t{};
  GetLocalTime(&t);
  std::string mbd = CrLf(pszCode) + CrLf("0.5") + CrLf(LengthText(dXLengthMm)) + CrLf("0.08") + CrLf("1") + CrLf("0") +
                    CrLf(FormatC("%02u-%02u-%04u", t.wMonth, t.wDay, t.wYear));
  std::string par = CrLf(FormatC("%04u%02u%02u,%02u:%02u:%02u,1,1,", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                                 t.wSecond));
  CByteWriter w;
  w.WriteU8(0xFD);
  w.WriteZeros(4);
  w.WriteU16LE(static_cast<uint16_t>(2 * nx + 10));
  w.WriteU16LE(static_cast<uint16_t>(nx));
  for (int i = 0; i < nx; ++i) {
    // Non-measured points have no height in the format: they go at the middle of the range.
    const int64_t c =
        (measured(i) ? int64_t(RoundToLong(double(m.At(i, 0)) * dZStepMm * k)) : (int64_t(cLo) + cHi) / 2) - nShift;
    w.WriteI16LE(static_cast<int16_t>(c));
  }
  w.WriteZeros(8);
  const std::vector<BYTE>& pip = w.Buffer();
  return WriteFileSetReplacing({{CompanionOf(strPath, u".MBD"), mbd},
                                {CompanionOf(strPath, u".PAR"), par},
                                {CompanionOf(strPath, u".PNR"), CrLf("1")},
                                {CompanionOf(strPath, u".PIP"), std::string(pip.begin(), pip.end())}});
}

}  // namespace

BOOL IsGalvorPipFile(const CString& strPath) { return HasFileExtension(strPath, u".PIP") ? TRUE : FALSE; }

CKXMatrix16* LoadGalvorPipFile(const CString& strPath) {
  return GuardLoad("LoadGalvorPipFile", strPath, [&] { return LoadPip(strPath); });
}

BOOL IsGalvorHwpFile(const CString& strPath) {
  return GuardDetect([&] {
    const std::vector<BYTE> head = ReadFileHead(strPath, GALVOR_TEXT_HEAD);
    size_t pos = 0;
    std::string line;
    if (!ReadCrLine(head, pos, line)) return false;
    const std::string t = TrimText(line);
    return t.size() >= 11 && t.compare(t.size() - 11, 11, "Galvorwerke") == 0;
  });
}

CKXMatrix16* LoadGalvorHwpFile(const CString& strPath) {
  return GuardLoad("LoadGalvorHwpFile", strPath, [&] { return LoadHwp(strPath); });
}

BOOL IsGalvorTopFile(const CString& strPath) {
  if (!HasFileExtension(strPath, u".TOP")) return FALSE;
  return GuardDetect([&] {
    const std::vector<BYTE> head = ReadFileHead(strPath, GALVOR_TEXT_HEAD);
    CShortLines lines(head);
    lines.NextOrEmpty();
    const std::string count = TopValue(lines.NextOrEmpty());
    int64_t ny = 0;
    if (!ParseLeadingInt(count, ny) || ny < 2 || ny > 8192 || RealOr0(count) != double(ny)) return false;
    return RealOr0(TopValue(lines.NextOrEmpty())) * 1000.0 > 0 && RealOr0(TopValue(lines.NextOrEmpty())) > 0 &&
           RealOr0(TopValue(lines.NextOrEmpty())) / double(ny) * 1000.0 > 0;
  });
}

int ReadGalvorTopHeader(const CString& strPath, TGalvorTopHeader& header, BOOL& bUsesMbd) {
  return GuardDetect([&] {
    ReadTopHeader(strPath, header, bUsesMbd);
    return true;
  });
}

CKXMatrix16* LoadGalvorTopFile(const CString& strPath, const CProxyBarGraph& progress) {
  CKXMatrix16* p = GuardLoad("LoadGalvorTopFile", strPath, [&]() -> CKXMatrix16* {
    try {
      return LoadTop(strPath, progress);
    } catch (std::bad_alloc&) {
      ShowMaskableMessageBoxById(IDS_ERR_NOT_ENOUGH_MEMORY, MB_OK | MB_ICONSTOP, TRUE);
      throw;
    }
  });
  if (p == nullptr) progress.Reset();
  return p;
}

BOOL SaveGalvorFiles(const CString& strPath, const CKXMatrix16* pProfile) {
  if (pProfile == nullptr) return FALSE;
  CLoadWaitCursor wait;
  try {
    return SaveFiles(strPath, *pProfile);
  } catch (CException&) {
  } catch (std::exception&) {
  }
  return FALSE;
}

#include "SomicronicFile.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ByteStream.h"
#include "Cloud.h"
#include "KXMatrix16.h"
#include "LoadQuestions.h"
#include "ProxyBarGraph.h"
#include "ReaderCore.h"
#include "Utilities.h"
#include "ComputationContext.h"

namespace {

constexpr size_t CAT_SIZE = 78;
constexpr int CAT_MAX_SIDE = 32767;
constexpr int PRO_V2_MAX_POINTS = 5000;
// The text part that precedes the binary block is short: detection reads no further.
constexpr size_t PRO_V3_DETECT_HEAD = 1 << 20;

struct TCatHeader {
  int nx = 0, ny = 0;
  double dXStep = 0, dYStep = 0, dZStep = 0;
};

// The catalogue beside the samples: the path with its last four characters replaced.
std::vector<BYTE> ReadCatalogue(const CString& strPath) {
  const CString strBase = strPath.Left(std::max(0, strPath.GetLength() - 4));
  if (IsRegularFile(strBase + u".CAT")) return ReadWholeFile(strBase + u".CAT");
  return ReadWholeFile(strBase + u".cat");
}

TCatHeader ReadSomicronicCatHeader(const CString& strPath) {
  if (!IsRegularFile(strPath)) ReaderFailNotFormat("MES");
  const std::vector<BYTE> cat = ReadCatalogue(strPath);
  if (cat.size() < CAT_SIZE) ReaderFailTruncated("CAT header");
  CByteReader r(cat);
  r.Seek(9);
  TCatHeader h;
  h.ny = r.ReadI32LE();
  h.nx = r.ReadI32LE();
  if (h.ny < 1 || h.ny > CAT_MAX_SIDE || h.nx < 1 || h.nx > CAT_MAX_SIDE) ReaderFailBadValue("CAT size");
  h.dXStep = Real48ToDouble(&cat[29]);
  h.dYStep = Real48ToDouble(&cat[35]);
  h.dZStep = Real48ToDouble(&cat[72]);
  if (h.dXStep < 0 || h.dYStep < 0) ReaderFailBadValue("CAT steps");
  if (cat[42] != 'X' || cat[45] != 'Y') ReaderFailNotFormat("CAT");
  return h;
}

CKXMatrix16* LoadMes(const CString& strPath) {
  const TCatHeader h = ReadSomicronicCatHeader(strPath);
  // Steps the matrix divides by.
  CheckPositiveStep(h.dXStep, "CAT X step");
  if (h.ny > 1) CheckPositiveStep(h.dYStep, "CAT Y step");
  if (!std::isfinite(h.dZStep) || h.dZStep == 0) ReaderFailBadValue("CAT Z step");
  const std::vector<BYTE> data = ReadWholeFile(strPath);
  CheckGridSize(h.nx, h.ny, 4, data.size(), "MES samples");
  auto m = std::make_unique<CKXMatrix16>(h.nx, h.ny);
  CByteReader r(data);
  LONG* p = m->GetSamples();
  for (int64_t k = 0; k < int64_t(h.nx) * h.ny; ++k) p[k] = r.ReadI32LE();
  m->SetStep(1, h.dXStep);
  if (h.ny > 1) m->SetStep(2, h.dYStep);
  m->SetStep(3, h.dZStep);
  m->SetStepUnit(3, u"µm");
  m->SetLengthUnit(3, u"mm");
  m->SetUnitRatio(3, 1000);
  m->RecomputeZRange();
  m->SetName(NameFromFilePath(strPath));
  FinishMatrix(*m, strPath);
  return m.release();
}

constexpr std::string_view PRO_V3_MARKER = "surfascan profile v3+";

constexpr BYTE AsciiLower(BYTE c) { return c >= 'A' && c <= 'Z' ? BYTE(c + ('a' - 'A')) : c; }


// The first place of the marker in any case, or end. Detection runs over the head of every unknown
// file: the candidates are the places of the marker's last byte, which has no case, found by memchr
// (most files hold few of them), each compared back in place (no lower-cased copy).
const BYTE* FindMarker(const BYTE* p, const BYTE* end) {
  const size_t n = PRO_V3_MARKER.size();
  static_assert(AsciiLower(BYTE(PRO_V3_MARKER.back())) == BYTE(PRO_V3_MARKER.back()));
  if (static_cast<size_t>(end - p) < n) return end;
  for (const BYTE* q = p + n - 1; q < end; ++q) {
    q = static_cast<const BYTE*>(std::memchr(q, PRO_V3_MARKER.back(), static_cast<size_t>(end - q)));
    if (q == nullptr) return end;
    const BYTE* const start = q - (n - 1);
    size_t k = n - 1;
    while (k > 0 && AsciiLower(start[k - 1]) == BYTE(PRO_V3_MARKER[k - 1])) --k;
    if (k == 0) return start;
  }
  return end;
}

// The position right after the first line holding the marker in any case; 0 without one. Lines as
// the text line reader cuts them: up to the line feed, their text ending at a zero byte.
size_t ProV3MarkerEnd(std::span<const BYTE> data) {
  const BYTE* const begin = data.data();
  const BYTE* const end = begin + data.size();
  for (const BYTE* p = begin; p < end;) {
    const BYTE* const found = FindMarker(p, end);
    if (found == end) return 0;
    const BYTE* const lf = std::find(found, end, BYTE('\n'));
    const BYTE* const next = lf == end ? end : lf + 1;
    const BYTE* lineStart = found;
    while (lineStart > p && lineStart[-1] != '\n') --lineStart;
    if (std::find(lineStart, found, BYTE(0)) == found) return static_cast<size_t>(next - begin);
    p = next;  // the line's text stops before the marker
  }
  return 0;
}

std::string CountedString(CByteReader& r) {
  const size_t n = r.ReadU8();
  const std::vector<BYTE> b = r.ReadBytes(n);
  return std::string(b.begin(), b.end());
}

CKXMatrix16* LoadProV3(const CString& strPath) {
  const std::vector<BYTE> data = ReadWholeFile(strPath);
  const size_t start = ProV3MarkerEnd(data);
  if (start == 0) ReaderFailNotFormat("profile v3");
  CByteReader r(data);
  r.Seek(start);
  r.Skip(4);
  const int32_t n = r.ReadI32LE();
  if (n < 1) ReaderFailBadValue("profile number of points");
  const std::string version = CountedString(r);
  int year = 0, day = 0, month = 0, hour = 0, minute = 0;
  if (version == "V3.1") {
    year = r.ReadU16LE();
    day = r.ReadU16LE();
    month = r.ReadU16LE();
    hour = r.ReadU8();
    minute = r.ReadU8();
  } else if (version == "V3") {
    r.Skip(8);
  } else if (version == "V3.3") {
    r.Skip(6);
  }
  r.Skip(5);
  CountedString(r);
  r.Skip(5);
  const double dXStep = r.ReadF32LE();
  r.Skip(16);
  CountedString(r);
  CountedString(r);
  const bool bRegular = r.ReadU8() != 0;
  std::string operatorName;
  for (int k = 0; k < 7; ++k) {
    std::string s = CountedString(r);
    if (k == 2) operatorName = std::move(s);
  }
  CheckGridSize(n, 1, bRegular ? 4 : 8, r.Remaining(), "profile points");

  std::unique_ptr<CKXMatrix16> m;
  if (bRegular) {
    CheckPositiveStep(dXStep, "profile X step");
    std::vector<double> z(static_cast<size_t>(n));
    for (double& v : z) v = r.ReadF32LE();
    const double lo = *std::min_element(z.begin(), z.end());
    m = std::make_unique<CKXMatrix16>(n, 1);
    for (int i = 0; i < n; ++i) m->At(i, 0) = RoundSampleChecked((z[i] - lo) * 1000.0, "profile height");
    m->SetStep(1, dXStep);
    m->SetStep(3, 1.0);
    m->SetStepUnit(3, u"nm");
    m->SetLengthUnit(3, u"µm");
    m->SetUnitRatio(3, 1000);
  } else {
    CCloud cloud(n);
    for (int i = 0; i < n; ++i) {
      const double x = r.ReadF32LE(), z = r.ReadF32LE();
      cloud.Add(x, 0, z);
    }
    const CProxyBarGraph progress(nullptr);
    m.reset(cloud.MakeProfile(n, 20000, progress, FALSE, u"µm", u"nm", CurrentComputationContext()));
    if (!m) ReaderFailBadValue("profile points");
  }
  m->SetStepUnit(1, u"um");
  m->SetLengthUnit(1, u"um");
  m->SetUnitRatio(1, 1.0);
  m->SetOperatorName(CString::FromUtf8(operatorName));
  if (version == "V3.1" && year >= 1900 && year <= 2100 && month >= 1 && month <= 12 && day >= 1 && day <= 31 &&
      hour <= 23 && minute <= 59)
    m->SetDate(year, month, day, hour, minute, 0);
  m->RecomputeZRange();
  FinishMatrix(*m, strPath);
  return m.release();
}

// The lines of an older-form profile; FALSE when a line is missing.
bool ReadLines(CTextLineReader& lines, std::vector<std::string>& out, size_t n) {
  std::string line;
  while (out.size() < n) {
    if (!lines.NextLine(line)) return false;
    out.push_back(TrimText(line));
  }
  return true;
}

double LineValue(const std::string& line) {
  double d = 0;
  ParseLeadingDouble(line, d);
  return d;
}

// The heading lines: "V2", the count (1 to 5000), the X step (0 to 500).
bool ProV2Heading(const std::vector<std::string>& l, int64_t& n) {
  if (UpperText(l[0]) != "V2") return false;
  const double dn = LineValue(l[4]), dx = LineValue(l[5]);
  if (!(std::fabs(dn) < 1e9) || !(std::fabs(dx) < 1e9)) return false;
  n = RoundToLong(dn);
  const LONG x = RoundToLong(dx);
  return n >= 1 && n <= PRO_V2_MAX_POINTS && x >= 0 && x <= 500;
}

CKXMatrix16* LoadProV2(const CString& strPath) {
  CLoadWaitCursor wait;
  const std::vector<BYTE> data = ReadWholeFile(strPath);
  CTextLineReader lines(data);
  std::vector<std::string> l;
  int64_t n = 0;
  if (!ReadLines(lines, l, 8) || !ProV2Heading(l, n)) ReaderFailNotFormat("profile v2");
  const double dXStep = LineValue(l[5]), d7 = LineValue(l[6]), d8 = LineValue(l[7]);
  if (!(d7 >= 0 && d7 <= 100000) || !(d8 >= 0 && d8 <= 500)) ReaderFailBadValue("profile v2 heading");
  // A profile of one point has no range to scale, and a zero step nothing to divide by.
  if (n < 2) ReaderFailBadValue("profile v2 number of points");
  CheckPositiveStep(dXStep, "profile v2 X step");
  if (!ReadLines(lines, l, static_cast<size_t>(8 + n))) ReaderFailTruncated("profile v2 heights");
  const double first = std::trunc(LineValue(l[8]));
  if (!(first > -32769 && first < 32768)) ReaderFailBadValue("profile v2 reference height");
  const double ref = first;
  std::vector<double> v(static_cast<size_t>(n), 0.0);
  double hi = -1e6, lo = 1e6;
  for (int64_t i = 1; i < n; ++i) {
    v[i] = LineValue(l[8 + i]) - ref;
    hi = std::max(hi, v[i]);
    lo = std::min(lo, v[i]);
  }
  const double range = hi - lo;
  auto m = std::make_unique<CKXMatrix16>(static_cast<int>(n), 1);
  // A flat profile has no range to scale by: every sample 0, a step of 1.
  for (int64_t i = 0; i < n; ++i)
    m->At(static_cast<int>(i), 0) = range > 0 ? RoundSampleChecked((v[i] - lo) * 16384.0 / range, "profile v2 height") : 0;
  m->SetStep(1, dXStep);
  m->SetStep(3, range > 0 ? range * 1000.0 / 16384.0 : 1.0);
  m->RecomputeZRange();
  m->SetName(NameFromFilePath(strPath));
  FinishMatrix(*m, strPath);
  return m.release();
}

}  // namespace

BOOL IsSomicronicMesFile(const CString& strPath) {
  return GuardDetect([&] {
    // Most files have no catalogue beside them: asked by name, which costs less than a failed open
    // and its exception.
    const CString strBase = strPath.Left(std::max(0, strPath.GetLength() - 4));
    if (!IsRegularFile(strPath) || (!IsRegularFile(strBase + u".CAT") && !IsRegularFile(strBase + u".cat"))) return false;
    ReadSomicronicCatHeader(strPath);
    return true;
  });
}

CKXMatrix16* LoadSomicronicMesFile(const CString& strPath) {
  return GuardLoad("LoadSomicronicMesFile", strPath, [&] { return LoadMes(strPath); });
}

BOOL IsSomicronicProV3File(const CString& strPath) {
  return GuardDetect([&] {
    std::vector<BYTE> storage;
    return ProV3MarkerEnd(ViewFileHead(strPath, PRO_V3_DETECT_HEAD, storage)) != 0;
  });
}

CKXMatrix16* LoadSomicronicProV3File(const CString& strPath) {
  return GuardLoad("LoadSomicronicProV3File", strPath, [&] { return LoadProV3(strPath); });
}

BOOL IsSomicronicProV2File(const CString& strPath) {
  CLoadWaitCursor wait;
  return GuardDetect([&] {
    const std::vector<BYTE> head = ReadFileHead(strPath, 4096);
    CTextLineReader lines(head);
    std::vector<std::string> l;
    int64_t n = 0;
    return ReadLines(lines, l, 6) && (l.resize(8), ProV2Heading(l, n));
  });
}

CKXMatrix16* LoadSomicronicProV2File(const CString& strPath) {
  return GuardLoad("LoadSomicronicProV2File", strPath, [&] { return LoadProV2(strPath); });
}

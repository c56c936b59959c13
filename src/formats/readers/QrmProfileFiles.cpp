/*
 * Turns profile and surface files into matrices of integer heights with a step for each axis. The
 * detectors look at the extension and at most a short head of the file, while the private loaders
 * check the header values before they allocate anything. Each loader then fills the matrix, sets
 * the steps, recomputes the Z range and finishes it, and the public functions run them inside
 * GuardLoad. A loaded matrix is released to the caller, who owns it.
 */
#include "QrmProfileFiles.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "ByteStream.h"
#include "KXMatrix16.h"
#include "ReaderCore.h"

namespace {

constexpr int TDD_MAX_NY = 16000;
constexpr int TDD_A_MAX_NX = 500000;
// Reaches just past the last header field of layout B, the 4-byte X step at 1306.
constexpr size_t TDD_DETECT_HEAD = 1310;

CKXMatrix16* LoadZ42Dat(const CString& strPath) {
  // Every ".dat" file comes here in detection: seen where detection holds it, not copied.
  std::vector<BYTE> storage;
  const std::span<const BYTE> data = ViewWholeFile(strPath, storage);
  CByteReader r(data);
  const int version = r.ReadU16LE();
  r.Seek(686);
  const int32_t divisor = r.ReadI32LE();
  r.Seek(1294);
  const int32_t n = r.ReadI32LE();
  r.Seek(1318);
  const double length = r.ReadF32LE();
  if (divisor == 0 || length == 0 || n <= 2) ReaderFailBadValue("Z42 profile header");
  // The header gives a length and a divisor, not a step: 5.0 over 1000 gives 0.005. The zero test
  // above must come first.
  const double dXStep = length / divisor;
  CheckPositiveStep(dXStep, "Z42 profile X step");
  const size_t offset = version < 70 ? 12014 : 12958;
  // Needed before the subtraction below, which is unsigned: with a file shorter than offset it
  // would wrap to a huge size and the grid check would mean nothing.
  if (data.size() < offset) ReaderFailTruncated("Z42 profile heights");
  CheckGridSize(n, 1, 4, data.size() - offset, "Z42 profile heights");
  auto m = std::make_unique<CKXMatrix16>(n, 1);
  SetMetricAxes(*m);  // the format's steps are metric
  r.Seek(offset);
  // Heights are kept in hundredths and paired with the Z step of 0.001 set below, so a stored 1.23
  // becomes 123 and reads as 0.123. Change one factor only together with the other.
  for (int i = 0; i < n; ++i) m->At(i, 0) = RoundSampleChecked(r.ReadF32LE() * 100.0, "Z42 profile height");
  m->SetName(NameFromFilePath(strPath));
  m->SetStep(3, 0.001);
  m->SetStep(1, dXStep);
  m->RecomputeZRange();
  FinishMatrix(*m, strPath);
  return m.release();
}

// Refuses zero, infinite and NaN scales; a negative one passes.
void CheckZStep(double d, const char* pszWhat) {
  if (!std::isfinite(d) || d == 0) ReaderFailBadValue(pszWhat);
}

CKXMatrix16* LoadRwb(const CString& strPath) {
  const std::vector<BYTE> data = ReadWholeFile(strPath);
  CByteReader r(data);
  r.Seek(490);
  // Signed 16-bit, so a profile has at most 32767 points and a negative count is refused below.
  const int n = r.ReadI16LE();
  r.Skip(2);
  const double zScale = r.ReadF32LE(), dXStep = r.ReadF32LE();
  if (n < 1) ReaderFailBadValue("Varnlift number of points");
  CheckPositiveStep(dXStep, "Varnlift X step");
  CheckZStep(zScale * 0.1, "Varnlift Z scale");
  r.Seek(514);
  CheckGridSize(n, 1, 4, r.Remaining(), "Varnlift samples");
  auto m = std::make_unique<CKXMatrix16>(n, 1);
  SetMetricAxes(*m);  // the format's steps are metric
  for (int i = 0; i < n; ++i) m->At(i, 0) = r.ReadI32LE();
  m->SetStep(1, dXStep);
  m->SetStep(3, zScale * 0.1);
  m->RecomputeZRange();
  m->SetName(NameFromFilePath(strPath));
  FinishMatrix(*m, strPath);
  return m.release();
}

// The text after leading blanks, and the word up to the next blank (the whole rest when none).
std::string_view NextWord(std::string_view& rest) {
  while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
  // The word and the rest are views into the caller's string, which must stay unchanged while
  // either is in use.
  const size_t sp = rest.find(' ');
  std::string_view word = rest.substr(0, sp);
  rest = sp == std::string_view::npos ? std::string_view() : rest.substr(sp + 1);
  return word;
}

// Skips lines until one starts with '8', then takes the point count, Z scale and X step from it:
// "8 500 0.01 0.5" gives 500 points, a Z step of 0.001 and an X step of 0.5.
CKXMatrix16* LoadRwt(const CString& strPath) {
  const std::vector<BYTE> data = ReadWholeFile(strPath);
  CTextLineReader lines(data);
  std::string line;
  std::string_view rest;
  for (;;) {
    if (!lines.NextLine(line)) ReaderFailNotFormat("Varnlift text");
    const std::string t = TrimText(line);
    if (!t.empty() && t[0] == '8') {
      // rest must view a string that outlives this iteration, which t does not.
      line = t;
      rest = std::string_view(line).substr(1);
      break;
    }
  }
  int64_t n = 0;
  double zScale = 0, dXStep = 0;
  ParseLeadingInt(NextWord(rest), n);
  ParseLeadingDouble(NextWord(rest), zScale);
  ParseLeadingDouble(NextWord(rest), dXStep);
  CheckGridSize(n, 1, 0, 0, "Varnlift number of points");
  CheckPositiveStep(dXStep, "Varnlift X step");
  CheckZStep(zScale * 0.1, "Varnlift Z scale");
  auto m = std::make_unique<CKXMatrix16>(static_cast<int>(n), 1);
  // The values: the first word of every line is dropped; a missing line reads as empty.
  std::string current;
  // Moves to the next line and leaves rest viewing its values. rest is set again after each
  // assignment to current, since that replaces the text it viewed.
  auto nextLine = [&] {
    current = lines.NextLine(line) ? TrimText(line) : std::string();
    rest = current;
    NextWord(rest);
    current = TrimText(rest);
    rest = current;
  };
  nextLine();
  // A line may hold several values, and a new one is fetched once the current one is used up. With
  // n = 3, the lines "1 10 20" and "2 30" give 10, 20 and 30.
  for (int64_t i = 0; i < n; ++i) {
    double v = 0;
    ParseLeadingDouble(NextWord(rest), v);
    m->At(static_cast<int>(i), 0) = RoundSampleChecked(v, "Varnlift value");
    const std::string t = TrimText(rest);
    if (t.empty()) nextLine();
    else {
      current = t;
      rest = current;
    }
  }
  m->SetStep(1, dXStep);
  m->SetStep(3, zScale * 0.1);
  m->RecomputeZRange();
  m->SetName(NameFromFilePath(strPath));
  FinishMatrix(*m, strPath);
  return m.release();
}

// The length test keeps both reads inside the head. Unlike layout A, nx has no upper limit here.
bool IsLayoutB(const std::vector<BYTE>& head) {
  if (head.size() < TDD_DETECT_HEAD) return false;
  CByteReader r(head);
  r.Seek(702);
  const int ny = r.ReadU16LE();
  r.Seek(1294);
  const int32_t nx = r.ReadI32LE();
  return ny >= 2 && ny <= TDD_MAX_NY && nx >= 2;
}

bool IsLayoutA(const std::vector<BYTE>& head) {
  if (head.size() < 306) return false;
  CByteReader r(head);
  r.Seek(206);
  const int ny = r.ReadU16LE();
  r.Seek(302);
  const int32_t nx = r.ReadI32LE();
  return ny >= 2 && ny <= TDD_MAX_NY && nx >= 2 && nx <= TDD_A_MAX_NX;
}

CKXMatrix16* Load3dd(const CString& strPath) {
  const std::vector<BYTE> data = ReadWholeFile(strPath);
  CByteReader r(data);
  int ny = 0;
  int32_t nx = 0;
  double dXStep = 0, dYStep = 0;
  size_t offset = 0;
  double levels = 0;
  // Layout B is tried first, so a file that fits both is read as B; whatever does not fit B is
  // read as A, and its sizes are checked again below.
  if (IsLayoutB(data)) {
    r.Seek(702);
    ny = r.ReadU16LE();
    r.Seek(714);
    dYStep = r.ReadF32LE();
    r.Seek(1294);
    nx = r.ReadI32LE();
    r.Seek(1306);
    dXStep = r.ReadF32LE();
    offset = 12014;
    levels = 100000;
  } else {
    r.Seek(212);
    const bool bIntegerStep = r.ReadU32LE() != 0;
    r.Seek(206);
    ny = r.ReadU16LE();
    if (bIntegerStep) {
      dYStep = r.ReadI32LE();
    } else {
      const double d = r.ReadF64LE();
      dYStep = std::isfinite(d) && std::fabs(d) < 2e9 ? std::trunc(d) : -1;
    }
    r.Seek(302);
    nx = r.ReadI32LE();
    dXStep = r.ReadF64LE();
    offset = bIntegerStep ? 7164 : 6844;
    levels = 16000;
  }
  if (ny < 2 || nx < 2) ReaderFailBadValue("3DD size");
  CheckPositiveStep(dXStep, "3DD X step");
  CheckPositiveStep(dYStep, "3DD Y step");
  if (data.size() < offset) ReaderFailTruncated("3DD heights");
  CheckGridSize(nx, ny, 4, data.size() - offset, "3DD heights");
  std::vector<float> f(static_cast<size_t>(nx) * ny);
  r.Seek(offset);
  for (float& v : f) v = r.ReadF32LE();
  // The extremes are needed before any height can be scaled, hence the buffer of floats.
  double lo = f[0], hi = f[0];
  for (float v : f) {
    if (v < lo) lo = v;
    else if (v > hi) hi = v;
  }
  const double range = hi - lo;
  auto m = std::make_unique<CKXMatrix16>(nx, ny);
  SetMetricAxes(*m);  // the format's steps are metric
  // Rows are flipped, and heights are spread over 0 to levels from the lowest one. For 2.0 to 6.0
  // with 16000 levels, 3.0 becomes 4000; the Z step of 0.000025 makes that 0.1, a tenth of its
  // distance from the lowest.
  for (int i = 0; i < ny; ++i)
    for (int j = 0; j < nx; ++j)
      m->At(j, i) = range > 0 ? RoundSampleChecked(std::trunc((f[size_t(ny - 1 - i) * nx + j] - lo) / range * levels), "3DD height") : 0;
  m->SetName(NameFromFilePath(strPath));
  // A flat surface keeps a step of 1.
  m->SetStep(3, range > 0 ? range * 0.1 / levels : 1.0);
  m->SetStep(1, dXStep);
  m->SetStep(2, dYStep);
  m->RecomputeZRange();
  FinishMatrix(*m, strPath);
  return m.release();
}

}  // namespace

// TRUE for a .DAT file of at least 2 bytes. The header is judged only in LoadZ42Dat, so a file
// accepted here can still fail to load.
BOOL IsZ42DatFile(const CString& strPath) {
  if (!HasFileExtension(strPath, u".DAT")) return FALSE;
  return GuardDetect([&] { return ReadFileHead(strPath, 2).size() == 2; });
}

CKXMatrix16* LoadZ42DatFile(const CString& strPath) {
  return GuardLoad("LoadZ42DatFile", strPath, [&] { return LoadZ42Dat(strPath); });
}

// Decided by the extension alone; the file is not opened.
BOOL IsVarnliftRwbFile(const CString& strPath) {
  return HasFileExtension(strPath, u".RWB") || HasFileExtension(strPath, u".RWT") ? TRUE : FALSE;
}

CKXMatrix16* LoadVarnliftRwbFile(const CString& strPath) {
  if (HasFileExtension(strPath, u".RWB")) return GuardLoad("LoadVarnliftRwbFile", strPath, [&] { return LoadRwb(strPath); });
  if (HasFileExtension(strPath, u".RWT")) return GuardLoad("LoadVarnliftRwbFile", strPath, [&] { return LoadRwt(strPath); });
  return nullptr;
}

// A file too short for layout B can still match layout A, which needs 306 bytes.
BOOL IsQrmPelzor3ddFile(const CString& strPath) {
  if (!HasFileExtension(strPath, u".3DD")) return FALSE;
  return GuardDetect([&] {
    const std::vector<BYTE> head = ReadFileHead(strPath, TDD_DETECT_HEAD);
    return IsLayoutA(head) || IsLayoutB(head);
  });
}

CKXMatrix16* LoadQrmPelzor3ddFile(const CString& strPath) {
  return GuardLoad("LoadQrmPelzor3ddFile", strPath, [&] { return Load3dd(strPath); });
}

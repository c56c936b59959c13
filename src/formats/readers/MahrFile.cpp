/*
 * Turns two binary layouts with a 768-byte header into integer height matrices. The ".prf" path
 * reads doubles into one profile, while the ".pcd" path reads floats, stretches them over their
 * own range and gives either one matrix or a series of one-row matrices. Both load the whole file
 * and check its size before they read header fields at fixed offsets, then check counts and steps
 * before building anything. The exported functions wrap this in guards, so a failed check ends in
 * a null result.
 */
#include "MahrFile.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "ByteStream.h"
#include "KXMatrix16.h"
#include "KXMatrix16Series.h"
#include "ReaderCore.h"
#include "Utilities.h"

namespace {

constexpr size_t PCD_DATA_OFFSET = 768;

// The 16-byte minimum keeps the three-character copy inside the buffer, so an empty or very short
// file simply does not match. Case is ignored.
bool HasPcdSignature(const std::vector<BYTE>& head) {
  return head.size() >= 16 && UpperText(std::string(head.begin(), head.begin() + 3)) == "PCD";
}

// The extension is tested first, so a file with another extension is never opened. The loaders may
// still refuse a file accepted here: the profile loader also wants "MAHR" at byte 8.
BOOL IsSignedFile(const CString& strPath, const char16_t* pszExtension) {
  if (!HasFileExtension(strPath, pszExtension)) return FALSE;
  return GuardDetect([&] { return HasPcdSignature(ReadFileHead(strPath, 16)); });
}

// Each point takes 10 bytes, an 8-byte double and 2 bytes that are skipped, so 1000 points need
// 10000 bytes after the header.
CKXMatrix16* LoadMahrPrf(const CString& strPath) {
  const std::vector<BYTE> data = ReadWholeFile(strPath);
  // This test must stay first: the 36-byte text copy, the header seeks and the unsigned
  // subtraction in the grid check all rely on at least 768 bytes.
  if (data.size() < PCD_DATA_OFFSET) ReaderFailTruncated("contour profile header");
  const std::string text = UpperText(std::string(data.begin(), data.begin() + 36));
  if (text.compare(0, 3, "PCD") != 0 || text.compare(8, 4, "MAHR") != 0) ReaderFailNotFormat("contour profile");
  CByteReader r(data);
  r.Seek(114);
  const int n = r.ReadU16LE();
  r.Seek(152);
  const double dXStep = r.ReadF64LE();
  CheckGridSize(n, 1, 10, data.size() - PCD_DATA_OFFSET, "contour profile points");
  CheckPositiveStep(dXStep, "contour profile X step");
  auto m = std::make_unique<CKXMatrix16>(n, 1);
  SetMetricAxes(*m);  // the format's steps are metric
  r.Seek(PCD_DATA_OFFSET);
  for (int i = 0; i < n; ++i) {
    // Heights are multiplied by 1000 before rounding to integer samples, so 1.2345 is stored as
    // 1235 or 1234 depending on the rounding, and finer detail is lost.
    m->At(i, 0) = RoundSampleChecked(r.ReadF64LE() * 1000.0, "contour profile height");
    r.Skip(2);
  }
  m->SetStep(1, dXStep);
  m->RecomputeZRange();
  m->CompactZRange(CurrentComputationContext());
  return m.release();
}

// Two decimal digits of the date text; 0 when they are not a number.
int DateField(const std::string& text, size_t at) {
  if (at + 2 > text.size()) return 0;
  int64_t v = 0;
  return ParseLeadingInt(text.substr(at, 2), v) ? static_cast<int>(v) : 0;
}

void SetMmAxes(CKXMatrix16& m) {
  for (SHORT axis = 1; axis <= 3; ++axis) {
    m.SetStepUnit(axis, u"mm");
    m.SetLengthUnit(axis, u"mm");
    m.SetUnitRatio(axis, 1.0);
  }
}

// The Y step decides the kind of result and the flag at byte 188 decides the layout of the values.
// The unique_ptr owners keep partial results from leaking when a later check fails.
CKXObject* LoadMahrPcd(const CString& strPath) {
  const std::vector<BYTE> data = ReadWholeFile(strPath);
  if (!HasPcdSignature(data)) ReaderFailNotFormat("PCD");
  if (data.size() < PCD_DATA_OFFSET) ReaderFailTruncated("PCD header");
  CByteReader r(data);
  r.Seek(16);
  const std::string date(reinterpret_cast<const char*>(r.Current()), 20);
  r.Seek(38);
  const int64_t nProfiles = r.ReadU16LE();
  const double dXStepFile = r.ReadF64LE();
  const double dYStep = r.ReadF64LE();
  const double dZScale = r.ReadF64LE();
  r.Seek(114);
  const int64_t c = r.ReadU32LE();
  r.Seek(188);
  // The value 5120 means two floats per point, of which the second is used as the height; any
  // other value means one float per point.
  const int s = r.ReadI16LE() == 5120 ? 2 : 1;
  std::string comment;
  r.Seek(256);
  for (int k = 0; k < 3; ++k) {
    const std::vector<BYTE> t = r.ReadBytes(32);
    for (BYTE b : t) {
      if (b == 0) break;
      comment.push_back(static_cast<char>(b));
    }
    // Empty fields before the first text add nothing, but once there is text each further field
    // adds a newline, even an empty one.
    if (!comment.empty()) comment.push_back('\n');
  }
  // No point, or no profile, gives nothing to divide the step by or to show.
  if (c < 1) ReaderFailBadValue("PCD points per profile");
  // A profile is stored with one value more than the c points that are shown, so rows in the file
  // are n values apart.
  const int64_t n = c + 1;
  CheckGridSize(n, nProfiles, 4 * s, data.size() - PCD_DATA_OFFSET, "PCD values");
  CheckGridSize(c, nProfiles, 0, 0, "PCD values");
  // Keeps the product of step and count: with c = 4 and a file step of 1.0, n is 5 and the step
  // becomes 1.25, as 4 * 1.25 = 5 * 1.0. The check on c above prevents a division by zero.
  const double dXStep = dXStepFile * double(n) / double(c);
  CheckPositiveStep(dXStep, "PCD X step");

  r.Seek(PCD_DATA_OFFSET);
  std::vector<float> v(static_cast<size_t>(s * n * nProfiles));
  for (float& f : v) f = r.ReadF32LE();
  double lo = v[s - 1], hi = lo;
  for (size_t i = s - 1; i < v.size(); i += s) {
    if (i != 0 && i % static_cast<size_t>(n) == 0) continue;
    if (v[i] < lo) lo = v[i];
    else if (v[i] > hi) hi = v[i];
  }
  // A flat file keeps one count of range, so its Z step stays a step.
  const double range = hi > lo ? hi - lo : 1.0;
  // The low value maps to sample 0 and the high one to 32768. With a range of 16.384, k is 2000
  // counts per unit, and the Z step below undoes it, so a sample times the step gives (value - lo)
  // * dZScale / 1000.
  const double k = 32768.0 / range;
  const double dZStep = range * dZScale / 32768.0 / 1000.0;
  if (!std::isfinite(dZStep) || dZStep == 0) ReaderFailBadValue("PCD Z scale");

  // Copies `rows` profiles from profile p0 on into m, dropping the extra value at the end of each.
  // With s = 2, c = 4 and n = 5, point 2 of profile 1 is v[2 * 5 * 1 + 2 * 2 + 1] = v[15].
  auto fill = [&](CKXMatrix16& m, int64_t p0, int64_t rows) {
    for (int64_t p = 0; p < rows; ++p)
      for (int64_t j = 0; j < c; ++j)
        m.At(static_cast<int>(j), static_cast<int>(p)) =
            RoundSampleChecked((v[static_cast<size_t>(s * n * (p0 + p) + s * j + (s - 1))] - lo) * k, "PCD value");
    SetMmAxes(m);
    m.SetStep(1, dXStep);
    if (nProfiles > 1 && dYStep != 0) m.SetStep(2, dYStep);
    m.SetStep(3, dZStep);
    m.RecomputeZRange();
    m.CompactZRange(CurrentComputationContext());
  };

  std::unique_ptr<CKXObject> result;
  // Several profiles form a surface only when a positive Y step places them; with a zero, negative
  // or NaN step they become separate members of a series. All members share lo and k, so their
  // heights stay comparable.
  if (nProfiles == 1 || dYStep > 0) {
    auto m = std::make_unique<CKXMatrix16>(static_cast<int>(c), static_cast<int>(nProfiles));
    fill(*m, 0, nProfiles);
    result = std::move(m);
  } else {
    auto series = std::make_unique<CKXMatrix16Series>(static_cast<int>(nProfiles));
    for (int64_t p = 0; p < nProfiles; ++p) {
      auto m = std::make_unique<CKXMatrix16>(static_cast<int>(c), 1);
      fill(*m, p, 1);
      series->SetMember(static_cast<int>(p), m.release());
    }
    series->UpdateReferenceMember();
    series->UpdateSummaryMatrix();
    result = std::move(series);
  }

  // The text holds day, month, year, hour and minute as two digits each, without separators.
  const int day = DateField(date, 0), month = DateField(date, 2), hour = DateField(date, 6), minute = DateField(date, 8);
  int year = DateField(date, 4);
  // Years 00 to 49 become 2000 to 2049 and 50 to 99 become 1950 to 1999. An unreadable day or
  // month is 0 and fails the test below, which leaves the date unset, whereas an unreadable hour
  // or minute just counts as 0.
  year += year < 50 ? 2000 : 1900;
  if (year >= 1900 && year <= 2100 && month >= 1 && month <= 12 && day >= 1 && day <= 31 && hour >= 0 && hour <= 23 &&
      minute >= 0 && minute <= 59)
    result->SetDate(year, month, day, hour, minute, 0);
  if (!comment.empty()) result->SetComment(CString::FromUtf8(comment));
  result->SetFilePath(strPath);
  if (result->GetName().IsEmpty()) result->SetName(NameFromFilePath(strPath));
  return result.release();
}

}  // namespace

BOOL IsMahrPrfFile(const CString& strPath) { return IsSignedFile(strPath, u".prf"); }
BOOL IsMahrPcdFile(const CString& strPath) { return IsSignedFile(strPath, u".pcd"); }

CKXMatrix16* LoadMahrPrfFile(const CString& strPath) {
  return GuardLoad("LoadMahrPrfFile", strPath, [&] { return LoadMahrPrf(strPath); });
}

CKXObject* LoadMahrPcdFile(const CString& strPath) {
  return GuardLoad("LoadMahrPcdFile", strPath, [&] { return LoadMahrPcd(strPath); });
}

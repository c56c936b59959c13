/*
 * Gathers stateless helpers: tolerant comparison, statistics, decoding of two foreign
 * floating-point formats, step rounding, folder listing and GUID conversion. The functions keep
 * nothing between calls; results go back by value or through the caller's references. Both
 * step-rounding functions split a value into a power of ten from DecadeOf and a factor near 1.
 * ListFolderEntriesRelative trims what ListFolderEntries appended, so the two must agree on how a
 * folder prefix is built. GuidFromText splits the text into groups and leaves each group's digits
 * to ReadHexGroup.
 */
#include "Utilities.h"

#include <algorithm>
#include <cassert>
#include <climits>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <system_error>

#include "Archive.h"
#include "Array.h"
#include "FileSystem.h"
#include "PathText.h"

// ---- numbers -------------------------------------------------------------------------------------

BOOL IsNearlyEqualTol(double a, double b, double dTolerance) {
  // The negated test also catches a NaN tolerance, which would otherwise make every comparison
  // below fail.
  double tol = std::fabs(dTolerance);
  if (!(tol >= 1e-12)) tol = 1e-12;
  if (a == 0 && b == 0) return TRUE;
  const double s = a + b;
  // With b equal to -a the mean is 0 and cannot divide, so the magnitude itself is tested: 1e-7
  // and -1e-7 pass a tolerance of 1e-6, 1 and -1 do not.
  if (s == 0) return std::fabs(a) / 2 < tol;
  if (a == 0) return std::fabs(b) < tol;
  if (b == 0) return std::fabs(a) < tol;
  // The difference is divided by the mean (a + b) / 2. For 1000 and 1000.0005 that is about 5e-7,
  // nearly equal at 1e-6.
  return std::fabs(2 * (b - a) / s) < tol;
}

BOOL IsNearlyEqual(double a, double b) { return IsNearlyEqualTol(a, b, 1e-6); }

double ReadExtended80(const BYTE* p) {
  std::uint64_t mantissa = 0;
  for (int i = 7; i >= 0; --i) mantissa = (mantissa << 8) | p[i];
  const int exponent = (p[8] | (p[9] << 8)) & 0x7FFF;
  if (exponent == 0) return 0;
  // The 64-bit mantissa carries its leading 1 explicitly, leaving 63 fraction bits, and the
  // exponent bias is 16383. Mantissa 2^63 with exponent 16383 thus gives 1.0.
  double v = std::ldexp(static_cast<double>(mantissa), exponent - 16383 - 63);
  return (p[9] & 0x80) ? -v : v;
}

double ReadReal48(const BYTE* p) {
  if (p[0] == 0) return 0;
  const std::uint64_t fraction = (static_cast<std::uint64_t>(p[5] & 0x7F) << 32) |
                                 (static_cast<std::uint64_t>(p[4]) << 24) |
                                 (static_cast<std::uint64_t>(p[3]) << 16) |
                                 (static_cast<std::uint64_t>(p[2]) << 8) | p[1];
  // The 39 fraction bits follow an implied leading 1. Byte 0 = 130 and byte 5 = 0x40 give fraction
  // 2^38, hence 1.5 x 2 = 3.
  double v = std::ldexp(1.0 + std::ldexp(static_cast<double>(fraction), -39), p[0] - 129);
  return (p[5] & 0x80) ? -v : v;
}

void MeanAndDeviation(const double* pValues, size_t n, double& dMean, double& dDeviation) {
  dMean = dDeviation = 0;
  double largest = 0;
  bool finite = true;
  for (size_t i = 0; i < n; ++i) {
    // Finiteness needs its own flag because std::max keeps the old largest when it meets a NaN.
    finite = finite && std::isfinite(pValues[i]);
    largest = std::max(largest, std::fabs(pValues[i]));
  }
  if (!finite) {  // an infinity or NaN among them is what they average to
    for (size_t i = 0; i < n; ++i) dMean += pValues[i];
    dMean /= static_cast<double>(n);
    dDeviation = std::numeric_limits<double>::quiet_NaN();
    return;
  }
  // All values being 0 also ends here, since the scaling below would divide by 0.
  if (n == 0 || !(largest > 0)) return;
  double sum = 0, squares = 0;
  for (size_t i = 0; i < n; ++i) {
    const double v = pValues[i] / largest;
    sum += v;
    squares += v * v;
  }
  const double mean = sum / static_cast<double>(n);
  dMean = mean * largest;
  // Rounding can push the difference slightly below 0 for nearly equal values, so it is clamped
  // before the root. For 1 and 3, scaled to 1/3 and 1, the variance is 5/9 - 4/9 = 1/9, which
  // scales back to a deviation of 1.
  dDeviation = std::sqrt(std::max(0.0, squares / static_cast<double>(n) - mean * mean)) * largest;
}

int CeilLog2(int n) {
  int count = 0;
  // The counter is 64 bits wide so that doubling past 2^30 cannot overflow for a large n. For n =
  // 5 it runs 1, 2, 4, 8 and counts 3.
  for (long long v = 1; v < n; v *= 2) ++count;
  return count;
}

int NextPowerOfTwo(int n) {
  assert(n <= (1 << 30));
  int v = 1;
  while (v < n && v < (1 << 30)) v <<= 1;
  return v;
}

double WrapAngle360(double& dAngle) {
  if (!(dAngle >= 0 && dAngle <= 360)) {
    // fmod keeps the sign of the angle, so a negative remainder is lifted by one turn: -90 becomes
    // 270, 450 becomes 90. An infinite angle becomes NaN.
    double r = std::fmod(dAngle, 360.0);
    if (r < 0) r += 360.0;
    if (!std::isnan(dAngle)) dAngle = r;
  }
  return dAngle;
}

namespace {

// 10 to the power of the rounded decimal logarithm of a positive x.
double DecadeOf(double x) { return std::pow(10.0, RoundToLong(std::log10(x))); }

}  // namespace

double RoundToNiceNumber(BOOL bRoundDown, BOOL bMetric, double x) {
  if (!(x > 0) || !std::isfinite(x)) return x;
  // Because the logarithm is rounded, not floored, f lies between about 0.316 and 3.16: x = 40
  // gives e = 100 and f = 0.4.
  const double e = DecadeOf(x);
  const double f = x / e;
  double a;
  // Rounding down takes 40 to 0.25 x 100 = 25. The limits of the other branch are geometric means
  // of neighbouring steps, sqrt(0.8 x 2.5) and sqrt(2.5 x 8), so x = 2 goes to 2.5.
  if (bRoundDown)
    a = f > 8 ? 8 : f > 2.5 ? 2.5 : f > 0.8 ? 0.8 : 0.25;
  else
    a = f < std::sqrt(2.0) ? 0.8 : f <= std::sqrt(20.0) ? 2.5 : 8;
  if (bMetric) return e * a;
  // inch counterparts of the steps (0.25 mm is taken as 0.001 in, not 0.01)
  if (a == 0.25) return e * 0.001;
  // Exact comparison works here because a still holds one of the literals assigned above.
  if (a == 0.8) return e * 0.03;
  if (a == 2.5) return e * 0.1;
  return e * 0.3;
}

double RoundForGraduation(double x) {
  if (!(x > 0) || !std::isfinite(x)) return x;
  const double e = DecadeOf(x);
  // With f between 0.316 and 3.16 the rounded multiplier runs from 1 to 5 and never reaches 0. For
  // x = 20, e is 10 and 3.4 rounds to 3, giving 30.
  return e * RoundToLong(1.7 * x / e);
}

// The caller seeds the bounds. Minimum and maximum are tested independently, so with inverted
// seeds (a huge minimum, a hugely negative maximum) the first point sets both. A NaN coordinate
// changes nothing.
void UpdateBounds2D(double x, double y, double& dMinX, double& dMaxX, double& dMinY, double& dMaxY) {
  if (x < dMinX) dMinX = x;
  if (x > dMaxX) dMaxX = x;
  if (y < dMinY) dMinY = y;
  if (y > dMaxY) dMaxY = y;
}

void UpdateBounds3D(double x, double y, double z, double& dMinX, double& dMaxX, double& dMinY,
                    double& dMaxY, double& dMinZ, double& dMaxZ) {
  UpdateBounds2D(x, y, dMinX, dMaxX, dMinY, dMaxY);
  if (z < dMinZ) dMinZ = z;
  if (z > dMaxZ) dMaxZ = z;
}

// ---- folders -------------------------------------------------------------------------------------

void ListFolderEntries(const CString& strFolder, CStringArray& arrEntries, BOOL bRecurse) {
  namespace fs = std::filesystem;
  const WCHAR sep = PreferredSeparator(strFolder);
  CString strPrefix = strFolder;
  if (!strPrefix.IsEmpty() && !IsPathSeparator(strPrefix[strPrefix.GetLength() - 1])) strPrefix += sep;

  // The error_code overloads keep file system errors from throwing: a folder that cannot be opened
  // adds nothing.
  std::error_code ec;
  fs::directory_iterator it(fs::path(QPathToNative(strFolder)), ec), end;
  if (ec) return;
  // Subfolders wait here until the folder is read through, so its own entries all come before
  // those of its subfolders.
  CStringArray arrSubfolders;
  for (; it != end; it.increment(ec)) {
    if (ec) break;
    const CString strEntry = strPrefix + CString::FromUtf8(it->path().filename().string());
    arrEntries.Add(strEntry);
    // symbolic links to folders are listed but not entered, so a link cycle cannot recurse forever
    std::error_code ecType;
    if (bRecurse && it->is_directory(ecType) && !it->is_symlink(ecType)) arrSubfolders.Add(strEntry);
  }
  for (INT_PTR i = 0; i < arrSubfolders.GetSize(); ++i) ListFolderEntries(arrSubfolders[i], arrEntries, bRecurse);
}

void ListFolderEntriesRelative(const CString& strFolder, CStringArray& arrEntries, BOOL bRecurse,
                               BOOL bFullPath) {
  // ListFolderEntries only appends, so older entries would stay and be cut below as well.
  arrEntries.RemoveAll();
  ListFolderEntries(strFolder, arrEntries, bRecurse);
  if (bFullPath) return;
  // The cut equals the prefix ListFolderEntries put in front: 6 characters for both "/data" and
  // "/data/".
  int nCut = strFolder.GetLength();
  if (nCut > 0 && !IsPathSeparator(strFolder[nCut - 1])) ++nCut;
  for (INT_PTR i = 0; i < arrEntries.GetSize(); ++i) arrEntries[i] = arrEntries[i].Mid(nCut);
}

// ---- GUIDs ---------------------------------------------------------------------------------------

int HexDigit(WCHAR c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

namespace {

// Reads a group as "%x" does: blanks, an optional sign and "0x", then hexadecimal digits. The
// digits are returned in strDigits; FALSE when there is none.
BOOL ReadHexGroup(const CString& strGroup, std::uint64_t& value, CString* pDigits = nullptr) {
  int i = 0;
  const int n = strGroup.GetLength();
  while (i < n && (strGroup[i] == u' ' || strGroup[i] == u'\t' || strGroup[i] == u'\n' || strGroup[i] == u'\r'))
    ++i;
  bool bNegative = false;
  if (i < n && (strGroup[i] == u'+' || strGroup[i] == u'-')) bNegative = strGroup[i++] == u'-';
  // "0x" is skipped only when a digit follows; otherwise its 0 counts as the group's single digit.
  if (i + 1 < n && strGroup[i] == u'0' && (strGroup[i + 1] == u'x' || strGroup[i + 1] == u'X') &&
      i + 2 < n && HexDigit(strGroup[i + 2]) >= 0)
    i += 2;
  value = 0;
  int nDigits = 0;
  for (; i < n && HexDigit(strGroup[i]) >= 0; ++i, ++nDigits) {
    value = (value << 4) | static_cast<std::uint64_t>(HexDigit(strGroup[i]));
    // Digits are appended without clearing, which lets GuidFromText join two groups in one string.
    if (pDigits) *pDigits += strGroup[i];
  }
  // A minus sign wraps as in unsigned arithmetic: "-1" sets all 64 bits, and the caller's cast
  // keeps the low ones.
  if (bNegative) value = 0 - value;
  return nDigits > 0;
}

}  // namespace

BOOL GuidFromText(const CString& strText, GUID& guid) {
  const int n = strText.GetLength();
  // The length test keeps a lone brace from reaching Mid with a negative count.
  if (n < 2 || strText[0] != u'{' || strText[n - 1] != u'}') return FALSE;
  const CString strInner = strText.Mid(1, n - 2);

  // the groups between the dashes, empty ones included
  CString groups[5];
  int nGroups = 0, nStart = 0;
  for (;;) {
    const int nDash = strInner.Find(u'-', nStart);
    if (nGroups == 5) break;
    if (nDash < 0) {
      groups[nGroups++] = strInner.Mid(nStart);
      break;
    }
    groups[nGroups++] = strInner.Mid(nStart, nDash - nStart);
    nStart = nDash + 1;
  }

  std::uint64_t v = 0;
  if (nGroups < 1 || !ReadHexGroup(groups[0], v)) return FALSE;
  guid.Data1 = static_cast<DWORD>(v);
  if (nGroups < 2 || !ReadHexGroup(groups[1], v)) return FALSE;
  guid.Data2 = static_cast<WORD>(v);
  if (nGroups < 3 || !ReadHexGroup(groups[2], v)) return FALSE;
  guid.Data3 = static_cast<WORD>(v);

  CString strDigits;
  // Groups four and five are joined as digits, since Data4 spans both. When they are absent, Data4
  // becomes all zeros.
  for (int g = 3; g < 5 && g < nGroups; ++g)
    if (!ReadHexGroup(groups[g], v, &strDigits)) return FALSE;
  // Bytes are filled from the right, so a short text is padded with leading zeros: the digits
  // "123" give Data4[7] = 0x23, Data4[6] = 0x01 and 0 elsewhere.
  for (int b = 7; b >= 0; --b) {
    const int nEnd = strDigits.GetLength() - 2 * (7 - b);
    int byte = 0;
    if (nEnd >= 2)
      byte = HexDigit(strDigits[nEnd - 2]) * 16 + HexDigit(strDigits[nEnd - 1]);
    else if (nEnd == 1)
      byte = HexDigit(strDigits[0]);
    guid.Data4[b] = static_cast<BYTE>(byte);
  }
  return TRUE;
}

BOOL IsGuidText(const CString& strText) {
  GUID guid{};
  return GuidFromText(strText, guid);
}

// Field order and widths here must match operator>>, or stored GUIDs read back wrongly.
CArchive& operator<<(CArchive& ar, const GUID& guid) {
  ar << guid.Data1 << guid.Data2 << guid.Data3;
  for (BYTE b : guid.Data4) ar << b;
  return ar;
}

CArchive& operator>>(CArchive& ar, GUID& guid) {
  ar >> guid.Data1 >> guid.Data2 >> guid.Data3;
  for (BYTE& b : guid.Data4) ar >> b;
  return ar;
}

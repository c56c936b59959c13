// Small stateless helpers shared by the whole program: rounding and tolerant comparison of doubles,
// foreign floating-point byte formats, powers of two, angles, preferred step values, bounding boxes,
// folder listings and GUIDs as text and in archives.
#pragma once

#include "CString.h"
#include "Saturated.h"
#include "WinTypes.h"

class CArchive;
class CStringArray;

#ifndef GUID_DEFINED
#define GUID_DEFINED
struct GUID {
  DWORD Data1;
  WORD Data2;
  WORD Data3;
  BYTE Data4[8];
};
inline bool operator==(const GUID& a, const GUID& b) {
  if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
  for (int i = 0; i < 8; ++i)
    if (a.Data4[i] != b.Data4[i]) return false;
  return true;
}
inline bool operator!=(const GUID& a, const GUID& b) { return !(a == b); }
#endif

// ---- numbers -------------------------------------------------------------------------------------

// Nearest integer, halves away from zero, with a bias of 1e-9 so that values a hair below a half
// still round up. Values beyond the 32-bit range saturate; NaN gives 0. Inline: kernels call it per
// sample.
constexpr LONG RoundToLong(double x) { return SaturatedLong(x >= 0 ? x + 0.500000001 : x - 0.5 - 0.000000001); }

// Mean and standard deviation (population) of n values, computed on the values scaled by the largest
// magnitude so that no sum leaves the range of a double: values of 1e308 have a mean of 1e308. Both
// 0 without values; non-finite values are the caller's to leave out.
void MeanAndDeviation(const double* pValues, size_t n, double& dMean, double& dDeviation);

// Relative comparison against the mean of the two values (absolute when one of them is 0).
BOOL IsNearlyEqual(double a, double b);
// The same with |dTolerance| (at least 1e-12) in place of 1e-6.
BOOL IsNearlyEqualTol(double a, double b, double dTolerance);

// An 80-bit x87 extended value, least significant byte first. Denormals read as 0.
double ReadExtended80(const BYTE* pBytes);
// A 6-byte real: byte 0 exponent (bias 129, 0 = zero), sign in the top bit of byte 5.
double ReadReal48(const BYTE* pBytes);

// Doublings from 1 needed to reach at least n (0 for n <= 1).
int CeilLog2(int n);
// Smallest power of two >= n (1 for n <= 1); n must not exceed 2^30 (larger values give 2^30).
int NextPowerOfTwo(int n);

inline constexpr double kDegreesPerRadian = 57.29577951308232;

// Brings an angle in degrees into 0..360; a value already in 0..360 (inclusive) is kept, so 360
// stays 360. Returns the new value as well.
double WrapAngle360(double& dAngle);

// The cut-off series 0.25, 0.8, 2.5, 8 x 10^n (metric) or its inch counterpart 0.001, 0.03, 0.1,
// 0.3 x 10^n: the largest member not above x with bRoundDown, else the nearest on a log scale.
double RoundToNiceNumber(BOOL bRoundDown, BOOL bMetric, double x);
// x rounded for an axis graduation (x <= 0 unchanged).
double RoundForGraduation(double x);

void UpdateBounds2D(double x, double y, double& dMinX, double& dMaxX, double& dMinY, double& dMaxY);
void UpdateBounds3D(double x, double y, double z, double& dMinX, double& dMaxX, double& dMinY,
                    double& dMaxY, double& dMinZ, double& dMaxZ);

// ---- folders -------------------------------------------------------------------------------------

// Appends the full path of every entry of the folder (files and subfolders, without "." and ".."),
// in the order the file system lists them; with bRecurse, then lists each subfolder the same way.
void ListFolderEntries(const CString& strFolder, CStringArray& arrEntries, BOOL bRecurse);
// Empties the array and lists the folder; without bFullPath the folder and its separator are cut
// from the front of each entry.
void ListFolderEntriesRelative(const CString& strFolder, CStringArray& arrEntries, BOOL bRecurse,
                               BOOL bFullPath);

// The value of a hexadecimal digit in either case; -1 for any other character.
int HexDigit(WCHAR c);

// ---- GUIDs ---------------------------------------------------------------------------------------

// "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}" (groups read as hexadecimal numbers). FALSE without the
// braces or when a group is not a number; the output may then be partly filled.
BOOL GuidFromText(const CString& strText, GUID& guid);
BOOL IsGuidText(const CString& strText);

// Data1, Data2, Data3, then the 8 bytes of Data4, little-endian.
CArchive& operator<<(CArchive& ar, const GUID& guid);
CArchive& operator>>(CArchive& ar, GUID& guid);

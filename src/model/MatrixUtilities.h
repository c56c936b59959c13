// Small shared operations on matrix studiables: heights from image pixels, absolute and relative
// heights, a cached working copy, fractions of an index range, and three diagnostic dumps.
#pragma once

#include <cstdint>
#include <memory>

#include "CString.h"
#include "WinTypes.h"

class CKXMatrix16;

// Pixels of a bitmap as the imaging layer hands them over: rows bottom-up, row stride in bytes; a
// 256-entry palette (blue, green, red, reserved) for 8-bit images, bit masks for 16 and 32 bits.
struct TBitmapPixels {
  int nWidth = 0;
  int nHeight = 0;
  int nBitCount = 0;
  int nStride = 0;
  const BYTE* pBits = nullptr;
  const BYTE* pPalette = nullptr;  // 256 * 4 bytes, or null
  DWORD dwRedMask = 0;
  DWORD dwGreenMask = 0;
  DWORD dwBlueMask = 0;
};

// A grey image: 8 or 16 bits per pixel, rows bottom-up.
struct TGreyImage {
  int nBitCount = 0;
  int nStride = 0;
  const BYTE* pBits = nullptr;
};

// Colour to grey, R G B in 0..1, result limited to 0..1. Layer 1 red, 2 green, 3 blue, other the
// whole colour; standard 1 is labelled "(PAL Standard)", the others "(NTSC Standard)".
double GreyFromColour(double r, double g, double b, int nStandard, int nLayer);

// Fills the nx * ny samples from a bitmap of the same size; FALSE (nothing filled) for a bit count
// it does not know, a missing palette or masks, or a size that differs. The caller then sets the
// axes and the Z range.
BOOL FillMatrixFromBitmap(CKXMatrix16& matrix, const TBitmapPixels& bitmap, int nLayer, int nStandard);
// 8 bits: the byte; 16 bits: the signed value; row 0 of the matrix is the image's top row. Other bit
// counts change nothing (FALSE).
BOOL FillMatrixFromGreyImage(const TGreyImage& image, CKXMatrix16& matrix);

// Absolute and relative heights; mode 1 from the lowest sample, mode 2 down from the highest, other
// modes leave the value. The first pair takes millimetres, the second the Z length unit.
double ZAbsoluteToRelative(int nMode, double dValueMm, const CKXMatrix16& matrix);
double ZRelativeToAbsolute(int nMode, double dValueMm, const CKXMatrix16& matrix);
double ZAbsoluteToRelativeInLengthUnit(double dValue, int nMode, const CKXMatrix16& matrix);
double ZRelativeToAbsoluteInLengthUnit(double dValue, int nMode, const CKXMatrix16& matrix);

// A source matrix and the working copy made of it on first use.
struct TCachedMatrixOwner {
  const CKXMatrix16* pSource = nullptr;
  std::unique_ptr<CKXMatrix16> pCopy;
  TCachedMatrixOwner();
  ~TCachedMatrixOwner();
};
// The owner's copy, made on the first call; null when there is no source.
CKXMatrix16* GetCachedMatrixCopy(TCachedMatrixOwner& owner);

// index / (count - 1), limited to 0..1.
double FractionOfIndex(int nCount, int nIndex);
// Bounding box of n (x, y) pairs: first x, last x, first y, last y; empty box is 1, 0, 1, 0.
void FractionBoundingBox(int n, const double* pPoints, double& dFirstX, double& dLastX, double& dFirstY,
                         double& dLastY);

// Text dump of a matrix. With a path, that file; without, a file named after the matrix and the
// local time in the temporary folder. The name taken from the matrix is made safe for a file name;
// the text goes to a temporary file beside the target that is then renamed into place. Returns the
// path written, empty when nothing could be written.
CString DumpMatrixToTextFile(const WCHAR* pszPath, const CKXMatrix16& matrix);
// The file name a dump without path gets (sanitised name, local time).
CString MakeMatrixDumpFileName(const CString& strMatrixName, const SYSTEMTIME& time);

// One line to the debug output (not the trace log).
void TraceMatrixRange(const CKXMatrix16& matrix);
void TraceUniqueValues(const CKXMatrix16& matrix);

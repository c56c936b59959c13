/*
 * Turns bitmaps and grey images into matrix samples, converts heights between absolute and
 * relative, and writes matrices out for diagnosis. Both image readers validate the pixel layout
 * before writing a sample and flip the rows, because images are stored bottom-up while matrix row
 * 0 is the top; the colour reader passes its pixels through one grey conversion. The height
 * conversions work in the matrix's own Z length unit, with millimetre versions wrapped around
 * them. The range and unique-value traces visit measured samples only, whereas the text dump
 * writes every sample.
 */
#include "MatrixUtilities.h"
#include "OutputFiles.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <set>

#include "DateTime.h"
#include "FileSystem.h"
#include "KXMatrix16.h"
#include "Mask.h"
#include "ShellState.h"
#include "SpyLog.h"
#include "Units.h"
#include "Utilities.h"

// Takes channels in 0..1. Standard 1 gives a channel minus the mean of the other two, standard 2
// the bare channel, and other standards a channel minus the weighted mean of the other two; a
// layer outside 1..3 gives the overall grey. Differences can be negative, hence the final clamp:
// pure green in layer 1 of standard 1 gives 0 - 0.5, which becomes 0.
double GreyFromColour(double r, double g, double b, int nStandard, int nLayer) {
  const double mean = (r + g + b) / 3.0;
  double v;
  if (nStandard == 1) {
    switch (nLayer) {
      case 1: v = r - (g + b) / 2.0; break;
      case 2: v = g - (b + r) / 2.0; break;
      case 3: v = b - (g + r) / 2.0; break;
      default: v = mean;
    }
  } else if (nStandard == 2) {
    switch (nLayer) {
      case 1: v = r; break;
      case 2: v = g; break;
      case 3: v = b; break;
      default: v = mean;
    }
  } else {
    // The long factors renormalise the two remaining weights to a sum of 1: 1 / (0.11 + 0.59) =
    // 1.42857, 1 / (0.11 + 0.3) = 2.43902 and 1 / (0.59 + 0.3) = 1.12360. Changing a weight means
    // changing the factors that depend on it.
    switch (nLayer) {
      case 1: v = r - (0.11 * b + 0.59 * g) * 1.4285714285714286; break;
      case 2: v = g - (0.11 * b + 0.3 * r) * 2.4390243902439024; break;
      case 3: v = b - (0.59 * g + 0.3 * r) * 1.1235955056179776; break;
      default: v = 0.3 * r + 0.59 * g + 0.11 * b;
    }
  }
  return std::clamp(v, 0.0, 1.0);
}

namespace {

// Bytes a row of the bitmap needs for its pixels.
size_t RowBytes(int nWidth, int nBitCount) { return (static_cast<size_t>(nWidth) * nBitCount + 7) / 8; }

// Shifts right so that the mask's lowest set bit lands on bit 0; the divisor is the shifted mask.
double MaskDivisor(DWORD mask) { return mask ? static_cast<double>(mask) : 1.0; }

}  // namespace

// Every check comes before the first write, so FALSE leaves the matrix untouched. The bitmap must
// match the matrix size exactly. The sample scale depends on the depth, 0..255 for 8 bits,
// 0..32767 for 16 and 0..100000 for 24, so samples from different depths are not comparable as
// they stand.
BOOL FillMatrixFromBitmap(CKXMatrix16& matrix, const TBitmapPixels& bmp, int nLayer, int nStandard) {
  const int nx = matrix.GetNx(), ny = matrix.GetNy();
  if (bmp.pBits == nullptr || bmp.nWidth != nx || bmp.nHeight != ny || nx <= 0 || ny <= 0) return FALSE;
  // The stride may exceed the pixel bytes because of row padding, but a smaller one would make
  // rows overlap: 3 pixels of 24 bits need at least 9 bytes.
  if (bmp.nStride < 0 || static_cast<size_t>(bmp.nStride) < RowBytes(nx, bmp.nBitCount)) return FALSE;
  const int bits = bmp.nBitCount;
  if (bits != 8 && bits != 16 && bits != 24 && bits != 32) return FALSE;
  if (bits == 8 && bmp.pPalette == nullptr) return FALSE;
  if ((bits == 16 || bits == 32) && (bmp.dwRedMask == 0 || bmp.dwGreenMask == 0 || bmp.dwBlueMask == 0))
    return FALSE;

  // With 8 bits there are only 256 possible results, so the grey conversion runs once per palette
  // entry instead of once per pixel.
  LONG table[256] = {};
  if (bits == 8) {
    for (int k = 0; k < 256; ++k) {
      // Palette entries take four bytes each, in the order blue, green, red; the fourth is
      // ignored.
      const BYTE* q = bmp.pPalette + 4 * k;
      table[k] = RoundToLong(GreyFromColour(q[2] / 255.0, q[1] / 255.0, q[0] / 255.0, nStandard, nLayer) * 255.0);
    }
  }
  // Red starts at bit 10 in the 5-5-5 layout (mask 0x7C00) and at bit 11 in 5-6-5. Green starts at
  // bit 5 in both, and its shifted mask gives the divisor, 31 or 63, so full green reaches 1.0
  // either way.
  const int redShift16 = bmp.dwRedMask == 0x7C00 ? 10 : 11;
  LONG* pOut = matrix.GetSamples();
  for (int j = 0; j < ny; ++j) {
    // Bottom-up: the matrix's row 0 is the image's top row, the last row in memory.
    const BYTE* row = bmp.pBits + static_cast<size_t>(ny - 1 - j) * bmp.nStride;
    LONG* out = pOut + static_cast<size_t>(j) * nx;
    for (int i = 0; i < nx; ++i) {
      switch (bits) {
        case 8: out[i] = table[row[i]]; break;
        case 16: {
          const DWORD px = row[2 * i] | (row[2 * i + 1] << 8);
          const DWORD rm = bmp.dwRedMask >> redShift16, gm = bmp.dwGreenMask >> 5, bm = bmp.dwBlueMask;
          const double r = ((px & bmp.dwRedMask) >> redShift16) / MaskDivisor(rm);
          const double g = ((px >> 5) & gm) / MaskDivisor(gm);
          const double b = (px & bm) / MaskDivisor(bm);
          out[i] = RoundToLong(GreyFromColour(r, g, b, nStandard, nLayer) * 32767.0);
          break;
        }
        case 24: {
          const BYTE* p = row + 3 * i;
          out[i] = RoundToLong(GreyFromColour(p[2] / 255.0, p[1] / 255.0, p[0] / 255.0, nStandard, nLayer) * 100000.0);
          break;
        }
        default: {
          // Assembled byte by byte, so the result does not depend on the machine's byte order or
          // on alignment. The shifts below expect blue in the lowest byte, green in the next and
          // red in the third.
          const BYTE* p = row + 4 * i;
          const DWORD px = p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<DWORD>(p[3]) << 24);
          const DWORD rm = bmp.dwRedMask >> 16, gm = bmp.dwGreenMask / 256, bm = bmp.dwBlueMask;
          const double r = ((px >> 16) & rm) / MaskDivisor(rm);
          const double g = ((px >> 8) & gm) / MaskDivisor(gm);
          const double b = (px & bm) / MaskDivisor(bm);
          out[i] = RoundToLong(GreyFromColour(r, g, b, nStandard, nLayer) * 2147483647.5);
        }
      }
    }
  }
  return TRUE;
}

// Samples are copied unscaled, without the grey conversion. 8-bit pixels are unsigned, 0..255;
// 16-bit ones are signed with the low byte first, so the bytes 0x00 0x80 give -32768.
BOOL FillMatrixFromGreyImage(const TGreyImage& image, CKXMatrix16& matrix) {
  const int nx = matrix.GetNx(), ny = matrix.GetNy();
  if (image.pBits == nullptr || (image.nBitCount != 8 && image.nBitCount != 16)) return FALSE;
  if (image.nStride < 0 || static_cast<size_t>(image.nStride) < RowBytes(nx, image.nBitCount)) return FALSE;
  LONG* pOut = matrix.GetSamples();
  for (int j = 0; j < ny; ++j) {
    // With three rows, matrix row 0 reads image row 2, the last one in memory.
    const BYTE* row = image.pBits + static_cast<size_t>(ny - 1 - j) * image.nStride;
    LONG* out = pOut + static_cast<size_t>(j) * nx;
    for (int i = 0; i < nx; ++i)
      out[i] = image.nBitCount == 8 ? row[i] : static_cast<int16_t>(row[2 * i] | (row[2 * i + 1] << 8));
  }
  return TRUE;
}

namespace {

double ZFactor(const CKXMatrix16& m) { return UnitToMillimetreFactor(m.GetLengthUnit(3)); }
// Height of the lowest sample in the Z length unit: the step scales the raw value and the unit
// ratio brings it from the step unit to the length unit.
double ZLowest(const CKXMatrix16& m) { return m.GetZMin() / m.GetUnitRatio(3) * m.GetStep(3); }
double ZSpan(const CKXMatrix16& m) {
  // The subtraction is done in double because the difference of two LONG values can exceed the
  // LONG range.
  return m.GetStep(3) * (static_cast<double>(m.GetZMax()) - m.GetZMin()) / m.GetUnitRatio(3);
}

}  // namespace

// Mode 1 measures from the lowest sample, mode 2 takes the value away from the Z span, and any
// other mode returns it unchanged. With a lowest height of 2, mode 1 turns 5 into 3.
double ZAbsoluteToRelativeInLengthUnit(double c, int nMode, const CKXMatrix16& m) {
  if (nMode == 1) return c - ZLowest(m);
  if (nMode == 2) return ZSpan(m) - c;
  return c;
}

double ZRelativeToAbsoluteInLengthUnit(double c, int nMode, const CKXMatrix16& m) {
  if (nMode == 1) return c + ZLowest(m);
  if (nMode == 2) return ZSpan(m) - c;  // its own inverse
  return c;
}

// Goes from millimetres to the Z length unit, converts there and comes back. With micrometres, f =
// 0.001 and a lowest height of 2, mode 1 turns 0.005 mm into 5, then 3, then 0.003 mm.
double ZAbsoluteToRelative(int nMode, double dValueMm, const CKXMatrix16& m) {
  // Returning early spares the unchanged modes the rounding of a division and multiplication by f.
  if (nMode != 1 && nMode != 2) return dValueMm;
  const double f = ZFactor(m);
  return f * ZAbsoluteToRelativeInLengthUnit(dValueMm / f, nMode, m);
}

double ZRelativeToAbsolute(int nMode, double dValueMm, const CKXMatrix16& m) {
  if (nMode != 1 && nMode != 2) return dValueMm;
  const double f = ZFactor(m);
  return f * ZRelativeToAbsoluteInLengthUnit(dValueMm / f, nMode, m);
}

// Defaulted here, where CKXMatrix16 is a complete type, as a std::unique_ptr needs in order to
// delete one.
TCachedMatrixOwner::TCachedMatrixOwner() = default;
TCachedMatrixOwner::~TCachedMatrixOwner() = default;

// The copy is made on the first call and reused afterwards, so later changes to the source do not
// reach it. The owner keeps ownership of the result, which is null when there is neither a copy
// nor a source.
CKXMatrix16* GetCachedMatrixCopy(TCachedMatrixOwner& owner) {
  if (!owner.pCopy && owner.pSource) owner.pCopy = std::make_unique<CKXMatrix16>(*owner.pSource);
  return owner.pCopy.get();
}

// The last index, not the count, maps to 1.0: index 5 of 11 gives 0.5. A count of 0 or 1 would
// divide by zero or less and is settled first; indices out of range are clamped.
double FractionOfIndex(int nCount, int nIndex) {
  if (nCount <= 1) return nIndex > 0 ? 1.0 : 0.0;
  return std::clamp(static_cast<double>(nIndex) / (nCount - 1), 0.0, 1.0);
}

// p holds n pairs x, y. Without points the box stays inverted, 1 to 0, which a caller can
// recognise as empty.
void FractionBoundingBox(int n, const double* p, double& x0, double& x1, double& y0, double& y1) {
  x0 = 1.0, x1 = 0.0, y0 = 1.0, y1 = 0.0;
  for (int k = 0; k < n; ++k) {
    const double x = p[2 * k], y = p[2 * k + 1];
    // The first point is taken unconditionally because points may lie outside 0..1: if every x
    // were 1.2, the starting minimum of 1.0 would otherwise survive.
    if (k == 0 || x < x0) x0 = x;
    if (k == 0 || x > x1) x1 = x;
    if (k == 0 || y < y0) y0 = y;
    if (k == 0 || y > y1) y1 = y;
  }
}

// ---- diagnostic dumps ----------------------------------------------------------------------------

namespace {

// A matrix name as one harmless file-name component: separators, control and reserved characters
// become '_', a name of dots only is replaced, and the length is bounded.
CString SafeFileNameComponent(const CString& strName) {
  constexpr int kMaxLength = 64;
  CString out;
  for (int i = 0; i < strName.GetLength() && out.GetLength() < kMaxLength; ++i) {
    const WCHAR c = strName[i];
    const bool bad = c < 0x20 || c == u'/' || c == u'\\' || c == u':' || c == u'*' || c == u'?' ||
                     c == u'"' || c == u'<' || c == u'>' || c == u'|' || c == 0x7F;
    out += bad ? u'_' : c;
  }
  // Trimming comes before the dot test so that a dot behind leading blanks is caught too: " .abc"
  // becomes ".abc" and then "_.abc". A name of blanks only ends up empty and gets the fallback
  // below.
  out.Trim();
  // ".." and a leading dot would name a parent folder or a hidden file.
  out.Replace(u"..", u"__");
  if (!out.IsEmpty() && out[0] == u'.') out.SetAt(0, u'_');
  if (out.IsEmpty()) out = u"no name";
  return out;
}

// Measured samples (all without a mask), in order.
template <class F>
void ForEachMeasured(const CKXMatrix16& m, F f) {
  const CMask* mask = m.GetMask();
  const LONG* s = m.GetSamples();
  for (int j = 0; j < m.GetNy(); ++j)
    for (int i = 0; i < m.GetNx(); ++i)
      if (!mask || mask->IsMeasured(i, j)) f(s[static_cast<size_t>(j) * m.GetNx() + i]);
}

}  // namespace

// The zero-padded fields, largest unit first, make the files of one matrix sort by time. Two dumps
// of the same matrix within one second get the same name, and the later replaces the earlier.
CString MakeMatrixDumpFileName(const CString& strMatrixName, const SYSTEMTIME& t) {
  CString s;
  s.Format(u"%s - %04d.%02d.%02d - %02d.%02d.%02d.log", static_cast<const WCHAR*>(SafeFileNameComponent(strMatrixName)),
           t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
  return s;
}

// A given path is used as it stands; without one, the file goes to the temporary folder under a
// generated name. Returns the path written, or an empty string when the temporary folder or the
// write fails.
CString DumpMatrixToTextFile(const WCHAR* pszPath, const CKXMatrix16& m) {
  CString strPath;
  if (pszPath && *pszPath) {
    strPath = pszPath;
  } else {
    SYSTEMTIME t{};
    GetLocalTime(&t);
    WCHAR szTemp[MAX_PATH + 1] = {};
    if (GetTempPath(MAX_PATH, szTemp) == 0) return CString();
    strPath = CString(szTemp) + MakeMatrixDumpFileName(m.GetName(), t);
  }
  CString text = strPath + u"\n\n";
  text.AppendFormat(u"XSize = %d\nYSize = %d\nZMin = %d\nZMax = %d\n", m.GetNx(), m.GetNy(), m.GetZMin(), m.GetZMax());
  text.AppendFormat(u"XLengthUnit = %s\nYLengthUnit = %s\nZLengthUnit = %s\n",
                    static_cast<const WCHAR*>(m.GetLengthUnit(1)), static_cast<const WCHAR*>(m.GetLengthUnit(2)),
                    static_cast<const WCHAR*>(m.GetLengthUnit(3)));
  text.AppendFormat(u"XStepUnit = %s\nYStepUnit = %s\nZStepUnit = %s\n", static_cast<const WCHAR*>(m.GetStepUnit(1)),
                    static_cast<const WCHAR*>(m.GetStepUnit(2)), static_cast<const WCHAR*>(m.GetStepUnit(3)));
  text.AppendFormat(u"XUnitRatio = %g\nYUnitRatio = %g\nZUnitRatio = %g\n", m.GetUnitRatio(1), m.GetUnitRatio(2),
                    m.GetUnitRatio(3));
  std::string body = text.ToUtf8();
  const LONG* s = m.GetSamples();
  char cell[16];
  for (int j = 0; j < m.GetNy(); ++j) {
    for (int i = 0; i < m.GetNx(); ++i) {
      // The cast shows negative samples in two's complement, -1 as 0xFFFFFFFF. Each cell takes 11
      // characters plus the terminator, which fits the buffer of 16.
      std::snprintf(cell, sizeof cell, "0x%08X ", static_cast<unsigned>(s[static_cast<size_t>(j) * m.GetNx() + i]));
      body += cell;
    }
    body += '\n';
  }
  // Written beside the target and renamed over it: a reader never sees half a dump.
  if (QWriteOutputFile(QPathToNative(strPath), body.data(), body.size()) != 0) return CString();
  return strPath;
}

// The flag makes the first measured sample set both limits; without it the starting zeros would
// count as data, and samples 5..9 would report a minimum of 0. With nothing measured, both stay 0.
void TraceMatrixRange(const CKXMatrix16& m) {
  LONG lo = 0, hi = 0;
  bool any = false;
  ForEachMeasured(m, [&](LONG v) {
    if (!any || v < lo) lo = v;
    if (!any || v > hi) hi = v;
    any = true;
  });
  CString s;
  s.Format(u"DEBUG: TraceMatrixRange(), matrice %s, ZMin = %d, ZMax = %d, ZRange = %f %s.\n",
           static_cast<const WCHAR*>(m.GetName()), lo, hi, (static_cast<double>(hi) - lo) * m.GetStep(3),
           static_cast<const WCHAR*>(m.GetStepUnit(3)));
  WriteDebugOutput(s);
}

void TraceUniqueValues(const CKXMatrix16& m) {
  // The set drops duplicates and keeps ascending order, so rank 1 is the lowest value and the two
  // ends give the minimum and maximum. It holds an entry for each distinct value, so its memory
  // use grows with the variety of heights.
  std::set<LONG> values;
  ForEachMeasured(m, [&](LONG v) { values.insert(v); });
  int rank = 0;
  for (LONG v : values) SpyLogPrintf(u"INFOS: %0000000d = %d", ++rank, v);
  // With no measured sample the summary reports a count of 0 and an empty range of 0.
  const LONG lo = values.empty() ? 0 : *values.begin();
  const LONG hi = values.empty() ? 0 : *values.rbegin();
  SpyLogPrintf(u"INFOS: %d unique values found, zmin = %d, zmax = %d, range = %d", static_cast<int>(values.size()),
               lo, hi, hi - lo);
}

/*
 * Converts the 512-byte header between raw bytes and TVelkHeader and decides whether a header can
 * be used. One list pairs each field with its offset and drives both decoding and encoding, so the
 * two directions share one layout. A reader finds the byte order, decodes, converts the texts,
 * repairs and then validates, in that order, since validation would refuse some values that the
 * repair clears. The text helpers move single fields between padded fixed-width form and caller
 * texts.
 */
#include "VelkHeader.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "VelkBytes.h"

namespace velk {

namespace {

// Byte offsets of the header fields.
enum : int {
  // Offsets must rise in this order, because EncodeVelkHeader pads up to each one. Jumps larger
  // than a field's size are reserved bytes, such as 94 to 97 after the 4-byte value at 90.
  oCode = 0,
  oFileFormat = 12,
  oObjectCount = 14,
  oVersion = 16,
  oObjectType = 18,
  oObjectName = 20,
  oOperatorName = 50,
  oAcquisitionType = 82,
  oTracking = 84,
  oSpecialPoints = 86,
  oAbsolute = 88,
  oGaugeResolution = 90,
  oBitsPerPoint = 98,
  oZMin = 100,
  oZMax = 104,
  oXCount = 108,
  oYCount = 112,
  oXYCount = 116,
  oXStep = 120,
  oYStep = 124,
  oZStep = 128,
  oXAxisName = 132,
  oYAxisName = 148,
  oZAxisName = 164,
  oXStepUnit = 180,
  oYStepUnit = 196,
  oZStepUnit = 212,
  oXLengthUnit = 228,
  oYLengthUnit = 244,
  oZLengthUnit = 260,
  oXUnitRatio = 276,
  oYUnitRatio = 280,
  oZUnitRatio = 284,
  oInverted = 290,
  oRectified = 292,
  oSecond = 306,
  oMinute = 308,
  oHour = 310,
  oDay = 312,
  oMonth = 314,
  oYear = 316,
  oAcquisitionLength = 320,
  oCommentSize = 334,
  oPrivateSize = 336,
  oClientInfo = 338,
  oXOffset = 466,
  oYOffset = 470,
  oZOffset = 474,
  oTSpacing = 478,
  oTOffset = 482,
  oTAxisName = 486,
  oTAxisUnit = 499,
};
// The last text starts at 499 and takes 13 bytes, ending exactly at 512.
static_assert(oTAxisUnit + 13 == kHeaderSize);

// 8-bit sets: entries for bytes 0x80..0xFF.
constexpr unsigned char kReadDos[128] = {
    0xC7, 0xFC, 0xE9, 0xE2, 0xE4, 0xE0, 0xE5, 0xE7, 0xEA, 0xEB, 0xE8, 0xEF, 0xEE, 0xEC, 0xC4, 0xC5,  // 80
    0xC9, 0xE6, 0xC6, 0xF4, 0xF6, 0xF2, 0xFB, 0xF9, 0xFF, 0xD6, 0xDC, 0xA2, 0xA3, 0xA5, 0x9E, 0x9F,  // 90
    0xE1, 0xED, 0xF3, 0xFA, 0xA4, 0xA5, 0xA6, 0xA7, 0xBF, 0xA9, 0xAA, 0xBD, 0xBC, 0xA1, 0xAB, 0xBB,  // A0
    0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA, 0xBB, 0xBC, 0xBD, 0xBE, 0xBF,  // B0
    0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xCA, 0xCB, 0xCC, 0xCD, 0xCE, 0xCF,  // C0
    0xD0, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9, 0xDA, 0xDB, 0xDC, 0xDD, 0xDE, 0xDF,  // D0
    0xE0, 0xDF, 0xE2, 0xE3, 0xE4, 0xE5, 0xB5, 0xE7, 0xE8, 0xE9, 0xEA, 0xEB, 0xEC, 0xF8, 0xEE, 0xEF,  // E0
    0xF0, 0xB1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF7, 0xF7, 0xF8, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF,  // F0
};
constexpr unsigned char kReadMac[128] = {
    0xC4, 0xC5, 0xC7, 0xC9, 0x84, 0xD6, 0xDC, 0xE1, 0xE0, 0xE2, 0xE4, 0x8B, 0x8C, 0xE7, 0xE9, 0xE8,  // 80
    0xEA, 0xEB, 0xED, 0xEC, 0xEE, 0xEF, 0x96, 0xF3, 0xF2, 0xF4, 0xF6, 0x9B, 0xFA, 0xF9, 0xFB, 0xFC,  // 90
    0xA0, 0xA1, 0xA2, 0xA3, 0xA5, 0xA5, 0xA6, 0xDF, 0xA8, 0xA9, 0xAA, 0xAB, 0xE5, 0xAD, 0xC6, 0xAF,  // A0
    0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA, 0xBB, 0xBC, 0xBD, 0xE6, 0xBF,  // B0
    0xBF, 0xA1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xAB, 0xBB, 0xC9, 0xCA, 0xCB, 0xCC, 0xCD, 0xCE, 0xCF,  // C0
    0xD0, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xF7, 0xD7, 0xFF, 0xD9, 0xDA, 0xDB, 0xDC, 0xDD, 0xDE, 0xDF,  // D0
    0xE0, 0xE1, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xEA, 0xEB, 0xEC, 0xED, 0xEE, 0xEF,  // E0
    0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF,  // F0
};
constexpr unsigned char kWriteDos[128] = {
    0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8A, 0x8B, 0x8C, 0x8D, 0x8E, 0x8F,  // 80
    0x90, 0x91, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9A, 0x9B, 0x9C, 0x9D, 0x9E, 0x9F,  // 90
    0xA0, 0xAD, 0x9B, 0x9C, 0xA4, 0x9D, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xAE, 0xAC, 0xAD, 0xAE, 0xAF,  // A0
    0xB0, 0xF1, 0xB2, 0xB3, 0xB4, 0xE6, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA, 0xAF, 0xAC, 0xAB, 0xBE, 0xA8,  // B0
    0xC0, 0xC1, 0xC2, 0xC3, 0x8E, 0x8F, 0x92, 0x80, 0xC8, 0x90, 0xCA, 0xCB, 0xCC, 0xCD, 0xCE, 0xCF,  // C0
    0xD0, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0x99, 0xD7, 0xD8, 0xD9, 0xDA, 0xDB, 0x9A, 0xDD, 0xDE, 0xE1,  // D0
    0x85, 0xA0, 0x83, 0xE3, 0x84, 0x86, 0x91, 0x87, 0x8A, 0x82, 0x88, 0x89, 0x8D, 0xA1, 0x8C, 0x8B,  // E0
    0xF0, 0xF1, 0x95, 0xA2, 0x93, 0xF5, 0x94, 0xF6, 0xED, 0x97, 0xA3, 0x96, 0x81, 0xFD, 0xFE, 0x98,  // F0
};

void ConvertField(char* p, int n, EHeaderCharset eSet) {
  for (int i = 0; i < n; ++i) p[i] = static_cast<char>(ConvertHeaderByte(static_cast<unsigned char>(p[i]), eSet));
}

bool AllFinite(std::initializer_list<float> values) {
  for (float f : values) {
    if (!std::isfinite(f)) return false;
  }
  return true;
}

// Every stored field of the header with its offset, in file order; H is TVelkHeader, const or not.
template <class H, class Visit>
void VisitHeaderFields(H& h, Visit&& v) {
  // A field added here is both read and written. Arrays arrive as references, so their width picks
  // the text overloads of ReadField and WriteField.
  v(oCode, h.strCode);
  v(oFileFormat, h.nFileFormat);
  v(oObjectCount, h.nObjectCount);
  v(oVersion, h.nVersion);
  v(oObjectType, h.nObjectType);
  v(oObjectName, h.strObjectName);
  v(oOperatorName, h.strOperatorName);
  v(oAcquisitionType, h.nAcquisitionType);
  v(oTracking, h.nTracking);
  v(oSpecialPoints, h.nSpecialPoints);
  v(oAbsolute, h.nAbsolute);
  v(oGaugeResolution, h.fGaugeResolution);
  v(oBitsPerPoint, h.nBitsPerPoint);
  v(oZMin, h.nZMin);
  v(oZMax, h.nZMax);
  v(oXCount, h.nXCount);
  v(oYCount, h.nYCount);
  v(oXYCount, h.nXYCount);
  v(oXStep, h.fXStep);
  v(oYStep, h.fYStep);
  v(oZStep, h.fZStep);
  v(oXAxisName, h.strXAxisName);
  v(oYAxisName, h.strYAxisName);
  v(oZAxisName, h.strZAxisName);
  v(oXStepUnit, h.strXStepUnit);
  v(oYStepUnit, h.strYStepUnit);
  v(oZStepUnit, h.strZStepUnit);
  v(oXLengthUnit, h.strXLengthUnit);
  v(oYLengthUnit, h.strYLengthUnit);
  v(oZLengthUnit, h.strZLengthUnit);
  v(oXUnitRatio, h.fXUnitRatio);
  v(oYUnitRatio, h.fYUnitRatio);
  v(oZUnitRatio, h.fZUnitRatio);
  v(oInverted, h.nInverted);
  v(oRectified, h.nRectified);
  v(oSecond, h.nSecond);
  v(oMinute, h.nMinute);
  v(oHour, h.nHour);
  v(oDay, h.nDay);
  v(oMonth, h.nMonth);
  v(oYear, h.nYear);
  v(oAcquisitionLength, h.fAcquisitionLength);
  v(oCommentSize, h.nCommentSize);
  v(oPrivateSize, h.nPrivateSize);
  v(oClientInfo, h.ClientInfo);
  v(oXOffset, h.fXOffset);
  v(oYOffset, h.fYOffset);
  v(oZOffset, h.fZOffset);
  v(oTSpacing, h.fTSpacing);
  v(oTOffset, h.fTOffset);
  v(oTAxisName, h.strTAxisName);
  v(oTAxisUnit, h.strTAxisUnit);
}

// One field from the reader or to the writer, in the file's byte order; texts are their full
// fixed width.
void ReadField(CByteReader& r, bool b, int16_t& v) { v = ReadI16(r, b); }
void ReadField(CByteReader& r, bool b, int32_t& v) { v = ReadI32(r, b); }
void ReadField(CByteReader& r, bool b, float& v) { v = ReadF32(r, b); }
template <size_t N>
void ReadField(CByteReader& r, bool, char (&text)[N]) {
  r.ReadBytes(text, N);
}

void WriteField(CByteWriter& w, int16_t v) { w.WriteI16LE(v); }
void WriteField(CByteWriter& w, int32_t v) { w.WriteI32LE(v); }
void WriteField(CByteWriter& w, float v) { w.WriteF32LE(v); }
template <size_t N>
void WriteField(CByteWriter& w, const char (&text)[N]) {
  w.WriteBytes(text, N);
}

}  // namespace

unsigned char ConvertHeaderByte(unsigned char c, EHeaderCharset eSet) {
  switch (eSet) {
    case EHeaderCharset::readDos:
      return c < 0x80 ? c : kReadDos[c - 0x80];
    case EHeaderCharset::readMac:
      // Tested before the plain range below, which would return 13 unchanged.
      if (c == 13) return 10;
      return c < 0x80 ? c : kReadMac[c - 0x80];
    case EHeaderCharset::write:
      return c < 0x80 ? c : kWriteDos[c - 0x80];
  }
  return c;
}

// strCode is left out, so ValidateVelkHeader compares its bytes as stored. The widths given here
// must match the arrays of TVelkHeader, as the pointers carry no size.
void ConvertHeaderTexts(TVelkHeader& h, EHeaderCharset eSet) {
  ConvertField(h.strObjectName, 30, eSet);
  ConvertField(h.strOperatorName, 30, eSet);
  for (char* p : {h.strXAxisName, h.strYAxisName, h.strZAxisName, h.strXStepUnit, h.strYStepUnit,
                  h.strZStepUnit, h.strXLengthUnit, h.strYLengthUnit, h.strZLengthUnit}) {
    ConvertField(p, 16, eSet);
  }
  ConvertField(h.ClientInfo, 128, eSet);
  ConvertField(h.strTAxisName, 13, eSet);
  ConvertField(h.strTAxisUnit, 13, eSet);
}

bool IsBigEndianHeader(const uint8_t* pRaw) {
  CByteReader r(pRaw, kHeaderSize);
  r.Seek(oFileFormat);
  // Any value other than 257, even an invalid one, counts as little-endian here;
  // ValidateVelkHeader refuses the invalid ones later.
  return r.ReadI16LE() == kBigEndian;
}

void DecodeVelkHeader(const uint8_t* pRaw, bool b, TVelkHeader& h) {
  CByteReader r(pRaw, kHeaderSize);
  VisitHeaderFields(h, [&r, b](int nOffset, auto& field) {
    r.Seek(static_cast<size_t>(nOffset));
    ReadField(r, b, field);
  });
}

void EncodeVelkHeader(const TVelkHeader& h, uint8_t* pRaw) {
  // Fields in file order; the reserved bytes between them are zero.
  CByteWriter w;
  w.Reserve(kHeaderSize);
  VisitHeaderFields(h, [&w](int nOffset, const auto& field) {
    // After the value at 90 the writer holds 94 bytes, so the field at 98 gets 4 zeros first. The
    // subtraction is unsigned: an offset below the current size would wrap to a huge count.
    w.WriteZeros(static_cast<size_t>(nOffset) - w.Size());
    WriteField(w, field);
  });
  w.WriteZeros(kHeaderSize - w.Size());
  std::memcpy(pRaw, w.Data(), kHeaderSize);
}

void RepairVelkHeader(TVelkHeader& h) {
  for (float* p : {&h.fXOffset, &h.fYOffset, &h.fZOffset}) {
    // Infinity is cleared as out of range, but NaN fails both comparisons and stays for
    // ValidateVelkHeader to refuse. Values exactly at the limits are kept.
    if (*p < -1000000.0f || *p > 1000000.0f) *p = 0.0f;
  }
  for (float* p : {&h.fAcquisitionLength, &h.fGaugeResolution}) {
    if (*p < 0.0f || *p > 1000000.0f) *p = 0.0f;
  }
  // Between these two types, one row means a profile and more rows a surface. A row count below 1
  // leaves the type alone and is refused in validation.
  if (h.nYCount == 1 && h.nObjectType == kTypeSurface) h.nObjectType = kTypeProfile;
  if (h.nYCount > 1 && h.nObjectType == kTypeProfile) h.nObjectType = kTypeSurface;
  // Runs after the row test so that the series type builds on the corrected one: type 2 with one
  // row and 3 objects becomes 1, then 4.
  if (h.nObjectCount > 1) {
    if (h.nObjectType == kTypeProfile) h.nObjectType = kTypeProfileSeries;
    else if (h.nObjectType == kTypeSurface) h.nObjectType = kTypeSurfaceSeries;
  }
  if (IsSeriesType(h.nObjectType)) {
    if (h.fTSpacing == 0.0f) h.fTSpacing = 1.0f;
    // Just the first two bytes are set; the bytes after the terminator keep what was read.
    if (h.strTAxisName[0] == 0) {
      h.strTAxisName[0] = 'T';
      h.strTAxisName[1] = 0;
    }
  } else {
    // Objects outside a series do not use the series axis: older writers left anything there.
    if (!std::isfinite(h.fTSpacing)) h.fTSpacing = 0.0f;
    if (!std::isfinite(h.fTOffset)) h.fTOffset = 0.0f;
  }
}

// The order of the tests decides which code a header failing several of them gets; for instance, a
// bad type gives -14 even if the X step is negative too.
int32_t ValidateVelkHeader(const TVelkHeader& h, bool bFileHeader) {
  if (std::memcmp(h.strCode, kMagic, 12) != 0) return 0;
  if (h.nVersion != 1 || (h.nFileFormat != kLittleEndian && h.nFileFormat != kBigEndian)) return 0;
  if (!IsValidObjectType(h.nObjectType)) return -14;
  if (h.nBitsPerPoint != 16 && h.nBitsPerPoint != 32) return -9;
  if (h.fXStep < 0.0f) return -29;
  // A profile is excused from the sign test of the Y step here and from the zero test of the Y
  // ratio below, yet both values must still be finite.
  if (h.fYStep < 0.0f && !IsProfileType(h.nObjectType)) return -30;
  if (h.fZStep < 0.0f) return -31;
  if (h.fXUnitRatio < 0.0f || h.fYUnitRatio < 0.0f || h.fZUnitRatio < 0.0f) return 0;

  // Beyond the historical tests: nothing that would feed NaN, infinities, divisions by zero or
  // inconsistent sizes to the callers.
  if (!AllFinite({h.fGaugeResolution, h.fXStep, h.fYStep, h.fZStep, h.fXUnitRatio, h.fYUnitRatio,
                  h.fZUnitRatio, h.fAcquisitionLength, h.fXOffset, h.fYOffset, h.fZOffset, h.fTSpacing,
                  h.fTOffset})) {
    return 0;
  }
  if (h.fXUnitRatio == 0.0f || h.fZUnitRatio == 0.0f) return 0;
  if (h.fYUnitRatio == 0.0f && !IsProfileType(h.nObjectType)) return 0;
  if (h.nXCount < 1 || h.nYCount < 1) return 0;
  // Multiplied in 64 bits: 65536 by 65536 does not fit 32 bits, and a product wrapped to 0 could
  // match a stored 0. Passing also makes nXYCount positive, so the points take at least one value.
  if (static_cast<int64_t>(h.nXCount) * h.nYCount != h.nXYCount) return 0;
  if (h.nCommentSize < 0 || h.nPrivateSize < 0) return 0;
  if (bFileHeader && h.nObjectCount < 1) return 0;
  return 1;
}

int16_t ChooseBitsPerPoint(int32_t nZMin, int32_t nZMax, bool bSpecialPoints) {
  // Worked in 64 bits so that subtracting 2 cannot overflow near the 32-bit minimum. With nZMin =
  // -32767 and special points the lowest is -32769, which needs 32 bits; without them 16 are
  // enough if nZMax fits.
  int64_t nLowest = static_cast<int64_t>(nZMin) - (bSpecialPoints ? 2 : 0);
  return (nZMax <= 32767 && nLowest >= -32768) ? 16 : 32;
}

// A null source gives a field of spaces, and a longer text is cut at the field width without a
// terminator. A text "mm" in a 16-byte field becomes 2 letters and 14 spaces.
void PutFixedText(char* pDst, int nDstWidth, const char* pSrc, int nSrcWidth) {
  int n = 0;
  if (pSrc != nullptr) {
    while (n < nSrcWidth && n < nDstWidth && pSrc[n] != 0) ++n;
    std::memcpy(pDst, pSrc, n);
  }
  std::memset(pDst + n, ' ', nDstWidth - n);
}

// Trims back from the end of the copied bytes, so spaces inside a text stay. A 16-byte field
// holding "mm" and 14 spaces, copied to 17 bytes, has n fall from 16 to 2; an all-space field ends
// up empty.
void GetFixedText(char* pDst, int nDstSize, const char* pSrc, int nSrcWidth) {
  int n = nSrcWidth < nDstSize ? nSrcWidth : nDstSize;
  std::memcpy(pDst, pSrc, n);
  std::memset(pDst + n, 0, nDstSize - n);
  while (n > 0 && (pDst[n - 1] == ' ' || pDst[n - 1] == 0)) pDst[--n] = 0;
}

}  // namespace velk

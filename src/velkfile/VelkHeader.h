// The 512-byte object header of generation-1 surface files: its decoded form, the field-by-field
// codec, the 8-bit character-set tables of its texts, and the repair and validation every header
// read goes through.
#pragma once

#include <cstdint>

#include "VelkDefs.h"

// Decoded header. Texts are the raw fixed-width bytes (space padded, no terminator); numbers are in
// host order. Reserved bytes are not kept: they are written as zero.
struct TVelkHeader {
  char strCode[12];
  int16_t nFileFormat;
  int16_t nObjectCount;
  int16_t nVersion;
  int16_t nObjectType;
  char strObjectName[30];
  char strOperatorName[30];
  int16_t nAcquisitionType;
  int16_t nTracking;
  int16_t nSpecialPoints;
  int16_t nAbsolute;
  float fGaugeResolution;
  int16_t nBitsPerPoint;
  int32_t nZMin;
  int32_t nZMax;
  int32_t nXCount;
  int32_t nYCount;
  int32_t nXYCount;
  float fXStep;
  float fYStep;
  float fZStep;
  char strXAxisName[16];
  char strYAxisName[16];
  char strZAxisName[16];
  char strXStepUnit[16];
  char strYStepUnit[16];
  char strZStepUnit[16];
  char strXLengthUnit[16];
  char strYLengthUnit[16];
  char strZLengthUnit[16];
  float fXUnitRatio;
  float fYUnitRatio;
  float fZUnitRatio;
  int16_t nInverted;
  int16_t nRectified;
  int16_t nSecond;
  int16_t nMinute;
  int16_t nHour;
  int16_t nDay;
  int16_t nMonth;
  int16_t nYear;
  float fAcquisitionLength;
  int16_t nCommentSize;
  int16_t nPrivateSize;
  char ClientInfo[128];
  float fXOffset;
  float fYOffset;
  float fZOffset;
  float fTSpacing;
  float fTOffset;
  char strTAxisName[13];
  char strTAxisUnit[13];
};

namespace velk {

// Whether the raw header is big-endian (nFileFormat 257 reads the same in either order).
bool IsBigEndianHeader(const uint8_t* pRaw);
// Decodes 512 bytes in the given byte order.
void DecodeVelkHeader(const uint8_t* pRaw, bool bBigEndian, TVelkHeader& h);
// Encodes little-endian, reserved bytes zero.
void EncodeVelkHeader(const TVelkHeader& h, uint8_t* pRaw);

enum class EHeaderCharset {
  readDos,  // files with nFileFormat 0
  readMac,  // files with nFileFormat 257 (carriage returns become line feeds too)
  write,    // the ANSI texts of the library to the set of files it writes
};
void ConvertHeaderTexts(TVelkHeader& h, EHeaderCharset eSet);
unsigned char ConvertHeaderByte(unsigned char c, EHeaderCharset eSet);

// Plausibility repair applied to every header read (implausible offsets and lengths cleared, profile
// or surface and series types made consistent with the counts).
void RepairVelkHeader(TVelkHeader& h);
// 1 when the header is usable, else the code of the first failing test (0, -9, -14, -29, -30, -31).
// bFileHeader: the header of object 1, whose object count describes the file.
int32_t ValidateVelkHeader(const TVelkHeader& h, bool bFileHeader);

// 16 when the values (and the non-measured marker two below nZMin) fit 16 bits, else 32.
int16_t ChooseBitsPerPoint(int32_t nZMin, int32_t nZMax, bool bSpecialPoints);

// Bytes of the points and of the whole object (header, comment, private zone, points).
inline int64_t VelkPointBytes(const TVelkHeader& h) {
  return static_cast<int64_t>(h.nXYCount) * (h.nBitsPerPoint / 8);
}
inline int64_t VelkObjectSize(const TVelkHeader& h) {
  return kHeaderSize + static_cast<int64_t>(h.nCommentSize) + h.nPrivateSize + VelkPointBytes(h);
}

// Copies a fixed-width field, padding with spaces, from a text of at most nSrcWidth bytes (stops at a
// terminator).
void PutFixedText(char* pDst, int nDstWidth, const char* pSrc, int nSrcWidth);
// Copies a fixed-width field into a text of nDstSize bytes, then clears trailing spaces and zero bytes.
// The text is terminated unless it fills a destination no wider than the field (a full client text).
void GetFixedText(char* pDst, int nDstSize, const char* pSrc, int nSrcWidth);

}  // namespace velk

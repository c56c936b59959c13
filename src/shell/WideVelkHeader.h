// The program's in-memory form of the 512-byte object header of its own surface files (first
// generation): the fields of the file header in the same order, every 8-bit text character held as a
// 16-bit character. Texts are blank-padded and not terminated. The gaps of the file layout are kept
// as reserved fields so that a header read from a file can be written back unchanged. The file
// offset of each field is noted beside it.
#pragma once

#include "WinTypes.h"

struct VelkObjectHeader {
  WCHAR strCode[12];            // 0   "ARVELO QUINT"
  SHORT nFileFormat;            // 12
  SHORT nObjectCount;           // 14
  SHORT nVersion;               // 16
  SHORT nObjectType;            // 18  the studiable kind
  WCHAR strObjectName[30];      // 20
  WCHAR strOperatorName[30];    // 50
  BYTE reserved80[2];           // 80
  SHORT nAcquisitionType;       // 82
  SHORT nTracking;              // 84
  SHORT nSpecialPoints;         // 86
  SHORT nAbsolute;              // 88
  FLOAT fGaugeResolution;       // 90
  BYTE reserved94[4];           // 94
  SHORT nBitsPerPoint;          // 98
  LONG nZMin;                   // 100
  LONG nZMax;                   // 104
  LONG nXCount;                 // 108
  LONG nYCount;                 // 112
  LONG nXYCount;                // 116
  FLOAT fXStep;                 // 120
  FLOAT fYStep;                 // 124
  FLOAT fZStep;                 // 128
  WCHAR strXAxisName[16];       // 132
  WCHAR strYAxisName[16];       // 148
  WCHAR strZAxisName[16];       // 164
  WCHAR strXStepUnit[16];       // 180
  WCHAR strYStepUnit[16];       // 196
  WCHAR strZStepUnit[16];       // 212
  WCHAR strXLengthUnit[16];     // 228
  WCHAR strYLengthUnit[16];     // 244
  WCHAR strZLengthUnit[16];     // 260
  FLOAT fXUnitRatio;            // 276
  FLOAT fYUnitRatio;            // 280
  FLOAT fZUnitRatio;            // 284
  BYTE reserved288[2];          // 288
  SHORT nInverted;              // 290
  SHORT nRectified;             // 292
  BYTE reserved294[12];         // 294
  SHORT nSecond;                // 306
  SHORT nMinute;                // 308
  SHORT nHour;                  // 310
  SHORT nDay;                   // 312
  SHORT nMonth;                 // 314
  SHORT nYear;                  // 316
  BYTE reserved318[2];          // 318
  FLOAT fAcquisitionLength;     // 320
  BYTE reserved324[10];         // 324
  SHORT nCommentSize;           // 334
  SHORT nPrivateSize;           // 336
  WCHAR ClientInfo[128];        // 338
  FLOAT fXOffset;               // 466
  FLOAT fYOffset;               // 470
  FLOAT fZOffset;               // 474
  BYTE reserved478[34];         // 478 .. 511
};
typedef VelkObjectHeader TVelkObjectHeader;

// Fills the header with the defaults a reader or writer starts from: code "ARVELO QUINT", format 0,
// one object, version 1, type 2 (surface), blank names, 16 bits per point, Z range 0, one point,
// steps 1.0, axes "X", "Y", "Z", step units "µm", "µm", "nm", length units "mm", "mm", "µm", unit
// ratios 1000, zero acquisition, date, size and offset fields. ClientInfo is left unchanged.
void InitDefaultVelkHeader(VelkObjectHeader& header);
inline void InitDefaultVelkHeader(VelkObjectHeader* pHeader) {
  if (pHeader) InitDefaultVelkHeader(*pHeader);
}

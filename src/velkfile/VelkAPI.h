// The exported C interface of the surface-file library: object-header structures, record headers,
// status codes, the entry points and the function table that kxLoadAPI fills.
//
// Every function returns a 32-bit status: 1 success, 0 or a negative VELK_E_* code otherwise. No
// exception leaves a function. Handles are opaque values checked against the library's list of live
// handles; any thread may call, calls on one handle are serialised. 8-bit paths are the host's own
// file-name bytes, used as given (any byte but NUL; '\\' is no separator there); wide paths are UTF-16.
//
// Writing: a write-open creates nothing at the path; objects go to a temporary file in the destination's
// folder, which kxCloseStudiable renames over the destination only when the file is complete. Close can
// therefore refuse: when fewer objects than announced were written, or the last lacks its points, it
// returns VELK_E_NOT_READY (-17), removes the temporary file and leaves the path as it was (a file
// shorter than its header announces could not be read back). kxAbortOpsOnStudiable writes nothing.
// Generation 2 writes through a temporary file as well, put in place by kxCloseStudiable2.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
typedef char16_t VELKWCHAR;
extern "C" {
#else
typedef uint16_t VELKWCHAR;
#endif

typedef void* HVELKFILE;

// ---- status codes ------------------------------------------------------------------------------
#define VELK_OK 1
#define VELK_FAILED 0
#define VELK_E_PATH (-1)           // no path; invalid handle for close, abort, generation-2 writes
#define VELK_E_OBJECT (-2)         // object number outside the objects of the file
#define VELK_E_STRUCT_SIZE (-3)    // nStructSize neither 430, 390 nor 339
#define VELK_E_NULL_COMMENT (-4)
#define VELK_E_MEMORY (-7)
#define VELK_E_NOT_AVAILABLE (-8)  // wrong direction, reserved record id, type 7, wrong state
#define VELK_E_BITS (-9)
#define VELK_E_PATH2 (-10)         // no path (generation-2 open)
#define VELK_E_MODE (-11)
#define VELK_E_NULL_TYPE (-12)     // also the null handle pointer of the generation-2 open
#define VELK_E_NULL_COUNT (-13)    // also the null size pointer of the record-size query
#define VELK_E_OBJECT_TYPE (-14)
#define VELK_E_SEQUENCE (-16)
#define VELK_E_NOT_READY (-17)
#define VELK_E_FILE (-18)
#define VELK_E_NULL (-19)
#define VELK_E_WRITER (-20)
#define VELK_E_MODE2 (-21)
#define VELK_E_TABLE_SIZE (-22)
#define VELK_E_DUPLICATE (-23)
#define VELK_E_NO_RECORD (-24)
#define VELK_E_UNKNOWN_RECORD (-25)
#define VELK_E_NOT_GEN2 (-26)
#define VELK_E_INDEX (-27)
#define VELK_E_COUNT (-28)
#define VELK_E_XSTEP (-29)
#define VELK_E_YSTEP (-30)
#define VELK_E_ZSTEP (-31)
#define VELK_E_NO_COMMENT (-32)
#define VELK_E_VERSION (-33)
#define VELK_E_HANDLE (-34)

#define VELK_INFOS_430 430
#define VELK_INFOS_390 390
#define VELK_INFOS_339 339

// ---- object information structures (packed, little-endian, texts zero-terminated; ClientInfo is
// terminated only when shorter than its 128 bytes, a full one has all 128 characters) ------------------
#pragma pack(push, 1)
typedef struct TVelkObjectInfos {
  int32_t nStructSize;
  int32_t nObjectType;
  char strObjectName[31];
  char strOperatorName[31];
  int16_t nAcquisitionType;
  int16_t nTracking;
  int16_t nSpecialPoints;
  int32_t nAbsolute;
  float fGaugeResolution;
  int32_t nZMin;
  int32_t nZMax;
  int32_t nXCount;
  int32_t nYCount;
  float fXStep;
  float fYStep;
  float fZStep;
  float fXOffset;
  float fYOffset;
  float fZOffset;
  char strXAxisName[17];
  char strYAxisName[17];
  char strZAxisName[17];
  int32_t nXUnitCode;
  int32_t nYUnitCode;
  int32_t nZUnitCode;
  char strXUnit[17];
  char strYUnit[17];
  char strZUnit[17];
  int32_t nInverted;
  int16_t nRectified;
  int16_t nSecond;
  int16_t nMinute;
  int16_t nHour;
  int16_t nDay;
  int16_t nMonth;
  int16_t nYear;
  float fAcquisitionLength;
  char ClientInfo[128];
  int16_t nCommentSize;
  float fTSpacing;
  float fTOffset;
  int32_t nTUnitCode;
  char strTUnit[14];
  char strTAxisName[14];
} TVelkObjectInfos;

// Older callers: the first 390 bytes of the current layout.
typedef struct TVelkObjectInfos390 {
  int32_t nStructSize;
  int32_t nObjectType;
  char strObjectName[31];
  char strOperatorName[31];
  int16_t nAcquisitionType;
  int16_t nTracking;
  int16_t nSpecialPoints;
  int32_t nAbsolute;
  float fGaugeResolution;
  int32_t nZMin;
  int32_t nZMax;
  int32_t nXCount;
  int32_t nYCount;
  float fXStep;
  float fYStep;
  float fZStep;
  float fXOffset;
  float fYOffset;
  float fZOffset;
  char strXAxisName[17];
  char strYAxisName[17];
  char strZAxisName[17];
  int32_t nXUnitCode;
  int32_t nYUnitCode;
  int32_t nZUnitCode;
  char strXUnit[17];
  char strYUnit[17];
  char strZUnit[17];
  int32_t nInverted;
  int16_t nRectified;
  int16_t nSecond;
  int16_t nMinute;
  int16_t nHour;
  int16_t nDay;
  int16_t nMonth;
  int16_t nYear;
  float fAcquisitionLength;
  char ClientInfo[128];
  int16_t nCommentSize;
} TVelkObjectInfos390;

// Oldest callers: no unit texts, no series axis.
typedef struct TVelkObjectInfos339 {
  int32_t nStructSize;
  int32_t nObjectType;
  char strObjectName[31];
  char strOperatorName[31];
  int16_t nAcquisitionType;
  int16_t nTracking;
  int16_t nSpecialPoints;
  int32_t nAbsolute;
  float fGaugeResolution;
  int32_t nZMin;
  int32_t nZMax;
  int32_t nXCount;
  int32_t nYCount;
  float fXStep;
  float fYStep;
  float fZStep;
  float fXOffset;
  float fYOffset;
  float fZOffset;
  char strXAxisName[17];
  char strYAxisName[17];
  char strZAxisName[17];
  int32_t nXUnitCode;
  int32_t nYUnitCode;
  int32_t nZUnitCode;
  int32_t nInverted;
  int16_t nRectified;
  int16_t nSecond;
  int16_t nMinute;
  int16_t nHour;
  int16_t nDay;
  int16_t nMonth;
  int16_t nYear;
  float fAcquisitionLength;
  char ClientInfo[128];
  int16_t nCommentSize;
} TVelkObjectInfos339;
#pragma pack(pop)

// Header of a generation-2 record as callers pass it (host byte order). nSize is 12 + payload size;
// when reading, it also states the room the caller's payload buffer has (12 + bytes available).
typedef struct TVelk2RecordHeader {
  int32_t nId;
  int32_t nSize;
  int32_t nIndex;
} TVelk2RecordHeader;

// ---- entry points ----------------------------------------------------------------------------------
int32_t kxOpenStudiable(const char* pszPath, int32_t nMode, int32_t* pnObjectType, uint16_t* pnObjectCount,
                        HVELKFILE* phFile);
int32_t kxOpenStudiableW(const VELKWCHAR* pszPath, int32_t nMode, int32_t* pnObjectType,
                         uint16_t* pnObjectCount, HVELKFILE* phFile);
int32_t kxCloseStudiable(HVELKFILE hFile);
int32_t kxAbortOpsOnStudiable(HVELKFILE hFile);
int32_t kxReadObjectInfos(HVELKFILE hFile, int32_t nObject, void* pInfos);
int32_t kxWriteObjectInfos(HVELKFILE hFile, int32_t nObject, const void* pInfos);
int32_t kxReadObjectComment(HVELKFILE hFile, int32_t nObject, char* pComment);
int32_t kxWriteObjectComment(HVELKFILE hFile, int32_t nObject, const char* pComment);
int32_t kxReadObjectPoints(HVELKFILE hFile, int32_t nObject, int32_t* pPoints);
int32_t kxWriteObjectPoints(HVELKFILE hFile, int32_t nObject, const int32_t* pPoints);

int32_t kxReadObjectInfosWithoutStruct(
    HVELKFILE hFile, int32_t nObject, int32_t* pnObjectType, char* pszObjectName, char* pszOperatorName,
    int16_t* pnAcquisitionType, int16_t* pnTracking, int16_t* pnSpecialPoints, int32_t* pnAbsolute,
    float* pfGaugeResolution, int32_t* pnZMin, int32_t* pnZMax, int32_t* pnXCount, int32_t* pnYCount,
    float* pfXStep, float* pfYStep, float* pfZStep, float* pfXOffset, float* pfYOffset, float* pfZOffset,
    char* pszXAxisName, char* pszYAxisName, char* pszZAxisName, int32_t* pnXUnitCode, int32_t* pnYUnitCode,
    int32_t* pnZUnitCode, int32_t* pnInverted, int16_t* pnRectified, int16_t* pnSecond, int16_t* pnMinute,
    int16_t* pnHour, int16_t* pnDay, int16_t* pnMonth, int16_t* pnYear, float* pfAcquisitionLength,
    char* pszClientInfo, int16_t* pnCommentSize);
int32_t kxWriteObjectInfosWithoutStruct(
    HVELKFILE hFile, int32_t nObject, int32_t nObjectType, const char* pszObjectName,
    const char* pszOperatorName, int16_t nAcquisitionType, int16_t nTracking, int16_t nSpecialPoints,
    int32_t nAbsolute, float fGaugeResolution, int32_t nZMin, int32_t nZMax, int32_t nXCount, int32_t nYCount,
    float fXStep, float fYStep, float fZStep, float fXOffset, float fYOffset, float fZOffset,
    const char* pszXAxisName, const char* pszYAxisName, const char* pszZAxisName, int32_t nXUnitCode,
    int32_t nYUnitCode, int32_t nZUnitCode, int32_t nInverted, int16_t nRectified, int16_t nSecond,
    int16_t nMinute, int16_t nHour, int16_t nDay, int16_t nMonth, int16_t nYear, float fAcquisitionLength,
    const char* pszClientInfo, int16_t nCommentSize);

int32_t kxSaveStudiable(const char* pszPath, int32_t nGeneration, int32_t nObjectType, int32_t nXCount,
                        int32_t nXUnitCode, float fXStep, float fXOffset, int32_t nYCount, int32_t nYUnitCode,
                        float fYStep, float fYOffset, int32_t nZUnitCode, float fZStep, float fZOffset,
                        const int32_t* pPoints, int32_t nNonMeasured);
int32_t kxSaveStudiableW(const VELKWCHAR* pszPath, int32_t nGeneration, int32_t nObjectType, int32_t nXCount,
                         int32_t nXUnitCode, float fXStep, float fXOffset, int32_t nYCount, int32_t nYUnitCode,
                         float fYStep, float fYOffset, int32_t nZUnitCode, float fZStep, float fZOffset,
                         const int32_t* pPoints, int32_t nNonMeasured);
int32_t kxGetFileFormat(const char* pszPath);
int32_t kxGetFileFormatW(const VELKWCHAR* pszPath);

int32_t kxOpenStudiable2(const char* pszPath, int32_t nMode, HVELKFILE* phFile);
int32_t kxOpenStudiable2W(const VELKWCHAR* pszPath, int32_t nMode, HVELKFILE* phFile);
int32_t kxCloseStudiable2(HVELKFILE hFile);
int32_t kxAbortOpsOnStudiable2(HVELKFILE hFile);
int32_t kxReadRecord2(HVELKFILE hFile, void* pRecord);
int32_t kxWriteRecord2(HVELKFILE hFile, const void* pRecord);
int32_t kxReadRecordData2(HVELKFILE hFile, TVelk2RecordHeader* pHeader, void* pData);
int32_t kxWriteRecordData2(HVELKFILE hFile, const TVelk2RecordHeader* pHeader, const void* pData);
int32_t kxGetRecordSize2(HVELKFILE hFile, int32_t nId, int32_t nIndex, int32_t* pnSize);

// ---- the function table --------------------------------------------------------------------------
typedef int32_t (*PFN_kxOpenStudiable)(const char*, int32_t, int32_t*, uint16_t*, HVELKFILE*);
typedef int32_t (*PFN_kxOpenStudiableW)(const VELKWCHAR*, int32_t, int32_t*, uint16_t*, HVELKFILE*);
typedef int32_t (*PFN_kxCloseStudiable)(HVELKFILE);
typedef int32_t (*PFN_kxAbortOpsOnStudiable)(HVELKFILE);
typedef int32_t (*PFN_kxReadObjectInfos)(HVELKFILE, int32_t, void*);
typedef int32_t (*PFN_kxWriteObjectInfos)(HVELKFILE, int32_t, const void*);
typedef int32_t (*PFN_kxReadObjectComment)(HVELKFILE, int32_t, char*);
typedef int32_t (*PFN_kxWriteObjectComment)(HVELKFILE, int32_t, const char*);
typedef int32_t (*PFN_kxReadObjectPoints)(HVELKFILE, int32_t, int32_t*);
typedef int32_t (*PFN_kxWriteObjectPoints)(HVELKFILE, int32_t, const int32_t*);
typedef int32_t (*PFN_kxOpenStudiable2)(const char*, int32_t, HVELKFILE*);
typedef int32_t (*PFN_kxOpenStudiable2W)(const VELKWCHAR*, int32_t, HVELKFILE*);
typedef int32_t (*PFN_kxCloseStudiable2)(HVELKFILE);
typedef int32_t (*PFN_kxAbortOpsOnStudiable2)(HVELKFILE);
typedef int32_t (*PFN_kxReadRecord2)(HVELKFILE, void*);
typedef int32_t (*PFN_kxWriteRecord2)(HVELKFILE, const void*);
typedef int32_t (*PFN_kxReadRecordData2)(HVELKFILE, TVelk2RecordHeader*, void*);
typedef int32_t (*PFN_kxWriteRecordData2)(HVELKFILE, const TVelk2RecordHeader*, const void*);
typedef int32_t (*PFN_kxGetRecordSize2)(HVELKFILE, int32_t, int32_t, int32_t*);
typedef int32_t (*PFN_kxGetFileFormat)(const char*);
typedef int32_t (*PFN_kxGetFileFormatW)(const VELKWCHAR*);
typedef int32_t (*PFN_kxSaveStudiable)(const char*, int32_t, int32_t, int32_t, int32_t, float, float, int32_t,
                                       int32_t, float, float, int32_t, float, float, const int32_t*, int32_t);
typedef int32_t (*PFN_kxSaveStudiableW)(const VELKWCHAR*, int32_t, int32_t, int32_t, int32_t, float, float,
                                        int32_t, int32_t, float, float, int32_t, float, float, const int32_t*,
                                        int32_t);
struct TVelkFunctionTable;
typedef int32_t (*PFN_kxLoadAPI)(int32_t, struct TVelkFunctionTable*);

// One pointer-sized slot per word: the size word, 24 entry points, two empty slots. The caller sets
// nTableSize to sizeof(TVelkFunctionTable) before binding.
typedef struct TVelkFunctionTable {
  intptr_t nTableSize;
  PFN_kxOpenStudiable pfnOpenStudiable;
  PFN_kxOpenStudiableW pfnOpenStudiableW;
  PFN_kxCloseStudiable pfnCloseStudiable;
  PFN_kxAbortOpsOnStudiable pfnAbortOpsOnStudiable;
  PFN_kxReadObjectInfos pfnReadObjectInfos;
  PFN_kxWriteObjectInfos pfnWriteObjectInfos;
  PFN_kxReadObjectComment pfnReadObjectComment;
  PFN_kxWriteObjectComment pfnWriteObjectComment;
  PFN_kxReadObjectPoints pfnReadObjectPoints;
  PFN_kxWriteObjectPoints pfnWriteObjectPoints;
  PFN_kxOpenStudiable2 pfnOpenStudiable2;
  PFN_kxOpenStudiable2W pfnOpenStudiable2W;
  PFN_kxCloseStudiable2 pfnCloseStudiable2;
  PFN_kxAbortOpsOnStudiable2 pfnAbortOpsOnStudiable2;
  PFN_kxReadRecord2 pfnReadRecord2;
  PFN_kxWriteRecord2 pfnWriteRecord2;
  PFN_kxReadRecordData2 pfnReadRecordData2;
  PFN_kxWriteRecordData2 pfnWriteRecordData2;
  PFN_kxGetRecordSize2 pfnGetRecordSize2;
  PFN_kxGetFileFormat pfnGetFileFormat;
  PFN_kxGetFileFormatW pfnGetFileFormatW;
  PFN_kxSaveStudiable pfnSaveStudiable;
  PFN_kxSaveStudiableW pfnSaveStudiableW;
  PFN_kxLoadAPI pfnLoadAPI;
  void* pReserved[2];
} TVelkFunctionTable;

#define VELK_FUNCTION_TABLE_SIZE ((intptr_t)sizeof(TVelkFunctionTable))
#define VELK_API_VERSION 0x1000000

int32_t kxLoadAPI(int32_t nVersion, TVelkFunctionTable* pTable);

#ifdef __cplusplus
}  // extern "C"

static_assert(sizeof(TVelkObjectInfos) == 430, "layout 430");
static_assert(sizeof(TVelkObjectInfos390) == 390, "layout 390");
static_assert(sizeof(TVelkObjectInfos339) == 339, "layout 339");
static_assert(sizeof(TVelk2RecordHeader) == 12, "record header");
static_assert(sizeof(TVelkFunctionTable) == 27 * sizeof(void*), "one slot per word");
#endif

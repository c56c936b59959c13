// The object information structure exchanged with callers: its three layouts, the unit families of
// the format, and the conversions between the structure and the 512-byte object header.
#pragma once

#include <cstdint>

#include "VelkAPI.h"
#include "VelkHeader.h"

// Unit lookup. ParseVelkUnit reads a fixed-width field (trimmed, compared without regard to case) and
// gives the family code and the factor to the family's reference unit; false when the text is not in
// the table. GetVelkUnitName gives the first unit of a family with exactly that factor, "unknown" when
// there is none, null for a code outside 0 to 14.
bool ParseVelkUnit(const char* pField, int nWidth, int32_t& nCode, double& dFactor);
const char* GetVelkUnitName(int32_t nCode, double dFactor);
inline constexpr int32_t kVelkUnitFamilyCount = 15;

// Header to structure of layout 430 (nStructSize kept) and back; 1, or 0 on failure.
int32_t VelkHeaderToInfos(const TVelkHeader& h, TVelkObjectInfos& infos);
int32_t InfosToVelkHeader(const TVelkObjectInfos& infos, TVelkHeader& h);

void InfosV339ToV430(const TVelkObjectInfos339& src, TVelkObjectInfos& dst);
void InfosV430ToV339(const TVelkObjectInfos& src, TVelkObjectInfos339& dst);
void InfosV390ToV430(const TVelkObjectInfos390& src, TVelkObjectInfos& dst);
void InfosV430ToV390(const TVelkObjectInfos& src, TVelkObjectInfos390& dst);

// Builds a structure from plain values for a one-call save; 1, or 0 when the arguments cannot make a
// valid object (no points, unknown type, non-measured points not following the marker convention).
int32_t FillObjectInfos(TVelkObjectInfos* pInfos, int32_t nObjectType, int32_t nXCount, int32_t nXUnitCode,
                        float fXStep, float fXOffset, int32_t nYCount, int32_t nYUnitCode, float fYStep,
                        float fYOffset, int32_t nZUnitCode, float fZStep, float fZOffset, const int32_t* pPoints,
                        int32_t nNonMeasured);

// The non-measured marker convention: the marker is the minimum, the lowest valid value is exactly
// two above it and nothing lies in between. 1 with the marker and the range when the points follow
// it, else 0.
int32_t CheckNonMeasuredConvention(const int32_t* pPoints, int64_t nCount, int32_t& nMarker, int32_t& nZMin,
                                   int32_t& nZMax);

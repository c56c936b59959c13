// The two exported functions of the probe-point writer library (KXCVelk): prepare a single-object
// generation-1 header and a destination, then write files of 16-bit points with it.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// 1, or 0 when the arguments cannot describe a readable object (counts below 1 or too many points,
// object type outside 1 to 6, negative or non-finite steps, no path). The fifth argument is ignored.
int32_t InitEnteteVelkForWrite(int32_t nObjectType, int32_t nXCount, int32_t nYCount, double dXStep,
                               double dUnused, double dZStep, int32_t nZMin, int32_t nZMax, const char* pszPath);
// Writes nXCount x nYCount points and the comment (null or empty for none); 1, or 0 on failure, in
// which case the file at the path is left as it was.
int32_t SavePoints(const int16_t* pPoints, const char* pszComment);

typedef int32_t (*PFN_InitEnteteVelkForWrite)(int32_t, int32_t, int32_t, double, double, double, int32_t, int32_t,
                                              const char*);
typedef int32_t (*PFN_SavePoints)(const int16_t*, const char*);

#ifdef __cplusplus
}
#endif

// The KXCVelk shared library: the probe-point writer, one prepared header per loaded library.
#include "KXCVelk.h"

#include "VelkProbeWriter.h"

namespace {

// Passes the two exported C calls to one writer, built on the first call and kept between calls,
// so that a save finds the header and path prepared earlier.
CVelkProbeWriter& Writer() {
  static CVelkProbeWriter writer;
  return writer;
}

}  // namespace

extern "C" int32_t InitEnteteVelkForWrite(int32_t nObjectType, int32_t nXCount, int32_t nYCount, double dXStep,
                                          double dUnused, double dZStep, int32_t nZMin, int32_t nZMax,
                                          const char* pszPath) {
  try {
    return Writer().InitEnteteVelkForWrite(nObjectType, nXCount, nYCount, dXStep, dUnused, dZStep, nZMin, nZMax,
                                           pszPath);
  } catch (...) {
    // No exception may cross the C interface, so the caller gets 0 instead.
    return 0;
  }
}

extern "C" int32_t SavePoints(const int16_t* pPoints, const char* pszComment) {
  try {
    return Writer().SavePoints(pPoints, pszComment);
  } catch (...) {
    return 0;
  }
}

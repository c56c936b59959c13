// The probe-point writer behind the KXCVelk library: one prepared header and one destination per
// instance (the library holds one), shared by its callers under a lock.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "CString.h"
#include "VelkHeader.h"

class CVelkProbeWriter {
 public:
  int32_t InitEnteteVelkForWrite(int32_t nObjectType, int32_t nXCount, int32_t nYCount, double dXStep,
                                 double dUnused, double dZStep, int32_t nZMin, int32_t nZMax, const char* pszPath);
  int32_t SavePoints(const int16_t* pPoints, const char* pszComment);

 private:
  std::mutex m_lock;
  std::unique_ptr<TVelkHeader> m_pHeader;
  CString m_strPath;
};

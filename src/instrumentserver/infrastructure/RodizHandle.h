// The 32-bit value that names an open object of the instrument server.
#pragma once

#include "AmbruleExport.h"

class AMBRULE_API CRodizHandle {
 public:
  CRodizHandle() = default;
  CRodizHandle(LONG lValue) : m_lValue(lValue) {}  // NOLINT: handles and values convert freely
  LONG MakeNewValue();
  bool operator==(const CRodizHandle& other) const { return m_lValue == other.m_lValue; }
  bool operator!=(const CRodizHandle& other) const { return m_lValue != other.m_lValue; }
  operator LONG() const { return m_lValue; }

 private:
  LONG m_lValue = 0;
};

inline DWORD HashKey(const CRodizHandle& h) { return static_cast<DWORD>(static_cast<LONG>(h) >> 4); }

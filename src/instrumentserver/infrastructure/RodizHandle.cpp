#include "RodizHandle.h"

#include <atomic>

LONG CRodizHandle::MakeNewValue() {
  static std::atomic<LONG> s_lNext{0};
  LONG v;
  do {
    v = ++s_lNext;  // 0 is the empty handle: skipped when the counter wraps
  } while (v == 0);
  m_lValue = v;
  return v;
}

#include "RodizHandle.h"

#include "DateTime.h"
#include "Sync.h"

LONG CRodizHandle::MakeNewValue() {
  // Tick counts in milliseconds, never the same value twice in a row: a second handle made within
  // the same millisecond waits for the next one.
  static CCriticalSection* s_pSection = new CCriticalSection();
  static LONG s_lLast = 0;
  CSingleLock lock(s_pSection, TRUE);
  LONG v;
  for (;;) {
    v = static_cast<LONG>(GetTickCount());
    if (v != s_lLast && v != 0) break;
    Sleep(1);
  }
  s_lLast = v;
  m_lValue = v;
  return v;
}

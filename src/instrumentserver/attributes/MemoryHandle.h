// Pointers passed as plain values inside one process, through a locked map; and the named mutex
// that tells whether a program instance is the first one.
#pragma once

#include <memory>

#include "AmbruleExport.h"
#include "Map.h"
#include "Sync.h"

class CAttribute;

// CMap with its operations under a lock of its own.
template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
class CThreadSafeMap : public CMap<KEY, ARG_KEY, VALUE, ARG_VALUE> {
 public:
  CThreadSafeMap() : CMap<KEY, ARG_KEY, VALUE, ARG_VALUE>(10), m_pCS(new CCriticalSection) {
    this->InitHashTable(17, FALSE);
  }
  ~CThreadSafeMap() override { delete m_pCS; }
  BOOL Lookup(ARG_KEY key, VALUE& value) const {
    CSingleLock lock(m_pCS, TRUE);
    return CMap<KEY, ARG_KEY, VALUE, ARG_VALUE>::Lookup(key, value);
  }
  void SetAt(ARG_KEY key, ARG_VALUE value) {
    CSingleLock lock(m_pCS, TRUE);
    CMap<KEY, ARG_KEY, VALUE, ARG_VALUE>::SetAt(key, value);
  }
  BOOL RemoveKey(ARG_KEY key) {
    CSingleLock lock(m_pCS, TRUE);
    return CMap<KEY, ARG_KEY, VALUE, ARG_VALUE>::RemoveKey(key);
  }

 private:
  CCriticalSection* m_pCS;
};

class AMBRULE_API CMemoryHandle {
 public:
  explicit CMemoryHandle(void* pPointer);  // the owner
  CMemoryHandle(const CMemoryHandle& other) : m_lValue(other.m_lValue) {}
  explicit CMemoryHandle(const CAttribute& attribute);
  ~CMemoryHandle();
  CMemoryHandle& operator=(const CMemoryHandle& other);
  void* GetPointer() const;
  void UpdatePointer(void* pPointer);
  operator LONG_PTR() const { return m_lValue; }
  BOOL IsOwner() const { return m_bOwner; }

  static CThreadSafeMap<LONG_PTR, LONG_PTR, void*, void*>& Map();

 private:
  LONG_PTR m_lValue;
  BOOL m_bOwner = FALSE;
};

class AMBRULE_API CAppMutex {
 public:
  CAppMutex();  // named after the calling program's file name
  explicit CAppMutex(const CString& strName);
  CAppMutex(const CAppMutex&) = default;  // copies share the mutex and its lock
  CAppMutex& operator=(const CAppMutex&) = default;
  virtual ~CAppMutex() = default;
  BOOL IsLocked() const { return m_pState && m_pState->lock.IsLocked(); }

 private:
  struct TState {
    explicit TState(const CString& strName) : mutex(FALSE, strName), lock(&mutex, FALSE) { lock.Lock(0); }
    ~TState() {
      if (lock.IsLocked()) lock.Unlock();
    }
    CMutex mutex;
    CSingleLock lock;
  };
  CString m_strName;
  std::shared_ptr<TState> m_pState;  // released once, after the last copy
};

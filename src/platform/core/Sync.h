// Synchronisation: interlocked operations, Sleep, waitable handles (events, mutexes, threads) with
// WaitForSingleObject / WaitForMultipleObjects, Win32 critical sections, and the MFC classes
// CSyncObject, CCriticalSection, CMutex, CEvent and CSingleLock.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "CString.h"
#include "WinError.h"
#include "WinTypes.h"

typedef void* PVOID;

// ---- interlocked operations (sequentially consistent) --------------------------------------------

inline LONG InterlockedIncrement(LONG volatile* p) { return __atomic_add_fetch(p, 1, __ATOMIC_SEQ_CST); }
inline LONG InterlockedDecrement(LONG volatile* p) { return __atomic_sub_fetch(p, 1, __ATOMIC_SEQ_CST); }
inline LONG InterlockedExchange(LONG volatile* p, LONG v) { return __atomic_exchange_n(p, v, __ATOMIC_SEQ_CST); }
inline LONG InterlockedExchangeAdd(LONG volatile* p, LONG v) { return __atomic_fetch_add(p, v, __ATOMIC_SEQ_CST); }
// Stores exchange when *p equals comparand; returns the previous value either way.
inline LONG InterlockedCompareExchange(LONG volatile* p, LONG exchange, LONG comparand) {
  __atomic_compare_exchange_n(p, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return comparand;
}
inline LONGLONG InterlockedIncrement64(LONGLONG volatile* p) { return __atomic_add_fetch(p, 1, __ATOMIC_SEQ_CST); }
inline LONGLONG InterlockedDecrement64(LONGLONG volatile* p) { return __atomic_sub_fetch(p, 1, __ATOMIC_SEQ_CST); }
inline LONGLONG InterlockedExchange64(LONGLONG volatile* p, LONGLONG v) {
  return __atomic_exchange_n(p, v, __ATOMIC_SEQ_CST);
}
inline LONGLONG InterlockedCompareExchange64(LONGLONG volatile* p, LONGLONG exchange, LONGLONG comparand) {
  __atomic_compare_exchange_n(p, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return comparand;
}
inline PVOID InterlockedExchangePointer(PVOID volatile* p, PVOID v) {
  return __atomic_exchange_n(p, v, __ATOMIC_SEQ_CST);
}
inline PVOID InterlockedCompareExchangePointer(PVOID volatile* p, PVOID exchange, PVOID comparand) {
  __atomic_compare_exchange_n(p, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return comparand;
}

// Sleep(0) gives up the rest of the time slice.
void Sleep(DWORD dwMilliseconds);

// ---- waitable handles ----------------------------------------------------------------------------

// WAIT_OBJECT_0 + index, WAIT_TIMEOUT, or WAIT_FAILED (ERROR_INVALID_HANDLE) for a handle that is not
// a live event, mutex or thread of this process.
DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds);
DWORD WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll, DWORD dwMilliseconds);
BOOL CloseHandle(HANDLE hObject);

// lpEventAttributes is ignored. A name makes objects of one process share the same event; events are
// not shared between processes.
HANDLE CreateEvent(LPVOID lpEventAttributes, BOOL bManualReset, BOOL bInitialState, LPCTSTR lpName);
BOOL SetEvent(HANDLE hEvent);
BOOL ResetEvent(HANDLE hEvent);
// Releases the threads waiting now (one for an auto-reset event) and leaves the event reset.
BOOL PulseEvent(HANDLE hEvent);

// Re-entrant for the owning thread. A named mutex is also exclusive between processes of the same
// user (a lock file in the private temporary folder); opening an existing name sets
// ERROR_ALREADY_EXISTS.
HANDLE CreateMutex(LPVOID lpMutexAttributes, BOOL bInitialOwner, LPCTSTR lpName);
BOOL ReleaseMutex(HANDLE hMutex);  // ERROR_NOT_OWNER when the caller does not own it

// The core's waitable objects live behind HANDLE values. Their state is guarded by one lock; a
// change that can satisfy a waiter is made under QWaitStateLock() and followed by QNotifyWaiters().
class QWaitable {
 public:
  virtual ~QWaitable() = default;
  // Under the wait lock: whether a wait by thread tid that began at generation gen is satisfied now.
  virtual bool QIsReady(DWORD tid, std::uint64_t gen) = 0;
  // Under the wait lock, after QIsReady returned true: take the object (reset an auto-reset event,
  // own a mutex).
  virtual void QAcquire(DWORD tid, std::uint64_t gen) = 0;
  // True while readiness can change without a notification (a lock held by another process).
  virtual bool QNeedsPolling() const { return false; }
  int m_nWaiters = 0;  // waits in progress, under the wait lock
};
std::unique_lock<std::mutex> QWaitStateLock();
void QNotifyWaiters();
// Releases the wait lock until QNotifyWaiters is called (or spuriously), then takes it again.
void QWaitForChange(std::unique_lock<std::mutex>& lock);
// The current pulse generation (under the wait lock).
std::uint64_t QWaitGeneration();
HANDLE QRegisterWaitable(std::shared_ptr<QWaitable> object);
std::shared_ptr<QWaitable> QLookupWaitable(HANDLE h);

// ---- Win32 critical sections (recursive) ---------------------------------------------------------

struct CRITICAL_SECTION {
  void* m_pImpl;
};
typedef CRITICAL_SECTION* LPCRITICAL_SECTION;
void InitializeCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
void DeleteCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
void EnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
void LeaveCriticalSection(LPCRITICAL_SECTION lpCriticalSection);

// ---- MFC synchronisation classes -----------------------------------------------------------------

class CSyncObject {
 public:
  explicit CSyncObject(LPCTSTR pstrName);
  virtual ~CSyncObject();
  CSyncObject(const CSyncObject&) = delete;
  CSyncObject& operator=(const CSyncObject&) = delete;

  operator HANDLE() const { return m_hObject; }
  // Waits on m_hObject; TRUE when acquired within the time-out (ms, INFINITE).
  virtual BOOL Lock(DWORD dwTimeout = INFINITE);
  virtual BOOL Unlock() = 0;
  virtual BOOL Unlock(LONG /*lCount*/, LPLONG /*lpPrevCount*/ = nullptr) { return TRUE; }

  HANDLE m_hObject;
};

// Recursive, as Win32 critical sections are.
class CCriticalSection : public CSyncObject {
 public:
  CCriticalSection();
  ~CCriticalSection() override;

  BOOL Lock();
  BOOL Lock(DWORD dwTimeout) override;
  BOOL Unlock() override;

 private:
  std::recursive_timed_mutex m_sect;
};

class CMutex : public CSyncObject {
 public:
  CMutex(BOOL bInitiallyOwn = FALSE, LPCTSTR lpszName = nullptr, LPVOID lpsaAttribute = nullptr);
  ~CMutex() override;
  BOOL Unlock() override;
};

class CEvent : public CSyncObject {
 public:
  CEvent(BOOL bInitiallyOwn = FALSE, BOOL bManualReset = FALSE, LPCTSTR lpszName = nullptr,
         LPVOID lpsaAttribute = nullptr);
  ~CEvent() override;

  BOOL SetEvent();
  BOOL PulseEvent();
  BOOL ResetEvent();
  BOOL Unlock() override { return TRUE; }
};

class CSingleLock {
 public:
  explicit CSingleLock(CSyncObject* pObject, BOOL bInitialLock = FALSE);
  ~CSingleLock();
  CSingleLock(const CSingleLock&) = delete;
  CSingleLock& operator=(const CSingleLock&) = delete;

  BOOL Lock(DWORD dwTimeOut = INFINITE);
  BOOL Unlock();
  BOOL Unlock(LONG lCount, LPLONG lPrevCount = nullptr);
  BOOL IsLocked() const { return m_bAcquired; }

 protected:
  CSyncObject* m_pObject;
  HANDLE m_hObject;
  BOOL m_bAcquired;
};

// Worker threads that can be aborted, and critical sections inside which they never are.
//
// Threads here cannot be stopped and redirected from outside, so both aborts are cooperative: the
// pending abort is thrown on the target thread itself at its next abort check, wake-up from a wait
// or suspension, or release of its last CRodizCriticalSection; a hard abort also ends the wait the
// thread is in by throwing there instead of returning.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "AmbruleExport.h"
#include "Exceptions.h"
#include "List.h"
#include "Thread.h"

class CRodizContext;
class CReqListFilter;

class AMBRULE_API CAbortException : public CException {
  DECLARE_DYNAMIC(CAbortException)
 public:
  CAbortException() = default;
};

class AMBRULE_API CRodizThread : public CWinThread {
 public:
  explicit CRodizThread(LPVOID pThreadParam);
  ~CRodizThread() override;

  BOOL Start();
  void Stop();
  BOOL Stopped() const { return m_bStopped; }
  BOOL Suspended() const { return m_lSuspendCount > 0; }
  LPVOID GetThreadParam() const { return m_pThreadParam; }
  void SetThreadParam(LPVOID p) { m_pThreadParam = p; }

  BOOL SoftAbort();
  BOOL Abort();
  BOOL WaitToTerminate(DWORD dwTimeout);
  void SignalWakeup();

  virtual DWORD SuspendThread(CRodizContext* pContext);
  virtual DWORD ResumeThread();
  virtual BOOL CheckMatchingThread(LPVOID /*p*/, const CReqListFilter& /*filter*/) { return FALSE; }
  virtual void ClearThreadData() {}
  virtual void LockThreadData() {}
  virtual void UnlockThreadData() {}
  using CWinThread::Run;  // the thread's own loop, beside the worker's Run(parameter) below

  static CRodizThread* GetThread();
  static void CheckAbort();
  static CRodizThread* SuspendCurrentThread(CRodizContext* pContext);
  static void ClearCurrentThreadData();
  static BOOL WaitOnEvent(CEvent& event, DWORD dwTimeout);
  static void SetLocale(WORD wLanguage);

  static CList<CRodizThread*, CRodizThread*> m_ThreadList;
  static CCriticalSection m_ThreadListCS;

  // used by CRodizCriticalSection on the calling thread
  void IncrementLockCount();
  void DecrementLockCount();  // throws a pending abort when the last section is released
  LONG GetLockCount() const { return m_lLockCount; }

 protected:
  void ThreadSleep(DWORD dwMilliseconds);
  LPVOID m_pThreadData = nullptr;  // deleted with the object

 private:
  virtual UINT Run(LPVOID pThreadParam) = 0;
  virtual void RunStop(LPVOID /*pThreadParam*/) {}
  static UINT m_StartProc(LPVOID pParam);
  [[noreturn]] static void ThrowException();
  void CheckAbortHere();

  LPVOID m_pThreadParam;
  LONG m_lLockCount = 0;
  // seq_cst: the aborting thread sets the flag then reads the waited event, the target records
  // the event then reads the flag; one of the two always sees the other
  std::atomic<BOOL> m_bAbortPending{FALSE};
  std::atomic<BOOL> m_bHardAbort{FALSE};
  LONG m_lSuspendCount = 0;
  std::atomic<BOOL> m_bStopped{FALSE};
  std::atomic<CEvent*> m_pWaitedEvent{nullptr};
  CEvent m_TerminationEvent{FALSE, TRUE};
  std::mutex m_SuspendMutex;  // suspension is a wait of the thread on itself
  std::condition_variable m_SuspendCond;
};

class AMBRULE_API CRodizCriticalSection : public CCriticalSection {
 public:
  BOOL Lock(DWORD dwTimeout = INFINITE) override;
  BOOL Unlock() override;

 private:
  int m_nLockCount = 0;
};

class AMBRULE_API CSingleWorkerThreadInterface {
 public:
  virtual ~CSingleWorkerThreadInterface() = default;
  virtual UINT RunWorker() = 0;
  virtual void StopWorkerThread() {}
};

class AMBRULE_API CSingleWorkerThread : public CRodizThread {
 public:
  explicit CSingleWorkerThread(CSingleWorkerThreadInterface* pWorker);

 private:
  UINT Run(LPVOID pThreadParam) override;
  void RunStop(LPVOID pThreadParam) override;
};

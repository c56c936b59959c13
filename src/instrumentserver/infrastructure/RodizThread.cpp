/*
 * Runs a worker's Run on its own thread and lets other threads pause, wake, stop or abort it.
 * m_StartProc stores the object in a thread-local pointer, which the static helpers use to find
 * the calling thread's object. Abort and SoftAbort throw nothing themselves: they set flags and
 * call SignalWakeup, and CheckAbortHere throws later on the target, once its lock count is zero.
 * CRodizCriticalSection keeps that count, so a held section puts the throw off until its release.
 */
#include "RodizThread.h"

#include <clocale>

#include "LogEvent.h"

IMPLEMENT_DYNAMIC(CAbortException, CException)

CList<CRodizThread*, CRodizThread*> CRodizThread::m_ThreadList(10);
CCriticalSection CRodizThread::m_ThreadListCS;

namespace {
// Null on a thread that did not enter through m_StartProc, and again once Run has ended, so users
// of GetThread have to test it.
thread_local CRodizThread* t_pCurrentThread = nullptr;
}  // namespace

CRodizThread::CRodizThread(LPVOID pThreadParam)
    : CWinThread(&CRodizThread::m_StartProc, this), m_pThreadParam(pThreadParam) {
  CSingleLock lock(&m_ThreadListCS, TRUE);
  m_ThreadList.AddTail(this);
}

CRodizThread::~CRodizThread() {
  {
    CSingleLock lock(&m_ThreadListCS, TRUE);
    if (POSITION pos = m_ThreadList.Find(this)) m_ThreadList.RemoveAt(pos);
  }
  ::operator delete(m_pThreadData);
}

UINT CRodizThread::m_StartProc(LPVOID pParam) {
  auto* pThread = static_cast<CRodizThread*>(pParam);
  t_pCurrentThread = pThread;
  UINT nResult = 0;
  try {
    nResult = pThread->Run(pThread->m_pThreadParam);
  } catch (...) {
    nResult = 0;  // an abort or any other escape ends the thread with 0
  }
  pThread->m_bStopped = TRUE;
  t_pCurrentThread = nullptr;
  // Set after m_bStopped, so a waiter released by this event already reads Stopped() as true.
  pThread->m_TerminationEvent.SetEvent();
  return nResult;
}

BOOL CRodizThread::Start() {
  {
    std::lock_guard<std::mutex> lock(m_SuspendMutex);
    m_lSuspendCount = 0;
  }
  return CreateThread(0, 0, nullptr);
}

void CRodizThread::Stop() {
  // The flag goes first, so that code woken by RunStop already sees the stop. Nothing here waits
  // for the thread to end.
  m_bStopped = TRUE;
  RunStop(m_pThreadParam);
}

CRodizThread* CRodizThread::GetThread() { return t_pCurrentThread; }

void CRodizThread::ThrowException() {
  {
    CDebugEvent ev("CRodizThread::", 22, "ThrowException", 2);
    ev.endline();
  }
  throw CAbortException();
}

void CRodizThread::CheckAbortHere() {
  // The flags are cleared before the throw, so one request throws once and a further check during
  // unwinding does not throw it again.
  if (m_lLockCount == 0 && m_bAbortPending) {
    m_bAbortPending = FALSE;
    m_bHardAbort = FALSE;
    ThrowException();
  }
}

void CRodizThread::CheckAbort() {
  if (CRodizThread* p = GetThread()) p->CheckAbortHere();
}

BOOL CRodizThread::SoftAbort() {
  {
    CDebugEvent ev("CRodizThread::", 22, "SoftAbort", 2);
    ev << static_cast<const void*>(m_hThread);
    ev.endline();
  }
  m_bAbortPending = TRUE;
  SignalWakeup();
  return TRUE;
}

BOOL CRodizThread::Abort() {
  {
    CDebugEvent ev("CRodizThread::", 22, "Abort", 2);
    ev.endline();
  }
  m_bAbortPending = FALSE;
  // FALSE on this path still leaves an abort pending, without the hard flag being set; FALSE for a
  // stopped thread leaves none.
  if (m_lLockCount != 0) {
    m_bAbortPending = TRUE;  // thrown when the target releases its last section
    return FALSE;
  }
  if (m_bStopped) return FALSE;
  // Delivered on the target at its next wait, wake-up or check, where it throws.
  m_bHardAbort = TRUE;
  m_bAbortPending = TRUE;
  SignalWakeup();
  return TRUE;
}

void CRodizThread::SignalWakeup() {
  // The waited event itself is set, so after a soft abort WaitOnEvent returns TRUE as if the event
  // had been signalled.
  if (CEvent* pEvent = m_pWaitedEvent) pEvent->SetEvent();
  std::lock_guard<std::mutex> lock(m_SuspendMutex);
  if (m_lSuspendCount > 1) m_lSuspendCount = 1;
  if (m_lSuspendCount > 0) {
    m_lSuspendCount = 0;
    m_SuspendCond.notify_all();
  }
}

DWORD CRodizThread::SuspendThread(CRodizContext* /*pContext*/) {
  std::unique_lock<std::mutex> lock(m_SuspendMutex);
  const DWORD dwPrevious = static_cast<DWORD>(m_lSuspendCount++);
  // Only the thread itself can stop running here; from elsewhere the count is all that changes.
  if (GetThread() == this) m_SuspendCond.wait(lock, [this] { return m_lSuspendCount <= 0; });
  return dwPrevious;
}

DWORD CRodizThread::ResumeThread() {
  CSingleLock listLock(&m_ThreadListCS, TRUE);
  std::lock_guard<std::mutex> lock(m_SuspendMutex);
  // Surplus calls leave no credit against a later suspension. Two suspensions need two calls,
  // which return 2 and then 1; the second wakes the thread.
  if (m_lSuspendCount <= 0) return 0;
  const DWORD dwPrevious = static_cast<DWORD>(m_lSuspendCount--);
  if (m_lSuspendCount == 0) m_SuspendCond.notify_all();
  return dwPrevious;
}

CRodizThread* CRodizThread::SuspendCurrentThread(CRodizContext* pContext) {
  CRodizThread* p = GetThread();
  if (!p) return nullptr;
  p->SuspendThread(pContext);
  p->CheckAbortHere();
  return p;
}

void CRodizThread::ClearCurrentThreadData() {
  if (CRodizThread* p = GetThread()) p->ClearThreadData();
}

BOOL CRodizThread::WaitOnEvent(CEvent& event, DWORD dwTimeout) {
  CRodizThread* p = GetThread();
  if (!p) return event.Lock(dwTimeout);
  // A hard abort throws before the event is touched; a soft one stays pending and only skips the
  // wait below.
  if (p->m_bHardAbort) p->CheckAbortHere();
  // Recorded before the pending flag is read, so an abort that comes just before the wait is not
  // lost (it would otherwise stall the thread for the whole time-out).
  p->m_pWaitedEvent = &event;
  const BOOL bResult = p->m_bAbortPending ? TRUE : event.Lock(dwTimeout);
  p->m_pWaitedEvent = nullptr;
  if (p->m_bHardAbort) p->CheckAbortHere();  // a hard abort ends the wait by throwing
  return bResult;
}

void CRodizThread::SetLocale(WORD /*wLanguage*/) {
  // Numbers and texts of this library are locale-independent; the language is only recorded by
  // the caller's own settings.
}

BOOL CRodizThread::WaitToTerminate(DWORD dwTimeout) {
  if (!m_TerminationEvent.Lock(dwTimeout)) return FALSE;
  for (;;) {
    DWORD dwCode = 0;
    // The event is set from inside the thread, shortly before it really ends, so the exit code is
    // polled as well. This polling is not counted in dwTimeout.
    if (!GetExitCodeThread(m_hThread, &dwCode) || dwCode != STILL_ACTIVE) return TRUE;
    Sleep(1);
  }
}

void CRodizThread::ThreadSleep(DWORD dwMilliseconds) {
  if (m_bStopped) return;
  // The odd part is slept first, then slices of 500: 1250 ms is 250 + 500 + 500, with the stop
  // flag read before each slice.
  Sleep(dwMilliseconds % 500);
  for (DWORD n = dwMilliseconds / 500; n > 0 && !m_bStopped; --n) Sleep(500);
}

void CRodizThread::IncrementLockCount() { InterlockedIncrement(&m_lLockCount); }

void CRodizThread::DecrementLockCount() {
  if (InterlockedDecrement(&m_lLockCount) == 0) CheckAbortHere();
}

BOOL CRodizCriticalSection::Lock(DWORD /*dwTimeout*/) {
  if (CRodizThread* p = CRodizThread::GetThread()) p->IncrementLockCount();
  // Entered after the count went up, so an abort that arrives while the thread is blocked here is
  // also put off.
  CCriticalSection::Lock();
  ++m_nLockCount;
  return TRUE;
}

BOOL CRodizCriticalSection::Unlock() {
  if (m_nLockCount <= 0) return FALSE;
  --m_nLockCount;
  // Left before the count goes down, because DecrementLockCount may throw and the section must be
  // free by then.
  CCriticalSection::Unlock();
  if (CRodizThread* p = CRodizThread::GetThread()) p->DecrementLockCount();
  return TRUE;
}

CSingleWorkerThread::CSingleWorkerThread(CSingleWorkerThreadInterface* pWorker) : CRodizThread(pWorker) {
  m_bAutoDelete = FALSE;
}

UINT CSingleWorkerThread::Run(LPVOID pThreadParam) {
  // The constructor made the void pointer from this interface type, so a parameter given through
  // SetThreadParam must have the same type.
  return static_cast<CSingleWorkerThreadInterface*>(pThreadParam)->RunWorker();
}

void CSingleWorkerThread::RunStop(LPVOID pThreadParam) {
  static_cast<CSingleWorkerThreadInterface*>(pThreadParam)->StopWorkerThread();
}

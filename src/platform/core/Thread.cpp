/*
 * Runs CWinThread objects on detached POSIX threads and makes their end waitable through a handle.
 * The CWinThread, the handle table and the running thread share one QThreadState, so the outcome
 * outlives whichever of them goes first. CreateThread registers the state and starts
 * QThreadStart::Entry, which publishes its id, waits until it is no longer suspended, runs the
 * procedure or the virtual methods, and finally marks the state finished. The state changes under
 * the wait lock of Sync.cpp, with a notification where another thread may be waiting for the
 * change.
 */
#include "Thread.h"

#include <limits.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "FileSystem.h"

struct QThreadState : public QWaitable {
  bool QIsReady(DWORD, std::uint64_t) override { return m_finished; }
  void QAcquire(DWORD, std::uint64_t) override {}

  // all under the wait lock
  bool m_finished = false;
  DWORD m_exitCode = STILL_ACTIVE;
  DWORD m_tid = 0;
  // While this is above 0, a new thread stays in Entry's wait loop; once m_running is set it has
  // no further effect.
  int m_suspendCount = 0;
  bool m_running = false;
  bool m_orphaned = false;  // the object was deleted before the thread ever ran
};

namespace {

// Set only while Entry runs the thread's own code, so it is null on threads not started here.
thread_local CWinThread* t_currentThread = nullptr;

// Thrown by AfxEndThread and caught in Entry, so the thread's stack unwinds and its destructors
// run.
struct ThreadExit {
  UINT code;
  BOOL bDelete;
};

}  // namespace

// Carries the arguments into the new thread. Entry takes ownership of it; if pthread_create fails,
// CreateThread deletes it instead.
struct QThreadStart {
  CWinThread* self;
  std::shared_ptr<QThreadState> state;

  static void* Entry(void* arg) {
    std::unique_ptr<QThreadStart> start(static_cast<QThreadStart*>(arg));
    CWinThread* self = start->self;
    std::shared_ptr<QThreadState> st = start->state;
    const DWORD tid = GetCurrentThreadId();
    {
      auto lk = QWaitStateLock();
      self->m_nThreadID = tid;
      st->m_tid = tid;
    }
    QNotifyWaiters();
    {
      auto lk = QWaitStateLock();
      while (st->m_suspendCount > 0 && !st->m_orphaned) QWaitForChange(lk);
      // An orphaned thread must not touch self, which is already deleted. It still marks the state
      // finished, so that waits in progress end.
      if (st->m_orphaned) {
        st->m_exitCode = 0;
        st->m_finished = true;
        lk.unlock();
        QNotifyWaiters();
        return nullptr;
      }
      // Set in the same hold of the lock as the orphan check. The destructor therefore finds
      // either a thread it can still turn away or one that is already running.
      st->m_running = true;
    }

    t_currentThread = self;
    UINT code = 0;
    BOOL bDelete = TRUE;
    try {
      if (self->m_pfnThreadProc != nullptr)
        code = self->m_pfnThreadProc(self->m_pThreadParams);
      else if (!self->InitInstance())
        code = static_cast<UINT>(self->ExitInstance());
      else
        code = static_cast<UINT>(self->Run());
    } catch (const ThreadExit& e) {
      code = e.code;
      bDelete = e.bDelete;
    }
    t_currentThread = nullptr;
    // As with Win32, the handle is signalled only once the thread is done with its object.
    if (bDelete) self->Delete();
    {
      auto lk = QWaitStateLock();
      st->m_exitCode = code;
      st->m_finished = true;
    }
    QNotifyWaiters();
    return nullptr;
  }
};

CWinThread::CWinThread() = default;

CWinThread::CWinThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam)
    : m_pfnThreadProc(pfnThreadProc), m_pThreadParams(pParam) {}

// A thread that never got to run is told to leave, and the notification wakes it from its
// suspended wait. Closing the handle does not disturb waits already in progress.
CWinThread::~CWinThread() {
  if (m_state) {
    bool notify = false;
    {
      auto lk = QWaitStateLock();
      if (!m_state->m_running && !m_state->m_finished) {
        m_state->m_orphaned = true;
        notify = true;
      }
    }
    if (notify) QNotifyWaiters();
  }
  if (m_hThread != nullptr) CloseHandle(m_hThread);
}

void CWinThread::Delete() {
  if (m_bAutoDelete) delete this;
}

BOOL CWinThread::CreateThread(DWORD dwCreateFlags, UINT nStackSize, LPVOID) {
  // m_state stays set after the thread has ended, so an object starts at most one thread
  // successfully.
  if (m_state) {
    SetLastError(ERROR_INVALID_PARAMETER);  // already started
    return FALSE;
  }
  auto st = std::make_shared<QThreadState>();
  st->m_suspendCount = (dwCreateFlags & CREATE_SUSPENDED) ? 1 : 0;
  m_state = st;
  // Registered before the thread exists, because a thread that runs at once may already use
  // m_hThread or delete the object.
  m_hThread = QRegisterWaitable(st);

  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  if (nStackSize > 0)
    pthread_attr_setstacksize(&attr, std::max<size_t>(nStackSize, static_cast<size_t>(PTHREAD_STACK_MIN)));
  auto* start = new QThreadStart{this, st};
  pthread_t th;
  const int rc = pthread_create(&th, &attr, &QThreadStart::Entry, start);
  pthread_attr_destroy(&attr);
  // Undoes the registration, so the object is as before and CreateThread can be called again.
  if (rc != 0) {
    delete start;
    CloseHandle(m_hThread);
    m_hThread = nullptr;
    m_state.reset();
    SetLastError(rc == EAGAIN ? ERROR_NOT_ENOUGH_MEMORY : ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Wait until the thread has published its id; after this the object may already be gone (a thread
  // that runs at once and deletes itself), so nothing of it is touched here.
  auto lk = QWaitStateLock();
  while (st->m_tid == 0) QWaitForChange(lk);
  return TRUE;
}

// Returns the count before the call: 1 means this call let the thread go, while after 2 one more
// resume is needed.
DWORD CWinThread::ResumeThread() {
  std::shared_ptr<QThreadState> st = m_state;  // the object may go once the thread runs
  if (!st) {
    SetLastError(ERROR_INVALID_HANDLE);
    return static_cast<DWORD>(-1);
  }
  DWORD prev;
  {
    auto lk = QWaitStateLock();
    prev = static_cast<DWORD>(st->m_suspendCount);
    if (st->m_suspendCount > 0) --st->m_suspendCount;
  }
  QNotifyWaiters();
  return prev;
}

// Works only before the thread has begun its own code; a count of 1 becomes 2 and 1 is returned.
DWORD CWinThread::SuspendThread() {
  if (!m_state) {
    SetLastError(ERROR_INVALID_HANDLE);
    return static_cast<DWORD>(-1);
  }
  auto lk = QWaitStateLock();
  if (m_state->m_running || m_state->m_finished) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return static_cast<DWORD>(-1);
  }
  return static_cast<DWORD>(m_state->m_suspendCount++);
}

CWinThread* AfxBeginThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam, int nPriority, UINT nStackSize,
                           DWORD dwCreateFlags, LPVOID lpSecurityAttrs) {
  if (pfnThreadProc == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto* pThread = new CWinThread(pfnThreadProc, pParam);
  // Starts suspended in either case, so the priority is stored before the thread can run and
  // delete the object. After ResumeThread the pointer is only returned, not followed.
  if (!pThread->CreateThread(dwCreateFlags | CREATE_SUSPENDED, nStackSize, lpSecurityAttrs)) {
    pThread->m_bAutoDelete = FALSE;
    delete pThread;
    return nullptr;
  }
  pThread->SetThreadPriority(nPriority);
  if (!(dwCreateFlags & CREATE_SUSPENDED)) pThread->ResumeThread();
  return pThread;
}

// The exit travels as an exception, so a catch (...) in thread code that does not rethrow would
// stop it.
void AfxEndThread(UINT nExitCode, BOOL bDelete) {
  if (t_currentThread != nullptr) throw ThreadExit{nExitCode, bDelete};
  // Not a thread of ours: end it the POSIX way.
  pthread_exit(nullptr);
}

CWinThread* AfxGetThread() { return t_currentThread; }

// The kernel's thread ids are not 0, which lets 0 stand for "no owner" in a mutex and "not yet
// published" in m_tid.
DWORD GetCurrentThreadId() { return static_cast<DWORD>(::gettid()); }

BOOL GetExitCodeThread(HANDLE hThread, LPDWORD lpExitCode) {
  auto st = std::dynamic_pointer_cast<QThreadState>(QLookupWaitable(hThread));
  if (!st || lpExitCode == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  auto lk = QWaitStateLock();
  *lpExitCode = st->m_finished ? st->m_exitCode : STILL_ACTIVE;
  return TRUE;
}

BOOL (*g_pfnQPreTranslateThreadMessage)(CWinThread*, MSG*) = nullptr;

// Without a hook the message is not swallowed and goes on to be dispatched.
BOOL CWinThread::PreTranslateMessage(MSG* pMsg) {
  return g_pfnQPreTranslateThreadMessage ? g_pfnQPreTranslateThreadMessage(this, pMsg) : FALSE;
}

int (*g_pfnQRunMessageLoop)(CWinThread*) = nullptr;

// The exit code comes from ExitInstance; the hook's return value is dropped.
int CWinThread::Run() {
  if (g_pfnQRunMessageLoop) g_pfnQRunMessageLoop(this);
  return ExitInstance();
}

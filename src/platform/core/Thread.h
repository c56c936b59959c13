// Threads: CWinThread and AfxBeginThread over POSIX threads. A thread's m_hThread is a waitable
// handle (WaitForSingleObject returns when the thread has ended; GetExitCodeThread gives its code).
#pragma once

#include <memory>

#include "CmdTarget.h"
#include "Sync.h"
#include "WinTypes.h"

#ifndef CREATE_SUSPENDED
#define CREATE_SUSPENDED 0x00000004
#endif
#ifndef STILL_ACTIVE
#define STILL_ACTIVE 259
#endif
#ifndef THREAD_PRIORITY_NORMAL
#define THREAD_PRIORITY_IDLE (-15)
#define THREAD_PRIORITY_LOWEST (-2)
#define THREAD_PRIORITY_BELOW_NORMAL (-1)
#define THREAD_PRIORITY_NORMAL 0
#define THREAD_PRIORITY_ABOVE_NORMAL 1
#define THREAD_PRIORITY_HIGHEST 2
#define THREAD_PRIORITY_TIME_CRITICAL 15
#endif

typedef UINT (*AFX_THREADPROC)(LPVOID);

class CWnd;
struct QThreadState;

class CWinThread : public CCmdTarget {
 public:
  CWinThread();
  CWinThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam);
  ~CWinThread() override;
  CWinThread(const CWinThread&) = delete;
  CWinThread& operator=(const CWinThread&) = delete;

  // Starts the thread (CREATE_SUSPENDED: it waits for ResumeThread). A worker thread runs its
  // procedure; otherwise InitInstance, then Run when it succeeded, else ExitInstance.
  BOOL CreateThread(DWORD dwCreateFlags = 0, UINT nStackSize = 0, LPVOID lpSecurityAttrs = nullptr);
  // The previous suspend count; (DWORD)-1 when the thread is running (a running thread cannot be
  // suspended here).
  DWORD ResumeThread();
  DWORD SuspendThread();
  // Priorities are kept but not applied: raising one needs privileges a user program lacks.
  int GetThreadPriority() const { return m_nPriority; }
  BOOL SetThreadPriority(int nPriority) {
    m_nPriority = nPriority;
    return TRUE;
  }
  operator HANDLE() const { return m_hThread; }

  virtual BOOL InitInstance() { return FALSE; }
  virtual int ExitInstance() { return 0; }
  // No message loop in the core: the default Run ends the thread with ExitInstance.
  // The window layer's message loop runs here for the application (until WM_QUIT), then
  // ExitInstance; without the window layer Run ends the thread with ExitInstance.
  virtual int Run();
  // The window layer's message loop calls these: OnIdle with a growing count while the queue is
  // empty (TRUE asks for more idle time), PreTranslateMessage before a message is dispatched (TRUE
  // swallows it), ProcessMessageFilter from modal loops (menus, dialogs, message boxes).
  virtual BOOL OnIdle(LONG lCount) {
    (void)lCount;
    return FALSE;
  }
  virtual BOOL PreTranslateMessage(MSG* pMsg);
  virtual BOOL ProcessMessageFilter(int nCode, LPMSG lpMsg) {
    (void)nCode;
    (void)lpMsg;
    return FALSE;
  }
  // Deletes the object when m_bAutoDelete.
  virtual void Delete();

  CWnd* m_pMainWnd = nullptr;
  CWnd* m_pActiveWnd = nullptr;
  BOOL m_bAutoDelete = TRUE;
  HANDLE m_hThread = nullptr;
  DWORD m_nThreadID = 0;
  AFX_THREADPROC m_pfnThreadProc = nullptr;
  LPVOID m_pThreadParams = nullptr;

 private:
  friend struct QThreadStart;
  int m_nPriority = THREAD_PRIORITY_NORMAL;
  std::shared_ptr<QThreadState> m_state;
};

// The window layer's default PreTranslateMessage of threads (the main window's filters); null: none.
extern int (*g_pfnQRunMessageLoop)(CWinThread* pThread);
extern BOOL (*g_pfnQPreTranslateThreadMessage)(CWinThread* pThread, MSG* pMsg);

// Creates and starts a worker thread; null when it cannot be created. With m_bAutoDelete (the
// default) the object deletes itself when the thread ends: wait on a copy of its state (e.g. an
// event), or clear m_bAutoDelete before resuming a CREATE_SUSPENDED thread to wait on m_hThread.
CWinThread* AfxBeginThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam, int nPriority = THREAD_PRIORITY_NORMAL,
                           UINT nStackSize = 0, DWORD dwCreateFlags = 0, LPVOID lpSecurityAttrs = nullptr);
// Ends the calling thread (started by CreateThread/AfxBeginThread) with the exit code, unwinding its
// stack; bDelete deletes its CWinThread when m_bAutoDelete.
[[noreturn]] void AfxEndThread(UINT nExitCode, BOOL bDelete = TRUE);
// The CWinThread of the calling thread, or null for a thread not started through it.
CWinThread* AfxGetThread();

DWORD GetCurrentThreadId();
BOOL GetExitCodeThread(HANDLE hThread, LPDWORD lpExitCode);

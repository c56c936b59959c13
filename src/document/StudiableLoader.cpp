/*
 * Runs each file load on a worker thread of its own and brings the result back to the GUI thread
 * through a hidden window. Two containers track a load: m_mapThreads keys its record by thread
 * handle until the end message is handled, and m_threads holds the thread object until the thread
 * has ended. The record goes first, by way of ReleaseThreadParams, and ReapEndedThreads frees the
 * thread object later. Neither container has a lock, so loads must be started, cancelled and
 * released on the GUI thread.
 */
#include "StudiableLoader.h"

#include "FileSystem.h"
#include "KXObject.h"
#include "LoadDispatcher.h"
#include "MsgMap.h"
#include "SpyLog.h"
#include "Thread.h"
#include "Win32Errors.h"

namespace {

constexpr char16_t kWindowTitle[] = u"Invisible Background Loadind Window";

void LogLastError() {
  SpyLogPrintf(u"ERROR: CStudiableLoader::LoadStudiableInBackground(), %s\n",
               FormatSystemErrorMessage(GetLastError()).TrimRight().GetString());
}

// The worker: the record is the only data it touches, and it gives the record back to the GUI
// thread by a synchronous send (the GUI thread deletes it there).
UINT LoadingThreadProc(LPVOID pParam) {
  auto* p = static_cast<CLoadingThreadParams*>(pParam);
  if (!p) return static_cast<UINT>(-1);
  if (p->m_nNotifyMessage == 0 || !p->m_hNotifyWnd || p->m_Studiables.GetSize() != 0) return static_cast<UINT>(-2);
  const int result = LoadStudiablesFromFile(p->m_strFilePath, p->m_Studiables, 1, 0, p->m_nFormat, p->m_LoadParams);
  ::SendMessage(p->m_hNotifyWnd, p->m_nNotifyMessage, reinterpret_cast<WPARAM>(p), static_cast<LPARAM>(result));
  // The send returns after the handler has run, so p may be deleted by now and must not be read
  // here.
  return 0;
}

CStudiableLoader* g_pLoader = nullptr;

}  // namespace

CLoadingThreadParams::CLoadingThreadParams() : m_LoadParams(0) {}

CLoadingThreadParams::~CLoadingThreadParams() {
  // Deleting a nulled slot does nothing, so a studiable taken by the completion function outlives
  // the record.
  for (INT_PTR i = 0; i < m_Studiables.GetSize(); ++i) delete m_Studiables[i];
  m_Studiables.RemoveAll();
}

BEGIN_MESSAGE_MAP(CBackgoundLoadingWnd, CWnd)
ON_MESSAGE(WM_STUDIABLE_LOADED, &CBackgoundLoadingWnd::OnStudiableLoaded)
END_MESSAGE_MAP()

LRESULT CBackgoundLoadingWnd::OnStudiableLoaded(WPARAM wParam, LPARAM lParam) {
  auto* p = reinterpret_cast<CLoadingThreadParams*>(wParam);
  if (!p) return -1;
  // Cancelling does not stop the worker: its load call still runs to the end, and only the
  // completion call is dropped here.
  if (!p->m_bCancelled) {
    if (!p->m_pfnCompletion) return -2;
    p->m_pfnCompletion(p, static_cast<int>(lParam));
  }
  // Comes last because it deletes p.
  if (p->m_pLoader) p->m_pLoader->ReleaseThreadParams(p);
  return 0;
}

CStudiableLoader::CStudiableLoader() : m_mapThreads(10) { m_mapThreads.InitHashTable(17); }

CStudiableLoader::~CStudiableLoader() {
  if (m_mapThreads.GetCount() > 0)
    SpyLogPrintf(u"WARNING: Studiable Loader thread(s) still active at destruction of the loader.\n");
  if (m_wndNotify.m_hWnd) m_wndNotify.DestroyWindow();
  m_mapThreads.RemoveAll();
  ReapEndedThreads(FALSE);
}

int CStudiableLoader::LoadStudiableInBackground(const CString& strPath, int nFormatId,
                                                const CLoadingStudiableParams& params,
                                                PFN_LOADING_COMPLETION pfnCompletion, HANDLE* phThread, void* pOwner) {
  if (!pfnCompletion) return 0;
  ReapEndedThreads(FALSE);
  if (!m_wndNotify.m_hWnd) {
    LPCTSTR cls = AfxRegisterWndClass(0);
    if (!m_wndNotify.CreateEx(0, cls, kWindowTitle, WS_POPUP, 0, 0, 100, 75, nullptr, nullptr)) {
      LogLastError();
      return 0;
    }
  }
  auto* p = new CLoadingThreadParams;
  p->m_pLoader = this;
  p->m_strFilePath = strPath;
  p->m_nFormat = nFormatId;
  p->m_LoadParams.CopyFrom(params);
  // The progress window belongs to the GUI thread: a worker must not report to it.
  p->m_LoadParams.m_pProgressWnd = nullptr;
  p->m_pOwner = pOwner;
  p->m_hNotifyWnd = m_wndNotify.m_hWnd;
  p->m_nNotifyMessage = WM_STUDIABLE_LOADED;
  p->m_pfnCompletion = pfnCompletion;

  // Starts suspended so that the record is in the map, with its handle set, before the worker can
  // send its end message.
  CWinThread* pThread = AfxBeginThread(&LoadingThreadProc, p, THREAD_PRIORITY_BELOW_NORMAL, 0, CREATE_SUSPENDED);
  HANDLE hThread = pThread ? pThread->m_hThread : nullptr;
  if (phThread) *phThread = hThread;
  // Without a thread no end message will come to release the record, so it is deleted here.
  if (!hThread) {
    LogLastError();
    delete pThread;
    delete p;
    return 0;
  }
  // Otherwise the framework would delete the thread object when the thread ends, leaving a
  // dangling pointer in m_threads and a closed handle as a map key.
  pThread->m_bAutoDelete = FALSE;
  m_threads.Add(pThread);
  p->m_hThread = hThread;
  p->m_nThreadId = pThread->m_nThreadID;
  CLoadingThreadParams* pOld = nullptr;
  if (m_mapThreads.Lookup(hThread, pOld)) SpyLogPrintf(u"thread ID already in list !\n");
  m_mapThreads.SetAt(hThread, p);
  pThread->ResumeThread();
  return 1;
}

int CStudiableLoader::CancelLoading(HANDLE hThread) {
  CLoadingThreadParams* p = nullptr;
  if (!hThread || !m_mapThreads.Lookup(hThread, p) || !p) return 0;
  p->m_bCancelled = TRUE;
  return 1;
}

int CStudiableLoader::ReleaseThreadParams(CLoadingThreadParams* pParams) {
  CLoadingThreadParams* p = nullptr;
  if (!pParams || !m_mapThreads.Lookup(pParams->m_hThread, p) || p != pParams) return 0;
  // The key is read from the record, so it must be removed before the record is deleted.
  m_mapThreads.RemoveKey(pParams->m_hThread);
  delete pParams;
  return 1;
}

void CStudiableLoader::WaitForRunningLoads() {
  for (POSITION pos = m_mapThreads.GetStartPosition(); pos;) {
    HANDLE h = nullptr;
    CLoadingThreadParams* p = nullptr;
    m_mapThreads.GetNextAssoc(pos, h, p);
    if (p) p->m_bCancelled = TRUE;
  }
  // The workers wait in their send: their end messages must be handled here, on the GUI thread.
  while (m_mapThreads.GetCount() > 0) {
    QProcessPendingMessages();
    if (m_mapThreads.GetCount() > 0) Sleep(2);
  }
  // An unlimited wait must come after the loop: a worker still in its send could not end while
  // this thread blocks.
  ReapEndedThreads(TRUE);
  if (m_wndNotify.m_hWnd) m_wndNotify.DestroyWindow();
}

void CStudiableLoader::ReapEndedThreads(BOOL bWait) {
  // Runs from the end so that RemoveAt shifts only entries already visited.
  for (INT_PTR i = m_threads.GetSize() - 1; i >= 0; --i) {
    CWinThread* t = m_threads[i];
    if (WaitForSingleObject(t->m_hThread, bWait ? INFINITE : 0) != WAIT_OBJECT_0) continue;
    // A handle still keyed in the map belongs to a load whose end message is not handled yet.
    CLoadingThreadParams* p = nullptr;
    if (m_mapThreads.Lookup(t->m_hThread, p)) continue;
    delete t;
    m_threads.RemoveAt(i);
  }
}

CStudiableLoader* GetStudiableLoader() {
  if (!g_pLoader) g_pLoader = new CStudiableLoader;
  return g_pLoader;
}

void ShutdownStudiableLoader() {
  if (!g_pLoader) return;
  g_pLoader->WaitForRunningLoads();
  delete g_pLoader;
  g_pLoader = nullptr;
}

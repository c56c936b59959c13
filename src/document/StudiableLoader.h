// Loading studiable files on worker threads, so that a preview can be prepared while the user goes on
// browsing. One loader serves the process; each load has its own thread and record. The end of a
// load comes back to the GUI thread by a synchronous message to a hidden window, whose handler calls
// the caller's completion function there and then discards the record with whatever studiables the
// function left in it.
#pragma once

#include "Array.h"
#include "CString.h"
#include "LoadingStudiableParams.h"
#include "Map.h"
#include "Wnd.h"

class CKXObject;
class CLoadingThreadParams;
class CStudiableLoader;
class CWinThread;

// Called on the GUI thread with the record and the load's result (1 loaded, 0 failed, 2 cancelled).
// It may take studiables by nulling their slots; it must not delete the record.
using PFN_LOADING_COMPLETION = void (*)(CLoadingThreadParams* pParams, int nResult);

constexpr UINT WM_STUDIABLE_LOADED = WM_USER + 6;

class CLoadingThreadParams : public CObject {
 public:
  CLoadingThreadParams();
  ~CLoadingThreadParams() override;

  CString m_strFilePath;
  int m_nFormat = -1;
  UINT m_nNotifyMessage = 0;
  HWND m_hNotifyWnd = nullptr;
  CLoadingStudiableParams m_LoadParams;
  CTypedPtrArray<CObArray, CKXObject*> m_Studiables;  // owned
  void* m_pOwner = nullptr;
  UINT m_nThreadId = 0;
  HANDLE m_hThread = nullptr;
  PFN_LOADING_COMPLETION m_pfnCompletion = nullptr;
  BOOL m_bCancelled = FALSE;
  CStudiableLoader* m_pLoader = nullptr;
};

class CBackgoundLoadingWnd : public CWnd {
 protected:
  DECLARE_MESSAGE_MAP()
  LRESULT OnStudiableLoaded(WPARAM wParam, LPARAM lParam);
};

class CStudiableLoader : public CObject {
 public:
  CStudiableLoader();
  ~CStudiableLoader() override;

  // 1 when the thread runs. phThread receives the thread's handle (null when no thread could be
  // made) and is left untouched when the call fails before.
  virtual int LoadStudiableInBackground(const CString& strPath, int nFormatId, const CLoadingStudiableParams& params,
                                        PFN_LOADING_COMPLETION pfnCompletion, HANDLE* phThread, void* pOwner);
  // 1 when the load was found: its completion function will not be called.
  virtual int CancelLoading(HANDLE hThread);
  // 1 when the record was in the map under its own thread: it is removed and deleted.
  virtual int ReleaseThreadParams(CLoadingThreadParams* pParams);

  // Cancels every running load and waits for their threads, handing their end messages back here,
  // then destroys the hidden window. The program calls it once at exit.
  void WaitForRunningLoads();
  INT_PTR GetRunningCount() const { return m_mapThreads.GetCount(); }

  CMap<HANDLE, HANDLE, CLoadingThreadParams*, CLoadingThreadParams*> m_mapThreads;
  CBackgoundLoadingWnd m_wndNotify;

 private:
  // Threads that were started: joined and freed once ended (their handles stay valid until then).
  void ReapEndedThreads(BOOL bWait);
  CArray<CWinThread*, CWinThread*> m_threads;
};

// The process-wide loader, made on first use.
CStudiableLoader* GetStudiableLoader();
// Waits for the running loads and destroys the process-wide loader (program exit).
void ShutdownStudiableLoader();

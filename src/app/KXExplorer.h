// The explorer of studiables: the studiable files of a folder as thumbnails, loaded into the open
// document by double click or Enter. The folder's files are read by a worker thread one after the
// other, so that a large folder never blocks the window; a file that does not load or render is left
// out. Renaming goes only through the rules of ExplorerFiles.h.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "CString.h"
#include "Geometry.h"

class CDIB;
class CKXDocument;
class CKXObject;
class CKXPalette;

// The window's title for a size message (SIZE_RESTORED, SIZE_MINIMIZED, SIZE_MAXIMIZED): restored or
// maximised, "Explorer - " before the folder unless it is there; minimised, only the folder (the text
// after the first " - "; a title without one stays).
CString ExplorerTitleForSize(const CString& strTitle, UINT nType);
// "Explorer - <folder name>", the title while a folder is shown.
CString ExplorerTitleOfFolder(const CString& strFolderName);

// The window's rectangle in screen coordinates: 540 x 450 at 30 pixels right and below the parent's
// client origin (screen), moved back onto a cxScreen x cyScreen screen.
CRect ComputeExplorerRect(CPoint ptParentOrigin, int cxScreen, int cyScreen);

// The folder the explorer opens on: the saved studiable folder ("Settings\OpenDialog",
// "PreviousStudiablePathOpen"), or its nearest existing parent; the home folder when none exists.
CString ExplorerInitialFolder();
// Saves the folder shown and makes it the process's current folder.
void ExplorerRememberFolder(const CString& strFolder);

// A label edit ended with strText on the file strPath: the file takes the text with the extension
// the file had unless the text already ends with it (case counts). Refused (FALSE, nothing renamed) as
// ExplorerRenameFile refuses: separators, "." and "..", an existing name.
BOOL ExplorerRenameByLabel(const CString& strPath, const CString& strText, CString* pNewPath);
// The label of a file: its name without folder and extension.
CString ExplorerLabelOf(const CString& strPath);

// Loads the files into the document's bank, one after the other. bDoubleClick: refused (0) while the
// document is locked, on its master page or when the user mode forbids editing (Enter loads anyway).
// Returns how many files loaded.
int ExplorerLoadFiles(CKXDocument* pDocument, const std::vector<CString>& paths, BOOL bDoubleClick);

// A drag of the files out of the program: their "file://" URIs, nothing else; copy, move or link.
void ExplorerDragOut(const std::vector<CString>& paths);

// The loaded studiable drawn into a new 100 x 100 thumbnail; null when it is not valid or cannot be
// drawn.
CDIB* MakeExplorerThumbnail(CKXObject* pStudiable, const CKXPalette* pPalette);

// The studiable files of one folder with their thumbnails. The worker thread lists the folder's files
// the extensions accept, keeps those a reader recognises and loads them one by one; the GUI thread
// takes the loaded ones (TakeFinished), draws their thumbnails and drops the files that failed.
// Starting another folder, Cancel and the destructor stop the worker after its present file.
class CExplorerFolderListing {
 public:
  struct TEntry {
    CString strPath;
    CString strLabel;
    std::unique_ptr<CDIB> pThumbnail;
    TEntry();
    TEntry(TEntry&&) noexcept;
    TEntry& operator=(TEntry&&) noexcept;
    ~TEntry();
  };

  // nLoadingValue: the document's loading option (CLoadingStudiableParams).
  explicit CExplorerFolderListing(int nLoadingValue = 0);
  ~CExplorerFolderListing();
  CExplorerFolderListing(const CExplorerFolderListing&) = delete;
  CExplorerFolderListing& operator=(const CExplorerFolderListing&) = delete;

  // Lists the folder (a running listing is cancelled first). An empty extension list takes the
  // extensions of the formats the preferences offer; ".*" takes every file a reader recognises.
  void Start(const CString& strFolder, const std::vector<CString>& extensions);
  void Cancel();
  // The loading option of the next Start.
  void SetLoadingValue(int nLoadingValue) { m_nLoadingValue = nLoadingValue; }
  // Whether the worker still has files to read, or loaded files wait to be taken.
  BOOL IsBusy() const;
  // The files loaded since the last call with their thumbnails, in folder order; the files that did
  // not load or render are not among them.
  std::vector<TEntry> TakeFinished(const CKXPalette* pPalette);
  // Waits (pumping nothing) until the worker is done; for tests and benchmarks.
  void WaitUntilDone();
  const CString& GetFolder() const { return m_strFolder; }
  // How many files the worker finished since Start (loaded or not).
  int GetExaminedCount() const { return m_nExamined.load(); }

 private:
  struct TLoaded;
  void Run(unsigned nGeneration, CString strFolder, std::vector<CString> extensions);
  void Join();

  int m_nLoadingValue;
  CString m_strFolder;
  std::thread m_worker;
  std::atomic<unsigned> m_nGeneration{0};
  std::atomic<bool> m_bRunning{false};
  std::atomic<int> m_nExamined{0};
  mutable std::mutex m_mutex;
  std::condition_variable m_done;
  std::deque<std::unique_ptr<TLoaded>> m_ready;
};

// ---- the window

#include "CommonControls.h"
#include "KXExplorer2.h"

// The thumbnail list of the explorer window: 100 x 100 thumbnails of the files that load, in icon
// view; label edits rename the file (keeping its extension), double click and Enter load, a drag takes
// the selected files out as "file://" URIs, Escape stops the listing and keeps what it has.
class CExplorerList : public CListCtrl {
  DECLARE_DYNAMIC(CExplorerList)

 public:
  BOOL Create(const RECT& rect, CWnd* pParentWnd, UINT nID);
  // Deletes every item and starts the folder's listing.
  void ShowFolder(const CString& strFolder);
  // Inserts what the listing finished; TRUE while it goes on.
  BOOL TakeListed();
  CString GetItemPath(int nItem) const;
  std::vector<CString> GetSelectedPaths() const;
  CExplorerFolderListing& GetListing() { return m_Listing; }

  static constexpr int kThumbnail = 100;

 protected:
  DECLARE_MESSAGE_MAP()
  void OnTimer(UINT_PTR nIDEvent);
  void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
  void OnDblClk(NMHDR* pNMHDR, LRESULT* pResult);
  void OnBeginLabelEdit(NMHDR* pNMHDR, LRESULT* pResult);
  void OnEndLabelEdit(NMHDR* pNMHDR, LRESULT* pResult);
  void OnBeginDrag(NMHDR* pNMHDR, LRESULT* pResult);
  void OnDestroy();

  CImageList m_Images;
  CExplorerFolderListing m_Listing;
  std::vector<CString> m_Paths;  // by item index
};

// The list's picture of a thumbnail: drawn into a one-pixel black box within the 100-pixel cell.
BOOL FrameThumbnail(CDIB& thumbnail, CDIB& framed);

// A splitter pane holding the tree or the list; the tree's selection goes to the frame.
class CExplorerPane : public CAutoChildSizeView {
  DECLARE_DYNCREATE(CExplorerPane)

 public:
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
};

// The explorer window: the folder tree left, the folder's thumbnails right. Each opening makes a new
// one; it deletes itself with its window.
class CKXExplorer : public CFrameWnd {
  DECLARE_DYNAMIC(CKXExplorer)

 public:
  // Opens a new explorer owned by the view's window, beside its client area and on the screen;
  // null when it cannot be made. The caller shows it.
  static CKXExplorer* CreateExplorer(CWnd* pParentView);
  BOOL OnCreateClient(LPCREATESTRUCT lpcs, CCreateContext* pContext) override;
  // The folder selected in the tree: the title, the remembered folder and the list follow it.
  void ShowSelectedFolder();

  CSplitterWnd m_wndSplitter;
  CKXExplorer2Tree m_Tree;
  CExplorerList m_List;

 protected:
  DECLARE_MESSAGE_MAP()
  void OnSize(UINT nType, int cx, int cy);
  BOOL OnQueryOpen();
  BOOL OnHelpInfo(HELPINFO*);
  LRESULT OnCommandHelp(WPARAM, LPARAM);
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
};

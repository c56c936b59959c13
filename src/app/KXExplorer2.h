// The docked explorer of studiable files: a filter list of the enabled formats above a folder tree
// and the folder's matching files, whose icons become thumbnails as background loads finish.
// Linux has no shell namespace: the tree lists file-system folders from a few roots (the desktop
// folder, the home folder, the file system's root and mounted volumes) and items carry paths.
#pragma once

#include <deque>
#include <memory>

#include "CommonControls.h"
#include "Controls.h"
#include "DockingWindow.h"
#include "GdiObject.h"
#include "ImageList.h"
#include "LoadingStudiableParams.h"
#include "SplitterWnd.h"

class CFileFiltersPrefs;
class CLoadingThreadParams;

class CKXExplorer2Tree : public CTreeCtrl {
  DECLARE_DYNAMIC(CKXExplorer2Tree)

 public:
  ~CKXExplorer2Tree() override;
  // Clears the tree, inserts the roots and the folders down to strPath, which is selected (its
  // selection fills the list). FALSE when no root holds the path.
  BOOL InsertFoldersAlongPath(const CString& strPath);
  // The folders inside the item's folder, once (hidden folders left out), sorted.
  void InsertSubfolders(HTREEITEM hItem);
  // The folder of an item, or empty.
  CString GetItemPath(HTREEITEM hItem) const;
  // The roots: the desktop folder, the home folder, "/" and the mounted volumes, each once.
  static std::vector<CString> RootFolders();

  CRect m_rcClient;

 protected:
  DECLARE_MESSAGE_MAP()
  void OnSize(UINT nType, int cx, int cy);
  BOOL OnEraseBkgnd(CDC*) { return TRUE; }
  void OnItemExpanding(NMHDR* pNMHDR, LRESULT* pResult);
  void OnDeleteItem(NMHDR* pNMHDR, LRESULT* pResult);
  void OnRButtonDown(UINT nFlags, CPoint point);
  HTREEITEM InsertFolder(const CString& strPath, const CString& strLabel, HTREEITEM hParent, int nImage);
  int FolderImage(const CString& strPath, BOOL bShared);

  CImageList m_Icons;  // 16 x 16: the shared folder icon and the roots' own
  int m_nFolderImage = -1;
};

class CKXExplorer2List : public CListCtrl {
  DECLARE_DYNAMIC(CKXExplorer2List)

 public:
  ~CKXExplorer2List() override;
  BOOL Create(const RECT& rect, CWnd* pParentWnd, UINT nID);
  // Lists the folder's files that match the format's patterns; bBackground: shell icons at once,
  // thumbnails in the background in listing order. FALSE for a format without patterns.
  BOOL FillWithFolder(const CString& strFolder, int nFormatId, BOOL bBackground);
  // Cancels the running thumbnail load and starts the next queued one.
  BOOL LoadNextThumbnail(const CLoadingStudiableParams& params, int nFormatId);
  void CancelThumbnails();
  CString GetItemPath(int nItem) const;
  // Loads the files into the active document's bank; the double click's conditions with bChecked.
  void LoadFiles(const std::vector<int>& items, BOOL bChecked);
  // The rename of a label edit: only through the folder rules (one name, never over a file).
  BOOL RenameItem(int nItem, const CString& strNewName);

  std::deque<int> m_Queue;      // image indexes waiting for a thumbnail
  int m_nCurrentIndex = -1;     // the item whose thumbnail loads
  HANDLE m_hCurrentLoad = nullptr;
  CImageList m_ImageList;       // 48 x 48; image i belongs to item i
  BOOL m_bStop = FALSE;         // Escape ends a listing

  static constexpr int kIconSize = 48;

 protected:
  DECLARE_MESSAGE_MAP()
  void OnGetDispInfo(NMHDR* pNMHDR, LRESULT* pResult);
  void OnBeginLabelEdit(NMHDR* pNMHDR, LRESULT* pResult);
  void OnEndLabelEdit(NMHDR* pNMHDR, LRESULT* pResult);
  void OnDeleteItem(NMHDR* pNMHDR, LRESULT* pResult);
  void OnDblClk(NMHDR* pNMHDR, LRESULT* pResult);
  void OnBeginDrag(NMHDR* pNMHDR, LRESULT* pResult);
  void OnKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags);
  void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
  void OnRButtonDown(UINT, CPoint) {}
  void OnDestroy();
  LRESULT OnNextThumbnail(WPARAM, LPARAM);
  static void OnThumbnailLoaded(CLoadingThreadParams* pParams, int nResult);
  int AddShellIcon(const CString& strPath);

  CLoadingStudiableParams m_LoadParams;
  int m_nFormatId = 0;
  int m_nListing = 0;  // bumped by each filling: a filling that pumped into a newer one stops
};

// A view that holds one child window: the child fills it.
class CAutoChildSizeView : public CView {
  DECLARE_DYNCREATE(CAutoChildSizeView)

 public:
  void OnDraw(CDC*) override {}
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

 protected:
  DECLARE_MESSAGE_MAP()
  void OnSize(UINT nType, int cx, int cy);
};

// The child frame of the bar that holds the splitter of the tree and the list.
class CSplitterFrame : public CFrameWnd {
  DECLARE_DYNCREATE(CSplitterFrame)

 public:
  CSplitterWnd m_wndSplitter;
  BOOL OnCreateClient(LPCREATESTRUCT lpcs, CCreateContext* pContext) override;
};

class CKXExplorer2 : public CDockingWindow {
  DECLARE_DYNAMIC(CKXExplorer2)

 public:
  CKXExplorer2();
  ~CKXExplorer2() override;
  // The width and height are not used: the bar keeps its own size.
  virtual BOOL Create(UINT nID, int cx, int cy, CWnd* pParentWnd);
  BOOL IsVisibleInProfile() const { return WasVisibleInProfile(); }
  // Fills the filter list from the enabled formats and opens the saved folder.
  void LoadSettings(const CFileFiltersPrefs& prefs);
  void SaveSettings();
  const CFileFiltersPrefs* GetFileFormats() const { return m_pFileFormats; }
  // The caption "Explorer - <folder>".
  void SetTitleForItem(HTREEITEM hItem);
  // The list follows the tree's selected folder with the selected filter.
  void FollowSelectedFolder();
  // The saved folder when it exists, else its nearest existing folder, else the desktop folder.
  static CString ExistingFolderOrDesktop(const CString& strFolder);
  // The desktop folder; the home folder when the desktop has none.
  static CString DesktopFolder();

  CFont m_Font;
  BOOL m_bSplitterOwned = TRUE;
  CSplitterFrame* m_pSplitterFrame = nullptr;
  CComboBox m_FilterList;
  CKXExplorer2Tree m_Tree;
  CKXExplorer2List m_List;

 protected:
  DECLARE_MESSAGE_MAP()
  void OnSize(UINT nType, int cx, int cy);
  void OnDestroy();
  void OnFilterChange();
  BOOL OnHelpInfo(HELPINFO*);
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

 private:
  const CFileFiltersPrefs* m_pFileFormats = nullptr;
};

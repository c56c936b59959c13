// The docking window of the bank of studiables: the open document's bank items, one row each, in
// bank order, with their thumbnails, texts and buttons; selecting a row makes its item the
// document's current one.
#pragma once

#include <vector>

#include "CommonControls.h"
#include "DockingWindow.h"
#include "KXListCtrl.h"
#include "KXMenu.h"
#include "OleData.h"

class CKXDocument;
class CFloatingBankWnd;

// The bank window's drop target: while files are dragged over the window it selects the row under
// the cursor and says beside the window what a drop would do. It answers "no effect": the files
// themselves arrive as dropped files.
class CMyOleDropTarget : public COleDropTarget {
 public:
  DROPEFFECT OnDragOver(CWnd* pWnd, COleDataObject* pDataObject, DWORD dwKeyState, CPoint point) override;
  void OnDragLeave(CWnd* pWnd) override;
  // Only a bank window.
  BOOL Register(CWnd* pWnd) override;

  CFloatingBankWnd* m_pBankWnd = nullptr;
  CKXListCtrl* m_pList = nullptr;
  CPoint m_ptLast{0, 0};
  int m_nTargetRow = -1;
};

class CFloatingBankWnd : public CDockingWindow, public IKXListOwner {
  DECLARE_DYNAMIC(CFloatingBankWnd)

 public:
  CFloatingBankWnd() = default;

  // 1 on success, 0 when the bar or its list cannot be made.
  virtual int Create(CKXDocument* pDocument, CSize size, CWnd* pParentWnd);
  // Its state is kept under "Settings\ControlBars\FloatingBank".
  virtual BOOL WasVisible() { return WasVisibleInProfile(); }

  // Always 1; a new document's bank is listed at once.
  int SetDocument(CKXDocument* pDocument);
  // bAll, or a list as long as the bank: every row again; else the bank's last item appended.
  void RefreshList(BOOL bAll);
  // The user picked a row: its item becomes the document's current one.
  void SelectRow(int nRow) override;
  // Shows the row's item on the page: its frame nearest the view's centre made current, else its
  // default study added. Needs an editable document on its normal page.
  void DoubleClickRow(int nRow) override;
  // The document's current item changed: its row is selected (the document is not told).
  void SelectItemAt(int nIndex);
  void UpdateRow(int nIndex);
  // The current row's item renamed (1 when the dialog was opened) or deleted with what depends on
  // it (1 when deleted, after the user confirmed an item still in use). Both need an unlocked
  // document and a user mode that allows editing; deleting also needs the normal page.
  int RenameCurrentStudiable();
  int DeleteCurrentStudiable();
  // The operator of the current row's item runs again with its dialog; FALSE when not allowed or
  // not done.
  BOOL RecallCurrentOperator();
  // The current row's source studiable read again from its file; needs only a document.
  BOOL ReloadCurrentStudiable();
  // The "Absolute axes" dialog, offsets editable, on a copy of the current item's matrix; after OK the
  // copy replaces the item and what derives from it is run again.
  BOOL DefineOffsetsOfCurrentStudiable();
  // The context menu of the current row (null when there is no current studiable): reload or recall,
  // save, rename and delete, greyed where editing is not allowed. The popup belongs to menu.
  CKXMenu* BuildContextMenu(CKXMenu& menu);
  // Opens it at the point of the window's client area.
  void ShowContextMenu(CPoint ptClient);

  // What dropping files at a client point would do: the row whose studiable a single file of the
  // same kind would replace (-1: the files are added); the row under the point is selected.
  int AnalyseDrag(const std::vector<CString>& files, CPoint ptClient);
  // Beside the page view's page, inside its client area, on the screen; empty without a document.
  CRect ComputeDefaultRect() const;
  void PlaceAtDefault();

  // Adds every studiable of the file that passes its check; "Unexpected file format." when none load.
  void LoadDroppedFile(const CString& strPath);
  // The text beside the window for a drag whose first file is strFirstFile over the target row.
  static CString DragText(const CString& strFirstFile, int nTargetRow);

  CKXDocument* GetDocument() const { return m_pDocument; }
  CKXListCtrl& GetList() { return m_List; }
  int GetCurrentRow() const { return m_nCurrentRow; }

 protected:
  DECLARE_MESSAGE_MAP()
  void OnItemChanged(NMHDR* pNMHDR, LRESULT* pResult);
  void OnRename() { RenameCurrentStudiable(); }
  void OnDelete() { DeleteCurrentStudiable(); }
  void OnRecall() { RecallCurrentOperator(); }
  void OnReload() { ReloadCurrentStudiable(); }
  void OnDefineOffsets() { DefineOffsetsOfCurrentStudiable(); }
  void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
  void OnContextMenu(CWnd* pWnd, CPoint point);
  void OnDropFiles(HDROP hDropInfo);
  LRESULT OnMenuChar(UINT nChar, UINT nFlags, CMenu* pMenu);
  BOOL OnHelpInfo(HELPINFO* pHelpInfo);
  LRESULT OnCommandHelp(WPARAM, LPARAM);
  LRESULT OnNcLButtonDblClk(WPARAM wParam, LPARAM lParam);

 private:
  void ShowRow(int nRow);
  BOOL IsEditingAllowed() const;
  POSITION CurrentPosition() const;

  CKXDocument* m_pDocument = nullptr;
  CKXListCtrl m_List;
  int m_nCurrentRow = -1;
  BOOL m_bPlaced = FALSE;
  BOOL m_bFilling = FALSE;
  CMyOleDropTarget m_DropTarget;
  CString m_strLastDraggedFile;
  int m_nDraggedKind = -1;
};

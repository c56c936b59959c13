// The list of a document's bank: one owner-drawn row per bank item, in bank order, each with a
// thumbnail of its studiable and three lines of text, a balloon tooltip with the studiable's details,
// and in the bank window a first column of reload/recall buttons.
#pragma once

#include "Array.h"
#include "BankItem.h"
#include "CommonControls.h"
#include "ImageList.h"
#include "KXToolTipCtrl.h"

class CDIB;
class CKXDocument;
class CKXPalette;

// The texts of one bank item: 0 empty, 1 size summary, 2 display name, 3 kind name, 4 "Studiable
// type: kind", 5 file, 6 operator, 7-10 X/Theta, Y/Rho, Z range and T size lines, 11 measure
// duration, 12 comment. All empty without a studiable.
struct TStudiableInfo {
  CString strings[13];
};
TStudiableInfo BuildStudiableInfo(const CBankItem* pItem);

// The palette of thumbnails and previews: the default pseudo-colour palette, else the first palette
// of the document, else the first built-in one.
CKXPalette* GetThumbnailPalette(CKXDocument* pDocument);

// The window that holds the list in the bank-window mode: told when the user selects a row.
class IKXListOwner {
 public:
  virtual ~IKXListOwner() = default;
  virtual void SelectRow(int nRow) = 0;
  // A double click on a row.
  virtual void DoubleClickRow(int /*nRow*/) {}
};

// Row parameters: the button reloads a source item, or recalls the operator of a derived one.
constexpr DWORD_PTR KXLIST_RELOAD_ROW = 259;
constexpr DWORD_PTR KXLIST_RECALL_ROW = 407;

class CKXListCtrl : public CListCtrl {
  DECLARE_DYNAMIC(CKXListCtrl)

 public:
  CKXListCtrl();
  ~CKXListCtrl() override;

  // Child 12: report view, single selection, owner-drawn rows, no header. 0 when it fails.
  int CreateList(const RECT& rect, CWnd* pParent, CBankItemList* pBank, CKXDocument* pDocument, BOOL bButtonColumn,
                 BOOL bCheckColumn);
  int Setup(CBankItemList* pBank, const RECT& rect, CKXDocument* pDocument, BOOL bButtonColumn, BOOL bCheckColumn);
  int Reconfigure(CBankItemList* pBank, CKXDocument* pDocument);
  // The new row's index, or -1.
  int InsertStudiableItem(int nIndex, CBankItem* pItem);
  void UpdateThumbnail(int nIndex);
  void SetPalette(CKXPalette* pPalette);
  CBankItem* GetBankItem(int nIndex) const;
  TStudiableInfo GetItemInfo(int nIndex) const;
  int GetSelectedIndex() const;
  void GetCheckStates(CUIntArray& states) const;
  void SetCheckStates(const CUIntArray& states);
  // 1 and the row when the point is on the button or check cell of a row.
  BOOL HitTestButtonColumn(CPoint point, int* pRow) const;
  // The tooltip over a cell: its body, and the title (the item's name) for the picture and name
  // columns; over a button the button's tip, and *pHotRow the row (else -1).
  CString GetTipText(int nRow, int nColumn, CString* pTitle, int* pHotRow) const;

  void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override;
  // The three lines of a row: name (underlined), kind, size summary, spread evenly over the rectangle.
  static void DrawStudiableItemText(CDC* pDC, const CRect& rect, const TStudiableInfo& info);

  const CDIB* GetThumbnail(int nIndex) const;
  int GetThumbnailCount() const { return static_cast<int>(m_Thumbnails.GetSize()); }
  int GetHotItem() const { return m_nHotItem; }
  CKXToolTipCtrl& GetToolTip() { return m_ToolTip; }

 protected:
  DECLARE_MESSAGE_MAP()
  BOOL OnEraseBkgnd(CDC* pDC);
  void OnMouseMove(UINT nFlags, CPoint point);
  void OnMouseLeave();
  // The button column: a press marks the button, its release over the same kind of cell reloads a
  // source row's studiable or asks the page view to recall the operator of a derived row; the check
  // column toggles.
  void OnLButtonDown(UINT nFlags, CPoint point);
  void OnLButtonUp(UINT nFlags, CPoint point);
  void OnLButtonDblClk(UINT nFlags, CPoint point);
  void OnRButtonDown(UINT nFlags, CPoint point);
  // Backspace and Delete go to the owner.
  void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
  void OnInsertItem(NMHDR* pNMHDR, LRESULT* pResult);
  void OnDeleteItem(NMHDR* pNMHDR, LRESULT* pResult);
  void OnDeleteAllItems(NMHDR* pNMHDR, LRESULT* pResult);

 private:
  CDIB* RenderThumbnail(int nIndex) const;
  int NameColumn() const { return (m_bButtonColumn || m_bCheckColumn) ? 2 : 1; }
  int PictureColumn() const { return (m_bButtonColumn || m_bCheckColumn) ? 1 : 0; }
  CRect ColumnRect(const CRect& row, int nColumn) const;
  void RedrawRow(int nRow);
  // Selects and focuses the row and tells the owner, unless it is already the selected one.
  void SelectAndTell(int nRow);

 public:
  HICON m_hReloadIcon = nullptr;
  HICON m_hRecallIcon = nullptr;
  CImageList m_ImageList;
  CTypedPtrArray<CPtrArray, CDIB*> m_Thumbnails;
  CKXToolTipCtrl m_ToolTip;
  int m_nTipItem = -1;
  int m_nTipSubItem = -1;
  CBankItemList* m_pBank = nullptr;
  CKXDocument* m_pDocument = nullptr;
  BOOL m_bButtonColumn = FALSE;
  BOOL m_bCheckColumn = FALSE;
  BOOL m_bButtonPressed = FALSE;
  int m_nHotItem = -1;
  BOOL m_bTrackingMouse = FALSE;
  BOOL m_bDrawSelection = TRUE;
  CUIntArray m_CheckStates;
  CKXPalette* m_pPalette = nullptr;
};

// Tab, list (report view) and tree controls: window classes "SysTabControl32", "SysListView32" and
// "SysTreeView32". As with the other controls, the classes' calls are messages to their window;
// user actions notify the parent with WM_NOTIFY.
#pragma once

#include "Wnd.h"

// Only pointers to image lists occur in these declarations, so the class needs no definition here;
// code that uses such a list must include it itself.
class CImageList;

// ---- tab control
#define TCS_BUTTONS 0x0100
#define TCS_MULTILINE 0x0200
// These bits go into TCITEMW::mask and tell which fields of the structure count for a call.
#define TCIF_TEXT 0x0001
#define TCIF_IMAGE 0x0002
#define TCIF_PARAM 0x0008
#define TCM_GETITEMCOUNT 0x1304
#define TCM_GETITEMRECT 0x130A
#define TCM_DELETEITEM 0x1308
#define TCM_DELETEALLITEMS 0x1309
#define TCM_GETCURSEL 0x130B
#define TCM_SETCURSEL 0x130C
#define TCM_ADJUSTRECT 0x1328
#define TCM_GETITEMW 0x133C
#define TCM_SETITEMW 0x133D
#define TCM_INSERTITEMW 0x133E
// Notification codes count down from zero in unsigned arithmetic and so wrap to large values:
// TCN_SELCHANGE is 0U - 551, or 4294966745. Compare them as unsigned values.
#define TCN_FIRST (0U - 550)
#define TCN_SELCHANGE (TCN_FIRST - 1)
#define TCN_SELCHANGING (TCN_FIRST - 2)

struct TCITEMW {
  UINT mask;
  DWORD dwState;
  DWORD dwStateMask;
  // To read a label, the caller points this at its own buffer and gives the size in cchTextMax,
  // counted in characters and not in bytes. To set one, it points at a null-terminated string.
  LPWSTR pszText;
  int cchTextMax;
  int iImage;
  LPARAM lParam;
};
typedef TCITEMW TCITEM;

class CTabCtrl : public CWnd {
  DECLARE_DYNAMIC(CTabCtrl)

 public:
  BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
  LONG InsertItem(int nItem, LPCTSTR lpszItem);
  LONG InsertItem(int nItem, TCITEM* pTabCtrlItem);
  BOOL GetItem(int nItem, TCITEM* pTabCtrlItem) const;
  BOOL SetItem(int nItem, TCITEM* pTabCtrlItem);
  BOOL DeleteItem(int nItem);
  BOOL DeleteAllItems();
  int GetItemCount() const;
  int GetCurSel() const;
  int SetCurSel(int nItem);
  BOOL GetItemRect(int nItem, LPRECT lpRect) const;
  // bLarger FALSE: the display area inside a window rectangle; TRUE: the window for a display area.
  void AdjustRect(BOOL bLarger, LPRECT lpRect);
};

// ---- list control
#define LVS_ICON 0x0000
// The view type is a number in the low two bits, not a set of flags. LVS_LIST & LVS_REPORT is 3 &
// 1 = 1, so a plain bit test takes a list view for a report; mask with LVS_TYPEMASK and compare
// with ==.
#define LVS_REPORT 0x0001
#define LVS_SMALLICON 0x0002
#define LVS_LIST 0x0003
#define LVS_SINGLESEL 0x0004
#define LVS_SHOWSELALWAYS 0x0008
#define LVS_OWNERDATA 0x1000
#define LVS_NOCOLUMNHEADER 0x4000
// Extended styles are a separate set of bits, given to SetExtendedStyle and not to Create:
// LVS_EX_GRIDLINES has the same value as LVS_REPORT, and only the call tells them apart.
#define LVS_EX_FULLROWSELECT 0x00000020
#define LVS_EX_GRIDLINES 0x00000001
#define LVS_EX_LABELTIP 0x00004000
#define LVIF_TEXT 0x0001
#define LVIF_IMAGE 0x0002
#define LVIF_PARAM 0x0004
#define LVIF_STATE 0x0008
#define LVIS_FOCUSED 0x0001
#define LVIS_SELECTED 0x0002
// Filters for GetNextItem. LVNI_ALL is zero, which means no filter, so it can't be tested for as a
// bit.
#define LVNI_ALL 0x0000
#define LVNI_FOCUSED 0x0001
#define LVNI_SELECTED 0x0002
#define LVCF_FMT 0x0001
#define LVCF_WIDTH 0x0002
#define LVCF_TEXT 0x0004
#define LVCF_SUBITEM 0x0008
#define LVCFMT_LEFT 0x0000
#define LVCFMT_RIGHT 0x0001
#define LVCFMT_CENTER 0x0002
#define LVM_SETIMAGELIST 0x1003
#define LVM_GETITEMCOUNT 0x1004
#define LVM_DELETEITEM 0x1008
#define LVM_DELETEALLITEMS 0x1009
#define LVM_GETNEXTITEM 0x100C
#define LVM_GETITEMRECT 0x100E
#define LVM_HITTEST 0x1012
#define LVM_ENSUREVISIBLE 0x1013
#define LVM_DELETECOLUMN 0x101C
#define LVM_GETCOLUMNWIDTH 0x101D
#define LVM_SETCOLUMNWIDTH 0x101E
#define LVM_GETTOPINDEX 0x1027
#define LVM_GETCOUNTPERPAGE 0x1028
#define LVM_SETITEMSTATE 0x102B
#define LVM_GETITEMSTATE 0x102C
#define LVM_GETSELECTEDCOUNT 0x1032
#define LVM_SETEXTENDEDLISTVIEWSTYLE 0x1036
#define LVM_GETEXTENDEDLISTVIEWSTYLE 0x1037
#define LVM_GETITEMW 0x104B
#define LVM_SETITEMW 0x104C
#define LVM_INSERTITEMW 0x104D
#define LVM_INSERTCOLUMNW 0x1061
#define LVM_GETITEMTEXTW 0x1073
#define LVM_SETITEMTEXTW 0x1074
#define LVN_FIRST (0U - 100)
#define LVN_ITEMCHANGING (LVN_FIRST - 0)
#define LVN_ITEMCHANGED (LVN_FIRST - 1)
#define LVN_INSERTITEM (LVN_FIRST - 2)
#define LVN_DELETEITEM (LVN_FIRST - 3)
#define LVN_DELETEALLITEMS (LVN_FIRST - 4)
#define LVN_COLUMNCLICK (LVN_FIRST - 8)
#define LVN_BEGINDRAG (LVN_FIRST - 9)
#define LVS_OWNERDRAWFIXED 0x0400
#define LVS_NOSORTHEADER 0x8000
#define LVS_EX_SUBITEMIMAGES 0x00000002
#define LVSIL_NORMAL 0
#define LVSIL_SMALL 1
#define LVSIL_STATE 2
#define LVS_TYPEMASK 0x0003
#define LVS_AUTOARRANGE 0x0100
#define LVS_EDITLABELS 0x0200
#define LVS_EX_DOUBLEBUFFER 0x00010000
#define LVIR_ICON 1
// Minus one in iImage is a request to ask the parent, not a mark for "no picture"; the parent must
// then answer LVN_GETDISPINFO.
#define I_IMAGECALLBACK (-1)
#define LVM_GETIMAGELIST 0x1002
#define LVM_REDRAWITEMS 0x1015
#define LVM_ARRANGE 0x1016
#define LVM_UPDATE 0x102A
#define LVM_EDITLABELW 0x1076
#define LVM_GETEDITCONTROL 0x1018
#define LVM_CANCELEDITLABEL 0x10B3
#define LVA_DEFAULT 0x0000
#define LVN_KEYDOWN (LVN_FIRST - 55)
#define LVN_BEGINLABELEDITW (LVN_FIRST - 75)
#define LVN_ENDLABELEDITW (LVN_FIRST - 76)
#define LVN_GETDISPINFOW (LVN_FIRST - 77)
// Just the wide forms exist here, so the names without a suffix stand for them.
#define LVN_BEGINLABELEDIT LVN_BEGINLABELEDITW
#define LVN_ENDLABELEDIT LVN_ENDLABELEDITW
#define LVN_GETDISPINFO LVN_GETDISPINFOW
#define LVM_GETBKCOLOR 0x1000
#define LVM_SETBKCOLOR 0x1001
#define ODT_LISTVIEW 102
#define LVHT_ONITEMICON 0x0002
#define LVHT_ONITEMLABEL 0x0004
#define LVHT_ONITEMSTATEICON 0x0008
// The three item parts combined, 0x2 | 0x4 | 0x8 = 0xE. LVHT_NOWHERE (0x1) lies outside, so one
// test against this mask tells a hit from a miss.
#define LVHT_ONITEM (LVHT_ONITEMICON | LVHT_ONITEMLABEL | LVHT_ONITEMSTATEICON)
#define LVHT_NOWHERE 0x0001
// The LVIR codes name one part of an item for GetItemRect. They are plain numbers: zero is the
// whole item, so they must not be combined.
#define LVIR_BOUNDS 0
#define LVIR_LABEL 2

// An item or one of its subitems, chosen by iItem and iSubItem; subitem 0 is the item itself. The
// LVIF bits in mask say which of the other fields take part, and stateMask does the same for the
// single bits of state.
struct LVITEMW {
  UINT mask;
  int iItem;
  int iSubItem;
  UINT state;
  UINT stateMask;
  LPWSTR pszText;
  int cchTextMax;
  int iImage;
  LPARAM lParam;
  int iIndent;
};
typedef LVITEMW LVITEM;

struct LVCOLUMNW {
  UINT mask;
  int fmt;
  int cx;
  LPWSTR pszText;
  int cchTextMax;
  int iSubItem;
  int iImage;
  int iOrder;
};
typedef LVCOLUMNW LVCOLUMN;

struct NMLISTVIEW {
  // The header must stay the first member: WM_NOTIFY passes a pointer to an NMHDR, which the
  // handler casts to the fuller structure once it knows the code.
  NMHDR hdr;
  int iItem;
  int iSubItem;
  UINT uNewState;
  // Old and new state come together so that a handler can pick out one change: with old 0 and new
  // LVIS_FOCUSED | LVIS_SELECTED (3), the item has just been selected; with old 2 and new 3 it was
  // selected before and only gained the focus.
  UINT uOldState;
  UINT uChanged;
  POINT ptAction;
  LPARAM lParam;
};
typedef NMLISTVIEW* LPNMLISTVIEW;

// LVN_GETDISPINFO asks the parent for what an item keeps as a callback (I_IMAGECALLBACK); the label
// edit notifications carry the item, with pszText null when the edit was cancelled.
struct NMLVDISPINFOW {
  NMHDR hdr;
  LVITEMW item;
};
typedef NMLVDISPINFOW NMLVDISPINFO;

// NM_DBLCLK of a list: the item under the mouse (-1: none).
struct NMITEMACTIVATE {
  // The fields up to lParam have the order and types of NMLISTVIEW; uKeyFlags is the one addition.
  NMHDR hdr;
  int iItem;
  int iSubItem;
  UINT uNewState;
  UINT uOldState;
  UINT uChanged;
  POINT ptAction;
  LPARAM lParam;
  UINT uKeyFlags;
};
typedef NMITEMACTIVATE* LPNMITEMACTIVATE;

struct LVHITTESTINFO {
  // The point is the input, in client coordinates; the fields after it are filled in by the
  // answer.
  POINT pt;
  UINT flags;
  int iItem;
  int iSubItem;
  int iGroup;
};

class CListCtrl : public CWnd {
  DECLARE_DYNAMIC(CListCtrl)

 public:
  BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
  // The defaults of -1 lie outside the real widths and subitem indexes, so a caller can leave both
  // open.
  int InsertColumn(int nCol, LPCTSTR lpszColumnHeading, int nFormat = LVCFMT_LEFT, int nWidth = -1, int nSubItem = -1);
  BOOL DeleteColumn(int nCol);
  int GetColumnWidth(int nCol) const;
  BOOL SetColumnWidth(int nCol, int cx);
  int InsertItem(int nItem, LPCTSTR lpszItem);
  int InsertItem(const LVITEM* pItem);
  BOOL DeleteItem(int nItem);
  BOOL DeleteAllItems();
  int GetItemCount() const;
  BOOL SetItemText(int nItem, int nSubItem, LPCTSTR lpszText);
  CString GetItemText(int nItem, int nSubItem) const;
  // The value is pointer-sized, so an object's address fits without loss on 64-bit systems too.
  BOOL SetItemData(int nItem, DWORD_PTR dwData);
  DWORD_PTR GetItemData(int nItem) const;
  // Only the bits in nMask change. SetItemState(i, 0, LVIS_SELECTED) deselects the item and leaves
  // its focus as it was.
  BOOL SetItemState(int nItem, UINT nState, UINT nMask);
  UINT GetItemState(int nItem, UINT nMask) const;
  // The search begins after nItem, so pass -1 to include item 0. To walk the selection, feed each
  // result back in with LVNI_SELECTED until -1 comes back.
  int GetNextItem(int nItem, int nFlags) const;
  UINT GetSelectedCount() const;
  BOOL EnsureVisible(int nItem, BOOL bPartialOK);
  BOOL GetItemRect(int nItem, LPRECT lpRect, UINT nCode) const;
  // pFlags may be left out; when given, it receives LVHT bits that tell which part was hit.
  int HitTest(CPoint pt, UINT* pFlags = nullptr) const;
  DWORD SetExtendedStyle(DWORD dwNewStyle);
  // To add one style, combine it with this value before calling SetExtendedStyle, so that the
  // styles already set are kept.
  DWORD GetExtendedStyle() const;
  // The small-image list sets the height of the rows (its images' height, at least the text's).
  CImageList* SetImageList(CImageList* pImageList, int nImageListType);
  COLORREF GetBkColor() const;
  BOOL SetBkColor(COLORREF cr);
  // The column under a client point (-1 when none) with its row, as LVM_SUBITEMHITTEST answers.
  int SubItemHitTest(CPoint pt, int* pItem) const;
  // Icon view (LVS_ICON): the normal image list gives the items' pictures; the list does not own it.
  CImageList* GetImageList(int nImageListType) const;
  // Starts editing the label (LVN_BEGINLABELEDIT may refuse); TRUE when an editor opened.
  BOOL EditLabel(int nItem);
  BOOL CancelEditLabel();
  // Whether a label editor is open (LVM_GETEDITCONTROL answers non-null then).
  BOOL IsEditingLabel() const;
  // Both ends belong to the range: RedrawItems(3, 3) covers one row.
  BOOL RedrawItems(int nFirst, int nLast);
  BOOL Update(int nItem);
  int GetTopIndex() const;
  int GetCountPerPage() const;

  // LVS_OWNERDRAWFIXED: the control paints nothing of its own. Each paint draws, double-buffered, the
  // background (WM_ERASEBKGND with the buffer's context; the background colour when not handled) and
  // then every visible row through WM_DRAWITEM to the parent, which reflects it here.
  virtual void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct);

 protected:
  // The reflected WM_DRAWITEM enters through this override and not through a message map; the
  // class declares none of its own.
  BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
};

// ---- tree control
struct QTreeItem;
// The item type is only declared here, so outside the control a handle can be stored, compared and
// passed back, but not dereferenced.
typedef QTreeItem* HTREEITEM;
// These four are marks, not addresses, and must be recognised before a handle is followed. The
// cast through INT_PTR extends the sign, so on a 64-bit system TVI_ROOT is 0xFFFFFFFFFFFF0000 and
// the others are the three values after it.
#define TVI_ROOT (reinterpret_cast<HTREEITEM>(static_cast<INT_PTR>(-0x10000)))
#define TVI_FIRST (reinterpret_cast<HTREEITEM>(static_cast<INT_PTR>(-0x0FFFF)))
#define TVI_LAST (reinterpret_cast<HTREEITEM>(static_cast<INT_PTR>(-0x0FFFE)))
#define TVI_SORT (reinterpret_cast<HTREEITEM>(static_cast<INT_PTR>(-0x0FFFD)))
#define TVS_HASBUTTONS 0x0001
#define TVS_HASLINES 0x0002
#define TVS_LINESATROOT 0x0004
#define TVS_EDITLABELS 0x0008
#define TVS_DISABLEDRAGDROP 0x0010
#define TVS_SHOWSELALWAYS 0x0020
#define TVS_TRACKSELECT 0x0200
#define TVS_INFOTIP 0x0800
#define TVSIL_NORMAL 0
#define TVIF_TEXT 0x0001
#define TVIF_IMAGE 0x0002
#define TVIF_PARAM 0x0004
#define TVIF_STATE 0x0008
#define TVIF_HANDLE 0x0010
#define TVIF_SELECTEDIMAGE 0x0020
#define TVIF_CHILDREN 0x0040
#define TVIS_SELECTED 0x0002
#define TVIS_BOLD 0x0010
#define TVIS_EXPANDED 0x0020
#define TVGN_ROOT 0x0000
#define TVGN_NEXT 0x0001
#define TVGN_PREVIOUS 0x0002
#define TVGN_PARENT 0x0003
#define TVGN_CHILD 0x0004
// The caret is the selected item; GetSelectedItem asks for it with this code.
#define TVGN_CARET 0x0009
// Codes, not flags: TVE_TOGGLE (3) equals TVE_COLLAPSE | TVE_EXPAND, so test for it with == before
// any bit test.
#define TVE_COLLAPSE 0x0001
#define TVE_EXPAND 0x0002
#define TVE_TOGGLE 0x0003
#define TVC_UNKNOWN 0x0000
#define TVC_BYMOUSE 0x0001
#define TVM_DELETEITEM 0x1101
#define TVM_EXPAND 0x1102
#define TVM_GETCOUNT 0x1105
#define TVM_SETIMAGELIST 0x1109
#define TVM_GETNEXTITEM 0x110A
#define TVM_SELECTITEM 0x110B
#define TVM_ENSUREVISIBLE 0x1114
#define TVM_SORTCHILDREN 0x1113
#define TVM_GETIMAGELIST 0x1108
#define TVM_INSERTITEMW 0x1132
#define TVM_GETITEMW 0x113E
#define TVM_SETITEMW 0x113F
// The tree's codes run from 0U - 400 to 0U - 458, clear of the list's (down to 0U - 177) and the
// tab control's (from 0U - 550). A new code must stay within its own control's range, so that the
// code alone tells them apart.
#define TVN_FIRST (0U - 400)
#define TVN_SELCHANGING (TVN_FIRST - 50)
#define TVN_SELCHANGED (TVN_FIRST - 51)
#define TVN_ITEMEXPANDING (TVN_FIRST - 54)
#define TVN_ITEMEXPANDED (TVN_FIRST - 55)
#define TVN_DELETEITEM (TVN_FIRST - 58)

struct TVITEMW {
  UINT mask;
  HTREEITEM hItem;
  UINT state;
  UINT stateMask;
  LPWSTR pszText;
  int cchTextMax;
  int iImage;
  int iSelectedImage;
  int cChildren;
  LPARAM lParam;
};
typedef TVITEMW TVITEM;

struct TVINSERTSTRUCTW {
  HTREEITEM hParent;
  // Either an existing child of hParent, after which the new item goes, or one of TVI_FIRST,
  // TVI_LAST and TVI_SORT.
  HTREEITEM hInsertAfter;
  TVITEMW item;
};
typedef TVINSERTSTRUCTW TVINSERTSTRUCT;
typedef TVINSERTSTRUCTW* LPTVINSERTSTRUCT;

struct NMTREEVIEW {
  NMHDR hdr;
  UINT action;
  // A selection change fills both items, the one left and the one entered. An expansion is
  // described by itemNew, a deletion by itemOld.
  TVITEMW itemOld;
  TVITEMW itemNew;
  POINT ptDrag;
};
typedef NMTREEVIEW* LPNMTREEVIEW;

class CTreeCtrl : public CWnd {
  DECLARE_DYNAMIC(CTreeCtrl)

 public:
  BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
  HTREEITEM InsertItem(LPTVINSERTSTRUCT lpInsertStruct);
  // With the text alone, the item goes in as the last one at the top level.
  HTREEITEM InsertItem(LPCTSTR lpszItem, HTREEITEM hParent = TVI_ROOT, HTREEITEM hInsertAfter = TVI_LAST);
  BOOL DeleteItem(HTREEITEM hItem);
  BOOL DeleteAllItems() { return DeleteItem(TVI_ROOT); }
  UINT GetCount() const;
  HTREEITEM GetNextItem(HTREEITEM hItem, UINT nCode) const;
  // The first top-level item, not the TVI_ROOT mark; null for an empty tree. The rest of the top
  // level follows through GetNextSiblingItem.
  HTREEITEM GetRootItem() const { return GetNextItem(nullptr, TVGN_ROOT); }
  HTREEITEM GetChildItem(HTREEITEM hItem) const { return GetNextItem(hItem, TVGN_CHILD); }
  HTREEITEM GetNextSiblingItem(HTREEITEM hItem) const { return GetNextItem(hItem, TVGN_NEXT); }
  HTREEITEM GetPrevSiblingItem(HTREEITEM hItem) const { return GetNextItem(hItem, TVGN_PREVIOUS); }
  HTREEITEM GetParentItem(HTREEITEM hItem) const { return GetNextItem(hItem, TVGN_PARENT); }
  HTREEITEM GetSelectedItem() const { return GetNextItem(nullptr, TVGN_CARET); }
  // Looks for a real child. An item merely marked through TVIF_CHILDREN, with nothing inserted
  // below it yet, gives FALSE.
  BOOL ItemHasChildren(HTREEITEM hItem) const { return GetChildItem(hItem) != nullptr; }
  BOOL SelectItem(HTREEITEM hItem);
  BOOL Expand(HTREEITEM hItem, UINT nCode);
  BOOL EnsureVisible(HTREEITEM hItem);
  CString GetItemText(HTREEITEM hItem) const;
  BOOL SetItemText(HTREEITEM hItem, LPCTSTR lpszItem);
  DWORD_PTR GetItemData(HTREEITEM hItem) const;
  BOOL SetItemData(HTREEITEM hItem, DWORD_PTR dwData);
  // Mask the result again before testing it, as in GetItemState(h, TVIS_EXPANDED) & TVIS_EXPANDED,
  // since the tree control may return other bits too.
  UINT GetItemState(HTREEITEM hItem, UINT nStateMask) const;
  BOOL SetItemState(HTREEITEM hItem, UINT nState, UINT nStateMask);
  // TVSIL_NORMAL: the items' icons (TVIF_IMAGE, TVIF_SELECTEDIMAGE); the tree does not own the list.
  CImageList* SetImageList(CImageList* pImageList, int nImageListType);
  CImageList* GetImageList(int nImageListType) const;
  BOOL SetItemImage(HTREEITEM hItem, int nImage, int nSelectedImage);
  BOOL GetItemImage(HTREEITEM hItem, int& nImage, int& nSelectedImage) const;
  // The children sorted by their text, case aside (bRecurse: their children too).
  BOOL SortChildren(HTREEITEM hItem, BOOL bRecurse = FALSE);
};

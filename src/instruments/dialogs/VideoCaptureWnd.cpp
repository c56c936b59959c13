/*
 * Takes over a dialog control and gives it a popup menu of greyed commands, built afresh for each
 * request.
 */
#include "VideoCaptureWnd.h"

#include "Menu.h"
#include "MessageBoxes.h"
#include "MsgMap.h"
#include "resource.h"

BEGIN_MESSAGE_MAP(CVideoCaptureWnd, CWnd)
ON_WM_CONTEXTMENU()
END_MESSAGE_MAP()

BOOL CVideoCaptureWnd::SubclassOver(CWnd* pDialog, UINT nID) { return SubclassDlgItem(nID, pDialog); }

CString CVideoCaptureWnd::CommandText(UINT nID) {
  // A text in the string table wins over the fixed names below.
  const CString text = LoadStringById(nID);
  if (!text.IsEmpty()) return text;
  // The string table names none of them; these are the names the program's menus give.
  switch (nID) {
    case ID_VIDEO_COMMAND_2: return u"User/Production mode";
    case ID_VIDEO_COMMAND_3: return u"Author/Normal mode";
    default: return u"Video capture";
  }
}

void CVideoCaptureWnd::BuildContextMenu(CMenu& menu) const {
  menu.CreatePopupMenu();
  for (UINT id : kCommands) menu.AppendMenu(MF_STRING | MF_GRAYED, id, CommandText(id));
}

void CVideoCaptureWnd::OnContextMenu(CWnd*, CPoint point) {
  CMenu menu;
  BuildContextMenu(menu);
  // Windows sends -1, -1 when the menu is asked for from the keyboard; it then opens at the
  // window's centre, in screen coordinates as TrackPopupMenu wants.
  if (point.x == -1 && point.y == -1) {
    CRect rc;
    GetWindowRect(&rc);
    point = rc.CenterPoint();
  }
  menu.TrackPopupMenu(TPM_LEFTALIGN | TPM_LEFTBUTTON, point.x, point.y, this);
}

// The place of the camera image on the step-height profiler's measurement dialog. There is no video
// capture on this system: the window says so over the template's control, and its context menu shows
// the camera's three commands greyed.
#pragma once

#include "Wnd.h"

class CMenu;

class CVideoCaptureWnd : public CWnd {
 public:
  static constexpr UINT kCommands[3] = {50247, 50248, 50249};

  // Takes over the dialog's control of that id (its text says why nothing shows).
  BOOL SubclassOver(CWnd* pDialog, UINT nID);
  // The context menu: the three commands, each greyed since no camera reports itself ready.
  void BuildContextMenu(CMenu& menu) const;
  static CString CommandText(UINT nID);

 protected:
  DECLARE_MESSAGE_MAP()
  void OnContextMenu(CWnd* pWnd, CPoint point);
};

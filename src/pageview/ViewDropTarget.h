// The page view's OLE drop target: while files are dragged over the view it tells, beside the cursor,
// what a drop would do; the drop itself comes as WM_DROPFILES, so it accepts no OLE drop.
#pragma once

#include "CString.h"
#include "OleData.h"

class CViewOleDropTarget : public COleDropTarget {
 public:
  DROPEFFECT OnDragOver(CWnd* pWnd, COleDataObject* pDataObject, DWORD dwKeyState, CPoint point) override;
  void OnDragLeave(CWnd* pWnd) override;
  // The text for the first file dragged: loading a document, or adding a studiable.
  static CString DragText(const CString& strFirstFile);

 private:
  CPoint m_ptLast{-1, -1};
};

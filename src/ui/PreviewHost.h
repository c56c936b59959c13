// What a studiable view asks of the dialog that hosts it. The views never include a dialog: the host
// window implements this interface and a view finds it by testing its parent window.
#pragma once

#include "Wnd.h"

// Messages a view sends back to its host through AfterPreviewMessage.
constexpr UINT PREVIEW_AFTER_MENU_COMMAND = 123;   // a context-menu command of a surface view was run
constexpr UINT PREVIEW_AFTER_MEMBER_CHANGE = 1025;  // a series view shows another member

class IPreviewHost {
 public:
  virtual ~IPreviewHost() = default;
  // The host refreshes its preview and controls after the view changed itself.
  virtual void AfterPreviewMessage(CWnd* pView, UINT nMessageId) = 0;
  // The view under a point of the host's client area for a message, or null.
  virtual CWnd* HitTestPreview(CPoint point, UINT nMessage) = 0;
};

// The host of a view: its parent when that implements the interface, else null.
inline IPreviewHost* GetPreviewHost(const CWnd* pView) {
  CWnd* parent = pView ? pView->GetParent() : nullptr;
  return dynamic_cast<IPreviewHost*>(parent);
}

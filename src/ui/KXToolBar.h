// The program's toolbar, in the least form the main frame needs: a toolbar of the window layer.
#pragma once

#include "ToolBar.h"

class CKXToolBar : public CToolBar {
  DECLARE_DYNAMIC(CKXToolBar)

 public:
  CKXToolBar() = default;
  // The toolbar resource of the flyout a button opens, 0 for a plain button.
  virtual UINT GetFlyoutToolbarId(int nIndex) const {
    (void)nIndex;
    return 0;
  }
  // Gives the menu item of nCommandId, a command of this toolbar, the image of button nButtonId of
  // toolbar resource nToolbarId (loaded into a passing toolbar under the main frame). FALSE when either
  // toolbar lacks its command or its images, or the menu lacks the item.
  BOOL SetMenuIconFromToolbarResource(CMenu* pMenu, UINT nCommandId, UINT nToolbarId, UINT nButtonId);
};

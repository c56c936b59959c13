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
};

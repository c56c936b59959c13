// What frames ask of the program around them: permissions, the main frame's menus under a toolbar
// button and its study bar. The program installs its host; without one, frames ask the document's
// windows for permissions and drop their popups at the cursor.
#pragma once

#include "WinTypes.h"

class CMenu;
class TPopupDesc;

class IFrameHost {
 public:
  virtual ~IFrameHost() = default;
  virtual BOOL IsCommandAllowed(UINT nID) = 0;
  // A menu of nCount descriptors dropped under the toolbar button of nCommandId.
  virtual void PopupStyleMenu(TPopupDesc* pDescs, int nCount, UINT nCommandId, int nChecked, int nColumnLength) = 0;
  virtual BOOL TrackMenuUnderToolbarButton(UINT nCommandId, CMenu* pMenu) = 0;
  // Loads toolbar nToolbarId into the main frame's study bar; FALSE when it cannot be loaded.
  virtual BOOL ShowFrameToolbar(UINT nToolbarId) = 0;
  virtual BOOL IsFrameToolbarShown() = 0;
};

void SetFrameHost(IFrameHost* pHost);
IFrameHost* GetFrameHost();

// Through the host, else the document's windows.
BOOL FrameIsCommandAllowed(UINT nID);
void FramePopupStyleMenu(TPopupDesc* pDescs, int nCount, UINT nCommandId, int nChecked, int nColumnLength);
BOOL FrameTrackMenuUnderToolbarButton(UINT nCommandId, CMenu* pMenu);

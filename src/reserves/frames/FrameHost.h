// What frames ask of the program around them: permissions, the main frame's menus under a toolbar
// button and its study bar. The program installs its host; without one, frames ask the document's
// windows for permissions and drop their popups at the cursor.
#pragma once

#include "WinTypes.h"

class CKXToolBar;
class CObArray;
class CMenu;
class CReserve;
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
  // Loads a frame's own toolbar into the study bar and binds the bar to pOwner (only compared).
  virtual BOOL ShowStudyToolbar(UINT nToolbarId, const CReserve* pOwner) = 0;
  // Whether the study bar shows toolbar nToolbarId bound to pOwner (not the frame toolbar).
  virtual BOOL IsStudyToolbarShown(UINT nToolbarId, const CReserve* pOwner) = 0;
  // The study bar while it shows pOwner's own toolbar; null otherwise.
  virtual CKXToolBar* GetStudyToolBar(const CReserve*) { return nullptr; }
  // The dialog of a text frame's displayed values (an array of CDisplayedValueDescriptor): on OK
  // the edited copies replace the array's elements and TRUE is returned.
  virtual BOOL EditDisplayedValues(CObArray& /*values*/) { return FALSE; }
  // The flat-or-notch dialog of a 3-D frame: on OK the angle (degrees) and the two flags are replaced
  // and TRUE is returned.
  virtual BOOL SelectFlatOrNotch(double& /*dAngle*/, BOOL& /*bAligned*/, BOOL& /*bNotch*/) { return FALSE; }
};

void SetFrameHost(IFrameHost* pHost);
IFrameHost* GetFrameHost();

// Through the host, else the document's windows.
BOOL FrameIsCommandAllowed(UINT nID);
void FramePopupStyleMenu(TPopupDesc* pDescs, int nCount, UINT nCommandId, int nChecked, int nColumnLength);
BOOL FrameTrackMenuUnderToolbarButton(UINT nCommandId, CMenu* pMenu);
// Brings the active frame's own toolbar (its m_nToolbarId) into the study bar, unless the user mode
// forbids the study toolbar or the bar already shows it for this frame; then CustomizeToolbar.
void FrameShowStudyToolbar(CReserve* pReserve);

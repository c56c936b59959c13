// The program's toolbars: hover marks on buttons that offer variants, and the flyout toolbar that
// drops from such a button with the variants of its command; the button keeps the variant picked.
#pragma once

#include <list>
#include <map>
#include <memory>

#include "ToolBar.h"

class CKXFloatToolbar;

// Message to the owner of a flyout: close it (the flyout never destroys itself).
constexpr UINT WM_KX_CLOSE_FLYOUT = WM_USER + 100;

// One flyout binding of a toolbar button.
struct TFloatToolbarRef {
  int nCommandId;
  int nToolbarId;
};

// What the owner of a study toolbar tells it: whether its context menu has a submenu at a command
// (such a button shows the hover mark too).
class IKXToolBarOwner {
 public:
  virtual ~IKXToolBarOwner() = default;
  virtual BOOL HasContextSubmenuAt(UINT nCommandId) = 0;
};

class CKXToolBar : public CToolBar {
  DECLARE_DYNAMIC(CKXToolBar)

 public:
  // Apart from the base bar's own timer ids (its tip delay is 1, killed on every change of hot button).
  static constexpr UINT_PTR kTimerFlyout = 0x4B46;
  CKXToolBar();
  ~CKXToolBar() override;

  // The toolbar resource of the flyout a button opens, 0 for a plain button.
  virtual UINT GetFlyoutToolbarId(int nIndex) const;
  // Gives the menu item of nCommandId, a command of this toolbar, the image of button nButtonId of
  // toolbar resource nToolbarId (loaded into a passing toolbar under the main frame). FALSE when either
  // toolbar lacks its command or its images, or the menu lacks the item.
  BOOL SetMenuIconFromToolbarResource(CMenu* pMenu, UINT nCommandId, UINT nToolbarId, UINT nButtonId);

  // ---- flyout bindings
  void AddFloatToolbarRef(int nCommandId, int nToolbarId);
  TFloatToolbarRef* FindFloatToolbarRefByCommand(int nCommandId) const;
  TFloatToolbarRef* FindFloatToolbarRefByToolbar(int nToolbarId) const;
  void RemoveAllFloatToolbarRefs();

  // The text a button shows (tooltip, status-bar prompt) in place of its command's own, while it
  // stands for another command (a variant picked for it); forgotten when the bar loads other buttons.
  void SetButtonText(UINT nCommandId, const CString& strText);
  BOOL GetButtonText(UINT nCommandId, CString& strText) const;
  void RemoveAllButtonTexts();

  int CountSeparatorsBefore(int nCount) const;
  void ShowBar();
  void ResetPendingFlyout();
  // A one-pixel rectangle in the selection colour round the image of a button.
  void FrameButtonImage(int nIndex);

  CKXFloatToolbar* GetFloatToolbar() const { return m_pFloatToolbar.get(); }
  int GetPendingFlyoutId() const { return m_nPendingFlyoutId; }
  int GetPressedIndex() const { return m_nPressedIndex; }
  // How many flyouts this bar has opened: tells a flyout that opened and closed from one never opened.
  int GetFlyoutsOpened() const { return m_nFlyoutsOpened; }
  int GetHoverIndex() const { return m_nHoverIndex; }

  IKXToolBarOwner* m_pOwnerReserve = nullptr;
  // 1 while a framed reserve's frame toolbar is loaded in place of the owner's own.
  int m_nReload = 0;
  CFrameWnd* m_pDockingFrame = nullptr;
  int m_nClickMode = 0;
  COLORREF m_crSelection = RGB(0, 0, 255);

 protected:
  DECLARE_MESSAGE_MAP()
  void OnMouseMove(UINT nFlags, CPoint point);
  void OnMouseLeave();
  void OnLButtonUp(UINT nFlags, CPoint point);
  void OnLButtonDown(UINT nFlags, CPoint point);
  void OnLButtonDblClk(UINT nFlags, CPoint point);
  void OnTimer(UINT_PTR nIDEvent);
  void OnDestroy();
  LRESULT OnCloseFlyout(WPARAM wParam, LPARAM lParam);
  // The frame commands and flyouts go to: the main frame while the bar floats, else its parent frame.
  CFrameWnd* FlyoutFrame() const;
  void RemoveHoverMark();
  void DrawHoverMark(int nIndex);
  void OpenFlyout();
  void RemoveFloatingCloseBox();

 private:
  std::list<std::unique_ptr<TFloatToolbarRef>> m_refs;
  std::map<UINT, CString> m_buttonTexts;
  std::unique_ptr<CKXFloatToolbar> m_pFloatToolbar;
  int m_nPendingFlyoutId = -1;
  int m_nPressedIndex = -1;
  int m_nFlyoutsOpened = 0;
  int m_nHoverIndex = -1;
  HICON m_hHoverIcon = nullptr;
};

// The flyout: a captionless floating toolbar with the variants of a button's command.
class CKXFloatToolbar : public CToolBar {
  DECLARE_DYNAMIC(CKXFloatToolbar)

 public:
  explicit CKXFloatToolbar(CKXToolBar* pOwner) : m_pOwner(pOwner) {}
  HICON GetHotButtonIcon();
  UINT GetHotButtonCommand() const;
  int GetHotIndex() const { return m_nHotIndex; }
  // The first image of the owner's pending flyout resource onto this bar's first image.
  void CopyFirstImageFromResource();

 protected:
  DECLARE_MESSAGE_MAP()
  void OnMouseMove(UINT nFlags, CPoint point);
  void OnLButtonUp(UINT nFlags, CPoint point);
  void OnRButtonUp(UINT nFlags, CPoint point);
  void OnKillFocus(CWnd* pNewWnd);

 private:
  // bFocusLeft: asked because the focus left; the close holds only if it has not come back meanwhile.
  void Close(BOOL bFocusLeft = FALSE);
  CKXToolBar* m_pOwner;
  int m_nHotIndex = -1;
};

// Writes the image of chosenCommandId in toolbar resource nFlyoutId over the image of button
// nButtonCommandId of pToolBar; with bChangeCommand the button (and its binding) takes that command.
// Nothing changes (FALSE) when either command is missing.
BOOL ReplaceToolbarButtonImage(CKXToolBar* pToolBar, UINT nButtonCommandId, UINT nFlyoutId, UINT nChosenCommandId,
                               BOOL bChangeCommand);
// Appends a separator and every button of the resource with its own image.
BOOL AppendToolbarResource(CToolBar* pToolBar, UINT nToolbarId);

// The main status bar: the message pane, the current studiable with its size, the document-lock and
// user-mode icons and the page pane. What it shows of the document and its view comes from a source
// the program installs; without one the studiable and page panes stay empty.
#pragma once

#include "CString.h"
#include "StatusBar.h"

class CStatic;

// The current studiable as the studiable pane shows it.
struct TStatusStudiable {
  int nBankId = 0;
  CString strShortName;
  BOOL bSeries = FALSE;
  // A profile or surface: its own points; a series: its reference member's, with the member count.
  LONG nx = 0, ny = 0;
  LONG nMembers = 0;
};

class IKXStatusBarSource {
 public:
  virtual ~IKXStatusBarSource() = default;
  virtual BOOL HasActiveView() = 0;
  // FALSE without a view or a current studiable.
  virtual BOOL GetCurrentStudiable(TStatusStudiable& rStudiable) = 0;
  // The active view's current page (1-based) and the document's page count; FALSE without a view.
  virtual BOOL GetPages(int& nCurrent, int& nCount) = 0;
  // The main frame's active document is locked (FALSE without a document).
  virtual BOOL IsActiveDocumentLocked() = 0;
  virtual BOOL HasActiveDocument() = 0;
  // The menu resource as a context menu of the main frame at the screen point.
  virtual void TrackContextMenu(UINT nMenuId, int x, int y) = 0;
};

void SetStatusBarSource(IKXStatusBarSource* pSource);
IKXStatusBarSource* GetStatusBarSource();

// The size shown after a studiable's name: " (nx)", " (nx x ny)", or for a series " (members x nx)"
// and " (members x nx x ny)".
CString StatusStudiableText(const TStatusStudiable& s);

class CKXStatusBar : public CStatusBar {
  DECLARE_DYNAMIC(CKXStatusBar)

 public:
  static constexpr UINT_PTR kTimerIdle = 2;
  static constexpr int kIconSize = 14;
  CKXStatusBar();
  ~CKXStatusBar() override;

  // The bar with its five panes and the two icon statics; 0 when a step fails.
  virtual BOOL CreateBar(CWnd* pParentWnd, DWORD dwStyle);
  BOOL SetFlatIndicators(const UINT* lpIDArray, int nIDCount);
  CRect GetPaneRect(UINT nID) const;

  void UpdateStudiableText();
  void UpdatePageText();
  void RefreshStudiableText(BOOL bForce);
  void RefreshPageText(BOOL bForce);

  CStatic* GetLockStatic() const { return m_pLockStatic; }
  CStatic* GetUserModeStatic() const { return m_pUserModeStatic; }
  int GetShownBankId() const { return m_nShownBankId; }

  void OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler) override;

 protected:
  DECLARE_MESSAGE_MAP()
  void OnPaint();
  void OnSize(UINT nType, int cx, int cy);
  void OnDestroy();
  void OnLButtonDblClk(UINT nFlags, CPoint point);
  void OnRButtonDown(UINT nFlags, CPoint point);
  LRESULT OnSetText(WPARAM wParam, LPARAM lParam);
  BOOL OnIconPaneCommand(UINT nID);

 private:
  // The pane id under a client point, 0 for none.
  UINT PaneAt(CPoint point) const;
  void UpdateIconPane(UINT nID);
  BOOL LockPaneClickable() const;
  BOOL UserModePaneClickable() const;
  void TrackPaneMenu(UINT nMenuId, CStatic* pIcon);

  CStatic* m_pLockStatic = nullptr;
  CStatic* m_pUserModeStatic = nullptr;
  int m_nShownBankId = -1;
  int m_nShownPage = -1;
  int m_nShownPageCount = -1;
  CString m_strShownStudiable;
};

// The 14 x 14 icons of the lock and user-mode statics: 557 locked, else 561; 560 for user modes 2
// and 5, 601 for mode 3, else 561.
void UpdateDocumentLockIcon(CStatic* pStatic);
void UpdateUserModeIcon(CStatic* pStatic);

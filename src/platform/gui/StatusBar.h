// Control bars: the base of the frame's bars, and the status bar with its indicator panes updated
// through CCmdUI like menu items.
#pragma once

#include <vector>

#include "CString.h"
#include "CmdUI.h"
#include "Wnd.h"

#define CBRS_ALIGN_TOP 0x1000L
#define CBRS_ALIGN_BOTTOM 0x4000L
#define CBRS_TOP (CBRS_ALIGN_TOP | 0x0400L)
#define CBRS_BOTTOM (CBRS_ALIGN_BOTTOM | 0x0800L)
#define ID_SEPARATOR 0

#define SBPS_NORMAL 0x0000
#define SBPS_NOBORDERS 0x0100
#define SBPS_POPOUT 0x0200
#define SBPS_OWNERDRAW 0x1000
#define SBPS_DISABLED 0x04000000
#define SBPS_STRETCH 0x08000000

class CFrameWnd;

class CControlBar : public CWnd {
  DECLARE_DYNAMIC(CControlBar)

 public:
  // Updates the bar's items through the frame's routing (WM_IDLEUPDATECMDUI).
  virtual void OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler) = 0;
  // The bar's size along the frame's edge.
  virtual CSize CalcFixedLayout(BOOL bStretch, BOOL bHorz) = 0;
  void EnableDocking(DWORD) {}
  BOOL m_bAutoDelete = FALSE;

 protected:
  DECLARE_MESSAGE_MAP()
  LRESULT OnIdleUpdateCmdUI(WPARAM wParam, LPARAM);
};

class CStatusBar : public CControlBar {
  DECLARE_DYNAMIC(CStatusBar)

 public:
  BOOL Create(CWnd* pParentWnd, DWORD dwStyle = WS_CHILD | WS_VISIBLE | CBRS_BOTTOM, UINT nID = AFX_IDW_STATUS_BAR);
  BOOL SetIndicators(const UINT* lpIDArray, int nIDCount);
  int CommandToIndex(UINT nIDFind) const;
  UINT GetItemID(int nIndex) const;
  void GetItemRect(int nIndex, LPRECT lpRect) const;
  CString GetPaneText(int nIndex) const;
  BOOL SetPaneText(int nIndex, LPCTSTR lpszNewText, BOOL bUpdate = TRUE);
  void GetPaneInfo(int nIndex, UINT& nID, UINT& nStyle, int& cxWidth) const;
  void SetPaneInfo(int nIndex, UINT nID, UINT nStyle, int cxWidth);
  UINT GetPaneStyle(int nIndex) const;
  void SetPaneStyle(int nIndex, UINT nStyle);
  int GetCount() const { return static_cast<int>(m_panes.size()); }

  void OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler) override;
  CSize CalcFixedLayout(BOOL bStretch, BOOL bHorz) override;

 protected:
  DECLARE_MESSAGE_MAP()
  void OnPaint();
  void OnSize(UINT nType, int cx, int cy);

 private:
  struct Pane {
    UINT nID;
    UINT nStyle;
    int cxText;
    CString strText;
  };
  std::vector<Pane> m_panes;
  void Relayout();
  std::vector<CRect> m_rects;
};

// CCmdUI of a status-bar pane: Enable shows or hides the text, SetCheck pops the pane out.
class CStatusCmdUI : public CCmdUI {
 public:
  void Enable(BOOL bOn = TRUE) override;
  void SetCheck(int nCheck = 1) override;
  void SetText(LPCTSTR lpszText) override;
};

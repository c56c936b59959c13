// The status bar with its indicator panes updated
// through CCmdUI like menu items.
#pragma once

#include <vector>

#include "CString.h"
#include "CmdUI.h"
#include "ControlBar.h"

#define ID_SEPARATOR 0

#define SBPS_NORMAL 0x0000
#define SBPS_NOBORDERS 0x0100
#define SBPS_POPOUT 0x0200
#define SBPS_OWNERDRAW 0x1000
#define SBPS_DISABLED 0x04000000
#define SBPS_STRETCH 0x08000000

// The bar's least height in pixels (wParam).
#define SB_SETMINHEIGHT (WM_USER + 8)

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
  LRESULT OnSetMinHeight(WPARAM wParam, LPARAM lParam);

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
  int m_nMinHeight = 0;
};

// CCmdUI of a status-bar pane: Enable shows or hides the text, SetCheck pops the pane out.
class CStatusCmdUI : public CCmdUI {
 public:
  void Enable(BOOL bOn = TRUE) override;
  void SetCheck(int nCheck = 1) override;
  void SetText(LPCTSTR lpszText) override;
};

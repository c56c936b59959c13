// Control bars and docking: the base of the frame's bars, the four dock sides of a frame, floating
// bars in a small tool window of their own, and the dock state kept in the profile.
#pragma once

#include <vector>

#include "CString.h"
#include "Wnd.h"

// Bar styles (the low word of a bar's creation style, and the gripper bit).
#define CBRS_ALIGN_LEFT 0x1000L
#define CBRS_ALIGN_TOP 0x2000L
#define CBRS_ALIGN_RIGHT 0x4000L
#define CBRS_ALIGN_BOTTOM 0x8000L
#define CBRS_ALIGN_ANY 0xF000L
#define CBRS_BORDER_LEFT 0x0100L
#define CBRS_BORDER_TOP 0x0200L
#define CBRS_BORDER_RIGHT 0x0400L
#define CBRS_BORDER_BOTTOM 0x0800L
#define CBRS_BORDER_ANY 0x0F00L
#define CBRS_TOOLTIPS 0x0010L
#define CBRS_FLYBY 0x0020L
#define CBRS_FLOAT_MULTI 0x0040L
#define CBRS_SIZE_DYNAMIC 0x0080L
#define CBRS_SIZE_FIXED 0x0004L
#define CBRS_HIDE_INPLACE 0x0008L
#define CBRS_FLOATING 0x0001L
#define CBRS_GRIPPER 0x00400000L
#define CBRS_ORIENT_HORZ (CBRS_ALIGN_TOP | CBRS_ALIGN_BOTTOM)
#define CBRS_ORIENT_VERT (CBRS_ALIGN_LEFT | CBRS_ALIGN_RIGHT)
#define CBRS_ALL 0x0040FFFFL
#define CBRS_NOALIGN 0x00000000L
#define CBRS_LEFT (CBRS_ALIGN_LEFT | CBRS_BORDER_RIGHT)
#define CBRS_TOP (CBRS_ALIGN_TOP | CBRS_BORDER_BOTTOM)
#define CBRS_RIGHT (CBRS_ALIGN_RIGHT | CBRS_BORDER_LEFT)
#define CBRS_BOTTOM (CBRS_ALIGN_BOTTOM | CBRS_BORDER_TOP)

// The dock sides of a frame (their bar ids).
#define AFX_IDW_DOCKBAR_TOP 0xE81B
#define AFX_IDW_DOCKBAR_LEFT 0xE81C
#define AFX_IDW_DOCKBAR_RIGHT 0xE81D
#define AFX_IDW_DOCKBAR_BOTTOM 0xE81E
#define AFX_IDW_DOCKBAR_FLOAT 0xE81F

// Layout modes of CalcDynamicLayout.
#define LM_STRETCH 0x01
#define LM_HORZ 0x02
#define LM_MRUWIDTH 0x04
#define LM_HORZDOCK 0x08
#define LM_VERTDOCK 0x10
#define LM_LENGTHY 0x20
#define LM_COMMIT 0x40

class CFrameWnd;
class CDockBar;
class CMiniDockFrameWnd;

class CControlBar : public CWnd {
  DECLARE_DYNAMIC(CControlBar)

 public:
  CControlBar() = default;
  ~CControlBar() override;

  // Updates the bar's items through the frame's routing (WM_IDLEUPDATECMDUI).
  virtual void OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler) = 0;
  // The bar's size along the frame's edge.
  virtual CSize CalcFixedLayout(BOOL bStretch, BOOL bHorz) = 0;
  // nLength -1 with LM_MRUWIDTH or a length along the bar; by default the fixed layout.
  virtual CSize CalcDynamicLayout(int nLength, DWORD dwMode);
  // A bar that shares out the length of its dock side with the other such bars of its row.
  virtual BOOL FillsDockLength() const { return FALSE; }
  // A bar the user may resize while it floats: its tool window gets a sizing border.
  virtual BOOL ResizesWhenFloating() const { return FALSE; }

  DWORD GetBarStyle() const { return m_dwStyle; }
  virtual void SetBarStyle(DWORD dwStyle);
  void EnableDocking(DWORD dwDockStyle);
  void SetBorders(int cxLeft = 0, int cyTop = 0, int cxRight = 0, int cyBottom = 0);
  void SetBorders(LPCRECT lpRect) { SetBorders(lpRect->left, lpRect->top, lpRect->right, lpRect->bottom); }
  CRect GetBorders() const { return CRect(m_cxLeftBorder, m_cyTopBorder, m_cxRightBorder, m_cyBottomBorder); }
  BOOL IsFloating() const { return (m_dwStyle & CBRS_FLOATING) != 0; }
  BOOL IsHorz() const { return (m_dwStyle & CBRS_ORIENT_HORZ) != 0; }
  BOOL IsVisible() const;
  virtual BOOL IsDockBar() const { return FALSE; }
  // The frame the bar docks in (its owner frame even while floating).
  CFrameWnd* GetDockingFrame() const;

  BOOL m_bAutoDelete = FALSE;
  DWORD m_dwStyle = 0;
  DWORD m_dwDockStyle = 0;
  CFrameWnd* m_pDockSite = nullptr;
  CDockBar* m_pDockBar = nullptr;           // the side it is docked in, null while floating
  CMiniDockFrameWnd* m_pMiniFrame = nullptr;  // its tool window while floating
  int m_cxLeftBorder = 0, m_cyTopBorder = 0, m_cxRightBorder = 0, m_cyBottomBorder = 0;

 protected:
  // Joins the frame's list of bars; a bar created in another kind of window has no dock site.
  void AttachToFrame(CWnd* pParentWnd);
  CFrameWnd* CommandTarget() const;
  DECLARE_MESSAGE_MAP()
  LRESULT OnIdleUpdateCmdUI(WPARAM wParam, LPARAM);
};

// One side of a frame: the bars docked there in their order. It has no window of its own.
class CDockBar : public CControlBar {
  DECLARE_DYNAMIC(CDockBar)

 public:
  CDockBar(CFrameWnd* pFrame, UINT nID);
  void OnUpdateCmdUI(CFrameWnd*, BOOL) override {}
  CSize CalcFixedLayout(BOOL, BOOL) override { return CSize(0, 0); }
  BOOL IsDockBar() const override { return TRUE; }
  UINT m_nDockID;
  std::vector<CControlBar*> m_arrBars;
};

// The tool window a floating bar lives in; closing it hides the bar.
class CMiniDockFrameWnd : public CWnd {
  DECLARE_DYNCREATE(CMiniDockFrameWnd)

 public:
  CMiniDockFrameWnd() = default;
  BOOL Create(CFrameWnd* pParent, CControlBar* pBar, CPoint point);
  // Fits the window to the bar it holds.
  void RecalcLayout();
  // Sizes the window so that its inside, and the bar, is `size`.
  void FitClient(CSize size);
  void PostNcDestroy() override { delete this; }
  CControlBar* m_pBar = nullptr;
  // When the layer last placed the window: the moves that follow are the window manager's.
  DWORD m_dwPlacedAt = 0;

 protected:
  DECLARE_MESSAGE_MAP()
  void OnClose();
  void OnSize(UINT nType, int cx, int cy);
  // Moved by the user (its caption dragged) until the pointer is at a side of the frame the bar
  // may dock on: the bar docks there.
  void OnMove(int x, int y);
  LRESULT OnDockAt(WPARAM wParam, LPARAM lParam);
};

// The dock side (AFX_IDW_DOCKBAR_...) of the frame whose edge zone holds the screen point and on
// which the bar may dock; 0 when none.
UINT QDockSideAt(CFrameWnd* pFrame, const CControlBar* pBar, CPoint ptScreen);

// What is kept of one bar: its id, visibility, side or floating position, and for a dock side the
// ids of the bars docked there in order.
class CControlBarInfo {
 public:
  UINT m_nBarID = 0;
  BOOL m_bVisible = TRUE;
  BOOL m_bFloating = FALSE;
  BOOL m_bHorz = TRUE;
  BOOL m_bDockBar = FALSE;
  CPoint m_pointPos{-1, -1};
  std::vector<void*> m_arrBarID;  // bar ids (as pointer-sized values) of a dock side
  CControlBar* m_pBar = nullptr;

  BOOL SaveState(LPCTSTR lpszProfileName, int nIndex) const;
  BOOL LoadState(LPCTSTR lpszProfileName, int nIndex);
};

// The dock state of a frame, kept in the profile under "<section>-Summary" and "<section>-Bar<n>".
class CDockState {
 public:
  CDockState() = default;
  ~CDockState() { Clear(); }
  CDockState(const CDockState&) = delete;
  CDockState& operator=(const CDockState&) = delete;

  void LoadState(LPCTSTR lpszProfileName);
  void SaveState(LPCTSTR lpszProfileName);
  void Clear();
  std::vector<CControlBarInfo*> m_arrBarInfo;
};

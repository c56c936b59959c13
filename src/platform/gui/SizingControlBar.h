// Resizable docking bars with a caption: they dock on a side of the frame and share its length with
// the other such bars there, are resized by dragging their inner edge, hide by their caption's close
// box, and keep their sizes in the profile. The program's bank, operator and explorer windows sit in
// them.
#pragma once

#include "ControlBar.h"

// The first child fills the client area whenever the bar is resized.
#define SCBS_SIZECHILD 0x00000020

class CSizingControlBarCF : public CControlBar {
  DECLARE_DYNAMIC(CSizingControlBarCF)

 public:
  static constexpr int kCaptionHeight = 18;
  static constexpr int kEdgeWidth = 5;

  CSizingControlBarCF();
  ~CSizingControlBarCF() override;

  // The caption shows the window name; dwStyle is the window style with the bar's CBRS_ styles.
  virtual BOOL Create(LPCTSTR lpszWindowName, CWnd* pParentWnd, UINT nID,
                      DWORD dwStyle = WS_CHILD | WS_VISIBLE | CBRS_TOP);

  CSize CalcFixedLayout(BOOL bStretch, BOOL bHorz) override;
  CSize CalcDynamicLayout(int nLength, DWORD dwMode) override;
  BOOL FillsDockLength() const override { return !IsFloating(); }
  // Floating, the bar sits in a sizing tool window whose caption is the only one (the bar's own
  // hides), and the window's size is the floating size.
  BOOL ResizesWhenFloating() const override { return TRUE; }
  void OnUpdateCmdUI(CFrameWnd*, BOOL) override {}

  BOOL IsHorzDocked() const { return !IsFloating() && (m_dwStyle & CBRS_ORIENT_HORZ) != 0; }
  BOOL IsVertDocked() const { return !IsFloating() && (m_dwStyle & CBRS_ORIENT_VERT) != 0; }
  DWORD GetSCBStyle() const { return m_dwSCBStyle; }
  void SetSCBStyle(DWORD dwSCBStyle) { m_dwSCBStyle = dwSCBStyle; }

  // The sizes under "<profile>-SCBar-<bar id>"; values that are missing or not positive keep the
  // present size, and loaded sizes are raised to the minimum sizes.
  virtual void LoadState(LPCTSTR lpszProfileName);
  virtual void SaveState(LPCTSTR lpszProfileName);
  CString StateSection(LPCTSTR lpszProfileName) const;
  static void GlobalLoadState(CFrameWnd* pFrame, LPCTSTR lpszProfileName);
  static void GlobalSaveState(CFrameWnd* pFrame, LPCTSTR lpszProfileName);

  // The inner edge dragged by nDelta pixels (towards the frame's middle positive): the docked size
  // across the side changes, not below the minimum.
  void DragEdgeBy(int nDelta);
  // The caption's close box: the bar hides.
  void OnCaptionClose();
  // The caption dropped with the pointer at ptPointer (screen): on a dock side's edge zone the bar
  // docks there, elsewhere it floats with its window at (xFloat, yFloat).
  void DropAt(CPoint ptPointer, int xFloat, int yFloat);

  CSize m_szHorz{200, 200}, m_szVert{200, 200}, m_szFloat{200, 200};
  CSize m_szMinHorz{40, 40}, m_szMinVert{40, 40}, m_szMinFloat{40, 40};
  UINT m_nDockBarID = 0;  // the side it docked on last
  DWORD m_dwSCBStyle = 0;

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  // Places the caption and the edge for the present side.
  void UpdateNonClient();
  struct Decor;
  Decor* m_pDecor = nullptr;
};

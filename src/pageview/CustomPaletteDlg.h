// "Palette Editor": the control points of one palette, added, moved, recoloured and removed with the
// buttons, the mouse on the strip and the keys. The caller reads the points back after OK.
#pragma once

#include "ColourControls.h"
#include "KXDialog.h"

class CCustomPaletteDlg : public CKXDialog, public ICustomPaletteParent {
 public:
  explicit CCustomPaletteDlg(CWnd* pParent);

  // Mode 1: a new palette from an existing one, 2: the palette itself changed; else a new palette.
  void SetStartPalette(const CKXPalette* pPalette, int nMode);
  // A point at x of the control-point window, coloured in the colour dialog.
  void AddPointAt(int x, int y);
  void OnEditColour();
  void RefreshPosition();

  BOOL OnInitDialog() override;
  BOOL PreTranslateMessage(MSG* pMsg) override;
  void DoDataExchange(CDataExchange* pDX) override;

  void ShowSelectedPosition(int nPosition) override;
  void EditCurrentColour() override { OnEditColour(); }
  BOOL AskNewPointColour(COLORREF& rColour) override;

  CCustomPaletteWnd m_wndPalette;
  BYTE m_nPosition = 0;
  COLORREF m_crLast = RGB(0, 0, 0);
  DWORD m_dwColourFlags = 0;
  BOOL m_bStartPalette = FALSE;
  BOOL m_bIndexFocus = FALSE;
  CString m_strCaption;

 protected:
  DECLARE_MESSAGE_MAP()
  void OnAddPoint();
  void OnRemovePoint();
  void OnPositionChange();
  void OnPositionFocus() { m_bIndexFocus = TRUE; }
  void OnPositionLeave() { m_bIndexFocus = FALSE; }
  void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
  void OnLButtonUp(UINT nFlags, CPoint point);
  BOOL OnHelpInfo(HELPINFO*) { return TRUE; }

 private:
  int Count() const { return static_cast<int>(m_wndPalette.m_Palette.m_arrCtrlPoints.GetSize()); }
  BOOL HasCurrent() const { return m_wndPalette.m_nSelectedPoint >= 0 && m_wndPalette.m_nSelectedPoint < Count(); }
  void UpdateControls();
  void Repaint();
  BOOL m_bShowing = FALSE;  // the field is being set from the points, not typed
};

// Small owner-drawn controls that show colours: the editing strip of the palette editor (control
// points under a colour band, dragged, added and recoloured with the mouse), the drop-down list of
// standard-colour swatches, and a push button with a large bold coloured caption.
#pragma once

#include <memory>

#include "Controls.h"
#include "KXPalette.h"

class CDIB;

// What the palette strip asks of the dialog it sits in.
class ICustomPaletteParent {
 public:
  virtual ~ICustomPaletteParent() = default;
  // The position field shows the selected point's position (0 without one); the controls follow.
  virtual void ShowSelectedPosition(int nPosition) = 0;
  // "Edit current colour": the colour dialog for the selected point.
  virtual void EditCurrentColour() = 0;
  // The colour of a new point; FALSE when the user cancels.
  virtual BOOL AskNewPointColour(COLORREF& rColour) = 0;
};

class CCustomPaletteWnd : public CWnd {
  DECLARE_DYNAMIC(CCustomPaletteWnd)

 public:
  static constexpr int kMaxPoints = 26;
  CCustomPaletteWnd();
  ~CCustomPaletteWnd() override;

  // Both rectangles in the parent's client coordinates; 0 when the window or the band cannot be made.
  BOOL Create(UINT nID, const CRect& rectBand, const CRect& rectMarkers, CWnd* pParent);
  void AddControlPoint(int x, COLORREF colour);
  // An invalid selection raises the collection's bounds error.
  void DeleteSelectedPoint();
  void SetSelectedPointPosition(int nPosition);
  void SortPoints();
  int PositionFromX(int x) const;
  CPoint MarkerPoint(int nPosition) const;
  void PointToFraction(CPoint point, double& fx, double& fy) const;
  CPoint FractionToPoint(double fx, double fy) const;
  void GetSelectedPointFraction(double& fx, double& fy) const;
  // Sets the hit point: the 1-based number of the marker under the point, 0 for none.
  int HitTestMarkers(CPoint point);

  BOOL m_bDragging = FALSE;
  int m_nHitPoint = 0;
  int m_nSelectedPoint = -1;
  std::unique_ptr<CDIB> m_pBand;
  CRect m_rectBand, m_rectMarkers, m_rectWindow;
  CKXPalette m_Palette;

 protected:
  DECLARE_MESSAGE_MAP()
  void OnPaint();
  void OnLButtonDown(UINT nFlags, CPoint point);
  void OnMouseMove(UINT nFlags, CPoint point);
  void OnLButtonUp(UINT nFlags, CPoint point);
  void OnLButtonDblClk(UINT nFlags, CPoint point);

 private:
  ICustomPaletteParent* Host() const;
  void ShowPosition();
  int Count() const { return static_cast<int>(m_Palette.m_arrCtrlPoints.GetSize()); }
};

// Items are standard colour indexes.
class CColourComboBox : public CComboBox {
  DECLARE_DYNAMIC(CColourComboBox)

 public:
  virtual void DrawItem(LPDRAWITEMSTRUCT lpDIS);
  virtual void MeasureItem(LPMEASUREITEMSTRUCT lpMIS);
  // The parent's WM_DRAWITEM and WM_MEASUREITEM for the box, reflected to it.
  BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
};

class CCustomButton : public CButton {
  DECLARE_DYNAMIC(CCustomButton)

 public:
  void SetCaption(UINT nStringId);
  void DrawItem(LPDRAWITEMSTRUCT lpDIS) override;
  CString m_strCaption;

 protected:
  DECLARE_MESSAGE_MAP()
  // A hovered button takes the focus and so shows its focused look.
  void OnMouseMove(UINT nFlags, CPoint point);
};

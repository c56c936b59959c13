// A track with two thumbs that pick a range by dragging (threshold, binarisation and bearing-curve
// dialogs). The vertical and horizontal sliders fix the orientation, margins, thumb pictures and
// cursor. The parent hears of every press, move and release, and reads the thumbs as fractions.
#pragma once

#include "Wnd.h"

// Sent to the parent: wParam 0 on a press, 1 on every move over the slider, 2 on the release.
constexpr UINT WM_DBLSLIDER_NOTIFY = WM_USER + 200;

// The point's fractions of the track rectangle of a window that keeps one.
struct DblFraction {
  double x = 0;
  double y = 0;
};
class CDblSlider;
DblFraction GetPointFractionInRect(const CPoint& point, const CDblSlider* pSlider);

// Called after each move of a dragged thumb (the operator dialogs install it: their hook on the
// slider's parent); bVertical tells which slider moved.
using PFN_SLIDER_MOVED = void (*)(CWnd* pParent, CDblSlider* pSlider, BOOL bVertical);
PFN_SLIDER_MOVED SetSliderMovedHook(PFN_SLIDER_MOVED pfn);

class CDblSlider : public CWnd {
  DECLARE_DYNAMIC(CDblSlider)

 public:
  CDblSlider();
  ~CDblSlider() override;

  virtual void GetThumbFractions(DblFraction& thumb1, DblFraction& thumb2) const;
  virtual void Draw(CDC* pDC);
  virtual void DrawTrack(CDC* pDC) { (void)pDC; }
  virtual void DrawThumbs(CDC* pDC) { (void)pDC; }
  // Sets the hit thumb; 1 when a thumb is under the point.
  virtual int HitTest(int x, int y);
  // Inside the track (right and bottom edges included): a vertical slider's thumb takes the y only, a
  // horizontal one's the x only.
  virtual void MoveThumb(int nThumb, int x, int y);
  // The current thumb to that fraction of the track; a slider ignores the fraction across it.
  virtual int SetThumbXFraction(double dFraction);
  virtual int SetThumbYFraction(double dFraction);
  virtual void UpdateCursor(UINT nFlags, int x, int y);

  // A visible child over the rectangle, thumbs at the ends of the track, at the middle across it.
  BOOL Create(int left, int top, int right, int bottom, CWnd* pParent, UINT nID);
  // Puts the thumbs at fractions of the track of the client rectangle given.
  void SetThumbFractions(const CRect& rcClient, const DblFraction& thumb1, const DblFraction& thumb2);
  DblFraction GetThumbFraction(int nThumb) const;
  DblFraction GetCurrentThumbFraction() const { return GetThumbFraction(m_nCurrentThumb); }
  const CRect& GetTrackRect() const { return m_rcTrack; }
  CPoint GetThumbPosition(int nThumb) const { return nThumb == 2 ? m_ptThumb2 : m_ptThumb1; }
  int GetHitThumb() const { return m_nHitThumb; }
  BOOL IsDragging() const { return m_nDragState == 1; }

  int m_bSingleThumb = 0;
  int m_nCurrentThumb = -1;  // the thumb the fraction setters move (1 or 2)

 protected:
  DECLARE_MESSAGE_MAP()
  // Client and track rectangles from a size: the subclasses keep 32 pixels at both ends.
  virtual void SetRects(int cx, int cy);
  // The thumb's rectangle around its point.
  virtual CRect ThumbRect(int nThumb) const;

  void Notify(WPARAM wParam);
  void OnPaint();
  void OnSize(UINT nType, int cx, int cy);
  void OnLButtonDown(UINT nFlags, CPoint point);
  void OnMouseMove(UINT nFlags, CPoint point);
  void OnLButtonUp(UINT nFlags, CPoint point);
  BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message);
  BOOL OnEraseBkgnd(CDC* pDC);

  short m_nOrientation = -1;  // 1 vertical, 0 horizontal, -1 none (the base)
  CPoint m_ptThumb1, m_ptThumb2;
  CRect m_rcClient, m_rcTrack;
  CRect m_rcDragClip, m_rcSavedClip;
  int m_bCursorClipped = 0;
  int m_nHitThumb = 0;
  int m_nDragState = 0;
  COLORREF m_crBackground = PALETTERGB(192, 192, 192);
  LPCTSTR m_lpszCursor = IDC_SIZEALL;
};

class CVerticalDblSlider : public CDblSlider {
  DECLARE_DYNAMIC(CVerticalDblSlider)

 public:
  CVerticalDblSlider();
  void DrawTrack(CDC* pDC) override;
  void DrawThumbs(CDC* pDC) override;

 protected:
  void SetRects(int cx, int cy) override;
  CRect ThumbRect(int nThumb) const override;
};

class CHorizontalDblSlider : public CDblSlider {
  DECLARE_DYNAMIC(CHorizontalDblSlider)

 public:
  CHorizontalDblSlider();
  void DrawTrack(CDC* pDC) override;
  void DrawThumbs(CDC* pDC) override;

 protected:
  void SetRects(int cx, int cy) override;
  CRect ThumbRect(int nThumb) const override;
};

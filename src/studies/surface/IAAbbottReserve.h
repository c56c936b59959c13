// "Interactive Abbott curve": a frame that hosts the interactive bearing-curve window of its profile
// or surface. While the frame is active in place the window lies over its inner rectangle, shown and
// focused; otherwise it is hidden and paints its content into the page through the frame. The frame
// keeps the window's colours, display mode and height orientation, and archives its two cursors.
#pragma once

#include "IAAbbottWindow.h"
#include "MetrologyReserve.h"
#include "StudyFrameOf.h"

class CIAAbbottReserve : public CStudyFrameOf<CIAAbbottReserve, CMetrologyReserve, 380> {
  DECLARE_SERIAL(CIAAbbottReserve)
 public:
  CIAAbbottReserve();
  CIAAbbottReserve(CView* pView, const CRect& rect, int nBankPosition = -1);
  CIAAbbottReserve(const CIAAbbottReserve& other);
  ~CIAAbbottReserve() override;

  // Schema 3; 1 and 2 read.
  void Serialize(CArchive& ar) override;
  BOOL InitReserve() override;
  void Draw(CDC* pDC, const CRect& rectVisible) override;
  void DoDrawings(CDC*, int, int, int, int) override {}
  // The window's picture over the inner rectangle of a bitmap of the frame's size; null without window.
  HBITMAP RenderToBitmap(CDC* pDC) override;
  HENHMETAFILE RenderToMetafile(CDC*) override { return nullptr; }
  void SetRect(const CRect& rect) override;
  void MoveHandleTo(int nHandle, int x, int y, CView* pView) override;
  void MoveTo(const RECT* pRect, CView* pView) override;
  void Activate(int nState = 0) override;
  int Deactivate() override;
  BOOL OnCommand(UINT nID) override;
  void OnUpdateCommandUI(CCmdUI* pCmdUI) override;
  int GetMinHeight() const override;
  using CMetrologyReserve::LoadSettings;
  BOOL ExchangeSettings(CSettingsExchange& x) override;
  BOOL BuildContextMenu() override;

  void InitDefaults();
  // The window made anew on the bound surface or profile, hidden over the frame; FALSE (no window)
  // without a view or a matrix studiable.
  BOOL SetUpWindow();
  // The window made when the frame has a view and none yet.
  BOOL EnsureWindow();
  // Where the window lies: the frame's inner rectangle in the view's client coordinates. Only moves,
  // resizes and activations place it: the page view shifts frames for a moment while it paints.
  CRect WindowRect() const;
  // The window's content painted into the device context with its top left corner at the point.
  void PaintWindowContent(CDC* pDC, POINT origin) const;

  int m_ZOrientation = 1;  // 0 heights above the lowest point, 1 depths below the highest
  int m_bHisto = 0;
  int m_bAbbott = 1;
  mutable CIAAbbottWindow m_wndAbbott;

 private:
  // Colours, display mode and orientation handed to the window.
  void ApplyToWindow();
  void PlaceWindow(BOOL bShow);
};

// Stores the background colour of the window and replaces its brush when it has one.
void SetIAAbbottBackgroundColour(CIAAbbottWindow& window, int nColour);

CReserve* NewIAAbbottReserve(CView* pView, const CRect& rect, int nBankPosition);

// The volume of islands of a surface: every 8-connected region of measured points above a level is
// an island; the frame reports their number, mean volume, mean height, mean area and the height /
// area ratio. The surface is drawn with everything that is no island in the low slice colour,
// beside a strip of the palette with a marker at the level, which the user drags or double-clicks to
// type the level in one of three references.
#pragma once

#include <memory>

#include "DragCursorClip.h"
#include "DIB.h"
#include "MetrologyReserve.h"
#include "StudyFrameOf.h"

class CBinaryMatrix;

class CGrainsVolumeReserve : public CStudyFrameOf<CGrainsVolumeReserve, CMetrologyReserve, 200, 200> {
  DECLARE_SERIAL(CGrainsVolumeReserve)
 public:
  // The displayed values, in their order.
  enum { VALUE_COUNT_OF_ISLANDS, VALUE_MEAN_VOLUME, VALUE_MEAN_HEIGHT, VALUE_MEAN_SURFACE, VALUE_RATIO, VALUE_COUNT };
  // Reference modes: height from the lowest point, height from the mean plane, depth from the highest.
  enum { REFERENCE_LOWEST = 0, REFERENCE_MEAN = 1, REFERENCE_DEPTH = 2 };

  CGrainsVolumeReserve();
  CGrainsVolumeReserve(CView* pView, const CRect& rect, int nBankPosition = -1);
  CGrainsVolumeReserve(const CGrainsVolumeReserve& other);
  ~CGrainsVolumeReserve() override;

  // Schema 11; 1 to 10 read.
  void Serialize(CArchive& ar) override;
  BOOL InitReserve() override;
  void DoDrawings(CDC* pDC, int left, int top, int right, int bottom) override;
  void OnLButtonDown(UINT nFlags, int x, int y) override;
  void OnLButtonUp(UINT nFlags, int x, int y) override;
  void OnLButtonDblClk(UINT nFlags, int x, int y) override;
  void OnMouseMove(UINT nFlags, int x, int y) override;
  void UpdateCursor(UINT nFlags, int x, int y) override;
  BOOL OnCommand(UINT nID) override;
  void OnUpdateCommandUI(CCmdUI* pCmdUI) override;
  using CMetrologyReserve::LoadSettings;
  BOOL ExchangeSettings(CSettingsExchange& x) override;
  BOOL BuildContextMenu() override;
  // The whole computation: islands, measures, results. 1 when the islands were computed.
  BOOL InvalidateResults() override;
  void UpdateResultsTable(int left, int top, int right, int bottom) override;
  void GetResultsTableSize(int& nColumns, int& nRows) const override;
  virtual BOOL HitTestLevelMarker(int x, int y);

  void InitDefaults();
  double LevelToReference(double dValue) const;
  double LevelFromReference(double dValue) const;
  // The strip and the image: low slice colour up to the level, the palette above it.
  void UpdateSliceColours();
  void DrawColourStrip(CDC* pDC, const CRect& frame);
  void DrawLevelMarker(CDC* pDC, const CRect& column);
  void DrawResultsList(CDC* pDC, const CRect& rect);

  // The level as a fraction of the Z range (0 on a flat surface).
  double LevelFraction() const;
  double ZExtent() const;
  const CKXMatrix16* Surface() const;
  // The marker column (from the graph's right edge to the frame's, page coordinates).
  CRect MarkerColumn() const;
  // Sets the mode and the Z display orientation that goes with it.
  void SetReference(int nReference);
  void RefreshAfterLevelChange();

  int m_nLowSliceColor = 13;
  CRect m_rcCursorClip;
  CDragCursorClip m_dragClip;
  CPoint m_ptLastMouse;
  int m_nDragMode = 0;
  int m_nLevelLabelWidth = 75;
  double m_dLevel = 0;
  double m_dComputedLevel = -1e10;
  int m_nReference = REFERENCE_LOWEST;
  CDIB m_dibColorStrip;
  std::unique_ptr<CBinaryMatrix> m_pLabelImage;
  double m_dMeanHeight = 0;
  double m_dMeanVolume = 0;
  double m_dMeanSurface = 0;

 protected:
  void ReleaseClip();
  BOOL Visible(int nValue) const;
};

CReserve* NewGrainsVolumeReserve(CView* pView, const CRect& rect, int nBankPosition);

// The profile graph frame: one profile as a curve in a box of four axes, with an optional filling
// under the curve and a line of dimensions. The base of the profile study frames.
#pragma once

#include <memory>

#include "AcquisitionRefreshing.h"
#include "MetrologyReserve.h"

class CAxis;

class CProfileReserve : public CMetrologyReserve, public IAcquisitionPlot {
  DECLARE_SERIAL(CProfileReserve)
 public:
  CProfileReserve();
  CProfileReserve(CView* pView, const CRect& rect, int nBankPosition = -1);
  CProfileReserve(const CProfileReserve& other);
  ~CProfileReserve() override;

  // Schema 4; 1 to 3 read.
  void Serialize(CArchive& ar) override;
  BOOL InitReserve() override;
  void Draw(CDC* pDC, const CRect& rectIgnored) override;
  void DoDrawings(CDC* pDC, int left, int top, int right, int bottom) override;
  CReserve* Clone() const override;
  BOOL OnCommand(UINT nID) override;
  void OnUpdateCommandUI(CCmdUI* pCmdUI) override;
  int GetMinWidth() const override { return m_bWithAxis ? 340 : 200; }
  int GetMinHeight() const override { return m_bWithAxis ? 120 : 60; }
  void SaveSettings(BOOL bFull, const CString& strProfile) override { SaveSettingsOf(*this, bFull, strProfile); }
  BOOL LoadSettings(BOOL bFull, const CString& strProfile) override { return LoadSettingsOf(*this, bFull, strProfile); }
  using CMetrologyReserve::LoadSettings;
  BOOL ExchangeSettings(CSettingsExchange& x) override;
  void OnStudiableReplaced(const CStudiableRef* pChange, CKXObject* pNew) override;
  BOOL BuildContextMenu() override;
  // Pairs of name/value columns, two pairs a row.
  void GetResultsTableSize(int& nColumns, int& nRows) const override;
  void UpdateAxes() override;
  void ApplyAxisStyle() override;

  // The two axes of the graph and, with bFrameAxes, the two facing ones (when they all exist); with
  // bApplyStyle in the frame's axis and text colours first.
  BOOL HasAxes(BOOL bFrameAxes) const;
  void DrawAxes(CDC* pDC, const CRect& frame, const CRect& graph, BOOL bApplyStyle, BOOL bFrameAxes = TRUE);

  // The graph area's width: the frame's without axes.
  int GetGraphWidth() const;
  // A running acquisition's view of the frame: the graph area's width, and the curve alone from one
  // point on while the acquisition redraws what it has just revealed.
  int GetPlotWidth() const override { return GetGraphWidth(); }
  void SetPartialDrawing(BOOL bPartial, int nFirstPoint) override;
  // The curve that grows during an acquisition: the frame's profile (a series frame's is its own).
  virtual const CKXMatrix16* GetPartialDrawingProfile() const;

  std::unique_ptr<CAxis> m_pXAxis;
  std::unique_ptr<CAxis> m_pXFrameAxis;
  std::unique_ptr<CAxis> m_pZAxis;
  std::unique_ptr<CAxis> m_pZFrameAxis;
  BOOL m_bWithDimensions = TRUE;
  BOOL m_bAxesUpToDate = FALSE;
  BOOL m_bWithAxis = TRUE;
  int m_FillColor = 7;  // 7: no filling
  BOOL m_bPartialDrawing = FALSE;  // not archived nor copied: it lasts one redraw
  int m_nFirstPointToDraw = 0;

 private:
  void InitProfileDefaults();
  void DrawFilling(CDC* pDC, const CRect& graph);
  void DrawDimensions(CDC* pDC, const CRect& frame, const CRect& graph);
};

CReserve* NewProfileReserve(CView* pView, const CRect& rect, int nBankPosition);

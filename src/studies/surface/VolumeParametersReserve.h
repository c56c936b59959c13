// The graphical study of the functional volume parameters of a surface: its bearing-ratio curve cut
// by two material-ratio limits into four coloured zones (peak material, core material, core void,
// valley void), with the four volumes between the limits; the limits are dragged on the graph or
// typed in a dialog.
#pragma once

#include <memory>
#include <vector>

#include "DragCursorClip.h"
#include "MetrologyReserve.h"
#include "StudyFrameOf.h"

class CAxis;

class CVolumeParametersReserve : public CStudyFrameOf<CVolumeParametersReserve, CMetrologyReserve, 250, 200> {
  DECLARE_SERIAL(CVolumeParametersReserve)
 public:
  // Pixels around a limit line that grab it.
  static constexpr int kGrabDistance = 3;

  CVolumeParametersReserve();
  CVolumeParametersReserve(CView* pView, const CRect& rect, int nBankPosition = -1);
  CVolumeParametersReserve(const CVolumeParametersReserve& other);
  ~CVolumeParametersReserve() override;

  // Schema 2; 1 read (the base colours in its own block).
  void Serialize(CArchive& ar) override;
  BOOL InitReserve() override;
  void DoDrawings(CDC* pDC, int left, int top, int right, int bottom) override;
  void OnLButtonDown(UINT nFlags, int x, int y) override;
  void OnLButtonUp(UINT nFlags, int x, int y) override;
  void OnLButtonDblClk(UINT nFlags, int x, int y) override;
  void OnMouseMove(UINT nFlags, int x, int y) override;
  BOOL OnCommand(UINT nID) override;
  void OnUpdateCommandUI(CCmdUI* pCmdUI) override;
  using CMetrologyReserve::LoadSettings;
  BOOL ExchangeSettings(CSettingsExchange& x) override;
  BOOL BuildContextMenu() override;
  BOOL HasButtonActions() const override { return TRUE; }
  // "Limit values".
  void GetButtonActions(std::vector<TButtonAction>& actions) const override;
  BOOL RunButtonAction(int nAction) override;
  void ComputeResults() override;
  void UpdateResultsTable(int left, int top, int right, int bottom) override;
  void GetResultsTableSize(int& nColumns, int& nRows) const override;
  void ApplyAxisStyle() override;
  void InitAxisDescriptor() override;

  void InitDefaults();
  // The curve's y at the material ratio r (percent) in a graph from top to bottom.
  int RatioToCurveY(double dRatio, int top, int bottom) const;
  int CurveYAtX(int x, int left, int top, int right, int bottom) const;
  // The limits as drawn and dragged: 0 <= p <= q <= 100 whatever is stored.
  void DrawnLimits(double& p, double& q) const;
  BOOL EditLimits();
  // "ml/m2", or "in3/in2" in the imperial unit system.
  static CString UnitLabel();

  std::unique_ptr<CKXMatrix16> m_pAbbottCurve;
  double m_dInfLimit = 10.0;
  double m_dSupLimit = 80.0;
  double m_dVmp = -8888, m_dVmc = -8888, m_dVvc = -8888, m_dVvv = -8888;
  int m_VmpZoneColor = 35;
  int m_VmcZoneColor = 27;
  int m_VvcZoneColor = 26;
  int m_VvvZoneColor = 28;
  std::unique_ptr<CAxis> m_pRatioAxis;
  std::unique_ptr<CAxis> m_pDepthAxis;
  CDragCursorClip m_dragClip;
  BOOL m_bDragging = FALSE;
  BOOL m_bOverFirstLimit = FALSE;
  BOOL m_bOverSecondLimit = FALSE;

 private:
  void ReleaseClip();
};

CReserve* NewVolumeParametersReserve(CView* pView, const CRect& rect, int nBankPosition);

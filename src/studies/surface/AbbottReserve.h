// The bearing-ratio study of a profile, surface or disc: the material ratio reached at each depth
// below the highest point, and the height distribution as horizontal bars, both against one height
// axis; either exports as a two-column text file.
#pragma once

#include <memory>

#include "MetrologyReserve.h"
#include "StudyFrameOf.h"

class CAxis;

class CAbbottReserve : public CStudyFrameOf<CAbbottReserve, CMetrologyReserve, 200> {
  DECLARE_SERIAL(CAbbottReserve)
 public:
  static constexpr int kDefaultBars = 20;
  // A bar count outside these gives the default: the grouping would be empty or finer than a class.
  static constexpr int kMaxBars = 1001;

  CAbbottReserve();
  CAbbottReserve(CView* pView, const CRect& rect, int nBankPosition = -1);
  CAbbottReserve(const CAbbottReserve& other);
  ~CAbbottReserve() override;

  // Schema 11; 1 to 10 read.
  void Serialize(CArchive& ar) override;
  BOOL InitReserve() override;
  void DoDrawings(CDC* pDC, int left, int top, int right, int bottom) override;
  BOOL OnCommand(UINT nID) override;
  void OnUpdateCommandUI(CCmdUI* pCmdUI) override;
  int GetMinHeight() const override;
  using CMetrologyReserve::LoadSettings;
  BOOL ExchangeSettings(CSettingsExchange& x) override;
  BOOL BuildContextMenu() override;
  void UpdateAxes() override;
  void ApplyAxisStyle() override;
  void InitAxisDescriptor() override;

  void InitDefaults();
  // bCurve: the bearing-ratio curve, else the distribution. Asks for the file name.
  void ExportCurveData(BOOL bCurve);
  // The grouped curve written to the file: nothing (FALSE) without a curve.
  BOOL WriteCurveData(BOOL bCurve, const CString& strPath) const;
  // The bars regrouped for the export: bar k sums classes k g .. k g + g - 1; the curve's sums are
  // divided by g. Null without a source.
  std::unique_ptr<CKXMatrix16> GroupForExport(BOOL bCurve) const;

  std::unique_ptr<CAxis> m_pRatioAxis;
  std::unique_ptr<CAxis> m_pFrequencyAxis;
  std::unique_ptr<CAxis> m_pHeightAxis;
  int m_NbBars = kDefaultBars;
  int m_nCurvePoints = 1001;
  std::unique_ptr<CKXMatrix16> m_pAbbottCurve;
  std::unique_ptr<CKXMatrix16> m_pDistribution;
  BOOL m_bBars = TRUE;
  BOOL m_bAbbott = TRUE;
  int m_nFillColor = 7;

 protected:
  // Grid lines of the ratio and frequency axes as the display mode wants them.
  void ApplyModeGrids();
  void FollowDisplayRange();
  BOOL SetDisplayMode(BOOL bBars, BOOL bAbbott);
  BOOL EditBars();
  void DrawFilling(CDC* pDC, const CRect& graph, int nLineWidth);
};

CReserve* NewAbbottReserve(CView* pView, const CRect& rect, int nBankPosition);

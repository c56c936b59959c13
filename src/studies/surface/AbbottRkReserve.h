// The graphical study of the Rk (profile) or Sk (surface) parameters: the studiable filtered at a
// cut-off, the bearing-ratio curve of the filtered studiable with its equivalent straight line, the
// two material ratios at the ends of the core and the peak and valley triangles whose areas give the
// reduced peak height and valley depth, all drawn with their values.
#pragma once

#include <memory>

#include "AbbottReserve.h"
#include "StudyFrameOf.h"
#include "UnitFamilies.h"

class CAbbottRkReserve : public CStudyFrameOf<CAbbottRkReserve, CAbbottReserve, 250> {
  DECLARE_SERIAL(CAbbottRkReserve)
 public:
  // The choice of a typed cut-off.
  static constexpr int kFreeCutoff = 5;

  CAbbottRkReserve();
  CAbbottRkReserve(CView* pView, const CRect& rect, int nBankPosition = -1);
  CAbbottRkReserve(const CAbbottRkReserve& other);
  ~CAbbottRkReserve() override;

  // Schema 4; 1 to 3 read.
  void Serialize(CArchive& ar) override;
  BOOL InitReserve() override;
  void DoDrawings(CDC* pDC, int left, int top, int right, int bottom) override;
  BOOL OnCommand(UINT nID) override;
  void OnUpdateCommandUI(CCmdUI* pCmdUI) override;
  int GetMinHeight() const override;
  using CAbbottReserve::LoadSettings;
  BOOL ExchangeSettings(CSettingsExchange& x) override;
  BOOL BuildContextMenu() override;
  void UpdateAxes() override;
  BOOL HasButtonActions() const override { return TRUE; }
  // "Filter settings".
  void GetButtonActions(std::vector<TButtonAction>& actions) const override;
  BOOL RunButtonAction(int nAction) override;

  void InitRkDefaults();
  // The five suggestions for the studiable; a stored cut-off outside the limits replaced by the
  // largest usable one.
  void SuggestCutoffs();
  // Filters and measures; FALSE without a matrix studiable.
  BOOL ComputeRk();
  BOOL EditFilterSettings();
  // The caption above the graph, by filter type and kind of studiable.
  CString GetCaption() const;
  BOOL IsSurface() const;
  // The types the frame filters with: 0, 2, 5, 7, 9.
  static BOOL IsKnownFilterType(int nType);

  std::unique_ptr<CKXMatrix16> m_pFilteredStudiable;
  std::unique_ptr<CKXMatrix16> m_pRatioDepthCurve;
  double m_dRk = 0, m_dRpk = 0, m_dRvk = 0;
  double m_dMr1 = 0, m_dMr2 = 0;
  double m_dDepthAtMr1 = 0, m_dDepthAtMr2 = 0;
  double m_dRvkFraction = 0, m_dRpkFraction = 0;
  int m_AreasColor = 27;
  double m_FilterSizeValue = 0;
  int m_nCutoffChoice = 0;
  BOOL m_bManageEndEffects = FALSE;
  TCutoffSuggestion m_aCutoffSuggestions[CUTOFF_SUGGESTION_COUNT] = {};
  CString m_strCutoffUnit;
  int m_nFilterType = 5;

 private:
  const CKXMatrix16* BoundMatrix() const;
  // Limits of the cut-off in mm: two steps, a third of the shorter side.
  void CutoffLimits(double& dLowest, double& dHighest) const;
};

CReserve* NewAbbottRkReserve(CView* pView, const CRect& rect, int nBankPosition);

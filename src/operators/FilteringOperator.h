// The filtering operator: a profile or a surface separated into waviness and roughness by a profile
// filter at a cut-off (Gaussian, 2CR, 2CR-PC, double Gaussian, spline, robust Gaussian).
#pragma once

#include <memory>

#include "FilterEngine.h"
#include "Operator.h"
#include "OperatorHost.h"

class CKXMatrix16;

// Filter codes (m_nFilterType): those of the filter engine, and the motif envelope.
constexpr int FILTER_CODE_MOTIF = 6;

// Above this many points the robust filter gives way to the Gaussian one.
constexpr long long ROBUST_FILTER_MAX_POINTS = 80000;

// What "CNewProfileFilteringDlg" (profiles) and "CGaussianFilterDlg" (surfaces) take and give back.
// Its preview results, when it computed them, are the waviness then the roughness (each present
// when wanted).
class CFilteringDialogRecord : public COperatorDialogRecord {
 public:
  using COperatorDialogRecord::COperatorDialogRecord;
  SHORT m_nFilterType = FILTER_CODE_GAUSSIAN;
  BOOL m_bManageEndEffects = FALSE;
  double m_dCutoff = 0.8;  // mm
  BOOL m_bWantRoughness = TRUE, m_bWantWaviness = TRUE;
};

class CFilteringOperator : public COperator {
  DECLARE_SERIAL(CFilteringOperator)

 public:
  CFilteringOperator();
  explicit CFilteringOperator(UINT nInputId);
  ~CFilteringOperator() override;

  // Schema 3; reads schemas 1 to 3.
  void Serialize(CArchive& ar) override;
  static constexpr UINT CURRENT_SCHEMA = 3;

  void RemoveResult(CKXObject* pResult) override;
  BOOL InitOperator(BOOL bArg) override;
  BOOL DefineOperator(CView* pView) override;
  BOOL RunOperator() override;
  CString GetDescription(int nKind, const CKXObject* pResult) const override;
  CString ReplaceDescriptionInName(const CString& strName, const CKXObject* pResult) const override;
  CDIB* MakeProfileThumbnail(CBankList*, CDC*, const RECT&, const CKXPalette*, int) override { return nullptr; }
  CDIB* MakeSurfaceThumbnail(CBankList*, const RECT&, const CKXPalette*, int) override { return nullptr; }

  BOOL m_bWantRoughness = TRUE;
  BOOL m_bWantWaviness = FALSE;
  SHORT m_nFilterType = FILTER_CODE_GAUSSIAN;
  double m_dCutoff = 0.0;  // mm
  double m_dReserved1 = 0.0, m_dReserved2 = 0.0;
  std::unique_ptr<CKXMatrix16> m_pPreviewWaviness;
  std::unique_ptr<CKXMatrix16> m_pPreviewRoughness;
  BOOL m_bManageEndEffects = FALSE;
  double m_dMotifLimitA = 0.0, m_dMotifLimitB = 0.0;

 private:
  BOOL Filter(const CKXMatrix16& input, const CMask* pMask);
  bool IsWavinessResult(const CKXObject* pResult) const;
};

// The cut-off brought within the studiable's limits: raised in at most 10 tries to a nice value
// not below the smallest, then lowered to a nice value not above the largest.
double AdaptCutoff(double dCutoff, double dMinimum, double dMaximum, BOOL bMetric);

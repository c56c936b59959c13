// The thresholding dialog of profiles: the two thresholds of the surface dialog, as depths or material
// ratios (fractions here), with the thresholded profile drawn over the source and recomputed after
// every change. The operator computes its own result.
#pragma once

#include <memory>

#include "AbbottView.h"
#include "CustomEdit.h"
#include "DblSlider.h"
#include "KXDialog.h"
#include "KXMatrix16.h"

class CThresholdDialogRecord;

class C2DThresholdDlg : public CKXDialog {
 public:
  C2DThresholdDlg(int nMacroMode, COperator* pOperator, CWnd* pParent);
  ~C2DThresholdDlg() override;

  // Ratios as fractions, depths in the Z length unit.
  void SetRecord(CThresholdDialogRecord& record);
  void GetRecord(CThresholdDialogRecord& record) const;

  BOOL OnInitDialog() override;
  int OnVerticalSliderMoved() override;
  int OnHorizontalSliderMoved() override;

  double ZExtent() const;
  void ComputePreview();
  void ShowThresholdValues();

  double m_dDepth[2] = {0.0, 0.0};
  double m_dFraction[2] = {0.0, 0.0};
  double m_dRatio[2] = {0.0, 0.0};  // fractions 0..1
  int m_nOperation = 0;             // 0 reduce, 1 non-measured
  int m_bSelectedByRatio = 1;
  int m_nSourceColour = 5, m_nResultColour = 10;
  CKXMatrix16* m_pSource = nullptr;  // not owned
  std::unique_ptr<CKXMatrix16> m_pPreview;
  CKXMatrix16 m_AbbottCurve;
  CKXMatrix16 m_Distribution;
  CDoubleProfileView m_ProfileView;
  CAbbottView m_AbbottView;
  CVerticalDblSlider m_DepthSlider;
  CHorizontalDblSlider m_RatioSlider;
  CCustomEdit m_Edits[4];  // high depth, low depth, high ratio, low ratio

 protected:
  DECLARE_MESSAGE_MAP()
  void DoDataExchange(CDataExchange* pDX) override;
  void OnOK() override;
  void OnOperation();
  LRESULT OnEditChanged(WPARAM wParam, LPARAM lParam);
  void OnPaint();

  double FractionOfDepth(double d) const;
  double DepthOfRatio(double m) const;
  // Thumb i of both sliders and cursor i of the curve at the threshold's place.
  void PlaceThreshold(int i);
  void AfterChange(int bByRatio);
};

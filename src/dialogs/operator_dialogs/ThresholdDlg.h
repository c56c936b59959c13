// The thresholding dialog of surfaces: two thresholds set as depths below the highest point or as
// material ratios on the bearing curve, by edits or by two double sliders, with the band between
// them coloured on the surface; points outside are reduced to the nearer threshold or made
// non-measured. The operator computes the result.
#pragma once

#include <memory>

#include "AbbottView.h"
#include "CustomEdit.h"
#include "DblSlider.h"
#include "KXDialog.h"
#include "KXMatrix16.h"
#include "SurfaceView.h"

class CDIB;
class CThresholdDialogRecord;

class CThresholdDlg : public CKXDialog {
 public:
  CThresholdDlg(int nMacroMode, COperator* pOperator, CWnd* pParent);
  ~CThresholdDlg() override;

  // Ratios in tenths of a percent, depths in the Z length unit.
  void SetRecord(CThresholdDialogRecord& record);
  void GetRecord(CThresholdDialogRecord& record) const;

  BOOL OnInitDialog() override;
  CSurfaceView* HitTestPreview(POINT* pPoint, UINT nMessage) override;
  void AfterPreviewMessage(CWnd* pPreview, UINT nMessage) override;
  int OnVerticalSliderMoved() override;
  int OnHorizontalSliderMoved() override;
  using CKXDialog::HitTestPreview;

  double ZExtent() const;
  void PaintThresholdColours();
  void ShowThresholdValues();

  double m_dDepth[2] = {0.0, 0.0};
  double m_dPercent[2] = {100.0, 100.0};
  double m_dRatio[2] = {0.0, 0.0};  // tenths of a percent
  double m_dDepthEdit[2] = {0.0, 0.0};
  double m_dRatioEdit[2] = {0.0, 0.0};  // percent
  int m_nOperation = 0;                 // 0 reduce, 1 non-measured
  int m_bSelectedByRatio = 1;
  CKXMatrix16* m_pSource = nullptr;  // not owned
  CKXMatrix16 m_AbbottCurve;
  CKXMatrix16 m_Distribution;
  CSurfaceView m_SurfaceView;
  CAbbottView m_AbbottView;
  CVerticalDblSlider m_DepthSlider;
  CHorizontalDblSlider m_RatioSlider;
  std::unique_ptr<CDIB> m_pColourScale;
  CRect m_rcColourScale;
  CCustomEdit m_Edits[4];  // high depth, low depth, high ratio, low ratio

 protected:
  DECLARE_MESSAGE_MAP()
  void DoDataExchange(CDataExchange* pDX) override;
  void OnOK() override;
  void OnOperation();
  LRESULT OnEditChanged(WPARAM wParam, LPARAM lParam);
  void OnPaint();
  void OnTimer(UINT_PTR nIDEvent);

  // Depth percentage of a depth (0 on a flat surface).
  double PercentOfDepth(double d) const;
  double DepthFromRatio(double r) const;
  void CommitEditValues();
  void SetSliderThumbs(int i);
  void RefreshThresholdDisplays();
  void ShowSelection();
};

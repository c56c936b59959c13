// The binarization dialog: one height threshold, set as a value in one of three references or by the
// depth slider, splits the source's colour table into grain and background colours; the binary image
// of the grains above or below it is computed here and handed to the operator on OK.
#pragma once

#include <memory>

#include "AbbottView.h"
#include "CustomEdit.h"
#include "DblSlider.h"
#include "DibView.h"
#include "KXDialog.h"
#include "KXMatrix16.h"
#include "SurfaceView.h"

class CBinaryMatrix;
class CBinaryThresholdDialogRecord;
class CDIB;

class CBinaryThresholdDlg : public CKXDialog {
 public:
  CBinaryThresholdDlg(int nMacroMode, COperator* pOperator, CWnd* pParent);
  ~CBinaryThresholdDlg() override;

  void SetRecord(CBinaryThresholdDialogRecord& record);
  // The threshold, the reference and the grains; the binary image passes to the record.
  void GetRecord(CBinaryThresholdDialogRecord& record);

  BOOL OnInitDialog() override;
  CSurfaceView* HitTestPreview(POINT* pPoint, UINT nMessage) override;
  void AfterPreviewMessage(CWnd* pPreview, UINT nMessage) override;
  int OnVerticalSliderMoved() override;
  using CKXDialog::HitTestPreview;

  // The Z extent E of the source and the depth d (Z length unit) of a value in a reference, and back.
  double ZExtent() const;
  double DepthFromValue(double v, int nReference) const;
  double ValueFromDepth(double d, int nReference) const;

  BOOL ReadThreshold();
  void ShowThreshold();
  BOOL ComputeBinaryImage();
  void PaintThresholdColours();

  double m_dThresholdValue = 0.0;
  int m_nReference = 2;
  int m_nGrains = -1;  // 0 above, 1 below
  double m_dDepth = 0.0;
  double m_dPercent = 50.0;
  double m_dRatio = 0.0;          // tenths of a percent
  double m_dSecondRatio = 1000.0;
  int m_bValid = 1;
  CKXMatrix16* m_pSource = nullptr;  // not owned
  std::unique_ptr<CBinaryMatrix> m_pBinary;
  CSurfaceView m_SourceView;
  CSurfaceView m_ResultView;
  CKXMatrix16 m_AbbottCurve;
  CKXMatrix16 m_Distribution;
  CAbbottView m_AbbottView;
  CVerticalDblSlider m_DepthSlider;
  std::unique_ptr<CDIB> m_pColourScale;
  CRect m_rcColourScale;
  CPaletteView m_SourceGrainLegend, m_SourceBackgroundLegend;
  CColorView m_ResultGrainLegend, m_ResultBackgroundLegend;
  CEnChangeTimer m_ThresholdEdit;

 protected:
  DECLARE_MESSAGE_MAP()
  void DoDataExchange(CDataExchange* pDX) override;
  void OnOK() override;
  void OnThresholdEdited();
  void OnReference();
  void OnGrainsDefinition();
  LRESULT OnSliderMessage(WPARAM wParam, LPARAM lParam);
  void OnPaint();
  void OnSysColorChange();

  // p from the depth (0 when the source is flat); p kept within 0..100.
  double DepthPercentFromDepth(double d) const;
  void UpdateRatioFromDepthPercent();
  void PlaceSliderThumb();
  void RefreshThresholdDisplays();
};

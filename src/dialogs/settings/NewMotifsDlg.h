// "Motifs method": the whole method of the motifs study, either the ISO limits or the segmentation
// algorithm with its discrimination, upper envelope and outlier removal. Distances in mm. Any
// interaction with an option of the segmentation switches the method to it.
#pragma once

#include <initializer_list>

#include "BaseDialog.h"
#include "KXHyperLink.h"

class CNewMotifsDlg : public CBaseDialog {
  DECLARE_DYNCREATE(CNewMotifsDlg)
 public:
  explicit CNewMotifsDlg(CWnd* pParent = nullptr);

  int m_nMethod = 0;  // 0 ISO 12085, 1 segmentation
  double m_dLimitA = 0;
  double m_dLimitB = 0;
  int m_bUseDepthDiscrimination = 0;
  double m_dDiscrimination = 0;       // percent
  int m_nDiscriminationReference = 0;  // 0 mean height of boxes, 1 total height
  int m_bLimitMotifsWidth = 0;
  int m_nUpperEnvelope = 0;  // 0 lines joining the peaks, 1 morphological closing by a disk
  double m_dEnvelopeRadius = 0;
  int m_nOutliersRemoval = 0;  // 0 none, 1 ISO 1.65 sigma, 2 morphological closing and opening
  double m_dOutliersRadius = 0;

 protected:
  DECLARE_MESSAGE_MAP()
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void OnOutliersRadiusFocus();
  void OnEnvelopeRadiusFocus();
  void OnDiscriminationOption();
  void OnSegmentationOption();

 private:
  // The segmentation method checked, and nRadio alone of its group.
  void UseSegmentation(std::initializer_list<UINT> group = {}, UINT nRadio = 0);
  CKXHyperLink m_IsoLink;
  CKXHyperLink m_SegmentationLink;
};

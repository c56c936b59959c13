// The profile shifting operator's dialog: the zoom dialog's band over the source series is the area
// the profiles are aligned on, and the preview shows the shifted series as it would be added.
#pragma once

#include "C2DZoomDlg.h"
#include "CustomEdit.h"
#include "KXHyperLink.h"

class CProfileShiftingDialogRecord;

class CProfileShiftingDlg : public C2DZoomDlg {
 public:
  CProfileShiftingDlg(int nMacroMode, COperator* pOperator, CWnd* pParent);

  void SetRecord(CProfileShiftingDialogRecord& record);
  void GetRecord(CProfileShiftingDialogRecord& record) const;
  // The area as fractions of the profile length; the largest shift as a fraction (shown in percent).
  void SetOperatorParameters(double dAreaStart, double dAreaEnd, double dMaxShift);

  BOOL OnInitDialog() override;
  // The preview of the zoom dialog is the shifted series here.
  BOOL ComputeZoom() override;
  BOOL UpdatePreview();

  double m_dAreaStart = 0.0, m_dAreaEnd = 1.0;
  double m_dMaxShift = 10.0;  // percent of the profile length, in (0, 50]

 protected:
  DECLARE_MESSAGE_MAP()
  void OnOK() override;
  void OnMaxShiftChange();
  void ShowMaxShift();

  CEnChangeTimer m_MaxShiftEdit;
  CKXHyperLink m_Link;
};

// "Z Offset": a new Z offset, in millimetres, for the surface the caller holds. The caller fills the
// current offset text and the proposed value, runs the dialog and reads the new offset after OK.
#pragma once

#include "BaseDialog.h"

class CZOffsetEditDlg : public CBaseDialog {
  DECLARE_DYNCREATE(CZOffsetEditDlg)

 public:
  CZOffsetEditDlg();

  CString m_strCurrentOffset;
  double m_dNewOffset = 0;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
};

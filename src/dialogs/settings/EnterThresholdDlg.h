// "Enter the threshold": a height threshold typed in one of three references (0 in height from the
// lowest point, 1 from the mean plane, 2 in depth from the highest point). The caller gives and gets
// back the threshold as a height above the lowest point (or a percentage of the height range).
#pragma once

#include "BaseDialog.h"
#include "EditNumber.h"

class CKXObject;

class CEnterThresholdDlg : public CBaseDialog {
  DECLARE_DYNAMIC(CEnterThresholdDlg)
 public:
  explicit CEnterThresholdDlg(CWnd* pParent = nullptr);

  // Before DoModal. Without the percent flag the range and offset come from a matrix studiable; any
  // other studiable leaves them 0 and the unit empty.
  void SetThreshold(BOOL bPercent, double dThreshold, int nReference, const CKXObject* pStudiable);
  // After OK: the typed value as a height above the lowest point, and the reference chosen.
  void GetThreshold(double& dThreshold, int& nReference) const;

  double ToLowestPointReference(double dValue) const;
  double FromLowestPointReference(double dValue) const;

  TEditNumber m_Value{0, 1, u"0"};  // the shown value, in the current reference
  int m_nReference = -1;
  CString m_strUnit;
  double m_dRange = 0;   // highest minus lowest point
  double m_dOffset = 0;  // how far the lowest point lies below the zero plane
  const CKXObject* m_pStudiable = nullptr;
  BOOL m_bPercent = FALSE;

 protected:
  DECLARE_MESSAGE_MAP()
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void OnReference();
  void OnValueChange();

 private:
  void ShowValue();
  BOOL m_bShowing = FALSE;
};

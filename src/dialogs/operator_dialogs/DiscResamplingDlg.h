// The dialog of the disc resampling: the disc's radial and angular sizes, and the new number of
// points along the radius (rho) and of radii around the disc (theta), each kept or typed.
#pragma once

#include "CustomEdit.h"
#include "KXDialog.h"

class CDiscMatrix;
class CDiscResamplingDialogRecord;

// Degrees per unit of a disc's angle axis (radians, milli- or micro-radians, else degrees).
double DiscDegreesPerUnit(const CString& strUnit);

constexpr int DISC_RHO_MIN = 10;
constexpr int DISC_RHO_MAX = 10000;
constexpr int DISC_THETA_MIN = 2;
constexpr int DISC_THETA_MAX = 720;

class CDiscResamplingDlg : public CKXDialog {
 public:
  CDiscResamplingDlg(int nMacroMode, COperator* pOperator, CWnd* pParent);

  void SetRecord(CDiscResamplingDialogRecord& record);
  void GetRecord(CDiscResamplingDialogRecord& record) const;

  BOOL OnInitDialog() override;

  const CDiscMatrix* m_pSource = nullptr;  // not owned
  BOOL m_bKeepRho = TRUE;
  BOOL m_bKeepTheta = FALSE;
  int m_nRhoSize = 256;
  int m_nThetaSize = 36;
  CString m_strRhoLength, m_strRhoSpacing, m_strRhoCount;
  CString m_strThetaLength, m_strThetaSpacing, m_strThetaCount;
  CString m_strNewRhoSpacing, m_strNewThetaSpacing;
  CCustomEdit m_RhoEdit, m_ThetaEdit;

 protected:
  DECLARE_MESSAGE_MAP()
  void DoDataExchange(CDataExchange* pDX) override;
  LRESULT OnEditValidated(WPARAM wParam, LPARAM lParam);
  void OnKeepOriginal();
  void UpdateKeepOriginal();

 private:
  void ReadRho();
  void ReadTheta();
};

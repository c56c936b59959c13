// The dialog that extracts one profile of a disc along an angle typed in degrees: the disc with the
// extraction line, and the profile of the disc's grid line nearest to that angle.
#pragma once

#include <memory>

#include "CustomEdit.h"
#include "DiscView.h"
#include "KXDialog.h"
#include "ProfileView.h"

class CDiscMatrix;
class CKXMatrix16;
class CProfileFromDiscDialogRecord;

class CProfileExtFromDiscDlg : public CKXDialog {
 public:
  CProfileExtFromDiscDlg(int nMacroMode, COperator* pOperator, CWnd* pParent);
  ~CProfileExtFromDiscDlg() override;

  void SetRecord(CProfileFromDiscDialogRecord& record);
  void GetRecord(CProfileFromDiscDialogRecord& record) const;

  BOOL OnInitDialog() override;
  // The profile of the grid line nearest to dAngle; m_dAngle becomes that line's angle.
  void ComputeProfile(double dAngle);
  const CKXMatrix16* GetResult() const { return m_pResult.get(); }

  const CDiscMatrix* m_pSource = nullptr;  // not owned
  double m_dAngle = 0.0;                   // in the unit of the disc's angle axis
  double m_dDegreesPerUnit = 1.0;
  double m_dAngleStart = 0.0;  // degrees
  double m_dAngleRange = 0.0;  // degrees
  std::unique_ptr<CKXMatrix16> m_pResult;
  CCustomEdit m_AngleEdit;
  CDiscView m_DiscView;
  CProfileView m_ProfileView;

 protected:
  DECLARE_MESSAGE_MAP()
  LRESULT OnEditValidated(WPARAM wParam, LPARAM lParam);
  void OnDestroy();
};

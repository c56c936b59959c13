// The profile subtraction dialog: B moved along A's X axis by a displacement, A - B over their
// overlap with its RMS. The operator keeps the displacement, its method, the level flag and the two
// profiles, and computes the difference itself.
#pragma once

#include "ProfilePairDlg.h"

class CProfileSubtractionDialogRecord;

class CProfileSubstractionDlg : public CProfilePairDlg {
 public:
  CProfileSubstractionDlg(int nMacroMode, COperator* pOperator, CWnd* pParent);

  void SetRecord(CProfileSubtractionDialogRecord& record);
  void GetRecord(CProfileSubtractionDialogRecord& record) const;

  BOOL OnInitDialog() override;
  double ValueByMethod(int nMethod) const override;
  void ClampValue(double& d) const override;
  // The two overlap parts, their difference and its RMS.
  void Compute() override;
  void UpdateOverlapMasks();
};

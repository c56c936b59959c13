// The periodic studiable generator's dialog: the kind (surface or profile), the size, one of seventeen
// forms and the numbers each form uses. It only collects the numbers and checks the size; the operator
// generates.
#pragma once

#include "BaseDialog.h"
#include "SurfaceGeneratorOperator.h"

class CSurfaceGeneratorDlg : public CBaseDialog {
 public:
  explicit CSurfaceGeneratorDlg(CWnd* pParent);
  ~CSurfaceGeneratorDlg() override;

  BOOL OnInitDialog() override;

  // The operator's parameters, exchanged with the controls.
  TSurfaceGeneratorParameters m_p;

 protected:
  DECLARE_MESSAGE_MAP()
  void DoDataExchange(CDataExchange* pDX) override;
  void OnOK() override;
  void OnFormType();
  void OnFormTypeRange(UINT nID);
  void OnStudiableType();
  // Reads the controls; a refused value stops the reading there, and the checks go on.
  void ReadControls();
};

// The program's runner of the dialog for the operator's record.
INT_PTR RunSurfaceGeneratorDialog(CSurfaceGeneratorDialogRecord& record, int nMacroMode, CWnd* pParent);

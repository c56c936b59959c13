// "Image Normalization": how a surface image keeps its proportions (the normalisation mode + 1).
#pragma once

#include "Dialog.h"

class CKXObject;

class CChooseNormalizationDlg : public CDialog {
 public:
  explicit CChooseNormalizationDlg(CWnd* pParent);
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;

  // 0 none, 1 by sample counts, 2 by physical lengths (the normalisation mode + 1)
  int m_nSelection = 0;
  BOOL m_bThreeD = FALSE;
  const CKXObject* m_pStudiable = nullptr;
};

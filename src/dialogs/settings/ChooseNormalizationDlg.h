// "Image Normalization": how a studiable's image keeps its proportions on screen. The callers pass
// their normalisation (-1 none, 0 by points, 1 by real size) plus 1 and read the choice minus 1 back.
#pragma once

#include "BaseDialog.h"
#include "KXHyperLink.h"

class CKXObject;

class CChooseNormalizationDlg : public CBaseDialog {
  DECLARE_DYNAMIC(CChooseNormalizationDlg)
 public:
  explicit CChooseNormalizationDlg(CWnd* pParent = nullptr);

  // Opens the dialog for pStudiable (none: every choice offered); installed as the frames' and
  // views' way to ask.
  static BOOL Choose(int& nSelection, const CKXObject* pStudiable, CWnd* pParent);

  // 0 none, 1 by the size in points, 2 by the real size
  int m_nSelection = 0;
  const CKXObject* m_pStudiable = nullptr;
  CKXHyperLink m_Link;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
};

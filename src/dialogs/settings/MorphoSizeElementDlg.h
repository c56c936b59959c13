// "Size of the structuring element": the kind of the morphological envelope study's element (a flat
// segment or a disk) and its size among the sizes the study offers, in the profile's X length unit.
#pragma once

#include <vector>

#include "BaseDialog.h"

class CKXBaseMatrix;

class CMorphoSizeElementDlg : public CBaseDialog {
  DECLARE_DYNAMIC(CMorphoSizeElementDlg)
 public:
  explicit CMorphoSizeElementDlg(CWnd* pParent = nullptr);

  const CKXBaseMatrix* m_pStudiable = nullptr;
  const std::vector<double>* m_pSizes = nullptr;
  int m_nSizeIndex = 0;
  int m_nElementType = 0;  // 0 flat segment, 1 disk
  CString m_strSizeLabel;

 protected:
  DECLARE_MESSAGE_MAP()
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void OnOK() override;
  void OnElementType();

 private:
  void ShowSizeLabel();
};

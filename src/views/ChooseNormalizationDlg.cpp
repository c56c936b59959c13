#include "ChooseNormalizationDlg.h"

#include "MsgMap.h"
#include "NormalisationModes.h"
#include "resource.h"

CChooseNormalizationDlg::CChooseNormalizationDlg(CWnd* pParent) : CDialog(IDD_CHOOSE_NORMALIZATION, pParent) {}

BOOL CChooseNormalizationDlg::OnInitDialog() {
  // The modes the studiable does not suit are not offered; a refused current mode becomes none.
  BOOL ok0 = TRUE, ok1 = TRUE;
  int mode = m_nSelection - 1;
  CheckNormalisationModes(m_pStudiable, ok0, mode, ok1);
  m_nSelection = mode < -1 || mode > 1 ? 0 : mode + 1;
  CDialog::OnInitDialog();
  if (CWnd* w = GetDlgItem(IDC_NORMALIZE_POINTS)) w->EnableWindow(ok0);
  if (CWnd* w = GetDlgItem(IDC_NORMALIZE_REAL)) w->EnableWindow(ok1);
  return TRUE;
}

void CChooseNormalizationDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Radio(pDX, IDC_NORMALIZE_NONE, m_nSelection);
}


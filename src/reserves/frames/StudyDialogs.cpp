#include "StudyDialogs.h"

#include "MsgMap.h"
#include "NormalisationModes.h"
#include "resource.h"

BEGIN_MESSAGE_MAP(CZAxisDisplayPrefsDlg, CDialog)
ON_BN_CLICKED(IDC_ZRANGE_AUTOMATIC, &CZAxisDisplayPrefsDlg::OnRangeMode)
ON_BN_CLICKED(IDC_ZRANGE_USER, &CZAxisDisplayPrefsDlg::OnRangeMode)
ON_BN_CLICKED(IDC_ZRANGE_DATA, &CZAxisDisplayPrefsDlg::OnRangeMode)
END_MESSAGE_MAP()

CZAxisDisplayPrefsDlg::CZAxisDisplayPrefsDlg(CWnd* pParent) : CDialog(IDD_ZAXIS_DISPLAY_PREFS, pParent) {}

BOOL CZAxisDisplayPrefsDlg::OnInitDialog() {
  m_nType = m_Prefs.m_nDisplayType >= 0 && m_Prefs.m_nDisplayType <= 2 ? m_Prefs.m_nDisplayType : 0;
  m_nRange = m_Prefs.m_nRangeMode >= 0 && m_Prefs.m_nRangeMode <= 2 ? m_Prefs.m_nRangeMode : 0;
  m_dMin = m_Prefs.m_dUserMin;
  m_dMax = m_Prefs.m_dUserMax;
  CDialog::OnInitDialog();
  SetDlgItemText(IDC_ZRANGE_UNIT, m_Prefs.m_strUnit);
  const int types[] = {IDC_ZDISPLAY_HEIGHTS, IDC_ZDISPLAY_DEPTHS, IDC_ZDISPLAY_CENTERED};
  for (int i = 0; i < 3; ++i)
    if (CWnd* w = GetDlgItem(types[i])) w->EnableWindow(m_Prefs.IsDisplayTypeAllowed(i));
  OnRangeMode();
  return TRUE;
}

void CZAxisDisplayPrefsDlg::OnRangeMode() {
  const BOOL user = GetCheckedRadioButton(IDC_ZRANGE_AUTOMATIC, IDC_ZRANGE_DATA) == IDC_ZRANGE_USER;
  for (int id : {IDC_ZRANGE_MIN, IDC_ZRANGE_MAX})
    if (CWnd* w = GetDlgItem(id)) w->EnableWindow(user);
}

void CZAxisDisplayPrefsDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Radio(pDX, IDC_ZDISPLAY_HEIGHTS, m_nType);
  DDX_Radio(pDX, IDC_ZRANGE_AUTOMATIC, m_nRange);
  DDX_Text(pDX, IDC_ZRANGE_MIN, m_dMin);
  DDX_Text(pDX, IDC_ZRANGE_MAX, m_dMax);
  if (pDX->m_bSaveAndValidate) {
    m_Prefs.m_nDisplayType = m_nType;
    m_Prefs.m_nRangeMode = m_nRange;
    if (m_nRange == 1) {
      m_Prefs.SetUserMin(m_dMin);
      m_Prefs.SetUserMax(m_dMax);
    }
  }
}

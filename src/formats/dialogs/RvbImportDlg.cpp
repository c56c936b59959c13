/*
 * Asks how a colour picture is converted, starting from the choices stored in the profile and
 * writing them back only when the dialog is accepted.
 */
#include "RvbImportDlg.h"

#include "MsgMap.h"
#include "ProfileAccess.h"
#include "resource.h"

namespace {
constexpr const WCHAR* kSection = u"Dialogs\\RvbImport";

// A stored value outside its radio group reads as the first choice.
int StoredChoice(const WCHAR* pszEntry, int nCount) {
  // With four choices, a stored 3 is kept while 4 or -1 becomes 0.
  const int v = static_cast<int>(ShellGetProfileInt(kSection, pszEntry, 0));
  return v >= 0 && v < nCount ? v : 0;
}
}  // namespace

BEGIN_MESSAGE_MAP(CRvbImportDlg, CBaseDialog)
ON_BN_CLICKED(IDC_RVB_LUMINANCE, &CRvbImportDlg::OnMethod)
ON_BN_CLICKED(IDC_RVB_RED, &CRvbImportDlg::OnMethod)
ON_BN_CLICKED(IDC_RVB_GREEN, &CRvbImportDlg::OnMethod)
ON_BN_CLICKED(IDC_RVB_BLUE, &CRvbImportDlg::OnMethod)
END_MESSAGE_MAP()

CRvbImportDlg::CRvbImportDlg(CWnd* pParent) : CBaseDialog(IDD_RVB_IMPORT, pParent) {}

BOOL CRvbImportDlg::OnInitDialog() {
  CBaseDialog::OnInitDialog();
  m_nMethod = StoredChoice(u"nMethod", 4);
  m_nStandard = StoredChoice(u"nStandard", 3);
  // The stored choices are read after the base class initialises, so the buttons need this second
  // transfer to show them.
  UpdateData(FALSE);
  UpdateData(TRUE);
  EnableComponent();
  return TRUE;
}

void CRvbImportDlg::DoDataExchange(CDataExchange* pDX) {
  CBaseDialog::DoDataExchange(pDX);
  DDX_Radio(pDX, IDC_RVB_LUMINANCE, m_nMethod);
  DDX_Radio(pDX, IDC_RVB_NTSC, m_nStandard);
}

void CRvbImportDlg::EnableComponent() {
  if (CWnd* p = GetDlgItem(IDC_RVB_COMPONENT)) p->EnableWindow(m_nMethod != 0);
}

void CRvbImportDlg::OnMethod() {
  // The clicked button must reach m_nMethod first, because EnableComponent decides from that
  // member.
  UpdateData(TRUE);
  EnableComponent();
}

void CRvbImportDlg::OnOK() {
  // If the transfer fails, the dialog stays open and the profile keeps its former values.
  if (!UpdateData(TRUE)) return;
  ShellWriteProfileInt(kSection, u"nMethod", m_nMethod);
  ShellWriteProfileInt(kSection, u"nStandard", m_nStandard);
  EndDialog(IDOK);
}

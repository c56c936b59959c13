#include "SoftwareUpdateDlgs.h"

#include "MsgMap.h"
#include "ShellOpen.h"
#include "SpyLog.h"
#include "WndDC.h"
#include "resource.h"

CVerifyNewVersionDlg::CVerifyNewVersionDlg() : CBaseDialog(IDD_VERIFY_NEW_VERSION, nullptr) {}

BEGIN_MESSAGE_MAP(CSoftwareUpdateDlg, CBaseDialog)
ON_BN_CLICKED(IDC_MORE_INFORMATION, &CSoftwareUpdateDlg::OnBtnMoreInfo)
ON_WM_PAINT()
END_MESSAGE_MAP()

CSoftwareUpdateDlg::CSoftwareUpdateDlg(CWnd* pParent) : CBaseDialog(IDD_SOFTWARE_UPDATE, pParent) {}

void CSoftwareUpdateDlg::DoDataExchange(CDataExchange* pDX) {
  CBaseDialog::DoDataExchange(pDX);
  DDX_Text(pDX, IDC_CURRENT_VERSION, m_strCurrentVersion);
  DDX_Text(pDX, IDC_CURRENT_DATE, m_strCurrentDate);
  DDX_Text(pDX, IDC_NEW_VERSION, m_strNewVersion);
  DDX_Text(pDX, IDC_NEW_DATE, m_strNewDate);
}

BOOL CSoftwareUpdateDlg::OnInitDialog() {
  CBaseDialog::OnInitDialog();
  // The heading in bold; it keeps the dialog's font when no copy can be made.
  SetControlBold(IDC_INFORMATION_HEADING);
  return TRUE;
}

// Only an http or https address is handed to the desktop; the dialog stays open either way.
void CSoftwareUpdateDlg::OnBtnMoreInfo() {
  const INT_PTR result = ShellOpenUrl(m_strInfoUrl, SW_SHOWMAXIMIZED);
  if (result < 32) {
    CString line;
    line.Format(u"ERROR: CSoftwareUpdateDlg::OnBtnMoreInfo(), ShellExecute() returned %d", static_cast<int>(result));
    SpyLogWrite(line);
  }
}

void CSoftwareUpdateDlg::OnPaint() {
  CPaintDC dc(this);
  // A resource icon is a shared handle: loaded once, never destroyed.
  static HICON icon = ::LoadIcon(nullptr, MAKEINTRESOURCE(IDI_SOFTWARE_UPDATE));
  CRect place(7, 7, 28, 27);
  MapDialogRect(&place);
  if (icon) dc.DrawIcon(place.left, place.top, icon);
}

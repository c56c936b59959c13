/*
 * Offers COM1 to COM4 and two radio groups, and moves the choices between the controls and the
 * members by index.
 */
#include "IIConnectionDlg.h"

#include "Controls.h"
#include "resource.h"

CIIConnectionDlg::CIIConnectionDlg(CWnd* pParent) : CBaseDialog(IDD_CONNECTION, pParent) {}

void CIIConnectionDlg::DoDataExchange(CDataExchange* pDX) {
  CBaseDialog::DoDataExchange(pDX);
  DDX_CBIndex(pDX, IDC_CONNECTION_PORT, m_nPort);
  DDX_Radio(pDX, IDC_CONNECTION_TYPE1, m_nProtocol);
  DDX_Radio(pDX, IDC_CONNECTION_50HZ, m_nFrequency);
}

BOOL CIIConnectionDlg::OnInitDialog() {
  if (auto* ports = static_cast<CComboBox*>(GetDlgItem(IDC_CONNECTION_PORT))) {
    ports->ResetContent();
    for (const WCHAR* name : {u"COM1", u"COM2", u"COM3", u"COM4"}) ports->AddString(name);
  }
  // The port names go in before this call, so that an index selected from here on finds its entry.
  CBaseDialog::OnInitDialog();
  // Zero greys the group; the initial -1 counts as a choice and leaves it enabled.
  if (!m_bProtocolChoice)
    for (int id : {IDC_CONNECTION_PROTOCOL_GROUP, IDC_CONNECTION_TYPE1, IDC_CONNECTION_TYPE2})
      GetDlgItem(id)->EnableWindow(FALSE);
  if (!m_bFrequencyChoice)
    for (int id : {IDC_CONNECTION_FREQUENCY_GROUP, IDC_CONNECTION_50HZ, IDC_CONNECTION_60HZ})
      GetDlgItem(id)->EnableWindow(FALSE);
  return TRUE;
}

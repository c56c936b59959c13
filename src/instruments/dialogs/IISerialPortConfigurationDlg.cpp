/*
 * Offers the settings of a serial port as combos filled from lists the caller supplies. The lists
 * and the current values have to be in the members before the dialog opens; OnInitDialog stores
 * each choice as item data, and OnOK is where the members take the selected values.
 */
#include "IISerialPortConfigurationDlg.h"

#include "Controls.h"
#include "MessageBoxes.h"
#include "NumbersPrefs.h"
#include "resource.h"

namespace {

// The two vectors are read in step, so data needs at least as many entries as texts.
void Fill(CWnd* pDlg, UINT nID, const std::vector<CString>& texts, const std::vector<int>& data, int nCurrent) {
  auto* combo = static_cast<CComboBox*>(pDlg->GetDlgItem(static_cast<int>(nID)));
  if (!combo) return;
  for (size_t i = 0; i < texts.size(); ++i) {
    const int at = combo->AddString(texts[i]);
    // Going through unsigned avoids sign extension in the wider item data; the cast back to int
    // restores the value, negative ones included.
    combo->SetItemData(at, static_cast<DWORD_PTR>(static_cast<unsigned>(data[i])));
  }
  // The first entry of that value; none leaves the selection as it is.
  for (int i = 0; i < combo->GetCount(); ++i) {
    if (static_cast<int>(combo->GetItemData(i)) == nCurrent) {
      combo->SetCurSel(i);
      break;
    }
  }
}

void FillNumbers(CWnd* pDlg, UINT nID, const std::vector<int>& values, int nCurrent) {
  std::vector<CString> texts;
  // The formatted text is for display only; the number itself travels as item data and is not
  // parsed back.
  for (int v : values) texts.push_back(FormatNumberWithPrefs(v));
  Fill(pDlg, nID, texts, values, nCurrent);
}

// The selected entry's value; a combo without a selection keeps the current value.
int Chosen(CWnd* pDlg, UINT nID, int nCurrent) {
  auto* combo = static_cast<CComboBox*>(pDlg->GetDlgItem(static_cast<int>(nID)));
  if (!combo) return nCurrent;
  const int sel = combo->GetCurSel();
  return sel < 0 ? nCurrent : static_cast<int>(combo->GetItemData(sel));
}

}  // namespace

CIISerialPortConfigurationDlg::CIISerialPortConfigurationDlg(UINT nIDTemplate, CWnd* pParent) : CBaseDialog(nIDTemplate, pParent) {}

BOOL CIISerialPortConfigurationDlg::OnInitDialog() {
  CBaseDialog::OnInitDialog();
  std::vector<CString> texts;
  for (int port : m_arrPorts) {
    CString text;
    text.Format(u"COM %d", port);
    texts.push_back(text);
  }
  Fill(this, IDC_PORT_NUMBER, texts, m_arrPorts, m_nPort);
  FillNumbers(this, IDC_PORT_SPEED, m_arrSpeeds, m_nSpeed);
  texts.clear();
  std::vector<int> parities;
  for (char c : m_arrParities) {
    // A letter other than E, N or O gets an entry with empty text that still carries its code.
    texts.push_back(c == 'E' ? LoadStringById(IDS_PARITY_EVEN) : c == 'N' ? LoadStringById(IDS_PARITY_NONE)
                    : c == 'O' ? LoadStringById(IDS_PARITY_ODD) : CString());
    // Converted in the same way as the current parity below, so that the comparison in Fill also
    // matches codes above 127.
    parities.push_back(static_cast<unsigned char>(c));
  }
  Fill(this, IDC_PORT_PARITY, texts, parities, static_cast<unsigned char>(m_cParity));
  FillNumbers(this, IDC_PORT_STOP_BITS, m_arrStopBits, m_nStopBits);
  FillNumbers(this, IDC_PORT_DATA_BITS, m_arrDataBits, m_nDataBits);
  return TRUE;
}

void CIISerialPortConfigurationDlg::OnOK() {
  // A current value that is not in its list leaves the combo unselected; unless the user picks an
  // entry, Chosen then hands the old value back and OK changes nothing.
  m_nPort = Chosen(this, IDC_PORT_NUMBER, m_nPort);
  m_nSpeed = Chosen(this, IDC_PORT_SPEED, m_nSpeed);
  m_cParity = static_cast<char>(Chosen(this, IDC_PORT_PARITY, static_cast<unsigned char>(m_cParity)));
  m_nStopBits = Chosen(this, IDC_PORT_STOP_BITS, m_nStopBits);
  m_nDataBits = Chosen(this, IDC_PORT_DATA_BITS, m_nDataBits);
  EndDialog(IDOK);
}

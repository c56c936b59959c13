/*
 * Keeps four combos in step with the line settings stored in the driver. OnInitDialog fills each
 * combo from a fixed list and selects the driver's present value. After that every selection
 * handler reads its combo through ChosenValue and writes straight back to the driver, so no step
 * on OK is needed. The number travels as item data next to the text, and the text is never parsed.
 */
#include "IIMeasurementType3Dlg.h"

#include "Controls.h"
#include "MessageBoxes.h"
#include "MsgMap.h"
#include "NumbersPrefs.h"
#include "resource.h"

BEGIN_MESSAGE_MAP(CIIMeasurementType3Dlg, CIIMeasurementType1Dlg)
ON_CBN_SELCHANGE(IDC_MEAS_SPEED, &CIIMeasurementType3Dlg::OnSpeedChanged)
ON_CBN_SELCHANGE(IDC_MEAS_PARITY, &CIIMeasurementType3Dlg::OnParityChanged)
ON_CBN_SELCHANGE(IDC_MEAS_DATA_BITS, &CIIMeasurementType3Dlg::OnDataBitsChanged)
ON_CBN_SELCHANGE(IDC_MEAS_STOP_BITS, &CIIMeasurementType3Dlg::OnStopBitsChanged)
END_MESSAGE_MAP()

namespace {

// The text follows the user's number format while nValue keeps the plain integer, so 9600 comes
// back as 9600 however it is displayed.
std::vector<CIIMeasurementType3Dlg::TChoice> Numbers(std::initializer_list<int> values) {
  std::vector<CIIMeasurementType3Dlg::TChoice> out;
  for (int v : values) out.push_back({FormatNumberWithPrefs(v), v});
  return out;
}

}  // namespace

CIIMeasurementType3Dlg::CIIMeasurementType3Dlg(UINT nIDTemplate, CWnd* pParent) : CIIMeasurementType1Dlg(nIDTemplate, pParent) {
  // The user stops the acquisition: there is no data time-out.
  m_nDataTimeout = 0;
}

void CIIMeasurementType3Dlg::FillChoices(UINT nID, const std::vector<TChoice>& choices, int nCurrent) {
  auto* combo = static_cast<CComboBox*>(GetDlgItem(static_cast<int>(nID)));
  if (!combo) return;
  combo->ResetContent();
  for (const TChoice& c : choices) {
    // The item data goes to the index AddString returned, not to a running count, because a sorted
    // combo may insert the text anywhere.
    const int at = combo->AddString(c.strText);
    combo->SetItemData(at, static_cast<DWORD_PTR>(static_cast<unsigned>(c.nValue)));
  }
  // The match is made on the stored value, not on the text. A driver value outside the list, say
  // 19200 among the speeds, leaves the combo unselected and the driver unchanged until the user
  // picks an entry.
  for (int i = 0; i < combo->GetCount(); ++i) {
    if (static_cast<int>(combo->GetItemData(i)) == nCurrent) {
      combo->SetCurSel(i);
      break;
    }
  }
}

int CIIMeasurementType3Dlg::ChosenValue(UINT nID, int nCurrent) {
  auto* combo = static_cast<CComboBox*>(GetDlgItem(static_cast<int>(nID)));
  if (!combo) return nCurrent;
  const int sel = combo->GetCurSel();
  // GetCurSel gives -1 without a selection; returning nCurrent then makes the handlers write back
  // what the driver already holds.
  return sel < 0 ? nCurrent : static_cast<int>(combo->GetItemData(sel));
}

BOOL CIIMeasurementType3Dlg::OnInitDialog() {
  // A driver pointer set beforehand is kept. If the cast fails the pointer stays null: the combos
  // remain unfilled and the handlers do nothing.
  if (!m_pType3Driver) m_pType3Driver = dynamic_cast<CInstrumentInterfaceObjectType3*>(m_pDriver);
  CIIMeasurementType1Dlg::OnInitDialog();
  if (!m_pType3Driver) return TRUE;
  FillChoices(IDC_MEAS_SPEED, Numbers({300, 600, 1200, 2400, 4800, 9600}), m_pType3Driver->m_nComSpeed);
  // Parity travels as a character code, 'E' as 69 for instance. The cast to unsigned char keeps
  // the driver's char from turning negative before it is compared.
  FillChoices(IDC_MEAS_PARITY,
              {{LoadStringById(IDS_PARITY_NONE), 'N'}, {LoadStringById(IDS_PARITY_EVEN), 'E'}, {LoadStringById(IDS_PARITY_ODD), 'O'}},
              static_cast<unsigned char>(m_pType3Driver->m_cComParity));
  FillChoices(IDC_MEAS_DATA_BITS, Numbers({7, 8}), m_pType3Driver->m_nComBitsData);
  // "stop=0" is no line definition: one or two stop bits.
  FillChoices(IDC_MEAS_STOP_BITS, Numbers({1, 2}), m_pType3Driver->m_nComBitsStop);
  return TRUE;
}

void CIIMeasurementType3Dlg::EnableControls(BOOL bEnable) {
  CIIMeasurementType1Dlg::EnableControls(bEnable);
  for (UINT id : {static_cast<UINT>(IDC_MEAS_SPEED), static_cast<UINT>(IDC_MEAS_PARITY), static_cast<UINT>(IDC_MEAS_DATA_BITS),
                  static_cast<UINT>(IDC_MEAS_STOP_BITS)})
    if (CWnd* w = GetDlgItem(static_cast<int>(id))) w->EnableWindow(bEnable);
}

void CIIMeasurementType3Dlg::OnSpeedChanged() {
  if (m_pType3Driver) m_pType3Driver->m_nComSpeed = ChosenValue(IDC_MEAS_SPEED, m_pType3Driver->m_nComSpeed);
}

void CIIMeasurementType3Dlg::OnParityChanged() {
  if (m_pType3Driver)
    m_pType3Driver->m_cComParity =
        static_cast<char>(ChosenValue(IDC_MEAS_PARITY, static_cast<unsigned char>(m_pType3Driver->m_cComParity)));
}

void CIIMeasurementType3Dlg::OnDataBitsChanged() {
  if (m_pType3Driver) m_pType3Driver->m_nComBitsData = ChosenValue(IDC_MEAS_DATA_BITS, m_pType3Driver->m_nComBitsData);
}

void CIIMeasurementType3Dlg::OnStopBitsChanged() {
  if (m_pType3Driver) m_pType3Driver->m_nComBitsStop = ChosenValue(IDC_MEAS_STOP_BITS, m_pType3Driver->m_nComBitsStop);
}

/*
 * Fills the combos once when the dialog opens, with the driver class's speeds and a single entry
 * for each of the other line settings. The chosen values stay in the combos until a start is asked
 * for; OnStart then copies them into the driver and leaves the start itself to the Type1 base
 * class.
 */
#include "IIPerthometerS4PDlg.h"

#include "IIPerthometerS4P.h"
#include "MessageBoxes.h"
#include "MsgMap.h"
#include "NumbersPrefs.h"
#include "resource.h"

BEGIN_MESSAGE_MAP(CIIPerthometerS4PDlg, CIIMeasurementType3Dlg)
ON_BN_CLICKED(IDC_MEAS_START, &CIIPerthometerS4PDlg::OnStart)
ON_CBN_SELCHANGE(IDC_MEAS_SPEED, &CIIPerthometerS4PDlg::OnSpeedSelected)
END_MESSAGE_MAP()

BOOL CIIPerthometerS4PDlg::OnInitDialog() {
  if (!CIIMeasurementType3Dlg::OnInitDialog()) return FALSE;
  // Without a driver the dialog still opens, but the combos keep whatever the base class gave
  // them.
  if (!m_pType3Driver) return TRUE;
  std::vector<TChoice> speeds;
  for (int v : CIIPerthometerS4P::kSpeeds) speeds.push_back({FormatNumberWithPrefs(v), v});
  FillChoices(IDC_MEAS_SPEED, speeds, m_pType3Driver->m_nComSpeed);
  FillChoices(IDC_MEAS_DATA_BITS, {{FormatNumberWithPrefs(8), 8}}, 8);
  FillChoices(IDC_MEAS_STOP_BITS, {{FormatNumberWithPrefs(1), 1}}, 1);
  // The parity travels as its character code: 'N' is the entry's value here and is cast back to
  // char in OnStart.
  FillChoices(IDC_MEAS_PARITY, {{LoadStringById(IDS_PARITY_NONE), 'N'}}, 'N');
  for (UINT id : {static_cast<UINT>(IDC_MEAS_DATA_BITS), static_cast<UINT>(IDC_MEAS_STOP_BITS), static_cast<UINT>(IDC_MEAS_PARITY)})
    if (CWnd* w = GetDlgItem(static_cast<int>(id))) w->EnableWindow(FALSE);
  if (CWnd* wait = GetDlgItem(IDC_MEAS_WAIT)) wait->ShowWindow(SW_HIDE);
  EnableControls(!m_bMeasuring);
  return TRUE;
}

void CIIPerthometerS4PDlg::EnableControls(BOOL bEnable) {
  // The Type1 behaviour: the Type3 one would enable the fixed settings too.
  CIIMeasurementType1Dlg::EnableControls(bEnable);
  if (CWnd* speed = GetDlgItem(IDC_MEAS_SPEED)) speed->EnableWindow(bEnable);
  // These stay disabled whatever bEnable says, since each offers only one value.
  for (UINT id : {static_cast<UINT>(IDC_MEAS_DATA_BITS), static_cast<UINT>(IDC_MEAS_STOP_BITS), static_cast<UINT>(IDC_MEAS_PARITY)})
    if (CWnd* w = GetDlgItem(static_cast<int>(id))) w->EnableWindow(FALSE);
  if (bEnable)
    if (CWnd* start = GetDlgItem(IDC_MEAS_START)) start->SetWindowText(LoadStringById(IDS_S4P_START));
}

// Unlike the Type3 dialog, a speed chosen here waits for the start.
void CIIPerthometerS4PDlg::OnSpeedSelected() {}

void CIIPerthometerS4PDlg::OnStart() {
  // The settings reach the driver only now, so the exchange runs with what the combos show.
  if (m_pType3Driver && !m_bMeasuring) {
    m_pType3Driver->m_nComSpeed = ChosenValue(IDC_MEAS_SPEED, m_pType3Driver->m_nComSpeed);
    m_pType3Driver->m_nComBitsData = ChosenValue(IDC_MEAS_DATA_BITS, m_pType3Driver->m_nComBitsData);
    m_pType3Driver->m_nComBitsStop = ChosenValue(IDC_MEAS_STOP_BITS, m_pType3Driver->m_nComBitsStop);
    // The step through unsigned char keeps a code above 127 from turning into a negative int.
    m_pType3Driver->m_cComParity =
        static_cast<char>(ChosenValue(IDC_MEAS_PARITY, static_cast<unsigned char>(m_pType3Driver->m_cComParity)));
  }
  // Reached during a measurement too, with the line settings then left untouched.
  CIIMeasurementType1Dlg::OnBtnStartMeasurement();
}

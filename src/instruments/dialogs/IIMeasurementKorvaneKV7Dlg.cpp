/*
 * Runs the KV-7 dialogs around one driver: stylus and calibration lamp, a length that may be typed
 * freely, and a live gauge signal between runs. The signal has its own window timer, and other
 * timers go to the base class, which steps the measurement. A typed length reaches the driver only
 * when PrepareRun accepts it at the start of a run. OnDestroy closes the connection and stores the
 * length that the next OnInitDialog shows.
 */
#include "IIMeasurementKorvaneKV7Dlg.h"

#include <stdlib.h>
#include <unistd.h>

#include <cwchar>
#include <string>

#include "Dialog.h"
#include "DocWindows.h"
#include "Exceptions.h"
#include "FileDialog.h"
#include "FileSystem.h"
#include "IISerialPortConfigurationDlg.h"
#include "KXMatrix16.h"
#include "MessageBoxes.h"
#include "MsgMap.h"
#include "NumbersPrefs.h"
#include "ProfileAccess.h"
#include "RegistryHelpers.h"
#include "SpyLog.h"
#include "Sync.h"
#include "Units.h"
#include "Utilities.h"
#include "VelkBridge.h"
#include "WinGdi.h"
#include "resource.h"

namespace {

constexpr int kKv7SignalMax = 4095;

double Kv7ParseLength(CString text) {
  // Accepts the text with or without its unit: "0.8mm" is cut to "0.8" before conversion. Text
  // that does not begin with a number gives 0. The string is copied twice because wcstod needs
  // wchar_t, which is not the 16-bit type CString holds.
  if (text.GetLength() >= 2 && text.Right(2) == u"mm") text = text.Left(text.GetLength() - 2);
  const std::u16string s(text.GetString());
  const std::wstring wide(s.begin(), s.end());
  return std::wcstod(wide.c_str(), nullptr) * UnitToMillimetreFactor(u"mm");
}

}  // namespace

// ---- the full dialog ----

BEGIN_MESSAGE_MAP(CIIMeasurementKorvaneKV7Dlg, CIIMeasurementKorvaneDlg)
ON_WM_TIMER()
ON_WM_DESTROY()
ON_CBN_SELCHANGE(IDC_KV7_STYLUS, &CIIMeasurementKorvaneKV7Dlg::OnStylusChanged)
END_MESSAGE_MAP()

CIIMeasurementKorvaneKV7Dlg::CIIMeasurementKorvaneKV7Dlg(UINT nIDTemplate, CWnd* pParent)
    : CIIMeasurementKorvaneDlg(nIDTemplate, pParent) {}

CIIMeasurementKorvaneKV7Dlg::~CIIMeasurementKorvaneKV7Dlg() = default;

BOOL CIIMeasurementKorvaneKV7Dlg::OnInitDialog() {
  m_pInstrument = m_pDriver;
  CIICommonMeasurementDialog::OnInitDialog();
  if (!m_pDriver || !m_ProfileView.m_hWnd) {
    EndDialog(3);
    return TRUE;
  }
  if (!m_Meter.CreateOverItem(this, IDC_KV7_SIGNAL) || !m_Lamp.SubclassDlgItem(IDC_KV7_LAMP, this) ||
      !m_StartButton.SubclassDlgItem(IDC_MEAS_START, this)) {
    EndDialog(3);
    return TRUE;
  }
  try {
    m_Meter.SetRange(0, kKv7SignalMax);
    m_pDriver->SetCalibrationMode(0);
    m_pDriver->DetectIso12085Support(FALSE);
    SetUpStartButton();
    FillNorms();
    m_pDriver->FillStylusCombo(Combo(IDC_KV7_STYLUS), TRUE);
    OnStylusChanged();
    SelectDriverNorm();
    SetStatus(CString());
    const double last = ReadUserRegistryDouble(m_pDriver->GetSection(), u"Last Measurement Length", 0.5);
    const std::vector<double>& lengths = m_pDriver->GetLengths();
    int found = -1;
    for (size_t i = 0; i < lengths.size(); ++i)
      if (IsNearlyEqualTol(last, lengths[i], 0.001)) found = static_cast<int>(i);
    // A stored length within 0.001 of a list entry selects that entry. Another one, typed by the
    // user earlier, is put back as text with no selection.
    if (found >= 0) {
      Combo(IDC_KV7_LENGTH)->SetCurSel(found);
    } else {
      Combo(IDC_KV7_LENGTH)->SetCurSel(-1);
      SetDlgItemText(IDC_KV7_LENGTH, LengthText(last));
    }
    EnableControls(TRUE);
    // A period of 0 leaves the live signal off, here and in UpdateSignal.
    if (m_nSignalPeriod != 0) SetTimer(IDT_GAUGE_SIGNAL, static_cast<UINT>(m_nSignalPeriod));
  } catch (CUserException&) {
    EndDialog(IDCANCEL);
  }
  return TRUE;
}

void CIIMeasurementKorvaneKV7Dlg::OnStylusChanged() {
  CComboBox* styli = Combo(IDC_KV7_STYLUS);
  const int at = styli->GetCurSel();
  // With no selection the driver keeps its stylus, which is still applied so that the lamp matches
  // it.
  if (at >= 0) m_pDriver->SetStylus(static_cast<int>(styli->GetItemData(at)));
  m_pDriver->ApplyStylus();
  SetStatusLamp(m_Lamp, m_pDriver->HasZAndLengthCalibration() ? 1 : 2);
}

double CIIMeasurementKorvaneKV7Dlg::TypedLength() const {
  CString text;
  GetDlgItemText(IDC_KV7_LENGTH, text);
  return Kv7ParseLength(text);
}

void CIIMeasurementKorvaneKV7Dlg::UpdateSignal() {
  // The timer is stopped during the reading and set again at the end, so the period counts from
  // the end of one reading to the next. During a run the driver is not polled, but the timer goes
  // on.
  KillTimer(IDT_GAUGE_SIGNAL);
  if (!m_bMeasuring && m_pDriver) {
    const int signal = m_pDriver->ReadGaugeSignal();
    if (signal != m_Meter.GetPos()) {
      m_Meter.SendMessage(TBM_SETPOS, TRUE, signal);
      m_Meter.Invalidate(FALSE);
    }
  }
  if (m_nSignalPeriod != 0) SetTimer(IDT_GAUGE_SIGNAL, static_cast<UINT>(m_nSignalPeriod));
}

BOOL CIIMeasurementKorvaneKV7Dlg::PrepareRun() {
  const double mm = TypedLength();
  // Both bounds are allowed. The test is written as a negation so that a length that is not a
  // number, for which each comparison is false, is refused too.
  if (!(mm >= m_pDriver->m_dMinTraverseLength && mm <= m_pDriver->m_dMaxTraverseLength)) {
    CString text;
    AfxFormatString2(text, AFX_IDP_PARSE_REAL_RANGE, FormatToDigits(1, FALSE, m_pDriver->m_dMinTraverseLength),
                     FormatToDigits(1, FALSE, m_pDriver->m_dMaxTraverseLength));
    MessageBoxText(text, MB_OK | MB_ICONWARNING, AFX_IDP_PARSE_REAL_RANGE);
    return FALSE;
  }
  m_pDriver->SetTraverseLength(mm);
  return TRUE;
}

void CIIMeasurementKorvaneKV7Dlg::OnTimer(UINT_PTR nIDEvent) {
  if (nIDEvent == IDT_GAUGE_SIGNAL)
    UpdateSignal();
  else
    CIIMeasurementKorvaneDlg::OnTimer(nIDEvent);
}

void CIIMeasurementKorvaneKV7Dlg::OnIdleStep() {
  CString text;
  text.Format(u"Lift status = %d", m_pDriver->ReadGaugeSignal());
  SetStatus(text);
}

void CIIMeasurementKorvaneKV7Dlg::OnDestroy() {
  // The timers stop before the driver disconnects, so no later tick reads from a closed
  // connection. The comment and the length are read here because the child controls still exist
  // while the parent handles its destruction.
  KillTimer(IDT_GAUGE_SIGNAL);
  KillTimer(IDT_GET_DATA);
  KillTimer(IDT_DATA_TIMEOUT);
  KillTimer(IDT_CLEAR_STATUS);
  if (GetDlgItem(IDC_MEAS_COMMENT)) GetDlgItemText(IDC_MEAS_COMMENT, m_strComment);
  if (m_pDriver) {
    m_pDriver->Disconnect();
    if (GetDlgItem(IDC_KV7_LENGTH))
      CRegistryHelpers::WriteUserRegistryDouble(m_pDriver->GetSection(), u"Last Measurement Length", TypedLength());
  }
  m_bMeasuring = FALSE;
  CIIMeasurementKorvaneDlg::OnDestroy();
}

// ---- the simplified dialog ----

CIIMeasurementKorvaneKV7BasicDlg::CIIMeasurementKorvaneKV7BasicDlg(UINT nIDTemplate, CWnd* pParent)
    : CIIMeasurementKorvaneKV7Dlg(nIDTemplate, pParent) {}

BOOL CIIMeasurementKorvaneKV7BasicDlg::OnInitDialog() {
  CIIMeasurementKorvaneKV7Dlg::OnInitDialog();
  // The full dialog returns TRUE on failure too; a meter without a window means it stopped early.
  if (!m_pDriver || !m_Meter.m_hWnd) return TRUE;
  try {
    InitSimplifiedLists();
  } catch (CUserException&) {
    EndDialog(IDCANCEL);
  }
  return TRUE;
}

void CIIMeasurementKorvaneKV7BasicDlg::EnableControls(BOOL bEnable) {
  CIIMeasurementKorvaneKV7Dlg::EnableControls(bEnable);
  EnableSimplifiedControls(bEnable);
}

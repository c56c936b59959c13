/*
 * Turns a traced standard into a vertical correction factor. OnInitDialog attaches the controls
 * and creates the view; the base class then drives the run and calls UpdateMeasuredValue, which
 * filters m_pMeasured and shows its Ra. Validating divides the typed value by the shown one and
 * saves the quotient in the driver. Log lines and outcomes share ShowInfo, which drops repeats by
 * means of m_strLastInfo.
 */
#include "IICalibrationKorvaneKV6Dlg.h"

#include <cfloat>
#include <cmath>

#include "AmplitudeKernels.h"
#include "Exceptions.h"
#include "FilterEngine.h"
#include "FilterPrefs.h"
#include "IIMeasurementType1Dlg.h"
#include "IISerialPortConfigurationDlg.h"
#include "KXMatrix16.h"
#include "MessageBoxes.h"
#include "MsgMap.h"
#include "NumbersPrefs.h"
#include "ProfileAccess.h"
#include "SpyLog.h"
#include "Sync.h"
#include "Units.h"
#include "WinGdi.h"
#include "resource.h"
#include "ComputationContext.h"

namespace {

constexpr double kKv6cCutoffMm = 0.8;
constexpr int kKv6cGaussian = 2;
constexpr double kKv6cSmallest = 1e-10;

}  // namespace

BEGIN_MESSAGE_MAP(CIICalibrationKorvaneKV6Dlg, CIICalibrationKorvaneDlg)
ON_BN_CLICKED(IDC_KV6C_VALIDATE, &CIICalibrationKorvaneKV6Dlg::OnValidate)
ON_CBN_SELCHANGE(IDC_KV6C_TYPE, &CIICalibrationKorvaneKV6Dlg::OnTypeChange)
END_MESSAGE_MAP()

CIICalibrationKorvaneKV6Dlg::CIICalibrationKorvaneKV6Dlg(BOOL bMetric, CIIKorvaneKV6* pDriver, CWnd* pParent)
    : CIICalibrationKorvaneDlg(IDD_KV6_CALIBRATION, bMetric, pDriver, pParent), m_pDriver(pDriver) {
  m_nHelpTopicId = IDD_KV6_CALIBRATION;
}

CIICalibrationKorvaneKV6Dlg::~CIICalibrationKorvaneKV6Dlg() {
  if (m_View.m_hWnd) m_View.DestroyWindow();
}

// Millimetres in one unit of the edits: 0.001 for a micrometre, 0.0254 for a mil. Multiply to get
// mm, divide to show a value.
double CIICalibrationKorvaneKV6Dlg::UnitMm() const { return UnitToMillimetreFactor(m_bMetric ? u"um" : u"mil"); }

// A control that cannot be attached or created throws, and the handler closes the dialog with code
// 3. The start button must be subclassed before SetUpStartButton reads its caption.
BOOL CIICalibrationKorvaneKV6Dlg::OnInitDialog() {
  CBaseDialog::OnInitDialog();
  try {
    if (!m_pDriver || !m_editExpected.SubclassDlgItem(IDC_KV6C_EXPECTED, this) ||
        !m_editMeasured.SubclassDlgItem(IDC_KV6C_MEASURED, this) || !m_Log.SubclassDlgItem(IDC_KV6C_LOG, this) ||
        !m_StartButton.SubclassDlgItem(IDC_MEAS_START, this) || !m_comboType.SubclassDlgItem(IDC_KV6C_TYPE, this))
      AfxThrowUserException();
    SetUpStartButton();
    m_editExpected.SetDouble(TRUE, 0.0);
    SetDlgItemText(IDC_KV6C_EXPECTED_UNIT, UnitText());
    SetDlgItemText(IDC_KV6C_MEASURED_UNIT, UnitText());
    CWnd* place = GetDlgItem(IDC_MEAS_VIEW_PLACE);
    if (!place) AfxThrowUserException();
    CRect rc;
    place->GetWindowRect(&rc);
    ScreenToClient(&rc);
    if (!m_View.Create(nullptr, rc.left, rc.top, rc.right, rc.bottom, 1, 0.0, this, IDC_MEAS_PROFILE_VIEW)) AfxThrowUserException();
    place->ShowWindow(SW_HIDE);
    m_comboType.SetItemData(m_comboType.AddString(LoadStringById(IDS_KV7_TYPE_RA)), TYPE_RA);
    m_comboType.SetCurSel(0);
    UpdateMeasuredValue();
  } catch (CUserException&) {
    EndDialog(3);
  }
  return TRUE;
}

void CIICalibrationKorvaneKV6Dlg::OnCancel() {
  // The run is ended while the controls still exist, because EndMeasurement writes to the log and
  // the edits.
  if (m_bMeasuring) EndMeasurement(IDT_USER_ABORT);
  EndDialog(IDCANCEL);
}

int CIICalibrationKorvaneKV6Dlg::CurrentType() const {
  CComboBox& combo = const_cast<CComboBox&>(m_comboType);
  const int at = combo.GetCurSel();
  return at < 0 ? 0 : static_cast<int>(combo.GetItemData(at));
}

void CIICalibrationKorvaneKV6Dlg::OnTypeChange() { UpdateMeasuredValue(); }

// The poll timer sends the status text on every tick, so without the comparison one unchanged
// status would fill the log.
void CIICalibrationKorvaneKV6Dlg::ShowInfo(const CString& strText) {
  if (strText.IsEmpty() || strText == m_strLastInfo) return;
  m_strLastInfo = strText;
  m_Log.AppendLine(strText);
}

void CIICalibrationKorvaneKV6Dlg::EnableControls(BOOL bEnable) {
  for (int id : {static_cast<int>(IDCANCEL), static_cast<int>(IDC_KV6C_VALIDATE), static_cast<int>(IDC_KV6C_TYPE),
                 static_cast<int>(IDC_KV6C_EXPECTED), static_cast<int>(IDC_KV6C_MEASURED), static_cast<int>(IDC_MEAS_CONFIGURE)})
    if (CWnd* w = GetDlgItem(id)) w->EnableWindow(bEnable);
}

// The profile is filtered at the 0.8 mm cutoff and Ra is computed over whole cutoff lengths. With
// 800 points per cutoff, 4800 points give 6 lengths, while 799 points give none and the result is
// 0.
double CIICalibrationKorvaneKV6Dlg::MeasuredRaMm() const {
  if (!m_pMeasured) return 0.0;
  int cutoffPoints = 0;
  std::unique_ptr<CKXMatrix16> roughness(
      FilterAtCutoff(m_pMeasured.get(), nullptr, kKv6cGaussian, FALSE, FALSE, TRUE, kKv6cCutoffMm, &cutoffPoints,
                     ReadFilterPrefs(), CurrentComputationContext()));
  if (!roughness || cutoffPoints <= 0) return 0.0;
  const int count = roughness->GetNx() / cutoffPoints;
  if (count < 1) return 0.0;
  double ra = 0, rt = 0, rp = 0, rv = 0, rz = 0, rmax = 0;
  ComputeRaRtRpRvRz(roughness.get(), cutoffPoints, count, ra, rt, rp, rv, rz, rmax);
  // Written as a negated test so that NaN is turned into 0 as well as negative values.
  if (!(ra > 0.0)) return 0.0;
  return ra * UnitToMillimetreFactor(roughness->GetLengthUnit(AXIS_Z));
}

void CIICalibrationKorvaneKV6Dlg::UpdateMeasuredValue() {
  // Zero is shown first, so each early return below leaves no value of an earlier profile
  // standing.
  m_editMeasured.SetWindowText(FormatNumberWithPrefs(0.0));
  m_View.SetStudiable(m_pMeasured.get(), TRUE, TRUE);
  m_View.Invalidate();
  if (!m_pMeasured || CurrentType() != TYPE_RA) return;
  const double mm = MeasuredRaMm();
  m_editMeasured.SetWindowText(FormatNumberWithPrefs(mm / UnitMm()));
}

void CIICalibrationKorvaneKV6Dlg::OnValidate() { ValidateRa(); }

// Both values are in the same unit, which cancels out. With 3.00 expected and 2.94 measured the
// factor is 1.0204, and the log reports +2.04 %.
BOOL CIICalibrationKorvaneKV6Dlg::ValidateRa() {
  if (!UpdateData(TRUE) || CurrentType() != TYPE_RA) return FALSE;
  CString message = LoadStringById(IDS_KV7_CALIBRATION_RA) + u" : ";
  double expected = 0.0, measured = 0.0;
  // A refused value (not a number, or not above 0) is said by the edit, and nothing is stored.
  BOOL ok = m_editExpected.GetDoubleInRange(&expected, kKv6cSmallest, DBL_MAX) &&
            m_editMeasured.GetDoubleInRange(&measured, kKv6cSmallest, DBL_MAX);
  double factor = 0.0;
  if (ok) {
    factor = expected * UnitMm() / (UnitMm() * measured);
    // Very large or very small typed values can overflow or underflow in the division, so the
    // quotient is checked before it is stored.
    ok = std::isfinite(factor) && factor > 0.0;
  }
  if (ok) {
    m_pDriver->m_dRaCalibration = factor;
    m_pDriver->SaveSettings();
    CString outcome;
    outcome.Format(u" / amplification: %+03.2f %%", (factor - 1.0) * 100.0);
    message += LoadStringById(IDS_KV7_SUCCESS) + outcome;
  } else {
    message += LoadStringById(IDS_KV7_FAILURE);
  }
  // Forgetting the last text lets the same outcome appear again when the user validates twice.
  m_strLastInfo.Empty();
  ShowInfo(message);
  return ok;
}

void CIICalibrationKorvaneKV6Dlg::ClearForRun() {
  m_pMeasured.reset();
  m_View.SetStudiable(nullptr, TRUE, TRUE);
  // Without this the first line of the new run would be dropped if it equalled the last one shown.
  m_strLastInfo.Empty();
}

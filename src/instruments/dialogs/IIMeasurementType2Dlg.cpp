/*
 * Sets up the gauge dialog from the driver's abilities and the stored settings, turns the arrow
 * buttons into driver moves and starts or stops a scan. ShowAltitude, RefreshGaugeControls and
 * ShowMeasuredProfile bring the display into line with the gauge. Most texts live in members that
 * reach the screen through UpdateData(FALSE), so they must be set before it runs. The length is
 * held in the displayed unit but limited and stored in millimetres.
 */
#include "IIMeasurementType2Dlg.h"

#include <algorithm>
#include <cmath>

#include "KXMatrix16.h"
#include "MessageBoxes.h"
#include "MsgMap.h"
#include "NumbersPrefs.h"
#include "RegistryHelpers.h"
#include "SpyLog.h"
#include "Units.h"
#include "resource.h"

namespace {

// The instrument id whose altitude ShowAltitude turns upside down.
constexpr int kInvertedGauge = 16;

// Ties an arrow's control to its icon and to the message its press sends. The index in kArrows is
// also the index in m_Buttons and m_bMove, so the three must keep one order.
struct TArrow {
  UINT nControl;
  int nIcon;
  UINT nPress;
};

// East, West, North, South: the order of the move flags.
constexpr TArrow kArrows[4] = {{IDC_T2_RIGHT, IDI_MOVE_RIGHT, WM_GAUGE_MOVE_EAST},
                               {IDC_T2_LEFT, IDI_MOVE_LEFT, WM_GAUGE_MOVE_WEST},
                               {IDC_T2_UP, IDI_MOVE_UP, WM_GAUGE_MOVE_NORTH},
                               {IDC_T2_DOWN, IDI_MOVE_DOWN, WM_GAUGE_MOVE_SOUTH}};

}  // namespace

BEGIN_MESSAGE_MAP(CIIMeasurementType2Dlg, CIICommonType2Dlg)
ON_BN_CLICKED(IDC_MEAS_START, &CIIMeasurementType2Dlg::OnStart)
ON_MESSAGE(WM_GAUGE_MOVE_EAST, &CIIMeasurementType2Dlg::OnMoveEast)
ON_MESSAGE(WM_GAUGE_MOVE_WEST, &CIIMeasurementType2Dlg::OnMoveWest)
ON_MESSAGE(WM_GAUGE_MOVE_NORTH, &CIIMeasurementType2Dlg::OnMoveNorth)
ON_MESSAGE(WM_GAUGE_MOVE_SOUTH, &CIIMeasurementType2Dlg::OnMoveSouth)
ON_MESSAGE(WM_GAUGE_MOVE_RELEASE, &CIIMeasurementType2Dlg::OnMoveRelease)
ON_MESSAGE(WM_CUSTOM_EDIT_CHANGED, &CIIMeasurementType2Dlg::OnLengthChanged)
ON_WM_DESTROY()
END_MESSAGE_MAP()

CIIMeasurementType2Dlg::CIIMeasurementType2Dlg(UINT nIDTemplate, CWnd* pParent, BOOL bMetric, BOOL bAutomaticReturn)
    : CIICommonType2Dlg(nIDTemplate, pParent), m_bAutomaticReturnAvailable(bAutomaticReturn), m_bMetric(bMetric) {}

void CIIMeasurementType2Dlg::DoDataExchange(CDataExchange* pDX) {
  CIICommonType2Dlg::DoDataExchange(pDX);
  DDX_Text(pDX, IDC_MEAS_COMMENT, m_strComment);
  DDX_Text(pDX, IDC_T2_STATUS, m_strStatus);
  // These two controls are optional in the template; the other fields are exchanged without a
  // check.
  if (GetDlgItem(IDC_MEAS_FILENAME)) DDX_Text(pDX, IDC_MEAS_FILENAME, m_strFileName);
  if (GetDlgItem(IDC_MEAS_POST_TEXT)) DDX_Text(pDX, IDC_MEAS_POST_TEXT, m_strPostTreatment);
  DDX_Text(pDX, IDC_T2_MAGNIFICATION_TEXT, m_strMagnificationText);
  DDX_Text(pDX, IDC_T2_PICKUP_TEXT, m_strPickupText);
  DDX_Text(pDX, IDC_T2_NAME, m_strInstrumentName);
}

BOOL CIIMeasurementType2Dlg::OnInitDialog() {
  CIICommonType2Dlg::OnInitDialog();
  // The base class may already have ended the dialog; from here on m_pDriver is used without a
  // check.
  if (m_bEnded) return TRUE;
  CWnd* reverse = GetDlgItem(IDC_T2_AUTO_REVERSE);
  if (reverse) {
    const int stored = CRegistryHelpers::ReadRegistryInt(HKEY_CURRENT_USER, m_pDriver->GetSection(), u"bAutomaticReturn", 1);
    // The box is ticked only if the setting is on, as it is by default, and the gauge offers the
    // automatic return. Otherwise it is also disabled and hidden.
    CheckDlgButton(IDC_T2_AUTO_REVERSE, stored != 0 && m_bAutomaticReturnAvailable ? BST_CHECKED : BST_UNCHECKED);
    reverse->EnableWindow(m_bAutomaticReturnAvailable);
    reverse->ShowWindow(m_bAutomaticReturnAvailable ? SW_SHOW : SW_HIDE);
  }
  // The controls the dialog can't do without are checked up front, since later lines subclass the
  // arrows and use OK with no test of their own. One missing control ends the dialog with code 3.
  for (UINT id : {static_cast<UINT>(IDC_MEAS_START), static_cast<UINT>(IDC_T2_RIGHT), static_cast<UINT>(IDC_T2_LEFT),
                  static_cast<UINT>(IDC_T2_UP), static_cast<UINT>(IDC_T2_DOWN), static_cast<UINT>(IDOK),
                  static_cast<UINT>(IDCANCEL)}) {
    if (!GetDlgItem(static_cast<int>(id))) {
      SpyLogPrintf(u"control with ID %u doesn't exist, unable to create the dialog for class CIIMeasurementType2Dlg.\n", id);
      m_bEnded = TRUE;
      EndDialog(3);
      return TRUE;
    }
  }
  m_strLengthUnit = m_bMetric ? u"mm" : u"mil";
  SetDlgItemText(IDC_T2_LENGTH_UNIT, m_strLengthUnit);
  // The stored length is outside input: the driver multiplies it into its scan's counts, so it is held
  // to the driver's range here, and what is no number reads as the default.
  double mm = CRegistryHelpers::ReadUserRegistryDouble(m_pDriver->GetSection(), u"Current X Length", 4.8);
  // This test must come before the clamp: comparisons with NaN are false, so std::clamp would hand
  // it through unchanged.
  if (!std::isfinite(mm)) mm = 4.8;
  // The driver's limits are in millimetres, so the value is clamped first and converted after.
  // With a mil of 0.0254 mm, the default 4.8 mm becomes about 189 mil.
  m_dLength = std::clamp(mm, m_pDriver->m_dMinLength, m_pDriver->m_dMaxLength) / UnitToMillimetreFactor(m_strLengthUnit);
  // Subclassing comes first, because ShowLength does nothing while the edit has no window.
  m_LengthEdit.SubclassDlgItem(IDC_T2_LENGTH, this);
  ShowLength();
  if (m_pDriver->GetMagnificationCount() < 1) {
    GetDlgItem(IDC_T2_MAGNIFICATION)->EnableWindow(FALSE);
  } else {
    m_strMagnificationText = m_strAmplification;
  }
  if (m_pDriver->GetSpeedCount() < 1) {
    GetDlgItem(IDC_T2_SPEED)->EnableWindow(FALSE);
  } else {
    SetDlgItemText(IDC_T2_SPEED_TEXT, m_strSpeed);
  }
  // The template holds a placeholder for each lamp. Its rectangle is converted from screen to
  // client coordinates, then it is hidden and the lamp is created in its place with the same ID. A
  // template without the placeholder gets no lamp, hence the m_hWnd tests in
  // UpdateCalibrationDisplay.
  for (auto [lamp, place] : {std::pair{&m_AmplificationLamp, IDC_T2_MAGNIFICATION_LAMP}, std::pair{&m_SpeedLamp, IDC_T2_SPEED_LAMP}}) {
    if (CWnd* w = GetDlgItem(place)) {
      CRect rc;
      w->GetWindowRect(&rc);
      ScreenToClient(&rc);
      w->ShowWindow(SW_HIDE);
      lamp->Create(this, static_cast<UINT>(place), rc);
    }
  }
  UpdatePickupText();
  UpdateCalibrationDisplay();
  m_bMove[GAUGE_EAST] = m_pDriver->CanMoveEast();
  m_bMove[GAUGE_WEST] = m_pDriver->CanMoveWest();
  m_bMove[GAUGE_NORTH] = m_pDriver->CanMoveNorth();
  m_bMove[GAUGE_SOUTH] = m_pDriver->CanMoveSouth();
  for (int i = 0; i < 4; ++i) {
    m_Buttons[i].SubclassDlgItem(kArrows[i].nControl, this);
    // All four arrows share one release message, so OnMoveRelease need not know which one was
    // held.
    m_Buttons[i].Configure(FALSE, kArrows[i].nIcon, kArrows[i].nPress, WM_GAUGE_MOVE_RELEASE);
  }
  UpdateMoveButtons();
  m_Signal.CreateOverItem(this, IDC_T2_SIGNAL);
  // There is no profile to accept yet; EnableControls opens OK once there is one.
  GetDlgItem(IDOK)->EnableWindow(FALSE);
  m_strInstrumentName = m_pDriver->GetFullName();
  m_strStatus.Empty();
  ShowAltitude(0);
  UpdateData(FALSE);
  return TRUE;
}

void CIIMeasurementType2Dlg::ShowLength() {
  if (m_LengthEdit.m_hWnd) {
    m_LengthEdit.SetDouble(TRUE, m_dLength);
    m_LengthEdit.CommitText();
  }
}

// A template without the box counts as no automatic return.
BOOL CIIMeasurementType2Dlg::IsAutomaticReverse() const {
  return GetDlgItem(IDC_T2_AUTO_REVERSE) && IsDlgButtonChecked(IDC_T2_AUTO_REVERSE) == BST_CHECKED;
}

void CIIMeasurementType2Dlg::UpdateMoveButtons() {
  for (int i = 0; i < 4; ++i)
    if (m_Buttons[i].m_hWnd) m_Buttons[i].EnableWindow(m_bMove[i]);
}

void CIIMeasurementType2Dlg::RefreshGaugeControls() {
  UpdateMoveButtons();
  // The gauge may have changed its magnification or speed: their records and lamps follow.
  UpdateCalibrationDisplay();
  // UpdateCalibrationDisplay writes the speed text to its control but sets the magnification text
  // only in the member, so it is shown here.
  SetDlgItemText(IDC_T2_MAGNIFICATION_TEXT, m_strMagnificationText);
}

// Builds two lines, the stylus number and its description, from the machine-wide key of that
// stylus: number 2, formatted as "2", reads "Stylus2" under the driver's section. Only the member
// is set; the control follows at the next UpdateData(FALSE).
void CIIMeasurementType2Dlg::UpdatePickupText() {
  CString description = CRegistryHelpers::ReadRegistryString(
      HKEY_LOCAL_MACHINE, m_pDriver->GetSection() + u"\\Stylus" + FormatNumberWithPrefs(m_nCurrentStylus), u"Description",
      CString());
  m_strPickupText = LoadStringById(IDS_GAUGE_STYLUS) + u" " + FormatNumberWithPrefs(m_nCurrentStylus) + u"\n" + description;
}

void CIIMeasurementType2Dlg::UpdateCalibrationDisplay() {
  m_strMagnificationText = m_strAmplification;
  LoadCalibrationInfo();
  if (m_AmplificationLamp.m_hWnd) m_AmplificationLamp.SetState(m_Amplification.nStatus, TRUE);
  if (m_SpeedLamp.m_hWnd) m_SpeedLamp.SetState(m_SpeedRecord.nStatus, TRUE);
  SetDlgItemText(IDC_T2_SPEED_TEXT, m_strSpeed);
}

// Maps an altitude of 0 to 65535 onto a bar that runs from 100 down to 0. An altitude of 16384
// gives 25 percent and so position 75; on the inverted gauge it first becomes 49151, which
// truncates to 74 and gives position 26. The bar is touched only when the position changes.
void CIIMeasurementType2Dlg::ShowAltitude(int nAltitude) {
  if (!m_Signal.m_hWnd) return;
  m_Signal.SetRange(0, 100);
  const int value = m_pDriver && m_pDriver->GetInstrumentId() == kInvertedGauge ? 65535 - nAltitude : nAltitude;
  const int position = 100 - static_cast<int>(static_cast<long long>(value) * 100 / 65535);
  if (position != m_Signal.GetPos()) m_Signal.SetLevel(position);
}

// The profile must be set before this call, as EnableControls looks at m_pProfile to decide on OK.
void CIIMeasurementType2Dlg::ShowMeasuredProfile() {
  DisplayMeasuredProfile();
  EnableControls(TRUE);
}

void CIIMeasurementType2Dlg::EnableControls(BOOL bEnable) {
  SetDlgItemText(IDC_MEAS_START, LoadStringById(bEnable ? IDS_MEASURE_START : IDS_MEASURE_BUTTON_STOP));
  // Stays enabled in both states, since the same button stops the scan.
  if (CWnd* start = GetDlgItem(IDC_MEAS_START)) start->EnableWindow(TRUE);
  if (m_Signal.m_hWnd) {
    m_Signal.SetLevelFlag(bEnable);
    m_Signal.Invalidate();
  }
  if (CWnd* group = GetDlgItem(IDC_T2_SIGNAL_GROUP)) group->EnableWindow(bEnable);
  // Only the member changes here; the UpdateData(FALSE) at the end shows it, along with every
  // other exchanged text.
  m_strStatus = bEnable ? CString() : LoadStringById(IDS_GAUGE_MEASURING);
  if (CWnd* wait = GetDlgItem(IDC_MEAS_WAIT)) wait->EnableWindow(bEnable);
  if (CWnd* ok = GetDlgItem(IDOK)) ok->EnableWindow(bEnable && m_pProfile != nullptr);
  if (CWnd* close = GetDlgItem(IDCANCEL)) close->EnableWindow(bEnable);
  UpdateData(FALSE);
}

void CIIMeasurementType2Dlg::OnStart() {
  // Takes in the typed comment before EnableControls, whose UpdateData(FALSE) would overwrite it
  // with the old one.
  UpdateData(TRUE);
  // The driver's state, not a flag of the dialog, decides whether the press means stop.
  if (m_pDriver->HasReceivedData()) {
    m_pDriver->AbortMeasure();
    EnableControls(TRUE);
    return;
  }
  EnableControls(FALSE);
  // The old profile is dropped before the start, so if the start fails EnableControls(TRUE) finds
  // none and leaves OK disabled.
  SetProfile(nullptr);
  m_ProfileView.SetStudiable(nullptr, TRUE, TRUE);
  m_ProfileView.Invalidate();
  if (!m_pDriver->StartMeasurement()) {
    ShowMaskableMessageBoxById(IDS_GAUGE_START_FAILED, MB_OK | MB_ICONERROR, TRUE);
    m_pDriver->AbortMeasure();
    EnableControls(TRUE);
  }
}

// As with the other three directions, a press asks the driver to move and the release message ends
// it. A refused move is only logged.
LRESULT CIIMeasurementType2Dlg::OnMoveEast(WPARAM, LPARAM) {
  if (!m_pDriver->MoveEast()) SpyLogPrintf(u"ERROR: CIIMeasurementType2Dlg::OnMoveEast() failed.\n");
  return 0;
}

LRESULT CIIMeasurementType2Dlg::OnMoveWest(WPARAM, LPARAM) {
  if (!m_pDriver->MoveWest()) SpyLogPrintf(u"ERROR: CIIMeasurementType2Dlg::OnMoveWest() failed.\n");
  return 0;
}

LRESULT CIIMeasurementType2Dlg::OnMoveNorth(WPARAM, LPARAM) {
  if (!m_pDriver->MoveNorth()) SpyLogPrintf(u"ERROR: CIIMeasurementType2Dlg::OnMoveNorth() failed.\n");
  return 0;
}

LRESULT CIIMeasurementType2Dlg::OnMoveSouth(WPARAM, LPARAM) {
  if (!m_pDriver->MoveSouth()) SpyLogPrintf(u"ERROR: CIIMeasurementType2Dlg::OnMoveSouth() failed.\n");
  return 0;
}

LRESULT CIIMeasurementType2Dlg::OnMoveRelease(WPARAM, LPARAM) {
  // The same call that stops a scan also stops a move.
  m_pDriver->AbortMeasure();
  return 0;
}

LRESULT CIIMeasurementType2Dlg::OnLengthChanged(WPARAM, LPARAM lParam) {
  // The message carries the ID of the edit that changed; other edits are ignored.
  if (static_cast<UINT>(lParam) != IDC_T2_LENGTH) return 0;
  const double previous = m_dLength;
  UpdateData(TRUE);
  const double factor = UnitToMillimetreFactor(m_strLengthUnit);
  // The limits are brought into the displayed unit to match the typed number: at 0.0254 mm per
  // mil, a limit of 25.4 mm reads 1000 mil.
  const double minimum = m_pDriver->m_dMinLength / factor, maximum = m_pDriver->m_dMaxLength / factor;
  double length = previous;
  // An entry that is refused puts the previous length back on screen and leaves the stored one
  // alone.
  if (!m_LengthEdit.GetDoubleInRange(&length, minimum, maximum)) {
    m_dLength = previous;
    ShowLength();
    UpdateData(FALSE);
    return 0;
  }
  m_dLength = length;
  // Stored in millimetres, as OnInitDialog expects, so the length survives a change of unit: 100
  // mil is saved as 2.54.
  CRegistryHelpers::WriteUserRegistryDouble(m_pDriver->GetSection(), u"Current X Length", m_dLength * factor);
  return 0;
}

void CIIMeasurementType2Dlg::OnDestroy() {
  // Child windows still exist while the parent handles WM_DESTROY, so the box can be read here.
  // The driver is tested because a dialog that ended early may have none.
  if (m_pDriver && GetDlgItem(IDC_T2_AUTO_REVERSE))
    CRegistryHelpers::WriteRegistryInt(HKEY_CURRENT_USER, m_pDriver->GetSection(), u"bAutomaticReturn",
                                       IsAutomaticReverse() ? 1 : 0);
  CIICommonType2Dlg::OnDestroy();
}

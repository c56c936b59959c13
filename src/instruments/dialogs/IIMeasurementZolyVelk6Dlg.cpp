/*
 * Builds and shows the profile as soon as the scan values arrive, then ends the scan. When the
 * automatic return is on, OnScanValues first orders the move back to the origin, and the stop
 * waits for WM_GAUGE_MOVE_END; otherwise OnStopScan runs straight away. OnStopScan is what stops
 * the driver and gives the controls back.
 */
#include "IIMeasurementZolyVelk6Dlg.h"

#include "KXMatrix16.h"
#include "MessageBoxes.h"
#include "MsgMap.h"
#include "SpyLog.h"
#include "Units.h"
#include "resource.h"

namespace {
constexpr int kZ6Id = 14;
}  // namespace

BEGIN_MESSAGE_MAP(CIIMeasurementZolyVelk6Dlg, CIIMeasurementType2Dlg)
ON_MESSAGE(WM_GAUGE_MOVE_END, &CIIMeasurementZolyVelk6Dlg::OnReturnEnd)
END_MESSAGE_MAP()

CIIMeasurementZolyVelk6Dlg::CIIMeasurementZolyVelk6Dlg(UINT nIDTemplate, CWnd* pParent, BOOL bMetric)
    : CIIMeasurementType2Dlg(nIDTemplate, pParent, bMetric, FALSE) {}

BOOL CIIMeasurementZolyVelk6Dlg::OnInitDialog() {
  CIIMeasurementType2Dlg::OnInitDialog();
  if (m_bEnded) return TRUE;
  if (CWnd* reverse = GetDlgItem(IDC_T2_AUTO_REVERSE)) {
    // The return option is offered for one instrument id only. EnableControls later enables the
    // box whatever the id, so hiding it is what keeps it out of view for the others.
    const BOOL ours = m_pDriver->GetInstrumentId() == kZ6Id;
    reverse->EnableWindow(ours);
    reverse->ShowWindow(ours ? SW_SHOW : SW_HIDE);
  }
  return TRUE;
}

void CIIMeasurementZolyVelk6Dlg::EnableControls(BOOL bEnable) {
  CIIMeasurementType2Dlg::EnableControls(bEnable);
  for (int id : {IDC_MEAS_CHANGE_IDENTITY, IDC_MEAS_COMMENT, IDC_MEAS_CHANGE_POST, IDC_T2_MAGNIFICATION, IDC_T2_SPEED,
                 IDC_T2_LENGTH, IDC_T2_CONNECTION, IDC_T2_STYLUS, IDC_T2_UP, IDC_T2_DOWN, IDC_T2_LEFT, IDC_T2_RIGHT,
                 IDC_T2_AUTO_REVERSE})
    if (CWnd* w = GetDlgItem(id)) w->EnableWindow(bEnable);
  // The arrows come back only where the traverse may go.
  if (bEnable) UpdateMoveButtons();
}

void CIIMeasurementZolyVelk6Dlg::OnScanValues(const int* pValues, int nCount) {
  SpyLogPrintf(u"INFOS: CIIMeasurementZolyVelk6Dlg::OnAskForScan().\n");
  if (!m_pDriver) return;
  const BOOL reverse = IsAutomaticReverse();
  const double xStepUm = m_pDriver->m_dStep;
  if (reverse) {
    // Steps times micrometres times 0.001 gives millimetres, negated to go back: 4000 steps of 0.5
    // micrometres give -2 mm.
    const double d = -m_pDriver->GetTotalTravel() * xStepUm * 0.001;
    SpyLogPrintf(u"INFOS: gauge going back to the origin: %g mm\n", d);
    m_pDriver->MoveGaugeMm(m_hWnd, WM_GAUGE_MOVE_END, m_strAmplification, d);
    m_strStatus = LoadStringById(IDS_GAUGE_REVERSING);
    UpdateData(FALSE);
  }
  const double z = m_Amplification.dValue * m_pDriver->GetZResolution();
  auto* profile = new CKXMatrix16(nCount, 1);
  LONG* samples = profile->GetSamples();
  // Counts, at their height: heights cut to whole nanometres lose the fine magnifications' steps.
  for (int i = 0; i < nCount; ++i) samples[i] = pValues[i];
  // A speed of zero or less counts as 1, which keeps the division below defined.
  const double speed = m_SpeedRecord.dValue > 0 ? m_SpeedRecord.dValue : 1.0;
  // The step is converted from micrometres to the shown length unit and divided by the speed
  // value. In inches, 2.54 micrometres at speed 1 become 2.54 / 25.4 * 0.001 = 0.0001.
  SetMeasuredProfileAxes(*profile, xStepUm / (UnitToMillimetreFactor(m_strLengthUnit) * speed) * 0.001, m_strLengthUnit,
                         z, u"nm", u"nm", 1.0);
  SetProfile(profile);
  LevelAndShowProfile();
  // With a return under way the profile is already on screen, but the driver is stopped only when
  // the move ends.
  if (!reverse) OnStopScan();
}

void CIIMeasurementZolyVelk6Dlg::OnStopScan() {
  SpyLogPrintf(u"INFOS: CIIMeasurementZolyVelk6Dlg::OnStopScan().\n");
  m_pDriver->AbortMeasure();
  EnableControls(TRUE);
  MessageBeep(static_cast<UINT>(-1));
}

LRESULT CIIMeasurementZolyVelk6Dlg::OnReturnEnd(WPARAM, LPARAM) {
  OnStopScan();
  return 0;
}

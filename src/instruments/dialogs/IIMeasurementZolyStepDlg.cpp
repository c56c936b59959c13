/*
 * Turns the counts of a finished scan into a profile and, if asked, sends the gauge back to its
 * origin first. OnScanValues starts the return and stores the profile; when a return is under way,
 * stopping the measure and showing the profile wait for WM_GAUGE_MOVE_END, which leads through
 * OnReturnEnd to OnStopScan. Without a return both are done at once.
 */
#include "IIMeasurementZolyStepDlg.h"

#include <algorithm>

#include "IIZolyStep.h"
#include "KXMatrix16.h"
#include "MessageBoxes.h"
#include "MsgMap.h"
#include "SpyLog.h"
#include "Units.h"
#include "resource.h"

BEGIN_MESSAGE_MAP(CIIMeasurementZolyStepDlg, CIIMeasurementType2Dlg)
ON_MESSAGE(WM_GAUGE_MOVE_END, &CIIMeasurementZolyStepDlg::OnReturnEnd)
END_MESSAGE_MAP()

CIIMeasurementZolyStepDlg::CIIMeasurementZolyStepDlg(UINT nIDTemplate, CWnd* pParent, BOOL bMetric)
    : CIIMeasurementType2Dlg(nIDTemplate, pParent, bMetric, TRUE) {
  m_bMagnificationButtonEnabled = FALSE;
  m_bSpeedButtonEnabled = TRUE;
}

BOOL CIIMeasurementZolyStepDlg::OnInitDialog() {
  CIIMeasurementType2Dlg::OnInitDialog();
  if (m_bEnded) return TRUE;
  if (m_SpeedLamp.m_hWnd) m_SpeedLamp.ShowWindow(SW_HIDE);
  return TRUE;
}

void CIIMeasurementZolyStepDlg::OnScanValues(const int* pValues, int nCount) {
  if (!m_pDriver) return;
  auto* zolyStep = dynamic_cast<CIIZolyStep*>(m_pDriver);
  BOOL reversing = FALSE;
  if (IsAutomaticReverse() && zolyStep) {
    // The travel is in steps and the move is its negative. 5000 steps of 0.2 micrometres are
    // logged as -1 mm, while the driver is asked for -5000 steps.
    const int total = m_pDriver->GetTotalTravel();
    SpyLogPrintf(u"INFOS: gauge going back to the origin: %g mm\n", -total * m_pDriver->m_dStep * 0.001);
    reversing = zolyStep->MoveGaugeSteps(-total, m_hWnd, WM_GAUGE_MOVE_END);
    // A refused return move never ends with its message: the dialog goes on as without the return.
    if (!reversing) SpyLogPrintf(u"ERROR: an error occurred when asking to go back to the origin\n");
    else m_strStatus = LoadStringById(IDS_GAUGE_REVERSING);
    UpdateData(FALSE);
  }
  // Height of one count: the samples stay integers and the axis carries this scale, so a count of
  // 250 at 0.4 stands for 100.
  const double z = m_Amplification.dValue * m_pDriver->GetZResolution();
  auto* profile = new CKXMatrix16(nCount, 1);
  LONG* samples = profile->GetSamples();
  // Counts, at their height: heights cut to whole nanometres lose the fine magnifications' steps.
  for (int i = 0; i < nCount; ++i) samples[i] = pValues[i];
  SetMicrometreProfileAxes(*profile, m_pDriver->m_dStep, z, CurrentComputationContext());
  SetProfile(profile);
  // While the gauge is returning, the measure must not be aborted here; OnReturnEnd does it after
  // the move.
  if (!reversing) {
    SpyLogPrintf(u"INFOS: CIIMeasurementZolyStepDlg::OnStopScan().\n");
    m_pDriver->AbortMeasure();
    MessageBeep(static_cast<UINT>(-1));
    ShowMeasuredProfile();
  }
}

void CIIMeasurementZolyStepDlg::OnStopScan() {
  SpyLogPrintf(u"INFOS: CIIMeasurementZolyStepDlg::OnStopScan().\n");
  m_pDriver->AbortMeasure();
  MessageBeep(static_cast<UINT>(-1));
  ShowMeasuredProfile();
}

LRESULT CIIMeasurementZolyStepDlg::OnReturnEnd(WPARAM, LPARAM) {
  if (m_pDriver) OnStopScan();
  return 0;
}

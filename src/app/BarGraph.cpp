/*
 * Shows the progress of nested computations as one bar and lets the user stop them. Callers open a
 * level with PushLevel, announce each part with SetStage, report within it through SetProgress and
 * close with PopLevel; Compose folds the open levels into the single value that is drawn. The STOP
 * button merely sets a flag, which SetProgress picks up after dispatching the window's messages,
 * so a computation must keep calling it and obey a 0 result. Reset ends all levels at once.
 */
#include "BarGraph.h"

#include <algorithm>

#include "AppGui.h"
#include "DC.h"
#include "MainFrame.h"
#include "MessageBoxes.h"
#include "MsgMap.h"
#include "WinApp.h"
#include "resource.h"
#include "Saturated.h"

BEGIN_MESSAGE_MAP(CBarGraph, CDialog)
ON_WM_CTLCOLOR()
ON_BN_CLICKED(IDC_BARGRAPH_STOP, &CBarGraph::OnStop)
END_MESSAGE_MAP()

CBarGraph::CBarGraph(CWnd* pParent, BOOL bSelfDeleting)
    : CDialog(IDD_BARGRAPH, pParent), m_bSelfDeleting(bSelfDeleting), m_pParent(pParent) {}

CBarGraph::~CBarGraph() {
  // A self-deleting window is already gone when this runs; keep PostNcDestroy from deleting twice.
  m_bSelfDeleting = FALSE;
  if (m_hWnd) DestroyWindow();
}

BOOL CBarGraph::CreateProgressWindow() { return Create(IDD_BARGRAPH, m_pParent); }

BOOL CBarGraph::OnInitDialog() {
  CDialog::OnInitDialog();
  UpdateData(FALSE);
  // ShowBarPosition sends the value multiplied by kBarRange, so the range set here must be the
  // same constant.
  if (CWnd* bar = GetDlgItem(IDC_BARGRAPH_BAR)) bar->SendMessage(PBM_SETRANGE32, 0, kBarRange);
  return TRUE;
}

// Attaches m_btnStop to the button; until then its m_hWnd is null, which is why the other methods
// test it.
void CBarGraph::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_BARGRAPH_STOP, m_btnStop);
}

// Deleting must stay the last act here, as no member may be touched afterwards.
void CBarGraph::PostNcDestroy() {
  if (m_bSelfDeleting) delete this;
}

HBRUSH CBarGraph::OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor) {
  HBRUSH brush = reinterpret_cast<HBRUSH>(Default());
  constexpr UINT kCtlColorButton = 3;
  if (nCtlColor == kCtlColorButton && pWnd && pWnd->GetDlgCtrlID() == IDC_BARGRAPH_STOP) {
    pDC->SetBkMode(TRANSPARENT);
    pDC->SetTextColor(RGB(255, 0, 0));
  }
  return brush;
}

void CBarGraph::OnStop() {
  if (!m_bStopHeld) m_bCancel = TRUE;
}

// Holding also discards a click that was already recorded but not yet seen by SetProgress.
void CBarGraph::HoldStop(BOOL bHold) {
  m_bStopHeld = bHold;
  if (bHold) m_bCancel = FALSE;
  if (m_btnStop.m_hWnd) m_btnStop.EnableWindow(!bHold);
}

// Works from the innermost level outwards. With level 1 in stage 0.5..1 and level 2 in stage
// 0..0.5, f = 0.5 becomes 0.25 and then 0.625.
void CBarGraph::Compose(double f) {
  double v = f;
  for (int i = m_nDepth; i >= 1; --i) v = m_dStageStart[i] + v * (m_dStageEnd[i] - m_dStageStart[i]);
  m_dValue = std::clamp(v, 0.0, 1.0);
}

void CBarGraph::ShowBarPosition() {
  if (!m_hWnd) return;
  if (CWnd* bar = GetDlgItem(IDC_BARGRAPH_BAR)) bar->SendMessage(PBM_SETPOS, static_cast<WPARAM>(SaturatedLong(m_dValue * kBarRange)));
}

void CBarGraph::PlaceOverStatusBar() {
  CMainFrame* frame = GetMainFrame();
  if (!m_hWnd || !frame) return;
  CStatusBar& status = frame->GetStatusBar();
  if (!status.m_hWnd || !status.IsWindowVisible()) return;
  CRect bar, pane;
  status.GetWindowRect(&bar);
  status.GetItemRect(0, &pane);
  SetWindowPos(nullptr, bar.left + 1, bar.top + 1, pane.Width() - 2, bar.Height() - 2,
               SWP_NOZORDER | SWP_NOACTIVATE);
  ShowWindow(SW_SHOW);
  CWnd* label = GetDlgItem(IDC_BARGRAPH_TEXT);
  CWnd* progress = GetDlgItem(IDC_BARGRAPH_BAR);
  if (label && progress) {
    CRect rc;
    label->GetWindowRect(&rc);
    // The label's rectangle comes in screen coordinates, while a child window is placed in its
    // parent's client coordinates.
    ScreenToClient(&rc);
    progress->SetWindowPos(nullptr, rc.right + 1, 2, pane.Width() - rc.right - 2, bar.Height() - 2,
                           SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

void CBarGraph::PushLevel() {
  if (m_nDepth == 0) m_dValue = 0;
  if (m_nDepth < kMaxLevels) ++m_nDepth;  // beyond, the innermost level is reused
  // Until SetStage is called the stage is 0..0, so any fraction shows the start of the parent's
  // stage.
  m_dStageStart[m_nDepth] = m_dStageEnd[m_nDepth] = m_dStageFraction[m_nDepth] = 0;
  if (!m_bSilent) PlaceOverStatusBar();
}

// The quotient is where the stage ends, not its length: SetStage(1, 4) then SetStage(3, 4) give
// 0..0.25 and 0.25..0.75.
void CBarGraph::SetStage(double dNumerator, double dDenominator) {
  if (m_nDepth > 0) {
    m_dStageStart[m_nDepth] = m_dStageEnd[m_nDepth];
    m_dStageEnd[m_nDepth] = dDenominator != 0 ? dNumerator / dDenominator : 1.0;
    m_dStageFraction[m_nDepth] = 0;
  }
  Compose(0);
  if (m_bSilent) return;
  ShowBarPosition();
  if (m_btnStop.m_hWnd) m_btnStop.UpdateWindow();
}

int CBarGraph::SetProgress(double dNumerator, double dDenominator) {
  const double f = dDenominator != 0 ? dNumerator / dDenominator : 1.0;
  if (m_nDepth > 0) m_dStageFraction[m_nDepth] = f;
  Compose(f);
  // Only this window's messages: a click on STOP arrives here during a computation.
  if (m_hWnd) {
    MSG msg;
    // Filtering on m_hWnd also yields messages of its child windows, hence the button's. The
    // handle is tested again because a dispatched message may destroy the window.
    while (m_hWnd && ::PeekMessage(&msg, m_hWnd, 0, 0, PM_REMOVE)) {
      CWinApp* app = AfxGetApp();
      if (app && app->PreTranslateMessage(&msg)) continue;
      ::TranslateMessage(&msg);
      ::DispatchMessage(&msg);
    }
  }
  if (m_bCancel) {
    // Reset clears m_bCancel, so the return value and this count are what remains of the click.
    ++m_nStopCount;
    Reset();
    return 0;
  }
  if (m_bSilent) return 1;
  ShowBarPosition();
  if (m_btnStop.m_hWnd) m_btnStop.UpdateWindow();
  return 1;
}

int CBarGraph::SetProgressThrottled(int i, int n, int nSteps) {
  // With n = 1000 and nSteps = 50, every 20th i reports. Skipped calls return 1 without
  // dispatching messages; the minimum of 1 avoids a modulo by zero.
  const int step = std::max(1, nSteps > 0 ? n / nSteps : n);
  return i % step == 0 ? SetProgress(i, n) : 1;
}

void CBarGraph::PopLevel() {
  // Fills the current stage before the level closes; closing the outermost one resets the window.
  Compose(1);
  if (!m_bSilent) ShowBarPosition();
  m_dStageStart[m_nDepth] = m_dStageEnd[m_nDepth] = m_dStageFraction[m_nDepth] = 0;
  if (m_nDepth > 0) --m_nDepth;
  if (m_nDepth == 0) Reset();
}

void CBarGraph::Reset() {
  m_nDepth = 0;
  m_bSilent = FALSE;
  m_bCancel = FALSE;
  ++m_nResetCount;
  if (!m_hWnd) return;
  // Collapsed in place rather than hidden, as the program has always done.
  SetWindowPos(nullptr, -1, -1, 0, 0, SWP_NOZORDER | SWP_NOACTIVATE);
  if (CWnd* bar = GetDlgItem(IDC_BARGRAPH_BAR)) bar->SendMessage(PBM_SETPOS, 1);
}

void CBarGraph::SetText(const CString& strText) {
  CWnd* label = m_hWnd ? GetDlgItem(IDC_BARGRAPH_TEXT) : nullptr;
  if (!label) return;
  CString current;
  label->GetWindowText(current);
  if (current != strText) label->SetWindowText(strText);
}

void CBarGraph::SetTextFromResource(UINT nID) { SetText(LoadStringById(nID)); }

void CBarGraph::SetSilent(BOOL bSilent) {
  m_bSilent = bSilent;
  if (!m_hWnd) return;
  if (bSilent) ShowWindow(SW_HIDE);
  else if (m_nDepth > 0) ShowWindow(SW_SHOW);
}

// Copies the levels and the value only: the flags and counts stay this window's own, and nothing
// is redrawn.
void CBarGraph::CopyLevelsFrom(const CBarGraph& source) {
  std::copy(std::begin(source.m_dStageStart), std::end(source.m_dStageStart), m_dStageStart);
  std::copy(std::begin(source.m_dStageEnd), std::end(source.m_dStageEnd), m_dStageEnd);
  std::copy(std::begin(source.m_dStageFraction), std::end(source.m_dStageFraction), m_dStageFraction);
  m_dValue = source.m_dValue;
  m_nDepth = source.m_nDepth;
}

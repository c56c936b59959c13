// The main frame's progress window: a borderless popup over the first pane of the status bar with a
// STOP button, a label and a bar. Levels nest: each level is split into stages and an inner level
// fills only the current stage of its parent, so nested computations move one bar from 0 to 1.
#pragma once

#include "Controls.h"
#include "Dialog.h"
#include "ProxyBarGraph.h"

class CBarGraph : public CDialog, public IBarGraph {
 public:
  static constexpr int kMaxLevels = 49;  // entry 0 of the arrays is never a level's
  static constexpr int kBarRange = 1000;

  // The main frame passes itself and bSelfDeleting TRUE: the object then deletes itself once its
  // window is gone.
  CBarGraph(CWnd* pParent, BOOL bSelfDeleting);
  ~CBarGraph() override;

  BOOL CreateProgressWindow();

  void PushLevel() override;
  void PopLevel() override;
  void Reset() override;
  void SetStage(double dNumerator, double dDenominator) override;
  int SetProgress(double dNumerator, double dDenominator) override;
  int SetProgressThrottled(int i, int n, int nSteps);
  void SetText(const CString& strText) override;
  void SetTextFromResource(UINT nID) override;
  BOOL IsSilent() const override { return m_bSilent; }
  void SetSilent(BOOL bSilent) override;
  int GetDepth() const override { return m_nDepth; }
  UINT GetResetCount() const override { return m_nResetCount; }
  UINT GetStopCount() const override { return m_nStopCount; }
  void CopyLevelsFrom(const CBarGraph& source);

  // The fraction of the whole bar shown, 0..1.
  double GetValue() const { return m_dValue; }
  BOOL IsCancelled() const { return m_bCancel; }
  // While held, STOP is greyed and a click on it does nothing: work the user did not start (his
  // document brought back after a run he stopped) cannot be cut short by a click meant for the run.
  void HoldStop(BOOL bHold);

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;

 protected:
  DECLARE_MESSAGE_MAP()
  void PostNcDestroy() override;
  HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor);
  void OnStop();
  // Enter and Esc of the dialog do not close the progress window.
  void OnOK() override {}
  void OnCancel() override {}

 private:
  // The value for an innermost fraction f, folded outwards through the open levels, clamped to 0..1.
  void Compose(double f);
  void ShowBarPosition();
  void PlaceOverStatusBar();

  BOOL m_bSelfDeleting;
  BOOL m_bSilent = FALSE;
  BOOL m_bCancel = FALSE;
  BOOL m_bStopHeld = FALSE;
  CWnd* m_pParent;
  CButton m_btnStop;
  double m_dStageStart[kMaxLevels + 1] = {};
  double m_dStageEnd[kMaxLevels + 1] = {};
  double m_dStageFraction[kMaxLevels + 1] = {};
  double m_dValue = 0;
  int m_nDepth = 0;
  UINT m_nResetCount = 0;
  UINT m_nStopCount = 0;
};

// The step-height study on a profile: finds the steps (automatically, between bar couples, between
// two bars or by the ISO 5436-1 rule), levels the profile on its reference line, and shows per step,
// as a mean over many steps, or per cursor set the heights, widths and transition values it found,
// publishing each shown value in the document's results.
#pragma once

#include <memory>
#include <vector>

#include "ProfileMeasureReserve.h"
#include "StepCursorSets.h"
#include "StepDetection.h"
#include "StudyFrameOf.h"

class CMask;

// The step height frame's looks and measuring settings: what a copy takes over.
struct TStepHeightOptions {
  int m_nStepMethod = STEP_METHOD_AUTOMATIC;
  int m_nNbStepMaxi = 10;
  double m_dMarginSize = 0.2;
  int m_MarginColor = 30;
  BOOL m_bPositiveSteps = FALSE;
  BOOL m_bCursorSetMode = FALSE;
  double m_dHorizontalDiscrimination = 1.0;
  BOOL m_bAutomaticMargin = FALSE;
};

class CStepHeightMeasurementReserve : public CStudyFrameOf<CStepHeightMeasurementReserve, CProfileMeasureReserve, 200, 0>,
                                      public TStepHeightOptions {
  DECLARE_SERIAL(CStepHeightMeasurementReserve)
 public:
  static constexpr int SUMMARY_VALUE_COUNT = 6;
  static constexpr int PER_STEP_VALUE_COUNT = CURSOR_SET_VALUE_COUNT;
  static constexpr int DISPLAYED_VALUE_COUNT = SUMMARY_VALUE_COUNT + PER_STEP_VALUE_COUNT;
  static constexpr int MAX_BAR_COUPLES = 6;
  static constexpr int MAX_REF_COUPLES = 2;
  static constexpr int REF_BAR_COUNT = 4;

  CStepHeightMeasurementReserve();
  CStepHeightMeasurementReserve(CView* pView, const CRect& rect, int nBankPosition = -1);
  CStepHeightMeasurementReserve(const CStepHeightMeasurementReserve& other);
  ~CStepHeightMeasurementReserve() override;

  // Schema 22; 1 to 21 read.
  void Serialize(CArchive& ar) override;
  BOOL InitReserve() override;
  void OnLButtonUp(UINT nFlags, int x, int y) override;
  // The selected bar and mover are let go before the frame stops being active.
  int Deactivate() override;
  // The active frame shows its own toolbar, the one of its mode.
  BOOL BuildContextMenu() override;
  BOOL HasButtonActions() const override { return TRUE; }
  // "Parameters", "Automatic", "2 zones", "2 bars": 41076, 41165, 41166 and 41253.
  void GetButtonActions(std::vector<TButtonAction>& actions) const override;
  BOOL RunButtonAction(int nAction) override;
  // "MOVE_BARS x0 x1 x2 x3 unit" and "SET_FILTER type cut-off unit", then the base's commands.
  int ExecuteTextCommand(const CString& strCommand) override;
  BOOL OnCommand(UINT nID) override;
  void OnUpdateCommandUI(CCmdUI* pCmdUI) override;
  int GetMinHeight() const override;
  BOOL ExchangeSettings(CSettingsExchange& x) override;
  void ComputeResults() override { ComputeMeasure(); }
  void UpdateResultsTable(int left, int top, int right, int bottom) override;
  void GetResultsTableSize(int& nColumns, int& nRows) const override;
  void DrawResultsList(CDC* pDC, const CRect& rect) override;
  void DoDrawings(CDC* pDC, int left, int top, int right, int bottom) override;
  // Zones, levels and step numbers of the automatic methods; the couples' bands of the bar couples.
  void DrawMeasureAnnotations(CDC* pDC, const CRect& graph) override;
  void RebuildBarMovers() override;
  // The reference bars are dragged as the measure bars are, while they are shown.
  CMeasureBar* HitTestBars(const CRect& rect, CPoint point) override;
  CMeasureBar* GetSelectedBar() override;
  // The reference movers as the reference bars: hit and selected in the bar-couple method only.
  CBarMover* HitTestBarMovers(const CRect& rect, CPoint point) override;
  CBarMover* GetSelectedBarMover() override;
  void ComputeMeasure() override;

  void InitDefaults(BOOL bReset);
  void InitDisplayedValues();
  static void SetStepHeightResultLabels(TDisplayedValueDescriptorArray& descriptors);
  void PlaceDefaultBars(BOOL bOnlyInactive);
  void ActivateBarCouples();

  // The pipelines: zones, reference line, levelling, values.
  void ComputeStepZones();
  void UpdateReferenceMask();
  void ComputeAutomaticSteps(BOOL bIso);
  void RecomputeFromBars();
  void ComputeStepResults();
  void FitCutoffToProfile();
  void FilterProfile();

  // The three result layouts.
  void WriteStepResults(int& nRow, int& nColumn);
  void WriteMeanStepResults(int& nRow, int& nColumn);
  void WriteCursorSetResults(int& nRow, int& nColumn);

  // The settings dialogs of 41076, 42356 and 41095; TRUE when the user's choice was taken.
  BOOL EditDisplayedValues();
  BOOL EditStepSettings();
  BOOL EditFilterSettings();

  const CKXMatrix16* GetWorkingProfile() const { return m_Working.Get(); }
  int GetToolbarForMode() const;

  std::unique_ptr<CMask> m_pZoneMask;
  std::unique_ptr<CMask> m_pReferenceMask;
  int m_nbSteps = 0;
  BOOL bLevelProfile = TRUE;
  std::vector<double> m_aTotalHeightVPV, m_aTotalHeightVP, m_aStepHeights, m_aStepMinHeights, m_aStepMeanHeights,
      m_aStepWidths;
  std::vector<LONG> m_aStepPositions;
  TCursorSetValues m_aPerStepValues;
  double m_dReferenceLevel = 0;
  LONG m_nDetectionLevel = 0;
  int nRefLineCalculationMethod = 1;
  int nCoupleOfBarsNb = 1;
  int nCoupleOfBarsForRefLineNb = 1;
  std::vector<CMeasureBar> m_aRefLineBars;
  std::vector<CBarMover> m_aRefLineBarMovers;
  int m_nMaxNbStepsForAutomaticMethod2 = 100;
  std::unique_ptr<CKXMatrix16> m_pRoughnessProfile, m_pWavinessProfile;
  int m_nFilterType = 1;
  double m_dCutoff = 0.8;
  int m_nCutoffIndex = 2;
  CString m_strCutoffUnit;
  double m_dMinCutoff = 0, m_dMaxCutoff = 0;
  TCutoffSuggestion m_aSuggestedCutoffs[CUTOFF_SUGGESTION_COUNT] = {};
  BOOL m_bFilterEndEffects = TRUE;

 private:
  // The base draws and measures m_pProfile: it follows the working profile, which this frame owns.
  void FollowWorkingProfile();
  void LetGoOfWorkingProfile();
  // Levels on the reference mask, then measures and refreshes the Z display.
  void LevelAndMeasure();
  void DetachWorkingProfile();
  void LinkRefLineMovers();
  void EnsureBaseBars(int nBars);
  std::vector<TStepBar> StepBars(const std::vector<CMeasureBar>& bars, int nCount) const;
  void RelabelBars();
  void DropPerStepValues();
  BOOL RefLineBarsShown() const;
  void RecomputeAndRedraw();
  void UnselectBarAndMover();

  CStepWorkingProfile m_Working;
  BOOL m_bRebuilding = FALSE;
};

namespace step_height_tables {
// The label of summary value v (0-5): depths for the automatic methods on low steps, else heights.
UINT SummaryLabel(const CStepHeightMeasurementReserve& f, int v);
}  // namespace step_height_tables

CReserve* NewStepHeightMeasurementReserve(CView* pView, const CRect& rect, int nBankPosition);

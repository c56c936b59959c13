// The summits height study on a profile: the profile levelled on the line of its opened profile, the
// summits (stretches standing clearly above the Gaussian mean line) shaded and numbered, and how much
// their heights differ, which is highest and lowest and their mean width listed and published.
#pragma once

#include <memory>

#include "StepHeightMeasurementReserve.h"
#include "StudyFrameOf.h"

class CSpiralStepHeightReserve : public CStudyFrameOf<CSpiralStepHeightReserve, CStepHeightMeasurementReserve> {
  DECLARE_SERIAL(CSpiralStepHeightReserve)
 public:
  static constexpr int SUMMIT_VALUE_COUNT = 4;
  // Zone-mask code of a summit's points.
  static constexpr BYTE SUMMIT_CODE = 10;

  CSpiralStepHeightReserve();
  CSpiralStepHeightReserve(CView* pView, const CRect& rect, int nBankPosition = -1);
  CSpiralStepHeightReserve(const CSpiralStepHeightReserve& other);
  ~CSpiralStepHeightReserve() override;

  // Schema 1, after the step-height part.
  void Serialize(CArchive& ar) override;
  BOOL InitReserve() override;
  BOOL OnCommand(UINT nID) override;
  void OnUpdateCommandUI(CCmdUI* pCmdUI) override;
  // Under the fixed section "Spiral Step Height Reserve".
  void SaveSettings(BOOL bFullPath, const CString& strProfile) override;
  BOOL LoadSettings(BOOL bFullPath, const CString& strProfile) override;
  using CStepHeightMeasurementReserve::LoadSettings;
  BOOL ExchangeSettings(CSettingsExchange& x) override;
  void DeleteSettings(const CString& strProfile) override;
  // The step-height menu without its step methods and step sides.
  BOOL BuildContextMenu() override;
  // "Parameters" only: the step methods do not apply.
  void GetButtonActions(std::vector<TButtonAction>& actions) const override;
  BOOL RunButtonAction(int nAction) override;
  void UpdateResultsTable(int left, int top, int right, int bottom) override;
  void GetResultsTableSize(int& nColumns, int& nRows) const override;
  void DrawMeasureAnnotations(CDC* pDC, const CRect& graph) override;
  // The bars are not used: every computation deactivates them.
  void RebuildBarMovers() override;
  void ComputeMeasure() override;

  // The mean line, the summits' zone mask and their count from the working profile.
  void FindSummits(const CKXMatrix16& working);
  void ComputeSummitValues();
  // The four values of the table (no value without summits); indexes are 1-based.
  void GetSummitValues(double values[SUMMIT_VALUE_COUNT]) const;
  // The results dialog of 41076: shown values, levelling and the two lengths. TRUE on OK.
  BOOL EditSummitsParameters();

  double m_StepMinWidth = 0.01;  // mm
  double m_StepSpacing = 0.1;    // mm
  int m_bLevelOnUpperEnvelope = 1;
  std::unique_ptr<CKXMatrix16> m_pOpenedProfile;
  std::unique_ptr<CKXMatrix16> m_pMeanLineProfile;

 private:
  // The margin popup of the toolbar button (the context menu has none); kept while it is tracked.
  std::unique_ptr<CKXMenu> m_pMarginMenu;
  void InitSummitDefaults(BOOL bNewValues);
  void InitSummitValues();
  // Drops the levelled copy the frame owns; the graph then shows the bound profile.
  void DropWorkingCopy();
  static CString SettingsKey(BOOL bFullPath, const CString& strProfile);
};

CReserve* NewSpiralStepHeightReserve(CView* pView, const CRect& rect, int nBankPosition);

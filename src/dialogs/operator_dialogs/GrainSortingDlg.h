// The grain sorting dialog: the grains of a binary image are measured once when it opens; each
// criterion, typed threshold or slider position then splits them again into the grains whose
// measure reaches the threshold and the others, shown side by side and handed over on OK.
#pragma once

#include <memory>
#include <vector>

#include "Controls.h"
#include "CustomEdit.h"
#include "GrainMeasures.h"
#include "KXDialog.h"
#include "SurfaceView.h"

class CBinaryMatrix;
class CGrainSortingDialogRecord;

constexpr int GRAIN_SORTING_CRITERIA = 11;
constexpr int GRAIN_SLIDER_MAX = 1000;

// Position 0..1000 of a threshold in the range [m, M] (0 for a range of no width), and back.
int GrainSliderPosition(double dThreshold, double m, double M);
double GrainSliderThreshold(int nPosition, double m, double M);

class CGrainSortingDlg : public CKXDialog {
 public:
  CGrainSortingDlg(int nMacroMode, COperator* pOperator, CWnd* pParent);
  ~CGrainSortingDlg() override;

  void SetRecord(CGrainSortingDialogRecord& record);
  // The criterion, the threshold and the two choices; the two images pass to the record.
  void GetRecord(CGrainSortingDialogRecord& record);

  BOOL OnInitDialog() override;
  CSurfaceView* HitTestPreview(POINT* pPoint, UINT nMessage) override;
  using CKXDialog::HitTestPreview;

  // Measures every grain (the image labelled first when it is not), the ranges of the measures and
  // the first split. FALSE when stopped or out of memory.
  BOOL ComputeMeasures(BOOL bThresholdToMiddle);
  // Labels and range of the chosen criterion; the threshold to the middle of the range when asked.
  void ShowCriterionRange(BOOL bThresholdToMiddle);
  // Both images again at the threshold; a split that fails leaves none (both views empty, OK off).
  BOOL Split();
  void ShowResults();
  void PlaceSlider();
  void UpdateOkButton();

  int m_nCriterion = 0;  // 0..10
  double m_dThreshold = 0.0;
  int m_bAbove = FALSE, m_bBelow = FALSE;
  BOOL m_bOutputsLocked = FALSE;
  std::vector<CGrainMeasures> m_aGrains;
  // The largest and smallest value of each measure over the grains (-1e9 and 1e9 without grains).
  double m_adMaximum[GRAIN_SORTING_CRITERIA] = {}, m_adMinimum[GRAIN_SORTING_CRITERIA] = {};
  double m_dRangeMin = 0.0, m_dRangeMax = 0.0;
  CString m_strMaximum, m_strMinimum, m_strUnit;
  std::unique_ptr<CBinaryMatrix> m_pAbove, m_pBelow;
  CBinaryMatrix* m_pSource = nullptr;  // not owned
  std::unique_ptr<CBinaryMatrix> m_pLabels;  // the source labelled, as measured
  CSurfaceView m_SourceView, m_AboveView, m_BelowView;
  CSliderCtrl m_Slider;
  CCustomEdit m_ThresholdEdit;

 protected:
  DECLARE_MESSAGE_MAP()
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
  LRESULT OnThresholdEdited(WPARAM wParam, LPARAM lParam);
  void OnAboveImageChoice();
  void OnBelowImageChoice();
  void OnCriterion();
  void OnSliderDraw();
  void WriteThreshold();
  // Splits at the threshold read from the edit, then shows it, the slider and the images.
  void SplitAtEditedThreshold();

  BOOL m_bPlacingSlider = FALSE;  // our own moves of the slider are no user's moves
};

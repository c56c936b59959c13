/*
 * Measuring is separated from splitting so that a new threshold costs only a split.
 * ComputeMeasures fills the labelled copy, the grain measures and the range of each criterion;
 * Split then builds the two images from these at m_dThreshold, and ShowResults gives them to the
 * views. A criterion click, a typed number and a slider redraw all end in that sequence and then
 * refresh the controls. The views hold raw pointers to images owned by the dialog, so Split
 * empties the views before it frees the images. GetRecord finally moves the images to the record.
 */
#include "GrainSortingDlg.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "AngleFormat.h"
#include "BinaryImageOperators.h"
#include "BinaryMatrix.h"
#include "MessageBoxes.h"
#include "MsgMap.h"
#include "NumbersPrefs.h"
#include "OperatorHost.h"
#include "PreviewFrames.h"
#include "ProxyBarGraph.h"
#include "SurfaceView.h"
#include "resource.h"
#include "Saturated.h"

namespace {

constexpr UINT kCriterionRadios[GRAIN_SORTING_CRITERIA] = {
    IDC_SORT_AREA,        IDC_SORT_PERIMETER,   IDC_SORT_EQUIVALENT_DIAMETER, IDC_SORT_MEAN_DIAMETER,
    IDC_SORT_MIN_DIAMETER, IDC_SORT_MAX_DIAMETER, IDC_SORT_ORIENTATION,        IDC_SORT_FORM_FACTOR,
    IDC_SORT_ASPECT_RATIO, IDC_SORT_ROUNDNESS,   IDC_SORT_COMPACITY};

// The last threshold taken from a slider, for the whole run: a redraw at the same place splits nothing.
bool g_bSliderValueTaken = false;
double g_dLastSliderValue = 0.0;

// Criteria count from 0 and grain parameters from 1, hence the + 1. The value stays 0 if the call
// does not set it.
double Measure(const CGrainMeasures& m, int nCriterion) {
  double v = 0.0;
  GetGrainParameter(m, nCriterion + 1, v);
  return v;
}

}  // namespace

int GrainSliderPosition(double dThreshold, double m, double M) {
  // Equal limits would divide by zero below.
  if (!(M != m)) return 0;
  // In the range 10 to 30 a threshold of 15 gives 5 / 20 * 1000 = 250.
  const double p = (dThreshold - m) / (M - m) * GRAIN_SLIDER_MAX;
  // A quotient that overflows goes to the end of the slider on its side, and one that is not a
  // number goes to 0.
  if (!std::isfinite(p)) return p > 0 ? GRAIN_SLIDER_MAX : 0;
  // Rounds to the nearest position with halves away from zero; the small excess over 0.5 also
  // lifts values that fall just short of a half.
  const double r = p >= 0 ? std::trunc(p + 0.500000001) : std::trunc(p - 0.500000001);
  // The result can lie outside 0 to 1000 when the threshold is outside the range, so a caller that
  // moves the slider must clamp it.
  return SaturatedLong(std::clamp(r, -1e9, 1e9));
}

double GrainSliderThreshold(int nPosition, double m, double M) {
  // The product is taken in floating point, so the division loses no fraction: position 250 in the
  // range 10 to 30 gives 20 * 250 / 1000 + 10 = 15.
  return (M - m) * nPosition / GRAIN_SLIDER_MAX + m;
}

BEGIN_MESSAGE_MAP(CGrainSortingDlg, CKXDialog)
ON_MESSAGE(WM_CUSTOM_EDIT_CHANGED, &CGrainSortingDlg::OnThresholdEdited)
ON_BN_CLICKED(IDC_SORT_ABOVE, &CGrainSortingDlg::OnAboveImageChoice)
ON_BN_CLICKED(IDC_SORT_BELOW, &CGrainSortingDlg::OnBelowImageChoice)
ON_BN_CLICKED(IDC_SORT_AREA, &CGrainSortingDlg::OnCriterion)
ON_BN_CLICKED(IDC_SORT_PERIMETER, &CGrainSortingDlg::OnCriterion)
ON_BN_CLICKED(IDC_SORT_EQUIVALENT_DIAMETER, &CGrainSortingDlg::OnCriterion)
ON_BN_CLICKED(IDC_SORT_MEAN_DIAMETER, &CGrainSortingDlg::OnCriterion)
ON_BN_CLICKED(IDC_SORT_MIN_DIAMETER, &CGrainSortingDlg::OnCriterion)
ON_BN_CLICKED(IDC_SORT_MAX_DIAMETER, &CGrainSortingDlg::OnCriterion)
ON_BN_CLICKED(IDC_SORT_ORIENTATION, &CGrainSortingDlg::OnCriterion)
ON_BN_CLICKED(IDC_SORT_FORM_FACTOR, &CGrainSortingDlg::OnCriterion)
ON_BN_CLICKED(IDC_SORT_ASPECT_RATIO, &CGrainSortingDlg::OnCriterion)
ON_BN_CLICKED(IDC_SORT_ROUNDNESS, &CGrainSortingDlg::OnCriterion)
ON_BN_CLICKED(IDC_SORT_COMPACITY, &CGrainSortingDlg::OnCriterion)
END_MESSAGE_MAP()

CGrainSortingDlg::CGrainSortingDlg(int nMacroMode, COperator* pOperator, CWnd* pParent)
    : CKXDialog(IDD_GRAIN_SORTING, nMacroMode, pParent) {
  m_pOperator = pOperator;
  m_bOwnProgressWindow = TRUE;
}

CGrainSortingDlg::~CGrainSortingDlg() {
  // An initialisation that aborted may have left some views without a window.
  for (CSurfaceView* view : {&m_SourceView, &m_AboveView, &m_BelowView})
    if (view->m_hWnd) view->DestroyWindow();
}

void CGrainSortingDlg::SetRecord(CGrainSortingDialogRecord& record) {
  // An input that is not a binary image becomes null here, and OnInitDialog then ends the dialog.
  m_pSource = dynamic_cast<CBinaryMatrix*>(const_cast<CKXObject*>(record.m_pInput));
  // The criterion indexes the arrays of ranges, so it is forced into 0 to 10: a stored 15 becomes
  // 10.
  m_nCriterion = std::clamp(record.m_nCriterionIndex, 0, GRAIN_SORTING_CRITERIA - 1);
  m_dThreshold = std::isfinite(record.m_dThreshold) ? record.m_dThreshold : 0.0;
  m_bAbove = record.m_bAboveImage ? TRUE : FALSE;
  m_bBelow = record.m_bBelowImage ? TRUE : FALSE;
  m_bOutputsLocked = record.m_bReadOnly;
}

void CGrainSortingDlg::GetRecord(CGrainSortingDialogRecord& record) {
  record.m_nCriterionIndex = m_nCriterion;
  record.m_dThreshold = m_dThreshold;
  record.m_bAboveImage = m_bAbove;
  record.m_bBelowImage = m_bBelow;
  // Results of an earlier run are deleted before the new ones take their place.
  DeleteAllObjects(record.m_PreviewResults);
  // The record takes ownership and the dialog's pointers become null. Two entries are added in a
  // fixed order, above then below, even when one is null.
  record.m_PreviewResults.Add(m_pAbove.release());
  record.m_PreviewResults.Add(m_pBelow.release());
}

void CGrainSortingDlg::DoDataExchange(CDataExchange* pDX) {
  CKXDialog::DoDataExchange(pDX);
  DDX_Check(pDX, IDC_SORT_ABOVE, m_bAbove);
  DDX_Check(pDX, IDC_SORT_BELOW, m_bBelow);
  // The criterion is the place of the checked button in its radio group, so the group's order must
  // follow the criterion numbers.
  DDX_Radio(pDX, IDC_SORT_AREA, m_nCriterion);
  DDX_Text(pDX, IDC_SORT_MAXIMUM, m_strMaximum);
  DDX_Text(pDX, IDC_SORT_MINIMUM, m_strMinimum);
  DDX_Text(pDX, IDC_SORT_UNIT, m_strUnit);
}

BOOL CGrainSortingDlg::OnInitDialog() {
  CKXDialog::OnInitDialog();
  AddHintTextColor(IDC_SORT_HINT);
  m_ThresholdEdit.SubclassDlgItem(IDC_SORT_THRESHOLD, this);
  m_Slider.SubclassDlgItem(IDC_SORT_SLIDER, this);
  // The order of this chain matters: the measures come before the two result views because those
  // are created on the images of the first split.
  if (!m_pSource || !m_Slider.m_hWnd ||
      !CreatePreviewOverFrame(this, m_SourceView, IDC_SORT_SOURCE_FRAME, IDC_SORT_SOURCE_VIEW, m_pSource, m_pOperator) ||
      !ComputeMeasures(FALSE) ||
      !CreatePreviewOverFrame(this, m_AboveView, IDC_SORT_ABOVE_FRAME, IDC_SORT_ABOVE_VIEW, m_pAbove.get(),
                              m_pOperator) ||
      !CreatePreviewOverFrame(this, m_BelowView, IDC_SORT_BELOW_FRAME, IDC_SORT_BELOW_VIEW, m_pBelow.get(),
                              m_pOperator)) {
    EndDialog(IDABORT);
    return TRUE;
  }
  // Changing the slider can make it redraw, and OnNotify would take that for a move and overwrite
  // the threshold. The flag prevents this.
  m_bPlacingSlider = TRUE;
  m_Slider.SetRange(0, GRAIN_SLIDER_MAX, FALSE);
  m_Slider.SetPageSize(100);
  m_bPlacingSlider = FALSE;
  UpdateOkButton();
  if (m_bOutputsLocked) {
    GetDlgItem(IDC_SORT_ABOVE)->EnableWindow(FALSE);
    GetDlgItem(IDC_SORT_BELOW)->EnableWindow(FALSE);
  }
  // A threshold of an earlier image outside this one's range starts at its minimum; the images follow
  // it, so that what OK hands over is what the threshold shown gives.
  if (m_dThreshold > m_dRangeMax || m_dThreshold < m_dRangeMin) {
    m_dThreshold = m_dRangeMin;
    if (!Split()) {
      EndDialog(IDABORT);
      return TRUE;
    }
    ShowResults();
  }
  WriteThreshold();
  PlaceSlider();
  // Also writes the unit and the limits, which ComputeMeasures prepared as strings.
  UpdateData(FALSE);
  return TRUE;
}

BOOL CGrainSortingDlg::ComputeMeasures(BOOL bThresholdToMiddle) {
  CProxyBarGraph progress;
  progress.PushLevel();
  progress.SetTextFromResource(IDS_GRAIN_SORTING);
  progress.SetStage(50, 100);
  BOOL bDone = FALSE;
  try {
    // Labelling works on a copy, so the source image and its view are left alone.
    m_pLabels = std::make_unique<CBinaryMatrix>(*m_pSource);
    // An image holds at most one label per point: a larger count is no labelling of it.
    if (static_cast<size_t>(std::max<LONG>(m_pLabels->GetZMax(), 0)) > m_pLabels->GetSampleCount())
      m_pLabels->SetZRange(0, 0);
    int nCount = 0;
    bDone = ComputeAllGrainMeasures(m_pLabels.get(), m_aGrains, nCount, ShowUserMessage);
  } catch (const std::bad_alloc&) {
    MessageBoxById(IDS_ERR_NOT_ENOUGH_MEMORY, MB_OK, static_cast<UINT>(-1));
    bDone = FALSE;
  }
  if (bDone) {
    for (int c = 0; c < GRAIN_SORTING_CRITERIA; ++c) {
      // The start values lie at the wrong ends so that the first ordinary measure replaces both. A
      // measure that is not a number fails both comparisons and leaves the limits as they were.
      double hi = -1e9, lo = 1e9;
      for (const CGrainMeasures& g : m_aGrains) {
        const double v = Measure(g, c);
        hi = std::max(hi, v), lo = std::min(lo, v);
      }
      m_adMaximum[c] = hi, m_adMinimum[c] = lo;
    }
    // This must precede the split, because it may move the threshold the split uses.
    ShowCriterionRange(bThresholdToMiddle);
    progress.SetStage(100, 100);
    bDone = Split();
  }
  if (bDone)
    progress.PopLevel();
  else
    progress.Reset();
  return bDone;
}

void CGrainSortingDlg::ShowCriterionRange(BOOL bThresholdToMiddle) {
  const CString strStep = m_pSource ? m_pSource->GetStepUnit(AXIS_X) : CString();
  // Criterion 0 is in squared step units, 1 to 5 are lengths, 6 is in degrees and the others have
  // no unit. With a step in mm, the area is labelled mm2.
  if (m_nCriterion == 0)
    m_strUnit = strStep + u"2";
  else if (m_nCriterion <= 5)
    m_strUnit = strStep;
  else if (m_nCriterion == 6)
    m_strUnit = u"\u00b0";
  else
    m_strUnit.Empty();
  m_dRangeMin = m_adMinimum[m_nCriterion];
  m_dRangeMax = m_adMaximum[m_nCriterion];
  m_strMinimum = FormatNumberInUnitWithPrefs(m_dRangeMin, m_strUnit) + u" " + m_strUnit;
  m_strMaximum = FormatNumberInUnitWithPrefs(m_dRangeMax, m_strUnit) + u" " + m_strUnit;
  if (bThresholdToMiddle) {
    // A range of 2 to 10 starts at 6. The value is also written to the edit, because
    // SplitAtEditedThreshold reads it back from there.
    m_dThreshold = (m_dRangeMin + m_dRangeMax) / 2.0;
    WriteThreshold();
  }
}

void CGrainSortingDlg::WriteThreshold() {
  if (!m_ThresholdEdit.m_hWnd) return;
  m_ThresholdEdit.SetDouble(TRUE, m_dThreshold);
}

BOOL CGrainSortingDlg::Split() {
  // The progress of the split repaints the previews: they must not hold the images freed here.
  if (m_AboveView.m_hWnd) ShowInPreview(m_AboveView, nullptr);
  if (m_BelowView.m_hWnd) ShowInPreview(m_BelowView, nullptr);
  m_pAbove.reset(), m_pBelow.reset();
  if (!m_pLabels) return FALSE;
  CBinaryMatrix* pAbove = nullptr;
  CBinaryMatrix* pBelow = nullptr;
  BOOL bDone = FALSE;
  try {
    CNewProxyBagraphLevel level;
    level.SetTextFromResource(IDS_GRAIN_SORTING);
    // The same shift from criterion index to parameter number as in Measure.
    bDone = SplitGrainsByThreshold(m_pLabels.get(), pAbove, pBelow, m_aGrains, m_nCriterion + 1, m_dThreshold,
                                   ShowUserMessage);
  } catch (const std::bad_alloc&) {
    MessageBoxById(IDS_ERR_NOT_ENOUGH_MEMORY, MB_OK, static_cast<UINT>(-1));
    bDone = FALSE;
  }
  // The dialog takes ownership only of the images of a completed split; otherwise both members
  // stay null.
  if (bDone) m_pAbove.reset(pAbove), m_pBelow.reset(pBelow);
  // Runs after success and failure alike, so OK follows what can be handed over.
  UpdateOkButton();
  return bDone;
}

void CGrainSortingDlg::ShowResults() {
  // After a failed split the pointers are null and the views stay empty.
  if (m_AboveView.m_hWnd) ShowInPreview(m_AboveView, m_pAbove.get());
  if (m_BelowView.m_hWnd) ShowInPreview(m_BelowView, m_pBelow.get());
}

void CGrainSortingDlg::PlaceSlider() {
  if (!m_Slider.m_hWnd) return;
  const int p = GrainSliderPosition(m_dThreshold, m_dRangeMin, m_dRangeMax);
  m_bPlacingSlider = TRUE;
  // A typed threshold beyond the range puts the slider at its end while m_dThreshold keeps the
  // typed value: 40 in the range 10 to 30 computes 1500 and is placed at 1000.
  m_Slider.SetPos(std::clamp(p, 0, GRAIN_SLIDER_MAX));
  m_bPlacingSlider = FALSE;
}

void CGrainSortingDlg::UpdateOkButton() {
  if (!m_hWnd) return;
  // A split stopped on the way leaves nothing to hand over.
  const BOOL bResults = m_pAbove || m_pBelow;
  // OK needs at least one image requested as well as a result.
  if (CWnd* ok = GetDlgItem(IDOK)) ok->EnableWindow((m_bAbove || m_bBelow) && bResults);
}

CSurfaceView* CGrainSortingDlg::HitTestPreview(POINT* pPoint, UINT) {
  if (PointOnPreview(&m_SourceView, pPoint)) return &m_SourceView;
  if (PointOnPreview(&m_AboveView, pPoint)) return &m_AboveView;
  if (PointOnPreview(&m_BelowView, pPoint)) return &m_BelowView;
  return nullptr;
}

void CGrainSortingDlg::OnCriterion() {
  // Brings in the new criterion before its range is looked up.
  UpdateData(TRUE);
  ShowCriterionRange(TRUE);
  SplitAtEditedThreshold();
}

LRESULT CGrainSortingDlg::OnThresholdEdited(WPARAM, LPARAM lParam) {
  // Only changes of the threshold edit cause a split.
  if (static_cast<UINT>(lParam) != IDC_SORT_THRESHOLD) return 0;
  UpdateData(TRUE);
  SplitAtEditedThreshold();
  return 0;
}

void CGrainSortingDlg::SplitAtEditedThreshold() {
  // The threshold as the edit shows it; a text that is no number keeps the previous one.
  double v = m_dThreshold;
  // Reading back what the edit shows makes the split use the displayed number, including any
  // rounding in the display.
  if (m_ThresholdEdit.GetDoubleInRange(&v, -DBL_MAX, DBL_MAX)) m_dThreshold = v;
  Split();
  WriteThreshold();
  PlaceSlider();
  ShowResults();
  // The threshold is kept; only the unit and limit texts are rebuilt before they are written to
  // the controls.
  ShowCriterionRange(FALSE);
  UpdateData(FALSE);
}

BOOL CGrainSortingDlg::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
  // Slider moves are noticed through its redraw notification, which also arrives for plain
  // repaints; OnSliderDraw sorts these out by comparing values.
  if (hdr && hdr->idFrom == IDC_SORT_SLIDER && hdr->code == static_cast<UINT>(NM_CUSTOMDRAW)) {
    if (!m_bPlacingSlider) OnSliderDraw();
    // Zero asks the control for its default drawing.
    if (pResult) *pResult = 0;
    return TRUE;
  }
  return CKXDialog::OnNotify(wParam, lParam, pResult);
}

void CGrainSortingDlg::OnSliderDraw() {
  if (!m_Slider.m_hWnd || !m_pLabels) return;
  UpdateData(TRUE);
  const double t = GrainSliderThreshold(m_Slider.GetPos(), m_dRangeMin, m_dRangeMax);
  if (g_bSliderValueTaken && t == g_dLastSliderValue) return;
  // Stored before the split starts: a redraw raised while it runs finds the same value and returns
  // instead of splitting again.
  g_bSliderValueTaken = true;
  g_dLastSliderValue = t;
  COperatorWaitCursor wait;
  m_dThreshold = t;
  // The slider is not placed again here, since the threshold came from its position.
  Split();
  WriteThreshold();
  ShowResults();
  ShowCriterionRange(FALSE);
  UpdateData(FALSE);
}

void CGrainSortingDlg::OnAboveImageChoice() {
  // The choice affects only what can be confirmed, so no new split is needed.
  UpdateData(TRUE);
  UpdateOkButton();
}

void CGrainSortingDlg::OnBelowImageChoice() {
  UpdateData(TRUE);
  UpdateOkButton();
}

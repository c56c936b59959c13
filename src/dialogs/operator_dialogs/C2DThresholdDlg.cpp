/*
 * Sets two thresholds on a profile and previews the result over the source. Each threshold is held
 * in three linked forms, a depth, a fraction of the full depth and a material ratio, with index 0
 * for the high one and 1 for the low one. Whichever slider or edit changes supplies one form, and
 * the others are derived from it through the material ratio curve. AfterChange then redraws,
 * recomputes the preview and notes whether depth or ratio was set last, which decides the form
 * GetRecord hands back.
 */
#include "C2DThresholdDlg.h"

#include <algorithm>
#include <cmath>

#include "AmplitudeKernels.h"
#include "BearingCurve.h"
#include "HeightTransforms.h"
#include "MessageBoxes.h"
#include "MsgMap.h"
#include "StandardColors.h"
#include "ThresholdColours.h"
#include "ThresholdingOperator.h"
#include "WndDC.h"
#include "afxres.h"
#include "resource.h"
#include "ComputationContext.h"

namespace {

// The order is relied on elsewhere: entries 0 and 1 are depths, 2 and 3 are ratios, and k % 2 is
// the index of the threshold. m_Edits follows the same order.
constexpr UINT kProfileEditIds[4] = {IDC_THRESHOLD_HIGH_DEPTH, IDC_THRESHOLD_LOW_DEPTH, IDC_THRESHOLD_HIGH_RATIO,
                                     IDC_THRESHOLD_LOW_RATIO};

}  // namespace

BEGIN_MESSAGE_MAP(C2DThresholdDlg, CKXDialog)
ON_BN_CLICKED(IDC_THRESHOLD_REDUCE, &C2DThresholdDlg::OnOperation)
ON_BN_CLICKED(IDC_THRESHOLD_NON_MEASURED, &C2DThresholdDlg::OnOperation)
ON_MESSAGE(WM_CUSTOM_EDIT_CHANGED, &C2DThresholdDlg::OnEditChanged)
ON_WM_PAINT()
END_MESSAGE_MAP()

C2DThresholdDlg::C2DThresholdDlg(int nMacroMode, COperator* pOperator, CWnd* pParent)
    : CKXDialog(IDD_THRESHOLD2D, nMacroMode, pParent), m_AbbottCurve(101, 1), m_Distribution(101, 1) {
  m_pOperator = pOperator;
  m_bOperatorDialog = TRUE;
}

C2DThresholdDlg::~C2DThresholdDlg() = default;

void C2DThresholdDlg::SetRecord(CThresholdDialogRecord& record) {
  m_pSource = dynamic_cast<CKXMatrix16*>(const_cast<CKXObject*>(record.m_pInput));
  m_bSelectedByRatio = record.m_bRatio ? 1 : 0;
  // Only the selected form is filled here; OnInitDialog derives the other one once the curve
  // exists.
  double* pValues = m_bSelectedByRatio ? m_dRatio : m_dDepth;
  pValues[0] = record.m_dHigh, pValues[1] = record.m_dLow;
  m_nOperation = record.m_bNonMeasured ? 1 : 0;
}

void C2DThresholdDlg::GetRecord(CThresholdDialogRecord& record) const {
  // The record receives only the form set last, and m_bRatio tells which one it is.
  const double* pValues = m_bSelectedByRatio ? m_dRatio : m_dDepth;
  record.m_bRatio = m_bSelectedByRatio;
  record.m_dHigh = pValues[0], record.m_dLow = pValues[1];
  record.m_bNonMeasured = m_nOperation == 1;
}

double C2DThresholdDlg::ZExtent() const { return SourceZExtent(m_pSource); }

double C2DThresholdDlg::FractionOfDepth(double d) const {
  // A flat profile has no depth to divide by: every fraction is 0.
  const double E = ZExtent();
  // With a full depth of 20, a depth of 5 gives 0.25. Depths outside the profile are clamped to 0
  // or 1.
  return E > 0.0 ? std::clamp(d / E, 0.0, 1.0) : 0.0;
}

double C2DThresholdDlg::DepthOfRatio(double m) const {
  // The curve works in percent, hence the factor of 100. A negative position yields depth 0; a
  // position of 0.4 on a profile 20 deep yields 8.
  const double f = AbbottCurvePositionOfRatio(&m_AbbottCurve, 100.0 * m);
  return f >= 0.0 ? ZExtent() * f : 0.0;
}

void C2DThresholdDlg::DoDataExchange(CDataExchange* pDX) {
  CKXDialog::DoDataExchange(pDX);
  // The edits are attached once, on the first exchange.
  if (!m_Edits[0].m_hWnd)
    for (int k = 0; k < 4; ++k) DDX_Control(pDX, static_cast<int>(kProfileEditIds[k]), m_Edits[k]);
  DDX_Radio(pDX, IDC_THRESHOLD_REDUCE, m_nOperation);
}

void C2DThresholdDlg::ShowThresholdValues() {
  if (!m_hWnd) return;
  for (int k = 0; k < 4; ++k) {
    // Ratios are fractions in the members but percentages on screen: 0.25 is shown as 25.
    m_Edits[k].SetDouble(TRUE, k < 2 ? m_dDepth[k] : 100.0 * m_dRatio[k - 2]);
    m_Edits[k].CommitText();
  }
}

BOOL C2DThresholdDlg::OnInitDialog() {
  try {
    CKXDialog::OnInitDialog();
    if (!m_pSource) AfxThrowInvalidArgException();
    const CString unit = SubstituteMicroSign(m_pSource->GetLengthUnit(AXIS_Z));
    SetDlgItemText(IDC_THRESHOLD_HIGH_UNIT, unit);
    SetDlgItemText(IDC_THRESHOLD_LOW_UNIT, unit);
    CRect rc;
    if (!DialogControlRect(this, IDC_THRESHOLD_RATIO_SLIDER, rc) ||
        !m_RatioSlider.Create(rc.left, rc.top, rc.right, rc.bottom, this, IDC_THRESHOLD_RATIO_SLIDER) ||
        !DialogControlRect(this, IDC_THRESHOLD_DEPTH_SLIDER, rc) ||
        !m_DepthSlider.Create(rc.left, rc.top, rc.right, rc.bottom, this, IDC_THRESHOLD_DEPTH_SLIDER) ||
        !DialogControlRect(this, IDC_THRESHOLD2D_PROFILE_FRAME, rc) ||
        !m_ProfileView.Create(m_pSource, rc.left, rc.top, rc.right, rc.bottom, 1, 0.0, this,
                              IDC_THRESHOLD2D_PROFILE_VIEW))
      AfxThrowInvalidArgException();
    m_ProfileView.m_nCurveColor = m_nSourceColour;
    m_ProfileView.m_nSecondColour = m_nResultColour;

    // The curve has to be computed before the loop below, which converts between depths and ratios
    // through it.
    ComputeAbbottCurve(&m_Distribution, m_pSource, &m_AbbottCurve);
    if (!DialogControlRect(this, IDC_THRESHOLD_ABBOTT_FRAME, rc) ||
        !m_AbbottView.Create(m_pSource, rc.left, rc.top, rc.right, rc.bottom, 1, 0.0, this, IDC_THRESHOLD_ABBOTT_FRAME))
      AfxThrowInvalidArgException();
    m_AbbottView.m_bBlank = FALSE;
    m_AbbottView.SetFirstCurve(&m_AbbottCurve);
    m_AbbottView.SetSecondCurve(&m_Distribution);

    for (int i = 0; i < 2; ++i) {
      if (m_bSelectedByRatio) {
        // NaN would pass through clamp unchanged, so a value that is not finite is replaced by 0
        // first.
        m_dRatio[i] = std::clamp(std::isfinite(m_dRatio[i]) ? m_dRatio[i] : 0.0, 0.0, 1.0);
        m_dDepth[i] = DepthOfRatio(m_dRatio[i]);
        m_dFraction[i] = FractionOfDepth(m_dDepth[i]);
      } else {
        m_dDepth[i] = std::clamp(std::isfinite(m_dDepth[i]) ? m_dDepth[i] : 0.0, 0.0, ZExtent());
        m_dFraction[i] = FractionOfDepth(m_dDepth[i]);
        m_dRatio[i] = AbbottCurveRatioAt(m_dFraction[i], &m_AbbottCurve) / 100.0;
      }
    }
    ShowThresholdValues();
    PlaceThreshold(0);
    PlaceThreshold(1);
    // Passing the current choice keeps the form selected by the record.
    AfterChange(m_bSelectedByRatio);
  } catch (...) {
    EndDialog(IDABORT);
  }
  return TRUE;
}

void C2DThresholdDlg::PlaceThreshold(int i) {
  // The fraction setters take no thumb number and act on the current thumb, which must therefore
  // be chosen first. Thumbs count from 1, thresholds from 0.
  m_DepthSlider.m_nCurrentThumb = i + 1;
  m_DepthSlider.SetThumbYFraction(m_dFraction[i]);
  m_RatioSlider.m_nCurrentThumb = i + 1;
  m_RatioSlider.SetThumbXFraction(m_dRatio[i]);
  m_AbbottView.SetLineByRatio(m_dRatio[i], i + 1);
}

void C2DThresholdDlg::AfterChange(int bByRatio) {
  m_DepthSlider.Invalidate();
  m_RatioSlider.Invalidate();
  m_AbbottView.Invalidate();
  ComputePreview();
  // This is the choice that GetRecord reads, and the two labels below show it to the user.
  m_bSelectedByRatio = bByRatio;
  if (CWnd* p = GetDlgItem(IDC_THRESHOLD_BY_DEPTH_LABEL)) p->ShowWindow(bByRatio ? SW_HIDE : SW_SHOW);
  if (CWnd* p = GetDlgItem(IDC_THRESHOLD_BY_RATIO_LABEL)) p->ShowWindow(bByRatio ? SW_SHOW : SW_HIDE);
}

void C2DThresholdDlg::ComputePreview() {
  // The profile view lets go of the previous preview before it is freed.
  if (m_ProfileView.m_hWnd) m_ProfileView.SetSecondProfile(nullptr);
  m_pPreview.reset();
  std::unique_ptr<CKXMatrix16> result;
  // Fractions of depth count down from the top, while the levels passed here are their
  // complements: a depth fraction of 0.25 becomes 0.75. If the computation fails, m_pPreview stays
  // null and the view gets no second profile.
  if (m_pSource &&
      ThresholdHeights(m_pSource, result, FALSE, m_nOperation == 0, 1.0 - m_dFraction[0], 1.0 - m_dFraction[1],
                       ShowUserMessage, CurrentComputationContext()))
    m_pPreview = std::move(result);
  if (!m_ProfileView.m_hWnd) return;
  m_ProfileView.SetSecondProfile(m_pPreview.get());
  m_ProfileView.Invalidate();
  // Painting at once lets the preview keep up while a slider is being dragged.
  m_ProfileView.UpdateWindow();
}

int C2DThresholdDlg::OnVerticalSliderMoved() {
  const double E = ZExtent();
  for (int i = 0; i < 2; ++i) {
    // Both thumbs are read on each move, whichever one was dragged. A flat profile keeps both
    // fractions at 0.
    m_dFraction[i] = E > 0.0 ? std::clamp(m_DepthSlider.GetThumbFraction(i + 1).y, 0.0, 1.0) : 0.0;
    m_dRatio[i] = AbbottCurveRatioAt(m_dFraction[i], &m_AbbottCurve) / 100.0;
    m_dDepth[i] = E * m_dFraction[i];
    m_RatioSlider.m_nCurrentThumb = i + 1;
    m_RatioSlider.SetThumbXFraction(m_dRatio[i]);
    m_AbbottView.SetLineByRatio(m_dRatio[i], i + 1);
  }
  ShowThresholdValues();
  m_RatioSlider.UpdateWindow();
  AfterChange(0);
  return 1;
}

int C2DThresholdDlg::OnHorizontalSliderMoved() {
  for (int i = 0; i < 2; ++i) {
    m_dRatio[i] = std::clamp(m_RatioSlider.GetThumbFraction(i + 1).x, 0.0, 1.0);
    // The fraction is derived from the depth, so the depth must be found from the ratio first.
    m_dDepth[i] = DepthOfRatio(m_dRatio[i]);
    m_dFraction[i] = FractionOfDepth(m_dDepth[i]);
    m_DepthSlider.m_nCurrentThumb = i + 1;
    m_DepthSlider.SetThumbYFraction(m_dFraction[i]);
    m_AbbottView.SetLineByRatio(m_dRatio[i], i + 1);
  }
  ShowThresholdValues();
  m_DepthSlider.UpdateWindow();
  AfterChange(1);
  return 1;
}

LRESULT C2DThresholdDlg::OnEditChanged(WPARAM /*wParam*/, LPARAM lParam) {
  int k = 0;
  while (k < 4 && kProfileEditIds[k] != static_cast<UINT>(lParam)) ++k;
  // Messages from controls other than the four edits are ignored.
  if (k == 4) return 0;
  const BOOL bDepth = k < 2;
  const int i = k % 2;
  const double E = ZExtent();
  // The bounds come from the members, not from the other edits' texts.
  const double dMin = i == 0 ? 0.0 : (bDepth ? std::max(m_dDepth[0], 0.0) : std::max(100.0 * m_dRatio[0], 0.0));
  const double dMax = i == 1 ? (bDepth ? E : 100.0) : (bDepth ? std::min(m_dDepth[1], E) : std::min(100.0 * m_dRatio[1], 100.0));
  double v = 0.0;
  if (!m_Edits[k].GetDoubleInRange(&v, dMin, dMax)) {
    // A refused entry is replaced by the stored value, and nothing is recomputed.
    m_Edits[k].SetDouble(TRUE, bDepth ? m_dDepth[i] : 100.0 * m_dRatio[i]);
    m_Edits[k].CommitText();
    return 0;
  }
  if (bDepth) {
    m_dDepth[i] = v;
    m_dFraction[i] = FractionOfDepth(v);
    m_dRatio[i] = AbbottCurveRatioAt(m_dFraction[i], &m_AbbottCurve) / 100.0;
  } else {
    m_dRatio[i] = v / 100.0;
    m_dDepth[i] = DepthOfRatio(m_dRatio[i]);
    m_dFraction[i] = FractionOfDepth(m_dDepth[i]);
  }
  PlaceThreshold(i);
  AfterChange(bDepth ? 0 : 1);
  // All four edits are rewritten, so the derived form of the changed threshold appears beside the
  // typed one.
  ShowThresholdValues();
  return 0;
}

void C2DThresholdDlg::OnOperation() {
  CDataExchange dx(this, TRUE);
  // Only the radio group is read, so the texts in the edits are left alone.
  DDX_Radio(&dx, IDC_THRESHOLD_REDUCE, m_nOperation);
  ComputePreview();
}

void C2DThresholdDlg::OnPaint() {
  // The default painting comes first and validates the window, so the swatches are drawn
  // afterwards through a client DC; a paint DC would have nothing left to paint.
  Default();
  CClientDC dc(this);
  const std::pair<UINT, int> boxes[2] = {{IDC_THRESHOLD2D_SOURCE_LEGEND, m_nSourceColour},
                                         {IDC_THRESHOLD2D_RESULT_LEGEND, m_nResultColour}};
  for (const auto& [id, colour] : boxes) {
    CRect rc;
    if (!DialogControlRect(this, id, rc)) continue;
    rc.DeflateRect(1, 1);
    dc.FillSolidRect(&rc, GetStandardColor(colour));
  }
}

void C2DThresholdDlg::OnOK() {
  // All four texts are parsed into a local array first, so one unreadable text keeps the dialog
  // open with its thresholds unchanged.
  double values[4];
  for (int k = 0; k < 4; ++k) {
    CString text;
    GetDlgItemText(static_cast<int>(kProfileEditIds[k]), text);
    if (!ParseWholeDouble(text.Trim(), values[k])) {
      MessageBoxById(AFX_IDP_PARSE_REAL, MB_OK, 0);
      return;
    }
  }
  m_dDepth[0] = values[0];
  m_dDepth[1] = std::min(values[1], ZExtent());
  // The edits hold percentages, so 25 is stored as 0.25.
  m_dRatio[0] = values[2] / 100.0, m_dRatio[1] = values[3] / 100.0;
  CDataExchange dx(this, TRUE);
  DDX_Radio(&dx, IDC_THRESHOLD_REDUCE, m_nOperation);
  EndDialog(IDOK);
}

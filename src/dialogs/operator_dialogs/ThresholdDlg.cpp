/*
 * Keeps two thresholds, index 0 high and index 1 low, in step as depth, percentage of the Z extent
 * and material ratio. Whichever form the user changes, by edit or slider, is converted to the
 * others through the bearing curve and then pushed to the edits, thumbs, curve lines and colour
 * bands. OnInitDialog must compute the curve before the first conversion, and the surface view
 * needs an image before its colour table can be banded. m_bSelectedByRatio remembers the form last
 * changed and decides which pair GetRecord hands back.
 */
#include "ThresholdDlg.h"

#include <algorithm>
#include <cmath>

#include "BearingCurve.h"
#include "AmplitudeKernels.h"
#include "DIB.h"
#include "ImagingHost.h"
#include "KXDocument.h"
#include "KXPalette.h"
#include "MessageBoxes.h"
#include "MsgMap.h"
#include "Utilities.h"
#include "Operator.h"
#include "StandardColors.h"
#include "ThresholdColours.h"
#include "ThresholdingOperator.h"
#include "WndDC.h"
#include "afxres.h"
#include "resource.h"

namespace {

// The order matters: OnEditChanged takes k < 2 as a depth and k % 2 as the threshold index, and
// ShowThresholdValues fills the edits by the same positions.
constexpr UINT kEditIds[4] = {IDC_THRESHOLD_HIGH_DEPTH, IDC_THRESHOLD_LOW_DEPTH, IDC_THRESHOLD_HIGH_RATIO,
                              IDC_THRESHOLD_LOW_RATIO};
constexpr UINT_PTR kInitialFocusTimer = 1;

}  // namespace

BEGIN_MESSAGE_MAP(CThresholdDlg, CKXDialog)
ON_BN_CLICKED(IDC_THRESHOLD_REDUCE, &CThresholdDlg::OnOperation)
ON_BN_CLICKED(IDC_THRESHOLD_NON_MEASURED, &CThresholdDlg::OnOperation)
ON_MESSAGE(WM_CUSTOM_EDIT_CHANGED, &CThresholdDlg::OnEditChanged)
ON_WM_PAINT()
ON_WM_TIMER()
END_MESSAGE_MAP()

CThresholdDlg::CThresholdDlg(int nMacroMode, COperator* pOperator, CWnd* pParent)
    : CKXDialog(IDD_THRESHOLD, nMacroMode, pParent), m_AbbottCurve(101, 1), m_Distribution(101, 1) {
  m_pOperator = pOperator;
  m_bOperatorDialog = TRUE;
}

// Defined here, where DIB.h is included, because the unique_ptr member needs the complete CDIB to
// delete it.
CThresholdDlg::~CThresholdDlg() = default;

// Fills only the pair the record was chosen by; OnInitDialog derives the other pair once the curve
// exists. An input that is not a CKXMatrix16 leaves m_pSource null, which makes OnInitDialog end
// the dialog.
void CThresholdDlg::SetRecord(CThresholdDialogRecord& record) {
  m_pSource = dynamic_cast<CKXMatrix16*>(const_cast<CKXObject*>(record.m_pInput));
  m_bSelectedByRatio = record.m_bRatio ? 1 : 0;
  if (m_bSelectedByRatio) {
    m_dRatio[0] = record.m_dHigh, m_dRatio[1] = record.m_dLow;
  } else {
    m_dDepth[0] = record.m_dHigh, m_dDepth[1] = record.m_dLow;
  }
  m_nOperation = record.m_bNonMeasured ? 1 : 0;
}

void CThresholdDlg::GetRecord(CThresholdDialogRecord& record) const {
  record.m_bRatio = m_bSelectedByRatio;
  record.m_dHigh = m_bSelectedByRatio ? m_dRatio[0] : m_dDepth[0];
  record.m_dLow = m_bSelectedByRatio ? m_dRatio[1] : m_dDepth[1];
  record.m_bNonMeasured = m_nOperation == 1;
}

double CThresholdDlg::ZExtent() const { return SourceZExtent(m_pSource); }

double CThresholdDlg::PercentOfDepth(double d) const {
  // A flat surface has no depth to divide by: every depth and percentage is 0.
  const double E = ZExtent();
  return E > 0.0 ? 100.0 * d / E : 0.0;
}

// The curve lookup takes percent and gives a fraction of the extent, so r = 250 is looked up as 25
// percent, and a fraction of 0.4 on an extent of 10 gives a depth of 4. A negative lookup result
// gives depth 0.
double CThresholdDlg::DepthFromRatio(double r) const {
  const double E = ZExtent();
  const double f = AbbottCurvePositionOfRatio(&m_AbbottCurve, r / 10.0);
  return E > 0.0 && f >= 0.0 ? E * f : 0.0;
}

void CThresholdDlg::DoDataExchange(CDataExchange* pDX) {
  CKXDialog::DoDataExchange(pDX);
  // The edits are attached on the first exchange only, since a control that already has its window
  // must not be subclassed again.
  if (!m_Edits[0].m_hWnd)
    for (int k = 0; k < 4; ++k) DDX_Control(pDX, static_cast<int>(kEditIds[k]), m_Edits[k]);
  DDX_Radio(pDX, IDC_THRESHOLD_REDUCE, m_nOperation);
}

// Copies the working values into the edit values, which CommitEditValues later reads back, and
// then into the controls. Ratios change unit on the way: 253 tenths are shown as 25.3 percent.
void CThresholdDlg::ShowThresholdValues() {
  for (int i = 0; i < 2; ++i) {
    m_dDepthEdit[i] = m_dDepth[i];
    m_dRatioEdit[i] = m_dRatio[i] / 10.0;
  }
  if (!m_hWnd) return;
  for (int k = 0; k < 4; ++k) {
    m_Edits[k].SetDouble(TRUE, k < 2 ? m_dDepthEdit[k] : m_dRatioEdit[k - 2]);
    m_Edits[k].CommitText();
  }
}

void CThresholdDlg::ShowSelection() {
  if (CWnd* p = GetDlgItem(IDC_THRESHOLD_BY_DEPTH_LABEL)) p->ShowWindow(m_bSelectedByRatio ? SW_HIDE : SW_SHOW);
  if (CWnd* p = GetDlgItem(IDC_THRESHOLD_BY_RATIO_LABEL)) p->ShowWindow(m_bSelectedByRatio ? SW_SHOW : SW_HIDE);
}

BOOL CThresholdDlg::OnInitDialog() {
  try {
    CKXDialog::OnInitDialog();
    if (!m_pSource) AfxThrowInvalidArgException();
    CKXPaletteArray* pPalettes = OperatorPalettes(m_pOperator);
    CKXPalette* pPseudo = GetDefaultPseudoColorPalette();
    CKXPalette* pPhoto = GetDefaultPhotoPalette();
    // Without default palettes, the first two of the operator's list stand in.
    // PaintThresholdColours paints nothing unless the view has both.
    if (!pPseudo && pPalettes && pPalettes->GetSize() > 0) pPseudo = pPalettes->GetAt(0);
    if (!pPhoto && pPalettes && pPalettes->GetSize() > 1) pPhoto = pPalettes->GetAt(1);
    const CString unit = SubstituteMicroSign(m_pSource->GetLengthUnit(AXIS_Z));
    SetDlgItemText(IDC_THRESHOLD_HIGH_UNIT, unit);
    SetDlgItemText(IDC_THRESHOLD_LOW_UNIT, unit);

    CRect rc;
    if (!DialogControlRect(this, IDC_THRESHOLD_RATIO_SLIDER, rc) ||
        !m_RatioSlider.Create(rc.left, rc.top, rc.right, rc.bottom, this, IDC_THRESHOLD_RATIO_SLIDER) ||
        !DialogControlRect(this, IDC_THRESHOLD_DEPTH_SLIDER, rc) ||
        !m_DepthSlider.Create(rc.left, rc.top, rc.right, rc.bottom, this, IDC_THRESHOLD_DEPTH_SLIDER))
      AfxThrowInvalidArgException();

    if (!DialogControlRect(this, IDC_THRESHOLD_COLOUR_SCALE, rc)) AfxThrowInvalidArgException();
    m_rcColourScale = rc;
    // Leaves a one-pixel border of the control's rectangle uncovered when the scale is drawn.
    m_rcColourScale.DeflateRect(1, 1);
    m_pColourScale = NewColourScale(pPseudo);
    if (!m_pColourScale) AfxThrowInvalidArgException();

    if (!DialogControlRect(this, IDC_THRESHOLD_VIEW_FRAME, rc) ||
        !m_SurfaceView.Create(m_pSource, rc.left, rc.top, rc.right, rc.bottom, 1, 1, 0.0, 0.0, this,
                              IDC_THRESHOLD_VIEW_FRAME))
      AfxThrowInvalidArgException();
    m_SurfaceView.m_bShowNonMeasured = TRUE;
    m_SurfaceView.m_bSecondaryPaletteMode = TRUE;
    m_SurfaceView.m_pSecondaryPalette = pPhoto;
    if (pPseudo) m_SurfaceView.SetPalette(pPseudo);
    m_SurfaceView.m_bAllowPhoto = FALSE;

    // The conversions below and the curve view both read this curve, so it is computed before
    // either uses it.
    ComputeAbbottCurve(&m_Distribution, m_pSource, &m_AbbottCurve);
    if (!DialogControlRect(this, IDC_THRESHOLD_ABBOTT_FRAME, rc) ||
        !m_AbbottView.Create(m_pSource, rc.left, rc.top, rc.right, rc.bottom, 1, 0.0, this, IDC_THRESHOLD_ABBOTT_FRAME))
      AfxThrowInvalidArgException();
    m_AbbottView.m_bBlank = FALSE;
    m_AbbottView.SetFirstCurve(&m_AbbottCurve);
    m_AbbottView.SetSecondCurve(&m_Distribution);

    ShowSelection();
    // The pair that came with the record is made finite and brought into range first, and the
    // other forms are derived from it. A ratio may reach 1000, which is 100 percent; a depth may
    // reach the Z extent, so on a flat surface it becomes 0.
    for (int i = 0; i < 2; ++i) {
      if (m_bSelectedByRatio) {
        m_dRatio[i] = std::clamp(std::isfinite(m_dRatio[i]) ? m_dRatio[i] : 0.0, 0.0, 1000.0);
        m_dDepth[i] = DepthFromRatio(m_dRatio[i]);
        m_dPercent[i] = PercentOfDepth(m_dDepth[i]);
      } else {
        m_dDepth[i] = std::clamp(std::isfinite(m_dDepth[i]) ? m_dDepth[i] : 0.0, 0.0, ZExtent());
        m_dPercent[i] = PercentOfDepth(m_dDepth[i]);
        m_dRatio[i] = 10.0 * AbbottCurveRatioAt(m_dPercent[i] / 100.0, &m_AbbottCurve);
      }
    }
    ShowThresholdValues();
    SetSliderThumbs(0);
    SetSliderThumbs(1);
    // Lets the view paint once, so that it has an image whose colour table the refresh can change.
    m_SurfaceView.UpdateWindow();
    RefreshThresholdDisplays();
    // The first edit of the representation last chosen takes the focus once the dialog shows.
    SetTimer(kInitialFocusTimer, 0, nullptr);
  } catch (...) {
    // Any failure above closes the dialog with IDABORT instead of letting the exception out into
    // the message loop.
    EndDialog(IDABORT);
  }
  // FALSE tells the dialog manager not to set the focus itself; OnTimer does that.
  return FALSE;
}

// Places both sliders' thumbs and the curve line for threshold i. Thumbs and lines are numbered
// from 1, and the current thumb is set first because the positioning calls name none.
void CThresholdDlg::SetSliderThumbs(int i) {
  if (m_DepthSlider.m_hWnd) {
    m_DepthSlider.m_nCurrentThumb = i + 1;
    m_DepthSlider.SetThumbYFraction(m_dPercent[i] / 100.0);
  }
  if (m_RatioSlider.m_hWnd) {
    m_RatioSlider.m_nCurrentThumb = i + 1;
    m_RatioSlider.SetThumbXFraction(m_dRatio[i] / 1000.0);
  }
  m_AbbottView.SetLineByRatio(m_dRatio[i] / 1000.0, i + 1);
}

void CThresholdDlg::RefreshThresholdDisplays() {
  if (m_DepthSlider.m_hWnd) m_DepthSlider.Invalidate();
  if (m_RatioSlider.m_hWnd) m_RatioSlider.Invalidate();
  PaintThresholdColours();
  if (m_AbbottView.m_hWnd) m_AbbottView.Invalidate();
}

// Splits the 250 entries at the two thresholds and gives the middle part the main palette. With
// percentages 20 and 60, h is 199 and c is 99: entries 0 to 98 and 199 to 249 take the secondary
// palette, 99 to 198 the main one. The scale gets the same bands, so it always matches the
// surface.
void CThresholdDlg::PaintThresholdColours() {
  if (!m_SurfaceView.m_hWnd) return;
  if (!m_SurfaceView.GetImage()) m_SurfaceView.UpdateWindow();
  CDIB* pImage = m_SurfaceView.GetImage();
  const CKXPalette* pBand = m_SurfaceView.m_pPalette;
  const CKXPalette* pOutside = m_SurfaceView.m_pSecondaryPalette;
  if (!pImage || !pBand || !pOutside) return;
  // The lower threshold lies deeper and so has the smaller entry; the maximum keeps the middle
  // count from going negative if the two are crossed.
  const int c = ThresholdColourIndex(m_dPercent[1]), h = std::max(c, ThresholdColourIndex(m_dPercent[0]));
  for (CDIB* pDIB : {pImage, m_pColourScale.get()}) {
    PaintPaletteBand(pDIB, 0, c, pOutside);
    PaintPaletteBand(pDIB, c, h - c, pBand);
    PaintPaletteBand(pDIB, h, 250 - h, pOutside);
  }
  m_SurfaceView.Invalidate();
  m_SurfaceView.UpdateWindow();
  // The scale has no window of its own, so it is drawn straight onto the dialog here.
  if (m_pColourScale && m_hWnd) {
    CClientDC dc(this);
    m_pColourScale->DrawInRect(&dc, m_rcColourScale.left, m_rcColourScale.top, m_rcColourScale.right,
                               m_rcColourScale.bottom);
  }
}

CSurfaceView* CThresholdDlg::HitTestPreview(POINT* pPoint, UINT /*nMessage*/) {
  return PointOnPreview(&m_SurfaceView, pPoint) ? &m_SurfaceView : nullptr;
}

// The context menu may have changed the view's image or palette, which drops the threshold bands.
// The view renews its image first, then invalidating the dialog brings OnPaint, which lays the
// bands again.
void CThresholdDlg::AfterPreviewMessage(CWnd* pPreview, UINT nMessage) {
  if (nMessage != WM_CONTEXTMENU || pPreview != &m_SurfaceView) return;
  if (m_SurfaceView.m_bImageChanged) m_SurfaceView.SendMessage(WM_PAINT);
  if (m_SurfaceView.m_bImageChanged || m_SurfaceView.m_bPaletteChanged) Invalidate();
}

// Rereads both thumbs and derives everything from their height: a fraction of 0.3 on an extent of
// 20 gives 30 percent and a depth of 6. The depth slider itself is not repositioned, only the
// ratio slider and the curve lines.
int CThresholdDlg::OnVerticalSliderMoved() {
  const double E = ZExtent();
  for (int i = 0; i < 2; ++i) {
    const double f = std::clamp(m_DepthSlider.GetThumbFraction(i + 1).y, 0.0, 1.0);
    m_dRatio[i] = 10.0 * AbbottCurveRatioAt(f, &m_AbbottCurve);
    m_AbbottView.SetLineByRatio(m_dRatio[i] / 1000.0, i + 1);
    m_RatioSlider.m_nCurrentThumb = i + 1;
    m_RatioSlider.SetThumbXFraction(m_dRatio[i] / 1000.0);
    m_dPercent[i] = E > 0.0 ? 100.0 * f : 0.0;
    m_dDepth[i] = E * f;
  }
  ShowThresholdValues();
  m_RatioSlider.Invalidate();
  m_RatioSlider.UpdateWindow();
  m_AbbottView.Invalidate();
  m_AbbottView.UpdateWindow();
  PaintThresholdColours();
  m_bSelectedByRatio = 0;
  ShowSelection();
  return 1;
}

// Mirror of OnVerticalSliderMoved: the ratio is the source, and depth and percentage follow from
// the curve. A thumb at 0.2534 gives 253, that is 25.3 percent.
int CThresholdDlg::OnHorizontalSliderMoved() {
  for (int i = 0; i < 2; ++i) {
    // Ratios move in whole tenths of a percent.
    m_dRatio[i] = RoundToLong(std::clamp(m_RatioSlider.GetThumbFraction(i + 1).x, 0.0, 1.0) * 1000.0);
    m_dDepth[i] = DepthFromRatio(m_dRatio[i]);
    m_dPercent[i] = PercentOfDepth(m_dDepth[i]);
    m_AbbottView.SetLineByRatio(m_dRatio[i] / 1000.0, i + 1);
    m_DepthSlider.m_nCurrentThumb = i + 1;
    m_DepthSlider.SetThumbYFraction(m_dPercent[i] / 100.0);
  }
  ShowThresholdValues();
  m_DepthSlider.Invalidate();
  m_DepthSlider.UpdateWindow();
  m_AbbottView.Invalidate();
  m_AbbottView.UpdateWindow();
  PaintThresholdColours();
  m_bSelectedByRatio = 1;
  ShowSelection();
  return 1;
}

// Takes the last accepted edit values, not the text in the controls, back into the working values.
// The low depth is capped at the extent, and 25.3 percent becomes 253 tenths.
void CThresholdDlg::CommitEditValues() {
  const double E = ZExtent();
  m_dDepth[0] = m_dDepthEdit[0];
  m_dDepth[1] = std::min(m_dDepthEdit[1], E);
  for (int i = 0; i < 2; ++i) m_dRatio[i] = 10.0 * m_dRatioEdit[i];
}

LRESULT CThresholdDlg::OnEditChanged(WPARAM /*wParam*/, LPARAM lParam) {
  const UINT id = static_cast<UINT>(lParam);
  int k = 0;
  while (k < 4 && kEditIds[k] != id) ++k;
  if (k == 4) return 0;
  const BOOL bDepth = k < 2;
  const int i = k % 2;
  double* pValue = bDepth ? &m_dDepthEdit[i] : &m_dRatioEdit[i];
  // Each threshold is bounded by its partner so that the two cannot cross: with a low depth of 5,
  // the high depth may be 0 to 5, and with a high depth of 2 the low one may run from 2 to the
  // extent.
  const double dMin = i == 0 ? 0.0 : (bDepth ? m_dDepthEdit[0] : m_dRatioEdit[0]);
  const double dMax = i == 0 ? (bDepth ? m_dDepthEdit[1] : m_dRatioEdit[1]) : (bDepth ? ZExtent() : 100.0);
  // Kept so that a rejected entry can be undone in both the value and the control.
  const double dKept = *pValue;
  if (!m_Edits[k].GetDoubleInRange(pValue, dMin, dMax)) {
    *pValue = dKept;
    m_Edits[k].SetDouble(TRUE, dKept);
    m_Edits[k].CommitText();
    return 0;
  }
  CDataExchange dx(this, TRUE);
  DDX_Radio(&dx, IDC_THRESHOLD_REDUCE, m_nOperation);
  // Has to come before the conversion, which reads the new working value and overwrites the other
  // form of the same threshold.
  CommitEditValues();
  if (bDepth) {
    m_dPercent[i] = PercentOfDepth(m_dDepth[i]);
    m_dRatio[i] = 10.0 * AbbottCurveRatioAt(m_dPercent[i] / 100.0, &m_AbbottCurve);
  } else {
    m_dDepth[i] = DepthFromRatio(m_dRatio[i]);
    m_dPercent[i] = PercentOfDepth(m_dDepth[i]);
  }
  SetSliderThumbs(i);
  RefreshThresholdDisplays();
  ShowThresholdValues();
  m_bSelectedByRatio = bDepth ? 0 : 1;
  ShowSelection();
  return 0;
}

void CThresholdDlg::OnOperation() {
  CDataExchange dx(this, TRUE);
  DDX_Radio(&dx, IDC_THRESHOLD_REDUCE, m_nOperation);
}

void CThresholdDlg::OnTimer(UINT_PTR nIDEvent) {
  if (nIDEvent != kInitialFocusTimer) return;
  // Windows timers repeat until killed; this one must set the focus just once.
  KillTimer(kInitialFocusTimer);
  GotoDlgCtrl(GetDlgItem(m_bSelectedByRatio ? IDC_THRESHOLD_HIGH_RATIO : IDC_THRESHOLD_HIGH_DEPTH));
}

void CThresholdDlg::OnPaint() {
  // The default handling validates the window; without it Windows would keep sending WM_PAINT. It
  // also comes first so that the scale is drawn on top of the finished dialog.
  Default();
  PaintThresholdColours();
}

void CThresholdDlg::OnOK() {
  CommitEditValues();
  EndDialog(IDOK);
}

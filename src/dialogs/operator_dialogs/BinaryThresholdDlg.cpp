/*
 * Lets the user binarize a surface at one height threshold and previews the result. The threshold
 * is held as a depth below the highest point (m_dDepth) and as a percentage of the Z extent
 * (m_dPercent); the value shown depends on the reference, and the material ratio comes from the
 * Abbott curve. The slider, the edit and the reference buttons each update these together and then
 * refresh the curve line and the two colour bands. The binary image is computed from m_dPercent
 * and the choice of grains, and GetRecord hands it over. m_bValid is 0 after a refused entry,
 * while m_dPercent still holds the last accepted threshold.
 */
#include "BinaryThresholdDlg.h"

#include <algorithm>
#include <cmath>

#include "BearingCurve.h"
#include "BinaryMatrix.h"
#include "DIB.h"
#include "ImagingHost.h"
#include "KXDocument.h"
#include "Operator.h"
#include "KXPalette.h"
#include "MessageBoxes.h"
#include "MsgMap.h"
#include "NumbersPrefs.h"
#include "OperatorHelpers.h"
#include "AmplitudeKernels.h"
#include "StandardColors.h"
#include "ThresholdColours.h"
#include "ThresholdingOperator.h"
#include "WndDC.h"
#include "afxres.h"
#include "resource.h"
#include "ComputationContext.h"

namespace {

// Entries 0..a-1 from one palette, a..249 from the other.
void PaintTwoBands(CDIB* pDIB, int a, const CKXPalette* pLow, const CKXPalette* pHigh) {
  // The second argument is the first entry and the third a count: with a = 100 the low palette
  // fills 100 entries and the high one 150.
  PaintPaletteBand(pDIB, 0, a, pLow);
  PaintPaletteBand(pDIB, a, 250 - a, pHigh);
}

}  // namespace

BEGIN_MESSAGE_MAP(CBinaryThresholdDlg, CKXDialog)
ON_EN_CHANGE(IDC_BINARY_THRESHOLD_EDIT, &CBinaryThresholdDlg::OnThresholdEdited)
ON_BN_CLICKED(IDC_BINARY_FROM_LOWEST, &CBinaryThresholdDlg::OnReference)
ON_BN_CLICKED(IDC_BINARY_DEPTH_FROM_HIGHEST, &CBinaryThresholdDlg::OnReference)
ON_BN_CLICKED(IDC_BINARY_FROM_MEAN_PLANE, &CBinaryThresholdDlg::OnReference)
ON_BN_CLICKED(IDC_BINARY_GRAINS_ABOVE, &CBinaryThresholdDlg::OnGrainsDefinition)
ON_BN_CLICKED(IDC_BINARY_GRAINS_BELOW, &CBinaryThresholdDlg::OnGrainsDefinition)
ON_MESSAGE(WM_DBLSLIDER_NOTIFY, &CBinaryThresholdDlg::OnSliderMessage)
ON_WM_PAINT()
END_MESSAGE_MAP()

CBinaryThresholdDlg::CBinaryThresholdDlg(int nMacroMode, COperator* pOperator, CWnd* pParent)
    : CKXDialog(IDD_BINARY_THRESHOLD, nMacroMode, pParent), m_AbbottCurve(101, 1), m_Distribution(101, 1) {
  m_pOperator = pOperator;
  m_bOperatorDialog = TRUE;
}

// Defined here, where CBinaryMatrix and CDIB are complete types, because the unique_ptr members
// must be able to delete them.
CBinaryThresholdDlg::~CBinaryThresholdDlg() = default;

void CBinaryThresholdDlg::SetRecord(CBinaryThresholdDialogRecord& record) {
  m_pSource = dynamic_cast<CKXMatrix16*>(const_cast<CKXObject*>(record.m_pInput));
  m_nReference = record.m_nReference;
  m_nGrains = record.m_bBelow ? 1 : 0;
  // Taken as stored; UpdateRatioFromDepthPercent brings it into 0..100 when the dialog opens.
  m_dPercent = record.m_dPercent;
}

void CBinaryThresholdDlg::GetRecord(CBinaryThresholdDialogRecord& record) {
  record.m_nReference = m_nReference;
  record.m_bBelow = m_nGrains != 0;
  record.m_dPercent = m_dPercent;
  // Ownership moves to the record, so a second call adds no image. Nothing is added either when
  // the last computation failed.
  if (m_pBinary) record.m_PreviewResults.Add(m_pBinary.release());
}

double CBinaryThresholdDlg::ZExtent() const { return SourceZExtent(m_pSource); }

// Converts between a value in a reference and the depth below the highest point. With an extent of
// 10 and the highest point at 4, a depth of 3 reads 7 from the lowest point, 1 from the mean plane
// and 3 from the highest. Both subtractions undo themselves: 10 - 7 and 4 - 1 give 3 again.
double CBinaryThresholdDlg::DepthFromValue(double v, int nReference) const {
  const double dHighest = m_pSource ? m_pSource->GetZMax() * m_pSource->GetStepInLengthUnits(AXIS_Z) : 0.0;
  if (nReference == BINARY_FROM_LOWEST) return ZExtent() - v;
  if (nReference == BINARY_FROM_MEAN_PLANE) return dHighest - v;
  return v;
}

double CBinaryThresholdDlg::ValueFromDepth(double d, int nReference) const {
  // The conversions are their own inverses.
  return DepthFromValue(d, nReference);
}

double CBinaryThresholdDlg::DepthPercentFromDepth(double d) const {
  const double E = ZExtent();
  // With an extent of 8, a depth of 2 is 25 %. The test for a positive extent avoids dividing by
  // zero on a flat surface.
  return E > 0.0 ? std::clamp(100.0 * d / E, 0.0, 100.0) : 0.0;
}

void CBinaryThresholdDlg::UpdateRatioFromDepthPercent() {
  // A negative percentage becomes 100, not 0, so it stands for the lowest point.
  if (m_dPercent < 0.0) m_dPercent = 100.0;
  // A stored threshold below the lowest point would read the curve past its end.
  if (!(m_dPercent <= 100.0)) m_dPercent = 100.0;
  // The curve answers in percent and m_dRatio counts tenths: a ratio of 25 % is stored as 250, and
  // callers divide by 1000 to give the curve view 0.25.
  m_dRatio = 10.0 * AbbottCurveRatioAt(m_dPercent / 100.0, &m_AbbottCurve);
}

void CBinaryThresholdDlg::DoDataExchange(CDataExchange* pDX) {
  CKXDialog::DoDataExchange(pDX);
  if (!m_ThresholdEdit.m_hWnd) DDX_Control(pDX, IDC_BINARY_THRESHOLD_EDIT, m_ThresholdEdit);
  DDX_Radio(pDX, IDC_BINARY_FROM_LOWEST, m_nReference);
  DDX_Radio(pDX, IDC_BINARY_GRAINS_ABOVE, m_nGrains);
  // The value is read by ReadThreshold (which refuses a text that is no finite number) and written
  // by ShowThreshold in the user's number format.
}

BOOL CBinaryThresholdDlg::ReadThreshold() {
  CString text;
  GetDlgItemText(IDC_BINARY_THRESHOLD_EDIT, text);
  double v = 0.0;
  // A refused text leaves the value, the reference and the depth as they were, so the caller can
  // still show the last depth.
  if (!ParseWholeDouble(text.Trim(), v)) {
    MessageBoxById(AFX_IDP_PARSE_REAL, MB_OK, 0);
    return FALSE;
  }
  m_dThresholdValue = v;
  CDataExchange dx(this, TRUE);
  // The reference must be current before the depth is derived, since the same number means another
  // depth in each reference. The range of the depth is not tested here; OnThresholdEdited does
  // that.
  DDX_Radio(&dx, IDC_BINARY_FROM_LOWEST, m_nReference);
  DDX_Radio(&dx, IDC_BINARY_GRAINS_ABOVE, m_nGrains);
  m_dDepth = DepthFromValue(m_dThresholdValue, m_nReference);
  return TRUE;
}

void CBinaryThresholdDlg::ShowThreshold() {
  // The depth is the master and the shown value is always derived from it, so a change of
  // reference changes the text and not the threshold.
  m_dThresholdValue = ValueFromDepth(m_dDepth, m_nReference);
  // A value that is zero but for rounding (the mean plane at the threshold) shows as 0.
  if (std::fabs(m_dThresholdValue) < 1e-9 * ZExtent()) m_dThresholdValue = 0.0;
  if (!m_hWnd) return;
  // Writes both radio groups from the members, so a handler of a radio click has to read its
  // button before it calls this.
  UpdateData(FALSE);
  SetDlgItemText(IDC_BINARY_THRESHOLD_EDIT, FormatNumberWithPrefs(m_dThresholdValue));
  // Our own text is no entry of the user's.
  m_ThresholdEdit.CommitText();
}

BOOL CBinaryThresholdDlg::OnInitDialog() {
  try {
    CKXDialog::OnInitDialog();
    CKXPaletteArray* pPalettes = OperatorPalettes(m_pOperator);
    CRect rc;
    // Palettes 0, 1 and 3 are used below, hence at least four. The throws in this method end in
    // the catch block, which closes the dialog with IDABORT.
    if (!m_pSource || !pPalettes || pPalettes->GetSize() < 4) AfxThrowInvalidArgException();
    CKXPalette* pGrainPalette = pPalettes->GetAt(3);
    SetDlgItemText(IDC_BINARY_THRESHOLD_UNIT, m_pSource->GetLengthUnit(AXIS_Z));

    if (!DialogControlRect(this, IDC_BINARY_DEPTH_SLIDER, rc) ||
        !m_DepthSlider.Create(rc.left, rc.top, rc.right, rc.bottom, this, IDC_BINARY_DEPTH_SLIDER))
      AfxThrowInvalidArgException();
    m_DepthSlider.m_bSingleThumb = 1;

    if (!DialogControlRect(this, IDC_BINARY_COLOUR_SCALE, rc)) AfxThrowInvalidArgException();
    m_rcColourScale = rc;
    m_rcColourScale.DeflateRect(1, 1);
    m_pColourScale.reset(NewDIB(1, 250, 8));
    if (!m_pColourScale) AfxThrowInvalidArgException();
    // Row 249 - k holds index k, so the scale runs through all 250 colours once. The pixels are
    // set only here; later changes of threshold repaint the colour table.
    for (int k = 0; k < 250; ++k) *m_pColourScale->GetPixelAddress(0, 249 - k) = static_cast<BYTE>(k);
    // The default palettes come from the active document's list; the operator's document stands in
    // when no list is installed.
    CKXPalette* pPseudo = GetDefaultPseudoColorPalette() ? GetDefaultPseudoColorPalette() : pPalettes->GetAt(0);
    CKXPalette* pPhoto = GetDefaultPhotoPalette() ? GetDefaultPhotoPalette() : pPalettes->GetAt(1);
    ApplyPaletteToDIB(250, pPseudo, m_pColourScale.get());

    // Each legend takes the id of its placeholder control plus 100, which leaves the placeholder's
    // own id free for DialogControlRect.
    if (!DialogControlRect(this, IDC_BINARY_SOURCE_GRAIN_LEGEND, rc) ||
        !m_SourceGrainLegend.Create(pGrainPalette, rc.left, rc.top, rc.right, rc.bottom, this,
                                    IDC_BINARY_SOURCE_GRAIN_LEGEND + 100) ||
        !DialogControlRect(this, IDC_BINARY_SOURCE_BACKGROUND_LEGEND, rc) ||
        !m_SourceBackgroundLegend.Create(pPhoto, rc.left, rc.top, rc.right, rc.bottom, this,
                                         IDC_BINARY_SOURCE_BACKGROUND_LEGEND + 100) ||
        !DialogControlRect(this, IDC_BINARY_RESULT_GRAIN_LEGEND, rc) ||
        !m_ResultGrainLegend.Create(11, rc.left, rc.top, rc.right, rc.bottom, this,
                                    IDC_BINARY_RESULT_GRAIN_LEGEND + 100) ||
        !DialogControlRect(this, IDC_BINARY_RESULT_BACKGROUND_LEGEND, rc) ||
        !m_ResultBackgroundLegend.Create(0, rc.left, rc.top, rc.right, rc.bottom, this,
                                         IDC_BINARY_RESULT_BACKGROUND_LEGEND + 100))
      AfxThrowInvalidArgException();

    if (!DialogControlRect(this, IDC_BINARY_SOURCE_FRAME, rc) ||
        !m_SourceView.Create(m_pSource, rc.left, rc.top, rc.right, rc.bottom, 1, 1, 0.0, 0.0, this,
                             IDC_BINARY_SOURCE_FRAME))
      AfxThrowInvalidArgException();
    m_SourceView.m_bShowNonMeasured = TRUE;
    m_SourceView.m_bShowTypeItems = FALSE;
    // The view carries two palettes, one for the grains and one for the background;
    // PaintThresholdColours takes both from it.
    m_SourceView.m_bSecondaryPaletteMode = TRUE;
    m_SourceView.SetPalette(pGrainPalette);
    m_SourceView.m_pSecondaryPalette = pPhoto;

    // The curve has to exist before the ratio and the depth below are derived from it.
    ComputeAbbottCurve(&m_Distribution, m_pSource, &m_AbbottCurve);
    if (!DialogControlRect(this, IDC_BINARY_ABBOTT_FRAME, rc) ||
        !m_AbbottView.Create(m_pSource, rc.left, rc.top, rc.right, rc.bottom, 1, 0.0, this, IDC_BINARY_ABBOTT_FRAME))
      AfxThrowInvalidArgException();
    m_AbbottView.m_bBlank = FALSE;
    m_AbbottView.SetFirstCurve(&m_AbbottCurve);
    m_AbbottView.SetSecondCurve(&m_Distribution);

    // The depth goes through the material ratio, as the slider and the curve show it.
    UpdateRatioFromDepthPercent();
    const double E = ZExtent();
    // Goes from the stored percentage to the ratio and back to a position on the curve. With an
    // extent of 8 and a position of 0.25 the depth is 2; a negative position or a flat surface
    // gives depth 0.
    const double f = AbbottCurvePositionOfRatio(&m_AbbottCurve, m_dRatio / 10.0);
    m_dDepth = E > 0.0 && f >= 0.0 ? E * f : 0.0;
    ShowThreshold();

    m_bValid = 1;
    PlaceSliderThumb();
    m_AbbottView.SetLineByRatio(m_dRatio / 1000.0, 1);
    m_AbbottView.SetLineByRatio(m_dSecondRatio / 1000.0, 2);

    // Runs before the result view has a window, so ComputeBinaryImage leaves the view alone and
    // Create receives the image instead.
    ComputeBinaryImage();
    if (!DialogControlRect(this, IDC_BINARY_RESULT_FRAME, rc) ||
        !m_ResultView.Create(m_pBinary.get(), rc.left, rc.top, rc.right, rc.bottom, 1, 1, 0.0, 0.0, this,
                             IDC_BINARY_RESULT_FRAME))
      AfxThrowInvalidArgException();

    m_SourceView.UpdateWindow();
    m_ResultView.UpdateWindow();
    RefreshThresholdDisplays();
    UpdateData(FALSE);
    m_ThresholdEdit.CommitText();
  } catch (...) {
    EndDialog(IDABORT);
  }
  return TRUE;
}

void CBinaryThresholdDlg::PlaceSliderThumb() {
  if (!m_DepthSlider.m_hWnd) return;
  // SetThumbYFraction takes no thumb number, so the thumb is selected first. The fraction is the
  // depth: 25 % puts it at 0.25.
  m_DepthSlider.m_nCurrentThumb = 1;
  m_DepthSlider.SetThumbYFraction(m_dPercent / 100.0);
}

void CBinaryThresholdDlg::RefreshThresholdDisplays() {
  if (m_DepthSlider.m_hWnd) m_DepthSlider.Invalidate();
  PaintThresholdColours();
  if (m_AbbottView.m_hWnd) m_AbbottView.Invalidate();
}

void CBinaryThresholdDlg::PaintThresholdColours() {
  if (!m_SourceView.m_hWnd) return;
  // The view renders its image on demand: the bands go over a table that exists.
  if (!m_SourceView.GetImage()) m_SourceView.UpdateWindow();
  CDIB* pImage = m_SourceView.GetImage();
  if (!pImage) return;
  // Entries from a upwards belong to the heights above the threshold. With grains above, they take
  // the grain palette and the lower entries the background palette; with grains below, the two
  // change places. Only colours change, so this can follow a moving slider without computing the
  // binary image.
  const int a = ThresholdColourIndex(m_dPercent);
  const CKXPalette* pGrain = m_SourceView.m_pPalette;
  const CKXPalette* pBackground = m_SourceView.m_pSecondaryPalette;
  if (!pGrain || !pBackground) return;
  const BOOL bAbove = m_nGrains == 0;
  PaintTwoBands(pImage, a, bAbove ? pBackground : pGrain, bAbove ? pGrain : pBackground);
  PaintTwoBands(m_pColourScale.get(), a, bAbove ? pBackground : pGrain, bAbove ? pGrain : pBackground);
  m_SourceView.Invalidate();
  m_SourceView.UpdateWindow();
  if (m_pColourScale && m_hWnd) {
    // The scale is no child window but is drawn straight onto the dialog, so it has to be drawn
    // again after each repaint; OnPaint sees to that.
    CClientDC dc(this);
    m_pColourScale->DrawInRect(&dc, m_rcColourScale.left, m_rcColourScale.top, m_rcColourScale.right,
                               m_rcColourScale.bottom);
  }
}

BOOL CBinaryThresholdDlg::ComputeBinaryImage() {
  if (!m_pSource) return FALSE;
  // Depth counts down from the highest point, this fraction up from the lowest: a depth of 30 %
  // gives 0.7.
  const double t = 1.0 - std::clamp(m_dPercent, 0.0, 100.0) / 100.0;
  // The progress of the computation repaints the preview: it must not hold the image freed here.
  if (m_ResultView.m_hWnd) m_ResultView.SetStudiable(nullptr, FALSE);
  m_pBinary.reset();
  CBinaryMatrix* pImage = nullptr;
  const BOOL bAbove = m_nGrains == 0;
  int nDone = 0;
  {
    // The block closes the progress level before the view is given the new image.
    COperatorProgressLevel level;
    nDone = BinaryImageFromThresholds(&pImage, !bAbove, !bAbove, bAbove, level.Get(), t, 0.0, m_pSource, CurrentComputationContext().GetMessageReceiver());
  }
  if (!nDone) {
    // An image left behind by a failed computation is deleted here. m_pBinary and the view then
    // stay empty, and the old image does not come back.
    delete pImage;
    return FALSE;
  }
  m_pBinary.reset(pImage);
  if (m_ResultView.m_hWnd) {
    m_ResultView.SetStudiable(m_pBinary.get(), TRUE);
    m_ResultView.SetZoomWindow(1, 1, 0.0, 0.0);
    m_ResultView.Invalidate();
  }
  return TRUE;
}

CSurfaceView* CBinaryThresholdDlg::HitTestPreview(POINT* pPoint, UINT /*nMessage*/) {
  if (PointOnPreview(&m_SourceView, pPoint)) return &m_SourceView;
  if (PointOnPreview(&m_ResultView, pPoint)) return &m_ResultView;
  return nullptr;
}

void CBinaryThresholdDlg::AfterPreviewMessage(CWnd* pPreview, UINT nMessage) {
  if (nMessage != WM_CONTEXTMENU) return;
  // The context menu of the source view can change its palettes, and that of the result view its
  // two colours; the legends copy them to stay in step.
  if (pPreview == &m_SourceView && m_SourceView.m_bPaletteChanged) {
    m_SourceGrainLegend.SetPalette(m_SourceView.m_pPalette);
    m_SourceBackgroundLegend.SetPalette(m_SourceView.m_pSecondaryPalette);
  } else if (pPreview == &m_ResultView) {
    m_ResultGrainLegend.SetColour(m_ResultView.m_nGrainColor);
    m_ResultBackgroundLegend.SetColour(m_ResultView.m_nGrainBackgroundColor);
    m_ResultGrainLegend.Invalidate();
    m_ResultBackgroundLegend.Invalidate();
  }
  // Leads to OnPaint, which paints the bands again with the palettes the source view now has.
  PostMessage(WM_PAINT);
}

int CBinaryThresholdDlg::OnVerticalSliderMoved() {
  // Called while the thumb moves: the fraction is the depth itself, so the percentage and the
  // depth follow directly, and the ratio is read from the curve. The binary image is left as it is
  // until OnSliderMessage asks for it.
  const double f1 = std::clamp(m_DepthSlider.GetThumbFraction(1).y, 0.0, 1.0);
  const double f2 = std::clamp(m_DepthSlider.GetThumbFraction(2).y, 0.0, 1.0);
  m_dRatio = 10.0 * AbbottCurveRatioAt(f1, &m_AbbottCurve);
  m_dSecondRatio = 10.0 * AbbottCurveRatioAt(f2, &m_AbbottCurve);
  m_AbbottView.SetLineByRatio(m_dRatio / 1000.0, 1);
  m_AbbottView.SetLineByRatio(m_dSecondRatio / 1000.0, 2);
  m_dPercent = 100.0 * f1;
  m_dDepth = ZExtent() * f1;
  ShowThreshold();
  m_AbbottView.Invalidate();
  m_AbbottView.UpdateWindow();
  PaintThresholdColours();
  return 0;
}

LRESULT CBinaryThresholdDlg::OnSliderMessage(WPARAM wParam, LPARAM /*lParam*/) {
  // Only this notification recomputes the image; the others are ignored, which spares a
  // computation at each step of the slider.
  if (wParam == 2) ComputeBinaryImage();
  return 0;
}

void CBinaryThresholdDlg::OnThresholdEdited() {
  const double E = ZExtent();
  // Accepts depths from 0 to the extent, and the negated test also refuses NaN. With an extent of
  // 8 measured from the lowest point, an entry of 6 is depth 2 and becomes 25 %, while 10 is depth
  // -2 and is refused. A refusal leaves m_dPercent, the slider and the image on the last accepted
  // threshold.
  if (!ReadThreshold() || !(m_dDepth >= 0.0) || m_dDepth > E) {
    m_bValid = 0;
  } else {
    m_dPercent = DepthPercentFromDepth(m_dDepth);
    UpdateRatioFromDepthPercent();
    m_AbbottView.SetLineByRatio(m_dRatio / 1000.0, 1);
    PlaceSliderThumb();
    RefreshThresholdDisplays();
    m_bValid = 1;
    // An accepted entry moves the threshold: the image follows, as after a drag.
    ComputeBinaryImage();
  }
  // After a text that is no number this brings back the value of the last depth; a number out of
  // range keeps its depth and so stays on view.
  ShowThreshold();
}

void CBinaryThresholdDlg::OnReference() {
  // The depth stays: the last accepted one, or the last valid threshold after a refused entry.
  if (!m_bValid) m_dDepth = ZExtent() * m_dPercent / 100.0;
  // Reads the reference alone and not the text, which was written for the old reference and would
  // give a wrong depth under the new one.
  CDataExchange dx(this, TRUE);
  DDX_Radio(&dx, IDC_BINARY_FROM_LOWEST, m_nReference);
  // Only the number changes here; the threshold stays, so no new binary image is needed.
  ShowThreshold();
  UpdateRatioFromDepthPercent();
  m_AbbottView.SetLineByRatio(m_dRatio / 1000.0, 1);
  PlaceSliderThumb();
  RefreshThresholdDisplays();
  m_bValid = 1;
}

void CBinaryThresholdDlg::OnGrainsDefinition() {
  CDataExchange dx(this, TRUE);
  DDX_Radio(&dx, IDC_BINARY_GRAINS_ABOVE, m_nGrains);
  // The threshold stays but grains and background change places, so the image is computed again
  // and the bands are swapped below.
  ComputeBinaryImage();
  Invalidate();
  PaintThresholdColours();
}

void CBinaryThresholdDlg::OnPaint() {
  // The standard painting comes first; the colour scale drawn before it would be painted over.
  Default();
  PaintThresholdColours();
}

void CBinaryThresholdDlg::OnOK() {
  // A text that is no number keeps the dialog open, ReadThreshold having shown the message.
  if (!ReadThreshold()) return;
  if (m_bValid) {
    CKXDialog::OnOK();
    return;
  }
  MessageBoxById(IDS_EDITED_VALUES_INVALID, MB_OK, 0);
  // After a refused entry the dialog stays open with the last accepted threshold restored, so the
  // user sees what a second OK will confirm.
  m_dDepth = ZExtent() * m_dPercent / 100.0;
  ShowThreshold();
  m_bValid = 1;
}

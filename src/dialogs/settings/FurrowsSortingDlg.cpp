/*
 * Lets the user set the depth that parts the kept furrows from the others, and shows the effect at
 * once. The slider, the two edits and the mode buttons all feed m_Sorting, which derives the other
 * values; the handlers then refresh the controls and call ApplySplit. The images hold palette
 * indices, so a new split only rewrites their colour tables. Init must run before DoModal, because
 * OnInitDialog builds the preview, the strip and the slider from what it stores.
 */
#include "FurrowsSortingDlg.h"

#include <algorithm>
#include <cmath>

#include "DIB.h"
#include "MessageBoxes.h"
#include "KXMatrix16.h"
#include "KXPalette.h"
#include "MsgMap.h"
#include "Saturated.h"
#include "StandardColors.h"
#include "Units.h"
#include "ValleyNetworkImages.h"
#include "WndDC.h"
#include "ZAxisDisplayPrefs.h"
#include "resource.h"

IMPLEMENT_DYNAMIC(CFurrowsSortingDlg, CSelectParamStyleDlg)

namespace {

constexpr int kStripEntries = 250;
constexpr int kPhotoLastRamp = 200;   // the photo palette lends 201 colours
constexpr int kPseudoLastRamp = 249;  // the pseudo-colour palette 250
constexpr int kTransparentEntry = 253;
constexpr UINT kModeIds[3] = {IDC_FURROWS_ALL, IDC_FURROWS_SMALL, IDC_FURROWS_DEEP};

// Gives the control's rectangle in the dialog's client coordinates, or an empty one when the
// control does not exist; PlaceSlider and RebuildPreview test for that.
CRect ControlRect(const CWnd* pDlg, UINT nId) {
  CRect rc;
  if (CWnd* p = pDlg->GetDlgItem(static_cast<int>(nId))) {
    p->GetWindowRect(&rc);
    pDlg->ScreenToClient(&rc);
  }
  return rc;
}

// The largest rectangle of the surface's proportions centred in the frame.
CRect FitToAspect(const CRect& frame, const CKXMatrix16* pSurface) {
  if (!pSurface || frame.IsRectEmpty()) return frame;
  const double w = pSurface->GetXExtent();
  const double h = (pSurface->GetNy() - 1) * pSurface->GetStepInLengthUnits(AXIS_Y);
  // Written as !(w > 0) so that NaN is refused along with zero and negative sizes; the whole frame
  // is then used.
  if (!(w > 0) || !(h > 0) || !std::isfinite(w / h)) return frame;
  // Full width is tried first, then full height if that is too tall. A square surface in a 200 x
  // 100 frame gives cy = 200, over 100, so cy = 100, cx = 100 and the left margin is 50.
  int cx = frame.Width(), cy = SaturatedRound(cx * h / w);
  if (cy > frame.Height()) {
    cy = frame.Height();
    cx = SaturatedRound(cy * w / h);
  }
  const int left = frame.left + (frame.Width() - cx) / 2, top = frame.top + (frame.Height() - cy) / 2;
  // At least one pixel each way, so a very long or narrow surface still leaves a rectangle that is
  // not empty for RebuildPreview.
  return CRect(left, top, left + std::max(cx, 1), top + std::max(cy, 1));
}

}  // namespace

BEGIN_MESSAGE_MAP(CFurrowsSortingDlg, CSelectParamStyleDlg)
ON_BN_CLICKED(IDC_FURROWS_ALL, &CFurrowsSortingDlg::OnModeAll)
ON_BN_CLICKED(IDC_FURROWS_SMALL, &CFurrowsSortingDlg::OnModeSmall)
ON_BN_CLICKED(IDC_FURROWS_DEEP, &CFurrowsSortingDlg::OnModeDeep)
ON_MESSAGE(WM_CUSTOM_EDIT_CHANGED, &CFurrowsSortingDlg::OnEditChanged)
ON_MESSAGE(WM_DBLSLIDER_NOTIFY, &CFurrowsSortingDlg::OnSliderNotify)
ON_WM_PAINT()
END_MESSAGE_MAP()

CFurrowsSortingDlg::CFurrowsSortingDlg(const TDisplayedValueDescriptorArray& values, CWnd* pParent)
    : CSelectParamStyleDlg(IDD_FURROWS_SORTING, values, pParent), m_pPrefs(std::make_unique<CZAxisDisplayPrefs>()) {}

CFurrowsSortingDlg::~CFurrowsSortingDlg() {
  // The array holds plain pointers, so each palette is deleted before the array itself. Palettes
  // obtained from the GetDefault calls are not in it and are left alone.
  if (m_pOwnPalettes) {
    for (INT_PTR i = 0; i < m_pOwnPalettes->GetSize(); ++i) delete m_pOwnPalettes->GetAt(i);
    delete m_pOwnPalettes;
  }
}

double CFurrowsSortingDlg::FullDepth(const CKXMatrix16* pNetwork) {
  if (!pNetwork) return 0.0;
  const double d =
      (static_cast<double>(pNetwork->GetZMax()) - pNetwork->GetZMin()) * pNetwork->GetStepInLengthUnits(AXIS_Z);
  // An unusable range becomes 0, which TFurrowsSorting takes as a network without depth, shown at
  // 100 %.
  return std::isfinite(d) && d > 0.0 ? d : 0.0;
}

void CFurrowsSortingDlg::Init(const CKXObject* pStudiable, const CKXMatrix16* pNetwork, BOOL bHasThreshold,
                              const CSKVectorArray* pVectors, int nVectorCount, int nImageBkColor, double dLower,
                              double dUpper, const CZAxisDisplayPrefs& prefs) {
  m_pStudiable = pStudiable;
  m_pNetwork = pNetwork;
  m_pVectors = pVectors;
  m_nVectorCount = nVectorCount;
  m_nImageBkColor = nImageBkColor;
  *m_pPrefs = prefs;
  // The bounds must be in the same Z length unit as FullDepth, since the sorting compares dUpper
  // with it exactly to recognise "all".
  m_Sorting.Init(FullDepth(pNetwork), bHasThreshold, dLower, dUpper);
  m_strUnit = pNetwork ? SubstituteMicroSign(pNetwork->GetLengthUnit(AXIS_Z)) : CString();
}

BOOL CFurrowsSortingDlg::OnInitDialog() {
  CSelectParamStyleDlg::OnInitDialog();
  if (!m_pStyleBar) return TRUE;  // the base ended the dialog
  // The frame has no help page of its own.
  if (CWnd* help = GetDlgItem(ID_HELP)) help->ShowWindow(SW_HIDE);
  m_pPseudo = GetDefaultPseudoColorPalette();
  m_pPhoto = GetDefaultPhotoPalette();
  // The built-in set is made as soon as one palette is missing, but replaces only the missing one.
  // Entry 0 must be the pseudo-colour palette and entry 1 the photo palette.
  if (!m_pPseudo || !m_pPhoto) {
    m_pOwnPalettes = new CKXPaletteArray;
    CreateDefaultPalettes(*m_pOwnPalettes);
    if (!m_pPseudo) m_pPseudo = m_pOwnPalettes->GetAt(0);
    if (!m_pPhoto) m_pPhoto = m_pOwnPalettes->GetAt(1);
  }
  m_DepthEdit.SubclassDlgItem(IDC_FURROWS_DEPTH, this);
  m_PercentEdit.SubclassDlgItem(IDC_FURROWS_PERCENT, this);
  SetDlgItemText(IDC_FURROWS_UNIT, m_strUnit);
  m_rcStrip = ControlRect(this, IDC_FURROWS_COLOUR_SCALE);
  m_rcStrip.DeflateRect(1, 1);
  // A studied object that is no matrix casts to null, and FitToAspect then returns the whole
  // frame.
  m_rcPreview = FitToAspect(ControlRect(this, IDC_FURROWS_PREVIEW), dynamic_cast<const CKXMatrix16*>(m_pStudiable));
  // One pixel wide and 250 high, each row holding its own index: the pixels never change
  // afterwards, only the colours behind them.
  m_pStrip.reset(NewDIB(1, kStripEntries, 8));
  if (m_pStrip)
    for (int k = 0; k < kStripEntries; ++k) *m_pStrip->GetPixelAddress(0, k) = static_cast<BYTE>(k);
  // Needs m_rcStrip, set above, and must come before the test below, which takes a slider without
  // a window as a failure.
  PlaceSlider();
  if (!m_pStrip || !m_Slider.m_hWnd || !RebuildPreview()) {
    EndDialog(3);
    return TRUE;
  }
  ShowMode();
  ShowValues();
  ApplySplit();
  return TRUE;
}

void CFurrowsSortingDlg::PlaceSlider() {
  // The track runs along the strip: 0 % (the highest point) at its top, the full depth at its bottom.
  const CRect place = ControlRect(this, IDC_FURROWS_SLIDER);
  if (place.IsRectEmpty() || m_rcStrip.IsRectEmpty()) return;
  constexpr int kTrackMargin = 32;
  m_Slider.m_bSingleThumb = 1;
  if (!m_Slider.Create(place.left, m_rcStrip.top - kTrackMargin, place.right, m_rcStrip.bottom + kTrackMargin, this,
                       IDC_FURROWS_SLIDER))
    return;
  m_Slider.m_nCurrentThumb = 1;
  m_Slider.SetThumbYFraction(m_Sorting.SliderPosition());
}

BOOL CFurrowsSortingDlg::RebuildPreview() {
  if (!m_pStudiable || !m_pVectors || m_rcPreview.IsRectEmpty()) return FALSE;
  // The image is drawn over the full depth, not up to the threshold, so its indices keep their
  // meaning when the split moves.
  auto image = DrawValleyNetworkBitmap(m_pStudiable, *m_pPrefs, *m_pVectors, m_nVectorCount, m_nImageBkColor, 0, 0,
                                       m_rcPreview.Width(), m_rcPreview.Height(), 0.0, m_Sorting.m_dFullDepth);
  if (!image) return FALSE;
  // Replaced only on success; on failure the former image stays, and the caller decides whether to
  // drop it.
  m_pNetworkImage = std::move(image);
  return TRUE;
}

void CFurrowsSortingDlg::ApplySplit() {
  // The strip's entries run from the deepest point up, the preview's from the shallowest down,
  // hence the mirrored index f. At 20 %, e = 199 and f = 50: the furrows deeper than the threshold
  // are entries 0 to 199 of the strip but 50 to 249 of the preview.
  const int e = m_Sorting.SplitIndex(), f = kStripEntries - 1 - e;
  CDIB* strip = m_pStrip.get();
  CDIB* net = m_pNetworkImage.get();
  if (m_Sorting.m_nMode == FURROWS_DEEP) {
    // Both ranges include the split entry, so the order matters: the pseudo-colour call comes
    // second and the kept side wins that entry.
    SetPaletteRangeInDIB(strip, m_pPhoto, kPhotoLastRamp, e, kStripEntries - 1, TRUE);
    SetPaletteRangeInDIB(strip, m_pPseudo, kPseudoLastRamp, 0, e, TRUE);
    SetPaletteRangeInDIB(net, m_pPhoto, kPhotoLastRamp, 0, f, TRUE);
    SetPaletteRangeInDIB(net, m_pPseudo, kPseudoLastRamp, f, kStripEntries - 1, TRUE);
  } else {
    // FURROWS_ALL comes here too. At 100 %, e = 0 and f = 249, so the second calls cover all 250
    // entries and no photo colour remains.
    SetPaletteRangeInDIB(strip, m_pPhoto, kPhotoLastRamp, 0, e, TRUE);
    SetPaletteRangeInDIB(strip, m_pPseudo, kPseudoLastRamp, e, kStripEntries - 1, TRUE);
    SetPaletteRangeInDIB(net, m_pPhoto, kPhotoLastRamp, f, kStripEntries - 1, TRUE);
    SetPaletteRangeInDIB(net, m_pPseudo, kPseudoLastRamp, 0, f, TRUE);
  }
  if (!m_hWnd) return;
  CClientDC dc(this);
  DrawPictures(&dc);
}

void CFurrowsSortingDlg::DrawPictures(CDC* pDC) {
  // The transparent entry, 253, lies above the strip's indices 0 to 249, so no row of the strip is
  // left out.
  if (m_pStrip)
    m_pStrip->DrawInRect(pDC, m_rcStrip.left, m_rcStrip.top, m_rcStrip.right, m_rcStrip.bottom, 1, nullptr, TRUE,
                         kTransparentEntry);
  if (m_pNetworkImage)
    m_pNetworkImage->DrawInRect(pDC, m_rcPreview.left, m_rcPreview.top, m_rcPreview.right, m_rcPreview.bottom);
}

void CFurrowsSortingDlg::OnPaint() {
  // The default handling paints the dialog and validates its update region first. The pictures
  // then go through a client DC, because a paint DC opened now would be clipped to an empty
  // region.
  Default();
  CClientDC dc(this);
  DrawPictures(&dc);
}

void CFurrowsSortingDlg::ShowValues() {
  if (!m_hWnd) return;
  m_DepthEdit.SetDouble(TRUE, m_Sorting.m_dThreshold);
  // Committing the text just written marks it as already handled, so OnOK does not take it for a
  // new entry.
  m_DepthEdit.CommitText();
  m_PercentEdit.SetDouble(TRUE, m_Sorting.m_dPercentage);
  m_PercentEdit.CommitText();
}

void CFurrowsSortingDlg::ShowMode() {
  // CheckRadioButton clears the whole range of identifiers, so the three must be consecutive, and
  // kModeIds must follow the order of the FURROWS_ values that index it.
  if (m_hWnd) CheckRadioButton(IDC_FURROWS_ALL, IDC_FURROWS_DEEP, kModeIds[m_Sorting.m_nMode]);
}

void CFurrowsSortingDlg::OnModeChosen(int nMode) {
  // The thumb is read before the mode changes, as its place becomes the threshold of the small and
  // deep modes. With a full depth of 8 and the thumb at 0.25, either mode gives a threshold of 2;
  // "all" sends the thumb to 1.
  const double position = m_Slider.m_hWnd ? std::clamp(m_Slider.GetThumbFraction(1).y, 0.0, 1.0)
                                          : m_Sorting.SliderPosition();
  m_Sorting.OnModeChosen(nMode, position);
  m_Slider.SetThumbYFraction(m_Sorting.SliderPosition());
  ShowMode();
  ShowValues();
  ApplySplit();
}

LRESULT CFurrowsSortingDlg::OnEditChanged(WPARAM, LPARAM lParam) {
  const UINT id = static_cast<UINT>(lParam);
  CCustomEdit* edit = id == IDC_FURROWS_DEPTH ? &m_DepthEdit : id == IDC_FURROWS_PERCENT ? &m_PercentEdit : nullptr;
  if (!edit) return 0;
  double value = 0.0;
  // A text that is no number gives the shown value back; a number out of range is clamped.
  if (ParseWholeDouble(edit->GetCommittedText(), value)) {
    if (edit == &m_DepthEdit) {
      m_Sorting.OnDepthEdited(value);
      if (!RebuildPreview()) m_pNetworkImage.reset();
    } else {
      m_Sorting.OnPercentageEdited(value);
    }
  }
  // Reached after a refused text as well, so thumb, edits and colours always end up matching
  // m_Sorting.
  m_Slider.SetThumbYFraction(m_Sorting.SliderPosition());
  ShowValues();
  ApplySplit();
  return 0;
}

LRESULT CFurrowsSortingDlg::OnSliderNotify(WPARAM wParam, LPARAM) {
  if (wParam == 0) return 0;  // a press moves nothing yet
  // The mode is shown again below because a drag under 100 % turns "all" into "small". The thumb
  // is the source here and is not moved.
  m_Sorting.OnSliderMoved(std::clamp(m_Slider.GetThumbFraction(1).y, 0.0, 1.0));
  ShowMode();
  ShowValues();
  ApplySplit();
  return 0;
}

// When both edits hold new text the depth wins: handling it rewrites and commits the percentage,
// which then no longer counts as changed.
void CFurrowsSortingDlg::OnOK() {
  // A value typed just before OK counts, as if the pause had passed.
  for (CCustomEdit* edit : {&m_DepthEdit, &m_PercentEdit})
    if (edit->m_hWnd && edit->CommitText()) OnEditChanged(0, static_cast<LPARAM>(edit->GetDlgCtrlID()));
  CSelectParamStyleDlg::OnOK();
}

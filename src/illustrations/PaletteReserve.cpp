/*
 * Draws a surface's colour scale as a strip with graduation and a swatch for non-measured points,
 * and handles the commands that change it. The scale itself lives in base class state: m_NbColors
 * (1 for continuous), m_nScaleMode and m_pZDisplay; this class adds the two colours and the side.
 * Popup picks arrive as offsets from KX_FIRST_AUTO_COMMAND, and m_nPendingFillInCommand says which
 * popup they belong to. Changes end in Redraw, and those to slices or side first mark the frame
 * for recomputing.
 */
#include "PaletteReserve.h"

#include "Archive.h"
#include "CmdUI.h"
#include "DC.h"
#include "DeviceScaling.h"
#include "FrameHost.h"
#include "KXDocument.h"
#include "KXFillinMenus.h"
#include "KXMatrix16.h"
#include "KXMenu.h"
#include "KXView.h"
#include "ModelArchive.h"
#include "ProfileAccess.h"
#include "ShellState.h"
#include "StandardColors.h"
#include "StudiableAccess.h"
#include "StudyFrameParts.h"
#include "StudyMenus.h"
#include "ZAxisDisplayPrefs.h"
#include "resource.h"

IMPLEMENT_SERIAL(CPaletteReserve, CMetrologyReserve, VERSIONABLE_SCHEMA | 4)

namespace {

constexpr size_t kPaletteReservedBytes = 64;

int ApplicationNmColour() {
  // The application-wide setting, 25 when the profile has no entry. It gives new frames their
  // colour and fills in for archives that stored none.
  return static_cast<int>(ShellGetProfileInt(u"Settings\\NonMeasuredPoints", u"nNMPColor", 25));
}

bool PaletteAsianInterface() { return g_nInterfaceLanguage == 5 || g_nInterfaceLanguage == 6; }

// The slices submenu, ten a column; its entries are texts, picked as 54000 + index.
CKXMenu* NewPaletteSlicesMenu() {
  std::vector<TPopupDesc> descs(CPaletteReserve::kSliceItems);
  for (int k = 0; k < CPaletteReserve::kSliceItems; ++k) {
    descs[k].m_nKind = TPopupDesc::kText;
    // Index 0 gives "2", index 18 gives "20", and the last index, 19, gives "256". SetSlices and
    // OnUpdateCommandUI rely on this same mapping.
    descs[k].m_strText.Format(u"%d", k + 1 < CPaletteReserve::kSliceItems ? k + 2 : 256);
    descs[k].m_nValue = k;
  }
  auto* m = new CKXMenu;
  if (m->BuildFromDescs(CPaletteReserve::kSliceItems, descs.data(), -1, 10, TRUE, ID_STUDY_SLICES)) return m;
  // A menu that failed to build is freed here, and the caller leaves out the popup on null.
  delete m;
  return nullptr;
}

}  // namespace

CPaletteReserve::CPaletteReserve() { InitPaletteDefaults(); }

CPaletteReserve::CPaletteReserve(CView* pView, const CRect& rect, int nBankPosition)
    : CMetrologyReserve(pView, rect, nBankPosition) {
  InitPaletteDefaults();
  // The view's current frame: the active one, else the selected one.
  auto* view = dynamic_cast<CKXView*>(pView);
  CReserve* current = view ? view->GetActiveReserve() : nullptr;
  if (!current && view && !view->GetSelection().IsEmpty()) current = view->GetSelection().GetHead();
  // The values go into this frame's own Z display instead of sharing the other frame's pointer. If
  // the current frame is no study or has no Z display, the defaults stay.
  if (auto* study = dynamic_cast<CMetrologyReserve*>(current); study && study->m_pZDisplay)
    m_pZDisplay->CopyFrom(*study->m_pZDisplay);
}

void CPaletteReserve::InitPaletteDefaults() {
  m_bLeft = TRUE;
  m_nBackColor = 6;
  m_NmpColor = ApplicationNmColour();
  m_nSettingsSectionId = IDS_PALETTE_SECTION;
  m_nToolbarId = IDR_PALETTE_TOOLBAR;
  m_bActivatable = TRUE;
  m_WithScale = TRUE;
}

BOOL CPaletteReserve::InitReserve() { return CMetrologyReserve::InitReserve() ? TRUE : FALSE; }

CReserve* CPaletteReserve::Clone() const {
  // The constructor takes the non-measured colour from the profile, so the frame's own colour has
  // to be copied over it.
  auto* p = new CPaletteReserve;
  CopyMetrologyTo(*p);
  p->m_nBackColor = m_nBackColor;
  p->m_NmpColor = m_NmpColor;
  p->m_bLeft = m_bLeft;
  p->m_nToolbarId = m_nToolbarId;
  p->m_bActivatable = m_bActivatable;
  p->m_WithScale = m_WithScale;
  return p;
}

void CPaletteReserve::Redraw() {
  // A frame without a document has no views to update, and the call does nothing.
  if (m_pDocument) m_pDocument->UpdateViewsAndBars(nullptr, HINT_RESERVE, this);
}

// ---- drawing ----

CRect CPaletteReserve::GetStripRect(const CRect& frame) const {
  const CKXObject* s = GetStudiable();
  // In a frame of 100 by 200 at the origin without a mask, m_bLeft gives a strip from (10, 22) to
  // (50, 178), leaving the 40-wide label band on its right. The other side gives (50, 22) to (90,
  // 178). DoDrawings repeats this layout with scaled margins, so a change here belongs there too.
  const int margin = s && s->GetMask() ? kMaskMargin : kMargin;
  return m_bLeft ? CRect(frame.left + kSideMargin, frame.top + margin, frame.right - kSideMargin - kLabelBand,
                         frame.bottom - margin)
                 : CRect(frame.left + kSideMargin + kLabelBand, frame.top + margin, frame.right - kSideMargin,
                         frame.bottom - margin);
}

void CPaletteReserve::DoDrawings(CDC* pDC, int left, int top, int right, int bottom) {
  if (!pDC) return;
  // Series and discs have no single scale to show.
  const CKXObject* studiable = GetStudiable();
  if (!studiable || !studiable->IsKindOf(RUNTIME_CLASS(CKXMatrix16))) return;
  int side = kSideMargin, band = kLabelBand;
  int margin = studiable->GetMask() ? kMaskMargin : kMargin;
  CRect frame(left, top, right, bottom);
  int fontHeight = PaletteAsianInterface() ? 10 : 9;
  if (pDC->IsPrinting()) {
    // This return comes before SaveDC, so the save and restore below stay paired.
    if (!m_bPrintable) return;
    frame = ScaleRectToDeviceDpi(pDC, left, top, right, bottom);
    // The margins and font height are in screen pixels and must grow with the device: at twice the
    // screen resolution the side margin of 10 becomes 20. Horizontal and vertical sizes scale
    // apart because a printer's two resolutions can differ.
    side = MulDiv(side, pDC->GetDeviceCaps(LOGPIXELSX), kScreenPixelsPerInch);
    band = MulDiv(band, pDC->GetDeviceCaps(LOGPIXELSX), kScreenPixelsPerInch);
    margin = ScaleYToDeviceDpi(pDC, margin);
    fontHeight = ScaleYToDeviceDpi(pDC, fontHeight);
  }
  const int saved = pDC->SaveDC();
  // Without a background colour the fill is left out and what lies beneath stays visible. The fill
  // precedes the strip, swatch and axis, which it would otherwise cover.
  if (m_nBackColor != kNoColourEntry) pDC->FillSolidRect(&frame, GetStandardColor(m_nBackColor));
  const CRect strip = m_bLeft ? CRect(frame.left + side, frame.top + margin, frame.right - side - band, frame.bottom - margin)
                              : CRect(frame.left + side + band, frame.top + margin, frame.right - side, frame.bottom - margin);
  DrawPaletteStrip(pDC, m_nBackColor, 0, strip);
  DrawNonMeasuredSwatch(pDC, m_NmpColor, fontHeight, strip, frame.bottom, m_bLeft);
  DrawPaletteAxis(pDC, m_nBackColor, m_bLeft, strip, frame);
  pDC->RestoreDC(saved);
}

// ---- archive ----

void CPaletteReserve::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar.SerializeClass(RUNTIME_CLASS(CMetrologyReserve));
    CMetrologyReserve::Serialize(ar);
    // Loading reads these three values in this order, followed by the reserved block; the fixed
    // LONG width keeps the layout steady.
    ar << static_cast<LONG>(m_nBackColor) << static_cast<LONG>(m_bLeft) << static_cast<LONG>(m_NmpColor);
    model_archive::WriteZeros(ar, kPaletteReservedBytes);
    return;
  }
  const UINT schema = ReadStudyFrameBase(ar, *this, kSchema);
  LONG back = 0, left = 0;
  ar >> back >> left;
  // An index beyond the colour range stops the load before it reaches the member that drawing uses
  // as a colour index.
  if (back < 0 || back > kMaxFrameColorIndex) AfxThrowArchiveException(CArchiveException::badIndex);
  // Up to schema 2 the stored background is read, to keep the position in the archive, but
  // replaced by 6.
  m_nBackColor = schema <= 2 ? 6 : static_cast<int>(back);
  m_bLeft = left != 0;
  // Only schema 4 has this value. A schema 3 archive goes from the side straight to the reserved
  // block, and its frame takes the application's colour.
  if (schema >= 4) {
    LONG nm = 0;
    ar >> nm;
    if (nm < 0 || nm > kMaxFrameColorIndex) AfxThrowArchiveException(CArchiveException::badIndex);
    m_NmpColor = static_cast<int>(nm);
  } else {
    m_NmpColor = ApplicationNmColour();
  }
  if (schema >= 2) model_archive::SkipBytes(ar, kPaletteReservedBytes, CArchiveException::endOfFile);
}

// ---- settings ----

BOOL CPaletteReserve::ExchangeSettings(CSettingsExchange& x) {
  // Without a background entry the exchange fails before this frame's own fields are touched.
  if (!CMetrologyReserve::ExchangeSettings(x) || !x.Has(u"m_nBackColor")) return FALSE;
  // Values no colour menu offers keep what the frame had.
  x.Colour(u"m_nBackColor", m_nBackColor, 6, kMaxFrameColorIndex, FALSE, CSettingsExchange::kKeepMember);
  x.Bool(u"m_bLeft", m_bLeft, 0);
  // The current colour serves as its own default, so settings without this entry leave it as it
  // is.
  x.Colour(u"m_NmpColor", m_NmpColor, m_NmpColor, kMaxFrameColorIndex, FALSE, CSettingsExchange::kKeepMember);
  if (x.IsSaving()) return TRUE;
  m_nRedrawState = REDRAW_RECOMPUTE;
  Redraw();
  // The scale mode follows from the number of colours just loaded, by the same rule as in
  // SetSlices: 1 colour is continuous (mode 0), more are bands (mode 1), and bands exclude display
  // type 2.
  m_nScaleMode = m_NbColors == 1 ? 0 : 1;
  if (m_nScaleMode == 1 && m_pZDisplay->m_nDisplayType == 2) m_pZDisplay->m_nDisplayType = 0;
  return TRUE;
}

// ---- commands ----

void CPaletteReserve::ShowPropertiesBar() { FrameShowStudyToolbar(this); }

BOOL CPaletteReserve::BuildContextMenu() {
  if (!CMetrologyReserve::BuildContextMenu()) return FALSE;
  CKXMenu& menu = *m_pMenu;
  for (UINT id : {static_cast<UINT>(ID_STUDY_COLOR_SCALE), static_cast<UINT>(ID_STUDY_NORMALIZE),
                  static_cast<UINT>(ID_STUDY_PARAMETER_LIST)})
    DeleteMenuCommand(menu, id);
  if (CKXMenu* slices = NewPaletteSlicesMenu()) {
    // The separator below is placed relative to the slices entry, so the popup has to be inserted
    // first.
    menu.InsertPopupAfter(ID_STUDY_PALETTE, 0, slices, KXMenuTextFromResource(ID_STUDY_SLICES));
    menu.InsertTextItemAfter(ID_STUDY_SLICES, 0, MF_SEPARATOR, 0);
  }
  // After the background colour: the non-measured colour and the two sides, each set apart.
  CMenuInserter after(menu, menu.FindPosition(ID_STUDY_BACKGROUND_COLOR));
  after.Separator();
  after.ColourPopup(ID_STUDY_NM_COLOR);
  after.Separator();
  after.Item(ID_PALETTE_GRADUATE_LEFT);
  after.Item(ID_PALETTE_GRADUATE_RIGHT);
  after.Separator();
  // The separators added above may fall next to ones the base menu already had.
  RemoveDoubledSeparators(menu);
  return TRUE;
}

void CPaletteReserve::SetSlices(int k) {
  // Entry 19 sets the continuous scale, stored as 1 colour; entry 3 sets 3 + 2 = 5 bands.
  if (k == kSliceItems - 1) {
    m_NbColors = 1;
    m_nScaleMode = 0;
  } else {
    m_NbColors = k + 2;
    m_nScaleMode = 1;
    // Bands of a centred scale would not meet the levels: the scale turns to heights.
    if (m_pZDisplay->m_nDisplayType == 2) m_pZDisplay->m_nDisplayType = 0;
  }
  m_nRedrawState = REDRAW_RECOMPUTE;
}

BOOL CPaletteReserve::OnCommand(UINT nID) {
  CWaitCursor wait;
  switch (nID) {
    case ID_STUDY_SLICES:
    case ID_STUDY_BACKGROUND_COLOR:
    case ID_STUDY_NM_COLOR:
      // The pick comes back as a later command and is matched to its popup through this field.
      // Nothing has changed yet, so the result is FALSE.
      m_nPendingFillInCommand = nID;
      if (CKXMenu* sub = m_pMenu && m_pMenu->m_hMenu ? m_pMenu->GetSubMenuById(nID) : nullptr)
        FrameTrackMenuUnderToolbarButton(nID, sub);
      return FALSE;
    case ID_PALETTE_GRADUATE_LEFT:
    case ID_PALETTE_GRADUATE_RIGHT:
      m_bLeft = nID == ID_PALETTE_GRADUATE_LEFT;
      m_nRedrawState = REDRAW_RECOMPUTE;
      Redraw();
      return TRUE;
    default: break;
  }
  if (IsColourPick(nID, kWideColourPickSpan)) {
    const int n = static_cast<int>(nID - KX_FIRST_AUTO_COMMAND);
    BOOL changed = FALSE;
    switch (m_nPendingFillInCommand) {
      case ID_STUDY_SLICES:
        // The accepted pick range is wider than the 20 slice entries, so larger offsets are
        // refused here.
        if (n >= kSliceItems) return FALSE;
        SetSlices(n);
        changed = TRUE;
        break;
      case ID_STUDY_BACKGROUND_COLOR:
        // An offset past the last frame colour, or the colour already set, leaves the member alone
        // and reports no change.
        if (n != m_nBackColor && n <= kMaxFrameColorIndex) {
          m_nBackColor = n;
          changed = TRUE;
        }
        break;
      case ID_STUDY_NM_COLOR:
        if (n != m_NmpColor && n <= kMaxFrameColorIndex) {
          m_NmpColor = n;
          changed = TRUE;
        }
        break;
      default: {
        // Picks from the popups this class does not handle go to the base class, and the frame is
        // redrawn whatever the result.
        const BOOL result = CMetrologyReserve::OnCommand(nID);
        Redraw();
        return result;
      }
    }
    Redraw();
    return changed;
  }
  return CMetrologyReserve::OnCommand(nID);
}

void CPaletteReserve::OnUpdateCommandUI(CCmdUI* pCmdUI) {
  if (!pCmdUI) return;
  UINT id = pCmdUI->m_nID;
  auto* menu = dynamic_cast<CKXMenu*>(pCmdUI->m_pMenu);
  // Popups share these numbers, so the menu's own id decides what an offset means; without a menu
  // the id falls through to the switch below.
  if (id >= KX_FIRST_AUTO_COMMAND && id <= KX_FIRST_AUTO_COMMAND + 999 && menu) {
    const int index = static_cast<int>(id - KX_FIRST_AUTO_COMMAND);
    switch (menu->m_nMenuId) {
      // The inverse of SetSlices: 5 bands check entry 3, and the continuous scale checks entry 19.
      case ID_STUDY_SLICES: pCmdUI->SetCheck(index == (m_NbColors == 1 ? kSliceItems - 1 : m_NbColors - 2)); return;
      case ID_STUDY_BACKGROUND_COLOR: pCmdUI->SetCheck(index == m_nBackColor); return;
      case ID_STUDY_NM_COLOR:
        // The colour can be picked only if the surface has non-measured points to show in it.
        pCmdUI->Enable(StudiableHasNonMeasuredPoints(GetStudiable()));
        pCmdUI->SetCheck(index == m_NmpColor);
        return;
      default: CMetrologyReserve::OnUpdateCommandUI(pCmdUI); return;
    }
  }
  switch (id) {
    case ID_PALETTE_GRADUATE_LEFT: pCmdUI->SetRadio(m_bLeft); return;
    case ID_PALETTE_GRADUATE_RIGHT: pCmdUI->SetRadio(!m_bLeft); return;
    case ID_STUDY_SCALE_CENTERED:
      pCmdUI->SetRadio(m_pZDisplay->m_nDisplayType == 2);
      // The centred scale is offered just for the continuous palette, in line with SetSlices,
      // which drops it when bands are chosen.
      pCmdUI->Enable(m_NbColors == 1);
      return;
    default: CMetrologyReserve::OnUpdateCommandUI(pCmdUI);
  }
}

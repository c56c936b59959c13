/*
 * Draws an ellipse with a coloured pen, either as one closed outline or as four arcs. Colour,
 * thickness and shape are the whole state of its own: commands change it, and Clone, the archive
 * and the settings carry it. A choice from a popup takes two steps. First m_nPendingFillInCommand
 * records which popup is meant, then the pick arrives as a bare offset from KX_FIRST_AUTO_COMMAND.
 * The same offset means a colour or a thickness depending on that record, so the record must be
 * set first.
 */
#include "PotatoeReserve.h"

#include <initializer_list>
#include <memory>

#include "Archive.h"
#include "CmdTarget.h"
#include "CmdUI.h"
#include "DC.h"
#include "DeviceScaling.h"
#include "FrameHost.h"
#include "GdiObject.h"
#include "IllustrationMenus.h"
#include "KXDocument.h"
#include "KXFillinMenus.h"
#include "KXMenu.h"
#include "ModelArchive.h"
#include "ProfileAccess.h"
#include "Registry.h"
#include "RegistryHelpers.h"
#include "StandardColors.h"
#include "resource.h"

IMPLEMENT_SERIAL(CPotatoeReserve, CRectReserve, VERSIONABLE_SCHEMA | 2)

namespace {

constexpr int kColourEntries = 40;

bool IsCirclePopup(UINT nID) { return nID == ID_CIRCLE_COLOR || nID == ID_LINE_THICKNESS; }
// A block of 1000 ids shared by the popups; the id alone does not tell which popup it came from.
bool IsPick(UINT nID) { return nID >= KX_FIRST_AUTO_COMMAND && nID <= KX_FIRST_AUTO_COMMAND + 999; }

}  // namespace

CPotatoeReserve::CPotatoeReserve() { InitDefaults(); }

CPotatoeReserve::CPotatoeReserve(CView* pView, const CRect& rect, int nBankPosition)
    : CRectReserve(pView, rect, nBankPosition) {
  InitDefaults();
}

// Both constructors and Clone run this, so a field given a default here must also be restored in
// Clone if copies are to keep it.
void CPotatoeReserve::InitDefaults() {
  m_bIsCircle = FALSE;
  m_Thickness = 3;
  m_Color = 32;
  m_nToolbarId = IDR_CIRCLE_TOOLBAR;
  m_nSettingsSectionId = IDS_CIRCLE_SECTION;
  m_bFrameLeft = m_bFrameTop = m_bFrameRight = m_bFrameBottom = FALSE;
  m_bActivatable = TRUE;
  m_bZScale = FALSE;
  // The next free place too when the user asks for automatic placement; moved onto a study at will.
  m_bAutoPlacement = TRUE;
}

CReserve* CPotatoeReserve::Clone() const {
  auto* p = new CPotatoeReserve;
  CopyTo(*p);
  // The defaults switch the border off again: a copy never has one.
  p->InitDefaults();
  p->m_Thickness = m_Thickness;
  p->m_Color = m_Color;
  p->m_bIsCircle = m_bIsCircle;
  return p;
}

// Coordinates come in as screen pixels. For a printer they are scaled by its resolution on each
// axis, and the pen by the horizontal one: at three times the screen's resolution a 3-pixel line
// becomes 9 dots wide.
void CPotatoeReserve::DoDrawings(CDC* pDC, int left, int top, int right, int bottom) {
  if (!pDC) return;
  int x0 = left + 1, y0 = top + 1, x1 = right, y1 = bottom, t = m_Thickness;
  if (pDC->IsPrinting()) {
    if (!m_bPrintable) return;
    const int dx = pDC->GetDeviceCaps(LOGPIXELSX), dy = pDC->GetDeviceCaps(LOGPIXELSY);
    x0 = MulDiv(x0, dx, kScreenPixelsPerInch);
    x1 = MulDiv(x1, dx, kScreenPixelsPerInch);
    t = MulDiv(t, dx, kScreenPixelsPerInch);
    y0 = MulDiv(y0, dy, kScreenPixelsPerInch);
    y1 = MulDiv(y1, dy, kScreenPixelsPerInch);
  }
  CPen pen(PS_SOLID, t, GetStandardColor(m_Color));
  CPen* oldPen = pDC->SelectObject(&pen);
  const int oldMode = pDC->SetBkMode(TRANSPARENT);
  if (m_bIsCircle) {
    // Arc draws the complete ellipse when its start and end points are the same.
    pDC->Arc(x0, y0, x1, y1, x0, y0, x0, y0);
  } else {
    // For a frame of 100 x 80 at the origin, the box is 1, 1, 100, 80, which gives g = 50 and yl =
    // 87 / 8 = 10. The first arc runs from the upper right over the top and down the left side to
    // the bottom centre. The second returns up the right side in a box that begins lower, so its
    // end misses the first arc's start.
    const int g = (x0 + x1) / 2, yl = (y1 + 7 * y0) / 8;
    pDC->Arc(x0, y0, x1, y1, x1, y0, g, y1);
    pDC->Arc(x0, yl, x1, y1, g, y1, x0 + 3 * (x1 - x0) / 4, yl);
    // The second pair is moved in by the pen's thickness at left and right but not at top and
    // bottom, so the ring looks thicker at its sides.
    const int a = x0 + t, b = x1 - t, h = (a + b) / 2;
    pDC->Arc(a, y0, b, y1, b, y0, h, y1);
    pDC->Arc(a, yl, b, y1, h, y1, a + 3 * (b - a) / 4, yl);
  }
  pDC->SetBkMode(oldMode);
  // The old pen goes back before the local one is destroyed, since a GDI object must not be
  // deleted while selected.
  pDC->SelectObject(oldPen);
}

// ---- archive ----

void CPotatoeReserve::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar.SerializeClass(RUNTIME_CLASS(CRectReserve));
    CRectReserve::Serialize(ar);
    ar << static_cast<LONG>(m_Thickness) << static_cast<LONG>(m_Color) << static_cast<LONG>(m_bIsCircle);
    model_archive::WriteZeros(ar, 64);
    return;
  }
  const UINT schema = ReadSchemaAndBaseTag(ar, kSchema, RUNTIME_CLASS(CRectReserve));
  CRectReserve::Serialize(ar);
  LONG thickness = 3, colour = 32, circle = 0;
  ar >> thickness >> colour >> circle;
  // Records of schema 1 end after the three numbers. Skipping there would eat into whatever
  // follows in the archive.
  if (schema >= 2) model_archive::SkipBytes(ar, 64, CArchiveException::endOfFile);
  int c = static_cast<int>(colour);
  RemapLegacyColorIndex(c);
  m_Thickness = static_cast<int>(thickness);
  m_Color = c;
  m_bIsCircle = static_cast<BOOL>(circle);
}

// ---- settings ----

void CPotatoeReserve::SaveSettings(BOOL bFullPath, const CString& strProfile) {
  SaveSettingsOf(*this, TRUE, GetProfileFirstKey(bFullPath, strProfile));
}

BOOL CPotatoeReserve::LoadSettings(BOOL bFullPath, const CString& strProfile) {
  return LoadSettingsOf(*this, TRUE, GetProfileFirstKey(bFullPath, strProfile));
}

BOOL CPotatoeReserve::ExchangeSettings(CSettingsExchange& x) {
  // m_Color marks a saved circle: without it the three fields keep their values and the result is
  // FALSE.
  if (!CRectReserve::ExchangeSettings(x) || !x.Has(u"m_Color")) return FALSE;
  x.Int(u"m_Color", m_Color, 32);
  x.Int(u"m_Thickness", m_Thickness, 3);
  x.Int(u"m_bIsCircle", m_bIsCircle, 0);
  return TRUE;
}

void CPotatoeReserve::DeleteSettings(const CString& strProfile) {
  DeleteSettingsKey(GetProfileFirstKey(FALSE, strProfile));
}

// ---- commands ----

void CPotatoeReserve::ShowPropertiesBar() { FrameShowStudyToolbar(this); }

// The new menu is handed over in pMenu even when the result is FALSE, so the caller has to free it
// in both cases.
BOOL CPotatoeReserve::FillPopup(UINT nCommand, CKXMenu*& pMenu) const {
  if (nCommand == ID_CIRCLE_COLOR) {
    auto* colours = new CKXColorMenu;
    pMenu = colours;
    return colours->Fill(-1, 8, TRUE, FALSE, ID_CIRCLE_COLOR);
  }
  pMenu = new CKXMenu;
  return FillThicknessMenu(*pMenu, nCommand);
}

BOOL CPotatoeReserve::BuildContextMenu() {
  if (!m_pMenu) return FALSE;
  m_pMenu->DestroyAll();
  if (!m_pMenu->CreatePopupMenu()) return FALSE;
  CKXMenu& menu = *m_pMenu;
  for (UINT id : {static_cast<UINT>(ID_CIRCLE_COLOR), static_cast<UINT>(ID_LINE_THICKNESS)}) {
    CKXMenu* popup = nullptr;
    // A popup that could not be filled never reaches the menu and is deleted here.
    if (FillPopup(id, popup)) menu.AppendPopup(popup, KXMenuTextFromResource(id));
    else delete popup;
    menu.AppendTextItem(MF_SEPARATOR);
  }
  for (UINT id : std::initializer_list<UINT>{ID_CIRCLE_CLEAN, ID_CIRCLE_HAND_DRAWN}) menu.AppendTextItem(0, id, KXMenuTextFromResource(id));
  menu.RemoveExtraSeparators();
  return TRUE;
}

BOOL CPotatoeReserve::OnCommand(UINT nID) {
  CWaitCursor wait;
  if (IsCirclePopup(nID)) {
    // Recorded before the popup opens, because the pick made in it needs this to be understood.
    // FALSE is returned below since opening a popup changes nothing in the drawing.
    m_nPendingFillInCommand = nID;
    CKXMenu* popup = nullptr;
    if (FillPopup(nID, popup)) FrameTrackMenuUnderToolbarButton(nID, popup);
    std::unique_ptr<CKXMenu> owned(popup);
    if (owned) owned->DestroyAll();
    return FALSE;
  }
  if (IsPick(nID)) {
    const int n = static_cast<int>(nID - KX_FIRST_AUTO_COMMAND);
    BOOL changed = FALSE;
    if (m_nPendingFillInCommand == ID_CIRCLE_COLOR) {
      if (n < kColourEntries && n != m_Color && n != kNoColourEntry) m_Color = n, changed = TRUE;
    } else if (m_nPendingFillInCommand == ID_LINE_THICKNESS) {
      // Offsets count from the thinnest line: with a first thickness of 2, offset 1 means 3.
      // Picking the current value, or one past the end, changes nothing.
      if (n < kLineThicknesses && n + kFirstLineThickness != m_Thickness)
        m_Thickness = n + kFirstLineThickness, changed = TRUE;
    } else {
      return FALSE;
    }
    if (m_pDocument) m_pDocument->UpdateViewsAndBars(nullptr, HINT_RESERVE, this);
    return changed;
  }
  if (nID == ID_CIRCLE_CLEAN || nID == ID_CIRCLE_HAND_DRAWN) {
    const BOOL circle = nID == ID_CIRCLE_CLEAN;
    // Compared as truth values, because an archive can leave a non-zero number other than 1 in
    // m_bIsCircle.
    if ((m_bIsCircle != 0) == (circle != 0)) return FALSE;
    m_bIsCircle = circle;
    InvalidateInViews();
    return TRUE;
  }
  return FALSE;
}

void CPotatoeReserve::OnUpdateCommandUI(CCmdUI* pCmdUI) {
  if (!pCmdUI) return;
  const UINT id = pCmdUI->m_nID;
  if (IsPick(id)) {
    auto* menu = dynamic_cast<CKXMenu*>(pCmdUI->m_pMenu);
    if (!menu || !IsCirclePopup(menu->m_nMenuId)) return;
    // Updating a popup's items also records that popup. A pick from the context menu depends on
    // this, since there OnCommand never saw the popup's own id.
    m_nPendingFillInCommand = menu->m_nMenuId;
    const int n = static_cast<int>(id - KX_FIRST_AUTO_COMMAND);
    pCmdUI->Enable(TRUE);
    pCmdUI->SetCheck(menu->m_nMenuId == ID_CIRCLE_COLOR ? n == m_Color : n + kFirstLineThickness == m_Thickness);
    return;
  }
  if (IsCirclePopup(id)) {
    pCmdUI->Enable(TRUE);
  } else if (id == ID_CIRCLE_CLEAN || id == ID_CIRCLE_HAND_DRAWN) {
    pCmdUI->Enable(TRUE);
    pCmdUI->SetRadio(id == ID_CIRCLE_CLEAN ? m_bIsCircle != 0 : m_bIsCircle == 0);
  }
}

/*
 * Draws a straight or curved arrow with optional heads inside a rectangle, and handles its
 * archive, settings, menus and commands. Commands and loaded data set a few integer members;
 * ComputeGeometry turns these and the rectangle into points, and DoDrawings paints the points.
 * m_ArrowPosition holds the two heads as bits and is mirrored by m_bStartHead and m_bFinishHead,
 * so code that changes one side must update the other. The popups share one range of pick
 * commands, and m_nPendingFillInCommand remembers which popup a pick belongs to.
 */
#include "ArrowReserve.h"

#include <cmath>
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
#include "Utilities.h"

IMPLEMENT_SERIAL(CArrowReserve, CRectReserve, VERSIONABLE_SCHEMA | 2)

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kColourEntries = 40;

bool IsArrowPopup(UINT nID) { return nID == ID_ARROW_COLOR || nID == ID_LINE_THICKNESS || nID == ID_ARROW_HEAD; }
// The colour, thickness and head popups all use these 1000 ids, so an id gives only the position
// in a popup and not which popup it came from.
bool IsPick(UINT nID) { return nID >= KX_FIRST_AUTO_COMMAND && nID <= KX_FIRST_AUTO_COMMAND + 999; }

struct TRadio {
  UINT nID;
  int CArrowReserve::*pField;
  int nValue;
};
constexpr TRadio kRadios[] = {
    {ID_ARROW_HORIZONTAL, &CArrowReserve::m_Orientation, 1},  {ID_ARROW_VERTICAL, &CArrowReserve::m_Orientation, 0},
    {ID_ARROW_UP_DIAGONAL, &CArrowReserve::m_Orientation, 2}, {ID_ARROW_DOWN_DIAGONAL, &CArrowReserve::m_Orientation, 3},
    {ID_ARROW_FLAT, &CArrowReserve::m_KindOfArrow, 0},        {ID_ARROW_CURVED_UP, &CArrowReserve::m_KindOfArrow, 1},
    {ID_ARROW_CURVED_DOWN, &CArrowReserve::m_KindOfArrow, 2},
};

const TRadio* FindRadio(UINT nID) {
  for (const TRadio& r : kRadios)
    if (r.nID == nID) return &r;
  return nullptr;
}

int Trunc(double v) { return SaturatedLong(v); }

// The point at distance L from e in direction phi. Angles run counter-clockwise while y grows
// downwards, hence the minus signs: from (100, 50) with L 20 and phi 90 degrees the wing ends 20
// above, at y 30.
POINT Wing(POINT e, double L, double phi) {
  return POINT{static_cast<LONG>(Trunc(e.x + L * std::cos(-phi))), static_cast<LONG>(Trunc(e.y + L * std::sin(-phi)))};
}

}  // namespace

CArrowReserve::CArrowReserve() { InitDefaults(); }

CArrowReserve::CArrowReserve(CView* pView, const CRect& rect, int nBankPosition)
    : CRectReserve(pView, rect, nBankPosition) {
  InitDefaults();
}

void CArrowReserve::InitDefaults() {
  m_KindOfArrow = 1;
  m_Orientation = 1;
  m_KindOfHead = 0;
  m_ArrowPosition = 2;
  m_bStartHead = FALSE;
  m_bFinishHead = TRUE;
  m_Thickness = 3;
  m_Color = 32;
  m_nToolbarId = IDR_ARROW_TOOLBAR;
  m_nSettingsSectionId = IDS_ARROW_SECTION;
  m_bFrameLeft = m_bFrameTop = m_bFrameRight = m_bFrameBottom = FALSE;
  m_bActivatable = TRUE;
  m_bZScale = FALSE;
  // The next free place too when the user asks for automatic placement; moved onto a study at will.
  m_bAutoPlacement = TRUE;
}

// The order matters: InitDefaults overwrites part of what CopyTo brought over, the frame sides
// included, so the arrow's own fields and the frame are copied after it. m_bActivatable, m_bZScale
// and m_bAutoPlacement are not copied again and keep their defaults in the clone. The caller
// receives a new object to own.
CReserve* CArrowReserve::Clone() const {
  auto* p = new CArrowReserve;
  CopyTo(*p);
  p->InitDefaults();
  p->m_KindOfArrow = m_KindOfArrow;
  p->m_Orientation = m_Orientation;
  p->m_KindOfHead = m_KindOfHead;
  p->m_ArrowPosition = m_ArrowPosition;
  p->m_bStartHead = m_bStartHead;
  p->m_bFinishHead = m_bFinishHead;
  p->m_Thickness = m_Thickness;
  p->m_Color = m_Color;
  p->m_bFrameLeft = m_bFrameLeft;
  p->m_bFrameTop = m_bFrameTop;
  p->m_bFrameRight = m_bFrameRight;
  p->m_bFrameBottom = m_bFrameBottom;
  return p;
}

// Bit 0 is the head at the start and bit 1 the head at the finish, so 3 shows both and 0 none.
// Values outside 0 to 3 become 2, the finish head alone.
void CArrowReserve::SetArrowPosition(int nPosition) {
  if (nPosition < 0 || nPosition > 3) nPosition = 2;
  m_ArrowPosition = nPosition;
  m_bStartHead = (nPosition & 1) != 0;
  m_bFinishHead = (nPosition & 2) != 0;
}

// ---- drawing ----

TArrowGeometry CArrowReserve::ComputeGeometry(int left, int top, int right, int bottom, int t) const {
  // Works in four steps: ends and control points from the rectangle, head length and angles, a
  // shift of the ends to make room for the wings, then the heads and the shortened line.
  TArrowGeometry g;
  const int W = right - left, H = bottom - top;
  const int cx = (left + right) / 2, cy = (top + bottom) / 2;
  auto P = [](int x, int y) { return POINT{static_cast<LONG>(x), static_cast<LONG>(y)}; };
  POINT A{}, B{};
  // A is the start and B the finish. Orientation 0 runs upwards, 2 and 3 along the diagonals from
  // left to right; any other value draws as horizontal.
  switch (m_Orientation) {
    case 0: A = P(cx, bottom), B = P(cx, top); break;
    case 2: A = P(left, bottom), B = P(right, top); break;
    case 3: A = P(left, top), B = P(right, bottom); break;
    default: A = P(left, cy), B = P(right, cy); break;
  }
  // A flat arrow keeps both control points at the centre, which makes the head angles below follow
  // the straight line.
  POINT C1 = P(cx, cy), C2 = P(cx, cy);
  const bool up = m_KindOfArrow == 1, down = m_KindOfArrow == 2;
  if (up || down) {
    switch (m_Orientation) {
      case 0:
        C1 = up ? P(right - W / 4, bottom - H / 4) : P(left + W / 4, bottom - H / 4);
        C2 = up ? P(right - W / 4, top + H / 4) : P(left + W / 4, top + H / 4);
        break;
      case 2:
        C1 = up ? P(left + W / 8, bottom - H / 2) : P(left + W / 2, bottom - H / 8);
        C2 = up ? P(right - W / 2, top + H / 8) : P(right - W / 8, bottom - H / 2);
        break;
      case 3:
        C1 = up ? P(left + W / 2, top + H / 8) : P(left + W / 8, top + H / 2);
        C2 = up ? P(right - W / 8, bottom - H / 2) : P(right - W / 2, bottom - H / 8);
        break;
      default:
        C1 = up ? P(left + W / 4, top + H / 4) : P(left + W / 4, bottom - H / 4);
        C2 = up ? P(right - W / 4, top + H / 4) : P(right - W / 4, bottom - H / 4);
        break;
    }
  }
  // An eighth of the diagonal, held between 3t + 5 and 10t. A 300 x 400 rectangle gives 62.5,
  // which thickness 3 cuts to 30; its lower limit would be 14.
  double L = std::sqrt(static_cast<double>(W) * W + static_cast<double>(H) * H) * 0.125;
  if (L < 3.0 * t + 5) L = 3.0 * t + 5;
  else if (L > 10.0 * t) L = 10.0 * t;
  // The angles point from each tip back along the curve, towards its control point, and the wings
  // open 30 degrees to either side. y is negated because it grows downwards.
  const double a1 = -std::atan2(static_cast<double>(C1.y - A.y), static_cast<double>(C1.x - A.x));
  const double a2 = -std::atan2(static_cast<double>(C2.y - B.y), static_cast<double>(C2.x - B.x));
  const double p1 = a1 + kPi / 6, m1 = a1 - kPi / 6, p2 = a2 + kPi / 6, m2 = a2 - kPi / 6;
  // A wing that would leave the rectangle past the arrow's end pushes the tip inwards by the
  // overshoot. With L 30 and p1 at 100 degrees in the horizontal case, L * cos(p1) is about -5.2,
  // so A.x moves 5 to the right. Both ends shift whether or not their head is shown, so switching
  // a head leaves A and B in place.
  switch (m_Orientation) {
    case 0:
      if (p1 > kPi) A.y -= Trunc(L * std::sin(-p1));
      else if (m1 < 0) A.y -= Trunc(L * std::sin(-m1));
      if (p2 > 0) B.y += Trunc(L * std::sin(p2));
      else if (m2 < -kPi) B.y += Trunc(L * std::sin(m2));
      break;
    case 2:
      if (m1 < 0) A.y += Trunc(L * std::sin(m1));
      else if (p1 > kPi / 2) A.x -= Trunc(L * std::cos(p1));
      if (m2 < -kPi) B.y += Trunc(L * std::sin(m2));
      else if (p2 > -kPi / 2) B.x -= Trunc(L * std::cos(p2));
      break;
    case 3:
      if (p1 > 0) A.y += Trunc(L * std::sin(p1));
      else if (m1 < -kPi / 2) A.x -= Trunc(L * std::cos(m1));
      if (p2 > kPi) B.y += Trunc(L * std::sin(p2));
      else if (m2 < kPi / 2) B.x -= Trunc(L * std::cos(m2));
      break;
    default:
      if (p1 > kPi / 2 && up) A.x -= Trunc(L * std::cos(p1));
      else if (m1 < -kPi / 2 && down) A.x -= Trunc(L * std::cos(m1));
      // The up and down tests are needed because atan2 jumps at 180 degrees. A flat arrow has a2 =
      // -180, so m2 = -210 would pass the test against 90, and its negative cosine would push B.x
      // out to the right.
      if (p2 > -kPi / 2 && down) B.x -= Trunc(L * std::cos(p2));
      else if (m2 < kPi / 2 && up) B.x -= Trunc(L * std::cos(m2));
      break;
  }
  g.A = A, g.B = B, g.C1 = C1, g.C2 = C2, g.dHeadLength = L;
  // Point 3 repeats point 0, so the first three points draw an open head or a polygon and all four
  // a closed outline.
  g.headA[0] = g.headA[3] = Wing(A, L, p1);
  g.headA[1] = A;
  g.headA[2] = Wing(A, L, m1);
  g.headB[0] = g.headB[3] = Wing(B, L, p2);
  g.headB[1] = B;
  g.headB[2] = Wing(B, L, m2);
  g.lineA = A, g.lineB = B;
  // Closed heads: the line stops at the head's base.
  if (m_KindOfHead == 1 || m_KindOfHead == 2) {
    // Halfway between the wing ends. A thick line drawn on to the tip would show beyond the point
    // of the head.
    auto base = [](const POINT* h) { return POINT{(h[0].x + h[2].x) / 2, (h[0].y + h[2].y) / 2}; };
    if (m_ArrowPosition & 1) g.lineA = base(g.headA);
    if (m_ArrowPosition & 2) g.lineB = base(g.headB);
  }
  return g;
}

void CArrowReserve::DoDrawings(CDC* pDC, int left, int top, int right, int bottom) {
  if (!pDC) return;
  int t = m_Thickness;
  if (pDC->IsPrinting()) {
    if (!m_bPrintable) return;
    const CRect r = ScaleRectToDeviceDpi(pDC, left, top, right, bottom);
    left = r.left, top = r.top, right = r.right, bottom = r.bottom;
    // The pen grows with the printer's resolution as the rectangle does: at six times the
    // screen's, thickness 3 becomes 18.
    t = MulDiv(m_Thickness, pDC->GetDeviceCaps(LOGPIXELSY), kScreenPixelsPerInch);
  }
  const TArrowGeometry g = ComputeGeometry(left, top, right, bottom, t);
  const COLORREF colour = GetStandardColor(m_Color);
  CPen pen(PS_SOLID, t, colour);
  CBrush brush(colour);
  CPen* oldPen = pDC->SelectObject(&pen);
  CBrush* oldBrush = pDC->SelectObject(&brush);
  const int oldMode = pDC->SetBkMode(TRANSPARENT);
  // Kind 0 is an open V, 1 a closed outline, and any other value a filled triangle.
  auto head = [&](const POINT* h) {
    if (m_KindOfHead == 0) pDC->Polyline(h, 3);
    else if (m_KindOfHead == 1) pDC->Polyline(h, 4);
    else pDC->Polygon(h, 3);
  };
  if (m_ArrowPosition & 1) head(g.headA);
  if (m_ArrowPosition & 2) head(g.headB);
  if (m_KindOfArrow == 0) {
    pDC->MoveTo(g.lineA.x, g.lineA.y);
    pDC->LineTo(g.lineB.x, g.lineB.y);
  } else {
    const POINT curve[4] = {g.lineA, g.C1, g.C2, g.lineB};
    pDC->PolyBezier(curve, 4);
  }
  // The old objects go back before pen and brush are destroyed, as a GDI object must not be
  // deleted while selected.
  pDC->SetBkMode(oldMode);
  pDC->SelectObject(oldBrush);
  pDC->SelectObject(oldPen);
}

// ---- archive ----

void CArrowReserve::Serialize(CArchive& ar) {
  // Both branches must keep the same order: base class tag, base data, six LONGs, then 64 reserved
  // bytes.
  if (ar.IsStoring()) {
    ar.SerializeClass(RUNTIME_CLASS(CRectReserve));
    CRectReserve::Serialize(ar);
    ar << static_cast<LONG>(m_Thickness) << static_cast<LONG>(m_Color) << static_cast<LONG>(m_KindOfArrow)
       << static_cast<LONG>(m_Orientation) << static_cast<LONG>(m_ArrowPosition) << static_cast<LONG>(m_KindOfHead);
    model_archive::WriteZeros(ar, 64);
    return;
  }
  const UINT schema = ReadSchemaAndBaseTag(ar, kSchema, RUNTIME_CLASS(CRectReserve));
  CRectReserve::Serialize(ar);
  LONG v[6] = {};
  for (LONG& x : v) ar >> x;
  // Schema 1 ends after the six values; skipping there would eat into the data that follows.
  if (schema >= 2) model_archive::SkipBytes(ar, 64, CArchiveException::endOfFile);
  m_Thickness = static_cast<int>(v[0]);
  int colour = static_cast<int>(v[1]);
  RemapLegacyColorIndex(colour);
  m_Color = colour;
  m_KindOfArrow = static_cast<int>(v[2]);
  m_Orientation = static_cast<int>(v[3]);
  // The head flags are not stored, so they are derived again from the position.
  SetArrowPosition(static_cast<int>(v[4]));
  m_KindOfHead = static_cast<int>(v[5]);
}

// ---- settings ----

void CArrowReserve::SaveSettings(BOOL bFullPath, const CString& strProfile) {
  SaveSettingsOf(*this, TRUE, GetProfileFirstKey(bFullPath, strProfile));
}

BOOL CArrowReserve::LoadSettings(BOOL bFullPath, const CString& strProfile) {
  return LoadSettingsOf(*this, TRUE, GetProfileFirstKey(bFullPath, strProfile));
}

// Serves saving and loading alike. Without an m_Color entry it returns FALSE before any of the
// arrow's own values are exchanged.
BOOL CArrowReserve::ExchangeSettings(CSettingsExchange& x) {
  if (!CRectReserve::ExchangeSettings(x) || !x.Has(u"m_Color")) return FALSE;
  using X = CSettingsExchange;
  x.Int(u"m_Color", m_Color, 32);
  x.Int(u"m_Thickness", m_Thickness, 3);
  // A shape no menu offers leaves the frame's own.
  x.Int(u"m_KindOfHead", m_KindOfHead, 0, X::InRange(0, 2), X::kKeepMember);
  x.Int(u"m_Orientation", m_Orientation, 1, X::InRange(0, 3), X::kKeepMember);
  // The position sets the heads too, but only when one is read.
  int position = x.IsSaving() ? m_ArrowPosition : -1;
  x.Int(u"m_ArrowPosition", position, 0, X::InRange(0, 3), X::kKeepMember);
  // -1 lies outside 0 to 3, so it still being there means that no usable position was read and the
  // heads stay as they are.
  if (x.IsLoading() && position >= 0) SetArrowPosition(position);
  x.Int(u"m_KindOfArrow", m_KindOfArrow, 1, X::InRange(0, 2), X::kKeepMember);
  return TRUE;
}

void CArrowReserve::DeleteSettings(const CString& strProfile) {
  DeleteSettingsKey(GetProfileFirstKey(FALSE, strProfile));
}

// ---- commands ----

void CArrowReserve::ShowPropertiesBar() { FrameShowStudyToolbar(this); }

// pMenu is set before the filling, so the caller owns a menu even when FALSE comes back. Any
// command other than colour and thickness gets the head menu.
BOOL CArrowReserve::FillPopup(UINT nCommand, CKXMenu*& pMenu) const {
  if (nCommand == ID_ARROW_COLOR) {
    auto* colours = new CKXColorMenu;
    pMenu = colours;
    return colours->Fill(-1, 8, TRUE, FALSE, ID_ARROW_COLOR);
  }
  pMenu = new CKXMenu;
  return nCommand == ID_LINE_THICKNESS ? FillThicknessMenu(*pMenu, nCommand) : FillArrowHeadMenu(*pMenu, nCommand);
}

BOOL CArrowReserve::BuildContextMenu() {
  if (!m_pMenu) return FALSE;
  m_pMenu->DestroyAll();
  if (!m_pMenu->CreatePopupMenu()) return FALSE;
  CKXMenu& menu = *m_pMenu;
  for (UINT id : {static_cast<UINT>(ID_ARROW_COLOR), static_cast<UINT>(ID_LINE_THICKNESS), static_cast<UINT>(ID_ARROW_HEAD)}) {
    CKXMenu* popup = nullptr;
    if (FillPopup(id, popup)) menu.AppendPopup(popup, KXMenuTextFromResource(id));
    else delete popup;
    // Added even when the popup failed, so separators can end up side by side;
    // RemoveExtraSeparators tidies that at the end.
    menu.AppendTextItem(MF_SEPARATOR);
  }
  for (UINT id : std::initializer_list<UINT>{ID_ARROW_HORIZONTAL, ID_ARROW_VERTICAL, ID_ARROW_UP_DIAGONAL, ID_ARROW_DOWN_DIAGONAL, 0u,
                  ID_ARROW_START_HEAD, ID_ARROW_FINISH_HEAD, 0u, ID_ARROW_FLAT, ID_ARROW_CURVED_UP,
                  ID_ARROW_CURVED_DOWN}) {
    if (id == 0) menu.AppendTextItem(MF_SEPARATOR);
    else menu.AppendTextItem(0, id, KXMenuTextFromResource(id));
  }
  menu.RemoveExtraSeparators();
  return TRUE;
}

// n is the position in the popup, counted from 0; for thickness, n = 2 means kFirstLineThickness +
// 2. The result is TRUE only if a member changed, but the views are updated for a repeated or
// out-of-range pick too.
BOOL CArrowReserve::Pick(UINT nPopup, int n) {
  BOOL changed = FALSE;
  switch (nPopup) {
    case ID_ARROW_COLOR:
      if (n >= 0 && n < kColourEntries && n != m_Color && n != kNoColourEntry) m_Color = n, changed = TRUE;
      break;
    case ID_LINE_THICKNESS:
      if (n >= 0 && n < kLineThicknesses && n + kFirstLineThickness != m_Thickness)
        m_Thickness = n + kFirstLineThickness, changed = TRUE;
      break;
    case ID_ARROW_HEAD:
      if (n >= 0 && n <= 2 && n != m_KindOfHead) m_KindOfHead = n, changed = TRUE;
      break;
    default: return FALSE;
  }
  if (m_pDocument) m_pDocument->UpdateViewsAndBars(nullptr, HINT_RESERVE, this);
  return changed;
}

BOOL CArrowReserve::OnCommand(UINT nID) {
  CWaitCursor wait;
  if (IsArrowPopup(nID)) {
    // Set before the menu is shown, since the pick arrives as a separate command and is resolved
    // through this member. Opening a popup changes nothing itself, hence the FALSE below.
    m_nPendingFillInCommand = nID;
    CKXMenu* popup = nullptr;
    if (FillPopup(nID, popup)) FrameTrackMenuUnderToolbarButton(nID, popup);
    // Takes the menu over whether or not the filling succeeded.
    std::unique_ptr<CKXMenu> owned(popup);
    if (owned) owned->DestroyAll();
    return FALSE;
  }
  if (IsPick(nID)) return Pick(m_nPendingFillInCommand, static_cast<int>(nID - KX_FIRST_AUTO_COMMAND));
  switch (nID) {
    case ID_ARROW_START_HEAD:
      m_bStartHead = !m_bStartHead;
      // Rebuilds the bits from the flags: switching the start head on beside a finish head gives 1
      // + 2 = 3.
      m_ArrowPosition = (m_bStartHead ? 1 : 0) + (m_bFinishHead ? 2 : 0);
      InvalidateInViews();
      return TRUE;
    case ID_ARROW_FINISH_HEAD:
      m_bFinishHead = !m_bFinishHead;
      m_ArrowPosition = (m_bStartHead ? 1 : 0) + (m_bFinishHead ? 2 : 0);
      InvalidateInViews();
      return TRUE;
    default: break;
  }
  if (const TRadio* r = FindRadio(nID)) {
    if (this->*(r->pField) == r->nValue) return FALSE;
    this->*(r->pField) = r->nValue;
    InvalidateInViews();
    return TRUE;
  }
  return FALSE;
}

void CArrowReserve::OnUpdateCommandUI(CCmdUI* pCmdUI) {
  if (!pCmdUI) return;
  const UINT id = pCmdUI->m_nID;
  if (IsPick(id)) {
    // A pick outside the three arrow popups is left untouched, so other menus using the same ids
    // keep their own state.
    auto* menu = dynamic_cast<CKXMenu*>(pCmdUI->m_pMenu);
    if (!menu || !IsArrowPopup(menu->m_nMenuId)) return;
    // The popup being shown is the one its pick will answer.
    m_nPendingFillInCommand = menu->m_nMenuId;
    const int n = static_cast<int>(id - KX_FIRST_AUTO_COMMAND);
    pCmdUI->Enable(TRUE);
    // These comparisons mirror how Pick turns n into a value; a change to one needs the same
    // change in the other.
    switch (menu->m_nMenuId) {
      case ID_ARROW_COLOR: pCmdUI->SetCheck(n == m_Color); break;
      case ID_LINE_THICKNESS: pCmdUI->SetCheck(n + kFirstLineThickness == m_Thickness); break;
      default: pCmdUI->SetCheck(n == m_KindOfHead); break;
    }
    return;
  }
  if (IsArrowPopup(id)) {
    pCmdUI->Enable(TRUE);
    return;
  }
  if (id == ID_ARROW_START_HEAD || id == ID_ARROW_FINISH_HEAD) {
    pCmdUI->Enable(TRUE);
    pCmdUI->SetCheck(id == ID_ARROW_START_HEAD ? m_bStartHead : m_bFinishHead);
    return;
  }
  if (const TRadio* r = FindRadio(id)) {
    pCmdUI->Enable(TRUE);
    pCmdUI->SetRadio(this->*(r->pField) == r->nValue);
  }
}

/*
 * Builds menus whose items are owner-drawn: the item data of an added item points to a TPopupDesc,
 * and the menu's measure and draw requests are passed on to that descriptor. CKXMenu clones the
 * descriptors it is given, so callers keep theirs, and it owns the clones in m_items, the attached
 * child menus in m_submenus and the icons in m_ownedIcons. A menu handle must exist before items
 * are added, and DestroyAll releases everything before a rebuild. Lookups by command or position
 * go through FindPosition and GetMenuItemDesc, which turn a menu entry back into its descriptor.
 * The menu keeps a second copy of the text, so a change to a descriptor's text has to be followed
 * by KeepItemText.
 */
#include "KXMenu.h"

#include <algorithm>
#include <cwctype>
#include <map>
#include <utility>

#include "DIB.h"
#include "DC.h"
#include "GdiObject.h"
#include "KXDrawing.h"
#include "KXPalette.h"
#include "KXToolBar.h"
#include "MessageBoxes.h"
#include "NumbersPrefs.h"
#include "StandardColors.h"
#include "ToolBar.h"
#include "TranslationServices.h"
#include "Resources.h"
#include "WinApp.h"

IMPLEMENT_DYNAMIC(TPopupDesc, CObject)
IMPLEMENT_DYNAMIC(CKXMenuItem, TPopupDesc)
IMPLEMENT_DYNAMIC(CKXFillinMenuItem, TPopupDesc)
IMPLEMENT_DYNAMIC(CKXMenu, CMenu)

namespace {

// Width in pixels of the strip at the left of an item that holds its icon or check mark; item text
// starts at 30, six pixels to the right of it.
constexpr int kStrip = 24;
// The metrics record without its last field, as programs written for older systems ask for it.
constexpr UINT kNonClientMetricsSize = 500;

// The colours are worked out from the system colours at every call, so a change of the desktop's
// scheme shows at the next drawing without any cache to refresh.
COLORREF MenuBackground() { return DarkenColour(0.02, ::GetSysColor(COLOR_WINDOW)); }
COLORREF StripColour() { return LightenColour(0.25, ::GetSysColor(COLOR_BTNFACE)); }
COLORREF SelectionFill() { return LightenColour(0.75, ::GetSysColor(COLOR_HIGHLIGHT)); }
// Based on the selection fill rather than on the system colour, so a change to that fill carries
// over to checked items.
COLORREF CheckedBackground() { return LightenColour(0.6, SelectionFill()); }
COLORREF CheckSquare() { return LightenColour(0.5, ::GetSysColor(COLOR_HIGHLIGHT)); }

// Either bit counts, since an item may be disabled without being greyed.
bool Disabled(const DRAWITEMSTRUCT* d) { return (d->itemState & (ODS_GRAYED | ODS_DISABLED)) != 0; }

// The menu font of the system metrics: items are measured and drawn with the same font.
bool MenuLogFont(LOGFONT& lf) {
  NONCLIENTMETRICS ncm{};
  // The system call refuses a record size it does not know, so the same value goes into the record
  // and into the call.
  ncm.cbSize = kNonClientMetricsSize;
  if (!SystemParametersInfo(SPI_GETNONCLIENTMETRICS, ncm.cbSize, &ncm, 0)) return false;
  lf = ncm.lfMenuFont;
  return true;
}

// Selects the menu font into a device context for the life of the object.
class CMenuFontSelection {
 public:
  // When the font cannot be had, m_pOld stays null and the text is drawn in whatever font the
  // context already has.
  explicit CMenuFontSelection(CDC* pDC) : m_pDC(pDC) {
    LOGFONT lf{};
    if (MenuLogFont(lf) && m_font.CreateFontIndirect(&lf)) m_pOld = m_pDC->SelectObject(&m_font);
  }
  ~CMenuFontSelection() {
    // The old font goes back before m_font is destroyed, because members are destroyed after this
    // body and GDI does not delete a font properly while it is selected.
    if (m_pOld) m_pDC->SelectObject(m_pOld);
  }
  // A copy would put the old font back a second time.
  CMenuFontSelection(const CMenuFontSelection&) = delete;
  CMenuFontSelection& operator=(const CMenuFontSelection&) = delete;

 private:
  CDC* m_pDC;
  CFont m_font;
  CFont* m_pOld = nullptr;
};

}  // namespace

// Takes the part after the first line feed: "Opens a file\nOpen" gives "Open", and a string
// without a line feed is used whole.
CString KXMenuTextFromResource(UINT nID) {
  CString s = LoadStringById(nID);
  int nl = s.Find(u'\n');
  return nl >= 0 ? s.Mid(nl + 1) : s;
}

// ---------------------------------------------------------------------------------------------
// TPopupDesc

TPopupDesc::TPopupDesc(const TPopupDesc& o)
    : CObject(),
      m_nKind(o.m_nKind),
      m_strText(o.m_strText),
      m_nValue(o.m_nValue),
      m_dNumber(o.m_dNumber),
      m_nCommandId(o.m_nCommandId),
      m_pOwner(nullptr),
      m_hIcon(o.m_hIcon),
      m_pPalette(o.m_pPalette) {}

// Icon handles are the drawing layer's shared icons (it has no per-copy icon objects yet), so the
// descriptor neither duplicates nor destroys them.
TPopupDesc::~TPopupDesc() = default;

void TPopupDesc::SetIcon(HICON hIcon) { m_hIcon = hIcon; }

// The clone has no owner yet, so whoever puts it into a menu must set m_pOwner. It shares the icon
// handle and the palette pointer with the original.
TPopupDesc* TPopupDesc::Clone() const { return new TPopupDesc(*this); }

// Measures in a memory context of its own, so the caller's context keeps its font. If any step
// fails, the result is width 0 and height 12, and MeasureItem still applies its minimum sizes.
CSize TPopupDesc::GetTextExtent(CDC* pDC) {
  LOGFONT lf{};
  if (!MenuLogFont(lf)) return CSize(0, 12);
  CDC mem;
  if (!mem.CreateCompatibleDC(pDC)) return CSize(0, 12);
  CFont font;
  if (!font.CreateFontIndirect(&lf)) return CSize(0, 12);
  CFont* old = mem.SelectObject(&font);
  CString text = m_strText;
  // The tab between the command and its shortcut is measured as one space; DrawTextItem later
  // splits the text there.
  text.Replace(u'\t', u' ');
  CSize sz = mem.GetTextExtent(text, text.GetLength());
  // The height comes from the alphabet, not from the item's own text, so text items are equally
  // high even when their text is empty.
  CSize alpha = mem.GetTextExtent(u"ABCDEFGHIJKLMNOPQRSTUVWXYZ", 26);
  mem.SelectObject(old);
  return CSize(sz.cx, std::abs(alpha.cy) + 6);
}

// The sizes have to agree with the margins used by the drawing methods below; a kind without a
// case leaves the caller's values as they were.
void TPopupDesc::MeasureItem(LPMEASUREITEMSTRUCT lpMIS) {
  if (!lpMIS) return;
  // fixedW is added to the text width while fixedH is only a minimum. With (54, 24), a text 80
  // wide in a font 16 high measures 16 + 6 = 22 and gives an item of 134 by 24.
  auto text = [&](int fixedW, int fixedH) {
    HDC screen = ::GetDC(nullptr);
    CSize sz = GetTextExtent(CDC::FromHandle(screen));
    ::ReleaseDC(nullptr, screen);
    lpMIS->itemWidth = static_cast<UINT>(fixedW + sz.cx);
    lpMIS->itemHeight = static_cast<UINT>(std::max(fixedH, static_cast<int>(sz.cy)));
  };
  switch (m_nKind) {
    case kPlainCell: lpMIS->itemWidth = 64; lpMIS->itemHeight = 30; break;
    case kText:
    case kNumeric:
    case kTextNoHilite:
    // 54 is the sum of the margins in DrawTextItem: 30 before the text and 24 after it.
    case kTextNoHilite2: text(54, 24); break;
    case kSwatch: lpMIS->itemWidth = 56; lpMIS->itemHeight = 26; break;
    case kPaletteCell:
    case kEmptyCell: lpMIS->itemWidth = 50; lpMIS->itemHeight = 40; break;
    // Zero width keeps a separator from widening the menu.
    case kSeparator: lpMIS->itemWidth = 0; lpMIS->itemHeight = 3; break;
    case kSubmenuTitle:
      // A title in a menu bar takes just the size of its text. In a popup, or without an owner, it
      // is measured like the text items around it.
      if (m_pOwner && !m_pOwner->m_bPopup)
        text(0, 0);
      else
        text(54, 24);
      break;
    default: break;
  }
}

void TPopupDesc::DrawItem(LPDRAWITEMSTRUCT lpDIS) {
  if (!lpDIS || !lpDIS->hDC) return;
  CDC* pDC = CDC::FromHandle(lpDIS->hDC);
  if (!pDC) return;
  // The painters change the text colour and background mode and leave them so; the saved state
  // undoes that for the next item.
  int saved = pDC->SaveDC();
  switch (m_nKind) {
    case kPlainCell:
    case kTextNoHilite:
    case kTextNoHilite2:
      // The bit is cleared in the caller's structure, so both the background and the icon square
      // are drawn as unselected.
      lpDIS->itemState &= ~ODS_SELECTED;
      DrawTextItem(lpDIS, this, pDC);
      break;
    case kText:
    case kNumeric: DrawTextItem(lpDIS, this, pDC); break;
    case kSwatch: DrawSwatch(lpDIS, this, pDC); break;
    case kPaletteCell: DrawPaletteCell(lpDIS, this, pDC); break;
    case kSeparator: DrawSeparator(lpDIS, this, pDC); break;
    case kSubmenuTitle: DrawBarTitle(lpDIS, this, pDC); break;
    default: break;
  }
  pDC->RestoreDC(saved);
}

// Has to run before the other painters, as it fills the whole item. A disabled item is not
// highlighted even when the selection is on it.
void TPopupDesc::DrawBackground(LPDRAWITEMSTRUCT lpDIS, CDC* pDC, bool bNeverSelected) {
  CRect rc(lpDIS->rcItem);
  bool selected = (lpDIS->itemState & ODS_SELECTED) && !Disabled(lpDIS) && !bNeverSelected;
  if (selected) {
    pDC->FillSolidRect(&rc, SelectionFill());
    COLORREF hl = ::GetSysColor(COLOR_HIGHLIGHT);
    pDC->Draw3dRect(&rc, hl, hl);
    // Leaving here keeps the strip from being painted, so the highlight spans the full width.
    return;
  }
  // A checked item is tinted over its whole row first; the strip then covers the left 24 pixels.
  pDC->FillSolidRect(&rc, (lpDIS->itemState & ODS_CHECKED) ? CheckedBackground() : MenuBackground());
  pDC->FillSolidRect(rc.left, rc.top, kStrip, rc.Height(), StripColour());
}

// An icon takes the place of the check mark, so a checked item with an icon shows its state
// through the frame and the background alone.
void TPopupDesc::DrawIconSquare(LPDRAWITEMSTRUCT lpDIS, CDC* pDC) {
  CRect rc(lpDIS->rcItem);
  CRect strip(rc.left, rc.top, rc.left + kStrip, rc.bottom);
  bool checked = (lpDIS->itemState & ODS_CHECKED) != 0;
  bool selected = (lpDIS->itemState & ODS_SELECTED) && !Disabled(lpDIS);
  if (m_hIcon) {
    CRect sq(strip.left + 2, strip.top + 2, strip.right - 1, strip.bottom - 1);
    int side = std::min(sq.Width(), sq.Height());
    // Centres the largest square that fits. For an item 40 high at the origin the space is 21 by
    // 37, so the side is 21 and the top moves from 2 to 2 + 8 = 10.
    sq = CRect(sq.left + (sq.Width() - side) / 2, sq.top + (sq.Height() - side) / 2, 0, 0);
    sq.right = sq.left + side;
    sq.bottom = sq.top + side;
    CPoint at = sq.TopLeft();
    // The icon of a selected item is lifted by one pixel up and to the left.
    if (selected) at.Offset(-1, -1);
    if (Disabled(lpDIS))
      pDC->DrawState(at, CSize(side, side), m_hIcon, DSS_DISABLED);
    else
      pDC->DrawIcon(at, m_hIcon);
  } else if (checked) {
    CRect sq = strip;
    sq.DeflateRect(1, 1);
    if (selected) pDC->FillSolidRect(&sq, CheckSquare());
    // The check mark, centred; grey when disabled.
    COLORREF c = Disabled(lpDIS) ? ::GetSysColor(COLOR_GRAYTEXT) : ::GetSysColor(COLOR_MENUTEXT);
    // The mark is seven pixels wide, hence the step of 3 to the left of the centre.
    int cx = sq.left + sq.Width() / 2 - 3, cy = sq.top + sq.Height() / 2 - 1;
    // Three columns going down and then four going up, each three pixels high, form the two
    // strokes of the mark.
    for (int k = 0; k < 3; ++k) pDC->FillSolidRect(cx + k, cy + k, 1, 3, c);
    for (int k = 0; k < 4; ++k) pDC->FillSolidRect(cx + 3 + k, cy + 1 - k, 1, 3, c);
  }
  if (checked) {
    CRect fr = strip;
    fr.DeflateRect(1, 1);
    COLORREF hl = ::GetSysColor(COLOR_HIGHLIGHT);
    pDC->Draw3dRect(&fr, hl, hl);
  }
}

// The text comes from pDesc and the icon from this object; DrawItem passes the same descriptor for
// both. With an empty text only the background and the icon square are drawn.
void TPopupDesc::DrawTextItem(LPDRAWITEMSTRUCT lpDIS, TPopupDesc* pDesc, CDC* pDC) {
  DrawBackground(lpDIS, pDC, false);
  DrawIconSquare(lpDIS, pDC);
  const CString& text = pDesc->m_strText;
  if (text.IsEmpty()) return;
  CRect rc(lpDIS->rcItem);
  // These margins add up to the 54 pixels that MeasureItem reserves; change both together or long
  // texts get cut.
  CRect rt(rc.left + 30, rc.top, rc.right - 24, rc.bottom);
  CMenuFontSelection font(pDC);
  pDC->SetBkMode(TRANSPARENT);
  pDC->SetTextColor(::GetSysColor(Disabled(lpDIS) ? COLOR_GRAYTEXT : COLOR_MENUTEXT));
  // "Copy\tCtrl+C" puts "Copy" at the left and "Ctrl+C" at the right of the same rectangle. Only
  // the first tab splits the text.
  int tab = text.Find(u'\t');
  CString left = tab >= 0 ? text.Left(tab) : text;
  pDC->DrawText(left, left.GetLength(), &rt, DT_LEFT | DT_SINGLELINE | DT_VCENTER);
  if (tab >= 0) {
    CString right = text.Mid(tab + 1);
    pDC->DrawText(right, right.GetLength(), &rt, DT_RIGHT | DT_SINGLELINE | DT_VCENTER);
  }
}

void TPopupDesc::DrawSeparator(LPDRAWITEMSTRUCT lpDIS, TPopupDesc*, CDC* pDC) {
  DrawBackground(lpDIS, pDC, true);
  CRect rc(lpDIS->rcItem);
  // The line starts where item text starts and lies at half the height; for the measured height of
  // 3 that is one pixel below the top. Only the top edge of this rectangle is drawn.
  CRect edge(rc.left + 30, rc.top + rc.Height() / 2, rc.right, rc.bottom);
  pDC->DrawEdge(&edge, EDGE_ETCHED, BF_TOP);
}

void TPopupDesc::DrawSwatch(LPDRAWITEMSTRUCT lpDIS, TPopupDesc* pDesc, CDC* pDC) {
  // A value of -1 stands for a cell without a colour: it is not highlighted and gets no square.
  DrawBackground(lpDIS, pDC, pDesc->m_nValue == -1);
  DrawIconSquare(lpDIS, pDC);
  if (pDesc->m_nValue == -1) return;
  CRect rc(lpDIS->rcItem);
  rc.DeflateRect(5, 5);
  // A cell of the measured 56 by 26 shrinks to 46 by 16, which gives half = 8 and a square of 16
  // pixels in the middle.
  int half = std::min(rc.Width(), rc.Height()) / 2;
  CPoint c = rc.CenterPoint();
  CRect sq(c.x - half, c.y - half, c.x + half, c.y + half);
  pDC->FillSolidRect(&sq, GetStandardColor(pDesc->m_nValue));
  pDC->Draw3dRect(&sq, RGB(0, 0, 0), RGB(0, 0, 0));
  if (pDesc->m_nValue == 7) {
    // Transparent: a checkerboard of 4-pixel cells inside the frame, black first.
    CRect in = sq;
    in.DeflateRect(1, 1);
    for (int y = in.top; y < in.bottom; y += 4)
      for (int x = in.left; x < in.right; x += 4) {
        bool black = (((x - in.left) / 4 + (y - in.top) / 4) % 2) == 0;
        // Cells at the right and bottom are trimmed so that they stay inside the frame: an inner
        // width of 14 is drawn as 4, 4, 4 and 2.
        pDC->FillSolidRect(x, y, std::min(4, static_cast<int>(in.right - x)), std::min(4, static_cast<int>(in.bottom - y)),
                           black ? RGB(0, 0, 0) : ::GetSysColor(COLOR_3DLIGHT));
      }
  }
}

void TPopupDesc::DrawPaletteCell(LPDRAWITEMSTRUCT lpDIS, TPopupDesc* pDesc, CDC* pDC) {
  DrawBackground(lpDIS, pDC, pDesc->m_nValue == -1);
  DrawIconSquare(lpDIS, pDC);
  // Without a palette the cell keeps just its background and icon square.
  if (pDesc->m_nValue == -1 || !pDesc->m_pPalette) return;
  CRect rc(lpDIS->rcItem);
  rc.left += kStrip;
  rc.DeflateRect(6, 6);
  CDIB ramp;
  if (!ramp.Create(250, 1, 8)) return;
  // Each pixel holds its own column number, 0 to 249, which fits in a byte. After the palette is
  // applied, this single row stretched over the cell shows the palette from its first entry to its
  // last.
  for (int i = 0; i < 250; ++i) *ramp.GetPixelAddress(i, 0) = static_cast<BYTE>(i);
  ApplyPaletteToDIB(250, pDesc->m_pPalette, &ramp);
  ramp.DrawInRect(pDC, rc.left, rc.top, rc.right, rc.bottom);
  pDC->Draw3dRect(&rc, RGB(0, 0, 0), RGB(0, 0, 0));
}

void TPopupDesc::DrawBarTitle(LPDRAWITEMSTRUCT lpDIS, TPopupDesc* pDesc, CDC* pDC) {
  // Decides between the two looks of a title: as an item of a popup it is drawn like text with an
  // arrow, in a menu bar as a centred word.
  if (!m_pOwner || m_pOwner->m_bPopup) {
    DrawTextItem(lpDIS, pDesc, pDC);
    // The arrow that tells a submenu from a command, at the right edge.
    const CRect rc(lpDIS->rcItem);
    const COLORREF colour = ::GetSysColor(Disabled(lpDIS) ? COLOR_GRAYTEXT : COLOR_MENUTEXT);
    const int x = rc.right - 12, cy = (rc.top + rc.bottom) / 2;
    // Four columns of 7, 5, 3 and 1 pixels make a triangle pointing right; it lies within the 24
    // pixels that DrawTextItem leaves free.
    for (int i = 0; i < 4; ++i) pDC->FillSolidRect(x + i, cy - 3 + i, 1, 7 - 2 * i, colour);
    return;
  }
  CRect rc(lpDIS->rcItem);
  // A disabled title must not look opened; the icon square drawn at the end sees the cleared bit
  // too.
  if (Disabled(lpDIS)) lpDIS->itemState &= ~ODS_SELECTED;
  bool selected = (lpDIS->itemState & ODS_SELECTED) != 0, hot = (lpDIS->itemState & ODS_HOTLIGHT) != 0;
  // An opened title gets dark lines at the left, top and right only. The bottom stays open, so the
  // title joins the menu dropped below it.
  if (selected && !hot) {
    pDC->FillSolidRect(&rc, ::GetSysColor(COLOR_BTNFACE));
    COLORREF dk = ::GetSysColor(COLOR_3DDKSHADOW);
    pDC->FillSolidRect(rc.left, rc.top, 1, rc.Height(), dk);
    pDC->FillSolidRect(rc.left, rc.top, rc.Width(), 1, dk);
    pDC->FillSolidRect(rc.right - 1, rc.top, 1, rc.Height(), dk);
  } else if (hot && !selected) {
    pDC->FillSolidRect(&rc, SelectionFill());
    COLORREF hl = ::GetSysColor(COLOR_HIGHLIGHT);
    pDC->Draw3dRect(&rc, hl, hl);
  } else {
    // If the query fails, flat stays FALSE and the classic menu colour is used.
    BOOL flat = FALSE;
    SystemParametersInfo(SPI_GETFLATMENU, 0, &flat, 0);
    pDC->FillSolidRect(&rc, ::GetSysColor(flat ? COLOR_MENUBAR : COLOR_MENU));
  }
  {
    CMenuFontSelection font(pDC);
    pDC->SetBkMode(TRANSPARENT);
    pDC->SetTextColor(::GetSysColor(Disabled(lpDIS) ? COLOR_GRAYTEXT : COLOR_MENUTEXT));
    pDC->DrawText(pDesc->m_strText, pDesc->m_strText.GetLength(), &rc, DT_CENTER | DT_SINGLELINE | DT_VCENTER);
  }
  // Called only when there is an icon, since a checked title without one would get a check mark
  // and frame over its centred text.
  if (m_hIcon) DrawIconSquare(lpDIS, pDC);
}

void CKXFillinMenuItem::MeasureItem(LPMEASUREITEMSTRUCT lpMIS) {
  if (!lpMIS) return;
  lpMIS->itemWidth = 64;
  // A negative height would turn into a huge one when cast to unsigned, so it is held at zero.
  lpMIS->itemHeight = static_cast<UINT>(std::max(m_nHeight, 0));
}

void CKXFillinMenuItem::DrawItem(LPDRAWITEMSTRUCT lpDIS) {
  if (!lpDIS || !lpDIS->hDC) return;
  CDC* pDC = CDC::FromHandle(lpDIS->hDC);
  if (!pDC) return;
  // Passing true keeps the filler from lighting up under the mouse, as it only evens out the
  // columns.
  DrawBackground(lpDIS, pDC, true);
}

// ---------------------------------------------------------------------------------------------
// CKXMenu

CKXMenu::CKXMenu() { m_submenus.InitHashTable(17); }

namespace {
// The item of the descriptor keeps its text in the menu too, so that the menu's string queries (and
// whoever lists the menu) read what the item draws.
void KeepItemText(CMenu* pMenu, const TPopupDesc* pDesc) {
  // A separator has no text to keep.
  if (!pDesc || pDesc->m_nKind == TPopupDesc::kSeparator) return;
  // Appended items are the last: looked at first.
  const int n = pMenu->GetMenuItemCount();
  for (int k = 0; k < n; ++k) {
    // With four items the order is 3, 0, 1, 2. An empty menu does not enter the loop, so there is
    // no division by zero.
    const int i = (n - 1 + k) % n;
    MENUITEMINFO mii{};
    mii.cbSize = sizeof(mii);
    mii.fMask = MIIM_DATA;
    // The item is recognised by its descriptor pointer, not by its id, since submenu entries have
    // no command id and ids may repeat.
    if (!pMenu->GetMenuItemInfo(static_cast<UINT>(i), &mii, TRUE) || mii.dwItemData != reinterpret_cast<ULONG_PTR>(pDesc))
      continue;
    CString text = pDesc->m_strText;
    MENUITEMINFO set{};
    set.cbSize = sizeof(set);
    // Only the string is set, so the owner-draw type, the state and the descriptor pointer of the
    // item stay as they are.
    set.fMask = MIIM_STRING;
    set.dwTypeData = text.GetBuffer();
    pMenu->SetMenuItemInfo(static_cast<UINT>(i), &set, TRUE);
    text.ReleaseBuffer();
    return;
  }
}
}  // namespace

CKXMenu::~CKXMenu() { DestroyAll(); }

void CKXMenu::DrawItem(LPDRAWITEMSTRUCT lpDIS) {
  if (!lpDIS) return;
  auto* d = reinterpret_cast<TPopupDesc*>(lpDIS->itemData);
  CDC* pDC = lpDIS->hDC ? CDC::FromHandle(lpDIS->hDC) : nullptr;
  if (!d || !pDC) return;
  // The context is saved here as well because a filler's own DrawItem does not save it.
  int saved = pDC->SaveDC();
  d->DrawItem(lpDIS);
  pDC->RestoreDC(saved);
}

void CKXMenu::MeasureItem(LPMEASUREITEMSTRUCT lpMIS) {
  if (!lpMIS) return;
  if (auto* d = reinterpret_cast<TPopupDesc*>(lpMIS->itemData)) d->MeasureItem(lpMIS);
}

// Empties the menu for the destructor and for the methods that rebuild it; a second call finds
// nothing left to do. Pointers to its descriptors or child menus held elsewhere are invalid
// afterwards.
BOOL CKXMenu::DestroyAll() {
  BOOL ok = TRUE;
  POSITION pos = m_submenus.GetStartPosition();
  while (pos) {
    UINT id;
    CKXMenu* sub;
    m_submenus.GetNextAssoc(pos, id, sub);
    // The child's destructor calls its own DestroyAll, so the whole tree below is released.
    delete sub;
  }
  m_submenus.RemoveAll();
  for (POSITION p = m_items.GetHeadPosition(); p;) delete m_items.GetNext(p);
  m_items.RemoveAll();
  // The icons go after the descriptors that refer to them.
  for (HICON h : m_ownedIcons) ::DestroyIcon(h);
  m_ownedIcons.clear();
  if (m_hMenu) ok = DestroyMenu() && ok;
  return ok;
}

// The menu takes over hIcon and destroys it later, so it must be a handle nobody else destroys. It
// must also differ from the icon the item already has, because that one goes first.
void CKXMenu::SetOwnedItemIcon(TPopupDesc* pDesc, HICON hIcon) {
  if (!pDesc || !hIcon) return;
  // The previous icon is destroyed only when this menu owns it; a shared one is not in the list
  // and is left alone.
  if (auto it = std::find(m_ownedIcons.begin(), m_ownedIcons.end(), pDesc->m_hIcon); it != m_ownedIcons.end()) {
    ::DestroyIcon(*it);
    m_ownedIcons.erase(it);
  }
  pDesc->SetIcon(hIcon);
  m_ownedIcons.push_back(hIcon);
}

// With an owner, the icon passes into the owning menu's keeping. A descriptor that is not in a
// menu only notes the handle, and the caller remains responsible for it.
void SetDescIcon(TPopupDesc* pDesc, HICON hIcon) {
  if (!pDesc || !hIcon) return;
  if (pDesc->m_pOwner) pDesc->m_pOwner->SetOwnedItemIcon(pDesc, hIcon);
  else pDesc->SetIcon(hIcon);
}

BOOL SetMenuItemIcon(CMenu* pMenu, UINT nCommandId, UINT nIconId, BOOL bForce) {
  TPopupDesc* pDesc = GetMenuItemDesc(FALSE, nCommandId, pMenu);
  if (!pDesc) return FALSE;
  // An icon already in place counts as success; without bForce the resource is not even loaded.
  if (pDesc->m_hIcon && !bForce) return TRUE;
  // Loaded without LR_SHARED, so each call makes a new icon that has to be destroyed, which the
  // owning menu does. The zero sizes ask for the size stored in the resource.
  HICON hIcon = static_cast<HICON>(::LoadImage(AfxGetResourceHandle(), MAKEINTRESOURCE(nIconId), IMAGE_ICON, 0, 0, LR_DEFAULTCOLOR));
  if (!hIcon) return FALSE;
  SetDescIcon(pDesc, hIcon);
  return TRUE;
}

// Takes the descriptor out of the list without deleting it; that is left to the caller.
void CKXMenu::ForgetDesc(TPopupDesc* pDesc) {
  if (POSITION p = m_items.Find(pDesc)) m_items.RemoveAt(p);
}

BOOL CKXMenu::AppendItem(UINT nCommandId, const TPopupDesc* pDesc, UINT nFlags) {
  if (!pDesc || !m_hMenu) return FALSE;
  TPopupDesc* clone = pDesc->Clone();
  clone->m_pOwner = this;
  clone->m_nCommandId = nCommandId;
  UINT flags = nFlags | MF_OWNERDRAW | (clone->m_nKind == TPopupDesc::kSeparator ? MF_SEPARATOR : 0);
  // With MF_OWNERDRAW the last argument is not text: Windows keeps the pointer as item data, which
  // is how DrawItem and MeasureItem get the descriptor back.
  if (!CMenu::AppendMenu(flags, nCommandId, reinterpret_cast<LPCTSTR>(clone))) {
    // The clone is not in m_items yet, so nobody else would free it.
    delete clone;
    return FALSE;
  }
  m_items.AddTail(clone);
  KeepItemText(this, clone);
  return TRUE;
}

// nPosition is read as a command id unless nFlags holds MF_BYPOSITION.
BOOL CKXMenu::InsertItem(UINT nPosition, UINT nFlags, UINT nCommandId, const TPopupDesc* pDesc) {
  if (!pDesc || !m_hMenu) return FALSE;
  TPopupDesc* clone = pDesc->Clone();
  clone->m_pOwner = this;
  clone->m_nCommandId = nCommandId;
  UINT flags = nFlags | MF_OWNERDRAW | (clone->m_nKind == TPopupDesc::kSeparator ? MF_SEPARATOR : 0);
  if (!CMenu::InsertMenu(nPosition, flags, nCommandId, reinterpret_cast<LPCTSTR>(clone))) {
    delete clone;
    return FALSE;
  }
  // Added at the tail wherever the item stands in the menu, so the order of m_items is not the
  // order of the items.
  m_items.AddTail(clone);
  KeepItemText(this, clone);
  return TRUE;
}

BOOL CKXMenu::AppendTextItem(UINT nFlags, UINT nCommandId, LPCTSTR lpszText) {
  // Refused because the owner-drawn form would need a descriptor instead of text, and the popup
  // form a menu handle instead of a command id.
  if (nFlags & (MF_OWNERDRAW | MF_POPUP)) return FALSE;
  TPopupDesc desc;
  desc.m_nKind = (nFlags & MF_SEPARATOR) ? TPopupDesc::kSeparator : TPopupDesc::kText;
  if (desc.m_nKind == TPopupDesc::kText) desc.m_strText = lpszText ? CString(lpszText) : KXMenuTextFromResource(nCommandId);
  // MF_SEPARATOR is dropped here because AppendItem sets it again from the descriptor's kind.
  return AppendItem(nCommandId, &desc, nFlags & ~MF_SEPARATOR);
}

BOOL CKXMenu::AppendTextItemWithIcon(UINT nFlags, UINT nCommandId, LPCTSTR lpszText, UINT nIconId) {
  if (!AppendTextItem(nFlags, nCommandId, lpszText)) return FALSE;
  // AppendItem adds to the tail, so the tail is the item just made.
  TPopupDesc* d = m_items.GetTail();
  d->m_nKind = TPopupDesc::kText;
  // An icon that cannot be loaded is passed on as null and ignored; the item stays without a
  // picture and the result is still TRUE.
  SetDescIcon(d, static_cast<HICON>(::LoadImage(AfxGetResourceHandle(), MAKEINTRESOURCE(nIconId), IMAGE_ICON, 0, 0,
                                                LR_LOADMAP3DCOLORS)));
  return TRUE;
}

BOOL CKXMenu::InsertTextItem(UINT nPosition, UINT nFlags, UINT nCommandId, LPCTSTR lpszText) {
  if (nFlags & (MF_OWNERDRAW | MF_POPUP)) return FALSE;
  TPopupDesc desc;
  desc.m_nKind = (nFlags & MF_SEPARATOR) ? TPopupDesc::kSeparator : TPopupDesc::kText;
  if (desc.m_nKind == TPopupDesc::kText) desc.m_strText = lpszText ? CString(lpszText) : KXMenuTextFromResource(nCommandId);
  return InsertItem(nPosition, nFlags & ~(MF_SEPARATOR | MF_OWNERDRAW), nCommandId, &desc);
}

BOOL CKXMenu::InsertTextItemAfter(UINT nCommandId, int nOffset, UINT nFlags, UINT nNewCommandId, LPCTSTR lpszText) {
  int pos = FindPosition(nCommandId);
  // An offset of 0 means directly after the command and -1 directly before it: for a command at
  // position 2 that gives 3 or 2. An unknown command or a place past the last item leads to
  // appending.
  int at = pos < 0 ? -1 : pos + nOffset + 1;
  if (at < 0 || at >= GetItemCount()) return AppendTextItem(nFlags & ~MF_BYPOSITION, nNewCommandId, lpszText);
  return InsertTextItem(static_cast<UINT>(at), nFlags | MF_BYPOSITION, nNewCommandId, lpszText);
}

BOOL CKXMenu::SetItemText(UINT nCommandId, LPCTSTR lpszText) {
  // Searching by position first lets the id of an attached submenu work as well, so titles can be
  // renamed too.
  const int pos = FindPosition(nCommandId);
  TPopupDesc* d = pos >= 0 ? GetMenuItemDesc(TRUE, static_cast<UINT>(pos), this) : nullptr;
  if (!d || d->m_nKind == TPopupDesc::kSeparator) return FALSE;
  d->m_strText = lpszText ? lpszText : u"";
  KeepItemText(this, d);
  return TRUE;
}

BOOL CKXMenu::ModifyTextItem(UINT nItem, UINT nFlags, UINT nNewCommandId, LPCTSTR lpszText) {
  TPopupDesc* d = GetMenuItemDesc((nFlags & MF_BYPOSITION) != 0, nItem, this);
  if (!d) return FALSE;
  // The same descriptor is handed over again because ModifyMenu replaces the item data. Its fields
  // change only after this succeeds, so a failure leaves descriptor and item in agreement.
  if (!CMenu::ModifyMenu(nItem, nFlags | MF_OWNERDRAW, nNewCommandId, reinterpret_cast<LPCTSTR>(d))) return FALSE;
  if (nFlags & MF_SEPARATOR) {
    d->m_strText.Empty();
    d->m_nKind = TPopupDesc::kSeparator;
  } else {
    // A null text keeps the present one.
    if (lpszText) d->m_strText = lpszText;
    d->m_nKind = TPopupDesc::kText;
  }
  d->m_nCommandId = nNewCommandId;
  KeepItemText(this, d);
  return TRUE;
}

// On success the menu owns pSubmenu and will delete it; on FALSE it still belongs to the caller,
// as CopyFromMenu shows. Both menus need a handle beforehand.
BOOL CKXMenu::AddPopup(bool bInsert, UINT nPosition, UINT nFlags, CKXMenu* pSubmenu, LPCTSTR lpszText) {
  if (!pSubmenu || !m_hMenu || !pSubmenu->m_hMenu) return FALSE;
  // A submenu without an id of its own gets the first one of the reserved range that this menu
  // does not use yet; when none is free it is refused.
  if (pSubmenu->m_nMenuId == 0 || pSubmenu->m_nMenuId == static_cast<UINT>(-1)) {
    UINT id = KX_FIRST_SUBMENU_ID;
    while (id <= KX_LAST_SUBMENU_ID && FindPosition(id) >= 0) ++id;
    if (id > KX_LAST_SUBMENU_ID) return FALSE;
    pSubmenu->m_nMenuId = id;
  }
  // m_submenus is keyed by this id, so a second entry with the same id would push out the first
  // child and nothing would delete it.
  if (FindPosition(pSubmenu->m_nMenuId) >= 0) return FALSE;
  auto* title = new TPopupDesc;
  title->m_nKind = TPopupDesc::kSubmenuTitle;
  title->m_nValue = static_cast<int>(reinterpret_cast<intptr_t>(pSubmenu->m_hMenu));
  title->m_strText = lpszText ? CString(lpszText) : KXMenuTextFromResource(pSubmenu->m_nMenuId);
  title->m_pOwner = this;
  // With MF_POPUP the id argument carries the submenu's handle, which is why FindPosition has to
  // translate handles back to ids.
  UINT flags = MF_OWNERDRAW | MF_POPUP;
  BOOL ok;
  if (bInsert)
    ok = CMenu::InsertMenu(nPosition, flags | (nFlags & MF_BYPOSITION), reinterpret_cast<UINT_PTR>(pSubmenu->m_hMenu),
                           reinterpret_cast<LPCTSTR>(title));
  else
    ok = CMenu::AppendMenu(flags, reinterpret_cast<UINT_PTR>(pSubmenu->m_hMenu), reinterpret_cast<LPCTSTR>(title));
  if (!ok) {
    delete title;
    return FALSE;
  }
  // Registered only once Windows has accepted the item, so a refused submenu leaves no trace here.
  m_submenus.SetAt(pSubmenu->m_nMenuId, pSubmenu);
  m_items.AddTail(title);
  pSubmenu->m_pParent = this;
  KeepItemText(this, title);
  return TRUE;
}

BOOL CKXMenu::AppendPopup(CKXMenu* pSubmenu, LPCTSTR lpszText) { return AddPopup(false, 0, 0, pSubmenu, lpszText); }

BOOL CKXMenu::InsertPopup(UINT nPosition, UINT nFlags, CKXMenu* pSubmenu, LPCTSTR lpszText) {
  return AddPopup(true, nPosition, nFlags, pSubmenu, lpszText);
}

BOOL CKXMenu::InsertPopupAfter(UINT nCommandId, int nOffset, CKXMenu* pSubmenu, LPCTSTR lpszText) {
  int pos = FindPosition(nCommandId);
  int at = pos < 0 ? -1 : pos + nOffset + 1;
  if (at < 0 || at >= GetItemCount()) return AppendPopup(pSubmenu, lpszText);
  return InsertPopup(static_cast<UINT>(at), MF_BYPOSITION, pSubmenu, lpszText);
}

BOOL CKXMenu::ReplaceWithPopup(UINT nCommandId, CKXMenu* pSubmenu, LPCTSTR lpszText) {
  int pos = FindPosition(nCommandId);
  if (pos < 0) return FALSE;
  // The popup goes in first and pushes the old item to pos + 1; if it is refused, the old item
  // stays. The submenu's id must differ from nCommandId, since AddPopup rejects an id still in the
  // menu.
  if (!InsertPopup(static_cast<UINT>(pos), MF_BYPOSITION, pSubmenu, lpszText)) return FALSE;
  return DeleteItem(static_cast<UINT>(pos + 1), MF_BYPOSITION);
}

// Goes through the children one by one, as the map is keyed by id and not by handle. The result is
// -1 for a handle that is not attached through AddPopup.
int CKXMenu::FindSubmenuId(HMENU hMenu) const {
  POSITION pos = m_submenus.GetStartPosition();
  while (pos) {
    UINT id;
    CKXMenu* sub;
    m_submenus.GetNextAssoc(pos, id, sub);
    if (sub && sub->m_hMenu == hMenu) return static_cast<int>(id);
  }
  return -1;
}

BOOL CKXMenu::HasSubmenu(HMENU hMenu) const { return FindSubmenuId(hMenu) >= 0; }

// Looks at this level only and returns the first match. Windows reports no usable id for an item
// that opens a submenu, so such items are compared by the id their child is registered under.
int CKXMenu::FindPosition(UINT nCommandId) const {
  int n = GetItemCount();
  for (int i = 0; i < n; ++i) {
    HMENU sub = ::GetSubMenu(m_hMenu, i);
    if (sub) {
      if (FindSubmenuId(sub) == static_cast<int>(nCommandId)) return i;
    } else if (::GetMenuItemID(m_hMenu, i) == nCommandId) {
      return i;
    }
  }
  return -1;
}

int CKXMenu::FindPopupByCommand(UINT nCommandId) const {
  int n = GetItemCount();
  for (int i = 0; i < n; ++i) {
    HMENU sub = ::GetSubMenu(m_hMenu, i);
    // A submenu is recognised here by the id of its first item, not by its own id; an ordinary
    // item is compared by its own.
    UINT id = sub ? ::GetMenuItemID(sub, 0) : ::GetMenuItemID(m_hMenu, i);
    if (id == nCommandId) return i;
  }
  return -1;
}

// Detaches without deleting: a child menu goes back to the caller, who must delete it, and the
// descriptor stays in m_items until DestroyAll.
BOOL CKXMenu::RemoveItem(UINT nItem, UINT nFlags) {
  int pos = (nFlags & MF_BYPOSITION) ? static_cast<int>(nItem) : FindPosition(nItem);
  if (pos < 0) return FALSE;
  if (HMENU sub = ::GetSubMenu(m_hMenu, pos)) {
    int id = FindSubmenuId(sub);
    CKXMenu* pSub = nullptr;
    if (id >= 0 && m_submenus.Lookup(static_cast<UINT>(id), pSub)) {
      // Without its parent pointer and map entry, the child is no longer deleted along with this
      // menu.
      pSub->m_pParent = nullptr;
      m_submenus.RemoveKey(static_cast<UINT>(id));
    }
  }
  return CMenu::RemoveMenu(static_cast<UINT>(pos), MF_BYPOSITION);
}

BOOL CKXMenu::DeleteItem(UINT nItem, UINT nFlags) {
  int pos = (nFlags & MF_BYPOSITION) ? static_cast<int>(nItem) : FindPosition(nItem);
  if (pos < 0) return FALSE;
  // Fetched before the removal, because the item data is gone once the item is.
  TPopupDesc* d = GetMenuItemDesc(TRUE, static_cast<UINT>(pos), this);
  CKXMenu* pSub = nullptr;
  if (HMENU sub = ::GetSubMenu(m_hMenu, pos)) {
    int id = FindSubmenuId(sub);
    if (id >= 0 && m_submenus.Lookup(static_cast<UINT>(id), pSub)) m_submenus.RemoveKey(static_cast<UINT>(id));
  }
  // The item leaves the menu without destroying a submenu handle its object still owns.
  if (!CMenu::RemoveMenu(static_cast<UINT>(pos), MF_BYPOSITION)) return FALSE;
  delete pSub;
  if (d) {
    // Leaving it in the list would make DestroyAll delete it a second time.
    ForgetDesc(d);
    delete d;
  }
  return TRUE;
}

// Windows answers -1 for an invalid handle; as 0 it makes the loops over the items simply not run.
int CKXMenu::GetItemCount() const { return m_hMenu ? std::max(0, ::GetMenuItemCount(m_hMenu)) : 0; }

int CKXMenu::GetItemText(UINT nItem, CString& rText, UINT nFlags) const {
  // The descriptor's text comes first, being what is drawn; the menu's own string serves items
  // without a descriptor. The cast is needed for the parameter type only, nothing is changed
  // through it.
  TPopupDesc* d = GetMenuItemDesc((nFlags & MF_BYPOSITION) != 0, nItem, const_cast<CKXMenu*>(this));
  if (d)
    rText = d->m_strText;
  else
    GetMenuString(nItem, rText, nFlags);
  return rText.GetLength();
}

// Null when the id belongs to a plain command or is not in this menu; the object remains owned by
// the menu.
CKXMenu* CKXMenu::GetSubMenuById(UINT nCommandId) const {
  int pos = FindPosition(nCommandId);
  if (pos < 0) return nullptr;
  HMENU sub = ::GetSubMenu(m_hMenu, pos);
  int id = sub ? FindSubmenuId(sub) : -1;
  CKXMenu* p = nullptr;
  if (id >= 0) m_submenus.Lookup(static_cast<UINT>(id), p);
  return p;
}

BOOL IsMenuSeparatorAt(const CMenu& menu, int nPos) {
  const UINT state = menu.GetMenuState(static_cast<UINT>(nPos), MF_BYPOSITION);
  // For a submenu, Windows puts the number of its items in the high byte of the state, so one with
  // 8 items yields 0x800, the value of MF_SEPARATOR. Hence the popup test, and the test for -1,
  // which has all bits set.
  return state != static_cast<UINT>(-1) && !(state & MF_POPUP) && (state & MF_SEPARATOR) != 0;
}

BOOL CKXMenu::RemoveExtraSeparators() {
  BOOL ok = TRUE;
  auto isSep = [&](int i) { return IsMenuSeparatorAt(*this, i); };
  // The index stays put after a removal because the next item moves into its place; a run of three
  // separators thus shrinks to its first.
  for (int i = 1; i < GetItemCount();) {
    if (isSep(i) && isSep(i - 1))
      ok = RemoveItem(static_cast<UINT>(i), MF_BYPOSITION) && ok;
    else
      ++i;
  }
  while (GetItemCount() > 0 && isSep(0)) ok = RemoveItem(0, MF_BYPOSITION) && ok;
  // A separator at the very end divides nothing, just as one at the start.
  while (GetItemCount() > 0 && isSep(GetItemCount() - 1))
    ok = RemoveItem(static_cast<UINT>(GetItemCount() - 1), MF_BYPOSITION) && ok;
  return ok;
}

BOOL CKXMenu::BuildFromDescs(int nCount, const TPopupDesc* pDescs, int nChecked, int nColumnLength, BOOL bPopup,
                             UINT nMenuId) {
  m_nMenuId = nMenuId;
  // Deletes the menu's present descriptors, so pDescs must not point to any of them.
  DestroyAll();
  m_bPopup = bPopup;
  if (!(bPopup ? CreatePopupMenu() : CreateMenu())) return FALSE;
  for (int i = 0; i < nCount; ++i) {
    TPopupDesc* clone = pDescs[i].Clone();
    clone->m_pOwner = this;
    // The number becomes text once, at building time; later changes to the number preferences show
    // only after a rebuild.
    if (clone->m_nKind == TPopupDesc::kNumeric) clone->m_strText = FormatNumberWithPrefs(clone->m_dNumber);
    // The automatic id follows the index in the array: the third descriptor gets
    // KX_FIRST_AUTO_COMMAND + 2 even if the first two brought their own ids.
    if (clone->m_nCommandId == 0 && clone->m_nKind != TPopupDesc::kSeparator && clone->m_nKind != TPopupDesc::kSubmenuTitle)
      clone->m_nCommandId = KX_FIRST_AUTO_COMMAND + static_cast<UINT>(i);
    UINT flags = MF_OWNERDRAW;
    if (clone->m_nKind == TPopupDesc::kPlainCell) flags |= MF_DISABLED | MF_GRAYED;
    if (clone->m_nKind == TPopupDesc::kSeparator) flags |= MF_SEPARATOR;
    // With a column length of 10, the items at 10 and 20 start new columns; 0 means a single
    // column, and the first item never gets a break.
    if (nColumnLength != 0 && i != 0 && i % nColumnLength == 0) flags |= MF_MENUBARBREAK;
    if (!CMenu::AppendMenu(flags, clone->m_nCommandId, reinterpret_cast<LPCTSTR>(clone))) {
      delete clone;
      // The items added so far stay in the menu and are released by the next DestroyAll.
      return FALSE;
    }
    m_items.AddTail(clone);
  }
  // nChecked is a position, not a command id; a negative value checks nothing.
  if (nChecked >= 0) CheckMenuItem(static_cast<UINT>(nChecked), MF_BYPOSITION | MF_CHECKED);
  return TRUE;
}

// Appends to whatever the menu already holds. Id, text and submenus are carried over, while the
// check marks and grey state of the source are not.
BOOL CKXMenu::CopyFromMenu(CMenu* pSource) {
  if (!pSource || !pSource->m_hMenu || !m_hMenu) return FALSE;
  int n = static_cast<int>(pSource->GetMenuItemCount());
  BOOL ok = TRUE;
  for (int i = 0; i < n; ++i) {
    WCHAR buf[512] = {};
    MENUITEMINFO mii{};
    mii.cbSize = sizeof(mii);
    mii.fMask = MIIM_ID | MIIM_STATE | MIIM_FTYPE | MIIM_STRING | MIIM_SUBMENU;
    mii.dwTypeData = buf;
    // One less than the buffer, which leaves room for the terminating zero; longer texts are cut.
    mii.cch = 511;
    pSource->GetMenuItemInfo(static_cast<UINT>(i), &mii, TRUE);  // a failed read copies what was read
    if (mii.hSubMenu) {
      auto* sub = new CKXMenu;
      sub->m_bPopup = TRUE;
      // AddPopup refuses a submenu without a handle, so it is created before the items are copied
      // and the child is attached.
      sub->CreatePopupMenu();
      sub->CopyFromMenu(CMenu::FromHandle(mii.hSubMenu));
      if (!AppendPopup(sub, buf)) {
        delete sub;
        ok = FALSE;
      }
    } else if (mii.fType & MF_SEPARATOR) {
      ok = AppendTextItem(MF_SEPARATOR) && ok;
    } else {
      // buf is never null, so an empty text stays empty and is not replaced by a string resource.
      ok = AppendTextItem(0, mii.wID, buf) && ok;
    }
  }
  return ok;
}

BOOL CKXMenu::LoadFromResource(UINT nIDResource) {
  CMenu source;
  if (!source.LoadMenu(nIDResource)) return FALSE;
  // Only after the resource has loaded is the old content dropped, so a missing resource leaves
  // the menu as it was. m_bPopup must be set beforehand, as it decides which type of menu is made.
  DestroyAll();
  if (!(m_bPopup ? CreatePopupMenu() : CreateMenu())) return FALSE;
  return CopyFromMenu(&source);
}

BOOL CKXMenu::LoadTranslatedMenu(UINT nIDResource) {
  // The resource menu is translated before its items are copied into the owner-drawn ones.
  CMenu source;
  if (!source.LoadMenu(nIDResource)) return FALSE;
  TranslateLoadedMenu(&source, nIDResource);
  DestroyAll();
  if (!(m_bPopup ? CreatePopupMenu() : CreateMenu())) return FALSE;
  return CopyFromMenu(&source);
}

// Meant for a menu that is already filled: it measures the items, sets breaks where the height
// passes nLimit, and evens out the columns with fillers.
void CKXMenu::BreakIntoColumns(int nLimit) {
  int n = GetItemCount();
  std::vector<MEASUREITEMSTRUCT> sizes(static_cast<size_t>(n));
  long long total = 0;
  for (int i = 0; i < n; ++i) {
    MEASUREITEMSTRUCT& mis = sizes[static_cast<size_t>(i)];
    mis = MEASUREITEMSTRUCT{ODT_MENU, 0, GetMenuItemID(i), 0, 0, 0};
    if (TPopupDesc* d = GetMenuItemDesc(TRUE, static_cast<UINT>(i), this)) {
      mis.itemData = reinterpret_cast<ULONG_PTR>(d);
      d->MeasureItem(&mis);
    }
    total += mis.itemHeight;
  }
  auto hasBreak = [&](int i) { return (GetMenuState(static_cast<UINT>(i), MF_BYPOSITION) & (MF_MENUBARBREAK | MF_MENUBREAK)) != 0; };
  if (total > nLimit) {
    long long running = 0;
    for (int i = 0; i < n; ++i) {
      running += sizes[static_cast<size_t>(i)].itemHeight;
      // The item that passes the limit starts the next column: with items 24 high and a limit of
      // 100, the fifth brings the sum to 120 and gets the break.
      if (running > nLimit) {
        MENUITEMINFO mii{};
        mii.cbSize = sizeof(mii);
        mii.fMask = MIIM_FTYPE;
        // The type is read first and the break added to it, as writing the break alone would take
        // away the owner-draw bit.
        GetMenuItemInfo(static_cast<UINT>(i), &mii, TRUE);
        mii.fType |= MFT_MENUBARBREAK;
        SetMenuItemInfo(static_cast<UINT>(i), &mii, TRUE);
        running = 0;
      }
    }
  }
  // Columns end before each break; short ones get a filler after their last item.
  std::vector<std::pair<int, long long>> columns;  // last index, height
  long long h = 0;
  for (int i = 0; i < n; ++i) {
    // Breaks the menu already had count as well. One on the very first item starts no new column,
    // since nothing stands before it.
    if (i > 0 && hasBreak(i)) {
      columns.emplace_back(i - 1, h);
      h = 0;
    }
    h += sizes[static_cast<size_t>(i)].itemHeight;
  }
  if (n > 0) columns.emplace_back(n - 1, h);
  if (columns.size() < 2) return;
  long long tallest = 0;
  for (auto& c : columns) tallest = std::max(tallest, c.second);
  // Goes from the last column to the first, so an inserted filler does not shift the positions
  // still to be used. Columns ending at item 4 with height 120 and at item 7 with 72 give one
  // filler of 48 at position 8.
  for (auto it = columns.rbegin(); it != columns.rend(); ++it) {
    if (it->second >= tallest) continue;
    CKXFillinMenuItem filler(static_cast<int>(tallest - it->second));
    // The filler goes in before the item with the break, which therefore still starts the next
    // column. InsertItem clones it, so the local object may go out of scope.
    InsertItem(static_cast<UINT>(it->first + 1), MF_BYPOSITION, 0, &filler);
  }
}

// Changes the flag in the menus below but not in this one. The flag decides how their titles are
// measured and drawn; the menu handles are not made anew.
void CKXMenu::SetPopupFlagDeep(BOOL bPopup) {
  POSITION pos = m_submenus.GetStartPosition();
  while (pos) {
    UINT id;
    CKXMenu* sub;
    m_submenus.GetNextAssoc(pos, id, sub);
    if (sub) {
      sub->m_bPopup = bPopup;
      sub->SetPopupFlagDeep(bPopup);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Free helpers

TPopupDesc* GetMenuItemDesc(BOOL bByPosition, UINT nItem, CMenu* pMenu) {
  if (!pMenu || !pMenu->m_hMenu) return nullptr;
  UINT pos = nItem;
  if (!bByPosition) {
    auto* kx = dynamic_cast<CKXMenu*>(pMenu);
    int p = kx ? kx->FindPosition(nItem) : -1;
    // FindPosition sees one level only. Windows' own search by command also looks into submenus,
    // so a nested command is found here, as are items of a menu that is not a CKXMenu.
    if (p < 0) {
      MENUITEMINFO mii{};
      mii.cbSize = sizeof(mii);
      mii.fMask = MIIM_DATA | MIIM_FTYPE;
      if (!pMenu->GetMenuItemInfo(nItem, &mii, FALSE) || !(mii.fType & MF_OWNERDRAW)) return nullptr;
      return reinterpret_cast<TPopupDesc*>(mii.dwItemData);
    }
    pos = static_cast<UINT>(p);
  }
  MENUITEMINFO mii{};
  mii.cbSize = sizeof(mii);
  mii.fMask = MIIM_DATA | MIIM_FTYPE;
  // Only owner-drawn items are accepted, since the data of others is no descriptor. An owner-drawn
  // item added by other means must therefore carry a TPopupDesc as well.
  if (!pMenu->GetMenuItemInfo(pos, &mii, TRUE) || !(mii.fType & MF_OWNERDRAW)) return nullptr;
  return reinterpret_cast<TPopupDesc*>(mii.dwItemData);
}

// Answers the message about a key that Windows could not match in an open menu, as it does not
// look for mnemonics in owner-drawn items. 0 leaves the key unhandled.
LRESULT FindMnemonicItem(CWnd* pFrame, UINT nFlags, CMenu* pMenu, UINT nChar) {
  bool popup = nFlags == 0 || ((nFlags & MF_POPUP) && !(nFlags & MF_SYSMENU));
  if (!popup || !pMenu) return 0;
  if (!pFrame) {
    CWinApp* app = AfxGetApp();
    pFrame = app ? app->m_pMainWnd : nullptr;
  }
  if (!pFrame) return 0;
  wint_t want = std::towlower(static_cast<wint_t>(nChar));
  int n = static_cast<int>(pMenu->GetMenuItemCount());
  for (int i = 0; i < n; ++i) {
    TPopupDesc* d = GetMenuItemDesc(TRUE, static_cast<UINT>(i), pMenu);
    if (!d) continue;
    const CString& t = d->m_strText;
    // Stopping one short of the end keeps t[k + 1] in range and ignores an ampersand that is the
    // last character.
    for (int k = 0; k + 1 < t.GetLength(); ++k) {
      if (t[k] != u'&') continue;
      if (t[k + 1] == u'&') {
        ++k;  // a doubled ampersand is a plain one
        continue;
      }
      // Position in the low word and MNC_EXECUTE in the high word tell Windows to choose that item
      // at once. If two items share a letter, the first wins.
      if (std::towlower(static_cast<wint_t>(t[k + 1])) == want) return MAKELRESULT(i, MNC_EXECUTE);
      // Only the first single ampersand of a text marks its letter.
      break;
    }
  }
  return 0;
}

// FALSE means that some item or submenu could not be served; the icons set up to then stay in
// place.
BOOL CKXMenu::SetIconsFromToolbar(CKXToolBar* pToolBar, BOOL bRecurse) {
  if (!pToolBar || !m_hMenu) return FALSE;
  CImageList* pImages = pToolBar->GetImageList();
  const int nImages = pImages ? pImages->GetImageCount() : 0;
  BOOL bOk = TRUE;
  for (int i = 0; nImages > 0 && i < pToolBar->GetCount(); ++i) {
    UINT nID = 0, nStyle = 0;
    int iImage = -1;
    pToolBar->GetButtonInfo(i, nID, nStyle, iImage);
    // Separators and buttons without a picture in the image list have nothing to give.
    if (nID == 0 || (nStyle & TBBS_SEPARATOR) || iImage < 0 || iImage >= nImages) continue;
    TPopupDesc* pDesc = nullptr;
    // A button that opens a flyout corresponds to the submenu registered under the flyout
    // toolbar's id, so that submenu's title gets the picture. Unlike a missing command, a missing
    // submenu makes the result FALSE.
    if (const UINT nFlyout = pToolBar->GetFlyoutToolbarId(i)) {
      const int nPos = FindPosition(nFlyout);
      pDesc = nPos >= 0 && ::GetSubMenu(m_hMenu, nPos) ? GetMenuItemDesc(TRUE, static_cast<UINT>(nPos), this) : nullptr;
    } else {
      const int nPos = FindPosition(nID);
      if (nPos < 0) continue;  // the menu does not offer the command
      pDesc = GetMenuItemDesc(TRUE, static_cast<UINT>(nPos), this);
    }
    if (!pDesc) {
      bOk = FALSE;
      continue;
    }
    // The menus take their icons from temporary toolbars again at every opening of the menu bar: the
    // menu owns each icon, so the previous one goes and one command's pictures on two bars stay apart.
    SetOwnedItemIcon(pDesc, pImages->ExtractIcon(iImage));
  }
  if (bRecurse) {
    for (int i = 0, n = GetItemCount(); i < n; ++i) {
      HMENU hSub = ::GetSubMenu(m_hMenu, i);
      const int nSubId = hSub ? FindSubmenuId(hSub) : -1;
      CKXMenu* pSub = nullptr;
      // The same toolbar is offered to every attached child, since its commands may be spread over
      // several levels.
      if (nSubId >= 0 && m_submenus.Lookup(static_cast<UINT>(nSubId), pSub) && pSub && !pSub->SetIconsFromToolbar(pToolBar, TRUE))
        bOk = FALSE;
    }
  }
  return bOk;
}

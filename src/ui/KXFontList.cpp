/*
 * Collects the usable TrueType fonts of a device context and offers them in an owner-drawn popup.
 * Enumeration is nested: an outer callback runs once per reported family and starts an inner
 * enumeration that gathers that family's fonts. The menu does not show the families directly but a
 * reduced list, computed anew on each request, with one font per face name, sorted. The popup
 * reads the list through a global pointer, so that must be set before the menu is filled, or the
 * menu comes out empty. Measuring and drawing share one routine for the item's font, so the two
 * agree.
 */
#include "KXFontList.h"

#include <algorithm>
#include <cstring>

#include "FileSystem.h"
#include "GdiObject.h"
#include "ShellState.h"
#include "SpyLog.h"
#include "WinApp.h"
#include "WndDC.h"

IMPLEMENT_DYNAMIC(CKXFontList, CObject)
IMPLEMENT_DYNAMIC(CKXFontMenuItem, CKXMenuItem)
IMPLEMENT_DYNAMIC(CKXFontMenu, CKXMenu)

BOOL CKXFontList::s_bDisplayInOwnFont = TRUE;

namespace {

// Borrowed, not owned: setting another list does not delete the old one, and the owner must clear
// this before its list goes away.
CKXFontList* g_pAppFontList = nullptr;
constexpr int kJapanese = 5;
constexpr BYTE kJapaneseCharset = 128;

// Carried through the enumeration's LPARAM. The outer pass leaves pFamily null, because only the
// inner callback writes to it.
struct EnumState {
  CKXFontList* pList;
  HDC hdc;
  CKXFontList::ARFONTS* pFamily;
};

bool IsTrueType(DWORD dwType) { return (dwType & TRUETYPE_FONTTYPE) != 0; }

// A callback result of 1 continues the enumeration, so a rejected font is skipped without ending
// the search; 0 would stop it.
int EnumAddFont(const LOGFONT* lplf, const TEXTMETRIC* lptm, DWORD dwType, LPARAM lParam) {
  auto* state = reinterpret_cast<EnumState*>(lParam);
  if (!IsTrueType(dwType) || !CKXFontList::IsCharsetAccepted(*lplf)) return 1;
  CKXFontList::CFontInfo info;
  info.lf = *lplf;
  // Copies no more than the smaller of the two sizes, so neither buffer is overrun. Without
  // metrics the bytes stay zero.
  if (lptm) std::memcpy(info.tm, lptm, std::min(sizeof info.tm, sizeof *lptm));
  info.dwType = dwType;
  state->pFamily->push_back(info);
  return 1;
}

// The inner enumeration runs to its end before this callback returns, which is why fonts and inner
// can live on the stack. A family may be added empty; GetMenuFonts skips those.
int EnumAddFamily(const LOGFONT* lplf, const TEXTMETRIC*, DWORD dwType, LPARAM lParam) {
  auto* state = reinterpret_cast<EnumState*>(lParam);
  if (!IsTrueType(dwType) || !CKXFontList::IsCharsetAccepted(*lplf)) return 1;
  CKXFontList::ARFONTS fonts;
  EnumState inner{state->pList, state->hdc, &fonts};
  LOGFONT lf = *lplf;
  EnumFontFamiliesEx(state->hdc, &lf, &EnumAddFont, reinterpret_cast<LPARAM>(&inner), 0);
  state->pList->AddFamily(fonts);
  return 1;
}

}  // namespace

void SetAppFontList(CKXFontList* pList) { g_pAppFontList = pList; }
CKXFontList* GetAppFontList() { return g_pAppFontList; }

BOOL CKXFontList::IsCharsetAccepted(const LOGFONT& lf) {
  if (lf.lfFaceName[0] == 0 || lf.lfFaceName[0] == u'@') return FALSE;
  // The desktop's own text character set is the ANSI one here.
  switch (lf.lfCharSet) {
    case ANSI_CHARSET:
    case SYMBOL_CHARSET: return TRUE;
    // Japanese faces are accepted only while the interface language is Japanese.
    case kJapaneseCharset: return g_nInterfaceLanguage == kJapanese;
    default: return FALSE;
  }
}

// DEFAULT_CHARSET with an empty face name asks for every face in every character set, so one face
// can be reported several times; GetMenuFonts folds the repeats. The old families go first and the
// names are rebuilt last, from the finished list.
BOOL CKXFontList::Enumerate(CDC* pDC, CKXFontList* pList) {
  if (!pDC || !pDC->GetSafeHdc() || !pList) return FALSE;
  pList->m_families.clear();
  LOGFONT lf{};
  lf.lfCharSet = DEFAULT_CHARSET;
  EnumState state{pList, pDC->GetSafeHdc(), nullptr};
  EnumFontFamiliesEx(pDC->GetSafeHdc(), &lf, &EnumAddFamily, reinterpret_cast<LPARAM>(&state), 0);
  pList->RebuildNames();
  return TRUE;
}

void CKXFontList::ReadSettings() {
  CWinApp* app = AfxGetApp();
  if (!app) return;
  // The default 2 stands for "not stored": it fails the test below, as does any other odd value,
  // and the switch keeps its current setting.
  const UINT value = app->GetProfileInt(u"FontMenu", u"UseFontsToDisplay", 2);
  if (value == 0 || value == 1) s_bDisplayInOwnFont = static_cast<BOOL>(value);
}

void CKXFontList::WriteSettings() {
  if (CWinApp* app = AfxGetApp()) app->WriteProfileInt(u"FontMenu", u"UseFontsToDisplay", s_bDisplayInOwnFont ? 1 : 0);
}

void CKXFontList::RemoveAll() {
  m_families.clear();
  m_arrNames.RemoveAll();
}

// The first family with a given name wins: after "Arial", a later "ARIAL" is dropped. Its spelling
// is the one shown.
std::vector<LOGFONT> CKXFontList::GetMenuFonts() const {
  std::vector<LOGFONT> fonts;
  for (const ARFONTS& family : m_families) {
    if (family.empty()) continue;
    const CString face(family.front().lf.lfFaceName);
    const bool known = std::any_of(fonts.begin(), fonts.end(),
                                   [&](const LOGFONT& lf) { return face.CompareNoCase(CString(lf.lfFaceName)) == 0; });
    if (!known) fonts.push_back(family.front().lf);
  }
  std::stable_sort(fonts.begin(), fonts.end(), [](const LOGFONT& a, const LOGFONT& b) {
    // Compares code units, so capitals sort before small letters: "Zeta" comes before "alpha".
    return std::u16string_view(a.lfFaceName) < std::u16string_view(b.lfFaceName);
  });
  return fonts;
}

void CKXFontList::RebuildNames() {
  m_arrNames.RemoveAll();
  for (const LOGFONT& lf : GetMenuFonts()) m_arrNames.Add(CString(lf.lfFaceName));
}

// ---- the font popup

BOOL CKXFontMenuItem::MakeItemFont(LOGFONT& lf) const {
  NONCLIENTMETRICS ncm{};
  // The size must be filled in before the call, which uses it to tell which layout the caller has.
  ncm.cbSize = sizeof ncm;
  if (!::SystemParametersInfo(SPI_GETNONCLIENTMETRICS, ncm.cbSize, &ncm, 0)) return FALSE;
  lf = ncm.lfMenuFont;
  if (CKXFontList::s_bDisplayInOwnFont && m_lf.lfCharSet != SYMBOL_CHARSET) {
    std::memcpy(lf.lfFaceName, m_lf.lfFaceName, sizeof lf.lfFaceName);
    // A height may be negative (character height) or positive (cell height), so the step follows
    // the sign: -12 becomes -14 and 15 becomes 17.
    lf.lfHeight += lf.lfHeight < 0 ? -2 : 2;
  }
  return TRUE;
}

void CKXFontMenuItem::MeasureItem(LPMEASUREITEMSTRUCT lpMIS) {
  // The base width of 54 is the 30 units left of the text plus the 24 right of it in DrawItem;
  // change them together. These sizes stand if the metrics or the font cannot be had.
  lpMIS->itemWidth = 54;
  lpMIS->itemHeight = 24;
  LOGFONT lf{};
  NONCLIENTMETRICS ncm{};
  ncm.cbSize = sizeof ncm;
  if (!::SystemParametersInfo(SPI_GETNONCLIENTMETRICS, ncm.cbSize, &ncm, 0) || !MakeItemFont(lf)) return;
  lpMIS->itemHeight = static_cast<UINT>(std::max(24, std::abs(static_cast<int>(ncm.iMenuHeight))));
  CClientDC desktop(nullptr);
  CDC dc;
  CFont font;
  if (!dc.CreateCompatibleDC(&desktop) || !font.CreateFontIndirect(&lf)) {
    WCHAR text[512] = {};
    ::FormatMessage(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, ::GetLastError(), 0, text, 511, nullptr);
    SpyLogPrintf(u"%s\n", text);
    return;
  }
  CFont* old = dc.SelectObject(&font);
  const CSize size = dc.GetTextExtent(m_strText, m_strText.GetLength());
  // The old font goes back first, so font is no longer selected when it is destroyed.
  dc.SelectObject(old);
  lpMIS->itemWidth += static_cast<UINT>(size.cx);
  lpMIS->itemHeight = std::max(lpMIS->itemHeight, static_cast<UINT>(std::abs(static_cast<int>(size.cy)) + 4));
}

void CKXFontMenuItem::DrawItem(LPDRAWITEMSTRUCT lpDIS) {
  CDC* pDC = CDC::FromHandle(lpDIS->hDC);
  if (!pDC) return;
  // As a text item, in the item's face.
  DrawBackground(lpDIS, pDC, false);
  DrawIconSquare(lpDIS, pDC);
  if (m_strText.IsEmpty()) return;
  LOGFONT lf{};
  CFont font;
  CFont* old = nullptr;
  // If the font cannot be made, old stays null and the text is drawn in the font the context
  // already has.
  if (MakeItemFont(lf) && font.CreateFontIndirect(&lf)) old = pDC->SelectObject(&font);
  CRect rc(lpDIS->rcItem);
  CRect rt(rc.left + 30, rc.top, rc.right - 24, rc.bottom);
  pDC->SetBkMode(TRANSPARENT);
  pDC->SetTextColor(::GetSysColor((lpDIS->itemState & (ODS_DISABLED | ODS_GRAYED)) ? COLOR_GRAYTEXT : COLOR_MENUTEXT));
  pDC->DrawText(m_strText, m_strText.GetLength(), &rt, DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  if (old) pDC->SelectObject(old);
}

// With the column length equal to the number of faces, no item after the first starts a column and
// no padding is added.
BOOL CKXFontMenu::Fill(int nChecked, BOOL bPopup, UINT nMenuId) {
  const CKXFontList* list = GetAppFontList();
  return FillFromList(nChecked, list ? static_cast<int>(list->GetMenuFonts().size()) : 0, bPopup, nMenuId);
}

BOOL CKXFontMenu::FillFromList(int nChecked, int nColumnLength, BOOL bPopup, UINT nMenuId) {
  m_nMenuId = nMenuId;
  DestroyAll();
  m_bPopup = bPopup;
  if (!(bPopup ? CreatePopupMenu() : CreateMenu())) return FALSE;
  const CKXFontList* list = GetAppFontList();
  const std::vector<LOGFONT> fonts = list ? list->GetMenuFonts() : std::vector<LOGFONT>();
  const int n = static_cast<int>(fonts.size());
  int column = nColumnLength;
  // 45 faces give columns of 23, so 23 and 22 with one pad. Up to 30 faces fit one column; from 60
  // on, columns hold 30.
  if (column == 0) column = n >= 31 && n <= 59 ? (n + 1) / 2 : 30;
  BOOL ok = TRUE;
  for (int i = 0; i < n; ++i) {
    CKXFontMenuItem item;
    item.m_lf = fonts[static_cast<size_t>(i)];
    item.m_strText = CString(item.m_lf.lfFaceName);
    UINT flags = i == nChecked ? MF_CHECKED : 0;
    if (column > 0 && i != 0 && i % column == 0) flags |= MF_MENUBARBREAK;
    // The &= keeps an earlier failure in the result while the remaining items are still appended.
    ok &= AppendItem(KX_FIRST_AUTO_COMMAND + static_cast<UINT>(i), &item, flags);
  }
  // A short last column of several is padded to the column length.
  if (column > 0 && n > column && n % column != 0) {
    CKXFontMenuItem pad;
    // With 65 faces in columns of 30, the last column holds 5, so i runs from 5 to 29 and adds 25
    // blanks.
    for (int i = n % column; i < column; ++i) ok &= AppendItem(0, &pad, MF_DISABLED | MF_GRAYED);
  }
  return ok;
}

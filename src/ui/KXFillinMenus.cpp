/*
 * Turns fixed value sets, a document's palettes, a folder's files or a toolbar resource into
 * menus. Most Fill methods work in two stages: they describe the items in a local vector of
 * TPopupDesc, then hand it to Build, which passes it to the menu's BuildFromDescs with the checked
 * index, column length and id. The toolbar menu instead starts empty and appends one item per
 * button. Colour and file descriptions can also be had without a menu, through free functions that
 * fill a caller's vector.
 */
#include "KXFillinMenus.h"

#include <algorithm>

#include "FileFind.h"
#include "ImagingHost.h"
#include "KXPalette.h"
#include "KXToolBar.h"
#include "WinApp.h"
#include "NumbersPrefs.h"

IMPLEMENT_DYNAMIC(CKXColorMenu, CKXMenu)
IMPLEMENT_DYNAMIC(CKXMenuFromToolbar, CKXMenu)
IMPLEMENT_DYNAMIC(CKXAngleMenu, CKXMenu)
IMPLEMENT_DYNAMIC(CKXPercentMenu, CKXMenu)
IMPLEMENT_DYNAMIC(CKXMagnifyPowOf2Menu, CKXMenu)
IMPLEMENT_DYNAMIC(CKXPaletteMenu, CKXMenu)
IMPLEMENT_DYNAMIC(CKXFontSizeMenu, CKXMenu)
IMPLEMENT_DYNAMIC(CKXDocumentMenu, CKXMenu)

namespace {

constexpr int kColourCount = 40;
constexpr int kNoColourIndex = 7;
constexpr UINT kDocumentIcon = 989;

// Clearing before resizing gives every entry fresh defaults, so nothing survives from a reused
// vector. Each swatch's value equals its index, except that bWithNone turns entry 7 into -1; the
// count stays 40, so colour 7 is then not offered.
int BuildColours(std::vector<TPopupDesc>& descs, bool bWithNone) {
  descs.clear();
  descs.resize(kColourCount);
  for (int i = 0; i < kColourCount; ++i) {
    descs[static_cast<size_t>(i)].m_nKind = TPopupDesc::kSwatch;
    descs[static_cast<size_t>(i)].m_nValue = i;
  }
  if (bWithNone) descs[kNoColourIndex].m_nValue = -1;
  return kColourCount;
}

BOOL Build(CKXMenu& menu, const std::vector<TPopupDesc>& descs, int nChecked, int nColumnLength, BOOL bPopup,
           UINT nMenuId) {
  return menu.BuildFromDescs(static_cast<int>(descs.size()), descs.data(), nChecked, nColumnLength, bPopup, nMenuId);
}

// Both kinds of slash count. The length test comes first, so an empty string is never indexed.
bool EndsWithSeparator(const CString& s) {
  const int n = s.GetLength();
  return n > 0 && (s[n - 1] == u'\\' || s[n - 1] == u'/');
}

// The ".qrl" files of the folder (not folders that happen to match), in the listing's order.
std::vector<CString> DocumentFileNames(const CString& strFolder) {
  std::vector<CString> names;
  if (strFolder.IsEmpty()) return names;
  CFileFind find;
  // FindFile only starts the search; FindNextFile loads an entry and tells whether another
  // follows. The entry must be handled even when more has just become FALSE, or the last file
  // would be lost.
  BOOL more = find.FindFile(JoinFolderAndName(strFolder, u"*.qrl"));
  while (more) {
    more = find.FindNextFile();
    if (!find.IsDirectory() && !find.IsDots()) names.push_back(find.GetFileName());
  }
  return names;
}

}  // namespace

// An empty folder gives the bare name, without a leading separator that would point it at the
// root. "docs" and "a.qrl" give "docs\a.qrl", while "docs/" keeps its own slash and gives
// "docs/a.qrl".
CString JoinFolderAndName(const CString& strFolder, const CString& strName) {
  if (strFolder.IsEmpty() || EndsWithSeparator(strFolder)) return strFolder + strName;
  return strFolder + u"\\" + strName;
}

int MakeColourMenuItems(std::vector<TPopupDesc>& descs) { return BuildColours(descs, false); }
int MakeColourMenuItemsWithNone(std::vector<TPopupDesc>& descs) { return BuildColours(descs, true); }

BOOL CKXColorMenu::Fill(int nChecked, int nColumnLength, BOOL bPopup, BOOL bFullSet, UINT nMenuId) {
  std::vector<TPopupDesc> descs;
  // Only the value 1 selects the full set; any other value brings in the no-colour entry.
  BuildColours(descs, bFullSet != 1);
  return Build(*this, descs, nChecked, nColumnLength, bPopup, nMenuId);
}

BOOL CKXAngleMenu::Fill(int nFirst, int nLast, int nStep, int nChecked, int nColumnLength, BOOL bPopup, UINT nMenuId) {
  std::vector<TPopupDesc> descs;
  // The end is excluded: 0 to 360 by 15 gives 360 / 15 = 24 items, 0 to 345. The step is tested
  // first, so a zero step gives no items instead of a division by zero.
  const int n = nStep > 0 && nLast > nFirst ? (nLast - nFirst) / nStep : 0;
  descs.resize(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    descs[static_cast<size_t>(i)].m_nKind = TPopupDesc::kNumeric;
    descs[static_cast<size_t>(i)].m_dNumber = nFirst + i * nStep;
  }
  return Build(*this, descs, nChecked, nColumnLength, bPopup, nMenuId);
}

BOOL CKXMagnifyPowOf2Menu::Fill(int nCount, int nChecked, int nColumnLength, BOOL bPopup, UINT nMenuId) {
  // Clamping comes before the cast, so a negative count becomes 0 and not a huge size. With at
  // most 30 items the largest shift is 29, which fits an unsigned int.
  std::vector<TPopupDesc> descs(static_cast<size_t>(std::clamp(nCount, 0, 30)));
  for (size_t i = 0; i < descs.size(); ++i) {
    descs[i].m_nKind = TPopupDesc::kText;
    descs[i].m_dNumber = static_cast<double>(1u << i);
    descs[i].m_strText = FormatNumberWithPrefs(descs[i].m_dNumber) + u"x";
  }
  return Build(*this, descs, nChecked, nColumnLength, bPopup, nMenuId);
}

BOOL CKXPercentMenu::Fill(int nFirst, int nLast, int nStep, int nChecked, int nColumnLength, BOOL bPopup,
                          UINT nMenuId) {
  std::vector<TPopupDesc> descs;
  // The + 1 includes the end: 25 to 100 by 25 gives 75 / 25 + 1 = 4 items, and equal ends give
  // one.
  const int n = nStep > 0 && nLast >= nFirst ? (nLast - nFirst) / nStep + 1 : 0;
  descs.resize(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    descs[static_cast<size_t>(i)].m_nKind = TPopupDesc::kText;
    descs[static_cast<size_t>(i)].m_strText.Format(u"%d%%", nFirst + i * nStep);
  }
  return Build(*this, descs, nChecked, nColumnLength, bPopup, nMenuId);
}

BOOL CKXPaletteMenu::Fill(int nChecked, int nColumnLength, BOOL bPopup, UINT nMenuId) {
  IImagingHost* host = GetImagingHost();
  return Fill(host ? host->GetActivePaletteList() : nullptr, nChecked, nColumnLength, bPopup, nMenuId);
}

BOOL CKXPaletteMenu::Fill(CKXPaletteArray* palettes, int nChecked, int nColumnLength, BOOL bPopup, UINT nMenuId) {
  if (!palettes) return FALSE;
  // Counting stops at the first null entry, so palettes after a gap are not shown.
  int n = 0;
  while (n < palettes->GetSize() && palettes->GetAt(n)) ++n;
  int cells = n;
  // Rounds up to full columns: 10 palettes in columns of 4 leave a remainder of 2, so 2 blank
  // cells make 12. A column length of 0 or less adds none.
  if (nColumnLength > 0 && cells % nColumnLength) cells += nColumnLength - cells % nColumnLength;
  std::vector<TPopupDesc> descs(static_cast<size_t>(cells));
  for (int i = 0; i < cells; ++i) {
    TPopupDesc& d = descs[static_cast<size_t>(i)];
    d.m_nKind = TPopupDesc::kPaletteCell;
    d.m_nValue = i < n ? i : -1;
    // Fewer than the four standard palettes: the cells show no colours.
    if (i < n && n >= 4) d.m_pPalette = palettes->GetAt(i);
  }
  return Build(*this, descs, nChecked, nColumnLength, bPopup, nMenuId);
}

BOOL CKXFontSizeMenu::Fill(int nChecked, int nColumnLength, BOOL bPopup, UINT nMenuId) {
  static constexpr int kSizes[] = {7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 18, 20, 22, 24, 28, 32, 36, 40, 48, 60, 72, 84, 96, 128};
  std::vector<TPopupDesc> descs(std::size(kSizes));
  for (size_t i = 0; i < descs.size(); ++i) {
    descs[i].m_nKind = TPopupDesc::kNumeric;
    descs[i].m_dNumber = kSizes[i];
  }
  return Build(*this, descs, nChecked, nColumnLength, bPopup, nMenuId);
}

BOOL CKXDocumentMenu::Fill(const CString& strFolder, int nMaxCount, int nChecked, BOOL bPopup, UINT nBaseId) {
  const std::vector<CString> names = DocumentFileNames(strFolder);
  // Leaves before Build is called, so the menu is not touched when there is nothing to list.
  if (names.empty() || nMaxCount <= 0) return FALSE;
  const size_t n = std::min(names.size(), static_cast<size_t>(nMaxCount));
  std::vector<TPopupDesc> descs(n);
  for (size_t i = 0; i < n; ++i) {
    CString title = names[i];
    // Only the last dot is cut at, so "a.b.qrl" shows as "a.b".
    const int dot = title.ReverseFind(u'.');
    if (dot >= 0) title = title.Left(dot);
    descs[i].m_nKind = TPopupDesc::kText;
    descs[i].m_strText = title;
    descs[i].m_nCommandId = nBaseId + 1 + static_cast<UINT>(i);
  }
  // At most nMaxCount items exist, so using that as the column length keeps them in one column.
  if (!Build(*this, descs, nChecked, nMaxCount, bPopup, nBaseId)) return FALSE;
  // These ids must match the command ids given to the descriptions above.
  for (size_t i = 0; i < n; ++i) SetMenuItemIcon(this, nBaseId + 1 + static_cast<UINT>(i), kDocumentIcon, TRUE);
  return TRUE;
}

int ListDocumentFiles(std::vector<TPopupDesc>& descs, const CString& strFolder) {
  descs.clear();
  const std::vector<CString> names = DocumentFileNames(strFolder);
  descs.resize(names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    descs[i].m_nKind = TPopupDesc::kText;
    descs[i].m_strText = names[i];
  }
  return static_cast<int>(descs.size());
}

BOOL CKXMenuFromToolbar::Fill(UINT nToolbarId, int, int nColumnLength, BOOL bPopup, UINT nMenuId) {
  CWinApp* app = AfxGetApp();
  CWnd* main = app ? app->m_pMainWnd : nullptr;
  // A passing toolbar under the main frame gives the buttons and their images.
  CKXToolBar bar;
  // The bar needs a live main window as its parent. Once it is created, every way out of this
  // method destroys it.
  if (!main || !main->m_hWnd || !bar.CreateEx(main, TBSTYLE_FLAT, 0x50002800, CRect(0, 0, 0, 0), 0xE800)) return FALSE;
  if (!bar.LoadToolBar(nToolbarId)) {
    bar.DestroyWindow();
    return FALSE;
  }
  // Starts the menu with no items and none checked; the loop then appends to it and stops at the
  // first failure.
  BOOL ok = BuildFromDescs(0, nullptr, -1, nColumnLength, bPopup, nMenuId != 0 ? nMenuId : nToolbarId);
  for (int i = 0; ok && i < bar.GetCount(); ++i) {
    const UINT id = bar.GetItemID(i);
    ok = id != 0 ? AppendTextItem(0, id) : AppendTextItem(0, 0, u"");
  }
  // The images come from the bar, so this has to run before the bar is destroyed.
  if (ok) SetIconsFromToolbar(&bar, TRUE);
  bar.DestroyWindow();
  return ok;
}

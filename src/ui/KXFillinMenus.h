// Popups that fill themselves: standard colours, palettes, angles, zoom factors, percentages, font sizes and the
// documents of a folder. Items without a command of their own answer 54000 + their index (the page
// view hands those to the active frame); document items answer base id + 1 + their index.
#pragma once

#include <vector>

#include "ImagingHost.h"
#include "KXMenu.h"

class CKXColorMenu : public CKXMenu {
  DECLARE_DYNAMIC(CKXColorMenu)
 public:
  // The 40 standard colours; unless bFullSet, item 7 is the "no colour" entry (value -1, blank).
  BOOL Fill(int nChecked, int nColumnLength, BOOL bPopup, BOOL bFullSet, UINT nMenuId);
};

class CKXAngleMenu : public CKXMenu {
  DECLARE_DYNAMIC(CKXAngleMenu)
 public:
  // first, first + step, ... stopping before last.
  BOOL Fill(int nFirst, int nLast, int nStep, int nChecked, int nColumnLength, BOOL bPopup, UINT nMenuId);
};

class CKXMagnifyPowOf2Menu : public CKXMenu {
  DECLARE_DYNAMIC(CKXMagnifyPowOf2Menu)
 public:
  // Items "1x", "2x", "4x", ... (2^i in the number preferences' format, the power in the number),
  // nCount of them.
  BOOL Fill(int nCount, int nChecked, int nColumnLength, BOOL bPopup, UINT nMenuId);
};

// The buttons of a toolbar resource as a menu: each button's command with the text of its tooltip and
// its image as icon (separators as items without text, command 0).
class CKXMenuFromToolbar : public CKXMenu {
  DECLARE_DYNAMIC(CKXMenuFromToolbar)
 public:
  // nMenuId 0: the toolbar resource id. FALSE when the toolbar cannot be made or loaded.
  BOOL Fill(UINT nToolbarId, int nIgnored, int nColumnLength, BOOL bPopup, UINT nMenuId);
};

class CKXPercentMenu : public CKXMenu {
  DECLARE_DYNAMIC(CKXPercentMenu)
 public:
  // "first%" to "last%" by step, last included.
  BOOL Fill(int nFirst, int nLast, int nStep, int nChecked, int nColumnLength, BOOL bPopup, UINT nMenuId);
};

class CKXPaletteMenu : public CKXMenu {
  DECLARE_DYNAMIC(CKXPaletteMenu)
 public:
  // The active document's palettes, then blank cells up to a multiple of the column length. FALSE
  // without an active document.
  BOOL Fill(int nChecked, int nColumnLength, BOOL bPopup, UINT nMenuId);
  // The same with a document's palettes given (FALSE for null).
  BOOL Fill(CKXPaletteArray* pPalettes, int nChecked, int nColumnLength, BOOL bPopup, UINT nMenuId);
};

class CKXFontSizeMenu : public CKXMenu {
  DECLARE_DYNAMIC(CKXFontSizeMenu)
 public:
  // 24 sizes from 7 to 128.
  BOOL Fill(int nChecked, int nColumnLength, BOOL bPopup, UINT nMenuId);
};

class CKXDocumentMenu : public CKXMenu {
  DECLARE_DYNAMIC(CKXDocumentMenu)
 public:
  // Up to nMaxCount ".qrl" files of the folder, named without folder and extension, one column.
  // FALSE when the folder holds none.
  BOOL Fill(const CString& strFolder, int nMaxCount, int nChecked, BOOL bPopup, UINT nBaseId);
};

// 40 colour swatches of values 0 to 39; returns 40. The second form puts the "no colour" entry
// (value -1) at index 7.
int MakeColourMenuItems(std::vector<TPopupDesc>& descs);
int MakeColourMenuItemsWithNone(std::vector<TPopupDesc>& descs);

// One text item per ".qrl" file of the folder (name and extension), in the order of the listing;
// empty when the folder cannot be read or holds none. The process's current folder is left as it
// is: callers join folder and name.
int ListDocumentFiles(std::vector<TPopupDesc>& descs, const CString& strFolder);
// The folder joined with a file name, with one separator between them.
CString JoinFolderAndName(const CString& strFolder, const CString& strName);

// The program's resources: the tables the build's resource compiler (tools/rc) makes from the resource
// script wendrel.rc, and the lookups that LoadString, dialog creation, menus, toolbars and accelerators
// use. The tables are plain constant data; a generated source defines g_qrcTables.
//
// A resource handle (HINSTANCE) names one set of tables. The program's own set is the default; the
// translation subsystem may install replacement strings at run time (QInstallStringOverrides), and a
// different set of tables can be made current with AfxSetResourceHandle.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "WinTypes.h"

// Resource type ordinals (the Win32 values; icons and cursors are their files, not groups).
enum : UINT {
  QRC_TYPE_CURSOR = 1,
  QRC_TYPE_BITMAP = 2,
  QRC_TYPE_ICON = 3,
  QRC_TYPE_MENU = 4,
  QRC_TYPE_DIALOG = 5,
  QRC_TYPE_STRING = 6,
  QRC_TYPE_FONT = 8,
  QRC_TYPE_ACCELERATOR = 9,
  QRC_TYPE_RCDATA = 10,
  QRC_TYPE_MESSAGETABLE = 11,
  QRC_TYPE_HTML = 23,
  QRC_TYPE_DLGINIT = 240,
  QRC_TYPE_TOOLBAR = 241,
};

// Every record below is named either by an ordinal (nID, pszName null) or by an upper-case name
// (pszName). Tables are sorted: ordinals ascending first, then names.

struct QRcString {
  UINT nID;
  const WCHAR* pszText;  // not terminated by the table's logic; nLength counts the characters
  UINT nLength;
};

// Predefined control classes of dialog items (nClassAtom).
enum : WORD {
  QRC_CLASS_BUTTON = 0x80,
  QRC_CLASS_EDIT = 0x81,
  QRC_CLASS_STATIC = 0x82,
  QRC_CLASS_LISTBOX = 0x83,
  QRC_CLASS_SCROLLBAR = 0x84,
  QRC_CLASS_COMBOBOX = 0x85,
};

struct QRcDialogItem {
  DWORD dwStyle;        // the statement's default style (always with WS_CHILD | WS_VISIBLE) and the script's
  DWORD dwExStyle;
  DWORD dwHelpId;
  SHORT x, y, cx, cy;   // dialog units
  UINT nID;             // a DIALOG keeps 16 bits (IDC_STATIC is 0xFFFF), a DIALOGEX 32
  WORD nClassAtom;      // QRC_CLASS_*, or 0 for a class given by name
  const WCHAR* pszClass;  // "Button", "Edit", "Static", "ListBox", "ScrollBar", "ComboBox" or the given name
  const WCHAR* pszText;   // caption, or the name of an image resource; null when nTextID names it
  UINT nTextID;           // resource ordinal of the image of a static control when pszText is null
};

struct QRcDialog {
  UINT nID;
  const WCHAR* pszName;
  BOOL bEx;               // DIALOGEX
  DWORD dwStyle;          // with WS_CAPTION when there is a caption, DS_SETFONT when there is a font
  DWORD dwExStyle;
  DWORD dwHelpId;
  SHORT x, y, cx, cy;
  const WCHAR* pszCaption;   // null without CAPTION
  const WCHAR* pszClass;     // null for the standard dialog class
  UINT nMenuID;              // menu of the dialog: nMenuID or pszMenuName; 0 and null without MENU
  const WCHAR* pszMenuName;
  WORD wPointSize;           // FONT; 0 and null without it
  WORD wWeight;
  BYTE bItalic;
  BYTE bCharSet;
  const WCHAR* pszFaceName;
  const QRcDialogItem* pItems;
  UINT nItems;
};

// Menu items in script order. The items of a popup follow it, one level deeper. nFlags holds the
// Win32 MF_ bits (MF_POPUP 0x10, MF_SEPARATOR 0x800, MF_GRAYED 0x1, MF_DISABLED 0x2, MF_CHECKED 0x8,
// MF_MENUBARBREAK 0x20, MF_MENUBREAK 0x40, MF_HELP 0x4000); for MENUEX they are its type and state
// bits with MF_POPUP added.
struct QRcMenuItem {
  WORD nDepth;
  WORD nFlags;
  UINT nID;
  const WCHAR* pszText;
  DWORD dwType;    // MFT_ bits
  DWORD dwState;   // MFS_ bits
  DWORD dwHelpId;  // MENUEX popups
};

struct QRcMenu {
  UINT nID;
  const WCHAR* pszName;
  BOOL bEx;
  const QRcMenuItem* pItems;
  UINT nItems;
};

// One accelerator, as the Win32 ACCEL: fVirt holds FVIRTKEY 0x01, FNOINVERT 0x02, FSHIFT 0x04,
// FCONTROL 0x08, FALT 0x10.
struct QRcAccel {
  BYTE fVirt;
  WORD key;
  WORD cmd;
};

struct QRcAccelTable {
  UINT nID;
  const WCHAR* pszName;
  const QRcAccel* pEntries;
  UINT nEntries;
};

struct QRcToolBar {
  UINT nID;
  const WCHAR* pszName;
  WORD nWidth;            // button image size in pixels
  WORD nHeight;
  const UINT* pButtons;   // command ids in order; 0 is a separator
  UINT nButtons;
};

// Bitmaps, icons, cursors, RCDATA and resources of other types: the bytes of the file the script names
// (pszFile, relative to the script's folder) or the script's inline data (pszFile null).
struct QRcRawResource {
  UINT nType;              // QRC_TYPE_* or another ordinal; 0 when pszType names the type
  const WCHAR* pszType;
  UINT nID;
  const WCHAR* pszName;
  const WCHAR* pszFile;
  const void* pData;
  UINT nSize;
};

struct QResourceTables {
  LANGID wLanguage;  // the script's LANGUAGE
  const QRcString* pStrings;
  UINT nStrings;
  const QRcDialog* pDialogs;
  UINT nDialogs;
  const QRcMenu* pMenus;
  UINT nMenus;
  const QRcAccelTable* pAccelTables;
  UINT nAccelTables;
  const QRcToolBar* pToolBars;
  UINT nToolBars;
  const QRcRawResource* pRaw;
  UINT nRaw;
};

// The tables of wendrel.rc (generated).
extern const QResourceTables g_qrcTables;

// ---- resource handles

// The handle of the current tables (the program's own unless AfxSetResourceHandle changed it).
HINSTANCE AfxGetResourceHandle();
// Makes the tables of hResource current; a null or unknown handle restores the program's own tables.
void AfxSetResourceHandle(HINSTANCE hResource);
// The handle of a set of tables (registers it, so that the lookups accept it). The tables must live
// until the process ends.
HINSTANCE QResourceHandleFromTables(const QResourceTables* pTables);
// The tables a handle names: a null handle means the current tables; so does a handle that names no
// tables (an instance handle passed where a resource handle is expected).
const QResourceTables* QResourceTablesFromHandle(HINSTANCE hResource);

// ---- strings

// The string-table entry nID of the current tables, or of the installed overrides when they hold nID;
// false when there is none. The view stays valid until the process ends.
bool QFindStringResource(UINT nID, std::u16string_view& text);

// Win32 LoadString: copies entry uID of the tables of hInstance (null: current) into lpBuffer, cut to
// cchBufferMax - 1 characters and terminated; returns the number of characters copied, 0 when the
// entry is missing or empty. With cchBufferMax 0, stores a pointer to the text (not terminated) in
// *lpBuffer's place (lpBuffer is then a const WCHAR**) and returns its length.
int LoadString(HINSTANCE hInstance, UINT uID, LPWSTR lpBuffer, int cchBufferMax);

// Replacement texts, consulted before the tables (the translation subsystem installs the texts of the
// interface language). An id the set does not hold falls back to the tables. Installing a new set
// replaces the previous one; sets are kept until the process ends so that views stay valid.
void QInstallStringOverrides(std::vector<std::pair<UINT, std::u16string>> texts);
void QRemoveStringOverrides();

// ---- other resources of the current tables (null when absent). Names compare case-insensitively.

const QRcDialog* QFindDialogResource(UINT nID);
const QRcDialog* QFindDialogResource(std::u16string_view name);
const QRcMenu* QFindMenuResource(UINT nID);
const QRcMenu* QFindMenuResource(std::u16string_view name);
const QRcAccelTable* QFindAcceleratorResource(UINT nID);
const QRcAccelTable* QFindAcceleratorResource(std::u16string_view name);
const QRcToolBar* QFindToolBarResource(UINT nID);
const QRcToolBar* QFindToolBarResource(std::u16string_view name);
const QRcRawResource* QFindRawResource(UINT nType, UINT nID);
const QRcRawResource* QFindRawResource(UINT nType, std::u16string_view name);
// Shorthand for a bitmap's record (its bytes and the file the script names).
const QRcRawResource* QFindBitmapResource(UINT nID);

// The folder picker: a modal window of ours around the toolkit's folder chooser, answering the
// browse-for-folder call. Item lists are folder paths of our own (ILCreateFromPath / ILFree); the
// callback gets the picker's window, whose title it may set and which takes BFFM_SETSELECTION and
// BFFM_SETSTATUSTEXT.
#pragma once

#include "CString.h"
#include "Wnd.h"

struct QItemIdList;
typedef QItemIdList ITEMIDLIST;
typedef ITEMIDLIST* LPITEMIDLIST;
typedef const ITEMIDLIST* LPCITEMIDLIST;

typedef int (*BFFCALLBACK)(HWND hwnd, UINT uMsg, LPARAM lParam, LPARAM lpData);

struct BROWSEINFO {
  HWND hwndOwner;
  LPCITEMIDLIST pidlRoot;  // null: anywhere
  LPWSTR pszDisplayName;   // MAX_PATH characters: the chosen folder's name
  LPCWSTR lpszTitle;       // the instruction above the folders
  UINT ulFlags;
  BFFCALLBACK lpfn;
  LPARAM lParam;
  int iImage;
};
typedef BROWSEINFO* LPBROWSEINFO;

#define BIF_RETURNONLYFSDIRS 0x00000001
#define BIF_DONTGOBELOWDOMAIN 0x00000002
#define BIF_STATUSTEXT 0x00000004
#define BIF_RETURNFSANCESTORS 0x00000008
#define BIF_EDITBOX 0x00000010
#define BIF_VALIDATE 0x00000020
#define BIF_NEWDIALOGSTYLE 0x00000040
#define BIF_USENEWUI (BIF_NEWDIALOGSTYLE | BIF_EDITBOX)

// Callback events.
#define BFFM_INITIALIZED 1
#define BFFM_SELCHANGED 2
// Messages to the picker: the selection (wParam TRUE: lParam a path; FALSE: an item list), the status
// text (lParam a string), the OK button (lParam FALSE disables it).
#define BFFM_ENABLEOK (WM_USER + 101)
#define BFFM_SETSELECTION (WM_USER + 103)
#define BFFM_SETSTATUSTEXT (WM_USER + 104)

// The picker's instruction and status lines (static controls of the picker window).
#define IDC_BFF_TITLE 0x3742
#define IDC_BFF_STATUS 0x3743

// Shows the picker; the chosen folder as a new item list (ILFree it), or null when cancelled.
LPITEMIDLIST SHBrowseForFolder(LPBROWSEINFO lpbi);
// The folder path of an item list into a MAX_PATH buffer; FALSE for a null list or a longer path.
BOOL SHGetPathFromIDList(LPCITEMIDLIST pidl, LPWSTR pszPath);
// An item list naming a folder path (null for an empty path).
LPITEMIDLIST ILCreateFromPath(LPCWSTR pszPath);
void ILFree(LPITEMIDLIST pidl);

// Tests and automation play the user: called once the picker is set up, with the selection so far in
// strFolder; FALSE cancels, else strFolder is the folder chosen. Null shows the picker.
using PFN_FOLDER_PICKER_ANSWER = BOOL (*)(HWND hPicker, CString& strFolder);
void QSetFolderPickerAnswer(PFN_FOLDER_PICKER_ANSWER pfn);

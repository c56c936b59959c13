// What the desktop tells of a file or folder: its display name, attributes (from stat) and icon
// from the desktop's icon theme (the toolkit's standard icons where no theme answers).
#pragma once

#include "CString.h"
#include "Wnd.h"

struct SHFILEINFOW {
  HICON hIcon;  // SHGFI_ICON: a new icon, the caller destroys it
  int iIcon;
  DWORD dwAttributes;  // SHGFI_ATTRIBUTES: SFGAO_* bits
  WCHAR szDisplayName[MAX_PATH];
  WCHAR szTypeName[80];
};
typedef SHFILEINFOW SHFILEINFO;

#define SHGFI_LARGEICON 0x000000000
#define SHGFI_SMALLICON 0x000000001
#define SHGFI_OPENICON 0x000000002
#define SHGFI_ICON 0x000000100
#define SHGFI_DISPLAYNAME 0x000000200
#define SHGFI_ATTRIBUTES 0x000000800

#define SFGAO_GHOSTED 0x00008000L
#define SFGAO_LINK 0x00010000L
#define SFGAO_SHARE 0x00020000L
#define SFGAO_READONLY 0x00040000L
#define SFGAO_HIDDEN 0x00080000L
#define SFGAO_FOLDER 0x20000000L
#define SFGAO_FILESYSTEM 0x40000000L
#define SFGAO_HASSUBFOLDER 0x80000000L

// Nonzero when the path exists; fills what uFlags asks. Small icons are 16 x 16, large ones 48 x 48.
DWORD_PTR SHGetFileInfo(LPCWSTR pszPath, DWORD dwFileAttributes, SHFILEINFOW* psfi, UINT cbFileInfo, UINT uFlags);

/*
 * Finds, names and checks mini-macros, the .qrl files kept in one folder per kind of studiable,
 * and keeps their keyboard shortcuts in the profile settings. Two roots are used: the user's data
 * folder, tried first for writing, and a folder above the program's. ListMiniMacros merges both
 * into one sorted list, and FindMiniMacroByShortcut searches that list. A shortcut is stored under
 * the kind folder's name and the file's title, so renaming either loses it.
 */
#include "MiniMacros.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <iterator>
#include <utility>
#include <vector>

#include "BankItem.h"
#include "FileFind.h"
#include "FileSystem.h"
#include "KXDocument.h"
#include "MessageBoxes.h"
#include "ProfileAccess.h"
#include "Storage.h"
#include "resource.h"

namespace {

// Indexed by kind - 1. The order must follow the kind numbers, and the names serve both as folders
// on disk and as sections for the shortcuts.
const WCHAR* const kKindFolders[] = {u"Profile",        u"Surface",       u"BinaryImage",       u"ProfileSeries",
                                     u"SurfaceSeries",  u"DiscMeridian",  u"DiscParallel",      u"Roundness",
                                     u"CylinderRoundness", u"CylinderLine", u"SphereParralel", u"SphereMeridian",
                                     u"Coordinate",     u"RGBImage"};

// The folder above the program's: a program in A/B keeps its mini-macros in A/MiniMacro.
CString MiniMacroRoot() {
  WCHAR module[1024] = {};
  if (!GetModuleFileName(nullptr, module, 1024)) return CString();
  CString path(module);
  path.Replace(u'\\', u'/');
  // The first pass removes the program's name, the second its folder: "/opt/A/B/prog" becomes
  // "/opt/A/B", then "/opt/A". A path too short for both gives an empty root, which callers skip.
  for (int i = 0; i < 2; ++i) {
    const int slash = path.ReverseFind(u'/');
    if (slash <= 0) return CString();
    path = path.Left(slash);
  }
  return path + u"/MiniMacro/";
}

BOOL MakeFolder(const CString& strFolder) {
  return GetFileAttributes(strFolder) != INVALID_FILE_ATTRIBUTES || CreateDirectory(strFolder, nullptr);
}

// The user's own data folder, where new mini-macros go.
CString UserMiniMacroRoot() {
  // Only an absolute path is accepted here; a relative or empty one falls back to HOME.
  const char* data = std::getenv("XDG_DATA_HOME");
  std::string base;
  if (data && *data == '/') {
    base = data;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    base = std::string(home) + "/.local/share";
  } else {
    return CString();
  }
  return CString((base + "/quorlands/MiniMacro/").c_str());
}

// Makes the folder and its missing parents as a side effect. Creating a file in a folder needs
// both write and search permission, hence the two flags.
BOOL IsWritableFolder(const CString& strFolder) {
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(strFolder.ToUtf8()), ec);
  return !ec && access(strFolder.ToUtf8().c_str(), W_OK | X_OK) == 0;
}

BOOL IsKnownKind(int nKind) { return nKind >= 1 && nKind <= static_cast<int>(std::size(kKindFolders)); }

}  // namespace

// Gives the first root whose kind folder can be written, with a trailing slash, or an empty string
// for an unknown kind or when neither can.
CString GetMiniMacroTypeFolderName(int nKind) {
  if (!IsKnownKind(nKind)) return CString();
  // New mini-macros are the user's: written in the user's data folder; the folder above the program
  // only serves when there is none (the mini-macros shipped there are listed either way).
  for (const CString& root : {UserMiniMacroRoot(), MiniMacroRoot()}) {
    if (root.IsEmpty()) continue;
    const CString folder = root + kKindFolders[nKind - 1] + u"/";
    if (IsWritableFolder(folder)) return folder;
  }
  return CString();
}

void ListMiniMacros(int nKind, CStringArray& paths, CStringArray* pTitles) {
  paths.RemoveAll();
  if (pTitles) pTitles->RemoveAll();
  if (!IsKnownKind(nKind)) return;
  GetMiniMacroTypeFolderName(nKind);  // made when missing, as the menu lists it
  // Both folders, in name order as the system lists a folder, whatever order the file system keeps.
  std::vector<std::pair<CString, CString>> found;
  // The program's folder is read first here, the reverse of the writing order. As the sort is
  // stable, its mini-macro comes before a user's one with the same title; both stay in the list.
  for (const CString& root : {MiniMacroRoot(), UserMiniMacroRoot()}) {
    if (root.IsEmpty()) continue;
    const CString folder = root + kKindFolders[nKind - 1] + u"/";
    CFileFind find;
    for (BOOL more = find.FindFile(folder + u"*.qrl"); more;) {
      // FindNextFile must run before the file's details are read, and it tells whether another
      // follows. The last file is therefore still handled when it returns FALSE.
      more = find.FindNextFile();
      if (!find.IsDirectory()) found.emplace_back(find.GetFilePath(), find.GetFileTitle());
    }
  }
  std::stable_sort(found.begin(), found.end(),
                   [](const auto& a, const auto& b) { return a.second.CompareNoCase(b.second) < 0; });
  for (const auto& [path, title] : found) {
    paths.Add(path);
    if (pTitles) pTitles->Add(title);
  }
}

BOOL CheckMiniMacroDocument(const CKXDocument* pDocument) {
  // One loaded studiable and any chain of operators on it: the chain is what the mini-macro replays.
  int loaded = 0;
  if (pDocument)
    for (POSITION pos = pDocument->m_Bank.GetHeadPosition(); pos;)
      if (!pDocument->m_Bank.GetNext(pos)->IsDerived()) ++loaded;
  // No document or an empty bank counts 0 and is refused with the same message as two loaded
  // studiables.
  if (loaded == 1) return TRUE;
  ShowMaskableMessageBoxById(IDS_MINI_MACRO_ONE_STUDIABLE, MB_OK | MB_ICONEXCLAMATION, TRUE);
  return FALSE;
}

BOOL IsValidMiniMacroName(const CString& strName) {
  if (strName.IsEmpty() || strName == u"." || strName == u"..") return FALSE;
  // Refuses control characters and those that Windows forbids in file names, so a name such as
  // "a/b" cannot lead into another folder.
  for (WCHAR c : strName.str())
    if (c < 32 || CString(u"\\/:*?\"<>|").Find(c) >= 0) return FALSE;
  return TRUE;
}

namespace {

// "MiniMacroShortcuts\Surface" and "Name" for ".../Surface/Name.qrl".
BOOL ShortcutEntry(const CString& strPath, CString& strSection, CString& strEntry) {
  CString path = strPath;
  path.Replace(u'\\', u'/');
  const int slash = path.ReverseFind(u'/');
  const int dot = path.ReverseFind(u'.');
  // The title must have at least one character: "/S/.qrl" has its slash at 2 and its dot at 3, and
  // is refused. The last dot counts, so "a.b.qrl" gives "a.b".
  if (slash <= 0 || dot <= slash + 1) return FALSE;
  const CString folder = path.Left(slash);
  // Only the last folder name is used, so mini-macros of the same kind and title under the two
  // roots share one shortcut.
  strSection = CString(u"MiniMacroShortcuts\\") + folder.Mid(folder.ReverseFind(u'/') + 1);
  strEntry = path.Mid(slash + 1, dot - slash - 1);
  return TRUE;
}

}  // namespace

DWORD GetMiniMacroShortcut(const CString& strPath) {
  CString section, entry;
  if (!ShortcutEntry(strPath, section, entry)) return 0;
  return ShellGetProfileInt(section, entry, 0);
}

// Storing 0 removes a shortcut in effect, as 0 is read back as none.
void SetMiniMacroShortcut(const CString& strPath, DWORD dwShortcut) {
  CString section, entry;
  if (ShortcutEntry(strPath, section, entry)) ShellWriteProfileInt(section, entry, static_cast<int>(dwShortcut));
}

DWORD MakeMiniMacroShortcut(WCHAR chKey, BOOL bCtrl, BOOL bShift) {
  // A plain key is refused: a shortcut needs Ctrl or Shift.
  if (!chKey || (!bCtrl && !bShift)) return 0;
  // Letters a to z are stored as capitals, so "k" and "K" with the same modifiers give the same
  // value.
  const WCHAR key = chKey >= u'a' && chKey <= u'z' ? static_cast<WCHAR>(chKey - u'a' + u'A') : chKey;
  return key | (bCtrl ? kMiniMacroCtrl : 0) | (bShift ? kMiniMacroShift : 0);
}

int FindMiniMacroByShortcut(int nKind, DWORD dwShortcut, const CString& strExceptName) {
  // Mini-macros without a shortcut read as 0, so a search for 0 would match the first of them.
  if (!dwShortcut) return -1;
  CStringArray paths, titles;
  ListMiniMacros(nKind, paths, &titles);
  // The result is an index into the sorted list of ListMiniMacros and holds only while the folders
  // do not change. The excepted title is skipped so that a mini-macro does not clash with itself.
  for (INT_PTR i = 0; i < paths.GetSize(); ++i)
    if (titles[i].CompareNoCase(strExceptName) != 0 && GetMiniMacroShortcut(paths[i]) == dwShortcut)
      return static_cast<int>(i);
  return -1;
}

// The test must be for S_OK: a file that is not a storage gives S_FALSE, which is also a success
// code. Only the container is checked, not what it holds.
BOOL IsReadableMiniMacro(const CString& strPath) { return StgIsStorageFile(strPath) == S_OK; }

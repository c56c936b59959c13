/*
 * Finds, lists and checks the mini-macro files, kept in one folder per studiable kind beside the
 * program's own folder. Listing goes through the folder lookup, which creates missing folders, so
 * even a plain listing can write to the disk. Failures along the way come back as an empty folder
 * name and then as empty lists.
 */
#include "MiniMacros.h"

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

#include "BankItem.h"
#include "FileFind.h"
#include "FileSystem.h"
#include "KXDocument.h"
#include "MessageBoxes.h"
#include "resource.h"

namespace {

// Indexed by kind minus 1. The names are folders on disk, so a changed spelling would lose sight
// of the files already stored.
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
  for (int i = 0; i < 2; ++i) {
    // The first pass cuts the program's file name, the second its folder.
    const int slash = path.ReverseFind(u'/');
    if (slash <= 0) return CString();
    path = path.Left(slash);
  }
  return path + u"/MiniMacro/";
}

BOOL MakeFolder(const CString& strFolder) {
  return GetFileAttributes(strFolder) != INVALID_FILE_ATTRIBUTES || CreateDirectory(strFolder, nullptr);
}

}  // namespace

CString GetMiniMacroTypeFolderName(int nKind) {
  if (nKind < 1 || nKind > static_cast<int>(std::size(kKindFolders))) return CString();
  const CString root = MiniMacroRoot();
  // The root comes first because CreateDirectory makes a single level and fails if the parent is
  // missing.
  if (root.IsEmpty() || !MakeFolder(root)) return CString();
  const CString folder = root + kKindFolders[nKind - 1] + u"/";
  return MakeFolder(folder) ? folder : CString();
}

void ListMiniMacros(int nKind, CStringArray& paths, CStringArray* pTitles) {
  paths.RemoveAll();
  if (pTitles) pTitles->RemoveAll();
  const CString folder = GetMiniMacroTypeFolderName(nKind);
  if (folder.IsEmpty()) return;
  // In name order, as the system lists a folder, whatever order the file system keeps.
  std::vector<std::pair<CString, CString>> found;
  CFileFind find;
  for (BOOL more = find.FindFile(folder + u"*.qrl"); more;) {
    // FindNextFile must run before the file's properties are read; its result tells whether
    // another file follows.
    more = find.FindNextFile();
    if (!find.IsDirectory()) found.emplace_back(find.GetFilePath(), find.GetFileTitle());
  }
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.second.CompareNoCase(b.second) < 0; });
  // Both arrays are filled from the sorted pairs, so a title and its path share one index.
  for (const auto& [path, title] : found) {
    paths.Add(path);
    if (pTitles) pTitles->Add(title);
  }
}

BOOL CheckMiniMacroDocument(const CKXDocument* pDocument) {
  // The bank must hold exactly one item, and that item must not be derived from another; otherwise
  // the user is told.
  if (pDocument && pDocument->m_Bank.GetCount() == 1 && !pDocument->m_Bank.GetItemAt(0)->IsDerived()) return TRUE;
  ShowMaskableMessageBoxById(IDS_MINI_MACRO_ONE_STUDIABLE, MB_OK | MB_ICONEXCLAMATION, TRUE);
  return FALSE;
}

BOOL IsValidMiniMacroName(const CString& strName) {
  // The names "." and ".." mean folders, so they are refused along with control characters and
  // those with a meaning in paths.
  if (strName.IsEmpty() || strName == u"." || strName == u"..") return FALSE;
  for (WCHAR c : strName.str())
    if (c < 32 || CString(u"\\/:*?\"<>|").Find(c) >= 0) return FALSE;
  return TRUE;
}

/*
 * Turns a filter's pattern string into extensions, lists the files of a folder that carry one of
 * them, renames a file within its folder and encodes paths as a URI list. The listing tests each
 * regular file's name with ExplorerNameMatches, whose extension list has the form that
 * ExplorerFilterExtensions makes. The functions share no state, and report failure by an empty
 * list or FALSE, without a message.
 */
#include "ExplorerFiles.h"

#include <fcntl.h>
#include <stdio.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <cerrno>
#include <filesystem>

namespace {

CString ExtensionOf(const CString& strName) {
  const int dot = strName.ReverseFind(u'.');
  return dot >= 0 ? strName.Mid(dot) : CString();
}

}  // namespace

std::vector<CString> ExplorerFilterExtensions(const CString& strPatterns) {
  std::vector<CString> out;
  int start = 0;
  // With <=, a string ending in ";" gets one more turn, whose empty piece is dropped; start = end
  // + 1 then passes the length and ends the loop.
  while (start <= strPatterns.GetLength()) {
    int end = strPatterns.Find(u';', start);
    if (end < 0) end = strPatterns.GetLength();
    CString p = strPatterns.Mid(start, end - start);
    p.Trim();
    if (p.Left(1) == u"*") p = p.Mid(1);
    if (!p.IsEmpty()) out.push_back(p);
    start = end + 1;
  }
  return out;
}

BOOL ExplorerNameMatches(const CString& strName, const std::vector<CString>& extensions) {
  const CString ext = ExtensionOf(strName);
  for (const CString& e : extensions)
    if (e == u".*" || (!ext.IsEmpty() && ext.CompareNoCase(e) == 0)) return TRUE;
  return FALSE;
}

std::vector<CString> ExplorerListFolder(const CString& strFolder, const std::vector<CString>& extensions) {
  std::vector<CString> files;
  std::error_code ec;
  // With ec, an unreadable folder ends the loop instead of throwing.
  std::filesystem::directory_iterator it(std::filesystem::path(strFolder.ToUtf8()), ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    const CString name = CString::FromUtf8(it->path().filename().string());
    if (ExplorerNameMatches(name, extensions)) files.push_back(CString::FromUtf8(it->path().string()));
  }
  // Compare heeds case, so "B.vlk" comes before "a.vlk".
  std::sort(files.begin(), files.end(), [](const CString& a, const CString& b) { return a.Compare(b) < 0; });
  return files;
}

BOOL ExplorerRenameFile(const CString& strPath, const CString& strNewName, CString* pNewPath) {
  if (strNewName.IsEmpty() || strNewName == u"." || strNewName == u".." || strNewName.FindOneOf(u"/\\") >= 0)
    return FALSE;
  const std::filesystem::path from(strPath.ToUtf8());
  const std::filesystem::path to = from.parent_path() / strNewName.ToUtf8();
  if (to == from) return FALSE;
  // The kernel refuses an existing target itself, so no check-then-rename race can overwrite a file.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) return FALSE;
  if (pNewPath) *pNewPath = CString::FromUtf8(to.string());
  return TRUE;
}

CStringA ExplorerUriList(const std::vector<CString>& paths) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const CString& p : paths) {
    out += "file://";
    // The bytes must be unsigned for isalnum and for the kHex index: "é" is C3 A9 in UTF-8 and
    // gives "%C3%A9", a space gives "%20".
    for (unsigned char c : p.ToUtf8()) {
      if (std::isalnum(c) || std::strchr("/-._~", c)) {
        out += static_cast<char>(c);
      } else {
        out += '%';
        out += kHex[c >> 4];
        out += kHex[c & 15];
      }
    }
    out += "\r\n";
  }
  return CStringA(out.c_str());
}

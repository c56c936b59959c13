/*
 * Takes paths apart and finds a starting point for a file dialog that really exists.
 * GetExistingPathForDialog splits the given path with SplitPathParts, shortens it until it names
 * an existing folder, and then adds a file name or pattern according to nMode. If nothing of the
 * path exists, the result is empty.
 */
#include "SplitPath.h"

#include <vector>

#include "FileSystem.h"
#include "PathText.h"

// Joined again, the four parts give the original path. strPath must not be one of the output
// strings, because they are emptied before it is copied.
void SplitPathParts(const CString& strPath, CString& strDrive, CString& strDir, CString& strName, CString& strExt) {
  strDrive.Empty();
  strDir.Empty();
  strName.Empty();
  strExt.Empty();
  CString strRest = strPath;
  if (strRest.GetLength() >= 2 && strRest[1] == u':') {
    strDrive = strRest.Left(2);
    strRest = strRest.Mid(2);
  }
  const int nSep = ReverseFindSeparator(strRest);
  if (nSep >= 0) {
    strDir = strRest.Left(nSep + 1);
    strRest = strRest.Mid(nSep + 1);
  }
  // Searched only after the folder is cut off, so the dot in "v1.2\readme" does not start an
  // extension. The last dot counts: "scan.tar.gz" gives "scan.tar" and ".gz", and ".cfg" gives an
  // empty name.
  const int nDot = strRest.ReverseFind(u'.');
  if (nDot >= 0) {
    strName = strRest.Left(nDot);
    strExt = strRest.Mid(nDot);
  } else {
    strName = strRest;
  }
}

namespace {

CString CurrentFolder() {
  std::vector<WCHAR> buf(4096);
  DWORD n = GetCurrentDirectory(static_cast<DWORD>(buf.size()), buf.data());
  // When the buffer is too small, the call returns the size it needs instead of the length. The
  // same test after the second call catches a folder that changed to a longer one meanwhile.
  if (n >= buf.size()) {
    buf.resize(n + 1);
    n = GetCurrentDirectory(static_cast<DWORD>(buf.size()), buf.data());
  }
  return n == 0 || n >= buf.size() ? CString() : CString(buf.data(), static_cast<int>(n));
}

bool IsOnlySeparators(const CString& s, int nMin, int nMax) {
  if (s.GetLength() < nMin || s.GetLength() > nMax) return false;
  for (int i = 0; i < s.GetLength(); ++i)
    if (!IsPathSeparator(s[i])) return false;
  return true;
}

// Looked up without entering it: seeding a dialog must not move the program's working folder.
bool IsExistingFolder(const CString& s) {
  const DWORD attributes = GetFileAttributes(s);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

void AppendSeparator(CString& s) {
  // An empty string stays empty; a lone separator would turn "nothing found" into the root.
  if (!s.IsEmpty() && !IsPathSeparator(s[s.GetLength() - 1])) s += PreferredSeparator(s);
}

}  // namespace

CString GetExistingPathForDialog(const CString& strPath, int nMode) {
  CString strDrive, strDir, strName, strExt;
  SplitPathParts(strPath, strDrive, strDir, strName, strExt);

  if (strName.IsEmpty() && strExt.IsEmpty() && IsOnlySeparators(strDir, 1, 2)) {
    CString strResult = CurrentFolder();
    if (nMode == 1 || nMode == 3) {
      AppendSeparator(strResult);
      strResult += u"*.*";
    }
    return strResult;
  }

  // Runs of separators become one. (There are no network paths or drive-relative folders here, so
  // an absolute folder stays absolute and a relative one stays relative to the current folder.)
  CString strFolder;
  for (int i = 0; i < strDir.GetLength(); ++i)
    if (!(IsPathSeparator(strDir[i]) && i > 0 && IsPathSeparator(strDir[i - 1]))) strFolder += strDir[i];

  CString strSearch = strDrive + strFolder + strName + strExt;
  // Drops one trailing part per pass: "/data/old/x.txt", then "/data/old", then "/data", then "/".
  // A root that does not exist either becomes empty, which ends the loop.
  while (!strSearch.IsEmpty() && !IsExistingFolder(strSearch)) {
    const int nSep = ReverseFindSeparator(strSearch);
    if (nSep < 0 || IsOnlySeparators(strSearch, 1, 1))
      strSearch.Empty();
    else if (nSep == 0)
      strSearch = strSearch.Left(1);  // the root
    else
      strSearch = strSearch.Left(nSep);
  }
  AppendSeparator(strSearch);

  if (!strSearch.IsEmpty()) {
    if (nMode == 3) {
      // The file is looked up in the folder that was found. For an existing "/data/scan.dat", mode
      // 3 gives the full path and mode 1 gives "/data/scan", without the extension; modes other
      // than 1 and 3 give just the folder.
      if (!strName.IsEmpty() && !strExt.IsEmpty() && PathFileExists(strSearch + strName + strExt))
        strSearch += strName + strExt;
      else
        strSearch += u"*.*";
    } else if (nMode == 1) {
      if (!strName.IsEmpty() && PathFileExists(strSearch + strName + strExt))
        strSearch += strName;
      else
        strSearch += u"*.*";
    }
  }
  if (strSearch == u"\\*.*") strSearch = u"*.*";
  return strSearch;
}

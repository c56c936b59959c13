/*
 * Builds the profiler's folder paths as text ending in a slash; an empty root is passed on as
 * empty, so no caller gets a bare relative "StressDiff/".
 */
#include "KestlFolder.h"

#include <cstdlib>

#include "FileSystem.h"
#include "PrivateFolder.h"

CString GetKestlFolder() {
  // A variable set to nothing counts as unset.
  if (const char* p = std::getenv("QUORLANDS_KESTL"); p != nullptr && *p != 0) {
    CString s = QPathFromNative(p);
    if (!s.IsEmpty() && s[s.GetLength() - 1] != u'/' && s[s.GetLength() - 1] != u'\\') s += u'/';
    return s;
  }
  const CString data = QGetUserDataFolder();
  return data.IsEmpty() ? CString() : data + u"/kestl/";
}

CString GetStressDiffFolder() {
  const CString root = GetKestlFolder();
  return root.IsEmpty() ? CString() : root + u"StressDiff/";
}

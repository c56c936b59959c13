// Separator handling shared by the path helpers: the system's code builds paths with either
// separator, so both count everywhere.
#pragma once

#include "CString.h"

inline bool IsPathSeparator(WCHAR c) { return c == u'\\' || c == u'/'; }

// The separator to add to a path: a backslash when the path holds backslashes and no slash, else a
// slash (what the operating system takes).
inline WCHAR PreferredSeparator(const CString& strPath) {
  return (strPath.Find(u'\\') >= 0 && strPath.Find(u'/') < 0) ? u'\\' : u'/';
}

// Index of the last separator of either kind, -1 when none.
inline int ReverseFindSeparator(const CString& strPath) {
  for (int i = strPath.GetLength() - 1; i >= 0; --i)
    if (IsPathSeparator(strPath[i])) return i;
  return -1;
}

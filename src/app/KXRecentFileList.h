// The recent-file list whose menu items are numbered as the program's menus show them: "&1 " to
// "&9 ", "1&0 " for the tenth, plain numbers above, counting modulo 16.
#pragma once

#include "DocManager.h"

class CKXRecentFileList : public CRecentFileList {
 public:
  CKXRecentFileList(UINT nStart, LPCTSTR lpszSection, LPCTSTR lpszEntryFormat, int nSize,
                    int nMaxDispLen = AFX_ABBREV_FILENAME_LEN)
      : CRecentFileList(nStart, lpszSection, lpszEntryFormat, nSize, nMaxDispLen) {}
  CString GetMenuItemText(int nIndex, const CString& strName) const override;
};

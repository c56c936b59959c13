/*
 * Builds a recent file's menu text from its number; with m_nStart 0, index 15 wraps to "&0 ".
 */
#include "KXRecentFileList.h"

CString CKXRecentFileList::GetMenuItemText(int nIndex, const CString& strName) const {
  const int n = static_cast<int>((m_nStart + static_cast<UINT>(nIndex) + 1) % 16);
  CString prefix;
  if (n < 10) prefix.Format(u"&%d ", n);
  else if (n == 10) prefix = u"1&0 ";
  else prefix.Format(u"%d ", n);
  return prefix + strName;
}

// How a document reaches its file: the save routine with its dialog and compression choice, and the
// path-name rules. Every save writes a new file beside the destination and renames it over it once
// complete, so a failure leaves the destination as it was.
#include <algorithm>
#include <climits>

#include "FileDialogs.h"
#include "KXDocument.h"
#include "MessageBoxes.h"
#include "ProfileAccess.h"
#include "afxres.h"
#include "resource.h"

namespace {

// UTF-8 bytes of a UTF-16 unit sequence up to index nEnd (a surrogate pair counts 4).
size_t Utf8Bytes(const CString& s, int nEnd) {
  size_t n = 0;
  for (int i = 0; i < nEnd; ++i) {
    const WCHAR c = s[i];
    if (c < 0x80) n += 1;
    else if (c < 0x800) n += 2;
    else if (c >= 0xD800 && c <= 0xDBFF && i + 1 < nEnd) n += 4, ++i;
    else n += 3;
  }
  return n;
}

// The folder part of a path, without its trailing separator.
CString FolderOf(const CString& path) {
  const int slash = std::max(path.ReverseFind(u'/'), path.ReverseFind(u'\\'));
  return slash > 0 ? path.Left(slash) : (slash == 0 ? CString(u"/") : CString());
}

CString FileNameOf(const CString& path) {
  const int slash = std::max(path.ReverseFind(u'/'), path.ReverseFind(u'\\'));
  return path.Mid(slash + 1);
}

}  // namespace

void CKXDocument::SetPathName(LPCTSTR lpszPathName, BOOL bAddToMRU) {
  CString path(lpszPathName ? lpszPathName : u"");
  // Paths are kept whole up to what the system takes (PATH_MAX bytes with the terminator); only a
  // longer one is cut, after a warning, at a character boundary.
  constexpr size_t kMaxBytes = PATH_MAX - 1;
  if (Utf8Bytes(path, path.GetLength()) > kMaxBytes) {
    CString text;
    text.Format(LoadStringById(IDS_PATH_TOO_LONG).GetString(), path.GetString());
    ShowMaskableMessageBox(text, MB_OK, TRUE);
    int n = path.GetLength();
    while (n > 0 && Utf8Bytes(path, n) > kMaxBytes) --n;
    if (n > 0 && path[n - 1] >= 0xD800 && path[n - 1] <= 0xDBFF) --n;  // no half pair
    path = path.Left(n);
  }
  COleDocument::SetPathName(path, bAddToMRU);
}

BOOL CKXDocument::DoSave(LPCTSTR lpszPathName, BOOL bReplace) {
  CString name = lpszPathName ? CString(lpszPathName) : CString();
  CString ext;
  CString filterName;
  if (CDocTemplate* t = GetDocTemplate()) {
    t->GetDocString(ext, CDocTemplate::filterExt);
    t->GetDocString(filterName, CDocTemplate::filterName);
  }
  if (!lpszPathName) {
    name = GetPathName();
    if (name.IsEmpty() && bReplace) {
      name = GetTitle();
      const int cut = name.FindOneOf(u" #%;/\\");
      if (cut >= 0) name = name.Left(cut);
      if (!ext.IsEmpty()) name += ext;
    }
    const CString bareExt = ext.Left(1) == u"." ? ext.Mid(1) : ext;
    const CString filter = filterName + u"|*" + ext + u"|" + LoadStringById(AFX_IDS_ALLFILTER) + u"|*.*||";
    CCompressionFileDialog dlg(filter, OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_ENABLESIZING,
                               bareExt.IsEmpty() ? nullptr : bareExt.GetString(), FileNameOf(name), nullptr);
    const CString title = LoadStringById(bReplace ? AFX_IDS_SAVEFILE : IDS_SAVE_FILE_COPY);
    dlg.m_ofn.lpstrTitle = title;
    const CString initialDir = ShellGetProfileString(u"Settings\\Save Dialog", u"InitialDir", u"");
    if (!initialDir.IsEmpty()) dlg.m_ofn.lpstrInitialDir = initialDir;
    dlg.m_nMinLevel = 0;
    dlg.m_nMaxLevel = 9;
    dlg.m_nCompressionLevel = m_nCompressionLevel;
    if (dlg.DoModal() != IDOK) return FALSE;
    name = dlg.GetPathName();
    m_nCompressionLevel = dlg.m_nCompressionLevel;
  }
  if (name.IsEmpty()) return FALSE;
  // The new file replaces the destination only once complete: nothing to delete on failure.
  if (!OnSaveDocument(name)) return FALSE;
  if (bReplace) SetPathName(name, TRUE);
  ShellWriteProfileString(u"Settings\\Save Dialog", u"InitialDir", FolderOf(name));
  ShellWriteProfileInt(u"Settings\\Compression", u"Compression Level", m_nCompressionLevel);
  return TRUE;
}

/*
 * Parses filter strings, completes file names with an extension, and holds the state and accessors
 * of the file dialog. The constructor points m_ofn at buffers inside the object, which the run of
 * the dialog later reads and writes back to. The accessors derive their parts from the first entry
 * of m_files, which changes with the selection while the dialog is open.
 */
#include "FileDialog.h"

#include <QFileDialog>
#include <QFileInfo>

#include "AppGui.h"
#include "WndImpl.h"

IMPLEMENT_DYNAMIC(CFileDialog, CDialog)

BOOL (*CFileDialog::s_pfnAnswer)(CFileDialog*, std::vector<CString>&, DWORD&) = nullptr;

std::vector<QFileFilter> QParseFileFilter(LPCTSTR lpszFilter) {
  std::vector<QFileFilter> out;
  if (!lpszFilter) return out;
  // "description|patterns|description|patterns||"; a missing pattern part ends the list.
  CString s(lpszFilter);
  std::vector<CString> parts;
  int start = 0;
  // Running i up to the length itself flushes the last part, which has no bar after it.
  for (int i = 0; i <= s.GetLength(); ++i) {
    if (i == s.GetLength() || s[i] == u'|') {
      parts.push_back(s.Mid(start, i - start));
      start = i + 1;
    }
  }
  // Parts are taken in pairs: "Text|*.txt||" splits into "Text", "*.txt" and two empty parts,
  // giving one filter and then the break.
  for (size_t i = 0; i + 1 < parts.size(); i += 2) {
    if (parts[i].IsEmpty() && parts[i + 1].IsEmpty()) break;
    out.push_back(QFileFilter{parts[i], parts[i + 1]});
  }
  return out;
}

CString QApplyDefaultExtension(const CString& strName, LPCTSTR lpszDefExt, const QFileFilter* pFilter) {
  int slash = std::max(strName.ReverseFind(u'/'), strName.ReverseFind(u'\\'));
  int dot = strName.ReverseFind(u'.');
  // Only a dot after the last slash counts as an extension, so "dir.x/name" still gets one. A null
  // default extension turns completion off, even when the filter names one.
  if (dot > slash || !lpszDefExt) return strName;
  // With a default extension, the first pattern of the filter in use names the extension when it is a plain "*.ext".
  if (pFilter) {
    CString first = pFilter->strPatterns;
    int semi = first.Find(u';');
    if (semi >= 0) first = first.Left(semi);
    first.Trim();
    // For "*.txt;*.csv" the first pattern is "*.txt", so "report" becomes "report.txt"; "*.*"
    // fails the wildcard test and falls through to the default.
    if (first.GetLength() > 2 && first.Left(2) == CString(u"*.") && first.Find(u'*', 2) < 0 && first.Find(u'?') < 0)
      return strName + first.Mid(1);
  }
  if (!*lpszDefExt) return strName;
  CString ext(lpszDefExt);
  if (ext[0] == u'.') ext = ext.Mid(1);
  return strName + u"." + ext;
}

CFileDialog::CFileDialog(BOOL bOpenFileDialog, LPCTSTR lpszDefExt, LPCTSTR lpszFileName, DWORD dwFlags,
                         LPCTSTR lpszFilter, CWnd* pParentWnd, DWORD, BOOL)
    : m_bOpenFileDialog(bOpenFileDialog) {
  m_pParentWnd = pParentWnd;
  if (lpszFilter) m_strFilter = lpszFilter;
  if (lpszDefExt) m_strDefExt = lpszDefExt;
  if (lpszFileName) {
    CString name(lpszFileName);
    // Longer names are cut to leave the last unit, zero from the array's initializer, as
    // terminator.
    int n = std::min(name.GetLength(), static_cast<int>(std::size(m_szFileName)) - 1);
    std::copy(name.GetString(), name.GetString() + n, m_szFileName);
  }
  m_ofn.lStructSize = sizeof(OPENFILENAME);
  m_ofn.hwndOwner = pParentWnd ? pParentWnd->m_hWnd : nullptr;
  // These pointers refer to the member strings, so changing m_strFilter or m_strDefExt afterwards
  // can leave them dangling.
  m_ofn.lpstrFilter = m_strFilter.IsEmpty() ? nullptr : m_strFilter.GetString();
  m_ofn.nFilterIndex = 1;
  m_ofn.lpstrFile = m_szFileName;
  m_ofn.nMaxFile = static_cast<DWORD>(std::size(m_szFileName));
  m_ofn.Flags = dwFlags | OFN_EXPLORER;
  m_ofn.lpstrDefExt = m_strDefExt.IsEmpty() ? nullptr : m_strDefExt.GetString();
}

CFileDialog::~CFileDialog() = default;

CString CFileDialog::GetPathName() const { return m_files.empty() ? CString() : m_files.front(); }

CString CFileDialog::GetFileName() const {
  CString p = GetPathName();
  int slash = std::max(p.ReverseFind(u'/'), p.ReverseFind(u'\\'));
  // With no slash the index is -1, so Mid(0) returns the whole path.
  return p.Mid(slash + 1);
}

CString CFileDialog::GetFileExt() const {
  CString n = GetFileName();
  int dot = n.ReverseFind(u'.');
  return dot >= 0 ? n.Mid(dot + 1) : CString();
}

CString CFileDialog::GetFileTitle() const {
  CString n = GetFileName();
  int dot = n.ReverseFind(u'.');
  return dot >= 0 ? n.Left(dot) : n;
}

CString CFileDialog::GetFolderPath() const {
  CString p = GetPathName();
  int slash = std::max(p.ReverseFind(u'/'), p.ReverseFind(u'\\'));
  return slash >= 0 ? p.Left(slash) : CString();
}

void* CFileDialog::GetStartPosition() const {
  // A position is a 1-based index in pointer form, which leaves null free to mean the end.
  return m_files.empty() ? nullptr : reinterpret_cast<void*>(static_cast<uintptr_t>(1));
}

CString CFileDialog::GetNextPathName(void*& pos) const {
  auto i = reinterpret_cast<uintptr_t>(pos);
  if (i == 0 || i > m_files.size()) {
    pos = nullptr;
    return CString();
  }
  // With two files the position goes 1, 2, null.
  pos = i < m_files.size() ? reinterpret_cast<void*>(i + 1) : nullptr;
  return m_files[i - 1];
}

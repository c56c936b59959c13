#include "FileDialog.h"

#include <QFileDialog>
#include <QFileInfo>

#include "AppGui.h"
#include "WndImpl.h"

IMPLEMENT_DYNAMIC(CFileDialog, CWnd)

BOOL (*CFileDialog::s_pfnAnswer)(CFileDialog*, std::vector<CString>&, DWORD&) = nullptr;

std::vector<QFileFilter> QParseFileFilter(LPCTSTR lpszFilter) {
  std::vector<QFileFilter> out;
  if (!lpszFilter) return out;
  // "description|patterns|description|patterns||"; a missing pattern part ends the list.
  CString s(lpszFilter);
  std::vector<CString> parts;
  int start = 0;
  for (int i = 0; i <= s.GetLength(); ++i) {
    if (i == s.GetLength() || s[i] == u'|') {
      parts.push_back(s.Mid(start, i - start));
      start = i + 1;
    }
  }
  for (size_t i = 0; i + 1 < parts.size(); i += 2) {
    if (parts[i].IsEmpty() && parts[i + 1].IsEmpty()) break;
    out.push_back(QFileFilter{parts[i], parts[i + 1]});
  }
  return out;
}

CString QApplyDefaultExtension(const CString& strName, LPCTSTR lpszDefExt, const QFileFilter* pFilter) {
  int slash = std::max(strName.ReverseFind(u'/'), strName.ReverseFind(u'\\'));
  int dot = strName.ReverseFind(u'.');
  if (dot > slash || !lpszDefExt) return strName;
  // With a default extension, the first pattern of the filter in use names the extension when it is a plain "*.ext".
  if (pFilter) {
    CString first = pFilter->strPatterns;
    int semi = first.Find(u';');
    if (semi >= 0) first = first.Left(semi);
    first.Trim();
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
    : m_bOpenFileDialog(bOpenFileDialog), m_pParentWnd(pParentWnd) {
  if (lpszFilter) m_strFilter = lpszFilter;
  if (lpszDefExt) m_strDefExt = lpszDefExt;
  if (lpszFileName) {
    CString name(lpszFileName);
    int n = std::min(name.GetLength(), static_cast<int>(std::size(m_szFileName)) - 1);
    std::copy(name.GetString(), name.GetString() + n, m_szFileName);
  }
  m_ofn.lStructSize = sizeof(OPENFILENAME);
  m_ofn.hwndOwner = pParentWnd ? pParentWnd->m_hWnd : nullptr;
  m_ofn.lpstrFilter = m_strFilter.IsEmpty() ? nullptr : m_strFilter.GetString();
  m_ofn.nFilterIndex = 1;
  m_ofn.lpstrFile = m_szFileName;
  m_ofn.nMaxFile = static_cast<DWORD>(std::size(m_szFileName));
  m_ofn.Flags = dwFlags | OFN_EXPLORER;
  m_ofn.lpstrDefExt = m_strDefExt.IsEmpty() ? nullptr : m_strDefExt.GetString();
}

CFileDialog::~CFileDialog() = default;

INT_PTR CFileDialog::DoModal() {
  std::vector<QFileFilter> filters = QParseFileFilter(m_ofn.lpstrFilter);
  DWORD index = m_ofn.nFilterIndex == 0 ? 1 : m_ofn.nFilterIndex;
  std::vector<CString> files;
  if (s_pfnAnswer) {
    if (!s_pfnAnswer(this, files, index)) return IDCANCEL;
  } else {
    QEnsureApplication();
    QWndImpl* owner = QWndImpl::FromHandle(m_ofn.hwndOwner);
    QFileDialog dlg(owner && owner->outer ? owner->outer->window() : nullptr);
    dlg.setAcceptMode(m_bOpenFileDialog ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    dlg.setFileMode(!m_bOpenFileDialog                        ? QFileDialog::AnyFile
                    : (m_ofn.Flags & OFN_ALLOWMULTISELECT)    ? QFileDialog::ExistingFiles
                    : (m_ofn.Flags & OFN_FILEMUSTEXIST)       ? QFileDialog::ExistingFile
                                                              : QFileDialog::AnyFile);
    dlg.setOption(QFileDialog::DontConfirmOverwrite, !(m_ofn.Flags & OFN_OVERWRITEPROMPT));
    dlg.setOption(QFileDialog::DontUseNativeDialog, true);
    if (m_ofn.lpstrTitle) dlg.setWindowTitle(QStr(m_ofn.lpstrTitle));
    QStringList qfilters;
    for (const QFileFilter& f : filters) {
      QString pats = QStr(f.strPatterns);
      pats.replace(u';', u' ');
      qfilters << QStr(f.strDescription) + u" ("_qs + pats + u")"_qs;
    }
    if (!qfilters.isEmpty()) {
      dlg.setNameFilters(qfilters);
      if (index >= 1 && index <= static_cast<DWORD>(qfilters.size())) dlg.selectNameFilter(qfilters[static_cast<int>(index) - 1]);
    }
    CString initial(m_ofn.lpstrFile ? m_ofn.lpstrFile : u"");
    initial.Replace(u'\\', u'/');
    if (m_ofn.lpstrInitialDir) dlg.setDirectory(QStr(m_ofn.lpstrInitialDir));
    if (!initial.IsEmpty()) dlg.selectFile(QStr(initial));
    if (dlg.exec() != QDialog::Accepted) return IDCANCEL;
    int sel = static_cast<int>(qfilters.indexOf(dlg.selectedNameFilter()));
    index = sel >= 0 ? static_cast<DWORD>(sel + 1) : index;
    for (const QString& f : dlg.selectedFiles()) files.push_back(CStr(f));
  }
  if (files.empty()) return IDCANCEL;
  m_ofn.nFilterIndex = index;
  const QFileFilter* pFilter = index >= 1 && index <= filters.size() ? &filters[index - 1] : nullptr;
  m_files.clear();
  for (const CString& f : files) m_files.push_back(m_bOpenFileDialog ? f : QApplyDefaultExtension(f, m_ofn.lpstrDefExt, pFilter));
  CString first = m_files.front();
  int n = std::min(first.GetLength(), static_cast<int>(m_ofn.nMaxFile) - 1);
  if (m_ofn.lpstrFile && n >= 0) {
    std::copy(first.GetString(), first.GetString() + n, m_ofn.lpstrFile);
    m_ofn.lpstrFile[n] = 0;
  }
  return IDOK;
}

CString CFileDialog::GetPathName() const { return m_files.empty() ? CString() : m_files.front(); }

CString CFileDialog::GetFileName() const {
  CString p = GetPathName();
  int slash = std::max(p.ReverseFind(u'/'), p.ReverseFind(u'\\'));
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
  return m_files.empty() ? nullptr : reinterpret_cast<void*>(static_cast<uintptr_t>(1));
}

CString CFileDialog::GetNextPathName(void*& pos) const {
  auto i = reinterpret_cast<uintptr_t>(pos);
  if (i == 0 || i > m_files.size()) {
    pos = nullptr;
    return CString();
  }
  pos = i < m_files.size() ? reinterpret_cast<void*>(i + 1) : nullptr;
  return m_files[i - 1];
}

#include "FileDialogs.h"

#include "File.h"
#include "MessageBoxes.h"
#include "WinApp.h"
#include "resource.h"

CCompressionFileDialog::CCompressionFileDialog(LPCTSTR lpszFilter, DWORD dwFlags, LPCTSTR lpszDefExt,
                                               LPCTSTR lpszFileName, CWnd* pParentWnd)
    : CFileDialog(FALSE, lpszDefExt, lpszFileName, dwFlags, lpszFilter, pParentWnd) {}

BOOL CCompressionFileDialog::OnFileNameOK() {
  m_nCompressionLevel = 1;
  return FALSE;
}

CKXFileSaveDialog::CKXFileSaveDialog(LPCTSTR lpszFilter, DWORD dwFlags, const CStringArray& extensions,
                                     LPCTSTR lpszInitialDir, CWnd* pParentWnd)
    : CFileDialog(FALSE, nullptr, nullptr, dwFlags, lpszFilter, pParentWnd) {
  m_strExtensions.Copy(extensions);
  if (lpszInitialDir != nullptr) m_strInitialDir = lpszInitialDir;
  m_ofn.lpstrInitialDir = m_strInitialDir.IsEmpty() ? nullptr : m_strInitialDir.GetString();
}

INT_PTR CKXFileSaveDialog::DoModal() {
  const INT_PTR nResult = CFileDialog::DoModal();
  CWinApp* pApp = AfxGetApp();
  if (pApp != nullptr && pApp->m_pMainWnd != nullptr && IsWindow(pApp->m_pMainWnd->m_hWnd))
    pApp->m_pMainWnd->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASENOW | RDW_UPDATENOW | RDW_ALLCHILDREN);
  return nResult;
}

CString CKXFileSaveDialog::GetDefaultExtension() const {
  const DWORD nIndex = m_ofn.nFilterIndex;
  if (nIndex == 0) return CString();  // the custom filter, which this dialog never has
  if (nIndex > static_cast<DWORD>(m_strExtensions.GetSize())) return CString();
  return m_strExtensions[static_cast<INT_PTR>(nIndex) - 1].Mid(2);
}

CString CKXFileSaveDialog::GetPathWithExtension() const {
  CString strPath = GetPathName();
  const int nSlash = std::max(strPath.ReverseFind(u'/'), strPath.ReverseFind(u'\\'));
  const CString strExt = GetDefaultExtension();
  if (strPath.ReverseFind(u'.') <= nSlash && !strExt.IsEmpty()) strPath += u"." + strExt;
  return strPath;
}

BOOL CKXFileSaveDialog::OnFileNameOK() {
  const CString strPath = GetPathWithExtension();
  CFileStatus status;
  if (!CFile::GetStatus(strPath, status)) return FALSE;
  const CString strText = FormatStringById(IDS_FILE_EXISTS_OVERWRITE, strPath.GetString());
  return ShowMaskableMessageBox(strText, MB_YESNO | MB_ICONWARNING, FALSE) == IDYES ? FALSE : TRUE;
}

// The file dialog over the toolkit's own: filter strings ("Text (*.txt)|*.txt|...||"), the 1-based
// filter index, the default extension, several files at once.
#pragma once

#include <vector>

#include "CString.h"
#include "Wnd.h"

#define OFN_READONLY 0x00000001
#define OFN_OVERWRITEPROMPT 0x00000002
#define OFN_HIDEREADONLY 0x00000004
#define OFN_NOCHANGEDIR 0x00000008
#define OFN_ALLOWMULTISELECT 0x00000200
#define OFN_PATHMUSTEXIST 0x00000800
#define OFN_FILEMUSTEXIST 0x00001000
#define OFN_CREATEPROMPT 0x00002000
#define OFN_NOREADONLYRETURN 0x00008000
#define OFN_EXPLORER 0x00080000
#define OFN_ENABLESIZING 0x00800000

struct OPENFILENAME {
  DWORD lStructSize;
  HWND hwndOwner;
  LPCTSTR lpstrFilter;
  DWORD nFilterIndex;  // 1-based
  LPTSTR lpstrFile;
  DWORD nMaxFile;
  LPCTSTR lpstrInitialDir;
  LPCTSTR lpstrTitle;
  DWORD Flags;
  LPCTSTR lpstrDefExt;
};

// One filter of an MFC filter string: its description and its patterns ("*.txt;*.csv").
struct QFileFilter {
  CString strDescription;
  CString strPatterns;
};
std::vector<QFileFilter> QParseFileFilter(LPCTSTR lpszFilter);
// The name with an extension added when it has none and there is a default extension: the first
// pattern of the filter in use when it names one specific extension ("*.txt"), else the default.
CString QApplyDefaultExtension(const CString& strName, LPCTSTR lpszDefExt, const QFileFilter* pFilter);

class CFileDialog : public CWnd {
  DECLARE_DYNAMIC(CFileDialog)

 public:
  CFileDialog(BOOL bOpenFileDialog, LPCTSTR lpszDefExt = nullptr, LPCTSTR lpszFileName = nullptr,
              DWORD dwFlags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCTSTR lpszFilter = nullptr,
              CWnd* pParentWnd = nullptr, DWORD dwSize = 0, BOOL bVistaStyle = TRUE);
  ~CFileDialog() override;

  virtual INT_PTR DoModal();
  CString GetPathName() const;
  CString GetFileName() const;
  CString GetFileExt() const;
  CString GetFileTitle() const;
  CString GetFolderPath() const;
  void* GetStartPosition() const;
  CString GetNextPathName(void*& pos) const;

  OPENFILENAME m_ofn{};
  BOOL m_bOpenFileDialog;

  // Tests and automation answer the dialog without showing it (null: shown).
  static BOOL (*s_pfnAnswer)(CFileDialog* pDlg, std::vector<CString>& files, DWORD& nFilterIndex);

 private:
  CString m_strFilter;
  CString m_strDefExt;
  CString m_strTitle;
  CString m_strInitialDir;
  std::vector<CString> m_files;
  WCHAR m_szFileName[MAX_PATH * 4] = {};
  CWnd* m_pParentWnd;
};

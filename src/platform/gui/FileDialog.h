// The file dialog over the toolkit's own: filter strings ("Text (*.txt)|*.txt|...||"), the 1-based
// filter index, the default extension, several files at once.
//
// A child template (OFN_ENABLETEMPLATE, lpTemplateName) adds the program's controls to the dialog:
// the CFileDialog object becomes the template's window while the dialog is open (OnInitDialog and
// GetDlgItem work on it). The template's placeholder control stc32 marks where the standard controls
// go: they take its place (grown to their size) and controls right of it or below it move by the
// growth; without a placeholder the template's controls sit below the standard ones. Hooks while
// open: OnFileNameChange on each selection (GetPathName gives it), OnFolderChange, OnTypeChange, and
// OnFileNameOK before the dialog accepts a name (TRUE keeps it open).
//
// With OFN_ALLOWMULTISELECT the chosen files go to lpstrFile as the system writes them: one path
// alone, or the folder, then each name, each ended by a null and the list by a second one (a
// caller that wants many names gives a large buffer: nMaxFile); GetNextPathName walks them.
#pragma once

#include <vector>

#include "CString.h"
#include "Dialog.h"
#include "Wnd.h"

class QFileDialogRun;

#define OFN_READONLY 0x00000001
#define OFN_OVERWRITEPROMPT 0x00000002
#define OFN_HIDEREADONLY 0x00000004
#define OFN_NOCHANGEDIR 0x00000008
#define OFN_SHOWHELP 0x00000010
#define OFN_ENABLEHOOK 0x00000020
#define OFN_ENABLETEMPLATE 0x00000040
#define OFN_ENABLETEMPLATEHANDLE 0x00000080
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
  HINSTANCE hInstance;     // the module of the child template (the resource tables in use when null)
  LPCTSTR lpTemplateName;  // the child template, MAKEINTRESOURCE(id) or a name
};

// The placeholder of the standard controls in a child template.
#define stc32 0x045f

// One filter of an MFC filter string: its description and its patterns ("*.txt;*.csv").
struct QFileFilter {
  CString strDescription;
  CString strPatterns;
};
std::vector<QFileFilter> QParseFileFilter(LPCTSTR lpszFilter);
// The name with an extension added when it has none and there is a default extension: the first
// pattern of the filter in use when it names one specific extension ("*.txt"), else the default.
CString QApplyDefaultExtension(const CString& strName, LPCTSTR lpszDefExt, const QFileFilter* pFilter);

class CFileDialog : public CDialog {
  DECLARE_DYNAMIC(CFileDialog)

 public:
  CFileDialog(BOOL bOpenFileDialog, LPCTSTR lpszDefExt = nullptr, LPCTSTR lpszFileName = nullptr,
              DWORD dwFlags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCTSTR lpszFilter = nullptr,
              CWnd* pParentWnd = nullptr, DWORD dwSize = 0, BOOL bVistaStyle = TRUE);
  ~CFileDialog() override;

  INT_PTR DoModal() override;
  // The chosen name after IDOK; while the dialog is open, the current selection.
  CString GetPathName() const;
  CString GetFileName() const;
  CString GetFileExt() const;
  CString GetFileTitle() const;
  CString GetFolderPath() const;
  void* GetStartPosition() const;
  CString GetNextPathName(void*& pos) const;
  // The number of files selected now (while open) or chosen (after IDOK).
  int GetSelectedCount() const { return static_cast<int>(m_files.size()); }

  OPENFILENAME m_ofn{};
  BOOL m_bOpenFileDialog;

  // Tests and automation answer the dialog without showing it (null: shown). The child template is
  // made (hidden) before the first call; a name that OnFileNameOK refuses asks again; FALSE cancels.
  static BOOL (*s_pfnAnswer)(CFileDialog* pDlg, std::vector<CString>& files, DWORD& nFilterIndex);

 protected:
  virtual void OnInitDone() {}
  virtual void OnFileNameChange() {}
  virtual void OnFolderChange() {}
  virtual void OnTypeChange() {}
  // TRUE refuses the chosen name and keeps the dialog open.
  virtual BOOL OnFileNameOK() { return FALSE; }
  // The template's OK and Cancel (Enter and Esc on its controls) act on the whole dialog: OK takes
  // the name typed or selected, Cancel closes it.
  void OnOK() override;
  void OnCancel() override;

 private:
  friend class QFileDialogRun;
  // Takes the chosen files (default extension applied to a save dialog's names) and asks
  // OnFileNameOK; FALSE when refused. With an asking window, a save dialog with
  // OFN_OVERWRITEPROMPT first asks before it takes a name that exists (No refuses it).
  BOOL AcceptFiles(const std::vector<CString>& files, DWORD nFilterIndex, HWND hAsking = nullptr);
  void SetSelection(const std::vector<CString>& paths);

  CString m_strFilter;
  CString m_strDefExt;
  CString m_strTitle;
  CString m_strInitialDir;
  std::vector<CString> m_files;
  QFileDialogRun* m_pRun = nullptr;  // while DoModal runs
  WCHAR m_szFileName[MAX_PATH * 4] = {};
};

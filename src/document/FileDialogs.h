// The program's save dialogs over the platform's file dialog: the document save-as dialog that
// carries the compression level, the export dialog that appends the chosen type's extension and asks
// before overwriting, and the file-filter array of the import lists.
#pragma once

#include "Array.h"
#include "Controls.h"
#include "FileDialog.h"

// A file format id and the string id of its filter text.
struct FileFilter {
  int nFormatId;
  int nFilterStringId;
};
typedef CArray<FileFilter, const FileFilter&> CFileFilterArray;

// The save-as dialog of documents. The caller sets the range and the level before DoModal and takes
// the level back after IDOK; a name accepted through it sets the level to 1.
class CCompressionFileDialog : public CFileDialog {
 public:
  CCompressionFileDialog(LPCTSTR lpszFilter, DWORD dwFlags, LPCTSTR lpszDefExt, LPCTSTR lpszFileName,
                         CWnd* pParentWnd);

  CSliderCtrl m_sliderLevel;  // its window is never made: the dialog has no template
  int m_nMinLevel = 0;
  int m_nMaxLevel = 10;
  int m_nLevelSteps = 10;
  int m_nCompressionLevel = 5;

 protected:
  BOOL OnFileNameOK() override;
};

// The save dialog of exported studiables: one extension pattern per file type of the filter, in
// filter order ("*.vlk").
class CKXFileSaveDialog : public CFileDialog {
 public:
  CKXFileSaveDialog(LPCTSTR lpszFilter, DWORD dwFlags, const CStringArray& extensions, LPCTSTR lpszInitialDir,
                    CWnd* pParentWnd);

  // The base dialog, then the main window redrawn at once with its children.
  INT_PTR DoModal() override;
  // The extension of the selected type ("*.vlk" gives "vlk"); with filter index 0 the custom filter
  // text, which is empty.
  CString GetDefaultExtension() const;
  // The chosen path, with "." and the default extension when its file name has none.
  CString GetPathWithExtension() const;

 protected:
  // An existing file asks (string 701) before it is overwritten; No keeps the dialog open.
  BOOL OnFileNameOK() override;

  CStringArray m_strExtensions;
  CString m_strInitialDir;
};

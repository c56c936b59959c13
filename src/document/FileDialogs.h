// The program's file and print dialogs over the platform's: the open/save dialog with option boxes,
// a help link and a document preview; the document save-as dialog that carries the compression
// level; the export dialog that appends the chosen type's extension and asks before overwriting; the
// print dialog with a Help button; and the file-filter array of the import lists.
#pragma once

#include "Array.h"
#include "Controls.h"
#include "FileDialog.h"
#include "GdiObject.h"
#include "KXHyperLink.h"
#include "PrintDialog.h"

// Where the file dialogs keep the folders they last showed.
inline constexpr WCHAR kOpenDialogSection[] = u"Settings\\OpenDialog";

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

// The picture of the preview: paints the bitmap it is given, stretched to its client area.
class CPreviewPicture : public CWnd {
 public:
  // Replaces the control of the template by a picture window over the same rectangle.
  BOOL CreateOver(CWnd* pPlaceholder);
  void SetPicture(HBITMAP hBitmap);
  HBITMAP GetPicture() const { return m_hBitmap; }

 protected:
  DECLARE_MESSAGE_MAP()
  void OnPaint();

  HBITMAP m_hBitmap = nullptr;  // not owned
};

// Kinds of CCustomFileDialog: the child template, the link's text and its help topic.
enum : int {
  CUSTOM_FILE_TEMPLATE = 100,    // opening documents with a template: preview, two options
  CUSTOM_FILE_PLAIN = 101,       // no template
  CUSTOM_FILE_MASTER_PAGE = 102,
  CUSTOM_FILE_CSV = 103,
  CUSTOM_FILE_OPERATOR = 104,    // opening documents with an operator: preview, one option
  CUSTOM_FILE_STATISTICS = 105,
};

// The open or save dialog with up to two option check boxes, a link to a help topic and, for
// documents, a preview of the selected document's thumbnail. The caller sets the option states
// before DoModal and reads them back after IDOK.
class CCustomFileDialog : public CFileDialog {
 public:
  CCustomFileDialog(LPCTSTR lpszFilter, DWORD dwFlags, BOOL bOpenFileDialog, LPCTSTR lpszDefExt,
                    LPCTSTR lpszFileName, CWnd* pParentWnd, BOOL bShowOption2, BOOL bShowOption1, int nKind);
  ~CCustomFileDialog() override;

  // The option's text from the string table (translated); nothing for id 0 or a hidden option.
  void SetOption1Text(UINT nStringId);
  void SetOption2Text(UINT nStringId);
  // What the preview shows: the scaled thumbnail, the "No preview" picture, or null.
  HBITMAP GetShownPicture() const { return m_Preview.GetPicture(); }

  BOOL m_bShowOption2;
  BOOL m_bShowOption1;
  int m_nKind;
  CKXHyperLink m_HyperLink;
  CPreviewPicture m_Preview;
  HBITMAP m_hNoPreviewBitmap = nullptr;
  HBITMAP m_hPreviewBitmap = nullptr;
  CFont m_BoldFont;
  BOOL m_bOption1 = FALSE;
  BOOL m_bOption2 = FALSE;
  CString m_strOption1;
  CString m_strOption2;

 protected:
  BOOL OnInitDialog() override;
  void OnFileNameChange() override;
  BOOL OnFileNameOK() override;
};

// The print and print-setup dialog with a Help button; help opens its topic.
class CCustomPrintDialog : public CPrintDialog {
 public:
  CCustomPrintDialog(BOOL bPrintSetupOnly, DWORD dwFlags, CWnd* pParentWnd);

 protected:
  DECLARE_MESSAGE_MAP()
  LRESULT OnHelp(WPARAM wParam, LPARAM lParam);
};

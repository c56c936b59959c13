// The file dialog in which the user chooses studiable files to open: the standard controls beside a
// preview of the selected file (a picture and two lines: kind and size, extent), drawn from the
// studiables that a background load of the file gives.
#pragma once

#include <memory>
#include <vector>

#include "FileDialog.h"
#include "KXHyperLink.h"
#include "StudiableOpenDialog.h"
#include "Sync.h"

class CDIB;
class CKXObject;
class CLoadingThreadParams;

// The owner-drawn picture of the preview: its paint asks the dialog to draw it (WM_DRAWITEM).
class CPreviewPictureWnd : public CWnd {
 protected:
  DECLARE_MESSAGE_MAP()
  void OnPaint();
  BOOL OnEraseBkgnd(CDC*) { return TRUE; }
};

class COpenWithPreviewFileDialog : public CFileDialog, public IStudiableOpenDialog {
  DECLARE_DYNAMIC(COpenWithPreviewFileDialog)

 public:
  COpenWithPreviewFileDialog(BOOL bOpenFileDialog, LPCTSTR lpszDefExt, LPCTSTR lpszFileName, DWORD dwFlags,
                             LPCTSTR lpszFilter, CWnd* pParentWnd);
  ~COpenWithPreviewFileDialog() override;

  CFileDialog& GetFileDialog() override { return *this; }
  void SetFormatIds(const std::vector<int>& ids) override { m_FormatIds = ids; }
  CString GetSelectedExtension() const override;

  // The two preview lines of a studiable: its kind with its size (1493) and its extent (1492).
  static void BuildPreviewTexts(const CKXObject* pStudiable, CString* pKind, CString* pExtent);
  // The picture of a studiable for a preview of cx x cy: a profile or series of profiles as curves in
  // the middle half of a white bitmap, anything else as an image through the default palette. Null
  // when it cannot be rendered.
  static CDIB* RenderPreviewPicture(const CKXObject* pStudiable, int cx, int cy);

  CString GetStatusText() const;
  const CDIB* GetPreviewPicture() const { return m_pPicture.get(); }
  HANDLE GetPreviewLoad() const { return m_hPreviewLoad; }
  const std::vector<CString>& GetPatterns() const { return m_Patterns; }
  CWnd& GetPreviewControl() { return m_wndPreview; }

  // Registers this dialog as the document's studiable open dialog.
  static void Install();

 protected:
  DECLARE_MESSAGE_MAP()
  BOOL OnInitDialog() override;
  void OnFileNameChange() override;
  BOOL OnFileNameOK() override;
  void OnDestroy();
  void OnDrawItem(int nIDCtl, LPDRAWITEMSTRUCT lpDIS);

 private:
  static void OnPreviewLoaded(CLoadingThreadParams* pParams, int nResult);
  void StartPreviewLoad(const CString& strPath, int nFormatId);
  void ClearPreview();
  void SetStatusText(const CString& str);
  void RedrawPreview();
  BOOL BuildPreview(const CKXObject* pStudiable);

  std::vector<int> m_FormatIds;
  std::vector<CString> m_Patterns;
  CPreviewPictureWnd m_wndPreview;
  CKXHyperLink m_Link;
  std::unique_ptr<CDIB> m_pPicture;
  CString m_strStatus;
  mutable CCriticalSection m_csStatus;
  CString m_strLastPath;
  int m_nPreview = 1;
  HANDLE m_hPreviewLoad = nullptr;
  CString m_strDefExtension;
  std::vector<WCHAR> m_FileBuffer;
};

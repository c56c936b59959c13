// The dialog of "Print a page as an image": pages to print, base file name and format, with the
// names of the files OK will write and a preview of the highlighted page.
#pragma once

#include <vector>

#include "BaseDialog.h"
#include "Controls.h"
#include "GdiObject.h"
#include "PageImages.h"

class CKXDocument;
class CView;

// The box a page of printer size (cx, cy) takes in a preview rectangle: centred, 4 pixels inside.
CRect PagePreviewBox(const CRect& rect, CSize sizePrinterPage);

// The preview picture: paints the dialog's current bitmap, stretched nowhere.
class CPagePreviewWnd : public CWnd {
 public:
  HBITMAP m_hBitmap = nullptr;  // not owned

 protected:
  DECLARE_MESSAGE_MAP()
  void OnPaint();
};

class CPrintPageAsDlg : public CBaseDialog {
 public:
  CPrintPageAsDlg(CKXDocument* pDocument, CView* pView, CWnd* pParent);
  ~CPrintPageAsDlg() override;

  BOOL OnInitDialog() override;
  void OnOK() override;

  int m_nFormat = PAGE_IMAGE_JPEG;
  CString m_strFileName;
  std::vector<int> m_Pages;

  // The preview of page n in a rectangle of the preview's size; null when the page cannot be drawn.
  HBITMAP MakePreview(int nPage, const CRect& rect) const;
  // The bitmap the preview shows now (the page preview, else the no-preview picture).
  HBITMAP GetShownBitmap() const { return m_Preview.m_hBitmap; }

 protected:
  DECLARE_MESSAGE_MAP()
  void OnPageSelection();
  void OnFileSelection();
  void OnPageCheck();
  void OnFileNameChange();
  void OnFormatChange();
  void OnBrowse();
  void UpdateGeneratedFiles();
  void UpdateOk();
  void ShowPreviewOf(const std::vector<int>& selectedPages);
  std::vector<int> CheckedPages();
  int SelectedFormat() const;

  CKXDocument* m_pDocument;
  CView* m_pView;
  CCheckListBox m_PageList;
  CListBox m_FileList;
  CComboBox m_FormatList;
  CPagePreviewWnd m_Preview;
  CBitmap m_NoPreview;
  HBITMAP m_hPreview = nullptr;
};

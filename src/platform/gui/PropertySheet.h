// Property pages and the sheet that shows them as tabs: each page is a child dialog made from its
// template; the sheet holds a tab control over the pages and OK and Cancel below them.
#pragma once

#include <memory>
#include <vector>

#include "CommonControls.h"
#include "Controls.h"
#include "Dialog.h"

#define PSP_DEFAULT 0x00000000
#define PSP_DLGINDIRECT 0x00000001
#define PSP_USETITLE 0x00000008
#define PSP_HASHELP 0x00000020

#define PSBTN_OK 1
#define PSBTN_CANCEL 5

struct QRcDialog;

struct PROPSHEETPAGE {
  DWORD dwSize;
  DWORD dwFlags;
  LPCTSTR pszTitle;
  const QRcDialog* pResource;  // the page's template with PSP_DLGINDIRECT
};

class CPropertySheet;

class CPropertyPage : public CDialog {
  DECLARE_DYNAMIC(CPropertyPage)

 public:
  explicit CPropertyPage(UINT nIDTemplate, UINT nIDCaption = 0);
  // The tab's title: pszTitle with PSP_USETITLE, else the caption string, else the template's caption.
  CString GetTabTitle() const;
  virtual BOOL OnSetActive() { return TRUE; }
  virtual BOOL OnKillActive() { return UpdateData(TRUE); }
  // The sheet's OK and Cancel: the page's data was taken when it was left; the sheet ends, not the page.
  void OnOK() override {}
  void OnCancel() override {}
  // Escape in a page cancels the sheet, as it would a dialog: the page has no Cancel of its own.
  BOOL PreTranslateMessage(MSG* pMsg) override;
  UINT GetTemplateId() const { return m_nIDTemplate; }

  PROPSHEETPAGE m_psp{};
  CPropertySheet* m_pSheet = nullptr;

 protected:
  UINT m_nIDTemplate;
  UINT m_nIDCaption;
};

class CPropertySheet : public CWnd {
  DECLARE_DYNAMIC(CPropertySheet)

 public:
  explicit CPropertySheet(LPCTSTR pszCaption, CWnd* pParentWnd = nullptr, UINT iSelectPage = 0);
  ~CPropertySheet() override;
  void AddPage(CPropertyPage* pPage);
  int GetPageCount() const { return static_cast<int>(m_pages.size()); }
  CPropertyPage* GetPage(int nPage) const;
  CPropertyPage* GetActivePage() const { return GetPage(m_nActive); }
  BOOL SetActivePage(int nPage);
  CTabCtrl* GetTabControl() { return &m_tab; }
  // A modeless sheet (pages made, the first selected); FALSE when a page cannot be made.
  BOOL Create(CWnd* pParentWnd = nullptr, DWORD dwStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE);
  // IDOK or IDCANCEL; -1 when the sheet cannot be made.
  INT_PTR DoModal();
  // Ends the sheet with nEndID (DoModal's result) without asking the pages.
  void EndDialog(int nEndID);
  // As a click on OK (PSBTN_OK) or Cancel (PSBTN_CANCEL); a press while OK is being handled (a page's
  // OnOK pressing it again) adds nothing.
  BOOL PressButton(int nButton);
  // Called once a modal sheet shows and its loop runs (tests script the sheet through it).
  static void (*s_pfnModalShown)(CPropertySheet* pSheet);
  // Runs once the sheet and its pages stand, before the sheet shows.
  virtual BOOL OnInitDialog() { return TRUE; }
  // F1 on the sheet's own controls (tabs, buttons) sends the sheet WM_HELP; a page takes F1 itself.
  BOOL PreTranslateMessage(MSG* pMsg) override;

 protected:
  DECLARE_MESSAGE_MAP()
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
  void OnClose();
  void End(int nResult);

 private:
  CString m_strCaption;
  CWnd* m_pParentWnd;
  UINT m_nSelectPage;
  std::vector<CPropertyPage*> m_pages;
  CTabCtrl m_tab;
  CButton m_ok, m_cancel;
  int m_nActive = -1;
  bool m_bInModal = false;
  bool m_bPressingOK = false;
  int m_nResult = -1;
};

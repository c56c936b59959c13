// The page dialogs of the page view: "Pages information", "Go to page", "Insert a page..." and
// "Delete page(s)". They collect and check page numbers; the page view does the work.
#pragma once

#include <memory>
#include <vector>

#include "BaseDialog.h"
#include "DocPagesInfo.h"
#include "GdiObject.h"

class CKXDocument;
class CKXObject;
class CView;

// An entry of the studiable list of "Pages information".
struct StudiableRefStruct {
  int nKind = CPageInfo::KIND_BANK;
  int nBankId = 0;
  int nFrameIndex = 0;
  int nStudiableIndex = 0;
  CKXObject* pStudiable = nullptr;  // not owned
};

class CDocPagesInfoDlg : public CBaseDialog {
 public:
  CDocPagesInfoDlg(CKXDocument* pDocument, CView* pView, CWnd* pParent);
  ~CDocPagesInfoDlg() override;

  BOOL OnInitDialog() override;
  void OnOK() override;
  // Shows the page of the page list's selection: its name and its main studiable.
  void ShowPage();
  void OnPageChanged();
  void OnNameChanged();
  void OnStudiableChanged();

  CDocPagesInfo m_Working;
  std::vector<std::unique_ptr<StudiableRefStruct>> m_Entries;

 protected:
  DECLARE_MESSAGE_MAP()
  int SelectedPage() const;
  CKXDocument* m_pDocument;
  CView* m_pView;
};

class CGotoPageDlg : public CBaseDialog {
 public:
  CGotoPageDlg(int nCurrentPage, int nPageCount, CWnd* pParent);
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void OnOK() override;
  int m_nPage;
  int m_nCurrentPage;
  int m_nPageCount;
};

class CInsertPageDlg : public CBaseDialog {
 public:
  CInsertPageDlg(int nCurrentPage, CWnd* pParent);
  ~CInsertPageDlg() override;
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  int m_nChoice = 1;  // 0 before, 1 after
  int m_nCurrentPage;
  std::unique_ptr<CWnd> m_pictures[2];
};

class CDeletePageDlg : public CBaseDialog {
 public:
  CDeletePageDlg(int nCurrentPage, int nPageCount, CWnd* pParent);
  void DoDataExchange(CDataExchange* pDX) override;
  void OnOK() override;
  void OnDeleteCurrentPage();
  // 0 when the range may be deleted, else the id of the message that refuses it.
  static UINT CheckRange(int nFirst, int nLast, int nPageCount);
  int m_nFirst;
  int m_nLast;
  int m_nCurrentPage;
  int m_nPageCount;

 protected:
  DECLARE_MESSAGE_MAP()
};

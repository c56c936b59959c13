// The page view: a scroll view over the document's pages, stacked from y = 0.
#pragma once

#include "KXScrollView.h"

class CKXDocument;
class CKXObject;
class CReserve;

class CKXView : public CKXScrollView {
  DECLARE_DYNCREATE(CKXView)

 public:
  CKXView() = default;
  CKXDocument* GetDocument() const;
  void OnDraw(CDC* pDC) override;
  // The bank window follows the document's bank.
  void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;

  // The 1-based page shown: the page at the top of the client area, or the next one when the top
  // page ends above 45 % of the client height; -1 without pages.
  int GetCurrentPage() const;
  // Scrolls to the top of page n, clamped to 1..page count.
  void GoToPage(int nPage);

  // The interface of the page view: the screen interface turns user mode 1 into 6 and 2..4 into 5,
  // the document interface turns 6 back into 1 and 5 into 2.
  void SwitchToScreenMode();
  void SwitchToDocumentMode();
  // The frame of study command nCommand for the studiable at bank position nBankPosition, made,
  // initialised and placed on the page; null when the command has no frame kind.
  CReserve* CreateReserve(UINT nCommand, CKXObject* pStudiable, int nBankPosition);

  // Printing: every page of the document; the printer chosen sets the document's page.
  BOOL OnPreparePrinting(CPrintInfo* pInfo) override;
  void OnPrint(CDC* pDC, CPrintInfo* pInfo) override;

 protected:
  DECLARE_MESSAGE_MAP()
  void OnUpdateFilePrint(CCmdUI* pCmdUI);

  // ---- translation tools (KXViewTranslations.cpp)
  void OnRebuildTranslations();
  void OnImportTranslations();
  void OnDetectNewResources();
  void OnExportTranslations();
  void OnCheckTranslations();
  void OnUpdateTranslationTool(CCmdUI* pCmdUI);
  // ---- studiable files: "Open a Studiable..." (KXViewStudiableOpen.cpp)
  void OnOpenStudiable();
  void OnUpdateOpenStudiable(CCmdUI* pCmdUI);
};

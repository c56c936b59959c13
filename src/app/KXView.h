// The page view, in the least form start-up and the main frame need: a scroll view over the
// document's pages, stacked from y = 0.
#pragma once

#include "KXScrollView.h"

class CKXDocument;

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
};

// The page view, in the least form start-up needs: a scroll view over the document.
#pragma once

#include "KXScrollView.h"

class CKXDocument;

class CKXView : public CKXScrollView {
  DECLARE_DYNCREATE(CKXView)

 public:
  CKXView() = default;
  CKXDocument* GetDocument() const;
  void OnDraw(CDC* pDC) override;
};

// Views that are a tree or a list control: the view's window is the control, so the control's calls
// act on the view itself.
#pragma once

#include "CommonControls.h"
#include "DocView.h"

class CTreeView : public CView {
  DECLARE_DYNCREATE(CTreeView)

 public:
  CTreeCtrl& GetTreeCtrl() const;
  void OnDraw(CDC*) override {}
  BOOL PreCreateWindow(CREATESTRUCT& cs) override;
};

class CListView : public CView {
  DECLARE_DYNCREATE(CListView)

 public:
  CListCtrl& GetListCtrl() const;
  void OnDraw(CDC*) override {}
  BOOL PreCreateWindow(CREATESTRUCT& cs) override;
};

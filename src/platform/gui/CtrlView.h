// Views that are a tree or a list control: the view's window is the control. The control object they
// hand out is one of the control's class that sends its messages to the view's window.
#pragma once

#include "CommonControls.h"
#include "DocView.h"

class CTreeView : public CView {
  DECLARE_DYNCREATE(CTreeView)

 public:
  ~CTreeView() override;
  CTreeCtrl& GetTreeCtrl() const;
  void OnDraw(CDC*) override {}
  BOOL PreCreateWindow(CREATESTRUCT& cs) override;

 private:
  mutable CTreeCtrl m_ctrl;
};

class CListView : public CView {
  DECLARE_DYNCREATE(CListView)

 public:
  ~CListView() override;
  CListCtrl& GetListCtrl() const;
  void OnDraw(CDC*) override {}
  BOOL PreCreateWindow(CREATESTRUCT& cs) override;

 private:
  mutable CListCtrl m_ctrl;
};

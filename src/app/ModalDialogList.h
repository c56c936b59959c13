// The modal dialogs (and popup menus) open now, so that the command-file poll never runs commands
// behind a dialog waiting for the user.
#pragma once

#include "List.h"
#include "Wnd.h"

class CModalDialogList : public CObject {
 public:
  struct WndNode {
    HWND m_hWnd = nullptr;
    CString m_strClassName;  // the window's C++ class: a reused handle shows another one
    BOOL operator==(const WndNode& o) const { return m_hWnd == o.m_hWnd && m_strClassName == o.m_strClassName; }
  };

  // FALSE for NULL; a window already listed is not added twice.
  virtual BOOL Add(CWnd* pWnd);
  virtual BOOL IsEmpty() const { return m_listWnd.IsEmpty(); }
  // Drops the windows that are gone or are no longer the window recorded.
  virtual void RemoveClosed();

 private:
  static WndNode MakeNode(HWND hWnd);
  CList<WndNode, const WndNode&> m_listWnd{10};
};

extern CModalDialogList g_ModalDialogList;

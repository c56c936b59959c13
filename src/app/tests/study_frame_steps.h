// The steps the whole-program tests of study frames take alike to make a frame and reach it: the
// newest frame of a class, a study made by its command on a banked studiable, clicks and mouse
// messages at page or client points, the study bar's items, and the context menu opened by the page
// view with its picture kept beside the test binary.
#pragma once

#include <vector>

#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QTimer>
#include <QWidget>

#include "KXDocument.h"
#include "KXMenu.h"
#include "KXToolBar.h"
#include "KXView.h"
#include "Menu.h"
#include "program_child.h"

namespace study_frame_steps {

template <class TFrame>
TFrame* NewestFrame(CKXDocument* doc) {
  TFrame* last = nullptr;
  for (POSITION pos = doc->m_Reserves.GetHeadPosition(); pos;)
    if (auto* f = dynamic_cast<TFrame*>(doc->m_Reserves.GetNext(pos))) last = f;
  return last;
}

// The studiable banked and made current, the study command sent through the main frame: its newest
// frame of the class (null when none came). offered: the command was enabled before.
template <class TFrame>
TFrame* MakeStudy(CMainFrame* main, CKXDocument* doc, CKXObject* studiable, UINT nCommand, bool& offered) {
  doc->AddToBank(nullptr, studiable, FALSE);
  doc->m_pCurrentStudiable = studiable;
  offered = program_child::Enabled(main, nCommand) != 0;
  main->SendMessage(WM_COMMAND, nCommand);
  return NewestFrame<TFrame>(doc);
}

// A mouse message to the page view at a page point.
inline void Send(CKXView* view, UINT msg, CPoint page, WPARAM wp = 0) {
  const CPoint c = view->PageToClient(page);
  view->SendMessage(msg, wp, MAKELPARAM(c.x, c.y));
  QProcessPendingMessages();
}

// A click at a client point of the page view.
inline void ClickView(CKXView* view, CPoint client) {
  view->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(client.x, client.y));
  view->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(client.x, client.y));
  QProcessPendingMessages();
}

// A click at a page point.
inline void ClickPage(CKXView* view, CPoint page) { ClickView(view, view->PageToClient(page)); }

// The items of the study bar while it shows (0 for a separator).
inline std::vector<UINT> StudyBarItems(CMainFrame* main) {
  std::vector<UINT> shown;
  CKXToolBar& bar = main->GetStudyToolBar();
  for (int i = 0; bar.m_hWnd && bar.IsVisible() && i < bar.GetCount(); ++i) shown.push_back(bar.GetItemID(i));
  return shown;
}

// How many popup menus CloseNextPopup saw open.
inline int& PopupsShown() {
  static int n = 0;
  return n;
}

// Keeps the picture of the next popup menu that opens, beside the test binary, then closes it.
inline void CloseNextPopup(const char* picture) {
  QTimer::singleShot(50, [picture] {
    if (QWidget* popup = QApplication::activePopupWidget()) {
      popup->grab().toImage().save(QCoreApplication::applicationDirPath() + "/" + picture);
      ++PopupsShown();
    }
    EndMenu();
  });
}

// The context menu the page view opens at a client point, pictured and closed.
inline void OpenContextMenu(CKXView* view, CPoint client, const char* picture) {
  CloseNextPopup(picture);
  view->ClientToScreen(&client);
  view->SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(view->m_hWnd), MAKELPARAM(client.x, client.y));
  QProcessPendingMessages();
}

// The frame's context menu opened by the page view at a client point, pictured and closed: its items.
inline std::vector<UINT> ContextMenuItems(CKXView* view, CReserve* frame, CPoint client, const char* picture) {
  OpenContextMenu(view, client, picture);
  std::vector<UINT> items;
  for (int i = 0; frame->m_pMenu && i < static_cast<int>(frame->m_pMenu->GetMenuItemCount()); ++i)
    items.push_back(frame->m_pMenu->GetMenuItemID(i));
  return items;
}

}  // namespace study_frame_steps

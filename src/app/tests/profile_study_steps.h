// What the tests of the profile studies in the started program share: profiles in µm with samples in
// nm, the newest frame of a class, the study bar's items and the frame's context menu as the page
// view opens it.
#pragma once

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "KXDocument.h"
#include "KXMatrix16.h"
#include "KXMenu.h"
#include "KXToolBar.h"
#include "KXView.h"
#include "main_window_picture.h"
#include "program_child.h"

namespace profile_study_steps {

// nx points of 1 µm, the sample of point i in nm.
inline CKXMatrix16* NewMicronProfile(int nx, const char16_t* name, const std::function<LONG(int)>& nm) {
  auto* p = new CKXMatrix16(nx, 1);
  p->SetStepUnit(AXIS_X, u"\u00B5m");
  p->SetLengthUnit(AXIS_X, u"mm");
  p->SetUnitRatio(AXIS_X, 1000.0);
  p->SetStep(AXIS_X, 1.0);
  p->SetStepUnit(AXIS_Z, u"nm");
  p->SetLengthUnit(AXIS_Z, u"\u00B5m");
  p->SetUnitRatio(AXIS_Z, 1000.0);
  p->SetStep(AXIS_Z, 1.0);
  for (int i = 0; i < nx; ++i) p->At(i, 0) = nm(i);
  p->RecomputeZRange();
  p->SetName(name);
  return p;
}

// 12 mm: sines of 0.08 mm (1 µm) and 2.5 mm (5 µm).
inline CKXMatrix16* NewTwoSinesProfile() {
  return NewMicronProfile(12001, u"Two sines", [](int i) {
    return static_cast<LONG>(std::lround(1000.0 * std::sin(2 * M_PI * i / 80) + 5000.0 * std::sin(2 * M_PI * i / 2500)));
  });
}

template <class TFrame>
TFrame* NewestFrame(CKXDocument* doc) {
  TFrame* last = nullptr;
  for (POSITION pos = doc->m_Reserves.GetHeadPosition(); pos;)
    if (auto* f = dynamic_cast<TFrame*>(doc->m_Reserves.GetNext(pos))) last = f;
  return last;
}

// The profile banked and made current, the study command sent through the main frame: its newest
// frame of the class (null when none came). offered: the command was enabled before.
template <class TFrame>
TFrame* MakeStudy(CMainFrame* main, CKXDocument* doc, CKXMatrix16* profile, UINT nCommand, bool& offered) {
  doc->AddToBank(nullptr, profile, FALSE);
  doc->m_pCurrentStudiable = profile;
  offered = program_child::Enabled(main, nCommand) != 0;
  main->SendMessage(WM_COMMAND, nCommand);
  return NewestFrame<TFrame>(doc);
}

// A click at a client point of the page view.
inline void ClickView(CKXView* view, CPoint client) {
  view->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(client.x, client.y));
  view->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(client.x, client.y));
  QProcessPendingMessages();
}

// The items of the study bar while it shows (0 for a separator).
inline std::vector<UINT> StudyBarItems(CMainFrame* main) {
  std::vector<UINT> shown;
  CKXToolBar& bar = main->GetStudyToolBar();
  for (int i = 0; bar.m_hWnd && bar.IsVisible() && i < bar.GetCount(); ++i) shown.push_back(bar.GetItemID(i));
  return shown;
}

// The frame's context menu opened by the page view at a client point, pictured and closed: its items.
inline std::vector<UINT> ContextMenuItems(CKXView* view, CReserve* frame, CPoint client, const char* picture) {
  SaveNextPopupPicture(picture);
  view->ClientToScreen(&client);
  view->SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(view->m_hWnd), MAKELPARAM(client.x, client.y));
  QProcessPendingMessages();
  std::vector<UINT> items;
  for (int i = 0; frame->m_pMenu && i < static_cast<int>(frame->m_pMenu->GetMenuItemCount()); ++i)
    items.push_back(frame->m_pMenu->GetMenuItemID(i));
  return items;
}

}  // namespace profile_study_steps

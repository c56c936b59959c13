// The network and interactive bearing-curve studies in the started program: Studies > "Vectorisation
// of the Micro-valleys Network" on a surface, its sorting through the main frame, and Studies >
// "Interactive Abbott curve" on a profile and a surface, whose window follows its frame (over the
// inner rectangle, shown while active, hidden and painted into the page otherwise); then a save and
// an open. Whole starts run in a process of their own.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "DialogTestKit.h"
#include "IAAbbottReserve.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "KXView.h"
#include "MicroValleysNetworkReserve.h"
#include "ResultManager.h"
#include "main_window_picture.h"
#include "program_child.h"
#include "resource.h"
#include "study_frame_driving.h"

namespace hosted_study_frames_test {

std::string g_dir;
using study_frame_driving::Newest;
using study_frame_driving::Note;
using study_frame_driving::StudyBarShows;

// The page painted: an active frame shows its study toolbar as its selection is drawn.
void Repaint(CKXView* view) {
  view->Invalidate();
  view->UpdateWindow();
  QProcessPendingMessages();
}

// The window where the frame's inner rectangle lies in the view, shown or not.
bool Covers(CKXView* view, CIAAbbottReserve* frame) {
  CRect r;
  frame->m_wndAbbott.GetWindowRect(&r);
  view->ScreenToClient(&r);
  return r == view->PageToClientRect(frame->m_rectInner);
}

void Drive(CApplication& app) {
  CMainFrame* main = GetMainFrame();
  CKXDocument* doc = app.GetActiveDocument();
  auto* view = main ? dynamic_cast<CKXView*>(main->GetActiveView()) : nullptr;
  if (!doc || !view) std::_Exit(4);
  auto* surface = new CKXMatrix16(120, 80);
  for (int j = 0; j < 80; ++j)
    for (int i = 0; i < 120; ++i) surface->At(i, j) = 1000 * std::min(std::abs(j % 20 - 10), 5) + (i * 7 + j * 3) % 13;
  for (SHORT axis : {AXIS_X, AXIS_Y, AXIS_Z}) surface->SetStep(axis, 0.001);
  surface->RecomputeZRange();
  surface->SetName(u"Grooves");
  CKXMatrix16* profile = program_child::Filled(new CKXMatrix16(300, 1), u"Profile");
  doc->AddToBank(nullptr, surface, FALSE);
  doc->AddToBank(nullptr, profile, FALSE);

  // The network on the surface only.
  doc->m_pCurrentStudiable = surface;
  main->SendMessage(WM_COMMAND, ID_STUDIES_MICRO_VALLEYS);
  auto* network = Newest<CMicroValleysNetworkReserve>(doc);
  if (!network) std::_Exit(5);
  Note("network vectors=%g", network->m_nVectorCount > 0);
  Note(" density published=%g\n",
       doc->m_pResultManager->FindResultByName(network->m_nReserveId, u"Mean density of furrows") != nullptr);
  // A frame without mouse handling of its own: the view's click activation, as a press starts it.
  view->ClickSelectReserve(network);
  Note("network active=%g", view->GetActiveReserve() == network);
  Repaint(view);
  Note(" its toolbar=%g\n", StudyBarShows(main, {41014, 0, 41041, 41250, 0, 41163, 0, 41077, 0, 41141}));
  const double R = network->NetworkDepthRange();
  CDialogScriptRunner runner;
  runner.Then(CDialogScript().ClickRadio(IDC_FURROWS_SMALL).Type(IDC_FURROWS_PERCENT, u"40").Leave(IDC_FURROWS_PERCENT).Click(IDOK));
  main->SendMessage(WM_COMMAND, ID_STUDY_SORT_FURROWS);
  Note("sorted mode=%g upper=%g\n", network->m_nFurrowDisplayMode, std::fabs(network->m_dMaxDepth - 0.4 * R) < 1e-9 * R);
  SaveMainWindowPicture("hosted_network_sorted.png");
  view->DeactivateActiveReserve();

  // The bearing-curve window on a profile and a surface.
  for (CKXMatrix16* m : {profile, surface}) {
    doc->m_pCurrentStudiable = m;
    main->SendMessage(WM_COMMAND, ID_STUDIES_INTERACTIVE_ABBOTT);
  }
  auto* abbott = Newest<CIAAbbottReserve>(doc);
  if (!abbott) std::_Exit(6);
  Note("window made=%g hidden=%g\n", abbott->m_wndAbbott.m_hWnd != nullptr, !abbott->m_wndAbbott.IsWindowVisible());
  view->ClickSelectReserve(abbott);
  Repaint(view);
  Note("abbott active=%g window shown=%g", view->GetActiveReserve() == abbott, abbott->m_wndAbbott.IsWindowVisible());
  Note(" over the frame=%g", Covers(view, abbott));
  Note(" its toolbar=%g\n", StudyBarShows(main, {41041, 0, 41038, 41040, 41111, 41108, 41049, 0, 41110, 41052, 0, 41042, 41043}));
  main->SendMessage(WM_COMMAND, ID_IA_CURVE_AND_DISTRIBUTION);
  main->SendMessage(WM_COMMAND, ID_STUDY_SCALE_HEIGHTS);
  Note("distribution=%g heights=%g\n", abbott->m_bHisto, abbott->m_wndAbbott.m_nHeightMode == 0);
  SaveMainWindowPicture("hosted_abbott_active.png");
  // Moved while active: the window follows.
  CRect moved = abbott->m_rect;
  moved.OffsetRect(40, 30);
  abbott->MoveTo(&moved, view);
  QProcessPendingMessages();
  Note("moved and followed=%g\n", Covers(view, abbott));
  view->DeactivateActiveReserve();
  QProcessPendingMessages();
  Note("deactivated hidden=%g\n", !abbott->m_wndAbbott.IsWindowVisible());
  view->Invalidate();
  SaveMainWindowPicture("hosted_abbott_inactive.png");

  const CString path = CString::FromUtf8((g_dir + "/Hosted.qrl").c_str());
  abbott->m_wndAbbott.m_dRatio[0] = 230;
  Note("saved=%g", doc->OnSaveDocument(path));
  CKXDocument reopened;
  Note(" opened=%g", reopened.OnOpenDocument(path));
  auto* back = Newest<CIAAbbottReserve>(&reopened);
  Note(" cursor kept=%g network kept=%g\n", back && back->m_wndAbbott.m_dRatio[0] == 230,
       Newest<CMicroValleysNetworkReserve>(&reopened) != nullptr);
  study_frame_driving::WriteNotes();
}

}  // namespace hosted_study_frames_test

TEST(HostedStudyFrames, NetworkSortedAndBearingWindowFollowingItsFrame) {
  GTEST_FLAG_SET(death_test_style, "fast");
  namespace t = hosted_study_frames_test;
  t::g_dir = program_child::Folder("quorlands-hosted-studies", "");
  EXPECT_EXIT(program_child::RunProgram(t::g_dir, t::Drive), testing::ExitedWithCode(0),
              "network vectors=1 density published=1\n"
              "network active=1 its toolbar=1\nsorted mode=1 upper=1\n"
              "window made=1 hidden=1\nabbott active=1 window shown=1 over the frame=1 its toolbar=1\n"
              "distribution=1 heights=1\nmoved and followed=1\ndeactivated hidden=1\n"
              "saved=1 opened=1 cursor kept=1 network kept=1\n");
}

// The contour analysis in the started program: Studies > "Contour Analysis" on a profile hosts the
// contour window over the frame with the shared drawing toolbar; a segment is drawn with the mouse in
// the window, a dimension on it is published, the frame is moved and deactivated (window hidden,
// its picture painted into the page), saved and opened again. The drawing toolbar is made once for
// several frames and outlives them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "ContourReserve.h"
#include "ContourWindow.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "KXToolBar.h"
#include "KXView.h"
#include "ResultManager.h"
#include "WindowLooks.h"
#include "main_window_picture.h"
#include "program_child.h"
#include "resource.h"
#include "study_frame_driving.h"

namespace contour_frame_test {

std::string g_dir;
using study_frame_steps::NewestFrame;
using study_frame_driving::Note;
using study_frame_driving::StudyBarShows;

void Repaint(CKXView* view) {
  view->Invalidate();
  view->UpdateWindow();
  QProcessPendingMessages();
}

bool Covers(CKXView* view, CContourReserve* frame) {
  CRect r;
  frame->GetWindow()->GetWindowRect(&r);
  view->ScreenToClient(&r);
  return r == view->PageToClientRect(frame->m_rectInner);
}

// A flat, a ramp, a flat and a bowl: 400 points over 4 mm, heights in nm.
CKXMatrix16* Shape() {
  auto* m = new CKXMatrix16(400, 1);
  m->SetMatrixAxesAndLengths(u"mm", u"mm", u"\u00b5m", 0.01 * 399, 0, FALSE, 0.001);
  for (int i = 0; i < 400; ++i) {
    double z = i < 100 ? 0 : i < 200 ? 20.0 * (i - 100) : i < 300 ? 2000 : 2000 - std::sqrt(std::max(0.0, 2500.0 - (i - 350) * (i - 350))) * 30;
    m->At(i, 0) = static_cast<LONG>(std::lround(z));
  }
  m->RecomputeZRange();
  m->SetName(u"Shape");
  return m;
}

void Drive(CApplication& app) {
  CMainFrame* main = GetMainFrame();
  CKXDocument* doc = app.GetActiveDocument();
  auto* view = main ? dynamic_cast<CKXView*>(main->GetActiveView()) : nullptr;
  if (!doc || !view) std::_Exit(4);
  {
    // A layout saved after a contour session names the drawing bar, which a new start has not made
    // yet: without its entries the rest of the layout still applies.
    CDockState state;
    main->GetDockState(state);
    auto* saved = new CControlBarInfo;
    saved->m_nBarID = IDW_CONTOUR_DRAWING_TOOLBAR;
    state.m_arrBarInfo.push_back(saved);
    for (CControlBarInfo* info : state.m_arrBarInfo)
      if (info->m_bDockBar && info->m_nBarID == AFX_IDW_DOCKBAR_TOP)
        info->m_arrBarID.push_back(reinterpret_cast<void*>(static_cast<UINT_PTR>(IDW_CONTOUR_DRAWING_TOOLBAR)));
    const BOOL before = main->IsDockStateValid(state);
    CMainFrame::DropBarsMadeOnDemand(state);
    Note("saved layout with the drawing bar valid=%g, without it=%g\n", before, main->IsDockStateValid(state));
  }
  CKXMatrix16* profile = Shape();
  doc->AddToBank(nullptr, profile, FALSE);
  doc->m_pCurrentStudiable = profile;
  main->SendMessage(WM_COMMAND, ID_STUDIES_CONTOUR_ANALYSIS);
  auto* frame = NewestFrame<CContourReserve>(doc);
  if (!frame || !frame->GetWindow()) std::_Exit(5);
  CContourWindow* w = frame->GetWindow();
  CKXToolBar* drawing = CContourReserve::GetDrawingToolBar();
  Note("window made=%g hidden=%g", w->m_hWnd != nullptr, !w->IsWindowVisible());
  Note(" drawing bar made=%g\n", drawing && drawing->m_hWnd);
  {
    // The frame finds bars by id: the saved layout brought back (the hidden drawing bar docked at the
    // bottom) must not land on the main toolbar.
    CKXToolBar& mainBar = main->GetToolBar();
    CDockState state;
    main->GetDockState(state);
    main->SetDockState(state);
    Note("bars found by their ids=%g", main->GetControlBar(IDW_CONTOUR_DRAWING_TOOLBAR) == drawing &&
                                             main->GetControlBar(AFX_IDW_TOOLBAR) == &mainBar);
    Note(" main bar after a layout round trip: shown=%g at the top=%g\n", mainBar.IsVisible(),
         mainBar.m_pDockBar && mainBar.m_pDockBar->m_nDockID == AFX_IDW_DOCKBAR_TOP);
  }

  view->ClickSelectReserve(frame);
  Repaint(view);
  Note("active=%g window shown=%g", view->GetActiveReserve() == frame, w->IsWindowVisible());
  Note(" over the frame=%g\n", Covers(view, frame));
  Note("study bar=%g", StudyBarShows(main, {41041, 0, 41039, 41210, 0, 41172, 41189, 41190, 0, 41191, 41192, 41193, 41194,
                                            0, 41207, 41208, 41220, 0, 41218, 0, 41077}));
  Note(" drawing bar shown=%g buttons=%g\n", drawing->IsVisible(), drawing->GetCount());

  // A segment dragged across the ramp with the segment tool, then its horizontal dimension.
  main->SendMessage(WM_COMMAND, ID_CONTOUR_SELECTION_TOOL);
  main->SendMessage(WM_COMMAND, ID_CONTOUR_SEGMENT_TOOL);
  CRect client;
  w->GetClientRect(&client);
  const CPoint from(client.Width() * 28 / 100, client.Height() / 2), to(client.Width() * 47 / 100, client.Height() / 2);
  w->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(from.x, from.y));
  for (int i = 1; i <= 4; ++i)
    w->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(from.x + (to.x - from.x) * i / 4, from.y));
  w->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(to.x, to.y));
  QProcessPendingMessages();
  CContourAnalysis& a = *frame->GetSettings()->m_pAnalysis;
  Note("segments=%g", static_cast<double>(a.m_Segments.size()));
  main->SendMessage(WM_COMMAND, ID_CONTOUR_HORIZONTAL_QUOTE);
  CResultHolder* quote = doc->m_pResultManager->FindResultByName(frame->m_nReserveId, u"Quote 1 (horizontal)");
  Note(" dimension published=%g selection tool=%g\n", quote != nullptr, frame->GetSettings()->m_nMode == 0);
  // the segment's menu: its middle point
  a.m_Segments[0].m_bSelected = TRUE;
  main->SendMessage(WM_COMMAND, ID_CONTOUR_CREATE_MIDDLE);
  Note("middle point=%g\n", static_cast<double>(a.m_ContourPoints.size()));
  main->SendMessage(WM_COMMAND, ID_STUDY_WITH_AXIS);
  Repaint(view);
  SaveMainWindowPicture("contour_frame_active.png");
  const std::string here = QCoreApplication::applicationDirPath().toStdString();
  QSaveWindowPicture(drawing->m_hWnd, (here + "/contour_drawing_toolbar.png").c_str());
  QSaveWindowPicture(main->GetStudyToolBar().m_hWnd, (here + "/contour_study_toolbar.png").c_str());
  Note("context menu=%g\n", study_frame_driving::SaveContextMenu(main, frame, here, "contour_context_menu.png"));

  CRect moved = frame->m_rect;
  moved.OffsetRect(30, 20);
  frame->MoveTo(&moved, view);
  QProcessPendingMessages();
  Note("moved and followed=%g\n", Covers(view, frame));
  view->DeactivateActiveReserve();
  QProcessPendingMessages();
  Note("deactivated hidden=%g drawing bar hidden=%g\n", !w->IsWindowVisible(), !drawing->IsVisible());
  Repaint(view);
  SaveMainWindowPicture("contour_frame_inactive.png");

  // A second frame shares the bar; both go, the bar stays.
  main->SendMessage(WM_COMMAND, ID_STUDIES_CONTOUR_ANALYSIS);
  auto* second = NewestFrame<CContourReserve>(doc);
  Note("second frame=%g same bar=%g\n", second != frame, CContourReserve::GetDrawingToolBar() == drawing);

  const CString path = CString::FromUtf8((g_dir + "/Contour.qrl").c_str());
  Note("saved=%g", doc->OnSaveDocument(path));
  CKXDocument reopened;
  Note(" opened=%g", reopened.OnOpenDocument(path));
  CContourReserve* first = nullptr;
  for (POSITION pos = reopened.m_Reserves.GetHeadPosition(); pos && !first;)
    first = dynamic_cast<CContourReserve*>(reopened.m_Reserves.GetNext(pos));
  Note(" segment kept=%g dimension kept=%g\n", first && first->GetSettings() && first->GetSettings()->m_pAnalysis->m_Segments.size() == 1,
       first && first->GetSettings() && first->GetSettings()->m_pQuotes->GetSize() == 1);

  view->DeactivateActiveReserve();
  for (CContourReserve* f : {second, frame}) {
    doc->RemoveReserve(f);
    delete f;
  }
  QProcessPendingMessages();
  Note("frames gone=%g bar kept=%g\n", NewestFrame<CContourReserve>(doc) == nullptr,
       CContourReserve::GetDrawingToolBar() == drawing && drawing->m_hWnd != nullptr);
  study_frame_driving::WriteNotes();
}

}  // namespace contour_frame_test

TEST(ContourFrame, WindowFollowsItsFrameAndADrawnSegmentIsDimensioned) {
  GTEST_FLAG_SET(death_test_style, "fast");
  namespace t = contour_frame_test;
  t::g_dir = program_child::Folder("quorlands-contour-frame", "");
  EXPECT_EXIT(program_child::RunProgram(t::g_dir, t::Drive), testing::ExitedWithCode(0),
              "saved layout with the drawing bar valid=0, without it=1\n"
              "window made=1 hidden=1 drawing bar made=1\n"
              "bars found by their ids=1 main bar after a layout round trip: shown=1 at the top=1\n"
              "active=1 window shown=1 over the frame=1\n"
              "study bar=1 drawing bar shown=1 buttons=20\n"
              "segments=1 dimension published=1 selection tool=1\n"
              "middle point=1\n"
              "context menu=1\n"
              "moved and followed=1\n"
              "deactivated hidden=1 drawing bar hidden=1\n"
              "second frame=1 same bar=1\n"
              "saved=1 opened=1 segment kept=1 dimension kept=1\n"
              "frames gone=1 bar kept=1\n");
}

// The distance study on a profile in the started program: Studies > "Distance Measurement" on a
// current profile makes the frame with its title and results; a bar dragged through the page view
// leaves the fits out until the button is let go; the types switch through the main frame; "Parameter
// list" answered in its dialog activates three pairs; the document saved and opened again keeps the
// frame. Whole starts run in a process of their own.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "DialogTestKit.h"
#include "DistanceMeasurementReserve.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "KXMenu.h"
#include "KXToolBar.h"
#include "KXView.h"
#include "ResultHolder.h"
#include "ResultManager.h"
#include "WindowLooks.h"
#include "main_window_picture.h"
#include "program_child.h"
#include "study_frame_steps.h"
#include "resource.h"

namespace profile_distance_frame_test {

std::string g_dir;
// Everything the child notes gathers here and goes to stderr once, at the end of Drive, because
// EXPECT_EXIT matches the child's stderr. An early _Exit therefore prints none of it.
std::string g_log;

// Both values arrive as double, so counts, flags and comparisons convert on the way in and a
// format may use only %g or %f; %d would read the wrong type. A format without placeholders
// ignores them. Text past 199 characters is cut.
void Note(const char* format, double a = 0, double b = 0) {
  char line[200];
  std::snprintf(line, sizeof line, format, a, b);
  g_log += line;
}

using study_frame_steps::NewestFrame;
using study_frame_steps::StudyBarItems;

// The name must match exactly, trailing blanks included, among the results of this frame's own id.
// Callers read null as "not published".
const CResultHolder* Find(CKXDocument* doc, const CReserve* f, const char16_t* name) {
  return doc->m_pResultManager->FindResultByName(f->m_nReserveId, name);
}

bool HasTitle(CKXDocument* doc, const CReserve* f, const CString& title) {
  // A title's text sits in m_strLabel, so the holders are walked and matched on owner, kind and
  // text together. GetNext also moves pos on, so it is called once per turn.
  for (POSITION pos = doc->m_pResultManager->GetHolders().GetHeadPosition(); pos;) {
    const CResultHolder* h = doc->m_pResultManager->GetHolders().GetNext(pos);
    if (h->m_nOwnerId == f->m_nReserveId && h->m_nKind == RESULT_KIND_FRAME_TITLE && h->m_strLabel == title) return true;
  }
  return false;
}

using study_frame_steps::Send;

// 2 mm at 1 µm, Z in nm: an arc of radius 5 mm.
CKXMatrix16* Arc() {
  auto* p = new CKXMatrix16(2001, 1);
  p->SetStepUnit(AXIS_X, u"\u00B5m");
  p->SetLengthUnit(AXIS_X, u"mm");
  p->SetUnitRatio(AXIS_X, 1000.0);
  p->SetStep(AXIS_X, 1.0);
  p->SetStepUnit(AXIS_Z, u"nm");
  p->SetLengthUnit(AXIS_Z, u"\u00B5m");
  p->SetUnitRatio(AXIS_Z, 1000.0);
  p->SetStep(AXIS_Z, 1.0);
  for (int i = 0; i < 2001; ++i) {
    // Index 0 to 2000 becomes x from -1 to 1 mm. The height in mm times 1e6 gives nm: 0 at the
    // middle (i = 1000), and at both ends sqrt(24) - 5 = -0.101021 mm, stored as -101021.
    const double x = (i - 1000) * 0.001;
    p->At(i, 0) = static_cast<LONG>(std::lround((std::sqrt(25.0 - x * x) - 5.0) * 1e6));
  }
  p->RecomputeZRange();
  p->SetName(u"Arc");
  return p;
}

void Drive(CApplication& app) {
  CMainFrame* main = GetMainFrame();
  CKXDocument* doc = app.GetActiveDocument();
  auto* view = main ? dynamic_cast<CKXView*>(main->GetActiveView()) : nullptr;
  // Exit code 4 means no document or page view, 5 further down means the command made no frame.
  // Both fail the test, which wants code 0.
  if (!doc || !view) std::_Exit(4);
  CKXMatrix16* arc = Arc();
  doc->AddToBank(nullptr, arc, FALSE);
  doc->m_pCurrentStudiable = arc;
  Note("offered=%g\n", program_child::Enabled(main, ID_STUDIES_DISTANCE));
  main->SendMessage(WM_COMMAND, ID_STUDIES_DISTANCE);
  C2DDistanceMeasurementReserve* f = NewestFrame<C2DDistanceMeasurementReserve>(doc);
  if (!f) std::_Exit(5);
  CString title;
  title.Format(u"[%d] Distance Measurement", f->m_nReserveId);
  Note("title=%g", HasTitle(doc, f, title));
  const CResultHolder* h = Find(doc, f, u"Horizontal distance (0-1)");
  // A missing result is logged as -1, so it shows up as a mismatch in the text instead of a null
  // access.
  Note(" horizontal=%.3f\n", h ? h->m_dValue : -1);
  view->Invalidate();
  SaveMainWindowPicture("profile_distance_frame.png");

  // activated by a click in its graph: its own toolbar
  const CRect g = f->GetGraphArea();
  Send(view, WM_LBUTTONDOWN, CPoint(g.left + g.Width() / 2, g.top + 10), MK_LBUTTON);
  Send(view, WM_LBUTTONUP, CPoint(g.left + g.Width() / 2, g.top + 10));
  Note("active=%g", view->GetActiveReserve() == f);
  // The vectors are compared whole, so the order of the commands and the places of the zeros count
  // too.
  const std::vector<UINT> own = {41041, 42397, 0, 41038, 41039, 41040, 0, 42368, 42369, 0, 42370, 0, 41046, 0,
                                 41042, 41043, 41044, 0, 41045, 0, 41076};
  Note(" toolbar=%g\n", StudyBarItems(main) == own);
  Note("menu=%g\n", f->BuildContextMenu() && f->m_pMenu &&
                        QSavePopupMenuPicture(f->m_pMenu->m_hMenu, main->m_hWnd,
                                              (std::filesystem::path(g_dir) / "distance_context_menu.png").string().c_str()));

  // the radius shown; the right bar dragged to the end of the profile: no fit while it moves
  f->m_Descriptors[DISTANCE_RADIUS]->m_bVisible = TRUE;
  f->ComputeMeasure();
  // Turns a share of the graph's width, 0 to 1, into a page point at half height. It uses the
  // graph area read once above, so the frame must keep its place for these points to stay right.
  auto at = [&](double p) { return CPoint(g.left + static_cast<int>(std::lround(p * g.Width())), g.CenterPoint().y); };
  const double from = f->m_Bars[1].m_dPosition;
  Send(view, WM_MOUSEMOVE, at(from));
  Send(view, WM_LBUTTONDOWN, at(from), MK_LBUTTON);
  // Four equal moves with the button held. From 0.55, for example, they would go to 0.66, 0.77,
  // 0.88 and 0.99. The product is a double before the division, so no step is lost to integer
  // rounding.
  for (int i = 1; i <= 4; ++i) Send(view, WM_MOUSEMOVE, at(from + (0.99 - from) * i / 4), MK_LBUTTON);
  // Noted between the last move and the button-up, the only moment that shows the skipped fit: the
  // test expects -8888 as the value and no published radius.
  Note("while dragged: radius=%g published=%g", f->m_Values[DISTANCE_RADIUS][0],
       Find(doc, f, u"Radius (0-1)") != nullptr);
  Send(view, WM_LBUTTONUP, at(0.99));
  // Only the button-up brings the fit back, so the result is looked up after it. The expected 5.00
  // is the radius in mm that Arc was built with.
  h = Find(doc, f, u"Radius (0-1)");
  Note(" let go: radius=%.2f\n", h ? h->m_dValue : -1);

  // the types through the main frame
  main->SendMessage(WM_COMMAND, ID_DISTANCE_COORDINATES);
  Note("coordinates=%g cursor published=%g", f->m_nType, Find(doc, f, u"Cursor X (points) ") != nullptr);
  // Changing the type must also withdraw what the former type published, not just add the new
  // results.
  Note(" pairs dropped=%g\n", Find(doc, f, u"Horizontal distance (0-1)") == nullptr);
  Note("extremums enabled=%g", program_child::Enabled(main, ID_MEASURE_EXTREMUMS));
  main->SendMessage(WM_COMMAND, ID_MEASURE_EXTREMUMS);
  Note(" shown=%g\n", f->m_bDisplayExtremums && Find(doc, f, u"Max Height Z") != nullptr);
  view->Invalidate();
  SaveMainWindowPicture("profile_distance_coordinates.png");
  main->SendMessage(WM_COMMAND, ID_DISTANCE_MULTIPLE);
  // Type 0 is the distances, where the extremums command must be disabled again although it was
  // used a moment ago.
  Note("distances=%g extremums enabled=%g\n", f->m_nType == 0, program_child::Enabled(main, ID_MEASURE_EXTREMUMS));

  // "Parameter list": three pairs and the slope
  {
    // The answers are queued before the command is sent, because SendMessage returns only once the
    // modal dialog has closed.
    CDialogScriptRunner runner;
    runner.Then(CDialogScript()
                    .Grab(g_dir + "/distance_parameters_dialog.png")
                    .Pick(IDC_DIST_CHOICE, 2)
                    .Do([](CDialog* d) {
                      auto* list = static_cast<CCheckListBox*>(d->GetDlgItem(IDC_PSTYLE_LIST));
                      if (!list) return;
                      list->SetCheck(DISTANCE_SLOPE, 1);
                      // SetCheck changes the box without notifying the parent, so the message a
                      // user's click would cause is sent by hand. Without it the dialog would not
                      // hear of the slope being ticked.
                      d->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_PSTYLE_LIST, CLBN_CHKCHANGE),
                                     reinterpret_cast<LPARAM>(list->m_hWnd));
                    })
                    .Click(IDOK));
    main->SendMessage(WM_COMMAND, ID_STUDY_PARAMETER_LIST);
    QProcessPendingMessages();
    Note("dialog shown=%g", runner.m_shownTemplates.size() == 1 && runner.m_nLeftOpen == 0);
  }
  int bars = 0, movers = 0;
  // The flags are counted because the arrays also hold bars and movers not in use. Three pairs
  // need six bars, 0-1, 2-3 and 4-5, and one mover each; the slope named (4-5) shows that the last
  // pair is measured as well.
  for (const CMeasureBar& b : f->m_Bars) bars += b.m_bActive ? 1 : 0;
  for (const CBarMover& m : f->m_BarMovers) movers += m.m_bActive ? 1 : 0;
  Note(" pairs=%g", f->m_nNbMeasures);
  Note(" bars=%g movers=%g", bars, movers);
  Note(" slope (4-5)=%g\n", Find(doc, f, u"Slope (4-5)") != nullptr);
  view->Invalidate();
  SaveMainWindowPicture("profile_distance_three_pairs.png");

  const CString path = CString::FromUtf8((g_dir + "/Distances.qrl").c_str());
  Note("saved=%g", doc->OnSaveDocument(path));
  // A second document does the reading, so the pairs it reports can come only from the saved file
  // and not from the frame still in memory.
  CKXDocument reopened;
  Note(" opened=%g", reopened.OnOpenDocument(path));
  C2DDistanceMeasurementReserve* back = NewestFrame<C2DDistanceMeasurementReserve>(&reopened);
  Note(" pairs=%g\n", back ? back->m_nNbMeasures : -1);
  std::fputs(g_log.c_str(), stderr);
}

}  // namespace profile_distance_frame_test

TEST(ProfileDistanceFrame, MadeByTheStudiesCommandDraggedAndKept) {
  // In the fast style the child is forked at EXPECT_EXIT, so it inherits the g_dir set just
  // before.
  GTEST_FLAG_SET(death_test_style, "fast");
  namespace t = profile_distance_frame_test;
  t::g_dir = program_child::Folder("quorlands-profile-distance", "");
  // The expected text is a regular expression, hence the escaped parentheses around 4-5. The lines
  // must follow each other exactly as Drive notes them.
  EXPECT_EXIT(program_child::RunProgram(t::g_dir, t::Drive), testing::ExitedWithCode(0),
              "offered=1\ntitle=1 horizontal=0.100\nactive=1 toolbar=1\nmenu=1\n"
              "while dragged: radius=-8888 published=0 let go: radius=5.00\n"
              "coordinates=1 cursor published=1 pairs dropped=1\nextremums enabled=1 shown=1\n"
              "distances=1 extremums enabled=0\ndialog shown=1 pairs=3 bars=6 movers=3 slope \\(4-5\\)=1\n"
              "saved=1 opened=1 pairs=3\n");
}

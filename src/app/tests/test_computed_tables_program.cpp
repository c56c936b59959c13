// The computed tables in a started program: each study command on its kind of studiable makes its
// frame, the study bar shows the frame's toolbar, "Parameter list" (41076) hides a row through the
// scripted dialog and the results follow; PAM on a surface of another size warns.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "Application.h"
#include "BinaryMatrix.h"
#include "Controls.h"
#include "DialogTestKit.h"
#include "GrainStatisticsReserve.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "KXMatrix16Series.h"
#include "KXView.h"
#include "MainFrame.h"
#include "PamParametersReserve.h"
#include "PaperParametersReserve.h"
#include "PhaseDisplacementReserve.h"
#include "ResultManager.h"
#include "main_window_picture.h"
#include "program_child.h"
#include "resource.h"
#include "study_frame_driving.h"

namespace computed_tables_program_test {

using study_frame_driving::Note;
using study_frame_driving::StudyBarShows;
using study_frame_steps::NewestFrame;

// Drives four study commands in a child process and reports what happened as text for the parent
// to match. Waves and Body build the studiables; Body then sends each command to the main window,
// selects the new frame, and notes its class, toolbar, message boxes and text. Where a row can be
// hidden, HideRow is queued as a dialog script and Owned counts the frame's results before and
// after. The notes are written at the end, and the test compares them with the expected lines.
CKXMatrix16* Waves(int nx, int ny, double shift = 0) {
  auto* m = new CKXMatrix16(nx, ny);
  // The sine repeats every 64 columns and the ripple adds 0 to 240. With no shift, At(16, 0) is
  // 3000 + 40 * 2 = 3080.
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i)
      m->At(i, j) = static_cast<LONG>(std::lround(3000 * std::sin(2 * M_PI * (i + shift) / 64) + 40 * ((i + j) % 7)));
  m->SetStep(AXIS_X, 0.001);
  m->SetStep(AXIS_Y, 0.001);
  m->SetStep(AXIS_Z, 0.001);
  m->RecomputeZRange();
  return m;
}

int Owned(CKXDocument* doc, int id) {
  int n = 0;
  // GetNext returns the holder and moves pos on, so the loop ends when pos becomes null.
  for (POSITION pos = doc->m_pResultManager->GetHolders().GetHeadPosition(); pos;)
    if (doc->m_pResultManager->GetHolders().GetNext(pos)->m_nOwnerId == id) ++n;
  return n;
}

// Unchecks row nRow of the parameter list dialog, then OK.
CDialogScript HideRow(int nRow) {
  return CDialogScript()
      .Do([nRow](CDialog* p) {
        auto* list = static_cast<CCheckListBox*>(p->GetDlgItem(IDC_PSTYLE_LIST));
        // Without the list nothing is unchecked, yet OK is still clicked; the missing drop in
        // results then shows the failure.
        if (!list) return;
        list->SetCheck(nRow, 0);
        // In MFC SetCheck does not notify the parent, so the message a user's click would cause is
        // sent by hand.
        p->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_PSTYLE_LIST, CLBN_CHKCHANGE), reinterpret_cast<LPARAM>(list->m_hWnd));
      })
      .Click(IDOK);
}

void Body(CApplication& app) {
  CMainFrame* main = GetMainFrame();
  CKXDocument* doc = app.GetActiveDocument();
  auto* view = main ? dynamic_cast<CKXView*>(main->GetActiveView()) : nullptr;
  // Leaving with 4 here, or 5 when no frame was made, fails the test, which expects exit code 0.
  if (!doc || !view) std::_Exit(4);
  auto* binary = new CBinaryMatrix(60, 40);
  // Two separate blocks of 6 by 4 points: x 3 to 8, y 5 to 8, and the same moved by 20 both ways,
  // still inside 60 by 40.
  for (int y = 5; y < 9; ++y)
    for (int x = 3; x < 9; ++x) binary->At(x, y) = BINARY_SET, binary->At(x + 20, y + 20) = BINARY_SET;
  binary->SetZRange(-1, 0);
  auto* series = new CKXMatrix16Series(0);
  series->InsertProfile(0, Waves(1024, 1));
  // The shift of 16 points is a quarter of the 64-point period, so the two profiles differ in
  // phase by 90 degrees.
  series->InsertProfile(1, Waves(1024, 1, 16));
  struct TRow {
    const char* name;
    CKXObject* studiable;
    UINT command;
    std::vector<UINT> bar;
    int hide;
  };
  // This list ends with the parameter list command, 41076; the next one is the same without it,
  // and its row has hide -1 to skip the dialog.
  const std::vector<UINT> table = {41041, 0, 41054, 0, 41017, 41018, 0, 41019, 41020, 41021, 0, 41022, 41023, 41024, 0, 41076};
  const std::vector<UINT> text = {41041, 0, 41054, 0, 41017, 41018, 0, 41019, 41020, 41021, 0, 41022, 41023, 41024};
  const TRow rows[] = {
      {"paper", Waves(256, 256), ID_STUDIES_PAPER_PARAMETERS, table, 1},
      {"pam", Waves(256, 256), ID_STUDIES_PAM_PARAMETERS, text, -1},
      {"grains", binary, ID_STUDIES_GRAIN_STATISTICS, table, 4},
      {"phase", series, ID_STUDIES_PHASE_DISPLACEMENT, {41041, 0, 41076}, 1},
  };
  // One runner serves all rows and the last PAM command, so its unscripted count covers the whole
  // run.
  CDialogScriptRunner runner;
  for (const TRow& r : rows) {
    doc->AddToBank(nullptr, r.studiable, FALSE);
    doc->m_pCurrentStudiable = r.studiable;
    // Made anew for each row and before the command, so the count holds only this row's boxes.
    CMessageBoxRecorder boxes;
    main->SendMessage(WM_COMMAND, r.command);
    auto* frame = NewestFrame<CTextReserve>(doc);
    if (!frame) std::_Exit(5);
    view->ClickSelectReserve(frame);
    QProcessPendingMessages();
    // Counted before the dialog opens, as the reference for the drop after a row is hidden.
    const int published = Owned(doc, frame->m_nReserveId);
    // The search above asks only for a CTextReserve; this compares the exact class with the one
    // the command should make.
    Note("frame=%g", frame->GetRuntimeClass() == (r.command == ID_STUDIES_PAPER_PARAMETERS ? RUNTIME_CLASS(CPaperParametersReserve)
                                                 : r.command == ID_STUDIES_PAM_PARAMETERS ? RUNTIME_CLASS(CPAMParametersReserve)
                                                 : r.command == ID_STUDIES_GRAIN_STATISTICS ? RUNTIME_CLASS(CGrainStatisticsReserve)
                                                 : RUNTIME_CLASS(CPhaseDisplacementReserve)));
    Note(" bar=%g boxes=%g", StudyBarShows(main, r.bar), static_cast<double>(boxes.m_boxes.size()));
    if (r.hide >= 0) {
      // SendMessage returns only once the command is handled, so the script must be queued before
      // the dialog opens.
      runner.Then(HideRow(r.hide));
      main->SendMessage(WM_COMMAND, ID_STUDY_PARAMETER_LIST);
      Note(" fewer results=%g", Owned(doc, frame->m_nReserveId) < published);
    }
    Note(" text=%g\n", !frame->GetText().IsEmpty());
    SaveMainWindowPicture((std::string("computed_table_program_") + r.name + ".png").c_str());
    // Deselects the frame so that the next row starts without it active.
    view->ClickSelectReserve(nullptr);
  }
  // PAM on a surface of another size: the warning, and the table of no values.
  auto* small = Waves(16, 12);
  // 16 by 12 points, against the 256 by 256 surface that gave no box in the loop.
  doc->AddToBank(nullptr, small, FALSE);
  doc->m_pCurrentStudiable = small;
  {
    CMessageBoxRecorder boxes;
    main->SendMessage(WM_COMMAND, ID_STUDIES_PAM_PARAMETERS);
    Note("warnings=%g\n", static_cast<double>(boxes.m_boxes.size()));
  }
  Note("unscripted=%g\n", runner.m_nUnscripted);
  study_frame_driving::WriteNotes();
  std::fflush(stderr);
}

}  // namespace computed_tables_program_test

TEST(ComputedTablesProgram, EachStudyMakesItsTableAndItsParameterListHidesARow) {
  // The fast style forks without running the test binary again, so the child goes on from this
  // point with the folder already chosen.
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::string registry = program_child::Folder("quorlands-computed-", "tables");
  EXPECT_EXIT(program_child::RunProgram(registry, [](CApplication& app) { computed_tables_program_test::Body(app); }),
              testing::ExitedWithCode(0),
              "frame=1 bar=1 boxes=0 fewer results=1 text=1\n"
              "frame=1 bar=1 boxes=0 text=1\n"
              "frame=1 bar=1 boxes=0 fewer results=1 text=1\n"
              "frame=1 bar=1 boxes=0 fewer results=1 text=1\n"
              "warnings=1\n"
              "unscripted=0\n");
  // Runs in the parent after the child has ended, when the program no longer uses the folder.
  std::filesystem::remove_all(registry);
}

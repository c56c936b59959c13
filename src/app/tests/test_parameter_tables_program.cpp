// "Parameters" in a started program on each kind of studiable: the table frame is made, its study bar
// shows, "Define a list of parameters" adds a parameter on OK, and a series table lists the members'
// statistics.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "Application.h"
#include "DialogTestKit.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "KXMatrix16Series.h"
#include "KXView.h"
#include "MainFrame.h"
#include "ParamList.h"
#include "SeriesParametersReserve.h"
#include "main_window_picture.h"
#include "program_child.h"
#include "resource.h"
#include "study_frame_driving.h"

namespace parameter_tables_program_test {

using study_frame_driving::Note;
using study_frame_driving::StudyBarShows;
using study_frame_steps::NewestFrame;

// Starts the program in a child process and sends it the Parameters command for a profile, a
// surface and a series of profiles in turn. For each one the new frame is selected, its list
// dialog is answered by a script that adds one parameter, and the outcome goes into notes. The
// scripts are queued before the command that opens the dialog, because that command returns only
// once the dialog has closed. The notes are written at the end, and the test matches them against
// its expected text.
CKXMatrix16* Sine(int nx, int ny, double a) {
  auto* m = new CKXMatrix16(nx, ny);
  // The wave has a period of 100 points and each row is raised by its own number: with a = 1000,
  // point 25 of row 0 is 1000 and of row 2 is 1002.
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) m->At(i, j) = static_cast<LONG>(std::lround(a * std::sin(2 * M_PI * i / 100) + j));
  m->SetStep(AXIS_X, 1.0);
  m->SetStep(AXIS_Y, 1.0);
  m->SetStep(AXIS_Z, 1.0);
  // The Z range has to be worked out after the points are written, or it would not describe them.
  m->RecomputeZRange();
  return m;
}

void Select(CDialog* p, UINT nList, const char16_t* name) {
  auto* list = static_cast<CListBox*>(p->GetDlgItem(static_cast<int>(nList)));
  for (int i = 0; i < list->GetCount(); ++i) {
    CString t;
    list->GetText(i, t);
    // Sets or clears each item, so a selection left from before does not stay beside the named
    // one.
    list->SetSel(i, t == name);
  }
  // Selecting from code sends no notification, so the dialog is told by hand, as a user's click
  // would do.
  p->SendMessage(WM_COMMAND, MAKEWPARAM(nList, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list->m_hWnd));
}

// Selects, in the first family that has one, an available parameter the list does not hold yet.
void SelectNew(CDialog* p, const CParamList& list) {
  auto* family = static_cast<CComboBox*>(p->GetDlgItem(IDC_PS_FAMILY));
  auto* available = static_cast<CListBox*>(p->GetDlgItem(IDC_PS_AVAILABLE));
  for (int f = 0; family && f < family->GetCount(); ++f) {
    family->SetCurSel(f);
    // The dialog must hear of the new family before its available parameters are read.
    p->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_PS_FAMILY, CBN_SELCHANGE), reinterpret_cast<LPARAM>(family->m_hWnd));
    for (int i = 0; i < available->GetCount(); ++i) {
      CString t;
      available->GetText(i, t);
      bool held = false;
      for (int k = 0; k < list.GetCount(); ++k) held = held || t == list.GetEntry(k)->name;
      if (held) continue;
      Select(p, IDC_PS_AVAILABLE, t.GetString());
      // Stopping at the first free name selects exactly one parameter, which is what added=1
      // relies on.
      return;
    }
  }
}

void Body(CApplication& app) {
  CMainFrame* main = GetMainFrame();
  CKXDocument* doc = app.GetActiveDocument();
  auto* view = main ? dynamic_cast<CKXView*>(main->GetActiveView()) : nullptr;
  // Codes 4 and 5 tell which step was missing; the test accepts only 0.
  if (!doc || !view) std::_Exit(4);
  doc->m_ParamList2D.Set2D(TRUE);
  doc->m_ParamList2D.LoadFromProfile();
  doc->m_ParamList3D.Set2D(FALSE);
  doc->m_ParamList3D.LoadFromProfile();
  auto* series = new CKXMatrix16Series(0);
  // Amplitudes 300, 600 and 900 at positions 0 to 2, the three profiles that the series text must
  // count.
  for (int k = 1; k <= 3; ++k) series->InsertProfile(k - 1, Sine(2001, 1, 300.0 * k));
  CKXObject* studiables[] = {Sine(4001, 1, 1000), Sine(120, 90, 300), series};
  const char* names[] = {"profile", "surface", "series"};

  CDialogScriptRunner runner;
  for (int k = 0; k < 3; ++k) {
    CKXObject* s = studiables[k];
    doc->AddToBank(nullptr, s, FALSE);
    doc->m_pCurrentStudiable = s;
    main->SendMessage(WM_COMMAND, ID_STUDIES_PARAMETERS);
    auto* frame = NewestFrame<CParametersReserve>(doc);
    if (!frame) std::_Exit(5);
    const BOOL isSeries = dynamic_cast<CSeriesParametersReserve*>(frame) != nullptr;
    // Taken before the dialog runs, so that the difference afterwards is what OK added.
    const int before = frame->m_ParamList.GetCount();
    view->ClickSelectReserve(frame);
    QProcessPendingMessages();
    Note("%g", k);
    Note(" series table=%g", isSeries);
    Note(" study bar=%g\n", StudyBarShows(main, {41041, 0, 41054, 0, 41017, 41018, 0, 41019, 41020, 41021, 0, 41022,
                                                41023, 41024, 0, 41076}));
    runner.Then(CDialogScript()
                    .Do([frame](CDialog* p) { SelectNew(p, frame->m_ParamList); })
                    .Click(IDC_PS_COPY)
                    .Click(IDOK));
    main->SendMessage(WM_COMMAND, ID_STUDY_PARAMETER_LIST);
    // Index 1 is the surface, whose list is the 3D one; the profile and the series share the 2D
    // list.
    const CParamList& docList = k == 1 ? doc->m_ParamList3D : doc->m_ParamList2D;
    Note("added=%g document list follows=%g", frame->m_ParamList.GetCount() - before,
         docList.GetCount() == frame->m_ParamList.GetCount());
    Note(" text=%g\n", frame->GetText().Find(isSeries ? u"The series contains 3 profiles." : u"Parameters calculated on") >= 0);
    SaveMainWindowPicture((std::string("parameter_table_program_") + names[k] + ".png").c_str());
    view->ClickSelectReserve(nullptr);
  }
  Note("unscripted=%g\n", runner.m_nUnscripted);
  study_frame_driving::WriteNotes();
  std::fflush(stderr);
}

}  // namespace parameter_tables_program_test

TEST(ParameterTablesProgram, EachKindGetsItsTableAndItsListDialog) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::string registry = program_child::Folder("quorlands-parameter-", "tables");
  EXPECT_EXIT(program_child::RunProgram(registry, [](CApplication& app) { parameter_tables_program_test::Body(app); }),
              testing::ExitedWithCode(0),
              "0 series table=0 study bar=1\nadded=1 document list follows=1 text=1\n"
              "1 series table=0 study bar=1\nadded=1 document list follows=1 text=1\n"
              "2 series table=1 study bar=1\nadded=1 document list follows=1 text=1\n"
              "unscripted=0\n");
  std::filesystem::remove_all(registry);
}

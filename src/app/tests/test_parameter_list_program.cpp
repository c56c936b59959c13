// "Define a list of parameters" in a started program: a study frame whose parameter-list command edits
// the document's profile list, and one over a surface that edits the areal list, as the studies that
// keep a list open it; OK rewrites the document's list and Cancel leaves it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "Application.h"
#include "DialogPictures.h"
#include "DialogTestKit.h"
#include "EditParameterList.h"
#include "ImageReserve.h"
#include "frame_placing.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "KXView.h"
#include "MainFrame.h"
#include "ParamList.h"
#include "ProfileReserve.h"
#include "program_child.h"
#include "resource.h"

namespace parameter_list_program_test {

// The command a study keeping a parameter list gives its "Parameter list".
template <class TFrame>
class CListFrame : public TFrame {
 public:
  // The list is borrowed: the frame never deletes it, so it must outlive the frame. Here it is a
  // member of the document that holds the frame.
  CListFrame(CView* pView, const CRect& rect, int nPosition, CParamList* pList) : TFrame(pView, rect, nPosition), m_pList(pList) {}
  // Handles the parameter-list command itself and leaves any other to the base frame. The cast
  // yields null when the studiable is not a matrix. "this->" is needed because the base class
  // depends on the template parameter.
  BOOL OnCommand(UINT nID) override {
    if (nID != ID_STUDY_PARAMETER_LIST) return TFrame::OnCommand(nID);
    // Counted before the dialog opens, so a cancelled run counts as well; that is why the profile
    // frame reports 2.
    m_nRuns++;
    return EditParameterListSimple(m_pList, 0, nullptr, nullptr, dynamic_cast<CKXBaseMatrix*>(this->GetStudiable()),
                                   this->m_pView);
  }
  CParamList* m_pList;
  int m_nRuns = 0;
};

// Joins the entry names with single spaces in list order, for example "Ra Rq"; an empty list gives
// an empty string.
std::string Names(const CParamList& list) {
  std::string s;
  for (int i = 0; i < list.GetCount(); ++i) s += (i ? " " : "") + CString(list.GetEntry(i)->name).ToUtf8();
  return s;
}

// Leaves just the rows with this name selected and clears the others; a name that is not in the
// list clears them all.
void Select(CDialog* p, UINT nList, const char16_t* name) {
  auto* list = static_cast<CListBox*>(p->GetDlgItem(static_cast<int>(nList)));
  for (int i = 0; i < list->GetCount(); ++i) {
    CString t;
    list->GetText(i, t);
    list->SetSel(i, t == name);
  }
  // Setting a selection from code does not notify the parent window, so the change message is sent
  // by hand for the dialog to take note of it.
  p->SendMessage(WM_COMMAND, MAKEWPARAM(nList, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list->m_hWnd));
}

// Clicks at a page point and handles the pending messages, so the frame there is active before a
// command is sent to it.
void Activate(CKXView* view, CPoint page) {
  const CPoint at = view->PageToClient(page);
  view->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(at.x, at.y));
  view->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(at.x, at.y));
  QProcessPendingMessages();
}

void Body(CApplication& app) {
  CMainFrame* main = GetMainFrame();
  CKXDocument* doc = app.GetActiveDocument();
  auto* view = main ? dynamic_cast<CKXView*>(main->GetActiveView()) : nullptr;
  if (!doc || !view) std::_Exit(4);
  // A single row of points makes a profile. The sine has a period of 100 points and an amplitude
  // of 1000, so it reaches 1000 at i = 25 and runs through 40 whole periods.
  auto* profile = new CKXMatrix16(4001, 1);
  for (int i = 0; i < 4001; ++i) profile->At(i, 0) = static_cast<LONG>(std::lround(1000 * std::sin(2 * M_PI * i / 100)));
  profile->SetStep(AXIS_X, 1.0);
  profile->SetStep(AXIS_Z, 1.0);
  // Comes after the points are written, since the range is computed from them.
  profile->RecomputeZRange();
  doc->AddToBank(nullptr, profile, FALSE);
  auto* surface = new CKXMatrix16(120, 90);
  for (int j = 0; j < 90; ++j)
    for (int i = 0; i < 120; ++i) surface->At(i, j) = static_cast<LONG>(300 * std::sin(i / 9.0) + 4 * j);
  surface->SetStep(AXIS_X, 1.0);
  surface->SetStep(AXIS_Y, 1.0);
  surface->SetStep(AXIS_Z, 1.0);
  surface->RecomputeZRange();
  doc->AddToBank(nullptr, surface, FALSE);
  // The kind is set before loading because the two kinds start from different lists: Ra alone for
  // profiles, eight S parameters for surfaces.
  doc->m_ParamList2D.Set2D(TRUE);
  doc->m_ParamList2D.LoadFromProfile();
  doc->m_ParamList3D.Set2D(FALSE);
  doc->m_ParamList3D.LoadFromProfile();

  // Each frame gets the address of one of the document's own lists, so an accepted edit shows up
  // directly in the document.
  auto* curve = PlaceFrame(doc, view, new CListFrame<CProfileReserve>(view, CRect(30, 30, 470, 300), 0, &doc->m_ParamList2D),
                      CRect(30, 30, 470, 300));
  auto* image = PlaceFrame(doc, view, new CListFrame<CImageReserve>(view, CRect(30, 330, 470, 660), 1, &doc->m_ParamList3D),
                      CRect(30, 330, 470, 660));

  // Scripts are used up in order, one per dialog, so the three below must match the three commands
  // sent later: two for the curve, then one for the image.
  CDialogScriptRunner runner;
  // Profile list: Rq added with a Gaussian filter on OK; Rz added then cancelled.
  runner.Then(CDialogScript()
                  .Pick(IDC_PS_FAMILY, 3)
                  .Do([](CDialog* p) { Select(p, IDC_PS_AVAILABLE, u"Rq"); })
                  .Click(IDC_PS_COPY)
                  .Do([](CDialog* p) { Select(p, IDC_PS_SELECTED, u"Rq"); })
                  .ClickRadio(IDC_PS_FILTER_GAUSSIAN)
                  .Grab(DialogPicture("program-parameter-list"))
                  .Click(IDOK));
  runner.Then(CDialogScript()
                  .Do([](CDialog* p) { Select(p, IDC_PS_AVAILABLE, u"Rz"); })
                  .Click(IDC_PS_COPY)
                  .Click(IDCANCEL));
  // Areal list: Sq removed on OK.
  runner.Then(CDialogScript().Do([](CDialog* p) { Select(p, IDC_PS_SELECTED, u"Sq"); }).Click(IDC_PS_REMOVE).Click(IDOK));

  // This point lies in the curve's rectangle, and (250, 500) further down lies in the image's. The
  // main frame's command goes to whichever frame was activated last.
  Activate(view, CPoint(250, 160));
  // The names are copied into strings at each stage, because the list itself changes with the next
  // accepted dialog.
  const std::string before2D = Names(doc->m_ParamList2D);
  main->SendMessage(WM_COMMAND, ID_STUDY_PARAMETER_LIST);
  const std::string afterOk = Names(doc->m_ParamList2D);
  // Rq is appended after Ra, so it is entry 1. The count is tested first, and -1 shows that
  // nothing was added; the Gaussian choice gives 2.
  const LONG filter = doc->m_ParamList2D.GetCount() > 1 ? doc->m_ParamList2D.GetEntry(1)->filterType : -1;
  main->SendMessage(WM_COMMAND, ID_STUDY_PARAMETER_LIST);
  const std::string afterCancel = Names(doc->m_ParamList2D);
  Activate(view, CPoint(250, 500));
  const std::string before3D = Names(doc->m_ParamList3D);
  main->SendMessage(WM_COMMAND, ID_STUDY_PARAMETER_LIST);
  std::fprintf(stderr, "profile: runs=%d before=%s ok=%s filter=%d cancel=%s\n", curve->m_nRuns, before2D.c_str(),
               afterOk.c_str(), static_cast<int>(filter), afterCancel.c_str());
  std::fprintf(stderr, "areal: runs=%d before=%s after=%s\n", image->m_nRuns, before3D.c_str(),
               Names(doc->m_ParamList3D).c_str());
  // Counts dialogs that opened without a script waiting; anything but 0 means that the commands
  // and the scripts no longer match.
  std::fprintf(stderr, "unscripted=%d\n", runner.m_nUnscripted);
  std::fflush(stderr);
}

}  // namespace parameter_list_program_test

TEST(ParameterListProgram, StudyFramesEditTheDocumentsLists) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::string registry = program_child::Folder("quorlands-parameter-", "list");
  // Sq must be missing from the areal list while the other seven names keep their order, and the
  // profile list must read the same after Cancel as after OK.
  EXPECT_EXIT(program_child::RunProgram(registry, [](CApplication& app) { parameter_list_program_test::Body(app); }),
              testing::ExitedWithCode(0),
              "profile: runs=2 before=Ra ok=Ra Rq filter=2 cancel=Ra Rq\n"
              "areal: runs=1 before=Sa Sq Sp Sv St Ssk Sku Sz after=Sa Sp Sv St Ssk Sku Sz\n"
              "unscripted=0\n");
  std::filesystem::remove_all(registry);
}

// Study frames in the started program: a frame placed on the document is activated by a click; the
// main frame hands its context-menu commands and fill-in picks to it, frame commands go to the
// selection without an active frame, the page view's context menu shows the frame's own, and in
// user mode 5 the Open button's document list opens the pick as a template. Whole starts run in a
// process of their own.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "AppGui.h"
#include "Application.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "KXMenu.h"
#include "KXView.h"
#include "MainFrame.h"
#include "MetrologyReserve.h"
#include "offscreen_screen.h"
#include "program_child.h"
#include "study_frame_steps.h"
#include "resource.h"

namespace {

std::filesystem::path g_dir;
std::string g_log;  // what the run saw, written at its end in one piece

void Note(const char* format, int a, int b = -1) {
  char line[128];
  std::snprintf(line, sizeof line, format, a, b);
  g_log += line;
}

class CClickedStudyFrame : public CMetrologyReserve {
 public:
  CClickedStudyFrame() { m_bActivatable = TRUE; }
};

using study_frame_steps::CloseNextPopup;
using study_frame_steps::ClickView;

void Drive(CApplication& app) {
  CMainFrame* frame = GetMainFrame();
  CKXDocument* doc = app.GetActiveDocument();
  auto* view = frame ? dynamic_cast<CKXView*>(frame->GetActiveView()) : nullptr;
  if (!doc || !view) std::_Exit(4);
  auto* surface = new CKXMatrix16(120, 100);
  surface->SetStep(AXIS_X, 0.001);
  surface->SetStep(AXIS_Y, 0.001);
  doc->AddToBank(nullptr, surface, FALSE);
  auto* study = new CClickedStudyFrame;
  study->m_pDocument = doc;
  study->m_pView = view;
  study->m_nBankPosition = 0;
  study->m_nReserveId = doc->m_nNextReserveId++;
  study->SetRect(CRect(40, 40, 340, 280));
  study->InitReserve();
  doc->AddReserve(study, 0);
  const CPoint inside = view->PageToClient(CPoint(190, 160));

  ClickView(view, inside);
  Note("active=%d\n", view->GetActiveReserve() == study);
  doc->SetModifiedFlag(FALSE);
  frame->SendMessage(WM_COMMAND, ID_STUDY_COLOR_SCALE);
  Note("scale=%d modified=%d\n", study->m_WithScale, doc->IsModified() ? 1 : 0);
  frame->SendMessage(WM_COMMAND, ID_STUDY_BACKGROUND_COLOR);
  frame->SendMessage(WM_COMMAND, KX_FIRST_AUTO_COMMAND + 13);
  Note("background=%d\n", study->m_BkColor);
  // a frame command with the frame active is the frame's; it does not take it
  frame->SendMessage(WM_COMMAND, ID_FRAME_LEFT);
  Note("left while active=%d\n", study->m_bFrameLeft);

  // the page view's context menu: the active frame's own
  study_frame_steps::OpenContextMenu(view, inside, "frame_context_menu.png");
  Note("context menu=%d items=%d\n", study_frame_steps::PopupsShown() > 0 ? 1 : -1,
       study->m_pMenu->GetItemCount() > 10 ? 1 : 0);

  // without an active frame, frame commands go to the selected frames
  view->DeactivateActiveReserve();
  view->SelectReserve(study, FALSE);
  frame->SendMessage(WM_COMMAND, ID_FRAME_LEFT);
  Note("left on selection=%d\n", study->m_bFrameLeft);

  // user mode 5: the Open button lists the analysis folder; the pick opens as a template
  CString folder = app.GetAnalysisFolder();
  folder.Replace(u'\\', u'/');
  const std::filesystem::path analysis(folder.ToUtf8().c_str());
  std::filesystem::create_directories(analysis);
  const CString saved = CString::FromUtf8((analysis / "Roughness.qrl").string().c_str());
  Note("saved=%d\n", doc->OnSaveDocument(saved) ? 1 : 0);
  app.m_nUserMode = 5;
  CloseNextPopup("document_list.png");
  frame->SendMessage(WM_COMMAND, ID_FILE_OPEN);
  QProcessPendingMessages();
  Note("pending=%d\n", view->IsDocumentListPending() ? 1 : 0);
  frame->SendMessage(WM_COMMAND, KX_FIRST_AUTO_COMMAND);
  QProcessPendingMessages();
  CKXDocument* opened = app.GetActiveDocument();
  Note("opened=%d pending=%d\n",
               opened && opened->GetPathName().Find(u"Roughness") >= 0 ? 1 : 0, view->IsDocumentListPending() ? 1 : 0);
  std::filesystem::remove_all(analysis);
  std::fprintf(stderr, "%s", g_log.c_str());
}

}  // namespace

TEST(FrameCommands, StudyFrameCommandsThroughTheMainFrame) {
  GTEST_FLAG_SET(death_test_style, "fast");
  g_dir = program_child::Folder("quorlands-frames", "");
  EXPECT_EXIT(program_child::RunProgramAtHome(g_dir.string(), Drive), testing::ExitedWithCode(0),
      "active=1\nscale=1 modified=1\nbackground=13\nleft while active=1\ncontext menu=1 items=1\n"
      "left on selection=0\nsaved=1\npending=1\nopened=1 pending=0\n");
  std::filesystem::remove_all(g_dir);
}

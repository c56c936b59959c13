// The text frame in the started program: Illustrations > Text Block makes a frame that is active with
// its editor shown and its own toolbar on the study bar; text put in, a line made bold and larger
// through the main frame's commands, the frame's size request answered by the page view, the
// context menu and the page kept as pictures, the document saved and opened again with the text and
// its formats. Whole starts run in a process of their own.
#include <gtest/gtest.h>

#include <string>

#include "KXDocument.h"
#include "KXView.h"
#include "RichEditCtrlForTextReserve.h"
#include "TextReserve.h"
#include "main_window_picture.h"
#include "program_child.h"
#include "resource.h"
#include "study_frame_driving.h"

namespace text_frame_program_test {

std::string g_dir;
using study_frame_driving::CountFrames;
using study_frame_driving::NewestFrame;
using study_frame_driving::Note;
using study_frame_driving::StudyBarShows;

void Drive(CApplication& app) {
  CMainFrame* main = GetMainFrame();
  CKXDocument* doc = app.GetActiveDocument();
  auto* view = main ? dynamic_cast<CKXView*>(main->GetActiveView()) : nullptr;
  if (!doc || !view) std::_Exit(4);
  main->SendMessage(WM_COMMAND, ID_ILLUSTRATION_TEXT);
  QProcessPendingMessages();
  auto* frame = NewestFrame<CTextReserve>(doc);
  if (!frame) std::_Exit(5);
  CRichEditCtrlForTextReserve* edit = frame->GetEditCtrl();
  Note("frames=%g active=%g", CountFrames(doc, RUNTIME_CLASS(CTextReserve)), view->GetActiveReserve() == frame);
  Note(" editor in the view=%g shown=%g\n", edit->GetParent() == view, edit->IsWindowVisible());
  Note("its toolbar=%g\n", StudyBarShows(main, {ID_STUDY_BACKGROUND_COLOR, 0, ID_TEXT_COLOR, 0, ID_TEXT_FONT,
                                                ID_TEXT_FONT_SIZE, 0, ID_TEXT_BOLD, ID_TEXT_ITALIC, ID_TEXT_UNDERLINE, 0,
                                                ID_TEXT_ALIGN_LEFT, ID_TEXT_ALIGN_CENTER, ID_TEXT_ALIGN_RIGHT}));
  edit->ReplaceSel(u"First line\rSecond line");
  edit->SetSel(11, 22);
  main->SendMessage(WM_COMMAND, ID_TEXT_BOLD);
  frame->m_nPendingFillInCommand = ID_TEXT_FONT_SIZE;
  main->SendMessage(WM_COMMAND, KX_FIRST_AUTO_COMMAND + TextFrameSizeIndex(24));
  CHARFORMAT cf{};
  frame->GetSelectionFormat(cf);
  Note("bold=%g size=%g\n", (cf.dwEffects & CFE_BOLD) != 0, cf.yHeight / 20.0);
  const int before = frame->GetRect().Height();
  frame->RequestTextResize();
  Note("grown=%g\n", frame->GetRect().Height() > before);
  Note("menu=%g\n", study_frame_driving::SaveContextMenu(main, frame, g_dir, "text_frame_context_menu.png"));
  SaveMainWindowPicture("text_frame_editing.png");
  view->DeactivateActiveReserve();
  Note("hidden=%g\n", !edit->IsWindowVisible());
  view->Invalidate();
  SaveMainWindowPicture("text_frame_page.png");

  const CString path = CString::FromUtf8((g_dir + "/Texts.qrl").c_str());
  Note("saved=%g", doc->OnSaveDocument(path));
  CKXDocument reopened;
  Note(" opened=%g", reopened.OnOpenDocument(path));
  auto* again = NewestFrame<CTextReserve>(&reopened);
  Note(" text=%g", again && again->GetText() == CString(u"First line\rSecond line"));
  if (again) {
    again->GetEditCtrl()->SetSel(11, 22);
    CHARFORMAT back{};
    again->GetSelectionFormat(back);
    Note(" bold=%g size=%g", (back.dwEffects & CFE_BOLD) != 0, back.yHeight / 20.0);
  }
  Note("\n");
  study_frame_driving::WriteNotes();
}

}  // namespace text_frame_program_test

TEST(TextFrameProgram, TextBlockEditedStyledAndKept) {
  GTEST_FLAG_SET(death_test_style, "fast");
  namespace t = text_frame_program_test;
  t::g_dir = program_child::Folder("quorlands-text-frame", "");
  EXPECT_EXIT(program_child::RunProgram(t::g_dir, t::Drive), testing::ExitedWithCode(0),
              "frames=1 active=1 editor in the view=1 shown=1\nits toolbar=1\nbold=1 size=24\ngrown=1\nmenu=1\n"
              "hidden=1\nsaved=1 opened=1 text=1 bold=1 size=24\n");
}

// The identity card, the measurement comment and sent texts in the started program: Ctrl+I through
// the accelerators, a card line hidden with "Parameter list", the comment typed in place and saved
// with "Save the Studiable...", the saved file read back, and a Text Block whose typed text survives
// the text sent to it. Whole starts run in a process of their own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CommentReserve.h"
#include "Controls.h"
#include "DialogTestKit.h"
#include "FileDialog.h"
#include "IdentityCardReserve.h"
#include "KXDocument.h"
#include "KXView.h"
#include "ResultManager.h"
#include "RichEditCtrlForTextReserve.h"
#include "TestInput.h"
#include "main_window_picture.h"
#include "program_child.h"
#include "resource.h"
#include "study_frame_driving.h"

namespace identity_comment_program_test {

std::string g_dir;
std::vector<CString> g_files;
using study_frame_driving::CountFrames;
using study_frame_driving::NewestFrame;
using study_frame_driving::Note;

BOOL AnswerFileDialog(CFileDialog* pDlg, std::vector<CString>& files, DWORD& nFilterIndex) {
  if (g_files.empty()) return FALSE;
  // The studiable's own format: the first type of either dialog.
  nFilterIndex = pDlg->m_bOpenFileDialog ? 0 : 1;
  pDlg->m_ofn.nFilterIndex = nFilterIndex;
  files = g_files;
  return TRUE;
}

int Occurrences(const CString& text, const CString& part) {
  int n = 0;
  for (int at = text.Find(part); at >= 0; at = text.Find(part, at + part.GetLength())) ++n;
  return n;
}

CString Plain(const CString& text) {
  CString s = text;
  s.Replace(u"\r", u"\n");
  return s;
}

void Drive(CApplication& app) {
  CMainFrame* main = GetMainFrame();
  CKXDocument* doc = app.GetActiveDocument();
  auto* view = main ? dynamic_cast<CKXView*>(main->GetActiveView()) : nullptr;
  if (!doc || !view) std::_Exit(4);
  CFileDialog::s_pfnAnswer = &AnswerFileDialog;
  CKXMatrix16* surface = program_child::Filled(new CKXMatrix16(20, 10), u"Plate");
  surface->SetComment(u"Polished");
  doc->AddToBank(nullptr, surface, FALSE);
  doc->m_pCurrentStudiable = surface;

  // Ctrl+I, as the keyboard gives it.
  Note("card offered=%g", program_child::Enabled(main, ID_ILLUSTRATION_IDENTITY_CARD));
  QTestCtrlKey(view, 'I');
  QProcessPendingMessages();
  auto* card = NewestFrame<CIdentityCardReserve>(doc);
  if (!card) std::_Exit(5);
  Note(" lines=%g\n", static_cast<double>(card->m_Descriptors.GetSize()));
  if (!view->GetActiveReserve()) view->ClickSelectReserve(card);
  {
    CDialogScriptRunner runner;
    runner.Then(CDialogScript()
                    .Do([](CDialog* p) {
                      auto* l = static_cast<CCheckListBox*>(p->GetDlgItem(IDC_PSTYLE_LIST));
                      l->SetCheck(1, 0);
                      p->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_PSTYLE_LIST, CLBN_CHKCHANGE),
                                     reinterpret_cast<LPARAM>(l->m_hWnd));
                    })
                    .Grab(QCoreApplication::applicationDirPath().toStdString() + "/identity_card_parameter_list.png")
                    .Click(IDOK));
    main->SendMessage(WM_COMMAND, ID_STUDY_PARAMETER_LIST);
    Note("parameter list dialogs=%g", static_cast<double>(runner.m_shownTemplates.size()));
  }
  Note(" name hidden=%g\n", !card->m_Descriptors[1]->m_bVisible && card->GetText().Find(u"Name:") < 0);
  view->DeactivateActiveReserve();

  // About the Measurement, with a parameter sent to the whole document.
  doc->m_pResultManager->SetExternalParameter(u"Batch", u"mm", 12.5, -1);
  main->SendMessage(WM_COMMAND, ID_ILLUSTRATION_COMMENT);
  QProcessPendingMessages();
  auto* comment = NewestFrame<CCommentReserve>(doc);
  if (!comment) std::_Exit(6);
  // Made, it is edited at once.
  Note("comment active=%g", view->GetActiveReserve() == comment);
  if (view->GetActiveReserve() != comment) {
    view->DeactivateActiveReserve();
    view->ClickSelectReserve(comment);
  }
  CRichEditCtrlForTextReserve* edit = comment->GetEditCtrl();
  // While typed in, the frame holds the comment alone.
  Note(" editing alone=%g", Plain(comment->GetText()).Find(u"External parameters:") < 0);
  edit->SetSel(edit->GetTextLengthUnicode(), edit->GetTextLengthUnicode());
  QTestType(edit, u" and lapped");
  // Results handed out meanwhile rebuild the frames that publish them: the typing is kept.
  doc->m_pResultManager->ResolvePendingResults();
  Note(" kept while typing=%g", Plain(comment->GetText()).Find(u"Polished and lapped") >= 0 &&
                                     Plain(comment->GetText()).Find(u"External parameters:") < 0);
  g_files = {CString::FromUtf8((g_dir + "/plate.vlk").c_str())};
  main->SendMessage(WM_COMMAND, ID_SAVE_STUDIABLE);
  Note(" stored=%g", surface->GetComment() == CString(u"Polished and lapped"));
  view->DeactivateActiveReserve();
  Note(" section back=%g\n", Plain(comment->GetText()).Find(u"External parameters:") >= 0 &&
                                   Plain(comment->GetText()).Find(u"Polished and lapped") >= 0);
  // A second "About the Measurement" shows the frame there is.
  main->SendMessage(WM_COMMAND, ID_ILLUSTRATION_COMMENT);
  Note("comment frames=%g", CountFrames(doc, RUNTIME_CLASS(CCommentReserve)));

  // The saved file read back.
  const INT_PTR before = doc->m_Bank.GetCount();
  main->SendMessage(WM_COMMAND, ID_OPEN_STUDIABLE);
  const CKXObject* opened =
      doc->m_Bank.GetCount() > before ? doc->m_Bank.GetItemAt(doc->m_Bank.GetCount() - 1)->m_pStudiable : nullptr;
  CString read = opened ? opened->GetComment() : CString();
  read.TrimRight();
  Note(" read back=%g\n", read == CString(u"Polished and lapped"));
  g_files.clear();

  // A Text Block: the user's text typed after a block was sent survives rebuilds and saving.
  doc->m_pCurrentStudiable = surface;
  main->SendMessage(WM_COMMAND, ID_ILLUSTRATION_TEXT);
  QProcessPendingMessages();
  CTextReserve* text = nullptr;
  for (POSITION pos = doc->m_Reserves.GetHeadPosition(); pos;)
    if (CReserve* r = doc->m_Reserves.GetNext(pos); r->GetRuntimeClass() == RUNTIME_CLASS(CTextReserve))
      text = static_cast<CTextReserve*>(r);
  if (!text) std::_Exit(7);
  view->DeactivateActiveReserve();
  doc->m_pResultManager->AddExternalTextBlock(u"Sent block", text->m_nReserveId);
  text->InitReserve();
  view->ClickSelectReserve(text);
  Note("text editing alone=%g", Plain(text->GetText()).Find(u"Sent block") < 0);
  QTestType(text->GetEditCtrl(), u"Typed words");
  view->DeactivateActiveReserve();
  text->InitReserve();
  const CString shown = Plain(text->GetText());
  Note(" typed kept=%g once=%g", shown.Find(u"Typed words") >= 0, Occurrences(shown, u"Sent block") == 1);
  // Beside the card, for the picture.
  text->SetRect(CRect(440, 30, 700, 100));
  view->Invalidate();
  SaveMainWindowPicture("identity_comment_page.png");

  const CString path = CString::FromUtf8((g_dir + "/Cards.qrl").c_str());
  Note(" saved=%g\n", doc->OnSaveDocument(path));
  CKXDocument reopened;
  Note("opened=%g", reopened.OnOpenDocument(path));
  const CTextReserve* again = nullptr;
  for (POSITION pos = reopened.m_Reserves.GetHeadPosition(); pos;)
    if (CReserve* r = reopened.m_Reserves.GetNext(pos); r->GetRuntimeClass() == RUNTIME_CLASS(CTextReserve))
      again = static_cast<CTextReserve*>(r);
  const CString back = again ? Plain(again->GetText()) : CString();
  Note(" text back=%g", back.Find(u"Typed words") >= 0 && Occurrences(back, u"Sent block") == 1);
  Note(" cards=%g", CountFrames(&reopened, RUNTIME_CLASS(CIdentityCardReserve)) +
                        CountFrames(&reopened, RUNTIME_CLASS(CCommentReserve)));
  auto* comment2 = NewestFrame<CCommentReserve>(&reopened);
  Note(" comment back=%g\n", comment2 && Plain(comment2->GetText()).Find(u"Polished and lapped") >= 0);
  study_frame_driving::WriteNotes();
}

}  // namespace identity_comment_program_test

TEST(IdentityCommentProgram, CardCommentAndSentTexts) {
  GTEST_FLAG_SET(death_test_style, "fast");
  namespace t = identity_comment_program_test;
  t::g_dir = program_child::Folder("quorlands-identity-comment", "");
  EXPECT_EXIT(program_child::RunProgram(t::g_dir, t::Drive), testing::ExitedWithCode(0),
              "card offered=1 lines=19\nparameter list dialogs=1 name hidden=1\n"
              "comment active=1 editing alone=1 kept while typing=1 stored=1 section back=1\ncomment frames=1 read back=1\n"
              "text editing alone=1 typed kept=1 once=1 saved=1\nopened=1 text back=1 cards=2 comment back=1\n");
}

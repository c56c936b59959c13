// The palette, the operator history and the page buttons in the started program ("/DEBUG" for the
// buttons): made by their commands, the palette's slices picked through the view's routing, a general
// button's function chosen in its dialog and run by a click, a press moved out that runs nothing, and
// a bitmap button fitted to its two pictures. A whole start runs in a process of its own.
#include <gtest/gtest.h>

#include <QImage>
#include <QThread>

#include <algorithm>

#include <filesystem>
#include <string>

#include "ButtonReserve.h"
#include "DialogTestKit.h"
#include "FileDialog.h"
#include "FloatingBankWnd.h"
#include "KXDocument.h"
#include "KXView.h"
#include "MainFrame.h"
#include "Operator.h"
#include "OperatorHistoryReserve.h"
#include "PaletteReserve.h"
#include "main_window_picture.h"
#include "program_child.h"
#include "resource.h"
#include "study_frame_driving.h"
#include "study_frame_steps.h"

namespace palette_buttons_program_test {

using study_frame_driving::Note;
using study_frame_steps::NewestFrame;

// Set by the test before the child process starts, which inherits the value. It serves both as the
// program's registry folder and as the place for the bitmaps.
std::string g_dir;
// Paths still to be handed out, in the order in which the file dialogs will ask for them.
std::vector<CString> g_files;

// Answers a file dialog with the next queued path and drops it from the queue; returns FALSE once
// the queue is empty.
BOOL AnswerFiles(CFileDialog*, std::vector<CString>& files, DWORD&) {
  if (g_files.empty()) return FALSE;
  files = {g_files.front()};
  g_files.erase(g_files.begin());
  return TRUE;
}

// An operator with fixed titles, "Level" for kind 3 and "Levelling" for any other, so the history
// has text to show.
class CTitledOperator : public COperator {
 public:
  CString GetDescription(int nKind, const CKXObject*) const override {
    return nKind == 3 ? CString(u"Level") : CString(u"Levelling");
  }
};

// Writes a plain picture of w by h pixels into g_dir and returns its path. Qt picks the file
// format from the extension, so the name must carry one.
CString Bitmap(const char* name, int w, int h) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(qRgb(30, 140, 60));
  const std::string path = g_dir + "/" + name;
  img.save(QString::fromStdString(path));
  return CString(CStringA(path.c_str()));
}

void Pump() { QProcessPendingMessages(); }

// Runs as one sequence in which later steps use the frames, pages and selection left by earlier
// ones. The exit codes tell what was missing: 4 the document or view, 5 the palette, 6 the button,
// 7 the history.
void Drive(CApplication& app) {
  CMainFrame* main = GetMainFrame();
  CKXDocument* doc = app.GetActiveDocument();
  auto* view = main ? dynamic_cast<CKXView*>(main->GetActiveView()) : nullptr;
  if (!doc || !view) std::_Exit(4);
  // Must be in place before the bitmap commands near the end, which ask for files.
  CFileDialog::s_pfnAnswer = AnswerFiles;
  doc->AddToBank(nullptr, study_frame_driving::FourBumps(), FALSE);
  auto* op = new CTitledOperator;
  // The operator refers to its input by id, so the source surface has to be in the bank before
  // this line.
  op->m_aInputIds.Add(static_cast<UINT>(doc->m_Bank.GetItemAt(0)->m_nId));
  op->BindDocument(doc);
  doc->AddToBank(op, study_frame_driving::FourBumps(), FALSE);
  // Index 1 is the derived row. Selecting it gives the history command a studiable with one
  // operator behind it.
  if (CFloatingBankWnd* bank = main->GetBankWnd(); bank && bank->m_hWnd) bank->SelectItemAt(1);
  Pump();

  // The palette beside the surface, its slices through the view's routing.
  Note("palette offered=%g\n", program_child::Enabled(main, ID_ILLUSTRATION_PALETTE));
  main->SendMessage(WM_COMMAND, ID_ILLUSTRATION_PALETTE);
  Pump();
  auto* palette = NewestFrame<CPaletteReserve>(doc);
  if (!palette) std::_Exit(5);
  // The click makes the palette the current frame, so that the study bar shows its items.
  study_frame_steps::ClickPage(view, palette->m_rect.CenterPoint());
  const std::vector<UINT> bar = study_frame_steps::StudyBarItems(main);
  // Exactly one occurrence is required, so a button that appears twice fails as well as a missing
  // one.
  const auto shows = [&](UINT id) { return std::count(bar.begin(), bar.end(), id) == 1; };
  Note("palette bar=%g\n", shows(ID_STUDY_SLICES) && shows(ID_PALETTE_GRADUATE_LEFT) && shows(ID_PALETTE_GRADUATE_RIGHT));
  const std::vector<UINT> items = study_frame_steps::ContextMenuItems(
      view, palette, view->PageToClient(palette->m_rect.CenterPoint()), "palette_context_menu.png");
  Note("palette menu=%g\n", std::count(items.begin(), items.end(), static_cast<UINT>(ID_PALETTE_GRADUATE_LEFT)) == 1);
  // The automatic command is only an offset into a list, and this field says which list it belongs
  // to. It is set by hand because no flyout was opened; offset 3 then gives five colours.
  palette->m_nPendingFillInCommand = ID_STUDY_SLICES;
  main->SendMessage(WM_COMMAND, KX_FIRST_AUTO_COMMAND + 3);
  Pump();
  Note("five bands=%g\n", palette->m_NbColors == 5 && palette->m_nScaleMode == 1);

  // The history of the derived row.
  main->SendMessage(WM_COMMAND, ID_ILLUSTRATION_OPERATOR_HISTORY);
  Pump();
  auto* history = NewestFrame<COperatorHistoryReserve>(doc);
  // The null test comes first, so a missing history is noted as 0 before the exit below.
  Note("history=%g\n", history && history->m_nOperatorCount == 1 && history->m_Texts.size() == 3);
  if (!history) std::_Exit(7);
  study_frame_steps::ClickPage(view, CPoint(history->m_rect.left + 6, history->m_rect.top + 6));
  const std::vector<UINT> historyBar = study_frame_steps::StudyBarItems(main);
  Note("history bar=%g\n", std::count(historyBar.begin(), historyBar.end(), static_cast<UINT>(ID_HISTORY_OPERATOR_COLOR)) == 1);
  const std::vector<UINT> historyMenu = study_frame_steps::ContextMenuItems(
      view, history, view->PageToClient(CPoint(history->m_rect.left + 6, history->m_rect.top + 6)),
      "history_context_menu.png");
  Note("history menu=%g\n", static_cast<double>(historyMenu.size()));
  view->Invalidate();
  SaveMainWindowPicture("palette_and_history.png");

  // A general button on page 1 of two, "Next Page" chosen in its dialog, then clicked.
  main->SendMessage(WM_COMMAND, ID_APPEND_PAGE);
  Pump();
  // Appending made a second page; the button has to be on page 1 for "Next Page" to have somewhere
  // to go.
  view->GoToPage(1);
  view->SmoothScrollTo(0, 0, TRUE);
  Pump();
  Note("buttons offered=%g\n", program_child::Enabled(main, ID_ILLUSTRATION_BUTTON));
  main->SendMessage(WM_COMMAND, ID_ILLUSTRATION_BUTTON);
  Pump();
  auto* button = NewestFrame<CButtonReserve>(doc);
  if (!button) std::_Exit(6);
  Note("no function=%g\n", button->GetButtonText() == CString(u"No function"));
  const CPoint inside(button->m_rect.left + 6, button->m_rect.CenterPoint().y);
  // The first click lands on the page below the button and the second on the button itself, so the
  // command sent to the main frame reaches it.
  study_frame_steps::ClickPage(view, CPoint(inside.x, button->m_rect.bottom + 300));
  study_frame_steps::ClickPage(view, inside);
  {
    // The script is queued before the command because the dialog is modal and SendMessage returns
    // only after it closes. Row 1 of the list is "Next Page".
    CDialogScriptRunner runner;
    runner.Then(CDialogScript().Pick(IDC_BUTTON_FUNCTION_LIST, 1).Click(IDOK));
    main->SendMessage(WM_COMMAND, ID_BUTTON_CHANGE_FUNCTION);
    Pump();
  }
  Note("next page=%g\n", button->GetButtonText() == CString(u"Next Page"));
  const std::vector<UINT> buttonMenu =
      study_frame_steps::ContextMenuItems(view, button, view->PageToClient(inside), "button_context_menu.png");
  Note("button menu last=%g\n", !buttonMenu.empty() && buttonMenu.back() == ID_BUTTON_CHANGE_FUNCTION);
  const int page = view->GetCurrentPage();
  // Pressed, moved out and released: nothing runs.
  study_frame_driving::Drag(view, inside, CPoint(button->m_rect.right + 80, button->m_rect.bottom + 80));
  Pump();
  // Checks both that the page is unchanged and that the button no longer counts as pressed after a
  // release outside it.
  Note("moved out=%g\n", view->GetCurrentPage() == page && !button->m_bPressed);
  study_frame_steps::ClickPage(view, CPoint(inside.x, button->m_rect.bottom + 300));
  study_frame_steps::ClickPage(view, inside);
  // The page may turn some time after the click, so it is polled for up to 200 times 10 ms, about
  // two seconds. If it never turns, the note below shows the wrong page instead of the test
  // hanging.
  for (int i = 0; i < 200 && view->GetCurrentPage() != 2; ++i) {
    QThread::msleep(10);
    Pump();
  }
  Note("page=%g\n", view->GetCurrentPage());
  // "Next Page" on the last page does nothing.
  button->OnCommand(ID_BUTTON_RUN_FUNCTION);
  Pump();
  Note("still=%g\n", view->GetCurrentPage());

  // Bitmap mode: the smaller of both pictures' sides.
  g_files = {Bitmap("down.bmp", 36, 24), Bitmap("up.bmp", 40, 20)};
  button->OnCommand(ID_BUTTON_BITMAP_MODE);
  // Shrunk to 4 by 4 first, so that a larger frame afterwards can only come from fitting it to the
  // pictures.
  button->SetRect(CRect(button->m_rect.left, button->m_rect.top, button->m_rect.left + 4, button->m_rect.top + 4));
  // Each of these two commands takes one path from the queue, so their order must match g_files:
  // down.bmp first, then up.bmp.
  button->OnCommand(ID_BUTTON_DOWN_BITMAP);
  button->OnCommand(ID_BUTTON_UP_BITMAP);
  // The pictures are 36 x 24 and 40 x 20; the smaller width is 36 and the smaller height 20, hence
  // "36 x 20".
  Note("content=%g x %g\n", button->m_MinWidth, button->m_MinHeight);
  // The frame must have grown from 4 by 4 to at least 39 by 20, a little wider than its content.
  Note("frame=%g\n", button->m_rect.Width() >= 39 && button->m_rect.Height() >= 20);
  study_frame_driving::WriteNotes();
}

}  // namespace palette_buttons_program_test

TEST(PaletteHistoryButtonsProgram, MadeByTheirCommandsAndDriven) {
  GTEST_FLAG_SET(death_test_style, "fast");
  namespace t = palette_buttons_program_test;
  t::g_dir = program_child::Folder("quorlands-palette-buttons-", "run");
  // The expected text is one unbroken block, so a note added, dropped or moved in Drive must be
  // changed here too.
  EXPECT_EXIT(program_child::RunProgram(t::g_dir, t::Drive, {"quorlands", "/DEBUG"}), testing::ExitedWithCode(0),
              "palette offered=1\npalette bar=1\npalette menu=1\nfive bands=1\nhistory=1\nhistory bar=1\nhistory menu=4\nbuttons offered=1\n"
              "no function=1\nnext page=1\nbutton menu last=1\nmoved out=1\npage=2\nstill=2\ncontent=36 x 20\nframe=1\n");
  std::filesystem::remove_all(t::g_dir);
}

// The summary of the last operator in the started program: offered for a derived entry of the bank,
// made by the Operators command, activated by a click, its context menu and study bar, its rectangle
// dragged on the thumbnail so that the operator takes the shapes, and the button mode and back. A
// whole start runs in a process of its own.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "FloatingBankWnd.h"
#include "GraphicOperatorHistoryReserve.h"
#include "KXDocument.h"
#include "KXView.h"
#include "MainFrame.h"
#include "Operator.h"
#include "RectangularSnake.h"
#include "main_window_picture.h"
#include "program_child.h"
#include "resource.h"
#include "study_frame_driving.h"
#include "study_frame_steps.h"

namespace operator_summary_program_test {

using study_frame_driving::Note;
using study_frame_steps::NewestFrame;

std::string g_dir;

// An operator that lets the user move a rectangle on its surface input and notes what it is handed.
class CRectangleOperator : public COperator {
 public:
  CString GetDescription(int nKind, const CKXObject*) const override {
    return nKind == 1 ? CString(u"Zone") : CString(u"Zone of the surface\nRectangle");
  }
  BOOL IsInteractive() const override { return TRUE; }
  int GetSnakes(CTypedPtrArray<CObArray, CSnake*>& snakes) const override {
    const RECT limits{0, 0, 1000, 1000};
    auto* s = new CRectangularSnake(&limits, 1, 0, 1, 1, CRealPoint());
    s->SetDefaultPoints();
    const CRealPoint corners[2] = {CRealPoint(0.3, 0.3), CRealPoint(0.6, 0.7)};
    s->SetDefiningPoints(corners);
    snakes.Add(s);
    return 1;
  }
  void SetPreviewSnake(CSnake*) override { m_calls += "preview "; }
  void SetEditedSnakes(const CTypedPtrArray<CObArray, CSnake*>& snakes) override {
    m_calls += "edited" + std::to_string(snakes.GetSize()) + " ";
  }
  std::string m_calls;
};

// The bank window's row at the index made current, as a click on it does.
void SelectRow(CMainFrame* main, int nIndex) {
  if (CFloatingBankWnd* bank = main->GetBankWnd(); bank && bank->m_hWnd) bank->SelectItemAt(nIndex);
  QProcessPendingMessages();
}

void Drive(CApplication& app) {
  CMainFrame* main = GetMainFrame();
  CKXDocument* doc = app.GetActiveDocument();
  auto* view = main ? dynamic_cast<CKXView*>(main->GetActiveView()) : nullptr;
  if (!doc || !view) std::_Exit(4);
  doc->AddToBank(nullptr, study_frame_driving::FourBumps(), FALSE);
  SelectRow(main, 0);
  Note("offered on a source=%g\n", program_child::Enabled(main, ID_ILLUSTRATION_OPERATOR_SUMMARY));
  auto* op = new CRectangleOperator;
  op->m_aInputIds.Add(static_cast<UINT>(doc->m_Bank.GetItemAt(0)->m_nId));
  op->BindDocument(doc);
  doc->AddToBank(op, new CKXMatrix16(80, 60), FALSE);
  SelectRow(main, 1);
  Note("offered on a result=%g\n", program_child::Enabled(main, ID_ILLUSTRATION_OPERATOR_SUMMARY));
  main->SendMessage(WM_COMMAND, ID_ILLUSTRATION_OPERATOR_SUMMARY);
  QProcessPendingMessages();
  auto* f = NewestFrame<CGraphicOperatorHistoryReserve>(doc);
  if (!f) std::_Exit(5);
  Note("square=%g\n", std::abs(f->m_rect.Width() - f->m_rect.Height()) <= 10);
  study_frame_steps::ClickPage(view, CPoint(f->m_rect.left + 8, f->m_rect.bottom - 8));
  Note("active=%g\n", view->GetActiveReserve() == f);
  const std::vector<UINT> bar = study_frame_steps::StudyBarItems(main);
  Note("study bar=%g\n", !bar.empty() && bar.front() == ID_STUDY_PALETTE && bar.back() == ID_RECALL_OPERATOR);
  const std::vector<UINT> items = study_frame_steps::ContextMenuItems(
      view, f, view->PageToClient(CPoint(f->m_rect.left + 8, f->m_rect.bottom - 8)), "operator_summary_context_menu.png");
  Note("menu last=%g\n", !items.empty() && items.back() == ID_RECALL_OPERATOR);
  // A click beside the frame leaves it: the drag starts on an inactive frame, whose first press a
  // fixed shape takes.
  study_frame_steps::ClickPage(view, CPoint(f->m_rect.right + 120, f->m_rect.top + 10));
  Note("left=%g\n", view->GetActiveReserve() == nullptr);
  CSnake* s = f->GetCurrentSnake();
  if (!s) std::_Exit(6);
  const RECT box = s->GetBoundingRect(TRUE);
  const double width = s->GetRealPoint(5).x - s->GetRealPoint(1).x, left = s->GetRealPoint(1).x;
  const CPoint from((box.left + box.right) / 2, (box.top + box.bottom) / 2);
  Note("press in graphic=%g\n", f->GetFittedGraphicRect().PtInRect(from));
  study_frame_driving::Drag(view, from, from + CPoint(24, 12));
  Note("active after drag=%g\n", view->GetActiveReserve() == f);
  Note("same shape=%g\n", f->GetCurrentSnake() == s);
  s = f->GetCurrentSnake();
  if (!s) std::_Exit(7);
  Note("moved=%g\n", s->GetRealPoint(1).x > left);
  // The right edge is put back at the left one plus the width: equal to the last bits of a double.
  Note("same width=%g\n", std::abs(s->GetRealPoint(5).x - s->GetRealPoint(1).x - width) < 1e-12);
  // The shape goes to the operator, then the whole array.
  const std::string last = "preview edited1 ";
  Note("handed=%g\n", op->m_calls.size() >= last.size() &&
                          op->m_calls.compare(op->m_calls.size() - last.size(), last.size(), last) == 0);
  SaveMainWindowPicture("operator_summary_dragged.png");
  main->SendMessage(WM_COMMAND, ID_OPERATOR_SHOW_AS_BUTTON);
  QProcessPendingMessages();
  Note("button=%g\n", f->m_nDisplayMode);
  Note("button radio=%g\n", program_child::Update(main, ID_OPERATOR_SHOW_AS_BUTTON).m_bRadio);
  view->Invalidate();
  SaveMainWindowPicture("operator_summary_button.png");
  main->SendMessage(WM_COMMAND, ID_OPERATOR_IMAGE_AND_TEXT);
  QProcessPendingMessages();
  Note("back=%g\n", f->m_nDisplayMode == 0 && f->m_bShowGraphic && f->m_bShowText);
  study_frame_driving::WriteNotes();
}

}  // namespace operator_summary_program_test

TEST(OperatorSummaryProgram, MadeOnAResultDraggedAndShownAsAButton) {
  GTEST_FLAG_SET(death_test_style, "fast");
  namespace t = operator_summary_program_test;
  t::g_dir = program_child::Folder("quorlands-operator-summary-", "summary");
  EXPECT_EXIT(program_child::RunProgram(t::g_dir, t::Drive, {"quorlands"}), testing::ExitedWithCode(0),
              "offered on a source=0\noffered on a result=1\nsquare=1\nactive=1\nstudy bar=1\nmenu last=1\n"
              "left=1\npress in graphic=1\nactive after drag=1\nsame shape=1\nmoved=1\nsame width=1\nhanded=1\nbutton=1\nbutton radio=1\nback=1\n");
  std::filesystem::remove_all(t::g_dir);
}

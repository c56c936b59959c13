// The symbol button of the control chart and of the motifs analysis in the started program: once a
// symbol is picked, the study bar's button shows that symbol's text wherever the button's text is
// shown (its tooltip, its status-bar prompt) and so does the symbol submenu's item of the context
// menu, at once and after the bar is loaded again; the button still drops the symbol popup. Whole
// starts run in a process of their own.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "GraphicParameterReserve.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "KXMatrix16Series.h"
#include "KXMenu.h"
#include "KXStatusBar.h"
#include "KXToolBar.h"
#include "KXView.h"
#include "LpeReserve.h"
#include "ToolTipCtrl.h"
#include "main_window_picture.h"
#include "program_child.h"
#include "resource.h"
#include "study_frame_driving.h"

namespace symbol_button_texts_test {

std::string g_dir;
using study_frame_steps::NewestFrame;

// A check the rest of a body depends on: the child ends at once with a failure when it does not hold.
void Require(bool bCondition, const std::string& what) {
  if (bCondition) return;
  std::fprintf(stderr, "required: %s\n", what.c_str());
  std::_Exit(1);
}

// The bar's own tooltip window (made when a tip is first shown).
struct TipOf : CToolBar {
  static CToolTipCtrl* Get(CToolBar& bar) { return (bar.*(&TipOf::m_pTip)).get(); }
};

struct TShown {
  std::string tip, prompt, frameTip, menu;
};

// What a user sees of the 42403 button: the pointer rests on it (the tip's timer runs out) and the
// status bar shows its prompt; what the main frame answers when asked for the tip; and the text of
// the frame's context-menu item.
TShown Shown(CMainFrame* main, CReserve* f) {
  TShown s;
  CKXToolBar& bar = main->GetStudyToolBar();
  const int index = bar.CommandToIndex(ID_CHART_POINTS_MOTIF);
  Require(index >= 0, "the symbol button is on the study bar");
  CRect button;
  bar.GetItemRect(index, &button);
  bar.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(0, 200));  // off the buttons first
  bar.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(button.CenterPoint().x, button.CenterPoint().y));
  s.prompt = main->GetStatusBar().GetPaneText(0).ToUtf8();
  bar.SendMessage(WM_TIMER, 1);
  QProcessPendingMessages();
  CToolTipCtrl* tip = TipOf::Get(bar);
  s.tip = tip ? tip->GetShownText().ToUtf8() : "-";
  bar.SendMessage(WM_MOUSELEAVE);

  NMTTDISPINFOW info{};
  info.hdr.idFrom = ID_CHART_POINTS_MOTIF;
  info.hdr.code = TTN_NEEDTEXTW;
  main->SendMessage(WM_NOTIFY, ID_CHART_POINTS_MOTIF, reinterpret_cast<LPARAM>(&info));
  s.frameTip = CString(info.szText).ToUtf8();

  CString text;
  const int pos = f->m_pMenu ? f->m_pMenu->FindPosition(ID_CHART_POINTS_MOTIF) : -1;
  if (pos >= 0) f->m_pMenu->GetMenuString(static_cast<UINT>(pos), text, MF_BYPOSITION);
  s.menu = pos >= 0 ? text.ToUtf8() : "-";
  return s;
}

void Expect(const TShown& s, const std::string& text, const std::string& where) {
  Require(s.tip == text, where + ": tip [" + s.tip + "] is " + text);
  Require(s.prompt == text, where + ": prompt [" + s.prompt + "] is " + text);
  Require(s.frameTip == text, where + ": frame's tip [" + s.frameTip + "] is " + text);
  Require(s.menu == text, where + ": menu item [" + s.menu + "] is " + text);
}

using study_frame_steps::ClickPage;

CKXMatrix16* Sine(double amplitude) {
  auto* p = new CKXMatrix16(401, 1);
  p->SetStep(AXIS_X, 1.0);
  p->SetStep(AXIS_Z, 1.0);
  for (int i = 0; i < 401; ++i) p->At(i, 0) = static_cast<LONG>(std::lround(amplitude * std::sin(2 * M_PI * i / 50)));
  p->RecomputeZRange();
  return p;
}

// Every symbol through its command, then the bar loaded again by activating the frame anew; a page
// without an active frame hides the bar and the plain text comes back.
void PickEachSymbol(CMainFrame* main, CKXView* view, CReserve* f, const char* what) {
  const std::string name(what);
  ClickPage(view, f->m_rect.CenterPoint());
  CKXToolBar& bar = main->GetStudyToolBar();
  Require(bar.IsVisible() && bar.CommandToIndex(ID_CHART_POINTS_MOTIF) >= 0, name + ": its study bar shows");
  for (UINT id = ID_CHART_PLUS_SYMBOL; id <= ID_CHART_INVERTED_TRIANGLE_SYMBOL; ++id) {
    main->SendMessage(WM_COMMAND, id);
    Expect(Shown(main, f), KXMenuTextFromResource(id).ToUtf8(), name + " after " + std::to_string(id));
    // The button keeps its own command: it still drops the symbol popup.
    Require(bar.GetItemID(bar.CommandToIndex(ID_CHART_POINTS_MOTIF)) == ID_CHART_POINTS_MOTIF, name + ": command kept");
  }
  main->SendMessage(WM_COMMAND, ID_CHART_SQUARE_SYMBOL);
  view->DeactivateActiveReserve();
  ClickPage(view, f->m_rect.CenterPoint());
  Expect(Shown(main, f), "Square symbol", name + " activated again");
  Require(QSaveWindowPicture(bar.m_hWnd, (g_dir + "/" + name + "_study_bar_square.png").c_str()), "bar picture");
  Require(study_frame_driving::SaveContextMenu(main, f, g_dir, (name + "_context_menu_square.png").c_str()),
          "menu picture");
  view->DeactivateActiveReserve();
  main->HideStudyToolBar();
  NMTTDISPINFOW info{};
  info.hdr.idFrom = ID_CHART_POINTS_MOTIF;
  info.hdr.code = TTN_NEEDTEXTW;
  main->SendMessage(WM_NOTIFY, ID_CHART_POINTS_MOTIF, reinterpret_cast<LPARAM>(&info));
  Require(CString(info.szText) == u"Points motif", name + ": hidden bar keeps no symbol text");
}

void Drive(CApplication& app) {
  CMainFrame* main = GetMainFrame();
  CKXDocument* doc = app.GetActiveDocument();
  auto* view = main ? dynamic_cast<CKXView*>(main->GetActiveView()) : nullptr;
  Require(doc && view, "a document and its view");

  auto* series = new CKXMatrix16Series;
  for (int a = 1; a <= 5; ++a) series->InsertProfile(a - 1, Sine(100.0 * a));
  series->SetName(u"Sines");
  doc->AddToBank(nullptr, series, FALSE);
  doc->m_pCurrentStudiable = series;
  main->SendMessage(WM_COMMAND, ID_STUDIES_CONTROL_CHART);
  auto* chart = NewestFrame<CGraphicParameterReserve>(doc);
  Require(chart != nullptr, "the control chart is made");
  PickEachSymbol(main, view, chart, "control_chart");

  CKXMatrix16* surface = study_frame_driving::FourBumps();
  doc->AddToBank(nullptr, surface, FALSE);
  doc->m_pCurrentStudiable = surface;
  main->SendMessage(WM_COMMAND, ID_STUDIES_MOTIFS_ANALYSIS);
  auto* motifs = NewestFrame<CLpeReserve>(doc);
  Require(motifs != nullptr, "the motifs analysis is made");
  PickEachSymbol(main, view, motifs, "motifs");
  std::fprintf(stderr, "done\n");
}

}  // namespace symbol_button_texts_test

TEST(SymbolButtonTexts, PickedSymbolNamesTheButtonAndItsMenuItem) {
  GTEST_FLAG_SET(death_test_style, "fast");
  namespace t = symbol_button_texts_test;
  t::g_dir = program_child::Folder("quorlands-symbol-button", "");
  EXPECT_EXIT(program_child::RunProgram(t::g_dir, t::Drive), testing::ExitedWithCode(0), "done\n");
}

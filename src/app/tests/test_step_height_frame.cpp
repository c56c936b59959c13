// The step-height study in the started program: Studies > "Step Height Measurement" on a current
// profile makes the frame, whose per-step values reach the document's results; a flat profile falls
// back to the bar couples with its warning; a bar dragged through the page view measures again; the
// document saved and opened again keeps the frames. Whole starts run in a process of their own.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "DialogTestKit.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "KXMenu.h"
#include "KXToolBar.h"
#include "KXView.h"
#include "ResultManager.h"
#include "StepHeightMeasurementReserve.h"
#include "StepHeightMenus.h"
#include "ToolBar.h"
#include "main_window_picture.h"
#include "program_child.h"
#include "profile_study_steps.h"
#include "study_frame_steps.h"
#include "resource.h"

namespace step_height_frame_test {

// Checks the profile step height study in three separate starts: making, dragging and saving its
// frames; its commands, popups and context menu; and its dialogs. Each driver begins with
// StartWithGroove, works on the live frame through window messages, and adds its findings to
// g_log, which it writes to stderr as its last act for the test to match. The globals belong to
// one child process, so counts and log start fresh in each run. Within a run the steps build on
// each other, and the tables of rows do so above all.
std::string g_dir;
// Written out only at the end of a driver, so a run that leaves early with code 4, 5 or 6 prints
// none of it.
std::string g_log;
// Raised by CountWarnings and read by Drive after the flat profile's command.
int g_nWarnings = 0;

// Values travel as doubles, so formats need %g or %f even for counts and flags; %d would be wrong
// here. A format with one placeholder simply ignores b. A line longer than 159 characters is cut.
void Note(const char* format, double a, double b = 0) {
  char line[160];
  std::snprintf(line, sizeof line, format, a, b);
  g_log += line;
}

// Stands in for the message box: it answers OK at once, so no run waits for a user, and counts
// only the warning that the automatic method failed.
int CountWarnings(const CString& text, UINT, UINT) {
  if (text == LoadStringById(IDS_STEP_AUTOMATIC_FAILED)) ++g_nWarnings;
  return IDOK;
}

// 2 mm at 1 µm, Z in nm; a groove of depth samples between the two indexes.
CKXMatrix16* Profile(int from, int to, int depth, const char16_t* name) {
  // The range is half open: 900 to 1100 lowers 200 samples, which is 0.2 mm, and equal indexes
  // lower none, which gives the flat profile.
  return profile_study_steps::NewMicronProfile(2001, name, [=](int i) { return i >= from && i < to ? -depth : 0; });
}

using study_frame_steps::NewestFrame;
using study_frame_steps::StudyBarItems;

// Looks the value up by the frame's id as well as by name, since two frames may both publish a
// "Width(1)". A missing result gives -1, which the expected depths and widths cannot be.
double Result(CKXDocument* doc, const CReserve* frame, const char16_t* name) {
  const CResultHolder* h = doc->m_pResultManager->FindResultByName(frame->m_nReserveId, name);
  return h ? h->m_dValue : -1;
}

using study_frame_steps::Send;

// The started program's main frame, document and page view, with a groove 1 µm deep and 0.2 mm wide
// on a 2 mm plane as the current studiable.
struct TStarted {
  CMainFrame* main;
  CKXDocument* doc;
  CKXView* view;
};

// Leaves with code 4 when the start has no document or page view. The groove is made the current
// studiable because the Studies command takes its profile from there; 1000 samples of 1 nm make it
// 1 µm deep.
TStarted StartWithGroove(CApplication& app) {
  CMainFrame* main = GetMainFrame();
  CKXDocument* doc = app.GetActiveDocument();
  auto* view = main ? dynamic_cast<CKXView*>(main->GetActiveView()) : nullptr;
  if (!doc || !view) std::_Exit(4);
  CKXMatrix16* groove = Profile(900, 1100, 1000, u"Groove");
  doc->AddToBank(nullptr, groove, FALSE);
  doc->m_pCurrentStudiable = groove;
  return {main, doc, view};
}

// The groove's frame made by the Studies command and activated by a click in its graph.
CStepHeightMeasurementReserve* ActiveStepFrame(CMainFrame* main, CKXDocument* doc, CKXView* view) {
  // SendMessage returns after the command has been handled, so the new frame can be looked up at
  // once. Code 5 means no frame was made, code 6 that the click did not activate it.
  main->SendMessage(WM_COMMAND, ID_STUDIES_STEP_HEIGHT);
  CStepHeightMeasurementReserve* f = NewestFrame<CStepHeightMeasurementReserve>(doc);
  if (!f) std::_Exit(5);
  const CRect g = f->GetGraphArea();
  Send(view, WM_LBUTTONDOWN, g.CenterPoint(), MK_LBUTTON);
  Send(view, WM_LBUTTONUP, g.CenterPoint());
  if (view->GetActiveReserve() != f) std::_Exit(6);
  return f;
}

void Drive(CApplication& app) {
  const auto [main, doc, view] = StartWithGroove(app);
  Note("offered=%g\n", program_child::Enabled(main, ID_STUDIES_STEP_HEIGHT));
  main->SendMessage(WM_COMMAND, ID_STUDIES_STEP_HEIGHT);
  CStepHeightMeasurementReserve* frame = NewestFrame<CStepHeightMeasurementReserve>(doc);
  if (!frame) std::_Exit(5);
  Note("method=%g steps=%g\n", frame->m_nStepMethod, frame->m_nbSteps);
  Note("maximum depth=%.3f mean depth=%.3f\n", Result(doc, frame, u"Maximum depth(1)"),
       Result(doc, frame, u"Mean depth(1)"));
  // The groove is 0.2 mm wide, yet 0.120 is expected. That agrees with a margin of 0.20 of the
  // width left out at each side: 0.2 - 2 x 0.04 = 0.12.
  Note("width=%.3f\n", Result(doc, frame, u"Width(1)"));
  view->Invalidate();
  SaveMainWindowPicture("step_height_frame.png");

  // a flat profile: the automatic method finds nothing and gives way to one couple of bars
  CKXMatrix16* flat = Profile(0, 0, 0, u"Flat");
  doc->AddToBank(nullptr, flat, FALSE);
  doc->m_pCurrentStudiable = flat;
  main->SendMessage(WM_COMMAND, ID_STUDIES_STEP_HEIGHT);
  CStepHeightMeasurementReserve* manual = NewestFrame<CStepHeightMeasurementReserve>(doc);
  // If the command made nothing, the newest frame would still be the first one, so that case is
  // ruled out too.
  if (!manual || manual == frame) std::_Exit(6);
  // Puts the second frame 20 units below the first at the same size, so that clicks in its graph
  // do not fall on the first.
  const CRect away(frame->m_rect.left, frame->m_rect.bottom + 20, frame->m_rect.right,
                   frame->m_rect.bottom + 20 + frame->m_rect.Height());
  manual->SetRect(away);
  view->Invalidate();
  int active = 0;
  // One couple is two bars, so 2 active bars are expected whatever the length of the array.
  for (const CMeasureBar& b : manual->m_Bars) active += b.m_bActive ? 1 : 0;
  Note("fallback method=%g warnings=%g", manual->m_nStepMethod, g_nWarnings);
  Note(" active bars=%g\n", active);

  // the left bar dragged to the middle through the page view
  const CRect g = manual->GetGraphArea();
  // Bar positions are fractions of the graph's width, and this turns one into a page point at mid
  // height. It uses the rectangle read above, so the frame must not be moved while the lambda is
  // in use.
  auto at = [&](double f) { return CPoint(g.left + static_cast<int>(std::lround(f * g.Width())), g.CenterPoint().y); };
  // The first click only activates the frame; the drags follow once it is active.
  Send(view, WM_LBUTTONDOWN, at(0.5), MK_LBUTTON);
  Send(view, WM_LBUTTONUP, at(0.5));
  Note("active=%g\n", view->GetActiveReserve() == manual);
  // the active frame's own toolbar in the study bar, the one of its mode
  const std::vector<UINT> own = {41041, 42397, 0, 41038, 41039, 41040, 41164, 0, 41165, 41268, 41166, 0, 42356, 0,
                                 41179, 41180, 0, 41046, 0, 41042, 41043, 41044, 0, 41045, 0, 41076};
  SaveMainWindowPicture("step_height_study_toolbar.png");
  Note("study bar own=%g", StudyBarItems(main) == own);
  // The mode is switched by hand. The toolbar id is a stored field derived from it, so it is
  // worked out again after the flag, not before.
  manual->m_bCursorSetMode = TRUE;
  manual->m_nToolbarId = manual->GetToolbarForMode();
  view->Invalidate();
  SaveMainWindowPicture("step_height_cursor_set_toolbar.png");
  // Against the ordinary list, 42356 gives way to 42399 and 41168, and 41095 is added before the
  // last button.
  const std::vector<UINT> cursorSets = {41041, 42397, 0, 41038, 41039, 41040, 41164, 0, 41165, 41268, 41166, 0,
                                        42399, 0, 41168, 0, 41179, 41180, 0, 41046, 0, 41042, 41043, 41044, 0,
                                        41045, 0, 41095, 0, 41076};
  Note(" cursor sets=%g", StudyBarItems(main) == cursorSets);
  // Back to the ordinary mode, since the drags below are meant for the frame's own bars.
  manual->m_bCursorSetMode = FALSE;
  manual->m_nToolbarId = manual->GetToolbarForMode();
  view->Invalidate();
  SaveMainWindowPicture("step_height_study_toolbar.png");
  Note(" back=%g\n", StudyBarItems(main) == own);
  // Read before the drag, because the press has to hit the bar where it now stands.
  const double from = manual->m_Bars[0].m_dPosition;
  Send(view, WM_MOUSEMOVE, at(from));
  Send(view, WM_LBUTTONDOWN, at(from), MK_LBUTTON);
  // Four equal moves with the button held, the last one exactly on the target: a bar at 0.30 would
  // pass 0.35, 0.40 and 0.45 and end at 0.50.
  for (int i = 1; i <= 4; ++i) Send(view, WM_MOUSEMOVE, at(from + (0.5 - from) * i / 4), MK_LBUTTON);
  Send(view, WM_LBUTTONUP, at(0.5));
  // Two decimals hide the rounding of the position to whole pixels.
  Note("dragged to %.2f, couple width=%.3f\n", manual->m_Bars[0].m_dPosition, Result(doc, manual, u"Width(1)"));
  // a reference bar too, past its partner: the couple is put back in order
  const double ref = manual->m_aRefLineBars[0].m_dPosition;
  Send(view, WM_MOUSEMOVE, at(ref));
  Send(view, WM_LBUTTONDOWN, at(ref), MK_LBUTTON);
  // The target 0.35 lies beyond the partner bar, so the dragged bar would end up as the right one
  // of the couple.
  for (int i = 1; i <= 4; ++i) Send(view, WM_MOUSEMOVE, at(ref + (0.35 - ref) * i / 4), MK_LBUTTON);
  Send(view, WM_LBUTTONUP, at(0.35));
  const double a = manual->m_aRefLineBars[0].m_dPosition, b = manual->m_aRefLineBars[1].m_dPosition;
  // Once the couple is in order again, bar 0 is the left one. It must stand more than 0.05 right
  // of its old place, which shows that the drag took effect, and still left of bar 1.
  Note("reference couple moved=%g ordered=%g\n", a > ref + 0.05, a < b);
  view->DeactivateActiveReserve();
  Note("deactivated=%g nothing selected=%g\n", view->GetActiveReserve() == nullptr, manual->GetSelectedBar() == nullptr);
  SaveMainWindowPicture("step_height_frame_manual.png");
  // both study toolbars load, with their own bitmaps
  CToolBar bar;
  const BOOL made = bar.CreateEx(main, TBSTYLE_FLAT | TBSTYLE_TRANSPARENT, WS_CHILD | WS_VISIBLE | CBRS_ALIGN_TOP,
                                 CRect(6, 0, 0, 0), AFX_IDW_TOOLBAR + 21);
  // Both resources go into the same bar one after the other, and the first failure stops the chain
  // and prints 0.
  Note("toolbars=%g\n", made && bar.LoadToolBar(IDR_STEP_CURSOR_SET_TOOLBAR) && bar.LoadToolBar(manual->m_nToolbarId));

  // saved and opened again
  const CString path = CString::FromUtf8((g_dir + "/Steps.qrl").c_str());
  Note("saved=%g\n", doc->OnSaveDocument(path));
  // A second document beside the live one, so what is counted below comes from the file and not
  // from the frames in memory.
  CKXDocument reopened;
  Note("opened=%g\n", reopened.OnOpenDocument(path));
  int automatic = 0, couples = 0;
  // GetNext moves the position on even when the reserve is of another class, so the loop ends for
  // a mixed list as well.
  for (POSITION pos = reopened.m_Reserves.GetHeadPosition(); pos;)
    if (auto* f = dynamic_cast<CStepHeightMeasurementReserve*>(reopened.m_Reserves.GetNext(pos))) {
      automatic += f->m_nStepMethod == STEP_METHOD_AUTOMATIC;
      // A manual frame counts only if its single couple was kept too; one frame of each kind is
      // expected.
      couples += f->m_nStepMethod == STEP_METHOD_MANUAL && f->nCoupleOfBarsNb == 1;
    }
  Note("automatic frames=%g", automatic);
  Note(" manual frames=%g\n", couples);
  std::fprintf(stderr, "%s", g_log.c_str());
}


// The frame's state and its commands' update rows, as one line: method, positive, segment colour,
// automatic margin, margin, bar couples; then the radios of 41165 41268 41166 41253 41179 41180 and
// the enabling of 41165 41179 41180 41168 42399 41095 42356.
std::string CommandState(CMainFrame* main, const CStepHeightMeasurementReserve* f) {
  // Example: "m1 p0 c30 a0 0.20 n1 100001 1111001" is method 1, negative steps, colour 30, fixed
  // margin 0.20 and one couple. The radios are set on the automatic method and on negative, and
  // all listed commands but the cursor sets and the filter are enabled.
  char line[160];
  std::snprintf(line, sizeof line, "m%d p%d c%d a%d %.2f n%d ", f->m_nStepMethod, f->m_bPositiveSteps, f->m_MarginColor,
                f->m_bAutomaticMargin, f->m_dMarginSize, f->nCoupleOfBarsNb);
  std::string out = line;
  for (UINT id : {ID_STEP_AUTOMATIC_METHOD, ID_STEP_ISO_METHOD, ID_STEP_MANUAL_METHOD, ID_STEP_TWO_BARS, ID_STEP_POSITIVE, ID_STEP_NEGATIVE})
    out += program_child::Update(main, id).m_bRadio ? '1' : '0';
  out += ' ';
  for (UINT id : {ID_STEP_AUTOMATIC_METHOD, ID_STEP_POSITIVE, ID_STEP_NEGATIVE, ID_STEP_MARGIN_WIDTH, ID_STEP_CURSOR_SETS,
                  ID_STUDY_FILTER_SETTINGS, ID_STEP_SETTINGS})
    out += program_child::Enabled(main, id) ? '1' : '0';
  return out;
}

// The check mark of item k of a popup owned by its command.
int ItemChecked(CMainFrame* main, CKXMenu* popup, int k) {
  // The items of different popups share the same ids, counted from KX_FIRST_AUTO_COMMAND, so the
  // menu pointer has to tell whose item k is asked about.
  CTestCmdUI ui;
  ui.m_nID = KX_FIRST_AUTO_COMMAND + k;
  ui.m_pMenu = popup;
  ui.DoUpdate(main, TRUE);
  return ui.m_nCheck;
}

// A popup command from the study bar, its popup (when the frame's menu has it) closed at once, then
// the pick (-1: none).
void Pick(CMainFrame* main, CReserve* f, UINT nCommand, int nPick, const char* picture = "step_height_popup.png") {
  // A command of 0 sends nothing, as in the first row, which reads the untouched state.
  if (nCommand) {
    // The picture is asked for before the command, and only if a popup will open; otherwise the
    // request would wait for some later popup.
    if (f->m_pMenu->GetSubMenuById(nCommand)) SaveNextPopupPicture(picture);
    main->SendMessage(WM_COMMAND, nCommand);
    QProcessPendingMessages();
  }
  // The pick is sent as a plain command. Its number means a colour, a margin or a count of sets
  // depending on the popup command sent before it, so that command must come first.
  if (nPick >= 0) main->SendMessage(WM_COMMAND, KX_FIRST_AUTO_COMMAND + nPick);
}

void DriveCommands(CApplication& app) {
  const auto [main, doc, view] = StartWithGroove(app);
  CStepHeightMeasurementReserve* f = ActiveStepFrame(main, doc, view);
  const CRect g = f->GetGraphArea();

  // Each row: the command from the study bar or the menu, the pick in its popup, the state after.
  const struct {
    // The rows run in order on one frame, so each state also holds what earlier rows changed:
    // colour 3, once picked, stays in all the rows after it.
    UINT command;
    int pick;
    const char* state;
  } rows[] = {
      {0, -1, "m1 p0 c30 a0 0.20 n1 100001 1111001"},
      {ID_STEP_POSITIVE, -1, "m1 p1 c30 a0 0.20 n1 100010 1111001"},
      {ID_STEP_POSITIVE, -1, "m1 p1 c30 a0 0.20 n1 100010 1111001"},
      {ID_STEP_NEGATIVE, -1, "m1 p0 c30 a0 0.20 n1 100001 1111001"},
      {ID_STEP_ISO_METHOD, -1, "m4 p0 c30 a0 0.20 n1 010001 1110001"},
      {ID_STEP_MANUAL_METHOD, -1, "m2 p0 c30 a0 0.20 n1 001001 1000111"},
      {ID_STEP_AUTOMATIC_METHOD, -1, "m1 p0 c30 a0 0.20 n1 100001 1111001"},
      {ID_STEP_SEGMENT_COLOR, 7, "m1 p0 c30 a0 0.20 n1 100001 1111001"},
      {ID_STEP_SEGMENT_COLOR, 3, "m1 p0 c3 a0 0.20 n1 100001 1111001"},
      {ID_STEP_MARGIN_WIDTH, 9, "m1 p0 c3 a1 0.33 n1 100001 1111001"},
      {ID_STEP_MARGIN_WIDTH, 12, "m1 p0 c3 a0 0.15 n1 100001 1111001"},
      // the sets of cursors are offered outside the automatic methods only
      {ID_STEP_MANUAL_METHOD, -1, "m2 p0 c3 a0 0.15 n1 001001 1000111"},
      {ID_STEP_CURSOR_SETS, 1, "m2 p0 c3 a0 0.15 n4 001001 1000111"},
      {ID_STEP_CURSOR_SETS, 2, "m2 p0 c3 a0 0.15 n6 001001 1000111"},
      {ID_STEP_CURSOR_SETS, 0, "m2 p0 c3 a0 0.15 n2 001001 1000111"},
  };
  int failed = 0;
  for (const auto& r : rows) {
    // The picks count from 0. For the cursor sets, picks 0, 1 and 2 give 2, 4 and 6 couples, two
    // for each set.
    Pick(main, f, r.command, r.pick);
    const std::string state = CommandState(main, f);
    // Only rows that differ are logged, with their index in the table, worked out from the address
    // of the row.
    if (state != r.state) g_log += "row " + std::to_string(&r - rows) + ": " + state + "\n", ++failed;
  }
  Note("rows failed=%g\n", failed);
  // The table ends with negative steps, so the first call changes the state and returns 1, while
  // the repeat finds nothing to change and returns 0.
  const BOOL first = f->OnCommand(ID_STEP_POSITIVE), second = f->OnCommand(ID_STEP_POSITIVE);
  Note("positive handled=%g then %g", first, second);
  Note(" negative handled=%g\n", f->OnCommand(ID_STEP_NEGATIVE));

  // the popups' check marks
  CKXMarginSizeMenu margins;
  CKXBarCoupleNbMenu sets;
  Note("popups filled=%g", margins.Fill(-1, ID_STEP_MARGIN_WIDTH) && sets.Fill(-1, ID_STEP_CURSOR_SETS));
  // The marks must agree with what the table left behind: colour 3, margin item 12 and the first
  // entry of the sets.
  Note(" colour 3 checked=%g", ItemChecked(main, f->m_pMenu->GetSubMenuById(ID_STEP_SEGMENT_COLOR), 3));
  Note(" margin 12=%g 13=%g", ItemChecked(main, &margins, 12), ItemChecked(main, &margins, 13));
  // The sum of both marks is 0 only if neither of the two items is checked.
  Note(" auto=%g", ItemChecked(main, &margins, 9) + ItemChecked(main, &margins, 19));
  Note(" one set=%g\n", ItemChecked(main, &sets, 0));
  // no automatic method while the last attempt found as many steps as it may
  f->m_nMaxNbStepsForAutomaticMethod2 = f->m_nbSteps;
  Note("automatic at the limit=%g\n", program_child::Enabled(main, ID_STEP_AUTOMATIC_METHOD));
  // Raised again, as the automatic method is needed once more further down.
  f->m_nMaxNbStepsForAutomaticMethod2 = 100;

  // the context menu in both modes
  auto menuHas = [f](UINT id) { return f->m_pMenu->FindPosition(id) >= 0 || f->m_pMenu->FindPopupByCommand(id) >= 0; };
  auto openMenu = [&](const char* picture) {
    // WM_CONTEXTMENU carries screen coordinates, so the page point goes to client and then to
    // screen coordinates.
    CPoint at = view->PageToClient(g.CenterPoint());
    view->ClientToScreen(&at);
    SaveNextPopupPicture(picture);
    view->SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(view->m_hWnd), MAKELPARAM(at.x, at.y));
    QProcessPendingMessages();
  };
  openMenu("step_height_menu.png");
  Note("menu settings=%g sets=%g", menuHas(ID_STEP_SETTINGS), menuHas(ID_STEP_CURSOR_SETS));
  Note(" margins=%g filter=%g\n", menuHas(ID_STEP_MARGIN_WIDTH), menuHas(ID_STUDY_FILTER_SETTINGS));
  // The flag is set by hand, so the toolbar id and the context menu, both made for a mode, are
  // renewed after it.
  f->m_bCursorSetMode = TRUE;
  f->m_nToolbarId = f->GetToolbarForMode();
  f->BuildContextMenu();
  view->Invalidate();
  SaveMainWindowPicture("step_height_cursor_sets.png");
  openMenu("step_height_menu_cursor_sets.png");
  Note("cursor-set menu settings=%g sets=%g", menuHas(ID_STEP_SETTINGS), menuHas(ID_STEP_CURSOR_SETS));
  Note(" margins=%g filter=%g\n", menuHas(ID_STEP_MARGIN_WIDTH), menuHas(ID_STUDY_FILTER_SETTINGS));
  Pick(main, f, ID_STEP_CURSOR_SETS, -1, "step_height_cursor_set_popup.png");
  // The manual method is still on, and the table shows the margin command greyed there. The cursor
  // set popup is pictured before this switch, since it is greyed in the automatic method.
  main->SendMessage(WM_COMMAND, ID_STEP_AUTOMATIC_METHOD);
  Pick(main, f, ID_STEP_MARGIN_WIDTH, -1, "step_height_margin_popup.png");
  std::fprintf(stderr, "%s", g_log.c_str());
}


// The frame's settings as one line: steps before the mean, levelling, the first six values shown,
// margin, automatic margin, bar couples, reference method and couples, filter type, cut-off and its
// index, end effects.
std::string SettingsState(const CStepHeightMeasurementReserve* f) {
  // Reads the first six descriptors without a check, so the frame must have at least that many.
  std::string shown;
  for (int v = 0; v < 6; ++v) shown += f->m_Descriptors[v]->m_bVisible ? '1' : '0';
  char line[200];
  // Example: "max10 lv1 110000 0.20 a0 n1 r1/1 t1 0.80 i2 e1" allows 10 steps, levels the profile,
  // shows the first two of the six values, and uses filter type 1 with cut-off 0.80 at index 2 and
  // end effects on.
  std::snprintf(line, sizeof line, "max%d lv%d %s %.2f a%d n%d r%d/%d t%d %.2f i%d e%d", f->m_nNbStepMaxi, f->bLevelProfile,
                shown.c_str(), f->m_dMarginSize, f->m_bAutomaticMargin, f->nCoupleOfBarsNb, f->nRefLineCalculationMethod,
                f->nCoupleOfBarsForRefLineNb, f->m_nFilterType, f->m_dCutoff, f->m_nCutoffIndex, f->m_bFilterEndEffects);
  return line;
}

// The items of the shown dialog's result list, "+" before a checked one, joined by "|".
std::string ListedResults(CDialog* p) {
  // If the dialog has no such list, the pointer is null, the loop does not run and the text stays
  // empty.
  auto* list = static_cast<CCheckListBox*>(p->GetDlgItem(IDC_PSTYLE_LIST));
  std::string out;
  for (int i = 0; list && i < list->GetCount(); ++i) {
    CString s;
    list->GetText(i, s);
    out += (i ? "|" : "") + std::string(list->GetCheck(i) == 1 ? "+" : "") + s.ToUtf8();
  }
  return out;
}

void DriveDialogs(CApplication& app) {
  const auto [main, doc, view] = StartWithGroove(app);
  CStepHeightMeasurementReserve* f = ActiveStepFrame(main, doc, view);
  std::string listed;
  // Runs as a script step while the dialog is open, because its controls no longer exist once it
  // has closed.
  auto list = [&](CDialog* p) { listed = ListedResults(p); };
  auto uncheck = [](int item) {
    return [item](CDialog* p) {
      auto* l = static_cast<CCheckListBox*>(p->GetDlgItem(IDC_PSTYLE_LIST));
      l->SetCheck(item, 0);
      // SetCheck does not notify the parent, so the message that a user's click would cause is
      // sent by hand.
      p->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_PSTYLE_LIST, CLBN_CHKCHANGE), reinterpret_cast<LPARAM>(l->m_hWnd));
    };
  };
  const struct {
    const char* name;
    UINT method;        // sent first, 0 for none
    // Set for each row, so a 0 also switches the cursor set mode off again.
    int cursorSets;     // the mode then
    UINT command;
    CDialogScript script;
    // Compared with whatever the script stored in listed, which need not be a list: one row stores
    // two flags there.
    const char* list;   // the dialog's result list, null when none is expected
    // A cancelled or refused dialog must leave the state of the row before it, so those rows
    // repeat that text.
    const char* state;  // the frame after
  } rows[] = {
      {"results, automatic", 0, 0, ID_STUDY_PARAMETER_LIST,
       CDialogScript().Do(list).Grab(g_dir + "/step_height_results_dialog.png").Do(uncheck(2)).Click(IDOK),
       "+Maximum depth|+Mean depth|+Width|Total depth p-v-p|Total depth p-v|Minimum depth",
       "max10 lv1 110000 0.20 a0 n1 r1/1 t1 0.80 i2 e1"},
      {"results, cancelled", 0, 0, ID_STUDY_PARAMETER_LIST, CDialogScript().Do(uncheck(0)).Click(IDCANCEL), nullptr,
       "max10 lv1 110000 0.20 a0 n1 r1/1 t1 0.80 i2 e1"},
      {"settings, automatic", 0, 0, ID_STEP_SETTINGS,
       CDialogScript()
           .Grab(g_dir + "/step_height_settings_dialog.png")
           .Type(IDC_SHC_STEP_LIMIT, u"20")
           .ClickRadio(IDC_SHC_FIXED_MARGIN)
           .Pick(IDC_SHC_PERCENTS, 4)
           .Click(IDOK),
       nullptr, "max20 lv1 110000 0.25 a0 n1 r1/1 t1 0.80 i2 e1"},
      {"settings, limit refused", 0, 0, ID_STEP_SETTINGS,
       CDialogScript().Type(IDC_SHC_STEP_LIMIT, u"100").Click(IDOK).Click(IDCANCEL), nullptr,
       "max20 lv1 110000 0.25 a0 n1 r1/1 t1 0.80 i2 e1"},
      // the margin both ways: detected, then fixed again at 1/5
      {"settings, width detected", 0, 0, ID_STEP_SETTINGS, CDialogScript().ClickRadio(IDC_SHC_DETECT_WIDTH).Click(IDOK),
       nullptr, "max20 lv1 110000 0.33 a1 n1 r1/1 t1 0.80 i2 e1"},
      {"settings, fixed again", 0, 0, ID_STEP_SETTINGS,
       CDialogScript()
           .Do([&](CDialog* p) {
             // Read before the radio is clicked: "10" means that the detected width chosen in the
             // row before is still checked and the list of fractions is greyed.
             listed = std::to_string(p->IsDlgButtonChecked(IDC_SHC_DETECT_WIDTH)) +
                      std::to_string(p->GetDlgItem(IDC_SHC_FRACTIONS)->IsWindowEnabled());
           })
           .ClickRadio(IDC_SHC_FIXED_MARGIN)
           .Click(IDOK),
       "10", "max20 lv1 110000 0.20 a0 n1 r1/1 t1 0.80 i2 e1"},
      {"results, couples", ID_STEP_MANUAL_METHOD, 0, ID_STUDY_PARAMETER_LIST, CDialogScript().Do(list).Click(IDOK),
       "+Maximum height|+Mean height|Width", "max20 lv1 110000 0.20 a0 n1 r1/1 t1 0.80 i2 e1"},
      {"settings, couples", 0, 0, ID_STEP_SETTINGS,
       CDialogScript().ClickRadio(IDC_SHC_TWO_PAIRS).Pick(IDC_SHC_PAIRS, 2).ClickBox(IDC_SHC_LEVEL).Click(IDOK), nullptr,
       "max20 lv0 110000 0.20 a0 n3 r1/2 t1 0.80 i2 e1"},
      {"settings, Z origin", 0, 0, ID_STEP_SETTINGS, CDialogScript().ClickRadio(IDC_SHC_Z_ORIGIN).Click(IDOK), nullptr,
       "max20 lv0 110000 0.20 a0 n3 r0/2 t1 0.80 i2 e1"},
      {"results, cursor sets", 0, 1, ID_STUDY_PARAMETER_LIST,
       CDialogScript()
           .Do([&](CDialog* p) { listed = ListedResults(p).substr(0, 26); })
           .Grab(g_dir + "/step_height_cursor_results_dialog.png")
           .Pick(IDC_DIST_CHOICE, 4)
           .ClickBox(IDC_PSTYLE_LEVEL)
           .Click(IDOK),
       "Pos (L)|Pos (R)|Height (L)", "max5 lv1 110000 0.20 a0 n3 r0/2 t1 0.80 i2 e1"},
      {"filter", 0, 1, ID_STUDY_FILTER_SETTINGS,
       CDialogScript()
           .Grab(g_dir + "/step_height_filter_dialog.png")
           .ClickRadio(IDC_FS_SPLINE)
           .ClickRadio(IDC_FS_CUTOFF_3)
           .ClickBox(IDC_FS_END_EFFECTS)
           .Click(IDOK),
       nullptr, "max5 lv1 110000 0.20 a0 n3 r0/2 t5 0.25 i3 e0"},
      {"filter, cancelled", 0, 1, ID_STUDY_FILTER_SETTINGS,
       CDialogScript().ClickRadio(IDC_FS_GAUSSIAN).ClickRadio(IDC_FS_CUTOFF_2).Click(IDCANCEL), nullptr,
       "max5 lv1 110000 0.20 a0 n3 r0/2 t5 0.25 i3 e0"},
  };
  int failed = 0;
  // The rows share one frame and depend on their order: the limit of 20 typed in one row stays
  // until the cursor set dialog picks index 4, which gives 5.
  for (const auto& r : rows) {
    if (r.method) main->SendMessage(WM_COMMAND, r.method);
    f->m_bCursorSetMode = r.cursorSets;
    // Emptied so that a row cannot pass on the text of an earlier one.
    listed.clear();
    // A new recorder for each row, so its boxes are those of this dialog alone.
    CMessageBoxRecorder boxes;
    CDialogScriptRunner runner;
    // Queued before the command, which returns only when the modal dialog has closed.
    runner.Then(r.script);
    main->SendMessage(WM_COMMAND, r.command);
    QProcessPendingMessages();
    const std::string state = SettingsState(f);
    // A row passes only if exactly one dialog came up and none was left open, besides the state
    // and, where one is given, the list.
    const bool ok = state == r.state && (!r.list || listed == r.list) && runner.m_shownTemplates.size() == 1 &&
                    runner.m_nLeftOpen == 0;
    if (!ok) {
      g_log += std::string(r.name) + ": " + state + " [" + listed + "] shown " +
               std::to_string(runner.m_shownTemplates.size()) + "\n";
      ++failed;
    }
    // 100 is just past the allowed 99: one prompt is expected, OK leaves the dialog open, and the
    // script then cancels it.
    if (std::string(r.name) == "settings, limit refused")
      Note("limit prompt=%g\n", boxes.m_boxes.size() == 1 &&
                                    boxes.m_boxes[0].strText == CString(u"Please enter an integer between 1 and 99."));
  }
  Note("dialog rows failed=%g\n", failed);
  std::fprintf(stderr, "%s", g_log.c_str());
}

}  // namespace step_height_frame_test

TEST(StepHeightFrame, MadeByTheStudiesCommandMeasuredAndKept) {
  GTEST_FLAG_SET(death_test_style, "fast");
  namespace t = step_height_frame_test;
  t::g_dir = program_child::Folder("quorlands-step-frame-", "");
  // The expected text is a regular expression searched for in stderr. The couple's width after the
  // drag is left open with ".*", as it depends on where the partner bar stands.
  EXPECT_EXIT(program_child::RunProgram(t::g_dir, t::Drive, {"quorlands"}, &t::CountWarnings), testing::ExitedWithCode(0),
              "offered=1\nmethod=1 steps=1\nmaximum depth=1.000 mean depth=1.000\nwidth=0.120\n"
              "fallback method=2 warnings=1 active bars=2\nactive=1\nstudy bar own=1 cursor sets=1 back=1\ndragged to 0.50, couple width=.*\nreference couple moved=1 ordered=1\ndeactivated=1 nothing selected=1\ntoolbars=1\n"
              "saved=1\nopened=1\nautomatic frames=1 manual frames=1\n");
}

TEST(StepHeightFrame, DrivenFromItsMenuAndToolbar) {
  GTEST_FLAG_SET(death_test_style, "fast");
  namespace t = step_height_frame_test;
  t::g_dir = program_child::Folder("quorlands-step-commands-", "");
  // A failing row prints its state ahead of the count, and the count is then no longer 0, so the
  // match fails and the output shows which row it was.
  EXPECT_EXIT(program_child::RunProgram(t::g_dir, t::DriveCommands, {"quorlands"}, &t::CountWarnings),
              testing::ExitedWithCode(0),
              "rows failed=0\npositive handled=1 then 0 negative handled=1\n"
              "popups filled=1 colour 3 checked=1 margin 12=1 13=0 auto=0 one set=1\n"
              "automatic at the limit=0\n"
              "menu settings=1 sets=0 margins=0 filter=0\n"
              "cursor-set menu settings=0 sets=1 margins=1 filter=1\n");
}

TEST(StepHeightFrame, SettingsDialogsFromItsCommands) {
  GTEST_FLAG_SET(death_test_style, "fast");
  namespace t = step_height_frame_test;
  t::g_dir = program_child::Folder("quorlands-step-dialogs-", "");
  // The limit prompt is noted inside the loop and the count after it, which fixes the order of
  // these two lines.
  EXPECT_EXIT(program_child::RunProgram(t::g_dir, t::DriveDialogs, {"quorlands"}, &t::CountWarnings),
              testing::ExitedWithCode(0), "limit prompt=1\ndialog rows failed=0\n");
}

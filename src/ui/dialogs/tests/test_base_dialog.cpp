// The dialog base: the language's dialog font, bold group boxes in both template forms, control
// colours, help on F1, DoModal's results, the main frame's modal flag and private progress windows.
#include <gtest/gtest.h>

#include <vector>

#include "BaseDialog.h"
#include "DC.h"
#include "DialogPictures.h"
#include "DialogServices.h"
#include "DialogTestKit.h"
#include "GdiObject.h"
#include "KXHyperLink.h"
#include "ProxyBarGraph.h"
#include "Resources.h"
#include "ShellState.h"
#include "WindowLooks.h"
#include "resource.h"

namespace {

// ---- what the program would install

struct Program {
  // What the installed callbacks read and write. They are plain function pointers without a
  // context, so their state has to be global.
  bool bMainFrame = true;
  bool bBigFonts = false;
  std::vector<int> flags;  // the modal-dialog flag as set, in order
  int nWindows = 0;        // progress windows alive
} g_program;

// Does nothing; the tests compare only which object is the current progress window.
class CFakeBarGraph : public IBarGraph {
 public:
  void PushLevel() override {}
  void PopLevel() override {}
  void Reset() override {}
  void SetStage(double, double) override {}
  int SetProgress(double, double) override { return 1; }
  void SetText(const CString&) override {}
  void SetTextFromResource(UINT) override {}
  BOOL IsSilent() const override { return FALSE; }
  void SetSilent(BOOL) override {}
  int GetDepth() const override { return 0; }
};

// Installs the callbacks for one test with a fresh g_program. Declare it first in a test, so that
// it is destroyed last and the dialogs still find the callbacks while they close.
class ProgramScope {
 public:
  ProgramScope() {
    g_program = Program();
    CDialogFrameworkServices& s = DialogFrameworkServices();
    s.pfnHasMainFrame = []() -> BOOL { return g_program.bMainFrame; };
    s.pfnSetModalDialogFlag = [](int n) { g_program.flags.push_back(n); };
    s.pfnNewProgressWindow = [](CWnd*, BOOL* pbCreated) -> IBarGraph* {
      // Counted up here and down in the delete callback, so 0 at the end of a test means every
      // window made was deleted.
      ++g_program.nWindows;
      *pbCreated = TRUE;
      return new CFakeBarGraph;
    };
    s.pfnDeleteProgressWindow = [](IBarGraph* p) {
      --g_program.nWindows;
      delete p;
    };
    // Only languages 5 and 6 ask for their own font, which is why the font cases below expect a
    // change for these two alone.
    s.pfnLanguageReplacesDialogFont = [](int n) -> BOOL { return n == 5 || n == 6; };
    s.pfnUseBigFonts = []() -> BOOL { return g_program.bBigFonts; };
    // Tests set the global language freely; the destructor puts this value back.
    m_nLanguage = g_nInterfaceLanguage;
  }
  ~ProgramScope() {
    // Back to the defaults, with no callback installed, so nothing leaks into the next test.
    DialogFrameworkServices() = CDialogFrameworkServices();
    g_nInterfaceLanguage = m_nLanguage;
  }

 private:
  int m_nLanguage;
};

// Without a font set on the window the result stays all zero: an empty face and height 0.
LOGFONT FontOf(CWnd* pWnd) {
  LOGFONT lf{};
  const auto h = reinterpret_cast<HFONT>(pWnd->SendMessage(WM_GETFONT));
  if (h) ::GetObject(h, sizeof lf, &lf);
  return lf;
}

CString Face(const LOGFONT& lf) { return CString(lf.lfFaceName); }

// ---- two templates with a group box, one of each form

const QRcDialogItem kItems[] = {
    {BS_GROUPBOX | WS_CHILD | WS_VISIBLE, 0, 0, 7, 7, 150, 60, 301, QRC_CLASS_BUTTON, u"Button", u"Settings", 0},
    {SS_LEFT | WS_CHILD | WS_VISIBLE, 0, 0, 14, 20, 100, 8, 302, QRC_CLASS_STATIC, u"Static", u"Hint text", 0},
    {BS_PUSHBUTTON | WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 0, 7, 72, 50, 14, IDOK, QRC_CLASS_BUTTON, u"Button", u"OK", 0},
    {BS_PUSHBUTTON | WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 0, 63, 72, 50, 14, IDCANCEL, 0, u"Button", u"Cancel", 0},
};
// DS_SETFONT makes the template's font entry count; without it the dialogs would not use the size
// and face given below.
constexpr DWORD kDialogStyle = DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU;
// Both templates share kItems, so a control that behaves differently in one of them does so
// because of the template's form or font entry.
const QRcDialog kDialogs[] = {
    {4001, nullptr, FALSE, kDialogStyle, 0, 0, 0, 0, 164, 92, u"Plain form", nullptr, 0, nullptr, 8, 0, 0, 0,
     u"MS Sans Serif", kItems, 4},
    {4002, nullptr, TRUE, kDialogStyle, 0, 0, 0, 0, 164, 92, u"Extended form", nullptr, 0, nullptr, 8, 400, 0, 1,
     u"MS Shell Dlg", kItems, 4},
};
const QRcString kStrings[] = {{IDS_FONT_FACE_SANS, u"ARIAL", 5}};
// The numbers after kStrings and kDialogs are their entry counts and must follow any change to
// those arrays.
const QResourceTables kTables = {0x0409, kStrings, 1, kDialogs, 2, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0};

// While it lives, templates come from kTables alone, so 4999 is a missing one. Tests that show
// IDD_GET_VALUE must not create it, as that template is not in these tables.
class OwnTables {
 public:
  OwnTables() { AfxSetResourceHandle(QResourceHandleFromTables(&kTables)); }
  ~OwnTables() { AfxSetResourceHandle(nullptr); }
};

// Global because the help handler is a plain function. Tests zero it before each case, so a topic
// left from the case before cannot pass for a new one.
UINT g_nTopic = 0;

}  // namespace

// Runs one dialog per case and reads the fonts while it is open. Big fonts change the result only
// together with a language that replaces the font, and m_bApplyLanguageFont = FALSE keeps the
// template's font even for language 6.
TEST(BaseDialog, TheLanguageFontReplacesTheTemplateFont) {
  ProgramScope program;
  struct Case {
    int language;
    bool big;
    bool apply;
    const char16_t* face;
    // 8 points give 8 * 96 / 72 = 10.67, rounded to 11; the big 10 points give 13.33, rounded to
    // 13. The sign marks a character height.
    int height;  // pixels at 96 dpi, negative
  };
  const Case cases[] = {
      {0, false, true, u"MS Shell Dlg", -11}, {1, true, true, u"MS Shell Dlg", -11},
      {2, false, true, u"MS Shell Dlg", -11}, {3, false, true, u"MS Shell Dlg", -11},
      {4, false, true, u"MS Shell Dlg", -11}, {5, false, true, u"ARIAL", -11},
      {5, true, true, u"ARIAL", -13},         {6, true, true, u"ARIAL", -13},
      {6, false, false, u"MS Shell Dlg", -11}, {7, true, true, u"MS Shell Dlg", -11},
      {9, true, true, u"MS Shell Dlg", -11},  // outside 0..7: English
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("language " + std::to_string(c.language) + (c.big ? " big" : "") + (c.apply ? "" : " own font"));
    g_nInterfaceLanguage = c.language;
    g_program.bBigFonts = c.big;
    CBaseDialog dlg(IDD_GET_VALUE);
    // Must be set before DoModal, which chooses the font when it creates the window.
    dlg.m_bApplyLanguageFont = c.apply;
    LOGFONT dialogFont{}, editFont{};
    CRect okRect;
    CDialogScript script;
    // The windows exist only while the modal loop runs, so fonts and size are copied out here and
    // compared after it.
    script.Do([&](CDialog* p) {
      dialogFont = FontOf(p);
      editFont = FontOf(p->GetDlgItem(IDC_GET_VALUE_EDIT));
      p->GetDlgItem(IDOK)->GetWindowRect(&okRect);
    });
    if (c.language == 6 && c.big) script.Grab(DialogPicture("base-dialog-chinese-big-fonts"));
    script.Click(IDCANCEL);
    EXPECT_EQ(RunScripted(dlg, script), IDCANCEL);
    EXPECT_EQ(Face(dialogFont), CString(c.face));
    EXPECT_EQ(dialogFont.lfHeight, c.height);
    EXPECT_EQ(Face(editFont), CString(c.face));
    // The dialog units follow the font: the 50 x 14 button grows with it.
    const SIZE base = QDialogBaseUnits(c.face, c.height == -13 ? 10 : 8);
    // Four horizontal dialog units make one base width: with a base width of 6, the button is 50 *
    // 6 / 4 = 75 pixels wide.
    EXPECT_EQ(okRect.Width(), MulDiv(50, base.cx, 4));
  }
}

TEST(BaseDialog, GroupBoxesAreBoldInBothTemplateFormsAndColoursAddedLastWin) {
  ProgramScope program;
  OwnTables tables;
  for (UINT id : {4001u, 4002u}) {
    SCOPED_TRACE(id);
    CBaseDialog dlg(id);
    dlg.AddControlColor(302, RGB(255, 0, 0));
    // Second colour for the same control; it must win over the red added before it.
    dlg.AddControlColor(302, PALETTERGB(0, 150, 180));
    LOGFONT group{}, hint{};
    COLORREF asked = 0;
    std::vector<std::string> problems;
    QImage picture;
    RunScripted(dlg, CDialogScript()
                         .Do([&](CDialog* p) {
                           group = FontOf(p->GetDlgItem(301));
                           hint = FontOf(p->GetDlgItem(302));
                           // A memory DC is enough: the test sends the colour message itself and
                           // reads back the text colour the dialog set, without any painting.
                           HDC hdc = ::CreateCompatibleDC(nullptr);
                           p->SendMessage(WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(hdc),
                                          reinterpret_cast<LPARAM>(p->GetDlgItem(302)->m_hWnd));
                           // Read before the DC is deleted, because the colour lives in the DC.
                           asked = CDC::FromHandle(hdc)->GetTextColor();
                           ::DeleteDC(hdc);
                           problems = DialogLooksProblems(p);
                         })
                         .Grab(DialogPicture(id == 4001 ? "base-dialog-plain-form" : "base-dialog-extended-form"))
                         .Click(IDOK));
    EXPECT_EQ(group.lfWeight, FW_BOLD);
    // The static text is the counter-check: the bold font must reach the group box only.
    EXPECT_EQ(hint.lfWeight, FW_NORMAL);
    // The comparison includes the high byte that PALETTERGB sets, so the expected value is
    // 0x02B49600 and a plain RGB of the same colour would fail.
    EXPECT_EQ(asked, static_cast<COLORREF>(PALETTERGB(0, 150, 180)));
    EXPECT_TRUE(problems.empty()) << (problems.empty() ? "" : problems[0]);
  }
}

// Checks the painted pixels, where the test before it checks only the colour the dialog answers
// with.
TEST(BaseDialog, TheColouredTextIsDrawnInItsColour) {
  ProgramScope program;
  OwnTables tables;
  CBaseDialog dlg(4002);
  dlg.AddControlColor(302, PALETTERGB(0, 150, 180));
  int nColoured = 0, nBlack = 0;
  RunScripted(dlg, CDialogScript()
                       .Do([&](CDialog* p) {
                         CWnd* hint = p->GetDlgItem(302);
                         // Finishes any pending painting, so that the picture shows the text.
                         hint->UpdateWindow();
                         const std::string path = DialogPicture("base-dialog-hint-colour");
                         // A failed ASSERT leaves only this lambda; the script still goes on to
                         // click OK, and nColoured stays 0, so the check below fails too.
                         ASSERT_TRUE(QSaveWindowPicture(hint->m_hWnd, path.c_str()));
                         QImage img(QString::fromStdString(path));
                         for (int y = 0; y < img.height(); ++y)
                           for (int x = 0; x < img.width(); ++x) {
                             // Drops the alpha byte. QRgb keeps red highest, the reverse of
                             // COLORREF, so (0, 150, 180) reads 0x0096B4 here.
                             const QRgb c = img.pixel(x, y) & 0xFFFFFF;
                             if (c == 0x0096B4) ++nColoured;
                             if (c == 0) ++nBlack;
                           }
                       })
                       .Click(IDOK));
  // Only exact matches count, not blended edge pixels; no black pixel may remain, or part of the
  // text was drawn in the default colour.
  EXPECT_GT(nColoured, 10);
  EXPECT_EQ(nBlack, 0);
}

TEST(BaseDialog, DoModalResults) {
  ProgramScope program;
  OwnTables tables;
  struct Case {
    UINT id;
    int how;  // 0 OK, 1 Cancel, 2 Escape, 3 EndDialog(3)
    INT_PTR result;
  };
  // Template 4999 is not in the tables, so DoModal gives -1 and the click on OK has no dialog to
  // act on.
  for (const Case& c : {Case{4002, 0, IDOK}, Case{4002, 1, IDCANCEL}, Case{4002, 2, IDCANCEL}, Case{4002, 3, 3},
                        Case{4999, 0, -1}}) {
    SCOPED_TRACE(c.how);
    CBaseDialog dlg(c.id);
    CDialogScript script;
    if (c.how == 0) script.Click(IDOK);
    if (c.how == 1) script.Click(IDCANCEL);
    if (c.how == 2) script.Key(VK_ESCAPE);
    if (c.how == 3) script.Do([](CDialog* p) { p->EndDialog(3); });
    EXPECT_EQ(RunScripted(dlg, script), c.result);
  }
  // With the language font the missing template fails the same way.
  g_nInterfaceLanguage = 5;
  CBaseDialog missing(4999);
  EXPECT_EQ(missing.DoModal(), -1);
}

// An ordinary dialog passes its topic id on as it is. An operator dialog does so only if the id
// has a topic: 328 stays 328, while IDD_GET_VALUE turns into the general page 100001.
TEST(BaseDialog, HelpOnF1OpensTheDialogsTopicOrTheOperatorPage) {
  ProgramScope program;
  PFN_SHOW_HELP_TOPIC old = SetHelpTopicHandler([](UINT n) { g_nTopic = n; });
  struct Case {
    UINT help;
    BOOL bOperator;
    UINT topic;
  };
  for (const Case& c : {Case{IDD_GET_VALUE, FALSE, IDD_GET_VALUE}, Case{IDD_GET_VALUE, TRUE, 100001},
                        Case{328, TRUE, 328}, Case{150017, FALSE, 150017}}) {
    SCOPED_TRACE(c.help);
    g_nTopic = 0;
    CBaseDialog dlg(IDD_GET_VALUE);
    dlg.m_nHelpTopicId = c.help;
    dlg.m_bOperatorDialog = c.bOperator;
    // The focus is put on the edit first, so F1 is pressed in a child control and the dialog still
    // has to answer.
    RunScripted(dlg, CDialogScript().Do([](CDialog* p) { p->GotoDlgCtrl(p->GetDlgItem(IDC_GET_VALUE_EDIT)); }).Key(VK_F1).Click(IDCANCEL));
    EXPECT_EQ(g_nTopic, c.topic);
  }
  SetHelpTopicHandler(old);
}

// Follows the modal flag and the current progress window through two nested dialogs, then repeats
// the outer part without a main frame.
TEST(BaseDialog, NestedDialogsClearTheModalFlagAndGiveBackTheProgressWindow) {
  ProgramScope program;
  OwnTables tables;
  CFakeBarGraph frameWindow;
  // Returns the window that was current before. It is put back at the end, because frameWindow is
  // a local object and must not stay current after the test.
  IBarGraph* before = SetCurrentBarGraph(&frameWindow);
  IBarGraph* duringOuter = nullptr;
  IBarGraph* duringInner = nullptr;
  IBarGraph* afterInner = nullptr;
  std::vector<int> flagsAfterInner;
  CBaseDialog outer(4002);
  outer.m_bOwnProgressWindow = TRUE;
  // Scripts are taken in the order dialogs show: the outer dialog gets the first, and the inner
  // one, opened from that script's step, gets the second.
  CDialogScriptRunner runner;
  runner
      .Then(CDialogScript()
                .Do([&](CDialog* p) {
                  duringOuter = GetCurrentBarGraph();
                  CBaseDialog inner(4001, p);
                  inner.m_bOwnProgressWindow = TRUE;
                  inner.DoModal();
                  afterInner = GetCurrentBarGraph();
                  // A copy taken while the outer dialog is still open, before its own closing 0 is
                  // added.
                  flagsAfterInner = g_program.flags;
                })
                .Click(IDOK))
      .Then(CDialogScript().Do([&](CDialog*) { duringInner = GetCurrentBarGraph(); }).Click(IDOK));
  EXPECT_EQ(outer.DoModal(), IDOK);
  // The inner dialog clears the flag while the outer one is still open: a flag, not a count.
  EXPECT_EQ(flagsAfterInner, (std::vector<int>{1, 1, 0}));
  // In order: outer opens (1), inner opens (1), inner closes (0), outer closes (0).
  EXPECT_EQ(g_program.flags, (std::vector<int>{1, 1, 0, 0}));
  EXPECT_NE(duringOuter, &frameWindow);
  EXPECT_NE(duringInner, duringOuter);
  // Closing the inner dialog brings back the outer dialog's window, not the frame's.
  EXPECT_EQ(afterInner, duringOuter);
  EXPECT_EQ(GetCurrentBarGraph(), &frameWindow);
  EXPECT_EQ(g_program.nWindows, 0);
  // Without a main frame neither the flag nor the progress window is touched.
  g_program = Program();
  g_program.bMainFrame = false;
  CBaseDialog alone(4002);
  alone.m_bOwnProgressWindow = TRUE;
  RunScripted(alone, CDialogScript().Do([&](CDialog*) { duringOuter = GetCurrentBarGraph(); }).Click(IDOK));
  // Although the dialog asked for its own progress window, the frame's one stays current.
  EXPECT_EQ(duringOuter, &frameWindow);
  EXPECT_TRUE(g_program.flags.empty());
  SetCurrentBarGraph(before);
}

TEST(BaseDialog, ControlGroupsAreCollectedAndMoved) {
  ProgramScope program;
  OwnTables tables;
  CBaseDialog dlg(4002);
  // Created modeless, so the test can work on the controls directly; it must therefore destroy the
  // window itself at the end.
  ASSERT_TRUE(dlg.Create(4002, nullptr));
  CUIntArray ids;
  CollectControlsInGroup(ids, &dlg, 301);
  // The group box and the hint inside it. OK starts 5 dialog units below the group but ends 19
  // units below it, past the 10 pixels of tolerance, so it is left out.
  ASSERT_EQ(ids.GetSize(), 2);
  EXPECT_EQ(ids[0], 301u);
  EXPECT_EQ(ids[1], 302u);
  auto topLeft = [&dlg](UINT id) {
    CRect r;
    dlg.GetDlgItem(static_cast<int>(id))->GetWindowRect(&r);
    return r.TopLeft();
  };
  // Taken before the move, as the checks below compare against the old places. These are screen
  // coordinates, which is fine because only positions of the same kind are compared.
  const CPoint group = topLeft(301), hint = topLeft(302), ok = topLeft(IDOK);
  // In template units the group goes from (7, 7) to OK's (7, 72), an offset of (0, 65), so the
  // hint moves from (14, 20) to (14, 85). OK is only the target and is not in ids, so it stays.
  MoveControlGroup(301, &dlg, ids, IDOK);
  EXPECT_EQ(topLeft(301), ok);
  EXPECT_EQ(topLeft(302) - hint, ok - group);
  EXPECT_EQ(topLeft(IDOK), ok);
  ShowControls(&dlg, ids, SW_HIDE);
  EXPECT_FALSE(dlg.GetDlgItem(302)->IsWindowVisible());
  dlg.DestroyWindow();
}

// The link has a text but no address, so a click must ask its parent dialog for the topic: 4002
// itself, or the general page when an operator dialog's id has no topic.
TEST(BaseDialog, AHelpLinkWithoutAddressOpensItsDialogsTopic) {
  ProgramScope program;
  OwnTables tables;
  PFN_SHOW_HELP_TOPIC old = SetHelpTopicHandler([](UINT n) { g_nTopic = n; });
  struct Case {
    BOOL bOperator;
    UINT topic;
  };
  for (const Case& c : {Case{FALSE, 4002}, Case{TRUE, 100001}}) {
    CBaseDialog dlg(4002);
    dlg.m_bOperatorDialog = c.bOperator;
    ASSERT_TRUE(dlg.Create(4002, nullptr));
    CKXHyperLink link;
    ASSERT_TRUE(link.Create(u"More about this dialog...", WS_CHILD | WS_VISIBLE | SS_NOTIFY, CRect(10, 10, 200, 24), &dlg, 7930));
    g_nTopic = 0;
    link.SendMessage(WM_LBUTTONUP, 0, 0);
    EXPECT_EQ(g_nTopic, c.topic);
    // The link is a child window, so it goes before its parent.
    link.DestroyWindow();
    dlg.DestroyWindow();
  }
  SetHelpTopicHandler(old);
}

// Shows the same template once as an ordinary and once as an operator dialog; only the second may
// have an icon.
TEST(BaseDialog, OperatorDialogsShowTheOperatorIcon) {
  ProgramScope program;
  for (BOOL bOperator : {FALSE, TRUE}) {
    CBaseDialog dlg(IDD_GET_VALUE);
    dlg.m_bOperatorDialog = bOperator;
    HICON shown = nullptr;
    RunScripted(dlg, CDialogScript()
                         .Do([&](CDialog* p) { shown = reinterpret_cast<HICON>(p->SendMessage(WM_GETICON, ICON_BIG)); })
                         .Click(IDCANCEL));
    EXPECT_EQ(shown != nullptr, bOperator != FALSE);
    // The window must show the very handle kept in m_hIcon; for the ordinary dialog both are null.
    EXPECT_EQ(shown, dlg.m_hIcon);
  }
}

// Toolbars, dialog bars, docking and floating, the dock state in the profile, DLGINIT data.
#include <gtest/gtest.h>

#include <QImage>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "AppGui.h"
#include "CmdUI.h"
#include "Controls.h"
#include "Dialog.h"
#include "DocView.h"
#include "MsgMap.h"
#include "RegistryGroup.h"
#include "Resources.h"
#include "BarDrag.h"
#include "TestInput.h"
#include "TestTables.h"
#include "StatusBar.h"
#include "ToolBar.h"
#include "WinApp.h"
#include "WndDC.h"
#include "WndImpl.h"

namespace {

constexpr UINT kBar = 9100;
constexpr UINT kCmdA = 41101, kCmdB = 41102, kCmdC = 41103;
constexpr UINT kDlgBar = 9101;
constexpr UINT kCombo = 300, kList = 301, kPush = 41104, kLabel = 302, kLoose = 41105;
constexpr COLORREF kColours[] = {RGB(255, 0, 0), RGB(0, 128, 0), RGB(0, 0, 255)};

// A 24-bit BMP file of three 16 x 15 images: each a coloured square inside a light grey border,
// the grey being the transparent colour of toolbar bitmaps.
std::vector<BYTE> MakeStrip() {
  const int w = 48, h = 15, stride = (w * 3 + 3) & ~3;
  std::vector<BYTE> b(54 + static_cast<size_t>(stride) * h, 0);
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<BYTE>(v >> (8 * i));
  };
  b[0] = 'B';
  b[1] = 'M';
  put32(2, static_cast<uint32_t>(b.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, w);
  put32(22, h);
  b[26] = 1;
  b[28] = 24;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int img = x / 16, lx = x % 16;
      const bool inside = lx >= 3 && lx < 13 && y >= 3 && y < 12;
      const COLORREF c = inside ? kColours[img] : RGB(192, 192, 192);
      BYTE* p = &b[54 + static_cast<size_t>(h - 1 - y) * stride + static_cast<size_t>(x) * 3];
      p[0] = GetBValue(c);
      p[1] = GetGValue(c);
      p[2] = GetRValue(c);
    }
  return b;
}
const std::vector<BYTE> g_strip = MakeStrip();

const UINT kButtons[] = {kCmdA, 0, kCmdB, kCmdC};
const QRcToolBar kToolBars[] = {{kBar, nullptr, 16, 15, kButtons, 4}};

// Combo strings "One", "Two" and a list string "Ä" (0xC4 in the ANSI code page), then the end.
const BYTE kDlgInit[] = {
    0x2C, 0x01, 0x03, 0x04, 4, 0, 0, 0, 'O', 'n', 'e', 0,  //
    0x2C, 0x01, 0x03, 0x04, 4, 0, 0, 0, 'T', 'w', 'o', 0,  //
    0x2D, 0x01, 0x01, 0x04, 2, 0, 0, 0, 0xC4, 0,           //
    0x00, 0x00};

const QRcDialogItem kBarItems[] = {
    {WS_CHILD | WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST, 0, 0, 4, 2, 60, 60, kCombo, QRC_CLASS_COMBOBOX, u"ComboBox", u"", 0},
    {WS_CHILD | WS_VISIBLE | WS_BORDER, 0, 0, 70, 2, 40, 12, kList, QRC_CLASS_LISTBOX, u"ListBox", u"", 0},
    {WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 0, 0, 120, 2, 40, 12, kPush, QRC_CLASS_BUTTON, u"Button", u"Go", 0},
    {WS_CHILD | WS_VISIBLE | SS_LEFT, 0, 0, 162, 2, 8, 8, kLabel, QRC_CLASS_STATIC, u"Static", u"L", 0},
    {WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 0, 0, 150, 2, 10, 12, kLoose, QRC_CLASS_BUTTON, u"Button", u"X", 0},
};
const QRcDialog kDialogs[] = {{kDlgBar, nullptr, TRUE, DS_SETFONT | WS_CHILD, 0, 0, 0, 0, 170, 16, nullptr, nullptr, 0,
                               nullptr, 8, 400, 0, 1, u"MS Shell Dlg", kBarItems, 5}};

const QRcRawResource kRaw[] = {
    {QRC_TYPE_BITMAP, nullptr, kBar, nullptr, nullptr, g_strip.data(), static_cast<UINT>(g_strip.size())},
    {QRC_TYPE_DLGINIT, nullptr, kDlgBar, nullptr, nullptr, kDlgInit, sizeof(kDlgInit)},
};

const WCHAR kPromptA[] = u"Alpha prompt\nAlpha";
const WCHAR kIdle[] = u"Ready";
const QRcString kStrings[] = {{kCmdA, kPromptA, static_cast<UINT>(std::size(kPromptA) - 1)},
                              {AFX_IDS_IDLEMESSAGE, kIdle, static_cast<UINT>(std::size(kIdle) - 1)}};

QResourceTables MakeTables() {
  QResourceTables t{};
  t.pStrings = kStrings;
  t.nStrings = 2;
  t.pToolBars = kToolBars;
  t.nToolBars = 1;
  t.pDialogs = kDialogs;
  t.nDialogs = 1;
  t.pRaw = kRaw;
  t.nRaw = 2;
  return t;
}
const QResourceTables g_tables = MakeTables();

struct ResourceScope : QTablesScope {
  ResourceScope() : QTablesScope(g_tables) {}
};

std::string g_trace;

class CBarFrame : public CFrameWnd {
 public:
  void OnA() { g_trace += "A "; }
  void OnPush() { g_trace += "push "; }
  void OnUpdateB(CCmdUI* p) { p->Enable(FALSE); }
  void OnUpdateA(CCmdUI* p) { p->SetCheck(1); }

 protected:
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CBarFrame, CFrameWnd)
ON_COMMAND(kCmdA, &CBarFrame::OnA)
ON_COMMAND(kCmdB, &CBarFrame::OnA)
ON_COMMAND(kPush, &CBarFrame::OnPush)
ON_UPDATE_COMMAND_UI(kCmdB, &CBarFrame::OnUpdateB)
ON_UPDATE_COMMAND_UI(kCmdA, &CBarFrame::OnUpdateA)
END_MESSAGE_MAP()

// A frame with a client window standing for the view, 600 x 400 inside.
struct Frame {
  CBarFrame* f = new CBarFrame;
  CWnd* view = new CWnd;
  Frame() {
    EXPECT_TRUE(f->Create(nullptr, u"bars", WS_OVERLAPPEDWINDOW, CRect(0, 0, 600, 400)));
    EXPECT_TRUE(view->CreateEx(0, nullptr, u"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, 10), f, AFX_IDW_PANE_FIRST));
    f->MoveWindow(0, 0, 600, 400);
    f->ShowWindow(SW_SHOW);
    CRect rc;
    f->GetClientRect(&rc);
    client = rc;
  }
  ~Frame() {
    if (IsWindow(f->m_hWnd)) f->DestroyWindow();  // deletes the frame
    delete view;
  }
  CRect ViewRect() const {
    CRect r;
    view->GetWindowRect(&r);
    f->ScreenToClient(&r);
    return r;
  }
  CRect client;
};

CRect BarRectInFrame(CWnd& bar, CWnd* frame) {
  CRect r;
  bar.GetWindowRect(&r);
  frame->ScreenToClient(&r);
  return r;
}

QRgb Pixel(const CWnd& w, int x, int y) { return QWindowSurface(w.m_hWnd)->pixel(x, y) & 0xFFFFFF; }
QRgb Rgb(COLORREF c) { return qRgb(GetRValue(c), GetGValue(c), GetBValue(c)) & 0xFFFFFF; }

}  // namespace

TEST(ToolBar, LoadsButtonsAndImagesAndAnswersToolbarMessages) {
  ResourceScope res;
  Frame fr;
  CToolBar bar;
  ASSERT_TRUE(bar.CreateEx(fr.f, TBSTYLE_FLAT, WS_CHILD | WS_VISIBLE | CBRS_TOP, CRect(6, 0, 0, 0)));
  ASSERT_TRUE(bar.LoadToolBar(kBar));
  EXPECT_EQ(bar.GetCount(), 4);
  EXPECT_EQ(bar.GetButtonSize(), CSize(23, 22));
  EXPECT_EQ(bar.SendMessage(TB_BUTTONCOUNT), 4);
  EXPECT_EQ(bar.CommandToIndex(kCmdC), 3);
  EXPECT_EQ(bar.CommandToIndex(0), -1);  // a separator is no command

  // Images are numbered over the buttons; a separator's image is its width.
  TBBUTTON tb{};
  ASSERT_TRUE(bar.SendMessage(TB_GETBUTTON, 2, reinterpret_cast<LPARAM>(&tb)));
  EXPECT_EQ(tb.idCommand, static_cast<int>(kCmdB));
  EXPECT_EQ(tb.iBitmap, 1);
  ASSERT_TRUE(bar.SendMessage(TB_GETBUTTON, 1, reinterpret_cast<LPARAM>(&tb)));
  EXPECT_EQ(tb.fsStyle, TBSTYLE_SEP);
  EXPECT_FALSE(bar.SendMessage(TB_GETBUTTON, 4, reinterpret_cast<LPARAM>(&tb)));

  // Buttons follow the left border; hit tests find buttons, separators are negative.
  CRect r0, r1, r2;
  bar.GetItemRect(0, &r0);
  bar.GetItemRect(1, &r1);
  bar.GetItemRect(2, &r2);
  EXPECT_EQ(r0, CRect(6, 0, 29, 22));
  EXPECT_EQ(r1.Width(), 8);
  EXPECT_EQ(r2.left, r1.right);
  POINT pt = r2.CenterPoint();
  EXPECT_EQ(bar.SendMessage(TB_HITTEST, 0, reinterpret_cast<LPARAM>(&pt)), 2);
  pt = r1.CenterPoint();
  EXPECT_LT(bar.SendMessage(TB_HITTEST, 0, reinterpret_cast<LPARAM>(&pt)), 0);
  pt = POINT{500, 5};
  EXPECT_LT(bar.SendMessage(TB_HITTEST, 0, reinterpret_cast<LPARAM>(&pt)), 0);

  // Command id, enabled state, hot item.
  EXPECT_TRUE(bar.SendMessage(TB_SETCMDID, 3, 41999));
  EXPECT_EQ(bar.GetItemID(3), 41999u);
  EXPECT_TRUE(bar.SendMessage(TB_ISBUTTONENABLED, 41999));
  bar.SendMessage(TB_ENABLEBUTTON, 41999, FALSE);
  EXPECT_FALSE(bar.SendMessage(TB_ISBUTTONENABLED, 41999));
  EXPECT_EQ(bar.SendMessage(TB_SETHOTITEM, 2), -1);
  EXPECT_EQ(bar.SendMessage(TB_SETHOTITEM, static_cast<WPARAM>(-1)), 2);

  // One column: as many rows as buttons.
  bar.SendMessage(TB_SETROWS, 3);
  bar.GetItemRect(3, &r0);
  bar.GetItemRect(2, &r2);
  EXPECT_EQ(r0.top, r2.bottom);
  EXPECT_EQ(r0.left, r2.left);
  bar.SetRows(1);
}

TEST(ToolBar, ButtonsSendCommandsAreUpdatedAndDrawTheirImages) {
  ResourceScope res;
  Frame fr;
  CToolBar bar;
  ASSERT_TRUE(bar.CreateEx(fr.f, TBSTYLE_FLAT, WS_CHILD | WS_VISIBLE | CBRS_TOP));
  ASSERT_TRUE(bar.LoadToolBar(kBar));
  fr.f->EnableDocking(CBRS_ALIGN_ANY);
  bar.EnableDocking(CBRS_ALIGN_ANY);
  fr.f->DockControlBar(&bar);

  // Update: A has a handler and is checked, B is disabled by its handler, C has no handler at all.
  fr.f->OnIdleUpdateCmdUI();
  EXPECT_TRUE(bar.GetButtonStyle(0) & TBBS_CHECKED);
  EXPECT_FALSE(bar.GetButtonStyle(0) & TBBS_DISABLED);
  EXPECT_TRUE(bar.GetButtonStyle(2) & TBBS_DISABLED);
  EXPECT_TRUE(bar.GetButtonStyle(3) & TBBS_DISABLED);

  // A click on A reaches the frame; a click on the disabled B does nothing.
  g_trace.clear();
  CRect r;
  bar.GetItemRect(0, &r);
  bar.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(r.CenterPoint().x, r.CenterPoint().y));
  bar.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(r.CenterPoint().x, r.CenterPoint().y));
  bar.GetItemRect(2, &r);
  bar.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(r.CenterPoint().x, r.CenterPoint().y));
  bar.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(r.CenterPoint().x, r.CenterPoint().y));
  EXPECT_EQ(g_trace, "A ");

  // Pixels: C's image (blue) shows, its grey border is transparent (the face colour shows).
  bar.SendMessage(TB_ENABLEBUTTON, kCmdC, TRUE);
  bar.Invalidate();
  bar.UpdateWindow();
  bar.GetItemRect(3, &r);
  const CPoint img(r.left + (r.Width() - 16) / 2, r.top + (r.Height() - 15) / 2);
  EXPECT_EQ(Pixel(bar, img.x + 8, img.y + 7), Rgb(kColours[2]));
  EXPECT_EQ(Pixel(bar, img.x + 1, img.y + 1), Rgb(::GetSysColor(COLOR_BTNFACE)));

  // Fly-by prompts in the status bar: over a button its prompt, then the idle text; menus alike.
  CStatusBar status;
  const UINT panes[] = {ID_SEPARATOR};
  ASSERT_TRUE(status.Create(fr.f));
  status.SetIndicators(panes, 1);
  bar.SetBarStyle(bar.GetBarStyle() | CBRS_FLYBY);
  bar.GetItemRect(0, &r);
  bar.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(r.CenterPoint().x, r.CenterPoint().y));
  EXPECT_EQ(status.GetPaneText(0), CString(u"Alpha prompt"));
  bar.SendMessage(WM_MOUSELEAVE);
  EXPECT_EQ(status.GetPaneText(0), CString(u"Ready"));
  fr.f->SendMessage(WM_MENUSELECT, MAKEWPARAM(kCmdA, 0), 0);
  EXPECT_EQ(status.GetPaneText(0), CString(u"Alpha prompt"));
  fr.f->SendMessage(WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
  EXPECT_EQ(status.GetPaneText(0), CString(u"Ready"));
}

TEST(Docking, SidesFloatingAndHiddenBarsShapeTheViewsRoom) {
  ResourceScope res;
  Frame fr;
  CToolBar bar;
  ASSERT_TRUE(bar.CreateEx(fr.f, TBSTYLE_FLAT, WS_CHILD | WS_VISIBLE | CBRS_TOP, CRect(0, 0, 0, 0), AFX_IDW_TOOLBAR));
  ASSERT_TRUE(bar.LoadToolBar(kBar));
  fr.f->EnableDocking(CBRS_ALIGN_ANY);
  bar.EnableDocking(CBRS_ALIGN_ANY);
  fr.f->DockControlBar(&bar);
  EXPECT_EQ(fr.f->GetControlBar(AFX_IDW_TOOLBAR), &bar);
  EXPECT_NE(fr.f->GetControlBar(AFX_IDW_DOCKBAR_TOP), nullptr);

  const int h = bar.CalcFixedLayout(FALSE, TRUE).cy;
  EXPECT_EQ(BarRectInFrame(bar, fr.f).TopLeft(), CPoint(0, 0));
  EXPECT_EQ(fr.ViewRect(), CRect(0, h, fr.client.right, fr.client.bottom));

  // Left side: a column one button wide.
  fr.f->DockControlBar(&bar, AFX_IDW_DOCKBAR_LEFT);
  EXPECT_FALSE(bar.IsHorz());
  const CRect left = BarRectInFrame(bar, fr.f);
  EXPECT_EQ(left.Width(), 23);
  EXPECT_GT(left.Height(), 3 * 22);
  EXPECT_EQ(fr.ViewRect().left, 23);

  // Floating: the bar lives in a tool window of its own and the view gets its room back.
  fr.f->FloatControlBar(&bar, CPoint(300, 200));
  EXPECT_TRUE(bar.IsFloating());
  ASSERT_NE(bar.m_pMiniFrame, nullptr);
  EXPECT_EQ(bar.GetParent(), bar.m_pMiniFrame);
  EXPECT_TRUE(bar.m_pMiniFrame->IsWindowVisible());
  EXPECT_EQ(fr.ViewRect(), CRect(fr.client));
  // Closing the tool window hides the bar; docking again brings it back into the frame.
  bar.m_pMiniFrame->SendMessage(WM_CLOSE);
  EXPECT_FALSE(bar.IsVisible());
  fr.f->ShowControlBar(&bar, TRUE, FALSE);
  fr.f->DockControlBar(&bar, AFX_IDW_DOCKBAR_BOTTOM);
  EXPECT_EQ(bar.m_pMiniFrame, nullptr);
  EXPECT_EQ(bar.GetParent(), fr.f);
  EXPECT_EQ(fr.ViewRect(), CRect(0, 0, fr.client.right, fr.client.bottom - h));

  fr.f->ShowControlBar(&bar, FALSE, FALSE);
  EXPECT_EQ(fr.ViewRect(), CRect(fr.client));
}

TEST(Docking, DockStateRoundTripsThroughTheProfile) {
  ResourceScope res;
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("q_bars_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  setenv("QUORLANDS_REGISTRY", dir.c_str(), 1);
  CWinApp app(u"bars");
  app.SetRegistryKey(u"Test");
  const CString section = u"Settings\\ControlBars\\MainFrame\\";
  // A frame with two toolbars that may dock anywhere.
  auto makeBars = [](Frame& fr, CToolBar& one, CToolBar& two) {
    ASSERT_TRUE(one.CreateEx(fr.f, TBSTYLE_FLAT, WS_CHILD | WS_VISIBLE | CBRS_TOP, CRect(0, 0, 0, 0), AFX_IDW_TOOLBAR));
    ASSERT_TRUE(two.CreateEx(fr.f, TBSTYLE_FLAT, WS_CHILD | WS_VISIBLE | CBRS_TOP, CRect(0, 0, 0, 0), 0xE802));
    one.LoadToolBar(kBar);
    two.LoadToolBar(kBar);
    fr.f->EnableDocking(CBRS_ALIGN_ANY);
    one.EnableDocking(CBRS_ALIGN_ANY);
    two.EnableDocking(CBRS_ALIGN_ANY);
  };
  {
    Frame fr;
    CToolBar one, two;
    makeBars(fr, one, two);
    fr.f->DockControlBar(&one);
    fr.f->DockControlBar(&two);
    fr.f->SaveBarState(section);  // the state's keys exist from here on
    fr.f->DockControlBar(&two, AFX_IDW_DOCKBAR_RIGHT);
    fr.f->DockControlBar(&one, AFX_IDW_DOCKBAR_TOP);
    fr.f->FloatControlBar(&one, CPoint(300, 200));
    fr.f->ShowControlBar(&two, FALSE, FALSE);
    // The whole state is one replacement of the store, however many of its values changed.
    static int s_nReplaced;
    s_nReplaced = 0;
    QRegistrySetStoreHook([](const std::string&) -> LONG {
      ++s_nReplaced;
      return ERROR_SUCCESS;
    });
    fr.f->SaveBarState(section);
    QRegistrySetStoreHook(nullptr);
    EXPECT_EQ(s_nReplaced, 1);
  }
  {
    Frame fr;
    CToolBar one, two;
    makeBars(fr, one, two);
    fr.f->DockControlBar(&one);
    fr.f->DockControlBar(&two);

    CDockState state;
    state.LoadState(section);
    ASSERT_FALSE(state.m_arrBarInfo.empty());
    bool rightHoldsTwo = false;
    for (CControlBarInfo* info : state.m_arrBarInfo)
      if (info->m_nBarID == AFX_IDW_DOCKBAR_RIGHT)
        rightHoldsTwo = info->m_arrBarID.size() == 1 && reinterpret_cast<UINT_PTR>(info->m_arrBarID[0]) == 0xE802;
    EXPECT_TRUE(rightHoldsTwo);

    fr.f->LoadBarState(section);
    EXPECT_TRUE(one.IsFloating());
    ASSERT_NE(one.m_pMiniFrame, nullptr);
    CRect mini;
    one.m_pMiniFrame->GetWindowRect(&mini);
    EXPECT_EQ(mini.TopLeft(), CPoint(300, 200));
    EXPECT_FALSE(two.IsVisible());
    EXPECT_EQ(two.m_pDockBar, fr.f->GetControlBar(AFX_IDW_DOCKBAR_RIGHT));
  }
  // A damaged count reads as no more bars than a frame can hold.
  app.WriteProfileInt(section + u"-Summary", u"Bars", 1000000);
  CDockState damaged;
  damaged.LoadState(section);
  EXPECT_LE(damaged.m_arrBarInfo.size(), 256u);
  std::filesystem::remove_all(dir);
}

TEST(DialogBar, ItemsFromTheTemplateFilledByDlgInitCommandsReachTheFrame) {
  ResourceScope res;
  Frame fr;
  CDialogBar bar;
  ASSERT_TRUE(bar.Create(fr.f, kDlgBar, CBRS_TOP | WS_VISIBLE, 0xE801));
  // "MS Shell Dlg" 8: 6 x 13 base units, so 170 x 16 dialog units are 255 x 26 pixels.
  EXPECT_EQ(bar.CalcFixedLayout(FALSE, TRUE), CSize(255, 26));
  auto* combo = static_cast<CComboBox*>(bar.GetDlgItem(kCombo));
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(combo->GetCount(), 2);
  CString text;
  combo->GetLBText(1, text);
  EXPECT_EQ(text, CString(u"Two"));
  auto* list = static_cast<CListBox*>(bar.GetDlgItem(kList));
  ASSERT_EQ(list->GetCount(), 1);
  list->GetText(0, text);
  EXPECT_EQ(text, CString(u"\u00C4"));

  g_trace.clear();
  bar.SendMessage(WM_COMMAND, MAKEWPARAM(kPush, BN_CLICKED), reinterpret_cast<LPARAM>(bar.GetDlgItem(kPush)->m_hWnd));
  EXPECT_EQ(g_trace, "push ");

  // The frame's update greys only the push button that nothing handles; a label with an id stays.
  bar.OnUpdateCmdUI(fr.f, TRUE);
  const struct {
    UINT id;
    BOOL bEnabled;
  } items[] = {{kCombo, TRUE}, {kPush, TRUE}, {kLabel, TRUE}, {kLoose, FALSE}};
  for (const auto& item : items) EXPECT_EQ(bar.GetDlgItem(static_cast<int>(item.id))->IsWindowEnabled(), item.bEnabled) << item.id;
}

TEST(DialogBar, TruncatedDlgInitDataIsRefusedWithoutReadingPastItsEnd) {
  ResourceScope res;
  Frame fr;
  CDialogBar bar;
  ASSERT_TRUE(bar.Create(fr.f, kDlgBar, CBRS_TOP | WS_VISIBLE, 0xE801));
  // A record claiming 200 bytes with 4 left, and a header cut short.
  const BYTE longRecord[] = {0x2C, 0x01, 0x03, 0x04, 200, 0, 0, 0, 'a', 'b', 'c', 0};
  EXPECT_FALSE(QExecuteDlgInit(&bar, longRecord, sizeof(longRecord)));
  const BYTE shortHeader[] = {0x2C, 0x01, 0x03};
  EXPECT_FALSE(QExecuteDlgInit(&bar, shortHeader, sizeof(shortHeader)));
  EXPECT_EQ(static_cast<CComboBox*>(bar.GetDlgItem(kCombo))->GetCount(), 2);
}

// Windows made without WS_VISIBLE inside a frame that is shown later stay hidden (the main frame's
// contextual window was once shown over its toolbar that way).
TEST(Docking, ChildrenMadeHiddenStayHiddenWhenTheFrameShows) {
  ResourceScope res;
  auto* frame = new CBarFrame;
  ASSERT_TRUE(frame->Create(nullptr, u"later", WS_OVERLAPPEDWINDOW, CRect(0, 0, 500, 300)));
  CDialog hiddenDialog(kDlgBar);
  ASSERT_TRUE(hiddenDialog.Create(kDlgBar, frame));
  CWnd hidden, shown;
  ASSERT_TRUE(hidden.CreateEx(0, nullptr, u"", WS_CHILD, CRect(0, 0, 50, 50), frame, 1));
  ASSERT_TRUE(shown.CreateEx(0, nullptr, u"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 50, 50), frame, 2));
  frame->ShowWindow(SW_SHOW);
  EXPECT_FALSE(hiddenDialog.QImpl()->outer->isVisible());
  EXPECT_FALSE(hidden.QImpl()->outer->isVisible());
  EXPECT_TRUE(shown.QImpl()->outer->isVisible());
  hidden.ShowWindow(SW_SHOW);
  EXPECT_TRUE(hidden.QImpl()->outer->isVisible());
  frame->DestroyWindow();
}

namespace {

int g_paneUpdates = 0;
class CIdleFrame : public CFrameWnd {
 public:
  void OnUpdatePane(CCmdUI* p) {
    if (g_paneUpdates++ == 0) ::PostQuitMessage(0);
    p->SetText(u"Page 1 / 1");
  }

 protected:
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CIdleFrame, CFrameWnd)
ON_UPDATE_COMMAND_UI(kCmdA, &CIdleFrame::OnUpdatePane)
END_MESSAGE_MAP()

class CIdleApp : public CWinApp {};

}  // namespace

// The application's loop brings the main frame's bars up to date when it falls idle.
TEST(Docking, TheApplicationsIdleTimeUpdatesTheMainFramesBars) {
  ResourceScope res;
  CIdleApp app;
  auto* frame = new CIdleFrame;
  ASSERT_TRUE(frame->Create(nullptr, u"idle", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 500, 300)));
  CStatusBar status;
  const UINT panes[] = {ID_SEPARATOR, kCmdA};
  ASSERT_TRUE(status.Create(frame));
  ASSERT_TRUE(status.SetIndicators(panes, 2));
  app.m_pMainWnd = frame;
  g_paneUpdates = 0;
  // The loop ends with the first update; should idle time never come, the timer ends it.
  frame->SetTimer(1, 10000, [](HWND, UINT, UINT_PTR, DWORD) { ::PostQuitMessage(1); });
  EXPECT_EQ(app.Run(), 0);
  EXPECT_GT(g_paneUpdates, 0);
  EXPECT_EQ(status.GetPaneText(1), CString(u"Page 1 / 1"));
  app.m_pMainWnd = nullptr;
  frame->DestroyWindow();
}

namespace {

struct DragSeen {
  BOOL bShown = FALSE;
  CRect rect;
  UINT nSide = 0;
  bool bSizeAll = false;
};

// Presses on the bar at a client point, moves to a client point of the frame and releases there,
// with real mouse events; what the drag showed just before the release comes back.
DragSeen DragBar(CControlBar& bar, CPoint ptPress, CFrameWnd* frame, CPoint ptFrame) {
  DragSeen seen;
  ::SetCursor(::LoadCursor(nullptr, IDC_ARROW));
  QTestMouseButton(&bar, ptPress, 1, true);
  seen.bSizeAll = ::GetCursor() == ::LoadCursor(nullptr, IDC_SIZEALL);
  CPoint at = ptFrame;
  frame->ClientToScreen(&at);
  bar.ScreenToClient(&at);
  QTestMouseMove(&bar, CPoint((ptPress.x + at.x) / 2, (ptPress.y + at.y) / 2));
  QTestMouseMove(&bar, at);
  seen.bShown = QGetBarDragRect(&seen.rect, &seen.nSide);
  QTestMouseButton(&bar, at, 1, false);
  return seen;
}

UINT SideOf(const CControlBar& bar) {
  return bar.m_pDockBar ? static_cast<CDockBar*>(bar.m_pDockBar)->m_nDockID : 0;
}

}  // namespace

TEST(BarDragging, TheGripperDragsADockableBarToTheSideUnderThePointer) {
  ResourceScope res;
  Frame fr;
  fr.f->EnableDocking(CBRS_ALIGN_ANY);
  // As the program's toolbars: a border strip of 6 pixels left of the buttons is the gripper.
  CToolBar bar;
  ASSERT_TRUE(bar.CreateEx(fr.f, TBSTYLE_FLAT, WS_CHILD | WS_VISIBLE | CBRS_TOP, CRect(6, 0, 0, 0), AFX_IDW_TOOLBAR));
  ASSERT_TRUE(bar.LoadToolBar(kBar));
  const int h = bar.CalcFixedLayout(FALSE, TRUE).cy;
  const int w = bar.CalcFixedLayout(FALSE, FALSE).cx;  // 6 + one button
  ASSERT_EQ(w, 29);
  const CRect c = fr.client;
  const struct {
    const char* name;
    DWORD dwDockStyle;
    CPoint ptPress;   // on the bar
    CPoint ptDrop;    // in the frame
    UINT nSide;       // where the bar ends up, 0 floating
    CRect view;       // the view's room then
  } cases[] = {
      {"to the left", CBRS_ALIGN_ANY, {3, 10}, {10, 200}, AFX_IDW_DOCKBAR_LEFT, {w, 0, c.right, c.bottom}},
      {"to the right", CBRS_ALIGN_ANY, {3, 10}, {c.right - 8, 200}, AFX_IDW_DOCKBAR_RIGHT, {0, 0, c.right - w, c.bottom}},
      {"to the bottom", CBRS_ALIGN_ANY, {3, 10}, {300, c.bottom - 8}, AFX_IDW_DOCKBAR_BOTTOM, {0, 0, c.right, c.bottom - h}},
      {"along its own side", CBRS_ALIGN_ANY, {3, 10}, {200, 8}, AFX_IDW_DOCKBAR_TOP, {0, h, c.right, c.bottom}},
      {"to a side its style refuses: it floats", CBRS_ORIENT_HORZ, {3, 10}, {10, 200}, 0, c},
      {"away from every side: it floats", CBRS_ALIGN_ANY, {3, 10}, {300, 200}, 0, c},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.name);
    bar.EnableDocking(t.dwDockStyle);
    fr.f->DockControlBar(&bar, AFX_IDW_DOCKBAR_TOP);
    const DragSeen seen = DragBar(bar, t.ptPress, fr.f, t.ptDrop);
    EXPECT_TRUE(seen.bSizeAll);
    ASSERT_TRUE(seen.bShown);
    EXPECT_EQ(seen.nSide, t.nSide);
    // The drag rectangle has the bar's shape there and holds the pointer.
    CPoint drop = t.ptDrop;
    fr.f->ClientToScreen(&drop);
    EXPECT_TRUE(seen.rect.PtInRect(drop));
    const bool vert = t.nSide == AFX_IDW_DOCKBAR_LEFT || t.nSide == AFX_IDW_DOCKBAR_RIGHT;
    EXPECT_EQ(seen.rect.Size(), vert ? CSize(w, bar.CalcFixedLayout(FALSE, FALSE).cy) : bar.CalcFixedLayout(FALSE, TRUE));
    EXPECT_FALSE(QGetBarDragRect(nullptr, nullptr));
    EXPECT_EQ(SideOf(bar), t.nSide);
    EXPECT_EQ(bar.IsFloating(), t.nSide == 0);
    EXPECT_EQ(bar.IsHorz(), !vert);
    EXPECT_EQ(fr.ViewRect(), t.view);
  }
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST(BarDragging, PressesBesideTheGripperWithoutAMoveOrEscapedLeaveTheBarInPlace) {
  ResourceScope res;
  Frame fr;
  fr.f->EnableDocking(CBRS_ALIGN_ANY);
  CToolBar bar;
  ASSERT_TRUE(bar.CreateEx(fr.f, TBSTYLE_FLAT, WS_CHILD | WS_VISIBLE | CBRS_TOP, CRect(6, 0, 0, 0), AFX_IDW_TOOLBAR));
  ASSERT_TRUE(bar.LoadToolBar(kBar));
  bar.EnableDocking(CBRS_ALIGN_ANY);
  fr.f->DockControlBar(&bar, AFX_IDW_DOCKBAR_TOP);
  const CRect before = BarRectInFrame(bar, fr.f), view = fr.ViewRect();
  const struct {
    const char* name;
    CPoint ptPress;
    CPoint ptDrop;
  } cases[] = {
      {"on a button", {10, 10}, {10, 200}},
      {"on the gripper, released where pressed", {3, 10}, {5, 11}},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.name);
    const DragSeen seen = DragBar(bar, t.ptPress, fr.f, t.ptDrop);
    EXPECT_FALSE(seen.bShown);
    EXPECT_EQ(SideOf(bar), static_cast<UINT>(AFX_IDW_DOCKBAR_TOP));
    EXPECT_EQ(BarRectInFrame(bar, fr.f), before);
    EXPECT_EQ(fr.ViewRect(), view);
  }
  // Escape while dragging: the drag rectangle goes, the bar stays, the next move drags nothing.
  QTestMouseButton(&bar, CPoint(3, 10), 1, true);
  QTestMouseMove(&bar, CPoint(10, 150));
  ASSERT_TRUE(QGetBarDragRect(nullptr, nullptr));
  QTestKey(fr.f, VK_ESCAPE);
  EXPECT_FALSE(QGetBarDragRect(nullptr, nullptr));
  EXPECT_EQ(GetCapture(), nullptr);
  QTestMouseMove(&bar, CPoint(10, 160));
  QTestMouseButton(&bar, CPoint(10, 160), 1, false);
  EXPECT_EQ(SideOf(bar), static_cast<UINT>(AFX_IDW_DOCKBAR_TOP));
  EXPECT_EQ(BarRectInFrame(bar, fr.f), before);
  // A bar that docks nowhere has no gripper to drag by.
  bar.EnableDocking(0);
  EXPECT_FALSE(QIsOnBarGripper(&bar, CPoint(3, 10)));
}

TEST(BarDragging, ADialogBarDropsByItsGripIntoTheRowsOfASide) {
  ResourceScope res;
  Frame fr;
  fr.f->EnableDocking(CBRS_ALIGN_ANY);
  CToolBar tools;
  ASSERT_TRUE(tools.CreateEx(fr.f, TBSTYLE_FLAT, WS_CHILD | WS_VISIBLE | CBRS_TOP, CRect(6, 0, 0, 0), AFX_IDW_TOOLBAR));
  ASSERT_TRUE(tools.LoadToolBar(kBar));
  tools.EnableDocking(CBRS_ALIGN_ANY);
  fr.f->DockControlBar(&tools, AFX_IDW_DOCKBAR_LEFT);
  CDialogBar bar;
  ASSERT_TRUE(bar.Create(fr.f, kDlgBar, CBRS_TOP | CBRS_GRIPPER | WS_VISIBLE, 0xE801));
  bar.EnableDocking(CBRS_ALIGN_ANY);
  fr.f->DockControlBar(&bar, AFX_IDW_DOCKBAR_TOP);
  // The grip beside the (empty) border; the items begin further right.
  EXPECT_TRUE(QIsOnBarGripper(&bar, CPoint(3, 20)));
  EXPECT_FALSE(QIsOnBarGripper(&bar, CPoint(8, 20)));
  // Dropped on the left side over the toolbar's upper half: it goes before the toolbar there.
  const CRect toolsAt = BarRectInFrame(tools, fr.f);
  const DragSeen seen = DragBar(bar, CPoint(3, 20), fr.f, CPoint(toolsAt.left + 3, toolsAt.top + 2));
  ASSERT_TRUE(seen.bShown);
  EXPECT_EQ(seen.nSide, static_cast<UINT>(AFX_IDW_DOCKBAR_LEFT));
  EXPECT_EQ(SideOf(bar), static_cast<UINT>(AFX_IDW_DOCKBAR_LEFT));
  const CRect barAt = BarRectInFrame(bar, fr.f), toolsNow = BarRectInFrame(tools, fr.f);
  EXPECT_EQ(barAt.TopLeft(), CPoint(0, 0));
  EXPECT_EQ(barAt.Size(), CSize(255, 26));  // a dialog bar keeps its template's shape
  EXPECT_EQ(toolsNow.TopLeft(), CPoint(0, 26));
  EXPECT_EQ(fr.ViewRect().left, 255);
}

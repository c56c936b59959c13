// Editing frames on the page with the mouse and the keys, as the user does it: messages sent to the
// view through its own routing.
#include "MessageBoxes.h"
#include "KXToolTipCtrl.h"
#include "Resources.h"
#include "ViewDropTarget.h"
#include "WndImpl.h"
#include "resource.h"
#include "view_fixture.h"

namespace view_test {

namespace {
constexpr int ox = CKXView::kMarginX, oy = CKXView::kMarginY;
CPoint Client(int x, int y) { return CPoint(x + ox, y + oy); }  // page point, unscrolled

std::vector<CString> g_boxes;
int RecordBox(const CString& text, UINT, UINT) {
  g_boxes.push_back(text);
  return IDOK;
}
}  // namespace

class FrameEditingTest : public PageViewTest {
 protected:
  void SetUp() override {
    PageViewTest::SetUp();
    m_a = AddFrame(CRect(100, 100, 300, 250), TRUE);
    m_b = AddFrame(CRect(350, 100, 500, 250));
  }
  CPlainFrame* m_a = nullptr;  // activatable
  CPlainFrame* m_b = nullptr;
};

TEST_F(FrameEditingTest, Clicks) {
  struct Case {
    const char* what;
    std::vector<CPlainFrame*> before;  // selected first
    CPoint at;                         // page point
    UINT nFlags;
    std::vector<CPlainFrame*> after;
    bool bActiveA;
  };
  const Case cases[] = {
      {"3 pixels outside the edge: selected to move", {}, {97, 175}, 0, {m_a}, false},
      {"4 inside an activatable frame: activated", {}, {104, 175}, 0, {}, true},
      {"4 inside a frame that cannot be activated: nothing", {}, {354, 175}, 0, {}, false},
      {"on the band of a frame that cannot be activated", {}, {349, 175}, 0, {m_b}, false},
      {"empty page: the selection goes", {m_a, m_b}, {50, 600}, 0, {}, false},
      {"Shift on another frame adds it", {m_a}, {349, 175}, MK_SHIFT, {m_a, m_b}, false},
      {"Shift on the single selected frame removes it", {m_a}, {101, 175}, MK_SHIFT, {}, false},
      {"Shift on an unselected content adds it", {m_b}, {150, 175}, MK_SHIFT, {m_b, m_a}, false},
      {"Ctrl on the selection keeps it", {m_a}, {150, 175}, MK_CONTROL, {m_a}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    m_view->DeselectReserves(nullptr);
    for (CPlainFrame* f : c.before) m_view->SelectReserve(f, TRUE);
    Click(Client(c.at.x, c.at.y), c.nFlags);
    std::vector<CReserve*> selected;
    for (POSITION pos = m_view->GetSelection().GetHeadPosition(); pos;) selected.push_back(m_view->GetSelection().GetNext(pos));
    EXPECT_EQ(selected, std::vector<CReserve*>(c.after.begin(), c.after.end()));
    EXPECT_EQ(m_view->GetActiveReserve() == m_a, c.bActiveA);
    EXPECT_EQ(m_view->GetDragMode(), 0);
  }
}

TEST_F(FrameEditingTest, MovingOnAndOffTheGrid) {
  CPlainFrame* fixed = AddFrame(CRect(100, 400, 200, 500));
  fixed->m_bFixed = TRUE;
  // Off the grid the frames follow the mouse; the fixed one of the selection stays.
  m_view->SelectReserve(m_b, FALSE);
  m_view->SelectReserve(fixed, TRUE);
  Drag(Client(349, 175), Client(399, 205));
  EXPECT_EQ(m_b->GetRect(), CRect(400, 130, 550, 280));
  EXPECT_EQ(fixed->GetRect(), CRect(100, 400, 200, 500));
  // On the grid (2 points per cm at 96 dpi: step 18.9) the moved frame's corner lands on a grid point.
  GetPreferences().m_MagneticGridPrefs.m_bActivateGrid = TRUE;
  for (CPoint to : {CPoint(57, 33), CPoint(-20, 71), CPoint(5, 5)}) {
    SCOPED_TRACE(testing::Message() << to.x << "," << to.y);
    m_view->SelectReserve(m_b, FALSE);
    const CPoint grab(m_b->GetRect().left - 1, m_b->GetRect().top + 30);
    Drag(Client(grab.x, grab.y), Client(grab.x + to.x, grab.y + to.y));
    const CPoint corner = m_b->GetRect().TopLeft();
    EXPECT_EQ(m_view->SnapToGrid(corner, 0, 0), corner);
    EXPECT_EQ(m_b->GetRect().Size(), CSize(150, 150));
  }
  EXPECT_EQ(GetGridStepPixels(), 19);
  EXPECT_NEAR(GetGridStep(), 18.8976, 1e-4);
  EXPECT_FALSE(m_view->HasMovedBeyondGrid(CPoint(119, 100), CPoint(100, 81)));
  EXPECT_TRUE(m_view->HasMovedBeyondGrid(CPoint(120, 100), CPoint(100, 100)));
}

TEST_F(FrameEditingTest, ResizingByAHandle) {
  m_view->SelectReserve(m_a, FALSE);
  Drag(Client(300, 250), Client(340, 290));  // the bottom-right handle
  EXPECT_EQ(m_a->GetRect(), CRect(100, 100, 340, 290));
  EXPECT_EQ(m_a->m_nRedrawState, CReserve::REDRAW_NORMALISATION);
  Drag(Client(100, 100), Client(600, 600));  // the top-left one, past the other corner
  EXPECT_EQ(m_a->GetRect(), CRect(315, 265, 340, 290));
}

TEST_F(FrameEditingTest, Keys) {
  CPlainFrame* c = AddFrame(CRect(100, 300, 200, 360));
  // Tab walks the page list and wraps.
  m_view->DeselectReserves(nullptr);
  Key(VK_TAB);
  EXPECT_EQ(m_view->GetSelection().GetHead(), m_a);
  Key(VK_TAB);
  Key(VK_TAB);
  EXPECT_EQ(m_view->GetSelection().GetHead(), c);
  Key(VK_TAB);
  EXPECT_EQ(m_view->GetSelection().GetHead(), m_a);
  EXPECT_EQ(m_view->GetSelection().GetCount(), 1);
  // + and - scale by 5 % of the size; Shift keeps the height; the minimum size is kept.
  struct Case {
    const char* what;
    CRect from;
    bool bGrow, bShift;
    CRect to;
  };
  const Case cases[] = {
      {"+ on 100 x 60", {100, 300, 200, 360}, true, false, {95, 297, 205, 363}},
      {"Shift + on 100 x 60", {100, 300, 200, 360}, true, true, {95, 300, 205, 360}},
      {"- on 100 x 60", {100, 300, 200, 360}, false, false, {105, 303, 195, 357}},
      {"- at the minimum size", {100, 300, 125, 325}, false, false, {100, 300, 125, 325}},
      {"+ at the left end: the right edge kept at 8", {-50, 300, 0, 340}, true, false, {-46, 298, 8, 342}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    c->SetRect(k.from);
    m_view->SelectReserve(c, FALSE);
    if (k.bShift)
      m_view->ScaleSelection(k.bGrow, TRUE);
    else
      Key(k.bGrow ? VK_ADD : VK_SUBTRACT);
    EXPECT_EQ(c->GetRect(), k.to);
  }
  // Arrows nudge by a pixel, by the grid onto the grid when it is on, and scroll without selection.
  c->SetRect(CRect(100, 300, 200, 360));
  m_view->SelectReserve(c, FALSE);
  Key(VK_RIGHT);
  EXPECT_EQ(c->GetRect().TopLeft(), CPoint(101, 300));
  GetPreferences().m_MagneticGridPrefs.m_bActivateGrid = TRUE;
  Key(VK_DOWN);
  EXPECT_EQ(c->GetRect().TopLeft(), m_view->SnapToGrid(CPoint(101, 319), 0, 0));
  m_view->DeselectReserves(nullptr);
  Key(VK_DOWN);
  EXPECT_EQ(m_view->GetDeviceScrollPosition().y, 60);  // a tenth of the client
  Key(VK_NEXT);
  EXPECT_EQ(m_view->GetDeviceScrollPosition().y, 660);
}

// The button held still on the client edge: the idle replay keeps scrolling.
TEST_F(FrameEditingTest, DragScrollGoesOnThroughTheIdleReplay) {
  CRect client;
  m_view->GetClientRect(&client);
  m_view->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(600, 500));  // empty page: selection rectangle
  EXPECT_EQ(m_view->GetDragMode(), 3);
  m_view->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(600, client.bottom - 1));
  const int first = m_view->GetDeviceScrollPosition().y;
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(m_view->OnIdleUpdate());
  EXPECT_EQ(m_view->GetDeviceScrollPosition().y, first + 3 * (client.Height() / 10));
  m_view->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(600, client.bottom - 1));
  EXPECT_EQ(m_view->GetDragMode(), 0);
  EXPECT_FALSE(m_view->OnIdleUpdate());
  // The rectangle selected what it met; it shows while dragged.
  m_view->ScrollToClamped(0, 0);
  const QImage before = Paint();
  m_view->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(Client(90, 90).x, Client(90, 90).y));
  m_view->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(Client(360, 120).x, Client(360, 120).y));
  EXPECT_NE(QWindowSurface(m_view->m_hWnd)->copy(0, 0, before.width(), before.height()), before);
  m_view->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(Client(360, 120).x, Client(360, 120).y));
  EXPECT_EQ(m_view->GetSelection().GetCount(), 2);
}

// Who ends a press: the view keeps the button-up, unless the active frame took it for itself.
TEST_F(FrameEditingTest, AFrameThatTakesItsOwnButtonUp) {
  for (BOOL own : {FALSE, TRUE}) {
    SCOPED_TRACE(own);
    m_a->m_bInteractive = TRUE;
    m_a->m_bTakesOwnButtonUp = own;
    m_a->m_nDowns = m_a->m_nUps = 0;
    m_view->DeselectReserves(nullptr);
    Click(Client(150, 175));  // activates it, and it takes the press
    EXPECT_EQ(m_view->GetActiveReserve(), m_a);
    EXPECT_EQ(m_a->m_nDowns, 1);
    EXPECT_EQ(m_a->m_nUps, own ? 1 : 0);
    Click(Client(150, 175));  // active and interactive: the press is its own
    EXPECT_EQ(m_a->m_nDowns, 2);
    EXPECT_EQ(m_a->m_nUps, own ? 2 : 0);
  }
}

// The user modes' permissions switch editing, activation, selection and hover activation.
TEST_F(FrameEditingTest, PermissionsOfTheUserModes) {
  struct Case {
    const char* what;
    std::set<UINT> denied;
    CPoint at;
    bool bSelected, bActive;
  };
  const Case cases[] = {
      {"editing denied: inert", {50145, 50238}, {97, 175}, false, false},
      {"activation denied", {50226, 50238}, {150, 175}, false, false},
      {"selection denied", {50228, 50238}, {97, 175}, false, false},
      {"everything allowed", {50238}, {150, 175}, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    m_host.m_denied = {};
    m_view->DeselectReserves(nullptr);
    m_host.m_denied = c.denied;
    Click(Client(c.at.x, c.at.y));
    EXPECT_EQ(m_view->IsSelected(m_a), c.bSelected);
    EXPECT_EQ(m_view->GetActiveReserve() == m_a, c.bActive);
  }
  // Hover activation: passing over the frame activates it.
  m_host.m_denied = {};
  m_view->DeselectReserves(nullptr);
  m_view->SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(Client(150, 175).x, Client(150, 175).y));
  EXPECT_EQ(m_view->GetActiveReserve(), m_a);
}

TEST_F(FrameEditingTest, HoverCursors) {
  const HCURSOR move = LoadCursor(AfxGetResourceHandle(), MAKEINTRESOURCE(IDC_KX_MOVE));
  const HCURSOR click = LoadCursor(AfxGetResourceHandle(), MAKEINTRESOURCE(IDC_KX_CLICK));
  ASSERT_NE(move, nullptr);
  ASSERT_NE(click, nullptr);
  struct Case {
    const char* what;
    bool bSelectA;
    CPoint at;
    HCURSOR expected;
  };
  const Case cases[] = {
      {"content of an activatable frame", false, {150, 175}, click},
      {"content of a frame that cannot be activated", false, {400, 175}, move},
      {"empty page", false, {50, 600}, LoadCursor(nullptr, IDC_ARROW)},
      {"handle of the selected frame", true, {300, 250}, m_a->GetHandleCursor(5)},
      {"band of the selected frame", true, {150, 98}, LoadCursor(nullptr, IDC_SIZEALL)},
  };
  m_a->m_strName = u"Surface A";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    m_view->DeselectReserves(nullptr);
    if (c.bSelectA) m_view->SelectReserve(m_a, FALSE);
    m_view->UpdateHoverCursor(0, Client(c.at.x, c.at.y));
    EXPECT_EQ(GetCursor(), c.expected);
  }
  // The tooltip names the frame under the mouse, and nothing over the empty page.
  CString tip;
  m_view->UpdateHoverCursor(0, Client(150, 175));
  m_view->GetToolTip()->GetText(tip, m_view);
  EXPECT_EQ(tip, CString(u"Surface A"));
  m_view->UpdateHoverCursor(0, Client(50, 600));
  m_view->GetToolTip()->GetText(tip, m_view);
  EXPECT_TRUE(tip.IsEmpty());
}

TEST_F(FrameEditingTest, DroppedFiles) {
  struct CDropHost : CTestHost {
    BOOL IsDocumentFile(const CString& s) override { return s.Right(4) == u".qrl"; }
    void OpenDocumentFile(const CString& s) override { opened.push_back(s); }
    int LoadStudiablesInto(CKXDocument*, const CString& s) override {
      loaded.push_back(s);
      return 1;
    }
    std::vector<CString> opened, loaded;
  } host;
  SetPageViewHost(&host);
  PFN_MESSAGE_BOX previous = SetMessageBoxHook(RecordBox);
  auto drop = [&](std::vector<std::u16string> files) {
    g_boxes.clear();
    m_view->SendMessage(WM_DROPFILES, reinterpret_cast<WPARAM>(QNewDropHandle(files, POINT{10, 10})), 0);
  };
  drop({u"/nowhere/a.txt-unknown", u"/nowhere/b.qrl"});
  EXPECT_EQ(g_boxes, std::vector<CString>{CString(u"Unexpected file format.")});
  EXPECT_TRUE(host.loaded.empty());
  EXPECT_TRUE(host.opened.empty());
  drop({u"/nowhere/b.qrl"});
  EXPECT_TRUE(g_boxes.empty());
  EXPECT_EQ(host.opened, std::vector<CString>{CString(u"/nowhere/b.qrl")});
  // What a drag over the view says: a document is loaded, anything else is added; at most 260
  // characters of the name are taken.
  EXPECT_EQ(CViewOleDropTarget::DragText(u"/d/report.qrl"), CString(u"Load the document /d/report.qrl."));
  EXPECT_EQ(CViewOleDropTarget::DragText(u"/d/surface.vlk"), CString(u"Add the dragged studiable to the document"));
  const CString longName = CString(u"/") + CString(std::u16string(300, u'x').c_str()) + u".qrl";
  EXPECT_EQ(CViewOleDropTarget::DragText(longName), CString(u"Add the dragged studiable to the document"));
  SetMessageBoxHook(previous);
  SetPageViewHost(&m_host);
}

TEST_F(FrameEditingTest, OrderCommands) {
  CPlainFrame* c = AddFrame(CRect(120, 120, 200, 200));  // overlaps m_a only
  auto order = [&] {
    std::vector<CReserve*> v;
    for (POSITION pos = m_doc->m_Reserves.GetHeadPosition(); pos;) v.push_back(m_doc->m_Reserves.GetNext(pos));
    return v;
  };
  m_view->SelectReserve(c, FALSE);
  m_frame->SendMessage(WM_COMMAND, ID_RESERVE_SEND_TO_BACK);
  EXPECT_EQ(order(), (std::vector<CReserve*>{c, m_a, m_b}));
  m_frame->SendMessage(WM_COMMAND, ID_RESERVE_SHUFFLE_UP);  // passes m_a, which overlaps it: stops
  EXPECT_EQ(order(), (std::vector<CReserve*>{m_a, c, m_b}));
  m_frame->SendMessage(WM_COMMAND, ID_RESERVE_SHUFFLE_UP);  // m_b does not overlap: on to the end
  EXPECT_EQ(order(), (std::vector<CReserve*>{m_a, m_b, c}));
  m_frame->SendMessage(WM_COMMAND, ID_RESERVE_SHUFFLE_DOWN);  // passes m_b, then m_a overlapping
  EXPECT_EQ(order(), (std::vector<CReserve*>{c, m_a, m_b}));
  m_frame->SendMessage(WM_COMMAND, ID_RESERVE_BRING_TO_FRONT);
  EXPECT_EQ(order(), (std::vector<CReserve*>{m_a, m_b, c}));
  EXPECT_TRUE(m_doc->IsModified());
  // Select All and the grid switch.
  m_view->DeselectReserves(nullptr);
  m_frame->SendMessage(WM_COMMAND, ID_EDIT_SELECT_ALL);
  EXPECT_EQ(m_view->GetSelection().GetCount(), 3);
  const BOOL grid = GetPreferences().m_MagneticGridPrefs.m_bActivateGrid;
  m_frame->SendMessage(WM_COMMAND, ID_USE_MAGNETIC_GRID);
  EXPECT_NE(GetPreferences().m_MagneticGridPrefs.m_bActivateGrid, grid);
}

}  // namespace view_test

namespace view_test {

// Placing new frames: five millimetres below the top of their page, on the grid when it is on; the
// master page's frames repeat on every page.
TEST_F(FrameEditingTest, PlacementHelpers) {
  struct Case {
    CRect from;
    bool bGrid;
    CRect to;
  };
  const Case cases[] = {
      {{10, 5, 110, 65}, false, {10, 23, 110, 83}},          // 5 mm = 18 pixels lower
      {{10, 1010, 110, 1070}, false, {10, 1028, 110, 1088}},  // the page of its bottom edge
      {{10, 40, 110, 100}, false, {10, 40, 110, 100}},        // already low enough
      {{10, 5, 110, 65}, true, {19, 19, 113, 76}},            // both corners snapped
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from.top << (c.bGrid ? " grid" : ""));
    GetPreferences().m_MagneticGridPrefs.m_bActivateGrid = c.bGrid;
    CRect r = c.from;
    m_view->AdjustNewFrameRect(r);
    EXPECT_EQ(r, c.to);
  }
  auto* master = new CPlainFrame;
  master->SetRect(CRect(500, 900, 580, 980));
  m_doc->m_MasterReserves.AddTail(master);
  EXPECT_TRUE(m_view->OverlapsMasterPage(CRect(520, 920, 540, 940)));
  EXPECT_TRUE(m_view->OverlapsMasterPage(CRect(520, 1920, 540, 1940)));   // the same place on page 2
  EXPECT_TRUE(m_view->OverlapsMasterPage(CRect(520, 1850, 540, 2910)));   // reaching into page 3
  EXPECT_FALSE(m_view->OverlapsMasterPage(CRect(100, 920, 200, 940)));
  // The selection's bounds; the frames a rectangle meets.
  CRect bounds;
  EXPECT_FALSE(m_view->GetSelectionBounds(bounds));
  m_view->SelectInRect(m_view->PageToClientRect(CRect(290, 200, 360, 210)), FALSE);
  ASSERT_TRUE(m_view->GetSelectionBounds(bounds));
  EXPECT_EQ(bounds, CRect(100, 100, 500, 250));
  POSITION pos = m_doc->m_Reserves.GetHeadPosition();
  CRect probe(320, 120, 330, 130);
  EXPECT_EQ(m_view->FindIntersectingReserve(probe, pos), 1);
  pos = m_doc->m_Reserves.GetHeadPosition();
  probe = CRect(345, 120, 348, 130);  // the border band of m_b begins at 347
  EXPECT_EQ(m_view->FindIntersectingReserve(probe, pos), 0);
  EXPECT_EQ(probe, m_b->GetRect());
}

}  // namespace view_test

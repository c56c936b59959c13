// The surface view in a host window: zoom, pan, zoom window and keys; the wheel; the context menu per
// kind of studiable, its commands and their checks; what it paints.
#include <cmath>

#include "BinaryMatrix.h"
#include "CmdUI.h"
#include "Menu.h"
#include "MenuPopup.h"
#include "ViewTestHost.h"

using namespace view_test;

namespace {

// Members are destroyed in reverse order: the view goes first, then the surface it was created on,
// then the host, then the palettes. A new member that the view depends on therefore has to be
// declared above it.
class SurfaceView : public ::testing::Test {
 public:
  void SetUp() override {
    ASSERT_TRUE(host.Make(260, 260));
    surface = MakeSurface(100, 50);
  }
  // A view of w by h at (10, 10) of the host.
  void MakeView(int w = 200, int h = 200, CKXObject* p = nullptr) {
    // A null p stands for the fixture's surface, so a view without a studiable has to come from
    // SetStudiable(nullptr) or a direct Create. A failed ASSERT leaves this helper alone, not the
    // test that called it.
    ASSERT_TRUE(view.Create(p ? p : surface.get(), 10, 10, 10 + w, 10 + h, 1, 1, 0.0, 0.0, &host, 1000));
    host.views.push_back(&view);
  }
  // Takes view coordinates and adds the view's origin, because the mouse message goes to the host
  // and not to the view: view point (50, 50) is sent as (60, 60).
  void Send(UINT msg, int x, int y, WPARAM wp = 0) { host.SendMessage(msg, wp, Pt(x + 10, y + 10)); }

  CDocumentPalettes palettes;
  CTestHost host;
  std::unique_ptr<CKXMatrix16> surface;
  CSurfaceView view;
};

}  // namespace

TEST_F(SurfaceView, CreatedAsVisibleDisabledChildFillingItsRectangle) {
  EXPECT_FALSE(view.IsCreated());
  MakeView(200, 120);
  EXPECT_TRUE(view.IsCreated());
  EXPECT_TRUE(view.IsWindowVisible());
  EXPECT_FALSE(view.IsWindowEnabled());
  // m_rcView is in the view's own coordinates: the (10, 10) offset within the host does not appear
  // in it.
  EXPECT_EQ(view.m_rcView, CRect(0, 0, 200, 120));
  EXPECT_EQ(view.m_rcImage, view.m_rcReference);
  EXPECT_EQ(view.m_pPalette, GetDefaultPseudoColorPalette());
}

// Each case starts from a new view, sets the normalisation, runs act and then compares both
// rectangles. m_rcImage is where the whole image would lie, partly outside the window when zoomed;
// m_rcView is the part of the window showing it. With normalisation -1 the image fills all 200 x
// 200 pixels. With 0, 100 x 50 samples become 200 x 100 pixels, centred from y = 50 to 150.
TEST_F(SurfaceView, GeometryOfZoomPanZoomWindowAndKeys) {
  struct Case {
    const char* name;
    int normalisation;
    std::function<void(CSurfaceView&, SurfaceView*)> act;
    CRect image;
    CRect viewRect;
  };
  // A zoom factor below 1 enlarges: the distances from the fixed point to the image edges are
  // divided by it. About (100, 100) with 0.5, the left edge goes to 100 - 100 / 0.5 = -100 and the
  // right edge to 300. About (0, 0) the left edge stays at 0 and the right one reaches 400.
  const std::vector<Case> cases = {
      {"normalisation 0 of 100 x 50 in a square view", 0, [](CSurfaceView&, SurfaceView*) {},
       CRect(0, 50, 200, 150), CRect(0, 50, 200, 150)},
      {"normalisation 1 follows the real lengths, 99 by 49 steps", 1, [](CSurfaceView&, SurfaceView*) {},
       CRect(0, 50, 200, 149), CRect(0, 50, 200, 149)},
      {"zoom in by 0.5 about the centre", -1, [](CSurfaceView& v, SurfaceView*) { v.ZoomAt(100, 100, 0.5); },
       CRect(-100, -100, 300, 300), CRect(0, 0, 200, 200)},
      {"zoom in by 0.5 about a corner keeps the window inside", -1,
       [](CSurfaceView& v, SurfaceView*) { v.ZoomAt(0, 0, 0.5); }, CRect(0, 0, 400, 400), CRect(0, 0, 200, 200)},
      {"zoom out past the full extent resets to the reference", -1,
       [](CSurfaceView& v, SurfaceView*) {
         v.ZoomAt(100, 100, 0.5);
         v.ZoomAt(100, 100, 3.0);
       },
       CRect(0, 0, 200, 200), CRect(0, 0, 200, 200)},
      {"pan within the zoomed image", -1,
       [](CSurfaceView& v, SurfaceView*) {
         v.ZoomAt(100, 100, 0.5);
         // The offset is added to the image rectangle: left -100 + 30 = -70, top -100 - 20 = -120,
         // with the size of 400 unchanged.
         v.Pan(30, -20);
       },
       CRect(-70, -120, 330, 280), CRect(0, 0, 200, 200)},
      {"pan stops where the image edge meets the view", -1,
       [](CSurfaceView& v, SurfaceView*) {
         v.ZoomAt(100, 100, 0.5);
         // Each axis is limited separately. Moving right stops once the left edge is at 0, and
         // moving up stops once the bottom edge is at 200, so the view stays covered.
         v.Pan(500, -500);
       },
       CRect(0, -200, 400, 200), CRect(0, 0, 200, 200)},
      {"pan at rest changes nothing", -1, [](CSurfaceView& v, SurfaceView*) { v.Pan(40, 40); },
       CRect(0, 0, 200, 200), CRect(0, 0, 200, 200)},
      {"left arrow pans by a fifteenth of the view", -1,
       [](CSurfaceView& v, SurfaceView* t) {
         v.ZoomAt(100, 100, 0.5);
         // Keys are sent to the host, which needs keyTarget to know the view meant. The step is
         // 200 / 15 = 13 whole pixels, and the left arrow moves the image to the right: -100 + 13
         // = -87.
         t->host.keyTarget = &v;
         t->host.SendMessage(WM_KEYDOWN, VK_LEFT, 0);
       },
       CRect(-87, -100, 313, 300), CRect(0, 0, 200, 200)},
      {"down arrow pans up by a fifteenth", -1,
       [](CSurfaceView& v, SurfaceView* t) {
         v.ZoomAt(100, 100, 0.5);
         t->host.keyTarget = &v;
         t->host.SendMessage(WM_KEYDOWN, VK_DOWN, 0);
       },
       CRect(-100, -113, 300, 287), CRect(0, 0, 200, 200)},
      {"Home resets every rectangle", -1,
       [](CSurfaceView& v, SurfaceView* t) {
         v.ZoomAt(100, 100, 0.5);
         t->host.keyTarget = &v;
         t->host.SendMessage(WM_KEYDOWN, VK_HOME, 0);
       },
       CRect(0, 0, 200, 200), CRect(0, 0, 200, 200)},
      {"plus zooms by 0.7 about the mouse", -1,
       [](CSurfaceView& v, SurfaceView* t) {
         // The key message carries no position, so the move has to come first to give the zoom its
         // fixed point. The edges are then 100 - 100 / 0.7 = -42.86 and 242.86, cut to -42 and
         // 242.
         t->Send(WM_MOUSEMOVE, 100, 100);
         t->host.SendMessage(WM_KEYDOWN, VK_ADD, 0);
       },
       CRect(-42, -42, 242, 242), CRect(0, 0, 200, 200)},
      {"zoom window between two clicks", -1,
       [](CSurfaceView& v, SurfaceView* t) {
         v.SendMessage(WM_COMMAND, ID_SURFACE_ZOOM_WINDOW);
         // Button releases set the corners, and the move between them has no effect on the result.
         // The window from 50 to 150 is stretched over 200 pixels, a scale of 2, so the left edge
         // lands at (0 - 50) * 2 = -100 and the right edge at (200 - 50) * 2 = 300.
         t->Send(WM_LBUTTONUP, 50, 50);
         t->Send(WM_MOUSEMOVE, 120, 140);
         t->Send(WM_LBUTTONUP, 150, 150);
       },
       CRect(-100, -100, 300, 300), CRect(0, 0, 200, 200)},
      {"a zoom window outside the view only ends the zoom-window mode", 0,
       [](CSurfaceView& v, SurfaceView* t) {
         v.SendMessage(WM_COMMAND, ID_SURFACE_ZOOM_WINDOW);
         // With normalisation 0 the image starts at y = 50, so both corners, at y = 5 and y = 30,
         // fall in the empty band above it.
         t->Send(WM_LBUTTONUP, 10, 5);
         t->Send(WM_LBUTTONUP, 60, 30);
         EXPECT_EQ(v.m_nZoomWindowState, 0);
       },
       CRect(0, 50, 200, 150), CRect(0, 50, 200, 150)},
      {"zoom max after a zoom", -1,
       [](CSurfaceView& v, SurfaceView*) {
         v.ZoomAt(100, 100, 0.5);
         v.SendMessage(WM_COMMAND, ID_SURFACE_ZOOM_MAX);
       },
       CRect(0, 0, 200, 200), CRect(0, 0, 200, 200)},
  };
  for (const Case& c : cases) {
    CSurfaceView v;
    ASSERT_TRUE(v.Create(surface.get(), 10, 10, 210, 210, 1, 1, 0.0, 0.0, &host, 1001));
    // The list is replaced rather than extended, since the view of the previous pass has already
    // been destroyed.
    host.views = {&v};
    v.SetNormalization(c.normalisation);
    c.act(v, this);
    EXPECT_EQ(v.m_rcImage, c.image) << c.name;
    EXPECT_EQ(v.m_rcView, c.viewRect) << c.name;
  }
  // The last view has gone out of scope, so its address must not stay with the host.
  host.views.clear();
}

TEST_F(SurfaceView, MiddleButtonPansAndReleasesTheCursorClip) {
  MakeView();
  view.ZoomAt(100, 100, 0.5);
  // The cursor clip belongs to the whole desktop and not to the window, so it is saved before the
  // press and must come back exactly the same after the release.
  CRect before;
  ::GetClipCursor(&before);
  Send(WM_MBUTTONDOWN, 100, 100);
  EXPECT_EQ(view.m_nPanState, -1);
  EXPECT_TRUE(view.m_bCursorClipped);
  // This move is at the point of the press and adds no displacement. The next one goes by (20,
  // -10), which takes the zoomed image from (-100, -100) to (-80, -110).
  Send(WM_MOUSEMOVE, 100, 100);
  Send(WM_MOUSEMOVE, 120, 90);
  EXPECT_EQ(view.m_rcImage, CRect(-80, -110, 320, 290));
  Send(WM_MBUTTONUP, 120, 90);
  EXPECT_EQ(view.m_nPanState, 0);
  EXPECT_FALSE(view.m_bCursorClipped);
  CRect after;
  ::GetClipCursor(&after);
  EXPECT_EQ(after, before);
}

// The factor is 0.87 raised to delta / 120, so half a notch gives the square root and 15 gives the
// power 0.125. A negative delta turns the factor into its reciprocal, above 1, which zooms out.
TEST_F(SurfaceView, WheelZoomsByAPowerOfTheNotch) {
  struct Case {
    int delta;
    double factor;
    bool zoomsIn;
  };
  // A fraction of a notch (touchpads) zooms in a little, never out.
  const Case cases[] = {{120, 0.87, true}, {240, 0.87 * 0.87, true}, {60, std::sqrt(0.87), true},
                        {15, std::pow(0.87, 0.125), true}, {-120, 1 / 0.87, false}};
  MakeView();
  for (const Case& c : cases) {
    EXPECT_NEAR(WheelZoomFactor(c.delta), c.factor, 1e-12) << c.delta;
    // Both rectangles return to the reference so that no case inherits the zoom of the one before.
    view.m_rcImage = view.m_rcView = view.m_rcReference;
    view.ZoomAt(100, 100, 0.5);  // room to zoom out
    const int before = view.m_rcImage.Width();
    // The delta travels as a signed 16-bit value in the high word. Going through short and WORD
    // keeps the bits of -120 without its sign spreading over the rest of the parameter.
    host.SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(static_cast<short>(c.delta))), Pt(110, 110));
    EXPECT_EQ(view.m_rcImage.Width() > before, c.zoomsIn) << c.delta;
  }
  EXPECT_EQ(WheelZoomFactor(0), 1.0);
}

TEST_F(SurfaceView, PaletteRangeStoredOnlyWhenItSpansTheRamp) {
  MakeView();
  struct Case {
    int span, start;
    bool stored;
  };
  const Case cases[] = {{200, -100, true}, {200, 0, false}, {256, 10, true}, {300, 50, true}};
  for (const Case& c : cases) {
    // The range is put back before each call, so a refused one shows up as 256 and 0 still in
    // place. No case uses that exact pair, otherwise a refusal would look like a stored range.
    view.m_nPaletteSpan = 256;
    view.m_nPaletteStart = 0;
    view.SetPaletteRange(c.span, c.start);
    EXPECT_EQ(view.m_nPaletteSpan == c.span && view.m_nPaletteStart == c.start, c.stored) << c.span << " " << c.start;
  }
}

TEST_F(SurfaceView, EmptyOrFlatGeometryDividesByNothing) {
  MakeView();
  // An image rectangle of zero width and height would be the divisor when a point is mapped to a
  // sample; the expected answer is sample (0, 0).
  view.m_rcImage.SetRectEmpty();
  EXPECT_EQ(view.DeviceToSample(CPoint(50, 50)), CPoint(0, 0));
  // A surface of no Y length under the real-length normalisation: the view stays as it is.
  surface->m_dYStep = 0;
  view.SetNormalization(1);
  EXPECT_EQ(view.m_rcView, CRect(0, 0, 200, 200));
  // With no studiable there are no samples to map to or draw: the mapping still answers (0, 0),
  // and rendering returns null.
  view.SetStudiable(nullptr, TRUE);
  EXPECT_EQ(view.DeviceToSample(CPoint(50, 50)), CPoint(0, 0));
  EXPECT_EQ(view.RenderImage(), nullptr);
}

TEST_F(SurfaceView, DeviceToSampleFollowsTheImageRectangle) {
  MakeView();
  // The point is scaled from image pixels to samples: 100 * 100 / 200 = 50 and 100 * 50 / 200 =
  // 25.
  EXPECT_EQ(view.DeviceToSample(CPoint(100, 100)), CPoint(50, 25));
  view.ZoomAt(100, 100, 0.5);
  // After the zoom the image starts at -100 and is 400 wide, so view point 0 is 100 pixels into
  // it: 100 * 100 / 400 = 25, and 100 * 50 / 400 = 12.5, cut to 12.
  EXPECT_EQ(view.DeviceToSample(CPoint(0, 0)), CPoint(25, 12));
  // GetZoomFactor is the enlargement, the reciprocal of the 0.5 given to ZoomAt.
  EXPECT_NEAR(view.GetZoomFactor(), 2.0, 1e-12);
}

namespace {

struct TMenuItem {
  UINT id;  // 0 separator, the submenu's command for a popup
  CString text;
};

// Flattens the top level of a menu into ids and texts that can be compared as a list; the contents
// of submenus are not visited.
std::vector<TMenuItem> MenuItems(CKXMenu& m) {
  std::vector<TMenuItem> out;
  for (int i = 0; i < m.GetItemCount(); ++i) {
    TMenuItem it{m.GetMenuItemID(i), {}};
    // GetMenuItemID gives -1 for an item that opens a submenu, so the id is looked up from the
    // submenu's handle instead. An item without a submenu behind the -1 is listed as 0.
    if (it.id == static_cast<UINT>(-1)) {
      CMenu* sub = m.GetSubMenu(i);
      it.id = sub ? static_cast<UINT>(m.FindSubmenuId(sub->m_hMenu)) : 0;
    }
    // Read by position, because separators share the id 0 and popups have no id of their own.
    m.GetItemText(static_cast<UINT>(i), it.text, MF_BYPOSITION);
    out.push_back(it);
  }
  return out;
}

std::vector<UINT> Ids(const std::vector<TMenuItem>& items) {
  std::vector<UINT> ids;
  for (const auto& i : items) ids.push_back(i.id);
  return ids;
}

}  // namespace

TEST_F(SurfaceView, ContextMenuPerKindOfStudiable) {
  auto grains = std::make_unique<CBinaryMatrix>(40, 30);
  struct Case {
    const char* name;
    CKXObject* studiable;
    std::function<void(CSurfaceView&)> setup;
    std::vector<UINT> ids;
  };
  // Zeros are separators. A group that is left out takes its separator with it: without the type
  // items the list begins at 41014 and not at 0. Display type 2 adds the four submenus 41007,
  // 41008, 41244 and 41245 as a group of their own.
  const std::vector<Case> cases = {
      {"surface", surface.get(), [](CSurfaceView&) {},
       {42301, 42302, 42303, 0, 41014, 0, 41077}},
      {"surface, realistic photo", surface.get(), [](CSurfaceView& v) { v.m_nDisplayType = 2; },
       {42301, 42302, 42303, 0, 41014, 0, 41007, 41008, 41244, 41245, 0, 41077}},
      {"surface, only the pseudo-colour type offered", surface.get(),
       [](CSurfaceView& v) { v.m_bAllowPhoto = v.m_bAllowRealistic = FALSE; }, {42301, 0, 41014, 0, 41077}},
      {"surface with OpenGL and the secondary palette", surface.get(),
       [](CSurfaceView& v) {
         v.m_bAllowOpenGL = TRUE;
         v.m_bSecondaryPaletteMode = TRUE;
       },
       {42301, 42302, 42303, 42327, 0, 41014, 50322, 0, 41077}},
      {"surface without the type items", surface.get(), [](CSurfaceView& v) { v.m_bShowTypeItems = FALSE; },
       {41014, 0, 41077}},
      {"binary image", grains.get(), [](CSurfaceView&) {}, {41252, 41138, 0, 41077}},
      {"binary image with grain selection", grains.get(), [](CSurfaceView& v) { v.m_bGrainSelection = TRUE; },
       {41252, 41138, 41139, 0, 41077}},
  };
  for (const Case& c : cases) {
    CSurfaceView v;
    // The options are set on the view before Create, so this also requires that creating it does
    // not reset them.
    c.setup(v);
    ASSERT_TRUE(v.Create(c.studiable, 10, 10, 210, 210, 1, 1, 0.0, 0.0, &host, 1001));
    v.BuildContextMenu();
    EXPECT_EQ(Ids(MenuItems(v.GetContextMenu())), c.ids) << c.name;
  }
  // A view may be created with nothing to show; its context menu is then built empty.
  CSurfaceView none;
  ASSERT_TRUE(none.Create(nullptr, 10, 10, 210, 210, 1, 1, 0.0, 0.0, &host, 1001));
  none.BuildContextMenu();
  EXPECT_EQ(none.GetContextMenu().GetItemCount(), 0);
}

TEST_F(SurfaceView, ContextMenuTextsAndPicture) {
  view.m_nDisplayType = 2;
  view.m_bAllowOpenGL = TRUE;
  MakeView();
  view.BuildContextMenu();
  const auto items = MenuItems(view.GetContextMenu());
  const std::vector<CString> texts = {u"Pseudo-color image", u"Photo image", u"Photo image (realistic)", u"3d OpenGL",
                                      u"", u"Palette", u"", u"Alpha", u"Beta", u"Contrast", u"Intensity", u"",
                                      u"Normalize"};
  // The loop below indexes both lists with one counter, so a difference in length has to end the
  // test here.
  ASSERT_EQ(items.size(), texts.size());
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i].id) EXPECT_EQ(items[i].text, texts[i]) << i;
  // Every text fits the width the menu measured for its item.
  CWindowDC dc(nullptr);
  for (int i = 0; i < view.GetContextMenu().GetItemCount(); ++i) {
    TPopupDesc* d = GetMenuItemDesc(TRUE, static_cast<UINT>(i), &view.GetContextMenu());
    if (!d || d->m_strText.IsEmpty()) continue;
    // The item is measured as the system would for an owner-drawn menu, with its descriptor passed
    // through itemData. The width must be strictly greater than the text, so an exact fit fails.
    MEASUREITEMSTRUCT mis{};
    mis.CtlType = ODT_MENU;
    mis.itemData = reinterpret_cast<ULONG_PTR>(d);
    view.GetContextMenu().MeasureItem(&mis);
    EXPECT_GT(static_cast<int>(mis.itemWidth), d->GetTextExtent(&dc).cx) << i;
  }
  QImage img = QRenderPopupMenu(view.GetContextMenu().m_hMenu, view.m_hWnd, -1);
  ASSERT_FALSE(img.isNull());
  img.save(OutputFolder() + u"/views_surface_context_menu.png"_qs);
  CMenu resMenu;
  ASSERT_TRUE(resMenu.LoadMenu(IDR_SURFACE_VIEW_MENU));
  QImage res = QRenderPopupMenu(resMenu.GetSubMenu(0)->m_hMenu, view.m_hWnd, -1);
  ASSERT_FALSE(res.isNull());
  res.save(OutputFolder() + u"/views_surface_menu_638.png"_qs);
  // The popup stored in the resource holds 21 entries, while the context menu built above shows 13
  // for this view.
  EXPECT_EQ(resMenu.GetSubMenu(0)->GetMenuItemCount(), 21);
}

// The entries of all these submenus use the same command range from ID_FILLIN_FIRST, so a command
// alone does not say what it changes. WM_MENUSELECT records the submenu, and the command that
// follows is applied to it.
TEST_F(SurfaceView, FillinCommandsGoToTheSubmenuLastHighlighted) {
  // The alpha, beta, contrast and intensity submenus are in the menu for this display type, so it
  // must be set before the search for them.
  view.m_nDisplayType = 2;
  MakeView();
  struct Case {
    UINT submenu;
    int choice;
    std::function<bool(const CSurfaceView&)> applied;
    bool imageChanged, paletteChanged;
  };
  // The cases share one view and depend on their order. Choosing alpha 5 a second time finds 50
  // already set, so no change flag is expected; the repeated palette choice works the same way.
  const std::vector<Case> cases = {
      {ID_SURFACE_ALPHA, 5, [](const CSurfaceView& v) { return v.m_nAlpha == 50; }, true, false},
      {ID_SURFACE_ALPHA, 5, [](const CSurfaceView& v) { return v.m_nAlpha == 50; }, false, false},  // unchanged
      {ID_SURFACE_BETA, 3, [](const CSurfaceView& v) { return v.m_nBeta == 15; }, true, false},
      {ID_SURFACE_CONTRAST, 3, [](const CSurfaceView& v) { return v.m_dContrast == 1.5; }, true, false},
      {ID_SURFACE_INTENSITY, 7, [](const CSurfaceView& v) { return std::abs(v.m_dIntensity - 1.0) < 1e-12; }, true,
       false},
      {ID_STUDY_PALETTE, 3, [](const CSurfaceView& v) { return v.m_pPalette == GetPaletteAt(3); }, false, true},
      {ID_STUDY_PALETTE, 3, [](const CSurfaceView& v) { return v.m_pPalette == GetPaletteAt(3); }, false, false},
  };
  for (const Case& c : cases) {
    view.BuildContextMenu();
    CKXMenu& menu = view.GetContextMenu();
    int pos = -1;
    for (int i = 0; i < menu.GetItemCount(); ++i)
      if (CMenu* sub = menu.GetSubMenu(i); sub && static_cast<UINT>(menu.FindSubmenuId(sub->m_hMenu)) == c.submenu)
        pos = i;
    ASSERT_GE(pos, 0) << c.submenu;
    // For a popup item the low word of the parameter is its position in the parent menu, not a
    // command id, which is why the position was searched for first.
    view.SendMessage(WM_MENUSELECT, MAKEWPARAM(pos, MF_POPUP), reinterpret_cast<LPARAM>(menu.m_hMenu));
    EXPECT_EQ(view.m_nCurrentSubmenu, c.submenu);
    // Clearing the list lets the check below require exactly one notification per command,
    // including for choices that change nothing.
    host.events.clear();
    view.SendMessage(WM_COMMAND, ID_FILLIN_FIRST + c.choice);
    EXPECT_TRUE(c.applied(view)) << c.submenu;
    EXPECT_EQ(!!view.m_bImageChanged, c.imageChanged) << c.submenu;
    EXPECT_EQ(!!view.m_bPaletteChanged, c.paletteChanged) << c.submenu;
    ASSERT_EQ(host.events.size(), 1u);
    EXPECT_EQ(host.events[0].id, PREVIEW_AFTER_MENU_COMMAND);
    EXPECT_EQ(host.events[0].view, &view);
  }
}

TEST_F(SurfaceView, TypeCommandsAndTheirChecks) {
  MakeView();
  struct Case {
    UINT command;
    int type;
  };
  // Pseudo-colour comes last so that it has to bring back its own palette after the two photo
  // types have replaced it.
  const Case cases[] = {{ID_SURFACE_PHOTO, 1}, {ID_SURFACE_PHOTO_REALISTIC, 2}, {ID_SURFACE_PSEUDO_COLOR, 0}};
  for (const Case& c : cases) {
    view.SendMessage(WM_COMMAND, c.command);
    EXPECT_EQ(view.m_nDisplayType, c.type);
    EXPECT_TRUE(view.m_bImageChanged);
    EXPECT_TRUE(view.m_bPaletteChanged);
    EXPECT_EQ(view.m_pPalette, c.type == 0 ? GetDefaultPseudoColorPalette() : GetDefaultPhotoPalette());
    // A newly loaded menu in each pass carries no check marks from the previous type.
    CMenu menu;
    ASSERT_TRUE(menu.LoadMenu(IDR_SURFACE_VIEW_MENU));
    CMenu* popup = menu.GetSubMenu(0);
    // This is the message sent before a popup opens; handling it updates the checks and the greyed
    // items read below.
    view.SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup->m_hMenu), 0);
    EXPECT_EQ(!!(popup->GetMenuState(ID_SURFACE_PSEUDO_COLOR, MF_BYCOMMAND) & MF_CHECKED), c.type == 0);
    EXPECT_EQ(!!(popup->GetMenuState(ID_SURFACE_PHOTO, MF_BYCOMMAND) & MF_CHECKED), c.type == 1);
    EXPECT_EQ(!!(popup->GetMenuState(ID_SURFACE_PHOTO_REALISTIC, MF_BYCOMMAND) & MF_CHECKED), c.type == 2);
    // OpenGL stays off unless the host offers it.
    EXPECT_TRUE(popup->GetMenuState(ID_SURFACE_OPENGL, MF_BYCOMMAND) & MF_GRAYED);
    EXPECT_FALSE(popup->GetMenuState(ID_SURFACE_PSEUDO_COLOR, MF_BYCOMMAND) & MF_GRAYED);
  }
}

namespace {
// The pixel of the view shows the colour of a sample of its column in the cached image (either row
// next to it), an entry 0 to 249 of the image's table, which is the palette's ramp.
bool ShowsImageColour(const CSurfaceView& v, const QImage& img, int x, int y) {
  CDIB* dib = v.GetImage();
  if (!dib) return false;
  // The table is a new array that the caller has to free, hence the unique_ptr.
  std::unique_ptr<RGBQUAD[]> table(dib->GetColorTable());
  COLORREF ramp[250];
  v.m_pPalette->GetColours(v.m_nPaletteSpan, ramp, 250, v.m_nPaletteStart);
  // The pixel is scaled over m_rcView to the whole cached image, so the helper suits a view that
  // is not zoomed.
  const int col = (x - v.m_rcView.left) * dib->Width() / v.m_rcView.Width();
  const int row = (y - v.m_rcView.top) * dib->Height() / v.m_rcView.Height();
  // The neighbouring rows absorb rounding, and the mirrored ones cover an image whose rows are
  // stored from the bottom up.
  for (int r : {row - 1, row, row + 1, dib->Height() - 1 - row, dib->Height() - row}) {
    if (r < 0 || r >= dib->Height()) continue;
    const BYTE index = *dib->GetPixelAddress(col, r);
    const RGBQUAD q = table[index];
    // Both comparisons are needed: the table entry must equal the palette's ramp, and the painted
    // pixel must equal that same colour.
    if (index < 250 && RGB(q.rgbRed, q.rgbGreen, q.rgbBlue) == ramp[index] && PixelOf(img, x, y) == ramp[index])
      return true;
  }
  return false;
}
}  // namespace

TEST_F(SurfaceView, PaintsPaletteColoursFrameAndNonMeasuredPoints) {
  surface->NewMask();
  surface->GetMask()->Fill(MASK_MEASURED);
  // At two pixels per sample, the pixel (100, 50) checked below is sample (50, 25), inside this
  // block. The columns probed for palette colours, x = 4, 60, 150 and 196, are samples 2, 30, 75
  // and 98, all outside it.
  for (int j = 20; j < 30; ++j)
    for (int i = 40; i < 60; ++i) surface->GetMask()->Cell(i, j) = MASK_NOT_MEASURED;
  view.m_bShowNonMeasured = TRUE;
  MakeView(200, 100);
  QImage img = Grab(&view, "surface_pseudo_color");
  ASSERT_EQ(img.width(), 200);
  // Each pixel shows the palette colour of its sample's index in the cached image.
  for (int x : {4, 60, 150, 196}) EXPECT_TRUE(ShowsImageColour(view, img, x, 50)) << x;
  // The mask drops the top byte of the COLORREF, which is not part of the red, green and blue
  // values read from the picture.
  EXPECT_EQ(PixelOf(img, 100, 50), GetStandardColor(25) & 0xFFFFFF);
  // The black frame just outside the view rectangle's right and bottom edges, the sunken border.
  EXPECT_EQ(PixelOf(img, 0, 50), RGB(0, 0, 0));
  EXPECT_EQ(PixelOf(img, 1, 50), RGB(132, 132, 132));
}

TEST_F(SurfaceView, CanvasIsPaleYellowHatchedAroundTheSurface) {
  // The canvas is twice as wide as the 100 samples of the surface, which leaves free strips beside
  // it.
  view.SetCanvasSize(200, 50);
  MakeView(200, 100);
  QImage img = Grab(&view, "surface_canvas");
  int yellow = 0, black = 0;
  // The scan stays clear of the border and to the left of the surface. Finding at least one pixel
  // of each colour is enough, so the exact hatch pattern can change.
  for (int x = 3; x < 45; ++x)
    for (int y = 3; y < 97; ++y) {
      const COLORREF c = PixelOf(img, x, y);
      yellow += c == RGB(255, 255, 200);
      black += c == RGB(0, 0, 0);
    }
  EXPECT_GT(yellow, 0);
  EXPECT_GT(black, 0);
  EXPECT_TRUE(ShowsImageColour(view, img, 100, 50));
}

TEST_F(SurfaceView, MessageModeAndNoStudiablePaintGrey) {
  view.m_strMessage = u"The preview cannot be computed with these parameters";
  MakeView(160, 100);
  view.ShowMessage();
  QImage img = Grab(&view, "surface_message");
  EXPECT_EQ(PixelOf(img, 10, 10), RGB(192, 192, 192));
  // Taking the studiable away after the message must still leave a grey view, this time checked at
  // its centre.
  view.SetStudiable(nullptr, TRUE);
  img = Grab(&view);
  EXPECT_EQ(PixelOf(img, 80, 50), RGB(192, 192, 192));
}

TEST_F(SurfaceView, BinaryImagePaintsItsGrainColours) {
  auto grains = std::make_unique<CBinaryMatrix>(20, 20);
  // Each of the 20 cells covers 5 pixels, so cells 5 to 14 fill pixels 25 to 74: (50, 50) lies in
  // the grain and (10, 10), in cell 2, on the background.
  for (int j = 5; j < 15; ++j)
    for (int i = 5; i < 15; ++i) grains->At(i, j) = 1;
  grains->RecomputeZRange();
  MakeView(100, 100, grains.get());
  QImage img = Grab(&view, "surface_grains");
  EXPECT_EQ(PixelOf(img, 50, 50), GetStandardColor(11) & 0xFFFFFF);
  EXPECT_EQ(PixelOf(img, 10, 10), GetStandardColor(0) & 0xFFFFFF);
  // Three grains, two of them selected: both take the selected grain's colour.
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 4; ++i) {
      // Grain 2 fills the first corner, where pixel (8, 8) is in cell 1. Grain 3 fills the
      // opposite one, where pixel (90, 90) is in cell 18.
      grains->At(i, j) = 2;
      grains->At(16 + i, 16 + j) = 3;
    }
  view.m_bGrainSelection = TRUE;
  view.m_arrSelectedGrains = {1, 3};
  // The first Grab left a cached image, and writing to cells and fields directly does not replace
  // it, so it is dropped to have the new grains drawn.
  view.DiscardImage();
  img = Grab(&view, "surface_selected_grains");
  EXPECT_EQ(PixelOf(img, 50, 50), GetStandardColor(24) & 0xFFFFFF);
  EXPECT_EQ(PixelOf(img, 90, 90), GetStandardColor(24) & 0xFFFFFF);
  EXPECT_EQ(PixelOf(img, 8, 8), GetStandardColor(11) & 0xFFFFFF);
}

// Shapes edited on the surface and profile views through the host: handle, body and free-polygon
// drags, the cursor clip, what is invalidated, Backspace.
#include "Axis.h"
#include "Mask.h"
#include "ProfileView.h"
#include "RectangularSnake.h"
#include "SnakeClasses.h"
#include "SnakeDrawing.h"
#include "SurfaceViewWithSnake.h"
#include "ViewTestHost.h"

using namespace view_test;

namespace {

class ShapeViews : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    RegisterSnakeClasses();
    RegisterSnakeDrawing();
  }
  // The cursor clip is shared by the whole screen, so the rectangle in force before the test is
  // kept in screenClip. Tests compare Clip() with it to see whether a drag has confined the cursor
  // or let it go.
  void SetUp() override {
    ASSERT_TRUE(host.Make(300, 300));
    ::GetClipCursor(&screenClip);
    surface = MakeSurface(100, 100);
  }
  // A shape view of 216 x 216 at (10, 10): view rectangle (8, 8, 208, 208) after the 8-pixel margin.
  void MakeView(BOOL bFreeDrawing = FALSE) {
    ASSERT_TRUE(view.CreateWithSnakes(surface.get(), 10, 10, 226, 226, 1, 1, 0.0, 0.0, &host, 1000, bFreeDrawing));
    host.views.push_back(&view);
  }
  // x and y are in view coordinates. The view stands at (10, 10) in the host, so (50, 60) is sent
  // as (60, 70); a view placed elsewhere would need another offset.
  void Send(UINT msg, int x, int y, WPARAM flags = 0) { host.SendMessage(msg, flags, Pt(x + 10, y + 10)); }
  CRect Clip() const {
    CRect r;
    ::GetClipCursor(&r);
    return r;
  }

  // Members are destroyed from last to first, so the view goes while its surface, the host and the
  // palettes still exist. Keep it declared last.
  CDocumentPalettes palettes;
  CTestHost host;
  CRect screenClip;
  std::unique_ptr<CKXMatrix16> surface;
  CSurfaceViewWithSnake view;
};

}  // namespace

TEST_F(ShapeViews, SurfaceShapeViewGeometry) {
  EXPECT_TRUE(view.IsCreated());  // from construction
  MakeView();
  EXPECT_EQ(view.m_rcView, CRect(8, 8, 208, 208));
  // The 100 samples fill 200 pixels each way, which makes two pixels per sample.
  EXPECT_EQ(view.m_rcImage, view.m_rcView);
  // A refused command leaves the view without a shape.
  EXPECT_FALSE(view.CreateSnake(42205, TRUE));
  EXPECT_EQ(view.GetSnake(), nullptr);
  struct Case {
    UINT command;
    int kind;
  };
  const Case cases[] = {{ID_SNAKE_OBLIQUE_BAR, SNAKE_OBLIQUE_BAR}, {ID_SNAKE_HORIZONTAL, SNAKE_HORIZONTAL_SEGMENT},
                        {ID_SNAKE_VERTICAL, SNAKE_VERTICAL_SEGMENT}, {ID_SNAKE_OBLIQUE, SNAKE_OBLIQUE_SEGMENT},
                        {ID_SNAKE_FREE, SNAKE_FREE_POLYGON},         {ID_SNAKE_THREE_POINTS, SNAKE_THREE_POINTS},
                        {ID_SNAKE_RECTANGLE, SNAKE_RECTANGLE},       {ID_SNAKE_ELLIPSE, SNAKE_ELLIPSE},
                        {ID_SNAKE_CIRCLE, SNAKE_CIRCLE},
                        {ID_SNAKE_FREQUENCY_PORTION, SNAKE_FREQUENCY_PORTION},
                        {ID_SNAKE_OBLIQUE_BAND, SNAKE_OBLIQUE_BAND}};
  for (const Case& c : cases) {
    ASSERT_TRUE(view.CreateSnake(c.command, TRUE)) << c.command;
    EXPECT_EQ(view.GetSnake()->GetKind(), c.kind) << c.command;
    EXPECT_EQ(view.GetSnake()->GetLimits(), view.m_rcView) << c.command;
  }
}

TEST_F(ShapeViews, RectangleHandleAndBodyDrags) {
  MakeView();
  ASSERT_TRUE(view.CreateSnake(ID_SNAKE_RECTANGLE, TRUE));
  CSnake* s = view.GetSnake();
  Grab(&view, "surface_with_rectangle");
  // A copy, because the drag changes the buffer while the expected positions are counted from the
  // place of the press.
  const CPoint corner = s->GetDevicePointBuffer()[0];
  // A handle: the point follows the mouse.
  Send(WM_LBUTTONDOWN, corner.x, corner.y);
  // The drag mode is 2 for a handle, 1 for the body and 0 when nothing is dragged. The clip
  // differs from the saved one as long as the drag lasts.
  EXPECT_EQ(view.m_nDragMode, 2);
  EXPECT_NE(Clip(), screenClip);
  Send(WM_MOUSEMOVE, corner.x + 10, corner.y + 5);
  EXPECT_EQ(s->GetDevicePointBuffer()[0], CPoint(corner.x + 10, corner.y + 5));
  Send(WM_LBUTTONUP, corner.x + 10, corner.y + 5);
  EXPECT_EQ(view.m_nDragMode, 0);
  EXPECT_EQ(Clip(), screenClip);
  // The body (with Ctrl): every point moves by the mouse's move, and only the old and new bounds are
  // invalidated.
  const CRect before = s->GetBounds();
  const CPoint inside = before.CenterPoint();
  Send(WM_LBUTTONDOWN, inside.x, inside.y, MK_CONTROL);
  EXPECT_EQ(view.m_nDragMode, 1);
  // Paints whatever the press left invalid. Otherwise that area could be added to the update
  // rectangle read after the move, which would then be larger than the two bounds together.
  view.UpdateWindow();
  Send(WM_MOUSEMOVE, inside.x + 7, inside.y + 3, MK_CONTROL);
  CRect after = s->GetBounds();
  EXPECT_EQ(after, CRect(before.left + 7, before.top + 3, before.right + 7, before.bottom + 3));
  CRect update;
  view.GetUpdateRect(&update);
  CRect both;
  both.UnionRect(&before, &after);
  EXPECT_EQ(update, both);
  Send(WM_LBUTTONUP, inside.x + 7, inside.y + 3);
  EXPECT_EQ(Clip(), screenClip);
}

TEST_F(ShapeViews, EllipseIsReshapedNeverMovedByItsBody) {
  MakeView();
  ASSERT_TRUE(view.CreateSnake(ID_SNAKE_ELLIPSE, TRUE));
  const CRect before = view.GetSnake()->GetBounds();
  const CPoint c = before.CenterPoint();
  // The same press, at the centre with Ctrl, starts a body drag on a rectangle. Here it starts
  // none, so the move that follows has nothing to act on.
  Send(WM_LBUTTONDOWN, c.x, c.y, MK_CONTROL);
  EXPECT_EQ(view.m_nDragMode, 0);
  EXPECT_EQ(Clip(), screenClip);  // no drag: the cursor stays free
  Send(WM_MOUSEMOVE, c.x + 10, c.y, MK_CONTROL);
  Send(WM_LBUTTONUP, c.x + 10, c.y);
  EXPECT_EQ(view.GetSnake()->GetBounds(), before);
}

TEST_F(ShapeViews, FreePolygonGetsClampedPointsAndBackspaceWaitsForTheDrag) {
  struct Case {
    BOOL freeDrawing;
    CPoint press;
    bool added;
    CPoint stored;
  };
  // The bounds for points are the view rectangle (8, 8, 208, 208) grown by 3 pixels, so 5 to 211
  // each way. With free drawing x = 2 is stored as 5 and (250, 300) as (211, 211); without it x =
  // 3 is refused.
  const Case cases[] = {
      {FALSE, CPoint(50, 60), true, CPoint(50, 60)},
      {FALSE, CPoint(3, 60), false, CPoint()},         // outside the drag bounds: no point
      {TRUE, CPoint(2, 60), true, CPoint(5, 60)},      // free drawing: clamped into the inflated bounds
      {TRUE, CPoint(250, 300), true, CPoint(211, 211)},
  };
  for (const Case& c : cases) {
    CSurfaceViewWithSnake v;
    ASSERT_TRUE(v.CreateWithSnakes(surface.get(), 10, 10, 226, 226, 1, 1, 0.0, 0.0, &host, 1001, c.freeDrawing));
    host.views = {&v};
    ASSERT_TRUE(v.CreateSnake(ID_SNAKE_FREE, TRUE));
    // The view is 216 pixels high, so 215 is its last row, and a lower press is held to that row
    // on its way through the host.
    host.SendMessage(WM_LBUTTONDOWN, 0, Pt(c.press.x + 10, std::min<int>(c.press.y, 215) + 10));
    if (c.press.y > 215) {  // a press beyond the host's view: forward it directly
      // Ends whatever the held press began, so that the direct press starts from a released
      // button.
      v.OnLButtonUp(0, 0, 0);
      v.OnLButtonDown(0, c.press.x, c.press.y);
    }
    EXPECT_EQ(v.GetSnake()->GetPointCount(), c.added ? 1 : 0) << c.press.x;
    if (c.added) EXPECT_EQ(v.GetSnake()->GetDevicePointBuffer()[0], c.stored) << c.press.x;
    host.SendMessage(WM_LBUTTONUP, 0, Pt(60, 70));
  }
  // The list still holds the address of the loop's last view, which no longer exists, so it is
  // replaced before another message is sent.
  host.views = {&view};
  MakeView();
  ASSERT_TRUE(view.CreateSnake(ID_SNAKE_FREE, TRUE));
  Send(WM_LBUTTONDOWN, 40, 40);
  Send(WM_LBUTTONUP, 40, 40);
  Send(WM_LBUTTONDOWN, 100, 40);
  Send(WM_LBUTTONUP, 100, 40);
  Send(WM_LBUTTONDOWN, 100, 100);
  ASSERT_EQ(view.GetSnake()->GetPointCount(), 3);
  // Pressed on the last point's handle: a drag; Backspace removes nothing during it.
  Send(WM_LBUTTONUP, 100, 100);
  Send(WM_LBUTTONDOWN, 100, 100);
  ASSERT_EQ(view.m_nDragMode, 2);
  host.keyTarget = &view;
  host.SendMessage(WM_KEYDOWN, VK_BACK);
  EXPECT_EQ(view.GetSnake()->GetPointCount(), 3);
  EXPECT_FALSE(view.m_bPointRemoved);
  // The release ends the drag, and the same key then takes the count from 3 to 2.
  Send(WM_LBUTTONUP, 100, 100);
  host.SendMessage(WM_KEYDOWN, VK_BACK);
  EXPECT_EQ(view.GetSnake()->GetPointCount(), 2);
  EXPECT_TRUE(view.m_bPointRemoved);
}

TEST_F(ShapeViews, CursorClipReleasedWhenTheViewGoes) {
  // Made on the heap so that it can be deleted in mid-drag. No button release is sent, so
  // destroying the view has to give the clip back by itself.
  auto* v = new CSurfaceViewWithSnake;
  ASSERT_TRUE(v->CreateWithSnakes(surface.get(), 10, 10, 226, 226, 1, 1, 0.0, 0.0, &host, 1001, FALSE));
  host.views = {v};
  ASSERT_TRUE(v->CreateSnake(ID_SNAKE_RECTANGLE, TRUE));
  const CPoint corner = v->GetSnake()->GetDevicePointBuffer()[0];
  Send(WM_LBUTTONDOWN, corner.x, corner.y);
  EXPECT_NE(Clip(), screenClip);
  // The host has to drop both its pointers before the delete, because it goes on receiving
  // messages later in this test.
  host.views.clear();
  host.dragTarget = nullptr;
  delete v;
  EXPECT_EQ(Clip(), screenClip);
  // A press outside a closed shape starts nothing and clips nothing.
  MakeView();
  ASSERT_TRUE(view.CreateSnake(ID_SNAKE_RECTANGLE, TRUE));
  Send(WM_LBUTTONDOWN, 200, 200);
  EXPECT_EQ(Clip(), screenClip);
}

TEST_F(ShapeViews, MaskViewPaintsExcludedPointsInTheSecondPalette) {
  CSurfaceViewWithSnakeAndMask v;
  EXPECT_EQ(v.m_nPaletteSpan, 125);
  EXPECT_EQ(v.m_pSecondaryPalette, GetDefaultPhotoPalette());
  ASSERT_TRUE(v.CreateWithSnakes(surface.get(), 10, 10, 226, 226, 1, 1, 0.0, 0.0, &host, 1001, FALSE));
  auto* mask = new CMask(100, 100);
  mask->Fill(MASK_MEASURED);
  for (int j = 0; j < 100; ++j)
    for (int i = 50; i < 100; ++i) mask->Cell(i, j) = MASK_NOT_MEASURED;
  v.SetImageMask(mask);
  QImage img = Grab(&v, "surface_with_mask");
  ASSERT_NE(v.GetImage(), nullptr);
  // The returned colour table is an array the caller must free, hence the array form of
  // unique_ptr, which uses delete[].
  std::unique_ptr<RGBQUAD[]> table(v.GetImage()->GetColorTable());
  auto entry = [&](int i) { return RGB(table[i].rgbRed, table[i].rgbGreen, table[i].rgbBlue); };
  COLORREF first[125], second[125];
  GetDefaultPseudoColorPalette()->GetColours(125, first, 125, 0);
  GetDefaultPhotoPalette()->GetColours(125, second, 125, 0);
  // The table holds two palettes of 125 colours one after the other, so entry 135 is colour 135 -
  // 125 = 10 of the second. In the same way a pixel index below 125 marks a kept point and one
  // from 125 up an excluded point.
  EXPECT_EQ(entry(10), first[10]);
  EXPECT_EQ(entry(135), second[10]);
  // Left half kept, right half excluded: their pixels come from the two halves of the table.
  const BYTE left = *v.GetImage()->GetPixelAddress(10, 50), right = *v.GetImage()->GetPixelAddress(90, 50);
  EXPECT_LT(left, 125);
  EXPECT_GE(right, 125);
  EXPECT_EQ(PixelOf(img, 20, 100), entry(*v.GetImage()->GetPixelAddress((20 - 8) / 2, 49)));
  // Span rule of the two-half image.
  struct Case {
    int span, start;
    bool stored;
  };
  for (Case c : {Case{125, 10, true}, Case{100, -30, true}, Case{100, 0, false}}) {
    // Each case starts from a known pair, so that values left by the case before cannot pass for
    // this one's.
    v.m_nPaletteSpan = 125;
    v.m_nPaletteStart = 0;
    v.SetPaletteRange(c.span, c.start);
    EXPECT_EQ(v.m_nPaletteSpan == c.span && v.m_nPaletteStart == c.start, c.stored) << c.span << " " << c.start;
  }
}

// ---- profile views ---------------------------------------------------------------------------------

namespace {

// The left half of the profile stays within 0 to 99 and the right half within 200 to 299, which
// gives a clear step in the middle. For nx = 200, column 99 gets 3663 % 100 = 63 and column 100
// gets 0 + 200 = 200.
std::unique_ptr<CKXMatrix16> MakeProfile(int nx) {
  auto p = std::make_unique<CKXMatrix16>(nx, 1);
  for (int i = 0; i < nx; ++i) p->At(i, 0) = (i * 37) % 100 + (i < nx / 2 ? 0 : 200);
  p->RecomputeZRange();
  return p;
}

}  // namespace

TEST_F(ShapeViews, ProfileViewZoomWindowAndAxes) {
  auto profile = MakeProfile(200);
  profile->m_bXAbsolute = TRUE;
  profile->m_dXOffset = 10;
  CProfileView v;
  ASSERT_TRUE(v.Create(profile.get(), 10, 10, 290, 210, 1, 0.0, &host, 1001));
  EXPECT_TRUE(v.IsCreated());
  EXPECT_EQ(v.m_ZPrefs.m_nRangeMode, 2);
  struct Case {
    int n;
    double x;
    bool accepted;
  };
  // The first number divides the profile into equal windows and the second is the start as a
  // fraction. Four divisions from 0.75 end exactly at 1, while from 0.8 they would end at 1.05 and
  // are refused, as are zero divisions and a negative start.
  for (Case c : {Case{4, 0.75, true}, Case{4, 0.8, false}, Case{0, 0.0, false}, Case{2, -0.1, false}}) {
    v.SetZoomWindow(1, 0.0);
    v.SetZoomWindow(c.n, c.x);
    EXPECT_EQ(v.GetZoomDivisions() == c.n && v.m_dZoomStart == c.x, c.accepted) << c.n << " " << c.x;
  }
  v.SetZoomWindow(1, 0.0);
  v.PrepareAxes(profile.get());
  EXPECT_EQ(v.m_pXAxis->m_dMin, 10.0);
  EXPECT_DOUBLE_EQ(v.m_pXAxis->m_dMax, 10.0 + profile->GetXExtent());
  // A window of the first half of the columns shows half the extent.
  profile->m_nWindowLastColumn = 99;
  v.PrepareAxes(profile.get());
  EXPECT_DOUBLE_EQ(v.m_pXAxis->m_dMax, 10.0 + profile->GetXExtent() / 2);
  profile->m_nWindowLastColumn = 199;
  QImage img = Grab(&v, "profile_view");
  // Axes against the plot rectangle's left and bottom sides: the margins 50, 35, 30 and 30.
  int dark = 0;
  for (int y = 40; y < 160; ++y) dark += PixelOf(img, 50, y) != RGB(255, 255, 255);
  EXPECT_GT(dark, 100);
  EXPECT_EQ(PixelOf(img, 45, 20), RGB(255, 255, 255));
  v.SetStudiable(nullptr, TRUE, FALSE);
  img = Grab(&v);
  EXPECT_EQ(PixelOf(img, 140, 100), RGB(192, 192, 192));  // no studiable: blank
}

TEST_F(ShapeViews, ProfileShapeViewKeepsItsShapesAndDragsTheMainOne) {
  auto profile = MakeProfile(200);
  CProfileViewWithSnake v;
  ASSERT_TRUE(v.Create(profile.get(), 10, 10, 290, 210, 1, 0.0, &host, 1001));
  EXPECT_EQ(v.m_rcPlot, CRect(50, 35, 250, 170));
  ASSERT_EQ(v.GetSnakeCount(), 1);
  CSnake* main = v.GetMainSnake();
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(main->GetKind(), SNAKE_RECTANGLE_FIXED_HEIGHT);
  v.SetMainSnake(main);  // the same object: kept, not deleted
  EXPECT_EQ(v.GetMainSnake(), main);
  // With one shape the valid index is 0; an index on either side of it gives null rather than an
  // access out of range.
  EXPECT_EQ(v.GetSnake(1), nullptr);
  EXPECT_EQ(v.GetSnake(-1), nullptr);
  host.views = {&v};
  // The host hands over a plain CWnd, and the cast to CObjectView holds because the list contains
  // just this profile view. Put another kind of window in the list and the cast is no longer
  // valid.
  host.forwardOther = [](CWnd* w, UINT msg, UINT flags, CPoint p) {
    auto* pv = static_cast<CObjectView*>(w);
    if (msg == WM_LBUTTONDOWN) pv->OnMouseDown(flags, p.x, p.y);
    if (msg == WM_MOUSEMOVE) pv->OnMouseMove(flags, p.x, p.y);
    if (msg == WM_LBUTTONUP) pv->OnMouseUp(flags, p.x, p.y);
  };
  const CPoint handle = main->GetDevicePointBuffer()[0];
  Send(WM_LBUTTONDOWN, handle.x, handle.y);
  EXPECT_EQ(v.GetDragMode(), 2);
  EXPECT_NE(Clip(), screenClip);
  Send(WM_MOUSEMOVE, handle.x + 12, handle.y);
  Send(WM_LBUTTONUP, handle.x + 12, handle.y);
  EXPECT_EQ(v.GetDragMode(), 0);
  EXPECT_EQ(Clip(), screenClip);
  EXPECT_EQ(main->GetDevicePointBuffer()[0].x, handle.x + 12);
  Grab(&v, "profile_view_with_shape");
  // Replacing the shape cancels a drag in progress and releases the clip.
  Send(WM_LBUTTONDOWN, handle.x + 12, handle.y);
  // The drag in progress refers to the old shape, so it must end with the replacement. From here
  // on main points to the replaced shape and is not read again.
  v.SetMainSnake(new CRectangularSnakeWithFixedHeight(&v.m_rcPlot, 0, 0, 1, 1, CRealPoint(0, 0)));
  EXPECT_EQ(v.GetDragMode(), 0);
  EXPECT_EQ(Clip(), screenClip);
  // No button release was sent for the second press, so the host is made to forget the view by
  // hand before the view, a local, is destroyed.
  host.dragTarget = nullptr;
}

TEST_F(ShapeViews, MaskOverlayUnderTheProfile) {
  auto profile = MakeProfile(100);
  CProfileViewWithSnakeAndMask v;
  ASSERT_TRUE(v.Create(profile.get(), 10, 10, 290, 210, 1, 0.0, &host, 1001));
  auto* mask = new CMask(100, 1);
  mask->Fill(MASK_MEASURED);
  for (int i = 0; i < 50; ++i) mask->Cell(i, 0) = MASK_NOT_MEASURED;
  v.SetMask(mask);
  // Without a main shape nothing of it can cover the pixels read below.
  v.SetMainSnake(nullptr);
  QImage img = Grab(&v, "profile_view_with_mask");
  // The plot is 200 pixels wide from x = 50, so x = 60 is column 5, which is excluded, and x = 240
  // is column 95, which is kept.
  EXPECT_EQ(PixelOf(img, 60, 50), GetStandardColor(34) & 0xFFFFFF);  // excluded zone
  EXPECT_EQ(PixelOf(img, 240, 150), RGB(255, 255, 255));              // kept zone
  EXPECT_EQ(PixelOf(img, 20, 50), RGB(255, 255, 255));                // left margin
}

TEST_F(ShapeViews, SpectrumViewAxesAndBars) {
  auto spectrum = MakeProfile(5);
  CSpectrumProfileView v;
  ASSERT_TRUE(v.Create(spectrum.get(), 10, 10, 290, 210, 1, 0.0, &host, 1001));
  v.SetupAxes(spectrum.get());
  // The axis is centred on the middle sample: five samples give (5 - 1) / 2 = 2 on either side of
  // zero.
  EXPECT_EQ(v.m_pXAxis->m_dMin, -2.0);
  EXPECT_EQ(v.m_pXAxis->m_dMax, 2.0);
  EXPECT_EQ(v.m_ZPrefs.m_nDisplayType, 0);
  v.m_bDecibels = TRUE;
  // The axes take up the decibel flag when they are set up, so SetupAxes has to run again after it
  // changes.
  v.SetupAxes(spectrum.get());
  EXPECT_EQ(v.m_pZAxis->m_strUnit, CString(u"dBc"));
  EXPECT_EQ(v.m_pZAxis->m_dMax, 0.0);
  EXPECT_EQ(v.m_ZPrefs.m_nDisplayType, 1);
  v.m_bDecibels = FALSE;
  auto* mask = new CMask(5, 1);
  mask->Fill(MASK_MEASURED);
  mask->Cell(4, 0) = MASK_NOT_MEASURED;
  v.SetMask(mask);
  v.SetMainSnake(nullptr);
  QImage img = Grab(&v, "spectrum_view");
  int kept = 0, edited = 0;
  // The row lies near the bottom of the plot so that low bars are crossed too: MakeProfile(5)
  // gives the heights 0, 37, 274, 211 and 248, of which the last is the masked one.
  for (int x = 50; x < 250; ++x) {
    kept += PixelOf(img, x, 165) == (GetStandardColor(9) & 0xFFFFFF);
    edited += PixelOf(img, x, 165) == (GetStandardColor(32) & 0xFFFFFF);
  }
  EXPECT_GT(kept, 100);
  EXPECT_GT(edited, 10);
}

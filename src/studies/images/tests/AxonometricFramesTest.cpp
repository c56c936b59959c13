// The wire-mesh and continuous axonometric frames: rotation by ticks and drags, the gaps they start
// with, printing factors, pictures against their drawers, commands, settings, archives and the record
// handed to the frame that replaces them.
#include <gtest/gtest.h>

#include <cstring>

#include "AxonometricRecord.h"
#include "AxonometricReplacement.h"
#include "CmdUI.h"
#include "ContinuousAxonometric.h"
#include "ContinuousReserve.h"
#include "KXMenu.h"
#include "KXPalette.h"
#include "MessageBoxes.h"
#include "Preferences.h"
#include "ProfileAccess.h"
#include "StandardColors.h"
#include "WiredAxonometric.h"
#include "WiredReserve.h"
#include "ZAxisDisplayPrefs.h"
#include "images_fixture.h"
#include "resource.h"

using namespace images_test;

namespace {

// The class record of the named class in an archive: its schema is the WORD before the name's length.
Bytes WithClassSchema(Bytes b, const char* pszClass, UINT schema) {
  // The layout relied on is schema WORD, name length WORD, name, so with the name at i the schema
  // sits at i - 4 and the length at i - 2. The search starts at 4 to keep those reads inside the
  // buffer. The length must match too, so a longer class name that merely begins with pszClass is
  // passed over.
  const size_t n = std::strlen(pszClass);
  for (size_t i = 4; i + n <= b.size(); ++i) {
    if (std::memcmp(b.data() + i, pszClass, n) == 0 && b[i - 2] == n && b[i - 1] == 0) {
      // Low byte first, as the archive stores a WORD: schema 20 becomes 20, 0. Only the first
      // matching record is patched.
      b[i - 4] = static_cast<BYTE>(schema);
      b[i - 3] = static_cast<BYTE>(schema >> 8);
      return b;
    }
  }
  // A name that is not found fails the test but still returns the bytes unchanged, so the caller
  // goes on and may report a second failure from loading the old schema.
  ADD_FAILURE() << pszClass;
  return b;
}

}  // namespace

// Fixture that puts computed surfaces into the test document and builds frames on them. The
// position returned by Surface goes straight into NewFrame, and Draw then renders the frame into a
// Picture, which fills the frame's image cache that the tests inspect.
class AxonometricTest : public ImagesTest {
 protected:
  int Surface(int nx, int ny) {
    // The heights differ along i and j, and 20 * i adds a steady slope: at i = 59 it contributes
    // 1180, nearly twice the wave's amplitude of 600.
    return Add(NewSurface(nx, ny, [](int i, int j) { return 600 * std::sin(0.2 * i) * std::cos(0.15 * j) + 20 * i; }));
  }
  std::unique_ptr<CContinuousReserve> Continuous(int nx = 60, int ny = 50) {
    auto f = NewFrame<CContinuousReserve>(Surface(nx, ny));
    // Set by hand because the frame is not made here through NewContinuousReserve or Clone, the
    // two ways that the activation test expects to give an activatable frame.
    f->m_bActivatable = TRUE;
    return f;
  }
  std::unique_ptr<CWiredReserve> Wired(int nx = 60, int ny = 50) { return NewFrame<CWiredReserve>(Surface(nx, ny)); }
  // The frame drawn at 96 dpi on a white picture.
  template <class T>
  void Draw(T& f, Picture& p) {
    // The frame's own rectangle is used, so the Picture has to be large enough to hold it; a test
    // that needs a smaller one calls SetRect first.
    const CRect r = f.GetRect();
    f.DoDrawings(&p.dc, r.left, r.top, r.right, r.bottom);
  }
};

// ---- rotation ----

TEST(AxonometricRotation, TicksDragsAndSpeeds) {
  // A step that reaches or passes 360 lands on 0 and does not carry the rest over: 350 + 15 is 365
  // and gives 0, not 5. Each full turn therefore passes through 0 whatever the starting angle.
  struct Tick {
    int alpha, step, next;
  } ticks[] = {{345, 15, 0}, {350, 15, 0}, {330, 15, 345}, {0, 2, 2}, {355, 5, 0}};
  for (const Tick& t : ticks) EXPECT_EQ(t.next, C3DReserve::NextAlpha(t.alpha, t.step)) << t.alpha;

  // Alpha moves by 180 * dx / w and wraps, beta falls by 45 * dy / h and is clamped. Row two: 45 -
  // 180 = -135, plus 360 is 225. Row four: 30 - 90 = -60, cut to 0. In the last two rows one zero
  // extent leaves both angles as they were, even the one whose own extent is valid.
  struct Drag {
    int dx, dy, w, h, alpha, beta, alpha2, beta2;
  } drags[] = {
      {300, 0, 300, 100, 45, 30, 225, 30},   // the plot's width: half a turn
      {-300, 0, 300, 100, 45, 30, 225, 30},  // back past 0
      {0, 100, 300, 100, 45, 60, 45, 15},    // the plot's height down: 45 degrees lower
      {0, 200, 300, 100, 45, 30, 45, 0},     // never below 0
      {0, -400, 300, 100, 45, 30, 45, 90},   // nor above 90
      {300, 100, 0, 100, 45, 30, 45, 30},    // a plot without width turns nothing
      {300, 100, 300, 0, 45, 30, 45, 30},
  };
  for (const Drag& d : drags) {
    SCOPED_TRACE(d.dx * 1000 + d.dy);
    int a = d.alpha, b = d.beta;
    C3DReserve::DragAngles(d.dx, d.dy, d.w, d.h, a, b);
    EXPECT_EQ(d.alpha2, a);
    EXPECT_EQ(d.beta2, b);
  }

  // The period is ten times the step in these four rows, so larger surfaces turn at the same
  // overall rate with fewer and coarser pictures.
  struct Speed {
    int nx, ny, gap, step, period;
  } speeds[] = {{100, 100, 1, 2, 20}, {256, 256, 2, 5, 50}, {512, 512, 1, 10, 100}, {1024, 1024, 1, 15, 150}};
  for (const Speed& s : speeds) {
    int step = 0, period = 0;
    C3DReserve::ComputeRotationSpeed(s.nx, s.ny, s.gap, step, period);
    EXPECT_EQ(s.step, step) << s.nx;
    EXPECT_EQ(s.period, period) << s.nx;
  }
}

TEST_F(AxonometricTest, TimerTicksTurnOnlyWhileRotating) {
  auto f = Continuous();
  f->m_Alpha = 350;
  f->m_nRotationStep = 15;
  // Without rotation the tick is refused and the angle stays, so a timer message arriving late
  // cannot turn a frame that has stopped.
  EXPECT_FALSE(f->OnCommand(ID_VIEW_ANIMATION_TIMER));
  EXPECT_EQ(350, f->m_Alpha);
  EXPECT_TRUE(f->OnCommand(ID_PHOTO_ROTATE));
  EXPECT_EQ(1, CommandStateOf(*f, ID_PHOTO_ROTATE).check);
  // 350 + 15 passes 360, so the tick stops at 0 as NextAlpha does, and it asks for a recomputation
  // because the projection depends on the angle.
  f->OnCommand(ID_VIEW_ANIMATION_TIMER);
  EXPECT_EQ(0, f->m_Alpha);
  EXPECT_EQ(CReserve::REDRAW_RECOMPUTE, f->m_nRedrawState);
  // The first call ends the rotation and reports 1; the second finds nothing running and reports
  // 0.
  EXPECT_EQ(1, f->Deactivate());
  EXPECT_FALSE(f->m_bRotating);
  EXPECT_EQ(0, f->Deactivate());
}

TEST_F(AxonometricTest, DraggingLowersTheGapUntilReleaseAndAClickRecomputesNothing) {
  for (int rendering : {4, 5}) {
    SCOPED_TRACE(rendering);
    auto f = Continuous(300, 100);
    f->m_Rendering = rendering;
    Picture p(400, 320);
    // The drag needs a drawn picture first: HitTestPicture looks for a surface point in what has
    // been drawn.
    Draw(*f, p);
    ASSERT_TRUE(f->m_pImageCache);
    const CRect r = f->GetRect();
    // a point of the surface: an index of the heights
    CPoint on(-1, -1);
    // The scan runs down from the middle of the frame, and both loop conditions test on.x, so the
    // first hit ends them together. If no point is found, on.x stays -1 and the assertion below
    // stops the test.
    for (int y = r.top + r.Height() / 2; y < r.bottom && on.x < 0; ++y)
      for (int x = r.left; x < r.right && on.x < 0; ++x)
        if (f->HitTestPicture(x, y)) on = CPoint(x, y);
    ASSERT_GE(on.x, 0);
    f->OnLButtonDown(0, on.x, on.y);
    EXPECT_TRUE(f->m_bDragging);
    EXPECT_EQ(1, f->m_nDragDirection);
    // The coarser gap applies from the button press, before any movement: 6 in mode 5 and 4 in
    // mode 4. The release must bring back the gap of 1.
    EXPECT_EQ(rendering == 5 ? 6 : 4, f->m_MeshGap);
    const int alpha = f->m_Alpha;
    f->OnMouseMove(0, on.x + r.Width() / 4, on.y);
    EXPECT_NE(alpha, f->m_Alpha);
    f->OnLButtonUp(0, on.x + r.Width() / 4, on.y);
    EXPECT_EQ(1, f->m_MeshGap);
    EXPECT_EQ(CReserve::REDRAW_RECOMPUTE, f->m_nRedrawState);
    EXPECT_FALSE(f->m_bDragging);

    // This draw uses up the recomputation left by the drag. Without it the state would still be
    // REDRAW_RECOMPUTE and the click below could not be shown to ask for nothing.
    Draw(*f, p);
    f->OnLButtonDown(0, on.x, on.y);
    f->OnLButtonUp(0, on.x, on.y);
    EXPECT_EQ(CReserve::REDRAW_NONE, f->m_nRedrawState);
    EXPECT_EQ(1, f->m_MeshGap);
  }
}

// ---- construction, gaps and printing ----

TEST_F(AxonometricTest, GapsOfNewFramesAndAfterAResize) {
  // The gaps follow nx * ny / 16384, cut to 1..10: 262144 / 16384 = 16 is held at 10, 40000 /
  // 16384 = 2.4 gives 2, and 10000 is below one share, so 1.
  struct Case {
    int nx, ny, gap;
  } cases[] = {{512, 512, 10}, {100, 100, 1}, {200, 200, 2}};
  for (const Case& c : cases) EXPECT_EQ(c.gap, Wired(c.nx, c.ny)->m_MeshGap) << c.nx;

  auto f = Continuous(200, 100);
  EXPECT_EQ(1, f->m_MeshGap);
  // A new continuous frame starts at gap 1; drawing it in this redraw state chooses the gap again,
  // and the 200 x 100 surface then gets 4.
  f->m_nRedrawState = CReserve::REDRAW_NORMALISATION;
  Picture p(400, 320);
  Draw(*f, p);
  EXPECT_EQ(4, f->m_MeshGap);
  // a loaded frame keeps its gap
  auto w = Wired(512, 512);
  // A new frame on this surface gets 10, so the 3 found after InitReserve can only have come from
  // the archive.
  w->m_MeshGap = 3;
  auto back = Load<CWiredReserve>(Store(w.get()));
  // InitReserve needs the surface, so the loaded frame is pointed at the same bank position before
  // the call.
  back->m_nBankPosition = w->m_nBankPosition;
  ASSERT_TRUE(back->InitReserve());
  EXPECT_EQ(3, back->m_MeshGap);
  // a wire-mesh frame needs a surface
  auto none = std::make_unique<CWiredReserve>();
  none->m_pDocument = m_doc.get();
  EXPECT_FALSE(none->InitReserve());
}

TEST_F(AxonometricTest, ContrastAndIntensityPopups) {
  auto f = Continuous();
  f->m_Rendering = 5;
  // The rows build on one another, each pick changing one value and leaving the other. Intensity
  // fits 1.7 - 0.1 * item (item 7 gives 1.0) and contrast 0.5 * item (item 3 gives 1.5).
  struct Case {
    UINT popup;
    int item;
    double contrast, intensity;
  } cases[] = {{ID_SURFACE_INTENSITY, 7, 4.0, 1.0}, {ID_SURFACE_INTENSITY, 0, 4.0, 1.7},
               {ID_SURFACE_CONTRAST, 8, 4.0, 1.7}, {ID_SURFACE_CONTRAST, 3, 1.5, 1.7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    Pick(*f, c.popup, c.item);
    EXPECT_DOUBLE_EQ(c.contrast, f->m_dContrast);
    EXPECT_NEAR(c.intensity, f->m_dIntensity, 1e-12);
  }
  EXPECT_DOUBLE_EQ(1.0, CContinuousReserve::IntensityOfItem(7));
  EXPECT_FALSE(Pick(*f, ID_SURFACE_CONTRAST, 3));  // the same value again
  TCommandState s(ID_SURFACE_CONTRAST);
  // Contrast can be changed in mode 5 only; in mode 4 the same command must be greyed.
  f->m_Rendering = 4;
  f->OnUpdateCommandUI(&s);
  EXPECT_FALSE(s.enabled);
}

TEST(AxonometricPrinting, HighResolutionFactors) {
  // 600 dpi over the screen's 96 is 6.25, which gives 6 whole pixels; modes 0 and 1 take half of
  // that, 3.
  struct Wire {
    int mode, fx, fy;
  } wires[] = {{0, 3, 3}, {1, 3, 3}, {2, 6, 6}, {7, 6, 6}};
  for (const Wire& w : wires) {
    int fx = 0, fy = 0;
    BOOL halved = FALSE;
    CWiredReserve::HighResolutionFactors(600, 600, w.mode, fx, fy, halved);
    EXPECT_EQ(w.fx, fx) << w.mode;
    EXPECT_EQ(w.fy, fy) << w.mode;
  }
  // The continuous picture grows by at most 2, and less when its longer side would pass 1536. For
  // 200 x 900 the ratio is 1536 / 900 = 1.707, so the width is 341 and the height 1536, while the
  // whole factors drop to 1.
  struct Cont {
    int w, h, fx, fy, pw, ph;
  } conts[] = {{300, 200, 2, 2, 600, 400}, {1000, 500, 1, 1, 1536, 768}, {200, 900, 1, 1, 341, 1536}};
  for (const Cont& c : conts) {
    int fx = 0, fy = 0, pw = 0, ph = 0;
    CContinuousReserve::HighResolutionSize(600, 600, c.w, c.h, fx, fy, pw, ph);
    EXPECT_EQ(c.fx, fx) << c.w;
    EXPECT_EQ(c.fy, fy) << c.w;
    EXPECT_EQ(c.pw, pw) << c.w;
    EXPECT_EQ(c.ph, ph) << c.w;
  }
}

// ---- pictures ----

TEST_F(AxonometricTest, PicturesAreTheDrawersWithTheFramesEntries) {
  struct Case {
    bool wired;
    int mode;
    BOOL scale, grid;
    const char* name;
  } cases[] = {
      {true, 0, TRUE, TRUE, "axo_wired_mode0.png"},     {true, 1, TRUE, FALSE, "axo_wired_mode1.png"},
      {true, 2, FALSE, TRUE, "axo_wired_mode2.png"},    {true, 7, TRUE, TRUE, "axo_wired_mode7.png"},
      {false, 3, TRUE, TRUE, "axo_continuous_mode3_scale.png"},
      {false, 3, FALSE, FALSE, "axo_continuous_mode3.png"},
      {false, 4, TRUE, TRUE, "axo_continuous_mode4.png"}, {false, 5, FALSE, TRUE, "axo_continuous_mode5.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<C3DReserve> f;
    if (c.wired) f = Wired();
    else f = Continuous();
    f->m_Rendering = c.mode;
    f->m_WithScale = c.scale;
    f->m_bWithGridXYZ = c.grid;
    // The members above are set directly, not through commands, so the recomputation that a
    // command would request has to be asked for here.
    f->m_nRedrawState = CReserve::REDRAW_RECOMPUTE;
    Picture p(400, 320);
    Draw(*f, p);
    ASSERT_TRUE(f->m_pImageCache);
    p.Save(c.name);
    // the drawer's own bitmap at the frame's size
    const CRect r = f->GetRect();
    CRect plot;
    f->GetLayoutRect(&plot, r.left, r.top, r.right, r.bottom, 0, 1, FALSE);
    const auto* m = static_cast<const CKXMatrix16*>(f->GetNodeStudiable());
    std::unique_ptr<CDIB> expected;
    ASSERT_EQ(-1, f->m_nNormalizationMode);
    // For the 60 x 50 surface this is 50 / 60 = 0.83. It goes into both drawers, since a different
    // proportion would change the indices compared below.
    const double aspect = static_cast<double>(m->GetNy()) / m->GetNx();
    // Mode 2 of the wire-mesh frame is drawn by the continuous drawer, so it goes to the other
    // branch.
    if (c.wired && c.mode != 2) {
      CWiredAxonometric d;
      d.InitWired(m, f->m_Alpha, f->m_Beta, plot.Width(), plot.Height(), f->m_MeshGap);
      d.m_bWithScales = c.grid;
      d.m_dXScale = aspect;
      expected.reset(d.Render(nullptr, f->m_pZDisplay.get(), c.mode, f->m_BkColor, f->m_BkMeshColor));
    } else {
      CContinuousAxonometric d;
      // Only a continuous frame gives up part of its plot to the colour scale. The drawer must get
      // the reduced width, or the two bitmaps would differ in size.
      const int width = !c.wired && c.scale ? plot.Width() - f->m_nScaleStripWidth : plot.Width();
      d.InitContinuous(f->m_MeshGap, plot.Height(), m, f->m_Alpha, f->m_Beta, width);
      d.m_bWithScales = c.grid;
      d.m_nRenderingMode = c.mode;
      d.m_dXScale = aspect;
      // The cast is null for the wire-mesh frame in mode 2. That frame has no contrast or
      // intensity of its own, so 3.0 and 1.0 are passed, and its mesh colour takes the place of
      // the colour under the mesh.
      auto* cf = dynamic_cast<CContinuousReserve*>(f.get());
      expected.reset(cf ? d.Render(nullptr, f->m_pZDisplay.get(), f->m_BkColor, f->m_BkMeshColor, cf->m_dContrast,
                                   cf->m_dIntensity)
                        : d.Render(nullptr, f->m_pZDisplay.get(), f->m_BkColor, f->m_MeshColor, 3.0, 1.0));
    }
    ASSERT_TRUE(expected);
    // Only the indices are compared, because the frame writes its own colours into entries 250,
    // 253 and 254; these are checked one by one below.
    EXPECT_TRUE(SameIndices(*expected, *f->m_pImageCache));
    EXPECT_EQ(StandardRgb(f->m_BkColor), Entry(*f->m_pImageCache, 253));
    EXPECT_EQ(StandardRgb(f->m_LayoutColor), Entry(*f->m_pImageCache, 250));
    EXPECT_EQ(StandardRgb(c.wired && c.mode == 2 ? f->m_MeshColor : f->m_BkMeshColor), Entry(*f->m_pImageCache, 254));
    // anchors inside the picture, taken from the drawer
    if (c.grid) EXPECT_TRUE(f->m_ptZCaption.x > 0 && f->m_ptZCaption.x < 1000);
  }
}

TEST_F(AxonometricTest, ARecolourChangesOnlyTheReservedEntries) {
  auto f = Continuous();
  Picture p(400, 320);
  Draw(*f, p);
  ASSERT_TRUE(f->m_pImageCache);
  // A copy is needed because the frame's cached picture may be altered or replaced by the next
  // draw. Equal indices with a new entry 253 show that only the palette changed.
  const CDIB before(*f->m_pImageCache);
  f->m_bActivatable = TRUE;
  Pick(*f, ID_3D_BACKGROUND_COLOR, 12);
  EXPECT_EQ(1, f->m_nRedrawState);
  Draw(*f, p);
  EXPECT_TRUE(SameIndices(before, *f->m_pImageCache));
  EXPECT_EQ(StandardRgb(12), Entry(*f->m_pImageCache, 253));
  // the colour under the mesh ignores "no colour" and is saved for the replacement
  EXPECT_FALSE(Pick(*f, ID_3D_UNDER_MESH_COLOR, 7));
  EXPECT_TRUE(Pick(*f, ID_3D_UNDER_MESH_COLOR, 9));
  EXPECT_EQ(9, f->m_nSavedBkMeshColor);
}

// ---- commands and menus ----

TEST_F(AxonometricTest, ContinuousCommandsAndTheirStates) {
  auto f = Continuous();
  // One frame runs through all rows, so the state carries over: the gap of 1 set by the precise
  // calculation remains through the three mode changes, and the last row leaves mode 4 for the
  // checks that follow.
  struct Case {
    UINT id;
    int gap, mode;
  } cases[] = {{ID_3D_FAST_CALCULATION, 4, 4}, {ID_3D_PRECISE_CALCULATION, 1, 4}, {ID_3D_CONTINUOUS_SHADING, 1, 3},
               {ID_3D_TRUE_PHOTO, 1, 5}, {ID_3D_PSEUDO_PHOTO, 1, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_TRUE(f->OnCommand(c.id));
    EXPECT_EQ(c.gap, f->m_MeshGap);
    EXPECT_EQ(c.mode, f->m_Rendering);
    EXPECT_EQ(1, CommandStateOf(*f, c.id).check);
  }
  EXPECT_FALSE(CommandStateOf(*f, ID_STUDY_COLOR_SCALE).enabled);  // mode 4
  EXPECT_FALSE(CommandStateOf(*f, ID_3D_UNDER_MESH_COLOR).enabled);  // no mask
  // The colour scale is available in mode 3, so the mode has to change before the command can be
  // used.
  f->OnCommand(ID_3D_CONTINUOUS_SHADING);
  EXPECT_TRUE(CommandStateOf(*f, ID_STUDY_COLOR_SCALE).enabled);
  EXPECT_TRUE(f->OnCommand(ID_STUDY_COLOR_SCALE));
  EXPECT_TRUE(f->m_WithScale);
  // The shown scale takes 70 pixels on the right, and the minimum width below grows by the same
  // 70.
  int right = 0;
  f->GetMargins(nullptr, nullptr, &right, nullptr);
  EXPECT_EQ(70, right);
  EXPECT_TRUE(f->OnCommand(ID_3D_GRADUATIONS));
  EXPECT_EQ(1, CommandStateOf(*f, ID_3D_GRADUATIONS).check);
  EXPECT_EQ(350 + 70, f->GetMinWidth());
  // popups: a pick applies to the pending command; the same value changes nothing
  struct PickCase {
    UINT popup;
    int item;
    BOOL taken;
    int C3DReserve::*member;
    int value;
  } picks[] = {{ID_SURFACE_ALPHA, 12, TRUE, &C3DReserve::m_Alpha, 60}, {ID_SURFACE_ALPHA, 12, FALSE, &C3DReserve::m_Alpha, 60},
               {ID_SURFACE_BETA, 80, TRUE, &C3DReserve::m_Beta, 80}, {ID_3D_MESH_GAP, 2, TRUE, &C3DReserve::m_MeshGap, 3},
               {ID_3D_BULK_COLOR, 7, FALSE, &C3DReserve::m_LayoutColor, 3}};
  for (const PickCase& c : picks) {
    SCOPED_TRACE(c.item);
    EXPECT_EQ(c.taken, Pick(*f, c.popup, c.item));
    EXPECT_EQ(c.value, (*f).*c.member);
  }
  // a popup's item is checked at the current value
  f->m_nPendingFillInCommand = ID_SURFACE_BETA;
}

TEST_F(AxonometricTest, ContextMenusOfTheFrames) {
  auto f = Continuous();
  ASSERT_TRUE(f->BuildContextMenu());
  CKXMenu& m = *f->m_pMenu;
  // FindPosition gives a negative number for a missing command, so these three entries must be
  // absent from the continuous frame's menu.
  EXPECT_LT(m.FindPosition(ID_STUDY_PARAMETER_LIST), 0);
  EXPECT_LT(m.FindPosition(ID_3D_MESH_GAP), 0);
  EXPECT_LT(m.FindPosition(ID_3D_LINE_COLOR), 0);
  // Later positions are measured from an item found at run time, so entries added ahead of it do
  // not disturb them. Adding or removing one inside a group does, and the offsets must then
  // follow.
  const int palette = m.FindPosition(ID_STUDY_PALETTE);
  ASSERT_GE(palette, 0);
  EXPECT_EQ(palette + 2, m.FindPosition(ID_3D_BACKGROUND_COLOR));
  EXPECT_EQ(palette + 3, m.FindPosition(ID_3D_UNDER_MESH_COLOR));
  EXPECT_EQ(palette + 4, m.FindPosition(ID_3D_BULK_COLOR));
  const int beta = m.FindPosition(ID_SURFACE_BETA);
  EXPECT_EQ(m.FindPosition(ID_PHOTO_ROTATE) + 2, beta);
  EXPECT_EQ(beta + 2, m.FindPosition(ID_3D_FAST_CALCULATION));
  EXPECT_EQ(beta + 5, m.FindPosition(ID_3D_CONTINUOUS_SHADING));
  EXPECT_EQ(beta + 9, m.FindPosition(ID_SURFACE_CONTRAST));
  EXPECT_EQ(beta + 10, m.FindPosition(ID_SURFACE_INTENSITY));
  EXPECT_EQ(m.FindPosition(ID_3D_GRADUATIONS) + 1, m.FindPosition(ID_STUDY_COLOR_SCALE));
  auto w = Wired();
  ASSERT_TRUE(w->BuildContextMenu());
  EXPECT_GE(w->m_pMenu->FindPosition(ID_3D_MESH_GAP), 0);
  EXPECT_GE(w->m_pMenu->FindPosition(ID_3D_LINE_COLOR), 0);
}

TEST_F(AxonometricTest, OnlyNewAndCopiedContinuousFramesActivate) {
  auto w = Wired();
  EXPECT_FALSE(w->m_bActivatable);
  // The temporary unique_ptr owns the clone until the end of the statement, so the copy is freed
  // after its flag is read.
  EXPECT_FALSE(std::unique_ptr<CReserve>(w->Clone())->m_bActivatable);
  EXPECT_EQ(LoadStringById(IDS_3D_DEPRECATED_STUDY), w->GetTitle());
  std::unique_ptr<CReserve> made(NewContinuousReserve(nullptr, CRect(0, 0, 300, 200), 0));
  EXPECT_TRUE(made->m_bActivatable);
  auto c = Continuous();
  auto loaded = Load<CContinuousReserve>(Store(c.get()));
  ASSERT_TRUE(loaded);
  EXPECT_FALSE(loaded->m_bActivatable);
  // The flag is not simply copied: the loaded source has it off and its clone has it on.
  EXPECT_TRUE(std::unique_ptr<CReserve>(loaded->Clone())->m_bActivatable);
}

TEST_F(AxonometricTest, PaletteOfTheContinuousFrame) {
  auto c = Continuous();
  // A new continuous frame takes the document's second palette. The frame made further down finds
  // only one and falls back to index 0.
  EXPECT_EQ(m_doc->m_Palettes[1], c->m_pPalette);
  // one palette: the first instead of failing
  for (int k = 1; k < m_doc->m_Palettes.GetSize(); ++k) m_doc->m_Palettes[k] = nullptr;
  m_doc->m_Palettes.SetSize(1);
  auto one = NewFrame<CContinuousReserve>(Surface(30, 30));
  EXPECT_EQ(m_doc->m_Palettes[0], one->m_pPalette);
}

// ---- settings ----

TEST_F(AxonometricTest, SettingsWithoutTheGapLeaveTheFrame) {
  auto f = Wired();
  f->m_Alpha = 100;
  f->m_Beta = 70;
  f->m_BkMeshColor = 5;
  f->SaveSettings(FALSE, u"Memo");
  auto g = Wired();
  ASSERT_TRUE(g->LoadSettings(FALSE, u"Memo"));
  EXPECT_EQ(100, g->m_Alpha);
  EXPECT_EQ(70, g->m_Beta);
  EXPECT_EQ(5, g->m_BkMeshColor);
  // Loading settings also leaves a value of 3 in m_nForceRecompute, which callers can rely on
  // after a successful load.
  EXPECT_EQ(3, g->m_nForceRecompute);
  // values a document would refuse take their defaults, so that the frame saves and opens again
  const CString key = f->GetSettingsKey(FALSE, u"Memo");
  // Each value lies just outside or well beyond its range: gap 0, alpha below 0, beta above 90,
  // and colours past 40. Each is replaced separately, so one bad entry does not make the load
  // fail.
  for (auto [name, value] : {std::pair<const char16_t*, int>{u"m_MeshGap", 0}, {u"m_Alpha", -10}, {u"m_Beta", 95},
                             {u"m_BkColor", 41}, {u"m_BkMeshColor", 77}})
    ShellWriteProfileInt(key, name, value);
  auto odd = Wired();
  ASSERT_TRUE(odd->LoadSettings(FALSE, u"Memo"));
  EXPECT_EQ(1, odd->m_MeshGap);
  EXPECT_EQ(45, odd->m_Alpha);
  EXPECT_EQ(30, odd->m_Beta);
  EXPECT_EQ(29, odd->m_BkColor);
  EXPECT_EQ(0, odd->m_BkMeshColor);
  // The archive reader throws badIndex on such values, so this round trip fails if one of them got
  // through.
  ASSERT_TRUE(Load<CWiredReserve>(Store(odd.get())));
  // A gap of -1 counts as no stored settings: the load returns FALSE and the frame keeps its
  // starting angles. This differs from gap 0, which is corrected to 1.
  ShellWriteProfileInt(f->GetSettingsKey(FALSE, u"Memo"), u"m_MeshGap", -1);
  auto h = Wired();
  EXPECT_FALSE(h->LoadSettings(FALSE, u"Memo"));
  EXPECT_EQ(45, h->m_Alpha);
  EXPECT_EQ(30, h->m_Beta);
}

// ---- archives ----

TEST_F(AxonometricTest, ArchivesOfTheBaseSchemas) {
  auto f = Wired();
  f->m_Alpha = 120;
  f->m_Beta = 20;
  f->m_MeshGap = 2;
  f->m_Rendering = 7;
  f->m_bWithGridXYZ = TRUE;
  Bytes stored;
  auto back = StoreLoadStore<CWiredReserve>(*f, &stored);
  ASSERT_TRUE(back);
  EXPECT_EQ(7, back->m_Rendering);
  EXPECT_TRUE(back->m_bLoaded);
  // the base block: 10 fields and 64 bytes, then the wire-mesh frame's 64 bytes
  const Bytes base = Slice(stored, 0, stored.size() - 64 - 40 - 64);
  // In schema 20 the ninth number is a flag: 1 means normalisation -1 and the mode follows at
  // once, 0 means the normalisation is stored before the mode. Schema 19 has no flag, schema 4
  // lacks two colours as well, so the mesh colour is 0, and schema 1 stops after six numbers
  // without the 64 bytes.
  struct Case {
    UINT schema;
    Bytes block;
    int gap, norm, rendering, mesh;
  } cases[] = {
      {20, Join({Ints({120, 20, 3, 27, 0, 4, 3, 1, 1, 6}), Zeros(64)}), 3, -1, 6, 4},  // the base's mode
      {20, Join({Ints({120, 20, 3, 27, 0, 4, 3, 1, 0, 0, 6}), Zeros(64)}), 3, 0, 6, 4},
      {19, Join({Ints({120, 20, 3, 27, 0, 4, 3, 5, 0, 6}), Zeros(64)}), 3, 0, 6, 4},
      {4, Join({Ints({120, 20, 3, 27, 0, 1, 0, 6}), Zeros(64)}), 3, 0, 6, 0},
      {1, Ints({120, 20, 3, 27, 1, 0}), 3, 0, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.schema);
    // Only the base class's schema is patched; the derived frame keeps its current one, so its own
    // 64 bytes must still follow the block.
    auto loaded = Load<CWiredReserve>(WithClassSchema(Join({base, c.block, Zeros(64)}), "C3DReserve", c.schema));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(120, loaded->m_Alpha);
    EXPECT_EQ(3, loaded->m_MeshGap);
    EXPECT_EQ(3, loaded->m_nSavedMeshGap);
    EXPECT_EQ(c.norm, loaded->m_nNormalizationMode);
    EXPECT_EQ(c.rendering, loaded->m_Rendering);
    EXPECT_EQ(c.mesh, loaded->m_MeshColor);
    EXPECT_TRUE(loaded->m_bWithGridXYZ);  // 5 reads as 1
  }
  // Each block has one wrong number, in turn alpha, beta, gap, background colour and mesh colour.
  // The 128 zero bytes stand for the two trailing 64-byte areas.
  struct Bad {
    Bytes block;
  } bads[] = {
      {Ints({-5, 20, 3, 27, 0, 0, 3, 1, 1, 1})}, {Ints({120, -1, 3, 27, 0, 0, 3, 1, 1, 1})},
      {Ints({120, 20, 0, 27, 0, 0, 3, 1, 1, 1})}, {Ints({120, 20, 3, 41, 0, 0, 3, 1, 1, 1})},
      {Ints({120, 20, 3, 27, 0, 41, 3, 1, 1, 1})},
  };
  for (const Bad& b : bads)
    EXPECT_EQ(CArchiveException::badIndex, LoadCause(Join({base, b.block, Zeros(128)})));
}

TEST_F(AxonometricTest, ArchivesOfTheFramesOwnSchemas) {
  auto w = Wired();
  w->m_BkMeshColor = 9;
  const Bytes stored = Store(w.get());
  const Bytes head = Slice(stored, 0, stored.size() - 64);
  // In schema 1 the first number overrides the mode already read, 1 giving mode 0 and 0 giving
  // mode 1, and the second is the colour under the mesh. Schema 2 keeps only the colour. From
  // schema 3 the colour comes from the common part, hence 9.
  struct WireCase {
    UINT schema;
    Bytes tail;
    int rendering, under;
  } wires[] = {{1, Ints({1, 12}), 0, 12}, {1, Ints({0, 12}), 1, 12}, {2, Ints({12}), 1, 12}, {3, {}, 1, 9},
               {4, Zeros(64), 1, 9}};
  for (const WireCase& c : wires) {
    SCOPED_TRACE(c.schema);
    auto loaded = Load<CWiredReserve>(WithSchema(Join({head, c.tail}), c.schema));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(c.rendering, loaded->m_Rendering);
    EXPECT_EQ(c.under, loaded->m_BkMeshColor);
  }

  auto f = Continuous();
  f->m_dContrast = 2.5;
  f->m_dIntensity = 0.7;
  // a loaded frame is stored without its in-place activation: from then on the bytes stay
  const Bytes cstored = Store(Load<CContinuousReserve>(Store(f.get())).get());
  auto back = Load<CContinuousReserve>(cstored);
  ASSERT_TRUE(back);
  EXPECT_EQ(cstored, Store(back.get()));
  // The tail removed is two doubles, 16 bytes, and the 64 bytes after them. Schemas 1 and 2 have
  // no doubles, so their contrast is the default 4.0 and not the 2.5 set above.
  const Bytes chead = Slice(cstored, 0, cstored.size() - 16 - 64);
  struct ContCase {
    UINT schema;
    Bytes tail;
    double contrast;
  } conts[] = {{1, {}, 4.0}, {2, Zeros(64), 4.0}, {3, Join({Doubles({2.5, 0.7}), Zeros(64)}), 2.5}};
  for (const ContCase& c : conts) {
    SCOPED_TRACE(c.schema);
    auto loaded = Load<CContinuousReserve>(WithSchema(Join({chead, c.tail}), c.schema));
    ASSERT_TRUE(loaded);
    EXPECT_DOUBLE_EQ(c.contrast, loaded->m_dContrast);
  }
}

// ---- the record for the replacement ----

TEST(AxonometricRecord, SettingsOfTheReplacement) {
  TAxonometricView v;
  v.nBeta = 30;
  v.nMeshGap = 1;
  v.nAlpha = 120;
  v.nBkColor = 0;
  v.bWithGrid = TRUE;
  TAxonometricReplacement r = MakeAxonometricRecord(1, v);
  // The expected value is rounded to float first, since the field is a float and EXPECT_EQ allows
  // no difference.
  EXPECT_EQ(static_cast<float>(0.2608695652173913), r.fVerticalScale);
  EXPECT_EQ(0.5, r.dComplexity);
  EXPECT_TRUE(r.bHasZoom && r.bHasCamera && r.bHasComplexity);
  EXPECT_EQ(120.0f, r.fAngleZ);
  EXPECT_EQ(290.0f, r.fAngleX);
  EXPECT_TRUE(r.bShowRulers);
  EXPECT_TRUE(r.bShowBulk);
  // the font in the contrast colour of the background (6 on black)
  const COLORREF font = GetStandardColor(6);
  EXPECT_FLOAT_EQ(GetRValue(font) / 255.0f, r.fFontColor[0]);
  v.nBeta = 90;
  EXPECT_EQ(0.65f, MakeAxonometricRecord(1, v).fVerticalScale);

  // Kind 1 turns an unknown mode such as 9 into 1. In kind 2, modes 3 and 5 both give 10 and
  // differ only in the lighting flag.
  struct Mode {
    UINT kind;
    int in, out;
    BOOL lighting;
  } modes[] = {{1, 0, 0, FALSE}, {1, 1, 1, FALSE}, {1, 2, 11, FALSE}, {1, 6, 6, FALSE}, {1, 7, 5, FALSE},
               {1, 9, 1, FALSE}, {2, 3, 10, FALSE}, {2, 4, 7, FALSE}, {2, 5, 10, TRUE}};
  for (const Mode& m : modes) {
    v.nRendering = m.in;
    const TAxonometricReplacement c = MakeAxonometricRecord(m.kind, v);
    EXPECT_EQ(m.out, c.nRenderingMode) << m.kind << " " << m.in;
    EXPECT_EQ(m.lighting, c.bLighting) << m.kind << " " << m.in;
  }
  // Kind 2 leaves these four flags off, so complexity, vertical scale, zoom and camera are not
  // supplied by the record.
  const TAxonometricReplacement c = MakeAxonometricRecord(2, v);
  EXPECT_FALSE(c.bHasComplexity || c.bHasVerticalScale || c.bHasZoom || c.bHasCamera);
}

TEST_F(AxonometricTest, MakersNeedTheirClassInTheRegistry) {
  // no 3-D frame class here: the old frame stays
  auto f = Wired();
  EXPECT_EQ(nullptr, f->CreateReplacementReserve(f->GetRect(), f->m_nBankPosition, nullptr));
  // Static, so that the lambda can count without a capture; one with a capture would not convert
  // to a plain function pointer.
  static int s_made = 0;
  auto maker = [](const TAxonometricReplacement& r, CView*, const CRect& rect, int) -> CReserve* {
    ++s_made;
    auto* w = new CWiredReserve;
    w->SetRect(rect);
    w->m_Alpha = static_cast<int>(r.fAngleZ);
    return w;
  };
  RegisterAxonometricReplacement("CNoSuchFrame", maker);
  // A registered maker is not enough: the class name must also be known at run time. The maker is
  // not even called, as the count of 0 shows.
  EXPECT_EQ(nullptr, MakeAxonometricReplacement("CNoSuchFrame", TAxonometricReplacement(), nullptr, CRect(), 0));
  EXPECT_EQ(0, s_made);
  // The registry outlives this test, so each maker is taken out again by registering a null one.
  RegisterAxonometricReplacement("CNoSuchFrame", nullptr);
  RegisterAxonometricReplacement("CWiredReserve", maker);
  TAxonometricReplacement r;
  r.fAngleZ = 215;
  std::unique_ptr<CReserve> made(MakeAxonometricReplacement("CWiredReserve", r, nullptr, CRect(1, 2, 3, 4), 0));
  ASSERT_TRUE(made);
  EXPECT_EQ(215, static_cast<CWiredReserve&>(*made).m_Alpha);
  EXPECT_EQ(CRect(1, 2, 3, 4), made->GetRect());
  RegisterAxonometricReplacement("CWiredReserve", nullptr);
  EXPECT_FALSE(CanMakeAxonometricReplacement("CWiredReserve"));
}

namespace {
int g_old3DQuestions = 0;
int CountOld3DQuestion(const CString& text, UINT, UINT) {
  // Only the question about old 3-D studies is counted, but every box is answered with yes, so
  // opening the document never waits for a user.
  if (text == LoadStringById(IDS_DOCUMENT_OLD_3D_STUDIES)) ++g_old3DQuestions;
  return IDYES;
}
}  // namespace

TEST_F(AxonometricTest, WithoutTheNewFrameClassAnOldDocumentOpensWithoutTheQuestion) {
  auto w = Wired();
  auto c = Continuous();
  w->m_Alpha = 200;
  // release gives up the unique_ptr's hold, so the frame is not deleted a second time when the
  // test ends.
  m_doc->m_Reserves.AddTail(w.release());
  m_doc->m_Reserves.AddTail(c.release());
  const CString path = CString::FromUtf8((m_root / "old3d.qrl").string().c_str());
  ASSERT_TRUE(m_doc->OnSaveDocument(path));
  g_old3DQuestions = 0;
  PFN_MESSAGE_BOX previous = SetMessageBoxHook(&CountOld3DQuestion);
  CKXDocument back;
  const BOOL opened = back.OnOpenDocument(path);
  // The hook is put back before the first assertion, because a failing ASSERT leaves the function
  // at once and would keep the counter installed for later tests.
  SetMessageBoxHook(previous);
  ASSERT_TRUE(opened);
  EXPECT_EQ(0, g_old3DQuestions);
  ASSERT_EQ(2, back.m_Reserves.GetCount());
  auto* wired = dynamic_cast<CWiredReserve*>(back.m_Reserves.GetHead());
  ASSERT_TRUE(wired);
  EXPECT_EQ(200, wired->m_Alpha);
  EXPECT_TRUE(dynamic_cast<CContinuousReserve*>(back.m_Reserves.GetTail()));
  // No frame was replaced, so the freshly opened document must not ask to be saved.
  EXPECT_FALSE(back.IsModified());
}

TEST_F(AxonometricTest, HighResolutionPrintsAtThePrintersSizeAndTheScreenIsMadeAgain) {
  CPrintPrefs& prefs = GetPreferences().m_PrintPrefs;
  const BOOL before = prefs.m_bHiResBitmap;
  // At 600 dpi the ratio is 600 / 96 = 6.25, halved in mode 0; the continuous frame stops at 2,
  // and with the preference off the picture keeps its screen width.
  struct Case {
    bool wired;
    int mode;
    BOOL high;
    double scale;  // the printed picture's width over the screen plot's
  } cases[] = {{true, 0, TRUE, 6.25 / 2}, {true, 7, TRUE, 6.25}, {false, 4, TRUE, 2}, {true, 7, FALSE, 1},
               {false, 4, FALSE, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode * 10 + c.high);
    prefs.m_bHiResBitmap = c.high;
    std::unique_ptr<C3DReserve> f;
    if (c.wired) f = Wired(40, 30);
    else f = Continuous(40, 30);
    f->m_Rendering = c.mode;
    f->m_WithScale = FALSE;
    f->SetRect(CRect(0, 0, 200, 160));
    Picture screen(200, 160);
    Draw(*f, screen);
    ASSERT_TRUE(f->m_pImageCache);
    // Width and caption are noted now because the cache is a single picture, which the draw on the
    // 600 dpi page replaces.
    const int width = f->m_pImageCache->Width();
    const POINT anchor = f->m_ptZCaption;
    Picture page(200, 160, 600);
    Draw(*f, page);
    ASSERT_TRUE(f->m_pImageCache);
    // The tolerance of 2 pixels covers the rounding of a fractional factor to whole pixels.
    EXPECT_NEAR(c.scale * width, f->m_pImageCache->Width(), 2.0);
    // the print keeps the screen's captions, and the screen is made again afterwards
    EXPECT_EQ(anchor.x, f->m_ptZCaption.x);
    Draw(*f, screen);
    EXPECT_EQ(width, f->m_pImageCache->Width());
  }
  prefs.m_bHiResBitmap = before;
}

// The render context: mesh sizes, axes, normalisation, angles, animation, the wall mask, light picking,
// and drawings that fail or nest.
#include <gtest/gtest.h>

#include <cmath>

#include "AppGui.h"
#include "GLException.h"
#include "GLRenderContext.h"
#include "GLSceneElem.h"
#include "GLSceneFixture.h"
#include "GLTestKit.h"
#include "KXPalette.h"
#include "StandardColors.h"

namespace {

using namespace gl_scene_test;

// Drawing into bitmaps makes a plain GUI application when it comes first, and the window tests of this
// binary then cannot make their widgets: the widget application is made before any test.
class CWidgetApplicationFirst : public ::testing::Environment {
 public:
  void SetUp() override { QEnsureApplication(); }
};
// The initialiser runs before main, which is early enough to register. GoogleTest takes ownership
// of the object, so it must not be deleted here.
const ::testing::Environment* const g_pApplication = ::testing::AddGlobalTestEnvironment(new CWidgetApplicationFirst);

TEST(GLRenderContextSizes, MeshResolutionsFollowTheLevelOfDetail) {
  // Full sizes are the sample count times the detail, rounded and held between 32 and 2048.
  // Preview sizes are 0.35 of the full size, held between 20 and 512. For 1000 samples at 0.25
  // that is 250, then 87.5 rounded to 88; for 64 at 0.1 the 6.4 is raised to 32, and the preview's
  // 11.2 to 20.
  struct Case {
    int nx, ny;
    double detail;
    int fx, fy, px, py;
  } cases[] = {
      {100, 100, 0.5, 50, 50, 20, 20},       {10000, 10, 1, 2048, 32, 512, 20},
      {64, 64, 0.1, 32, 32, 20, 20},         {1000, 1000, 0.25, 250, 250, 88, 88},
      {4096, 4096, 1, 2048, 2048, 512, 512}, {99, 99, 0.5, 50, 50, 20, 20},  // 49.5 rounds up
      {1024, 1024, 1, 1024, 1024, 358, 358}, {300, 100, 1, 300, 100, 105, 35},  // 0.35 each way
  };
  for (const Case& c : cases) {
    int fx, fy, px, py;
    CGLRenderContext::FullResolution(c.nx, c.ny, c.detail, fx, fy);
    CGLRenderContext::PreviewResolution(c.nx, c.ny, c.detail, px, py);
    EXPECT_EQ(fx, c.fx) << c.nx << " x " << c.ny << " at " << c.detail;
    EXPECT_EQ(fy, c.fy) << c.nx << " x " << c.ny << " at " << c.detail;
    EXPECT_EQ(px, c.px) << c.nx << " x " << c.ny << " at " << c.detail;
    EXPECT_EQ(py, c.py) << c.nx << " x " << c.ny << " at " << c.detail;
  }
}

TEST(GLRenderContextSizes, GraduationStepsAndWholeAngles) {
  // The step is a tenth of the largest power of ten that fits in the length: 250 holds 100 and
  // gives 10, 0.8 holds 0.1 and gives 0.01. A length of 0 gives 0, not a logarithm of zero.
  const std::pair<float, float> steps[] = {{250, 10}, {0.8f, 0.01f}, {1000, 100}, {99, 1}, {0, 0}};
  for (auto [length, step] : steps) EXPECT_FLOAT_EQ(CGLRenderContext::GraduationStep(length), step) << length;
  // The fraction is cut off towards zero and the result wrapped to 1 to 360, so a full turn reads
  // 360 and not 0: -30.7 becomes -30 and then 330.
  const std::pair<float, float> angles[] = {{0, 360}, {-30.7f, 330}, {725, 5}, {360, 360}, {359.9f, 359}, {-360, 360}};
  for (auto [in, out] : angles) EXPECT_EQ(CGLRenderContext::WholeAngleZ(in), out) << in;
}

TEST(GLRenderContextSurface, BindingBuildsAxesMeshesAndNormalisation) {
  auto m = Plane(400, 200, 3, 1);
  CKXPalette palette;
  CGLRenderContext rc;
  const CZAxisDisplayPrefs prefs = PrefsOf(*m);
  rc.m_pZAxisPrefs = &prefs;
  // Set before the surface is bound, because binding builds both meshes at this level of detail.
  rc.m_dComplexity = 0.5;
  // A missing surface is refused and leaves the context unbound.
  EXPECT_FALSE(rc.SetStudiable(nullptr, &palette, nullptr, 0));
  EXPECT_EQ(rc.m_pStudiable, nullptr);
  ASSERT_TRUE(rc.SetStudiable(m.get(), &palette, nullptr, 0));
  EXPECT_FLOAT_EQ(rc.vScale[0], 1);
  // The longer side is scaled to 1 and the shorter one in proportion: 200 / 400 = 0.5.
  EXPECT_FLOAT_EQ(rc.vScale[1], 0.5f);
  EXPECT_FLOAT_EQ(rc.vScale[2], 0.1f);  // the exaggeration is never normalised
  EXPECT_FLOAT_EQ(rc.m_vBoxMargin[2], 0.025f);
  // 400 samples have 399 gaps between them, and a length of 399 gives graduations of 10.
  EXPECT_FLOAT_EQ(rc.m_AxisX.m_fLength, 399);
  EXPECT_FLOAT_EQ(rc.m_AxisX.m_fStep, 10);
  EXPECT_EQ(rc.GetFullElement()->surfaceMesh->nx, 200);
  EXPECT_EQ(rc.GetFullElement()->surfaceMesh->ny, 100);
  // 0.35 of the full mesh: 200 gives 70 and 100 gives 35.
  EXPECT_EQ(rc.GetPreviewElement()->surfaceMesh->nx, 70);
  EXPECT_EQ(rc.GetPreviewElement()->surfaceMesh->ny, 35);
  // The unit with the space before it makes three characters.
  EXPECT_TRUE(rc.m_AxisX.m_strLabel.Right(3) == u" µm");

  struct Norm {
    int mode;
    BOOL ok;
    // The cases build on each other. Mode -1 stretches both sides to 1, the unknown mode 5 is
    // refused and must leave that scale alone, and mode 0 brings the proportions back.
    float x, y;
  } norms[] = {{-1, TRUE, 1, 1}, {5, FALSE, 1, 1}, {0, TRUE, 1, 0.5f}};
  for (const Norm& n : norms) {
    EXPECT_EQ(rc.SetNormalisation(n.mode), n.ok) << n.mode;
    EXPECT_FLOAT_EQ(rc.vScale[0], n.x) << n.mode;
    EXPECT_FLOAT_EQ(rc.vScale[1], n.y) << n.mode;
  }

  // a new level of detail rebuilds both meshes at their new sizes
  rc.m_dComplexity = 0.25;
  // Raised by hand so that the check below can see the rebuild lower it.
  rc.m_bMoving = TRUE;
  ASSERT_TRUE(rc.UpdateMeshResolution());
  EXPECT_FALSE(rc.m_bMoving);
  EXPECT_EQ(rc.GetFullElement()->surfaceMesh->nx, 100);
  EXPECT_EQ(rc.GetPreviewElement()->surfaceMesh->nx, 35);
}

TEST(GLRenderContextSurface, FlatAndTinySurfaces) {
  auto flat = Plane(40, 40, 0, 0);
  CKXPalette palette;
  CGLRenderContext rc;
  const CZAxisDisplayPrefs prefs = PrefsOf(*flat);
  rc.m_pZAxisPrefs = &prefs;
  ASSERT_TRUE(rc.SetStudiable(flat.get(), &palette, nullptr, 0));
  for (const CGLAxisInfos* a : {&rc.m_AxisX, &rc.m_AxisY, &rc.m_AxisZ}) {
    // An extent of zero must give a zero length and step without a division by zero, while the
    // axis keeps its label.
    EXPECT_EQ(a->m_fLength, 0);
    EXPECT_EQ(a->m_fStep, 0);
    EXPECT_FALSE(a->m_strLabel.IsEmpty());
  }
  EXPECT_GT(rc.GetFullElement()->surfaceMesh->nx, 0);
  auto tiny = Plane(7, 12, 1, 1);
  CGLRenderContext other;
  // A surface of 7 by 12 samples is refused, and the context must not hold on to it.
  EXPECT_FALSE(other.SetStudiable(tiny.get(), &palette, nullptr, 0));
  EXPECT_EQ(other.m_pStudiable, nullptr);
}

TEST(GLRenderContextColours, FontColourRoundsHalvesDown) {
  CGLRenderContext rc;
  rc.m_FontColor[0] = 0.5f;          // 127.5 -> 127
  rc.m_FontColor[1] = 128.0f / 255;  // exact
  rc.m_FontColor[2] = 1;
  EXPECT_EQ(rc.GetFontColor(), RGB(127, 128, 255));
  // Set beforehand to show that SetFontColor changes the three colour channels and leaves the
  // fourth as it was.
  rc.m_FontColor[3] = 0.25f;
  rc.SetFontColor(RGB(10, 20, 30));
  EXPECT_FLOAT_EQ(rc.m_FontColor[0], 10.0f / 255);
  EXPECT_FLOAT_EQ(rc.m_FontColor[2], 30.0f / 255);
  EXPECT_FLOAT_EQ(rc.m_FontColor[3], 0.25f);
  // Far beyond either end, the level of detail stops at 0.1 and at 1.
  rc.ChangeComplexity(-5);
  EXPECT_DOUBLE_EQ(rc.m_dComplexity, 0.1);
  rc.ChangeComplexity(5);
  EXPECT_DOUBLE_EQ(rc.m_dComplexity, 1);
}

TEST(GLRenderContextAnimation, OrbitAdvancesTwoDegreesPer40MsAndRotationFoldsIntoAngleZ) {
  CGLRenderContext rc;
  rc.m_Light1.m_bEnabled = TRUE;
  // Times are passed in as milliseconds, so the test decides how much time goes by and needs no
  // clock.
  rc.SetRotationAnimation(TRUE, 1000);
  ASSERT_TRUE(rc.m_bAnimating);
  rc.AnimateAt(1000);  // the first call takes the last tick
  const double start = rc.m_dOrbitAngle;
  rc.AnimateAt(1020);  // under 40 ms: nothing
  EXPECT_DOUBLE_EQ(rc.m_dOrbitAngle, start);
  rc.AnimateAt(1040);
  EXPECT_NEAR(rc.m_dOrbitAngle, start + 2, 1e-9);
  // One more step makes 361, which has to wrap to 1.
  rc.m_dOrbitAngle = 359;
  rc.AnimateAt(1080);
  EXPECT_NEAR(rc.m_dOrbitAngle, 1, 1e-9);
  // half a second at 60 degrees per second: 30 degrees about Z
  rc.AnimateAt(1500);
  // The angle is counted from the start at 1000, not from the last tick: 500 ms make 30 degrees.
  // GL matrices are stored by columns, so a negative sine at index 1 means a turn of -30 degrees.
  EXPECT_NEAR(rc.m_AnimationMatrix[0], std::cos(M_PI / 6), 1e-9);
  EXPECT_NEAR(rc.m_AnimationMatrix[1], -std::sin(M_PI / 6), 1e-9);
  EXPECT_NEAR(rc.m_AnimationMatrix[4], std::sin(M_PI / 6), 1e-9);
  // Stopping adds the turn made so far to the stored angle, 50 - 30 = 20, and resets the animation
  // matrix to identity. The view therefore does not jump when the animation ends.
  rc.m_fAngleZ = 50;
  rc.SetRotationAnimation(FALSE, 1500);
  EXPECT_FALSE(rc.m_bAnimating);
  EXPECT_NEAR(rc.m_fAngleZ, 20, 1e-4);
  EXPECT_EQ(rc.m_AnimationMatrix[1], 0);
  EXPECT_EQ(rc.m_AnimationMatrix[0], 1);
}

// Stands in for the light dialog and plays a fixed user: it notes each light, switches it off and
// asks for the next one once. After the first visit the list holds one entry and bNext is true;
// after the second it is false, which ends the round.
class CCountingLightHost : public IGLDialogHost {
 public:
  INT_PTR EditLight(CGLSpotLight& light, int nIndex, BOOL& bNext) override {
    visited.push_back(nIndex);
    light.m_bEnabled = FALSE;  // the user switches every light off
    bNext = visited.size() < 2;
    return IDOK;
  }
  void ShowMaterialDialog(CGLRenderContext&, CWnd*) override {}
  BOOL ChooseFont(LOGFONTW&, COLORREF&, CWnd*) override { return FALSE; }
  std::vector<int> visited;
};

TEST(GLRenderContextLights, EditingBothLightsOffSwitchesLightZeroOn) {
  CCountingLightHost host;
  IGLDialogHost* previous = SetGLDialogHost(&host);
  CGLRenderContext rc;
  rc.EditLights();
  // The host is a local object, so the earlier one goes back before the test can end and leave a
  // dangling pointer.
  SetGLDialogHost(previous);
  EXPECT_EQ(host.visited, (std::vector<int>{0, 1}));
  EXPECT_EQ(rc.m_nSelectedLight, 1);
  // The dialog left both lights off, so it is EditLights that switches light 0 back on.
  EXPECT_TRUE(rc.m_Light0.m_bEnabled);
  EXPECT_FALSE(rc.m_Light1.m_bEnabled);
}

// ---- drawing (a current context)

constexpr int kW = 320, kH = 240;

// Gives each drawing test a bound context, a surface and a palette. The member order matters:
// destruction runs backwards, so the render context goes first, while the palette, the matrix, the
// preferences and the GL surface it uses still exist.
class GLRenderContextDrawing : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_Surface.Ok());
    m_pMatrix = PictureSurface();
    m_Prefs = PrefsOf(*m_pMatrix);
    m_Palette.AddControlPoint(0, 0, 0, 255);
    m_Palette.AddControlPoint(128, 0, 220, 0);
    m_Palette.AddControlPoint(255, 255, 40, 0);
    m_Rc.m_pZAxisPrefs = &m_Prefs;
    m_Rc.m_dComplexity = 1;
    // A failed assertion in SetUp keeps the test body from running, so the tests can take the
    // surface as bound.
    ASSERT_TRUE(m_Rc.SetStudiable(m_pMatrix.get(), &m_Palette, nullptr, 0));
  }
  CGLTestSurface m_Surface{kW, kH};
  std::unique_ptr<CKXMatrix16> m_pMatrix;
  CZAxisDisplayPrefs m_Prefs;
  CKXPalette m_Palette;
  CGLRenderContext m_Rc;
};

TEST_F(GLRenderContextDrawing, NoSurfaceDrawsTheBackgroundOnly) {
  CGLRenderContext empty;
  ASSERT_TRUE(empty.DrawScene(kW, kH, FALSE, 0, FALSE, FALSE, 0));
  const TGLPixels px = ReadPixelsToImage(0, 0, kW, kH);
  const COLORREF bk = GetStandardColor(empty.m_BkColor) & 0xFFFFFF;
  // A coarse grid of 7 rows by 8 columns is enough for a uniform picture, and the assertion stops
  // at the first wrong pixel.
  for (int y = 0; y < kH; y += 37)
    for (int x = 0; x < kW; x += 41) ASSERT_EQ(px.Colour(x, y), bk) << x << "," << y;
}

// The hook takes no arguments, so the tests steer it through these globals.
CGLRenderContext* g_pNested = nullptr;
BOOL g_bNestedResult = TRUE;
bool g_bFail = false;

// Called from within a drawing. It can start a second drawing there, and its return value says
// whether the running one is to fail.
bool NestOrFail() {
  if (g_pNested) {
    CGLRenderContext* rc = g_pNested;
    // Cleared before the nested call: if that drawing reached the hook as well, it would otherwise
    // nest again without end.
    g_pNested = nullptr;
    g_bNestedResult = rc->DrawScene(kW, kH, FALSE, 0, FALSE, FALSE, 0);
  }
  return g_bFail;
}

TEST_F(GLRenderContextDrawing, NestedAndFailedDrawingsReturnFalseAndUnwindTheirLevels) {
  QSetGLDrawFaultHook(NestOrFail);
  CGLRenderContext other;
  g_pNested = &other;
  EXPECT_TRUE(m_Rc.DrawScene(kW, kH, FALSE, 0, FALSE, FALSE, 0));
  // The variable starts as TRUE, so FALSE proves that the nested drawing was tried and refused,
  // while the outer one went on to succeed.
  EXPECT_FALSE(g_bNestedResult);

  GLint depthBefore = 0, depthAfter = 0;
  glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depthBefore);
  const int attribBefore = GLAttribGuard::GetDepth();
  g_bFail = true;
  // GL guarantees only 32 modelview levels. If each failed drawing left one behind, 40 of them
  // would overflow such a stack, and the depth compared below would differ in any case.
  for (int k = 0; k < 40; ++k) EXPECT_FALSE(m_Rc.DrawScene(kW, kH, FALSE, 0, FALSE, FALSE, 0));
  g_bFail = false;
  // Removed before the last drawing, which must succeed, and before other tests draw.
  QSetGLDrawFaultHook(nullptr);
  glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depthAfter);
  EXPECT_EQ(depthAfter, depthBefore);
  EXPECT_EQ(GLAttribGuard::GetDepth(), attribBefore);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  // the flag of the failed drawing is down again
  EXPECT_TRUE(m_Rc.DrawScene(kW, kH, FALSE, 0, FALSE, FALSE, 0));
}

TEST_F(GLRenderContextDrawing, WallMaskFollowsTheProjectedWindings) {
  // One turn about Z in each quadrant at the same tilt, then two other tilts, so that different
  // walls face the viewer.
  const float angles[][2] = {{-60, 50}, {-60, 140}, {-60, 230}, {-60, 320}, {-120, 50}, {60, 10}};
  for (const auto& a : angles) {
    m_Rc.m_fAngleX = a[0];
    m_Rc.m_fAngleZ = a[1];
    // The matrices used below are the ones this drawing leaves in the context, so it has to come
    // first.
    ASSERT_TRUE(m_Rc.DrawScene(kW, kH, FALSE, 0, FALSE, FALSE, 0));
    const CGLSurfaceMesh* mesh = m_Rc.GetFullElement()->surfaceMesh.Get();
    const float* o = mesh->boxOrigin;
    const float* s = mesh->boxSize;
    // the test's own projection of the box corners in window pixels
    const GLint viewport[4] = {0, 0, kW, kH};
    // Returns nothing and writes to a parameter because ASSERT_TRUE can only be used in a function
    // returning void.
    auto project = [&](double x, double y, double z, double* out) {
      ASSERT_TRUE(gluProject(x, y, z, m_Rc.m_ModelViewMatrix, m_Rc.m_ProjectionMatrix, viewport, &out[0], &out[1],
                             &out[2]));
    };
    // The cross product of the two edges that leave q, in window coordinates with y upwards. Its
    // sign gives the turning direction: p (1, 0), q (0, 0), r (0, 1) gives +1, and swapping p and
    // r gives -1.
    auto winding = [&](const double* p, const double* q, const double* r) {
      double pp[3], qq[3], rr[3];
      project(p[0], p[1], p[2], pp);
      project(q[0], q[1], q[2], qq);
      project(r[0], r[1], r[2], rr);
      return (pp[0] - qq[0]) * (rr[1] - qq[1]) - (pp[1] - qq[1]) * (rr[0] - qq[0]);
    };
    // Negative, so the extra corners lie below the floor by the box margin. Two floor corners and
    // one lowered corner span the plane of a wall.
    const double d = -m_Rc.m_vBoxMargin[2];
    const double A[3] = {o[0], o[1], o[2]}, P1[3] = {s[0], 0, o[2]}, P2[3] = {0, s[1], o[2]};
    const double C[3] = {s[0], s[1], o[2]};
    const double P1D[3] = {s[0], 0, o[2] + d}, P2D[3] = {0, s[1], o[2] + d}, CD[3] = {s[0], s[1], o[2] + d};
    // One bit per wall: 8 for A-P1, 4 for A-P2, 2 for P1-C and 1 for P2-C. The comparison
    // alternates because neighbouring walls are listed in opposite directions around the box.
    const int expected = (winding(A, P1, P1D) < 0) * 8 | (winding(A, P2, P2D) > 0) * 4 |
                         (winding(P1, C, CD) < 0) * 2 | (winding(P2, C, CD) > 0);
    BOOL below = FALSE;
    EXPECT_EQ(m_Rc.WallMask(o, s, below), expected) << a[0] << " " << a[1];
    // The floor triangle reverses its winding when it is seen from underneath.
    EXPECT_EQ(below, winding(A, P2, P1) < 0) << a[0] << " " << a[1];
  }
}

TEST_F(GLRenderContextDrawing, LightMarkersArePickedWithinSixPixels) {
  m_Rc.m_bLighting = TRUE;
  m_Rc.m_Light0.m_bEnabled = TRUE;
  m_Rc.m_Light0.m_bShowMarker = TRUE;
  m_Rc.m_Light0.m_vPosition[0] = 0;
  m_Rc.m_Light0.m_vPosition[1] = 0;
  m_Rc.m_Light0.m_vPosition[2] = -3;  // in front of the eye
  // where the marker lands on the window (light 0 stays fixed to the eye)
  double model[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // Drawn once beforehand because gluProject needs the projection matrix that DrawScene stores.
  ASSERT_TRUE(m_Rc.DrawScene(kW, kH, FALSE, 0, FALSE, FALSE, 0));
  const GLint viewport[4] = {0, 0, kW, kH};
  double wx, wy, wz;
  gluProject(0, 0, -3, model, m_Rc.m_ProjectionMatrix, viewport, &wx, &wy, &wz);
  // Mouse positions count from the top and GL window positions from the bottom, hence the flip.
  const int cx = static_cast<int>(std::lround(wx)), cy = kH - static_cast<int>(std::lround(wy));
  struct Case {
    int dx, dy;
    BOOL picked;
  } cases[] = {{0, 0, TRUE}, {5, 0, TRUE}, {0, -5, TRUE}, {3, 4, TRUE}, {6, 0, FALSE}, {5, 5, FALSE}, {40, 0, FALSE}};
  for (const Case& c : cases) {
    // Lowered before each case, or a hit would carry over to the next one.
    m_Rc.m_bDraggingLight = FALSE;
    m_Rc.m_ptMouse = {cx + c.dx, cy + c.dy};
    // Picking happens during the drawing, which compares the stored mouse position with the
    // marker.
    ASSERT_TRUE(m_Rc.DrawScene(kW, kH, FALSE, 0, FALSE, FALSE, 0));
    EXPECT_EQ(m_Rc.m_bDraggingLight, c.picked) << c.dx << "," << c.dy;
  }
  // without lighting nothing is picked
  m_Rc.m_bLighting = FALSE;
  m_Rc.m_bDraggingLight = FALSE;
  // Right on the marker, so only the lighting switch can prevent the pick.
  m_Rc.m_ptMouse = {cx, cy};
  ASSERT_TRUE(m_Rc.DrawScene(kW, kH, FALSE, 0, FALSE, FALSE, 0));
  EXPECT_FALSE(m_Rc.m_bDraggingLight);
}

TEST_F(GLRenderContextDrawing, PicturesOfTheModesDifferFromTheBackground) {
  struct Picture {
    int mode;
    BOOL lit, rulers;
    const char* name;
  } pictures[] = {{1, FALSE, FALSE, "rc_mode_1"},
                                {7, FALSE, TRUE, "rc_mode_7_rulers"},
                                {10, FALSE, FALSE, "rc_mode_10"},
                                {10, TRUE, TRUE, "rc_mode_10_lit"}};
  const COLORREF bk = GetStandardColor(m_Rc.m_BkColor) & 0xFFFFFF;
  for (const Picture& p : pictures) {
    m_Rc.m_nRenderingMode = p.mode;
    m_Rc.m_bLighting = p.lit;
    m_Rc.m_Light1.m_bEnabled = p.lit;
    m_Rc.m_bShowRulers = p.rulers;
    // The fields are written directly, so the request to set the state up again has to be raised
    // by hand; the drawing takes it down.
    m_Rc.m_bNeedsConfigure = TRUE;
    // A stronger relief than the default 0.1.
    m_Rc.vScale[2] = 0.3f;
    ASSERT_TRUE(m_Rc.DrawScene(kW, kH, FALSE, 0, FALSE, FALSE, 0)) << p.name;
    const TGLPixels px = ReadPixelsToImage(0, 0, kW, kH, p.name);
    // the centre shows the surface, the corners the background
    EXPECT_NE(px.Colour(kW / 2, kH / 2), bk) << p.name;
    EXPECT_EQ(px.Colour(1, 1), bk) << p.name;
    EXPECT_FALSE(m_Rc.m_bNeedsConfigure) << p.name;
  }
  // the drag preview draws the coarse mesh
  m_Rc.m_bMoving = TRUE;
  ASSERT_TRUE(m_Rc.DrawScene(kW, kH, FALSE, 0, FALSE, FALSE, 0));
  ReadPixelsToImage(0, 0, kW, kH, "rc_preview");
}

// A flat tilted surface of many samples, meshed (mode 1) in a small window: its lines are drawn apart
// enough for the fill between them to show, however the surface's samples crowd the pixels; sampled
// more finely than the pixels, every line drawn, the lines would cover the fill and beat into waves.
TEST_F(GLRenderContextDrawing, MeshLinesOfADenseFlatSurfaceLeaveTheFillBetweenThem) {
  // One surface has far fewer samples a side than the window's 320 by 240 pixels, the other has
  // more.
  for (const int n : {64, 400}) {
    std::unique_ptr<CKXMatrix16> dense = Plane(n, n, 3, 1);
    CGLRenderContext rc;
    rc.m_pZAxisPrefs = &m_Prefs;
    rc.m_dComplexity = 1;
    ASSERT_TRUE(rc.SetStudiable(dense.get(), &m_Palette, nullptr, 0));
    rc.m_nRenderingMode = 1;
    rc.m_BkMeshColor = rc.m_BkClMeshColor;  // as the meshed frame fills
    // Shading would vary the fill, and the pixels are compared with its exact colour below.
    rc.m_bLighting = FALSE;
    rc.m_bShowBulk = TRUE;  // the fill under the lines
    rc.m_bNeedsConfigure = TRUE;
    ASSERT_TRUE(rc.DrawScene(kW, kH, FALSE, 0, FALSE, FALSE, 0));
    const TGLPixels px = ReadPixelsToImage(0, 0, kW, kH, n == 64 ? "rc_mesh_64" : "rc_mesh_400");
    const COLORREF bk = GetStandardColor(rc.m_BkColor) & 0xFFFFFF;
    const COLORREF fill = GetStandardColor(rc.m_BkMeshColor) & 0xFFFFFF;
    long surface = 0, filled = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const COLORREF c = px.Colour(x, y);
        // Background pixels are left out, so the share is that of fill against fill and lines
        // together.
        if (c == bk) continue;
        ++surface;
        if (c == fill) ++filled;
      }
    // At least a twentieth of the window, 3840 pixels, must show the surface. This also keeps the
    // division below away from zero.
    ASSERT_GT(surface, kW * kH / 20) << n;
    const double share = double(filled) / surface;
    // The two limits work together: above 0.3 the lines have not swallowed the fill, below 0.9
    // there are still lines to be seen.
    EXPECT_GT(share, 0.3) << n << " samples a side: the fill shows on " << share << " of the surface";
    EXPECT_LT(share, 0.9) << n << " samples a side: the lines cover " << 1 - share << " of the surface";
    // Both line directions must skip samples at 400 a side; the 64-sample surface is free to draw
    // each line.
    for (CGLLineMesh* lines : {rc.GetFullElement()->xLinesMesh.Get(), rc.GetFullElement()->yLinesMesh.Get()})
      if (n == 400) EXPECT_GT(lines->lineStep, 1) << "every line of 400 drawn in " << kW << " x " << kH << " pixels";
  }
}

}  // namespace

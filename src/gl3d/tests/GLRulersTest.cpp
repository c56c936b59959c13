// The block under the surface: walls, bottom, corner lines, rulers and titles, checked through GL
// feedback mode (what is sent) and through pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "DC.h"
#include "GLFont.h"
#include "GLRulers.h"
#include "GLSceneElem.h"
#include "GLState.h"
#include "GLSceneFixture.h"
#include "GLSurfaceMesh.h"
#include "GLTestKit.h"
#include "GdiObject.h"

namespace {

using namespace gl_scene_test;

constexpr int kRulerSide = 256;

// One primitive the feedback buffer reported, in window coordinates.
struct TPrimitive {
  GLenum kind;  // GL_POLYGON_TOKEN, GL_LINE_TOKEN (resets counted as lines) or GL_POINT_TOKEN
  std::vector<std::array<float, 3>> points;
};

// Nothing is rasterised in feedback mode: GL transforms and clips the primitives and writes them
// to the buffer instead. The buffer has to be given before the mode is entered, and the count of
// values comes from the switch back to GL_RENDER.
template <class F>
std::vector<TPrimitive> FeedbackOf(F draw) {
  std::vector<GLfloat> buffer(1 << 16);
  glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D, buffer.data());
  glRenderMode(GL_FEEDBACK);
  draw();
  // A negative count means the buffer overflowed; the loop below then makes no turn and the caller
  // gets an empty list besides the failure.
  const GLint n = glRenderMode(GL_RENDER);
  EXPECT_GE(n, 0) << "feedback buffer too small";
  std::vector<TPrimitive> out;
  for (GLint i = 0; i < n;) {
    const GLenum token = GLenum(buffer[size_t(i++)]);
    // Reads count vertices of three floats and leaves i on the next token. A polygon of 4 corners
    // is the token, the number 4 and 12 coordinates, so i moves by 14 in all.
    auto take = [&](int count, GLenum kind) {
      TPrimitive p{kind, {}};
      for (int k = 0; k < count; ++k, i += 3) p.points.push_back({buffer[size_t(i)], buffer[size_t(i) + 1], buffer[size_t(i) + 2]});
      out.push_back(p);
    };
    if (token == GL_POLYGON_TOKEN) take(int(buffer[size_t(i++)]), GL_POLYGON_TOKEN);
    else if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN) take(2, GL_LINE_TOKEN);
    else if (token == GL_POINT_TOKEN) take(1, GL_POINT_TOKEN);
    else if (token == GL_PASS_THROUGH_TOKEN) ++i;
    else ++i;
  }
  return out;
}

size_t CountPrimitives(const std::vector<TPrimitive>& v, GLenum kind) {
  return size_t(std::count_if(v.begin(), v.end(), [kind](const TPrimitive& p) { return p.kind == kind; }));
}

class GLRulers : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(m_Surface.Ok()); }
  // The mesh of a plane on 8 x 8 points, a box of 7 x 7 x 1.4.
  void Build(CKXMatrix16& m) {
    const CZAxisDisplayPrefs prefs = PrefsOf(m);
    const float scale[3] = {1, 1, 0.2f};
    ASSERT_TRUE(m_Mesh.Build(&m, m.m_nx, m.m_ny, scale, &prefs, nullptr, FALSE, 0, 0, Palette()));
  }
  // Seen from the front (from -y): model x to the right, model z up, 20 pixels a unit.
  void FrontView() {
    glViewport(0, 0, 200, 200);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // 10 units over 200 pixels give the 20 pixels a unit, with window x = (x + 2) * 20 and window
    // y = (z + 2) * 20. Parts outside these bounds are clipped and would be missing from the
    // feedback.
    glOrtho(-2, 8, -2, 8, -20, 20);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // Maps model z to eye y and model -y to eye z, so the side with the smallest y is the nearest.
    glRotatef(-90, 1, 0, 0);
  }
  CGLTestSurface m_Surface{kRulerSide, kRulerSide};
  CGLSurfaceMesh m_Mesh;
  CGLAxisInfos m_X, m_Y, m_Z;
};

TEST_F(GLRulers, WallsSkipNonMeasuredPoints) {
  auto plane = Plane(8, 8, 20, 10);
  Build(*plane);
  FrontView();
  const size_t whole = CountPrimitives(FeedbackOf([&] { EXPECT_EQ(DrawBulkSides(&m_Mesh, 8, 0, 0), 0); }), GL_POLYGON_TOKEN);
  // Two counts of 0 would satisfy the ratio below.
  ASSERT_GT(whole, 0u);
  // The hole takes away the quads from column 2 to 3 and from 3 to 4. Comparing by cross products
  // leaves open how many polygons make a quad: one each gives 5 * 7 = 7 * 5, two each 10 * 7 = 14
  // * 5.
  MaskOut(*plane, {{3, 0}});
  Build(*plane);
  const size_t broken = CountPrimitives(FeedbackOf([&] { EXPECT_EQ(DrawBulkSides(&m_Mesh, 8, 0, 0), 0); }), GL_POLYGON_TOKEN);
  // 7 quads along the row; the hole at column 3 leaves 2 + 3
  EXPECT_EQ(broken * 7, whole * 5);
  // each edge flag draws its own wall; all four draw four
  const size_t all = CountPrimitives(FeedbackOf([&] { DrawBulkSides(&m_Mesh, 15, 0, 0); }), GL_POLYGON_TOKEN);
  EXPECT_GT(all, broken);
}

// The vertical segments hanging from the base edge (window y of z = origin), shorter than the band.
std::vector<std::pair<float, float>> HangingTicks(const std::vector<TPrimitive>& v, float baseY, float band) {
  std::vector<std::pair<float, float>> ticks;  // x, length
  for (const TPrimitive& p : v) {
    if (p.kind != GL_LINE_TOKEN) continue;
    const auto& a = p.points[0];
    const auto& b = p.points[1];
    if (std::fabs(a[0] - b[0]) > 1e-3f) continue;
    const float top = std::max(a[1], b[1]), bottom = std::min(a[1], b[1]);
    // A tick starts on the base line and goes down less than the whole band. This drops the sides
    // of the band, which are as long as it, and the corner lines, which rise from the base. With a
    // band of 10 pixels a line of 7.5 stays and one of 10 goes.
    if (std::fabs(top - baseY) > 1e-3f || top - bottom >= band * 0.99f || top - bottom < 1e-3f) continue;
    ticks.push_back({a[0], (top - bottom) / band});
  }
  std::sort(ticks.begin(), ticks.end());
  return ticks;
}

TEST_F(GLRulers, RulersCarryTheirTicksAtTheGraduation) {
  auto plane = Plane(8, 8, 20, 10);
  Build(*plane);
  FrontView();
  const float tick = 0.5f, band = tick * 20;  // pixels
  double base[3];
  const double origin[3] = {m_Mesh.boxOrigin[0], m_Mesh.boxOrigin[1], m_Mesh.boxOrigin[2]};
  // the window y of the base, as the view maps it
  GLdouble mv[16], pr[16];
  GLint vp[4];
  glGetDoublev(GL_MODELVIEW_MATRIX, mv);
  glGetDoublev(GL_PROJECTION_MATRIX, pr);
  glGetIntegerv(GL_VIEWPORT, vp);
  // The same matrices and viewport serve the feedback, so its window coordinates can be compared
  // with this point.
  gluProject(origin[0], origin[1], origin[2], mv, pr, vp, &base[0], &base[1], &base[2]);
  struct Case {
    float length, step;
    std::vector<float> fractions;
  };
  // Counted from 0, ticks 0 and 10 reach 3/4 of the band, tick 5 a half and the others a quarter.
  // A length of 7.5 in steps of 2.5 has 3 steps and 4 ticks; its last is a quarter long, since
  // being the last does not lengthen a tick.
  const Case cases[] = {
      {10, 1, {0.75f, 0.25f, 0.25f, 0.25f, 0.25f, 0.5f, 0.25f, 0.25f, 0.25f, 0.25f, 0.75f}},
      {7.5f, 2.5f, {0.75f, 0.25f, 0.25f, 0.25f}},
      {10, 0, {}},   // a step of 0: the band alone
      {0.5f, 1, {}},  // shorter than a step: no tick
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    m_X.m_fLength = c.length;
    m_X.m_fStep = c.step;
    // Both start at the opposite of what flag 8 should give, so the call has to write them.
    BOOL showsX = FALSE, showsY = TRUE;
    const auto drawn = FeedbackOf([&] {
      EXPECT_EQ(DrawRulers(&m_Mesh, 8, 0, 0, showsX, showsY, TRUE, tick, m_X, m_Y, m_Z, nullptr, nullptr), 0);
    });
    EXPECT_TRUE(showsX);
    EXPECT_FALSE(showsY);
    const auto ticks = HangingTicks(drawn, float(base[1]), band);
    // Has to stop here on a mismatch, as the loop indexes both lists. In the cases without ticks
    // the loop does not run, so size() - 1 is not evaluated for an empty list.
    ASSERT_EQ(ticks.size(), c.fractions.size());
    for (size_t i = 0; i < ticks.size(); ++i) {
      EXPECT_NEAR(ticks[i].second, c.fractions[i], 1e-4) << i;
      EXPECT_NEAR(ticks[i].first, base[0] + i * m_Mesh.boxSize[0] * 20.0 / (c.fractions.size() - 1), 1e-2) << i;
    }
    // the band: filled and outlined under the edge
    EXPECT_GE(CountPrimitives(drawn, GL_POLYGON_TOKEN), 1u);
  }
  // without graduations only the edge line (and the corner lines) are drawn
  BOOL showsX = FALSE, showsY = FALSE;
  const auto plain = FeedbackOf([&] { DrawRulers(&m_Mesh, 8, 0, 0, showsX, showsY, FALSE, tick, m_X, m_Y, m_Z, nullptr, nullptr); });
  EXPECT_TRUE(HangingTicks(plain, float(base[1]), band).empty());
}

TEST_F(GLRulers, CornerLinesStandOnMeasuredCornersOnly) {
  auto plane = Plane(8, 8, 20, 10);
  Build(*plane);
  FrontView();
  const float black[4] = {0, 0, 0, 1};
  struct Case {
    int flags;
    size_t lines;
  };
  // Neighbouring edges share a corner, which gets one line: flag 8 touches 2 corners, 8 and 4
  // together 3, all four edges 4.
  for (const Case& c : {Case{8, 2}, Case{8 | 4, 3}, Case{15, 4}, Case{0, 0}}) {
    EXPECT_EQ(CountPrimitives(FeedbackOf([&] { DrawCornerLines(&m_Mesh, c.flags, black); }), GL_LINE_TOKEN), c.lines) << c.flags;
  }
  // Takes away the left end of the edge of flag 8, so the one remaining line must be the right
  // one.
  MaskOut(*plane, {{0, 0}});
  Build(*plane);
  const auto lines = FeedbackOf([&] { DrawCornerLines(&m_Mesh, 8, black); });
  ASSERT_EQ(CountPrimitives(lines, GL_LINE_TOKEN), 1u);
  EXPECT_NEAR(lines[0].points[0][0], (m_Mesh.boxOrigin[0] + m_Mesh.boxSize[0] + 2) * 20, 1e-3);  // the last column
}

TEST_F(GLRulers, EdgeFlagsZeroDrawNothing) {
  auto plane = Plane(8, 8, 20, 10);
  Build(*plane);
  FrontView();
  glClearColor(0.2f, 0.3f, 0.4f, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  const TGLPixels before = ReadPixelsToImage(0, 0, kRulerSide, kRulerSide);
  // Real lengths, steps and a label, so that the flags alone keep the rulers from being drawn.
  m_X.m_fLength = m_Y.m_fLength = m_Z.m_fLength = 10;
  m_X.m_fStep = m_Y.m_fStep = m_Z.m_fStep = 1;
  m_X.m_strLabel = u"X";
  BOOL showsX = TRUE, showsY = TRUE;
  const auto drawn = FeedbackOf([&] {
    DrawBulkSides(&m_Mesh, 0, 0, 0);
    DrawRulers(&m_Mesh, 0, 0, 0, showsX, showsY, TRUE, 0.5f, m_X, m_Y, m_Z, nullptr, nullptr);
  });
  EXPECT_TRUE(drawn.empty());
  EXPECT_FALSE(showsX);
  EXPECT_FALSE(showsY);
  // Feedback mode writes no pixels, so the calls are repeated in render mode for the picture.
  DrawBulkSides(&m_Mesh, 0, 0, 0);
  DrawRulers(&m_Mesh, 0, 0, 0, showsX, showsY, TRUE, 0.5f, m_X, m_Y, m_Z, nullptr, nullptr);
  EXPECT_TRUE(ExpectSamePixels(ReadPixelsToImage(0, 0, kRulerSide, kRulerSide), before));
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GLRulers, TheBlockLooksAsItsPicturesForEachBackWall) {
  auto m = PictureSurface();
  SmartRef<CGLSurfaceSceneElem> elem(new CGLSurfaceSceneElem);
  const CZAxisDisplayPrefs prefs = PrefsOf(*m);
  const float scale[3] = {1, 1, 0.3f};
  ASSERT_TRUE(elem->surfaceMesh->Build(m.get(), 64, 64, scale, &prefs, nullptr, FALSE, 0, 0, Palette()));
  TGLSurfaceElemSettings settings;
  settings.mode = 2;  // the palette colours of the vertices
  ASSERT_TRUE(elem->Configure(settings));
  CGLSceneElemArray array;
  array.AddWithChildren(elem.Get());
  const CGLSurfaceMesh* mesh = elem->surfaceMesh.Get();
  CDC dc;
  dc.CreateCompatibleDC(nullptr);
  LOGFONT lf{};
  lf.lfHeight = 16;
  std::copy_n(u"Arial", 6, lf.lfFaceName);
  CGLBitmapFont font;
  ASSERT_TRUE(CreateFontFromLogFont(lf, font, &dc));
  m_X.m_strLabel = u"64 \u00b5m";
  m_Y.m_strLabel = u"64 \u00b5m";
  m_Z.m_strLabel = u"4.1 \u00b5m";
  m_X.m_fLength = m_Y.m_fLength = 64;
  m_X.m_fStep = m_Y.m_fStep = 4;
  m_Z.m_fLength = 4.1f;
  m_Z.m_fStep = 0.5f;
  const float black[4] = {0, 0, 0, 1};
  // the edges facing the viewer carry the rulers; the walls behind them show the block's depth
  struct Case {
    int flags;
    float turn;
  };
  // 12, 10, 5 and 3 are the four pairs of edges that meet in a corner; each turn brings its pair
  // to the front.
  for (const Case& c : {Case{12, -30}, Case{10, 30}, Case{5, -150}, Case{3, 150}}) {
    ResetGLState();
    DisableClientArrays();
    glViewport(0, 0, kRulerSide, kRulerSide);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-0.95, 0.95, -0.95, 0.95, -10, 10);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glRotatef(-60, 1, 0, 0);
    glRotatef(c.turn, 0, 0, 1);
    // Vertices meet the last call first: they are moved, then turned about z, then tilted.
    glTranslatef(-0.5f, -0.5f, -0.15f);
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    DrawSceneElements(array, FALSE);
    BOOL showsX = FALSE, showsY = FALSE;
    EXPECT_EQ(DrawBulkSides(mesh, c.flags, 3, 0), 0);
    EXPECT_EQ(DrawRulers(mesh, c.flags, 0, 3, showsX, showsY, TRUE, 0.04f, m_X, m_Y, m_Z, &font, black), 0);
    const std::string name = "bulk_rulers_" + std::to_string(c.flags);
    const TGLPixels picture = ReadPixelsToImage(0, 0, kRulerSide, kRulerSide, name.c_str());
    // getenv may give null, from which a std::string cannot be made, hence the test before use.
    const std::string reference = std::string(std::getenv("Q_TESTDATA") ? std::getenv("Q_TESTDATA") : ".") + "/" + name + ".png";
    EXPECT_TRUE(ExpectNearPixels(picture, LoadPixelsFromFile(reference.c_str()), 8, 0.02)) << name;
  }
}

}  // namespace

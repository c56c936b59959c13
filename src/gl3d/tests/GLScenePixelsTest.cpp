// Pictures of a surface element in every rendering mode: each equals what plain GL calls draw from the
// same arrays with the state of that mode, through display lists as directly; filled surfaces hide the
// lines behind them; the lit modes match reference pictures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "GLSceneElem.h"
#include "GLSceneFixture.h"
#include "GLSimpleShader.h"
#include "GLState.h"
#include "GLTestKit.h"
#include "GLTexture.h"

namespace {

using namespace gl_scene_test;

constexpr int kSide = 256;
const float kLineColour[4] = {0, 0, 0, 1};
const float kFillColour[4] = {0.9f, 0.85f, 0.6f, 1};

// fill and lit are switches of the element; direction picks the line family in modes 0 and 5,
// which draw only one.
struct TPicture {
  int mode;
  BOOL fill, lit;
  int direction;
  // {0, TRUE, FALSE, 0} is mesh_mode_0_fill_y. The lit test looks for its reference files by these
  // names, so a change here needs the files renamed.
  std::string Name() const {
    return "mesh_mode_" + std::to_string(mode) + (fill ? "_fill" : "") + (lit ? "_lit" : "") +
           (direction == 0 ? "_y" : "");
  }
};

// Draw goes through the element and its shaders, DrawByHand through plain GL calls. Both start
// from BeginFrame and use the same mesh arrays, so a difference comes from the GL state or the
// draw calls alone.
class SurfacePictures : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_Surface.Ok());
    m_pMatrix = PictureSurface();
    m_Elem = new CGLSurfaceSceneElem;
    const CZAxisDisplayPrefs prefs = PrefsOf(*m_pMatrix);
    const float scale[3] = {1, 1, 0.3f};
    ASSERT_TRUE(m_Elem->surfaceMesh->Build(m_pMatrix.get(), 64, 64, scale, &prefs, nullptr, FALSE, 0, 0, Palette()));
    // stripes with see-through texels, for the alpha test of the texture modes
    m_Texture.Resize(64, 64, {});
    // Blue is 220 or 60 in squares of 8 texels, and the alpha is 0 where the two square numbers
    // add up to a multiple of 5. Texel (16, 24) lies in square (2, 3): blue 220, but see-through.
    // Red goes up to 229 and green down to 74, inside a byte.
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x)
        m_Texture.At(x, y) = {BYTE(40 + 3 * x), BYTE(200 - 2 * y), BYTE((x / 8 + y / 8) % 2 ? 220 : 60),
                              BYTE((x / 8 + y / 8) % 5 == 0 ? 0 : 255)};
    m_Array.AddWithChildren(m_Elem.Get());
  }

  TGLSurfaceElemSettings SettingsOf(const TPicture& p) {
    TGLSurfaceElemSettings s;
    s.mode = p.mode;
    s.fillSurface = p.fill;
    s.lighting = p.lit;
    s.lineDirection = p.direction;
    s.pointSize = 3;
    std::copy(kLineColour, kLineColour + 4, s.lineColour);
    std::copy(kFillColour, kFillColour + 4, s.fillColour);
    s.customShader = &m_Custom;
    return s;
  }

  // The fixed camera, a cleared frame, the light of the lit pictures and the bound texture.
  void BeginFrame(BOOL bLit, float fTilt = -55) {
    ResetGLState();
    DisableClientArrays();
    glViewport(0, 0, kSide, kSide);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-0.85, 0.85, -0.85, 0.85, -10, 10);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glRotatef(fTilt, 1, 0, 0);
    glRotatef(-30, 0, 0, 1);
    glTranslatef(-0.5f, -0.5f, -0.15f);
    glClearColor(0.2f, 0.3f, 0.4f, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (bLit) {
      const GLfloat position[4] = {0.3f, -0.5f, 1, 0}, diffuse[4] = {0.8f, 0.8f, 0.8f, 1}, ambient[4] = {0.2f, 0.2f, 0.2f, 1};
      // GL transforms the position with the modelview matrix in force at this call, so the light
      // is set after the camera and stays fixed to the model. A fourth component of 0 makes it a
      // direction.
      glLightfv(GL_LIGHT0, GL_POSITION, position);
      glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
      glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
      glEnable(GL_LIGHT0);
      glEnable(GL_LIGHTING);
    }
    ASSERT_EQ(m_Texture.Bind(0, GL_RGBA, 0), 0u);
  }

  TGLPixels Draw(const TPicture& p, const char* pszName = nullptr) {
    BeginFrame(p.lit);
    EXPECT_TRUE(m_Elem->Configure(SettingsOf(p)));
    DrawSceneElements(m_Array, FALSE);
    glFinish();
    return ReadPixelsToImage(0, 0, kSide, kSide, pszName);
  }

  // The same picture with plain GL calls and the state each mode is meant to have.
  TGLPixels DrawByHand(const TPicture& p) {
    BeginFrame(p.lit);
    const CGLSurfaceMesh& mesh = *m_Elem->surfaceMesh;
    const int mode = p.mode;
    // In these modes the surface is only a filler behind the lines and is drawn just when fill is
    // set.
    const bool lineMode = mode == 0 || mode == 1 || mode == 5 || mode == 6;
    const bool drawn = lineMode ? p.fill : true;
    // Group -1 is drawn always, group 0 only together with the surface pass, other groups not at
    // all. The line meshes pass false and so draw group -1 alone.
    auto drawPolygons = [](const CGLMesh& m, bool bSurfaceRunsToo) {
      for (const CGLPolygon& q : m.polygons)
        if (q.group == -1 || (bSurfaceRunsToo && q.group == 0))
          glDrawElements(q.mode, q.count, GL_UNSIGNED_INT, m.indices.data() + q.first);
    };
    if (drawn) {
      // Both stacks are needed: enables, depth and colour are server state, the array pointers
      // client state. Popping them lets the line meshes start from the frame's state again.
      glPushAttrib(GL_ALL_ATTRIB_BITS);
      glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
      glDisable(GL_ALPHA_TEST);
      glDisable(GL_AUTO_NORMAL);
      glEnable(GL_DITHER);
      glEnable(GL_POLYGON_SMOOTH);
      glDisable(GL_NORMALIZE);
      glEnable(GL_DEPTH_TEST);
      glDepthRange(0.001, 1);
      glDepthFunc(GL_LEQUAL);
      glFrontFace(GL_CCW);
      glCullFace(GL_BACK);
      if (mode == 9) {  // the user's shader: colours and vertices, no culling
        glDisable(GL_CULL_FACE);
        glDisable(GL_TEXTURE_2D);
        glColor4f(0.5f, 0.5f, 0.5f, 1);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
        const GLfloat one[4] = {1, 1, 1, 1}, none[4] = {0, 0, 0, 1};
        glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 0);
        glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, one);
        glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, one);
        glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, none);
        glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, none);
        glEnableClientState(GL_COLOR_ARRAY);
        glColorPointer(4, GL_UNSIGNED_BYTE, 0, mesh.buffers.m_Colors.data());
        glEnableClientState(GL_VERTEX_ARRAY);
        glVertexPointer(3, GL_FLOAT, 0, mesh.buffers.m_Vertices.data());
      } else {
        const bool textured = mode == 7 || mode == 10 || mode == 11 || mode == 12;
        mode == 4 || mode == 8 ? glEnable(GL_CULL_FACE) : glDisable(GL_CULL_FACE);
        textured ? glEnable(GL_TEXTURE_2D) : glDisable(GL_TEXTURE_2D);
        // Texels with an alpha of 0.1 or less are dropped whole, writing neither colour nor depth.
        textured ? glEnable(GL_ALPHA_TEST) : glDisable(GL_ALPHA_TEST);
        glAlphaFunc(GL_GREATER, 0.1f);
        const GLfloat white[4] = {1, 1, 1, 1};
        glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, white);
        // GL_REPLACE takes the texel alone and would throw the light away; GL_MODULATE multiplies
        // it with the lit colour.
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, p.lit ? GL_MODULATE : GL_REPLACE);
        if (p.lit && mode != 4 && mode != 8) {
          const GLfloat one[4] = {1, 1, 1, 1}, none[4] = {0, 0, 0, 1};
          if (lineMode) {
            // The tracked parameters are chosen before tracking is switched on, because the enable
            // copies the current colour at once. While it is on, the ambient and diffuse values
            // given below have no effect, and the fill colour set by glColor4fv is what gets lit.
            glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
            glEnable(GL_COLOR_MATERIAL);
          }
          glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 0);
          glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, one);
          glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, one);
          glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, none);
          glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, none);
        }
        glEnableClientState(GL_VERTEX_ARRAY);
        glVertexPointer(3, GL_FLOAT, 0, mesh.buffers.m_Vertices.data());
        if (p.lit) {
          glEnableClientState(GL_NORMAL_ARRAY);
          glNormalPointer(GL_FLOAT, 0, mesh.buffers.m_Normals.data());
        }
        glColor4fv(lineMode ? kFillColour : kLineColour);
        // Points stay unlit even in the lit picture, and the size is the pointSize of SettingsOf.
        if (mode == 4) {
          glDisable(GL_LIGHTING);
          glPointSize(3);
        }
        if (mode == 2 || mode == 3 || mode == 4) {
          glEnableClientState(GL_COLOR_ARRAY);
          glColorPointer(4, GL_UNSIGNED_BYTE, 0, mesh.buffers.m_Colors.data());
        }
        if (mode == 7 || mode == 10 || mode == 11 || mode == 12) {
          glEnableClientState(GL_TEXTURE_COORD_ARRAY);
          glTexCoordPointer(2, GL_FLOAT, 0, mesh.buffers.m_UVs.data());
        }
      }
      drawPolygons(mesh, true);
      glPopClientAttrib();
      glPopAttrib();
    }
    // Modes 1, 3, 6 and 11 draw both line families, 0 and 5 one. Modes 0 and 1 colour the lines
    // from their vertices, the others use the line colour.
    const bool both = mode == 1 || mode == 3 || mode == 6 || mode == 11;
    const bool one = mode == 0 || mode == 5;
    const bool single = mode == 3 || mode == 5 || mode == 6 || mode == 11;
    for (const CGLLineMesh* lines : {m_Elem->xLinesMesh.Get(), m_Elem->yLinesMesh.Get()}) {
      if (!(both || (one && (lines->direction == 1) == (p.direction == 1)))) continue;
      glPushAttrib(GL_ALL_ATTRIB_BITS);
      glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
      glDisable(GL_CULL_FACE);
      glEnableClientState(GL_VERTEX_ARRAY);
      glVertexPointer(3, GL_FLOAT, 0, lines->buffers.m_Vertices.data());
      glDepthRange(0, 0.999);
      glDepthFunc(GL_LEQUAL);
      glDisable(GL_LIGHTING);
      if (single) {
        glColor4fv(kLineColour);
      } else {
        glEnableClientState(GL_COLOR_ARRAY);
        glColorPointer(4, GL_UNSIGNED_BYTE, 0, lines->buffers.m_Colors.data());
      }
      drawPolygons(*lines, false);
      glPopClientAttrib();
      glPopAttrib();
    }
    glFinish();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    return ReadPixelsToImage(0, 0, kSide, kSide);
  }

  void UseDisplayLists(BOOL b) {
    for (CGLMesh* m : {static_cast<CGLMesh*>(m_Elem->surfaceMesh.Get()), static_cast<CGLMesh*>(m_Elem->xLinesMesh.Get()),
                       static_cast<CGLMesh*>(m_Elem->yLinesMesh.Get())})
      m->useDisplayLists = b;
  }

  // The members are destroyed in reverse order: the element before the matrix it was built from,
  // and the surface last of all.
  CGLTestSurface m_Surface{kSide, kSide};
  std::unique_ptr<CKXMatrix16> m_pMatrix;
  SmartRef<CGLSurfaceSceneElem> m_Elem;
  CGLSceneElemArray m_Array;
  CRGBATexture m_Texture;
  CGLSimpleShader m_Custom;
};

const TPicture kPictures[] = {
    {0, FALSE, FALSE, 1}, {0, TRUE, FALSE, 1}, {0, TRUE, FALSE, 0}, {1, FALSE, FALSE, 1}, {1, TRUE, FALSE, 1},
    {2, FALSE, FALSE, 1}, {3, FALSE, FALSE, 1}, {4, FALSE, FALSE, 1}, {5, FALSE, FALSE, 1}, {5, TRUE, FALSE, 1},
    {6, FALSE, FALSE, 1}, {6, TRUE, FALSE, 1},  {7, FALSE, FALSE, 1}, {8, FALSE, FALSE, 1}, {9, FALSE, FALSE, 1},
    {10, FALSE, FALSE, 1}, {11, FALSE, FALSE, 1}, {12, FALSE, FALSE, 1}, {0, TRUE, TRUE, 1}, {1, TRUE, TRUE, 1},
    {7, FALSE, TRUE, 1},  {10, FALSE, TRUE, 1}, {4, FALSE, TRUE, 1}};

TEST_F(SurfacePictures, EachModeDrawsWhatItsStateDrawsByHand) {
  for (const TPicture& p : kPictures) {
    const TGLPixels drawn = Draw(p, p.Name().c_str());
    const TGLPixels byHand = DrawByHand(p);
    EXPECT_TRUE(ExpectSamePixels(drawn, byHand)) << p.Name();
    // something of the surface is there
    int changed = 0;
    // Counts the pixels that differ from the first one, which shows the background, with the alpha
    // byte left out on both sides: 0xFF112233 becomes 0x112233 by the mask as by the remainder.
    // Two blank pictures would also be equal, so this shows that there was something to compare.
    for (DWORD v : drawn.argb) changed += (v & 0xFFFFFF) != drawn.argb[0] % 0x1000000;
    if (p.mode != 8) {  // mode 8 culls the strips seen from above
      EXPECT_GT(changed, 1000) << p.Name();
    }
  }
}

TEST_F(SurfacePictures, DisplayListsDrawTheSamePixels) {
  for (const TPicture& p : {TPicture{1, TRUE, FALSE, 1}, TPicture{7, FALSE, FALSE, 1}, TPicture{10, FALSE, TRUE, 1},
                            TPicture{4, FALSE, FALSE, 1}, TPicture{5, TRUE, FALSE, 0}}) {
    UseDisplayLists(FALSE);
    const TGLPixels direct = Draw(p);
    UseDisplayLists(TRUE);
    // The first drawing with lists on compiles them, the next one replays them.
    const TGLPixels compiling = Draw(p);
    // Without a kept list the third picture would be drawn like the second and show nothing about
    // replay. Mode 5 is let off this check.
    ASSERT_FALSE(m_Elem->surfaceMesh->displayLists.empty() && p.mode != 5) << p.Name();
    const TGLPixels replayed = Draw(p);
    EXPECT_TRUE(m_Elem->surfaceMesh->useDisplayLists) << p.Name();
    EXPECT_TRUE(ExpectSamePixels(direct, compiling)) << p.Name();
    EXPECT_TRUE(ExpectSamePixels(direct, replayed)) << p.Name();
  }
  m_Elem->InvalidateDisplayLists();
}

TEST_F(SurfacePictures, AFilledSurfaceHidesTheLinesBehindIt) {
  // waves seen from a low angle hide parts of the lines behind their crests
  auto waves = Plane(64, 64, 0, 0);
  // A wave is 2 * pi * 3, about 19 rows long, so the 64 rows hold more than three. The height does
  // not change along a row.
  for (int i = 0; i < 64; ++i)
    for (int j = 0; j < 64; ++j) waves->At(j, i) = LONG(1000 * std::sin(i / 3.0));
  // The points were written directly, so the Z range has to follow before the prefs are taken from
  // the matrix.
  waves->RecomputeZRange();
  const CZAxisDisplayPrefs prefs = PrefsOf(*waves);
  const float scale[3] = {1, 1, 0.2f};
  ASSERT_TRUE(m_Elem->surfaceMesh->Build(waves.get(), 64, 64, scale, &prefs, nullptr, FALSE, 0, 0, Palette()));
  // 0 looks straight down and -90 level; the other pictures use -55.
  const float tilt = -78;
  for (int mode : {5, 6}) {
    const TPicture p{mode, TRUE, FALSE, 1};
    BeginFrame(FALSE, tilt);
    m_Elem->Configure(SettingsOf(p));
    DrawSceneElements(m_Array, FALSE);
    glFinish();
    const TGLPixels all = ReadPixelsToImage(0, 0, kSide, kSide, ("mesh_hidden_lines_mode_" + std::to_string(mode)).c_str());
    // the surface alone, with its depths
    BeginFrame(FALSE, tilt);
    // Configure sets the visibility of the line elements, so the hiding has to come after it. The
    // call for the lines alone relies on the same thing to show them again.
    m_Elem->Configure(SettingsOf(p));
    m_Elem->xLinesElem->SetVisible(FALSE);
    m_Elem->yLinesElem->SetVisible(FALSE);
    DrawSceneElements(m_Array, FALSE);
    glFinish();
    const TGLPixels surface = ReadPixelsToImage(0, 0, kSide, kSide);
    std::vector<float> surfaceDepth(kSide * kSide), lineDepth(kSide * kSide);
    glReadPixels(0, 0, kSide, kSide, GL_DEPTH_COMPONENT, GL_FLOAT, surfaceDepth.data());
    // the lines alone
    BeginFrame(FALSE, tilt);
    m_Elem->Configure(SettingsOf(p));
    // The line elements are entries of their own in the array, so hiding the surface does not hide
    // them.
    m_Elem->SetVisible(FALSE);
    DrawSceneElements(m_Array, FALSE);
    m_Elem->SetVisible(TRUE);
    glFinish();
    const TGLPixels lines = ReadPixelsToImage(0, 0, kSide, kSide);
    glReadPixels(0, 0, kSide, kSide, GL_DEPTH_COMPONENT, GL_FLOAT, lineDepth.data());
    int hidden = 0, shown = 0;
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x) {
        const size_t k = size_t(y) * kSide + x;  // depth rows from the bottom
        const int row = kSide - 1 - y;
        if (lines.At(x, row) == lines.At(0, 0)) continue;  // no line here
        if (surfaceDepth[k] + 0.01f < lineDepth[k]) {
          ++hidden;
          EXPECT_EQ(all.At(x, row), surface.At(x, row)) << "mode " << mode << " at " << x << ", " << row;
        } else if (all.At(x, row) == lines.At(x, row)) {
          ++shown;
        }
      }
    EXPECT_GT(hidden, 50) << mode;  // the camera does see lines behind the surface
    EXPECT_GT(shown, 200) << mode;
  }
}

TEST_F(SurfacePictures, TextureModesDrapeTheWholeTextureOverTheSurface) {
  // the texture's light and dark squares both show: a surface of one texel's colour is the fault
  for (int mode : {7, 10, 11, 12}) {
    const TGLPixels drawn = Draw(TPicture{mode, FALSE, FALSE, 1});
    int light = 0, dark = 0;
    for (DWORD v : drawn.argb) {
      // Blue is the lowest byte. The squares have 220 and 60, and the background with 0.4 * 255 =
      // 102 falls in neither class.
      const int blue = v & 0xFF;
      light += blue >= 200;
      dark += blue <= 75;
    }
    EXPECT_GT(light, 300) << "mode " << mode;
    EXPECT_GT(dark, 300) << "mode " << mode;
  }
}

TEST_F(SurfacePictures, LitModesMatchTheirReferencePictures) {
  for (const TPicture& p : {TPicture{10, FALSE, TRUE, 1}, TPicture{0, TRUE, TRUE, 1}, TPicture{1, TRUE, TRUE, 1}}) {
    const TGLPixels drawn = Draw(p);
    const std::string path = std::string(std::getenv("Q_TESTDATA") ? std::getenv("Q_TESTDATA") : "data") + "/" + p.Name() + ".png";
    const TGLPixels reference = LoadPixelsFromFile(path.c_str());
    ASSERT_EQ(reference.nWidth, kSide) << path;
    EXPECT_TRUE(ExpectNearPixels(drawn, reference, 3, 0.005)) << p.Name();
  }
}

}  // namespace

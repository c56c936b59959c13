// Scene elements and their drawing loop, the surface shader's passes and GL state per rendering mode,
// the material and the simple shader.
#include <gtest/gtest.h>

#include <memory>

#include "GLDisplayList.h"
#include "GLSceneElem.h"
#include "GLSceneFixture.h"
#include "GLSimpleShader.h"
#include "GLTestKit.h"

namespace {

using namespace gl_scene_test;

// Counts what the loop asks of it and records the attribute stack it is drawn in.
class CCountingElem : public CGLSceneElem {
 public:
  // Two passes, so a loop that honours the count draws this element twice.
  int GetPassCount() override {
    ++nAsked;
    return 2;
  }
  int BeginRender(int) override {
    // Read here because the loop has already made its push when it starts a pass.
    glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &nDepth);
    return 0;
  }
  int EndRender(int) override { return 0; }
  int Draw(int, IBarGraph*) override { return ++nDrawn, 0; }
  int nAsked = 0, nDrawn = 0;
  GLint nDepth = -1;
};

// A user shader whose pass fails: what the surface shader pushed must not stay.
class CFailingShader : public CGLShader {
 public:
  int GetPassCount() override { return 1; }
  // Returns an error code without raising a GL error, so the error flag stays clear.
  int BeginRender(int, CGLVertexBuffer*) override { return GL_INVALID_OPERATION; }
  int EndRender(int, CGLVertexBuffer*) override { return 0; }
  // The surface shader keeps a clone of the shader it is given, so the clone has to fail as well.
  CGLShader* Clone() override { return new CFailingShader; }
  BOOL Read(CStdioFile*) override { return FALSE; }
  BOOL Write(CStdioFile*) override { return FALSE; }
};

// EXPECT instead of ASSERT, since ASSERT can only return from a void function.
SmartRef<CGLSurfaceSceneElem> BuiltElem(const CKXMatrix16& m) {
  SmartRef<CGLSurfaceSceneElem> e(new CGLSurfaceSceneElem);
  const CZAxisDisplayPrefs prefs = PrefsOf(m);
  const float scale[3] = {1, 1, 0.3f};
  EXPECT_TRUE(e->surfaceMesh->Build(&m, m.m_nx, m.m_ny, scale, &prefs, nullptr, FALSE, 0, 0, Palette()));
  return e;
}

TGLSurfaceElemSettings Settings(int nMode, BOOL bFill = FALSE, BOOL bLighting = FALSE, int nDirection = 1) {
  TGLSurfaceElemSettings s;
  s.mode = nMode;
  s.fillSurface = bFill;
  s.lighting = bLighting;
  s.lineDirection = nDirection;
  s.pointSize = 3;
  return s;
}

TEST(GLSceneElem, InvisibleOrShaderlessElementsDrawNothing) {
  CGLTestSurface surface(8, 8);
  ASSERT_TRUE(surface.Ok());
  SmartRef<CCountingElem> shown(new CCountingElem), hidden(new CCountingElem);
  hidden->SetVisible(FALSE);
  CGLSceneElemArray array;
  array.AddWithChildren(hidden.Get());
  array.AddWithChildren(nullptr);
  array.AddWithChildren(shown.Get());
  ASSERT_EQ(array.GetSize(), 2);
  GLint base = -1;
  glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &base);
  DrawSceneElements(array, FALSE);
  // An invisible element is skipped before it is asked for its pass count.
  EXPECT_EQ(hidden->nAsked, 0);
  EXPECT_EQ(shown->nDrawn, 2);
  EXPECT_EQ(shown->nDepth, base + 1);  // the loop's own push, nothing for the hidden one
  GLint depth = -1;
  glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &depth);
  EXPECT_EQ(depth, base);

  // A mesh without a shader has no pass, and beginning or ending one all the same returns 0.
  SmartRef<CGLSceneElemWithShader> bare(new CGLSceneElemWithShader(new CGLLineMesh));
  EXPECT_EQ(bare->GetPassCount(), 0);
  EXPECT_EQ(bare->BeginRender(0), 0);
  EXPECT_EQ(bare->EndRender(0), 0);
}

// No GL surface is made here: Configure has to work on the settings alone, without a context.
TEST(GLSceneElem, ChildrenFollowTheModeAndLineDirection) {
  SmartRef<CGLSurfaceSceneElem> e(new CGLSurfaceSceneElem);
  ASSERT_EQ(e->children.GetSize(), 2);
  // The element, its children and the surface mesh refer to the same objects, not to copies, so
  // changing a line element through one name shows through the other.
  EXPECT_EQ(e->children[0].Get(), e->xLinesElem.Get());
  EXPECT_EQ(e->children[1].Get(), e->yLinesElem.Get());
  EXPECT_EQ(e->mesh.Get(), e->surfaceMesh.Get());
  EXPECT_EQ(e->xLinesMesh.Get(), e->surfaceMesh->xLinesMesh.Get());
  struct Case {
    int mode;
    bool xFor1, yFor1, xFor0, yFor0;  // visibility with line direction 1, then 0
    bool single;
  };
  // Modes 0 and 5 show one family: x lines for direction 1, y lines for 0. Modes 1, 3, 6 and 11
  // show both whatever the direction, the rest none. The single colour belongs to 3, 5, 6 and 11.
  const Case cases[] = {{0, 1, 0, 0, 1, 0},  {1, 1, 1, 1, 1, 0},  {2, 0, 0, 0, 0, 0}, {3, 1, 1, 1, 1, 1},
                        {4, 0, 0, 0, 0, 0},  {5, 1, 0, 0, 1, 1},  {6, 1, 1, 1, 1, 1}, {7, 0, 0, 0, 0, 0},
                        {8, 0, 0, 0, 0, 0},  {9, 0, 0, 0, 0, 0},  {10, 0, 0, 0, 0, 0}, {11, 1, 1, 1, 1, 1},
                        {12, 0, 0, 0, 0, 0}};
  for (const Case& c : cases) {
    ASSERT_TRUE(e->Configure(Settings(c.mode, FALSE, FALSE, 1)));
    EXPECT_EQ(bool(e->xLinesElem->IsVisible()), c.xFor1) << c.mode;
    EXPECT_EQ(bool(e->yLinesElem->IsVisible()), c.yFor1) << c.mode;
    auto* line = dynamic_cast<CGLLineShader*>(e->xLinesElem->shader);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(bool(line->singleColour), c.single) << c.mode;
    ASSERT_TRUE(e->Configure(Settings(c.mode, FALSE, FALSE, 0)));
    EXPECT_EQ(bool(e->xLinesElem->IsVisible()), c.xFor0) << c.mode;
    EXPECT_EQ(bool(e->yLinesElem->IsVisible()), c.yFor0) << c.mode;
  }
}

TEST(GLSceneElem, SameSettingsKeepShaderAndListsAndInvalidatingFreesEveryName) {
  CGLTestSurface surface(32, 32);
  ASSERT_TRUE(surface.Ok());
  auto m = Plane(16, 16, 5, 2);
  SmartRef<CGLSurfaceSceneElem> e = BuiltElem(*m);
  for (CGLMesh* mesh : {static_cast<CGLMesh*>(e->surfaceMesh.Get()), static_cast<CGLMesh*>(e->xLinesMesh.Get()),
                        static_cast<CGLMesh*>(e->yLinesMesh.Get())})
    mesh->useDisplayLists = TRUE;
  CGLDisplayListManager& pool = CGLDisplayListManager::Get();
  // The pool is reached through Get() and may already hold names from elsewhere, so the later
  // counts are taken relative to this one.
  const size_t nUsedBefore = pool.GetUsedCount();
  // Mode 1 with fill has a surface pass and both line families, which makes 3 lists.
  ASSERT_TRUE(e->Configure(Settings(1, TRUE)));
  CGLSceneElemArray array;
  array.AddWithChildren(e.Get());
  ASSERT_EQ(array.GetSize(), 3);
  DrawSceneElements(array, FALSE);
  EXPECT_EQ(pool.GetUsedCount(), nUsedBefore + 3);  // the surface's pass and each line family's
  const CGLShader* pShader = e->shader;
  const int nList = e->surfaceMesh->displayLists.at(0).m_nId;
  // Equal settings must leave the shader and its compiled lists in place, or each Configure before
  // a drawing would cost a new compilation.
  ASSERT_TRUE(e->Configure(Settings(1, TRUE)));
  EXPECT_EQ(e->shader, pShader);
  ASSERT_EQ(e->surfaceMesh->displayLists.size(), 1u);
  EXPECT_EQ(e->surfaceMesh->displayLists[0].m_nId, nList);
  EXPECT_TRUE(glIsList(nList));
  // Called on the surface element, it has to reach the line meshes too.
  e->InvalidateDisplayLists();
  EXPECT_EQ(pool.GetUsedCount(), nUsedBefore);
  EXPECT_TRUE(e->xLinesMesh->displayLists.empty());
  EXPECT_FALSE(glIsList(nList));
  // another setting: a new shader, and the lists compiled again go when the settings change
  DrawSceneElements(array, FALSE);
  // Only fill changes. Configure has to free the lists of all three meshes itself, with no
  // InvalidateDisplayLists in between.
  ASSERT_TRUE(e->Configure(Settings(1, FALSE)));
  EXPECT_NE(e->shader, pShader);
  EXPECT_EQ(pool.GetUsedCount(), nUsedBefore);
}

TEST(GLSurfaceShader, PassCountsAndSameness) {
  const float black[4] = {0, 0, 0, 1}, white[4] = {1, 1, 1, 1};
  CGLSimpleShader custom;
  struct Case {
    int mode;
    int nNoFill, nFill, nCustom;
  };
  // Modes 0, 1, 5 and 6 have a surface pass only with fill, mode 9 only with a user shader; the
  // others have one in all three columns. The user shader makes no difference outside mode 9.
  const Case cases[] = {{0, 0, 1, 0}, {1, 0, 1, 0}, {2, 1, 1, 1},  {3, 1, 1, 1},  {4, 1, 1, 1},
                        {5, 0, 1, 0}, {6, 0, 1, 0}, {7, 1, 1, 1},  {8, 1, 1, 1},  {9, 0, 0, 1},
                        {10, 1, 1, 1}, {11, 1, 1, 1}, {12, 1, 1, 1}};
  for (const Case& c : cases) {
    EXPECT_EQ(CGLSurfaceShader(nullptr, c.mode, FALSE, black, white, 1, FALSE).GetPassCount(), c.nNoFill) << c.mode;
    EXPECT_EQ(CGLSurfaceShader(nullptr, c.mode, FALSE, black, white, 1, TRUE).GetPassCount(), c.nFill) << c.mode;
    EXPECT_EQ(CGLSurfaceShader(&custom, c.mode, FALSE, black, white, 1, FALSE).GetPassCount(), c.nCustom) << c.mode;
  }
  // a and b differ only in the user shader, which IsSameAs leaves out of the comparison, so
  // sameness does not tell whether both draw alike.
  CGLSurfaceShader a(&custom, 9, TRUE, black, white, 2, FALSE), b(nullptr, 9, TRUE, black, white, 2, FALSE);
  ASSERT_NE(a.customShader, nullptr);
  EXPECT_NE(a.customShader.get(), &custom);  // a clone
  EXPECT_TRUE(a.IsSameAs(b));
  std::unique_ptr<CGLShader> clone(a.Clone());
  ASSERT_TRUE(dynamic_cast<CGLSurfaceShader*>(clone.get()));
  EXPECT_TRUE(static_cast<CGLSurfaceShader*>(clone.get())->IsSameAs(a));
  EXPECT_FALSE(a.IsSameAs(CGLSurfaceShader(nullptr, 9, TRUE, white, white, 2, FALSE)));
  EXPECT_FALSE(a.IsSameAs(CGLSurfaceShader(nullptr, 9, TRUE, black, white, 3, FALSE)));
  EXPECT_FALSE(a.IsSameAs(CGLSurfaceShader(nullptr, 9, FALSE, black, white, 2, FALSE)));
  EXPECT_FALSE(ModeShowsColourScale(6));
  EXPECT_TRUE(ModeShowsColourScale(10));
}

TEST(GLSurfaceShader, StateOfEachModeAndItsUndoing) {
  CGLTestSurface surface(8, 8);
  ASSERT_TRUE(surface.Ok());
  auto m = Plane(8, 8, 1, 1);
  CGLSurfaceMesh mesh;
  const CZAxisDisplayPrefs prefs = PrefsOf(*m);
  const float scale[3] = {1, 1, 1}, black[4] = {0, 0, 0, 1}, mesh_colour[4] = {0.25f, 0.5f, 0.75f, 1};
  ASSERT_TRUE(mesh.Build(m.get(), 8, 8, scale, &prefs, nullptr, FALSE, 0, 0, Palette()));
  // Switched on first, so that the lighting column shows which mode turns it off (only 4) and the
  // last check shows it restored.
  glEnable(GL_LIGHTING);
  struct Case {
    int mode;
    BOOL lit;
    int pass;
    bool cull, texture, alpha, colours, uvs, normals, lighting;
  };
  // Texture and alpha test go together in pass 0 of modes 7, 10, 11 and 12; pass 1 of mode 11 has
  // both off but keeps the texture coordinates. Normals follow lit, and culling belongs to 4 and
  // 8.
  const Case cases[] = {
      {0, FALSE, 0, 0, 0, 0, 0, 0, 0, 1}, {1, TRUE, 0, 0, 0, 0, 0, 0, 1, 1},  {2, FALSE, 0, 0, 0, 0, 1, 0, 0, 1},
      {3, FALSE, 0, 0, 0, 0, 1, 0, 0, 1}, {4, TRUE, 0, 1, 0, 0, 1, 0, 1, 0},  {5, FALSE, 0, 0, 0, 0, 0, 0, 0, 1},
      {6, TRUE, 0, 0, 0, 0, 0, 0, 1, 1},  {7, FALSE, 0, 0, 1, 1, 0, 1, 0, 1}, {8, FALSE, 0, 1, 0, 0, 0, 0, 0, 1},
      {10, TRUE, 0, 0, 1, 1, 0, 1, 1, 1}, {11, FALSE, 0, 0, 1, 1, 0, 1, 0, 1}, {11, FALSE, 1, 0, 0, 0, 0, 1, 0, 1},
      {12, FALSE, 0, 0, 1, 1, 0, 1, 0, 1}};
  for (const Case& c : cases) {
    // Fill is on so that the line modes have a pass, and the fill colour differs from black in its
    // three colour channels.
    CGLSurfaceShader shader(nullptr, c.mode, c.lit, black, mesh_colour, 4, TRUE);
    ASSERT_EQ(shader.BeginRender(c.pass, &mesh.buffers), 0) << c.mode;
    EXPECT_EQ(bool(glIsEnabled(GL_CULL_FACE)), c.cull) << c.mode;
    EXPECT_EQ(bool(glIsEnabled(GL_TEXTURE_2D)), c.texture) << c.mode;
    EXPECT_EQ(bool(glIsEnabled(GL_ALPHA_TEST)), c.alpha) << c.mode;
    EXPECT_TRUE(glIsEnabled(GL_VERTEX_ARRAY));
    EXPECT_EQ(bool(glIsEnabled(GL_COLOR_ARRAY)), c.colours) << c.mode;
    EXPECT_EQ(bool(glIsEnabled(GL_TEXTURE_COORD_ARRAY)), c.uvs) << c.mode;
    EXPECT_EQ(bool(glIsEnabled(GL_NORMAL_ARRAY)), c.normals) << c.mode;
    EXPECT_EQ(bool(glIsEnabled(GL_LIGHTING)), c.lighting) << c.mode;
    EXPECT_EQ(bool(glIsEnabled(GL_COLOR_MATERIAL)), c.lit && (c.mode == 1 || c.mode == 6)) << c.mode;
    GLfloat range[2], colour[4], point = 0;
    GLint env = 0, depthFunc = 0;
    glGetFloatv(GL_DEPTH_RANGE, range);
    glGetFloatv(GL_CURRENT_COLOR, colour);
    glGetFloatv(GL_POINT_SIZE, &point);
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &env);
    glGetIntegerv(GL_DEPTH_FUNC, &depthFunc);
    EXPECT_FLOAT_EQ(range[0], 0.001f);
    EXPECT_EQ(env, c.lit ? GL_MODULATE : GL_REPLACE);
    EXPECT_EQ(depthFunc, GL_LEQUAL);
    const bool lineMode = c.mode == 0 || c.mode == 1 || c.mode == 5 || c.mode == 6;
    // Red is 0.25 in the fill colour and 0 in the line colour, enough to tell them apart.
    EXPECT_FLOAT_EQ(colour[0], lineMode ? mesh_colour[0] : 0) << c.mode;
    EXPECT_EQ(point, c.mode == 4 ? 4 : 1);
    // BeginRender leaves one guard open and EndRender closes it, so the two must be called in
    // pairs.
    EXPECT_EQ(GLAttribGuard::GetDepth(), 1);
    ASSERT_EQ(shader.EndRender(c.pass, &mesh.buffers), 0);
    EXPECT_EQ(GLAttribGuard::GetDepth(), 0);
    EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
    glGetFloatv(GL_DEPTH_RANGE, range);
    EXPECT_EQ(range[0], 0);
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
  }
}

TEST(GLSurfaceShader, AFailedPassLeavesNoAttributesPushed) {
  CGLTestSurface surface(8, 8);
  ASSERT_TRUE(surface.Ok());
  auto m = Plane(8, 8, 1, 1);
  SmartRef<CGLSurfaceSceneElem> e = BuiltElem(*m);
  TGLSurfaceElemSettings s = Settings(9);
  CFailingShader failing;
  CGLSurfaceShader direct(&failing, 9, FALSE, s.lineColour, s.fillColour, 1, FALSE);
  ASSERT_NE(direct.customShader, nullptr);
  // GL's two stacks and the guard's own count are compared together, since one can be off while
  // the others agree.
  auto depths = [] {
    GLint server = -1, client = -1;
    glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &server);
    glGetIntegerv(GL_CLIENT_ATTRIB_STACK_DEPTH, &client);
    return std::make_tuple(server, client, GLAttribGuard::GetDepth());
  };
  const auto before = depths();
  // The code of the user shader is handed on. No EndRender follows this failed BeginRender, so the
  // pushes have to be undone inside it.
  EXPECT_EQ(direct.BeginRender(0, &e->surfaceMesh->buffers), GL_INVALID_OPERATION);
  EXPECT_EQ(depths(), before);
  // through the drawing loop: the error is thrown and both stacks are back where they were
  e->SetShader(new CGLSurfaceShader(&failing, 9, FALSE, s.lineColour, s.fillColour, 1, FALSE));
  CGLSceneElemArray array;
  array.AddWithChildren(e.Get());
  CGLException* thrown = nullptr;
  try {
    DrawSceneElements(array, FALSE);
  } catch (CGLException* x) {
    thrown = x;
  }
  ASSERT_NE(thrown, nullptr);
  EXPECT_EQ(thrown->m_nCode, GLenum(GL_INVALID_OPERATION));
  EXPECT_EQ(depths(), before);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST(GLMaterial, ComparesAndCopiesWithoutTheAlphasAndAppliesItself) {
  CGLMaterial a, b;
  // A different alpha alone does not make two materials unequal; a different green does.
  b.m_Diffuse[3] = 0.25f;
  b.m_Ambient[3] = 0.5f;
  EXPECT_TRUE(a.IsEqual(b));
  b.m_Diffuse[1] = 0.5f;
  EXPECT_FALSE(a.IsEqual(b));
  CGLMaterial c;
  c.m_Ambient[3] = 0.75f;
  c.m_fShininess = 12;
  c.m_bColorMaterial = TRUE;
  c.m_Color[3] = 0.5f;
  // Takes over the shininess and the alpha of m_Color but keeps the target's own ambient alpha: 1
  // stays although c has 0.75. IsEqual still holds, as it ignores that alpha.
  a.CopyFrom(c);
  EXPECT_EQ(a.m_Ambient[3], 1);  // kept
  EXPECT_EQ(a.m_fShininess, 12);
  EXPECT_EQ(a.m_Color[3], 0.5f);
  EXPECT_TRUE(a.IsEqual(c));

  CGLTestSurface surface(8, 8);
  ASSERT_TRUE(surface.Ok());
  CGLMaterial lit;
  // A different channel for each colour, so that a value given to the wrong parameter would be
  // noticed.
  lit.m_Diffuse[0] = 0.2f;
  lit.m_Specular[1] = 0.4f;
  lit.m_Emission[2] = 0.6f;
  lit.m_fShininess = 30;
  lit.m_nFace = GL_FRONT;
  lit.Apply();
  GLfloat v[4], shine = 0;
  glGetMaterialfv(GL_FRONT, GL_DIFFUSE, v);
  EXPECT_FLOAT_EQ(v[0], 0.2f);
  glGetMaterialfv(GL_FRONT, GL_SPECULAR, v);
  EXPECT_FLOAT_EQ(v[1], 0.4f);
  glGetMaterialfv(GL_FRONT, GL_EMISSION, v);
  EXPECT_FLOAT_EQ(v[2], 0.6f);
  glGetMaterialfv(GL_FRONT, GL_SHININESS, &shine);
  EXPECT_FLOAT_EQ(shine, 30);
  glGetMaterialfv(GL_BACK, GL_DIFFUSE, v);
  EXPECT_FLOAT_EQ(v[0], 0.8f);  // GL's default: only the front was given
  EXPECT_FALSE(glIsEnabled(GL_COLOR_MATERIAL));
  lit.m_bColorMaterial = TRUE;
  lit.Apply();
  EXPECT_TRUE(glIsEnabled(GL_COLOR_MATERIAL));
  // With tracking on, the diffuse value follows the current colour instead of the 0.2 given above,
  // so it is read back.
  glGetMaterialfv(GL_FRONT, GL_DIFFUSE, v);
  const GLfloat tracked = v[0];
  // While tracking is on, GL ignores a diffuse value given by glMaterial, so a disabled material
  // that applied itself anyway could go unnoticed.
  glDisable(GL_COLOR_MATERIAL);
  CGLMaterial off;
  off.m_bEnabled = FALSE;
  // Half of what is set, so applying it would change the value read.
  off.m_Diffuse[0] = tracked / 2;
  off.Apply();
  glGetMaterialfv(GL_FRONT, GL_DIFFUSE, v);
  EXPECT_FLOAT_EQ(v[0], tracked);  // nothing applied
}

TEST(GLSimpleShader, ACloneSharesItsTextureAndSetsTheSameState) {
  CGLTestSurface surface(8, 8);
  ASSERT_TRUE(surface.Ok());
  CGLSimpleShader shader;
  EXPECT_EQ(shader.GetPassCount(), 1);
  shader.texture = new CRGBATextureRef;
  shader.texture->Resize(2, 2, {10, 20, 30, 255});
  shader.texture2D = TRUE;
  shader.texCoordArray = TRUE;
  shader.colorArray = FALSE;
  shader.textureEnvMode = GL_MODULATE;
  shader.texturePath = u"pic.bmp";
  shader.projectionOffset = 2.5;
  shader.material.m_fShininess = 7;
  std::unique_ptr<CGLShader> clone(shader.Clone());
  auto* copy = dynamic_cast<CGLSimpleShader*>(clone.get());
  ASSERT_NE(copy, nullptr);
  // The runtime class is that of the base, so it does not tell a simple shader from others;
  // dynamic_cast does.
  EXPECT_EQ(copy->GetRuntimeClass(), RUNTIME_CLASS(CGLShader));
  EXPECT_EQ(copy->texture.Get(), shader.texture.Get());
  // One reference is held by the shader, one by its clone; a change to the texture through one is
  // seen by both.
  EXPECT_EQ(shader.texture->GetRefCount(), 2);
  EXPECT_EQ(copy->texturePath, CString(u"pic.bmp"));
  EXPECT_EQ(copy->projectionOffset, 2.5);
  EXPECT_EQ(copy->material.m_fShininess, 7);
  auto m = Plane(8, 8, 1, 1);
  CGLSurfaceMesh mesh;
  const CZAxisDisplayPrefs prefs = PrefsOf(*m);
  const float scale[3] = {1, 1, 1};
  ASSERT_TRUE(mesh.Build(m.get(), 8, 8, scale, &prefs, nullptr, FALSE, 0, 0, Palette()));
  // Together with the pop below it puts back the client arrays that BeginRender enables, whatever
  // EndRender undoes.
  glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
  ASSERT_EQ(copy->BeginRender(0, &mesh.buffers), 0);
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));
  EXPECT_FALSE(glIsEnabled(GL_COLOR_ARRAY));
  EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
  GLint env = 0, bound = 0;
  glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &env);
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(env, GL_MODULATE);
  EXPECT_EQ(GLuint(bound), shader.texture->m_nTextureName);
  GLvoid* pointer = nullptr;
  glGetPointerv(GL_TEXTURE_COORD_ARRAY_POINTER, &pointer);
  // GL keeps the address of the mesh's own buffer, so the buffer must not be resized or freed
  // before the drawing.
  EXPECT_EQ(pointer, static_cast<GLvoid*>(mesh.buffers.m_UVs.data()));
  EXPECT_EQ(copy->EndRender(0, &mesh.buffers), 0);
  glPopClientAttrib();
  // Destroying the clone gives back its reference only; the original keeps the texture.
  clone.reset();
  EXPECT_EQ(shader.texture->GetRefCount(), 1);
}

}  // namespace

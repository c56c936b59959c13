// Contexts, guards, pixel formats and the binding of textures, on Mesa's software renderer.
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <sstream>
#include <string>

#include "AppGui.h"
#include "GLContext.h"
#include "GLDisplayList.h"
#include "GLException.h"
#include "GLExtensions.h"
#include "GLState.h"
#include "GLTestKit.h"
#include "GLTexture.h"
#include "SpyLog.h"
#include "StandardColors.h"
#include "WndDC.h"

namespace {

// Reads the whole spy log and counts the places where the text starts. The search resumes one
// character after each hit, so overlapping matches count too, and a log that cannot be opened
// gives 0.
int CountInLog(const char* pszText) {
  std::ifstream in(GetSpyLogPath().ToUtf8());
  std::stringstream all;
  all << in.rdbuf();
  const std::string log = all.str();
  int n = 0;
  for (size_t at = log.find(pszText); at != std::string::npos; at = log.find(pszText, at + 1)) ++n;
  return n;
}

TEST(GLContextGuard, RestoresThePreviousPairAndThrowsOnlyWhenAsked) {
  CGLTestSurface a(8, 8), b(8, 8);
  ASSERT_TRUE(a.Ok() && b.Ok());
  // Later checks need a known starting point: with no context current, the outer guard has an
  // empty pair to put back, which the end of the test looks for.
  ASSERT_TRUE(wglMakeCurrent(nullptr, nullptr));
  {
    CGLContext outer(a.m_hDC, a.m_hRC);
    EXPECT_TRUE(outer.IsValid());
    EXPECT_EQ(wglGetCurrentContext(), a.m_hRC);
    {
      CGLContext inner(b.m_hDC, b.m_hRC);
      EXPECT_EQ(wglGetCurrentContext(), b.m_hRC);
      CGLContext same(b.m_hDC, b.m_hRC);  // already current: nothing to switch
      EXPECT_TRUE(same.IsValid());
    }
    // The guards of the inner scope unwind in reverse, the redundant one first. If that one
    // released the context it had found current, the inner guard would no longer be restoring from
    // the state it left.
    EXPECT_EQ(wglGetCurrentContext(), a.m_hRC);
    EXPECT_EQ(wglGetCurrentDC(), a.m_hDC);
    CGLContext none(a.m_hDC, nullptr);
    EXPECT_FALSE(none.IsValid());
    // A non-null handle that belongs to no context, so the guard goes through a real failed switch
    // and not the null case just tried.
    const HGLRC bogus = reinterpret_cast<HGLRC>(0x7);
    CGLContext failed(a.m_hDC, bogus);
    EXPECT_FALSE(failed.IsValid());
    EXPECT_EQ(wglGetCurrentContext(), a.m_hRC);
    // With TRUE as third argument the same failure throws. A constructor that throws gets no
    // destructor call, so the guard cannot leave any cleanup to its own unwinding.
    EXPECT_THROW(CGLContext(a.m_hDC, bogus, TRUE), CGLException*);
  }
  EXPECT_EQ(wglGetCurrentContext(), nullptr);  // none was current before
  EXPECT_EQ(wglGetCurrentDC(), nullptr);
}

TEST(GLContextGuard, AttributeAndMatrixGuardsUnwind) {
  CGLTestSurface s(8, 8);
  ASSERT_TRUE(s.Ok());
  {
    // Saves the enable flags before blending goes on, so that leaving the scope must switch it off
    // again. The depth counter rises with each guard alive: 1 here, 2 inside, and back to 0.
    GLAttribGuard outer(GL_ENABLE_BIT);
    glEnable(GL_BLEND);
    {
      GLAttribGuard inner(GL_ALL_ATTRIB_BITS);
      EXPECT_EQ(GLAttribGuard::GetDepth(), 2);
      // Declared after the attribute guard and so undone before it. The scope must end in
      // GL_MODELVIEW, the mode it started in.
      GLMatrixModeGuard projection(GL_PROJECTION);
      glLoadIdentity();
      glScaled(2, 2, 2);
    }
    EXPECT_EQ(GLAttribGuard::GetDepth(), 1);
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
  }
  EXPECT_EQ(GLAttribGuard::GetDepth(), 0);
  // A high-water mark for the whole process, hence "at least 2": another test may have nested
  // deeper.
  EXPECT_GE(GLAttribGuard::GetMaxDepth(), 2);
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  // an error is thrown as the one program-wide exception
  glEnable(0xFFFF);
  // The pointer is kept beyond the catch block and not deleted, because the later throw has to
  // hand out this very object.
  CGLException* first = nullptr;
  try {
    CheckGLError();
  } catch (CGLException* e) {
    first = e;
  }
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->m_nCode, GLenum(GL_INVALID_ENUM));
  EXPECT_EQ(first->m_strText, CString(u"invalid enumerant"));
  // Room for four characters and the terminator, so "invalid enumerant" is cut to "inva".
  WCHAR text[5];
  EXPECT_TRUE(first->GetErrorMessage(text, 5));
  EXPECT_EQ(CString(text), CString(u"inva"));
  // Without a buffer, or with no room even for a terminator, the call reports failure.
  EXPECT_FALSE(first->GetErrorMessage(nullptr, 5));
  EXPECT_FALSE(first->GetErrorMessage(text, 0));
  try {
    // Throwing again overwrites the code in the shared object: a handler that needs the earlier
    // error has to copy it before anything else throws.
    ThrowGLException(GL_OUT_OF_MEMORY);
  } catch (CGLException* e) {
    EXPECT_EQ(e, first);
    EXPECT_EQ(e->m_nCode, GLenum(GL_OUT_OF_MEMORY));
  }
  // Reading the error cleared it, and ThrowGLException only carries the code it is given, so
  // nothing is pending in GL.
  EXPECT_EQ(CheckGLError(), 0u);
}

TEST(GLPixels, ClearedFramebufferAndMemoryBitmapAgree) {
  CGLTestSurface s(32, 16, 2);
  ASSERT_TRUE(s.Ok());
  ResetGLState();
  // Pack alignment, row length and the transfer scales all change what glReadPixels returns, so
  // they go back to known values before the comparison.
  ResetPixelStore();
  ResetPixelTransfer();
  DisableClientArrays();
  EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
  // The mask drops the top byte and leaves the plain blue-green-red value that Colour() is
  // compared with. Dividing each channel by 255 lets an 8-bit framebuffer store the same number
  // again.
  const COLORREF c = GetStandardColor(3) & 0xFFFFFF;
  glClearColor(GetRValue(c) / 255.f, GetGValue(c) / 255.f, GetBValue(c) / 255.f, 1.f);
  glClear(GL_COLOR_BUFFER_BIT);
  // The bitmap's memory is read directly further down, without a GL call that would wait for the
  // drawing to end.
  glFinish();
  const TGLPixels read = ReadPixelsToImage(0, 0, 32, 16, "cleared");
  for (int y : {0, 15})
    for (int x : {0, 31}) EXPECT_EQ(read.Colour(x, y), c);
  EXPECT_TRUE(ExpectSamePixels(read, PixelsOfBitmap(s.m_pBits, 32, 16)));
}

// Appends sixteen different texels to a texture that must still be empty. Number 5 is (80, 175,
// 35), and the last, (240, 15, 105), still fits in bytes. As no two are alike, a flipped or
// shifted picture cannot pass.
void FourByFour(CRGBATexture& t) {
  t.m_nWidth = t.m_nHeight = 4;
  for (int i = 0; i < 16; ++i) t.m_Pixels.push_back({BYTE(i * 16), BYTE(255 - i * 16), BYTE(i * 7), 255});
}

// The bound texture drawn over the whole 4 x 4 framebuffer, texel for pixel.
TGLPixels DrawBound(CRGBATexture& t, GLint nInternalFormat, const char* pszName) {
  // Unbinding first means that the picture can only come from what Bind does, not from a binding
  // left by an earlier draw.
  glBindTexture(GL_TEXTURE_2D, 0);
  EXPECT_EQ(t.Bind(0, nInternalFormat, 0), 0u);
  // Set after Bind, since filters belong to the bound texture. The default minifying filter wants
  // mipmaps, and a linear one would blend neighbours and spoil the exact comparison.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  // The texel replaces the fragment colour, so the current vertex colour has no influence.
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  glViewport(0, 0, 4, 4);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // One unit per pixel: the centre of pixel column 1 is at 1.5, which gives the texture coordinate
  // 0.375 and so falls in the middle of texel 1.
  glOrtho(0, 4, 0, 4, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glDisable(GL_DEPTH_TEST);
  glEnable(GL_TEXTURE_2D);
  glBegin(GL_QUADS);
  glTexCoord2f(0, 0);
  glVertex2f(0, 0);
  glTexCoord2f(1, 0);
  glVertex2f(4, 0);
  glTexCoord2f(1, 1);
  glVertex2f(4, 4);
  glTexCoord2f(0, 1);
  glVertex2f(0, 4);
  glEnd();
  glDisable(GL_TEXTURE_2D);
  // GL holds an error until it is read, so this one check covers the calls since Bind.
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  return ReadPixelsToImage(0, 0, 4, 4, pszName);
}

// Builds the wanted image top row first, while GL puts texture row 0 at the bottom. Alpha is
// forced to 255, so the texel (80, 175, 35) becomes 0xFF50AF23.
TGLPixels Expected(const CRGBATexture& t) {
  TGLPixels p;
  p.nWidth = p.nHeight = 4;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      const CGLRGBATRIPLE& c = t.At(x, 3 - y);  // texture row 0 at the bottom
      p.argb.push_back(0xFF000000u | DWORD(c.red) << 16 | DWORD(c.green) << 8 | c.blue);
    }
  return p;
}

TEST(GLTextureBinding, EveryModeDrawsTheTexels) {
  CGLTestSurface s(4, 4);
  ASSERT_TRUE(s.Ok());
  const char* names[] = {"texture-object", "texture-list", "texture-upload"};
  // The mode is both the bind mode and the index of the picture name: 0 keeps a texture object, 1
  // a display list, 2 uploads on each bind.
  for (int mode = 0; mode < 3; ++mode) {
    SCOPED_TRACE(mode);
    CRGBATexture t;
    FourByFour(t);
    t.m_nBindMode = mode;
    EXPECT_TRUE(ExpectSamePixels(DrawBound(t, GL_RGBA8, names[mode]), Expected(t)));
    EXPECT_TRUE(ExpectSamePixels(DrawBound(t, GL_RGBA8, nullptr), Expected(t)));  // bound again
    EXPECT_EQ(t.m_nBindMode, mode);
    // Only mode 0 may leave a texture name behind and only mode 1 a list; mode 2 leaves neither.
    EXPECT_EQ(t.m_nTextureName != 0, mode == 0);
    EXPECT_EQ(t.m_bHasList == TRUE, mode == 1);
    t.Clear();
    EXPECT_EQ(t.m_nTextureName, 0u);
    EXPECT_FALSE(t.m_bHasList);
    EXPECT_EQ(t.m_nBindMode, mode);  // never reset
  }
}

TEST(GLTextureBinding, RefusedNamesDegradeToAListOnce) {
  CGLTestSurface s(4, 4);
  ASSERT_TRUE(s.Ok());
  // The log may already hold this warning, so the test compares with a count taken beforehand.
  const int before = CountInLog("WARNING: unable to generate 2D texture in video memory");
  // Makes the request for a texture name fail, which pushes the texture off its default mode.
  QSetGLTextureNameHook([] { return false; });
  CRGBATexture t;
    FourByFour(t);
  const TGLPixels first = DrawBound(t, GL_RGBA8, "texture-refused");
  const TGLPixels second = DrawBound(t, GL_RGBA8, nullptr);
  // The hook is global; left in place it would refuse names to the tests that follow.
  QSetGLTextureNameHook(nullptr);
  // The fallback is stored in the texture itself, so the second bind goes straight to the list and
  // the warning is logged only once.
  EXPECT_EQ(t.m_nBindMode, 1);
  EXPECT_TRUE(ExpectSamePixels(first, Expected(t)));
  EXPECT_TRUE(ExpectSamePixels(second, Expected(t)));
  EXPECT_EQ(CountInLog("WARNING: unable to generate 2D texture in video memory"), before + 1);
}

TEST(GLTextureBinding, AListIsReplayedOrRecompiledIntoItsId) {
  CGLTestSurface s(4, 4);
  ASSERT_TRUE(s.Ok());
  CRGBATexture t;
    FourByFour(t);
  t.m_nBindMode = 1;
  // Taken before the texels are overwritten, since it stands for what the list was compiled from.
  const TGLPixels old = Expected(t);
  DrawBound(t, GL_RGBA8, nullptr);
  const int id = t.m_nListId;
  ASSERT_GE(id, 0);
  // The texels change without a Clear(), so the texture has no sign that its list is out of date.
  for (CGLRGBATRIPLE& p : t.m_Pixels) p = {9, 9, 9, 255};
  // same level, format and border: the list as compiled, not the new texels
  EXPECT_TRUE(ExpectSamePixels(DrawBound(t, GL_RGBA8, nullptr), old));
  EXPECT_EQ(t.m_nListId, id);
  // another internal format: compiled again, into the same id
  const TGLPixels now = DrawBound(t, GL_RGB8, "texture-recompiled");
  EXPECT_EQ(now.Colour(0, 0), RGB(9, 9, 9));
  EXPECT_EQ(t.m_nListId, id);
  EXPECT_EQ(t.m_nListFormat, GL_RGB8);
}

TEST(GLDisplayLists, PoolHandsOutChunksOf256) {
  CGLTestSurface s(4, 4);
  ASSERT_TRUE(s.Ok());
  CGLDisplayListManager& pool = CGLDisplayListManager::Get();
  // The pool is shared by the process and may be in use already, so the checks are relative to
  // these counts.
  const size_t used = pool.GetUsedCount(), free = pool.GetFreeCount();
  CGLDisplayList list;
  // GL_COMPILE records without executing: the clear colour below goes into the list and does not
  // change the current state.
  ASSERT_EQ(list.BeginList(GL_COMPILE), 0u);
  glClearColor(1, 0, 0, 1);
  ASSERT_EQ(list.EndList(), 0u);
  EXPECT_TRUE(list.m_bValid);
  EXPECT_TRUE(glIsList(GLuint(list.m_nId)));
  EXPECT_EQ(pool.GetUsedCount(), used + 1);
  EXPECT_EQ(pool.GetFreeCount(), free ? free - 1 : 255u);  // a new chunk only when none was free
  // Kept aside because ReleaseList sets the member to -1, and the test still has to ask GL about
  // the old number.
  const int id = list.m_nId;
  list.ReleaseList();
  EXPECT_FALSE(list.m_bValid);
  EXPECT_EQ(list.m_nId, -1);
  EXPECT_FALSE(glIsList(GLuint(id)));
  EXPECT_EQ(pool.GetUsedCount(), used);
}

TEST(GLPixelFormats, WindowBitmapPBufferAndViewport) {
  CWnd w;
  ASSERT_TRUE(w.CreateEx(0, AfxRegisterWndClass(0), u"gl", WS_POPUP, 0, 0, 300, 200, nullptr, nullptr));
  {
    CWindowDC dc(&w);
    ASSERT_TRUE(SetupPixelFormat(FALSE, dc.m_hDC, FALSE));
    PIXELFORMATDESCRIPTOR pfd{};
    ASSERT_TRUE(DescribePixelFormat(dc.m_hDC, GetPixelFormat(dc.m_hDC), sizeof(pfd), &pfd));
    EXPECT_TRUE(pfd.dwFlags & PFD_DOUBLEBUFFER);
    EXPECT_TRUE(pfd.dwFlags & PFD_DRAW_TO_WINDOW);
  }
  int nMaxWidth = 0, nMaxHeight = 0;
  EXPECT_TRUE(DetectMaxViewport(&w, nMaxWidth, nMaxHeight));
  EXPECT_GE(nMaxWidth, 4096);
  EXPECT_GE(nMaxHeight, 4096);
  // The probe for the largest viewport must leave no context current behind it.
  EXPECT_EQ(wglGetCurrentContext(), nullptr);

  // This surface also supplies the current context that loading the WGL extensions relies on.
  CGLTestSurface bitmap(4, 4, 1);
  ASSERT_TRUE(bitmap.Ok());
  HDC mem = CreateCompatibleDC(nullptr);
  ASSERT_TRUE(SetupPixelFormat(FALSE, mem, TRUE));
  PIXELFORMATDESCRIPTOR pfd{};
  ASSERT_TRUE(DescribePixelFormat(mem, GetPixelFormat(mem), sizeof(pfd), &pfd));
  EXPECT_TRUE(pfd.dwFlags & PFD_DRAW_TO_BITMAP);
  DeleteDC(mem);

  // a p-buffer bindable as a texture gets power-of-two sides
  CGLExtensions extensions;
  ASSERT_TRUE(extensions.Load());
  // Pairs of name and value closed by a 0. One depth bit is a minimum, so deeper formats match as
  // well.
  const int attributes[] = {WGL_SUPPORT_OPENGL_ARB, 1, WGL_DRAW_TO_PBUFFER_ARB, 1, WGL_DEPTH_BITS_ARB, 1, 0};
  int format = 0;
  UINT n = 0;
  ASSERT_TRUE(extensions.wglChoosePixelFormatARB(bitmap.m_hDC, attributes, nullptr, 1, &format, &n));
  // The call can succeed and still find no format, so the count is checked separately.
  ASSERT_EQ(n, 1u);
  CGLPBuffer pbuffer;
  ASSERT_TRUE(pbuffer.Create(&extensions, bitmap.m_hDC, format, 300, 200));
  // Each side goes up to the next power of two: 300 to 512 and 200 to 256.
  EXPECT_EQ(pbuffer.m_nWidth, 512);
  EXPECT_EQ(pbuffer.m_nHeight, 256);
  {
    CGLContext context(pbuffer.m_hDC, pbuffer.m_hRC, TRUE);
    glClearColor(1, 0, 1, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    // Pixel (300, 200) lies just outside the requested size, so its colour shows that the enlarged
    // area is really there.
    EXPECT_EQ(ReadPixelsToImage(0, 0, 512, 256).Colour(300, 200), RGB(255, 0, 255));
  }
  EXPECT_EQ(wglGetCurrentContext(), bitmap.m_hRC);
  pbuffer.Destroy();
  EXPECT_EQ(pbuffer.m_hPBuffer, nullptr);
  // Extensions that were never loaded offer no p-buffer functions, and Create has to refuse them.
  CGLExtensions none;
  EXPECT_FALSE(pbuffer.Create(&none, bitmap.m_hDC, format, 300, 200));
  w.DestroyWindow();
}

TEST(GLDriver, InfoNamesTheRendererOfAProbeContext) {
  TGLDriverInfo info;
  ASSERT_TRUE(GetOpenGLDriverInfo(&info));
  EXPECT_NE(CString(info.szDescription).Find(u"llvmpipe"), -1);
  EXPECT_FALSE(CString(info.szCompany).IsEmpty());
  EXPECT_FALSE(CString(info.szVersion).IsEmpty());
  EXPECT_NE(CString(info.szFile).Find(u".so"), -1);
  // The context made for the query must not stay current.
  EXPECT_EQ(wglGetCurrentContext(), nullptr);
}

TEST(GLProjection, PointThroughTheCurrentMatrices) {
  CGLTestSurface s(100, 50);
  ASSERT_TRUE(s.Ok());
  glViewport(0, 0, 100, 50);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  const double model[3] = {0.5, -0.5, 0};
  double window[3] = {};
  ASSERT_TRUE(ProjectPoint(window, model));
  // With identity matrices the point is already in the -1 to 1 range: x is (0.5 + 1) / 2 * 100 =
  // 75, y is (-0.5 + 1) / 2 * 50 = 12.5, and depth 0 lands at 0.5.
  EXPECT_DOUBLE_EQ(window[0], 75);
  EXPECT_DOUBLE_EQ(window[1], 12.5);
  EXPECT_DOUBLE_EQ(window[2], 0.5);
  glMatrixMode(GL_PROJECTION);
  glLoadMatrixd(std::array<double, 16>{}.data());  // singular
  EXPECT_FALSE(ProjectPoint(window, model));
}

TEST(GLConstants, TwelveNamesBothWays) {
  // The table is global and may have been filled earlier; emptying it lets the next lookup fail as
  // intended.
  GetGLConstantNames().RemoveAll();
  GLenum value = 1;
  EXPECT_FALSE(GLConstantFromName(u"GL_BLEND", value));
  FillGLConstantNames();
  const std::pair<GLenum, const WCHAR*> table[] = {
      {0, u"GL_NO_ERROR"},          {GL_MODULATE, u"GL_MODULATE"}, {GL_DECAL, u"GL_DECAL"},
      {GL_BLEND, u"GL_BLEND"},      {GL_REPLACE, u"GL_REPLACE"},   {GL_FRONT, u"GL_FRONT"},
      {GL_BACK, u"GL_BACK"},        {GL_FRONT_AND_BACK, u"GL_FRONT_AND_BACK"}, {GL_AMBIENT, u"GL_AMBIENT"},
      {GL_DIFFUSE, u"GL_DIFFUSE"},  {GL_SPECULAR, u"GL_SPECULAR"}, {GL_AMBIENT_AND_DIFFUSE, u"GL_AMBIENT_AND_DIFFUSE"}};
  EXPECT_EQ(GetGLConstantNames().GetCount(), 12);
  for (const auto& [constant, name] : table) {
    CString stored;
    EXPECT_TRUE(GetGLConstantNames().Lookup(constant, stored));
    EXPECT_EQ(stored, CString(name));
    CString lower(name);
    lower.MakeLower();
    // A start value that matches no entry, so that even the 0 of GL_NO_ERROR has to be written by
    // the lookup.
    GLenum found = 12345;
    // Lookup by name ignores case, although the stored names are in capitals.
    EXPECT_TRUE(GLConstantFromName(lower, found));
    EXPECT_EQ(found, constant);
  }
  EXPECT_FALSE(GLConstantFromName(u"GL_LINEAR", value));
}

}  // namespace

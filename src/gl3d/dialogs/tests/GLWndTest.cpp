// The GL window as a user drives it (wheel, keys, drags) and as a frame asks it for page bitmaps.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "DIB.h"
#include "GLContext.h"
#include "GLRenderContext.h"
#include "GLTestKit.h"
#include "GLWnd.h"
#include "KXMatrix16.h"
#include "KXPalette.h"
#include "SpyLog.h"
#include "WndDC.h"
#include "ZAxisDisplayPrefs.h"
#include "resource.h"

namespace {

// Returns the whole log, or an empty string when it cannot be opened. The log keeps growing, so
// tests that count lines remember its length first and look only at what follows.
std::string ReadLog() {
  std::string log;
  if (FILE* f = std::fopen(GetSpyLogPath().ToUtf8().c_str(), "rb")) {
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0) log.append(buffer, n);
    std::fclose(f);
  }
  return log;
}

// The search goes on one character after each hit, so overlapping hits count too: "aa" is found
// twice in "aaa".
size_t CountOf(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(GLWndCamera, ZoomStaysInItsLimitsAndStepsAtLeastOneHundredth) {
  struct Case {
    float zoom;
    short delta;
    UINT flags;
    float expected;
  } cases[] = {
      {0.01f, 120, 0, 0.01f},          {3.99f, -120, 0, 3.99f},         {0.01f, -120, MK_SHIFT, 0.02f},
      {3.99f, 120, MK_SHIFT, 2.99f},   {0.65f, 120, MK_CONTROL, 0.65f}, {0.02f, 120, 0, 0.01f},
      {2.0f, -240, 0, 2.5f},
  };
  // A positive delta zooms in, which lowers the value. The ends 0.01 and 3.99 hold, and Ctrl
  // leaves the zoom alone. Two notches at 2.0 give 2.5, twice the 0.25 that one key step takes
  // there.
  for (const Case& c : cases)
    EXPECT_NEAR(CGLWnd::WheelZoom(c.zoom, c.delta, c.flags), c.expected, 1e-5) << c.zoom << " " << c.delta;
  EXPECT_FLOAT_EQ(CGLWnd::KeyZoom(0.01f, TRUE), 0.01f);
  EXPECT_FLOAT_EQ(CGLWnd::KeyZoom(3.99f, FALSE), 3.99f);
  // At small zooms the step is held at 0.01, so 0.1 becomes 0.11 and the zoom cannot get stuck.
  EXPECT_FLOAT_EQ(CGLWnd::KeyZoom(0.1f, FALSE), 0.11f);
  EXPECT_NEAR(CGLWnd::KeyZoom(2.0f, TRUE), 2.0f - 0.25f, 1e-6);
  // Each row holds the start angle and the turn, then the expected angle with an unused 0: 359 + 5
  // wraps to 4, and 1 - 3 wraps to 358.
  const std::pair<float, float> turns[][2] = {{{359, 5}, {4, 0}}, {{1, -3}, {358, 0}}, {{0, 0}, {0, 0}}};
  for (const auto& t : turns) EXPECT_FLOAT_EQ(CGLWnd::TurnAngle(t[0].first, t[0].second), t[1].first);
}

TEST(GLWndDriver, ExtensionListIsWrappedPastSeventyCharacters) {
  CStringArray lines;
  CGLWnd::ExtensionLines(u"GL_A_aaaaaaaaaaaaaaaaaaaa GL_B_bbbbbbbbbbbbbbbbbbbb GL_C_cccccccccccccccccc GL_D GL_E", lines);
  // Names are never split. The line is still under 70 characters after the second name, so the
  // third is added whole and takes it past 70; only then does a new line begin.
  ASSERT_EQ(lines.GetSize(), 2);
  EXPECT_TRUE(lines[0] == u"GL_EXTENSIONS :GL_A_aaaaaaaaaaaaaaaaaaaa GL_B_bbbbbbbbbbbbbbbbbbbb GL_C_cccccccccccccccccc ");
  EXPECT_TRUE(lines[1] == u"GL_D GL_E ");
}

// A parent window with the GL window over part of it, a surface bound to a render context.
class GLWndFixture : public ::testing::Test {
 protected:
  // The order matters: the matrix needs its values before its Z range, the range comes before the
  // preferences, and the context needs all of them before the window is created on it. The parent
  // must exist before the child.
  void Open(int width, int height) {
    m_pMatrix = std::make_unique<CKXMatrix16>(48, 40);
    // A slope with a checkerboard of 8 by 8 cells raised by 200, so the scene shows edges: At(0,
    // 0) is 0 and At(8, 0) is 160 + 200 = 360.
    for (int i = 0; i < 40; ++i)
      for (int j = 0; j < 48; ++j) m_pMatrix->At(j, i) = 20 * j + 35 * i + ((i / 8 + j / 8) % 2) * 200;
    m_pMatrix->m_dXStep = m_pMatrix->m_dYStep = m_pMatrix->m_dZStep = 1;
    m_pMatrix->m_dXRatio = m_pMatrix->m_dYRatio = m_pMatrix->m_dZRatio = 1;
    m_pMatrix->RecomputeZRange();
    InitZAxisDisplayPrefs(m_pMatrix.get(), m_Prefs);
    m_Palette.AddControlPoint(0, 0, 0, 255);
    m_Palette.AddControlPoint(255, 255, 200, 0);
    m_Rc.m_pZAxisPrefs = &m_Prefs;
    m_Rc.m_dComplexity = 1;
    m_Rc.m_nRenderingMode = 10;
    ASSERT_TRUE(m_Rc.SetStudiable(m_pMatrix.get(), &m_Palette, nullptr, 0));
    ASSERT_TRUE(m_Parent.CreateEx(0, AfxRegisterWndClass(0), u"page", WS_POPUP | WS_VISIBLE, 0, 0, width + 40,
                                  height + 40, nullptr, nullptr));
    ASSERT_TRUE(m_Wnd.Create(&m_Rc, CRect(10, 10, 10 + width, 10 + height), &m_Parent, IDC_GL_WINDOW));
    m_Wnd.ShowWindow(SW_SHOW);
  }
  // May run twice, since one test calls it by hand and the framework calls it again; the handle
  // checks make the second run do nothing. The failing methods are static and would otherwise
  // carry over into the next test.
  void TearDown() override {
    CGLWnd::SetFailingMethods(0);
    if (m_Wnd.GetSafeHwnd()) m_Wnd.DestroyWindow();
    if (m_Parent.GetSafeHwnd()) m_Parent.DestroyWindow();
  }
  // The bitmap's pixels, rows from the top, as 0xAARRGGBB.
  static TGLPixels PixelsOf(CDIB& dib) {
    TGLPixels p;
    p.nWidth = dib.Width();
    p.nHeight = dib.Height();
    for (int y = 0; y < p.nHeight; ++y)
      for (int x = 0; x < p.nWidth; ++x) {
        // The bitmap stores its bottom row first, so in a picture 120 high the top row, y = 0, is
        // read from stored row 119. Each pixel is three bytes in the order blue, green, red.
        const BYTE* px = dib.Bits() + static_cast<size_t>(p.nHeight - 1 - y) * dib.Stride() + 3 * x;
        p.argb.push_back(0xFF000000u | DWORD(px[2]) << 16 | DWORD(px[1]) << 8 | px[0]);
      }
    return p;
  }
  // Keeps the left nWidth columns; nWidth must not exceed the picture's width.
  static TGLPixels Cropped(const TGLPixels& p, int nWidth) {
    TGLPixels c;
    c.nWidth = nWidth;
    c.nHeight = p.nHeight;
    for (int y = 0; y < p.nHeight; ++y)
      for (int x = 0; x < nWidth; ++x) c.argb.push_back(p.At(x, y));
    return c;
  }
  // Members are destroyed in reverse order, so the windows go first, then the context, and only
  // then the matrix, preferences and palette it was given.
  std::unique_ptr<CKXMatrix16> m_pMatrix;
  CZAxisDisplayPrefs m_Prefs;
  CKXPalette m_Palette;
  CGLRenderContext m_Rc;
  CWnd m_Parent;
  CGLWnd m_Wnd;
};

TEST_F(GLWndFixture, DragsTurnTheSceneAndShiftDragsKeepTheAmplificationInItsRange) {
  Open(200, 150);
  m_Rc.m_fAngleZ = 50;
  m_Rc.m_fAngleX = 300;
  m_Wnd.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(100, 70));
  m_Wnd.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(110, 65));
  // One degree a pixel from the last position: 10 to the right gives 50 + 10, and 5 up gives 300 -
  // 5.
  EXPECT_FLOAT_EQ(m_Rc.m_fAngleZ, 60);
  EXPECT_FLOAT_EQ(m_Rc.m_fAngleX, 295);
  for (int y : {10, 140, 10}) {  // far up, far down, far up
    m_Wnd.SendMessage(WM_MOUSEMOVE, MK_LBUTTON | MK_SHIFT, MAKELPARAM(110, y));
    EXPECT_GE(m_Rc.vScale[2], 0.0f);
    EXPECT_LE(m_Rc.vScale[2], 1.0f);
  }
  // The last move goes 130 pixels up and has to end exactly on the upper limit.
  EXPECT_FLOAT_EQ(m_Rc.vScale[2], 1.0f);
  m_Wnd.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(110, 10));
  EXPECT_FALSE(m_Rc.m_bMoving);
  // middle button pans
  const float x0 = m_Rc.vCamera[0];
  m_Wnd.SendMessage(WM_MBUTTONDOWN, MK_MBUTTON, MAKELPARAM(50, 50));
  m_Wnd.SendMessage(WM_MOUSEMOVE, MK_MBUTTON, MAKELPARAM(70, 50));
  m_Wnd.SendMessage(WM_MBUTTONUP, 0, MAKELPARAM(70, 50));
  // The drag covers 20 pixels and pans two steps of zoom / 3.99 * 0.1, so ten pixels equal one
  // press of an arrow key.
  EXPECT_NEAR(m_Rc.vCamera[0], x0 + m_Rc.m_fZoom / 3.99f * 0.1f * 2, 1e-6);
}

TEST_F(GLWndFixture, KeysPanZoomSetTheDotSizeAndHideTheBulk) {
  Open(200, 150);
  m_Rc.m_fZoom = 0.1f;
  m_Rc.vCamera[0] = 0;
  m_Wnd.SendMessage(WM_KEYDOWN, VK_RIGHT, 0);
  // The step shrinks with the zoom: at 0.1 it is about 0.0025.
  EXPECT_NEAR(m_Rc.vCamera[0], 0.1f / 3.99f * 0.1f, 1e-7);
  m_Wnd.SendMessage(WM_KEYDOWN, '7', 0);
  EXPECT_EQ(m_Rc.m_fPointSize, 7);
  m_Wnd.SendMessage(WM_KEYDOWN, VK_SUBTRACT, 0);
  EXPECT_NEAR(m_Rc.m_fZoom, 0.11f, 1e-6);
  const BOOL bulk = m_Rc.m_bShowBulk;
  m_Wnd.SendMessage(WM_KEYDOWN, 'U', 0);
  EXPECT_EQ(m_Rc.m_bShowBulk, !bulk);
}

TEST_F(GLWndFixture, PageBitmapMethodsDrawTheSameSceneAndFallBackInOrder) {
  // 300 is already a multiple of four; 301 is rounded up to 304 and gives rows with padding.
  for (int width : {300, 301}) {
    SCOPED_TRACE(width);
    Open(width, 120);
    const std::string before = ReadLog();
    BOOL ok = FALSE;
    CGLWnd::SetFailingMethods(0);
    // No method is made to fail, and by the window's default settings the window copy draws this
    // one.
    std::unique_ptr<CDIB> copy(m_Wnd.RecreateReserveBitmap(&ok));
    ASSERT_TRUE(copy);
    EXPECT_TRUE(ok);
    EXPECT_EQ(copy->Width(), (width + 3) / 4 * 4);
    CGLWnd::SetFailingMethods(2);  // the window copy fails: the memory context draws
    std::unique_ptr<CDIB> memory(m_Wnd.RecreateReserveBitmap(&ok));
    ASSERT_TRUE(memory);
    EXPECT_TRUE(ok);
    // row for row over the scene's width (the padding of a row is no part of the scene)
    TGLPixels a = Cropped(PixelsOf(*copy), width), b = Cropped(PixelsOf(*memory), width);
    EXPECT_TRUE(ExpectSamePixels(a, b));
    EXPECT_NE(a.Colour(width / 2, 60), RGB(255, 0, 255));
    // The pixel at (1, 1) lies outside the centred scene and stands for the background.
    EXPECT_NE(a.Colour(width / 2, 60), a.Colour(1, 1));  // the scene, not only its background
    const std::string log = ReadLog().substr(before.size());
    // Exactly one warning for both bitmaps: the first was drawn without falling back, the second
    // fell back once.
    EXPECT_EQ(CountOf(log, "WARNING: RecreateDIBbyScreenCopy() failed, trying another method"), 1u);
    // Called by hand so that Open can create the windows again for the next width.
    TearDown();
  }
}

TEST_F(GLWndFixture, EveryMethodFailingGivesTheCrossedPicture) {
  Open(200, 100);
  // 1 + 2 + 4, so all three methods fail.
  CGLWnd::SetFailingMethods(7);
  BOOL ok = TRUE;
  std::unique_ptr<CDIB> dib(m_Wnd.RecreateReserveBitmap(&ok));
  ASSERT_TRUE(dib);
  // A picture comes back even now, so a caller must look at this flag to learn that the scene was
  // not drawn.
  EXPECT_FALSE(ok);
  const TGLPixels p = PixelsOf(*dib);
  EXPECT_EQ(p.Colour(0, 0), RGB(0, 0, 0));      // both diagonals
  // At 200 by 100 the diagonals move two pixels across for each one down: (50, 25) lies on one and
  // (150, 25) on the other.
  EXPECT_EQ(p.Colour(50, 25), RGB(0, 0, 0));
  EXPECT_EQ(p.Colour(150, 25), RGB(0, 0, 0));
  EXPECT_EQ(p.Colour(20, 80), RGB(255, 255, 255));
  EXPECT_EQ(p.Colour(199, 10), RGB(255, 255, 255));
  const std::string log = ReadLog();
  EXPECT_NE(log.find("ERROR: RecreateDIBbyMemDC() failed, no other method available !"), std::string::npos);
  EXPECT_FALSE(m_Wnd.m_bBitmapDirty);
}

TEST_F(GLWndFixture, PageDIBIsMagentaAndItsRowsAMultipleOfFour) {
  Open(64, 32);
  // A 24-bit row whose width is a multiple of four fills whole 32-bit words without filler bytes:
  // 304 pixels take 912 bytes.
  const std::pair<SIZE, int> sizes[] = {{{300, 10}, 300}, {{301, 10}, 304}, {{1, 1}, 4}};
  for (const auto& [size, width] : sizes) {
    HBITMAP h = nullptr;
    ASSERT_TRUE(m_Wnd.CreatePageDIB(h, &size));
    CDIB dib(h);
    EXPECT_EQ(dib.Width(), width);
    EXPECT_EQ(dib.BitsPerPixel(), 24);
    const TGLPixels p = PixelsOf(dib);
    // The last column lies in the part added by the rounding and must be magenta as well.
    EXPECT_EQ(p.Colour(width - 1, size.cy - 1), RGB(255, 0, 255));
    EXPECT_EQ(p.Colour(0, 0), RGB(255, 0, 255));
  }
  HBITMAP none = nullptr;
  // A size with no width is refused, and no bitmap is made.
  const SIZE empty{0, 5};
  EXPECT_FALSE(m_Wnd.CreatePageDIB(none, &empty));
}

TEST_F(GLWndFixture, DriverIsReportedOncePerRun) {
  Open(100, 80);
  // Creating the window may already have used up the single report, so it is made due again. The
  // log's length is taken only afterwards, which leaves out anything Open wrote.
  CGLWnd::ResetDriverReport();
  const std::string before = ReadLog();
  for (int k = 0; k < 3; ++k) EXPECT_TRUE(m_Wnd.InitOpenGL(m_Wnd.m_hRC, &m_Wnd, &m_Wnd.m_DC));
  const std::string log = ReadLog().substr(before.size());
  EXPECT_EQ(CountOf(log, "GL_VENDOR : "), 1u);
  EXPECT_EQ(CountOf(log, "GL_RENDERER : "), 1u);
  EXPECT_EQ(CountOf(log, "GL_EXTENSIONS :"), 1u);
}

TEST_F(GLWndFixture, AnimationsStepTheirWindowsInTurn) {
  Open(100, 80);
  EXPECT_FALSE(CGLWnd::StepAnimations());
  CGLWnd::AddAnimatedWindow(&m_Wnd);
  CGLWnd::AddAnimatedWindow(&m_Wnd);  // once
  EXPECT_FALSE(CGLWnd::StepAnimations());  // its context does not animate
  m_Rc.SetRotationAnimation(TRUE, 0);
  EXPECT_TRUE(CGLWnd::StepAnimations());
  // One removal has to be enough although the window was added twice.
  CGLWnd::RemoveAnimatedWindow(&m_Wnd);
  EXPECT_FALSE(CGLWnd::IsAnimated(&m_Wnd));
  EXPECT_FALSE(CGLWnd::StepAnimations());
  m_Rc.SetRotationAnimation(FALSE, 0);
}

// The window's own pixels, as the screen shows them.
QImage SurfaceOf(const CWnd& wnd) {
  // The deep copy keeps the picture as it is now; without it a later redraw could change an image
  // already taken. With no surface the image is null, and the size checks fail.
  const QImage* s = QWindowSurface(wnd.GetSafeHwnd());
  return s ? s->copy() : QImage();
}

TEST_F(GLWndFixture, DragAfterAResizeDrawsTheSceneOnTheWholeShownWindow) {
  Open(100, 80);
  // the swapped frame reaches the screen only if the window's context names the window
  EXPECT_EQ(CDC::FromHandle(m_Wnd.m_DC.GetSafeHdc())->GetWindow(), &m_Wnd);
  // The resize moves the centre from (50, 40) to (110, 80), so a scene still drawn for the old
  // size would be out of place.
  m_Wnd.MoveWindow(10, 10, 220, 160);
  m_Wnd.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(100, 70));
  m_Wnd.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(104, 70));
  const QImage before = SurfaceOf(m_Wnd);
  ASSERT_EQ(before.size(), QSize(220, 160));
  // the scene is centred: the old window's corner is no longer its centre
  const QRgb background = before.pixel(2, 2);
  EXPECT_NE(before.pixel(110, 80), background);
  m_Wnd.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(150, 90));
  m_Wnd.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(150, 90));
  const QImage after = SurfaceOf(m_Wnd);
  ASSERT_EQ(after.size(), QSize(220, 160));
  EXPECT_NE(after, before);
  // the part the resize uncovered is drawn too
  EXPECT_NE(after.copy(100, 80, 120, 80), before.copy(100, 80, 120, 80));
}

// Set to 0 just before each measured move; the test takes one call of the hook as one redraw.
int g_nDraws = 0;
bool CountDraw() {
  ++g_nDraws;
  return false;
}

// Moves that arrive while a redraw runs are queued; the handler takes them off and draws once more, at the
// newest one the button was held for, so the drag ends where the mouse did.
TEST_F(GLWndFixture, MovesQueuedDuringASlowRedrawGiveOneRedrawAtTheDragsEnd) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, WPARAM>> queued;  // x of each move queued during the first redraw, its buttons
    float fAngle;                                // the turn once the handler returns (one degree a pixel)
    int nDraws;
  };
  std::vector<std::pair<int, WPARAM>> ten;
  for (int x = 22; x <= 31; ++x) ten.push_back({x, MK_LBUTTON});
  // Each case starts at angle 10 with the press at x = 20, and the sent move goes to 21. With
  // nothing queued that gives 11; ten moves end at 31 and give 21. In the last case the newest
  // move with the button held is at 25, giving 15, and the one at 50 is ignored.
  const Case cases[] = {
      {"nothing queued", {}, 11, 1},
      {"ten moves queued", ten, 21, 2},
      {"moves queued past the release", {{22, MK_LBUTTON}, {25, MK_LBUTTON}, {50, 0}}, 15, 2},
  };
  Open(120, 90);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    m_Rc.m_fAngleZ = 10;
    m_Wnd.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 20));
    m_Wnd.UpdateWindow();  // the press's repaint is no move's
    // Posted before the move below is sent: SendMessage calls the handler directly, so these still
    // wait in the queue, just as if they had arrived during its redraw.
    for (const auto& [x, buttons] : c.queued) m_Wnd.PostMessage(WM_MOUSEMOVE, buttons, MAKELPARAM(x, 20));
    g_nDraws = 0;
    QSetGLDrawFaultHook(&CountDraw);
    m_Wnd.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(21, 20));
    QSetGLDrawFaultHook(nullptr);
    EXPECT_EQ(g_nDraws, c.nDraws);
    EXPECT_FLOAT_EQ(m_Rc.m_fAngleZ, c.fAngle);
    MSG msg;
    // The handler must have taken every queued move off; one left behind would turn the scene
    // again later.
    EXPECT_FALSE(PeekMessage(&msg, nullptr, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_NOREMOVE | PM_NOYIELD));
    m_Wnd.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(21, 20));
  }
  // a later drag turns from the last position drawn
  m_Rc.m_fAngleZ = 10;
  m_Wnd.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 20));
  m_Wnd.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(31, 20));
  m_Wnd.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(40, 20));
  // 10 + 11 + 9: the second move counts from 31, not from the press at 20.
  EXPECT_FLOAT_EQ(m_Rc.m_fAngleZ, 30);
  m_Wnd.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(40, 20));
}

}  // namespace

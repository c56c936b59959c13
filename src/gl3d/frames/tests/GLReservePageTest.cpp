// The 3-D frames on a page view: a double click puts the view's OpenGL window over the frame's graph,
// a click outside takes it away and remakes the page bitmap, deleting the active frame deactivates it,
// and every frame of the page uses the one window.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <iterator>
#include <vector>
#include <memory>

#include "DIB.h"
#include "GLRenderContext.h"
#include "GLReserve.h"
#include "GLWnd.h"
#include "KXMatrix16.h"
#include "WndDC.h"
#include "resource.h"
#include "view_fixture.h"

namespace {

// Tests here put frames on a shown page view and drive them with mouse messages, the way a user
// would. SetUp gives the document one surface, which is also its current one, for the frames to
// draw. DoubleClick activates a frame, and a Click outside it deactivates it again; in between,
// the OpenGL window shared by the frames lies over the active frame's graph. PictureOf turns a
// frame's page bitmap into an image, so that its state before and after can be compared.
class GLFramesOnThePage : public view_test::PageViewTest {
 protected:
  void SetUp() override {
    PageViewTest::SetUp();
    m_frame->ShowWindow(SW_SHOW);  // a hidden page shows no window and takes no focus
    auto* surface = new CKXMatrix16(48, 40);
    for (int i = 0; i < 40; ++i)
      for (int j = 0; j < 48; ++j) surface->At(j, i) = 20 * j + 35 * i + ((i / 8 + j / 8) % 2) * 200;
    surface->m_dXStep = surface->m_dYStep = surface->m_dZStep = 1;
    surface->m_dXRatio = surface->m_dYRatio = surface->m_dZRatio = 1;
    // Runs after the cells are filled, because the range is taken from their values.
    surface->RecomputeZRange();
    surface->SetName(u"Surface");
    m_doc->AddToBank(nullptr, surface, FALSE);
    m_doc->m_pCurrentStudiable = surface;
  }
  // Document, id and list entry are set before InitReserve; the id is the list's length before the
  // addition plus one.
  CGLReserve* AddGLFrame(UINT nKind, const CRect& rect) {
    auto* f = new CGLReserve(m_view, rect, nKind, 0);
    f->m_pDocument = m_doc.get();
    f->m_nReserveId = static_cast<int>(m_doc->m_Reserves.GetCount()) + 1;
    m_doc->m_Reserves.AddTail(f);
    EXPECT_TRUE(f->InitReserve());
    return f;
  }
  CPoint GraphCentre(CGLReserve* f) { return f->GetGraphRect().CenterPoint(); }
  // Follows the order in which Windows reports a double click: an ordinary click first, then
  // WM_LBUTTONDBLCLK in place of the second button-down, then a button-up.
  void DoubleClick(CPoint client) {
    Click(client);
    m_view->SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(client.x, client.y));
    m_view->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(client.x, client.y));
  }
  // A missing bitmap gives a null image, which the callers can test for.
  static QImage PictureOf(const CDIB* dib) {
    if (!dib) return QImage();
    QImage im(dib->Width(), dib->Height(), QImage::Format_RGB32);
    for (int y = 0; y < dib->Height(); ++y)
      for (int x = 0; x < dib->Width(); ++x) {
        // Rows are stored bottom-up, so row 0 of the image is the last one in memory. The stride
        // is used because rows may be padded: at three bytes a pixel, 5 pixels take 15 bytes but a
        // row takes 16. The bytes of a pixel run blue, green, red.
        const BYTE* px = dib->Bits() + static_cast<size_t>(dib->Height() - 1 - y) * dib->Stride() + 3 * x;
        im.setPixel(x, y, qRgb(px[2], px[1], px[0]));
      }
    return im;
  }
};

TEST_F(GLFramesOnThePage, DoubleClickPlacesShowsAndFocusesTheWindowAndAClickOutsideRemakesTheBitmap) {
  CGLReserve* f = AddGLFrame(CGLReserve::KIND_CONTINUOUS, CRect(20, 20, 420, 320));
  CGLWnd* wnd = f->GetGLWnd();
  ASSERT_TRUE(wnd && wnd->GetSafeHwnd());
  EXPECT_FALSE(wnd->IsWindowVisible());
  Paint();  // the page draws the frame's bitmap
  // Taken after the paint, so that the frame already has a page bitmap to compare with later.
  const QImage before = PictureOf(f->m_pPageBitmap.get());
  ASSERT_FALSE(before.isNull());

  DoubleClick(GraphCentre(f));
  ASSERT_EQ(m_view->GetActiveReserve(), f);
  EXPECT_TRUE(wnd->IsWindowVisible());
  EXPECT_EQ(CWnd::GetFocus(), wnd);
  CRect placed;
  wnd->GetWindowRect(&placed);
  // GetWindowRect answers in screen coordinates, while the graph rectangle is in the view's.
  m_view->ScreenToClient(&placed);
  EXPECT_EQ(placed, f->GetGraphRect());

  // turned while live, the page picture follows once the frame is left
  wnd->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(50, 50));
  // A drag of 40 pixels across and 10 down, sent to the OpenGL window itself and not to the view.
  wnd->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(90, 60));
  wnd->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(90, 60));
  // The frame ends at (420, 320), so this point is on the empty page.
  Click(CPoint(600, 500));
  EXPECT_EQ(m_view->GetActiveReserve(), nullptr);
  EXPECT_FALSE(wnd->IsWindowVisible());
  const QImage after = PictureOf(f->m_pPageBitmap.get());
  // Images of different sizes also count as unequal, so the sizes have to match before a
  // difference can mean that the scene has turned.
  ASSERT_EQ(after.size(), before.size());
  EXPECT_NE(after, before);
}

TEST_F(GLFramesOnThePage, DeletingTheActiveFrameDeactivatesItAndFramesShareOneWindow) {
  CGLReserve* meshed = AddGLFrame(CGLReserve::KIND_MESHED, CRect(20, 20, 300, 220));
  CGLReserve* continuous = AddGLFrame(CGLReserve::KIND_CONTINUOUS, CRect(20, 260, 300, 460));
  // Taken from the meshed frame; the next check asks the other frame and must get the same
  // pointer.
  CGLWnd* wnd = meshed->GetGLWnd();
  ASSERT_TRUE(wnd && wnd->GetSafeHwnd());
  EXPECT_EQ(continuous->GetGLWnd(), wnd);
  EXPECT_EQ(wnd->GetDlgCtrlID(), IDC_GL_WINDOW);
  EXPECT_EQ(IDC_GL_WINDOW, 4675);

  DoubleClick(GraphCentre(continuous));
  ASSERT_EQ(m_view->GetActiveReserve(), continuous);
  // The shared window has to point at the context of whichever frame is active; after the deletion
  // it must not stay tied to the deleted frame.
  EXPECT_EQ(wnd->m_pRenderContext, continuous->m_pRenderContext.get());
  // The delete command goes to the view, so the frame is selected as well as active.
  m_view->SelectReserve(continuous, TRUE);
  m_view->SendMessage(WM_COMMAND, ID_EDIT_DELETE_FRAMES);
  EXPECT_EQ(m_view->GetActiveReserve(), nullptr);
  // The pointer serves only as a search key here and must not be dereferenced after the deletion.
  EXPECT_EQ(m_doc->m_Reserves.Find(continuous), nullptr);
  EXPECT_FALSE(wnd->IsWindowVisible());

  // the other frame takes the window over
  DoubleClick(GraphCentre(meshed));
  ASSERT_EQ(m_view->GetActiveReserve(), meshed);
  EXPECT_EQ(wnd->m_pRenderContext, meshed->m_pRenderContext.get());
  EXPECT_TRUE(wnd->IsWindowVisible());
  // Leaves the frame before TearDown, so the test does not end with a live window.
  Click(CPoint(600, 500));
}

TEST_F(GLFramesOnThePage, PicturesOfEachKindInactiveAndActive) {
  const std::pair<UINT, const char*> kinds[] = {{CGLReserve::KIND_MESHED, "meshed"},
                                                {CGLReserve::KIND_CONTINUOUS, "continuous"}};
  std::vector<CGLReserve*> frames;
  // The frames stand one above the other, from 20 to 280 and from 300 to 560, so neither covers
  // the other's graph.
  for (size_t k = 0; k < std::size(kinds); ++k)
    frames.push_back(AddGLFrame(kinds[k].first, CRect(20, 20 + 280 * static_cast<int>(k), 420, 280 + 280 * static_cast<int>(k))));
  // Painted before any frame is activated, so both show their page bitmaps.
  const QImage page = Paint();
  ASSERT_FALSE(page.isNull());
  EXPECT_TRUE(page.save(QString::fromStdString(PngPath("gl_frames_inactive").string())));
  for (size_t k = 0; k < frames.size(); ++k) {
    SCOPED_TRACE(kinds[k].second);
    DoubleClick(GraphCentre(frames[k]));
    ASSERT_EQ(m_view->GetActiveReserve(), frames[k]);
    const QImage active = Paint();
    // the live window lies over the graph: the page shows it where the bitmap was
    CGLWnd* wnd = frames[k]->GetGLWnd();
    const QImage* live = QWindowSurface(wnd->GetSafeHwnd());
    ASSERT_TRUE(live);
    const CRect g = frames[k]->GetGraphRect();
    const QImage under = page.copy(g.left, g.top, g.Width(), g.Height());
    // QImage::copy returns the size it is asked for, so this compares the window's size with the
    // graph rectangle.
    EXPECT_EQ(live->size(), under.size());
    EXPECT_NE(live->pixel(live->width() / 2, live->height() / 2), live->pixel(2, 2));  // the scene, not its background
    // QImage shares its data until one copy is written to, so painting on this one leaves the
    // original alone.
    QImage shown = active;
    {
      // The painter has to end before the image is saved, hence the block around it.
      QPainter painter(&shown);
      painter.drawImage(g.left, g.top, *live);
    }
    EXPECT_TRUE(shown.save(QString::fromStdString(PngPath(std::string("gl_frame_active_") + kinds[k].second).string())));
    // Outside both frames, so the active one is left before the next round activates another.
    Click(CPoint(600, 580));
    EXPECT_EQ(m_view->GetActiveReserve(), nullptr);
  }
}

}  // namespace

// The page view over pages and frames: the page shown, going to pages, smooth scrolling, the
// document's hints, and what the pages look like on screen.
#include <QColor>
#include <numeric>

#include "TestInput.h"
#include "StandardColors.h"
#include "Utilities.h"
#include "view_fixture.h"

namespace view_test {

namespace {
QRgb Rgb(COLORREF c) { return qRgb(GetRValue(c), GetGValue(c), GetBValue(c)); }
QRgb At(const QImage& image, int x, int y) { return image.pixel(x, y) | 0xFF000000u; }
}  // namespace

// 3 pages of 1000 in a client 600 high (page origin at client y 4).
TEST_F(PageViewTest, CurrentPageAndGoingToPages) {
  struct Case {
    int nTopPageY;  // the page y at the top of the client area
    int nPage;
  };
  const Case cases[] = {
      {850, 2},   // page 1 ends 150 below the top, above 45 % (270): the next page
      {700, 1},   // page 1 ends 300 below: still page 1
      {0, 1},
      {1500, 2},
      {2300, 3},  // the last page: never past the count
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nTopPageY);
    ScrollTo(c.nTopPageY + CKXView::kMarginY);
    EXPECT_EQ(m_view->GetCurrentPage(), c.nPage);
  }
  const struct {
    int nAsked, nTopY;
  } goes[] = {{0, 0}, {2, 1000}, {99, 2000}, {-5, 0}};
  for (const auto& g : goes) {
    SCOPED_TRACE(g.nAsked);
    m_view->GoToPage(g.nAsked);
    EXPECT_EQ(m_view->GetDeviceScrollPosition().y, g.nTopY);
  }
  m_doc->m_nPageHeight = 0;
  EXPECT_EQ(m_view->GetCurrentPage(), -1);
}

TEST_F(PageViewTest, SmoothScrollStepTables) {
  struct Case {
    int nDistance;
    size_t nTicks;
  };
  const Case cases[] = {{570, 18}, {571, 20}, {-571, 20}, {1, 2}, {2, 2}, {1000, 22}, {5000, 40}, {0, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nDistance);
    const std::vector<int> steps = CKXView::ComputeScrollSteps(c.nDistance);
    EXPECT_EQ(steps.size(), c.nTicks);
    EXPECT_EQ(std::accumulate(steps.begin(), steps.end(), 0), c.nDistance);
    // accelerating and decelerating alike around the two middle steps
    for (size_t i = 0; i + 1 < steps.size() / 2; ++i) EXPECT_EQ(steps[i], steps[steps.size() - 1 - i]) << i;
  }
  const std::vector<int> s570 = CKXView::ComputeScrollSteps(570);
  EXPECT_EQ(s570, (std::vector<int>{1, 4, 9, 16, 25, 36, 49, 64, 81, 81, 64, 49, 36, 25, 16, 9, 4, 1}));
}

// Ticks run by the timer; each smooth scroll ends exactly on its target.
TEST_F(PageViewTest, SmoothScrollsEndOnTheirTargets) {
  GetPreferences().m_AutoplacePrefs.m_bAnimatedScroll = TRUE;
  auto runTicks = [&](int nMax) {
    for (int i = 0; i < nMax && m_view->GetSmoothScrollTicks(); ++i) m_view->OnSmoothScrollStep();
  };
  struct Case {
    const char* what;
    int nFrom, nTo, nTicks;
  };
  const Case cases[] = {
      {"570 down", 0, 570, 18}, {"571 down", 0, 571, 20}, {"backwards", 1571, 1000, 20}, {"a page", 0, 1000, 22}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScrollTo(c.nFrom);
    m_view->SmoothScrollTo(0, c.nTo);
    EXPECT_EQ(m_view->GetSmoothScrollTicks(), c.nTicks);
    runTicks(1000);
    EXPECT_EQ(m_view->GetDeviceScrollPosition().y, c.nTo);
  }
  // Interrupted by a shorter one: it starts at the first step of its own table.
  ScrollTo(0);
  m_view->SmoothScrollTo(0, 2000);
  runTicks(15);
  const int at = m_view->GetDeviceScrollPosition().y;
  ASSERT_GT(at, 0);
  m_view->SmoothScrollTo(0, at + 3);
  EXPECT_EQ(m_view->GetSmoothScrollTicks(), 4);  // 1, 0, 1, 1
  runTicks(1000);
  EXPECT_EQ(m_view->GetDeviceScrollPosition().y, at + 3);
  // The timer drives it through the message loop too.
  m_view->SmoothScrollTo(0, 100);
  EXPECT_TRUE(QTestPumpUntil([&] { return m_view->GetSmoothScrollTicks() == 0; }, 3000));
  EXPECT_EQ(m_view->GetDeviceScrollPosition().y, 100);
  // Interrupted by one that takes no steps (at once, or to where the view already is): the steps
  // left of the first would carry the view on past where it was sent.
  for (const BOOL bImmediate : {TRUE, FALSE}) {
    SCOPED_TRACE(bImmediate ? "at once" : "to where it is");
    ScrollTo(0);
    m_view->SmoothScrollTo(0, 2000);
    m_view->SmoothScrollTo(0, 0, bImmediate);
    EXPECT_EQ(m_view->GetSmoothScrollTicks(), 0);
    runTicks(1000);
    EXPECT_EQ(m_view->GetDeviceScrollPosition().y, 0);
  }
  // AnimatedScroll off: at once.
  GetPreferences().m_AutoplacePrefs.m_bAnimatedScroll = FALSE;
  m_view->SmoothScrollTo(0, 777);
  EXPECT_EQ(m_view->GetSmoothScrollTicks(), 0);
  EXPECT_EQ(m_view->GetDeviceScrollPosition().y, 777);
}

TEST_F(PageViewTest, DocumentHints) {
  CPlainFrame* a = AddFrame(CRect(50, 50, 150, 120));
  CPlainFrame* b = AddFrame(CRect(200, 50, 300, 120));
  CReserveList others;
  others.AddTail(a);
  struct Case {
    LPARAM nHint;
    CObject* pHint;
    int nSelectedAfter;
    int nScrollAfter;  // -1: unchanged
    int nLastStudyAfter;
  };
  const Case cases[] = {
      {0, nullptr, 2, -1, 32900},   {1, a, 2, -1, 32900},      {2, a, 1, -1, 32900}, {3, nullptr, 2, -1, 32900},
      {4, nullptr, 2, -1, 32900},   {5, &others, 1, -1, 32900}, {6, nullptr, 2, -1, 32900}, {7, nullptr, 0, 0, -1},
      {8, nullptr, 2, -1, 32900},
      {9, nullptr, 2, -1, 32900},   {10, nullptr, 2, -1, 32900}, {11, nullptr, 2, -1, 32900},
      {12, nullptr, 0, 300, 32900},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nHint);
    m_view->SelectReserve(a, FALSE);
    m_view->SelectReserve(b, TRUE);
    m_view->SetLastStudyCommand(32900);
    m_view->SetSavedPagePosition(CPoint(0, 300));
    m_view->OnUpdate(nullptr, 12, nullptr);  // the first saved position becomes 300 too
    m_view->SelectReserve(a, FALSE);
    m_view->SelectReserve(b, TRUE);
    ScrollTo(500);
    m_view->OnUpdate(nullptr, c.nHint, c.pHint);
    EXPECT_EQ(m_view->GetSelection().GetCount(), c.nSelectedAfter);
    EXPECT_EQ(m_view->GetDeviceScrollPosition().y, c.nScrollAfter < 0 ? 500 : c.nScrollAfter);
    EXPECT_EQ(m_view->GetLastStudyCommand(), c.nLastStudyAfter);
  }
  others.RemoveAll();
  // Hint 8: the scroll range follows the page extent plus the margins.
  m_doc->m_nPageCount = 5;
  m_doc->m_sizeExtent = CSize(600, 5000);
  m_view->OnUpdate(nullptr, 8, nullptr);
  int mode = 0;
  SIZE total{}, page{}, line{};
  m_view->GetDeviceScrollSizes(mode, total, page, line);
  EXPECT_EQ(CSize(total), CSize(614, 5008));
  EXPECT_GT(m_host.m_nBankRefreshes, 0);
}

// The pages on screen by the rules: background, paper with frame and shadow, grid points and
// centimetre lines, frames and their marks; saved as PNGs under the build tree.
class PageLooksTest : public PageViewTest {
 protected:
  void SetUp() override { Build(CSize(1280, 1024), 3, CSize(794, 1123)); }
};

TEST_F(PageLooksTest, PagesFollowTheDrawingRules) {
  CPreferences& prefs = GetPreferences();
  prefs.m_MagneticGridPrefs.m_bDisplayGrid = TRUE;
  prefs.m_MagneticGridPrefs.m_bDisplayPoints = TRUE;
  prefs.m_MagneticGridPrefs.m_nPointsPerCm = 2;
  CPlainFrame* selected = AddFrame(CRect(100, 200, 400, 400));
  CPlainFrame* active = AddFrame(CRect(450, 600, 700, 800), TRUE);
  active->m_colour = RGB(40, 120, 200);
  // The active frame: a dotted highlight outline, and a second one a pixel outside.
  m_view->ClickSelectReserve(active);
  ASSERT_EQ(m_view->GetActiveReserve(), active);
  const QImage activeImage = Paint();
  EXPECT_TRUE(activeImage.save(QString::fromStdString(PngPath("frame_active").string())));
  const QRgb highlight = Rgb(GetSysColor(COLOR_HIGHLIGHT));
  int lit = 0;
  for (int x = 450; x < 700; ++x) lit += At(activeImage, CKXView::kMarginX + x, CKXView::kMarginY + 599) == highlight;
  EXPECT_GT(lit, 50);
  EXPECT_LT(lit, 250);
  // Selecting another frame ends the activation; the selected one shows its handles.
  m_view->SelectReserve(selected, FALSE);
  EXPECT_EQ(m_view->GetActiveReserve(), nullptr);
  const QImage image = Paint();
  ASSERT_EQ(image.size(), QSize(1280, 1024));
  EXPECT_TRUE(image.save(QString::fromStdString(PngPath("document_mode_grid_points_selected").string())));

  const int ox = CKXView::kMarginX, oy = CKXView::kMarginY;
  const QRgb background = Rgb(GetStandardColor(4)), paper = Rgb(GetSysColor(COLOR_WINDOW));
  const QRgb black = qRgb(0, 0, 0), point = qRgb(128, 128, 255), border = Rgb(GetSysColor(COLOR_ACTIVEBORDER));
  EXPECT_EQ(background, qRgb(192, 192, 192));
  EXPECT_EQ(At(image, 1, 1), background);
  EXPECT_EQ(At(image, 1200, 500), background);  // right of the page
  // The page's frame and shadow: right edge at page x 794, shadow 3 pixels beyond it.
  EXPECT_EQ(At(image, ox + 794 - 1, oy + 300), black);
  for (int d = 0; d < 3; ++d) EXPECT_EQ(At(image, ox + 794 + d, oy + 300), black) << d;
  EXPECT_EQ(At(image, ox + 794 + 3, oy + 300), background);
  // Grid points every 1/2 cm from the page corner + 1, where no line runs.
  const double step = 96 * 0.3937 / 2, cm = 96 * 0.3937;
  for (int i = 1; i <= 9; i += 2)
    for (int j = 1; j <= 9; j += 2) {
      const int x = ox + 1 + RoundToLong(i * step), y = oy + 1 + RoundToLong(j * step);
      EXPECT_EQ(At(image, x, y), point) << i << "," << j;
    }
  // Every fifth centimetre line is solid, the others dotted (rows where a horizontal line crosses
  // are left out).
  auto crossing = [&](int y) {
    for (int k = 1; k < 10; ++k)
      if (y == oy + 1 + RoundToLong(k * cm)) return true;
    return false;
  };
  for (int k = 1; k <= 10; ++k) {
    const int x = ox + 1 + RoundToLong(k * cm);
    int onLine = 0, total = 0;
    for (int y = oy + 20; y < oy + 180; ++y) {
      if (crossing(y)) continue;
      ++total;
      const QRgb c = At(image, x, y);
      if (c == border) ++onLine;
      else EXPECT_TRUE(c == paper || c == point) << k << " " << y;
    }
    if (k % 5 == 0)
      EXPECT_EQ(onLine, total) << k;
    else
      EXPECT_TRUE(onLine > 0 && onLine < total) << k;
  }
  // The frames: their colour inside; the selected one's handle squares filled with the DC's white
  // brush at the corners and middles.
  EXPECT_EQ(At(image, ox + 250, oy + 300), Rgb(selected->m_colour));
  EXPECT_EQ(At(image, ox + 575, oy + 700), Rgb(active->m_colour));
  for (CPoint h : {CPoint(100, 200), CPoint(250, 200), CPoint(400, 300), CPoint(100, 400)})
    EXPECT_EQ(At(image, ox + h.x, oy + h.y), qRgb(255, 255, 255)) << h.x << "," << h.y;
}

// The picture of a page without frames, built from the rules alone: background colour 4, the paper
// (window colour, 1-pixel black frame, 3-pixel shadow right and below), grid points every half
// centimetre, centimetre lines solid every fifth and dotted (3 on, 3 off) else, over the paper.
QImage PictureOfTheRules(QSize size, QRgb paperColour) {
  QImage image(size, QImage::Format_RGB32);
  const QRgb background = Rgb(GetStandardColor(4)), black = qRgb(0, 0, 0);
  const QRgb border = Rgb(GetSysColor(COLOR_ACTIVEBORDER)), point = qRgb(128, 128, 255);
  const int ox = CKXView::kMarginX, oy = CKXView::kMarginY, W = 794, H = 1123;
  image.fill(background);
  auto set = [&](int x, int y, QRgb c) {
    if (x >= 0 && y >= 0 && x < size.width() && y < size.height()) image.setPixel(x, y, c);
  };
  auto fill = [&](int l, int t, int r, int b, QRgb c) {
    for (int y = t; y < b; ++y)
      for (int x = l; x < r; ++x) set(x, y, c);
  };
  // the paper of page 1: from page x -2 to W, y 1 to H - 3
  const int l = ox - 2, t = oy + 1, r = ox + W, b = oy + H - 3;
  fill(l, t, r, b, paperColour);
  fill(l, t, r, t + 1, black);
  fill(l, b - 1, r, b, black);
  fill(l, t, l + 1, b, black);
  fill(r - 1, t, r, b, black);
  fill(r, t + 6, r + 3, t + 6 + (b - t - 3), black);
  fill(l + 6, b, l + 6 + (r - l - 3), b + 3, black);
  // grid points, then vertical lines, then horizontal ones, within x 1 .. W - 2, y 0 .. H - 4
  const double cm = 96 * 0.3937, step = cm / 2;
  const int bottom = std::min(H - 3, size.height() - oy + 1);  // the painted part of the page
  for (int i = 1; 1 + RoundToLong(i * step) < W - 1; ++i)
    for (int j = 1; 1 + RoundToLong(j * step) < bottom; ++j)
      set(ox + 1 + RoundToLong(i * step), oy + 1 + RoundToLong(j * step), point);
  auto on = [](int k, int n) { return k % 5 == 0 || n % 6 < 3; };
  for (int k = 1; 1 + RoundToLong(k * cm) < W - 1; ++k)
    for (int y = 2, n = 0; y < bottom; ++y, ++n) set(ox + 1 + RoundToLong(k * cm), oy + y, on(k, n) ? border : paperColour);
  for (int k = 1; 1 + RoundToLong(k * cm) < bottom; ++k)
    for (int x = 1, n = 0; x < W - 1; ++x, ++n) set(ox + x, oy + 1 + RoundToLong(k * cm), on(k, n) ? border : paperColour);
  return image;
}

TEST_F(PageLooksTest, APageWithoutFramesIsThePictureOfItsRules) {
  GetPreferences().m_MagneticGridPrefs.m_bDisplayGrid = TRUE;
  GetPreferences().m_MagneticGridPrefs.m_bDisplayPoints = TRUE;
  GetPreferences().m_MagneticGridPrefs.m_nPointsPerCm = 2;
  struct Case {
    const char* name;
    BOOL bMaster;
    QRgb paper;
  };
  const Case cases[] = {{"rules_document_mode", FALSE, Rgb(GetSysColor(COLOR_WINDOW))},
                        {"rules_master_page", TRUE, qRgb(240, 240, 250)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_doc->m_bMasterPageMode = c.bMaster;
    const QImage painted = Paint();
    const QImage expected = PictureOfTheRules(painted.size(), c.paper);
    EXPECT_TRUE(expected.save(QString::fromStdString(PngPath(std::string(c.name) + "_expected").string())));
    EXPECT_TRUE(painted.save(QString::fromStdString(PngPath(c.name).string())));
    int differing = 0;
    QPoint first(-1, -1);
    for (int y = 0; y < painted.height(); ++y)
      for (int x = 0; x < painted.width(); ++x)
        if (At(painted, x, y) != At(expected, x, y) && differing++ == 0) first = QPoint(x, y);
    EXPECT_EQ(differing, 0) << "first at " << first.x() << "," << first.y();
  }
  m_doc->m_bMasterPageMode = FALSE;
}

TEST_F(PageLooksTest, ScreenModeAndMasterPage) {
  CPlainFrame* frame = AddFrame(CRect(100, 100, 300, 250));
  m_host.m_bScreen = TRUE;
  const QImage screen = Paint();
  EXPECT_TRUE(screen.save(QString::fromStdString(PngPath("screen_mode").string())));
  EXPECT_EQ(At(screen, 1, 1), Rgb(GetStandardColor(6)));
  EXPECT_EQ(At(screen, CKXView::kMarginX + 200, CKXView::kMarginY + 200), Rgb(frame->m_colour));
  m_host.m_bScreen = FALSE;
  // The master page being edited: its paper is (240, 240, 250).
  m_doc->m_bMasterPageMode = TRUE;
  GetPreferences().m_MagneticGridPrefs.m_bDisplayGrid = FALSE;
  GetPreferences().m_MagneticGridPrefs.m_bDisplayPoints = FALSE;
  const QImage master = Paint();
  EXPECT_TRUE(master.save(QString::fromStdString(PngPath("master_page_edited").string())));
  EXPECT_EQ(At(master, CKXView::kMarginX + 600, CKXView::kMarginY + 600), qRgb(240, 240, 250));
  m_doc->m_bMasterPageMode = FALSE;
}

// Painted through one bitmap or straight onto the surface over the same background, the page is the
// same.
TEST_F(PageLooksTest, BufferedPaintEqualsDirectPaint) {
  AddFrame(CRect(100, 100, 300, 250));
  AddFrame(CRect(250, 200, 500, 450))->m_colour = RGB(20, 160, 60);
  m_view->SelectReserve(m_doc->m_Reserves.GetHead(), FALSE);
  ScrollTo(900);
  const QImage buffered = Paint();
  {
    CClientDC dc(m_view);
    CRect client;
    m_view->GetClientRect(&client);
    dc.FillSolidRect(&client, GetStandardColor(4));
    m_view->OnPrepareDC(&dc);
    const CRect page = m_view->ClientToPageRect(client);
    m_view->DrawPage(&dc, page, m_view->PageToClientRect(page), TRUE, FALSE, TRUE);
  }
  CRect client;
  m_view->GetClientRect(&client);
  const QImage direct = QWindowSurface(m_view->m_hWnd)->copy(0, 0, client.Width(), client.Height());
  EXPECT_EQ(direct, buffered);
}

// The application's name at the foot of every page, measured in its font, fits the page.
TEST_F(PageLooksTest, TheFooterFitsThePage) {
  ScrollTo(1123 - 600);
  const QImage image = Paint();
  EXPECT_TRUE(image.save(QString::fromStdString(PngPath("page_foot").string())));
  CDC dc;
  QImage probe(10, 10, QImage::Format_RGB32);
  ASSERT_TRUE(dc.CreateOnImage(&probe));
  CFont font;
  ASSERT_TRUE(font.CreateFont(10, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS,
                              PROOF_QUALITY, FF_SWISS, u"ARIAL"));
  CFont* old = dc.SelectObject(&font);
  const CSize text = dc.GetTextExtent(DocWindows().GetApplicationName());
  dc.SelectObject(old);
  EXPECT_GT(text.cx, 0);
  EXPECT_LT(text.cx, 794 - 4);
  // Drawn right-aligned in the last 20 pixels of the page, inside the paper: dark pixels there only.
  const int pageBottom = 1123 - (1123 - 600) + CKXView::kMarginY;
  int dark = 0;
  for (int y = pageBottom - 20; y < pageBottom - 3; ++y)
    for (int x = CKXView::kMarginX + 794 - 4 - text.cx; x < CKXView::kMarginX + 794 - 2; ++x)
      dark += qGray(image.pixel(x, y)) < 100;
  EXPECT_GT(dark, 10);
}

}  // namespace view_test

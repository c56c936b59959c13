// Series views: stacked profiles with envelopes and a mask, member selection, and the surface view
// that steps through a series of surfaces with its slider, buttons and position field.
#include "KXMatrix16Series.h"
#include "Mask.h"
#include "SeriesViews.h"
#include "SnakeClasses.h"
#include "SnakeDrawing.h"
#include "ViewTestHost.h"
#include "WindowLooks.h"

using namespace view_test;

namespace {

// Fills the members from one formula in which k * 29 shifts the pattern, so that members differ:
// for k = 1, i = 2, j = 0 it gives (26 + 29) % 50 = 5, a height of 50. Adding j makes neighbouring
// rows differ by 1.
std::unique_ptr<CKXMatrix16Series> MakeSeries(int count, int nx, int ny) {
  auto s = std::make_unique<CKXMatrix16Series>(count);
  for (int k = 0; k < count; ++k) {
    auto* m = new CKXMatrix16(nx, ny);
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i) m->At(i, j) = ((i * 13 + k * 29) % 50) * 10 + j;
    m->RecomputeZRange();
    s->SetMember(k, m);
  }
  s->UpdateReferenceMember();
  s->RecomputeZRange();
  return s;
}

// Logs the code of each WM_NOTIFY before the base class handles it, so a test can compare the
// exact list of notifications that one step caused.
class SeriesHost : public CTestHost {
 public:
  LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override {
    // The NMHDR belongs to the sender and is good only during the message, so the code is copied
    // out rather than the pointer kept.
    if (msg == WM_NOTIFY) notifications.push_back(reinterpret_cast<NMHDR*>(lp)->code);
    return CTestHost::WindowProc(msg, wp, lp);
  }
  std::vector<UINT> notifications;
};

// Classes are registered once for the suite, while the host window is made anew for each test.
// Views are locals of the test bodies and so are destroyed before the host, and the host before
// the palettes declared above it.
class SeriesViews : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    RegisterSnakeClasses();
    RegisterSnakeDrawing();
  }
  void SetUp() override { ASSERT_TRUE(host.Make(400, 300)); }
  CDocumentPalettes palettes;
  SeriesHost host;
};

}  // namespace

TEST_F(SeriesViews, StackedProfilesWithEnvelopesAndSelection) {
  auto series = MakeSeries(6, 120, 1);
  CSerieProfileView v;
  ASSERT_TRUE(v.Create(series.get(), 10, 10, 310, 210, 1, 0.0, &host, 1001));
  EXPECT_EQ(v.m_rcPlot, CRect(30, 30, 270, 170));
  v.SetStudiable(series.get(), TRUE, TRUE);
  struct Case {
    int index;
    bool accepted;
  };
  // With six members, 0 to 5 select one and -1 selects none; 6 and -2 are refused. Starting each
  // case from 3 shows that a refusal keeps the earlier selection.
  for (Case c : {Case{-1, true}, Case{0, true}, Case{5, true}, Case{6, false}, Case{-2, false}}) {
    v.m_nSelectedItem = 3;
    EXPECT_EQ(!!v.SelectItem(c.index, TRUE), c.accepted) << c.index;
    EXPECT_EQ(v.m_nSelectedItem, c.accepted ? c.index : 3) << c.index;
  }
  v.SelectItem(2, TRUE);
  QImage img = Grab(&v, "series_of_profiles");
  EXPECT_TRUE(v.m_bComputed);
  ASSERT_NE(v.m_pMax, nullptr);
  ASSERT_NE(v.m_pMin, nullptr);
  // The envelopes are drawn in black over the stacked picture.
  int black = 0;
  // The scan keeps 10 pixels from the sides of the plot rectangle and 5 from its top and bottom,
  // so black on the border is not counted. It covers 220 columns.
  for (int x = 40; x < 260; ++x)
    for (int y = 35; y < 165; ++y) black += PixelOf(img, x, y) == RGB(0, 0, 0);
  EXPECT_GT(black, 200);
  CSerieProfileView none;
  ASSERT_TRUE(none.Create(nullptr, 10, 10, 110, 110, 1, 0.0, &host, 1002));
  EXPECT_FALSE(none.SelectItem(0, FALSE));
  img = Grab(&none);
  EXPECT_EQ(PixelOf(img, 50, 50), RGB(192, 192, 192));
}

TEST_F(SeriesViews, MaskedColumnsOfTheStackedPicture) {
  auto series = MakeSeries(4, 100, 1);
  CSerieProfileViewWithSnakeAndMask v;
  ASSERT_TRUE(v.Create(series.get(), 10, 10, 310, 210, 1, 0.0, &host, 1001));
  ASSERT_EQ(v.GetSnakeCount(), 1);
  EXPECT_EQ(v.m_rcShapePlot, CRect(30, 30, 270, 170));
  auto* mask = new CMask(100, 1);
  mask->Fill(MASK_MEASURED);
  // Columns 60 to 99 of 100 are excluded. On a plot 240 pixels wide from x = 30 they start near 30
  // + 0.6 * 240 = 174, so x = 250 lies among them and x = 60 does not.
  for (int i = 60; i < 100; ++i) mask->Cell(i, 0) = MASK_NOT_MEASURED;
  v.SetMask(mask);
  QImage img = Grab(&v, "series_of_profiles_with_mask");
  int overlay = 0, overlayLeft = 0;
  for (int y = 35; y < 165; ++y) {
    overlay += PixelOf(img, 250, y) == (GetStandardColor(34) & 0xFFFFFF);
    overlayLeft += PixelOf(img, 60, y) == (GetStandardColor(34) & 0xFFFFFF);
  }
  EXPECT_GT(overlay, 20);
  EXPECT_EQ(overlayLeft, 0);
}

TEST_F(SeriesViews, SeriesOfSurfacesStepsThroughItsMembers) {
  auto series = MakeSeries(3, 40, 30);
  CSeriesSurfaceView v;
  ASSERT_TRUE(v.CreateSeries(series.get(), 10, 10, 250, 250, 1, 1, 0.0, &host, 1001, FALSE));
  host.views = {&v};
  EXPECT_EQ(v.GetStudiable(), series->GetMember(0));
  ASSERT_NE(host.GetDlgItem(IDC_SERIES_SLIDER), nullptr);
  EXPECT_EQ(v.m_slider.GetRangeMax(), 2);
  CString text;
  v.m_position.GetWindowText(text);
  EXPECT_EQ(text, CString(u"1/3"));
  EXPECT_NE(v.m_next.GetBitmap(), nullptr);
  EXPECT_NE(v.m_previous.GetBitmap(), nullptr);
  CRect r;
  v.m_next.GetWindowRect(&r);
  host.ScreenToClient(&r);
  EXPECT_EQ(r, CRect(80, 231, 100, 249));
  struct Case {
    UINT command;
    int expected;
  };
  // "Previous surface" on the first member shows the last, "Next surface" on the last the first.
  const Case cases[] = {{ID_SURFACE_PREVIOUS, 2}, {ID_SURFACE_NEXT, 0}, {ID_SURFACE_NEXT, 1}, {ID_SURFACE_PREVIOUS, 0}};
  // The rows build on each other: from member 0 the view goes to 2, 0, 1 and 0, so their order
  // matters. Both logs are emptied first, so that they hold the effects of a single step.
  for (const Case& c : cases) {
    host.events.clear();
    host.notifications.clear();
    v.SendMessage(WM_COMMAND, c.command);
    EXPECT_EQ(v.m_nCurrentItem, c.expected);
    EXPECT_EQ(v.GetStudiable(), series->GetMember(c.expected));
    EXPECT_EQ(v.m_slider.GetPos(), c.expected);
    ASSERT_EQ(host.events.size(), 1u);
    EXPECT_EQ(host.events[0].id, PREVIEW_AFTER_MEMBER_CHANGE);
    // The slider moved: it tells its parent it repainted.
    EXPECT_EQ(host.notifications, std::vector<UINT>{static_cast<UINT>(NM_CUSTOMDRAW)});
  }
  v.m_position.GetWindowText(text);
  EXPECT_EQ(text, CString(u"1/3"));
  // Index 3 is one past the end and is refused. -1 is accepted and leaves the view without a
  // studiable, so member 1 is selected again before the menu and the pictures.
  EXPECT_FALSE(v.SelectItem(3));
  EXPECT_TRUE(v.SelectItem(-1));
  EXPECT_EQ(v.GetStudiable(), nullptr);
  v.SelectItem(1);
  v.BuildContextMenu();
  CKXMenu& menu = v.GetContextMenu();
  // Counted from the end, so the check does not depend on how many entries the menu has before
  // these two.
  const int n = menu.GetItemCount();
  ASSERT_GE(n, 3);
  EXPECT_EQ(menu.GetMenuItemID(n - 2), static_cast<UINT>(ID_SURFACE_NEXT));
  EXPECT_EQ(menu.GetMenuItemID(n - 1), static_cast<UINT>(ID_SURFACE_PREVIOUS));
  Grab(&v, "series_of_surfaces");
  const QString path = OutputFolder() + u"/views_series_of_surfaces_host.png"_qs;
  EXPECT_TRUE(QSaveWindowPicture(host.m_hWnd, path.toUtf8().constData()));
}

TEST_F(SeriesViews, NothingCreatedForAnEmptySeriesOrANegativeItem) {
  CKXMatrix16Series empty(0);
  CSeriesSurfaceView a;
  EXPECT_FALSE(a.CreateSeries(&empty, 10, 10, 200, 200, 1, 1, 0.0, &host, 1001, FALSE));
  auto series = MakeSeries(2, 10, 10);
  CSeriesSurfaceView b;
  // The starting item has to be set before CreateSeries, which checks it: -1 makes creation fail,
  // while 5 in a series of two is brought down to 1.
  b.m_nCurrentItem = -1;
  EXPECT_FALSE(b.CreateSeries(series.get(), 10, 10, 200, 200, 1, 1, 0.0, &host, 1002, FALSE));
  CSeriesSurfaceView c;
  c.m_nCurrentItem = 5;  // past the end: the last member
  ASSERT_TRUE(c.CreateSeries(series.get(), 10, 10, 200, 200, 1, 1, 0.0, &host, 1003, FALSE));
  EXPECT_EQ(c.m_nCurrentItem, 1);
}

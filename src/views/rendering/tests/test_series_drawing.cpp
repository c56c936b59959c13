#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "DIB.h"
#include "KernelTestUtils.h"
#include "KXMatrix16Series.h"
#include "ValleyNetworkImages.h"
#include "SeriesDrawing.h"
#include "SeriesKernels.h"
#include "ZAxisDisplayPrefs.h"

namespace {

using Pixels = std::set<std::pair<int, int>>;

BYTE TopDown(const CDIB& d, int x, int y) { return *d.GetPixelAddress(x, d.Height() - 1 - y); }

Pixels WithIndex(const CDIB& d, BYTE index) {
  Pixels out;
  for (int y = 0; y < d.Height(); ++y)
    for (int x = 0; x < d.Width(); ++x)
      if (TopDown(d, x, y) == index) out.insert({x, y});
  return out;
}

RGBQUAD Entry(const CDIB& d, int i) {
  std::unique_ptr<RGBQUAD[]> t(d.GetColorTable());
  return t[i];
}

bool SameColour(const RGBQUAD& q, BYTE r, BYTE g, BYTE b) { return q.rgbRed == r && q.rgbGreen == g && q.rgbBlue == b; }

std::unique_ptr<CKXMatrix16> LineProfile(int nx, LONG (*f)(int)) {
  auto p = std::make_unique<CKXMatrix16>(nx, 1);
  for (int i = 0; i < nx; ++i) p->At(i, 0) = f(i);
  p->RecomputeZRange();
  return p;
}

std::unique_ptr<CKXMatrix16Series> TwoCrossingProfiles() {
  auto s = std::make_unique<CKXMatrix16Series>();
  s->InsertProfile(0, LineProfile(40, [](int i) { return LONG(10 * i); }).release());
  s->InsertProfile(1, LineProfile(40, [](int i) { return LONG(390 - 10 * i); }).release());
  RecomputeSeries(*s);
  return s;
}

}  // namespace

TEST(SeriesDrawing, PreviewAndThumbnailDrawTheMembersInTheirEntries) {
  auto s = TwoCrossingProfiles();
  CZAxisDisplayPrefs prefs;
  InitZAxisDisplayPrefs(s.get(), prefs);
  // colours 4 (light grey) for the curves and 6 (white) for the background, as the thumbnails pass
  auto preview = DrawSeriesPreview(s.get(), nullptr, &prefs, 4, 6, 10, 10, 40, 30);
  ASSERT_TRUE(preview);
  EXPECT_EQ(preview->Width(), 30);
  EXPECT_EQ(preview->Height(), 20);
  EXPECT_TRUE(SameColour(Entry(*preview, 0), 192, 192, 192));
  EXPECT_TRUE(SameColour(Entry(*preview, 253), 255, 255, 255));
  const Pixels curves = WithIndex(*preview, 0);
  EXPECT_EQ(curves.size() + WithIndex(*preview, 253).size(), 600u);  // nothing but curves and background
  EXPECT_GT(curves.size(), 40u);

  // The highlighted member is drawn again on top in entry 1, exactly where it alone would be drawn.
  auto thumb = MakeSeriesThumbnail(s.get(), nullptr, &prefs, 1, 4, 32, 6, 0, 0, 30, 20);
  ASSERT_TRUE(thumb);
  EXPECT_TRUE(SameColour(Entry(*thumb, 1), 255, 0, 0));
  CKXMatrix16Series second;
  second.InsertProfile(0, new CKXMatrix16(*s->GetMember(1)));
  auto alone = DrawSeriesPreview(&second, nullptr, &prefs, 4, 6, 0, 0, 30, 20);
  ASSERT_TRUE(alone);
  const Pixels highlighted = WithIndex(*thumb, 1);
  EXPECT_EQ(highlighted, WithIndex(*alone, 0));
  Pixels all = WithIndex(*thumb, 0);
  all.insert(highlighted.begin(), highlighted.end());
  EXPECT_EQ(all, curves);

  // An index naming no member highlights nothing but still sets the entry.
  auto none = MakeSeriesThumbnail(s.get(), nullptr, &prefs, 5, 4, 32, 6, 0, 0, 30, 20);
  ASSERT_TRUE(none);
  EXPECT_TRUE(WithIndex(*none, 1).empty());
  EXPECT_EQ(WithIndex(*none, 0), curves);

  // Without settings, settings made from the series draw the same.
  auto own = DrawSeriesPreview(s.get(), nullptr, nullptr, 4, 6, 0, 0, 30, 20);
  ASSERT_TRUE(own);
  EXPECT_EQ(WithIndex(*own, 0), curves);
}

TEST(SeriesDrawing, NoBitmapForSurfacesEmptySeriesOrEmptyRectangles) {
  CKXMatrix16Series surfaces;
  surfaces.InsertProfile(0, MakeSurface(6, 4, [](int x, int y) { return LONG(x * y); }).release());
  CKXMatrix16Series empty;
  auto s = TwoCrossingProfiles();
  EXPECT_FALSE(DrawSeriesPreview(&surfaces, nullptr, nullptr, 4, 6, 0, 0, 30, 20));
  EXPECT_FALSE(DrawSeriesPreview(&empty, nullptr, nullptr, 4, 6, 0, 0, 30, 20));
  EXPECT_FALSE(DrawSeriesPreview(nullptr, nullptr, nullptr, 4, 6, 0, 0, 30, 20));
  EXPECT_FALSE(DrawSeriesPreview(s.get(), nullptr, nullptr, 4, 6, 5, 5, 5, 20));
  EXPECT_FALSE(MakeSeriesThumbnail(&surfaces, nullptr, nullptr, 0, 4, 32, 6, 0, 0, 30, 20));
  DrawSeriesProfiles(nullptr, nullptr, nullptr, 0, nullptr);  // nothing, no crash
}

TEST(ValleyNetworkBitmap, DepthGivesColourAndWidth) {
  auto surface = MakeSurface(8, 8, [](int x, int y) { return LONG(x + y); });
  CZAxisDisplayPrefs prefs;
  prefs.m_nDisplayType = 0;
  prefs.m_nRangeMode = 1;
  prefs.m_dUserMin = 0;
  prefs.m_dUserMax = 10;  // displayed range 10
  CSKVectorArray v;
  v.SetSize(4);
  auto set = [&](int k, double x1, double y1, double x2, double y2, double depth) {
    v[k].x1 = x1;
    v[k].y1 = y1;
    v[k].x2 = x2;
    v[k].y2 = y2;
    v[k].dDepth = depth;
  };
  set(0, 0.0, 0.5, 1.0, 0.5, 10);   // row 10: index 250, width 5
  set(1, 0.25, 0.0, 0.25, 1.0, 2);  // column 10: index 50, width 1
  set(2, 0.75, 0.0, 0.75, 1.0, 13); // column 30: above the range, index 325 saturates at 255
  set(3, 0.0, 0.0, 1.0, 1.0, 20);   // beyond the highest depth: not drawn
  auto d = DrawValleyNetworkBitmap(surface.get(), prefs, v, 4, 6, 100, 100, 141, 121, 0, 15);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->Width(), 41);
  EXPECT_EQ(d->Height(), 21);
  EXPECT_TRUE(SameColour(Entry(*d, 253), 255, 255, 255));
  EXPECT_EQ(TopDown(*d, 10, 2), 50);
  EXPECT_EQ(TopDown(*d, 20, 10), 250);
  EXPECT_EQ(TopDown(*d, 20, 8), 250);  // two rows either side of the centre line
  EXPECT_EQ(TopDown(*d, 20, 12), 250);
  EXPECT_EQ(TopDown(*d, 20, 5), 253);
  EXPECT_EQ(TopDown(*d, 30, 2), 255);
  EXPECT_EQ(TopDown(*d, 5, 5), 253);  // the diagonal of the deepest vector is absent

  // A zero displayed range draws no vector; no studiable, no bitmap.
  prefs.m_dUserMax = 0;
  auto blank = DrawValleyNetworkBitmap(surface.get(), prefs, v, 4, 6, 0, 0, 41, 21, 0, 15);
  ASSERT_TRUE(blank);
  EXPECT_EQ(WithIndex(*blank, 253).size(), 41u * 21u);
  EXPECT_FALSE(DrawValleyNetworkBitmap(nullptr, prefs, v, 4, 6, 0, 0, 41, 21, 0, 15));
}

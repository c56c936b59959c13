#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "DIB.h"
#include "KernelTestUtils.h"
#include "KXMatrix16Series.h"
#include "MicroValleys.h"
#include "ProfileSeriesEdits.h"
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

namespace {

CAddAndRemoveProfileInSeries* Insert(LONG kind, LONG index, LONG at) {
  auto* e = new CAddAndRemoveProfileInSeries;
  e->m_nAction = CAddAndRemoveProfileInSeries::ACTION_INSERT;
  e->m_nSourceKind = kind;
  (kind == CAddAndRemoveProfileInSeries::SOURCE_BANK ? e->m_nCandidateIndex : e->m_nSourceIndex) = index;
  e->m_nTargetPosition = at;
  return e;
}

CAddAndRemoveProfileInSeries* Remove(LONG index) {
  auto* e = new CAddAndRemoveProfileInSeries;
  e->m_nAction = CAddAndRemoveProfileInSeries::ACTION_REMOVE;
  e->m_nSourceIndex = index;
  return e;
}

// the first sample of each slot, -1 for an empty one
std::vector<LONG> Firsts(const CKXMatrix16Series& s) {
  std::vector<LONG> out;
  for (INT_PTR i = 0; i < s.GetMemberArraySize(); ++i) out.push_back(s.GetMember(i) ? s.GetMember(i)->At(0, 0) : -1);
  return out;
}

}  // namespace

TEST(ReplaySeriesEdits, InsertsCopiesKeepsPositionsAndRemoves) {
  auto a = MakeProfile({100, 1, 2, 3, 4}), b = MakeProfile({200, 1, 2, 3, 4}), c = MakeProfile({300, 1, 2, 3, 4});
  auto bank1 = MakeProfile({400, 1, 2, 3, 4}), longer = MakeProfile({500, 1, 2, 3, 4, 5, 6});
  const std::vector<const CKXMatrix16*> first{a.get(), b.get(), c.get()}, second{bank1.get(), longer.get()};
  CProfileSeriesList edits;
  edits.AddTail(Insert(0, 1, 3));   // into the empty series: member 0 whatever the position -> b
  edits.AddTail(Insert(1, 0, 0));   // bank profile 0 in front -> bank1 b
  edits.AddTail(Insert(1, 7, 1));   // no such candidate: an empty slot keeps the positions
  edits.AddTail(Insert(0, 0, 3));   // a at the end
  edits.AddTail(Remove(1));         // the empty slot goes
  edits.AddTail(Insert(1, 1, 0));   // another length: the series refuses it
  edits.AddTail(Insert(0, -1, 5));  // an index outside the list: an empty slot at 5 (after a gap slot)
  edits.AddTail(Remove(9));         // outside the series: nothing

  CKXMatrix16Series s;
  ASSERT_TRUE(ReplaySeriesEdits(-1, &s, edits, first, second));
  EXPECT_EQ(Firsts(s), (std::vector<LONG>{400, 200, 100, -1, -1, -1}));
  EXPECT_NE(s.GetMember(1), b.get());  // copies: the sources stay the caller's
  EXPECT_EQ(s.GetReferenceNy(), 1);    // recomputed

  // From edit 3 on, onto a series that already holds members.
  CKXMatrix16Series t;
  t.InsertProfile(0, new CKXMatrix16(*c));
  ASSERT_TRUE(ReplaySeriesEdits(3, &t, edits, first, second));
  EXPECT_EQ(Firsts(t), (std::vector<LONG>{300, -1, 100, -1, -1, -1}));
  EXPECT_FALSE(ReplaySeriesEdits(-1, nullptr, edits, first, second));
}

// The contour diagram: levels as the drawer draws them, the level popup, transparency, the level count
// read back, settings and archives.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "KXMenu.h"
#include "LevelCurves.h"
#include "LevelReserve.h"
#include "Mask.h"
#include "ProfileAccess.h"
#include "StandardColors.h"
#include "ZAxisDisplayPrefs.h"
#include "images_fixture.h"
#include "resource.h"

using namespace images_test;

// Draws contour diagrams of a cone, whose level curves are rings that can be counted and put in
// order along one row of pixels. Contour() makes the cone and the frame and draws it once, and
// Draw() keeps the rendered page in m_last for tests that look at page pixels. Other tests read
// level indices straight from m_pImageCache, where values from 250 up are not levels. Each call of
// Contour() points m_pCone at a new cone, so the pointer belongs to the latest frame. The settings
// and archive tests feed values in from outside and check what the frame accepts.
class LevelTest : public ImagesTest {
 protected:
  std::unique_ptr<CLevelReserve> Contour(int n = 81) {
    m_pCone = Cone(n);
    auto f = NewFrame<CLevelReserve>(Add(m_pCone));
    Draw(*f);
    return f;
  }
  void Draw(CLevelReserve& f, QRgb fill = qRgb(255, 255, 255), const char* name = nullptr) {
    const CRect r = f.GetRect();
    Picture p(r.right + 10, r.bottom + 10, 0, fill);
    f.DoDrawings(&p.dc, r.left, r.top, r.right, r.bottom);
    m_last = p.img;
    if (name) p.Save(name);
  }
  // The level indices a picture holds (not the background).
  static std::set<int> Levels(const CDIB& d) {
    std::set<int> s;
    for (int y = 0; y < d.Height(); ++y)
      for (int x = 0; x < d.Width(); ++x)
        if (*d.GetPixelAddress(x, y) < 250) s.insert(*d.GetPixelAddress(x, y));
    return s;
  }
  CKXMatrix16* m_pCone = nullptr;
  QImage m_last;
};

TEST_F(LevelTest, ANewFrameDrawsFourLevelsAsTheDrawerDoes) {
  auto f = Contour();
  // The member holds the number of colours with a minus sign, and the curves are one fewer: 5
  // colours give 4 levels.
  EXPECT_EQ(-5, f->m_NbColors);
  EXPECT_EQ(4, f->GetLevelCount());
  ASSERT_TRUE(f->m_pImageCache);
  const CDIB& pic = *f->m_pImageCache;
  // The kernel takes its size from the cached picture, so the comparison is about content and not
  // about layout.
  std::unique_ptr<CDIB> kernel(MakeLevelCurvesImage(m_pCone, pic.Width(), pic.Height(), f->m_pZDisplay.get(), FALSE,
                                                    f->m_ImageBkColor, -5, f->m_NMPtsColor));
  ASSERT_TRUE(kernel);
  EXPECT_TRUE(SameIndices(*kernel, pic));
  EXPECT_EQ(StandardRgb(f->m_ImageBkColor), Entry(pic, 253));
  // Five colours: the background and four curves.
  EXPECT_EQ(4u, Levels(pic).size());
}

TEST_F(LevelTest, AConeGivesOneRingPerLevel) {
  for (int count : {3, 5, 9, 20}) {
    SCOPED_TRACE(count);
    auto f = Contour();
    // Item n of the popup stands for n + 2 colours, so 20 is item 18. Five is what a new frame has
    // already, and picking it must report no change.
    EXPECT_EQ(count != 5, Pick(*f, ID_STUDY_SLICES, count - 2));
    EXPECT_EQ(-count, f->m_NbColors);
    Draw(*f);
    ASSERT_TRUE(f->m_pImageCache);
    const CDIB& pic = *f->m_pImageCache;
    EXPECT_EQ(static_cast<size_t>(count - 1), Levels(pic).size());
    // From the centre to the edge along the middle row the rings come one after the other, each
    // crossed once, in their order.
    std::vector<int> crossed;
    const int y = pic.Height() / 2;
    for (int x = pic.Width() / 2; x < pic.Width(); ++x) {
      const int v = *pic.GetPixelAddress(x, y);
      // An index is noted only when it differs from the last one noted, so a curve several pixels
      // thick counts once. A ring met again after another one would count twice and fail the size
      // check.
      if (v < 250 && (crossed.empty() || crossed.back() != v)) crossed.push_back(v);
    }
    EXPECT_EQ(static_cast<size_t>(count - 1), crossed.size());
    // Read backwards the indices must rise, which means that they fall from the centre to the
    // edge.
    EXPECT_TRUE(std::is_sorted(crossed.rbegin(), crossed.rend()));
  }
}

// A levelled surface keeps a few spikes far above and below it: with the full-scale range the levels
// span the heights that hold the surface, so the cone still shows its rings; an imposed range stays.
TEST_F(LevelTest, AFewSpikesLeaveTheLevelsOnTheSurface) {
  // 81 x 81 points are 6561 heights, and a thousandth of that is 6 at each end, more than the
  // three spikes at most placed below.
  const int n = 81;
  const struct {
    const char* what;
    // The spikes sit on row 0, away from the middle row where the rings are counted, so they can
    // affect the result only through the range.
    std::vector<std::pair<int, LONG>> spikes;  // column on the first row, height in nm
    bool narrowed;
  } cases[] = {
      {"no spike", {}, false},
      {"one spike up, two down", {{3, 200000}, {9, -150000}, {20, -90000}}, true},
      {"one spike up", {{5, 400000}}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    m_pCone = Cone(n);
    for (const auto& [x, z] : c.spikes) m_pCone->At(x, 0) = z;
    // The cells were written directly, so the stored range must be brought up to date before the
    // frame is built on it.
    m_pCone->RecomputeZRange();
    auto f = NewFrame<CLevelReserve>(Add(m_pCone));
    Draw(*f);
    ASSERT_TRUE(f->m_pImageCache);
    const CDIB& pic = *f->m_pImageCache;
    // The displayed range: from the thousandth of the heights from the bottom to the one from the top
    // once the spikes widen the data's own more than twice.
    std::vector<LONG> heights;
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) heights.push_back(m_pCone->At(i, j));
    std::sort(heights.begin(), heights.end());
    const size_t tail = heights.size() / 1000;
    // Turns the matrix's integer heights into the unit of the display range.
    const double q = m_pCone->m_dZStep / m_pCone->m_dZRatio;
    // With tail = 6 the narrowed range runs from the 7th lowest to the 7th highest height. Without
    // spikes it is simply the lowest and the highest.
    const double lo = c.narrowed ? heights[tail] : heights.front(), hi = c.narrowed ? heights[heights.size() - 1 - tail] : heights.back();
    EXPECT_NEAR(f->m_pZDisplay->m_dDataMin, lo * q, 1e-9);
    EXPECT_NEAR(f->m_pZDisplay->m_dDataMax, hi * q, 1e-9);
    std::vector<int> crossed;
    const int y = pic.Height() / 2;
    for (int x = pic.Width() / 2; x < pic.Width(); ++x) {
      const int v = *pic.GetPixelAddress(x, y);
      if (v < 250 && (crossed.empty() || crossed.back() != v)) crossed.push_back(v);
    }
    // A range stretched by the spikes would push levels off the cone; four rings mean that all the
    // levels still fall on it.
    EXPECT_EQ(4u, crossed.size());
  }
}

TEST_F(LevelTest, LevelPopupAndStyles) {
  auto f = Contour();
  EXPECT_TRUE(Pick(*f, ID_STUDY_SLICES, 18));
  EXPECT_EQ(-20, f->m_NbColors);
  // A pick that changes nothing and a pick of an unused item both return FALSE, so the count is
  // checked again afterwards.
  EXPECT_FALSE(Pick(*f, ID_STUDY_SLICES, 18));  // the same count
  EXPECT_FALSE(Pick(*f, ID_STUDY_SLICES, 19));  // the filler
  EXPECT_EQ(-20, f->m_NbColors);
  EXPECT_TRUE(f->OnCommand(ID_LEVEL_COLOR_BACKGROUND));
  EXPECT_EQ(1, f->m_Rendering);
  // The scale mode follows the rendering: 3 with the coloured bands and 2 with the curves.
  EXPECT_EQ(3, f->m_nScaleMode);
  EXPECT_TRUE(f->OnCommand(ID_LEVEL_COLOR_CURVES));
  EXPECT_EQ(0, f->m_Rendering);
  EXPECT_EQ(2, f->m_nScaleMode);
  // The image background, by its popup of all colours.
  EXPECT_TRUE(Pick(*f, ID_STUDY_IMAGE_BK_COLOR, 7));
  EXPECT_EQ(7, f->m_ImageBkColor);
  EXPECT_EQ(3, f->m_nRedrawState);
}

TEST_F(LevelTest, TransparentBackgroundOnlyWithColouredCurves) {
  const QRgb page = qRgb(255, 0, 255);
  auto f = Contour(41);
  m_pCone->NewMask();
  // Marks the whole first row as not measured, to see that such points let the page through as
  // well.
  for (int i = 0; i < 41; ++i) m_pCone->GetMask()->Cell(i, 0) = MASK_NOT_MEASURED;
  Pick(*f, ID_STUDY_IMAGE_BK_COLOR, 7);
  Draw(*f, page, "contour_curves_transparent.png");
  const CRect r = f->GetRect();
  CRect graph;
  f->GetLayoutRect(&graph, r.left, r.top, r.right, r.bottom, CMetrologyReserve::LAYOUT_FRAME,
                   CMetrologyReserve::LAYOUT_GRAPH, FALSE);
  // The image keeps the surface's proportions inside the graph rectangle, so the test pixels are
  // measured from the fitted rectangle. Taken from the graph rectangle they could miss the image
  // and find the page for the wrong reason.
  const CRect image = f->FitRectToAspect(graph);
  // A corner of the image lies outside every ring; the top row is not measured.
  EXPECT_EQ(page, m_last.pixel(image.left + 1, image.bottom - 2));
  EXPECT_EQ(page, m_last.pixel(image.CenterPoint().x, image.top + 2));
  f->OnCommand(ID_LEVEL_COLOR_BACKGROUND);
  Draw(*f, page, "contour_bands.png");
  // The bands fill the image, so the same two pixels must now be covered although colour 7 is
  // still set.
  EXPECT_NE(page, m_last.pixel(image.left + 1, image.bottom - 2));
  EXPECT_NE(page, m_last.pixel(image.CenterPoint().x, image.top + 2));
  f->OnCommand(ID_LEVEL_COLOR_CURVES);
  Pick(*f, ID_STUDY_IMAGE_BK_COLOR, 0);
  Draw(*f, qRgb(255, 255, 255), "contour_curves.png");
}

TEST_F(LevelTest, LevelCountsOutsideTheirRangesTakeMinusFive) {
  auto f = Contour();
  // Saving first creates the complete set of values; the loop then overwrites the level count
  // alone.
  f->SaveSettings(FALSE, u"Memo");
  const CString key = f->GetSettingsKey(FALSE, u"Memo");
  Bytes stored;
  auto back = StoreLoadStore<CLevelReserve>(*f, &stored);
  ASSERT_TRUE(back);
  // Negative counts are kept down to -20 and positive ones from 1 to 256. The cases just outside
  // (0, -1, -21) and 300 all read as -5, the count of a new frame.
  struct Case {
    int stored, read;
  } cases[] = {{-7, -7}, {-20, -20}, {12, 12}, {256, 256}, {1, 1}, {0, -5}, {-1, -5}, {-21, -5}, {300, -5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    ShellWriteProfileInt(key, u"m_NbColors", c.stored);
    auto g = Contour();
    ASSERT_TRUE(g->LoadSettings(FALSE, u"Memo"));
    EXPECT_EQ(c.read, g->m_NbColors);
    // The value is put into the member directly, and storing writes it as it is. The correction is
    // therefore seen when the archive is read, by the same rule as for the settings.
    g->m_NbColors = c.stored;
    auto loaded = Load<CLevelReserve>(Store(g.get()));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(c.read, loaded->m_NbColors);
  }
}

TEST_F(LevelTest, ArchiveOfEachSchema) {
  auto f = Contour();
  f->OnCommand(ID_LEVEL_COLOR_BACKGROUND);
  const Bytes stored = Store(f.get());
  auto back = Load<CLevelReserve>(stored);
  ASSERT_TRUE(back);
  EXPECT_EQ(1, back->m_Rendering);
  EXPECT_EQ(stored, Store(back.get()));
  // The current tail is one int for the style and the 64-byte reserve, 68 bytes in all.
  const Bytes base = Slice(stored, 0, stored.size() - 4 - 64);
  // Schema 1 ends with the image background alone, 2 adds the style, and 3 adds the reserve.
  // Schema 4 has no background in this place, so its first int is the style and the colour reads
  // as 0.
  struct Case {
    UINT schema;
    Bytes tail;
    int style, imageBk, version;
  } cases[] = {
      {1, Ints({12}), 0, 12, 42},
      {2, Ints({12, 1}), 1, 12, 42},
      {3, Join({Ints({12, 1}), Zeros(64)}), 1, 12, 42},
      {4, Join({Ints({1}), Zeros(64)}), 1, 0, 42},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.schema);
    f->m_ImageBkColor = 0;
    auto loaded = Load<CLevelReserve>(WithSchema(Join({base, c.tail}), c.schema), c.version);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(c.style, loaded->m_Rendering);
    EXPECT_EQ(c.imageBk, loaded->m_ImageBkColor);
  }
  // Colour 41 lies past the standard colours and makes the whole load fail, unlike a bad level
  // count, which is replaced.
  EXPECT_EQ(CArchiveException::badIndex, LoadCause(WithSchema(Join({base, Ints({41, 1}), Zeros(64)}), 3)));
}

TEST_F(LevelTest, ContextMenuPutsTheLevelsAfterTheNonMeasuredColour) {
  auto f = Contour();
  ASSERT_TRUE(f->BuildContextMenu());
  CKXMenu& m = *f->m_pMenu;
  EXPECT_LT(m.FindPosition(ID_STUDY_SCALE_CENTERED), 0);
  EXPECT_EQ(m.FindPosition(ID_STUDY_BACKGROUND_COLOR) + 1, m.FindPosition(ID_STUDY_IMAGE_BK_COLOR));
  const int nm = m.FindPosition(ID_STUDY_NM_COLOR);
  ASSERT_GE(nm, 0);
  // The levels form a group of their own, so a separator comes between them and the colour before
  // them.
  EXPECT_TRUE(IsMenuSeparatorAt(m, nm + 1));
  EXPECT_EQ(nm + 2, m.FindPosition(ID_STUDY_SLICES));
  EXPECT_EQ(nm + 3, m.FindPosition(ID_LEVEL_COLOR_CURVES));
  EXPECT_EQ(nm + 4, m.FindPosition(ID_LEVEL_COLOR_BACKGROUND));
  // Removing or inserting items must not leave two separators side by side. The bound i + 1 keeps
  // the second lookup inside the menu.
  for (int i = 0; i + 1 < m.GetItemCount(); ++i)
    EXPECT_FALSE(IsMenuSeparatorAt(m, i) && IsMenuSeparatorAt(m, i + 1)) << i;
}

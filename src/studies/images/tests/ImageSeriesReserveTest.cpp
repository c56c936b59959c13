// The series of images: stepping and playing, the mean image, the five renderings against their
// kernels, the palettes of the renderings, the member caption, and archives.
#include <gtest/gtest.h>

#include "ImageSeriesReserve.h"
#include "KXMenu.h"
#include "KXPalette.h"
#include "LevelCurves.h"
#include "StandardColors.h"
#include "StudiableImages.h"
#include "ZAxisDisplayPrefs.h"
#include "images_fixture.h"
#include "recorded_drawing.h"
#include "resource.h"

using namespace images_test;

// Steps a frame through a small series of surfaces, switches its renderings and checks the cached
// picture against the kernel called on the expected member. Frame() makes the series, keeps a
// plain pointer to it and builds the frame on it. Tests set m_nCurrent directly to start from any
// index, even one past the end, and the next command that changes something makes the picture
// again. The renderings share the frame's current member but not its palette: the colour scale
// image and the photo renderings remember separate slots. The caption and archive tests also cover
// an index beyond the last member.
class SeriesTest : public ImagesTest {
 protected:
  std::unique_ptr<CImageSeriesReserve> Frame(int n) {
    m_pSeries = Series(n);
    return NewFrame<CImageSeriesReserve>(Add(m_pSeries));
  }
  CKXMatrix16Series* m_pSeries = nullptr;
};

TEST_F(SeriesTest, StepsWrapAtBothEndsByHandAndByTimer) {
  auto f = Frame(5);
  // Five members have indices 0 to 4. The start at 9 lies past the end and must still land on 0,
  // whether it is first held to 4 and then stepped or taken as 10 modulo 5.
  struct Case {
    int from;
    UINT command;
    int to;
  } cases[] = {{0, ID_SERIES_PREVIOUS, 4}, {4, ID_SERIES_NEXT, 0}, {2, ID_SERIES_NEXT, 3}, {9, ID_SERIES_NEXT, 0}};
  for (const Case& c : cases) {
    f->m_nCurrent = c.from;
    EXPECT_TRUE(f->OnCommand(c.command));
    EXPECT_EQ(c.to, f->m_nCurrent) << c.from;
    // The temporary unique_ptr owns the kernel's image until the end of the full expression, so
    // the image outlives the comparison and is then freed.
    EXPECT_TRUE(SameIndices(*std::unique_ptr<CDIB>(MakeSurfaceImage(f->m_pZDisplay.get(), 1, 1, nullptr, 0, 0,
                                                                    m_pSeries->GetMember(c.to))),
                            *f->m_pImageCache));
  }
  // The timer steps only while the series plays, and wraps.
  f->m_nCurrent = 3;
  // The series isn't playing yet, so a tick leaves member 3 shown.
  f->OnCommand(ID_VIEW_ANIMATION_TIMER);
  EXPECT_EQ(3, f->m_nCurrent);
  EXPECT_TRUE(f->OnCommand(ID_SERIES_CINEMA));
  // From member 3 the ticks give 4, wrap to 0 and go on to 1.
  for (int expected : {4, 0, 1}) {
    EXPECT_FALSE(f->OnCommand(ID_VIEW_ANIMATION_TIMER));  // the document is not modified
    EXPECT_EQ(expected, f->m_nCurrent);
  }
  // The mean image stops the animation and disables stepping.
  EXPECT_TRUE(f->OnCommand(ID_SERIES_MEAN_IMAGE));
  EXPECT_FALSE(f->m_bAnimation);
  // The refused step must leave the index where the last tick put it, at 1.
  EXPECT_FALSE(f->OnCommand(ID_SERIES_NEXT));
  EXPECT_EQ(1, f->m_nCurrent);
}

TEST_F(SeriesTest, MeanImageComputedOnceAndNotShared) {
  auto f = Frame(4);
  // The mean isn't computed until it is asked for.
  EXPECT_FALSE(f->m_pMean);
  f->OnCommand(ID_SERIES_MEAN_IMAGE);
  ASSERT_TRUE(f->m_pMean && f->m_pMin && f->m_pMax);
  const CKXMatrix16* mean = f->m_pMean.get();
  // The mean of members of amplitudes 1000..4000 nm is the wave of 2500 nm.
  EXPECT_NEAR(2500 * std::sin(0.3 * 5 + 0.2 * 7), mean->ZStepsToMm(mean->At(5, 7)) * 1e6, 1.0);
  f->OnCommand(ID_SERIES_MEAN_IMAGE);
  f->OnCommand(ID_SERIES_MEAN_IMAGE);
  // The same address after two more commands means that the matrix was kept and not computed
  // again.
  EXPECT_EQ(mean, f->m_pMean.get());
  std::unique_ptr<CImageSeriesReserve> copy(static_cast<CImageSeriesReserve*>(f->Clone()));
  // The copy gets its document by hand before InvalidateResults, which then computes a mean of its
  // own for it.
  copy->m_pDocument = m_doc.get();
  EXPECT_FALSE(copy->m_pMean);
  ASSERT_TRUE(copy->InvalidateResults());
  ASSERT_TRUE(copy->m_pMean);
  // Two addresses but equal pictures: each frame has its own mean, so destroying one frame leaves
  // the other's intact.
  EXPECT_NE(mean, copy->m_pMean.get());
  EXPECT_TRUE(SameIndices(*copy->m_pImageCache, *f->m_pImageCache));
}

TEST_F(SeriesTest, RenderingsAreTheirKernels) {
  auto f = Frame(3);
  f->m_nCurrent = 1;
  const CKXMatrix16* m = m_pSeries->GetMember(1);
  // The picture is 6 pixels smaller than the frame in each direction, and the contour kernels must
  // be given that size for the indices to match.
  const int w = f->GetRect().Width() - 6, h = f->GetRect().Height() - 6;
  // The kernels are lambdas so that they run after the command and read the display settings and
  // background of that moment. The colour scale image comes last because a new frame already shows
  // it, and its command would report no change if it came first.
  struct Case {
    UINT command;
    std::function<CDIB*()> kernel;
  } cases[] = {
      {ID_LEVEL_COLOR_BACKGROUND,
       [&] { return MakeLevelCurvesImage(m, w, h, f->m_pZDisplay.get(), TRUE, f->m_BkColor, -5, 6); }},
      {ID_LEVEL_COLOR_CURVES,
       [&] { return MakeLevelCurvesImage(m, w, h, f->m_pZDisplay.get(), FALSE, f->m_BkColor, -5, 6); }},
      {ID_PHOTO_WITHOUT_LIGHT, [&] { return MakeShadedSurfaceImage(m, FALSE, nullptr, FALSE); }},
      {ID_PHOTO_WITH_LIGHT, [&] { return MakeLitSurfaceImage(m, FALSE, FALSE, nullptr, 130, 30, 4.0, 1.0); }},
      {ID_SERIES_COLOUR_SCALE_IMAGE, [&] { return MakeSurfaceImage(f->m_pZDisplay.get(), 1, 1, nullptr, 0, 0, m); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_TRUE(f->OnCommand(c.command));
    EXPECT_FALSE(f->OnCommand(c.command));  // the rendering shown already
    std::unique_ptr<CDIB> kernel(c.kernel());
    ASSERT_TRUE(kernel && f->m_pImageCache);
    EXPECT_TRUE(SameIndices(*kernel, *f->m_pImageCache));
  }
  // The light popups act in the lit rendering only.
  f->OnCommand(ID_PHOTO_WITH_LIGHT);
  // Item 4 is 4 x 10 = 40 degrees, so only the azimuth argument of the kernel below goes from 130
  // to 40.
  EXPECT_TRUE(Pick(*f, ID_SURFACE_ALPHA, 4));
  std::unique_ptr<CDIB> lit(MakeLitSurfaceImage(m, FALSE, FALSE, nullptr, 40, 30, 4.0, 1.0));
  EXPECT_TRUE(SameIndices(*lit, *f->m_pImageCache));
}

TEST_F(SeriesTest, EachRenderingKeepsItsPalette) {
  // Palettes in the first nine slots.
  for (int k = 0; k < 9; ++k) {
    if (k >= m_doc->m_Palettes.GetSize()) m_doc->m_Palettes.SetSize(k + 1);
    // Empty slots get separate copies of palette 0. The colours are the same but the addresses
    // differ, and the checks below compare addresses to tell which slot is in use.
    if (!m_doc->m_Palettes[k]) m_doc->m_Palettes[k] = new CKXPalette(*m_doc->m_Palettes[0]);
  }
  auto f = Frame(2);
  EXPECT_TRUE(Pick(*f, ID_STUDY_PALETTE, 7));
  EXPECT_EQ(7, f->m_nImagePalette);
  EXPECT_EQ(m_doc->m_Palettes[7], f->m_pPalette);
  f->OnCommand(ID_PHOTO_WITH_LIGHT);
  // The photo renderings start on slot 1, whatever was picked for the colour scale image.
  EXPECT_EQ(m_doc->m_Palettes[1], f->m_pPalette);
  EXPECT_TRUE(Pick(*f, ID_STUDY_PALETTE, 3));
  // A pick goes to the palette of the rendering shown, so the image palette stays at 7.
  EXPECT_EQ(3, f->m_nPhotoPalette);
  EXPECT_EQ(7, f->m_nImagePalette);
  f->OnCommand(ID_SERIES_COLOUR_SCALE_IMAGE);
  EXPECT_EQ(m_doc->m_Palettes[7], f->m_pPalette);
  f->OnCommand(ID_PHOTO_WITHOUT_LIGHT);
  // Both photo renderings share one slot: the 3 picked with the light on is used without it too.
  EXPECT_EQ(m_doc->m_Palettes[3], f->m_pPalette);
}

TEST_F(SeriesTest, CaptionNamesTheMemberAndItsPosition) {
  auto f = Frame(10);
  m_pSeries->m_strSeriesAxisName = u"Time";
  m_pSeries->m_dSeriesStep = 0.5;
  m_pSeries->m_strSeriesStepUnit = u"s";
  // The position counts from 1, but the axis value is index times step: index 2 gives 2 x 0.5 = 1
  // s and index 9 gives 4.5 s. Index 14 reads as the last member in both numbers.
  struct Case {
    int current;
    const char16_t* text;
  } cases[] = {{2, u"Surface # 3 / 10 Time = 1 s"}, {0, u"Surface # 1 / 10 Time = 0 s"},
               {9, u"Surface # 10 / 10 Time = 4.5 s"}, {14, u"Surface # 10 / 10 Time = 4.5 s"}};
  for (const Case& c : cases) {
    f->m_nCurrent = c.current;
    EXPECT_EQ(CString(c.text), f->GetMemberCaption()) << c.current;
  }
  f->m_nCurrent = 2;
  f->m_bWithGrid = TRUE;
  const CRect r = f->GetRect();
  // The recording context keeps each text with its place and alignment, so the caption can be
  // checked without reading pixels.
  auto drawn = recorded_drawing::Record([&](CDC* dc) { f->DoDrawings(dc, r.left, r.top, r.right, r.bottom); });
  bool found = false;
  for (const auto& t : drawn.placed)
    if (t.s == CString(u"Surface # 3 / 10 Time = 1 s")) {
      found = true;
      EXPECT_EQ(r.top + 2, t.y);
      // TA_TOP is 0, so testing for it alone would prove nothing. Including TA_BOTTOM in the mask
      // is what rules out bottom alignment.
      EXPECT_EQ(static_cast<UINT>(TA_TOP | TA_CENTER), t.align & (TA_TOP | TA_CENTER | TA_BOTTOM));
    }
  EXPECT_TRUE(found);
  // Looks: a member and the mean image with the caption, on screen and on a 600 dpi page.
  for (int dpi : {0, 600}) {
    Picture p(r.right + 20, r.bottom + 20, dpi);
    f->DoDrawings(&p.dc, r.left, r.top, r.right, r.bottom);
    p.Save(dpi ? "series_member_600dpi.png" : "series_member.png");
  }
  f->OnCommand(ID_SERIES_MEAN_IMAGE);
  Picture mean(r.right + 20, r.bottom + 20);
  f->DoDrawings(&mean.dc, r.left, r.top, r.right, r.bottom);
  mean.Save("series_mean.png");
}

TEST_F(SeriesTest, ArchiveOfEachSchema) {
  auto f = Frame(3);
  f->OnCommand(ID_PHOTO_WITH_LIGHT);
  f->m_nCurrent = 2;
  Pick(*f, ID_SURFACE_BETA, 8);
  const Bytes stored = Store(f.get());
  auto back = Load<CImageSeriesReserve>(stored);
  ASSERT_TRUE(back);
  EXPECT_EQ(5, back->m_nRendering);
  // Item 8 of the elevation popup is 8 x 5 = 40 degrees.
  EXPECT_EQ(40, back->m_Light.nElevation);
  EXPECT_EQ(stored, Store(back.get()));
  // The tail is 5 ints, 2 doubles, 2 ints and the 64-byte reserve, 108 bytes in all. The ints
  // start with the rendering, and the third to fifth are the current member, the azimuth and the
  // elevation.
  const Bytes base = Slice(stored, 0, stored.size() - 5 * 4 - 2 * 8 - 2 * 4 - 64);
  // Schema 1 has one more int, the image background (14 here), between the member and the azimuth.
  // The schema 2 cases show what reading corrects: azimuth 370 becomes 10 and member -3 becomes 0,
  // while member 7 is kept as stored.
  struct Case {
    UINT schema;
    Bytes tail;
    int rendering, current, imageBk, azimuth;
  } cases[] = {
      {1, Join({Ints({3, 0, 1, 14, 130, 30}), Doubles({4, 1}), Ints({0, 1}), Zeros(64)}), 3, 1, 14, 130},
      {2, Join({Ints({2, 1, 7, 370, 30}), Doubles({4, 1}), Ints({0, 1}), Zeros(64)}), 2, 7, 0, 10},
      {2, Join({Ints({4, 0, -3, 130, 30}), Doubles({4, 1}), Ints({0, 1}), Zeros(64)}), 4, 0, 0, 130},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.schema);
    auto loaded = Load<CImageSeriesReserve>(WithSchema(Join({base, c.tail}), c.schema));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(c.rendering, loaded->m_nRendering);
    EXPECT_EQ(c.current, loaded->m_nCurrent);
    EXPECT_EQ(c.imageBk, loaded->m_ImageBkColor);
    EXPECT_EQ(c.azimuth, loaded->m_Light.nAzimuth);
  }
  // A member past the series shows the last one.
  auto loaded = Load<CImageSeriesReserve>(Join({base, Ints({1, 0, 7, 130, 30}), Doubles({4, 1}), Ints({0, 1}), Zeros(64)}));
  // The loaded frame takes the bank position of f so that both look at the same series. Its three
  // members end at index 2, which is what the stored 7 must show.
  loaded->m_nBankPosition = f->m_nBankPosition;
  EXPECT_EQ(m_pSeries->GetMember(2), loaded->GetShownMatrix());
}

TEST_F(SeriesTest, ContextMenuHoldsRenderingsLightAndStepsAfterTheColourScale) {
  auto f = Frame(2);
  ASSERT_TRUE(f->BuildContextMenu());
  CKXMenu& m = *f->m_pMenu;
  const int scale = m.FindPosition(ID_STUDY_COLOR_SCALE);
  ASSERT_GE(scale, 0);
  EXPECT_EQ(scale - 1, m.FindPosition(ID_STUDY_GRADUATIONS));
  // A run of items that must directly follow the colour scale, not the whole menu; 0 stands for a
  // separator. Item k is expected at position scale + 1 + k.
  const UINT expected[] = {ID_STUDY_SLICES, 0, ID_SERIES_COLOUR_SCALE_IMAGE, ID_LEVEL_COLOR_BACKGROUND,
                           ID_LEVEL_COLOR_CURVES, ID_PHOTO_WITHOUT_LIGHT, ID_PHOTO_WITH_LIGHT, 0, ID_SURFACE_ALPHA,
                           ID_SURFACE_BETA, ID_SURFACE_CONTRAST, ID_SURFACE_INTENSITY, 0, ID_SERIES_PREVIOUS,
                           ID_SERIES_CINEMA, ID_SERIES_NEXT, 0, ID_SERIES_MEAN_IMAGE, 0, ID_STUDY_SCALE_HEIGHTS};
  for (int k = 0; k < static_cast<int>(std::size(expected)); ++k) {
    if (expected[k] == 0) EXPECT_TRUE(IsMenuSeparatorAt(m, scale + 1 + k)) << k;
    else EXPECT_EQ(scale + 1 + k, m.FindPosition(expected[k])) << k;
  }
}

// The photo simulation: its two pictures against their kernels, the turning light, the light popups,
// the diffused mode, the indicator, settings and archives.
#include <gtest/gtest.h>

#include "CmdUI.h"
#include "KXMenu.h"
#include "Mask.h"
#include "PhotoReserve.h"
#include "ProfileAccess.h"
#include "RegistryHelpers.h"
#include "StandardColors.h"
#include "StudiableImages.h"
#include "images_fixture.h"
#include "recorded_drawing.h"
#include "resource.h"

using namespace images_test;

// Checks a frame that shows a surface as a photo, either diffused or lit from a direction that can
// be set and turned. Photo() builds a wavy surface with a strip of non-measured points and
// switches to the lit mode unless told not to. The light is held in m_Light, which the popups, the
// animation timer, the settings and the archives all change, and the tests check both the numbers
// and the picture made from them. The turning light and the indicator need the lit mode, so going
// back to diffused stops the first and keeps a press from showing the second.
class PhotoTest : public ImagesTest {
 protected:
  std::unique_ptr<CPhotoReserve> Photo(BOOL bLit = TRUE) {
    auto* m = NewSurface(60, 50, [](int i, int j) { return 800 * std::sin(0.25 * i) * std::cos(0.2 * j) + 10 * i; });
    // The mask is filled before the frame is built, so the first picture already has the ten
    // non-measured points of row 12.
    m->NewMask();
    for (int i = 10; i < 20; ++i) m->GetMask()->Cell(i, 12) = MASK_NOT_MEASURED;
    m_pLast = m;
    auto f = NewFrame<CPhotoReserve>(Add(m));
    // A new frame is diffused, so the switch must report a change.
    if (bLit) EXPECT_TRUE(f->OnCommand(ID_PHOTO_WITH_LIGHT));
    return f;
  }
  CKXMatrix16* m_pLast = nullptr;
};

TEST_F(PhotoTest, PicturesAreTheKernelsWithTheNonMeasuredPoints) {
  auto f = Photo(FALSE);
  EXPECT_TRUE(f->m_bAlgoMac);
  for (BOOL lit : {FALSE, TRUE}) {
    SCOPED_TRACE(lit);
    if (lit) f->OnCommand(ID_PHOTO_WITH_LIGHT);
    std::unique_ptr<CDIB> kernel(lit ? MakeLitSurfaceImage(m_pLast, FALSE, FALSE, nullptr, 130, 30, 4.0, 1.0)
                                     : MakeShadedSurfaceImage(m_pLast, FALSE, nullptr, FALSE));
    ASSERT_TRUE(kernel && f->m_pImageCache);
    // The kernels leave out the non-measured points, which are painted over their image
    // afterwards. The test takes the same two steps to get equal indices.
    PaintNonMeasuredPoints(f->m_NMPtsColor, kernel.get(), m_pLast->GetMask());
    EXPECT_TRUE(SameIndices(*kernel, *f->m_pImageCache));
    // Index 255 is the one kept for the non-measured points, and its palette entry must hold their
    // colour.
    EXPECT_EQ(StandardRgb(f->m_NMPtsColor), Entry(*f->m_pImageCache, 255));
  }
  // The frame shows the photo palette, without graduations or colour scale.
  EXPECT_EQ(GetDefaultPhotoPalette(), f->m_pPalette);
  EXPECT_FALSE(f->m_bWithGrid);
  EXPECT_FALSE(f->m_WithScale);
  EXPECT_FALSE(f->CanSetVerticalScale());
}

TEST_F(PhotoTest, TheLightTurnsTenDegreesAStepAndStaysInOneTurn) {
  // A step adds 10 degrees and the result stays within 0 to 359: 355 gives 365, hence 5. Starts
  // outside one turn are brought into it as well: -30 is 330 and steps to 340, while 725 is 5 and
  // steps to 15.
  struct Case {
    int from;
    std::vector<int> steps;
  } cases[] = {{320, {330, 340, 350, 0, 10}}, {355, {5, 15}}, {-30, {340, 350}}, {725, {15}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from);
    // The start as a profile would give it.
    auto f = Photo();
    f->SaveSettings(FALSE, u"Memo");
    // The popup offers only multiples of ten, so starts such as 355 or -30 have to come in through
    // the stored settings.
    ShellWriteProfileInt(f->GetSettingsKey(FALSE, u"Memo"), u"m_Alpha", c.from);
    ASSERT_TRUE(f->LoadSettings(FALSE, u"Memo"));
    EXPECT_TRUE(f->OnCommand(ID_PHOTO_ROTATE));
    EXPECT_TRUE(f->m_bTurning);
    for (int expected : c.steps) {
      // A copy is needed because the tick replaces the picture held by the frame.
      const CDIB before(*f->m_pImageCache);
      f->OnCommand(ID_VIEW_ANIMATION_TIMER);
      EXPECT_EQ(expected, f->m_Light.nAzimuth);
      EXPECT_FALSE(SameIndices(before, *f->m_pImageCache));  // made again
    }
    // The command that started the light also stops it, and the tick that follows must leave the
    // azimuth alone.
    EXPECT_TRUE(f->OnCommand(ID_PHOTO_ROTATE));
    EXPECT_FALSE(f->m_bTurning);
    const int stopped = f->m_Light.nAzimuth;
    f->OnCommand(ID_VIEW_ANIMATION_TIMER);
    EXPECT_EQ(stopped, f->m_Light.nAzimuth);
  }
}

TEST_F(PhotoTest, LightPopupsSetTheirValuesAndTheCurrentItemChangesNothing) {
  auto f = Photo();
  // The cases run on one frame, so each row keeps the values set by the rows before it. Items map
  // to values as azimuth = 10 x item, elevation = 5 x item, contrast = 0.5 x item and intensity =
  // 1.7 - 0.1 x item, so item 13 gives 0.4.
  struct Case {
    UINT popup;
    int item;
    int azimuth, elevation;
    double contrast, intensity;
  } cases[] = {
      {ID_SURFACE_ALPHA, 35, 350, 30, 4.0, 1.0},     {ID_SURFACE_BETA, 17, 350, 85, 4.0, 1.0},
      {ID_SURFACE_CONTRAST, 20, 350, 85, 10.0, 1.0}, {ID_SURFACE_INTENSITY, 7, 350, 85, 10.0, 1.0},
      {ID_SURFACE_INTENSITY, 0, 350, 85, 10.0, 1.7}, {ID_SURFACE_INTENSITY, 13, 350, 85, 10.0, 0.4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.popup << " item " << c.item);
    const BOOL changes = c.popup != ID_SURFACE_INTENSITY || c.item != 7;  // 100 % is the default already
    EXPECT_EQ(changes, Pick(*f, c.popup, c.item));
    EXPECT_EQ(c.azimuth, f->m_Light.nAzimuth);
    EXPECT_EQ(c.elevation, f->m_Light.nElevation);
    EXPECT_DOUBLE_EQ(c.contrast, f->m_Light.dContrast);
    // The intensity comes in tenths, which doubles don't hold exactly, so it is compared with a
    // small tolerance.
    EXPECT_NEAR(c.intensity, f->m_Light.dIntensity, 1e-12);
  }
  // The item equal to the current value is not applied and the picture is not made again: a mark
  // left in it stays.
  for (UINT popup : {ID_SURFACE_ALPHA, ID_SURFACE_BETA, ID_SURFACE_CONTRAST, ID_SURFACE_INTENSITY}) {
    SCOPED_TRACE(popup);
    *f->m_pImageCache->GetPixelAddress(0, 0) = 251;
    EXPECT_FALSE(Pick(*f, popup, f->m_Light.CurrentItem(popup)));
    EXPECT_EQ(251, *f->m_pImageCache->GetPixelAddress(0, 0));
  }
  // The azimuth popup ends at item 35, 350 degrees. Item 36 would be 360, the same direction as 0,
  // and must be refused.
  EXPECT_FALSE(Pick(*f, ID_SURFACE_ALPHA, 36));  // past the popup's items
  EXPECT_EQ(350, f->m_Light.nAzimuth);
}

TEST_F(PhotoTest, DiffusedLightDisablesTheLightAndStopsTheTurningLight) {
  auto f = Photo();
  for (UINT id : {ID_SURFACE_ALPHA, ID_SURFACE_BETA, ID_SURFACE_CONTRAST, ID_SURFACE_INTENSITY, ID_PHOTO_ROTATE})
    EXPECT_TRUE(CommandStateOf(*f, id).enabled) << id;
  EXPECT_EQ(1, CommandStateOf(*f, ID_PHOTO_WITH_LIGHT).check);
  // The light is set turning first, so that the switch to diffused has something to stop.
  ASSERT_TRUE(f->OnCommand(ID_PHOTO_ROTATE));
  // Without light settings the light stops and its commands are disabled.
  EXPECT_TRUE(f->OnCommand(ID_PHOTO_WITHOUT_LIGHT));
  EXPECT_FALSE(f->m_bTurning);
  EXPECT_TRUE(f->m_bAlgoMac);
  for (UINT id : {ID_SURFACE_ALPHA, ID_SURFACE_BETA, ID_SURFACE_CONTRAST, ID_SURFACE_INTENSITY, ID_PHOTO_ROTATE})
    EXPECT_FALSE(CommandStateOf(*f, id).enabled) << id;
  EXPECT_EQ(1, CommandStateOf(*f, ID_PHOTO_WITHOUT_LIGHT).check);
  EXPECT_EQ(0, CommandStateOf(*f, ID_PHOTO_WITH_LIGHT).check);
  // A disabled command must also do nothing when it is sent directly.
  EXPECT_FALSE(f->OnCommand(ID_PHOTO_ROTATE));
  EXPECT_FALSE(f->m_bTurning);
  // A press draws no indicator in the diffused mode; in the lit mode it does until the release.
  f->OnLButtonDown(MK_LBUTTON, 50, 50);
  EXPECT_FALSE(f->m_bPressed);
  f->OnCommand(ID_PHOTO_WITH_LIGHT);
  f->OnLButtonDown(MK_LBUTTON, 50, 50);
  EXPECT_TRUE(f->m_bPressed);
  f->OnLButtonUp(0, 50, 50);
  EXPECT_FALSE(f->m_bPressed);
}

TEST_F(PhotoTest, IndicatorShowsTheLightOnScreenAndOnAPage) {
  auto f = Photo();
  // Item 0 is azimuth 0, so the ray points straight along +x and its end is easy to work out.
  Pick(*f, ID_SURFACE_ALPHA, 0);
  Pick(*f, ID_SURFACE_BETA, 9);  // 45 degrees
  const CRect r = f->GetRect();
  // Nothing but the picture while the light stands still.
  auto still = recorded_drawing::Record([&](CDC* dc) { f->DoDrawings(dc, r.left, r.top, r.right, r.bottom); });
  // The flag is set directly, as if the button were held down, so no mouse message is needed.
  f->m_bPressed = TRUE;
  auto pressed = recorded_drawing::Record([&](CDC* dc) { f->DoDrawings(dc, r.left, r.top, r.right, r.bottom); });
  // One extra line is the azimuth ray. This must be an ASSERT because lineEnds.back() is read next
  // and needs at least one line.
  ASSERT_EQ(still.lines + 1, pressed.lines);
  // The azimuth ray from the ellipse's centre along +x, to its right edge.
  const int w = r.Width() / 8, h = r.Height() / 8;
  // The indicator fills the bottom right corner of the frame, an eighth of its width and height.
  const CRect light(r.right - w, r.bottom - h, r.right, r.bottom);
  EXPECT_EQ(light.CenterPoint().x + light.Width() / 2, pressed.lineEnds.back().x);
  EXPECT_EQ(light.CenterPoint().y, pressed.lineEnds.back().y);
  // Looks: lit with the indicator, and diffused, at 96 dpi and on a 600 dpi page.
  for (int dpi : {0, 600}) {
    Picture p(r.right + 20, r.bottom + 20, dpi);
    f->DoDrawings(&p.dc, r.left, r.top, r.right, r.bottom);
    const int s = dpi ? dpi : 96;
    // Frame coordinates are in 96 dpi pixels, so on the 600 dpi page a position of 96 becomes 600.
    // The eighth is taken after scaling, so that it is rounded in page pixels.
    const CRect page(MulDiv(r.left, s, 96), MulDiv(r.top, s, 96), MulDiv(r.right, s, 96), MulDiv(r.bottom, s, 96));
    const CRect lit(page.right - page.Width() / 8, page.bottom - page.Height() / 8, page.right, page.bottom);
    // A quarter of the width right of the centre is half way along the ray, clear of both its
    // ends.
    EXPECT_EQ(qRgb(0, 0, 0), p.img.pixel(lit.CenterPoint().x + lit.Width() / 4, lit.CenterPoint().y)) << s;  // on the ray
    p.Save(dpi ? "photo_lit_600dpi.png" : "photo_lit.png");
  }
  f->OnCommand(ID_PHOTO_WITHOUT_LIGHT);
  Picture diffused(r.right + 20, r.bottom + 20);
  f->DoDrawings(&diffused.dc, r.left, r.top, r.right, r.bottom);
  diffused.Save("photo_diffused.png");
}

TEST_F(PhotoTest, SettingsOutsideThePopupsTakeTheDefaults) {
  auto f = Photo();
  // Nothing has been saved under this name yet, so loading must report failure.
  EXPECT_FALSE(f->LoadSettings(FALSE, u"Memo"));
  Pick(*f, ID_SURFACE_BETA, 4);
  f->SaveSettings(FALSE, u"Memo");
  const CString key = f->GetSettingsKey(FALSE, u"Memo");
  // Each value is judged by itself against its popup's range. Elevations 90 and -5 become 30,
  // contrasts -1 and 11 become 4.0, and intensities 1.8 and 0.3, just outside 0.4 to 1.7, become
  // 1.0. The first row passes unchanged, though an intensity of 0.6 is far from the default.
  struct Case {
    int beta;
    double contrast, intensity;
    int expectBeta;
    double expectContrast, expectIntensity;
  } cases[] = {{20, 2.5, 0.6, 20, 2.5, 0.6}, {90, -1, 1.8, 30, 4.0, 1.0}, {-5, 11, 0.3, 30, 4.0, 1.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.beta);
    ShellWriteProfileInt(key, u"m_Beta", c.beta);
    CRegistryHelpers::WriteUserRegistryDouble(key, u"Contrast", c.contrast);
    CRegistryHelpers::WriteUserRegistryDouble(key, u"Intensity", c.intensity);
    auto g = Photo();
    ASSERT_TRUE(g->LoadSettings(FALSE, u"Memo"));
    EXPECT_EQ(c.expectBeta, g->m_Light.nElevation);
    EXPECT_DOUBLE_EQ(c.expectContrast, g->m_Light.dContrast);
    EXPECT_DOUBLE_EQ(c.expectIntensity, g->m_Light.dIntensity);
    // The lit mode was saved with the settings and must come back with them.
    EXPECT_FALSE(g->m_bAlgoMac);
  }
}

TEST_F(PhotoTest, ArchiveOfEachSchema) {
  auto f = Photo();
  Pick(*f, ID_SURFACE_ALPHA, 25);
  Pick(*f, ID_SURFACE_CONTRAST, 3);
  const Bytes stored = Store(f.get());
  auto back = Load<CPhotoReserve>(stored);
  ASSERT_TRUE(back);
  // Item 25 is 250 degrees, and contrast item 3 is 1.5.
  EXPECT_EQ(250, back->m_Light.nAzimuth);
  EXPECT_DOUBLE_EQ(1.5, back->m_Light.dContrast);
  EXPECT_FALSE(back->m_bAlgoMac);
  EXPECT_EQ(stored, Store(back.get()));
  // The tail is 5 ints, 2 doubles and the 64-byte reserve, 100 bytes in all. The first three ints
  // are the azimuth, the elevation and the diffused flag.
  const Bytes base = Slice(stored, 0, stored.size() - 5 * 4 - 2 * 8 - 64);
  // Schema 1 stops after the ints, 2 adds the reserve, and 3 puts contrast and intensity before
  // it; the older two take 4.0 and 1.0. An azimuth of 365 wraps to 5, but an elevation of 99, a
  // contrast of 12 and an intensity of 0.1 are replaced by the defaults.
  struct Case {
    UINT schema;
    Bytes tail;
    int azimuth, elevation;
    BOOL diffused;
    double contrast, intensity;
  } cases[] = {
      {1, Ints({40, 20, 1, 0, 0}), 40, 20, TRUE, 4.0, 1.0},
      {2, Join({Ints({40, 20, 0, 0, 0}), Zeros(64)}), 40, 20, FALSE, 4.0, 1.0},
      {3, Join({Ints({365, 20, 0, 0, 0}), Doubles({7.5, 0.8}), Zeros(64)}), 5, 20, FALSE, 7.5, 0.8},
      {3, Join({Ints({10, 99, 0, 0, 0}), Doubles({12, 0.1}), Zeros(64)}), 10, 30, FALSE, 4.0, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.schema);
    auto loaded = Load<CPhotoReserve>(WithSchema(Join({base, c.tail}), c.schema));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(c.azimuth, loaded->m_Light.nAzimuth);
    EXPECT_EQ(c.elevation, loaded->m_Light.nElevation);
    EXPECT_EQ(c.diffused, loaded->m_bAlgoMac);
    EXPECT_DOUBLE_EQ(c.contrast, loaded->m_Light.dContrast);
    EXPECT_DOUBLE_EQ(c.intensity, loaded->m_Light.dIntensity);
  }
  EXPECT_EQ(CArchiveException::badSchema, LoadCause(WithSchema(Join({base, Ints({1, 2, 3, 0, 0})}), 4)));
  // One of the five ints is missing, so reading stops at the end of the data.
  EXPECT_EQ(CArchiveException::endOfFile, LoadCause(Join({base, Ints({1, 2, 3, 0})})));
}

TEST_F(PhotoTest, ContextMenuHoldsTheLightAfterTheGraduations) {
  auto f = Photo();
  ASSERT_TRUE(f->BuildContextMenu());
  CKXMenu& m = *f->m_pMenu;
  for (UINT gone : {ID_STUDY_SLICES, ID_STUDY_COLOR_SCALE, ID_STUDY_SCALE_HEIGHTS, ID_STUDY_FIXED_SCALE})
    EXPECT_LT(m.FindPosition(gone), 0) << gone;
  const int g = m.FindPosition(ID_STUDY_GRADUATIONS);
  ASSERT_GE(g, 0);
  // The items expected right after the graduations, with 0 for a separator; item k belongs at
  // position g + 1 + k.
  const UINT expected[] = {0, ID_SURFACE_ALPHA, ID_SURFACE_BETA, 0, ID_PHOTO_ROTATE, 0, ID_PHOTO_WITHOUT_LIGHT,
                           ID_PHOTO_WITH_LIGHT, 0, ID_SURFACE_CONTRAST, ID_SURFACE_INTENSITY};
  for (int k = 0; k < static_cast<int>(std::size(expected)); ++k) {
    const UINT id = expected[k];
    if (id == 0) EXPECT_TRUE(IsMenuSeparatorAt(m, g + 1 + k)) << k;
    else EXPECT_EQ(g + 1 + k, m.FindPosition(id)) << k;
  }
}

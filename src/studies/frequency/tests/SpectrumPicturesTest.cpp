// The two frequency frames drawn at 96 dpi (pictures beside the test binary), the surface spectrum
// checked pixel for pixel, and its cross-hair as a printer gets it.
#include <gtest/gtest.h>

#include <cmath>

#include "Axis.h"
#include "DIB.h"
#include "GdiQt.h"
#include "KXDrawing.h"
#include "StandardColors.h"
#include "KXPalette.h"
#include "Mask.h"
#include "MessageBoxes.h"
#include "Spectrum.h"
#include "StudiableImages.h"
#include "Placeholders.h"
#include "ZAxisDisplayPrefs.h"
#include "frequency_fixture.h"
#include "resource.h"
#include "ComputationContext.h"

using namespace frequency_test;

namespace {

// The frame is 440 by 400 pixels at (10, 10), so a picture of 460 by 420 leaves a border of 10
// pixels on each side.
const CRect kFrame(10, 10, 450, 410);

// GetColorTable hands over an array that the caller deletes, so the entry is copied out before the
// table goes.
COLORREF PaletteColour(const CSpectrumReserve& f, BYTE entry) {
  RGBQUAD* table = f.m_pImageCache->GetColorTable();
  const RGBQUAD q = table[entry];
  delete[] table;
  return RGB(q.rgbRed, q.rgbGreen, q.rgbBlue);
}

}  // namespace

class SpectrumPicturesTest : public FrequencyTest {
 protected:
  std::unique_ptr<CSpectrumReserve> Surface() {
    AddSurface(128, 128, [](int i, int j) {
      return 1500 * std::cos(2 * kPi * (6.0 * i / 128 - 3.0 * j / 128)) + 700 * std::cos(2 * kPi * 17.0 * j / 128);
    });
    auto f = NewFrame<CSpectrumReserve>(LastPosition(), kFrame);
    f->m_nPendingCursorX = static_cast<int>((64 + 6 + 0.5) * 1000 / 128);
    f->m_nPendingCursorY = static_cast<int>((64 - 3 + 0.5) * 1000 / 128);
    f->ComputeResults();
    return f;
  }
};

TEST_F(SpectrumPicturesTest, SurfaceSpectrumLinearAndDecibels) {
  auto f = Surface();
  TMainWindowPresent main;
  for (BOOL log : {FALSE, TRUE}) {
    f->OnCommand(log ? ID_SPECTRUM_LOG : ID_SPECTRUM_LINEAR);
    // The bitmap is the amplitude image of the transform, cropped, rendered with the frame's settings.
    std::unique_ptr<CKXMatrix16> full;
    // The reference starts from the frame's own transform and work matrix, so a difference points
    // at the scaling, cropping or rendering and not at the transform.
    ASSERT_TRUE(BuildAmplitudeSpectrumMatrix16(f->m_pTransform.get(), full, f->m_pWorkMatrix.get(), log, CurrentComputationContext()));
    // 128 is a power of two, so the transform has no padding and the crop margins are zero.
    std::unique_ptr<CKXMatrix16> image = CropMatrix16(full.get(), 0, 0, 0, 0);
    CZAxisDisplayPrefs prefs;
    InitZAxisDisplayPrefs(image.get(), prefs);
    std::unique_ptr<CDIB> expected(MakeSurfaceImage(&prefs, 1, 1, nullptr, 0, 0, image.get()));
    ASSERT_TRUE(expected && f->m_pImageCache);
    // The sizes must agree before the rows are compared, or memcmp could read past the smaller
    // bitmap. A pixel is one palette index, so a row compares as Width() bytes, without its
    // padding.
    ASSERT_EQ(expected->Width(), f->m_pImageCache->Width());
    ASSERT_EQ(expected->Height(), f->m_pImageCache->Height());
    for (int y = 0; y < expected->Height(); ++y)
      ASSERT_EQ(0, std::memcmp(expected->GetPixelAddress(0, y), f->m_pImageCache->GetPixelAddress(0, y),
                               static_cast<size_t>(expected->Width())))
          << "row " << y;
    Picture p(460, 420);
    f->DoDrawings(&p.dc, kFrame.left, kFrame.top, kFrame.right, kFrame.bottom);
    p.Save(log ? "spectrum_surface_db.png" : "spectrum_surface_linear.png");
    // The magnifier: its centre cell is the bitmap's pixel under the cross-hair, four ticks outside
    // it and a black frame around it.
    const CRect inset(kFrame.right - 70, kFrame.bottom - 70, kFrame.right - 10, kFrame.bottom - 10);
    // The cross-hair counts rows from the top and the bitmap's addresses from the bottom, hence
    // the flip: 480 gives row 61, read at 127 - 61 = 66.
    const int xc = 128 * f->m_nPendingCursorX / 1000, yc = 128 * f->m_nPendingCursorY / 1000;
    const BYTE under = *f->m_pImageCache->GetPixelAddress(xc, 127 - yc);
    EXPECT_EQ(PaletteColour(*f, under), p.At(inset.CenterPoint().x, inset.CenterPoint().y));
    // The inset spans 380 to 440 by 340 to 400, so its centre is (410, 370) and the ticks are
    // looked for 3 pixels beyond each side, the upper one at (410, 337).
    const int mx = (inset.left + inset.right) / 2, my = (inset.top + inset.bottom) / 2;
    for (CPoint tick : {CPoint(mx, inset.top - 3), CPoint(mx, inset.bottom + 3), CPoint(inset.left - 3, my),
                        CPoint(inset.right + 3, my)})
      EXPECT_EQ(RGB(0, 0, 0), p.At(tick.x, tick.y)) << tick.x << "," << tick.y;
    // Row 360 keeps clear of the left tick on row 370: the frame is black one pixel outside the
    // inset, and the background is white again two pixels further out.
    EXPECT_EQ(RGB(0, 0, 0), p.At(inset.left - 1, inset.top + 20));
    EXPECT_EQ(RGB(255, 255, 255), p.At(inset.left - 3, inset.top + 20));
  }
}

TEST_F(SpectrumPicturesTest, PrintedCrossHairIsWhiteThenBlack) {
  auto f = Surface();
  QImage img(460, 420, QImage::Format_RGB32);
  // Neither black nor white, so the pixels tested below can only get their colour from the
  // drawing.
  img.fill(Qt::gray);
  CDC dc;
  ASSERT_TRUE(dc.Attach(QGdiCreatePreviewDC(&img, 96, img.width(), img.height())));
  f->DoDrawings(&dc, kFrame.left, kFrame.top, kFrame.right, kFrame.bottom);
  dc.DeleteDC();
  const CRect square = f->GetSpectrumSquare(kFrame);
  const int cy = square.top + square.Height() * f->m_nCursorY / 1000;
  const int cx = square.left + square.Width() * f->m_nCursorX / 1000;
  // The lines are sampled 5 pixels inside the square's left and top edges, away from the point
  // where they cross.
  const int x = square.left + 5, y = square.top + 5;
  EXPECT_EQ(qRgb(0, 0, 0), img.pixel(x, cy));
  EXPECT_EQ(qRgb(255, 255, 255), img.pixel(x, cy + 1));
  EXPECT_EQ(qRgb(0, 0, 0), img.pixel(cx, y));
  EXPECT_EQ(qRgb(255, 255, 255), img.pixel(cx + 1, y));
  img.save(QCoreApplication::applicationDirPath() + "/spectrum_surface_printed.png");
}

TEST_F(SpectrumPicturesTest, ProfileSpectrumAtTwoZooms) {
  AddProfile(1000, [](int i) {
    return 1200 * std::sin(2 * kPi * 37 * i / 1000.0) + 400 * std::sin(2 * kPi * 9 * i / 1000.0) + 30 * (i % 7);
  });
  auto f = NewFrame<C2DSpectrumReserve>(LastPosition(), kFrame);
  TMainWindowPresent main;
  // The command switches the grid, so it is sent only when the grid is off.
  if (!f->m_pBottomAxis->m_bGrid) EXPECT_TRUE(f->OnCommand(ID_STUDY_LINES));
  struct Case {
    int zoom;
    BOOL log;
    const char* name;
  } cases[] = {{0, FALSE, "spectrum_profile_zoom0.png"}, {3, FALSE, "spectrum_profile_zoom3.png"},
               {3, TRUE, "spectrum_profile_zoom3_db.png"}};
  for (const Case& c : cases) {
    // The popup's items share one range of automatic commands. The pending command says which
    // popup the item belongs to, so it is set before the item is sent.
    f->m_nPendingFillInCommand = ID_SPECTRUM_ZOOM;
    f->OnCommand(KX_FIRST_AUTO_COMMAND + c.zoom);
    f->OnCommand(c.log ? ID_SPECTRUM_LOG : ID_SPECTRUM_LINEAR);
    ASSERT_TRUE(f->m_pSpectrum);
    Picture p(460, 420);
    f->DoDrawings(&p.dc, kFrame.left, kFrame.top, kFrame.right, kFrame.bottom);
    p.Save(c.name);
    // The cursor line, in the colour that shows on the graph's background.
    const CRect graph = f->GetGraphRect(FALSE);
    // The cursor position is a fraction of the graph's width, rounded to the nearest pixel column.
    const int x = graph.left + static_cast<int>(std::lround(graph.Width() * f->m_dCursorPosition));
    EXPECT_EQ(GetStandardColor(GetContrastColourIndex(f->m_GraphBkColor)) & 0xFFFFFF, p.At(x, graph.top + 3));
  }
}

TEST_F(SpectrumPicturesTest, NonMeasuredPointsMessage) {
  auto* m = AddProfile(300, [](int i) { return 500 * std::sin(i / 9.0); });
  auto* mask = new CMask(300, 1);
  mask->Fill(MASK_MEASURED);
  // Ten of the 300 points, 100 to 109, are enough to make the profile unusable for this study.
  for (int i = 100; i < 110; ++i) mask->Cell(i, 0) = MASK_NOT_MEASURED;
  m->SetMask(mask);
  auto f = NewFrame<C2DSpectrumReserve>(LastPosition(), kFrame);
  Picture p(460, 420);
  f->DoDrawings(&p.dc, kFrame.left, kFrame.top, kFrame.right, kFrame.bottom);
  p.Save("spectrum_profile_non_measured.png");
  EXPECT_EQ(LoadStringById(IDS_NMP_STUDY_UNUSABLE), f->GetTitle());
  // No bars: nothing of the curve's colour.
  const COLORREF curve = GetStandardColor(f->m_CurveColor);
  // The count takes in the whole picture, so it also relies on no text or axis being drawn in the
  // curve's colour.
  int found = 0;
  for (int y = 0; y < p.img.height(); ++y)
    for (int x = 0; x < p.img.width(); ++x) found += p.At(x, y) == curve;
  EXPECT_EQ(0, found);
}

// The disc image and the coloured binary image: pictures against their kernels, transparency, the
// colours that make no sense refused, labelling once, and archives.
#include <gtest/gtest.h>

#include "Axis.h"
#include "BinaryImageReserve.h"
#include "DiscImageReserve.h"
#include "GrainImages.h"
#include "KXMenu.h"
#include "MessageBoxes.h"
#include "StandardColors.h"
#include "StudiableImages.h"
#include "ZAxisDisplayPrefs.h"
#include "images_fixture.h"
#include "resource.h"

using namespace images_test;

// Builds a disc frame or a coloured grain frame on small made-up data, changes it through commands
// and popup picks, and compares the cached picture index for index with what the kernel functions
// return. Disc() and Binary() pass their matrix through Add to NewFrame and keep a plain pointer
// to it, so a test can hand the same data to the kernel or edit cells behind the frame's back.
// After such an edit, or after setting a member directly, InvalidateResults has to run before the
// cached picture is looked at. The archive test cuts stored bytes at a computed offset and puts
// other endings on them.
class DiscAndBinaryTest : public ImagesTest {
 protected:
  // A disc of 30 radii by 72 angles, its height growing with the radius.
  std::unique_ptr<CDiscImageReserve> Disc(const CRect& rect = CRect(20, 20, 300, 300)) {
    // The j term makes the heights differ along each parallel: radius 29 at angle 8 gives 2900 +
    // 160 = 3060. Without it the matrix would be typed as a disc of parallels, the case that
    // brings up a message box further down.
    std::unique_ptr<CKXMatrix16> m(NewSurface(30, 72, [](int i, int j) { return 100.0 * i + 20 * (j % 9); }));
    // The lengths run from the first point to the last: 29 mm over 30 radii is a 1 mm step, and
    // 355 degrees over 72 angles is a 5 degree step that stops short of repeating angle 0.
    m->SetMatrixAxesAndLengths(u"mm", u"deg", u"\u00B5m", 29, 355, FALSE, 0.001);
    m_pDisc = new CDiscMatrix(*m);
    return NewFrame<CDiscImageReserve>(Add(m_pDisc), rect);
  }
  // Two 4-connected grains on a 20 x 16 image, not labelled yet.
  std::unique_ptr<CBinaryImageReserve> Binary() {
    m_pBinary = new CBinaryMatrix(20, 16);
    // The first grain covers columns 2 to 6 and rows 2 to 5, the second columns 11 to 17 and rows
    // 9 to 13. They don't touch even at a corner, so the labelling must find exactly two.
    for (int j = 2; j < 6; ++j)
      for (int i = 2; i < 7; ++i) m_pBinary->At(i, j) = 1;
    for (int j = 9; j < 14; ++j)
      for (int i = 11; i < 18; ++i) m_pBinary->At(i, j) = 1;
    m_pBinary->RecomputeZRange();
    // This has to follow RecomputeZRange, or the range would reflect the cells already set to 1.
    // The labelling test counts on starting from here and finding 0 to 2 afterwards.
    m_pBinary->SetZRange(0, 0);
    return NewFrame<CBinaryImageReserve>(Add(m_pBinary), CRect(20, 20, 260, 230));
  }
  CDiscMatrix* m_pDisc = nullptr;
  CBinaryMatrix* m_pBinary = nullptr;
};

TEST_F(DiscAndBinaryTest, DiscPictureIsTheKernelsAndItsBackgroundMayBeTransparent) {
  // Magenta makes a page pixel that shows through easy to tell from one the picture has painted.
  const QRgb page = qRgb(255, 0, 255);
  for (BOOL interpolated : {TRUE, FALSE}) {
    SCOPED_TRACE(interpolated);
    auto f = Disc();
    f->m_bWithGrid = TRUE;
    if (!interpolated) EXPECT_TRUE(f->OnCommand(ID_DISC_POINTS));
    // Repeating the current rendering reports no change. In the first pass this also proves that a
    // new frame starts interpolated, since no command has been sent before it.
    EXPECT_FALSE(f->OnCommand(interpolated ? ID_DISC_INTERPOLATED : ID_DISC_POINTS));
    f->m_BkColor = 7;
    // m_BkColor was set directly and not through a command, so the picture has to be made again by
    // hand.
    f->InvalidateResults();
    const CRect r = f->GetRect();
    Picture p(r.right + 20, r.bottom + 20, 0, page);
    f->DoDrawings(&p.dc, r.left, r.top, r.right, r.bottom);
    ASSERT_TRUE(f->m_pImageCache);
    const CDIB& pic = *f->m_pImageCache;
    CRect plot;
    f->GetLayoutRect(&plot, r.left, r.top, r.right, r.bottom, CMetrologyReserve::LAYOUT_FRAME,
                     CMetrologyReserve::LAYOUT_GRAPH, FALSE);
    // The kernel is made at the size of the graph rectangle, because indices can be compared pixel
    // for pixel only between images of equal size. The 0 is the centre colour of a new disc and
    // the 7 the background just set.
    std::unique_ptr<CDIB> kernel(
        MakeDiscImage(m_pDisc, plot.Width(), plot.Height(), interpolated, 0, 7, f->m_pZDisplay.get()));
    ASSERT_TRUE(kernel);
    EXPECT_TRUE(SameIndices(*kernel, pic));
    // Entry 254 holds the centre colour, which is the index the empty disc is filled with in the
    // next test.
    EXPECT_EQ(StandardRgb(0), Entry(pic, 254));
    // The corner of the square lies outside the disc: the page shows through.
    EXPECT_EQ(page, p.img.pixel(plot.left + 2, plot.top + 2));
    p.Save(interpolated ? "disc_interpolated.png" : "disc_points.png");
  }
}

namespace {
int g_boxes = 0;
// Stands in for the message box and answers IDOK. The hook is a plain function pointer that can't
// capture anything, hence the counter at file level, which a test must reset before it counts.
int CountBox(const CString&, UINT, UINT) {
  ++g_boxes;
  return IDOK;
}
}  // namespace

TEST_F(DiscAndBinaryTest, DiscOfParallelsSaysSoOnceAndDrawsItsEmptyDisc) {
  std::unique_ptr<CKXMatrix16> m(NewSurface(30, 72, [](int i, int) { return 100.0 * i; }));
  auto* parallels = new CDiscMatrix(*m);
  ASSERT_EQ(STUDIABLE_DISC_2, parallels->GetStudiableType());
  // The hook goes in before the frame is created, because the message already comes up during
  // creation.
  auto previous = SetMessageBoxHook(&CountBox);
  g_boxes = 0;
  auto f = NewFrame<CDiscImageReserve>(Add(parallels));
  EXPECT_EQ(1, g_boxes);
  const CRect r = f->GetRect();
  // Making the results again and redrawing twice must not bring the message back, so the count
  // stays at 1.
  for (int k = 0; k < 2; ++k) {
    Picture p(r.right + 20, r.bottom + 20);
    f->InvalidateResults();
    f->DoDrawings(&p.dc, r.left, r.top, r.right, r.bottom);
  }
  EXPECT_EQ(1, g_boxes);
  // The hook is put back before the next ASSERT, which leaves the test on failure and would
  // otherwise leave CountBox installed for later tests.
  SetMessageBoxHook(previous);
  ASSERT_TRUE(f->m_pImageCache);
  const CDIB& pic = *f->m_pImageCache;
  EXPECT_EQ(254, *pic.GetPixelAddress(pic.Width() / 2, pic.Height() / 2));
}

TEST_F(DiscAndBinaryTest, ColoursThatMakeNoSenseAreIgnored) {
  auto d = Disc();
  // A refused colour returns FALSE and leaves the member alone: 7 keeps the centre at 0, while 12
  // is taken.
  EXPECT_FALSE(Pick(*d, ID_DISC_BACKGROUND_COLOR, 7));
  EXPECT_EQ(0, d->m_BkCenterColor);
  EXPECT_TRUE(Pick(*d, ID_DISC_BACKGROUND_COLOR, 12));
  EXPECT_EQ(12, d->m_BkCenterColor);
  auto b = Binary();
  EXPECT_FALSE(Pick(*b, ID_SURFACE_GRAIN_COLOR, 7));
  EXPECT_EQ(11, b->m_FrColor);
  EXPECT_TRUE(Pick(*b, ID_SURFACE_GRAIN_COLOR, 3));
  EXPECT_EQ(3, b->m_FrColor);
  // The grain background may be no colour: the image lets the page show there.
  EXPECT_TRUE(Pick(*b, ID_SURFACE_GRAIN_BACKGROUND, 7));
  // One popup sets both background members, so they must not drift apart.
  EXPECT_EQ(7, b->m_GrainBkColor);
  EXPECT_EQ(7, b->m_ImageBkColor);
  // Pixel (0, 0) lies outside both grains and so carries the background index.
  EXPECT_EQ(253, *b->m_pImageCache->GetPixelAddress(0, 0));
}

TEST_F(DiscAndBinaryTest, BinaryImageIsLabelledOnceAndDrawnAsTheGrainImage) {
  auto f = Binary();
  // Labelled when first shown: two grains.
  EXPECT_EQ(0, m_pBinary->GetZMin());
  EXPECT_EQ(2, m_pBinary->GetZMax());
  EXPECT_EQ(1, m_pBinary->At(3, 3));
  EXPECT_EQ(2, m_pBinary->At(12, 10));
  // Labels set another way are kept.
  m_pBinary->At(12, 10) = 2;
  // The whole second grain gets label 5, leaving 2 to 4 unused. A second labelling would number it
  // 2 again, so finding 5 after InvalidateResults proves that none took place.
  for (int j = 9; j < 14; ++j)
    for (int i = 11; i < 18; ++i) m_pBinary->At(i, j) = 5;
  m_pBinary->RecomputeZRange();
  f->InvalidateResults();
  EXPECT_EQ(5, m_pBinary->At(12, 10));
  // The last two arguments name a grain to mark and its colour; with 0 and 0 no grain is marked.
  std::unique_ptr<CDIB> kernel(BuildGrainImageDIB(m_pBinary, 0, 11, 0, 0));
  ASSERT_TRUE(kernel && f->m_pImageCache);
  EXPECT_TRUE(SameIndices(*kernel, *f->m_pImageCache));
  EXPECT_EQ(StandardRgb(11), Entry(*f->m_pImageCache, 1));
  // The grain colours survive a palette change.
  f->SetPalette(m_doc->m_Palettes[1]);
  EXPECT_EQ(StandardRgb(11), Entry(*f->m_pImageCache, 1));
  const CRect r = f->GetRect();
  Picture p(r.right + 20, r.bottom + 20);
  f->DoDrawings(&p.dc, r.left, r.top, r.right, r.bottom);
  p.Save("binary_image.png");
  // A grain picked out in another colour, as the grain views mark one.
  std::unique_ptr<CDIB> marked(BuildGrainImageDIB(m_pBinary, 0, 11, 5, 4));
  // The cache takes over the marked image. InvalidateResults isn't called before the next drawing,
  // as it would replace the image with an unmarked one.
  f->m_pImageCache.reset(marked.release());
  Picture q(r.right + 20, r.bottom + 20);
  f->DoDrawings(&q.dc, r.left, r.top, r.right, r.bottom);
  q.Save("binary_image_marked_grain.png");
}

TEST_F(DiscAndBinaryTest, MenusOfTheDiscAndBinaryFrames) {
  auto d = Disc();
  ASSERT_TRUE(d->BuildContextMenu());
  CKXMenu& m = *d->m_pMenu;
  // FindPosition gives a negative number for a command that isn't in the menu.
  for (UINT gone : {ID_STUDY_SLICES, ID_STUDY_NM_COLOR, ID_STUDY_NORMALIZE}) EXPECT_LT(m.FindPosition(gone), 0);
  const int bk = m.FindPosition(ID_STUDY_BACKGROUND_COLOR);
  EXPECT_EQ(bk + 1, m.FindPosition(ID_DISC_BACKGROUND_COLOR));
  EXPECT_TRUE(IsMenuSeparatorAt(m, bk + 2));
  EXPECT_EQ(bk + 3, m.FindPosition(ID_DISC_INTERPOLATED));
  EXPECT_EQ(bk + 4, m.FindPosition(ID_DISC_POINTS));
  EXPECT_TRUE(IsMenuSeparatorAt(m, m.FindPosition(ID_STUDY_PALETTE) + 1));
  auto b = Binary();
  ASSERT_TRUE(b->BuildContextMenu());
  CKXMenu& n = *b->m_pMenu;
  // This is the whole menu in order, with 0 standing for a separator.
  const UINT expected[] = {ID_STUDY_BACKGROUND_COLOR, 0, ID_SURFACE_GRAIN_BACKGROUND, ID_SURFACE_GRAIN_COLOR, 0,
                           ID_STUDY_GRADUATIONS, 0, ID_STUDY_NORMALIZE};
  // The count must be asserted first, since the loop runs over the menu's items and a longer menu
  // would read past the array.
  ASSERT_EQ(static_cast<int>(std::size(expected)), n.GetItemCount());
  for (int k = 0; k < n.GetItemCount(); ++k) {
    if (expected[k] == 0) EXPECT_TRUE(IsMenuSeparatorAt(n, k)) << k;
    else EXPECT_EQ(k, n.FindPosition(expected[k])) << k;
  }
}

TEST_F(DiscAndBinaryTest, ArchivesOfEachSchema) {
  auto d = Disc();
  Pick(*d, ID_DISC_BACKGROUND_COLOR, 12);
  d->OnCommand(ID_DISC_POINTS);
  d->m_pRotaryAxis->m_nAxisColor = 4;
  const Bytes disc = Store(d.get());
  auto dback = Load<CDiscImageReserve>(disc);
  ASSERT_TRUE(dback);
  EXPECT_EQ(12, dback->m_BkCenterColor);
  EXPECT_FALSE(dback->m_bInterpolated);
  EXPECT_EQ(4, dback->m_pRotaryAxis->m_nAxisColor);
  // Storing the loaded frame again must give the same bytes, which also covers stored fields not
  // compared one by one.
  EXPECT_EQ(disc, Store(dback.get()));
  auto b = Binary();
  Pick(*b, ID_SURFACE_GRAIN_BACKGROUND, 5);
  Pick(*b, ID_SURFACE_GRAIN_COLOR, 9);
  const Bytes binary = Store(b.get());
  auto bback = Load<CBinaryImageReserve>(binary);
  ASSERT_TRUE(bback);
  EXPECT_EQ(5, bback->m_GrainBkColor);
  EXPECT_EQ(5, bback->m_ImageBkColor);
  EXPECT_EQ(9, bback->m_FrColor);
  EXPECT_EQ(binary, Store(bback.get()));
  // Schema 1 has no reserve; a colour past the standard colours is refused.
  const Bytes base = Slice(binary, 0, binary.size() - 2 * 4 - 64);
  auto one = Load<CBinaryImageReserve>(WithSchema(Join({base, Ints({6, 2})}), 1));
  ASSERT_TRUE(one);
  EXPECT_EQ(6, one->m_GrainBkColor);
  EXPECT_EQ(2, one->m_FrColor);
  EXPECT_EQ(CArchiveException::badIndex, LoadCause(Join({base, Ints({41, 2}), Zeros(64)})));
  // Only 10 of the 64 reserve bytes are there, so reading runs off the end even though both
  // colours are valid.
  EXPECT_EQ(CArchiveException::endOfFile, LoadCause(Join({base, Ints({6, 2}), Zeros(10)})));
}

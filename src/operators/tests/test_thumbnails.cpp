// The operators' surface thumbnails, pixel for pixel and colour for colour against the images the
// rendering functions make with the same palettes: the input as it is, the two halves of a preview
// mask, the kept band of a threshold and the two sides of a binarisation; and no thumbnail where an
// operator shows none.
#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "CurveDraw.h"
#include "DIB.h"
#include "DiscOperators.h"
#include "FilteringOperator.h"
#include "HeightTransforms.h"
#include "FormRemovalOperator.h"
#include "KXMatrix16Series.h"
#include "KXPalette.h"
#include "LineCorrectionOperator.h"
#include "ProfileExtractionOperator.h"
#include "ResamplingOperator.h"
#include "RotationOperator.h"
#include "SeriesAdditionOperator.h"
#include "SeriesConversionOperators.h"
#include "StandardColors.h"
#include "StudiableImages.h"
#include "SurfaceCombinationOperators.h"
#include "ThresholdingOperator.h"
#include "ZAxisDisplayPrefs.h"
#include "ZoomOperator.h"
#include "operator_fixture.h"
#include "ComputationContext.h"

using namespace op_test;

namespace {

// Builds the expected bitmap a second time from the rendering functions and compares it with the
// operator's thumbnail, first the pixel indices and then the colour table. Rendered makes the base
// image and Entries recolours stretches of its table, so a threshold case changes colours while
// the pixel indices stay as they were. The fixture supplies two palettes that must differ, and
// test surfaces with or without a mask. A source is registered with AddSource first, because an
// operator knows its input by id and looks it up in the document's bank when the thumbnail is
// asked for.
constexpr int kNonMeasuredColor = 3;

// The surface at one point per pixel: with a two-half mask, the points it keeps on 0..124 (palette)
// and those it excludes on 125..249 (photo palette); without, all on 0..249. Then the non-measured
// points of the own mask.
std::unique_ptr<CDIB> Rendered(const CKXMatrix16& s, const CMask* pTwoHalf, const CKXPalette* pPalette,
                               const CKXPalette* pPhoto) {
  // The display preferences come from the surface itself, so the image is scaled to that surface's
  // own heights.
  CZAxisDisplayPrefs prefs;
  InitZAxisDisplayPrefs(&s, prefs);
  double zoom[4];
  ResetZoomWindow(zoom);
  std::unique_ptr<CDIB> dib;
  if (pTwoHalf) {
    dib.reset(MakeSurfaceImageWithMask(&prefs, 1, 1, zoom, 0.0, 0.0, &s, pTwoHalf, MASK_NOT_MEASURED));
    // Each half of the table gets its own 125 colours: a point kept by the mask has an index below
    // 125 and an excluded one an index from 125 on, so the table alone decides which palette a
    // point shows.
    ApplyPaletteToDIB(125, pPalette, dib.get(), 125, 0, 0);
    ApplyPaletteToDIB(125, pPhoto, dib.get(), 125, 125, 125);
  } else {
    dib.reset(MakeSurfaceImage(&prefs, 1, 1, zoom, 0.0, 0.0, &s));
    ApplyPaletteToDIB(250, pPalette, dib.get(), 250, 0, 0);
  }
  // This comes after the rendering because it overwrites pixel indices. The own mask counts even
  // when pTwoHalf is another mask, as with form removal, where a point can lie in the kept half
  // and still be non-measured.
  if (s.GetMask()) PaintNonMeasuredPoints(kNonMeasuredColor, dib.get(), s.GetMask());
  return dib;
}

// Entries [first, last) of the table from a ramp of n colours of the palette.
void Entries(CDIB* dib, const CKXPalette* pPalette, int n, int first, int last) {
  // An empty range is skipped, so a caller may pass limits that coincide, such as a lower limit
  // that truncates to 0.
  if (last > first) ApplyPaletteToDIB(last - first, pPalette, dib, n, first, first);
}

// The ASSERT macros return from this helper only, so a calling loop goes on with its next case
// after a mismatch. The sizes are compared before the pixels and before the table entries, which
// keeps both loops inside both images.
void ExpectSameImage(const CDIB* got, const CDIB* want) {
  ASSERT_NE(want, nullptr);
  ASSERT_NE(got, nullptr);
  ASSERT_EQ(got->Width(), want->Width());
  ASSERT_EQ(got->Height(), want->Height());
  for (int y = 0; y < got->Height(); ++y)
    for (int x = 0; x < got->Width(); ++x)
      ASSERT_EQ(*got->GetPixelAddress(x, y), *want->GetPixelAddress(x, y)) << x << "," << y;
  ASSERT_EQ(got->GetColorTableSize(), want->GetColorTableSize());
  // GetColorTable hands over an array that the caller frees, hence the array form of unique_ptr.
  std::unique_ptr<RGBQUAD[]> a(got->GetColorTable()), b(want->GetColorTable());
  for (int i = 0; i < got->GetColorTableSize(); ++i)
    ASSERT_TRUE(a[i].rgbRed == b[i].rgbRed && a[i].rgbGreen == b[i].rgbGreen && a[i].rgbBlue == b[i].rgbBlue) << i;
}

}  // namespace

class ThumbnailTest : public OperatorTest {
 protected:
  void SetUp() override {
    // The base set-up runs first, since the lines below work on m_doc. A fatal failure in here
    // makes GoogleTest skip the test body.
    OperatorTest::SetUp();
    // The palettes of a new document: the given one and the photo one differ.
    CreateDefaultPalettes(m_doc->m_Palettes);
    ASSERT_NE(Palette(), nullptr);
    ASSERT_NE(Photo(), nullptr);
    // One sample colour out of a ramp of 250 is compared. If the two palettes were equal there, a
    // thumbnail with the two palettes swapped could pass unnoticed.
    COLORREF a = 0, b = 0;
    ASSERT_TRUE(Palette()->GetColours(250, &a, 1, 100) && Photo()->GetColours(250, &b, 1, 100));
    ASSERT_NE(a, b);
  }
  CKXMatrix16* Surface(bool bMasked) {
    // The modulo term adds steps of 0 to 0.4 to a tilted plane, so neighbouring points do not
    // simply follow the slope: (1,0) gives 0.5 + 0.2 = 0.7 and (1,1) gives 0.75 + 0 = 0.75.
    CKXMatrix16* s = MakeSurface(24, 16, [](int x, int y) { return 0.5 * x + 0.25 * y + ((x * 7 + y * 3) % 5) * 0.1; });
    if (bMasked) {
      s->NewMask();
      s->GetMask()->Fill(MASK_MEASURED);
      // Five points of row 2 are non-measured; the rest of the mask was filled as measured just
      // before.
      for (int x = 0; x < 5; ++x) s->GetMask()->Cell(x, 2) = MASK_NOT_MEASURED;
    }
    return s;
  }
  // The left third excluded.
  static std::unique_ptr<CMask> Preview(int nx, int ny) {
    // The division is whole-numbered: 24 columns exclude columns 0 to 7, and 25 columns exclude
    // the same eight.
    auto mask = std::make_unique<CMask>(nx, ny);
    mask->Fill(MASK_MEASURED);
    for (int y = 0; y < ny; ++y)
      for (int x = 0; x < nx / 3; ++x) mask->Cell(x, y) = MASK_NOT_MEASURED;
    return mask;
  }
  // Palette 0 is the one handed to the operators as an argument. Palette 1 is not passed to them,
  // so they have to find it themselves for the excluded parts.
  const CKXPalette* Palette() const { return m_doc->m_Palettes.GetAt(0); }
  const CKXPalette* Photo() const { return m_doc->m_Palettes.GetAt(1); }
};

TEST_F(ThumbnailTest, SurfaceThumbnailsAreTheRenderedImagesWithTheOperatorsPalettes) {
  struct Case {
    const char* name;
    bool bMasked;
    // Makes the operator on the input id and returns it; pExpected receives the expected image or
    // stays null when the operator shows no thumbnail.
    std::function<std::unique_ptr<COperator>(UINT, const CKXMatrix16&, std::unique_ptr<CDIB>&)> make;
  };
  // Each entry sets up one operator and, where a thumbnail is expected, fills want from the same
  // surface. The lambdas capture by reference and are called within this test only, while the
  // fixture is alive.
  const Case cases[] = {
      {"zoom keeps the input", false,
       [&](UINT id, const CKXMatrix16& s, std::unique_ptr<CDIB>& want) {
         want = Rendered(s, nullptr, Palette(), Photo());
         return std::make_unique<CZoomOperator>(id);
       }},
      {"zoom on a masked input", true,
       [&](UINT id, const CKXMatrix16& s, std::unique_ptr<CDIB>& want) {
         // The surface's own mask serves as the two-half mask here, so the measured points use
         // indices 0 to 124 instead of 0 to 249.
         want = Rendered(s, s.GetMask(), Palette(), Photo());
         return std::make_unique<CZoomOperator>(id);
       }},
      {"surface to series", true,
       [&](UINT id, const CKXMatrix16& s, std::unique_ptr<CDIB>& want) {
         want = Rendered(s, s.GetMask(), Palette(), Photo());
         return std::make_unique<CSurfaceToSeriesOperator>(id);
       }},
      {"form removal's fit zone", true,
       [&](UINT id, const CKXMatrix16& s, std::unique_ptr<CDIB>& want) {
         auto op = std::make_unique<CFormRemovalOperator>(id);
         // The operator owns the preview mask; the expected image only borrows it through get()
         // before op is returned.
         op->m_pPreviewMask = Preview(s.GetNx(), s.GetNy());
         want = Rendered(s, op->m_pPreviewMask.get(), Palette(), Photo());
         return op;
       }},
      {"line correction's bands", false,
       [&](UINT id, const CKXMatrix16& s, std::unique_ptr<CDIB>& want) {
         auto op = std::make_unique<CLineCorrectionOperator>(id);
         op->m_pPreviewMask = Preview(s.GetNx(), s.GetNy());
         want = Rendered(s, op->m_pPreviewMask.get(), Palette(), Photo());
         return op;
       }},
      {"line correction's bands of another size", false,
       [&](UINT id, const CKXMatrix16& s, std::unique_ptr<CDIB>&) {
         auto op = std::make_unique<CLineCorrectionOperator>(id);
         // The mask is one column wider than the surface and want stays null: a preview mask that
         // does not fit the surface must give no thumbnail at all.
         op->m_pPreviewMask = Preview(s.GetNx() + 1, s.GetNy());
         return op;
       }},
      {"threshold depths", false,
       [&](UINT id, const CKXMatrix16& s, std::unique_ptr<CDIB>& want) {
         auto op = std::make_unique<CThresholdingOperator>(id);
         const double R = MatrixGetZRangeMm(s);
         op->m_bTpThresholdSelected = FALSE, op->m_bFractionThresholds = FALSE;
         // The thresholds are depths from the top, while table entries run upwards with height. A
         // depth of 0.7 R is a height of 0.3 R and a depth of 0.2 R is a height of 0.8 R, so the
         // low threshold gives the lower limit.
         op->m_dHighThreshold = 0.2 * R, op->m_dLowThreshold = 0.7 * R;
         want = Rendered(s, nullptr, Palette(), Photo());
         // This gives lo = 75 and hi = 200: entries 0 to 74 and 200 to 249 take the photo palette,
         // and 75 to 199 the given one.
         const int lo = static_cast<int>(0.3 * 250), hi = static_cast<int>(0.8 * 250);
         Entries(want.get(), Photo(), 250, 0, lo);
         Entries(want.get(), Photo(), 250, hi, 250);
         Entries(want.get(), Palette(), 250, lo, hi);
         return op;
       }},
      {"threshold ratios on a masked input", true,
       [&](UINT id, const CKXMatrix16& s, std::unique_ptr<CDIB>& want) {
         auto op = std::make_unique<CThresholdingOperator>(id);
         op->m_bTpThresholdSelected = TRUE;
         // With m_bTpThresholdSelected set, the two values are material ratios in percent, not
         // depths.
         op->m_dHighThreshold = 10.0, op->m_dLowThreshold = 90.0;
         want = Rendered(s, s.GetMask(), Palette(), Photo());
         // Maps a height fraction to the 125 entries of the kept half. Fraction 1 gives 125,
         // fraction 0.5 gives 125 - 62.25 = 62.75, cut to 62, and fraction 0 gives 0.5, cut to 0.
         // Rounding instead of truncating would move the limit by one entry.
         const int lo = static_cast<int>(125 - (100 - 100 * op->HeightFractionAtMaterialRatio(s, 90.0)) * 1.245);
         const int hi = static_cast<int>(125 - (100 - 100 * op->HeightFractionAtMaterialRatio(s, 10.0)) * 1.245);
         // More material lies above a lower height, so the 90 % ratio must give the lower limit.
         // Were the limits equal or reversed, Entries would skip the kept band and the case would
         // test little.
         EXPECT_LT(lo, hi);
         Entries(want.get(), Photo(), 125, 0, lo);
         // Only the lower 125 entries are recoloured; those from 125 on belong to the excluded
         // points and keep the photo palette from Rendered.
         Entries(want.get(), Photo(), 125, hi, 125);
         Entries(want.get(), Palette(), 125, lo, hi);
         return op;
       }},
      {"binarised above 40 %", false,
       [&](UINT id, const CKXMatrix16& s, std::unique_ptr<CDIB>& want) {
         auto op = std::make_unique<CBinaryThresholdingOperator>(id);
         op->m_bAbove = TRUE;
         // The operator converts the height into its own threshold, so the case does not depend on
         // how that value is expressed.
         op->m_dThreshold = op->ThresholdFromHeight(s, 0.4 * MatrixGetZRangeMm(s));
         want = Rendered(s, nullptr, Palette(), Photo());
         // The factor is 249 here, not the 250 of the depth case: 99.6 is cut to 99, whereas 0.4 *
         // 250 would give 100 and put one entry on the wrong side.
         const int i = static_cast<int>(0.4 * 249);
         Entries(want.get(), Photo(), 250, 0, i);
         Entries(want.get(), Palette(), 250, i, 250);
         return op;
       }},
      {"binarised below 40 %", false,
       [&](UINT id, const CKXMatrix16& s, std::unique_ptr<CDIB>& want) {
         auto op = std::make_unique<CBinaryThresholdingOperator>(id);
         op->m_bAbove = FALSE;
         op->m_dThreshold = op->ThresholdFromHeight(s, 0.4 * MatrixGetZRangeMm(s));
         want = Rendered(s, nullptr, Palette(), Photo());
         const int i = static_cast<int>(0.4 * 249);
         // The limit is the same as in the case above with the palettes exchanged: entries 0 to 98
         // are now the kept side.
         Entries(want.get(), Palette(), 250, 0, i);
         Entries(want.get(), Photo(), 250, i, 250);
         return op;
       }},
      {"surface to disc", true,
       [&](UINT id, const CKXMatrix16& s, std::unique_ptr<CDIB>& want) {
         want = Rendered(s, s.GetMask(), Palette(), Photo());
         return std::make_unique<CSurfaceToDiscOperator>(id);
       }},
      {"patching", false,
       [&](UINT id, const CKXMatrix16& s, std::unique_ptr<CDIB>& want) {
         want = Rendered(s, nullptr, Palette(), Photo());
         return std::make_unique<CSurfacePatchingOperator>(id);
       }},
      {"profile extraction", true,
       [&](UINT id, const CKXMatrix16& s, std::unique_ptr<CDIB>& want) {
         want = Rendered(s, s.GetMask(), Palette(), Photo());
         return std::make_unique<CProfileExtractionOperator>(id);
       }},
      {"series building shows none", false,
       [&](UINT id, const CKXMatrix16&, std::unique_ptr<CDIB>&) {
         return std::make_unique<CSeriesProfileAdditionOperator>(id);
       }},
      {"filtering shows none", false,
       [&](UINT id, const CKXMatrix16&, std::unique_ptr<CDIB>&) { return std::make_unique<CFilteringOperator>(id); }},
      {"resampling shows none", false,
       [&](UINT id, const CKXMatrix16&, std::unique_ptr<CDIB>&) { return std::make_unique<CResamplingOperator>(id); }},
      {"masking shows none", false,
       [&](UINT id, const CKXMatrix16&, std::unique_ptr<CDIB>&) { return std::make_unique<CBinaryMaskingOperator>(id); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CKXMatrix16* s = Surface(c.bMasked);
    const int id = AddSource(s);
    std::unique_ptr<CDIB> want;
    std::unique_ptr<COperator> op = c.make(static_cast<UINT>(id), *s, want);
    // The rectangle has the size of the surface, so the thumbnail has one pixel per point, like
    // the image from Rendered.
    const RECT rect{0, 0, s->GetNx(), s->GetNy()};
    std::unique_ptr<CDIB> got(op->MakeSurfaceThumbnail(&m_doc->m_Bank, rect, Palette(), kNonMeasuredColor));
    // A null want is itself the expectation: the operator must return no image, and there is
    // nothing to compare.
    if (!want) {
      EXPECT_EQ(got, nullptr);
      continue;
    }
    ExpectSameImage(got.get(), want.get());
  }
}

TEST_F(ThumbnailTest, ASeriesOfSurfacesShowsTheChosenMember) {
  auto* series = new CKXMatrix16Series(2);
  // One member without a mask and one with: a thumbnail made from the wrong member differs in its
  // pixel indices and in its colour table.
  series->SetMember(0, Surface(false));
  series->SetMember(1, Surface(true));
  series->UpdateReferenceMember();
  series->SetName(u"T");
  const int id = AddSource(series);
  CZoomOperator op(static_cast<UINT>(id));
  const RECT rect{0, 0, 24, 16};
  for (int i : {0, 1}) {
    SCOPED_TRACE(i);
    const CKXMatrix16& m = *series->GetMember(i);
    std::unique_ptr<CDIB> got(op.MakeSurfaceSeriesThumbnail(&m_doc->m_Bank, i, rect, Palette(), kNonMeasuredColor));
    // The temporary image lives until the end of this statement, so the pointer from get() stays
    // valid during the comparison. Member 0 has no mask and is drawn on the whole ramp, member 1
    // on two halves.
    ExpectSameImage(got.get(), Rendered(m, m.GetMask(), Palette(), Photo()).get());
  }
  // The series has members 0 and 1, so index 2 is the first one past the end and must give null.
  EXPECT_EQ(op.MakeSurfaceSeriesThumbnail(&m_doc->m_Bank, 2, rect, Palette(), kNonMeasuredColor), nullptr);
}

TEST_F(ThumbnailTest, FormRemovalDrawsItsFitZoneOverTheProfileWithoutItsNonMeasuredPoints) {
  CKXMatrix16* p = MakeProfile(120, [](int x) { return 0.02 * x * x; }, u"P");
  p->NewMask();
  p->GetMask()->Fill(MASK_MEASURED);
  for (int x = 70; x < 80; ++x) p->GetMask()->Cell(x, 0) = MASK_NOT_MEASURED;
  const int id = AddSource(p);
  CFormRemovalOperator op(static_cast<UINT>(id));
  const RECT rect{0, 0, 60, 30};
  CZAxisDisplayPrefs prefs;
  InitZAxisDisplayPrefs(p, prefs);
  // Each call makes a new image with the same settings, so the later CloneDIB starts from an
  // untouched profile.
  auto profileImage = [&]() { return std::unique_ptr<CDIB>(MakeProfileImage(p, nullptr, &prefs, 60, 30, 0, 6)); };
  // Without a fit zone: the profile alone.
  std::unique_ptr<CDIB> got(op.MakeProfileThumbnail(&m_doc->m_Bank, nullptr, rect, Palette(), 0));
  ExpectSameImage(got.get(), profileImage().get());
  // The zone: points 10 to 99, less the profile's own non-measured points.
  op.m_pPreviewMask = std::make_unique<CMask>(120, 1);
  op.m_pPreviewMask->Fill(MASK_NOT_MEASURED);
  for (int x = 10; x < 100; ++x) op.m_pPreviewMask->Cell(x, 0) = MASK_MEASURED;
  // The expected zone is built on a copy, because the operator's mask must still hold points 70 to
  // 79 as measured when the thumbnail is made. What remains in the copy is 10 to 69 and 80 to 99.
  CMask zone(*op.m_pPreviewMask);
  for (int x = 70; x < 80; ++x) zone.Cell(x, 0) = MASK_NOT_MEASURED;
  got.reset(op.MakeProfileThumbnail(&m_doc->m_Bank, nullptr, rect, Palette(), 0));
  std::unique_ptr<CDIB> base(profileImage());
  std::unique_ptr<CDIB> want(CloneDIB(&zone, base.get(), 10));
  ExpectSameImage(got.get(), want.get());
  // The operator's zone itself is left as it was.
  EXPECT_EQ(op.m_pPreviewMask->Cell(75, 0), MASK_MEASURED);
  // Another kind: none.
  EXPECT_EQ(op.MakeProfileThumbnail(nullptr, nullptr, rect, Palette(), 0), nullptr);
}

TEST_F(ThumbnailTest, ARotationInvertsWhatLiesOutsideItsFrame) {
  CKXMatrix16* s = MakeSurface(40, 30, [](int x, int y) { return 0.3 * x + 0.2 * y + ((x * 7 + y * 3) % 5) * 0.1; });
  s->NewMask();
  s->GetMask()->Fill(MASK_MEASURED);
  s->GetMask()->Cell(20, 15) = MASK_NOT_MEASURED;
  const int id = AddSource(s);
  const RECT rect{0, 0, 40, 30};
  // The rendered input and the image row of a surface row (bitmaps are stored bottom-up).
  CKXMatrix16 plain(*s);
  // The mask is removed from a copy, so the source keeps its own for the operator. The base then
  // holds a height index from 0 to 249 at every point, including the one that is non-measured in
  // the source.
  plain.DeleteMask();
  std::unique_ptr<CDIB> base(Rendered(plain, nullptr, Palette(), Photo()));
  // Turns a surface row into an image row: with a height of 30, surface row 0 is image row 29.
  auto at = [](const CDIB& d, int x, int y) { return *d.GetPixelAddress(x, d.Height() - 1 - y); };

  struct Case {
    double dAngle;
    BOOL bInitialSize;
    bool bFrame;     // a frame drawn: its inside kept
    bool bInverted;  // the outside inverted
  };
  // 30 and -150 degrees differ by half a turn and expect the same result. At 0 degrees no frame is
  // drawn and the whole image is inverted; at 90 degrees, or when the initial size is kept, the
  // base thumbnail stays as it is.
  for (const Case& c : {Case{30.0, FALSE, true, true}, Case{-150.0, FALSE, true, true}, Case{0.0, FALSE, false, true},
                        Case{90.0, FALSE, false, false}, Case{30.0, TRUE, false, false}}) {
    SCOPED_TRACE(c.dAngle);
    CRotationOperator op(static_cast<UINT>(id));
    op.m_dAngle = c.dAngle;
    op.m_bApplyInitialSurfaceSize = c.bInitialSize;
    // The corners are set before the thumbnail is asked for, and the area check below reads the
    // same corners.
    op.ComputeFrameCorners(c.dAngle, 24, 16, s);
    std::unique_ptr<CDIB> got(op.MakeSurfaceThumbnail(&m_doc->m_Bank, rect, Palette(), kNonMeasuredColor));
    ASSERT_NE(got, nullptr);
    if (!c.bInverted) {
      // The base thumbnail: the input as it is, its non-measured point painted.
      ExpectSameImage(got.get(), Rendered(*s, s->GetMask(), Palette(), Photo()).get());
      continue;
    }
    ASSERT_EQ(got->Width(), base->Width());
    ASSERT_EQ(got->Height(), base->Height());
    // Corners of the image lie outside any frame; the middle inside it.
    EXPECT_EQ(at(*got, 0, 0), 255 - at(*base, 0, 0));
    EXPECT_EQ(at(*got, 39, 29), 255 - at(*base, 39, 29));
    // The point lies close to the middle but beside the non-measured one at (20,15), which has its
    // own value.
    EXPECT_EQ(at(*got, 18, 14), c.bFrame ? at(*base, 18, 14) : 255 - at(*base, 18, 14));
    EXPECT_EQ(at(*got, 20, 15), 255);  // non-measured
    // As many pixels kept as the frame covers, give or take its outline.
    double area = 0.0, outline = 0.0;
    for (int i = 0; i < 4; ++i) {
      const CRealPoint a = op.m_FrameCorners[i], b = op.m_FrameCorners[(i + 1) % 4];
      // The corners are fractions of the image, scaled by the last pixel indices 39 and 29. The
      // loop sums the cross products of successive corners, which is twice the signed area; the
      // absolute value after it makes the direction of the corners irrelevant.
      const double ax = a.x * 39, ay = a.y * 29, bx = b.x * 39, by = b.y * 29;
      area += ax * by - bx * ay;
      outline += std::hypot(bx - ax, by - ay);
    }
    area = std::fabs(area) / 2.0;
    int kept = 0;
    // A pixel cannot count as both kept and inverted: 255 - v equals v for no whole number, so
    // equality with the base proves that it was kept. The non-measured pixel is left out since it
    // is painted over.
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 40; ++x) kept += !(x == 20 && y == 15) && at(*got, x, y) == at(*base, x, y);
    if (c.bFrame) {
      // Pixels cut by the frame's edge may fall on either side, so the tolerance is the outline's
      // length, about one pixel for each pixel of edge.
      EXPECT_NEAR(kept, area, outline);
    } else {
      EXPECT_EQ(kept, 0);
    }
    // The colours are the given palette's.
    std::unique_ptr<RGBQUAD[]> ta(got->GetColorTable()), tb(base->GetColorTable());
    for (int i = 0; i < 250; ++i) ASSERT_EQ(ta[i].rgbRed, tb[i].rgbRed) << i;
  }
}

TEST_F(ThumbnailTest, AThresholdedProfileIsDrawnOverItsSourceInGrey) {
  // A ramp: thresholded between depths of 30 % and 80 % of its range it is flat above and below.
  CKXMatrix16* p = MakeProfile(200, [](int x) { return 0.05 * x; }, u"P");
  const int id = AddSource(p);
  CThresholdingOperator op(static_cast<UINT>(id));
  const double R = MatrixGetZRangeMm(*p);
  op.m_bTpThresholdSelected = FALSE, op.m_bFractionThresholds = FALSE, op.m_bThreshold = TRUE;
  // Depths of 0.3 R and 0.8 R correspond to heights of 0.7 R and 0.2 R, the fractions given to
  // ThresholdHeights below.
  op.m_dHighThreshold = 0.3 * R, op.m_dLowThreshold = 0.8 * R;
  const RECT rect{0, 0, 80, 40};
  std::unique_ptr<CDIB> got(op.MakeProfileThumbnail(&m_doc->m_Bank, nullptr, rect, Palette(), 0));
  ASSERT_NE(got, nullptr);

  std::unique_ptr<CKXMatrix16> cut;
  ASSERT_TRUE(ThresholdHeights(p, cut, FALSE, TRUE, 0.7, 0.2, nullptr, CurrentComputationContext()));
  CZAxisDisplayPrefs prefs;
  // The preferences come from the source and serve both curves, so that the thresholded one lies
  // exactly on the source where the heights agree.
  InitZAxisDisplayPrefs(p, prefs);
  std::unique_ptr<CDIB> want(NewCurveBitmap(80, 40, 0, 6));
  // The source's colour is put into entry 1 before drawing, so its pixels come out with index 1,
  // which the counts below look for.
  want->SetColorTableEntry(1, 29);
  CDC mem;
  ASSERT_TRUE(mem.CreateCompatibleDC(nullptr));
  CBitmap* old = mem.SelectObject(want.get());
  const CRect r = CurveBitmapRect(*want);
  DrawCurveWithDefaultStyle(p, 29, &mem, &prefs, 0, &r, 1.0, 0.0);
  // Drawn second, so it covers the source wherever both run together and leaves it visible only
  // where heights were cut.
  DrawCurveWithDefaultStyle(cut.get(), 0, &mem, &prefs, 0, &r, 1.0, 0.0);
  // The old bitmap goes back into the device context before the image is compared, as GDI cannot
  // delete a bitmap that is still selected.
  mem.SelectObject(old);
  ExpectSameImage(got.get(), want.get());

  // The source shows in grey where the thresholded profile left it: at the ramp's two ends.
  auto count = [&](int x0, int x1, BYTE index) {
    int n = 0;
    for (int y = 0; y < 40; ++y)
      for (int x = x0; x < x1; ++x) n += *got->GetPixelAddress(x, y) == index;
    return n;
  };
  // The ramp is cut below about point 40 and above about point 139 of 200, which is near pixels 16
  // and 56 of 80 if the curve fills the width. The first and last ten columns therefore lie well
  // inside the cut parts.
  EXPECT_GT(count(0, 10, 1), 0);
  EXPECT_GT(count(70, 80, 1), 0);
  EXPECT_GT(count(0, 80, 0), 0);
  // A surface has no profile thumbnail.
  const int surface = AddSource(Surface(false));
  CThresholdingOperator other(static_cast<UINT>(surface));
  EXPECT_EQ(other.MakeProfileThumbnail(&m_doc->m_Bank, nullptr, rect, Palette(), 0), nullptr);
}

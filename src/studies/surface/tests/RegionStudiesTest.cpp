// The two studies of a region clicked on a surface: the wrinkle measured inside a polygon (areas,
// complexity, depth, volume and perimeter of closed forms), and the visual impact of microrelief
// (the analysed region shaped by excluded and included polygons); their mouse editing, results,
// pictures and archives.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "Archive.h"
#include "CmdUI.h"
#include "ComplexityReserve.h"
#include "DIB.h"
#include "KXMenu.h"
#include "ListText.h"
#include "Mask.h"
#include "MessageBoxes.h"
#include "ModelArchive.h"
#include "NoValue.h"
#include "ResultHolder.h"
#include "ResultManager.h"
#include "Snake.h"
#include "StoredContour.h"
#include "StudiableImages.h"
#include "WrinkleMeasureReserve.h"
#include "ZAxisDisplayPrefs.h"
#include "StandardColors.h"
#include "resource.h"
#include "level_archive_bytes.h"
#include "surface_fixture.h"

namespace surface_test {
namespace region_test {

using frames_test::Bytes;
using level_bytes::WithSchema;

namespace {

const CRect kRegionFrame(10, 10, 450, 410);

template <class T>
void SetContour(T& f, const std::vector<CRealPoint>& points) {
  f.ResetContour();
  f.m_pContour->AddPoints(points.data(), static_cast<int>(points.size()));
  f.m_pContour->UpdateDevicePoints();
  f.m_pContour->UpdateBounds();
  f.RefreshContourPoints();
}

template <class T>
void Click(T& f, CPoint p, UINT flags = MK_LBUTTON) {
  f.OnLButtonDown(flags, p.x, p.y);
  f.OnLButtonUp(flags & ~MK_LBUTTON, p.x, p.y);
}

template <class T>
CPoint PagePoint(const T& f, double fx, double fy) {
  return f.m_pContour->RealToDevice(CRealPoint(fx, fy));
}

const std::vector<CRealPoint> kRectangle = {{0.2, 0.3}, {0.8, 0.3}, {0.8, 0.7}, {0.2, 0.7}};

// Writes the frame in the layout of an older schema (the schema itself is patched in the bytes).
class COldWrinkle : public CWrinkleMeasureReserve {
 public:
  UINT m_nOldSchema = 12;
  BOOL m_bNullContour = FALSE;
  void Serialize(CArchive& ar) override {
    ar.SerializeClass(RUNTIME_CLASS(CMetrologyReserve));
    CMetrologyReserve::Serialize(ar);
    const UINT s = m_nOldSchema;
    if (s < 3) model_archive::WriteZeros(ar, 32);
    ar.WriteObject(m_bNullContour ? nullptr : m_pContour.get());
    ar << static_cast<LONG>(1);
    // Depth, complexity, horizontal, developed, volume; then the complexity again.
    if (s >= 2 && s <= 6) ar << LONG(0) << LONG(1) << LONG(1) << LONG(0) << LONG(1);
    if (s >= 5 && s <= 6) ar << LONG(0);
    if (s >= 4 && s <= 6) ar << LONG(9) << LONG(2);
    if (s == 10 || s == 11) ar << LONG(12);
    if (s == 11) ar << LONG(14);
    if (s >= 6) model_archive::WriteZeros(ar, 64);
  }
};

class COldComplexity : public CComplexityReserve {
 public:
  UINT m_nOldSchema = 12;
  void Serialize(CArchive& ar) override {
    ar.SerializeClass(RUNTIME_CLASS(CMetrologyReserve));
    CMetrologyReserve::Serialize(ar);
    const UINT s = m_nOldSchema;
    if (s == 1) model_archive::WriteZeros(ar, 32);
    ar.WriteObject(m_pContour.get());
    ar.WriteObject(m_pSelection.get());
    ar << static_cast<LONG>(0);
    if (s == 10 || s == 11) ar << LONG(12);
    if (s == 11) ar << LONG(14);
    if (s >= 3) model_archive::WriteZeros(ar, 64);
  }
};

}  // namespace

class RegionStudiesTest : public SurfaceStudyTest {
 protected:
  const CResultHolder* Result(const CReserve& f, const CString& name) {
    return m_doc->m_pResultManager->FindResultByName(f.m_nReserveId, name);
  }
  // A V-groove along Y, depth d nm and width w samples, centred on column c, in a flat plane.
  CKXMatrix16* AddGroove(int n, double d, int w, int c) {
    return AddSurface(n, n, [=](int i, int) {
      const double u = std::fabs(i - c) / (w / 2.0);
      return u < 1 ? -d * (1 - u) : 0.0;
    });
  }
};

TEST_F(RegionStudiesTest, WrinkleOfAGrooveAndOfAFlatSurface) {
  struct Case {
    const char* name;
    double depthNm;
  } cases[] = {{"V-groove", 3000}, {"flat", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // 101 samples 1 µm apart: 0.1 mm a side; the groove 40 µm wide.
    AddGroove(101, c.depthNm, 40, 50);
    auto f = NewFrame<CWrinkleMeasureReserve>(LastPosition(), kRegionFrame);
    EXPECT_FALSE(f->m_bMeasured);
    SetContour(*f, kRectangle);
    ASSERT_TRUE(f->Measure());
    EXPECT_TRUE(f->m_bMeasured);
    const double p = 0.06, q = 0.04, w = 0.04, d = c.depthNm * 1e-6;  // mm
    EXPECT_NEAR(2 * (p + q), f->m_dPerimeter, 1e-9);  // the closing side included
    EXPECT_NEAR(c.depthNm * 1e-3, f->m_dDepth, 1e-6);   // µm
    EXPECT_NEAR(d * w * q / 2, f->m_dVolume, 0.06 * d * w * q / 2 + 1e-15);
    EXPECT_NEAR(p * q, f->m_dHorizontalArea, 0.1 * p * q);
    if (c.depthNm == 0) {
      EXPECT_NEAR(f->m_dHorizontalArea, f->m_dDevelopedArea, 1e-12);
      EXPECT_NEAR(0.0, f->Complexity(), 1e-9);
    } else {
      EXPECT_GT(f->m_dDevelopedArea, f->m_dHorizontalArea);
    }
    const CResultHolder* perimeter = Result(*f, u"Perimeter");
    ASSERT_TRUE(perimeter);
    EXPECT_EQ(f->m_dPerimeter, perimeter->m_dValue);
    EXPECT_EQ("mm", perimeter->m_strUnit.ToUtf8());
    EXPECT_EQ("mm3", Result(*f, u"Volume")->m_strUnit.ToUtf8());
    EXPECT_EQ("\u00B5m", Result(*f, u"Depth")->m_strUnit.ToUtf8());
  }
}

TEST_F(RegionStudiesTest, WrinkleWithoutAreaOrPolygonHasNoValues) {
  AddGroove(101, 3000, 40, 50);
  auto f = NewFrame<CWrinkleMeasureReserve>(LastPosition(), kRegionFrame);
  // A frame never measured publishes no value, not zeros that pass for a flat wrinkle.
  for (const char16_t* name : {u"Horizontal Area", u"Developed Area", u"Complexity", u"Depth", u"Volume", u"Perimeter"}) {
    const CResultHolder* h = Result(*f, name);
    ASSERT_TRUE(h) << CString(name).ToUtf8();
    EXPECT_EQ(NO_VALUE, h->m_dValue) << CString(name).ToUtf8();
  }
  // No horizontal area: no complexity, published as no value and shown as stars.
  f->m_bMeasured = TRUE;
  f->m_dHorizontalArea = 0;
  f->m_dDevelopedArea = 1;
  const CRect rb = f->GetResultsRect();
  f->UpdateResultsTable(rb.left, rb.top, rb.right, rb.bottom);
  EXPECT_EQ(NO_VALUE, Result(*f, u"Complexity")->m_dValue);
  EXPECT_EQ("***** %", f->m_pListText->GetCellText(2, 3).ToUtf8());
  // A stored contour of two points measures nothing, whatever was measured before.
  SetContour(*f, kRectangle);
  f->Measure();
  SetContour(*f, {{0.2, 0.3}, {0.8, 0.3}});
  f->Measure();
  for (int v = 0; v < CWrinkleMeasureReserve::VALUE_COUNT; ++v) EXPECT_EQ(NO_VALUE, f->Value(v)) << v;
  // Hidden values are not published.
  f->m_Descriptors[CWrinkleMeasureReserve::VALUE_PERIMETER]->m_bVisible = FALSE;
  f->UpdateResultsTable(rb.left, rb.top, rb.right, rb.bottom);
  EXPECT_FALSE(Result(*f, u"Perimeter"));
  EXPECT_TRUE(Result(*f, u"Depth"));
}

TEST_F(RegionStudiesTest, WrinkleMouseAndPictures) {
  AddGroove(101, 3000, 40, 50);
  auto f = NewFrame<CWrinkleMeasureReserve>(LastPosition(), kRegionFrame);
  CWrinkleMeasureReserve& r = *f;
  {
    Picture pic;
    r.DoDrawings(&pic.dc, kRegionFrame.left, kRegionFrame.top, kRegionFrame.right, kRegionFrame.bottom);
    pic.Save("wrinkle_new.png");
  }
  for (const CRealPoint& p : kRectangle) Click(r, PagePoint(r, p.x, p.y));
  EXPECT_EQ(4, r.GetContourPointCount());
  EXPECT_FALSE(r.m_bMeasured);
  {
    Picture pic;
    r.DoDrawings(&pic.dc, kRegionFrame.left, kRegionFrame.top, kRegionFrame.right, kRegionFrame.bottom);
    pic.Save("wrinkle_before_measure.png");
  }
  Click(r, r.GetButtonRect(r.GetResultsRect()).CenterPoint());
  EXPECT_TRUE(r.m_bMeasured);
  EXPECT_TRUE(r.m_pContour->IsClosed());
  EXPECT_NEAR(0.2, r.m_dPerimeter, 1e-3);
  {
    Picture pic;
    r.DoDrawings(&pic.dc, kRegionFrame.left, kRegionFrame.top, kRegionFrame.right, kRegionFrame.bottom);
    pic.Save("wrinkle_after_measure.png");
  }
  // A moved point hides the results until "Measure..." again.
  const CPoint from = PagePoint(r, 0.8, 0.7), to = PagePoint(r, 0.9, 0.8);
  r.OnLButtonDown(MK_LBUTTON, from.x, from.y);
  r.OnMouseMove(MK_LBUTTON, to.x, to.y);
  r.OnLButtonUp(0, to.x, to.y);
  EXPECT_FALSE(r.m_bMeasured);
  EXPECT_NEAR(0.9, r.m_ContourPoints[2].x, 0.01);
  // The image is the surface's own, index for index.
  std::unique_ptr<CDIB> expected(MakeSurfaceImage(r.m_pZDisplay.get(), 1, 1, nullptr, 0, 0, r.Surface()));
  ASSERT_TRUE(expected && r.m_pImageCache);
  ASSERT_EQ(expected->Width(), r.m_pImageCache->Width());
  ASSERT_EQ(expected->Height(), r.m_pImageCache->Height());
  for (int y = 0; y < expected->Height(); ++y)
    for (int x = 0; x < expected->Width(); ++x)
      ASSERT_EQ(*expected->GetPixelAddress(x, y), *r.m_pImageCache->GetPixelAddress(x, y)) << x << "," << y;
  // Copy, then paste into another frame: measured at once.
  EXPECT_FALSE(r.OnCommand(ID_HOLE_COPY_CONTOUR));
  auto other = NewFrame<CWrinkleMeasureReserve>(LastPosition(), kRegionFrame);
  EXPECT_TRUE(other->OnCommand(ID_HOLE_PASTE_CONTOUR));
  EXPECT_TRUE(other->m_bMeasured);
  EXPECT_EQ(4, other->GetContourPointCount());
}

TEST_F(RegionStudiesTest, ComplexityOfPlanes) {
  struct Case {
    const char* name;
    double slope;
  } cases[] = {{"flat", 0.0}, {"tilted 0.3", 0.3}, {"tilted 0.5", 0.5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // z = a x: a rise of a µm for every µm along X (counts of 1 nm).
    AddSurface(201, 201, [=](int i, int) { return c.slope * 1000.0 * i; });
    auto f = NewFrame<CComplexityReserve>(LastPosition(), kRegionFrame);
    EXPECT_TRUE(f->m_bResultsShown);
    // The border cells see half the slope (their outer corners repeat the edge samples): the
    // closed form holds to about one column in the width.
    const double expected = (std::sqrt(1 + c.slope * c.slope) - 1) * 100;
    EXPECT_NEAR(expected, f->Complexity(), 0.015 * expected + 1e-9);
    EXPECT_LE(f->Complexity(), expected + 1e-9);
    const CResultHolder* h = Result(*f, u"Complexity");
    ASSERT_TRUE(h);
    EXPECT_EQ("%", h->m_strUnit.ToUtf8());
    EXPECT_NEAR(f->Complexity(), h->m_dValue, 1e-12);
  }
  // No area: no complexity.
  auto f = NewFrame<CComplexityReserve>(LastPosition(), kRegionFrame);
  f->m_dHorizontalArea = f->m_dDevelopedArea = 0;
  const CRect rb = f->GetResultsRect();
  f->UpdateResultsTable(rb.left, rb.top, rb.right, rb.bottom);
  EXPECT_EQ(NO_VALUE, Result(*f, u"Complexity")->m_dValue);
  EXPECT_EQ("***** %", f->m_pListText->GetCellText(2, 3).ToUtf8());
}

TEST_F(RegionStudiesTest, ComplexityExcludeIncludeAndResize) {
  AddSurface(81, 81, [](int i, int j) { return 400 * std::sin(i * 0.3) * std::cos(j * 0.2); });
  auto f = NewFrame<CComplexityReserve>(LastPosition(), kRegionFrame);
  CComplexityReserve& r = *f;
  const double whole = r.m_dHorizontalArea;
  for (const CRealPoint& p : kRectangle) Click(r, PagePoint(r, p.x, p.y));
  EXPECT_FALSE(r.m_bResultsShown);
  EXPECT_FALSE(r.OnCommand(ID_HOLE_COPY_CONTOUR));
  // Resizing keeps the contour on the same points of the surface.
  const CRealPoint before = r.m_ContourPoints[1];
  r.SetRect(CRect(40, 30, 600, 500));
  EXPECT_EQ(before.x, r.m_ContourPoints[1].x);
  EXPECT_EQ(before.y, r.m_ContourPoints[1].y);
  const CRect image = r.GetImageRect(r.m_rect);
  const CPoint corner = r.m_pContour->RealToDevice(before);
  EXPECT_NEAR(image.left + image.Width() * before.x, corner.x, 1);
  EXPECT_NEAR(image.top + image.Height() * before.y, corner.y, 1);
  r.SetRect(kRegionFrame);
  {
    Picture pic;
    r.DoDrawings(&pic.dc, kRegionFrame.left, kRegionFrame.top, kRegionFrame.right, kRegionFrame.bottom);
    pic.Save("complexity_buttons.png");
  }
  Click(r, r.GetButtonRect(CComplexityReserve::BUTTON_EXCLUDE, r.GetResultsRect()).CenterPoint());
  EXPECT_TRUE(r.m_bResultsShown);
  EXPECT_EQ(0, r.GetContourPointCount());
  EXPECT_LT(r.m_dHorizontalArea, 0.8 * whole);
  int excluded = 0;
  for (int j = 0; j < 81; ++j)
    for (int i = 0; i < 81; ++i) excluded += r.m_pSelection->Cell(i, j) == MASK_NOT_MEASURED;
  EXPECT_NEAR(0.6 * 0.4 * 81 * 81, excluded, 0.1 * 0.6 * 0.4 * 81 * 81);
  {
    Picture pic;
    r.DoDrawings(&pic.dc, kRegionFrame.left, kRegionFrame.top, kRegionFrame.right, kRegionFrame.bottom);
    pic.Save("complexity_excluded.png");
  }
  // The same contour pasted and included: every cell analysed again.
  EXPECT_TRUE(r.OnCommand(ID_HOLE_PASTE_CONTOUR));
  EXPECT_FALSE(r.m_bResultsShown);
  Click(r, r.GetButtonRect(CComplexityReserve::BUTTON_INCLUDE, r.GetResultsRect()).CenterPoint());
  for (int j = 0; j < 81; ++j)
    for (int i = 0; i < 81; ++i) ASSERT_EQ(MASK_MEASURED, r.m_pSelection->Cell(i, j)) << i << "," << j;
  EXPECT_DOUBLE_EQ(whole, r.m_dHorizontalArea);
  // Two points write their outline but neither compute nor show the results.
  Click(r, PagePoint(r, 0.1, 0.1));
  Click(r, PagePoint(r, 0.5, 0.5));
  Click(r, r.GetButtonRect(CComplexityReserve::BUTTON_EXCLUDE, r.GetResultsRect()).CenterPoint());
  EXPECT_FALSE(r.m_bResultsShown);
  EXPECT_EQ(2, r.GetContourPointCount());
}

TEST_F(RegionStudiesTest, ArchivesOfEachSchema) {
  AddGroove(101, 3000, 40, 50);
  // Store, load, store: the same bytes, for both frames.
  auto w = NewFrame<CWrinkleMeasureReserve>(LastPosition(), kRegionFrame);
  SetContour(*w, kRectangle);
  w->Measure();
  const Bytes wrinkle = Store(w.get());
  auto wBack = Load<CWrinkleMeasureReserve>(wrinkle);
  ASSERT_TRUE(wBack);
  EXPECT_EQ(Store(wBack.get()), wrinkle);
  EXPECT_TRUE(wBack->m_bMeasured);
  EXPECT_EQ(4, wBack->GetContourPointCount());
  auto c = NewFrame<CComplexityReserve>(LastPosition(), kRegionFrame);
  c->m_pSelection->Cell(3, 4) = MASK_NOT_MEASURED;
  const Bytes complexity = Store(c.get());
  auto cBack = Load<CComplexityReserve>(complexity);
  ASSERT_TRUE(cBack);
  EXPECT_EQ(Store(cBack.get()), complexity);
  EXPECT_EQ(MASK_NOT_MEASURED, cBack->m_pSelection->Cell(3, 4));

  struct WrinkleCase {
    UINT schema;
    bool depth, complexity, horizontal, developed, volume;
    int background, text, nm;
    BOOL scale;
  } wrinkles[] = {
      {1, true, true, true, true, true, 6, 0, 25, FALSE},   {2, false, true, true, false, true, 6, 0, 25, FALSE},
      {4, false, true, true, false, true, 9, 2, 25, FALSE}, {5, false, false, true, false, true, 9, 2, 25, FALSE},
      {6, false, false, true, false, true, 9, 2, 25, FALSE}, {10, true, true, true, true, true, 12, 0, 25, FALSE},
      {11, true, true, true, true, true, 12, 0, 14, FALSE}, {12, true, true, true, true, true, 6, 0, 25, TRUE}};
  for (const WrinkleCase& k : wrinkles) {
    SCOPED_TRACE(k.schema);
    COldWrinkle old;
    old.m_pDocument = m_doc.get();
    old.m_nBankPosition = LastPosition();
    old.SetRect(kRegionFrame);
    SetContour(old, kRectangle);
    old.m_WithScale = TRUE;
    old.m_nOldSchema = k.schema;
    auto loaded = Load<CWrinkleMeasureReserve>(WithSchema(Store(&old), k.schema));
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(loaded->m_bMeasured);
    EXPECT_EQ(4, loaded->GetContourPointCount());
    using W = CWrinkleMeasureReserve;
    EXPECT_EQ(k.depth, loaded->Visible(W::VALUE_DEPTH) != 0);
    EXPECT_EQ(k.complexity, loaded->Visible(W::VALUE_COMPLEXITY) != 0);
    EXPECT_EQ(k.horizontal, loaded->Visible(W::VALUE_HORIZONTAL) != 0);
    EXPECT_EQ(k.developed, loaded->Visible(W::VALUE_DEVELOPED) != 0);
    EXPECT_EQ(k.volume, loaded->Visible(W::VALUE_VOLUME) != 0);
    int background = k.background, text = k.text;
    if (k.schema >= 4 && k.schema <= 6) RemapLegacyColorIndex(background), RemapLegacyColorIndex(text);
    EXPECT_EQ(background, loaded->m_BkColor);
    EXPECT_EQ(text, loaded->m_nTextColor);
    EXPECT_EQ(k.nm, loaded->m_NMPtsColor);
    EXPECT_EQ(k.scale, loaded->m_WithScale);
  }
  // A null contour loads as an empty one; a copy of the frame keeps it.
  COldWrinkle none;
  none.m_pDocument = m_doc.get();
  none.m_bNullContour = TRUE;
  auto empty = Load<CWrinkleMeasureReserve>(Store(&none));
  ASSERT_TRUE(empty);
  ASSERT_TRUE(empty->m_pContour);
  EXPECT_EQ(0, empty->GetContourPointCount());
  std::unique_ptr<CReserve> copy(empty->Clone());
  ASSERT_TRUE(static_cast<CWrinkleMeasureReserve&>(*copy).m_pContour);
  // A contour point that is no number is an archive error.
  COldWrinkle broken;
  broken.m_pDocument = m_doc.get();
  broken.m_nBankPosition = LastPosition();
  broken.SetRect(kRegionFrame);
  SetContour(broken, {{0.2, 0.3}, {std::nan(""), 0.3}, {0.5, 0.5}});
  EXPECT_NE(-1, LoadCause(Store(&broken)));

  struct ComplexityCase {
    UINT schema;
    int background, nm;
  } complexities[] = {{1, 6, 25}, {3, 6, 25}, {10, 12, 25}, {11, 12, 14}, {12, 6, 25}};
  for (const ComplexityCase& k : complexities) {
    SCOPED_TRACE(k.schema);
    COldComplexity old;
    old.m_pDocument = m_doc.get();
    old.m_nBankPosition = LastPosition();
    old.SetRect(kRegionFrame);
    SetContour(old, kRectangle);
    old.m_pSelection = std::make_unique<CMask>(7, 5);
    old.m_pSelection->Fill(MASK_NOT_MEASURED);
    old.m_nOldSchema = k.schema;
    auto loaded = Load<CComplexityReserve>(WithSchema(Store(&old), k.schema));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(k.background, loaded->m_BkColor);
    EXPECT_EQ(k.nm, loaded->m_NMPtsColor);
    EXPECT_FALSE(loaded->m_bResultsShown);
    EXPECT_EQ(4, loaded->GetContourPointCount());
    // A selection of another size than the surface is rebuilt, all analysed.
    loaded->m_nBankPosition = LastPosition();
    loaded->SetRect(kRegionFrame);
    ASSERT_TRUE(loaded->InitReserve());
    ASSERT_EQ(101, loaded->m_pSelection->GetNx());
    EXPECT_EQ(MASK_MEASURED, loaded->m_pSelection->Cell(3, 3));
  }
}

}  // namespace region_test
}  // namespace surface_test

// The slices: the statistics of a ramp, the thresholds in their references and across a replaced
// surface, the results as registered, the archive of every schema, the drag with its computation at
// idle time, the falling slices, the palette and what the frame draws.
#include <cmath>
#include <cstring>
#include <limits>

#include "KXMenu.h"
#include "ListText.h"
#include "ResultHolder.h"
#include "ResultManager.h"
#include "SliceReserve.h"
#include "StandardColors.h"
#include "SurfaceLevels.h"
#include "Utilities.h"
#include "resource.h"
#include "level_archive_bytes.h"
#include "surface_fixture.h"

namespace surface_test {
namespace slices_test {

using frames_test::Bytes;

using level_bytes::DrawParam;
using level_bytes::Doubles;
using level_bytes::Ints;
using level_bytes::Join;
using level_bytes::WithSchema;

const CRect kSliceFrame(20, 20, 440, 400);

class SliceTest : public SurfaceStudyTest {
 protected:
  // A ramp along X of nx samples from 0 to 10 µm, all axes in µm.
  CKXMatrix16* AddRamp(int nx = 1001, double dRangeNm = 10000) {
    auto* m = new CKXMatrix16(nx, 20);
    m->SetMatrixAxesAndLengths(u"µm", u"µm", u"µm", nx - 1.0, 19, FALSE, 0.001);
    for (int j = 0; j < 20; ++j)
      for (int i = 0; i < nx; ++i) m->At(i, j) = static_cast<LONG>(std::lround(dRangeNm * i / (nx - 1)));
    m->RecomputeZRange();
    m_doc->AddToBank(nullptr, m, FALSE);
    return m;
  }
  std::unique_ptr<CSliceReserve> Frame() { return NewFrame<CSliceReserve>(LastPosition(), kSliceFrame); }
  const CResultHolder* Result(const CSliceReserve& f, const WCHAR* name) {
    return m_doc->m_pResultManager->FindResultByName(f.m_nReserveId, name);
  }
  void Compute(CSliceReserve& f, double t1, double t2, int slices = 3) {
    f.m_dThreshold1 = t1;
    f.m_dThreshold2 = t2;
    f.m_nNbSlices = slices;
    f.ComputeResults();
  }
};

// A ramp: each slice holds the share of the range between its planes; the points below a slice
// leave it all void, those above fill it, those inside fill it half.
TEST_F(SliceTest, RampSlices) {
  AddRamp();
  auto f = Frame();
  Compute(*f, 0.2, 0.7);
  const double planes[4] = {0, 0.2, 0.7, 1};
  for (int k = 0; k < 3; ++k) {
    const double p = planes[k], q = planes[k + 1], in = q - p;
    EXPECT_NEAR(100 * in, f->m_dSliceArea[k], 0.2) << k;
    EXPECT_NEAR(100 * (p + in / 2), f->m_dVoidPercent[k], 0.2) << k;
    EXPECT_NEAR(100 * (1 - q + in / 2), f->m_dMaterialPercent[k], 0.2) << k;
    EXPECT_NEAR(10 * in * (p + in / 2), f->m_dVoidVolume[k], 0.02) << k;
    EXPECT_NEAR(10 * in * (1 - q + in / 2), f->m_dMaterialVolume[k], 0.02) << k;
  }
  // Two equal levels: an empty middle slice.
  Compute(*f, 0.4, 0.4);
  EXPECT_EQ(0.0, f->m_dSliceArea[1]);
  EXPECT_EQ(0.0, f->m_dVoidPercent[1]);
  EXPECT_EQ(0.0, f->m_dMaterialVolume[1]);
  // The upper level at the top: the high slice has no values, shown "*****".
  Compute(*f, 0.4, 1.0);
  EXPECT_EQ(-8888.0, f->m_dSliceArea[2]);
  EXPECT_EQ(-8888.0, Result(*f, u"Area (high)")->m_dValue);
  EXPECT_EQ(CString(u"*****"), f->m_pListText->GetCellText(0, 3));
}

// Names and units as registered, the volume unit from the axes' units, hidden rows, tiny areas.
TEST_F(SliceTest, ResultsRegistered) {
  AddRamp();
  auto f = Frame();
  Compute(*f, 0.2, 0.7);
  const struct {
    const WCHAR* name;
    const WCHAR* unit;
  } rows[] = {{u"Area (low)", u"%"}, {u"Volume of void (middle)", u"%"}, {u"Volume of material (high)", u"%"},
              {u"Volume of void B (low)", u"µm³/µm2"}};
  for (const auto& r : rows) {
    const CResultHolder* h = Result(*f, r.name);
    ASSERT_TRUE(h) << CString(r.name).ToUtf8();
    EXPECT_EQ(CString(r.unit), h->m_strUnit) << CString(r.name).ToUtf8();
  }
  EXPECT_EQ(CString(u"Volume of void (µm³/µm2)"), f->m_pListText->GetCellText(3, 0));
  // Hidden by default: the material volume; shown after it is made visible, with the thickness.
  EXPECT_EQ(nullptr, Result(*f, u"Volume of material B (low)"));
  f->m_Descriptors[CSliceReserve::VALUE_MEAN_VOID]->m_bVisible = TRUE;
  Compute(*f, 0.2, 0.7);
  const CResultHolder* mean = Result(*f, u"Mean thickness of void (low)");
  ASSERT_TRUE(mean);
  EXPECT_EQ(CString(u"µm"), mean->m_strUnit);
  EXPECT_DOUBLE_EQ(f->m_dVoidVolume[0], mean->m_dValue);
  // One threshold: no middle column. A single spike above it is 0.005 % of the points: 0.
  auto* m = dynamic_cast<CKXMatrix16*>(m_doc->m_Bank.GetItemAt(LastPosition())->m_pStudiable);
  m->At(0, 0) = 20000;
  m->RecomputeZRange();
  Compute(*f, 0.2, 0.75, 2);
  EXPECT_EQ(3, f->m_pListText->GetColumnCount());
  EXPECT_EQ(nullptr, Result(*f, u"Area (middle)"));
  EXPECT_EQ(0.0, Result(*f, u"Area (high)")->m_dValue);
  EXPECT_EQ(CString(u"0"), f->m_pListText->GetCellText(0, 2));
}

// Labels in each reference on a surface 2 .. 12 µm; the stored forms come back.
TEST_F(SliceTest, ThresholdReferences) {
  AddRamp(101);
  auto* m = dynamic_cast<CKXMatrix16*>(m_doc->m_Bank.GetItemAt(LastPosition())->m_pStudiable);
  m->AddToAll(2000);
  auto f = Frame();
  const struct {
    int direction;
    BOOL percent;
    double t, label;
  } cases[] = {{1, FALSE, 0.25, 2.5}, {2, FALSE, 0.25, -7.5}, {3, FALSE, 0.25, 4.5},
               {1, TRUE, 0.25, 25},   {2, TRUE, 0.25, 75},    {3, TRUE, 0.25, 75}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.direction * 10 + c.percent);
    f->m_nAxisDirection = c.direction;
    f->m_bAltitudeInPercent = c.percent;
    EXPECT_NEAR(c.label, f->LabelValue(c.t), 1e-9);
    double back = -1;
    ASSERT_TRUE(c.percent || f->FromStoredForm(f->StoredForm(c.t), back));
    if (!c.percent) EXPECT_NEAR(c.t, back, 1e-12);
  }
}

// A surface replaced by one of twice the range: heights keep their values, percentages their fractions.
TEST_F(SliceTest, ReplacedSurfaceKeepsTheLevels) {
  CKXMatrix16* before = AddRamp(101, 10000);
  auto f = Frame();
  for (BOOL percent : {FALSE, TRUE}) {
    f->m_bAltitudeInPercent = percent;
    f->m_nAxisDirection = 1;
    f->m_dThreshold1 = 0.2;
    f->m_dThreshold2 = 0.6;
    auto* after = new CKXMatrix16(*before);
    for (size_t i = 0; i < after->GetSampleCount(); ++i) after->GetSamples()[i] *= 2;
    after->RecomputeZRange();
    CStudiableRef change;
    change.m_pOld = before;
    change.m_pNew = after;
    f->OnStudiableReplaced(&change, after);
    EXPECT_NEAR(percent ? 0.2 : 0.1, f->m_dThreshold1, 1e-12);
    EXPECT_NEAR(percent ? 0.6 : 0.3, f->m_dThreshold2, 1e-12);
    delete after;
  }
}

// Stored and read back in every direction and with the percent flag; older schemas field by field.
TEST_F(SliceTest, ArchiveSchemas) {
  AddRamp(101);
  auto f = Frame();
  f->m_dThreshold1 = 0.3;
  f->m_dThreshold2 = 0.8;
  for (int direction : {1, 2, 3, 4})
    for (BOOL percent : {FALSE, TRUE}) {
      SCOPED_TRACE(direction * 10 + percent);
      f->m_nAxisDirection = direction;
      f->m_bAltitudeInPercent = percent;
      const Bytes stored = Store(f.get());
      auto back = Load<CSliceReserve>(stored);
      ASSERT_TRUE(back);
      EXPECT_NEAR(0.3, back->m_dThreshold1, 1e-12);
      EXPECT_NEAR(0.8, back->m_dThreshold2, 1e-12);
      EXPECT_EQ(stored, Store(back.get()));
    }
  f->m_nAxisDirection = 1;
  f->m_bAltitudeInPercent = TRUE;
  const Bytes stored = Store(f.get());
  const Bytes head(stored.begin(), stored.end() - (16 + 24 + 64));
  const Bytes fractions = Doubles({0.3, 0.8}), colours = Ints({11, 12, 14});
  const struct {
    UINT schema;
    Bytes body;
    int slices, bk, nm;
    BOOL visible3;
  } cases[] = {
      {8, Join({fractions, colours, Ints({3, 1, 1}), Bytes(64, 0)}), 3, 6, 25, TRUE},
      {7, Join({fractions, colours, Ints({3, 5, 3, 1, 1, 9}), Bytes(64, 0)}), 3, 3, 9, TRUE},
      {6, Join({fractions, colours, Ints({3, 5, 2, 1, 0, 9}), Bytes(64, 0)}), 2, 3, 9, TRUE},
      {5, Join({fractions, colours, Ints({3, 5, 3, 1, 0, 77}), DrawParam({1, 1, 1, 0}), Ints({9}), Bytes(64, 0)}), 3, 3, 9, FALSE},
      {4, Join({fractions, colours, Ints({3, 5, 3, 1, 0, 77}), DrawParam({1, 0, 1, 1, 1, 1, 1}), Ints({9})}), 3, 3, 9, TRUE},
      {3, Join({fractions, colours, Ints({3, 5, 3, 1, 0, 77}), DrawParam({1, 1, 1, 1})}), 3, 3, 25, TRUE},
      {1, Join({Bytes(48, 0), fractions, colours, Ints({3, 5, 3, 1, 0})}), 3, 3, 25, TRUE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.schema);
    auto old = Load<CSliceReserve>(WithSchema(Join({head, c.body}), c.schema));
    ASSERT_TRUE(old);
    EXPECT_NEAR(0.3, old->m_dThreshold1, 1e-12);
    EXPECT_EQ(11, old->m_nLowSliceColor);
    EXPECT_EQ(14, old->m_nHighSliceColor);
    EXPECT_EQ(c.slices, old->m_nNbSlices);
    EXPECT_EQ(c.bk, old->m_BkColor);
    EXPECT_EQ(c.nm, old->m_NMPtsColor);
    EXPECT_EQ(c.visible3, old->m_Descriptors[3]->m_bVisible);
    ExpectStoresStably(*old);
  }
  // Bad input: a colour off the table, a slice count of 4, a level that is not a number.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(CArchiveException::badIndex, LoadCause(Join({head, fractions, Ints({11, 43, 14, 3, 1, 1}), Bytes(64, 0)})));
  EXPECT_EQ(CArchiveException::badIndex, LoadCause(Join({head, fractions, colours, Ints({4, 1, 1}), Bytes(64, 0)})));
  EXPECT_NE(-1, LoadCause(Join({head, Doubles({nan, 0.8}), colours, Ints({3, 1, 1}), Bytes(64, 0)})));
}

// Levels in physical units with no surface to read them against: the document still opens.
TEST_F(SliceTest, PhysicalLevelsWithoutSurfaceKeepDefaults) {
  AddRamp(101);
  auto f = Frame();
  f->m_dThreshold1 = 0.3;
  f->m_bAltitudeInPercent = FALSE;
  const Bytes stored = Store(f.get());
  f->m_nBankPosition = -1;
  const Bytes unbound = Store(f.get());
  auto loaded = Load<CSliceReserve>(unbound);
  ASSERT_TRUE(loaded);
  EXPECT_TRUE(std::isfinite(loaded->m_dThreshold1));
  EXPECT_TRUE(std::isfinite(loaded->m_dThreshold2));
  (void)stored;
}

// A drag: moves change the level and the palette at once, the results only at idle time; sideways
// moves change nothing; the level stops at 0 and 1.
TEST_F(SliceTest, DragComputesAtIdle) {
  AddRamp(201);
  auto f = Frame();
  Compute(*f, 0.25, 0.75);
  const CRect z = f->ThresholdBand();
  const int x = z.left + 20, y2 = z.bottom - RoundToLong(z.Height() * 0.75) - 1;
  f->OnLButtonDown(MK_LBUTTON, x, y2);
  ASSERT_TRUE(f->m_bDragging);
  ASSERT_EQ(2, f->m_nGrabbedThreshold);
  const double area = f->m_dSliceArea[2];
  f->OnMouseMove(MK_LBUTTON, x + 30, y2);
  EXPECT_EQ(0.75, f->m_dThreshold2);
  f->OnMouseMove(MK_LBUTTON, x, y2 + 40);
  EXPECT_LT(f->m_dThreshold2, 0.75);
  EXPECT_EQ(area, f->m_dSliceArea[2]);
  EXPECT_TRUE(f->OnIdleUpdate());
  EXPECT_GT(f->m_dSliceArea[2], area);
  EXPECT_FALSE(f->OnIdleUpdate());
  f->OnMouseMove(MK_LBUTTON, x, z.top - 500);
  EXPECT_EQ(1.0, f->m_dThreshold2);
  f->OnLButtonUp(0, x, z.top - 500);
  EXPECT_FALSE(f->m_bDragging);
  EXPECT_EQ(-8888.0, f->m_dSliceArea[2]);
}

// Falling: both levels go down by 0.01 and come back from the top with their gap; one level restarts
// at 1; deactivation stops the fall and says it ran.
TEST_F(SliceTest, FallingSlices) {
  AddRamp(101);
  auto f = Frame();
  f->m_dThreshold1 = 0.005;
  f->m_dThreshold2 = 0.3;
  ASSERT_TRUE(f->OnCommand(CSliceReserve::kFallingTimer));
  EXPECT_NEAR(0.705, f->m_dThreshold1, 1e-12);
  EXPECT_EQ(1.0, f->m_dThreshold2);
  f->m_nNbSlices = 2;
  f->m_dThreshold2 = 0.004;
  f->OnCommand(CSliceReserve::kFallingTimer);
  EXPECT_EQ(1.0, f->m_dThreshold2);
  EXPECT_TRUE(f->OnCommand(ID_SLICE_FALLING));
  EXPECT_TRUE(f->m_bFallingSlices);
  f->m_bActive = TRUE;
  EXPECT_EQ(1, f->Deactivate());
  EXPECT_FALSE(f->m_bFallingSlices);
  EXPECT_EQ(0, f->Deactivate());
}

// The palette of the thresholds 0.25 and 0.75, entry by entry, in the image and the strip; the
// marker sizes by the column's height.
TEST_F(SliceTest, SlicePaletteAndMarkerSizes) {
  AddRamp(101);
  auto f = Frame();
  f->m_dThreshold1 = 0.25;
  f->m_dThreshold2 = 0.75;
  f->BuildSlicePalette();
  std::unique_ptr<RGBQUAD[]> image(f->m_pImageCache->GetColorTable()), strip(f->m_dibColorStrip.GetColorTable());
  for (int i = 0; i < 250; ++i) {
    const int c = i <= 62 ? f->m_nLowSliceColor : i <= 187 ? f->m_nMidSliceColor : f->m_nHighSliceColor;
    const COLORREF want = GetStandardColor(c) & 0xFFFFFF;
    ASSERT_EQ(want, RGB(image[i].rgbRed, image[i].rgbGreen, image[i].rgbBlue)) << i;
    ASSERT_EQ(want, RGB(strip[i].rgbRed, strip[i].rgbGreen, strip[i].rgbBlue)) << i;
  }
  // A pick of the non-measured colour remakes the image: the slice colours come back at once.
  f->m_nPendingFillInCommand = ID_STUDY_NM_COLOR;
  f->OnCommand(KX_FIRST_AUTO_COMMAND + 12);
  ASSERT_EQ(12, f->m_NMPtsColor);
  std::unique_ptr<RGBQUAD[]> remade(f->m_pImageCache->GetColorTable());
  EXPECT_EQ(GetStandardColor(f->m_nLowSliceColor) & 0xFFFFFF, RGB(remade[0].rgbRed, remade[0].rgbGreen, remade[0].rgbBlue));
  const struct {
    int height, size;
  } sizes[] = {{40, 5}, {59, 5}, {70, 7}, {79, 7}, {100, 10}, {109, 10}, {300, 10}};
  for (const auto& s : sizes) EXPECT_EQ(s.size, LevelMarkerSize(s.height)) << s.height;
}

// Pictures at 96 dpi: two and one threshold, heights, depths and percent labels, the swatches.
TEST_F(SliceTest, Pictures) {
  AddRamp(201);
  auto* m = dynamic_cast<CKXMatrix16*>(m_doc->m_Bank.GetItemAt(LastPosition())->m_pStudiable);
  for (int j = 0; j < m->GetNy(); ++j)
    for (int i = 0; i < m->GetNx(); ++i) m->At(i, j) = static_cast<LONG>(5000 + 4000 * std::sin(i / 25.0) * std::cos(j / 4.0));
  m->RecomputeZRange();
  auto f = Frame();
  const struct {
    const char* name;
    int slices, direction;
    BOOL percent;
  } cases[] = {{"slices_two_heights.png", 3, 1, FALSE}, {"slices_one_depths.png", 2, 2, FALSE},
               {"slices_two_percent.png", 3, 1, TRUE}};
  for (const auto& c : cases) {
    f->m_nNbSlices = c.slices;
    f->m_nAxisDirection = c.direction;
    f->m_bAltitudeInPercent = c.percent;
    f->ComputeResults();
    f->BuildSlicePalette();
    Picture pic;
    f->DoDrawings(&pic.dc, kSliceFrame.left, kSliceFrame.top, kSliceFrame.right, kSliceFrame.bottom);
    pic.Save(c.name);
    // The low slice's square sits over the first value column.
    const CRect q = f->GetResultsRect();
    const int c0 = f->m_pListText->GetTable()->GetColumnWidth(0), c1 = f->m_pListText->GetTable()->GetColumnWidth(1);
    const CRect plot = f->GetGraphRect(FALSE);
    EXPECT_EQ(GetStandardColor(f->m_nLowSliceColor) & 0xFFFFFF, pic.At(q.left + c0 + c1 / 2, (plot.bottom + q.top) / 2))
        << c.name;
  }
}

}  // namespace slices_test
}  // namespace surface_test

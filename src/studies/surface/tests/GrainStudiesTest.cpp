// The one-grain measurement and the grain parameter distribution: grains selected by clicks and
// their measures as the list and the document's results show them, the classes of the histogram,
// both archives in their current and older forms, the settings and what both frames draw.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "Axis.h"
#include "BinaryMatrix.h"
#include "DIB.h"
#include "DialogTestKit.h"
#include "DistributionReserve.h"
#include "GrainDistributionReserve.h"
#include "GrainMeasurementReserve.h"
#include "GrainStudyDialogs.h"
#include "KXMatrixDouble.h"
#include "ListText.h"
#include "MessageBoxes.h"
#include "ShellState.h"
#include "ProfileAccess.h"
#include "ResultHolder.h"
#include "ResultManager.h"
#include "StandardColors.h"
#include "resource.h"
#include "level_archive_bytes.h"
#include "recorded_drawing.h"
#include "surface_fixture.h"

namespace surface_test {
namespace grain_studies_test {

// A standard colour as a picture holds it (without the palette-relative flag).
COLORREF Rgb(int nCode) { return GetStandardColor(nCode) & 0xFFFFFF; }

using frames_test::Bytes;
using level_bytes::Ints;
using level_bytes::Join;
using level_bytes::WithSchema;

const CRect kGrainFrame(20, 20, 440, 400);

// '#' a set pixel; 1 µm steps, lengths shown in mm.
const char* const kThreeGrains[] = {
    "..........",  //
    ".###......",  //
    ".###...#..",  //
    ".###...#..",  //
    ".......#..",  //
    "..........",  //
    "....#.....",  //
    "..........",
};

class GrainStudiesTest : public SurfaceStudyTest {
 protected:
  CBinaryMatrix* AddBinary(const std::vector<const char*>& rows) {
    const int ny = static_cast<int>(rows.size()), nx = static_cast<int>(std::strlen(rows[0]));
    auto* m = new CBinaryMatrix(nx, ny);
    for (SHORT axis : {AXIS_X, AXIS_Y}) {
      m->SetStep(axis, 1);
      m->SetStepUnit(axis, u"µm");
      m->SetLengthUnit(axis, u"mm");
      m->SetUnitRatio(axis, 1000);
    }
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i) m->At(i, j) = rows[j][i] == '#' ? BINARY_SET : BINARY_CLEARED;
    m->RecomputeZRange();
    m_doc->AddToBank(nullptr, m, FALSE);
    return m;
  }
  CBinaryMatrix* Image(int nPosition) {
    return dynamic_cast<CBinaryMatrix*>(m_doc->m_Bank.GetItemAt(nPosition)->m_pStudiable);
  }
  // The page point over the middle of pixel (i, j) of the frame's image.
  static CPoint Over(const CGrainMeasurementReserve& f, double i, double j) {
    const CRect r = f.GetImageRect();
    const CBinaryMatrix* m = f.BinaryImage();
    return CPoint(r.left + static_cast<int>((i + 0.5) * r.Width() / m->m_nx),
                  r.top + static_cast<int>((j + 0.5) * r.Height() / m->m_ny));
  }
  // A click at a page point (the frame has no view: client and page coordinates agree).
  static void Click(CGrainMeasurementReserve& f, CPoint p) { f.OnLButtonDown(MK_LBUTTON, p.x, p.y); }
  const CResultHolder* Result(const CReserve& f, UINT nNameId) {
    return m_doc->m_pResultManager->FindResultByName(f.m_nReserveId, LoadStringById(nNameId));
  }
  std::unique_ptr<CGrainMeasurementReserve> MeasurementOn(const std::vector<const char*>& rows) {
    AddBinary(rows);
    return NewFrame<CGrainMeasurementReserve>(LastPosition(), kGrainFrame);
  }
  std::unique_ptr<CGrainDistributionReserve> DistributionOn(const std::vector<const char*>& rows, int nCode = 1) {
    AddBinary(rows);
    auto f = std::make_unique<CGrainDistributionReserve>();
    f->m_pDocument = m_doc.get();
    f->m_nReserveId = m_doc->m_nNextReserveId++;
    f->m_nBankPosition = LastPosition();
    f->m_nSelectedParameter = nCode;
    f->SetRect(kGrainFrame);
    EXPECT_TRUE(f->InitReserve());
    return f;
  }
  static std::vector<LONG> Counts(const CDistributionReserve& f) {
    const CKXMatrix16* h = f.m_pHistogram.get();
    return h ? std::vector<LONG>(h->GetSamples(), h->GetSamples() + h->GetSampleCount()) : std::vector<LONG>();
  }
};

void ShowAll(CGrainMeasurementReserve& f) {
  for (INT_PTR i = 0; i < f.m_Descriptors.GetSize(); ++i) f.m_Descriptors[i]->m_bVisible = TRUE;
}

std::vector<const char*> Rows(const char* const (&rows)[8]) { return std::vector<const char*>(rows, rows + 8); }

// ---- one grain: clicks ----

// Labels in raster order: 1 the square, 2 the bar, 3 the dot. A click selects the grain under it,
// a click beside the grains keeps the one selected, edges and outside select nothing.
TEST_F(GrainStudiesTest, ClicksSelectGrains) {
  auto f = MeasurementOn(Rows(kThreeGrains));
  EXPECT_EQ(3, Image(LastPosition())->GetZMax());
  EXPECT_EQ(0, f->m_Grain.m_nLabel);
  const CRect r = f->GetImageRect();
  const struct {
    const char* name;
    CPoint at;
    int label;
  } steps[] = {
      {"background, none before", Over(*f, 0, 0), 0},
      {"square", Over(*f, 2, 2), 1},
      {"background keeps it", Over(*f, 9, 7), 1},
      {"bar", Over(*f, 7, 4), 2},
      {"right edge", CPoint(r.right, r.top + 1), 2},
      {"bottom edge", CPoint(r.left + 1, r.bottom), 2},
      {"outside", CPoint(r.left - 3, r.top), 2},
      {"dot", Over(*f, 4, 6), 3},
      {"last row and column", CPoint(r.right - 1, r.bottom - 1), 3},
  };
  for (const auto& s : steps) {
    Click(*f, s.at);
    EXPECT_EQ(s.label, f->m_Grain.m_nLabel) << s.name;
  }
  // The dot: one pixel, no perimeter, no form factor; the record measured anew after each click.
  EXPECT_EQ(1, f->m_Grain.m_nPixelCount);
  EXPECT_EQ(0.0, f->m_Grain.m_dPerimeter);
  EXPECT_EQ(0.0, f->m_Grain.m_dFormFactor);
}

// The square selected: the list and the document's results in the image's units (areas in the
// step unit squared, lengths in the length unit).
TEST_F(GrainStudiesTest, SelectedGrainResults) {
  auto f = MeasurementOn(Rows(kThreeGrains));
  ShowAll(*f);
  Click(*f, Over(*f, 1, 1));
  ASSERT_EQ(1, f->m_Grain.m_nLabel);
  const double perimeter = (4 + 3 * std::sqrt(2.0)) * 1e-3;
  EXPECT_NEAR(4 * M_PI * 9 / std::pow(4 + 3 * std::sqrt(2.0), 2), f->m_Grain.m_dFormFactor, 1e-12);
  EXPECT_NEAR(1.664, f->m_Grain.m_dFormFactor, 1e-3);
  const struct {
    UINT id;
    double value;
    const WCHAR* unit;
  } results[] = {
      {IDS_GRAIN_AREA, 9, u"µm2"},
      {IDS_GRAIN_PERIMETER, perimeter, u"mm"},
      {IDS_GRAIN_MIN_DIAMETER, f->m_Grain.m_dMinDiameter * 1e-3, u"mm"},
      {IDS_GRAIN_MAX_DIAMETER_ANGLE, f->m_Grain.m_dMaxDiameterAngle, u"\u00b0"},
      {IDS_GRAIN_FORM_FACTOR, f->m_Grain.m_dFormFactor, u""},
  };
  for (const auto& c : results) {
    const CResultHolder* h = Result(*f, c.id);
    ASSERT_TRUE(h) << c.id;
    EXPECT_NEAR(c.value, h->m_dValue, 1e-9) << c.id;
    EXPECT_EQ(CString(c.unit), h->m_strUnit) << c.id;
  }
  EXPECT_FALSE(Result(*f, IDS_GRAIN_NUMBER));
  const CListText& list = *f->m_pListText;
  EXPECT_EQ(CString(u"Grain #"), list.GetCellText(0, 0));
  EXPECT_EQ(CString(u"1"), list.GetCellText(0, 1));
  EXPECT_EQ(CString(u"Min / max diameter"), list.GetCellText(5, 0));
  EXPECT_NE(-1, list.GetCellText(5, 1).Find(u" mm / "));
}

// Nothing selected: names with empty values; lengths published as 0 without unit, the ratios and
// angles as the cleared record holds them.
TEST_F(GrainStudiesTest, NoSelectionResults) {
  auto f = MeasurementOn(Rows(kThreeGrains));
  ShowAll(*f);
  f->ComputeResults();
  for (int row = 0; row < CGrainMeasurementReserve::VALUE_COUNT; ++row) {
    EXPECT_FALSE(f->m_pListText->GetCellText(row, 0).IsEmpty()) << row;
    EXPECT_TRUE(f->m_pListText->GetCellText(row, 1).IsEmpty()) << row;
  }
  const UINT published[] = {IDS_GRAIN_AREA, IDS_GRAIN_PERIMETER, IDS_GRAIN_MAX_DIAMETER, IDS_GRAIN_ROUNDNESS,
                            IDS_GRAIN_ORIENTATION};
  for (UINT id : published) {
    const CResultHolder* h = Result(*f, id);
    ASSERT_TRUE(h) << id;
    EXPECT_EQ(0.0, h->m_dValue) << id;
  }
  EXPECT_TRUE(Result(*f, IDS_GRAIN_AREA)->m_strUnit.IsEmpty());
  EXPECT_EQ(CString(u"\u00b0"), Result(*f, IDS_GRAIN_ORIENTATION)->m_strUnit);
}

// A frame bound to anything but a binary image is refused; a replaced image is labelled again.
TEST_F(GrainStudiesTest, OnlyBinaryImages) {
  auto f = std::make_unique<CGrainMeasurementReserve>();
  f->m_pDocument = m_doc.get();
  f->m_nBankPosition = 0;  // the fixture's surface
  f->SetRect(kGrainFrame);
  EXPECT_FALSE(f->InitReserve());
  auto d = std::make_unique<CGrainDistributionReserve>();
  d->m_pDocument = m_doc.get();
  d->m_nBankPosition = 0;
  d->SetRect(kGrainFrame);
  EXPECT_FALSE(d->InitReserve());
  d->ComputeDistribution();
  EXPECT_FALSE(d->m_pHistogram);

  auto g = MeasurementOn(Rows(kThreeGrains));
  auto h = NewFrame<CGrainDistributionReserve>(LastPosition(), kGrainFrame);
  Click(*g, Over(*g, 7, 3));
  ASSERT_EQ(2, g->m_Grain.m_nLabel);
  // The image binarised under the frames (as the distribution's saving leaves it), one grain added.
  CBinaryMatrix* m = Image(LastPosition());
  m->Binarize();
  m->At(9, 7) = BINARY_SET;
  m->RecomputeZRange();
  ASSERT_TRUE(g->InitReserve());
  ASSERT_TRUE(h->InitReserve());
  EXPECT_EQ(4, m->GetZMax());
  EXPECT_EQ(2, g->m_Grain.m_nLabel);
  EXPECT_EQ(3, g->m_Grain.m_nPixelCount);
  EXPECT_EQ(4, h->m_pValues->m_nx);
}

// ---- distribution ----

// Areas 9, 3 and 1 µm² in two classes over the automatic range; the range then stays on the axis,
// and a value range set by hand counts the grains outside it in the end classes.
TEST_F(GrainStudiesTest, DistributionClasses) {
  auto f = DistributionOn(Rows(kThreeGrains));
  EXPECT_EQ(CString(u"Area"), f->m_strTitle);
  EXPECT_EQ(CString(u"µm2"), f->m_pXAxis->m_strUnit);
  EXPECT_EQ(1.0, f->m_pXAxis->m_dMin);
  EXPECT_EQ(9.0, f->m_pXAxis->m_dMax);
  const struct {
    int slices;
    double lo, hi;
    std::vector<LONG> counts;
  } cases[] = {
      {10, 1, 9, {1, 0, 1, 0, 0, 0, 0, 0, 0, 1}},
      {2, 1, 9, {2, 1}},
      {4, 2, 5, {1, 1, 0, 1}},    // 1 below the range, 9 above it
      {3, 0, 3, {0, 1, 2}},       // 3 ends the range: the last class
      {1, 5, 5, {3}},             // no width: every grain in the first class
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.slices);
    f->m_nSlices = c.slices;
    f->m_pXAxis->m_dMin = c.lo;
    f->m_pXAxis->m_dMax = c.hi;
    f->ComputeDistribution();
    EXPECT_EQ(c.counts, Counts(*f));
  }
}

// Dimensionless values are stored times 1000 and shown unscaled; angles in degrees; an image
// without grains counts nothing and keeps the title.
TEST_F(GrainStudiesTest, DistributionParameters) {
  auto f = DistributionOn(Rows(kThreeGrains), 8);
  EXPECT_EQ(CString(u"Form factor"), f->m_strTitle);
  EXPECT_EQ(1000.0, f->m_pValues->GetUnitRatio(AXIS_Z));
  EXPECT_NEAR(1664, f->m_pValues->GetSamples()[0], 1);
  EXPECT_EQ(0.0, f->m_pValues->GetSamples()[2]);  // the dot has no perimeter
  EXPECT_NEAR(f->m_pValues->GetZMax() / 1000, f->m_pXAxis->m_dMax, 1e-9);
  auto o = DistributionOn(Rows(kThreeGrains), 7);
  EXPECT_EQ(CString(u"Orientation"), o->m_strTitle);
  EXPECT_EQ(CString(u"\u00b0"), o->m_pXAxis->m_strUnit);
  auto a = DistributionOn(Rows(kThreeGrains), 13);
  EXPECT_EQ(CString(u"Max diameter angle"), a->m_strTitle);
  auto wrong = DistributionOn(Rows(kThreeGrains), 99);
  EXPECT_EQ(CString(u"Area"), wrong->m_strTitle);

  auto none = DistributionOn({"....", "...."});
  none->m_strTitle = u"kept";
  none->ComputeDistribution();
  EXPECT_EQ(CString(u"kept"), none->m_strTitle);
  EXPECT_EQ(std::vector<LONG>(10, 0), Counts(*none));
}

// Areas and lengths read in the metric unit that keeps the labels short, whatever the image's step
// unit: an image in nm steps shows its grains in um2 rather than in millions of nm2.
TEST_F(GrainStudiesTest, DistributionUnitsKeepLabelsShort) {
  // The range of each parameter on the image in 1 um steps, where it reads in um2 and um.
  const double areaHi = DistributionOn(Rows(kThreeGrains), 1)->m_pXAxis->m_dMax;
  const double lengthHi = DistributionOn(Rows(kThreeGrains), 4)->m_pXAxis->m_dMax;
  ASSERT_EQ(9.0, areaHi);
  const struct {
    const char16_t* stepUnit;
    double step;
    int code;
    const char16_t* unit;
    double factor;  // of the range against the one in 1 um steps
  } cases[] = {
      {u"nm", 1000, 1, u"\u00b5m2", 1}, {u"nm", 100, 1, u"\u00b5m2", 0.01}, {u"nm", 2, 1, u"nm2", 4},
      {u"\u00b5m", 1000, 1, u"mm2", 1}, {u"nm", 1000, 4, u"\u00b5m", 1},    {u"nm", 20, 4, u"nm", 20},
      {u"inch", 1, 1, u"inch2", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(CString(c.unit).ToUtf8() + " " + std::to_string(c.step) + " " + std::to_string(c.code));
    CBinaryMatrix* image = AddBinary(Rows(kThreeGrains));
    for (SHORT axis : {AXIS_X, AXIS_Y}) {
      image->SetStepUnit(axis, c.stepUnit);
      image->SetStep(axis, c.step);
    }
    auto f = std::make_unique<CGrainDistributionReserve>();
    f->m_pDocument = m_doc.get();
    f->m_nReserveId = m_doc->m_nNextReserveId++;
    f->m_nBankPosition = LastPosition();
    f->m_nSelectedParameter = c.code;
    f->SetRect(kGrainFrame);
    ASSERT_TRUE(f->InitReserve());
    EXPECT_EQ(CString(c.unit), f->m_pXAxis->m_strUnit);
    const double hi = (c.code == 1 ? areaHi : lengthHi) * c.factor;
    EXPECT_NEAR(hi, f->m_pXAxis->m_dMax, 1e-9 * hi);
    // The classes cut the same grains whatever the unit.
    EXPECT_EQ(1, Counts(*f).front());
    EXPECT_EQ(1, Counts(*f).back());
  }
}

// A stored bar count below one gives the default count instead of a division by zero.
TEST_F(GrainStudiesTest, DistributionSettings) {
  auto f = DistributionOn(Rows(kThreeGrains), 3);
  f->m_nSlices = 7;
  f->m_pXAxis->m_bGrid = FALSE;
  f->SaveSettings(FALSE, u"Memo");
  auto g = DistributionOn(Rows(kThreeGrains));
  ASSERT_TRUE(g->LoadSettings(FALSE, u"Memo"));
  EXPECT_EQ(7, g->m_nSlices);
  EXPECT_EQ(3, g->m_nSelectedParameter);
  EXPECT_FALSE(g->m_pXAxis->m_bGrid);
  ShellWriteProfileInt(g->GetSettingsKey(FALSE, u"Memo"), u"m_nSlices", 0);
  g->LoadSettings(FALSE, u"Memo");
  EXPECT_EQ(CDistributionReserve::kDefaultSlices, g->m_nSlices);
  g->ComputeDistribution();
  EXPECT_EQ(static_cast<size_t>(CDistributionReserve::kDefaultSlices), Counts(*g).size());

  auto m = MeasurementOn(Rows(kThreeGrains));
  m->m_GrainBkColor = 7;
  m->m_FrColor = 3;
  m->m_Descriptors[CGrainMeasurementReserve::VALUE_ROUNDNESS]->m_bVisible = TRUE;
  m->SaveSettings(FALSE, u"Memo");
  auto n = MeasurementOn(Rows(kThreeGrains));
  ASSERT_TRUE(n->LoadSettings(FALSE, u"Memo"));
  EXPECT_EQ(7, n->m_GrainBkColor);
  EXPECT_EQ(7, n->m_ImageBkColor);
  EXPECT_EQ(3, n->m_FrColor);
  EXPECT_TRUE(n->Visible(CGrainMeasurementReserve::VALUE_ROUNDNESS));
}

// ---- archives ----

class GrainArchiveTest : public GrainStudiesTest {};

// The record of the selected grain as an object (current) or inline (up to schema 3); the two
// flags of older frames; the frame background of schema 10; blocks skipped below 3.
TEST_F(GrainArchiveTest, MeasurementSchemas) {
  auto f = MeasurementOn(Rows(kThreeGrains));
  Click(*f, Over(*f, 7, 2));
  f->m_GrainBkColor = 5;
  const Bytes stored = Store(f.get());
  ExpectRoundTrip<CGrainMeasurementReserve>(stored);
  auto same = Load<CGrainMeasurementReserve>(stored);
  ASSERT_TRUE(same);
  EXPECT_EQ(2, same->m_Grain.m_nLabel);
  EXPECT_EQ(3, same->m_Grain.m_nPixelCount);
  EXPECT_EQ(5, same->m_ImageBkColor);
  // The head is everything before the three colours; the record inline is its 216 bytes less the
  // 64 reserved ones.
  const size_t tail = 12 + 6 + std::strlen("CGrainMeasures") + 216 + 64;
  const Bytes head(stored.begin(), stored.end() - static_cast<std::ptrdiff_t>(tail));
  Bytes record, object;
  {
    CGrainMeasures g;
    g.m_nLabel = 3;
    g.m_nPixelCount = 99;  // measured again on loading
    const Bytes all = StoreWith([&](CArchive& ar) { g.Serialize(ar); });
    record.assign(all.begin(), all.end() - 64);
    object = Join({StoreWith([&](CArchive& ar) { ar.WriteObject(&g); }), Bytes(64, 0)});
  }
  const Bytes colours = Ints({4, 12, 30});
  const struct {
    UINT schema;
    Bytes body;
    int frame, grainBk;
    BOOL diameters, ratios;
  } cases[] = {
      {10, Join({Ints({9}), colours, object}), 9, 4, FALSE, FALSE},
      {4, Join({Ints({1, 0}), colours, object}), -1, 4, TRUE, FALSE},
      {3, Join({Ints({0, 1}), colours, record}), -1, 4, FALSE, TRUE},
      {2, Join({Bytes(32, 0), Ints({1, 1}), colours, record}), -1, 4, TRUE, TRUE},
      {1, Join({Bytes(32, 0), Ints({0, 0}), record}), -1, 0, FALSE, FALSE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.schema);
    auto old = Load<CGrainMeasurementReserve>(WithSchema(Join({head, c.body}), c.schema));
    ASSERT_TRUE(old);
    if (c.frame >= 0) EXPECT_EQ(c.frame, old->m_BkColor);
    EXPECT_EQ(c.grainBk, old->m_GrainBkColor);
    EXPECT_EQ(3, old->m_Grain.m_nLabel);
    EXPECT_EQ(1, old->m_Grain.m_nPixelCount);
    EXPECT_EQ(c.diameters, old->Visible(CGrainMeasurementReserve::VALUE_MEAN_DIAMETER));
    EXPECT_EQ(c.ratios, old->Visible(CGrainMeasurementReserve::VALUE_COMPACTNESS));
    EXPECT_TRUE(old->Visible(CGrainMeasurementReserve::VALUE_AREA));
    ExpectRoundTrip<CGrainMeasurementReserve>(Store(old.get()));
  }
  // A label beyond the image's grains is no selection; colours outside the table and a cut record
  // are errors.
  Bytes beyond = record;
  beyond[0] = 40;
  auto far = Load<CGrainMeasurementReserve>(WithSchema(Join({head, Ints({0, 0}), colours, beyond}), 3));
  ASSERT_TRUE(far);
  EXPECT_EQ(0, far->m_Grain.m_nLabel);
  EXPECT_EQ(CArchiveException::badIndex, LoadCause(WithSchema(Join({head, Ints({0, 0, 41, 12, 30}), record}), 3)));
  EXPECT_EQ(CArchiveException::endOfFile,
            LoadCause(WithSchema(Join({head, Ints({0, 0}), colours, Bytes(record.begin(), record.begin() + 50)}), 3)));
}

// The distribution part: bar count, both axes, 64 bytes; older layouts and damaged values.
TEST_F(GrainArchiveTest, DistributionSchemas) {
  auto f = DistributionOn(Rows(kThreeGrains), 2);
  f->m_nSlices = 6;
  f->ComputeDistribution();
  const Bytes stored = Store(f.get());
  ExpectRoundTrip<CGrainDistributionReserve>(stored);
  auto same = Load<CGrainDistributionReserve>(stored);
  ASSERT_TRUE(same);
  EXPECT_EQ(6, same->m_nSlices);
  EXPECT_EQ(2, same->m_nSelectedParameter);
  EXPECT_EQ(Counts(*f), Counts(*same));
  // A bare distribution frame keeps its own archive; its older schemas held the background and
  // bar colours after the bar count (-1 the background of no colour) and, at 1, no reserved bytes.
  CDistributionReserve bare;
  bare.m_pDocument = m_doc.get();
  bare.m_nSlices = 0x5A5A5A;
  bare.m_pXAxis->m_nAxisColor = 3;
  bare.m_pXAxis->m_nTextColor = 4;
  const Bytes plain = Store(&bare);
  const Bytes count = Ints({0x5A5A5A});
  const auto slices = std::search(plain.begin(), plain.end(), count.begin(), count.end()) + 4;
  ASSERT_TRUE(slices <= plain.end());
  const Bytes before(plain.begin(), slices), after(slices, plain.end());
  for (UINT schema : {2u, 1u}) {
    SCOPED_TRACE(schema);
    const Bytes rest = schema == 2 ? after : Bytes(after.begin(), after.end() - 64);
    auto old = Load<CDistributionReserve>(WithSchema(Join({before, Ints({-1, 13}), rest}), schema));
    ASSERT_TRUE(old);
    EXPECT_EQ(7, old->m_BkColor);
    EXPECT_EQ(7, old->m_GraphBkColor);
    EXPECT_EQ(13, old->m_BarsColor);
    EXPECT_EQ(3, old->m_nAxisColor);
    EXPECT_EQ(4, old->m_nTextColor);
    EXPECT_EQ(4, old->m_pXAxis->m_nGridColor);  // the grid over a background of no colour
  }
  bare.m_nSlices = 4;
  ExpectRoundTrip<CDistributionReserve>(Store(&bare));

  // The grain frame's own tail: the parameter and 64 bytes; the bar count sits before both axes.
  const Bytes tail = Join({Ints({2}), Bytes(64, 0)});
  const Bytes withoutTail(stored.begin(), stored.end() - static_cast<std::ptrdiff_t>(tail.size()));
  EXPECT_EQ(0, std::memcmp(tail.data(), stored.data() + withoutTail.size(), tail.size()));
  EXPECT_EQ(CArchiveException::endOfFile, LoadCause(withoutTail));
  auto three = Load<CGrainDistributionReserve>(WithSchema(Join({withoutTail, Ints({5})}), 3));
  ASSERT_TRUE(three);
  EXPECT_EQ(5, three->m_nSelectedParameter);

  // A bar count found by its value, then made 0; an axis range made infinite.
  f->m_nSlices = 0x5A5A5A;
  Bytes damaged = Store(f.get());
  const Bytes marker = Ints({0x5A5A5A});
  const size_t at = static_cast<size_t>(
      std::search(damaged.begin(), damaged.end(), marker.begin(), marker.end()) - damaged.begin());
  ASSERT_LT(at, damaged.size());
  for (int k = 0; k < 4; ++k) damaged[at + k] = 0;
  EXPECT_EQ(CArchiveException::badIndex, LoadCause(damaged));
  f->m_nSlices = 6;
  f->m_pXAxis->m_dMax = std::numeric_limits<double>::infinity();
  EXPECT_EQ(CArchiveException::badIndex, LoadCause(Store(f.get())));
}

// The grain frame's layouts written before the distribution part existed: after the metrology
// part, the bar count, the background and bar colours, both axes and, from schema 2, the
// parameter; no reserved bytes. -1 was a background of no colour.
TEST_F(GrainArchiveTest, DistributionOlderGrainSchemas) {
  auto f = DistributionOn(Rows(kThreeGrains));
  f->m_pXAxis->m_dMin = 2;
  f->m_pXAxis->m_dMax = 5;
  f->m_pXAxis->m_strUnit = u"µm2";
  auto older = [&](UINT schema, int slices, int background, int bars, int parameter, bool withParameter) {
    const Bytes b = StoreWith([&](CArchive& ar) {
      ar.WriteClass(RUNTIME_CLASS(CGrainDistributionReserve));
      ar.MapObject(f.get());
      ar.SerializeClass(RUNTIME_CLASS(CMetrologyReserve));
      f->CMetrologyReserve::Serialize(ar);
      ar << static_cast<LONG>(slices) << static_cast<LONG>(background) << static_cast<LONG>(bars);
      ar.WriteObject(f->m_pXAxis.get());
      ar.WriteObject(f->m_pYAxis.get());
      if (withParameter) ar << static_cast<LONG>(parameter);
    });
    return WithSchema(b, schema);
  };
  // Areas 9, 3 and 1 µm2 in six classes over 2 to 5: below the range in the first, above in the last.
  const struct {
    UINT schema;
    int background, parameter, expectBackground, expectParameter;
    std::vector<LONG> counts;
  } cases[] = {
      {2, 5, 2, 5, 2, {}},
      {2, -1, 1, 7, 1, {1, 0, 1, 0, 0, 1}},
      {1, 6, 0, 6, 1, {1, 0, 1, 0, 0, 1}},
      {1, -1, 0, 7, 1, {1, 0, 1, 0, 0, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.schema << " " << c.background);
    auto old = Load<CGrainDistributionReserve>(older(c.schema, 6, c.background, 13, c.parameter, c.schema == 2));
    ASSERT_TRUE(old);
    EXPECT_EQ(6, old->m_nSlices);
    EXPECT_EQ(c.expectBackground, old->m_BkColor);
    EXPECT_EQ(13, old->m_BarsColor);
    EXPECT_EQ(c.expectParameter, old->m_nSelectedParameter);
    EXPECT_EQ(2.0, old->m_pXAxis->m_dMin);
    EXPECT_EQ(5.0, old->m_pXAxis->m_dMax);
    ASSERT_EQ(6u, Counts(*old).size());
    if (!c.counts.empty()) {
      EXPECT_EQ(c.counts, Counts(*old));
    }
    // stored again in the current layout
    ExpectRoundTrip<CGrainDistributionReserve>(Store(old.get()));
  }
  // No classes, a colour outside the table, a missing parameter: errors, not a frame.
  EXPECT_EQ(CArchiveException::badIndex, LoadCause(older(2, 0, 5, 13, 1, true)));
  EXPECT_EQ(CArchiveException::badIndex, LoadCause(older(1, 6, 41, 13, 0, false)));
  EXPECT_EQ(CArchiveException::badIndex, LoadCause(older(1, 6, 5, -1, 0, false)));
  EXPECT_EQ(CArchiveException::endOfFile, LoadCause(older(2, 6, 5, 13, 0, false)));
}

// ---- what the frames draw ----

// The grain image: background, grains and the selected grain in their colours, a transparent
// background when its colour is "no colour"; the distribution's bars.
TEST_F(GrainStudiesTest, Drawings) {
  auto f = MeasurementOn(Rows(kThreeGrains));
  f->m_BkColor = 6;
  const CRect& r = f->m_rect;
  {
    Picture p;
    f->DoDrawings(&p.dc, r.left, r.top, r.right, r.bottom);
    p.Save("grain_measurement_none.png");
    EXPECT_EQ(Rgb(11), p.At(Over(*f, 2, 2).x, Over(*f, 2, 2).y));
    EXPECT_EQ(Rgb(0), p.At(Over(*f, 9, 0).x, Over(*f, 9, 0).y));
  }
  ShowAll(*f);
  Click(*f, Over(*f, 2, 2));
  {
    Picture p;
    f->DoDrawings(&p.dc, r.left, r.top, r.right, r.bottom);
    p.Save("grain_measurement_selected.png");
    EXPECT_EQ(Rgb(24), p.At(Over(*f, 2, 2).x, Over(*f, 2, 2).y));
    EXPECT_EQ(Rgb(11), p.At(Over(*f, 7, 3).x, Over(*f, 7, 3).y));
  }
  // Grain background "no colour": the frame's background shows through the image.
  f->m_nPendingFillInCommand = ID_SURFACE_GRAIN_BACKGROUND;
  f->OnCommand(KX_FIRST_AUTO_COMMAND + 7);
  EXPECT_EQ(7, f->m_GrainBkColor);
  {
    Picture p;
    f->DoDrawings(&p.dc, r.left, r.top, r.right, r.bottom);
    p.Save("grain_measurement_transparent.png");
    EXPECT_NE(Rgb(0), p.At(Over(*f, 9, 0).x, Over(*f, 9, 0).y));
  }
  // "No colour" is refused for the grains and the selected grain.
  f->m_nPendingFillInCommand = ID_SURFACE_GRAIN_COLOR;
  f->OnCommand(KX_FIRST_AUTO_COMMAND + 7);
  EXPECT_EQ(11, f->m_FrColor);

  const struct {
    int code;
    BOOL grid;
    const char* name;
  } charts[] = {{1, TRUE, "grain_distribution_area.png"},
                {8, FALSE, "grain_distribution_form_factor.png"},
                {7, TRUE, "grain_distribution_orientation.png"}};
  for (const auto& c : charts) {
    auto d = DistributionOn({"#.##..###.", "..........", "####..#...", "......#...", "#####.....", "......####"},
                            c.code);
    d->m_pXAxis->m_bGrid = d->m_pYAxis->m_bGrid = c.grid;
    d->m_BarsColor = 13;
    Picture p;
    const CRect& q = d->m_rect;
    d->DoDrawings(&p.dc, q.left, q.top, q.right, q.bottom);
    p.Save(c.name);
    const CRect g = d->GetGraphRect(TRUE);
    // The first class holds grains in every chart: its bar stands on the bottom of the graph.
    EXPECT_EQ(Rgb(13), p.At(g.left + g.Width() / 20, g.bottom - 3)) << c.name;
  }
}

// Areas of 1 to 5 µm2 in ten classes graduate from 1.2 by 0.4: the value axis ends on 4.8, inside
// its range, and that last label with its unit lies whole inside the frame, clear of the others.
TEST_F(GrainStudiesTest, DistributionAxisInsideTheFrame) {
  auto d = DistributionOn({"#.##..###.", "..........", "####..#...", "......#...", "#####.....", "......####"});
  const CAxis& x = *d->m_pXAxis;
  ASSERT_EQ(1.0, x.m_dMin);
  ASSERT_EQ(5.0, x.m_dMax);
  const CRect& q = d->m_rect;
  const CRect g = d->GetGraphRect(TRUE);
  const recorded_drawing::Drawn drawn =
      recorded_drawing::Record([&](CDC* dc) { d->DoDrawings(dc, q.left, q.top, q.right, q.bottom); });
  std::vector<recorded_drawing::Placed> labels;  // the value axis: below the graph, tops aligned
  for (const auto& t : drawn.placed)
    if (t.y > g.bottom && (t.align & TA_BASELINE) != TA_BASELINE && !t.s.IsEmpty()) labels.push_back(t);
  ASSERT_GE(labels.size(), 5u);
  const CString unit = SubstituteMicroSign(u" µm2");
  for (size_t i = 0; i < labels.size(); ++i) {
    SCOPED_TRACE(CStringA(labels[i].s).GetString());
    const double v = recorded_drawing::LabelValue(labels[i].s);
    EXPECT_GE(v, x.m_dMin);
    EXPECT_LE(v, x.m_dMax);
    EXPECT_EQ(i + 1 == labels.size(), labels[i].s.Find(unit) >= 0);
    const auto [left, right] = recorded_drawing::Span(labels[i]);
    EXPECT_GE(left, q.left);
    EXPECT_LE(right, q.right - 1);
  }
  EXPECT_EQ(CString(u"4.8") + unit, labels.back().s);
}

}  // namespace grain_studies_test
}  // namespace surface_test

namespace surface_test {
namespace grain_studies_test {

CString Text(CDialog* d, UINT nID) {
  CString s;
  d->GetDlgItemText(nID, s);
  return s;
}

std::string PicturePath(const char* name) {
  return QCoreApplication::applicationDirPath().toStdString() + "/" + name;
}

// A typed width that gives the same number of bars stays, and a new start then keeps it and
// changes the number; a number above the maximum becomes the maximum.
TEST(GrainStudyDialogs, BarsFollowTheTypedWidth) {
  CBarSettingsDlg dlg(nullptr);
  dlg.m_nNumber = 10;
  dlg.m_dStart = 0;
  dlg.m_dEnd = 100;
  dlg.m_dWidth = 10;
  dlg.m_strUnit = u"µm2";
  CString sameNumber, afterStart, capped;
  CDialogScript script;
  script.Grab(PicturePath("dialog_bar_settings.png"))
      .Do([](CDialog* d) { EXPECT_TRUE(DialogLooksProblems(d).empty()); })
      .Type(IDC_BAR_WIDTH, u"10.4")
      .Leave(IDC_BAR_WIDTH)
      .Do([&](CDialog* d) { sameNumber = Text(d, IDC_BAR_NUMBER) + u" " + Text(d, IDC_BAR_WIDTH); })
      .Type(IDC_BAR_START, u"20")
      .Leave(IDC_BAR_START)
      .Do([&](CDialog* d) { afterStart = Text(d, IDC_BAR_NUMBER) + u" " + Text(d, IDC_BAR_WIDTH); })
      .Type(IDC_BAR_NUMBER, u"400")
      .Do([&](CDialog* d) { capped = Text(d, IDC_BAR_NUMBER) + u" " + Text(d, IDC_BAR_WIDTH); })
      .Click(IDOK);
  EXPECT_EQ(IDOK, RunScripted(dlg, script));
  EXPECT_EQ(CString(u"10 10.4"), sameNumber);
  EXPECT_EQ(CString(u"8 10.4"), afterStart);
  EXPECT_EQ(CString(u"100 0.8"), capped);
  EXPECT_EQ(100, dlg.m_nNumber);
  EXPECT_EQ(20.0, dlg.m_dStart);
}

// The parameter dialog opens on the frame's parameter; a new one makes the range automatic again,
// Cancel changes nothing.
TEST_F(GrainStudiesTest, NewParameterResetsTheRange) {
  auto f = DistributionOn(Rows(kThreeGrains));
  f->m_pXAxis->m_dMin = 2;
  f->m_pXAxis->m_dMax = 5;
  int opened = -1;
  {
    CDialogScriptRunner runner;
    runner.Then(CDialogScript()
                    .Grab(PicturePath("dialog_grain_parameter.png"))
                    .Do([&](CDialog* d) {
                      EXPECT_TRUE(DialogLooksProblems(d).empty());
                      opened = d->GetCheckedRadioButton(IDC_GRAIN_PARAMETER_AREA, IDC_GRAIN_PARAMETER_COMPACITY);
                    })
                    .Click(IDCANCEL));
    EXPECT_FALSE(f->ChooseParameter());
  }
  EXPECT_EQ(IDC_GRAIN_PARAMETER_AREA, opened);
  EXPECT_EQ(2.0, f->m_pXAxis->m_dMin);
  {
    CDialogScriptRunner runner;
    runner.Then(CDialogScript().ClickRadio(IDC_GRAIN_PARAMETER_PERIMETER).Click(IDOK));
    EXPECT_TRUE(f->ChooseParameter());
  }
  EXPECT_EQ(2, f->m_nSelectedParameter);
  EXPECT_EQ(f->m_pValues->GetZMin(), f->m_pXAxis->m_dMin);
  EXPECT_EQ(f->m_pValues->GetZMax(), f->m_pXAxis->m_dMax);
  EXPECT_EQ(CString(u"Perimeter"), f->m_strTitle);
}

}  // namespace grain_studies_test
}  // namespace surface_test

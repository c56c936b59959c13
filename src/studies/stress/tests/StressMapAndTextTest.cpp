// The deflection and curvature chart of a disc's radial lines, and the stress text of a wafer measured
// as two profiles: their values, texts, records and archives.
#include <gtest/gtest.h>

#include <fstream>

#include "NoValue.h"
#include "ResultManager.h"
#include "StressMapReserve.h"
#include "WaferStressReserve.h"
#include "resource.h"
#include "stress_fixture.h"

using namespace stress_test;

// Checks two kinds of stress frame against shapes whose answer is known in closed form. Synthetic
// discs and profiles are stored in the fixture's document, a frame is bound to them by bank
// position, and its curve, values or text lines are compared with the expected numbers. Degenerate
// input is part of each group: flat lines, equal radii, identical profiles and a missing film must
// give a mask, a finite step or NO_VALUE. The archive tests store a frame, load it into a second
// one and compare bytes, so they depend on the exact layout of the stored fields.
class StressMapTest : public StressTest {};

TEST_F(StressMapTest, OneDegreeLinesGiveOneDegreeStepsAndEachLinesHeightRange) {
  // 360 lines, line j rising by j nm over its length; line 7 flat
  auto* disc = NewDisc(50, 360, [](double r, double a) {
    // The fixture passes the angle 2πj/360, so the line index is recovered by rounding; truncation
    // could give j - 1 when the product falls just below a whole number.
    const int j = static_cast<int>(std::lround(a / (2 * kPi) * 360));
    return j == 7 ? 1.0 : r / 100.0 * j * 1e-3;
  });
  // One degree in radians, set before the frame is made because the curve is already there once
  // NewFrame returns.
  disc->m_dYStep = 0.017453292519943295;
  auto f = NewFrame<C3DStressMapReserve>(Add(disc));
  ASSERT_TRUE(f->m_pCurve);
  const CKXMatrix16& c = *f->m_pCurve;
  EXPECT_EQ(360, c.m_nx);
  EXPECT_EQ(1, c.m_ny);
  EXPECT_NEAR(1.0, c.GetStep(AXIS_X), 1e-12);
  EXPECT_EQ(CString(u"\u00B0"), c.GetLengthUnit(AXIS_X));
  // heights in mm, whatever unit the curve shows them in
  auto mm = [](const CKXMatrix16& m, int j) { return m.ZToMm(m.ZStepsToLengthUnit(m.At(j, 0)) + m.m_dZOffset); };
  for (int j : {1, 100, 359}) EXPECT_NEAR(j * 1e-6, mm(c, j) - mm(c, 7), 2e-8) << j;
  EXPECT_EQ(CString(u"Deflectio"), CString(f->m_Values.GetEntry(0)->name));
  EXPECT_EQ(0, f->m_Values.GetEntry(0)->id);
  EXPECT_EQ(0.0, f->m_Values.GetEntry(0)->value);
  // radius mode: the flat line has no radius, the others that of their chord and sagitta
  f->SetParameter(C3DStressMapReserve::PARAMETER_RADIUS);
  f->BuildCurve(disc);
  ASSERT_TRUE(f->m_pCurve);
  EXPECT_EQ(CString(u"Radius"), CString(f->m_Values.GetEntry(0)->name));
  ASSERT_TRUE(f->m_pCurve->GetMask());
  // A sagitta of 0 would divide by zero in the radius formula, so the point is masked instead of
  // given a number.
  EXPECT_FALSE(f->m_pCurve->GetMask()->IsMeasured(7, 0));
  const std::vector<double> radii = RadialLineValues(*disc, TRUE);
  const double d = 100e-6, l = 100.0;  // line 100: 0.1 µm over 100 mm
  // Sagitta d and chord l give (1e-8 + 2500) / 2e-4, about 1.25e7 mm.
  EXPECT_NEAR((d * d + l * l / 4) / (2 * d), radii[100], 1e-3 * radii[100]);
  EXPECT_EQ(NO_VALUE, radii[7]);
  EXPECT_NEAR(radii[100], mm(*f->m_pCurve, 100), 1e-3 * radii[100]);
  // pictures of both modes
  for (int mode : {1, 0}) {
    f->SetParameter(mode);
    f->BuildCurve(disc);
    const CRect r = f->GetRect();
    Picture p(r.right + 20, r.bottom + 20);
    f->DoDrawings(&p.dc, r.left, r.top, r.right, r.bottom);
    p.Save(mode ? "stress_map_radius.png" : "stress_map_deflection.png");
  }
}

TEST_F(StressMapTest, EqualRadiiAndFlatDiscsStayFinite) {
  // Every line rises 2 µm, so all radii are equal, about 625000 mm, and the chart's Z range is
  // empty. A step derived from that range alone would be 0.
  auto* disc = NewDisc(30, 12, [](double r, double) { return r / 50.0; });
  auto f = NewFrame<C3DStressMapReserve>(Add(disc));
  f->SetParameter(C3DStressMapReserve::PARAMETER_RADIUS);
  f->BuildCurve(disc);
  ASSERT_TRUE(f->m_pCurve);
  EXPECT_GT(f->m_pCurve->m_dZStep, 0);
  EXPECT_NEAR(RadialLineValues(*disc, TRUE)[3], f->m_pCurve->m_dZStep * f->m_pCurve->At(3, 0) + f->m_pCurve->m_dZOffset,
              1e-6 * RadialLineValues(*disc, TRUE)[3]);
  // This disc is never handed to Add, so the test deletes it itself.
  auto* flat = NewDisc(30, 12, [](double, double) { return 0.0; });
  f->BuildCurve(flat);
  ASSERT_TRUE(f->m_pCurve);
  EXPECT_TRUE(std::isfinite(f->m_pCurve->m_dZStep));
  delete flat;
}

TEST_F(StressMapTest, ArchiveKeepsTheParameter) {
  auto* disc = NewDisc(30, 12, [](double r, double a) { return r / 50.0 * (1 + std::cos(a)); });
  auto f = NewFrame<C3DStressMapReserve>(Add(disc));
  f->m_nParameter = 1;
  const Bytes bytes = Store(f.get());
  auto g = Load<C3DStressMapReserve>(bytes);
  ASSERT_TRUE(g);
  EXPECT_EQ(1, g->m_nParameter);
  EXPECT_EQ(bytes, Store(g.get()));
  Bytes bad = bytes;
  // The patched byte is counted from the end of the archive, so a change in the size of the stored
  // tail moves it and this offset must follow.
  bad[bad.size() - 68] = 5;
  EXPECT_EQ(CArchiveException::badIndex, LoadCause(bad));
}

class WaferStressTest : public StressTest {
 protected:
  // A profile of 201 points over 100 mm (x centred on 0), heights z(x mm) in µm.
  static CKXMatrix16* Profile(const std::function<double(double)>& z) {
    auto* p = new CKXMatrix16(201, 1);
    p->SetMatrixAxesAndLengths(u"mm", u"mm", u"\u00B5m", 100.0, 0, FALSE, 1e-5);
    // Point i lies at -50 + 0.5 i mm, so i = 100 is the centre. Heights are stored as whole steps
    // of 1e-5 µm: 1 µm becomes 100000.
    for (int i = 0; i < 201; ++i) p->At(i, 0) = static_cast<LONG>(std::lround(z(-50.0 + 0.5 * i) / 1e-5));
    // The samples were written directly through At, so the Z range has to be worked out
    // afterwards.
    p->RecomputeZRange();
    return p;
  }
  int AddSeries(std::initializer_list<CKXMatrix16*> profiles) {
    auto* s = new CKXMatrix16Series(0);
    int k = 0;
    for (CKXMatrix16* p : profiles) s->InsertProfile(k++, p);
    return Add(s);
  }
};

TEST_F(WaferStressTest, ProfilesDifferingByACapGiveItsRadiusAndStoneysStress) {
  const double r = 50000.0;  // mm
  std::unique_ptr<CKXMatrix16> before(Profile([](double x) { return 0.3 * x / 100; }));
  // Both profiles share the same tilt, which must cancel out. The cap adds x² / (2r) in mm, times
  // 1000 for µm: 25 µm at x = ±50.
  std::unique_ptr<CKXMatrix16> after(Profile([=](double x) { return 0.3 * x / 100 + x * x / (2 * r) * 1000; }));
  TWaferStress s;
  ASSERT_TRUE(ComputeWaferStress(*before, *after, 1.8e12, 0.5, 0.001, 0.1, s));
  EXPECT_NEAR(50.0 * 50.0 / (2 * r) * 1000, s.dDeflection, 1e-3);  // µm
  EXPECT_NEAR(r, s.dRadius, 0.001 * r);
  EXPECT_NEAR(0.1 * 1.8e12 * 0.5 / 0.001 / (6 * s.dRadius), s.dStress, 1e-9 * s.dStress);
  // the same profile twice, or no film: no radius or no stress, never a division by zero
  ASSERT_TRUE(ComputeWaferStress(*before, *before, 1.8e12, 0.5, 0.001, 1, s));
  EXPECT_EQ(0.0, s.dDeflection);
  EXPECT_EQ(NO_VALUE, s.dRadius);
  EXPECT_EQ(NO_VALUE, s.dStress);
  ASSERT_TRUE(ComputeWaferStress(*before, *after, 1.8e12, 0.5, 0.0, 1, s));
  EXPECT_EQ(NO_VALUE, s.dStress);
}

TEST_F(WaferStressTest, TextLinesFollowTheUnitAndOneProfileShowsNoValue) {
  const int two = AddSeries({Profile([](double) { return 0.0; }), Profile([](double x) { return x * x / 1e5 * 1000; })});
  auto f = NewFrame<CWaferStressReserve>(two, CRect(20, 20, 320, 120));
  ASSERT_FALSE(f->m_Materials.empty());
  EXPECT_EQ(f->m_Materials.front().m_strSubstrateName, f->m_Material.m_strSubstrateName);
  f->m_nUnit = 1;
  // The unit index and its factor are set by hand as a pair: one dyne/cm² is 0.1 Pa, and the text
  // must then end in Pa. Both come before ComputeStress and the rebuilding of the lines.
  f->m_dUnitFactor = 0.1;
  ASSERT_TRUE(f->ComputeStress());
  f->BuildDisplayedValues(FALSE);
  ASSERT_EQ(3, f->m_Descriptors.GetSize());
  const CString stress = f->m_Descriptors[2]->m_strUnit;
  EXPECT_EQ(0, stress.Find(u"Stress : ")) << stress.ToUtf8();
  // The searched text has four characters, so finding it at length - 4 means that it ends the line
  // and occurs nowhere earlier.
  EXPECT_EQ(stress.GetLength() - 4, stress.Find(u" Pa\n")) << stress.ToUtf8();
  EXPECT_EQ(0, f->m_Descriptors[1]->m_strUnit.Find(u"Curvature : "));
  EXPECT_EQ(0, f->m_Descriptors[0]->m_strUnit.Find(u"Deflection : "));
  // reading the substrates again does not double them
  const size_t n = f->m_Materials.size();
  EXPECT_TRUE(f->LoadStressDataFile(FALSE));
  EXPECT_EQ(n, f->m_Materials.size());
  // one profile against itself
  const int one = AddSeries({Profile([](double x) { return x / 100; })});
  auto g = NewFrame<CWaferStressReserve>(one, CRect(20, 20, 320, 120));
  EXPECT_EQ(0.0, g->m_dDeflection);
  // A profile compared with itself has no curvature, hence no stress, and the line shows asterisks
  // in place of a number.
  EXPECT_NE(-1, g->m_Descriptors[2]->m_strUnit.Find(u"*****"));
  // three profiles: not made
  const int three = AddSeries({Profile([](double) { return 0.0; }), Profile([](double) { return 0.0; }),
                               Profile([](double) { return 0.0; })});
  // The last argument is FALSE here so that the test can call InitReserve itself and see it refuse
  // the series.
  auto h = NewFrame<CWaferStressReserve>(three, CRect(20, 20, 320, 120), FALSE);
  EXPECT_FALSE(h->InitReserve());
}

TEST_F(WaferStressTest, ArchiveAndSubstrateRecords) {
  const int two = AddSeries({Profile([](double) { return 0.0; }), Profile([](double x) { return x * x / 1e5 * 1000; })});
  auto f = NewFrame<CWaferStressReserve>(two, CRect(20, 20, 320, 120));
  f->m_dSubstrateThickness = 0.7;
  f->m_nUnit = 2;
  f->m_dUnitFactor = 1e-10;
  ASSERT_TRUE(f->ComputeStress());
  f->BuildDisplayedValues(FALSE);
  const Bytes bytes = Store(f.get());
  auto g = Load<CWaferStressReserve>(bytes);
  ASSERT_TRUE(g);
  EXPECT_EQ(two, g->m_nBankPosition);
  EXPECT_DOUBLE_EQ(0.7, g->m_dSubstrateThickness);
  EXPECT_EQ(2, g->m_nUnit);
  EXPECT_EQ(f->m_Material.m_strSubstrateName, g->m_Material.m_strSubstrateName);
  // the frame's own fields come back as they were (the rich text before them is the text frame's)
  const Bytes again = Store(g.get());
  // The bracket is the substrate record: 8 bytes of value, 4 of string prefix, 2 per character and
  // 64 of padding. For "Si" the record takes 80 bytes and the whole tail 176. The 4-byte prefix
  // holds for names under 255 characters.
  const size_t own = 4 + 8 + 8 + (8 + 4 + 2 * f->m_Material.m_strSubstrateName.GetLength() + 64) + 4 + 8 + 64;
  ASSERT_GE(again.size(), own);
  EXPECT_EQ(Slice(bytes, bytes.size() - own, bytes.size()), Slice(again, again.size() - own, again.size()));
  // the record on its own: value, name, 64 zeros
  CStressData d;
  d.m_strSubstrateName = u"Si";
  d.m_dElasticityConstant = 1.5e12;
  const Bytes rec = StoreWith([&](CArchive& ar) { d.Serialize(ar); });
  // The string part is a marker byte, a two-byte Unicode mark, a length byte and 4 bytes for "Si".
  ASSERT_EQ(8u + 1 + 2 + 1 + 4 + 64, rec.size());
  Bytes copy = rec;
  // The memory file works on the buffer of copy without owning it, so copy must outlive both the
  // file and the archive.
  CMemFile file(copy.data(), static_cast<UINT>(copy.size()));
  CArchive ar(&file, CArchive::load);
  CStressData back;
  back.Serialize(ar);
  EXPECT_EQ(CString(u"Si"), back.m_strSubstrateName);
  EXPECT_EQ(1.5e12, back.m_dElasticityConstant);
}

// Surfaces and series made discs, discs made surfaces, series and profiles, and discs resampled:
// row counts by angle, best sizes, identities, refusals and records.
#include "DiscKernels.h"
#include "DiscMatrix.h"
#include "DiscOperators.h"
#include "SeriesKernels.h"
#include "pair_fixture.h"

using namespace op_test;

namespace {

// These ids must agree with the command table of the operator catalogue, where each belongs to one
// family of studiables: 33259 to matrices, 33242 to profile series, the other four to discs.
constexpr UINT ID_SURFACE_TO_DISC = 33259;
constexpr UINT ID_DISC_TO_SURFACE = 33239;
constexpr UINT ID_DISC_TO_SERIES = 33240;
constexpr UINT ID_SERIES_TO_DISC = 33242;
constexpr UINT ID_DISC_RESAMPLING = 33261;
constexpr UINT ID_PROFILE_FROM_DISC = 33262;

// A meridian disc of diameters: nx radii from -R to R (mm), ny angles of dStep degrees.
CDiscMatrix* MakeDisc(int nx, int ny, double dRadius, double dStep, const std::function<double(int, int)>& f) {
  auto* d = new CDiscMatrix(nx, ny);
  for (SHORT axis : {AXIS_X, AXIS_Z}) {
    d->SetStepUnit(axis, u"mm");
    d->SetLengthUnit(axis, u"mm");
  }
  // The step divides by nx - 1, so the first sample lies at -R and the last at +R, and nx must be
  // above 1. With 1001 samples and R = 5 the step is 0.01 mm.
  d->SetStep(AXIS_X, 2.0 * dRadius / (nx - 1));
  d->SetAxisOffset(AXIS_X, -dRadius);
  // One count is 1e-6 mm, a thousandth of a micrometre. f is therefore in micrometres and is
  // multiplied by 1000 below: 2.5 becomes 2500 counts.
  d->SetStep(AXIS_Z, 1e-6);
  // Degrees along Y and a length along X are what make this a disc of meridians. With the two
  // units swapped, the same matrix counts as STUDIABLE_DISC_2.
  d->SetStepUnit(AXIS_Y, u"°");
  d->SetLengthUnit(AXIS_Y, u"°");
  d->SetUnitRatio(AXIS_Y, 1.0);
  d->SetStep(AXIS_Y, dStep);
  for (int y = 0; y < ny; ++y)
    for (int x = 0; x < nx; ++x) d->At(x, y) = static_cast<LONG>(std::lround(f(x, y) * 1000.0));
  // The samples were written straight into the matrix, so the height range is computed once all of
  // them are in place.
  d->RecomputeZRange();
  d->SetName(u"D");
  return d;
}

}  // namespace

class DiscOperatorTest : public PairOperatorTest {
 protected:
  void AnswerAngle(double dAngle) {
    // The angle is captured by value because the script runs later, after this function has
    // returned.
    m_host.m_script = [=](COperatorDialogRecord& r) {
      dynamic_cast<CGetValueDialogRecord&>(r).m_dValue = dAngle;
      return TRUE;
    };
  }
};

TEST_F(DiscOperatorTest, SurfaceToDiscRowsFollowTheAngle) {
  CKXObject* surface = MakeSurface(256, 256, [](int x, int) { return 0.01 * x; }, u"S");
  AddSource(surface);
  struct Case {
    double dTyped;
    int nRows;
    double dStored;
  };
  // Rows cover half a turn, since each one is a whole diameter: 180 / 45 gives 4, 180 / 7 gives 25
  // with the fraction dropped, and 0.05 is first raised to 0.1, which gives 1800.
  for (const Case& c : {Case{45.0, 4, 45.0}, Case{7.0, 25, 7.0}, Case{0.05, 1800, 0.1}}) {
    SCOPED_TRACE(c.dTyped);
    // Each pass selects the surface again, so that the command starts from it and not from a disc
    // made in an earlier pass.
    m_doc->m_pCurrentStudiable = surface;
    AnswerAngle(c.dTyped);
    const auto out = RunCommand(ID_SURFACE_TO_DISC);
    ASSERT_EQ(out.size(), 1u);
    auto* d = dynamic_cast<CDiscMatrix*>(out[0]);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->GetStudiableType(), STUDIABLE_DISC);
    EXPECT_EQ(d->GetNx(), 256);
    EXPECT_EQ(d->GetNy(), c.nRows);
    EXPECT_EQ(d->GetName(), CString(u"S > SurfaceToDisc"));
    // The offset puts radius 0 in the middle of the row, so negative and positive radii are the
    // two halves of a diameter.
    EXPECT_NEAR(d->GetAxisOffset(AXIS_X), -d->GetXExtent() / 2.0, 1e-12);
    EXPECT_DOUBLE_EQ(d->m_dYStep, c.dStored);
    // The surface rises 0.01 µm per column, so a row along X spans 255 * 0.01 = 2.55 µm. The other
    // angles give other rows at index 2, so the heights are checked for 45 degrees alone.
    if (c.nRows == 4) {
      // Row 0 runs right to left along X; row 2, at 90 degrees, along Y where the surface is flat.
      EXPECT_NEAR(HeightUm(*d, 255, 0) - HeightUm(*d, 0, 0), -2.55, 0.05);
      EXPECT_NEAR(HeightUm(*d, 255, 2) - HeightUm(*d, 0, 2), 0.0, 0.02);
    }
  }
  // Stored angles out of range or no number.
  CSurfaceToDiscOperator op;
  struct Stored {
    double d, expected;
  };
  // Finite angles are held between 0.1 and 90. Infinity is not treated as a large angle and cut to
  // 90; like NaN, it gives the default 45.
  for (const Stored& s : {Stored{100.0, 90.0}, Stored{0.0, 0.1}, Stored{std::nan(""), 45.0}, Stored{INFINITY, 45.0}}) {
    op.m_dRotationAngle = s.d;
    EXPECT_EQ(op.UsableAngle(), s.expected) << s.d;
  }
}

TEST_F(DiscOperatorTest, SeriesToDiscToSeriesGivesTheSeriesBack) {
  auto* series = new CKXMatrix16Series(6);
  // Each member has its own slope, so members that came back in another order would not pass the
  // height check below.
  for (int i = 0; i < 6; ++i) series->SetMember(i, MakeProfile(41, [i](int x) { return 0.1 * x * (i + 1); }));
  series->m_strSeriesStepUnit = u"°";
  series->m_strSeriesLengthUnit = u"°";
  series->m_dSeriesRatio = 1.0;
  // Six members 30 degrees apart cover the half turn that a disc of diameters needs.
  series->m_dSeriesStep = 30.0;
  series->UpdateReferenceMember();
  series->SetName(u"T");
  AddSource(series);
  ASSERT_TRUE(IsPolarSeries(series));
  const auto discs = RunCommand(ID_SERIES_TO_DISC);
  ASSERT_EQ(discs.size(), 1u);
  auto* d = dynamic_cast<CDiscMatrix*>(discs[0]);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->GetName(), CString(u"T > Series converted to Meridians of Disc"));
  // The disc becomes the current studiable, so the way back starts from the result of the way
  // there.
  m_doc->m_pCurrentStudiable = d;
  const auto back = RunCommand(ID_DISC_TO_SERIES);
  ASSERT_EQ(back.size(), 1u);
  auto* s = dynamic_cast<CKXMatrix16Series*>(back[0]);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->GetMemberArraySize(), 6);
  // Heights are taken relative to the first point, so a constant shift of a profile does not
  // count. Member 2, for example, must rise by 0.1 * 40 * 3 = 12 µm over its length.
  for (int i = 0; i < 6; ++i)
    for (int x = 0; x < 41; ++x)
      ASSERT_NEAR(HeightUm(*s->GetMember(i), x, 0) - HeightUm(*s->GetMember(i), 0, 0), 0.1 * x * (i + 1), 1e-3) << i;
  // A series that is not polar makes no disc.
  auto* flat = new CKXMatrix16Series(2);
  // This series is given no degree unit for its step, unlike the one above, and so it is not
  // polar.
  for (int i = 0; i < 2; ++i) flat->SetMember(i, MakeProfile(10, Rough));
  flat->UpdateReferenceMember();
  AddSource(flat);
  EXPECT_TRUE(RunCommand(ID_SERIES_TO_DISC).empty());
}

TEST_F(DiscOperatorTest, DiscToSurfaceByBestSizeWithinItsBounds) {
  struct Case {
    double dRadius, dStep;
    int nSide;
  };
  // The side is the diameter divided by the radial step, held between 16 and 5000: 10 / 0.01 gives
  // 1000, 0.1 / 0.01 = 10 is raised to 16, and 80 / 0.01 = 8000 is cut to 5000.
  for (const Case& c : {Case{5.0, 0.01, 1000}, Case{0.05, 0.01, 16}, Case{40.0, 0.01, 5000}})
    EXPECT_EQ(CDiscToSurfaceOperator::BestSide(c.dRadius, c.dStep), c.nSide) << c.dRadius;
  // A step of 0 has no quotient and gives the lower bound.
  EXPECT_EQ(CDiscToSurfaceOperator::BestSide(1.0, 0.0), 16);

  // Outer radius 5 mm, radial step 0.01 mm; heights grow with the radius.
  AddSource(MakeDisc(1001, 18, 5.0, 10.0, [](int x, int) { return std::abs(x - 500) * 0.01; }));
  m_host.m_script = [](COperatorDialogRecord& r) {
    dynamic_cast<CDiscToSurfaceDialogRecord&>(r).m_bUseBestSize = TRUE;
    return TRUE;
  };
  const auto out = RunCommand(ID_DISC_TO_SURFACE);
  ASSERT_EQ(out.size(), 1u);
  auto* s = static_cast<CKXMatrix16*>(out[0]);
  EXPECT_EQ(s->GetName(), CString(u"D > Meridians of Disc converted to a Surface"));
  ASSERT_EQ(s->GetNx(), 1000);
  ASSERT_EQ(s->GetNy(), 1000);
  // A cone: the centre lowest, a point at half the radius half-way up; the corners are outside.
  ASSERT_NE(s->GetMask(), nullptr);
  EXPECT_FALSE(s->GetMask()->IsMeasured(0, 0));
  // A pixel is 10 mm / 1000 = 0.01 mm wide, so 250 pixels from the centre is a radius of 2.5 mm,
  // where the cone is 2.5 µm high. One point is taken along each axis, so an error in the angle or
  // in one direction shows.
  EXPECT_NEAR(HeightUm(*s, 750, 500) - HeightUm(*s, 500, 500), 2.5, 0.05);
  EXPECT_NEAR(HeightUm(*s, 500, 250) - HeightUm(*s, 500, 500), 2.5, 0.05);
}

TEST_F(DiscOperatorTest, ADiscOfParallelsIsRefused) {
  // The angle along X and the length along Y.
  auto* d = MakeDisc(20, 10, 1.0, 10.0, [](int, int) { return 0.0; });
  // Swapping the units is enough to change the kind of disc; the samples stay as they are.
  d->SetStepUnit(AXIS_X, u"°");
  d->SetLengthUnit(AXIS_X, u"°");
  d->SetStepUnit(AXIS_Y, u"mm");
  d->SetLengthUnit(AXIS_Y, u"mm");
  ASSERT_EQ(d->GetStudiableType(), STUDIABLE_DISC_2);
  AddSource(d);
  m_host.m_script = nullptr;
  for (UINT nCommand : {ID_DISC_TO_SURFACE, ID_DISC_TO_SERIES, ID_PROFILE_FROM_DISC}) {
    SCOPED_TRACE(nCommand);
    EXPECT_TRUE(RunCommand(nCommand).empty());
  }
  // The bank still holds just the source, so none of the three refused commands left a result
  // behind.
  EXPECT_EQ(m_doc->m_Bank.GetCount(), 1);
  // A surface given to the disc-to-series operator says it is no disc.
  CDiscToSeriesOperator op(static_cast<UINT>(AddSource(MakeSurface(5, 5, [](int, int) { return 0.0; }))));
  // The operator is made directly with the surface's id, because the catalogue offers this command
  // for discs only and would not create it for a surface.
  op.BindDocument(m_doc.get());
  EXPECT_FALSE(op.InitOperator(FALSE));
  // The check comes first because back() on an empty list is undefined.
  ASSERT_FALSE(s_boxes.empty());
  EXPECT_EQ(s_boxes.back(), CString(u"The selected studiable isn't a disc !"));
}

TEST_F(DiscOperatorTest, ResamplingAndTheProfileAtAnAngle) {
  // Row y starts at height y and rises by 0.01 µm per sample; 36 rows of 5 degrees make the half
  // turn.
  AddSource(MakeDisc(101, 36, 1.0, 5.0, [](int x, int y) { return 0.01 * x + y; }));
  // Both choices keep the disc's own sizes.
  m_host.m_script = [](COperatorDialogRecord& r) {
    auto& rec = dynamic_cast<CDiscResamplingDialogRecord&>(r);
    rec.m_bKeepRho = TRUE, rec.m_bKeepTheta = TRUE;
    return TRUE;
  };
  auto out = RunCommand(ID_DISC_RESAMPLING);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(static_cast<CKXMatrix16*>(out[0])->GetNx(), 101);
  EXPECT_EQ(static_cast<CKXMatrix16*>(out[0])->GetNy(), 36);
  // The source disc, id 1, is selected again so that the second resampling starts from it and not
  // from the first result.
  m_doc->m_pCurrentStudiable = m_doc->m_Bank.FindStudiableById(1);
  m_host.m_script = [](COperatorDialogRecord& r) {
    auto& rec = dynamic_cast<CDiscResamplingDialogRecord&>(r);
    rec.m_bKeepRho = FALSE, rec.m_nRhoSize = 51, rec.m_bKeepTheta = FALSE, rec.m_nThetaSize = 18;
    return TRUE;
  };
  out = RunCommand(ID_DISC_RESAMPLING);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(static_cast<CKXMatrix16*>(out[0])->GetNx(), 51);
  EXPECT_EQ(static_cast<CKXMatrix16*>(out[0])->GetNy(), 18);
  // Sizes from a damaged record fail the run before anything is allocated.
  auto* op = OperatorOf<CDiscResamplingOperator>(3);
  // Item 3 is the second resampled disc: the source took id 1 and the first result id 2.
  ASSERT_NE(op, nullptr);
  op->m_nRhoSize = -5;
  EXPECT_FALSE(op->RunOperator());

  m_doc->m_pCurrentStudiable = m_doc->m_Bank.FindStudiableById(1);
  m_host.m_script = [](COperatorDialogRecord& r) {
    dynamic_cast<CProfileFromDiscDialogRecord&>(r).m_dTheta = 51.0;  // the row at 50 degrees
    return TRUE;
  };
  out = RunCommand(ID_PROFILE_FROM_DISC);
  ASSERT_EQ(out.size(), 1u);
  auto* p = static_cast<CKXMatrix16*>(out[0]);
  EXPECT_EQ(p->GetNy(), 1);
  // Along any row the height grows by 0.01 * 100 = 1 µm from the first sample to the last.
  EXPECT_NEAR(HeightUm(*p, 100, 0) - HeightUm(*p, 0, 0), 1.0, 1e-3);
  // Angles beyond the disc are brought back inside: diameters cover twice the rows' extent.
  COpProfileExtFromDisc clamp(1);
  clamp.BindDocument(m_doc.get());
  clamp.m_dTheta = 1000.0;
  ASSERT_TRUE(clamp.InitOperator(FALSE));
  // The last of the 36 rows lies at 35 * 5 = 175 degrees, and the limit is twice that, 350.
  // InitOperator writes the corrected angle back into the member, which is why it can be read
  // here.
  EXPECT_DOUBLE_EQ(clamp.m_dTheta, 2 * 35 * 5.0);
  clamp.m_dTheta = -3.0;
  ASSERT_TRUE(clamp.InitOperator(FALSE));
  EXPECT_DOUBLE_EQ(clamp.m_dTheta, 0.0);
}

TEST_F(DiscOperatorTest, RecordsOfEverySchema) {
  // Schema 1 stores a single value before the zeros; schema 2 adds the best-size flag and the
  // side. Records without them must read as best size chosen and side 0.
  for (unsigned nSchema : {1u, 2u}) {
    SCOPED_TRACE(nSchema);
    auto bytes = OperatorRecord<CDiscToSurfaceOperator>(nSchema, {1}, [&](CArchive& ar) {
      ar << LONG(0);
      if (nSchema > 1) ar << LONG(0) << LONG(640);
      model_archive::WriteZeros(ar, 64);
    });
    auto op = ReadOperator<CDiscToSurfaceOperator>(bytes, m_doc.get());
    ASSERT_NE(op, nullptr);
    EXPECT_FALSE(op->m_bInterpolated);
    EXPECT_EQ(op->m_bUseBestSize, nSchema == 1);
    EXPECT_EQ(op->m_nSide, nSchema == 1 ? 0 : 640);
    // Written again, the operator takes the current schema, and the side must survive that,
    // including the 0 of an old record.
    auto again = ReadOperator<CDiscToSurfaceOperator>(WriteOperator(*op), m_doc.get());
    EXPECT_EQ(again->m_nSide, op->m_nSide);
  }
  for (unsigned nSchema : {1u, 2u}) {
    auto bytes = OperatorRecord<COpProfileExtFromDisc>(nSchema, {1}, [&](CArchive& ar) {
      // The angle exists from schema 2 on; an older record reads as angle 0.
      if (nSchema > 1) ar << 33.0;
      model_archive::WriteZeros(ar, 64);
    });
    auto op = ReadOperator<COpProfileExtFromDisc>(bytes, m_doc.get());
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(op->m_dTheta, nSchema > 1 ? 33.0 : 0.0);
  }
  // These two operators have one schema each, so a round trip through the current writer takes the
  // place of hand-made bytes. The values differ from one another, so swapped fields would show.
  CSurfaceToDiscOperator s2d;
  s2d.m_dRotationAngle = 12.5;
  s2d.m_aInputIds.Add(1);
  EXPECT_EQ(ReadOperator<CSurfaceToDiscOperator>(WriteOperator(s2d), m_doc.get())->m_dRotationAngle, 12.5);
  CDiscResamplingOperator res;
  res.m_bThetaSizeModified = TRUE, res.m_nThetaSize = 72, res.m_nRhoSize = 300;
  res.m_aInputIds.Add(1);
  auto r = ReadOperator<CDiscResamplingOperator>(WriteOperator(res), m_doc.get());
  EXPECT_TRUE(r->m_bThetaSizeModified);
  EXPECT_EQ(r->m_nThetaSize, 72);
  EXPECT_EQ(r->m_nRhoSize, 300);
}

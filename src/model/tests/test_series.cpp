// Series of studiables: members, reference member, Z steps, pointwise statistics and archive form.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "KXMatrix16Series.h"
#include "UnitNormalisation.h"
#include "Units.h"
#include "objects_fixture.h"

using namespace objects_test;

namespace {

// A matrix of nx by ny points whose samples repeat the given ones; Z step 1 nm, Z lengths in nm.
CKXMatrix16* Member(int nx, int ny, std::vector<LONG> samples, double dXStep = 1.0) {
  // The samples repeat in storage order, so {1, 2} gives 1 at even and 2 at odd positions. The
  // list must not be empty, as its size is the divisor of the index. The caller owns the result
  // until a series accepts it.
  auto* p = new CKXMatrix16(nx, ny);
  for (size_t k = 0; k < p->GetSampleCount(); ++k) p->GetSamples()[k] = samples[k % samples.size()];
  p->m_dXStep = dXStep;
  p->m_dZStep = 1.0;
  p->m_strZStepUnit = u"nm";
  p->m_strZLengthUnit = u"nm";
  p->m_dZRatio = 1.0;
  // Has to come after the samples are written: they go in through a plain pointer, which cannot
  // update the stored range, and the series picks its reference member by that range.
  p->RecomputeZRange();
  return p;
}

// The height of sample (i, j) in millimetres.
double HeightMm(const CKXMatrix16& m, int i, int j) {
  // Step and offset have units of their own, the step unit and the Z length unit, so each is
  // converted separately. A sample of 30 with a step of 0.004 µm and an offset of 0.001 mm lies at
  // 0.00012 + 0.001 = 0.00112 mm.
  return m.At(i, j) * m.GetStepMm(AXIS_Z) + m.m_dZOffset * UnitToMillimetreFactor(m.m_strZLengthUnit);
}

}  // namespace

TEST(Series, KindIconAndAxisAnswers) {
  // Without members there is nothing to ask about X, hence -1, 0 and an empty name. The series
  // axis belongs to the series itself and has its default name "T" from the start.
  CKXMatrix16Series empty;
  EXPECT_EQ(empty.GetStudiableType(), STUDIABLE_NONE);
  EXPECT_EQ(empty.GetIconID(), 561u);
  EXPECT_EQ(empty.GetNx(), -1);
  EXPECT_EQ(empty.GetXExtent(), 0.0);
  EXPECT_EQ(empty.GetAxisName(AXIS_X), CString());
  EXPECT_EQ(empty.GetAxisName(AXIS_SERIES), CString(u"T"));

  CKXMatrix16Series profiles;
  ASSERT_TRUE(profiles.InsertProfile(0, Member(10, 1, {1, 2}, 0.5)));
  EXPECT_EQ(profiles.GetStudiableType(), STUDIABLE_PROFILE_SERIES);
  EXPECT_EQ(profiles.GetIconID(), 838u);
  profiles.m_dSeriesStep = 3.0;
  profiles.m_dSeriesRatio = 2.0;
  profiles.m_strSeriesStepUnit = u"\u00B5m";
  EXPECT_EQ(profiles.GetStep(AXIS_SERIES), 3.0);
  EXPECT_EQ(profiles.GetStep(AXIS_X), 0.5);
  // The ratio divides the step: 3.0 / 2.0 = 1.5. The step in millimetres below comes from the step
  // unit alone, 3 µm = 0.003 mm.
  EXPECT_EQ(profiles.GetStepInLengthUnits(AXIS_SERIES), 1.5);
  EXPECT_DOUBLE_EQ(profiles.GetStepMm(AXIS_SERIES), 0.003);
  EXPECT_EQ(profiles.GetNx(), 10);
  EXPECT_EQ(profiles.YIndexFromFraction(0.7), 0);

  CKXMatrix16Series surfaces;
  ASSERT_TRUE(surfaces.InsertProfile(0, Member(4, 50, {1, 2})));
  EXPECT_EQ(surfaces.GetStudiableType(), STUDIABLE_SURFACE_SERIES);
  EXPECT_EQ(surfaces.GetIconID(), 870u);
  // The fraction is scaled by the row count, 0.5 * 50 = 25, and held to the last row, 49, when it
  // is above the range. A profile has one row, so 0.7 gave 0 above.
  EXPECT_EQ(surfaces.YIndexFromFraction(0.5), 25);
  EXPECT_EQ(surfaces.YIndexFromFraction(2.0), 49);
}

TEST(Series, ReferenceIsTheLargestZRangeInMillimetres) {
  CKXMatrix16Series s;
  s.InsertProfile(0, Member(8, 1, {0, 10}));
  s.InsertProfile(1, Member(8, 1, {0, 30}));
  s.InsertProfile(2, Member(8, 1, {5, 35}));  // the same range as member 1: the earlier one stays
  EXPECT_EQ(s.GetReferenceMember(), s.GetMember(1));

  // A smaller sample range with a larger Z step in mm wins.
  CKXMatrix16* pCoarse = Member(8, 1, {0, 20});
  s.InsertProfile(3, pCoarse);
  // The step is changed after the insertion, which still saw 1 nm, so the reference has to be
  // updated by hand. The range is then 20 * 2 nm = 40 nm against the 30 nm of member 1.
  pCoarse->m_dZStep = 0.002;  // µm
  pCoarse->m_strZStepUnit = u"\u00B5m";
  s.UpdateReferenceMember();
  EXPECT_EQ(s.GetReferenceMember(), pCoarse);
}

TEST(Series, InsertRemoveAndCompatibility) {
  CKXMatrix16Series s;
  // The ranges are 10, 9 and 8 steps. The first member is thus the reference, and once it is
  // removed at the end the next one, with 9, takes its place.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(s.InsertProfile(i, Member(8, 1, {i, 10})));
  CKXMatrix16* pLate = Member(8, 1, {1, 2});
  // Inserting beyond the end widens the series to index + 1 slots. The slots between stay null and
  // are included in the member count.
  ASSERT_TRUE(s.InsertProfile(5, pLate));
  EXPECT_EQ(s.m_nMemberCount, 6);
  EXPECT_EQ(s.GetMember(3), nullptr);
  EXPECT_EQ(s.GetMember(4), nullptr);
  EXPECT_EQ(s.GetMember(5), pLate);
  EXPECT_EQ(s.GetItemClamped(100), pLate);
  EXPECT_EQ(s.GetItemClamped(-1), nullptr);

  // A refused matrix stays with the caller, which is why these are held by smart pointers, unlike
  // the accepted ones. A different X step or point count is refused, and so is a matching matrix
  // at a negative index.
  std::unique_ptr<CKXMatrix16> pOtherStep(Member(8, 1, {1}, 2.0));
  std::unique_ptr<CKXMatrix16> pOtherNx(Member(9, 1, {1}));
  EXPECT_FALSE(s.InsertProfile(1, pOtherStep.get()));
  EXPECT_FALSE(s.InsertProfile(1, pOtherNx.get()));
  std::unique_ptr<CKXMatrix16> pFine(Member(8, 1, {1}));
  EXPECT_FALSE(s.InsertProfile(-1, pFine.get()));
  EXPECT_FALSE(s.InsertProfile(0, nullptr));
  EXPECT_EQ(s.m_nMemberCount, 6);

  // Closing the two gaps moves the late member from slot 5 to slot 3.
  s.RemoveNullMembers();
  EXPECT_EQ(s.m_nMemberCount, 4);
  EXPECT_EQ(s.GetMember(3), pLate);

  // Ownership goes back to the caller and the later members move down one slot. An index equal to
  // the new count yields null.
  std::unique_ptr<CKXMatrix16> pTaken(s.RemoveProfile(0));
  ASSERT_NE(pTaken, nullptr);
  EXPECT_EQ(s.m_nMemberCount, 3);
  EXPECT_EQ(s.RemoveProfile(3), nullptr);
  EXPECT_EQ(s.GetReferenceMember(), s.GetMember(0));  // the removed member was the reference
}

TEST(Series, ZRangeAndSummary) {
  CKXMatrix16Series s;
  CKXMatrix16* a = Member(8, 1, {-4, 10});
  CKXMatrix16* b = Member(8, 1, {2, 25});
  a->m_dXOffset = b->m_dXOffset = 1.5;
  a->m_bXAbsolute = b->m_bXAbsolute = 1;
  a->m_bZAbsolute = 1;
  s.InsertProfile(0, a);
  s.InsertProfile(1, b);
  // The global range spans both members, -4 from the first and 25 from the second, and the summary
  // receives it together with the shared X offset. The Z absolute flag that is set on the first
  // member alone does not reach the summary.
  s.UpdateSummaryMatrix();
  CKXMatrix16* pSummary = s.GetSummaryMatrix();
  ASSERT_NE(pSummary, nullptr);
  EXPECT_EQ(s.m_nGlobalZMin, -4);
  EXPECT_EQ(s.m_nGlobalZMax, 25);
  EXPECT_EQ(pSummary->m_zMin, -4);
  EXPECT_EQ(pSummary->m_zMax, 25);
  EXPECT_EQ(pSummary->m_dXOffset, 1.5);
  EXPECT_EQ(pSummary->m_bYAbsolute, 1);
  EXPECT_EQ(pSummary->m_bZAbsolute, 0);
  EXPECT_EQ(s.GetMembersZMin(), -4);
  EXPECT_EQ(s.GetMembersZMax(), 25);

  // With the flag off the stored range stays.
  s.m_bZRangeFromMembers = 0;
  // A recomputation from the members would bring back -4, so the value -100 shows that they were
  // not consulted.
  s.m_nGlobalZMin = -100;
  s.RecomputeZRange();
  EXPECT_EQ(s.m_nGlobalZMin, -100);
}

TEST(Series, MinMaxMeanSkipNonMeasuredPoints) {
  CKXMatrix16Series s;
  CKXMatrix16* m0 = Member(8, 1, {10, 12});
  CKXMatrix16* m1 = Member(8, 1, {20});
  CKXMatrix16* m2 = Member(8, 1, {60});
  for (CKXMatrix16* m : {m0, m1, m2}) {
    m->NewMask();
    m->GetMask()->Fill(MASK_MEASURED);
    m->GetMask()->Cell(7, 0) = MASK_NOT_MEASURED;  // measured by nobody
  }
  m2->GetMask()->Cell(2, 0) = MASK_NOT_MEASURED;  // measured by two
  // The first call, with FALSE, has to ignore this offset and the second has to count it.
  m1->m_dZOffset = 5.0;                           // nm: 5 steps
  s.InsertProfile(0, m0);
  s.InsertProfile(1, m1);
  s.InsertProfile(2, m2);

  // One output starts with an old matrix and two with null, so the call meets both kinds.
  CKXMatrix16 *pMin = new CKXMatrix16(1, 1), *pMax = nullptr, *pMean = nullptr;
  s.ComputeMinMaxMeanMatrices(&pMin, &pMax, &pMean, FALSE);
  std::unique_ptr<CKXMatrix16> a(pMin), b(pMax), c(pMean);
  ASSERT_TRUE(pMin && pMax && pMean);
  EXPECT_EQ(pMin->At(0, 0), 10);
  EXPECT_EQ(pMax->At(0, 0), 60);
  // (10 + 20 + 60) / 3 = 30. At point 2 the third member is not measured and drops out of sum and
  // divisor alike: (10 + 20) / 2 = 15.
  EXPECT_EQ(pMean->At(0, 0), 30);
  EXPECT_EQ(pMean->At(2, 0), 15);
  for (CKXMatrix16* p : {pMin, pMax, pMean}) {
    ASSERT_NE(p->GetMask(), nullptr);
    EXPECT_EQ(p->GetMask()->Cell(7, 0), MASK_NOT_MEASURED);
    EXPECT_EQ(p->GetMask()->Cell(2, 0), MASK_MEASURED);
    EXPECT_EQ(p->m_dZOffset, 0.0);
  }
  EXPECT_EQ(s.m_nGlobalZMin, 10);
  EXPECT_EQ(s.m_nGlobalZMax, 60);

  // With the offsets the second member counts 5 steps higher. The outputs' old matrices are
  // deleted by the call.
  a.release();
  // The smart pointers must let go before the call. They would otherwise still own matrices that
  // the call deletes, and the resets below would delete them a second time.
  b.release();
  c.release();
  s.ComputeMinMaxMeanMatrices(&pMin, &pMax, &pMean, TRUE);
  a.reset(pMin);
  b.reset(pMax);
  c.reset(pMean);
  // The second member now counts as 25. (10 + 25 + 60) / 3 is 31.67 and (10 + 25) / 2 is 17.5; the
  // fractions are dropped, not rounded.
  EXPECT_EQ(pMean->At(0, 0), 31);
  EXPECT_EQ(pMean->At(2, 0), 17);

  // Without any mask the outputs carry none.
  CKXMatrix16Series plain;
  plain.InsertProfile(0, Member(8, 1, {1, 2}));
  plain.InsertProfile(1, Member(8, 1, {3, 8}));
  a.release();
  b.release();
  c.release();
  plain.ComputeMinMaxMeanMatrices(&pMin, &pMax, &pMean, FALSE);
  a.reset(pMin);
  b.reset(pMax);
  c.reset(pMean);
  EXPECT_EQ(pMean->GetMask(), nullptr);
  EXPECT_EQ(pMean->At(1, 0), 5);
}

TEST(Series, HarmoniseZStepsRequantisesEveryRowAndConvertsTheOffset) {
  CKXMatrix16Series s;
  // Its range of 1000 nm is the widest: the second member spans 35 steps of 4 nm, 140 nm, and the
  // third is flat. The others are therefore brought to this member's step and units.
  CKXMatrix16* r = Member(2, 2, {0, 1000});  // 1 nm steps, heights in nm
  CKXMatrix16* m = Member(2, 2, {10, 20, 30, -5});
  m->m_dZStep = 0.004;  // 4 nm in µm, heights in mm
  m->m_strZStepUnit = u"\u00B5m";
  m->m_strZLengthUnit = u"mm";
  m->m_dZRatio = 1000.0;
  m->m_dZOffset = 0.001;  // mm
  CKXMatrix16* n = Member(2, 2, {7});
  n->m_dZStep = 0.001;  // 1 nm, written in µm
  n->m_strZStepUnit = u"\u00B5m";
  n->m_strZLengthUnit = u"mm";
  n->m_dZOffset = 0.002;

  // Taken before the insertion, which rewrites the samples, step and offset of the member in
  // place.
  const CKXMatrix16 before(*m);
  s.InsertProfile(0, r);
  s.InsertProfile(1, m);
  s.InsertProfile(2, n);
  ASSERT_EQ(s.GetReferenceMember(), r);

  EXPECT_EQ(m->m_strZStepUnit, CString(u"nm"));
  EXPECT_EQ(m->m_strZLengthUnit, CString(u"nm"));
  EXPECT_EQ(m->m_dZStep, 1.0);
  EXPECT_EQ(m->m_dZRatio, 1.0);
  for (int j = 0; j < 2; ++j)
    for (int i = 0; i < 2; ++i) EXPECT_NEAR(HeightMm(*m, i, j), HeightMm(before, i, j), 1e-12) << i << "," << j;
  // One step of 4 nm becomes four of 1 nm, so 30 turns into 120 and the lowest sample, -5, into
  // -20. This sample lies in the second row, which shows that the conversion goes past the first.
  EXPECT_EQ(m->At(0, 1), 120);
  EXPECT_EQ(m->m_zMin, -20);
  EXPECT_EQ(m->m_zMax, 120);
  EXPECT_DOUBLE_EQ(m->m_dZOffset, 1000.0);

  // The same step in mm under another unit: units taken over, samples kept, offset converted.
  EXPECT_EQ(n->At(1, 1), 7);
  EXPECT_EQ(n->m_strZStepUnit, CString(u"nm"));
  EXPECT_DOUBLE_EQ(n->m_dZOffset, 2000.0);
}

TEST(Series, EqualityAndCopies) {
  CKXMatrix16Series a;
  a.InsertProfile(0, Member(8, 1, {1, 2}));
  a.InsertProfile(1, Member(8, 1, {3, 4}));
  a.m_strSeriesAxisName = u"Time";
  a.m_dSeriesOffset = 4.0;
  a.m_bSeriesAbsolute = 1;
  // The members are cloned, so a later change to a sample of the copy leaves the source alone.
  CKXMatrix16Series b(a);
  EXPECT_TRUE(a.IsEqual(&b));
  EXPECT_NE(b.GetMember(0), a.GetMember(0));
  EXPECT_EQ(b.m_strSeriesAxisName, CString(u"Time"));
  EXPECT_EQ(b.m_dSeriesOffset, 4.0);
  EXPECT_EQ(b.GetSummaryMatrix(), nullptr);

  b.m_strSeriesAxisName = u"Other";  // names are not compared
  EXPECT_TRUE(a.IsEqual(&b));
  b.m_dSeriesRatio = 2.0;
  EXPECT_FALSE(a.IsEqual(&b));
  // Put back so that the next difference comes from the sample alone.
  b.m_dSeriesRatio = 1.0;
  b.GetMember(1)->At(0, 0) = 99;
  EXPECT_FALSE(a.IsEqual(&b));
  // Two series without members do not count as equal.
  EXPECT_FALSE(CKXMatrix16Series().IsEqual(&*std::make_unique<CKXMatrix16Series>()));

  CKXMatrix16Series target;
  // The series axis fields and the members are left out of this copy, so the target keeps its
  // defaults although the source has its own name and offset.
  CopyStudiableInfoToSeries(a, target);
  EXPECT_EQ(target.m_strSeriesAxisName, CString(u"T"));
  EXPECT_EQ(target.m_dSeriesOffset, 0.0);
  EXPECT_EQ(target.m_nMemberCount, 0);

  a.m_strSeriesStepUnit = u"\u00B5m";
  a.m_dSeriesStep = 2.0;
  // Two members lie one step apart, so the length is 1 * 2 µm = 0.002 mm.
  EXPECT_DOUBLE_EQ(GetSeriesLengthMm(a), 0.002);
}

TEST(Series, UnitSystemConversionKeepsTheSeriesOffsetInPlace) {
  CUnitNormalisationPause pause;
  CKXMatrix16Series s;
  s.InsertProfile(0, Member(8, 1, {1, 2}));
  s.m_strSeriesStepUnit = u"mm";
  s.m_strSeriesLengthUnit = u"mm";
  s.m_dSeriesStep = 2.54;
  s.m_dSeriesOffset = 25.4;  // mm
  // Step and offset are both rescaled, 2.54 / 25.4 = 0.1 and 25.4 / 25.4 = 1, and the members are
  // converted along with the series.
  s.ConvertToImperial(CurrentComputationContext());
  EXPECT_EQ(s.m_strSeriesStepUnit, CString(u"in"));
  EXPECT_DOUBLE_EQ(s.m_dSeriesStep, 0.1);
  EXPECT_DOUBLE_EQ(s.m_dSeriesOffset, 1.0);  // still the same position
  EXPECT_EQ(s.GetMember(0)->m_strZStepUnit, CString(u"\u00B5in"));

  s.ConvertToMetric(CurrentComputationContext());
  EXPECT_EQ(s.m_strSeriesLengthUnit, CString(u"mm"));
  EXPECT_DOUBLE_EQ(s.m_dSeriesStep, 2.54);
  EXPECT_DOUBLE_EQ(s.m_dSeriesOffset, 25.4);
  EXPECT_EQ(s.GetMember(0)->m_strZStepUnit, CString(u"nm"));
}

// ---- archive form ----

namespace {

// The CKXObject part of a studiable that has only a name, as schema 14 writes it.
B& ObjectPart(B& b, const char16_t* pszName) {
  // Appends to the given buffer and returns it, so that callers can go on chaining. The order and
  // width of the fields are the format itself, since the result is compared byte for byte and also
  // fed to the loader.
  return b.wide(pszName).wide(u"").wide(u"").wide(u"").i32(0).zeros(12).f64(0).wide(u"").i32(0).i32(0).f64(0).zeros(56);
}

}  // namespace

TEST(Series, ArchiveFixtureWithEmptySlots) {
  CKXMatrix16Series s(2);
  s.m_strName = u"S";
  s.m_nSeriesKind = 7;
  s.m_dSeriesStep = 0.5;
  s.m_strSeriesStepUnit = u"mm";
  s.m_strSeriesLengthUnit = u"mm";
  s.m_nGlobalZMin = -3;
  s.m_nGlobalZMax = 9;

  B expected;
  expected.newClass("CKXMatrix16Series", 1).newClass("CKXBaseSeries", 2).newClass("CKXObject", 14);
  ObjectPart(expected, u"S");
  // The count, the kind and the step come first, the range flag and the global range last,
  // followed by 64 reserved bytes. Each empty slot then takes a null object tag of two bytes. With
  // no member to compute from, the stored range -3 to 9 is kept on loading even though the flag is
  // on.
  expected.i32(2).i32(7).f64(0.5).wide(u"mm").wide(u"mm").f64(1.0).i32(1).i32(-3).i32(9).zeros(64);
  expected.u16(0).u16(0);
  EXPECT_EQ(StoreObject(&s), expected.v);

  std::unique_ptr<CKXMatrix16Series> p(LoadObject<CKXMatrix16Series>(expected.v));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->m_nMemberCount, 2);
  EXPECT_EQ(p->GetMemberArraySize(), 2);
  EXPECT_EQ(p->GetMember(1), nullptr);
  EXPECT_EQ(p->m_nSeriesKind, 7);
  EXPECT_EQ(p->m_nGlobalZMax, 9);
}

TEST(Series, SchemaOneHasNoReserve) {
  B b;
  b.newClass("CKXMatrix16Series", 1).newClass("CKXBaseSeries", 1).newClass("CKXObject", 14);
  ObjectPart(b, u"Old");
  b.i32(1).i32(0).f64(2.0).wide(u"s").wide(u"s").f64(1.0).i32(0).i32(4).i32(8);
  // A loader that skipped a reserve here would run past the end, as these two bytes are all that
  // is left.
  b.u16(0);  // the member follows at once
  std::unique_ptr<CKXMatrix16Series> p(LoadObject<CKXMatrix16Series>(b.v));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->m_strName, CString(u"Old"));
  EXPECT_EQ(p->m_dSeriesStep, 2.0);
  EXPECT_EQ(p->m_bZRangeFromMembers, 0);
  EXPECT_EQ(p->GetMemberArraySize(), 1);
}

TEST(Series, RoundTripKeepsMembersAndLosesTheUnarchivedAxisFields) {
  CKXMatrix16Series s;
  CKXMatrix16* m = Member(8, 2, {5, -7, 11});
  m->NewMask();
  m->GetMask()->Fill(MASK_MEASURED);
  m->GetMask()->Cell(3, 1) = MASK_NOT_MEASURED;
  s.InsertProfile(0, m);
  s.InsertProfile(1, Member(8, 2, {1, 2, 3}));
  s.m_strSeriesAxisName = u"Angle";
  s.m_dSeriesOffset = 12.0;
  s.m_bSeriesAbsolute = 1;
  for (int nLevel : {0, 6}) {
    std::unique_ptr<CKXMatrix16Series> p(LoadObject<CKXMatrix16Series>(
        StoreObject(&s, CURRENT_DOCUMENT_FORMAT_VERSION, nLevel), CURRENT_DOCUMENT_FORMAT_VERSION, nLevel));
    ASSERT_NE(p, nullptr);
    // Equality holds although the axis name, the offset and the absolute flag come back as
    // defaults, because it does not compare them. They need the checks of their own below.
    EXPECT_TRUE(p->IsEqual(&s)) << nLevel;
    EXPECT_EQ(p->GetMember(0)->GetMask()->Cell(3, 1), MASK_NOT_MEASURED);
    EXPECT_EQ(p->m_strSeriesAxisName, CString(u"T"));
    EXPECT_EQ(p->m_dSeriesOffset, 0.0);
    EXPECT_EQ(p->m_bSeriesAbsolute, 0);
  }
}

TEST(Series, HostileArchivesFailCleanly) {
  // Builds a valid series up to the point where the members begin, so that the count and what
  // follows it are all that varies between the cases.
  auto head = [](LONG nCount) {
    B b;
    b.newClass("CKXMatrix16Series", 1).newClass("CKXBaseSeries", 2).newClass("CKXObject", 14);
    ObjectPart(b, u"H");
    b.i32(nCount).i32(0).f64(1.0).wide(u"").wide(u"").f64(1.0).i32(1).i32(0).i32(0).zeros(64);
    return b;
  };
  // A count far beyond the bytes that follow, and a negative one.
  EXPECT_EQ(ArchiveCause([&] { delete LoadObject<CKXMatrix16Series>(head(0x7FFFFFFF).u16(0).v); }),
            CArchiveException::endOfFile);
  // The negative count is rejected as such; no member data follows it.
  EXPECT_EQ(ArchiveCause([&] { delete LoadObject<CKXMatrix16Series>(head(-2).v); }), CArchiveException::badIndex);

  // A slot holding an object that is not a matrix.
  B wrong = head(1);
  wrong.newClass("CMask", 10).i32(1).i32(1).zeros(9).zeros(64);
  // Any cause but -1 will do; the test does not fix which one the wrong class leads to.
  EXPECT_NE(ArchiveCause([&] { delete LoadObject<CKXMatrix16Series>(wrong.v); }), -1);
}

TEST(Series, EnvelopesOfThreeShiftedProfiles) {
  // z, z + 1 µm and z + 2 µm in 1 nm steps; the middle one loses a point, the last point is lost by all
  const std::vector<LONG> z = {-40, 300, 1250, 7, 0};
  CKXMatrix16Series s;
  for (int k = 0; k < 3; ++k) {
    std::vector<LONG> v = z;
    for (LONG& x : v) x += 1000 * k;
    CKXMatrix16* m = Member(5, 1, v);
    m->NewMask();
    m->GetMask()->Fill(MASK_MEASURED);
    m->GetMask()->Cell(4, 0) = MASK_NOT_MEASURED;
    if (k == 1) m->GetMask()->Cell(2, 0) = MASK_NOT_MEASURED;
    // One step is 1 nm, so with the offsets the members move up by 0, 3 and 6 steps.
    m->m_dZOffset = 3.0 * k;  // nm: three steps a member
    s.InsertProfile(k, m);
  }
  for (BOOL offsets : {FALSE, TRUE}) {
    CKXMatrix16 *pLow = nullptr, *pHigh = nullptr, *pMean = nullptr;
    s.ComputeEnvelopeProfiles(&pLow, &pHigh, &pMean, offsets);
    std::unique_ptr<CKXMatrix16> a(pLow), b(pHigh), c(pMean);
    ASSERT_TRUE(pLow && pHigh && pMean);
    // The mean rises by (0 + 3 + 6) / 3 = 3 and the highest by 6. Point 2 lacks the middle member,
    // but the mean of the outer two is the same. Point 0 without offsets gives -40, 1960 and 960.
    const LONG shift = offsets ? 3 : 0;
    // Point 4 is left out, as no member measured it; its mask is checked below.
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(pLow->At(i, 0), z[i]) << i;
      EXPECT_EQ(pHigh->At(i, 0), z[i] + 2000 + 2 * shift) << i;
      EXPECT_EQ(pMean->At(i, 0), z[i] + 1000 + shift) << i;
    }
    for (CKXMatrix16* p : {pLow, pHigh, pMean}) {
      ASSERT_NE(p->GetMask(), nullptr);
      EXPECT_EQ(p->GetMask()->Cell(4, 0), MASK_NOT_MEASURED);
      EXPECT_EQ(p->GetMask()->Cell(2, 0), MASK_MEASURED);
    }
  }
  // a series that does not follow its members' range gives nothing
  s.m_bZRangeFromMembers = 0;
  CKXMatrix16 *pLow = nullptr, *pHigh = nullptr, *pMean = nullptr;
  s.ComputeEnvelopeProfiles(&pLow, &pHigh, &pMean, FALSE);
  EXPECT_EQ(pLow, nullptr);
  EXPECT_EQ(pMean, nullptr);
}

TEST(Series, UpdateSeriesFollowsMembersSetInTheirSlots) {
  // Slots filled one by one, as a download fills them: the series follows each new member.
  CKXMatrix16Series s(3);
  s.SetMember(1, Member(6, 1, {-4, 8}));
  // Setting a slot is followed by this call so that the reference, the ranges and the Z steps take
  // the new member in. Empty slots around it are allowed and still count.
  s.UpdateSeries();
  EXPECT_EQ(s.m_nMemberCount, 3);
  EXPECT_EQ(s.GetReferenceMember(), s.GetMember(1));
  EXPECT_EQ(s.m_nGlobalZMin, -4);
  EXPECT_EQ(s.m_nGlobalZMax, 8);
  // A member of another Z step is brought to the reference's; the wider one becomes the reference.
  CKXMatrix16* coarse = Member(6, 1, {-20, 40});
  coarse->m_dZStep = 2.0;
  s.SetMember(0, coarse);
  s.SetMember(2, Member(6, 1, {0, 1}));
  s.UpdateSeries();
  EXPECT_EQ(s.GetReferenceMember(), s.GetMember(0));
  for (int i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(s.GetMember(i)->m_dZStep, 2.0) << i;
  // The sample 8 becomes 4 in steps of 2 nm and the height stays 8 nm. The member in slot 2 has a
  // 1 nm height that does not divide evenly, so just its step is checked.
  EXPECT_NEAR(HeightMm(*s.GetMember(1), 1, 0), 8e-6, 1e-15);
  EXPECT_EQ(s.m_nGlobalZMin, -20);
  EXPECT_EQ(s.m_nGlobalZMax, 40);
  ASSERT_NE(s.GetSummaryMatrix(), nullptr);
  EXPECT_EQ(s.GetSummaryMatrix()->m_zMax, 40);
}

// Two profiles: the second subtracted at a displacement (typed, best fit, origins) and the two joined
// over an overlap (typed, detected, from their offsets); records old and new.
#include "ProfilePairOperators.h"
#include "pair_fixture.h"

using namespace op_test;

namespace {

constexpr UINT ID_PROFILE_SUBTRACTION = 33258;
constexpr UINT ID_JOIN_PROFILES = 33237;

}  // namespace

class ProfilePairTest : public PairOperatorTest {
 protected:
  // Any type other than best fit or origins leaves both flags false, which is how a typed
  // displacement is answered. The profiles are captured as plain pointers, so they must still
  // exist when the command runs.
  void AnswerSubtraction(const CKXObject* a, const CKXObject* b, int nType, double dDisplacement) {
    m_host.m_script = [=](COperatorDialogRecord& r) {
      auto& rec = dynamic_cast<CProfileSubtractionDialogRecord&>(r);
      rec.m_pFirst = a, rec.m_pSecond = b;
      rec.m_bBestFit = nType == DISPLACEMENT_BEST_FIT;
      rec.m_bFromOrigins = nType == DISPLACEMENT_FROM_ORIGINS;
      rec.m_dDisplacement = dDisplacement;
      return TRUE;
    };
  }
  // Works like the subtraction answer: with neither flag set, the overlap is the typed one. The
  // dialog may carry an overlap of 0.0 in the other two modes, since there it is computed.
  void AnswerJoin(const CKXObject* a, const CKXObject* b, int nMode, double dOverlap) {
    m_host.m_script = [=](COperatorDialogRecord& r) {
      auto& rec = dynamic_cast<CJoinProfilesDialogRecord&>(r);
      rec.m_pFirst = a, rec.m_pSecond = b;
      rec.m_bAutomatic = nMode == OVERLAP_DETECTED;
      rec.m_bFromOffsets = nMode == OVERLAP_FROM_OFFSETS;
      rec.m_dOverlap = dOverlap;
      return TRUE;
    };
  }
};

TEST_F(ProfilePairTest, ProfilesShiftedByFiveStepsAreFoundAndSubtractToZero) {
  auto* a = MakeProfile(1000, Rough, u"A");
  auto* b = MakeProfile(1000, [](int x) { return Rough(x + 5); }, u"B");
  // The order matters: b gets id 1 and a, added last, gets id 2 and is the profile the command
  // starts from. The result then has id 3, and b is expected as the second input.
  AddSource(b);
  AddSource(a);
  AnswerSubtraction(a, b, DISPLACEMENT_BEST_FIT, 0.0);
  const auto out = RunCommand(ID_PROFILE_SUBTRACTION);
  ASSERT_EQ(out.size(), 1u);
  auto* d = static_cast<CKXMatrix16*>(out[0]);
  EXPECT_EQ(d->GetName(), CString(u"A > Subtracted from two profiles"));
  auto* op = OperatorOf<CProfileSubstractionOperator>(3);
  ASSERT_NE(op, nullptr);
  // Point x of b equals point x + 5 of a, so b has to move forward by 5 steps of 0.001 mm. The
  // overlap is then 1000 - 5 = 995 points, and the difference over it is zero.
  EXPECT_NEAR(op->m_dDisplacement, 5 * 0.001, 1e-12);
  // The second input is the one the dialog chose.
  ASSERT_EQ(op->m_aInputIds.GetSize(), 2);
  EXPECT_EQ(op->m_aInputIds[1], 1u);
  EXPECT_EQ(d->GetNx(), 995);
  for (int x = 0; x < d->GetNx(); ++x) ASSERT_NEAR(HeightUm(*d, x, 0), 0.0, 1e-6) << x;
  // Identical profiles: displacement 0.
  EXPECT_EQ(CProfileSubstractionOperator::ComputeDisplacement(DISPLACEMENT_BEST_FIT, a, a), 0.0);
}

TEST_F(ProfilePairTest, DisplacementByTypeAndClamp) {
  std::unique_ptr<CKXMatrix16> a(MakeProfile(1000, Rough)), b(MakeProfile(600, Rough));
  a->SetAxisOffset(AXIS_X, 1.0);
  b->SetAxisOffset(AXIS_X, 1.5);
  // Lengths 0.999 and 0.599 mm.
  EXPECT_NEAR(CProfileSubstractionOperator::ComputeDisplacement(DISPLACEMENT_TYPED, a.get(), b.get()), 0.2, 1e-12);
  EXPECT_NEAR(CProfileSubstractionOperator::ComputeDisplacement(DISPLACEMENT_FROM_ORIGINS, a.get(), b.get()), 0.5, 1e-12);
  EXPECT_NEAR(CProfileSubstractionOperator::ComputeDisplacement(7, a.get(), b.get()), 0.2, 1e-12);
  struct Case {
    double d, expected;
  };
  // The clamp keeps at least 0.032 mm of overlap at either end. Moving forward, b may start no
  // later than 0.999 - 0.032 = 0.967 on a; moving back, no earlier than 0.032 - 0.599 = -0.567. A
  // value between these limits is left alone.
  const Case cases[] = {{5.0, 0.999 - 0.032}, {-5.0, 0.032 - 0.599}, {0.3, 0.3}};
  for (const Case& c : cases) {
    double d = c.d;
    // The second profile comes first in this call, the reverse of ComputeDisplacement. Swapping
    // them would swap the lengths used for the two limits.
    CProfileSubstractionOperator::ClampDisplacement(b.get(), a.get(), d);
    EXPECT_NEAR(d, c.expected, 1e-12) << c.d;
  }
}

TEST_F(ProfilePairTest, ADisplacementBetweenTwoStepsStillSubtracts) {
  // 2.5 steps typed: the two parts round to counts that differ by one.
  auto* a = MakeProfile(400, [](int x) { return 0.01 * x; }, u"A");
  auto* b = MakeProfile(300, [](int x) { return 0.01 * x; }, u"B");
  AddSource(b);
  AddSource(a);
  for (double dSteps : {2.5, 3.0, -7.5}) {
    SCOPED_TRACE(dSteps);
    AnswerSubtraction(a, b, DISPLACEMENT_TYPED, dSteps * 0.001);
    const auto out = RunCommand(ID_PROFILE_SUBTRACTION);
    ASSERT_EQ(out.size(), 1u);
    const auto* d = static_cast<const CKXMatrix16*>(out[0]);
    // At 2.5 or 3 steps the 300 points of b lie wholly within a; at -7.5 steps some seven or eight
    // of them fall before its start. The range leaves the rounding of half steps open.
    EXPECT_GE(d->GetNx(), 290);
    EXPECT_LE(d->GetNx(), 300);
  }
}

TEST_F(ProfilePairTest, PointsNonMeasuredInEitherProfileAreNonMeasuredInTheDifference) {
  std::unique_ptr<CKXMatrix16> a(MakeProfile(10, [](int x) { return x; })), b(MakeProfile(10, [](int) { return 1.0; }));
  auto* ma = new CMask(10, 1);
  ma->Fill(MASK_MEASURED);
  ma->Cell(2, 0) = MASK_NOT_MEASURED;
  a->SetMask(ma);
  auto* mb = new CMask(10, 1);
  mb->Fill(MASK_MEASURED);
  mb->Cell(7, 0) = MASK_NOT_MEASURED;
  b->SetMask(mb);
  auto d = SubtractProfiles(a.get(), b.get());
  ASSERT_NE(d, nullptr);
  for (int x = 0; x < 10; ++x) {
    const bool bMissing = x == 2 || x == 7;
    EXPECT_EQ(d->GetMask()->IsMeasured(x, 0), !bMissing) << x;
    // Stored heights count 1000 to the µm: at x = 4 the difference is 4 - 1 = 3 µm, stored as
    // 3000. A point missing from either mask is stored as 0, so the mask is what tells it from the
    // true zero at x = 1.
    EXPECT_EQ(d->At(x, 0), bMissing ? 0 : (x - 1) * 1000) << x;
  }
  // Counts that differ, a surface, one point: nothing.
  std::unique_ptr<CKXMatrix16> shorter(MakeProfile(9, Rough)), surface(MakeSurface(10, 2, [](int, int) { return 0.0; })),
      one(MakeProfile(1, Rough));
  EXPECT_EQ(SubtractProfiles(a.get(), shorter.get()), nullptr);
  EXPECT_EQ(SubtractProfiles(surface.get(), surface.get()), nullptr);
  EXPECT_EQ(SubtractProfiles(one.get(), one.get()), nullptr);
  EXPECT_EQ(SubtractProfiles(nullptr, a.get()), nullptr);
}

TEST_F(ProfilePairTest, JoinDetectsAnOverlapOfTwoHundredPointsExactly) {
  auto* a = MakeProfile(1000, Rough, u"A");
  auto* b = MakeProfile(1000, [](int x) { return Rough(x + 800); }, u"B");
  // 200 shared points span 199 steps, as the X offsets would say.
  EXPECT_NEAR(CJoinProfilesOperator::DetectOverlap(a, b), 199 * 0.001, 1e-12);
  b->SetAxisOffset(AXIS_X, 0.8);
  // Profile a ends at 0.999 mm and b now starts at 0.8 mm, which leaves 0.199 mm in common, the
  // same value as detection finds from the heights alone.
  EXPECT_NEAR(CJoinProfilesOperator::OverlapFromOffsets(a, b), 199 * 0.001, 1e-12);
  AddSource(b);
  AddSource(a);
  for (int nMode : {OVERLAP_DETECTED, OVERLAP_FROM_OFFSETS}) {
    SCOPED_TRACE(nMode);
    AnswerJoin(a, b, nMode, 0.0);
    const auto out = RunCommand(ID_JOIN_PROFILES);
    ASSERT_EQ(out.size(), 1u);
    const auto* j = static_cast<const CKXMatrix16*>(out[0]);
    // Joined as 200 shared points: the whole profile A then B, each point where it was measured.
    ASSERT_EQ(j->GetNx(), 1800);
    for (int x = 0; x < 1800; x += 37) EXPECT_NEAR(HeightUm(*j, x, 0) - HeightUm(*j, 0, 0), Rough(x) - Rough(0), 2e-3) << x;
    EXPECT_EQ(j->GetName(), CString(u"A > Joined profile..."));
  }
}

TEST_F(ProfilePairTest, JoinOverlapFromOffsetsAndTypedIsClampedToTheProfiles) {
  auto* a = MakeProfile(201, Rough, u"A");  // 0 to 0.2 mm
  auto* b = MakeProfile(101, Rough, u"B");  // 0.1 mm long
  AddSource(b);
  AddSource(a);
  struct Case {
    int nMode;
    double dTyped, dOffsetB, dExpected;
  };
  // Profile a ends at 0.2 mm. With b at 0.25 the offsets give 0.2 - 0.25 = -0.05, a gap, which
  // becomes one step of 0.001; with b at 0.15 they give 0.05. The typed 5.0 is cut to the 0.1 mm
  // length of b.
  const Case cases[] = {
      {OVERLAP_FROM_OFFSETS, 0.0, 0.25, 0.001},  // a gap: raised to one step
      {OVERLAP_FROM_OFFSETS, 0.0, 0.15, 0.05},
      {OVERLAP_TYPED, 5.0, 0.0, 0.1},  // longer than both: the shorter length
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dExpected);
    b->SetAxisOffset(AXIS_X, c.dOffsetB);
    AnswerJoin(a, b, c.nMode, c.dTyped);
    ASSERT_EQ(RunCommand(ID_JOIN_PROFILES).size(), 1u);
    // Each run adds one result to the bank and ids follow on from each other, so the count is also
    // the id of the newest result.
    auto* op = OperatorOf<CJoinProfilesOperator>(static_cast<int>(m_doc->m_Bank.GetCount()));
    ASSERT_NE(op, nullptr);
    EXPECT_NEAR(op->m_dOverlap, c.dExpected, 1e-9);
  }
  // 64 points: first trial 2, no refinement, no trial when the profiles are tiny.
  std::unique_ptr<CKXMatrix16> p64(MakeProfile(64, Rough)), q64(MakeProfile(64, [](int x) { return Rough(x + 54); }));
  // Point x of the second equals point x + 54 of the first: 10 points shared, which is 9 steps.
  EXPECT_NEAR(CJoinProfilesOperator::DetectOverlap(p64.get(), q64.get()), 9 * 0.001, 1e-12);
  std::unique_ptr<CKXMatrix16> tiny(MakeProfile(3, Rough));
  // With only three points the answer is the minimum of one step, even though the two profiles are
  // identical and overlap fully.
  EXPECT_NEAR(CJoinProfilesOperator::DetectOverlap(tiny.get(), tiny.get()), 0.001, 1e-12);
}

TEST_F(ProfilePairTest, AMissingSecondInputFailsTheRun) {
  auto* a = MakeProfile(100, Rough, u"A");
  AddSource(a);
  for (UINT nCommand : {ID_PROFILE_SUBTRACTION, ID_JOIN_PROFILES}) {
    SCOPED_TRACE(nCommand);
    m_host.m_script = nullptr;  // the dialog chose nothing
    EXPECT_TRUE(RunCommand(nCommand).empty());
  }
  EXPECT_NE(ReadLog().find("RunOperator() failed"), std::string::npos);
  // Only the source remains: a failed run must not leave a half-made result in the bank.
  EXPECT_EQ(m_doc->m_Bank.GetCount(), 1);
}

TEST_F(ProfilePairTest, RecordsReadAsTheirSchemasHadThemAndWriteBackAsTheCurrentOne) {
  auto sub = OperatorRecord<CProfileSubstractionOperator>(1, {1, 2}, [](CArchive& ar) {
    ar << LONG(2) << LONG(1) << LONG(1) << 0.25;
    model_archive::WriteZeros(ar, 64);
  });
  auto op = ReadOperator<CProfileSubstractionOperator>(sub, m_doc.get());
  ASSERT_NE(op, nullptr);
  EXPECT_EQ(op->m_nDisplacementType, 2);
  EXPECT_TRUE(op->m_bLevelProfiles);
  EXPECT_EQ(op->m_dDisplacement, 0.25);
  EXPECT_EQ(op->m_aInputIds.GetSize(), 2);
  EXPECT_EQ(WriteOperator(*op), sub);

  struct Case {
    unsigned nSchema;
    double dOverlap;
    BOOL bLevel;
    int nMode;
  };
  // Schema 1 stores neither overlap nor levelling, so 1.0 and FALSE come from the reader. Schema 2
  // adds those two, and schema 3 adds the overlap mode and the alignment flag, both of which older
  // records get as zero.
  const Case cases[] = {{1, 1.0, FALSE, 0}, {2, 0.5, TRUE, 0}, {3, 0.5, TRUE, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nSchema);
    auto bytes = OperatorRecord<CJoinProfilesOperator>(c.nSchema, {1, 2}, [&](CArchive& ar) {
      if (c.nSchema > 1) ar << 0.5 << LONG(1);
      if (c.nSchema > 2) ar << LONG(1) << LONG(1);
      model_archive::WriteZeros(ar, 64);
    });
    auto join = ReadOperator<CJoinProfilesOperator>(bytes, m_doc.get());
    ASSERT_NE(join, nullptr);
    EXPECT_EQ(join->m_dOverlap, c.dOverlap);
    EXPECT_EQ(join->m_bLevel, c.bLevel);
    EXPECT_EQ(join->m_nOverlapMode, c.nMode);
    EXPECT_EQ(join->m_bAlign, c.nSchema > 2);
    // Older records are written back in the current layout, so their bytes cannot be compared with
    // the input; a second reading checks that the mode survives instead.
    auto again = ReadOperator<CJoinProfilesOperator>(WriteOperator(*join), m_doc.get());
    EXPECT_EQ(again->m_nOverlapMode, c.nMode);
  }
  // The record stops after its first field. The archive then throws at its end, and no partly
  // filled operator is returned.
  auto cut = OperatorRecord<CProfileSubstractionOperator>(1, {1, 2}, [](CArchive& ar) { ar << LONG(2); });
  EXPECT_THROW(ReadOperator<CProfileSubstractionOperator>(cut, m_doc.get()), CArchiveException);
}

TEST_F(ProfilePairTest, SavedOpenedAndRebuiltSubtractionGivesIdenticalResults) {
  auto* a = MakeProfile(500, Rough, u"A");
  auto* b = MakeProfile(500, [](int x) { return Rough(x + 9) + 0.5; }, u"B");
  AddSource(b);
  AddSource(a);
  AnswerSubtraction(a, b, DISPLACEMENT_BEST_FIT, 0.0);
  ASSERT_EQ(RunCommand(ID_PROFILE_SUBTRACTION).size(), 1u);
  AnswerJoin(a, b, OVERLAP_DETECTED, 0.0);
  ASSERT_EQ(RunCommand(ID_JOIN_PROFILES).size(), 1u);
  CKXDocument second;
  ASSERT_TRUE(OpenBank(SaveBank(*m_doc), second));
  // The two sources hold ids 1 and 2, so 3 is the difference and 4 the joined profile, in the
  // order the commands ran. The best fit and the detected overlap must both come out the same in
  // the second document.
  for (int id : {3, 4}) {
    SCOPED_TRACE(id);
    ExpectSameHeights(second.m_Bank.FindStudiableById(id), m_doc->m_Bank.FindStudiableById(id));
  }
}

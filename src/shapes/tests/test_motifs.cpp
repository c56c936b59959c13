/*
 * Checks how CMotifs marks peaks and valleys along a profile, keeps its counters, trims the ends,
 * collects extrema and survives an archive. Heights go through Profile into a one-row matrix,
 * MarkExtrema turns them into one code per sample, and Codes reads those back: 10 is a peak, 20 a
 * valley, 0 neither. Tests that set codes by hand call Recount before they go on.
 */
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "Motifs.h"
#include "objects_fixture.h"

using objects_test::B;

namespace {

std::unique_ptr<CKXMatrix16> Profile(const std::vector<LONG>& z) {
  auto p = std::make_unique<CKXMatrix16>(static_cast<int>(z.size()), 1);
  for (size_t i = 0; i < z.size(); ++i) p->GetSamples()[i] = z[i];
  // The samples were written straight into the buffer, so the stored height range has to be
  // brought up to date.
  p->RecomputeZRange();
  return p;
}

std::vector<int> Codes(const CMotifs& m) { return std::vector<int>(m.GetCodes(), m.GetCodes() + m.m_n); }

TEST(Motifs, RawExtremaAndPlateaus) {
  CMotifs m;
  m.MarkExtrema(Profile({0, 1, 2, 3, 4}).get(), 0);
  EXPECT_EQ((std::vector<int>{20, 0, 0, 0, 10}), Codes(m));
  // a plateau peak falls on its last sample; threshold 1 keeps every raw extremum
  m.MarkExtrema(Profile({5, 1, 4, 4, 2, 3, 0, 6, 1}).get(), 1);
  // The plateau 4, 4 at indices 2 and 3 gets its code at 3. Both end samples count as extrema too,
  // hence the peak at 0 and the valley at 8.
  EXPECT_EQ((std::vector<int>{10, 20, 0, 10, 20, 10, 20, 10, 20}), Codes(m));
  EXPECT_EQ(4, m.m_nPeakCount);
  EXPECT_EQ(0, m.m_nFirstPeak);
  EXPECT_EQ(7, m.m_nLastPeak);
  EXPECT_EQ(8, m.m_nLastValley);
}

TEST(Motifs, ThresholdRemovesSmallExtrema) {
  CMotifs m;
  // a small bump (peak 52 between valleys 50 and 49) inside large motifs
  m.MarkExtrema(Profile({0, 100, 50, 52, 49, 100, 0, 100, 0}).get(), 10);
  // The bump rises only 2 and 3 above its valleys, less than 10, so it goes together with the
  // higher valley (50); the lower one (49, index 4) stays.
  EXPECT_EQ((std::vector<int>{20, 10, 0, 0, 20, 10, 20, 10, 20}), Codes(m));
}

TEST(Motifs, CountersAfterMarkingMatchARecountOnSeededProfiles) {
  for (unsigned seed = 1; seed <= 5; ++seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<LONG> u(-100, 100);
    std::vector<LONG> z(400);
    for (LONG& v : z) v = u(rng);
    CMotifs m;
    // A threshold of 60 on heights within ±100 forces removals, after which the counters must
    // still fit the codes.
    m.MarkExtrema(Profile(z).get(), 60);
    CMotifs check(m);
    check.Recount();
    EXPECT_EQ(check.m_nPeakCount, m.m_nPeakCount);
    EXPECT_EQ(check.m_nValleyCount, m.m_nValleyCount);
    EXPECT_EQ(check.m_nFirstValley, m.m_nFirstValley);
    EXPECT_EQ(check.m_nLastValley, m.m_nLastValley);
    EXPECT_EQ(check.m_nLastPeak, m.m_nLastPeak);
    // what remains alternates
    int last = -1;
    for (int i = 0; i < m.m_n; ++i) {
      if (!m.GetCode(i)) continue;
      if (last >= 0) {
        EXPECT_NE(m.GetCode(last), m.GetCode(i));
      }
      last = i;
    }
  }
}

TEST(Motifs, EndTrimmingAndRestartingCollection) {
  CMotifs m;
  SetMotifEndTrimming(m, TRUE);
  m.MarkExtrema(Profile({9, 0, 8, 1, 7, 2, 9}).get(), 0);  // starts downwards, ends upwards
  EXPECT_EQ((std::vector<int>{0, 20, 10, 20, 10, 20, 0}), Codes(m));
  // A copy trims as its original does; a list of its own does not.
  CMotifs copy(m);
  // Puts back the end peak that trimming had cleared; Recount clears it again because the copy
  // took over the setting.
  copy.SetCode(0, MOTIF_PEAK);
  copy.Recount();
  EXPECT_EQ(0, copy.GetCode(0));
  CMotifs untrimmed;
  untrimmed.MarkExtrema(Profile({9, 0, 8, 1, 7, 2, 9}).get(), 0);
  EXPECT_EQ((std::vector<int>{10, 20, 10, 20, 10, 20, 10}), Codes(untrimmed));

  CMotifs two;
  two.InitCodes(7);
  for (auto [i, c] : std::vector<std::pair<int, BYTE>>{{0, 10}, {2, 10}, {3, 20}, {5, 10}}) two.SetCode(i, c);
  two.Recount();
  int pos[3];
  LONG h[3];
  // The peak at 0 is dropped for the one at 2, then valley 3 and peak 5 complete the three. From
  // index 6 no code is left, so collecting fails.
  ASSERT_TRUE(two.CollectAlternatingExtrema(0, 3, Profile({1, 2, 3, 4, 5, 6, 7}).get(), pos, h));
  EXPECT_EQ(2, pos[0]);  // a second peak in a row restarts the motif
  EXPECT_EQ(5, pos[2]);
  EXPECT_FALSE(two.CollectAlternatingExtrema(6, 3, Profile({1, 2, 3, 4, 5, 6, 7}).get(), pos, h));
}

TEST(Motifs, ArchiveRoundTripOldVersionAndHostileBytes) {
  CMotifs m;
  m.MarkExtrema(Profile({0, 5, 1, 6, 0}).get(), 0);
  m.m_nLengthLimit = 7;
  std::unique_ptr<CMotifs> back(objects_test::LoadObject<CMotifs>(objects_test::StoreObject(&m)));
  ASSERT_TRUE(back);
  EXPECT_EQ(Codes(m), Codes(*back));
  EXPECT_EQ(7, back->m_nLengthLimit);
  EXPECT_EQ(3, back->m_nLastPeak);

  // format version 1: no schema, no reserve
  B old;
  old.i32(0).i32(0).i32(2).i32(1).i32(0).i32(0).i32(1).i32(1).i32(1).u8(10).u8(20);
  CMotifs v1;
  objects_test::Load(old.v, [&](CArchive& ar) { v1.Serialize(ar); }, 1);
  EXPECT_EQ((std::vector<int>{10, 20}), Codes(v1));

  B hostile;
  // Announces a huge sample count with no code bytes behind it.
  hostile.newClass("CMotifs", 2).i32(0).i32(0).i32(0x7FFFFFF0).i32(0).i32(0).i32(0).i32(0).i32(0).i32(0);
  EXPECT_NE(-1, objects_test::LoadCause(hostile.v));
  B badIndex;
  // Here the count is 2, but one stored position is 9, outside the samples.
  badIndex.newClass("CMotifs", 2).i32(0).i32(0).i32(2).i32(1).i32(0).i32(9).i32(0).i32(0).i32(0).u8(10).u8(0).zeros(64);
  EXPECT_NE(-1, objects_test::LoadCause(badIndex.v));
}

}  // namespace

// Series edits replayed on a series: inserts from the bank or the series, copies, removals.
#include <gtest/gtest.h>

#include <vector>

#include "KernelTestUtils.h"
#include "KXMatrix16Series.h"
#include "ProfileSeriesEdits.h"
#include "SeriesKernels.h"

namespace {

CAddAndRemoveProfileInSeries* Insert(LONG kind, LONG index, LONG at) {
  auto* e = new CAddAndRemoveProfileInSeries;
  e->m_nAction = CAddAndRemoveProfileInSeries::ACTION_INSERT;
  e->m_nSourceKind = kind;
  (kind == CAddAndRemoveProfileInSeries::SOURCE_BANK ? e->m_nCandidateIndex : e->m_nSourceIndex) = index;
  e->m_nTargetPosition = at;
  return e;
}

CAddAndRemoveProfileInSeries* Remove(LONG index) {
  auto* e = new CAddAndRemoveProfileInSeries;
  e->m_nAction = CAddAndRemoveProfileInSeries::ACTION_REMOVE;
  e->m_nSourceIndex = index;
  return e;
}

// the first sample of each slot, -1 for an empty one
std::vector<LONG> Firsts(const CKXMatrix16Series& s) {
  std::vector<LONG> out;
  for (INT_PTR i = 0; i < s.GetMemberArraySize(); ++i) out.push_back(s.GetMember(i) ? s.GetMember(i)->At(0, 0) : -1);
  return out;
}

}  // namespace

TEST(ReplaySeriesEdits, InsertsCopiesKeepsPositionsAndRemoves) {
  auto a = MakeProfile({100, 1, 2, 3, 4}), b = MakeProfile({200, 1, 2, 3, 4}), c = MakeProfile({300, 1, 2, 3, 4});
  auto bank1 = MakeProfile({400, 1, 2, 3, 4}), longer = MakeProfile({500, 1, 2, 3, 4, 5, 6});
  const std::vector<const CKXMatrix16*> first{a.get(), b.get(), c.get()}, second{bank1.get(), longer.get()};
  CProfileSeriesList edits;
  edits.AddTail(Insert(0, 1, 3));   // into the empty series: member 0 whatever the position -> b
  edits.AddTail(Insert(1, 0, 0));   // bank profile 0 in front -> bank1 b
  edits.AddTail(Insert(1, 7, 1));   // no such candidate: an empty slot keeps the positions
  edits.AddTail(Insert(0, 0, 3));   // a at the end
  edits.AddTail(Remove(1));         // the empty slot goes
  edits.AddTail(Insert(1, 1, 0));   // another length: the series refuses it
  edits.AddTail(Insert(0, -1, 5));  // an index outside the list: an empty slot at 5 (after a gap slot)
  edits.AddTail(Remove(9));         // outside the series: nothing

  CKXMatrix16Series s;
  ASSERT_TRUE(ReplaySeriesEdits(-1, &s, edits, first, second));
  EXPECT_EQ(Firsts(s), (std::vector<LONG>{400, 200, 100, -1, -1, -1}));
  EXPECT_NE(s.GetMember(1), b.get());  // copies: the sources stay the caller's
  EXPECT_EQ(s.GetReferenceNy(), 1);    // recomputed

  // From edit 3 on, onto a series that already holds members.
  CKXMatrix16Series t;
  t.InsertProfile(0, new CKXMatrix16(*c));
  ASSERT_TRUE(ReplaySeriesEdits(3, &t, edits, first, second));
  EXPECT_EQ(Firsts(t), (std::vector<LONG>{300, -1, 100, -1, -1, -1}));
  EXPECT_FALSE(ReplaySeriesEdits(-1, nullptr, edits, first, second));
}

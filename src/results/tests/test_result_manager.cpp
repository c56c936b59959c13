/*
 * Drives CResultManager through publishing, tracking, external values and removal, and compares
 * the outcome as text. Describe gives one string per holder in list order, with owner, kind and
 * identifier=value, so "5 1 A=3" is frame 5's published value A. A frame publishes by marking its
 * results stale, adding its current values and purging what is still stale. CRecordingOwner stands
 * behind the manager and records which trackers were told and what was delivered. The remaining
 * tests look at labels, limits, name lookup and copies of a single holder.
 */
#include <functional>

#include "NoValue.h"
#include "ResultsTestEnv.h"

namespace {

using Steps = std::function<void(CResultManager&)>;

// One publish cycle of a frame: stale, the values in display order, purge.
void Cycle(CResultManager& r, int nFrame, std::vector<std::pair<const char16_t*, double>> values,
           const char16_t* unit = u"µm") {
  // The order matters: a value added between the mark and the purge is current again, while one
  // left out is still stale when the purge runs, which deletes it if untracked and keeps it as
  // kind 3 if tracked.
  r.MarkResultsStale(nFrame);
  for (auto [id, v] : values) r.AddResult(nFrame, id, unit, v, u"");
  r.PurgeStaleResults(nFrame);
}

CResultHolder* Find(CResultManager& r, int nOwner, const char16_t* id) { return r.FindResultByName(nOwner, id); }

TEST_F(ResultsTest, PublishCyclesKeepRefreshAndDropHolders) {
  struct Case {
    const char* name;
    Steps steps;
    std::vector<std::string> holders;  // in list order
    // Tracker ids in the order they were told; an id appears once per notification, so it can
    // repeat.
    std::vector<int> notified;
  };
  const Case cases[] = {
      {"a value no longer published is deleted",
       [](CResultManager& r) {
         Cycle(r, 5, {{u"A", 1}, {u"B", 2}});
         Cycle(r, 5, {{u"A", 3}});
       },
       {"5 1 A=3"},
       {}},
      {"a tracked one is kept with its last value and its owner restored",
       [](CResultManager& r) {
         // A starts ahead of B. The second cycle publishes A again and so puts it behind the kept
         // B, hence B first in the expected list.
         Cycle(r, 5, {{u"A", 1}, {u"B", 2}});
         Find(r, 5, u"B")->AddUnique(9);
         Cycle(r, 5, {{u"A", 3}});
       },
       {"5 3 B=2", "5 1 A=3"},
       {9}},
      {"a kept result published again is a value again, at the tail",
       [](CResultManager& r) {
         Cycle(r, 5, {{u"A", 1}, {u"B", 2}});
         r.FindResultByName(5, u"B")->AddUnique(9);
         Cycle(r, 5, {{u"A", 3}});
         Cycle(r, 6, {{u"C", 4}});
         // A is marked stale here too and is not published again, so it disappears, while B turns
         // from kind 3 back to 1 behind C. The steps shared with the case above account for one 9;
         // the later ones add the second.
         r.MarkResultsStale(5);
         r.AddResult(5, u"B", u"µm", 7, u"");
         r.PurgeStaleResults(5);
       },
       {"6 1 C=4", "5 1 B=7"},
       {9, 9}},
      {"other frames' holders are untouched, stale ones of the frame alone go",
       [](CResultManager& r) {
         Cycle(r, 5, {{u"A", 1}});
         Cycle(r, 7, {{u"A", 2}});
         r.SetExternalParameter(u"A", u"", 8, -1);
         // An empty cycle for frame 1 must not take the external value, whose owner is -1, the
         // same number with its sign turned.
         Cycle(r, 1, {});
       },
       {"5 1 A=1", "7 1 A=2", "-1 4 A=8"},
       {}},
      {"removing a frame's holders tells their trackers first, the document's own stay",
       [](CResultManager& r) {
         Cycle(r, 1, {{u"A", 1}, {u"B", 2}});
         r.RegisterTitle(1, u"[1] Parameters");
         r.RegisterTitle(1, u"[1] Parameters");
         r.SetExternalParameter(u"Batch", u"", 1042, -1);
         Find(r, 1, u"A")->AddUnique(9);
         Find(r, 1, u"A")->AddUnique(11);
         // Unlike a purge, this removes A although 9 and 11 track it, and tells them in the order
         // they were added.
         r.RemoveResultsOfOwner(1, TRUE);
       },
       {"-1 4 Batch=1042"},
       {9, 11}},
      {"removing value results only keeps the title",
       [](CResultManager& r) {
         Cycle(r, 2, {{u"A", 1}});
         r.RegisterTitle(2, u"[2] Parameters");
         r.MarkResultsStale(2);
         // A goes even though it was just marked stale; with FALSE the title, kind 2, survives and
         // still reports owner 2.
         r.RemoveResultsOfOwner(2, FALSE);
       },
       {"2 2 =0"},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CRecordingOwner owner;
    // The manager works through the owner's pointer, so the owner is declared first and is
    // destroyed last.
    CResultManager results(&owner);
    c.steps(results);
    EXPECT_EQ(Describe(results), c.holders);
    EXPECT_EQ(owner.m_notified, c.notified);
  }
}

TEST_F(ResultsTest, LabelsLoseTheirColonsAndLimitsFollowTheUnitOfTrackedResults) {
  // The lookup below still uses the identifier with its colon; just the label is trimmed. In the
  // next call the last argument supplies the identifier, Sz, apart from the label.
  m_results.AddResult(3, u"Sa :", u"µm", 1, u"");
  m_results.AddResult(3, u"Max: height", u"µm", 2, u"Sz");
  const CResultHolder* sa = m_results.FindResultByName(3, u"Sa :");
  ASSERT_NE(sa, nullptr);
  EXPECT_EQ(sa->m_strLabel, CString(u"Sa"));
  EXPECT_EQ(m_results.FindResultByName(3, u"Sz")->m_strLabel, CString(u"Max height"));

  struct Case {
    const char* name;
    bool bTracked;
    const char16_t* newUnit;
    double lower, upper;
  };
  // For a tracked result 1000 µm becomes 1.0 mm. Without a tracker, or with the unit unchanged,
  // the limit stays 1000. The missing upper limit is a marker and must come through unscaled.
  for (const Case& c : {Case{"tracked, µm to mm", true, u"mm", 1.0, RESULT_NO_UPPER_LIMIT},
                        Case{"untracked", false, u"mm", 1000.0, RESULT_NO_UPPER_LIMIT},
                        Case{"tracked, same unit", true, u"µm", 1000.0, RESULT_NO_UPPER_LIMIT}}) {
    SCOPED_TRACE(c.name);
    CResultManager r(&m_owner);
    r.AddResult(4, u"Sq", u"µm", 1, u"");
    // This pointer is read again after the second AddResult, so the test relies on a stale holder
    // being refreshed in place, tracked or not.
    CResultHolder* h = r.FindResultByName(4, u"Sq");
    h->m_dLowerLimit = 1000;
    h->m_dNominal = 5;
    h->m_dTolerance = 2;
    if (c.bTracked) h->AddUnique(8);
    r.MarkResultsStale(4);
    r.AddResult(4, u"Sq", c.newUnit, 0.001, u"");
    EXPECT_DOUBLE_EQ(h->m_dLowerLimit, c.lower);
    EXPECT_EQ(h->m_dUpperLimit, c.upper);
    // Nominal and tolerance keep their numbers even when the lower limit is converted.
    EXPECT_EQ(h->m_dNominal, 5);
    EXPECT_EQ(h->m_dTolerance, 2);
    EXPECT_EQ(h->m_strUnit, CString(c.newUnit));
  }
}

TEST_F(ResultsTest, NamesWithAUnitInBracketsFindTheBareIdentifier) {
  m_results.AddResult(2, u"Sa", u"µm", 1, u"");
  m_results.AddResult(2, u"Sq (x)", u"µm", 2, u"");
  struct Case {
    const char16_t* name;
    int owner;
    const char* found;  // identifier, or null
  };
  // An exact identifier wins, as "Sq (x)" shows. Otherwise the name is cut at a bracket followed
  // by a space, so "Sa ( µm)" finds Sa but "Sa (µm)" finds nothing. With no text before the
  // bracket there is no match.
  for (const Case& c : {Case{u"Sa ( µm)", 2, "Sa"}, Case{u"Sa (µm)", 2, nullptr}, Case{u"Sq (x)", 2, "Sq (x)"},
                        Case{u"Sa", 3, nullptr}, Case{u"(", 2, nullptr}, Case{u"( a", 2, nullptr}}) {
    const CResultHolder* h = m_results.FindResultByName(c.owner, c.name);
    SCOPED_TRACE(Narrow(c.name));
    if (!c.found) {
      EXPECT_EQ(h, nullptr);
    } else {
      ASSERT_NE(h, nullptr);
      EXPECT_EQ(Narrow(h->m_strIdentifier), c.found);
    }
  }
}

TEST_F(ResultsTest, ExternalValuesWaitForTheirFrameAndAreDeliveredAfterALoad) {
  // Frame 7 is not publishing yet, so its value waits as kind 5 and the text block for 12 as kind
  // 6. Owner -1 means the document itself, kind 4, where setting Batch again replaces 1042 in
  // place.
  m_results.SetExternalParameter(u"Temperature", u"degc", 21.5, 7);
  m_results.SetExternalParameter(u"Batch", u"none", 1042, -1);
  m_results.AddExternalTextBlock(u"Operator: night shift", 12);
  m_results.SetExternalParameter(u"Batch", u"none", 1043, -1);
  EXPECT_EQ(Describe(m_results),
            (std::vector<std::string>{"7 5 Temperature=21.5", "-1 4 Batch=1043", "12 6 =0"}));
  EXPECT_EQ(m_results.GetExternalParameterValue(u"Batch"), 1043);
  // A value still waiting for its frame is not readable as an external parameter of the document.
  EXPECT_EQ(m_results.GetExternalParameterValue(u"Temperature"), NO_VALUE);
  EXPECT_TRUE(m_owner.m_delivered.empty());

  // The load brings frame 7 and 12; frame 3 publishes at once.
  m_owner.m_publishing = {3, 7, 12};
  // Resolving turns kind 5 into 1 and kind 6 into 7 without moving them in the list. The two calls
  // after it address a publishing frame and are delivered at once.
  m_results.ResolvePendingResults();
  m_results.SetExternalParameter(u"Humidity", u"%", 40, 3);
  m_results.AddExternalTextBlock(u"ok", 3);
  EXPECT_EQ(Describe(m_results), (std::vector<std::string>{"7 1 Temperature=21.5", "-1 4 Batch=1043", "12 7 =0",
                                                           "3 1 Humidity=40", "3 7 =0"}));
  EXPECT_EQ(m_owner.m_delivered, (std::vector<CString>{u"7 Temperature=21.5 degc", u"12 Operator: night shift",
                                                       u"3 Humidity=40 %", u"3 ok"}));
  EXPECT_EQ(m_owner.m_nReinits, 1);

  // A null position starts the walk; the next call passes over the other kinds and returns null at
  // the end.
  POSITION pos = nullptr;
  EXPECT_EQ(m_results.NextKind4Result(pos)->m_strLabel, CString(u"Batch"));
  EXPECT_EQ(m_results.NextKind4Result(pos), nullptr);
  EXPECT_EQ(m_results.CountKind4Results(), 1);
  EXPECT_EQ(m_results.CountValueResults(), 2);

  m_results.AddExternalTextBlock(u"later", 40);
  // Batch and the block still waiting for frame 40 go; what was already delivered to a frame
  // stays.
  m_results.RemoveExternalResults();
  EXPECT_EQ(Describe(m_results),
            (std::vector<std::string>{"7 1 Temperature=21.5", "12 7 =0", "3 1 Humidity=40", "3 7 =0"}));
}

TEST_F(ResultsTest, HoldersCopyAndCompareEverythingButTheSiteColumn) {
  CResultHolder a, b;
  a.m_nOwnerId = 4;
  a.m_strLabel = u"L";
  a.m_strStatisticName = u"Mean";
  a.m_nGroupUid = 3;
  a.m_nSiteColumn = 1;
  a.AddUnique(2);
  a.AddUnique(5);
  a.AddUnique(2);
  // The copy must replace this id, not add to it: the count afterwards is 2, the ids 2 and 5, with
  // the repeated 2 stored once.
  b.AddUnique(9);
  b.CopyFrom(a);
  EXPECT_TRUE(b.IsEqual(a));
  EXPECT_EQ(b.m_nSiteColumn, 0);
  EXPECT_EQ(b.m_FrameIds.GetCount(), 2);
  b.m_FrameIds.RemoveAll();
  b.AddUnique(5);
  b.AddUnique(2);
  EXPECT_FALSE(b.IsEqual(a));  // same ids, other order
  EXPECT_TRUE(a.RemoveItem(2));
  EXPECT_FALSE(a.RemoveItem(2));
  EXPECT_FALSE(a.HasItem(2));
}

}  // namespace

// Profile-series edits (archive form and replay), operation items and the areal parameter tree.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ArealParameterTree.h"
#include "Exceptions.h"
#include "KXMatrix16.h"
#include "KXMatrix16Series.h"
#include "OperationItem.h"
#include "ProfileSeriesEdits.h"
#include "Snake.h"
#include "objects_fixture.h"

using namespace objects_test;

namespace {

// ---- profile-series edits ----

CAddAndRemoveProfileInSeries* Edit(LONG action, LONG source, LONG target, LONG candidate, LONG kind) {
  // The arguments come in the order action, source, target, candidate, kind, which is not the
  // archive order: there the kind comes before the candidate. The edit is on the heap, so a caller
  // either holds it in a unique_ptr or puts it in a list.
  auto* e = new CAddAndRemoveProfileInSeries;
  e->m_nAction = action, e->m_nSourceIndex = source, e->m_nTargetPosition = target;
  e->m_nCandidateIndex = candidate, e->m_nSourceKind = kind;
  return e;
}

TEST(ProfileSeriesEdits, EditArchiveFormAndDefaults) {
  const CAddAndRemoveProfileInSeries fresh;
  EXPECT_EQ(fresh.m_nAction, -1);
  EXPECT_EQ(fresh.m_nCandidateIndex, -1);

  std::unique_ptr<CAddAndRemoveProfileInSeries> e(Edit(0, 1, 2, 3, 4));
  const Bytes bytes = StoreObject(e.get());
  // All five values differ, so a swapped pair of fields would show. The stored order is action,
  // source, target, kind, candidate, which is why 4 is written ahead of 3.
  const Bytes expected =
      B().newClass("CAddAndRemoveProfileInSeries", 1).i32(0).i32(1).i32(2).i32(4).i32(3).zeros(64).v;
  EXPECT_EQ(bytes, expected);

  Bytes tampered = expected;
  for (size_t k = tampered.size() - 64; k < tampered.size(); ++k) tampered[k] = 0xAB;  // reserved: ignored
  std::unique_ptr<CAddAndRemoveProfileInSeries> back(LoadObject<CAddAndRemoveProfileInSeries>(tampered));
  ASSERT_TRUE(back);
  EXPECT_EQ((std::vector<LONG>{back->m_nAction, back->m_nSourceIndex, back->m_nTargetPosition,
                               back->m_nCandidateIndex, back->m_nSourceKind}),
            (std::vector<LONG>{0, 1, 2, 3, 4}));

  // Ten bytes off the end leave the five fields whole and cut only the reserved block. The load
  // must still fail, because the reader has to consume all 64 bytes or whatever follows in the
  // archive would be read from the wrong place.
  Bytes truncated(expected.begin(), expected.end() - 10);
  EXPECT_EQ(LoadCause(truncated), CArchiveException::endOfFile);
}

TEST(ProfileSeriesEdits, ListRoundTripAndForeignClassRefused) {
  CProfileSeriesList list;
  list.AddTail(Edit(1, 0, -1, -1, -1));
  list.AddTail(Edit(0, 2, 1, -1, 0));
  const Bytes bytes = StoreObject(&list);
  std::unique_ptr<CProfileSeriesList> back(LoadObject<CProfileSeriesList>(bytes));
  ASSERT_TRUE(back);
  ASSERT_EQ(back->GetCount(), 2);
  POSITION pos = back->GetHeadPosition();
  // GetNext returns the element at pos and then advances it, so this call only steps over the
  // head.
  back->GetNext(pos);
  const auto* second = static_cast<CAddAndRemoveProfileInSeries*>(back->GetNext(pos));
  EXPECT_EQ(second->m_nSourceIndex, 2);
  EXPECT_EQ(second->m_nTargetPosition, 1);

  // An element of another class would be taken for an edit by the replay.
  const Bytes foreign = B().newClass("CProfileSeriesList", 0).u16(1).newClass("CObList", 0).u16(0).v;
  // Only -1 is ruled out here; the test does not fix which cause the refusal reports.
  EXPECT_NE(LoadCause(foreign), -1);
}

CKXMatrix16* Profile(int nx, double step) {
  auto* m = new CKXMatrix16(nx, 1);
  m->SetStepUnit(1, u"mm");
  m->SetStep(1, step);
  return m;
}

// The unique_ptrs own the matrices and the bank holds bare pointers to them, so the fixture must
// outlive every list built from its bank.
struct SeriesFixture {
  std::unique_ptr<CKXMatrix16> input{Profile(11, 0.5)};
  std::unique_ptr<CKXMatrix16> same{Profile(11, 0.5)};
  // Six points 1.0 apart and eleven points 0.5 apart both span 5 mm, so only the sampling can
  // disqualify this one.
  std::unique_ptr<CKXMatrix16> otherSpacing{Profile(6, 1.0)};  // same length, another spacing
  // The spacing matches the input on purpose: what keeps the surface out of the candidates is its
  // three rows.
  std::unique_ptr<CKXMatrix16> surface{new CKXMatrix16(11, 3)};
  std::unique_ptr<CKXMatrix16> same2{Profile(11, 0.5)};
  std::vector<TBankItem> bank;
  SeriesFixture() {
    surface->SetStepUnit(1, u"mm");
    surface->SetStep(1, 0.5);
    // With bank item 1 as the input, only ids 2 and 6 qualify as candidates. The null item 4 must
    // be passed over without being dereferenced.
    bank = {{1, input.get()}, {2, same.get()}, {3, otherSpacing.get()}, {4, nullptr}, {5, surface.get()},
            {6, same2.get()}};
  }
};

std::vector<int> Ids(const std::vector<CInserableProfil>& v) {
  std::vector<int> ids;
  // Packing both values in one int stays unambiguous while bank ids are below 100: 106 is kind 1
  // with id 6, and 201 is kind 2 with id 1.
  for (const auto& e : v) ids.push_back(e.nKind * 100 + e.nBankId);
  return ids;
}

TEST(ProfileSeriesEdits, ReplayOnAProfile) {
  SeriesFixture f;
  struct Case {
    // Edits apply one after another, and a target is a position in the list as the previous edit
    // left it. In the third case candidate 0 goes to position 1, giving 101, 102; candidate 1 then
    // goes to position 1 too, giving 101, 106, 102. Candidate numbers do not shift once a
    // candidate has been inserted.
    std::vector<std::vector<LONG>> edits;  // action, source, target, candidate, kind
    std::vector<int> expected;             // kind * 100 + bank id
  } cases[] = {
      {{}, {101}},
      {{{0, -1, 0, 1, 1}}, {106, 101}},                // candidates: 2 and 6
      {{{0, -1, 1, 0, 1}, {0, -1, 1, 1, 1}}, {101, 106, 102}},
      {{{0, -1, 0, 3, 1}}, {101}},                     // candidate 3 of two: skipped
      {{{1, 0, -1, -1, -1}}, {}},                      // remove the only entry
      {{{1, 0, -1, -1, -1}, {0, -1, 0, 0, 1}}, {102}},  // then insert in the empty list
      {{{5, 0, 0, 0, 0}, {0, 0, 0, 0, 7}}, {101}},      // unknown action and source kind ignored
  };
  for (const Case& c : cases) {
    CProfileSeriesList edits;
    for (const auto& e : c.edits) edits.AddTail(Edit(e[0], e[1], e[2], e[3], e[4]));
    EXPECT_EQ(Ids(BuildInsertableProfiles(f.input.get(), f.bank, edits)), c.expected);
  }
}

TEST(ProfileSeriesEdits, RemovalOutsideTheListAbortsTheReplay) {
  SeriesFixture f;
  CProfileSeriesList edits;
  // The replay of a single profile starts with one entry, so index 1 is the first one past the
  // end. A bad removal throws, whereas a bad candidate index is merely skipped.
  edits.AddTail(Edit(1, 1, -1, -1, -1));
  EXPECT_THROW(BuildInsertableProfiles(f.input.get(), f.bank, edits), CUserException);
}

TEST(ProfileSeriesEdits, ReplayOnASeriesInOrder) {
  SeriesFixture f;
  CKXMatrix16Series series(0);
  ASSERT_TRUE(series.InsertProfile(0, Profile(11, 0.5)));
  ASSERT_TRUE(series.InsertProfile(1, Profile(11, 0.5)));
  std::vector<TBankItem> bank = f.bank;
  // Id 1 must now stand for the series that is passed as input, so its members appear as 201 in
  // the result.
  bank[0] = {1, &series};
  CProfileSeriesList edits;
  // The list starts as members 0 and 1. The removal leaves member 1, the next edit puts member 0
  // behind it, and the last puts bank profile 2 in front. In the second edit source 0 names a
  // series member, not a list position, since the list then holds only member 1.
  edits.AddTail(Edit(1, 0, -1, -1, -1));  // drop member 0
  edits.AddTail(Edit(0, 0, 1, -1, 0));    // member 0 back, after member 1
  edits.AddTail(Edit(0, -1, 0, 0, 1));    // bank profile 2 first
  const auto list = BuildInsertableProfiles(&series, bank, edits);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(Ids(list), (std::vector<int>{102, 201, 201}));
  // Both members pack to 201, so only the series index proves their order.
  EXPECT_EQ(list[1].nSeriesIndex, 1);
  EXPECT_EQ(list[2].nSeriesIndex, 0);
  EXPECT_EQ(list[0].pStudiable, nullptr);

  CInserableProfil member{CInserableProfil::KIND_SERIES_MEMBER, 1, &series, 1, -1};
  EXPECT_EQ(GetInsertableProfile(member), series.GetMember(1));
  // The series has two members, so 9 is out of range and must give null instead of an exception.
  member.nSeriesIndex = 9;
  EXPECT_EQ(GetInsertableProfile(member), nullptr);
  CInserableProfil single{CInserableProfil::KIND_PROFILE, 2, f.same.get(), -1, -1};
  EXPECT_EQ(GetInsertableProfile(single), f.same.get());
}

// ---- operation items ----

CSnake* Shape(double x) {
  static const RECT limits{0, 0, 10000, 10000};
  auto* s = new CSnake(&limits, 1, 0, 1, 1, CRealPoint(0, 0));
  // Both points lie beyond the 0 to 1 window, and AddPoint takes them all the same. They fall on
  // different device pixels, which matters because AddPoint drops a point that repeats the last
  // position.
  s->AddPoint(CRealPoint(x, 1));
  s->AddPoint(CRealPoint(x + 5, 7));
  return s;
}

TEST(OperationItem, ArchiveFormsBySchema) {
  COperationItem item;
  item.m_nOperation = 3;
  item.m_nParameter = 12;
  const Bytes noShape = StoreObject(&item);
  // The u16 zero is the null object tag written in place of the shape; operation, parameter and 64
  // reserved bytes follow.
  EXPECT_EQ(noShape, B().newClass("COperationItem", 3).u16(0).i32(3).i32(12).zeros(64).v);
  std::unique_ptr<COperationItem> back(LoadObject<COperationItem>(noShape));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->GetShape(), nullptr);
  EXPECT_EQ(back->m_nParameter, 12);

  item.SetShape(Shape(2));
  std::unique_ptr<COperationItem> withShape(LoadObject<COperationItem>(StoreObject(&item)));
  ASSERT_TRUE(withShape && withShape->GetShape());
  EXPECT_EQ(withShape->GetShape()->GetPointCount(), 2);

  // Schema 1: shape and operation only; the parameter keeps what it held.
  COperationItem old;
  old.m_nParameter = 99;
  // The bytes carry no class header because Serialize is called directly. The schema must
  // therefore be set by hand first, a job ReadObject does when it reads the header.
  Load(B().u16(0).i32(7).v, [&](CArchive& ar) {
    ar.SetObjectSchema(1);
    old.Serialize(ar);
  });
  EXPECT_EQ(old.m_nOperation, 7);
  EXPECT_EQ(old.m_nParameter, 99);
}

TEST(OperationItem, CopiesOwnTheirShape) {
  COperationItem a;
  a.SetShape(Shape(1));
  a.m_nOperation = 4;
  auto b = std::make_unique<COperationItem>(a);
  ASSERT_NE(b->GetShape(), nullptr);
  EXPECT_NE(b->GetShape(), a.GetShape());
  // Destroying the copy must leave the original's shape usable; with a shared pointer the next
  // line would read freed memory.
  b.reset();
  EXPECT_EQ(a.GetShape()->GetPointCount(), 2);
  COperationItem c;
  // The target already holds a shape, so the assignment has to replace it and not just fill an
  // empty slot.
  c.SetShape(Shape(3));
  c = a;
  EXPECT_NE(c.GetShape(), a.GetShape());
  EXPECT_EQ(c.m_nOperation, 4);
  // Assigning an item without a shape must clear the old one, not keep it.
  c = COperationItem();
  EXPECT_EQ(c.GetShape(), nullptr);
}

// ---- areal parameter tree ----

TEST(ArealParameterTree, Shape) {
  TArealParameterTree tree;
  const CSurfaceTextureParameter* last = BuildArealParameterTree(tree);
  ASSERT_EQ(tree.nodes.size(), 38u);
  EXPECT_EQ(last, tree.nodes.back());
  EXPECT_EQ(last->strName, CString(u"Spv"));
  // A node id is the group id plus the place within the group: 21600 + 9 for Spv, 21400 + 6 for
  // Vmc.
  EXPECT_EQ(last->nNodeId, 21609);
  for (size_t k = 0; k < tree.nodes.size(); ++k) {
    // Parameter ids run on without gaps across the groups, from 10101 to 10138, so inserting a
    // node in the middle shifts the id expected of each later one.
    EXPECT_EQ(tree.nodes[k]->nParameterId, static_cast<int>(10101 + k));
    EXPECT_EQ(tree.nodes[k]->nStandardId, 21000);
  }
  EXPECT_EQ(tree.nodes[0]->strName, CString(u"Sq"));
  EXPECT_EQ(tree.nodes[0]->nNodeId, 21101);

  const CSurfaceTextureParameter* vmc = tree.nodes[17];
  EXPECT_EQ(vmc->strName, CString(u"Vmc"));
  EXPECT_EQ(vmc->nNodeId, 21406);
  EXPECT_EQ(vmc->nOptionType, 5);
  EXPECT_EQ(vmc->nOptionLabelIds[0], 10052);
  EXPECT_EQ(vmc->nOptionLabelIds[1], 10053);
  EXPECT_EQ(vmc->dOptionValues[0], 10);
  EXPECT_EQ(vmc->dOptionValues[1], 80);
  EXPECT_EQ(vmc->nUnitKind, 6);
  for (int k : {7, 8}) {  // Sal, Str
    EXPECT_EQ(tree.nodes[k]->nOptionType, 1);
    EXPECT_EQ(tree.nodes[k]->dOptionValues[0], 0.2);
    EXPECT_EQ(tree.nodes[k]->nOptionLabelIds[0], 10050);
  }
  EXPECT_EQ(tree.nodes[9]->strName, CString(u"Std"));
  EXPECT_EQ(tree.nodes[9]->nOptionLabelIds[0], 10058);
  EXPECT_EQ(tree.nodes[9]->nOptionFormats[0], 4);
  EXPECT_EQ(tree.nodes[9]->dOptionValues[0], 0);
  EXPECT_EQ(tree.nodes[12]->nOptionFormats[0], 3);  // Smr: c
  EXPECT_EQ(tree.nodes[12]->dOptionValues[0], 1);
  EXPECT_EQ(tree.nodes[0]->nOptionLabelIds[0], 0);

  // This comes last because last and vmc point at nodes of the tree.
  FreeArealParameterTree(tree);
  EXPECT_TRUE(tree.nodes.empty());
}

// What the dialog reads of a descriptor: a fresh one, the catalogue's Sal, Vmc and Sq, and one with
// an integer third setting. Columns: settings 0 to 4 (labels, values, units).
TEST(ArealParameterTree, DescriptorSettings) {
  TArealParameterTree tree;
  BuildArealParameterTree(tree);
  CSurfaceTextureParameter third;
  third.SetIdentity(9, 21000, 21600, u"Spv", 9, 0);
  // After the type come two triples of label id, value and unit, then a label id with an integer
  // value. The third setting has no unit argument, so it reads back as 7.0 with unit 0.
  third.SetSettings(6, 10051, 1.5, 3, 10053, 2.5, 5, 10058, 7);
  const CSurfaceTextureParameter fresh;
  struct Row {
    const CSurfaceTextureParameter* p;
    const char16_t* labels[5];
    double values[5];
    int units[5];
  } rows[] = {
      {&fresh, {u"", u"", u"", u"", u""}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}},
      {tree.nodes[7], {u"", u"Auto-corr. Threshold, s:", u"", u"", u""}, {0, 0.2, 0, 0, 0}, {0, 0, 0, 0, 0}},
      {tree.nodes[17],
       {u"", u"Material Ratio, p:", u"Material Ratio, q:", u"", u""},
       {0, 10, 80, 0, 0},
       {0, 5, 5, 0, 0}},
      {tree.nodes[0], {u"", u"", u"", u"", u""}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}},
      {&third,
       {u"", u"Height, c:", u"Material Ratio, q:", u"Ref. Angle:", u""},
       {0, 1.5, 2.5, 7.0, 0},
       {0, 3, 5, 0, 0}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "descriptor " << r.p->strName.ToUtf8());
    // Only settings 1 to 3 can hold anything; 0 and 4 probe just outside that range and must read
    // as empty or zero.
    for (int k = 0; k <= 4; ++k) {
      EXPECT_EQ(r.p->GetSettingLabel(k), CString(r.labels[k])) << k;
      EXPECT_EQ(r.p->GetSettingValue(k), r.values[k]) << k;
      EXPECT_EQ(r.p->GetSettingUnit(k), r.units[k]) << k;
    }
    EXPECT_TRUE(r.p->GetSettingLabel(-1).IsEmpty());
  }
  EXPECT_EQ(fresh.strName, CString(u"?"));
  EXPECT_TRUE(fresh.GetDescription().IsEmpty());
  EXPECT_EQ(third.nNodeId, 21609);
  // The rows hold pointers into the tree, so it is freed only after the loop.
  FreeArealParameterTree(tree);
}

// SetIdentity and SetSettings each touch only their own fields; the description is the text of its id.
TEST(ArealParameterTree, IdentityAndSettingsStayApart) {
  CSurfaceTextureParameter p;
  // Settings go in before the identity here and are zeroed after it, so an overwrite in either
  // direction would show.
  p.SetSettings(4, 10051, 1.0, 3, 0, 0.0, 0, 0, 0);
  p.SetIdentity(1, 21000, 21100, u"Sq", 3, 10101);
  EXPECT_EQ(p.nNodeId, 21101);
  EXPECT_EQ(p.nStandardId, 21000);
  EXPECT_EQ(p.nGroupId, 21100);
  EXPECT_EQ(p.strName, CString(u"Sq"));
  EXPECT_EQ(p.nUnitKind, 3);
  EXPECT_EQ(p.nParameterId, 10101);
  EXPECT_EQ(p.nOptionType, 4);
  EXPECT_EQ(p.GetSettingLabel(1), CString(u"Height, c:"));
  p.SetSettings(0, 0, 0.0, 0, 0, 0.0, 0, 0, 0);
  EXPECT_EQ(p.nNodeId, 21101);
  EXPECT_EQ(p.strName, CString(u"Sq"));
  EXPECT_EQ(p.nUnitKind, 3);
  p.SetIdentity(2, 21000, 21200, u"Str", 0, 10021);
  EXPECT_EQ(p.GetDescription(), CString(u"Spatial Parameters"));
}

TEST(ArealParameterTree, Titles) {
  EXPECT_EQ(GetParameterGroupTitle(22200), GetParameterGroupTitle(21200));
  EXPECT_EQ(GetParameterGroupTitle(21200), CString(u"Spatial Parameters"));
  EXPECT_EQ(GetParameterGroupTitle(21400), CString(u"Functional Parameters (General)"));
  EXPECT_EQ(GetParameterStandardTitle(21000), CString(u"ISO XXXXX-2006"));
  EXPECT_EQ(GetParameterStandardTitle(16000), CString(u"Other 2D Parameters"));
  EXPECT_TRUE(GetParameterGroupTitle(99999).IsEmpty());
  // 21100 is a valid group id but not a standard id; the lookup must not round it down to 21000.
  EXPECT_TRUE(GetParameterStandardTitle(21100).IsEmpty());
}

}  // namespace

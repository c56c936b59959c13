// A series built from the bank or an existing series edited: the candidates offered by geometry, the
// selection kept by bank id through removals and insertions, the T axis, old edit lists and records.
#include "SeriesAdditionOperator.h"
#include "pair_fixture.h"

using namespace op_test;

namespace {

constexpr UINT ID_ADD_TO_PROFILE_SERIES = 33219;
constexpr UINT ID_BUILD_SERIES = 33234;
constexpr UINT ID_ADD_TO_SURFACE_SERIES = 33247;

}  // namespace

class SeriesAdditionTest : public PairOperatorTest {
 protected:
  // The dialog adds the candidates of the given indexes to the selection and the series.
  void AnswerAdding(std::vector<int> add, BOOL bTAxis = FALSE) {
    m_host.m_script = [=](COperatorDialogRecord& r) {
      auto& rec = dynamic_cast<CSeriesAdditionDialogRecord&>(r);
      auto* op = dynamic_cast<CSeriesProfileAdditionOperator*>(rec.m_pOperator);
      for (int j : add) {
        op->m_aSelection.push_back(j);
        auto* m = dynamic_cast<CKXMatrix16*>(op->GetCandidateStudiable(j));
        op->m_pSeries->InsertProfile(static_cast<int>(op->m_pSeries->GetMemberArraySize()), static_cast<CKXMatrix16*>(m->Clone()));
      }
      rec.m_bUseTAxis = bTAxis;
      rec.m_dTSpacing = 0.5;
      rec.m_sTUnit = u"s";
      return TRUE;
    };
  }
  CKXMatrix16* Profile(double dStep, int nx, double slope, const char16_t* name) {
    auto* p = MakeProfile(nx, [=](int x) { return slope * x; }, name);
    p->SetStep(AXIS_X, dStep);
    return p;
  }
};

TEST_F(SeriesAdditionTest, CandidatesAreOfferedByGeometry) {
  struct Case {
    const char* what;
    int nx, ny;
    double dXStep, dYStep;
    bool bOffered;
  };
  const Case cases[] = {
      {"same", 20, 10, 0.001, 0.001, true},
      {"other X step", 20, 10, 0.002, 0.001, false},
      {"other Y step", 20, 10, 0.001, 0.002, false},
      {"other Y length", 20, 12, 0.001, 0.001, false},
      {"a profile", 20, 1, 0.001, 0.001, false},
  };
  for (const Case& c : cases) {
    auto* m = MakeSurface(c.nx, c.ny, [](int, int) { return 0.0; }, u"C");
    m->SetStep(AXIS_X, c.dXStep);
    m->SetStep(AXIS_Y, c.dYStep);
    AddSource(m);
  }
  auto* reference = MakeSurface(20, 10, [](int x, int) { return x; }, u"R");
  const int id = AddSource(reference);
  CSeriesProfileAdditionOperator op(static_cast<UINT>(id));
  op.BindDocument(m_doc.get());
  const auto candidates = op.BuildCandidates();
  ASSERT_EQ(candidates.size(), 2u);  // the first surface and the reference itself
  EXPECT_EQ(candidates[0].nBankId, 1);
  EXPECT_EQ(candidates[1].nBankId, id);

  // A profile reference is offered profiles of its X length and step only.
  AddSource(Profile(0.001, 20, 1.0, u"P1"));
  AddSource(Profile(0.001, 30, 1.0, u"P2"));
  const int idProfile = AddSource(Profile(0.001, 20, 2.0, u"P3"));
  CSeriesProfileAdditionOperator onProfile(static_cast<UINT>(idProfile));
  onProfile.BindDocument(m_doc.get());
  // The profile of the table, P1 and P3 itself.
  EXPECT_EQ(onProfile.BuildCandidates().size(), 3u);
}

TEST_F(SeriesAdditionTest, ASeriesBuiltFromProfilesFollowsTheBank) {
  AddSource(Profile(0.001, 20, 1.0, u"A"));
  AddSource(Profile(0.001, 20, 2.0, u"B"));
  AddSource(Profile(0.001, 20, 3.0, u"C"));
  // Started on C, the dialog adds A then B, with a T axis.
  AnswerAdding({0, 1}, TRUE);
  const auto out = RunCommand(ID_BUILD_SERIES);
  ASSERT_EQ(out.size(), 1u);
  auto* s = dynamic_cast<CKXMatrix16Series*>(out[0]);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->GetName(), CString(u"C > Added / Deleted profiles into a series"));
  ASSERT_EQ(s->GetMemberArraySize(), 3);
  EXPECT_EQ(s->m_dSeriesStep, 0.5);
  EXPECT_EQ(s->m_strSeriesStepUnit, CString(u"s"));
  EXPECT_EQ(s->m_dSeriesRatio, 1.0);
  auto* op = OperatorOf<CSeriesProfileAdditionOperator>(4);
  ASSERT_NE(op, nullptr);
  // The inputs are what the selection uses, in its order.
  ASSERT_EQ(op->m_aInputIds.GetSize(), 3);
  EXPECT_EQ(op->m_aInputIds[0], 3u);
  EXPECT_EQ(op->m_aInputIds[1], 1u);
  EXPECT_EQ(op->m_aInputIds[2], 2u);

  // A removed from the bank: its entry goes, the ids after it go down, the series is rebuilt.
  m_doc->DeleteBankItem(m_doc->m_Bank.FindPositionById(1));
  op = OperatorOf<CSeriesProfileAdditionOperator>(3);
  ASSERT_NE(op, nullptr);
  ASSERT_EQ(op->m_aSelection.size(), 2u);
  ASSERT_EQ(op->m_aCandidates.size(), 2u);
  EXPECT_EQ(op->m_aCandidates[static_cast<size_t>(op->m_aSelection[0])].nBankId, 2);  // C, was 3
  EXPECT_EQ(op->m_aCandidates[static_cast<size_t>(op->m_aSelection[1])].nBankId, 1);  // B, was 2
  auto* rebuilt = dynamic_cast<CKXMatrix16Series*>(m_doc->m_Bank.FindStudiableById(3));
  ASSERT_NE(rebuilt, nullptr);
  EXPECT_EQ(rebuilt->GetMemberArraySize(), 2);
  EXPECT_NEAR(HeightUm(*rebuilt->GetMember(0), 10, 0) - HeightUm(*rebuilt->GetMember(0), 0, 0), 30.0, 1e-3);

  // A new source inserted before it: the selection keeps designating the same entries.
  m_doc->AddToBank(nullptr, Profile(0.001, 20, 9.0, u"D"), TRUE);
  op = OperatorOf<CSeriesProfileAdditionOperator>(4);
  ASSERT_NE(op, nullptr);
  for (int j : op->m_aSelection) EXPECT_NE(m_doc->m_Bank.FindStudiableById(op->m_aCandidates[static_cast<size_t>(j)].nBankId)->GetName(), CString(u"D"));
}

TEST_F(SeriesAdditionTest, AnExistingSeriesIsEditedFromItsMembers) {
  auto* series = new CKXMatrix16Series(5);
  for (int i = 0; i < 5; ++i) series->SetMember(i, Profile(0.001, 20, i, u"M"));
  series->UpdateReferenceMember();
  series->SetName(u"S");
  AddSource(Profile(0.001, 20, 7.0, u"Extra"));
  AddSource(series);
  AnswerAdding({0});
  const auto out = RunCommand(ID_ADD_TO_PROFILE_SERIES);
  ASSERT_EQ(out.size(), 1u);
  auto* s = dynamic_cast<CKXMatrix16Series*>(out[0]);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->GetMemberArraySize(), 6);
  auto* op = OperatorOf<CSeriesProfileAdditionOperator>(3);
  ASSERT_NE(op, nullptr);
  // The series first among the inputs, then the added profile.
  ASSERT_EQ(op->m_aInputIds.GetSize(), 2);
  EXPECT_EQ(op->m_aInputIds[0], 2u);
  EXPECT_EQ(op->m_aInputIds[1], 1u);
  EXPECT_EQ(m_host.m_dialogs.back(), CString(u"CSeriesProfileAdditionDlg"));
  // Surfaces take the surface dialog.
  auto* surfaces = new CKXMatrix16Series(2);
  for (int i = 0; i < 2; ++i) surfaces->SetMember(i, MakeSurface(8, 8, [](int, int) { return 0.0; }));
  surfaces->UpdateReferenceMember();
  AddSource(surfaces);
  m_host.m_script = nullptr;
  ASSERT_EQ(RunCommand(ID_ADD_TO_SURFACE_SERIES).size(), 1u);
  EXPECT_EQ(m_host.m_dialogs.back(), CString(u"CSeriesSurfaceAdditionDlg"));
}

TEST_F(SeriesAdditionTest, AnEmptiedSelectionForcesTheFirstCandidate) {
  AddSource(Profile(0.001, 20, 1.0, u"A"));
  AddSource(Profile(0.001, 20, 2.0, u"B"));
  CSeriesProfileAdditionOperator op(2);
  op.BindDocument(m_doc.get());
  op.m_aCandidates = op.BuildCandidates();
  CInserableProfil gone;
  gone.nKind = CInserableProfil::KIND_PROFILE;
  gone.nBankId = 9;
  op.m_aCandidates.push_back(gone);
  op.m_aSelection = {2};
  op.m_aInputIds.Add(1);
  op.ActualizeArrays();
  ASSERT_EQ(op.m_aSelection.size(), 1u);
  EXPECT_EQ(op.m_aSelection[0], 0);
  EXPECT_NE(ReadLog().find("no profile to extract so one profile has been forced"), std::string::npos);
}

TEST_F(SeriesAdditionTest, RecordsOldAndNewAgainstABank) {
  AddSource(Profile(0.001, 20, 1.0, u"A"));
  AddSource(Profile(0.001, 20, 2.0, u"B"));
  // Schema 10: two candidates, both selected in reverse order.
  auto current = OperatorRecord<CSeriesProfileAdditionOperator>(10, {2, 1}, [](CArchive& ar) {
    ar << LONG(1) << 0.25 << CString(u"min");
    ar << LONG(2) << LONG(1) << LONG(1) << LONG(1) << LONG(2);
    ar << LONG(2) << LONG(1) << LONG(0);
    model_archive::WriteZeros(ar, 64);
  });
  auto op = ReadOperator<CSeriesProfileAdditionOperator>(current, m_doc.get());
  ASSERT_NE(op, nullptr);
  EXPECT_TRUE(op->m_bUseTAxis);
  EXPECT_EQ(op->m_sTUnit, CString(u"min"));
  ASSERT_EQ(op->m_aSelection.size(), 2u);
  EXPECT_TRUE(op->m_bReuseParameters);
  ASSERT_TRUE(op->RunOperator());
  auto* s = static_cast<CKXMatrix16Series*>(op->m_lstResults[0]);
  EXPECT_NEAR(HeightUm(*s->GetMember(0), 10, 0) - HeightUm(*s->GetMember(0), 0, 0), 20.0, 1e-3);
  EXPECT_EQ(s->m_dSeriesStep, 0.25);
  DeleteAllObjects(op->m_lstResults);

  // Schema 9: an old edit list (empty: the input as it was), restored against the bank.
  auto old = OperatorRecord<CSeriesProfileAdditionOperator>(9, {2}, [](CArchive& ar) {
    CProfileSeriesList edits;
    edits.Serialize(ar);
    ar << LONG(0) << 1.0 << CString();
    model_archive::WriteZeros(ar, 64);
  });
  auto restored = ReadOperator<CSeriesProfileAdditionOperator>(old, m_doc.get());
  ASSERT_NE(restored, nullptr);
  EXPECT_TRUE(restored->m_bOldList);
  ASSERT_TRUE(restored->RunOperator());
  EXPECT_FALSE(restored->m_bOldList);
  ASSERT_EQ(restored->m_lstResults.GetSize(), 1);
  DeleteAllObjects(restored->m_lstResults);

  // Hostile counts and a selection that names no candidate.
  for (auto body : std::vector<std::function<void(CArchive&)>>{
           [](CArchive& ar) { ar << LONG(0) << 1.0 << CString() << LONG(0x7FFFFFFF); },
           [](CArchive& ar) { ar << LONG(0) << 1.0 << CString() << LONG(-2); },
           [](CArchive& ar) {
             ar << LONG(0) << 1.0 << CString() << LONG(1) << LONG(1) << LONG(1) << LONG(1) << LONG(3);
             model_archive::WriteZeros(ar, 64);
           }}) {
    EXPECT_THROW(ReadOperator<CSeriesProfileAdditionOperator>(OperatorRecord<CSeriesProfileAdditionOperator>(10, {1}, body),
                                                              m_doc.get()),
                 CArchiveException);
  }
}

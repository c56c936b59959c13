// A member, the envelopes and the mean taken out of a series of profiles or surfaces: what is
// delivered, how it is named, what a removed result stops, and indexes out of range.
#include "ProfileAccess.h"
#include "SeriesExtractionOperator.h"
#include "pair_fixture.h"

using namespace op_test;

namespace {

// Both commands answer to the same dialog record, so the tests pick the id by the rows of the
// members: one row for profiles, more for surfaces.
constexpr UINT ID_EXTRACT_FROM_PROFILES = 33250;
constexpr UINT ID_EXTRACT_FROM_SURFACES = 33251;

}  // namespace

class SeriesExtractionTest : public PairOperatorTest {
 protected:
  // Members of slopes i + 1 (µm a point) along X; of ny rows.
  CKXMatrix16Series* AddSeries(int nMembers, int ny) {
    // Slopes grow with the index, so a height tells which member it came from: at x = 10 the
    // members of a series of three stand at 10, 20 and 30 µm.
    auto* series = new CKXMatrix16Series(nMembers);
    for (int i = 0; i < nMembers; ++i) series->SetMember(i, MakeSurface(16, ny, [i](int x, int) { return (i + 1.0) * x; }));
    series->UpdateReferenceMember();
    series->SetName(u"S");
    AddSource(series);
    return series;
  }
  // The choices are copied into the script, which runs later, when the command opens its dialog
  // and these parameters are gone. The cast to a reference throws when another kind of record
  // arrives, so a wrong dialog cannot pass unnoticed.
  void Answer(int nSelected, BOOL bSelected, BOOL bInf, BOOL bSup, BOOL bMean) {
    m_host.m_script = [=](COperatorDialogRecord& r) {
      auto& rec = dynamic_cast<CSeriesExtractionDialogRecord&>(r);
      rec.m_nSelectedID = nSelected;
      rec.m_bExtractSelected = bSelected, rec.m_bExtractInf = bInf, rec.m_bExtractSup = bSup, rec.m_bExtractMean = bMean;
      return TRUE;
    };
  }
};

TEST_F(SeriesExtractionTest, WhatIsDeliveredAndHowItIsNamed) {
  struct Case {
    int ny;
    int nSelected;
    BOOL bSelected, bInf, bSup, bMean;
    std::vector<const char16_t*> names;
  };
  // The selected index counts from 0 and the names from 1: index 2 gives "Profile 3". Results are
  // expected in the order selected, lower, upper, mean, with the unwanted ones left out and no
  // gap.
  const Case cases[] = {
      {1, 0, TRUE, FALSE, FALSE, FALSE, {u"S > Profile 1"}},
      {6, 0, TRUE, FALSE, FALSE, FALSE, {u"S > Surface 1"}},
      {1, 2, TRUE, TRUE, FALSE, TRUE, {u"S > Profile 3", u"S > Lower envelope", u"S > Mean profile"}},
      {6, 1, FALSE, FALSE, TRUE, TRUE, {u"S > Upper envelope", u"S > Mean surface"}},
      {1, 9, TRUE, FALSE, FALSE, FALSE, {u"S > Profile 10"}},  // past the end: the last member
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(CStringA(c.names[0]).GetString());
    // Each round adds a new series to the same document, so the command must work on the latest
    // one and give back its own results alone.
    AddSeries(3, c.ny);
    Answer(c.nSelected, c.bSelected, c.bInf, c.bSup, c.bMean);
    const auto out = RunCommand(c.ny == 1 ? ID_EXTRACT_FROM_PROFILES : ID_EXTRACT_FROM_SURFACES);
    // The sizes must agree before the loop, which uses the same index in both lists.
    ASSERT_EQ(out.size(), c.names.size());
    for (size_t i = 0; i < out.size(); ++i) {
      EXPECT_EQ(out[i]->GetName(), CString(c.names[i]));
      EXPECT_EQ(out[i]->GetStudiableType(), c.ny == 1 ? STUDIABLE_PROFILE : STUDIABLE_SURFACE);
    }
    EXPECT_EQ(m_host.m_dialogs.back(), CString(c.ny == 1 ? u"CSeriesProfileExtractionDlg" : u"CSeriesSurfaceExtractionDlg"));
  }
}

TEST_F(SeriesExtractionTest, EnvelopesAndMeanOverTheMembers) {
  AddSeries(3, 1);
  Answer(2, TRUE, TRUE, TRUE, TRUE);
  const auto out = RunCommand(ID_EXTRACT_FROM_PROFILES);
  ASSERT_EQ(out.size(), 4u);
  // Selected (member 3), lower, upper, mean: slopes 3, 1, 3, 2 µm a point.
  const double expected[] = {3.0, 1.0, 3.0, 2.0};
  // The heights at point x are x, 2x and 3x, so the lower envelope is x, the upper 3x and the mean
  // 2x. Taking the difference over ten points leaves out any Z offset a result may carry.
  for (size_t i = 0; i < 4; ++i) {
    const auto* m = static_cast<const CKXMatrix16*>(out[i]);
    EXPECT_NEAR((HeightUm(*m, 10, 0) - HeightUm(*m, 0, 0)) / 10.0, expected[i], 1e-3) << i;
  }
}

TEST_F(SeriesExtractionTest, ARemovedResultClearsItsOwnOptionAndIndexesStayInRange) {
  AddSeries(3, 1);
  Answer(0, TRUE, TRUE, TRUE, FALSE);
  const auto out = RunCommand(ID_EXTRACT_FROM_PROFILES);
  ASSERT_EQ(out.size(), 3u);
  // The series has id 1, so the first result of the command is found under id 2.
  auto* op = OperatorOf<CSeriesProfileExtractionOperator>(2);
  ASSERT_NE(op, nullptr);
  // The operator gets only the object and must find out which option made it. The mean was not
  // asked for, so the results are selected, lower and upper, and out[1] is the lower envelope.
  op->RemoveResult(out[1]);  // the lower envelope
  EXPECT_FALSE(op->m_bExtractInf);
  EXPECT_TRUE(op->m_bExtractSup);
  EXPECT_TRUE(op->m_bExtractSelected);

  // An index beyond the series is lowered by the next preparation; a negative stored one is 0.
  CSeriesProfileExtractionOperator stale(1);
  stale.BindDocument(m_doc.get());
  stale.m_nSelectedID = 7;
  // In this mode the index set above holds instead of the stored setting, and 7 is lowered to 2,
  // the last index of three members.
  m_doc->m_nOpenMode = OPEN_FILE;
  ASSERT_TRUE(stale.InitOperator(FALSE));
  m_doc->m_nOpenMode = OPEN_PLAIN;
  EXPECT_EQ(stale.m_nSelectedID, 2);
  // Back in plain mode the index comes from the stored settings, so the -4 must be written before
  // the next preparation.
  ShellWriteProfileInt(u"Dialogs\\Series\\ProfileExtension", u"SelectedID", -4);
  ASSERT_TRUE(stale.InitOperator(FALSE));
  EXPECT_EQ(stale.m_nSelectedID, 0);
}

TEST_F(SeriesExtractionTest, NothingWantedOrNoSeriesFails) {
  AddSeries(2, 1);
  Answer(0, FALSE, FALSE, FALSE, FALSE);
  EXPECT_TRUE(RunCommand(ID_EXTRACT_FROM_PROFILES).empty());
  EXPECT_NE(ReadLog().find("generated no result!"), std::string::npos);
  // A single profile is no series: both the definition and the run must refuse it, each without
  // relying on the other.
  CSeriesProfileExtractionOperator onProfile(static_cast<UINT>(AddSource(MakeProfile(10, Rough))));
  onProfile.BindDocument(m_doc.get());
  EXPECT_FALSE(onProfile.DefineOperator(nullptr));
  EXPECT_FALSE(onProfile.RunOperator());
}

TEST_F(SeriesExtractionTest, RecordsOfBothSchemasAndADocumentRebuilt) {
  for (unsigned nSchema : {1u, 2u}) {
    SCOPED_TRACE(nSchema);
    auto bytes = OperatorRecord<CSeriesProfileExtractionOperator>(nSchema, {1}, [&](CArchive& ar) {
      // The index is the second value and the lower envelope's flag the fourth. It is the only
      // flag at 0, so a reader that swaps the two envelopes is caught.
      ar << LONG(1) << LONG(-3) << LONG(1) << LONG(0) << LONG(1);
      if (nSchema > 1) model_archive::WriteZeros(ar, 64);
    });
    auto op = ReadOperator<CSeriesProfileExtractionOperator>(bytes, m_doc.get());
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(op->m_nSelectedID, 0);  // a damaged negative index
    EXPECT_TRUE(op->m_bExtractSup);
    EXPECT_FALSE(op->m_bExtractInf);
    EXPECT_TRUE(op->m_bExtractMean);
  }
  AddSeries(3, 4);
  Answer(1, TRUE, TRUE, FALSE, TRUE);
  ASSERT_EQ(RunCommand(ID_EXTRACT_FROM_SURFACES).size(), 3u);
  CKXDocument second;
  ASSERT_TRUE(OpenBank(SaveBank(*m_doc), second));
  // The series is entry 1 and its selected member, lower envelope and mean are 2, 3 and 4. Their
  // heights must be the same in the document read back from the saved bank.
  for (int id : {2, 3, 4}) {
    SCOPED_TRACE(id);
    ExpectSameHeights(second.m_Bank.FindStudiableById(id), m_doc->m_Bank.FindStudiableById(id));
  }
}

// A surface cut into a series of profiles and back, the mean profile, the differential series:
// counts and snapping, the results a user removed, old records, and a document rebuilt.
#include "SeriesConversionOperators.h"
#include "pair_fixture.h"

using namespace op_test;

namespace {

constexpr UINT ID_SURFACE_TO_SERIES = 33215;
constexpr UINT ID_SERIES_TO_SURFACE = 33218;
constexpr UINT ID_DIFFERENTIAL_SERIES = 33244;

// The remainder term repeats every 11 steps and weighs x and y differently, so a row or column
// that is shifted or swapped shows up as wrong heights where a plain slope could hide it. For
// example Wave(1, 0) = 0.3 + 7 * 0.05 = 0.65.
double Wave(int x, int y) { return 0.3 * x - 0.2 * y + ((x * 7 + y * 3) % 11) * 0.05; }

}  // namespace

class SeriesConversionTest : public PairOperatorTest {
 protected:
  // Answers the surface-to-series dialog with the rectangle, increment and flags.
  void AnswerSurfaceToSeries(CRealPoint a, CRealPoint b, int nIncrement, BOOL bSeries, BOOL bMean) {
    // The lambda runs later, inside RunCommand, so [=] copies the arguments instead of referring
    // to this call's parameters. It stays installed in m_host until another script replaces it.
    m_host.m_script = [=](COperatorDialogRecord& r) {
      // The cast to a reference throws std::bad_cast if a different dialog's record arrives, so
      // this script must not be left in place for other operators.
      auto& rec = dynamic_cast<CSurfaceToSeriesDialogRecord&>(r);
      // The corners are fractions of the surface, with 0 and 1 its two ends, not lengths or point
      // indexes.
      rec.m_ptRect[0] = a;
      rec.m_ptRect[1] = b;
      rec.m_nProfilesIncrement = nIncrement;
      rec.m_bCreateSerie = bSeries;
      rec.m_bCreateMeanProfile = bMean;
      return TRUE;
    };
  }
};

TEST_F(SeriesConversionTest, SurfaceToSeriesToSurfaceGivesTheSurfaceBack) {
  auto* surface = MakeSurface(40, 25, Wave);
  AddSource(surface);
  // The full rectangle with an increment of 1 gives one profile for each of the 25 rows, which is
  // what lets the way back restore the full size.
  AnswerSurfaceToSeries({0, 0}, {1, 1}, 1, TRUE, FALSE);
  const auto series = RunCommand(ID_SURFACE_TO_SERIES);
  ASSERT_EQ(series.size(), 1u);
  auto* s = dynamic_cast<CKXMatrix16Series*>(series[0]);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->GetMemberArraySize(), 25);
  EXPECT_EQ(s->GetName(), CString(u"S > Converted to a series"));

  // The command works on the current studiable, so the new series has to be made current before
  // the conversion back.
  m_doc->m_pCurrentStudiable = s;
  // Clears the previous answer, which expects the surface-to-series record and does not fit the
  // dialog of the next command.
  m_host.m_script = nullptr;
  const auto back = RunCommand(ID_SERIES_TO_SURFACE);
  ASSERT_EQ(back.size(), 1u);
  auto* r = dynamic_cast<CKXMatrix16*>(back[0]);
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(r->GetNx(), 40);
  ASSERT_EQ(r->GetNy(), 25);
  // Each profile was compacted on its own and the relative axis stacks raw samples: every row is
  // its profile up to a constant.
  for (int y = 0; y < 25; ++y)
    for (int x = 0; x < 40; ++x) ASSERT_NEAR(HeightUm(*r, x, y) - HeightUm(*r, 0, y), Wave(x, y) - Wave(0, y), 1e-3) << x << "," << y;
  // Each conversion appends its own suffix to the name of its input, so the two suffixes add up.
  EXPECT_EQ(r->GetName(), CString(u"S > Converted to a series > Converted to a surface"));
}

TEST_F(SeriesConversionTest, ProfileCountsAndSnappingFollowTheRectangleAndIncrement) {
  struct Case {
    CRealPoint a, b;
    int nIncrement;
    BOOL bHorizontal;
    int nCount;
    double f1, f2;  // the snapped fractions along the profiles' spacing
  };
  // A snapped fraction is the index over the point count, not over the count less one: row 74 of
  // 100 gives 0.74, and rows 25 to 74 make 74 - 25 + 1 = 50 profiles. With an increment of 3 the
  // count is 100 / 3 rounded down, 33, although rows 0, 3, ... 99 would be 34.
  const Case cases[] = {
      {{0, 0}, {1, 1}, 1, TRUE, 100, 0.0, 1.0},         // full: no snapping
      {{0, 0.25}, {1, 0.75}, 1, TRUE, 50, 0.25, 0.74},  // rows 25 .. 74
      {{0, 0}, {1, 1}, 3, TRUE, 33, 0.0, 1.0},
      {{0.25, 0}, {0.75, 1}, 1, FALSE, 30, 0.25, 44.0 / 60},  // columns 15 .. 44 of 60
      {{0, 0.5}, {1, 0.51}, 1, TRUE, 1, 0.5, 0.5},      // one row: too few to run
  };
  std::unique_ptr<CKXMatrix16> surface(MakeSurface(60, 100, Wave));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nCount);
    CSurfaceToSeriesOperator op;
    op.m_ptRect[0] = c.a, op.m_ptRect[1] = c.b;
    op.m_nProfilesIncrement = c.nIncrement;
    op.m_bHorizontal = c.bHorizontal;
    CRealPoint first, second;
    EXPECT_EQ(op.ComputeProfileCount(*surface, first, second), c.nCount);
    // Horizontal profiles are spaced along Y and vertical ones along X, so the fraction to check
    // changes axis with the direction.
    const double f1 = c.bHorizontal ? first.y : first.x, f2 = c.bHorizontal ? second.y : second.x;
    EXPECT_DOUBLE_EQ(f1, c.f1);
    EXPECT_DOUBLE_EQ(f2, c.f2);
  }
  // Hostile corners: no count that could become a huge allocation.
  CSurfaceToSeriesOperator op;
  op.m_ptRect[0] = {0, -1e300}, op.m_ptRect[1] = {1, 1e300};
  CRealPoint first, second;
  // 100 is the larger of the surface's two dimensions, so the bound holds whichever direction a
  // new operator starts with.
  EXPECT_LE(op.ComputeProfileCount(*surface, first, second), 100);
  // Comparisons with NaN are false, so a clamp made of comparisons alone can let it through. The
  // first corner keeps its huge value from above.
  op.m_ptRect[1] = {1, std::nan("")};
  EXPECT_EQ(op.ComputeProfileCount(*surface, first, second), 0);
}

TEST_F(SeriesConversionTest, MeanProfileAloneAndTheRemovedSeriesIsNotMadeAgain) {
  AddSource(MakeSurface(30, 10, [](int x, int y) { return 0.1 * x + y; }));
  AnswerSurfaceToSeries({0, 0}, {1, 1}, 1, TRUE, TRUE);
  const auto both = RunCommand(ID_SURFACE_TO_SERIES);
  // The order matters below: the series comes first, the mean profile second.
  ASSERT_EQ(both.size(), 2u);
  EXPECT_EQ(both[0]->GetStudiableType(), STUDIABLE_PROFILE_SERIES);
  ASSERT_EQ(both[1]->GetStudiableType(), STUDIABLE_PROFILE);
  EXPECT_EQ(both[1]->GetName(), CString(u"S > Mean profile"));
  // The mean of rows 0..9 is row 4.5.
  auto* mean = static_cast<CKXMatrix16*>(both[1]);
  // The y term is constant along a row and drops out of the difference, leaving 10 columns * 0.1 =
  // 1.0 µm.
  EXPECT_NEAR(HeightUm(*mean, 20, 0) - HeightUm(*mean, 10, 0), 1.0, 1e-3);

  // The source has bank id 1, so id 2 is the first result, the series.
  auto* op = OperatorOf<CSurfaceToSeriesOperator>(2);
  ASSERT_NE(op, nullptr);
  // Removing a result clears the flag that asked for it and leaves the other one set, so a later
  // run makes just the mean profile.
  op->RemoveResult(both[0]);
  EXPECT_FALSE(op->m_bCreateSerie);
  EXPECT_TRUE(op->m_bCreateMeanProfile);

  // Only the mean wanted from the start.
  AddSource(MakeSurface(30, 10, [](int x, int) { return 0.1 * x; }));
  AnswerSurfaceToSeries({0, 0}, {1, 1}, 1, FALSE, TRUE);
  const auto meanOnly = RunCommand(ID_SURFACE_TO_SERIES);
  ASSERT_EQ(meanOnly.size(), 1u);
  EXPECT_EQ(meanOnly[0]->GetStudiableType(), STUDIABLE_PROFILE);
}

TEST_F(SeriesConversionTest, FailuresLeaveNoResult) {
  // Nothing wanted, one row, a cancelled dialog.
  AddSource(MakeSurface(30, 10, Wave));
  AnswerSurfaceToSeries({0, 0}, {1, 1}, 1, FALSE, FALSE);
  EXPECT_TRUE(RunCommand(ID_SURFACE_TO_SERIES).empty());
  EXPECT_NE(ReadLog().find("generated no result!"), std::string::npos);
  // On 10 rows these fractions span 5.0 to 5.5, too little for a series even though one is asked
  // for.
  AnswerSurfaceToSeries({0, 0.5}, {1, 0.55}, 1, TRUE, FALSE);
  EXPECT_TRUE(RunCommand(ID_SURFACE_TO_SERIES).empty());
  m_host.m_script = [](COperatorDialogRecord&) { return FALSE; };
  EXPECT_TRUE(RunCommand(ID_SURFACE_TO_SERIES).empty());
  // The source is still the sole bank item after all three attempts.
  EXPECT_EQ(m_doc->m_Bank.GetCount(), 1);
  // The catalogue offers each conversion to its own kind only.
  EXPECT_TRUE(IsOperatorCommandEnabled(m_doc.get(), ID_SURFACE_TO_SERIES));
  EXPECT_FALSE(IsOperatorCommandEnabled(m_doc.get(), ID_SERIES_TO_SURFACE));
  EXPECT_FALSE(IsOperatorCommandEnabled(m_doc.get(), ID_DIFFERENTIAL_SERIES));
}

TEST_F(SeriesConversionTest, AbsoluteAxisRaisesEachRowByItsProfilesOffset) {
  for (BOOL bAbsolute : {FALSE, TRUE}) {
    SCOPED_TRACE(bAbsolute);
    auto* series = new CKXMatrix16Series(3);
    for (int i = 0; i < 3; ++i) {
      auto* p = MakeProfile(20, [](int x) { return 0.1 * x; });
      // The offset is in millimetres while the heights compared below are in µm. The three members
      // have the same shape and differ by this offset alone.
      p->m_dZOffset = i * 0.001;  // 0, 1 and 2 µm
      series->SetMember(i, p);
    }
    series->UpdateReferenceMember();
    AddSource(series);
    m_host.m_script = [=](COperatorDialogRecord& r) {
      dynamic_cast<CSeriesToSurfaceDialogRecord&>(r).m_bAbsolute = bAbsolute;
      return TRUE;
    };
    const auto out = RunCommand(ID_SERIES_TO_SURFACE);
    ASSERT_EQ(out.size(), 1u);
    auto* s = static_cast<CKXMatrix16*>(out[0]);
    // Comparing the same column in rows 0 and 2 cancels the slope. What remains is the offset
    // difference, 2 µm on the absolute axis and nothing on the relative one.
    EXPECT_NEAR(HeightUm(*s, 5, 2) - HeightUm(*s, 5, 0), bAbsolute ? 2.0 : 0.0, 1e-3);
  }
}

TEST_F(SeriesConversionTest, DifferentialSeriesRemovesTheMeanMember) {
  auto* series = new CKXMatrix16Series(3);
  // The mean member is 0.1 * x + 1, so the differences are the constants -1, 0 and 1.
  for (int i = 0; i < 3; ++i) series->SetMember(i, MakeProfile(20, [i](int x) { return 0.1 * x + i; }));
  series->UpdateReferenceMember();
  series->SetName(u"S");
  AddSource(series);
  const auto out = RunCommand(ID_DIFFERENTIAL_SERIES);
  ASSERT_EQ(out.size(), 1u);
  auto* d = dynamic_cast<CKXMatrix16Series*>(out[0]);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->GetName(), CString(u"S > Differential series"));
  // Every member lost the slope they share.
  for (int i = 0; i < 3; ++i) {
    const CKXMatrix16* m = d->GetMember(i);
    // Before the subtraction the ends differed by 19 * 0.1 = 1.9 µm.
    EXPECT_NEAR(HeightUm(*m, 19, 0) - HeightUm(*m, 0, 0), 0.0, 2e-3) << i;
  }
  // A surface is refused before any dialog.
  COpDifferentialSeries op(static_cast<UINT>(AddSource(MakeSurface(10, 10, Wave))));
  op.BindDocument(m_doc.get());
  EXPECT_FALSE(op.InitOperator(FALSE));
}

TEST_F(SeriesConversionTest, RecordsOfEverySchemaReadAndWriteBackAsTheCurrentOne) {
  struct Case {
    unsigned nSchema;
    BOOL bMean, bSerie;
  };
  // The mean flag is stored from schema 3 and reads as FALSE before it. The series flag is stored
  // from schema 10 and reads as TRUE before it, so 9 and 10 sit on either side of that change.
  const Case cases[] = {{1, FALSE, TRUE}, {2, FALSE, TRUE}, {3, TRUE, TRUE}, {9, TRUE, TRUE}, {10, TRUE, FALSE}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nSchema);
    auto bytes = OperatorRecord<CSurfaceToSeriesOperator>(c.nSchema, {1}, [&](CArchive& ar) {
      // The order is the record's layout: direction flag, increment, then the two corners as x, y
      // pairs. The optional fields follow, with the 64 zero bytes last.
      ar << LONG(0) << LONG(2) << 0.1 << 0.2 << 0.9 << 0.8;
      if (c.nSchema > 2) ar << LONG(1);
      if (c.nSchema >= 10) ar << LONG(0);
      if (c.nSchema > 1) model_archive::WriteZeros(ar, 64);
    });
    auto op = ReadOperator<CSurfaceToSeriesOperator>(bytes, m_doc.get());
    ASSERT_NE(op, nullptr);
    EXPECT_FALSE(op->m_bHorizontal);
    EXPECT_EQ(op->m_nProfilesIncrement, 2);
    EXPECT_EQ(op->m_ptRect[1], CRealPoint(0.9, 0.8));
    EXPECT_EQ(op->m_bCreateMeanProfile, c.bMean);
    EXPECT_EQ(op->m_bCreateSerie, c.bSerie);
    // Written back as schema 10, read again alike.
    auto again = ReadOperator<CSurfaceToSeriesOperator>(WriteOperator(*op), m_doc.get());
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->m_bCreateSerie, c.bSerie);
    EXPECT_EQ(again->m_bCreateMeanProfile, c.bMean);
  }
  for (unsigned nSchema : {1u, 2u, 3u}) {
    SCOPED_TRACE(nSchema);
    auto bytes = OperatorRecord<CSeriesToSurfaceOperator>(nSchema, {1}, [&](CArchive& ar) {
      if (nSchema > 2) ar << LONG(1);
      if (nSchema > 1) model_archive::WriteZeros(ar, 64);
    });
    auto op = ReadOperator<CSeriesToSurfaceOperator>(bytes, m_doc.get());
    ASSERT_NE(op, nullptr);
    // Schemas 1 and 2 hold no axis flag and read as relative, while schema 3 returns the stored 1.
    EXPECT_EQ(op->m_bAbsolute, nSchema > 2);
  }
  // A newer schema and a truncated record are archive errors.
  auto newer = OperatorRecord<COpDifferentialSeries>(2, {1}, [](CArchive& ar) { model_archive::WriteZeros(ar, 64); });
  EXPECT_THROW(ReadOperator<COpDifferentialSeries>(newer, m_doc.get()), CArchiveException);
  // With 10 of the 64 closing bytes present, the archive ends in the middle of the read.
  auto cut = OperatorRecord<COpDifferentialSeries>(1, {1}, [](CArchive& ar) { model_archive::WriteZeros(ar, 10); });
  EXPECT_THROW(ReadOperator<COpDifferentialSeries>(cut, m_doc.get()), CArchiveException);
}

TEST_F(SeriesConversionTest, SavedOpenedAndRebuiltDocumentGivesIdenticalResults) {
  AddSource(MakeSurface(30, 20, Wave));
  // A partial rectangle differs from the full surface, so a result made from the whole surface
  // would not match.
  AnswerSurfaceToSeries({0, 0.2}, {1, 0.8}, 1, TRUE, TRUE);
  const auto first = RunCommand(ID_SURFACE_TO_SERIES);
  ASSERT_EQ(first.size(), 2u);
  CKXDocument second;
  ASSERT_TRUE(OpenBank(SaveBank(*m_doc), second));
  ASSERT_EQ(second.m_Bank.GetCount(), 3);
  // Ids 2 and 3 are the series and the mean profile, and they must designate the same results in
  // both documents.
  for (int id : {2, 3}) {
    SCOPED_TRACE(id);
    ExpectSameHeights(second.m_Bank.FindStudiableById(id), m_doc->m_Bank.FindStudiableById(id));
  }
}

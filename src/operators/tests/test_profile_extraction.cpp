// Profiles along a shape drawn on a surface or a series of surfaces: the shape's points following a
// new studiable by index or by length, circles, refusals, and hostile records.
#include <memory>

#include "ProfileExtractionOperator.h"
#include "pair_fixture.h"

using namespace op_test;

namespace {

constexpr UINT ID_EXTRACT_PROFILE = 33203;
constexpr UINT ID_EXTRACT_FROM_SURFACE_SERIES = 33257;

}  // namespace

class ProfileExtractionTest : public PairOperatorTest {
 protected:
  // The script is copied into the host and runs later, when a command opens its dialog, so the
  // lambda captures the points by value. A later call replaces the earlier answer. The cast is to
  // a reference: a command that opens another kind of dialog throws std::bad_cast instead of being
  // answered wrongly.
  void AnswerShape(int nType, std::vector<CRealPoint> points, int nUnit = EXTRACTION_FOLLOW_POINTS) {
    m_host.m_script = [=](COperatorDialogRecord& r) {
      auto& rec = dynamic_cast<CProfileExtractionDialogRecord&>(r);
      rec.m_bHasShape = TRUE;
      rec.m_nSnakeType = nType;
      rec.m_points = points;
      rec.m_nUnitSelected = nUnit;
      return TRUE;
    };
  }
};

TEST_F(ProfileExtractionTest, AHorizontalLineGivesTheRowAndASeriesGivesASeries) {
  AddSource(MakeSurface(50, 20, [](int x, int y) { return 0.1 * x * y; }, u"S"));
  AnswerShape(SNAKE_HORIZONTAL_SEGMENT, {{0.0, 0.5}, {1.0, 0.5}});
  const auto out = RunCommand(ID_EXTRACT_PROFILE);
  ASSERT_EQ(out.size(), 1u);
  auto* p = dynamic_cast<CKXMatrix16*>(out[0]);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->GetName(), CString(u"S > Extracted profile"));
  ASSERT_EQ(p->GetNx(), 50);
  // The height is 0.1 * x * y, so the slope along x tells which row was taken: row 10 rises 40 µm
  // over 40 points, row 9 would rise only 36. A y of 0.5 across 20 rows must therefore land on row
  // 10. Subtracting point 0 keeps a constant height shift out of the comparison.
  EXPECT_NEAR(HeightUm(*p, 40, 0) - HeightUm(*p, 0, 0), 0.1 * 40 * 10, 1e-3);

  auto* series = new CKXMatrix16Series(3);
  for (int i = 0; i < 3; ++i) series->SetMember(i, MakeSurface(30, 10, [i](int x, int) { return i * 0.5 * x; }));
  series->UpdateReferenceMember();
  series->SetName(u"T");
  AddSource(series);
  // The diagonal runs from one corner to the opposite one, and the one shape has to serve all
  // three members, hence three profiles in the resulting series.
  AnswerShape(SNAKE_OBLIQUE_SEGMENT, {{0.0, 0.0}, {1.0, 1.0}});
  const auto fromSeries = RunCommand(ID_EXTRACT_FROM_SURFACE_SERIES);
  ASSERT_EQ(fromSeries.size(), 1u);
  auto* s = dynamic_cast<CKXMatrix16Series*>(fromSeries[0]);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->GetMemberArraySize(), 3);
  EXPECT_EQ(s->GetName(), CString(u"T > Extracted series of profiles"));
}

TEST_F(ProfileExtractionTest, PointsFollowANewStudiableByIndexOrByLength) {
  struct Case {
    int nUnit, nType;
    CRealPoint point;
    int nRefNx, nRefNy;
    double dRefX, dRefY;
    CRealPoint expected;
  };
  // The new studiable: 400 x 200 points of 1 µm, lengths 0.399 and 0.199 mm.
  const Case cases[] = {
      {EXTRACTION_FOLLOW_POINTS, SNAKE_HORIZONTAL_SEGMENT, {0.3, 0.5}, 200, 100, 0.0, 0.0, {0.15, 0.25}},
      {EXTRACTION_FOLLOW_LENGTHS, SNAKE_HORIZONTAL_SEGMENT, {0.3, 0.5}, 200, 100, 0.399, 0.199, {0.3, 0.5}},
      {EXTRACTION_FOLLOW_LENGTHS, SNAKE_HORIZONTAL_SEGMENT, {0.3, 0.5}, 200, 100, 0.399 * 4, 0.199, {1.0, 0.5}},
      {EXTRACTION_FOLLOW_LENGTHS, SNAKE_CIRCLE, {0.3, 0.5}, 200, 100, 0.399 * 4, 0.199, {1.2, 0.5}},
      {EXTRACTION_FOLLOW_NOTHING, SNAKE_HORIZONTAL_SEGMENT, {0.3, 0.5}, 200, 100, 0.0, 0.0, {0.3, 0.5}},
      {EXTRACTION_FOLLOW_POINTS, SNAKE_HORIZONTAL_SEGMENT, {0.3, 0.5}, 0, 0, 0.0, 0.0, {0.3, 0.5}},  // no reference
  };
  std::unique_ptr<CKXMatrix16> surface(MakeSurface(400, 200, [](int, int) { return 0.0; }));
  // By index, a coordinate is scaled by the ratio of point counts: 0.3 * 200 / 400 = 0.15 and 0.5
  // * 100 / 200 = 0.25. By length, it is scaled by the ratio of lengths: 0.3 * 1.596 / 0.399 =
  // 1.2, which a segment limits to 1.0 while a circle keeps it. With reference counts of zero
  // there is no ratio to apply, so the point stays put.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.nUnit << " " << c.nType << " " << c.dRefX);
    CProfileExtractionOperator op;
    op.m_nUnitSelected = c.nUnit;
    op.m_nSnakeType = c.nType;
    op.m_pPoints = {c.point};
    op.m_nRefNx = c.nRefNx, op.m_nRefNy = c.nRefNy;
    op.m_dRefXLength = c.dRefX, op.m_dRefYLength = c.dRefY;
    op.RescalePoints(surface.get());
    EXPECT_NEAR(op.m_pPoints[0].x, c.expected.x, 1e-12);
    EXPECT_NEAR(op.m_pPoints[0].y, c.expected.y, 1e-12);
  }
}

TEST_F(ProfileExtractionTest, ACircleGivesAClosedProfileAndNeedsThreePoints) {
  // The surface is a cone whose height equals the distance from point (30, 30). A circle centred
  // there has nearly constant height, and the 1.5 µm tolerance below absorbs the sampling on a
  // grid.
  AddSource(MakeSurface(60, 60, [](int x, int y) { return std::hypot(x - 30.0, y - 30.0); }));
  // End of the Y half-axis, centre, end of the X half-axis.
  AnswerShape(SNAKE_CIRCLE, {{0.5, 0.25}, {0.5, 0.5}, {0.75, 0.5}});
  const auto out = RunCommand(ID_EXTRACT_PROFILE);
  ASSERT_EQ(out.size(), 1u);
  auto* p = static_cast<CKXMatrix16*>(out[0]);
  // Every point of the circle lies at the same distance from the centre.
  for (int x = 0; x < p->GetNx(); ++x) ASSERT_NEAR(HeightUm(*p, x, 0), HeightUm(*p, 0, 0), 1.5) << x;
  // One point short of the minimum for each kind: a circle takes three, and a free polygon cannot
  // be made from a single point.
  AnswerShape(SNAKE_CIRCLE, {{0.5, 0.25}, {0.5, 0.5}});
  EXPECT_TRUE(RunCommand(ID_EXTRACT_PROFILE).empty());
  AnswerShape(SNAKE_FREE_POLYGON, {{0.5, 0.25}});
  EXPECT_TRUE(RunCommand(ID_EXTRACT_PROFILE).empty());
}

TEST_F(ProfileExtractionTest, ProfilesAndShapelessDialogsAreRefused) {
  AddSource(MakeProfile(100, Rough));
  EXPECT_FALSE(IsOperatorCommandEnabled(m_doc.get(), ID_EXTRACT_FROM_SURFACE_SERIES));
  AnswerShape(SNAKE_HORIZONTAL_SEGMENT, {{0.0, 0.0}, {1.0, 0.0}});
  EXPECT_TRUE(RunCommand(ID_EXTRACT_PROFILE).empty());
  // The scripted answer is a valid one, so an empty result alone would not show where the refusal
  // happened. No recorded dialog means the profile was turned down before the user was asked
  // anything.
  EXPECT_TRUE(m_host.m_dialogs.empty());
  // OK without a shape in the preview.
  AddSource(MakeSurface(20, 20, [](int, int) { return 0.0; }));
  m_host.m_script = [](COperatorDialogRecord&) { return TRUE; };
  EXPECT_TRUE(RunCommand(ID_EXTRACT_PROFILE).empty());
  EXPECT_NE(ReadLog().find("DefineOperator() failed"), std::string::npos);
}

TEST_F(ProfileExtractionTest, RecordsOldNewAndHostile) {
  // The announced count and the number of points really written are separate arguments, so that a
  // record can contradict itself. Schema 3 adds the block holding the reference counts and
  // lengths, and schemas after the first end with 64 zero bytes.
  auto record = [](unsigned nSchema, LONG nCount, int nPointsWritten) {
    return OperatorRecord<CProfileExtractionOperator>(nSchema, {1}, [=](CArchive& ar) {
      ar << LONG(9) << LONG(1) << nCount << LONG(2) << LONG(0);
      for (int i = 0; i < nPointsWritten; ++i) ar << 0.1 * i << 1.5;
      if (nSchema >= 3) ar << LONG(0) << LONG(200) << LONG(100) << 0.2 << 0.1;
      if (nSchema > 1) model_archive::WriteZeros(ar, 64);
    });
  };
  for (unsigned nSchema : {1u, 2u, 3u}) {
    SCOPED_TRACE(nSchema);
    auto op = ReadOperator<CProfileExtractionOperator>(record(nSchema, 3, 3), m_doc.get());
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(op->m_nSnakeType, SNAKE_CIRCLE);
    ASSERT_EQ(op->m_pPoints.size(), 3u);
    EXPECT_EQ(op->m_pPoints[2], CRealPoint(0.2, 1.5));  // a circle keeps coordinates beyond 1
    EXPECT_EQ(op->m_nRefNx, nSchema >= 3 ? 200 : 0);
    // Records older than schema 3 lack the added block, so the reader has to supply its values:
    // clockwise, and reference counts of 0, which leave the points unscaled.
    EXPECT_EQ(op->m_bClockwise, nSchema < 3);
    // Only schema 3 can be compared byte for byte, because writing uses the current layout
    // whatever schema was read.
    if (nSchema == 3) EXPECT_EQ(WriteOperator(*op), record(3, 3, 3));
  }
  // A count beyond the record or below zero is refused before anything is allocated.
  EXPECT_THROW(ReadOperator<CProfileExtractionOperator>(record(3, 0x7FFFFFFF, 3), m_doc.get()), CArchiveException);
  EXPECT_THROW(ReadOperator<CProfileExtractionOperator>(record(3, -1, 0), m_doc.get()), CArchiveException);
}

TEST_F(ProfileExtractionTest, ThePreviewShapeIsOfTheKindsClassWithTheOperatorsPoints) {
  struct Case {
    int nType;
    const char* pszClass;  // null: no shape
    int nPoints;
  };
  const std::vector<CRealPoint> points = {{0.1, 0.2}, {0.5, 0.5}, {0.9, 0.3}, {0.4, 0.8}};
  for (const Case& c : {Case{SNAKE_FREE_POLYGON, "CSnake", 4}, Case{SNAKE_OBLIQUE_SEGMENT, "CObliqueSnake", 2},
                        Case{SNAKE_HORIZONTAL_SEGMENT, "CHorizontalSnake", 2},
                        Case{SNAKE_VERTICAL_SEGMENT, "CVerticalSnake", 2}, Case{SNAKE_CIRCLE, "CCircularSnake", 3},
                        Case{SNAKE_RECTANGLE, nullptr, 0}}) {
    SCOPED_TRACE(c.nType);
    CProfileExtractionOperator op;
    op.m_nSnakeType = c.nType;
    // Each kind gets just the number of points that defines it. The rectangle gets two as well,
    // yet must still produce no shape.
    op.m_pPoints.assign(points.begin(), points.begin() + (c.nType == SNAKE_FREE_POLYGON ? 4 : c.nType == SNAKE_CIRCLE ? 3 : 2));
    std::unique_ptr<CSnake> shape(op.CreatePreviewSnake());
    if (!c.pszClass) {
      EXPECT_EQ(shape, nullptr);
      continue;
    }
    ASSERT_NE(shape, nullptr);
    // The runtime class gives the exact class of the object; a dynamic_cast would also accept a
    // class derived from the expected one.
    EXPECT_STREQ(shape->GetRuntimeClass()->m_lpszClassName, c.pszClass);
    CRealPointArray defining;
    shape->GetDefiningPoints(defining);
    ASSERT_EQ(defining.GetSize(), c.nPoints);
    EXPECT_EQ(defining[0].x, 0.1);
    EXPECT_EQ(defining[0].y, 0.2);
  }
}

// The rotation operator: quarter and half turns exact, typed angles, descriptions, stored angle,
// its records old and new.
#include <cmath>
#include <cstring>
#include <functional>

#include "OperatorCatalogue.h"
#include "OperatorCommands.h"
#include "ProfileAccess.h"
#include "RotationOperator.h"
#include "operator_fixture.h"
#include "record_fixture.h"

using namespace op_test;

namespace {

constexpr UINT ID_ROTATION = 33205;

}  // namespace

class RotationTest : public OperatorTest {
 protected:
  // Turns the current studiable by the dialog's type (and angle); the new result.
  CKXMatrix16* Turn(int nType, double dAngle = 0.0) {
    return dynamic_cast<CKXMatrix16*>(RunScripted<CRotationDialogRecord>(*m_doc, m_host, ID_ROTATION, [&](CRotationDialogRecord& rec) {
      EXPECT_EQ(rec.m_strDialog, CString(u"CRotationDlg"));
      rec.m_nRotationType = nType;
      rec.m_dAngle = dAngle;
    }));
  }
};

TEST_F(RotationTest, FourQuarterTurnsAreTheIdentityAndAHalfTurnIsTwoQuarters) {
  CKXMatrix16* source = MakeSurface(7, 4, [](int x, int y) { return x * 10.0 + y * y; });
  AddSource(source);
  CKXMatrix16* m = source;
  for (int k = 0; k < 4; ++k) {
    m_doc->m_pCurrentStudiable = m;
    m = Turn(ROTATION_QUARTER_ANTICLOCKWISE);
    ASSERT_NE(m, nullptr) << k;
    EXPECT_EQ(m->GetNx(), k % 2 ? 7 : 4);
  }
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 7; ++x) ASSERT_EQ(m->At(x, y), source->At(x, y)) << x << "," << y;
  m_doc->m_pCurrentStudiable = source;
  CKXMatrix16* half = Turn(ROTATION_HALF);
  m_doc->m_pCurrentStudiable = source;
  CKXMatrix16* q1 = Turn(ROTATION_QUARTER_CLOCKWISE);
  m_doc->m_pCurrentStudiable = q1;
  CKXMatrix16* q2 = Turn(ROTATION_QUARTER_CLOCKWISE);
  ASSERT_NE(half, nullptr);
  ASSERT_NE(q2, nullptr);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 7; ++x) ASSERT_EQ(half->At(x, y), q2->At(x, y)) << x << "," << y;
  EXPECT_EQ(half->At(0, 0), source->At(6, 3));
}

TEST_F(RotationTest, TypedAnglesAreKeptWithin0To360AndDescribed) {
  struct Case {
    int nType;
    double dTyped, dAngle;
    const char16_t *pszTitle, *pszText;
  };
  const Case cases[] = {
      {ROTATION_QUARTER_CLOCKWISE, 0.0, 270.0, u"90° rotation clockwise", u"90° clockwise rotated"},
      {ROTATION_QUARTER_ANTICLOCKWISE, 0.0, 90.0, u"90° rotation anticlockwise", u"90° anticlockwise rotated"},
      {ROTATION_HALF, 0.0, 180.0, u"180° rotation", u"180° rotated"},
      {ROTATION_TYPED, -90.0, 270.0, u"90° rotation clockwise", u"90° clockwise rotated"},
      {ROTATION_TYPED_CLOCKWISE, 45.0, 45.0, u"45.0° rotation", u"45.0° rotated"},
  };
  const int id = AddSource(MakeSurface(40, 30, [](int x, int y) { return 0.1 * x + 0.2 * y; }));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nType);
    m_doc->m_pCurrentStudiable = m_doc->m_Bank.FindStudiableById(id);
    CKXMatrix16* r = Turn(c.nType, c.dTyped);
    ASSERT_NE(r, nullptr);
    auto* op = dynamic_cast<CRotationOperator*>(m_doc->m_Bank.FindItemById(m_doc->m_Bank.GetIdOfStudiable(r))->m_pOperator);
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(op->m_dAngle, c.dAngle);
    EXPECT_EQ(op->GetDescription(1, r), CString(c.pszTitle));
    EXPECT_EQ(op->GetDescription(2, r), CString(c.pszText));
    EXPECT_EQ(op->m_bCustomAngleEnteredInClockWiseEdit, c.nType == ROTATION_TYPED_CLOCKWISE);
    // Right angles show no frame.
    std::unique_ptr<CSnake> frame(op->CreatePreviewSnake());
    EXPECT_EQ(frame == nullptr, c.dAngle == 90.0 || c.dAngle == 180.0 || c.dAngle == 270.0);
  }
  // The next operator starts from the stored angle; 8 bytes only.
  CRotationOperator next(static_cast<UINT>(id));
  ASSERT_TRUE(next.InitOperator(FALSE));
  EXPECT_EQ(next.m_dAngle, 45.0);
  const BYTE four[4] = {0, 0, 0x34, 0x40};
  ShellWriteProfileBinary(u"Dialogs\\Rotation", u"Angle", four, 4);
  ASSERT_TRUE(next.InitOperator(FALSE));
  EXPECT_EQ(next.m_dAngle, 180.0);
  // Profiles are refused.
  CRotationOperator profile(static_cast<UINT>(AddSource(MakeProfile(20, [](int x) { return x; }))));
  EXPECT_FALSE(profile.InitOperator(FALSE));
}

// ---- records ---------------------------------------------------------------------------------------

namespace {

objects_test::Bytes RotationRecord(unsigned s, double dAngle, LONG bApply, LONG nTypeOrFlag, LONG nKind = 0) {
  objects_test::Bytes bytes = objects_test::Store([&](CArchive& ar) {
    WriteOperatorHead(ar, RUNTIME_CLASS(CRotationOperator));
    ar << dAngle;
    if (s >= 4) ar << bApply;
    if (s >= 5) ar << LONG(0);
    if (s == 6) ar << nTypeOrFlag << nKind;
    if (s >= 7) ar << nTypeOrFlag;
    if (s >= 2) model_archive::WriteZeros(ar, 64);
    if (s == 3) ar << bApply;
  });
  SetOperatorRecordSchema(bytes, s);
  return bytes;
}

}  // namespace

TEST_F(RotationTest, OldRecordsAreReadAndWrittenBackAsTheCurrentSchema) {
  struct Case {
    unsigned nSchema;
    LONG nTypeOrFlag, nKind;
    int nExpectedType;
    BOOL bApply;
  };
  const Case cases[] = {
      {1, 0, 0, ROTATION_HALF, FALSE}, {3, 0, 0, ROTATION_HALF, TRUE}, {6, 1, 1, 6, TRUE},
      {6, 0, 1, ROTATION_HALF, TRUE},  {7, 4, 0, 4, TRUE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nSchema * 10 + c.nTypeOrFlag);
    auto op = ReadOperatorRecord<CRotationOperator>(RotationRecord(c.nSchema, 30.0, 1, c.nTypeOrFlag, c.nKind), m_doc.get());
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(op->m_dAngle, 30.0);
    EXPECT_EQ(op->m_nRotationType, c.nExpectedType);
    EXPECT_EQ(op->m_bApplyInitialSurfaceSize, c.bApply);
    EXPECT_TRUE(op->m_bReuseParameters);
    EXPECT_EQ(StoreOperator(*op), RotationRecord(7, 30.0, c.bApply, c.nExpectedType));
  }
  objects_test::Bytes newer = RotationRecord(7, 30.0, 0, 0);
  SetOperatorRecordSchema(newer, 8);
  EXPECT_EQ(OperatorRecordCause(newer, m_doc.get()), CArchiveException::badSchema);
  objects_test::Bytes truncated = RotationRecord(7, 30.0, 0, 0);
  truncated.resize(truncated.size() - 30);
  EXPECT_EQ(OperatorRecordCause(truncated, m_doc.get()), CArchiveException::endOfFile);
}

TEST_F(RotationTest, ReRunningATypedAngleRecomputesTheTurn) {
  AddSource(MakeSurface(40, 30, [](int x, int y) { return 0.1 * x + 0.2 * y; }));
  CKXMatrix16* first = Turn(ROTATION_TYPED, 30.0);
  ASSERT_NE(first, nullptr);
  ASSERT_TRUE(m_doc->ReplaceBankStudiable(0, MakeSurface(40, 30, [](int x, int y) { return 0.3 * x - 0.2 * y; }), FALSE));
  auto* again = dynamic_cast<CKXMatrix16*>(m_doc->m_Bank.FindStudiableById(2));
  ASSERT_NE(again, nullptr);
  auto* op = dynamic_cast<CRotationOperator*>(m_doc->m_Bank.FindItemById(2)->m_pOperator);
  // The frame lies inside the input, no longer its whole extent.
  EXPECT_GT(op->m_FrameCorners[2].x, 0.0);
  EXPECT_LT(op->m_FrameCorners[2].x, 1.0);
  std::unique_ptr<CSnake> frame(op->CreatePreviewSnake());
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->GetPointCount(), 4);
}

// ---- automatic angles and the result's frame ---------------------------------------------------------

namespace {

// Parallel grooves running at dDegrees from the X axis (in the sample grid), 8 points apart.
std::function<double(int, int)> Grooves(double dDegrees) {
  const double t = dDegrees * M_PI / 180.0;
  return [t](int x, int y) { return std::sin(2.0 * M_PI * (-x * std::sin(t) + y * std::cos(t)) / 8.0); };
}

// The difference of two angles in degrees brought into [-90, 90): directions repeat every half turn.
double HalfTurnDifference(double a, double b) {
  double d = std::fmod(a - b, 180.0);
  if (d < -90.0) d += 180.0;
  if (d >= 90.0) d -= 180.0;
  return d;
}

}  // namespace

TEST_F(RotationTest, AutomaticAnglesFollowTheTextureAndReRunOnTheNextSurface) {
  const int id = AddSource(MakeSurface(128, 128, Grooves(0.0)));
  const auto* flat = dynamic_cast<const CKXMatrix16*>(m_doc->m_Bank.FindStudiableById(id));
  double dUpright = 0, dLevel = 0;
  ASSERT_TRUE(CRotationOperator::ComputeAutomaticAngle(0, flat, flat, dUpright));
  ASSERT_TRUE(CRotationOperator::ComputeAutomaticAngle(1, flat, flat, dLevel));
  EXPECT_GE(dUpright, 0.0);
  EXPECT_LT(dUpright, 360.0);
  EXPECT_NEAR(std::fmod(dUpright - dLevel + 360.0, 360.0), 90.0, 1e-9);
  // Turning the texture turns the angle by as much (either sense, depending on the grid's Y), within
  // what the spectrum's direction classes resolve on a small grid.
  for (double dTurn : {20.0, 35.0, -25.0}) {
    SCOPED_TRACE(dTurn);
    std::unique_ptr<CKXMatrix16> turned(MakeSurface(128, 128, Grooves(dTurn)));
    double d = 0;
    ASSERT_TRUE(CRotationOperator::ComputeAutomaticAngle(0, turned.get(), turned.get(), d));
    EXPECT_NEAR(std::fabs(HalfTurnDifference(d, dUpright)), std::fabs(dTurn), 3.0);
  }
  EXPECT_FALSE(CRotationOperator::ComputeAutomaticAngle(0, nullptr, nullptr, dUpright));
  EXPECT_FALSE(CRotationOperator::ComputeAutomaticAngle(2, flat, flat, dUpright));

  // A loaded automatic rotation (type 6) re-runs: it finds the angle on the new surface and turns it.
  auto op = ReadOperatorRecord<CRotationOperator>(RotationRecord(6, 0.0, 0, 1, 1), m_doc.get());
  ASSERT_NE(op, nullptr);
  ASSERT_EQ(op->m_nRotationType, 6);
  ASSERT_EQ(id, 1);  // the record's input
  ASSERT_TRUE(op->RunOperator());
  ASSERT_EQ(op->m_lstResults.GetSize(), 1);
  EXPECT_NEAR(op->m_dAngle, dLevel, 1e-9);
  std::unique_ptr<CKXObject> result(op->m_lstResults[0]);
  op->m_lstResults.RemoveAll();
  EXPECT_NE(dynamic_cast<CKXMatrix16*>(result.get()), nullptr);
}

TEST_F(RotationTest, TheFrameOfATurnedResultIsARectangleInsideTheInput) {
  struct Case {
    int nx, ny;
    double dAngle;
  };
  const Case cases[] = {{60, 60, 30.0}, {80, 40, 30.0}, {50, 70, 300.0}, {64, 48, 135.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dAngle + c.nx);
    const int id = AddSource(MakeSurface(c.nx, c.ny, [](int x, int y) { return 0.1 * x + 0.2 * y; }));
    CKXMatrix16* r = Turn(ROTATION_TYPED, c.dAngle);
    ASSERT_NE(r, nullptr);
    auto* op = dynamic_cast<CRotationOperator*>(m_doc->m_Bank.FindItemById(m_doc->m_Bank.GetIdOfStudiable(r))->m_pOperator);
    ASSERT_NE(op, nullptr);
    // The run recomputes the corners from the result's size, whatever the dialog gave.
    op->m_FrameCorners[0] = CRealPoint(0, 0);
    op->m_bReuseParameters = TRUE;
    ASSERT_TRUE(op->RunOperator());
    std::unique_ptr<CKXObject> again(op->m_lstResults[0]);
    op->m_lstResults.RemoveAll();
    // In input points (steps 1 µm both ways): centred, sides at right angles, every corner inside.
    CRealPoint p[4];
    for (int i = 0; i < 4; ++i) {
      p[i] = CRealPoint(op->m_FrameCorners[i].x * (c.nx - 1), op->m_FrameCorners[i].y * (c.ny - 1));
      EXPECT_GE(op->m_FrameCorners[i].x, -1e-9) << i;
      EXPECT_LE(op->m_FrameCorners[i].x, 1 + 1e-9) << i;
      EXPECT_GE(op->m_FrameCorners[i].y, -1e-9) << i;
      EXPECT_LE(op->m_FrameCorners[i].y, 1 + 1e-9) << i;
    }
    EXPECT_NEAR((p[0].x + p[2].x) / 2, (c.nx - 1) / 2.0, 1e-9);
    EXPECT_NEAR((p[1].y + p[3].y) / 2, (c.ny - 1) / 2.0, 1e-9);
    const double ax = p[2].x - p[1].x, ay = p[2].y - p[1].y;  // along the result's X
    const double bx = p[0].x - p[1].x, by = p[0].y - p[1].y;  // along its Y
    EXPECT_NEAR(ax * bx + ay * by, 0.0, 1e-6);
    // The result's X side is turned by the angle (mod a half turn: the grid's Y runs downwards).
    EXPECT_NEAR(std::fabs(HalfTurnDifference(std::atan2(ay, ax) * 180.0 / M_PI, 0.0)),
                std::fabs(HalfTurnDifference(c.dAngle, 0.0)), 1e-6);
    // Keeping the whole surface leaves the frame as the input.
    op->m_bApplyInitialSurfaceSize = TRUE;
    ASSERT_TRUE(op->RunOperator());
    std::unique_ptr<CKXObject> whole(op->m_lstResults[0]);
    op->m_lstResults.RemoveAll();
    EXPECT_EQ(op->m_FrameCorners[2].x, 1.0);
    EXPECT_EQ(op->m_FrameCorners[2].y, 1.0);
    m_doc->m_pCurrentStudiable = m_doc->m_Bank.FindStudiableById(id);
  }
}

// The zoom operator: profile stretches and surface areas keep their heights, circles mask what lies
// outside, the command file's rectangle, its records old and new, and areas that follow new data.
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "BinaryMatrix.h"
#include "EllipticSnake.h"
#include "KXMatrix16Series.h"
#include "NumbersPrefs.h"
#include "OperatorCatalogue.h"
#include "OperatorCommands.h"
#include "RectangularSnake.h"
#include "ZoomOperator.h"
#include "operator_fixture.h"
#include "record_fixture.h"

using namespace op_test;

namespace {

// The command id that Zoom() hands to RunScripted, so the tests go through the same command and
// dialog record rather than calling the operator's methods one by one.
constexpr UINT ID_ZOOM = 33204;
constexpr RECT kZoomTestLimits{0, 0, 10000, 10000};

// Turns a stored sample into micrometres: the raw value times the Z step in mm, times 1000. No Z
// offset is added, so heights of two matrices are compared as differences from a reference point
// in each.
double Um(const CKXMatrix16& m, int x, int y) { return m.At(x, y) * m.GetStepMm(AXIS_Z) * 1000.0; }

}  // namespace

class ZoomTest : public OperatorTest {
 protected:
  // Runs the zoom command on the fixture's document and lets fill edit the dialog record in place
  // of a user. The result comes back as the base type; the callers cast it to the matrix or series
  // they expect.
  CKXObject* Zoom(const std::function<void(CZoomDialogRecord&)>& fill) {
    return RunScripted(*m_doc, m_host, ID_ZOOM, fill);
  }
  // The id must exist in the bank, because the item found is dereferenced at once. In a fresh
  // document with one source, the first zoom result is read as id 2 and the next one as id 3.
  CZoomOperator* OperatorOf(int id) { return dynamic_cast<CZoomOperator*>(m_doc->m_Bank.FindItemById(id)->m_pOperator); }
};

TEST_F(ZoomTest, AProfileStretchKeepsItsHeightsAndIsDescribedByItsShare) {
  // A curved profile, so a stretch cut at the wrong place shows up as wrong height differences.
  CKXMatrix16* source = MakeProfile(1001, [](int x) { return std::sin(x * 0.02) * 5.0; });
  AddSource(source);
  auto* r = dynamic_cast<CKXMatrix16*>(Zoom([](CZoomDialogRecord& rec) {
    EXPECT_EQ(rec.m_strDialog, CString(u"C2DZoomDlg"));
    rec.m_Corners[0] = CRealPoint(0.2, 0.0), rec.m_Corners[1] = CRealPoint(0.7345, 1.0);
  }));
  ASSERT_NE(r, nullptr);
  // The share 0.7345 - 0.2 = 0.5345 of 1001 points is about 535; the tolerance of 2 leaves room
  // for rounding at both ends.
  EXPECT_NEAR(r->GetNx(), 535, 2);
  // Finds which source point the result starts at from the two X offsets. With a step of 0.001 mm,
  // an offset 0.2 mm further along means point 200.
  const int first = static_cast<int>(std::lround(r->GetAxisOffsetMm(AXIS_X) / 0.001 - source->GetAxisOffsetMm(AXIS_X) / 0.001));
  // Checks one point in 50, each relative to the first point of its own stretch, so a changed Z
  // origin does not count as an error.
  for (int k = 0; k < r->GetNx(); k += 50)
    EXPECT_NEAR(Um(*r, k, 0) - Um(*r, 0, 0), Um(*source, first + k, 0) - Um(*source, first, 0), 0.002) << k;
  CZoomOperator* op = OperatorOf(2);
  // Kind 2 shows the unrounded share, 53.45, while kind 3 shows a whole number, 53. Both go
  // through the number preferences, so the expected text follows the user's format too.
  EXPECT_EQ(op->GetDescription(2, r), u"Zoomed (" + FormatNumberWithPrefs((0.7345 - 0.2) * 100.0) + u"%)");
  EXPECT_EQ(op->GetDescription(3, r), u"Zoomed (" + FormatNumberWithPrefs(53.0) + u"%)");
  EXPECT_EQ(op->GetIconId(), 649);
  // Not zoomed: the input as it is.
  m_doc->m_pCurrentStudiable = source;
  // The second zoom starts from the source again, not from the first result, and its own result
  // takes bank id 3.
  auto* copy = dynamic_cast<CKXMatrix16*>(Zoom([](CZoomDialogRecord& rec) { rec.m_bNotZoomed = TRUE; }));
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(copy->IsEqual(source) || copy->GetNx() == source->GetNx());
  EXPECT_EQ(OperatorOf(3)->GetDescription(2, copy), CString(u"Not Zoomed"));
  EXPECT_EQ(OperatorOf(3)->GetIconId(), 650);
  EXPECT_TRUE(OperatorOf(3)->HasButtonIcon());
}

TEST_F(ZoomTest, ACircleMasksThePointsOutsideItAndABinaryImageClearsThem) {
  // Both kinds of surface get the same circle, because they mark the points outside it
  // differently: a measured surface through a mask, a binary image through the value 0.
  for (bool bBinary : {false, true}) {
    SCOPED_TRACE(bBinary);
    CKXMatrix16* source = bBinary ? new CBinaryMatrix(40, 40) : MakeSurface(40, 40, [](int x, int y) { return x + 0.5 * y; });
    if (bBinary) {
      // Every point starts out non-zero, so a 0 in the result can only come from the zoom. The
      // samples are written directly, and the Z range is therefore recomputed afterwards.
      for (size_t k = 0; k < source->GetSampleCount(); ++k) source->GetSamples()[k] = -1;
      source->RecomputeZRange();
      source->SetName(u"S");
    }
    AddSource(source);
    auto* r = dynamic_cast<CKXMatrix16*>(Zoom([](CZoomDialogRecord& rec) {
      EXPECT_EQ(rec.m_strDialog, CString(u"CZoomDlg"));
      rec.m_nSnakeType = ZOOM_CIRCLE;
      const RECT limits{0, 0, 10000, 10000};
      auto* circle = new CCircularSnake(&limits, 1, 0, 1, 1, CRealPoint(0, 0));
      // The record holds a raw pointer, so the shape it came with is deleted before the circle
      // takes its place. The test does not delete the circle itself.
      delete rec.m_pSnake;
      // The points are the top, the centre and the right end of the circle: centre (0.5, 0.5),
      // radius 0.25 along both axes.
      const CRealPoint p[3] = {{0.5, 0.25}, {0.5, 0.5}, {0.75, 0.5}};
      circle->AddPoints(p, 3);
      rec.m_pSnake = circle;
      // The corners have to match the bounds of the circle, 0.5 - 0.25 to 0.5 + 0.25 on both axes.
      rec.m_Corners[0] = CRealPoint(0.25, 0.25), rec.m_Corners[1] = CRealPoint(0.75, 0.75);
    }));
    ASSERT_NE(r, nullptr);
    // The zoomed area is square, so one index serves as the centre on both axes. The corner (0, 0)
    // lies in the bounding box but outside the circle.
    const int n = r->GetNx(), c = n / 2;
    if (bBinary) {
      EXPECT_EQ(r->GetMask(), nullptr);
      EXPECT_EQ(r->At(0, 0), 0);
      EXPECT_NE(r->At(c, c), 0);
    } else {
      ASSERT_NE(r->GetMask(), nullptr);
      EXPECT_EQ(r->GetMask()->Cell(0, 0), MASK_NOT_MEASURED);
      EXPECT_EQ(r->GetMask()->Cell(c, c), MASK_MEASURED);
    }
    // A fresh document, registry and host for the next case.
    TearDown();
    SetUp();
  }
}

TEST_F(ZoomTest, KeepingTheSizeResamplesTheAreaToTheInputsPoints) {
  // Half of each side is selected, about 32 of 64 points, so a result of 64 x 64 can only come
  // from resampling.
  AddSource(MakeSurface(64, 64, [](int x, int y) { return 0.1 * x - 0.2 * y; }));
  auto* r = dynamic_cast<CKXMatrix16*>(Zoom([](CZoomDialogRecord& rec) {
    rec.m_nSnakeType = ZOOM_RECTANGLE;
    rec.m_bResamplingSelected = TRUE;
    rec.m_Corners[0] = CRealPoint(0.25, 0.25), rec.m_Corners[1] = CRealPoint(0.75, 0.75);
  }));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->GetNx(), 64);
  EXPECT_EQ(r->GetNy(), 64);
}

TEST_F(ZoomTest, MoveRectangleFromACommandFile) {
  // The expected corners x0 to y1 are fractions of the input and are compared only when bOk is
  // TRUE.
  struct Case {
    bool bProfile;
    const char16_t* pszArguments;
    BOOL bOk;
    double x0, x1, y0, y1;
  };
  // Bounds may come in either order (80 20 gives 0.2 to 0.8) and are held to 0 to 1. The command
  // word must be in capitals, the unit need not be. For a surface the numbers go Y X Y X, with Y
  // counted from the other end: 10 and 30 give 0.7 and 0.9. An axis with equal bounds, or with N
  // as its unit, comes out as 0.25 to 0.75; the first unit is that of X.
  const Case cases[] = {
      {true, u"MOVE_RECTANGLE 80 20 percent", TRUE, 0.2, 0.8, 0.0, 1.0},
      {true, u"MOVE_RECTANGLE -5 120 PERCENT", TRUE, 0.0, 1.0, 0.0, 1.0},
      {true, u"MOVE_RECTANGLE 1 2 N", FALSE, 0, 0, 0, 0},
      {true, u"move_rectangle 1 2 percent", FALSE, 0, 0, 0, 0},
      {false, u"MOVE_RECTANGLE 10 20 30 40 percent percent", TRUE, 0.2, 0.4, 0.7, 0.9},
      {false, u"MOVE_RECTANGLE 10 20 10 40 percent percent", TRUE, 0.2, 0.4, 0.25, 0.75},
      {false, u"MOVE_RECTANGLE 10 20 30 40 N percent", TRUE, 0.25, 0.75, 0.7, 0.9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(CStringA(CString(c.pszArguments)).GetString());
    // The sources pile up in one document over the loop, so each case uses the id AddSource
    // returns instead of a fixed one.
    const int id = AddSource(c.bProfile ? MakeProfile(101, [](int x) { return x; })
                                        : MakeSurface(30, 20, [](int x, int y) { return x + y; }));
    // The operator is built on the input alone, outside the bank, so the command's effect can be
    // read directly from its fields.
    CZoomOperator op(static_cast<UINT>(id));
    ASSERT_TRUE(op.InitOperator(FALSE));
    ASSERT_EQ(op.ExecuteModifyCommand(c.pszArguments), c.bOk);
    if (!c.bOk) continue;
    EXPECT_NEAR(op.m_RealPoint[0].x, c.x0, 1e-12);
    EXPECT_NEAR(op.m_RealPoint[1].x, c.x1, 1e-12);
    EXPECT_NEAR(op.m_RealPoint[0].y, c.y0, 1e-12);
    EXPECT_NEAR(op.m_RealPoint[1].y, c.y1, 1e-12);
    // On a surface the area is also held as a shape, which must exist and be a rectangle after the
    // command.
    if (!c.bProfile) {
      ASSERT_NE(op.m_pSnake, nullptr);
      EXPECT_EQ(op.m_pSnake->GetKind(), SNAKE_RECTANGLE);
    }
  }
}

TEST_F(ZoomTest, AZoomDefinedOn1000ColumnsFollowsNewDataByPointsOrLengths) {
  struct Case {
    int nUnit;
    double x0, x1;
  };
  // By lengths: 0.999 mm then 0.499 mm.
  const double r = 0.999 / 0.499;
  // By points, 0.1 of 1000 columns is 100 points, which is 0.2 of 500, and 0.3 becomes 0.6. By
  // lengths, 0.1 of 0.999 mm is 0.0999 mm, about 0.2002 of 0.499 mm. A free zoom keeps its
  // fractions.
  const Case cases[] = {{ZOOM_BY_POINTS, 0.2, 0.6}, {ZOOM_BY_LENGTHS, 0.1 * r, 0.3 * r}, {ZOOM_FREE, 0.1, 0.3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nUnit);
    AddSource(MakeProfile(1000, [](int x) { return 0.01 * x; }));
    ASSERT_NE(Zoom([&](CZoomDialogRecord& rec) {
                rec.m_nUnitSelected = c.nUnit;
                rec.m_Corners[0] = CRealPoint(0.1, 0.0), rec.m_Corners[1] = CRealPoint(0.3, 1.0);
              }),
              nullptr);
    // The open mode is changed just for the replacement, then put back to plain, so the operator
    // is reapplied as it is when a document opens with new data.
    m_doc->m_nOpenMode = OPEN_NEW_DATA;
    ASSERT_TRUE(m_doc->ReplaceBankStudiable(0, MakeProfile(500, [](int x) { return 0.01 * x; }), FALSE));
    m_doc->m_nOpenMode = OPEN_PLAIN;
    CZoomOperator* op = OperatorOf(2);
    EXPECT_NEAR(op->m_RealPoint[0].x, c.x0, 1e-9);
    EXPECT_NEAR(op->m_RealPoint[1].x, c.x1, 1e-9);
    // The stored reference must move to the new input, since it is the size the fractions now
    // refer to.
    EXPECT_EQ(op->m_nRefNx, 500);
    // A fresh document, registry and host for the next case.
    TearDown();
    SetUp();
  }
}

// ---- records ---------------------------------------------------------------------------------------

namespace {

// Builds the bytes of a zoom record as schema s lays them out, so old layouts can be read back
// without stored sample files. The order of the writes is the format itself.
objects_test::Bytes ZoomRecord(unsigned s, const CSnake* pSnake = nullptr) {
  objects_test::Bytes bytes = objects_test::Store([&](CArchive& ar) {
    WriteOperatorHead(ar, RUNTIME_CLASS(CZoomOperator));
    // From schema 10 on, the shape comes before the corners: a number, then a flag telling whether
    // a shape object follows.
    if (s >= 10) {
      ar << LONG(0) << LONG(pSnake ? 1 : 0);
      if (pSnake) ar.WriteObject(pSnake);
    }
    // The corners are written as x, y of the first and x, y of the second: (0.1, 0.2) and (0.6,
    // 0.8).
    ar << 0.1 << 0.2 << 0.6 << 0.8 << LONG(1);
    if (s >= 2) ar << LONG(1);
    // Schema 11 puts its reference between the older fields and the reserved bytes, which stay
    // last.
    if (s >= 11) ar << LONG(0) << LONG(0) << 0.0 << 0.0;
    if (s >= 3) model_archive::WriteZeros(ar, 64);
  });
  // The schema number is set in the finished bytes, which lets one writer serve the old, current
  // and too new schemas.
  SetOperatorRecordSchema(bytes, s);
  return bytes;
}

}  // namespace

// A schema 3 record holds just two corners and no shape, so loading has to build the rectangle
// from them.
TEST_F(ZoomTest, ASchema3RecordLoadsWithAnEightPointRectangle) {
  auto op = ReadOperatorRecord<CZoomOperator>(ZoomRecord(3), m_doc.get());
  ASSERT_NE(op, nullptr);
  ASSERT_NE(op->m_pSnake, nullptr);
  EXPECT_EQ(op->m_nSnakeType, ZOOM_RECTANGLE);
  EXPECT_EQ(op->m_pSnake->GetPointCount(), 8);
  EXPECT_TRUE(op->m_pSnake->m_bClosed);
  // The outline runs from the first corner around the rectangle, with a midpoint on each side:
  // (0.1 + 0.6) / 2 = 0.35 and (0.2 + 0.8) / 2 = 0.5.
  const CRealPoint expected[8] = {{0.1, 0.2}, {0.35, 0.2}, {0.6, 0.2}, {0.6, 0.5}, {0.6, 0.8}, {0.35, 0.8}, {0.1, 0.8}, {0.1, 0.5}};
  for (int i = 0; i < 8; ++i) {
    // GetRealPoint counts from 1, the expected array from 0.
    EXPECT_NEAR(op->m_pSnake->GetRealPoint(i + 1).x, expected[i].x, 1e-12) << i;
    EXPECT_NEAR(op->m_pSnake->GetRealPoint(i + 1).y, expected[i].y, 1e-12) << i;
  }
  EXPECT_EQ(op->m_nUnitSelected, ZOOM_BY_LENGTHS);
  EXPECT_TRUE(op->m_bResamplingSelected);
  // The current form, with no input in the bank: no shape and a zero reference.
  EXPECT_EQ(StoreOperator(*op), ZoomRecord(11));
  for (unsigned s : {1u, 2u, 10u, 11u}) {
    SCOPED_TRACE(s);
    EXPECT_NE(ReadOperatorRecord<CZoomOperator>(ZoomRecord(s), m_doc.get()), nullptr);
  }
  // One schema above the current one must be refused as such, even though the bytes behind it are
  // readable.
  objects_test::Bytes newer = ZoomRecord(11);
  SetOperatorRecordSchema(newer, 12);
  EXPECT_EQ(OperatorRecordCause(newer, m_doc.get()), CArchiveException::badSchema);
  objects_test::Bytes truncated = ZoomRecord(11);
  // Cutting 30 bytes stays within the 64 reserved ones at the end, so the fields are complete and
  // the error has to come from skipping the reserve.
  truncated.resize(truncated.size() - 30);
  EXPECT_EQ(OperatorRecordCause(truncated, m_doc.get()), CArchiveException::endOfFile);
}

// ---- tool bar, circles, series ---------------------------------------------------------------------

TEST_F(ZoomTest, TheToolBarShowsAndSwitchesTheShapeAndTheAreaMode) {
  // 40 columns of 1 µm, 20 rows of 2 µm: a round circle is 0.5 high for 1 wide by points, 0.974 by lengths.
  auto* surface = MakeSurface(40, 20, [](int x, int) { return x; });
  surface->SetStep(AXIS_Y, 0.002);
  const int id = AddSource(surface);
  CZoomOperator op(static_cast<UINT>(id));
  ASSERT_TRUE(op.InitOperator(FALSE));
  EXPECT_EQ(op.GetToolBarId(), 682);
  EXPECT_DOUBLE_EQ(op.GetCircleAspect(ZOOM_BY_POINTS), 0.5);
  // Lengths count the intervals, not the points: 19 x 2 µm = 0.038 mm against 39 x 1 µm = 0.039
  // mm. By points the ratio is 20 / 40.
  EXPECT_DOUBLE_EQ(op.GetCircleAspect(ZOOM_BY_LENGTHS), 0.038 / 0.039);
  EXPECT_DOUBLE_EQ(op.GetCircleAspect(ZOOM_FREE), 1.0);
  // A unit outside the known values falls back to an aspect of 1.
  EXPECT_DOUBLE_EQ(op.GetCircleAspect(7), 1.0);

  struct Case {
    UINT nCommand;
    BOOL bChanged;
    int nSnakeType, nUnit;
    const char* pszShape;
    UINT nShownShape, nShownUnit;
  };
  // The rows run in order on one operator, so each expects the state the row before it left. 41501
  // to 41503 choose the shape and 41504 to 41506 the unit, and neither choice disturbs the other.
  // Choosing the circle again, or sending the unknown 41507, changes nothing and answers FALSE.
  const Case cases[] = {
      {41502, TRUE, ZOOM_CIRCLE, ZOOM_BY_POINTS, "CCircularSnake", 41502, 41505},
      {41502, FALSE, ZOOM_CIRCLE, ZOOM_BY_POINTS, "CCircularSnake", 41502, 41505},
      {41504, TRUE, ZOOM_CIRCLE, ZOOM_BY_LENGTHS, "CCircularSnake", 41502, 41504},
      {41503, TRUE, ZOOM_POLYGON, ZOOM_BY_LENGTHS, "CSnake", 41503, 41504},
      {41506, TRUE, ZOOM_POLYGON, ZOOM_FREE, "CSnake", 41503, 41506},
      {41501, TRUE, ZOOM_RECTANGLE, ZOOM_FREE, "CRectangularSnake", 41501, 41506},
      {41505, TRUE, ZOOM_RECTANGLE, ZOOM_BY_POINTS, "CRectangularSnake", 41501, 41505},
      {41507, FALSE, ZOOM_RECTANGLE, ZOOM_BY_POINTS, "CRectangularSnake", 41501, 41505},
  };
  op.m_nSnakeType = ZOOM_RECTANGLE;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nCommand);
    EXPECT_EQ(op.OnToolBarCommand(c.nCommand), c.bChanged);
    EXPECT_EQ(op.m_nSnakeType, c.nSnakeType);
    EXPECT_EQ(op.m_nUnitSelected, c.nUnit);
    ASSERT_NE(op.m_pSnake, nullptr);
    // The exact class name is compared, since a cast to CSnake would accept the derived shapes as
    // well.
    EXPECT_STREQ(op.m_pSnake->GetRuntimeClass()->m_lpszClassName, c.pszShape);
    // The third row changes the unit while a circle is shown, so the aspect must follow the unit
    // and not keep its value from creation.
    if (auto* circle = dynamic_cast<CCircularSnake*>(op.m_pSnake)) {
      EXPECT_DOUBLE_EQ(circle->m_dAspect, op.GetCircleAspect(op.m_nUnitSelected));
    }
    // Cleared so that the comparison sees just the fly-outs of this FillToolBar call.
    m_host.m_flyouts.clear();
    op.FillToolBar();
    const std::vector<std::array<UINT, 3>> flyouts = {{50334, 680, c.nShownShape}, {50335, 686, c.nShownUnit}};
    EXPECT_EQ(m_host.m_flyouts, flyouts);
    op.OnUpdateToolBarCommand(nullptr);
    // These lists are not cleared here, yet they are compared whole after each update, so every
    // update has to start them afresh.
    EXPECT_EQ(m_host.m_toolCommands, (std::vector<UINT>{41501, 41502, 41503, 41504, 41505, 41506}));
    EXPECT_EQ(m_host.m_toolChecked, (std::vector<UINT>{c.nShownShape, c.nShownUnit}));
  }
  // Not zoomed: no shape checked.
  op.m_nSnakeType = ZOOM_NOT_ZOOMED;
  op.OnUpdateToolBarCommand(nullptr);
  // The unit is still by points from the last row, so its button remains checked alone.
  EXPECT_EQ(m_host.m_toolChecked, std::vector<UINT>{41505});
}

TEST_F(ZoomTest, ACircleReappliedToAnotherSizeIsRebuiltAsACircle) {
  struct Case {
    int nUnit;
    int nx, ny;          // the new input
    double sx, sy;       // how the circle's points scale
  };
  // The factors compare intervals: 200 points against 100 give 199 / 99, about 2.01, along X. With
  // equal steps, lengths give the same ratio. The X of the right point goes from 0.45 to about
  // 0.9045, far enough from 0.9 for the tolerance to tell intervals from point counts.
  const Case cases[] = {
      {ZOOM_BY_POINTS, 100, 50, 199.0 / 99.0, 99.0 / 49.0},
      {ZOOM_BY_LENGTHS, 100, 50, 0.199 / 0.099, 0.099 / 0.049},
      {ZOOM_FREE, 100, 50, 1.0, 1.0},
  };
  // Top, centre and right end again, now with unequal radii: 0.15 along X and 0.2 along Y, hence
  // the corners (0.15, 0.2) and (0.45, 0.6) set below.
  const CRealPoint defined[3] = {{0.3, 0.2}, {0.3, 0.4}, {0.45, 0.4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nUnit * 1000 + c.ny);
    AddSource(MakeSurface(200, 100, [](int x, int y) { return 0.01 * x + 0.02 * y; }));
    ASSERT_NE(Zoom([&](CZoomDialogRecord& rec) {
                rec.m_nUnitSelected = c.nUnit;
                rec.m_nSnakeType = ZOOM_CIRCLE;
                auto* circle = new CCircularSnake(&kZoomTestLimits, 1, 0, 1, 1, CRealPoint(0, 0));
                circle->AddPoints(defined, 3);
                delete rec.m_pSnake;
                rec.m_pSnake = circle;
                rec.m_Corners[0] = CRealPoint(0.15, 0.2), rec.m_Corners[1] = CRealPoint(0.45, 0.6);
              }),
              nullptr);
    m_doc->m_nOpenMode = OPEN_NEW_DATA;
    ASSERT_TRUE(m_doc->ReplaceBankStudiable(0, MakeSurface(c.nx, c.ny, [](int x, int) { return 0.01 * x; }), FALSE));
    m_doc->m_nOpenMode = OPEN_PLAIN;
    CZoomOperator* op = OperatorOf(2);
    // A reapplied shape that came back as a plain outline could have the right bounds and still
    // fail here.
    ASSERT_NE(dynamic_cast<CCircularSnake*>(op->m_pSnake), nullptr);
    CRealPointArray points;
    op->m_pSnake->GetDefiningPoints(points);
    ASSERT_EQ(points.GetSize(), 3);
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(points[i].x, defined[i].x * c.sx, 1e-3) << i;
      EXPECT_NEAR(points[i].y, defined[i].y * c.sy, 1e-3) << i;
    }
    // Just the X edges are compared. Scaled along Y, the circle's lower edge would be at 0.6 x 99
    // / 49, about 1.21, beyond the input.
    if (c.sx != 1.0) {
      // The area is the circle's bounds: its left edge at the centre minus the X radius.
      EXPECT_NEAR(op->m_RealPoint[0].x, (2 * defined[0].x - defined[2].x) * c.sx, 2e-3);
      EXPECT_NEAR(op->m_RealPoint[1].x, defined[2].x * c.sx, 2e-3);
    }
    TearDown();
    SetUp();
  }
}

TEST_F(ZoomTest, SeriesMembersKeepWhereTheirStretchBeganAndTheirAbsoluteAxes) {
  auto* series = new CKXMatrix16Series(3);
  // Each member gets its own offset, and the middle one alone is absolute, so values copied from
  // one member to all would be noticed.
  for (int i = 0; i < 3; ++i) {
    CKXMatrix16* p = MakeProfile(101, [i](int x) { return 0.1 * x + i; });
    p->SetAxisOffset(AXIS_X, 0.5 * i);  // mm
    p->m_bXAbsolute = i == 1;
    series->SetMember(i, p);
  }
  series->UpdateReferenceMember();
  series->SetName(u"T");
  AddSource(series);
  auto* r = dynamic_cast<CKXMatrix16Series*>(Zoom([](CZoomDialogRecord& rec) {
    // The second half is taken, so the start moves by 0.0505 mm: member 2 goes from 1.0 to 1.0505
    // mm.
    rec.m_Corners[0] = CRealPoint(0.5, 0.0), rec.m_Corners[1] = CRealPoint(1.0, 1.0);
  }));
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(r->GetMemberArraySize(), 3);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const CKXMatrix16* m = r->GetMember(i);
    ASSERT_NE(m, nullptr);
    // 101 points x 0.5 x 1 µm after the member's own offset.
    EXPECT_NEAR(m->GetAxisOffsetMm(AXIS_X), 0.5 * i + 101 * 0.5 * 0.001, 1e-12);
    EXPECT_EQ(m->m_bXAbsolute, i == 1);
    // The test sets just the X flag on the source members, and the result's Y flag is expected to
    // agree with it.
    EXPECT_EQ(m->m_bYAbsolute, i == 1);
  }
}

TEST_F(ZoomTest, PointsOutsideACircleTakeTheMinimumWhenTheOptionSaysSo) {
  // The option lives outside the document, so TearDown and SetUp do not reset it. Its value is
  // kept here and put back after the loop.
  const int nSaved = GetKeepNonMeasuredPointsOption(TRUE);
  for (int nKeep : {1, 0}) {
    SCOPED_TRACE(nKeep);
    SetKeepNonMeasuredPointsOption(TRUE, nKeep);
    AddSource(MakeSurface(40, 40, [](int x, int y) { return 5.0 + x + 0.5 * y; }));
    auto* r = dynamic_cast<CKXMatrix16*>(Zoom([](CZoomDialogRecord& rec) {
      rec.m_nSnakeType = ZOOM_CIRCLE;
      auto* circle = new CCircularSnake(&kZoomTestLimits, 1, 0, 1, 1, CRealPoint(0, 0));
      const CRealPoint p[3] = {{0.5, 0.25}, {0.5, 0.5}, {0.75, 0.5}};
      circle->AddPoints(p, 3);
      delete rec.m_pSnake;
      rec.m_pSnake = circle;
      rec.m_Corners[0] = CRealPoint(0.25, 0.25), rec.m_Corners[1] = CRealPoint(0.75, 0.75);
    }));
    ASSERT_NE(r, nullptr);
    const int c = r->GetNx() / 2;
    if (nKeep) {
      ASSERT_NE(r->GetMask(), nullptr);
      EXPECT_EQ(r->GetMask()->Cell(0, 0), MASK_NOT_MEASURED);
    } else {
      // With the option off there is no mask to mark the outside, so the points there need a
      // height: the lowest of the result, found by scanning it whole.
      EXPECT_EQ(r->GetMask(), nullptr);
      LONG lo = r->At(c, c);
      for (int y = 0; y < r->GetNy(); ++y)
        for (int x = 0; x < r->GetNx(); ++x) lo = std::min(lo, r->At(x, y));
      EXPECT_EQ(r->At(0, 0), lo);
      EXPECT_GT(r->At(c, c), lo);
    }
    TearDown();
    SetUp();
  }
  SetKeepNonMeasuredPointsOption(TRUE, nSaved);
}

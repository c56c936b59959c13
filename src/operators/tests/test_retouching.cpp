// Retouching by steps and the fill-in of non-measured points: a plane with a defect and a hole
// comes back as the plane, the value methods, small zones only, dilation by X steps, failed steps,
// descriptions, and records old, new and hostile.
#include <algorithm>
#include <cmath>
#include <string>

#include "KXMatrix16.h"
#include "Mask.h"
#include "OperatorCommands.h"
#include "ProfileAccess.h"
#include "resource.h"
#include "RetouchOperators.h"
#include "operator_fixture.h"
#include "record_fixture.h"
#include "shape_fixture.h"

using namespace op_test;

namespace {

constexpr UINT ID_RETOUCH_SURFACE = 33243;
constexpr UINT ID_FILL_NON_MEASURED = 33230;

// Height in µm, offset included, so that compacted results compare with their source.
double AbsoluteUm(const CKXMatrix16& m, int x, int y) {
  return (m.At(x, y) * m.GetStepMm(AXIS_Z) + m.GetAxisOffsetMm(AXIS_Z)) * 1000.0;
}

double Plane(int x, int y) { return 0.02 * x + 0.03 * y + 1.0; }

// Non-measured cells over [x0, x1] x [y0, y1].
void Hole(CKXMatrix16* m, int x0, int y0, int x1, int y1) {
  // The mask is made on the first call and set to measured throughout, so that just the rectangle
  // is marked. A second call finds the mask and adds its hole to the earlier one. Both bounds are
  // inclusive: 3..4 by 3..4 is 4 points. The heights underneath are not touched.
  if (!m->GetMask()) {
    m->NewMask();
    m->GetMask()->Fill(MASK_MEASURED);
  }
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) m->GetMask()->Cell(x, y) = MASK_NOT_MEASURED;
}

// The step takes ownership of the shape, so a caller that needs it again passes a clone. A null
// shape is accepted here and gives a step that fails when it is run.
CArchivedDefectsNMPOperation* RegionStep(CSnake* pShape, int nMethod, int nSource = DEFECTS_REFERENCE_OUTLINE) {
  auto* step = new CArchivedDefectsNMPOperation;
  step->m_nKind = RETOUCH_STEP_REGION;
  step->m_nAreaType = 1;
  step->m_pSnake.reset(pShape);
  step->m_nMethod = nMethod;
  step->m_nReferenceSource = nSource;
  return step;
}

CArchivedDefectsNMPOperation* FillStep(int nMethod) {
  auto* step = new CArchivedDefectsNMPOperation;
  step->m_nKind = RETOUCH_STEP_FILL;
  step->m_bNMPParams = TRUE;
  step->m_nMethod = nMethod;
  step->m_nSmallZoneSize = 50;
  return step;
}

}  // namespace

class RetouchTest : public OperatorTest {};

TEST_F(RetouchTest, APlaneWithADefectAndAHoleComesBackAsThePlane) {
  struct Case {
    const char* pszName;
    bool bProfile;
    int nMethod;
    bool bChecker;      // the defect: a checkerboard of +-2 µm, else a block raised by 4 µm
    double dTolerance;  // µm
  };
  // The plane of a shape step is fitted inside the shape: its defect is one the fit sees through.
  const Case cases[] = {
      {"surface, smooth", false, DEFECTS_SMOOTH, false, 0.1},
      {"surface, plane", false, DEFECTS_LINE_OR_PLANE, true, 0.01},
      {"profile, line", true, DEFECTS_LINE_OR_PLANE, false, 0.01},
      {"profile, smooth", true, DEFECTS_SMOOTH, false, 0.05},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszName);
    const int ny = c.bProfile ? 1 : 40;
    // A defect over columns 10..19 (rows 10..19) and a hole over columns 40..45 (rows 25..28).
    CKXMatrix16* source = MakeSurface(60, ny, [&](int x, int y) {
      const bool bDefect = x >= 10 && x <= 19 && (c.bProfile || (y >= 10 && y <= 19));
      // Half of the checkerboard's 100 points lie 2 µm above the plane and half 2 µm below. Their
      // mean is 0, so a plane fitted over them stays where the true one is. A block raised by 4 µm
      // would pull such a fit up with it, and the 0.01 µm tolerance could not be met.
      return Plane(x, y) + (!bDefect ? 0.0 : c.bChecker ? ((x + y) % 2 ? 2.0 : -2.0) : 4.0);
    });
    Hole(source, 40, c.bProfile ? 0 : 25, 45, c.bProfile ? 0 : 28);
    const int id = AddSource(source);
    // The shape's fractions reach half a step beyond the block on every side.
    const double y0 = c.bProfile ? 0.0 : 9.5 / 40, y1 = c.bProfile ? 1.0 : 20.5 / 40;
    // The region step comes first and the fill second, both with the method under test. A profile
    // has a single row, so its shape spans the full height from 0 to 1.
    auto op = DefineAndRun<COpDefectsAndNMPTreatment, CRetouchDialogRecord>(m_host, id, [&](CRetouchDialogRecord& r) {
      EXPECT_EQ(r.m_strDialog, c.bProfile ? u"C2DDefectErasingDlg" : u"CDefectsAndNMPTreatmentDlg");
      r.m_Operations.Add(RegionStep(MakeRectangleSnake(9.5 / 60, y0, 20.5 / 60, y1), c.nMethod));
      r.m_Operations.Add(FillStep(c.nMethod));
    });
    ASSERT_NE(op, nullptr);
    const auto* result = static_cast<CKXMatrix16*>(op->m_lstResults[0]);
    EXPECT_EQ(result->GetMask(), nullptr);  // every hole filled: the mask goes
    // The worst deviation is taken over the whole matrix, not just the repaired places, so a step
    // that disturbs heights elsewhere fails as well. Absolute heights are compared because the
    // result may have another Z step and offset than the source.
    double dWorst = 0.0;
    for (int y = 0; y < ny; ++y)
      for (int x = 0; x < 60; ++x) dWorst = std::max(dWorst, std::fabs(AbsoluteUm(*result, x, y) - Plane(x, y)));
    EXPECT_LE(dWorst, c.dTolerance);
    EXPECT_EQ(op->GetDescription(2, result), c.bProfile ? u"Profile retouched" : u"Surface retouched");
    // These results did not go into a bank, so the test deletes them itself. The list is emptied
    // at once, so that the operator does not keep a pointer to a deleted matrix.
    delete result;
    op->m_lstResults.RemoveAll();
  }
}

TEST_F(RetouchTest, AnEmptyListCopiesAndAFailingStepLeavesNoResult) {
  CKXMatrix16* source = MakeSurface(30, 20, Plane);
  Hole(source, 5, 5, 7, 7);
  const int id = AddSource(source);
  auto empty = DefineAndRun<COpDefectsAndNMPTreatment, CRetouchDialogRecord>(m_host, id, [](CRetouchDialogRecord&) {});
  ASSERT_NE(empty, nullptr);
  const auto* copy = static_cast<CKXMatrix16*>(empty->m_lstResults[0]);
  EXPECT_TRUE(copy->IsEqual(source));
  EXPECT_EQ(empty->GetDescription(1, copy), u"Retouching surface (filling in Non-Measured Points)");
  EXPECT_EQ(empty->GetDescription(3, copy), u"?");
  delete copy;
  empty->m_lstResults.RemoveAll();

  // A placeholder is copied unchanged, whatever the steps.
  CKXMatrix16* placeholder = MakeSurface(30, 20, Plane);
  placeholder->SetNoUsableHeights(TRUE);
  COpDefectsAndNMPTreatment flagged(static_cast<UINT>(AddSource(placeholder)));
  ASSERT_TRUE(flagged.InitOperator(FALSE));
  flagged.m_Operations.Add(FillStep(DEFECTS_MAXIMUM));
  // No dialog is involved in this run: the steps are put into m_Operations directly, after
  // InitOperator, and this flag is set before RunOperator.
  flagged.m_bReuseParameters = TRUE;
  ASSERT_TRUE(flagged.RunOperator());
  EXPECT_TRUE(flagged.m_lstResults[0]->IsEqual(placeholder));
  delete flagged.m_lstResults[0];
  flagged.m_lstResults.RemoveAll();

  // The second step has no shape to rebuild in: the run fails and delivers nothing.
  COpDefectsAndNMPTreatment op(static_cast<UINT>(id));
  ASSERT_TRUE(op.InitOperator(FALSE));
  op.m_Operations.Add(FillStep(DEFECTS_SMOOTH));
  op.m_Operations.Add(RegionStep(nullptr, DEFECTS_SMOOTH));
  op.m_bReuseParameters = TRUE;
  EXPECT_FALSE(op.RunOperator());
  EXPECT_EQ(op.m_lstResults.GetSize(), 0);
  EXPECT_EQ(op.m_pResult, nullptr);
  // Yet the first step's work stays in a working copy given to the list.
  std::unique_ptr<CKXMatrix16> work(static_cast<CKXMatrix16*>(source->Clone()));
  // The return value of 0 reports the failure of the second step, but the first has already
  // written into the matrix. Its hole is filled: the mask is still there with no point marked,
  // whereas a complete run delivers a result without a mask. A caller that needs all or nothing
  // must work on a copy and drop it on failure.
  EXPECT_EQ(ApplyDefectsNMPOperations(IDS_PROGRESS_RETOUCHING, CProxyBarGraph(), op.m_Operations, work.get()), 0);
  ASSERT_NE(work->GetMask(), nullptr);
  EXPECT_EQ(work->GetMask()->CountValue(MASK_NOT_MEASURED), 0);
}

class FillInTest : public OperatorTest {};

TEST_F(FillInTest, ValueMethodsSmallZonesAndDilation) {
  struct Case {
    const char* pszName;
    int nMethod, nValue;
    BOOL bOnlySmall, bDilate;
    const char16_t* pszDetail;
  };
  const Case cases[] = {
      {"maximum", FILL_IN_VALUE, 0, FALSE, FALSE, u"\nreplaced by the maximum"},
      {"minimum", FILL_IN_VALUE, 1, FALSE, FALSE, u"\nreplaced by the minimum"},
      {"zero", FILL_IN_VALUE, 2, FALSE, FALSE, u"\nreplaced by zero"},
      {"small zones only", FILL_IN_VALUE, 0, TRUE, FALSE, u"\nreplaced by the maximum"},
      {"dilated by one X step", FILL_IN_VALUE, 1, FALSE, TRUE, u"\nreplaced by the minimum"},
      {"leave", FILL_IN_LEAVE, 0, FALSE, FALSE, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszName);
    // A small hole of 4 points and a large one of 120.
    CKXMatrix16* source = MakeSurface(40, 30, [](int x, int y) { return 2.0 + 0.05 * x + 0.01 * y; });
    // With an offset of 0, a height is just level times step, and zero height is level 0. This has
    // to come before dMax and dMin are read below; taken earlier, they would still hold the old
    // offset.
    source->SetAxisOffset(AXIS_Z, 0.0);
    Hole(source, 3, 3, 4, 4);
    Hole(source, 20, 10, 31, 19);
    // Both slopes are positive and no hole covers a corner, so the highest and lowest measured
    // points are the corners (39, 29) and (0, 0).
    const double dMax = AbsoluteUm(*source, 39, 29), dMin = AbsoluteUm(*source, 0, 0);
    const int id = AddSource(source);
    auto op = DefineAndRun<CNonMeasuredPtsErasingOperator, CNonMeasuredPointsDialogRecord>(
        m_host, id, [&](CNonMeasuredPointsDialogRecord& r) {
          // An operator made interactively starts with a dilation of one X step.
          EXPECT_EQ(r.m_strDilationUnit, u"mm");
          EXPECT_DOUBLE_EQ(r.m_dDilation, 0.001);
          r.m_nFillInMethod = c.nMethod, r.m_nValue = c.nValue;
          r.m_bOnlySmallZones = c.bOnlySmall, r.m_nSmallZoneSize = 50;
          // Dilation takes in the measured point (5, 4) beside the small hole. Its own height is
          // 0.05 * 5 + 0.01 * 4 = 0.29 µm above the minimum, far more than the 1e-3 tolerance, so
          // a replaced point cannot be confused with an untouched one.
          r.m_bDilationBeforeFilling = c.bDilate;
        });
    ASSERT_NE(op, nullptr);
    const auto* result = static_cast<CKXMatrix16*>(op->m_lstResults[0]);
    const double dExpected = c.nValue == 0 ? dMax : c.nValue == 1 ? dMin : 0.0;
    const CMask* mask = result->GetMask();
    if (c.nMethod == FILL_IN_LEAVE) {
      ASSERT_NE(mask, nullptr);
      EXPECT_EQ(mask->CountValue(MASK_NOT_MEASURED), 4 + 120);
    } else {
      EXPECT_NEAR(AbsoluteUm(*result, 3, 4), dExpected, 1e-3);
      const bool bLargeFilled = !c.bOnlySmall;
      // The limit of 50 lies between the zones of 4 and 12 * 10 = 120 points. With small zones
      // only, the large one stays non-measured and the mask with it; otherwise nothing is left to
      // mark and the result has no mask.
      EXPECT_EQ(mask == nullptr, bLargeFilled);
      if (bLargeFilled) EXPECT_NEAR(AbsoluteUm(*result, 25, 15), dExpected, 1e-3);
      if (!bLargeFilled) EXPECT_EQ(mask->Cell(25, 15), MASK_NOT_MEASURED);
      // The dilation reaches the measured neighbour of a hole.
      EXPECT_EQ(std::fabs(AbsoluteUm(*result, 5, 4) - dExpected) < 1e-3, c.bDilate != FALSE);
    }
    EXPECT_EQ(op->GetDescription(2, result), CString(u"Non-measured points erased") + c.pszDetail);
    delete result;
    op->m_lstResults.RemoveAll();
  }
}

TEST_F(FillInTest, TheCommandsPutTheirResultsInTheBank) {
  CKXMatrix16* source = MakeSurface(20, 20, Plane);
  Hole(source, 5, 5, 6, 6);
  AddSource(source);
  m_host.m_script = [](COperatorDialogRecord&) { return TRUE; };
  // The script accepts the dialog as it stands, so the method must come from this stored setting.
  // It has to be written before the command runs, and the result's name shows that it was read.
  ShellWriteProfileInt(u"Dialogs\\NonMeasuredPoints", u"FillInMethod", FILL_IN_SMOOTH);
  ASSERT_TRUE(RunOperatorCommand(m_doc.get(), ID_FILL_NON_MEASURED, nullptr));
  ASSERT_EQ(m_doc->m_Bank.GetCount(), 2);
  EXPECT_EQ(m_doc->m_Bank.FindStudiableById(2)->GetName(),
            u"S > Non-measured points erased\nusing a smooth shape calculated from the neighbours");
  // The source is made current again, so that the second command works on it and not on the filled
  // result. The name checked below starts from S alone.
  m_doc->m_pCurrentStudiable = source;
  ASSERT_TRUE(RunOperatorCommand(m_doc.get(), ID_RETOUCH_SURFACE, nullptr));
  ASSERT_EQ(m_doc->m_Bank.GetCount(), 3);
  EXPECT_EQ(m_doc->m_Bank.FindStudiableById(3)->GetName(), u"S > Surface retouched (filling in Non-Measured Points)");
}

// ---- records ---------------------------------------------------------------------------------------

namespace {

// Builds a fill record field by field, with the numbers the tests look for: value 2, zone size 30,
// small zones on. The dilation flag comes in at schema 4 and its distance at 5. Schema 3 ends in
// 64 zeros; from 4 on there are 60, which with the four bytes of the flag make 64 again. The
// arguments for fields a schema lacks are not written.
objects_test::Bytes FillRecord(unsigned s, double dDilation, LONG bDilate = 0) {
  objects_test::Bytes bytes = objects_test::Store([&](CArchive& ar) {
    WriteOperatorHead(ar, RUNTIME_CLASS(CNonMeasuredPtsErasingOperator));
    if (s >= 2) ar << LONG(FILL_IN_VALUE) << LONG(2) << LONG(30) << LONG(1);
    if (s >= 4) ar << bDilate;
    if (s >= 5) ar << dDilation;
    if (s == 3) model_archive::WriteZeros(ar, 64);
    if (s >= 4) model_archive::WriteZeros(ar, 60);
  });
  SetOperatorRecordSchema(bytes, s);
  return bytes;
}

}  // namespace

TEST_F(FillInTest, OldFillRecordsTakeTwoXStepsOfDilation) {
  CKXMatrix16* source = MakeSurface(20, 20, Plane);
  const int id = AddSource(source);
  for (unsigned s : {2u, 3u, 4u, 5u}) {
    SCOPED_TRACE(s);
    objects_test::Bytes bytes = FillRecord(s, 0.004);
    // The input id of the head is 1: the source.
    ASSERT_EQ(id, 1);
    auto op = ReadOperatorRecord<CNonMeasuredPtsErasingOperator>(bytes, m_doc.get());
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(op->m_nFillInMethod, FILL_IN_VALUE);
    EXPECT_EQ(op->m_nValue, 2);
    EXPECT_EQ(op->m_nSmallZoneSize, 30);
    EXPECT_TRUE(op->m_bOnlySmallZones);
    // Schemas 2 and 3 have no dilation flag and are read as dilating. Schemas 4 and 5 store it,
    // and FillRecord wrote 0, so there it is off.
    EXPECT_EQ(op->m_bDilationBeforeFilling, s < 4);
    m_doc->m_nOpenMode = 1;  // re-applying: stored values hold
    ASSERT_TRUE(op->InitOperator(FALSE));
    m_doc->m_nOpenMode = OPEN_PLAIN;
    // The surface has an X step of 0.001 mm, so a record without a distance ends up with 2 * 0.001
    // = 0.002. Schema 5 holds its own 0.004. The check follows InitOperator, where the operator
    // meets its input.
    EXPECT_DOUBLE_EQ(op->m_dDilation, s < 5 ? 0.002 : 0.004);
    EXPECT_EQ(StoreOperator(*op), FillRecord(5, s < 5 ? 0.002 : 0.004, s < 4));
  }
  objects_test::Bytes newer = FillRecord(5, 0.001);
  SetOperatorRecordSchema(newer, 6);
  EXPECT_EQ(OperatorRecordCause(newer, m_doc.get()), CArchiveException::badSchema);
}

TEST_F(RetouchTest, StepRecordsOfBothSchemasAndHostileLists) {
  std::unique_ptr<CSnake> shape(MakeRectangleSnake(0.1, 0.1, 0.4, 0.3));
  COpDefectsAndNMPTreatment current;
  current.m_nInputId = 1;
  current.m_aInputIds.Add(1);
  // Each step gets its own clone, since a step owns its shape and the original is archived again
  // further down. The -1 is the reference source of a step that does not use one.
  current.m_Operations.Add(RegionStep(shape->Clone(), DEFECTS_SMOOTH, -1));
  current.m_Operations.Add(RegionStep(shape->Clone(), DEFECTS_MAXIMUM, DEFECTS_REFERENCE_INSIDE));
  auto* fill = FillStep(DEFECTS_LINE_OR_PLANE);
  fill->m_bDilation = TRUE, fill->m_dDilationDistance = 0.003;
  current.m_Operations.Add(fill);
  const objects_test::Bytes bytes = StoreOperator(current);
  auto back = ReadOperatorRecord<COpDefectsAndNMPTreatment>(bytes, m_doc.get());
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(back->m_Operations.GetSize(), 3);
  EXPECT_EQ(back->m_Operations[1]->m_nReferenceSource, DEFECTS_REFERENCE_INSIDE);
  EXPECT_EQ(back->m_Operations[2]->m_nKind, RETOUCH_STEP_FILL);
  EXPECT_DOUBLE_EQ(back->m_Operations[2]->m_dDilationDistance, 0.003);
  EXPECT_EQ(StoreOperator(*back), bytes);
  CTypedPtrArray<CObArray, CSnake*> snakes;
  // Of the three steps only the two region steps have a shape. The snakes handed out are copies
  // that belong to the caller, which is why they are deleted here while the operator still owns
  // its own.
  EXPECT_EQ(back->GetSnakes(snakes), 2);
  for (INT_PTR i = 0; i < snakes.GetSize(); ++i) delete snakes[i];

  // Schema 1 steps: a smooth step holds no value source, a value step does.
  for (int nMethod : {DEFECTS_SMOOTH, DEFECTS_MINIMUM}) {
    SCOPED_TRACE(nMethod);
    objects_test::Bytes old = objects_test::Store([&](CArchive& ar) {
      WriteOperatorHead(ar, RUNTIME_CLASS(COpDefectsAndNMPTreatment));
      ar << LONG(1);
      // The step is written by hand, class record first and then the fields, because archiving a
      // live step would give the current layout. The class record still carries the current schema
      // number, which is patched further down.
      ar.WriteClass(RUNTIME_CLASS(CArchivedDefectsNMPOperation));
      ar.MapObject(nullptr);
      ar << LONG(RETOUCH_STEP_REGION) << LONG(1);
      ar.WriteObject(shape.get());
      ar << LONG(0) << LONG(nMethod);
      if (nMethod == DEFECTS_MINIMUM) ar << LONG(DEFECTS_REFERENCE_INSIDE);
      model_archive::WriteZeros(ar, 64);
      model_archive::WriteZeros(ar, 64);
    });
    // The step's class record carries schema 1.
    const std::string strName = "CDefectsNMPOperation";
    const auto at = std::search(old.begin(), old.end(), strName.begin(), strName.end());
    ASSERT_NE(at, old.end());
    // In an MFC archive a new class record holds a two-byte tag, the schema, the name length and
    // then the name. Counting back from the name, -2 and -1 are the length and -4 and -3 the
    // schema, low byte first, so 1 and 0 make schema 1. The search uses the name as archived,
    // which differs from the C++ class name.
    at[-4] = 1, at[-3] = 0;
    auto op = ReadOperatorRecord<COpDefectsAndNMPTreatment>(old, m_doc.get());
    ASSERT_NE(op, nullptr);
    ASSERT_EQ(op->m_Operations.GetSize(), 1);
    EXPECT_EQ(op->m_Operations[0]->m_nMethod, nMethod);
    EXPECT_EQ(op->m_Operations[0]->m_nReferenceSource, nMethod == DEFECTS_MINIMUM ? DEFECTS_REFERENCE_INSIDE : -1);
  }

  // A count beyond the data, and an object of another class where a step belongs.
  objects_test::Bytes huge = objects_test::Store([&](CArchive& ar) {
    WriteOperatorHead(ar, RUNTIME_CLASS(COpDefectsAndNMPTreatment));
    // About a billion steps are announced and 64 bytes follow. The reader has to run out of data
    // and report that, rather than fail on memory reserved for the announced count.
    ar << DWORD(0x40000000);
    model_archive::WriteZeros(ar, 64);
  });
  EXPECT_EQ(OperatorRecordCause(huge, m_doc.get()), CArchiveException::endOfFile);
  objects_test::Bytes wrong = objects_test::Store([&](CArchive& ar) {
    WriteOperatorHead(ar, RUNTIME_CLASS(COpDefectsAndNMPTreatment));
    ar << DWORD(1);
    ar.WriteObject(shape.get());
    model_archive::WriteZeros(ar, 64);
  });
  EXPECT_EQ(OperatorRecordCause(wrong, m_doc.get()), CArchiveException::badClass);
}

TEST_F(FillInTest, TheFillStepFollowsTheSettings) {
  struct Case {
    int nFillInMethod, nValue, nMethod;
  };
  // Each setting of the dialog maps to one step method, with m_nValue taking part just for
  // FILL_IN_VALUE. Value 2 maps to DEFECTS_MEAN, although the fill test above expects heights of
  // zero from that setting and its description says so. Leaving the points alone also yields a
  // step, with DEFECTS_NON_MEASURED as its method.
  const Case cases[] = {
      {FILL_IN_LEAVE, 0, DEFECTS_NON_MEASURED}, {FILL_IN_SMOOTH, 0, DEFECTS_SMOOTH},
      {FILL_IN_VALUE, 0, DEFECTS_MAXIMUM},      {FILL_IN_VALUE, 1, DEFECTS_MINIMUM},
      {FILL_IN_VALUE, 2, DEFECTS_MEAN},         {FILL_IN_LINE, 0, DEFECTS_LINE_OR_PLANE},
  };
  CNonMeasuredPtsErasingOperator op;
  // These settings are the same for all cases and must appear in each step, even where the method
  // leaves the points as they are. The operator has no input here: building the step needs nothing
  // but the settings.
  op.m_bDilationBeforeFilling = TRUE, op.m_dDilation = 0.004;
  op.m_bOnlySmallZones = TRUE, op.m_nSmallZoneSize = 12;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nFillInMethod * 10 + c.nValue);
    op.m_nFillInMethod = c.nFillInMethod, op.m_nValue = c.nValue;
    const auto step = op.MakeFillStep();
    EXPECT_EQ(step->m_nMethod, c.nMethod);
    EXPECT_EQ(step->m_nKind, RETOUCH_STEP_FILL);
    EXPECT_TRUE(step->m_bNMPParams);
    EXPECT_TRUE(step->m_bNonMeasuredOnly);
    EXPECT_FALSE(step->m_bRegion);
    EXPECT_TRUE(step->m_bDilation);
    EXPECT_EQ(step->m_dDilationDistance, 0.004);
    EXPECT_TRUE(step->m_bSmallZones);
    EXPECT_EQ(step->m_nSmallZoneSize, 12);
    EXPECT_EQ(step->m_nReferenceSource, -1);
  }
}

// The envelope of a profile, the profiles of a series shifted onto the first, a surface masked by a
// binary image, and surfaces patched into one (following the bank as surfaces come and go).
#include "BinaryMatrix.h"
#include "EnvelopeOperator.h"
#include "ProfileShiftingOperator.h"
#include "ProfileAccess.h"
#include "RegistryHelpers.h"
#include "SurfaceCombinationOperators.h"
#include "pair_fixture.h"

using namespace op_test;

namespace {

constexpr UINT ID_PATCHING = 33238;
constexpr UINT ID_SHIFTING = 33241;
constexpr UINT ID_ENVELOPE = 33245;
constexpr UINT ID_BINARY_MASKING = 33235;

// A binary image nx x ny of the surface's steps, set where set(x, y).
CBinaryMatrix* MakeBinary(int nx, int ny, const std::function<bool(int, int)>& set) {
  // The units are set on X and Y before the steps, and a step of 0.001 mm makes an offset of 0.003
  // mm exactly three columns.
  auto* b = new CBinaryMatrix(nx, ny);
  for (SHORT axis : {AXIS_X, AXIS_Y}) {
    b->SetStepUnit(axis, u"mm");
    b->SetLengthUnit(axis, u"mm");
  }
  b->SetStep(AXIS_X, 0.001);
  b->SetStep(AXIS_Y, 0.001);
  // A set point holds -1 and a clear one 0, so the Z range can only be computed once the points
  // are filled.
  for (int y = 0; y < ny; ++y)
    for (int x = 0; x < nx; ++x) b->At(x, y) = set(x, y) ? -1 : 0;
  b->RecomputeZRange();
  b->SetName(u"B");
  return b;
}

}  // namespace

// It adds nothing to the fixture; the type of its own gives these tests their suite name.
class SingleOperatorTest : public PairOperatorTest {};

// ---- envelope --------------------------------------------------------------------------------------

TEST_F(SingleOperatorTest, EnvelopeOfAFlatProfileIsTheProfileAndSizesAreHeldToTheProfile) {
  AddSource(MakeProfile(200, [](int) { return 3.0; }, u"P"));
  const auto out = RunCommand(ID_ENVELOPE);
  ASSERT_EQ(out.size(), 1u);
  auto* e = static_cast<CKXMatrix16*>(out[0]);
  EXPECT_EQ(e->GetName(), CString(u"P > enveloppe"));
  ASSERT_EQ(e->GetNx(), 200);
  // The samples are compared with the first one and not with 3 µm, so the check does not depend on
  // the Z step or offset chosen for the result.
  for (int x = 0; x < 200; ++x) ASSERT_EQ(e->At(x, 0), e->At(0, 0)) << x;

  // 4001 points have 4000 steps of 0.001 mm between them, which gives the 4 mm that the largest
  // element size is held to.
  const int id = AddSource(MakeProfile(4001, Rough));  // 4 mm
  struct Case {
    double dStored, dExpected;
  };
  // Zero and negative sizes become 0.1 mm, 10 mm is lowered to the 4 mm of the profile, and 0.5 mm
  // lies within the range and is kept.
  for (const Case& c : {Case{0.0, 0.1}, Case{-3.0, 0.1}, Case{10.0, 4.0}, Case{0.5, 0.5}}) {
    CEnvelopeOperator op(static_cast<UINT>(id));
    op.BindDocument(m_doc.get());
    // The size is taken from the registry by InitOperator, so it has to be written first; a fresh
    // operator in each round keeps nothing of the case before.
    CRegistryHelpers::WriteUserRegistryDouble(u"Dialogs\\EnvelopeOperator", u"ElementSize", c.dStored);
    ASSERT_TRUE(op.InitOperator(FALSE));
    EXPECT_NEAR(op.m_dElementSize, c.dExpected, 1e-12) << c.dStored;
  }
  // A surface is refused.
  CEnvelopeOperator onSurface(static_cast<UINT>(AddSource(MakeSurface(10, 10, [](int, int) { return 0.0; }))));
  onSurface.BindDocument(m_doc.get());
  EXPECT_FALSE(onSurface.InitOperator(FALSE));
}

TEST_F(SingleOperatorTest, ANewEnvelopeStartsWithADiscAndADocumentsFlatElementStaysFlat) {
  const int id = AddSource(MakeProfile(300, Rough));
  // The stored setting asks for a flat element, and a new operator must still start with the disc.
  // Without this line the check below could pass on a default alone.
  CRegistryHelpers::WriteUserRegistryBool(u"Dialogs\\EnvelopeOperator", u"FlatElement", TRUE);
  CEnvelopeOperator fresh(static_cast<UINT>(id));
  fresh.BindDocument(m_doc.get());
  ASSERT_TRUE(fresh.InitOperator(FALSE));
  EXPECT_FALSE(fresh.m_bFlatElement);

  // Read from a document, re-applied: the stored element holds.
  auto bytes = OperatorRecord<CEnvelopeOperator>(1, {static_cast<DWORD>(id)}, [](CArchive& ar) {
    // The record holds the size, the unit as text, the flat flag and then the reserve, in that
    // order.
    ar << 0.02 << CString(u"point") << LONG(1);
    model_archive::WriteZeros(ar, 64);
  });
  auto stored = ReadOperator<CEnvelopeOperator>(bytes, m_doc.get());
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->m_nSizeUnit, ENVELOPE_UNIT_POINTS);
  EXPECT_TRUE(stored->m_bFlatElement);
  // The registry still asks for other values; in this mode the preparation must leave alone what
  // the record gave. The mode is set back afterwards, since the document is shared by the rest of
  // the test.
  m_doc->m_nOpenMode = OPEN_FILE;
  ASSERT_TRUE(stored->InitOperator(FALSE));
  m_doc->m_nOpenMode = OPEN_PLAIN;
  EXPECT_TRUE(stored->m_bFlatElement);
  // Exact equality is meant: the size is only carried through, so a conversion on the way would
  // show.
  EXPECT_EQ(stored->m_dElementSize, 0.02);
  // Written back alike; another unit text leaves the unit as it was.
  EXPECT_EQ(WriteOperator(*stored), bytes);
  auto other = ReadOperator<CEnvelopeOperator>(OperatorRecord<CEnvelopeOperator>(1, {1}, [](CArchive& ar) {
    // The text is not one the reader knows, so the unit stays at the millimetres the operator was
    // built with and the record is still accepted.
    ar << 0.02 << CString(u"inch") << LONG(0);
    model_archive::WriteZeros(ar, 64);
  }), m_doc.get());
  EXPECT_EQ(other->m_nSizeUnit, ENVELOPE_UNIT_MM);
}

TEST_F(SingleOperatorTest, EnvelopeTakesTheDialogsPreviewAndTheStoredDefaults) {
  AddSource(MakeProfile(100, Rough));
  m_host.m_script = [&](COperatorDialogRecord& r) {
    auto& rec = dynamic_cast<CEnvelopeDialogRecord&>(r);
    rec.m_dElementSize = 0.007;
    // The record takes ownership of this profile. It is flat at 42 µm while the source is rough,
    // so 42 in the result shows that the preview was delivered and no envelope was computed anew.
    rec.m_pResult.reset(MakeProfile(100, [](int) { return 42.0; }));
    return TRUE;
  };
  const auto out = RunCommand(ID_ENVELOPE);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_NEAR(HeightUm(*static_cast<CKXMatrix16*>(out[0]), 50, 0), 42.0, 1e-6);
  // The size accepted in the dialog must also be stored, as the default for the next envelope.
  EXPECT_NEAR(CRegistryHelpers::ReadUserRegistryDouble(u"Dialogs\\EnvelopeOperator", u"ElementSize", 0.0), 0.007, 1e-15);
}

// ---- shifting --------------------------------------------------------------------------------------

TEST_F(SingleOperatorTest, AProfileMovedByThreePointsIsShiftedBack) {
  auto* series = new CKXMatrix16Series(2);
  series->SetMember(0, MakeProfile(200, Rough));
  // Point x of this member equals point x + 3 of the first, so 200 points leave 197 that both
  // have.
  series->SetMember(1, MakeProfile(200, [](int x) { return Rough(x + 3); }));
  series->UpdateReferenceMember();
  series->SetName(u"S");
  AddSource(series);
  m_host.m_script = [](COperatorDialogRecord& r) {
    auto& rec = dynamic_cast<CProfileShiftingDialogRecord&>(r);
    // The limits come in the wrong order, 0.6 before 0.2, and the operator must still use the area
    // between them.
    rec.m_dAreaStart = 0.6, rec.m_dAreaEnd = 0.2;  // given end first
    rec.m_dMaxShiftPercent = 5.0;
    return TRUE;
  };
  const auto out = RunCommand(ID_SHIFTING);
  ASSERT_EQ(out.size(), 1u);
  auto* s = dynamic_cast<CKXMatrix16Series*>(out[0]);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->GetName(), CString(u"S > Shifted series"));
  const CKXMatrix16* a = s->GetMember(0);
  const CKXMatrix16* b = s->GetMember(1);
  ASSERT_EQ(a->GetNx(), 197);
  ASSERT_EQ(b->GetNx(), 197);
  // Each profile is taken relative to its own first point, because the two may have different Z
  // offsets. What must agree is the shape, point by point, once the shift is undone.
  for (int x = 0; x < 197; ++x)
    ASSERT_NEAR(HeightUm(*a, x, 0) - HeightUm(*a, 0, 0), HeightUm(*b, x, 0) - HeightUm(*b, 0, 0), 1e-6) << x;
  // The limit is stored as a fraction.
  EXPECT_NEAR(OperatorOf<CProfileShiftingOperator>(2)->m_dMaxShift, 0.05, 1e-15);
}

TEST_F(SingleOperatorTest, DraggingTheAreaChangesOnlyTheAreaAndAsksForAPreview) {
  // The limit is given a value other than the default, so that a drag which resets it would be
  // seen.
  CProfileShiftingOperator op;
  op.m_dMaxShift = 0.12;
  // The caller owns the shape that CreatePreviewSnake returns, hence the smart pointers here and
  // below.
  std::unique_ptr<CSnake> shape(op.CreatePreviewSnake());
  ASSERT_NE(shape, nullptr);
  EXPECT_EQ(shape->m_nKind, SNAKE_RECTANGLE_FIXED_HEIGHT);
  EXPECT_STREQ(shape->GetRuntimeClass()->m_lpszClassName, "CRectangularSnakeWithFixedHeight");
  std::unique_ptr<CSnake> moved(CProfileShiftingOperator().CreatePreviewSnake());
  CRealPointArray points;
  moved->GetDefiningPoints(points);
  // The default area starts at 0.25. Points on that edge go to 0.4 and the others to 0.9, which
  // moves both edges and keeps the shape a rectangle.
  for (INT_PTR i = 0; i < points.GetSize(); ++i) points[i].x = points[i].x == 0.25 ? 0.4 : 0.9;
  moved->SetDefiningPointsFromArray(points);
  op.SetPreviewSnake(moved.get());
  EXPECT_EQ(op.m_dAreaStart, 0.4);
  EXPECT_EQ(op.m_dAreaEnd, 0.9);
  EXPECT_EQ(op.m_dMaxShift, 0.12);
  // One drag must post one preview message and no more.
  ASSERT_EQ(m_host.m_posted.size(), 1u);
  EXPECT_EQ(m_host.m_posted[0], WM_OPERATOR_PREVIEW);
  // The record: three doubles and the reserve.
  op.m_aInputIds.Add(1);
  auto again = ReadOperator<CProfileShiftingOperator>(WriteOperator(op), m_doc.get());
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->m_dAreaStart, 0.4);
  EXPECT_EQ(again->m_dMaxShift, 0.12);
  // A surface input fails the run.
  AddSource(MakeSurface(10, 10, [](int, int) { return 0.0; }));
  EXPECT_TRUE(RunCommand(ID_SHIFTING).empty());
}

// ---- masking ---------------------------------------------------------------------------------------

TEST_F(SingleOperatorTest, MaskingKeepsThePointsUnderGrainsAndFollowsTheOffsets) {
  auto* surface = MakeSurface(20, 10, [](int x, int y) { return x + y; }, u"S");
  auto* hole = new CMask(20, 10);
  hole->Fill(MASK_MEASURED);
  // This point lies under the grain when no offset is used, so it shows that a point the surface
  // never measured stays unmeasured.
  hole->Cell(2, 2) = MASK_NOT_MEASURED;
  surface->SetMask(hole);
  // A smaller image: a grain over columns 2..4 of rows 1..3.
  auto* image = MakeBinary(8, 6, [](int x, int y) { return x >= 2 && x <= 4 && y >= 1 && y <= 3; });
  // The image goes into the bank before the surface, so an operator that took the first entry as
  // its surface would fail here.
  AddSource(image);
  AddSource(surface);
  for (BOOL bOffsets : {FALSE, TRUE}) {
    SCOPED_TRACE(bOffsets);
    // 0.003 mm over steps of 0.001 mm moves the grain from columns 2..4 to 5..7. With the offsets
    // off, the image starts at column 0 of the surface.
    image->SetAxisOffset(AXIS_X, bOffsets ? 0.003 : 0.0);
    m_host.m_script = [&](COperatorDialogRecord& r) {
      auto& rec = dynamic_cast<CBinaryMaskingDialogRecord&>(r);
      rec.m_pSurface = surface;
      rec.m_pBinaryImage = image;
      rec.m_bUseOffsets = bOffsets;
      return TRUE;
    };
    // The first round leaves its masked surface in the document, so the source is made current
    // again before each run.
    m_doc->m_pCurrentStudiable = surface;
    const auto out = RunCommand(ID_BINARY_MASKING);
    ASSERT_EQ(out.size(), 1u);
    auto* m = static_cast<CKXMatrix16*>(out[0]);
    EXPECT_EQ(m->GetName(), CString(u"S > Masked surface"));
    ASSERT_NE(m->GetMask(), nullptr);
    const int shift = bOffsets ? 3 : 0;
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 20; ++x) {
        // A point is kept when the image, moved by the shift, is set there and the surface
        // measured it. With shift 3, column 5 looks up image column 2 and is kept; column 2 looks
        // up -1 and is not. Points beyond the 8 x 6 image count as unmeasured.
        const bool bGrain = x - shift >= 2 && x - shift <= 4 && y >= 1 && y <= 3 && !(x == 2 && y == 2);
        ASSERT_EQ(m->GetMask()->IsMeasured(x, y), bGrain) << x << "," << y;
      }
  }
  // The last round had the offsets on, and that choice must be stored; the default of 0 cannot
  // give the 1.
  EXPECT_EQ(ShellGetProfileInt(u"Dialogs\\BinaryMasking", u"m_bUseOffsets", 0), 1u);
}

TEST_F(SingleOperatorTest, MaskingWithoutABinarySurfaceSaysSoAndRunsNothing) {
  // One row makes it a profile, so the document holds a binary object but no binary surface.
  AddSource(MakeBinary(10, 1, [](int x, int) { return x > 3; }));  // a binary profile does not count
  AddSource(MakeSurface(10, 10, [](int, int) { return 0.0; }));
  EXPECT_TRUE(RunCommand(ID_BINARY_MASKING).empty());
  ASSERT_EQ(s_boxes.size(), 1u);
  EXPECT_EQ(s_boxes[0], CString(u"This operator is available when the document contain at least one binary surface !"));
  // The message must come instead of the dialog, not after it.
  EXPECT_TRUE(m_host.m_dialogs.empty());
  // Records of schema 1 keep the offsets off.
  auto old = ReadOperator<CBinaryMaskingOperator>(
      OperatorRecord<CBinaryMaskingOperator>(1, {1, 2}, [](CArchive& ar) { model_archive::WriteZeros(ar, 64); }), m_doc.get());
  ASSERT_NE(old, nullptr);
  EXPECT_FALSE(old->m_bUseOffsets);
}

// ---- patching --------------------------------------------------------------------------------------

TEST_F(SingleOperatorTest, PatchingASingleSurfaceCopiesIt) {
  auto* s = MakeSurface(12, 9, [](int x, int y) { return 0.5 * x - y; });
  AddSource(s);
  m_host.m_script = [&](COperatorDialogRecord& r) {
    dynamic_cast<CSurfacePatchingDialogRecord&>(r).m_used = {s};
    return TRUE;
  };
  const auto out = RunCommand(ID_PATCHING);
  ASSERT_EQ(out.size(), 1u);
  auto* p = static_cast<CKXMatrix16*>(out[0]);
  EXPECT_EQ(p->GetName(), CString(u"S > Patched surface"));
  ASSERT_EQ(p->GetNx(), 12);
  ASSERT_EQ(p->GetNy(), 9);
  // The height at the corner is 0 in the source, so the differences are the plain formula: at (4,
  // 3) they give 2 - 3 = -1 µm.
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 12; ++x) ASSERT_NEAR(HeightUm(*p, x, y) - HeightUm(*p, 0, 0), 0.5 * x - y, 1e-3) << x << "," << y;
}

TEST_F(SingleOperatorTest, PatchingFollowsTheBankWhenSurfacesArriveAndLeave) {
  auto* a = MakeSurface(10, 10, [](int, int) { return 1.0; }, u"A");
  auto* b = MakeSurface(10, 10, [](int, int) { return 2.0; }, u"B");
  // 0.010 mm is ten columns, so B starts where A ends and the patched surface is 20 columns wide.
  b->SetAxisOffset(AXIS_X, 0.010);
  AddSource(a);
  AddSource(b);
  m_host.m_script = [&](COperatorDialogRecord& r) {
    auto& rec = dynamic_cast<CSurfacePatchingDialogRecord&>(r);
    rec.m_used = {a, b};
    // This option is what lets a surface that arrives later join without a new dialog.
    rec.m_bAlwaysPatchAll = TRUE;
    return TRUE;
  };
  ASSERT_EQ(RunCommand(ID_PATCHING).size(), 1u);
  auto* op = OperatorOf<CSurfacePatchingOperator>(3);
  ASSERT_NE(op, nullptr);
  EXPECT_EQ(dynamic_cast<CKXMatrix16*>(m_doc->m_Bank.FindStudiableById(3))->GetNx(), 20);
  EXPECT_FALSE(op->InputsOutOfDate());

  // A surface loaded from disc goes before the patched one and joins it at once.
  auto* c = MakeSurface(10, 10, [](int, int) { return 3.0; }, u"C");
  c->SetAxisOffset(AXIS_X, 0.020);
  // The loaded surface takes id 3 and the patched one moves to 4. With C at an offset of 20
  // columns the width becomes 30.
  m_doc->AddToBank(nullptr, c, TRUE);
  auto* patched = dynamic_cast<CKXMatrix16*>(m_doc->m_Bank.FindStudiableById(4));
  ASSERT_NE(patched, nullptr);
  // The operator is looked up again after every change of the bank, since its entry has a new id
  // and the old pointer may no longer be the one in use.
  op = OperatorOf<CSurfacePatchingOperator>(4);
  ASSERT_NE(op, nullptr);
  EXPECT_EQ(op->m_aInputIds.GetSize(), 3);
  EXPECT_EQ(patched->GetNx(), 30);

  // An input deleted from the bank: the operator re-runs on the others.
  op->m_bAlwaysPatchAll = FALSE;
  // Id 3 is C here. Once it is gone the patched surface is entry 3 again, made of A and B, and 20
  // columns wide.
  m_doc->DeleteBankItem(m_doc->m_Bank.FindPositionById(3));
  patched = dynamic_cast<CKXMatrix16*>(m_doc->m_Bank.FindStudiableById(3));
  ASSERT_NE(patched, nullptr);
  EXPECT_EQ(patched->GetNx(), 20);
  op = OperatorOf<CSurfacePatchingOperator>(3);
  ASSERT_NE(op, nullptr);
  EXPECT_EQ(op->m_aInputIds.GetSize(), 2);
}

TEST_F(SingleOperatorTest, PatchingLeavesOutWhatIsNoSurfaceAndFailsWithNothingLeft) {
  auto* s = MakeSurface(10, 8, [](int x, int) { return x; });
  const int idProfile = AddSource(MakeProfile(10, Rough));
  const int idSurface = AddSource(s);
  CSurfacePatchingOperator op(static_cast<UINT>(idProfile));
  op.BindDocument(m_doc.get());
  op.m_aInputIds.Add(99);  // no such entry
  op.m_aInputIds.Add(static_cast<UINT>(idSurface));
  // Of the inputs, the first is a profile, the second does not exist and the third is a surface.
  // The run passes over the first two and does not fail because of them.
  ASSERT_TRUE(op.RunOperator());
  ASSERT_EQ(op.m_lstResults.GetSize(), 1);
  EXPECT_EQ(static_cast<CKXMatrix16*>(op.m_lstResults[0])->GetNy(), 8);
  // Position 2 is the surface, so only the profile and the missing id remain. The run must fail
  // and also drop the result of the run before.
  op.m_aInputIds.RemoveAt(2);
  EXPECT_FALSE(op.RunOperator());
  EXPECT_EQ(op.m_lstResults.GetSize(), 0);
}

TEST_F(SingleOperatorTest, PatchingRecordsOfEverySchema) {
  struct Case {
    unsigned nSchema;
    BOOL bFixed, bAll;
  };
  // Schema 2 appears with and without fixed dimensions because the length of its record depends on
  // that flag.
  for (const Case& c : {Case{1, FALSE, FALSE}, Case{2, TRUE, FALSE}, Case{2, FALSE, FALSE}, Case{3, TRUE, TRUE}}) {
    SCOPED_TRACE(c.nSchema);
    auto bytes = OperatorRecord<CSurfacePatchingOperator>(c.nSchema, {1}, [&](CArchive& ar) {
      // Schema 1 has only the reserve, schema 2 adds the flag for fixed dimensions, and schema 3
      // the one for patching all. The two sizes follow only a flag that is set; reading them
      // regardless would take bytes of the next fields.
      if (c.nSchema >= 2) {
        ar << static_cast<LONG>(c.bFixed);
        if (c.bFixed) ar << LONG(512) << LONG(256);
      }
      if (c.nSchema >= 3) ar << static_cast<LONG>(c.bAll);
      model_archive::WriteZeros(ar, 64);
    });
    auto op = ReadOperator<CSurfacePatchingOperator>(bytes, m_doc.get());
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(op->m_bFixedDimensions, c.bFixed);
    EXPECT_EQ(op->m_bAlwaysPatchAll, c.bAll);
    if (c.bFixed) EXPECT_EQ(op->m_nFixedXSize, 512);
    // Whatever the schema, an operator read from a record is ready to run with its own parameters.
    EXPECT_TRUE(op->m_bReuseParameters);
    // The current form: without fixed dimensions it holds neither size.
    const auto written = WriteOperator(*op);
    auto again = ReadOperator<CSurfacePatchingOperator>(written, m_doc.get());
    EXPECT_EQ(again->m_bFixedDimensions, c.bFixed);
    // Operators are written in the current form, so only the schema 3 record can come back byte
    // for byte; the older ones are compared by their values.
    if (c.nSchema == 3) EXPECT_EQ(written, bytes);
  }
}

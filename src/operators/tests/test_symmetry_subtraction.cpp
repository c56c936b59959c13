// Mirroring in X, Y and Z (profiles, surfaces, binary images, series) and the subtraction of two
// surfaces at typed, found or origin-given offsets; their records old and new.
#include "BinaryMatrix.h"
#include "SurfaceSubtractionOperator.h"
#include "SymmetryOperator.h"
#include "ProfileAccess.h"
#include "record_fixture.h"

using namespace op_test;

namespace {

constexpr UINT ID_SYMMETRIES = 33202;
constexpr UINT ID_SURFACE_SUBTRACTION = 33222;

// The remainder term breaks the regularity of the sine and cosine: at (1, 0) it adds 31 % 13 = 5
// times 0.05, that is 0.25. A mirrored or displaced copy therefore does not fall back on the
// original by accident, which the comparisons below depend on.
double Bumpy(int x, int y) { return 3.0 * std::sin(x * 0.41) * std::cos(y * 0.23) + ((x * 31 + y * 17) % 13) * 0.05; }

// Compares raw samples, not heights: steps, offsets and masks play no part. The sizes are compared
// first, so that the loops never index b outside its own points.
bool SameSamples(const CKXMatrix16& a, const CKXMatrix16& b) {
  if (a.GetNx() != b.GetNx() || a.GetNy() != b.GetNy()) return false;
  for (int y = 0; y < a.GetNy(); ++y)
    for (int x = 0; x < a.GetNx(); ++x)
      if (a.At(x, y) != b.At(x, y)) return false;
  return true;
}

}  // namespace

class SymmetryTest : public OperatorTest {};

// Each set of flags is applied twice, the second time to the first result, and must give back the
// original samples. The surface is 7 by 5, so that exchanging the two axes or being one index off
// shows up.
TEST_F(SymmetryTest, EachMirrorTwiceIsTheIdentityAndMovesTheRightPoints) {
  std::unique_ptr<CKXMatrix16> s(MakeSurface(7, 5, Bumpy));
  struct Case {
    BOOL x, y, z;
    int sx, sy, sign;  // where (0, 0) goes and with which sign
  };
  // A flag names the axis that stays, not the direction that turns round. The X flag reverses the
  // rows, so (0, 0) lands on row 5 - 1 = 4; the Y flag reverses the columns, so it lands on column
  // 7 - 1 = 6. The Z flag leaves the point in place and changes its sign.
  const Case cases[] = {{1, 0, 0, 0, 4, 1}, {0, 1, 0, 6, 0, 1}, {0, 0, 1, 0, 0, -1}, {1, 1, 1, 6, 4, -1}};
  for (const Case& c : cases) {
    auto once = CSymmetryOperator::Mirror(s.get(), OPERATOR_INPUT_SURFACE, c.x, c.y, c.z);
    ASSERT_TRUE(once);
    const auto& m = static_cast<const CKXMatrix16&>(*once);
    EXPECT_EQ(m.At(c.sx, c.sy), c.sign * s->At(0, 0)) << c.x << c.y << c.z;
    auto twice = CSymmetryOperator::Mirror(once.get(), OPERATOR_INPUT_SURFACE, c.x, c.y, c.z);
    ASSERT_TRUE(twice);
    EXPECT_TRUE(SameSamples(static_cast<const CKXMatrix16&>(*twice), *s)) << c.x << c.y << c.z;
  }
  // A binary image mirrored in Z exchanges its set and cleared points.
  CBinaryMatrix b(4, 1);
  b.At(1, 0) = 1;
  b.RecomputeZRange();
  // Negating the samples would leave a set point set, so an image is inverted instead: 0 1 0 0
  // becomes set, cleared, set, set. The result must still be a CBinaryMatrix, and a set point is
  // tested as non-zero rather than as 1.
  auto inverted = CSymmetryOperator::Mirror(&b, OPERATOR_INPUT_BINARY, FALSE, FALSE, TRUE);
  ASSERT_TRUE(dynamic_cast<CBinaryMatrix*>(inverted.get()));
  const auto& bi = static_cast<const CBinaryMatrix&>(*inverted);
  EXPECT_EQ(bi.At(1, 0) == 0, true);
  EXPECT_NE(bi.At(0, 0), 0);
  // Another kind (a disc or nothing) fails.
  EXPECT_FALSE(CSymmetryOperator::Mirror(s.get(), OPERATOR_INPUT_UNKNOWN, TRUE, FALSE, FALSE));
}

// The same command serves both kinds of input and picks its dialog by the current one. The empty
// answer for the profile leaves the record as the operator filled it, so that half checks the
// defaults: the 50 points come out in reverse order, point 49 first.
TEST_F(SymmetryTest, CommandsOnProfileAndSurfaceWithStoredDefaults) {
  auto* p = MakeProfile(50, [](int x) { return x * 0.1; }, u"P");
  AddSource(p);
  auto* r = static_cast<CKXMatrix16*>(RunScripted<CSymmetryDialogRecord>(*m_doc, m_host, ID_SYMMETRIES, [](auto&) {}));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(m_host.m_dialogs.back(), CString(u"C2DSymmetryDlg"));
  EXPECT_EQ(r->At(0, 0), p->At(49, 0));
  EXPECT_EQ(r->GetName(), CString(u"P > H mirrored"));

  auto* s = MakeSurface(6, 4, Bumpy, u"S");
  // Offsets other than zero are set on two axes so that the check further down means something:
  // the mirrored surface must come out with all three offsets at 0.
  s->SetAxisOffset(AXIS_X, 2.0);
  s->SetAxisOffset(AXIS_Z, 0.5);
  AddSource(s);
  auto* m = static_cast<CKXMatrix16*>(RunScripted<CSymmetryDialogRecord>(*m_doc, m_host, ID_SYMMETRIES, [](auto& rec) {
    rec.m_bXSymmetry = TRUE, rec.m_bYSymmetry = FALSE, rec.m_bZSymmetry = TRUE;
  }));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m_host.m_dialogs.back(), CString(u"CSymmetryDlg"));
  // X and Z together: the column stays at 2, row 0 comes from row 4 - 1 - 0 = 3, and the sign
  // changes.
  EXPECT_EQ(m->At(2, 0), -s->At(2, 3));
  // The name gives the direction that was reversed, so the X flag reads as "Y" here. Anyone
  // changing the flags or the texts has to keep this crossing.
  EXPECT_EQ(m->GetName(), CString(u"S > Mirrored in Y and Z"));
  for (SHORT axis : {AXIS_X, AXIS_Y, AXIS_Z}) EXPECT_EQ(m->GetAxisOffsetMm(axis), 0.0) << axis;
  // The choice is the next run's default.
  EXPECT_EQ(ShellGetProfileInt(u"Dialogs\\Symmetry", u"ZSymmetrySelected", 0), 1u);
}

// Heights are x + 10y + i. Reversing the rows puts y = 2 on row 0 and y = 0 on row 2, so their
// difference is (1 + 20 + i) - (1 + i) = 20 µm in both members. Taking a difference cancels the
// member's own i and any common level.
TEST_F(SymmetryTest, SeriesMembersAreEachMirrored) {
  CKXMatrix16Series series(2);
  for (int i = 0; i < 2; ++i) series.SetMember(i, MakeSurface(5, 3, [i](int x, int y) { return x + 10.0 * y + i; }));
  series.RecomputeZRange();
  auto out = CSymmetryOperator::Mirror(&series, OPERATOR_INPUT_SURFACE_SERIES, TRUE, FALSE, FALSE);
  ASSERT_TRUE(out);
  auto& mirrored = static_cast<CKXMatrix16Series&>(*out);
  for (int i = 0; i < 2; ++i)
    EXPECT_NEAR(HeightUm(*mirrored.GetMember(i), 1, 0) - HeightUm(*mirrored.GetMember(i), 1, 2), 20.0, 1e-6) << i;
}

TEST_F(SymmetryTest, RecordsOfBothSchemasAreReadAndWrittenAsTheCurrentOne) {
  CSymmetryOperator op(1);
  op.m_bXSymmetry = TRUE, op.m_bZSymmetry = TRUE;
  const auto current = StoreOperator(op);
  for (unsigned nSchema : {1u, 2u}) {
    // The record is laid out by hand, so the reader is not merely checked against its own writer:
    // the flags follow the head in the order X, Y, Z, each as a LONG. The second schema differs by
    // 64 zero bytes at the end.
    objects_test::Bytes bytes = objects_test::Store([](CArchive& ar) {
      WriteOperatorHead(ar, RUNTIME_CLASS(CSymmetryOperator));
      ar << LONG(1) << LONG(0) << LONG(1);
    });
    if (nSchema == 2) bytes.insert(bytes.end(), 64, 0);
    SetOperatorRecordSchema(bytes, nSchema);
    auto read = ReadOperatorRecord<CSymmetryOperator>(bytes, m_doc.get());
    ASSERT_TRUE(read) << nSchema;
    EXPECT_TRUE(read->m_bXSymmetry && !read->m_bYSymmetry && read->m_bZSymmetry) << nSchema;
    // A byte comparison with the operator built above, so the head and the trailing zeros are
    // covered along with the flags, whichever schema was read.
    EXPECT_EQ(StoreOperator(*read), current) << nSchema;
  }
}

class SurfaceSubtractionTest : public OperatorTest {
 protected:
  // Sets at most one of the two method flags. With SUBTRACTION_OFFSETS_TYPED both stay off, which
  // is how the dialog record says that dx and dy are to be used as given. The result is null when
  // the command makes nothing.
  CKXObject* Run(const CKXObject* a, const CKXObject* b, int nMethod, int dx = 0, int dy = 0, BOOL bPortions = FALSE) {
    return RunScripted<CSurfaceSubtractionDialogRecord>(*m_doc, m_host, ID_SURFACE_SUBTRACTION, [=](auto& rec) {
      rec.m_pFirst = a, rec.m_pSecond = b;
      rec.m_bAutomatic = nMethod == SUBTRACTION_OFFSETS_AUTOMATIC;
      rec.m_bFromOrigins = nMethod == SUBTRACTION_OFFSETS_FROM_ORIGINS;
      rec.m_nXOffset = dx, rec.m_nYOffset = dy;
      rec.m_bGeneratePortionA = rec.m_bGeneratePortionB = bPortions;
    });
  }
  // No tolerance is allowed: a single sample one Z step away from zero fails.
  static bool AllZero(const CKXMatrix16& m) {
    for (int y = 0; y < m.GetNy(); ++y)
      for (int x = 0; x < m.GetNx(); ++x)
        if (m.At(x, y) * m.GetStepMm(AXIS_Z) != 0.0) return false;
    return true;
  }
  // Takes the number of bank items as the id of the newest one. That holds as long as ids run 1,
  // 2, 3 and nothing has been deleted from the bank. Null if there is no such item or it was made
  // by another operator.
  CSurfaceSubstractionOperator* OperatorOfLastResult() {
    const CBankItem* item = m_doc->m_Bank.FindItemById(static_cast<int>(m_doc->m_Bank.GetCount()));
    return item ? dynamic_cast<CSurfaceSubstractionOperator*>(item->m_pOperator) : nullptr;
  }
};

TEST_F(SurfaceSubtractionTest, IdenticalSurfacesSubtractToZerosAutomaticallyAndByOrigins) {
  auto* a = MakeSurface(64, 48, Bumpy, u"A");
  auto* b = MakeSurface(64, 48, Bumpy, u"B");
  AddSource(b);
  AddSource(a);
  // The typed 5, 5 are wrong on purpose: the automatic method has to replace them with the offsets
  // it finds, 0 and 0 for equal surfaces, so the overlap keeps all 64 columns.
  auto* d = static_cast<CKXMatrix16*>(Run(a, b, SUBTRACTION_OFFSETS_AUTOMATIC, 5, 5));
  ASSERT_NE(d, nullptr);
  auto* op = OperatorOfLastResult();
  ASSERT_NE(op, nullptr);
  EXPECT_EQ(op->m_nXOffset, 0);
  EXPECT_EQ(op->m_nYOffset, 0);
  EXPECT_EQ(d->GetNx(), 64);
  EXPECT_TRUE(AllZero(*d));
  EXPECT_EQ(d->GetName(), CString(u"A > Subtracted from two surfaces"));
  ASSERT_EQ(op->m_aInputIds.GetSize(), 2);
  // B was added first and has id 1. The inputs are therefore stored in the order chosen in the
  // dialog, first A and then B, not in bank order.
  EXPECT_EQ(op->m_aInputIds[1], 1u);

  // B's origin 0.5 mm further along X, steps 0.01 mm (A) and 0.02 mm (B): 50 of the finer columns.
  auto* c = MakeSurface(120, 20, Bumpy, u"C");
  auto* e = MakeSurface(200, 20, Bumpy, u"E");
  e->SetStep(AXIS_X, 0.01);
  c->SetStep(AXIS_X, 0.02);
  c->SetAxisOffset(AXIS_X, 0.5);
  AddSource(c);
  AddSource(e);
  auto* f = static_cast<CKXMatrix16*>(Run(e, c, SUBTRACTION_OFFSETS_FROM_ORIGINS));
  ASSERT_NE(f, nullptr);
  // 0.5 mm / 0.01 mm = 50. Counted in the coarser step of 0.02 mm it would be 25, so this tells
  // which of the two grids the offsets refer to.
  EXPECT_EQ(OperatorOfLastResult()->m_nXOffset, 50);
  EXPECT_EQ(OperatorOfLastResult()->m_nYOffset, 0);

  // Identical surfaces, B displaced by 50 columns by its origin.
  auto* g = MakeSurface(200, 10, [](int x, int y) { return Bumpy(x + 50, y); }, u"G");
  auto* h = MakeSurface(200, 10, Bumpy, u"H");
  // Column x of G holds what column x + 50 of H holds, and 0.05 mm is 50 columns of 0.001 mm.
  // Placed by their origins the two agree exactly where they overlap, on 200 - 50 = 150 columns.
  g->SetAxisOffset(AXIS_X, 0.05);
  AddSource(g);
  AddSource(h);
  auto* k = static_cast<CKXMatrix16*>(Run(h, g, SUBTRACTION_OFFSETS_FROM_ORIGINS));
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(OperatorOfLastResult()->m_nXOffset, 50);
  EXPECT_EQ(k->GetNx(), 150);
  EXPECT_TRUE(AllZero(*k));
}

TEST_F(SurfaceSubtractionTest, PortionsAreNamedAndARemovedResultIsNoLongerMade) {
  auto* a = MakeSurface(30, 20, Bumpy, u"A");
  auto* b = MakeSurface(30, 20, [](int x, int y) { return Bumpy(x + 3, y + 2); }, u"B");
  AddSource(b);
  AddSource(a);
  ASSERT_NE(Run(a, b, SUBTRACTION_OFFSETS_TYPED, 3, 2, TRUE), nullptr);
  auto* op = OperatorOfLastResult();
  ASSERT_NE(op, nullptr);
  // The order is fixed: the difference, then the portion of A, then that of B. With offsets of 3
  // and 2 the surfaces share 30 - 3 = 27 columns.
  ASSERT_EQ(op->m_lstResults.GetSize(), 3);
  const auto* portionA = op->m_lstResults[1];
  EXPECT_EQ(op->GetResultName(portionA), CString(u"First surface portion used in substraction"));
  EXPECT_EQ(op->GetResultName(op->m_lstResults[2]), CString(u"Second surface portion used in substraction"));
  EXPECT_EQ(static_cast<const CKXMatrix16*>(op->m_lstResults[0])->GetNx(), 27);
  EXPECT_TRUE(AllZero(*static_cast<const CKXMatrix16*>(op->m_lstResults[0])));
  // Removing a result also clears the flag that asks for it, so the next run leaves the difference
  // out and makes just the two portions.
  op->RemoveResult(op->m_lstResults[0]);
  EXPECT_FALSE(op->m_bGenerateDifference);
  ASSERT_TRUE(op->RunOperator());
  EXPECT_EQ(op->m_lstResults.GetSize(), 2);
  // RunOperator was called directly here, so no bank has taken these results and the test must
  // delete them. The list is emptied afterwards so that the operator keeps no pointers to deleted
  // objects.
  for (INT_PTR i = 0; i < op->m_lstResults.GetSize(); ++i) delete op->m_lstResults[i];
  op->m_lstResults.RemoveAll();
}

TEST_F(SurfaceSubtractionTest, RecordsOfEverySchemaAreReadAndWrittenAsTheCurrentOne) {
  struct Case {
    unsigned nSchema;
    BOOL bA, bB, bDifference;
    int nMethod;
  };
  // Schemas 1 and 2 store neither the three result flags nor the method, so their rows hold the
  // values the reader must supply: no portions, the difference made, method 0. The last row turns
  // each of these round to show that stored values win.
  const Case cases[] = {{1, 0, 0, 1, 0}, {2, 0, 0, 1, 0}, {3, 1, 0, 1, 0}, {4, 1, 1, 0, 2}};
  for (const Case& c : cases) {
    objects_test::Bytes bytes = objects_test::Store([&](CArchive& ar) {
      WriteOperatorHead(ar, RUNTIME_CLASS(CSurfaceSubstractionOperator));
      ar << LONG(7) << LONG(-3) << LONG(1);
      if (c.nSchema >= 3) ar << LONG(c.bA) << LONG(c.bB) << LONG(c.bDifference);
      if (c.nSchema >= 4) ar << LONG(c.nMethod);
      if (c.nSchema >= 2) model_archive::WriteZeros(ar, 64);
    });
    SetOperatorRecordSchema(bytes, c.nSchema);
    auto op = ReadOperatorRecord<CSurfaceSubstractionOperator>(bytes, m_doc.get());
    ASSERT_TRUE(op) << c.nSchema;
    EXPECT_EQ(op->m_nXOffset, 7);
    EXPECT_EQ(op->m_nYOffset, -3);
    EXPECT_TRUE(op->m_bCenter);
    EXPECT_EQ(op->m_bGeneratePortionA, c.bA) << c.nSchema;
    EXPECT_EQ(op->m_bGeneratePortionB, c.bB) << c.nSchema;
    EXPECT_EQ(op->m_bGenerateDifference, c.bDifference) << c.nSchema;
    EXPECT_EQ(op->m_nOffsetDefinitionMethod, c.nMethod) << c.nSchema;
    CSurfaceSubstractionOperator expected(1);
    expected.m_nXOffset = 7, expected.m_nYOffset = -3, expected.m_bCenter = TRUE;
    expected.m_bGeneratePortionA = c.bA, expected.m_bGeneratePortionB = c.bB;
    expected.m_bGenerateDifference = c.bDifference, expected.m_nOffsetDefinitionMethod = c.nMethod;
    EXPECT_EQ(StoreOperator(*op), StoreOperator(expected)) << c.nSchema;
  }
  // A record cut short is an archive error, not a crash.
  objects_test::Bytes cut = objects_test::Store([](CArchive& ar) {
    WriteOperatorHead(ar, RUNTIME_CLASS(CSurfaceSubstractionOperator));
    ar << LONG(7);
  });
  // The data ends where the Y offset should begin. Any cause other than 0 is accepted, so the test
  // does not settle which archive error is raised.
  EXPECT_NE(OperatorRecordCause(cut, m_doc.get()), 0);
}

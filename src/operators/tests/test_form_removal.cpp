// The form removal operator: circles, spheres, cylinders and polynomials recovered and removed, its
// stored defaults, its results and descriptions, and its records old and new.
#include <cmath>

#include "FormRemovalOperator.h"
#include "NumbersPrefs.h"
#include "ProfileAccess.h"
#include "OperatorCatalogue.h"
#include "OperatorCommands.h"
#include "operator_fixture.h"
#include "record_fixture.h"

using namespace op_test;

namespace {

constexpr UINT ID_FORM_REMOVAL = 33209;

// Height in µm without the matrix's Z offset, so comparisons between matrices below use
// differences from one point.
double Um(const CKXMatrix16& m, int x, int y) { return m.At(x, y) * m.GetStepMm(AXIS_Z) * 1000.0; }

// Largest minus smallest height (µm).
double Spread(const CKXMatrix16& m) {
  double lo = 1e300, hi = -1e300;
  for (int y = 0; y < m.GetNy(); ++y)
    for (int x = 0; x < m.GetNx(); ++x) lo = std::min(lo, Um(m, x, y)), hi = std::max(hi, Um(m, x, y));
  return hi - lo;
}

// A cap of a circle of radius r (µm) across the coordinate u (µm) about its middle c.
double Cap(double r, double u, double c) { return std::sqrt(r * r - (u - c) * (u - c)) - r; }

}  // namespace

class FormRemovalTest : public OperatorTest {
 protected:
  // Fetches the operator that made a result, still owned by the document. The id must exist, as
  // the item is dereferenced; the answer is null if another kind of operator made it.
  CFormRemovalOperator* OperatorOf(int id) {
    return dynamic_cast<CFormRemovalOperator*>(m_doc->m_Bank.FindItemById(id)->m_pOperator);
  }
};

TEST_F(FormRemovalTest, ClosedFormsAreRecoveredAndRemoved) {
  struct Case {
    const char* pszName;
    bool bProfile;
    int nForm, nDegree;
    std::function<double(int, int)> f;
    double dRadiusMm;  // 0 for a polynomial
  };
  // Heights are in µm while the expected radii are in mm: a cap of 2000 µm must be found as 2.0.
  // At the ends of the circle profile, 200 µm from its middle, the cap lies about 10 µm lower. The
  // cylinder varies with y alone, so its axis runs along X.
  const Case cases[] = {
      {"circle", true, FORM_CIRCLE_OR_SPHERE, 2, [](int x, int) { return Cap(2000.0, x, 200.0); }, 2.0},
      {"sphere", false, FORM_CIRCLE_OR_SPHERE, 2,
       [](int x, int y) { return std::sqrt(500.0 * 500.0 - (x - 40.0) * (x - 40.0) - (y - 40.0) * (y - 40.0)) - 500.0; }, 0.5},
      {"cylinder", false, FORM_CYLINDER, 2, [](int, int y) { return Cap(800.0, y, 40.0); }, 0.8},
      {"degree 2 profile", true, FORM_POLYNOMIAL, 2, [](int x, int) { return 1e-4 * (x - 150.0) * (x - 150.0) + 0.01 * x; }, 0.0},
      {"degree 2 surface", false, FORM_POLYNOMIAL, 2,
       [](int x, int y) { return 1e-3 * x * x - 2e-3 * x * y + 5e-4 * y * y + 0.1 * x; }, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszName);
    // A profile is made as a surface of a single row, so the same height functions and comparison
    // loops serve both.
    const int nx = c.bProfile ? 401 : 81, ny = c.bProfile ? 1 : 81;
    CKXMatrix16* source = MakeSurface(nx, ny, c.f);
    const int id = AddSource(source);
    m_host.m_script = [&](COperatorDialogRecord& r) {
      auto& rec = dynamic_cast<CFormRemovalDialogRecord&>(r);
      // One command serves both kinds of source; the dialog is chosen by whether the source is a
      // profile.
      EXPECT_EQ(rec.m_strDialog, CString(c.bProfile ? u"C2DFormRemovalDlg" : u"CFormRemovalDlg"));
      rec.m_nFormToRemove = c.nForm;
      rec.m_nPolynomDegree = c.nDegree;
      rec.m_bWantFormAlone = rec.m_bWantFormRemoved = TRUE;
      return TRUE;
    };
    ASSERT_TRUE(RunOperatorCommand(m_doc.get(), ID_FORM_REMOVAL, nullptr));
    // With both outputs wanted, the surface without its form comes first and the form alone
    // second.
    auto* removed = dynamic_cast<CKXMatrix16*>(m_doc->m_Bank.FindStudiableById(id + 1));
    auto* alone = dynamic_cast<CKXMatrix16*>(m_doc->m_Bank.FindStudiableById(id + 2));
    ASSERT_NE(removed, nullptr);
    ASSERT_NE(alone, nullptr);
    // The residue may reach 0.05 µm, little beside forms of several µm, which leaves room for the
    // rounding of samples to whole Z steps.
    EXPECT_LT(Spread(*removed), 0.05);
    EXPECT_EQ(alone->m_dZOffset, 0.0);
    // What was removed and what remains make the source again.
    for (int k = 0; k < 8; ++k) {
      // Eight points along the diagonal, both corners included: for 401 columns x takes 0, 57, 114
      // and so on up to 400. For a profile y stays 0.
      const int x = k * (nx - 1) / 7, y = k * (ny - 1) / 7;
      // Each matrix is measured from its own point (0, 0), so constant offsets between the three
      // drop out of the sum.
      EXPECT_NEAR(Um(*alone, x, y) - Um(*alone, 0, 0) + Um(*removed, x, y) - Um(*removed, 0, 0),
                  Um(*source, x, y) - Um(*source, 0, 0), 0.01) << k;
    }
    CFormRemovalOperator* op = OperatorOf(id + 1);
    // Fitted on rounded samples, the radius has to be right within 1 %; for polynomials the radius
    // is not checked.
    if (c.dRadiusMm > 0.0) EXPECT_NEAR(op->m_dRadius, c.dRadiusMm, c.dRadiusMm * 0.01);
    // Compares the beginning alone, 17 characters here and 15 below, since what follows depends on
    // the form.
    EXPECT_EQ(removed->GetName().Left(17), CString(u"S > Form removed "));
    EXPECT_EQ(alone->GetName().Left(15), CString(u"S > Form alone "));
    // A fresh document, registry and host for the next case.
    TearDown();
    SetUp();
  }
}

// The results of two surfaces of one name whose forms differ (other coefficients, another radius) are
// named alike: a name tells what was removed, the description the values fitted.
TEST_F(FormRemovalTest, ResultsAreNamedWithoutTheFittedValues) {
  struct Case {
    const char* pszName;
    bool bProfile;
    int nForm, nDegree;
    // The third argument scales the form: a radius is multiplied by it, or the coefficients of the
    // polynomial's higher terms.
    std::function<double(int, int, double)> f;  // heights for a scale
  };
  const Case cases[] = {
      {"circle", true, FORM_CIRCLE_OR_SPHERE, 2, [](int x, int, double k) { return Cap(2000.0 * k, x, 200.0); }},
      {"sphere", false, FORM_CIRCLE_OR_SPHERE, 2,
       [](int x, int y, double k) {
         const double r = 500.0 * k;
         return std::sqrt(r * r - (x - 40.0) * (x - 40.0) - (y - 40.0) * (y - 40.0)) - r;
       }},
      {"cylinder", false, FORM_CYLINDER, 2, [](int, int y, double k) { return Cap(800.0 * k, y, 40.0); }},
      {"degree 2 profile", true, FORM_POLYNOMIAL, 2,
       [](int x, int, double k) { return k * 1e-4 * (x - 150.0) * (x - 150.0) + 0.01 * x; }},
      {"degree 3 surface", false, FORM_POLYNOMIAL, 3,
       [](int x, int y, double k) { return k * (1e-3 * x * x - 2e-3 * x * y + 5e-4 * y * y) + 0.1 * x + 1e-5 * x * x * y; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszName);
    std::vector<std::string> names;
    // The two scales give clearly different fits, for the circle a radius of 2000 µm and then 3000
    // µm, so a fitted value in a name would make the names differ.
    for (const double k : {1.0, 1.5}) {
      const int nx = c.bProfile ? 401 : 81, ny = c.bProfile ? 1 : 81;
      const int id = AddSource(MakeSurface(nx, ny, [&](int x, int y) { return c.f(x, y, k); }));
      m_host.m_script = [&](COperatorDialogRecord& r) {
        auto& rec = dynamic_cast<CFormRemovalDialogRecord&>(r);
        rec.m_nFormToRemove = c.nForm;
        rec.m_nPolynomDegree = c.nDegree;
        rec.m_bWantFormAlone = rec.m_bWantFormRemoved = TRUE;
        return TRUE;
      };
      ASSERT_TRUE(RunOperatorCommand(m_doc.get(), ID_FORM_REMOVAL, nullptr));
      std::string both;
      for (int result : {id + 1, id + 2}) {
        const CKXObject* made = m_doc->m_Bank.FindStudiableById(result);
        ASSERT_NE(made, nullptr);
        // Joins the names of both results, so one comparison at the end covers the pair.
        both += std::string(made->GetName().ToUtf8().c_str()) + " | ";
      }
      // The full description puts the polynomial's formula on a second line; a line break here
      // would mean that it had slipped into the name.
      EXPECT_EQ(std::string::npos, both.find('\n')) << both;
      names.push_back(both);
      // The second surface gets a fresh document, so it has the same name and ids as the first and
      // any difference must come from the fit.
      TearDown();
      SetUp();
    }
    EXPECT_EQ(names[0], names[1]);
  }
}

TEST_F(FormRemovalTest, DescriptionsShowTheRadiusInTheXUnit) {
  CKXMatrix16* profile = MakeProfile(401, [](int x) { return Cap(2000.0, x, 200.0); });
  // The radius is held in mm but shown in the X unit, so 5.0 must appear as 5000 µm.
  profile->SetLengthUnit(AXIS_X, u"\u00B5m");
  const int id = AddSource(profile);
  CFormRemovalOperator op(static_cast<UINT>(id));
  ASSERT_TRUE(op.InitOperator(FALSE));
  // Nothing is fitted in this test: form, radius and formula text are set by hand after
  // InitOperator, which would load its own defaults for the form and degree.
  op.m_nFormToRemove = FORM_CIRCLE_OR_SPHERE;
  op.m_dRadius = 5.0;  // mm
  op.m_bWantFormRemoved = TRUE, op.m_bWantFormAlone = FALSE;
  EXPECT_EQ(op.GetDescription(2, nullptr), u"Form removed : Circle of radius " + FormatNumberWithPrefs(5000.0) + u" \u00B5m");
  op.m_nFormToRemove = FORM_POLYNOMIAL;
  op.m_nPolynomDegree = 3;
  op.m_strFormText = u"z = 1";
  // Index 2 adds the formula on a second line, in parentheses. Below, index 1 leaves it out, index
  // 4 includes it for degree 4 and the unknown index 6 gives an empty text.
  EXPECT_EQ(op.GetDescription(2, nullptr), CString(u"Form removed : Polynomial of order 3\n (z = 1)"));
  op.m_nPolynomDegree = 4;
  EXPECT_EQ(op.GetDescription(1, nullptr), CString(u"Form removed : Polynomial of order 4"));
  EXPECT_EQ(op.GetDescription(4, nullptr), CString(u"Form removed : Polynomial of order 4\n (z = 1)"));
  EXPECT_EQ(op.GetDescription(6, nullptr), CString());
  op.m_nPolynomDegree = 1;
  // Index 5 is a table with semicolons between cells. Degree 1 needs two coefficient columns, x0
  // and x1, and no row of values follows as nothing was fitted.
  EXPECT_EQ(op.GetDescription(5, nullptr), CString(u"Form removed;;;\nPolynomial of order 1;;;\n;x0;x1;\n"));
}

TEST_F(FormRemovalTest, StoredDefaultsOutsideTheirRangesFallBack) {
  struct Case {
    bool bProfile;
    int nForm, nDegree;
    int nExpectedForm, nExpectedDegree;
  };
  // The form is settled before the degree. A profile's refused form 2 becomes 0 and so keeps
  // degree 5, while a surface keeps form 2 and has its degree forced to 2. Degree 40 is accepted
  // for a profile and 41 is not; a surface already rejects 13.
  const Case cases[] = {
      {true, 2, 5, 0, 5},     // no cylinder for a profile
      {false, 2, 5, 2, 2},    // a geometric form takes degree 2
      {false, 0, 13, 0, 2},
      {true, 0, 40, 0, 40},
      {true, 0, 41, 0, 2},
      {false, -1, 3, 0, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nForm * 100 + c.nDegree);
    // Profiles and surfaces keep their defaults in separate sections, so writing to the wrong one
    // would leave the case untested.
    const WCHAR* section = c.bProfile ? u"Dialogs\\FormRemoval2D" : u"Dialogs\\FormRemoval";
    ShellWriteProfileInt(section, u"FormToRemove", c.nForm);
    ShellWriteProfileInt(section, u"PolynomDegree", c.nDegree);
    const int id = AddSource(c.bProfile ? MakeProfile(10, [](int x) { return x; })
                                        : MakeSurface(10, 10, [](int x, int y) { return x + y; }));
    CFormRemovalOperator op(static_cast<UINT>(id));
    ASSERT_TRUE(op.InitOperator(FALSE));
    EXPECT_EQ(op.m_nFormToRemove, c.nExpectedForm);
    EXPECT_EQ(op.m_nPolynomDegree, c.nExpectedDegree);
  }
}

TEST_F(FormRemovalTest, RemovingAResultFromTheBankForgetsOnlyIt) {
  const int id = AddSource(MakeProfile(50, [](int x) { return 0.01 * x * x - 2.0 * x; }));
  // The script leaves the two output flags alone, so the two results expected below also show that
  // both outputs are wanted by default.
  m_host.m_script = [](COperatorDialogRecord& r) {
    auto& rec = dynamic_cast<CFormRemovalDialogRecord&>(r);
    rec.m_nFormToRemove = FORM_POLYNOMIAL;
    rec.m_nPolynomDegree = 2;
    return TRUE;
  };
  ASSERT_TRUE(RunOperatorCommand(m_doc.get(), ID_FORM_REMOVAL, nullptr));
  CFormRemovalOperator* op = OperatorOf(id + 1);
  ASSERT_EQ(op->m_lstResults.GetSize(), 2);
  EXPECT_LT(Spread(*static_cast<CKXMatrix16*>(op->m_lstResults[0])), 0.002);
  // The description follows the result passed in, not just the flags: the second result is the
  // form alone.
  EXPECT_EQ(op->GetDescription(2, op->m_lstResults[1]).Left(10), CString(u"Form alone"));
  op->RemoveResult(op->m_lstResults[0]);
  // Dropping a result clears the flag of that output, so a later run does not make it again, while
  // the other output stays wanted.
  EXPECT_FALSE(op->m_bWantFormRemoved);
  EXPECT_TRUE(op->m_bWantFormAlone);
}

// ---- records ---------------------------------------------------------------------------------------

namespace {

// Builds a record as schema s laid it out, with the form alone wanted and degree 3. Schema 2 added
// the form kind, schema 3 the 64 zero bytes at the end, and schema 4 the steps, which stand before
// those zeros.
objects_test::Bytes FormRecord(unsigned s, const CMask* pMask, const std::vector<const CLevelOperation*>& steps = {}) {
  objects_test::Bytes bytes = objects_test::Store([&](CArchive& ar) {
    WriteOperatorHead(ar, RUNTIME_CLASS(CFormRemovalOperator));
    ar.WriteObject(pMask);
    ar << LONG(1) << LONG(0) << LONG(3) << LONG(0);
    if (s >= 2) ar << SHORT(s >= 2 ? 1 : 0);
    if (s >= 4) {
      // A four-byte count followed by the step objects; with no steps the record ends in this
      // count and the 64 zeros, which the damaged record further down relies on.
      ar << static_cast<DWORD>(steps.size());
      for (const CLevelOperation* step : steps) ar.WriteObject(step);
    }
    if (s >= 3) model_archive::WriteZeros(ar, 64);
  });
  SetOperatorRecordSchema(bytes, s);
  return bytes;
}

}  // namespace

TEST_F(FormRemovalTest, OldRecordsAreReadAndWrittenBackAsTheCurrentSchema) {
  CMask partial(4, 4);
  partial.Fill(MASK_MEASURED);
  // One cell left out is enough to make the mask partial, which is what turns it into a step when
  // schemas 2 and 3 are read.
  partial.Cell(1, 1) = MASK_NOT_MEASURED;
  CLevelOperation none(nullptr, LEVELOP_EXCLUDE_ALL);
  struct Case {
    unsigned nSchema;
    SHORT nFormKind;
    INT_PTR nSteps;
  };
  // A mask that leaves points out is a reference step in schemas 2 and 3 only.
  const Case cases[] = {{1, 0, 0}, {2, 1, 1}, {3, 1, 1}, {4, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nSchema);
    // The step goes to the builder for each schema but is written from schema 4 on. The single
    // step found for schemas 2 and 3 is therefore made by the reader from the mask.
    auto op = ReadOperatorRecord<CFormRemovalOperator>(FormRecord(c.nSchema, &partial, {&none}), m_doc.get());
    ASSERT_NE(op, nullptr);
    EXPECT_TRUE(op->m_bWantFormAlone);
    EXPECT_FALSE(op->m_bWantFormRemoved);
    EXPECT_EQ(op->m_nPolynomDegree, 3);
    EXPECT_EQ(op->m_nFormKind, c.nFormKind);
    ASSERT_EQ(op->m_aLevelOperations.GetSize(), c.nSteps);
    // The mode tells where the step came from: exclude-all was stored in the schema 4 record,
    // reference was made from the mask.
    if (c.nSteps) EXPECT_EQ(op->m_aLevelOperations[0]->m_nMode, c.nSchema >= 4 ? LEVELOP_EXCLUDE_ALL : LEVELOP_REFERENCE);
    ASSERT_NE(op->GetUserMask(), nullptr);
    std::vector<const CLevelOperation*> steps;
    for (INT_PTR i = 0; i < op->m_aLevelOperations.GetSize(); ++i) steps.push_back(op->m_aLevelOperations[i]);
    // A schema 1 record has no form kind and reads as 0, whereas the builder writes 1, so it is
    // set to let one expected record serve the four schemas.
    op->m_nFormKind = 1;
    // The expected bytes use the operator's own steps, because a step made from an old mask must
    // be saved as an ordinary schema 4 step.
    EXPECT_EQ(StoreOperator(*op), FormRecord(4, &partial, steps));
  }
}

TEST_F(FormRemovalTest, HostileRecordsFailAsArchiveErrors) {
  objects_test::Bytes newer = FormRecord(4, nullptr);
  SetOperatorRecordSchema(newer, 5);
  EXPECT_EQ(OperatorRecordCause(newer, m_doc.get()), CArchiveException::badSchema);
  objects_test::Bytes steps = FormRecord(4, nullptr);
  // Sets the top byte of the step count, which sits just before the 64 zeros and is stored low
  // byte first. The count becomes 0x40000000, over a thousand million steps, and reading must end
  // with an archive error when the data runs out.
  steps[steps.size() - 64 - 4 + 3] = 0x40;
  EXPECT_EQ(OperatorRecordCause(steps, m_doc.get()), CArchiveException::endOfFile);
  objects_test::Bytes truncated = FormRecord(4, nullptr);
  // Leaves 34 of the 64 trailing zeros, so the fields are complete and the error has to come from
  // reading the reserve.
  truncated.resize(truncated.size() - 30);
  EXPECT_EQ(OperatorRecordCause(truncated, m_doc.get()), CArchiveException::endOfFile);
}

// The formula the operator and its dialogs show: the fitted coefficients written in, signs folded.
TEST(PolynomialFormulaText, NamesEachTermWithItsCoefficient) {
  struct Case {
    int nx, ny;
    double (*f)(int, int);
    // Pieces of text that must occur in the formula; the whole text is not compared because the
    // fitted numbers may vary in their last digits.
    const char16_t* wanted[2];
  };
  // Both formulas have a negative coefficient, which must appear as " - " between terms. The
  // profile must also show its square term as x2.
  const Case cases[] = {
      {200, 1, [](int i, int) { return 5000.0 - 3.0 * i + 2.0 * i * i; }, {u" - ", u"*x2"}},
      {30, 25, [](int i, int j) { return 100.0 + 2.0 * i - 4.0 * j; }, {u"*x", u" - "}},
  };
  for (const Case& c : cases) {
    CKXMatrix16 m(c.nx, c.ny);
    for (int j = 0; j < c.ny; ++j)
      for (int i = 0; i < c.nx; ++i) m.At(i, j) = static_cast<LONG>(std::lround(c.f(i, j)));
    // Writing through At does not update the stored range, so it is computed again before the fit.
    m.RecomputeZRange();
    CKXMatrix16* pForm = nullptr;
    CPolynome polynome;
    // The first argument matches the degree of each function, 1 for the plane and 2 for the
    // parabola, so the fit can reproduce it.
    ASSERT_TRUE(FitAndRemoveForm(c.ny > 1 ? 1 : 2, &m, &pForm, nullptr, nullptr, nullptr, &polynome));
    // The caller receives the fitted form and has to delete it; just the polynomial is needed
    // here.
    delete pForm;
    const CString text = PolynomialFormulaText(polynome, m);
    for (const char16_t* w : c.wanted) EXPECT_NE(text.Find(w), -1) << text.ToUtf8() << " lacks " << CString(w).ToUtf8();
    // A letter a left in the text would be the symbol of a coefficient that was not replaced by
    // its number.
    EXPECT_EQ(text.Find(u'a'), -1) << text.ToUtf8();
  }
}

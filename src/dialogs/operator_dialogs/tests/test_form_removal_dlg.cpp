// The surface form removal dialog run as a user runs it: spheres and cylinders accepted with their
// radius and noise refused, a polynomial removed as the kernel removes it, a bump left out of the fit
// by an excluded zone, the degree entry, the form families of the three commands, and the choices
// and results handed back to the operator.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DialogPictures.h"
#include "DialogTestKit.h"
#include "DocumentPalettes.h"
#include "FormFit.h"
#include "FormRemovalDlg.h"
#include "FormRemovalOperator.h"
#include "KXMatrix16.h"
#include "Mask.h"
#include "RectangularSnake.h"
#include "StringTable.h"
#include "SurfaceViewWithSnake.h"
#include "afxres.h"
#include "resource.h"

namespace {

// The default axes: X and Y steps 1 µm with lengths in millimetres, Z step 1 nm.
std::unique_ptr<CKXMatrix16> Surface(int nx, int ny, const std::function<double(int, int)>& f) {
  // A height is rounded to the nearest whole sample, so with the Z step of 1 nm a formula given in
  // nanometres keeps an error of at most 0.5 nm per point.
  auto m = std::make_unique<CKXMatrix16>(nx, ny);
  for (int y = 0; y < ny; ++y)
    for (int x = 0; x < nx; ++x) m->At(x, y) = static_cast<LONG>(std::lround(f(x, y)));
  // The samples are written one at a time through At, so the Z range is recomputed once after the
  // last write and before a dialog or fit sees the surface.
  m->RecomputeZRange();
  return m;
}

constexpr double kRadius = 0.5;  // mm

// A bowl: the lower cap of a sphere of radius 0.5 mm.
double SphereCap(int x, int y) {
  // The cap is centred on point (50, 40), the middle of the 100 x 80 grid it is used on. There the
  // root is 0.5, giving (0.48 - 0.5) / 1e-6 = -20000 samples. At point (0, 0) the root is about
  // 0.49588, giving about -15883, so the edges stand higher than the centre.
  const double dx = x * 1e-3 - 0.05, dy = y * 1e-3 - 0.04;
  return (0.48 - std::sqrt(kRadius * kRadius - dx * dx - dy * dy)) / 1e-6;
}

// A cylinder of radius 0.5 mm along X.
double Cylinder(int, int y) {
  // The axis lies over row 100 of a 150-row grid rather than over its middle, so the fit has to
  // find the position as well as the radius. Row 100 gives 50000 samples and row 0 about 39898.
  const double dy = y * 1e-3 - 0.1;
  return (-0.45 + std::sqrt(kRadius * kRadius - dy * dy)) / 1e-6;
}

double Noise(int x, int y) {
  // The value depends on x and y alone, so each run sees the same noise. The mixing is done in
  // unsigned arithmetic, where overflow wraps by definition.
  unsigned s = static_cast<unsigned>(x * 7919 + y * 104729 + 17);
  s = s * 1664525u + 1013904223u;
  s ^= s >> 13;
  s *= 2654435761u;
  // The remainder runs from 0 to 2000, so the heights run from -1000 to 1000.
  return static_cast<double>((s >> 8) % 2001) - 1000.0;
}

// A quadric with a tall square bump on [40, 60] x [40, 60].
double QuadricWithBump(int x, int y) {
  // The bump takes 21 x 21 = 441 points, both limits included. A 40 x 40 surface ends at index 39
  // and therefore holds the plain quadric without any bump.
  const bool bump = x >= 40 && x <= 60 && y >= 40 && y <= 60;
  return 0.5 * (x - 30) * (x - 30) + 0.3 * (y - 50) * (y - 50) + 2.0 * x * y / 10.0 + (bump ? 20000 : 0);
}

// Returns void because ASSERT_TRUE needs it. A failed check leaves this helper only, and the
// script step that called it carries on.
void PlaceRectangle(CSnake* shape, double x0, double y0, double x1, double y1) {
  ASSERT_TRUE(shape && shape->GetKind() == SNAKE_RECTANGLE);
  const CRealPoint corners[2] = {CRealPoint(x0, y0), CRealPoint(x1, y1)};
  // The real points are set first, because the device points and the bounds are brought up to date
  // from the shape's new position.
  shape->SetRealPoints(corners);
  shape->UpdateDevicePoints();
  shape->UpdateBounds();
}

// Script steps receive a plain CDialog. The unchecked cast holds only because these scripts are
// run on a CFormRemovalDlg.
CFormRemovalDlg* FormDlg(CDialog* p) { return static_cast<CFormRemovalDlg*>(p); }
BOOL Enabled(CDialog* p, UINT id) { return p->GetDlgItem(static_cast<int>(id))->IsWindowEnabled(); }
BOOL Visible(CDialog* p, UINT id) { return p->GetDlgItem(static_cast<int>(id))->IsWindowVisible(); }

class FormRemovalDialog : public ::testing::Test {
 public:
  std::unique_ptr<CFormRemovalDlg> Make(CFormRemovalDialogRecord& record, const CKXMatrix16* source,
                                        int nMacroMode = 0) {
    // The input must be in the record before SetRecord passes it to the dialog. The surface stays
    // owned by the test, which declares it ahead of the dialog so that it is destroyed after it.
    record.m_pInput = source;
    auto dlg = std::make_unique<CFormRemovalDlg>(nMacroMode, nullptr, nullptr);
    dlg->SetRecord(record);
    return dlg;
  }
  // A fixture member is built before the test body and destroyed after it, so it outlives the
  // dialogs made inside.
  view_test::CDocumentPalettes palettes;
};

}  // namespace

TEST_F(FormRemovalDialog, SpheresAndCylindersAreAcceptedWithTheirRadiusAndNoiseIsRefused) {
  struct Case {
    const char* name;
    int form;
    int nx, ny;
    double (*f)(int, int);
    bool accepted;
  };
  for (const Case& c : {Case{"sphere cap", FORM_CIRCLE_OR_SPHERE, 100, 80, &SphereCap, true},
                        Case{"cylinder", FORM_CYLINDER, 40, 150, &Cylinder, true},
                        Case{"noise as a sphere", FORM_CIRCLE_OR_SPHERE, 60, 60, &Noise, false},
                        Case{"noise as a cylinder", FORM_CYLINDER, 60, 60, &Noise, false}}) {
    SCOPED_TRACE(c.name);
    auto source = Surface(c.nx, c.ny, c.f);
    CFormRemovalDialogRecord record(u"CFormRemovalDlg");
    record.m_nFormToRemove = c.form;
    // The removed form is wanted by default. Asking for the form alone as well makes OK hand over
    // two results, whose order is checked below.
    record.m_bWantFormAlone = TRUE;
    auto dlg = Make(record, source.get());
    BOOL ok = FALSE;
    bool results = false;
    LONG residualSpread = -1;
    std::vector<std::string> problems;
    CDialogScript script;
    // The steps are only queued here and run inside RunScripted. They write to locals by
    // reference, so those locals must live until the run returns, and the checks come after it.
    script.Do([&](CDialog* p) {
      problems = DialogLooksProblems(p);
      ok = Enabled(p, IDOK);
      const CKXMatrix16* r = FormDlg(p)->GetResidualResult();
      results = r && FormDlg(p)->GetFormResult();
      if (r) residualSpread = r->GetZMax() - r->GetZMin();
    });
    if (c.form == FORM_CIRCLE_OR_SPHERE && c.accepted) script.Grab(DialogPicture("form-removal-sphere"));
    // A refused form leaves OK greyed, so such a run has to be closed with Cancel.
    script.Click(c.accepted ? IDOK : IDCANCEL);
    ASSERT_EQ(RunScripted(*dlg, script), c.accepted ? IDOK : IDCANCEL);
    // The problems are gathered while the dialog is open and reported once it has closed, each as
    // a failure of its own under the case's trace.
    for (const std::string& s : problems) ADD_FAILURE() << s;
    EXPECT_EQ(ok, c.accepted);
    EXPECT_EQ(results, c.accepted);
    if (!c.accepted) continue;
    // Rounding the source alone moves a point by up to 0.5 either way, a spread of 1. The limit of
    // 4 leaves room for the fit and for the quantised samples of the form.
    EXPECT_LE(residualSpread, 4);  // samples quantised to 1 nm
    dlg->GetRecord(record);
    // The tolerance is one part in ten thousand of the radius, 0.05 µm.
    EXPECT_NEAR(record.m_dRadius, kRadius, 5e-5);  // in the X unit, millimetres here
    EXPECT_EQ(record.m_nFormToRemove, c.form);
    // Text for the form belongs to the polynomial, whose test expects an equation. A sphere or a
    // cylinder hands back an empty string.
    EXPECT_TRUE(record.m_strFormText.IsEmpty());
    // The form removed, then the form alone, for the operator to adopt.
    ASSERT_EQ(record.m_PreviewResults.GetSize(), 2);
    const auto* handed = dynamic_cast<const CKXMatrix16*>(record.m_PreviewResults[0]);
    ASSERT_TRUE(handed);
    // The dialog still gives its residual after GetRecord, so the result handed over can be
    // compared with it sample by sample.
    EXPECT_TRUE(std::equal(handed->GetSamples(), handed->GetSamples() + handed->GetSampleCount(),
                           dlg->GetResidualResult()->GetSamples()));
  }
}

TEST_F(FormRemovalDialog, APolynomialIsRemovedAsTheKernelRemovesItAndAnExcludedBumpIsLeftOut) {
  auto source = Surface(100, 100, &QuadricWithBump);
  CFormRemovalDialogRecord record(u"CFormRemovalDlg");
  record.m_bWantFormAlone = FALSE;
  auto dlg = Make(record, source.get());
  bool sameAsKernel = false;
  LONG spreadWithBump = -1, spreadWithoutBump = -1;
  CString equation;
  // Measures how far the residual departs from flat outside the bump. It returns the highest minus
  // the lowest sample there.
  auto spreadOutside = [](const CKXMatrix16& r) {
    LONG lo = 0, hi = 0;
    bool first = true;
    for (int y = 0; y < r.GetNy(); ++y)
      for (int x = 0; x < r.GetNx(); ++x) {
        // The square skipped is the bump with a margin of two points on each side. It lies inside
        // the rectangle excluded later, so the spreads before and after the exclusion are taken
        // over the same points.
        if (x >= 38 && x <= 62 && y >= 38 && y <= 62) continue;
        const LONG z = r.At(x, y);
        // The first sample seeds both extremes. Starting from zero would count a height the
        // residual may not hold. The flag is cleared last, after both conditionals have read it.
        lo = first ? z : std::min(lo, z), hi = first ? z : std::max(hi, z), first = false;
      }
    return hi - lo;
  };
  CDialogScript script;
  script.Do([&](CDialog* p) {
    CKXMatrix16* pForm = nullptr;
    // A mask with every point measured matches a dialog in which no zone has been drawn.
    CMask all(100, 100);
    all.Fill(MASK_MEASURED);
    // The degree 2 given to the kernel has to agree with the record's default, which this test
    // leaves alone. A failed ASSERT inside the lambda ends this step only, and sameAsKernel then
    // stays false.
    ASSERT_TRUE(FitAndRemoveForm(2, source.get(), &pForm, &all, nullptr, nullptr));
    std::unique_ptr<CKXMatrix16> expected(static_cast<CKXMatrix16*>(source->Clone()));
    expected->Subtract(*pForm);
    // The fit hands the form to its caller, which frees it once it has been subtracted from the
    // clone.
    delete pForm;
    const CKXMatrix16* got = FormDlg(p)->GetResidualResult();
    ASSERT_TRUE(got);
    // The comparison is exact, with no tolerance: the dialog must reach the same samples as a
    // direct call to the kernel.
    sameAsKernel = std::equal(got->GetSamples(), got->GetSamples() + got->GetSampleCount(), expected->GetSamples());
    spreadWithBump = spreadOutside(*got);
  });
  script.Grab(DialogPicture("form-removal-at-rest"));
  // The contour button must come first, since it puts on the source view the rectangle that
  // PlaceRectangle then moves. From 0.37 to 0.63 of 100 points it encloses the bump with some
  // room.
  script.Click(IDC_LVL_RECT_CONTOUR).Do([&](CDialog* p) {
    PlaceRectangle(FormDlg(p)->GetSourceView()->GetSnake(), 0.37, 0.37, 0.63, 0.63);
  });
  // Exclude turns the placed rectangle into a step and the form is fitted again, so the residual
  // and the equation are read after this click.
  script.Click(IDC_LVL_EXCLUDE).Do([&](CDialog* p) {
    ASSERT_TRUE(FormDlg(p)->GetResidualResult());
    spreadWithoutBump = spreadOutside(*FormDlg(p)->GetResidualResult());
    equation = FormDlg(p)->m_strFormText;
  });
  script.Grab(DialogPicture("form-removal-excluded-bump")).Click(IDOK);
  ASSERT_EQ(RunScripted(*dlg, script), IDOK);
  EXPECT_TRUE(sameAsKernel);
  EXPECT_FALSE(equation.IsEmpty());
  // The bump lifts the mean height by 441 x 20000 / 10000 = 882 and drags the fit with it, which
  // leaves well over 100 outside. Without it the surface is an exact quadric, and only rounding
  // remains.
  EXPECT_GT(spreadWithBump, 100);
  EXPECT_LE(spreadWithoutBump, 2);
  dlg->GetRecord(record);
  // Drawing and moving the rectangle adds no step. Only the Exclude click does.
  ASSERT_EQ(record.m_Steps.GetSize(), 1);
  EXPECT_EQ(record.m_Steps[0]->GetMode(), LEVELOP_EXCLUDE);
  ASSERT_TRUE(record.m_pMask);
  EXPECT_EQ(record.m_pMask->Cell(50, 50), MASK_NOT_MEASURED);
  EXPECT_EQ(record.m_pMask->Cell(10, 10), MASK_MEASURED);
  EXPECT_EQ(record.m_strFormText, equation);
  // Only the form removed is wanted (the dialog's default).
  EXPECT_EQ(record.m_PreviewResults.GetSize(), 1);
}

// OK greyed always says why, beside the source: no area, no result wanted, a form the surface does
// not hold, a flat form (the surface's form removed already), a surface that is its form; and OK
// given says nothing.
TEST_F(FormRemovalDialog, OkGreyedSaysWhy) {
  struct Case {
    const char* name;
    int form;
    std::function<double(int, int)> f;
    std::function<void(CDialogScript&)> act;
    // Several reasons can hold at once, and the cases fix which one is shown. A level surface
    // leaves both a flat form and a flat residual, and the flat form is named. With every point
    // excluded, the lack of an area is named.
    UINT reason;  // 0: OK given
  } cases[] = {
      {"a quadric with a bump", FORM_POLYNOMIAL, &QuadricWithBump, nullptr, 0},
      {"every point excluded", FORM_POLYNOMIAL, &QuadricWithBump, [](CDialogScript& k) { k.Click(IDC_LVL_EXCLUDE_ALL); },
       IDS_FORM_WAITS_FOR_AREA},
      {"no result ticked", FORM_POLYNOMIAL, &QuadricWithBump,
       [](CDialogScript& k) { k.Click(IDC_FORM_WANT_REMOVED).Click(IDC_FORM_WANT_ALONE); }, IDS_FORM_WAITS_FOR_RESULT},
      {"noise as a sphere", FORM_CIRCLE_OR_SPHERE, &Noise, nullptr, IDS_FORM_NO_SUCH_FORM},
      {"a level surface", FORM_POLYNOMIAL, [](int, int) { return 250.0; }, nullptr, IDS_FORM_FLAT_FORM},
      {"a plane, its own form", FORM_POLYNOMIAL, [](int x, int y) { return 3.0 * x - 2.0 * y; }, nullptr,
       IDS_FORM_FLAT_RESIDUAL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto source = Surface(60, 50, c.f);
    CFormRemovalDialogRecord record(u"CFormRemovalDlg");
    record.m_nFormToRemove = c.form;
    // Degree 1 separates the cases: a plane is fitted exactly and leaves a flat residual, while
    // the quadric leaves something to hand over.
    record.m_nPolynomDegree = 1;
    // Both results start ticked, so that one click on each unticks them in the case that wants
    // none.
    record.m_bWantFormAlone = TRUE;
    record.m_bWantFormRemoved = TRUE;
    auto dlg = Make(record, source.get());
    BOOL ok = FALSE;
    CString why;
    CDialogScript script;
    // The case's own clicks are queued before the reading step, so the reading sees their effect.
    // An empty function tests false and adds nothing.
    if (c.act) c.act(script);
    script.Do([&](CDialog* p) {
      ok = Enabled(p, IDOK);
      p->GetDlgItemText(IDC_FORM_WHY_NO_OK, why);
    });
    if (c.reason) script.Grab(DialogPicture(std::string("form-removal-why-") + std::to_string(c.reason)));
    script.Click(IDCANCEL);
    ASSERT_EQ(RunScripted(*dlg, script), IDCANCEL);
    EXPECT_EQ(ok, c.reason == 0);
    EXPECT_EQ(why, c.reason ? LoadStringById(c.reason) : CString()) << why.ToUtf8();
  }
}

TEST_F(FormRemovalDialog, TheZoneButtonsGovernOkAndUndoReplaysTheSteps) {
  auto source = Surface(60, 60, &QuadricWithBump);
  CFormRemovalDialogRecord record(u"CFormRemovalDlg");
  auto dlg = Make(record, source.get());
  // Each flag starts at the opposite of the value expected at the end, so a step that did not run
  // shows up as a failure.
  BOOL okAtRest = FALSE, okExcluded = TRUE, undoExcluded = FALSE, okInverted = FALSE, undoAfterIncludeAll = TRUE;
  BOOL okNothingWanted = TRUE;
  bool residualExcluded = true, allIncludedAfterUndo = false;
  CDialogScript script;
  script.Do([&](CDialog* p) { okAtRest = Enabled(p, IDOK); });
  script.Click(IDC_LVL_EXCLUDE_ALL).Do([&](CDialog* p) {
    okExcluded = Enabled(p, IDOK);
    undoExcluded = Enabled(p, IDC_LVL_UNDO);
    // The fit over no point gives the surface itself as the form: the residual is flat and dropped.
    residualExcluded = FormDlg(p)->GetResidualResult() != nullptr;
  });
  // Inverting a zone with everything excluded measures every point again, so the fit has points
  // and OK comes back.
  script.Click(IDC_LVL_INVERT).Do([&](CDialog* p) { okInverted = Enabled(p, IDOK); });
  script.Click(IDC_LVL_UNDO).Do([&](CDialog* p) {
    allIncludedAfterUndo = FormDlg(p)->GetZoneMask()->IsUniform(MASK_NOT_MEASURED);
  });
  // Including everything empties the step list instead of adding to it. Undo then has nothing to
  // take back, and the step count checked after the run is 0.
  script.Click(IDC_LVL_INCLUDE_ALL).Do([&](CDialog* p) { undoAfterIncludeAll = Enabled(p, IDC_LVL_UNDO); });
  // The clicks toggle, so both checks must be ticked when this step begins.
  script.Click(IDC_FORM_WANT_REMOVED).Click(IDC_FORM_WANT_ALONE).Do([&](CDialog* p) {
    okNothingWanted = Enabled(p, IDOK);
  });
  script.Click(IDCANCEL);
  ASSERT_EQ(RunScripted(*dlg, script), IDCANCEL);
  EXPECT_TRUE(okAtRest);
  EXPECT_FALSE(okExcluded);
  EXPECT_FALSE(okNothingWanted);
  EXPECT_TRUE(undoExcluded);
  EXPECT_FALSE(residualExcluded);
  EXPECT_TRUE(okInverted);
  EXPECT_TRUE(allIncludedAfterUndo);  // the invert undone: back to all excluded
  EXPECT_FALSE(undoAfterIncludeAll);
  EXPECT_EQ(dlg->GetZone().GetStepCount(), 0);
}

TEST_F(FormRemovalDialog, ADegreeOutsideOneToTwelveIsRefusedAndTheLastGoodOneKept) {
  auto source = Surface(40, 40, &QuadricWithBump);
  struct Case {
    const char16_t* typed;
    int expected;
    bool refused;
  };
  // 13 and 0 lie just outside the range at either end. The 2 expected for them is the record's
  // default degree, which a refused entry must leave in place.
  for (const Case& c : {Case{u"13", 2, true}, Case{u"0", 2, true}, Case{u"4", 4, false}}) {
    CFormRemovalDialogRecord record(u"CFormRemovalDlg");
    // Starting from the sphere makes the click on the polynomial radio a real change, checked
    // again in the record.
    record.m_nFormToRemove = FORM_CIRCLE_OR_SPHERE;
    auto dlg = Make(record, source.get());
    CMessageBoxRecorder boxes;
    CString shown;
    BOOL polynomial = FALSE;
    CDialogScript script;
    // Leaving the field is what has the entry checked, so the text is read after that.
    script.Click(IDC_FORM_POLYNOMIAL).Type(IDC_FORM_DEGREE, c.typed).Leave(IDC_FORM_DEGREE).Do([&](CDialog* p) {
      p->GetDlgItemText(IDC_FORM_DEGREE, shown);
      polynomial = p->IsDlgButtonChecked(IDC_FORM_POLYNOMIAL);
    });
    script.Click(IDOK);
    ASSERT_EQ(RunScripted(*dlg, script), IDOK);
    dlg->GetRecord(record);
    EXPECT_EQ(record.m_nPolynomDegree, c.expected) << CString(c.typed).ToUtf8();
    EXPECT_EQ(record.m_nFormToRemove, FORM_POLYNOMIAL);
    EXPECT_TRUE(polynomial);
    // One box for the whole run, although OK is clicked later: the refused text has already been
    // replaced by the last good degree.
    ASSERT_EQ(boxes.m_boxes.size(), c.refused ? 1u : 0u);
    if (c.refused) {
      EXPECT_EQ(boxes.m_boxes[0].strText.ToUtf8(), "Please enter an integer between 1 and 12.");
    }
    EXPECT_EQ(shown.ToUtf8(), std::to_string(c.expected));
  }
}

TEST_F(FormRemovalDialog, TheCommandsFormFamilyChoosesTheFormsOffered) {
  auto source = Surface(100, 80, &SphereCap);
  struct Case {
    const char* name;
    SHORT family;
    int stored;
    int opened;
    bool polynomialShown, sphereShown;
  };
  // A stored form outside the command's family is replaced on opening: the sphere stands in for a
  // polynomial, the polynomial for a cylinder. A form within the family is kept.
  for (const Case& c : {Case{"geometric, stored polynomial", FORM_FAMILY_GEOMETRIC, FORM_POLYNOMIAL,
                             FORM_CIRCLE_OR_SPHERE, false, true},
                        Case{"polynomial, stored cylinder", FORM_FAMILY_POLYNOMIAL, FORM_CYLINDER, FORM_POLYNOMIAL,
                             true, false},
                        Case{"all, stored cylinder", FORM_FAMILY_ALL, FORM_CYLINDER, FORM_CYLINDER, true, true}}) {
    SCOPED_TRACE(c.name);
    CFormRemovalDialogRecord record(u"CFormRemovalDlg");
    record.m_nFormKind = c.family;
    record.m_nFormToRemove = c.stored;
    auto dlg = Make(record, source.get());
    bool polynomialShown = false, sphereShown = false, sphereMovedUp = false;
    int opened = -1;
    CDialogScript script;
    script.Do([&](CDialog* p) {
      // These numbers are compared with the FORM_ constants of the case, so they must keep the
      // values of polynomial, sphere and cylinder.
      opened = p->IsDlgButtonChecked(IDC_FORM_POLYNOMIAL)   ? 0
               : p->IsDlgButtonChecked(IDC_FORM_SPHERE)   ? 1
               : p->IsDlgButtonChecked(IDC_FORM_CYLINDER) ? 2
                                                          : -1;
      polynomialShown = Visible(p, IDC_FORM_POLYNOMIAL) && Visible(p, IDC_FORM_DEGREE);
      sphereShown = Visible(p, IDC_FORM_SPHERE) && Visible(p, IDC_FORM_CYLINDER);
      CRect poly, sphere;
      p->GetDlgItem(IDC_FORM_POLYNOMIAL)->GetWindowRect(&poly);
      p->GetDlgItem(IDC_FORM_SPHERE)->GetWindowRect(&sphere);
      // With the polynomial hidden, the sphere radio takes its place. A hidden window still has a
      // rectangle, so the two tops can be compared.
      sphereMovedUp = sphere.top == poly.top;
    });
    if (c.family == FORM_FAMILY_GEOMETRIC) script.Grab(DialogPicture("form-removal-geometric"));
    script.Click(IDCANCEL);
    ASSERT_EQ(RunScripted(*dlg, script), IDCANCEL);
    EXPECT_EQ(opened, c.opened);
    EXPECT_EQ(polynomialShown, c.polynomialShown);
    EXPECT_EQ(sphereShown, c.sphereShown);
    EXPECT_EQ(sphereMovedUp, c.family == FORM_FAMILY_GEOMETRIC);
  }
}

TEST_F(FormRemovalDialog, AMacroLocksTheResultChecksAndNoSourceAborts) {
  auto source = Surface(40, 40, &QuadricWithBump);
  CFormRemovalDialogRecord record(u"CFormRemovalDlg");
  // Both steps act on the whole surface and so carry no shape.
  record.m_Steps.Add(new CLevelOperation(nullptr, LEVELOP_EXCLUDE_ALL));
  record.m_Steps.Add(new CLevelOperation(nullptr, LEVELOP_INVERT));
  auto dlg = Make(record, source.get(), 3);
  BOOL alone = TRUE, removed = TRUE, undo = FALSE;
  bool allIncluded = false;
  CDialogScript script;
  script.Do([&](CDialog* p) {
    alone = Enabled(p, IDC_FORM_WANT_ALONE);
    removed = Enabled(p, IDC_FORM_WANT_REMOVED);
    undo = Enabled(p, IDC_LVL_UNDO);
    allIncluded = FormDlg(p)->GetZoneMask()->IsUniform(MASK_MEASURED);
  });
  script.Click(IDOK);
  ASSERT_EQ(RunScripted(*dlg, script), IDOK);
  EXPECT_FALSE(alone);
  EXPECT_FALSE(removed);
  // Steps that came with the record count for Undo just like steps made by hand.
  EXPECT_TRUE(undo);
  EXPECT_TRUE(allIncluded);  // the steps replayed: all excluded, then inverted

  CFormRemovalDialogRecord none(u"CFormRemovalDlg");
  // Built directly because Make would set an input. The dialog ends by itself on opening, so an
  // empty script is enough.
  CFormRemovalDlg empty(0, nullptr, nullptr);
  empty.SetRecord(none);
  EXPECT_EQ(RunScripted(empty, CDialogScript()), IDABORT);
}

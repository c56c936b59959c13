// The profile form removal dialog run as a user runs it: a circle accepted with its radius and noise
// refused, an excluded X interval left out of the fit, degrees beyond the points said and used, the
// stored degree brought under the number of points, flat results shown, and the legend's colours.
#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "DialogPictures.h"
#include "DialogTestKit.h"
#include "DocumentPalettes.h"
#include "FormRemovalOperator.h"
#include "KXDialog.h"
#include "KXMatrix16.h"
#include "Mask.h"
#include "ProfileFormRemovalDlg.h"
#include "afxres.h"
#include "resource.h"

namespace {

// X step 1 µm (lengths in mm), Z step 1 nm.
std::unique_ptr<CKXMatrix16> Profile(int n, const std::function<double(int)>& f) {
  // One row of n points is built through std::lround, so a stored height differs from f(x) by at
  // most half a Z step. That rounding is why the tests below accept a spread of one or two steps
  // where an exact fit would give 0. RecomputeZRange comes after the samples are written, because
  // the range depends on them.
  auto p = std::make_unique<CKXMatrix16>(n, 1);
  for (int x = 0; x < n; ++x) p->At(x, 0) = static_cast<LONG>(std::lround(f(x)));
  p->RecomputeZRange();
  return p;
}

// An arc of a circle of radius 0.5 mm whose centre lies well below the data.
double Arc(int x) {
  // x = 100 gives dx = 0 and the top of the arc, (-0.45 + 0.5) / 1e-6 = 50000 steps. x = 0 gives
  // dx = -0.1 mm and about 39900 steps. The centre sits at a height of -0.45 mm, and 0.25 is the
  // squared radius.
  const double dx = x * 1e-3 - 0.1;
  return (-0.45 + std::sqrt(0.25 - dx * dx)) / 1e-6;
}

// Scatters x with unsigned arithmetic, whose wrap-around is defined, so the same x gives the same
// height on each run. The remainder by 2001 lies in 0 to 2000, and taking 1000 off centres the
// noise on 0.
double Noise(int x) {
  unsigned s = static_cast<unsigned>(x) * 2654435761u + 12345u;
  s ^= s >> 15;
  s *= 2246822519u;
  return static_cast<double>((s >> 8) % 2001) - 1000.0;
}

// A parabola with a tall bump on the points 80 to 120 of 200.
double ParabolaWithBump(int x) { return 0.4 * (x - 70) * (x - 70) + (x >= 80 && x <= 120 ? 30000 : 0); }

// The cast is unchecked: it holds because the tests here run their scripts on a C2DFormRemovalDlg.
C2DFormRemovalDlg* ProfileDlg(CDialog* p) { return static_cast<C2DFormRemovalDlg*>(p); }

class ProfileFormRemovalDialog : public ::testing::Test {
 public:
  // Sets the input in the caller's record and hands the record over at once, so other fields, such
  // as the form or the degree, must be filled before the call. The record holds a plain pointer to
  // the source, which therefore has to outlive the dialog.
  std::unique_ptr<C2DFormRemovalDlg> Make(CFormRemovalDialogRecord& record, const CKXMatrix16* source) {
    record.m_pInput = source;
    auto dlg = std::make_unique<C2DFormRemovalDlg>(0, nullptr, nullptr);
    dlg->SetRecord(record);
    return dlg;
  }
  // GoogleTest builds a new fixture for each test, so the palettes exist before the test body
  // starts and go after it ends.
  view_test::CDocumentPalettes palettes;
};

}  // namespace

TEST_F(ProfileFormRemovalDialog, ACircleIsAcceptedWithItsRadiusAndNoiseIsRefused) {
  struct Case {
    const char* name;
    double (*f)(int);
    bool accepted;
  };
  for (const Case& c : {Case{"arc", &Arc, true}, Case{"noise", &Noise, false}}) {
    SCOPED_TRACE(c.name);
    auto source = Profile(200, c.f);
    CFormRemovalDialogRecord record(u"C2DFormRemovalDlg");
    record.m_nFormToRemove = FORM_CIRCLE_OR_SPHERE;
    auto dlg = Make(record, source.get());
    BOOL ok = FALSE;
    bool results = false;
    std::vector<std::string> problems;
    CDialogScript script;
    // The steps run while the dialog is open, so they copy what they see into locals captured by
    // reference. The expectations come after RunScripted has returned.
    script.Do([&](CDialog* p) {
      problems = DialogLooksProblems(p);
      ok = p->GetDlgItem(IDOK)->IsWindowEnabled();
      results = ProfileDlg(p)->GetFormResult() && ProfileDlg(p)->GetResidualResult();
    });
    if (c.accepted) script.Grab(DialogPicture("profile-form-removal-circle"));
    // With noise OK is expected to be disabled, so that case leaves through Cancel.
    script.Click(c.accepted ? IDOK : IDCANCEL);
    ASSERT_EQ(RunScripted(*dlg, script), c.accepted ? IDOK : IDCANCEL);
    for (const std::string& s : problems) ADD_FAILURE() << s;
    EXPECT_EQ(ok, c.accepted);
    EXPECT_EQ(results, c.accepted);
    // A cancelled run has no accepted form to read back, so the record checks are for the arc
    // alone.
    if (!c.accepted) continue;
    dlg->GetRecord(record);
    // The radius is in mm, and 5e-5 allows an error of one part in 10000.
    EXPECT_NEAR(record.m_dRadius, 0.5, 5e-5);
    EXPECT_EQ(record.m_nFormToRemove, FORM_CIRCLE_OR_SPHERE);
    EXPECT_EQ(record.m_PreviewResults.GetSize(), 2);
  }
}

TEST_F(ProfileFormRemovalDialog, AnExcludedIntervalIsLeftOutAndTheLegendShowsItsColour) {
  auto source = Profile(200, &ParabolaWithBump);
  CFormRemovalDialogRecord record(u"C2DFormRemovalDlg");
  record.m_bWantFormAlone = FALSE;
  auto dlg = Make(record, source.get());
  LONG spreadBefore = -1, spreadAfter = -1;
  CRect swatch, label;
  CPoint excludedPoint;
  // Peak-to-valley height of the residual outside the bump. The points 78 to 122 are skipped, two
  // more on each side than the bump's 80 to 120, so the bump's edges cannot enter the figure. The
  // first point kept sets both lo and hi, since starting from 0 would widen the spread of data
  // that lies away from 0.
  auto spreadOutside = [](const CKXMatrix16& r) {
    LONG lo = 0, hi = 0;
    bool first = true;
    for (int x = 0; x < r.GetNx(); ++x) {
      if (x >= 78 && x <= 122) continue;
      lo = first ? r.At(x, 0) : std::min(lo, r.At(x, 0));
      hi = first ? r.At(x, 0) : std::max(hi, r.At(x, 0));
      first = false;
    }
    return hi - lo;
  };
  CDialogScript script;
  script.Do([&](CDialog* p) {
    spreadBefore = spreadOutside(*ProfileDlg(p)->GetResidualResult());
    CSnake* shape = ProfileDlg(p)->GetSourceView().GetSnake(0);
    // A failed ASSERT inside the lambda returns from the lambda alone; the script's later steps
    // still run.
    ASSERT_TRUE(shape);
    // The corners are fractions of the plot: X counts in the 199 intervals between 200 points, so
    // 78 is about 0.392 and 122 about 0.613. Y from 0 to 1 takes the whole height.
    const CRealPoint corners[2] = {CRealPoint(78.0 / 199, 0.0), CRealPoint(122.0 / 199, 1.0)};
    shape->SetRealPoints(corners);
    // The contour has been moved by code and not by the mouse, so its device points and bounds are
    // brought up to date here, before the next step clicks Exclude.
    shape->UpdateDevicePoints();
    shape->UpdateBounds();
  });
  script.Click(IDC_LVL_EXCLUDE).Do([&](CDialog* p) {
    ASSERT_TRUE(ProfileDlg(p)->GetResidualResult());
    spreadAfter = spreadOutside(*ProfileDlg(p)->GetResidualResult());
    p->GetDlgItem(IDC_LVL_LEGEND_EXCLUDED)->GetWindowRect(&swatch);
    p->ScreenToClient(&swatch);
    p->GetDlgItem(IDC_APPLY_OPERATOR)->GetWindowRect(&label);
    p->ScreenToClient(&label);
    // The middle of the excluded interval, low in the plot, below the curve's bump.
    CRect view;
    // The view's rectangle is taken to the dialog's client coordinates, while the plot is computed
    // for a view starting at (0, 0). Adding the two offsets gives a pixel position in the grabbed
    // picture.
    ProfileDlg(p)->GetSourceView().GetWindowRect(&view);
    p->ScreenToClient(&view);
    const CRect plot = ProfilePlotRect(CRect(0, 0, view.Width(), view.Height()));
    excludedPoint = CPoint(view.left + plot.left + plot.Width() / 2, view.top + plot.bottom - 3);
  });
  const std::string picture = DialogPicture("profile-form-removal-excluded");
  // The picture is taken before OK closes the window; its pixels are read after the run.
  script.Grab(picture).Click(IDOK);
  ASSERT_EQ(RunScripted(*dlg, script), IDOK);
  EXPECT_GT(spreadBefore, 1000);
  // A fresh record opens with degree 2, which follows the parabola once the bump is out. What
  // remains is the rounding of the source and of the residual, hence 2 steps.
  EXPECT_LE(spreadAfter, 2);
  dlg->GetRecord(record);
  ASSERT_EQ(record.m_Steps.GetSize(), 1);
  EXPECT_EQ(record.m_Steps[0]->GetMode(), LEVELOP_EXCLUDE);
  ASSERT_TRUE(record.m_pMask);
  EXPECT_EQ(record.m_pMask->Cell(100, 0), MASK_NOT_MEASURED);
  EXPECT_EQ(record.m_pMask->Cell(20, 0), MASK_MEASURED);

  const QImage img(QString::fromStdString(picture));
  ASSERT_FALSE(img.isNull());
  // The view paints the excluded interval in exactly the legend's colour; the dialog's own surface
  // keeps a few levels less than 8 bits a channel, so its swatch matches within 4 levels.
  const QRgb excluded = qRgb(255, 210, 216);
  EXPECT_EQ(img.pixel(excludedPoint.x, excludedPoint.y), excluded);
  const QRgb legend = img.pixel(swatch.CenterPoint().x, swatch.CenterPoint().y);
  // The limit of 12 is 4 levels on each of the three channels, summed.
  EXPECT_LE(std::abs(qRed(legend) - 255) + std::abs(qGreen(legend) - 210) + std::abs(qBlue(legend) - 216), 12)
      << std::hex << legend;
  // Where the strokes of the text fall is not known, so the whole rectangle is searched and one
  // pixel of exactly this colour is enough.
  bool labelColour = false;
  for (int y = label.top; y < label.bottom; ++y)
    for (int x = label.left; x < label.right; ++x) labelColour = labelColour || img.pixel(x, y) == qRgb(0, 150, 180);
  EXPECT_TRUE(labelColour);
}

TEST_F(ProfileFormRemovalDialog, DegreesAreCheckedAgainstTheRangeAndThePoints) {
  // The stored degree is brought under the number of points when the dialog takes it.
  for (auto [n, stored, opened] : {std::tuple{10, 12, 9}, std::tuple{1, 12, 1}, std::tuple{200, 40, 40}}) {
    // 10 points bring a stored 12 down to 9, one less than the points. A single point gives 1 and
    // not 0, as the degree has a floor of 1. With 200 points 40 stays.
    auto source = Profile(n, &Noise);
    CFormRemovalDialogRecord record(u"C2DFormRemovalDlg");
    record.m_nPolynomDegree = stored;
    auto dlg = Make(record, source.get());
    // The dialog has not been run yet: SetRecord alone must have adjusted the degree.
    EXPECT_EQ(dlg->m_nDegree, opened) << n << " points";
  }
  auto source = Profile(30, &ParabolaWithBump);
  struct Case {
    const char16_t* typed;
    int degree;
    const char* box;
    BOOL ok;
  };
  // The profile has 30 points. 41 is outside 1 to 40, so the default 2 comes back and OK stays on.
  // 40 is in the range but not below 30: it is kept, with a box and OK disabled. An empty box text
  // means that no box is expected.
  const Case cases[] = {
      {u"41", 2, "Please enter an integer between 1 and 40.", TRUE},
      {u"40", 40, "The order of the polynomial must be inferior to the number of points of the profile", FALSE},
      {u"3", 3, "", TRUE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(CString(c.typed).ToUtf8());
    CFormRemovalDialogRecord record(u"C2DFormRemovalDlg");
    auto dlg = Make(record, source.get());
    CMessageBoxRecorder boxes;
    // Starts at the opposite of the expected state, so a step that did not run makes the test
    // fail.
    BOOL ok = !c.ok;
    CString shown;
    CDialogScript script;
    script.Type(IDC_FORM2D_DEGREE, c.typed).Leave(IDC_FORM2D_DEGREE).Do([&](CDialog* p) {
      ok = p->GetDlgItem(IDOK)->IsWindowEnabled();
      p->GetDlgItemText(IDC_FORM2D_DEGREE, shown);
    });
    script.Click(IDCANCEL);
    EXPECT_EQ(RunScripted(*dlg, script), IDCANCEL);
    EXPECT_EQ(dlg->m_nDegree, c.degree);
    EXPECT_EQ(shown.ToUtf8(), std::to_string(c.degree));
    EXPECT_EQ(ok, c.ok);
    // Must be an ASSERT, since the text of box 0 is read next. *c.box is the first character,
    // which is zero for the empty text.
    ASSERT_EQ(boxes.m_boxes.size(), *c.box ? 1u : 0u);
    if (*c.box) {
      EXPECT_EQ(boxes.m_boxes[0].strText.ToUtf8(), c.box);
    }
  }
}

TEST_F(ProfileFormRemovalDialog, FlatResultsAreShownAndNoSourceAborts) {
  auto source = Profile(100, [](int x) { return 50.0 * x + 300.0; });
  CFormRemovalDialogRecord record(u"C2DFormRemovalDlg");
  record.m_nPolynomDegree = 1;
  auto dlg = Make(record, source.get());
  bool both = false;
  BOOL ok = FALSE;
  CDialogScript script;
  script.Do([&](CDialog* p) {
    both = ProfileDlg(p)->GetFormResult() && ProfileDlg(p)->GetResidualResult();
    ok = p->GetDlgItem(IDOK)->IsWindowEnabled();
  });
  script.Click(IDOK);
  ASSERT_EQ(RunScripted(*dlg, script), IDOK);
  EXPECT_TRUE(both);
  EXPECT_TRUE(ok);
  const CKXMatrix16* residual = dlg->GetResidualResult();
  ASSERT_TRUE(residual);
  // The source is an exact line and the degree is 1, so the residual may vary by one step of
  // rounding at most.
  EXPECT_LE(residual->GetZMax() - residual->GetZMin(), 1);

  // No input is set in this record. The script is empty because the dialog is expected to end by
  // itself with IDABORT.
  CFormRemovalDialogRecord none(u"C2DFormRemovalDlg");
  C2DFormRemovalDlg empty(0, nullptr, nullptr);
  empty.SetRecord(none);
  EXPECT_EQ(RunScripted(empty, CDialogScript()), IDABORT);
}

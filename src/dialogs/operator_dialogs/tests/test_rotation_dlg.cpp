// The rotation dialog as a user runs it: the type it opens with, typed angles brought into a turn,
// the null turn refused, the texture alignment, the enabling of the rectangle choice and the frame
// handed to the operator.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DialogPictures.h"
#include "DialogTestKit.h"
#include "DocumentPalettes.h"
#include "ImageControl.h"
#include "KXMatrix16.h"
#include "Rotation.h"
#include "RotationDlg.h"
#include "RotationOperator.h"
#include "afxres.h"
#include "resource.h"
#include "ComputationContext.h"

namespace {

std::unique_ptr<CKXMatrix16> Surface(int nx, int ny, const std::function<double(int, int)>& f) {
  auto s = std::make_unique<CKXMatrix16>(nx, ny);
  for (int y = 0; y < ny; ++y)
    for (int x = 0; x < nx; ++x) s->At(x, y) = static_cast<LONG>(std::lround(1000.0 * f(x, y)));
  // Equal X and Y steps make an angle on the sample grid the same as one measured in lengths.
  for (int axis : {AXIS_X, AXIS_Y, AXIS_Z}) s->SetStep(axis, 0.001);
  s->RecomputeZRange();
  return s;
}

// Parallel grooves 8 points apart whose crests run at dDegrees from the X axis of the sample grid.
std::function<double(int, int)> Grooves(double dDegrees) {
  // The phase -x sin t + y cos t is the distance from the line through the origin at angle t, so
  // it stays constant along a crest: a step of (cos t, sin t) adds -cos t sin t + sin t cos t = 0.
  // Dividing by 8 gives one period per 8 points across.
  const double t = dDegrees * M_PI / 180.0;
  return [t](int x, int y) { return std::sin(2.0 * M_PI * (-x * std::sin(t) + y * std::cos(t)) / 8.0); };
}

// The sizes must match before the samples are read, because std::equal takes its length from a
// alone. A null on either side, or on both, counts as different, so a preview that was not made
// cannot pass. Steps and Z range are not compared.
bool SameSamples(const CKXMatrix16* a, const CKXMatrix16* b) {
  if (!a || !b || a->GetNx() != b->GetNx() || a->GetNy() != b->GetNy()) return false;
  return std::equal(a->GetSamples(), a->GetSamples() + a->GetSampleCount(), b->GetSamples());
}

CString RotationText(CDialog* p, UINT nID) {
  CString s;
  p->GetDlgItemText(static_cast<int>(nID), s);
  return s;
}

BOOL RotationEnabled(CDialog* p, UINT nID) { return p->GetDlgItem(static_cast<int>(nID))->IsWindowEnabled(); }

// The position in this table is the type number expected in nShown and m_nRotationType: 0 is the
// half turn, 3 and 4 the free angles, 6 the alignment with Y. Reordering it breaks those
// expectations.
constexpr UINT kTypeIds[] = {IDC_ROT_HALF, IDC_ROT_QUARTER_ANTICLOCKWISE, IDC_ROT_QUARTER_CLOCKWISE,
                             IDC_ROT_ANTICLOCKWISE, IDC_ROT_CLOCKWISE, IDC_ROT_ALIGN_X, IDC_ROT_ALIGN_Y};

int CheckedType(CDialog* p) {
  for (int k = 0; k < 7; ++k)
    if (p->IsDlgButtonChecked(static_cast<int>(kTypeIds[k]))) return k;
  return -1;
}

class RotationDialog : public ::testing::Test {
 public:
  // The sides differ so that a quarter turn shows as 30 x 40 instead of 40 x 30, and the heights
  // have no symmetry under a turn, so a wrong one changes the samples.
  void SetUp() override { source = Surface(40, 30, [](int x, int y) { return 0.1 * x + 0.02 * x * y; }); }
  // The record takes plain pointers to the fixture's surface, so a test that replaces source has
  // to do it before calling Make.
  std::unique_ptr<CRotationDlg> Make(CRotationDialogRecord& record) {
    record.m_pInput = source.get();
    record.m_pDisplayInput = source.get();
    auto dlg = std::make_unique<CRotationDlg>(0, nullptr, nullptr);
    dlg->SetRecord(record);
    return dlg;
  }
  static CRotationDlg* Dlg(CDialog* p) { return static_cast<CRotationDlg*>(p); }
  view_test::CDocumentPalettes palettes;
  std::unique_ptr<CKXMatrix16> source;
};

}  // namespace

TEST_F(RotationDialog, TheTypeIsDerivedFromTheStoredAngleAndTheChoiceOfRectangleFollowsIt) {
  struct Case {
    BOOL bClockwise;
    double dAngle;
    int nType;
    int nShown;
    const char16_t *anticlockwise, *clockwise;
    BOOL bRectangleChoice;
    int nx, ny;  // of the preview
  };
  // The stored type does not decide in these rows: 3 opens as 0, 1 or 4, and 0 as 2 or 3. The
  // stored angle is the anticlockwise one even with the clockwise flag set, and the other field
  // shows 360 minus it, 270 for 90.
  const Case cases[] = {
      {FALSE, 180.0, 3, 0, u"180", u"180", FALSE, 40, 30},
      {FALSE, 90.0, 3, 1, u"90", u"270", FALSE, 30, 40},  // a typed 90 reopens as the quarter turn
      {FALSE, 270.0, 0, 2, u"270", u"90", FALSE, 30, 40},
      {FALSE, 30.0, 0, 3, u"30", u"330", TRUE, 0, 0},
      {TRUE, 90.0, 3, 4, u"90", u"270", FALSE, 30, 40},   // clockwise whatever the angle
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dAngle);
    CRotationDialogRecord record(u"CRotationDlg");
    record.m_bClockwise = c.bClockwise;
    record.m_dAngle = c.dAngle;
    record.m_nRotationType = c.nType;
    auto dlg = Make(record);
    int shown = -1;
    CString a, b;
    BOOL choice = -1, anticlockwiseEdit = -1, clockwiseEdit = -1;
    int nx = -1, ny = -1;
    CDialogScript script;
    script.Do([&](CDialog* p) {
      shown = CheckedType(p);
      a = RotationText(p, IDC_ROT_ANTICLOCKWISE_EDIT);
      b = RotationText(p, IDC_ROT_CLOCKWISE_EDIT);
      choice = RotationEnabled(p, IDC_ROT_INNER) && RotationEnabled(p, IDC_ROT_OUTER);
      anticlockwiseEdit = RotationEnabled(p, IDC_ROT_ANTICLOCKWISE_EDIT);
      clockwiseEdit = RotationEnabled(p, IDC_ROT_CLOCKWISE_EDIT);
      const CKXMatrix16* r = Dlg(p)->GetResult();
      nx = r ? r->GetNx() : 0;
      ny = r ? r->GetNy() : 0;
    });
    script.Click(IDCANCEL);
    RunScripted(*dlg, script);
    EXPECT_EQ(shown, c.nShown);
    EXPECT_EQ(a, CString(c.anticlockwise));
    EXPECT_EQ(b, CString(c.clockwise));
    EXPECT_EQ(choice, c.bRectangleChoice);
    // Each field accepts typing only under its own free-angle type; the half and quarter turns
    // leave both off.
    EXPECT_EQ(anticlockwiseEdit, c.nShown == 3);
    EXPECT_EQ(clockwiseEdit, c.nShown == 4);
    if (c.nx) {
      EXPECT_EQ(nx, c.nx);
      EXPECT_EQ(ny, c.ny);
    }
  }
}

TEST_F(RotationDialog, TypedAnglesAreBroughtIntoATurnBeforeUse) {
  struct Case {
    UINT edit;
    const char16_t* typed;
    const char16_t *anticlockwise, *clockwise;
    int nQuarter;     // a quarter turn, or -1: a turn by interpolation, -2: none (the source)
    double dTurned;
  };
  // The rows expect a reduction modulo 360: -90 + 360 = 270, 450 - 360 = 90, and a clockwise -270
  // is a clockwise 90, hence 270 anticlockwise. They also expect three decimals, 12.34567 giving
  // 12.346, with the clockwise field following from the rounded value: 360 - 12.346 = 347.654.
  const Case cases[] = {
      {IDC_ROT_ANTICLOCKWISE_EDIT, u"-90", u"270", u"90", ROTATE_QUARTER_270, 0.0},
      {IDC_ROT_ANTICLOCKWISE_EDIT, u"450", u"90", u"270", ROTATE_QUARTER_90, 0.0},
      {IDC_ROT_CLOCKWISE_EDIT, u"-270", u"270", u"90", ROTATE_QUARTER_270, 0.0},
      {IDC_ROT_ANTICLOCKWISE_EDIT, u"1e300", u"0", u"360", -2, 0.0},
      {IDC_ROT_ANTICLOCKWISE_EDIT, u"1e200", u"128", u"232", -1, 128.0},
      {IDC_ROT_ANTICLOCKWISE_EDIT, u"-330", u"30", u"330", -1, 30.0},
      // A trace of a degree is no turn and reads 0, never a power of ten or -0; the turn is what the
      // fields then show.
      {IDC_ROT_ANTICLOCKWISE_EDIT, u"7.15e-05", u"0", u"360", -2, 0.0},
      {IDC_ROT_ANTICLOCKWISE_EDIT, u"-0.0001", u"0", u"360", -2, 0.0},
      {IDC_ROT_CLOCKWISE_EDIT, u"359.99993", u"0", u"360", -2, 0.0},
      {IDC_ROT_ANTICLOCKWISE_EDIT, u"12.34567", u"12.346", u"347.654", -1, 12.346},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(CString(c.typed).ToUtf8());
    CRotationDialogRecord record(u"CRotationDlg");
    // 30 opens as a free angle, so the field to be typed in is enabled; the flag selects which of
    // the two it is.
    record.m_dAngle = 30.0;
    record.m_bClockwise = c.edit == IDC_ROT_CLOCKWISE_EDIT;
    auto dlg = Make(record);
    CString a, b;
    std::unique_ptr<CKXMatrix16> shown;
    double angle = -1;
    CDialogScript script;
    script.Type(c.edit, c.typed).Leave(c.edit).Do([&](CDialog* p) {
      a = RotationText(p, IDC_ROT_ANTICLOCKWISE_EDIT);
      b = RotationText(p, IDC_ROT_CLOCKWISE_EDIT);
      angle = Dlg(p)->m_dAngle;
      // The preview is copied while the dialog runs, because the comparison comes after it has
      // closed.
      if (Dlg(p)->GetResult()) shown = std::make_unique<CKXMatrix16>(*Dlg(p)->GetResult());
    });
    script.Click(IDCANCEL);
    RunScripted(*dlg, script);
    EXPECT_GE(angle, 0.0);
    EXPECT_LE(angle, 360.0);
    EXPECT_EQ(a, CString(c.anticlockwise));
    EXPECT_EQ(b, CString(c.clockwise));
    std::unique_ptr<CKXMatrix16> expected;
    // The reference comes from the rotation functions called directly. For a free angle FALSE asks
    // for the inner rectangle; for a null turn the preview must equal the source.
    if (c.nQuarter >= 0)
      RotateMatrix16Quarter(source.get(), expected, c.nQuarter, nullptr);
    else if (c.nQuarter == -1)
      RotateMatrix16(source.get(), expected, FALSE, c.dTurned, nullptr, CurrentComputationContext());
    else
      expected = std::make_unique<CKXMatrix16>(*source);
    EXPECT_TRUE(SameSamples(shown.get(), expected.get()));
  }
}

TEST_F(RotationDialog, ANullTurnIsRefusedAndATextThatIsNoNumberKeepsTheLastAngle) {
  struct Case {
    UINT edit;
    const char16_t* typed;
    UINT box;
    const char16_t* kept;  // the anticlockwise edit afterwards
  };
  // OK follows the typing directly, and a typed 360 stays 360 in its own field, while a clockwise
  // 360 gives 360 - 360 = 0 in the other. The text that is no number leaves the opening 30.
  const Case cases[] = {
      {IDC_ROT_ANTICLOCKWISE_EDIT, u"0", IDS_SURFACE_NOT_ROTATED, u"0"},
      {IDC_ROT_ANTICLOCKWISE_EDIT, u"360", IDS_SURFACE_NOT_ROTATED, u"360"},
      {IDC_ROT_CLOCKWISE_EDIT, u"360", IDS_SURFACE_NOT_ROTATED, u"0"},
      {IDC_ROT_ANTICLOCKWISE_EDIT, u"abc", AFX_IDP_PARSE_REAL, u"30"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(CString(c.typed).ToUtf8());
    CRotationDialogRecord record(u"CRotationDlg");
    record.m_dAngle = 30.0;
    record.m_bClockwise = c.edit == IDC_ROT_CLOCKWISE_EDIT;
    auto dlg = Make(record);
    CMessageBoxRecorder boxes;
    CString kept;
    CDialogScript script;
    // The field is read after the refused OK and Cancel comes last, so a result of IDCANCEL shows
    // that OK did not close the dialog.
    script.Type(c.edit, c.typed).Click(IDOK).Do([&](CDialog* p) { kept = RotationText(p, IDC_ROT_ANTICLOCKWISE_EDIT); });
    script.Click(IDCANCEL);
    EXPECT_EQ(RunScripted(*dlg, script), IDCANCEL) << "the dialog stays open";
    ASSERT_FALSE(boxes.m_boxes.empty());
    CString expected;
    expected.LoadString(c.box);
    // Only the first 12 characters of the first box are compared, so a difference further along
    // goes unnoticed.
    EXPECT_EQ(boxes.m_boxes[0].strText.Left(12), expected.Left(12));
    EXPECT_EQ(kept, CString(c.kept));
  }
}

TEST_F(RotationDialog, TheTextureIsAlignedWithXOrYAndTheRectangleChoiceStaysOpen) {
  source = Surface(128, 128, Grooves(30.0));
  double d = 0.0;
  // The operator's own function supplies the expected turn along X, so the test checks that the
  // dialog agrees with it, not that the angle suits the grooves.
  ASSERT_TRUE(CRotationOperator::ComputeAutomaticAngle(0, source.get(), source.get(), d));
  CRotationDialogRecord record(u"CRotationDlg");
  auto dlg = Make(record);
  // Both alignments are read in one run, Y being chosen while X still stands. A direction of 30
  // would give 180 - 30 = 150 and 90 - 30 = 60, which are 90 apart. Adding 360 before fmod keeps
  // the difference positive when one angle has wrapped, as with 60 and 330.
  double alongX = -1, alongY = -1;
  BOOL choice = FALSE;
  CDialogScript script;
  CString shownX;
  script.Click(IDC_ROT_ALIGN_X).Do([&](CDialog* p) {
    alongX = Dlg(p)->m_dAngle;
    shownX = RotationText(p, IDC_ROT_ANTICLOCKWISE_EDIT);
  });
  script.Click(IDC_ROT_ALIGN_Y).Do([&](CDialog* p) {
    alongY = Dlg(p)->m_dAngle;
    choice = RotationEnabled(p, IDC_ROT_INNER) && RotationEnabled(p, IDC_ROT_OUTER);
  });
  script.Grab(DialogPicture("rotation-texture-aligned"));
  script.Click(IDOK);
  ASSERT_EQ(RunScripted(*dlg, script), IDOK);
  EXPECT_NEAR(alongX, d, 1e-9);
  // The field shows the turn the preview and the operator take, in plain decimals.
  EXPECT_EQ(shownX.Find(u'e'), -1) << shownX.ToUtf8();
  // Compared exactly: the text read back must be the same double as m_dAngle, so the angle in use
  // holds no digits that the field hides.
  EXPECT_EQ(std::stod(shownX.ToUtf8().c_str()), alongX) << shownX.ToUtf8();
  // The strongest direction d gives 180 - d along X and 90 - d along Y.
  EXPECT_NEAR(std::fmod(alongX - alongY + 360.0, 360.0), 90.0, 1e-9);
  EXPECT_TRUE(choice);
  dlg->GetRecord(record);
  // 6 is the position in kTypeIds of the Y alignment, the last type clicked.
  EXPECT_EQ(record.m_nRotationType, 6);
  EXPECT_NEAR(record.m_dAngle, alongY, 1e-9);
  EXPECT_EQ(record.m_PreviewResults.GetSize(), 1);
}

TEST_F(RotationDialog, TheKeptRectangleIsTheTurnedFrameOnlyForTheInnerRectangleOfAFreeAngle) {
  struct Case {
    double dAngle;
    UINT rectangle;
    bool bUnit;
    const char* picture;
  };
  const Case cases[] = {{90.0, IDC_ROT_INNER, true, nullptr},
                        {180.0, IDC_ROT_INNER, true, nullptr},
                        {30.0, IDC_ROT_OUTER, true, "rotation-30-outer"},
                        {30.0, IDC_ROT_INNER, false, "rotation-30-inner"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dAngle);
    CRotationDialogRecord record(u"CRotationDlg");
    record.m_dAngle = c.dAngle;
    // A free angle opens with the other rectangle, then the user picks it.
    record.m_bApplyInitialSurfaceSize = c.dAngle == 30.0 && c.rectangle == IDC_ROT_INNER;
    auto dlg = Make(record);
    std::vector<std::string> problems;
    BOOL frameShown = -1;
    int pictures = 0;
    CDialogScript script;
    if (c.dAngle == 30.0) script.Click(c.rectangle);
    script.Do([&](CDialog* p) {
      problems = DialogLooksProblems(p);
      // The nine pictures have consecutive ids; a control that is missing, of another class or
      // without a bitmap is not counted.
      for (UINT id = IDC_ROT_PICTURE_FIRST; id < IDC_ROT_PICTURE_FIRST + 9; ++id) {
        auto* picture = dynamic_cast<CImageControl*>(p->GetDlgItem(static_cast<int>(id)));
        pictures += picture && picture->GetBitmap() ? 1 : 0;
      }
      frameShown = Dlg(p)->GetSourceView().m_bShowFrame;
    });
    if (c.picture) script.Grab(DialogPicture(c.picture));
    script.Click(IDOK);
    ASSERT_EQ(RunScripted(*dlg, script), IDOK);
    for (const std::string& s : problems) ADD_FAILURE() << s;
    EXPECT_EQ(pictures, 9) << "beside the seven types and the two rectangles";
    dlg->GetRecord(record);
    EXPECT_EQ(record.m_bApplyInitialSurfaceSize, c.rectangle == IDC_ROT_OUTER);
    EXPECT_EQ(frameShown, !c.bUnit);
    // The unit square stands for the whole frame. It is compared exactly, and for the inner
    // rectangle none of the four corners may equal its counterpart.
    const CRealPoint unit[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    int same = 0, inside = 0;
    for (int k = 0; k < 4; ++k) {
      same += record.m_FrameCorners[k].x == unit[k].x && record.m_FrameCorners[k].y == unit[k].y;
      inside += record.m_FrameCorners[k].x > 0.0 && record.m_FrameCorners[k].x < 1.0;
    }
    EXPECT_EQ(same, c.bUnit ? 4 : 0);
    if (!c.bUnit) EXPECT_GE(inside, 2);
    ASSERT_EQ(record.m_PreviewResults.GetSize(), 1);
    std::unique_ptr<CKXMatrix16> expected;
    // Samples are compared for the free angle alone; the rows for 90 and 180 stop at the number of
    // results.
    if (c.dAngle == 30.0) {
      RotateMatrix16(source.get(), expected, c.rectangle == IDC_ROT_OUTER, 30.0, nullptr, CurrentComputationContext());
      EXPECT_TRUE(SameSamples(dynamic_cast<CKXMatrix16*>(record.m_PreviewResults[0]), expected.get()));
    }
  }
}

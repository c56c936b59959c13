// The resampling dialogs driven by the real operator, as a user runs them: the proposed spacings, the
// result's length and points as the operator will count them, the warnings, empty lists, and the
// choices stored and read back by the next operator.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "DialogPictures.h"
#include "DialogTestKit.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "MessageBoxes.h"
#include "NumbersPrefs.h"
#include "operator_dialog_fixture.h"
#include "OperatorDialogRunners.h"
#include "Registry.h"
#include "ProfileAccess.h"
#include "RegistryHelpers.h"
#include "ResamplingDlg.h"
#include "ResamplingOperator.h"
#include "TestInput.h"
#include "WinApp.h"
#include "afxres.h"
#include "resource.h"

namespace {

using namespace operator_dialog_test;

class ResamplingDialogs : public OperatorDialogTest {
 protected:
  // The base fixture is set up first; the two dialogs are then registered by name, so that a
  // Define call on the operator can open them. Both share one record type.
  void SetUp() override {
    OperatorDialogTest::SetUp();
    Register<C2DResamplingDlg, CResamplingDialogRecord>(u"C2DResamplingDlg");
    Register<CResamplingDlg, CResamplingDialogRecord>(u"CResamplingDlg");
  }
};

// n points at 1 µm along X, heights i x nSlope (nSlope 0: flat).
CKXMatrix16* Profile(int n, int nSlope) {
  // The slope sets the number of Z levels: 1551 points at 40 reach 62000, while 201 points at 1
  // reach 200. That difference decides whether the low dynamic warning appears. The profile is a
  // raw pointer for the caller to pass to Add.
  auto* p = new CKXMatrix16(n, 1);
  for (int i = 0; i < n; ++i) p->At(i, 0) = i * nSlope;
  p->SetStep(AXIS_X, 1.0);
  p->RecomputeZRange();
  p->SetName(u"Profile");
  return p;
}

}  // namespace

TEST(ResamplingTexts, DigitsSayTheirWidth) {
  CWinApp app{u"digits"};
  // 65536 levels are the most that 16 bits can tell apart, so one more moves the text to 32 bits.
  EXPECT_EQ(DigitsText(65536).ToUtf8(), "65536 digits (16 bits)");
  EXPECT_EQ(DigitsText(65537).ToUtf8(), "65537 digits (32 bits)");
}

TEST_F(ResamplingDialogs, AProfileSpacingGivesTheOperatorsCountAndLength) {
  struct Case {
    const char* name;
    int nPoints, nSlope;
    std::function<void(CDialogScript&)> act;
    const char* xResult;     // length | spacing | points
    const char* warning;     // "-" hidden
    int nOperatorPoints;     // the operator's count after OK
  };
  // A length counts intervals and not points: 1551 points at 1 µm are 1550 intervals, or 1.55 mm.
  // At 0.1 mm 15 whole intervals fit, and the half interval left over is dropped.
  const Case cases[] = {
      {"kept", 1551, 40, [](CDialogScript&) {}, "1.55 mm|1 µm|1551 points", "-", 1551},
      // Keeping Z on a ramp of 200 levels warns of the low dynamic range.
      {"low dynamic", 201, 1, [](CDialogScript&) {}, "0.2 mm|1 µm|201 points",
       "The surface will have a very low dynamic range!", 201},
      // 1.55 mm at 0.1 mm: 15 intervals, 16 points, 1.5 mm.
      {"0.1 mm", 1551, 40, [](CDialogScript& s) { s.Pick(IDC_RS_X_SPACING_LIST, 0); }, "1.5 mm|100 µm|16 points",
       "The studiable will be very small!", 16},
  };
  // In this order: each case opens with what the one before stored.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const UINT id = Add(Profile(c.nPoints, c.nSlope));
    // A new operator and profile for each case, so what carries over from one to the next is the
    // stored choices. The case that changes the spacing is last for that reason; placed earlier,
    // it would alter how the others open.
    CResamplingOperator op(id);
    std::string result, warning;
    std::vector<std::string> problems;
    CDialogScript script;
    c.act(script);
    script.Do([&](CDialog* d) {
      // The three texts are joined so that one comparison covers length, spacing and points, and a
      // failure shows them together.
      result = (Text(d, IDC_RS_RES_X_LENGTH) + u"|" + Text(d, IDC_RS_RES_X_SPACING) + u"|" +
                Text(d, IDC_RS_RES_X_POINTS)).ToUtf8();
      warning = Shown(d, IDC_RS_WARNING_TEXT);
      problems = DialogLooksProblems(d);
    });
    if (std::string(c.name) == "0.1 mm") script.Grab(DialogPicture("profile-resampling"));
    script.Click(IDOK);
    ASSERT_TRUE(Define(op, std::move(script)));
    // The expected text passes through SubstituteMicroSign, so that its µm is written with the
    // same character as the dialog's.
    EXPECT_EQ(result, SubstituteMicroSign(CString::FromUtf8(c.xResult)).ToUtf8());
    EXPECT_EQ(warning, c.warning);
    EXPECT_TRUE(problems.empty()) << (problems.empty() ? "" : problems[0]);
    // The count is checked in the operator after OK and again in the matrix it produces, so the
    // dialog's forecast and the real result cannot drift apart.
    EXPECT_EQ(op.m_nXSize, c.nOperatorPoints);
    ASSERT_TRUE(op.RunOperator());
    EXPECT_EQ(static_cast<CKXMatrix16*>(op.m_lstResults[0])->GetNx(), c.nOperatorPoints);
  }
}

TEST_F(ResamplingDialogs, AProfileDialogReopensWithTheStoredChoicesAndAFlatProfileCannotChangeZ) {
  const UINT id = Add(Profile(1551, 40));
  {
    CResamplingOperator op(id);
    // OK stores two choices that the blocks below rely on: the first spacing in the list, and a
    // changed Z.
    ASSERT_TRUE(Define(op, CDialogScript().Pick(IDC_RS_X_SPACING_LIST, 0).ClickBox(IDC_RS_CHANGE_Z2D).Click(IDOK)));
    EXPECT_FALSE(op.m_bKeepOriginalResolution);
  }
  {
    // A new operator: the stored spacing is selected and its result shown.
    CResamplingOperator op(id);
    int xAction = -1, zAction = -1;
    std::string points;
    // Define returns false because the script cancels. The values are therefore read inside the
    // script, from the open dialog.
    ASSERT_FALSE(Define(op, CDialogScript()
                                .Do([&](CDialog* d) {
                                  auto* dlg = static_cast<C2DResamplingDlg*>(d);
                                  // In both members 1 stands for a change and 0 for keeping the
                                  // original.
                                  xAction = dlg->m_nXAction, zAction = dlg->m_nZAction;
                                  points = Text(d, IDC_RS_RES_X_POINTS).ToUtf8();
                                })
                                .Click(IDCANCEL)));
    EXPECT_EQ(xAction, 1);
    EXPECT_EQ(zAction, 1);
    EXPECT_EQ(points, "16 points");
  }
  {
    // Nothing to pick on a flat profile's Z: the change radio is off and Z is kept.
    const UINT flat = Add(Profile(100, 0));
    // The first block left a changed Z in the stored choices, so a flat profile opens against that
    // wish and must still come out with Z kept.
    CResamplingOperator op(flat);
    // Starts as TRUE so that the step has to find the button disabled.
    BOOL changeEnabled = TRUE;
    int zAction = -1;
    ASSERT_TRUE(Define(op, CDialogScript()
                               .Do([&](CDialog* d) {
                                 changeEnabled = Enabled(d, IDC_RS_CHANGE_Z2D);
                                 zAction = static_cast<C2DResamplingDlg*>(d)->m_nZAction;
                               })
                               .Click(IDOK)));
    EXPECT_FALSE(changeEnabled);
    EXPECT_EQ(zAction, 0);
    EXPECT_TRUE(op.m_bKeepOriginalResolution);
  }
}

namespace {

// The section where the surface choices are stored. A key written here has to match the operator's
// own spelling, or the dialog would open with other values.
constexpr const char16_t* kSurfaceSection = u"Dialogs\\Resampling";

// nx x ny points at 1 µm, heights 40 x (i + j) (nSlope 0: flat).
CKXMatrix16* Surface(int nx, int ny, int nSlope = 40) {
  // Heights rise along both axes, up to 40 x (nx + ny - 2), which for 300 x 200 is 19920. With
  // nSlope 0 the surface is flat and has no Z range to resample.
  auto* m = new CKXMatrix16(nx, ny);
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) m->At(i, j) = nSlope * (i + j);
  m->SetStep(AXIS_X, 1.0);
  m->SetStep(AXIS_Y, 1.0);
  m->RecomputeZRange();
  m->SetName(u"Surface");
  return m;
}

// Prepares what the next operator reads when it opens. Keeping the original size is switched off,
// because the stored sizes would otherwise not be the ones in force. Call it before Define.
void StoreSizes(int nx, int ny, BOOL bMaintainRatio) {
  CRegistryHelpers::WriteRegistryInt(HKEY_CURRENT_USER, kSurfaceSection, u"m_bKeepOriginalSize", 0);
  ShellWriteProfileInt(kSurfaceSection, u"m_nXSize", nx);
  ShellWriteProfileInt(kSurfaceSection, u"m_nYSize", ny);
  CRegistryHelpers::WriteRegistryInt(HKEY_CURRENT_USER, kSurfaceSection, u"m_bMaintainRatio", bMaintainRatio);
}

// Reads both fields from the open dialog, so it must be called inside a script step.
std::string Sizes(CDialog* d) { return (Text(d, IDC_RS_X_SIZE) + u" x " + Text(d, IDC_RS_Y_SIZE)).ToUtf8(); }

}  // namespace

TEST_F(ResamplingDialogs, StoredSurfaceSizesOpenAsStandardOrCustom) {
  struct Case {
    int nx, ny;
    int nSizeKind;
    const char* sizes;
    const char* standard;
  };
  // Kind 0 is a standard size and 1 a custom one. 300 x 200 is custom although it is the surface's
  // own size, and the standard list then shows 256 x 256 while the two fields keep the custom
  // values.
  const Case cases[] = {{256, 256, 0, "256 x 256", "256 x 256"}, {300, 200, 1, "300 x 200", "256 x 256"},
                        {512, 512, 0, "512 x 512", "512 x 512"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sizes);
    StoreSizes(c.nx, c.ny, FALSE);
    CResamplingOperator op(Add(Surface(300, 200)));
    // -2 is no choice at all: a group of radio buttons with nothing selected gives -1 in MFC, so a
    // step that did not run can be told from that too.
    int kind = -2;
    std::string sizes, standard, points;
    ASSERT_FALSE(Define(op, CDialogScript()
                                .Do([&](CDialog* d) {
                                  kind = static_cast<CResamplingDlg*>(d)->m_nSizeKind;
                                  sizes = Sizes(d);
                                  standard = Text(d, IDC_RS_STANDARD_LIST).ToUtf8();
                                  points = (Text(d, IDC_RS_RES_X_POINTS) + u" " + Text(d, IDC_RS_RES_Y_POINTS)).ToUtf8();
                                })
                                .Click(IDCANCEL)));
    EXPECT_EQ(kind, c.nSizeKind);
    EXPECT_EQ(sizes, c.sizes);
    EXPECT_EQ(standard, c.standard);
    // The result's points must equal the stored sizes, so the source's 300 x 200 must not show
    // through in the square cases.
    EXPECT_EQ(points, std::to_string(c.nx) + " points " + std::to_string(c.ny) + " points");
  }
}

TEST_F(ResamplingDialogs, TheKeptRatioDerivesTheOtherSizeAndRefusesOnePoint) {
  // The ratio comes from 300 x 200, so typing 150 for X gives 150 x 200 / 300 = 100 for Y.
  StoreSizes(300, 200, TRUE);
  CResamplingOperator op(Add(Surface(300, 200)));
  std::string derived, refused;
  std::vector<std::string> problems;
  CMessageBoxRecorder boxes;
  CDialogScript script;
  script.Type(IDC_RS_X_SIZE, u"150").Leave(IDC_RS_X_SIZE);
  script.Do([&](CDialog* d) {
    derived = Sizes(d);
    problems = DialogLooksProblems(d);
  });
  script.Grab(DialogPicture("surface-resampling-ratio"));
  // One point is no usable size. The pair from before must come back whole, both the typed X and
  // the derived Y, and OK then hands 150 x 100 to the operator.
  script.Type(IDC_RS_X_SIZE, u"1").Leave(IDC_RS_X_SIZE);
  script.Do([&](CDialog* d) { refused = Sizes(d); });
  script.Click(IDOK);
  ASSERT_TRUE(Define(op, std::move(script)));
  EXPECT_EQ(derived, "150 x 100");
  EXPECT_EQ(refused, "150 x 100");
  EXPECT_TRUE(problems.empty()) << (problems.empty() ? "" : problems[0]);
  ASSERT_TRUE(op.RunOperator());
  const auto* result = static_cast<CKXMatrix16*>(op.m_lstResults[0]);
  EXPECT_EQ(result->GetNx(), 150);
  EXPECT_EQ(result->GetNy(), 100);
}

TEST_F(ResamplingDialogs, SurfaceSizeWarningsAndTheLargeSurfaceQuestion) {
  struct Case {
    const char16_t *x, *y;
    const char* warning;
    int nBoxes;  // the question on OK, answered No
  };
  // 2048 x 2048 is still accepted quietly; one more column brings both the warning and the
  // question on OK. A small surface is warned about but not questioned, so 15 x 17 closes at once.
  const Case cases[] = {{u"2048", u"2048", "-", 0},
                        {u"2049", u"2048", "The studiable will be very large!", 1},
                        {u"15", u"17", "The studiable will be very small!", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(CString(c.x).ToUtf8());
    // The ratio is switched off so that typing X leaves Y alone and the two sizes can be set
    // independently.
    StoreSizes(300, 200, FALSE);
    CResamplingOperator op(Add(Surface(300, 200)));
    std::string warning;
    BOOL stillOpen = FALSE;
    // The recorder answers No for the user, so the question must keep the dialog open.
    CMessageBoxRecorder boxes(IDNO);
    CDialogScript script;
    script.Type(IDC_RS_X_SIZE, c.x).Leave(IDC_RS_X_SIZE).Type(IDC_RS_Y_SIZE, c.y).Leave(IDC_RS_Y_SIZE);
    script.Do([&](CDialog* d) {
      warning = Shown(d, IDC_RS_WARNING_TEXT);
      // SendMessage returns after the command has been handled, question included, so the state of
      // the window can be read on the next line.
      d->SendMessage(WM_COMMAND, IDOK);
      // The handle is tested first, as the window may already be gone after an accepted OK.
      stillOpen = d->m_hWnd && d->IsWindowVisible();
      // After the No the dialog is still running and has to be cancelled, or the script would
      // leave it open.
      if (stillOpen) d->SendMessage(WM_COMMAND, IDCANCEL);
    });
    // The return value is left unused because it differs by case: accepted for two of them,
    // cancelled after the No.
    Define(op, std::move(script));
    EXPECT_EQ(warning, c.warning);
    EXPECT_EQ(static_cast<int>(boxes.m_boxes.size()), c.nBoxes);
    EXPECT_EQ(stillOpen, c.nBoxes == 1);
    if (c.nBoxes) {
      EXPECT_EQ(boxes.m_boxes[0].strText.ToUtf8(),
                "The surface will be very large and may slow down the program!\nDo you want to continue ?");
    }
  }
}

TEST_F(ResamplingDialogs, ASurfaceResampledBySpacingGetsTheOperatorsCountOnEveryRun) {
  // 0.107 mm at the common spacing 0.005 mm: 21 intervals, 22 points, 0.105 mm long.
  CResamplingOperator op(Add(Surface(108, 51)));
  std::string xResult;
  int shownY = 0;
  ASSERT_TRUE(Define(op, CDialogScript()
                             .Pick(IDC_RS_XY_SPACING_LIST, 0)
                             .Do([&](CDialog* d) {
                               xResult = (Text(d, IDC_RS_RES_X_LENGTH) + u"|" + Text(d, IDC_RS_RES_X_POINTS)).ToUtf8();
                               // Y is taken from the dialog and not written as a number: the test
                               // asks that the operator agree with what the user was shown.
                               shownY = static_cast<CResamplingDlg*>(d)->m_nResultY;
                             })
                             .Grab(DialogPicture("surface-resampling-spacing"))
                             .Click(IDOK)));
  EXPECT_EQ(xResult, "0.105 mm|22 points");
  EXPECT_EQ(op.m_nXSize, 22);
  EXPECT_EQ(op.m_nYSize, shownY);
  // The second run must give the same size as the first, so a run may not use the count left by
  // the one before as its new starting point.
  for (int run = 0; run < 2; ++run) {
    ASSERT_TRUE(op.RunOperator());
    const auto* result = static_cast<CKXMatrix16*>(op.m_lstResults[0]);
    EXPECT_EQ(result->GetNx(), 22);
    EXPECT_EQ(result->GetNy(), shownY);
  }
}

TEST_F(ResamplingDialogs, AFlatSurfaceCannotChangeZ) {
  // Stores a wish to change Z, so the test shows that a flat surface overrides the stored choice
  // and not merely that keeping Z is the default.
  CRegistryHelpers::WriteRegistryInt(HKEY_CURRENT_USER, kSurfaceSection, u"m_bKeepOriginalResolution", 0);
  CResamplingOperator op(Add(Surface(64, 64, 0)));
  BOOL changeEnabled = TRUE;
  ASSERT_TRUE(Define(op, CDialogScript()
                             .Do([&](CDialog* d) { changeEnabled = Enabled(d, IDC_RS_CHANGE_Z); })
                             .Click(IDOK)));
  EXPECT_FALSE(changeEnabled);
  EXPECT_TRUE(op.m_bKeepOriginalResolution);
}

TEST_F(ResamplingDialogs, TypedSizesOutsideTheirRangeAreRefusedWithTheirBox) {
  struct Case {
    const char16_t* typed;
    const char* box;
  };
  const Case cases[] = {{u"abc", "Please enter a number."},
                        {u"200000", "Please enter a number between 0 and 100000."}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.box);
    // Gives the fields a known good size, which is what a refused entry must return to.
    StoreSizes(300, 200, FALSE);
    CResamplingOperator op(Add(Surface(300, 200)));
    CMessageBoxRecorder boxes;
    std::string sizes;
    ASSERT_TRUE(Define(op, CDialogScript()
                               .Type(IDC_RS_X_SIZE, c.typed).Leave(IDC_RS_X_SIZE)
                               .Do([&](CDialog* d) { sizes = Sizes(d); })
                               .Click(IDOK)));
    // Must be an ASSERT, since the first box is read next. The number of boxes is left open; the
    // first one's text is what counts.
    ASSERT_FALSE(boxes.m_boxes.empty());
    EXPECT_EQ(boxes.m_boxes[0].strText.ToUtf8(), c.box);
    EXPECT_EQ(sizes, "300 x 200");  // the last good size back
    EXPECT_EQ(op.m_nXSize, 300);
  }
}

TEST_F(ResamplingDialogs, AStoredSpacingThatIsNotANumberKeepsTheProfilesSpacing) {
  // Keeping the original size is off, so the dialog would normally take up the stored spacing.
  CRegistryHelpers::WriteRegistryInt(HKEY_CURRENT_USER, u"Dialogs\\2DResampling", u"m_bKeepOriginalSize", 0);
  // NaN compares false with every number, so a plain test such as "spacing <= 0" would let it
  // through, and the count of points worked out from it would have no meaning.
  CRegistryHelpers::WriteUserRegistryDouble(u"Dialogs\\2DResampling", u"m_dXSpacing", std::nan(""));
  CResamplingOperator op(Add(Profile(1551, 40)));
  int xAction = -1;
  std::string points;
  ASSERT_TRUE(Define(op, CDialogScript()
                             .Do([&](CDialog* d) {
                               xAction = static_cast<C2DResamplingDlg*>(d)->m_nXAction;
                               points = Text(d, IDC_RS_RES_X_POINTS).ToUtf8();
                             })
                             .Click(IDOK)));
  // The dialog must fall back to keeping X, against the stored choice, and show the full 1551
  // points at 1 µm.
  EXPECT_EQ(xAction, 0);
  EXPECT_EQ(points, "1551 points");
}

// The surface retouch dialog run as a user runs it: brush clicks and contours applied, undone one at a
// time or all at once, the list always replaying to the working surface; the options it allows; the
// stored defaults.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "DefectErasing.h"
#include "DialogPictures.h"
#include "DialogTestKit.h"
#include "DocumentPalettes.h"
#include "KXMatrix16.h"
#include "Mask.h"
#include "OperatorHelpers.h"
#include "ProfileAccess.h"
#include "ProxyBarGraph.h"
#include "RectangularSnake.h"
#include "RegistryHelpers.h"
#include "RetouchOperators.h"
#include "RetouchSurfaceDlg.h"
#include "TestInput.h"
#include "WinApp.h"
#include "afxres.h"
#include "resource.h"
#include "ComputationContext.h"

namespace retouch_dialog_test {

constexpr const WCHAR* kSection = u"Dialogs\\RetouchSurface";

// A gentle slope with a pit (a defect) and a hole of non-measured points; steps of 1 µm.
std::unique_ptr<CKXMatrix16> PitAndHole(bool bHole = true, int nx = 60, int ny = 50) {
  auto m = std::make_unique<CKXMatrix16>(nx, ny);
  for (int y = 0; y < ny; ++y)
    for (int x = 0; x < nx; ++x) m->At(x, y) = 4 * x + 2 * y;
  // The pit is 6 by 6 points at -500, where the slope would give 60 at (10, 10) and 90 at (15,
  // 15).
  for (int y = 10; y < 16; ++y)
    for (int x = 10; x < 16; ++x) m->At(x, y) = -500;
  for (int axis : {AXIS_X, AXIS_Y, AXIS_Z}) m->SetStep(axis, 1.0);
  // Without the hole there is no mask at all, rather than a mask with every point measured.
  if (bHole) {
    m->NewMask();
    m->GetMask()->Fill(MASK_MEASURED);
    // The hole covers 36 points, x from 40 to 45 and y from 30 to 35. Only the mask changes; the
    // samples keep their slope values.
    for (int y = 30; y < 36; ++y)
      for (int x = 40; x < 46; ++x) m->GetMask()->Cell(x, y) = MASK_NOT_MEASURED;
  }
  m->RecomputeZRange();
  return m;
}

int Holes(const CKXMatrix16& m) {
  return m.GetMask() ? static_cast<int>(m.GetMask()->CountValue(MASK_NOT_MEASURED)) : 0;
}

// The counts are compared first, which keeps std::equal from reading past the end of a shorter
// second surface. Holes are compared by number, not by position.
bool SameSurface(const CKXMatrix16& a, const CKXMatrix16& b) {
  return a.GetSampleCount() == b.GetSampleCount() &&
         std::equal(a.GetSamples(), a.GetSamples() + a.GetSampleCount(), b.GetSamples()) && Holes(a) == Holes(b);
}

BOOL Enabled(CDialog* p, UINT id) { return p->GetDlgItem(static_cast<int>(id))->IsWindowEnabled(); }

class RetouchSurfaceDialog : public ::testing::Test {
 public:
  // Every test starts from the stored values a first run finds.
  void SetUp() override {
    for (const WCHAR* entry : {u"zoneSelForm", u"onlyRetouchNMP", u"zoneTreatmentType", u"takenFrom"})
      ShellWriteProfileInt(kSection, entry, 0);
    // A brush of 40 by 40 fits in the default surface of 60 by 50 points, so it is not cut down
    // when the dialog opens.
    ShellWriteProfileInt(kSection, u"brushLength", 40);
    ShellWriteProfileInt(kSection, u"brushWidth", 40);
    ShellWriteProfileInt(kSection, u"bDilateNMZone", 1);
    CRegistryHelpers::WriteRegistryString(HKEY_CURRENT_USER, kSection, u"NMZDilatationSize", CString());
  }
  // Stored choices have to be written before the dialog is run. The record stays with the fixture
  // for the checks after the run, and the source is only pointed to, so it must outlive the
  // dialog.
  std::unique_ptr<CDefectsAndNMPTreatmentDlg> Make(CKXMatrix16* source) {
    record = std::make_unique<CRetouchDialogRecord>(u"CDefectsAndNMPTreatmentDlg");
    record->m_pInput = source;
    auto dlg = std::make_unique<CDefectsAndNMPTreatmentDlg>(0, nullptr, nullptr);
    dlg->SetRecord(*record);
    return dlg;
  }
  static CDefectsAndNMPTreatmentDlg* Dlg(CDialog* p) { return static_cast<CDefectsAndNMPTreatmentDlg*>(p); }
  // A brush click at a point of the preview (fractions of its rectangle).
  static void BrushClick(CDialog* p, double fx, double fy) {
    CRect rc;
    p->GetDlgItem(IDC_RTS_PREVIEW)->GetWindowRect(&rc);
    // Mouse messages carry client coordinates, while GetWindowRect gives screen coordinates. The
    // messages go to the dialog itself, so its client area is the one that counts.
    p->ScreenToClient(&rc);
    const CPoint pt(rc.left + static_cast<int>(fx * rc.Width()), rc.top + static_cast<int>(fy * rc.Height()));
    p->SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(pt.x, pt.y));
    // The messages are sent, not posted: the dialog has handled the whole click when this function
    // returns, and the callers look at the step list straight away.
    p->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(pt.x, pt.y));
    p->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(pt.x, pt.y));
  }
  CWinApp app{u"retouch surface"};
  view_test::CDocumentPalettes palettes;
  std::unique_ptr<CRetouchDialogRecord> record;
};


// Two scripted clicks are followed by 40 random actions. After each action the step list is
// replayed on a fresh clone of the source and must give the surface that the dialog shows, so an
// undo that restores the wrong surface or drops the wrong step is caught at the action that caused
// it.
TEST_F(RetouchSurfaceDialog, EveryStepReplaysToTheWorkingSurfaceWhateverIsUndone) {
  // The whole surface, or only its non-measured points (dilated first).
  for (const bool onlyHoles : {false, true}) {
    SCOPED_TRACE(onlyHoles ? "only non-measured points" : "every point");
    ShellWriteProfileInt(kSection, u"onlyRetouchNMP", onlyHoles);
        // Keeps the pictures of the two passes under separate names.
        const std::string suffix = onlyHoles ? "-holes" : "";
    // These fractions aim at the damaged places. For the pit, 0.22 × 60 = 13.2 and 0.25 × 50 =
    // 12.5, both between 10 and 15. For the hole, 0.72 × 60 = 43.2 and 0.66 × 50 = 33, inside 40
    // to 45 and 30 to 35.
    const double firstX = onlyHoles ? 0.72 : 0.22, firstY = onlyHoles ? 0.66 : 0.25;
    auto source = PitAndHole();
    auto dlg = Make(source.get());
    // The script's steps only collect messages here; they are reported as test failures after the
    // dialog has closed.
    std::vector<std::string> problems, failures;
    int clicks = 0, applied = 0, undone = 0, cleared = 0;
    CMessageBoxRecorder boxes(IDYES);
    CDialogScript script;
    script.Do([&](CDialog* p) { problems = DialogLooksProblems(p); });
    script.Grab(DialogPicture("retouch-surface-rest" + suffix));
    script.Do([&](CDialog* p) {
      auto* d = Dlg(p);
      // The first click: the same as the kernel run directly with the step the dialog kept.
      std::unique_ptr<CKXMatrix16> before(static_cast<CKXMatrix16*>(d->GetWorkingSurface()->Clone()));
      BrushClick(p, firstX, firstY);
      // The code below takes step 0, so it must not run with an empty list.
      if (d->GetOperations().GetSize() != 1) {
        failures.push_back("the click made no step");
        return;
      }
      EraseDefects(before.get(), d->GetOperations()[0], CurrentComputationContext(), nullptr);
      if (!SameSurface(*before, *d->GetWorkingSurface())) failures.push_back("the click differs from the kernel");
      // Without this check, a click that changed neither surface would also agree with the kernel.
      if (SameSurface(*source, *d->GetWorkingSurface())) failures.push_back("the click changed nothing");
    });
    script.Do([&](CDialog* p) { BrushClick(p, 0.7, 0.6); });
    script.Grab(DialogPicture("retouch-surface-two-steps" + suffix));
    script.Do([&](CDialog* p) {
      auto* d = Dlg(p);
      // The fixed seed repeats the same sequence on each run. The standard leaves the results of
      // the distributions to the library, so the counters are only checked against lower bounds.
      std::mt19937 random(62);
      for (int i = 0; i < 40; ++i) {
        // Ten equally likely values: 0 to 4 click the brush, 5 and 6 apply a rectangle, 7 and 8
        // undo the last step, 9 undoes all of them. In 40 actions that is about 20, 8, 8 and 4.
        const int action = std::uniform_int_distribution<int>(0, 9)(random);
        if (action < 5) {
          // An applied rectangle leaves the shape on rectangle, and an undo can bring back a
          // step's shape. The brush needs the ellipse, shape 0, so it is chosen again before the
          // click.
          if (d->m_nZoneShape != 0) {
            QTestClickRadio(p, IDC_RTS_ELLIPSE);
          }
          BrushClick(p, std::uniform_real_distribution<double>(0.1, 0.9)(random),
                     std::uniform_real_distribution<double>(0.1, 0.9)(random));
          ++clicks;
        } else if (action < 7) {
          QTestClickRadio(p, IDC_RTS_RECTANGLE);
          // Action 5 fills with a plane and action 6 with the mean, so the list mixes methods as
          // well as zones.
          QTestClickRadio(p, action == 5 ? IDC_RTS_PLANE : IDC_RTS_MEAN);
          p->SendMessage(WM_COMMAND, IDC_RTS_APPLY);
          ++applied;
        } else if (action < 9) {
          // The command goes straight to the dialog, so it arrives even while the button is
          // disabled. An undo with an empty list is therefore exercised too, and it counts in
          // undone.
          p->SendMessage(WM_COMMAND, IDC_RTS_CANCEL_LAST);
          ++undone;
        } else {
          p->SendMessage(WM_COMMAND, IDC_RTS_CANCEL_ALL);
          ++cleared;
        }
        CDefectsAndNMPOpArray steps;
        // The replay gets copies and a new clone each time, so an earlier round cannot affect a
        // later one. The copies are deleted before the result is judged, which uses only the
        // return value and the surfaces.
        AppendRetouchStepCopies(d->GetOperations(), steps);
        std::unique_ptr<CKXMatrix16> replay(static_cast<CKXMatrix16*>(source->Clone()));
        const int r = ApplyDefectsNMPOperations(IDS_PROGRESS_RETOUCHING, CProxyBarGraph(nullptr), steps, replay.get());
        DeleteAllObjects(steps);
        if (r != 1 || !SameSurface(*replay, *d->GetWorkingSurface()))
          failures.push_back("action " + std::to_string(i) + " (" + std::to_string(action) + ", " +
                             std::to_string(d->GetOperations().GetSize()) + " steps) leaves a surface the list does not give");
        // OK and both cancel buttons are enabled exactly when the list holds a step. After
        // cancelling all, for example, the three must be disabled together.
        const BOOL any = d->GetOperations().GetSize() > 0;
        if (Enabled(p, IDOK) != any || Enabled(p, IDC_RTS_CANCEL_LAST) != any || Enabled(p, IDC_RTS_CANCEL_ALL) != any)
          failures.push_back("action " + std::to_string(i) + ": OK and the cancel buttons do not follow the list");
      }
    });
    script.Do([&](CDialog* p) {
      // The random actions may end with an empty list, and OK is then disabled. One more click
      // gives the script a step to accept.
      if (Dlg(p)->GetOperations().GetSize() == 0) BrushClick(p, 0.5, 0.5);
    });
    script.Click(IDOK);
    ASSERT_EQ(RunScripted(*dlg, script), IDOK);
    for (const std::string& s : problems) ADD_FAILURE() << s;
    for (const std::string& s : failures) ADD_FAILURE() << s;
    // These bounds show that the random run really reached the four kinds of action.
    EXPECT_GT(clicks, 5);
    EXPECT_GT(applied, 3);
    EXPECT_GT(undone, 3);
    EXPECT_GT(cleared, 0);
    // The operator receives the steps and the working surface.
    const int nSteps = static_cast<int>(dlg->GetOperations().GetSize());
    // The dialog object outlives its window, so its steps and working surface can still be read
    // after the run.
    dlg->GetRecord(*record);
    EXPECT_EQ(record->m_Operations.GetSize(), nSteps);
    ASSERT_EQ(record->m_PreviewResults.GetSize(), 1);
    EXPECT_TRUE(SameSurface(*static_cast<CKXMatrix16*>(record->m_PreviewResults[0]), *dlg->GetWorkingSurface()));
    DeleteAllObjects(record->m_PreviewResults);
  }
}

TEST_F(RetouchSurfaceDialog, TheOptionsFollowTheSurfaceAndTheChoices) {
  struct Case {
    const char* name;
    bool hole;
    // Expected both for the enabled state and for the check mark: the stored choice is 1 in both
    // cases, but it is only taken over when the surface has non-measured points.
    BOOL onlyEnabled;
  };
  for (const Case& c : {Case{"with a hole", true, TRUE}, Case{"without holes", false, FALSE}}) {
    SCOPED_TRACE(c.name);
    ShellWriteProfileInt(kSection, u"onlyRetouchNMP", 1);
    ShellWriteProfileInt(kSection, u"takenFrom", 0);
    ShellWriteProfileInt(kSection, u"zoneTreatmentType", DEFECTS_MAXIMUM);
    auto source = PitAndHole(c.hole);
    auto dlg = Make(source.get());
    // The value -1 is neither TRUE nor FALSE, so these two fail if the first script step does not
    // run.
    BOOL onlyEnabled = -1, onlyChecked = -1, outlineAfterPlane = TRUE, inside = FALSE;
    BOOL applyEmptyContour = TRUE, applyRectangle = FALSE, brushEdits = TRUE;
    CDialogScript script;
    script.Do([&](CDialog* p) {
      onlyEnabled = Enabled(p, IDC_RTS_ONLY_NMP);
      onlyChecked = p->IsDlgButtonChecked(IDC_RTS_ONLY_NMP);
    });
    // Choosing the plane selects the inside as the reference and disables the outline.
    script.ClickRadio(IDC_RTS_PLANE).Do([&](CDialog* p) {
      outlineAfterPlane = Enabled(p, IDC_RTS_OUTLINE);
      inside = p->IsDlgButtonChecked(IDC_RTS_INSIDE);
    });
    // A free contour has no points until the user draws it, so there is nothing to apply yet.
    script.ClickRadio(IDC_RTS_FREE).Do([&](CDialog* p) { applyEmptyContour = Enabled(p, IDC_RTS_APPLY); });
    // The rectangle is there as soon as it is chosen, so Apply is enabled at once. The brush size
    // has no use with this shape and its field is disabled.
    script.ClickRadio(IDC_RTS_RECTANGLE).Do([&](CDialog* p) {
      applyRectangle = Enabled(p, IDC_RTS_APPLY);
      brushEdits = Enabled(p, IDC_RTS_BRUSH_WIDTH);
    });
    script.Click(IDCANCEL);
    EXPECT_EQ(RunScripted(*dlg, script), IDCANCEL);
    EXPECT_EQ(onlyEnabled, c.onlyEnabled);
    EXPECT_EQ(onlyChecked, c.onlyEnabled);
    EXPECT_FALSE(outlineAfterPlane);
    EXPECT_TRUE(inside);
    EXPECT_FALSE(applyEmptyContour);
    EXPECT_TRUE(applyRectangle);
    EXPECT_FALSE(brushEdits);
  }
}

// Undoing the only step shows the source again with that step's options and zone.
TEST_F(RetouchSurfaceDialog, CancellingTheLastStepBringsBackItsOptions) {
  ShellWriteProfileInt(kSection, u"zoneSelForm", 1);
  ShellWriteProfileInt(kSection, u"zoneTreatmentType", DEFECTS_SMOOTH);
  auto source = PitAndHole();
  auto dlg = Make(source.get());
  bool sourceShown = false;
  int method = -1, shape = -1;
  BOOL ok = TRUE;
  CDialogScript script;
  // The only step: a plane over the rectangle that the stored shape 1 selects.
  script.ClickRadio(IDC_RTS_PLANE).Click(IDC_RTS_APPLY);
  // Both choices are moved away from the step's own, so the plane and the rectangle expected below
  // can only come back from the undone step.
  script.ClickRadio(IDC_RTS_SMOOTH).ClickRadio(IDC_RTS_ELLIPSE);
  script.Click(IDC_RTS_CANCEL_LAST).Do([&](CDialog* p) {
    auto* d = Dlg(p);
    sourceShown = SameSurface(*d->GetWorkingSurface(), *source);
    method = d->m_nFillMethod;
    shape = d->m_nZoneShape;
    ok = Enabled(p, IDOK);
  });
  script.Click(IDCANCEL);
  EXPECT_EQ(RunScripted(*dlg, script), IDCANCEL);
  EXPECT_TRUE(sourceShown);
  EXPECT_EQ(method, DEFECTS_LINE_OR_PLANE);
  EXPECT_EQ(shape, 1);
  // The list is empty again, so there is nothing to accept and the script has to leave with
  // Cancel.
  EXPECT_FALSE(ok);
}

TEST_F(RetouchSurfaceDialog, StoredDefaultsAreBoundedAndComeBackAfterOK) {
  // Steps of 1 µm: the distance lies between 1 and 10 µm.
  struct Case {
    const char* name;
    CString stored;  // "NMZDilatationSize"
    const char* shown;
  };
  // The stored distance is in millimetres and the shown one in µm, so 0.004 appears as 4. A value
  // out of range lands 5 % inside the bound it crossed: 0.5 mm is 500 µm, above 10, and gives 10 ×
  // 0.95 = 9.5; 0.0001 mm is 0.1 µm, below 1, and gives 1 × 1.05 = 1.05. Zero, a missing value and
  // text in another format give 2.
  const Case cases[] = {
      {"none", u"", "2"},
      {"zero", EncodeRegistryDouble(0.0), "2"},
      {"above the maximum", EncodeRegistryDouble(0.5), "9.5"},
      {"below the minimum", EncodeRegistryDouble(0.0001), "1.05"},
      {"inside", EncodeRegistryDouble(0.004), "4"},
      {"not sixteen digits", u"0.004", "2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CRegistryHelpers::WriteRegistryString(HKEY_CURRENT_USER, kSection, u"NMZDilatationSize", c.stored);
    // The stored length goes to the width field and the stored width to the height field. 800 is
    // cut to the 60 points of a line, and 1 is raised to the minimum of 5.
    ShellWriteProfileInt(kSection, u"brushLength", 800);
    ShellWriteProfileInt(kSection, u"brushWidth", 1);
    ShellWriteProfileInt(kSection, u"zoneSelForm", 0);
    // No fill method has the number 9, and the dialog must fall back to method 0.
    ShellWriteProfileInt(kSection, u"zoneTreatmentType", 9);
    auto source = PitAndHole();
    auto dlg = Make(source.get());
    CString distance, width, height;
    int method = -1;
    CDialogScript script;
    // The fields are read before the click. The click is there because OK is disabled until the
    // list holds a step.
    script.Do([&](CDialog* p) {
      p->GetDlgItemText(IDC_RTS_DILATION, distance);
      p->GetDlgItemText(IDC_RTS_BRUSH_WIDTH, width);
      p->GetDlgItemText(IDC_RTS_BRUSH_HEIGHT, height);
      method = Dlg(p)->m_nFillMethod;
      BrushClick(p, 0.5, 0.5);
    });
    script.Click(IDOK);
    ASSERT_EQ(RunScripted(*dlg, script), IDOK);
    EXPECT_EQ(distance.ToUtf8(), c.shown);
    // The brush is bounded by the surface's points and lines.
    EXPECT_EQ(width.ToUtf8(), "60");
    EXPECT_EQ(height.ToUtf8(), "5");
    EXPECT_EQ(method, 0);
    // OK stores what was shown, the distance in millimetres as 16 hexadecimal digits.
    EXPECT_NEAR(ReadOperatorDouble(kSection, u"NMZDilatationSize", -1.0) * 1000.0, std::stod(c.shown), 1e-9);
    EXPECT_EQ(ShellGetProfileInt(kSection, u"brushLength", 0), 60u);
    EXPECT_EQ(ShellGetProfileInt(kSection, u"brushWidth", 0), 5u);
    // The default of 9 is also the bad value stored above, so this passes only if OK replaced it.
    EXPECT_EQ(ShellGetProfileInt(kSection, u"zoneTreatmentType", 9), 0u);
  }
}

// The value is checked when the field loses the focus, not while it is typed. A refused value
// shows one message and leaves the former width in place.
TEST_F(RetouchSurfaceDialog, ABrushWidthBelowFiveIsRefused) {
  ShellWriteProfileInt(kSection, u"zoneSelForm", 0);
  // This entry supplies m_nBrushWidth, so 40 is the value that must survive the refusal.
  ShellWriteProfileInt(kSection, u"brushLength", 40);
  auto source = PitAndHole();
  auto dlg = Make(source.get());
  CMessageBoxRecorder boxes;
  int width = 0;
  CDialogScript script;
  script.Type(IDC_RTS_BRUSH_WIDTH, u"4").Leave(IDC_RTS_BRUSH_WIDTH).Do([&](CDialog* p) { width = Dlg(p)->m_nBrushWidth; });
  script.Click(IDCANCEL);
  RunScripted(*dlg, script);
  // Stops the test before the next line takes box 0 of an empty list.
  ASSERT_EQ(boxes.m_boxes.size(), 1u);
  // The upper limit of 60 is the number of points in a line of this surface.
  EXPECT_EQ(boxes.m_boxes[0].strText.ToUtf8(), "Please enter an integer between 5 and 60.");
  EXPECT_EQ(width, 40);
}

// Reopened on an operator's steps: the preview is the operator's replay, the controls show the last
// step and the stored choices are not read.
TEST_F(RetouchSurfaceDialog, ReopeningShowsTheReplayAndTheLastStep) {
  // The stored shape and method both differ from the step's, so reading them by mistake would fail
  // the checks on shape and method.
  ShellWriteProfileInt(kSection, u"zoneSelForm", 2);
  ShellWriteProfileInt(kSection, u"zoneTreatmentType", DEFECTS_MINIMUM);
  auto source = PitAndHole();
  auto* step = new CArchivedDefectsNMPOperation;
  step->m_nKind = RETOUCH_STEP_REGION;
  step->m_nAreaType = 1;
  const RECT limits{0, 0, 200, 200};
  auto* rectangle = new CRectangularSnake(&limits, 1, 0, 1, 1, CRealPoint(0, 0));
  const CRealPoint corners[2] = {CRealPoint(0.1, 0.1), CRealPoint(0.4, 0.4)};
  rectangle->SetRealPoints(corners);
  // From here the step owns the rectangle, so it must not be deleted separately.
  step->m_pSnake.reset(rectangle);
  step->m_nMethod = DEFECTS_LINE_OR_PLANE;
  step->m_nReferenceSource = DEFECTS_REFERENCE_WHOLE;
  // Called after the zone, method and reference are set, and before the step is handed to
  // EraseDefects.
  step->PrepareForKernel();
  auto replayed = std::unique_ptr<CKXMatrix16>(static_cast<CKXMatrix16*>(source->Clone()));
  ASSERT_EQ(EraseDefects(replayed.get(), step, CurrentComputationContext(), nullptr), 1);
  // A second copy is needed for the comparison, because the replayed surface itself is moved into
  // the record below.
  auto expected = std::unique_ptr<CKXMatrix16>(static_cast<CKXMatrix16*>(replayed->Clone()));
  record = std::make_unique<CRetouchDialogRecord>(u"CDefectsAndNMPTreatmentDlg");
  record->m_pInput = source.get();
  record->m_pPreview = std::move(replayed);
  record->m_Operations.Add(step);
  // Built by hand, since Make would start a new record without the step and the preview.
  CDefectsAndNMPTreatmentDlg dlg(0, nullptr, nullptr);
  dlg.SetRecord(*record);
  int shape = -1, method = -1, taken = -1;
  bool shown = false;
  BOOL ok = FALSE;
  CDialogScript script;
  script.Do([&](CDialog* p) {
    auto* d = Dlg(p);
    shape = d->m_nZoneShape;
    method = d->m_nFillMethod;
    taken = d->m_nTakenFrom;
    // The second half makes sure that the step changed the surface; otherwise a dialog showing the
    // plain source would pass.
    shown = SameSurface(*d->GetWorkingSurface(), *expected) && !SameSurface(*expected, *source);
    ok = Enabled(p, IDOK);
  });
  script.Click(IDCANCEL);
  EXPECT_EQ(RunScripted(dlg, script), IDCANCEL);
  EXPECT_EQ(shape, 1);
  EXPECT_EQ(method, DEFECTS_LINE_OR_PLANE);
  EXPECT_EQ(taken, DEFECTS_REFERENCE_WHOLE);
  EXPECT_TRUE(shown);
  // The list already holds the operator's step, so OK is enabled before the user does anything.
  EXPECT_TRUE(ok);
}

}  // namespace retouch_dialog_test

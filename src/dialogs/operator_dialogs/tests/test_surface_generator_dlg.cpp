// The generator's dialog run as a user runs it: the sizes it refuses with its own warnings, the forms a
// profile cannot take, and the controls each form enables.
#include <gtest/gtest.h>

#include <string>

#include "Controls.h"
#include "DialogPictures.h"
#include "DialogTestKit.h"
#include "MessageBoxes.h"
#include "SurfaceGeneratorDlg.h"
#include "WinApp.h"
#include "afxres.h"
#include "resource.h"

TEST(SurfaceGeneratorDialog, SizesOutsideTheLimitsAreRefusedWithTheirWarning) {
  CWinApp app{u"generator sizes"};
  struct Case {
    int nStudiable, nLines, nPoints;
    const char16_t* box;  // null: accepted
  };
  // The cases sit on both sides of each limit: 2048 passes and 2049 does not, 4 lines pass and 3
  // do not. A profile needs 128 points, and the 2048 limit does not apply to it, as 100000 points
  // pass.
  const Case cases[] = {
      {0, 2048, 2048, nullptr},
      {0, 2049, 2048, u"La surface doit avoir moins de 2048 lignes et/ou moins de 2048 points !"},
      {0, 2048, 2049, u"La surface doit avoir moins de 2048 lignes et/ou moins de 2048 points !"},
      {0, 4, 4, nullptr},
      {0, 3, 4, u"La surface doit avoir au moins 4 lignes de 4 points !"},
      {1, 1, 127, u"Le profil doit avoir au moins 128 points !"},
      {1, 1, 100000, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.nLines) + " x " + std::to_string(c.nPoints));
    CSurfaceGeneratorDlg dlg(nullptr);
    dlg.m_p = TSurfaceGeneratorParameters();
    dlg.m_p.m_nStudiable = c.nStudiable;
    // A form that a profile may keep too, so that only the sizes decide the outcome.
    dlg.m_p.m_nForm = 1;
    dlg.m_p.m_nNbLines = c.nLines;
    dlg.m_p.m_nNbPoints = c.nPoints;
    // Made anew for each case, so the count below covers this case alone.
    CMessageBoxRecorder boxes;
    CDialogScript script;
    // A refused OK leaves the dialog open and Cancel then ends it; an accepted OK ends it first.
    // The returned code therefore tells which happened.
    script.Click(IDOK).Click(IDCANCEL);
    EXPECT_EQ(RunScripted(dlg, script), c.box ? IDCANCEL : IDOK);
    // Must be an ASSERT, because the next block reads the first box.
    ASSERT_EQ(boxes.m_boxes.size(), c.box ? 1u : 0u);
    if (c.box) {
      EXPECT_EQ(boxes.m_boxes[0].strText, CString(c.box));
      EXPECT_TRUE(boxes.m_boxes[0].nType & MB_ICONWARNING);
    }
  }
}

TEST(SurfaceGeneratorDialog, AProfileReplacesTheSurfaceFormsAndEachFormEnablesItsNumbers) {
  CWinApp app{u"generator forms"};
  struct Case {
    const char* name;
    int nForm;
    UINT nClickForm;  // then chosen (0: none)
    bool bProfile;    // then "profile" clicked
    int nFormAfter, nLinesAfter;
    // One digit per control, 1 when enabled, in the order of the ids read below. "1100011" for the
    // rectangle means period, cyclic ratio, circular sinus and Y length are on, the other three
    // off.
    const char* enabled;  // period, cyclic ratio, radius, geometric error, hole X, circular sinus, Y length
  };
  // Forms 0, 10 and 11 fall back to form 1 when a profile is chosen, while form 5 is kept; in all
  // four the lines drop to 1. The surface cases keep the 256 lines they start with, which the test
  // does not set.
  const Case cases[] = {
      {"circular sinus to profile", 0, 0, true, 1, 1, "1000000"},
      {"BCR to profile", 10, 0, true, 1, 1, "0000000"},  // the form's controls stay as they were
      {"sinus X + Y to profile", 11, 0, true, 1, 1, "1000000"},
      {"sphere stays", 5, 0, true, 5, 1, "0010000"},
      {"rectangle", 0, IDC_GEN_RECTANGLE_X, false, 2, 256, "1100011"},
      {"slope", 0, IDC_GEN_SLOPE_X, false, 4, 256, "0001011"},
      {"volume", 0, IDC_GEN_PYRAMIDAL_VOLUME, false, 13, 256, "0000111"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CSurfaceGeneratorDlg dlg(nullptr);
    dlg.m_p = TSurfaceGeneratorParameters();
    dlg.m_p.m_nForm = c.nForm;
    dlg.m_p.m_bGeometricError = TRUE;  // cleared by any form but the slope
    std::string enabled;
    BOOL geometric = TRUE;
    std::vector<std::string> problems;
    CDialogScript script;
    script.Do([&](CDialog* p) { problems = DialogLooksProblems(p); });
    if (c.nClickForm) script.Click(c.nClickForm);
    if (c.bProfile) script.Click(IDC_GEN_PROFILE);
    // Read before OK, while the controls still exist.
    script.Do([&](CDialog* p) {
      for (UINT id : {IDC_GEN_PERIOD, IDC_GEN_CYCLIC_RATIO, IDC_GEN_RADIUS, IDC_GEN_GEOMETRIC_ERROR, IDC_GEN_HOLE_X,
                      IDC_GEN_CIRCULAR_SINUS, IDC_GEN_Y_LENGTH})
        enabled += p->GetDlgItem(id)->IsWindowEnabled() ? '1' : '0';
      geometric = static_cast<CButton*>(p->GetDlgItem(IDC_GEN_GEOMETRIC_ERROR))->GetCheck();
    });
    if (c.nClickForm == IDC_GEN_PYRAMIDAL_VOLUME) script.Grab(DialogPicture("surface-generator-surface"));
    if (c.nForm == 5) script.Grab(DialogPicture("surface-generator-profile"));
    script.Click(IDOK);
    EXPECT_EQ(RunScripted(dlg, script), IDOK);
    EXPECT_TRUE(problems.empty()) << (problems.empty() ? "" : problems[0]);
    EXPECT_EQ(enabled, c.enabled);
    EXPECT_EQ(dlg.m_p.m_nForm, c.nFormAfter);
    EXPECT_EQ(dlg.m_p.m_nNbLines, c.nLinesAfter);
    // Holds for the slope too, although it enables the box: that case starts on form 0.
    EXPECT_FALSE(geometric);
  }
  // Back to a surface: 64 lines.
  CSurfaceGeneratorDlg dlg(nullptr);
  dlg.m_p = TSurfaceGeneratorParameters();
  dlg.m_p.m_nStudiable = 1;
  dlg.m_p.m_nNbLines = 1;
  EXPECT_EQ(RunScripted(dlg, CDialogScript().Click(IDC_GEN_SURFACE).Click(IDOK)), IDOK);
  // A surface needs at least 4 lines, so the single line of the profile could not stay; with 64
  // the OK is accepted.
  EXPECT_EQ(dlg.m_p.m_nNbLines, 64);
}

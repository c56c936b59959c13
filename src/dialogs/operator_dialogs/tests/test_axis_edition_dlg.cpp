// The axes edition dialog run as a user runs it: a typed length gives the spacing over the axis's
// intervals and the reverse; a length or spacing that is not above 0 is refused, and an axis of one
// value takes no length; units of the other unit system disable OK with the warning; names and units
// are cut to their lengths.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "AxisEditionDlg.h"
#include "DialogItemText.h"
#include "DialogPictures.h"
#include "DialogTestKit.h"
#include "KXMatrix16.h"
#include "MessageBoxes.h"
#include "StudiableAccess.h"
#include "WinApp.h"
#include "afxres.h"
#include "resource.h"

namespace {

// nx x ny points 0.02 mm apart, heights 0..nz - 1 nm (nz 1: flat).
std::unique_ptr<CKXMatrix16> MakeAxes(int nx, int ny, int nz) {
  auto m = std::make_unique<CKXMatrix16>(nx, ny);
  // With nz 1 every remainder is 0 and the surface is flat; nz 50 on a row of 200 points gives
  // heights 0 to 49.
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) m->At(i, j) = (i + j) % nz;
  for (SHORT axis : {AXIS_X, AXIS_Y}) {
    m->SetStepUnit(axis, u"mm");
    m->SetLengthUnit(axis, u"mm");
    m->SetUnitRatio(axis, 1.0);
    m->SetStep(axis, 0.02);
  }
  m->SetStepUnit(AXIS_Z, u"nm");
  m->SetLengthUnit(AXIS_Z, u"nm");
  m->SetUnitRatio(AXIS_Z, 1.0);
  m->SetStep(AXIS_Z, 1.0);
  // Needed once the points are written, since Fill takes the Z length from the minimum and
  // maximum.
  m->RecomputeZRange();
  return m;
}

// The record as the operator fills it from the studiable.
void Fill(CAxisEditionDialogRecord& r, const CKXMatrix16& m) {
  // The two arrays run in parallel: index a picks the same axis in both, and index 2 is Z.
  TAxisEdition* records[3] = {&r.m_XAxis, &r.m_YAxis, &r.m_ZAxis};
  const SHORT axes[3] = {AXIS_X, AXIS_Y, AXIS_Z};
  for (int a = 0; a < 3; ++a) {
    // n counts intervals, not points: 1001 points make 1000 intervals, and 1000 x 0.02 mm gives a
    // length of 20 mm. Z has no point count, so its height range is used, which is 0 on a flat
    // surface.
    const double n = a == 2 ? m.GetZMax() - m.GetZMin() : (a == 0 ? m.GetNx() : m.GetNy()) - 1.0;
    records[a]->m_dNewSpacing = StudiableGetStepInLengthUnits(&m, axes[a]);
    records[a]->m_dNewLength = n * records[a]->m_dNewSpacing;
    records[a]->m_sNewUnit = StudiableGetLengthUnit(&m, axes[a]);
    records[a]->m_sNewName = StudiableGetAxisName(&m, axes[a]);
  }
}

}  // namespace

// Each row opens a fresh dialog on the same surface, types one value into one edit and compares
// both edits, the number of message boxes and the flags of the record.
TEST(AxisEditionDialog, ALengthGivesTheSpacingAndNothingNotAbovezeroIsTaken) {
  CWinApp app{u"axes edition values"};
  auto surface = MakeAxes(1001, 5, 1);  // a flat Z axis
  struct Case {
    const char* name;
    int nAxis;  // picked in the axis list
    UINT nEdit;
    const char16_t* typed;
    const char16_t* length;  // the edits afterwards
    const char16_t* spacing;
    size_t nBoxes;
    BOOL bLengthFixed, bSpacingFixed;
  };
  // On X, 10 / 1000 intervals gives 0.01 and 0.5 x 1000 gives 500. Refused values bring one box
  // and the former pair back: 20 and 0.02 on X, 4 x 0.02 = 0.08 on the five points of Y. On the
  // flat Z the length stays 0 whatever the spacing, because 0 intervals x 3 is 0, and neither Z
  // row brings a box.
  const Case cases[] = {
      {"length 10 on 1001 points", 0, IDC_AX_LENGTH, u"10", u"10", u"0.01", 0, TRUE, FALSE},
      {"spacing 0.5", 0, IDC_AX_SPACING, u"0.5", u"500", u"0.5", 0, FALSE, TRUE},
      {"length 0", 0, IDC_AX_LENGTH, u"0", u"20", u"0.02", 1, FALSE, FALSE},
      {"spacing 0", 1, IDC_AX_SPACING, u"0", u"0.08", u"0.02", 1, FALSE, FALSE},
      {"negative length", 0, IDC_AX_LENGTH, u"-4", u"20", u"0.02", 1, FALSE, FALSE},
      {"a length on a flat Z axis", 2, IDC_AX_LENGTH, u"5", u"0", u"1", 0, FALSE, FALSE},
      {"a spacing on a flat Z axis", 2, IDC_AX_SPACING, u"3", u"0", u"3", 0, FALSE, TRUE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CAxisEditionDialogRecord record;
    record.m_pInput = surface.get();
    Fill(record, *surface);
    CAxisEditionDlg dlg(0, nullptr, nullptr);
    dlg.SetRecord(record);
    CMessageBoxRecorder boxes;
    CString length, spacing, modified;
    BOOL lengthEnabled = TRUE;
    std::vector<std::string> problems;
    CDialogScript script;
    script.Do([&](CDialog* p) { problems = DialogLooksProblems(p); });
    script.Pick(IDC_AX_AXIS, c.nAxis);
    // Read after the axis is picked and before anything is typed, because the state of the length
    // edit depends on the axis: it is expected to be disabled for the flat Z only.
    script.Do([&](CDialog* p) { lengthEnabled = p->GetDlgItem(IDC_AX_LENGTH)->IsWindowEnabled(); });
    script.Type(c.nEdit, c.typed).Leave(c.nEdit);
    script.Do([&](CDialog* p) {
      length = DialogItemText(p, IDC_AX_LENGTH);
      spacing = DialogItemText(p, IDC_AX_SPACING);
      modified = DialogItemText(p, IDC_AX_MOD_X_LENGTH);
    });
    // Only the first row meets all three conditions, so the picture is taken once and not
    // overwritten by later rows.
    if (c.nBoxes == 0 && c.nAxis == 0 && c.nEdit == IDC_AX_LENGTH) script.Grab(DialogPicture("axes-edition"));
    script.Click(IDOK);
    // OK is expected to close the dialog in every row, also after a refused entry, since the edits
    // then hold valid values again.
    EXPECT_EQ(RunScripted(dlg, script), IDOK);
    EXPECT_TRUE(problems.empty()) << (problems.empty() ? "" : problems[0]);
    EXPECT_EQ(length, CString(c.length));
    EXPECT_EQ(spacing, CString(c.spacing));
    EXPECT_EQ(boxes.m_boxes.size(), c.nBoxes);
    EXPECT_EQ(lengthEnabled, c.nAxis == 2 ? FALSE : TRUE);
    dlg.GetRecord(record);
    const TAxisEdition& r = c.nAxis == 0 ? record.m_XAxis : c.nAxis == 1 ? record.m_YAxis : record.m_ZAxis;
    // At most one of the two flags is set: the one of the quantity the user typed, not of the one
    // derived from it. A refused entry sets neither.
    EXPECT_EQ(r.m_bLengthModified, c.bLengthFixed);
    EXPECT_EQ(r.m_bSpacingModified, c.bSpacingFixed);
    EXPECT_GT(r.m_dNewSpacing, 0.0);
    // The text joins the new X length and its unit, so it is checked only where a length on X was
    // accepted.
    if (c.nAxis == 0 && c.bLengthFixed) EXPECT_EQ(modified, CString(u"10 mm"));
  }
}

TEST(AxisEditionDialog, UnitsOfTheOtherSystemDisableOkAndTextsAreCut) {
  CWinApp app{u"axes edition units"};
  // A single row of points has no Y extent, which is why the axis list is expected to hold two
  // entries instead of three.
  auto profile = MakeAxes(200, 1, 50);
  CAxisEditionDialogRecord record;
  record.m_pInput = profile.get();
  Fill(record, *profile);
  CAxisEditionDlg dlg(0, nullptr, nullptr);
  dlg.SetRecord(record);
  int axes = 0;
  // Each flag starts at the opposite of what is expected, so a script step that did not run makes
  // the test fail.
  BOOL okBefore = FALSE, okAfter = TRUE, warningShown = FALSE;
  CString custom, labels;
  CDialogScript script;
  script.Do([&](CDialog* p) {
    axes = static_cast<CComboBox*>(p->GetDlgItem(IDC_AX_AXIS))->GetCount();
    okBefore = p->GetDlgItem(IDOK)->IsWindowEnabled();
  });
  // 13 characters counting the space; the name is expected back with 12, without its last letter.
  script.Type(IDC_AX_NAME, u"Thirteen char").Leave(IDC_AX_NAME);
  script.Pick(IDC_AX_FAMILY, 6);  // "Custom"
  // The axes are in mm, so inches belong to the other unit system: this is the entry that should
  // disable OK and show the warning.
  script.Type(IDC_AX_CUSTOM_UNIT, u"in");
  script.Do([&](CDialog* p) {
    okAfter = p->GetDlgItem(IDOK)->IsWindowEnabled();
    warningShown = p->GetDlgItem(IDC_AX_WARNING_TEXT)->IsWindowVisible();
  });
  script.Grab(DialogPicture("axes-edition-custom-unit"));
  // 11 letters, of which 10 are kept. It also replaces the inches, without which the click on OK
  // below could not end the dialog with IDOK.
  script.Type(IDC_AX_CUSTOM_UNIT, u"elevenchars");
  script.Do([&](CDialog* p) {
    custom = DialogItemText(p, IDC_AX_CUSTOM_UNIT);
    // Both labels are read to show that the cut unit, not the typed one, reaches the rest of the
    // dialog.
    labels = DialogItemText(p, IDC_AX_LENGTH_UNIT) + u"|" + DialogItemText(p, IDC_AX_MOD_X_UNIT);
  });
  script.Click(IDOK);
  EXPECT_EQ(RunScripted(dlg, script), IDOK);
  EXPECT_EQ(axes, 2);  // X and Z
  EXPECT_TRUE(okBefore);
  EXPECT_FALSE(okAfter);
  EXPECT_TRUE(warningShown);
  EXPECT_EQ(custom, CString(u"elevenchar"));
  EXPECT_EQ(labels, CString(u"elevenchar|elevenchar"));
  dlg.GetRecord(record);
  EXPECT_EQ(record.m_XAxis.m_sNewName, CString(u"Thirteen cha"));
  EXPECT_TRUE(record.m_XAxis.m_bNameModified);
  EXPECT_EQ(record.m_XAxis.m_sNewUnit, CString(u"elevenchar"));
  EXPECT_TRUE(record.m_XAxis.m_bUnitModified);
}

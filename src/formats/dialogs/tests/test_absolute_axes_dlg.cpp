// "Absolute axes" run as a user runs it: the offsets and units of the shown matrix, the plane's one
// flag, a profile without a Y axis, a series whose members only take the flags, read-only offsets left
// as they were, Cancel changing nothing.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "AbsoluteAxisManagementDlg.h"
#include "DialogPictures.h"
#include "DialogTestKit.h"
#include "KXMatrix16.h"
#include "KXMatrix16Series.h"
#include "resource.h"
#include "settings_looks.h"

namespace {

// Six columns by ny rows, so ny = 1 gives a profile. The offsets are in the length units set just
// above them: X and Y in mm, Z in µm. The samples are not filled, as the tests below look at axes
// and flags alone.
std::unique_ptr<CKXMatrix16> Matrix(int ny, double xOffset, double yOffset, double zOffset) {
  auto m = std::make_unique<CKXMatrix16>(6, ny);
  m->SetLengthUnit(AXIS_X, u"mm");
  m->SetLengthUnit(AXIS_Y, u"mm");
  m->SetLengthUnit(AXIS_Z, u"\u00B5m");
  m->SetAxisOffset(AXIS_X, xOffset);
  m->SetAxisOffset(AXIS_Y, yOffset);
  m->SetAxisOffset(AXIS_Z, zOffset);
  return m;
}

// Text as UTF-8, so that "µm" can be compared with a narrow literal.
std::string Text(CDialog* p, UINT id) {
  CString s;
  p->GetDlgItemText(id, s);
  return s.ToUtf8();
}

bool Enabled(CDialog* p, UINT id) { return p->GetDlgItem(id)->IsWindowEnabled() != FALSE; }

}  // namespace

// The steps queued in the script run inside RunScripted, while the dialog is open. The locals they
// capture by reference therefore have to be checked after that call. Each row gets a new matrix
// and dialog, so no flag carries over from one row to the next.
TEST(AbsoluteAxisManagementDlg, ShowsTheAxesAndWritesTheTickedFlags) {
  struct Row {
    const char* name;
    int ny;                 // 1: a profile
    BOOL editable;
    UINT ticked;            // box clicked, 0 none
    const char16_t* typedX; // typed into the X offset, null none
    bool ok;
    const char* shownY;     // the Y offset's text as shown
    const char* shownYUnit;
    bool yEnabled, offsetsEnabled;
    BOOL xBack, yBack, zBack;
    // These are the matrix's values, not the shown ones: the profile shows "0" for Y, yet its
    // matrix must still hold 0.75 after OK.
    double xOffsetBack, yOffsetBack;
    const char* picture;
  } rows[] = {
      {"a surface: the Y box alone makes the plane absolute", 4, TRUE, IDC_AAX_Y_ABSOLUTE, u"2.5", true, "0.75", "mm", true,
       true, TRUE, TRUE, FALSE, 2.5, 0.75, "absolute-axes"},
      {"a profile: no Y axis, Y follows the X box", 1, TRUE, IDC_AAX_X_ABSOLUTE, nullptr, true, "0", "", false, true, TRUE,
       TRUE, FALSE, 1.25, 0.75, nullptr},
      {"read-only offsets stay as they were", 4, FALSE, IDC_AAX_Z_ABSOLUTE, nullptr, true, "0.75", "mm", true, false, FALSE,
       FALSE, TRUE, 1.25, 0.75, "absolute-axes-loading"},
      {"Cancel changes nothing", 4, TRUE, IDC_AAX_X_ABSOLUTE, u"9", false, "0.75", "mm", true, true, FALSE, FALSE, FALSE,
       1.25, 0.75, nullptr},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    auto m = Matrix(r.ny, 1.25, 0.75, -3);
    CAbsoluteAxisManagementDlg dlg;
    dlg.SetStudiable(m.get());
    dlg.SetOffsetsEditable(r.editable);
    std::string x, y, xUnit, yUnit, zUnit, looks;
    bool yEnabled = false, offsetsEnabled = false;
    CDialogScript script;
    // The first step reads the controls before anything is typed or clicked. That is why X is
    // expected as "1.25" even in the row that then types 2.5.
    script.Do([&](CDialog* p) {
      x = Text(p, IDC_AAX_X_OFFSET);
      y = Text(p, IDC_AAX_Y_OFFSET);
      xUnit = Text(p, IDC_AAX_X_UNIT);
      yUnit = Text(p, IDC_AAX_Y_UNIT);
      zUnit = Text(p, IDC_AAX_Z_UNIT);
      // True when all three Y controls are enabled; a false does not tell which one is disabled.
      yEnabled = Enabled(p, IDC_AAX_Y_ABSOLUTE) && Enabled(p, IDC_AAX_Y_UNIT) && Enabled(p, IDC_AAX_Y_LABEL);
      offsetsEnabled = Enabled(p, IDC_AAX_X_OFFSET) && Enabled(p, IDC_AAX_Z_OFFSET);
      looks = Problems(p);
    });
    // Grabbed before the typing and the click, so the picture shows the dialog as it opens.
    if (r.picture) script.Grab(DialogPicture(r.picture));
    if (r.typedX) script.Type(IDC_AAX_X_OFFSET, r.typedX);
    script.ClickBox(r.ticked);
    script.Click(r.ok ? IDOK : IDCANCEL);
    EXPECT_EQ(RunScripted(dlg, script), r.ok ? IDOK : IDCANCEL);
    EXPECT_EQ(x, "1.25");
    EXPECT_EQ(y, r.shownY);
    EXPECT_EQ(xUnit, "mm");
    EXPECT_EQ(yUnit, r.shownYUnit);
    EXPECT_EQ(zUnit, "\u00B5m");
    EXPECT_EQ(yEnabled, r.yEnabled);
    EXPECT_EQ(offsetsEnabled, r.offsetsEnabled);
    EXPECT_EQ(looks, "");
    // In the surface row one click on Y must set both X and Y, and in the profile row one click on
    // X does the same. The Cancel row clicks X and types 9, and must still end with three FALSE
    // flags and 1.25.
    EXPECT_EQ(m->m_bXAbsolute, r.xBack);
    EXPECT_EQ(m->m_bYAbsolute, r.yBack);
    EXPECT_EQ(m->m_bZAbsolute, r.zBack);
    EXPECT_DOUBLE_EQ(m->GetAxisOffset(AXIS_X), r.xOffsetBack);
    EXPECT_DOUBLE_EQ(m->GetAxisOffset(AXIS_Y), r.yOffsetBack);
    // No row types a Z offset, so the -3 given to Matrix has to survive each of them.
    EXPECT_DOUBLE_EQ(m->GetAxisOffset(AXIS_Z), -3.0);
  }
}

// A series shows its first member; the members take the flags, never the typed offsets.
TEST(AbsoluteAxisManagementDlg, SeriesMembersTakeOnlyTheFlags) {
  // Two profiles with X offsets 1 and 2, so a member that took the other's offset or the typed 7
  // would show. release() empties the unique_ptr, so the test itself no longer deletes the
  // members.
  CKXMatrix16Series series;
  ASSERT_TRUE(series.InsertProfile(0, Matrix(1, 1.0, 0, 0).release()));
  ASSERT_TRUE(series.InsertProfile(1, Matrix(1, 2.0, 0, 0).release()));
  series.UpdateReferenceMember();
  CAbsoluteAxisManagementDlg dlg;
  dlg.SetStudiable(&series);
  dlg.SetOffsetsEditable(TRUE);
  std::string shown;
  CDialogScript script;
  script.Do([&](CDialog* p) { shown = Text(p, IDC_AAX_X_OFFSET); })
      .Type(IDC_AAX_X_OFFSET, u"7")
      .ClickBox(IDC_AAX_X_ABSOLUTE)
      .ClickBox(IDC_AAX_Z_ABSOLUTE)
      .Click(IDOK);
  ASSERT_EQ(RunScripted(dlg, script), IDOK);
  EXPECT_EQ(shown, "1");
  for (int i = 0; i < 2; ++i) {
    const CKXMatrix16* member = series.GetMember(i);
    // The Y box is not clicked: the members are profiles, and their Y flag comes from the X box.
    EXPECT_TRUE(member->m_bXAbsolute && member->m_bYAbsolute && member->m_bZAbsolute) << i;
    // Expected 1 for member 0 and 2 for member 1.
    EXPECT_DOUBLE_EQ(member->GetAxisOffset(AXIS_X), i + 1.0) << i;
  }
  // An assert, because the next line dereferences the pointer. The summary matrix must take the
  // flags like the members.
  ASSERT_NE(series.GetSummaryMatrix(), nullptr);
  EXPECT_TRUE(series.GetSummaryMatrix()->m_bZAbsolute);

  // Nothing to show: empty values, and OK changes nothing.
  CKXMatrix16Series empty;
  CAbsoluteAxisManagementDlg none;
  none.SetStudiable(&empty);
  CDialogScript click;
  // The "?" is replaced when the script reads the control, so an empty result also proves that the
  // step ran.
  std::string unit = "?";
  click.Do([&](CDialog* p) { unit = Text(p, IDC_AAX_X_UNIT); }).Click(IDOK);
  EXPECT_EQ(RunScripted(none, click), IDOK);
  EXPECT_EQ(unit, "");
}

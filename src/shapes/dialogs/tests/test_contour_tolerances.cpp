// "Define tolerances": the five tolerances typed and given back, the OK button's text before a search,
// a value that is no number refused.
#include <gtest/gtest.h>

#include <string>

#include "ContourTolerancesDlg.h"
#include "DialogPictures.h"
#include "DialogTestKit.h"
#include "resource.h"
#include "settings_looks.h"

TEST(ContourTolerancesDlg, GivesTheTypedTolerancesBack) {
  // In the refused row the OK click does not close the dialog, so the result is not IDOK and the
  // radius stays at the 4 set before the dialog ran.
  const struct {
    const char* name;
    int search;
    const char16_t* typed;  // into the longest arc radius
    INT_PTR result;
    double radius;
    const char* ok;
    const char* box;
    const char* picture;
  } rows[] = {
      {"typed", 0, u"2.5", IDOK, 2.5, "OK", "", "contour-tolerances"},
      {"before a search", 1, u"0.75", IDOK, 0.75, "Proceed Search", "", "contour-tolerances-search"},
      {"not a number", 0, u"abc", IDCANCEL, 4, "OK", "Please enter a number.", nullptr},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    CMessageBoxRecorder boxes;
    CContourTolerancesDlg dlg;
    dlg.m_dShortestSegment = 0.01;
    dlg.m_dLongestSegment = 10;
    dlg.m_dShortestRadius = 0.1;
    dlg.m_dLongestRadius = 4;
    dlg.m_dTolerance = 0.002;
    dlg.m_nSearch = r.search;
    std::string ok, looks;
    CDialogScript script;
    // Runs before the typing, so the button text and the layout are those of the freshly opened
    // dialog.
    script.Do([&](CDialog* p) {
      CString text;
      p->GetDlgItemText(IDOK, text);
      ok = text.ToUtf8();
      looks = Problems(p);
    });
    if (r.picture) script.Grab(DialogPicture(r.picture));
    script.Type(IDC_CTOL_LONGEST_RADIUS, r.typed);
    script.Type(IDC_CTOL_TOLERANCE, u"0.005");
    script.Click(IDOK);
    EXPECT_EQ(RunScripted(dlg, script), r.result);
    EXPECT_EQ(ok, r.ok);
    EXPECT_EQ(looks, "");
    EXPECT_EQ(dlg.m_dLongestRadius, r.radius);
    // Nothing is typed into this field: 0.01 must survive being shown as text and read back.
    EXPECT_EQ(dlg.m_dShortestSegment, 0.01);
    // In the refused row the typed tolerance is not compared, since this test does not fix whether
    // it was taken over before the refusal.
    if (r.result == IDOK) EXPECT_EQ(dlg.m_dTolerance, 0.005);
    // No box at all compares as the empty string, which is what the accepted rows expect.
    EXPECT_EQ(boxes.m_boxes.empty() ? std::string() : boxes.m_boxes.back().strText.ToUtf8(), r.box);
  }
}

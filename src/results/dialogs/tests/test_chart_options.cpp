// The statistics "Graph options": members shown and given back, symbol buttons by index, colour boxes
// with no colour, and the axis texts of the scatter plot enabled by their choice.
#include <gtest/gtest.h>

#include "DialogPictures.h"
#include "DialogTestKit.h"
#include "StatChartOptionDlgs.h"
#include "resource.h"

namespace {

// Button ids in the order of the symbol index, which the dialog's m_nSymbol holds. They are not
// consecutive, so an index must go through this table.
constexpr UINT kSymbols[7] = {7758, 7759, 7760, 7761, 7762, 1326, 1327};

int ComboSelection(CDialog* p, UINT nID) {
  return static_cast<int>(p->SendDlgItemMessage(static_cast<int>(nID), CB_GETCURSEL, 0, 0));
}

}  // namespace

TEST(TrendPlotOptionDlg, MembersInAndOut) {
  // A negative nClickSymbol leaves the symbol alone, so the first case checks that an untouched
  // choice comes back. The mean colours cover no colour (-1), the first entry (0) and the last
  // (39).
  const struct {
    int nSymbol, nClickSymbol, nMeanColour, nSigma;
    BOOL bCurve;
  } cases[] = {{0, -1, -1, 0, FALSE}, {6, 3, 39, 2, TRUE}, {2, 5, 0, 1, TRUE}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.nSymbol);
    CTrendPlotOptionDlg dlg;
    dlg.m_nSymbol = c.nSymbol;
    dlg.m_nMeanLineColour = c.nMeanColour;
    dlg.m_nStdDevLineColour = 12;
    dlg.m_nSigmaMultiple = c.nSigma;
    dlg.m_bDrawCurve = c.bCurve;
    dlg.m_dUpperControlLimit = 2.5;
    dlg.m_dLowerControlLimit = -1.25;
    dlg.m_nSymbolSize = 1;
    std::vector<std::string> problems;
    // The start values differ from what the cases expect. For the colour -1 is a real answer, the
    // combo box's "nothing selected", so -2 marks a script step that did not run.
    int checkedSymbol = -1, meanShown = -2, entries = 0;
    CDialogScript script;
    // Runs before the clicks and the typing, so it sees what the members alone put on the page.
    script.Do([&](CDialog* p) {
      problems = DialogLooksProblems(p);
      for (int i = 0; i < 7; ++i)
        if (p->IsDlgButtonChecked(static_cast<int>(kSymbols[i]))) checkedSymbol = i;
      meanShown = ComboSelection(p, IDC_GRAPH_MEAN_COLOUR);
      entries = static_cast<int>(p->SendDlgItemMessage(IDC_GRAPH_UCL_COLOUR, CB_GETCOUNT, 0, 0));
    });
    if (c.nSymbol == 6) script.Grab(DialogPicture("trend-plot-options"));
    if (c.nClickSymbol >= 0) script.Click(kSymbols[c.nClickSymbol]);
    script.Type(IDC_GRAPH_UCL_EDIT, u"3.75");
    script.Click(IDC_GRAPH_DRAW_CURVE);
    script.Click(IDOK);
    ASSERT_EQ(RunScripted(dlg, script), IDOK);
    EXPECT_TRUE(problems.empty()) << problems.front();
    EXPECT_EQ(checkedSymbol, c.nSymbol);
    EXPECT_EQ(meanShown, c.nMeanColour);
    EXPECT_EQ(entries, 40);
    EXPECT_EQ(dlg.m_nSymbol, c.nClickSymbol >= 0 ? c.nClickSymbol : c.nSymbol);
    EXPECT_EQ(dlg.m_nMeanLineColour, c.nMeanColour);
    EXPECT_EQ(dlg.m_nStdDevLineColour, 12);
    // Not set above, so this checks that the default of no colour survives the round trip.
    EXPECT_EQ(dlg.m_nMinMaxLineColour, -1);
    EXPECT_EQ(dlg.m_nSigmaMultiple, c.nSigma);
    // The script clicks the check box once, so the value must come back reversed.
    EXPECT_EQ(dlg.m_bDrawCurve, !c.bCurve);
    // The typed 3.75 replaces 2.5, while the untouched lower limit keeps its value. Such binary
    // fractions are exact, so plain equality is enough.
    EXPECT_EQ(dlg.m_dUpperControlLimit, 3.75);
    EXPECT_EQ(dlg.m_dLowerControlLimit, -1.25);
    EXPECT_EQ(dlg.m_nSymbolSize, 1);
  }
}

TEST(ScatterPlotOptionsDlg, AxisTextsFollowTheirChoice) {
  // For each axis 0 takes the parameter name, 1 the user's own text, and -1 leaves both choices
  // open; the text box is enabled only at 1. The third case starts with X at 1 and clicks Y's text
  // choice, so both boxes end up enabled.
  const struct {
    int nX, nY;
    UINT nClick;  // a choice clicked, or 0
    bool xEnabled, yEnabled;
    int nXAfter, nYAfter;
  } cases[] = {
      {0, 0, 0, false, false, 0, 0},
      {0, 0, IDC_GRAPH_X_TEXT_CHOICE, true, false, 1, 0},
      {1, 0, IDC_GRAPH_Y_TEXT_CHOICE, true, true, 1, 1},
      {1, 1, IDC_GRAPH_X_PARAMETER_NAME, false, true, 0, 1},
      {-1, -1, 0, false, false, -1, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.nX << c.nY << " click " << c.nClick);
    CScatterPlotOptionsDlg dlg;
    dlg.m_nHorizontalName = c.nX;
    dlg.m_nVerticalName = c.nY;
    dlg.m_strHorizontalName = u"Height";
    dlg.m_nRegressionColour = c.nX == 1 ? 32 : -1;
    bool xEnabled = false, yEnabled = false;
    int colourShown = -2;
    std::vector<std::string> problems;
    CDialogScript script;
    // The click goes before the readings, which therefore show the state it led to.
    if (c.nClick) script.Click(c.nClick);
    script.Do([&](CDialog* p) {
      xEnabled = p->GetDlgItem(IDC_GRAPH_X_TEXT)->IsWindowEnabled();
      yEnabled = p->GetDlgItem(IDC_GRAPH_Y_TEXT)->IsWindowEnabled();
      colourShown = ComboSelection(p, IDC_GRAPH_REGRESSION_COLOUR);
      problems = DialogLooksProblems(p);
    });
    // Only this case has both text boxes enabled, so the picture is taken here.
    if (c.nClick == IDC_GRAPH_Y_TEXT_CHOICE) script.Grab(DialogPicture("scatter-plot-options"));
    script.Click(IDOK);
    ASSERT_EQ(RunScripted(dlg, script), IDOK);
    EXPECT_TRUE(problems.empty()) << problems.front();
    EXPECT_EQ(xEnabled, c.xEnabled);
    EXPECT_EQ(yEnabled, c.yEnabled);
    EXPECT_EQ(colourShown, c.nX == 1 ? 32 : -1);
    EXPECT_EQ(dlg.m_nHorizontalName, c.nXAfter);
    EXPECT_EQ(dlg.m_nVerticalName, c.nYAfter);
    // The text has to survive even in the cases where its box is disabled.
    EXPECT_EQ(dlg.m_strHorizontalName, CString(u"Height"));
    EXPECT_EQ(dlg.m_nSymbol, -1);
  }
}

// "Quotation setup": a dimension in, the controls it shows, what a user changes, the dimension out;
// values no list holds kept; the angle type in place of the side; bad lengths and missing controls.
#include <gtest/gtest.h>

#include "DialogPictures.h"
#include "DialogTestKit.h"
#include "QuotationSetupDlg.h"
#include "registry_fixture.h"
#include "resource.h"

namespace {

// A combo box with nothing selected answers CB_GETCURSEL with CB_ERR, which is -1, so the table
// writes -1 for a value its list lacks.
int Selection(CDialog* p, UINT nID) { return static_cast<int>(p->SendDlgItemMessage(static_cast<int>(nID), CB_GETCURSEL, 0, 0)); }

CString Text(CDialog* p, UINT nID) {
  CString s;
  p->GetDlgItemText(static_cast<int>(nID), s);
  return s;
}

// Returns the place in ids of the first checked button, or -1 when none is checked. Callers list
// the buttons in the order of the stored values: of the opened, closed and filled arrows, a
// checked closed one gives 1.
int CheckedOf(CDialog* p, std::initializer_list<UINT> ids) {
  int k = 0;
  for (UINT id : ids) {
    if (p->IsDlgButtonChecked(static_cast<int>(id))) return k;
    ++k;
  }
  return -1;
}

class QuotationSetupDlg : public RegistryTest {};

// The third radio removed before the dialog looks for it.
class CDlgWithoutThirdRadio : public CQuotationSetupDlg {
 public:
  // The radio goes first, so that the base class initialises on a window where GetDlgItem finds no
  // such control.
  BOOL OnInitDialog() override {
    GetDlgItem(IDC_QS_THIRD)->DestroyWindow();
    return CQuotationSetupDlg::OnInitDialog();
  }
};

}  // namespace

TEST_F(QuotationSetupDlg, DimensionInControlsChangesDimensionOut) {
  // The index in both arrays is the value the dimension stores: position 2 checks IDC_QS_BELOW,
  // and clicking entry 0 stores 0.
  const UINT kPositions[] = {IDC_QS_ABOVE, IDC_QS_MIDDLE, IDC_QS_BELOW};
  const UINT kArrows[] = {IDC_QS_OPENED, IDC_QS_CLOSED, IDC_QS_FILLED};
  const struct {
    const char* picture;
    int kind, angleType;
    BOOL lower;
    double thickness, arrowAngle;
    int digits, position, arrow, colour;
    // shown
    int side, thicknessSel, angleSel, digitsSel, colourSel;
    bool third;
    const char16_t* group;
    // changed: a side radio (0: none), list picks (-1: none), a typed line length (null: none)
    UINT clickSide;
    // Picks are zero-based list places, not values. Place 5 of the thickness list gives 3.0, place
    // 2 of the arrow angles gives 90, and place 0 of the digits gives 2, since 3 digits show at
    // place 1.
    int pickThickness, pickAngle, pickDigits, pickColour, clickPosition, clickArrow;
    const char16_t* lineLength;
    // out
    BOOL lowerOut;
    // For an angle the radios choose this type and the lower side flag stays as it was; for the
    // other kinds the type 1 passes through unchanged.
    int angleTypeOut;
    double thicknessOut, arrowAngleOut;
    int digitsOut, positionOut, arrowOut, colourOut;
    // Rows that type no length expect 20. The test sets no length on the dimension, so this is
    // what a new one starts with.
    double lineLengthOut;
  } cases[] = {
      {"quotation-setup-distance", CContourQuotation::KIND_HORIZONTAL, 1, TRUE, 1.5, 60, 3, 2, 1, 5,
       1, 2, 1, 1, 5, false, u"Quotation side",
       IDC_QS_UPPER, 5, 2, 0, 32, 0, 2, u"12.5",
       FALSE, 1, 3.0, 90, 2, 0, 2, 32, 12.5},
      {nullptr, CContourQuotation::KIND_VERTICAL, 1, FALSE, 0.5, 30, 4, 0, 0, 0,
       0, 0, 0, 2, 0, false, u"Quotation side",
       IDC_QS_LOWER, -1, -1, -1, -1, 1, -1, nullptr,
       TRUE, 1, 0.5, 30, 4, 1, 0, 0, 20},
      // values no list holds: no selection, and kept by OK
      {nullptr, CContourQuotation::KIND_OBLIQUE, 1, FALSE, 0.7, 45, 5, 1, 2, 41,
       0, -1, -1, -1, -1, false, u"Quotation side",
       0, -1, -1, -1, -1, -1, -1, nullptr,
       FALSE, 1, 0.7, 45, 5, 1, 2, 41, 20},
      {"quotation-setup-angle", CContourQuotation::KIND_ANGLE, CContourQuotation::ANGLE_OPPOSITE, FALSE, 2, 90, 2, 0, 0, 7,
       1, 3, 2, 0, 7, true, u"Angle type",
       IDC_QS_THIRD, -1, -1, -1, -1, -1, -1, nullptr,
       FALSE, CContourQuotation::ANGLE_WIDE, 2, 90, 2, 0, 0, 7, 20},
      {nullptr, CContourQuotation::KIND_ANGLE, CContourQuotation::ANGLE_WIDE, FALSE, 1, 30, 3, 0, 0, 0,
       2, 1, 0, 1, 0, true, u"Angle type",
       IDC_QS_UPPER, -1, -1, -1, -1, -1, -1, nullptr,
       FALSE, CContourQuotation::ANGLE_SHARP, 1, 30, 3, 0, 0, 0, 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " thickness " << c.thickness);
    CContourQuotation in;
    in.m_nKind = c.kind;
    in.m_nAngleType = c.angleType;
    in.m_bLowerSide = c.lower;
    in.m_dLineThickness = c.thickness;
    in.m_dArrowAngle = c.arrowAngle;
    in.m_nSignificantDigits = c.digits;
    in.m_nLabelPosition = c.position;
    in.m_nArrowKind = c.arrow;
    in.m_nLineColor = c.colour;
    // No step touches the label style, so 14 and italic must come out of the dialog as they went
    // in.
    in.m_LabelStyle.m_nFontSize = 14;
    in.m_LabelStyle.m_bItalic = TRUE;
    CQuotationSetupDlg dlg;
    dlg.SetQuotation(in);
    std::vector<std::string> problems;
    // Neither helper gives -2, so a step that never ran can't pass for an expected -1.
    int side = -2, position = -2, arrow = -2, thicknessSel = -2, angleSel = -2, digitsSel = -2, colourSel = -2;
    bool third = false;
    CString group, sideTexts[3];
    CDialogScript script;
    // The controls exist only while the dialog runs, so this step copies their state into locals
    // for the checks after it closes. It is queued ahead of the clicks and picks and so sees the
    // dimension as loaded.
    script.Do([&](CDialog* p) {
      problems = DialogLooksProblems(p);
      side = CheckedOf(p, {IDC_QS_UPPER, IDC_QS_LOWER, IDC_QS_THIRD});
      position = CheckedOf(p, {kPositions[0], kPositions[1], kPositions[2]});
      arrow = CheckedOf(p, {kArrows[0], kArrows[1], kArrows[2]});
      thicknessSel = Selection(p, IDC_QS_THICKNESS);
      angleSel = Selection(p, IDC_QS_ARROW_ANGLE);
      digitsSel = Selection(p, IDC_QS_DIGITS);
      colourSel = Selection(p, IDC_QS_COLOUR);
      third = p->GetDlgItem(IDC_QS_THIRD)->IsWindowVisible();
      group = Text(p, IDC_QS_SIDE_GROUP);
      sideTexts[0] = Text(p, IDC_QS_UPPER);
      sideTexts[1] = Text(p, IDC_QS_LOWER);
      sideTexts[2] = Text(p, IDC_QS_THIRD);
    });
    if (c.picture) script.Grab(DialogPicture(c.picture));
    if (c.clickSide) script.ClickRadio(c.clickSide);
    if (c.clickPosition >= 0) script.ClickRadio(kPositions[c.clickPosition]);
    if (c.clickArrow >= 0) script.ClickRadio(kArrows[c.clickArrow]);
    if (c.pickThickness >= 0) script.Pick(IDC_QS_THICKNESS, c.pickThickness);
    if (c.pickAngle >= 0) script.Pick(IDC_QS_ARROW_ANGLE, c.pickAngle);
    if (c.pickDigits >= 0) script.Pick(IDC_QS_DIGITS, c.pickDigits);
    if (c.pickColour >= 0) script.Pick(IDC_QS_COLOUR, c.pickColour);
    if (c.lineLength) script.Type(IDC_QS_LINE_LENGTH, c.lineLength);
    script.Click(IDOK);
    ASSERT_EQ(RunScripted(dlg, script), IDOK);
    // The streamed part is evaluated only when the expectation fails, so front() is not called on
    // an empty vector.
    EXPECT_TRUE(problems.empty()) << problems.front();
    EXPECT_EQ(side, c.side);
    EXPECT_EQ(position, c.position);
    EXPECT_EQ(arrow, c.arrow);
    EXPECT_EQ(thicknessSel, c.thicknessSel);
    EXPECT_EQ(angleSel, c.angleSel);
    EXPECT_EQ(digitsSel, c.digitsSel);
    EXPECT_EQ(colourSel, c.colourSel);
    EXPECT_EQ(third, c.third);
    EXPECT_EQ(group, CString(c.group));
    if (c.kind == CContourQuotation::KIND_ANGLE) {
      EXPECT_EQ(sideTexts[0], CString(u"Sharp angle"));
      EXPECT_EQ(sideTexts[1], CString(u"Opposite angle"));
      EXPECT_EQ(sideTexts[2], CString(u"Wide angle"));
    } else {
      EXPECT_EQ(sideTexts[0], CString(u"Upper side"));
      EXPECT_EQ(sideTexts[1], CString(u"Lower side"));
    }
    CContourQuotation out;
    dlg.GetQuotation(out);
    EXPECT_EQ(out.m_bLowerSide, c.lowerOut);
    EXPECT_EQ(out.m_nAngleType, c.angleTypeOut);
    EXPECT_EQ(out.m_dLineThickness, c.thicknessOut);
    EXPECT_EQ(out.m_dArrowAngle, c.arrowAngleOut);
    EXPECT_EQ(out.m_nSignificantDigits, c.digitsOut);
    EXPECT_EQ(out.m_nLabelPosition, c.positionOut);
    EXPECT_EQ(out.m_nArrowKind, c.arrowOut);
    EXPECT_EQ(out.m_nLineColor, c.colourOut);
    EXPECT_EQ(out.m_dLineLength, c.lineLengthOut);
    EXPECT_EQ(out.m_dLineGap, 2.0);
    EXPECT_EQ(out.m_LabelStyle.m_nFontSize, 14);
    EXPECT_EQ(out.m_LabelStyle.m_bItalic, TRUE);
    // Bold is not set above, so like the gap of 2.0 it is a start value of a new dimension.
    EXPECT_EQ(out.m_LabelStyle.m_bBold, TRUE);
    EXPECT_EQ(out.m_nKind, c.kind);
  }
}

TEST_F(QuotationSetupDlg, BadLengthsAndMissingControls) {
  CContourQuotation in;
  in.m_dLineGap = 1.25;
  // Each text fails in its own way: no number at all, a number beyond the range of a double (about
  // 1.8e308), a word that some parsers accept as a number, and a blank.
  for (const char16_t* bad : {u"abc", u"1e999", u"nan", u" "}) {
    SCOPED_TRACE(testing::Message() << CStringA(CString(bad)).GetString());
    CQuotationSetupDlg dlg;
    dlg.SetQuotation(in);
    CMessageBoxRecorder boxes;
    CDialogScript script;
    script.Type(IDC_QS_GAP, bad).Click(IDOK).Do([](CDialog* p) { p->EndDialog(IDCANCEL); });
    EXPECT_EQ(RunScripted(dlg, script), IDCANCEL);  // OK refused: the dialog stayed open
    EXPECT_FALSE(boxes.m_boxes.empty());
    CContourQuotation out;
    dlg.GetQuotation(out);
    // 1.25 differs from the 2.0 of a new dimension, so this shows that the refused text changed
    // nothing and that the gap was not reset.
    EXPECT_EQ(out.m_dLineGap, 1.25);
  }
  CDlgWithoutThirdRadio dlg;
  dlg.SetQuotation(in);
  // The script is empty, so no scripted step ends this dialog. 3 is the value of IDABORT.
  EXPECT_EQ(RunScripted(dlg, CDialogScript()), 3);
}

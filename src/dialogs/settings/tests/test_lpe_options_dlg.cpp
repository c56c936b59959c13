// "Segmentation options" run as a user runs it: the filter size shown and picked, a finished entry
// kept at once in percent (clamped, ticking its criterion), a text that is no number refused, the
// getters giving 0 for an unticked criterion, and the notes in their colour.
#include <gtest/gtest.h>

#include <QImage>
#include <QString>

#include <string>

#include "BaseDialog.h"
#include "DC.h"
#include "DialogPictures.h"
#include "DialogTestKit.h"
#include "LpeOptionsDlg.h"
#include "WindowLooks.h"
#include "resource.h"
#include "settings_looks.h"

namespace {

std::string Text(CDialog* p, UINT id) {
  CString s;
  p->GetDlgItemText(id, s);
  return s.ToUtf8();
}

bool Checked(CDialog* p, UINT id) { return p->IsDlgButtonChecked(id) == BST_CHECKED; }

// The text colour the dialog gives a static control.
COLORREF TextColour(CDialog* p, UINT id) {
  HDC hdc = ::CreateCompatibleDC(nullptr);
  p->SendMessage(WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(hdc), reinterpret_cast<LPARAM>(p->GetDlgItem(id)->m_hWnd));
  const COLORREF c = CDC::FromHandle(hdc)->GetTextColor();
  ::DeleteDC(hdc);
  return c;
}

}  // namespace

TEST(LpeOptionsDlg, EditsKeepPercentagesAsFractionsAndTickTheirCriterion) {
  const struct {
    const char* name;
    int filter;            // the caller's filter size
    BOOL useHeight, useArea;
    double height, area;   // passed through the setters when the criterion is on
    const char* shownCombo;
    const char* shownHeight;
    UINT typedId;          // 0: nothing typed
    const char16_t* typed;
    int pick;              // combo item picked, -1 none
    int boxes;             // warnings expected
    int filterBack;
    BOOL useHeightBack, useAreaBack;
    double heightBack, areaBack;  // the getters
    const char* shownAfter;       // the typed edit's text after the entry
    const char* picture;
  } rows[] = {
      {"a stored 7 opens on 7 x 7", 7, TRUE, FALSE, 0.1, 0, "7 x 7", "10", 0, nullptr, -1, 0, 7, TRUE, FALSE, 0.1, 0,
       nullptr, "lpe-options"},
      {"150 % is clamped to 100 and ticks the height", 3, FALSE, FALSE, 0, 0, "3 x 3", "5", IDC_LPE_HEIGHT, u"150", -1, 0,
       3, TRUE, FALSE, 1.0, 0, "100", nullptr},
      {"0 % in an unticked area ticks it, the getter gives 0", 5, TRUE, FALSE, 0.05, 0, "5 x 5", "5", IDC_LPE_AREA, u"0",
       -1, 0, 5, TRUE, TRUE, 0.05, 0, "0", nullptr},
      {"height off opens on the default 5 % and gives 0", 3, FALSE, TRUE, 0, 0.002, "3 x 3", "5", 0, nullptr, -1, 0, 3,
       FALSE, TRUE, 0, 0.002, nullptr, nullptr},
      {"a text that is no number shows the value again", 3, TRUE, FALSE, 0.05, 0, "3 x 3", "5", IDC_LPE_HEIGHT, u"abc",
       -1, 1, 3, TRUE, FALSE, 0.05, 0, "5", nullptr},
      {"a negative percentage is clamped to 0", 3, TRUE, FALSE, 0.05, 0, "3 x 3", "5", IDC_LPE_HEIGHT, u"-4", -1, 0, 3,
       TRUE, FALSE, 0, 0, "0", nullptr},
      {"the last item gives 9", 3, TRUE, FALSE, 0.05, 0, "3 x 3", "5", 0, nullptr, 3, 0, 9, TRUE, FALSE, 0.05, 0, nullptr,
       nullptr},
      {"no filter opens on 3 x 3 and gives 3", 0, TRUE, FALSE, 0.05, 0, "3 x 3", "5", 0, nullptr, -1, 0, 3, TRUE, FALSE,
       0.05, 0, nullptr, nullptr},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    CMessageBoxRecorder boxes;
    CLpeOptionsDlg dlg;
    // The caller's order: size, boxes, then the setters of the ticked criteria.
    dlg.m_nFilterSize = r.filter;
    dlg.m_bUseHeight = r.useHeight;
    if (r.useHeight) dlg.SetHeightThreshold(r.height);
    dlg.m_bUseArea = r.useArea;
    if (r.useArea) dlg.SetAreaThreshold(r.area);
    std::string combo, height, after, looks;
    bool heightBox = false, areaBox = false, typedBox = false;
    CDialogScript script;
    script.Do([&](CDialog* p) {
      CComboBox* box = static_cast<CComboBox*>(p->GetDlgItem(IDC_LPE_FILTER_SIZE));
      CString s;
      if (box->GetCurSel() >= 0) box->GetLBText(box->GetCurSel(), s);
      combo = s.ToUtf8();
      height = Text(p, IDC_LPE_HEIGHT);
      heightBox = Checked(p, IDC_LPE_USE_HEIGHT);
      areaBox = Checked(p, IDC_LPE_USE_AREA);
      looks = Problems(p);
    });
    if (r.picture) script.Grab(DialogPicture(r.picture));
    if (r.pick >= 0) script.Pick(IDC_LPE_FILTER_SIZE, r.pick);
    if (r.typedId) {
      script.Type(r.typedId, r.typed).Leave(r.typedId).Do([&](CDialog* p) {
        after = Text(p, r.typedId);
        typedBox = Checked(p, r.typedId == IDC_LPE_HEIGHT ? IDC_LPE_USE_HEIGHT : IDC_LPE_USE_AREA);
      });
    }
    script.Click(IDOK);
    ASSERT_EQ(IDOK, RunScripted(dlg, script));
    EXPECT_EQ(r.shownCombo, combo);
    EXPECT_EQ(r.shownHeight, height);
    EXPECT_EQ(r.useHeight != FALSE, heightBox);
    EXPECT_EQ(r.useArea != FALSE, areaBox);
    EXPECT_EQ("", looks);
    ASSERT_EQ(static_cast<size_t>(r.boxes), boxes.m_boxes.size());
    if (r.boxes) EXPECT_EQ("Please enter a number.", boxes.m_boxes[0].strText.ToUtf8());
    if (r.shownAfter) {
      EXPECT_EQ(r.shownAfter, after);
      if (r.boxes == 0) EXPECT_TRUE(typedBox);
    }
    EXPECT_EQ(r.filterBack, dlg.m_nFilterSize);
    EXPECT_EQ(r.useHeightBack, dlg.m_bUseHeight);
    EXPECT_EQ(r.useAreaBack, dlg.m_bUseArea);
    EXPECT_DOUBLE_EQ(r.heightBack, dlg.GetHeightThreshold());
    EXPECT_DOUBLE_EQ(r.areaBack, dlg.GetAreaThreshold());
  }
}

// An entry typed and OK pressed at once (the edit's pause not over) is kept; a box unticked by
// the user gives 0 although its fraction stays; Cancel is the caller's to ignore.
TEST(LpeOptionsDlg, OkKeepsAnEntryStillInItsPauseAndUntickedGivesZero) {
  CLpeOptionsDlg dlg;
  dlg.SetHeightThreshold(0.05);
  CDialogScript script;
  script.Type(IDC_LPE_AREA, u"2.5").ClickBox(IDC_LPE_USE_HEIGHT).Click(IDOK);
  ASSERT_EQ(IDOK, RunScripted(dlg, script));
  EXPECT_TRUE(dlg.m_bUseArea);
  EXPECT_NEAR(0.025, dlg.GetAreaThreshold(), 1e-15);
  EXPECT_FALSE(dlg.m_bUseHeight);
  EXPECT_EQ(0.0, dlg.GetHeightThreshold());
  EXPECT_DOUBLE_EQ(0.05, dlg.m_dHeight);

  // A text that is no number with OK at once: the warning, and the dialog stays open on the old value.
  CMessageBoxRecorder boxes;
  CLpeOptionsDlg refused;
  std::string shown;
  CDialogScript again;
  again.Type(IDC_LPE_HEIGHT, u"1,5x").Click(IDOK).Do([&](CDialog* p) { shown = Text(p, IDC_LPE_HEIGHT); }).Click(IDCANCEL);
  EXPECT_EQ(IDCANCEL, RunScripted(refused, again));
  EXPECT_EQ(1u, boxes.m_boxes.size());
  EXPECT_EQ("5", shown);
}

// The two notes in the hint colour of the operating system in use, drawn in it.
TEST(LpeOptionsDlg, NotesInTheHintColour) {
  auto& services = DialogFrameworkServices();
  const auto previous = services.pfnOsCode;
  for (int os : {5, 6}) {
    SCOPED_TRACE(os);
    static int s_os;
    s_os = os;
    services.pfnOsCode = [] { return s_os; };
    const COLORREF expected = os == 6 ? 0x0280208Cu : 0x00CC98C2u;
    CLpeOptionsDlg dlg;
    COLORREF filter = 0, merge = 0, box = 0;
    int drawn = 0;
    RunScripted(dlg, CDialogScript()
                         .Do([&](CDialog* p) {
                           filter = TextColour(p, IDC_LPE_HINT_FILTER);
                           merge = TextColour(p, IDC_LPE_HINT_MERGE);
                           box = TextColour(p, IDC_LPE_USE_HEIGHT);
                           CWnd* note = p->GetDlgItem(IDC_LPE_HINT_MERGE);
                           note->UpdateWindow();
                           const std::string path = DialogPicture("lpe-options-note-" + std::to_string(os));
                           ASSERT_TRUE(QSaveWindowPicture(note->m_hWnd, path.c_str()));
                           const QImage img(QString::fromStdString(path));
                           const QRgb want = qRgb(GetRValue(expected), GetGValue(expected), GetBValue(expected));
                           for (int y = 0; y < img.height(); ++y)
                             for (int x = 0; x < img.width(); ++x) drawn += (img.pixel(x, y) & 0xFFFFFF) == (want & 0xFFFFFF);
                         })
                         .Click(IDCANCEL));
    EXPECT_EQ(expected, filter);
    EXPECT_EQ(expected, merge);
    EXPECT_NE(expected, box);
    EXPECT_GT(drawn, 20);
  }
  services.pfnOsCode = previous;
}

// The metrological pages of the "Preferences" sheet: each loaded from its settings, changed as a user
// does and stored back, in the metric and the English system; the pages that keep their value in the
// profile themselves; the norm pages locked while the bank holds studiables; and how every page looks.
#include <gtest/gtest.h>

#include <QImage>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AppGui.h"
#include "DialogPictures.h"
#include "DialogServices.h"
#include "DialogTestKit.h"
#include "PreferencesSheet.h"
#include "ProfileAccess.h"
#include "ShellTestEnv.h"
#include "StandardColors.h"
#include "TestInput.h"
#include "WindowLooks.h"
#include "resource.h"

// A namespace of its own: the folder's tests are compiled together.
namespace metrological_pages {
namespace {

// The pages of the metrological set, in the sheet's order.
enum {
  // These numbers are passed to SetActivePage, so they must follow the AddPage calls of the
  // metrological set in CPreferencesSheet::Load. A page put in there without a matching entry here
  // would shift the later ones, and the names array of the looks test with them.
  ISO12085 = 0, ISO13565, MICRO, SAMPLING, PRINT3D, NORMALIZATION, PARAMETERS3D, FILTER, UNITS, NMP, AXES, STATISTICS
};

// Opens the sheet as a modeless window, so that a test can click, switch pages and press buttons
// between its checks. The settings are the test's own CPreferences object; SetMetric alone changes
// the shared number settings, which the norm page tests do before they open the sheet.
class MetrologicalPages : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    QEnsureApplication();
  }
  std::unique_ptr<CPreferencesSheet> Open(const CPreferences& prefs, int nPage, int nBankEmpty = 1) {
    auto sheet = std::make_unique<CPreferencesSheet>(IDS_PREFERENCES_CAPTION, nullptr, nBankEmpty, PREFERENCES_METROLOGICAL);
    // Load comes before Create because it adds the pages the window is built from. EXPECT is used
    // since a failing ASSERT returns without a value, which this function cannot do.
    sheet->Load(prefs);
    EXPECT_TRUE(sheet->Create());
    sheet->SetActivePage(nPage);
    return sheet;
  }
  static void SetMetric(BOOL bMetric) { GetNumbersPrefs().m_bMetricSystem = bMetric; }
};

CDialog* Page(CPreferencesSheet& s) { return s.GetActivePage(); }
BOOL Checked(CDialog* p, UINT nID) { return p->IsDlgButtonChecked(static_cast<int>(nID)) == BST_CHECKED; }
BOOL Enabled(CDialog* p, UINT nID) { return p->GetDlgItem(static_cast<int>(nID))->IsWindowEnabled(); }
// Reads the control's own style bit, so the answer does not depend on whether the windows around
// it are visible. A control that does not exist counts as not shown, whereas Enabled needs the
// control to exist.
BOOL Shown(CDialog* p, UINT nID) {
  CWnd* c = p->GetDlgItem(static_cast<int>(nID));
  return c && (c->GetStyle() & WS_VISIBLE) ? TRUE : FALSE;
}
std::string Text(CDialog* p, UINT nID) {
  CString t;
  p->GetDlgItemText(static_cast<int>(nID), t);
  return t.ToUtf8();
}
// Typed into a numeric field and finished (as the field's pause or leaving it does).
void Enter(CDialog* p, UINT nID, const CString& strText) {
  auto* edit = dynamic_cast<CCustomEdit*>(p->GetDlgItem(static_cast<int>(nID)));
  ASSERT_NE(edit, nullptr) << nID;
  edit->SetWindowText(strText);
  // Sends the notice at once; without it the page would keep its old value until the edit's own
  // pause ran out.
  edit->NotifyParentIfChanged();
}
// The field takes the focus, as a click into it gives.
void Focus(CDialog* p, UINT nID) {
  CWnd* c = p->GetDlgItem(static_cast<int>(nID));
  c->SetFocus();
  // The condition stays false, so the pump runs for its full span and the focus messages are
  // handled before the check.
  QTestPumpUntil([] { return false; }, 20);
  EXPECT_EQ(CWnd::GetFocus(), c);
}
int ProfileInt(const WCHAR* pszSection, const WCHAR* pszEntry, int nDefault) {
  return static_cast<int>(ShellGetProfileInt(pszSection, pszEntry, nDefault));
}
// GetWindowRect gives screen coordinates; they are turned into those of the parent's client area,
// to match a picture taken of that window.
CRect RectIn(CWnd* pParent, UINT nID) {
  CRect r;
  pParent->GetDlgItem(static_cast<int>(nID))->GetWindowRect(&r);
  pParent->ScreenToClient(&r);
  return r;
}
// One matching pixel inside the rectangle is enough. The mask drops the alpha byte from both
// colours, and points outside the picture are skipped, so a rectangle partly off the image is
// allowed.
bool HasColour(const QImage& img, const CRect& r, QRgb rgb) {
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x)
      if (x >= 0 && y >= 0 && x < img.width() && y < img.height() && (img.pixel(x, y) & 0xFFFFFF) == (rgb & 0xFFFFFF)) return true;
  return false;
}

}  // namespace

// ---- unit output ---------------------------------------------------------------------------------

TEST_F(MetrologicalPages, UnitOutputLoadsAndStoresTheUnits) {
  // The table runs a factor through load, click and store. 0.0005 mm is no exact unit: UnitIndex
  // gives 2, and index 2 is stored as 0.001. With the best unit on, the factor 0.5 is left alone.
  // 1e-7 has index 4, which the English system lowers to 3 and so stores as 1e-6.
  struct Case {
    const char* what;
    BOOL bMetric, bBestXY;
    double dXY;
    int nXYIndex;           // as loaded
    UINT nClick;            // a click on the page, 0 for none
    int nXYAfter;           // after it
    double dXYStored;       // the factor stored back
  } const cases[] = {
      {"half a micrometre", 1, 0, 0.0005, 2, 0, 2, 0.001},
      {"millimetre", 1, 0, 1.0, 1, 0, 1, 1.0},
      {"nanometre", 1, 0, 1e-6, 3, 0, 3, 1e-6},
      {"best unit keeps its factor", 1, 1, 0.5, 0, 0, 0, 0.5},
      {"angstrom, then English", 1, 0, 1e-7, 4, IDC_NUP_ENGLISH, 3, 1e-6},
      {"angstrom kept in metric", 1, 0, 1e-7, 4, IDC_NUP_METRIC, 4, 1e-7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CPreferences prefs;
    prefs.m_NumbersPrefs.m_bMetricSystem = c.bMetric;
    prefs.m_NumbersPrefs.m_bBestUnitXY = c.bBestXY;
    prefs.m_NumbersPrefs.m_dBaseUnitXYFactor = c.dXY;
    auto sheet = Open(prefs, UNITS);
    CDialog* page = Page(*sheet);
    auto* tab = static_cast<CNumbersPrefsTab*>(page);
    EXPECT_EQ(tab->m_nUnitXY, c.nXYIndex);
    // Adding the index to the first button's id works because the five buttons of the group have
    // consecutive ids.
    EXPECT_TRUE(Checked(page, IDC_NUP_XY_AUTO + c.nXYIndex));
    if (c.nClick) QTestClickRadio(page, c.nClick);
    EXPECT_EQ(tab->m_nUnitXY, c.nXYAfter);
    // OK moves the controls into the page's members, which are what Store reads.
    ASSERT_TRUE(sheet->PressButton(PSBTN_OK));
    sheet->Store(prefs);
    EXPECT_EQ(prefs.m_NumbersPrefs.m_bBestUnitXY, c.bBestXY);
    EXPECT_DOUBLE_EQ(prefs.m_NumbersPrefs.m_dBaseUnitXYFactor, c.dXYStored);
    // A click on English is the one case here that counts as a change. The row of 0.0005 stores
    // another factor, yet its index stays 2, and HasChanged compares indexes.
    EXPECT_EQ(sheet->NeedsRebuild(), c.nClick == IDC_NUP_ENGLISH);
  }
}

TEST_F(MetrologicalPages, UnitOutputSwitchesTheSystemAndItsRows) {
  CPreferences prefs;
  prefs.m_NumbersPrefs.m_bBestUnitZ = 0;
  // A Z factor of 1e-7 loads as index 4, so the switch to English has a choice to replace.
  prefs.m_NumbersPrefs.m_dBaseUnitZFactor = 1e-7;
  auto sheet = Open(prefs, UNITS);
  CDialog* page = Page(*sheet);
  EXPECT_EQ(Text(page, IDC_NUP_ROW_1), "Always use millimeters (mm)");
  EXPECT_EQ(Text(page, IDC_NUP_ROW_3), "Always use nanometers (nm)");
  EXPECT_TRUE(Enabled(page, IDC_NUP_XY_ANGSTROM));
  EXPECT_TRUE(Checked(page, IDC_NUP_Z_ANGSTROM));
  EXPECT_FALSE(Shown(page, IDC_NUP_EMPTY_NOTE));
  QTestClickRadio(page, IDC_NUP_ENGLISH);
  EXPECT_EQ(Text(page, IDC_NUP_ROW_1), "Always use inches (in)");
  EXPECT_EQ(Text(page, IDC_NUP_ROW_2), "Always use milliinches (mil)");
  EXPECT_EQ(Text(page, IDC_NUP_ROW_3), "Always use microinches (µin)");
  EXPECT_FALSE(Enabled(page, IDC_NUP_XY_ANGSTROM));
  EXPECT_FALSE(Enabled(page, IDC_NUP_Z_ANGSTROM));
  EXPECT_TRUE(Checked(page, IDC_NUP_Z_3));
  // Back to metric: the ångström offered again, not chosen again.
  QTestClickRadio(page, IDC_NUP_METRIC);
  EXPECT_TRUE(Enabled(page, IDC_NUP_XY_ANGSTROM));
  EXPECT_TRUE(Enabled(page, IDC_NUP_Z_ANGSTROM));
  EXPECT_TRUE(Checked(page, IDC_NUP_Z_3));
  EXPECT_EQ(Text(page, IDC_NUP_ROW_2), "Always use micrometers (µm)");
}

TEST_F(MetrologicalPages, UnitOutputRefusesDigitsOutOfRange) {
  CPreferences prefs;
  prefs.m_NumbersPrefs.m_nSignificantDigits = 4;
  auto sheet = Open(prefs, UNITS);
  CDialog* page = Page(*sheet);
  auto* tab = static_cast<CNumbersPrefsTab*>(page);
  EXPECT_EQ(Text(page, IDC_NUP_DIGITS), "4");
  // The cases build on each other: a refused text brings back the count of the case before. So 7
  // and 1 return to the loaded 4, while x returns to the 2 accepted just before it. 2 and 6 are
  // the ends of the accepted range.
  struct Case {
    const char* text;
    int nDigits;  // kept
    size_t nBoxes;
  } const cases[] = {{"7", 4, 1}, {"1", 4, 1}, {"6", 6, 0}, {"2", 2, 0}, {"x", 2, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    CMessageBoxRecorder boxes;
    Enter(page, IDC_NUP_DIGITS, CString::FromUtf8(c.text));
    EXPECT_EQ(tab->m_nDigits, c.nDigits);
    EXPECT_EQ(Text(page, IDC_NUP_DIGITS), std::to_string(c.nDigits));
    EXPECT_EQ(boxes.m_boxes.size(), c.nBoxes);
  }
}

TEST_F(MetrologicalPages, UnitOutputTellsEachChange) {
  // The lambdas set members directly on a page without a window. A value must differ from the
  // defaults of CNumbersPrefs, or the case would show no change.
  const std::vector<std::pair<const char*, std::function<void(CNumbersPrefsTab&)>>> cases = {
      {"nothing", [](CNumbersPrefsTab&) {}},
      {"system", [](CNumbersPrefsTab& t) { t.m_nUnitSystem = 1; }},
      {"x/y", [](CNumbersPrefsTab& t) { t.m_nUnitXY = 2; }},
      {"z", [](CNumbersPrefsTab& t) { t.m_nUnitZ = 3; }},
      {"substitution", [](CNumbersPrefsTab& t) { t.m_nSubstitution = 1; }},
      {"digits", [](CNumbersPrefsTab& t) { t.m_nDigits = 5; }},
      {"trailing zeros alone", [](CNumbersPrefsTab& t) { t.m_bDeleteTrailingZeros = 0; }},
  };
  for (const auto& [what, change] : cases) {
    SCOPED_TRACE(what);
    CNumbersPrefsTab tab;
    tab.LoadFromPrefs(CNumbersPrefs());
    change(tab);
    EXPECT_EQ(tab.HasChanged(), std::string(what) != "nothing");
  }
  // The trailing zeros unchecked on the page: a change the sheet rebuilds for.
  CPreferences prefs;
  auto sheet = Open(prefs, UNITS);
  // Unlike the table, this goes through the control, the OK button and Store, and so covers the
  // way from the check box to NeedsRebuild.
  QTestClick(Page(*sheet)->GetDlgItem(IDC_NUP_DELETE_ZEROS), CPoint(6, 6));
  ASSERT_TRUE(sheet->PressButton(PSBTN_OK));
  sheet->Store(prefs);
  EXPECT_EQ(prefs.m_NumbersPrefs.m_bDeleteLeadingZerosOnResults, 0);
  EXPECT_TRUE(sheet->NeedsRebuild());
}

// ---- display and loading pages -------------------------------------------------------------------

TEST_F(MetrologicalPages, SelfWritingPagesKeepWhatTheyWroteAfterCancel) {
  // A colour set beforehand; the last check makes sure that visiting and leaving the page did not
  // replace it.
  ShellWriteProfileInt(u"Settings\\NonMeasuredPoints", u"nNMPColor", 7);
  struct Case {
    const char* what;
    int nPage;
    UINT nRadio;
    const WCHAR* pszSection;
    const WCHAR* pszEntry;
    int nWritten;
  } const cases[] = {
      {"normalisation", NORMALIZATION, IDC_NRM_REAL, u"Prefs", u"nNormalisation", 2},
      {"non-measured points", NMP, IDC_NMP_OFFER, u"Prefs", u"NonMeasuredPoints", 1},
      {"absolute axes", AXES, IDC_AAP_ASK, u"Prefs", u"nAbsoluteAxesOperation", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CPreferences prefs;
    auto sheet = Open(prefs, c.nPage);
    QTestClickRadio(Page(*sheet), c.nRadio);
    EXPECT_EQ(ProfileInt(c.pszSection, c.pszEntry, -1), -1);  // not yet: written when the page is left
    // Changing the page is what writes the value; the Cancel that follows does not take it back.
    sheet->SetActivePage(ISO12085);
    ASSERT_TRUE(sheet->PressButton(PSBTN_CANCEL));
    EXPECT_EQ(ProfileInt(c.pszSection, c.pszEntry, -1), c.nWritten);
    // Shown again, the page reads it back.
    auto again = Open(prefs, c.nPage);
    EXPECT_TRUE(Checked(Page(*again), c.nRadio));
  }
  EXPECT_EQ(ProfileInt(u"Settings\\NonMeasuredPoints", u"nNMPColor", -1), 7);
}

TEST_F(MetrologicalPages, StoredValuesOutOfRangeShowAsTheFirstChoiceOrTheDefaultColour) {
  // The 9 and the -3 lie above and below the range of the radio choices. The colour list has 40
  // entries, numbered 0 to 39, so 40 is the first value beyond its end.
  ShellWriteProfileInt(u"Prefs", u"nNormalisation", 9);
  ShellWriteProfileInt(u"Prefs", u"nAbsoluteAxesOperation", -3);
  ShellWriteProfileInt(u"Settings\\NonMeasuredPoints", u"nNMPColor", 40);
  CPreferences prefs;
  auto sheet = Open(prefs, NORMALIZATION);
  EXPECT_TRUE(Checked(Page(*sheet), IDC_NRM_NONE));
  sheet->SetActivePage(AXES);
  EXPECT_TRUE(Checked(Page(*sheet), IDC_AAP_RELATIVE));
  sheet->SetActivePage(NMP);
  EXPECT_EQ(static_cast<CComboBox*>(Page(*sheet)->GetDlgItem(IDC_NMP_COLOUR))->GetCurSel(), CNMPPrefsDlg::kDefaultColour);
}

TEST_F(MetrologicalPages, TheColourListOfNonMeasuredPoints) {
  ShellWriteProfileInt(u"Settings\\NonMeasuredPoints", u"nNMPColor", 3);
  CPreferences prefs;
  auto sheet = Open(prefs, NMP);
  auto* list = static_cast<CComboBox*>(Page(*sheet)->GetDlgItem(IDC_NMP_COLOUR));
  // Returning to the page must not add the entries again: the count stays 40 on three visits.
  for (int visit = 0; visit < 3; ++visit) {
    sheet->SetActivePage(NMP);
    EXPECT_EQ(list->GetCount(), 40);
    sheet->SetActivePage(AXES);
  }
  sheet->SetActivePage(NMP);
  EXPECT_EQ(list->GetCurSel(), 3);
  // Drawn as the standard colour of the entry.
  CDialog* page = Page(*sheet);
  page->RedrawWindow();
  page->UpdateWindow();
  const std::string path = DialogPicture("preferences-nmp-colour");
  ASSERT_TRUE(QSaveWindowPicture(page->m_hWnd, path.c_str()));
  const QImage img(QString::fromStdString(path));
  // COLORREF and QRgb keep red and blue in opposite places, so the colour is rebuilt from its
  // three parts.
  const COLORREF c = GetStandardColor(3);
  EXPECT_TRUE(HasColour(img, RectIn(page, IDC_NMP_COLOUR), qRgb(GetRValue(c), GetGValue(c), GetBValue(c))));
  EXPECT_TRUE(HasColour(img, RectIn(page, IDC_NMP_NOTE_COLOUR), qRgb(140, 32, 128)));
  // Nothing selected: the stored colour stays. The default button selects entry 25.
  list->SetCurSel(-1);
  sheet->SetActivePage(AXES);
  EXPECT_EQ(ProfileInt(u"Settings\\NonMeasuredPoints", u"nNMPColor", -1), 3);
  sheet->SetActivePage(NMP);
  // Cleared once more, so that entry 25 can come from nothing but the button.
  list->SetCurSel(-1);
  QTestClick(page->GetDlgItem(IDC_NMP_DEFAULT_COLOUR));
  EXPECT_EQ(list->GetCurSel(), 25);
  sheet->SetActivePage(AXES);
  EXPECT_EQ(ProfileInt(u"Settings\\NonMeasuredPoints", u"nNMPColor", -1), 25);
}

TEST_F(MetrologicalPages, PrintingFilterAndParameterReference) {
  // Printing mode and lowered resolution, through the page and the profile.
  CPreferences prefs;
  prefs.m_PrintPrefs.m_bHiResBitmap = 1;
  prefs.m_PrintPrefs.m_bLowerResolutionWhenRotating = 1;
  {
    auto sheet = Open(prefs, PRINT3D);
    CDialog* page = Page(*sheet);
    EXPECT_TRUE(Checked(page, IDC_PRT_HIGH));
    EXPECT_TRUE(Checked(page, IDC_PRT_LOWER_RES));
    EXPECT_TRUE(Shown(page, IDC_PRT_RENDER_GROUP));
    QTestClickRadio(page, IDC_PRT_SCREEN);
    QTestClick(page->GetDlgItem(IDC_PRT_LOWER_RES), CPoint(6, 6));
    ASSERT_TRUE(sheet->PressButton(PSBTN_OK));
    sheet->Store(prefs);
    EXPECT_EQ(prefs.m_PrintPrefs.m_bHiResBitmap, 0);
    EXPECT_EQ(prefs.m_PrintPrefs.m_bLowerResolutionWhenRotating, 0);
    // Set back to 1 so that the two values differ; a mix-up of the entries on the way through the
    // profile would then show.
    prefs.m_PrintPrefs.m_bLowerResolutionWhenRotating = 1;
    prefs.m_PrintPrefs.Save();
    // A second object, so the values must come from the profile and not from memory.
    CPrintPrefs back;
    back.Load();
    EXPECT_EQ(back.m_bHiResBitmap, 0);
    EXPECT_EQ(back.m_bLowerResolutionWhenRotating, 1);
  }
  // The filter page: locked with studiables in the bank, free and without warning otherwise.
  for (int nBankEmpty : {1, 0}) {
    SCOPED_TRACE(nBankEmpty);
    auto sheet = Open(prefs, FILTER, nBankEmpty);
    CDialog* page = Page(*sheet);
    // nBankEmpty serves as the expected value itself: 1 means enabled and without warning, 0 the
    // reverse.
    EXPECT_EQ(Shown(page, IDC_FLP_WARNING), !nBankEmpty);
    EXPECT_EQ(Shown(page, IDC_PREFS_WARNING_ICON), !nBankEmpty);
    EXPECT_EQ(Enabled(page, IDC_FLP_RESAMPLE), nBankEmpty);
    EXPECT_EQ(Enabled(page, IDC_FLP_RESIZE), nBankEmpty);
  }
  // The 3-D parameter reference: a change asks for a rebuild, the same choice does not.
  for (int nChoice : {0, 1}) {
    SCOPED_TRACE(nChoice);
    CPreferences p;
    auto sheet = Open(p, PARAMETERS3D);
    QTestClickRadio(Page(*sheet), nChoice ? IDC_TDP_ISO : IDC_TDP_PREVIOUS);
    ASSERT_TRUE(sheet->PressButton(PSBTN_OK));
    // NeedsRebuild reads the flag that Store sets by comparing with the old setting, so p must
    // still hold its default at this point.
    sheet->Store(p);
    EXPECT_EQ(p.m_3DParametersPrefs.m_bISOBased, nChoice);
    EXPECT_EQ(sheet->NeedsRebuild(), nChoice == 1);
  }
}

// ---- norm pages ----------------------------------------------------------------------------------

TEST_F(MetrologicalPages, Iso12085Limits) {
  // Limits are held in millimetres and shown in the display unit. 0.5 mm is 0.0197 in, shown as
  // 0.02, and 2.5 mm is 0.0984 in, shown as 0.1. The typed 0.004 in is 0.1016 mm and is expected
  // as 0.1 after rounding.
  struct Case {
    BOOL bMetric;
    const char* recommended;
    const char* adjust;
    const char* r;
    const char* w;  // the recommended limits shown
    const char* typedR;
    double dStoredR;
  } const cases[] = {
      {1, "0.5 mm && 2.5 mm (recommended limits)", "Adjust the spacing to 4 µm if necessary", "0.5", "2.5", "0.8", 0.8},
      {0, "0.02 in && 0.1 in (recommended limits)", "Adjust the spacing to 160 µin if necessary", "0.02", "0.1", "0.004", 0.1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bMetric);
    SetMetric(c.bMetric);
    CPreferences prefs;
    prefs.m_Iso12085Prefs.m_dRLimit = 0.1;
    prefs.m_Iso12085Prefs.m_dWLimit = 0.5;
    prefs.m_Iso12085Prefs.m_nLimitsChoice = 1;
    auto sheet = Open(prefs, ISO12085);
    CDialog* page = Page(*sheet);
    auto* tab = static_cast<CIso12085PrefsTab*>(page);
    EXPECT_EQ(Text(page, IDC_I12_RECOMMENDED), c.recommended);
    EXPECT_EQ(Text(page, IDC_I12_ADJUST), c.adjust);
    EXPECT_EQ(Text(page, IDC_I12_W_UNIT), c.bMetric ? "mm" : "in");
    EXPECT_TRUE(Checked(page, IDC_I12_OTHER));
    QTestClickRadio(page, IDC_I12_RECOMMENDED);
    EXPECT_EQ(Text(page, IDC_I12_R), c.r);
    EXPECT_EQ(Text(page, IDC_I12_W), c.w);
    EXPECT_DOUBLE_EQ(tab->m_dRLimit, 0.5);
    EXPECT_DOUBLE_EQ(tab->m_dWLimit, 2.5);
    // Into a field: the other values; a limit typed in the display unit is kept in mm.
    Focus(page, IDC_I12_R);
    EXPECT_TRUE(Checked(page, IDC_I12_OTHER));
    Enter(page, IDC_I12_R, CString::FromUtf8(c.typedR));
    EXPECT_NEAR(tab->m_dRLimit, c.dStoredR, 1e-9);
    {
      CMessageBoxRecorder boxes;
      // No number, zero, too large and not finite: each is refused with one box, and neither the
      // member nor the shown text moves.
      for (const WCHAR* bad : {u"abc", u"0", u"1e9", u"inf"}) Enter(page, IDC_I12_R, bad);
      EXPECT_EQ(boxes.m_boxes.size(), 4u);
      EXPECT_NEAR(tab->m_dRLimit, c.dStoredR, 1e-9);
      EXPECT_EQ(Text(page, IDC_I12_R), c.typedR);
    }
    ASSERT_TRUE(sheet->PressButton(PSBTN_OK));
    // Stored into fresh settings: in the English case the loaded limit is 0.1 as well, and prefs
    // would pass the check even without a store.
    CPreferences back;
    sheet->Store(back);
    EXPECT_NEAR(back.m_Iso12085Prefs.m_dRLimit, c.dStoredR, 1e-9);
    EXPECT_DOUBLE_EQ(back.m_Iso12085Prefs.m_dWLimit, 2.5);
    EXPECT_EQ(back.m_Iso12085Prefs.m_nLimitsChoice, 1);
  }
}

TEST_F(MetrologicalPages, Iso13565Cutoff) {
  // The typed value is expected with two decimals, 1.23 for 1.23456, and inches are turned into
  // millimetres, 0.2 in to 5.08. Typing 0.1 in, the text already shown for 2.5 mm, keeps 2.5 and
  // does not give 2.54.
  struct Case {
    BOOL bMetric;
    const char* shown;  // the stored custom cut-off of 2.5 mm
    const char* first;
    const char* second;
    const char* typed;
    double dStored;
  } const cases[] = {
      {1, "2.5", "0,8 mm (recommended value)", "2,5 mm", "1.23456", 1.23},
      {0, "0.1", "0.03 in (recommended value)", "0.1 in", "0.1", 2.5},
      {0, "0.1", "0.03 in (recommended value)", "0.1 in", "0.2", 5.08},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    SetMetric(c.bMetric);
    CPreferences prefs;
    prefs.m_Iso13565Prefs.m_dCustomCutoff = 2.5;
    auto sheet = Open(prefs, ISO13565);
    CDialog* page = Page(*sheet);
    EXPECT_EQ(Text(page, IDC_I13_CUSTOM), c.shown);
    EXPECT_EQ(Text(page, IDC_I13_08), c.first);
    EXPECT_EQ(Text(page, IDC_I13_25), c.second);
    EXPECT_EQ(Text(page, IDC_I13_UNIT), c.bMetric ? "mm" : "in");
    EXPECT_TRUE(Checked(page, IDC_I13_08));
    // Entering the field selects the custom choice, which the last check expects as 2.
    Focus(page, IDC_I13_CUSTOM);
    EXPECT_TRUE(Checked(page, IDC_I13_OTHER));
    Enter(page, IDC_I13_CUSTOM, CString::FromUtf8(c.typed));
    {
      CMessageBoxRecorder boxes;
      Enter(page, IDC_I13_CUSTOM, u"nan");
      EXPECT_EQ(boxes.m_boxes.size(), 1u);
    }
    ASSERT_TRUE(sheet->PressButton(PSBTN_OK));
    sheet->Store(prefs);
    EXPECT_NEAR(prefs.m_Iso13565Prefs.m_dCustomCutoff, c.dStored, 1e-9);
    EXPECT_EQ(prefs.m_Iso13565Prefs.m_nCutoffChoice, 2);
  }
}

TEST_F(MetrologicalPages, MicroroughnessCutoff) {
  // The cut-off is held in millimetres and shown in µm or µin. 0.0025 mm is 2.5 µm or 98.4 µin,
  // shown as 100. The typed 300 µin is 0.00762 mm and is expected as 0.008, the 8 µm that stand in
  // the same label place.
  struct Case {
    BOOL bMetric;
    const char* shown;  // "MRCustom2" 0.0025 mm
    const char* labels[3];
    const char* unit;
    const char* third;  // the field after a click on the third standard cut-off
    const char* tooSmall;
    const char* typed;
    double dStored;
  } const cases[] = {
      {1, "2.5", {"2.5 µm", "8 µm", "25 µm"}, "µm", "25", "0.2", "10", 0.01},
      {0, "100", {"100 µin", "300 µin", "1000 µin"}, "µin", "1000", "9", "300", 0.008},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bMetric);
    SetMetric(c.bMetric);
    CPreferences prefs;
    prefs.m_MicroroughnessPrefs.m_dCustomCutoff = 0.0025;
    // Off at the start, since entering the custom field is expected to turn the filter on.
    prefs.m_MicroroughnessPrefs.m_bFilter = 0;
    auto sheet = Open(prefs, MICRO);
    CDialog* page = Page(*sheet);
    EXPECT_EQ(Text(page, IDC_MRP_CUSTOM), c.shown);
    EXPECT_EQ(Text(page, IDC_MRP_CHOICE_0), c.labels[0]);
    EXPECT_EQ(Text(page, IDC_MRP_CHOICE_1), c.labels[1]);
    EXPECT_EQ(Text(page, IDC_MRP_CHOICE_2), c.labels[2]);
    EXPECT_EQ(Text(page, IDC_MRP_UNIT), c.unit);
    EXPECT_FALSE(Checked(page, IDC_MRP_FILTER));
    QTestClickRadio(page, IDC_MRP_CHOICE_2);
    EXPECT_EQ(Text(page, IDC_MRP_CUSTOM), c.third);
    // Into the field: the custom value, and the filter on.
    Focus(page, IDC_MRP_CUSTOM);
    EXPECT_TRUE(Checked(page, IDC_MRP_OTHER));
    EXPECT_TRUE(Checked(page, IDC_MRP_FILTER));
    {
      CMessageBoxRecorder boxes;
      Enter(page, IDC_MRP_CUSTOM, CString::FromUtf8(c.tooSmall));
      EXPECT_EQ(boxes.m_boxes.size(), 1u);
      EXPECT_EQ(Text(page, IDC_MRP_CUSTOM), c.third);
    }
    Enter(page, IDC_MRP_CUSTOM, CString::FromUtf8(c.typed));
    ASSERT_TRUE(sheet->PressButton(PSBTN_OK));
    sheet->Store(prefs);
    EXPECT_NEAR(prefs.m_MicroroughnessPrefs.m_dCustomCutoff, c.dStored, 1e-12);
    EXPECT_EQ(prefs.m_MicroroughnessPrefs.m_nCutoffChoice, 3);
    EXPECT_EQ(prefs.m_MicroroughnessPrefs.m_bFilter, 1);
  }
}

TEST_F(MetrologicalPages, SamplingLengthCount) {
  CPreferences prefs;
  auto sheet = Open(prefs, SAMPLING);
  CDialog* page = Page(*sheet);
  auto* tab = static_cast<CSamplingLengthPrefsTab*>(page);
  EXPECT_TRUE(Checked(page, IDC_SLP_ALL));
  EXPECT_EQ(Text(page, IDC_SLP_COUNT), "5");
  // Typing chooses the count; counts below one, above 1000 or no number are refused.
  struct Case {
    const WCHAR* text;
    int nCount;
    size_t nBoxes;
  } const cases[] = {{u"3", 3, 0}, {u"0", 3, 1}, {u"-2", 3, 1}, {u"1001", 3, 1}, {u"1000", 1000, 0}, {u"1", 1, 0}};
  // A refused count goes back to the last accepted one: 3 outlasts 0, -2 and 1001. The count mode
  // stays selected even then, because typing has already chosen it.
  for (const Case& c : cases) {
    CMessageBoxRecorder boxes;
    Enter(page, IDC_SLP_COUNT, c.text);
    EXPECT_EQ(tab->m_nCount, c.nCount) << CString(c.text).ToUtf8();
    EXPECT_EQ(boxes.m_boxes.size(), c.nBoxes) << CString(c.text).ToUtf8();
    EXPECT_EQ(Text(page, IDC_SLP_COUNT), std::to_string(c.nCount));
    EXPECT_TRUE(Checked(page, IDC_SLP_COUNT_MODE));
  }
  ASSERT_TRUE(sheet->PressButton(PSBTN_OK));
  sheet->Store(prefs);
  EXPECT_EQ(prefs.m_SamplingLengthPrefs.m_nMode, 1);
  EXPECT_EQ(prefs.m_SamplingLengthPrefs.m_nCount, 1);
  // Kept directly under the application's key.
  prefs.m_SamplingLengthPrefs.Save();
  EXPECT_EQ(ProfileInt(u"", u"SLMode", -1), 1);
  EXPECT_EQ(ProfileInt(u"", u"SLValue", -1), 1);
}

TEST_F(MetrologicalPages, NormPagesAreLockedWhileTheBankHoldsStudiables) {
  struct Case {
    int nPage;
    UINT nWarning;
    std::vector<UINT> controls;
  } const cases[] = {
      {ISO12085, IDC_I12_WARNING, {IDC_I12_RECOMMENDED, IDC_I12_OTHER, IDC_I12_R, IDC_I12_W, IDC_I12_ADJUST}},
      {ISO13565, IDC_I13_WARNING, {IDC_I13_08, IDC_I13_25, IDC_I13_OTHER, IDC_I13_CUSTOM, IDC_I13_HALF, IDC_I13_ONE}},
      {MICRO, IDC_MRP_WARNING, {IDC_MRP_FILTER, IDC_MRP_CHOICE_0, IDC_MRP_CHOICE_1, IDC_MRP_CHOICE_2, IDC_MRP_OTHER, IDC_MRP_CUSTOM}},
      {SAMPLING, IDC_SLP_WARNING, {IDC_SLP_ALL, IDC_SLP_COUNT_MODE, IDC_SLP_COUNT, IDC_SLP_EVALUATION}},
  };
  CPreferences prefs;
  // Both states run over the same controls, so a control that is disabled regardless of the bank
  // would fail the first pass.
  for (int nBankEmpty : {1, 0}) {
    auto sheet = Open(prefs, 0, nBankEmpty);
    for (const Case& c : cases) {
      // The number tells page and state apart: 12 is page 2 with an empty bank, 2 the same page
      // locked.
      SCOPED_TRACE(c.nPage + 10 * nBankEmpty);
      sheet->SetActivePage(c.nPage);
      CDialog* page = Page(*sheet);
      EXPECT_EQ(Shown(page, c.nWarning), !nBankEmpty);
      EXPECT_EQ(Shown(page, IDC_PREFS_WARNING_ICON), !nBankEmpty);
      for (UINT id : c.controls) EXPECT_EQ(Enabled(page, id), nBankEmpty) << id;
    }
  }
}

// ---- looks ---------------------------------------------------------------------------------------

TEST_F(MetrologicalPages, EveryPageLooksRight) {
  // Indexed by page number, so it has to keep the order of the enum.
  const char* names[] = {"iso12085", "iso13565", "microroughness", "sampling-length", "3d", "normalization",
                         "3d-parameters", "filter", "unit-output", "nmp", "absolute-axes", "statistics"};
  struct Run {
    BOOL bMetric;
    int nBankEmpty;
    const char* suffix;
  } const runs[] = {{1, 1, "metric"}, {0, 1, "english"}, {1, 0, "metric-locked"}, {0, 0, "english-locked"}};
  for (const Run& run : runs) {
    SetMetric(run.bMetric);
    CPreferences prefs;
    // The unit output page loads from prefs, so the system is set here as well as in the shared
    // settings.
    prefs.m_NumbersPrefs.m_bMetricSystem = run.bMetric;
    auto sheet = Open(prefs, 0, run.nBankEmpty);
    // With a bank in use five pages are visited, 0 to 3 and the filter page; otherwise the full
    // twelve. That makes 34 pictures in the four runs.
    for (int i = 0; i < sheet->GetPageCount(); ++i) {
      // The locked runs only change the norm and filter pages.
      if (!run.nBankEmpty && i > SAMPLING && i != FILTER) continue;
      SCOPED_TRACE(std::string(names[i]) + " " + run.suffix);
      sheet->SetActivePage(i);
      sheet->UpdateWindow();
      QSaveWindowPicture(sheet->m_hWnd, DialogPicture(std::string("preferences-") + names[i] + "-" + run.suffix).c_str());
      // Each problem becomes a failure of its own and the loop goes on, so one run reports the
      // state of the later pages too.
      for (const std::string& p : DialogLooksProblems(sheet->GetActivePage())) ADD_FAILURE() << p;
    }
  }
}

TEST_F(MetrologicalPages, ExplanationsAreDrawnInTheirColour) {
  CPreferences prefs;
  struct Case {
    int nPage;
    UINT nText;
  } const cases[] = {{ISO12085, IDC_I12_NOTE}, {ISO13565, IDC_I13_NOTE}, {MICRO, IDC_MRP_NOTE}, {NORMALIZATION, IDC_NRM_NOTE_REAL},
                     {FILTER, IDC_FLP_NOTE_RESIZE}, {AXES, IDC_AAP_NOTE}};
  auto sheet = Open(prefs, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nPage);
    sheet->SetActivePage(c.nPage);
    CDialog* page = Page(*sheet);
    page->RedrawWindow();
    page->UpdateWindow();
    const std::string path = DialogPicture("preferences-explanation");
    ASSERT_TRUE(QSaveWindowPicture(page->m_hWnd, path.c_str()));
    const QImage img(QString::fromStdString(path));
    EXPECT_TRUE(HasColour(img, RectIn(page, c.nText), qRgb(140, 32, 128)));
  }
}

TEST_F(MetrologicalPages, TheHelpLinksOpenTheirTopics) {
  // Static because the handler is a plain function pointer: its lambda may not capture a local
  // variable.
  static std::vector<UINT> topics;
  PFN_SHOW_HELP_TOPIC previous = SetHelpTopicHandler([](UINT n) { topics.push_back(n); });
  CPreferences prefs;
  struct Case {
    int nPage;
    UINT nLink, nTopic;
  } const cases[] = {{UNITS, IDC_NUP_LINK, 241},          {NORMALIZATION, IDC_NRM_LINK, 100512}, {PARAMETERS3D, IDC_TDP_LINK_ISO, 150024},
                     {PARAMETERS3D, IDC_TDP_LINK_MORE, 10649}, {NMP, IDC_NMP_LINK, 100510},       {AXES, IDC_AAP_LINK, 100511},
                     {SAMPLING, IDC_SLP_LINK, 100513}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nLink);
    auto sheet = Open(prefs, c.nPage);
    // Cleared after the opening, so the comparison sees the click alone and demands exactly one
    // topic.
    topics.clear();
    QTestClick(Page(*sheet)->GetDlgItem(static_cast<int>(c.nLink)), CPoint(4, 4));
    EXPECT_EQ(topics, std::vector<UINT>{c.nTopic});
  }
  // The handler would outlive the test unless the former one is put back.
  SetHelpTopicHandler(previous);
}

// The sheet shown again after refused limits: the pages as the user left them, on the ISO 12085 page.
TEST_F(MetrologicalPages, ASheetShownAgainKeepsWhatWasTyped) {
  CPreferences prefs;
  // One sheet is loaded once and run twice; the second run must find the state in its page
  // members.
  CPreferencesSheet sheet(IDS_PREFERENCES_CAPTION, nullptr, 1, PREFERENCES_METROLOGICAL);
  sheet.Load(prefs);
  std::vector<std::string> seen;
  // The hook is a plain function pointer, so it reaches the test's locals through this static
  // function object. The object holds them by reference and may be called only while the test
  // runs.
  static std::function<void(CPropertySheet*)> answer;
  int run = 0;
  answer = [&](CPropertySheet* s) {
    CDialog* page = s->GetActivePage();
    if (run++ == 0) {
      // The first run types a W limit equal to the R limit of 0.5, switches to English on another
      // page and confirms.
      Focus(page, IDC_I12_W);
      Enter(page, IDC_I12_W, u"0.5");
      s->SetActivePage(UNITS);
      QTestClickRadio(s->GetActivePage(), IDC_NUP_ENGLISH);
      s->PressButton(PSBTN_OK);
      return;
    }
    // The second run opens on the ISO 12085 page although the first ended on the unit page. The
    // text is still in millimetres, as the English choice has not been stored.
    seen.push_back(Text(page, IDC_I12_W));
    s->SetActivePage(UNITS);
    seen.push_back(Checked(s->GetActivePage(), IDC_NUP_ENGLISH) ? "english" : "metric");
    s->PressButton(PSBTN_CANCEL);
  };
  void (*previous)(CPropertySheet*) = CPropertySheet::s_pfnModalShown;
  CPropertySheet::s_pfnModalShown = [](CPropertySheet* s) { answer(s); };
  EXPECT_EQ(sheet.DoModal(), IDOK);
  double dR = 0, dW = 0;
  // Read from the page without Store, as a caller does that checks the limits before taking the
  // settings over.
  sheet.GetIso12085Limits(dR, dW);
  EXPECT_DOUBLE_EQ(dW, dR);
  EXPECT_EQ(sheet.DoModal(), IDCANCEL);
  // Put back before the locals that answer refers to go out of scope.
  CPropertySheet::s_pfnModalShown = previous;
  EXPECT_EQ(seen, (std::vector<std::string>{"0.5", "english"}));
}

}  // namespace metrological_pages

// The "Preferences" sheet: its pages per set in the opener's order, only OK and Cancel, the translated
// title, F1 on the active page's topic, and its pages gone with it; each general page loaded from its
// settings, changed as a user does and stored back.
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AppGui.h"
#include "DialogPictures.h"
#include "DialogServices.h"
#include "DialogTestKit.h"
#include "Locale.h"
#include "PreferencesSheet.h"
#include "RegistryHelpers.h"
#include "ShellTestEnv.h"
#include "TestInput.h"
#include "WindowLooks.h"
#include "resource.h"

namespace {

// The help handler is a plain function pointer with no context argument, so what it records has to
// live in a global. The ids are kept in the order asked, repeats included. SetUp empties the list,
// and tests empty it again just before the action they measure, so that opening a sheet cannot add
// to the result.
std::vector<UINT> g_topics;
void RecordTopic(UINT nId) { g_topics.push_back(nId); }

// Puts the recording help handler in place for the length of a test and keeps the former one to
// restore.
class PreferencesSheet : public ShellTest {
 protected:
  // The base set-up runs first and its tear-down last, so the handler is exchanged only while the
  // base environment stands.
  void SetUp() override {
    ShellTest::SetUp();
    QEnsureApplication();
    m_previousHelp = SetHelpTopicHandler(&RecordTopic);
    g_topics.clear();
  }
  // The former handler goes back before the base is torn down; otherwise later tests in the same
  // process would still record into g_topics.
  void TearDown() override {
    SetHelpTopicHandler(m_previousHelp);
    ShellTest::TearDown();
  }
  // A general sheet made from the settings, standing (modeless) on the page asked.
  std::unique_ptr<CPreferencesSheet> Open(const CPreferences& prefs, int nPage, int nSet = PREFERENCES_GENERAL) {
    auto sheet = std::make_unique<CPreferencesSheet>(IDS_PREFERENCES_CAPTION, nullptr, 1, nSet);
    // The settings go in before the windows are created, so the pages have their values when their
    // controls first appear.
    sheet->Load(prefs);
    // EXPECT and not ASSERT: a fatal assertion returns without a value, which does not compile in
    // a function that returns the sheet.
    EXPECT_TRUE(sheet->Create());
    sheet->SetActivePage(nPage);
    return sheet;
  }
  PFN_SHOW_HELP_TOPIC m_previousHelp = nullptr;
};

// Gives the page active at the moment of the call, so ask again after SetActivePage. The sheet
// must outlive the use of the pointer.
CDialog* Page(CPreferencesSheet& s) { return s.GetActivePage(); }
BOOL Checked(CDialog* p, UINT nID) { return p->IsDlgButtonChecked(static_cast<int>(nID)) == BST_CHECKED; }
// Reads the control's own WS_VISIBLE style and not IsWindowVisible, which would also depend on the
// parents being visible. A control that does not exist counts as not shown.
BOOL Shown(CDialog* p, UINT nID) {
  CWnd* c = p->GetDlgItem(static_cast<int>(nID));
  return c && (c->GetStyle() & WS_VISIBLE) ? TRUE : FALSE;
}
// Clicks near the top left corner of the control and not in its middle. The click toggles, so the
// outcome depends on the state loaded before.
void ClickBox(CDialog* p, UINT nID) { QTestClick(p->GetDlgItem(static_cast<int>(nID)), CPoint(6, 6)); }

// Whether any pixel of the rectangle (client coordinates of the picture) has the colour.
bool HasColour(const QImage& img, const CRect& r, QRgb rgb) {
  // Right and bottom are exclusive, as usual for a CRect. Points outside the picture are skipped,
  // so the rectangle may reach over its edge, and an empty one gives false. The mask drops the
  // alpha byte, so only red, green and blue are compared.
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x)
      if (x >= 0 && y >= 0 && x < img.width() && y < img.height() && (img.pixel(x, y) & 0xFFFFFF) == (rgb & 0xFFFFFF)) return true;
  return false;
}

// GetWindowRect answers in screen coordinates; converted to the parent's client area they can be
// used as pixel positions in a picture taken of that parent. The control must exist, since its
// pointer is used unchecked.
CRect RectIn(CWnd* pParent, UINT nID) {
  CRect r;
  pParent->GetDlgItem(static_cast<int>(nID))->GetWindowRect(&r);
  pParent->ScreenToClient(&r);
  return r;
}

}  // namespace

// Runs the same checks on both sets. The template ids are compared as whole vectors, so a page
// that is missing, added or moved fails the test.
TEST_F(PreferencesSheet, PagesPerSetTitleButtonsHelpAndLifetime) {
  CPreferences prefs;
  struct Case {
    int nSet;
    std::vector<UINT> templates;
  } const cases[] = {
      {PREFERENCES_GENERAL,
       {IDD_MAGNETIC_GRID_PREFS, IDD_DRAWING_PREFS, IDD_AUTOPLACE_PREFS, IDD_LANGUAGE_PREFS, IDD_FILE_FILTERS_PREFS,
        IDD_PROFILER_PREFS}},
      {PREFERENCES_METROLOGICAL,
       {IDD_ISO12085_PREFS, IDD_ISO13565_PREFS, IDD_MICROROUGHNESS_PREFS, IDD_SAMPLING_LENGTH_PREFS, IDD_PRINT_PREFS,
        IDD_NORMALIZATION_PREFS, IDD_3D_PARAMETERS_PREFS, IDD_FILTER_PREFS, IDD_NUMBERS_PREFS, IDD_NMP_PREFS,
        IDD_ABSOLUTE_AXES_PREFS, IDD_STATISTICS_PREFS}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nSet);
    auto sheet = Open(prefs, 0, c.nSet);
    std::vector<UINT> shown;
    // Window handles and not page pointers, because they are looked at again after the sheet has
    // been destroyed.
    std::vector<HWND> pages;
    for (int i = 0; i < sheet->GetPageCount(); ++i) {
      shown.push_back(sheet->GetPage(i)->GetTemplateId());
      pages.push_back(sheet->GetPage(i)->m_hWnd);
    }
    EXPECT_EQ(shown, c.templates);
    EXPECT_EQ(sheet->GetBankEmpty(), 1);
    CString title;
    sheet->GetWindowText(title);
    // Compared with the resource and then with the literal text, so a wrong string loaded on both
    // sides would still be noticed.
    EXPECT_EQ(title, LoadStringById(IDS_PREFERENCES_CAPTION));
    EXPECT_EQ(title, u"Preferences");
    // Its own buttons: OK and Cancel, nothing more.
    std::vector<int> buttons;
    // Goes through the sheet's direct children in their window order, so the comparison below also
    // fixes that OK comes before Cancel.
    for (CWnd* w = sheet->GetWindow(GW_CHILD); w; w = w->GetWindow(GW_HWNDNEXT)) {
      // The tab control and the pages are children of the sheet too. Pages are left out by their
      // class here and by the handles collected above in the next line.
      if (w == sheet->GetTabControl() || dynamic_cast<CPropertyPage*>(w)) continue;
      if (sheet->GetPageCount() && std::find(pages.begin(), pages.end(), w->m_hWnd) != pages.end()) continue;
      buttons.push_back(w->GetDlgCtrlID());
    }
    EXPECT_EQ(buttons, (std::vector<int>{IDOK, IDCANCEL}));
    // F1 on the sheet's tabs and inside a page: the active page's topic, its template id.
    const int last = sheet->GetPageCount() - 1;
    // The last page, not the one the sheet was opened on, so a topic fixed at opening would fail.
    sheet->SetActivePage(last);
    g_topics.clear();
    sheet->GetTabControl()->SetFocus();
    // Help is asked by two routes, the key on the tab control and WM_HELP sent to the sheet
    // itself. One topic is expected from each, hence the same id twice; a route that reported
    // twice would make the list too long.
    QTestKey(sheet->GetTabControl(), VK_F1);
    sheet->SendMessage(WM_HELP, 0, 0);
    EXPECT_EQ(g_topics, (std::vector<UINT>{c.templates.back(), c.templates.back()}));
    sheet.reset();
    for (HWND h : pages) EXPECT_FALSE(::IsWindow(h));
  }
}

// Each row goes through the same path: change default settings, load them into a new sheet, check
// the controls, act as the user, press OK, store, check the settings. The language and profilers
// pages, 3 and 5, have tests of their own below.
TEST_F(PreferencesSheet, GeneralPagesLoadAndStoreTheirSettings) {
  struct Case {
    const char* what;
    // Index of the page in the general set's order, as fixed by the test above: 0 is the magnetic
    // grid, 1 drawing, 2 autoplace, 4 the file filters.
    int nPage;
    // Changes only the fields the row is about; the others keep the defaults of CPreferences.
    std::function<void(CPreferences&)> stored;
    std::function<void(CDialog*)> check;  // the controls as loaded
    std::function<void(CDialog*)> user;   // what the user does on the page
    std::function<void(const CPreferences&)> result;
  };
  const Case cases[] = {
      {"grid 4", 0, [](CPreferences& p) { p.m_MagneticGridPrefs.m_nPointsPerCm = 4, p.m_MagneticGridPrefs.m_bDisplayPoints = 0; },
       [](CDialog* d) {
         // The combo box works by item, not by value: 2 is item 0, 4 is item 1 and 5 is item 2.
         // The stored 4 therefore shows as 1 here, and choosing item 2 below stores 5.
         EXPECT_EQ(static_cast<CComboBox*>(d->GetDlgItem(IDC_MGP_POINTS_PER_CM))->GetCurSel(), 1);
         // The row does not set this field, so the default must be on; the click below then turns
         // it into 0.
         EXPECT_TRUE(Checked(d, IDC_MGP_ACTIVATE));
         EXPECT_TRUE(Checked(d, IDC_MGP_DISPLAY_GRID));
         EXPECT_FALSE(Checked(d, IDC_MGP_DISPLAY_DOTS));
       },
       [](CDialog* d) {
         ClickBox(d, IDC_MGP_ACTIVATE);
         static_cast<CComboBox*>(d->GetDlgItem(IDC_MGP_POINTS_PER_CM))->SetCurSel(2);
       },
       [](const CPreferences& p) {
         EXPECT_EQ(p.m_MagneticGridPrefs.m_bActivateGrid, 0);
         EXPECT_EQ(p.m_MagneticGridPrefs.m_nPointsPerCm, 5);
         EXPECT_EQ(p.m_MagneticGridPrefs.m_bDisplayPoints, 0);
       }},
      // A value none of the items shows selects nothing and is kept.
      {"grid 3", 0, [](CPreferences& p) { p.m_MagneticGridPrefs.m_nPointsPerCm = 3; },
       [](CDialog* d) { EXPECT_EQ(static_cast<CComboBox*>(d->GetDlgItem(IDC_MGP_POINTS_PER_CM))->GetCurSel(), -1); },
       [](CDialog* d) { ClickBox(d, IDC_MGP_DISPLAY_GRID); },
       [](const CPreferences& p) {
         // The user changed another control on the page, so the page really is stored, and the
         // missing selection must not overwrite the 3.
         EXPECT_EQ(p.m_MagneticGridPrefs.m_nPointsPerCm, 3);
         EXPECT_EQ(p.m_MagneticGridPrefs.m_bDisplayGrid, 0);
       }},
      {"grid 2", 0, [](CPreferences& p) { p.m_MagneticGridPrefs.m_nPointsPerCm = 2; },
       [](CDialog* d) { EXPECT_EQ(static_cast<CComboBox*>(d->GetDlgItem(IDC_MGP_POINTS_PER_CM))->GetCurSel(), 0); },
       [](CDialog*) {}, [](const CPreferences& p) { EXPECT_EQ(p.m_MagneticGridPrefs.m_nPointsPerCm, 2); }},
      {"fast redraw", 1, [](CPreferences& p) { p.m_DrawingPrefs.m_bFastRedraw = 1; },
       [](CDialog* d) { EXPECT_TRUE(Checked(d, IDC_DRP_SHADOW)); },
       [](CDialog* d) { QTestClickRadio(d, IDC_DRP_COMPLETE); },
       [](const CPreferences& p) { EXPECT_EQ(p.m_DrawingPrefs.m_bFastRedraw, 0); }},
      // Only a stored 1 means a shadow.
      {"fast redraw 7", 1, [](CPreferences& p) { p.m_DrawingPrefs.m_bFastRedraw = 7; },
       [](CDialog* d) { EXPECT_TRUE(Checked(d, IDC_DRP_COMPLETE)); },
       [](CDialog* d) { QTestClickRadio(d, IDC_DRP_SHADOW); },
       [](const CPreferences& p) { EXPECT_EQ(p.m_DrawingPrefs.m_bFastRedraw, 1); }},
      {"autoplace", 2, [](CPreferences& p) { p.m_AutoplacePrefs.m_bAutoplace = 1, p.m_AutoplacePrefs.m_bAnimatedScroll = 0; },
       [](CDialog* d) {
         // Both are checked at the same time, so the page has two independent radio groups, and
         // the user's two clicks change one each.
         EXPECT_TRUE(Checked(d, IDC_AUP_NEXT_SLOT));
         EXPECT_TRUE(Checked(d, IDC_AUP_JUMP));
       },
       [](CDialog* d) {
         QTestClickRadio(d, IDC_AUP_STACK);
         QTestClickRadio(d, IDC_AUP_ANIMATE);
       },
       [](const CPreferences& p) {
         EXPECT_EQ(p.m_AutoplacePrefs.m_bAutoplace, 0);
         EXPECT_EQ(p.m_AutoplacePrefs.m_bAnimatedScroll, 1);
       }},
      {"loading method", 4, [](CPreferences& p) { p.m_FileFiltersPrefs.m_nLoadingMethod = 2; },
       [](CDialog* d) { EXPECT_TRUE(Checked(d, IDC_FFP_ASK_LAYER)); },
       [](CDialog* d) { QTestClickRadio(d, IDC_FFP_ALL_LAYERS); },
       [](const CPreferences& p) { EXPECT_EQ(p.m_FileFiltersPrefs.m_nLoadingMethod, 1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // New settings for every row, so no row sees what an earlier one stored.
    CPreferences prefs;
    c.stored(prefs);
    auto sheet = Open(prefs, c.nPage);
    c.check(Page(*sheet));
    c.user(Page(*sheet));
    // Fatal, because the settings say nothing about the page if OK was refused. Store comes after
    // OK.
    ASSERT_TRUE(sheet->PressButton(PSBTN_OK));
    // Stores into the settings the sheet was loaded from, so a field the page leaves alone still
    // has its loaded value.
    sheet->Store(prefs);
    c.result(prefs);
  }
}

// Goes from English, 1, through Japanese and Chinese to French, 0, and then starts again from
// stored settings with big fonts on.
TEST_F(PreferencesSheet, TheLanguagePage) {
  CPreferences prefs;
  prefs.m_LanguagePrefs.m_nLanguage = 1;
  prefs.m_LanguagePrefs.m_bUseBigFonts = 0;
  {
    auto sheet = Open(prefs, 3);
    CDialog* page = Page(*sheet);
    auto* tab = static_cast<CLanguagePrefsTab*>(page);
    EXPECT_TRUE(Checked(page, IDC_LGP_ENGLISH));
    EXPECT_FALSE(Shown(page, IDC_LGP_BIG_FONTS));
    EXPECT_FALSE(Shown(page, IDC_LGP_EMPTY_NOTE));
    EXPECT_FALSE(Shown(page, IDC_LGP_EMPTY_ICON));
    // Nothing has been clicked yet, so loading alone must not count as a change.
    EXPECT_FALSE(tab->HasChanged());
    // Japanese and Chinese show the big fonts, set; any other language hides and clears them.
    for (UINT id : {IDC_LGP_JAPANESE, IDC_LGP_CHINESE}) {
      // The first click comes from a language with the box hidden, the second from one where it is
      // already shown and checked; both must end in the same state.
      QTestClickRadio(page, id);
      EXPECT_TRUE(Shown(page, IDC_LGP_BIG_FONTS));
      EXPECT_TRUE(Checked(page, IDC_LGP_BIG_FONTS));
      EXPECT_EQ(tab->m_bUseBigFonts, 1);
    }
    QSaveWindowPicture(sheet->m_hWnd, DialogPicture("preferences-language-japanese").c_str());
    // Checked while the big fonts box is visible, a state the general look test does not bring
    // about.
    EXPECT_TRUE(DialogLooksProblems(page).empty());
    QTestClickRadio(page, IDC_LGP_FRENCH);
    EXPECT_FALSE(Shown(page, IDC_LGP_BIG_FONTS));
    EXPECT_FALSE(Checked(page, IDC_LGP_BIG_FONTS));
    // Back to cleared big fonts, as loaded, so the change reported here is the language alone,
    // from 1 to 0.
    EXPECT_TRUE(tab->HasChanged());
    ASSERT_TRUE(sheet->PressButton(PSBTN_OK));
    sheet->Store(prefs);
    EXPECT_EQ(prefs.m_LanguagePrefs.m_nLanguage, 0);
    EXPECT_EQ(prefs.m_LanguagePrefs.m_bUseBigFonts, 0);
  }
  // Only the big fonts changed: a change too.
  prefs.m_LanguagePrefs.m_nLanguage = 5;
  // Language 5 shows the big fonts box on loading. Its radio button is not touched below, so
  // HasChanged can only answer for the box.
  prefs.m_LanguagePrefs.m_bUseBigFonts = 1;
  {
    auto sheet = Open(prefs, 3);
    CDialog* page = Page(*sheet);
    EXPECT_TRUE(Shown(page, IDC_LGP_BIG_FONTS));
    EXPECT_TRUE(Checked(page, IDC_LGP_BIG_FONTS));
    ClickBox(page, IDC_LGP_BIG_FONTS);
    EXPECT_TRUE(static_cast<CLanguagePrefsTab*>(page)->HasChanged());
    ASSERT_TRUE(sheet->PressButton(PSBTN_OK));
    sheet->Store(prefs);
    EXPECT_EQ(prefs.m_LanguagePrefs.m_bUseBigFonts, 0);
  }
}

TEST_F(PreferencesSheet, LanguageFlagsAreKeptAtTheClickAndTheEnglishOneFollowsTheSystem) {
  // A language id holds the primary language in its low ten bits and the sublanguage above them.
  // 0x0409 and 0x1009 are English of the United States and of Canada, which share a flag; 0x0809
  // is British English. 0x040C is French with the same sublanguage number, 1, as 0x0409, so the
  // sublanguage alone must not decide.
  EXPECT_EQ(CLanguagePrefsTab::EnglishFlagBitmap(0x0409), static_cast<UINT>(IDB_FLAG_ENGLISH_US));
  EXPECT_EQ(CLanguagePrefsTab::EnglishFlagBitmap(0x1009), static_cast<UINT>(IDB_FLAG_ENGLISH_US));
  EXPECT_EQ(CLanguagePrefsTab::EnglishFlagBitmap(0x0809), static_cast<UINT>(IDB_FLAG_ENGLISH));
  EXPECT_EQ(CLanguagePrefsTab::EnglishFlagBitmap(0x040C), static_cast<UINT>(IDB_FLAG_ENGLISH));
  CPreferences prefs;
  auto sheet = Open(prefs, 3);
  CDialog* page = Page(*sheet);
  // The flags start hidden. As the end of this test shows, a ShowFlag of 1 in the registry would
  // check the box, so none may be left from before.
  EXPECT_FALSE(Checked(page, IDC_LGP_SHOW_FLAGS));
  EXPECT_FALSE(Shown(page, IDC_LGP_ENGLISH_PICTURE));
  EXPECT_FALSE(Shown(page, IDC_LGP_FLAG_FRENCH));
  QSaveWindowPicture(sheet->m_hWnd, DialogPicture("preferences-language").c_str());
  ClickBox(page, IDC_LGP_SHOW_FLAGS);
  EXPECT_TRUE(Shown(page, IDC_LGP_ENGLISH_PICTURE));
  // The template's own English flag stays hidden and only marks the place for the picture.
  EXPECT_FALSE(Shown(page, IDC_LGP_FLAG_ENGLISH));
  for (UINT id : {IDC_LGP_FLAG_FRENCH, IDC_LGP_FLAG_GERMAN, IDC_LGP_FLAG_ITALIAN, IDC_LGP_FLAG_SPANISH,
                  IDC_LGP_FLAG_JAPANESE, IDC_LGP_FLAG_CHINESE, IDC_LGP_FLAG_POLISH})
    EXPECT_TRUE(Shown(page, id)) << id;
  // The English picture is stretched over the place of the English flag, disabled.
  CWnd* english = page->GetDlgItem(IDC_LGP_ENGLISH_PICTURE);
  ASSERT_NE(english, nullptr);
  EXPECT_FALSE(english->IsWindowEnabled());
  // A hidden window still has its rectangle, so the place can be read from the flag that is not
  // shown.
  const CRect place = RectIn(page, IDC_LGP_FLAG_ENGLISH);
  EXPECT_EQ(RectIn(page, IDC_LGP_ENGLISH_PICTURE), place);
  // Carries out any pending painting, so that the picture shows the flags just switched on.
  page->UpdateWindow();
  const std::string path = DialogPicture("preferences-language-flags");
  // Fatal, because the pixel below is read back from this very file.
  ASSERT_TRUE(QSaveWindowPicture(page->m_hWnd, path.c_str()));
  EXPECT_TRUE(DialogLooksProblems(page).empty());
  const QImage img(QString::fromStdString(path));
  // The flag of the United States has its blue corner there, the other English flag a red diagonal.
  const QRgb corner = img.pixel(place.left + 2, place.top + 2) & 0xFFFFFF;
  // The expected colour follows the language of the machine the test runs on, so the test holds on
  // American and other systems alike.
  const bool us = CLanguagePrefsTab::EnglishFlagBitmap(GetSystemDefaultLangID()) == IDB_FLAG_ENGLISH_US;
  EXPECT_EQ(corner, us ? 0x012169u : 0xCE1126u);
  // Written at the click, whatever the sheet's end.
  ASSERT_TRUE(sheet->PressButton(PSBTN_CANCEL));
  // The fallback of 5 is neither of the values for on and off, so a value that was never written
  // cannot pass as 1.
  EXPECT_EQ(CRegistryHelpers::ReadRegistryInt(HKEY_CURRENT_USER, u"Settings\\Language", u"ShowFlag", 5), 1);
  // Opened from the same untouched settings, so the checked box can only come from what the click
  // wrote, not from CPreferences.
  auto again = Open(prefs, 3);
  EXPECT_TRUE(Checked(Page(*again), IDC_LGP_SHOW_FLAGS));
  EXPECT_TRUE(Shown(Page(*again), IDC_LGP_FLAG_POLISH));
}

TEST_F(PreferencesSheet, TheMoveNoteIsDrawnInTheExplanationColour) {
  CPreferences prefs;
  auto sheet = Open(prefs, 1);
  CDialog* page = Page(*sheet);
  page->RedrawWindow();
  page->UpdateWindow();
  const std::string path = DialogPicture("preferences-move");
  ASSERT_TRUE(QSaveWindowPicture(page->m_hWnd, path.c_str()));
  const QImage img(QString::fromStdString(path));
  // The colour must be found in the note and be absent from the radio button beside it, which
  // shows that the note alone is coloured and not the whole page.
  EXPECT_TRUE(HasColour(img, RectIn(page, IDC_DRP_NOTE), qRgb(140, 32, 128)));
  EXPECT_FALSE(HasColour(img, RectIn(page, IDC_DRP_SHADOW), qRgb(140, 32, 128)));
}

TEST_F(PreferencesSheet, FileFormatsGoThroughTheirSelectionDialog) {
  CPreferences prefs;
  prefs.m_FileFiltersPrefs.m_bZygo = 0;       // flag 15, item 17
  prefs.m_FileFiltersPrefs.m_bOmbrelisk = 7;  // flag 10, item 12
  prefs.m_FileFiltersPrefs.m_bWexmoor = 0;    // flag 18, no item
  auto sheet = Open(prefs, 4);
  auto* tab = static_cast<CFileFiltersPrefsTab*>(Page(*sheet));
  // Loading puts the settings into the flag array by position and without normalising: the 7
  // arrives as 7.
  EXPECT_EQ(tab->m_nFlags[15], 0);
  EXPECT_EQ(tab->m_nFlags[10], 7);
  EXPECT_EQ(tab->m_nFlags[18], 0);
  // A mark for a flag the dialog must leave alone; 5 is no value a check box could give back.
  tab->m_nFlags[24] = 5;
  std::vector<std::string> texts;
  std::vector<int> checks;
  // Starts as TRUE so that the expectation of FALSE below fails if the script never looked at the
  // list.
  BOOL firstEnabled = TRUE;
  CDialogScriptRunner runner;
  // Copies out what the list shows, because the dialog and its controls are gone by the time the
  // values are checked.
  auto look = [&](CDialog* d) {
    auto* list = static_cast<CCheckListBox*>(d->GetDlgItem(IDC_SFF_LIST));
    texts.clear();
    checks.clear();
    for (int i = 0; i < list->GetCount(); ++i) {
      CString t;
      list->GetText(i, t);
      texts.push_back(t.ToUtf8());
      checks.push_back(list->GetCheck(i));
    }
    firstEnabled = list->IsEnabled(0);
  };
  // Cancel keeps the page's flags, whatever was changed.
  runner.Then(CDialogScript().Do(look).Do([](CDialog* d) {
    static_cast<CCheckListBox*>(d->GetDlgItem(IDC_SFF_LIST))->SetCheck(1, 0);
  }).Click(IDCANCEL));
  // The script is queued before the click, since the click opens the dialog and the results are
  // read as soon as it returns.
  QTestClick(tab->GetDlgItem(IDC_FFP_SELECT_FORMATS));
  ASSERT_EQ(texts.size(), 32u);
  EXPECT_EQ(texts[0], "Quorlands Default Formats ( *.pro, *.vlk, *.spro )");
  EXPECT_EQ(texts[3], "Universal Data Format ( *.sdf )");
  EXPECT_EQ(texts[26], "Korad Format ( *.ki )");
  EXPECT_EQ(texts[31], "Other Formats");
  // The first item is checked but disabled, so the user cannot switch the default formats off.
  EXPECT_FALSE(firstEnabled);
  EXPECT_EQ(checks[0], 1);
  EXPECT_EQ(checks[17], 0);  // Zygo
  EXPECT_EQ(checks[12], 1);  // a 7 shows checked
  // Item 1, which stands for flag 0, was unchecked before Cancel, yet the flag is still 1. The 7
  // has not been turned into 1 either.
  EXPECT_EQ(tab->m_nFlags[0], 1);
  EXPECT_EQ(tab->m_nFlags[10], 7);
  // OK: the checks back as 0 or 1; 18 and 24 as they went in.
  runner.Then(CDialogScript()
                  .Do([](CDialog* d) {
                    auto* list = static_cast<CCheckListBox*>(d->GetDlgItem(IDC_SFF_LIST));
                    list->SetCheck(1, 0);   // Orvane Tessick, flag 0
                    list->SetCheck(17, 1);  // Zygo
                  })
                  .Grab(DialogPicture("select-file-formats"))
                  .Do([&](CDialog* d) { EXPECT_TRUE(DialogLooksProblems(d).empty()); })
                  .Click(IDOK));
  QTestClick(tab->GetDlgItem(IDC_FFP_SELECT_FORMATS));
  EXPECT_EQ(runner.m_nUnscripted, 0);
  EXPECT_EQ(tab->m_nFlags[0], 0);
  EXPECT_EQ(tab->m_nFlags[15], 1);
  // Nobody touched this item: the 7 was shown as checked, and OK writes the check back as 1.
  EXPECT_EQ(tab->m_nFlags[10], 1);
  EXPECT_EQ(tab->m_nFlags[18], 0);
  EXPECT_EQ(tab->m_nFlags[24], 5);
  ASSERT_TRUE(sheet->PressButton(PSBTN_OK));
  sheet->Store(prefs);
  // The flags return to their named settings: 0 to Orvane Tessick, 15 to Zygo, 10 to Ombrelisk and
  // 18 to Wexmoor.
  EXPECT_EQ(prefs.m_FileFiltersPrefs.m_bOrvaneTessick, 0);
  EXPECT_EQ(prefs.m_FileFiltersPrefs.m_bZygo, 1);
  EXPECT_EQ(prefs.m_FileFiltersPrefs.m_bOmbrelisk, 1);
  EXPECT_EQ(prefs.m_FileFiltersPrefs.m_bWexmoor, 0);
}

TEST_F(PreferencesSheet, TheProfilersPage) {
  CPreferences prefs;
  prefs.m_ProfilersPrefs.m_arrDisplayed.RemoveAll();
  // Not in the table's order, and with one id the table does not have, so reordering or dropping
  // by the page can be told from leaving the list alone.
  for (LONG id : {23, 11, 9999}) prefs.m_ProfilersPrefs.m_arrDisplayed.Add(id);
  // Never shown: the displayed list as it was, unknown id and order kept.
  {
    // Stays on page 0, so the profilers page is never active before OK.
    auto sheet = Open(prefs, 0);
    ASSERT_TRUE(sheet->PressButton(PSBTN_OK));
    CPreferences back;
    back.m_ProfilersPrefs.m_arrDisplayed.Copy(prefs.m_ProfilersPrefs.m_arrDisplayed);
    sheet->Store(back);
    ASSERT_EQ(back.m_ProfilersPrefs.m_arrDisplayed.GetSize(), 3);
    EXPECT_EQ(back.m_ProfilersPrefs.m_arrDisplayed[0], 23);
    EXPECT_EQ(back.m_ProfilersPrefs.m_arrDisplayed[2], 9999);
  }
  // Shown: the table's names in its order, the displayed ones checked; what is checked is kept.
  {
    auto sheet = Open(prefs, 5);
    auto* list = static_cast<CCheckListBox*>(Page(*sheet)->GetDlgItem(IDC_PRP_LIST));
    // Fatal, because the loop below reads 13 items and as many table entries.
    ASSERT_EQ(list->GetCount(), 13);
    std::vector<std::string> names;
    for (int i = 0; i < 13; ++i) {
      CString t;
      list->GetText(i, t);
      names.push_back(t.ToUtf8());
      // The item carries its profiler id, which ties a check box to the id to be stored.
      EXPECT_EQ(static_cast<LONG>(list->GetItemData(i)), CProfilersPrefs::s_table[i].nProfilerId);
    }
    EXPECT_EQ(names.front(), "Morvatic 3 +");
    EXPECT_EQ(names[6], "Form ZolyVelk+");
    EXPECT_EQ(names.back(), "Morvatic 25");
    EXPECT_EQ(list->GetCheck(0), 1);
    EXPECT_EQ(list->GetCheck(11), 1);
    EXPECT_EQ(list->GetCheck(1), 0);
    QSaveWindowPicture(sheet->m_hWnd, DialogPicture("preferences-profilers").c_str());
    EXPECT_TRUE(DialogLooksProblems(Page(*sheet)).empty());
    list->SetCheck(0, 0);
    list->SetCheck(2, 1);
    ASSERT_TRUE(sheet->PressButton(PSBTN_OK));
    CPreferences back;
    back.m_ProfilersPrefs.m_arrDisplayed.Copy(prefs.m_ProfilersPrefs.m_arrDisplayed);
    sheet->Store(back);
    // Item 0 is 11, item 2 is 14 and item 11 is 23. Unchecking the first and checking the second
    // leaves 14 and 23, now in the table's order and not the stored one; 9999 has no item and
    // drops out.
    ASSERT_EQ(back.m_ProfilersPrefs.m_arrDisplayed.GetSize(), 2);
    EXPECT_EQ(back.m_ProfilersPrefs.m_arrDisplayed[0], 14);
    EXPECT_EQ(back.m_ProfilersPrefs.m_arrDisplayed[1], 23);
  }
  // All unchecked: none displayed.
  {
    auto sheet = Open(prefs, 5);
    auto* list = static_cast<CCheckListBox*>(Page(*sheet)->GetDlgItem(IDC_PRP_LIST));
    for (int i = 0; i < list->GetCount(); ++i) list->SetCheck(i, 0);
    ASSERT_TRUE(sheet->PressButton(PSBTN_OK));
    sheet->Store(prefs);
    // An empty choice is a valid one and must not leave the old list standing.
    EXPECT_EQ(prefs.m_ProfilersPrefs.m_arrDisplayed.GetSize(), 0);
  }
}

TEST_F(PreferencesSheet, EveryGeneralPageLooksRight) {
  CPreferences prefs;
  // Read by page index, so the names must follow the order of the general set and there must be
  // one for every page in it.
  const char* names[] = {"magnetic-grid", "move", "autoplace", "language", "file-formats", "profilers"};
  auto sheet = Open(prefs, 0);
  for (int i = 0; i < sheet->GetPageCount(); ++i) {
    SCOPED_TRACE(names[i]);
    sheet->SetActivePage(i);
    sheet->UpdateWindow();
    QSaveWindowPicture(sheet->m_hWnd, DialogPicture(std::string("preferences-") + names[i]).c_str());
    const std::vector<std::string> problems = DialogLooksProblems(sheet->GetActivePage());
    // Reported one by one and without stopping, so a problem on one page does not hide those of
    // the pages after it.
    for (const std::string& p : problems) ADD_FAILURE() << p;
  }
}

// Unlike F1, which asks for the page's template id, a link asks for a fixed topic of its own, and
// one page may have several links.
TEST_F(PreferencesSheet, TheHelpLinksOpenTheirTopics) {
  CPreferences prefs;
  struct Case {
    int nPage;
    UINT nLink;
    UINT nTopic;
  } const cases[] = {{0, IDC_MGP_LINK, 240}, {4, IDC_FFP_LINK_FORMATS, 426}, {4, IDC_FFP_LINK_LAYERS, 879}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nLink);
    // A new sheet for each link, and the list is emptied after opening, so only the click can have
    // added a topic.
    auto sheet = Open(prefs, c.nPage);
    g_topics.clear();
    QTestClick(Page(*sheet)->GetDlgItem(static_cast<int>(c.nLink)), CPoint(4, 4));
    EXPECT_EQ(g_topics, std::vector<UINT>{c.nTopic});
  }
}

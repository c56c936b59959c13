// The translation manager at run time: lookups and what they learn, menus by popup keys, status
// prompts, and the program's hooks with a French column.
#include <gtest/gtest.h>

#include <functional>

#include "DialogServices.h"
#include "KXMenu.h"
#include "Menu.h"
#include "TranslationServices.h"
#include "TranslationTestSupport.h"
#include "WinApp.h"
#include "resource.h"

namespace {

TEST(TranslationLookup, RecordTextFollowsTheLanguageAndFallsBack) {
  CKXTranslatedTexts t;
  EXPECT_EQ(CString(u"given"), t.GetText(0, u"given"));  // no slots
  // Language n reads slot n + 1, so -1 is the first slot and 2 is "Deutsch". Language 1 meets an
  // empty slot, 3 would need a fifth slot and -2 falls before the first; these three give the
  // caller's text.
  t.m_astrTexts = {u"English", u"Français", u"", u"Deutsch"};
  struct Case {
    int language;
    const char16_t* expected;
  } cases[] = {{-1, u"English"}, {0, u"Français"}, {1, u"given"}, {2, u"Deutsch"}, {3, u"given"}, {-2, u"given"}};
  for (const Case& c : cases) EXPECT_EQ(CString(c.expected), t.GetText(c.language, u"given")) << c.language;
}

TEST(TranslationLookup, StringEdgeCases) {
  // The records are pushed by hand, so the test does not need a file at this path.
  CKXRCManagement m(u"/nowhere/quorlands.lng", kTranslationLanguages);
  m.m_aStrings.push_back(MakeString(10, u"IDS_A", {u"Source", u"Traduit"}));
  // The trailing 0 marks the string as not to be translated, which wins over its filled French
  // slot.
  m.m_aStrings.push_back(MakeString(11, u"IDS_B", {u"Kept", u"Gardé"}, 0));
  m.m_aStrings.push_back(MakeString(10, u"IDS_A2", {u"Second", u"Deuxième"}));  // the first match wins
  // Numbers out of range behave differently here than in a single record: 9 and -3 give slot 0,
  // "Source", and not the caller's text. Language 2 is in range but its slot is missing, so the
  // caller's "Current" comes back.
  struct Case {
    const char* what;
    int id;
    int language;
    const char16_t* text;
    const char16_t* expected;
  } cases[] = {
      {"translated", 10, kFrench, u"Current", u"Traduit"},
      {"empty slot gives the caller's text, not slot 0", 10, 2, u"Current", u"Current"},
      {"language 8 or more gives slot 0", 10, 9, u"Current", u"Source"},
      {"negative language gives slot 0", 10, -3, u"Current", u"Source"},
      {"not to translate", 11, kFrench, u"Current", u"Current"},
      {"empty text is never looked up", 10, kFrench, u"", u""},
  };
  for (const Case& c : cases) EXPECT_EQ(CString(c.expected), m.TranslateString(c.id, c.language, c.text)) << c.what;
  EXPECT_EQ(3u, m.m_aStrings.size());
  // An unknown id is learnt once, with empty translations.
  EXPECT_EQ(CString(u"New text"), m.TranslateString(500, kFrench, u"New text"));
  // The second call finds the record made by the first, so the count goes from 3 to 4 and stays
  // there.
  EXPECT_EQ(CString(u"New text"), m.TranslateString(500, kFrench, u"New text"));
  ASSERT_EQ(4u, m.m_aStrings.size());
  EXPECT_EQ(CString(u"New text"), m.m_aStrings[3].m_astrTexts[0]);
  // One slot more than there are languages, because slot 0 holds the source text.
  EXPECT_EQ(kTranslationLanguages + 1, m.m_aStrings[3].GetSlotCount());
  // A lookup knows the id but no resource name, so the name stays empty.
  EXPECT_TRUE(m.m_aStrings[3].m_strName.IsEmpty());
}

// A language counts as translated when any string, menu item or dialog text has its column filled.
TEST(TranslationLookup, ALanguageIsTranslatedWhenAnyTextHasItsColumn) {
  // The column of a language is its number plus one, so the German menu item below fills slot 3.
  const int kGerman = 2;
  struct Case {
    const char* what;
    // Each function fills a fresh manager through one kind of record, so a hit can come from that
    // kind alone.
    std::function<void(CKXRCManagement&)> fill;
    bool french, german;
  } cases[] = {
      {"nothing learnt", [](CKXRCManagement&) {}, false, false},
      {"English texts only", [](CKXRCManagement& m) { m.m_aStrings.push_back(MakeString(10, u"IDS_A", {u"Source"})); },
       false, false},
      {"a French string", [](CKXRCManagement& m) { m.m_aStrings.push_back(MakeString(10, u"IDS_A", {u"Source", u"Traduit"})); },
       true, false},
      {"a German menu item",
       [](CKXRCManagement& m) {
         m.AddMenu(700, u"IDR_M", FALSE, 1);
         m.m_aMenus[0].SetCommandItem(9001, u"ID_OPEN", u"&Open", u"\u00D6&ffnen", kGerman + 1, -1);
       },
       false, true},
      {"a French dialog text",
       [](CKXRCManagement& m) {
         // The lookup is used to create the dialog record with control 301; the next call fills
         // the French slot of that control.
         m.TranslateDialogText(300, kFrench, 301, u"Name");
         m.m_aDialogs[0].SetControlText(301, u"IDC_NAME", u"Nom", kFrench + 1);
       },
       true, false},
  };
  for (const Case& c : cases) {
    CKXRCManagement m(u"/nowhere/quorlands.lng", kTranslationLanguages);
    c.fill(m);
    EXPECT_EQ(c.french, bool(m.HasTranslation(kFrench))) << c.what;
    EXPECT_EQ(c.german, bool(m.HasTranslation(kGerman))) << c.what;
    // Languages count from 0, so this number is one past the last and has no column.
    EXPECT_FALSE(m.HasTranslation(kTranslationLanguages)) << c.what;
  }
}

TEST(TranslationLookup, DialogsAreLearntWithTheControlAskedFor) {
  CKXRCManagement m(u"/nowhere/quorlands.lng", kTranslationLanguages);
  // With no dialog at all even an empty text makes the record.
  EXPECT_EQ(CString(), m.TranslateDialogText(300, kFrench, 301, u""));
  ASSERT_EQ(1u, m.m_aDialogs.size());
  EXPECT_EQ(301, m.m_aDialogs[0].m_aControls[0].m_nID);
  // Another dialog with an empty text is not learnt once some dialog exists.
  m.TranslateDialogText(400, kFrench, 401, u"");
  EXPECT_EQ(1u, m.m_aDialogs.size());
  // The text is not empty this time, so dialog 400 gets its record. The control id equals the
  // dialog id, which is how the caption is asked for.
  m.TranslateDialogText(400, kFrench, 400, u"Caption");
  ASSERT_EQ(2u, m.m_aDialogs.size());
  // Fills the French slot by hand; the next lookup must find it in the learnt record.
  m.m_aDialogs[1].m_aControls[0].m_astrTexts[1] = u"Titre";
  EXPECT_EQ(CString(u"Titre"), m.TranslateDialogText(400, kFrench, 400, u"Caption"));
  // The dialog is known but its OK button is not: the text comes back as given and the button
  // becomes the second control.
  EXPECT_EQ(CString(u"OK"), m.TranslateDialogText(400, kFrench, IDOK, u"OK"));  // learnt
  EXPECT_EQ(2u, m.m_aDialogs[1].m_aControls.size());
  // An unknown dialog counts as one to translate.
  EXPECT_EQ(1, m.GetDialogTranslateFlag(999));
  m.m_aDialogs[1].m_bTranslate = 0;
  EXPECT_EQ(0, m.GetDialogTranslateFlag(400));
}

// A menu resource as the script would give it: File (Open, Recent > (Clear)), Help (About).
void BuildMenu(CMenu& menu) {
  // Built from the inside out, because a popup is appended by its handle. Detach gives up the
  // handle of each local menu, so their destructors do not destroy the popups that now belong to
  // the parent menu.
  CMenu file, recent, help;
  recent.CreatePopupMenu();
  recent.AppendMenu(MF_STRING, 9003, u"&Clear");
  file.CreatePopupMenu();
  file.AppendMenu(MF_STRING, 9001, u"&Open");
  // The separator takes position 1, so Recent stands at position 2.
  file.AppendMenu(MF_SEPARATOR);
  file.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(recent.Detach()), u"&Recent");
  help.CreatePopupMenu();
  help.AppendMenu(MF_STRING, 9002, u"&About");
  menu.CreateMenu();
  menu.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(file.Detach()), u"&File");
  menu.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(help.Detach()), u"&Help");
}

// The shown text of an item: the owner-drawn item's own text, else the menu's.
CString Text(CMenu* m, int pos) {
  if (TPopupDesc* d = GetMenuItemDesc(TRUE, static_cast<UINT>(pos), m)) return d->m_strText;
  CString s;
  m->GetMenuString(static_cast<UINT>(pos), s, MF_BYPOSITION);
  return s;
}

TEST(TranslationMenus, PopupKeysCommandsAndTheLastRecordOfAnId) {
  // TranslateMenu takes no language argument; it follows the interface language, which this object
  // holds at French until the end of the test.
  CLanguageScope french(kFrench);
  CKXRCManagement m(u"/nowhere/quorlands.lng", kTranslationLanguages);
  m.AddMenu(700, u"IDR_OLD", FALSE, 1);  // an older record of the same id: the last one is used
  m.AddMenu(700, u"IDR_M", FALSE, 1);
  // The reference points into m_aMenus, so no menu may be added after this line. Learning adds
  // items to this record and leaves the list of menus alone.
  CKXTranslatedMenu& r = m.m_aMenus[1];
  r.SetPopupItem(u"popup#1", u"&File", u"&Fichier", 1, -1);
  // Keys count popups alone, not positions. Recent is at position 2 of File, after Open and the
  // separator, but is the first popup there and so gets "popup#1#1".
  r.SetPopupItem(u"popup#1#1", u"&Recent", u"&Récents", 1, -1);
  r.SetCommandItem(9001, u"ID_OPEN", u"&Open", u"&Ouvrir", 1, -1);
  r.SetCommandItem(9003, u"ID_CLEAR", u"&Clear", u"&Vider", 1, -1);
  CMenu menu;
  BuildMenu(menu);
  m.TranslateMenu(&menu, 700);
  EXPECT_EQ(CString(u"&Fichier"), Text(&menu, 0));
  EXPECT_EQ(CString(u"&Help"), Text(&menu, 1));  // learnt, no translation yet
  CMenu* file = menu.GetSubMenu(0);
  EXPECT_EQ(CString(u"&Ouvrir"), Text(file, 0));
  EXPECT_EQ(CString(u"&Récents"), Text(file, 2));
  EXPECT_EQ(CString(u"&Vider"), Text(file->GetSubMenu(2), 0));
  EXPECT_EQ(9001u, file->GetMenuItemID(0));  // ids and submenus stay
  // The older record with the same id has learnt nothing, so lookups and learning both went to the
  // last one.
  EXPECT_TRUE(m.m_aMenus[0].m_aItems.empty());
  // What was met and not known is now in the record: popup#2 and the About item.
  bool help = false, about = false;
  for (const CKXTranslatedMenuItem& i : r.m_aItems) {
    help = help || (i.m_nKind == 1 && i.m_strPopupKey == u"popup#2" && i.m_astrTexts[0] == u"&Help");
    about = about || (i.m_nKind == 0 && i.m_nCommandID == 9002 && i.GetSlotCount() == CKXTranslatedMenu::kMenuSlots);
  }
  EXPECT_TRUE(help && about);
  // The source text is returned even though the interface is French, and an unknown command gives
  // an empty text.
  EXPECT_EQ(CString(u"&Open"), m.GetMenuCommandText(9001));
  EXPECT_EQ(CString(), m.GetMenuCommandText(12345));
}

TEST(TranslationMenus, EnglishAndUntranslatedMenusStayAsLoaded) {
  CKXRCManagement m(u"/nowhere/quorlands.lng", kTranslationLanguages);
  m.AddMenu(700, u"IDR_M", FALSE, 1);
  // The French text is there for both halves of the test, so it can stay unused only because of
  // the language or of the menu's flag.
  m.m_aMenus[0].SetCommandItem(9001, u"ID_OPEN", u"&Open", u"&Ouvrir", 1, -1);
  {
    // The inner block ends the English scope before the French one starts.
    CLanguageScope english(kEnglishLanguage);
    CMenu menu;
    BuildMenu(menu);
    m.TranslateMenu(&menu, 700);
    EXPECT_EQ(CString(u"&Open"), Text(menu.GetSubMenu(0), 0));
  }
  CLanguageScope french(kFrench);
  // Switches off translation for the whole menu, although the item keeps its French text.
  m.m_aMenus[0].m_bTranslate = 0;
  CMenu menu;
  BuildMenu(menu);
  m.TranslateMenu(&menu, 700);
  EXPECT_EQ(CString(u"&Open"), Text(menu.GetSubMenu(0), 0));
}

TEST(TranslationStatus, PromptsAreCutAtTheirLineFeedAndMatchedExactly) {
  CLanguageScope french(kFrench);
  CKXRCManagement m(u"/nowhere/quorlands.lng", kTranslationLanguages);
  // Both texts are cut at the line feed: "Open a document" matches the part before it, and only
  // the matching part of the French comes back.
  m.m_aStrings.push_back(MakeString(9001, u"ID_OPEN", {u"Open a document\nOpen", u"Ouvrir un document\nOuvrir"}));
  m.m_aStrings.push_back(MakeString(41500, u"ID_R", {u"Reserve prompt", u"Invite de cadre"}));
  m.m_aStrings.push_back(MakeString(57345, u"AFX_IDS_IDLEMESSAGE", {u"Ready", u"Prêt"}));
  // Has a filled French slot and yet stays as given below, so a string record alone does not make
  // a text a status prompt.
  m.m_aStrings.push_back(MakeString(600, u"IDS_OTHER", {u"Other", u"Autre"}));
  m.AddMenu(700, u"IDR_M", FALSE, 1);
  m.m_aMenus[0].SetCommandItem(9001, u"ID_OPEN", u"&Open", u"&Ouvrir", 1, -1);
  // "ready" fails to match "Ready", as the comparison minds upper and lower case.
  struct Case {
    const char16_t* text;
    const char16_t* expected;
  } cases[] = {{u"Open a document", u"Ouvrir un document"}, {u"Reserve prompt", u"Invite de cadre"},
               {u"Ready", u"Prêt"},                          {u"ready", u"ready"},
               {u"Other", u"Other"},                          {u"Unknown", u"Unknown"}};
  for (const Case& c : cases) EXPECT_EQ(CString(c.expected), m.TranslateStatusText(c.text)) << CString(c.text).ToUtf8();
  // Six texts were asked for and three translated; the number kept is that of the translated ones.
  EXPECT_EQ(3u, m.m_aStatusTexts.size());
  // Opened inside the French scope, the inner one counts, and a prompt already translated above
  // comes back in English.
  CLanguageScope english(kEnglishLanguage);
  EXPECT_EQ(CString(u"Open a document"), m.TranslateStatusText(u"Open a document"));
}

// The hooks the program installs: strings, dialog texts and menus of the real resources in a French
// column, English wherever the column is empty.
class TranslationHooks : public testing::Test {
 protected:
  // The English texts are read from the resources before the manager is installed, so slot 0 holds
  // exactly what the program loads. The manager is installed last, when its records are complete.
  void SetUp() override {
    CString open, ready;
    ASSERT_TRUE(open.LoadString(ID_FILE_OPEN));
    ASSERT_TRUE(ready.LoadString(AFX_IDS_IDLEMESSAGE));
    m_manager.m_aStrings.push_back(MakeString(ID_FILE_OPEN, u"ID_FILE_OPEN", {open, u"Ouvrir un document existant\nOuvrir"}));
    // The empty French slot is there for the fallback to English.
    m_manager.m_aStrings.push_back(MakeString(AFX_IDS_IDLEMESSAGE, u"AFX_IDS_IDLEMESSAGE", {ready, u""}));
    m_manager.AddDialog(IDD_GOTO_PAGE, IDD_GOTO_PAGE, u"IDD_GOTO_PAGE", u"Go to page", FALSE);
    // The first control of a dialog record is its caption, with the id of the dialog itself.
    m_manager.m_aDialogs[0].m_aControls[0].m_astrTexts[1] = u"Aller à la page";
    m_manager.AddMenu(IDR_MAINFRAME, u"IDR_MAINFRAME", FALSE, 1);
    m_manager.m_aMenus[0].SetPopupItem(u"popup#1", u"&File", u"&Fichier", 1, -1);
    m_manager.m_aMenus[0].SetCommandItem(ID_FILE_OPEN, u"ID_FILE_OPEN", u"&Open...\tCtrl+O", u"&Ouvrir...\tCtrl+O", 1, -1);
    SetTranslationManager(&m_manager);
  }
  // Runs before the fixture's members are destroyed, so the program does not keep a pointer to a
  // dead manager.
  void TearDown() override { SetTranslationManager(nullptr); }
  CKXRCManagement m_manager{u"/nowhere/quorlands.lng", kTranslationLanguages};
  // Holds French for the whole fixture; a test that needs English opens its own scope on top.
  CLanguageScope m_french{kFrench};
};

TEST_F(TranslationHooks, FrenchColumnReachesStringsDialogsMenusAndPrompts) {
  // A string is returned whole, with both halves around the line feed, whereas the status prompt
  // further down gets the first half.
  EXPECT_EQ(CString(u"Ouvrir un document existant\nOuvrir"), LoadStringById(ID_FILE_OPEN));
  // Names matched against English (the frames' script commands) still read the resource itself.
  CString untranslated;
  untranslated.LoadString(ID_FILE_OPEN);
  EXPECT_EQ(CString(u"Open an existing document\nOpen"), untranslated);
  // An empty column falls back to English.
  EXPECT_EQ(CString(u"Ready"), LoadStringById(AFX_IDS_IDLEMESSAGE));
  EXPECT_EQ(CString(u"Aller à la page"), TranslateDialogText(IDD_GOTO_PAGE, IDD_GOTO_PAGE, u"Go to page"));
  // The dialog has a record but no text for this button, so the given English stays.
  EXPECT_EQ(CString(u"Cancel"), TranslateDialogText(IDD_GOTO_PAGE, IDCANCEL, u"Cancel"));
  EXPECT_EQ(CString(u"Ouvrir un document existant"), TranslateStatusPrompt(u"Open an existing document"));
  CKXMenu menu;
  ASSERT_TRUE(menu.LoadTranslatedMenu(IDR_MAINFRAME));
  EXPECT_EQ(CString(u"&Fichier"), Text(&menu, 0));
  // The shortcut after the tab is part of the stored text, so a translation has to repeat it.
  EXPECT_EQ(CString(u"&Ouvrir...\tCtrl+O"), Text(menu.GetSubMenu(0), 1));
  // Edit has no entry in the record and keeps its English text.
  EXPECT_EQ(CString(u"&Edit"), Text(&menu, 1));
}

TEST_F(TranslationHooks, EnglishInterfaceDoesNotReachTheManager) {
  CLanguageScope english(kEnglishLanguage);
  // The count includes the two strings from SetUp, so it is taken after that and before the first
  // lookup.
  const size_t strings = m_manager.m_aStrings.size();
  EXPECT_EQ(CString(u"Open an existing document\nOpen"), LoadStringById(ID_FILE_OPEN));
  EXPECT_EQ(CString(u"Go to page"), TranslateDialogText(IDD_GOTO_PAGE, IDD_GOTO_PAGE, u"Go to page"));
  // This id has no record, so a lookup through the manager would have added one. The unchanged
  // count shows that English goes past it.
  LoadStringById(IDS_CSV_EXTENSION);
  EXPECT_EQ(strings, m_manager.m_aStrings.size());  // nothing learnt
  CKXMenu menu;
  ASSERT_TRUE(menu.LoadTranslatedMenu(IDR_MAINFRAME));
  EXPECT_EQ(CString(u"&File"), Text(&menu, 0));
}

}  // namespace

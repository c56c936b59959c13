// The translation text: escaping, export in ANSI or UTF-16, import of the columns into their slots,
// and imports that fail.
#include <gtest/gtest.h>

#include "BuiltFile.h"
#include "ScratchFolder.h"
#include "TranslationTestSupport.h"

namespace {

TEST(TranslationEscapes, TextsSurviveTheRoundTrip) {
  // The expected result is kept apart from the input because the escaping loses some quotes: two
  // "" quotes is written as two [||] quotes and comes back with a single quote mark.
  struct Case {
    const char16_t* text;
    const char16_t* escaped;
    const char16_t* back;
  } cases[] = {
      {u"a\tb\nc", u"a\\tb\\nc", u"a\tb\nc"},
      {u"say \"hi\"", u"say [||]hi[||]", u"say \"hi\""},
      {u"two \"\" quotes", u"two [||] quotes", u"two \" quotes"},  // a doubled quote comes back single
      {u"\"quoted\"", u"[||]quoted[||]", u"quoted"},                // enclosing quotes go on import
      {u"", u"", u""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CString(c.escaped), EscapeTranslationText(c.text)) << CString(c.text).ToUtf8();
    EXPECT_EQ(CString(c.back), UnescapeTranslationText(EscapeTranslationText(c.text))) << CString(c.text).ToUtf8();
  }
  EXPECT_EQ(CString(u"x"), UnescapeTranslationText(u"\"\"\"x\"\"\""));  // three nested pairs
  // Only the enclosing pair is removed; the quotes around b are part of the text.
  EXPECT_EQ(CString(u"a \"b\" c"), UnescapeTranslationText(u"\"a \"b\" c\""));
}

// One manager filled with a case of each kind and one empty manager to import into. Their table
// path lies in a folder that is not meant to exist, as these tests work on the text files and
// never save a table through them.
class TranslationText : public testing::Test {
 protected:
  void SetUp() override {
    // Slot 0 holds the English source text, slot 1 French, slot 2 English and slot 3 German. This
    // record has an empty French slot and a German text with both a tab and letters outside ASCII.
    m_source.m_aStrings.push_back(MakeString(10, u"IDS_TAB", {u"A\tB", u"", u"A\tB", u"Ä\tÖ"}));
    m_source.m_aStrings.push_back(MakeString(11, u"IDS_Q", {u"Say \"x\"\nnow", u"Dis \"x\"\nmaintenant", u"Say \"x\"\nnow"}));
    // Strings with this name prefix must stay out of the exported text, which the tests check by
    // searching for IDS_KEY.
    m_source.m_aStrings.push_back(MakeString(12, u"IDS_KEY_HIDDEN", {u"never", u"jamais"}));
    m_source.m_aStrings[2].m_astrTexts[6] = u"日本語";
    // Slot 6 is Japanese. This record is exported, unlike the one above, so its text can be
    // followed through an import.
    m_source.m_aStrings[1].m_astrTexts[6] = u"引用";
    m_source.AddDialog(300, 300, u"IDD_D", u"Caption", FALSE);
    m_source.m_aDialogs[0].AddControl(301, u"IDC_C", u"Control", FALSE, 1);
    // A control named IDC_STATIC is left out of the export, so only two of the three controls of
    // this dialog come back.
    m_source.m_aDialogs[0].AddControl(-1, u"IDC_STATIC", u"Static", FALSE, 1);
    // Control 0 is the caption that AddDialog puts in, so index 1 is IDC_C.
    m_source.m_aDialogs[0].m_aControls[1].m_astrTexts[1] = u"Contrôle";
    m_source.AddMenu(700, u"IDR_M", FALSE, 1);
    m_source.m_aMenus[0].SetPopupItem(u"popup#1", u"&File", u"&Fichier", 1, -1);
    m_source.m_aMenus[0].SetCommandItem(9001, u"ID_OPEN", u"&Open", u"&Ouvrir", 1, -1);
  }
  QScratchFolder m_folder{"trtext"};
  CKXRCManagement m_source{u"/nowhere/quorlands.lng", kTranslationLanguages};
  CKXRCManagement m_target{u"/nowhere/quorlands.lng", kTranslationLanguages};
};

TEST_F(TranslationText, LanguagesThatNeedUnicodeMakeUtf16AndTheOthersAnsi) {
  struct Case {
    std::vector<int> languages;
    bool utf16;
  } cases[] = {{{kJapanese}, true}, {{kFrench, kGerman}, false}, {{-1, kFrench, 6}, true}};
  for (const Case& c : cases) {
    // Every case writes to the same path, so each export must replace the previous file
    // completely.
    const auto path = m_folder / "out.txt";
    ASSERT_TRUE(m_source.ExportText(PathText(path), TRUE, c.languages, FALSE, FALSE));
    const std::string bytes = ReadFileBytes(path);
    // FF FE is the byte order mark of little-endian UTF-16; an ANSI file starts directly with its
    // first line.
    EXPECT_EQ(c.utf16, bytes.compare(0, 2, "\xFF\xFE") == 0);
    if (c.utf16) {
      // The explicit length of 4 is needed because a plain literal would end at its first zero
      // byte.
      EXPECT_NE(std::string::npos, bytes.find(std::string("\n\0\0\0", 4)));  // LF, then one U+0000
    } else {
      EXPECT_EQ(0u, bytes.find("Fichier de traduction ARVELO_QUINT\r\nVersion 2\r\nTYPE\tID_NUM\tID_TEXT\tTRANSLATE\tFRA\tDEU\r\n"));
      // The empty French slot leaves two tabs in a row, and the tab inside the German text is
      // written as a backslash and a t, so it cannot open a new column.
      EXPECT_NE(std::string::npos, bytes.find("STRING\t10\tIDS_TAB\t1\t\t\xC4\\t\xD6\r\n"));  // Windows-1252
    }
    EXPECT_EQ(std::string::npos, bytes.find("IDS_KEY"));
    EXPECT_EQ(std::string::npos, bytes.find("IDC_STATIC"));
  }
  // An index that is no language is refused before the file is created, not after part of it has
  // been written.
  EXPECT_FALSE(m_source.ExportText(PathText(m_folder / "bad.txt"), TRUE, {8}, FALSE, FALSE));
  EXPECT_FALSE(std::filesystem::exists(m_folder / "bad.txt"));
}

TEST_F(TranslationText, EveryColumnComesBackIntoItsSlot) {
  for (bool utf16 : {false, true}) {
    SCOPED_TRACE(utf16);
    const auto path = m_folder / "all.txt";
    std::vector<int> columns = {-1, kFrench, kGerman};
    // The Japanese column is what turns the export into UTF-16, so the first pass has to do
    // without it.
    if (utf16) columns.push_back(kJapanese);
    ASSERT_TRUE(m_source.ExportText(PathText(path), TRUE, columns, FALSE, FALSE));
    // A fresh manager for each pass keeps the records of the ANSI pass from being merged with
    // those of the UTF-16 pass.
    CKXRCManagement target(u"/nowhere/quorlands.lng", kTranslationLanguages);
    // Collects the message boxes shown while it exists; a clean import shows none.
    CBoxScript boxes;
    ASSERT_TRUE(target.ImportText(PathText(path)));
    EXPECT_TRUE(boxes.m_texts.empty());
    // Two of the three source strings, since IDS_KEY_HIDDEN is not exported.
    ASSERT_EQ(2u, target.m_aStrings.size());
    // "ENG" (the English source texts) lands in slot 2 and is the English text of new records.
    EXPECT_EQ(CString(u"A\tB"), target.m_aStrings[0].m_astrTexts[0]);
    EXPECT_EQ(CString(u"A\tB"), target.m_aStrings[0].m_astrTexts[2]);
    EXPECT_EQ(CString(u"Ä\tÖ"), target.m_aStrings[0].m_astrTexts[3]);
    EXPECT_EQ(CString(u"Dis \"x\"\nmaintenant"), target.m_aStrings[1].m_astrTexts[1]);
    // Without a Japanese column in the file, the slot of a new record stays empty.
    EXPECT_EQ(utf16 ? CString(u"引用") : CString(), target.m_aStrings[1].m_astrTexts[6]);
    EXPECT_EQ(CString(), target.m_aStrings[0].m_astrTexts[1]);  // an empty field is an empty slot
    ASSERT_EQ(1u, target.m_aDialogs.size());
    EXPECT_EQ(CString(u"IDD_D"), target.m_aDialogs[0].m_strName);
    ASSERT_EQ(2u, target.m_aDialogs[0].m_aControls.size());
    EXPECT_EQ(CString(u"Contrôle"), target.m_aDialogs[0].m_aControls[1].m_astrTexts[1]);
    ASSERT_EQ(1u, target.m_aMenus.size());
    ASSERT_EQ(2u, target.m_aMenus[0].m_aItems.size());
    EXPECT_EQ(CString(u"&Fichier"), target.m_aMenus[0].m_aItems[0].m_astrTexts[1]);
    EXPECT_EQ(CString(u"&Ouvrir"), target.m_aMenus[0].m_aItems[1].m_astrTexts[1]);
  }
}

TEST_F(TranslationText, ColumnCodesChooseTheSlot) {
  const auto path = m_folder / "codes.txt";
  // The first line ends in two blanks and the code deu is in lower case; both are accepted. There
  // is no TRANSLATE column, so the texts begin at the fourth field.
  WriteFileBytes(path,
                 "Fichier de traduction ARVELO_QUINT  \r\nVersion 2\r\nTYPE\tID_NUM\tID_TEXT\tdeu\tXYZ\tENG\r\n"
                 "STRING\t5\tIDS_X\tHallo\tUnknown code\tHello\r\n"
                 "MENUITEM 999 (= IDR_NONE)\t9001\tID_OPEN\tx\ty\tz\r\n");
  ASSERT_TRUE(m_target.ImportText(PathText(path)));
  ASSERT_EQ(1u, m_target.m_aStrings.size());
  // The slot follows from the code and not from the position of the column: the first text goes to
  // slot 3 and the last one to slot 2.
  const auto& t = m_target.m_aStrings[0].m_astrTexts;
  EXPECT_EQ(CString(u"Unknown code"), t[0]);  // a code not in the table fills slot 0
  EXPECT_EQ(CString(u"Hallo"), t[3]);
  EXPECT_EQ(CString(u"Hello"), t[2]);
  EXPECT_TRUE(m_target.m_aMenus.empty());  // a MENUITEM of an unknown menu changes nothing
}

TEST_F(TranslationText, VersionOneFilesHaveTheEnglishAndOneLanguage) {
  const auto path = m_folder / "v1.txt";
  // In version 1 the second line names the language instead of a version, and the third line may
  // hold anything. The columns are fixed: type, id, name, English, then that language.
  WriteFileBytes(path, "Fichier de traduction ARVELO_QUINT\r\nLangue traduite : DEU\r\nanything\r\nSTRING\t5\tIDS_X\tHello\tHallo\r\n");
  ASSERT_TRUE(m_target.ImportText(PathText(path)));
  ASSERT_EQ(1u, m_target.m_aStrings.size());
  // The English column fills slot 2, as an ENG column does in version 2.
  EXPECT_EQ(CString(u"Hello"), m_target.m_aStrings[0].m_astrTexts[2]);
  EXPECT_EQ(CString(u"Hallo"), m_target.m_aStrings[0].m_astrTexts[3]);
}

TEST_F(TranslationText, OnlyWhatIsLeftToTranslate) {
  const auto path = m_folder / "todo.txt";
  CKXRCManagement m(u"/nowhere/quorlands.lng", kTranslationLanguages);
  // Nothing is left to do here: the French slot is filled, and slot 2, the English it was made
  // from, equals the current text in slot 0.
  m.m_aStrings.push_back(MakeString(1, u"IDS_DONE", {u"Done", u"Fait", u"Done"}));
  m.m_aStrings.push_back(MakeString(2, u"IDS_TODO", {u"Todo", u"", u"Todo"}));
  // Slot 0 has moved on from slot 2, so the French belongs to an older text and the string counts
  // as untranslated although its slot is filled.
  m.m_aStrings.push_back(MakeString(3, u"IDS_CHANGED", {u"New English", u"Ancien", u"Old English"}));
  // This menu has no items and so nothing to translate; it must not put a MAIN_POPUP into the
  // file.
  m.AddMenu(700, u"IDR_M", FALSE, 1);
  ASSERT_TRUE(m.ExportText(PathText(path), TRUE, {kFrench}, TRUE, FALSE));
  std::string bytes = ReadFileBytes(path);
  EXPECT_EQ(std::string::npos, bytes.find("IDS_DONE"));
  EXPECT_NE(std::string::npos, bytes.find("IDS_TODO"));
  EXPECT_NE(std::string::npos, bytes.find("IDS_CHANGED"));
  EXPECT_EQ(std::string::npos, bytes.find("MAIN_POPUP"));
  // The counter-check: once its French text is gone, the finished string has to appear.
  m.m_aStrings[0].m_astrTexts[1].Empty();
  ASSERT_TRUE(m.ExportText(PathText(path), TRUE, {kFrench}, TRUE, FALSE));
  EXPECT_NE(std::string::npos, ReadFileBytes(path).find("IDS_DONE"));
}

TEST_F(TranslationText, BadFilesAndCancelledImportsChangeNothing) {
  const auto header = std::string("Fichier de traduction ARVELO_QUINT\r\nVersion 2\r\nTYPE\tID_NUM\tID_TEXT\tTRANSLATE\tFRA\r\n");
  // The answers are given to the message boxes one after the other.
  struct Case {
    const char* what;
    std::string bytes;
    std::deque<int> answers;
    const char16_t* box;  // the message shown, or null
  } cases[] = {
      {"wrong first line", "Something else\r\nVersion 2\r\n", {}, u"Entete de fichier incorrecte"},
      {"version 0", "Fichier de traduction ARVELO_QUINT\r\nVersion 0\r\n", {}, nullptr},
      {"cancelled flag question", header + "STRING\t20\tIDS_NEW\t1\tNouveau\r\nSTRING\t11\tIDS_Q\t1\tDis\r\n", {IDCANCEL},
       u"Voulez vous passer l'état de la chaine d'ID IDS_Q de 'ne pas traduire' à 'traduire'"},
  };
  // The flag is 0 here and 1 in the third file, and this difference is what makes the import ask.
  // The new string before it in that file is valid, so the test also shows that a cancel leaves
  // out the records already read.
  m_source.m_aStrings[1].m_bTranslate = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto path = m_folder / "bad.txt";
    WriteFileBytes(path, c.bytes);
    const auto before = m_folder / "before.txt";
    const auto after = m_folder / "after.txt";
    // The exported text serves as a picture of the tables: equal files before and after mean that
    // the import changed none of the exported records.
    ASSERT_TRUE(m_source.ExportText(PathText(before), TRUE, {-1, kFrench}, FALSE, FALSE));
    CBoxScript boxes(c.answers);
    EXPECT_FALSE(m_source.ImportText(PathText(path)));
    ASSERT_TRUE(m_source.ExportText(PathText(after), TRUE, {-1, kFrench}, FALSE, FALSE));
    EXPECT_EQ(ReadFileBytes(before), ReadFileBytes(after));
    if (c.box) {
      ASSERT_EQ(1u, boxes.m_texts.size());
      EXPECT_EQ(CString(c.box), boxes.m_texts[0]);
    }
  }
  CBoxScript boxes;
  EXPECT_FALSE(m_source.ImportText(PathText(m_folder / "missing.txt")));
  ASSERT_EQ(1u, boxes.m_texts.size());
  // A result of 0 means that the message begins with this text; the path after it depends on the
  // run.
  EXPECT_EQ(0, boxes.m_texts[0].Find(u"Impossible d'ouvrir le fichier "));
}

TEST_F(TranslationText, AFailedImportAndSaveKeepsTheTableFile) {
  const auto lng = m_folder / "quorlands.lng";
  CKXRCManagement m(PathText(lng), kTranslationLanguages);
  // The last argument is the flag, 0, so the import below has to ask before it sets it to 1.
  m.m_aStrings.push_back(MakeString(11, u"IDS_Q", {u"Say", u"Dis"}, 0));
  ASSERT_TRUE(m.Save(0));
  const std::string before = ReadFileBytes(lng);
  const auto path = m_folder / "in.txt";
  WriteFileBytes(path, "Fichier de traduction ARVELO_QUINT\r\nVersion 2\r\nTYPE\tID_NUM\tID_TEXT\tTRANSLATE\tFRA\r\n"
                       "STRING\t11\tIDS_Q\t1\tAutre\r\n");
  CBoxScript boxes({IDCANCEL});
  EXPECT_FALSE(m.ImportAndSave(PathText(path)));
  // The cancel must stop the save as well, not only the import.
  EXPECT_EQ(before, ReadFileBytes(lng));
  EXPECT_EQ(CString(u"Dis"), m.m_aStrings[0].m_astrTexts[1]);
}

TEST_F(TranslationText, RebuildReadsTheTextFileOfEachLanguageBesideTheSources) {
  // root/build/bin/quorlands.lng and root/src/Translations/res_<code>.txt
  std::filesystem::create_directories(m_folder / "build" / "bin");
  std::filesystem::create_directories(m_folder / "src" / "Translations");
  const auto lng = m_folder / "build" / "bin" / "quorlands.lng";
  // Only the French file exists, and it brings the English column along.
  WriteFileBytes(m_folder / "src" / "Translations" / "res_FRA.txt",
                 "Fichier de traduction ARVELO_QUINT\r\nVersion 2\r\nTYPE\tID_NUM\tID_TEXT\tENG\tFRA\r\nSTRING\t5\tIDS_X\tHello\tBonjour\r\n");
  CKXRCManagement m(PathText(lng), kTranslationLanguages);
  CBoxScript boxes;
  m.RebuildFromTextFiles();
  ASSERT_EQ(6u, boxes.m_texts.size());  // every language but English and French has no file
  EXPECT_EQ(0, boxes.m_texts[0].Find(u"Pb à l'ouverture de "));
  // The missing files are reported in the order of the languages, and German is the first one
  // without a file.
  EXPECT_NE(-1, boxes.m_texts[0].Find(u"src/Translations/res_DEU.txt"));
  // A second manager reads the table back, which proves that the rebuild wrote the file and did
  // not only fill the memory.
  CKXRCManagement saved(PathText(lng), kTranslationLanguages);
  ASSERT_TRUE(saved.Load());
  ASSERT_EQ(1u, saved.m_aStrings.size());
  EXPECT_EQ(CString(u"Bonjour"), saved.m_aStrings[0].m_astrTexts[1]);
}

}  // namespace

// Not a test: the maintenance step that brings the translation source text up to date with the
// resource script, as "Import resources", "Detect new resources" and the re-export of the source text
// do in the program (README). Run by hand:
//   build/bin/q_ui_tests --gtest_also_run_disabled_tests --gtest_filter=TranslationSource.*
TEST(TranslationSource, DISABLED_UpdateFromTheResourceScript) {
  QScratchFolder folder("trsource");
  const std::string src = std::string(QSourceRoot()) + "/src/";
  const CString source = CString::FromUtf8(src + "Translations/QuorlandsTranslations.txt");
  // The table path points into the scratch folder; the only file this step is meant to change is
  // the source text.
  CKXRCManagement m(PathText(folder / "quorlands.lng"), kTranslationLanguages);
  // The present translations have to be in memory before the resource script is merged, because
  // the export at the end writes over the file they came from. If this import fails, the assertion
  // ends the test before anything is overwritten.
  ASSERT_TRUE(m.ImportText(source));
  m.UpdateRcManagementWithRc(CString::FromUtf8(src), u"wendrel.rc");
  ASSERT_TRUE(m.ExportText(source, TRUE, {-1, 0, 2, 3, 4, 5, 6, 7}, FALSE, FALSE));
}

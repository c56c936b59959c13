// The keywords of the command language on a real document: loads, saves, new and loaded documents,
// the run's switches and what the program around is asked to do.
#include <gtest/gtest.h>

#include <cctype>
#include <set>

#include "LogFileCommands.h"
#include "keyword_fixture.h"

namespace keyword_commands_test {

// A NanoScope file of the named images, 4 x 3 points each: a multi-layer file.
ftest::Bytes NanoScope3(const std::vector<std::string>& types) {
  // The header text below spells out 4 samples and 3 lines as literals, so a change of nx or ny
  // must be made there too, or the described size and the written data no longer agree.
  const int nx = 4, ny = 3;
  std::string h = "\\*File list\r\n\\Version: 0x05120005\r\n\\@Sens. Zsens: V 2.0 nm/V\r\n";
  const size_t headerSize = 8192;
  for (size_t k = 0; k < types.size(); ++k) {
    // Each image's samples follow the previous image's without a gap, 4 * 3 * 2 = 24 bytes apiece:
    // image 0 starts at 8192, image 1 at 8216 and image 2 at 8240.
    h += "\\*Ciao image list\r\n\\Data offset: " + std::to_string(headerSize + k * nx * ny * 2) + "\r\n";
    h += "\\Bytes/pixel: 2\r\n\\Samps/line: 4\r\n\\Number of lines: 3\r\n";
    h += "\\Scan Size: 3 2 ~m\r\n\\@2:Image Data: S [X] \"" + types[k] + "\"\r\n";
    h += "\\@2:Z scale: V [Sens. Zsens] (0.001 V/LSB) 65.536 V\r\n";
  }
  h += "\\*File list end\r\n";
  ftest::B b;
  // The text is padded to exactly headerSize, since the data offsets written above count from
  // there.
  b.str(h).pad(headerSize);
  // Images are written one after the other, row by row, in the order of the offsets. Each value
  // tells its place: image 1, row 2, column 3 holds 100 + 20 + 3 = 123.
  for (size_t k = 0; k < types.size(); ++k)
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i) b.i16(static_cast<int>(100 * k + 10 * j + i));
  return b.v;
}

// The bank's count shows how much each load brought in: one item for each plain surface, and one
// or three for the layered file, depending on the mode in force.
TEST_F(KeywordTest, LoadStudiableTakesQuotedAndWholeNamesAndTheLayerModeForOneLoad) {
  Surface("with blank.vlk", 5, 4);
  const CString quoted = u"LOAD_STUDIABLE \"" + Data("with blank.vlk") + u"\"";
  const CString whole = u"load " + Data("with blank.vlk");  // no quotes: the whole argument
  // Both lines name the same file, and the second load adds to the first instead of replacing it,
  // hence two items.
  ASSERT_TRUE(Run({quoted, whole}));
  EXPECT_TRUE(StatusOk()) << Status();
  EXPECT_EQ(BankCount(), 2);

  const std::string layers = (m_dir / "data" / "layers.000").string();
  {
    const ftest::Bytes bytes = NanoScope3({"Height", "Phase", "Amplitude Error"});
    // The stream is a temporary that closes at the end of this statement, so the whole file is on
    // disk before a command loads it.
    std::ofstream(layers, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  struct Case {
    int nPreference;
    const char16_t* option;
    int nLoaded;
  } cases[] = {
      {0, u" MULTILAYER_MODE 1", 3},  // every layer, this once
      {0, u" MULTILAYER_MODE=1", 3},
      {0, u" MULTILAYER_MODE 7", 1},  // out of range: the preference holds
      {1, u" MULTILAYER_MODE 0", 1},
      {1, u"", 3},
  };
  // The option wins over the preference for its own load only. With preference 0 and
  // MULTILAYER_MODE 1, three layers load and the preference still reads 0 afterwards; with no
  // option, preference 1 gives the three layers by itself.
  for (const Case& c : cases) {
    // Starting from a new document makes the count that of this load alone, without the items of
    // the loads before it.
    m_doc->OnNewDocument();
    GetPreferences().m_FileFiltersPrefs.m_nLoadingMethod = c.nPreference;
    // The path is not quoted here, so the command has to tell the option from the end of the file
    // name by itself.
    ASSERT_TRUE(Run({u"LOAD_STUDIABLE " + CString::FromUtf8(layers) + c.option})) << CString(c.option).ToUtf8();
    EXPECT_EQ(BankCount(), c.nLoaded) << CString(c.option).ToUtf8();
    EXPECT_EQ(GetPreferences().m_FileFiltersPrefs.m_nLoadingMethod, c.nPreference) << CString(c.option).ToUtf8();
  }

  // A missing file fails the command, and the run's answer says so; with messages off it names it.
  ASSERT_TRUE(Run({u"LOAD_STUDIABLE \"" + Data("missing.vlk") + u"\""}));
  // A reverse search from position 0 can match only at the very start, so this checks that the
  // answer begins with the error word. The run itself returned true because nothing asked it to
  // stop on errors.
  EXPECT_EQ(Status().rfind("LOG_FILE_ERROR (", 0), 0u);
  EXPECT_EQ(Status().find("ERROR_MESSAGE"), std::string::npos);
  // With STOP_ON_ERROR the failed load ends the run, which then returns false, and with messages
  // off the text goes into the status file as an ERROR_MESSAGE line.
  EXPECT_FALSE(Run({u"MESSAGES OFF", u"STOP_ON_ERROR", u"LOAD_STUDIABLE \"" + Data("missing.vlk") + u"\"", u"WAIT 1"}));
  EXPECT_EQ(Status().rfind("LOG_FILE_ERROR (", 0), 0u);
  EXPECT_NE(Status().find("\nERROR_MESSAGE : \""), std::string::npos) << Status();
  EXPECT_NE(Status().find("missing.vlk"), std::string::npos) << Status();
  EXPECT_NE(Log().find("Error when loading studiable " + Data("missing.vlk").ToUtf8() + " from log file!"),
            std::string::npos);
}

// The three bank items differ in width (4, 5 and 6 points), so the width read back from a saved
// file tells which item was written.
TEST_F(KeywordTest, SaveStudiableWritesTheChosenStudiableOrFails) {
  AddToBank(4, 3);
  AddToBank(5, 3);
  AddToBank(6, 3);
  ShellWriteProfileInt(u"SaveAscii", u"separator", 3);  // the stored export options: blanks
  struct Case {
    const char* what;
    CString line;
    std::string file;
    bool bWritten;
    int nNx;  // points of the studiable read back; 0: not an own-format file
  } cases[] = {
      {"bank 1 by default", u"SAVE_STUDIABLE \"" + Data("one b.vlk") + u"\"", "one b.vlk", true, 4},
      {"bank 3 as SDF32", u"SAVE_STUDIABLE " + Data("three.sdf") + u" BANK:3 SDF32", "three.sdf", true, 0},
      {"bank 2, any case", u"SAVE_STUDIABLE " + Data("two.vlk") + u" bank:2 velk", "two.vlk", true, 5},
      {"ASCII export", u"SAVE_STUDIABLE " + Data("one.txt") + u" TXT", "one.txt", true, 0},
      {"unknown format", u"SAVE_STUDIABLE " + Data("one.jpg") + u" JPEG", "one.jpg", false, 0},
      {"no such item", u"SAVE_STUDIABLE " + Data("nine.vlk") + u" BANK:9", "nine.vlk", false, 0},
  };
  // One flag stands for two results: a command that succeeds has written its file, and one that
  // fails, for an unknown format or a missing bank item, leaves none under that name.
  for (const Case& c : cases) {
    // Stop-on-error is switched off so that the run returns true for the failing rows as well; the
    // status file then tells success from failure.
    ASSERT_TRUE(Run({u"STOP_ON_ERROR OFF", c.line})) << c.what;
    EXPECT_EQ(StatusOk(), c.bWritten) << c.what << ": " << Status();
    EXPECT_EQ(fs::exists(m_dir / "data" / c.file), c.bWritten) << c.what;
    if (c.nNx > 0) {
      // The loader hands back a bare pointer, which the unique_ptr takes over. The cast below
      // gives null both for a failed load and for an object of another type, so one check covers
      // both.
      std::unique_ptr<CKXObject> back(LoadVelkFile(Data(c.file), TRUE, FALSE, FALSE));
      const auto* m = dynamic_cast<const CKXMatrix16*>(back.get());
      ASSERT_NE(m, nullptr) << c.what;
      EXPECT_EQ(m->GetNx(), c.nNx) << c.what;
    }
  }
  // The file's first bytes show that the SDF32 argument chose the format, which its existence
  // alone would not.
  EXPECT_EQ(Read(m_dir / "data" / "three.sdf").substr(0, 8), "BBCR-1.0");
  const std::string text = Read(m_dir / "data" / "one.txt");
  EXPECT_NE(text.find(' '), std::string::npos);
  EXPECT_EQ(text.find('\t'), std::string::npos) << "the stored separator is a blank";

  // With pages information, the studiable of the page shown (page 1 without a view).
  m_doc->GetPagesInfo(TRUE)->SetPageBankStudiable(1, 3);
  ASSERT_TRUE(Run({u"SAVE_STUDIABLE " + Data("page.vlk")}));
  std::unique_ptr<CKXObject> page(LoadVelkFile(Data("page.vlk"), TRUE, FALSE, FALSE));
  ASSERT_NE(dynamic_cast<CKXMatrix16*>(page.get()), nullptr);
  EXPECT_EQ(static_cast<CKXMatrix16*>(page.get())->GetNx(), 6);
}

namespace {

// A page view that notes the initial update a new document owes it (it forgets the old frames it
// pointed at and draws the page again).
class CInitialUpdateView : public CView {
 public:
  void OnDraw(CDC*) override {}
  void OnInitialUpdate() override { m_bInitialUpdate = true; }
  bool m_bInitialUpdate = false;
};

}  // namespace

// A load that fails owes the views the same update as NEW_DOCUMENT, because it too leaves a new,
// empty document behind.
TEST_F(KeywordTest, NewDocumentGivesTheViewsTheirInitialUpdate) {
  CInitialUpdateView view;
  // The view lives on this test's stack while the document belongs to the fixture, so it must be
  // taken off the document before the test returns. The checks in the loop are EXPECTs, which do
  // not return early and skip that removal.
  m_doc->AddView(&view);
  AddToBank(4, 3);
  for (const char16_t* command : {u"NEW_DOCUMENT", u"LOAD_DOCUMENT \"missing.qrl\""}) {
    // The flag is only ever set by the view, so it is cleared here, or the second command would
    // pass on the first one's update.
    view.m_bInitialUpdate = false;
    Run({command});
    EXPECT_TRUE(view.m_bInitialUpdate) << CString(command).ToUtf8();
    EXPECT_EQ(BankCount(), 0);
  }
  m_doc->RemoveView(&view);
}

TEST_F(KeywordTest, NewDocumentKeepsChangesInABackupOnlyWithAutosaveAndMessages) {
  struct Case {
    const char16_t* autosave;
    const char16_t* messages;
    bool bBackup;
  } cases[] = {
      {u"AUTOSAVE", u"MESSAGES", true},
      {u"AUTOSAVE OFF", u"MESSAGES", false},
      {u"AUTOSAVE", u"MESSAGES OFF", false},
      {u"AUTOSAVE OFF", u"MESSAGES OFF", false},
  };
  for (const Case& c : cases) {
    AddToBank(4, 3);
    // The document must count as modified, so that there are changes a backup could keep.
    m_doc->SetModifiedFlag(TRUE);
    // The log keeps growing over the cases, so only what this run appended is searched; otherwise
    // the first case's backup line would be found in all the later ones.
    const size_t before = Log().size();
    ASSERT_TRUE(Run({c.autosave, c.messages, u"NEW_DOCUMENT"}));
    const std::string log = Log().substr(before);
    EXPECT_EQ(log.find("backup of current document") != std::string::npos, c.bBackup) << CString(c.autosave).ToUtf8()
                                                                                      << " " << CString(c.messages).ToUtf8();
    EXPECT_EQ(BankCount(), 0);
    EXPECT_TRUE(StatusOk());
  }
  // The last case ended with MESSAGES OFF, and the switch is still off here: it outlives the run
  // that set it.
  EXPECT_FALSE(AreErrorMessagesEnabled());
  ASSERT_TRUE(Run({u"MESSAGES"}));  // alone: on
  EXPECT_TRUE(AreErrorMessagesEnabled());
}

// The surface's width of 7 points follows the data through the save, the new document and the
// load.
TEST_F(KeywordTest, DocumentsAreSavedAndLoadedAndANonDocumentLeavesANewDocument) {
  Surface("part.vlk", 7, 3);
  ASSERT_TRUE(Run({u"NEW_DOCUMENT", u"LOAD_STUDIABLE " + Data("part.vlk"), u"SAVE_DOCUMENT \"" + Data("saved doc.qrl") + u"\""}));
  EXPECT_TRUE(StatusOk()) << Status();
  ASSERT_TRUE(fs::exists(m_dir / "data" / "saved doc.qrl"));
  EXPECT_EQ(m_doc->GetPathName(), Data("saved doc.qrl"));

  ASSERT_TRUE(Run({u"NEW_DOCUMENT", u"LOAD_DOCUMENT   \"" + Data("saved doc.qrl") + u"\""}));
  EXPECT_TRUE(StatusOk()) << Status();
  EXPECT_EQ(BankCount(), 1);
  EXPECT_EQ(NxOfItem(1), 7);
  // Filling the bank from a file is no change by the user, so a document just loaded must not
  // count as modified.
  EXPECT_FALSE(m_doc->IsModified());

  // A surface file is no document: the command fails and the document is new and empty.
  ASSERT_TRUE(Run({u"LOAD_DOCUMENT \"" + Data("part.vlk") + u"\""}));
  EXPECT_EQ(Status().rfind("LOG_FILE_ERROR (", 0), 0u);
  EXPECT_EQ(BankCount(), 0);
  EXPECT_NE(Log().find("Error when loading document"), std::string::npos);
  // Without a path the save would ask; it fails instead.
  g_nBoxes = 0;
  // The failed load above left a new document, so there is no earlier path to fall back on, and
  // the empty quotes give none. The box counter shows that nobody was asked.
  ASSERT_TRUE(Run({u"SAVE_DOCUMENT \"\""}));
  EXPECT_EQ(Status().rfind("LOG_FILE_ERROR (", 0), 0u);
  EXPECT_EQ(g_nBoxes, 0);
}

// Every name of the command language, each row's main name first: the table holds these and no
// others, and each name runs the command of its row's main name, a command no other row runs.
TEST_F(KeywordTest, EveryKeywordAndAliasRunsTheCommandOfItsMainName) {
  // The order of the rows matters as well as their content, because row r is compared with entry r
  // of the table.
  const std::vector<std::vector<const char*>> rows = {
      {"LOAD", "LOAD_STUDIABLE"},
      {"SAVE_STUDIABLE"},
      {"LOAD_IMAGE"},
      {"TEMPLATE", "APPLY_TEMPLATE"},
      {"LOADDOCUMENT", "LOAD_DOCUMENT"},
      {"SAVEDOCUMENT", "SAVE_DOCUMENT"},
      {"PRINT", "PRINT_DOCUMENT"},
      {"EXPORT_CSV", "EXPORT_RESULTS"},
      {"EXPORT_PARAMETERS"},
      {"WAIT"},
      {"NEWDOCUMENT", "NEW_DOCUMENT"},
      {"BATCH_PRINT_DOCUMENTS"},
      {"BATCH_APPLY_TEMPLATE"},
      {"HIDE"},
      {"SHOW"},
      {"PARAMETER", "EXTERNAL_PARAMETER"},
      {"TEXT_BEGIN"},
      {"MESSAGES"},
      {"AUTOSAVE"},
      {"STOP_ON_ERROR"},
      {"MODIFY_RESERVE"},
      {"MODIFY_OPERATOR"},
      {"REFRESH_INTERMEDIATE", "REFRESH_COMPLETE", "REFRESH"},
      {"ASSOCIATE_STAT_POPULATION_FILE"},
      {"QUIT"},
      {"SET_MICROROUGHNESS"},
  };
  using log_file_commands::FindKeywordCommand;
  const auto table = log_file_commands::KeywordTable();
  // This has to stop the test on a mismatch, since the loop below indexes the table by the rows'
  // count.
  ASSERT_EQ(table.size(), rows.size());
  std::set<log_file_commands::PFN_COMMAND> commands;
  for (size_t r = 0; r < rows.size(); ++r) {
    SCOPED_TRACE(rows[r][0]);
    std::vector<std::string> held;
    for (const char16_t* name : table[r].names)
      if (name) held.push_back(CString(name).ToUtf8());
    EXPECT_EQ(held, std::vector<std::string>(rows[r].begin(), rows[r].end()));
    const auto main = FindKeywordCommand(CString::FromUtf8(rows[r][0]));
    EXPECT_NE(main, nullptr);
    EXPECT_EQ(main, table[r].pfn);
    // Inserting fails when the function is already in the set, that is, when an earlier row runs
    // the same command.
    EXPECT_TRUE(commands.insert(main).second);
    for (const char* name : rows[r]) {
      std::string lower = name;
      // The cast to unsigned char is needed because tolower is undefined for negative char values.
      for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      EXPECT_EQ(FindKeywordCommand(CString::FromUtf8(name)), main) << name;
      EXPECT_EQ(FindKeywordCommand(CString::FromUtf8(lower.c_str())), main) << lower;
    }
  }
  // A keyword must match as a whole: neither a blank in place of the underscore nor a longer word
  // that begins with a keyword finds a command.
  EXPECT_EQ(FindKeywordCommand(u"SAVE DOCUMENT"), nullptr);
  EXPECT_EQ(FindKeywordCommand(u"LOADDOCUMENTS"), nullptr);

  // The aliases of the document commands through a command file: saved, loaded again, printed.
  Surface("part.vlk", 7, 3);
  const CString saved = Data("by alias.qrl");
  // STOP_ON_ERROR comes first so that a failure of any later line makes the run return false.
  ASSERT_TRUE(Run({u"STOP_ON_ERROR", u"NEW_DOCUMENT", u"LOAD_STUDIABLE " + Data("part.vlk"),
                   u"SAVEDOCUMENT \"" + saved + u"\"", u"NEWDOCUMENT", u"LOADDOCUMENT \"" + saved + u"\"",
                   u"PRINT_DOCUMENT"}));
  EXPECT_TRUE(StatusOk()) << Status();
  EXPECT_TRUE(fs::exists(m_dir / "data" / "by alias.qrl"));
  EXPECT_EQ(m_doc->GetPathName(), saved);
  EXPECT_EQ(BankCount(), 1);
  EXPECT_EQ(NxOfItem(1), 7);
  EXPECT_EQ(Log().find("Unknown command"), std::string::npos) << Log();
}

// WAIT sets the caller's interval: a missing or negative number gives 0, and one too large for an
// int is held at INT_MAX.
TEST_F(KeywordTest, SwitchesWaitAndTheProgramsCommands) {
  struct Case {
    const char16_t* line;
    UINT nInterval;
  } waits[] = {{u"WAIT", 0}, {u"WAIT 250", 250}, {u"wait 99999999999", static_cast<UINT>(INT_MAX)}, {u"WAIT -5", 0}};
  for (const Case& c : waits) {
    // The interval starts from a value no row expects, so a WAIT that left it untouched would be
    // noticed.
    m_interval = 3000;
    ASSERT_TRUE(Run({c.line}));
    EXPECT_EQ(m_interval, c.nInterval) << CString(c.line).ToUtf8();
  }
  // STOP_ON_ERROR alone switches on: the run ends at the failure, the interval left as it was.
  m_interval = 3000;
  // The unknown command ends the run before WAIT 10 is reached, so the interval stays at 3000. In
  // the next run the switch is off again by then, and WAIT sets it to 10.
  EXPECT_FALSE(Run({u"STOP_ON_ERROR", u"NO_SUCH_COMMAND", u"WAIT 10"}));
  EXPECT_EQ(m_interval, 3000u);
  EXPECT_TRUE(Run({u"STOP_ON_ERROR", u"STOP_ON_ERROR off", u"NO_SUCH_COMMAND", u"WAIT 10"}));
  EXPECT_EQ(m_interval, 10u);

  ASSERT_TRUE(Run({u"HIDE", u"SHOW", u"PRINT", u"QUIT"}));
  // The host's calls are compared in full and in order; PRINT succeeds but adds no entry of its
  // own.
  EXPECT_EQ(m_host.m_calls, (std::vector<std::string>{"hide", "show", "quit 0"}));
  EXPECT_TRUE(StatusOk());
}

TEST_F(KeywordTest, UnknownKeywordsAndFailingCommandsFail) {
  struct Case {
    const char16_t* line;
    const char* log;
  } cases[] = {
      {u"FROBNICATE now", "Unknown command in log file: FROBNICATE"},
      {u"apply_template \"\"", "Error when applying template document \"\" from log file!"},
      {u"SET_MICROROUGHNESS on 2 um", "ERROR: unknown 1st argument \"on\" for the command SET_MICROROUGHNESS"},
  };
  for (const Case& c : cases) {
    // With stop-on-error a failing line makes the run return false, whether the keyword is unknown
    // or a known command rejects its argument.
    EXPECT_FALSE(Run({u"STOP_ON_ERROR", c.line})) << c.log;
    EXPECT_NE(Log().find(c.log), std::string::npos) << c.log;
    EXPECT_EQ(Status().rfind("LOG_FILE_ERROR (", 0), 0u);
  }
}

TEST_F(KeywordTest, AnAccentedPathLoadsTheSameFileFromWindows1252AndUtf8Files) {
  Surface("r\xC3\xA9sum\xC3\xA9 1.vlk", 9, 2);  // "résumé 1.vlk"
  const std::string folder = (m_dir / "data").string() + "/";
  // In Windows-1252 the accented letter is the single byte E9, which is not valid UTF-8 before a
  // plain letter; the UTF-8 line below uses C3 A9 for it. The reader has to tell the two files
  // apart by their bytes.
  const std::string latin = "LOAD_STUDIABLE \"" + folder + "r\xE9sum\xE9 1.vlk\"\n";
  const std::string utf8 = "LOAD_STUDIABLE \"" + folder + "r\xC3\xA9sum\xC3\xA9 1.vlk\"\n";
  std::ofstream(m_dir / "latin.log", std::ios::binary) << latin;
  std::ofstream(m_dir / "utf8.log", std::ios::binary) << utf8;
  CStringList a, b;
  ASSERT_TRUE(ReadCommandFile(a, CString::FromUtf8((m_dir / "latin.log").string())));
  ASSERT_TRUE(ReadCommandFile(b, CString::FromUtf8((m_dir / "utf8.log").string())));
  ASSERT_EQ(a.GetCount(), 1);
  ASSERT_EQ(b.GetCount(), 1);
  EXPECT_EQ(a.GetHead(), b.GetHead());
  CLogFileActions actions;
  ASSERT_TRUE(actions.RunCommands(a, &m_interval, m_doc.get()));
  ASSERT_TRUE(actions.RunCommands(b, &m_interval, m_doc.get()));
  EXPECT_TRUE(StatusOk()) << Status();
  EXPECT_EQ(BankCount(), 2);
  // Item 2 comes from the UTF-8 file, the second one run, and its 9 points show that it is the
  // same surface.
  EXPECT_EQ(NxOfItem(2), 9);
}

// The end is the index of the closing quote, counted after leading blanks are dropped. In the
// second row the quote opens at 0, the path's 16 characters take 1 to 16, and the closing quote is
// at 17. Without a closing quote the end is 0.
TEST(CommandArguments, QuotedArgumentAndIntegers) {
  struct Case {
    const char16_t* argument;
    const char16_t* text;
    int nEnd;
  } cases[] = {
      {u"C:\\data\\a.vlk", u"C:\\data\\a.vlk", 0},
      {u"  \"C:\\my data\\a.vlk\" BANK:2", u"C:\\my data\\a.vlk", 17},
      {u"x \"unclosed rest", u"unclosed rest", 0},
      {u"\"\"", u"", 1},
  };
  for (const Case& c : cases) {
    // Starting at -1, which no row expects, shows that the function sets the end even when there
    // are no quotes.
    int end = -1;
    EXPECT_EQ(CLogFileActions::GetCommandArgument(c.argument, &end), CString(c.text)) << CString(c.argument).ToUtf8();
    EXPECT_EQ(end, c.nEnd) << CString(c.argument).ToUtf8();
  }
  // Reading stops at the first character that is no digit, so a unit may follow the number. Text
  // without a leading number gives 0, which a caller cannot tell from a written 0, and numbers too
  // large for an int are held at its limits.
  EXPECT_EQ(CLogFileActions::ReadCommandInteger(u"42ms"), 42);
  EXPECT_EQ(CLogFileActions::ReadCommandInteger(u"ms"), 0);
  EXPECT_EQ(CLogFileActions::ReadCommandInteger(u" -3"), -3);
  EXPECT_EQ(CLogFileActions::ReadCommandInteger(u"123456789012345678901234567890"), INT_MAX);
  EXPECT_EQ(CLogFileActions::ReadCommandInteger(u"-123456789012345678901234567890"), INT_MIN);
}

}  // namespace keyword_commands_test

// The keywords of the command language on a real document: loads, saves, new and loaded documents,
// the run's switches and what the program around is asked to do.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "AppGui.h"
#include "BankItem.h"
#include "CommandFile.h"
#include "DocPagesInfo.h"
#include "DocWindows.h"
#include "FileSystem.h"
#include "FormatsTestHelpers.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "LogFileActions.h"
#include "MessageBoxes.h"
#include "PageViewHost.h"
#include "Preferences.h"
#include "ProfileAccess.h"
#include "Registry.h"
#include "ShellState.h"
#include "SpyLog.h"
#include "VelkBridge.h"

namespace keyword_commands_test {

namespace fs = std::filesystem;

// The system's temporary folder as the test binary found it, before a test points TMPDIR elsewhere.
const fs::path& TempBase() {
  static const fs::path base = fs::temp_directory_path();
  return base;
}
const fs::path& g_tempBase = TempBase();

// The program around the interpreter: opens documents in the same document object, as the single
// document framework does, and records what else it is asked.
class CCommandHost : public IPageViewHost {
 public:
  int GetUserMode() override { return 1; }
  void SetUserMode(int) override {}
  BOOL IsScreenMode() override { return FALSE; }
  void SetScreenMode(BOOL) override {}
  BOOL IsCommandAllowed(UINT) override { return TRUE; }
  void RefreshBank(CKXDocument*) override {}
  BOOL OpenDocumentForCommands(const CString& strPath) override {
    m_calls.push_back("open");
    return m_pDocument && m_pDocument->OnOpenDocument(strPath);
  }
  void CycleMainWindow(BOOL bRestore) override { m_calls.push_back(bRestore ? "show" : "hide"); }
  void PostQuitToApplication(int nExitCode) override { m_calls.push_back("quit " + std::to_string(nExitCode)); }
  CKXDocument* m_pDocument = nullptr;
  std::vector<std::string> m_calls;
};

int g_nBoxes = 0;
int AnswerNo(const CString&, UINT, UINT) {
  ++g_nBoxes;
  return IDNO;
}

// Loads add to the bank rather than replace its first studiable.
class CAddingWindows : public IDocumentWindows {
 public:
  BOOL IsCommandAllowed(UINT nID) override { return nID != 50239; }  // replace the first studiable
};

class KeywordTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { QEnsureApplication(); }
  void SetUp() override {
    m_dir = TempBase() / ("q_automation_keywords_" + std::to_string(getpid()));
    fs::remove_all(m_dir);
    fs::create_directories(m_dir / "data");
    fs::permissions(m_dir, fs::perms::owner_all, fs::perm_options::replace);
    setenv("TMPDIR", m_dir.c_str(), 1);
    setenv("QUORLANDS_REGISTRY", (m_dir / "registry").c_str(), 1);
    QRegistryDropCache();
    std::ofstream(GetSpyLogPath().ToUtf8()).flush();  // the trace log is written only when it exists
    EnableErrorMessages(TRUE);
    m_previousHook = SetMessageBoxHook(&AnswerNo);
    g_nBoxes = 0;
    m_doc = std::make_unique<CKXDocument>();
    m_doc->OnNewDocument();
    m_host.m_pDocument = m_doc.get();
    SetPageViewHost(&m_host);
    m_previousWindows = SetDocumentWindows(&m_windows);
    s_pDocument = m_doc.get();
    SetCurrentDocumentProvider([]() -> IMessageTargetDocument* { return s_pDocument; });
  }
  void TearDown() override {
    SetPageViewHost(nullptr);
    SetCurrentDocumentProvider(nullptr);
    s_pDocument = nullptr;
    m_doc.reset();
    SetDocumentWindows(m_previousWindows);
    SetMessageBoxHook(m_previousHook);
    EnableErrorMessages(TRUE);
    GetPreferences().m_FileFiltersPrefs.m_nLoadingMethod = 0;
    fs::remove_all(m_dir);
    QRegistryDropCache();
  }
  // The lines run as one command file; the run's result.
  BOOL Run(std::initializer_list<CString> lines) {
    CStringList list;
    for (const CString& l : lines) list.AddTail(l);
    CLogFileActions actions;
    return actions.RunCommands(list, &m_interval, m_doc.get());
  }
  static std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::string Status() const { return Read(m_dir / "murelith.log"); }
  bool StatusOk() const { return Status().rfind("LOG_FILE_OK (", 0) == 0; }
  static std::string Log() { return Read(GetSpyLogPath().ToUtf8()); }
  CString Data(const std::string& name) const { return CString::FromUtf8((m_dir / "data" / name).string()); }
  // A surface file of nx x ny points.
  CString Surface(const std::string& name, int nx, int ny) const {
    auto m = ftest::MakeSurface(nx, ny);
    EXPECT_TRUE(SaveVelkObject(Data(name), m.get()));
    return Data(name);
  }
  void AddToBank(int nx, int ny) { m_doc->AddToBank(nullptr, ftest::MakeSurface(nx, ny).release(), FALSE); }
  int BankCount() const { return static_cast<int>(m_doc->m_Bank.GetCount()); }
  int NxOfItem(int nId) const {
    const auto* m = dynamic_cast<const CKXMatrix16*>(m_doc->m_Bank.FindStudiableById(nId));
    return m ? m->GetNx() : -1;
  }

  static inline CKXDocument* s_pDocument = nullptr;  // where the maskable messages go
  fs::path m_dir;
  CCommandHost m_host;
  CAddingWindows m_windows;
  IDocumentWindows* m_previousWindows = nullptr;
  std::unique_ptr<CKXDocument> m_doc;
  UINT m_interval = 3000;
  PFN_MESSAGE_BOX m_previousHook = nullptr;
};

// A NanoScope file of the named images, 4 x 3 points each: a multi-layer file.
ftest::Bytes NanoScope3(const std::vector<std::string>& types) {
  const int nx = 4, ny = 3;
  std::string h = "\\*File list\r\n\\Version: 0x05120005\r\n\\@Sens. Zsens: V 2.0 nm/V\r\n";
  const size_t headerSize = 8192;
  for (size_t k = 0; k < types.size(); ++k) {
    h += "\\*Ciao image list\r\n\\Data offset: " + std::to_string(headerSize + k * nx * ny * 2) + "\r\n";
    h += "\\Bytes/pixel: 2\r\n\\Samps/line: 4\r\n\\Number of lines: 3\r\n";
    h += "\\Scan Size: 3 2 ~m\r\n\\@2:Image Data: S [X] \"" + types[k] + "\"\r\n";
    h += "\\@2:Z scale: V [Sens. Zsens] (0.001 V/LSB) 65.536 V\r\n";
  }
  h += "\\*File list end\r\n";
  ftest::B b;
  b.str(h).pad(headerSize);
  for (size_t k = 0; k < types.size(); ++k)
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i) b.i16(static_cast<int>(100 * k + 10 * j + i));
  return b.v;
}

TEST_F(KeywordTest, LoadStudiableTakesQuotedAndWholeNamesAndTheLayerModeForOneLoad) {
  Surface("with blank.vlk", 5, 4);
  const CString quoted = u"LOAD_STUDIABLE \"" + Data("with blank.vlk") + u"\"";
  const CString whole = u"load " + Data("with blank.vlk");  // no quotes: the whole argument
  ASSERT_TRUE(Run({quoted, whole}));
  EXPECT_TRUE(StatusOk()) << Status();
  EXPECT_EQ(BankCount(), 2);

  const std::string layers = (m_dir / "data" / "layers.000").string();
  {
    const ftest::Bytes bytes = NanoScope3({"Height", "Phase", "Amplitude Error"});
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
  for (const Case& c : cases) {
    m_doc->OnNewDocument();
    GetPreferences().m_FileFiltersPrefs.m_nLoadingMethod = c.nPreference;
    ASSERT_TRUE(Run({u"LOAD_STUDIABLE " + CString::FromUtf8(layers) + c.option})) << CString(c.option).ToUtf8();
    EXPECT_EQ(BankCount(), c.nLoaded) << CString(c.option).ToUtf8();
    EXPECT_EQ(GetPreferences().m_FileFiltersPrefs.m_nLoadingMethod, c.nPreference) << CString(c.option).ToUtf8();
  }

  // A missing file fails the command, and the run's answer says so; with messages off it names it.
  ASSERT_TRUE(Run({u"LOAD_STUDIABLE \"" + Data("missing.vlk") + u"\""}));
  EXPECT_EQ(Status().rfind("LOG_FILE_ERROR (", 0), 0u);
  EXPECT_EQ(Status().find("ERROR_MESSAGE"), std::string::npos);
  EXPECT_FALSE(Run({u"MESSAGES OFF", u"STOP_ON_ERROR", u"LOAD_STUDIABLE \"" + Data("missing.vlk") + u"\"", u"WAIT 1"}));
  EXPECT_EQ(Status().rfind("LOG_FILE_ERROR (", 0), 0u);
  EXPECT_NE(Status().find("\nERROR_MESSAGE : \""), std::string::npos) << Status();
  EXPECT_NE(Status().find("missing.vlk"), std::string::npos) << Status();
  EXPECT_NE(Log().find("Error when loading studiable " + Data("missing.vlk").ToUtf8() + " from log file!"),
            std::string::npos);
}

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
  for (const Case& c : cases) {
    ASSERT_TRUE(Run({u"STOP_ON_ERROR OFF", c.line})) << c.what;
    EXPECT_EQ(StatusOk(), c.bWritten) << c.what << ": " << Status();
    EXPECT_EQ(fs::exists(m_dir / "data" / c.file), c.bWritten) << c.what;
    if (c.nNx > 0) {
      std::unique_ptr<CKXObject> back(LoadVelkFile(Data(c.file), TRUE, FALSE, FALSE));
      const auto* m = dynamic_cast<const CKXMatrix16*>(back.get());
      ASSERT_NE(m, nullptr) << c.what;
      EXPECT_EQ(m->GetNx(), c.nNx) << c.what;
    }
  }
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
    m_doc->SetModifiedFlag(TRUE);
    const size_t before = Log().size();
    ASSERT_TRUE(Run({c.autosave, c.messages, u"NEW_DOCUMENT"}));
    const std::string log = Log().substr(before);
    EXPECT_EQ(log.find("backup of current document") != std::string::npos, c.bBackup) << CString(c.autosave).ToUtf8()
                                                                                      << " " << CString(c.messages).ToUtf8();
    EXPECT_EQ(BankCount(), 0);
    EXPECT_TRUE(StatusOk());
  }
  EXPECT_FALSE(AreErrorMessagesEnabled());
  ASSERT_TRUE(Run({u"MESSAGES"}));  // alone: on
  EXPECT_TRUE(AreErrorMessagesEnabled());
}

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
  EXPECT_FALSE(m_doc->IsModified());

  // A surface file is no document: the command fails and the document is new and empty.
  ASSERT_TRUE(Run({u"LOAD_DOCUMENT \"" + Data("part.vlk") + u"\""}));
  EXPECT_EQ(Status().rfind("LOG_FILE_ERROR (", 0), 0u);
  EXPECT_EQ(BankCount(), 0);
  EXPECT_NE(Log().find("Error when loading document"), std::string::npos);
  // Without a path the save would ask; it fails instead.
  g_nBoxes = 0;
  ASSERT_TRUE(Run({u"SAVE_DOCUMENT \"\""}));
  EXPECT_EQ(Status().rfind("LOG_FILE_ERROR (", 0), 0u);
  EXPECT_EQ(g_nBoxes, 0);
}

TEST_F(KeywordTest, SwitchesWaitAndTheProgramsCommands) {
  struct Case {
    const char16_t* line;
    UINT nInterval;
  } waits[] = {{u"WAIT", 0}, {u"WAIT 250", 250}, {u"wait 99999999999", static_cast<UINT>(INT_MAX)}, {u"WAIT -5", 0}};
  for (const Case& c : waits) {
    m_interval = 3000;
    ASSERT_TRUE(Run({c.line}));
    EXPECT_EQ(m_interval, c.nInterval) << CString(c.line).ToUtf8();
  }
  // STOP_ON_ERROR alone switches on: the run ends at the failure, the interval left as it was.
  m_interval = 3000;
  EXPECT_FALSE(Run({u"STOP_ON_ERROR", u"NO_SUCH_COMMAND", u"WAIT 10"}));
  EXPECT_EQ(m_interval, 3000u);
  EXPECT_TRUE(Run({u"STOP_ON_ERROR", u"STOP_ON_ERROR off", u"NO_SUCH_COMMAND", u"WAIT 10"}));
  EXPECT_EQ(m_interval, 10u);

  ASSERT_TRUE(Run({u"HIDE", u"SHOW", u"PRINT", u"QUIT"}));
  EXPECT_EQ(m_host.m_calls, (std::vector<std::string>{"hide", "show", "quit 0"}));
  EXPECT_TRUE(StatusOk());
}

TEST_F(KeywordTest, UnknownAndNotYetAvailableKeywordsFail) {
  struct Case {
    const char16_t* line;
    const char* log;
  } cases[] = {
      {u"FROBNICATE now", "Unknown command in log file: FROBNICATE"},
      {u"apply_template \"a.qrl\"", "ERROR: the command APPLY_TEMPLATE is not available yet"},
      {u"REFRESH_COMPLETE", "ERROR: the command REFRESH_COMPLETE is not available yet"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(Run({u"STOP_ON_ERROR", c.line})) << c.log;
    EXPECT_NE(Log().find(c.log), std::string::npos) << c.log;
    EXPECT_EQ(Status().rfind("LOG_FILE_ERROR (", 0), 0u);
  }
}

TEST_F(KeywordTest, AnAccentedPathLoadsTheSameFileFromWindows1252AndUtf8Files) {
  Surface("r\xC3\xA9sum\xC3\xA9 1.vlk", 9, 2);  // "résumé 1.vlk"
  const std::string folder = (m_dir / "data").string() + "/";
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
  EXPECT_EQ(NxOfItem(2), 9);
}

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
    int end = -1;
    EXPECT_EQ(CLogFileActions::GetCommandArgument(c.argument, &end), CString(c.text)) << CString(c.argument).ToUtf8();
    EXPECT_EQ(end, c.nEnd) << CString(c.argument).ToUtf8();
  }
  EXPECT_EQ(CLogFileActions::ReadCommandInteger(u"42ms"), 42);
  EXPECT_EQ(CLogFileActions::ReadCommandInteger(u"ms"), 0);
  EXPECT_EQ(CLogFileActions::ReadCommandInteger(u" -3"), -3);
  EXPECT_EQ(CLogFileActions::ReadCommandInteger(u"123456789012345678901234567890"), INT_MAX);
  EXPECT_EQ(CLogFileActions::ReadCommandInteger(u"-123456789012345678901234567890"), INT_MIN);
}

}  // namespace keyword_commands_test

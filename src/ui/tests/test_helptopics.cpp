// The help topics: ids to pages, pages chosen by the current studiable's kind, and the separate help
// files of operator, study and statistics pages.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "FileSystem.h"
#include "HelpTopics.h"
#include "HtmlHelp.h"
#include "MessageBoxes.h"

namespace {

// The source of the kind is a plain function pointer and cannot capture a test's variables, so the
// kind it reports is kept at file level.
int g_kind = 0;
int CurrentKind() { return g_kind; }

std::vector<std::string> g_helpOpened;
std::vector<CString> g_helpBoxes;
CString g_helpFile;

// Takes the place of the real opener: it notes the path and reports success, so no viewer starts
// during the tests.
BOOL RecordHelpOpen(const std::string& strFile) {
  g_helpOpened.push_back(strFile);
  return TRUE;
}
// Answers at once with IDOK, so that the code under test carries on without waiting for a user.
int RecordHelpBox(const CString& strText, UINT, UINT) {
  g_helpBoxes.push_back(strText);
  return IDOK;
}
CString HelpFile() { return g_helpFile; }

}  // namespace

TEST(HelpTopics, IdsFindTheirPagesAndKindsChooseTheVariant) {
  PFN_CURRENT_STUDIABLE_KIND old = SetHelpStudiableKindSource(&CurrentKind);
  struct Case {
    UINT id;
    int kind;  // 1 profile, 2 surface, 4 series, 8 binary image, 0 no document
    const char16_t* topic;
  };
  // One id may have several pages: 32916 leads to the surface page for kind 2 and to the profile
  // page for kind 1. An id without a page, such as 4242, ends at the introduction.
  const Case cases[] = {
      {100001, 0, u"/HTML/Operators/Operator.htm"},
      {523, 0, u"/HTML/Document/DocumentTemplate.htm#ApplyToDirectory"},
      {32916, 2, u"/HTML/Studies/Study3DAbbottCurveInteractive.htm"},
      {32916, 1, u"/HTML/Studies/Study2DAbbottCurveInteractive.htm"},
      // No series row after its marker: the next series row further down (that of 32907).
      {32916, 4, u"/HTML/Parameters/Para.htm"},
      {32916, 8, u"/HTML/Introduction.htm"},
      {32916, 0, u"/HTML/Introduction.htm"},
      {328, 4, u"/HTML/Operators/OperatorSeries2DLevelling.htm"},
      {328, 1, u"/HTML/Operators/Operator2DLevelling.htm"},
      {32943, 2, u"/HTML/Studies/Study3DMeasurementStepHeight.htm"},
      {33011, 0, u"/HTML/Illustrations/IllustrationToleranceLimits.htm"},
      {4242, 2, u"/HTML/Introduction.htm"},
  };
  for (const Case& c : cases) {
    // Set before the lookup, because the kind is not an argument: FindHelpTopic asks the installed
    // source for it.
    g_kind = c.kind;
    EXPECT_EQ(FindHelpTopic(c.id), CString(c.topic)) << c.id << " kind " << c.kind;
  }
  SetHelpStudiableKindSource(old);
  // FindHelpTopic answers for unknown ids too, so only this function tells whether an id has a
  // topic.
  EXPECT_EQ(IsHelpTopicId(4242), 0);
  EXPECT_EQ(IsHelpTopicId(100001), 1);
  EXPECT_EQ(IsHelpTopicId(150017), 1);
}

TEST(HelpTopics, PagesWithAFileOfTheirOwnOpenThere) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("help-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const CString folder = CString::FromUtf8((dir.string() + "/").c_str());
  const CString main = folder + u"Help.chm";
  // Checked while the folder is still without page files, so the address falls back to the main
  // file. The same topic is asked again below, once its own file exists, and then leads there.
  EXPECT_EQ(HelpTopicAddress(main, u"/HTML/Operators/Operator2DLevelling.htm#Methods"),
            main + u"::/HTML/Operators/Operator2DLevelling.htm#Methods");
  std::ofstream(dir / "Operator2DLevelling.chm") << "x";
  std::ofstream(dir / "Statistics.chm") << "x";
  // This file is there to be ignored: Operator.htm must stay in Help.chm although a file of its
  // name lies beside it.
  std::ofstream(dir / "Operator.chm") << "x";
  struct Case {
    const char16_t* topic;
    const char16_t* file;
  };
  // The anchor is left out when the file name is formed but stays in the address. The statistics
  // page goes to the shared Statistics.chm rather than to a file named after the page, and a page
  // without a file stays in the main one.
  for (const Case& c : {Case{u"/HTML/Operators/Operator2DLevelling.htm#Methods", u"Operator2DLevelling.chm"},
                        Case{u"/HTML/Statistics/StatisticsSummary.htm", u"Statistics.chm"},
                        Case{u"/HTML/Operators/Operator.htm", u"Help.chm"},
                        Case{u"/HTML/Document/DocumentLocking.htm", u"Help.chm"}})
    EXPECT_EQ(HelpTopicAddress(main, c.topic), folder + c.file + u"::" + c.topic) << CString(c.topic).ToUtf8();
  std::filesystem::remove_all(dir);
}

// Topics open in the help file, or in the page's own file beside it, only inside the help folder;
// without a file the user is told, and nothing is started.
TEST(HelpTopics, OpeningHandsOnlyFilesOfTheHelpFolderToTheOpener) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("help-open-" + std::to_string(getpid()));
  fs::create_directories(dir / "Help" / "English");
  std::ofstream(dir / "Help" / "English" / "Help.chm") << "x";
  std::ofstream(dir / "Help" / "English" / "Operator2DLevelling.chm") << "x";
  // The file really exists, so the cases that lead to it are refused for where it lies and not
  // because it is missing.
  std::ofstream(dir / "Outside.chm") << "x";
  // By its path alone the link lies inside the help folder; only following it shows that its
  // target is outside.
  fs::create_symlink(dir / "Outside.chm", dir / "Help" / "English" / "Linked.chm");
  const std::string english = (dir / "Help" / "English").string() + "/";
  PFN_HELP_FILE_OPENER oldOpener = QSetHelpFileOpener(&RecordHelpOpen);
  PFN_MESSAGE_BOX oldBox = SetMessageBoxHook(&RecordHelpBox);
  PFN_HELP_FILE_PATH oldPath = SetHelpFilePathSource(&HelpFile);
  // The permitted folder is the parent of English, so the files in use lie one level below it.
  QSetHelpFolder(CString::FromUtf8((dir / "Help").string().c_str()));
  struct Case {
    const char* name;
    std::string helpFile;
    const char16_t* topic;
    // The last case climbs two levels from Help/English and so reaches Outside.chm, although its
    // text begins with the permitted folder.
    std::string opened;  // empty: nothing opened, the message shown
  } cases[] = {
      {"main file", english + "Help.chm", u"/HTML/Introduction.htm", english + "Help.chm"},
      {"page file beside it", english + "Help.chm", u"/HTML/Operators/Operator2DLevelling.htm#Methods",
       english + "Operator2DLevelling.chm"},
      {"no help file", english + "Missing/Help.chm", u"/HTML/Introduction.htm", ""},
      {"outside the help folder", (dir / "Outside.chm").string(), u"/HTML/Introduction.htm", ""},
      {"a link leading outside", english + "Linked.chm", u"/HTML/Introduction.htm", ""},
      {"up and out again", english + "../../Outside.chm", u"/HTML/Introduction.htm", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_helpOpened.clear();
    g_helpBoxes.clear();
    g_helpFile = CString::FromUtf8(c.helpFile.c_str());
    EXPECT_EQ(OpenHelpTopic(c.topic), c.opened.empty() ? FALSE : TRUE);
    // The opener and the message exclude each other: a topic that opens shows no box, and a
    // refused one shows exactly one and never reaches the opener.
    EXPECT_EQ(g_helpOpened, c.opened.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.opened});
    EXPECT_EQ(g_helpBoxes.size(), c.opened.empty() ? 1u : 0u);
  }
  // The lists are cleared at the start of a round, not at its end, so the box of the last refused
  // case is still here.
  EXPECT_EQ(g_helpBoxes.at(0), CString(u"No help file is installed."));
  // Nothing at all before the folder is known; another command is refused.
  QSetHelpFolder(CString());
  // This is the file that opened in the first case; the refusal now comes from the folder alone.
  g_helpFile = CString::FromUtf8((english + "Help.chm").c_str());
  EXPECT_FALSE(OpenHelpTopic(u"/HTML/Introduction.htm"));
  HtmlHelp(nullptr, g_helpFile, 1, 0);
  // Read straight after the call, since a later system call could replace the error code.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // The hooks are global and would otherwise go on pointing into this test's recorders during
  // later tests.
  SetHelpFilePathSource(oldPath);
  SetMessageBoxHook(oldBox);
  QSetHelpFileOpener(oldOpener);
  fs::remove_all(dir);
}

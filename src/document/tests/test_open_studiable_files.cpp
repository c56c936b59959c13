// The document's studiable open dialog: the filter preset from "PreviousFilter", several files only
// when loads do not replace the first studiable, the chosen format id, extension and paths, what is
// remembered (also on cancel), and the default folder "Example Data" beside the program's folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "FormatTable.h"
#include "Preferences.h"
#include "ProfileAccess.h"
#include "StudiableOpenDialog.h"
#include "doc_fixture.h"

namespace {

using doc_test::DocumentTest;

struct Seen {
  DWORD filterIndex = 0;
  DWORD flags = 0;
  CString title, initial;
};
// The dialog hook is a plain function without a context argument, so what it sees and what it
// should answer are passed through globals.
Seen g_seen;
std::vector<CString> g_answer;  // empty: cancel
DWORD g_answerIndex = 0;        // 0: keep the preset

// Takes the place of the user in the file dialog. It copies the settings first, because the filter
// index is overwritten below and the tests want the preset. An empty answer counts as a cancel.
BOOL Answer(CFileDialog* pDlg, std::vector<CString>& files, DWORD& nFilterIndex) {
  g_seen = {pDlg->m_ofn.nFilterIndex, pDlg->m_ofn.Flags, CString(pDlg->m_ofn.lpstrTitle), CString(pDlg->m_ofn.lpstrFile)};
  if (g_answerIndex) nFilterIndex = g_answerIndex;
  pDlg->m_ofn.nFilterIndex = nFilterIndex;  // the choice stands even when the user cancels
  if (g_answer.empty()) return FALSE;
  files = g_answer;
  return TRUE;
}

class CModeWindows : public IDocumentWindows {
 public:
  BOOL replaceFirst = FALSE;
  // Only command 50239 follows the test's switch; every other command is allowed.
  BOOL IsCommandAllowed(UINT nID) override { return nID == 50239 ? replaceFirst : TRUE; }
};

class OpenStudiableFilesTest : public DocumentTest {
 protected:
  // Builds the filter from the same preferences as the dialog should use, so m_ids lists the
  // format ids in filter order. The dialog counts filters from 1, so filter n stands for m_ids[n -
  // 1].
  void SetUp() override {
    DocumentTest::SetUp();
    CFileDialog::s_pfnAnswer = &Answer;
    m_old = SetDocumentWindows(&m_windows);
    g_answer.clear();
    g_answerIndex = 0;
    CFileFormatList formats;
    FillFileFormatList(formats, FileFilterFlagsFromPrefs(GetPreferences().m_FileFiltersPrefs));
    CString filter;
    BuildOpenFilterString(formats, &filter, &m_ids);
    // The tests go as far as m_ids[3], so at least four filters are needed.
    ASSERT_GT(m_ids.size(), 3u);
  }
  // The hook is static and the window interface is a member of this fixture; left in place, they
  // would reach into later tests or point to a destroyed object.
  void TearDown() override {
    CFileDialog::s_pfnAnswer = nullptr;
    SetDocumentWindows(m_old);
    DocumentTest::TearDown();
  }
  // The format id and extension start with values that no test expects, so a result that was not
  // written shows up.
  INT_PTR Open(BOOL several, LPCTSTR initial = nullptr) {
    m_paths.RemoveAll();
    m_formatId = -7;
    m_extension = u"?";
    return m_doc->OpenStudiableFiles(nullptr, several, &m_formatId, &m_extension, &m_paths, initial);
  }
  std::string Folder() const { return (m_root / "data").string(); }

  CModeWindows m_windows;
  IDocumentWindows* m_old = nullptr;
  std::vector<int> m_ids;
  CStringArray m_paths;
  int m_formatId = 0;
  CString m_extension;
};

TEST_F(OpenStudiableFilesTest, FilterPresetFromThePreviousFormatUnlessAPathIsGiven) {
  struct Case {
    const char* name;
    bool stored;
    int storedIndex;  // 0-based entry whose id is stored
    const char16_t* initial;
    DWORD preset;
  };
  // Storing m_ids[2] must bring up filter 3. An unknown id falls back to the first filter, and so
  // does a given initial path, even though the third format is stored.
  const Case cases[] = {
      {"nothing stored: first filter", false, 0, nullptr, 1},
      {"third format stored", true, 2, nullptr, 3},
      {"an id no filter has", true, -1, nullptr, 1},
      {"initial path given", true, 2, u"/tmp/x.vlk", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every dialog here is cancelled, and a cancelled dialog still stores its filter, so each
    // later case has to write its own value first.
    if (c.stored)  // the first case runs on the fresh registry
      ShellWriteProfileInt(u"Settings\\OpenDialog", u"PreviousFilter", c.storedIndex >= 0 ? m_ids[c.storedIndex] : 99999);
    EXPECT_EQ(Open(TRUE, c.initial), IDCANCEL);
    EXPECT_EQ(g_seen.filterIndex, c.preset);
    EXPECT_EQ(g_seen.title, CString(u"Open a studiable"));
  }
}

TEST_F(OpenStudiableFilesTest, CancelStillStoresTheChosenFilterAndEmptiesThePaths) {
  // Filter 4 is the entry m_ids[3], which must come back to the caller and be stored as well.
  g_answerIndex = 4;
  EXPECT_EQ(Open(TRUE), IDCANCEL);
  EXPECT_EQ(m_paths.GetSize(), 0);
  EXPECT_EQ(m_formatId, m_ids[3]);
  EXPECT_EQ(static_cast<int>(ShellGetProfileInt(u"Settings\\OpenDialog", u"PreviousFilter", -1)), m_ids[3]);
}

TEST_F(OpenStudiableFilesTest, ChosenFilesFormatAndExtensionAndTheFolderRemembered) {
  std::filesystem::create_directories(Folder());
  const std::string a = Folder() + "/a.vlk", b = Folder() + "/b.vlk";
  // The temporary streams close at the end of their statements, so both files exist complete
  // before the dialog runs.
  std::ofstream(a) << "x";
  std::ofstream(b) << "x";
  g_answer = {CString::FromUtf8(a), CString::FromUtf8(b)};
  g_answerIndex = 3;  // the third filter: its first pattern gives the extension
  ASSERT_EQ(Open(TRUE), IDOK);
  ASSERT_EQ(m_paths.GetSize(), 2);
  EXPECT_EQ(m_paths[0], g_answer[0]);
  EXPECT_EQ(m_paths[1], g_answer[1]);
  EXPECT_EQ(m_formatId, m_ids[2]);
  EXPECT_FALSE(m_extension.IsEmpty());
  // The extension is taken from a pattern such as "*.txt", and the star must not come along.
  EXPECT_EQ(m_extension.Find(u'*'), -1);
  // Of several chosen files, the first one is the path that is remembered.
  EXPECT_EQ(ShellGetProfileString(u"Settings\\OpenDialog", u"PreviousStudiablePathOpen", u""), g_answer[0]);
  // The next dialog starts at the file opened last.
  g_answer.clear();
  // The answer is empty now, so this dialog is cancelled; it is opened only to see which path it
  // starts with.
  Open(TRUE);
  EXPECT_EQ(g_seen.initial, CString::FromUtf8(a));
}

TEST_F(OpenStudiableFilesTest, TheFirstDialogStartsAtHomeWithoutExampleDataNeverInTheProgramsFolder) {
  const char* saved = std::getenv("HOME");
  const std::string before = saved ? saved : "";
  const std::filesystem::path home = m_root / "home";
  std::filesystem::create_directories(home);
  // Points HOME to an empty folder under the test's root, so the result does not depend on the
  // real home directory.
  setenv("HOME", home.c_str(), 1);
  Open(TRUE);
  const std::string initial = g_seen.initial.ToUtf8();
  // rfind with position 0 tests for a prefix only. The added slash keeps a sibling folder whose
  // name merely begins the same way from matching.
  EXPECT_EQ(initial.rfind(home.string() + "/", 0), 0u) << initial;
  // The environment belongs to the whole process, so HOME is put back for the tests that follow.
  // The check above does not abort the test, so this line is reached even if it fails.
  setenv("HOME", before.c_str(), 1);
}

TEST_F(OpenStudiableFilesTest, SeveralFilesOnlyWhenAskedAndLoadsDoNotReplaceTheFirst) {
  struct Case {
    BOOL several, replaceFirst;
    bool multi;
  };
  // Multiple selection needs both conditions: it was asked for, and loads do not replace the first
  // studiable.
  for (const Case c : {Case{TRUE, FALSE, true}, Case{TRUE, TRUE, false}, Case{FALSE, FALSE, false}}) {
    SCOPED_TRACE(std::to_string(c.several) + std::to_string(c.replaceFirst));
    m_windows.replaceFirst = c.replaceFirst;
    Open(c.several);
    EXPECT_EQ((g_seen.flags & OFN_ALLOWMULTISELECT) != 0, c.multi);
    EXPECT_NE(g_seen.flags & OFN_HIDEREADONLY, 0u);
  }
}

TEST(StudiableOpenHelpers, DefaultFolderAndFilterExtensions) {
  struct Folder {
    const char16_t* program;
    const char16_t* expected;
  };
  // The last folder of the program path is dropped along with its trailing separators, one or two
  // of them, and the example folder is appended with backslashes whichever separator the path
  // used.
  for (const Folder f : {Folder{u"/opt/quorlands/bin/", u"/opt/quorlands\\Example Data\\"},
                         Folder{u"C:\\Q\\Bin\\\\", u"C:\\Q\\Example Data\\"}}) {
    EXPECT_EQ(GetDefaultStudiableFolder(f.program), CString(f.expected));
  }
  const CString filter(u"Own|*.vlk;*.pro|Text|*.txt|All|*.*|");
  struct Ext {
    DWORD index;
    const char16_t* expected;
  };
  // The index counts description and pattern pairs from 1. Entry 1 gives "vlk", the first of its
  // two patterns, and entry 3 gives "*" from "*.*". Indexes 0 and 4 lie outside the three entries
  // and return the fallback.
  for (const Ext e : {Ext{0, u"def"}, Ext{1, u"vlk"}, Ext{2, u"txt"}, Ext{3, u"*"}, Ext{4, u"def"}})
    EXPECT_EQ(GetFilterEntryExtension(filter, e.index, u"def"), CString(e.expected)) << e.index;
}

}  // namespace

// The explorers' file rules: which files a filter lists, the renames they allow and refuse, and the
// form of files dragged out.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "ExplorerFiles.h"

namespace {

// Checks folder listing, renaming and URI building, the first two against real files. Each fixture
// test gets a fresh temporary directory in m_dir, which Make fills and TearDown removes with its
// contents. Names joins a listing into one string, so that content and order are compared
// together. The URI test needs no disk and stands outside the fixture.
class ExplorerFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the six X's, so the template has to be a writable string,
    // and tmpl is a usable path only after the call.
    std::string tmpl = (std::filesystem::temp_directory_path() / "qexplorer-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    m_dir = tmpl;
  }
  void TearDown() override { std::filesystem::remove_all(m_dir); }
  CString Make(const char* name, const char* text = "x") {
    std::ofstream(m_dir / name) << text;
    return CString::FromUtf8((m_dir / name).string());
  }
  std::string Names(const std::vector<CString>& paths) const {
    std::string s;
    for (const CString& p : paths) s += std::filesystem::path(p.ToUtf8()).filename().string() + " ";
    return s;
  }
  std::filesystem::path m_dir;
};

}  // namespace

TEST_F(ExplorerFilesTest, FilterListsMatchingFilesCaseAsideAndAllForDotStar) {
  Make("a.vlk");
  Make("B.VLK");
  Make("notes.txt");
  Make("noext");
  // A directory whose name matches *.vlk: it is in none of the expected lists, so a listing has to
  // leave folders out.
  std::filesystem::create_directory(m_dir / "folder.vlk");
  const CString folder = CString::FromUtf8(m_dir.string());
  struct Case {
    const char16_t* patterns;
    const char* listed;
  };
  // The order counts too: B.VLK comes before a.vlk, as capitals do in character code order. An
  // empty listing gives "".
  for (const Case c : {Case{u"*.vlk", "B.VLK a.vlk "}, Case{u"*.txt;*.vlk", "B.VLK a.vlk notes.txt "},
                       Case{u"*.*", "B.VLK a.vlk noext notes.txt "}, Case{u"*.pro", ""}})
    EXPECT_EQ(Names(ExplorerListFolder(folder, ExplorerFilterExtensions(c.patterns))), c.listed) << CString(c.patterns).ToUtf8();
  EXPECT_TRUE(ExplorerListFolder(folder + u"/missing", ExplorerFilterExtensions(u"*.*")).empty());
}

TEST_F(ExplorerFilesTest, RenameTakesOneNewNameInTheSameFolderAndNeverOverwrites) {
  const CString a = Make("a.vlk", "mine");
  Make("b.vlk", "other");
  std::filesystem::create_directory(m_dir / "sub");
  struct Case {
    const char16_t* name;
    BOOL done;
  };
  for (const Case c : {Case{u"a/b", FALSE}, Case{u"..\\x", FALSE}, Case{u"..", FALSE}, Case{u".", FALSE},
                       Case{u"", FALSE}, Case{u"b.vlk", FALSE}, Case{u"sub", FALSE}, Case{u"a.vlk", FALSE}}) {
    CString to;
    EXPECT_EQ(ExplorerRenameFile(a, c.name, &to), c.done) << CString(c.name).ToUtf8();
    EXPECT_TRUE(std::filesystem::exists(m_dir / "a.vlk")) << CString(c.name).ToUtf8();
  }
  std::ifstream other(m_dir / "b.vlk");
  std::string text;
  other >> text;
  EXPECT_EQ(text, "other");

  CString to;
  ASSERT_TRUE(ExplorerRenameFile(a, u"renamed.vlk", &to));
  EXPECT_EQ(to, CString::FromUtf8((m_dir / "renamed.vlk").string()));
  EXPECT_FALSE(std::filesystem::exists(m_dir / "a.vlk"));
  EXPECT_TRUE(std::filesystem::exists(m_dir / "renamed.vlk"));
}

TEST(ExplorerUris, FilesTravelAsEscapedFileUris) {
  // In UTF-8 é is two bytes, each escaped by itself: %C3%A9. The last URI ends in CR LF as well.
  EXPECT_EQ(std::string(ExplorerUriList({u"/tmp/a b/é.vlk", u"/x/100%.vlk"}).GetString()),
            "file:///tmp/a%20b/%C3%A9.vlk\r\nfile:///x/100%25.vlk\r\n");
}

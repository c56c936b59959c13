// Command lines built to hurt: a line of a megabyte, a keyword with ten thousand arguments, a
// template that is no document, a data file of another kind, a FIFO where a file is named. Each
// ends with a clear error status, at once, and leaves no file behind but the status.
#include <sys/stat.h>

#include <set>

#include "keyword_fixture.h"

using namespace keyword_commands_test;

namespace {

std::set<std::string> FilesIn(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(folder)) names.insert(e.path().string());
  return names;
}

TEST_F(KeywordTest, HostileCommandLinesFailClearlyAndWriteNothing) {
  std::ofstream(m_dir / "data" / "notes.qrl") << "this is no document\n";
  std::ofstream(m_dir / "data" / "notes.vlk") << "nor a surface\n";
  ASSERT_EQ(::mkfifo((m_dir / "data" / "pipe.qrl").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((m_dir / "data" / "pipe.vlk").c_str(), 0600), 0);
  CString many = u"SET_MICROROUGHNESS";
  for (int i = 0; i < 10000; ++i) many += u" 1";
  const std::string megabyte(1 << 20, 'x');
  struct Case {
    const char* what;
    CString line;
  } cases[] = {
      {"a line of a megabyte", u"LOAD_STUDIABLE \"" + CString::FromUtf8(megabyte) + u"\""},
      {"a keyword of a megabyte", CString::FromUtf8(megabyte)},
      {"ten thousand arguments", many},
      {"a template that is no document", u"APPLY_TEMPLATE \"" + Data("notes.qrl") + u"\""},
      {"a data file of another kind", u"LOAD_STUDIABLE \"" + Data("notes.vlk") + u"\""},
      {"a FIFO as a document", u"LOAD_DOCUMENT \"" + Data("pipe.qrl") + u"\""},
      {"a FIFO as a template", u"APPLY_TEMPLATE \"" + Data("pipe.qrl") + u"\""},
      {"a FIFO as a studiable", u"LOAD_STUDIABLE \"" + Data("pipe.vlk") + u"\""},
  };
  for (const Case& c : cases) {
    const std::set<std::string> before = FilesIn(m_dir / "data");
    EXPECT_FALSE(Run({u"MESSAGES OFF", u"STOP_ON_ERROR", c.line})) << c.what;
    EXPECT_EQ(Status().rfind("LOG_FILE_ERROR (", 0), 0u) << c.what << ": " << Status().substr(0, 200);
    EXPECT_EQ(FilesIn(m_dir / "data"), before) << c.what;
  }
}

}  // namespace

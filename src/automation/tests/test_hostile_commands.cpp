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

// Lines read from a command file whose names hold a control character: the system would cut a name
// at a NUL (victim.qrl<NUL>.tmp saved as victim.qrl) and other programs take the others for line
// ends. Each line is refused with a message naming it; the documents of the names stay as they were.
TEST_F(KeywordTest, LinesHoldingControlCharactersAreNotRun) {
  const std::string dir = (m_dir / "data").string();
  const std::string kept = "a document saved before\n";
  std::ofstream(m_dir / "data" / "victim.qrl") << kept;
  std::ofstream(m_dir / "data" / "v\xC3\xAF" "ctim.qrl") << kept;  // the Latin-1 line's name
  const struct {
    const char* what;
    std::string line;
    unsigned control;
  } cases[] = {
      {"a NUL in a UTF-8 line", "SAVE_DOCUMENT " + dir + std::string("/victim.qrl\0.tmp", 16), 0},
      {"a NUL in a Latin-1 line", "SAVE_DOCUMENT " + dir + std::string("/v\xEF" "ctim.qrl\0.tmp", 16), 0},
      {"an escape", "SAVE_DOCUMENT " + dir + "/victim.qrl\x1B[2K.tmp", 0x1B},
      {"a carriage return inside", "SAVE_DOCUMENT " + dir + "/victim.qrl\r.tmp", 0x0D},
      {"a next-line control", "SAVE_DOCUMENT " + dir + "/victim.qrl\xC2\x85.tmp", 0x85},
      {"a line separator", "SAVE_DOCUMENT " + dir + "/victim.qrl\xE2\x80\xA8.tmp", 0x2028},
      {"a delete", "SAVE_DOCUMENT " + dir + "/victim.qrl\x7F.tmp", 0x7F},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path file = m_dir / "commands.log";
    std::ofstream(file, std::ios::binary) << "MESSAGES OFF\n" << c.line << "\n";
    CStringList lines;
    ASSERT_TRUE(ReadCommandFile(lines, CString::FromUtf8(file.string())));
    ASSERT_EQ(lines.GetCount(), 2);
    CLogFileActions actions;
    actions.RunCommands(lines, &m_interval, m_doc.get());
    EXPECT_EQ(Read(m_dir / "data" / "victim.qrl"), kept);
    EXPECT_EQ(Read(m_dir / "data" / "v\xC3\xAF" "ctim.qrl"), kept);
    EXPECT_FALSE(fs::exists(m_dir / "data" / "victim.qrl.tmp"));
    char said[128];
    std::snprintf(said, sizeof said, "The line 2 of the command file holds the control character U+%04X", c.control);
    EXPECT_EQ(Status().rfind("LOG_FILE_ERROR (", 0), 0u) << Status();
    EXPECT_NE(Status().find("\nERROR_MESSAGE : \"" + std::string(said)), std::string::npos) << Status();
  }
  // a text block's lines keep their line feeds and tabs: the block runs
  std::ofstream(m_dir / "commands.log", std::ios::binary) << "TEXT_BEGIN 1\nfirst\tline\nsecond\nTEXT_END\n";
  CStringList lines;
  ASSERT_TRUE(ReadCommandFile(lines, CString::FromUtf8((m_dir / "commands.log").string())));
  const size_t before = Log().size();
  CLogFileActions actions;
  actions.RunCommands(lines, &m_interval, m_doc.get());
  EXPECT_EQ(Log().find("holds the control character", before), std::string::npos) << Log().substr(before);
}

}  // namespace

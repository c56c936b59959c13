// The command file and its status file on their own: what the reader refuses, how the status lines
// write names and messages, and both while other processes change or remove the files. Run again
// over the command-file code compiled with the sanitizers.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "CommandFile.h"
#include "SpyLog.h"

namespace command_file_test {
namespace {

namespace fs = std::filesystem;

constexpr size_t kBound = 16u << 20;

// The system's temporary folder as the binary found it: other tests point TMPDIR elsewhere.
const fs::path& TempBase() {
  static const fs::path base = fs::temp_directory_path();
  return base;
}
const fs::path& g_tempBase = TempBase();

class CommandFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = TempBase() / ("q_command_file_" + std::to_string(getpid()));
    fs::remove_all(m_dir);
    fs::create_directories(m_dir);
    fs::permissions(m_dir, fs::perms::owner_all, fs::perm_options::replace);
    m_before = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
    setenv("TMPDIR", m_dir.c_str(), 1);
  }
  void TearDown() override {
    if (m_before.empty())
      unsetenv("TMPDIR");
    else
      setenv("TMPDIR", m_before.c_str(), 1);
    fs::remove_all(m_dir);
  }
  static std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static std::string Log() { return Read(GetSpyLogPath().ToUtf8()); }
  fs::path m_dir;
  std::string m_before;
};

// Comment lines up to nBytes in all, the last of them a command whose argument a cut would shorten.
std::string FileOf(size_t nBytes) {
  const std::string last = "SAVE_DOCUMENT /data/victim.qrl.tmp\n";
  std::string text;
  text.reserve(nBytes);
  while (text.size() + last.size() + 25 <= nBytes) text += "COMMENT padding\n";  // leaves 9 to 24 bytes
  text += "COMMENT " + std::string(nBytes - text.size() - last.size() - 9, 'x') + "\n";
  return text + last;
}

// What stands at the reader's path, the reason it is refused for (empty: read whole), and the last
// line read.
TEST_F(CommandFileTest, HostileFilesAreRefusedWholeByName) {
  const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
  struct Case {
    const char* what;
    std::function<fs::path(const fs::path&)> make;
    std::string reason;
  } cases[] = {
      {"a FIFO", [](const fs::path& p) { ::mkfifo(p.c_str(), 0600); return p; }, "not a regular file"},
      {"a socket",
       [s](const fs::path& p) {
         // bound by its name in its folder: a socket's path is short
         const fs::path before = fs::current_path();
         fs::current_path(p.parent_path());
         sockaddr_un addr{};
         addr.sun_family = AF_UNIX;
         std::strncpy(addr.sun_path, p.filename().c_str(), sizeof addr.sun_path - 1);
         EXPECT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
         fs::current_path(before);
         return p;
       },
       "not a regular file"},
      {"a device", [](const fs::path&) { return fs::path("/dev/zero"); }, "not a regular file"},
      {"a folder", [](const fs::path& p) { fs::create_directory(p); return p; }, "not a regular file"},
      {"a link", [](const fs::path& p) {
         std::ofstream(p.string() + ".target") << "COMMENT\n";
         fs::create_symlink(p.string() + ".target", p);
         return p;
       }, std::strerror(ELOOP)},
      {"at its bound", [](const fs::path& p) { std::ofstream(p, std::ios::binary) << FileOf(kBound); return p; }, ""},
      {"one byte past its bound, its last line across the bound",
       [](const fs::path& p) { std::ofstream(p, std::ios::binary) << FileOf(kBound + 1); return p; },
       "larger than 16777216 bytes"},
      {"a sparse GiB without a line feed",
       [](const fs::path& p) {
         std::ofstream(p, std::ios::binary) << "SAVE_DOCUMENT /data/victim.qrl.tmp";
         fs::resize_file(p, 1ull << 30);
         return p;
       },
       "larger than 16777216 bytes"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path path = c.make(m_dir / ("case" + std::to_string(n++) + ".log"));
    const CString name = CString::FromUtf8(path.string());
    CStringList lines;
    CString why;
    const BOOL read = ReadCommandFile(lines, name, &why);
    if (c.reason.empty()) {
      ASSERT_TRUE(read) << why.ToUtf8();
      EXPECT_TRUE(why.IsEmpty());
      ASSERT_FALSE(lines.IsEmpty());
      EXPECT_EQ(lines.GetTail().ToUtf8(), "SAVE_DOCUMENT /data/victim.qrl.tmp");
      continue;
    }
    EXPECT_FALSE(read);
    EXPECT_TRUE(lines.IsEmpty());  // nothing of it is taken
    const std::string said = "unable to parse command file " + path.string() + " (" + c.reason + ")";
    EXPECT_EQ(why.ToUtf8(), said);
    EXPECT_NE(Log().find("ERROR: " + said), std::string::npos) << Log();
  }
  ::close(s);
}

// Names and messages as the README writes them: backslash, quote, line feed, carriage return and tab
// as C escapes, any other control character as a backslash and three octal digits, the rest as it is.
std::string Reference(const std::string& utf8) {
  std::string out;
  for (const unsigned char c : utf8) {
    if (c == '\\' || c == '"') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7F) {
      out += '\\';
      out += static_cast<char>('0' + (c >> 6));
      out += static_cast<char>('0' + ((c >> 3) & 7));
      out += static_cast<char>('0' + (c & 7));
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// The status file a controlling program reads holds one line per message whatever the message holds
// (a data file named "b<LF>LOG_FILE_OK (forged)<LF>c.sdf" forged a success line).
TEST_F(CommandFileTest, StatusLinesEscapeNamesAndMessagesAsTheHeadlessOutput) {
  const std::string messages[] = {
      "plain message",
      "Error loading b\nLOG_FILE_OK (forged)\nc.sdf",
      "a \"quoted\" C:\\path\\name",
      "cr\rtab\tbell\a escape\x1B delete\x7F nul-free",
      "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
  };
  CStringArray array;
  for (const std::string& m : messages) array.Add(CString::FromUtf8(m));
  ASSERT_TRUE(WriteCommandStatusFile(FALSE, &array));
  const std::string status = Read(m_dir / "murelith.log");
  std::vector<std::string> lines;
  for (size_t from = 0, end; (end = status.find('\n', from)) != std::string::npos; from = end + 1)
    lines.push_back(status.substr(from, end - from));
  ASSERT_EQ(lines.size(), 1 + std::size(messages)) << status;
  EXPECT_EQ(lines[0].rfind("LOG_FILE_ERROR (", 0), 0u);
  for (size_t i = 0; i < std::size(messages); ++i) {
    EXPECT_EQ(lines[i + 1], "ERROR_MESSAGE : \"" + Reference(messages[i]) + "\"") << i;
    EXPECT_EQ(EscapeOutputText(messages[i]), Reference(messages[i])) << i;
  }
}

// The polled command file while a controller writes, replaces and removes command files and the
// program takes them (renamed aside, read, removed) and answers: every file read is one the
// controller wrote whole, every answer is whole lines, and a file past the bound is never taken in
// part. A short sweep here, Q_TEST_BUDGET times longer by hand.
TEST_F(CommandFileTest, PolledFilesChangingOrVanishingSweep) {
  const char* budget = std::getenv("Q_TEST_BUDGET");
  const int rounds = 200 * std::max(1, budget ? std::atoi(budget) : 1);
  const fs::path command = GetCommandFilePath().ToUtf8();
  const fs::path big = m_dir / "big.prepared", fifo = m_dir / "fifo.prepared";
  std::atomic<bool> done{false};
  std::atomic<int> changes{0};
  std::thread controller([&] {
    std::mt19937 r(179);
    for (int k = 0; !done; ++k, ++changes) {
      std::error_code ec;
      switch (r() % 6) {
        case 0:
        case 1: {
          CStringList lines;
          for (unsigned n = 1 + r() % 8; n > 0; --n) {
            CString line;
            line.Format(u"COMMENT %d %u END", k, n);
            lines.AddTail(line);
          }
          WriteCommandFileLines(lines, r() % 2);
          break;
        }
        case 2:
          fs::remove(command, ec);
          break;
        case 3: {
          // a file past the bound put in place whole
          std::ofstream(big, std::ios::binary) << "COMMENT " << k << " 1 END\n";
          fs::resize_file(big, kBound + 1 + r() % 4096, ec);
          fs::rename(big, command, ec);
          break;
        }
        case 4:
          if (::mkfifo(fifo.c_str(), 0600) == 0) fs::rename(fifo, command, ec);
          break;
        default: {
          // the status file read as a controller reads it: whole lines only
          const std::string status = Read(m_dir / "murelith.log");
          if (!status.empty()) {
            EXPECT_EQ(status.back(), '\n');
            EXPECT_TRUE(status.rfind("LOG_FILE_", 0) == 0) << status.substr(0, 80);
          }
          break;
        }
      }
      std::this_thread::yield();
    }
  });
  std::mt19937 r(178);
  const CString reading = CString::FromUtf8(command.string() + ".ToRead");
  for (int round = 0, seen = 0; round < rounds; ++round) {
    // each round after a change of the controller's, however busy the machine
    while (changes == seen) std::this_thread::yield();
    seen = changes;
    if (std::rename(command.c_str(), (command.string() + ".ToRead").c_str()) != 0) continue;
    CStringList lines;
    CString why;
    const BOOL read = ReadCommandFile(lines, reading, &why);
    ::unlink((command.string() + ".ToRead").c_str());
    CStringArray messages;
    if (!read) {
      EXPECT_TRUE(lines.IsEmpty());
      messages.Add(why);
    }
    for (POSITION pos = lines.GetHeadPosition(); pos;) {
      const std::string line = lines.GetNext(pos).ToUtf8();
      EXPECT_EQ(line.rfind("COMMENT ", 0), 0u) << line;
      EXPECT_EQ(line.size() - line.rfind(" END"), 4u) << line;
    }
    // an answer with names and messages as hostile as a data file's name
    messages.Add(CString::FromUtf8("b\nLOG_FILE_OK (forged)\nc" + std::to_string(r() % 100) + ".sdf"));
    WriteCommandStatusFile(read, &messages);
  }
  done = true;
  controller.join();
}

}  // namespace
}  // namespace command_file_test

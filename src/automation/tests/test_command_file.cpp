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
#include "FileSystem.h"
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
      {"its last line without a line feed, as a controller still writes it",
       [](const fs::path& p) { std::ofstream(p, std::ios::binary) << "COMMENT first\nSAVE_DOCUMENT /data/victim.qrl"; return p; },
       "its last line has no line feed: the file is not whole"},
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

// The length of the UTF-8 sequence at s[i] that stands for one character, 0 when none: the lead
// byte's pattern gives the length, and the bytes must be the one shortest form of a scalar value
// (its value re-encoded gives the same bytes back).
size_t ReferenceSequenceAt(const std::string& s, size_t i) {
  const auto c = static_cast<unsigned char>(s[i]);
  const size_t len = c < 0x80 ? 1 : c >> 5 == 6 ? 2 : c >> 4 == 14 ? 3 : c >> 3 == 30 ? 4 : 0;
  if (len == 0 || i + len > s.size()) return 0;
  unsigned long cp = len == 1 ? c : c & (0x7F >> len);
  for (size_t k = 1; k < len; ++k) cp = cp << 6 | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  std::string canonical;
  if (cp < 0x80) {
    canonical += static_cast<char>(cp);
  } else {
    const size_t n = cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
    canonical += static_cast<char>((0xF00u >> n) | (cp >> 6 * (n - 1)));
    for (size_t k = n - 1; k > 0; --k) canonical += static_cast<char>(0x80 | ((cp >> 6 * (k - 1)) & 0x3F));
  }
  return s.compare(i, len, canonical) == 0 ? len : 0;
}

char32_t ReferenceValueAt(const std::string& s, size_t i, size_t len) {
  const auto c = static_cast<unsigned char>(s[i]);
  char32_t cp = len == 1 ? c : c & (0x7F >> len);
  for (size_t k = 1; k < len; ++k) cp = cp << 6 | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  return cp;
}

// Names and messages as the README writes them: backslash, quote, line feed, carriage return and tab
// as C escapes; every byte of any other control character (C1 ones and the line and paragraph
// separators included) and every byte that is no UTF-8 a backslash and three octal digits; the
// rest as it is.
std::string Reference(const std::string& bytes) {
  std::string out;
  const auto octal = [&out](unsigned char c) {
    out += '\\';
    out += static_cast<char>('0' + (c >> 6));
    out += static_cast<char>('0' + ((c >> 3) & 7));
    out += static_cast<char>('0' + (c & 7));
  };
  for (size_t i = 0; i < bytes.size();) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    const size_t len = ReferenceSequenceAt(bytes, i);
    if (len == 0) {
      octal(c);
      ++i;
      continue;
    }
    const char32_t cp = ReferenceValueAt(bytes, i, len);
    if (c == '\\' || c == '"') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029) {
      for (size_t k = 0; k < len; ++k) octal(static_cast<unsigned char>(bytes[i + k]));
    } else {
      out.append(bytes, i, len);
    }
    i += len;
  }
  return out;
}

// Byte strings that a lenient decoder takes for other characters (an overlong quote or line feed), or
// that are no characters at all, beside the ones that are. Each through the decoder of command lines
// (UTF-8 when it all is, else Windows-1252, every byte kept), the escape of printed names, and the
// status file the desktop writes for a name of those bytes: the escape of the headless output, so
// that two such names never print the same line.
TEST_F(CommandFileTest, HostileBytesDecodeAndPrintByTheStrictForm) {
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"an overlong quote", "\xC0\xA2"},
      {"an overlong line feed", "\xC0\x8A"},
      {"an overlong backslash", "\xC1\x9C"},
      {"an overlong slash in three bytes", "\xE0\x80\xAF"},
      {"an overlong quote in four bytes", "\xF0\x80\x80\xA2"},
      {"a surrogate half", "\xED\xA0\x80"},
      {"above U+10FFFF", "\xF4\x90\x80\x80"},
      {"a five-byte lead", "\xF8\x88\x80\x80\x80"},
      {"a lead byte above F4", "\xF5\x80\x80"},
      {"a sequence cut short", "\xE2\x82x"},
      {"a sequence cut by the end", "\xE2\x82"},
      {"a stray continuation byte", "\x80"},
      {"a next-line control", "\xC2\x85"},
      {"a line separator", "\xE2\x80\xA8"},
      {"a Latin-1 letter", "caf\xE9"},
      {"a NUL in Latin-1 text", std::string("v\xEF" "ctim.qrl\0.tmp", 15)},
      {"a NUL in UTF-8 text", std::string("victim.qrl\0.tmp", 15)},
      {"characters of every length", "\x41\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"the last of every length", "\x7F\xDF\xBF\xEF\xBF\xBF\xF4\x8F\xBF\xBF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = "/data/na" + c.bytes + "me.sdf";
    bool utf8 = true;
    for (size_t i = 0, len; i < name.size() && utf8; i += len) utf8 = (len = ReferenceSequenceAt(name, i)) > 0;
    CString decoded;
    if (utf8) {
      decoded = CString::FromUtf8(name);
    } else {
      for (const char b : name) decoded += CString(CStringA(&b, 1));
    }
    const CString line = DecodeCommandLine(name);
    EXPECT_EQ(line.GetLength(), decoded.GetLength());
    EXPECT_EQ(line.ToUtf8(), decoded.ToUtf8());

    EXPECT_EQ(EscapeOutputText(name), Reference(name));
    // a name that the file system gave, held with its bytes that are no text
    const CString held = QPathFromNative(name);
    EXPECT_EQ(EscapeOutputText(held), Reference(name));
    CStringArray messages;
    messages.Add(held);
    ASSERT_TRUE(WriteCommandStatusFile(FALSE, &messages));
    const std::string status = Read(m_dir / "murelith.log");
    const size_t second = status.find('\n') + 1;
    EXPECT_EQ(status.substr(second), "ERROR_MESSAGE : \"" + Reference(name) + "\"\n");
  }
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

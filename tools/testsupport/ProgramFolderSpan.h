// The places the program reads beside itself (its own folder and the folders next to it: report
// templates, add-on menus, the mini-macros it ships, the reports it writes there) are one for every test
// binary of the build: the plain binary and its sanitized copy, or the shards of one binary, run at once.
// A test that puts something there does its whole write-use-remove span through one QProgramFolderSpan:
// while it lives the process holds a lock on a file in the program folder, alone, or shared for a test
// whose checks only read what such files fill, so no binary sees another's files; whatever it made goes
// when it goes. What it makes is listed in the lock file before it is made, so a holder that never reached
// its end (a crash, a time-out's kill, a child that left by _Exit) leaves a list that the next holder
// clears before its own span starts.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

class QProgramFolderSpan {
 public:
  enum Mode { kAlone, kShared };

  explicit QProgramFolderSpan(Mode mode = kAlone) : m_mode(mode), m_owner(::getpid()) {
    if (Held()) throw std::logic_error("one program folder span at a time in a process");
    m_fd = ::open((ProgramFolder() / kLockName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_fd < 0) throw std::system_error(errno, std::generic_category(), "program folder lock");
    Lock(LOCK_EX);
    ClearListed();
    // Taken alone first so that what a dead holder left is cleared before anyone reads; a shared span then
    // lets the other readers in.
    if (m_mode == kShared) Lock(LOCK_SH);
    Held() = true;
  }

  ~QProgramFolderSpan() {
    if (::getpid() != m_owner) return;  // a forked child's copy: the span is its parent's
    try {
      if (m_mode == kAlone) ClearListed();
    } catch (const std::exception&) {
      // the list stays for the next holder to clear
    }
    ::close(m_fd);  // releases the lock
    Held() = false;
  }

  QProgramFolderSpan(const QProgramFolderSpan&) = delete;
  QProgramFolderSpan& operator=(const QProgramFolderSpan&) = delete;

  // The folder of the running binary: the build puts the program and the test binaries in one folder.
  static std::filesystem::path ProgramFolder() {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) throw std::system_error(ec, "the program folder");
    return exe.parent_path();
  }

  // The file with the text (and the folders it needs); it goes with the span.
  std::filesystem::path Write(const std::filesystem::path& file, const std::string& text) {
    Claim(file);
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) throw std::runtime_error("cannot write " + file.string());
    return file;
  }

  // A folder (and its missing parents); it goes with the span, with all it holds then.
  std::filesystem::path MakeFolder(const std::filesystem::path& folder) {
    Claim(folder);
    std::filesystem::create_directories(folder);
    return folder;
  }

  // Something the code under test will make there: it goes with the span too.
  std::filesystem::path Claim(const std::filesystem::path& path) {
    if (m_mode != kAlone) throw std::logic_error("a shared program folder span only reads");
    List(TopMissing(Checked(path)));
    return path;
  }

  // Takes something away within the span.
  void Remove(const std::filesystem::path& path) {
    Claim(path);
    std::filesystem::remove_all(path);
  }

 private:
  static constexpr const char* kLockName = ".program-folder-span.lock";

  static bool& Held() {
    static bool held = false;
    return held;
  }

  void Lock(int how) {
    while (::flock(m_fd, how) != 0)
      if (errno != EINTR) throw std::system_error(errno, std::generic_category(), "program folder lock");
  }

  // Only the program folder and the folders beside it, never either of those two themselves.
  static std::filesystem::path Checked(const std::filesystem::path& path) {
    const std::filesystem::path normal = path.lexically_normal();
    const std::filesystem::path area = ProgramFolder().parent_path();
    const std::filesystem::path inside = normal.lexically_relative(area);
    if (!normal.is_absolute() || inside.empty() || *inside.begin() == ".." || inside == "." ||
        normal == ProgramFolder())
      throw std::invalid_argument(path.string() + " is not a place beside the program");
    return normal;
  }

  // The uppermost folder of the path that is not there yet (the path itself when its folder is).
  static std::filesystem::path TopMissing(const std::filesystem::path& path) {
    std::filesystem::path top = path;
    std::error_code ec;
    for (std::filesystem::path up = path.parent_path(); !std::filesystem::exists(up, ec) && up != up.parent_path();
         up = up.parent_path())
      top = up;
    return top;
  }

  void List(const std::filesystem::path& path) {
    const std::string line = path.string() + "\n";
    if (::lseek(m_fd, 0, SEEK_END) < 0 || ::write(m_fd, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
      throw std::system_error(errno, std::generic_category(), "program folder lock");
  }

  void ClearListed() {
    std::string text;
    char buf[4096];
    ::lseek(m_fd, 0, SEEK_SET);
    for (ssize_t n; (n = ::read(m_fd, buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
    std::vector<std::filesystem::path> listed;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
      if (!line.empty()) listed.emplace_back(line);
    for (auto it = listed.rbegin(); it != listed.rend(); ++it) {
      std::error_code ec;
      try {
        std::filesystem::remove_all(Checked(*it), ec);
      } catch (const std::invalid_argument&) {
        // a line no span wrote: left where it is
      }
    }
    if (::ftruncate(m_fd, 0) != 0) throw std::system_error(errno, std::generic_category(), "program folder lock");
  }

  Mode m_mode;
  pid_t m_owner;
  int m_fd = -1;
};

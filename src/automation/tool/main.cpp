// quorlands-command: hands a list of command lines to the running program of the same user and
// prints its answer.
//
//   quorlands-command [--timeout SECONDS] [FILE]
//
// The lines come from FILE, or from standard input when FILE is "-" or missing. They are written as
// the program's command file in its private temporary folder (whole, under a temporary name renamed
// into place); the client waits until the program has taken the file, then for the status file, and
// prints it. Exit code: 0 LOG_FILE_OK, 1 LOG_FILE_ERROR, 2 no answer (time-out, nothing to send, a
// file that cannot be read or written); lines the program did not take in time are withdrawn.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <thread>

#include "CommandFile.h"
#include "FileSystem.h"
#include "RegularFile.h"

namespace {

constexpr int kExitOk = 0, kExitError = 1, kExitNoAnswer = 2;
constexpr auto kPollStep = std::chrono::milliseconds(50);
// The program's answer is one status line and its messages.
constexpr size_t kMaxStatusBytes = 1 << 20;

using Clock = std::chrono::steady_clock;

bool Exists(const CString& path) {
  struct stat st {};
  return ::lstat(path.ToUtf8().c_str(), &st) == 0;
}

int Usage(const char* why) {
  if (why) std::fprintf(stderr, "quorlands-command: %s\n", why);
  std::fprintf(stderr,
               "usage: quorlands-command [--timeout SECONDS] [FILE]\n"
               "  Sends the command lines of FILE (standard input when FILE is - or missing) to the running\n"
               "  program and prints its answer. Exit code 0 LOG_FILE_OK, 1 LOG_FILE_ERROR, 2 no answer.\n");
  return kExitNoAnswer;
}

// Waits until pred() holds or the deadline passes.
template <class Pred>
bool WaitFor(Pred pred, Clock::time_point deadline) {
  for (;;) {
    if (pred()) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kPollStep);
  }
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 60;
  std::string input = "-";
  bool bHaveInput = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "-h" || arg == "--help") return Usage(nullptr);
    if (arg == "--timeout" || arg.rfind("--timeout=", 0) == 0) {
      std::string value;
      if (arg == "--timeout") {
        if (++i >= argc) return Usage("--timeout needs a number of seconds");
        value = argv[i];
      } else {
        value = arg.substr(10);
      }
      char* end = nullptr;
      seconds = std::strtod(value.c_str(), &end);
      if (value.empty() || *end || !(seconds >= 0) || seconds > 86400.0 * 365)
        return Usage("--timeout needs a number of seconds");
      continue;
    }
    if (bHaveInput || (arg.size() > 1 && arg[0] == '-')) return Usage(("unexpected argument " + arg).c_str());
    input = arg;
    bHaveInput = true;
  }

  std::string bytes;
  if (input == "-") {
    bytes.assign(std::istreambuf_iterator<char>(std::cin), {});
  } else {
    std::ifstream in(input, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "quorlands-command: cannot read %s: %s\n", input.c_str(), std::strerror(errno));
      return kExitNoAnswer;
    }
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  CStringList lines;
  size_t from = 0;
  while (from < bytes.size()) {
    size_t end = bytes.find('\n', from);
    if (end == std::string::npos) end = bytes.size();
    std::string line = bytes.substr(from, end - from);
    from = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.AddTail(DecodeCommandLine(line));
  }
  bool bAnyCommand = false;
  for (POSITION pos = lines.GetHeadPosition(); pos;) bAnyCommand |= !lines.GetNext(pos).IsEmpty();
  // The program answers no file without a command: there would be nothing to wait for.
  if (!bAnyCommand) return Usage("no command to send");

  if (QGetTempFolder().IsEmpty()) {
    std::fprintf(stderr, "quorlands-command: the private temporary folder cannot be used\n");
    return kExitNoAnswer;
  }
  const CString command = GetCommandFilePath();
  const CString status = GetCommandStatusFilePath();
  const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));

  // A command file that still waits is the program's to take first; it is never overwritten.
  bool bWritten = false;
  WaitFor([&] {
    if (Exists(command)) return false;
    bWritten = WriteCommandFileLines(lines, FALSE);
    return bWritten || GetLastError() != ERROR_FILE_EXISTS;
  }, deadline);
  if (!bWritten) {
    if (Exists(command))
      std::fprintf(stderr, "quorlands-command: another command file still waits for the program\n");
    else
      std::fprintf(stderr, "quorlands-command: cannot write %s\n", command.ToUtf8().c_str());
    return kExitNoAnswer;
  }
  struct stat written {};
  ::lstat(command.ToUtf8().c_str(), &written);
  // The program removes the previous answer before it takes the file over, so once the file is gone
  // the next status is the answer to these lines.
  if (!WaitFor([&] { return !Exists(command); }, deadline)) {
    // Lines given up on are not left to run later, unseen.
    struct stat now {};
    if (::lstat(command.ToUtf8().c_str(), &now) == 0 && now.st_ino == written.st_ino && now.st_dev == written.st_dev)
      ::unlink(command.ToUtf8().c_str());
    std::fprintf(stderr, "quorlands-command: the program did not take the command file\n");
    return kExitNoAnswer;
  }
  if (!WaitFor([&] { return Exists(status); }, deadline)) {
    std::fprintf(stderr, "quorlands-command: the program did not answer\n");
    return kExitNoAnswer;
  }
  // Never blocks: a FIFO or a folder put at the answer's name is refused at once.
  std::string answer;
  CString error;
  if (!QReadRegularFile(status, answer, error, kMaxStatusBytes, true)) {
    std::fprintf(stderr, "quorlands-command: %s\n", error.ToUtf8().c_str());
    return kExitNoAnswer;
  }
  std::fwrite(answer.data(), 1, answer.size(), stdout);
  if (answer.rfind("LOG_FILE_OK", 0) == 0) return kExitOk;
  if (answer.rfind("LOG_FILE_ERROR", 0) == 0) return kExitError;
  return kExitNoAnswer;
}

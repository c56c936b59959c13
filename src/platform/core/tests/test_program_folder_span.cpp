// The span through which tests use the places beside the program: processes that take it at once
// never hold it together, and what a span made is gone when it ends, or, after a holder that died in
// it, when the next span begins.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ProgramFolderSpan.h"

namespace program_folder_span_test {

namespace fs = std::filesystem;

// A place of this test's own beside the program, named after the process that runs the test.
fs::path Probe() {
  return QProgramFolderSpan::ProgramFolder().parent_path() / ("span-probe-" + std::to_string(::getpid()));
}

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs the body in a child process and gives its exit code (-1 when it did not exit).
template <class Body>
int InChild(Body body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    int code = 1;
    try {
      code = body();
    } catch (...) {
    }
    std::_Exit(code);
  }
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace program_folder_span_test

using namespace program_folder_span_test;

TEST(ProgramFolderSpan, ProcessesTakingItAtOnceNeverHoldItTogether) {
  // Each holder finds the place empty, puts its own mark there, and finds its mark still there a
  // moment later: two holders at once would meet in it, or one clear the other's.
  const fs::path mark = Probe() / "holder";
  std::vector<pid_t> children;
  for (int k = 0; k < 4; ++k) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      int code = 0;
      try {
        const std::string me = std::to_string(::getpid());
        for (int i = 0; i < 25 && code == 0; ++i) {
          QProgramFolderSpan span;
          if (fs::exists(mark)) code = 2;
          span.Write(mark, me);
          std::this_thread::sleep_for(std::chrono::milliseconds(2));
          if (Read(mark) != me) code = 3;
        }
      } catch (...) {
        code = 4;
      }
      std::_Exit(code);
    }
    ASSERT_GT(pid, 0);
    children.push_back(pid);
  }
  for (const pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2: met another holder's mark, 3: its own mark went, 4: an error";
  }
  EXPECT_FALSE(fs::exists(Probe()));
}

TEST(ProgramFolderSpan, WhatItMadeGoesWhateverEndsIt) {
  const fs::path folder = Probe() / "a" / "b";
  const fs::path file = folder / "made.txt";
  const fs::path claimed = Probe() / "by the code.txt";
  struct Case {
    const char* what;
    bool bDies;  // the holder leaves by _Exit in the span, no destructor run
  };
  for (const Case c : {Case{"its end", false}, Case{"a holder that died in it", true}}) {
    SCOPED_TRACE(c.what);
    const int code = InChild([&] {
      QProgramFolderSpan span;
      span.Write(file, "text");
      span.MakeFolder(Probe() / "empty");
      std::ofstream(span.Claim(claimed)) << "what the code under test writes";
      if (Read(file) != "text" || !fs::is_directory(Probe() / "empty") || !fs::exists(claimed)) return 2;
      if (c.bDies) std::_Exit(0);
      return 0;
    });
    ASSERT_EQ(code, 0);
    EXPECT_EQ(fs::exists(Probe()), c.bDies);
    QProgramFolderSpan next;
    EXPECT_FALSE(fs::exists(Probe()));
  }
}

TEST(ProgramFolderSpan, MakesNothingOutsideThePlacesBesideTheProgram) {
  const fs::path program = QProgramFolderSpan::ProgramFolder();
  QProgramFolderSpan span;
  for (const fs::path& outside : {fs::path("/tmp/span-probe.txt"), program.parent_path(), program,
                                  program / ".." / ".." / "span-probe.txt", fs::path("span-probe.txt")}) {
    SCOPED_TRACE(outside.string());
    EXPECT_THROW(span.Write(outside, "text"), std::invalid_argument);
    EXPECT_THROW(span.Remove(outside), std::invalid_argument);
  }
  EXPECT_FALSE(fs::exists("/tmp/span-probe.txt"));
  EXPECT_FALSE(fs::exists(program.parent_path().parent_path() / "span-probe.txt"));
  // A second span in the process would wait for the first for good.
  EXPECT_THROW(QProgramFolderSpan(QProgramFolderSpan::kShared), std::logic_error);
}

TEST(ProgramFolderSpan, ASharedSpanOnlyReads) {
  QProgramFolderSpan span(QProgramFolderSpan::kShared);
  EXPECT_THROW(span.Write(Probe() / "x.txt", "text"), std::logic_error);
  EXPECT_FALSE(fs::exists(Probe()));
}

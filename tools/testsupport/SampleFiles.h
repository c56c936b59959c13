// Other makers' sample files, for the tests and benchmarks that read real instrument files. The folder
// is $Q_SAMPLES_DIR when set, else the one the build names in "samples-folder" beside the binaries
// (the shared samples beside the checkout, or the Q_SAMPLES_DIR the build was configured with): no
// clone's path is compiled in. Under CI ($CI is "true") a missing sample fails the test that needs it;
// elsewhere that test is skipped.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include <unistd.h>

inline std::filesystem::path QSamplesFolder() {
  if (const char* env = std::getenv("Q_SAMPLES_DIR"); env != nullptr && *env != '\0') return env;
  char exe[4096];
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return {};
  std::ifstream note(std::filesystem::path(std::string(exe, static_cast<size_t>(n))).parent_path() / "samples-folder");
  std::string folder;
  std::getline(note, folder);
  return folder;
}

// The sample whose name without its extension is stem, or an empty path when there is none.
inline std::filesystem::path QSampleFile(std::string_view stem) {
  const std::filesystem::path folder = QSamplesFolder();
  if (folder.empty()) return {};
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(folder, ec))
    if (e.is_regular_file(ec) && e.path().stem() == stem) return e.path();
  return {};
}

inline bool QSamplesRequired() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::string_view(ci) == "true";
}

// In a test body: fails under CI, else skips, when the condition that a sample is there does not hold.
#define Q_NEED_SAMPLE(present, what)                                                              \
  do {                                                                                             \
    if (!(present)) {                                                                              \
      if (QSamplesRequired()) FAIL() << "missing sample " << (what) << " in " << QSamplesFolder(); \
      GTEST_SKIP() << "the sample " << (what) << " is not in " << QSamplesFolder();                \
    }                                                                                              \
  } while (0)

// Files the build puts beside the test binaries (shared libraries, the program, tools) are found from
// the running binary's own folder, so no clone's path is compiled in: test objects stay the same in
// every clone and hit the compiler cache.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>

#include <unistd.h>

inline const char* QBuiltFile(const char* name) {
  static const std::string dir = [] {
    char exe[4096];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    std::string path = n > 0 ? std::string(exe, static_cast<size_t>(n)) : std::string("./x");
    path.resize(path.rfind('/'));
    return path;
  }();
  static std::mutex lock;
  static std::map<std::string, std::string> kept;  // stable addresses for the returned texts
  std::lock_guard<std::mutex> hold(lock);
  auto it = kept.try_emplace(name, dir + "/" + name).first;
  return it->second.c_str();
}

// The source root, for tests that read the sources themselves: $Q_SOURCE_DIR (CTest sets it), else the
// nearest folder above the working directory that holds src/afxres.h.
inline const char* QSourceRoot() {
  static const std::string root = [] {
    if (const char* env = std::getenv("Q_SOURCE_DIR"); env != nullptr && *env != '\0') return std::string(env);
    std::error_code ec;
    for (auto dir = std::filesystem::current_path(ec); !ec && !dir.empty(); dir = dir.parent_path()) {
      if (std::filesystem::exists(dir / "src" / "afxres.h", ec)) return dir.string();
      if (dir == dir.parent_path()) break;
    }
    return std::string(".");
  }();
  return root.c_str();
}

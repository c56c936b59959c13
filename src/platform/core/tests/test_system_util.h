// Small helpers shared by the system tests: a scratch folder and scoped environment variables.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "CString.h"

namespace systest {

class ScratchDir {
 public:
  ScratchDir() {
    // mkdtemp overwrites the XXXXXX in place, so the template has to be a writable string. m_path
    // is filled after that, and a throw here leaves nothing for the destructor to undo.
    std::string templ = (std::filesystem::temp_directory_path() / "qsystest-XXXXXX").string();
    if (::mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    m_path = templ;
  }
  ~ScratchDir() {
    // A destructor must not throw on file errors, so these calls report through ec. If the walk
    // fails, the loop ends and remove_all is still tried.
    std::error_code ec;
    // Undo read-only bits a test may have set, so the folder can go.
    for (auto it = std::filesystem::recursive_directory_iterator(m_path, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add | std::filesystem::perm_options::nofollow, ec);
    std::filesystem::remove_all(m_path, ec);
  }
  // A copy would hold the same path, and the first of the two to go would delete the folder under
  // the other.
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return m_path; }
  std::string native(const std::string& rel) const { return m_path + "/" + rel; }
  CString wide(const std::string& rel) const { return CString::FromUtf8(native(rel)); }

 private:
  std::string m_path;
};

inline void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << bytes;
}

inline std::string ReadFileBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  // A file that can't be opened reads as an empty string, the same as an empty file.
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : m_name(name) {
    // The old value is copied before the change, since setenv or unsetenv may invalidate the
    // pointer from getenv. A null value means the variable is unset for the scope.
    if (const char* old = ::getenv(name)) m_old = old;
    if (value)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (m_old)
      ::setenv(m_name.c_str(), m_old->c_str(), 1);
    else
      ::unsetenv(m_name.c_str());
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string m_name;
  // Empty when the variable did not exist before, so the destructor can tell "unset" from "set to
  // an empty string".
  std::optional<std::string> m_old;
};

}  // namespace systest

// The add-on definition folder is the build's own, one for every test binary: a program child that
// writes definition files holds this lock for its whole life, so two of them never share the files.
#pragma once

#include <fcntl.h>
#include <sys/file.h>

#include <filesystem>

#include "Addons.h"

inline void LockAddonMenus() {
  const std::filesystem::path menus(GetAddonMenuFolder().ToUtf8());
  std::filesystem::create_directories(menus);
  const int fd = ::open((menus / ".tests.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd >= 0) ::flock(fd, LOCK_EX);  // released when the child ends
}

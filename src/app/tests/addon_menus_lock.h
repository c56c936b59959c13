// The add-on definition folder is the build's own, one for every test binary: a program child that
// writes definition files holds this lock alone for its whole life, and one whose checks read the menus
// those files fill (the studies, operators and bank popups, whole) holds it shared, so that no child
// reads another's files.
#pragma once

#include <fcntl.h>
#include <sys/file.h>

#include <filesystem>

#include "Addons.h"

inline void LockAddonMenus(int nHow = LOCK_EX) {
  const std::filesystem::path menus(GetAddonMenuFolder().ToUtf8());
  std::filesystem::create_directories(menus);
  const int fd = ::open((menus / ".tests.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd >= 0) ::flock(fd, nHow);  // released when the child ends
}

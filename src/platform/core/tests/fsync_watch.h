// Watches the flushes of a save that renames a new file over the old one. A save that skips the
// flush before the rename leaves the same bytes on disk, so only the flush calls show it: the file
// that ends up under the destination's name must have been flushed while it still had another name.
#pragma once

#include <sys/stat.h>

#include <string>
#include <vector>

#include "FileSystem.h"

namespace systest {

class FsyncWatch {
 public:
  explicit FsyncWatch(std::string destination) {
    s_pActive = this;
    m_destination = std::move(destination);
    m_pfnOld = QSetFsyncHook(&FsyncWatch::OnFsync);
  }
  ~FsyncWatch() {
    QSetFsyncHook(m_pfnOld);
    s_pActive = nullptr;
  }
  FsyncWatch(const FsyncWatch&) = delete;
  FsyncWatch& operator=(const FsyncWatch&) = delete;

  // Whether the file now at the destination was flushed before it was renamed there.
  bool FlushedBeforeRename() const {
    struct stat st {};
    if (::stat(m_destination.c_str(), &st) != 0) return false;
    for (const Flush& f : m_flushes)
      if (f.dev == st.st_dev && f.ino == st.st_ino && !f.bAlreadyInPlace) return true;
    return false;
  }
  // Flushes of folders (the rename made durable).
  int FolderFlushes() const {
    int n = 0;
    for (const Flush& f : m_flushes) n += f.bFolder ? 1 : 0;
    return n;
  }

 private:
  struct Flush {
    dev_t dev;
    ino_t ino;
    bool bFolder;
    bool bAlreadyInPlace;
  };

  static void OnFsync(int fd) {
    FsyncWatch* w = s_pActive;
    struct stat st {};
    if (!w || ::fstat(fd, &st) != 0) return;
    struct stat dest {};
    const bool bInPlace =
        ::stat(w->m_destination.c_str(), &dest) == 0 && dest.st_dev == st.st_dev && dest.st_ino == st.st_ino;
    w->m_flushes.push_back({st.st_dev, st.st_ino, S_ISDIR(st.st_mode), bInPlace});
  }

  static inline FsyncWatch* s_pActive = nullptr;
  std::string m_destination;
  QFsyncHook m_pfnOld = nullptr;
  std::vector<Flush> m_flushes;
};

}  // namespace systest

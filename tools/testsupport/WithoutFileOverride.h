// A test of a refused write (a read-only file or folder) must see the refusal even when the suite runs
// as the superuser, whose rights pass over file permissions. While the object lives, the calling thread
// does without those rights (the effective capabilities that override permission bits and ownership);
// they come back when it goes. For a process without them nothing changes.
#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

class QWithoutFileOverride {
 public:
  QWithoutFileOverride() {
    if (::syscall(SYS_capget, &m_header, m_saved) != 0) return;
    __user_cap_data_struct reduced[2] = {m_saved[0], m_saved[1]};
    reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER));
    m_bReduced = ::syscall(SYS_capset, &m_header, reduced) == 0;
  }
  ~QWithoutFileOverride() {
    if (m_bReduced) ::syscall(SYS_capset, &m_header, m_saved);
  }
  QWithoutFileOverride(const QWithoutFileOverride&) = delete;
  QWithoutFileOverride& operator=(const QWithoutFileOverride&) = delete;

  // False when the superuser's rights could not be put aside: permissions do not bind this thread.
  bool PermissionsBind() const { return m_bReduced || ::geteuid() != 0; }

 private:
  __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct m_saved[2]{};
  bool m_bReduced = false;
};

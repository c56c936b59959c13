// What every driver owes a hostile instrument: the exchange ends on the driver's own give-up or on the
// fault, never on how long a busy machine took, and the port is free again afterwards (the driver's
// exclusive lock on the line is gone).
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

#include "SpyLog.h"

// True when nothing holds the line: another opener takes its exclusive lock at once. A line that is
// gone (the instrument hung up) holds nothing either, but its terminal's name is free for the next
// pseudo-terminal another process opens, which may be locked: after a hang-up the driver's own state
// says whether it let go.
inline bool PortFree(const std::string& strPath) {
  const int fd = ::open(strPath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return true;
  const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  ::close(fd);
  return free;
}

// True when bytes wait unread on the line: what the instrument wrote has reached the program's side
// (polling moves what is still in transit there first).
inline bool LineHasInput(const std::string& strPath) {
  const int fd = ::open(strPath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  pollfd p{fd, POLLIN, 0};
  const bool waiting = ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
  ::close(fd);
  return waiting;
}

// The whole trace log, where the drivers say why an exchange ended.
inline std::string SpyLogText() {
  std::ifstream log(GetSpyLogPath().ToUtf8());
  return std::string((std::istreambuf_iterator<char>(log)), {});
}

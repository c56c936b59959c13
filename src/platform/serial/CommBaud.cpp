/*
 * Gets and sets a line's speed as a plain number through termios2: BOTHER in the speed bits makes
 * the kernel take the rate from c_ispeed and c_ospeed.
 */
#include "CommBaud.h"

#include <asm/ioctls.h>
#include <asm/termbits.h>

extern "C" int ioctl(int fd, unsigned long request, ...) noexcept;

bool QApplyCustomBaud(int fd, DWORD rate) {
  termios2 t{};
  if (ioctl(fd, TCGETS2, &t) != 0) return false;
  t.c_cflag &= ~CBAUD;
  t.c_cflag |= BOTHER;
  t.c_cflag &= ~(CBAUD << IBSHIFT);
  t.c_cflag |= BOTHER << IBSHIFT;
  t.c_ispeed = rate;
  t.c_ospeed = rate;
  return ioctl(fd, TCSETSW2, &t) == 0;
}

bool QReadCustomBaud(int fd, DWORD& rate) {
  termios2 t{};
  if (ioctl(fd, TCGETS2, &t) != 0 || (t.c_cflag & CBAUD) != BOTHER) return false;
  rate = t.c_ospeed;
  return true;
}

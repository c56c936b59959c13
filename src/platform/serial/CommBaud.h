// Baud rates that have no termios speed code (14400, 56000, 128000, ...), through the kernel's
// arbitrary-rate interface. Kept apart: its headers clash with <termios.h>.
#pragma once

#include "WinTypes.h"

bool QApplyCustomBaud(int fd, DWORD rate);
// False when the line runs at a standard code (or the device cannot tell).
bool QReadCustomBaud(int fd, DWORD& rate);

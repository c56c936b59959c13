/*
 * Runs serial lines behind Win32-style handles. Opening a port puts its terminal in raw
 * non-blocking mode and enters a shared object in a process-wide table. The other calls on a
 * handle look that object up and hold a reference while they work, so closing a port cannot pull
 * its descriptor from under a running read. Reads and writes copy the time-outs, then alternate
 * between trying the descriptor and polling it in short slices, watching an abort counter. The
 * settings sit behind a per-port mutex, and the table behind one of its own.
 */
#include "CommPort.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "CommBaud.h"
#include "FileSystem.h"

namespace {

using Clock = std::chrono::steady_clock;

// A blocked read or write looks at the abort counters at least this often.
constexpr int kPollSliceMs = 50;

struct QCommPort {
  int fd = -1;
  std::mutex mutex;  // the settings below
  DCB dcb{};
  COMMTIMEOUTS timeouts{};
  DWORD mask = 0;
  // Atomic because PurgeComm and CloseCommPort raise them without the mutex. A transfer remembers
  // the count it started with and gives up once the count differs.
  std::atomic<unsigned> rxAborts{0};
  std::atomic<unsigned> txAborts{0};
  bool bPseudo = false;  // a pseudo-terminal's device side

  ~QCommPort() {
    if (fd >= 0) {
      // Exclusive mode belongs to the terminal, not to this descriptor. It has to be lifted before
      // the close, or it would last as long as something else keeps the terminal open.
      ioctl(fd, TIOCNXCL);
      ::close(fd);
    }
  }
};

std::mutex& TableMutex() {
  static std::mutex m;
  return m;
}
std::unordered_map<std::uintptr_t, std::shared_ptr<QCommPort>>& Table() {
  static std::unordered_map<std::uintptr_t, std::shared_ptr<QCommPort>> t;
  return t;
}

// Hands out shared ownership under the table lock and lets the lock go on return, so a long
// transfer on one port does not hold up calls on another. Sets ERROR_INVALID_HANDLE itself;
// callers just return FALSE.
std::shared_ptr<QCommPort> Lookup(HANDLE h) {
  std::lock_guard<std::mutex> lk(TableMutex());
  auto it = Table().find(reinterpret_cast<std::uintptr_t>(h));
  if (it == Table().end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return it->second;
}

// A null string gives an empty one. Units from 0x80 up become '?', which the port name check
// refuses.
std::string Narrow(LPCTSTR s) {
  std::string out;
  for (; s != nullptr && *s != 0; ++s) out.push_back(*s < 0x80 ? static_cast<char>(*s) : '?');
  return out;
}

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

struct SpeedEntry {
  DWORD rate;
  speed_t code;
};
// Searched in both directions: by rate in SpeedCode, by code in RateOf. A rate missing here goes
// through the custom-rate calls instead.
constexpr SpeedEntry kSpeeds[] = {
    {50, B50},         {75, B75},         {110, B110},       {134, B134},       {150, B150},
    {200, B200},       {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},
    {2400, B2400},     {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
    {57600, B57600},   {115200, B115200}, {230400, B230400}, {460800, B460800}, {500000, B500000},
    {576000, B576000}, {921600, B921600}, {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
    {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
};

// Leaves code untouched when it returns false, so the caller may use code only after true.
bool SpeedCode(DWORD rate, speed_t& code) {
  for (const SpeedEntry& e : kSpeeds) {
    if (e.rate == rate) {
      code = e.code;
      return true;
    }
  }
  return false;
}

// Tries the standard codes first, then asks the kernel for a custom rate. 0 means that neither
// gave an answer.
DWORD RateOf(int fd, const termios& t) {
  const speed_t code = cfgetospeed(&t);
  for (const SpeedEntry& e : kSpeeds) {
    if (e.code == code) return e.rate;
  }
  DWORD rate = 0;
  return QReadCustomBaud(fd, rate) ? rate : 0;
}

void DcbFromTermios(int fd, const termios& t, DCB& d) {
  // Fields that termios has no counterpart for stay zero.
  d = DCB{};
  d.DCBlength = sizeof(DCB);
  d.BaudRate = RateOf(fd, t);
  d.fBinary = 1;
  d.fParity = (t.c_iflag & INPCK) ? 1 : 0;
  d.fOutxCtsFlow = (t.c_cflag & CRTSCTS) ? 1 : 0;
  d.fRtsControl = (t.c_cflag & CRTSCTS) ? RTS_CONTROL_HANDSHAKE : RTS_CONTROL_ENABLE;
  d.fDtrControl = DTR_CONTROL_ENABLE;
  d.fOutX = (t.c_iflag & IXON) ? 1 : 0;
  d.fInX = (t.c_iflag & IXOFF) ? 1 : 0;
  switch (t.c_cflag & CSIZE) {
    case CS5: d.ByteSize = 5; break;
    case CS6: d.ByteSize = 6; break;
    case CS7: d.ByteSize = 7; break;
    default: d.ByteSize = 8; break;
  }
  // CMSPAR makes the parity bit constant, and PARODD then picks its value: set is mark, clear is
  // space. Without CMSPAR the same PARODD bit tells odd from even.
  if (!(t.c_cflag & PARENB)) {
    d.Parity = NOPARITY;
  } else if (t.c_cflag & CMSPAR) {
    d.Parity = (t.c_cflag & PARODD) ? MARKPARITY : SPACEPARITY;
  } else {
    d.Parity = (t.c_cflag & PARODD) ? ODDPARITY : EVENPARITY;
  }
  // Needs ByteSize from the switch above, because CSTOPB stands for 1.5 stop bits with five data
  // bits and for 2 with six to eight.
  d.StopBits = (t.c_cflag & CSTOPB) ? (d.ByteSize == 5 ? ONE5STOPBITS : TWOSTOPBITS) : ONESTOPBIT;
  d.XonChar = static_cast<char>(t.c_cc[VSTART]);
  d.XoffChar = static_cast<char>(t.c_cc[VSTOP]);
}

// Waits up to ms (negative: one slice) for the events; the poll's revents, 0 on time-out.
short WaitFd(int fd, short events, long ms) {
  pollfd p{fd, events, 0};
  // With a 50 ms slice, 120 waits 50, 20 waits 20 and -1 waits 50. Callers loop and work out the
  // remaining time again, so a short or interrupted poll costs them nothing.
  const int slice = (ms < 0 || ms > kPollSliceMs) ? kPollSliceMs : static_cast<int>(ms);
  const int r = ::poll(&p, 1, slice);
  return r > 0 ? p.revents : 0;
}

// Rounds down to whole milliseconds and never goes below 0, so 0.4 ms left already counts as
// expired. The transfer loops take 0 as the end of the wait.
long RemainingMs(const Clock::time_point& deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<long>(left) : 0;
}

}  // namespace

void QCommPortsInitialize() {
  // Taking the lock first constructs the mutex before the table, so at exit the mutex is destroyed
  // after it.
  std::lock_guard<std::mutex> lk(TableMutex());
  Table();
}

bool QCommDevicePath(LPCTSTR lpszPortName, std::string& path) {
  std::string name = Narrow(lpszPortName);
  // Both prefixes are four characters long, so one substr serves either.
  if (name.rfind("\\\\.\\", 0) == 0 || name.rfind("//./", 0) == 0) name = name.substr(4);
  if (!name.empty() && name.back() == ':') name.pop_back();
  unsigned number = 0;
  // Allows "com" in any case plus one to three digits, the first not 0. The length limit keeps
  // number at 999 or less, so the sum below cannot overflow before the check against 255.
  bool ok = name.size() > 3 && name.size() <= 6 && Lower(name[0]) == 'c' && Lower(name[1]) == 'o' &&
            Lower(name[2]) == 'm' && name[3] != '0';
  for (std::size_t i = 3; ok && i < name.size(); ++i) {
    ok = name[i] >= '0' && name[i] <= '9';
    number = number * 10 + static_cast<unsigned>(name[i] - '0');
  }
  if (!ok || number == 0 || number > 255) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return false;
  }
  // "\\.\COM12:" has become "COM12" here, so the variable is QUORLANDS_COM12 and the fallback
  // /dev/ttyS11. A variable that is set but empty counts as not set.
  const std::string var = "QUORLANDS_COM" + std::to_string(number);
  const char* configured = std::getenv(var.c_str());
  path = (configured != nullptr && *configured != 0) ? std::string(configured)
                                                     : "/dev/ttyS" + std::to_string(number - 1);
  return true;
}

HANDLE OpenCommPort(LPCTSTR lpszPortName) {
  std::string path;
  if (!QCommDevicePath(lpszPortName, path)) return INVALID_HANDLE_VALUE;
  // The object owns the descriptor from the open onwards, so each early return below closes it
  // through the destructor.
  auto port = std::make_shared<QCommPort>();
  // O_NONBLOCK keeps the open from waiting for a carrier and leaves all waiting to the poll loops,
  // where time-outs and aborts are handled. O_NOCTTY stops the port from becoming the process's
  // controlling terminal.
  port->fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (port->fd < 0) {
    const int e = errno;
    // EBUSY is what a terminal in exclusive mode answers, hence "in use" and not a general error.
    SetLastError(e == EBUSY ? ERROR_ACCESS_DENIED : QWin32ErrorFromErrno(e, path));
    return INVALID_HANDLE_VALUE;
  }
  termios t{};
  if (!isatty(port->fd) || tcgetattr(port->fd, &t) != 0) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  // TIOCEXCL keeps other users out; the lock also holds against a privileged opener.
  if (flock(port->fd, LOCK_EX | LOCK_NB) != 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  ioctl(port->fd, TIOCEXCL);
  struct stat st {};
  // Unix98 pseudo-terminal device sides have majors 136-143.
  port->bPseudo = fstat(port->fd, &st) == 0 && major(st.st_rdev) >= 136 && major(st.st_rdev) <= 143;
  cfmakeraw(&t);
  // cfmakeraw turns parity off and selects eight bits but leaves these flags alone, so settings
  // from an earlier user would otherwise survive. CLOCAL ignores the modem status lines and CREAD
  // enables the receiver.
  t.c_cflag &= ~(CMSPAR | PARODD);
  t.c_cflag |= CLOCAL | CREAD;
  t.c_iflag &= ~(INPCK | IXOFF);
  // With both at 0 a read returns at once with whatever is queued, which the loop in ReadCommPort
  // depends on.
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  if (tcsetattr(port->fd, TCSANOW, &t) != 0) {
    QSetLastErrorFromErrno(errno);
    return INVALID_HANDLE_VALUE;
  }
  DcbFromTermios(port->fd, t, port->dcb);
  // The handle is the object's address, taken before the pointer is moved into the table. The
  // address cannot be reused while a call still holds the object, even after the port has been
  // closed.
  const HANDLE h = reinterpret_cast<HANDLE>(port.get());
  std::lock_guard<std::mutex> lk(TableMutex());
  Table()[reinterpret_cast<std::uintptr_t>(h)] = std::move(port);
  return h;
}

BOOL CloseCommPort(HANDLE hPort) {
  // Declared outside the locked block so that the last reference, and with it the close of the
  // descriptor, is dropped after the table lock is released. If another call still holds the port,
  // the descriptor closes when that call returns.
  std::shared_ptr<QCommPort> doomed;
  {
    std::lock_guard<std::mutex> lk(TableMutex());
    auto it = Table().find(reinterpret_cast<std::uintptr_t>(hPort));
    if (it == Table().end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    doomed = std::move(it->second);
    Table().erase(it);
  }
  // Calls still running on another thread end their wait at the next slice and fail.
  doomed->rxAborts++;
  doomed->txAborts++;
  return TRUE;
}

BOOL ReadCommPort(HANDLE hPort, LPVOID lpBuffer, DWORD nToRead, LPDWORD lpRead) {
  if (lpRead != nullptr) *lpRead = 0;
  auto port = Lookup(hPort);
  if (!port) return FALSE;
  if (nToRead > 0 && lpBuffer == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Copied so that the mutex is not held while waiting. New time-outs therefore apply from the
  // next read on.
  COMMTIMEOUTS to;
  {
    std::lock_guard<std::mutex> lk(port->mutex);
    to = port->timeouts;
  }
  // Taken before the first wait, so an abort raised at any later moment of this call shows as a
  // difference, and one raised earlier has no effect on it.
  const unsigned aborts = port->rxAborts.load();
  const bool immediate =
      to.ReadIntervalTimeout == MAXDWORD && to.ReadTotalTimeoutMultiplier == 0 && to.ReadTotalTimeoutConstant == 0;
  const bool firstByte = to.ReadIntervalTimeout == MAXDWORD && to.ReadTotalTimeoutMultiplier == MAXDWORD &&
                         to.ReadTotalTimeoutConstant > 0 && to.ReadTotalTimeoutConstant < MAXDWORD;
  const bool hasTotal = !immediate && (firstByte || to.ReadTotalTimeoutMultiplier != 0 ||
                                       to.ReadTotalTimeoutConstant != 0);
  // Computed in 64 bits because multiplier times count can exceed a DWORD. A multiplier of 10,
  // 1000 bytes and a constant of 500 give 10500 ms. The deadline below caps the result at 2^30 ms,
  // about 12 days.
  const std::uint64_t totalMs =
      firstByte ? to.ReadTotalTimeoutConstant
                : std::uint64_t(to.ReadTotalTimeoutMultiplier) * nToRead + to.ReadTotalTimeoutConstant;
  const bool hasInterval = !immediate && !firstByte && to.ReadIntervalTimeout != 0 &&
                           to.ReadIntervalTimeout != MAXDWORD;
  const Clock::time_point start = Clock::now();
  const Clock::time_point total = start + std::chrono::milliseconds(std::min<std::uint64_t>(totalMs, 1u << 30));
  Clock::time_point lastByte = start;

  auto* out = static_cast<BYTE*>(lpBuffer);
  DWORD got = 0;
  bool hungUp = false;
  // Reads before it waits, so bytes already queued are delivered even when no waiting is allowed.
  // A request for 0 bytes skips the loop and succeeds.
  while (got < nToRead) {
    const ssize_t n = ::read(port->fd, out + got, nToRead - got);
    if (n > 0) {
      got += static_cast<DWORD>(n);
      lastByte = Clock::now();
      if (firstByte) break;
      continue;
    }
    // EAGAIN and EINTR only mean nothing was read this time, so they go on to the wait. Other
    // errors end the call, with the bytes read so far reported.
    if (n < 0 && errno != EAGAIN && errno != EINTR) {
      if (lpRead != nullptr) *lpRead = got;
      QSetLastErrorFromErrno(errno);
      return FALSE;
    }
    // With nothing to read the terminal answers 0 both when idle and when hung up: poll tells them apart.
    if (hungUp) {
      if (lpRead != nullptr) *lpRead = got;
      SetLastError(ERROR_GEN_FAILURE);
      return FALSE;
    }
    // Reached only once a read has found the queue empty, so an immediate read collects everything
    // waiting, up to nToRead.
    if (immediate) break;
    // -1 stands for no limit. The interval joins in only after the first byte, and the shorter
    // limit wins: with 400 ms of the total left and 20 ms of the interval, the wait is 20. With an
    // interval alone, the first byte is awaited without limit.
    long waitMs = -1;
    if (hasTotal) waitMs = RemainingMs(total);
    if (hasInterval && got > 0) {
      const long interval = RemainingMs(lastByte + std::chrono::milliseconds(to.ReadIntervalTimeout));
      waitMs = waitMs < 0 ? interval : std::min(waitMs, interval);
    }
    // A limit has run out. This leaves by the success path with the bytes read so far.
    if (waitMs == 0) break;
    const short ev = WaitFd(port->fd, POLLIN, waitMs);
    if (port->rxAborts.load() != aborts) {
      if (lpRead != nullptr) *lpRead = got;
      SetLastError(ERROR_OPERATION_ABORTED);
      return FALSE;
    }
    // A hung-up line (device gone): what is left is read once more, then the read fails.
    if (ev & (POLLHUP | POLLERR | POLLNVAL)) hungUp = true;
  }
  if (lpRead != nullptr) *lpRead = got;
  return TRUE;
}

BOOL WriteCommPort(HANDLE hPort, LPCVOID lpBuffer, DWORD nToWrite, LPDWORD lpWritten) {
  if (lpWritten != nullptr) *lpWritten = 0;
  auto port = Lookup(hPort);
  if (!port) return FALSE;
  if (nToWrite > 0 && lpBuffer == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  COMMTIMEOUTS to;
  {
    std::lock_guard<std::mutex> lk(port->mutex);
    to = port->timeouts;
  }
  const unsigned aborts = port->txAborts.load();
  // Writes have no interval limit. With both values at 0 the loop goes on until the terminal has
  // accepted every byte, an error occurs or the call is aborted.
  const bool hasTotal = to.WriteTotalTimeoutMultiplier != 0 || to.WriteTotalTimeoutConstant != 0;
  const std::uint64_t totalMs = std::uint64_t(to.WriteTotalTimeoutMultiplier) * nToWrite + to.WriteTotalTimeoutConstant;
  const Clock::time_point total = Clock::now() + std::chrono::milliseconds(std::min<std::uint64_t>(totalMs, 1u << 30));

  const auto* in = static_cast<const BYTE*>(lpBuffer);
  DWORD put = 0;
  while (put < nToWrite) {
    // May take only part of the data when the output queue is nearly full; put moves on and the
    // rest is offered again.
    const ssize_t n = ::write(port->fd, in + put, nToWrite - put);
    if (n > 0) {
      put += static_cast<DWORD>(n);
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) {
      if (lpWritten != nullptr) *lpWritten = put;
      QSetLastErrorFromErrno(errno);
      return FALSE;
    }
    const long waitMs = hasTotal ? RemainingMs(total) : -1;
    if (waitMs == 0) break;
    const short ev = WaitFd(port->fd, POLLOUT, waitMs);
    if (port->txAborts.load() != aborts) {
      if (lpWritten != nullptr) *lpWritten = put;
      SetLastError(ERROR_OPERATION_ABORTED);
      return FALSE;
    }
    // When POLLOUT is reported as well, the next write is left to decide, and its errno then gives
    // the exact reason for a failure.
    if ((ev & (POLLHUP | POLLERR | POLLNVAL)) && !(ev & POLLOUT)) {
      if (lpWritten != nullptr) *lpWritten = put;
      SetLastError(ERROR_GEN_FAILURE);
      return FALSE;
    }
  }
  if (lpWritten != nullptr) *lpWritten = put;
  return TRUE;
}

BOOL BuildCommDCB(LPCTSTR lpDef, LPDCB lpDCB) {
  const std::string def = Narrow(lpDef);
  return BuildCommDCBA(def.c_str(), lpDCB);
}

BOOL BuildCommDCBA(LPCSTR lpDef, LPDCB lpDCB) {
  if (lpDef == nullptr || lpDCB == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string s;
  for (const char* p = lpDef; *p != 0; ++p) s.push_back(Lower(*p));
  // An optional "comN:" prefix.
  if (const std::size_t colon = s.find(':'); colon != std::string::npos && s.rfind("com", 0) == 0) {
    s = s.substr(colon + 1);
  }
  // Parsing works on a copy that starts from the caller's values: keys left out keep what the
  // structure held, and a bad definition leaves it untouched.
  DCB d = *lpDCB;
  bool stopGiven = false;
  std::size_t pos = 0;
  auto fail = [] {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  };
  while (pos < s.size()) {
    while (pos < s.size() && (s[pos] == ' ' || s[pos] == '\t' || s[pos] == ',')) ++pos;
    if (pos >= s.size()) break;
    std::size_t end = pos;
    while (end < s.size() && s[end] != ' ' && s[end] != '\t' && s[end] != ',') ++end;
    const std::string tok = s.substr(pos, end - pos);
    pos = end;
    const std::size_t eq = tok.find('=');
    // Each token needs text on both sides of the '=', so "baud", "baud=" and "=9600" are all
    // refused.
    if (eq == std::string::npos || eq == 0 || eq + 1 == tok.size()) return fail();
    const std::string key = tok.substr(0, eq);
    const std::string val = tok.substr(eq + 1);
    const bool on = val == "on";
    // A switch key with another value, such as "xon=yes", matches none of the branches below and
    // ends in the final else as an error.
    const bool onOff = on || val == "off";
    if (key == "baud") {
      char* stop = nullptr;
      const unsigned long rate = std::strtoul(val.c_str(), &stop, 10);
      // The stop pointer must have reached the end, so "9600x" fails. The upper bound matters
      // where unsigned long is wider than a DWORD.
      if (*stop != 0 || rate == 0 || rate > 0xFFFFFFFFul) return fail();
      d.BaudRate = static_cast<DWORD>(rate);
    } else if (key == "parity") {
      static const char kLetters[] = "noems";
      const char* at = val.size() == 1 ? std::strchr(kLetters, val[0]) : nullptr;
      // strchr also finds the terminator when asked for a zero character, hence the second test.
      if (at == nullptr || *at == 0) return fail();
      static const BYTE kParity[] = {NOPARITY, ODDPARITY, EVENPARITY, MARKPARITY, SPACEPARITY};
      // The order of kParity must match kLetters: "e" is at index 2, which gives EVENPARITY.
      d.Parity = kParity[at - kLetters];
    } else if (key == "data") {
      if (val.size() != 1 || val[0] < '5' || val[0] > '8') return fail();
      d.ByteSize = static_cast<BYTE>(val[0] - '0');
    } else if (key == "stop") {
      if (val == "1") d.StopBits = ONESTOPBIT;
      else if (val == "1.5") d.StopBits = ONE5STOPBITS;
      else if (val == "2") d.StopBits = TWOSTOPBITS;
      else return fail();
      stopGiven = true;
    } else if (key == "xon" && onOff) {
      d.fOutX = d.fInX = on ? 1 : 0;
    } else if (key == "odsr" && onOff) {
      d.fOutxDsrFlow = on ? 1 : 0;
    } else if (key == "octs" && onOff) {
      d.fOutxCtsFlow = on ? 1 : 0;
    } else if (key == "idsr" && onOff) {
      d.fDsrSensitivity = on ? 1 : 0;
    } else if (key == "to" && onOff) {
      // the write time-out flag belongs to the time-outs, not the DCB
    } else if (key == "dtr" && (onOff || val == "hs")) {
      d.fDtrControl = val == "hs" ? DTR_CONTROL_HANDSHAKE : (on ? DTR_CONTROL_ENABLE : DTR_CONTROL_DISABLE);
    } else if (key == "rts" && (onOff || val == "hs" || val == "tg")) {
      d.fRtsControl = val == "hs"   ? RTS_CONTROL_HANDSHAKE
                      : val == "tg" ? RTS_CONTROL_TOGGLE
                      : on          ? RTS_CONTROL_ENABLE
                                    : RTS_CONTROL_DISABLE;
    } else {
      return fail();
    }
  }
  if (!stopGiven && d.StopBits == 0) d.StopBits = ONESTOPBIT;
  d.DCBlength = sizeof(DCB);
  d.fBinary = 1;
  *lpDCB = d;
  return TRUE;
}

BOOL GetCommState(HANDLE hPort, LPDCB lpDCB) {
  auto port = Lookup(hPort);
  if (!port) return FALSE;
  if (lpDCB == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The answer is the stored copy, not a fresh look at the terminal, so fields that termios cannot
  // express come back as they were set.
  std::lock_guard<std::mutex> lk(port->mutex);
  *lpDCB = port->dcb;
  return TRUE;
}

BOOL SetCommState(HANDLE hPort, LPDCB lpDCB) {
  auto port = Lookup(hPort);
  if (!port) return FALSE;
  auto invalid = [] {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  };
  if (lpDCB == nullptr) return invalid();
  const DCB d = *lpDCB;
  // Checked before the terminal is touched. The ByteSize range also guards the index into kSizes,
  // and 1.5 stop bits exist only with five data bits.
  if (d.ByteSize < 5 || d.ByteSize > 8 || d.Parity > SPACEPARITY || d.StopBits > TWOSTOPBITS || d.BaudRate == 0 ||
      (d.StopBits == ONE5STOPBITS && d.ByteSize != 5)) {
    return invalid();
  }
  // Held until the end, including the wait for output to drain. Other settings calls on this port,
  // and reads or writes about to copy their time-outs, wait for it.
  std::lock_guard<std::mutex> lk(port->mutex);
  termios t{};
  // Starts from the current settings so that the raw mode chosen at open is kept; only the flags
  // cleared below are rebuilt from the DCB.
  if (tcgetattr(port->fd, &t) != 0) {
    QSetLastErrorFromErrno(errno);
    return FALSE;
  }
  t.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
  t.c_cflag |= CREAD | CLOCAL;
  static const tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
  // Seven data bits give index 2, CS7.
  t.c_cflag |= kSizes[d.ByteSize - 5];
  switch (d.Parity) {
    case ODDPARITY: t.c_cflag |= PARENB | PARODD; break;
    case EVENPARITY: t.c_cflag |= PARENB; break;
    case MARKPARITY: t.c_cflag |= PARENB | CMSPAR | PARODD; break;
    case SPACEPARITY: t.c_cflag |= PARENB | CMSPAR; break;
    default: break;
  }
  if (d.StopBits != ONESTOPBIT) t.c_cflag |= CSTOPB;  // 1.5 with five data bits
  // termios has a single flag for both directions of RTS/CTS, so asking for either side turns on
  // both.
  if (d.fOutxCtsFlow || d.fRtsControl == RTS_CONTROL_HANDSHAKE) t.c_cflag |= CRTSCTS;
  t.c_iflag &= ~(INPCK | IGNPAR | PARMRK | ISTRIP | IXON | IXOFF);
  if (d.fParity && d.Parity != NOPARITY) t.c_iflag |= INPCK;
  if (d.fOutX) t.c_iflag |= IXON;
  if (d.fInX) t.c_iflag |= IXOFF;
  // A zero character means not given, and the terminal keeps the one it has.
  if (d.XonChar != 0) t.c_cc[VSTART] = static_cast<cc_t>(d.XonChar);
  if (d.XoffChar != 0) t.c_cc[VSTOP] = static_cast<cc_t>(d.XoffChar);
  speed_t code;
  const bool standard = SpeedCode(d.BaudRate, code);
  // A rate such as 14400 has no code, so the framing is applied first with the speed left as it
  // was, and QApplyCustomBaud then sets the rate. It has to come second, as it edits the settings
  // the terminal holds by then.
  if (standard) cfsetspeed(&t, code);
  // Bytes written before keep the settings they were written under.
  if (tcsetattr(port->fd, TCSADRAIN, &t) != 0 || (!standard && !QApplyCustomBaud(port->fd, d.BaudRate))) {
    if (errno == EINVAL) return invalid();
    QSetLastErrorFromErrno(errno);
    return FALSE;
  }
  int lines = TIOCM_DTR;
  // TIOCMBIS and TIOCMBIC change just the named line. Only DISABLE lowers it; the other control
  // modes raise it. The results are not checked, so a terminal without modem lines still takes the
  // settings.
  ioctl(port->fd, d.fDtrControl == DTR_CONTROL_DISABLE ? TIOCMBIC : TIOCMBIS, &lines);
  lines = TIOCM_RTS;
  ioctl(port->fd, d.fRtsControl == RTS_CONTROL_DISABLE ? TIOCMBIC : TIOCMBIS, &lines);
  // Stored only after the terminal accepted the settings, so a failed call leaves GetCommState
  // answering with the previous ones.
  port->dcb = d;
  port->dcb.DCBlength = sizeof(DCB);
  return TRUE;
}

BOOL GetCommTimeouts(HANDLE hPort, LPCOMMTIMEOUTS lpTimeouts) {
  auto port = Lookup(hPort);
  if (!port || lpTimeouts == nullptr) return FALSE;
  std::lock_guard<std::mutex> lk(port->mutex);
  *lpTimeouts = port->timeouts;
  return TRUE;
}

BOOL SetCommTimeouts(HANDLE hPort, LPCOMMTIMEOUTS lpTimeouts) {
  auto port = Lookup(hPort);
  if (!port || lpTimeouts == nullptr) return FALSE;
  std::lock_guard<std::mutex> lk(port->mutex);
  // Transfers in progress keep the copy they made when they started.
  port->timeouts = *lpTimeouts;
  return TRUE;
}

BOOL SetCommMask(HANDLE hPort, DWORD dwEvtMask) {
  auto port = Lookup(hPort);
  if (!port) return FALSE;
  std::lock_guard<std::mutex> lk(port->mutex);
  port->mask = dwEvtMask;
  return TRUE;
}

BOOL GetCommMask(HANDLE hPort, LPDWORD lpEvtMask) {
  auto port = Lookup(hPort);
  if (!port || lpEvtMask == nullptr) return FALSE;
  std::lock_guard<std::mutex> lk(port->mutex);
  *lpEvtMask = port->mask;
  return TRUE;
}

// Only the handle is checked.
BOOL SetupComm(HANDLE hPort, DWORD, DWORD) { return Lookup(hPort) ? TRUE : FALSE; }

BOOL ClearCommError(HANDLE hPort, LPDWORD lpErrors, LPCOMSTAT lpStat) {
  auto port = Lookup(hPort);
  if (!port) return FALSE;
  int in = 0;
  int out = 0;
  // The count of the line discipline's queue leaves out what the device already handed to the
  // terminal layer and it has not yet queued: a poll queues it first, so that bytes received are
  // counted however long the system takes to move them.
  pollfd p{port->fd, POLLIN, 0};
  ::poll(&p, 1, 0);
  if (ioctl(port->fd, FIONREAD, &in) != 0) {
    QSetLastErrorFromErrno(errno);
    return FALSE;
  }
  // Unlike the input count, an output count the device cannot give is reported as 0 and does not
  // fail the call.
  if (ioctl(port->fd, TIOCOUTQ, &out) != 0) out = 0;
  if (lpErrors != nullptr) *lpErrors = 0;
  if (lpStat != nullptr) {
    *lpStat = COMSTAT{};
    lpStat->cbInQue = static_cast<DWORD>(std::max(in, 0));
    lpStat->cbOutQue = static_cast<DWORD>(std::max(out, 0));
  }
  return TRUE;
}

BOOL PurgeComm(HANDLE hPort, DWORD dwFlags) {
  auto port = Lookup(hPort);
  if (!port) return FALSE;
  // Counting up, rather than setting a flag, leaves nothing to reset: running transfers see a
  // change, and later ones start from the new count.
  if (dwFlags & PURGE_RXABORT) port->rxAborts++;
  if (dwFlags & PURGE_TXABORT) port->txAborts++;
  const bool rx = (dwFlags & PURGE_RXCLEAR) != 0;
  // A pseudo-terminal has no transmit queue: what a flush of its output drops is what the other end
  // was handed but has not taken in yet, which no drain can wait for. A real line loses nothing that
  // a drain (a change of settings) saw out, so neither does a pseudo-terminal.
  const bool tx = (dwFlags & PURGE_TXCLEAR) != 0 && !port->bPseudo;
  // Picks one flush for both queues or for the single one asked for. On a pseudo-terminal
  // PURGE_TXCLEAR alone leaves both false, so nothing is flushed and the call succeeds.
  if ((rx || tx) && tcflush(port->fd, rx && tx ? TCIOFLUSH : (rx ? TCIFLUSH : TCOFLUSH)) != 0) {
    QSetLastErrorFromErrno(errno);
    return FALSE;
  }
  return TRUE;
}

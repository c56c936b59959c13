// Serial ports over a pseudo-terminal: names, exclusive open, line settings, time-outs, purge, abort.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "CommPort.h"
#include "FileSystem.h"

namespace {

// A terminal pair whose device side is COM<n>.
struct TPty {
  int master = -1;
  int slave = -1;
  std::u16string name;
  explicit TPty(int n) {
    char path[128];
    EXPECT_EQ(openpty(&master, &slave, path, nullptr, nullptr), 0);
    termios t{};
    tcgetattr(slave, &t);
    cfmakeraw(&t);
    tcsetattr(slave, TCSANOW, &t);
    const std::string var = "QUORLANDS_COM" + std::to_string(n);
    setenv(var.c_str(), path, 1);
    for (char c : "COM" + std::to_string(n)) name.push_back(static_cast<char16_t>(c));
  }
  ~TPty() {
    if (master >= 0) close(master);
    if (slave >= 0) close(slave);
  }
  void Put(const std::string& s) const { ASSERT_EQ(write(master, s.data(), s.size()), static_cast<ssize_t>(s.size())); }
  std::string Take(std::size_t n) const {
    std::string out;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (out.size() < n && std::chrono::steady_clock::now() < deadline) {
      char buf[64];
      const ssize_t got = read(master, buf, std::min(sizeof buf, n - out.size()));
      if (got > 0) out.append(buf, static_cast<std::size_t>(got));
    }
    return out;
  }
  tcflag_t LineFlags() const {
    termios t{};
    tcgetattr(master, &t);
    return t.c_cflag;
  }
};

struct TOpenPort {
  HANDLE h;
  explicit TOpenPort(const std::u16string& name) : h(OpenCommPort(name.c_str())) {}
  ~TOpenPort() {
    if (h != INVALID_HANDLE_VALUE) CloseCommPort(h);
  }
};

bool WaitForCondition(const std::function<bool()>& f) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (!f()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

long long MsSince(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t).count();
}

}  // namespace

TEST(CommPortNames, WindowsNamesMapToDevices) {
  unsetenv("QUORLANDS_COM3");
  setenv("QUORLANDS_COM12", "/dev/pts/77", 1);
  struct Case {
    const char16_t* name;
    bool ok;
    const char* path;
  };
  const Case cases[] = {
      {u"COM1", true, "/dev/ttyS0"},    {u"com3", true, "/dev/ttyS2"},    {u"\\\\.\\COM12", true, "/dev/pts/77"},
      {u"COM12:", true, "/dev/pts/77"}, {u"COM0", false, ""},             {u"COM256", false, ""},
      {u"LPT1", false, ""},             {u"COM", false, ""},              {u"COM1x", false, ""},
      {u"COM01", false, ""},            {u"../COM1", false, ""},
  };
  for (const Case& c : cases) {
    std::string path;
    EXPECT_EQ(QCommDevicePath(c.name, path), c.ok);
    if (c.ok) {
      EXPECT_EQ(path, c.path);
    }
  }
  EXPECT_EQ(OpenCommPort(u"LPT1"), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  // Only terminals are ports.
  setenv("QUORLANDS_COM13", "/dev/null", 1);
  EXPECT_EQ(OpenCommPort(u"COM13"), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST(CommPort, OpenIsExclusiveUntilClosed) {
  TPty pty(40);
  HANDLE h = OpenCommPort(pty.name.c_str());
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(OpenCommPort(pty.name.c_str()), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_TRUE(CloseCommPort(h));
  EXPECT_FALSE(CloseCommPort(h));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  TOpenPort again(pty.name);
  EXPECT_NE(again.h, INVALID_HANDLE_VALUE);
}

TEST(CommPort, ModeStringsAndLineSettings) {
  TPty pty(41);
  TOpenPort port(pty.name);
  ASSERT_NE(port.h, INVALID_HANDLE_VALUE);
  DCB dcb{};
  ASSERT_TRUE(GetCommState(port.h, &dcb));
  ASSERT_TRUE(BuildCommDCB(u"COM41: baud=115200 parity=M data=8 stop=1", &dcb));
  EXPECT_EQ(dcb.BaudRate, 115200u);
  EXPECT_EQ(dcb.Parity, MARKPARITY);
  EXPECT_EQ(dcb.ByteSize, 8);
  EXPECT_EQ(dcb.StopBits, ONESTOPBIT);
  ASSERT_TRUE(SetCommState(port.h, &dcb));
  // Mark parity: the stick bit with odd sense (the terminal itself drops the enable bit).
  EXPECT_EQ(pty.LineFlags() & (CMSPAR | PARODD), tcflag_t(CMSPAR | PARODD));
  ASSERT_TRUE(BuildCommDCBA("baud=57600 parity=s data=7 stop=2", &dcb));
  ASSERT_TRUE(SetCommState(port.h, &dcb));
  EXPECT_EQ(pty.LineFlags() & (CMSPAR | PARODD | CSTOPB), tcflag_t(CMSPAR | CSTOPB));
  DCB back{};
  ASSERT_TRUE(GetCommState(port.h, &back));
  EXPECT_EQ(back.BaudRate, 57600u);
  EXPECT_EQ(back.Parity, SPACEPARITY);

  // Malformed strings and impossible framing are refused and change nothing.
  for (const char* bad : {"baud=", "parity=x", "data=9", "stop=3", "speed=9600", "baud=12a"}) {
    DCB d = back;
    EXPECT_FALSE(BuildCommDCBA(bad, &d)) << bad;
  }
  DCB odd = back;
  odd.StopBits = ONE5STOPBITS;
  EXPECT_FALSE(SetCommState(port.h, &odd));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(CommPort, ReadTimeoutsFollowTheirSettings) {
  TPty pty(42);
  TOpenPort port(pty.name);
  ASSERT_NE(port.h, INVALID_HANDLE_VALUE);
  char buf[16];
  DWORD got = 99;

  // Return at once with what waits.
  COMMTIMEOUTS to{MAXDWORD, 0, 0, 0, 0};
  ASSERT_TRUE(SetCommTimeouts(port.h, &to));
  ASSERT_TRUE(ReadCommPort(port.h, buf, sizeof buf, &got));
  EXPECT_EQ(got, 0u);

  // A total time-out ends a read with the bytes that came.
  pty.Put("ab");
  to = {0, 0, 40, 0, 0};
  ASSERT_TRUE(SetCommTimeouts(port.h, &to));
  auto t0 = std::chrono::steady_clock::now();
  ASSERT_TRUE(ReadCommPort(port.h, buf, sizeof buf, &got));
  EXPECT_EQ(std::string(buf, got), "ab");
  EXPECT_GE(MsSince(t0), 35);

  // The first byte ends a read that waits for any.
  to = {MAXDWORD, MAXDWORD, 2000, 0, 0};
  ASSERT_TRUE(SetCommTimeouts(port.h, &to));
  std::thread later([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    pty.Put("x");
  });
  ASSERT_TRUE(ReadCommPort(port.h, buf, sizeof buf, &got));
  later.join();
  EXPECT_EQ(std::string(buf, got), "x");

  // Without time-outs a read waits for every byte asked for.
  to = {0, 0, 0, 0, 0};
  ASSERT_TRUE(SetCommTimeouts(port.h, &to));
  std::thread writer([&] {
    for (char c : std::string("hello")) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      pty.Put(std::string(1, c));
    }
  });
  ASSERT_TRUE(ReadCommPort(port.h, buf, 5, &got));
  writer.join();
  EXPECT_EQ(std::string(buf, got), "hello");

  // An interval time-out counts from the first byte.
  to = {30, 0, 0, 0, 0};
  ASSERT_TRUE(SetCommTimeouts(port.h, &to));
  pty.Put("xyz");
  ASSERT_TRUE(ReadCommPort(port.h, buf, sizeof buf, &got));
  EXPECT_EQ(std::string(buf, got), "xyz");
}

// A pseudo-terminal hands what is written to its other end at once, where it waits to be taken in;
// no drain waits for that, so a purge of the output must not take it back (a finish that writes its
// stop code and then purges would lose it).
TEST(CommPort, PurgeOfAPseudoTerminalsOutputKeepsWhatWasWritten) {
  TPty pty(44);
  TOpenPort port(pty.name);
  ASSERT_NE(port.h, INVALID_HANDLE_VALUE);
  std::string expected;
  for (int i = 0; i < 200; ++i) {
    const char b = static_cast<char>('A' + i % 26);
    DWORD n = 0;
    ASSERT_TRUE(WriteCommPort(port.h, &b, 1, &n));
    ASSERT_TRUE(PurgeComm(port.h, PURGE_TXCLEAR | PURGE_RXCLEAR));
    expected += b;
  }
  // A marker written last arrives after everything that was not lost.
  DWORD n = 0;
  ASSERT_TRUE(WriteCommPort(port.h, "!", 1, &n));
  expected += '!';
  std::string got;
  while (got.empty() || got.back() != '!') {
    pollfd p{pty.master, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 10000), 1) << got;
    char buf[256];
    const ssize_t r = read(pty.master, buf, sizeof buf);
    ASSERT_GT(r, 0);
    got.append(buf, static_cast<std::size_t>(r));
  }
  EXPECT_EQ(got, expected);
}

// Bytes the line received count in the queue at once, even while the terminal layer still has to
// move them to its queue: a reader that asks how much waits never takes a talking line for a quiet one.
TEST(CommPort, TheQueueCountsEveryByteTheLineReceived) {
  TPty pty(45);
  TOpenPort port(pty.name);
  ASSERT_NE(port.h, INVALID_HANDLE_VALUE);
  for (int i = 0; i < 200; ++i) {
    pty.Put("0123456789");
    COMSTAT stat{};
    DWORD errors = 0;
    ASSERT_TRUE(ClearCommError(port.h, &errors, &stat));
    ASSERT_EQ(stat.cbInQue, 10u) << "round " << i;
    ASSERT_TRUE(PurgeComm(port.h, PURGE_RXCLEAR));
  }
}

TEST(CommPort, WritesQueueCountsPurgeAndAbort) {
  TPty pty(43);
  TOpenPort port(pty.name);
  ASSERT_NE(port.h, INVALID_HANDLE_VALUE);
  DWORD n = 0;
  ASSERT_TRUE(WriteCommPort(port.h, "\x0a\xee", 2, &n));
  EXPECT_EQ(n, 2u);
  EXPECT_EQ(pty.Take(2), "\x0a\xee");

  pty.Put("12345");
  COMSTAT stat{};
  DWORD errors = 7;
  ASSERT_TRUE(WaitForCondition([&] { return ClearCommError(port.h, &errors, &stat) && stat.cbInQue == 5; }));
  EXPECT_EQ(errors, 0u);
  ASSERT_TRUE(PurgeComm(port.h, PURGE_RXCLEAR | PURGE_TXCLEAR));
  ASSERT_TRUE(ClearCommError(port.h, &errors, &stat));
  EXPECT_EQ(stat.cbInQue, 0u);

  // An abort ends a read that waits on another thread.
  std::thread aborter([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    PurgeComm(port.h, PURGE_RXABORT);
  });
  char buf[4];
  EXPECT_FALSE(ReadCommPort(port.h, buf, sizeof buf, &n));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_OPERATION_ABORTED));
  aborter.join();

  // A line whose other end is gone fails instead of waiting forever.
  close(pty.master);
  pty.master = -1;
  close(pty.slave);
  pty.slave = -1;
  EXPECT_FALSE(ReadCommPort(port.h, buf, sizeof buf, &n));
  EXPECT_FALSE(WriteCommPort(port.h, "x", 1, &n));
  EXPECT_EQ(ReadCommPort(nullptr, buf, 1, &n), FALSE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "IpcChannel.h"

using namespace ipc;

namespace {

struct Folder {
  std::filesystem::path dir;
  explicit Folder(const char* name) {
    const std::string leaf = std::string("quorlands-ipc-") + name + "-" + std::to_string(getpid());
    dir = std::filesystem::temp_directory_path() / leaf;
    // A socket's path has to fit its address; a long TMPDIR (CI sets one) would make Listen refuse.
    if ((dir / "Quorlands.tmp").string().size() >= sizeof(sockaddr_un::sun_path)) dir = std::filesystem::path("/tmp") / leaf;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    chmod(dir.c_str(), 0700);
  }
  ~Folder() { std::filesystem::remove_all(dir); }
  CString Str() const { return CString::FromUtf8(dir.string() + "/"); }
  CString Socket() const { return CString::FromUtf8((dir / "Quorlands.tmp").string()); }
};

QCoreApplication& App() {
  static int argc = 1;
  static char name[] = "ipc";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
  (void)app;
  return *QCoreApplication::instance();
}

// Runs the controller on a thread while this thread serves its requests.
template <class Body>
void Controller(Body body) {
  App();
  std::atomic<bool> done{false};
  std::thread t([&] {
    body();
    done = true;
  });
  while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  t.join();
}

}  // namespace

// Requests come with their payload and get their results; messages the handler sends come first.
TEST(IpcChannel, RequestsResultsAndMessagesInOrder) {
  App();
  Folder f("frames");
  CIpcServer server;
  std::vector<std::pair<DWORD, std::string>> seen;
  ASSERT_TRUE(server.Listen(f.Str(), u"Quorlands.tmp", [&](UINT_PTR c, DWORD code, const BYTE* p, DWORD cb) -> LRESULT {
    seen.emplace_back(code, std::string(reinterpret_cast<const char*>(p), cb));
    if (code == 30) server.Send(c, 34, "a$$$", 4);
    return code == 23 ? -1 : static_cast<LRESULT>(cb);
  }));
  struct stat st{};
  ASSERT_EQ(lstat((f.dir / "Quorlands.tmp").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 077, 0u);
  Controller([&] {
    CIpcClient client;
    ASSERT_TRUE(client.Connect(f.Socket()));
    struct Case {
      DWORD code;
      std::string payload;
      LRESULT result;
      size_t messages;
    } cases[] = {{23, "", -1, 0}, {52, "12345678", 8, 0}, {30, "", 0, 1}};
    for (const Case& c : cases) {
      LRESULT r = 99;
      std::vector<CIpcClient::Message> msgs;
      ASSERT_TRUE(client.Request(c.code, c.payload.data(), static_cast<DWORD>(c.payload.size()), r, &msgs)) << c.code;
      EXPECT_EQ(r, c.result) << c.code;
      ASSERT_EQ(msgs.size(), c.messages) << c.code;
      if (c.messages) {
        EXPECT_EQ(msgs[0].dwCode, 34u);
        EXPECT_EQ(std::string(msgs[0].data.begin(), msgs[0].data.end()), "a$$$");
      }
    }
  });
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[1].second, "12345678");
}

// A frame announcing more than 1 MiB closes the connection; another user is refused; a second
// program finds the name taken and leaves it to the first.
TEST(IpcChannel, OversizedFramesOtherUsersAndASecondProgramAreRefused) {
  App();
  Folder f("refuse");
  CIpcServer server;
  int calls = 0;
  ASSERT_TRUE(server.Listen(f.Str(), u"Quorlands.tmp", [&](UINT_PTR, DWORD, const BYTE*, DWORD) -> LRESULT {
    ++calls;
    return 1;
  }));
  Controller([&] {
    CIpcClient client;
    ASSERT_TRUE(client.Connect(f.Socket()));
    const BYTE big[8] = {1, 0, 0, 0, 0x01, 0x00, 0x10, 0x00};  // code 1, 1 MiB + 256
    ASSERT_TRUE(client.SendRaw(big, sizeof big));
    EXPECT_TRUE(client.WaitClosed(5000));
  });
  SetPeerUidHook([](int) { return static_cast<long long>(getuid()) + 1; });
  Controller([&] {
    CIpcClient client;
    ASSERT_TRUE(client.Connect(f.Socket()));  // the kernel accepts; the program closes it at once
    LRESULT r = 0;
    EXPECT_FALSE(client.Request(10, nullptr, 0, r, nullptr, 3000));
  });
  SetPeerUidHook(nullptr);
  EXPECT_EQ(calls, 0);
  CIpcServer second;
  EXPECT_FALSE(second.Listen(f.Str(), u"Quorlands.tmp", nullptr));
  EXPECT_TRUE(server.IsListening());
  Controller([&] {
    CIpcClient client;
    ASSERT_TRUE(client.Connect(f.Socket()));
    LRESULT r = 0;
    EXPECT_TRUE(client.Request(10, nullptr, 0, r, nullptr));
    EXPECT_EQ(r, 1);
  });
  // Once the first has gone, its leftover socket file does not stop the next one.
  server.Close();
  EXPECT_TRUE(second.Listen(f.Str(), u"Quorlands.tmp", nullptr));
}

// A folder others can enter is not used, and a symbolic link is not followed for the image file.
TEST(IpcChannel, UnsafeFolderAndLinkedSectionAreRefused) {
  Folder f("unsafe");
  chmod(f.dir.c_str(), 0755);
  CIpcServer server;
  EXPECT_FALSE(server.Listen(f.Str(), u"Quorlands.tmp", nullptr));
  chmod(f.dir.c_str(), 0700);
  std::filesystem::create_symlink(f.dir / "elsewhere", f.dir / "Test");
  CIpcSection linked;
  EXPECT_FALSE(linked.Create(CString::FromUtf8((f.dir / "Test").string()), 2621940));
  std::filesystem::remove(f.dir / "Test");
  CIpcSection section;
  ASSERT_TRUE(section.Create(CString::FromUtf8((f.dir / "Test").string()), 2621940));
  struct stat st{};
  ASSERT_EQ(stat((f.dir / "Test").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, 2621940);
}

namespace {

// Serves events until the condition holds or 5 s have passed.
template <class Cond>
bool ServeUntil(Cond cond) {
  for (int i = 0; i < 500 && !cond(); ++i) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    usleep(10000);
  }
  return cond();
}

}  // namespace

// Hostile peers of our own user: more connections than the bound are closed at once, half-sent frames
// are dropped after their time, and a connection that sends nothing keeps its place.
TEST(IpcChannel, HostileConnectionsAreBoundedAndHalfFramesTimeOut) {
  App();
  Folder f("bounds");
  CIpcServer server;
  int calls = 0;
  server.SetLimits(3, 150);
  ASSERT_TRUE(server.Listen(f.Str(), u"Quorlands.tmp", [&](UINT_PTR, DWORD, const BYTE*, DWORD) -> LRESULT {
    ++calls;
    return 7;
  }));
  CIpcClient clients[5];
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(clients[i].Connect(f.Socket()));
    ASSERT_TRUE(ServeUntil([&] { return server.GetConnectionCount() == i + 1; }));
  }
  for (int i = 3; i < 5; ++i) ASSERT_TRUE(clients[i].Connect(f.Socket()));  // queued by the kernel, closed by us
  ASSERT_TRUE(ServeUntil([&] { return clients[3].WaitClosed(0) && clients[4].WaitClosed(0); }));
  EXPECT_EQ(server.GetConnectionCount(), 3);

  // Half a header, and a header with half its payload: both dropped once their time is up.
  const BYTE half[] = {10, 0, 0};
  const BYTE partial[] = {10, 0, 0, 0, 0, 0, 0x10, 0, 1, 2, 3};  // 1 MiB announced, 3 bytes sent
  ASSERT_TRUE(clients[0].SendRaw(half, sizeof half));
  ASSERT_TRUE(clients[1].SendRaw(partial, sizeof partial));
  ASSERT_TRUE(ServeUntil([&] { return server.GetConnectionCount() == 1; }));
  EXPECT_TRUE(clients[0].WaitClosed(0));
  EXPECT_TRUE(clients[1].WaitClosed(0));

  // The idle one is still served, and the freed places take new controllers.
  Controller([&] {
    LRESULT r = 0;
    EXPECT_TRUE(clients[2].Request(10, nullptr, 0, r, nullptr, 3000));
    EXPECT_EQ(r, 7);
    CIpcClient next;
    ASSERT_TRUE(next.Connect(f.Socket()));
    EXPECT_TRUE(next.Request(10, nullptr, 0, r, nullptr, 3000));
  });
  EXPECT_EQ(calls, 2);
}

// With no descriptor left the pending connection cannot be taken: accepting pauses instead of spinning
// on the readable socket, and takes the connection once descriptors are free again.
TEST(IpcChannel, HostileDescriptorExhaustionPausesAccepting) {
  App();
  Folder f("fdlimit");
  CIpcServer server;
  ASSERT_TRUE(server.Listen(f.Str(), u"Quorlands.tmp", [](UINT_PTR, DWORD, const BYTE*, DWORD) -> LRESULT { return 1; }));
  CIpcClient client;
  ASSERT_TRUE(client.Connect(f.Socket()));
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
  std::vector<int> hogs;
  for (;;) {  // fill the table up to a lowered limit
    const int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (fd < 0) break;
    hogs.push_back(fd);
    if (hogs.size() == 1) {
      rlimit low = old;
      low.rlim_cur = static_cast<rlim_t>(fd + 1);
      ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    }
  }
  const bool paused = ServeUntil([&] { return server.IsAcceptPaused() != FALSE; });
  for (int fd : hogs) close(fd);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &old), 0);
  EXPECT_TRUE(paused);
  EXPECT_EQ(server.GetConnectionCount(), 0);
  EXPECT_TRUE(ServeUntil([&] { return server.GetConnectionCount() == 1; }));
}

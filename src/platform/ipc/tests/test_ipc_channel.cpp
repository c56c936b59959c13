#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

#include "IpcChannel.h"

using namespace ipc;

namespace {

struct Folder {
  std::filesystem::path dir;
  explicit Folder(const char* name) {
    dir = std::filesystem::temp_directory_path() / (std::string("quorlands-ipc-") + name + "-" + std::to_string(getpid()));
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

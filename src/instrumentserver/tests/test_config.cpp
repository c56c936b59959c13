// Server configuration: defaults written back to the application profile, conversions, marker file.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Registry.h"
#include "RodizServerConfig.h"
#include "WinApp.h"

namespace {

// Checks the values CRodizServerConfig reads from and writes to the application profile, and the
// message CExecutableHandle posts when asked to kill its program. Each test runs on a fresh
// temporary directory: its registry folder is put in the environment, the registry cache is
// dropped, and only then is the application object created, so settings from one test do not reach
// the next. The tests write through m_pApp and read back through a config object on the same
// "Server" section, or the other way round. TearDown releases the application before it deletes
// the directory.
class ConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (std::filesystem::temp_directory_path() / "ambrule-config-XXXXXX").string();
    // mkdtemp replaces the trailing X characters in place, so it needs the string's own writable
    // buffer; afterwards tmpl holds the real path.
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    m_root = tmpl;
    std::filesystem::create_directories(m_root / "registry");
    setenv("QUORLANDS_REGISTRY", (m_root / "registry").c_str(), 1);
    QRegistryDropCache();
    m_pApp = std::make_unique<CWinApp>(u"AmbruleTest");
    m_pApp->SetRegistryKey(u"Tests");
  }
  void TearDown() override {
    m_pApp.reset();
    std::filesystem::remove_all(m_root);
  }
  std::filesystem::path m_root;
  std::unique_ptr<CWinApp> m_pApp;
};

}  // namespace

TEST_F(ConfigTest, DefaultsAreWrittenBackWhereTheyShouldBe) {
  CRodizServerConfig config(u"Server");
  EXPECT_EQ(config.NetworkProtocol(), CString(u"ncalrpc"));
  // The fallback "none" tells a stored value from a missing one: getting "ncalrpc" back means the
  // getter above saved its default.
  EXPECT_EQ(m_pApp->GetProfileString(u"Server", u"NetworkProtocol", u"none"), CString(u"ncalrpc"));
  config.TemplateDllFilenames();
  // Here the fallback does come back, so asking for the template names leaves no entry in the
  // profile.
  EXPECT_EQ(m_pApp->GetProfileString(u"Server", u"TemplateDLLs", u"none"), CString(u"none"));
  EXPECT_EQ(config.NumberOfQualifiedParameterInstances(), 5);
}

TEST_F(ConfigTest, Conversions) {
  CRodizServerConfig config(u"Server");
  // Leading digits decide the number: "7abc" gives 7, and "x", which has none, gives 0. One config
  // object serves all three rounds, so a level kept from an earlier read would fail here.
  for (auto [text, level] : {std::pair{u"7abc", 7}, {u"x", 0}, {u"12", 12}}) {
    m_pApp->WriteProfileString(u"Server", u"DebugLevel", text);
    EXPECT_EQ(config.DebugLevel(), level);
  }
  m_pApp->WriteProfileInt(u"Server", u"SurfaceAnalysisRemoveMeanAfterFiltering", 2);
  // A stored 2 counts as false, so this setting is not a plain non-zero test.
  EXPECT_FALSE(config.IsRemoveMeanAfterFiltering());
  m_pApp->WriteProfileInt(u"Server", u"HPRMinimumResolution", 10);
  // The stored integer is scaled by one millionth: 10 becomes 0.00001.
  EXPECT_DOUBLE_EQ(config.GetHPRMinResolutionMM(), 0.00001);
  config.SetDailyBackupEnabled(1);
  EXPECT_EQ(config.DailyBackupEnabled(), 1);
}

TEST_F(ConfigTest, MarkerFileOfTheLastFullLoad) {
  CRodizServerConfig config(u"Server");
  const auto dir = m_root / "config";
  std::filesystem::create_directories(dir);
  m_pApp->WriteProfileString(u"Server", u"ConfigDirectory", CString(dir.c_str()));
  const BOOL bFirst = config.IsFirstFullLoad();
  EXPECT_TRUE(bFirst);
  FILETIME ft = config.LastFullLoadTime();
  // The two halves are joined with OR, so the result is zero only if both are zero, which is the
  // answer before any load has been recorded.
  EXPECT_EQ(ft.dwLowDateTime | ft.dwHighDateTime, 0u);
  config.UpdateLastFullLoadTime();
  ft = config.LastFullLoadTime();
  EXPECT_NE(ft.dwLowDateTime | ft.dwHighDateTime, 0u);
  EXPECT_TRUE(config.IsFirstFullLoad());  // answered once per run
}

#include "ExecutableHandle.h"
#include "WindowMessage.h"

namespace {
std::vector<std::pair<UINT_PTR, WPARAM>> g_posted;
// Accepts posts to the one handle value 0x1234 and notes message and wParam; for other handles it
// returns FALSE and records nothing.
BOOL RecordPost(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM) {
  if (reinterpret_cast<UINT_PTR>(hWnd) != 0x1234) return FALSE;  // not a window
  g_posted.emplace_back(nMsg, wParam);
  return TRUE;
}
}  // namespace

TEST_F(ConfigTest, ExecutableHandlesAndTheirCloseCommand) {
  QPostMessageHandler old = QSetPostMessageHandler(&RecordPost);
  g_posted.clear();
  CExecutableHandle never(u"NeverStarted");
  EXPECT_EQ(never.GetHandle(), nullptr);
  never.Kill();
  EXPECT_TRUE(g_posted.empty());

  // The process id in the name keeps test processes running at the same time from sharing it.
  CExecutableHandle program(CString::FromUtf8("Program-" + std::to_string(::getpid())));
  program.SetHandle(reinterpret_cast<HWND>(static_cast<UINT_PTR>(0x1234)));
  EXPECT_EQ(reinterpret_cast<UINT_PTR>(program.GetHandle()), 0x1234u);
  program.Kill();
  ASSERT_EQ(g_posted.size(), 1u);
  EXPECT_EQ(g_posted[0].first, 0x0111u);
  EXPECT_EQ(g_posted[0].second, 100u);
  program.SetHandle(reinterpret_cast<HWND>(static_cast<UINT_PTR>(0x9999)));  // no longer a window
  program.Kill();
  // The handler refuses 0x9999, so the count stays at the one post recorded before.
  EXPECT_EQ(g_posted.size(), 1u);
  EXPECT_FALSE(program.IsRunning());  // nobody holds its mutex
  QSetPostMessageHandler(old);
}

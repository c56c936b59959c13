// A private temporary folder and registry for each test, and the shell's global state reset around
// it.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "CString.h"
#include "MessageBoxes.h"
#include "NumbersPrefs.h"
#include "Preferences.h"
#include "Registry.h"
#include "ShellState.h"
#include "SpyLog.h"

class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // under the temporary folder the run was given, which the test then replaces with its own
    const char* pOuter = std::getenv("TMPDIR");
    m_outerTmp = pOuter ? pOuter : "";
    std::string tmpl = (std::filesystem::temp_directory_path() / "shelltest-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    m_root = tmpl;
    std::filesystem::create_directories(m_root / "tmp");
    std::filesystem::permissions(m_root / "tmp", std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
    std::filesystem::create_directories(m_root / "registry");
    setenv("TMPDIR", (m_root / "tmp").c_str(), 1);
    setenv("QUORLANDS_REGISTRY", (m_root / "registry").c_str(), 1);
    QRegistryDropCache();
    ResetShellState();
  }

  void TearDown() override {
    ResetShellState();
    std::error_code ec;
    std::filesystem::remove_all(m_root, ec);
    if (m_outerTmp.empty())
      unsetenv("TMPDIR");
    else
      setenv("TMPDIR", m_outerTmp.c_str(), 1);
    QRegistryDropCache();
  }

  static void ResetShellState() {
    SetSpyLogClock(nullptr);
    SetMessageBoxHook(nullptr);
    SetStringTranslator(nullptr);
    SetCurrentDocumentProvider(nullptr);
    SetArchiveFormatVersionQuery(nullptr);
    SetDebugOutputSink(nullptr);
    EnableErrorMessages(TRUE);
    SetAutomatedRun(FALSE);
    EnableDebugOutput(FALSE);
    g_nInterfaceLanguage = 1;
    GetNumbersPrefs() = CNumbersPrefs();
  }

  std::filesystem::path TempFolder() const { return m_root / "tmp"; }
  std::filesystem::path LogPath() const { return TempFolder() / "QuorlandsSpy4.txt"; }

  static std::string ReadBytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  static void WriteBytes(const std::filesystem::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  // An empty log, as the start of a run leaves it, so that lines can be appended.
  void CreateEmptyLog() const { WriteBytes(LogPath(), ""); }
  std::string LogText() const { return ReadBytes(LogPath()); }

  std::filesystem::path m_root;
  std::string m_outerTmp;
};

inline std::string Utf8(const CString& s) { return s.ToUtf8(); }

// Tests that read or write the application profile get a registry of their own, dropped afterwards.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "Registry.h"
#include "ScratchFolder.h"

// Settings written outside a RegistryTest (a plain test that stores a filter's defaults) go to a
// store of the process, removed at exit, never to the user's.
inline const bool g_bProcessRegistry = [] {
  static const QScratchFolder dir("qregistry-process");
  setenv("QUORLANDS_REGISTRY", dir.Path().c_str(), 1);
  return true;
}();

class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* p = std::getenv("QUORLANDS_REGISTRY")) m_previous = p;
    std::string tmpl = (std::filesystem::temp_directory_path() / "qregistry-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    m_root = tmpl;
    setenv("QUORLANDS_REGISTRY", m_root.c_str(), 1);
    QRegistryDropCache();
  }
  void TearDown() override { QRegistryDropCache(); }
  // Removed last, after a derived fixture's members, which may still write settings as they go; the
  // tests after it find the store they had before.
  ~RegistryTest() override {
    QRegistryDropCache();
    std::error_code ec;
    if (!m_root.empty()) std::filesystem::remove_all(m_root, ec);
    if (!m_previous.empty()) setenv("QUORLANDS_REGISTRY", m_previous.c_str(), 1);
  }
  std::filesystem::path m_root;
  std::string m_previous;
};

// A private registry folder for each test: QUORLANDS_REGISTRY points into a fresh temporary folder
// and the store cache is dropped before and after.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "Registry.h"

// Gives each test an empty registry folder of its own and puts the environment back afterwards. A
// fixture that overrides SetUp must call this one before it uses Folder().
class RegistryFolderTest : public testing::Test {
 protected:
  void SetUp() override {
    if (const char* old = std::getenv("QUORLANDS_REGISTRY")) m_oldEnv = old;
    std::string tmpl = (std::filesystem::temp_directory_path() / "qreg-test-XXXXXX").string();
    ASSERT_NE(nullptr, mkdtemp(tmpl.data()));
    m_temp = tmpl;
    std::filesystem::path folder = m_temp / "registry";
    ASSERT_EQ(0, mkdir(folder.c_str(), 0700));
    SetRegistryFolder(folder);
  }

  void TearDown() override {
    if (m_oldEnv) setenv("QUORLANDS_REGISTRY", m_oldEnv->c_str(), 1);
    else unsetenv("QUORLANDS_REGISTRY");
    QRegistryDropCache();
    // The error code form keeps a failed removal from throwing out of the teardown.
    std::error_code ec;
    std::filesystem::remove_all(m_temp, ec);
  }

  void SetRegistryFolder(const std::filesystem::path& folder) {
    m_folder = folder;
    setenv("QUORLANDS_REGISTRY", folder.c_str(), 1);
    // Dropped after the variable has changed, so nothing cached from the previous folder remains.
    QRegistryDropCache();
  }

  const std::filesystem::path& Folder() const { return m_folder; }

 private:
  // Empty if the variable was not set, which differs from set to an empty text.
  std::optional<std::string> m_oldEnv;
  std::filesystem::path m_temp;
  std::filesystem::path m_folder;
};

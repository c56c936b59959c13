// Tests that read or write the application profile get a registry of their own, dropped afterwards.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "Registry.h"

class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (std::filesystem::temp_directory_path() / "qregistry-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    m_root = tmpl;
    setenv("QUORLANDS_REGISTRY", m_root.c_str(), 1);
    QRegistryDropCache();
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(m_root, ec);
    QRegistryDropCache();
  }
  std::filesystem::path m_root;
};

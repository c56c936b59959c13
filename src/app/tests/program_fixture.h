// A started program of its own for the tests that send commands to its main frame, with the check
// that the child printed what was expected.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "program_child.h"

namespace program_test {

// A fresh folder of the test's own under the temporary folder.
inline std::string Folder(const char* pszPrefix, const char* pszName) {
  return program_child::Folder(std::string(pszPrefix) + "-", pszName);
}

using program_child::AnswerOk;
using program_child::Enabled;
using program_child::RunProgram;

// Runs the body in a started program of its own and expects the child to exit 0 having printed
// what the regular expression matches.
template <class Body>
void ExpectProgramPrints(const char* pszPrefix, Body body, const char* pszExpected) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::string registry = Folder(pszPrefix, "run");
  EXPECT_EXIT(RunProgram(registry, body), testing::ExitedWithCode(0), pszExpected);
  std::filesystem::remove_all(registry);
}

}  // namespace program_test

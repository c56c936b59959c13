// The operator runs' view of the started program: the body returns the child's exit code.
#pragma once

#include <cstdlib>
#include <string>

#include "program_fixture.h"

namespace operator_program {

inline std::string Folder(const char* prefix, const char* name) { return program_test::Folder(prefix, name); }

template <class Body>
void RunProgram(const std::string& registry, Body body) {
  program_test::RunProgram(registry, [&](CApplication& app) { std::_Exit(body(app)); });
}

}  // namespace operator_program

// The first thing wrong with how a shown dialog lays out its controls, empty when all is well.
#pragma once

#include <string>
#include <vector>

#include "DialogTestKit.h"

inline std::string Problems(CWnd* p) {
  const std::vector<std::string> problems = DialogLooksProblems(p);
  return problems.empty() ? std::string() : problems[0];
}

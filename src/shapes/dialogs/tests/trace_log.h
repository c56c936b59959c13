// The trace log as the tests read it back.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

#include "SpyLog.h"

inline std::string TraceLogText() {
  std::ifstream in(GetSpyLogPath().ToUtf8());
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The resource compiler as a library: script in, compiled resources out.
#pragma once

#include <string>
#include <vector>

#include "RcModel.h"
#include "RcPreprocessor.h"

namespace rc {

struct CompileResult {
  Script script;
  std::vector<std::string> dependencies;  // every file read: script, headers, resource files
  std::vector<std::string> warnings;      // formatted "path:line: warning: text"
};

// Compiles the script at path; throws CompileError ("path:line: error: text") at the first fault.
CompileResult CompileScript(const std::string& path, const PreprocessOptions& options);

}  // namespace rc

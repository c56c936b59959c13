#include "RcCompiler.h"

#include "RcParser.h"

namespace rc {

CompileResult CompileScript(const std::string& path, const PreprocessOptions& options) {
  FileTable files;
  Diagnostics diagnostics;
  Preprocessor preprocessor(options, files, diagnostics);
  const std::vector<Token> tokens = preprocessor.Run(path);
  CompileResult result;
  result.script = ParseScript(tokens, diagnostics,
                              [&](const std::string& file) { return preprocessor.ReadFile(file); });
  result.dependencies = preprocessor.FilesRead();
  result.warnings = diagnostics.Warnings();
  return result;
}

}  // namespace rc

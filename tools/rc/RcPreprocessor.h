// The preprocessor subset resource scripts use: #include, #define/#undef of object-like macros,
// #if/#ifdef/#ifndef/#elif/#else/#endif, #pragma code_page and once, #error, comments and line
// splicing. Its output is the token stream of the script with macros expanded.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "RcLexer.h"
#include "RcSupport.h"

namespace rc {

struct PreprocessOptions {
  std::vector<std::string> includeDirs;                       // searched after the including file's folder
  std::vector<std::pair<std::string, std::string>> defines;   // NAME, value ("1" when empty)
  FileReader reader;                                           // disk when empty
};

// Statement and option words of the script language. They are never replaced by macros, so a
// header that defines, say, CONTROL for C++ code cannot break a dialog.
bool IsScriptKeyword(const std::string& word);

class Preprocessor {
 public:
  Preprocessor(const PreprocessOptions& options, FileTable& files, Diagnostics& diagnostics);

  // Preprocesses the script; throws CompileError.
  std::vector<Token> Run(const std::string& path);

  // Every file opened, in order (the script, the headers), for the build's dependency file.
  const std::vector<std::string>& FilesRead() const { return m_filesRead; }

  std::optional<std::string> ReadFile(const std::string& path);

 private:
  struct Macro {
    std::string body;  // text after the name; lexed when first used
    Location where;
    bool functionLike = false;
    bool lexed = false;
    std::vector<Token> tokens;
  };
  struct Conditional {
    Location where;
    bool parentActive = true;
    bool active = false;
    bool anyTaken = false;
    bool seenElse = false;
  };

  void ProcessFile(const std::string& path, int depth);
  void Directive(std::string_view text, const Location& where, const std::string& path,
                 std::vector<Conditional>& conds, bool active, int depth);
  void Define(std::string_view text, const Location& where);
  bool EvaluateCondition(std::string_view text, const Location& where);
  void Expand(Token token, std::vector<Token>& out, std::vector<std::string>& active, bool expandKeywords);
  std::string ResolveInclude(const std::string& name, bool quoted, const std::string& fromPath, const Location& where);

  PreprocessOptions m_options;
  FileTable& m_files;
  Diagnostics& m_diagnostics;
  std::map<std::string, Macro> m_macros;
  std::set<std::string> m_onceFiles;
  std::vector<std::string> m_filesRead;
  std::vector<Token> m_output;
};

}  // namespace rc

/*
 * Turns a resource script and the headers it includes into one flat token stream, obeying
 * directives and replacing object-like macros on the way. Run hands the root path to ProcessFile,
 * which cleans the text with PrepareText and walks it line by line: lines starting with # go to
 * Directive, other active script lines are lexed and pass through Expand into m_output. For
 * #include, Directive calls back into ProcessFile, so nested files share the macros, the once-set
 * and the output, while each file keeps its own stack of conditionals. Headers add directives but
 * no tokens. Faults throw CompileError and end the run; #warning is only reported.
 */
#include "RcPreprocessor.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "RcExpression.h"

namespace rc {

namespace {

// The root file has depth 0, so 32 nested levels pass and the 33rd throws. This also ends a header
// that includes itself without a guard.
constexpr int kMaxIncludeDepth = 32;
// Self-reference is already cut off by the list of active names, so only a long chain of different
// macros can reach this bound.
constexpr size_t kMaxExpansionDepth = 256;

// Words that Expand leaves untouched in script lines even if a header defines a macro of the same
// name; in #if conditions they are expanded like other names. The match is case-sensitive.
const std::set<std::string>& Keywords() {
  static const std::set<std::string> words = {
      // statements and blocks
      "ACCELERATORS", "BEGIN", "BITMAP", "CURSOR", "DESIGNINFO", "DIALOG", "DIALOGEX", "DLGINIT", "END",
      "FONT", "HTML", "ICON", "LANGUAGE", "MENU", "MENUEX", "MENUITEM", "MESSAGETABLE", "POPUP", "RCDATA",
      "STRINGTABLE", "TEXTINCLUDE", "TOOLBAR", "VERSIONINFO",
      // dialog statements and controls
      "AUTO3STATE", "AUTOCHECKBOX", "AUTORADIOBUTTON", "CAPTION", "CHARACTERISTICS", "CHECKBOX", "CLASS",
      "COMBOBOX", "CONTROL", "CTEXT", "DEFPUSHBUTTON", "EDITTEXT", "EXSTYLE", "GROUPBOX", "LISTBOX", "LTEXT",
      "PUSHBOX", "PUSHBUTTON", "RADIOBUTTON", "RTEXT", "SCROLLBAR", "STATE3", "STYLE", "VERSION", "NOT",
      "BUTTON", "EDIT", "STATIC",
      // menu options
      "CHECKED", "GRAYED", "HELP", "INACTIVE", "MENUBARBREAK", "MENUBREAK", "SEPARATOR",
      // accelerator options
      "ALT", "ASCII", "NOINVERT", "SHIFT", "VIRTKEY",
      // memory options
      "DISCARDABLE", "FIXED", "IMPURE", "LOADONCALL", "MOVEABLE", "NONSHARED", "PRELOAD", "PURE", "SHARED"};
  return words;
}

// Decides by extension, ignoring case, whether a file is C or C++ source. The answer controls both
// the treatment of 'c' literals and whether ordinary lines yield tokens; other extensions, or
// none, count as script.
bool IsHeaderFile(const std::string& path) {
  std::string ext = std::filesystem::path(path).extension().string();
  // The lambda takes unsigned char because tolower is undefined for negative values, which
  // non-ASCII path bytes can be where char is signed.
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext == ".h" || ext == ".hh" || ext == ".hpp" || ext == ".hxx" || ext == ".c" || ext == ".cpp" ||
         ext == ".cxx" || ext == ".inl";
}

std::string_view TrimLeft(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\f' || s[i] == '\v')) ++i;
  return s.substr(i);
}

std::string_view Trim(std::string_view s) {
  s = TrimLeft(s);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\f' || s.back() == '\v')) s.remove_suffix(1);
  return s;
}

// Line endings to LF, backslash-newline splices removed (the lines they joined are made up after the
// joined line so numbering stays), comments replaced by a blank. Header files also know 'c' literals.
std::string PrepareText(std::string raw, bool headerMode, const Location& fileStart) {
  // A UTF-8 byte order mark left in place would stand before a # on the first line and hide that
  // directive.
  if (raw.size() >= 3 && raw.compare(0, 3, "\xEF\xBB\xBF") == 0) raw.erase(0, 3);

  std::string unified;
  unified.reserve(raw.size());
  // CRLF and a lone CR both become one LF, so "a\r\nb\rc" counts as three lines.
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '\r') {
      unified.push_back('\n');
      if (i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
    } else {
      unified.push_back(raw[i]);
    }
  }

  std::string spliced;
  spliced.reserve(unified.size());
  int pendingLines = 0;
  for (size_t i = 0; i < unified.size(); ++i) {
    if (unified[i] == '\\' && i + 1 < unified.size() && unified[i + 1] == '\n') {
      ++pendingLines;
      ++i;
      continue;
    }
    spliced.push_back(unified[i]);
    if (unified[i] == '\n') {
      spliced.append(pendingLines, '\n');
      pendingLines = 0;
    }
  }
  // Covers a splice in the last line, where no LF follows to release the pending lines.
  spliced.append(pendingLines, '\n');

  enum class State { Code, String, Char, LineComment, BlockComment };
  State state = State::Code;
  std::string out;
  out.reserve(spliced.size());
  int line = 1;
  int blockStart = 0;
  for (size_t i = 0; i < spliced.size(); ++i) {
    const char c = spliced[i];
    const char next = i + 1 < spliced.size() ? spliced[i + 1] : '\0';
    if (c == '\n') ++line;
    switch (state) {
      case State::Code:
        if (c == '/' && next == '/') {
          state = State::LineComment;
          out.push_back(' ');
          ++i;
        } else if (c == '/' && next == '*') {
          state = State::BlockComment;
          blockStart = line;
          out.push_back(' ');
          ++i;
        } else {
          if (c == '"') state = State::String;
          if (c == '\'' && headerMode) state = State::Char;
          out.push_back(c);
        }
        break;
      case State::String:
      case State::Char: {
        const char quote = state == State::String ? '"' : '\'';
        out.push_back(c);
        if (c == '\n') {
          state = State::Code;  // unterminated; the lexer reports it
        } else if (c == '\\' && next != '\n' && next != '\0') {
          out.push_back(next);
          ++i;
        } else if (c == quote) {
          // A doubled quote inside a string stands for one quote, so "say ""hi"" // x" remains a
          // single string and its slashes are kept.
          if (quote == '"' && next == '"') {
            out.push_back(next);
            ++i;
          } else {
            state = State::Code;
          }
        }
        break;
      }
      case State::LineComment:
        if (c == '\n') {
          out.push_back('\n');
          state = State::Code;
        }
        break;
      case State::BlockComment:
        if (c == '\n') {
          // Line ends inside a comment are kept so that later lines retain their numbers.
          out.push_back('\n');
        } else if (c == '*' && next == '/') {
          state = State::Code;
          ++i;
        }
        break;
    }
  }
  // Reports the line where the comment opened, since the end of the file would not help to find
  // it. A // comment may end with the text.
  if (state == State::BlockComment) throw CompileError(Location{fileStart.file, blockStart}, "unterminated comment");
  return out;
}

// "1  + 2" and "1 + 2" match, but "1+2" does not: blanks are collapsed, never removed.
bool SameBody(std::string_view a, std::string_view b) {
  // Compare with runs of blanks collapsed, as redefinitions may be spaced differently.
  const auto squeeze = [](std::string_view s) {
    std::string r;
    bool blank = false;
    for (char c : Trim(s)) {
      if (c == ' ' || c == '\t') {
        blank = true;
        continue;
      }
      if (blank) r.push_back(' ');
      blank = false;
      r.push_back(c);
    }
    return r;
  };
  return squeeze(a) == squeeze(b);
}

}  // namespace

bool IsScriptKeyword(const std::string& word) { return Keywords().count(word) != 0; }

// Sets up the macros that exist before the first line is read. They are assigned directly rather
// than through Define, so a command-line RC_INVOKED replaces the built-in one without a conflict,
// whereas a #define in a file with a different body is a redefinition error.
Preprocessor::Preprocessor(const PreprocessOptions& options, FileTable& files, Diagnostics& diagnostics)
    : m_options(options), m_files(files), m_diagnostics(diagnostics) {
  // ReadFile and ResolveInclude call the reader without checking it, so it must be set here.
  if (!m_options.reader) m_options.reader = DiskFileReader();
  const Location commandLine{m_files.Add("<command line>"), 0};
  Macro invoked;
  invoked.body = "1";
  invoked.where = commandLine;
  m_macros["RC_INVOKED"] = invoked;
  for (const auto& [name, value] : m_options.defines) {
    if (name.empty() || !IsIdentifierStart(name[0]) ||
        !std::all_of(name.begin(), name.end(), [](char c) { return IsIdentifierChar(c); }))
      throw CompileError(commandLine, "invalid macro name '" + name + "'");
    Macro macro;
    // A name given without a value becomes 1, so that #if NAME holds.
    macro.body = value.empty() ? "1" : value;
    macro.where = commandLine;
    m_macros[name] = std::move(macro);
  }
}

std::optional<std::string> Preprocessor::ReadFile(const std::string& path) {
  auto text = m_options.reader(path);
  if (text) m_filesRead.push_back(path);
  return text;
}

std::vector<Token> Preprocessor::Run(const std::string& path) {
  m_output.clear();
  ProcessFile(std::filesystem::path(path).lexically_normal().generic_string(), 0);
  return std::move(m_output);
}

void Preprocessor::ProcessFile(const std::string& path, int depth) {
  if (m_onceFiles.count(path)) return;
  const Location fileStart{m_files.Add(path), 1};
  auto raw = ReadFile(path);
  if (!raw) throw CompileError(Location{fileStart.file, 0}, "cannot read the file");
  const bool headerMode = IsHeaderFile(path);
  const std::string text = PrepareText(std::move(*raw), headerMode, fileStart);

  // Local to this file, so an #if must be closed where it was opened; an included file cannot end
  // a conditional of its includer.
  std::vector<Conditional> conds;
  int lineNo = 0;
  size_t start = 0;
  // The <= lets empty text, or the empty piece after a final LF, pass as one last line; the break
  // below then ends the loop.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string_view line(text.data() + start, end - start);
    ++lineNo;
    const Location where{fileStart.file, lineNo};
    const bool active = conds.empty() || conds.back().active;
    const std::string_view trimmed = TrimLeft(line);
    // Directives are handed over even in skipped regions, because nested #if and #endif must still
    // be counted there.
    if (!trimmed.empty() && trimmed[0] == '#') {
      Directive(trimmed.substr(1), where, path, conds, active, depth);
    } else if (active && !headerMode) {
      // Tokens are lexed and expanded line by line, with the macros as defined at this point; a
      // later #define does not affect lines already emitted. C++ declarations in headers never get
      // here.
      std::vector<Token> tokens;
      LexLine(line, where, tokens);
      std::vector<std::string> expanding;
      for (Token& t : tokens) Expand(std::move(t), m_output, expanding, false);
    }
    if (end == text.size()) break;
    start = end + 1;
  }
  if (!conds.empty()) throw CompileError(conds.back().where, "#if without #endif");
}

// Handles the conditionals first, whatever the state, and the other directives only when active,
// so a skipped region may contain unknown directives or an #error. The active argument is the
// state before this line takes effect.
void Preprocessor::Directive(std::string_view text, const Location& where, const std::string& path,
                             std::vector<Conditional>& conds, bool active, int depth) {
  text = TrimLeft(text);
  size_t n = 0;
  while (n < text.size() && IsIdentifierChar(text[n])) ++n;
  const std::string name(text.substr(0, n));
  const std::string_view rest = Trim(text.substr(n));

  if (name == "if" || name == "ifdef" || name == "ifndef") {
    Conditional c;
    c.where = where;
    c.parentActive = active;
    if (active) {
      bool value;
      if (name == "if") {
        value = EvaluateCondition(rest, where);
      } else {
        size_t k = 0;
        while (k < rest.size() && IsIdentifierChar(rest[k])) ++k;
        if (k == 0 || !IsIdentifierStart(rest[0])) throw CompileError(where, "#" + name + " expects a macro name");
        if (!Trim(rest.substr(k)).empty()) throw CompileError(where, "extra text after #" + name + " name");
        const bool defined = m_macros.count(std::string(rest.substr(0, k))) != 0;
        value = name == "ifdef" ? defined : !defined;
      }
      c.active = value;
      c.anyTaken = value;
    } else {
      // The condition of a nested #if in a skipped region is not evaluated, so it cannot raise an
      // error.
      c.anyTaken = true;  // no branch of a skipped block is taken
    }
    conds.push_back(c);
    return;
  }
  if (name == "elif") {
    if (conds.empty()) throw CompileError(where, "#elif without #if");
    Conditional& c = conds.back();
    if (c.seenElse) throw CompileError(where, "#elif after #else");
    // Conditions are evaluated only until one holds. With #if 0, #elif 1, #elif 1, #else, just the
    // second branch is active and the third condition is not even lexed.
    if (c.parentActive && !c.anyTaken) {
      c.active = EvaluateCondition(rest, where);
      c.anyTaken = c.active;
    } else {
      c.active = false;
    }
    return;
  }
  if (name == "else") {
    if (conds.empty()) throw CompileError(where, "#else without #if");
    Conditional& c = conds.back();
    if (c.seenElse) throw CompileError(where, "#else after #else");
    c.seenElse = true;
    c.active = c.parentActive && !c.anyTaken;
    c.anyTaken = true;
    return;
  }
  if (name == "endif") {
    if (conds.empty()) throw CompileError(where, "#endif without #if");
    conds.pop_back();
    return;
  }
  if (!active) return;

  if (name.empty()) {
    if (!rest.empty()) throw CompileError(where, "invalid directive");
    return;
  }
  if (name == "define") {
    Define(rest, where);
  } else if (name == "undef") {
    size_t k = 0;
    while (k < rest.size() && IsIdentifierChar(rest[k])) ++k;
    if (k == 0 || !IsIdentifierStart(rest[0])) throw CompileError(where, "#undef expects a macro name");
    m_macros.erase(std::string(rest.substr(0, k)));
  } else if (name == "include") {
    // The length test rejects a lone quote, which would match as both first and last character.
    // The operand is taken literally, without macro expansion.
    if (rest.size() < 2 || !((rest.front() == '"' && rest.back() == '"') || (rest.front() == '<' && rest.back() == '>')))
      throw CompileError(where, "#include expects \"file\" or <file>");
    if (depth + 1 > kMaxIncludeDepth) throw CompileError(where, "#include nested too deeply");
    const std::string included = ResolveInclude(std::string(rest.substr(1, rest.size() - 2)), rest.front() == '"', path, where);
    ProcessFile(included, depth + 1);
  } else if (name == "pragma") {
    if (rest == "once") {
      // Affects later includes only; the rest of the current file is still processed.
      m_onceFiles.insert(path);
      return;
    }
    if (rest.substr(0, 9) == "code_page") {
      std::string_view arg = Trim(rest.substr(9));
      if (arg.size() < 2 || arg.front() != '(' || arg.back() != ')')
        throw CompileError(where, "#pragma code_page expects (number)");
      arg = Trim(arg.substr(1, arg.size() - 2));
      if (arg != "65001")
        throw CompileError(where, "only #pragma code_page(65001) is supported: scripts are UTF-8");
      return;
    }
    // Other pragmas concern C++ compilers reading the same headers.
  } else if (name == "error") {
    throw CompileError(where, "#error " + std::string(rest));
  } else if (name == "warning") {
    m_diagnostics.Warn(where, "#warning " + std::string(rest));
  } else {
    throw CompileError(where, "unknown directive #" + name);
  }
}

void Preprocessor::Define(std::string_view text, const Location& where) {
  size_t k = 0;
  while (k < text.size() && IsIdentifierChar(text[k])) ++k;
  if (k == 0 || !IsIdentifierStart(text[0])) throw CompileError(where, "#define expects a macro name");
  const std::string name(text.substr(0, k));
  Macro macro;
  macro.where = where;
  // Only a parenthesis directly after the name makes a macro function-like: F(x) does, F (1) has
  // the body "(1)". Such macros are stored without complaint, parameters included in the body, and
  // raise an error only when Expand meets a use.
  macro.functionLike = k < text.size() && text[k] == '(';
  macro.body = std::string(Trim(text.substr(k)));
  if (name == "defined") throw CompileError(where, "'defined' cannot be a macro name");
  const auto old = m_macros.find(name);
  if (old != m_macros.end() &&
      (old->second.functionLike != macro.functionLike || !SameBody(old->second.body, macro.body)))
    // Two values for one resource name would give its users whichever definition came last.
    throw CompileError(where, "macro '" + name + "' redefined (previous definition at " + old->second.where.ToString() + ")");
  m_macros[name] = std::move(macro);
}

// Resolves "defined" on the raw tokens before expansion, as otherwise the tested name would be
// replaced by its own value. With X defined as 5, "defined(X) && X > 3" is evaluated as 1 && 5 >
// 3.
bool Preprocessor::EvaluateCondition(std::string_view text, const Location& where) {
  std::vector<Token> raw;
  LexLine(text, where, raw);
  std::vector<Token> tokens;
  std::vector<std::string> expanding;
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i].IsIdent("defined")) {
      std::string macroName;
      if (i + 1 < raw.size() && raw[i + 1].kind == TokenKind::Identifier) {
        macroName = raw[++i].text;
      } else if (i + 3 < raw.size() && raw[i + 1].IsPunct("(") && raw[i + 2].kind == TokenKind::Identifier &&
                 raw[i + 3].IsPunct(")")) {
        macroName = raw[i + 2].text;
        i += 3;
      } else {
        throw CompileError(where, "'defined' expects a macro name");
      }
      Token value;
      value.kind = TokenKind::Number;
      value.number = m_macros.count(macroName) ? 1 : 0;
      value.text = std::to_string(value.number);
      value.where = where;
      tokens.push_back(value);
      continue;
    }
    Expand(raw[i], tokens, expanding, true);
  }
  // Tested after expansion, so a condition whose macros expand to nothing is refused as well.
  if (tokens.empty()) throw CompileError(where, "#if without an expression");
  size_t pos = 0;
  const ExprValue v = EvaluateExpression(tokens, pos, true);
  // Tokens left after a complete expression, as in "#if 1 2", are an error rather than ignored.
  if (pos != tokens.size()) throw CompileError(where, "unexpected '" + tokens[pos].text + "' in #if expression");
  return v.value != 0;
}

// Appends the token, or the full expansion of the macro it names, to out. The active list holds
// the macros being expanded; a name already on it is emitted as it is, so "#define X X" yields X
// instead of recursing forever. With A as B + 1 and B as 2, A yields 2 + 1.
void Preprocessor::Expand(Token token, std::vector<Token>& out, std::vector<std::string>& active,
                          bool expandKeywords) {
  if (token.kind != TokenKind::Identifier || (!expandKeywords && IsScriptKeyword(token.text))) {
    out.push_back(std::move(token));
    return;
  }
  const auto it = m_macros.find(token.text);
  if (it == m_macros.end() || std::find(active.begin(), active.end(), token.text) != active.end()) {
    out.push_back(std::move(token));
    return;
  }
  Macro& macro = it->second;
  if (macro.functionLike)
    throw CompileError(token.where, "function-like macro '" + token.text + "' (defined at " + macro.where.ToString() +
                                        ") cannot be used in a resource script");
  // Bodies are lexed at first use and kept, so a header macro that the lexer would reject does no
  // harm while unused. Names inside the body are looked up afresh at each expansion.
  if (!macro.lexed) {
    LexLine(macro.body, macro.where, macro.tokens);
    macro.lexed = true;
  }
  if (active.size() >= kMaxExpansionDepth)
    throw CompileError(token.where, "macro '" + token.text + "' expands too deeply");
  active.push_back(token.text);
  const std::vector<Token> body = macro.tokens;  // the map may not change, but stay safe on recursion
  for (Token t : body) {
    // Expanded tokens take the position of the use, so later errors point at the script line and
    // not at the #define.
    t.where = token.where;
    Expand(std::move(t), out, active, expandKeywords);
  }
  active.pop_back();
}

std::string Preprocessor::ResolveInclude(const std::string& name, bool quoted, const std::string& fromPath,
                                         const Location& where) {
  std::string relative = name;
  std::replace(relative.begin(), relative.end(), '\\', '/');
  std::vector<std::filesystem::path> candidates;
  const std::filesystem::path rel(relative);
  if (rel.is_absolute()) {
    candidates.push_back(rel);
  } else {
    if (quoted) candidates.push_back(std::filesystem::path(fromPath).parent_path() / rel);
    for (const std::string& dir : m_options.includeDirs) candidates.push_back(std::filesystem::path(dir) / rel);
    if (!quoted) candidates.push_back(std::filesystem::path(fromPath).parent_path() / rel);
  }
  for (const auto& candidate : candidates) {
    const std::string normal = candidate.lexically_normal().generic_string();
    // The probe reads the file and drops the text; ProcessFile reads it again through ReadFile,
    // which records it.
    if (m_options.reader(normal)) return normal;
  }
  throw CompileError(where, "cannot find include file '" + name + "'");
}

}  // namespace rc

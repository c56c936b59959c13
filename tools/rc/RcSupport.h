// Locations, diagnostics and text helpers shared by the resource compiler's stages.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace rc {

// Where a token came from. The file name points into a FileTable that outlives every token.
struct Location {
  const std::string* file = nullptr;
  int line = 0;

  std::string ToString() const;  // "path:line"
};

// Paths of the files a compilation has opened, with stable addresses for Location.
class FileTable {
 public:
  const std::string* Add(const std::string& path) { return &m_paths.emplace_back(path); }

 private:
  std::deque<std::string> m_paths;
};

// A fault in the script. Compilation stops at the first one; what() reads "path:line: error: text".
class CompileError : public std::runtime_error {
 public:
  CompileError(const Location& where, const std::string& message);
};

// Warnings are collected, formatted "path:line: warning: text", and printed by the tool.
class Diagnostics {
 public:
  void Warn(const Location& where, const std::string& message);
  const std::vector<std::string>& Warnings() const { return m_warnings; }

 private:
  std::vector<std::string> m_warnings;
};

// Reads a whole file; nullopt when it cannot be read. Tests install an in-memory reader.
using FileReader = std::function<std::optional<std::string>(const std::string& path)>;
FileReader DiskFileReader();

// Appends the UTF-16 form of one code point.
void AppendCodePoint(std::u16string& out, char32_t cp);

// Decodes one UTF-8 sequence starting at text[pos]; advances pos. Returns nullopt on a malformed,
// overlong or surrogate sequence.
std::optional<char32_t> DecodeUtf8(std::string_view text, size_t& pos);

std::string Utf16ToUtf8(std::u16string_view text);
std::u16string Utf8ToUtf16(std::string_view text);  // malformed bytes become U+FFFD

}  // namespace rc

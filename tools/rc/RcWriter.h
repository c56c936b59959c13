// Writes a compiled script as one C++ source of constant tables (the records of the core's
// Resources.h), and the build's dependency file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "RcModel.h"

namespace rc {

struct WriterOptions {
  std::string symbol = "g_qrcTables";  // the QResourceTables object the source defines
  std::string scriptName;              // named in the header comment
};

// Plain aggregate initialisation only (no templates, no code), so that a large script stays quick to
// compile; all data is constant-initialised.
std::string WriteTables(const Script& script, const WriterOptions& options);

// u"..." literal of a UTF-16 text; characters outside printable ASCII become \x escapes.
std::string CppWideLiteral(std::u16string_view text);
// "..." literal of bytes, non-printable bytes as three-digit octal escapes.
std::string CppByteLiteral(const std::vector<std::uint8_t>& bytes, const std::string& indent);

// A Makefile-style dependency file: "target: dep dep ...".
std::string WriteDepfile(const std::string& target, const std::vector<std::string>& dependencies);

}  // namespace rc

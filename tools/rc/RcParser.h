// Statements of a resource script over the preprocessed token stream.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "RcLexer.h"
#include "RcModel.h"
#include "RcSupport.h"

namespace rc {

// Reads a file a statement names (bitmaps, icons, ...); nullopt when it cannot be read.
using ResourceFileReader = std::function<std::optional<std::string>(const std::string& path)>;

// Parses the whole stream; throws CompileError at the first fault. Files named by statements are read
// relative to the folder of the file that holds the statement.
Script ParseScript(const std::vector<Token>& tokens, Diagnostics& diagnostics, const ResourceFileReader& readFile);

}  // namespace rc

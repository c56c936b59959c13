// q_rc: compiles the resource script into a C++ source of constant tables.
//
//   q_rc [-I dir]... [-D NAME[=value]]... [--symbol name] [--depfile file] script.rc -o out.cpp
//
// The script and its headers are UTF-8. Errors are printed as "path:line: error: text" and give exit
// status 1; a bad command line gives 2. The output is rewritten only when its content changes, so
// that an unchanged script does not recompile the tables.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "RcCompiler.h"
#include "RcWriter.h"

namespace {

int Usage(const char* message) {
  std::cerr << "q_rc: " << message << "\n"
            << "usage: q_rc [-I dir]... [-D NAME[=value]]... [--symbol name] [--depfile file] script.rc -o out.cpp\n";
  return 2;
}

// Returns true when the file already holds the content or has been replaced by it, false when
// writing or renaming fails. An equal file is left untouched, so its modification time, which
// build tools compare, stays the same.
bool WriteIfChanged(const std::string& path, const std::string& content) {
  {
    // The inner block closes this stream before the rename below; Windows can refuse to replace a
    // file that is still open.
    std::ifstream in(path, std::ios::binary);
    if (in) {
      std::ostringstream old;
      old << in.rdbuf();
      if (old.str() == content) return true;
    }
  }
  const std::filesystem::path target(path);
  if (target.has_parent_path()) {
    std::error_code ec;
    // The error code is not examined: if the folder is still missing, opening the temporary file
    // fails and the function returns false.
    std::filesystem::create_directories(target.parent_path(), ec);
  }
  const std::string temporary = path + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << content;
    // Pushes buffered bytes out before the test, so that a full disk is noticed here and not in
    // the destructor, which reports nothing.
    out.flush();
    if (!out) return false;
  }
  std::error_code ec;
  // The target changes only after the new content is complete, so a failed write leaves the
  // previous output in place.
  std::filesystem::rename(temporary, target, ec);
  return !ec;
}

}  // namespace

int main(int argc, char** argv) {
  rc::PreprocessOptions options;
  rc::WriterOptions writer;
  std::string script, output, depfile;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Takes the next argument as the option's value and advances i past it; false when the option
    // came last.
    const auto value = [&](std::string& into) {
      if (i + 1 >= argc) return false;
      into = argv[++i];
      return true;
    };
    std::string v;
    if (arg == "-o") {
      if (!value(output)) return Usage("-o needs a file");
    } else if (arg == "-I") {
      if (!value(v)) return Usage("-I needs a folder");
      options.includeDirs.push_back(v);
    } else if (arg.rfind("-I", 0) == 0 && arg.size() > 2) {
      options.includeDirs.push_back(arg.substr(2));
    } else if (arg == "-D" || (arg.rfind("-D", 0) == 0 && arg.size() > 2)) {
      if (arg == "-D") {
        if (!value(v)) return Usage("-D needs a macro");
      } else {
        v = arg.substr(2);
      }
      const size_t eq = v.find('=');
      // Splits at the first "=": "A=1=2" gives A and "1=2". Without "=", eq is npos, so substr(0,
      // eq) is the whole text and the value is empty.
      options.defines.emplace_back(v.substr(0, eq), eq == std::string::npos ? "" : v.substr(eq + 1));
    } else if (arg == "--symbol") {
      if (!value(writer.symbol)) return Usage("--symbol needs a name");
    } else if (arg == "--depfile") {
      if (!value(depfile)) return Usage("--depfile needs a file");
    } else if (arg == "-h" || arg == "--help") {
      // Help that was asked for is no error, so the 2 from Usage is dropped.
      Usage("resource compiler");
      return 0;
    } else if (!arg.empty() && arg[0] == '-') {
      return Usage(("unknown option " + arg).c_str());
    } else if (script.empty()) {
      script = arg;
    } else {
      return Usage("more than one script");
    }
  }
  if (script.empty() || output.empty()) return Usage("a script and -o are needed");

  try {
    const rc::CompileResult result = rc::CompileScript(script, options);
    for (const std::string& w : result.warnings) std::cerr << w << "\n";
    writer.scriptName = std::filesystem::path(script).filename().string();
    if (!WriteIfChanged(output, rc::WriteTables(result.script, writer))) {
      std::cerr << "q_rc: cannot write " << output << "\n";
      return 1;
    }
    // Written after the tables, with the output file as the target that depends on the files read.
    if (!depfile.empty() && !WriteIfChanged(depfile, rc::WriteDepfile(output, result.dependencies))) {
      std::cerr << "q_rc: cannot write " << depfile << "\n";
      return 1;
    }
  } catch (const rc::CompileError& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
  return 0;
}

/*
 * Converts between an argument list and a single command line in both directions, and sorts a
 * start's arguments into switches and files. BuildCommandLine and SplitCommandLine must keep the
 * same quoting rules, or arguments would not survive the round trip. ParseOwnCommandLine takes
 * arguments that are already split.
 */
#include "CommandLine.h"

#include <cstdlib>

namespace {

bool IsSwitch(const CString& arg, const WCHAR* name) { return arg.CompareNoCase(name) == 0; }

// Text that does not start with a number gives 0.
int ToInt(const CString& s) { return std::atoi(s.ToUtf8().c_str()); }

}  // namespace

CString BuildCommandLine(const std::vector<CString>& args) {
  std::u16string line;
  for (const CString& a : args) {
    if (!line.empty()) line += u' ';
    const std::u16string& s = a.str();
    if (!s.empty() && s.find_first_of(u" \t\"") == std::u16string::npos) {
      line += s;
      continue;
    }
    // Inside quotes, backslashes double only before a quote or the closing quote.
    line += u'"';
    // Counts backslashes not yet written, because their number depends on the character that
    // follows.
    size_t slashes = 0;
    for (char16_t c : s) {
      if (c == u'\\') {
        ++slashes;
        continue;
      }
      // Two backslashes before a quote become five: four stand for the pair and the fifth escapes
      // the quote.
      if (c == u'"') line.append(slashes * 2 + 1, u'\\');
      else line.append(slashes, u'\\');
      slashes = 0;
      line += c;
    }
    // Without the doubling, a trailing backslash would escape the closing quote.
    line.append(slashes * 2, u'\\');
    line += u'"';
  }
  return CString(line);
}

std::vector<CString> SplitCommandLine(const CString& strLine) {
  std::vector<CString> args;
  const std::u16string& s = strLine.str();
  size_t i = 0;
  const size_t n = s.size();
  while (i < n) {
    while (i < n && (s[i] == u' ' || s[i] == u'\t')) ++i;
    if (i >= n) break;
    std::u16string arg;
    bool quoted = false;
    for (; i < n; ++i) {
      char16_t c = s[i];
      if (!quoted && (c == u' ' || c == u'\t')) break;
      if (c == u'\\') {
        size_t slashes = 0;
        while (i < n && s[i] == u'\\') ++slashes, ++i;
        // Three backslashes and a quote give one backslash and a literal quote. After an even
        // number the quote is left for the next turn, where it toggles quoted.
        if (i < n && s[i] == u'"') {
          arg.append(slashes / 2, u'\\');
          if (slashes % 2) {
            arg += u'"';
            continue;
          }
        } else {
          arg.append(slashes, u'\\');
        }
        // The inner loop stopped one past the last backslash; stepping back cancels the for loop's
        // increment.
        --i;
        continue;
      }
      if (c == u'"') {
        quoted = !quoted;
        continue;
      }
      arg += c;
    }
    // Also stores an empty argument, which is how "" comes back.
    args.emplace_back(arg);
  }
  return args;
}

TOwnCommandLine ParseOwnCommandLine(const std::vector<CString>& args) {
  TOwnCommandLine r;
  if (!args.empty() && args[0] == CString(u"SCREEN_MODE")) {
    r.bScreenMode = TRUE;
    if (args.size() < 2) return r;
    if (args[1] == CString(u"USER")) {
      r.nUserMode = 2;
    } else if (args[1] == CString(u"AUTHOR")) {
      r.nUserMode = 1;
    } else {
      r.bBadScreenMode = TRUE;
      return r;
    }
    if (args.size() > 2 && args[2] == CString(u"HIDE")) r.bHidden = TRUE;
    if (args.size() > 2 && args[2] == CString(u"WINDOW")) {
      int v[4] = {0, 0, 0, 0};
      for (size_t k = 0; k < 4; ++k)
        if (3 + k < args.size()) v[k] = ToInt(args[3 + k]);
      // The line gives top, left, bottom, right but RECT starts with left: 10 20 500 600 becomes
      // left 20, top 10, right 600, bottom 500. Missing numbers stay 0.
      r.rectWindow = RECT{v[1], v[0], v[3], v[2]};
      r.bHasWindowRect = TRUE;
    }
    return r;
  }
  // Only a first "/DEBUG" that ends the line is the switch.
  size_t firstDebug = args.size();
  for (size_t i = 0; i < args.size() && firstDebug == args.size(); ++i)
    if (IsSwitch(args[i], u"/DEBUG")) firstDebug = i;
  for (size_t i = 0; i < args.size(); ++i) {
    const CString& a = args[i];
    const bool last = i + 1 == args.size();
    if (IsSwitch(a, u"/P") && !last) {
      r.bPrint = TRUE;
    } else if (IsSwitch(a, u"/NOSPLASHSCREEN")) {
      r.bNoSplash = TRUE;
    } else if (i == firstDebug && last) {
      r.bDebug = TRUE;
    } else {
      r.files.push_back(a);
    }
  }
  return r;
}

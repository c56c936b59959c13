// The program's own switches: whole arguments, any case; file arguments keep their case; the line
// rebuilt from argv splits back into the same arguments.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CommandLine.h"

namespace {

// Table-driven checks of the command-line parser and of the pair that builds and splits a line.
// Literal arguments become CString lists through Args, go through ParseOwnCommandLine, and the
// resulting flags and file list are compared with the expected ones. Join flattens a list into one
// string, so a whole list is compared, and named in a failure, at once.
std::vector<CString> Args(std::initializer_list<const char16_t*> list) {
  std::vector<CString> v;
  for (const char16_t* s : list) v.emplace_back(s);
  return v;
}

// The bar is added only once s holds text, so an empty first argument leaves no trace: {"", "a"}
// and {"a"} both give "a".
std::string Join(const std::vector<CString>& v) {
  std::string s;
  for (const CString& a : v) s += (s.empty() ? "" : "|") + a.ToUtf8();
  return s;
}

}  // namespace

TEST(CommandLine, SwitchesAreWholeArgumentsOfAnyCaseAndFilesKeepTheirCase) {
  struct Case {
    std::vector<CString> args;
    bool print, noSplash, debug;
    const char* files;
  };
  // Position matters as well as spelling: /debug counts after one file, but in front of it, or
  // with /DEBUG at both ends, it stays in the file list.
  const Case cases[] = {
      {Args({}), false, false, false, ""},
      {Args({u"/P", u"doc.qrl"}), true, false, false, "doc.qrl"},
      {Args({u"/p", u"Doc.QRL"}), true, false, false, "Doc.QRL"},
      {Args({u"doc.qrl", u"/P"}), false, false, false, "doc.qrl|/P"},  // "/P" needs an argument after it
      {Args({u"/data/P 1.qrl"}), false, false, false, "/data/P 1.qrl"},
      {Args({u"/nosplashscreen", u"a.qrl", u"/NOSPLASHSCREEN"}), false, true, false, "a.qrl"},
      {Args({u"a.qrl", u"/debug"}), false, false, true, "a.qrl"},
      {Args({u"/DEBUG", u"x.qrl"}), false, false, false, "/DEBUG|x.qrl"},
      {Args({u"/DEBUG", u"x.qrl", u"/DEBUG"}), false, false, false, "/DEBUG|x.qrl|/DEBUG"},
      {Args({u"/DEBUGGER.qrl"}), false, false, false, "/DEBUGGER.qrl"},
      {Args({u"screen_mode", u"USER"}), false, false, false, "screen_mode|USER"},  // keyword as written
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Join(c.args));
    TOwnCommandLine r = ParseOwnCommandLine(c.args);
    // No row starts with the upper-case keyword, so this holds for the lower-case row too.
    EXPECT_FALSE(r.bScreenMode);
    EXPECT_EQ(r.bPrint != FALSE, c.print);
    EXPECT_EQ(r.bNoSplash != FALSE, c.noSplash);
    EXPECT_EQ(r.bDebug != FALSE, c.debug);
    EXPECT_EQ(Join(r.files), c.files);
  }
}

TEST(CommandLine, ScreenModeTakesUserModeHideAndWindowAndReportsABadWord) {
  // The numbers after WINDOW are read as top, left, bottom, right: 10 20 500 600 gives left 20 and
  // top 10.
  TOwnCommandLine r = ParseOwnCommandLine(Args({u"SCREEN_MODE", u"USER", u"WINDOW", u"10", u"20", u"500", u"600"}));
  EXPECT_TRUE(r.bScreenMode);
  EXPECT_EQ(r.nUserMode, 2);
  ASSERT_TRUE(r.bHasWindowRect);
  EXPECT_EQ(r.rectWindow.left, 20);
  EXPECT_EQ(r.rectWindow.top, 10);
  EXPECT_EQ(r.rectWindow.right, 600);
  EXPECT_EQ(r.rectWindow.bottom, 500);
  EXPECT_FALSE(r.bHidden);

  r = ParseOwnCommandLine(Args({u"SCREEN_MODE", u"AUTHOR", u"HIDE", u"/P", u"x.qrl"}));
  EXPECT_TRUE(r.bScreenMode && r.bHidden);
  EXPECT_EQ(r.nUserMode, 1);
  EXPECT_FALSE(r.bPrint);  // in screen mode nothing else of the line is used
  EXPECT_TRUE(r.files.empty());

  // An unknown word still selects screen mode, but with the bad flag and mode -1.
  r = ParseOwnCommandLine(Args({u"SCREEN_MODE", u"GUEST"}));
  EXPECT_TRUE(r.bScreenMode && r.bBadScreenMode);
  EXPECT_EQ(r.nUserMode, -1);
}

TEST(CommandLine, RebuiltLineSplitsBackIntoTheSameArguments) {
  // A final backslash after a blank is the hard case: the argument needs quotes, and the backslash
  // then stands before the closing one.
  const std::vector<CString> lists[] = {
      Args({u"/P", u"/data/P 1.qrl"}),
      Args({u"plain", u"", u"with \"quote\"", u"trailing\\", u"dir with blank\\", u"a\\\\b", u"tab\there"}),
      Args({u"\u00e9t\u00e9 \u00e0 Paris.qrl"}),
  };
  for (const auto& args : lists) {
    CString line = BuildCommandLine(args);
    SCOPED_TRACE(line.ToUtf8());
    EXPECT_EQ(Join(SplitCommandLine(line)), Join(args));
    // Join gives "" for both no argument and one empty argument, so the count is compared too.
    EXPECT_EQ(SplitCommandLine(line).size(), args.size());
  }
  // Text right after a closing quote continues the same argument, and runs of blanks add no empty
  // ones.
  EXPECT_EQ(Join(SplitCommandLine(CString(u"  a  \"b c\"d  e"))), "a|b cd|e");
}

// The resource compiler on in-memory scripts: preprocessing, string literals, statements and errors.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "RcCompiler.h"
#include "RcWriter.h"

namespace {

using Files = std::map<std::string, std::string>;

rc::PreprocessOptions MemoryOptions(const Files& files) {
  rc::PreprocessOptions options;
  // The lambda holds its own copy of the map, so the reader stays valid after the caller's map is
  // gone. An unknown path gives nullopt, as an unreadable file does on disk.
  options.reader = [files](const std::string& path) -> std::optional<std::string> {
    const auto it = files.find(path);
    if (it == files.end()) return std::nullopt;
    return it->second;
  };
  return options;
}

// Compiles /t/main.rc holding `script`, with further files beside it.
rc::CompileResult Compile(const std::string& script, Files files = {}, rc::PreprocessOptions options = {}) {
  files["/t/main.rc"] = script;
  rc::PreprocessOptions memory = MemoryOptions(files);
  // Just the include folders and defines are taken over from the caller; a reader set in options
  // is replaced by the in-memory one.
  memory.includeDirs = options.includeDirs;
  memory.defines = options.defines;
  return rc::CompileScript("/t/main.rc", memory);
}

// The error text of a failing compilation ("" when it succeeds).
std::string ErrorOf(const std::string& script, Files files = {}) {
  try {
    Compile(script, std::move(files));
  } catch (const rc::CompileError& e) {
    // The text includes the "path:line: error: " prefix, so tests can check the position as well
    // as the message.
    return e.what();
  }
  return "";
}

// A missing id gives a visible marker, so it cannot be mistaken for a string that is present but
// empty.
std::u16string StringOf(const rc::CompileResult& r, std::uint16_t id) {
  const auto it = r.script.strings.find(id);
  return it == r.script.strings.end() ? u"<missing>" : it->second;
}

// Lists the ids in the order the script's table yields them. The tests expect ascending ids,
// whatever the order of the statements.
std::vector<std::uint16_t> StringIds(const rc::CompileResult& r) {
  std::vector<std::uint16_t> ids;
  for (const auto& [id, text] : r.script.strings) ids.push_back(id);
  return ids;
}

// ---- preprocessing

TEST(RcPreprocessor, DefinesEvaluateAsExpressionsWhereverTheyAreUsed) {
  // Worked values: PLUS is 16 + 2 = 18; OR is (18 | 256) - 1 = 273, or 0x111; NEG is -3 + 12 = 9,
  // as the minus binds tighter than the plus; MASK is 0xFF because ~ applies before &. LATER names
  // a macro defined on the line after it, which works because a body is expanded where it is used,
  // not where it is defined.
  const Files files = {{"/t/ids.h",
                        "#define BASE 0x10\n"
                        "#define PLUS (BASE + 2)\n"
                        "#define OR ((PLUS | 0x100) - 1)\n"
                        "#define LATER EARLY_USE_LATE_DEFINE\n"
                        "#define EARLY_USE_LATE_DEFINE 7\n"
                        "#define NEG -(3) + 12\n"
                        "#define MASK ~0 & 0xFF\n"}};
  // PLUS is followed by a comma and the others are not: both forms of a string entry must be
  // accepted.
  const auto r = Compile(
      "#include \"ids.h\"\n"
      "STRINGTABLE\nBEGIN\n"
      "  BASE \"base\"\n  PLUS, \"plus\"\n  OR \"or\"\n  LATER \"later\"\n  NEG \"neg\"\n  MASK \"mask\"\n"
      "  (PLUS * 2) % 7 \"paren\"\n"
      "END\n",
      files);
  EXPECT_EQ((std::vector<std::uint16_t>{1, 7, 9, 0x10, 0x12, 0xFF, 0x111}), StringIds(r));
  EXPECT_EQ(u"paren", StringOf(r, 1));  // 36 % 7
  EXPECT_EQ(u"later", StringOf(r, 7));
  EXPECT_EQ(u"neg", StringOf(r, 9));
  EXPECT_EQ(u"mask", StringOf(r, 0xFF));
  EXPECT_EQ(u"or", StringOf(r, 0x111));
}

TEST(RcPreprocessor, ConditionalsSelectTheActiveBranches) {
  // Id 7 stays out although its condition is true, since ON == 1 has already taken a branch of
  // that chain. An unknown name counts as 0, which drops 9, and RC_INVOKED is defined without any
  // #define, which keeps 12. Inside the "#if 0" block the malformed nested #if must not be
  // evaluated but must still be counted; otherwise its #endif would close the outer block and the
  // #error would fire.
  const auto r = Compile(
      "#define ON 1\nSTRINGTABLE\nBEGIN\n"
      "#ifdef ON\n1 \"a\"\n#else\n2 \"b\"\n#endif\n"
      "#ifndef ON\n3 \"c\"\n#endif\n"
      "#if defined(ON) && !defined OFF\n4 \"d\"\n#endif\n"
      "#if 0\n5 \"e\"\n#elif ON == 1\n6 \"f\"\n#elif 1\n7 \"g\"\n#else\n8 \"h\"\n#endif\n"
      "#if UNKNOWN_NAME\n9 \"i\"\n#endif\n"
      "#if 0\n#if FN(1,\n#endif\n#error never\n#include \"missing.h\"\n10 \"unterminated\n#endif\n"
      "#undef ON\n#ifdef ON\n11 \"k\"\n#endif\n"
      "#ifdef RC_INVOKED\n12 \"l\"\n#endif\n"
      "END\n");
  EXPECT_EQ((std::vector<std::uint16_t>{1, 4, 6, 12}), StringIds(r));
}

TEST(RcPreprocessor, IncludesResolveFromTheIncludingFileThenTheIncludeDirs) {
  // b.h exists only beside a.h, so it is found only if the search starts from the including file's
  // folder and not from the script's. c.h can be found only through the include folder.
  const Files files = {
      {"/t/sub/a.h", "#pragma once\n#include \"b.h\"\n#define A_ID (B_ID + 1)\n"},
      {"/t/sub/b.h", "#define B_ID 40\n"},
      {"/inc/c.h", "#define C_ID 50\n"},
      {"/t/strings.tmp", "#pragma once\nSTRINGTABLE\nBEGIN\n  60 \"from the included file\"\nEND\n"},
  };
  rc::PreprocessOptions options;
  options.includeDirs = {"/inc"};
  const auto r = Compile(
      "#include \"sub/a.h\"\n#include \"sub\\\\a.h\"\n#include <c.h>\n"
      "#include \"strings.tmp\"\n#include \"strings.tmp\"\n"
      "STRINGTABLE\nBEGIN\n  A_ID \"a\"\n  B_ID \"b\"\n  C_ID \"c\"\nEND\n",
      files, options);
  EXPECT_EQ((std::vector<std::uint16_t>{40, 41, 50, 60}), StringIds(r));
  // Each file appears once, in the order of first opening, with nested headers directly after the
  // header that includes them.
  EXPECT_EQ((std::vector<std::string>{"/t/main.rc", "/t/sub/a.h", "/t/sub/b.h", "/inc/c.h", "/t/strings.tmp"}),
            r.dependencies);
}

TEST(RcPreprocessor, CommentsAndSplicedLinesKeepLineNumbers) {
  const std::string body =
      "/* a block comment\n"
      "   #define HIDDEN 1\n"
      "*/ STRINGTABLE // trailing comment\n"
      "BEGIN\n"
      "  1 \"http://not.a/comment /* either */\"\n"
      "#define SPLICED \\\n"
      "   2\n"
      "  SPLICED \"two\"\n"
      "#ifdef HIDDEN\n  3 \"hidden\"\n#endif\n";
  const auto r = Compile(body + "END\n");
  EXPECT_EQ((std::vector<std::uint16_t>{1, 2}), StringIds(r));
  EXPECT_EQ(u"http://not.a/comment /* either */", StringOf(r, 1));

  const std::string error = ErrorOf(body + "  4 \"unterminated\nEND\n");
  EXPECT_NE(std::string::npos, error.find("/t/main.rc:12: error: unterminated string")) << error;
}

TEST(RcPreprocessor, ScriptWordsAreNeverMacroExpanded) {
  // A header written for C++ may define CONTROL; the dialog statement must still be one.
  const Files files = {{"/t/flags.h", "#define CONTROL 0x08\n#define NOINVERT 2\n#define SELF SELF\n"}};
  // Replacing CONTROL by 0x08 would leave the dialog with a number where a statement must begin,
  // and the accelerator with a number in place of an option word.
  const auto r = Compile(
      "#include \"flags.h\"\n"
      "1 DIALOG 0, 0, 10, 10\nBEGIN\n  CONTROL \"x\", 5, \"Button\", 0, 1, 2, 3, 4\nEND\n"
      "2 ACCELERATORS\nBEGIN\n  \"a\", 9, VIRTKEY, CONTROL, NOINVERT\nEND\n",
      files);
  ASSERT_EQ(1u, r.script.dialogs.size());
  EXPECT_EQ(u"Button", r.script.dialogs[0].controls.at(0).className);
  // VIRTKEY 0x01, NOINVERT 0x02 and CONTROL 0x08 together make 0x0B. These come from the option
  // words, not from the header's macros.
  EXPECT_EQ(0x0B, r.script.accelerators.at(0).entries.at(0).flags);

  // A macro that names itself stops expanding instead of looping.
  EXPECT_NE(std::string::npos, ErrorOf("#include \"flags.h\"\nSTRINGTABLE\nBEGIN\n SELF \"x\"\nEND\n", files)
                                   .find("undefined symbol 'SELF'"));
}

TEST(RcPreprocessor, CommandLineDefines) {
  rc::PreprocessOptions options;
  // EXTRA has an empty value but must still count as defined, or the string inside the #ifdef
  // would vanish.
  options.defines = {{"EXTRA", ""}, {"VALUE", "0x20"}};
  const auto r = Compile("STRINGTABLE\nBEGIN\n#ifdef EXTRA\n VALUE \"v\"\n#endif\nEND\n", {}, options);
  EXPECT_EQ((std::vector<std::uint16_t>{0x20}), StringIds(r));
}

// ---- string literals

TEST(RcStrings, LiteralsDecodeToUtf16) {
  // Literals are given as they stand in the script, quotes included. In the numeric escapes, octal
  // 101 and hex 41 are both "A", and the wide escape stops after 20AC, leaving the 9 as a
  // character. The "\0" case expects a string of length one, built with a count because a plain
  // u"\0" would convert to an empty string.
  struct Case {
    const char* literal;
    std::u16string expected;
  } cases[] = {
      {R"("say ""hi""")", u"say \"hi\""},
      {R"("a\"b")", u"a\"b"},
      {R"("tab\tnl\ncr\rbs\\")", u"tab\tnl\ncr\rbs\\"},
      {R"("\101\x41\x4a")", u"AAJ"},
      {R"("\0")", std::u16string(1, u'\0')},
      {R"("\xE9")", u"\u00e9"},       // narrow \x is a Latin-1 character
      {R"(L"\x20AC9")", u"\u20ac9"},   // wide \x takes four digits at most
      {"\"\xC3\xA9t\xC3\xA9\"", u"\u00e9t\u00e9"},                 // UTF-8 text
      {"\"\xF0\x9F\x98\x80\"", u"\U0001F600"},                     // outside the BMP: a surrogate pair
      {R"("ab" "cd" L"ef")", u"abcdef"},                           // adjacent literals join
      {R"("")", u""},
  };
  for (const Case& c : cases) {
    // Each literal becomes string 1 of a fresh script, so one failing case does not affect the
    // next.
    const auto r = Compile(std::string("STRINGTABLE\nBEGIN\n 1 ") + c.literal + "\nEND\n");
    EXPECT_EQ(c.expected, StringOf(r, 1)) << c.literal;
  }
}

// ---- statements

TEST(RcStatements, DialogDefaultsFollowTheStatements) {
  // The real afxres.h is the one the program uses; read it from the source tree.
  const std::string header = std::string(Q_SOURCE_DIR) + "/src/afxres.h";
  const auto afxres = rc::DiskFileReader()(header);
  // Stops the test here when the header cannot be read, as the next line dereferences the
  // optional.
  ASSERT_TRUE(afxres.has_value());
  Files files = {{"/t/afxres.h", *afxres}};
  // auto without a reference copies the dialog, which is needed because the compile result is a
  // temporary that ends with this statement.
  const auto d = Compile(
      "#include \"afxres.h\"\n"
      "7 DIALOG DISCARDABLE 1, 2, 300, 200\nCAPTION \"Title\"\nFONT 8, \"MS Sans Serif\"\nMENU 9\nCLASS \"MyDlg\"\n"
      "BEGIN\n"
      "  LTEXT \"l\", IDC_STATIC, 0, 0, 1, 1\n"
      "  RTEXT \"r\", 2, 0, 0, 1, 1\n"
      "  CTEXT \"c\", 3, 0, 0, 1, 1, SS_NOPREFIX\n"
      "  PUSHBUTTON \"p\", 4, 0, 0, 1, 1, NOT WS_TABSTOP\n"
      "  DEFPUSHBUTTON \"d\", IDOK, 0, 0, 1, 1\n"
      "  CHECKBOX \"k\", 6, 0, 0, 1, 1\n"
      "  AUTOCHECKBOX \"a\", 7, 0, 0, 1, 1\n"
      "  RADIOBUTTON \"o\", 8, 0, 0, 1, 1\n"
      "  AUTORADIOBUTTON \"u\", 9, 0, 0, 1, 1, WS_GROUP\n"
      "  GROUPBOX \"g\", 10, 0, 0, 1, 1\n"
      "  EDITTEXT 11, 0, 0, 1, 1, ES_AUTOHSCROLL | NOT WS_BORDER | WS_DISABLED\n"
      "  COMBOBOX 12, 0, 0, 1, 1, CBS_DROPDOWNLIST | WS_VSCROLL\n"
      "  LISTBOX 13, 0, 0, 1, 1\n"
      "  SCROLLBAR 14, 0, 0, 1, 1, SBS_VERT\n"
      "  ICON 15, 16, 5, 6\n"
      "END\n",
      files).script.dialogs.at(0);
  EXPECT_FALSE(d.isEx);
  // 0x80000000 | 0x00800000 | 0x00080000 gives 0x80880000. The CAPTION statement adds 0x00C00000,
  // which already contains the border bit, and FONT adds 0x40.
  EXPECT_EQ(0x80C80040u, d.style);  // WS_POPUP | WS_BORDER | WS_SYSMENU, + WS_CAPTION, + DS_SETFONT
  EXPECT_EQ(u"Title", d.caption);
  EXPECT_EQ(u"MyDlg", d.className);
  EXPECT_TRUE(d.hasMenu && d.menu.isOrdinal && d.menu.ordinal == 9);
  EXPECT_EQ(8, d.pointSize);
  EXPECT_EQ(u"MS Sans Serif", d.faceName);

  // Styles here share 0x50000000, which is WS_CHILD | WS_VISIBLE; 0x00010000 is WS_TABSTOP and
  // 0x00020000 is WS_GROUP. The atoms are the predefined window classes: 0x80 button, 0x81 edit,
  // 0x82 static, 0x83 list box, 0x84 scroll bar and 0x85 combo box. For EDITTEXT, NOT removes the
  // default border 0x00800000, while WS_DISABLED adds 0x08000000 and ES_AUTOHSCROLL adds 0x80.
  struct Expected {
    std::uint32_t id;
    std::uint32_t style;
    std::uint16_t atom;
  } expected[] = {
      {0xFFFF, 0x50020000, 0x82},  // LTEXT: SS_LEFT | WS_GROUP; IDC_STATIC keeps 16 bits in a DIALOG
      {2, 0x50020002, 0x82},       // RTEXT
      {3, 0x50020081, 0x82},       // CTEXT + SS_NOPREFIX
      {4, 0x50000000, 0x80},       // PUSHBUTTON without its default WS_TABSTOP
      {1, 0x50010001, 0x80},       // DEFPUSHBUTTON
      {6, 0x50010002, 0x80},       // CHECKBOX
      {7, 0x50010003, 0x80},       // AUTOCHECKBOX
      {8, 0x50010004, 0x80},       // RADIOBUTTON
      {9, 0x50030009, 0x80},       // AUTORADIOBUTTON + WS_GROUP
      {10, 0x50000007, 0x80},      // GROUPBOX
      {11, 0x58010080, 0x81},      // EDITTEXT: no border, disabled, auto-scroll
      {12, 0x50210003, 0x85},      // COMBOBOX
      {13, 0x50800001, 0x83},      // LISTBOX: LBS_NOTIFY | WS_BORDER
      {14, 0x50000001, 0x84},      // SCROLLBAR + SBS_VERT
      {16, 0x50000003, 0x82},      // ICON: SS_ICON
  };
  // The counts must agree before the loop, which uses one index for both lists. The expected rows
  // therefore have to stay in the order of the statements above.
  ASSERT_EQ(std::size(expected), d.controls.size());
  for (size_t i = 0; i < d.controls.size(); ++i) {
    // Adds the statement word to any failure in this pass, since the bare numbers would not tell
    // which control is wrong.
    SCOPED_TRACE(d.controls[i].statement);
    EXPECT_EQ(expected[i].id, d.controls[i].id);
    EXPECT_EQ(expected[i].style, d.controls[i].style);
    EXPECT_EQ(expected[i].atom, d.controls[i].classAtom);
  }
  // ICON takes the image where the others take text: 15 is the image's ordinal, 16 the control's
  // id, and 5, 6 the position. The size was left out and stays 0.
  const auto& icon = d.controls.back();
  EXPECT_TRUE(icon.textIsOrdinal);
  EXPECT_EQ(15, icon.textOrdinal);
  EXPECT_EQ(5, icon.x);
  EXPECT_EQ(0, icon.cx);
}

TEST(RcStatements, ADialogWithoutStyleOrCaption) {
  const auto d = Compile("1 DIALOGEX 0, 0, 10, 10\nBEGIN\nEND\n").script.dialogs.at(0);
  EXPECT_TRUE(d.isEx);
  // Compared with the dialog above, 0x00400000 is absent for want of a CAPTION and 0x40 for want
  // of a FONT.
  EXPECT_EQ(0x80880000u, d.style);  // WS_POPUP | WS_BORDER | WS_SYSMENU
  EXPECT_FALSE(d.hasCaption);
  EXPECT_TRUE(d.controls.empty());
}

TEST(RcStatements, OtherStatementsAreSkippedOrStored) {
  const auto r = Compile(
      "LANGUAGE 0x0C, 1\n"
      "1 TEXTINCLUDE\nBEGIN\n  \"resource.h\\0\"\nEND\n"
      "GUIDELINES DESIGNINFO\nBEGIN\n  1, DIALOG\n  BEGIN\n    LEFTMARGIN, 7\n  END\nEND\n"
      "1 VERSIONINFO\n FILEVERSION 1,0,0,1\nBEGIN\n BLOCK \"x\"\n BEGIN\n  VALUE \"a\", \"b\"\n END\nEND\n"
      "IDR_DATA MYTYPE\nBEGIN\n  1, 2L, \"z\"\nEND\n"
      "2 DLGINIT\nBEGIN\n  1000, 0x403, 2, 0\nEND\n");
  // A language id holds the primary language in its low ten bits and the sublanguage above them:
  // (1 << 10) | 0x0C = 0x040C.
  EXPECT_EQ(0x040C, r.script.language);
  // VERSIONINFO, MYTYPE and DLGINIT are stored, in script order. TEXTINCLUDE and DESIGNINFO are
  // parsed past and leave no record.
  ASSERT_EQ(3u, r.script.raw.size());
  // VERSIONINFO: the record with its fixed file information, then block "x" holding text value "a".
  const auto& version = r.script.raw[0];
  // 16 is the predefined resource type RT_VERSION.
  EXPECT_EQ(16, version.type.ordinal);
  // 92 bytes of record and fixed part; block: 6 + "x\0" (4), padded to 12; value: 6 + "a\0" (4),
  // padded to 12, then "b\0" (4).
  ASSERT_EQ(92u + 12u + 16u, version.data.size());
  // The low byte of the record's length, which covers everything nested in it: 92 + 12 + 16 = 120.
  EXPECT_EQ(120, version.data[0]);
  // The block starts right after the fixed part, at 92, and its length includes its child: 12 + 16
  // = 28.
  EXPECT_EQ(28, version.data[92]);                                       // the block's length
  // The value starts at 92 + 12 = 104. Its length, value length and type are 16-bit fields at 104,
  // 106 and 108, and its text follows the padded key at 104 + 12 = 116.
  EXPECT_EQ(16, version.data[104]);                                      // the value's length
  EXPECT_EQ(2, version.data[106]);                                       // two characters with the terminator
  EXPECT_EQ(1, version.data[108]);                                       // text
  EXPECT_EQ('b', version.data[116]);
  // Reads four bytes, lowest first. The top byte is widened to unsigned before the shift, because
  // a byte of 0x80 or more, such as the 0xFE of the signature, would otherwise reach the sign bit
  // of an int.
  auto dword = [&](size_t at) {
    return static_cast<std::uint32_t>(version.data[at] | version.data[at + 1] << 8 | version.data[at + 2] << 16 |
                                      static_cast<std::uint32_t>(version.data[at + 3]) << 24);
  };
  // The fixed file information starts at 40: 6 bytes of header and 32 of the key "VS_VERSION_INFO"
  // with its terminator make 38, padded to a multiple of four. This is its signature.
  EXPECT_EQ(0xFEEF04BDu, dword(40));
  EXPECT_EQ(0x00010000u, dword(48));  // FILEVERSION 1,0,0,1: major 1, minor 0
  EXPECT_EQ(0x00000001u, dword(52));  // release 0, build 1
  EXPECT_EQ(u"MYTYPE", r.script.raw[1].type.name);
  EXPECT_EQ(u"IDR_DATA", r.script.raw[1].name.name);
  // A plain number takes two bytes and one with the L suffix four, both low byte first. The narrow
  // string adds its characters without a terminator.
  EXPECT_EQ((std::vector<std::uint8_t>{1, 0, 2, 0, 0, 0, 'z'}), r.script.raw[1].data);
  // 240 is the predefined type number of DLGINIT.
  EXPECT_EQ(240, r.script.raw[2].type.ordinal);
  // Skipping a statement is silent: it must not produce a warning either.
  EXPECT_TRUE(r.warnings.empty());
}

// ---- errors: the first fault stops compilation with its file and line

TEST(RcErrors, ReportFileAndLine) {
  const Files header = {
      {"/t/bad.h", "#define OK_ID 1\n#endif\n"},
      {"/t/open.h", "#define X 1\n#if X\n"},
      {"/t/fn.h", "#define FN(a) (a)\n"},
      {"/t/ids.h", "#define ID_A 1\n"},
      {"/t/twice.h", "#define ID_B 2\n#define ID_B 2\n#define ID_B 3\n"},
      {"/t/a.bmp", "BM"},
      // one image of 4 bytes at offset 22, cut to 3
      {"/t/short.ico", std::string("\0\0\1\0\1\0\4\4\0\0\1\0\x20\0\4\0\0\0\x16\0\0\0abc", 25)},
  };
  struct Case {
    const char* script;
    const char* where;
    const char* message;
  } cases[] = {
      {"STRINGTABLE\nBEGIN\n  1 \"a\"\n  2\nEND\n", "/t/main.rc:5", "string expected, found 'END'"},
      {"STRINGTABLE\nBEGIN\n  IDS_MISSING \"a\"\nEND\n", "/t/main.rc:3", "undefined symbol 'IDS_MISSING'"},
      {"STRINGTABLE\nBEGIN\n  1 \"a\"\n  1 \"b\"\nEND\n", "/t/main.rc:4", "already defined at /t/main.rc:3"},
      {"STRINGTABLE\nBEGIN\n  65536 \"a\"\nEND\n", "/t/main.rc:3", "out of range 0..65535"},
      {"STRINGTABLE\nBEGIN\n  1 \"C:\\temp\\qrl\"\nEND\n", "/t/main.rc:3", "unknown escape sequence '\\q'"},
      {"STRINGTABLE\nBEGIN\n  1 \"\xC3(\"\nEND\n", "/t/main.rc:3", "not valid UTF-8"},
      {"STRINGTABLE\nBEGIN\n  1 \"a\"\n", "/t/main.rc:3", "END expected"},
      {"STRINGTABLE\nBEGIN\n  1 / 0 \"a\"\nEND\n", "/t/main.rc:3", "division by zero"},
      {"\n#include \"bad.h\"\n", "/t/bad.h:2", "#endif without #if"},
      {"#include \"open.h\"\n", "/t/open.h:2", "#if without #endif"},
      {"#include \"nowhere.h\"\n", "/t/main.rc:1", "cannot find include file 'nowhere.h'"},
      {"#include \"twice.h\"\n", "/t/twice.h:3", "macro 'ID_B' redefined (previous definition at /t/twice.h:2)"},
      {"#include \"fn.h\"\nSTRINGTABLE\nBEGIN\n FN(1) \"a\"\nEND\n", "/t/main.rc:4", "function-like macro 'FN'"},
      {"#pragma code_page(1252)\n", "/t/main.rc:1", "only #pragma code_page(65001)"},
      {"#if 1\n#else\n#else\n#endif\n", "/t/main.rc:3", "#else after #else"},
      {"#error stop here\n", "/t/main.rc:1", "#error stop here"},
      {"#frobnicate\n", "/t/main.rc:1", "unknown directive #frobnicate"},
      {"/* open\n\n", "/t/main.rc:1", "unterminated comment"},
      {"STRINGTABLE\nBEGIN\n 08 \"a\"\nEND\n", "/t/main.rc:3", "invalid digit in octal number"},
      {"1 DIALOG 0, 0, 40000, 10\nBEGIN\nEND\n", "/t/main.rc:1", "width 40000 is out of range"},
      {"1 DIALOG 0, 0, 1, 1, 5\nBEGIN\nEND\n", "/t/main.rc:1", "help id needs DIALOGEX"},
      {"1 DIALOG 0, 0, 1, 1\nBEGIN\n  LTEXT \"a\" 1, 0, 0, 1, 1\nEND\n", "/t/main.rc:3", "',' expected"},
      {"1 DIALOG 0, 0, 1, 1\nBEGIN\n  FOO 1\nEND\n", "/t/main.rc:3", "control statement expected"},
      {"#include \"ids.h\"\nID_A DIALOG 0,0,1,1\nBEGIN\nEND\n1 DIALOG 0,0,1,1\nBEGIN\nEND\n", "/t/main.rc:5",
       "already defined at /t/main.rc:2"},
      {"1 MENU\nBEGIN\n  MENUITEM \"a\", 1, BOLD\nEND\n", "/t/main.rc:3", "menu option expected"},
      {"1 ACCELERATORS\nBEGIN\n  \"^C\", 1, VIRTKEY\nEND\n", "/t/main.rc:3", "^ key cannot be a VIRTKEY"},
      {"1 BITMAP \"missing.bmp\"\n", "/t/main.rc:1", "cannot read resource file 'missing.bmp'"},
      {"\n1 ICON \"a.bmp\"\n", "/t/main.rc:2", "resource file 'a.bmp' is not an icon file"},
      {"1 ICON \"short.ico\"\n", "/t/main.rc:1", "resource file 'short.ico' is not an icon file"},
      {"1 CURSOR \"short.ico\"\n", "/t/main.rc:1", "resource file 'short.ico' is not a cursor file"},
      {"BEGIN\n", "/t/main.rc:1", "resource statement expected"},
  };
  for (const Case& c : cases) {
    const std::string error = ErrorOf(c.script, header);
    EXPECT_NE(std::string::npos, error.find(std::string(c.where) + ": error: ")) << c.script << "\n" << error;
    EXPECT_NE(std::string::npos, error.find(c.message)) << c.script << "\n" << error;
  }
}

TEST(RcCompiler, IconFilesAreEmbeddedWhole) {
  // A 6-byte header and one 16-byte directory entry put the image at offset 22 (0x16); with its 4
  // bytes the file has 26. The explicit length is needed because the data begins with zero bytes,
  // which would end a plain C string at once.
  const std::string ico("\0\0\1\0\1\0\4\4\0\0\1\0\x20\0\4\0\0\0\x16\0\0\0abcd", 26);
  const auto r = Compile("5 ICON \"res\\\\x.ico\"\n", {{"/t/res/x.ico", ico}});
  ASSERT_EQ(1u, r.script.raw.size());
  // The path is kept as written in the script, relative and with forward slashes, while the file
  // itself was found beside the script.
  EXPECT_EQ("res/x.ico", r.script.raw[0].file);
  // The data must equal the file byte for byte, header and directory included, not just the image.
  EXPECT_EQ(ico, std::string(r.script.raw[0].data.begin(), r.script.raw[0].data.end()));
}

TEST(RcErrors, DeepNestingIsAnErrorNotACrash) {
  // The depth is far beyond what nested calls could hold on a usual stack, so the compiler has to
  // stop at a limit of its own and report it.
  const std::string parens = std::string(100000, '(') + "1" + std::string(100000, ')');
  EXPECT_NE(std::string::npos, ErrorOf("STRINGTABLE\nBEGIN\n " + parens + " \"a\"\nEND\n").find("nested too deeply"));

  std::string chain;
  // Each macro names the next one, from M0 to M1000. No name repeats, so the rule that stops a
  // macro naming itself does not end this chain; only a depth limit does.
  for (int i = 0; i < 1000; ++i) chain += "#define M" + std::to_string(i) + " M" + std::to_string(i + 1) + "\n";
  EXPECT_NE(std::string::npos, ErrorOf(chain + "STRINGTABLE\nBEGIN\n M0 \"a\"\nEND\n").find("expands too deeply"));

  std::string menu = "1 MENU\n";
  // None of the popups is closed, so the depth error has to be raised on the way down, before the
  // missing END could be noticed.
  for (int i = 0; i < 1000; ++i) menu += "BEGIN POPUP \"p\"\n";
  EXPECT_NE(std::string::npos, ErrorOf(menu).find("menu nested too deeply"));
}

TEST(RcWriter, DepfileListsEachDependencyOnceWithBlanksEscaped) {
  // Make splits names at blanks and starts a comment at "#", hence the backslashes before both.
  // The second "a b.rc" is dropped, the first keeps its place, and each dependency gets a
  // continued line of its own.
  EXPECT_EQ("out\\ dir/x.cpp: \\\n  a\\ b.rc \\\n  c\\#.h\n",
            rc::WriteDepfile("out dir/x.cpp", {"a b.rc", "c#.h", "a b.rc"}));
}

}  // namespace

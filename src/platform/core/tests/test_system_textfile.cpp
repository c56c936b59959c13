// CStdioFile text and binary modes, and CFileFind listings.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>

#include "FileFind.h"
#include "FileSystem.h"
#include "StdioFile.h"
#include "test_system_util.h"

using systest::ReadFileBytes;
using systest::ScratchDir;
using systest::WriteFileBytes;

namespace {
// Opens the file for reading, in text mode unless the extra flags say otherwise, and collects
// lines until ReadString returns FALSE. Line ends aren't part of the strings, and an empty file
// gives an empty list. If the file can't be opened, the constructor's exception goes to the
// caller.
std::vector<CString> ReadAllLines(const CString& path, UINT extraFlags = 0) {
  CStdioFile f(path, CFile::modeRead | extraFlags);
  std::vector<CString> lines;
  CString line;
  while (f.ReadString(line)) lines.push_back(line);
  return lines;
}
}  // namespace

TEST(SystemStdioFile, TextModeWritesCrLfAndAnsiBytes) {
  ScratchDir dir;
  const CString path = dir.wide("stats.sts");
  {
    CStdioFile f(path, CFile::modeCreate | CFile::modeWrite | CFile::typeText);
    f.WriteString(u"Header\n");
    f.WriteString(u"caf\u00e9 \u20ac5\tx\n");
    f.WriteString(u"\u4e2d\n");  // not in the code page
    f.WriteString(u"last");
  }  // the destructor writes out what is buffered
  // The literal is split after \x80 because a hex escape takes in as many hex digits as follow,
  // and would swallow the 5.
  EXPECT_EQ(ReadFileBytes(dir.native("stats.sts")), "Header\r\ncaf\xE9 \x80" "5\tx\r\n?\r\nlast");

  const std::vector<CString> lines = ReadAllLines(path);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], CString(u"Header"));
  EXPECT_EQ(lines[1], CString(u"caf\u00e9 \u20ac5\tx"));
  // The replacement is final: the original character can't be recovered from the file.
  EXPECT_EQ(lines[2], CString(u"?"));
  EXPECT_EQ(lines[3], CString(u"last"));  // a last line without a line end still counts
}

TEST(SystemStdioFile, ReadingLineEnds) {
  ScratchDir dir;
  // A lone CR stays; an empty line is a line; the final CR LF ends the last line, no empty extra.
  WriteFileBytes(dir.native("t.txt"), "a\rb\r\n\r\nc\n");
  const std::vector<CString> text = ReadAllLines(dir.wide("t.txt"));
  EXPECT_EQ(text, (std::vector<CString>{CString(u"a\rb"), CString(u""), CString(u"c")}));
  // Binary mode leaves CR alone.
  const std::vector<CString> bin = ReadAllLines(dir.wide("t.txt"), CFile::typeBinary);
  // Here only LF ends a line, so the CR before it stays in the text and the empty line reads as a
  // single CR.
  EXPECT_EQ(bin, (std::vector<CString>{CString(u"a\rb\r"), CString(u"\r"), CString(u"c")}));

  // A CR LF split across the read-ahead buffer is still one line end.
  const std::string longLine(64 * 1024 - 1, 'x');
  // 65535 letters put the CR at offset 65535 and the LF at 65536, on either side of a 64 KiB
  // boundary.
  WriteFileBytes(dir.native("long.txt"), longLine + "\r\nnext\r\n");
  const std::vector<CString> lines = ReadAllLines(dir.wide("long.txt"));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].GetLength(), static_cast<int>(longLine.size()));
  EXPECT_EQ(lines[1], CString(u"next"));

  WriteFileBytes(dir.native("empty.txt"), "");
  EXPECT_TRUE(ReadAllLines(dir.wide("empty.txt")).empty());
}

TEST(SystemStdioFile, BufferKeepsPositionAndLengthTrue) {
  ScratchDir dir;
  WriteFileBytes(dir.native("f.txt"), "one\r\ntwo\r\nthree\r\n");
  CStdioFile f(dir.wide("f.txt"), CFile::modeReadWrite);
  CString line;
  ASSERT_TRUE(f.ReadString(line));
  EXPECT_EQ(f.GetPosition(), 5u);  // bytes on disk, CR LF included
  WCHAR buf[4];
  // The size includes the terminating null, so the read stops after "two" and leaves the CR LF for
  // the next call, which returns it as a single line feed.
  ASSERT_NE(f.ReadString(buf, 4), nullptr);  // at most 3 characters
  EXPECT_EQ(CString(buf), CString(u"two"));
  ASSERT_NE(f.ReadString(buf, 4), nullptr);
  EXPECT_EQ(CString(buf), CString(u"\n"));  // this form keeps the line end

  // Writing after reading lands where the reader stood, not at the end of the read-ahead.
  f.WriteString(u"THREE\n");
  // The reader stood at byte 10, after "one" and "two" with their line ends. THREE plus CR LF is 7
  // bytes, giving 17, and it covers the old last line exactly, so the length stays 17 as well.
  EXPECT_EQ(f.GetPosition(), 17u);
  EXPECT_EQ(f.GetLength(), 17u);
  f.SeekToBegin();
  ASSERT_TRUE(f.ReadString(line));
  EXPECT_EQ(line, CString(u"one"));
  f.SeekToEnd();
  f.WriteString(u"four\n");
  // 17 bytes plus "four" and CR LF, 6 bytes, make 23.
  EXPECT_EQ(f.GetLength(), 23u);  // counted before it reaches the disk
  f.Close();
  EXPECT_EQ(ReadFileBytes(dir.native("f.txt")), "one\r\ntwo\r\nTHREE\r\nfour\r\n");

  // Raw reads and writes translate in text mode too.
  CStdioFile g(dir.wide("f.txt"), CFile::modeRead);
  char raw[6] = {};
  // The count is in translated characters: these 5 take up 6 bytes on disk, because CR LF arrives
  // as one line feed. The sixth, zeroed element of raw ends the string.
  EXPECT_EQ(g.Read(raw, 5), 5u);
  EXPECT_EQ(std::string(raw), "one\nt");
}

TEST(SystemStdioFile, OpenFailureAndClosedFile) {
  ScratchDir dir;
  CStdioFile f;
  CFileException e;
  // Open reports failure by its return value and fills in e, while the constructor below throws. A
  // missing directory has its own cause, badPath.
  EXPECT_FALSE(f.Open(dir.wide("missing/x.txt"), CFile::modeRead, &e));
  EXPECT_EQ(e.m_cause, CFileException::badPath);
  EXPECT_THROW(CStdioFile(dir.wide("nothing.txt"), CFile::modeRead), CFileException);
  CString line;
  // The failed Open left f without a file, so reading and writing throw instead of returning a
  // failure value.
  EXPECT_THROW(f.ReadString(line), CFileException);
  EXPECT_THROW(f.WriteString(u"x"), CFileException);
  EXPECT_TRUE(f.IsKindOf(RUNTIME_CLASS(CFile)));
}

// ---- CFileFind -----------------------------------------------------------------------------------

TEST(SystemFileFind, WildcardsIgnoreCase) {
  struct Case {
    const char16_t* name;
    const char16_t* pattern;
    bool match;
  };
  // The rows pin the DOS-style rules: *.* also matches names without a dot, abc.* matches plain
  // abc, ? needs exactly one character, and an empty pattern matches nothing. Case is ignored
  // beyond ASCII too. The last row has many stars and no match, which would take a matcher that
  // tries every split extremely long.
  const Case cases[] = {
      {u"Data.QRL", u"*.qrl", true},   {u"data.qrl.bak", u"*.qrl", false}, {u"noext", u"*.*", true},
      {u".", u"*.*", true},            {u"abc", u"a?c", true},             {u"ac", u"a?c", false},
      {u"abc", u"*", true},            {u"abc", u"", false},               {u"r\u00e9sum\u00e9.txt", u"R\u00c9*", true},
      {u"a.b.c", u"*.c", true},        {u"abc", u"abc.*", true},           {u"aXbXc", u"a*b*c", true},
      {u"aaaaaaaaaaaaaaaaaaaab", u"*a*a*a*a*a*a*c", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CFileFind::MatchName(c.name, c.pattern), c.match)
        << CString(c.name).ToUtf8() << " ~ " << CString(c.pattern).ToUtf8();
}

TEST(SystemFileFind, ListsMatchingEntries) {
  ScratchDir dir;
  WriteFileBytes(dir.native("B.qrl"), "12345");
  WriteFileBytes(dir.native("a.QRL"), "1");
  WriteFileBytes(dir.native("c.txt"), "");
  WriteFileBytes(dir.native("noext"), "");
  WriteFileBytes(dir.native(".hidden"), "");
  ASSERT_EQ(::mkdir(dir.native("sub").c_str(), 0700), 0);
  ASSERT_EQ(::chmod(dir.native("c.txt").c_str(), 0444), 0);

  CFileFind finder;
  CString pattern = dir.wide("*.qrl");
  pattern.Replace(u'/', u'\\');  // either separator
  ASSERT_TRUE(finder.FindFile(pattern));
  std::vector<CString> names;
  BOOL more = TRUE;
  while (more) {
    // FindFile only starts the search. FindNextFile loads an entry and tells whether another one
    // follows, so the entry must be handled even when it returns FALSE, or the last match would be
    // missed.
    more = finder.FindNextFile();
    names.push_back(finder.GetFileName());
    EXPECT_EQ(finder.GetFilePath(), finder.GetRoot() + finder.GetFileName());
    EXPECT_FALSE(finder.IsDirectory());
  }
  // The order matters as well: a.QRL comes before B.qrl, though in byte order the capital would
  // come first.
  EXPECT_EQ(names, (std::vector<CString>{CString(u"a.QRL"), CString(u"B.qrl")}));
  // After the loop the finder still stands on the last match, B.qrl with its 5 bytes.
  EXPECT_EQ(finder.GetFileTitle(), CString(u"B"));
  EXPECT_EQ(finder.GetLength(), 5u);
  struct stat st;
  ASSERT_EQ(::stat(dir.native("B.qrl").c_str(), &st), 0);
  CTime written;
  ASSERT_TRUE(finder.GetLastWriteTime(written));
  EXPECT_EQ(written.GetTime(), st.st_mtim.tv_sec);
  EXPECT_FALSE(finder.FindNextFile());  // past the last: stays there

  ASSERT_TRUE(finder.FindFile(dir.wide("*.*")));
  std::set<std::string> all;
  more = TRUE;
  while (more) {
    more = finder.FindNextFile();
    const std::string name = finder.GetFileName().ToUtf8();
    all.insert(name);
    // Comparing with FALSE turns the BOOL into a bool, so any nonzero value counts as true.
    EXPECT_EQ(finder.IsDots() != FALSE, name == "." || name == "..") << name;
    EXPECT_EQ(finder.IsDirectory() != FALSE, name == "." || name == ".." || name == "sub") << name;
    // The entries . and .. start with a dot too but must not be reported as hidden.
    EXPECT_EQ(finder.IsHidden() != FALSE, name == ".hidden") << name;
    EXPECT_EQ(finder.IsReadOnly() != FALSE, name == "c.txt") << name;
  }
  EXPECT_EQ(all, (std::set<std::string>{".", "..", ".hidden", "B.qrl", "a.QRL", "c.txt", "noext", "sub"}));
}

TEST(SystemFileFind, NothingFound) {
  ScratchDir dir;
  CFileFind finder;
  EXPECT_FALSE(finder.FindFile(dir.wide("*.none")));
  // The last error tells the two failures apart: the directory exists but nothing matches here,
  // while the next search names a directory that doesn't exist.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(finder.FindFile(dir.wide("missing/*.*")));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  EXPECT_FALSE(finder.FindNextFile());
  EXPECT_TRUE(finder.GetFileName().IsEmpty());

  // A relative pattern gets an absolute root.
  WriteFileBytes(dir.native("r.txt"), "");
  // The current directory belongs to the whole process, so it is saved here and put back at the
  // end; otherwise later tests would run from the scratch directory.
  WCHAR saved[4096];
  GetCurrentDirectory(4096, saved);
  ASSERT_TRUE(SetCurrentDirectory(CString::FromUtf8(dir.path())));
  ASSERT_TRUE(finder.FindFile(u"r.TXT"));
  finder.FindNextFile();
  // The path carries the name as it is on disk, r.txt, not the spelling used in the pattern.
  EXPECT_EQ(finder.GetFilePath(), QGetFullPathName(u"r.txt"));
  SetCurrentDirectory(saved);
}

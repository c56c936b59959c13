/*
 * Checks text-file writing and reading in both encodings, decoding of bytes in a code page, path
 * splitting, the nearest existing folder for a dialog, and the default surface-file header. The
 * file tests write under m_root, through CTextFile or as raw bytes, then compare the bytes on disk
 * or the lines that CTextFileReader returns. The folder tests depend on the process-wide working
 * folder, which their fixture records before each test and restores after it.
 */
#include <unistd.h>

#include <cstring>
#include <vector>

#include "ShellTestEnv.h"
#include "SplitPath.h"
#include "TextFile.h"
#include "WideVelkHeader.h"

namespace {

using TextFileTest = ShellTest;

CString PathOf(const std::filesystem::path& p) { return CString::FromUtf8(p.string()); }

// Collects lines until ReadString returns FALSE. That last call can still deliver text, namely a
// final line with no line end, so it is kept with a "<last>" prefix: an unterminated "yz" becomes
// "<last>yz" and cannot pass for a complete line.
std::vector<std::string> ReadAll(CTextFile& file, BOOL* pLastResult = nullptr) {
  std::vector<std::string> lines;
  CString line;
  BOOL b;
  while ((b = CTextFileReader::ReadString(file, line))) lines.push_back(line.ToUtf8());
  if (!line.IsEmpty()) lines.push_back("<last>" + line.ToUtf8());
  if (pLastResult) *pLastResult = b;
  return lines;
}

}  // namespace

TEST_F(TextFileTest, UnicodeFileHasAMarkAndZeroAfterEachWrite) {
  const auto path = m_root / "u.txt";
  CTextFile out;
  ASSERT_TRUE(out.Create(TRUE, PathOf(path)));
  out.WriteString(u"a\n");
  out.WriteString(u"\u00E9\u4E2D\n");
  out.WriteString(u"c\n");
  out.Close();
  // The length is explicit because the zero bytes would end a plain C string: 2 for the mark, then
  // 6, 8 and 6 for the three writes. The split after \xFE keeps the "a" from being read as another
  // hex digit.
  const std::string expected("\xFF\xFE" "a\0\n\0\0\0" "\xE9\0\x2D\x4E\n\0\0\0" "c\0\n\0\0\0", 22);
  EXPECT_EQ(ReadBytes(path), expected);

  CTextFile in;
  ASSERT_TRUE(in.OpenForRead(PathOf(path)));
  EXPECT_TRUE(in.IsUnicode());
  EXPECT_EQ(ReadAll(in), (std::vector<std::string>{"a", "\xC3\xA9\xE4\xB8\xAD", "c"}));
}

TEST_F(TextFileTest, UnicodeLineEndsAndEscapes) {
  const auto path = m_root / "u.txt";
  CTextFile out;
  ASSERT_TRUE(out.Create(TRUE, PathOf(path)));
  out.WriteString(u"one\\ntwo\n");  // backslash and n: a line feed inside the line
  out.WriteString(u"crlf\r\n");      // the zero after the line feed gives an empty line
  out.WriteString(u"cr\rnext");      // a lone CR ends the line, the next character is kept
  out.Close();
  CTextFile in;
  ASSERT_TRUE(in.OpenForRead(PathOf(path)));
  BOOL bLast = TRUE;
  // The reader takes the zero after a bare line feed as part of the line end, so "crlf" follows
  // directly. CR LF is already a full line end, which leaves its zero to close an empty line. The
  // zero after "next" ends that line too, hence no "<last>" prefix.
  EXPECT_EQ(ReadAll(in, &bLast), (std::vector<std::string>{"one\ntwo", "crlf", "", "cr", "next"}));
  EXPECT_FALSE(bLast);
}

TEST_F(TextFileTest, UnicodeLastLineWithoutEndComesWithFalse) {
  const auto path = m_root / "u.txt";
  // Ten bytes: the mark, x, a line feed, y and z. No zero follows the line feed here, so the
  // reader must keep the unit it finds there or y would be lost.
  WriteBytes(path, std::string("\xFF\xFE" "x\0\n\0y\0z\0", 10));
  CTextFile in;
  ASSERT_TRUE(in.OpenForRead(PathOf(path)));
  CString line;
  EXPECT_TRUE(CTextFileReader::ReadString(in, line));
  EXPECT_EQ(line, CString(u"x"));
  // The unterminated line arrives with FALSE, so a caller must look at the text as well as the
  // result. Only the further call, which empties the string, shows that nothing is left.
  EXPECT_FALSE(CTextFileReader::ReadString(in, line));
  EXPECT_EQ(line, CString(u"yz"));
  EXPECT_FALSE(CTextFileReader::ReadString(in, line));
  EXPECT_TRUE(line.IsEmpty());
}

TEST_F(TextFileTest, AnsiFileIsWindows1252WithCrLf) {
  const auto path = m_root / "a.txt";
  CTextFile out;
  ASSERT_TRUE(out.Create(FALSE, PathOf(path)));
  out.WriteString(u"caf\u00E9 \u20AC 5\\n\n");
  out.WriteString(u"second\n");
  out.Close();
  // ANSI output expands each line feed to CR LF, adds no zero and stores the euro sign as the
  // single byte 0x80. Backslash and n stay two characters on reading too, unlike in a Unicode
  // file.
  EXPECT_EQ(ReadBytes(path), "caf\xE9 \x80 5\\n\r\nsecond\r\n");

  CTextFile in;
  ASSERT_TRUE(in.OpenForRead(PathOf(path)));
  EXPECT_FALSE(in.IsUnicode());
  EXPECT_EQ(ReadAll(in), (std::vector<std::string>{"caf\xC3\xA9 \xE2\x82\xAC 5\\n", "second"}));
}

TEST_F(TextFileTest, ShortOrMissingFiles) {
  const auto one = m_root / "one.txt";
  // This byte is the first half of the FF FE mark, so one matching byte must not be enough to call
  // a file Unicode.
  WriteBytes(one, "\xFF");
  CTextFile in;
  ASSERT_TRUE(in.OpenForRead(PathOf(one)));
  EXPECT_FALSE(in.IsUnicode()) << "a file shorter than two bytes is ANSI";

  CTextFile missing;
  EXPECT_FALSE(missing.OpenForRead(PathOf(m_root / "absent.txt")));
  CTextFile noFolder;
  EXPECT_FALSE(noFolder.Create(TRUE, PathOf(m_root / "no" / "such" / "folder.txt")));
  EXPECT_FALSE(noFolder.Create(FALSE, PathOf(m_root / "no" / "such" / "folder.txt")));
}

TEST(DecodeBytesInCodePage, DecodesTheLowBytesInTheCodePage) {
  // Widens each byte to one character of the same value, the form DecodeBytesInCodePage takes. The
  // loop variable is unsigned because a signed 0xC3 would widen to 0xFFC3.
  const auto bytesOf = [](const std::string& s) {
    std::u16string w;
    for (unsigned char c : s) w.push_back(c);
    return CString(w);
  };
  CString s = bytesOf("caf\xC3\xA9");
  DecodeBytesInCodePage(s, 65001);
  EXPECT_EQ(s, CString(u"caf\u00E9"));

  s = bytesOf("caf\xE9 \x80");
  DecodeBytesInCodePage(s, 1252);
  EXPECT_EQ(s, CString(u"caf\u00E9 \u20AC"));

  s = bytesOf("\x93\xFA\x96\x7B");  // "Japan" in Shift-JIS
  DecodeBytesInCodePage(s, 932);
  EXPECT_EQ(s, CString(u"\u65E5\u672C"));

  // 0xC3 opens a two-byte UTF-8 sequence, but "(" is no continuation byte. The valid "bad " before
  // it is dropped as well.
  s = bytesOf("bad \xC3(");
  DecodeBytesInCodePage(s, 65001);
  EXPECT_TRUE(s.IsEmpty()) << "a rejected text leaves nothing undefined behind";

  s = CString(u'a', 2000);
  DecodeBytesInCodePage(s, 65001);
  EXPECT_EQ(s.GetLength(), 1023);
}

// ---- paths ---------------------------------------------------------------------------------------

TEST(SplitPath, PartsWithEitherSeparator) {
  // The folder part keeps its closing separator, so the four parts joined give the path again. The
  // extension starts at the last dot after the last separator: "scan.tar.gz" gives ".gz", the dot
  // in "/folder.d/noext" does not count, and ".hidden" is all extension. Server and share belong
  // to the folder, not the drive.
  const struct {
    const char16_t *path, *drive, *dir, *name, *ext;
  } cases[] = {
      {u"C:\\data\\file.qrl", u"C:", u"\\data\\", u"file", u".qrl"},
      {u"/home/user/scan.tar.gz", u"", u"/home/user/", u"scan.tar", u".gz"},
      {u"rel\\sub/mixed.txt", u"", u"rel\\sub/", u"mixed", u".txt"},
      {u"\\\\server\\share\\f.txt", u"", u"\\\\server\\share\\", u"f", u".txt"},
      {u"noext", u"", u"", u"noext", u""},
      {u"/folder.d/noext", u"", u"/folder.d/", u"noext", u""},
      {u".hidden", u"", u"", u"", u".hidden"},
      {u"D:", u"D:", u"", u"", u""},
      {u"", u"", u"", u"", u""},
  };
  for (const auto& c : cases) {
    CSplitPath sp(c.path);
    EXPECT_EQ(sp.m_strPath, CString(c.path));
    EXPECT_EQ(sp.m_strDrive, CString(c.drive)) << CString(c.path).ToUtf8();
    EXPECT_EQ(sp.m_strDir, CString(c.dir)) << CString(c.path).ToUtf8();
    EXPECT_EQ(sp.m_strName, CString(c.name)) << CString(c.path).ToUtf8();
    EXPECT_EQ(sp.m_strExt, CString(c.ext)) << CString(c.path).ToUtf8();
  }
  const CString longDir = CString(u"/") + CString(u'd', 400) + u"/";
  CSplitPath sp(longDir + u"f.x");
  EXPECT_EQ(sp.m_strDir, longDir) << "parts are never cut";
}

// Gives each test one existing file, data/file.txt, and undoes any change of working folder before
// the base class's TearDown runs.
class ExistingPathTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    char buf[4096];
    ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
    m_cwd = buf;
    std::filesystem::create_directories(m_root / "data");
    WriteBytes(m_root / "data" / "file.txt", "x");
  }
  void TearDown() override {
    ASSERT_EQ(chdir(m_cwd.c_str()), 0);
    ShellTest::TearDown();
  }
  // A failed getcwd gives an empty string, which cannot equal the recorded folder, so the test
  // fails instead of reading an unset buffer.
  static std::string Cwd() {
    char buf[4096];
    return getcwd(buf, sizeof buf) ? std::string(buf) : std::string();
  }
  std::string m_cwd;
};

// The search climbs to the first folder that exists: data/old is absent, so data is the answer.
// Mode 2 gives the folder with a closing separator. Modes 1 and 3 add a file part: "*.*" when the
// file is absent, else its name, which mode 1 gives without the extension.
TEST_F(ExistingPathTest, NearestExistingFolderInEachMode) {
  const std::string data = (m_root / "data").string();
  const CString oldFile = PathOf(m_root / "data" / "old" / "other.txt");
  EXPECT_EQ(GetExistingPathForDialog(oldFile, 2).ToUtf8(), data + "/");
  EXPECT_EQ(Cwd(), m_cwd) << "seeding a dialog leaves the working folder where it was";
  EXPECT_EQ(GetExistingPathForDialog(oldFile, 3).ToUtf8(), data + "/*.*");
  EXPECT_EQ(GetExistingPathForDialog(oldFile, 1).ToUtf8(), data + "/*.*");

  const CString existing = PathOf(m_root / "data" / "file.txt");
  EXPECT_EQ(GetExistingPathForDialog(existing, 1).ToUtf8(), data + "/file");
  EXPECT_EQ(GetExistingPathForDialog(existing, 3).ToUtf8(), data + "/file.txt");
  EXPECT_EQ(GetExistingPathForDialog(existing, 2).ToUtf8(), data + "/");

  // doubled and mixed separators are folded
  const CString doubled = CString::FromUtf8(m_root.string() + "//data\\\\file.txt");
  EXPECT_EQ(GetExistingPathForDialog(doubled, 3).ToUtf8(), data + "/file.txt");
}

TEST_F(ExistingPathTest, NothingExistingGivesAnEmptyResult) {
  for (int mode : {1, 2, 3}) EXPECT_TRUE(GetExistingPathForDialog(u"nowhere\\at\\all.txt", mode).IsEmpty());
}

TEST_F(ExistingPathTest, BareSeparatorMeansTheCurrentFolder) {
  ASSERT_EQ(chdir((m_root / "data").c_str()), 0);
  const std::string data = (m_root / "data").string();
  // Mode 2 adds no closing separator here, unlike for a path that names folders.
  EXPECT_EQ(GetExistingPathForDialog(u"\\", 2).ToUtf8(), data);
  EXPECT_EQ(GetExistingPathForDialog(u"//", 3).ToUtf8(), data + "/*.*");
}

// ---- surface-file header -------------------------------------------------------------------------

TEST(VelkHeader, DefaultsArePaddedAndClientInfoIsKept) {
  VelkObjectHeader h;
  // The 0x5A fill makes a field that InitDefaultVelkHeader leaves unset differ from the values
  // expected below. ClientInfo gets its own value because it must survive the call.
  std::memset(&h, 0x5A, sizeof h);
  for (WCHAR& c : h.ClientInfo) c = u'Q';
  InitDefaultVelkHeader(h);
  EXPECT_EQ(CString(h.strCode, 12), CString(u"ARVELO QUINT"));
  EXPECT_EQ(h.nFileFormat, 0);
  EXPECT_EQ(h.nObjectCount, 1);
  EXPECT_EQ(h.nVersion, 1);
  EXPECT_EQ(h.nObjectType, 2);
  EXPECT_EQ(CString(h.strObjectName, 30), CString(u' ', 30));
  EXPECT_EQ(CString(h.strOperatorName, 30), CString(u' ', 30));
  EXPECT_EQ(h.nAcquisitionType, 0);
  EXPECT_EQ(h.nAbsolute, 0);
  EXPECT_EQ(h.fGaugeResolution, 0.0f);
  EXPECT_EQ(h.reserved94[3], 0);
  EXPECT_EQ(h.nBitsPerPoint, 16);
  EXPECT_EQ(h.nZMin, 0);
  EXPECT_EQ(h.nZMax, 0);
  EXPECT_EQ(h.nXCount, 1);
  EXPECT_EQ(h.nYCount, 1);
  EXPECT_EQ(h.nXYCount, 1);
  EXPECT_EQ(h.fXStep, 1.0f);
  EXPECT_EQ(h.fZStep, 1.0f);
  EXPECT_EQ(CString(h.strYAxisName, 16), CString(u"Y               "));
  EXPECT_EQ(CString(h.strXStepUnit, 16), CString(u"\u00B5m              "));
  EXPECT_EQ(CString(h.strZStepUnit, 16), CString(u"nm              "));
  EXPECT_EQ(CString(h.strYLengthUnit, 16), CString(u"mm              "));
  EXPECT_EQ(CString(h.strZLengthUnit, 16), CString(u"\u00B5m              "));
  // The ratios count step units in one length unit: 1000 µm in a mm for X, 1000 nm in a µm for Z.
  EXPECT_EQ(h.fXUnitRatio, 1000.0f);
  EXPECT_EQ(h.fZUnitRatio, 1000.0f);
  EXPECT_EQ(h.nYear, 0);
  EXPECT_EQ(h.fAcquisitionLength, 0.0f);
  EXPECT_EQ(h.reserved324[9], 0);
  EXPECT_EQ(h.nCommentSize, 0);
  EXPECT_EQ(h.nPrivateSize, 0);
  EXPECT_EQ(h.ClientInfo[0], u'Q');
  EXPECT_EQ(h.ClientInfo[127], u'Q');
  EXPECT_EQ(h.fYOffset, 0.0f);
}

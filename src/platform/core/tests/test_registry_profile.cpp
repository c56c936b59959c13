// The application profile (CWinApp) in the registry and in an initialisation file, and the
// initialisation-file calls themselves.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "CString.h"
#include "Registry.h"
#include "WinApp.h"
#include "test_registry_support.h"

namespace fs = std::filesystem;

namespace {

// Binary mode leaves the line ends and all bytes as they are on disk, so the tests can compare a
// whole file exactly. A file that cannot be opened gives an empty string, not an error.
std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Replaces the whole file with exactly these bytes, embedded zeros included. The stream closes on
// return, so the profile call that follows finds the content on disk.
void WriteFile(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Opening, unlike creating, adds no key, so asking cannot make the answer true. A failure of
// another kind also counts as absent.
bool KeyExists(const WCHAR* path) {
  HKEY h;
  if (RegOpenKeyEx(HKEY_CURRENT_USER, path, 0, KEY_READ, &h) != ERROR_SUCCESS) return false;
  RegCloseKey(h);
  return true;
}

// Reads one binary entry into a vector and hands the call's result back through ok. The vector
// alone is not enough: a stored empty value and a missing one both give an empty vector. The
// pointer and the size start with odd values, 1 and 99, so the checks notice if a failing call
// leaves them untouched instead of setting them to null and 0.
std::vector<BYTE> ReadBinary(CWinApp& app, const WCHAR* section, const WCHAR* entry, BOOL& ok) {
  BYTE* p = reinterpret_cast<BYTE*>(1);
  UINT n = 99;
  ok = app.GetProfileBinary(section, entry, &p, &n);
  // The caller owns the array that GetProfileBinary returns and must free it with delete[]. The
  // bytes are copied into the vector before this owner goes out of scope.
  std::unique_ptr<BYTE[]> owned(p);
  if (!ok) {
    EXPECT_EQ(nullptr, p);
    EXPECT_EQ(0u, n);
    return {};
  }
  return std::vector<BYTE>(p, p + n);
}

class ProfileTest : public RegistryFolderTest {};

TEST_F(ProfileTest, ApplicationObjectAndNames) {
  {
    // The inner block ends the object's life before the last two checks, which expect the global
    // application pointer and name to be null again.
    CWinApp app(u"TestApp");
    EXPECT_EQ(&app, AfxGetApp());
    EXPECT_EQ(std::u16string(u"TestApp"), std::u16string(AfxGetAppName()));
    EXPECT_FALSE(app.m_pszExeName.IsEmpty());
    // Without a registry key the profile name is a file name. SetRegistryKey below turns it into
    // the application's name, which then serves as a key name.
    EXPECT_EQ(app.m_pszExeName + u".INI", app.m_pszProfileName);
    EXPECT_TRUE(app.m_pszRegistryKey.IsEmpty());
    app.SetRegistryKey(u"Arvelo Quint");
    EXPECT_EQ(CString(u"Arvelo Quint"), app.m_pszRegistryKey);
    EXPECT_EQ(CString(u"TestApp"), app.m_pszProfileName);
  }
  EXPECT_EQ(nullptr, AfxGetApp());
  EXPECT_EQ(nullptr, AfxGetAppName());
}

TEST_F(ProfileTest, RegistryProfileRoundTripsAndDefaults) {
  CWinApp app(u"TestApp");
  app.SetRegistryKey(u"Arvelo Quint");
  // This has to come after SetRegistryKey, which sets the profile name itself. The sections then
  // lie under Software\Arvelo Quint\Quorlands v4.1.
  app.m_pszProfileName = u"Quorlands v4.1";

  // The entry is stored as an unsigned 32-bit value, so -5 is read back as 4294967291; hence the
  // casts in the checks below.
  EXPECT_TRUE(app.WriteProfileInt(u"Settings\\Numbers", u"Digits", -5));
  EXPECT_TRUE(app.WriteProfileString(u"Settings\\Numbers", u"Name", u"caf\u00e9"));
  const std::vector<BYTE> blob = {0, 1, 0x7F, 0xFF};
  EXPECT_TRUE(app.WriteProfileBinary(u"Settings\\Palettes\\Custom0", u"ControlPoints",
                                     const_cast<BYTE*>(blob.data()), 4));
  // A null pointer with length 0 stores an empty value and does not delete the entry: the read
  // below succeeds with no bytes.
  EXPECT_TRUE(app.WriteProfileBinary(u"Settings\\Palettes\\Custom0", u"Empty", nullptr, 0));
  // With the cache gone, the reads below have to load what the writes left in the registry folder.
  QRegistryDropCache();

  EXPECT_EQ(static_cast<UINT>(-5), app.GetProfileInt(u"Settings\\Numbers", u"Digits", 3));
  EXPECT_EQ(CString(u"caf\u00e9"), app.GetProfileString(u"Settings\\Numbers", u"Name", u"x"));
  BOOL ok;
  EXPECT_EQ(blob, ReadBinary(app, u"Settings\\Palettes\\Custom0", u"ControlPoints", ok));
  EXPECT_TRUE(ok);
  EXPECT_TRUE(ReadBinary(app, u"Settings\\Palettes\\Custom0", u"Empty", ok).empty());
  EXPECT_TRUE(ok);
  // The profile is the application's key under HKEY_CURRENT_USER, as the typed helpers expect.
  HKEY h;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyEx(HKEY_CURRENT_USER, u"Software\\Arvelo Quint\\Quorlands v4.1\\Settings\\Numbers",
                                        0, KEY_READ, &h));
  DWORD type = 0, v = 0, size = 4;
  EXPECT_EQ(ERROR_SUCCESS, RegQueryValueEx(h, u"Digits", nullptr, &type, reinterpret_cast<BYTE*>(&v), &size));
  EXPECT_EQ(static_cast<DWORD>(REG_DWORD), type);
  EXPECT_EQ(static_cast<DWORD>(-5), v);
  RegCloseKey(h);

  // Absent values and values of another type read as the default.
  EXPECT_EQ(7u, app.GetProfileInt(u"Settings\\Numbers", u"Missing", 7));
  EXPECT_EQ(7u, app.GetProfileInt(u"Settings\\Numbers", u"Name", 7));
  EXPECT_EQ(CString(u"def"), app.GetProfileString(u"Settings\\Numbers", u"Digits", u"def"));
  EXPECT_EQ(CString(), app.GetProfileString(u"Settings\\Numbers", u"Missing"));
  ReadBinary(app, u"Settings\\Numbers", u"Name", ok);
  EXPECT_FALSE(ok);
  ReadBinary(app, u"Nowhere", u"x", ok);
  EXPECT_FALSE(ok);
  // Reading never creates keys.
  EXPECT_EQ(4u, app.GetProfileInt(u"Nowhere\\Deeper", u"x", 4));
  // The upper key is checked because creating Nowhere\Deeper would have created it as well.
  EXPECT_FALSE(KeyExists(u"Software\\Arvelo Quint\\Quorlands v4.1\\Nowhere"));

  // A section written with a leading backslash is the same section.
  EXPECT_TRUE(app.WriteProfileInt(u"\\Settings\\Contour", u"n", 1));
  EXPECT_EQ(1u, app.GetProfileInt(u"Settings\\Contour", u"n", 0));
}

TEST_F(ProfileTest, RegistryProfileDeletes) {
  CWinApp app(u"TestApp");
  app.SetRegistryKey(u"Arvelo Quint");
  ASSERT_TRUE(app.WriteProfileString(u"Dialogs", u"a", u"1"));
  ASSERT_TRUE(app.WriteProfileString(u"Dialogs", u"b", u"2"));
  // This sub-section is what makes the first attempt to delete Dialogs fail.
  ASSERT_TRUE(app.WriteProfileInt(u"Dialogs\\Sub", u"c", 3));

  EXPECT_TRUE(app.WriteProfileString(u"Dialogs", u"a", nullptr));  // null value: the entry goes
  EXPECT_EQ(CString(u"gone"), app.GetProfileString(u"Dialogs", u"a", u"gone"));
  EXPECT_FALSE(app.WriteProfileString(u"Dialogs", u"a", nullptr));  // nothing left to delete

  // A null entry deletes the section, which is refused while it holds sub-sections.
  EXPECT_FALSE(app.WriteProfileString(u"Dialogs", nullptr, nullptr));
  // A refused deletion is not half done: the section's own values are still there.
  EXPECT_EQ(CString(u"2"), app.GetProfileString(u"Dialogs", u"b"));
  // Sections go from the innermost outwards: once Sub is gone, Dialogs holds no sub-section and
  // can be deleted too.
  EXPECT_TRUE(app.WriteProfileString(u"Dialogs\\Sub", nullptr, nullptr));
  EXPECT_TRUE(app.WriteProfileString(u"Dialogs", nullptr, nullptr));
  EXPECT_FALSE(KeyExists(u"Software\\Arvelo Quint\\TestApp\\Dialogs"));
  // Deleting the last section leaves the application's own key in place.
  EXPECT_TRUE(KeyExists(u"Software\\Arvelo Quint\\TestApp"));
}

TEST_F(ProfileTest, IniFileProfileWithoutRegistryKey) {
  CWinApp app(u"TestApp");
  // With no SetRegistryKey call the profile goes to this file. Its name has no folder, and it ends
  // up in the test's registry folder.
  const fs::path ini = Folder() / (app.m_pszProfileName.ToUtf8());
  EXPECT_TRUE(app.WriteProfileInt(u"General", u"Count", -12));
  EXPECT_TRUE(app.WriteProfileString(u"General", u"Name", u"caf\u00e9"));
  const BYTE blob[] = {0x12, 0xAB};
  EXPECT_TRUE(app.WriteProfileBinary(u"General", u"Blob", const_cast<BYTE*>(blob), 2));

  // Section and entry names match without regard to case. The file holds the text -12, which comes
  // back as the unsigned 4294967284.
  EXPECT_EQ(static_cast<UINT>(-12), app.GetProfileInt(u"general", u"count", 0));
  EXPECT_EQ(CString(u"caf\u00e9"), app.GetProfileString(u"General", u"Name"));
  EXPECT_EQ(CString(u"d"), app.GetProfileString(u"General", u"Missing", u"d"));
  BOOL ok;
  EXPECT_EQ((std::vector<BYTE>{0x12, 0xAB}), ReadBinary(app, u"General", u"Blob", ok));
  // Binary data is stored two letters a byte, low nibble first.
  EXPECT_EQ("[General]\nCount=-12\nName=caf\xC3\xA9\nBlob=CBLK\n", ReadFile(ini));
  // Two ways for binary text to be bad: three letters leave half a byte over, and Z would be 25,
  // while a nibble ends at 15, the letter P.
  WriteFile(ini, "[General]\nBlob=CBL\nBad=ZZ\n");
  ReadBinary(app, u"General", u"Blob", ok);
  EXPECT_FALSE(ok);
  ReadBinary(app, u"General", u"Bad", ok);
  EXPECT_FALSE(ok);

  // A long text comes back whole.
  const std::u16string longText(5000, u'x');
  EXPECT_TRUE(app.WriteProfileString(u"General", u"Long", longText.c_str()));
  EXPECT_EQ(5000, app.GetProfileString(u"General", u"Long").GetLength());

  EXPECT_TRUE(app.WriteProfileString(u"General", nullptr, nullptr));
  EXPECT_EQ(3u, app.GetProfileInt(u"General", u"Count", 3));
  // Nothing of this profile may reach the registry, so its store file must not appear.
  EXPECT_FALSE(fs::exists(Folder() / "user.reg"));
}

class PrivateProfileTest : public RegistryFolderTest {
 protected:
  // The base class has to run first, because Folder() names no folder until it has. The text mixes
  // the cases the tests need: blanks around the equals sign, quotes, trailing blanks, section
  // names in both cases, a blank line and a section without entries.
  void SetUp() override {
    RegistryFolderTest::SetUp();
    WriteFile(Folder() / "test.ini",
              "; comment\n"
              "[First]\n"
              "Key = \" quoted value \"\n"
              "Other=plain   \n"
              "[second]\n"
              "k=v\n"
              "\n"
              "[Third]\n");
  }
  // Builds the result from the returned count and not up to the first null, so lists with nulls
  // between their names come back whole. The filler makes cells that the call did not write stand
  // out.
  static std::u16string Get(const WCHAR* app, const WCHAR* key, const WCHAR* def = u"", DWORD size = 64,
                            DWORD* n = nullptr) {
    std::vector<WCHAR> buf(size + 1, u'#');
    DWORD r = GetPrivateProfileString(app, key, def, buf.data(), size, u"test.ini");
    if (n) *n = r;
    return std::u16string(buf.data(), r);
  }
};

TEST_F(PrivateProfileTest, ReadsValuesListsAndCuts) {
  // One pair of quotes is taken off, and the blanks inside it stay. Without quotes, as in the next
  // check, trailing blanks are dropped.
  EXPECT_EQ(u" quoted value ", Get(u"first", u"KEY"));
  EXPECT_EQ(u"plain", Get(u"First", u"Other"));
  // Trailing blanks are cut from the default as well.
  EXPECT_EQ(u"def", Get(u"First", u"Missing", u"def  "));
  EXPECT_EQ(u"def", Get(u"Missing", u"k", u"def"));
  EXPECT_EQ(u"", Get(u"First", u"Missing", nullptr));

  DWORD n;
  // Four cells hold three characters and the terminator, and the count leaves the terminator out.
  EXPECT_EQ(u"pla", Get(u"First", u"Other", u"", 4, &n));
  EXPECT_EQ(3u, n);
  // A null section lists the section names, each with its null: 6 + 7 + 6 = 19. The null that
  // closes the list is not counted. The explicit length keeps the expected string from ending at
  // its first null.
  EXPECT_EQ(std::u16string(u"First\0second\0Third\0", 19), Get(nullptr, nullptr, u"", 64, &n));
  EXPECT_EQ(19u, n);
  EXPECT_EQ(std::u16string(u"Key\0Other\0", 10), Get(u"FIRST", nullptr, u"", 64, &n));
  EXPECT_EQ(10u, n);
  std::vector<WCHAR> buf(8, u'#');
  // A list that does not fit returns the size less two, here 6, and the buffer still ends with two
  // nulls.
  EXPECT_EQ(6u, GetPrivateProfileString(nullptr, nullptr, u"", buf.data(), 8, u"test.ini"));
  EXPECT_EQ(std::u16string(u"First\0\0\0", 8), std::u16string(buf.data(), 8));

  WritePrivateProfileString(u"Ints", u"a", u"12", u"test.ini");
  WritePrivateProfileString(u"Ints", u"b", u"-3", u"test.ini");
  WritePrivateProfileString(u"Ints", u"c", u"abc", u"test.ini");
  WritePrivateProfileString(u"Ints", u"d", u" 7x ", u"test.ini");
  // Only a missing key gives the default 42. Text that starts with no number gives 0, digits are
  // read up to the first other character, so 7x gives 7, and -3 wraps to unsigned.
  const struct {
    const WCHAR* key;
    UINT expected;
  } ints[] = {{u"a", 12}, {u"b", static_cast<UINT>(-3)}, {u"c", 0}, {u"d", 7}, {u"missing", 42}};
  for (const auto& c : ints) EXPECT_EQ(c.expected, GetPrivateProfileInt(u"Ints", c.key, 42, u"test.ini"));
}

TEST_F(PrivateProfileTest, WritesKeepTheRestOfTheFile) {
  const std::u16string file = (Folder() / "test.ini").u16string();
  // The names match in any case. The section line keeps its old spelling, while the entry's line
  // is written anew with the caller's.
  EXPECT_TRUE(WritePrivateProfileString(u"FIRST", u"other", u"changed", u"test.ini"));
  // A new entry goes directly after the section's last one, before the blank line.
  EXPECT_TRUE(WritePrivateProfileString(u"second", u"new", u"1", u"test.ini"));
  EXPECT_TRUE(WritePrivateProfileString(u"Fourth", u"x", u"y", file.c_str()));  // a full path works too
  EXPECT_TRUE(WritePrivateProfileString(u"First", u"Key", nullptr, u"test.ini"));
  EXPECT_TRUE(WritePrivateProfileString(u"Third", nullptr, nullptr, u"test.ini"));
  // Deleting an absent key succeeds here, unlike deleting a missing entry from the registry
  // profile above.
  EXPECT_TRUE(WritePrivateProfileString(u"First", u"absent", nullptr, u"test.ini"));
  EXPECT_EQ(
      "; comment\n"
      "[First]\n"
      "other=changed\n"
      "[second]\n"
      "k=v\n"
      "new=1\n"
      "\n"
      "[Fourth]\n"
      "x=y\n",
      ReadFile(Folder() / "test.ini"));
}

TEST_F(PrivateProfileTest, OtherEncodingsAreReadAndKept) {
  // UTF-16 with its mark and CR LF line ends
  std::string utf16 = "\xFF\xFE";
  // Each unit is written low byte first, as the mark FF FE announces: 4E2D becomes 2D 4E.
  for (char16_t c : std::u16string(u"[S]\r\nk=\u00e9\u4e2d\r\n")) {
    utf16 += static_cast<char>(c & 0xFF);
    utf16 += static_cast<char>(c >> 8);
  }
  WriteFile(Folder() / "wide.ini", utf16);
  WCHAR buf[16];
  EXPECT_EQ(2u, GetPrivateProfileString(u"S", u"k", u"", buf, 16, u"wide.ini"));
  EXPECT_EQ(std::u16string(u"\u00e9\u4e2d"), std::u16string(buf));
  EXPECT_TRUE(WritePrivateProfileString(u"S", u"n", u"1", u"wide.ini"));
  std::string expected = "\xFF\xFE";
  // The added line must follow the file's own style: two bytes a unit, and CR LF at its end.
  for (char16_t c : std::u16string(u"[S]\r\nk=\u00e9\u4e2d\r\nn=1\r\n")) {
    expected += static_cast<char>(c & 0xFF);
    expected += static_cast<char>(c >> 8);
  }
  EXPECT_EQ(expected, ReadFile(Folder() / "wide.ini"));

  // 8-bit text that is not UTF-8 is Windows-1252, and stays so
  WriteFile(Folder() / "ansi.ini", "[S]\nk=caf\xE9\n");
  // E9 followed by a line end is no valid UTF-8 sequence, so the byte is read as one Windows-1252
  // letter.
  EXPECT_EQ(4u, GetPrivateProfileString(u"S", u"k", u"", buf, 16, u"ansi.ini"));
  EXPECT_EQ(std::u16string(u"caf\u00e9"), std::u16string(buf));
  // The euro sign is the single byte 80 in Windows-1252; in UTF-8 it would take three.
  EXPECT_TRUE(WritePrivateProfileString(u"S", u"n", u"\u20ac", u"ansi.ini"));
  EXPECT_EQ("[S]\nk=caf\xE9\nn=\x80\n", ReadFile(Folder() / "ansi.ini"));
}

}  // namespace

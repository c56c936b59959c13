// The file-backed registry: value types, errors, enumeration, persistence, concurrent writers,
// damaged stores and permissions.
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "CString.h"
#include "Registry.h"
#include "RegistryGroup.h"
#include "RegistryReadOnly.h"
#include "test_registry_support.h"

namespace fs = std::filesystem;

namespace {

// Turns UTF-16 text into the byte layout the registry calls take, low byte of each unit first:
// U+4E2D becomes 2D 4E. Taking a view with its length lets embedded zeros through, and terminate =
// false gives a string stored without its closing zero unit.
std::vector<BYTE> Bytes(std::u16string_view s, bool terminate = true) {
  std::vector<BYTE> b;
  for (char16_t c : s) {
    b.push_back(static_cast<BYTE>(c & 0xFF));
    b.push_back(static_cast<BYTE>(c >> 8));
  }
  // The terminator is one UTF-16 unit, so two zero bytes. The size tests count it: "twelve chars"
  // is 12 units, 24 bytes, and 26 with the terminator.
  if (terminate) b.insert(b.end(), {0, 0});
  return b;
}

// Passes the vector's size as it is, with no check against the type, so a test can store a
// three-byte REG_DWORD or an odd-sized REG_SZ.
LONG Set(HKEY h, const WCHAR* name, DWORD type, const std::vector<BYTE>& data) {
  return RegSetValueEx(h, name, 0, type, data.data(), static_cast<DWORD>(data.size()));
}

// Hands over the DWORD's own bytes in host order. The tests that compare with vectors such as {9,
// 0, 0, 0} therefore count on a little-endian host.
LONG SetDword(HKEY h, const WCHAR* name, DWORD v) {
  return RegSetValueEx(h, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v);
}

// The value's type and bytes, read with a size query first.
LONG Query(HKEY h, const WCHAR* name, DWORD& type, std::vector<BYTE>& data) {
  DWORD size = 0;
  LONG err = RegQueryValueEx(h, name, nullptr, &type, nullptr, &size);
  // When the size query fails, data keeps what the caller had in it, so check the returned code
  // before looking at the bytes.
  if (err != ERROR_SUCCESS) return err;
  // The filler makes bytes the second call fails to write show up as 0xCC in a comparison, where
  // zeros could pass for real data. The later resize follows the size the second call reported.
  data.assign(size, 0xCC);
  err = RegQueryValueEx(h, name, nullptr, &type, data.data(), &size);
  data.resize(size);
  return err;
}

// Uses EXPECT because a gtest ASSERT cannot return from a function that has a result. After a
// failure the test is marked failed but goes on, and h stays null unless the call set it. The
// caller closes the returned handle.
HKEY Create(HKEY parent, const WCHAR* path, REGSAM sam = KEY_READ | KEY_WRITE, DWORD* disposition = nullptr) {
  HKEY h = nullptr;
  DWORD d = 0;
  EXPECT_EQ(ERROR_SUCCESS, RegCreateKeyEx(parent, path, 0, nullptr, 0, sam, nullptr, &h, &d));
  if (disposition) *disposition = d;
  return h;
}

// Folds the result into one string so a whole listing can be compared, end marker included:
// "<end>" when the index is past the last subkey, "<error>" for any other failure. The count goes
// in as buffer capacity and comes back as the name's length without the terminator.
std::u16string EnumKey(HKEY h, DWORD i) {
  WCHAR name[256];
  DWORD cch = 256;
  LONG err = RegEnumKeyEx(h, i, name, &cch, nullptr, nullptr, nullptr, nullptr);
  return err == ERROR_SUCCESS ? std::u16string(name, cch) : u"<" + std::u16string(err == ERROR_NO_MORE_ITEMS ? u"end" : u"error") + u">";
}

// Unlike EnumKey, every failure reads as "<end>" here, so an unexpected error looks the same as a
// finished listing.
std::u16string EnumValueName(HKEY h, DWORD i) {
  WCHAR name[256];
  DWORD cch = 256;
  LONG err = RegEnumValue(h, i, name, &cch, nullptr, nullptr, nullptr, nullptr);
  return err == ERROR_SUCCESS ? std::u16string(name, cch) : u"<end>";
}

// A file that cannot be opened gives an empty string, the same as an empty file. Tests that care
// about the difference check for the file separately.
std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Overwrites the file directly, past the registry code and its lock. A test that has already
// loaded the store must also call QRegistryDropCache, or what it reads next may come from memory.
void WriteFile(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

using RegistryTest = RegistryFolderTest;

// Writes a value of every kind, drops the cache and compares type and bytes with what was stored.
// Data that does not fit its type must come back unchanged too: neither the missing terminator of
// "Unterminated" nor the third byte of "Odd size" may be repaired.
TEST_F(RegistryTest, EveryValueTypeSurvivesAReloadExactly) {
  struct Case {
    const WCHAR* name;
    DWORD type;
    std::vector<BYTE> data;
  };
  // Collects characters that could clash with the text format: the quote and backslash that
  // delimit and escape strings, line breaks that would end a line, other control characters, a
  // percent sequence, and a character outside the BMP that takes two UTF-16 units.
  const std::u16string tricky = u"quote \" backslash \\ tab\t line\n cr\r bell\x07 del\x7f %41 \u00e9\u4e2d \U0001D11E";
  std::vector<BYTE> allBytes;
  for (int i = 0; i < 256; ++i) allBytes.push_back(static_cast<BYTE>(i));
  const std::vector<Case> cases = {
      {u"Text", REG_SZ, Bytes(tricky)},
      {u"Empty text", REG_SZ, Bytes(u"")},
      {u"Unterminated", REG_SZ, Bytes(u"abc", false)},
      {u"Odd size", REG_SZ, {0x41, 0x00, 0x42}},
      {u"Embedded zero", REG_SZ, Bytes(std::u16string(u"a\0b", 3))},
      {u"Lone surrogate", REG_SZ, Bytes(std::u16string(1, char16_t(0xD800)) + u"x")},
      {u"Expand", REG_EXPAND_SZ, Bytes(u"%HOME%\\x")},
      {u"Dword", REG_DWORD, {0x2A, 0x00, 0x00, 0x80}},
      {u"Short dword", REG_DWORD, {1, 2, 3}},
      {u"Qword", REG_QWORD, {1, 2, 3, 4, 5, 6, 7, 0xF8}},
      {u"Binary", REG_BINARY, allBytes},
      {u"Empty binary", REG_BINARY, {}},
      {u"Multi", REG_MULTI_SZ, [] {
         // Each item brings its own terminator from Bytes, and the extra two zero bytes close the
         // list: 8 bytes for "one", 10 for the item with the quote and 2 at the end make 20.
         std::vector<BYTE> b = Bytes(u"one");
         std::vector<BYTE> two = Bytes(u"tw\"o");
         b.insert(b.end(), two.begin(), two.end());
         b.insert(b.end(), {0, 0});
         return b;
       }()},
      {u"Empty multi", REG_MULTI_SZ, {0, 0}},
      {u"Multi with empty item", REG_MULTI_SZ, Bytes(std::u16string(u"a\0\0b\0", 5))},
      {u"None", REG_NONE, {}},
      {u"Odd type", 0x12345678, {9, 8, 7}},
      {u"", REG_SZ, Bytes(u"default value")},
      {u"name \"with\" \\ and \x01 and \U0001F600", REG_DWORD, {1, 0, 0, 0}},
  };
  // The key name carries brackets, a space, a percent sign and a control character, because key
  // names are written between brackets in the store and must be read back from there intact.
  HKEY h = Create(HKEY_CURRENT_USER, u"Software\\Types\\[brackets] 100%\x01");
  for (const Case& c : cases) ASSERT_EQ(ERROR_SUCCESS, Set(h, c.name, c.type, c.data)) << Utf16ToUtf8(c.name);
  RegCloseKey(h);

  // Forces the next open to read the file. Without it the comparison could be answered from the
  // tree in memory and would prove nothing about the format.
  QRegistryDropCache();
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyEx(HKEY_CURRENT_USER, u"Software\\Types\\[brackets] 100%\x01", 0, KEY_READ, &h));
  for (const Case& c : cases) {
    DWORD type = 0;
    std::vector<BYTE> data;
    ASSERT_EQ(ERROR_SUCCESS, Query(h, c.name, type, data)) << Utf16ToUtf8(c.name);
    EXPECT_EQ(c.type, type) << Utf16ToUtf8(c.name);
    EXPECT_EQ(c.data, data) << Utf16ToUtf8(c.name);
  }
  RegCloseKey(h);

  // The store is readable text.
  const std::string text = ReadFile(Folder() / "user.reg");
  // The bytes 2A 00 00 80 are a little-endian number, so the text form shows it as 8000002a.
  EXPECT_NE(std::string::npos, text.find("\"Dword\"=dword:8000002a\n")) << text;
  EXPECT_NE(std::string::npos, text.find("\"Expand\"=expand:\"%HOME%\\\\x\"\n")) << text;
  EXPECT_NE(std::string::npos, text.find("\"Multi\"=multi:\"one\",\"tw\\\"o\"\n")) << text;
  EXPECT_NE(std::string::npos, text.find("@=sz:\"default value\"\n")) << text;
  // Three bytes cannot be shown as a dword, so the value falls back to plain bytes with its type
  // number in brackets, 4 being REG_DWORD. That keeps both the type and the odd length.
  EXPECT_NE(std::string::npos, text.find("\"Short dword\"=hex(4):01,02,03\n")) << text;
}

// The reader has to accept what an editor or a person may leave behind: a byte order mark, CRLF
// line ends, indentation, blank lines, two comment styles, spaces around "=" and commas, and
// repeated sections.
TEST_F(RegistryTest, HandEditedStoreIsRead) {
  WriteFile(Folder() / "user.reg",
            "\xEF\xBB\xBFQuorlands registry 1\r\n"
            "; settings\r\n"
            "\r\n"
            "  [Software\\Edited]  \r\n"
            "# comment\r\n"
            "\"n\" = dword:2a\r\n"
            "\"s\"=sz:\"caf\\u00e9\"\r\n"
            "\"b\"=hex: 01, 02 ,03\r\n"
            "\"n\"=dword:7\r\n"  // a repeated value: the last one wins
            "[Software\\Edited\\zeta]\r\n"
            "[Software\\Edited\\Alpha]\r\n"
            "[SOFTWARE\\edited]\r\n"  // a key again, its names in another case: the same key
            "\"N\"=dword:9\r\n"
            "[software\\edited\\ZETA]\r\n");
  HKEY h;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyEx(HKEY_CURRENT_USER, u"Software\\Edited", 0, KEY_READ, &h));
  DWORD type;
  std::vector<BYTE> data;
  ASSERT_EQ(ERROR_SUCCESS, Query(h, u"n", type, data));
  // The value is set three times: 2a, then 7 in the same section, then 9 as "N" under
  // [SOFTWARE\edited]. The last assignment wins across sections and across case.
  EXPECT_EQ((std::vector<BYTE>{9, 0, 0, 0}), data);
  // subkeys in name order whatever the order of their sections, each once
  const std::vector<std::u16string> keys = {u"Alpha", u"zeta", u"<end>"};
  for (DWORD i = 0; i < keys.size(); ++i) EXPECT_EQ(keys[i], EnumKey(h, i)) << i;
  // The repeated value keeps the place of its first line but takes the spelling of its last, hence
  // "N" ahead of "s" and "b". The key zeta above keeps its first spelling although
  // [software\edited\ZETA] follows.
  const std::vector<std::u16string> values = {u"N", u"s", u"b", u"<end>"};
  for (DWORD i = 0; i < values.size(); ++i) EXPECT_EQ(values[i], EnumValueName(h, i)) << i;
  ASSERT_EQ(ERROR_SUCCESS, Query(h, u"s", type, data));
  EXPECT_EQ(Bytes(u"caf\u00e9"), data);
  ASSERT_EQ(ERROR_SUCCESS, Query(h, u"b", type, data));
  EXPECT_EQ((std::vector<BYTE>{1, 2, 3}), data);
  RegCloseKey(h);
}

TEST_F(RegistryTest, MissingKeysValuesAndBadHandles) {
  // Starts from a non-null value so that the null check below proves the failed open cleared the
  // handle, not that it was null all along.
  HKEY h = reinterpret_cast<HKEY>(1);
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyEx(HKEY_CURRENT_USER, u"Software\\Nothing", 0, KEY_READ, &h));
  EXPECT_EQ(nullptr, h);
  h = Create(HKEY_CURRENT_USER, u"Software\\Some");
  DWORD type, size = 4;
  BYTE buf[4];
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegQueryValueEx(h, u"absent", nullptr, &type, buf, &size));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegDeleteValue(h, u"absent"));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegDeleteKey(h, u"absent"));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegDeleteTree(h, u"absent"));
  EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(h));
  // Closing leaves the caller's variable as it was, so h still holds the old value here. Using it
  // again must give ERROR_INVALID_HANDLE from close, query and set alike.
  EXPECT_EQ(ERROR_INVALID_HANDLE, RegCloseKey(h));
  EXPECT_EQ(ERROR_INVALID_HANDLE, RegQueryValueEx(h, u"x", nullptr, &type, nullptr, &size));
  EXPECT_EQ(ERROR_INVALID_HANDLE, SetDword(h, u"x", 1));
  EXPECT_EQ(ERROR_INVALID_HANDLE, RegOpenKeyEx(nullptr, u"Software", 0, KEY_READ, &h));
  EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(HKEY_CURRENT_USER));  // predefined keys stay usable
  EXPECT_EQ(ERROR_SUCCESS, RegOpenKeyEx(HKEY_CURRENT_USER, u"Software", 0, KEY_READ, &h));
  RegCloseKey(h);
  // "Software" exists in both stores before anything is written, as on Windows.
  EXPECT_EQ(ERROR_SUCCESS, RegOpenKeyEx(HKEY_LOCAL_MACHINE, u"Software", 0, KEY_READ, &h));
  RegCloseKey(h);
  // Opening a key in the machine store must not create its file; only a change does that.
  EXPECT_FALSE(fs::exists(Folder() / "machine.reg"));
}

// Checks the size protocol of the query and enumeration calls: a call without a buffer succeeds
// and reports the size, a buffer that is too small fails with ERROR_MORE_DATA and still reports
// it, and an exact fit succeeds.
TEST_F(RegistryTest, QueryBufferSizes) {
  HKEY h = Create(HKEY_CURRENT_USER, u"Software\\Sizes");
  const std::vector<BYTE> text = Bytes(u"twelve chars");  // 26 bytes
  ASSERT_EQ(ERROR_SUCCESS, Set(h, u"s", REG_SZ, text));

  DWORD type = 0, size = 0;
  EXPECT_EQ(ERROR_SUCCESS, RegQueryValueEx(h, u"s", nullptr, &type, nullptr, &size));
  EXPECT_EQ(26u, size);
  EXPECT_EQ(static_cast<DWORD>(REG_SZ), type);
  EXPECT_EQ(ERROR_SUCCESS, RegQueryValueEx(h, u"s", nullptr, nullptr, nullptr, nullptr));  // existence only

  // The filler differs from the stored text, so the comparison after the failed call shows even a
  // partial copy into a buffer that is one byte short.
  std::vector<BYTE> buf(26, 0xEE);
  size = 25;
  EXPECT_EQ(ERROR_MORE_DATA, RegQueryValueEx(h, u"s", nullptr, &type, buf.data(), &size));
  EXPECT_EQ(26u, size);
  EXPECT_EQ(std::vector<BYTE>(26, 0xEE), buf);  // nothing written on failure
  size = 26;
  EXPECT_EQ(ERROR_SUCCESS, RegQueryValueEx(h, u"s", nullptr, &type, buf.data(), &size));
  EXPECT_EQ(text, buf);
  // A data buffer with no size pointer leaves the call unable to know how much it may write, so it
  // is refused; leaving out both, as above, is a plain existence check.
  EXPECT_EQ(ERROR_INVALID_PARAMETER, RegQueryValueEx(h, u"s", nullptr, &type, buf.data(), nullptr));

  // enumeration: name buffer and data buffer too small
  WCHAR name[2];
  // The name capacity counts the terminator: "s" needs 2 units, so 1 is too small.
  DWORD cch = 1;
  EXPECT_EQ(ERROR_MORE_DATA, RegEnumValue(h, 0, name, &cch, nullptr, nullptr, nullptr, nullptr));
  cch = 2;
  // Now the name fits and only the data buffer is short, 3 bytes against 26. The same error comes
  // back, with the size needed for the data.
  size = 3;
  EXPECT_EQ(ERROR_MORE_DATA, RegEnumValue(h, 0, name, &cch, nullptr, &type, buf.data(), &size));
  EXPECT_EQ(26u, size);
  HKEY sub = Create(h, u"abc");
  RegCloseKey(sub);
  // "abc" needs 4 units with its terminator. A capacity of 3 fails, 4 succeeds, and the count then
  // comes back as 3, without the terminator.
  cch = 3;
  WCHAR kname[3];
  EXPECT_EQ(ERROR_MORE_DATA, RegEnumKeyEx(h, 0, kname, &cch, nullptr, nullptr, nullptr, nullptr));
  cch = 4;
  WCHAR kname4[4];
  EXPECT_EQ(ERROR_SUCCESS, RegEnumKeyEx(h, 0, kname4, &cch, nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(3u, cch);
  EXPECT_EQ(std::u16string(u"abc"), std::u16string(kname4));
  RegCloseKey(h);
}

// The two listings follow different rules, names for subkeys and first-set order for values. Both
// are checked after a rewrite, a deletion and a reload, so the order must also be kept by the
// file.
TEST_F(RegistryTest, EnumerationOrderAndKeyInfo) {
  HKEY h = Create(HKEY_CURRENT_USER, u"Software\\Order");
  for (const WCHAR* n : {u"b", u"A", u"c", u"a2"}) RegCloseKey(Create(h, n));
  for (const WCHAR* n : {u"z", u"y", u"x"}) ASSERT_EQ(ERROR_SUCCESS, SetDword(h, n, 1));
  ASSERT_EQ(ERROR_SUCCESS, SetDword(h, u"z", 2));  // a rewrite keeps its place
  ASSERT_EQ(ERROR_SUCCESS, Set(h, u"longer name", REG_BINARY, std::vector<BYTE>(40)));
  ASSERT_EQ(ERROR_SUCCESS, RegDeleteValue(h, u"y"));
  QRegistryDropCache();

  // subkeys sorted without regard to case, values in the order first set
  const std::vector<std::u16string> keys = {u"A", u"a2", u"b", u"c", u"<end>"};
  for (DWORD i = 0; i < keys.size(); ++i) EXPECT_EQ(keys[i], EnumKey(h, i)) << i;
  const std::vector<std::u16string> values = {u"z", u"x", u"longer name", u"<end>"};
  for (DWORD i = 0; i < values.size(); ++i) EXPECT_EQ(values[i], EnumValueName(h, i)) << i;

  // The maxima count name lengths without terminators, and data in bytes: "a2" gives 2, "longer
  // name" gives 11, and the binary value gives 40. Deleting "y" leaves three values.
  DWORD subKeys = 0, maxSub = 0, nValues = 0, maxName = 0, maxData = 0;
  ASSERT_EQ(ERROR_SUCCESS, RegQueryInfoKey(h, nullptr, nullptr, nullptr, &subKeys, &maxSub, nullptr, &nValues,
                                           &maxName, &maxData, nullptr, nullptr));
  EXPECT_EQ(4u, subKeys);
  EXPECT_EQ(2u, maxSub);
  EXPECT_EQ(3u, nValues);
  EXPECT_EQ(11u, maxName);
  EXPECT_EQ(40u, maxData);
  RegCloseKey(h);
}

TEST_F(RegistryTest, DeletingKeys) {
  // Keeps a handle on the child as well as on the parent, so the test can see what becomes of an
  // open handle when its key is deleted from above.
  HKEY h = Create(HKEY_CURRENT_USER, u"Software\\Del\\Parent\\Child");
  ASSERT_EQ(ERROR_SUCCESS, SetDword(h, u"v", 1));
  HKEY parent = Create(HKEY_CURRENT_USER, u"Software\\Del\\Parent");
  ASSERT_EQ(ERROR_SUCCESS, SetDword(parent, u"p", 1));

  // Win32 refuses to delete a key that has subkeys.
  EXPECT_EQ(ERROR_ACCESS_DENIED, RegDeleteKey(HKEY_CURRENT_USER, u"Software\\Del\\Parent"));
  EXPECT_EQ(u"Child", EnumKey(parent, 0));
  // An empty or null subkey here names the predefined key itself, and a whole hive must not be
  // deletable by either call.
  EXPECT_EQ(ERROR_ACCESS_DENIED, RegDeleteKey(HKEY_CURRENT_USER, u""));
  EXPECT_EQ(ERROR_ACCESS_DENIED, RegDeleteTree(HKEY_CURRENT_USER, nullptr));

  // RegDeleteTree without a subkey empties the key and keeps it.
  ASSERT_EQ(ERROR_SUCCESS, RegDeleteTree(parent, nullptr));
  EXPECT_EQ(u"<end>", EnumKey(parent, 0));
  EXPECT_EQ(u"<end>", EnumValueName(parent, 0));
  // A handle to a deleted key reports it.
  DWORD type, size;
  // The handle is still a valid one whose key is gone, so the error differs from the
  // ERROR_INVALID_HANDLE of a closed handle. It still has to be closed.
  EXPECT_EQ(ERROR_KEY_DELETED, RegQueryValueEx(h, u"v", nullptr, &type, nullptr, &size));
  EXPECT_EQ(ERROR_KEY_DELETED, SetDword(h, u"v", 2));
  RegCloseKey(h);

  // Creating a path makes its missing levels too, so this one call adds A, B and C. With a subkey
  // given, RegDeleteTree then removes A itself together with what lies below it.
  RegCloseKey(Create(parent, u"A\\B\\C"));
  ASSERT_EQ(ERROR_SUCCESS, RegDeleteTree(HKEY_CURRENT_USER, u"Software\\Del\\Parent\\A"));
  EXPECT_EQ(u"<end>", EnumKey(parent, 0));
  // Succeeds now because the parent has no subkeys left; the same call was refused earlier while
  // Child existed.
  ASSERT_EQ(ERROR_SUCCESS, RegDeleteKey(HKEY_CURRENT_USER, u"Software\\Del\\Parent"));
  RegCloseKey(parent);
  QRegistryDropCache();
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyEx(HKEY_CURRENT_USER, u"Software\\Del\\Parent", 0, KEY_READ, &h));
}

// Case is ignored beyond ASCII as well: the path holds accented letters whose case is swapped on
// the second visit. The spelling first used is the one that listings show.
TEST_F(RegistryTest, NamesCompareWithoutCaseAndKeepTheirCase) {
  DWORD disposition = 0;
  HKEY h = Create(HKEY_CURRENT_USER, u"Software\\MixedCase\\\u00c9t\u00e9", KEY_ALL_ACCESS, &disposition);
  EXPECT_EQ(static_cast<DWORD>(REG_CREATED_NEW_KEY), disposition);
  ASSERT_EQ(ERROR_SUCCESS, SetDword(h, u"ValueName", 1));
  ASSERT_EQ(ERROR_SUCCESS, SetDword(h, u"VALUENAME", 2));  // the same value
  RegCloseKey(h);

  // A leading or doubled backslash is taken as a single separator.
  h = Create(HKEY_CURRENT_USER, u"\\SOFTWARE\\\\mixedcase\\\u00e9T\u00c9", KEY_ALL_ACCESS, &disposition);
  // The disposition shows that the second spelling reached the first key. A comparison that missed
  // the accented letters would have made a new key and reported REG_CREATED_NEW_KEY.
  EXPECT_EQ(static_cast<DWORD>(REG_OPENED_EXISTING_KEY), disposition);
  DWORD type;
  std::vector<BYTE> data;
  ASSERT_EQ(ERROR_SUCCESS, Query(h, u"valuename", type, data));
  EXPECT_EQ((std::vector<BYTE>{2, 0, 0, 0}), data);
  // Both writes went to one value: it holds the second number, 2, under the first name, and there
  // is no second entry.
  EXPECT_EQ(u"ValueName", EnumValueName(h, 0));
  EXPECT_EQ(u"<end>", EnumValueName(h, 1));
  RegCloseKey(h);
  HKEY sw;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyEx(HKEY_CURRENT_USER, u"software", 0, KEY_READ, &sw));
  EXPECT_EQ(u"MixedCase", EnumKey(sw, 0));
  RegCloseKey(sw);
}

// Rights belong to the handle and are fixed when it is opened, not to the key: two handles on the
// same key accept different calls.
TEST_F(RegistryTest, HandleRightsAreEnforced) {
  RegCloseKey(Create(HKEY_CURRENT_USER, u"Software\\Rights"));
  HKEY ro, wo;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyEx(HKEY_CURRENT_USER, u"Software\\Rights", 0, KEY_READ, &ro));
  EXPECT_EQ(ERROR_ACCESS_DENIED, SetDword(ro, u"v", 1));
  // The value does not exist yet, and still the answer is ERROR_ACCESS_DENIED rather than
  // ERROR_FILE_NOT_FOUND, so the rights are checked before the lookup.
  EXPECT_EQ(ERROR_ACCESS_DENIED, RegDeleteValue(ro, u"v"));
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyEx(HKEY_CURRENT_USER, u"Software\\Rights", 0, KEY_SET_VALUE, &wo));
  EXPECT_EQ(ERROR_SUCCESS, SetDword(wo, u"v", 1));
  DWORD size = 0;
  EXPECT_EQ(ERROR_ACCESS_DENIED, RegQueryValueEx(wo, u"v", nullptr, nullptr, nullptr, &size));
  // The read-only handle finds the value just written through the other one; both lead to the same
  // stored key.
  EXPECT_EQ(ERROR_SUCCESS, RegQueryValueEx(ro, u"v", nullptr, nullptr, nullptr, &size));
  // A read-only parent handle may still create below it (the shell's start-up relies on it).
  HKEY child;
  EXPECT_EQ(ERROR_SUCCESS, RegCreateKeyEx(ro, u"Child", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &child, nullptr));
  RegCloseKey(child);
  RegCloseKey(ro);
  RegCloseKey(wo);
}

TEST_F(RegistryTest, ClassesRootAndDefaultValues) {
  // The size argument is 0, yet the whole text is stored: the query below returns 18 bytes, 8
  // letters and a terminator at 2 bytes each. The length is taken from the string itself.
  ASSERT_EQ(ERROR_SUCCESS, RegSetValue(HKEY_CLASSES_ROOT, u"quorlands.Document", REG_SZ, u"Document", 0));
  WCHAR buf[32];
  LONG cb = sizeof buf;
  ASSERT_EQ(ERROR_SUCCESS, RegQueryValue(HKEY_CLASSES_ROOT, u"quorlands.Document", buf, &cb));
  EXPECT_EQ(std::u16string(u"Document"), std::u16string(buf));
  EXPECT_EQ(18, cb);
  // The classes live in the machine store.
  HKEY h;
  ASSERT_EQ(ERROR_SUCCESS,
            RegOpenKeyEx(HKEY_LOCAL_MACHINE, u"Software\\Classes\\quorlands.Document", 0, KEY_READ, &h));
  RegCloseKey(h);
  // Writing under HKEY_CLASSES_ROOT must touch only the machine store, so no user store may have
  // come into being.
  EXPECT_FALSE(fs::exists(Folder() / "user.reg"));
  EXPECT_TRUE(fs::exists(Folder() / "machine.reg"));
}

// The parent has the store loaded before the fork, and nothing drops its cache afterwards. Its
// open handle must still find the child's value, and its own value must have survived the child's
// write.
TEST_F(RegistryTest, ChangesOfAnotherProcessAreSeenWithoutReload) {
  HKEY h = Create(HKEY_CURRENT_USER, u"Software\\Shared");
  ASSERT_EQ(ERROR_SUCCESS, SetDword(h, u"mine", 1));
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    HKEY k;
    LONG err = RegCreateKeyEx(HKEY_CURRENT_USER, u"Software\\Shared", 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr);
    if (err == ERROR_SUCCESS) err = SetDword(k, u"theirs", 2);
    // Leaves with _exit so that the child runs neither exit handlers nor the rest of the test run
    // it was copied from; the exit status is its only report to the parent.
    _exit(err == ERROR_SUCCESS ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  DWORD type;
  std::vector<BYTE> data;
  EXPECT_EQ(ERROR_SUCCESS, Query(h, u"theirs", type, data));
  EXPECT_EQ(ERROR_SUCCESS, Query(h, u"mine", type, data));
  RegCloseKey(h);
}

// A read batch looks at the file once: another process's change shows after it, this process's
// own writes at once, and a write of the value it last saw still reaches the file.
TEST_F(RegistryTest, ReadBatchSeesTheStoreAsFirstReadAndOwnWrites) {
  HKEY h = Create(HKEY_CURRENT_USER, u"Software\\Shared");
  ASSERT_EQ(ERROR_SUCCESS, SetDword(h, u"v", 1));
  // Makes the change from a forked child and waits for it, so the file is already changed when
  // this returns. The result is true only when the child wrote the value and ended normally.
  auto otherProcessSets = [](DWORD v) {
    pid_t pid = fork();
    if (pid == 0) {
      HKEY k;
      LONG err = RegCreateKeyEx(HKEY_CURRENT_USER, u"Software\\Shared", 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr);
      if (err == ERROR_SUCCESS) err = SetDword(k, u"v", v);
      _exit(err == ERROR_SUCCESS ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return pid > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  };
  // Returns 0 when the value cannot be read or has the wrong size. The test stores only 1 to 4, so
  // a failed read cannot be mistaken for an expected number.
  auto value = [&] {
    DWORD type = 0;
    std::vector<BYTE> data;
    if (Query(h, u"v", type, data) != ERROR_SUCCESS || data.size() != 4) return DWORD(0);
    return DWORD(data[0] | data[1] << 8 | data[2] << 16 | data[3] << 24);
  };
  {
    CRegistryReadBatch batch;
    EXPECT_EQ(1u, value());
    ASSERT_TRUE(otherProcessSets(2));
    // The file already holds 2, but the batch goes on answering from its first look at it.
    EXPECT_EQ(1u, value());
    ASSERT_EQ(ERROR_SUCCESS, SetDword(h, u"mine", 5));
    DWORD type = 0;
    std::vector<BYTE> data;
    EXPECT_EQ(ERROR_SUCCESS, Query(h, u"mine", type, data));
    // The tree now holds the other process's 2 as well, read back under the write's lock.
    EXPECT_EQ(2u, value());
    ASSERT_TRUE(otherProcessSets(3));
    // Setting what the batch last saw must not be taken for "already stored".
    ASSERT_EQ(ERROR_SUCCESS, SetDword(h, u"v", 2));
  }
  EXPECT_EQ(2u, value());
  // With the batch ended, the next read looks at the file again and finds the other process's 4 at
  // once.
  ASSERT_TRUE(otherProcessSets(4));
  EXPECT_EQ(4u, value());
  RegCloseKey(h);
}

// Every write has to load the store, add its value and replace the file without another writer
// coming in between. A writer that saved from an outdated tree would wipe out names of the other
// one, and the count would fall below 400.
TEST_F(RegistryTest, TwoProcessesWritingAtOnceLoseNothing) {
  constexpr int kPerWriter = 200;
  std::vector<pid_t> pids;
  for (int writer = 0; writer < 2; ++writer) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // Failures are counted rather than ending the loop, and reduced to 0 or 1 at the end because
      // an exit status carries only eight bits.
      int failures = 0;
      for (int i = 0; i < kPerWriter; ++i) {
        // Each write opens its own key, as the profile calls do.
        HKEY k;
        if (RegCreateKeyEx(HKEY_CURRENT_USER, u"Software\\Race", 0, nullptr, 0, KEY_WRITE, nullptr, &k,
                           nullptr) != ERROR_SUCCESS) {
          ++failures;
          continue;
        }
        std::u16string name = Utf8ToUtf16("w" + std::to_string(writer) + "-" + std::to_string(i));
        // The numbers tell the writers apart: the first stores 0 to 199, the second 1000 to 1199,
        // so a value that ended up under the wrong name would be noticed.
        if (SetDword(k, name.c_str(), static_cast<DWORD>(writer * 1000 + i)) != ERROR_SUCCESS) ++failures;
        RegCloseKey(k);
      }
      _exit(failures ? 1 : 0);
    }
    // The children are only collected here and waited for after both have started; waiting inside
    // the loop would run them one after the other.
    pids.push_back(pid);
  }
  for (pid_t pid : pids) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  QRegistryDropCache();
  HKEY h;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyEx(HKEY_CURRENT_USER, u"Software\\Race", 0, KEY_READ, &h));
  DWORD count = 0;
  ASSERT_EQ(ERROR_SUCCESS, RegQueryInfoKey(h, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count,
                                           nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(2u * kPerWriter, count);
  for (int writer = 0; writer < 2; ++writer)
    for (int i = 0; i < kPerWriter; ++i) {
      std::u16string name = Utf8ToUtf16("w" + std::to_string(writer) + "-" + std::to_string(i));
      DWORD type;
      std::vector<BYTE> data;
      ASSERT_EQ(ERROR_SUCCESS, Query(h, name.c_str(), type, data)) << Utf16ToUtf8(name);
      // The top byte is widened to DWORD before the shift, because shifting it as an int could
      // reach the sign bit.
      DWORD v = data[0] | (data[1] << 8) | (data[2] << 16) | (DWORD(data[3]) << 24);
      EXPECT_EQ(static_cast<DWORD>(writer * 1000 + i), v);
    }
  RegCloseKey(h);
  // No temporary file is left behind.
  for (const auto& e : fs::directory_iterator(Folder()))
    EXPECT_TRUE(e.path().filename() == "user.reg" || e.path().filename() == "user.reg.lock") << e.path();
}

// Each sample breaks one rule of the format. For each, the open must succeed on an empty store,
// say "damaged" on stderr, and leave the original bytes in a file of their own.
TEST_F(RegistryTest, DamagedStoreIsKeptAsideAndReported) {
  const std::vector<std::string> damaged = {
      "garbage\n",
      "Quorlands registry 1\n\"v\"=dword:1\n",                      // value outside any key
      "Quorlands registry 1\n[Software\n",                          // unterminated key line
      "Quorlands registry 1\n[Software]\n\"v\"=sz:\"open\n",        // unterminated string
      "Quorlands registry 1\n[Software]\n\"v\"=sz:\"\\q\"\n",        // unknown escape
      "Quorlands registry 1\n[Software]\n\"v\"=hex:1,02\n",         // bad hex byte
      "Quorlands registry 1\n[Software]\n\"v\"=dword:123456789\n",  // too many digits
      "Quorlands registry 1\n[Software]\n\"v\"=float:1\n",          // unknown type
      "Quorlands registry 1\n[Software\\\\x]\n",                    // empty key name
      "Quorlands registry 1\n[Software]\n\"\xC3\x28\"=dword:1\n",   // bad UTF-8
  };
  for (size_t i = 0; i < damaged.size(); ++i) {
    SCOPED_TRACE(i);
    // Removes the copy set aside in the previous round, since exactly one is expected per sample,
    // and the lock file with it. The cache is dropped as well, so the new file is really read.
    for (const auto& e : fs::directory_iterator(Folder())) fs::remove(e.path());
    QRegistryDropCache();
    WriteFile(Folder() / "user.reg", damaged[i]);

    testing::internal::CaptureStderr();
    HKEY h;
    EXPECT_EQ(ERROR_SUCCESS, RegOpenKeyEx(HKEY_CURRENT_USER, u"Software", 0, KEY_READ, &h));
    RegCloseKey(h);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, log.find("damaged")) << log;

    std::vector<fs::path> aside;
    for (const auto& e : fs::directory_iterator(Folder()))
      if (e.path().filename().string().rfind("user.reg.damaged-", 0) == 0) aside.push_back(e.path());
    // A damaged file must be set aside once: none would mean lost data, and two would mean that
    // the same damage was handled again.
    ASSERT_EQ(1u, aside.size());
    EXPECT_EQ(damaged[i], ReadFile(aside[0]));

    // The store goes on, and the damaged copy stays as it was.
    h = Create(HKEY_CURRENT_USER, u"Software\\After");
    EXPECT_EQ(ERROR_SUCCESS, SetDword(h, u"v", 1));
    RegCloseKey(h);
    EXPECT_EQ(damaged[i], ReadFile(aside[0]));
  }
}

// Any prefix of a valid store either loads or is set aside; never a crash, never a lost file.
TEST_F(RegistryTest, TruncatedStoreAtEveryOffset) {
  HKEY h = Create(HKEY_CURRENT_USER, u"Software\\T\u00e9st\\%sub");
  // The values are chosen so that cuts fall in different kinds of lines: an escaped string, a
  // list, a quadword, a type without a name of its own, and the default value. The key path adds a
  // non-ASCII name.
  ASSERT_EQ(ERROR_SUCCESS, Set(h, u"s", REG_SZ, Bytes(u"a\"b\\c\u00e9\U0001D11E\x01")));
  ASSERT_EQ(ERROR_SUCCESS, Set(h, u"m", REG_MULTI_SZ, {0x61, 0, 0, 0, 0, 0}));
  ASSERT_EQ(ERROR_SUCCESS, Set(h, u"q", REG_QWORD, {1, 2, 3, 4, 5, 6, 7, 8}));
  ASSERT_EQ(ERROR_SUCCESS, Set(h, u"x", 99, {1, 2}));
  ASSERT_EQ(ERROR_SUCCESS, SetDword(h, u"", 5));
  RegCloseKey(h);
  const std::string full = ReadFile(Folder() / "user.reg");
  testing::internal::CaptureStderr();
  // Runs from the empty file up to the full text less its last byte, starting each time with an
  // empty folder and no cache.
  for (size_t n = 0; n < full.size(); ++n) {
    for (const auto& e : fs::directory_iterator(Folder())) fs::remove(e.path());
    WriteFile(Folder() / "user.reg", full.substr(0, n));
    QRegistryDropCache();
    HKEY k;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyEx(HKEY_CURRENT_USER, u"Software", 0, KEY_READ, &k)) << n;
    RegCloseKey(k);
    // Apart from the lock, exactly one file must remain and hold the bytes of the prefix. Its name
    // is left open, because a prefix may be valid and stay user.reg, or be damaged and get a new
    // name.
    size_t files = 0;
    for (const auto& e : fs::directory_iterator(Folder()))
      if (e.path().filename() != "user.reg.lock") {
        ++files;
        EXPECT_EQ(full.substr(0, n), ReadFile(e.path())) << n;
      }
    EXPECT_EQ(1u, files) << n;
  }
  // Ends the capture begun before the loop and discards the text; whether a given prefix is
  // reported is not part of this test.
  testing::internal::GetCapturedStderr();
}

// Here the first access to the damaged file is a key creation, so the damage is found on the way
// to a write. The old content must be set aside before the new store takes its place.
TEST_F(RegistryTest, DamagedStoreFoundByAWriterIsKeptAside) {
  WriteFile(Folder() / "user.reg", "not a store");
  testing::internal::CaptureStderr();
  HKEY h = Create(HKEY_CURRENT_USER, u"Software\\W");
  testing::internal::GetCapturedStderr();
  RegCloseKey(h);
  int kept = 0;
  for (const auto& e : fs::directory_iterator(Folder()))
    if (e.path().filename().string().rfind("user.reg.damaged-", 0) == 0) {
      ++kept;
      EXPECT_EQ("not a store", ReadFile(e.path()));
    }
  EXPECT_EQ(1, kept);
}

TEST_F(RegistryTest, NewFilesArePrivate) {
  // Neither folder level exists yet, so the first write has to create them, and their mode is the
  // registry code's own choice.
  const fs::path nested = Folder() / "a" / "b";
  SetRegistryFolder(nested);
  HKEY h = Create(HKEY_CURRENT_USER, u"Software\\P");
  ASSERT_EQ(ERROR_SUCCESS, SetDword(h, u"v", 1));
  RegCloseKey(h);
  struct stat st;
  ASSERT_EQ(0, stat(nested.c_str(), &st));
  // The mask keeps only the permission bits, as st_mode also holds the file type.
  EXPECT_EQ(0700u, st.st_mode & 0777);
  ASSERT_EQ(0, stat((nested / "user.reg").c_str(), &st));
  EXPECT_EQ(0600u, st.st_mode & 0777);
  // A mode someone gave the store on purpose is kept, never widened.
  ASSERT_EQ(0, chmod((nested / "user.reg").c_str(), 0640));
  h = Create(HKEY_CURRENT_USER, u"Software\\P");
  // This second write must leave the 0640 alone, neither resetting it to the 0600 of a new file
  // nor opening it further.
  ASSERT_EQ(ERROR_SUCCESS, SetDword(h, u"v", 2));
  RegCloseKey(h);
  ASSERT_EQ(0, stat((nested / "user.reg").c_str(), &st));
  EXPECT_EQ(0640u, st.st_mode & 0777);
}

// The machine store is written only by whoever may write its file. As root, the check runs in a
// child that drops to an unprivileged user.
TEST_F(RegistryTest, StoreWithoutWriteAccessRefusesWrites) {
  // Root passes ordinary permission checks whatever the mode bits say, so without dropping the
  // user the refusals could not be seen.
  const bool root = geteuid() == 0;
  // The unprivileged child must reach the store whatever folders the test tree lies in (a clone in
  // a private temporary folder): as root, the store goes to a folder of its own under /tmp.
  struct TOwnFolder {
    // Stays empty when the test does not run as root, and the destructor then removes nothing.
    fs::path path;
    // A destructor does the cleaning up because a failed ASSERT returns from the middle of the
    // test. The error_code form of remove_all reports failures without throwing.
    ~TOwnFolder() {
      std::error_code ec;
      if (!path.empty()) fs::remove_all(path, ec);
    }
  } own;
  if (root) {
    // mkdtemp replaces the X characters in place, which is why it gets the string's own buffer and
    // why the string holds the real folder name afterwards.
    std::string tmpl = "/tmp/qreg-machine-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(tmpl.data()));
    own.path = tmpl;
    SetRegistryFolder(own.path);
  }
  HKEY h = Create(HKEY_LOCAL_MACHINE, u"Software\\Machine");
  ASSERT_EQ(ERROR_SUCCESS, SetDword(h, u"v", 7));
  RegCloseKey(h);
  const fs::path store = Folder() / "machine.reg";
  const std::string before = ReadFile(store);
  ASSERT_EQ(0, chmod(store.c_str(), 0644));
  // As root the folder belongs to root, so 0755 already keeps the unprivileged child from creating
  // files in it. Otherwise parent and child are the same user, and the owner's write bit has to go
  // too.
  ASSERT_EQ(0, chmod(Folder().c_str(), root ? 0755 : 0555));
  if (!root) ASSERT_EQ(0, chmod(Folder().parent_path().c_str(), 0755));

  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The order matters: groups first, then the group id, and the user id last, because after
    // setuid the process no longer has the privilege to change the other two.
    if (root && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) _exit(10);
    if (!root && chmod(store.c_str(), 0444) != 0) _exit(11);
    // Each check has a bit of its own, so the exit status names the ones that failed: 5 means the
    // value read (1) and the creation (4). All six together make 63, which fits an exit status.
    int fail = 0;
    HKEY k;
    // reading still works
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, u"Software\\Machine", 0, KEY_READ, &k) != ERROR_SUCCESS) _exit(12);
    DWORD v = 0, size = 4, type;
    if (RegQueryValueEx(k, u"v", nullptr, &type, reinterpret_cast<BYTE*>(&v), &size) != ERROR_SUCCESS || v != 7)
      fail |= 1;
    RegCloseKey(k);
    // Asking for write access is refused when the key is opened, not at the first write.
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, u"Software\\Machine", 0, KEY_READ | KEY_WRITE, &k) != ERROR_ACCESS_DENIED)
      fail |= 2;
    // Only read access is asked for, but the key does not exist, and creating it would change the
    // store, so the call is refused all the same.
    if (RegCreateKeyEx(HKEY_LOCAL_MACHINE, u"Software\\New", 0, nullptr, 0, KEY_READ, nullptr, &k, nullptr) !=
        ERROR_ACCESS_DENIED)
      fail |= 4;
    if (RegDeleteKey(HKEY_LOCAL_MACHINE, u"Software\\Machine") != ERROR_ACCESS_DENIED) fail |= 8;
    // RegOpenKey asks for the most it may have: reading here.
    if (RegOpenKey(HKEY_LOCAL_MACHINE, u"Software\\Machine", &k) != ERROR_SUCCESS) fail |= 16;
    else if (SetDword(k, u"v", 8) != ERROR_ACCESS_DENIED) fail |= 32;
    _exit(fail);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // The modes are restored before the assertions, because a failing ASSERT returns at once and
  // would leave a folder that cannot be cleaned up.
  chmod(Folder().c_str(), 0700);
  chmod(store.c_str(), 0600);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(0, WEXITSTATUS(status));
  EXPECT_EQ(before, ReadFile(store));
}

}  // namespace

namespace {
// A store hook that reports a full disk for every write, which lets a test make the write fail
// without filling anything.
LONG FailingStore(const std::string&) { return ERROR_DISK_FULL; }
}  // namespace

// Values set inside a write group land in one replacement of the store: a write that fails leaves
// every old value, one that succeeds every new one; written one by one, a failure half-way mixes them.
TEST_F(RegistryTest, GroupedWriteLeavesOldOrNewValues) {
  HKEY h = Create(HKEY_LOCAL_MACHINE, u"Software\\Grouped\\Tracer");
  ASSERT_NE(h, nullptr);
  for (const WCHAR* name : {u"A", u"B", u"C"}) ASSERT_EQ(ERROR_SUCCESS, SetDword(h, name, 1));
  // Drops the cache first, so the numbers come from the file and not from a change that stayed in
  // memory. The open handle h goes on working after that. Two bytes per value are enough for
  // numbers this small.
  auto values = [&]() {
    QRegistryDropCache();
    std::vector<DWORD> out;
    for (const WCHAR* name : {u"A", u"B", u"C"}) {
      DWORD type = 0;
      std::vector<BYTE> data;
      EXPECT_EQ(ERROR_SUCCESS, Query(h, name, type, data));
      out.push_back(data.size() == 4 ? static_cast<DWORD>(data[0] | (data[1] << 8)) : 0);
    }
    return out;
  };
  struct Case {
    const char* what;
    bool bFail;
    std::vector<DWORD> expected;
  };
  // The order counts: the failing group runs first and must leave the 1s from the setup. After the
  // successful one the file holds 2s, and the first case could no longer be told apart.
  const Case cases[] = {{"an interrupted group", true, {1, 1, 1}}, {"a group written", false, {2, 2, 2}}};
  for (const Case& c : cases) {
    QRegistrySetStoreHook(c.bFail ? &FailingStore : nullptr);
    LONG committed = ERROR_SUCCESS;
    {
      CRegistryWriteGroup group;
      // Setting a value inside a group succeeds even when the store cannot be written; the failure
      // comes out only as the result of Commit.
      for (const WCHAR* name : {u"A", u"B", u"C"}) EXPECT_EQ(ERROR_SUCCESS, SetDword(h, name, 2));
      {
        CRegistryWriteGroup inner;  // joins the outer group
      }
      committed = group.Commit();
    }
    QRegistrySetStoreHook(nullptr);
    EXPECT_EQ(committed, c.bFail ? ERROR_DISK_FULL : ERROR_SUCCESS) << c.what;
    EXPECT_EQ(values(), c.expected) << c.what;
  }
  // Without a group each value is a change of its own.
  static int s_nAllowed = 0;
  s_nAllowed = 1;
  QRegistrySetStoreHook([](const std::string&) -> LONG { return s_nAllowed-- > 0 ? ERROR_SUCCESS : ERROR_DISK_FULL; });
  // The results are ignored because two of the three calls are meant to fail. The counter lets A
  // through (1 > 0) and refuses B and C, so the file ends as 3, 2, 2, the mixture a group
  // prevents.
  for (const WCHAR* name : {u"A", u"B", u"C"}) SetDword(h, name, 3);
  QRegistrySetStoreHook(nullptr);
  EXPECT_EQ(values(), (std::vector<DWORD>{3, 2, 2}));
  RegCloseKey(h);
}

// A group is one replacement of each store's file, however many keys it makes and values it writes,
// and the thread that holds it reads what it wrote before the commit: a start and a close write the
// store once each and still read back the values they wrote.
TEST_F(RegistryTest, AGroupMakesKeysAndReadsItsOwnValuesBeforeItsOneWrite) {
  static int s_nWrites = 0;
  // Set again apart from the initialiser, which runs only once per process even if the test is
  // repeated.
  s_nWrites = 0;
  QRegistrySetStoreHook([](const std::string&) -> LONG {
    ++s_nWrites;
    return ERROR_SUCCESS;
  });
  {
    CRegistryWriteGroup group;
    for (int k = 0; k < 20; ++k) {
      CString path;
      path.Format(u"Software\\Grouped\\Made%d\\Deeper", k);
      HKEY h = Create(HKEY_CURRENT_USER, path);
      ASSERT_NE(h, nullptr);
      ASSERT_EQ(ERROR_SUCCESS, SetDword(h, u"v", static_cast<DWORD>(k)));
      DWORD type = 0;
      std::vector<BYTE> data;
      ASSERT_EQ(ERROR_SUCCESS, Query(h, u"v", type, data));
      EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
      // Comparing the first byte is enough, since the largest number stored is 19 + 100 = 119. A
      // value of the wrong size turns into 255, which no round expects.
      EXPECT_EQ(data.size() == 4 ? data[0] : 255, k);
      ASSERT_EQ(ERROR_SUCCESS, SetDword(h, u"v", static_cast<DWORD>(k + 100)));
      ASSERT_EQ(ERROR_SUCCESS, Query(h, u"v", type, data));
      EXPECT_EQ(data.size() == 4 ? data[0] : 255, k + 100);
      RegCloseKey(h);
    }
    // what the group deletes after writing it stays deleted
    HKEY h = Create(HKEY_CURRENT_USER, u"Software\\Grouped\\Made0\\Deeper");
    ASSERT_EQ(ERROR_SUCCESS, SetDword(h, u"gone", 1));
    EXPECT_EQ(ERROR_SUCCESS, RegDeleteValue(h, u"gone"));
    DWORD type = 0;
    std::vector<BYTE> data;
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, Query(h, u"gone", type, data));
    RegCloseKey(h);
    HKEY made = Create(HKEY_CURRENT_USER, u"Software\\Grouped\\Made0\\Brief");
    ASSERT_EQ(ERROR_SUCCESS, SetDword(made, u"v", 1));
    RegCloseKey(made);
    EXPECT_EQ(ERROR_SUCCESS, RegDeleteKey(HKEY_CURRENT_USER, u"Software\\Grouped\\Made0\\Brief"));
    // Twenty keys, their values and the deletions have been made and read back, and still nothing
    // has gone to the file.
    EXPECT_EQ(s_nWrites, 0);
  }
  QRegistrySetStoreHook(nullptr);
  // Commit is not called here: leaving the block ends the group, and that alone must write
  // everything, in one go.
  EXPECT_EQ(s_nWrites, 1);
  QRegistryDropCache();
  HKEY brief = nullptr;
  // Made and deleted within the same group, so neither the key nor, below, the value "gone" may
  // turn up in the file.
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyEx(HKEY_CURRENT_USER, u"Software\\Grouped\\Made0\\Brief", 0, KEY_READ, &brief));
  HKEY deeper = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyEx(HKEY_CURRENT_USER, u"Software\\Grouped\\Made0\\Deeper", 0, KEY_READ, &deeper));
  DWORD type = 0;
  std::vector<BYTE> data;
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, Query(deeper, u"gone", type, data));
  RegCloseKey(deeper);
  // all of it in the file
  QRegistryDropCache();
  for (int k = 0; k < 20; ++k) {
    CString path;
    path.Format(u"Software\\Grouped\\Made%d\\Deeper", k);
    HKEY h = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyEx(HKEY_CURRENT_USER, path, 0, KEY_READ, &h)) << k;
    DWORD type = 0;
    std::vector<BYTE> data;
    ASSERT_EQ(ERROR_SUCCESS, Query(h, u"v", type, data));
    EXPECT_EQ(data.size() == 4 ? data[0] : 255, k + 100);
    RegCloseKey(h);
  }
}

namespace {
// Counts replacements of a store file. CountStoreWrites lets each one go ahead, so the counting
// does not alter what is stored.
int g_nStoreWrites = 0;
LONG CountStoreWrites(const std::string&) {
  ++g_nStoreWrites;
  return ERROR_SUCCESS;
}

// A child process whose thread ends as told after one change made while its writes wait: normally
// (as the program's main thread does at its end), or cut short as by a crash.
int ChildEndingAfterAHeldWrite(const WCHAR* name, bool bNormalEnd) {
  pid_t pid = fork();
  if (pid == 0) {
    // Starts as a failure, so the child reports success only if the thread really ran its calls.
    LONG err = ERROR_GEN_FAILURE;
    // Deferral is a setting of the thread that asks for it, so the change is made on a thread that
    // can end by itself. For the normal end the held write must be done by the time join returns,
    // because the _exit after it runs no handlers.
    std::thread([&] {
      QRegistryDeferWrites(TRUE);
      HKEY k = nullptr;
      err = RegCreateKeyEx(HKEY_CURRENT_USER, u"Software\\Deferred", 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr);
      if (err == ERROR_SUCCESS) err = SetDword(k, name, 9);
      // Ends the whole process from inside the thread, so none of the thread's own clean-up runs
      // and the held change is lost, as in a crash.
      if (!bNormalEnd) _exit(err == ERROR_SUCCESS ? 0 : 1);  // nothing runs after it
    }).join();
    _exit(err == ERROR_SUCCESS ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
}  // namespace

// While a thread defers its writes, every kind of change it makes outside a group (each Win32 call
// that changes a store) shows at once to the process's reads, listings included, and reaches the
// file with one replacement at the commit, merged with what another process wrote meanwhile; a
// deletion of what was made or written since the last commit leaves nothing behind. The program's
// normal end writes what is held; a crash leaves the store as the last commit left it, whole.
TEST_F(RegistryTest, ChangesOutsideAGroupWaitForOneWriteWhileDeferred) {
  // Everything the changes below will alter or delete is written before deferral starts, so it is
  // already in the file and outside the count.
  HKEY h = Create(HKEY_CURRENT_USER, u"Software\\Deferred");
  ASSERT_EQ(ERROR_SUCCESS, SetDword(h, u"kept", 1));
  ASSERT_EQ(ERROR_SUCCESS, SetDword(h, u"dropped", 1));
  RegCloseKey(Create(HKEY_CURRENT_USER, u"Software\\Deferred\\Old\\Inner"));
  RegCloseKey(Create(HKEY_CURRENT_USER, u"Software\\Deferred\\Leaf"));
  HKEY emptied = Create(HKEY_CURRENT_USER, u"Software\\Deferred\\Emptied");
  ASSERT_EQ(ERROR_SUCCESS, SetDword(emptied, u"x", 1));
  RegCloseKey(Create(HKEY_CURRENT_USER, u"Software\\Deferred\\Emptied\\Below"));

  const auto exists = [](const WCHAR* path) {
    HKEY k = nullptr;
    const LONG err = RegOpenKeyEx(HKEY_CURRENT_USER, path, 0, KEY_READ, &k);
    if (err == ERROR_SUCCESS) RegCloseKey(k);
    return err == ERROR_SUCCESS;
  };
  // Gives the first byte of a four-byte value, enough for the small numbers used here, and -1 when
  // the value is missing or has another size, so one check covers deletions as well.
  const auto dword = [](HKEY key, const WCHAR* name) -> int {
    DWORD type = 0;
    std::vector<BYTE> data;
    return Query(key, name, type, data) == ERROR_SUCCESS && data.size() == 4 ? data[0] : -1;
  };
  struct Change {
    const char* what;
    std::function<LONG()> make;
    // Run three times: right after the change, after the other process has written, and after a
    // reload from the file. A later change in the list must therefore not undo what an earlier one
    // is checked for.
    std::function<bool()> seen;  // what a read of this process finds after it
  };
  // Filled by the RegCreateKeyEx entry and used by the one after it through a reference capture,
  // so those entries must keep their order.
  HKEY made = nullptr;
  const Change changes[] = {
      {"RegSetValueEx", [&] { return SetDword(h, u"kept", 2); }, [&] { return dword(h, u"kept") == 2; }},
      {"RegSetValueEx of a new value", [&] { return SetDword(h, u"added", 3); },
       [&] { return EnumValueName(h, 2) == u"added"; }},
      {"RegCreateKeyEx", [&] { return RegCreateKeyEx(h, u"Made\\Deeper", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &made, nullptr); },
       [&] { return EnumKey(h, 2) == u"Made"; }},
      {"RegSetValueEx in a key made since", [&] { return SetDword(made, u"v", 4); }, [&] { return dword(made, u"v") == 4; }},
      {"RegSetValue", [&] { return RegSetValue(h, u"Leaf", REG_SZ, u"text", 10); },
       [&] {
         WCHAR text[8] = {};
         LONG cb = sizeof text;
         return RegQueryValue(h, u"Leaf", text, &cb) == ERROR_SUCCESS && std::u16string(text) == u"text";
       }},
      {"RegDeleteValue", [&] { return RegDeleteValue(h, u"dropped"); }, [&] { return dword(h, u"dropped") == -1; }},
      {"RegDeleteKey", [&] { return RegDeleteKey(h, u"Old\\Inner"); }, [&] { return !exists(u"Software\\Deferred\\Old\\Inner"); }},
      {"RegDeleteTree of a subkey", [&] { return RegDeleteTree(h, u"Old"); }, [&] { return !exists(u"Software\\Deferred\\Old"); }},
      {"RegDeleteTree of the key itself", [&] { return RegDeleteTree(emptied, nullptr); },
       [&] { return EnumKey(emptied, 0) == u"<end>" && dword(emptied, u"x") == -1; }},
      {"SHDeleteKey of what was made since", [&] {
         // The key is made and deleted while writes are held, so the deletion has to cancel the
         // waiting creation instead of looking for something in the file.
         RegCloseKey(Create(HKEY_CURRENT_USER, u"Software\\Deferred\\Brief\\Inner"));
         return SHDeleteKey(h, u"Brief");
       },
       [&] { return !exists(u"Software\\Deferred\\Brief"); }},
  };
  // Zeroed and hooked only now, so the writes of the setup do not count.
  g_nStoreWrites = 0;
  QRegistrySetStoreHook(&CountStoreWrites);
  QRegistryDeferWrites(TRUE);
  for (const Change& c : changes) {
    EXPECT_EQ(ERROR_SUCCESS, c.make()) << c.what;
    EXPECT_TRUE(c.seen()) << c.what;
    EXPECT_EQ(g_nStoreWrites, 0) << c.what;
  }
  // another process writes meanwhile (a thread of its own: the fork's copy of this one holds our changes)
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    LONG err = ERROR_GEN_FAILURE;
    std::thread([&] {
      HKEY k = nullptr;
      err = RegCreateKeyEx(HKEY_CURRENT_USER, u"Software\\Deferred", 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr);
      if (err == ERROR_SUCCESS) err = SetDword(k, u"theirs", 5);
    }).join();
    _exit(err == ERROR_SUCCESS ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // Listing positions must hold as well: "added" came third after "kept" and "dropped", and now
  // comes third after "kept" and "theirs", so the held changes lie on top of what the other
  // process wrote.
  for (const Change& c : changes) EXPECT_TRUE(c.seen()) << c.what << ", after the other process wrote";
  EXPECT_EQ(ERROR_SUCCESS, QRegistryCommitDeferred());
  EXPECT_EQ(g_nStoreWrites, 1);
  EXPECT_EQ(ERROR_SUCCESS, QRegistryCommitDeferred());
  EXPECT_EQ(g_nStoreWrites, 1) << "nothing held, nothing written";
  // Deferral, hook and cache all go before the last round of checks, so this time the answers come
  // from the file.
  QRegistryDeferWrites(FALSE);
  QRegistrySetStoreHook(nullptr);
  QRegistryDropCache();
  for (const Change& c : changes) EXPECT_TRUE(c.seen()) << c.what << ", read from the file";
  // The commit merged the held changes into the newer file instead of replacing it with the state
  // from before the other process wrote.
  EXPECT_EQ(dword(h, u"theirs"), 5);

  // the ends of a process that holds a change
  EXPECT_EQ(ChildEndingAfterAHeldWrite(u"crashed", false), 0);
  EXPECT_EQ(ChildEndingAfterAHeldWrite(u"ended", true), 0);
  QRegistryDropCache();
  // The change held at the crash is absent, while the one from the thread that ended normally is
  // stored, without a call to QRegistryCommitDeferred in either child.
  EXPECT_EQ(dword(h, u"crashed"), -1);
  EXPECT_EQ(dword(h, u"ended"), 9);
  EXPECT_EQ(dword(h, u"kept"), 2) << "the store kept whole";
  RegCloseKey(made);
  RegCloseKey(h);
  RegCloseKey(emptied);
}

namespace {
int g_nDropReports = 0;
void CountDropReport(const std::string&) { ++g_nDropReports; }
}  // namespace

// A read-only run sees its own changes and leaves the files, their lock and a missing store as they
// were, reporting the first dropped change once; a damaged store reads as empty and stays in place.
TEST_F(RegistryTest, ReadOnlyStoreKeepsChangesInMemoryOnly) {
  HKEY h = Create(HKEY_CURRENT_USER, u"Software\\Kept");
  ASSERT_EQ(ERROR_SUCCESS, SetDword(h, u"v", 1));
  RegCloseKey(h);
  // Takes names and contents together, so a new lock file or machine store shows up just as an
  // altered byte does. Sorted because directory iteration has no fixed order.
  const auto listing = [&] {
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& e : fs::directory_iterator(Folder())) files.emplace_back(e.path().filename(), ReadFile(e.path()));
    std::sort(files.begin(), files.end());
    return files;
  };
  const auto before = listing();
  // Kept to put the good store back after the damaged one has been tried.
  const std::string userStore = ReadFile(Folder() / "user.reg");
  g_nDropReports = 0;
  QRegistrySetReadOnly(TRUE, &CountDropReport);
  h = Create(HKEY_CURRENT_USER, u"Software\\Kept");
  EXPECT_EQ(ERROR_SUCCESS, SetDword(h, u"v", 2));
  EXPECT_EQ(ERROR_SUCCESS, SetDword(h, u"w", 3));
  HKEY fresh = Create(HKEY_CURRENT_USER, u"Software\\Fresh");
  EXPECT_EQ(ERROR_SUCCESS, SetDword(fresh, u"x", 4));
  // The machine store has no file yet; the change must succeed in memory and still not create one.
  EXPECT_EQ(ERROR_SUCCESS, SetDword(Create(HKEY_LOCAL_MACHINE, u"Software\\NoStoreYet"), u"y", 5));
  DWORD type = 0;
  std::vector<BYTE> data;
  ASSERT_EQ(ERROR_SUCCESS, Query(h, u"v", type, data));
  EXPECT_EQ(data, std::vector<BYTE>({2, 0, 0, 0}));
  EXPECT_EQ(ERROR_SUCCESS, RegDeleteValue(h, u"w"));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, Query(h, u"w", type, data));
  RegCloseKey(h);
  RegCloseKey(fresh);
  EXPECT_EQ(listing(), before);
  // Several changes were dropped in two stores, but the callback runs only for the first.
  EXPECT_EQ(g_nDropReports, 1);

  // A damaged store: read as empty, neither moved aside nor locked.
  QRegistryDropCache();
  WriteFile(Folder() / "user.reg", "\x01 not a store");
  const auto damaged = listing();
  HKEY k = nullptr;
  // The key exists in the good store, so its absence shows that the damaged file was read as
  // empty. The listing below then proves that the file was neither renamed nor joined by a lock.
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyEx(HKEY_CURRENT_USER, u"Software\\Kept", 0, KEY_READ, &k));
  EXPECT_EQ(listing(), damaged);

  QRegistrySetReadOnly(FALSE);
  WriteFile(Folder() / "user.reg", userStore);
  QRegistryDropCache();
  h = Create(HKEY_CURRENT_USER, u"Software\\Kept");
  ASSERT_EQ(ERROR_SUCCESS, Query(h, u"v", type, data));
  // The value is the 1 stored before the read-only run; the 2 set during it existed only in
  // memory.
  EXPECT_EQ(data, std::vector<BYTE>({1, 0, 0, 0}));
  RegCloseKey(h);
}

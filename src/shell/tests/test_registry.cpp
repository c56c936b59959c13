/*
 * Exercises the registry helpers by writing values, reading them back, and comparing either the
 * decoded result or the raw data underneath. Two local functions plant data of a chosen type and
 * length, so the readers also meet values that their matching writers would not produce. Later
 * tests check that the application object's profile functions reach the same keys, and that the
 * machine root stays apart from the user root. Where a stored value is expected, the default
 * passed to the reader differs from it, so a silent fallback shows up as a failure.
 */
#include <cmath>
#include <cstring>
#include <limits>

#include "RegistryHelpers.h"
#include "ShellTestEnv.h"
#include "WinApp.h"
#include "WithoutFileOverride.h"

namespace {

const CString kSection = u"Settings\\Test";
using R = CRegistryHelpers;

// Comparing bits separates what == does not: 0.0 and -0.0 are equal as doubles, but their patterns
// are 0 and 0x8000000000000000. Copying with memcpy avoids reading a double through an integer
// pointer, which the language does not allow.
std::uint64_t Bits(double x) {
  std::uint64_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}

// Stores raw data under the application's key of HKEY_CURRENT_USER.
void SetRaw(const CString& strValue, DWORD dwType, const void* pData, DWORD cb) {
  HKEY hKey = nullptr;
  // ASSERT macros return from this helper alone, so after a failure here the calling test still
  // runs on to its own checks.
  ASSERT_TRUE(R::OpenRegistrySection(kSection, HKEY_CURRENT_USER, KEY_READ | KEY_WRITE, &hKey));
  ASSERT_EQ(RegSetValueEx(hKey, strValue, 0, dwType, static_cast<const BYTE*>(pData), cb), ERROR_SUCCESS);
  RegCloseKey(hKey);
}

void SetRawString(const CString& strValue, const CString& strText) {
  // The count is in bytes and includes the terminating null, at two bytes per character: "2.5"
  // gives (3 + 1) * 2 = 8.
  SetRaw(strValue, REG_SZ, strText.GetString(), static_cast<DWORD>((strText.GetLength() + 1) * 2));
}

using RegistryTest = ShellTest;

}  // namespace

// The text lists the eight bytes in memory order, lowest first. The pattern of 1.0 is
// 0x3FF0000000000000, so F0 and 3F come last.
TEST_F(RegistryTest, DoublesAreStoredAsLittleEndianHexText) {
  const struct {
    double x;
    const char16_t* pszText;
  } cases[] = {{1.0, u"0x000000000000F03F"}, {-2.0, u"0x00000000000000C0"}, {0.0, u"0x0000000000000000"}};
  for (const auto& c : cases) {
    ASSERT_TRUE(R::WriteRegistryDouble(HKEY_CURRENT_USER, kSection, u"d", c.x));
    EXPECT_EQ(R::ReadRegistryString(HKEY_CURRENT_USER, kSection, u"d", u""), CString(c.pszText));
    EXPECT_EQ(R::ReadRegistryDouble(HKEY_CURRENT_USER, kSection, u"d", 99.0), c.x);
  }
}

TEST_F(RegistryTest, DoublesRoundTripBitForBit) {
  // These are values that a detour through decimal text could spoil: negative zero, the smallest
  // subnormal, the largest finite double, infinity, and 0.1 + 0.2, which is not the same double as
  // 0.3.
  for (double x : {3.141592653589793, -0.0, 1e-300, 4.9e-324, 1.7976931348623157e308,
                   std::numeric_limits<double>::infinity(), 0.1 + 0.2}) {
    ASSERT_TRUE(R::WriteUserRegistryDouble(kSection, u"x", x));
    EXPECT_EQ(Bits(R::ReadUserRegistryDouble(kSection, u"x", 7.0)), Bits(x)) << x;
  }
}

TEST_F(RegistryTest, DoubleReadingAcceptsDecimalAndRejectsMalformedHex) {
  SetRawString(u"decimal", u"2.5");
  SetRawString(u"short", u"0x1234");
  // This one has all sixteen digits, so only the ZZ at its end makes it malformed; the value above
  // has just four.
  SetRawString(u"nothex", u"0x000000000000F0ZZ");
  EXPECT_EQ(R::ReadUserRegistryDouble(kSection, u"decimal", 9.0), 2.5);
  EXPECT_EQ(R::ReadUserRegistryDouble(kSection, u"short", 1.23456), 1.23456);
  EXPECT_EQ(R::ReadUserRegistryDouble(kSection, u"nothex", 1.5), 1.5);
}

TEST_F(RegistryTest, MissingDoubleGivesTheDefaultAsFormattedByThePreferences) {
  // With three significant digits the default 1.23456 comes back as 1.23, so a caller cannot count
  // on getting its default back unchanged. 2.0 has no digits to lose.
  GetNumbersPrefs().m_nSignificantDigits = 3;
  EXPECT_EQ(R::ReadUserRegistryDouble(kSection, u"absent", 1.23456), 1.23);
  EXPECT_EQ(ReadUserRegistryDouble(kSection, u"absent", 2.0), 2.0);
}

TEST_F(RegistryTest, IntegersBoolsAndShortsKeepTheirRanges) {
  ASSERT_TRUE(R::WriteRegistryInt(HKEY_CURRENT_USER, kSection, u"n", -123456789));
  EXPECT_EQ(R::ReadRegistryInt(HKEY_CURRENT_USER, kSection, u"n", 0), -123456789);

  ASSERT_TRUE(R::WriteUserRegistryBool(kSection, u"b", TRUE));
  EXPECT_EQ(R::ReadUserRegistryBool(kSection, u"b", FALSE), TRUE);
  EXPECT_FALSE(R::WriteUserRegistryBool(kSection, u"b", 2));
  EXPECT_EQ(R::ReadRegistryInt(HKEY_CURRENT_USER, kSection, u"b", 0), 1) << "a refused write changes nothing";
  // Plants a 2 through the integer writer, which has no such limit. Reading with both defaults
  // shows that the 2 is neither taken as TRUE nor as FALSE.
  ASSERT_TRUE(R::WriteRegistryInt(HKEY_CURRENT_USER, kSection, u"b", 2));
  EXPECT_EQ(R::ReadUserRegistryBool(kSection, u"b", FALSE), FALSE);
  EXPECT_EQ(R::ReadUserRegistryBool(kSection, u"b", TRUE), TRUE);

  ASSERT_TRUE(R::WriteUserRegistryShort(kSection, u"s", -5));
  EXPECT_EQ(R::ReadRegistryInt(HKEY_CURRENT_USER, kSection, u"s", 0), -5) << "sign-extended";
  EXPECT_EQ(R::ReadUserRegistryShort(kSection, u"s", 9), -5);
  // 40000 is above the short maximum of 32767. Cut to 16 bits it would read as -25536, so getting
  // 9 shows that the range is checked before narrowing.
  ASSERT_TRUE(R::WriteRegistryInt(HKEY_CURRENT_USER, kSection, u"s", 40000));
  EXPECT_EQ(R::ReadUserRegistryShort(kSection, u"s", 9), 9);
}

TEST_F(RegistryTest, ValuesOfTheWrongTypeGiveTheDefault) {
  // "5" with its terminator takes four bytes, the size of a DWORD, so the type alone tells the
  // reader to refuse it.
  SetRawString(u"text5", u"5");
  EXPECT_EQ(R::ReadRegistryInt(HKEY_CURRENT_USER, kSection, u"text5", 42), 42);
  // The type is right but the data is two bytes short. A reader that ignored the length could
  // return 1 here.
  const BYTE two[2] = {1, 0};
  SetRaw(u"short dword", REG_DWORD, two, 2);
  EXPECT_EQ(R::ReadRegistryInt(HKEY_CURRENT_USER, kSection, u"short dword", 42), 42);
  // In memory this is the character 7 followed by a null, which would pass for a terminated string
  // if the type were not checked.
  const DWORD dw = 7;
  SetRaw(u"dword", REG_DWORD, &dw, 4);
  EXPECT_EQ(R::ReadRegistryString(HKEY_CURRENT_USER, kSection, u"dword", u"def"), CString(u"def"));
  EXPECT_EQ(R::ReadRegistryString(HKEY_CURRENT_USER, kSection, u"absent", u"def"), CString(u"def"));
}

TEST_F(RegistryTest, StringsUpTo1023CharactersAndTerminatedOnly) {
  // With the terminator, 1023 characters fill 1024 places. The longer string is written without
  // complaint, but reading it gives the default and not a shortened text.
  const CString ok(u'a', 1023), tooLong(u'b', 1024);
  ASSERT_TRUE(R::WriteRegistryString(HKEY_CURRENT_USER, kSection, u"ok", ok));
  ASSERT_TRUE(R::WriteRegistryString(HKEY_CURRENT_USER, kSection, u"long", tooLong));
  EXPECT_EQ(R::ReadRegistryString(HKEY_CURRENT_USER, kSection, u"ok", u""), ok);
  EXPECT_EQ(R::ReadRegistryString(HKEY_CURRENT_USER, kSection, u"long", u"def"), CString(u"def"));

  const WCHAR unterminated[3] = {u'x', u'y', u'z'};
  SetRaw(u"unterminated", REG_SZ, unterminated, sizeof unterminated);
  EXPECT_EQ(R::ReadRegistryString(HKEY_CURRENT_USER, kSection, u"unterminated", u"def"), CString(u"def"));
  // The text ends at the first null even though the data goes on, and REG_EXPAND_SZ is read like
  // REG_SZ.
  const WCHAR inner[5] = {u'a', 0, u'b', u'c', 0};
  SetRaw(u"inner", REG_EXPAND_SZ, inner, sizeof inner);
  EXPECT_EQ(R::ReadRegistryString(HKEY_CURRENT_USER, kSection, u"inner", u"def"), CString(u"a"));
}

// The number is stored as decimal text after being cut to a signed 32-bit value: 2^32 + 7 leaves
// 7, and -1 stays -1.
TEST_F(RegistryTest, Int64ProfileValuesKeepTheLow32Bits) {
  ASSERT_TRUE(R::WriteProfileInt64(kSection, u"big", (1LL << 32) + 7));
  EXPECT_EQ(R::ReadRegistryString(HKEY_CURRENT_USER, kSection, u"big", u""), CString(u"7"));
  ASSERT_TRUE(R::WriteProfileInt64(kSection, u"minus", -1));
  EXPECT_EQ(R::GetProfileInt64(kSection, u"minus", 5), -1);
  EXPECT_EQ(R::GetProfileInt64(kSection, u"absent", -42), -42);
  EXPECT_EQ(R::GetProfileInt64(kSection, u"absent", 0x100000005LL), 5) << "the default takes the same road";
}

TEST_F(RegistryTest, UserHelpersShareTheApplicationProfileKey) {
  CWinApp app(u"Quorlands v4.1");
  app.SetRegistryKey(u"Arvelo Quint");
  // Checked in both directions: the helper writes and the application reads, then the other way
  // round. The double arrives as its encoded text, since the profile call does no decoding.
  ASSERT_TRUE(R::WriteUserRegistryDouble(u"Settings\\Numbers", u"m_dBaseUnitXYFactor", 1e-7));
  EXPECT_EQ(app.GetProfileString(u"Settings\\Numbers", u"m_dBaseUnitXYFactor"), EncodeRegistryDouble(1e-7));
  ASSERT_TRUE(app.WriteProfileInt(u"Settings\\Numbers", u"NbSignificantDigits", 5));
  EXPECT_EQ(R::ReadRegistryInt(HKEY_CURRENT_USER, u"Settings\\Numbers", u"NbSignificantDigits", 0), 5);
  ASSERT_TRUE(R::WriteProfileInt64(u"Update", u"LastCheck", 1234));
  EXPECT_EQ(app.GetProfileString(u"Update", u"LastCheck"), CString(u"1234"));
}

TEST_F(RegistryTest, MachineAndUserStoresAreSeparate) {
  ASSERT_TRUE(R::WriteRegistryInt(HKEY_LOCAL_MACHINE, u"Profilers", u"n", 1));
  EXPECT_EQ(R::ReadRegistryInt(HKEY_CURRENT_USER, u"Profilers", u"n", 0), 0);
  EXPECT_EQ(R::ReadRegistryInt(HKEY_LOCAL_MACHINE, u"Profilers", u"n", 0), 1);
}

TEST_F(RegistryTest, SharedKeysAreCreatedAndCheckedWithoutOpeningThemUp) {
  EXPECT_TRUE(R::SetupSharedRegistryKeys());
  for (const WCHAR* pszKey : {SHARED_REGISTRY_KEY, SHARED_PROFILERS_KEY}) {
    HKEY hKey = nullptr;
    EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, pszKey, 0, KEY_READ, &hKey), ERROR_SUCCESS);
    if (hKey) RegCloseKey(hKey);
  }
  const auto machine = m_root / "registry" / "machine.reg";
  ASSERT_TRUE(std::filesystem::exists(machine));
  const auto perms = std::filesystem::status(machine).permissions();
  EXPECT_EQ(perms & (std::filesystem::perms::group_write | std::filesystem::perms::others_write),
            std::filesystem::perms::none);
}

TEST_F(RegistryTest, ReadOnlyMachineStoreIsReportedInTheLogOnly) {
  const QWithoutFileOverride user;
  // Permission bits do not stop the superuser, so the writes below would succeed and the test
  // would prove nothing.
  if (!user.PermissionsBind()) GTEST_SKIP() << "the superuser writes any file";
  CreateEmptyLog();
  std::filesystem::permissions(m_root / "registry", std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec,
                               std::filesystem::perm_options::replace);
  // The permissions were changed outside the registry functions, so state cached from before must
  // not answer the next calls.
  QRegistryDropCache();
  int nBoxes = 0;
  // The hook has no captures, so it reaches the local counter through this static pointer. The
  // pointer is set again on each run because the counter lives only as long as the test body.
  static int* s_pBoxes = nullptr;
  s_pBoxes = &nBoxes;
  SetMessageBoxHook([](const CString&, UINT, UINT) { return ++*s_pBoxes, IDOK; });
  EXPECT_FALSE(R::SetupSharedRegistryKeys());
  EXPECT_FALSE(R::WriteRegistryInt(HKEY_LOCAL_MACHINE, u"Profilers", u"n", 1));
  // Write access returns before the remaining checks. The two checks above are EXPECTs, which do
  // not leave the test, so a failure there cannot skip this step.
  std::filesystem::permissions(m_root / "registry", std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::replace);
  EXPECT_EQ(nBoxes, 0);
  const std::string log = LogText();
  EXPECT_NE(log.find("HKEY_LOCAL_MACHINE"), std::string::npos) << log;
}

TEST_F(RegistryTest, BinaryDoublesAreEightLittleEndianBytes) {
  ASSERT_TRUE(R::WriteProfileBinaryDouble(u"Dialogs\\Resampling", u"m_dXSpacing", 1.0));
  HKEY hKey = nullptr;
  ASSERT_TRUE(R::OpenRegistrySection(u"Dialogs\\Resampling", HKEY_CURRENT_USER, KEY_READ, &hKey));
  // The buffer is larger than a double so that a value with extra bytes would show. The query
  // replaces the size in cb with the stored length, and the comparison below covers exactly that
  // many bytes.
  BYTE bytes[16] = {};
  DWORD dwType = 0, cb = sizeof bytes;
  ASSERT_EQ(RegQueryValueEx(hKey, u"m_dXSpacing", nullptr, &dwType, bytes, &cb), ERROR_SUCCESS);
  RegCloseKey(hKey);
  EXPECT_EQ(dwType, static_cast<DWORD>(REG_BINARY));
  EXPECT_EQ(std::vector<BYTE>(bytes, bytes + cb), (std::vector<BYTE>{0, 0, 0, 0, 0, 0, 0xF0, 0x3F}));

  CWinApp app(u"Quorlands v4.1");
  app.SetRegistryKey(u"Arvelo Quint");
  EXPECT_EQ(R::GetProfileBinaryDouble(u"Dialogs\\Resampling", u"m_dXSpacing", -1), 1.0) << "the same value through the profile";
  ASSERT_TRUE(R::WriteProfileBinaryDouble(u"Dialogs\\Resampling", u"m_dZSpacing", -0.125));
  EXPECT_EQ(R::GetProfileBinaryDouble(u"Dialogs\\Resampling", u"m_dZSpacing", 0), -0.125);
  EXPECT_EQ(R::GetProfileBinaryDouble(u"Dialogs\\Resampling", u"absent", -1), -1);
  ASSERT_TRUE(app.WriteProfileInt(u"Dialogs\\Resampling", u"int", 5));
  EXPECT_EQ(R::GetProfileBinaryDouble(u"Dialogs\\Resampling", u"int", -1), -1) << "not 8 binary bytes";
}

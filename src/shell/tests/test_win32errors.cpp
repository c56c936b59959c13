/*
 * Checks the helpers that turn system error codes, clipboard and exception codes and
 * floating-point state into text, then the desktop folder lookup, the debug output and the raw
 * buffer dump. The plain tests depend on state of the calling thread, its last error or its
 * floating-point flags, so each sets that state just before the call it checks. The fixture tests
 * keep their files under m_root, and the one that changes environment variables puts them back
 * through a guard object.
 */
#include <cfenv>
#include <cmath>
#include <limits>

#include "FileSystem.h"
#include "RegistryHelpers.h"
#include "ShellTestEnv.h"
#include "Win32Errors.h"

using ErrorsTest = ShellTest;

TEST(Win32Errors, ThrowLastWin32ErrorCarriesCodeAndText) {
  const CString strDenied = FormatSystemErrorMessage(ERROR_ACCESS_DENIED);
  ASSERT_FALSE(strDenied.IsEmpty());
  EXPECT_EQ(strDenied.Right(1), CString(u"\n")) << "the system text keeps its line break";

  // The thrown code is taken from the thread's last error, so it is set right before the call; the
  // formatting above could have changed it.
  SetLastError(ERROR_ACCESS_DENIED);
  try {
    ThrowLastWin32Error(u"DetectMaxViewport(), unable to create a new Gl Render Context");
    FAIL();
  } catch (const CWin32ErrorException& e) {
    EXPECT_EQ(e.m_dwError, static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(e.m_strMessage, u"DetectMaxViewport(), unable to create a new Gl Render Context : " + strDenied);
  }
  SetLastError(ERROR_FILE_NOT_FOUND);
  try {
    // Without a caller's text the message is the system text alone, with no " : " in front.
    ThrowLastWin32Error(nullptr);
    FAIL();
  } catch (const CWin32ErrorException& e) {
    EXPECT_EQ(e.m_strMessage, FormatSystemErrorMessage(ERROR_FILE_NOT_FOUND));
  }
}

TEST(Win32Errors, SystemTextsOfKnownAndUnknownCodes) {
  EXPECT_FALSE(FormatSystemErrorMessage(0).IsEmpty());
  // 77 is just a marker: looking up a code that has no text must leave the caller's last error as
  // it was.
  SetLastError(77);
  EXPECT_TRUE(FormatSystemErrorMessage(0xDEAD0001).IsEmpty());
  EXPECT_EQ(GetLastError(), 77u);
}

TEST(Win32Errors, TableFormatters) {
  // 3 has two TYMED bits set, 1 and 2, so no single name fits and the value is shown in
  // hexadecimal.
  EXPECT_EQ(GetTymedName(3), CString(u"unknown TYMED value (0x3)"));
  EXPECT_EQ(GetTymedName(64), CString(u"TYMED_ENHMF"));
  EXPECT_EQ(GetClipboardFormatText(13), CString(u"CF_UNICODETEXT"));
  EXPECT_EQ(GetClipboardFormatText(49000), CString(u"unknown format"));
  EXPECT_EQ(GetExceptionCodeName(0xC0000005), CString(u"EXCEPTION_ACCESS_VIOLATION"));
  EXPECT_EQ(GetExceptionCodeDescription(0xC00000FD), CString(u"The thread used up its stack."));
  EXPECT_EQ(GetExceptionCodeDescription(0x80000003), CString(u"A breakpoint was encountered. "));
  EXPECT_EQ(GetExceptionCodeName(1), CString(u"unknown exception"));
  EXPECT_EQ(GetExceptionCodeDescription(1), CString(u"no description available"));
}

TEST(Win32Errors, FloatingPointDiagnostics) {
  EXPECT_EQ(GetFPClassText(-0.0), CString(u"_FPCLASS_NZ: Negative zero (-0).\n"));
  EXPECT_EQ(GetFPClassText(1.0), CString(u"_FPCLASS_PN: Positive normalized non-zero.\n"));
  EXPECT_EQ(GetFPClassText(-std::numeric_limits<double>::infinity()),
            CString(u"_FPCLASS_NINF: Negative infinity (-INF).\n"));
  EXPECT_EQ(GetFPClassText(std::numeric_limits<double>::denorm_min()),
            CString(u"_FPCLASS_PD: Positive denormalized.\n"));
  EXPECT_EQ(GetFPClassText(std::numeric_limits<double>::quiet_NaN()), CString(u"_FPCLASS_QNAN: Quiet NaN.\n"));

  // The flags are sticky: whatever earlier code raised stays set until it is cleared, and would
  // spoil the 0x0 text.
  std::feclearexcept(FE_ALL_EXCEPT);
  EXPECT_EQ(GetFPUStatusText(), CString(u"_statusfp() = 0x0\n"));
  std::feraiseexcept(FE_DIVBYZERO | FE_INEXACT);
  // The text uses the _SW_ bit values, 0x1 + 0x8 = 0x9, whatever values the FE_ constants have on
  // the host.
  EXPECT_EQ(GetFPUStatusText(), CString(u"_statusfp() = 0x9\n_SW_INEXACT (0x1)\n_SW_ZERODIVIDE (0x8)\n"));
  std::feclearexcept(FE_ALL_EXCEPT);
}

namespace {
// Saves one environment variable and puts it back on leaving the scope, also when a failed ASSERT
// returns early.
class CEnvRestore {
 public:
  explicit CEnvRestore(const char* pszName) : m_name(pszName) {
    const char* v = std::getenv(pszName);
    m_bSet = v != nullptr;
    // Copied, because a later setenv may invalidate the pointer that getenv returned.
    if (v) m_value = v;
  }
  ~CEnvRestore() {
    if (m_bSet)
      setenv(m_name.c_str(), m_value.c_str(), 1);
    else
      unsetenv(m_name.c_str());
  }

 private:
  std::string m_name, m_value;
  // Tells an unset variable, which is removed again, from one set to an empty text, which is
  // written back.
  bool m_bSet;
};
}  // namespace

TEST_F(ErrorsTest, DesktopFolderFromTheRegistryOrTheUsersFolders) {
  // Both guards must exist before the first setenv, or they would save the test's own values.
  CEnvRestore home("HOME"), config("XDG_CONFIG_HOME");
  setenv("HOME", m_root.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (m_root / "config").c_str(), 1);
  std::filesystem::create_directories(m_root / "config");
  WriteBytes(m_root / "config" / "user-dirs.dirs", "# comment\nXDG_DESKTOP_DIR=\"$HOME/Bureau\"\n");
  CString folder = u"unchanged";
  // The second argument decides about the closing separator: 1 gives ".../Bureau/", 0 gives
  // ".../Bureau".
  EXPECT_TRUE(GetDesktopFolder(folder, 1));
  EXPECT_EQ(folder.ToUtf8(), m_root.string() + "/Bureau/");
  EXPECT_TRUE(GetDesktopFolder(folder, 0));
  EXPECT_EQ(folder.ToUtf8(), m_root.string() + "/Bureau");

  HKEY hKey = nullptr;
  ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", 0,
                           nullptr, 0, KEY_ALL_ACCESS, nullptr, &hKey, nullptr),
            ERROR_SUCCESS);
  // Once present, the registry value wins over user-dirs.dirs. It is stored with its closing
  // backslash, which the call with 0 takes off.
  const CString stored = u"D:\\Users\\me\\Desktop\\";
  RegSetValueEx(hKey, u"Desktop", 0, REG_SZ, reinterpret_cast<const BYTE*>(stored.GetString()),
                static_cast<DWORD>((stored.GetLength() + 1) * 2));
  RegCloseKey(hKey);
  EXPECT_TRUE(GetDesktopFolder(folder, 0));
  EXPECT_EQ(folder, CString(u"D:\\Users\\me\\Desktop"));
  EXPECT_TRUE(GetDesktopFolder(folder, 1));
  EXPECT_EQ(folder, stored);
}

TEST_F(ErrorsTest, DebugPrintfGoesToTheDebugOutputOnly) {
  CreateEmptyLog();
  CString seen;
  SetDebugOutputSink([&](const CString& s) { seen += s; });
  DebugPrintf(u"value %d of %s", 7, u"x");
  EXPECT_EQ(seen, CString(u"value 7 of x"));
  EXPECT_TRUE(LogText().empty());
}

TEST_F(ErrorsTest, WriteBufferToFileWritesTheBlockOrNothing) {
  const BYTE data[5] = {0, 1, 2, 0xFF, 0x0A};
  const auto path = m_root / "dump.bin";
  WriteBufferToFile(CString::FromUtf8(path.string()), data, 5);
  // The explicit length 5 is needed because the data starts with a zero byte, which would end a
  // plain literal at once.
  EXPECT_EQ(ReadBytes(path), std::string("\0\1\2\xFF\n", 5));
  WriteBufferToFile(CString::FromUtf8((m_root / "no" / "dir.bin").string()), data, 5);  // no throw
  WriteBufferToFile(nullptr, data, 5);
  WriteBufferToFile(CString::FromUtf8(path.string()), nullptr, 5);
  // The call with null data must not have emptied the file written earlier.
  EXPECT_EQ(ReadBytes(path).size(), 5u);
}

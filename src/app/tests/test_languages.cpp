// Languages, help and documentation folders, version texts, and the class registry.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>
#include <unistd.h>

#include "Application.h"
#include "Archive.h"
#include "ClassRegistrations.h"
#include "Exceptions.h"
#include "File.h"
#include "FileSystem.h"
#include "Languages.h"
#include "Locale.h"
#include "VersionInfo.h"

namespace {
// An environment variable set for a scope, restored after it.
struct EnvScope {
  std::string name;
  std::string old;
  bool had;
  // The old value is copied before setenv, because the pointer from getenv may not survive the
  // change. The flag tells a variable that was set but empty from one that was not set.
  EnvScope(const char* n, const std::string& value) : name(n), had(std::getenv(n) != nullptr) {
    if (had) old = std::getenv(n);
    setenv(n, value.c_str(), 1);
  }
  ~EnvScope() {
    if (had) setenv(name.c_str(), old.c_str(), 1);
    else unsetenv(name.c_str());
  }
};
}  // namespace

TEST(Languages, TableLookups) {
  EXPECT_EQ(GetLanguageCount(), 8);
  // Valid indices run from 0 to 7. The next two checks, 8 and -1, lie just outside on either side
  // and fall back to English.
  EXPECT_EQ(GetLanguageAbbreviation(7), CString(u"POL"));
  EXPECT_EQ(GetLanguageAbbreviation(8), CString(u"ENG"));
  EXPECT_EQ(GetLanguageAbbreviation(-1), CString(u"ENG"));
  EXPECT_EQ(FindLanguageByAbbreviation(u"deu"), 2);
  // Only the full three-letter abbreviation matches, in either case: "deu" is found, the
  // two-letter "DE" gives -1.
  EXPECT_EQ(FindLanguageByAbbreviation(u"DE"), -1);
  EXPECT_TRUE(LanguageNeedsUnicodeExport(u"jpn"));
  EXPECT_FALSE(LanguageNeedsUnicodeExport(u"ENG"));
  EXPECT_FALSE(LanguageNeedsUnicodeExport(u"XYZ"));
  EXPECT_TRUE(UsesDialogFontReplacement(6));
  EXPECT_FALSE(UsesDialogFontReplacement(9));  // read as English
  // A language id holds the primary language in its low ten bits and the sublanguage above: 0x0809
  // is primary 0x09, English, with sublanguage 2, United Kingdom.
  EXPECT_EQ(GetLanguageId(1), 0x0809);
  EXPECT_EQ(GetLanguageId(6), 0x0804);
  // The locale table: primary ids per language, none for Polish.
  EXPECT_EQ(LoadRcdataWord(102, 0), 0x0C);
  EXPECT_EQ(LoadRcdataWord(102, 5), 0x11);
  EXPECT_EQ(LoadRcdataWord(102, 6), 0);
  EXPECT_EQ(LoadRcdataWord(102, 7), 0);
  // A resource that does not exist also reads as 0, so 0 means "no entry" to the caller.
  EXPECT_EQ(LoadRcdataWord(9999, 0), 0);
}

TEST(Languages, SystemLocaleFromTheEnvironment) {
  // Holds the caller's LANG for the whole test. The loop below overwrites the variable freely and
  // the destructor puts it back.
  EnvScope keep("LANG", "C");
  struct Case {
    const char* lang;
    int index;
  };
  // Polish is language 7 in the table, yet a Polish system locale gives 1, the same English
  // default as "C" and an empty value.
  const Case cases[] = {{"fr_FR.UTF-8", 0}, {"en_US", 1}, {"de_DE", 2}, {"it_IT", 3}, {"es_ES", 4},
                        {"ja_JP.UTF-8", 5}, {"zh_CN", 6}, {"pl_PL", 1}, {"C", 1}, {"", 1}};
  // Both variables take precedence over LANG and would hide the values the loop sets.
  unsetenv("LC_ALL");
  unsetenv("LC_MESSAGES");
  for (const Case& c : cases) {
    setenv("LANG", c.lang, 1);
    EXPECT_EQ(LanguageFromSystemLocale(), c.index) << c.lang;
  }
  setenv("LC_ALL", "ja_JP", 1);  // the first variable set decides
  EXPECT_EQ(LanguageFromSystemLocale(), 5);
  WCHAR name[8] = {};
  GetLocaleInfo(LOCALE_SYSTEM_DEFAULT, LOCALE_SABBREVLANGNAME, name, 8);
  EXPECT_EQ(CString(name), CString(u"JPN"));
  setenv("LC_ALL", "zh_CN", 1);
  GetLocaleInfo(LOCALE_SYSTEM_DEFAULT, LOCALE_SABBREVLANGNAME, name, 8);
  EXPECT_EQ(CString(name), CString(u"CHS"));
  unsetenv("LC_ALL");
}

TEST(Languages, SetLanguageAndDateFormats) {
  const auto dir = std::filesystem::temp_directory_path() / ("quorlands-lang-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  // Set before the application is made, so its settings and temporary files go to the test's own
  // folder.
  EnvScope registry("QUORLANDS_REGISTRY", dir.string()), tmp("TMPDIR", dir.string()), lang("LANG", "en_US");
  CApplication app;
  app.SetRegistryKey(u"Arvelo Quint");
  EXPECT_TRUE(app.SetLanguage(1));
  // The low 16 bits of a locale id are the language id. The mask drops the sort order above them.
  EXPECT_EQ(GetThreadLocale() & 0xFFFF, 0x0809u);
  EXPECT_EQ(g_nInterfaceLanguage, 1);
  // One index past the end and one below the start. A refused switch must leave the global as it
  // was, and the stored choice read afterwards must still be 1.
  for (int bad : {8, -1}) {
    EXPECT_FALSE(app.SetLanguage(bad));
    EXPECT_EQ(g_nInterfaceLanguage, 1);
  }
  // The default of -1 cannot be mistaken for a stored language, so a missing entry would fail
  // here.
  EXPECT_EQ(static_cast<int>(app.GetProfileInt(u"Settings\\Language", u"Language", -1)), 1);
  // With "/DEBUG" the Asian interface font is made first; the switch goes on when it can be.
  app.m_bDebug = TRUE;
  EXPECT_TRUE(app.SetLanguage(6));
  EXPECT_EQ(g_nInterfaceLanguage, 6);
  app.m_bDebug = FALSE;
  EXPECT_TRUE(app.SetLanguage(1));

  // English: the short dates first; French formats differ; Polish takes the user's locale.
  app.LoadLocaleDateTimeFormats(1);
  // Stops the test when the list is too short, since GetHead needs an entry to return.
  ASSERT_GT(app.GetDateTimeFormats().GetCount(), 5);
  EXPECT_EQ(app.GetDateTimeFormats().GetHead(), CString(u"M/d/yyyy"));
  app.LoadLocaleDateTimeFormats(0);
  EXPECT_EQ(app.GetDateTimeFormats().GetHead(), CString(u"dd/MM/yyyy"));
  // Polish follows the environment, so LANG is changed to German first and the German order must
  // come out.
  setenv("LANG", "de_DE", 1);
  app.LoadLocaleDateTimeFormats(7);
  // German: day, month and year separated by dots.
  EXPECT_EQ(app.GetDateTimeFormats().GetHead(), CString(u"dd") + u"." + u"MM" + u"." + u"yyyy");
  std::filesystem::remove_all(dir);
}

TEST(Version, TextsFoldersAndHelpFiles) {
  const auto root = std::filesystem::temp_directory_path() / ("quorlands-help-" + std::to_string(getpid()));
  std::filesystem::create_directories(root / "bin");
  // Only the German help file is created. Any other language has to fall back to English, whose
  // file does not exist either, so that path is returned without a check.
  std::filesystem::create_directories(root / "Help" / "German");
  { std::FILE* f = std::fopen((root / "Help" / "German" / "Help.chm").c_str(), "w"); std::fclose(f); }
  EnvScope tmp("TMPDIR", root.string());
  CApplication app;
  // The first flag adds the build number and the second the date. The full version text also
  // begins with a space.
  EXPECT_EQ(CApplication::GetVersionNumberText(FALSE, FALSE), CString(u"4.1.2"));
  EXPECT_EQ(CApplication::GetVersionNumberText(TRUE, FALSE), CString(u"4.1.2.4335"));
  EXPECT_EQ(CApplication::GetVersionNumberText(TRUE, TRUE), CString(u"4.1.2.4335 (2006/11/14)"));
  EXPECT_EQ(CApplication::GetFullVersionNumber(), CString(u" 4.1.2.4335"));
  // Only the program's own module carries the version record.
  DWORD handle = 0;
  EXPECT_EQ(GetFileVersionInfoSize(u"/bin/sh", &handle), 0u);
  // The record's text blocks: a text found through the first translation, keys without regard to case.
  WCHAR self[1024] = {};
  ASSERT_NE(GetModuleFileName(nullptr, self, 1024), 0u);
  std::vector<BYTE> block(GetFileVersionInfoSize(self, &handle));
  ASSERT_TRUE(GetFileVersionInfo(self, handle, static_cast<DWORD>(block.size()), block.data()));
  LPVOID value = nullptr;
  UINT len = 0;
  // The value returned points into the block itself, so it is valid only while the vector lives
  // and must not be freed.
  ASSERT_TRUE(VerQueryValue(block.data(), u"\\VarFileInfo\\Translation", &value, &len));
  ASSERT_EQ(len, 4u);
  const BYTE* t = static_cast<const BYTE*>(value);
  CString sub;
  // The translation is two little-endian words, language then code page. Bytes 09 04 B0 04 give
  // 0x0409 and 0x04B0, hence the key 040904b0.
  sub.Format(u"\\StringFileInfo\\%04x%04x\\CompanyName", t[0] | t[1] << 8, t[2] | t[3] << 8);
  ASSERT_TRUE(VerQueryValue(block.data(), sub, &value, &len));
  EXPECT_EQ(CString(static_cast<const WCHAR*>(value)), CString(u"Arvelo Quint"));
  EXPECT_EQ(len, 13u);  // characters with the terminator
  EXPECT_TRUE(VerQueryValue(block.data(), u"\\stringfileinfo\\040904B0\\ProductVersion", &value, &len));
  EXPECT_EQ(CString(static_cast<const WCHAR*>(value)), CString(u"4.1.2.4335"));
  // Three ways to miss: a text the record lacks, an unknown top-level block, and a path that goes
  // on below a value.
  for (const char16_t* missing : {u"\\StringFileInfo\\040904b0\\LegalCopyright", u"\\Nothing", u"\\VarFileInfo\\Translation\\x"})
    EXPECT_FALSE(VerQueryValue(block.data(), missing, &value, &len)) << CString(missing).ToUtf8();
  // A truncated record answers nothing rather than reading past its end.
  block[0] = 60;
  block[1] = 0;
  EXPECT_FALSE(VerQueryValue(block.data(), sub, &value, &len));

  const CString bin = CString::FromUtf8((root / "bin").string() + "/");
  const CString top = CString::FromUtf8(root.string());
  app.SetProgramFolder(bin);
  EXPECT_EQ(app.GetHelpFilePath(2), top + u"/Help/German/Help.chm");
  EXPECT_EQ(app.GetHelpFilePath(3), top + u"/Help/English/Help.chm");  // missing: English, unchecked
  EXPECT_EQ(app.GetHelpFilePath(6), top + u"/Help/English/Help.chm");
  // The interface language is a global shared with the other tests in this process, so it is put
  // back once the folder checks are done.
  const int saved = g_nInterfaceLanguage;
  g_nInterfaceLanguage = 2;
  // With German selected, the tutorials and the quick reference still use English folders, while
  // the example documents use the German one. None of these folders was created, so the paths are
  // not checked on disk.
  EXPECT_EQ(app.GetTutorialsFolder(), top + u"/Tutorials/English/");
  EXPECT_EQ(app.GetQuickReferenceFolder(), top + u"/Quick Reference Guide/English/");
  EXPECT_EQ(app.GetExampleDocumentsFolder(), top + u"/Example Documents/German/");
  g_nInterfaceLanguage = 6;
  EXPECT_EQ(app.GetExampleDocumentsFolder(), top + u"/Example Documents/English/");
  // Windows paths cut at backslashes.
  app.SetProgramFolder(u"C:\\Apps\\Prog\\Bin\\");
  EXPECT_EQ(app.GetTutorialsFolder(), CString(u"C:\\Apps\\Prog\\Tutorials\\English\\"));
  EXPECT_EQ(app.GetHelpFilePath(4), CString(u"C:\\Apps\\Prog\\Help\\English\\Help.chm"));
  g_nInterfaceLanguage = saved;

  BOOL nt = TRUE;
  // Both outputs start with the opposite of the expected result, so the checks prove the call
  // wrote them.
  CString version, sp = u"x";
  EXPECT_EQ(GetOSVersionInfo(&nt, &version, &sp), 0);
  EXPECT_FALSE(nt);
  EXPECT_FALSE(version.IsEmpty());
  EXPECT_TRUE(sp.IsEmpty());
  std::filesystem::remove_all(root);
}

TEST(ClassRegistry, CreationByNameAndUnknownNames) {
  RegisterApplicationClasses();
  RegisterApplicationClasses();  // a second call changes nothing
  for (const char* name : {"CKXMatrix16", "CKXObjectList", "CKXPalette", "CNumbersPrefs", "CStringList"}) {
    std::unique_ptr<CObject> o(CRuntimeClass::CreateObject(name));
    EXPECT_NE(o, nullptr) << name;
  }
  // An archive naming a class the program does not have fails with the bad-class error.
  BYTE bytes[] = {0xFF, 0xFF, 0x01, 0x00, 12, 0x00, 'C', 'N', 'o', 'S', 'u', 'c', 'h', 'C', 'l', 'a', 's', 's'};
  CMemFile file(bytes, sizeof bytes);
  CArchive ar(&file, CArchive::load);
  try {
    CObject* o = ar.ReadObject(nullptr);
    delete o;
    ADD_FAILURE() << "an unknown class was read";
  } catch (const CArchiveException& e) {
    // The cause is checked as well, since other archive failures, such as reading past the end,
    // throw the same exception type.
    EXPECT_EQ(e.m_cause, CArchiveException::badClass);
  }
}

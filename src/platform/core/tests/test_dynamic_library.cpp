// Libraries loaded at run time: the name mapped to the program folder's file, never a search path,
// and the failures as the calls report them.
#include <gtest/gtest.h>

#include "DynamicLibrary.h"
#include "FileSystem.h"
#include "WinError.h"

TEST(DynamicLibrary, NamesMapToTheProgramFolderOnly) {
  const CString folder = QGetProgramFolder();
  struct Case {
    const char16_t* name;
    const char16_t* file;  // null: refused
  };
  for (const Case& c : {Case{u"Brovella.dll", u"libBrovella.so"}, Case{u"Brovella.DLL", u"libBrovella.so"},
                        Case{u"Brovella", u"libBrovella.so"}, Case{u"../Brovella.dll", nullptr},
                        Case{u"/tmp/Brovella.dll", nullptr}, Case{u"sub\\Brovella.dll", nullptr}, Case{u"", nullptr}}) {
    const CString path = QLibraryPath(c.name);
    if (c.file)
      EXPECT_EQ(path, folder + c.file) << CString(c.name).ToUtf8();
    else
      EXPECT_TRUE(path.IsEmpty()) << CString(c.name).ToUtf8();
  }
}

TEST(DynamicLibrary, MissingLibraryAndExportFail) {
  SetLastError(0);
  EXPECT_EQ(LoadLibrary(u"NoSuchLibraryHere.dll"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  EXPECT_EQ(LoadLibrary(u"../NoSuchLibraryHere.dll"), nullptr);
  EXPECT_EQ(GetProcAddress(nullptr, "StartCom"), nullptr);
  EXPECT_FALSE(FreeLibrary(nullptr));
}

// The shared library as a client program loads it: the library's classes and constants are exported, and
// so is what its headers declare of the platform core they are built on (its classes cross the
// interface); the rest of the core and the standard library's template instances are not.
#include <dlfcn.h>
#include <gtest/gtest.h>

TEST(AmbruleLibrary, ExportsItsClassesAndTheirPlatformNotTheStandardLibrary) {
  void* h = dlopen(AMBRULE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(h, nullptr) << dlerror();
  for (const char* name : {"STDNAME_NULL", "_ZNK5CUuid9GetStringEv",  // CUuid::GetString() const
                           "_ZN10CRodizName9SerializeER8CArchive",     // CRodizName::Serialize
                           "_ZN7CStringC1EPKDs",                       // CString::CString(const char16_t*)
                           "_ZNK7CObject15GetRuntimeClassEv",          // CObject::GetRuntimeClass() const
                           "_Z10UuidCreateP4GUID"}) {
    EXPECT_NE(dlsym(h, name), nullptr) << name;
  }
  for (const char* name : {"_ZNSt6vectorI7CStringSaIS0_EED1Ev",        // std::vector<CString>::~vector()
                           "_ZN10CStdioFile10ReadStringER7CString",  // CStdioFile::ReadString, no header of its
                           "_Z18QPostWindowMessageP6HWND__jml"}) {   // QPostWindowMessage, its own posting
    EXPECT_EQ(dlsym(h, name), nullptr) << name;
  }
  dlclose(h);
}

// The window-message entry is the host program's: a library in the same process looks it up by name,
// and would post its messages to this library's handler if the library exported one.
TEST(AmbruleLibrary, LeavesTheWindowMessageEntryToItsHost) {
  void* h = dlopen(AMBRULE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(h, nullptr) << dlerror();
  EXPECT_EQ(dlsym(h, "QPostMessageEntry"), nullptr);
  dlclose(h);
}

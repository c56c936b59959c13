// The shared library as a client program loads it: the library's classes and constants are
// exported, the platform code linked into it is not.
#include <dlfcn.h>
#include <gtest/gtest.h>

TEST(AmbruleLibrary, ExportsItsOwnSymbolsOnly) {
  void* h = dlopen(AMBRULE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(h, nullptr) << dlerror();
  EXPECT_NE(dlsym(h, "STDNAME_NULL"), nullptr);
  EXPECT_NE(dlsym(h, "_ZNK5CUuid9GetStringEv"), nullptr);           // CUuid::GetString() const
  EXPECT_NE(dlsym(h, "_ZN10CRodizName9SerializeER8CArchive"), nullptr);  // CRodizName::Serialize
  EXPECT_EQ(dlsym(h, "_Z10UuidCreateP4GUID"), nullptr);             // platform code stays inside
  dlclose(h);
}

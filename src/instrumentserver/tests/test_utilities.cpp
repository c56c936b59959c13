// Byte files, file-name and rounding helpers, save states, schema words and distinct-name arrays.
#include <gtest/gtest.h>

#include "AmbruleTestUtils.h"
#include "ByteFile.h"
#include "Exceptions.h"
#include "SmallUtilities.h"
#include "StdErrors.h"

TEST(ByteFile, AppendsWritesAndReadsFromItsPosition) {
  CByteFile f;
  const BYTE a[] = {0, 1, 2}, b[] = {3, 4}, c[] = {5};
  f.Write(a, 3);
  f.Write(b, 2);
  EXPECT_EQ(f.Seek(1, CFile::end), 1u);  // the origin plays no part
  BYTE buf[10] = {};
  EXPECT_EQ(f.Read(buf, 10), 4u);
  EXPECT_EQ(buf[0], 1);
  EXPECT_EQ(buf[3], 4);
  f.Seek(0, CFile::begin);
  f.Write(c, 1);
  EXPECT_EQ(f.GetSize(), 6);
  EXPECT_EQ(f.GetData()[5], 5);
  EXPECT_THROW(f.GetLength(), CNotSupportedException);
  EXPECT_THROW(f.Duplicate(), CNotSupportedException);
  f.Close();
  EXPECT_EQ(f.GetSize(), 0);

  // an archive over it: written, then read back from the start
  CByteFile file;
  {
    CArchive ar(&file, CArchive::store);
    ar << static_cast<DWORD>(0xA1B2C3D4) << CString(u"x");
  }
  file.Seek(0, CFile::begin);
  CArchive ar(&file, CArchive::load);
  DWORD dw;
  CString s;
  ar >> dw >> s;
  EXPECT_EQ(dw, 0xA1B2C3D4u);
  EXPECT_EQ(s, CString(u"x"));
}

TEST(ByteFile, RawFileReadsTheCallersBuffer) {
  const BYTE data[] = {9, 8, 7, 6};
  CRawByteFile raw(4, data);
  CFile& f = raw;
  BYTE buf[3];
  EXPECT_EQ(f.Read(buf, 3), 3u);
  EXPECT_EQ(f.Read(buf, 3), 1u);
  EXPECT_EQ(buf[0], 6);
  EXPECT_EQ(f.Read(buf, 3), 0u);
  EXPECT_EQ(f.Seek(0, CFile::begin), 4u);
  f.Write(data, 4);  // ignored
  f.Close();
  EXPECT_EQ(f.Read(buf, 3), 0u);
}

TEST(SmallUtilities, FileNames) {
  CString s = u"a.b:c*d?e/f\\g<h>|\"";
  FileNameUtilities::RemoveFileNameSpecialCharacters(s);
  EXPECT_EQ(s, CString(u"a_b_c_d_e_f_g<h>|\""));
  using namespace FileNameUtilities;
  EXPECT_EQ(GetFilenameFromFullPath(u"C:\\dir\\name.txt"), CString(u"name.txt"));
  EXPECT_EQ(GetFilenameFromFullPath(u"C:name.txt"), CString(u"name.txt"));
  EXPECT_EQ(GetFilenameFromFullPath(u"plain"), CString(u"plain"));
  EXPECT_EQ(GetFilenameWithoutExtension(u"C:\\dir\\.profile"), CString(u".profile"));
  EXPECT_EQ(GetFilenameWithoutExtension(u"C:\\dir\\a.b.txt"), CString(u"a.b"));
  EXPECT_EQ(GetExtension(u"C:\\dir\\a.b.txt"), CString(u"txt"));
  EXPECT_EQ(GetExtension(u"C:\\dir\\noext"), CString(u"noext"));
}

TEST(SmallUtilities, Rounding) {
  using namespace RoundingUtilities;
  EXPECT_EQ(DecimalPlaces(0.01), 2);
  EXPECT_EQ(DecimalPlaces(0.5), 1);
  EXPECT_EQ(DecimalPlaces(2.0), 0);
  EXPECT_DOUBLE_EQ(Nice10sNumber(99), 10);
  EXPECT_DOUBLE_EQ(Nice10sNumber(100), 100);
  EXPECT_DOUBLE_EQ(Nice10sNumber(0.5), 0.1);
  EXPECT_EQ(Nice10sNumber(-1), 0);
  EXPECT_EQ(RoundToPrecision(2.5, 1), 3);
  EXPECT_EQ(RoundToPrecision(-2.5, 1), -3);
  EXPECT_EQ(RoundToPrecision(7, 0), 7);
  EXPECT_DOUBLE_EQ(RoundToPrecision(0.123, 0.05), 0.1);
}

TEST(SmallUtilities, SaveStateAndSchemaNumber) {
  CObjectSaveState st;
  st.SetModified(0x8001);
  EXPECT_TRUE(st.NeverBeenSaved());
  st.SetSaved(0x8000);
  EXPECT_FALSE(st.NeverBeenSaved());
  EXPECT_EQ(st.GetWhatNeedsSaving(), 1);
  st.SetSaveMask(0);
  EXPECT_EQ(st.GetWhatNeedsSaving(), 0);
  auto bytes = StoreImage([&](CArchive& ar) { st.Serialize(ar); });
  EXPECT_EQ(bytes, Bytes({0, 0, 0, 0, 0, 0, 0, 0}));
  CObjectSaveState back;
  back.SetModified(4);
  LoadImage(bytes, [&](CArchive& ar) { back.Serialize(ar); });
  EXPECT_EQ(back.GetWhatsChanged(), 0);

  // a stored schema word; read back by a reader of schema 3 (newer data throws)
  for (auto [written, old, throws] : {std::tuple{WORD(4), false, true}, {WORD(2), true, false}, {WORD(3), false, false}}) {
    auto img = StoreImage([&](CArchive& ar) { CSchemaNumber s(ar, written, 0); });
    EXPECT_EQ(img.size(), 2u);
    LoadImage(img, [&](CArchive& ar) {
      ar.SetObjectSchema(5);  // above the threshold: the word is in the image
      if (throws) {
        try {
          CSchemaNumber s(ar, 3, 1);
          ADD_FAILURE() << "no throw";
        } catch (const CRodizMessage& m) {
          EXPECT_TRUE(m == STDERROR_TEMPLATE_SCHEMA_NEWER);
        }
      } else {
        CSchemaNumber s(ar, 3, 1);
        EXPECT_EQ(!!s.IsOld(), old);
        EXPECT_EQ(s.File(), written);
      }
    });
  }
  // an old image without the word takes the class schema
  LoadImage({}, [&](CArchive& ar) {
    ar.SetObjectSchema(1);
    CSchemaNumber s(ar, 3, 1);
    EXPECT_EQ(s.File(), 1);
    EXPECT_TRUE(s.IsOld());
  });
}

TEST(SmallUtilities, UniqueNameArray) {
  CUniqueNameArray a;
  EXPECT_TRUE(a.Add(CRodizName(u"/x", 1)));
  EXPECT_FALSE(a.Add(CRodizName(u"/x", 1)));
  EXPECT_EQ(a.GetSize(), 1);
  CArray<CRodizName, const CRodizName&> more;
  more.Add(CRodizName(u"/y", 1));
  more.Add(CRodizName(u"/x", 1));
  a.Append(more);
  EXPECT_EQ(a.GetSize(), 2);
  EXPECT_EQ(a.Find(CRodizName(u"/y", 1)), 1);
  EXPECT_TRUE(a.Remove(CRodizName(u"/x", 1)));
  EXPECT_FALSE(a.Remove(CRodizName(u"/x", 1)));
  EXPECT_EQ(a.Find(CRodizName(u"/y", 1)), 0);
}

#include "Privilege.h"
#include "RodizHandle.h"

TEST(Privilege, RightsOfOwnersAndOthers) {
  CPrivilege object(CPrivilege::OWNER_READ | CPrivilege::OTHERS_READ, u"Alice");
  EXPECT_TRUE(CPrivilege::CheckPrivilege(object, CPrivilege(CPrivilege::OWNER_READ, u"ALICE"), CPrivilege::OWNER_READ));
  CPrivilege other(CPrivilege::OTHERS_READ, u"bob");
  EXPECT_TRUE(CPrivilege::CheckPrivilege(object, other, CPrivilege::OWNER_READ));
  EXPECT_FALSE(CPrivilege::CheckPrivilege(CPrivilege(CPrivilege::OWNER_READ, u"Alice"), other, CPrivilege::OWNER_READ));
  EXPECT_TRUE(CPrivilege(17).HasPrivilege(17));
  EXPECT_FALSE(CPrivilege(1).HasPrivilege(17));
  EXPECT_TRUE(CPrivilege(3, u"x") == CPrivilege(3, u"X"));
  CPrivilege p(255);
  p.RemovePrivilege(2);
  EXPECT_EQ(p.GetValue(), 253);
  auto bytes = StoreImage([&](CArchive& ar) { ar << object; });
  CPrivilege back;
  LoadImage(bytes, [&](CArchive& ar) { ar >> back; });
  EXPECT_TRUE(back == object);
}

TEST(RodizHandle, ValuesMadeTogetherDiffer) {
  CRodizHandle a, b;
  EXPECT_NE(a.MakeNewValue(), b.MakeNewValue());
  EXPECT_EQ(HashKey(CRodizHandle(0x70)), 7u);
}

#include <sys/wait.h>
#include <unistd.h>

#include "MemoryHandle.h"

TEST(MemoryHandle, OwnersCopiesAndUpdates) {
  int a = 1, b = 2;
  auto owner = std::make_unique<CMemoryHandle>(&a);
  CMemoryHandle copy(*owner);
  EXPECT_EQ(copy.GetPointer(), &a);
  owner.reset();
  EXPECT_EQ(copy.GetPointer(), nullptr);
  copy.UpdatePointer(&b);  // the copy becomes the owner of the value
  EXPECT_TRUE(copy.IsOwner());
  EXPECT_EQ(copy.GetPointer(), &b);

  CMemoryHandle first(&a), second(&b);
  const LONG_PTR old = first;
  first = second;
  EXPECT_EQ(CMemoryHandle(CMemoryHandle(second)).GetPointer(), &b);
  void* p = nullptr;
  EXPECT_FALSE(CMemoryHandle::Map().Lookup(old, p));
}

TEST(AppMutex, OnlyTheFirstProcessHoldsIt) {
  // of this process only, so that two runs of the tests sharing a temporary folder do not meet
  const CString name = CString::FromUtf8("ambrule-test-mutex-" + std::to_string(::getpid()));
  CAppMutex mine(name);
  EXPECT_TRUE(mine.IsLocked());
  CAppMutex copy(mine);
  EXPECT_TRUE(copy.IsLocked());
  const pid_t pid = fork();
  if (pid == 0) {
    CAppMutex theirs(name);
    _exit(theirs.IsLocked() ? 1 : 0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

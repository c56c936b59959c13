// The archive form of the mask: raw and compressed layouts, older schemas, and hostile input.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <zlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "KXObject.h"
#include "Mask.h"
#include "objects_fixture.h"

using namespace objects_test;

namespace {

// The archive errors write trace lines: keep them in a private temporary folder.
class PrivateTempFolder : public ::testing::Environment {
 public:
  // TMPDIR is redirected only once mkdtemp has made the folder. When that fails, m_strDir stays
  // empty, the variable keeps its value and TearDown has no folder to delete.
  void SetUp() override {
    const char* p = std::getenv("TMPDIR");
    m_bHad = p != nullptr;
    // Copied because setenv below may invalidate the pointer that getenv returned.
    if (p) m_strOld = p;
    std::string tmpl = (std::filesystem::temp_directory_path() / "qmodel-objects-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's, so it needs the string's own writable buffer.
    if (mkdtemp(tmpl.data())) {
      m_strDir = tmpl;
      setenv("TMPDIR", m_strDir.c_str(), 1);
    }
  }
  // m_bHad tells a variable that was unset from one that was set but empty, so the environment
  // ends as it began. The error_code form of remove_all reports a failed deletion without throwing
  // out of the teardown.
  void TearDown() override {
    if (m_bHad)
      setenv("TMPDIR", m_strOld.c_str(), 1);
    else
      unsetenv("TMPDIR");
    std::error_code ec;
    if (!m_strDir.empty()) std::filesystem::remove_all(m_strDir, ec);
  }

 private:
  bool m_bHad = false;
  std::string m_strOld, m_strDir;
};
// GoogleTest takes ownership of the environment and deletes it. Initialising this pointer is what
// registers it, before the tests run.
[[maybe_unused]] ::testing::Environment* const g_pTempFolder =
    ::testing::AddGlobalTestEnvironment(new PrivateTempFolder);

// Cell k holds k * 7 + 1 modulo 256: 1, 8, 15 and so on. As 7 is odd, the first 256 cells all
// differ. The first zero comes at k = 73 (512), so the cells of a small mask cannot be mistaken
// for the zero reserve after them.
CMask StridedMask(int nx, int ny) {
  CMask m(nx, ny);
  for (UINT k = 0; k < m.GetCellCount(); ++k) m.GetCells()[k] = static_cast<BYTE>(k * 7 + 1);
  return m;
}

// The border ring is included: a 3 x 2 mask gives 5 * 4 = 20 bytes.
Bytes Cells(const CMask& m) { return Bytes(m.GetCells(), m.GetCells() + m.GetCellCount()); }

}  // namespace

TEST(MaskArchive, RawLayoutAtLevelZero) {
  const CMask m = StridedMask(3, 2);
  const Bytes bytes = StoreObject(&m, 42, 0);
  // 11 bytes of class record, 8 of size, 20 cells and 64 of reserve make 103. At level 0 no length
  // field stands before the cells.
  const Bytes expected = B().newClass("CMask", 10).i32(3).i32(2).bytes(Cells(m)).zeros(64).v;
  EXPECT_EQ(expected, bytes);
  std::unique_ptr<CMask> p(LoadObject<CMask>(bytes, 42, 0));
  ASSERT_TRUE(p);
  EXPECT_TRUE(p->IsEqual(&m));
}

TEST(MaskArchive, CompressedLayoutAtEveryLevel) {
  const CMask m = StridedMask(40, 25);
  for (int nLevel : {1, 6, 9}) {
    const Bytes bytes = StoreObject(&m, 42, nLevel);
    const size_t nHead = 11 + 8;  // class record, nx, ny
    ASSERT_GT(bytes.size(), nHead + 4 + 64);
    const LONG L = static_cast<LONG>(bytes[nHead] | bytes[nHead + 1] << 8 | bytes[nHead + 2] << 16 |
                                     bytes[nHead + 3] << 24);
    // The stored length must account for the rest of the record exactly. It is asserted because
    // uncompress reads L bytes from this buffer next.
    ASSERT_EQ(bytes.size(), nHead + 4 + static_cast<size_t>(L) + 64) << nLevel;
    Bytes inflated(m.GetCellCount());
    // On entry n is the room available, 42 * 27 = 1134 bytes.
    uLongf n = static_cast<uLongf>(inflated.size());
    ASSERT_EQ(Z_OK, uncompress(inflated.data(), &n, bytes.data() + nHead + 4, static_cast<uLong>(L)));
    EXPECT_EQ(Cells(m), inflated);

    std::unique_ptr<CMask> p(LoadObject<CMask>(bytes, 42, nLevel));
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->IsEqual(&m)) << nLevel;
  }
}

TEST(MaskArchive, OlderSchemasAreRawAndVersionOneHasNoReserve) {
  const CMask m = StridedMask(2, 2);
  // Read straight after the mask, this value shows that the load stopped at the right byte: a
  // reserve wrongly skipped or wrongly read would shift it by 64.
  constexpr DWORD kSentinel = 0x5EED5EED;
  // Schema 2 is never compressed, whatever the document's level.
  const Bytes schema2 = B().newClass("CMask", 2).i32(2).i32(2).bytes(Cells(m)).zeros(64).u32(kSentinel).v;
  // A document of version 1: schema 1, no reserve.
  const Bytes version1 = B().newClass("CMask", 10).i32(2).i32(2).bytes(Cells(m)).u32(kSentinel).v;
  struct Case {
    const Bytes* bytes;
    int nVersion, nLevel;
  } cases[] = {{&schema2, 42, 6}, {&version1, 1, 0}};
  for (const Case& c : cases) {
    std::unique_ptr<CMask> p;
    DWORD after = 0;
    Load(*c.bytes,
         [&](CArchive& ar) {
           p.reset(static_cast<CMask*>(ar.ReadObject(RUNTIME_CLASS(CMask))));
           ar >> after;
         },
         c.nVersion, c.nLevel);
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->IsEqual(&m));
    EXPECT_EQ(kSentinel, after);
  }
}

// With the border, 70000 gives 70002 * 70002 = 4,900,280,004 cells, above the 32-bit limit of
// 4,294,967,295. 60000 gives 3,600,240,004, which fits, so it has to be refused against the bytes
// left in the input. In the compressed case of that size the 10 announced bytes and the 64 of
// reserve are present, so the length field itself is plausible.
TEST(MaskArchive, HostileInputFailsBeforeAllocating) {
  const Bytes ten(10, 9);
  struct Case {
    const char* what;
    Bytes bytes;
    int nLevel;
    int cause;
  } cases[] = {
      {"negative size", B().newClass("CMask", 10).i32(-1).i32(2).bytes(ten).v, 0, CArchiveException::badIndex},
      {"cell count beyond 32 bits", B().newClass("CMask", 10).i32(70000).i32(70000).bytes(ten).v, 0,
       CArchiveException::badIndex},
      {"3.6 GB of cells announced, 10 bytes there", B().newClass("CMask", 10).i32(60000).i32(60000).bytes(ten).v, 0,
       CArchiveException::badIndex},
      {"truncated raw cells", B().newClass("CMask", 10).i32(3).i32(2).bytes(ten).v, 0, CArchiveException::badIndex},
      {"truncated reserve", B().newClass("CMask", 10).i32(1).i32(1).zeros(9).zeros(63).v, 0,
       CArchiveException::badIndex},
      {"negative compressed length", B().newClass("CMask", 10).i32(3).i32(2).i32(-5).zeros(80).v, 6,
       CArchiveException::badIndex},
      {"compressed length beyond the input", B().newClass("CMask", 10).i32(3).i32(2).i32(1000).zeros(80).v, 6,
       CArchiveException::badIndex},
      {"more cells than the stream can hold", B().newClass("CMask", 10).i32(60000).i32(60000).i32(10).zeros(74).v,
       6, CArchiveException::genericException},
      {"not a zlib stream", B().newClass("CMask", 10).i32(3).i32(2).i32(10).bytes(ten).zeros(64).v, 6,
       CArchiveException::genericException},
  };
  for (const Case& c : cases) EXPECT_EQ(c.cause, LoadCause(c.bytes, 42, c.nLevel)) << c.what;

  // A valid stream of 10 bytes for a mask of 20 cells.
  const Bytes shortStream = Deflate(ten);
  // Inflating works here; what must fail is the count, 10 bytes against the 5 * 4 cells needed.
  const Bytes bytes = B()
                          .newClass("CMask", 10)
                          .i32(3)
                          .i32(2)
                          .i32(static_cast<LONG>(shortStream.size()))
                          .bytes(shortStream)
                          .zeros(64)
                          .v;
  EXPECT_EQ(CArchiveException::genericException, LoadCause(bytes, 42, 6));
}

TEST(MaskArchive, ReadMaskPointerTakesOnlyANewMask) {
  const CMask m = StridedMask(2, 1);
  CKXObject other;

  // A mask, a second reference to the same mask, another class, a null reference.
  const Bytes bytes = Store([&](CArchive& ar) {
    // The archive stores the second write as a reference to the first object, so loading it would
    // yield the same address again.
    ar.WriteObject(&m);
    ar.WriteObject(&m);
  });
  // Starts non-null so that the read has an earlier mask to replace. What p holds afterwards is
  // the test's to delete.
  CMask* p = new CMask(5, 5);
  Load(bytes, [&](CArchive& ar) {
    ReadMaskPointer(p, ar);
    ASSERT_NE(nullptr, p);
    EXPECT_TRUE(p->IsEqual(&m));
    // A mask already owned by someone cannot be taken again.
    CMask* q = nullptr;
    // Giving the same mask to q would leave it with two owners and a double delete. q must still
    // be null after the exception.
    EXPECT_EQ(CArchiveException::badIndex, ArchiveCause([&] { ReadMaskPointer(q, ar); }));
    EXPECT_EQ(nullptr, q);
  });
  delete p;

  const Bytes wrongClass = StoreObject(&other);
  std::unique_ptr<CMask> owned;
  Load(wrongClass, [&](CArchive& ar) {
    EXPECT_EQ(CArchiveException::badClass, ArchiveCause([&] { ReadMaskPointer(owned, ar); }));
  });

  owned = std::make_unique<CMask>(1, 1);
  // A null reference is valid input: it empties the pointer instead of throwing.
  Load(StoreObject(nullptr), [&](CArchive& ar) { ReadMaskPointer(owned, ar); });
  EXPECT_EQ(nullptr, owned);
}

TEST(MaskArchive, OwnedMaskIsNeverHandedOutAgain) {
  const CMask m = StridedMask(2, 1);
  // A mask, then a plain reference to it (as a collection holding the mask again would write).
  const Bytes bytes = Store([&](CArchive& ar) {
    ar.WriteObject(&m);
    ar.WriteObject(&m);
  });
  std::unique_ptr<CMask> owned;
  Load(bytes, [&](CArchive& ar) {
    ReadMaskPointer(owned, ar);
    ASSERT_TRUE(owned);
    // Here the refusal comes from the archive itself: ReadObject with a null class asks for no
    // particular class, and ReadMaskPointer takes no part in this second read.
    EXPECT_EQ(CArchiveException::badIndex, ArchiveCause([&] { ar.ReadObject(nullptr); }));
  });
}

// The exported functions: the function table, argument and handle checks, the older structure
// layouts, concurrent callers, and the two shared libraries loaded as a client program loads them.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>

#include "KXCVelk.h"
#include "VelkHandles.h"
#include "VelkProbeWriter.h"
#include "VelkTestFiles.h"

using namespace velktest;

namespace {

// Tests the exported functions as linked into this program, then loads the two shared libraries
// and works through their symbols alone. GoogleTest builds a new fixture for each test, so dir is
// a fresh folder each time and tests share no files. Success is status 1, while refusals are
// compared with their exact codes, because callers can tell the causes apart only by those.
// WriteSample provides the one-object file that several tests open, and its contents are repeated
// as expected values in them.
class VelkApi : public ::testing::Test {
 protected:
  std::string WriteSample(const std::string& name) {
    const std::string path = dir.Path(name);
    // Six points from -1 to 9 on a 3 by 2 grid and a four-byte comment; the layout and threading
    // tests expect exactly these.
    TObject o = MakeObject(2, 3, 2, Ramp(6, 2, -1), "note");
    // With code 0 the unit is carried by its text, which the layout test looks for in each
    // structure size.
    o.infos.nXUnitCode = 0;
    std::strcpy(o.infos.strXUnit, "furlong");
    o.infos.fTSpacing = 3.0f;
    o.infos.nTUnitCode = 12;
    std::strcpy(o.infos.strTAxisName, "time");
    // EXPECT is needed here because ASSERT returns without a value, which a function returning a
    // string cannot do.
    EXPECT_EQ(WriteGen1(path, 2, {o}), 1);
    return path;
  }
  TempDir dir;
};

TEST_F(VelkApi, LoadApiFillsOnePointerPerSlot) {
  TVelkFunctionTable table;
  // The 0xAB pattern makes any slot that the call writes, or fails to write, stand out.
  std::memset(&table, 0xAB, sizeof table);
  table.nTableSize = VELK_FUNCTION_TABLE_SIZE;
  const TVelkFunctionTable before = table;
  EXPECT_EQ(kxLoadAPI(0x50200, &table), VELK_E_VERSION);
  // A refused version must leave the whole table as it was, the size field included.
  EXPECT_EQ(std::memcmp(&table, &before, sizeof table), 0);
  EXPECT_EQ(kxLoadAPI(VELK_API_VERSION, nullptr), VELK_E_NULL);
  table.nTableSize = 108;  // the size of a table of 32-bit words cannot hold these addresses
  EXPECT_EQ(kxLoadAPI(VELK_API_VERSION, &table), VELK_E_TABLE_SIZE);

  // 0x50200 was refused above; 0x50300 and the higher numbers here are all accepted.
  for (int32_t version : {0x50300, 0x60600, 0x80200, 0x1000000}) {
    // The table is spoiled again for each version, so that a pointer from the round before cannot
    // pass for a new one.
    std::memset(&table, 0xAB, sizeof table);
    table.nTableSize = VELK_FUNCTION_TABLE_SIZE;
    ASSERT_EQ(kxLoadAPI(version, &table), 1) << version;
  }
  EXPECT_EQ(table.nTableSize, intptr_t(27 * sizeof(void*)));
  void* slots[27];
  // Copying the table into an array checks the pointers by position, which is what a client's
  // compiled layout depends on. Slot 0 holds the table size, so the comparison starts at 1.
  std::memcpy(slots, &table, sizeof slots);
  const void* expected[25] = {nullptr,
                              (void*)kxOpenStudiable,        (void*)kxOpenStudiableW,
                              (void*)kxCloseStudiable,       (void*)kxAbortOpsOnStudiable,
                              (void*)kxReadObjectInfos,      (void*)kxWriteObjectInfos,
                              (void*)kxReadObjectComment,    (void*)kxWriteObjectComment,
                              (void*)kxReadObjectPoints,     (void*)kxWriteObjectPoints,
                              (void*)kxOpenStudiable2,       (void*)kxOpenStudiable2W,
                              (void*)kxCloseStudiable2,      (void*)kxAbortOpsOnStudiable2,
                              (void*)kxReadRecord2,          (void*)kxWriteRecord2,
                              (void*)kxReadRecordData2,      (void*)kxWriteRecordData2,
                              (void*)kxGetRecordSize2,       (void*)kxGetFileFormat,
                              (void*)kxGetFileFormatW,       (void*)kxSaveStudiable,
                              (void*)kxSaveStudiableW,       (void*)kxLoadAPI};
  for (int i = 1; i <= 24; ++i) EXPECT_EQ(slots[i], expected[i]) << "slot " << i;
  // The last two slots must be set to null, not left with the pattern from before the call.
  EXPECT_EQ(slots[25], nullptr);
  EXPECT_EQ(slots[26], nullptr);
}

TEST_F(VelkApi, ArgumentChecksInOrder) {
  int32_t type = 2;
  uint16_t count = 1;
  HVELKFILE h;
  const std::string path = dir.Path("args.vlk");
  // No file exists at this path yet, so the codes that follow come from the arguments alone. Once
  // they are all valid, the missing file gives 0.
  EXPECT_EQ(kxOpenStudiable(nullptr, 1, &type, &count, &h), VELK_E_PATH);
  EXPECT_EQ(kxOpenStudiable("", 1, &type, &count, &h), VELK_E_PATH);
  EXPECT_EQ(kxOpenStudiable(path.c_str(), 3, &type, &count, &h), VELK_E_MODE);
  EXPECT_EQ(kxOpenStudiable(path.c_str(), 1, nullptr, &count, &h), VELK_E_NULL_TYPE);
  EXPECT_EQ(kxOpenStudiable(path.c_str(), 1, &type, nullptr, &h), VELK_E_NULL_COUNT);
  EXPECT_EQ(kxOpenStudiable(path.c_str(), 1, &type, &count, nullptr), VELK_E_HANDLE);
  EXPECT_EQ(kxOpenStudiable(path.c_str(), 1, &type, &count, &h), 0);  // no such file
  EXPECT_EQ(kxOpenStudiableW(nullptr, 1, &type, &count, &h), VELK_E_PATH);

  EXPECT_EQ(kxOpenStudiable2(nullptr, 1, &h), VELK_E_PATH2);
  EXPECT_EQ(kxOpenStudiable2(path.c_str(), 1, nullptr), VELK_E_NULL_TYPE);
  EXPECT_EQ(kxOpenStudiable2(path.c_str(), 3, &h), VELK_E_MODE2);
  EXPECT_EQ(kxOpenStudiable2(path.c_str(), 1, &h), VELK_E_NOT_GEN2);
  // An empty path has another code here than the null path above.
  EXPECT_EQ(kxOpenStudiable2("", 2, &h), VELK_E_PATH);

  const int32_t p[4] = {1, 2, 3, 4};
  EXPECT_EQ(kxSaveStudiable(nullptr, 1, 2, 2, 2, 1, 0, 2, 2, 1, 0, 2, 1, 0, p, 0), VELK_E_PATH);
  EXPECT_EQ(kxSaveStudiable(path.c_str(), 3, 2, 2, 2, 1, 0, 2, 2, 1, 0, 2, 1, 0, p, 0), VELK_E_NOT_AVAILABLE);
  EXPECT_EQ(kxSaveStudiable(path.c_str(), 1, 4, 2, 2, 1, 0, 2, 2, 1, 0, 2, 1, 0, p, 0), VELK_E_NOT_AVAILABLE);
  // Generation 3 and type 4 were each refused as not available above, yet the zero count is what
  // gets reported, so the counts are checked before availability.
  EXPECT_EQ(kxSaveStudiable(path.c_str(), 3, 4, 2, 2, 1, 0, 0, 2, 1, 0, 2, 1, 0, p, 0), VELK_E_COUNT);
  // The same code answers for a bad step in any direction: here the second step is negative, and
  // in the next call the third is NaN. NaN compares false with everything, so a plain test for a
  // step below or equal to zero would let it through.
  EXPECT_EQ(kxSaveStudiable(path.c_str(), 1, 2, 2, 2, 1, 0, 2, 2, -1, 0, 2, 1, 0, p, 0), VELK_E_XSTEP);
  EXPECT_EQ(kxSaveStudiable(path.c_str(), 1, 2, 2, 2, 1, 0, 2, 2, 1, 0, 2, NAN, 0, p, 0), VELK_E_XSTEP);
  // For the format query, both a null path and a missing file give 0, not an error code.
  EXPECT_EQ(kxGetFileFormat(nullptr), 0);
  EXPECT_EQ(kxGetFileFormat(path.c_str()), 0);

  const std::u16string wide = std::u16string(u"args-\u00E9t\u00E9.vlk");
  const std::u16string widePath = CString::FromUtf8(dir.Folder()).str() + u"/" + wide;
  // The wide path is UTF-16. U+00E9 becomes the bytes C3 A9 in the file name, which the 8-bit call
  // below spells out.
  ASSERT_EQ(kxSaveStudiableW(widePath.c_str(), 1, 2, 2, 2, 1, 0, 2, 2, 1, 0, 2, 1, 0, p, 0), 1);
  EXPECT_EQ(kxGetFileFormat(dir.Path("args-\xC3\xA9t\xC3\xA9.vlk").c_str()), 1);  // UTF-8 on disk
  EXPECT_EQ(kxGetFileFormatW(widePath.c_str()), 1);
}

TEST_F(VelkApi, HandlesAreCheckedBeforeUse) {
  const std::string path = WriteSample("handles.vlk");
  int32_t type;
  uint16_t count;
  HVELKFILE h1;
  ASSERT_EQ(kxOpenStudiable(path.c_str(), 1, &type, &count, &h1), 1);
  // A generation-2 file of three points, so that there is a live handle of each kind to mix up.
  ASSERT_EQ(kxSaveStudiable(dir.Path("v2").c_str(), 2, 1, 3, 2, 1, 0, 1, 2, 1, 0, 2, 1, 0, Ramp(3).data(), 0), 1);
  HVELKFILE h2;
  ASSERT_EQ(kxOpenStudiable2(dir.Path("v2").c_str(), 1, &h2), 1);

  TVelkObjectInfos s;
  s.nStructSize = 430;
  uint8_t record[64] = {};
  // Asks for the record with id 2 and index 0. Its size of 24 is the 12-byte head plus three
  // 4-byte numbers.
  const TVelk2RecordHeader head{2, 24, 0};
  std::memcpy(record, &head, sizeof head);
  EXPECT_EQ(kxReadObjectInfos(h2, 1, &s), VELK_E_HANDLE);  // a generation-2 handle
  EXPECT_EQ(kxReadRecord2(h1, record), VELK_E_HANDLE);     // a generation-1 handle
  // Closing with a handle of the other generation gives VELK_E_PATH where reading gave
  // VELK_E_HANDLE. The refusal must also leave the file open, since both handles are used again
  // below.
  EXPECT_EQ(kxCloseStudiable(h2), VELK_E_PATH);
  EXPECT_EQ(kxCloseStudiable2(h1), VELK_E_PATH);
  EXPECT_EQ(kxWriteRecord2(h1, record), VELK_E_PATH);
  // A null handle and one of the wrong generation get different codes from this function.
  EXPECT_EQ(kxWriteRecord2(nullptr, record), VELK_E_HANDLE);
  EXPECT_EQ(kxReadRecord2(h2, nullptr), VELK_E_NULL);
  EXPECT_EQ(kxReadRecordData2(h2, nullptr, record), VELK_E_NULL);
  int32_t size;
  EXPECT_EQ(kxGetRecordSize2(h2, 2, 0, nullptr), VELK_E_NULL_COUNT);
  EXPECT_EQ(kxGetRecordSize2(h1, 2, 0, &size), VELK_E_HANDLE);
  // The handle still works after all the refused calls.
  EXPECT_EQ(kxReadRecord2(h2, record), 1);

  // A foreign pointer and a closed handle.
  int local = 0;
  // local is a valid address with no file object behind it, so it has to be refused without being
  // followed. The write call answers 0 here, unlike the other two.
  EXPECT_EQ(kxReadObjectInfos(&local, 1, &s), VELK_E_HANDLE);
  EXPECT_EQ(kxCloseStudiable(&local), VELK_E_PATH);
  EXPECT_EQ(kxWriteObjectInfos(&local, 1, &s), 0);
  // The count is compared with one taken just before the close, because h2 is still open and
  // counted as well.
  const size_t live = CVelkHandleTable::Instance().GetCount();
  EXPECT_EQ(kxCloseStudiable(h1), 1);
  EXPECT_EQ(CVelkHandleTable::Instance().GetCount(), live - 1);
  // h1 still holds its old value after the close, and each further use of it has to be refused.
  EXPECT_EQ(kxReadObjectInfos(h1, 1, &s), VELK_E_HANDLE);
  EXPECT_EQ(kxCloseStudiable(h1), VELK_E_PATH);
  EXPECT_EQ(kxAbortOpsOnStudiable(h1), VELK_E_PATH);
  EXPECT_EQ(kxAbortOpsOnStudiable2(h2), 1);
  EXPECT_EQ(kxReadRecord2(h2, record), VELK_E_HANDLE);
  EXPECT_EQ(kxReadObjectInfos(nullptr, 1, &s), VELK_E_HANDLE);
}

TEST_F(VelkApi, StructureLayoutsAndSizes) {
  const std::string path = WriteSample("layouts.vlk");
  int32_t type;
  uint16_t count;
  HVELKFILE h;
  ASSERT_EQ(kxOpenStudiable(path.c_str(), 1, &type, &count, &h), 1);
  TVelkObjectInfos s430;
  std::memset(&s430, 0, sizeof s430);
  // 400 matches none of the three layouts used in this test, which are 430, 390 and 339 bytes.
  s430.nStructSize = 400;
  EXPECT_EQ(kxReadObjectInfos(h, 0, &s430), VELK_E_OBJECT);  // the object number is checked first
  EXPECT_EQ(kxReadObjectInfos(h, 1, &s430), VELK_E_STRUCT_SIZE);
  EXPECT_EQ(kxReadObjectInfos(h, 1, nullptr), VELK_E_NULL);
  s430.nStructSize = 430;
  ASSERT_EQ(kxReadObjectInfos(h, 1, &s430), 1);
  EXPECT_STREQ(s430.strXUnit, "furlong");
  EXPECT_FLOAT_EQ(s430.fTSpacing, 3.0f);
  // The unary plus passes a value instead of the field itself: EXPECT_EQ takes references, and
  // those cannot bind to a field of a packed structure.
  EXPECT_EQ(+s430.nTUnitCode, 12);
  EXPECT_STREQ(s430.strTAxisName, "time");

  TVelkObjectInfos390 s390;
  // The 0xCC fill ensures that the values checked below were written by the call.
  std::memset(&s390, 0xCC, sizeof s390);
  s390.nStructSize = 390;
  ASSERT_EQ(kxReadObjectInfos(h, 1, &s390), 1);
  EXPECT_STREQ(s390.strXUnit, "furlong");
  // The length of "note", the comment of the sample file.
  EXPECT_EQ(+s390.nCommentSize, 4);
  EXPECT_EQ(+s390.nZMax, +s430.nZMax);

  TVelkObjectInfos339 s339;
  s339.nStructSize = 339;
  ASSERT_EQ(kxReadObjectInfos(h, 1, &s339), 1);
  EXPECT_EQ(+s339.nStructSize, 339);
  EXPECT_EQ(+s339.nCommentSize, 4);
  EXPECT_EQ(+s339.nXCount, 3);
  EXPECT_FLOAT_EQ(s339.fXStep, s430.fXStep);
  EXPECT_EQ(+s339.nYear, +s430.nYear);
  EXPECT_EQ(kxCloseStudiable(h), 1);

  // Writing through the older layouts, and the object left behind by a null structure.
  const std::string out = dir.Path("old-layouts.vlk");
  type = 4;
  count = 2;
  ASSERT_EQ(kxOpenStudiable(out.c_str(), 2, &type, &count, &h), 1);
  EXPECT_EQ(kxWriteObjectInfos(h, 1, nullptr), VELK_E_NULL);
  // The failed call above used up object 1, so even a good structure is refused. The file has to
  // be aborted and opened again before object 1 can be written.
  EXPECT_EQ(kxWriteObjectInfos(h, 1, &s339), 0);  // that object number is spent
  EXPECT_EQ(kxAbortOpsOnStudiable(h), 1);
  ASSERT_EQ(kxOpenStudiable(out.c_str(), 2, &type, &count, &h), 1);
  // Both structures still hold the sample's 3 by 2 counts. One row makes them agree with the three
  // points written, and a comment size of 0 is needed because no comment follows.
  s339.nYCount = 1;
  s390.nYCount = 1;
  s390.nCommentSize = 0;
  s339.nCommentSize = 0;
  const std::vector<int32_t> p = Ramp(3);
  ASSERT_EQ(kxWriteObjectInfos(h, 1, &s339), 1);
  ASSERT_EQ(kxWriteObjectPoints(h, 1, p.data()), 1);
  ASSERT_EQ(kxWriteObjectInfos(h, 2, &s390), 1);
  ASSERT_EQ(kxWriteObjectPoints(h, 2, p.data()), 1);
  ASSERT_EQ(kxCloseStudiable(h), 1);
  TFile f;
  ASSERT_EQ(ReadGen1(out, f), 1);
  EXPECT_EQ(f.type, 4);
  EXPECT_STREQ(f.objects[0].infos.strXUnit, "");  // layout 339 has no unit texts
  EXPECT_STREQ(f.objects[1].infos.strXUnit, "furlong");
}

TEST_F(VelkApi, SeparateArgumentFunctions) {
  const std::string path = dir.Path("separate.vlk");
  int32_t type = 1;
  uint16_t count = 1;
  HVELKFILE h;
  ASSERT_EQ(kxOpenStudiable(path.c_str(), 2, &type, &count, &h), 1);
  // 40 characters are more than the name field holds; the read below expects the first 30.
  const std::string longName(40, 'n');
  std::string fullClient(128, ' ');
  // Cycling through A to Z makes a shifted or shortened copy visible. The text fills all 128 bytes
  // of the field, so the word appended in the call has to be cut off.
  for (size_t i = 0; i < fullClient.size(); ++i) fullClient[i] = static_cast<char>('A' + i % 26);
  // The range 0 to 9 and the counts 10 and 1 describe Ramp(10), which is written next. Texts may
  // be null, as the second name and the Y axis name are.
  ASSERT_EQ(kxWriteObjectInfosWithoutStruct(h, 1, 1, longName.c_str(), nullptr, 0, 0, 0, 0, 0.0f, 0, 9, 10, 1, 0.5f,
                                            0.0f, 0.01f, 0.0f, 0.0f, 0.0f, "X", nullptr, "Z", 2, 0, 2, 0, 0, 1, 2, 3,
                                            4, 5, 2022, 0.0f, (fullClient + "beyond").c_str(), 0),
            1);
  const std::vector<int32_t> p = Ramp(10);
  ASSERT_EQ(kxWriteObjectPoints(h, 1, p.data()), 1);
  ASSERT_EQ(kxCloseStudiable(h), 1);

  ASSERT_EQ(kxOpenStudiable(path.c_str(), 1, &type, &count, &h), 1);
  // The first two buffers have room for 30 and 16 characters and a terminator; client has exactly
  // the field's 128 bytes and gets none.
  char name[31], xaxis[17], client[128];
  int32_t nx = 0, zmax = 0;
  float xstep = 0;
  int16_t year = 0;
  // A null output pointer means that the value is not wanted, so the caller picks fields by
  // position.
  ASSERT_EQ(kxReadObjectInfosWithoutStruct(h, 1, nullptr, name, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                           nullptr, &zmax, &nx, nullptr, &xstep, nullptr, nullptr, nullptr, nullptr,
                                           nullptr, xaxis, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                           nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &year, nullptr,
                                           client, nullptr),
            1);
  EXPECT_EQ(std::string(name), std::string(30, 'n'));
  EXPECT_STREQ(xaxis, "X");
  EXPECT_EQ(std::string(client, sizeof client), fullClient);  // the whole field, no room for a terminator
  EXPECT_EQ(nx, 10);
  EXPECT_EQ(zmax, 9);
  EXPECT_FLOAT_EQ(xstep, 0.5f);
  EXPECT_EQ(year, 2022);
  // The file has one object, and number 2 is refused even though no output is asked for.
  EXPECT_EQ(kxReadObjectInfosWithoutStruct(h, 2, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                           nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                           nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                           nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                           nullptr, nullptr, nullptr, nullptr),
            VELK_E_OBJECT);
  EXPECT_EQ(kxCloseStudiable(h), 1);
}

TEST_F(VelkApi, ConcurrentCallersOnSharedHandles) {
  const std::string path = WriteSample("shared.vlk");
  int32_t type;
  uint16_t count;
  // Threads only count failures, and the check comes after the join: an ASSERT inside a thread
  // would leave just its lambda, not the test.
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 50; ++i) {
        int32_t ty;
        uint16_t n;
        HVELKFILE h;
        std::vector<int32_t> p(6);
        // Each round opens a handle of its own, so 8 threads make 400 opens of the same file. The
        // conditions run from left to right, so the close comes last, after the points have been
        // compared.
        if (kxOpenStudiable(path.c_str(), 1, &ty, &n, &h) != 1 || kxReadObjectPoints(h, 1, p.data()) != 1 ||
            p != Ramp(6, 2, -1) || kxCloseStudiable(h) != 1) {
          ++failures;
        }
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures, 0);

  // One handle used by several threads while one of them closes it: every call either works or is
  // refused as an invalid handle, and exactly one close succeeds.
  for (int round = 0; round < 20; ++round) {
    HVELKFILE h;
    ASSERT_EQ(kxOpenStudiable(path.c_str(), 1, &type, &count, &h), 1);
    std::atomic<int> closes{0}, bad{0};
    // The joined threads are still in the vector, and joining them a second time would throw.
    threads.clear();
    for (int t = 0; t < 4; ++t) {
      // t is captured by value because the loop changes it while the threads run. The rest is
      // captured by reference and outlives them, since they are joined within the round.
      threads.emplace_back([&, t] {
        std::vector<int32_t> p(6);
        for (int i = 0; i < 30; ++i) {
          const int32_t r = kxReadObjectPoints(h, 1, p.data());
          if (r != 1 && r != VELK_E_HANDLE) ++bad;
          // A read that reports success must have delivered all six points, even when another
          // thread closes the handle meanwhile.
          if (r == 1 && p != Ramp(6, 2, -1)) ++bad;
          // Thread t tries to close at its iteration 10 + t, so the four attempts fall among the
          // 30 reads and three of them must be refused.
          if (i == 10 + t && kxCloseStudiable(h) == 1) ++closes;
        }
      });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(bad, 0);
  }
}

TEST_F(VelkApi, ProbeWriterPreparesAndSaves) {
  CVelkProbeWriter writer;
  const std::string path = dir.Path("probe.vlk");
  // The points include both ends of the 16-bit range.
  const int16_t points[6] = {-3, 0, 32767, -32768, 7, 1};
  EXPECT_EQ(writer.SavePoints(points, ""), 0);  // nothing prepared
  // A refused save must not leave an empty file behind.
  EXPECT_FALSE(std::filesystem::exists(path));

  // Each of these four calls spoils one argument: a zero count, a negative step, type 9 and a null
  // path.
  EXPECT_EQ(writer.InitEnteteVelkForWrite(2, 0, 2, 1.0, 99.0, 1.0, 0, 0, path.c_str()), 0);
  EXPECT_EQ(writer.InitEnteteVelkForWrite(2, 3, 2, -1.0, 99.0, 1.0, 0, 0, path.c_str()), 0);
  EXPECT_EQ(writer.InitEnteteVelkForWrite(9, 3, 2, 1.0, 99.0, 1.0, 0, 0, path.c_str()), 0);
  EXPECT_EQ(writer.InitEnteteVelkForWrite(2, 3, 2, 1.0, 99.0, 1.0, 0, 0, nullptr), 0);
  ASSERT_EQ(writer.InitEnteteVelkForWrite(2, 3, 2, 1.0, 99.0, 1.0, -32768, 32767, path.c_str()), 1);
  // Null points are refused without losing the preparation, as the next save succeeds without a
  // new init.
  EXPECT_EQ(writer.SavePoints(nullptr, ""), 0);
  ASSERT_EQ(writer.SavePoints(points, "5 \xB5m"), 1);

  std::vector<uint8_t> raw = ReadBytes(path);
  // 512 header bytes, 4 for the comment and 6 points of 2 bytes make 528.
  ASSERT_EQ(raw.size(), 512u + 4 + 12);
  EXPECT_EQ(Get16(raw, 334), 4);
  // The comment is converted on its way to the file: byte 0xB5 is stored as 0xE6, and the other
  // three stay as they are.
  EXPECT_EQ(std::vector<uint8_t>(raw.begin() + 512, raw.begin() + 516), (std::vector<uint8_t>{0x35, 0x20, 0xE6, 0x6D}));
  EXPECT_EQ(Text(raw, 180, 3), "\xB5m ");  // header texts as given, not converted
  EXPECT_EQ(Get16(raw, 86), 1);
  EXPECT_FLOAT_EQ(GetF(raw, 276), 1000.0f);

  TFile f;
  ASSERT_EQ(ReadGen1(path, f), 1);
  EXPECT_EQ(f.objects[0].points, (std::vector<int32_t>{-3, 0, 32767, -32768, 7, 1}));
  // A step of 1.0 is stored as 0.001 along X and as 0.000001 along Z. Y has no step argument and
  // takes the X step; the 99.0 passed as dUnused shows up in none of the three.
  EXPECT_FLOAT_EQ(f.objects[0].infos.fXStep, 0.001f);
  EXPECT_FLOAT_EQ(f.objects[0].infos.fYStep, 0.001f);
  EXPECT_FLOAT_EQ(f.objects[0].infos.fZStep, 1e-6f);
  EXPECT_EQ(+f.objects[0].infos.nXUnitCode, 2);

  // One preparation serves several saves. This one replaces the file, and with a null comment it
  // shrinks from 528 to 524 bytes.
  ASSERT_EQ(writer.SavePoints(points, nullptr), 1);
  raw = ReadBytes(path);
  EXPECT_EQ(Get16(raw, 334), 0);
  EXPECT_EQ(raw.size(), 512u + 12);
}

// ---- the shared libraries, loaded by path ----------------------------------------------------------

struct TLibrary {
  // RTLD_NOW resolves the library's functions at load, so a missing one shows up here and not at a
  // later call. RTLD_LOCAL keeps its symbols from serving libraries loaded afterwards.
  explicit TLibrary(const char* path) : handle(dlopen(path, RTLD_NOW | RTLD_LOCAL)) {}
  ~TLibrary() {
    if (handle != nullptr) dlclose(handle);
  }
  template <class T>
  T Get(const char* name) const {
    // dlsym gives null for a name it does not find, which the checks for hidden symbols rely on.
    return reinterpret_cast<T>(dlsym(handle, name));
  }
  void* handle;
};

TEST_F(VelkApi, VelkApiLibraryExportsExactlyItsFunctions) {
  TLibrary lib(VELK_API_LIBRARY);
  ASSERT_NE(lib.handle, nullptr) << dlerror();
  for (const char* name :
       {"kxOpenStudiable", "kxOpenStudiableW", "kxCloseStudiable", "kxAbortOpsOnStudiable", "kxReadObjectInfos",
        "kxWriteObjectInfos", "kxReadObjectComment", "kxWriteObjectComment", "kxReadObjectPoints",
        "kxWriteObjectPoints", "kxLoadAPI", "kxSaveStudiable", "kxSaveStudiableW", "kxGetFileFormat",
        "kxGetFileFormatW", "kxReadObjectInfosWithoutStruct", "kxWriteObjectInfosWithoutStruct", "kxOpenStudiable2",
        "kxOpenStudiable2W", "kxCloseStudiable2", "kxAbortOpsOnStudiable2", "kxReadRecord2", "kxWriteRecord2",
        "kxReadRecordData2", "kxWriteRecordData2", "kxGetRecordSize2"}) {
    EXPECT_NE(lib.Get<void*>(name), nullptr) << name;
  }
  // Internal functions, three of them under their mangled C++ names, must not be visible from
  // outside.
  for (const char* hidden : {"_Z17FillObjectInfosP16TVelkObjectInfosiiiffiiffiffPKii", "GetVelkFileVersion",
                             "_ZN10CVelkFile4OpenERK7CString", "_ZN7CStringpLEPKDs"}) {
    EXPECT_EQ(lib.Get<void*>(hidden), nullptr) << hidden;
  }

  // A client binds the table and works through it only.
  TVelkFunctionTable table;
  table.nTableSize = VELK_FUNCTION_TABLE_SIZE;
  ASSERT_EQ(lib.Get<PFN_kxLoadAPI>("kxLoadAPI")(VELK_API_VERSION, &table), 1);
  // The table has to point into the loaded library, not at the function of the same name linked
  // into this program.
  EXPECT_EQ(reinterpret_cast<void*>(table.pfnReadRecord2), lib.Get<void*>("kxReadRecord2"));
  const std::string path = dir.Path("client.vlk");
  // The last value is 7 * 40000 - 9 = 279991, which does not fit in 16 bits, so the round trip
  // needs wider points.
  const std::vector<int32_t> p = Ramp(8, 40000, -9);
  ASSERT_EQ(table.pfnSaveStudiable(path.c_str(), 1, 1, 8, 2, 0.5f, 0, 1, 2, 1, 0, 2, 0.01f, 0, p.data(), 0), 1);
  EXPECT_EQ(table.pfnGetFileFormat(path.c_str()), 1);
  int32_t type;
  uint16_t count;
  HVELKFILE h;
  ASSERT_EQ(table.pfnOpenStudiable(path.c_str(), 1, &type, &count, &h), 1);
  EXPECT_EQ(type, 1);
  std::vector<int32_t> back(8);
  EXPECT_EQ(table.pfnReadObjectPoints(h, 1, back.data()), 1);
  EXPECT_EQ(back, p);
  EXPECT_EQ(table.pfnCloseStudiable(h), 1);
  // The library remembers that the handle is closed, and a second close through the table is
  // refused.
  EXPECT_EQ(table.pfnCloseStudiable(h), VELK_E_PATH);
}

TEST_F(VelkApi, ProbeWriterLibrary) {
  TLibrary lib(KXC_VELK_LIBRARY);
  ASSERT_NE(lib.handle, nullptr) << dlerror();
  auto init = lib.Get<PFN_InitEnteteVelkForWrite>("InitEnteteVelkForWrite");
  auto save = lib.Get<PFN_SavePoints>("SavePoints");
  ASSERT_NE(init, nullptr);
  ASSERT_NE(save, nullptr);
  // The surface-file functions must not leak out of the probe library.
  EXPECT_EQ(lib.Get<void*>("kxLoadAPI"), nullptr);
  const std::string path = dir.Path("kxc.vlk");
  const int16_t points[4] = {1, -2, 3, -4};
  ASSERT_EQ(init(1, 4, 1, 0.5, 0.0, 2.0, 0, 0, path.c_str()), 1);
  ASSERT_EQ(save(points, "probe"), 1);
  TFile f;
  ASSERT_EQ(ReadGen1(path, f), 1);
  EXPECT_EQ(f.objects[0].points, (std::vector<int32_t>{1, -2, 3, -4}));
  EXPECT_EQ(f.objects[0].comment, "probe");
  // The points lie outside the range 0 to 0 given to init, yet none is counted as special.
  EXPECT_EQ(+f.objects[0].infos.nSpecialPoints, 0);
  // The step of 2.0 is scaled by a millionth, as in the direct test of the writer.
  EXPECT_FLOAT_EQ(f.objects[0].infos.fZStep, 2e-6f);
}

}  // namespace

// The 8-bit path functions name a file by the bytes given: two names that are no UTF-8 and differ
// stay two files, a Latin-1 name opens again, and a backslash is a byte of the name, not a folder.
TEST_F(VelkApi, EightBitPathsAreTheBytesGiven) {
  struct TName {
    std::string strName;
    int32_t nValue;
  };
  // E9 and E8 are each invalid as UTF-8 here, so a conversion that put one replacement character
  // for both would merge the first two files.
  const TName names[] = {{"a\xE9.vlk", 100}, {"a\xE8.vlk", 200}, {"l\xE0tin-\xFF\xFE.vlk", 300}, {"sub\\x.vlk", 400}};
  std::vector<std::string> expected;
  for (const TName& n : names) expected.push_back(n.strName);
  // Directory order is unspecified, so both lists are sorted before they are compared.
  std::sort(expected.begin(), expected.end());
  for (int32_t nGeneration : {1, 2}) {
    SCOPED_TRACE(nGeneration);
    // A new folder per generation keeps the names of the first round out of the second listing.
    TempDir folder;
    for (const TName& n : names) {
      // Each file is filled with its own value, so reading back 100 or 200 tells which file was
      // really opened.
      const int32_t points[4] = {n.nValue, n.nValue, n.nValue, n.nValue};
      ASSERT_EQ(kxSaveStudiable(folder.Path(n.strName).c_str(), nGeneration, 2, 2, 2, 1, 0, 2, 2, 1, 0, 2, 1, 0,
                                points, 0),
                1);
    }
    std::vector<std::string> listed = folder.List();
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, expected);
    for (const TName& n : names) {
      const std::string path = folder.Path(n.strName);
      EXPECT_EQ(kxGetFileFormat(path.c_str()), nGeneration);
      HVELKFILE h = nullptr;
      // For generation 2 it is enough that the name opens again; the points are compared only for
      // generation 1.
      if (nGeneration == 2) {
        ASSERT_EQ(kxOpenStudiable2(path.c_str(), 1, &h), 1);
        EXPECT_EQ(kxCloseStudiable2(h), 1);
        continue;
      }
      int32_t type = 0;
      uint16_t count = 0;
      ASSERT_EQ(kxOpenStudiable(path.c_str(), 1, &type, &count, &h), 1);
      int32_t back[4] = {};
      EXPECT_EQ(kxReadObjectPoints(h, 1, back), 1);
      EXPECT_EQ(back[0], n.nValue);
      EXPECT_EQ(kxCloseStudiable(h), 1);
    }
  }
  // The probe-point writer's path too.
  TempDir folder;
  CVelkProbeWriter writer;
  const int16_t points[2] = {1, 2};
  for (const TName& n : names) {
    // One writer serves all four names, so each init has to replace the path of the one before.
    // The 2 by 1 grid matches the two points.
    ASSERT_EQ(writer.InitEnteteVelkForWrite(2, 2, 1, 1.0, 99.0, 1.0, 0, 2, folder.Path(n.strName).c_str()), 1);
    ASSERT_EQ(writer.SavePoints(points, ""), 1);
  }
  std::vector<std::string> listed = folder.List();
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, expected);
}

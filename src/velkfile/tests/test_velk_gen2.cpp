// Generation-2 files: records by (id, index), both byte orders, the writer's close and safe saving.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <cstring>
#include <string>

#include "VelkGen2Builder.h"
#include "VelkTestUtil.h"

using namespace velktest;

namespace {

// Reads one record through the exported functions; empty on failure, with the status in *pStatus.
std::vector<uint8_t> ReadRecord(HVELKFILE h, int32_t id, int32_t index, int32_t* pStatus = nullptr) {
  // Asks for the size first, then reads header and payload into one buffer and returns the payload
  // alone. A record without payload also gives an empty vector, so callers that must tell this
  // from a failure need the status.
  int32_t size = 0;
  int32_t r = kxGetRecordSize2(h, id, index, &size);
  std::vector<uint8_t> buffer;
  if (r == 1) {
    buffer.assign(size_t(size), 0);
    // kxReadRecord2 takes its request from the start of the buffer it fills: id, size with the 12
    // header bytes, and index must be in place before the call.
    const TVelk2RecordHeader head{id, size, index};
    std::memcpy(buffer.data(), &head, sizeof head);
    r = kxReadRecord2(h, buffer.data());
    buffer.erase(buffer.begin(), buffer.begin() + 12);
  }
  if (pStatus != nullptr) *pStatus = r;
  return r == 1 ? buffer : std::vector<uint8_t>();
}

// Copies the bytes because fields can lie at odd offsets, such as 17 in an axis record, where a
// cast pointer would be misaligned. There is no range check, so callers test the payload size
// first where it matters.
template <class T>
T At(const std::vector<uint8_t>& b, size_t o) {
  T v;
  std::memcpy(&v, b.data() + o, sizeof v);
  return v;
}

int32_t OpenRead(const std::string& path, HVELKFILE* h) { return kxOpenStudiable2(path.c_str(), 1, h); }

int32_t Write(HVELKFILE h, int32_t id, int32_t index, const void* payload, size_t n) {
  // The size field covers the 12-byte header as well as the n bytes of payload.
  const TVelk2RecordHeader head{id, int32_t(n + 12), index};
  return kxWriteRecordData2(h, &head, payload);
}

// Writes the file record, id 1, with only the object type filled in, at offset 2. The object count
// isn't passed: the writer works it out at the close.
int32_t WriteFileRecord(HVELKFILE h, int16_t type) {
  uint8_t payload[10] = {};
  std::memcpy(payload + 2, &type, 2);
  return Write(h, 1, 0, payload, sizeof payload);
}

class VelkGen2 : public ::testing::Test {
 protected:
  TempDir dir;
};

TEST_F(VelkGen2, OneCallSaveOfASurface) {
  const std::string path = dir.Path("surface.vlk");
  const std::vector<int32_t> p = Ramp(12, 70000, -3);
  ASSERT_EQ(kxSaveStudiable(path.c_str(), 2, 2, 4, 2, 0.5f, 1.5f, 3, 3, 0.25f, -1.0f, 2, 0.001f, 0.0f, p.data(), 0), 1);
  EXPECT_EQ(kxGetFileFormat(path.c_str()), 2);
  const std::vector<uint8_t> raw = ReadBytes(path);
  EXPECT_EQ(Text(raw, 0, 12), "ARVELO QUINT");
  EXPECT_EQ(Get16(raw, 14), 1);
  EXPECT_EQ(Get16(raw, 16), 2);
  EXPECT_EQ(Get16(raw, 18), 2);
  EXPECT_EQ(Get32(raw, 20), -1);

  HVELKFILE h;
  ASSERT_EQ(OpenRead(path, &h), 1);
  const std::vector<uint8_t> file = ReadRecord(h, 1, 0);
  ASSERT_EQ(file.size(), 10u);
  // Record 1 is arranged differently from the start of the file: byte order, type and version are
  // at 0, 2 and 4 here, while in the file the version, at 16, comes before the type, at 18.
  EXPECT_EQ(At<int16_t>(file, 0), 0);
  EXPECT_EQ(At<int16_t>(file, 2), 2);
  EXPECT_EQ(At<int16_t>(file, 4), 2);
  const std::vector<uint8_t> cart = ReadRecord(h, 2, 0);
  ASSERT_EQ(cart.size(), 12u);
  // Bits per point, then columns and rows.
  EXPECT_EQ(At<int32_t>(cart, 0), 32);
  EXPECT_EQ(At<int32_t>(cart, 4), 4);
  EXPECT_EQ(At<int32_t>(cart, 8), 3);
  const std::vector<uint8_t> y = ReadRecord(h, 6, 0);
  // An axis record holds the name from offset 0, the unit at 17, the step at 21 and the offset at
  // 25.
  ASSERT_EQ(y.size(), 33u);
  EXPECT_STREQ(reinterpret_cast<const char*>(y.data()), "Y");
  EXPECT_EQ(At<int32_t>(y, 17), 3);
  EXPECT_FLOAT_EQ(At<float>(y, 21), 0.25f);
  EXPECT_FLOAT_EQ(At<float>(y, 25), -1.0f);
  const std::vector<uint8_t> date = ReadRecord(h, 13, 0);
  ASSERT_EQ(date.size(), 16u);
  // The date comes from the clock at the time of saving, so only plausible limits can be tested:
  // the year first, then the month.
  EXPECT_GT(At<int16_t>(date, 0), 1970);
  EXPECT_GE(At<int16_t>(date, 2), 1);
  EXPECT_LE(At<int16_t>(date, 2), 12);
  const std::vector<uint8_t> points = ReadRecord(h, 8, 0);
  ASSERT_EQ(points.size(), p.size() * 4);
  EXPECT_EQ(std::memcmp(points.data(), p.data(), points.size()), 0);
  EXPECT_EQ(kxCloseStudiable2(h), 1);

  // A profile has no Y axis; a disc names its axes rho and theta.
  ASSERT_EQ(kxSaveStudiable(path.c_str(), 2, 1, 12, 2, 1, 0, 1, 2, 1, 0, 2, 1, 0, p.data(), 0), 1);
  ASSERT_EQ(OpenRead(path, &h), 1);
  int32_t size = 0;
  // An absent record gives status 0.
  EXPECT_EQ(kxGetRecordSize2(h, 6, 0, &size), 0);
  EXPECT_EQ(kxCloseStudiable2(h), 1);
  ASSERT_EQ(kxSaveStudiable(path.c_str(), 2, 6, 4, 2, 1, 0, 3, 2, 1, 0, 2, 1, 0, p.data(), 0), 1);
  ASSERT_EQ(OpenRead(path, &h), 1);
  // The vector returned by ReadRecord is a temporary. It lives until the comparison is done, so
  // its data must not be kept in a pointer beyond this statement.
  EXPECT_STREQ(reinterpret_cast<const char*>(ReadRecord(h, 5, 0).data()), "Rh\xF4");
  EXPECT_STREQ(reinterpret_cast<const char*>(ReadRecord(h, 6, 0).data()), "Theta");
  EXPECT_EQ(kxCloseStudiable2(h), 1);
}

TEST_F(VelkGen2, NonMeasuredPointsKeepTheirMarker) {
  const std::string path = dir.Path("marked.vlk");
  // The measured minimum is -8, so -10 is the valid marker, and the points are stored unchanged.
  // In the refused data below the -9 lies only one above the marker.
  const std::vector<int32_t> p = {-10, -8, 5, -10};
  ASSERT_EQ(kxSaveStudiable(path.c_str(), 2, 2, 2, 2, 1, 0, 2, 2, 1, 0, 2, 1, 0, p.data(), 1), 1);
  HVELKFILE h;
  ASSERT_EQ(OpenRead(path, &h), 1);
  const std::vector<uint8_t> points = ReadRecord(h, 8, 0);
  ASSERT_EQ(points.size(), 16u);
  EXPECT_EQ(std::memcmp(points.data(), p.data(), 16), 0);
  EXPECT_EQ(kxCloseStudiable2(h), 1);

  // Marked data that break the convention are refused and the file stays as it was.
  const std::vector<uint8_t> before = ReadBytes(path);
  const std::vector<int32_t> bad = {-10, -9, 5, -10};
  EXPECT_EQ(kxSaveStudiable(path.c_str(), 2, 2, 2, 2, 1, 0, 2, 2, 1, 0, 2, 1, 0, bad.data(), 1), 0);
  EXPECT_EQ(ReadBytes(path), before);
}

TEST_F(VelkGen2, BigEndianTwinReadsTheSamePayloads) {
  const std::string le = dir.Path("le.vlk"), be = dir.Path("be.vlk");
  WriteBytes(le, TypicalGen2(false).Bytes());
  WriteBytes(be, TypicalGen2(true).Bytes());
  HVELKFILE hl, hb;
  ASSERT_EQ(OpenRead(le, &hl), 1);
  ASSERT_EQ(OpenRead(be, &hb), 1);
  // Record 1 is left out because its first field gives the byte order found on disk and so differs
  // between the twins; it is checked separately at the end.
  const std::pair<int32_t, int32_t> records[] = {{2, 0},  {5, 0},  {6, 0},   {7, 0},   {13, 0},
                                                 {8, 0},  {14, 0}, {15, 0},  {256, 0}, {512, 0}, {255, 0}};
  for (auto [id, index] : records) {
    int32_t rl = 0, rb = 0;
    const std::vector<uint8_t> a = ReadRecord(hl, id, index, &rl), b = ReadRecord(hb, id, index, &rb);
    // Both statuses are tested as well, since two failed reads would give two empty vectors that
    // compare equal.
    EXPECT_EQ(rl, 1) << id;
    EXPECT_EQ(rb, 1) << id;
    EXPECT_EQ(a, b) << "record " << id;
  }
  const std::vector<uint8_t> points = ReadRecord(hb, 8, 0);
  EXPECT_EQ(At<int32_t>(points, 12), 100000);
  EXPECT_FLOAT_EQ(At<float>(ReadRecord(hb, 5, 0), 21), 0.001f);
  // The third 16-bit unit of the text. Had its bytes not been swapped, it would read 0x2D4E.
  EXPECT_EQ(At<int16_t>(ReadRecord(hb, 15, 0), 4), 0x4E2D);
  EXPECT_EQ(At<int16_t>(ReadRecord(hb, 1, 0), 0), 257);  // the byte order as found on disk
  EXPECT_EQ(kxCloseStudiable2(hl), 1);
  EXPECT_EQ(kxCloseStudiable2(hb), 1);
}

TEST_F(VelkGen2, ReaderEdgeCases) {
  struct Case {
    const char* name;
    Gen2Builder builder;
    int32_t result;
  };
  // 18 bytes of payload and 12 of header give the size 30 named in the case; a proper date record
  // has 16 + 12 = 28.
  const std::string date30(18, '\0');
  std::vector<Case> cases;
  // A record is identified by id and index together. The same pair twice is a duplicate, while the
  // next case, with indexes 0 and 1, is valid.
  cases.push_back({"duplicate", Gen2Builder().Record(13, 0, {Bytes(std::string(16, '\0'))})
                                    .Record(13, 0, {Bytes(std::string(16, '\0'))}), VELK_E_DUPLICATE});
  cases.push_back({"two indexes", Gen2Builder().Record(13, 0, {Bytes(std::string(16, '\0'))})
                                      .Record(13, 1, {Bytes(std::string(16, '\0'))}), 1});
  cases.push_back({"date of size 30", Gen2Builder().Record(13, 0, {Bytes(date30)}), 0});
  // The start of the file already supplies record (1, 0), so one in the stream counts as its
  // duplicate.
  cases.push_back({"file record in the stream", Gen2Builder().Record(1, 0, {Bytes(std::string(10, '\0'))}),
                   VELK_E_DUPLICATE});
  // The raw bytes are 5 of the 12 that a record header needs.
  cases.push_back({"cut record header", Gen2Builder().Record(2, 0, {I32(32), I32(1), I32(1)}).Raw({8, 0, 0, 0, 12}),
                   VELK_E_FILE});
  cases.push_back({"size below the header", Gen2Builder().Record(14, 0, {}, 4), VELK_E_FILE});
  cases.push_back({"size zero", Gen2Builder().Record(14, 0, {}, 0), VELK_E_FILE});
  cases.push_back({"size beyond the end", Gen2Builder().Record(8, 0, {I32(1)}, 1 << 30), VELK_E_FILE});
  cases.push_back({"not generation 2", Gen2Builder(false, 2, 1, 1), VELK_E_NOT_GEN2});
  cases.push_back({"no objects", Gen2Builder(false, 2, 0), VELK_E_NOT_GEN2});
  cases.push_back({"object type 9", Gen2Builder(false, 9), VELK_E_OBJECT_TYPE});
  for (const Case& c : cases) {
    const std::string path = dir.Path("edge.vlk");
    WriteBytes(path, c.builder.Bytes());
    // Starts from a value that isn't null, so the check below proves that a failed open clears the
    // handle.
    HVELKFILE h = reinterpret_cast<HVELKFILE>(1);
    EXPECT_EQ(OpenRead(path, &h), c.result) << c.name;
    if (c.result == 1) {
      EXPECT_EQ(kxCloseStudiable2(h), 1);
    } else {
      EXPECT_EQ(h, nullptr) << c.name;
    }
  }

  // Reserved and unknown ids are skipped, the records after them read.
  const std::string path = dir.Path("skip.vlk");
  WriteBytes(path, Gen2Builder().Record(9, 0, {I32(1)}).Record(1000, 0, {I32(2), I32(3)})
                       .Record(14, 0, {Bytes("after")}).Bytes());
  HVELKFILE h;
  ASSERT_EQ(OpenRead(path, &h), 1);
  const std::vector<uint8_t> comment = ReadRecord(h, 14, 0);
  EXPECT_EQ(std::string(comment.begin(), comment.end()), "after");
  int32_t size;
  EXPECT_EQ(kxGetRecordSize2(h, 9, 0, &size), 0);
  // Size 20 is right for the two integers written under this id, so the refusal can only be due to
  // the id.
  TVelk2RecordHeader head{1000, 20, 0};
  uint8_t buffer[64];
  EXPECT_EQ(kxReadRecordData2(h, &head, buffer), VELK_E_NO_RECORD);
  // The record size in the caller's header bounds the copy.
  head = {14, 12 + 3, 0};
  EXPECT_EQ(kxReadRecordData2(h, &head, buffer), 0);
  EXPECT_EQ(kxWriteRecordData2(h, &head, buffer), VELK_E_NOT_AVAILABLE);  // wrong direction
  EXPECT_EQ(kxCloseStudiable2(h), 1);
}

TEST_F(VelkGen2, WriterRecordsAndClose) {
  const std::string path = dir.Path("series.vlk");
  HVELKFILE h;
  ASSERT_EQ(kxOpenStudiable2(path.c_str(), 2, &h), 1);
  ASSERT_EQ(WriteFileRecord(h, 4), 1);
  const int32_t cart[3] = {32, 3, 1};
  // Members of a series are numbered from 1; index 0 is left for records of the whole file, such
  // as the text below.
  for (int32_t index = 1; index <= 5; ++index) {
    const std::vector<int32_t> p = Ramp(3, index, -index);
    ASSERT_EQ(Write(h, 2, index, cart, sizeof cart), 1);
    ASSERT_EQ(Write(h, 8, index, p.data(), 12), 1);
  }
  const char16_t note[] = u"note";
  // Four UTF-16 units of 2 bytes each, without the terminator.
  ASSERT_EQ(Write(h, 15, 0, note, 8), 1);
  EXPECT_EQ(Write(h, 15, 0, note, 8), VELK_E_DUPLICATE);
  EXPECT_EQ(Write(h, 10, 0, note, 8), VELK_E_NOT_AVAILABLE);
  EXPECT_EQ(Write(h, 1000, 0, note, 8), VELK_E_UNKNOWN_RECORD);
  // Record 13 needs 16 bytes of payload and gets 8. Like the other refused writes here, it doesn't
  // stop the close from succeeding.
  EXPECT_EQ(Write(h, 13, 0, note, 8), 0);  // a fixed kind of the wrong size
  EXPECT_EQ(Write(h, 14, 0, nullptr, 8), VELK_E_NULL);
  int32_t size;
  EXPECT_EQ(kxGetRecordSize2(h, 8, 1, &size), VELK_E_WRITER);
  // The size 24 matches the 12 bytes written for this member, so only the direction of the handle
  // is wrong.
  TVelk2RecordHeader head{8, 24, 1};
  uint8_t buffer[32];
  EXPECT_EQ(kxReadRecordData2(h, &head, buffer), VELK_E_NOT_AVAILABLE);
  EXPECT_FALSE(std::filesystem::exists(path));  // nothing before the close
  ASSERT_EQ(kxCloseStudiable2(h), 1);

  const std::vector<uint8_t> raw = ReadBytes(path);
  // No call ever stated the number of objects: the writer found the 5 from the record indexes and
  // put it into the file header.
  EXPECT_EQ(Get16(raw, 14), 5);
  EXPECT_EQ(Get16(raw, 18), 4);
  ASSERT_EQ(OpenRead(path, &h), 1);
  for (int32_t index = 1; index <= 5; ++index) {
    const std::vector<uint8_t> p = ReadRecord(h, 8, index);
    const std::vector<int32_t> expected = Ramp(3, index, -index);
    ASSERT_EQ(p.size(), 12u);
    EXPECT_EQ(std::memcmp(p.data(), expected.data(), 12), 0);
    EXPECT_EQ(At<int32_t>(ReadRecord(h, 2, index), 4), 3);
  }
  const std::vector<uint8_t> text = ReadRecord(h, 15, 0);
  EXPECT_EQ(std::memcmp(text.data(), note, 8), 0);
  EXPECT_EQ(kxCloseStudiable2(h), 1);
}

TEST_F(VelkGen2, FailedClosesLeaveTheDestination) {
  const std::string path = dir.Path("keep.vlk");
  const std::vector<uint8_t> previous = {'k', 'e', 'e', 'p'};
  WriteBytes(path, previous);
  const int32_t cart[3] = {32, 1, 1};
  struct Case {
    const char* name;
    int16_t type;  // 0: no file record
    int32_t index;
    int32_t result;
  };
  // A single object must use index 0 and a series needs members from 1 upwards, so the same index
  // can be right or wrong depending on the type.
  const Case cases[] = {
      {"single studiable with index 1", 2, 1, VELK_E_INDEX},
      {"series without members", 4, 0, VELK_E_INDEX},
      {"negative index", 5, -1, VELK_E_INDEX},
      {"no file record", 0, 0, 0},
      {"object type 9", 9, 0, VELK_E_OBJECT_TYPE},
  };
  for (const Case& c : cases) {
    HVELKFILE h;
    ASSERT_EQ(kxOpenStudiable2(path.c_str(), 2, &h), 1);
    if (c.type != 0) {
      ASSERT_EQ(WriteFileRecord(h, c.type), 1);
    }
    // The write itself accepts each of these indexes, even -1. Index, type and file record are
    // judged only at the close, when all records are known.
    ASSERT_EQ(Write(h, 2, c.index, cart, sizeof cart), 1);
    EXPECT_EQ(kxCloseStudiable2(h), c.result) << c.name;
    EXPECT_EQ(ReadBytes(path), previous) << c.name;
  }
  HVELKFILE h;
  ASSERT_EQ(kxOpenStudiable2(path.c_str(), 2, &h), 1);
  ASSERT_EQ(WriteFileRecord(h, 2), 1);
  EXPECT_EQ(kxAbortOpsOnStudiable2(h), 1);
  EXPECT_EQ(ReadBytes(path), previous);
  EXPECT_EQ(dir.List(), std::vector<std::string>{"keep.vlk"});
}

TEST_F(VelkGen2, FailedStreamedWriteFailsTheClose) {
  const std::string path = dir.Path("full.vlk");
  const std::vector<uint8_t> previous = {'o', 'l', 'd'};
  WriteBytes(path, previous);
  HVELKFILE h;
  ASSERT_EQ(kxOpenStudiable2(path.c_str(), 2, &h), 1);
  ASSERT_EQ(WriteFileRecord(h, 2), 1);
  // 4096 * 64 points of 4 bytes make 1 MiB, far above the limit of 64 KiB set below, so the write
  // is sure to break off.
  const int32_t cart[3] = {32, 4096, 64};
  ASSERT_EQ(Write(h, 2, 0, cart, sizeof cart), 1);
  // A file-size limit stands in for a full disk: the points stop midway.
  const std::vector<int32_t> points(4096 * 64, 7);
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // By default SIGXFSZ ends the process. When it is ignored, the write beyond the limit fails with
  // an error that the library can report.
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit limited = saved;
  // Only the soft limit is lowered. The hard limit stays, so the old value can be restored without
  // special rights.
  limited.rlim_cur = 64 * 1024;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
  // The status is kept and checked only after limit and handler are back, because a failing check
  // in between could leave the rest of the test program running under the limit.
  const int32_t nWrite = Write(h, 8, 0, points.data(), points.size() * 4);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(nWrite, VELK_E_FILE);
  // The failed write stays on record: the close reports it again and doesn't replace the
  // destination with a partial file.
  EXPECT_EQ(kxCloseStudiable2(h), VELK_E_FILE);
  EXPECT_EQ(ReadBytes(path), previous);
  EXPECT_EQ(dir.List(), std::vector<std::string>{"full.vlk"});
}

}  // namespace

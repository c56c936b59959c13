// Generation-1 files: round trips, byte orders, repairs, the writer's sequence and safe saving.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <string>

#include "VelkTestFiles.h"

using namespace velktest;

namespace {

class VelkGen1 : public ::testing::Test {
 protected:
  TempDir dir;
};

TEST_F(VelkGen1, RoundTripsOfSingleObjects) {
  struct Case {
    const char* name;
    int32_t type;
    int32_t nx, ny;
    int32_t scale, shift;
    std::string comment;
    int bits;
    // Cases that leave out the last initializer get this text.
    std::string client = "client info";
  };
  // The client text fills its 128 bytes with no terminator when it is that long.
  std::string full(128, 'c');
  // Printable characters from '!' to 'z' that change with the position, so a shifted or shortened
  // copy doesn't compare equal. None is zero, so the text has no early end.
  for (size_t i = 0; i < full.size(); ++i) full[i] = static_cast<char>('!' + i % 90);
  // The cases cover both point widths and comments that are empty, plain or awkward. The explicit
  // length 18 keeps the zero byte inside the comment of surface16, which a plain literal would end
  // at. Its client text has 127 characters, the longest that still leaves room for a terminator,
  // against 128 for the full one.
  const Case cases[] = {
      {"profile16", 1, 50, 1, 3, -70, "", 16},
      {"profile32", 1, 50, 1, 10000, -20000, "a comment", 32, full},
      {"surface16", 2, 13, 7, -400, 32000, std::string("line 1\r\nline 2\0end", 18), 16, full.substr(0, 127)},
      {"surface32", 2, 13, 7, 90000, 5, "", 32, full},
      {"image", 3, 4, 4, 1, 0, "", 16},
      {"disc", 6, 8, 3, 1, 0, "disc", 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.Path(std::string(c.name) + ".vlk");
    TObject o = MakeObject(c.type, c.nx, c.ny, Ramp(size_t(c.nx) * size_t(c.ny), c.scale, c.shift), c.comment);
    // Clears what MakeObject left in the field, so that a shorter client text is followed by
    // zeros. With 128 characters the copy fills the field and no terminator remains.
    std::memset(o.infos.ClientInfo, 0, sizeof o.infos.ClientInfo);
    std::memcpy(o.infos.ClientInfo, c.client.data(), c.client.size());
    o.infos.fGaugeResolution = 0.125f;
    o.infos.nAcquisitionType = 3;
    o.infos.nInverted = 1;
    ASSERT_EQ(WriteGen1(path, c.type, {o}), 1);

    const std::vector<uint8_t> raw = ReadBytes(path);
    EXPECT_EQ(Get16(raw, 98), c.bits);
    // The file is the 512-byte header, the comment and the points, with no padding. For surface16
    // that is 512 + 18 + 13 * 7 * 16 / 8 = 712 bytes.
    EXPECT_EQ(raw.size(), 512 + c.comment.size() + size_t(c.nx * c.ny * c.bits / 8));
    EXPECT_EQ(kxGetFileFormat(path.c_str()), 1);

    TFile f;
    ASSERT_EQ(ReadGen1(path, f), 1);
    EXPECT_EQ(f.type, c.type);
    EXPECT_EQ(f.count, 1);
    ASSERT_EQ(f.objects.size(), 1u);
    const TObject& r = f.objects[0];
    EXPECT_EQ(r.points, o.points);
    EXPECT_EQ(r.comment, c.comment);
    EXPECT_STREQ(r.infos.strObjectName, "sample");
    EXPECT_STREQ(r.infos.strOperatorName, "operator");
    // strnlen stops at the end of the field. A string comparison as used for the names above would
    // run past it when all 128 bytes are text.
    EXPECT_EQ(std::string(r.infos.ClientInfo, strnlen(r.infos.ClientInfo, sizeof r.infos.ClientInfo)), c.client);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(raw.data()) + 338, c.client.size()), c.client);
    // The unary plus yields a temporary value, so the reference parameters of EXPECT_EQ bind to
    // that and not to the structure's field.
    EXPECT_EQ(+r.infos.nXCount, c.nx);
    EXPECT_EQ(+r.infos.nYCount, c.ny);
    EXPECT_EQ(+r.infos.nZMin, +o.infos.nZMin);
    EXPECT_EQ(+r.infos.nZMax, +o.infos.nZMax);
    EXPECT_FLOAT_EQ(r.infos.fXStep, 0.5f);
    EXPECT_FLOAT_EQ(r.infos.fZStep, 0.001f);
    EXPECT_EQ(+r.infos.nXUnitCode, 2);
    EXPECT_FLOAT_EQ(r.infos.fGaugeResolution, 0.125f);
    EXPECT_EQ(+r.infos.nAcquisitionType, 3);
    EXPECT_EQ(+r.infos.nInverted, 1);
    EXPECT_EQ(+r.infos.nYear, 2021);
  }
}

TEST_F(VelkGen1, SeriesOfProfilesAsOneObjectPerMember) {
  const std::string path = dir.Path("series.vlk");
  std::vector<TObject> members;
  // Only the middle member gets a comment, so the reader has to find objects of different lengths
  // one after the other.
  for (int k = 0; k < 3; ++k) members.push_back(MakeObject(1, 20, 1, Ramp(20, k + 1, -k), k == 1 ? "second" : ""));
  members[0].infos.fTSpacing = 0.5f;
  std::strcpy(members[0].infos.strTAxisName, "time");
  ASSERT_EQ(WriteGen1(path, 4, members), 1);

  const std::vector<uint8_t> raw = ReadBytes(path);
  EXPECT_EQ(Get16(raw, 14), 3);  // object 1 holds the file's count and type
  EXPECT_EQ(Get16(raw, 18), 4);
  // The second header starts at 512 + 40: the first member has no comment, and its 20 points take
  // 2 bytes each.
  EXPECT_EQ(Get16(raw, 512 + 40 + 14), 0);  // later objects: count 0, their own type
  EXPECT_EQ(Get16(raw, 512 + 40 + 18), 1);

  TFile f;
  ASSERT_EQ(ReadGen1(path, f), 1);
  EXPECT_EQ(f.type, 4);
  ASSERT_EQ(f.count, 3);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(f.objects[k].points, members[k].points) << k;
  EXPECT_EQ(f.objects[1].comment, "second");
  EXPECT_FLOAT_EQ(f.objects[0].infos.fTSpacing, 0.5f);
  EXPECT_STREQ(f.objects[0].infos.strTAxisName, "time");

  int32_t type;
  uint16_t count;
  HVELKFILE h;
  ASSERT_EQ(kxOpenStudiable(path.c_str(), 1, &type, &count, &h), 1);
  TVelkObjectInfos s;
  // The caller states the size of its structure before the call.
  s.nStructSize = 430;
  // Objects are numbered from 1, so with three of them both 4 and 0 are out of range. Neither
  // refusal spoils the handle, which still closes with 1.
  EXPECT_EQ(kxReadObjectInfos(h, 4, &s), VELK_E_OBJECT);
  EXPECT_EQ(kxReadObjectInfos(h, 0, &s), VELK_E_OBJECT);
  EXPECT_EQ(kxCloseStudiable(h), 1);
}

TEST_F(VelkGen1, BigEndianTwinReadsTheSameValues) {
  const std::string le = dir.Path("le.vlk"), be = dir.Path("be.vlk");
  TObject a = MakeObject(2, 5, 4, Ramp(20, -1000, 3000), "comment\r\n");  // 16 bits
  TObject b = MakeObject(2, 5, 4, Ramp(20, 100000, -7), "");              // 32 bits
  std::strcpy(a.infos.strObjectName, "caf\xE9");  // written as the byte 82
  std::strcpy(a.infos.ClientInfo, "one\rtwo");
  a.infos.fXOffset = -2.5f;
  ASSERT_EQ(WriteGen1(le, 5, {a, b}), 1);
  const std::vector<uint8_t> raw = ReadBytes(le);
  // The object name starts at byte 20, so its fourth character is byte 23. In the DOS code pages
  // 0x82 is the e with an acute accent, 0xE9 in the caller's text.
  EXPECT_EQ(uint8_t(raw[23]), 0x82);
  // The twin is made from the written bytes rather than by a second save, so any difference below
  // comes from how the reader treats the byte order.
  WriteBytes(be, Gen1ToBigEndian(raw));

  TFile fl, fb;
  ASSERT_EQ(ReadGen1(le, fl), 1);
  ASSERT_EQ(ReadGen1(be, fb), 1);
  EXPECT_EQ(fb.type, fl.type);
  ASSERT_EQ(fb.count, 2);
  for (int k = 0; k < 2; ++k) {
    const TVelkObjectInfos &x = fl.objects[k].infos, &y = fb.objects[k].infos;
    EXPECT_EQ(fb.objects[k].points, fl.objects[k].points);
    EXPECT_EQ(fb.objects[k].comment, fl.objects[k].comment);  // the comment is never converted
    EXPECT_EQ(+y.nXCount, +x.nXCount);
    EXPECT_EQ(+y.nZMin, +x.nZMin);
    EXPECT_EQ(+y.nZMax, +x.nZMax);
    // Exact equality is right for these floats: both readers start from the same bits, only in a
    // different byte order.
    EXPECT_EQ(+y.fXStep, +x.fXStep);
    EXPECT_EQ(+y.fXOffset, +x.fXOffset);
    EXPECT_EQ(+y.nYear, +x.nYear);
    EXPECT_EQ(+y.nXUnitCode, +x.nXUnitCode);
  }
  EXPECT_STREQ(fl.objects[0].infos.strObjectName, "caf\xE9");
  // The stored byte is 0x82 in both files. The Macintosh character set has a capital C with
  // cedilla there, 0xC7 in the caller's text, so the same byte reads differently in the two files.
  EXPECT_STREQ(fb.objects[0].infos.strObjectName, "caf\xC7");  // through the Macintosh table
  EXPECT_STREQ(fl.objects[0].infos.ClientInfo, "one\rtwo");
  // In a big-endian file a lone carriage return in the client text becomes a line feed. The
  // comment, checked in the loop above, keeps its "\r\n" in both.
  EXPECT_STREQ(fb.objects[0].infos.ClientInfo, "one\ntwo");
}

TEST_F(VelkGen1, HeadersAreRepairedOnReading) {
  const std::string path = dir.Path("repair.vlk");
  // One row makes this a profile: it is written as type 2 and must come back as type 1. The two
  // odd float values are reset to 0 by the reader, while the file stays readable.
  TObject o = MakeObject(2, 6, 1, Ramp(6), "");  // a surface of one row
  o.infos.fXOffset = 5e6f;
  o.infos.fAcquisitionLength = -3.0f;
  ASSERT_EQ(WriteGen1(path, 2, {o}), 1);
  TFile f;
  ASSERT_EQ(ReadGen1(path, f), 1);
  EXPECT_EQ(f.type, 1);
  EXPECT_EQ(+f.objects[0].infos.fXOffset, 0.0f);
  EXPECT_EQ(+f.objects[0].infos.fAcquisitionLength, 0.0f);

  // Three surfaces declared as a plain surface: a series, with the series axis defaults.
  std::vector<TObject> three(3, MakeObject(2, 3, 2, Ramp(6)));
  ASSERT_EQ(WriteGen1(path, 2, three), 1);
  std::vector<uint8_t> raw = ReadBytes(path);
  // Offset 486 lies in the first object's header. A zero there makes the name empty, and the
  // reader then supplies "T".
  raw[486] = 0;  // series-axis name starting with a zero byte
  WriteBytes(path, raw);
  ASSERT_EQ(ReadGen1(path, f), 1);
  EXPECT_EQ(f.type, 5);
  EXPECT_EQ(+f.objects[0].infos.fTSpacing, 1.0f);
  EXPECT_STREQ(f.objects[0].infos.strTAxisName, "T");

  // A header of 8 bits per point is refused.
  raw = ReadBytes(path);
  Put16(raw, 98, 8);
  WriteBytes(path, raw);
  EXPECT_EQ(ReadGen1(path, f), 0);
}

TEST_F(VelkGen1, WidthFollowsTheRangeAndNeverWraps) {
  const std::string path = dir.Path("bits.vlk");
  // Non-measured marker two below -32767 needs 32 bits; without the flag 16 are enough.
  std::vector<int32_t> p = {-32769, -32767, 100, -32769};
  ASSERT_EQ(WriteGen1(path, 1, {MakeObject(1, 4, 1, p, "", true)}), 1);
  EXPECT_EQ(Get16(ReadBytes(path), 98), 32);
  TFile f;
  ASSERT_EQ(ReadGen1(path, f), 1);
  EXPECT_EQ(f.objects[0].points, p);
  EXPECT_EQ(+f.objects[0].infos.nSpecialPoints, 1);

  ASSERT_EQ(WriteGen1(path, 1, {MakeObject(1, 3, 1, {-32767, 0, 100})}), 1);
  EXPECT_EQ(Get16(ReadBytes(path), 98), 16);

  // A header that claims a 16-bit range while the points exceed it: stored in 32 bits, not wrapped.
  TObject o = MakeObject(1, 3, 1, {0, 70000, -40000});
  // Replaces the range after MakeObject, so that the header contradicts the points. The writer has
  // to look at the points themselves.
  o.infos.nZMin = 0;
  o.infos.nZMax = 100;
  ASSERT_EQ(WriteGen1(path, 1, {o}), 1);
  EXPECT_EQ(Get16(ReadBytes(path), 98), 32);
  ASSERT_EQ(ReadGen1(path, f), 1);
  EXPECT_EQ(f.objects[0].points, (std::vector<int32_t>{0, 70000, -40000}));
  // ... and with a Z range that covers what was written.
  EXPECT_EQ(f.objects[0].infos.nZMin, -40000);
  EXPECT_EQ(f.objects[0].infos.nZMax, 70000);

  // Marked points follow a minimum that the samples lower: they stay two below it.
  o = MakeObject(1, 4, 1, {-2, 70000, -40000, 5});
  o.infos.nSpecialPoints = 1;
  o.infos.nZMin = 0;
  o.infos.nZMax = 100;
  ASSERT_EQ(WriteGen1(path, 1, {o}), 1);
  ASSERT_EQ(ReadGen1(path, f), 1);
  EXPECT_EQ(f.objects[0].infos.nZMin, -40000);
  EXPECT_EQ(f.objects[0].infos.nZMax, 70000);
  EXPECT_EQ(f.objects[0].points, (std::vector<int32_t>{-40002, 70000, -40000, 5}));
}

// Walks one handle through the required order: infos, then the comment if one was announced, then
// the points, object after object. Wrong calls are mixed in between, and the successful close at
// the end shows that a refused call neither advances nor damages the file.
TEST_F(VelkGen1, WriterEnforcesItsSequence) {
  const std::string path = dir.Path("seq.vlk");
  int32_t type = 4;
  uint16_t count = 2;
  HVELKFILE h;
  ASSERT_EQ(kxOpenStudiable(path.c_str(), 2, &type, &count, &h), 1);
  TObject o = MakeObject(1, 4, 1, {1, 2, 3, 4}, "abc");
  // Announces the comment. The writer then expects it before the points, and refuses a comment
  // where the size is 0, as for the second object below.
  o.infos.nCommentSize = 3;
  const char* comment = "abc";

  EXPECT_EQ(kxWriteObjectComment(h, 1, comment), VELK_E_OBJECT);  // no such object yet
  // Objects must be written in order, so the second can't come before the first.
  EXPECT_EQ(kxWriteObjectInfos(h, 2, &o.infos), VELK_E_SEQUENCE);
  ASSERT_EQ(kxWriteObjectInfos(h, 1, &o.infos), 1);
  EXPECT_EQ(kxWriteObjectPoints(h, 1, o.points.data()), 0);  // the comment comes first
  // The first object still lacks its comment and points, so the next one can't start yet.
  EXPECT_EQ(kxWriteObjectInfos(h, 2, &o.infos), VELK_E_NOT_READY);
  // A null comment is refused without using up the step: the valid call right after it succeeds.
  // The null points below behave the same way.
  EXPECT_EQ(kxWriteObjectComment(h, 1, nullptr), VELK_E_NULL_COMMENT);
  ASSERT_EQ(kxWriteObjectComment(h, 1, comment), 1);
  EXPECT_EQ(kxWriteObjectComment(h, 1, comment), VELK_E_NOT_AVAILABLE);
  EXPECT_EQ(kxWriteObjectPoints(h, 1, nullptr), 0);
  ASSERT_EQ(kxWriteObjectPoints(h, 1, o.points.data()), 1);
  EXPECT_EQ(kxWriteObjectPoints(h, 1, o.points.data()), 0);

  TObject second = MakeObject(1, 4, 1, {4, 3, 2, 1});
  ASSERT_EQ(kxWriteObjectInfos(h, 2, &second.infos), 1);
  EXPECT_EQ(kxWriteObjectComment(h, 2, comment), VELK_E_NO_COMMENT);
  // The writer doesn't go back: once the second object has begun, the first is closed to further
  // points.
  EXPECT_EQ(kxWriteObjectPoints(h, 1, o.points.data()), VELK_E_SEQUENCE);
  ASSERT_EQ(kxWriteObjectPoints(h, 2, second.points.data()), 1);
  EXPECT_EQ(kxReadObjectPoints(h, 1, o.points.data()), VELK_E_NOT_AVAILABLE);  // wrong direction
  ASSERT_EQ(kxCloseStudiable(h), 1);

  TFile f;
  ASSERT_EQ(ReadGen1(path, f), 1);
  EXPECT_EQ(f.objects[0].comment, "abc");
  EXPECT_EQ(f.objects[1].points, second.points);

  // A reader refuses every write.
  ASSERT_EQ(kxOpenStudiable(path.c_str(), 1, &type, &count, &h), 1);
  EXPECT_EQ(kxWriteObjectInfos(h, 1, &o.infos), VELK_E_NOT_AVAILABLE);
  EXPECT_EQ(kxWriteObjectPoints(h, 1, o.points.data()), VELK_E_NOT_AVAILABLE);
  EXPECT_EQ(kxCloseStudiable(h), 1);
}

TEST_F(VelkGen1, FailedSavesLeaveThePreviousFile) {
  const std::string path = dir.Path("keep.vlk");
  // Content that no save could produce, so any replacement shows. The mode 0640 set below differs
  // from the usual one for new files and is checked again after the complete save.
  const std::vector<uint8_t> previous = {'o', 'l', 'd'};
  WriteBytes(path, previous);
  ::chmod(path.c_str(), 0640);

  // Abort after part of the file.
  int32_t type = 2;
  uint16_t count = 1;
  HVELKFILE h;
  TObject o = MakeObject(2, 3, 3, Ramp(9));
  ASSERT_EQ(kxOpenStudiable(path.c_str(), 2, &type, &count, &h), 1);
  ASSERT_EQ(kxWriteObjectInfos(h, 1, &o.infos), 1);
  // Aborting ends the handle as closing does, so no close follows.
  EXPECT_EQ(kxAbortOpsOnStudiable(h), 1);
  EXPECT_EQ(ReadBytes(path), previous);

  // Close before all announced objects are complete: refused, nothing replaced.
  count = 2;
  ASSERT_EQ(kxOpenStudiable(path.c_str(), 2, &type, &count, &h), 1);
  ASSERT_EQ(kxWriteObjectInfos(h, 1, &o.infos), 1);
  ASSERT_EQ(kxWriteObjectPoints(h, 1, o.points.data()), 1);
  EXPECT_EQ(kxCloseStudiable(h), VELK_E_NOT_READY);
  EXPECT_EQ(ReadBytes(path), previous);
  // The same on a new path: nothing there before the close, nor after it refused.
  ASSERT_EQ(kxOpenStudiable(dir.Path("fresh.vlk").c_str(), 2, &type, &count, &h), 1);
  ASSERT_EQ(kxWriteObjectInfos(h, 1, &o.infos), 1);
  ASSERT_EQ(kxWriteObjectPoints(h, 1, o.points.data()), 1);
  EXPECT_NE(::access(dir.Path("fresh.vlk").c_str(), F_OK), 0);
  EXPECT_EQ(kxCloseStudiable(h), VELK_E_NOT_READY);
  EXPECT_NE(::access(dir.Path("fresh.vlk").c_str(), F_OK), 0);

  // An object type the writer refuses: no file is created at all.
  type = 7;
  EXPECT_EQ(kxOpenStudiable(dir.Path("none.vlk").c_str(), 2, &type, &count, &h), VELK_E_NOT_AVAILABLE);
  type = 9;
  EXPECT_EQ(kxOpenStudiable(dir.Path("none.vlk").c_str(), 2, &type, &count, &h), 0);
  EXPECT_EQ(kxSaveStudiable(dir.Path("none.vlk").c_str(), 1, 1, 3, 2, 1, 0, 1, 2, 1, 0, 2, 1, 0, nullptr, 0), 0);
  EXPECT_EQ(kxOpenStudiable(dir.Path("no/such/folder.vlk").c_str(), 2, &type, &count, &h), 0);

  // Temporary files never stay behind.
  const std::vector<std::string> names = dir.List();
  EXPECT_EQ(names, std::vector<std::string>{"keep.vlk"});

  // A complete save replaces the file and keeps its permissions.
  ASSERT_EQ(WriteGen1(path, 2, {o}), 1);
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  TFile f;
  ASSERT_EQ(ReadGen1(path, f), 1);
  EXPECT_EQ(f.objects[0].points, o.points);

  // A new file gets the permissions of any new file, not those of a private temporary file.
  const mode_t mask = ::umask(022);
  ::umask(mask);
  ASSERT_EQ(WriteGen1(dir.Path("new.vlk"), 2, {o}), 1);
  ASSERT_EQ(::stat(dir.Path("new.vlk").c_str(), &st), 0);
  // The umask can only be read by setting it, hence the pair of calls above, the second of which
  // restores the old value. With a mask of 022 the expected mode is 0666 less those bits, 0644.
  EXPECT_EQ(st.st_mode & 0777, 0666u & ~mask);
}

TEST_F(VelkGen1, OneCallSave) {
  const std::string path = dir.Path("save1.vlk");
  std::vector<int32_t> p = {-10, -8, 5, -10, 7, 9};
  // After the path, the generation and the object type come count, unit, step and offset for X,
  // the same four for Y, then unit, step and offset for Z. The last argument says that the data
  // contain non-measured points.
  ASSERT_EQ(kxSaveStudiable(path.c_str(), 1, 2, 3, 2, 0.5f, 1.0f, 2, 2, 0.25f, 0.0f, 2, 0.001f, 0.0f, p.data(), 1), 1);
  TFile f;
  ASSERT_EQ(ReadGen1(path, f), 1);
  EXPECT_EQ(f.type, 2);
  EXPECT_EQ(f.objects[0].points, p);
  // The minimum counts measured points only: -8, not the marker -10, which lies two below it.
  EXPECT_EQ(+f.objects[0].infos.nZMin, -8);
  EXPECT_EQ(+f.objects[0].infos.nSpecialPoints, 1);
  EXPECT_STREQ(f.objects[0].infos.strYAxisName, "Y");
  EXPECT_FLOAT_EQ(f.objects[0].infos.fXOffset, 1.0f);

  // Data that break the marker convention: refused, the earlier file stays.
  std::vector<int32_t> bad = {-10, -9, 5};
  EXPECT_EQ(kxSaveStudiable(path.c_str(), 1, 1, 3, 2, 0.5f, 0, 1, 2, 1, 0, 2, 1, 0, bad.data(), 1), 0);
  ASSERT_EQ(ReadGen1(path, f), 1);
  EXPECT_EQ(f.objects[0].points, p);
}

}  // namespace

// Damaged and hostile files: every one gives a status code, never a crash, a hang or a huge
// allocation (the sanitizer build runs these too).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>

#include "VelkGen2Builder.h"
#include "VelkTestFiles.h"

using namespace velktest;

namespace {

// Opens a generation-1 file and, when it opens, reads every part of every object.
int32_t ReadAllGen1(const std::string& path) {
  TFile f;
  return ReadGen1(path, f);
}

// Opens a generation-2 file and, when it opens, reads the records of the typical file.
int32_t ReadAllGen2(const std::string& path) {
  HVELKFILE h = nullptr;
  const int32_t r = kxOpenStudiable2(path.c_str(), 1, &h);
  if (r != 1) return r;
  // An id the file does not hold is skipped, so a file cut between two records, or one that lost a
  // record to damage, can still end in status 1. A record whose size is reported, however, must
  // also be readable.
  for (int32_t id : {1, 2, 5, 6, 7, 8, 13, 14, 15, 255, 256, 512}) {
    int32_t size = 0;
    if (kxGetRecordSize2(h, id, 0, &size) != 1) continue;
    // The reported size counts the 12-byte record header, which kxReadRecordData2 takes
    // separately, so the payload needs size - 12 bytes. The extra byte keeps the buffer non-empty
    // for a record without payload. A reported size below 12 would wrap around here into a huge
    // allocation.
    std::vector<uint8_t> data(size_t(size) - 12 + 1);
    TVelk2RecordHeader head{id, size, 0};
    EXPECT_EQ(kxReadRecordData2(h, &head, data.data()), 1);
  }
  return kxCloseStudiable2(h);
}

// Two 4 by 3 surfaces, chosen to differ in width and comment: the first is stored in 16 bits with
// a 13-byte comment, the second in 32 bits with none. The offsets used by the damage tests depend
// on exactly this layout.
std::vector<uint8_t> ValidGen1(const TempDir& dir) {
  const std::string path = dir.Path("valid.vlk");
  TObject a = MakeObject(2, 4, 3, Ramp(12, 3, -5), "first comment");
  TObject b = MakeObject(2, 4, 3, Ramp(12, 50000, 1), "");
  EXPECT_EQ(WriteGen1(path, 5, {a, b}), 1);
  return ReadBytes(path);
}

// Every test goes through Damaged(), which removes the previous file, moves path to the next name
// and writes the bytes there. The returned reference is to path itself, so it changes with the
// next call.
class VelkDamaged : public ::testing::Test {
 protected:
  // Each damaged file gets a new name: truncating a file in place can cost a disk flush.
  const std::string& Damaged(const std::vector<uint8_t>& bytes) {
    std::filesystem::remove(path);
    path = dir.Path("damaged-" + std::to_string(++serial));
    WriteBytes(path, bytes);
    return path;
  }
  // Must stay declared before path, whose initializer calls dir.Path(): members are initialized in
  // the order of their declaration.
  TempDir dir;
  std::string path = dir.Path("damaged");
  int serial = 0;
};

TEST_F(VelkDamaged, Gen1TruncatedAnywhere) {
  const std::vector<uint8_t> valid = ValidGen1(dir);
  // Header, comment and 12 points of 2 bytes, then header and 12 points of 4 bytes. If the
  // writer's layout changes, the test stops here instead of failing later with misleading offsets.
  ASSERT_EQ(valid.size(), size_t(512 + 13 + 24 + 512 + 48));
  for (size_t n = 0; n < valid.size(); ++n) {
    Damaged(std::vector<uint8_t>(valid.begin(), valid.begin() + long(n)));
    ASSERT_EQ(ReadAllGen1(path), VELK_E_FILE) << "cut at " << n;
  }
  // The same bytes uncut must open, which shows that the refusals above came from the cut alone.
  Damaged(valid);
  EXPECT_EQ(ReadAllGen1(path), 1);
}

TEST_F(VelkDamaged, Gen1FieldsOutOfRange) {
  const std::vector<uint8_t> valid = ValidGen1(dir);
  // Start of the second object's header: 512 header bytes, 13 of comment and 24 of points, so 549.
  // Field offsets for that object are added to it.
  const size_t second = 512 + 13 + 24;
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> damage;
    int32_t result;
  };
  // Status 0 is expected where a field is invalid or contradicts another, VELK_E_FILE where the
  // header is consistent but the file is too short for it. For instance 65536 * 65536 is 2^32,
  // which wraps to the stored count 0 in 32-bit arithmetic, so the product must be formed in a
  // wider type. 46340 * 46340 is 2147395600, which still fits 32 bits, so only the file length can
  // refuse it. Sixteen points in the last object need 64 bytes where 48 are left. The last case is
  // repaired, not refused.
  const Case cases[] = {
      {"wrong magic", [](auto& b) { b[3] = 'X'; }, 0},
      {"generation 2 header", [](auto& b) { Put16(b, 16, 2); }, 0},
      {"byte order mark 1", [](auto& b) { Put16(b, 12, 1); }, 0},
      {"byte order mark 256", [](auto& b) { Put16(b, 12, 256); }, 0},
      {"object type 9", [](auto& b) { Put16(b, 18, 9); }, 0},
      {"8 bits per point", [](auto& b) { Put16(b, 98, 8); }, 0},
      {"no objects", [](auto& b) { Put16(b, 14, 0); }, 0},
      {"negative object count", [](auto& b) { Put16(b, 14, -3); }, 0},
      {"32767 objects", [](auto& b) { Put16(b, 14, 32767); }, VELK_E_FILE},
      {"point count not nx*ny", [](auto& b) { Put32(b, 116, 13); }, 0},
      {"zero columns", [](auto& b) { Put32(b, 108, 0); Put32(b, 116, 0); }, 0},
      {"negative rows", [](auto& b) { Put32(b, 112, -3); Put32(b, 116, -12); }, 0},
      {"counts overflowing 32 bits", [](auto& b) { Put32(b, 108, 65536); Put32(b, 112, 65536); Put32(b, 116, 0); }, 0},
      {"absurd point count", [](auto& b) { Put32(b, 108, 46340); Put32(b, 112, 46340); Put32(b, 116, 2147395600); },
       VELK_E_FILE},
      {"negative comment size", [](auto& b) { Put16(b, 334, -1); }, 0},
      {"comment beyond the file", [](auto& b) { Put16(b, 334, 32767); }, VELK_E_FILE},
      {"negative private size", [](auto& b) { Put16(b, 336, -100); }, 0},
      {"private zone beyond the file", [](auto& b) { Put16(b, 336, 30000); }, VELK_E_FILE},
      {"negative X step", [](auto& b) { PutF(b, 120, -1.0f); }, 0},
      {"NaN Z step", [](auto& b) { PutF(b, 128, NAN); }, 0},
      {"infinite X step", [](auto& b) { PutF(b, 120, INFINITY); }, 0},
      {"zero X ratio", [](auto& b) { PutF(b, 276, 0.0f); }, 0},
      {"NaN Y ratio", [](auto& b) { PutF(b, 280, NAN); }, 0},
      {"NaN offset", [](auto& b) { PutF(b, 466, NAN); }, 0},
      {"NaN series spacing", [](auto& b) { PutF(b, 478, NAN); }, 0},
      {"step overflowing its unit", [](auto& b) { PutF(b, 276, 1e-45f); }, 0},
      {"second object: step overflowing its unit", [second](auto& b) { PutF(b, second + 284, 1e-45f); }, 0},
      {"second object: wrong magic", [second](auto& b) { b[second] = 'x'; }, 0},
      {"second object: 24 bits", [second](auto& b) { Put16(b, second + 98, 24); }, 0},
      {"second object: more points", [second](auto& b) { Put32(b, second + 112, 4); Put32(b, second + 116, 16); },
       VELK_E_FILE},
      {"second object: NaN step", [second](auto& b) { PutF(b, second + 124, NAN); }, 0},
      {"infinite offset is cleared", [](auto& b) { PutF(b, 466, INFINITY); }, 1},
  };
  for (const Case& c : cases) {
    // Each case damages a fresh copy, so cases don't add up and their order doesn't matter.
    std::vector<uint8_t> bytes = valid;
    c.damage(bytes);
    Damaged(bytes);
    EXPECT_EQ(ReadAllGen1(path), c.result) << c.name;
  }
}

// Checks that the open call itself refuses such a file, which ReadAllGen1 can't show because it
// returns one status for opening and reading together. No handle is closed, since none is
// expected.
TEST_F(VelkDamaged, Gen1StepOverflowRefusedAtOpen) {
  std::vector<uint8_t> bytes = ValidGen1(dir);
  PutF(bytes, 280, 1e-45f);  // Y ratio: the step in the caller's unit is infinite
  Damaged(bytes);
  int32_t type = 0;
  uint16_t count = 0;
  HVELKFILE h = nullptr;
  EXPECT_EQ(kxOpenStudiable(path.c_str(), 1, &type, &count, &h), 0);
}

TEST_F(VelkDamaged, Gen2TruncatedAnywhere) {
  const Gen2Builder builder = TypicalGen2(false);
  const std::vector<uint8_t>& valid = builder.Bytes();
  const std::vector<size_t> ends = builder.Boundaries();
  // The loop includes the full length, which therefore has to be among the builder's boundaries.
  for (size_t n = 0; n <= valid.size(); ++n) {
    Damaged(std::vector<uint8_t>(valid.begin(), valid.begin() + long(n)));
    int32_t expected = VELK_E_FILE;
    // The first 18 bytes hold the magic, the byte order mark, the object count and the version;
    // with fewer the file can't be recognized as generation 2. From there on, a cut exactly
    // between two records leaves a shorter but valid file, and any other cut is a file error.
    if (n < 18) expected = VELK_E_NOT_GEN2;
    else if (std::find(ends.begin(), ends.end(), n) != ends.end()) expected = 1;
    ASSERT_EQ(ReadAllGen2(path), expected) << "cut at " << n;
  }
}

TEST_F(VelkDamaged, Gen2RecordFramesOutOfRange) {
  struct Case {
    const char* name;
    Gen2Builder builder;
    int32_t result;
  };
  std::vector<Case> cases;
  // The last argument of Record() replaces the size field written to the file. The smallest valid
  // size is 12, the record header alone, so 11 is the nearest wrong value. A reader that
  // subtracted 12 from it without a check would get a negative payload length.
  cases.push_back({"negative record size", Gen2Builder().Record(8, 0, {I32(1)}, -12), VELK_E_FILE});
  cases.push_back({"record size 11", Gen2Builder().Record(14, 0, {}, 11), VELK_E_FILE});
  cases.push_back({"absurd record size", Gen2Builder().Record(8, 0, {I32(1)}, 0x7FFFFFFF), VELK_E_FILE});
  for (Case& c : cases) {
    Damaged(c.builder.Bytes());
    EXPECT_EQ(ReadAllGen2(path), c.result) << c.name;
  }
  std::vector<uint8_t> bytes = Gen2Builder().Bytes();
  // The marks used in valid files are 0 for little-endian and 257 for big-endian; 1 is neither, so
  // the file belongs to no known format.
  Put16(bytes, 12, 1);
  Damaged(bytes);
  EXPECT_EQ(ReadAllGen2(path), VELK_E_NOT_GEN2);
  EXPECT_EQ(kxGetFileFormat(path.c_str()), 0);
  // A big-endian mark with little-endian numbers: the object count reads as 256, the version as
  // 512: not a surface file.
  bytes = Gen2Builder().Bytes();
  Put16(bytes, 12, 257);
  Damaged(bytes);
  EXPECT_EQ(ReadAllGen2(path), VELK_E_NOT_GEN2);
}

// Seeded random corruption of valid files of both generations: any status is fine, a crash or a
// sanitizer report is not.
TEST_F(VelkDamaged, RandomCorruptionNeverCrashes) {
  // The seed is fixed and the output of std::mt19937 is defined by the standard, so a failing
  // round comes back in every run.
  std::mt19937 random(20240611);
  const std::vector<uint8_t> gen1 = ValidGen1(dir);
  const std::vector<uint8_t> gen2 = TypicalGen2(false).Bytes();
  const std::vector<uint8_t> gen2be = TypicalGen2(true).Bytes();
  for (const std::vector<uint8_t>* valid : {&gen1, &gen2, &gen2be}) {
    for (int round = 0; round < 300; ++round) {
      std::vector<uint8_t> bytes = *valid;
      const int flips = 1 + int(random() % 8);
      // Since C++17 the right side of an assignment is evaluated first, so the new byte is drawn
      // before the position. Changing the order or number of draws changes all later files of the
      // sequence.
      for (int i = 0; i < flips; ++i) bytes[random() % bytes.size()] = uint8_t(random());
      // About a quarter of the files are also shortened, to anything from no bytes to one less
      // than the full length.
      if (random() % 4 == 0) bytes.resize(random() % bytes.size());
      Damaged(bytes);
      const int32_t r = valid == &gen1 ? ReadAllGen1(path) : ReadAllGen2(path);
      // Success is 1 and every other status has to lie below it, so this accepts each refusal and
      // still catches a status that makes no sense.
      EXPECT_LE(r, 1);
    }
  }
}

}  // namespace

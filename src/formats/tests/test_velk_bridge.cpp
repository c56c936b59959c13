// The own surface files through the bridge: every studiable kind saved and read back, measurement
// parameters in the comment, and the check of a raw object header.
#include <gtest/gtest.h>

#include <climits>

#include "BinaryMatrix.h"
#include "DiscMatrix.h"
#include "File.h"
#include "FormatsTestHelpers.h"
#include "KXMatrix16Series.h"
#include "MeasurementParameter.h"
#include "VelkBridge.h"
#include "WideVelkHeader.h"

using namespace ftest;

namespace {

// Saves surfaces built in memory with SaveVelkObject, loads them back through LoadAs and compares
// the two sides in physical heights, labels or units. Where a saved file could not show the rule,
// the bytes are made by hand: RawHeader lays out the fields of a THeader, and the last test
// patches the minimum inside a saved file. Refusals are checked on both sides, since some objects
// must fail to save and some headers must fail the check. Every file lives in the fixture's
// temporary folder under a name the test picks.
class VelkBridgeTest : public TempFolderTest {};

// Gives the caller ownership of the loaded object, or null both when the load fails and when the
// object is of another kind. An ASSERT_TRUE on the result therefore also checks the kind. An
// object of the wrong kind is deleted here, as nobody else holds it.
template <class T>
std::unique_ptr<T> LoadAs(const CString& path, BOOL bSilent = TRUE) {
  CKXObject* p = LoadVelkFile(path, bSilent, TRUE, FALSE);
  T* t = dynamic_cast<T*>(p);
  if (t == nullptr) delete p;
  return std::unique_ptr<T>(t);
}

// A raw first-generation header: little-endian unless big.
struct THeader {
  // The defaults form a header that passes, with 10 * 5 = 50 points, so a case has to name only
  // what it breaks. A replacement code must keep the 12 characters, or every later field shifts.
  std::string code = "ARVELO QUINT";
  // The total is a field of its own, not computed from nx and ny, so that a header can contradict
  // itself.
  int version = 1, nx = 10, ny = 5, nxy = 50;
  float xStep = 1, yStep = 1, zStep = 1;
  int comment = 0;
  float offsets[3] = {0, 0, 0};
  bool big = false;
};

// Fields are appended in file order without offsets, so a changed width moves everything behind
// it. The widths before i32(0) add up to 12 + 8 + 60 + 2 + 8 + 4 + 4 + 2 = 100, which puts the Z
// minimum at byte 100, where the last test patches it.
Bytes RawHeader(const THeader& f) {
  B b;
  b.big = f.big;
  // 257 is 0x0101, two equal bytes, so the byte order mark reads the same before the reader knows
  // which order applies.
  b.str(f.code).i16(f.big ? 257 : 0).i16(1).i16(f.version).i16(2).str(std::string(30, ' ')).str(std::string(30, ' '));
  b.zeros(2).i16(0).i16(0).i16(0).i16(0).f32(0).zeros(4).i16(16).i32(0).i32(100);
  b.i32(f.nx).i32(f.ny).i32(f.nxy).f32(f.xStep).f32(f.yStep).f32(f.zStep);
  // Nine texts of 16 bytes each: "um" gets 14 spaces. A text longer than 16 would make the
  // unsigned subtraction wrap.
  for (const char* t : {"X", "Y", "Z", "um", "um", "nm", "mm", "mm", "um"}) b.str(t).str(std::string(16 - strlen(t), ' '));
  b.f32(1000).f32(1000).f32(1000).zeros(2).i16(0).i16(0).zeros(12);
  for (int k = 0; k < 6; ++k) b.i16(0);
  b.zeros(2).f32(0).zeros(10).i16(f.comment).i16(0).zeros(128);
  b.f32(f.offsets[0]).f32(f.offsets[1]).f32(f.offsets[2]);
  // The fields end at byte 478 and the padding brings the header to its full 512 bytes.
  return b.pad(512).v;
}

}  // namespace

TEST_F(VelkBridgeTest, SeriesKeepTheirMembersAxisAndEachMembersNonMeasuredPoints) {
  auto series = std::make_unique<CKXMatrix16Series>(3);
  for (int k = 0; k < 3; ++k) {
    // Each member has its own base height, 200, 400 or 600, so members read back in the wrong
    // order would show. Only point 7 of the middle one is non-measured.
    auto m = MakeSurface(30, 1, 200 * (k + 1), [k](int i, int) { return k == 1 && i == 7; });
    m->SetComment(k == 0 ? u"first" : u"");
    series->SetMember(k, m.release());
  }
  series->m_strSeriesAxisName = u"mm";
  series->m_strSeriesStepUnit = u"mm";
  series->m_strSeriesLengthUnit = u"mm";
  series->m_dSeriesStep = 0.25;
  series->m_dSeriesOffset = 2.0;
  series->m_dSeriesRatio = 1.0;
  series->UpdateReferenceMember();
  ASSERT_EQ(series->GetStudiableType(), STUDIABLE_PROFILE_SERIES);
  // The caller's series is unchanged: the non-measured sample is not overwritten by the marker.
  const LONG kept = series->GetMember(1)->At(7, 0);
  ASSERT_TRUE(SaveVelkObject(PathOf("s.vlk"), series.get()));
  EXPECT_EQ(series->GetMember(1)->At(7, 0), kept);

  auto back = LoadAs<CKXMatrix16Series>(PathOf("s.vlk"));
  ASSERT_TRUE(back);
  ASSERT_EQ(back->GetMemberArraySize(), 3);
  // Name and unit were both set to the same text, so they must still agree after loading.
  EXPECT_EQ(back->m_strSeriesAxisName, back->m_strSeriesStepUnit);
  EXPECT_NEAR(back->m_dSeriesStep, 0.25, 1e-7);
  EXPECT_NEAR(back->m_dSeriesOffset, 2.0, 1e-7);
  // Only member 0 was given a comment, and the loaded series reports it as its own.
  EXPECT_EQ(back->GetComment(), CString(u"first"));
  for (int k = 0; k < 3; ++k) {
    const CKXMatrix16* a = series->GetMember(k);
    const CKXMatrix16* b = back->GetMember(k);
    ASSERT_TRUE(b);
    for (int i = 0; i < 30; ++i) {
      EXPECT_EQ(IsMeasured(*b, i, 0), IsMeasured(*a, i, 0)) << k << " " << i;
      if (IsMeasured(*a, i, 0)) {
        // Compared in millimetres, not as raw samples, so the loaded member may use another step
        // or offset. The tolerance of 1e-9 mm is one picometre.
        EXPECT_NEAR(HeightMmAt(*b, i, 0), HeightMmAt(*a, i, 0), 1e-9) << k << " " << i;
      }
    }
  }
  // A series with an empty slot is not written.
  series->SetMember(2, nullptr);
  EXPECT_FALSE(SaveVelkObject(PathOf("gap.vlk"), series.get()));
}

TEST_F(VelkBridgeTest, BinaryImagesAndDiscsComeBackAsTheirKind) {
  CBinaryMatrix binary(4, 3);
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 4; ++i) binary.At(i, j) = (i + j) % 3;  // labels 0, 1, 2
  binary.RecomputeZRange();
  ASSERT_TRUE(SaveVelkObject(PathOf("b.vlk"), &binary));
  EXPECT_EQ(binary.At(2, 0), 2);  // the caller's labels stay
  auto b = LoadAs<CBinaryMatrix>(PathOf("b.vlk"));
  ASSERT_TRUE(b);
  // What comes back is the binarized image, not labels 0, 1 and 2. The expectation is binarized on
  // a copy because the original keeps its labels.
  CBinaryMatrix expected(binary);
  expected.Binarize();
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 4; ++i) EXPECT_EQ(b->At(i, j), expected.At(i, j)) << i << " " << j;

  CDiscMatrix disc(6, 8);
  disc.SetStepUnit(1, u"µm");
  disc.SetLengthUnit(1, u"mm");
  disc.SetUnitRatio(1, 1000);
  disc.SetStepUnit(2, u"°");
  disc.SetLengthUnit(2, u"°");
  disc.SetUnitRatio(2, 1);
  // 8 rows of 45 degrees make one full turn of 360.
  disc.SetStep(2, 45);
  for (int j = 0; j < 8; ++j)
    for (int i = 0; i < 6; ++i) disc.At(i, j) = i * 10 + j;
  disc.RecomputeZRange();
  ASSERT_EQ(disc.GetStudiableType(), STUDIABLE_DISC);
  ASSERT_TRUE(SaveVelkObject(PathOf("d.vlk"), &disc));
  auto d = LoadAs<CDiscMatrix>(PathOf("d.vlk"));
  ASSERT_TRUE(d);
  EXPECT_EQ(d->GetStudiableType(), STUDIABLE_DISC);
  // The tens digit holds i and the units digit holds j, so swapped axes would change the result.
  // Taking a difference, 57 - 0, leaves out any constant shift of the heights.
  EXPECT_EQ(d->At(5, 7) - d->At(0, 0), 57);
  // A disc whose Y is no angle cannot be read as one.
  CDiscMatrix flat(disc);
  flat.SetStepUnit(2, u"µm");
  flat.SetLengthUnit(2, u"mm");
  flat.SetUnitRatio(2, 1000);
  // With a length on Y the object is still a CDiscMatrix but of another studiable type, and the
  // refusal already comes at saving.
  ASSERT_EQ(flat.GetStudiableType(), STUDIABLE_DISC_2);
  EXPECT_FALSE(SaveVelkObject(PathOf("f.vlk"), &flat));
}

TEST_F(VelkBridgeTest, ParameterLinesOfTheCommentBecomeParametersOnANonSilentLoad) {
  auto m = MakeSurface(5, 4);
  m->SetComment(u"operator note");
  auto* list = new CMeasurementParameterList;
  list->AddTail(ParseMeasurementParameter(u"INSTRUMENT_NAME = Gauge 7"));
  m->SetMeasurementParameters(list);
  ASSERT_TRUE(SaveVelkObject(PathOf("p.vlk"), m.get()));
  auto silent = LoadAs<CKXMatrix16>(PathOf("p.vlk"), TRUE);
  ASSERT_TRUE(silent);
  // The writer puts the parameters behind the note, one per line with a closing newline, and a
  // silent load leaves that text as it is.
  EXPECT_EQ(silent->GetComment(), CString(u"operator note\nINSTRUMENT_NAME = Gauge 7\n"));
  auto loud = LoadAs<CKXMatrix16>(PathOf("p.vlk"), FALSE);
  ASSERT_TRUE(loud);
  ASSERT_TRUE(loud->GetMeasurementParameters());
  ASSERT_EQ(loud->GetMeasurementParameters()->GetCount(), 1);
  EXPECT_EQ(loud->GetMeasurementParameters()->GetItemAt(0)->strValue, CString(u"Gauge 7"));
  // The line is moved into the parameter list, not copied: Find gives -1 once it is gone from the
  // comment.
  EXPECT_EQ(loud->GetComment().Find(u"INSTRUMENT_NAME"), -1);
}

TEST_F(VelkBridgeTest, HeaderCheckFailsRepairsAndReadsBothByteOrders) {
  // Totals are kept in step with the counts, as in 4000001 * 5 = 20000005, so that each refusal
  // has a single cause. A zero Y step is refused only where there is a second profile to space.
  const struct {
    const char* name;
    THeader f;
    bool bPasses;
  } cases[] = {{"good", {}, true},
               {"big-endian", {.big = true}, true},
               {"other code", {.code = "ARVELO QUIN_"}, false},
               {"version 2", {.version = 2}, false},
               {"one point per profile", {.nx = 1, .nxy = 5}, false},
               {"4000001 points", {.nx = 4000001, .nxy = 20000005}, false},
               {"no profile", {.ny = 0, .nxy = 0}, false},
               {"one profile, no Y step", {.ny = 1, .nxy = 10, .yStep = 0}, true},
               {"two profiles, no Y step", {.ny = 2, .nxy = 20, .yStep = 0}, false},
               {"NaN X step", {.xStep = std::nanf("")}, false},
               {"zero Z step", {.zStep = 0}, false},
               {"negative comment", {.comment = -1}, false},
               {"wrong total", {.nxy = 7}, true},
               {"far offsets", {.offsets = {2e6f, 0, -1}}, true}};
  for (const auto& c : cases) {
    VelkObjectHeader h{};
    CFile file;
    EXPECT_EQ(CheckAndRepairVelkHeader(Write("h.tmp", RawHeader(c.f)), &h, file, TRUE) == TRUE, c.bPasses) << c.name;
    // The caller's file object must be closed again on success as well as on failure.
    EXPECT_FALSE(file.IsOpen()) << c.name;
    if (!c.bPasses) continue;
    // This is the repair: the case with total 7 must come out as 10 * 5 = 50.
    EXPECT_EQ(h.nXYCount, h.nXCount * h.nYCount) << c.name;
    EXPECT_EQ(h.nXCount, c.f.nx) << c.name;
    EXPECT_EQ(h.strXStepUnit[0], u'u') << c.name;
    // One far offset resets the others too: with X at 2e6, the Z offset of -1 must also read 0.
    // The 1e6 here only tells that case from the rest.
    EXPECT_EQ(h.fXOffset, c.f.offsets[0] > 1e6f ? 0.0f : c.f.offsets[0]) << c.name;
    EXPECT_EQ(h.fZOffset, c.f.offsets[0] > 1e6f ? 0.0f : c.f.offsets[2]) << c.name;
  }
  Bytes cut = RawHeader({});
  // One byte short of a full header.
  cut.resize(511);
  VelkObjectHeader h{};
  CFile file;
  EXPECT_FALSE(CheckAndRepairVelkHeader(Write("c.tmp", cut), &h, file, TRUE));
  EXPECT_FALSE(CheckAndRepairVelkHeader(PathOf("missing.tmp"), &h, file, TRUE));
  // The header of a file our writer made passes as it is.
  ASSERT_TRUE(SaveVelkObject(PathOf("own.vlk"), MakeSurface(7, 3).get()));
  EXPECT_TRUE(CheckAndRepairVelkHeader(PathOf("own.vlk"), &h, file, TRUE));
  EXPECT_EQ(h.nXCount, 7);
  EXPECT_EQ(h.nYCount, 3);
}

namespace {

// Z minima at the bottom of the 32-bit range: the marker of non-measured points, two below the
// minimum, is reckoned in 64 bits. A surface whose minimum leaves it no room is not saved; a file
// whose header gives INT_MIN as minimum reads no sample as the marker.
TEST_F(VelkBridgeTest, HostileZMinimaAtTheBottomOfTheRange) {
  for (LONG lowest : {LONG(INT_MIN), LONG(INT_MIN + 1)}) {
    SCOPED_TRACE(lowest);
    auto m = MakeSurface(8, 4, 1000, [](int i, int j) { return i == 3 && j == 1; });
    m->At(0, 0) = lowest;
    // The sample was written directly, so the range must be reckoned again before the writer
    // relies on the minimum.
    m->RecomputeZRange();
    EXPECT_FALSE(SaveVelkObject(PathOf("low.vlk"), m.get()));
  }
  auto m = MakeSurface(8, 4, 1000, [](int i, int j) { return i == 3 && j == 1; });
  // The lowest minimum that still leaves room: two below it is INT_MIN itself, which then marks
  // point (3, 1).
  m->At(0, 0) = INT_MIN + 2;
  m->RecomputeZRange();
  ASSERT_TRUE(SaveVelkObject(PathOf("room.vlk"), m.get()));
  auto room = LoadAs<CKXMatrix16>(PathOf("room.vlk"));
  ASSERT_TRUE(room);
  EXPECT_FALSE(IsMeasured(*room, 3, 1));
  EXPECT_EQ(room->At(0, 0), INT_MIN + 2);
  // the header's minimum made INT_MIN
  Bytes b = Read(PathOf("room.vlk"));
  ASSERT_GT(b.size(), 104u);
  // Writes INT_MIN little-endian into bytes 100 to 103, as 00 00 00 80. The unsigned cast keeps
  // the shift from spreading the sign.
  for (int k = 0; k < 4; ++k) b[100 + k] = static_cast<BYTE>(static_cast<uint32_t>(INT_MIN) >> (8 * k));
  // Refusing the patched file is also accepted. If it loads, the marker lies below the 32-bit
  // range, so even point (3, 1), stored as INT_MIN, must count as measured.
  if (auto back = LoadAs<CKXMatrix16>(Write("min.vlk", b))) {
    for (int j = 0; j < back->GetNy(); ++j)
      for (int i = 0; i < back->GetNx(); ++i) EXPECT_TRUE(IsMeasured(*back, i, j)) << i << "," << j;
  }
}

}  // namespace

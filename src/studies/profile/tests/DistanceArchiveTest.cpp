// The distance frame in documents: stored and read back byte for byte, the forms of older schemas
// (laid out field by field after the base part), damaged records, and copies on a page.
#include "distance_fixture.h"

#include "Archive.h"
#include "NoValue.h"
#include "archive_bytes.h"
#include "resource.h"

namespace distance_test {
namespace {

using frames_test::Bytes;
using Frame = C2DDistanceMeasurementReserve;
using profile_study_test::PutInt;

// Fixture for records of the distance frame. Sample() gives a frame with three pairs and one extra
// value shown; its stored bytes serve either for a round trip or, cut by Head(), as the base part
// to which fields of another schema are appended.
class DistanceArchive : public DistanceTest {
 protected:
  void SetUp() override {
    // The base set-up comes first, since AddProfile needs what it prepares.
    DistanceTest::SetUp();
    AddProfile(2001, [](int i) { return i % 300; });
  }
  std::unique_ptr<Frame> Sample() {
    auto f = NewFrame();
    f->m_nNbMeasures = 3;
    f->ActivatePairs();
    // Two positions per pair, as fractions of the profile length; the last two pairs have uneven
    // widths.
    const double positions[6] = {0.1, 0.2, 0.3, 0.45, 0.6, 0.9};
    for (int k = 0; k < 6; ++k) f->m_Bars[k].SetPosition(positions[k]);
    // Mean height is set on top of the horizontal distance and height difference shown by default,
    // so its visibility in a loaded frame can only come from the record.
    f->m_Descriptors[DISTANCE_MEAN_HEIGHT]->m_bVisible = TRUE;
    f->RebuildBarMovers();
    return f;
  }
  // The stored frame without its own fields (number of measures, type, reserve), under another schema.
  static Bytes Head(const Bytes& all, UINT schema) {
    // The 72 bytes are the number of measures (4), the type (4) and the reserve (64). A change to
    // the frame's own fields must change this number too.
    Bytes head(all.begin(), all.end() - 72);
    head[2] = static_cast<BYTE>(schema);
    head[3] = static_cast<BYTE>(schema >> 8);
    return head;
  }
};

TEST_F(DistanceArchive, StoredLoadedStoredIsTheSame) {
  auto f = Sample();
  // In coordinate mode the bars are inactive, but the pair count and positions must still be
  // stored.
  f->OnCommand(ID_DISTANCE_COORDINATES);
  auto g = StoreLoadStore<Frame>(*f);
  ASSERT_TRUE(g);
  EXPECT_EQ(1, g->m_nType);
  EXPECT_EQ(3, g->m_nNbMeasures);
  EXPECT_TRUE(g->m_bCursorMode);
  EXPECT_EQ(0.45, g->m_Bars[3].m_dPosition);
}

TEST_F(DistanceArchive, OlderSchemasAndDamagedRecords) {
  auto f = Sample();
  const Bytes all = Store(f.get());
  // five flags: angle, height difference, horizontal distance, oblique distance, slope
  auto body = [](int measures, std::vector<int> flags, int type, bool reserve) {
    Bytes b;
    PutInt(b, measures);
    for (int v : flags) PutInt(b, v);
    if (type >= 0) PutInt(b, type);
    if (reserve) b.resize(b.size() + 64);
    return b;
  };
  const struct {
    const char* name;
    UINT schema;
    Bytes body;
    int cause;  // -1 read
    int type, measures;
    // Under schemas 1 and 9 the flags alone decide, so {1, 0, 1, 1, 0} shows angle, horizontal and
    // oblique distance, without mean height. From schema 10 on the visible values come with the
    // base part and are those of Sample().
    std::vector<int> visible;  // the pair values shown
  } cases[] = {
      {"schema 1", 1, body(2, {1, 0, 1, 1, 0}, -1, false), -1, 0, 2, {DISTANCE_HORIZONTAL, DISTANCE_OBLIQUE, DISTANCE_ANGLE}},
      {"schema 9", 9, body(4, {0, 1, 0, 0, 1}, -1, true), -1, 0, 4, {DISTANCE_HEIGHT, DISTANCE_SLOPE}},
      {"schema 10", 10, body(5, {}, -1, true), -1, 0, 5, {DISTANCE_HORIZONTAL, DISTANCE_HEIGHT, DISTANCE_MEAN_HEIGHT}},
      {"schema 11", 11, body(6, {}, 1, true), -1, 1, 6, {DISTANCE_HORIZONTAL, DISTANCE_HEIGHT, DISTANCE_MEAN_HEIGHT}},
      {"no measure", 11, body(0, {}, 0, true), CArchiveException::badIndex},
      {"seven measures", 10, body(7, {}, -1, true), CArchiveException::badIndex},
      {"a flag of 2", 9, body(1, {1, 2, 1, 0, 0}, -1, true), CArchiveException::badIndex},
      {"a type of 2", 11, body(1, {}, 2, true), CArchiveException::badIndex},
      {"schema 12", 12, body(1, {}, 0, true), CArchiveException::badSchema},
      {"cut in the reserve", 11, body(1, {}, 0, false), CArchiveException::endOfFile},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes bytes = Head(all, c.schema);
    bytes.insert(bytes.end(), c.body.begin(), c.body.end());
    if (c.cause >= 0) {
      EXPECT_EQ(c.cause, LoadCause(bytes));
      continue;
    }
    auto g = Load<Frame>(bytes);
    ASSERT_TRUE(g);
    EXPECT_EQ(c.type, g->m_nType);
    EXPECT_EQ(c.measures, g->m_nNbMeasures);
    for (int v = 0; v < DISTANCE_VALUE_COUNT; ++v)
      EXPECT_EQ(std::count(c.visible.begin(), c.visible.end(), v) > 0, g->IsValueVisible(v) != FALSE) << v;
    // read once, it is stored in the current form
    auto h = Load<Frame>(Store(g.get()));
    ASSERT_TRUE(h);
    // Storing the reloaded frame must give the same bytes, so nothing is lost or altered by a
    // second pass.
    EXPECT_EQ(Store(g.get()), Store(h.get()));
  }
}

TEST_F(DistanceArchive, CopiesKeepTypeMeasuresBarsAndValues) {
  auto f = Sample();
  std::unique_ptr<Frame> copy(static_cast<Frame*>(f->Clone()));
  EXPECT_EQ(0, copy->m_nType);
  EXPECT_EQ(3, copy->m_nNbMeasures);
  ASSERT_EQ(f->m_Bars.size(), copy->m_Bars.size());
  for (size_t k = 0; k < f->m_Bars.size(); ++k) {
    EXPECT_EQ(f->m_Bars[k].m_dPosition, copy->m_Bars[k].m_dPosition) << k;
    EXPECT_EQ(f->m_Bars[k].m_bActive, copy->m_Bars[k].m_bActive) << k;
  }
  // each mover holds the copy's own bars
  EXPECT_EQ(&copy->m_Bars[2], copy->m_BarMovers[1].m_pBar1);
  EXPECT_EQ(&copy->m_Bars[3], copy->m_BarMovers[1].m_pBar2);
  EXPECT_EQ(f->m_Values, copy->m_Values);
  // Two lists full of NO_VALUE would also compare equal; this shows the third pair really was
  // computed.
  EXPECT_NE(NO_VALUE, copy->m_Values[DISTANCE_MEAN_HEIGHT][2]);

  f->OnCommand(ID_DISTANCE_COORDINATES);
  std::unique_ptr<Frame> second(static_cast<Frame*>(f->Clone()));
  EXPECT_EQ(1, second->m_nType);
  EXPECT_TRUE(second->m_bCursorMode);
}

}  // namespace
}  // namespace distance_test

// Both frames in documents: the current form stored and read back byte for byte, the forms of older
// schemas (fixtures laid out field by field after the stored head), and damaged records.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "Archive.h"
#include "PointSnakes.h"
#include "resource.h"
#include "surface_fixture.h"

namespace surface_test {
namespace {

using frames_test::Bytes;

// Builds archive records by hand and feeds them to the frames' loaders. A test stores a live
// frame, cuts the tail of known length off the bytes, and joins the remaining head to fields
// written out with the helpers here; WithSchema then stamps an older schema number so that the
// loader takes the branch for that layout. Records that load are checked field by field, damaged
// ones by the cause of the archive exception. The head always comes from the running code, so
// these fixtures pin only what follows it.
void PutInt(Bytes& b, int32_t v) {
  for (int k = 0; k < 4; ++k) b.push_back(static_cast<BYTE>(static_cast<uint32_t>(v) >> (8 * k)));
}
Bytes Ints(std::initializer_list<int32_t> values) {
  Bytes b;
  for (int32_t v : values) PutInt(b, v);
  return b;
}
Bytes Zeros(size_t n) { return Bytes(n, 0); }
Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}
// The object's schema in its new-class record, the first of the archive.
Bytes WithSchema(Bytes b, UINT schema) {
  // The archive opens with the two-byte new-class tag, so the schema word sits in bytes 2 and 3,
  // low byte first. The bytes must therefore start with the object itself.
  b[2] = static_cast<BYTE>(schema);
  b[3] = static_cast<BYTE>(schema >> 8);
  return b;
}
size_t Find(const Bytes& all, const char* text) {
  // Gives the first occurrence. A missing text records a failure without stopping the test, and
  // the array's size comes back.
  const auto at = std::search(all.begin(), all.end(), text, text + std::strlen(text));
  EXPECT_NE(at, all.end()) << text;
  return static_cast<size_t>(at - all.begin());
}

class SurfaceStudyArchiveTest : public SurfaceStudyTest {
 protected:
  void SetUp() override {
    SurfaceStudyTest::SetUp();
    // A tilted plane from -200 * 39 = -7800 up to 300 * 59 = 17700, so the frames have a real
    // height range to work on.
    AddSurface(60, 40, [](int i, int j) { return 300.0 * i - 200.0 * j; });
  }
};

// ---- bearing-ratio frame: its own block is the three axes, four integers and 64 bytes ----

TEST_F(SurfaceStudyArchiveTest, AbbottSchemas) {
  auto f = NewFrame<CAbbottReserve>(0);
  f->m_NbBars = 12;
  f->m_bAbbott = FALSE;
  f->m_nFillColor = 29;
  const Bytes stored = Store(f.get());
  ExpectRoundTrip<CAbbottReserve>(stored);
  auto same = Load<CAbbottReserve>(stored);
  ASSERT_TRUE(same);
  EXPECT_EQ(12, same->m_NbBars);
  EXPECT_FALSE(same->m_bAbbott);
  EXPECT_EQ(29, same->m_nFillColor);
  // The 80 bytes are four integers (16) and the 64 zero bytes at the end. The axes stay in the
  // head because the older layouts tested here share them.
  const Bytes head(stored.begin(), stored.end() - 80);
  const Bytes colours = Ints({3, 5, 9}), flags = Ints({12, 1, 0});
  // Schemas 10 and older still carry three colours of their own ahead of the count and the two
  // flags. Schema 9 and below have no fill, so 7 is expected, and schema 1 also ends without the
  // 64 bytes.
  const struct {
    UINT schema;
    Bytes body;
    int fill;
  } cases[] = {
      {10, Join({colours, flags, Ints({29}), Zeros(64)}), 29},
      {9, Join({colours, flags, Zeros(64)}), 7},
      {2, Join({colours, flags, Zeros(64)}), 7},
      {1, Join({colours, flags}), 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.schema);
    auto old = Load<CAbbottReserve>(WithSchema(Join({head, c.body}), c.schema));
    ASSERT_TRUE(old);
    EXPECT_EQ(3, old->m_BkColor);
    // One stored background colour has to reach both the page and the graph.
    EXPECT_EQ(3, old->m_GraphBkColor);
    EXPECT_EQ(5, old->m_CurveColor);
    EXPECT_EQ(9, old->m_BarsColor);
    EXPECT_EQ(12, old->m_NbBars);
    EXPECT_EQ(c.fill, old->m_nFillColor);
    // Whatever schema it came from, a loaded frame must store in the current form and read back
    // unchanged.
    ExpectRoundTrip<CAbbottReserve>(Store(old.get()));
  }
}

TEST_F(SurfaceStudyArchiveTest, AbbottDamagedRecords) {
  auto f = NewFrame<CAbbottReserve>(0);
  const Bytes stored = Store(f.get());
  const Bytes head(stored.begin(), stored.end() - 80);
  // The bad colour needs schema 9, which still has the leading colours; the other rows damage the
  // four integers of schema 11. A count below 1 and a flag other than 0 or 1 are refused as
  // badIndex, whereas 10 bytes in place of 64 run the archive dry and give endOfFile.
  const struct {
    const char* name;
    UINT schema;
    Bytes body;
    int cause;
  } cases[] = {
      {"colour 41", 9, Join({Ints({41, 5, 9, 20, 1, 1}), Zeros(64)}), CArchiveException::badIndex},
      {"no bars", 11, Join({Ints({0, 1, 1, 7}), Zeros(64)}), CArchiveException::badIndex},
      {"negative bars", 11, Join({Ints({-3, 1, 1, 7}), Zeros(64)}), CArchiveException::badIndex},
      {"bars flag 2", 11, Join({Ints({20, 2, 1, 7}), Zeros(64)}), CArchiveException::badIndex},
      {"curve flag -1", 11, Join({Ints({20, 1, -1, 7}), Zeros(64)}), CArchiveException::badIndex},
      {"fill 99", 11, Join({Ints({20, 1, 1, 99}), Zeros(64)}), CArchiveException::badIndex},
      {"cut reserve", 11, Join({Ints({20, 1, 1, 7}), Zeros(10)}), CArchiveException::endOfFile},
  };
  for (const auto& c : cases) EXPECT_EQ(c.cause, LoadCause(WithSchema(Join({head, c.body}), c.schema))) << c.name;
  // More bars than classes is no error: the default count comes back.
  auto many = Load<CAbbottReserve>(Join({head, Ints({5000, 1, 1, 7}), Zeros(64)}));
  ASSERT_TRUE(many);
  EXPECT_EQ(CAbbottReserve::kDefaultBars, many->m_NbBars);
}

// ---- distance measurement: the kind, the cursor object, then its own fields ----

class MeasurementArchive : public SurfaceStudyArchiveTest {
 protected:
  // Before the cursor object, from the cursor object (to the end of it), after it (68 bytes).
  struct TParts {
    Bytes head, cursor;
  };
  TParts Cut(const CMeasurementReserve& f, const char* cursorClass) {
    const Bytes all = Store(&f);
    // Six bytes stand before a class name in its new-class record: tag, schema and name length,
    // two each. The four before those hold the kind, which is left out of both parts so that a
    // test can put in its own.
    const size_t at = Find(all, cursorClass) - 6;
    // The 68 bytes dropped at the end are the extremums flag (4) and the 64 bytes after it.
    return {Bytes(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(at - 4)),
            Bytes(all.begin() + static_cast<std::ptrdiff_t>(at), all.end() - 68)};
  }
};

TEST_F(MeasurementArchive, Schemas) {
  auto f = NewFrame<CMeasurementReserve>(0);
  f->m_bDisplayExtremums = TRUE;
  ExpectRoundTrip<CMeasurementReserve>(Store(f.get()));
  const TParts oblique = Cut(*f, "CObliqueSnake");
  // Changing the kind changes the cursor class the frame stores, which supplies the one-point
  // fixture for schema 4.
  ASSERT_TRUE(f->OnCommand(ID_SNAKE_ONE_POINT));
  const TParts point = Cut(*f, "COnePointSnake");
  // A new-class record spelled out: tag FF FF, schema 1, name length 16, then the 16 letters and
  // three zero integers as the object's body.
  Bytes drawParam = {0xFF, 0xFF, 1, 0, 16, 0};
  for (const char* s = "CDefineDrawParam"; *s; ++s) drawParam.push_back(static_cast<BYTE>(*s));
  drawParam = Join({drawParam, Ints({0, 0, 0})});
  // Schemas 3 and 4 use the old command numbers 42037 and 42039, which must come back as today's
  // kinds. The extremums flag is present from schema 7 on in these rows; below that FALSE is
  // expected, although the frame behind the head had it TRUE. An nm of -1 means the colour is not
  // checked.
  const struct {
    UINT schema;
    int32_t type;
    const TParts* parts;
    Bytes beforeCursor, afterCursor;
    int kind, bk, text, nm;
    BOOL extremums;
  } cases[] = {
      {8, ID_SNAKE_OBLIQUE, &oblique, {}, Join({Ints({1}), Zeros(64)}), ID_SNAKE_OBLIQUE, 6, 0, -1, TRUE},
      {7, ID_SNAKE_OBLIQUE, &oblique, {}, Join({Ints({3, 5, 12, 1}), Zeros(64)}), ID_SNAKE_OBLIQUE, 3, 5, 12, TRUE},
      {6, ID_SNAKE_OBLIQUE, &oblique, {}, Join({Ints({3, 5, 12}), Zeros(64)}), ID_SNAKE_OBLIQUE, 3, 5, 12, FALSE},
      {4, 42039, &point, {}, Join({Ints({77}), drawParam, Ints({3, 5}), Zeros(64)}), ID_SNAKE_ONE_POINT, 3, 5, -1, FALSE},
      {3, 42037, &oblique, {}, Join({Ints({77}), drawParam, Ints({3, 5})}), ID_SNAKE_OBLIQUE, 3, 5, -1, FALSE},
      {1, ID_SNAKE_OBLIQUE, &oblique, Zeros(16), {}, ID_SNAKE_OBLIQUE, 6, 0, -1, FALSE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.schema);
    const Bytes bytes = WithSchema(Join({c.parts->head, Ints({c.type}), c.beforeCursor, c.parts->cursor, c.afterCursor}), c.schema);
    auto old = Load<CMeasurementReserve>(bytes);
    ASSERT_TRUE(old);
    EXPECT_EQ(c.kind, old->m_nType);
    EXPECT_EQ(c.bk, old->m_BkColor);
    EXPECT_EQ(c.text, old->m_nTextColor);
    if (c.nm >= 0) EXPECT_EQ(c.nm, old->m_NMPtsColor);
    EXPECT_EQ(c.extremums, old->m_bDisplayExtremums);
    EXPECT_FALSE(old->m_CursorPoints.empty());
    ExpectRoundTrip<CMeasurementReserve>(Store(old.get()));
  }
}

TEST_F(MeasurementArchive, DamagedCursor) {
  auto f = NewFrame<CMeasurementReserve>(0);
  const TParts parts = Cut(*f, "CObliqueSnake");
  const Bytes tail = Join({Ints({0}), Zeros(64)});
  // Two zero bytes are the archive's null-object tag: the record is well formed but holds no
  // cursor.
  const Bytes missing = Join({parts.head, Ints({ID_SNAKE_OBLIQUE}), Bytes{0, 0}, tail});
  // The cursor is intact here, but its class does not fit the stored kind.
  const Bytes otherClass = Join({parts.head, Ints({ID_SNAKE_ONE_POINT}), parts.cursor, tail});
  EXPECT_EQ(CArchiveException::badClass, LoadCause(missing));
  EXPECT_EQ(CArchiveException::badClass, LoadCause(otherClass));
  // A point that is not finite is refused; one off the image comes back onto it.
  Bytes cursor = parts.cursor;
  // Skips the six letters of the name and the four-byte count; the next eight bytes are the first
  // point's x as a double.
  const size_t firstX = Find(cursor, "CSnake") + 6 + 4;  // after the base class name and the count
  const double nan = std::numeric_limits<double>::quiet_NaN(), far = 3.5;
  std::memcpy(&cursor[firstX], &nan, 8);
  EXPECT_NE(-1, LoadCause(Join({parts.head, Ints({ID_SNAKE_OBLIQUE}), cursor, tail})));
  std::memcpy(&cursor[firstX], &far, 8);
  auto clamped = Load<CMeasurementReserve>(Join({parts.head, Ints({ID_SNAKE_OBLIQUE}), cursor, tail}));
  ASSERT_TRUE(clamped);
  // 3.5 is brought back to exactly 1.0, the upper end of x.
  EXPECT_EQ(1.0, clamped->m_CursorPoints[0].x);
}

}  // namespace
}  // namespace surface_test

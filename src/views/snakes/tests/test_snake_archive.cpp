// The shape classes in archives: every class's record byte for byte in documents of format 2 and 1,
// written back identical, and damaged records refused.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "SnakeClasses.h"
#include "objects_fixture.h"

using namespace objects_test;

namespace {

struct ClassInfo {
  unsigned nSchema;
  const char* pszNamedBase;  // the class reference written before the base part
  const char* pszDataBase;   // whose part follows it (differs for the circle)
  bool bAlwaysReserved;
};

const std::map<std::string, ClassInfo> kClasses = {
    {"CSnake", {3, nullptr, nullptr, false}},
    {"CRectangularSnake", {2, "CSnake", "CSnake", false}},
    {"CRectangularSnakeWithFixedHeight", {2, "CRectangularSnake", "CRectangularSnake", false}},
    {"CVerticalBarSnake", {1, "CRectangularSnakeWithFixedHeight", "CRectangularSnakeWithFixedHeight", true}},
    {"CEllipticSnake", {2, "CRectangularSnake", "CRectangularSnake", false}},
    {"CCircularSnake", {2, "CRectangularSnake", "CEllipticSnake", false}},
    {"COnePointSnake", {2, "CSnake", "CSnake", false}},
    {"CThreePointsSnake", {2, "CSnake", "CSnake", false}},
    {"CObliqueSnake", {2, "CSnake", "CSnake", false}},
    {"CHorizontalSnake", {2, "CObliqueSnake", "CObliqueSnake", false}},
    {"CVerticalSnake", {2, "CObliqueSnake", "CObliqueSnake", false}},
    {"CFrequencyPortionSnake", {2, "CSnake", "CSnake", false}},
    {"CObliqueBarSnake", {1, "CSnake", "CSnake", true}},
    {"CObliqueBandSnake", {1, "CSnake", "CSnake", true}},
};

// What one record holds: the points and the class's own fields (written after the named class's
// part).
struct Record {
  const char* pszClass;
  std::vector<CRealPoint> points;
  std::function<void(B&)> own = nullptr;
  // Overrides for damaged records: the name written for the named base of this class.
  std::map<std::string, std::string> baseNames = {};
};

// Writes class references as the archive numbers them: new classes and the object take indexes.
class RecordWriter {
 public:
  RecordWriter(const Record& r, int nVersion) : m_r(r), m_nVersion(nVersion) {}

  Bytes Build() {
    ClassRef(m_r.pszClass);
    ++m_nNext;  // the object itself
    Part(m_r.pszClass);
    return m_b.v;
  }

 private:
  void ClassRef(const std::string& name) {
    auto it = m_indexes.find(name);
    if (it != m_indexes.end()) {
      m_b.u16(0x8000 | it->second);
      return;
    }
    m_b.newClass(name.c_str(), kClasses.at(name).nSchema);
    m_indexes[name] = m_nNext++;
  }

  void Part(const std::string& name) {
    const ClassInfo& c = kClasses.at(name);
    if (name == "CSnake") {
      // The schema of the base part: its own class reference's, or the object's in old documents.
      const unsigned s = m_nVersion >= 2 ? 3 : kClasses.at(m_r.pszClass).nSchema;
      m_b.i32(static_cast<LONG>(m_r.points.size()));
      for (const CRealPoint& p : m_r.points) m_b.f64(p.x).f64(p.y);
      m_b.i32(0).i32(0).i32(200).i32(150).i32(1).i32(1).i32(1).f64(0).f64(0).i32(0).i32(1);
      if (s >= 2) m_b.i32(0);
      if (s >= 3) m_b.zeros(64);
      return;
    }
    if (m_nVersion >= 2) {
      auto o = m_r.baseNames.find(name);
      ClassRef(o != m_r.baseNames.end() ? o->second : c.pszNamedBase);
    }
    Part(c.pszDataBase);
    if (name == "CRectangularSnake") m_b.i32(OwnFourCorners());
    if (name == m_r.pszClass && m_r.own) m_r.own(m_b);
    if (c.bAlwaysReserved || (m_nVersion >= 2 && c.nSchema >= 2)) m_b.zeros(64);
  }

  LONG OwnFourCorners() const {
    const std::string c = m_r.pszClass;
    return c == "CRectangularSnakeWithFixedHeight" || c == "CVerticalBarSnake" ? 1 : 0;
  }

  const Record& m_r;
  int m_nVersion;
  B m_b;
  std::map<std::string, int> m_indexes;
  int m_nNext = 1;
};

Bytes Fixture(const Record& r, int nVersion) { return RecordWriter(r, nVersion).Build(); }

const std::vector<CRealPoint> kRectangle = {{0.25, 0.25}, {0.5, 0.25}, {0.75, 0.25}, {0.75, 0.5},
                                            {0.75, 0.75}, {0.5, 0.75}, {0.25, 0.75}, {0.25, 0.5}};
const std::vector<CRealPoint> kFixedHeight = {{0.25, 0}, {0.5, 0}, {0.75, 0}, {0.75, 0.5},
                                              {0.75, 1}, {0.5, 1}, {0.25, 1}, {0.25, 0.5}};

std::vector<Record> EveryClass() {
  return {
      {"CRectangularSnake", kRectangle},
      {"CRectangularSnakeWithFixedHeight", kFixedHeight},
      {"CVerticalBarSnake", kFixedHeight},
      {"CEllipticSnake", {{0.5, 0.25}, {0.75, 0.5}}},
      {"CCircularSnake", {{0.5, 0.25}, {0.75, 0.375}}},
      {"COnePointSnake", {{0.5, 0.5}}},
      {"CThreePointsSnake", {{0.75, 0.25}, {0.25, 0.5}, {0.75, 0.75}}},
      {"CObliqueSnake", {{0.25, 0.75}, {0.75, 0.25}}},
      {"CHorizontalSnake", {{0, 0.25}, {1, 0.25}}},
      {"CVerticalSnake", {{0.25, 0}, {0.25, 1}}},
      {"CFrequencyPortionSnake",
       {{0.5, 0.375}, {0.5, 0.125}, {0.6, 0.3}, {0.4, 0.3}},
       [](B& b) { b.f64(5.1).f64(4.3).f64(0.125).f64(0.375).f64(1.0).f64(0.5); }},
      {"CObliqueBarSnake", {{0.5, 0}, {0.5, 1}, {0.4, 0.5}, {0.6, 0.5}}, [](B& b) { b.i32(1); }},
      {"CObliqueBandSnake",
       {{0.64, 0.64}, {0.36, 0.36}, {0.43, 0.57}, {0.57, 0.43}, {0.5, 0.5}},
       [](B& b) { b.f64(0.7853981633974483).f64(0.1); }},
  };
}

std::unique_ptr<CSnake> LoadShape(const Bytes& bytes, int nVersion) {
  return std::unique_ptr<CSnake>(LoadObject<CSnake>(bytes, nVersion));
}

}  // namespace

class SnakeArchive : public ::testing::Test {
 protected:
  void SetUp() override { RegisterSnakeClasses(); }
};

TEST_F(SnakeArchive, EveryClassReadsAndWritesItsRecordByteForByte) {
  for (const Record& r : EveryClass()) {
    const Bytes current = Fixture(r, 2);
    for (int nVersion : {2, 42, 1}) {
      SCOPED_TRACE(std::string(r.pszClass) + " in a document of format " + std::to_string(nVersion));
      const Bytes stored = Fixture(r, nVersion >= 2 ? 2 : 1);
      std::unique_ptr<CSnake> p = LoadShape(stored, nVersion);
      ASSERT_TRUE(p);
      EXPECT_STREQ(r.pszClass, p->GetRuntimeClass()->m_lpszClassName);
      ASSERT_EQ(static_cast<int>(r.points.size()), p->GetPointCount());
      for (size_t i = 0; i < r.points.size(); ++i) EXPECT_EQ(r.points[i], p->GetRealPoint(static_cast<int>(i) + 1));
      // Written back, always in the current form.
      EXPECT_EQ(current, StoreObject(p.get()));
    }
  }
}

TEST_F(SnakeArchive, ClassFieldsComeBack) {
  // The circle names the rectangle, then the ellipse's part names it again (a back reference to
  // class index 3), then the rectangle's part names the base.
  const Bytes head = B().newClass("CCircularSnake", 2).newClass("CRectangularSnake", 2).u16(0x8003).newClass("CSnake", 3).v;
  const Bytes stored = Fixture(EveryClass()[4], 2);
  ASSERT_GT(stored.size(), head.size());
  EXPECT_EQ(head, Bytes(stored.begin(), stored.begin() + static_cast<long>(head.size())));
  EXPECT_EQ(head.size() + 156 + 4 + 3 * 64, stored.size());

  std::unique_ptr<CSnake> p = LoadShape(stored, 42);
  auto* circle = dynamic_cast<CCircularSnake*>(p.get());
  ASSERT_TRUE(circle);
  // Not stored: the ratio of the stored radii.
  EXPECT_DOUBLE_EQ(2.0, circle->m_dAspect);
  EXPECT_EQ(SNAKE_CIRCLE, circle->GetKind());

  p = LoadShape(Fixture(EveryClass()[10], 2), 42);
  auto* sector = dynamic_cast<CFrequencyPortionSnake*>(p.get());
  ASSERT_TRUE(sector);
  EXPECT_EQ(5.1, sector->m_dAngle1);
  EXPECT_EQ(0.5, sector->m_dScaleY);

  p = LoadShape(Fixture(EveryClass()[12], 2), 42);
  auto* band = dynamic_cast<CObliqueBandSnake*>(p.get());
  ASSERT_TRUE(band);
  EXPECT_EQ(0.1, band->GetBandHalfWidth());

  // A circle whose two points share a y: the ratio a drag divides by stays usable.
  Record flat{"CCircularSnake", {{0.5, 0.5}, {0.75, 0.5}}};
  p = LoadShape(Fixture(flat, 2), 42);
  ASSERT_TRUE(p);
  EXPECT_EQ(1.0, static_cast<CCircularSnake*>(p.get())->m_dAspect);
}

TEST_F(SnakeArchive, DamagedRecordsAreRefused) {
  auto with = [](Record r, std::vector<CRealPoint> points) {
    r.points = std::move(points);
    return r;
  };
  const std::vector<Record> all = EveryClass();
  const Record& rect = all[0];
  const Record& circle = all[4];
  const Record& bar = all[11];
  const Record& band = all[12];
  Record namedDerived = circle;
  namedDerived.baseNames = {{"CCircularSnake", "CEllipticSnake"}};
  Record rectNamedCircle = rect;
  rectNamedCircle.baseNames = {{"CRectangularSnake", "CCircularSnake"}};
  Record barTurned = bar;
  barTurned.own = [](B& b) { b.i32(2); };
  Record bandNaN = band;
  bandNaN.own = [](B& b) { b.f64(NAN).f64(0.1); };
  Record sectorInfinite = all[10];
  sectorInfinite.own = [](B& b) { b.f64(5.1).f64(4.3).f64(0.125).f64(HUGE_VAL).f64(1.0).f64(0.5); };
  Bytes truncated = Fixture(rect, 2);
  truncated.resize(truncated.size() - 10);

  struct Case {
    const char* what;
    Bytes bytes;
    int nCause;
  } cases[] = {
      {"a rectangle of seven points", Fixture(with(rect, std::vector<CRealPoint>(7, {0.5, 0.5})), 2),
       CArchiveException::badIndex},
      {"a rectangle of nine points", Fixture(with(rect, std::vector<CRealPoint>(9, {0.5, 0.5})), 2),
       CArchiveException::badIndex},
      {"a circle of three points", Fixture(with(circle, {{0.5, 0.2}, {0.5, 0.5}, {0.7, 0.5}}), 2),
       CArchiveException::badIndex},
      {"a one-point shape of two points", Fixture(with(all[5], {{0.5, 0.5}, {0.6, 0.6}}), 2),
       CArchiveException::badIndex},
      {"a band of four points", Fixture(with(band, {{0.5, 0.5}, {0.5, 0.5}, {0.5, 0.5}, {0.5, 0.5}}), 2),
       CArchiveException::badIndex},
      {"a circle naming the ellipse as its base", Fixture(namedDerived, 2), CArchiveException::badClass},
      {"a rectangle whose base part names a circle", Fixture(rectNamedCircle, 2), CArchiveException::badClass},
      {"a bar of orientation 2", Fixture(barTurned, 2), CArchiveException::badIndex},
      {"a band of no angle", Fixture(bandNaN, 2), CArchiveException::badIndex},
      {"a sector of infinite radius", Fixture(sectorInfinite, 2), CArchiveException::badIndex},
      {"a rectangle cut short", truncated, CArchiveException::endOfFile},
  };
  for (const Case& c : cases) EXPECT_EQ(c.nCause, LoadCause(c.bytes)) << c.what;

  // A field that expects a rectangle takes no segment, though both are shapes.
  CObliqueSnake segment;
  segment.SetDefaultPoints();
  const Bytes stored = StoreObject(&segment);
  EXPECT_EQ(CArchiveException::badClass, ArchiveCause([&] {
              Load(stored, [](CArchive& ar) {
                CRectangularSnake* p = nullptr;
                ar >> p;
                delete p;
              });
            }));
}

TEST_F(SnakeArchive, AFixedShapeStoredWithoutPointsGetsItsDefaults) {
  for (Record r : EveryClass()) {
    r.points.clear();
    std::unique_ptr<CSnake> p = LoadShape(Fixture(r, 2), 42);
    ASSERT_TRUE(p) << r.pszClass;
    EXPECT_EQ(p->GetStoredPointCount(), p->GetPointCount()) << r.pszClass;
  }
}

// Every record cut short at every length, or with any one byte set to 0xFF or 0x00: each loads or
// fails with an archive error, and what loads is a usable shape.
TEST_F(SnakeArchive, CutAndFlippedRecordsLoadOrFailCleanly) {
  const RECT limits{0, 0, 200, 150};
  for (const Record& r : EveryClass()) {
    const Bytes good = Fixture(r, 2);
    std::vector<Bytes> variants;
    for (size_t n = 0; n < good.size(); ++n) variants.emplace_back(good.begin(), good.begin() + static_cast<long>(n));
    for (size_t k = 0; k < good.size(); ++k)
      for (BYTE v : {BYTE(0xFF), BYTE(0x00)}) {
        Bytes b = good;
        b[k] = v;
        variants.push_back(std::move(b));
      }
    for (const Bytes& b : variants) {
      std::unique_ptr<CSnake> p;
      try {
        p.reset(LoadObject<CSnake>(b));
      } catch (const CArchiveException&) {
        continue;
      }
      if (!p) continue;
      // Whatever loaded can be used: moved, drawn into nothing, tested and written.
      p->SetLimits(limits);
      p->MovePoint(1, CPoint(50, 50));
      p->MoveBy(CPoint(3, 3));
      p->HitTestHandle(CPoint(60, 60));
      p->HitTestBody(0, CPoint(60, 60));
      CRealPointArray a;
      p->GetDefiningPoints(a);
      EXPECT_EQ(p->GetDefiningPointCount(), a.GetSize()) << r.pszClass;
      EXPECT_FALSE(StoreObject(p.get()).empty());
    }
  }
}

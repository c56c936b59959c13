// Drawn outlines read into profiles, and contour analyses written as drawings, on texts made by the
// tests.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <sstream>

#include "Array.h"
#include "ContourAnalysis.h"
#include "DxfFile.h"
#include "FormatsTestHelpers.h"
#include "LoadDispatcher.h"
#include "LoadingStudiableParams.h"
#include "MessageBoxes.h"

using namespace ftest;

namespace {

// The sampling question answered with fixed spacings and units, or with a fixed button.
class CSamplingQuestions : public CRefusingQuestions {
 public:
  // Records the size and the offered spacings before looking at the answer, so a test can read
  // them even after a refusal. The outputs change only on IDOK; with any other answer the caller's
  // starting values stand.
  int AskDxfSampling(double dWidth, double dHeight, double& dX, double& dZ, CString& strX, CString& strZ) override {
    m_dWidth = dWidth, m_dHeight = dHeight;
    m_dAskedX = dX, m_dAskedZ = dZ;
    if (m_nAnswer != IDOK) return m_nAnswer;
    dX = m_dX, dZ = m_dZ, strX = u"mm", strZ = u"µm";
    return IDOK;
  }
  double m_dX = 1, m_dZ = 1;
  int m_nAnswer = IDOK;
  double m_dWidth = 0, m_dHeight = 0, m_dAskedX = 0, m_dAskedZ = 0;
};

// Installs m_questions for the length of one test and puts the previous handler back afterwards.
// The handler is passed by address and lives in the fixture, so it must be taken out before the
// fixture goes.
class DxfTest : public TempFolderTest {
 public:
  void SetUp() override {
    TempFolderTest::SetUp();
    m_pPrevious = SetLoadQuestions(&m_questions);
  }
  void TearDown() override {
    SetLoadQuestions(m_pPrevious);
    TempFolderTest::TearDown();
  }
  // Returns the first row's samples less their minimum. The spacings take effect only while
  // m_nAnswer is IDOK. A failed load gives an empty vector, so the caller's comparison fails
  // without following a null pointer.
  std::vector<LONG> Samples(const CString& path, double dX, double dZ) {
    m_questions.m_dX = dX, m_questions.m_dZ = dZ;
    CKXMatrix16* p = nullptr;
    EXPECT_EQ(LoadDxfFile(path, p, FALSE), 1);
    auto m = Own(p);
    std::vector<LONG> v;
    if (!m) return v;
    for (int i = 0; i < m->GetNx(); ++i) v.push_back(m->At(i, 0));
    const LONG lo = *std::min_element(v.begin(), v.end());
    for (LONG& s : v) s -= lo;  // compaction may shift every sample alike
    return v;
  }
  CSamplingQuestions m_questions;
  ILoadQuestions* m_pPrevious = nullptr;
};

const char* const kHeader = "  0\nSECTION\n  2\nHEADER\n  9\n$ACADVER\n  1\nAC1009\n  0\nENDSEC\n";

// The group code before the first entity is written here, so an entity's text starts with its name
// and ends with the "  0" line that introduces the next name or ENDSEC.
std::string Drawing(const std::string& entities) {
  return std::string(kHeader) + "  0\nSECTION\n  2\nENTITIES\n  0\n" + entities + "ENDSEC\n  0\nEOF\n";
}
std::string Line(double x1, double y1, double x2, double y2) {
  std::ostringstream s;
  s << "LINE\n  8\n0\n 10\n" << x1 << "\n 20\n" << y1 << "\n 30\n0.0\n 11\n" << x2 << "\n 21\n" << y2
    << "\n 31\n0.0\n  0\n";
  return s.str();
}
// Angles are in degrees and the arc runs counter-clockwise from a0 to a1, so 0 to 180 is the upper
// half and 180 to 360 the lower.
std::string Arc(double cx, double cy, double r, double a0, double a1) {
  std::ostringstream s;
  s << "ARC\n  8\n0\n 10\n" << cx << "\n 20\n" << cy << "\n 30\n0.0\n 40\n" << r << "\n 50\n" << a0 << "\n 51\n"
    << a1 << "\n  0\n";
  return s.str();
}

}  // namespace

TEST_F(DxfTest, OutlinesSampledIntoProfiles) {
  // A semicircle above the chord from (0, 0) to (2, 0), as polylines in three spellings.
  const std::string lw = "LWPOLYLINE\n  8\n0\n 90\n2\n 10\n0\n 20\n0\n 42\n-1\n 10\n2\n 20\n0\n  0\n";
  // The width groups 40 and 41 stand between the vertex's point and its bulge, group 42; the bulge
  // must still count for the first vertex.
  const std::string lwWidths =
      "LWPOLYLINE\n  8\n0\n 90\n2\n 10\n0\n 20\n0\n 40\n0.5\n 41\n0.5\n 42\n-1\n 10\n2\n 20\n0\n 40\n0.5\n 41\n0.5\n  0\n";
  // The point in POLYLINE itself is not a vertex; the outline comes from the two VERTEX records. A
  // bulge is the tangent of a quarter of the arc's angle, negative for clockwise, so -1 is a half
  // circle above a chord drawn from left to right.
  const std::string poly =
      "POLYLINE\n  8\n0\n 66\n1\n 10\n0\n 20\n0\n  0\nVERTEX\n  8\n0\n 10\n0\n 20\n0\n 42\n-1\n  0\nVERTEX\n  8\n0\n 10\n2\n "
      "20\n0\n  0\nSEQEND\n  0\n";
  // Samples start at the left end and stop one spacing short of the right: a width of 10 at 1
  // gives 10. Heights are divided by dZ and cut towards zero. On the lower half arc, x = -2, -1,
  // 0, 1 has heights 0, -1.73, -2, -1.73; divided by 0.3 and cut they are 0, -5, -6, -5, and less
  // the minimum 6, 1, 0, 1. The crossing lines y = x and y = 6 - x meet at x = 3, where the
  // outline changes from one to the other.
  const struct {
    const char* name;
    std::string entities;
    double dX, dZ;
    std::vector<LONG> expected;
  } cases[] = {
      {"one horizontal line", Line(5, 2, 15, 2), 1, 0.5, std::vector<LONG>(10, 0)},
      {"the same line drawn leftwards", Line(15, 2, 5, 2), 1, 0.5, std::vector<LONG>(10, 0)},
      {"a gap joined by a line", Line(0, 0, 2, 0) + Line(4, 2, 6, 2), 1, 1, {0, 0, 0, 1, 2, 2}},
      {"overlapping lines cut at their crossing", Line(0, 0, 4, 4) + Line(2, 4, 6, 0), 1, 1, {0, 1, 2, 3, 2, 1}},
      {"the same with the first line reversed", Line(4, 4, 0, 0) + Line(6, 0, 2, 4), 1, 1, {0, 1, 2, 3, 2, 1}},
      {"the upper half of an arc", Arc(0, 0, 2, 0, 180), 1, 1, {0, 1, 2, 1}},
      {"the lower half of an arc", Arc(0, 0, 2, 180, 360), 1, 0.3, {6, 1, 0, 1}},
      {"an arc below one unit counts as upper", Arc(0, 0, 0.5, 180, 360), 0.25, 0.1, {0, 4, 5, 4}},
      {"a light-weight polyline with a bulge", lw, 0.5, 0.1, {0, 8, 10, 8}},
      {"the same with widths per vertex", lwWidths, 0.5, 0.1, {0, 8, 10, 8}},
      {"a polyline of vertices", poly, 0.5, 0.1, {0, 8, 10, 8}},
  };
  for (const auto& c : cases) {
    const CString path = WriteText("d.tmp", Drawing(c.entities));
    EXPECT_TRUE(IsDxfFile(path)) << c.name;
    EXPECT_EQ(Samples(path, c.dX, c.dZ), c.expected) << c.name;
  }

  // The question sees the outline's size and the starting spacings; the units it gives are kept.
  m_questions.m_dX = 1, m_questions.m_dZ = 0.5;
  CKXMatrix16* p = nullptr;
  ASSERT_EQ(LoadDxfFile(WriteText("h.tmp", Drawing(Line(5, 2, 15, 3))), p, FALSE), 1);
  auto m = Own(p);
  EXPECT_DOUBLE_EQ(m_questions.m_dWidth, 10);
  EXPECT_DOUBLE_EQ(m_questions.m_dHeight, 1);
  EXPECT_DOUBLE_EQ(m_questions.m_dAskedX, 0.1);
  EXPECT_DOUBLE_EQ(m->GetStep(1), 1);
  EXPECT_DOUBLE_EQ(m->GetStep(3), 0.5);
  EXPECT_EQ(m->GetStepUnit(1), CString(u"mm"));
  EXPECT_EQ(m->GetLengthUnit(3), CString(u"µm"));
  EXPECT_EQ(m->GetUnitRatio(1), 1);
}

TEST_F(DxfTest, QuestionAnswersAndSilentLoads) {
  const CString path = WriteText("q.tmp", Drawing(Line(0, 0, 10, 1)));
  // A result of 1 means loaded, 2 cancelled and 0 refused. A silent load gets 1 although the
  // handler would cancel, and an answer of -1 also loads, with the starting spacings.
  const struct {
    int answer;
    BOOL silent;
    int expected;
  } cases[] = {{IDCANCEL, FALSE, 2}, {IDABORT, FALSE, 0}, {IDCANCEL, TRUE, 1}, {-1, FALSE, 1}};
  for (const auto& c : cases) {
    m_questions.m_nAnswer = c.answer;
    CKXMatrix16* p = nullptr;
    EXPECT_EQ(LoadDxfFile(path, p, c.silent), c.expected) << c.answer;
    auto m = Own(p);
    EXPECT_EQ(m != nullptr, c.expected == 1) << c.answer;
    if (m) {  // the silent spacings, no units
      EXPECT_EQ(m->GetNx(), 100);
      EXPECT_DOUBLE_EQ(m->GetStep(1), 0.1);
      EXPECT_EQ(m->GetStepUnit(1), CString());
    }
  }
  // Cancel ends the dispatcher's load with 2; any other answer but OK with 0, without post-processing.
  CLoadingStudiableParams params;
  for (int id : {242, 0}) {
    CObArray got;
    m_questions.m_nAnswer = IDCANCEL;
    EXPECT_EQ(LoadStudiablesFromFile(path, got, FALSE, FALSE, id, params), 2) << id;
    EXPECT_EQ(got.GetSize(), 0);
    m_questions.m_nAnswer = IDABORT;
    EXPECT_EQ(LoadStudiablesFromFile(path, got, FALSE, FALSE, id, params), 0) << id;
    // The handler still answers IDABORT; the silent flag alone turns the 0 into a load. The one
    // object the array now holds is the test's to delete.
    EXPECT_EQ(LoadStudiablesFromFile(path, got, TRUE, FALSE, id, params), 1) << id;
    ASSERT_EQ(got.GetSize(), 1);
    delete got[0];
  }
  // No question installed: silent spacings.
  SetLoadQuestions(nullptr);
  CKXMatrix16* p = nullptr;
  EXPECT_EQ(LoadDxfFile(path, p, FALSE), 1);
  EXPECT_EQ(Own(p)->GetNx(), 100);
}

TEST_F(DxfTest, DetectionAndDamagedDrawings) {
  // The group codes are matched with their padding, so "0" without its two blanks is not detected,
  // while both line endings are. The first section must be HEADER.
  const struct {
    const char* text;
    bool detected;
  } heads[] = {{"  0\nSECTION\n  2\nHEADER\n", true},
               {"  0\r\nSECTION\r\n  2\r\nHEADER\r\n", true},
               {"0\nSECTION\n2\nHEADER\n", false},
               {"  0\nSECTION\n  2\nENTITIES\n", false},
               {"  0\nSECTION\n", false},
               {"", false}};
  for (const auto& h : heads) EXPECT_EQ(IsDxfFile(WriteText("h.tmp", h.text)) == 1, h.detected) << h.text;
  EXPECT_FALSE(IsDxfFile(PathOf("missing.tmp")));

  // An entity cut short by the end of the file is dropped; the ones before it stay.
  std::string cut = Drawing(Line(0, 0, 1, 1) + Line(1, 1, 3, 0));
  // The last " 21" belongs to the second line, which thus keeps its end point's x but loses its y.
  cut = cut.substr(0, cut.rfind(" 21"));
  EXPECT_EQ(ReadDxfEntities(WriteText("c.tmp", cut)).size(), 1u);

  const struct {
    const char* name;
    std::string text;
  } refused[] = {
      {"no entity", Drawing("")},
      {"a vertical line alone", Drawing(Line(1, 0, 1, 5))},
      {"a coordinate beyond doubles", Drawing("LINE\n 10\n0\n 20\n0\n 11\n1e400\n 21\n1\n  0\n")},
      {"heights beyond 32 bits", Drawing(Line(0, 0, 1, 1e12))},
      {"more points than a profile holds", Drawing(Line(0, 0, 1e12, 1))},
  };
  for (const auto& r : refused) {
    CKXMatrix16* p = nullptr;
    EXPECT_EQ(LoadDxfFile(WriteText("r.tmp", r.text), p, TRUE), 0) << r.name;
    EXPECT_EQ(p, nullptr) << r.name;
  }
  // Lines, an arc and a bulged polyline in one drawing, so that damage can reach the reading of
  // each. The callback ignores the result, since a damaged text may load or not.
  const std::string good = Drawing(Line(0, 0, 4, 4) + Line(2, 4, 6, 0) + Arc(8, 0, 2, 0, 180) +
                                   "LWPOLYLINE\n 10\n10\n 20\n0\n 42\n0.5\n 10\n12\n 20\n1\n  0\n");
  SweepHostile(*this, Bytes(good.begin(), good.end()), "s.tmp", [](const CString& path) {
    CKXMatrix16* p = nullptr;
    LoadDxfFile(path, p, TRUE);
    delete p;
  });
}

TEST_F(DxfTest, ContourAnalysesWrittenAsDrawings) {
  CKXMatrix16 profile(50, 1);
  profile.SetStep(1, 1);
  CContourAnalysis analysis(&profile);
  EXPECT_EQ(SaveDxfFile(PathOf("none.tmp"), analysis), 0);
  EXPECT_FALSE(std::filesystem::exists(m_root / "none.tmp"));

  CSegment s;
  s.SetFromPoints(CRealPoint(1, 2), CRealPoint(3, 1));
  analysis.m_Segments.push_back(s);
  CArc a;  // a valley: the centre above the middle of its two points
  a.m_ptCentre = CRealPoint(5, 3);
  a.m_dRadius = 2;
  a.m_ptStart = CRealPoint(5, 1);
  a.m_ptEnd = CRealPoint(7, 3);
  analysis.m_Arcs.push_back(a);
  CArc b;  // a crest
  b.m_ptCentre = CRealPoint(5, 0);
  b.m_dRadius = 1;
  b.m_ptStart = CRealPoint(4, 0);
  b.m_ptEnd = CRealPoint(5, 1);
  analysis.m_Arcs.push_back(b);

  const CString path = PathOf("w.tmp");
  ASSERT_EQ(SaveDxfFile(path, analysis), 1);
  const Bytes bytes = Read(path);
  const std::string text(bytes.begin(), bytes.end());
  EXPECT_EQ(text.rfind("  0\nSECTION\n  2\nHEADER\n  9\n$ACADVER\n  1\nAC1009\n  9\n$INSBASE\n", 0), 0u);
  // The number preferences' three significant digits, the integer part kept whole.
  EXPECT_NE(text.find("$EXTMIN\n 10\n101\n 20\n101\n"), std::string::npos);
  // The entities are scaled by 100, while the extents here are the segment's x 1 to 3 and y 1 to 2
  // times 101; the arcs' points do not enter them.
  EXPECT_NE(text.find("$EXTMAX\n 10\n303\n 20\n202\n"), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 15), "ENDSEC\n  0\nEOF\n");
  EXPECT_EQ(text.find('\r'), std::string::npos);
  EXPECT_TRUE(IsDxfFile(path));

  // Read back: coordinates times 100; the valley's angles exchanged, the crest's kept.
  const CDxfObjTab got = ReadDxfEntities(path);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].kind, 0);
  EXPECT_NEAR(got[0].x1, 100, 1e-9);
  EXPECT_NEAR(got[0].y1, 200, 1e-9);
  EXPECT_NEAR(got[0].x2, 300, 1e-9);
  EXPECT_NEAR(got[0].y2, 100, 1e-9);
  constexpr double kDeg = std::numbers::pi / 180;
  EXPECT_EQ(got[1].kind, 1);
  EXPECT_NEAR(got[1].dCentreX, 500, 1e-9);
  EXPECT_NEAR(got[1].dRadius, 200, 1e-9);
  // The valley runs from its start point below the centre, at 270 degrees, to its end point on the
  // right, at 0. The crest's start point lies at 180 and its end point at 90, and it reads back as
  // 90 to 180: both arcs are stored counter-clockwise. The file holds degrees, the reader gives
  // radians.
  EXPECT_NEAR(got[1].dStartAngle, 270 * kDeg, 1e-9);
  EXPECT_NEAR(got[1].dEndAngle, 0, 1e-9);
  EXPECT_NEAR(got[2].dStartAngle, 90 * kDeg, 1e-9);
  EXPECT_NEAR(got[2].dEndAngle, 180 * kDeg, 1e-9);

  // A destination that cannot be written fails and leaves nothing.
  EXPECT_EQ(SaveDxfFile(PathOf("no-folder/w.tmp"), analysis), 0);
}

TEST(DxfGeometry, VectorAnglesAndPolylineArcs) {
  constexpr double pi = std::numbers::pi;
  // Angles run from 0 up to 2 pi, not from -pi to pi as std::atan2 gives them: (-1, -1) is 5 pi /
  // 4, not -3 pi / 4.
  const struct {
    TDxfPoint to;
    double angle;
  } angles[] = {{{1, 0}, 0}, {{1, 1}, pi / 4}, {{-1, 1}, 3 * pi / 4}, {{-1, 0}, pi}, {{-1, -1}, 5 * pi / 4},
                {{0, -1}, 3 * pi / 2}, {{1, -1}, 7 * pi / 4}, {{0, 1}, pi / 2}};
  for (const auto& a : angles) EXPECT_NEAR(DxfVectorAngle({0, 0}, a.to), a.angle, 1e-12) << a.to.x << "," << a.to.y;

  // A quarter circle counter-clockwise from (0, 0) to (1, 1) turns about (0, 1).
  CDxfObjTab tab;
  // The bulge is the tangent of a quarter of the turn, here 90 / 4 degrees. Seen from the centre
  // (0, 1), the start point lies straight down, at 3 pi / 2, and the end point to the right, at 0.
  tab.AddPolylineSegment(0, 0, 1, 1, std::tan(pi / 8));
  tab.AddPolylineSegment(1, 1, 2, 1, 0);
  // Without a chord there is nothing to build an arc on, so despite its bulge of 1 the piece is
  // kept as kind 0, a line, and still counts in the size.
  tab.AddPolylineSegment(2, 1, 2, 1, 1);  // equal points: no arc
  ASSERT_EQ(tab.size(), 3u);
  EXPECT_EQ(tab[0].kind, 1);
  EXPECT_NEAR(tab[0].dCentreX, 0, 1e-12);
  EXPECT_NEAR(tab[0].dCentreY, 1, 1e-12);
  EXPECT_NEAR(tab[0].dRadius, 1, 1e-12);
  EXPECT_NEAR(tab[0].dStartAngle, 3 * pi / 2, 1e-12);
  EXPECT_NEAR(std::cos(tab[0].dEndAngle), 1, 1e-12);  // 0 or 2 pi by rounding
  EXPECT_EQ(tab[1].kind, 0);
  EXPECT_EQ(tab[2].kind, 0);
}

// The contour analysis frame without a view: its archive in every schema and against bad input, its
// commands, its published dimensions, its re-initialisation and the picture it paints while inactive.
#include <cmath>
#include <cstring>
#include <vector>

#include "ContourReserve.h"
#include "ContourQuotation.h"
#include "ContourWindow.h"
#include "DialogTestKit.h"
#include "DocWindows.h"
#include "MessageBoxes.h"
#include "ProfileAccess.h"
#include "ResultHolder.h"
#include "ResultManager.h"
#include "level_archive_bytes.h"
#include "resource.h"
#include "surface_fixture.h"

namespace surface_test {
namespace contour_frame {

using frames_test::Bytes;
using level_bytes::Doubles;
using level_bytes::Ints;
using level_bytes::Join;
using level_bytes::WithSchema;

// The boxes shown, answered with g_answer.
std::vector<CString> g_boxes;
// RecordBox is handed over as a plain function, so it can carry no state of its own: the answer
// and the list of texts have to live at namespace scope. The last TBoxes built decides the answer,
// and its destructor does not reset it.
int g_answer = IDOK;
int RecordBox(const CString& strText, UINT, UINT) {
  g_boxes.push_back(strText);
  return g_answer;
}
// Redirects message boxes to RecordBox for one scope. The initialiser of previous installs the
// hook and keeps the one it replaces before the constructor body runs, and the destructor puts
// that one back, so nested scopes unwind in order. The list is cleared on construction, so a count
// in g_boxes covers the boxes of the current scope.
struct TBoxes {
  PFN_MESSAGE_BOX previous = SetMessageBoxHook(&RecordBox);
  explicit TBoxes(int nAnswer = IDOK) {
    g_boxes.clear();
    g_answer = nAnswer;
  }
  ~TBoxes() { SetMessageBoxHook(previous); }
};

// Compares raw bytes at any offset, with no regard for field borders, so the part looked for
// should be long enough not to turn up by chance.
bool Contains(const Bytes& b, const Bytes& part) {
  return std::search(b.begin(), b.end(), part.begin(), part.end()) != b.end();
}

class ContourReserveTest : public SurfaceStudyTest {
 protected:
  // A profile of n points, x step 1 µm, heights in nm.
  CKXMatrix16* AddProfile(int n) {
    // The sine argument runs from 0 to just under 6 whatever n is, a little less than one period,
    // so profiles of different lengths have the same wave at the same fraction. The ramp grows
    // with the index instead: about 50 over 1000 points and 100 over 2000.
    return AddSurface(n, 1, [n](int i, int) { return 200.0 * std::sin(6.0 * i / n) + 0.05 * i; });
  }
  std::unique_ptr<CContourReserve> Frame(int nBankPosition) {
    return NewFrame<CContourReserve>(nBankPosition, CRect(20, 20, 420, 380));
  }
  // The reference points into the frame's current settings. An InitReserve on another profile
  // replaces those settings, so call this again afterwards rather than keeping an earlier
  // reference.
  static CContourAnalysis& A(CContourReserve& f) { return *f.GetSettings()->m_pAnalysis; }
  // Dimensions are made from the selected elements. Callers select again before each one, so they
  // do not rely on a selection outliving the previous dimension.
  static void Select(CContourObject& e) { e.m_bSelected = TRUE; }
  // Segments 250-750 and 100-200, an arc 300-400, points at 500 and 600, one dimension of each kind,
  // and the shape levelled on a reference.
  static void Fill(CContourReserve& f) {
    CContourAnalysis& a = A(f);
    CContourWindow& w = *f.GetWindow();
    for (auto [i1, i2] : {std::pair{250, 750}, std::pair{100, 200}}) {
      CSegment s = a.MakeSegment(i1, i2);
      // The Make functions only build an element. The caller gives it its identifier and stores
      // it, taking a fresh one from GetNextID each time so that no two elements share it.
      s.m_nID = a.GetNextID();
      a.m_Segments.push_back(s);
    }
    CArc arc = a.MakeArc(300, 400);
    arc.m_nID = a.GetNextID();
    a.m_Arcs.push_back(arc);
    for (int i : {500, 600}) {
      CContourPoint p = a.MakePointAtIndex(i);
      p.m_nID = a.GetNextID();
      a.m_ContourPoints.push_back(p);
    }
    // Four dimensions on the first segment, one between the points, one between the segments and
    // two on the arc make the eight that the archive and re-initialisation tests count. The
    // archive test also needs each kind from 1 to 7 among them.
    for (int kind : {1, 2, 3, 6}) {
      Select(a.m_Segments[0]);
      w.AddQuotation(kind);
    }
    Select(a.m_ContourPoints[0]);
    Select(a.m_ContourPoints[1]);
    w.AddQuotation(CContourQuotation::KIND_HORIZONTAL);
    Select(a.m_Segments[0]);
    Select(a.m_Segments[1]);
    w.AddQuotation(CContourQuotation::KIND_ANGLE);
    // Kind 7 has to stay the last one added: it becomes the eighth dimension, and
    // AReplacedProfileCarriesTheAnalysisOver looks it up as "Quote 8 (form)".
    for (int kind : {5, 7}) {
      Select(a.m_Arcs[0]);
      w.AddQuotation(kind);
    }
    f.GetSettings()->m_bLevelled = TRUE;
    f.GetSettings()->m_ReferenceSegment = a.MakeSegment(100, 200);
    f.GetSettings()->m_nMode = 0;
  }
  // Looks among the results published under this frame's identifier. An absent result gives an
  // empty string, so comparing with the name checks both that the result exists and that its label
  // agrees, while IsEmpty shows that it is gone.
  CString ResultName(const CContourReserve& f, const CString& name) {
    CResultHolder* h = m_doc->m_pResultManager->FindResultByName(f.m_nReserveId, name);
    return h ? h->m_strLabel : CString();
  }
};

TEST_F(ContourReserveTest, ArchiveStoresLoadsAndStoresTheSameBytes) {
  AddProfile(1000);
  auto f = Frame(LastPosition());
  ASSERT_TRUE(f->GetWindow());
  Fill(*f);
  f->m_SegmentsColor = 12;
  f->GetSettings()->m_bShowAxes = TRUE;
  f->GetSettings()->m_bIsotropic = TRUE;
  const Bytes stored = Store(f.get());
  // The first segment runs from 250 to 750 on 1000 points: 250 / 1000 = 0.25 and 750 / 1000 =
  // 0.75, expected as two adjacent doubles.
  EXPECT_TRUE(Contains(stored, Doubles({0.25, 0.75}))) << "positions are fractions of the profile";
  auto same = Load<CContourReserve>(stored);
  ASSERT_TRUE(same);
  // Storing the loaded frame again compares the whole archive at once; the checks that follow pin
  // single values, so that a failure says which one was lost.
  EXPECT_EQ(Store(same.get()), stored);
  CContourAnalysis& a = A(*same);
  ASSERT_EQ(a.m_Segments.size(), 2u);
  EXPECT_EQ(a.m_Segments[0].m_nStartIndex, 250);
  EXPECT_EQ(a.m_Segments[0].m_nEndIndex, 750);
  EXPECT_EQ(a.m_Arcs.size(), 1u);
  EXPECT_EQ(a.m_ContourPoints.size(), 2u);
  ASSERT_EQ(same->GetSettings()->m_pQuotes->GetSize(), 8);
  for (int kind = 1; kind <= 7; ++kind) {
    bool found = false;
    // Looks for the kind at any position, so the order of the dimensions is not checked here.
    for (INT_PTR i = 0; i < 8; ++i) found |= same->GetSettings()->m_pQuotes->ElementAt(i).m_nKind == kind;
    EXPECT_TRUE(found) << kind;
  }
  CString unit;
  EXPECT_DOUBLE_EQ(same->GetSettings()->m_pQuotes->ElementAt(0).GetValue(unit),
                   f->GetSettings()->m_pQuotes->ElementAt(0).GetValue(unit))
      << "the dimensions are bound to the loaded elements";
  EXPECT_EQ(same->m_SegmentsColor, 12);
  // The flag was set on the window's settings, not on the frame, so the frame's own copy has to
  // follow it through the archive.
  EXPECT_EQ(same->m_bWithAxis, 1);
  EXPECT_TRUE(same->GetSettings()->m_bIsotropic);
  EXPECT_TRUE(same->GetSettings()->m_bLevelled);
  // a new element never takes the identifier of a loaded one
  const int next = a.GetNextID();
  for (const CSegment& s : a.m_Segments) EXPECT_NE(s.m_nID, next);
  for (const CContourPoint& p : a.m_ContourPoints) EXPECT_NE(p.m_nID, next);
}

TEST_F(ContourReserveTest, PositionsFollowAProfileOfAnotherLength) {
  AddProfile(1000);
  const int shortOne = LastPosition();
  AddProfile(2000);
  auto f = Frame(shortOne);
  CContourAnalysis& a = A(*f);
  CSegment s = a.MakeSegment(250, 750);
  s.m_nID = a.GetNextID();
  a.m_Segments.push_back(s);
  // Only the position changes, without a new initialisation, so the analysis still sits on the
  // 1000 points. The archive therefore holds 0.25 and 0.75 of the short profile beside the
  // position of the long one, and loading gives 0.25 x 2000 = 500 and 0.75 x 2000 = 1500.
  f->m_nBankPosition = LastPosition();  // the stored frame names the long profile
  auto loaded = Load<CContourReserve>(Store(f.get()));
  ASSERT_TRUE(loaded);
  ASSERT_EQ(A(*loaded).m_Segments.size(), 1u);
  const CSegment& r = A(*loaded).m_Segments[0];
  EXPECT_EQ(r.m_nStartIndex, 500);
  EXPECT_EQ(r.m_nEndIndex, 1500);
  // The end point is taken from the new profile at its new index, whereas the slope is still the
  // one computed on the short profile.
  EXPECT_DOUBLE_EQ(r.m_ptEnd.x, A(*loaded).m_Points[1500].x);
  EXPECT_DOUBLE_EQ(r.m_dSlope, s.m_dSlope) << "the element keeps its own line";
}

TEST_F(ContourReserveTest, IndexOfAFractionRoundsHalvesAwayFromZero) {
  // 0.0005 x 1000 = 0.5 goes up to 1, 0.49 goes down to 0 and -0.5 goes to -1. The row {1, 7, 7}
  // shows that the result is not limited to the last index: a fraction of 1 gives n itself, one
  // past the final point.
  const struct {
    double f;
    int n, index;
  } rows[] = {{0.25, 1000, 250}, {0.25, 2000, 500}, {0.0005, 1000, 1}, {0.00049, 1000, 0}, {-0.0005, 1000, -1}, {1, 7, 7}};
  for (const auto& r : rows) EXPECT_EQ(ContourIndexOfFraction(r.f, r.n), r.index) << r.f << " x " << r.n;
}

// Older archives are built from a current one. The bytes before the frame's own part (head) are
// kept, the own part is replaced by the layout of the older schema, and WithSchema changes the
// schema number to match.
TEST_F(ContourReserveTest, EverySchemaReads) {
  AddProfile(1000);
  auto f = Frame(LastPosition());
  // Has to equal the 12 that opens own8 and each older body.
  f->m_SegmentsColor = 12;
  const Bytes stored = Store(f.get());
  const Bytes ref = Store(&f->GetSettings()->m_ReferenceSegment);
  const CContourWindowSettings& s = *f->GetSettings();
  // The centre x and y followed by the extent x and y. The checks read the first and the last of
  // the four doubles, so a reader that starts or stops one value off is noticed.
  const Bytes view = Doubles({1.5, 0.25, 2.0, 0.5});
  // the own part of a frame without elements
  const Bytes own8 = Join({Ints({12}), Doubles({s.m_ptCentre.x, s.m_ptCentre.y, s.m_Extent.x, s.m_Extent.y}),
                           Ints({s.m_bShowSegments, s.m_bShowArcs, s.m_bShowPoints, s.m_nMode, 0, 0, 0, 0, 0, 0}),
                           Doubles({0, 0}), ref, Ints({0}), Bytes(60, 0)});
  // Guards the subtraction in the next statement, which would otherwise step back past the start
  // of the stored bytes.
  ASSERT_GT(stored.size(), own8.size());
  const Bytes head(stored.begin(), stored.end() - static_cast<std::ptrdiff_t>(own8.size()));
  ASSERT_EQ(Join({head, own8}), stored) << "the own part is laid out as read below";
  // The first of the three is the background. Its -1 has to load as 7, the code that a background
  // pick of no colour also gives in CommandsFollowTheirRules.
  const Bytes colours = Ints({-1, 9, 3});
  // Segments hidden, arcs and points shown, mode 2.
  const Bytes flags = Ints({0, 1, 1, 2});
  const Bytes segment = Join({Ints({1}), Doubles({0.25, 0.75})});
  const CSegment stored250 = A(*f).MakeSegment(250, 750);
  const Bytes segObject = Store(&stored250);
  // Levelled, with the reference from fraction 0.1 to 0.2. The reference object that follows comes
  // from a frame on which none was set, so the start index of 100 expected below has to come from
  // 0.1 x 1000.
  const Bytes reference = Join({Ints({1}), Doubles({0.1, 0.2}), ref});
  const struct {
    UINT schema;
    Bytes body;
    bool colours, axis;
    // The expected m_bIsotropic. The bodies of schemas 5 and 6 both end in 64 zero bytes, yet 5
    // and older must load as 1 and 6 as 0: the value follows from the schema number, not from the
    // bytes.
    int normalised;
  } cases[] = {
      {8, Join({Ints({12}), view, flags, Ints({1, 0, 0, 0, 0}), reference, Ints({0}), Bytes(60, 0)}), false, true, 0},
      {7, Join({Ints({12}), view, flags, Ints({1, 0, 0, 0, 0}), reference, Ints({0}), Bytes(60, 0)}), false, true, 0},
      {6, Join({colours, Ints({12}), view, flags, Ints({1, 0, 0, 0, 0}), reference, Ints({0}), Bytes(60, 0)}), true, true, 0},
      {5, Join({colours, Ints({12}), view, flags, Ints({1, 0, 0, 0, 0}), reference, Bytes(64, 0)}), true, true, 1},
      {4, Join({colours, Ints({12}), view, flags, Ints({0, 0, 0, 0}), reference, Bytes(64, 0)}), true, false, 1},
      {3, Join({colours, Ints({12}), view, flags, Ints({0, 0, 0}), reference, Bytes(64, 0)}), true, false, 1},
      {2, Join({colours, Ints({12}), view, flags, Ints({0}), segment, segObject, Ints({0}), Bytes(64, 0)}), true, false, 1},
      {1, Join({colours, Ints({12}), view, flags, Ints({0}), segment, Ints({0}), Bytes(64, 0)}), true, false, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.schema);
    auto old = Load<CContourReserve>(WithSchema(Join({head, c.body}), c.schema));
    ASSERT_TRUE(old);
    const CContourWindowSettings& t = *old->GetSettings();
    EXPECT_EQ(old->m_SegmentsColor, 12);
    EXPECT_DOUBLE_EQ(t.m_ptCentre.x, 1.5);
    EXPECT_DOUBLE_EQ(t.m_Extent.y, 0.5);
    EXPECT_FALSE(t.m_bShowSegments);
    EXPECT_EQ(t.m_nMode, 2);
    EXPECT_EQ(t.m_bShowAxes, c.axis);
    EXPECT_EQ(t.m_bIsotropic, c.normalised);
    EXPECT_EQ(t.m_bLevelled, c.schema > 2);
    if (c.schema > 2) EXPECT_EQ(t.m_ReferenceSegment.m_nStartIndex, 100);
    if (c.colours) {
      EXPECT_EQ(old->m_BkColor, 7) << "-1 is no background";
      EXPECT_EQ(t.m_nBackgroundColor, 7);
    }
    // Schema 2 stores the fractions and then the segment object, schema 1 the fractions alone;
    // both have to give the segment from 250 to 750.
    if (c.schema <= 2) {
      ASSERT_EQ(A(*old).m_Segments.size(), 1u);
      EXPECT_EQ(A(*old).m_Segments[0].m_nStartIndex, 250);
      EXPECT_EQ(A(*old).m_Segments[0].m_nEndIndex, 750);
      // No identifier was assigned to the segment stored for schema 2, and schema 1 holds none, so
      // a value other than 0 has to be given while loading.
      EXPECT_NE(A(*old).m_Segments[0].m_nID, 0);
    }
  }
}

TEST_F(ContourReserveTest, FirstDimensionsTakeTheDigitsOfTheStoredStyle) {
  // A dimension of schema 1 holds no digits nor identifier display: it takes those of the stored
  // default style; a later schema keeps its own.
  const CString section = u"Settings\\Contour\\Quotation";
  // 5 digits and a shown identifier differ from the 2 and FALSE given to q below, so the values
  // read back tell whether they came from the stored style or from the archive.
  ShellWriteProfileInt(section, u"nSignificantDigits", 5);
  ShellWriteProfileInt(section, u"bDisplayQuoteID", 1);
  AddProfile(1000);
  auto f = Frame(LastPosition());
  f->m_SegmentsColor = 12;
  f->GetSettings()->m_pQuotes->RemoveAll();
  const Bytes stored = Store(f.get());
  const Bytes ref = Store(&f->GetSettings()->m_ReferenceSegment);
  const CContourWindowSettings& s = *f->GetSettings();
  const Bytes own8 = Join({Ints({12}), Doubles({s.m_ptCentre.x, s.m_ptCentre.y, s.m_Extent.x, s.m_Extent.y}),
                           Ints({s.m_bShowSegments, s.m_bShowArcs, s.m_bShowPoints, s.m_nMode, 0, 0, 0, 0, 0, 0}),
                           Doubles({0, 0}), ref, Ints({0}), Bytes(60, 0)});
  ASSERT_GT(stored.size(), own8.size());
  const Bytes head(stored.begin(), stored.end() - static_cast<std::ptrdiff_t>(own8.size()));
  ASSERT_EQ(Join({head, own8}), stored);

  CContourQuotation q;
  q.m_nSignificantDigits = 2;
  q.m_bDisplayQuoteID = FALSE;
  const Bytes four = Store(&q);
  // schema 4 ends with the number, identifier display, digits and stored value (20 bytes), the two
  // anchors and the angle type (12) and 52 reserved bytes; schema 1 has the three legacy anchors
  // (here none) and 64 reserved bytes in their place
  ASSERT_GT(four.size(), 84u);
  Bytes one(four.begin(), four.end() - 84);
  // An object whose class appears for the first time in the archive opens with the tag 0xFFFF,
  // followed by the schema in two bytes, low byte first. Setting bytes 2 and 3 to 1 and 0
  // therefore makes it schema 1; the assertions stop the test if the object does not start that
  // way.
  ASSERT_EQ(one[0], 0xFF);
  ASSERT_EQ(one[1], 0xFF);
  one[2] = 1;  // the class's schema
  one[3] = 0;
  // Three absent anchors are three null object tags of two bytes each, hence 6 zero bytes before
  // the 64 reserved ones.
  one = Join({one, Bytes(6, 0), Bytes(64, 0)});
  const struct {
    const char* what;
    Bytes quotation;
    int digits;
    BOOL showID;
  } cases[] = {{"schema 4", four, 2, FALSE}, {"schema 1", one, 5, TRUE}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Same layout as own8, with the dimension count after the axes flag raised from 0 to 1 and the
    // dimension put right behind it. The four zeros that follow are the segment, arc and point
    // counts and the levelled flag.
    const Bytes body = Join({Ints({12}), Doubles({s.m_ptCentre.x, s.m_ptCentre.y, s.m_Extent.x, s.m_Extent.y}),
                             Ints({s.m_bShowSegments, s.m_bShowArcs, s.m_bShowPoints, s.m_nMode, 0, 1}), c.quotation,
                             Ints({0, 0, 0, 0}), Doubles({0, 0}), ref, Ints({0}), Bytes(60, 0)});
    // The frame keeps its current schema here; only the dimension inside it is of an older one.
    auto loaded = Load<CContourReserve>(Join({head, body}));
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loaded->GetSettings()->m_pQuotes->GetSize(), 1);
    const CContourQuotation& read = loaded->GetSettings()->m_pQuotes->ElementAt(0);
    EXPECT_EQ(read.m_nSignificantDigits, c.digits);
    EXPECT_EQ(read.m_bDisplayQuoteID, c.showID);
  }
}

TEST_F(ContourReserveTest, BadArchivesAreRefused) {
  AddProfile(1000);
  auto f = Frame(LastPosition());
  const Bytes stored = Store(f.get());
  const Bytes ref = Store(&f->GetSettings()->m_ReferenceSegment);
  const Bytes tail = Join({Ints({0, 0}), Doubles({0, 0}), ref, Ints({0}), Bytes(60, 0)});
  const CContourWindowSettings& s = *f->GetSettings();
  // Stops after the axes flag, so whatever a row appends is read from the dimension count onwards.
  const Bytes front = Join({Ints({f->m_SegmentsColor}), Doubles({s.m_ptCentre.x, s.m_ptCentre.y, s.m_Extent.x, s.m_Extent.y}),
                            Ints({s.m_bShowSegments, s.m_bShowArcs, s.m_bShowPoints, s.m_nMode, 0})});
  const Bytes own = Join({front, Ints({0, 0, 0}), tail});
  const Bytes head(stored.begin(), stored.end() - static_cast<std::ptrdiff_t>(own.size()));
  ASSERT_EQ(Join({head, own}), stored);
  // Except in the truncated row, each body ends right after its bad value. The loader has to
  // refuse that value as soon as it is read: reading on would run out of bytes and report
  // endOfFile instead of badIndex. The truncated row has four valid counts of 0 and stops before
  // the levelled flag.
  const struct {
    const char* name;
    Bytes body;
    int cause;
  } rows[] = {
      {"too many dimensions", Join({front, Ints({70000})}), CArchiveException::badIndex},
      {"a dimension of another class", Join({front, Ints({1}), ref}), CArchiveException::badIndex},
      {"negative segment count", Join({front, Ints({0, -1})}), CArchiveException::badIndex},
      {"too many arcs", Join({front, Ints({0, 0, 65537})}), CArchiveException::badIndex},
      {"too many points", Join({front, Ints({0, 0, 0, 1 << 30})}), CArchiveException::badIndex},
      {"fraction past the end", Join({front, Ints({0, 1}), Doubles({0.5, 1.5})}), CArchiveException::badIndex},
      {"fraction not a number", Join({front, Ints({0, 0, 1}), Doubles({NAN, 0.5})}), CArchiveException::badIndex},
      {"truncated", Join({front, Ints({0, 0, 0}), Ints({0})}), CArchiveException::endOfFile},
  };
  for (const auto& r : rows) EXPECT_EQ(LoadCause(Join({head, r.body})), r.cause) << r.name;
}

TEST_F(ContourReserveTest, CommandsFollowTheirRules) {
  AddProfile(1000);
  TMainWindowPresent main;
  TBoxes boxes;
  auto f = Frame(LastPosition());
  CContourWindowSettings& s = *f->GetSettings();
  CContourAnalysis& a = A(*f);
  // tools toggle with the selection tool
  s.m_nMode = 0;
  f->OnCommand(ID_CONTOUR_SEGMENT_TOOL);
  EXPECT_EQ(s.m_nMode, 1);
  f->OnCommand(ID_CONTOUR_SEGMENT_TOOL);
  EXPECT_EQ(s.m_nMode, 0);
  f->OnCommand(ID_CONTOUR_ARC_TOOL);
  EXPECT_EQ(s.m_nMode, 2);
  f->OnCommand(ID_CONTOUR_SELECTION_TOOL);
  EXPECT_EQ(s.m_nMode, 0);
  // zoom in three times
  const double width = s.m_Extent.x;
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(f->OnCommand(ID_CONTOUR_ZOOM_IN));
  // Each step multiplies the extent by 0.9, and 0.9 x 0.9 x 0.9 = 0.729. The tolerance scales with
  // the width because the product is rounded at each step.
  EXPECT_NEAR(s.m_Extent.x, width * 0.729, 1e-12 * width);
  // an angle needs two segments
  CSegment seg = a.MakeSegment(100, 300);
  seg.m_nID = a.GetNextID();
  seg.m_bSelected = TRUE;
  a.m_Segments.push_back(seg);
  EXPECT_FALSE(f->OnCommand(ID_CONTOUR_ANGLE_QUOTE));
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0], LoadStringById(IDS_CONTOUR_NEED_TWO_SEGMENTS));
  EXPECT_EQ(s.m_pQuotes->GetSize(), 0);
  // a vertical dimension between two points from the segment tool ends in the selection tool
  a.m_Segments[0].m_bSelected = FALSE;
  for (int i : {400, 700}) {
    CContourPoint p = a.MakePointAtIndex(i);
    p.m_nID = a.GetNextID();
    p.m_bSelected = TRUE;
    a.m_ContourPoints.push_back(p);
  }
  s.m_nMode = 1;
  EXPECT_TRUE(f->OnCommand(ID_CONTOUR_VERTICAL_QUOTE));
  EXPECT_EQ(s.m_pQuotes->GetSize(), 1);
  EXPECT_EQ(s.m_nMode, 0);
  // colour picks: no colour refused for the curve and the segments, accepted for the background
  f->m_nPendingFillInCommand = ID_STUDY_CURVE_COLOR;
  const int curve = f->m_CurveColor;
  EXPECT_FALSE(f->OnCommand(KX_FIRST_AUTO_COMMAND + 7));
  EXPECT_EQ(f->m_CurveColor, curve);
  f->m_nPendingFillInCommand = ID_CONTOUR_SEGMENTS_COLOR;
  EXPECT_FALSE(f->OnCommand(KX_FIRST_AUTO_COMMAND + 7));
  // The pending command is not set again: a refused pick leaves it in force, so the next one still
  // goes to the segments.
  EXPECT_TRUE(f->OnCommand(KX_FIRST_AUTO_COMMAND + 3));
  EXPECT_EQ(f->m_SegmentsColor, 3);
  // The frame and its window settings each hold the colour, and an accepted pick has to update
  // both; the same goes for the background below.
  EXPECT_EQ(s.m_nElementColor, 3);
  f->m_nPendingFillInCommand = ID_STUDY_BACKGROUND_COLOR;
  EXPECT_TRUE(f->OnCommand(KX_FIRST_AUTO_COMMAND + 7));
  EXPECT_EQ(f->m_BkColor, 7);
  EXPECT_EQ(s.m_nBackgroundColor, 7);
}

TEST_F(ContourReserveTest, AutomaticSearchAskedFirst) {
  AddProfile(1000);
  TMainWindowPresent main;
  auto f = Frame(LastPosition());
  CContourAnalysis& a = A(*f);
  CSegment seg = a.MakeSegment(100, 300);
  seg.m_nID = a.GetNextID();
  a.m_Segments.push_back(seg);
  {
    // the tolerances confirmed, the question answered with Cancel: the drawn segment stays
    TBoxes boxes(IDCANCEL);
    CDialogScriptRunner runner;
    runner.Then(CDialogScript().Click(IDOK));
    EXPECT_FALSE(f->OnCommand(ID_CONTOUR_AUTO_SEARCH));
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0], LoadStringById(IDS_CONTOUR_CONFIRM_SEARCH));
    ASSERT_EQ(a.m_Segments.size(), 1u);
    EXPECT_EQ(a.m_Segments[0].m_nStartIndex, 100);
  }
  {
    // the tolerances cancelled: no question
    TBoxes boxes(IDOK);
    CDialogScriptRunner runner;
    runner.Then(CDialogScript().Click(IDCANCEL));
    EXPECT_FALSE(f->OnCommand(ID_CONTOUR_AUTO_SEARCH));
    EXPECT_TRUE(g_boxes.empty());
    EXPECT_EQ(a.m_Segments.size(), 1u);
  }
  {
    TBoxes boxes(IDOK);
    CDialogScriptRunner runner;
    runner.Then(CDialogScript().Click(IDOK));
    EXPECT_TRUE(f->OnCommand(ID_CONTOUR_AUTO_SEARCH));
    // Passes when the search left a segment or an arc, or when at least two boxes were shown: the
    // first is the confirmation, so a second one is the message.
    EXPECT_FALSE(a.m_Segments.empty() && a.m_Arcs.empty() && g_boxes.size() < 2) << "a detection or its message";
  }
}

TEST_F(ContourReserveTest, DimensionsRenumberedAfterADelete) {
  AddProfile(1000);
  TMainWindowPresent main;
  auto f = Frame(LastPosition());
  CContourAnalysis& a = A(*f);
  for (auto [i1, i2] : {std::pair{100, 300}, std::pair{400, 600}}) {
    CSegment s = a.MakeSegment(i1, i2);
    s.m_nID = a.GetNextID();
    a.m_Segments.push_back(s);
  }
  // Gives Quote 1 (horizontal), Quote 2 (vertical) and Quote 3 (oblique), all on the second
  // segment, which is selected anew for each command.
  for (UINT id : {ID_CONTOUR_HORIZONTAL_QUOTE, ID_CONTOUR_VERTICAL_QUOTE, ID_CONTOUR_OBLIQUE_QUOTE}) {
    a.m_Segments[1].m_bSelected = TRUE;
    ASSERT_TRUE(f->OnCommand(id));
  }
  EXPECT_EQ(ResultName(*f, u"Quote 3 (oblique)"), u"Quote 3 (oblique)");
  f->GetSettings()->m_pQuotes->ElementAt(0).m_bSelected = TRUE;
  a.m_Segments[0].m_bSelected = TRUE;  // used by no dimension: it goes too
  EXPECT_TRUE(f->OnCommand(ID_CONTOUR_DELETE));
  // The first segment was deleted with the dimension; the second stays because two dimensions
  // still use it.
  EXPECT_EQ(a.m_Segments.size(), 1u);
  ASSERT_EQ(f->GetSettings()->m_pQuotes->GetSize(), 2);
  // A result's name holds its position as well as its kind, so removing the first dimension turns
  // 2 into 1 and 3 into 2. The old names must disappear too, or the document would keep results of
  // dimensions that no longer exist.
  EXPECT_EQ(ResultName(*f, u"Quote 1 (vertical)"), u"Quote 1 (vertical)");
  EXPECT_EQ(ResultName(*f, u"Quote 2 (oblique)"), u"Quote 2 (oblique)");
  EXPECT_TRUE(ResultName(*f, u"Quote 3 (oblique)").IsEmpty());
  EXPECT_TRUE(ResultName(*f, u"Quote 1 (horizontal)").IsEmpty());
  EXPECT_TRUE(ResultName(*f, u"TO DELETE").IsEmpty());
  // a new initialisation publishes the same list
  ASSERT_TRUE(f->InitReserve());
  EXPECT_EQ(f->GetSettings()->m_pQuotes->GetSize(), 2);
  EXPECT_EQ(ResultName(*f, u"Quote 2 (oblique)"), u"Quote 2 (oblique)");
}

TEST_F(ContourReserveTest, ReinitialisationKeepsOrCarriesTheAnalysis) {
  AddProfile(1000);
  const int first = LastPosition();
  AddProfile(1000);
  auto f = Frame(first);
  Fill(*f);
  ASSERT_TRUE(f->InitReserve());
  EXPECT_EQ(A(*f).m_Segments.size(), 2u);
  EXPECT_EQ(f->GetSettings()->m_pQuotes->GetSize(), 8);
  // bound to another profile: the settings are made anew on it with the same tables
  f->m_nBankPosition = LastPosition();
  // Kept for the comparison of addresses below, which shows that the settings were replaced and
  // not just updated.
  CContourWindowSettings* before = f->GetSettings();
  ASSERT_TRUE(f->InitReserve());
  EXPECT_NE(f->GetSettings(), before);
  EXPECT_EQ(A(*f).GetProfile(), f->GetProfile());
  EXPECT_EQ(A(*f).m_Segments.size(), 2u);
  EXPECT_EQ(A(*f).m_ContourPoints.size(), 2u);
  EXPECT_EQ(f->GetSettings()->m_pQuotes->GetSize(), 8);
  EXPECT_TRUE(f->GetWindow());
}

TEST_F(ContourReserveTest, AReplacedProfileCarriesTheAnalysisOver) {
  AddProfile(1000);
  const int position = LastPosition();
  auto f = Frame(position);
  Fill(*f);
  // The frame has to be registered with the document, since the replacement below reaches it from
  // there: the test does not call InitReserve itself.
  m_doc->AddReserve(f.get(), ID_STUDIES_CONTOUR_ANALYSIS);
  auto* longer = new CKXMatrix16(2000, 1);
  // 2000 points span 1999 steps of 0.001 mm, the same 1 µm step as AddProfile.
  longer->SetMatrixAxesAndLengths(u"mm", u"mm", u"\u00b5m", 0.001 * 1999, 0, FALSE, 0.001);
  for (int i = 0; i < 2000; ++i) longer->At(i, 0) = 3 * i;
  // The heights were written straight into the samples, so the range has to be computed again
  // before the matrix is used.
  longer->RecomputeZRange();
  ASSERT_TRUE(m_doc->ReplaceBankStudiable(position, longer, FALSE));
  CContourReserve* frame = f.release();  // the document owns it now
  // The very matrix passed in is now in the bank, not a copy of it.
  EXPECT_EQ(A(*frame).GetProfile(), longer);
  EXPECT_EQ(A(*frame).GetPointCount(), 2000);
  EXPECT_EQ(A(*frame).m_Segments.size(), 2u);
  EXPECT_EQ(frame->GetSettings()->m_pQuotes->GetSize(), 8);
  ASSERT_TRUE(frame->GetWindow());
  EXPECT_TRUE(ResultName(*frame, u"Quote 8 (form)") == u"Quote 8 (form)") << "published again";
}

TEST_F(ContourReserveTest, SettingsKeepTheSegmentsColourAndTheAxes) {
  AddProfile(100);
  auto f = Frame(LastPosition());
  // Has neither a document nor an initialisation, so loading settings has to work on a bare frame.
  auto fresh = std::make_unique<CContourReserve>();
  EXPECT_FALSE(fresh->LoadSettings(FALSE, u"Memo")) << "nothing saved yet";
  f->SaveSettings(FALSE, u"Default");
  ASSERT_TRUE(fresh->LoadSettings(FALSE, u"Default"));
  // 16 is the colour of a frame on which none was chosen, saved above before any change.
  EXPECT_EQ(fresh->m_SegmentsColor, 16);
  EXPECT_EQ(fresh->m_bWithAxis, 0);
  f->m_SegmentsColor = 5;
  f->GetSettings()->m_bShowAxes = TRUE;  // the window's flag is the one kept
  f->SaveSettings(FALSE, u"Memo");
  ASSERT_TRUE(fresh->LoadSettings(FALSE, u"Memo"));
  EXPECT_EQ(fresh->m_SegmentsColor, 5);
  EXPECT_EQ(fresh->m_bWithAxis, 1);
}

TEST_F(ContourReserveTest, UnusableProfilesLeaveAGreyFrame) {
  CKXMatrix16* holes = AddProfile(200);
  holes->NewMask();
  // A single unmeasured point among 200 is enough to make the profile unusable.
  for (int i = 0; i < 200; ++i) holes->GetMask()->Cell(i, 0) = i == 10 ? MASK_NOT_MEASURED : MASK_MEASURED;
  const int withHoles = LastPosition();
  CKXMatrix16* xBad = AddProfile(200);
  xBad->m_strXLengthUnit = u"s";
  const int badX = LastPosition();
  // With both units wrong the message is the one about x, so x is checked before z.
  CKXMatrix16* both = AddProfile(200);
  both->m_strXLengthUnit = u"s";
  both->m_strZLengthUnit = u"V";
  const int badBoth = LastPosition();
  CKXMatrix16* zBad = AddProfile(200);
  zBad->m_strZLengthUnit = u"V";
  const int badZ = LastPosition();
  const struct {
    int position;
    UINT message;
  } rows[] = {{withHoles, IDS_NMP_STUDY_UNUSABLE}, {badX, IDS_CONTOUR_X_UNIT_UNUSABLE},
              {badBoth, IDS_CONTOUR_X_UNIT_UNUSABLE}, {badZ, IDS_CONTOUR_Z_UNIT_UNUSABLE}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.message);
    auto f = Frame(r.position);
    EXPECT_EQ(f->m_strMessage, LoadStringById(r.message));
    EXPECT_FALSE(f->GetWindow());
    EXPECT_FALSE(f->m_bActivatable);
    EXPECT_TRUE(f->GetSettings()) << "the settings stay";
    Picture pic;
    f->Draw(&pic.dc, f->m_rect);
    // The point (200, 200) lies well inside the frame's rectangle, which runs from (20, 20) to
    // (420, 380).
    EXPECT_EQ(pic.At(200, 200), RGB(200, 200, 200));
    EXPECT_EQ(f->RenderToBitmap(&pic.dc), nullptr) << "no picture without a window";
  }
}

TEST_F(ContourReserveTest, InactivePictureIsTheWindowsOwnPaint) {
  AddProfile(1000);
  auto f = Frame(LastPosition());
  Fill(*f);
  f->GetSettings()->m_bShowAxes = TRUE;
  Picture page;
  f->Draw(&page.dc, f->m_rect);
  page.Save("contour_frame_inactive.png");
  const CRect inner = f->m_rectInner;
  // as the window paints itself: into a bitmap of its size
  QImage own(inner.Width(), inner.Height(), QImage::Format_RGB32);
  // A new QImage holds undefined pixels, so it is filled before anything is drawn, or parts left
  // unpainted could differ at random.
  own.fill(Qt::white);
  CDC dc;
  ASSERT_TRUE(dc.CreateOnImage(&own));
  f->GetWindow()->DrawContents(&dc, CRect(0, 0, inner.Width(), inner.Height()));
  // Ends the drawing on the image before its pixels are saved and compared.
  dc.DeleteDC();
  own.save(QCoreApplication::applicationDirPath() + "/contour_window_own_paint.png");
  HBITMAP copy = f->RenderToBitmap(&page.dc);
  EXPECT_NE(copy, nullptr);
  // The caller owns the bitmap that RenderToBitmap returns.
  if (copy) ::DeleteObject(copy);
  int differing = 0;
  // The window's picture starts at (0, 0) and the one on the page at the corner of the inner
  // rectangle, hence the offset. The comparison is exact: one differing pixel fails the test.
  for (int y = 0; y < inner.Height(); ++y)
    for (int x = 0; x < inner.Width(); ++x) differing += page.img.pixel(inner.left + x, inner.top + y) != own.pixel(x, y);
  EXPECT_EQ(differing, 0);
}

}  // namespace contour_frame
}  // namespace surface_test

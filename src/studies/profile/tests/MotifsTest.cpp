// The motifs study: the ISO 12085 values on profiles of known motifs, the segmentation method against
// them, the line of values, the results given to the document, the commands, and the archives of
// every schema.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

#include "KXMatrix16.h"
#include "Mask.h"
#include "Motifs.h"
#include "MotifsReserve.h"
#include "NoValue.h"
#include "ParameterTestProfiles.h"
#include "ResultManager.h"
#include "archive_bytes.h"
#include "frames_fixture.h"
#include "study_test_fixture.h"
#include "resource.h"

namespace motifs_test {
namespace {

using frames_test::Bytes;
using Frame = CMotifsReserve;
using namespace profile_study_test;

// Triangles of 0.1 mm and 2 µm, over a sine of 1 mm and 10 µm when asked; 12 mm at 1 µm, Z in nm.
double Triangles(int i) {
  // Position in the triangle runs from 0 to 0.99: point 0 gives -1000, point 25 gives 0, point 50
  // the peak of 1000 and point 75 gives 0 again, so the height is 2000 nm.
  const double t = static_cast<double>(i % 100) / 100;
  return 1000.0 * (t < 0.5 ? 4 * t - 1 : 3 - 4 * t);
}
double TrianglesOnSine(int i) { return Triangles(i) + 10000.0 * std::sin(2 * M_PI * i / 1000); }

// Fixture for the motifs tests. A frame reads the profile added last, and its settings must be
// given in the callback of NewFrame to count in the first computation.
class MotifsTest : public study_test::StudyFramesTest<> {
 protected:
  CKXMatrix16* AddProfile(const std::function<double(int)>& f, int nx = 12001) {
    CKXMatrix16* p = MakeTestProfile(nx, 1.0, 1.0, f).release();
    m_doc->AddToBank(nullptr, p, FALSE);
    return p;
  }
  std::unique_ptr<Frame> NewFrame(const std::function<void(Frame&)>& before = {}) {
    return NewFrameOnLast<Frame>(CRect(20, 20, 620, 420), before, FALSE);
  }
  // Returns 12345.0 when the document holds no result of that name for this frame. The tests use
  // it both ways: as a failure, and as proof that a value was not given.
  double Result(const Frame& f, const char16_t* name) {
    CResultHolder* h = m_doc->m_pResultManager->FindResultByName(f.m_nReserveId, CString(name));
    return h ? h->m_dValue : 12345.0;
  }
};

// A null pointer gives -1, which keeps "no motifs computed" apart from a count of zero.
int Motifs(const CMotifs* m) { return m ? m->m_nPeakCount : -1; }

TEST_F(MotifsTest, IsoValuesOfTrianglesAndOfTrianglesOnASine) {
  AddProfile(Triangles);
  auto f = NewFrame();
  // Heights go in as nanometres and the parameters come out in micrometres: from -1000 to 1000 nm
  // is 2 µm.
  EXPECT_NEAR(f->m_dPt, 2.0, 0.001);
  EXPECT_NEAR(f->m_dR, 2.0, 0.001);
  EXPECT_NEAR(f->m_dRx, 2.0, 0.001);
  EXPECT_LE(f->m_dAR, 0.5 + 1e-9);
  // Neighbouring triangles of equal height may be combined, so the mean width is not fixed at 0.1
  // mm. It must still be a whole number of triangles, from one up to five at 0.5 mm.
  EXPECT_NEAR(f->m_dAR / 0.1, std::round(f->m_dAR / 0.1), 1e-6);
  EXPECT_GE(f->m_dAR, 0.1 - 1e-9);
  // the four values of the roughness, and the line that shows them
  EXPECT_DOUBLE_EQ(Result(*f, u"R"), f->m_dR);
  EXPECT_DOUBLE_EQ(Result(*f, u"Pt"), f->m_dPt);
  // While the roughness is shown, the waviness values are not among the document's results, even
  // where the frame has computed them.
  EXPECT_EQ(Result(*f, u"W"), 12345.0);
  EXPECT_EQ(f->FormatParameterLine().Left(4), CString(u"R = "));

  AddProfile(TrianglesOnSine);
  auto g = NewFrame();
  // The sine of ±10 µm gives a height of 20 µm, and its period of 1000 points at 1 µm gives the
  // width of 1 mm. The triangles on top account for the wider tolerance.
  EXPECT_NEAR(g->m_dW, 20.0, 1.0);
  EXPECT_NEAR(g->m_dAW, 1.0, 0.05);
  // the waviness shown: its values replace the roughness ones, nothing recomputed
  const CMotifs* before = g->m_pRMotifs.get();
  EXPECT_TRUE(g->OnCommand(ID_MOTIFS_W));
  // The same address before and after the command shows that the motifs object was kept and not
  // built again.
  EXPECT_EQ(before, g->m_pRMotifs.get());
  EXPECT_DOUBLE_EQ(Result(*g, u"W"), g->m_dW);
  EXPECT_DOUBLE_EQ(Result(*g, u"AW"), g->m_dAW);
  EXPECT_EQ(Result(*g, u"R"), 12345.0);
  // Asking for the mode already shown changes nothing, so the command reports FALSE.
  EXPECT_FALSE(g->OnCommand(ID_MOTIFS_W));
  EXPECT_EQ(g->FormatParameterLine().Left(4), CString(u"W = "));
}

TEST_F(MotifsTest, FlatAndUnmeasuredProfilesGiveNoValues) {
  AddProfile([](int) { return 500.0; });
  auto flat = NewFrame();
  EXPECT_EQ(flat->m_dR, NO_VALUE);
  EXPECT_EQ(flat->m_dW, NO_VALUE);
  // No motifs object exists for a flat profile, which is the -1 of the helper and not a count of
  // zero.
  EXPECT_EQ(Motifs(flat->m_pRMotifs.get()), -1);
  EXPECT_EQ(Result(*flat, u"R"), 12345.0);
  EXPECT_EQ(flat->FormatParameterLine(), CString(u"No roughness motifs."));
  // The view can be switched without any values; the line then speaks of waviness instead of
  // roughness.
  flat->OnCommand(ID_MOTIFS_W);
  EXPECT_EQ(flat->FormatParameterLine(), CString(u"No waviness motifs."));

  CKXMatrix16* holed = AddProfile(Triangles);
  auto* mask = new CMask(holed->GetNx(), 1);
  mask->Fill(MASK_MEASURED);
  // A hole of 100 points in 12001 is enough for the study to refuse the profile, show the message
  // as its name and give no values.
  for (int i = 3000; i < 3100; ++i) mask->Cell(i, 0) = MASK_NOT_MEASURED;
  holed->SetMask(mask);
  auto h = NewFrame();
  EXPECT_EQ(h->m_strName, CString(u"The study cannot display correct results because the studiable contain too much non measured zones !"));
  EXPECT_EQ(h->m_dR, NO_VALUE);
  EXPECT_EQ(Result(*h, u"R"), 12345.0);
}

// The ISO frame serves as reference for three ways of removing outliers. Clean triangles have
// none, so each way should leave the height nearly unchanged.
TEST_F(MotifsTest, SegmentationAgreesWithTheIsoMethod) {
  for (auto* f : {&Triangles}) {
    AddProfile(*f);
    auto iso = NewFrame();
    const struct {
      const char* name;
      int erosion;
      BOOL morphologicalEnvelope;
    } rows[] = {{"no outlier removal", 0, FALSE}, {"ISO outlier removal", 1, FALSE}, {"morphological removal", 2, TRUE}};
    for (const auto& r : rows) {
      SCOPED_TRACE(r.name);
      auto seg = NewFrame([&](Frame& s) {
        s.m_bUseSegmentation = TRUE;
        s.m_nErosionType = r.erosion;
        s.m_dOutlierRadius = 0.02;
        s.m_bUseMorphologicalEnvelope = r.morphologicalEnvelope;
      });
      EXPECT_NEAR(seg->m_dR, iso->m_dR, 0.05 * iso->m_dR);
      // Segmentation is expected to find single triangles, so the width is checked against 0.1 mm
      // itself and not against the ISO value, which may span several triangles.
      EXPECT_NEAR(seg->m_dAR, 0.1, 0.005);
      ASSERT_TRUE(seg->m_pUpperEnvelope);
      EXPECT_NE(seg->m_dW, NO_VALUE);
      EXPECT_DOUBLE_EQ(Result(*seg, u"Rx"), seg->m_dRx);
    }
  }
}

TEST_F(MotifsTest, SegmentationCriteriaChangeTheMotifsAsBuilt) {
  // Dales of 0.1 mm and 2 µm with a notch of 0.2 µm on each peak: 20 % of the total height keeps the
  // deep dales alone; without the depth criterion the notches are motifs too; a width limit below
  // a dale and its notch together keeps the notches apart.
  AddProfile(
      [](int i) {
        const int t = i % 100;
        const int d = std::min(t, 100 - t);
        // At t = 50 the dale is at -1000 and at t = 5 its rim is at 800; at t = 0 the notch lowers
        // 1000 by 400 to 600, which is 200 below the rim. The total height is 1800, so 20 % is
        // 360: above the notch's 200, far below the dale.
        return 2000.0 * std::abs(t - 50) / 50 - 1000 - (d < 5 ? 400.0 * (1 - d / 5.0) : 0.0);
      },
      4001);
  // Builds a new frame on the same profile for each pair of criteria, so no count depends on the
  // one before.
  auto count = [&](BOOL depth, BOOL width) {
    auto f = NewFrame([&](Frame& s) {
      s.m_bUseSegmentation = TRUE;
      s.m_nErosionType = 0;
      s.m_bUseDepthDiscrimination = depth;
      s.m_bUseTotalHeightAsReference = TRUE;
      s.m_dDiscrimination = 20;
      s.m_bLimitMotifsWidth = width;
      // From rim to rim a dale is 90 points, 0.09 mm, and with its notch 100 points, 0.1 mm. A
      // limit of 0.097 lies between: it allows the dale but refuses the dale joined to the notch.
      s.m_dLimitA = 0.097;
    });
    return Motifs(f->m_pRMotifs.get());
  };
  const int all = count(FALSE, FALSE);
  const int deep = count(TRUE, FALSE);
  const int narrow = count(TRUE, TRUE);
  // The 4001 points hold 40 periods, each with one dale and one notch: about 80 motifs without
  // criteria and 40 with depth alone. The tolerances cover the incomplete motifs at both ends.
  EXPECT_NEAR(all, 2 * deep, 3);
  EXPECT_NEAR(deep, 40, 2);
  EXPECT_NEAR(narrow, all, 3);
}

TEST_F(MotifsTest, ColourPicksAndViewSwitches) {
  AddProfile(Triangles);
  auto f = NewFrame();
  // The rows run on one frame and depend on their order: the colours expected in a row include
  // what earlier rows set. The envelope stays at 8 until the last row picks 12.
  const struct {
    UINT pending, pick;
    BOOL taken;
    int motifs, envelope;
  } rows[] = {
      {ID_MOTIFS_COLOR, 3, TRUE, 3, 8},   {ID_MOTIFS_COLOR, 3, FALSE, 3, 8},  // already that colour
      {ID_MOTIFS_COLOR, 7, FALSE, 3, 8},  // white is no colour for a line
      {ID_MOTIFS_ENVELOPE_COLOR, 12, TRUE, 3, 12},
  };
  for (const auto& r : rows) {
    f->m_nPendingFillInCommand = r.pending;
    EXPECT_EQ(f->OnCommand(KX_FIRST_AUTO_COMMAND + r.pick), r.taken);
    EXPECT_EQ(f->m_nMotifsColor, r.motifs);
    EXPECT_EQ(f->m_nSupEnveloppeColor, r.envelope);
  }
  EXPECT_FALSE(f->OnCommand(ID_MOTIFS_R));  // already showing the roughness
  EXPECT_TRUE(f->OnCommand(ID_MOTIFS_UPPER_ENVELOPE));
  EXPECT_TRUE(f->m_bViewSupEnveloppe);
  // The line of values is shown at the start, so the first use of this command hides it.
  EXPECT_TRUE(f->OnCommand(ID_STUDY_DIMENSIONS));
  EXPECT_FALSE(f->m_bViewParameters);
}

// ---- archives ----

class MotifsArchive : public MotifsTest {
 protected:
  // The base must run first, since it prepares the document that AddProfile writes to.
  void SetUp() override {
    MotifsTest::SetUp();
    AddProfile(Triangles, 4001);
  }
  // The numeric settings differ from one another, so two fields exchanged between storing and
  // loading would show.
  std::unique_ptr<Frame> Stored() {
    return NewFrame([](Frame& f) {
      f.m_nMotifsColor = 3;
      f.m_nSupEnveloppeColor = 12;
      f.m_bViewSupEnveloppe = TRUE;
      f.m_dLimitA = 0.25;
      f.m_dLimitB = 1.5;
      f.m_dDiscrimination = 7;
      f.m_bLimitMotifsWidth = TRUE;
      f.m_bUseDepthDiscrimination = FALSE;
      f.m_dEnvelopeRadius = 0.3;
      f.m_nErosionType = 2;
      f.m_dOutlierRadius = 0.4;
    });
  }
  // The stored header (up to this class's fields) with another schema, then the given fields.
  Bytes Older(const Frame& f, UINT schema, const std::function<void(Bytes&)>& fields) {
    // The whole current record is stored first, then cut where the six view fields begin, so the
    // older records share a genuine header.
    const Bytes all = Store(&f);
    // These six integers, in the order they are stored, form the pattern that marks the start of
    // the fields. A change in that order must be made here and in PutViews too.
    const Bytes key = Ints({f.m_nMotifsColor, f.m_nSupEnveloppeColor, f.m_bViewRMotifs, f.m_bViewSupEnveloppe,
                            f.m_bViewPProfile, f.m_bViewParameters});
    Bytes b(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(FieldsAt(all, key)));
    // An archive writes a two-byte tag for a new class and then its schema, low byte first. Schema
    // 10 therefore becomes 10 and 0 at offsets 2 and 3.
    b[2] = static_cast<BYTE>(schema);
    b[3] = static_cast<BYTE>(schema >> 8);
    fields(b);
    return b;
  }
};

// The two colours, 3 and 12, and four view flags in stored order. The older records begin with
// them, except schema 1, which has its objects first.
void PutViews(Bytes& b) {
  for (int v : {3, 12, 1, 1, 1, 1}) PutInt(b, v);
}

TEST_F(MotifsArchive, StoredLoadedStoredIsTheSameAndKeepsTheMethod) {
  auto f = Stored();
  auto g = StoreLoadStore<Frame>(*f);
  ASSERT_TRUE(g);
  EXPECT_EQ(g->m_dLimitA, 0.25);
  EXPECT_EQ(g->m_dOutlierRadius, 0.4);
  EXPECT_EQ(g->m_nErosionType, 2);
  EXPECT_FALSE(g->m_bUseDepthDiscrimination);
  EXPECT_TRUE(g->m_bLimitMotifsWidth);
}

TEST_F(MotifsArchive, OlderSchemas) {
  auto f = Stored();
  // Limits changed form between schemas: whole millimetres in 1, whole micrometres in 2 (400 gives
  // 0.4), micrometres as doubles in 3 (300 gives 0.3) and millimetres in 6 and 10. Where a record
  // holds no discrimination, 5 is expected.
  const struct {
    UINT schema;
    std::function<void(Bytes&)> fields;
    double a, b, discrimination;
    BOOL segmentation;
  } rows[] = {
      {1,
       [](Bytes& b) {
         // A null object is a tag of two zero bytes, so half of each four-byte integer is cut off
         // again.
         for (int k = 0; k < 4; ++k) PutInt(b, 0), b.resize(b.size() - 2);  // four null objects
         PutViews(b);
         PutInt(b, 1);
         PutInt(b, 3);
         for (double v : {2.0, 2.0, 2.0, 20.0, 20.0, 30.0}) PutDouble(b, v);
       },
       1.0, 3.0, 5, FALSE},
      {2, [](Bytes& b) { PutViews(b), PutInt(b, 400), PutInt(b, 2000); }, 0.4, 2.0, 5, FALSE},
      {3, [](Bytes& b) { PutViews(b), PutDouble(b, 300), PutDouble(b, 1500); }, 0.3, 1.5, 5, FALSE},
      {6,
       [](Bytes& b) {
         PutViews(b), PutDouble(b, 0.6), PutDouble(b, 3);
         // Growing the vector adds 64 zero bytes, the reserve; the discrimination and the
         // segmentation flag come after it.
         b.resize(b.size() + 64);
         PutDouble(b, 9), PutInt(b, 1);
       },
       0.6, 3.0, 9, TRUE},
      {10,
       [](Bytes& b) {
         PutViews(b), PutDouble(b, 0.6), PutDouble(b, 3);
         b.resize(b.size() + 64);
         PutDouble(b, 12), PutInt(b, 0);
       },
       0.6, 3.0, 12, FALSE},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.schema);
    Bytes bytes = Older(*f, r.schema, r.fields);
    // A marker follows the record. Reading it back intact shows that loading took exactly the
    // bytes of that schema, neither fewer nor more.
    PutInt(bytes, 0x5A5A5A5A);
    DWORD after = 0;
    auto g = Load<Frame>(bytes, 42, &after);
    ASSERT_TRUE(g);
    EXPECT_EQ(after, 0x5A5A5A5Au);
    EXPECT_EQ(g->m_nMotifsColor, 3);
    EXPECT_DOUBLE_EQ(g->m_dLimitA, r.a);
    EXPECT_DOUBLE_EQ(g->m_dLimitB, r.b);
    EXPECT_DOUBLE_EQ(g->m_dDiscrimination, r.discrimination);
    EXPECT_EQ(g->m_bUseSegmentation, r.segmentation);
    EXPECT_TRUE(g->m_bUseDepthDiscrimination);  // kept nowhere before the last schema: on
    // Schema 1 alone stores computed values; 30.0 is the last of its six doubles.
    if (r.schema == 1) EXPECT_DOUBLE_EQ(g->m_dWte, 30.0);
  }
}

TEST_F(MotifsArchive, DamagedRecordsAreRefused) {
  auto f = Stored();
  const Bytes whole = Store(f.get());
  // Each record is damaged in one way and must fail with its own cause. Schema 11 still gets as
  // far as the colour check, while 12 is refused for its number.
  const struct {
    const char* name;
    Bytes bytes;
    int cause;
  } rows[] = {
      {"colour 43", Older(*f, 11, [](Bytes& b) { PutInt(b, 43); }), CArchiveException::badIndex},
      {"limit not finite",
       Older(*f, 5, [](Bytes& b) { PutViews(b), PutDouble(b, std::nan("")), PutDouble(b, 1); }),
       CArchiveException::badIndex},
      {"schema 12", Older(*f, 12, PutViews), CArchiveException::badSchema},
      {"schema 1 with motifs for the motif profile", Older(*f, 1, [](Bytes& b) {
         CMemFile file;
         {
           CArchive ar(&file, CArchive::store);
           CMotifs motifs;
           motifs.InitCodes(4);
           ar.WriteObject(&motifs);
         }
         // The length must be taken before Detach, which leaves the file without its buffer and
         // size.
         const UINT n = static_cast<UINT>(file.GetLength());
         std::unique_ptr<BYTE[]> data(file.Detach());
         // A stored motifs object now stands where the first of the four objects of schema 1 is
         // read. It is valid in itself but of another class, hence badClass.
         b.insert(b.end(), data.get(), data.get() + n);
       }),
       CArchiveException::badClass},
      {"truncated reserve", Bytes(whole.begin(), whole.end() - 10), CArchiveException::endOfFile},
  };
  for (const auto& r : rows) EXPECT_EQ(LoadCause(r.bytes), r.cause) << r.name;
}

}  // namespace
}  // namespace motifs_test

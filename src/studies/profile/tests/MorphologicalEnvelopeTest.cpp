// The morphological envelope study: envelopes and enclosed area in closed form, the offered sizes,
// the size chosen at the start and out of the list, the element's point count, colours, copies and
// archives.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "KXMatrix16.h"
#include "Mask.h"
#include "MorphologicalEnvelopeReserve.h"
#include "Morphology.h"
#include "NoValue.h"
#include "NumbersPrefs.h"
#include "ParameterTestProfiles.h"
#include "ResultManager.h"
#include "archive_bytes.h"
#include "frames_fixture.h"
#include "study_test_fixture.h"
#include "resource.h"

namespace envelope_test {
namespace {

using frames_test::Bytes;
using Frame = CMorphologicalEnvelopeReserve;

// A sine of 0.1 mm and 1 µm over 4 mm at 1 µm.
double Sine(int i) { return 1000.0 * std::sin(2 * M_PI * i / 100); }

// Fixture for the envelope tests. AddProfile puts a profile at the end of the document's bank and
// NewFrame builds the study on the last one, so the order of the calls decides which profile a
// frame reads: add first, then build.
class EnvelopeTest : public study_test::StudyFramesTest<> {
 protected:
  // Ownership leaves the unique_ptr with release(); the returned pointer lets a test read the
  // profile or give it a mask while the document lives.
  CKXMatrix16* AddProfile(const std::function<double(int)>& f, int nx = 4001) {
    CKXMatrix16* p = MakeTestProfile(nx, 1.0, 1.0, f).release();
    m_doc->AddToBank(nullptr, p, FALSE);
    return p;
  }
  // The callback runs on the frame before the study starts, so a size index or element type set
  // there is already used by the first computation.
  std::unique_ptr<Frame> NewFrame(const std::function<void(Frame&)>& before = {}) {
    return NewFrameOnLast<Frame>(CRect(20, 20, 620, 420), before, TRUE);
  }
  // A missing result comes back as 12345.0, which no profile here can give, so an absent value
  // fails a comparison instead of dereferencing null.
  double Area(const Frame& f) {
    CResultHolder* h = m_doc->m_pResultManager->FindResultByName(f.m_nReserveId, CString(u"Enclosed area"));
    return h ? h->m_dValue : 12345.0;
  }
};

// Takes its range from m alone and passes the index on, so a predicate that reads several matrices
// needs them at least as long as m. It stops at the first failure.
bool Everywhere(const CKXMatrix16* m, const std::function<bool(int)>& ok) {
  for (int i = 0; i < m->GetNx(); ++i)
    if (!ok(i)) return false;
  return true;
}

// Two flat envelopes 2 µm apart over 4 mm enclose 0.008 mm². The tolerance is one and a half
// columns, 3e-6 mm², which leaves room for a length taken as 4000 steps or as 4001 points.
TEST_F(EnvelopeTest, SineBetweenItsEnvelopesByALongSegment) {
  const CKXMatrix16* p = AddProfile(Sine);
  auto f = NewFrame([](Frame& s) { s.m_nSizeIndex = 4; });  // 0.5 mm, five periods
  ASSERT_TRUE(f->m_pUpperEnvelope && f->m_pLowerEnvelope);
  // A window of about 500 points covers five periods of 100, so it holds a crest and a trough
  // wherever it stands. The closing is then flat at 1000 and the opening at -1000, which allows
  // exact equality.
  EXPECT_TRUE(Everywhere(f->m_pUpperEnvelope.get(), [&](int i) { return f->m_pUpperEnvelope->At(i, 0) == 1000; }));
  EXPECT_TRUE(Everywhere(f->m_pLowerEnvelope.get(), [&](int i) { return f->m_pLowerEnvelope->At(i, 0) == -1000; }));
  // 2a over the length, in mm²
  EXPECT_NEAR(f->m_dEnclosedArea, 0.002 * 4.0, 0.002 * 0.001 * 1.5);
  EXPECT_DOUBLE_EQ(Area(*f), f->m_dEnclosedArea);
  EXPECT_EQ(f->GetCaption().Left(33), CString(u"Element: segment of width: 0.5 mm"));
  // a disk: the closing stays above the profile, the opening below
  auto d = NewFrame([](Frame& s) { s.m_nSizeIndex = 6, s.nTypeElement = 1; });
  ASSERT_TRUE(d->m_pUpperEnvelope && d->m_pLowerEnvelope);
  EXPECT_TRUE(Everywhere(p, [&](int i) {
    return d->m_pLowerEnvelope->At(i, 0) <= p->At(i, 0) && p->At(i, 0) <= d->m_pUpperEnvelope->At(i, 0);
  }));
  // The sine's tightest curve has a radius of 0.1² / (4π² · 0.001), about 0.25 mm. A disk of 0.1
  // mm can therefore follow the valleys that the long segment bridges, and encloses less.
  EXPECT_LT(d->m_dEnclosedArea, f->m_dEnclosedArea);
  EXPECT_EQ(d->GetCaption().Left(33), CString(u"Element: circle of radius: 0.1 mm"));
}

TEST_F(EnvelopeTest, SizesOfferedAndTheSizeUsed) {
  const CKXMatrix16* p = AddProfile(Sine);
  const std::vector<double> sizes = Frame::BuildElementSizes(p);
  ASSERT_GE(sizes.size(), 6u);
  const std::vector<double> first(sizes.begin(), sizes.begin() + 5);
  EXPECT_EQ(first, (std::vector<double>{10, 5, 2, 1, 0.5}));
  // Three steps of the profile are 0.003 mm. The list goes down to the first size whose half is no
  // longer above that: 0.01 has a half of 0.005 and is followed by 0.005, whose half of 0.0025
  // ends the list.
  EXPECT_LE(sizes.back() / 2, 0.003);
  EXPECT_GT(sizes[sizes.size() - 2] / 2, 0.003);
  const struct {
    const char* name;
    int nx;
    int index;  // given before the start
    int kept;   // index after the start
    double size;
  } rows[] = {
      {"to be chosen: the fourth", 4001, -1, 3, 1.0},
      {"to be chosen on a short list: the first", 4, -1, 0, 0.01},
      {"past the list: its last", 4, 5, 5, 0.005},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    // Each row adds its own profile, so the frame built next reads that one and not the profile of
    // the row before.
    AddProfile(Sine, r.nx);
    auto f = NewFrame([&](Frame& s) { s.m_nSizeIndex = r.index; });
    // Four points offer 0.01 and 0.005 alone. An index of -1 becomes 0 there, since there is no
    // fourth entry, while 5 stays 5 and the caption shows the last size, 0.005.
    EXPECT_EQ(f->m_nSizeIndex, r.kept);
    EXPECT_NE(f->GetCaption().Find(FormatNumberWithPrefs(r.size)), -1) << f->GetCaption().ToUtf8();
  }
  // a profile of one point offers nothing: no envelopes, no area, no element named
  AddProfile(Sine, 1);
  // This frame is made by hand, without the start, so the document and the bank position must be
  // set before GetNodeStudiable can find the profile.
  auto none = std::make_unique<Frame>();
  none->m_pDocument = m_doc.get();
  none->m_nBankPosition = static_cast<int>(m_doc->m_Bank.GetCount()) - 1;
  none->m_ElementSizes.clear();
  EXPECT_TRUE(Frame::BuildElementSizes(dynamic_cast<const CKXMatrix16*>(none->GetNodeStudiable())).empty());
  // Having nothing to compute counts as success: the call returns true, with null envelopes and
  // NO_VALUE as the area.
  EXPECT_TRUE(none->ComputeEnvelopes(dynamic_cast<const CKXMatrix16*>(none->GetNodeStudiable())));
  EXPECT_FALSE(none->m_pUpperEnvelope);
  EXPECT_EQ(none->m_dEnclosedArea, NO_VALUE);
  EXPECT_TRUE(none->GetCaption().IsEmpty());
}

TEST_F(EnvelopeTest, AnEvenPointCountIsMadeOdd) {
  const CKXMatrix16* p = AddProfile(Sine);
  auto f = NewFrame([](Frame& s) { s.m_nSizeIndex = 0; });
  // a size of two steps closes as three points do
  f->m_ElementSizes = {0.002};
  f->m_nSizeIndex = 0;
  // Replacing the list changes nothing by itself; the envelopes must be computed again. At 1 µm a
  // size of 0.002 mm is two points, and the next odd count, three, gives the window a centre.
  ASSERT_TRUE(f->ComputeEnvelopes(p));
  auto three = FlatClosing(p, 3, 1, FALSE);
  EXPECT_TRUE(Everywhere(p, [&](int i) { return f->m_pUpperEnvelope->At(i, 0) == three->At(i, 0); }));
}

TEST_F(EnvelopeTest, MasksFollowAndColoursIncludingNone) {
  CKXMatrix16* p = AddProfile(Sine);
  auto* mask = new CMask(p->GetNx(), 1);
  mask->Fill(MASK_MEASURED);
  for (int i = 1000; i < 1200; ++i) mask->Cell(i, 0) = MASK_NOT_MEASURED;
  // The mask must be in place before the frame is built, because the start computes the envelopes
  // and gives them their masks.
  p->SetMask(mask);
  auto f = NewFrame();
  ASSERT_TRUE(f->m_pUpperEnvelope && f->m_pUpperEnvelope->GetMask());
  EXPECT_EQ(f->m_pLowerEnvelope->GetMask()->Cell(1100, 0), MASK_NOT_MEASURED);
  // The pending command says which colour the next pick sets, and the pick is an offset from
  // KX_FIRST_AUTO_COMMAND. Repeating 7 for the same area returns FALSE because nothing changes.
  const struct {
    UINT pending, pick;
    BOOL taken;
  } rows[] = {{ID_ENVELOPE_SUP_AREA_COLOR, 7, TRUE}, {ID_ENVELOPE_SUP_AREA_COLOR, 7, FALSE}, {ID_STUDY_CURVE_COLOR, 7, TRUE},
              {ID_ENVELOPE_INF_COLOR, 3, TRUE}};
  for (const auto& r : rows) {
    f->m_nPendingFillInCommand = r.pending;
    EXPECT_EQ(f->OnCommand(KX_FIRST_AUTO_COMMAND + r.pick), r.taken);
  }
  EXPECT_EQ(f->SupAreaColor, 7);
  EXPECT_EQ(f->m_CurveColor, 7);
  EXPECT_EQ(f->InfEnvelopeColor, 3);
  // a copy computes its envelopes at once, with the same element
  f->m_nSizeIndex = 5;
  f->nTypeElement = 1;
  Frame copy(*f);
  EXPECT_TRUE(copy.m_pUpperEnvelope);
  EXPECT_EQ(copy.m_nSizeIndex, 5);
  EXPECT_EQ(copy.nTypeElement, 1);
  EXPECT_EQ(copy.SupAreaColor, 7);
}

TEST_F(EnvelopeTest, ArchiveStoredLoadedStoredAndDamaged) {
  AddProfile(Sine);
  auto f = NewFrame([](Frame& s) { s.m_nSizeIndex = 5, s.nTypeElement = 1, s.SupAreaColor = 7; });
  Bytes once;
  auto g = StoreLoadStore<Frame>(*f, &once);
  ASSERT_TRUE(g);
  EXPECT_EQ(g->m_nSizeIndex, 5);
  EXPECT_EQ(g->nTypeElement, 1);
  EXPECT_EQ(g->SupAreaColor, 7);
  // the four colours lie before the type, the index and 64 zero bytes
  Bytes colour = once;
  // Counted from the end: 64 reserve bytes, then 4 for the index, 4 for the type and 16 for four
  // colours. The offset of 64 + 24 is thus the low byte of the first colour.
  colour[once.size() - 64 - 24] = 43;
  const struct {
    const char* name;
    Bytes bytes;
    int cause;
  } rows[] = {
      {"colour 43", colour, CArchiveException::badIndex},
      {"truncated reserve", Bytes(once.begin(), once.end() - 10), CArchiveException::endOfFile},
  };
  // Cutting 10 bytes leaves all the fields whole and ends inside the 64 reserve bytes, so the
  // error shows that the reserve is read too.
  for (const auto& r : rows) EXPECT_EQ(LoadCause(r.bytes), r.cause) << r.name;
}

}  // namespace
}  // namespace envelope_test

// A series of profiles measured member by member while its frame is first on the page: each member
// streamed into the frame's acquisition profile and stored in its place, a new point count starting
// the member over, bad blocks refused, and the growing curve drawn alone from its revealed points.
#include <gtest/gtest.h>

#include <QImage>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "AcquisitionRefreshing.h"
#include "DC.h"
#include "KXMatrix16Series.h"
#include "Mask.h"
#include "ParameterTestProfiles.h"
#include "ProfileSeriesReserve.h"
#include "SpyLog.h"
#include "frames_fixture.h"

namespace profile_series_acquisition_test {
namespace {

const CRect kFrame(10, 10, 650, 450);

DWORD g_now = 0;
DWORD TestClock() { return g_now; }
CKXDocument* g_pDoc = nullptr;
CKXDocument* TestDocument() { return g_pDoc; }

std::string SpyLogText() {
  std::ifstream in(GetSpyLogPath().ToUtf8(), std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class SeriesAcquisitionTest : public frames_test::FramesTest {
 protected:
  void SetUp() override {
    FramesTest::SetUp();
    g_pDoc = m_doc.get();
    g_now = 1000;
    CAcquisitionRefreshing::s_pfnClock = &TestClock;
    CAcquisitionRefreshing::s_pfnActiveDocument = &TestDocument;
  }
  void TearDown() override {
    CAcquisitionRefreshing::s_pfnActiveDocument = nullptr;
    g_pDoc = nullptr;
    FramesTest::TearDown();
  }
  static CKXMatrix16Series* Series(int nMembers, int nPoints) {
    auto* s = new CKXMatrix16Series();
    for (int k = 0; k < nMembers; ++k)
      s->InsertProfile(k, MakeTestProfile(nPoints, 1.0, 1.0, [k](int i) { return 10.0 * (i % 7) + 100.0 * k; }).release());
    return s;
  }
  // The series first in the bank and its frame first on the page.
  CProfileSeriesReserve* SeriesOnPage(int nMembers, int nPoints) {
    // The series is the measured studiable: first in the bank.
    m_doc->DeleteBankItem(m_doc->m_Bank.GetHeadPosition());
    m_pSurface = nullptr;
    m_pSeries = Series(nMembers, nPoints);
    m_doc->AddToBank(nullptr, m_pSeries, FALSE);
    auto* f = new CProfileSeriesReserve();
    f->m_pDocument = m_doc.get();
    f->m_nReserveId = m_doc->m_nNextReserveId++;
    f->m_nBankPosition = 0;
    f->SetRect(kFrame);
    EXPECT_TRUE(f->InitReserve());
    m_doc->m_Reserves.AddHead(f);
    return f;
  }
  // A whole member in one block (a rate above 1000 points per second), stored at index.
  static void StreamMember(CAcquisitionRefreshing& r, int nIndex, const std::vector<LONG>& values) {
    r.m_nRefreshKind = CAcquisitionRefreshing::kSeriesProfile;
    r.m_nSeriesIndex = 0;
    ASSERT_TRUE(r.Start(2000, 250));
    g_now += 250;
    EXPECT_TRUE(r.Update(0, values.data(), static_cast<int>(values.size()), nullptr));
    r.m_nSeriesIndex = nIndex;
    r.Stop();
  }
  static std::vector<LONG> Samples(const CKXMatrix16* m) {
    return std::vector<LONG>(m->GetSamples(), m->GetSamples() + m->GetNx());
  }
  CKXMatrix16Series* m_pSeries = nullptr;
};

}  // namespace

// Members streamed out of order land each at its own index; the others keep their samples; the frame
// shows the acquisition profile only while a member is measured, and keeps it for the next one. An
// index past the series' end stores nothing.
TEST_F(SeriesAcquisitionTest, EachStreamedMemberIsStoredAtItsIndex) {
  CProfileSeriesReserve* frame = SeriesOnPage(3, 40);
  const std::vector<LONG> before0 = Samples(m_pSeries->GetMember(0));
  CAcquisitionRefreshing r;
  struct Case {
    int index;
    LONG base;
  } cases[] = {{2, 500}, {1, 300}, {3, 900}};
  std::vector<std::vector<LONG>> expected = {before0, Samples(m_pSeries->GetMember(1)), Samples(m_pSeries->GetMember(2))};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    std::vector<LONG> values(40);
    for (int i = 0; i < 40; ++i) values[static_cast<size_t>(i)] = c.base + i;
    StreamMember(r, c.index, values);
    if (c.index < 3) expected[static_cast<size_t>(c.index)] = values;
    for (int k = 0; k < 3; ++k) EXPECT_EQ(Samples(m_pSeries->GetMember(k)), expected[static_cast<size_t>(k)]) << k;
    EXPECT_EQ(r.m_pSeriesReserve, static_cast<IAcquisitionPlot*>(frame));
    EXPECT_EQ(r.m_pProfile, frame->GetAcquisitionProfile());
    EXPECT_FALSE(frame->m_bDisplayLiveProfile);
    EXPECT_NE(frame->m_pLiveProfile, nullptr);
  }
}

// The controller replaces the series by one of another point count between two blocks: the member
// starts over at the new count (nothing read or written past it) and is stored in the new series.
TEST_F(SeriesAcquisitionTest, ANewPointCountMidStreamStartsTheMemberOverAtThatCount) {
  CProfileSeriesReserve* frame = SeriesOnPage(2, 40);
  CAcquisitionRefreshing r;
  r.m_nRefreshKind = CAcquisitionRefreshing::kSeriesProfile;
  ASSERT_TRUE(r.Start(4, 250));  // 40 points in 10 s: one point a block
  ASSERT_EQ(r.m_nStep, 1);
  const LONG one = 77;
  for (int i = 0; i < 5; ++i) {
    g_now += 10;
    ASSERT_TRUE(r.Update(i, &one, 1, nullptr));
  }
  EXPECT_EQ(r.m_nShown, 4);
  CKXMatrix16Series* smaller = Series(2, 24);
  ASSERT_TRUE(m_doc->ReplaceBankStudiable(0, smaller, TRUE));
  m_pSeries = smaller;  // the frame is not made again before the next block
  const LONG two = 88;
  g_now += 10;
  ASSERT_TRUE(r.Update(0, &two, 1, nullptr));
  ASSERT_NE(r.m_pProfile, nullptr);
  EXPECT_EQ(r.m_pProfile->GetNx(), 24);
  EXPECT_EQ(r.m_pProfile, frame->GetAcquisitionProfile());
  EXPECT_EQ(r.m_pProfileSeries, smaller);
  EXPECT_EQ(r.m_nShown, 0);
  EXPECT_EQ(r.m_pProfile->GetSamples()[0], 88);
  EXPECT_EQ(r.m_pProfile->GetSamples()[4], 0);  // the old member's points are gone
  EXPECT_EQ(r.m_pProfile->GetMask()->CountValue(MASK_MEASURED), 0);
  // The last point of the new count is a block; the old count's is refused.
  g_now += 10;
  EXPECT_TRUE(r.Update(23, &two, 1, nullptr));
  EXPECT_FALSE(r.Update(39, &two, 1, nullptr));
  r.m_nSeriesIndex = 1;
  r.Stop();
  EXPECT_EQ(smaller->GetMember(1)->GetSamples()[0], 88);
  EXPECT_EQ(smaller->GetMember(1)->GetSamples()[23], 88);
  EXPECT_EQ(smaller->GetMember(1)->GetNx(), 24);
}

// A block whose first point lies outside the member is refused with a trace line; the acquisition
// profile and what is revealed stay those of the last good block. Without its frame first on the page
// a block is refused too.
TEST_F(SeriesAcquisitionTest, BadBlocksAreRefusedAndTheLastGoodMemberStays) {
  CProfileSeriesReserve* frame = SeriesOnPage(2, 40);
  CAcquisitionRefreshing r;
  r.m_nRefreshKind = CAcquisitionRefreshing::kSeriesProfile;
  ASSERT_TRUE(r.Start(2000, 250));
  std::vector<LONG> values(40, 55);
  g_now += 250;
  ASSERT_TRUE(r.Update(0, values.data(), 40, nullptr));
  const std::vector<LONG> good = Samples(r.m_pProfile);
  const int shown = r.m_nShown;
  std::vector<LONG> bad(40, 99);
  for (int first : {-1, 41, 1 << 30}) {
    SCOPED_TRACE(first);
    EXPECT_FALSE(r.Update(first, bad.data(), 40, nullptr));
    EXPECT_EQ(Samples(r.m_pProfile), good);
    EXPECT_EQ(r.m_nShown, shown);
  }
  EXPECT_NE(SpyLogText().find("ERROR: CAcquisitionRefreshing::Update : block refused, first point -1 of 40"), std::string::npos);
  m_doc->m_Reserves.RemoveHead();
  std::unique_ptr<CReserve> gone(frame);
  EXPECT_FALSE(r.Update(0, bad.data(), 40, nullptr));
  EXPECT_EQ(r.m_pProfile, nullptr);
  r.Stop();  // nothing left to store into
  EXPECT_NE(Samples(m_pSeries->GetMember(0)), bad);
}

// While the acquisition profile shows, a partial redraw draws its curve alone, and only the points
// revealed: the graph's right half, not yet measured, stays as it was.
TEST_F(SeriesAcquisitionTest, APartialRedrawDrawsTheRevealedPointsOfTheAcquisitionProfile) {
  CProfileSeriesReserve* frame = SeriesOnPage(3, 400);
  frame->m_bDisplaySumProfiles = FALSE;
  frame->m_bDisplayCurrentProfile = FALSE;
  CAcquisitionRefreshing r;
  r.m_nRefreshKind = CAcquisitionRefreshing::kSeriesProfile;
  ASSERT_TRUE(r.Start(2000, 250));
  EXPECT_TRUE(frame->m_bDisplayLiveProfile);
  EXPECT_TRUE(r.SetAcquiredCount(200));
  CKXMatrix16* live = frame->GetAcquisitionProfile();
  EXPECT_EQ(live->GetSamples()[5], m_pSeries->GetMember(0)->GetSamples()[5]);  // the member so far
  for (int i = 0; i < 400; ++i) live->GetSamples()[i] = (i / 10) % 2 ? 0 : 300;
  QImage img(660, 460, QImage::Format_RGB32);
  img.fill(Qt::white);
  CDC dc;
  ASSERT_TRUE(dc.CreateOnImage(&img));
  frame->SetPartialDrawing(TRUE, 0);
  frame->Draw(&dc, kFrame);
  frame->SetPartialDrawing(FALSE, 0);
  dc.DeleteDC();
  CRect graph;
  frame->GetLayoutRect(&graph, kFrame.left, kFrame.top, kFrame.right, kFrame.bottom, CProfileSeriesReserve::LAYOUT_FRAME,
                       CProfileSeriesReserve::LAYOUT_GRAPH, TRUE);
  int left = 0, right = 0, outside = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      if (img.pixel(x, y) == qRgb(255, 255, 255)) continue;
      if (!graph.PtInRect(CPoint(x, y))) ++outside;
      else if (x < graph.CenterPoint().x - 2) ++left;
      else if (x > graph.CenterPoint().x + 2) ++right;
    }
  EXPECT_GT(left, 0);
  EXPECT_EQ(right, 0);
  EXPECT_EQ(outside, 0);
}

}  // namespace profile_series_acquisition_test

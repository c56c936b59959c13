#include "AcquisitionRefreshing.h"

#include "doc_fixture.h"

using namespace doc_test;

namespace {

// A profile frame that records how it was asked to draw.
class CPlotFrame : public CReserve, public IAcquisitionPlot {
 public:
  explicit CPlotFrame(int nWidth) : m_nWidth(nWidth) { SetRect(CRect(0, 0, 200, 100)); }
  int GetPlotWidth() const override { return m_nWidth; }
  void SetPartialDrawing(BOOL bPartial, int nFirstPoint) override {
    if (bPartial) m_firsts.push_back(nFirstPoint);
  }
  int m_nWidth;
  std::vector<int> m_firsts;
};

DWORD g_now = 0;
DWORD TestClock() { return g_now; }
CKXDocument* g_pDoc = nullptr;
CKXDocument* TestDocument() { return g_pDoc; }

class AcquisitionTest : public DocumentTest {
 protected:
  void SetUp() override {
    DocumentTest::SetUp();
    g_pDoc = m_doc.get();
    g_now = 1000;
    CAcquisitionRefreshing::s_pfnClock = &TestClock;
    CAcquisitionRefreshing::s_pfnActiveDocument = &TestDocument;
  }
  void TearDown() override {
    CAcquisitionRefreshing::s_pfnActiveDocument = nullptr;
    g_pDoc = nullptr;
    DocumentTest::TearDown();
  }
  // A profile of n points first in the bank and, with a plot width, a profile frame first on the page.
  CKXMatrix16* Profile(int n, int nWidth) {
    CKXMatrix16* p = MakeMatrix(n, 1, 5);
    m_doc->AddToBank(nullptr, p, FALSE);
    if (nWidth > 0) {
      m_pFrame = new CPlotFrame(nWidth);
      m_doc->m_Reserves.AddTail(m_pFrame);
    }
    return p;
  }
  void Fresh() {
    TearDown();
    SetUp();
  }
  std::vector<int> Shown(const CKXMatrix16* p) const {
    std::vector<int> v;
    for (int i = 0; i < p->GetNx(); ++i) v.push_back(p->GetMask()->Cell(i, 0) == MASK_MEASURED);
    return v;
  }
  CPlotFrame* m_pFrame = nullptr;
};

}  // namespace

// The block size follows from the rate and the period; a rate above 1000 points per second makes
// every block a whole profile.
TEST_F(AcquisitionTest, StartComputesTheBlockSizeAndHidesEveryPoint) {
  struct Case {
    int n, rate, period, step;
  } cases[] = {{1000, 2000, 250, 1000}, {1000, 100, 250, 25}, {10, 1, 250, 1}, {1000, 100, 0, 1000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "n " << c.n << " rate " << c.rate << " period " << c.period);
    Fresh();
    CKXMatrix16* p = Profile(c.n, 100);
    CAcquisitionRefreshing r;
    EXPECT_TRUE(r.Start(c.rate, c.period));
    EXPECT_EQ(r.m_nStep, c.step);
    EXPECT_EQ(r.m_nPointsPerPixel, c.n / 100);
    ASSERT_NE(p->GetMask(), nullptr);
    EXPECT_EQ(p->GetMask()->CountValue(MASK_NOT_MEASURED), c.n);
    EXPECT_EQ(p->GetSamples()[c.n - 1], 0);
  }
}

// Without a profile frame the block size still comes from the acquisition time, and the profile is
// left alone; without a profile first in the bank nothing changes.
TEST_F(AcquisitionTest, WithoutFrameOrProfileStartFails) {
  CKXMatrix16* p = Profile(1000, 0);
  CAcquisitionRefreshing r;
  EXPECT_FALSE(r.Start(100, 250));
  EXPECT_EQ(r.m_nStep, 25);  // 1000 x 250 / 10000
  EXPECT_EQ(p->GetMask(), nullptr);
  EXPECT_EQ(p->GetSamples()[3], 8);
  m_doc->DeleteBankItem(m_doc->m_Bank.GetHeadPosition());
  m_doc->AddToBank(nullptr, MakeMatrix(4, 4), FALSE);  // a surface
  CAcquisitionRefreshing s;
  s.m_nStep = 7;
  EXPECT_FALSE(s.Start(100, 250));
  EXPECT_EQ(s.m_nStep, 7);
}

// The refresh rate: 30 per second up to 5,000 points, falling to 20 at 80,000 and beyond; the
// period divides the interval between blocks into whole steps.
TEST_F(AcquisitionTest, RefreshesPerSecondFollowThePointCount) {
  struct Case {
    int n, perSecond;
  } cases[] = {{5000, 30}, {5001, 29}, {80000, 20}, {80001, 20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    Fresh();
    Profile(c.n, 100000);  // less than one point per pixel: the rate cap decides
    CAcquisitionRefreshing r;
    ASSERT_TRUE(r.Start(2000, 250));
    std::vector<LONG> block(static_cast<size_t>(r.m_nStep), 3);
    g_now += 1000;
    r.Update(0, block.data(), r.m_nStep, nullptr);
    EXPECT_EQ(1000 / r.m_nPeriod, c.perSecond);
    EXPECT_EQ(1000 % r.m_nPeriod < r.m_nPeriod, true);
  }
}

// A block that starts past what the timer revealed shows everything before it at once; the timer
// reveals the last block at the pace at which it came; Stop removes the mask and compacts Z.
TEST_F(AcquisitionTest, BlocksTimerStepsAndStop) {
  CKXMatrix16* p = Profile(20, 10);
  CAcquisitionRefreshing r;
  ASSERT_TRUE(r.Start(8, 250));  // T = 20 x 125 = 2500 ms, 10 steps: 2 points a block
  ASSERT_EQ(r.m_nStep, 2);
  std::vector<LONG> block = {40, 41};
  g_now += 250;
  r.Update(0, block.data(), 2, nullptr);
  EXPECT_EQ(p->GetSamples()[1], 41);
  EXPECT_EQ(p->GetMask()->CountValue(MASK_MEASURED), 0);  // not shown yet
  g_now += 125;
  r.OnTimer(nullptr);
  EXPECT_EQ(r.m_nShown, 1);  // half the interval: half the block
  g_now += 500;
  r.Update(6, block.data(), 2, nullptr);  // a jump ahead
  EXPECT_EQ(Shown(p), (std::vector<int>{1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(r.m_nReceivedEnd, 8);
  EXPECT_EQ(p->GetSamples()[7], 41);
  g_now += 10000;
  r.OnTimer(nullptr);
  EXPECT_EQ(r.m_nShown, 8);  // never past what came
  r.Update(19, block.data(), 2, nullptr);  // the last block: only what fits is written
  EXPECT_EQ(p->GetSamples()[19], 40);
  EXPECT_EQ(r.m_nReceivedEnd, 19);
  r.Stop();
  EXPECT_EQ(p->GetMask(), nullptr);
  EXPECT_LE(p->GetZMax(), (1 << 28) - 1);
}

// A resumed acquisition marks the first points measured; counts beyond the profile are limited.
TEST_F(AcquisitionTest, SetAcquiredCountMarksTheFirstPoints) {
  CKXMatrix16* p = Profile(6, 10);
  CAcquisitionRefreshing r;
  struct Case {
    int count, shown;
  } cases[] = {{3, 3}, {-2, 0}, {50, 6}};
  for (const Case& c : cases) {
    EXPECT_TRUE(r.SetAcquiredCount(c.count));
    EXPECT_EQ(r.m_nShown, c.shown);
    EXPECT_EQ(p->GetMask()->CountValue(MASK_MEASURED), c.shown);
  }
}

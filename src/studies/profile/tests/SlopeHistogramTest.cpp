// The slope histogram study: gradient directions of tilted planes, copies, what it draws and its
// documents.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

#include "DC.h"
#include "KXMatrix16.h"
#include "KXMatrix16Series.h"
#include "SlopeHistogramReserve.h"
#include "archive_bytes.h"
#include "frames_fixture.h"
#include "resource.h"

namespace slope_histogram_test {
namespace {

using frames_test::Bytes;
using Frame = CSlopeHistogramReserve;

// A bin's count: the histograms keep their samples recentred, the offset (in the length unit) holding
// the rest.
double Count(const CKXMatrix16* h, int nBin) { return h->At(nBin, 0) * h->m_dZStep + h->m_dZOffset * h->m_dZRatio; }

// The frame drawn on a white page of its size.
QImage Drawn(CSlopeHistogramReserve& f) { return study_test::DrawnPicture(f, 660, 460, CRect(10, 10, 650, 450)); }

class SlopeHistogramTest : public frames_test::FramesTest {
 protected:
  // A 40 x 30 plane of 1 µm steps, z = a i + b j nanometres.
  void AddPlane(int a, int b) {
    auto* m = new CKXMatrix16(40, 30);
    for (int j = 0; j < 30; ++j)
      for (int i = 0; i < 40; ++i) m->At(i, j) = a * i + b * j;
    m->SetStep(AXIS_X, 0.001);
    m->SetStep(AXIS_Y, 0.001);
    m->SetStep(AXIS_Z, 0.000001);
    m->RecomputeZRange();
    m_doc->AddToBank(nullptr, m, FALSE);
  }
  std::unique_ptr<Frame> NewFrame() {
    auto f = std::make_unique<Frame>();
    f->m_pDocument = m_doc.get();
    f->m_nBankPosition = static_cast<int>(m_doc->m_Bank.GetCount()) - 1;
    f->SetRect(CRect(10, 10, 650, 450));
    return f;
  }
};

TEST_F(SlopeHistogramTest, TiltedPlanesFillTheBinOfTheirDirection) {
  const struct {
    const char* name;
    int a, b, bin;
  } cases[] = {
      {"along X", 5, 0, 180},
      {"along Y", 0, 5, 0},  // 90 degrees away
  };
  for (const auto& c : cases) {
    AddPlane(c.a, c.b);
    auto f = NewFrame();
    ASSERT_TRUE(f->InitReserve()) << c.name;
    ASSERT_TRUE(f->m_pDirectionHistogram && f->m_pSlopeHistogram) << c.name;
    const CKXMatrix16* h = f->m_pDirectionHistogram;
    for (int i = 0; i < h->GetNx(); ++i) EXPECT_NEAR(i == c.bin ? 39 * 29 : 0, Count(h, i), 1e-9) << c.name << " " << i;
    EXPECT_EQ(f->m_pDirectionHistogram, f->GetMatrix());
  }
}

TEST_F(SlopeHistogramTest, CopyComputesNothingUntilItsInit) {
  AddPlane(5, 0);
  auto f = NewFrame();
  ASSERT_TRUE(f->InitReserve());
  std::unique_ptr<Frame> copy(dynamic_cast<Frame*>(f->Clone()));
  ASSERT_TRUE(copy);
  EXPECT_EQ(nullptr, copy->m_pDirectionHistogram);
  EXPECT_EQ(nullptr, copy->m_pSlopeHistogram);
  EXPECT_EQ(UINT(IDR_CONTROL_CHART_TOOLBAR), UINT(copy->m_nToolbarId));
  copy->m_pDocument = m_doc.get();
  EXPECT_TRUE(copy->InitReserve());
  EXPECT_NEAR(39 * 29, Count(copy->m_pDirectionHistogram, 180), 1e-9);
}

TEST_F(SlopeHistogramTest, OnlyASurfaceIsStudied) {
  auto* s = new CKXMatrix16Series();
  m_doc->AddToBank(nullptr, s, FALSE);
  auto f = NewFrame();
  EXPECT_FALSE(f->InitReserve());
  Drawn(*f);  // no curve, no failure
}

TEST_F(SlopeHistogramTest, Picture) {
  // a rough surface: directions spread around the circle
  auto* m = new CKXMatrix16(60, 60);
  for (int j = 0; j < 60; ++j)
    for (int i = 0; i < 60; ++i) m->At(i, j) = static_cast<LONG>(300 * std::sin(i * 0.7) + 200 * std::cos(j * 1.3) + 40 * i);
  m->SetStep(AXIS_X, 0.001);
  m->SetStep(AXIS_Y, 0.001);
  m->SetStep(AXIS_Z, 0.000001);
  m->RecomputeZRange();
  m_doc->AddToBank(nullptr, m, FALSE);
  auto f = NewFrame();
  ASSERT_TRUE(f->InitReserve());
  EXPECT_TRUE(Drawn(*f).save(QCoreApplication::applicationDirPath() + "/slope_histogram.png"));
}

TEST_F(SlopeHistogramTest, DocumentHoldsTheFramePartAndTheReserveOnly) {
  AddPlane(5, 0);
  auto f = NewFrame();
  ASSERT_TRUE(f->InitReserve());
  const Bytes once = Store(f.get());
  ASSERT_GT(once.size(), 64u);
  EXPECT_TRUE(std::all_of(once.end() - 64, once.end(), [](BYTE b) { return b == 0; }));
  Bytes withMark = once;
  profile_study_test::PutInt(withMark, 0x5EED);
  DWORD after = 0;
  auto g = Load<Frame>(withMark, 42, &after);
  ASSERT_TRUE(g);
  EXPECT_EQ(0x5EEDu, after);
  EXPECT_EQ(nullptr, g->m_pDirectionHistogram);
  EXPECT_TRUE(g->InitReserve());
  EXPECT_NEAR(39 * 29, Count(g->m_pDirectionHistogram, 180), 1e-9);
  EXPECT_EQ(once, Store(g.get()));
  // the reserve cut short is an archive error
  const Bytes cut(once.begin(), once.end() - 10);
  EXPECT_THROW(Load<Frame>(cut), CArchiveException);
}

}  // namespace
}  // namespace slope_histogram_test

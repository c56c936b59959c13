// Mutation sweeps of control charts: the frame's archive alone, and whole documents holding one
// with their populations. Every mutated input loads, computes and draws, or fails with the archive's
// own errors; nothing else escapes (a frame of hostile size once threw out of its drawing).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

#include "../../../document/fuzz/DocumentMutation.h"
#include "DC.h"
#include "GdiObject.h"
#include "TrendPlotReserve.h"
#include "statistics_fixture.h"

using frames_test::Bytes;
using statistics_test::StatisticsFramesTest;

namespace {

// The fixed count of a sweep, times Q_TEST_BUDGET for a longer run by hand.
int Runs(int nBase) {
  const char* budget = std::getenv("Q_TEST_BUDGET");
  return nBase * std::max(1, budget ? std::atoi(budget) : 1);
}

// What escaped an open, compute and draw: empty when it opened or failed as an archive fails.
template <class F>
std::string Escaped(F f) {
  try {
    f();
  } catch (const CException&) {
  } catch (const std::bad_alloc&) {
  } catch (const std::exception& e) {
    return e.what();
  }
  return std::string();
}

std::string Changes(const std::vector<uint8_t>& b, const std::vector<uint8_t>& seed) {
  std::string s;
  for (size_t i = 0; i < std::min(b.size(), seed.size()); ++i)
    if (b[i] != seed[i]) s += " @" + std::to_string(i) + "=" + std::to_string(b[i]);
  return s + " (" + std::to_string(b.size()) + " of " + std::to_string(seed.size()) + " bytes)";
}

class ControlChartSweepTest : public StatisticsFramesTest {
 protected:
  std::unique_ptr<CTrendPlotReserve> Chart() {
    auto chart = MakeChart<CTrendPlotReserve>(u"Sa", CRect(0, 0, 410, 320));
    chart->m_bDisplayMinMax = chart->m_bDisplayUclLcl = chart->m_bDisplayGroupLimits = TRUE;
    chart->m_bDisplayVariance = chart->m_bDisplayYield = chart->m_bDisplayGrid = TRUE;
    chart->m_dUcl = 9.5;
    chart->m_dLcl = 1.5;
    return chart;
  }
  void SetUp() override {
    StatisticsFramesTest::SetUp();
    ASSERT_TRUE(m_dc.CreateCompatibleDC(nullptr));
    m_bitmap.CreateBitmap(640, 480, 1, 32, nullptr);
    m_dc.SelectObject(&m_bitmap);
  }
  // The frame drawn as a page shows it, and at its own rectangle.
  void Draw(CReserve& f) {
    f.Draw(&m_dc, CRect(0, 0, 640, 480));
    const CRect rc = f.GetRect();
    f.DoDrawings(&m_dc, rc.left, rc.top, rc.right, rc.bottom);
  }
  CDC m_dc;
  CBitmap m_bitmap;
};

TEST_F(ControlChartSweepTest, MutatedChartArchivesLoadOrFailAsArchivesDo) {
  MakePopulations({{u"A", {1, 2, 3, 4, 5}}, {u"B", {6, 7, 8}}, {u"C", {9, 10}}});
  const Bytes seed = Store(Chart().get());
  std::mt19937 rng(1);
  for (int r = 0, n = Runs(3000); r < n; ++r) {
    Bytes b = seed;
    MutateDocumentBytes(b, rng);
    const std::string escaped = Escaped([&] {
      if (auto c = Load<CTrendPlotReserve>(b)) {
        c->InitReserve();
        Draw(*c);
      }
    });
    EXPECT_EQ(escaped, "") << "run " << r << ":" << Changes(b, seed);
  }
}

TEST_F(ControlChartSweepTest, MutatedDocumentsWithAChartOpenOrAreRefused) {
  m_doc->m_strStatPopulationFile = MakePopulations({{u"A", {1, 2, 3, 4, 5}}, {u"B", {6, 7, 8}}, {u"C", {9, 10}}});
  auto chart = Chart();
  chart->m_nReserveId = 1;
  m_doc->m_Reserves.AddTail(chart.release());
  const auto good = m_root / "chart.qrl";
  ASSERT_TRUE(m_doc->OnSaveDocument(CString::FromUtf8(good.string())));
  std::ifstream in(good, std::ios::binary);
  const std::vector<uint8_t> seed((std::istreambuf_iterator<char>(in)), {});
  ASSERT_GT(seed.size(), 512u);
  const auto path = m_root / "mutated.qrl";
  std::mt19937 rng(2);
  for (int r = 0, n = Runs(150); r < n; ++r) {
    // The container's header is kept: the damage reaches the document's own reader.
    std::vector<uint8_t> b(seed.begin() + 512, seed.end());
    MutateDocumentBytes(b, rng);
    b.insert(b.begin(), seed.begin(), seed.begin() + 512);
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    const std::string escaped = Escaped([&] {
      CKXDocument doc;
      if (!doc.OnOpenDocument(CString::FromUtf8(path.string()))) return;
      for (POSITION pos = doc.m_Reserves.GetHeadPosition(); pos;) Draw(*doc.m_Reserves.GetNext(pos));
    });
    EXPECT_EQ(escaped, "") << "run " << r << ":" << Changes(b, seed);
  }
}

}  // namespace

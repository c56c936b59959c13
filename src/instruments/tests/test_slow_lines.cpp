// One law for every driver's time bounds, closed over the registered drivers: each has its row on the
// slowest line or speed it offers with an answer that outlasts a fixed bound, and the gauge drivers'
// rows, a scan at the stage's slowest speed against the real library and the paced stage simulator.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "Array.h"
#include "GaugeSimulator.h"
#include "InstrumentInterfaceObjectType2.h"
#include "InstrumentRegistry.h"
#include "SlowLineRows.h"
#include "SpyLog.h"
#include "WindowMessage.h"

namespace slow_lines_test {

std::mutex g_mutex;
std::vector<UINT> g_posted;

BOOL Record(HWND, UINT nMsg, WPARAM, LPARAM) {
  std::lock_guard<std::mutex> lk(g_mutex);
  g_posted.push_back(nMsg);
  return TRUE;
}

int Posted(UINT nMsg) {
  std::lock_guard<std::mutex> lk(g_mutex);
  int n = 0;
  for (UINT m : g_posted) n += m == nMsg;
  return n;
}

class CScanDialog : public IType2Dialog {
 public:
  HWND GaugeWindow() const override { return reinterpret_cast<HWND>(0x4545); }
  void RestartPolling() override {}
};

int Word24(const std::vector<BYTE>& f, int i0, int i1, int i2) { return f[i0] | f[i1] << 8 | f[i2] << 16; }

// The library gives up on a line silent this long: a scan that outlasts it shows a bound of its own.
constexpr double kLibrarySilenceS = 3.0;

const CSlowLineRow kGaugeSlowLine({12, 14, 15, 16, 17}, "GaugeDrivers.AScanAtTheSlowestSpeedComesWhole");

TEST(InstrumentDrivers, EachRegisteredDriverHasItsSlowLineRow) {
  RegisterInstrumentDrivers();
  std::set<std::string> tests;
  const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
  for (int i = 0; i < unit.total_test_suite_count(); ++i) {
    const testing::TestSuite& suite = *unit.GetTestSuite(i);
    for (int j = 0; j < suite.total_test_count(); ++j)
      tests.insert(std::string(suite.name()) + "." + suite.GetTestInfo(j)->name());
  }
  int drivers = 0;
  for (int id = 0; id <= PROFILER_ID_LAST; ++id) {
    if (!ProfilerServices().m_aConstructors[id]) continue;
    ++drivers;
    int rows = 0;
    for (const TSlowLineRow& row : SlowLineRows()) {
      if (row.nDriverId != id) continue;
      ++rows;
      EXPECT_TRUE(tests.count(row.strTest)) << "driver " << id << ": no test " << row.strTest;
    }
    EXPECT_GT(rows, 0) << "driver " << id << " has no row on its slowest line";
  }
  EXPECT_GT(drivers, 0);
}

// At the slowest speed each gauge driver offers, a scan takes its time: each value comes at the
// stage's pace, and the scan is bounded by twice its travel's time, never by a fixed time. The length
// is scaled down so that the scan outlasts the library's silence period, as a long one at that speed
// outlasts any fixed bound; it ends with its values, and nothing else is said.
TEST(GaugeDrivers, AScanAtTheSlowestSpeedComesWhole) {
  struct Case {
    int nId;
    const char16_t* speed;  // the slowest the driver offers
    double dLengthMm;
  };
  const Case cases[] = {{12, u"1000 µm/s", 4.0}, {14, u"0.05 mm/s", 0.2}, {15, u"x 100", 0.2},
                        {16, u"x 100", 0.2},     {17, u"0.0025 mm/s", 0.01}};
  RegisterInstrumentDrivers();
  QSetPostMessageHandler(&Record);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nId);
    {
      std::lock_guard<std::mutex> lk(g_mutex);
      g_posted.clear();
    }
    CGaugeSimulator sim(1);
    sim.m_bStage = true;
    sim.m_bDriftAltitude = false;
    sim.m_bPaced = true;
    std::unique_ptr<CInstrumentInterfaceObject> made(ProfilerServices().m_aConstructors[c.nId](c.nId));
    auto* driver = dynamic_cast<CInstrumentInterfaceObjectType2*>(made.get());
    ASSERT_NE(driver, nullptr);
    CStringArray speeds;
    driver->GetSpeeds(speeds);
    ASSERT_GE(driver->IndexOfSpeed(c.speed), 0) << CString(c.speed).ToUtf8();
    CScanDialog dialog;
    driver->GetDefaultMagnification(dialog.m_strAmplification);
    dialog.m_strSpeed = c.speed;
    dialog.m_dLength = c.dLengthMm;
    driver->m_nComPort = sim.MapToComPort() - 1;
    driver->m_pDialog = &dialog;
    ASSERT_TRUE(driver->LoadGaugeLibrary());
    ASSERT_TRUE(driver->InitComPort());
    const size_t from = sim.Commands().size();
    ASSERT_TRUE(driver->StartMeasurement());
    ASSERT_TRUE(WaitUntil(
        [&] {
          const std::vector<TSimCommand> all = sim.Commands();
          for (size_t i = from; i < all.size(); ++i)
            if (!all[i].frame.empty() && all[i].frame[16] == 0x52) return true;
          return false;
        },
        5000));
    std::vector<BYTE> scan;
    const std::vector<TSimCommand> all = sim.Commands();
    for (size_t i = from; i < all.size(); ++i)
      if (!all[i].frame.empty() && all[i].frame[16] == 0x52) scan = all[i].frame;
    const int points = Word24(scan, 7, 8, 9);
    const double tickS = (65536 - (scan[10] | scan[11] << 8)) / 921600.0;
    // The scan outlasts the library's silence period, or the case shows nothing.
    ASSERT_GT(points * tickS, 1.2 * kLibrarySilenceS) << points << " points of " << tickS << " s";
    // The guard only keeps a scan that never ends from hanging the suite.
    const bool ended = WaitUntil(
        [&] { return Posted(WM_GAUGE_SCAN_END) + Posted(WM_GAUGE_NOT_CONFIRMED) + Posted(WM_GAUGE_LINK_FAILED) > 0; },
        static_cast<int>(1000 * (4 * points * tickS + 10)));
    EXPECT_TRUE(ended);
    EXPECT_EQ(Posted(WM_GAUGE_SCAN_END), 1);
    EXPECT_EQ(Posted(WM_GAUGE_NOT_CONFIRMED), 0);
    EXPECT_EQ(Posted(WM_GAUGE_LINK_FAILED), 0);
    int copied = 0;
    std::unique_ptr<int[]> values = driver->ReadScanValues(driver->m_nPointCount + 1, copied);
    ASSERT_NE(values, nullptr);
    EXPECT_GE(copied, driver->m_nPointCount);
    driver->StopMeasurement();
  }
  QSetPostMessageHandler(nullptr);
}

}  // namespace slow_lines_test

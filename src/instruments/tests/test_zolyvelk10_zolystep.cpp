// The Zolyvelk 10 (both variants) and ZolyStep drivers against the real library and the stage
// simulator on a pseudo-terminal: scan parameters and the frames the gauge receives, the port bytes
// of each function, what the input ports select, the return move and the speed ratio setting.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <mutex>
#include <type_traits>
#include <vector>

#include "Array.h"
#include "GaugeSimulator.h"
#include "IIZolyStep.h"
#include "IIZolyVelk10.h"
#include "InstrumentRegistry.h"
#include "RegistryHelpers.h"
#include "SpyLog.h"
#include "WindowMessage.h"

namespace gauge_drivers_test {

// Guards the three counters: Record raises them on whatever thread posts, while the tests poll
// them through Posted.
std::mutex g_mutex;
// The counters are not reset between tests, so a test saves the value before it acts and waits for
// a higher one.
int g_nScanEnds = 0;
int g_nMoveEnds = 0;
int g_nPositions = 0;

// Takes the driver's posted messages through QSetPostMessageHandler and only counts them by
// number; the window and the parameters are ignored, so the made-up handle of CDialog is enough.
BOOL Record(HWND, UINT nMsg, WPARAM, LPARAM) {
  std::lock_guard<std::mutex> lk(g_mutex);
  if (nMsg == WM_GAUGE_SCAN_END) ++g_nScanEnds;
  if (nMsg == WM_GAUGE_MOVE_END) ++g_nMoveEnds;
  if (nMsg == WM_GAUGE_POSITION) ++g_nPositions;
  return TRUE;
}

// The reference matters: the counter is read here, under the lock. Passed by value it would be
// copied by the caller before the lock is taken.
int Posted(const int& n) {
  std::lock_guard<std::mutex> lk(g_mutex);
  return n;
}

// Holds the choices the driver reads and writes, such as speed, length and magnification, and
// counts the restarts and refreshes the driver asks for.
class CDialog : public IType2Dialog {
 public:
  HWND GaugeWindow() const override { return reinterpret_cast<HWND>(0x4444); }
  void RestartPolling() override { ++m_nRestarts; }
  void RefreshGaugeControls() override { ++m_nRefreshes; }
  int m_nRestarts = 0;
  int m_nRefreshes = 0;
};

// Joins three frame bytes, lowest first: 6000 is 0x1770 and travels as 0x70, 0x17, 0x00.
int GdWord24(const std::vector<BYTE>& f, int i0, int i1, int i2) { return f[i0] | f[i1] << 8 | f[i2] << 16; }
// Bytes 12 to 15 of the frame; the end of the range is exclusive, and byte 16 is the command code
// that Frames compares.
std::vector<BYTE> GdPortBytes(const std::vector<BYTE>& f) { return std::vector<BYTE>(f.begin() + 12, f.begin() + 16); }

// Reads the log from its beginning each time. A test that wants only new lines notes the size
// first and searches from there.
std::string GdLogText() {
  std::ifstream log(GetSpyLogPath().ToUtf8());
  return std::string((std::istreambuf_iterator<char>(log)), {});
}

// The Zolyvelk 10 of the fixtures is the ZolyData variant.
template <class TDriver>
TDriver MakeDriver() {
  // The branch not taken is not instantiated for the other type, so CIIZolyStep needs no
  // constructor taking a number. The returned object is built directly in the fixture's member,
  // with no copy or move.
  if constexpr (std::is_same_v<TDriver, CIIZolyVelk10>)
    return TDriver(1);
  else
    return TDriver();
}

// Connects one driver to one simulator for each test. A test usually notes sim.Commands().size(),
// acts on the driver, then looks for frames from that index on, so that earlier traffic doesn't
// count.
template <class TDriver>
class GaugeLink : public testing::Test {
 protected:
  void SetUp() override {
    // Installed before the library is loaded and the port opened, so that no message is posted
    // past the counters.
    QSetPostMessageHandler(&Record);
    sim.m_bStage = true;
    sim.m_bDriftAltitude = false;
    sim.m_nScanPointLimit = 0;
    sim.m_nMoveMs = 20;
    // The driver holds a zero-based index, one less than the COM number that the simulator
    // returns.
    driver.m_nComPort = sim.MapToComPort() - 1;
    driver.m_pDialog = &dialog;
    // A failed ASSERT in SetUp skips the test body, but TearDown still runs, so StopMeasurement
    // also has to cope with a library or port that was not opened.
    ASSERT_TRUE(driver.LoadGaugeLibrary());
    ASSERT_TRUE(driver.InitComPort());
  }
  void TearDown() override {
    // The measurement is stopped while Record is still installed, so messages posted during the
    // stop still go to it.
    driver.StopMeasurement();
    QSetPostMessageHandler(nullptr);
  }
  // Works on a copy of the simulator's command list and keeps the order of arrival. The test for
  // an empty frame must come first, because byte 16 is read right after it.
  std::vector<std::vector<BYTE>> Frames(BYTE nCode, std::size_t nFrom) {
    std::vector<std::vector<BYTE>> out;
    const std::vector<TSimCommand> all = sim.Commands();
    for (std::size_t i = nFrom; i < all.size(); ++i)
      if (!all[i].frame.empty() && all[i].frame[16] == nCode) out.push_back(all[i].frame);
    return out;
  }
  // The first frame of that code from the index on, empty when none came.
  std::vector<BYTE> FrameAfter(BYTE nCode, std::size_t nFrom) {
    // An empty result means that the wait ran out. Callers check for it before they index into the
    // frame.
    if (!WaitUntil([&] { return !Frames(nCode, nFrom).empty(); })) return {};
    return Frames(nCode, nFrom).front();
  }
  // Puts the bytes on the input ports and lets the library read them with a position reply.
  void SetPorts(int p3, int p4, int p5, int p6) {
    // Ports 3, 4 and 5 are entries 1, 2 and 3 of m_nPorts, while port 6 is kept in m_nKey.
    sim.m_nPorts[1] = p3;
    sim.m_nPorts[2] = p4;
    sim.m_nPorts[3] = p5;
    sim.m_nKey = p6;
    // Both counts are taken before the request, otherwise a quick reply could already be included
    // and the waits below would never see a rise.
    const std::size_t before = Frames(0x78, 0).size();
    const int answered = Posted(g_nPositions);
    ASSERT_TRUE(driver.AskForGaugePosition());
    ASSERT_TRUE(WaitUntil([&] { return Frames(0x78, 0).size() > before; }));
    // The reply's port frames come before its acknowledgement: once the library has posted the
    // answer, the ports are read and the request is no longer in flight.
    ASSERT_TRUE(WaitUntil([&] { return Posted(g_nPositions) > answered; }));
  }

  // Members are destroyed in reverse order, so the driver goes before the simulator it talks to.
  CGaugeSimulator sim{1};
  TDriver driver = MakeDriver<TDriver>();
  CDialog dialog;
};

class ZolyVelk10Link : public GaugeLink<CIIZolyVelk10> {};
class ZolyStepLink : public GaugeLink<CIIZolyStep> {};

}  // namespace gauge_drivers_test

using gauge_drivers_test::GdLogText;
using gauge_drivers_test::GdPortBytes;
using gauge_drivers_test::GdWord24;
using gauge_drivers_test::ZolyStepLink;
using gauge_drivers_test::ZolyVelk10Link;

TEST_F(ZolyVelk10Link, ScanParametersAndTheTwoFramesSent) {
  // Points are the length in thousandths of a millimetre divided by the step: 5.0 mm at 0.5 gives
  // 10000. The speed word is 65536 less the divisor.
  struct Case {
    double dRatio;
    const char16_t* speed;
    double dLengthMm;
    double dDead;
    double dStep;
    int nDivisor;
    int nPoints;
    int nDeadSent;
  };
  // A finer step shrinks the divisor: "x 100" gives 18432 at 1.0 and 4608 at 0.25. A ratio of 2
  // halves the divisors of "x 10" and "x 100", but "x 2" gives 590 with either ratio. A dead
  // distance of 10 is sent as 11 steps at 1.0 and 22 at 0.5, a tenth more than the plain quotient,
  // and 0 is sent as 0.
  for (const Case& c : {Case{1.0, u"x 10", 6.0, 0, 1.0, 1843, 6000, 0}, Case{1.0, u"x 10", 5.0, 0, 0.5, 921, 10000, 0},
                        Case{1.0, u"x 100", 3.0, 0, 1.0, 18432, 3000, 0},
                        Case{1.0, u"x 100", 2.5, 0, 0.25, 4608, 10000, 0},
                        Case{1.0, u"x 20", 3.0, 0, 1.0, 5907, 3000, 0},
                        Case{2.0, u"x 10", 6.0, 0, 1.0, 921, 6000, 0}, Case{2.0, u"x 100", 3.0, 0, 1.0, 9216, 3000, 0},
                        Case{2.0, u"x 2", 6.0, 0, 1.0, 590, 6000, 0}, Case{1.0, u"x 2", 6.0, 10, 1.0, 590, 6000, 11},
                        Case{1.0, u"x 10", 5.0, 10, 0.5, 921, 10000, 22}}) {
    const std::string name = CString(c.speed).ToUtf8() + " " + std::to_string(c.dLengthMm);
    // Taken before the start, so that both frames of this scan lie at or after the index and those
    // of the previous round before it.
    const std::size_t from = sim.Commands().size();
    driver.m_dSpeedRatio = c.dRatio;
    dialog.m_strSpeed = c.speed;
    dialog.m_dLength = c.dLengthMm;
    dialog.m_dDeadDistance = c.dDead;
    ASSERT_TRUE(driver.StartMeasurement()) << name;
    EXPECT_DOUBLE_EQ(driver.m_dStep, c.dStep) << name;
    EXPECT_EQ(driver.m_nSpeedWord, 65536 - c.nDivisor) << name;
    EXPECT_EQ(driver.m_nPointCount, c.nPoints) << name;
    // The travel covers the dead distance too: 6000 points with 11 dead steps make 6011.
    EXPECT_EQ(driver.GetTotalTravel(), c.nPoints + c.nDeadSent) << name;
    // First the parameters, then the scan, each with its own four port bytes.
    const std::vector<BYTE> first = FrameAfter(0x51, from);
    const std::vector<BYTE> scan = FrameAfter(0x52, from);
    ASSERT_FALSE(first.empty()) << name;
    ASSERT_FALSE(scan.empty()) << name;
    EXPECT_EQ(GdPortBytes(first), (std::vector<BYTE>{0xF7, 0xF7, 0xFF, 0xC2})) << name;
    EXPECT_EQ(GdWord24(first, 7, 8, 9), c.nPoints) << name;
    EXPECT_EQ(GdPortBytes(scan), (std::vector<BYTE>{0xF7, 0xFF, 0xFF, 0xC2})) << name;
    EXPECT_EQ(GdWord24(scan, 7, 8, 9), c.nPoints) << name;
    EXPECT_EQ(GdWord24(scan, 4, 5, 6), c.nDeadSent) << name;
    // The word travels low byte first: 65536 - 1843 = 63693 is 0xF8CD, so byte 10 is 0xCD and byte
    // 11 is 0xF8.
    EXPECT_EQ(scan[10] | scan[11] << 8, 65536 - c.nDivisor) << name;
    const std::size_t stop = sim.Commands().size();
    ASSERT_TRUE(driver.AbortMeasure()) << name;
    // The stop and its end reach the gauge before the next scan's frames.
    WaitUntil([&] { return Frames(0x51, stop).size() >= 2; });
    // The condition is never true, so this simply waits out its limit.
    WaitUntil([] { return false; }, 50);
  }
}

TEST_F(ZolyVelk10Link, ProtocolsStopBytesAndTheEndOfTheStop) {
  struct Case {
    int nProtocol;
    const char16_t* function;
    int nByte;  // -1: refused, nothing sent
  };
  // Protocol 1 tells the stop (0xFB) from its end (0xFF); protocol 2 uses 0xF3 for both. GetScan
  // is refused here even under a valid protocol, and 0 and 3 are refused for the stop functions.
  for (const Case& c : {Case{1, u"GetStop", 0xFB}, Case{1, u"GetStopEnd", 0xFF}, Case{2, u"GetStop", 0xF3},
                        Case{2, u"GetStopEnd", 0xF3}, Case{1, u"GetScan", -1}, Case{3, u"GetStop", -1},
                        Case{0, u"GetStopEnd", -1}}) {
    const std::string name = std::to_string(c.nProtocol) + " " + CString(c.function).ToUtf8();
    driver.m_nComProtocol = c.nProtocol;
    const std::size_t from = sim.Commands().size();
    EXPECT_EQ(driver.GetInfoForWrite(c.function), c.nByte < 0 ? FALSE : TRUE) << name;
    if (c.nByte < 0) continue;
    const std::vector<BYTE> f = FrameAfter(0x51, from);
    ASSERT_FALSE(f.empty()) << name;
    EXPECT_EQ(GdPortBytes(f), (std::vector<BYTE>{0xFF, static_cast<BYTE>(c.nByte), 0xFF, 0xC2})) << name;
  }
  // A protocol of neither kind refuses the scan itself.
  driver.m_nComProtocol = 3;
  // A valid speed label, so that the protocol is the only reason left for the refusal.
  dialog.m_strSpeed = u"x 2";
  // This index also serves the abort below: finding exactly two 0x51 frames from here on shows
  // that the refused start sent none.
  const std::size_t from = sim.Commands().size();
  EXPECT_FALSE(driver.StartMeasurement());
  EXPECT_FALSE(driver.HasReceivedData());
  EXPECT_NE(GdLogText().find("ERROR: CIIZolyVelk10::PrepareMeasure(), unknown Com Protocol value 3"), std::string::npos);
  // The abort stops, then ends the stop.
  driver.m_nComProtocol = 1;
  ASSERT_TRUE(driver.AbortMeasure());
  WaitUntil([&] { return Frames(0x51, from).size() >= 2; });
  // Waits on after the second frame, so that a surplus third one would have time to arrive and
  // break the count.
  WaitUntil([] { return false; }, 100);
  const auto frames = Frames(0x51, from);
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(GdPortBytes(frames[0])[1], 0xFB);
  EXPECT_EQ(GdPortBytes(frames[1])[1], 0xFF);
}

TEST_F(ZolyVelk10Link, ZolyDataFollowsPortSixAndOnlyThePlainGaugeIsMirrored) {
  struct Case {
    int nPort6;
    const char16_t* before;
    const char16_t* after;
  };
  // A cleared bit of port 6 selects the magnification, and the lowest cleared bit wins: 0xFB
  // clears bit 2 for "x 5000", 0xDF clears bit 5 for "x 50000", and 0x00 clears them all and gives
  // "x 1000". With bits 0 to 5 all set, as in 0xFF and 0x3F, the label stays.
  for (const Case& c : {Case{0xFB, u"x 1000", u"x 5000"}, Case{0xFE, u"x 50000", u"x 1000"},
                        Case{0xDF, u"x 1000", u"x 50000"}, Case{0xF0, u"x 1000", u"x 1000"},
                        Case{0xFF, u"x 2000", u"x 2000"}, Case{0x3F, u"x 2000", u"x 2000"},
                        Case{0x00, u"x 20000", u"x 1000"}}) {
    SetPorts(0x30, 0, 0, c.nPort6);
    dialog.m_strAmplification = c.before;
    const int refreshes = dialog.m_nRefreshes;
    driver.GetInfo();
    EXPECT_EQ(dialog.m_strAmplification, CString(c.after)) << c.nPort6;
    // The controls are refreshed only when the label really changes: 0xFB over "x 1000" counts
    // one, 0xF0 over "x 1000" none.
    EXPECT_EQ(dialog.m_nRefreshes - refreshes, CString(c.before) == c.after ? 0 : 1) << c.nPort6;
  }
  // The same stream read by either variant: the plain one turns the counts upside down. The stop that
  // ends the first scan is answered only midway through the second, as a starved stage answers it.
  sim.m_nScanPointLimit = 12;
  sim.m_bLateStopAck = true;
  dialog.m_strSpeed = u"x 2";
  // 0.01 mm at a step of 1.0 makes 10 points, so the read below asks for 11.
  dialog.m_dLength = 0.01;
  std::vector<std::vector<int>> read;
  // Changing the id on the same driver switches the variant, so both scans run over one link. The
  // order matters further down: the loop leaves the id at 15, the plain gauge.
  for (int id : {16, 15}) {
    driver.m_nInstrumentId = id;
    const int ends = gauge_drivers_test::Posted(gauge_drivers_test::g_nScanEnds);
    ASSERT_TRUE(driver.StartMeasurement());
    ASSERT_TRUE(WaitUntil([&] { return gauge_drivers_test::Posted(gauge_drivers_test::g_nScanEnds) > ends; }));
    int copied = 0;
    std::unique_ptr<int[]> values = driver.ReadScanValues(driver.m_nPointCount + 1, copied);
    ASSERT_TRUE(values);
    // Copies out just the values reported as read; the array itself is freed at the end of each
    // round.
    read.emplace_back(values.get(), values.get() + copied);
    ASSERT_TRUE(driver.AbortMeasure());
  }
  ASSERT_EQ(read[0].size(), 10u);  // n - 1 of the 11 asked
  ASSERT_EQ(read[1].size(), read[0].size());
  // The mirror is taken within 16 bits: a count of 1000 from the one variant is 64535 from the
  // other.
  for (std::size_t i = 0; i < read[0].size(); ++i) EXPECT_EQ(read[1][i], 65535 - read[0][i]) << i;
  // The plain gauge reports no magnification.
  SetPorts(0x30, 0, 0, 0xFB);
  dialog.m_strAmplification = u"x 1000";
  driver.GetInfo();
  EXPECT_EQ(dialog.m_strAmplification, CString(u"x 1000"));
}

TEST(ZolyVelk10, ListsNeighboursSpeedRatioAndRegistration) {
  gauge_drivers_test::CDialog dialog;
  // The constructor's argument picks the variant: 0 gives id 15 and 1 gives id 16.
  CIIZolyVelk10 plain(0), data(1);
  EXPECT_EQ(plain.GetInstrumentId(), 15);
  EXPECT_EQ(data.GetInstrumentId(), 16);
  EXPECT_EQ(plain.GetSection(), CString(u"Profilers\\Zolyvelk 10"));
  EXPECT_EQ(data.GetSection(), CString(u"Profilers\\Zolyvelk 10 with ZolyData"));
  EXPECT_EQ(data.GetFullName(), CString(u"Orvane Tessick ZolyVelk 10 with ZolyData"));
  EXPECT_TRUE(plain.HasComProtocolSetting());
  EXPECT_FALSE(plain.HasMainsFrequencySetting());
  EXPECT_FALSE(plain.CanMoveEast());
  data.m_pDialog = &dialog;
  struct Resolution {
    const char16_t* label;
    double dRangeUm;
  };
  for (const Resolution& r : {Resolution{u"x 1000", 200}, Resolution{u"x 5000", 40}, Resolution{u"x 50000", 4},
                              Resolution{u"x 7", 1}}) {
    dialog.m_strAmplification = r.label;
    // The factor is 1000 / 65536, one count of a 16-bit range with the unit made a thousand times
    // smaller: a range of 200 gives 3.0517578125. A label of no table, such as "x 7", counts as a
    // range of 1.
    EXPECT_DOUBLE_EQ(data.GetZResolution(), r.dRangeUm * 0.0152587890625) << CString(r.label).ToUtf8();
  }
  struct Neighbours {
    const char16_t* label;
    std::vector<CString> expected;
  };
  // Up to two labels below the current one and two above it, without the label itself. At the ends
  // of the list one side is missing, so "x 1000" has only the two above.
  for (const Neighbours& n : {Neighbours{u"x 1000", {u"x 2000", u"x 5000"}},
                              Neighbours{u"x 5000", {u"x 1000", u"x 2000", u"x 10000", u"x 20000"}},
                              Neighbours{u"x 50000", {u"x 10000", u"x 20000"}}}) {
    CStringArray out;
    int countMinusOne = 0;
    data.GetNeighbourMagnifications(n.label, out, &countMinusOne);
    // This is the size of the whole list less one, six magnifications here, and doesn't depend on
    // the label asked or on how many neighbours came back.
    EXPECT_EQ(countMinusOne, 5);
    EXPECT_EQ(std::vector<CString>(out.GetData(), out.GetData() + out.GetSize()), n.expected)
        << CString(n.label).ToUtf8();
  }
  // "SmRatio" divides the scans' base divisor: anything but a finite positive number reads 1.
  struct Ratio {
    double dStored;
    double dRead;
  };
  // NaN and infinity have cases of their own because infinity passes a plain test for being
  // positive, and NaN compares false with everything.
  for (const Ratio& r : {Ratio{2.0, 2.0}, Ratio{0.5, 0.5}, Ratio{0.0, 1.0}, Ratio{-3.0, 1.0},
                         Ratio{std::numeric_limits<double>::quiet_NaN(), 1.0},
                         Ratio{std::numeric_limits<double>::infinity(), 1.0}}) {
    CRegistryHelpers::WriteUserRegistryDouble(u"Calibration\\Vites0", u"SmRatio", r.dStored);
    // The ratio is read from the registry on construction, so each check builds a new driver after
    // the write.
    EXPECT_DOUBLE_EQ(CIIZolyVelk10(1).m_dSpeedRatio, r.dRead) << r.dStored;
    EXPECT_DOUBLE_EQ(CIIZolyStep().m_dSpeedRatio, r.dRead) << r.dStored;
  }
  // The value is stored outside the test, and drivers built later would read the last one written.
  CRegistryHelpers::WriteUserRegistryDouble(u"Calibration\\Vites0", u"SmRatio", 1.0);
  RegisterInstrumentDrivers();
  for (int id : {15, 16, 17}) {
    ASSERT_NE(ProfilerServices().m_aConstructors[id], nullptr) << id;
    // The id is both the index into the table and the constructor's argument: one constructor may
    // serve several ids, and the argument tells it which to build. The caller owns the result.
    std::unique_ptr<CInstrumentInterfaceObject> made(ProfilerServices().m_aConstructors[id](id));
    EXPECT_EQ(made->GetInstrumentId(), id);
  }
}

TEST_F(ZolyStepLink, ScanParametersFollowTheSpeedAndTheMainsFrequency) {
  struct Case {
    int nHertz;
    const char16_t* speed;
    double dLengthMm;
    double dDead;
    double dStep;
    int nWord;   // 0: refused
    int nPoints;
    int nDeadSent;
  };
  // The 60 Hz divisors are 50/60 of the 50 Hz ones: 4608 becomes 3840 and 36864 (word 28672)
  // becomes 30720. Dead distance 100 is sent as 400 at step 0.5 but 1000 at 0.1, and 0 is sent as
  // 1. A speed label is valid only with its own frequency, so "0.1 mm/s" is refused at 60 Hz and
  // "0.120 mm/s" at 50 Hz.
  for (const Case& c : {Case{50, u"0.1 mm/s", 1.0, 100, 0.5, 65536 - 4608, 2000, 400},
                        Case{50, u"0.0025 mm/s", 1.0, 100, 0.1, 28672, 10000, 1000},
                        Case{50, u"0.025 mm/s", 0.5, 0, 0.25, 65536 - 9216, 2000, 1},
                        Case{60, u"0.120 mm/s", 1.0, 10, 0.5, 65536 - 3840, 2000, 40},
                        Case{60, u"0.003 mm/s", 2.0, 0, 0.1, 65536 - 30720, 20000, 1},
                        Case{60, u"0.1 mm/s", 1.0, 0, 0, 0, 0, 0}, Case{50, u"0.120 mm/s", 1.0, 0, 0, 0, 0, 0}}) {
    const std::string name = std::to_string(c.nHertz) + " " + CString(c.speed).ToUtf8();
    const std::size_t from = sim.Commands().size();
    driver.m_nComFrequency = c.nHertz;
    dialog.m_strSpeed = c.speed;
    dialog.m_dLength = c.dLengthMm;
    dialog.m_dDeadDistance = c.dDead;
    if (c.nWord == 0) {
      EXPECT_FALSE(driver.StartMeasurement()) << name;
      // Leaves time for a frame to arrive before its absence is checked; an immediate look would
      // pass even if one were on its way.
      WaitUntil([] { return false; }, 100);
      EXPECT_TRUE(Frames(0x52, from).empty()) << name;
      continue;
    }
    ASSERT_TRUE(driver.StartMeasurement()) << name;
    EXPECT_DOUBLE_EQ(driver.m_dStep, c.dStep) << name;
    EXPECT_EQ(driver.m_nSpeedWord, c.nWord) << name;
    EXPECT_EQ(driver.m_nPointCount, c.nPoints) << name;
    EXPECT_EQ(driver.GetTotalTravel(), c.nPoints + c.nDeadSent) << name;
    const std::vector<BYTE> f = FrameAfter(0x52, from);
    ASSERT_FALSE(f.empty()) << name;
    EXPECT_EQ(GdWord24(f, 7, 8, 9), c.nPoints) << name;
    EXPECT_EQ(GdWord24(f, 4, 5, 6), c.nDeadSent) << name;
    EXPECT_EQ(f[10] | f[11] << 8, c.nWord) << name;
    EXPECT_EQ(GdPortBytes(f), (std::vector<BYTE>{0xF7, 0xF7, 0x00, 0xC2})) << name;
    ASSERT_TRUE(driver.AbortMeasure()) << name;
  }
}

TEST_F(ZolyStepLink, PortBytesOfEachFunctionAndTheReturnMove) {
  // The replies depend on the ports last read, so 0x35 and 0x5A are put there first and can be
  // recognised in the expected bytes.
  SetPorts(0x35, 0x5A, 0, 0xFF);
  struct Case {
    const char16_t* function;
    std::vector<BYTE> bytes;  // empty: refused
  };
  // East and west differ in the second byte, 0xF7 and 0xFB. North and south send port 3 back as it
  // was read, 0x35. Stop and scan keep the low nibble of port 4 and set its high one, so 0x5A
  // becomes 0xFA, while the moves send it unchanged.
  for (const Case& c : {Case{u"GetStop", {0xFF, 0xFF, 0xFA}}, Case{u"GetScan", {0xF7, 0xFF, 0xFA}},
                        Case{u"GetMoveEst", {0xFB, 0xF7, 0x5A}}, Case{u"GetMoveOuest", {0xFB, 0xFB, 0x5A}},
                        Case{u"GetMoveNord", {0xFB, 0x35, 0x5A}}, Case{u"GetMoveSud", {0xFB, 0x35, 0x5A}},
                        Case{u"GetCodAmplif", {}}, Case{u"GetStopEnd", {}}}) {
    const std::size_t from = sim.Commands().size();
    EXPECT_EQ(driver.GetInfoForWrite(c.function), c.bytes.empty() ? FALSE : TRUE) << CString(c.function).ToUtf8();
    if (c.bytes.empty()) continue;
    const std::vector<BYTE> f = FrameAfter(0x51, from);
    ASSERT_FALSE(f.empty()) << CString(c.function).ToUtf8();
    std::vector<BYTE> expected = c.bytes;
    expected.push_back(0xC2);
    EXPECT_EQ(GdPortBytes(f), expected) << CString(c.function).ToUtf8();
  }
  // Back by the steps asked, forward for a positive count; the stage posts the end of each.
  struct Move {
    int nSteps;
    int nSent;
    BYTE nDirection;
  };
  // The count is sent without its sign, which goes into the direction byte instead: -2400 is sent
  // as 2400 with 0xFB. Zero counts as backward, and is still sent and still reported as ended.
  for (const Move& m : {Move{-2400, 2400, 0xFB}, Move{150, 150, 0xF7}, Move{0, 0, 0xFB}}) {
    const std::size_t from = sim.Commands().size();
    const int ends = gauge_drivers_test::Posted(gauge_drivers_test::g_nMoveEnds);
    ASSERT_TRUE(driver.MoveGaugeSteps(m.nSteps, dialog.GaugeWindow(), WM_GAUGE_MOVE_END)) << m.nSteps;
    const std::vector<BYTE> f = FrameAfter(0x53, from);
    ASSERT_FALSE(f.empty()) << m.nSteps;
    EXPECT_EQ(GdWord24(f, 4, 5, 6), m.nSent) << m.nSteps;
    EXPECT_EQ(GdPortBytes(f), (std::vector<BYTE>{0xFB, m.nDirection, 0x5A, 0xC2})) << m.nSteps;
    EXPECT_TRUE(WaitUntil([&] { return gauge_drivers_test::Posted(gauge_drivers_test::g_nMoveEnds) > ends; }))
        << m.nSteps;
  }
}

TEST_F(ZolyStepLink, InputPortsSelectSpeedAndMagnification) {
  struct Case {
    int nPort3, nPort5, nPort6;
    const char16_t* speed;          // after, from "0.025 mm/s"
    const char16_t* magnification;  // after, from "5 x 1000"
    const char* warning;            // expected in the trace, or null
  };
  // Three bits choose the speed: bits 4 and 5 of port 3 and bit 6 of port 5. One of them is clear
  // for a known speed; 0x30 with 0x40 sets all three, the code 7 of the warning. Other bits play
  // no part: 0x2F with 0xC0 reads like 0x20 with 0x40. On port 6 one cleared bit picks the
  // magnification and 0xFF means "2 x 1.000.000", but 0x00 is unknown here and keeps the label.
  for (const Case& c : {Case{0x30, 0x00, 0xFF, u"0.0025 mm/s", u"2 x 1.000.000", nullptr},
                        Case{0x20, 0x40, 0x7F, u"0.1 mm/s", u"5 x 1000", nullptr},
                        Case{0x10, 0x40, 0xFE, u"0.025 mm/s", u"1 x 1.000.000", nullptr},
                        Case{0x2F, 0xC0, 0xFB, u"0.1 mm/s", u"2 x 100.000", nullptr},
                        Case{0x30, 0x40, 0xEF, u"0.025 mm/s", u"5 x 10.000",
                             "unknown speed bit-code : 0x00000007, Port3 = 0x00000030, Port5 = 0x00000040"},
                        Case{0x30, 0x00, 0x00, u"0.0025 mm/s", u"5 x 1000",
                             "unknown amplification code on port 6 : 0x00000000"}}) {
    driver.m_nComFrequency = 50;
    SetPorts(c.nPort3, 0, c.nPort5, c.nPort6);
    // GetInfo writes its result into these labels, so each case has to start again from the same
    // pair.
    dialog.m_strSpeed = u"0.025 mm/s";
    dialog.m_strAmplification = u"5 x 1000";
    const int restarts = dialog.m_nRestarts, refreshes = dialog.m_nRefreshes;
    // The log grows over the whole run; searching from this offset keeps a warning of an earlier
    // case from passing for this one.
    const std::size_t logBefore = GdLogText().size();
    driver.GetInfo();
    const std::string name = std::to_string(c.nPort3) + "/" + std::to_string(c.nPort5) + "/" + std::to_string(c.nPort6);
    EXPECT_EQ(dialog.m_strSpeed, CString(c.speed)) << name;
    EXPECT_EQ(dialog.m_strAmplification, CString(c.magnification)) << name;
    const bool changed = CString(c.speed) != u"0.025 mm/s" || CString(c.magnification) != u"5 x 1000";
    // One refresh covers both labels, even when speed and magnification change together as in the
    // first case.
    EXPECT_EQ(dialog.m_nRefreshes - refreshes, changed ? 1 : 0) << name;
    EXPECT_EQ(dialog.m_nRestarts - restarts, 1) << name;
    if (c.warning) EXPECT_NE(GdLogText().find(c.warning, logBefore), std::string::npos) << name;
  }
}

TEST(ZolyStep, ListsFollowTheMainsFrequency) {
  gauge_drivers_test::CDialog dialog;
  CIIZolyStep driver;
  driver.m_pDialog = &dialog;
  EXPECT_EQ(driver.GetInstrumentId(), 17);
  EXPECT_EQ(driver.GetPictureId(), 609);
  EXPECT_DOUBLE_EQ(driver.m_dMinLength, 0.05);
  EXPECT_DOUBLE_EQ(driver.m_dMaxLength, 2.0);
  EXPECT_TRUE(driver.HasMainsFrequencySetting());
  EXPECT_FALSE(driver.HasComProtocolSetting());
  EXPECT_TRUE(driver.CanMoveEast() && driver.CanMoveWest());
  EXPECT_FALSE(driver.CanMoveNorth() || driver.CanMoveSouth());
  struct Case {
    int nHertz;
    std::vector<CString> speeds;
    const char16_t* defaultSpeed;
  };
  // Each 60 Hz speed is 1.2 times the 50 Hz speed at the same place, and the default is the middle
  // one of the three.
  for (const Case& c : {Case{50, {u"0.1 mm/s", u"0.025 mm/s", u"0.0025 mm/s"}, u"0.025 mm/s"},
                        Case{60, {u"0.120 mm/s", u"0.030 mm/s", u"0.003 mm/s"}, u"0.030 mm/s"}}) {
    driver.m_nComFrequency = c.nHertz;
    CStringArray speeds;
    driver.GetSpeeds(speeds);
    EXPECT_EQ(std::vector<CString>(speeds.GetData(), speeds.GetData() + speeds.GetSize()), c.speeds);
    CString def;
    driver.GetDefaultSpeed(def);
    EXPECT_EQ(def, CString(c.defaultSpeed));
  }
  CString def;
  driver.GetDefaultMagnification(def);
  EXPECT_EQ(def, CString(u"2 x 1.000.000"));
  struct Resolution {
    const char16_t* label;
    double dRangeUm;
  };
  // As for the other gauge, the range is divided by 65536 and scaled by 1000: 32 gives 0.48828125.
  // The unlisted "x 10" counts as a range of 1.
  for (const Resolution& r : {Resolution{u"5 x 1000", 32}, Resolution{u"2 x 1.000.000", 0.125},
                              Resolution{u"x 10", 1}}) {
    dialog.m_strAmplification = r.label;
    EXPECT_DOUBLE_EQ(driver.GetZResolution(), r.dRangeUm * 0.0152587890625) << CString(r.label).ToUtf8();
  }
  CStringArray out;
  int countMinusOne = 0;
  // The highest magnification has no neighbours above it, so only the two below come back.
  driver.GetNeighbourMagnifications(u"2 x 1.000.000", out, &countMinusOne);
  EXPECT_EQ(countMinusOne, 8);
  EXPECT_EQ(std::vector<CString>(out.GetData(), out.GetData() + out.GetSize()),
            (std::vector<CString>{u"5 x 100.000", u"1 x 1.000.000"}));
}

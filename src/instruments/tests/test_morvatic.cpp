// The Morvatic 3+ / 25 driver against the simulated instrument on a pseudo-terminal: a measurement
// started by the program and one started on the instrument, the profile built from the block, and
// the line's faults.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "FaultTable.h"
#include "HostileLine.h"
#include "IIMorvatic3Plus.h"
#include "InstrumentSims.h"
#include "KXMatrix16.h"
#include "UnitNormalisation.h"

using instrument_sims::CMorvaticSim;
using instrument_sims::EFault;
using instrument_sims::TFlood;
using instrument_sims::TMorvaticOptions;

namespace {

// What a measurement gave: whether the block completed, whether anything arrived, the profile, and
// whether the wait ended on what the instrument did rather than on the time limit.
struct TOutcome {
  bool bComplete = false;
  bool bReceived = false;
  bool bSettled = false;
  std::unique_ptr<CKXMatrix16> pProfile;
};

// Only a fault reaches it: the wait ends once the instrument's part is over.
constexpr int kLimitMs = 30000;

// Polls as the dialog does until the block completes, or the simulator's reply is out and the driver
// holds every byte of it (a flood never ends: the first bytes do), then ends and takes the profile.
TOutcome Measure(CIIMorvatic3Plus& driver, CMorvaticSim& sim, bool bStartedOnInstrument) {
  TOutcome out;
  const BOOL armed = bStartedOnInstrument ? driver.WaitForMeasure() : driver.StartMeasurement();
  EXPECT_TRUE(armed);
  if (bStartedOnInstrument) sim.SendBlock();
  const bool flood = sim.Options().eFault == EFault::Flood;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLimitMs);
  while (std::chrono::steady_clock::now() < deadline) {
    const int replies = sim.RepliesOut();
    const size_t sent = sim.BytesOut();
    if (driver.IsDataAvailable() && driver.FetchData()) {
      out.bComplete = out.bSettled = true;
      break;
    }
    // Counted before the fetch: what the fetch saw was all the reply.
    if (flood ? driver.HasReceivedData() != FALSE : replies > 0 && driver.m_Buffer.size() >= sent) {
      out.bSettled = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(out.bSettled) << "the instrument's reply never all reached the driver";
  out.bReceived = driver.HasReceivedData();
  driver.AbortMeasure();
  out.pProfile.reset(driver.ReturnProfile());
  return out;
}

class MorvaticLine : public testing::Test {
 protected:
  std::unique_ptr<CMorvaticSim> StartSim(TMorvaticOptions options) {
    auto sim = std::make_unique<CMorvaticSim>(options);
    EXPECT_TRUE(sim->Start());
    setenv("QUORLANDS_COM1", sim->DevicePath().c_str(), 1);
    return sim;
  }
  CUnitNormalisationPause m_keepUnits;
};

}  // namespace

TEST_F(MorvaticLine, StartAndWaitGiveTheProfileOfTheBlock) {
  for (const bool onInstrument : {false, true}) {
    auto sim = StartSim({.nPoints = 300, .nDensity = 4});
    CIIMorvatic3Plus driver(11);
    driver.m_nComPort = 0;
    const TOutcome out = Measure(driver, *sim, onInstrument);
    ASSERT_TRUE(out.bComplete) << onInstrument;
    EXPECT_EQ(sim->WakeUps(), onInstrument ? 0 : 1);
    ASSERT_TRUE(out.pProfile);
    const CKXMatrix16& p = *out.pProfile;
    ASSERT_EQ(p.GetSampleCount(), 300u);
    EXPECT_DOUBLE_EQ(p.GetStep(AXIS_X), 0.25);
    EXPECT_EQ(p.GetStepUnit(AXIS_X), CString(u"um"));
    EXPECT_DOUBLE_EQ(p.GetStep(AXIS_Z), 10.0);
    EXPECT_EQ(p.GetStepUnit(AXIS_Z), CString(u"nm"));
    // Heights are the running sums of the increments (compaction may shift them by a constant).
    const std::vector<int8_t> inc = instrument_sims::MorvaticIncrements(300);
    const LONG* s = const_cast<CKXMatrix16&>(p).GetSamples();
    LONG sum = 0;
    for (size_t i = 0; i < inc.size(); ++i) {
      sum += inc[i];
      ASSERT_EQ(s[i] - s[0], sum - inc[0]) << i;
    }
  }
}

TEST_F(MorvaticLine, NamesAndPicturesOfTheTwoModels) {
  const CIIMorvatic3Plus three(11), other(7), twentyFive(24);
  EXPECT_EQ(three.GetName(), CString(u"Morvatic 3+"));
  EXPECT_EQ(three.GetSection(), CString(u"Profilers\\Morvatic 3+"));
  EXPECT_EQ(three.GetPictureId(), 553);
  EXPECT_EQ(other.GetInstrumentId(), 11);
  EXPECT_EQ(twentyFive.GetName(), CString(u"Morvatic 25"));
  EXPECT_EQ(twentyFive.GetPictureId(), 887);
  EXPECT_EQ(twentyFive.GetInstrumentId(), 24);
  EXPECT_FALSE(twentyFive.CanCalibrate());
}

TEST_F(MorvaticLine, FaultsOfTheLine) {
  struct Case {
    const char* what;
    TMorvaticOptions options;
    bool bComplete, bReceived, bProfile;
    size_t nPoints;
  };
  const Case cases[] = {
      {"block in several reads", {.nPoints = 120, .nPiece = 17, .nPieceDelayMs = 15}, true, true, true, 120},
      {"bytes past the block", {.nPoints = 50, .eFault = EFault::ExtraBytes}, true, true, true, 50},
      {"cut block", {.nPoints = 100, .eFault = EFault::CutBlock}, false, true, false, 0},
      {"silence", {.eFault = EFault::Silence}, false, false, false, 0},
      {"garbage count", {.eFault = EFault::Garbage}, false, true, false, 0},
      {"hang-up", {.nPoints = 100, .eFault = EFault::HangUp}, false, true, false, 0},
      {"7 points", {.nPoints = 7}, true, true, false, 0},
      {"8 points", {.nPoints = 8}, true, true, true, 8},
      {"density 0", {.nPoints = 40, .nDensity = 0}, true, true, false, 0},
      {"negative density", {.nPoints = 40, .nDensity = -3}, true, true, false, 0},
  };
  for (const Case& c : cases) {
    auto sim = StartSim(c.options);
    CIIMorvatic3Plus driver(24);
    driver.m_nComPort = 0;
    const TOutcome out = Measure(driver, *sim, false);
    EXPECT_EQ(out.bComplete, c.bComplete) << c.what;
    EXPECT_EQ(out.bReceived, c.bReceived) << c.what;
    EXPECT_EQ(out.pProfile != nullptr, c.bProfile) << c.what;
    if (out.pProfile) {
      EXPECT_EQ(out.pProfile->GetSampleCount(), c.nPoints) << c.what;
    }
  }
}

// A good measurement, then each fault with the same driver: the good block's profile never comes back
// as the faulty measurement's, started by the program or on the instrument.
TEST_F(MorvaticLine, FaultAfterAGoodMeasurementLeavesNoProfile) {
  struct Case {
    const char* what;
    TMorvaticOptions options;
    bool bReceived;
  };
  const Case cases[] = {
      {"cut block", {.nPoints = 100, .eFault = EFault::CutBlock}, true},
      {"silence", {.eFault = EFault::Silence}, false},
      {"garbage count", {.eFault = EFault::Garbage}, true},
      {"hang-up", {.nPoints = 100, .eFault = EFault::HangUp}, true},
      {"flood", {.eFault = EFault::Flood}, true},
      {"density 0", {.nPoints = 40, .nDensity = 0}, true},
  };
  for (const bool onInstrument : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (onInstrument ? ", started on the instrument" : ""));
      CIIMorvatic3Plus driver(24);
      driver.m_nComPort = 0;
      auto good = StartSim({.nPoints = 150});
      const TOutcome first = Measure(driver, *good, onInstrument);
      ASSERT_TRUE(first.pProfile);
      EXPECT_EQ(first.pProfile->GetSampleCount(), 150u);
      good.reset();
      auto sim = StartSim(c.options);
      const TOutcome out = Measure(driver, *sim, onInstrument);
      EXPECT_EQ(out.bReceived, c.bReceived);
      EXPECT_EQ(out.pProfile, nullptr);
      EXPECT_EQ(driver.m_hPort, nullptr);
    }
  }
  // A port that does not open after a good measurement leaves no profile either.
  CIIMorvatic3Plus driver(24);
  driver.m_nComPort = 0;
  auto good = StartSim({.nPoints = 150});
  ASSERT_TRUE(Measure(driver, *good, false).pProfile);
  setenv("QUORLANDS_COM1", "/nonexistent/tty", 1);
  EXPECT_FALSE(driver.StartMeasurement());
  EXPECT_EQ(std::unique_ptr<CKXMatrix16>(driver.ReturnProfile()), nullptr);
}

TEST_F(MorvaticLine, BlockBytesDecideCountAndLength) {
  // Filled by hand: a first byte of 0x80 or more is a negative count (no profile), and the block is
  // complete at its announced length whatever arrives in one read.
  struct Case {
    std::vector<uint8_t> bytes;
    bool bComplete, bProfile;
  };
  std::vector<uint8_t> descending = {0, 8, 1};
  for (int i = 0; i < 8; ++i) descending.push_back(0xFF);
  descending.insert(descending.end(), {0x80, 0x80});
  std::vector<uint8_t> negative = {0x80, 0x08, 1};
  const Case cases[] = {{descending, true, true}, {negative, false, false}, {{0, 8}, false, false}};
  for (const Case& c : cases) {
    CIIMorvatic3Plus driver(11);
    driver.m_Buffer = c.bytes;
    EXPECT_EQ(driver.FetchData() != FALSE, c.bComplete);
    std::unique_ptr<CKXMatrix16> p(driver.ReturnProfile());
    ASSERT_EQ(p != nullptr, c.bProfile);
    if (!p) continue;
    for (int i = 0; i < 8; ++i) EXPECT_EQ(p->GetSamples()[i] - p->GetSamples()[0], -i);
  }
}

TEST_F(MorvaticLine, AMissingPortLeavesTheDriverClosed) {
  setenv("QUORLANDS_COM9", "/nonexistent/tty", 1);
  CIIMorvatic3Plus driver(11);
  driver.m_nComPort = 8;
  EXPECT_FALSE(driver.StartMeasurement());
  EXPECT_FALSE(driver.IsDataAvailable());
  EXPECT_EQ(driver.m_hPort, nullptr);
}

// A hostile instrument: whatever it sends or withholds, each poll of the driver returns, so the
// measurement ends once the instrument's part is over (a flood: once it reached the driver), no
// profile is made of a block that never completed, and the port is released.
TEST_F(MorvaticLine, HostileInstrumentsEndTheMeasurementAndReleaseThePort) {
  struct Case {
    const char* what;
    TMorvaticOptions options;
  };
  const Case cases[] = {
      {"flood", {.eFault = EFault::Flood}},
      {"silence mid-block", {.nPoints = 300, .eFault = EFault::CutBlock}},
      {"count past what follows", {.eFault = EFault::Garbage}},
      {"instrument gone", {.nPoints = 300, .eFault = EFault::HangUp}},
      {"no answer", {.eFault = EFault::Silence}},
  };
  {
    // The probe sees a line the driver holds.
    auto sim = StartSim({});
    CIIMorvatic3Plus driver(11);
    driver.m_nComPort = 0;
    ASSERT_TRUE(driver.WaitForMeasure());
    EXPECT_FALSE(PortFree(sim->DevicePath()));
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto sim = StartSim(c.options);
    const std::string path = sim->DevicePath();
    {
      CIIMorvatic3Plus driver(11);
      driver.m_nComPort = 0;
      const TOutcome out = Measure(driver, *sim, false);
      EXPECT_TRUE(out.bSettled);
      if (!out.bComplete) {
        EXPECT_EQ(out.pProfile, nullptr);
      }
      EXPECT_EQ(driver.m_hPort, nullptr);
      EXPECT_TRUE(sim->HungUp() || PortFree(path));
    }
    sim->Stop();
  }
}

// Every fault the instrument can show ends the run with no profile and the message why, on the
// driver's own bound: a block is whole only when its trailer closes it where its count says, so a
// flood (fast, or slow as on the real line) is never read as increments. A block that never closes,
// cut short or announced longer than a slow line brings within the step's time-out, ends with that
// time-out counted from the step's start: the request, or the first bytes of a measurement started on
// the instrument (whose wait for them has no bound).
// The line runs at 9,600 baud only, where a long block takes its time: the step's bound holds what the
// block's count says it carries. The silence bound is scaled down here so that the block outlasts it
// several times over, as the longest one (65,540 bytes, 68 s) outlasts the 60 s one; a block on request
// and one started on the instrument alike, on both models.
const CSlowLineRow kMorvaticSlowLine({11, 24}, "MorvaticLine.ASlowLineCarriesTheWholeBlock");
TEST_F(MorvaticLine, ASlowLineCarriesTheWholeBlock) {
  constexpr int kBaud = 9600;
  constexpr int kPoints = 2000;
  constexpr int kSilenceMs = 600;
  ASSERT_GT(1000LL * (kPoints + 5) * 10 / kBaud, 3 * kSilenceMs);
  struct Case {
    int nId;
    bool bOnInstrument;
  };
  for (const auto [id, onInstrument] : {Case{11, false}, Case{11, true}, Case{24, false}, Case{24, true}}) {
    SCOPED_TRACE(std::to_string(id) + (onInstrument ? " started on the instrument" : " on request"));
    auto sim = StartSim({.nPoints = kPoints, .nBaud = kBaud});
    CIIMorvatic3Plus driver(id);
    driver.m_nComPort = 0;
    driver.m_nStepTimeoutMs = kSilenceMs;
    const TOutcome out = Measure(driver, *sim, onInstrument);
    EXPECT_TRUE(driver.m_strFailure.IsEmpty()) << driver.m_strFailure.ToUtf8();
    ASSERT_TRUE(out.bComplete);
    ASSERT_TRUE(out.pProfile);
    ASSERT_EQ(out.pProfile->GetSampleCount(), static_cast<size_t>(kPoints));
    const std::vector<int8_t> inc = instrument_sims::MorvaticIncrements(kPoints);
    const LONG* s = out.pProfile->GetSamples();
    LONG sum = 0;
    for (size_t i = 0; i < inc.size(); ++i) {
      sum += inc[i];
      ASSERT_EQ(s[i] - s[0], sum - inc[0]) << i;
    }
  }
}

TEST_F(MorvaticLine, FaultsEndTheRunWithoutAProfileAndSayWhy) {
  struct Case {
    const char* fault;
    bool bOnInstrument;  // where: started on the instrument, or by the program
    TMorvaticOptions options;
    TFaultEnd end;
    int nStepTimeoutMs = 1500;
  };
  constexpr TFlood kSlowLongBlock = {.nBytesPerSecond = kSlowFloodBytesPerSecond, .nFill = 0xFF};
  const Case cases[] = {
      {"flood", false, {.eFault = EFault::Flood}, {IDS_MEASURE_FAIL_MALFORMED, 1}},
      {"slow flood of 'A'", false,
       {.eFault = EFault::Flood, .flood = {.nBytesPerSecond = kSlowFloodBytesPerSecond, .nFill = 'A'}}, {IDS_MEASURE_FAIL_MALFORMED, 1}, 60000},
      {"flood", true, {.eFault = EFault::Flood}, {IDS_MEASURE_FAIL_MALFORMED, 1}},
      {"cut block", true, {.nPoints = 200, .eFault = EFault::CutBlock}, {IDS_MEASURE_FAIL_TIMEOUT, 102}},
      {"cut block", false, {.nPoints = 200, .eFault = EFault::CutBlock}, {IDS_MEASURE_FAIL_TIMEOUT, 102}},
      // The longest block's time on the line is its bound: bytes that fill it without its trailer are no block.
      {"slow line announcing the longest block", true, {.eFault = EFault::Flood, .flood = kSlowLongBlock}, {IDS_MEASURE_FAIL_MALFORMED, 1}},
      {"slow line announcing the longest block", false, {.eFault = EFault::Flood, .flood = kSlowLongBlock}, {IDS_MEASURE_FAIL_MALFORMED, 1}},
      // The block's bound is its time at 9,600 baud: a line at a quarter of it overruns it.
      {"a line slower than its setting", true, {.nPoints = 2000, .nBaud = 2400}, {IDS_MEASURE_FAIL_TIMEOUT}, 600},
      {"a line slower than its setting", false, {.nPoints = 2000, .nBaud = 2400}, {IDS_MEASURE_FAIL_TIMEOUT}, 600},
  };
  for (const Case& c : cases) {
    auto sim = StartSim(c.options);
    const std::string path = sim->DevicePath();
    CIIMorvatic3Plus driver(24);
    driver.m_nComPort = 0;
    driver.m_nStepTimeoutMs = c.nStepTimeoutMs;
    const size_t logBefore = SpyLogText().size();
    if (c.bOnInstrument) {
      ASSERT_TRUE(driver.WaitForMeasure());
      // The wait for the instrument's first bytes has no bound: the step's clock has not started.
      std::this_thread::sleep_for(std::chrono::milliseconds(driver.m_nStepTimeoutMs + 200));
      EXPECT_FALSE(driver.IsDataAvailable());
      sim->SendBlock();
    } else {
      ASSERT_TRUE(driver.StartMeasurement());
    }
    bool finished = false;
    for (const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(120);
         !finished && std::chrono::steady_clock::now() < guard;) {
      finished = driver.IsDataAvailable() && driver.FetchData();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    driver.AbortMeasure();
    std::unique_ptr<CKXMatrix16> p(driver.ReturnProfile());
    ExpectFaultEnd(c.fault, c.bOnInstrument ? "the block started on the instrument" : "the block on request", c.end, finished,
                   p != nullptr, driver.m_strFailure, SpyLogText().substr(logBefore),
                   driver.m_hPort == nullptr && (sim->HungUp() || PortFree(path)));
  }
}

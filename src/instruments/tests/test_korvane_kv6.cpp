// The KV-6 driver: the version answer and its dump layouts on bytes made by hand (with a clock of
// the test's), the phases against its simulator on a pseudo-terminal for each firmware, error
// answers, a silent or vanished instrument, the ISO 12085 probe and its cache, and the registry
// values.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

#include "FaultTable.h"
#include "FedKorvane.h"
#include "HostileLine.h"
#include "IIKorvaneKV6.h"
#include "KV6Sim.h"
#include "KXMatrix16.h"
#include "MessageBoxes.h"
#include "ProfileAccess.h"
#include "RegistryHelpers.h"
#include "SpyLog.h"
#include "TakenLines.h"
#include "UnitNormalisation.h"
#include "resource.h"

using instrument_sims::CKV6Sim;
using instrument_sims::EKV6Fault;
using instrument_sims::TKV6Options;

namespace {

const CString kKv6Section = u"Profilers\\Korvane KV-6";

// 14 November 2023 at noon, local time: an hour either side is the same day.
LONGLONG LocalNoon() {
  std::tm t{};
  t.tm_year = 123;
  t.tm_mon = 10;
  t.tm_mday = 14;
  t.tm_hour = 12;
  t.tm_isdst = -1;
  return static_cast<LONGLONG>(std::mktime(&t));
}

// A fed driver whose calendar moves only when the test moves it.
class CFedKV6 : public CFedKorvane<CIIKorvaneKV6> {
 public:
  LONGLONG CurrentTime() const override { return m_nTime; }
  LONGLONG m_nTime = LocalNoon();
};

// A dump of the class with the given points; bClosed adds the closing CR LF.
std::vector<BYTE> Dump(int nClass, const std::vector<int>& points, bool bClosed = true) {
  std::vector<int16_t> samples(points.begin(), points.end());
  std::vector<BYTE> out = instrument_sims::KV6Dump(nClass, samples);
  if (!bClosed) out.resize(out.size() - 2);
  return out;
}

// Short pauses, still long enough for the simulator to answer within a character's delay.
void Quick(CIIKorvaneKV6& d) {
  d.m_nCharDelay = 15;
  d.m_nWakeUpWait = 20;
  d.m_nProbeDrain = 30;
}

// A KV-6 driver on the simulator whose pauses, once the request the simulator floods at went out,
// last until bytes of the flood wait on the line: a flooding instrument talks in every pause, however
// late a loaded machine runs the simulator. Without a flood it is the plain driver.
class CFloodPacedKV6 : public CIIKorvaneKV6 {
 public:
  CFloodPacedKV6(const CKV6Sim& sim, const TKV6Options& options) : m_sim(sim), m_options(options) {}
  int SendBytes(const BYTE* p, int n) override {
    for (int i = 0; i < n; ++i) {
      if (p[i] != CR) {
        m_strLine += static_cast<char>(p[i]);
        continue;
      }
      if (m_options.eFault == EKV6Fault::Flood && m_strLine == m_options.strFaultAt) m_bFloodDue = true;
      m_strLine.clear();
    }
    return CIIKorvaneKV6::SendBytes(p, n);
  }
  void Wait(DWORD dwMs) override {
    CIIKorvaneKV6::Wait(dwMs);
    // The guard only keeps a simulator that never floods from hanging the test.
    if (m_bFloodDue) WaitUntilLine([&] { return m_sim.Flooding() && LineHasInput(m_sim.DevicePath()); });
  }

 private:
  template <class F>
  static void WaitUntilLine(F done) {
    for (const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(30);
         !done() && std::chrono::steady_clock::now() < guard;)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const CKV6Sim& m_sim;
  const TKV6Options m_options;
  std::string m_strLine;
  bool m_bFloodDue = false;
};

class KV6Sim : public testing::Test {
 protected:
  void SetUp() override {
    CIIKorvaneKV6::s_bInStep = FALSE;
    for (const WCHAR* name : {u"Lt", u"Norm"}) ShellWriteProfileString(kKv6Section, name, u"");
    CRegistryHelpers::WriteRegistryString(HKEY_LOCAL_MACHINE, kKv6Section, u"RaCalibration", u"");
  }
  void StartSim(TKV6Options options) {
    m_sim.reset();
    m_sim = std::make_unique<CKV6Sim>(options);
    ASSERT_TRUE(m_sim->Start());
    setenv("QUORLANDS_COM3", m_sim->DevicePath().c_str(), 1);
  }
  // Steps the driver as the dialog's timer does until the run ends or the time is up.
  bool Run(CIIKorvaneKV6& driver, int nMs = 8000) {
    driver.SetComPort(2);
    EXPECT_TRUE(driver.StartMeasurement());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(nMs);
    bool finished = false;
    while (!finished && std::chrono::steady_clock::now() < deadline) {
      finished = driver.FetchData();
      std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    driver.AbortMeasure();
    return finished;
  }
  std::unique_ptr<CKV6Sim> m_sim;
  CUnitNormalisationPause m_keepUnits;
};

}  // namespace

// On the slowest line the instrument offers, a dump takes its time: its step's bound holds the largest
// dump at the line's speed. The bounds are scaled down here (the largest dump to this one's points, the
// silence bound so that the dump outlasts it several times over, as a dump of 65,535 points outlasts
// the 50 s one), each layout's dump taken whole.
const CSlowLineRow kKV6SlowLine({22}, "KV6Sim.ASlowLineCarriesTheWholeDump");
TEST_F(KV6Sim, ASlowLineCarriesTheWholeDump) {
  constexpr int kPoints = 200;
  constexpr int kSilenceMs = 800;
  CIIKorvaneKV6 probe;
  const int slowest = *std::min_element(probe.m_arrAllowedSpeeds.begin(), probe.m_arrAllowedSpeeds.end());
  const std::vector<int16_t> sent = instrument_sims::KV6Samples(kPoints);
  for (const char* version : {"1.02", "1.06"}) {
    SCOPED_TRACE(version);
    const size_t dump = instrument_sims::KV6Dump(instrument_sims::KV6FirmwareClass(version), sent).size();
    ASSERT_GT(1000.0 * static_cast<double>(dump) * 10 / slowest, 4.0 * kSilenceMs);
    StartSim({.strVersion = version, .nPoints = kPoints, .nBaud = slowest});
    CIIKorvaneKV6 driver;
    Quick(driver);
    driver.m_nComSpeed = slowest;
    driver.m_nDataTimeout = kSilenceMs;
    driver.m_nMaxDumpPoints = kPoints;
    ASSERT_TRUE(Run(driver, 60000));
    EXPECT_TRUE(driver.m_strFailure.IsEmpty()) << driver.m_strFailure.ToUtf8();
    EXPECT_EQ(driver.DumpBytes(kPoints), dump);
    std::unique_ptr<CKXMatrix16> p(driver.ReturnProfile());
    ASSERT_TRUE(p);
    ASSERT_EQ(p->GetNx(), kPoints);
    for (size_t i = 1; i < sent.size(); ++i) ASSERT_EQ(p->GetSamples()[i] - p->GetSamples()[0], -(sent[i] - sent[0])) << i;
  }
}

TEST(KV6Driver, VersionAnswersAndTheirFirmwareClass) {
  struct Case {
    const char16_t* text;
    int nCode, nClass;
  };
  const Case cases[] = {
      {u"1.02", 258, 256},  {u"1.04", 260, 260}, {u"1.05", 261, 260}, {u"1.06", 262, 262},
      {u"2.00", 512, 262},  {u" 1.04\n", 260, 260},
      // Anything but digits and a point is refused, and the run with it.
      {u"1.04 KV6", -1, 256}, {u"abc", -1, 256}, {u"", -1, 256}, {u"inf", -1, 256}, {u"nan", -1, 256},
      {u"1e300", -1, 256}, {u"-1.06", -1, 256}, {u"1.", -1, 256}, {u".06", -1, 256}, {u"1.0.6", -1, 256},
      {u"99999.06", -1, 256}, {u"1,06", -1, 256},
  };
  for (const Case& c : cases) {
    CFedKV6 d;
    d.m_nVersionCode = CIIKorvaneKV6::ParseVersionAnswer(c.text);
    EXPECT_EQ(d.m_nVersionCode, c.nCode) << CString(c.text).ToUtf8();
    EXPECT_EQ(d.GetFirmwareClass(), c.nClass) << CString(c.text).ToUtf8();
  }
}

TEST(KV6Driver, DumpLayoutsOfEachFirmwareClass) {
  std::vector<int> many(2600);
  for (size_t i = 0; i < many.size(); ++i) many[i] = static_cast<int>(i % 300) - 150;
  struct Case {
    const char* what;
    int nVersion;
    std::vector<BYTE> bytes;
    int nResult;
    std::vector<int> points;  // expected with nResult 1
  };
  std::vector<BYTE> seven(6000, 0x20);
  // The 7-bit pairs, low part first: 1 x 128 + 5, -1 x 128 + 127, -128 x 128 + 0.
  for (int b : {5, 1, 127, 0xFF, 0, 0x80}) seven.push_back(static_cast<BYTE>(b));
  std::vector<BYTE> sevenClosed = seven;
  sevenClosed.insert(sevenClosed.end(), {0x0D, 0x0A});
  std::vector<BYTE> shortDump(100, 0x20);
  shortDump.insert(shortDump.end(), {0x0D, 0x0A});
  // A quarter of the length less 500 would read past the bytes: only the points that are there.
  std::vector<BYTE> clipped260(10000, 0x20);
  clipped260.insert(clipped260.end(), {0x0D, 0x0A});
  // The low part of a 7-bit pair never has its top bit: a byte that has it is no dump.
  std::vector<BYTE> topBit = Dump(262, std::vector<int>(10, 3));
  topBit[6004] = 0x83;
  const std::vector<int> eight = {7, -7, 300, -300, 32767, -32768, 0, 1};
  std::vector<int> sevenBits = eight;
  sevenBits[3] = -301;
  sevenBits[4] = 8191;
  sevenBits[5] = -8192;
  const Case cases[] = {
      {"262 closed", 262, sevenClosed, -1, {}},
      {"262 of eight", 262, Dump(262, sevenBits), 1, sevenBits},
      {"262 unclosed waits", 262, Dump(262, sevenBits, false), 0, {}},
      {"260", 260, Dump(260, many), 1, many},
      {"256", 258, Dump(256, eight), 1, eight},
      {"shorter than its lead", 262, shortDump, -1, {}},
      {"260 shorter than its lead", 260, Dump(260, {}), -1, {}},
      {"260 count past its bytes", 260, clipped260, 1, std::vector<int>(1500, 0x2020)},
      {"262 low part with its top bit", 262, topBit, -1, {}},
  };
  for (const Case& c : cases) {
    CFedKV6 d;
    d.m_nVersionCode = c.nVersion;
    d.m_arPoints = {99};
    EXPECT_EQ(d.OnReceiveDMPBinary(static_cast<int>(c.bytes.size()), c.bytes.data()), c.nResult) << c.what;
    if (c.nResult != 1) {
      EXPECT_EQ(d.m_arPoints, std::vector<short>{99}) << c.what;
      continue;
    }
    EXPECT_EQ(std::vector<int>(d.m_arPoints.begin(), d.m_arPoints.end()), c.points) << c.what;
  }
}

TEST(KV6Driver, StalledDumpEndsTheRunWithoutAProfile) {
  CFedKV6 d;
  d.m_nVersionCode = 262;
  d.m_nPhase = 17;
  CIIKorvaneKV6::s_nLastDumpLength = -1;
  // Two thirds of a dump of 30 points: read whole, it would be 20 points over the whole traverse.
  std::vector<BYTE> cut = Dump(262, std::vector<int>(30, 40));
  cut.resize(6000 + 40);
  d.Feed(cut);
  const size_t logBefore = SpyLogText().size();
  struct Step {
    DWORD dwAdvance;
    BOOL bFinished;
  };
  // The length is first seen, then stays: 10 s is the limit itself, 11 s passes it.
  for (const Step& s : {Step{0, FALSE}, Step{5000, FALSE}, Step{5000, FALSE}, Step{1000, TRUE}}) {
    d.m_dwNow += s.dwAdvance;
    EXPECT_EQ(d.FetchData(), s.bFinished);
    EXPECT_EQ(d.m_nPhase, 17);
  }
  EXPECT_TRUE(d.m_arPoints.empty());
  EXPECT_EQ(d.ReturnProfile(), nullptr);
  EXPECT_EQ(d.m_strFailure, FormatStringById(IDS_MEASURE_FAIL_TIMEOUT, 6040));
  const std::string log = SpyLogText().substr(logBefore);
  EXPECT_NE(log.find("the dump stopped after 6040 bytes without its end"), std::string::npos);
  EXPECT_EQ(log.find("Finished Measurement with success !"), std::string::npos);
}

TEST(KV6Driver, ProfileScaledByTheCalibrationWhenApplied) {
  CUnitNormalisationPause keepUnits;
  struct Case {
    BOOL bApply;
    double dRa, dStep;
  };
  for (const Case& c : {Case{FALSE, 1.05, 1.0 / 33}, Case{TRUE, 1.05, 1.05 / 33}, Case{TRUE, 1.0, 1.0 / 33}}) {
    CFedKV6 d;
    d.m_arPoints = {10, -20, 30, 0, 5, 5, -5, 7, 9, 100};
    d.m_bApplyCalibration = c.bApply;
    d.m_dRaCalibration = c.dRa;
    d.SetTraverseLength(4.8);
    std::unique_ptr<CKXMatrix16> p(d.ReturnProfile());
    ASSERT_TRUE(p);
    EXPECT_NEAR(p->GetStep(AXIS_Z), c.dStep, 1e-12);
    EXPECT_EQ(p->GetStepUnit(AXIS_Z), CString(u"um"));
    EXPECT_NEAR(p->GetStep(AXIS_X), 4.8 / 9, 1e-12);
    // Heights are inverted; one count is one Z step.
    EXPECT_NEAR((p->GetSamples()[1] - p->GetSamples()[0]) * p->GetStep(AXIS_Z), 30 * c.dStep, 1e-9);
  }
  CFedKV6 few;
  few.m_arPoints = std::vector<short>(7, 1);
  EXPECT_EQ(few.ReturnProfile(), nullptr);
}

TEST(KV6Driver, NormsLengthsAndTheirSettings) {
  CFedKV6 d;
  EXPECT_DOUBLE_EQ(d.GetTraverseLength(), 1.5);
  EXPECT_TRUE(d.SetTraverseLength(4.8));
  EXPECT_EQ(d.GetLengthIndex(), 2);
  EXPECT_FALSE(d.SetTraverseLength(4.81));
  d.SetNorm(CIIKorvaneKV6::NORM_ISO12085);
  EXPECT_FALSE(d.SetTraverseLength(4.8));
  EXPECT_DOUBLE_EQ(d.GetTraverseLength(), 4.0);
  EXPECT_TRUE(d.SetTraverseLength(16.0));
  d.SetNorm(CIIKorvaneKV6::NORM_ISO_DIN);
  EXPECT_EQ(d.GetLengthIndex(), 3);
  EXPECT_DOUBLE_EQ(d.GetTraverseLength(), 15.0);

  constexpr int kMissing = -999;
  struct Case {
    int nLt, nNorm;  // stored, or kMissing
    int nIndex, nNormRead;
    double dLength;
  };
  const Case cases[] = {
      {9, 0, 3, 0, 15.0}, {kMissing, 0, 0, 0, 0.48}, {-4, 1, 0, 1, 0.48},
      {2, 7, 2, 0, 4.8},  {4, 2, 4, 2, 16.0},        {1, -1, 1, 0, 1.5},
  };
  for (const Case& c : cases) {
    for (const auto& [name, value] : {std::pair<const WCHAR*, int>{u"Lt", c.nLt}, {u"Norm", c.nNorm}}) {
      if (value == kMissing)
        ShellWriteProfileString(kKv6Section, name, u"");
      else
        ShellWriteProfileInt(kKv6Section, name, value);
    }
    CIIKorvaneKV6 loaded;
    loaded.LoadSettings();
    EXPECT_EQ(loaded.GetLengthIndex(), c.nIndex) << c.nLt << " " << c.nNorm;
    EXPECT_EQ(loaded.GetNorm(), c.nNormRead) << c.nNorm;
    EXPECT_DOUBLE_EQ(loaded.GetMeasurementLength(), c.dLength) << c.nLt << " " << c.nNorm;
  }
  // The factor goes machine-wide as 16 hexadecimal digits, beside the index and the norm.
  CIIKorvaneKV6 saved;
  saved.SetNorm(1);
  saved.SetTraverseLength(15.0);
  saved.m_dRaCalibration = 1.0526;
  saved.SaveSettings();
  const CString stored = CRegistryHelpers::ReadRegistryString(HKEY_LOCAL_MACHINE, kKv6Section, u"RaCalibration", u"");
  EXPECT_EQ(stored.GetLength(), 18);
  EXPECT_EQ(stored.Left(2), CString(u"0x"));
  EXPECT_EQ(ShellGetProfileInt(kKv6Section, u"Lt", -1), 3u);
  EXPECT_EQ(ShellGetProfileInt(kKv6Section, u"Norm", -1), 1u);
  CIIKorvaneKV6 reloaded;
  reloaded.LoadSettings();
  EXPECT_DOUBLE_EQ(reloaded.m_dRaCalibration, 1.0526);
  // A stored factor that is no usable number reads as none.
  CRegistryHelpers::WriteRegistryString(HKEY_LOCAL_MACHINE, kKv6Section, u"RaCalibration", u"-3");
  reloaded.LoadSettings();
  EXPECT_DOUBLE_EQ(reloaded.m_dRaCalibration, 1.0);
}

TEST_F(KV6Sim, SequenceOfEachFirmware) {
  struct Case {
    const char* version;
    int nNorm;
    double dLength;
    std::vector<std::string> sent;
  };
  const std::vector<std::string> head = {"", "VER?", "VER?"};
  const Case cases[] = {
      {"1.02", 0, 4.8, {"NORM0", "LT2", "LCOFF", "RNG2", "mm", "STM", "FMT1", "DMP?"}},
      {"1.04", 1, 0.48, {"NORM1", "LT0", "LCOFF", "RNG2", "mm", "STM", "FMT1", "DMP?"}},
      {"1.06", 2, 8.0, {"NORM2", "LT3", "RNG2", "mm", "STM", "FMT1", "DMP?"}},
  };
  for (const Case& c : cases) {
    StartSim({.strVersion = c.version, .nPoints = 2700});
    CIIKorvaneKV6 driver;
    Quick(driver);
    driver.SetNorm(c.nNorm);
    ASSERT_TRUE(driver.SetTraverseLength(c.dLength));
    ASSERT_TRUE(Run(driver)) << c.version;
    std::vector<std::string> expected = head;
    expected.insert(expected.end(), c.sent.begin(), c.sent.end());
    EXPECT_EQ(TakenLines(*m_sim, expected.size()), expected) << c.version;
    std::unique_ptr<CKXMatrix16> p(driver.ReturnProfile());
    ASSERT_TRUE(p) << c.version;
    EXPECT_EQ(p->GetNx(), 2700) << c.version;
    EXPECT_NEAR(p->GetStep(AXIS_X) * 2699, c.dLength, 1e-9) << c.version;
    // The heights as the instrument sent them, inverted.
    const std::vector<int16_t> sent = instrument_sims::KV6Samples(2700);
    EXPECT_NEAR((p->GetSamples()[100] - p->GetSamples()[0]) * p->GetStep(AXIS_Z), -(sent[100] - sent[0]) / 33.0, 1e-9) << c.version;
    EXPECT_EQ(driver.m_strVersion, CString::FromUtf8(c.version));
    EXPECT_EQ(driver.GetFirmwareClass(), instrument_sims::KV6FirmwareClass(c.version));
    EXPECT_FALSE(driver.IsPortOpen());
    // The next run starts without the last one's status.
    EXPECT_FALSE(driver.m_strStatusText.IsEmpty());
    ASSERT_TRUE(driver.StartMeasurement());
    EXPECT_TRUE(driver.m_strStatusText.IsEmpty());
    driver.AbortMeasure();
  }
}

TEST(KV6Driver, LateAnswerToTheFirstVersionRequestIsDropped) {
  struct Case {
    const char* what;
    std::string atVersion, atAcknowledgement;
    bool bRefused;
    const char16_t* version;
  };
  const Case cases[] = {
      {"one answer", "1.04\r", "\r", false, u"1.04"},
      {"late first answer before the second", "1.04\r1.04\r", "\r", false, u"1.04"},
      {"second answer behind the one taken", "1.06\r", "1.06\r\r", false, u"1.06"},
      {"junk line dropped before the answer", "\x7F\x01\r1.06\r", "\r", false, u"1.06"},
      {"no number", "1.04 KV6\r", "", true, u""},
      {"late answer of no number", "1.04\rgarbage\r", "", true, u""},
      {"noise without an end", std::string(40, 'x'), "", true, u""},
  };
  for (const Case& c : cases) {
    CFedKV6 d;
    d.m_nPhase = 1;
    d.Feed(std::vector<BYTE>(c.atVersion.begin(), c.atVersion.end()));
    EXPECT_EQ(d.FetchData() != FALSE, c.bRefused) << c.what;
    if (c.bRefused) {
      EXPECT_EQ(d.m_nPhase, 1) << c.what;
      continue;
    }
    EXPECT_EQ(d.m_strVersion, CString(c.version)) << c.what;
    EXPECT_FALSE(d.FetchData()) << c.what;  // the norm sent
    d.Feed(std::vector<BYTE>(c.atAcknowledgement.begin(), c.atAcknowledgement.end()));
    EXPECT_FALSE(d.FetchData()) << c.what;
    EXPECT_EQ(d.m_nPhase, 4) << c.what;
    EXPECT_EQ(d.Unread(), 0) << c.what;
  }
}

// The end-of-tracing answer in two pieces, cut anywhere past its sixth byte (a slow line's pace
// against the steps'): the run goes on to the dump with nothing of it left to read as the
// acknowledgement that follows.
TEST(KV6Driver, AnEndOfTracingAnswerInPiecesIsTakenWhole) {
  const std::string answer = "MEASURED\r\n";
  for (size_t cut = 6; cut <= answer.size(); ++cut) {
    SCOPED_TRACE(cut);
    CFedKV6 d;
    d.m_nCharDelay = 15;
    d.m_nVersionCode = 262;
    d.m_nPhase = 13;
    d.Feed(std::vector<BYTE>(answer.begin(), answer.begin() + static_cast<std::ptrdiff_t>(cut)));
    EXPECT_FALSE(d.FetchData());
    d.Feed(std::vector<BYTE>(answer.begin() + static_cast<std::ptrdiff_t>(cut), answer.end()));
    for (int i = 0; i < 4 && d.m_nPhase < 15; ++i) EXPECT_FALSE(d.FetchData());
    ASSERT_EQ(d.m_nPhase, 15);
    d.Feed({CIIKorvaneKV6::CR});
    EXPECT_FALSE(d.FetchData());
    EXPECT_EQ(d.m_nPhase, 16);
    EXPECT_EQ(d.Unread(), 0);
    EXPECT_TRUE(d.m_strFailure.IsEmpty()) << d.m_strFailure.ToUtf8();
  }
}

// A version answer the drain after the first request cut is read whole with what comes next: the
// drain takes what waits once the request is out, and the rest comes after it.
TEST(KV6Driver, AVersionAnswerCutByTheDrainIsReadWhole) {
  // The instrument's bytes waiting once the first request is out, then at the next step.
  class CCutKV6 : public CFedKV6 {
   public:
    int SendBytes(const BYTE* p, int n) override {
      // The wake-up's CR is the first, the first request's the second.
      for (int i = 0; i < n; ++i)
        if (p[i] == CIIKorvaneKV6::CR && ++m_nCrs == 2) Feed(m_first);
      return CFedKV6::SendBytes(p, n);
    }
    std::vector<BYTE> m_first;
    int m_nCrs = 0;
  };
  struct Case {
    const char* what;
    std::string first, then;
  };
  const Case cases[] = {
      {"cut in the first answer", "1.0", "4\r1.04\r"},
      {"cut, the second answer still to come", "1.0", "4\r"},
      {"the first answer drained whole", "1.04\r", "1.04\r"},
  };
  for (const Case& c : cases) {
    CCutKV6 d;
    d.m_nCharDelay = 15;
    d.m_nWakeUpWait = 20;
    d.m_nPhase = 0;
    d.m_nVersionCode = 0;
    d.m_first.assign(c.first.begin(), c.first.end());
    EXPECT_FALSE(d.FetchData()) << c.what;
    EXPECT_EQ(d.m_nPhase, 1) << c.what;
    d.Feed(std::vector<BYTE>(c.then.begin(), c.then.end()));
    EXPECT_FALSE(d.FetchData()) << c.what;
    EXPECT_EQ(d.m_nPhase, 2) << c.what;
    EXPECT_EQ(d.m_strVersion, CString(u"1.04")) << c.what;
  }
}

// Each fault after a good run of the same driver: no profile is left of the good run, and the trace
// says what went wrong (odd bytes escaped).
TEST_F(KV6Sim, FaultAfterAGoodRunLeavesNoProfile) {
  struct Case {
    const char* what;
    TKV6Options options;
    const char* log;
  };
  const Case cases[] = {
      {"ERROR2:RS232 to LT0", {.nError = 2, .strErrorAt = "LT0"}, "the instrument answered ERROR2:RS232"},
      {"300 bytes of noise for a version", {.eFault = EKV6Fault::Noise, .strFaultAt = "VER?"}, "no version in the answer"},
      {"junk ahead of the version", {.eFault = EKV6Fault::Garbage, .strFaultAt = "VER?"}, "is no number, the measurement ends"},
      {"ERROR0:RS232 to the dump", {.strVersion = "1.06", .nError = 0, .strErrorAt = "DMP?"}, "the instrument answered ERROR0:RS232"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CIIKorvaneKV6 driver;
    Quick(driver);
    driver.SetTraverseLength(0.48);
    StartSim({.nPoints = 2200});
    ASSERT_TRUE(Run(driver));
    std::unique_ptr<CKXMatrix16> good(driver.ReturnProfile());
    ASSERT_TRUE(good);
    EXPECT_EQ(good->GetNx(), 2200);
    StartSim(c.options);
    const size_t logBefore = SpyLogText().size();
    EXPECT_TRUE(Run(driver));
    EXPECT_EQ(driver.ReturnProfile(), nullptr);
    const std::string log = SpyLogText().substr(logBefore);
    EXPECT_NE(log.find(c.log), std::string::npos) << log;
    EXPECT_EQ(log.find("Finished Measurement with success"), std::string::npos);
    EXPECT_TRUE(std::all_of(log.begin(), log.end(), [](char ch) { return ch == '\n' || ch == '\r' || (ch >= 0x20 && ch < 0x7F); }))
        << log;
    EXPECT_FALSE(driver.IsPortOpen());
  }
}

TEST_F(KV6Sim, ErrorAnswersGarbageAndHangUpEndWithoutProfile) {
  struct Case {
    const char* what;
    TKV6Options options;
    bool bFinished;
  };
  const Case cases[] = {
      {"ERROR1:RS232 mid-run", {.nError = 1, .strErrorAt = "RNG2"}, true},
      {"ERROR3: RS232 at the dump", {.strVersion = "1.06", .nError = 7, .strErrorAt = "DMP?"}, true},
      {"hang-up in the dump", {.strVersion = "1.06", .eFault = EKV6Fault::HangUp, .strFaultAt = "DMP?"}, true},
      {"cut dump", {.strVersion = "1.06", .eFault = EKV6Fault::Cut, .strFaultAt = "DMP?"}, true},
      {"silent at the start", {.eFault = EKV6Fault::Silence, .strFaultAt = "STM"}, false},
  };
  for (const Case& c : cases) {
    StartSim(c.options);
    CIIKorvaneKV6 driver;
    Quick(driver);
    // A dump that stops arriving is taken after a second.
    driver.m_nDumpStallLimit = 0;
    EXPECT_EQ(Run(driver, 4000), c.bFinished) << c.what;
    EXPECT_EQ(driver.ReturnProfile(), nullptr) << c.what;
  }
  // Garbage ahead of the dump shifts its 7-bit pairs by an odd count: a high part read as a low one
  // has its top bit, and the dump is no measurement (it was once read as 2018 points out of place).
  StartSim({.strVersion = "1.06", .nPoints = 2000, .eFault = EKV6Fault::Garbage, .strFaultAt = "DMP?"});
  CIIKorvaneKV6 driver;
  Quick(driver);
  ASSERT_TRUE(Run(driver));
  EXPECT_EQ(driver.ReturnProfile(), nullptr);
  EXPECT_EQ(driver.m_strFailure, FormatStringById(IDS_MEASURE_FAIL_MALFORMED, 17));
}

TEST_F(KV6Sim, Iso12085ProbeAndItsCache) {
  struct Case {
    const char* what;
    TKV6Options options;
    int nNorm;
    BOOL bAvailable;
    int nNormAfter;
    std::vector<std::string> sent;
  };
  const Case cases[] = {
      {"offered", {.nNorm = 1}, 2, TRUE, 2, {"", "NORM?", "NORM?", "NORM2", "NORM1"}},
      {"refused with ERROR", {.bIso12085 = false}, 2, FALSE, 0, {"", "NORM?", "NORM?", "NORM2"}},
      {"no answer from the oldest firmware", {.strVersion = "1.02"}, 1, FALSE, 1, {"", "NORM?", "NORM?", "NORM2"}},
      // Answers in pieces slower than the drain's pause: a line cut by a drain or a read is read whole.
      {"offered, answering in pieces", {.nNorm = 1, .nPiece = 3, .nPieceDelayMs = 60}, 2, TRUE, 2, {"", "NORM?", "NORM?", "NORM2", "NORM1"}},
      {"refused, answering in pieces", {.bIso12085 = false, .nPiece = 3, .nPieceDelayMs = 60}, 2, FALSE, 0, {"", "NORM?", "NORM?", "NORM2"}},
  };
  for (const Case& c : cases) {
    StartSim(c.options);
    CIIKorvaneKV6 driver;
    Quick(driver);
    driver.SetComPort(2);
    driver.SetNorm(c.nNorm);
    CRegistryHelpers::WriteProfileInt64(kKv6Section, u"Last ISO12085 detection", 0);
    EXPECT_EQ(driver.DetectIso12085(TRUE), c.bAvailable) << c.what;
    EXPECT_EQ(driver.GetNorm(), c.nNormAfter) << c.what;
    EXPECT_EQ(TakenLines(*m_sim, c.sent.size()), c.sent) << c.what;
    EXPECT_FALSE(driver.IsPortOpen()) << c.what;
  }
  // A successful probe is kept: asked again on the same day of the month within two days, the
  // registry answers without the port.
  struct Cache {
    LONGLONG nAfter;
    BOOL bAvailable;
  };
  CFedKV6 probe;
  for (const Cache& c : {Cache{0, TRUE}, Cache{3600, TRUE}, Cache{-3600, FALSE}, Cache{3 * 86400, FALSE}, Cache{31 * 86400, FALSE}}) {
    CFedKV6 d;
    CRegistryHelpers::WriteProfileInt64(kKv6Section, u"Last ISO12085 detection", probe.m_nTime);
    CRegistryHelpers::WriteRegistryInt(HKEY_CURRENT_USER, kKv6Section, u"Can ISO12085", 1);
    d.m_nTime = probe.m_nTime + c.nAfter;
    EXPECT_EQ(d.DetectIso12085(FALSE), c.bAvailable) << c.nAfter;
    EXPECT_TRUE(d.m_out.empty());
  }
}

TEST(KV6Driver, UnreadBytesPastTheBoundEndTheRun) {
  // At the dump, as at any phase: 4 MiB without a finished answer is no instrument talking.
  for (const int nUnread : {CIIKorvaneKV6::MAX_UNREAD, CIIKorvaneKV6::MAX_UNREAD + 1}) {
    CFedKV6 d;
    d.m_nVersionCode = 262;
    d.m_nPhase = 17;
    CIIKorvaneKV6::s_nLastDumpLength = -1;
    d.m_arReceived.assign(static_cast<size_t>(nUnread), 0x20);
    const size_t logBefore = SpyLogText().size();
    const bool over = nUnread > CIIKorvaneKV6::MAX_UNREAD;
    EXPECT_EQ(d.FetchData() != FALSE, over) << nUnread;
    EXPECT_EQ(d.m_nPhase, 17) << nUnread;
    EXPECT_EQ(SpyLogText().substr(logBefore).find("bytes unread without an answer") != std::string::npos, over) << nUnread;
  }
}

// A line that talks in every pause of a drain, or never pauses at all, holds the drain no longer than
// its give-up: the drain ends with the give-up logged, its clock at the give-up time at most one pause
// past it, or at the bound of unread bytes.
TEST(KV6Driver, ADrainEndsOnItsGiveUpWhileTheLineStillTalks) {
  class CTalkingKV6 : public CFedKV6 {
   public:
    // nPiece bytes after each pause (a slow line), or a piece at every read (a fast one).
    int ReceiveBytes(BYTE* p, int nMax) override {
      if (!m_bEveryRead && !m_bTalk) return 0;
      m_bTalk = false;
      const int n = std::min(nMax, m_nTalkPiece);
      std::fill_n(p, n, static_cast<BYTE>('x'));
      m_nTalked += n;
      return n;
    }
    void Wait(DWORD dwMs) override {
      CFedKV6::Wait(dwMs);
      m_bTalk = true;
    }
    bool m_bEveryRead = false;
    bool m_bTalk = true;
    int m_nTalkPiece = 16;
    long long m_nTalked = 0;
  };
  for (const bool bFast : {false, true}) {
    CTalkingKV6 d;
    d.m_bEveryRead = bFast;
    d.m_nTalkPiece = bFast ? 1024 : 16;
    d.m_nDrainGiveUp = 3000;
    const DWORD start = d.m_dwNow;
    const size_t logBefore = SpyLogText().size();
    const std::vector<BYTE> drained = d.DrainPort(200);
    EXPECT_NE(SpyLogText().substr(logBefore).find("DrainPort(), the line still talks after"), std::string::npos) << bFast;
    EXPECT_EQ(static_cast<long long>(drained.size()), d.m_nTalked) << bFast;
    if (bFast) {
      EXPECT_EQ(static_cast<int>(drained.size()), CIIKorvaneKV6::MAX_UNREAD);
      EXPECT_EQ(d.m_dwNow, start);
    } else {
      EXPECT_GT(d.m_dwNow - start, 3000u);
      EXPECT_LE(d.m_dwNow - start, 3200u);
    }
  }
}

// A hostile instrument at each step of a run, and what ended the run: a flood the driver's bound of
// unread bytes (after the wake-up, the drain's give-up) while the line still talks; a dump cut short or
// never sent the driver's stall limit; an instrument gone leaves the driver waiting for the end of the
// tracing, asking nothing more, for the dialog's data time-out to end. No profile is made of any, and
// the port is free again.
TEST_F(KV6Sim, HostileInstrumentsEndTheRunAndReleaseThePort) {
  struct Case {
    const char* what;
    TKV6Options options;
    std::vector<const char*> logged;  // how the driver ended the run; none: it is left waiting
  };
  const char* const kUnreadBound = "bytes unread without an answer, the measurement ends";
  const char* const kStallLimit = "the dump stopped after ";
  const Case cases[] = {
      {"flood at the start", {.eFault = EKV6Fault::Flood, .strFaultAt = "STM"}, {kUnreadBound}},
      {"flood at the version", {.eFault = EKV6Fault::Flood, .strFaultAt = "VER?"}, {"DrainPort(), the line still talks after", "ERROR: CIIKorvaneKV6::FetchData(), "}},
      // Ended by the bytes' bound, or where a read happens to end on CR LF, by a dump whose 7-bit pairs
      // the flood breaks: never decoded into points.
      {"flood in the dump", {.strVersion = "1.06", .eFault = EKV6Fault::Flood, .strFaultAt = "DMP?"},
       {"the run ends without a profile: Malformed answer from the instrument at step 17!"}},
      {"silence mid-dump", {.strVersion = "1.06", .eFault = EKV6Fault::Cut, .strFaultAt = "DMP?"}, {kStallLimit}},
      {"instrument gone at the start", {.eFault = EKV6Fault::HangUp, .strFaultAt = "STM"}, {}},
      {"no answer in the dump", {.strVersion = "1.06", .eFault = EKV6Fault::Silence, .strFaultAt = "DMP?"}, {kStallLimit}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartSim(c.options);
    const std::string path = m_sim->DevicePath();
    const size_t logBefore = SpyLogText().size();
    {
      CFloodPacedKV6 driver(*m_sim, c.options);
      Quick(driver);
      driver.m_nDumpStallLimit = 0;
      driver.m_nDrainGiveUp = 500;
      driver.SetComPort(2);
      ASSERT_TRUE(driver.StartMeasurement());
      // Steps until the driver ends the run, or, once the instrument is gone, a few steps more (each one
      // back, the driver still waiting). The limit only keeps a driver that never ends from hanging the
      // tests.
      bool finished = false;
      int stepsAfterHangUp = 0;
      for (const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(120);
           !finished && stepsAfterHangUp < 20 && std::chrono::steady_clock::now() < guard;) {
        finished = driver.FetchData();
        if (m_sim->HungUp()) ++stepsAfterHangUp;
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
      }
      const std::string log = SpyLogText().substr(logBefore);
      if (c.logged.empty()) {
        EXPECT_FALSE(finished);
        EXPECT_EQ(driver.m_nPhase, 13);
        const std::vector<std::string> got = m_sim->Received();
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got.back(), "STM");
      } else {
        EXPECT_TRUE(finished);
        size_t at = 0;
        for (const char* line : c.logged) {
          at = log.find(line, at);
          ASSERT_NE(at, std::string::npos) << line << "\n" << log.substr(0, 4000);
        }
      }
      // The driver came back from its last step with the flood still going out.
      if (c.options.eFault == EKV6Fault::Flood) {
        EXPECT_TRUE(m_sim->Flooding());
      }
      driver.AbortMeasure();
      std::unique_ptr<CKXMatrix16> p(driver.ReturnProfile());
      EXPECT_FALSE(p);
      EXPECT_FALSE(driver.IsPortOpen());
      EXPECT_TRUE(m_sim->HungUp() || PortFree(path));
    }
    m_sim.reset();
  }
}

// Every fault the instrument can show ends the run with no profile and the message why, on the
// driver's own bound: the step's time-out (short here) counted from the step's start however much
// the line talks, the stall of a dump, the bytes' bound, the instrument's error code, a malformed
// answer. A dump cut short is never stretched over the traverse.
TEST_F(KV6Sim, FaultsEndTheRunWithoutAProfileAndSayWhy) {
  struct Case {
    const char* fault;
    const char* where;
    TKV6Options options;
    TFaultEnd end;
    int nStepTimeoutMs;  // short where the time-out is what ends the run
  };
  // A slow line repeating one letter: no CR ever closes an answer in it.
  const instrument_sims::TFlood slow = {.nBytesPerSecond = kSlowFloodBytesPerSecond, .nFill = 'A'};
  const Case cases[] = {
      {"error answer", "DMP?", {.strVersion = "1.06", .nError = 3, .strErrorAt = "DMP?"}, {IDS_MEASURE_FAIL_ERROR, 3}, 30000},
      {"error answer", "RNG2", {.nError = 5, .strErrorAt = "RNG2"}, {IDS_MEASURE_FAIL_ERROR, 1}, 30000},
      // A code past the manual's four is an error still, not the end of the tracing.
      {"error answer past the listed codes", "STM", {.nError = 9, .strErrorAt = "STM"}, {IDS_MEASURE_FAIL_ERROR, 9}, 30000},
      {"cut dump", "DMP?", {.strVersion = "1.06", .eFault = EKV6Fault::Cut, .strFaultAt = "DMP?"}, {IDS_MEASURE_FAIL_TIMEOUT}, 30000},
      {"slow flood", "DMP?", {.strVersion = "1.06", .eFault = EKV6Fault::Flood, .strFaultAt = "DMP?", .flood = slow}, {IDS_MEASURE_FAIL_TIMEOUT}, 1500},
      {"slow flood", "VER?", {.eFault = EKV6Fault::Flood, .strFaultAt = "VER?", .flood = slow}, {IDS_MEASURE_FAIL_MALFORMED, 1}, 30000},
      {"fast flood", "STM", {.eFault = EKV6Fault::Flood, .strFaultAt = "STM"}, {IDS_MEASURE_FAIL_MALFORMED}, 60000},
      {"fast flood", "DMP?", {.strVersion = "1.06", .eFault = EKV6Fault::Flood, .strFaultAt = "DMP?"}, {IDS_MEASURE_FAIL_MALFORMED, 17}, 60000},
      {"noise", "VER?", {.eFault = EKV6Fault::Noise, .strFaultAt = "VER?"}, {IDS_MEASURE_FAIL_MALFORMED, 1}, 30000},
      {"hang-up", "DMP?", {.strVersion = "1.06", .eFault = EKV6Fault::HangUp, .strFaultAt = "DMP?"}, {IDS_MEASURE_FAIL_TIMEOUT}, 30000},
      {"silence", "DMP?", {.strVersion = "1.06", .eFault = EKV6Fault::Silence, .strFaultAt = "DMP?"}, {IDS_MEASURE_FAIL_TIMEOUT}, 30000},
      // The dump's bound is the largest one's time at the speed set: a line at 4,800 overruns it.
      {"a line slower than its setting", "DMP?", {.strVersion = "1.06", .nBaud = 4800}, {IDS_MEASURE_FAIL_TIMEOUT}, 1500},
  };
  for (const Case& c : cases) {
    StartSim(c.options);
    const std::string path = m_sim->DevicePath();
    CIIKorvaneKV6 driver;
    Quick(driver);
    // The fastest line the instrument offers, and the largest dump the simulator's: the bound of a
    // dump that never ends stays short.
    driver.m_nComSpeed = *std::max_element(driver.m_arrAllowedSpeeds.begin(), driver.m_arrAllowedSpeeds.end());
    driver.m_nMaxDumpPoints = TKV6Options{}.nPoints;
    driver.m_nDrainGiveUp = 500;
    // A dump that stops growing ends the run after a second.
    driver.m_nDumpStallLimit = 0;
    driver.m_nDataTimeout = c.nStepTimeoutMs;
    driver.SetComPort(2);
    const size_t logBefore = SpyLogText().size();
    ASSERT_TRUE(driver.StartMeasurement());
    bool finished = false;
    for (const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(120);
         !finished && std::chrono::steady_clock::now() < guard;) {
      finished = driver.FetchData();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    driver.AbortMeasure();
    std::unique_ptr<CKXMatrix16> p(driver.ReturnProfile());
    ExpectFaultEnd(c.fault, c.where, c.end, finished, p != nullptr, driver.m_strFailure, SpyLogText().substr(logBefore),
                   !driver.IsPortOpen() && (m_sim->HungUp() || PortFree(path)));
    m_sim.reset();
  }
}

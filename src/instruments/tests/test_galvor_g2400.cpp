// The Galvor Tester G2400 driver against its simulator on a pseudo-terminal (the wake-up, a direct
// measurement, a download of stored profiles, the instrument's errors and a failing line), and its
// parsers on answers made by hand.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "FaultTable.h"
#include "G2400Sim.h"
#include "HostileLine.h"
#include "IIGalvorG2400.h"
#include "KXMatrix16.h"
#include "KXMatrix16Series.h"
#include "NumbersPrefs.h"
#include "ProfileAccess.h"
#include "RegistryHelpers.h"
#include "SpyLog.h"
#include "TakenLines.h"
#include "UnitNormalisation.h"

using instrument_sims::CG2400Sim;
using instrument_sims::EG2400Fault;
using instrument_sims::TG2400Options;

namespace {

struct TJob {
  bool bFinished = false;
  std::set<std::wstring> statuses;
};

// Steps the driver as the dialog's timer does until the job is finished or the time is up. The steps
// are quicker than the dialog's: a step that judges a wake-up character unanswered comes only once
// the instrument has taken it and its answer, if any, is on the line, as the dialog's half second
// gives it on any machine, however busy.
TJob RunJob(const CG2400Sim& sim, CIIGalvorG2400& driver, bool bDownload, int nMs = 4000, int nPeriodMs = 30) {
  TJob job;
  EXPECT_TRUE(bDownload ? driver.WaitForMeasure() : driver.StartMeasurement());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(nMs);
  const auto wakeUps = [&] {
    const std::vector<std::string> taken = sim.Received();
    return std::count_if(taken.begin(), taken.end(), [](const std::string& l) { return l.size() == 1 && static_cast<unsigned char>(l[0]) < 0x20; });
  };
  long sent = wakeUps();
  while (std::chrono::steady_clock::now() < deadline) {
    const bool waking = !driver.m_bConnected && driver.m_nPhase == 0;
    if (!driver.m_bConnected && driver.m_nPhase == 1) {
      while (wakeUps() < sent && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      LineHasInput(sim.DevicePath());
    }
    if (driver.IsDataAvailable() && driver.FetchData()) {
      job.bFinished = true;
      break;
    }
    if (waking && driver.m_nPhase == 1) ++sent;
    if (!driver.m_strStatusText.IsEmpty()) {
      const std::u16string s(driver.m_strStatusText.GetString());
      job.statuses.insert(std::wstring(s.begin(), s.end()));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(nPeriodMs));
  }
  driver.AbortMeasure();
  return job;
}

std::vector<std::string> Without(const std::vector<std::string>& lines, const std::string& from) {
  std::vector<std::string> out;
  bool on = from.empty();
  for (const std::string& l : lines) {
    if (l == from) on = true;
    if (on) out.push_back(l);
  }
  return out;
}

class G2400 : public testing::Test {
 protected:
  void SetUp() override {
    CIIGalvorG2400::s_nWakeUpIndex = 0;
    CIIGalvorG2400::s_nWakeUpRetries = 0;
  }
  std::unique_ptr<CG2400Sim> StartSim(TG2400Options options) {
    auto sim = std::make_unique<CG2400Sim>(options);
    EXPECT_TRUE(sim->Start());
    setenv("QUORLANDS_COM2", sim->DevicePath().c_str(), 1);
    return sim;
  }
  std::unique_ptr<CIIGalvorG2400> Driver() {
    auto d = std::make_unique<CIIGalvorG2400>();
    d->m_nComPort = 1;
    return d;
  }
  // The profiles as the driver builds them, before the program's unit normalisation.
  CUnitNormalisationPause m_keepUnits;
};

// A driver stepped on bytes put in by hand: no port, connected, in the given mode and phase.
std::unique_ptr<CIIGalvorG2400> HandFed(int nMode, int nPhase, const std::string& bytes) {
  auto d = std::make_unique<CIIGalvorG2400>();
  d->m_bConnected = true;
  d->m_nMode = nMode;
  d->m_nPhase = nPhase;
  d->m_Buffer.assign(bytes.begin(), bytes.end());
  return d;
}

std::string Block(int nCount, const std::vector<int>& samples) {
  std::string b = "\r\nP000001";
  b += static_cast<char>(nCount & 0xFF);
  b += static_cast<char>((nCount >> 8) & 0xFF);
  for (int s : samples) {
    b += static_cast<char>(s & 0xFF);
    b += static_cast<char>((s >> 8) & 0xFF);
  }
  return b + "\r\n";
}

}  // namespace

TEST_F(G2400, DirectMeasurementAfterAWakeUpOnTheThirdCharacter) {
  auto sim = StartSim({.nWakeUpIndex = 2, .nValues = 300});
  auto driver = Driver();
  const TJob job = RunJob(*sim, *driver, false);
  ASSERT_TRUE(job.bFinished);
  EXPECT_EQ(CIIGalvorG2400::s_nWakeUpIndex, 0);
  EXPECT_TRUE(driver->m_bConnected);
  const std::vector<std::string> expected = {"\x05", "\x01", "\x02", "MI", "=M", "LT", "=150", "MESS", "POUT"};
  EXPECT_EQ(TakenLines(*sim, expected.size()), expected);
  EXPECT_TRUE(job.statuses.count(L"Measuring a profile"));

  // The last height, whose CR LF belongs to the closing four bytes, is left out.
  const std::vector<std::string> heights = instrument_sims::G2400Heights(300);
  ASSERT_EQ(driver->m_arrValues.size(), 299u);
  for (size_t i = 0; i < 299; ++i) ASSERT_DOUBLE_EQ(driver->m_arrValues[i], std::strtod(heights[i].c_str(), nullptr)) << i;
  std::unique_ptr<CKXMatrix16> p(driver->ReturnProfile());
  ASSERT_TRUE(p);
  ASSERT_EQ(p->GetSampleCount(), 299u);
  EXPECT_DOUBLE_EQ(p->GetStep(AXIS_X), 1.5 / 298);
  EXPECT_EQ(p->GetStepUnit(AXIS_Z), CString(u"um"));
  EXPECT_EQ(p->GetLengthUnit(AXIS_Z), CString(u"mm"));
  const double lo = *std::min_element(driver->m_arrValues.begin(), driver->m_arrValues.end());
  const double hi = *std::max_element(driver->m_arrValues.begin(), driver->m_arrValues.end());
  EXPECT_DOUBLE_EQ(p->GetStep(AXIS_Z), (hi - lo) / 32000);

  // A second job while connected starts with the sequence itself.
  const TJob again = RunJob(*sim, *driver, false);
  EXPECT_TRUE(again.bFinished);
  EXPECT_EQ(Without(sim->Received(), "").size(), expected.size() + 6);
}

TEST_F(G2400, LengthIsSentAsAPlainIntegerWhateverTheNumberFormat) {
  const int saved = GetNumbersPrefs().m_nSignificantDigits;
  struct Case {
    int nDigits;
    double dLength;
    const char* sent;
  };
  for (const Case& c : {Case{3, 1.5, "=150"}, Case{2, 1.5, "=150"}, Case{2, 1.15, "=115"}, Case{3, 15.0, "=1500"}}) {
    GetNumbersPrefs().m_nSignificantDigits = c.nDigits;
    auto sim = StartSim({.nValues = 10});
    auto driver = Driver();
    driver->m_bConnected = true;
    ASSERT_TRUE(driver->SetTraverseLength(c.dLength));
    RunJob(*sim, *driver, false);
    const std::vector<std::string> got = sim->Received();
    ASSERT_GE(got.size(), 4u) << c.dLength;
    EXPECT_EQ(got[2], "LT");
    EXPECT_EQ(got[3], c.sent) << c.nDigits << " " << c.dLength;
    const std::vector<uint8_t> raw = sim->RawReceived();
    const std::string bytes(raw.begin(), raw.end());
    EXPECT_NE(bytes.find(std::string("LT\r\x7f") + (c.sent + 1) + "\r"), std::string::npos);
  }
  GetNumbersPrefs().m_nSignificantDigits = saved;
}

TEST_F(G2400, DownloadOfThreeStoredProfiles) {
  auto sim = StartSim({.nProfiles = 3, .nPoints = 200, .nRange = 80, .strLength = "4.0"});
  auto driver = Driver();
  const TJob job = RunJob(*sim, *driver, true);
  ASSERT_TRUE(job.bFinished);
  const std::vector<std::string> expected = {"\x05", "SMBD", "SPNR", "SPIX", "=1", "SPIX", "=2", "SPIX", "=3", "SKOP"};
  EXPECT_EQ(TakenLines(*sim, expected.size()), expected);
  for (const wchar_t* s : {L"Downloading profile 1/3", L"Downloading profile 2/3", L"Downloading profile 3/3"})
    EXPECT_TRUE(job.statuses.count(s)) << std::string(s, s + wcslen(s));
  EXPECT_DOUBLE_EQ(driver->GetTraverseLength(), 4.0);
  std::unique_ptr<CKXObject> result(driver->ReturnProfileSeries());
  auto* series = dynamic_cast<CKXMatrix16Series*>(result.get());
  ASSERT_TRUE(series);
  ASSERT_EQ(series->GetMemberArraySize(), 3);
  for (int n = 1; n <= 3; ++n) {
    const CKXMatrix16* m = series->GetMember(n - 1);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->GetName(), CString::FromUtf8("Shaft " + std::to_string(n)));
    EXPECT_EQ(m->GetStepUnit(AXIS_Z), CString(u"nm"));
    EXPECT_EQ(m->GetLengthUnit(AXIS_Z), CString(u"\u00B5m"));
    EXPECT_DOUBLE_EQ(m->GetStep(AXIS_X), 4.0 / 199);
    const std::vector<int16_t> raw = instrument_sims::G2400Samples(n, 200);
    const LONG* s = m->GetSamples();
    for (size_t i = 0; i < raw.size(); ++i) ASSERT_EQ(s[i] - s[0], 10 * (raw[i] - raw[0])) << n << " " << i;
  }
  // The driver keeps its own: a second handover is another copy.
  std::unique_ptr<CKXObject> second(driver->ReturnProfileSeries());
  EXPECT_TRUE(second);
}

// On the slowest line the instrument offers its answers take their time: each step's bound holds what
// the step carries at the line's speed. The silence bound is scaled down here so that each answer
// outlasts it several times over, as the largest ones outlast the 50 s one.
const CSlowLineRow kG2400SlowLine({19}, "G2400.ASlowLineCarriesTheWholeAnswer");
TEST_F(G2400, ASlowLineCarriesTheWholeAnswer) {
  constexpr int kSlowest = 4800;
  constexpr int kSilenceMs = 800;
  {
    auto sim = StartSim({.nValues = 200, .nBaud = kSlowest});
    auto driver = Driver();
    driver->m_nComSpeed = kSlowest;
    driver->m_nDataTimeout = kSilenceMs;
    const TJob job = RunJob(*sim, *driver, false, 30000);
    ASSERT_TRUE(job.bFinished);
    EXPECT_TRUE(driver->m_strFailure.IsEmpty()) << driver->m_strFailure.ToUtf8();
    const std::vector<std::string> heights = instrument_sims::G2400Heights(200);
    ASSERT_EQ(driver->m_arrValues.size(), 199u);
    for (size_t i = 0; i < 199; ++i) ASSERT_DOUBLE_EQ(driver->m_arrValues[i], std::strtod(heights[i].c_str(), nullptr)) << i;
    std::unique_ptr<CKXMatrix16> p(driver->ReturnProfile());
    EXPECT_TRUE(p);
  }
  {
    auto sim = StartSim({.nProfiles = 1, .nPoints = 800, .nBaud = kSlowest});
    auto driver = Driver();
    driver->m_nComSpeed = kSlowest;
    driver->m_nDataTimeout = kSilenceMs;
    const TJob job = RunJob(*sim, *driver, true, 30000);
    ASSERT_TRUE(job.bFinished);
    EXPECT_TRUE(driver->m_strFailure.IsEmpty()) << driver->m_strFailure.ToUtf8();
    std::unique_ptr<CKXObject> result(driver->ReturnProfileSeries());
    auto* series = dynamic_cast<CKXMatrix16Series*>(result.get());
    ASSERT_TRUE(series);
    ASSERT_EQ(series->GetMemberArraySize(), 1);
    const std::vector<int16_t> raw = instrument_sims::G2400Samples(1, 800);
    const LONG* s = series->GetMember(0)->GetSamples();
    for (size_t i = 0; i < raw.size(); ++i) ASSERT_EQ(s[i] - s[0], 10 * (raw[i] - raw[0])) << i;
  }
}

TEST_F(G2400, DownloadsThatEndWithoutResult) {
  struct Case {
    const char* what;
    TG2400Options options;
    bool bFinished;
    const char* logged;
  };
  const Case cases[] = {
      {"no stored profile", {.nProfiles = 0}, true, nullptr},
      {"error 2 during profile 2",
       {.eFault = EG2400Fault::Error, .strFaultAt = "SPIX2", .nErrorCode = 2},
       true,
       "Error [2] occured between phase 4 and phase 5 of download"},
      {"negative point count", {.eFault = EG2400Fault::NegativeCount, .strFaultAt = "SPIX1"}, true, "malformed answer to SPIX"},
      {"cut block", {.eFault = EG2400Fault::Cut, .strFaultAt = "SPIX2"}, false, nullptr},
      {"garbage before the count", {.eFault = EG2400Fault::Garbage, .strFaultAt = "SPNR"}, false, nullptr},
      {"hang-up", {.eFault = EG2400Fault::HangUp, .strFaultAt = "SPIX2"}, false, nullptr},
      {"silence after the conditions", {.eFault = EG2400Fault::Silence, .strFaultAt = "SPNR"}, false, nullptr},
  };
  for (const Case& c : cases) {
    auto sim = StartSim(c.options);
    auto driver = Driver();
    const TJob job = RunJob(*sim, *driver, true, c.bFinished ? 4000 : 800);
    EXPECT_EQ(job.bFinished, c.bFinished) << c.what;
    EXPECT_TRUE(driver->HasReceivedData()) << c.what;
    std::unique_ptr<CKXObject> result(driver->ReturnProfileSeries());
    EXPECT_FALSE(result) << c.what;
    if (c.logged) {
      EXPECT_NE(SpyLogText().find(c.logged), std::string::npos) << c.what;
    }
    if (c.options.nProfiles == 0) {
      const std::vector<std::string> got = sim->Received();
      EXPECT_EQ(got.back(), "SPNR") << c.what;
    }
  }
}

TEST_F(G2400, SpixBlocksByHand) {
  // In µm, range 80: a count is 10 nm, stored as 10 steps of 1 nm; range 8: 1 nm; range 800: 100 nm.
  struct Case {
    const char* what;
    std::string bytes;
    bool bFinished;
    int nPhaseAfter;
    std::vector<LONG> samples;
    int nRange = 80;
  };
  const Case cases[] = {
      {"two samples", Block(2, {123, -7}), false, 6, {1230, -70}},
      {"range 8", Block(3, {123, -7, 40}), false, 6, {123, -7, 40}, 8},
      {"range 800", Block(2, {123, -7}), false, 6, {12300, -700}, 800},
      {"leading pairs skipped", "\r\n" + Block(3, {1, 2, 3}), false, 6, {10, 20, 30}},
      {"cut block", Block(4, {1, 2, 3, 4}).substr(0, 12) + "\r\n", false, 5, {}},
      {"one point", Block(1, {5}), true, 5, {}},
      {"negative count", Block(-3, {}), true, 5, {}},
      {"count past the bytes", Block(30000, {1, 2}), false, 5, {}},
  };
  for (const Case& c : cases) {
    auto d = HandFed(CIIGalvorG2400::MODE_DOWNLOAD, 5, c.bytes);
    d->m_nRangeCode = c.nRange;
    d->m_strVerticalUnit = u"\u00B5m";
    d->m_nProfileTotal = d->m_nCurrentProfile = 1;
    d->m_pSeries = std::make_unique<CKXMatrix16Series>(1);
    EXPECT_EQ(d->FetchData() != FALSE, c.bFinished) << c.what;
    EXPECT_EQ(d->m_nPhase, c.nPhaseAfter) << c.what;
    const CKXMatrix16* m = d->m_pSeries->GetMember(0);
    ASSERT_EQ(m != nullptr, !c.samples.empty()) << c.what;
    if (!m) continue;
    ASSERT_EQ(m->GetSampleCount(), c.samples.size());
    // Heights are kept to a constant (the Z range is centred).
    for (size_t i = 0; i < c.samples.size(); ++i)
      EXPECT_EQ(m->GetSamples()[i] - m->GetSamples()[0], c.samples[i] - c.samples[0]) << c.what;
    EXPECT_DOUBLE_EQ(m->GetStep(AXIS_Z), 1.0);
    EXPECT_EQ(m->GetStepUnit(AXIS_Z), CString(u"nm"));
    EXPECT_DOUBLE_EQ(m->GetUnitRatio(AXIS_Z), 1000.0);
  }
}

TEST_F(G2400, ConditionsAndCountsByHand) {
  auto conditions = [](const std::vector<std::string>& lines) {
    std::string s = "\r\n";
    for (size_t i = 0; i < lines.size(); ++i) s += (i ? "\r\n" : "") + lines[i];
    return s + "\r\n";
  };
  std::vector<std::string> good = instrument_sims::G2400Conditions({.nRange = 800, .bMicrometre = false, .strLength = "2.5"});
  std::vector<std::string> needsMore = good;
  needsMore[5] = "2";
  std::vector<std::string> rangeZero = good, tooLong = good, notANumber = good, fewLines(good.begin(), good.begin() + 5);
  rangeZero[0] = "0";
  tooLong[2] = "15.5";
  notANumber[2] = "nan";
  struct Case {
    const char* what;
    int nPhase;
    std::string bytes;
    bool bFinished;
    int nPhaseAfter;
  };
  const Case cases[] = {
      {"conditions", 1, conditions(good), false, 2},
      {"k + 13 lines, the last ones still to come", 1, conditions(needsMore), false, 1},
      {"range code 0", 1, conditions(rangeZero), true, 1},
      {"length past 15 mm", 1, conditions(tooLong), true, 1},
      {"length not a number", 1, conditions(notANumber), true, 1},
      {"five lines, the rest still to come", 1, conditions(fewLines), false, 1},
      {"count", 3, "\r\n12\r\n", false, 4},
      {"count not there yet", 3, "\r\n12", false, 3},
      {"count 0", 3, "\r\n\r\n", true, 4},
      {"count below 0", 3, "\r\n-4\r\n", true, 3},
      {"count past 9999", 3, "\r\n10000\r\n", true, 3},
  };
  for (const Case& c : cases) {
    auto d = HandFed(CIIGalvorG2400::MODE_DOWNLOAD, c.nPhase, c.bytes);
    EXPECT_EQ(d->FetchData() != FALSE, c.bFinished) << c.what;
    EXPECT_EQ(d->m_nPhase, c.nPhaseAfter) << c.what;
    if (std::string(c.what) == "conditions") {
      EXPECT_EQ(d->m_nRangeCode, 800);
      EXPECT_DOUBLE_EQ(d->GetTraverseLength(), 2.5);
      EXPECT_EQ(d->m_strVerticalUnit, CString(u"\u00B5in"));
    }
    if (std::string(c.what) == "count") {
      ASSERT_TRUE(d->m_pSeries);
      EXPECT_EQ(d->m_pSeries->GetMemberArraySize(), 12);
    }
  }
}

TEST_F(G2400, HeightsAndOversizedAnswersByHand) {
  struct Case {
    const char* what;
    std::string bytes;
    bool bFinished;
    std::vector<double> values;
  };
  const Case cases[] = {
      {"heights", "\r\n1.5\r\n-2\r\n0.25\r\n3\r\n\r\n", false, {1.5, -2, 0.25}},
      {"not complete", "\r\n1.5\r\n-2\r\n", false, {}},
      {"infinite height", "\r\n1.5\r\ninf\r\n0.25\r\n3\r\n\r\n", true, {}},
      {"height past the doubles", "\r\n1e999\r\n2\r\n3\r\n\r\n", true, {}},
  };
  for (const Case& c : cases) {
    auto d = HandFed(CIIGalvorG2400::MODE_MEASURE, 7, c.bytes);
    EXPECT_EQ(d->FetchData() != FALSE, c.bFinished) << c.what;
    EXPECT_EQ(d->m_arrValues, c.values) << c.what;
    std::unique_ptr<CKXMatrix16> p(d->ReturnProfile());
    EXPECT_FALSE(p) << c.what;  // fewer than 4 heights
  }
  // Waiting answers are bounded.
  auto d = HandFed(CIIGalvorG2400::MODE_MEASURE, 1, std::string(CIIGalvorG2400::MAX_UNREAD + 1, 'x'));
  EXPECT_TRUE(d->FetchData());
  EXPECT_NE(SpyLogText().find("without a complete answer"), std::string::npos);
}

TEST_F(G2400, IdentityAndStoredLength) {
  CIIGalvorG2400 driver;
  EXPECT_EQ(driver.GetInstrumentId(), 19);
  EXPECT_EQ(driver.GetSection(), CString(u"Profilers\\Galvor G2400"));
  EXPECT_EQ(driver.GetPictureId(), 648);
  EXPECT_FALSE(driver.CanCalibrate());
  EXPECT_FALSE(driver.CanDownload());
  EXPECT_EQ(driver.GetComSpeed(), 9600);
  EXPECT_EQ(driver.GetComParity(), 'N');
  EXPECT_EQ(driver.GetComBitsData(), 8);
  EXPECT_EQ(driver.GetComBitsStop(), 2);
  for (const auto& [stored, offered] : {std::pair{20.0, 1.5}, std::pair{0.3, 1.5}, std::pair{4.8, 4.8}, std::pair{0.48, 0.48}}) {
    CRegistryHelpers::WriteUserRegistryDouble(driver.GetSection(), u"Lt", stored);
    driver.OpenMeasurementDialog(nullptr);
    EXPECT_DOUBLE_EQ(driver.GetTraverseLength(), offered) << stored;
    EXPECT_DOUBLE_EQ(ReadUserRegistryDouble(driver.GetSection(), u"Lt", -1), offered) << stored;
  }
}

// A hostile instrument, in a direct measurement and in a download, and what ended the job: a flood the
// driver's bound of unread bytes or an answer it refused, while the line still talks; a count past the
// block the refusal; a block cut short or an instrument gone leaves the driver waiting for the rest,
// asking nothing more, for the dialog's time limit to end. No result is made of a job that stopped short,
// and the port is free again.
TEST_F(G2400, HostileInstrumentsEndTheJobAndReleaseThePort) {
  struct Case {
    const char* what;
    bool bDownload;
    TG2400Options options;
    std::vector<const char*> ends;  // one of these logged when the driver ended the job
    int nWaitingPhase = -1;         // where it waits when it does not end the job
  };
  const char* const kUnreadBound = "without a complete answer, the job ends";
  const char* const kRefused = "malformed answer to ";
  const Case cases[] = {
      {"flood in a profile block", true, {.eFault = EG2400Fault::Flood, .strFaultAt = "SPIX2"}, {kUnreadBound, kRefused}},
      {"flood after the count", true, {.eFault = EG2400Fault::Flood, .strFaultAt = "SPNR"},
       {kUnreadBound, kRefused, "no stored profile, the download ends"}},
      {"silence mid-block", true, {.eFault = EG2400Fault::Cut, .strFaultAt = "SPIX1"}, {}, 5},
      {"count past the block", true, {.eFault = EG2400Fault::NegativeCount, .strFaultAt = "SPIX1"}, {"malformed answer to SPIX"}},
      {"instrument gone", true, {.eFault = EG2400Fault::HangUp, .strFaultAt = "SPIX1"}, {}, 5},
      {"flood in a measurement", false, {.eFault = EG2400Fault::Flood, .strFaultAt = "POUT"}, {kUnreadBound, kRefused}},
      {"instrument gone in a measurement", false, {.eFault = EG2400Fault::HangUp, .strFaultAt = "POUT"}, {}, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto sim = StartSim(c.options);
    const std::string path = sim->DevicePath();
    const size_t logBefore = SpyLogText().size();
    // The last request of a job left waiting: the one the fault answered.
    const std::string last = c.options.strFaultAt == "POUT" ? "POUT" : "=1";
    const bool bGone = c.options.eFault == EG2400Fault::HangUp;
    {
      auto driver = Driver();
      ASSERT_TRUE(c.bDownload ? driver->WaitForMeasure() : driver->StartMeasurement());
      // Steps until the driver ends the job, or, once the fault has been dealt, a few steps more (each
      // one back, the driver still waiting). The limit only keeps a driver that never ends from hanging
      // the tests.
      bool finished = false;
      int stepsAfterFault = 0;
      for (const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(120);
           !finished && stepsAfterFault < 20 && std::chrono::steady_clock::now() < guard;) {
        finished = driver->FetchData();
        const std::vector<std::string> got = sim->Received();
        if (c.nWaitingPhase >= 0 && !got.empty() && got.back() == last && (!bGone || sim->HungUp())) ++stepsAfterFault;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
      const std::string log = SpyLogText().substr(logBefore);
      if (c.nWaitingPhase >= 0) {
        EXPECT_FALSE(finished);
        EXPECT_EQ(driver->m_nPhase, c.nWaitingPhase);
        const std::vector<std::string> got = sim->Received();
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got.back(), last);
      } else {
        EXPECT_TRUE(finished);
        bool ended = false;
        for (const char* line : c.ends) ended = ended || log.find(line) != std::string::npos;
        EXPECT_TRUE(ended) << log.substr(0, 4000);
      }
      // The driver came back from its last step with the flood still going out.
      if (c.options.eFault == EG2400Fault::Flood) {
        EXPECT_TRUE(sim->Flooding());
      }
      driver->AbortMeasure();
      std::unique_ptr<CKXObject> result(c.bDownload ? driver->ReturnProfileSeries() : driver->ReturnProfile());
      EXPECT_FALSE(result);
      // After a hang-up the line cannot tell whether the driver let go: its own state says so.
      EXPECT_FALSE(driver->IsPortOpen());
      EXPECT_TRUE(sim->HungUp() || PortFree(path));
    }
    sim->Stop();
  }
}

// Every fault the instrument can show ends the job with no profile and the message why, on the
// driver's own bound (the step's time-out, short here, counted from the step's start however much
// the line talks; the bytes' bound; the instrument's error; a malformed answer). A line silent
// through a whole step is the dialog's time-out's, shown with the dialog. An error answer
// before the new data leaves nothing of the last download behind.
TEST_F(G2400, FaultsEndTheJobWithoutAProfileAndSayWhy) {
  struct Case {
    const char* fault;
    const char* where;
    bool bDownload;
    TG2400Options options;
    TFaultEnd end;
    int nStepTimeoutMs;  // short where the time-out is what ends the job
  };
  // A slow line repeating one letter: no CR LF ever closes an answer in it.
  const instrument_sims::TFlood slow = {.nBytesPerSecond = kSlowFloodBytesPerSecond, .nFill = 'A'};
  const Case cases[] = {
      {"error answer after an earlier download", "SMBD", true,
       {.eFault = EG2400Fault::Error, .strFaultAt = "SMBD", .nErrorCode = 3, .nFaultFrom = 2}, {IDS_MEASURE_FAIL_ERROR, 3}, 30000},
      {"error answer", "SPIX2", true, {.eFault = EG2400Fault::Error, .strFaultAt = "SPIX2", .nErrorCode = 4}, {IDS_MEASURE_FAIL_ERROR, 4}, 30000},
      {"error answer", "POUT", false, {.eFault = EG2400Fault::Error, .strFaultAt = "POUT", .nErrorCode = 1}, {IDS_MEASURE_FAIL_ERROR, 1}, 30000},
      {"cut block", "SPIX2", true, {.eFault = EG2400Fault::Cut, .strFaultAt = "SPIX2"}, {IDS_MEASURE_FAIL_TIMEOUT}, 1500},
      {"slow flood", "SPIX1", true, {.eFault = EG2400Fault::Flood, .strFaultAt = "SPIX1", .flood = slow}, {IDS_MEASURE_FAIL_MALFORMED, 5}, 30000},
      {"slow flood", "SMBD", true, {.eFault = EG2400Fault::Flood, .strFaultAt = "SMBD", .flood = slow}, {IDS_MEASURE_FAIL_TIMEOUT}, 1500},
      {"slow flood", "POUT", false, {.eFault = EG2400Fault::Flood, .strFaultAt = "POUT", .flood = slow}, {IDS_MEASURE_FAIL_TIMEOUT}, 1500},
      {"fast flood", "SPIX2", true, {.eFault = EG2400Fault::Flood, .strFaultAt = "SPIX2"}, {IDS_MEASURE_FAIL_MALFORMED}, 60000},
      {"garbage before the answer", "SMBD", true, {.eFault = EG2400Fault::Garbage, .strFaultAt = "SMBD"}, {IDS_MEASURE_FAIL_TIMEOUT}, 1500},
      {"count past the block", "SPIX1", true, {.eFault = EG2400Fault::NegativeCount, .strFaultAt = "SPIX1"}, {IDS_MEASURE_FAIL_MALFORMED, 5}, 30000},
      {"hang-up", "SPIX1", true, {.eFault = EG2400Fault::HangUp, .strFaultAt = "SPIX1"}, {IDS_MEASURE_FAIL_TIMEOUT}, 1500},
      // The block's bound is its time at the speed set, 9,600 baud: a line at a quarter of it overruns it.
      {"a line slower than its setting", "SPIX1", true, {.nProfiles = 1, .nPoints = 400, .nBaud = 2400}, {IDS_MEASURE_FAIL_TIMEOUT}, 800},
  };
  for (const Case& c : cases) {
    CIIGalvorG2400::s_nWakeUpIndex = 0;
    CIIGalvorG2400::s_nWakeUpRetries = 0;
    auto sim = StartSim(c.options);
    const std::string path = sim->DevicePath();
    auto driver = Driver();
    if (c.options.nFaultFrom > 1) {
      // The download before it is whole.
      ASSERT_TRUE(RunJob(*sim, *driver, true).bFinished) << c.fault;
      std::unique_ptr<CKXObject> before(driver->ReturnProfileSeries());
      ASSERT_TRUE(before) << c.fault;
    }
    driver->m_nDataTimeout = c.nStepTimeoutMs;
    const size_t logBefore = SpyLogText().size();
    ASSERT_TRUE(c.bDownload ? driver->WaitForMeasure() : driver->StartMeasurement());
    bool finished = false;
    for (const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(120);
         !finished && std::chrono::steady_clock::now() < guard;) {
      finished = driver->IsDataAvailable() && driver->FetchData();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    driver->AbortMeasure();
    std::unique_ptr<CKXObject> result(c.bDownload ? driver->ReturnProfileSeries() : driver->ReturnProfile());
    ExpectFaultEnd(c.fault, c.where, c.end, finished, result != nullptr, driver->m_strFailure,
                   SpyLogText().substr(logBefore), !driver->IsPortOpen() && (sim->HungUp() || PortFree(path)));
    sim->Stop();
  }
}

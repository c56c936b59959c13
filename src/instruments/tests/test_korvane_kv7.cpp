// The portable profiler's driver: its replies and error detection on bytes made by hand (with a
// clock of the test's), the traverse it sends, the step sequence against its simulator on a
// pseudo-terminal (the exchanges, a refusal and its retry, the error limit, the profile built), the
// norm detection, and its registry values.
#include <gtest/gtest.h>

#include <pty.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

#include "CommPort.h"
#include "FaultTable.h"
#include "FedKorvane.h"
#include "HostileLine.h"
#include "IIKorvaneKV7.h"
#include "KV7Sim.h"
#include "KXMatrix16.h"
#include "KorvaneKV7Reply.h"
#include "ProfileAccess.h"
#include "RegistryHelpers.h"
#include "SerialPortList.h"
#include "SpyLog.h"
#include "TakenLines.h"
#include "UnitNormalisation.h"
#include "Units.h"

using instrument_sims::CKV7Sim;
using instrument_sims::EKV7Fault;
using instrument_sims::TKV7Options;

namespace {

constexpr BYTE ACK = 0x06, NAK = 0x15, EOT = 0x04;
const CString kSection = u"Profilers\\Korvane KV-7";

std::vector<BYTE> Bytes(std::initializer_list<int> list) {
  std::vector<BYTE> out;
  for (int b : list) out.push_back(static_cast<BYTE>(b));
  return out;
}

std::vector<BYTE> Bytes(const std::string& s) { return std::vector<BYTE>(s.begin(), s.end()); }

// A data answer as the instrument sends it: ACK, resolution, a byte, the count, the samples, EOT.
std::vector<BYTE> DataAnswer(int nResolution, const std::vector<int>& samples) {
  std::vector<BYTE> out = {ACK, static_cast<BYTE>(nResolution), 0, static_cast<BYTE>(samples.size() & 0xFF),
                           static_cast<BYTE>(samples.size() >> 8)};
  for (int s : samples) {
    out.push_back(static_cast<BYTE>(s & 0xFF));
    out.push_back(static_cast<BYTE>((s >> 8) & 0xFF));
  }
  out.push_back(EOT);
  return out;
}

using CFedKV7 = CFedKorvane<CIIKorvaneKV7>;

class KV7Sim : public testing::Test {
 protected:
  void SetUp() override {
    CIIKorvaneKV7::s_bInStep = FALSE;
    // A detection of today: the dialogs' start does not ask the instrument again.
    CRegistryHelpers::WriteProfileInt64(kSection, u"Last ISO12085 detection", 0);
  }
  void StartSim(TKV7Options options) {
    m_sim.reset();
    m_sim = std::make_unique<CKV7Sim>(options);
    ASSERT_TRUE(m_sim->Start());
    setenv("QUORLANDS_COM5", m_sim->DevicePath().c_str(), 1);
  }
  // Steps the driver as the dialog's timer does until the run ends or the time is up.
  bool Run(CIIKorvaneKV7& driver, int nMs = 8000) {
    EXPECT_TRUE(driver.StartMeasurement());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(nMs);
    bool finished = false;
    while (!finished && std::chrono::steady_clock::now() < deadline) {
      finished = driver.FetchData();
      if (!driver.m_strStatusText.IsEmpty()) m_statuses.push_back(driver.m_strStatusText);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    driver.AbortMeasure();
    return finished;
  }
  bool Saw(const CString& status) const { return std::find(m_statuses.begin(), m_statuses.end(), status) != m_statuses.end(); }
  std::unique_ptr<CKV7Sim> m_sim;
  std::vector<CString> m_statuses;
  CUnitNormalisationPause m_keepUnits;
};

}  // namespace

TEST(KV7Reply, SplitsLeadByteDataAndEndMark) {
  struct Case {
    std::vector<BYTE> bytes;
    int nLead, nEnd;
    std::vector<BYTE> data;
    int nSize;
  };
  const Case cases[] = {
      {Bytes({0x41, 0x31, 0x32, 0x04, 0x33}), 65, 4, Bytes({0x31, 0x32}), 4},
      {Bytes({0x04, 0x04}), 4, 4, {}, 2},
      {Bytes({0x15}), 0x15, -1, {}, 1},
      {{}, -1, -1, {}, 0},
      {Bytes({ACK, 'I', 'S', 'O'}), ACK, -1, Bytes("ISO"), 4},
  };
  for (const Case& c : cases) {
    const TKorvaneKV7Reply r(c.bytes);
    EXPECT_EQ(r.m_nLeadByte, c.nLead);
    EXPECT_EQ(r.m_nEndMark, c.nEnd);
    EXPECT_EQ(r.m_arData, c.data);
    EXPECT_EQ(r.GetSize(), c.nSize);
  }
  // The text keeps every byte's value, a 0 included.
  const TKorvaneKV7Reply text(Bytes({ACK, 'L', 't', 0, 0xB5, EOT}));
  EXPECT_EQ(text.GetDataText(), CString(std::u16string(u"Lt\0\u00B5", 4)));
}

TEST(KV7Driver, CheckAnswerTellsErrorsFromAnswersInProgress) {
  struct Case {
    const char* what;
    std::vector<BYTE> bytes;
    bool bWaiting;
    DWORD dwSinceEsc;
    bool bError;
    int nCode;
  };
  const Case cases[] = {
      {"ACK awaited 5000 ms", {}, true, 5000, false, -1},
      {"ACK awaited 5001 ms", {}, true, 5001, true, -1},
      {"two bytes", Bytes({NAK, 7}), false, 0, false, -1},
      {"NAK, code, EOT", Bytes({NAK, 7, EOT}), false, 0, true, 7},
      {"NAK and two bytes, no EOT yet", Bytes({NAK, 7, 8}), false, 0, true, 7},
      {"NAK frame of four bytes", Bytes({NAK, 7, 8, EOT}), false, 0, false, -1},
      {"NAK, EOT", Bytes({NAK, EOT, 9}), false, 0, false, -1},
      {"ERROR: body", Bytes(std::string("\x06" "ERROR: 12\x04")), false, 0, true, -1},
      {"ERROR without colon", Bytes(std::string("\x06" "ERROR 12\x04")), false, 0, false, -1},
      {"plain answer", Bytes({ACK, 'J', 'I', 'S', EOT}), false, 0, false, -1},
  };
  for (const Case& c : cases) {
    CFedKV7 d;
    d.m_bWaitingForAck = c.bWaiting;
    d.m_dwEscTime = d.m_dwNow;
    d.m_dwNow += c.dwSinceEsc;
    int code = 99;
    EXPECT_EQ(d.CheckAnswer(c.bytes.data(), static_cast<int>(c.bytes.size()), &code) != FALSE, c.bError) << c.what;
    EXPECT_EQ(code, c.bError ? c.nCode : -1) << c.what;
  }
}

TEST(KV7Driver, TraverseSentWithPreTravelAndLengthFactor) {
  struct Case {
    double dLength;
    double dPre;     // -1: none
    double dFactor;  // 0: none
    int nMode;
    int nSent;
  };
  const Case cases[] = {
      {4.8, -1, 0, 0, 4800},   {16.0, -1, 0, 0, 15000}, {4.8, 0.5, 0, 0, 5300},  {4.8, 0.5, 0, 2, 4800},
      {4.8, -1, 1.1, 0, 5280}, {4.8, -1, 1.1, 2, 4800}, {4.8, 0.5, 1.1, 0, 5830}, {4.8, 0.5, 1.1, 3, 5300},
  };
  for (const Case& c : cases) {
    CFedKV7 d;
    d.SetTraverseLength(c.dLength);
    if (c.dPre >= 0) d.SetPreTravel(c.dPre);
    if (c.dFactor > 0) d.SetLengthFactor(c.dFactor);
    d.SetCalibrationMode(c.nMode);
    EXPECT_EQ(d.TraverseMicrometres(), c.nSent) << c.dLength << " " << c.dPre << " " << c.dFactor << " " << c.nMode;
  }
}

TEST(KV7Driver, RefusalAtAnAnswerStepBacksOffToItsSendStep) {
  CFedKV7 d;
  d.BuildMeasurementSequence();
  // Step 2 sends 'U': the escape, then the frame once the instrument's byte has come.
  d.m_nStep = 2;
  d.Feed({NAK});
  EXPECT_FALSE(d.FetchData());
  EXPECT_FALSE(d.FetchData());
  EXPECT_EQ(d.m_nStep, 3);
  EXPECT_EQ(d.m_out, Bytes({0x1B, 'U', 0, 0x03}));
  d.Feed({7, EOT});
  const size_t logBefore = SpyLogText().size();
  EXPECT_FALSE(d.FetchData());
  EXPECT_EQ(d.m_nStep, 2);
  EXPECT_TRUE(d.m_arReceived.empty());
  EXPECT_EQ(d.m_nConsumed, 0);
  EXPECT_EQ(d.m_nErrorCount, 1);
  EXPECT_NE(SpyLogText().substr(logBefore).find("WARNING: an error occurred when measuring (step 3), will retry up to 5 times"),
            std::string::npos);

  // A missing acknowledge keeps the send step: its next tick sends a new escape.
  CFedKV7 slow;
  slow.BuildMeasurementSequence();
  slow.m_nStep = 4;
  EXPECT_FALSE(slow.FetchData());
  slow.m_dwNow += 5001;
  EXPECT_FALSE(slow.FetchData());
  EXPECT_EQ(slow.m_nStep, 4);
  EXPECT_FALSE(slow.m_bWaitingForAck);
  EXPECT_FALSE(slow.FetchData());
  EXPECT_EQ(slow.m_out, Bytes({0x1B, 0x1B}));
}

TEST(KV7Driver, DataAnswerProgressSamplesAndResolution) {
  std::vector<int> samples(1000, 0);
  samples[0] = 0x0064;
  const std::vector<BYTE> answer = DataAnswer(20, samples);
  ASSERT_EQ(answer.size(), 2006u);
  CFedKV7 d;
  d.SetStylus(CIIKorvaneKV7::STYLUS_ROUGHNESS);
  d.SetTraverseLength(4.8);
  d.BuildMeasurementSequence();
  d.m_nStep = 13;  // the roughness points' answer
  d.Feed(answer);
  d.m_nPiece = 1003;
  EXPECT_FALSE(d.FetchData());
  EXPECT_EQ(d.m_strStatusText, CString(u"Retrieving points ... (50 %)"));
  EXPECT_FALSE(d.FetchData());
  EXPECT_EQ(d.m_strStatusText, CString(u"Retrieving points ... (100 %)"));
  EXPECT_EQ(d.m_nStep, 14);
  EXPECT_EQ(d.m_nConsumed, 2006);
  CUnitNormalisationPause keepUnits;
  std::unique_ptr<CKXMatrix16> p(d.ReturnProfile());
  ASSERT_TRUE(p);
  ASSERT_EQ(p->GetNx(), 1000);
  EXPECT_EQ(p->GetSamples()[0] - p->GetSamples()[1], 100);
  EXPECT_DOUBLE_EQ(p->GetStep(AXIS_Z), 0.00875);
  EXPECT_DOUBLE_EQ(p->GetStep(AXIS_X), 4.8 / 999);

  // Resolution 0 gives no Z step: an error of the step, retried from its send step.
  CFedKV7 zero;
  zero.BuildMeasurementSequence();
  zero.m_nStep = 13;
  zero.Feed(DataAnswer(0, std::vector<int>(20, 5)));
  EXPECT_FALSE(zero.FetchData());
  EXPECT_EQ(zero.m_nStep, 12);
  EXPECT_EQ(zero.m_nErrorCount, 1);
  EXPECT_EQ(zero.ReturnProfile(), nullptr);

  // Bytes past the largest answer are no answer: an error, and the buffer goes.
  CFedKV7 chatter;
  chatter.BuildMeasurementSequence();
  chatter.m_nStep = 1;
  chatter.Feed(std::vector<BYTE>(CIIKorvaneKV7::MAX_ANSWER + 1, 'x'));
  chatter.m_nPiece = CIIKorvaneKV7::READ_CHUNK;
  int ticks = 0;
  while (chatter.m_nErrorCount == 0 && ticks < 100) {
    chatter.FetchData();
    ++ticks;
  }
  EXPECT_EQ(chatter.m_nErrorCount, 1);
  EXPECT_EQ(chatter.m_nStep, 0);
  EXPECT_LT(chatter.m_arReceived.size(), static_cast<size_t>(CIIKorvaneKV7::READ_CHUNK));
}

TEST(KV7Driver, StoredLengthAnswer) {
  struct Case {
    std::string body;
    int nDone;  // 1 taken, -1 the step fails
    double dLength;
  };
  for (const Case& c : {Case{"Lt=4.8mm", 1, 4.8}, Case{"lt= 15 mm", 1, 15.0}, Case{"Lt=0", -1, 0}, Case{"Lt=mm", -1, 0}}) {
    CFedKV7 d;
    d.m_arSteps = {&CIIKorvaneKV7::OnStoredLengthAnswer};
    d.m_nStep = 0;
    d.SetTraverseLength(1.0);
    std::vector<BYTE> frame = Bytes(std::string(1, static_cast<char>(ACK)) + c.body);
    frame.push_back(EOT);
    d.Feed(frame);
    // A failed step ends the run (TRUE) without a length.
    EXPECT_TRUE(d.FetchData()) << c.body;
    EXPECT_EQ(d.m_nStep, c.nDone > 0 ? 1 : 0) << c.body;
    if (c.nDone > 0) EXPECT_DOUBLE_EQ(d.GetTraverseLength(), c.dLength) << c.body;
  }
}

TEST_F(KV7Sim, RoughnessMeasurementSendsTheSequenceAndBuildsTheProfile) {
  StartSim({.nPoints = 1500, .nResolution = 20});
  CIIKorvaneKV7 driver;
  driver.SetStylus(CIIKorvaneKV7::STYLUS_ROUGHNESS);
  driver.SetTraverseLength(4.8);
  ASSERT_TRUE(Run(driver));
  const std::vector<std::string> expected = {"K", "T 0", "U 0", "Y 0", "a 192 18", "Q 0", ">", "<", "M", "L"};
  EXPECT_EQ(TakenLines(*m_sim, expected.size()), expected);
  EXPECT_TRUE(Saw(u"Updating system configuration ..."));
  EXPECT_TRUE(Saw(u"Starting measurement..."));
  EXPECT_TRUE(Saw(u"Retrieving points ... (100 %)"));
  EXPECT_TRUE(Saw(u"Moving back to the origin ..."));
  EXPECT_FALSE(driver.IsPortOpen());
  std::unique_ptr<CKXMatrix16> p(driver.ReturnProfile());
  ASSERT_TRUE(p);
  ASSERT_EQ(p->GetNx(), 1500);
  EXPECT_DOUBLE_EQ(p->GetStep(AXIS_X), 4.8 / 1499);
  EXPECT_DOUBLE_EQ(p->GetStep(AXIS_Z), 0.175 / 20);
  EXPECT_EQ(p->GetStepUnit(AXIS_Z), CString(u"um"));
  const std::vector<int16_t> sent = instrument_sims::KV7Samples(1500);
  for (size_t i = 1; i < sent.size(); ++i) ASSERT_EQ(p->GetSamples()[i] - p->GetSamples()[0], sent[i] - sent[0]) << i;

  // "Use Old Memory Command" asks for 'V', read at each run.
  CRegistryHelpers::WriteRegistryInt(HKEY_CURRENT_USER, kSection, u"Use Old Memory Command", 1);
  StartSim({});
  ASSERT_TRUE(Run(driver));
  EXPECT_EQ(m_sim->Received()[3], "V 0");
  CRegistryHelpers::WriteRegistryInt(HKEY_CURRENT_USER, kSection, u"Use Old Memory Command", 0);
}

TEST_F(KV7Sim, ContourRunAsksToLiftTheTracerOnceAndCapsTheTraverse) {
  StartSim({.nNorm = 2, .nPoints = 600, .nResolution = 12});
  CIIKorvaneKV7 driver;
  driver.SetStylus(CIIKorvaneKV7::STYLUS_CONTOUR);
  driver.SetNorm(CIIKorvaneKV7::NORM_ISO12085);
  driver.SetTraverseLength(16.0);
  const size_t logBefore = SpyLogText().size();
  ASSERT_TRUE(Run(driver));
  const std::vector<std::string> expected = {"K", "T 2", "U 0", "Y 0", "a 152 58", "Q 0", "H", "I", "M", "L"};
  EXPECT_EQ(TakenLines(*m_sim, expected.size()), expected);
  const std::string log = SpyLogText().substr(logBefore);
  const std::string lift = "Please lift the contour tracer and then press OK to let the gauge return to the origin.";
  const size_t first = log.find(lift);
  EXPECT_NE(first, std::string::npos);
  EXPECT_EQ(log.find(lift, first + 1), std::string::npos);
  std::unique_ptr<CKXMatrix16> p(driver.ReturnProfile());
  ASSERT_TRUE(p);
  // 15 mm were travelled, not the 16 asked.
  EXPECT_DOUBLE_EQ(p->GetStep(AXIS_X), 15.0 / 599);
  EXPECT_DOUBLE_EQ(p->GetStep(AXIS_Z), 35.0 / 12.0 / 12);
}

TEST_F(KV7Sim, RefusalsAreRetriedUpToTheErrorLimit) {
  // The escape of 'U' is the third (after 'K' and 'T'): refused once, then answered.
  StartSim({.nPoints = 200, .nNakEscape = 3});
  CIIKorvaneKV7 driver;
  const size_t logBefore = SpyLogText().size();
  ASSERT_TRUE(Run(driver));
  std::vector<std::string> got = m_sim->Received();
  EXPECT_EQ(std::count(got.begin(), got.end(), "U 0"), 2);
  EXPECT_NE(SpyLogText().substr(logBefore).find("WARNING: an error occurred when measuring (step 3), will retry up to 5 times"),
            std::string::npos);
  std::unique_ptr<CKXMatrix16> p(driver.ReturnProfile());
  EXPECT_TRUE(p);

  // A stored limit below 5 reads 5: the sixth refusal ends the run without a profile.
  CRegistryHelpers::WriteRegistryInt(HKEY_LOCAL_MACHINE, kSection, u"MaxErrorCount", 2);
  StartSim({.nNakEscape = 3, .nNakCount = 100});
  CIIKorvaneKV7 limited;
  EXPECT_EQ(limited.m_nMaxErrorCount, 5);
  const size_t logAgain = SpyLogText().size();
  ASSERT_TRUE(Run(limited));
  got = m_sim->Received();
  EXPECT_EQ(std::count(got.begin(), got.end(), "U 0"), 6);
  EXPECT_NE(SpyLogText().substr(logAgain).find("ERROR: too many errors occurred when measuring (step 3) !"), std::string::npos);
  EXPECT_EQ(limited.ReturnProfile(), nullptr);
  CRegistryHelpers::WriteRegistryInt(HKEY_LOCAL_MACHINE, kSection, u"MaxErrorCount", 5);
}

TEST_F(KV7Sim, InstrumentFaultsEndWithoutAProfile) {
  struct Case {
    const char* what;
    TKV7Options options;
    bool bFinished;  // by the driver's own end; the others still wait after a while
  };
  const Case cases[] = {
      {"ERROR: bodies to every 'a'", {.eFault = EKV7Fault::ErrorBody, .strFaultAt = "a"}, true},
      {"data cut short", {.eFault = EKV7Fault::Cut, .strFaultAt = "<"}, false},
      {"silent after 'Q'", {.eFault = EKV7Fault::Silence, .strFaultAt = "Q"}, false},
      {"hung up during the data", {.eFault = EKV7Fault::HangUp, .strFaultAt = "<"}, false},
  };
  for (const Case& c : cases) {
    StartSim(c.options);
    CIIKorvaneKV7 driver;
    driver.SetStylus(CIIKorvaneKV7::STYLUS_ROUGHNESS);
    // A run that ends does so on its errors however long a busy machine takes; one that does not is
    // looked at after a while.
    EXPECT_EQ(Run(driver, c.bFinished ? 60000 : 1500), c.bFinished) << c.what;
    EXPECT_EQ(driver.ReturnProfile(), nullptr) << c.what;
    EXPECT_FALSE(driver.IsPortOpen()) << c.what;
  }
  // Garbage before an answer is one error, retried.
  StartSim({.nPoints = 100, .eFault = EKV7Fault::Garbage, .strFaultAt = "T"});
  CIIKorvaneKV7 driver;
  ASSERT_TRUE(Run(driver));
  std::unique_ptr<CKXMatrix16> p(driver.ReturnProfile());
  EXPECT_TRUE(p);
}

TEST_F(KV7Sim, Iso12085DetectionIsKeptForTheDayAndRestoresTheNorm) {
  struct Case {
    const char* what;
    TKV7Options options;  // whether it takes the norm, the norm it starts in, how late it answers
    std::vector<std::string> exchanges;
  };
  // Answers that come late or in pieces, as from a busy instrument or machine, are each taken whole
  // by their own exchange: none is split, or read as the answer to the next question.
  const Case cases[] = {
      {"takes it, in JIS", {.nNorm = 1}, {"K", "3", "3", "T 2", "T 1", "L"}},
      {"in it already", {.nNorm = 2}, {"K", "3", "3", "L"}},
      {"refuses it", {.bIso12085 = false}, {"K", "3", "3", "T 2", "L"}},
      {"takes it, answering late", {.nNorm = 1, .strLateAt = "3T", .nLateAnswerMs = 300}, {"K", "3", "3", "T 2", "T 1", "L"}},
      {"refuses it, answering late", {.bIso12085 = false, .strLateAt = "3T", .nLateAnswerMs = 300}, {"K", "3", "3", "T 2", "L"}},
      {"takes it, answering in pieces", {.nNorm = 1, .nPiece = 2, .nPieceDelayMs = 250}, {"K", "3", "3", "T 2", "T 1", "L"}},
      {"refuses it, answering in pieces", {.bIso12085 = false, .nPiece = 2, .nPieceDelayMs = 250}, {"K", "3", "3", "T 2", "L"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const bool supported = c.options.bIso12085;
    StartSim(c.options);
    CIIKorvaneKV7 driver;
    driver.m_nDetectDelay = 10;
    driver.m_nDetectDrain = 50;
    driver.SetNorm(CIIKorvaneKV7::NORM_ISO12085);
    CRegistryHelpers::WriteRegistryInt(HKEY_CURRENT_USER, kSection, u"Can ISO12085", 7);
    CRegistryHelpers::WriteProfileInt64(kSection, u"Last ISO12085 detection", 0);
    EXPECT_EQ(driver.DetectIso12085Support(TRUE) != FALSE, supported);
    EXPECT_EQ(TakenLines(*m_sim, c.exchanges.size()), c.exchanges);
    EXPECT_EQ(m_sim->CurrentNorm(), c.options.nNorm);
    EXPECT_EQ(driver.GetNorm(), supported ? 2 : 0);
    // Without force, a detection of today is trusted: the instrument is not asked. A failed one
    // leaves the stored date, so it asks again.
    const int escapes = m_sim->Escapes();
    EXPECT_EQ(driver.DetectIso12085Support(FALSE) != FALSE, supported);
    EXPECT_EQ(m_sim->Escapes() == escapes, supported);
  }
  // An old detection is not trusted.
  CRegistryHelpers::WriteProfileInt64(kSection, u"Last ISO12085 detection", 0);
  StartSim({.bIso12085 = true});
  CIIKorvaneKV7 driver;
  driver.m_nDetectDelay = 10;
  driver.m_nDetectDrain = 50;
  EXPECT_TRUE(driver.DetectIso12085Support(FALSE));
  EXPECT_GT(m_sim->Escapes(), 0);
}

TEST_F(KV7Sim, GaugeSignalIsTheMeanOfTheStreamedLevels) {
  StartSim({});
  CIIKorvaneKV7 driver;
  driver.m_nGaugeSettle = 300;
  const int first = driver.ReadGaugeSignal();
  EXPECT_TRUE(driver.m_bGaugeStreaming);
  EXPECT_GT(first, 500);
  EXPECT_LT(first, 3600);
  driver.Disconnect();
  const std::vector<std::string> got = m_sim->Received();
  ASSERT_GE(got.size(), 4u);
  EXPECT_EQ(got[0], "K");
  EXPECT_EQ(got[1], "J");
  EXPECT_EQ(got[got.size() - 2], "J");
  EXPECT_EQ(got.back(), "L");

  CFedKV7 fed;
  struct Case {
    std::string bytes;
    int nLevel;
  };
  for (const Case& c : {Case{"2000\r\n3001\r\n", 2501}, Case{"2048\r\n12", 2048}, Case{"\x06\x04", 0}, Case{"7,9;", 8}}) {
    fed.m_hPort = reinterpret_cast<HANDLE>(1);  // taken as open: no exchange
    fed.Feed(Bytes(c.bytes));
    EXPECT_EQ(fed.ReadGaugeSignal(), c.nLevel) << c.bytes;
    fed.m_hPort = nullptr;
  }
}

TEST(KV7Driver, RegistryValuesOutsideTheirRangesAreNotUsed) {
  const CString roughness = kSection + u"\\Roughness";
  struct Case {
    double ra, pre, sm;
    BOOL bZ, bPre, bLength;
  };
  const Case cases[] = {
      {1.02, 0.3, 1.01, TRUE, TRUE, TRUE},
      {12.0, -1.0, 1.6, FALSE, FALSE, FALSE},
      {0.005, 0.0, 0.49, FALSE, TRUE, FALSE},
      {std::nan(""), std::nan(""), std::nan(""), FALSE, FALSE, FALSE},
  };
  for (const Case& c : cases) {
    CRegistryHelpers::WriteRegistryDouble(HKEY_LOCAL_MACHINE, roughness, u"RaCalibration", c.ra);
    CRegistryHelpers::WriteRegistryDouble(HKEY_LOCAL_MACHINE, roughness, u"AccelerationCalibration", c.pre);
    CRegistryHelpers::WriteRegistryDouble(HKEY_LOCAL_MACHINE, roughness, u"SmCalibartion", c.sm);
    CFedKV7 d;
    d.SetStylus(CIIKorvaneKV7::STYLUS_ROUGHNESS);
    d.ApplyStylus();
    EXPECT_EQ(d.m_bZFactor, c.bZ) << c.ra;
    EXPECT_EQ(d.m_bPreTravel, c.bPre) << c.pre;
    EXPECT_EQ(d.m_bLengthFactor, c.bLength) << c.sm;
    EXPECT_EQ(d.HasZAndLengthCalibration(), c.bZ && c.bLength);
  }
  for (const int stored : {-1, 3, 7}) {
    ShellWriteProfileInt(kSection, u"Norm", stored);
    CFedKV7 d;
    d.LoadSettings();
    EXPECT_EQ(d.GetNorm(), 0) << stored;
  }
  ShellWriteProfileInt(kSection, u"Norm", 1);
  CFedKV7 d;
  d.LoadSettings();
  EXPECT_EQ(d.GetNorm(), 1);
  EXPECT_THROW(d.SetNorm(3), CUserException);
  d.SetNorm(2);
  EXPECT_EQ(d.GetLengths(), (std::vector<double>{1, 2, 4, 8, 16}));
  EXPECT_DOUBLE_EQ(d.GetTraverseLength(), 1.0);
  EXPECT_EQ(d.FindLengthIndex(), 0);
}

namespace {

// A terminal pair whose device side is COM<n>, below a USB device of the product in a device tree of
// the test's own.
struct TBridgePort {
  int master = -1, slave = -1;
  TBridgePort(int n, const std::filesystem::path& tree, const char* product) {
    char name[128];
    EXPECT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    setenv(("QUORLANDS_COM" + std::to_string(n)).c_str(), name, 1);
    const std::string kernelName = std::filesystem::path(name).filename();
    const std::filesystem::path usb = tree / "devices" / ("usb" + std::to_string(n));
    std::filesystem::create_directories(usb / "1-1:1.0");
    std::ofstream(usb / "idVendor") << "10c4\n";
    std::ofstream(usb / "product") << product << "\n";
    std::filesystem::create_directories(tree / "class" / "tty" / kernelName);
    std::filesystem::create_directory_symlink(usb / "1-1:1.0", tree / "class" / "tty" / kernelName / "device");
    m_n = n;
  }
  ~TBridgePort() {
    unsetenv(("QUORLANDS_COM" + std::to_string(m_n)).c_str());
    close(master);
    close(slave);
  }
  int m_n = 0;
};

}  // namespace

TEST(KV7Driver, PortsOfTheBridgeFromTheirFriendlyNames) {
  const std::filesystem::path tree = std::filesystem::temp_directory_path() / ("kv7-tree-" + std::to_string(getpid()));
  std::filesystem::remove_all(tree);
  const CString previous = SetSerialDeviceTreeRoot(CString::FromUtf8(tree.string()));
  // Ports other tests pointed at their simulators are gone: their terminals' names may come back.
  for (int n = 1; n <= 16; ++n) unsetenv(("QUORLANDS_COM" + std::to_string(n)).c_str());
  {
    // No bridge: the first eight.
    std::filesystem::create_directories(tree);
    CIIKorvaneKV7 none;
    EXPECT_EQ(none.m_arrAllowedPorts, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
  }
  {
    TBridgePort bridge(7, tree, "CP2101 USB to UART Bridge Controller");
    TBridgePort afterWords(8, tree, "Silicon CP2101 USB to UART Bridge Controller");
    TBridgePort moreParentheses(9, tree, "CP2101 USB to UART Bridge Controller (x)");
    TBridgePort taken(10, tree, "CP2101 USB to UART Bridge Controller");
    const HANDLE h = OpenCommPort(u"COM10");
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CIIKorvaneKV7 driver;
    EXPECT_EQ(driver.m_arrAllowedPorts, (std::vector<int>{7, 10}));
    CloseCommPort(h);
  }
  SetSerialDeviceTreeRoot(previous);
  std::filesystem::remove_all(tree);
}

// ---- the instrument's memory ----

namespace {

// Steps a download as the dialog's timer does; the percentages seen, or an empty list on failure.
bool RunDownload(CIIKorvaneKV7& driver, std::vector<int>* pPercents = nullptr, int nMs = 8000) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(nMs);
  int more = 1;
  while (more && std::chrono::steady_clock::now() < deadline) {
    int percent = -1;
    if (!driver.StepDownload(percent, more)) return false;
    if (pPercents && (pPercents->empty() || pPercents->back() != percent)) pPercents->push_back(percent);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return more == 0;
}

}  // namespace

TEST_F(KV7Sim, DownloadOfStoredPositionsInTheirOrder) {
  StartSim({.nPoints = 300, .nMemory = 3, .nResolution = 10});
  CIIKorvaneKV7 driver;
  driver.SetStylus(CIIKorvaneKV7::STYLUS_ROUGHNESS);
  ASSERT_TRUE(driver.InitComPort());
  EXPECT_EQ(driver.QueryStoredCount(), 3);
  driver.BuildDownloadSequence({2, 3});
  using K = CIIKorvaneKV7;
  const std::vector<K::StepHandler> perPosition = {&K::SendStoredProfile, &K::OnPointsAnswer, &K::SendStoredLength,
                                                   &K::OnStoredLengthAnswer, &K::AppendDownloaded};
  std::vector<K::StepHandler> steps = {&K::SendStart, &K::OnAnswer};
  for (int i = 0; i < 2; ++i) steps.insert(steps.end(), perPosition.begin(), perPosition.end());
  EXPECT_TRUE(driver.m_arSteps == steps);
  std::vector<int> percents;
  ASSERT_TRUE(RunDownload(driver, &percents)) << testing::PrintToString(m_sim->Received());
  // Whole steps of 12, rising to the end.
  EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
  for (int p : percents) {
    int k = 0;
    while (k < 12 && k * 100 / 12 != p) ++k;
    EXPECT_EQ(k * 100 / 12, p);
  }
  EXPECT_EQ(percents.back(), 100);
  const std::vector<std::string> expected = {"K", "6", "U 0", "X 2", "7", "X 3", "7"};
  EXPECT_EQ(TakenLines(*m_sim, expected.size()), expected);
  std::vector<CKXMatrix16*> taken = {new CKXMatrix16(4, 1)};
  driver.TakeDownloadedProfiles(taken);
  EXPECT_TRUE(driver.m_arDownloaded.empty());
  ASSERT_EQ(taken.size(), 2u);
  for (int i = 0; i < 2; ++i) {
    std::unique_ptr<CKXMatrix16> p(taken[static_cast<size_t>(i)]);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->GetNx(), 300);
    EXPECT_DOUBLE_EQ(p->GetStep(AXIS_X), instrument_sims::KV7StoredLength(i + 2) / 299);
    EXPECT_DOUBLE_EQ(p->GetStep(AXIS_Z), 0.175 / 10);
  }
  // The memory emptied on request.
  EXPECT_TRUE(driver.DeleteStoredProfiles());
  EXPECT_EQ(driver.QueryStoredCount(), 0);
  EXPECT_EQ(m_sim->StoredCount(), 0);
  driver.Disconnect();
}

// On the slowest line the instrument offers, a data answer takes its time: the step's bound holds what
// its count says it carries at the line's speed. The silence bound is scaled down here so that the
// answer outlasts it several times over, as the largest one (65,535 points, 4.6 minutes at 4,800
// baud) outlasts the 50 s one; a measurement and a download of a stored profile alike.
const CSlowLineRow kKV7SlowLine({23}, "KV7Sim.ASlowLineCarriesTheWholeAnswer");
TEST_F(KV7Sim, ASlowLineCarriesTheWholeAnswer) {
  constexpr int kPoints = 400;
  constexpr int kSilenceMs = 800;
  const std::vector<int16_t> sent = instrument_sims::KV7Samples(kPoints);
  CIIKorvaneKV7 probe;
  const int slowest = *std::min_element(probe.m_arrAllowedSpeeds.begin(), probe.m_arrAllowedSpeeds.end());
  // The answer outlasts the silence bound on that line, or the case shows nothing.
  ASSERT_GT(1000LL * (2 * kPoints + 6) * 10 / slowest, 2 * kSilenceMs);
  for (const bool download : {false, true}) {
    SCOPED_TRACE(download ? "download" : "measurement");
    StartSim({.nPoints = kPoints, .nMemory = 1, .nBaud = slowest});
    CIIKorvaneKV7 driver;
    driver.SetStylus(CIIKorvaneKV7::STYLUS_ROUGHNESS);
    driver.m_nComSpeed = slowest;
    driver.m_nDataTimeout = kSilenceMs;
    std::vector<CKXMatrix16*> taken;
    if (download) {
      ASSERT_TRUE(driver.InitComPort());
      ASSERT_EQ(driver.QueryStoredCount(), 1);
      driver.BuildDownloadSequence({1});
      EXPECT_TRUE(RunDownload(driver, nullptr, 30000));
      driver.TakeDownloadedProfiles(taken);
      driver.Disconnect();
    } else {
      EXPECT_TRUE(Run(driver, 30000));
      if (CKXMatrix16* p = driver.ReturnProfile()) taken.push_back(p);
    }
    EXPECT_TRUE(driver.m_strFailure.IsEmpty()) << driver.m_strFailure.ToUtf8();
    ASSERT_EQ(taken.size(), 1u);
    std::unique_ptr<CKXMatrix16> p(taken[0]);
    ASSERT_EQ(p->GetNx(), kPoints);
    for (size_t i = 1; i < sent.size(); ++i) ASSERT_EQ(p->GetSamples()[i] - p->GetSamples()[0], sent[i] - sent[0]) << i;
  }
}

TEST_F(KV7Sim, DownloadFaultsRetriedThenFailed) {
  struct Case {
    const char* what;
    TKV7Options options;
    bool bDone;
    int nLengthAsked;  // times '7' went out
  };
  // Escapes: 'K' of the opening is the first, then '6', 'U', 'X 1' and '7' the fifth.
  const Case cases[] = {
      {"one refusal of '7'", {.nPoints = 100, .nMemory = 1, .nNakEscape = 5}, true, 2},
      {"every '7' refused", {.nPoints = 100, .nMemory = 1, .nNakEscape = 5, .nNakCount = 100}, false, 6},
      {"hung up during the data", {.nPoints = 100, .nMemory = 1, .eFault = EKV7Fault::HangUp, .strFaultAt = "X"}, false, 0},
      {"an error for a position", {.nPoints = 100, .nMemory = 1, .eFault = EKV7Fault::ErrorBody, .strFaultAt = "7"}, false, 6},
      // A count that comes late is the count all the same, and no answer of the download's.
      {"a late count", {.nPoints = 100, .nMemory = 1, .strLateAt = "6", .nLateAnswerMs = 700}, true, 1},
  };
  for (const Case& c : cases) {
    StartSim(c.options);
    CIIKorvaneKV7 driver;
    // A line gone quiet ends the download on the time-out, short here; the other rows end on their
    // answers, however long a busy machine takes.
    if (c.options.eFault == EKV7Fault::HangUp) driver.m_nDataTimeout = 600;
    ASSERT_TRUE(driver.InitComPort()) << c.what;
    EXPECT_EQ(driver.QueryStoredCount(), 1) << c.what;
    driver.BuildDownloadSequence({1});
    EXPECT_EQ(RunDownload(driver, nullptr, 60000), c.bDone) << c.what;
    const std::vector<std::string> got = m_sim->Received();
    EXPECT_EQ(std::count(got.begin(), got.end(), "7"), c.nLengthAsked) << c.what;
    std::vector<CKXMatrix16*> taken;
    driver.TakeDownloadedProfiles(taken);
    EXPECT_EQ(taken.size(), c.bDone ? 1u : 0u) << c.what;
    for (CKXMatrix16* p : taken) delete p;
    driver.Disconnect();
  }
}

TEST(KV7Driver, StoredCountAnswers) {
  struct Case {
    std::string body;
    int nCount;
    bool bEnd = true;  // closed by its EOT
  };
  const Case cases[] = {
      {"3", 3}, {"0", 0}, {" 12 ", 12}, {"9999", 9999}, {"", 0}, {"x", 0},
      // Counts no memory holds would fill the list for ever.
      {"10000", -1}, {"4000000000", -1}, {"00000000001", -1},
      // An answer cut short: its digits may be the start of a larger count.
      {"12", -1, false}, {"", -1, false},
  };
  for (const Case& c : cases) {
    CFedKV7 d;
    d.m_nCharDelay = 0;
    std::vector<BYTE> answer = {ACK};
    answer.insert(answer.end(), c.body.begin(), c.body.end());
    if (c.bEnd) answer.push_back(EOT);
    d.Feed(answer);
    EXPECT_EQ(d.QueryStoredCount(), c.nCount) << c.body << " " << c.bEnd;
  }
  // No acknowledge at all: the question failed.
  CFedKV7 silent;
  EXPECT_EQ(silent.QueryStoredCount(), -1);
}

// ---- calibration ----

TEST(KV7Driver, CalibrationFactorsByTypeStoredAndReloaded) {
  struct Case {
    int nStylus, nType;
    double dExpectedMm, dMeasuredMm;
    bool bStored;
    double dFactor;
  };
  const Case cases[] = {
      {CIIKorvaneKV7::STYLUS_ROUGHNESS, 1, 2.97e-3, 3.00e-3, true, 0.99},
      {CIIKorvaneKV7::STYLUS_ROUGHNESS, 3, 0.101, 0.1, true, 1.01},
      {CIIKorvaneKV7::STYLUS_CONTOUR, 4, 0.0495, 0.05, true, 0.99},
      {CIIKorvaneKV7::STYLUS_CONTOUR, 5, 10.0, 10.05, true, 10.0 / 10.05},
      // No factor from a measured value of 0, nor from a type no tracer offers.
      {CIIKorvaneKV7::STYLUS_ROUGHNESS, 1, 2.97e-3, 0.0, false, 0.0},
      {CIIKorvaneKV7::STYLUS_CONTOUR, 5, 10.0, 0.0, false, 0.0},
      {CIIKorvaneKV7::STYLUS_ROUGHNESS, 2, 1.0, 1.0, false, 0.0},
  };
  const CString machine = kSection;
  for (const Case& c : cases) {
    const CString section = machine + (c.nStylus == 1 ? u"\\Roughness" : u"\\Contour");
    for (const WCHAR* name : {u"RaCalibration", u"SmCalibartion"})
      CRegistryHelpers::WriteRegistryDouble(HKEY_LOCAL_MACHINE, section, name, 1.0);
    CIIKorvaneKV7 driver;
    driver.SetStylus(c.nStylus);
    driver.ApplyStylus();
    double factor = 0.0;
    EXPECT_EQ(driver.ValidateCalibration(c.nType, c.dExpectedMm, c.dMeasuredMm, &factor) != FALSE, c.bStored) << c.nType;
    const bool z = c.nType == 1 || c.nType == 4;
    CIIKorvaneKV7 reloaded;
    reloaded.SetStylus(c.nStylus);
    reloaded.ApplyStylus();
    const double stored = z ? reloaded.m_dZFactor : reloaded.m_dLengthFactor;
    const double other = z ? reloaded.m_dLengthFactor : reloaded.m_dZFactor;
    EXPECT_NEAR(stored, c.bStored ? c.dFactor : 1.0, 1e-12) << c.nType << " " << c.dMeasuredMm;
    EXPECT_DOUBLE_EQ(other, 1.0) << c.nType;
    if (c.bStored) EXPECT_NEAR(factor, c.dFactor, 1e-12);
    // Stored as "0x" and 16 hexadecimal digits under the spelling the store keeps.
    const CString raw = CRegistryHelpers::ReadRegistryString(HKEY_LOCAL_MACHINE, section, z ? u"RaCalibration" : u"SmCalibartion", u"");
    EXPECT_EQ(raw.GetLength(), 18) << c.nType;
    EXPECT_EQ(raw.Left(2), CString(u"0x")) << c.nType;
    EXPECT_TRUE(reloaded.HasZAndLengthCalibration());
  }
}

TEST(KV7Driver, ANewFactorIsAppliedOnceByLaterMeasurements) {
  struct Case {
    int nMode;
    bool bZ, bLength;  // factors applied
  };
  const Case cases[] = {{0, true, true}, {1, false, false}, {4, false, false}, {3, true, false}, {5, true, false}};
  for (const Case& c : cases) {
    CFedKV7 d;
    d.SetStylus(CIIKorvaneKV7::STYLUS_ROUGHNESS);
    d.SetZFactor(0.99);
    d.SetLengthFactor(1.02);
    d.SetTraverseLength(4.0);
    d.SetCalibrationMode(c.nMode);
    d.m_nZResolution = 10;
    d.m_arSamples.assign(100, 5);
    d.BuildMeasurementSequence();
    EXPECT_EQ(d.TraverseMicrometres(), c.bLength ? 4080 : 4000) << c.nMode;
    std::unique_ptr<CKXMatrix16> p(d.ReturnProfile());
    ASSERT_TRUE(p);
    EXPECT_DOUBLE_EQ(p->GetStep(AXIS_Z) * UnitToMillimetreFactor(p->GetStepUnit(AXIS_Z)) * 1000.0,
                     0.175 / 10 * (c.bZ ? 0.99 : 1.0))
        << c.nMode;
  }
}

// A hostile instrument at each step of a measurement: the run ends at the dialog's time limit, the
// closing exchange ends at the latest on the driver's give-up time (it neither waits for an ACK that
// never comes nor reads a line that never stops for ever), and the port is free again. Answers carry no checksum, so
// bytes of a flood that fit the expected answers are taken as they come; a run that stops short makes
// no profile.
TEST_F(KV7Sim, HostileInstrumentsEndTheRunAndReleaseThePort) {
  struct Case {
    const char* what;
    TKV7Options options;
    bool bFlood;
    const char* closing = nullptr;  // how the closing exchange ends on a line that does not flood
  };
  const Case cases[] = {
      {"flood in the data", {.eFault = EKV7Fault::Flood, .strFaultAt = "<"}, true},
      {"flood after 'Q'", {.eFault = EKV7Fault::Flood, .strFaultAt = "Q"}, true},
      {"silence mid-data", {.eFault = EKV7Fault::Cut, .strFaultAt = "<"}, false, "no ACK for command 0x4C within 2000 ms, given up"},
      {"instrument gone at 'Q'", {.eFault = EKV7Fault::HangUp, .strFaultAt = "Q"}, false,
       "the escape of command 0x4C could not be written, given up"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartSim(c.options);
    const std::string path = m_sim->DevicePath();
    const size_t logBefore = SpyLogText().size();
    {
      CIIKorvaneKV7 driver;
      driver.SetStylus(CIIKorvaneKV7::STYLUS_ROUGHNESS);
      const bool finished = Run(driver, 1500);
      // 'L', the end of remote mode, is the closing exchange: no ACK comes on a silent line, and a gone
      // one takes no escape. On a flood its frame goes out on the first bytes, and the exchange ends on the give-up while the
      // line talks, or at an EOT of the flood with what came said to be no frame: never taken as an
      // answer unsaid.
      const std::string log = SpyLogText().substr(logBefore);
      if (c.bFlood) {
        EXPECT_TRUE(log.find("the line still talks 2000 ms after command 0x4C, left") != std::string::npos ||
                    log.find("the answer to command 0x4C is no frame") != std::string::npos)
            << log.substr(log.size() > 4000 ? log.size() - 4000 : 0);
      } else {
        EXPECT_NE(log.find(c.closing), std::string::npos) << log;
      }
      EXPECT_TRUE(c.bFlood || !finished);
      // A flood makes no profile, whether or not the run had come to its end.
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
// the line talks or the step is retried, the error limit, the instrument's refusal code. A flood in
// place of the data answer is never read as points; a gauge stream whose stop went unacknowledged is
// stopped before the run or the run does not start.
TEST_F(KV7Sim, FaultsEndTheRunWithoutAProfileAndSayWhy) {
  // The run a fault meets: a measurement, a calibration run (the same exchange under another mode), or
  // a download of the instrument's first stored profile.
  enum ERun { MEASURE, CALIBRATE, DOWNLOAD };
  struct Case {
    const char* fault;
    const char* where;
    TKV7Options options;
    TFaultEnd end;
    int nStepTimeoutMs;   // short where the time-out is what ends the run
    bool bStreamFirst;    // the gauge levels were streaming when the run was asked for
    ERun eRun = MEASURE;
  };
  const instrument_sims::TFlood letters = {.nFill = 'A'};
  const instrument_sims::TFlood slowLetters = {.nBytesPerSecond = kSlowFloodBytesPerSecond, .nFill = 'A'};
  const Case cases[] = {
      {"flood of 'A'", "<", {.eFault = EKV7Fault::Flood, .strFaultAt = "<", .flood = letters}, {IDS_MEASURE_FAIL_MALFORMED}, 60000, false},
      {"slow flood of 'A'", "<", {.eFault = EKV7Fault::Flood, .strFaultAt = "<", .flood = slowLetters}, {IDS_MEASURE_FAIL_TIMEOUT}, 1500, false},
      {"slow flood of 'A'", ">", {.eFault = EKV7Fault::Flood, .strFaultAt = ">", .flood = slowLetters}, {IDS_MEASURE_FAIL_TIMEOUT}, 1500, false},
      {"cut data", "<", {.eFault = EKV7Fault::Cut, .strFaultAt = "<"}, {IDS_MEASURE_FAIL_TIMEOUT}, 1500, false},
      {"error answer", "a", {.eFault = EKV7Fault::ErrorBody, .strFaultAt = "a"}, {IDS_MEASURE_FAIL_MALFORMED, 7}, 60000, false},
      {"refusals", "every escape from 'U'", {.nNakEscape = 3, .nNakCount = 100, .nNakCode = 7}, {IDS_MEASURE_FAIL_ERROR, 7}, 60000, false},
      {"hang-up", "<", {.eFault = EKV7Fault::HangUp, .strFaultAt = "<"}, {IDS_MEASURE_FAIL_TIMEOUT}, 1500, false},
      // Every ACK while the levels stream comes after the exchange's give-up, the stop's first.
      {"late ACK", "the stream's stop 'J'", {.nStreamingAckDelayMs = 2600}, {IDS_MEASURE_FAIL_STREAMING}, 60000, true},
      {"slow flood of 'A'", "< of a calibration run", {.eFault = EKV7Fault::Flood, .strFaultAt = "<", .flood = slowLetters},
       {IDS_MEASURE_FAIL_TIMEOUT}, 1500, false, CALIBRATE},
      {"error answer", "a of a calibration run", {.eFault = EKV7Fault::ErrorBody, .strFaultAt = "a"}, {IDS_MEASURE_FAIL_MALFORMED, 7}, 60000,
       false, CALIBRATE},
      {"flood of 'A'", "X of a download", {.nMemory = 1, .eFault = EKV7Fault::Flood, .strFaultAt = "X", .flood = letters},
       {IDS_MEASURE_FAIL_MALFORMED}, 60000, false, DOWNLOAD},
      {"slow flood of 'A'", "X of a download", {.nMemory = 1, .eFault = EKV7Fault::Flood, .strFaultAt = "X", .flood = slowLetters},
       {IDS_MEASURE_FAIL_TIMEOUT}, 1500, false, DOWNLOAD},
      {"cut data", "X of a download", {.nMemory = 1, .eFault = EKV7Fault::Cut, .strFaultAt = "X"}, {IDS_MEASURE_FAIL_TIMEOUT}, 1500, false,
       DOWNLOAD},
      {"hang-up", "X of a download", {.nMemory = 1, .eFault = EKV7Fault::HangUp, .strFaultAt = "X"}, {IDS_MEASURE_FAIL_TIMEOUT}, 1500, false,
       DOWNLOAD},
      {"error answer", "7 of a download", {.nMemory = 1, .eFault = EKV7Fault::ErrorBody, .strFaultAt = "7"}, {IDS_MEASURE_FAIL_MALFORMED},
       60000, false, DOWNLOAD},
      // Escapes: 'K' of the opening, '6', 'U', 'X 1', then every '7' from the fifth.
      {"refusals", "every escape from '7' of a download", {.nMemory = 1, .nNakEscape = 5, .nNakCount = 100, .nNakCode = 9},
       {IDS_MEASURE_FAIL_ERROR, 9}, 60000, false, DOWNLOAD},
      {"a stored profile of fewer points than a profile takes", "X of a download", {.nPoints = 5, .nMemory = 1}, {IDS_MEASURE_FAIL_MALFORMED},
       60000, false, DOWNLOAD},
      // The data answer's bound is its time at the speed set, 115,200 baud: a line at 1,200 overruns it.
      {"a line slower than its setting", "<", {.nPoints = 400, .nBaud = 1200}, {IDS_MEASURE_FAIL_TIMEOUT}, 800, false},
      {"a line slower than its setting", "X of a download", {.nPoints = 400, .nMemory = 1, .nBaud = 1200}, {IDS_MEASURE_FAIL_TIMEOUT}, 800,
       false, DOWNLOAD},
  };
  for (const Case& c : cases) {
    StartSim(c.options);
    const std::string path = m_sim->DevicePath();
    CIIKorvaneKV7 driver;
    driver.SetStylus(CIIKorvaneKV7::STYLUS_ROUGHNESS);
    driver.m_nDataTimeout = c.nStepTimeoutMs;
    if (c.bStreamFirst) {
      driver.m_nGaugeSettle = 300;
      driver.ReadGaugeSignal();
      ASSERT_TRUE(driver.m_bGaugeStreaming) << c.fault;
    }
    if (c.eRun == CALIBRATE) driver.SetCalibrationMode(1);
    const size_t logBefore = SpyLogText().size();
    bool finished = false;
    std::vector<CKXMatrix16*> downloaded;
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    if (c.eRun == DOWNLOAD) {
      ASSERT_TRUE(driver.InitComPort()) << c.fault;
      ASSERT_EQ(driver.QueryStoredCount(), 1) << c.fault;
      driver.BuildDownloadSequence({1});
      for (int more = 1; !finished && more && std::chrono::steady_clock::now() < guard;) {
        int percent = 0;
        finished = !driver.StepDownload(percent, more);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      driver.TakeDownloadedProfiles(downloaded);
      driver.Disconnect();
    } else {
      finished = !driver.StartMeasurement();
      while (!finished && std::chrono::steady_clock::now() < guard) {
        finished = driver.FetchData();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      driver.AbortMeasure();
    }
    std::unique_ptr<CKXMatrix16> p(c.eRun == DOWNLOAD ? nullptr : driver.ReturnProfile());
    ExpectFaultEnd(c.fault, c.where, c.end, finished, p != nullptr || !downloaded.empty(), driver.m_strFailure,
                   SpyLogText().substr(logBefore), !driver.IsPortOpen() && (m_sim->HungUp() || PortFree(path)));
    for (CKXMatrix16* d : downloaded) delete d;
    m_sim.reset();
  }
}

// A stop of the gauge stream acknowledged too late is sent again when the port next opens: the run
// then reads the instrument's answers, not its levels, and ends with its profile.
TEST_F(KV7Sim, AStreamStopAcknowledgedLateIsSentAgainBeforeTheRun) {
  StartSim({.nPoints = 300, .nSlowEscape = 3, .nAckDelayMs = 2600});
  CIIKorvaneKV7 driver;
  driver.SetStylus(CIIKorvaneKV7::STYLUS_ROUGHNESS);
  driver.m_nGaugeSettle = 300;
  driver.ReadGaugeSignal();
  ASSERT_TRUE(driver.m_bGaugeStreaming);
  const size_t logBefore = SpyLogText().size();
  driver.Disconnect();
  EXPECT_NE(SpyLogText().substr(logBefore).find("no ACK for command 0x4A within 2000 ms, given up"), std::string::npos);
  // Still streaming, and known to be.
  EXPECT_TRUE(driver.m_bGaugeStreaming);
  EXPECT_TRUE(m_sim->Streaming());
  ASSERT_TRUE(Run(driver, 30000));
  EXPECT_FALSE(driver.m_bGaugeStreaming);
  EXPECT_FALSE(m_sim->Streaming());
  std::unique_ptr<CKXMatrix16> p(driver.ReturnProfile());
  ASSERT_TRUE(p);
  EXPECT_EQ(p->GetNx(), 300);
}

// The stream's stop went unacknowledged, then the instrument was reset (or reconnected): its stream no
// longer runs. The next opening looks before it toggles: a quiet line is a stopped stream, so no
// toggle starts it again, and the run measures as any other.
TEST_F(KV7Sim, AResetInstrumentWhoseStreamStopWentUnacknowledgedIsNotStartedAgain) {
  StartSim({.nPoints = 300, .nSlowEscape = 3, .nAckDelayMs = 2600});
  CIIKorvaneKV7 driver;
  driver.SetStylus(CIIKorvaneKV7::STYLUS_ROUGHNESS);
  driver.m_nGaugeSettle = 300;
  driver.ReadGaugeSignal();
  ASSERT_TRUE(driver.m_bGaugeStreaming);
  driver.Disconnect();
  ASSERT_TRUE(driver.m_bGaugeStreaming);
  m_sim->Reset();
  ASSERT_TRUE(Run(driver, 30000));
  EXPECT_FALSE(driver.m_bGaugeStreaming);
  EXPECT_FALSE(m_sim->Streaming());
  std::unique_ptr<CKXMatrix16> p(driver.ReturnProfile());
  ASSERT_TRUE(p);
  EXPECT_EQ(p->GetNx(), 300);
}

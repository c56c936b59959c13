// The Form ZolyVelk+ and Perthometer S4P drivers: the ZolyVelk+ against its simulator (the file as
// received, the idle-time rules, the previous file kept when a transfer fails, the size bound, a file
// no reader takes); the Perthometer's exchange step by step on bytes handed to it, then whole against
// its simulator with the line's faults.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

#include "FaultTable.h"
#include "HostileLine.h"
#include "IIPerthometerS4P.h"
#include "IIZolyVelkPlus.h"
#include "KXMatrix16.h"
#include "MessageBoxes.h"
#include "PrfFile.h"
#include "PrfS4PSims.h"
#include "ProfileAccess.h"
#include "ScratchFolder.h"
#include "SpyLog.h"
#include "UnitNormalisation.h"
#include "resource.h"

namespace fs = std::filesystem;
using instrument_sims::CS4PSim;
using instrument_sims::CZolyVelkPlusSim;
using instrument_sims::ES4PFault;
using instrument_sims::TS4POptions;
using instrument_sims::TZolyVelkOptions;

namespace {

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// The trace log written since the object was made.
class CLogSince {
 public:
  CLogSince() : m_nStart(ReadAll(GetSpyLogPath().ToUtf8()).size()) {}
  std::string Text() const { return ReadAll(GetSpyLogPath().ToUtf8()).substr(m_nStart); }

 private:
  size_t m_nStart;
};

// A text profile file of the points, as the program writes one.
std::string PrfText(const fs::path& folder, int nPoints) {
  CKXMatrix16 m(nPoints, 1);
  for (int i = 0; i < nPoints; ++i) m.GetSamples()[i] = (i * 37) % 200 - 100;
  m.SetStep(AXIS_X, 0.5);
  m.SetStepUnit(AXIS_X, u"um");
  m.SetLengthUnit(AXIS_X, u"um");
  m.SetStep(AXIS_Z, 1.0);
  m.SetStepUnit(AXIS_Z, u"nm");
  m.SetLengthUnit(AXIS_Z, u"nm");
  m.RecomputeZRange();
  const fs::path file = folder / "source.prf";
  EXPECT_TRUE(SavePrfFile(CString::FromUtf8(file.string()), &m));
  return ReadAll(file);
}

class ZolyVelkPlusLine : public testing::Test {
 protected:
  void SetUp() override {
    ShellWriteProfileString(u"Profilers", u"Directory", (CString::FromUtf8(m_dir.Path().string()) + u"/").GetString());
    ShellWriteProfileString(u"Profilers", u"Filename", u"Profile");
    ShellWriteProfileInt(u"Profilers", u"IncrementMode", 0);
  }
  void StartSim(TZolyVelkOptions options) {
    m_sim = std::make_unique<CZolyVelkPlusSim>(std::move(options));
    ASSERT_TRUE(m_sim->Start());
    setenv("QUORLANDS_COM1", m_sim->DevicePath().c_str(), 1);
  }
  // Polls as the dialog's timer does, each poll once the bytes on their way are there to read (a
  // pseudo-terminal hands them over a little later than they are written), until the transfer ends;
  // the count of polls.
  int PollToEnd(CIIZolyVelkPlus& driver, int nMaxPolls = 100000) {
    for (int polls = 1; polls <= nMaxPolls; ++polls) {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      for (;;) {
        DWORD errors = 0;
        COMSTAT stat{};
        const bool waiting = ClearCommError(driver.m_hPort, &errors, &stat) && stat.cbInQue > 0;
        const bool allIn = m_sim->Sent() && m_sim->BytesSent() <= driver.m_nBytesReceived;
        if (waiting || allIn || std::chrono::steady_clock::now() > deadline) break;
        std::this_thread::sleep_for(std::chrono::microseconds(20));
      }
      if (driver.FetchData()) return polls;
    }
    return -1;
  }
  fs::path Measurement() const { return m_dir / "Profile.prf"; }

  QScratchFolder m_dir{"zolyvelk"};
  std::unique_ptr<CZolyVelkPlusSim> m_sim;
  CUnitNormalisationPause m_keepUnits;
};

}  // namespace

TEST_F(ZolyVelkPlusLine, TheFileIsWrittenAsReceivedAndReadBack) {
  const std::string prf = PrfText(m_dir.Path(), 360);
  // Trailing characters after the file's end are kept as they came.
  const std::string sent = prf + "\r\n\x1a";
  StartSim({.content = Bytes(sent), .nChunk = 700, .nPauseMs = 3});
  CIIZolyVelkPlus driver;
  EXPECT_EQ(driver.GetName(), CString(u"Form ZolyVelk+"));
  EXPECT_EQ(driver.GetSection(), CString(u"Profilers\\Form ZolyVelk+"));
  EXPECT_EQ(driver.GetPictureId(), 554);
  EXPECT_FALSE(driver.CanStartMeasurement());
  EXPECT_FALSE(driver.StartMeasurement());
  ASSERT_TRUE(driver.WaitForMeasure());
  EXPECT_TRUE(driver.IsDataAvailable());
  m_sim->Send();
  PollToEnd(driver);
  EXPECT_TRUE(driver.HasReceivedData());
  // The first empty poll after the data ended it.
  EXPECT_EQ(driver.m_nIdleTime, 500);
  driver.AbortMeasure();
  EXPECT_FALSE(driver.IsDataAvailable());
  EXPECT_EQ(ReadAll(Measurement()), sent);
  EXPECT_FALSE(fs::exists(CIIZolyVelkPlus::ReceivingPath(CString::FromUtf8(Measurement().string())).ToUtf8()));
  std::unique_ptr<CKXMatrix16> profile(driver.ReturnProfile());
  ASSERT_TRUE(profile);
  // As many points as the file holds: no point more, none less.
  EXPECT_EQ(profile->GetNx(), 360);
  EXPECT_EQ(profile->GetNy(), 1);
}

// The line runs at 19,200 baud only, and a transfer ends on the first poll that finds the line silent
// after its data, never at a fixed time: a file that takes many of the dialog's polls at the line's
// pace comes whole, each poll at the dialog's period.
const CSlowLineRow kZolyVelkPlusSlowLine({13}, "ZolyVelkPlusLine.AFileAtTheLinesPaceComesWhole");
TEST_F(ZolyVelkPlusLine, AFileAtTheLinesPaceComesWhole) {
  constexpr int kPollMs = 500;
  // 19,200 baud, 8N1: 1,920 bytes a second, 96 every 50 ms.
  constexpr size_t kChunk = 96;
  constexpr int kPauseMs = 50;
  const std::string prf = PrfText(m_dir.Path(), 1500);
  ASSERT_GT(prf.size() / kChunk * kPauseMs, 4u * kPollMs);
  StartSim({.content = Bytes(prf), .nChunk = kChunk, .nPauseMs = kPauseMs});
  CIIZolyVelkPlus driver;
  ASSERT_TRUE(driver.WaitForMeasure());
  m_sim->Send();
  bool ended = false;
  for (const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(60);
       !ended && std::chrono::steady_clock::now() < guard;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
    // A loaded machine may hold the simulator back past a poll: each poll comes once the line's next
    // bytes are there, or all of them went out.
    for (const auto wait = std::chrono::steady_clock::now() + std::chrono::seconds(5);
         !LineHasInput(m_sim->DevicePath()) && !(m_sim->Sent() && m_sim->BytesSent() <= driver.m_nBytesReceived) &&
         std::chrono::steady_clock::now() < wait;)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ended = driver.FetchData();
  }
  ASSERT_TRUE(ended);
  driver.AbortMeasure();
  EXPECT_EQ(ReadAll(Measurement()), prf);
  std::unique_ptr<CKXMatrix16> profile(driver.ReturnProfile());
  ASSERT_TRUE(profile);
  EXPECT_EQ(profile->GetNx(), 1500);
}

TEST_F(ZolyVelkPlusLine, IdleTimeBeforeTheFirstBytes) {
  // 360 empty polls reach 180000 ms; the next poll's bytes still count, an empty one is the time-out.
  for (const bool bytesAtNextPoll : {true, false}) {
    StartSim({.content = Bytes("1 2\r\n")});
    CIIZolyVelkPlus driver;
    ASSERT_TRUE(driver.WaitForMeasure());
    for (int i = 0; i < 360; ++i) ASSERT_FALSE(driver.FetchData()) << i;
    EXPECT_EQ(driver.m_nIdleTime, 180000);
    CLogSince log;
    if (bytesAtNextPoll) {
      m_sim->Send();
      // Only a fault reaches the limit.
      const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (!(m_sim->Sent() && LineHasInput(m_sim->DevicePath())) && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(driver.FetchData() != FALSE, !bytesAtNextPoll);
    EXPECT_EQ(driver.HasReceivedData() != FALSE, bytesAtNextPoll);
    if (!bytesAtNextPoll) {
      EXPECT_NE(log.Text().find("ZolyVelk+ (FetchData) : end of measure (timeout)"), std::string::npos);
    }
    driver.AbortMeasure();
  }
}

TEST_F(ZolyVelkPlusLine, AFailedTransferLeavesThePreviousProfile) {
  struct Case {
    const char* what;
    int nEmptyPolls;  // before the dialog aborts
    bool bEndless;
    int nMaxTransferMs;  // the transfer's time bound, counted in polls of 500 ms
    const char16_t* failure;
  };
  const Case cases[] = {
      {"nothing within three minutes", 361, false, 15 * 60 * 1000, u""},
      {"aborted before any byte", 0, false, 15 * 60 * 1000, u""},
      // A fast line meets the bytes' bound first, a slow one the time's.
      {"a line that keeps sending past 64 MiB", 0, true, 1 << 30, u"Malformed answer from the instrument at step 1!"},
      {"a line that keeps sending past the time bound", 0, true, 5000, u"Time-out reached with "},
  };
  const std::string previous = PrfText(m_dir.Path(), 50);
  for (const Case& c : cases) {
    std::ofstream(Measurement(), std::ios::binary) << previous;
    std::string filler(4096, '7');
    for (size_t i = 0; i < filler.size(); i += 8) filler[i] = '\n';
    StartSim({.content = Bytes(filler), .nChunk = 1024, .bEndless = c.bEndless});
    CIIZolyVelkPlus driver;
    EXPECT_EQ(driver.m_nMaxTransferBytes, 64ull << 20);
    EXPECT_EQ(driver.m_nMaxTransferMs, 15 * 60 * 1000);
    driver.m_nMaxTransferMs = c.nMaxTransferMs;
    ASSERT_TRUE(driver.WaitForMeasure());
    BOOL ended = FALSE;
    for (int i = 0; i < c.nEmptyPolls; ++i) ended = driver.FetchData();
    EXPECT_EQ(ended != FALSE, c.nEmptyPolls > 360) << c.what;
    if (c.bEndless) {
      m_sim->Send();
      const int polls = PollToEnd(driver);
      EXPECT_GT(polls, 0) << c.what;
      if (c.nMaxTransferMs == 5000) {
        // Ten polls of 500 ms after the first byte, however many bytes they brought.
        EXPECT_LE(polls, 12) << c.what;
        EXPECT_EQ(driver.m_strFailure, FormatStringById(IDS_MEASURE_FAIL_TIMEOUT, static_cast<int>(driver.m_nBytesReceived))) << c.what;
      } else {
        EXPECT_GT(driver.m_nBytesReceived, 64ull << 20) << c.what;
        EXPECT_LE(driver.m_nBytesReceived, (64ull << 20) + 3000) << c.what;
      }
    }
    EXPECT_EQ(driver.m_strFailure.Left(CString(c.failure).GetLength()), CString(c.failure)) << c.what;
    driver.AbortMeasure();
    m_sim->Stop();
    EXPECT_EQ(ReadAll(Measurement()), previous) << c.what;
    EXPECT_FALSE(fs::exists(CIIZolyVelkPlus::ReceivingPath(CString::FromUtf8(Measurement().string())).ToUtf8())) << c.what;
    std::unique_ptr<CKXMatrix16> profile(driver.ReturnProfile());
    EXPECT_FALSE(profile) << c.what;
  }
}

// A good transfer, then each fault with the same driver: the good file is not offered as the faulty
// measurement's profile, and the trace says what went wrong.
TEST_F(ZolyVelkPlusLine, FaultAfterAGoodTransferLeavesNoProfile) {
  struct Case {
    const char* what;
    std::string content;
    int nEmptyPolls;  // before any byte is sent
    bool bSend, bEndless;
    const char* log;
  };
  std::string filler(4096, '7');
  for (size_t i = 0; i < filler.size(); i += 8) filler[i] = '\n';
  const Case cases[] = {
      {"nothing within three minutes", "1 2\r\n", 361, false, false, "end of measure (timeout)"},
      {"a line that keeps sending past 64 MiB", filler, 0, true, true, "transfer abandoned"},
      {"a file no reader takes", "1 2\r\nnot a profile at all\r\n", 0, true, false, "=> PB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CIIZolyVelkPlus driver;
    StartSim({.content = Bytes(PrfText(m_dir.Path(), 200)), .nChunk = 700, .nPauseMs = 3});
    ASSERT_TRUE(driver.WaitForMeasure());
    m_sim->Send();
    PollToEnd(driver);
    driver.AbortMeasure();
    std::unique_ptr<CKXMatrix16> good(driver.ReturnProfile());
    ASSERT_TRUE(good);
    EXPECT_EQ(good->GetNx(), 200);
    m_sim->Stop();
    StartSim({.content = Bytes(c.content), .nChunk = 1024, .bEndless = c.bEndless});
    CLogSince log;
    ASSERT_TRUE(driver.WaitForMeasure());
    for (int i = 0; i < c.nEmptyPolls; ++i) driver.FetchData();
    if (c.bSend) {
      m_sim->Send();
      EXPECT_GT(PollToEnd(driver), 0);
    }
    driver.AbortMeasure();
    m_sim->Stop();
    EXPECT_FALSE(std::unique_ptr<CKXMatrix16>(driver.ReturnProfile()));
    EXPECT_NE(log.Text().find(c.log), std::string::npos) << log.Text();
  }
}

// The instrument goes away halfway through the file: the transfer ends at the pause after the last
// bytes as any transfer does, the port is free again, and no point is made of bytes that never came.
TEST_F(ZolyVelkPlusLine, AnInstrumentGoneMidFileEndsTheTransferAndFreesThePort) {
  const std::string prf = PrfText(m_dir.Path(), 360);
  StartSim({.content = Bytes(prf), .nChunk = 700, .bHangUp = true});
  const std::string path = m_sim->DevicePath();
  CIIZolyVelkPlus driver;
  ASSERT_TRUE(driver.WaitForMeasure());
  m_sim->Send();
  while (m_sim->BytesSent() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  int polls = 0;
  while (!driver.FetchData() && polls < 100) {
    ++polls;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_LT(polls, 100);
  EXPECT_TRUE(driver.HasReceivedData());
  driver.AbortMeasure();
  EXPECT_EQ(driver.m_hPort, nullptr);
  EXPECT_TRUE(PortFree(path));
  std::unique_ptr<CKXMatrix16> profile(driver.ReturnProfile());
  if (profile) {
    EXPECT_LT(profile->GetNx(), 360);
  }
}

// A transfer that stopped short of its file's last record is no measurement, however many of the
// announced points it brought: no profile (never one shifted by header lines read as heights), the
// reason said, the port free.
TEST_F(ZolyVelkPlusLine, ATransferCutShortOfItsLastRecordGivesNoProfileAndSaysWhy) {
  const std::string prf = PrfText(m_dir.Path(), 4000);
  std::string threeLinesShort = prf;
  for (int i = 0; i < 3; ++i) threeLinesShort.erase(threeLinesShort.find_last_of('\n', threeLinesShort.size() - 2) + 1);
  struct Case {
    const char* fault;
    std::string content;
  };
  const Case cases[] = {{"a transfer three lines short", threeLinesShort},
                        {"a file without its last 20 bytes", prf.substr(0, prf.size() - 20)}};
  for (const Case& c : cases) {
    StartSim({.content = Bytes(c.content), .nChunk = 700, .nPauseMs = 3});
    const std::string path = m_sim->DevicePath();
    CIIZolyVelkPlus driver;
    ASSERT_TRUE(driver.WaitForMeasure());
    const size_t logBefore = SpyLogText().size();
    m_sim->Send();
    const bool finished = PollToEnd(driver) > 0;
    driver.AbortMeasure();
    std::unique_ptr<CKXMatrix16> profile(driver.ReturnProfile());
    ExpectFaultEnd(c.fault, "the end of the file", {IDS_MEASURE_FAIL_MALFORMED, 1}, finished, profile != nullptr,
                   driver.m_strFailure, SpyLogText().substr(logBefore), PortFree(path));
    m_sim->Stop();
  }
}

TEST_F(ZolyVelkPlusLine, AFileNoReaderTakesGivesNoProfile) {
  StartSim({.content = Bytes("1 2\r\nnot a profile at all\r\n")});
  CIIZolyVelkPlus driver;
  ASSERT_TRUE(driver.WaitForMeasure());
  m_sim->Send();
  PollToEnd(driver);
  driver.AbortMeasure();
  CLogSince log;
  std::unique_ptr<CKXMatrix16> profile(driver.ReturnProfile());
  EXPECT_FALSE(profile);
  EXPECT_NE(log.Text().find("=> PB"), std::string::npos);
}

TEST_F(ZolyVelkPlusLine, NoPortNoWait) {
  setenv("QUORLANDS_COM9", "/nonexistent/tty", 1);
  CIIZolyVelkPlus driver;
  driver.m_nComPort = 8;
  CLogSince log;
  EXPECT_FALSE(driver.WaitForMeasure());
  EXPECT_EQ(driver.m_hPort, nullptr);
  EXPECT_NE(log.Text().find("ERROR: CIIZolyVelkPlus, unable to open COM port 9."), std::string::npos);
  EXPECT_FALSE(driver.IsDataAvailable());
}

// ---- Perthometer S4P ----

namespace {

std::vector<uint8_t> Text(const std::string& text) { return instrument_sims::S4PTextFrame(text); }
std::vector<uint8_t> Block(std::vector<int16_t> values, int delta = 0) { return instrument_sims::S4PDataBlock(values, delta); }
std::vector<uint8_t> operator+(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace

TEST(PerthometerExchange, StepsOnReceivedBytes) {
  struct Case {
    const char* what;
    int nPhase;
    int nExpected;  // samples the last header announced
    std::vector<std::vector<uint8_t>> arrivals;  // one poll after each
    int nPhaseAfter;
    const char* log;  // a line the steps logged, or ""
    const char* notLogged;
  };
  const std::vector<uint8_t> garbage = {0x11, 0x7B, 0x0D, 0x22, 0x7D, 0x0D, 0x0A};
  const Case cases[] = {
      {"acknowledgement in two parts", 1, 0, {{0x7B, 0x0D, 0x0A}, {0x7D, 0x0D, 0x0A}}, 2, "", ""},
      {"acknowledgement, first part only", 1, 0, {{0x7B, 0x0D, 0x0A}}, 1, "", ""},
      {"LT in mm", 3, 0, {Text("LT          5.600 mm")}, 4, "", ""},
      {"LT of 0", 3, 0, {Text("LT          0.000 mm")}, 3, "not accepted", ""},
      {"LT negative", 3, 0, {Text("LT          -1.00 mm")}, 3, "not accepted", ""},
      {"LT not a number", 3, 0, {Text("LT          nan   mm")}, 3, "not accepted", ""},
      {"PT where LT is due", 3, 0, {Text("PT          2.000 um")}, 3, "not accepted", ""},
      {"PT", 5, 0, {Text("PT          2.000 um")}, 6, "", ""},
      {"header P range 1", 8, 0, {Text("PR  21 4000 123")}, 9, "Receiving profile type : P", ""},
      {"header range 3 refused", 8, 0, {Text("PR  23 4000 123")}, 8, "Receiving profile type : P", ""},
      {"header kind 5 refused", 8, 0, {Text("PR  51 4000 123")}, 8, "not accepted", "Receiving profile type"},
      {"header without PR", 8, 0, {Text("XX  21 4000 123")}, 8, "not accepted", ""},
      {"header with two numbers", 8, 0, {Text("PR  21 4000")}, 8, "not accepted", ""},
      {"header with its tail cut", 8, 0, {{0x7B, 0x0D, 0x0A, 'P', 'R'}}, 8, "", ""},
      {"garbage before a header", 8, 0, {garbage + Text("PR  11 10 0")}, 9, "bytes skipped before a frame", ""},
      {"garbage, then a header", 8, 0, {garbage, Text("PR  41 10 0")}, 9, "Receiving profile type : R", ""},
      {"a bad header, then a good one", 8, 0, {Text("PR  99 1 1") + Text("PR  06 20 0"), {}}, 9, "Receiving profile type : D", ""},
      {"block 1 2 3 with checksum 9", 9, 6, {Block({1, 2, 3})}, 8, "", "Invalid block checksum"},
      {"block 1 2 3 with checksum 8", 9, 6, {Block({1, 2, 3}, -1)}, 8, "Invalid block checksum", ""},
      {"block completing the count", 9, 3, {Block({1, 2, 3})}, 10, "", ""},
      {"block past the header's count", 9, 2, {Block({1, 2, 3})}, 10, "past the header's count", ""},
      {"block announcing 65535 values", 9, 70000, {{0x7B, 0x0D, 0x0A, 0xFF, 0xFF, 0, 0}}, 9, "", ""},
  };
  for (const Case& c : cases) {
    CIIPerthometerS4P driver;
    driver.m_nPhase = c.nPhase;
    driver.m_nExpectedSamples = c.nExpected;
    CLogSince log;
    for (const std::vector<uint8_t>& bytes : c.arrivals) {
      driver.m_Received.insert(driver.m_Received.end(), bytes.begin(), bytes.end());
      driver.FetchData();
    }
    EXPECT_EQ(driver.m_nPhase, c.nPhaseAfter) << c.what;
    if (*c.log) {
      EXPECT_NE(log.Text().find(c.log), std::string::npos) << c.what << "\n" << log.Text();
    }
    if (*c.notLogged) {
      EXPECT_EQ(log.Text().find(c.notLogged), std::string::npos) << c.what;
    }
  }
}

TEST(PerthometerExchange, SplitBlockArrivesWhole) {
  // The 2N + 10 bytes of a block may come over several polls.
  CIIPerthometerS4P driver;
  driver.m_nPhase = 9;
  driver.m_nExpectedSamples = 3;
  const std::vector<uint8_t> block = Block({-1, 300, 7});
  for (size_t at = 0; at < block.size(); at += 4) {
    driver.m_Received.insert(driver.m_Received.end(), block.begin() + static_cast<long>(at),
                             block.begin() + static_cast<long>(std::min(block.size(), at + 4)));
    EXPECT_EQ(driver.FetchData() != FALSE, at + 4 >= block.size()) << at;
  }
  EXPECT_EQ(driver.m_Samples, (std::vector<int16_t>{-1, 300, 7}));
  EXPECT_TRUE(driver.m_Received.empty() || driver.Unread() == 0);
}

TEST(PerthometerExchange, HeaderValuesAndProfile) {
  CIIPerthometerS4P driver;
  driver.m_nPhase = 8;
  driver.m_Received = Text("PR  21 4000 123");
  driver.FetchData();
  EXPECT_DOUBLE_EQ(driver.m_dZFactor, 0.025);
  EXPECT_EQ(driver.m_nExpectedSamples, 4000);
  EXPECT_EQ(driver.m_nProfileChecksum, 123);
  for (const auto& [text, factor] : {std::pair{"PR  12 8 0", 0.25}, {"PR  35 8 0", 0.25}, {"PR  46 8 0", 2.5}}) {
    CIIPerthometerS4P d;
    d.m_nPhase = 8;
    d.m_Received = Text(text);
    d.FetchData();
    EXPECT_DOUBLE_EQ(d.m_dZFactor, factor) << text;
  }
}

TEST(PerthometerExchange, ProfileFromTheSamples) {
  CUnitNormalisationPause keepUnits;
  struct Case {
    const char* what;
    std::vector<int16_t> samples;
    int nExpected, nChecksum;
    bool bProfile;
  };
  // Eight values whose 16-bit sum is 0x9C40: the header carries it as -25536.
  const std::vector<int16_t> sum9C40 = {20000, 20000, 0, 0, 0, 0, 0, 0};
  const Case cases[] = {
      {"checksum as a signed 16-bit number", sum9C40, 8, -25536, true},
      {"checksum as an unsigned number", sum9C40, 8, 40000, false},
      {"7 samples", {1, 2, 3, 4, 5, 6, 7}, 7, 28, false},
      {"count differing from the header", {1, 2, 3, 4, 5, 6, 7, 8}, 9, 36, false},
      {"8 samples", {1, 2, 3, 4, 5, 6, 7, 8}, 8, 36, true},
  };
  for (const Case& c : cases) {
    CIIPerthometerS4P driver;
    driver.m_Samples = c.samples;
    driver.m_nExpectedSamples = c.nExpected;
    driver.m_nProfileChecksum = c.nChecksum;
    driver.m_dTraverseLength = 1.4;
    driver.m_dZFactor = 0.25;
    CLogSince log;
    std::unique_ptr<CKXMatrix16> p(driver.ReturnProfile());
    ASSERT_EQ(p != nullptr, c.bProfile) << c.what;
    if (!p) continue;
    EXPECT_EQ(p->GetNx(), static_cast<int>(c.samples.size())) << c.what;
    EXPECT_DOUBLE_EQ(p->GetStep(AXIS_X), 1.4 / (c.samples.size() - 1)) << c.what;
    EXPECT_EQ(p->GetStepUnit(AXIS_X), CString(u"mm"));
    EXPECT_DOUBLE_EQ(p->GetStep(AXIS_Z), 0.25 / 16384) << c.what;
    for (size_t i = 1; i < c.samples.size(); ++i)
      EXPECT_EQ(p->GetSamples()[i] - p->GetSamples()[0], c.samples[i] - c.samples[0]) << c.what << i;
  }
  CIIPerthometerS4P wrong;
  wrong.m_Samples = sum9C40;
  wrong.m_nExpectedSamples = 8;
  wrong.m_nProfileChecksum = 40000;
  CLogSince log;
  std::unique_ptr<CKXMatrix16> none(wrong.ReturnProfile());
  EXPECT_NE(log.Text().find("Invalid profile checksum"), std::string::npos);
}

TEST(PerthometerExchange, TooMuchUnreadEndsWithoutProfile) {
  CIIPerthometerS4P driver;
  driver.m_nPhase = 2;
  driver.m_Received.assign((4u << 20) + 1, 0x55);
  EXPECT_TRUE(driver.FetchData());
  EXPECT_TRUE(driver.m_bFailed);
  std::unique_ptr<CKXMatrix16> p(driver.ReturnProfile());
  EXPECT_FALSE(p);
}

TEST(PerthometerExchange, GarbageSkippedStepByStepEndsWithoutProfileAtTheSameBound) {
  // Each step drops what it skips, so the unread part alone never grows: the skipped bytes count.
  CIIPerthometerS4P driver;
  driver.m_nPhase = 8;
  CLogSince log;
  int steps = 0;
  for (; steps < 5 && !driver.m_bFailed; ++steps) {
    driver.m_Received.insert(driver.m_Received.end(), 3u << 20, 0x55);
    EXPECT_EQ(driver.FetchData() != FALSE, steps > 0) << steps;
  }
  EXPECT_EQ(steps, 2);
  EXPECT_TRUE(driver.m_bFailed);
  EXPECT_NE(log.Text().find("too much data without a frame: no profile"), std::string::npos);
  // A frame taken starts the count afresh.
  CIIPerthometerS4P taken;
  taken.m_nPhase = 1;
  taken.m_Received.assign(3u << 20, 0x55);
  for (BYTE b : {0x7B, 0x0D, 0x0A, 0x7D, 0x0D, 0x0A}) taken.m_Received.push_back(b);
  EXPECT_FALSE(taken.FetchData());
  EXPECT_EQ(taken.m_nPhase, 2);
  taken.m_nPhase = 8;
  taken.m_Received.insert(taken.m_Received.end(), 3u << 20, 0x55);
  EXPECT_FALSE(taken.FetchData());
  EXPECT_FALSE(taken.m_bFailed);
}

namespace {

class PerthometerLine : public testing::Test {
 protected:
  void StartSim(TS4POptions options) {
    m_sim = std::make_unique<CS4PSim>(std::move(options));
    ASSERT_TRUE(m_sim->Start());
    setenv("QUORLANDS_COM2", m_sim->DevicePath().c_str(), 1);
  }
  // Polls as the dialog does until the exchange ends or the time is up; whether it ended.
  bool Run(CIIPerthometerS4P& driver, int nMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(nMs);
    while (std::chrono::steady_clock::now() < deadline) {
      if (driver.IsDataAvailable() && driver.FetchData()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  std::unique_ptr<CS4PSim> m_sim;
  CUnitNormalisationPause m_keepUnits;
};

}  // namespace

TEST_F(PerthometerLine, TheWholeExchange) {
  StartSim({.nPoints = 1200, .nBlock = 500, .strLt = "5.600"});
  CIIPerthometerS4P driver;
  EXPECT_EQ(driver.GetSection(), CString(u"Profilers\\Phertometer S4P"));
  EXPECT_EQ(driver.GetPictureId(), 646);
  EXPECT_FALSE(driver.WaitForMeasure());
  driver.m_nComPort = 1;
  ASSERT_TRUE(driver.StartMeasurement());
  ASSERT_TRUE(Run(driver, 5000));
  EXPECT_DOUBLE_EQ(driver.m_dTraverseLength, 5.6);
  EXPECT_TRUE(driver.HasReceivedData());
  driver.AbortMeasure();
  EXPECT_EQ(driver.m_hPort, nullptr);
  const std::string expected = std::string("\x03") + "EXT 7\r" + "EXT LT\r" + "EXT PT\r" + "EXT PR 2 0\r" + "EXT PR 1\r" + "\x03";
  // The simulator reads what the driver wrote on a thread of its own. Only a fault reaches the limit.
  std::vector<uint8_t> wrote = m_sim->Received();
  for (const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
       wrote.size() < expected.size() && std::chrono::steady_clock::now() < limit; wrote = m_sim->Received())
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_EQ(std::string(wrote.begin(), wrote.end()), expected);
  std::unique_ptr<CKXMatrix16> p(driver.ReturnProfile());
  ASSERT_TRUE(p);
  ASSERT_EQ(p->GetNx(), 1200);
  EXPECT_DOUBLE_EQ(p->GetStep(AXIS_X), 5.6 / 1199);
  const std::vector<int16_t> values = instrument_sims::S4PSamples(1200);
  for (size_t i = 0; i < values.size(); ++i) ASSERT_EQ(p->GetSamples()[i] - p->GetSamples()[0], values[i] - values[0]) << i;
}

// On the slowest line the instrument offers one block takes its time: the step's bound holds what the
// block carries at the line's speed. The silence bound is scaled down here so that the block outlasts
// it several times over, as a block of 4,000 values at 1,200 baud (67 s) outlasts the 50 s one.
const CSlowLineRow kS4PSlowLine({20}, "PerthometerLine.ASlowLineCarriesTheWholeBlock");
TEST_F(PerthometerLine, ASlowLineCarriesTheWholeBlock) {
  const int kSlow = *std::min_element(std::begin(CIIPerthometerS4P::kSpeeds), std::end(CIIPerthometerS4P::kSpeeds));
  constexpr int kValues = 100;
  constexpr int kSilenceMs = 800;
  ASSERT_GT(1000 * (2 * kValues + 10) * 10 / kSlow, 4 * kSilenceMs);
  StartSim({.nPoints = kValues, .nBlock = kValues, .nBaud = kSlow});
  CIIPerthometerS4P driver;
  driver.m_nComPort = 1;
  driver.m_nComSpeed = kSlow;
  driver.m_nStepTimeoutMs = kSilenceMs;
  ASSERT_TRUE(driver.StartMeasurement());
  ASSERT_TRUE(Run(driver, 60000));
  EXPECT_TRUE(driver.m_strFailure.IsEmpty()) << driver.m_strFailure.ToUtf8();
  driver.AbortMeasure();
  std::unique_ptr<CKXMatrix16> p(driver.ReturnProfile());
  ASSERT_TRUE(p);
  ASSERT_EQ(p->GetNx(), kValues);
  const std::vector<int16_t> values = instrument_sims::S4PSamples(kValues);
  for (size_t i = 0; i < values.size(); ++i) ASSERT_EQ(p->GetSamples()[i] - p->GetSamples()[0], values[i] - values[0]) << i;
}

TEST_F(PerthometerLine, FaultsOfTheLine) {
  struct Case {
    const char* what;
    TS4POptions options;
    bool bEnds;
    int nPhase;  // where the exchange is when it ends or the time is up
    bool bProfile;
  };
  const Case cases[] = {
      {"replies in small pieces", {.nPoints = 300, .nBlock = 120, .nPiece = 7, .nPieceDelayMs = 2}, true, 10, true},
      {"garbage between frames", {.nPoints = 300, .nBlock = 100, .eFault = ES4PFault::Garbage}, true, 10, true},
      {"wrong block checksums", {.nPoints = 200, .eFault = ES4PFault::BlockChecksum}, true, 10, true},
      {"wrong profile checksum", {.nPoints = 200, .eFault = ES4PFault::ProfileChecksum}, true, 10, false},
      {"overlong last block", {.nPoints = 200, .nBlock = 80, .eFault = ES4PFault::Overlong}, true, 10, false},
      {"traverse length 0", {.eFault = ES4PFault::LtZero}, false, 3, false},
      {"no profile sent", {.eFault = ES4PFault::Silence}, false, 8, false},
      {"hang-up mid-block", {.nPoints = 400, .nBlock = 400, .eFault = ES4PFault::HangUp}, false, 9, false},
  };
  for (const Case& c : cases) {
    StartSim(c.options);
    CIIPerthometerS4P driver;
    driver.m_nComPort = 1;
    ASSERT_TRUE(driver.StartMeasurement()) << c.what;
    EXPECT_EQ(Run(driver, c.bEnds ? 8000 : 700), c.bEnds) << c.what;
    EXPECT_EQ(driver.m_nPhase, c.nPhase) << c.what;
    driver.AbortMeasure();
    std::unique_ptr<CKXMatrix16> p(driver.ReturnProfile());
    EXPECT_EQ(p != nullptr, c.bProfile) << c.what;
    if (p) {
      EXPECT_EQ(p->GetNx(), c.options.nPoints) << c.what;
    }
    m_sim->Stop();
  }
}

// A hostile instrument, and what ended the exchange: a flood the driver's bound of bytes without a frame,
// while the line still talks; a block past its count the refusal; a wrong profile checksum the profile's
// refusal once the exchange is through; an instrument gone mid-block or one that sends no profile leaves
// the driver waiting, asking nothing more, for the dialog's time limit to end. No profile is made of any,
// and the port is free again.
TEST_F(PerthometerLine, HostileInstrumentsEndTheExchangeAndReleaseThePort) {
  struct Case {
    const char* what;
    TS4POptions options;
    const char* ended;         // logged when the driver ended the exchange, or when it refused the profile
    int nWaitingPhase = -1;    // where it waits when it does not end the exchange
  };
  const Case cases[] = {
      {"flood after the first header", {.nPoints = 400, .eFault = ES4PFault::Flood}, "ERROR: CIIPerthometerS4P, too much data without a frame: no profile"},
      {"instrument gone mid-block", {.nPoints = 400, .nBlock = 400, .eFault = ES4PFault::HangUp}, nullptr, 9},
      {"block past its count", {.nPoints = 200, .nBlock = 80, .eFault = ES4PFault::Overlong},
       "ERROR: CIIPerthometerS4P, a data block takes the samples past the header's count: no profile"},
      {"wrong profile checksum", {.nPoints = 200, .eFault = ES4PFault::ProfileChecksum}, "Invalid profile checksum"},
      {"no profile sent", {.eFault = ES4PFault::Silence}, nullptr, 8},
  };
  const std::string lastRequest = "EXT PR 1\r";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartSim(c.options);
    const std::string path = m_sim->DevicePath();
    CLogSince log;
    const bool bGone = c.options.eFault == ES4PFault::HangUp;
    {
      CIIPerthometerS4P driver;
      driver.m_nComPort = 1;
      ASSERT_TRUE(driver.StartMeasurement());
      // Steps until the driver ends the exchange, or, once the fault has been dealt, a few steps more
      // (each one back, the driver still waiting). The limit only keeps a driver that never ends from
      // hanging the tests.
      bool finished = false;
      int stepsAfterFault = 0;
      for (const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(120);
           !finished && stepsAfterFault < 20 && std::chrono::steady_clock::now() < guard;) {
        finished = driver.IsDataAvailable() && driver.FetchData();
        const std::vector<uint8_t> wrote = m_sim->Received();
        const bool asked = wrote.size() >= lastRequest.size() &&
                           std::equal(lastRequest.begin(), lastRequest.end(), wrote.end() - static_cast<long>(lastRequest.size()));
        if (c.nWaitingPhase >= 0 && asked && (!bGone || m_sim->HungUp())) ++stepsAfterFault;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
      if (c.nWaitingPhase >= 0) {
        EXPECT_FALSE(finished);
        EXPECT_EQ(driver.m_nPhase, c.nWaitingPhase);
        const std::vector<uint8_t> wrote = m_sim->Received();
        EXPECT_EQ(std::string(wrote.end() - static_cast<long>(std::min(wrote.size(), lastRequest.size())), wrote.end()), lastRequest);
      } else {
        EXPECT_TRUE(finished);
      }
      // The driver came back from its last step with the flood still going out.
      if (c.options.eFault == ES4PFault::Flood) {
        EXPECT_TRUE(m_sim->Flooding());
        EXPECT_TRUE(driver.m_bFailed);
      }
      driver.AbortMeasure();
      std::unique_ptr<CKXMatrix16> p(driver.ReturnProfile());
      EXPECT_FALSE(p);
      if (c.ended) {
        EXPECT_NE(log.Text().find(c.ended), std::string::npos) << log.Text().substr(0, 4000);
      }
      EXPECT_EQ(driver.m_hPort, nullptr);
      EXPECT_TRUE(m_sim->HungUp() || PortFree(path));
    }
    m_sim->Stop();
  }
}

// Every fault the instrument can show ends the run with no profile and the message why, on the
// driver's own bound: the step's time-out (short here; the dialog keeps none for this instrument),
// counted from the step's start whether the line is silent or keeps talking, the bytes' bound, a
// count the blocks overrun.
TEST_F(PerthometerLine, FaultsEndTheRunWithoutAProfileAndSayWhy) {
  struct Case {
    const char* fault;
    const char* where;
    TS4POptions options;
    TFaultEnd end;
    int nStepTimeoutMs;
  };
  const Case cases[] = {
      {"silence", "EXT PR 1", {.nPoints = 200, .eFault = ES4PFault::Silence}, {IDS_MEASURE_FAIL_TIMEOUT}, 1500},
      {"hang-up", "the first block", {.nPoints = 200, .eFault = ES4PFault::HangUp}, {IDS_MEASURE_FAIL_TIMEOUT}, 1500},
      {"flood", "after the first header", {.nPoints = 200, .eFault = ES4PFault::Flood}, {IDS_MEASURE_FAIL_MALFORMED}, 60000},
      {"overlong last block", "the last block", {.nPoints = 200, .nBlock = 80, .eFault = ES4PFault::Overlong}, {IDS_MEASURE_FAIL_MALFORMED, 9}, 60000},
      // The block's bound is its time at the speed set, 9,600 baud: a line at an eighth of it overruns it.
      {"a line slower than its setting", "the first block", {.nPoints = 200, .nBlock = 200, .nBaud = 1200}, {IDS_MEASURE_FAIL_TIMEOUT}, 1500},
  };
  for (const Case& c : cases) {
    StartSim(c.options);
    const std::string path = m_sim->DevicePath();
    CIIPerthometerS4P driver;
    driver.m_nComPort = 1;
    driver.m_nStepTimeoutMs = c.nStepTimeoutMs;
    const size_t logBefore = SpyLogText().size();
    ASSERT_TRUE(driver.StartMeasurement());
    const bool finished = Run(driver, 120000);
    driver.AbortMeasure();
    std::unique_ptr<CKXMatrix16> p(driver.ReturnProfile());
    ExpectFaultEnd(c.fault, c.where, c.end, finished, p != nullptr, driver.m_strFailure, SpyLogText().substr(logBefore),
                   driver.m_hPort == nullptr && PortFree(path));
    m_sim.reset();
  }
}

// The link: loading, start-up handshake, finish, silence, a second start, callers on several threads.
#include <dlfcn.h>
#include <fcntl.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "BrovellaApp.h"
#include "BrovellaTestSupport.h"
#include "CommPort.h"

namespace {

// The library's dynamic symbols that it defines.
std::vector<std::string> DefinedSymbols() {
  std::vector<std::string> names;
  const std::string command = std::string("nm -D --defined-only ") + BROVELLA_LIBRARY + " 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return names;
  char line[512];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    std::string s(line);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    const std::size_t space = s.rfind(' ');
    if (space != std::string::npos && s.size() > space + 2 && s[space - 1] == 'T') names.push_back(s.substr(space + 1));
  }
  pclose(pipe);
  return names;
}

}  // namespace

TEST(BrovellaLibrary, ExportsExactlyItsFunctionsAndRefusesCallsWithoutALink) {
  const TBrovella& lib = Brovella();  // resolves every export or throws
  const std::vector<std::string> names = DefinedSymbols();
  EXPECT_EQ(names.size(), 32u);

  // Without a link: the finish call cannot send its stop code; a position getter still answers.
  EXPECT_EQ(lib.FinishCom(), 0);
  EXPECT_EQ(lib.GetPositionX(), 0);
  // Bad arguments get a refusal, never a crash.
  EXPECT_EQ(lib.SendSpecificCommand(0x30, nullptr), 0);
  EXPECT_EQ(lib.SendTextToLCD(nullptr), 0);
  EXPECT_EQ(lib.ChangeCurrentGauge(3, 0), 0);
  EXPECT_EQ(lib.ChangeCurrentGamme(3, 1), 0);
  EXPECT_EQ(lib.AskForGaugeAltitude(Window(1), 1037, 3), 0);
  EXPECT_EQ(lib.StartCom(2, 1, 0, 0, 0, 0, 0, 0, 0, 0, nullptr), 0);
  // A port that does not exist.
  setenv("QUORLANDS_COM199", "/nonexistent/tty", 1);
  EXPECT_EQ(lib.StartCom(1, 199, 0, 0, 0, 0, 0, 0, 0, 0, nullptr), 0);
}

TEST_F(BrovellaLink, Model0HandshakeCarriesTheStartArguments) {
  CPostRecorder::Clear();
  sim = std::make_unique<CGaugeSimulator>(0);
  const SHORT port = sim->MapToComPort();
  ASSERT_EQ(lib.StartCom(0, port, 0x1234, 4, 5, 6, 7, 8, 9, 1, notify), 1);
  started = true;
  const std::vector<TSimCommand> cmds = sim->Commands();
  ASSERT_GE(cmds.size(), 1u);
  const std::vector<BYTE> expected = {0, 7, 6, 0, 9, 8, 0, 5, 4, 0, 0, 0, 0, 0xFF, 0, 0x34, 0x76};
  EXPECT_EQ(cmds[0].nAddress, 0x0A);
  EXPECT_EQ(cmds[0].frame, expected);
  // A second start while the link runs is refused and leaves it running.
  EXPECT_EQ(lib.StartCom(0, port, 0, 0, 0, 0, 0, 0, 0, 0, notify), 0);
  EXPECT_EQ(lib.AskForGaugePosition(wnd, 1036), 1);
  EXPECT_TRUE(CPostRecorder::WaitFor(wnd, 1036));
}

TEST(BrovellaHandshake, AFailedHandshakeClosesThePort) {
  const TBrovella& lib = Brovella();
  const std::vector<std::vector<BYTE>> answers = {{0x0A, 0x77}, {0x0A}, {}, {0x0B, 0x76}};
  for (const auto& answer : answers) {
    CGaugeSimulator sim(0);
    sim.SetHandshakeAnswer(answer);
    const SHORT port = sim.MapToComPort();
    EXPECT_EQ(lib.StartCom(0, port, 0, 0, 0, 0, 0, 0, 0, 0, nullptr), 0) << answer.size();
    // The port is free again at once, and no link is left for the finish call to close.
    HANDLE h = OpenCommPort(CString(u"COM") + CString(std::to_string(port).c_str()));
    EXPECT_NE(h, INVALID_HANDLE_VALUE) << answer.size();
    if (h != INVALID_HANDLE_VALUE) CloseCommPort(h);
    EXPECT_EQ(lib.FinishCom(), 0) << answer.size();
  }
}

TEST_F(BrovellaLink, FinishWithCommandsQueuedJoinsTheReaderAndFreesThePort) {
  Start(0);
  sim->m_bAutoAck = false;
  ASSERT_EQ(lib.AskForGaugePosition(wnd, 1036), 1);
  ASSERT_TRUE(sim->WaitForCommands(2));
  // The position request is in flight; more wait behind it.
  ASSERT_EQ(lib.ZScanning(wnd, 1040, 10, 1), 1);
  ASSERT_EQ(lib.YScanning(wnd, 1041, 10, 1), 1);
  EXPECT_EQ(lib.FinishCom(), 1);
  started = false;
  // The command in flight is reported on the start call's window; the queued ones are dropped silently.
  EXPECT_EQ(CPostRecorder::Count(notify, kLinkFailed), 1);
  EXPECT_EQ(CPostRecorder::Count(wnd, kNotConfirmed), 0);
  // The port is free again.
  setenv("QUORLANDS_COM198", sim->SlavePath().c_str(), 1);
  HANDLE h = OpenCommPort(u"COM198");
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // The simulator reads the line in its own time: a marker written behind what the library sent
  // reaches it only after all of that (no answer comes: it acknowledges nothing now).
  auto markBehind = [&](BYTE marker) {
    DWORD written = 0;
    EXPECT_TRUE(WriteCommPort(h, &marker, 1, &written) && written == 1);
    return WaitUntil([&] {
      const std::vector<TSimCommand> got = sim->Commands();
      return !got.empty() && got.back().nAddress == marker && got.back().frame.empty();
    }, 10000);
  };
  // The stop code went out last.
  ASSERT_TRUE(markBehind(0x5A));
  const std::vector<TSimCommand> cmds = sim->Commands();
  ASSERT_GE(cmds.size(), 2u);
  EXPECT_EQ(cmds[cmds.size() - 2].nAddress, 0xEE);
  // Nothing more is sent after the finish: the next marker follows the first at once.
  const std::size_t sent = sim->Raw().size();
  EXPECT_EQ(lib.AskForGaugePosition(wnd, 1036), 1);
  ASSERT_TRUE(markBehind(0xA5));
  EXPECT_EQ(sim->Raw().size(), sent + 1);
  CloseCommPort(h);
  // The request stays queued for the next link.
  Start(1);
  EXPECT_TRUE(CPostRecorder::WaitFor(wnd, 1036));
}

TEST_F(BrovellaLink, SilenceAndADeadLineAreReported) {
  Start(1);
  // No byte for three seconds: the watchdog tells the start call's window, and keeps watching.
  EXPECT_TRUE(CPostRecorder::WaitFor(notify, kLinkFailed, 1, 5000));
  sim->Hangup();
  // The finish call still ends the thread and frees the port, whether or not the stop code got out.
  lib.FinishCom();
  started = false;
  const int reported = CPostRecorder::Count(notify, kLinkFailed);
  Start(1);
  EXPECT_EQ(lib.AskForGaugePosition(wnd, 1036), 1);
  EXPECT_TRUE(CPostRecorder::WaitFor(wnd, 1036));
  EXPECT_LE(reported, 2);
}

TEST_F(BrovellaLink, CallersOnSeveralThreads) {
  Start(0);
  constexpr int kThreads = 4;
  constexpr int kMoves = 5;
  std::vector<std::thread> threads;
  std::atomic<int> accepted[kThreads] = {};
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kMoves; ++i) {
        if (lib.ZScanning(Window(0x3000 + t), 1050, i + 1, 1)) ++accepted[t];
        lib.AskForGaugePosition(Window(0x4000 + t), 1036);
        lib.GetPositionX();
        int values[4];
        lib.GetValues(values, 4, 0);
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(accepted[t].load(), kMoves);
    EXPECT_TRUE(CPostRecorder::WaitFor(Window(0x3000 + t), 1050, kMoves, 10000)) << t;
  }
}

TEST(BrovellaUnload, UnloadingFinishesARunningLink) {
  // A private copy of the library, so that it really unloads.
  const std::string copy = testing::TempDir() + "libBrovella-unload-" + std::to_string(getpid()) + ".so";
  std::filesystem::copy_file(BROVELLA_LIBRARY, copy, std::filesystem::copy_options::overwrite_existing);
  void* module = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << dlerror();
  auto start = reinterpret_cast<decltype(&::StartCom)>(dlsym(module, "StartCom"));
  auto ask = reinterpret_cast<decltype(&::AskForGaugePosition)>(dlsym(module, "AskForGaugePosition"));
  ASSERT_TRUE(start && ask);
  CGaugeSimulator sim(1);
  const SHORT port = sim.MapToComPort();
  ASSERT_EQ(start(1, port, 0, 0, 0, 0, 0, 0, 0, 0, Window(0x1000)), 1);
  sim.m_bAutoAck = false;
  ASSERT_EQ(ask(Window(0x5000), 1036), 1);
  ASSERT_TRUE(sim.WaitForCommands(1));
  EXPECT_EQ(dlclose(module), 0);
  std::filesystem::remove(copy);
  // The stop code went out and the port is free.
  ASSERT_TRUE(sim.WaitForCommands(2));
  EXPECT_EQ(sim.Commands().back().nAddress, 0xEE);
  const std::string number = std::to_string(port);
  const std::u16string name = u"COM" + std::u16string(number.begin(), number.end());
  HANDLE h = OpenCommPort(name.c_str());
  EXPECT_NE(h, INVALID_HANDLE_VALUE);
  CloseCommPort(h);
}

// A device that never stops sending junk: the link reports it, and the finish call still ends the
// reader in bounded time and frees the port.
TEST_F(BrovellaLink, AFloodingDeviceIsReportedAndTheFinishStillFreesThePort) {
  Start(0);
  sim->m_bAutoAck = false;
  sim->m_bFlood = true;
  lib.ZScanning(wnd, 1040, 3, 1);
  // Bytes of no frame: a protocol error on the start call's window.
  EXPECT_TRUE(CPostRecorder::WaitFor(notify, kLinkFailed, 1, 5000));
  // Said once per silence period however much junk comes (a window that handles each post would
  // never catch up): a megabyte more of it is thousands of junk runs.
  const auto first = std::chrono::steady_clock::now();
  const std::size_t flooded = sim->m_nFlooded;
  EXPECT_TRUE(WaitUntil([&] { return sim->m_nFlooded > flooded + (1u << 20); }, 60000));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - first).count();
  EXPECT_LE(CPostRecorder::Count(notify, kLinkFailed), 2 + static_cast<int>(seconds * 1000 / CBrovellaApp::kSilenceMs));
  const auto before = std::chrono::steady_clock::now();
  lib.FinishCom();
  started = false;
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count(), 3.0);
  setenv("QUORLANDS_COM198", sim->SlavePath().c_str(), 1);
  HANDLE h = OpenCommPort(u"COM198");
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseCommPort(h);
  sim->m_bFlood = false;
  // A new link works, and the positions read are the quiet device's again.
  Start(0);
  ASSERT_EQ(lib.AskForGaugePosition(wnd, 1036), 1);
  EXPECT_TRUE(CPostRecorder::WaitFor(wnd, 1036));
  EXPECT_EQ(lib.GetPositionX(), 0);
}

// A DB move or scan whose stage keeps the line talking in valid frames without ending it is given up
// on its own bounds, never held open by the talk: the stage gets the stop code and the command's
// window hears why, with the bytes received since the command went out; the command's own end never
// comes.
TEST_F(BrovellaLink, MovesAndScansThatNeverEndAreGivenUpOnTheirBounds) {
  Start(1);
  sim->m_bStage = true;
  struct Case {
    const char* fault;
    int nEndless;
    bool bScan;
    std::uintptr_t nReason;
  };
  const Case cases[] = {
      {"values past the count", CGaugeSimulator::kEndlessValues, true, kGaugeEndTooManyValues},
      {"reports in place of values", CGaugeSimulator::kEndlessReports, true, kGaugeEndTimeOut},
      {"values trickling past the scan's time", CGaugeSimulator::kEndlessTrickle, true, kGaugeEndTimeOut},
      {"reports in place of the move's end", CGaugeSimulator::kEndlessReports, false, kGaugeEndTimeOut},
  };
  // 400 points at 2.5 mm/s: 0.16 s of travel.
  constexpr int kWord = 65536 - 368;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    sim->m_nEndless = c.nEndless;
    CPostRecorder::Clear();
    const std::size_t from = sim->Commands().size();
    const UINT end = c.bScan ? 1035 : 1040;
    if (c.bScan)
      ASSERT_EQ(lib.ScanDB(wnd, static_cast<int>(end), kWord, 400, 0, 0xF7, 0xF7, 0xC3, 0xC1), 1);
    else
      ASSERT_EQ(lib.MoveGaugeDB(wnd, static_cast<int>(end), kWord, 400, 0xFB, 0xFF, 0xC3, 0xC1), 1);
    // The guard only keeps a library that never gives up from hanging the suite.
    ASSERT_TRUE(CPostRecorder::WaitFor(wnd, kNotConfirmed, 1, 120000));
    std::vector<TPosted> gaveUp;
    for (const TPosted& p : CPostRecorder::All())
      if (p.hWnd == wnd && p.nMsg == kNotConfirmed) gaveUp.push_back(p);
    ASSERT_EQ(gaveUp.size(), 1u);
    EXPECT_EQ(gaveUp[0].wParam, c.nReason);
    EXPECT_GT(gaveUp[0].lParam, 0);
    EXPECT_EQ(CPostRecorder::Count(wnd, end), 0);
    ASSERT_TRUE(WaitUntil([&] {
      for (const TSimCommand& cmd : Frames(from))
        if (cmd.frame.empty() && cmd.nAddress == 0xEE) return true;
      return false;
    }));
  }
  sim->m_nEndless = CGaugeSimulator::kEndlessNone;
}

// A move or scan of known pace is silent until its end or, over its dead distance, until its first
// value: its own bound watches it, not the silence of the idle line. Neither is stopped at the
// silence period, and the link is not reported as failed.
TEST_F(BrovellaLink, SilentMovesAndDeadDistancesRunToTheirEnd) {
  Start(1);
  sim->m_bStage = true;
  sim->m_bDriftAltitude = false;
  sim->m_bPaced = true;
  // 0.1 mm/s: ten milliseconds a step.
  constexpr int kWord = 65536 - 9216;
  struct Case {
    const char* what;
    bool bScan;
    int nSteps;  // a move's steps, a scan's points
    int nDead;
  };
  for (const Case& c : {Case{"a move of 4 s", false, 400, 0}, Case{"a dead distance of 4 s", true, 100, 400}}) {
    SCOPED_TRACE(c.what);
    CPostRecorder::Clear();
    const UINT end = c.bScan ? 1035 : 1040;
    const auto sent = std::chrono::steady_clock::now();
    if (c.bScan)
      ASSERT_EQ(lib.ScanDB(wnd, static_cast<int>(end), kWord, c.nSteps, c.nDead, 0xF7, 0xF7, 0xC3, 0xC1), 1);
    else
      ASSERT_EQ(lib.MoveGaugeDB(wnd, static_cast<int>(end), kWord, c.nSteps, 0xFB, 0xFB, 0xC3, 0xC1), 1);
    ASSERT_TRUE(CPostRecorder::WaitFor(wnd, end, 1, 60000));
    EXPECT_GE(std::chrono::steady_clock::now() - sent, std::chrono::milliseconds(CBrovellaApp::kSilenceMs));
    EXPECT_EQ(CPostRecorder::Count(notify, kLinkFailed), 0);
    EXPECT_EQ(CPostRecorder::Count(wnd, kNotConfirmed), 0);
    if (c.bScan) {
      std::vector<int> values(static_cast<std::size_t>(c.nSteps) + 8);
      EXPECT_EQ(lib.GetValues(values.data(), static_cast<int>(values.size()), 0), c.nSteps + 1);
    }
  }
}

// A scan given up (its values past its count, no end) leaves nothing to the next scan: the values the
// next one reads are its own, whole.
TEST_F(BrovellaLink, AScanGivenUpLeavesNoValuesToTheNextOne) {
  Start(1);
  sim->m_bStage = true;
  sim->m_bDriftAltitude = false;
  constexpr int kWord = 65536 - 368;
  sim->m_nEndless = CGaugeSimulator::kEndlessValues;
  const std::size_t from = sim->Commands().size();
  ASSERT_EQ(lib.ScanDB(wnd, 1035, kWord, 400, 0, 0xF7, 0xF7, 0xC3, 0xC1), 1);
  ASSERT_TRUE(CPostRecorder::WaitFor(wnd, kNotConfirmed, 1, 60000));
  ASSERT_TRUE(WaitUntil([&] {
    for (const TSimCommand& cmd : Frames(from))
      if (cmd.frame.empty() && cmd.nAddress == 0xEE) return true;
    return false;
  }));
  sim->m_nEndless = CGaugeSimulator::kEndlessNone;
  // What was on its way is read meanwhile (and held, as the library holds every altitude).
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_EQ(lib.ScanDB(wnd, 1035, kWord, 400, 0, 0xF7, 0xF7, 0xC3, 0xC1), 1);
  ASSERT_TRUE(CPostRecorder::WaitFor(wnd, 1035, 1, 10000));
  std::vector<int> values(1000);
  ASSERT_EQ(lib.GetValues(values.data(), static_cast<int>(values.size()), 0), 401);
  // The stage's trace starts at height 0: raw 0, read as 32768.
  EXPECT_EQ(values[0], 32768);
}

// A stop acknowledgement that comes while a scan is in flight answers a stop the scan went out after.
// The late answer to this link's own stop (its count-down ran out first) leaves the scan to its end;
// one that no stop of this link awaits ends the scan as the device says, the stage stopped and the
// window told why: neither drops the scan unsaid, which left a stage that kept sending values
// watched by nothing.
TEST_F(BrovellaLink, AStopAcknowledgementMidScanEndsItOnlyWithAReason) {
  Start(1);
  sim->m_bStage = true;
  sim->m_bDriftAltitude = false;
  constexpr int kWord = 65536 - 368;
  struct Case {
    const char* what;
    bool bLateStop;  // this link's stop, acknowledged midway through the scan after it
    int nMidScanAck;
    std::uintptr_t nReason;  // 0: the scan ends with its own message and values
  };
  const Case cases[] = {
      {"the late answer to this link's stop", true, 0, 0},
      {"a stop acknowledgement no stop of this link awaits", false, 0xEE, kGaugeEndUnasked},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CPostRecorder::Clear();
    sim->m_bLateStopAck = c.bLateStop;
    sim->m_nMidScanAck = c.nMidScanAck;
    // The stop goes out first and holds the scan behind it until its count-down ends.
    if (c.bLateStop) {
      ASSERT_EQ(lib.StopAllProcess(), 1);
    }
    const std::size_t from = sim->Commands().size();
    ASSERT_EQ(lib.ScanDB(wnd, 1035, kWord, 400, 0, 0xF7, 0xF7, 0xC3, 0xC1), 1);
    const UINT end = c.nReason == 0 ? 1035 : kNotConfirmed;
    EXPECT_TRUE(CPostRecorder::WaitFor(wnd, end, 1, 20000));
    if (c.nReason == 0) {
      EXPECT_EQ(CPostRecorder::Count(wnd, kNotConfirmed), 0);
      std::vector<int> values(1000);
      EXPECT_EQ(lib.GetValues(values.data(), static_cast<int>(values.size()), 0), 401);
    } else {
      std::vector<TPosted> gaveUp;
      for (const TPosted& p : CPostRecorder::All())
        if (p.hWnd == wnd && p.nMsg == kNotConfirmed) gaveUp.push_back(p);
      EXPECT_EQ(gaveUp.size(), 1u);
      if (!gaveUp.empty()) {
        EXPECT_EQ(gaveUp[0].wParam, c.nReason);
        EXPECT_GT(gaveUp[0].lParam, 0);
      }
      EXPECT_EQ(CPostRecorder::Count(wnd, 1035), 0);
      EXPECT_TRUE(WaitUntil([&] {
        for (const TSimCommand& cmd : Frames(from))
          if (cmd.frame.empty() && cmd.nAddress == 0xEE) return true;
        return false;
      }));
    }
    sim->m_bLateStopAck = false;
    sim->m_nMidScanAck = 0;
  }
}

// A gauge that streams its altitude unasked, for as long as the host does not read it, under a memory
// limit: the library holds a bounded store, and nothing it cannot hold ever aborts the host. Run in a
// child process, whose private memory is limited a little above what it uses once the link runs.
TEST(BrovellaMemory, AGaugeStreamingUnaskedUnderAMemoryLimitNeverEndsTheHost) {
  const TBrovella& lib = Brovella();
  CGaugeSimulator sim(1);
  const SHORT port = sim.MapToComPort();
  sim.m_bAltitudeStream = true;
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (lib.StartCom(1, port, 0, 0, 0, 0, 0, 0, 0, 0, Window(0x1000)) != 1) _exit(2);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // The private writable memory in use (statm's sixth field): what RLIMIT_DATA counts, malloc's
    // reserved but unused arenas not included.
    long pages[6] = {};
    std::ifstream statm("/proc/self/statm");
    for (long& p : pages) statm >> p;
    const rlim_t limit = static_cast<rlim_t>(pages[5]) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (2u << 20);
    const rlimit r{limit, limit};
    if (setrlimit(RLIMIT_DATA, &r) != 0) _exit(3);
    // Ten seconds of frames are more values than the limit leaves room for.
    std::this_thread::sleep_for(std::chrono::seconds(10));
    // A caller that queues faster than the line carries runs out of memory too: the export refuses.
    bool refused = false;
    for (int i = 0; i < (1 << 22) && !refused; ++i) refused = lib.SendTextToLCD("queued") == 0;
    lib.FinishCom();
    _exit(refused ? 0 : 4);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  sim.m_bAltitudeStream = false;
  EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  if (WIFEXITED(status)) {
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  // The line carried a lot more than the store keeps.
  EXPECT_GT(sim.m_nStreamedBytes.load(), 3 * CBrovellaApp::kIdleSamples);
}

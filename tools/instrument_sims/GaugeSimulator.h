// A gauge and scanning stage on a pseudo-terminal: it reads the library's address bytes and 17-byte
// frames, answers the start-up handshake, acknowledges commands, reports positions, altitude, stops,
// keys, period and input ports, and lets a test put any bytes on the line.
//
// A pseudo-terminal carries no parity bit, so the simulator tells address bytes from frames by the
// protocol: 0x0A is followed by a frame; the stop code, the altitude requests and every other byte
// stand alone.
//
// As a scanning stage (model 1 with m_bStage set) it also acts on what it receives: the output-port
// bytes of a parameter frame start and stop the traverse (the position then runs at a fixed speed),
// a scan streams its points as altitude frames before its acknowledgement, a counted move takes its
// time, and the gauge's altitude drifts slowly so that a meter can be seen following it.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <cstdint>

using BYTE = std::uint8_t;

struct TSimCommand {
  BYTE nAddress;
  std::vector<BYTE> frame;  // empty for a single byte
};

// What the simulator received, appended by its serving thread alone and read by any thread without a
// lock: a test that polls it, preempted on a loaded machine, never holds up the stage's answer (the
// library counts its wait for an answer in poll cycles, which run on whatever the test does).
template <class T>
class CSimLog {
 public:
  CSimLog() = default;
  CSimLog(const CSimLog&) = delete;
  CSimLog& operator=(const CSimLog&) = delete;
  ~CSimLog() {
    for (auto& block : m_blocks) delete[] block.load();
  }
  // Serving thread only; what comes past the capacity is not kept.
  void Append(T value) {
    const std::size_t n = m_nSize.load(std::memory_order_relaxed);
    if (n >= kBlock * kBlocks) return;
    T* block = m_blocks[n / kBlock].load(std::memory_order_relaxed);
    if (block == nullptr) {
      block = new T[kBlock];
      m_blocks[n / kBlock].store(block, std::memory_order_relaxed);
    }
    block[n % kBlock] = std::move(value);
    m_nSize.store(n + 1, std::memory_order_release);
  }
  std::size_t Size() const { return m_nSize.load(std::memory_order_acquire); }
  std::vector<T> Copy() const {
    const std::size_t n = Size();
    std::vector<T> out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) out.push_back(m_blocks[i / kBlock].load(std::memory_order_relaxed)[i % kBlock]);
    return out;
  }

 private:
  static constexpr std::size_t kBlock = 4096;
  static constexpr std::size_t kBlocks = 4096;
  std::atomic<T*> m_blocks[kBlocks] = {};
  std::atomic<std::size_t> m_nSize{0};
};

class CGaugeSimulator {
 public:
  explicit CGaugeSimulator(int nModel);
  ~CGaugeSimulator();
  CGaugeSimulator(const CGaugeSimulator&) = delete;
  CGaugeSimulator& operator=(const CGaugeSimulator&) = delete;

  const std::string& SlavePath() const { return m_slavePath; }
  // Maps a fresh COM number to this terminal and returns it; or the given one (the instrument
  // reconnected on the port another terminal had).
  short MapToComPort();
  void MapToComPort(short nPort);

  // The terminal's control flags (parity as the library set it).
  unsigned LineFlags();
  // Raw bytes to the library.
  void Send(const std::vector<BYTE>& bytes);
  // Bytes sent that the library has not read yet (those the terminal already holds for it).
  std::size_t Unread();
  // Closes the terminal's device side: the line is dead.
  void Hangup();

  // Commands and raw bytes received so far.
  std::vector<TSimCommand> Commands();
  std::size_t CommandCount() const { return m_commands.Size(); }
  std::vector<BYTE> Raw();
  bool WaitForCommands(std::size_t nCount, int nTimeoutMs = 3000);
  bool WaitForRaw(std::size_t nCount, int nTimeoutMs = 3000);

  // ---- behaviour ----
  std::atomic<bool> m_bAutoAck{true};           // acknowledge every frame by its code
  // Acknowledge the stop code as it comes, even with m_bAutoAck off: a test that answered it itself
  // would answer as late as the machine runs the test, past the library's count-down.
  std::atomic<bool> m_bAckStop{false};
  std::atomic<int> m_nNaks{0};                  // answer the next frames with 0x0A (ask again)
  void SetHandshakeAnswer(const std::vector<BYTE>& answer);
  // Reported values, sent before the acknowledgement of a position request.
  std::atomic<int> m_nX{0}, m_nY{0}, m_nZ{0};
  std::atomic<int> m_nStopsByte{0x80}, m_nKey{0};
  std::atomic<int> m_nPeriod{0};
  std::atomic<int> m_nPorts[4] = {};  // ports 1, 3, 4, 5 (model 1)
  std::atomic<int> m_nAltitudeRaw{0};

  // ---- the scanning stage ----
  std::atomic<bool> m_bStage{false};
  std::atomic<bool> m_bDriftAltitude{true};  // the altitude follows a slow wave
  std::atomic<int> m_nScanPointLimit{-1};    // stream at most this many points of a scan (-1: all)
  // The line dies once a scan has streamed half its values: a hang-up mid-scan by the count, however
  // late a loaded machine runs the test that waits for it.
  std::atomic<bool> m_bHangUpMidScan{false};
  std::atomic<bool> m_bHungUp{false};
  std::atomic<bool> m_bSilent{false};        // answer nothing at all
  std::atomic<bool> m_bFlood{false};         // bytes of no frame, without end, while set
  std::atomic<std::size_t> m_nFlooded{0};    // bytes of the flood written so far
  // A scan or move the stage never ends while the line keeps talking in valid frames: its values
  // without end, position reports in place of its values, or its values one at a time, slower than
  // the traverse would give them but each within the silence period.
  enum { kEndlessNone = 0, kEndlessValues = 1, kEndlessReports = 2, kEndlessTrickle = 3 };
  std::atomic<int> m_nEndless{kEndlessNone};
  std::atomic<int> m_nTrickleMs{400};        // between two values of the trickle
  std::atomic<int> m_nMoveMs{300};           // how long a counted move takes
  // While set, a counted move does not end: a test sees what the program does during the move
  // without racing its duration.
  std::atomic<bool> m_bHoldMoves{false};
  // At the pace the frame asks (its speed word): a counted move takes its steps' time, silent until
  // its acknowledgement, and a scan is silent over its dead distance before its first value, then
  // streams its values at one a tick.
  std::atomic<bool> m_bPaced{false};
  // A scan is silent over a run-up longer than the library's silence period before its first value:
  // a quarter of a second past it, and half the scan's own time at its pace.
  std::atomic<bool> m_bSilentRunUp{false};
  // An acknowledgement of this code put on the line once a scan has streamed half its values, as the
  // late answer to an earlier command comes (0: none).
  std::atomic<int> m_nMidScanAck{0};
  // A stop is carried out as it comes but acknowledged only once the next scan has streamed half its
  // values: the answer of a starved line, past the library's count-down.
  std::atomic<bool> m_bLateStopAck{false};
  // Stops taken and not yet acknowledged.
  int HeldStopAcks();
  // Altitude frames without end, unasked, as fast as the line takes them.
  std::atomic<bool> m_bAltitudeStream{false};
  std::atomic<std::size_t> m_nStreamedBytes{0};
  // Position of the traverse, µm (runs while a motion port pattern is set).
  double PositionUm();
  // Number of scans and counted moves done.
  std::atomic<int> m_nScans{0}, m_nMoves{0};
  // Grows with every step the stage takes (a motion, scan, move or stop taken, a value streamed, a
  // scan or move ended), never with the polls of an idle link: a wait for a run's end sees it move
  // however slowly a loaded machine runs it, and a run that stopped as stalled.
  std::uint64_t StageProgress() const { return m_nStageSteps.load(std::memory_order_relaxed); }
  // Called with each line the stage reports (position after a motion, scans, moves).
  std::function<void(const std::string&)> m_pfnReport;

 private:
  void Run();
  // Takes in one byte (serving thread only); a command it completes goes to done, to be answered.
  void Parse(BYTE b, std::vector<TSimCommand>& done);
  void Answer(const TSimCommand& cmd);
  void StageFrame(const TSimCommand& cmd);
  void StageTick();
  void Report(const std::string& line);
  int StageAltitudeRaw();
  void FloodBurst(int fd);
  void AltitudeBurst(int fd);

  int m_nModel;
  int m_master = -1;
  int m_slave = -1;
  std::string m_slavePath;
  std::vector<int> m_mappedPorts;
  std::thread m_thread;
  std::atomic<bool> m_bStop{false};

  // m_mutex: the terminal's descriptors, every write on it, the handshake answer. m_readMutex: the
  // serving thread's reads, which a hang-up waits out; no test holds it while it polls or writes.
  std::mutex m_mutex;
  std::mutex m_readMutex;
  CSimLog<TSimCommand> m_commands;
  CSimLog<BYTE> m_raw;
  std::vector<BYTE> m_pending;  // frame being collected after 0x0A
  bool m_inFrame = false;
  std::vector<BYTE> m_handshakeAnswer{0x0A, 0x76};

  // Stage state, under m_stage.
  std::mutex m_stage;
  int m_nDirection = 0;  // +1 east, -1 west, 0 still
  double m_dPosUm = 0.0;
  std::uint32_t m_nFloodState = 0x2545F491u;
  std::chrono::steady_clock::time_point m_since = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
  // A scan or move being carried out: points still to send and the ack that ends it.
  int m_nToStream = 0;
  int m_nStreamed = 0;
  BYTE m_nPendingAck = 0;
  std::chrono::steady_clock::time_point m_ackAt{};
  std::chrono::steady_clock::time_point m_nextTrickle{};
  std::chrono::steady_clock::time_point m_valuesFrom{};  // a paced scan's first value
  double m_dTickS = 0.0;                                 // a paced scan's time between two values
  double m_dPendingTravelUm = 0.0;
  std::atomic<std::uint64_t> m_nStageSteps{0};
  bool m_bMidScanAckSent = false;  // this scan's mid-scan acknowledgement
  int m_nHeldStopAcks = 0;         // stops taken and not yet acknowledged
};

// Polls the condition every millisecond until it holds or the time is up.
bool WaitUntil(const std::function<bool()>& condition, int nTimeoutMs = 3000);

// A gauge and scanning stage on a pseudo-terminal: it reads the library's address bytes and 17-byte
// frames, answers the start-up handshake, acknowledges commands, reports positions, altitude, stops,
// keys, period and input ports, and lets a test put any bytes on the line.
//
// A pseudo-terminal carries no parity bit, so the simulator tells address bytes from frames by the
// protocol: 0x0A is followed by a frame; the stop code, the altitude requests and every other byte
// stand alone.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "WinTypes.h"

struct TSimCommand {
  BYTE nAddress;
  std::vector<BYTE> frame;  // empty for a single byte
};

class CGaugeSimulator {
 public:
  explicit CGaugeSimulator(int nModel);
  ~CGaugeSimulator();
  CGaugeSimulator(const CGaugeSimulator&) = delete;
  CGaugeSimulator& operator=(const CGaugeSimulator&) = delete;

  const std::string& SlavePath() const { return m_slavePath; }
  // Maps a fresh COM number to this terminal and returns it.
  SHORT MapToComPort();

  // The terminal's control flags (parity as the library set it).
  unsigned LineFlags();
  // Raw bytes to the library.
  void Send(const std::vector<BYTE>& bytes);
  // Closes the terminal's device side: the line is dead.
  void Hangup();

  // Commands and raw bytes received so far.
  std::vector<TSimCommand> Commands();
  std::vector<BYTE> Raw();
  bool WaitForCommands(std::size_t nCount, int nTimeoutMs = 3000);
  bool WaitForRaw(std::size_t nCount, int nTimeoutMs = 3000);

  // ---- behaviour ----
  std::atomic<bool> m_bAutoAck{true};           // acknowledge every frame by its code
  std::atomic<int> m_nNaks{0};                  // answer the next frames with 0x0A (ask again)
  void SetHandshakeAnswer(const std::vector<BYTE>& answer);
  // Reported values, sent before the acknowledgement of a position request.
  std::atomic<int> m_nX{0}, m_nY{0}, m_nZ{0};
  std::atomic<int> m_nStopsByte{0x80}, m_nKey{0};
  std::atomic<int> m_nPeriod{0};
  std::atomic<int> m_nPorts[4] = {};  // ports 1, 3, 4, 5 (model 1)
  std::atomic<int> m_nAltitudeRaw{0};

 private:
  void Run();
  void Parse(BYTE b);
  void Answer(const TSimCommand& cmd);

  int m_nModel;
  int m_master = -1;
  int m_slave = -1;
  std::string m_slavePath;
  std::thread m_thread;
  std::atomic<bool> m_bStop{false};

  std::mutex m_mutex;
  std::condition_variable m_cv;
  std::vector<TSimCommand> m_commands;
  std::vector<BYTE> m_raw;
  std::vector<BYTE> m_pending;  // frame being collected after 0x0A
  bool m_inFrame = false;
  std::vector<BYTE> m_handshakeAnswer{0x0A, 0x76};
};

// Polls the condition every millisecond until it holds or the time is up.
bool WaitUntil(const std::function<bool()>& condition, int nTimeoutMs = 3000);

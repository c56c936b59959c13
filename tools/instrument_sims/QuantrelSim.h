// The step-height profiler's instrument controller, played over TCP on the loopback interface. One
// frame per call: a 32-bit little-endian length, then the operation number (u32) and its arguments
// (16-bit flags, 32-bit counts, 64-bit doubles). One frame per reply: a length, the 32-bit result, then
// the out values (operation 5: X double, gauge i32, status i32; operation 12: a u32 count and that many
// i32 readings). Each connection is served on a thread of its own, so a poll or a stop passes while a
// move or a trace runs on another connection.
//
// The traverse spans 0 to 50 mm with hardware stops at both ends; time runs faster by the speed-up so
// that tests need not wait for a real traverse. A trace reads a 0.5 um step over the middle third of
// every millimetre, on a gentle slope.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace instrument_sims {

// Fewer: a well-formed trace answer with 100 readings fewer than the trace asked.
enum class EQuantrelFault { None, Cut, Oversize, Short, Flood, Silence, Fewer };

struct TQuantrelOptions {
  int nPort = 0;  // 0: any free port
  double dStartX = 5.0;
  double dSpeedUp = 1.0;
  // Operation -> result code it answers (0 never: the operation runs).
  std::map<int, int32_t> mapErrors;
  // A damaged reply to the operation.
  EQuantrelFault eFault = EQuantrelFault::None;
  int nFaultOperation = 0;
};

EQuantrelFault ParseQuantrelFault(const std::string& name, bool& ok);

class CQuantrelSim {
 public:
  static constexpr double kTravel = 50.0;
  static constexpr uint32_t kStatusOverRange = 0x01, kStatusRaised = 0x02, kStatusRightStop = 0x04,
                            kStatusLeftStop = 0x08;

  explicit CQuantrelSim(TQuantrelOptions options = {});
  ~CQuantrelSim();
  CQuantrelSim(const CQuantrelSim&) = delete;
  CQuantrelSim& operator=(const CQuantrelSim&) = delete;

  bool Start();
  void Stop();
  int Port() const { return m_nPort; }

  // What the instrument is, for tests.
  double X() const;
  bool Raised() const;
  bool LowRange() const;
  bool Keypad() const;
  int Calls(int nOperation) const;
  std::vector<int32_t> LastTrace() const;
  std::vector<uint32_t> Operations() const;
  void SetError(int nOperation, int32_t nCode);
  // A damaged reply to the operation from now on (None: none).
  void SetFault(EQuantrelFault eFault, int nOperation);
  // The controller drops every connection it holds at once, as when it goes away mid-measurement;
  // it still accepts new ones.
  void DropConnections();
  void SetStatusExtra(uint32_t nBits);
  // Polls read this gauge count wherever the stylus is (bFixed false: the profile under the stylus).
  void SetGaugeFixed(bool bFixed, int32_t nCount = 0);
  // The gauge count at a position for the current range.
  int32_t GaugeAt(double x) const;

 private:
  void Accept();
  void Serve(int fd);
  // The reply body for one request body; empty to close the connection.
  std::vector<uint8_t> Answer(const std::vector<uint8_t>& request);
  // Moves towards the target at the speed until there, a stop, or a hardware stop; the result code.
  int32_t Travel(double dTarget, double dSpeed, bool bTrace, int32_t nPoints, double dSpacing);
  uint32_t StatusLocked() const;

  TQuantrelOptions m_Options;
  int m_nListen = -1;
  int m_nPort = 0;
  std::atomic<bool> m_bStop{false};
  std::thread m_Acceptor;
  std::vector<std::thread> m_Workers;
  std::vector<int> m_arrClients;  // open connections, under m_Lock
  std::vector<int> m_Fds;

  mutable std::mutex m_Lock;
  double m_dX;
  double m_dTrace0 = 0.0;  // where the profile's step pattern is anchored
  bool m_bRaised = false;
  bool m_bLow = false;
  bool m_bKeypad = false;
  uint32_t m_nExtraStatus = 0;
  bool m_bGaugeFixed = false;
  int32_t m_nGaugeFixed = 0;
  std::atomic<unsigned> m_nStopGeneration{0};
  std::vector<int32_t> m_arTrace;
  std::map<int, int> m_mapCalls;
  std::vector<uint32_t> m_arOperations;
};

}  // namespace instrument_sims

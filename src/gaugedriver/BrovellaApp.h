// The gauge library's application object: the serial link, the command queue, the command in
// flight, the received frames, the reader thread and the values the device reported.
//
// Two locks: m_state guards the queue, the current command, the received frames, the samples and the
// model; m_port guards the serial port and every write or read on it (an address byte and its frame
// go out under one hold, so that no other write comes between them). Neither is held while the
// other is taken, and no one sleeps holding m_state.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <initializer_list>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "GaugeCommand.h"
#include "GaugeModels.h"
#include "GaugeSerialPort.h"
#include "WinApp.h"

// A received frame: code and two data bytes.
struct TGaugeFrame {
  BYTE nCode;
  BYTE nByte1;
  BYTE nByte2;
};

class CBrovellaApp : public CWinApp {
 public:
  // An unconfirmed command the device asked for again this many times ends with 1224.
  static constexpr int kMaxResends = CGaugeCommand::kDefaultCountdown;
  // Silence on the link before 1225 is posted (again).
  static constexpr int kSilenceMs = 3000;
  // A reopened port waits this long after its close, so that the device settles.
  static constexpr int kSettleMs = 1000;
  // Altitudes held while no scan of known count runs (a gauge may stream them unasked).
  static constexpr std::size_t kIdleSamples = 1 << 16;

  CBrovellaApp();
  ~CBrovellaApp() override;

  BOOL InitInstance() override;
  int ExitInstance() override;

  // ---- link ----
  BOOL StartCom(int nModel, SHORT nPort, SHORT n3, BYTE n4, BYTE n5, BYTE n6, BYTE n7, BYTE n8, BYTE n9, int b10,
                HWND hNotify);
  BOOL FinishCom();
  // Discards the queue (1224 to each command's window), puts the stop command first and drops the
  // command in flight.
  BOOL StopAllProcess();

  // ---- low-level sends (take the port lock) ----
  BOOL SendAddressByte(BYTE nAddress);
  BOOL SendFrame(const BYTE* pFrame, char cParity, BOOL bOneAtATime);
  // An address byte and its frame in one hold of the port.
  BOOL SendCommandBytes(BYTE nAddress, const BYTE* pFrame, char cParity, BOOL bOneAtATime);

  // ---- queue ----
  void AddTail(const CGaugeCommand& cmd);
  void AddHead(const CGaugeCommand& cmd);
  // The code of entry nIndex of the current model's table.
  BYTE Code(int nIndex) const;
  BYTE UnitByte(int nIndex) const;
  int Model() const;
  // True when a command is in flight with this code.
  bool CurrentCodeIs(BYTE nCode);
  // For a check and the queueing that depends on it in one step (the lock is re-entrant).
  std::unique_lock<std::recursive_mutex> LockState();

  // ---- reported values ----
  void SetGaugeIdentifier(SHORT nId) { m_nGaugeId.store(nId); }
  int PositionX() const { return m_nPosX.load(); }
  int PositionY() const { return m_nPosY.load(); }
  int PositionZ() const { return m_nPosZ.load(); }
  // The last altitude; empties the samples.
  int TakeAltitude();
  int Stops() const { return m_nStops.load(); }
  int RemoteKey() const { return m_nRemoteKey.load(); }
  int Period() const { return m_nPeriod.load(); }
  BYTE Port(int nIndex) const { return m_Ports[nIndex].load(); }  // 0..4 for ports 1, 3, 4, 5, 6
  int GetValues(int* pBuffer, int nLimit, int nSkip);

  // Posts through the host's window layer.
  static void Post(HWND hWnd, UINT nMsg, WPARAM wParam = 0, LPARAM lParam = 0);

  // For tests that order the start against the reader: called by the reader before its start-up
  // purge, and by the start call as it begins to wait for that purge.
  std::function<void()> m_fnReaderStarting;
  std::function<void()> m_fnStartWaiting;
  // For tests that order a caller against a send: called by the reader once a queued command's bytes
  // are written, before it becomes the command in flight.
  std::function<void()> m_fnCommandWritten;

 private:
  friend UINT BrovellaReaderThread(LPVOID pParam);
  using Clock = std::chrono::steady_clock;

  void ReaderLoop();
  void ReaderCycle();
  // Under m_state.
  void EmptySamples();
  bool IsMotionCode(BYTE nCode) const;
  void SendStep();
  bool ReadStep();
  void DispatchStep();
  void SplitFrames(bool bGotBytes);
  void Decode(const TGaugeFrame& f);
  void Acknowledge(BYTE nCode);
  void FinishKind(std::initializer_list<int> codeIndices);
  void StoreAltitude(BYTE b1, BYTE b2);
  void ProtocolError();
  // Ends the command in flight that ran past its time limit, with 1224 and the reason to its window.
  void WatchCurrent();
  // Ends the command in flight with 1224 and the reason to its window; a move or scan stops the stage.
  void GiveUpCurrent(int nReason);
  BOOL StopAllProcessLocked();
  BOOL Handshake(BYTE n3, BYTE n4, BYTE n5, BYTE n6, BYTE n7, BYTE n8, BYTE n9, int b10);
  void ClosePort();
  static int Position(BYTE b1, BYTE b2, int nHigh);

  // ---- shared with the reader thread under m_state ----
  mutable std::recursive_mutex m_state;
  std::list<std::unique_ptr<CGaugeCommand>> m_queue;
  // Counts the discards of the queue: a send that began before one finds its command gone, even where
  // a command made since sits at the same address.
  unsigned m_nDiscards = 0;
  std::unique_ptr<CGaugeCommand> m_pCurrent;
  std::vector<TGaugeFrame> m_frames;
  std::vector<int> m_samples;
  std::size_t m_nSampleRoom = kIdleSamples;
  int m_nModel = 0;
  HWND m_hNotify = nullptr;

  // ---- under m_port ----
  std::recursive_mutex m_port;
  std::unique_ptr<CGaugeSerialPort> m_pPort;
  std::map<SHORT, Clock::time_point> m_closedAt;  // per port number

  // ---- reader thread only ----
  std::vector<BYTE> m_rx;  // bytes read and not yet a whole frame
  Clock::time_point m_lastInput;  // restarted by the silence watch as it reports
  Clock::time_point m_lastHeard;  // the last byte read
  // The command in flight: when it went out, the bytes and values since, when its next value is due.
  Clock::time_point m_sentAt;
  Clock::time_point m_valueDue;
  long long m_nStepBytes = 0;
  long long m_nStepValues = 0;
  // Stops sent on this link whose acknowledgement has not come: one that comes after the stop's
  // count-down ended is that stop's, not the end of a command sent since.
  int m_nStopsUnanswered = 0;
  bool m_bProtocolErrorPosted = false;
  Clock::time_point m_lastProtocolError;

  std::thread m_reader;
  // Set by the start call, fulfilled by the reader once its start-up purge is done.
  std::mutex m_readyMutex;
  std::promise<void>* m_pReaderReady = nullptr;
  std::mutex m_link;  // one start or finish at a time
  std::atomic<int> m_bStopRequest{0};

  // ---- reported values: written by the reader thread, read by the getters ----
  std::atomic<SHORT> m_nGaugeId{0};
  int m_nHighX = -1, m_nHighY = -1, m_nHighZ = -1;
  std::atomic<int> m_nPosX{0}, m_nPosY{0}, m_nPosZ{0};
  std::atomic<int> m_nAltitude{0};
  std::atomic<int> m_nStops{0};
  std::atomic<int> m_nRemoteKey{0};
  std::atomic<int> m_nPeriod{0};
  std::atomic<BYTE> m_Ports[5] = {};
};

UINT BrovellaReaderThread(LPVOID pParam);

#include "BrovellaApp.h"

#include <algorithm>
#include <cstring>
#include <future>

#include "CommPort.h"
#include "Sync.h"
#include "WindowMessage.h"

namespace {

// Bytes taken from the port in one cycle; the rest waits for the next.
constexpr DWORD kMaxReadPerCycle = 3 * 1024;
// The start-up answer of model 0 is awaited at most this long.
constexpr int kHandshakeMs = 1000;

bool IsFrameCode(BYTE c) { return (c >= 10 && c <= 16) || c == 20 || c == 30; }

}  // namespace

// The host's receiver of the library's messages (Brovella.h); absent, they are dropped. Weak, so that
// a program linked with the library exports its definition by itself.
extern "C" __attribute__((weak)) BOOL BrovellaPostMessage(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam);

CBrovellaApp::CBrovellaApp() : CWinApp(u"Brovella") {
  // ExitInstance closes the port when the library unloads.
  QCommPortsInitialize();
}

CBrovellaApp::~CBrovellaApp() {
  // ExitInstance normally ran; never leave the thread behind.
  m_bStopRequest = 1;
  if (m_reader.joinable()) m_reader.join();
}

BOOL CBrovellaApp::InitInstance() {
  m_nPosX = m_nPosY = m_nPosZ = 0;
  m_nAltitude = 0;
  m_nHighX = m_nHighY = m_nHighZ = -1;
  {
    std::lock_guard<std::recursive_mutex> lk(m_state);
    m_pCurrent.reset();
    m_queue.clear();
    m_frames.clear();
  }
  std::lock_guard<std::recursive_mutex> lk(m_port);
  m_pPort = std::make_unique<CGaugeSerialPort>();
  return TRUE;
}

int CBrovellaApp::ExitInstance() {
  FinishCom();
  {
    std::lock_guard<std::recursive_mutex> lk(m_state);
    m_queue.clear();
    m_frames.clear();
    m_pCurrent.reset();
  }
  {
    std::lock_guard<std::recursive_mutex> lk(m_port);
    m_pPort.reset();
  }
  return CWinApp::ExitInstance();
}

void CBrovellaApp::Post(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam) {
  // Only the host's entry of this library's own name: another library's entry of a shared name would
  // take messages meant for this one's host.
  if (hWnd == nullptr || &BrovellaPostMessage == nullptr) return;
  // The host's queue may fail to take it (no memory): that is the host's loss, not a throw here.
  try {
    BrovellaPostMessage(hWnd, nMsg, wParam, lParam);
  } catch (...) {
  }
}

// ---- queue ---------------------------------------------------------------------------------------

int CBrovellaApp::Model() const {
  std::lock_guard<std::recursive_mutex> lk(m_state);
  return m_nModel;
}

BYTE CBrovellaApp::Code(int nIndex) const { return ModelCommandCodes[Model()][nIndex]; }

BYTE CBrovellaApp::UnitByte(int nIndex) const { return ModelUnitBytes[Model()][nIndex]; }

void CBrovellaApp::AddTail(const CGaugeCommand& cmd) {
  std::lock_guard<std::recursive_mutex> lk(m_state);
  m_queue.push_back(std::make_unique<CGaugeCommand>(cmd));
}

void CBrovellaApp::AddHead(const CGaugeCommand& cmd) {
  std::lock_guard<std::recursive_mutex> lk(m_state);
  m_queue.push_front(std::make_unique<CGaugeCommand>(cmd));
}

bool CBrovellaApp::IsMotionCode(BYTE nCode) const {
  if (nCode == 0) return false;
  for (int index : {CMD_SCAN, CMD_Z_SCANNING, CMD_X_MOVE, CMD_X_MOVE_LONG, CMD_Y_MOVE, CMD_Y_MOVE_LONG, CMD_Z_MOVE,
                    CMD_Z_MOVE_LONG, CMD_Y_SCANNING, CMD_MOVE_DB})
    if (ModelCommandCodes[m_nModel][index] == nCode) return true;
  return false;
}

bool CBrovellaApp::CurrentCodeIs(BYTE nCode) {
  std::lock_guard<std::recursive_mutex> lk(m_state);
  return m_pCurrent && m_pCurrent->m_nCode == nCode;
}

std::unique_lock<std::recursive_mutex> CBrovellaApp::LockState() {
  return std::unique_lock<std::recursive_mutex>(m_state);
}

int CBrovellaApp::TakeAltitude() {
  std::lock_guard<std::recursive_mutex> lk(m_state);
  EmptySamples();
  return m_nAltitude.load();
}

void CBrovellaApp::EmptySamples() {
  m_samples.clear();
  // A long scan's room is given back once its values are taken.
  if (m_samples.capacity() > kIdleSamples) m_samples.shrink_to_fit();
  m_nSampleRoom = kIdleSamples;
}

int CBrovellaApp::GetValues(int* pBuffer, int nLimit, int nSkip) {
  std::lock_guard<std::recursive_mutex> lk(m_state);
  nSkip = std::max(nSkip, 0);
  if (m_samples.size() < static_cast<std::size_t>(nSkip)) {
    EmptySamples();
    return 0;
  }
  if (m_samples.empty() || pBuffer == nullptr) return 0;
  m_samples.erase(m_samples.begin(), m_samples.begin() + nSkip);
  int copied = 0;
  while (copied < static_cast<long long>(nLimit) - nSkip && static_cast<std::size_t>(copied) < m_samples.size()) {
    pBuffer[copied] = m_samples[copied];
    ++copied;
  }
  EmptySamples();
  return copied;
}

BOOL CBrovellaApp::StopAllProcess() {
  std::lock_guard<std::recursive_mutex> lk(m_state);
  return StopAllProcessLocked();
}

BOOL CBrovellaApp::StopAllProcessLocked() {
  const BYTE stop = ModelUnitBytes[m_nModel][UNIT_STOP];
  for (const auto& cmd : m_queue) Post(cmd->m_hWnd, kMsgCommandNotConfirmed);
  m_queue.clear();
  ++m_nDiscards;
  m_queue.push_front(std::make_unique<CGaugeCommand>(stop, stop, 'M', 1));
  m_pCurrent.reset();
  return TRUE;
}

// ---- low-level sends -----------------------------------------------------------------------------

BOOL CBrovellaApp::SendAddressByte(BYTE nAddress) {
  if (nAddress == 0) return TRUE;
  std::lock_guard<std::recursive_mutex> lk(m_port);
  if (!m_pPort) return FALSE;
  return m_pPort->Write(&nAddress, 1, CGaugeSerialPort::kAddressParity, false) ? TRUE : FALSE;
}

BOOL CBrovellaApp::SendFrame(const BYTE* pFrame, char cParity, BOOL bOneAtATime) {
  std::lock_guard<std::recursive_mutex> lk(m_port);
  if (!m_pPort) return FALSE;
  unsigned sum = 0;
  for (int i = 0; i < kGaugeFrameSize; ++i) sum += pFrame[i];
  if (sum == 0) return TRUE;
  return m_pPort->Write(pFrame, kGaugeFrameSize, cParity, bOneAtATime != 0) ? TRUE : FALSE;
}

BOOL CBrovellaApp::SendCommandBytes(BYTE nAddress, const BYTE* pFrame, char cParity, BOOL bOneAtATime) {
  std::lock_guard<std::recursive_mutex> lk(m_port);
  return SendAddressByte(nAddress) && SendFrame(pFrame, cParity, bOneAtATime);
}

// ---- link ----------------------------------------------------------------------------------------

BOOL CBrovellaApp::StartCom(int nModel, SHORT nPort, SHORT n3, BYTE n4, BYTE n5, BYTE n6, BYTE n7, BYTE n8, BYTE n9,
                            int b10, HWND hNotify) {
  std::lock_guard<std::mutex> link(m_link);
  // The table has two rows; one reader thread per link.
  if (nModel < 0 || nModel >= kGaugeModelCount || m_reader.joinable()) return FALSE;
  {
    std::lock_guard<std::recursive_mutex> lk(m_state);
    m_nModel = nModel;
  }
  Clock::time_point settled{};
  {
    std::lock_guard<std::recursive_mutex> lk(m_port);
    if (auto it = m_closedAt.find(nPort); it != m_closedAt.end()) settled = it->second;
  }
  std::this_thread::sleep_until(settled);
  {
    std::lock_guard<std::recursive_mutex> lk(m_port);
    if (!m_pPort) m_pPort = std::make_unique<CGaugeSerialPort>();
    if (!m_pPort->Open(nPort)) return FALSE;
    m_pPort->Purge();
  }

  // A start that fails after opening the port closes it again, so the port is free and a later
  // finish finds no link.
  if (nModel == 0 && !Handshake(static_cast<BYTE>(n3), n4, n5, n6, n7, n8, n9, b10)) {
    ClosePort();
    return FALSE;
  }
  {
    std::lock_guard<std::recursive_mutex> lk(m_state);
    m_hNotify = hNotify;
  }
  m_bStopRequest = 0;
  // The reader purges the port when it starts. A caller may write as soon as this call returns (the
  // first frame of a DA10 scan goes out directly), so return only once that purge is behind us:
  // otherwise a late-scheduled reader throws the caller's bytes away.
  std::promise<void> purged;
  std::future<void> started = purged.get_future();
  {
    std::lock_guard<std::mutex> lk(m_readyMutex);
    m_pReaderReady = &purged;
  }
  try {
    m_reader = std::thread(BrovellaReaderThread, this);
  } catch (const std::system_error&) {
    {
      std::lock_guard<std::mutex> lk(m_readyMutex);
      m_pReaderReady = nullptr;
    }
    ClosePort();
    return FALSE;
  }
  if (m_fnStartWaiting) m_fnStartWaiting();
  started.wait();
  return TRUE;
}

BOOL CBrovellaApp::Handshake(BYTE n3, BYTE n4, BYTE n5, BYTE n6, BYTE n7, BYTE n8, BYTE n9, int b10) {
  BYTE frame[kGaugeFrameSize] = {};
  frame[1] = n7;
  frame[2] = n6;
  frame[4] = n9;
  frame[5] = n8;
  frame[7] = n5;
  frame[8] = n4;
  frame[13] = b10 != 0 ? 0xFF : 0;
  frame[15] = n3;
  frame[16] = ModelCommandCodes[0][CMD_INIT];
  const BYTE address = ModelUnitBytes[0][UNIT_FRAME_ADDRESS];
  if (!SendCommandBytes(address, frame, 'S', FALSE)) return FALSE;
  // The answer is the frame address and the initialisation code.
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kHandshakeMs);
  DWORD waiting = 0;
  for (;;) {
    {
      std::lock_guard<std::recursive_mutex> lk(m_port);
      waiting = m_pPort->BytesWaiting();
    }
    if (waiting >= 2 || Clock::now() >= deadline) break;
    Sleep(5);
  }
  if (waiting == 0) return FALSE;
  std::vector<BYTE> answer(waiting);
  {
    std::lock_guard<std::recursive_mutex> lk(m_port);
    if (!m_pPort->Read(answer.data(), waiting)) return FALSE;
  }
  return answer.size() >= 2 && answer[0] == address && answer[1] == frame[16];
}

// Purges and closes the port, notes when it may be opened again, and leaves a new unopened one.
void CBrovellaApp::ClosePort() {
  std::lock_guard<std::recursive_mutex> lk(m_port);
  if (m_pPort) {
    if (m_pPort->IsOpen()) m_closedAt[m_pPort->PortNumber()] = Clock::now() + std::chrono::milliseconds(kSettleMs);
    m_pPort->Purge();
    m_pPort->Close();
  }
  m_pPort = std::make_unique<CGaugeSerialPort>();
}

BOOL CBrovellaApp::FinishCom() {
  std::lock_guard<std::mutex> link(m_link);
  m_bStopRequest = 1;
  const BOOL sent = SendAddressByte(UnitByte(UNIT_STOP));
  bool open = false;
  {
    std::lock_guard<std::recursive_mutex> lk(m_port);
    open = m_pPort && m_pPort->IsOpen();
  }
  // Nothing runs and nothing is open: a finish without a start.
  if (!sent && !open && !m_reader.joinable()) return FALSE;

  // The thread and the port are released even when the stop code could not be written.
  if (m_reader.joinable()) m_reader.join();
  {
    std::lock_guard<std::recursive_mutex> lk(m_state);
    m_frames.clear();
    m_queue.clear();
    if (m_pCurrent) {
      m_pCurrent.reset();
      Post(m_hNotify, kMsgLinkFailed);
    }
  }
  ClosePort();
  return sent;
}

// ---- reader thread -------------------------------------------------------------------------------

UINT BrovellaReaderThread(LPVOID pParam) {
  static_cast<CBrovellaApp*>(pParam)->ReaderLoop();
  return 0;
}

void CBrovellaApp::ReaderLoop() {
  if (m_fnReaderStarting) m_fnReaderStarting();
  bool hasPort;
  {
    std::lock_guard<std::recursive_mutex> lk(m_port);
    hasPort = m_pPort != nullptr;
    if (hasPort) m_pPort->Purge();
  }
  {
    std::lock_guard<std::mutex> lk(m_readyMutex);
    if (m_pReaderReady) m_pReaderReady->set_value();
    m_pReaderReady = nullptr;
  }
  if (!hasPort) {
    std::lock_guard<std::recursive_mutex> lk(m_state);
    Post(m_hNotify, kMsgLinkFailed);
    return;
  }
  m_rx.clear();
  m_lastInput = m_lastHeard = Clock::now();
  m_nStopsUnanswered = 0;
  m_bProtocolErrorPosted = false;
  while (!m_bStopRequest) {
    // Nothing thrown leaves the thread: the host would abort. What could not be held is dropped and
    // the host told, as of a failed link.
    try {
      ReaderCycle();
    } catch (const std::exception&) {
      std::lock_guard<std::recursive_mutex> lk(m_state);
      std::vector<int>().swap(m_samples);
      std::vector<TGaugeFrame>().swap(m_frames);
      std::vector<BYTE>().swap(m_rx);
      m_nSampleRoom = kIdleSamples;
      StopAllProcessLocked();
      Post(m_hNotify, kMsgLinkFailed, kGaugeEndNoMemory);
      m_lastInput = Clock::now();
    }
    Sleep(CurrentCodeIs(Code(CMD_SCAN)) ? 50 : 10);
  }
}

void CBrovellaApp::ReaderCycle() {
  SendStep();
  const bool got = ReadStep();
  if (!got && Clock::now() - m_lastInput > std::chrono::milliseconds(kSilenceMs)) {
    std::lock_guard<std::recursive_mutex> lk(m_state);
    // A move or scan of known pace is silent until its end or its first value (a dead distance): its
    // own bounds watch it, not the silence of the idle line.
    if (!m_pCurrent || m_pCurrent->m_nBoundMs <= 0) {
      Post(m_hNotify, kMsgLinkFailed, kGaugeEndTimeOut);
      // A silent line is told once, as such, not a second time as a scan without values.
      m_valueDue = std::max(m_valueDue, Clock::now() + std::chrono::milliseconds(kSilenceMs));
    }
    m_lastInput = Clock::now();
  }
  std::lock_guard<std::recursive_mutex> lk(m_state);
  SplitFrames(got);
  DispatchStep();
  WatchCurrent();
}

void CBrovellaApp::SendStep() {
  const CGaugeCommand* head = nullptr;
  std::unique_ptr<CGaugeCommand> copy;
  unsigned discards = 0;
  {
    std::lock_guard<std::recursive_mutex> lk(m_state);
    if (m_queue.empty() || m_pCurrent) return;
    head = m_queue.front().get();
    copy = std::make_unique<CGaugeCommand>(*head);
    discards = m_nDiscards;
  }
  {
    std::lock_guard<std::recursive_mutex> lk(m_port);
    if (!m_pPort || !m_pPort->IsOpen()) return;
    if (!SendCommandBytes(copy->m_nAddress, copy->m_Frame, copy->m_cParity, copy->m_nAddress == 0)) return;
  }
  if (m_fnCommandWritten) m_fnCommandWritten();
  std::lock_guard<std::recursive_mutex> lk(m_state);
  // StopAllProcess may have discarded it meanwhile (1224 told): then it is not in flight.
  if (m_nDiscards != discards) return;
  for (auto& cmd : m_queue) {
    if (cmd.get() == head) {
      cmd->m_bSent = 1;
      if (copy->m_nCode == ModelUnitBytes[m_nModel][UNIT_STOP]) ++m_nStopsUnanswered;
      m_sentAt = Clock::now();
      // Before its first value a stage may be silent over its dead distance and run-up, as long as
      // the whole scan may take; after it, the values keep coming.
      m_valueDue = m_sentAt + std::chrono::milliseconds(copy->m_nBoundMs > 0 ? copy->m_nBoundMs : kSilenceMs);
      m_nStepBytes = 0;
      m_nStepValues = 0;
      // A scan's or move's values are its own: none of an earlier one are read as this one's.
      if (IsMotionCode(copy->m_nCode)) {
        EmptySamples();
        if (copy->m_nValues >= 0)
          m_nSampleRoom = std::max<std::size_t>(kIdleSamples, 2 * static_cast<std::size_t>(copy->m_nValues) + 65);
      }
      m_pCurrent = std::move(copy);
      return;
    }
  }
}

bool CBrovellaApp::ReadStep() {
  std::vector<BYTE> bytes;
  {
    std::lock_guard<std::recursive_mutex> lk(m_port);
    if (!m_pPort || !m_pPort->IsOpen()) return false;
    const DWORD waiting = std::min(m_pPort->BytesWaiting(), kMaxReadPerCycle);
    if (waiting == 0) return false;
    bytes.resize(waiting);
    if (!m_pPort->Read(bytes.data(), waiting)) return false;
  }
  m_lastInput = m_lastHeard = Clock::now();
  m_nStepBytes += static_cast<long long>(bytes.size());
  m_rx.insert(m_rx.end(), bytes.begin(), bytes.end());
  return true;
}

// Cuts the bytes read into frames. A byte that cannot start a frame begins a run of garbage: the run
// is reported once (as a frame of that code) and skipped up to the next byte that can start a frame,
// so that the frames after it are read in step. A piece of a frame that got no more bytes during a
// whole cycle was cut off (the rest of a frame follows its start within a millisecond) and is dropped.
void CBrovellaApp::SplitFrames(bool bGotBytes) {
  std::size_t i = 0;
  bool garbage = false;
  while (i < m_rx.size()) {
    const BYTE code = m_rx[i];
    if (IsFrameCode(code)) {
      if (m_rx.size() - i < 3) break;
      m_frames.push_back({code, m_rx[i + 1], m_rx[i + 2]});
      i += 3;
      garbage = false;
    } else {
      if (!garbage) m_frames.push_back({code, 0, 0});
      garbage = true;
      ++i;
    }
  }
  m_rx.erase(m_rx.begin(), m_rx.begin() + static_cast<std::ptrdiff_t>(i));
  if (!bGotBytes) m_rx.clear();
}

void CBrovellaApp::DispatchStep() {
  m_queue.remove_if([](const std::unique_ptr<CGaugeCommand>& cmd) { return cmd->m_bSent != 0; });
  if (m_pCurrent) {
    if (!m_pCurrent->m_bWait) {
      m_pCurrent.reset();
    } else if (m_pCurrent->m_nCountdown != CGaugeCommand::kNoLimit && --m_pCurrent->m_nCountdown == 0) {
      // deleted in the next cycle
      m_pCurrent->m_bWait = 0;
      Post(m_pCurrent->m_hWnd, kMsgCommandNotConfirmed);
    }
  }
  std::vector<TGaugeFrame> frames;
  frames.swap(m_frames);
  for (const TGaugeFrame& f : frames) Decode(f);
}

int CBrovellaApp::Position(BYTE b1, BYTE b2, int nHigh) {
  if (nHigh == -1) {
    const int v = b1 + 256 * b2;
    return v >= 32768 ? v - 65536 : v;
  }
  const int v = nHigh + b1 + 256 * b2;
  return v >= 8388608 ? v - 16777216 : v;
}

void CBrovellaApp::Decode(const TGaugeFrame& f) {
  const bool model0 = m_nModel == 0;
  const BYTE b1 = f.nByte1;
  const BYTE b2 = f.nByte2;
  switch (f.nCode) {
    case 10:
      Acknowledge(b1);
      break;
    case 11:
      m_nHighX = model0 ? (b1 << 16) : -1;
      m_nHighY = model0 ? (b2 << 16) : -1;
      break;
    case 12:
      m_nPosX = 0;
      if (model0) {
        m_nPeriod = 0;
        m_nPosX = Position(b1, b2, m_nHighX);
      } else {
        m_nPeriod = b1 + 256 * b2;
      }
      break;
    case 13:
      if (model0) {
        m_Ports[0] = 0;
        m_Ports[1] = 0;
        m_nPosY = Position(b1, b2, m_nHighY);
      } else {
        m_nPosY = 0;
        m_Ports[0] = b1;
        m_Ports[1] = b2;
      }
      break;
    case 14:
      if (model0) {
        m_Ports[2] = 0;
        m_Ports[3] = 0;
        m_nPosZ = Position(b1, b2, m_nHighZ);
      } else {
        m_nPosZ = 0;
        m_Ports[2] = b1;
        m_Ports[3] = b2;
      }
      break;
    case 15:
      m_nRemoteKey = b1;
      if (model0) {
        m_Ports[4] = 0;
        m_nStops = (b2 & 0x3F) + ((b2 & 0x80) ? 0 : 0x80);
      } else {
        m_nStops = 0;
        m_Ports[4] = b1;
      }
      break;
    case 16:
      m_nHighZ = model0 ? (b1 << 16) : -1;
      break;
    case 20:
    case 30:
      StoreAltitude(b1, b2);
      break;
    default:
      ProtocolError();
      break;
  }
}

void CBrovellaApp::Acknowledge(BYTE nCode) {
  const BYTE* codes = ModelCommandCodes[m_nModel];
  if (nCode == ModelUnitBytes[m_nModel][UNIT_STOP]) {
    // A stop drops what is in flight before it goes out, so any other command in flight went out
    // after the stop this answers: the late answer to one of this link's stops leaves it be, and
    // only a stop none awaited ends it, the caller told why (the stage may still be moving).
    const bool awaited = m_nStopsUnanswered > 0;
    if (awaited) --m_nStopsUnanswered;
    if (!m_pCurrent) return;
    if (m_pCurrent->m_nCode == nCode) {
      Post(m_pCurrent->m_hWnd, kMsgCommandNotConfirmed);
      m_pCurrent.reset();
    } else if (!awaited) {
      GiveUpCurrent(kGaugeEndUnasked);
    }
  } else if (nCode == 0x0A) {
    // The device asks for the command again; a bounded number of times.
    if (m_pCurrent) {
      std::unique_ptr<CGaugeCommand> again = std::move(m_pCurrent);
      if (++again->m_nResends > kMaxResends) {
        Post(again->m_hWnd, kMsgCommandNotConfirmed);
      } else {
        again->m_bSent = 0;
        m_queue.push_front(std::move(again));
      }
    }
  } else if (nCode == codes[CMD_POSITION]) {
    FinishKind({CMD_POSITION});
  } else if (nCode == codes[CMD_X_MOVE] || nCode == codes[CMD_X_MOVE_LONG] || nCode == codes[CMD_MOVE_DB]) {
    FinishKind({CMD_X_MOVE, CMD_MOVE_DB});
  } else if (nCode == codes[CMD_Y_MOVE] || nCode == codes[CMD_Y_MOVE_LONG]) {
    FinishKind({CMD_Y_MOVE});
  } else if (nCode == codes[CMD_Z_MOVE] || nCode == codes[CMD_Z_MOVE_LONG]) {
    FinishKind({CMD_Z_MOVE});
  } else if (nCode == codes[CMD_SCAN]) {
    FinishKind({CMD_SCAN});
  } else if (nCode == codes[CMD_Z_SCANNING]) {
    FinishKind({CMD_Z_SCANNING});
  } else if (nCode == codes[CMD_Y_SCANNING]) {
    FinishKind({CMD_Y_SCANNING});
  } else if (nCode == codes[CMD_DISPLAY_TEXT]) {
    if (m_pCurrent && m_pCurrent->m_nCode == nCode) m_pCurrent.reset();
  }
}

void CBrovellaApp::FinishKind(std::initializer_list<int> codeIndices) {
  if (!m_pCurrent) return;
  for (int index : codeIndices) {
    if (m_pCurrent->m_nCode == ModelCommandCodes[m_nModel][index]) {
      Post(m_pCurrent->m_hWnd, static_cast<UINT>(m_pCurrent->m_nMessage));
      m_pCurrent.reset();
      return;
    }
  }
}

void CBrovellaApp::StoreAltitude(BYTE b1, BYTE b2) {
  const int raw = b1 + 256 * b2;
  int altitude;
  switch (m_nGaugeId.load()) {
    case 2: altitude = raw == 0 ? 0 : 32768 - raw; break;
    case 5: altitude = 65536 - raw; break;
    default: altitude = raw < 32768 ? raw + 32768 : raw - 32768; break;
  }
  m_nAltitude = altitude;
  // The store is bounded: a scan's room is what its count allows before it is ended (WatchCurrent), the
  // idle line's a fixed one; a gauge that streams unasked never grows it further.
  if (m_samples.size() < m_nSampleRoom) m_samples.push_back(altitude);
  ++m_nStepValues;
  m_valueDue = Clock::now() + std::chrono::milliseconds(kSilenceMs);
  FinishKind({CMD_ALTITUDE});
}

// An unknown frame code: everything queued stops and the caller hears of it. The frames after it are
// still read (SplitFrames found their start), so the port is not purged.
void CBrovellaApp::ProtocolError() {
  // A flooding line makes an error of every run of junk: the link is stopped and the window told
  // once per silence period, as of a silent line, not thousands of times a second. In between, a
  // command is not dropped unseen: it is confirmed or runs out of resends as usual.
  const Clock::time_point now = Clock::now();
  if (m_bProtocolErrorPosted && now - m_lastProtocolError < std::chrono::milliseconds(kSilenceMs)) return;
  m_bProtocolErrorPosted = true;
  m_lastProtocolError = now;
  StopAllProcessLocked();
  Post(m_hNotify, kMsgLinkFailed, kGaugeEndMalformed);
}

// Every command in flight ends within its time limit, else the ones queued behind it never go out,
// even once the device speaks again. One with a count-down ends on it (DispatchStep). A stage that
// keeps sending valid frames keeps the silence watch quiet: a move or scan of known pace is bounded by
// its own clock from the moment it went out, and a scan also by its values, which must keep coming and
// must not run well past the count it asked for. Any other awaits its answer for the silence period
// from its sending or the line's last byte. A move or scan given up stops the stage, and the command's
// window is told why, with the bytes received meanwhile.
void CBrovellaApp::WatchCurrent() {
  if (!m_pCurrent) return;
  const Clock::time_point now = Clock::now();
  if (m_pCurrent->m_nBoundMs <= 0) {
    if (m_pCurrent->m_bWait && m_pCurrent->m_nCountdown == CGaugeCommand::kNoLimit &&
        now - std::max(m_sentAt, m_lastHeard) > std::chrono::milliseconds(kSilenceMs))
      GiveUpCurrent(kGaugeEndTimeOut);
    return;
  }
  int reason = 0;
  if (m_pCurrent->m_nValues >= 0 && m_nStepValues > 2LL * m_pCurrent->m_nValues + 64)
    reason = kGaugeEndTooManyValues;
  else if (m_pCurrent->m_nValues >= 0 && now > m_valueDue)
    reason = kGaugeEndTimeOut;
  else if (now - m_sentAt > std::chrono::milliseconds(m_pCurrent->m_nBoundMs))
    reason = kGaugeEndTimeOut;
  if (reason == 0) return;
  GiveUpCurrent(reason);
}

void CBrovellaApp::GiveUpCurrent(int nReason) {
  if (!m_pCurrent) return;
  const HWND hWnd = m_pCurrent->m_hWnd;
  if (IsMotionCode(m_pCurrent->m_nCode))
    StopAllProcessLocked();
  else
    m_pCurrent.reset();
  Post(hWnd, kMsgCommandNotConfirmed, static_cast<WPARAM>(nReason),
       static_cast<LPARAM>(std::min<long long>(m_nStepBytes, 0x7FFFFFFF)));
}

/*
 * Plays the profiler's controller for tests: an accept thread starts one worker per connection,
 * and each worker reads a request, has Answer run it, then sends the reply, spoiled if a fault is
 * set for that operation. The position, stylus, range and trace are shared by the connections and
 * guarded by m_Lock, which Travel releases between ticks so that polls see the stylus moving. A
 * stop is a counter, m_nStopGeneration: moves and traces note it when they begin and end once it
 * changes. Start comes first; Stop, also run by the destructor, joins the threads.
 */
#include "QuantrelSim.h"

#include "InstrumentSims.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

namespace instrument_sims {

namespace {

// Result codes, sent as the first four bytes of a reply. Zero means success, except for operation
// 1, which answers 1.
constexpr int32_t kEndStop = 1004;
constexpr int32_t kAborted = 1100;
constexpr int32_t kNoRawData = 1103;
constexpr int32_t kStylusRaised = 1122;
constexpr int32_t kBadParameter = 1000;
// Period of the traverse simulation; it also bounds how long a running move takes to notice a
// stop.
constexpr int kTickMs = 5;

// Takes arguments off a request in order. A read past the end returns 0, leaves the position alone
// and clears ok for good, so a caller may read all its arguments and check ok once. It refers to
// the request's bytes, which must outlive it.
struct Reader {
  const std::vector<uint8_t>& b;
  size_t at = 0;
  bool ok = true;
  uint64_t Bytes(int n) {
    if (at + static_cast<size_t>(n) > b.size()) {
      ok = false;
      return 0;
    }
    uint64_t v = 0;
    for (int i = 0; i < n; ++i) v |= static_cast<uint64_t>(b[at + static_cast<size_t>(i)]) << (8 * i);
    at += static_cast<size_t>(n);
    return v;
  }
  int16_t I16() { return static_cast<int16_t>(Bytes(2)); }
  int32_t I32() { return static_cast<int32_t>(Bytes(4)); }
  double F64() {
    const uint64_t v = Bytes(8);
    double d;
    std::memcpy(&d, &v, 8);
    return d;
  }
};

// Appends the low n bytes, lowest first, whatever the host's byte order: 1004 (0x3EC) in four
// bytes goes out as EC 03 00 00.
void Put(std::vector<uint8_t>& out, uint64_t v, int n) {
  for (int i = 0; i < n; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void PutF64(std::vector<uint8_t>& out, double d) {
  uint64_t v;
  // Copying the bits keeps the double exact; a cast would convert its value to an integer.
  std::memcpy(&v, &d, 8);
  Put(out, v, 8);
}

bool SendAll(int fd, const uint8_t* p, size_t n) {
  while (n > 0) {
    // A peer that has gone must give an error here; without MSG_NOSIGNAL the SIGPIPE could end the
    // whole process.
    const ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL);
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

// Fills the whole buffer, or returns false when the peer closes, the socket fails or stop is set.
// The wait is cut into 100 ms slices so that an idle connection cannot hold up Stop.
bool ReadAll(int fd, uint8_t* p, size_t n, const std::atomic<bool>& stop) {
  while (n > 0) {
    pollfd pfd{fd, POLLIN, 0};
    const int ready = ::poll(&pfd, 1, 100);
    if (stop) return false;
    if (ready <= 0) continue;
    const ssize_t r = ::recv(fd, p, n, 0);
    if (r <= 0) return false;
    p += r;
    n -= static_cast<size_t>(r);
  }
  return true;
}

}  // namespace

// An unknown name also returns None, so only ok tells it apart from a real "none".
EQuantrelFault ParseQuantrelFault(const std::string& name, bool& ok) {
  ok = true;
  if (name == "cut") return EQuantrelFault::Cut;
  if (name == "oversize") return EQuantrelFault::Oversize;
  if (name == "short") return EQuantrelFault::Short;
  if (name == "flood") return EQuantrelFault::Flood;
  if (name == "silence") return EQuantrelFault::Silence;
  if (name == "fewer") return EQuantrelFault::Fewer;
  ok = name == "none";
  return EQuantrelFault::None;
}

// The start position is read from m_Options because the parameter has been moved from by then;
// this relies on m_Options being declared before m_dX.
CQuantrelSim::CQuantrelSim(TQuantrelOptions options) : m_Options(std::move(options)), m_dX(m_Options.dStartX) {}

CQuantrelSim::~CQuantrelSim() { Stop(); }

bool CQuantrelSim::Start() {
  m_nListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (m_nListen < 0) return false;
  // Lets a fixed port be bound again while connections of an earlier run linger in TIME_WAIT.
  const int one = 1;
  ::setsockopt(m_nListen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  at.sin_port = htons(static_cast<uint16_t>(m_Options.nPort));
  socklen_t len = sizeof at;
  // With port 0 the system picks the port at bind, and getsockname writes it back into the address
  // for Port() to report.
  if (::bind(m_nListen, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || ::listen(m_nListen, 16) != 0 ||
      ::getsockname(m_nListen, reinterpret_cast<sockaddr*>(&at), &len) != 0) {
    ::close(m_nListen);
    m_nListen = -1;
    return false;
  }
  m_nPort = ntohs(at.sin_port);
  m_Acceptor = std::thread([this] { Accept(); });
  return true;
}

void CQuantrelSim::Stop() {
  // The first call does the work; a later one, such as the destructor's after an explicit Stop,
  // returns at once.
  if (m_bStop.exchange(true)) return;
  // Ends moves and traces in progress; their workers could otherwise not be joined until the
  // traverse had finished.
  ++m_nStopGeneration;
  // The acceptor goes first: it appends to m_Workers without a lock, so the list may be walked
  // only once that thread has ended. The listening socket is closed last because the acceptor
  // polls it.
  if (m_Acceptor.joinable()) m_Acceptor.join();
  for (std::thread& t : m_Workers) t.join();
  m_Workers.clear();
  if (m_nListen >= 0) ::close(m_nListen);
  m_nListen = -1;
}

void CQuantrelSim::Accept() {
  while (!m_bStop) {
    pollfd pfd{m_nListen, POLLIN, 0};
    if (::poll(&pfd, 1, 50) <= 0) continue;
    const int fd = ::accept4(m_nListen, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // Replies are small, so they are sent at once instead of being held back to be merged with
    // later data.
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    m_Workers.emplace_back([this, fd] { Serve(fd); });
  }
}

void CQuantrelSim::Serve(int fd) {
  {
    // Registers the socket so that DropConnections can reach it.
    std::lock_guard<std::mutex> lock(m_Lock);
    m_arrClients.push_back(fd);
  }
  while (!m_bStop) {
    uint8_t head[4];
    if (!ReadAll(fd, head, 4, m_bStop)) break;
    // The top byte is widened to unsigned before the shift, since as a plain int it could run into
    // the sign bit.
    const uint32_t n = head[0] | head[1] << 8 | head[2] << 16 | static_cast<uint32_t>(head[3]) << 24;
    // A body holds at least its four-byte operation number, which the decoding of body[0] to
    // body[3] below relies on. The longest request Answer reads has 24 bytes: operation, point
    // count and two doubles.
    if (n < 4 || n > 64) break;
    std::vector<uint8_t> body(n);
    if (!ReadAll(fd, body.data(), n, m_bStop)) break;
    std::vector<uint8_t> reply = Answer(body);
    // Answer returns nothing when arguments are missing; the connection then closes without a
    // reply.
    if (reply.empty()) break;
    const uint32_t op = body[0] | body[1] << 8 | body[2] << 16 | static_cast<uint32_t>(body[3]) << 24;
    std::vector<uint8_t> frame;
    uint32_t length = static_cast<uint32_t>(reply.size());
    EQuantrelFault fault = EQuantrelFault::None;
    {
      // The fault is looked up after the operation has run, so one set during a long move still
      // spoils that move's reply. Fewer needs nothing here, as Answer has already shortened the
      // list.
      std::lock_guard<std::mutex> lock(m_Lock);
      if (static_cast<int>(op) == m_Options.nFaultOperation) fault = m_Options.eFault;
    }
    if (fault != EQuantrelFault::None) {
      if (fault == EQuantrelFault::Cut) {
        // The length promises more than comes before the line drops.
        Put(frame, length, 4);
        // For operation 5 the reply has 20 bytes: the length says 20 and 10 follow.
        frame.insert(frame.end(), reply.begin(), reply.begin() + static_cast<long>(reply.size() / 2));
        SendAll(fd, frame.data(), frame.size());
        break;
      }
      if (fault == EQuantrelFault::Silence) {
        // The request is taken and never answered; the connection stays open until the end.
        while (!m_bStop) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        break;
      }
      if (fault == EQuantrelFault::Flood) {
        // Bytes without end in place of the reply, until the peer leaves.
        FloodLine(fd, m_bStop, size_t{16} << 20);
        break;
      }
      if (fault == EQuantrelFault::Oversize && op == 12) {
        // Keeps the result code, then claims 200000 readings, more than the 120000 a trace may ask
        // for, and sends them all as zeros. The frame length agrees at 800008 bytes, so just the
        // count is out of bounds. Other operations are answered unchanged under this fault.
        reply.resize(4);
        Put(reply, 200000, 4);
        reply.resize(8 + 4 * 200000, 0);
        length = static_cast<uint32_t>(reply.size());
      } else if (fault == EQuantrelFault::Short) {
        // The length is shortened too, so the frame is complete but its last value lacks two
        // bytes. Replies hold at least the four-byte result, so there is always enough to cut.
        reply.resize(reply.size() - 2);
        length = static_cast<uint32_t>(reply.size());
      }
    }
    Put(frame, length, 4);
    frame.insert(frame.end(), reply.begin(), reply.end());
    if (!SendAll(fd, frame.data(), frame.size())) break;
  }
  {
    // The descriptor leaves the list before it is closed; otherwise DropConnections could shut
    // down a new connection that had been given the same number.
    std::lock_guard<std::mutex> lock(m_Lock);
    m_arrClients.erase(std::remove(m_arrClients.begin(), m_arrClients.end(), fd), m_arrClients.end());
  }
  ::close(fd);
}

void CQuantrelSim::SetFault(EQuantrelFault eFault, int nOperation) {
  std::lock_guard<std::mutex> lock(m_Lock);
  m_Options.eFault = eFault;
  m_Options.nFaultOperation = nOperation;
}

void CQuantrelSim::DropConnections() {
  std::lock_guard<std::mutex> lock(m_Lock);
  // Shuts the sockets down without closing them: each worker owns its descriptor, sees the end of
  // the stream and closes it itself.
  for (int fd : m_arrClients) ::shutdown(fd, SHUT_RDWR);
}

// The caller must hold m_Lock, which is not recursive. The extra bits are added to the real ones
// and cannot clear them.
uint32_t CQuantrelSim::StatusLocked() const {
  uint32_t s = m_nExtraStatus;
  if (m_bRaised) s |= kStatusRaised;
  if (m_dX >= kTravel - 1e-9) s |= kStatusRightStop;
  if (m_dX <= 1e-9) s |= kStatusLeftStop;
  return s;
}

int32_t CQuantrelSim::GaugeAt(double x) const {
  // A 0.5 um step over the middle third of every millimetre from the last trace's start, on a
  // 0.1 um/mm slope; in counts.
  const double rel = x - m_dTrace0;
  // Example with the trace started at 5.0 and x at 5.5: the slope gives 0.05 um, 0.5 mm lies in
  // the middle third and adds 0.5, and 0.55 um is 1833 counts, or 18333 in the low range.
  double um = 0.1 * rel;
  const double third = std::fmod(std::fabs(rel), 1.0) * 3.0;
  if (third >= 1.0 && third < 2.0) um += 0.5;
  const double count = m_bLow ? 3e-5 : 3e-4;  // um per count
  return static_cast<int32_t>(std::lround(um / count));
}

// Advances the shared position tick by tick on the calling worker's thread, so the reply waits
// until the move ends. A stopped plain move returns 0, a stopped trace kAborted. Readings taken
// before an abort or a hardware stop stay in m_arTrace for operation 12.
int32_t CQuantrelSim::Travel(double dTarget, double dSpeed, bool bTrace, int32_t nPoints, double dSpacing) {
  // Noted on entry, so a stop sent earlier does not cancel this move.
  const unsigned generation = m_nStopGeneration.load();
  // Distance per tick in mm: at 1 mm/s and a speed-up of 1 it is 0.005 mm, which passes five
  // points of a trace spaced at 0.001 mm.
  const double step = dSpeed * m_Options.dSpeedUp * kTickMs / 1000.0;
  int32_t next = 0;
  double x0;
  {
    std::lock_guard<std::mutex> lock(m_Lock);
    x0 = m_dX;
    if (bTrace) {
      m_arTrace.clear();
      m_dTrace0 = x0;
    }
  }
  const double dir = dTarget >= x0 ? 1.0 : -1.0;
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(m_Lock);
      if (bTrace) {
        // Readings at every point the traverse passed.
        while (next < nPoints && (x0 + next * dSpacing) * dir <= m_dX * dir + 1e-12) {
          m_arTrace.push_back(GaugeAt(x0 + next * dSpacing));
          ++next;
        }
        if (next >= nPoints) return 0;
      }
      // Tested before the hardware stops, so a move whose target is exactly 0 or 50 mm counts as
      // arrived.
      if (std::fabs(m_dX - dTarget) < 1e-12 && !bTrace) return 0;
      if ((dir > 0 && m_dX >= kTravel) || (dir < 0 && m_dX <= 0.0)) return kEndStop;
      double x = m_dX + dir * step;
      // Shortens the last step so that the stylus lands on the target and does not swing past it.
      if ((x - dTarget) * dir > 0) x = dTarget;
      m_dX = std::min(kTravel, std::max(0.0, x));
    }
    if (m_nStopGeneration.load() != generation) return bTrace ? kAborted : 0;
    // Sleeps with m_Lock released, which is when polls and stops from other connections get
    // through.
    std::this_thread::sleep_for(std::chrono::milliseconds(kTickMs));
  }
}

// Runs one operation and builds its reply. A code preset in mapErrors is answered in place of the
// action, but arguments are still read, so a truncated request closes the connection even then.
std::vector<uint8_t> CQuantrelSim::Answer(const std::vector<uint8_t>& request) {
  Reader in{request};
  const int op = static_cast<int>(in.Bytes(4));
  std::vector<uint8_t> out;
  int32_t code = 0;
  {
    std::lock_guard<std::mutex> lock(m_Lock);
    // Counted and logged before any check, so refused, malformed and unknown requests show up in
    // Calls and Operations too.
    ++m_mapCalls[op];
    m_arOperations.push_back(static_cast<uint32_t>(op));
    auto it = m_Options.mapErrors.find(op);
    if (it != m_Options.mapErrors.end()) code = it->second;
  }
  auto finish = [&](int32_t c) {
    out.clear();
    Put(out, static_cast<uint32_t>(c), 4);
  };
  switch (op) {
    case 1: {
      in.I16();
      finish(code ? code : 1);
      break;
    }
    case 3: {
      // Declarators in one declaration are evaluated left to right, so x is read before speed as
      // the request has them.
      const double x = in.F64(), speed = in.F64();
      if (!in.ok) return {};
      // Written as a negated comparison so that a NaN speed is refused as well.
      if (code == 0 && !(speed > 0)) code = kBadParameter;
      if (code == 0) {
        // A target off the traverse is approached as far as it goes: for 60 mm the stylus travels
        // to 50, and the next line turns the arrival into kEndStop.
        code = Travel(std::min(kTravel, std::max(0.0, x)), speed, false, 0, 0);
        if (code == 0 && (x < 0 || x > kTravel)) code = kEndStop;
      }
      finish(code);
      break;
    }
    case 4: {
      const int16_t up = in.I16();
      if (!in.ok) return {};
      if (code == 0) {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_bRaised = up != 0;
      }
      finish(code);
      break;
    }
    case 5: {
      // One lock covers all three values, so position, gauge and status belong to the same moment.
      // They are sent even with an error code. A fixed gauge count takes precedence over the 0
      // read with a raised stylus.
      std::lock_guard<std::mutex> lock(m_Lock);
      finish(code);
      PutF64(out, m_dX);
      Put(out, static_cast<uint32_t>(m_bGaugeFixed ? m_nGaugeFixed : m_bRaised ? 0 : GaugeAt(m_dX)), 4);
      Put(out, StatusLocked(), 4);
      break;
    }
    case 6: {
      const double x = in.F64();
      if (!in.ok) return {};
      if (code == 0) {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_dX = x;
      }
      finish(code);
      break;
    }
    case 7:
      // Reaches every move or trace in progress, whichever connection started it; with none
      // running it has no effect on later ones.
      if (code == 0) ++m_nStopGeneration;
      finish(code);
      break;
    case 8: {
      const double speed = in.F64();
      const int16_t direction = in.I16();
      if (!in.ok) return {};
      if (code == 0 && !(speed > 0)) code = kBadParameter;
      if (code == 0) {
        code = Travel(direction ? kTravel : 0.0, speed, false, 0, 0);
        if (code == kEndStop) code = 0;  // the hardware stop ends the move
      }
      finish(code);
      break;
    }
    case 10: {
      const int16_t low = in.I16();
      if (!in.ok) return {};
      if (code == 0) {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_bLow = low != 0;
      }
      finish(code);
      break;
    }
    case 11:
    case 14: {
      const int32_t points = in.I32();
      const double spacing = in.F64(), speed = in.F64();
      if (!in.ok) return {};
      if (code == 0 && (points <= 0 || points > 120000 || !(spacing > 0) || !(speed > 0))) code = kBadParameter;
      if (code == 0) {
        std::lock_guard<std::mutex> lock(m_Lock);
        // Checked once, before the trace starts; raising the stylus later does not end it.
        if (m_bRaised) code = kStylusRaised;
      }
      if (code == 0 && op == 11) {
        double x0;
        {
          std::lock_guard<std::mutex> lock(m_Lock);
          x0 = m_dX;
        }
        // One less than the number of points, as the first reading is taken at the start: 1001
        // points at 0.001 mm cover 1 mm.
        code = Travel(x0 + (points - 1) * spacing, speed, true, points, spacing);
      } else if (code == 0) {
        // Readings in place, as long as the trace would have taken.
        const unsigned generation = m_nStopGeneration.load();
        // For 1001 points at 0.001 mm, 0.5 mm/s and a speed-up of 10 this is 1 / 0.5 / 10 = 0.2 s.
        // The wait holds no lock, so polls go on.
        const auto duration = std::chrono::duration<double>((points - 1) * spacing / speed / m_Options.dSpeedUp);
        const auto end = std::chrono::steady_clock::now() + duration;
        while (std::chrono::steady_clock::now() < end && m_nStopGeneration.load() == generation)
          std::this_thread::sleep_for(std::chrono::milliseconds(kTickMs));
        std::lock_guard<std::mutex> lock(m_Lock);
        m_arTrace.assign(static_cast<size_t>(points), GaugeAt(m_dX));
        // Lays a ripple of -3 to +3 counts, repeating every seven readings, over the constant
        // gauge value.
        for (int32_t i = 0; i < points; ++i) m_arTrace[static_cast<size_t>(i)] += (i % 7) - 3;
        if (m_nStopGeneration.load() != generation) code = kAborted;
      }
      finish(code);
      break;
    }
    case 12: {
      // Held until the readings are copied out, since a trace on another connection could clear or
      // extend the list meanwhile.
      std::lock_guard<std::mutex> lock(m_Lock);
      if (code == 0 && m_arTrace.empty()) code = kNoRawData;
      finish(code);
      const std::vector<int32_t> none;
      const std::vector<int32_t>& values = code == 0 ? m_arTrace : none;
      size_t count = values.size();
      // m_Lock is held: the fault is read as it stands.
      if (m_Options.nFaultOperation == 12 && m_Options.eFault == EQuantrelFault::Fewer)
        count -= std::min<size_t>(count, 100);
      Put(out, static_cast<uint32_t>(count), 4);
      for (size_t i = 0; i < count; ++i) Put(out, static_cast<uint32_t>(values[i]), 4);
      break;
    }
    case 13:
      finish(code);
      break;
    case 15: {
      const int16_t on = in.I16();
      if (!in.ok) return {};
      if (code == 0) {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_bKeypad = on != 0;
      }
      finish(code);
      break;
    }
    default:
      // Overrides a code preset for an unknown operation.
      finish(kBadParameter);
      break;
  }
  return out;
}

// These getters lock because workers change the state while a test reads it; lists are returned as
// copies.
double CQuantrelSim::X() const {
  std::lock_guard<std::mutex> lock(m_Lock);
  return m_dX;
}
bool CQuantrelSim::Raised() const {
  std::lock_guard<std::mutex> lock(m_Lock);
  return m_bRaised;
}
bool CQuantrelSim::LowRange() const {
  std::lock_guard<std::mutex> lock(m_Lock);
  return m_bLow;
}
bool CQuantrelSim::Keypad() const {
  std::lock_guard<std::mutex> lock(m_Lock);
  return m_bKeypad;
}
int CQuantrelSim::Calls(int nOperation) const {
  std::lock_guard<std::mutex> lock(m_Lock);
  auto it = m_mapCalls.find(nOperation);
  return it == m_mapCalls.end() ? 0 : it->second;
}
std::vector<int32_t> CQuantrelSim::LastTrace() const {
  std::lock_guard<std::mutex> lock(m_Lock);
  return m_arTrace;
}
std::vector<uint32_t> CQuantrelSim::Operations() const {
  std::lock_guard<std::mutex> lock(m_Lock);
  return m_arOperations;
}
void CQuantrelSim::SetError(int nOperation, int32_t nCode) {
  std::lock_guard<std::mutex> lock(m_Lock);
  // Zero removes the entry, so the operation runs again. A request already being carried out keeps
  // the code it looked up at its start.
  if (nCode == 0) m_Options.mapErrors.erase(nOperation);
  else m_Options.mapErrors[nOperation] = nCode;
}
// Affects the gauge value of operation 5; traces still follow the profile.
void CQuantrelSim::SetGaugeFixed(bool bFixed, int32_t nCount) {
  std::lock_guard<std::mutex> lock(m_Lock);
  m_bGaugeFixed = bFixed;
  m_nGaugeFixed = nCount;
}
void CQuantrelSim::SetStatusExtra(uint32_t nBits) {
  std::lock_guard<std::mutex> lock(m_Lock);
  m_nExtraStatus = nBits;
}

}  // namespace instrument_sims

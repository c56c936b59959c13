/*
 * Turns string bindings into connected TCP sockets and moves whole PDUs over them for a client
 * that makes one call at a time. A call connects and binds on first use, sends its request as
 * fragments, then feeds each PDU it reads to an assembler until the reply is whole. The deadline
 * waits share one pattern: poll for the time left, then send or receive, and throw once the time
 * is up. One mutex serialises connecting and calling, while a second guards just the socket
 * pointer, so that a shutdown can reach a socket on which a call is blocked.
 */
#include "RpcTransport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <climits>
#include <cerrno>
#include <cstring>

// ---- string bindings -------------------------------------------------------------------------------

RPC_STATUS RpcParseStringBinding(const std::string& s, TRpcStringBinding& out) {
  // Clears fields left from an earlier parse. The parts are filled in as they are found, so after
  // an error return out may hold some of them.
  out = TRpcStringBinding();
  std::string rest = s;
  if (const size_t at = rest.find('@'); at != std::string::npos) {
    out.strObjectUuid = rest.substr(0, at);
    rest = rest.substr(at + 1);
  }
  // Splits at the first colon, so an address that itself contains colons stays whole in the
  // remainder.
  const size_t colon = rest.find(':');
  if (colon == std::string::npos || colon == 0) return RPC_S_INVALID_STRING_BINDING;
  out.strProtseq = rest.substr(0, colon);
  rest = rest.substr(colon + 1);
  if (const size_t open = rest.find('['); open != std::string::npos) {
    if (rest.back() != ']') return RPC_S_INVALID_STRING_BINDING;
    // The 2 stands for both brackets: "host[4747,opt]" has 14 characters and open is 4, so 8
    // characters are taken, "4747,opt". An empty "[]" gives length 0.
    std::string inner = rest.substr(open + 1, rest.size() - open - 2);
    rest = rest.substr(0, open);
    if (const size_t comma = inner.find(','); comma != std::string::npos) {
      out.strOptions = inner.substr(comma + 1);
      inner = inner.substr(0, comma);
    }
    out.strEndpoint = inner;
  }
  // Catches a "]" with no opening bracket, or a second "@" after the colon.
  if (rest.find_first_of("[]@") != std::string::npos) return RPC_S_INVALID_STRING_BINDING;
  out.strNetworkAddress = rest;
  return RPC_S_OK;
}

std::string RpcComposeStringBinding(const TRpcStringBinding& b) {
  std::string s;
  if (!b.strObjectUuid.empty()) s += b.strObjectUuid + "@";
  s += b.strProtseq + ":" + b.strNetworkAddress;
  // Options without an endpoint still get brackets and a leading comma, "[,opt]", which the parser
  // reads back as an empty endpoint plus options.
  if (!b.strEndpoint.empty() || !b.strOptions.empty()) {
    s += "[" + b.strEndpoint;
    if (!b.strOptions.empty()) s += "," + b.strOptions;
    s += "]";
  }
  return s;
}

WORD RpcEndpointPort(const std::string& strEndpoint) {
  std::string e = strEndpoint;
  if (e.rfind("endpoint=", 0) == 0) e = e.substr(9);
  // Five digits at most keep v at 99999 or less, so the sum cannot overflow; the range check at
  // the end then turns "70000" into 0.
  if (e.empty() || e.size() > 5) return 0;
  unsigned long v = 0;
  for (char c : e) {
    if (c < '0' || c > '9') return 0;
    v = v * 10 + unsigned(c - '0');
  }
  return v > 0 && v <= 65535 ? static_cast<WORD>(v) : 0;
}

// ---- sockets ---------------------------------------------------------------------------------------

namespace {

// Gives an empty string for a family other than IPv4 and IPv6, because buf starts zeroed.
std::string AddressText(const sockaddr_storage& ss) {
  char buf[INET6_ADDRSTRLEN] = {};
  if (ss.ss_family == AF_INET)
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(ss).sin_addr, buf, sizeof buf);
  else if (ss.ss_family == AF_INET6)
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(ss).sin6_addr, buf, sizeof buf);
  return buf;
}

[[noreturn]] void Transport(const char* what) { RpcThrow(RPC_S_CALL_FAILED, what); }

}  // namespace

CRpcSocket::~CRpcSocket() {
  if (m_fd >= 0) close(m_fd);
}

// Leaves the descriptor open: closing it here would let the system reuse its number while another
// thread is still blocked on it. The destructor closes it once the last owner is gone.
void CRpcSocket::Shutdown() {
  if (m_fd >= 0) shutdown(m_fd, SHUT_RDWR);
}

void CRpcSocket::SendAll(const std::vector<BYTE>& bytes) { SendAll(bytes, -1); }

void CRpcSocket::SendAll(const std::vector<BYTE>& bytes, int nLimitMs) {
  // With a negative limit this value is computed but not used; the next line passes null instead.
  const TDeadline by = std::chrono::steady_clock::now() + std::chrono::milliseconds(nLimitMs);
  SendAllBy(bytes, nLimitMs >= 0 ? &by : nullptr);
}

void CRpcSocket::SendAllBy(const std::vector<BYTE>& bytes, const TDeadline* pBy) {
  size_t done = 0;
  while (done < bytes.size()) {
    if (pBy) {
      // A peer that reads nothing fills the socket's buffer; it does not hold the sender for ever.
      const long long left =
          std::chrono::ceil<std::chrono::milliseconds>(*pBy - std::chrono::steady_clock::now()).count();
      // The time left is worked out again on each turn, so interrupted waits and partial sends do
      // not extend the deadline. Rounding up makes 0.3 ms count as 1, and at or past the deadline
      // poll is skipped and r is 0, which throws.
      pollfd pfd{m_fd, POLLOUT, 0};
      const int r = left > 0 ? poll(&pfd, 1, static_cast<int>(std::min<long long>(left, INT_MAX))) : 0;
      if (r < 0 && errno == EINTR) continue;
      if (r == 0) Transport("no room to send within the time limit");
    }
    // MSG_NOSIGNAL turns a broken connection into an error return instead of a SIGPIPE that could
    // end the process. MSG_DONTWAIT matters under a deadline: poll promises some room, not room
    // for all the bytes, and a blocking send could wait past the limit for the rest.
    const int flags = MSG_NOSIGNAL | (pBy ? MSG_DONTWAIT : 0);
    const ssize_t n = send(m_fd, bytes.data() + done, bytes.size() - done, flags);
    // The room poll reported was not there after all, so wait again for what remains of the time.
    if (n < 0 && pBy && (errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) Transport("connection lost while sending");
    done += size_t(n);
  }
}

// Returns false just when bAllowEof is set and nothing has been read yet; a receive error at that
// point counts like an end of stream. Once a byte has arrived, an end or error throws. With n of 0
// it returns true without touching the socket, as for a PDU that is all header.
bool CRpcSocket::ReadExact(BYTE* p, size_t n, bool bAllowEof, const TDeadline* pBy) {
  size_t done = 0;
  while (done < n) {
    if (pBy) {
      // A peer that holds a PDU back (or never sends one) does not hold the connection for ever.
      using std::chrono::milliseconds;
      const long long left = std::chrono::ceil<milliseconds>(*pBy - std::chrono::steady_clock::now()).count();
      pollfd pfd{m_fd, POLLIN, 0};
      const int r = left > 0 ? poll(&pfd, 1, static_cast<int>(std::min<long long>(left, INT_MAX))) : 0;
      if (r < 0 && errno == EINTR) continue;
      if (r == 0) Transport("no data within the time limit");
    }
    // Needs no MSG_DONTWAIT: recv returns whatever has arrived, even a single byte, and the loop
    // collects the rest.
    const ssize_t r = recv(m_fd, p + done, n - done, 0);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) {
      if (done == 0 && bAllowEof) return false;
      Transport("connection ended inside a PDU");
    }
    done += size_t(r);
  }
  return true;
}

bool CRpcSocket::ReadPdu(std::vector<BYTE>& pdu) { return ReadPdu(pdu, -1, -1); }

bool CRpcSocket::ReadPdu(std::vector<BYTE>& pdu, int nFirstByteMs, int nPduMs) {
  using Clock = std::chrono::steady_clock;
  pdu.assign(kRpcHeaderSize, 0);
  // The first byte is awaited on its own clock, so a connection may stay quiet between PDUs under
  // one limit while a PDU already begun is held to another.
  const TDeadline first = Clock::now() + std::chrono::milliseconds(nFirstByteMs);
  if (!ReadExact(pdu.data(), 1, true, nFirstByteMs >= 0 ? &first : nullptr)) return false;
  const TDeadline whole = Clock::now() + std::chrono::milliseconds(nPduMs);
  const TDeadline* pBy = nPduMs >= 0 ? &whole : nullptr;
  ReadExact(pdu.data() + 1, kRpcHeaderSize - 1, false, pBy);
  // The length must be known before the body can be read. It counts the header too, so the
  // subtraction below relies on wFragLength being no smaller than kRpcHeaderSize.
  const TRpcPduHeader h = RpcParseHeader(pdu.data(), pdu.size());
  pdu.resize(h.wFragLength);  // at most 65535 bytes: the length field bounds it
  ReadExact(pdu.data() + kRpcHeaderSize, h.wFragLength - kRpcHeaderSize, false, pBy);
  return true;
}

// Takes an absolute time rather than a duration, so a caller reading several fragments can pass
// the same deadline to each and bound them all together.
bool CRpcSocket::ReadPduBy(std::vector<BYTE>& pdu, std::chrono::steady_clock::time_point by) {
  pdu.assign(kRpcHeaderSize, 0);
  if (!ReadExact(pdu.data(), 1, true, &by)) return false;
  ReadExact(pdu.data() + 1, kRpcHeaderSize - 1, false, &by);
  const TRpcPduHeader h = RpcParseHeader(pdu.data(), pdu.size());
  pdu.resize(h.wFragLength);
  ReadExact(pdu.data() + kRpcHeaderSize, h.wFragLength - kRpcHeaderSize, false, &by);
  return true;
}

std::string CRpcSocket::PeerAddress() const {
  sockaddr_storage ss{};
  socklen_t len = sizeof ss;
  // On a socket that is no longer connected this fails and the address comes back empty.
  if (getpeername(m_fd, reinterpret_cast<sockaddr*>(&ss), &len) != 0) return {};
  return AddressText(ss);
}

std::string CRpcSocket::LocalAddress() const {
  sockaddr_storage ss{};
  socklen_t len = sizeof ss;
  if (getsockname(m_fd, reinterpret_cast<sockaddr*>(&ss), &len) != 0) return {};
  return AddressText(ss);
}

// Compares text, not numbers. The last form is an IPv4 loopback address as an IPv6 socket reports
// it.
bool RpcIsLoopbackAddress(const std::string& a) {
  return a.rfind("127.", 0) == 0 || a == "::1" || a.rfind("::ffff:127.", 0) == 0;
}

// ---- client ----------------------------------------------------------------------------------------

namespace {

// connect() that gives up after nLimitMs (negative: waits as long as the system does).
bool ConnectWithin(int fd, const sockaddr* pAddr, socklen_t nLen, int nLimitMs) {
  if (nLimitMs < 0) return connect(fd, pAddr, nLen) == 0;
  const int flags = fcntl(fd, F_GETFL);
  // Non-blocking mode makes connect return at once with EINPROGRESS, so that the wait can be done
  // by poll with a limit.
  if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return false;
  bool ok = connect(fd, pAddr, nLen) == 0;
  if (!ok && errno == EINPROGRESS) {
    const auto by = std::chrono::steady_clock::now() + std::chrono::milliseconds(nLimitMs);
    for (;;) {
      const long long left =
          std::chrono::ceil<std::chrono::milliseconds>(by - std::chrono::steady_clock::now()).count();
      pollfd pfd{fd, POLLOUT, 0};
      const int r = left > 0 ? poll(&pfd, 1, static_cast<int>(std::min<long long>(left, INT_MAX))) : 0;
      if (r < 0 && errno == EINTR) continue;
      // Time run out or a failed poll leaves ok false; the caller then closes the descriptor.
      if (r <= 0) break;
      int err = 0;
      socklen_t len = sizeof err;
      // A refused connection also makes the socket writable, so SO_ERROR has to tell success from
      // failure.
      ok = getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
      break;
    }
  }
  // Restores blocking mode, which sends and reads without a deadline depend on: they treat EAGAIN
  // as a lost connection.
  return ok && fcntl(fd, F_SETFL, flags) == 0;
}

}  // namespace

CRpcClientBinding::CRpcClientBinding(const TRpcStringBinding& binding, const TRpcSyntaxId& iface)
    : m_Binding(binding), m_Iface(iface) {}

CRpcClientBinding::~CRpcClientBinding() = default;

// Hands out a shared copy, so the socket outlives the lock and stays valid for its user even if
// the binding drops it meanwhile.
std::shared_ptr<CRpcSocket> CRpcClientBinding::GetSocket() const {
  std::lock_guard<std::mutex> lock(m_SocketLock);
  return m_pSocket;
}

void CRpcClientBinding::SetSocket(std::shared_ptr<CRpcSocket> p) {
  std::lock_guard<std::mutex> lock(m_SocketLock);
  m_pSocket = std::move(p);
}

RPC_STATUS CRpcClientBinding::Connect() {
  // Held through the whole connect and bind, so two threads cannot both open a connection. The
  // mutex is not recursive, so a caller must not already hold it.
  std::lock_guard<std::mutex> lock(m_Lock);
  if (GetSocket()) return RPC_S_OK;
  // Shutdown is final: the flag is not reset, so a binding that was ended does not connect again.
  if (m_bShutdown) return RPC_S_CALL_FAILED_DNE;
  if (m_Binding.strProtseq != "ncalrpc" && m_Binding.strProtseq != "ncacn_ip_tcp") return RPC_S_PROTSEQ_NOT_SUPPORTED;
  std::string host = m_Binding.strNetworkAddress;
  if (m_Binding.strProtseq == "ncalrpc" || host.empty()) host = "127.0.0.1";  // local calls stay on this host
  const WORD wPort = RpcEndpointPort(m_Binding.strEndpoint);
  if (!wPort) return RPC_S_INVALID_ENDPOINT_FORMAT;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* res = nullptr;
  if (getaddrinfo(host.c_str(), std::to_string(wPort).c_str(), &hints, &res) != 0 || !res)
    return RPC_S_SERVER_UNAVAILABLE;
  std::shared_ptr<CRpcSocket> pSocket;
  const int nLimit = LimitMs();
  // Tries the resolved addresses in order until one connects. Each attempt gets the full limit:
  // with 5000 ms and two silent addresses this loop can take about 10 seconds.
  for (addrinfo* ai = res; ai && !pSocket; ai = ai->ai_next) {
    const int fd = socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol);
    if (fd < 0) continue;
    if (ConnectWithin(fd, ai->ai_addr, ai->ai_addrlen, nLimit)) {
      const int one = 1;
      // Sends small PDUs at once instead of letting TCP hold them back to be merged with later
      // data.
      setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      pSocket = std::make_shared<CRpcSocket>(fd);
    } else {
      close(fd);
    }
  }
  freeaddrinfo(res);
  if (!pSocket) return RPC_S_SERVER_UNAVAILABLE;
  // Published before the bind exchange, so a Shutdown from another thread can wake the waits
  // below.
  SetSocket(pSocket);
  // Shutdown sets the flag before it looks for the socket, and here the socket is stored before
  // the flag is read. Whichever way the two threads interleave, at least one of them sees the
  // other's write and shuts the socket down.
  if (m_bShutdown) pSocket->Shutdown();  // ended while connecting
  try {
    TRpcBind bind;
    bind.wMaxXmit = kRpcMaxFrag;
    bind.wMaxRecv = kRpcMaxFrag;
    bind.contexts.push_back({0, m_Iface, {kNdrTransferSyntax}});
    std::chrono::steady_clock::time_point by;
    SendPdu(RpcBuildBind(RPC_PDU_BIND, m_dwNextCallId++, bind), AnswerDue(by));
    std::vector<BYTE> pdu;
    if (!ReadPdu(pdu, AnswerDue(by))) Transport("connection ended before the bind was answered");
    const TRpcPduHeader h = RpcParseHeader(pdu.data(), pdu.size());
    if (h.type == RPC_PDU_BIND_NAK) RpcThrow(RPC_S_UNKNOWN_IF, "bind refused");
    const TRpcBindAck ack = RpcParseBindAck(pdu);
    // One context with one transfer syntax was offered, so just the first result counts, and it
    // must name that same syntax.
    if (ack.results.empty() || ack.results[0].wResult != 0 || !(ack.results[0].transfer == kNdrTransferSyntax))
      RpcThrow(RPC_S_UNKNOWN_IF, "interface not accepted");
    if (ack.wMaxRecv < kRpcMinFrag) RpcThrow(RPC_S_PROTOCOL_ERROR, "fragment size below the minimum");
    // Request fragments must fit both our own maximum and what the server said it can receive.
    m_wMaxXmit = std::min(kRpcMaxFrag, ack.wMaxRecv);
  } catch (const CRpcException& e) {
    // A connection whose bind failed is not kept, so the next Connect starts again with a new
    // socket.
    SetSocket(nullptr);
    return e.GetStatus();
  }
  return RPC_S_OK;
}

void CRpcClientBinding::SendPdu(const std::vector<BYTE>& pdu, const std::chrono::steady_clock::time_point* pBy) {
  // Traced before the send, so a PDU whose sending then fails appears in the trace too.
  if (m_Trace) m_Trace(true, pdu);
  auto p = GetSocket();
  if (!p) RpcThrow(RPC_S_CALL_FAILED_DNE, "binding ended");
  p->SendAllBy(pdu, pBy);
}

int CRpcClientBinding::LimitMs() const {
  // Read once, so a limit changed by another thread cannot alter between the test and the
  // conversion. A value such as 3000000000 does not fit an int and becomes INT_MAX.
  const DWORD dw = m_dwTimeLimit;
  return dw == 0xFFFFFFFF ? -1 : static_cast<int>(std::min<DWORD>(dw, INT_MAX));
}

// The result points at the caller's by, which must stay alive as long as the pointer is used. Each
// call starts a fresh period from now.
const std::chrono::steady_clock::time_point* CRpcClientBinding::AnswerDue(
    std::chrono::steady_clock::time_point& by) const {
  const int nLimit = LimitMs();
  if (nLimit < 0) return nullptr;
  by = std::chrono::steady_clock::now() + std::chrono::milliseconds(nLimit);
  return &by;
}

bool CRpcClientBinding::ReadPdu(std::vector<BYTE>& pdu, const std::chrono::steady_clock::time_point* pBy) {
  auto p = GetSocket();
  if (!p) RpcThrow(RPC_S_CALL_FAILED_DNE, "binding ended");
  if (!(pBy ? p->ReadPduBy(pdu, *pBy) : p->ReadPdu(pdu))) return false;
  if (m_Trace) m_Trace(false, pdu);
  return true;
}

std::vector<BYTE> CRpcClientBinding::Call(WORD wOpnum, const std::vector<BYTE>& stub) {
  // Done before m_Lock is taken, because Connect locks it itself.
  if (const RPC_STATUS st = Connect(); st != RPC_S_OK) RpcThrow(st, "no connection to the server");
  std::lock_guard<std::mutex> lock(m_Lock);
  // Between Connect and the lock, a Shutdown or another thread's failed call may have dropped the
  // socket.
  if (!GetSocket()) RpcThrow(RPC_S_CALL_FAILED_DNE, "binding ended");
  try {
    TRpcCall call;
    call.type = RPC_PDU_REQUEST;
    call.dwCallId = m_dwNextCallId++;
    call.wOpnum = wOpnum;
    call.stub = stub;
    // The whole request within the limit, however many fragments it takes, and then the whole answer,
    // however the server cuts it: a fragment does not buy more time.
    std::chrono::steady_clock::time_point by;
    const auto* pSentBy = AnswerDue(by);
    for (const auto& frag : RpcBuildCallFragments(call, m_wMaxXmit)) SendPdu(frag, pSentBy);
    CRpcCallAssembler assembler;
    std::vector<BYTE> pdu;
    // Overwrites the same by that pSentBy points to, which is fine here because the request has
    // been sent in full.
    const auto* pBy = AnswerDue(by);
    for (;;) {
      if (!ReadPdu(pdu, pBy)) Transport("connection ended before the response");
      if (assembler.Add(pdu)) break;
    }
    TRpcCall reply = assembler.Take();
    // Calls take turns on the connection, so a reply with another id means the two sides no longer
    // agree on where they are.
    if (reply.dwCallId != call.dwCallId) RpcThrow(RPC_S_PROTOCOL_ERROR, "response to another call");
    if (reply.type == RPC_PDU_FAULT)
      throw CRpcException(static_cast<RPC_STATUS>(reply.dwFaultStatus), "the server returned a fault", true);
    if (reply.type != RPC_PDU_RESPONSE) RpcThrow(RPC_S_PROTOCOL_ERROR, "not a response");
    return std::move(reply.stub);
  } catch (const CRpcException& e) {
    // A fault is a complete, well-formed answer, so the connection stays usable and is kept.
    if (!e.IsFault()) SetSocket(nullptr);  // the stream is out of step: a later call connects afresh
    throw;
  }
}

void CRpcClientBinding::Shutdown() {
  // Set before the socket is fetched; Connect's check after publishing its socket relies on this
  // order.
  m_bShutdown = true;
  // A blocked call holds m_Lock; shutting the socket down wakes it, and it lives until that call
  // lets go of it.
  if (auto p = GetSocket()) p->Shutdown();
  // Calls still waiting for their turn find no socket and fail with RPC_S_CALL_FAILED_DNE.
  SetSocket(nullptr);
}

std::string CRpcClientBinding::PeerAddress() const {
  auto p = GetSocket();
  return p ? p->PeerAddress() : std::string();
}

std::string CRpcClientBinding::LocalAddress() const {
  auto p = GetSocket();
  return p ? p->LocalAddress() : std::string();
}

bool CRpcClientBinding::PeerIsThisHost() const {
  auto p = GetSocket();
  if (!p) return false;
  const std::string peer = p->PeerAddress();
  // A client that reaches its own host by a non-loopback address sees the same address at both
  // ends. Comparing both on one held socket keeps a reconnect from mixing two connections.
  return RpcIsLoopbackAddress(peer) || peer == p->LocalAddress();
}

// The server side of RpcTransport.h: one thread per connection, calls on a connection one at a time.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "RpcTransport.h"

namespace {

struct TGuidLess {
  bool operator()(const GUID& a, const GUID& b) const { return std::memcmp(&a, &b, sizeof(GUID)) < 0; }
};

std::mutex g_LimitsLock;
TRpcServerLimits g_Limits;
std::atomic<size_t> g_nUnfinished{0};

// Takes n bytes of the unfinished-call allowance; false when it would pass the limit.
bool ChargeUnfinished(size_t n, size_t nLimit) {
  size_t now = g_nUnfinished.load();
  do {
    if (n > nLimit || now > nLimit - n) return false;
  } while (!g_nUnfinished.compare_exchange_weak(now, now + n));
  return true;
}

int LimitMs(DWORD dw) { return static_cast<int>(std::min<DWORD>(dw, 0x7FFFFFFF)); }

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

void RpcServerSetLimits(const TRpcServerLimits& limits) {
  std::lock_guard<std::mutex> lock(g_LimitsLock);
  g_Limits = limits;
}

TRpcServerLimits RpcServerGetLimits() {
  std::lock_guard<std::mutex> lock(g_LimitsLock);
  return g_Limits;
}

size_t RpcServerUnfinishedBytes() { return g_nUnfinished.load(); }

class CRpcServerConnection {
 public:
  CRpcServerConnection(int fd, IRpcInterface* pIface) : m_Socket(fd), m_pIface(pIface) {
    m_strPeer = m_Socket.PeerAddress();
  }
  void Start() {
    m_Thread = std::thread([this] {
      Run();
      m_bDone = true;
    });
  }
  void Shutdown() { m_Socket.Shutdown(); }
  // Closed by the server to make room: it no longer counts as holding a place.
  void Evict() {
    m_bEvicted = true;
    m_Socket.Shutdown();
  }
  void Join() {
    if (m_Thread.joinable()) m_Thread.join();
  }
  bool Done() const { return m_bDone; }
  bool Evicted() const { return m_bEvicted; }
  bool Bound() const { return m_bBound; }
  // Bound, holding no client's session and no unfinished call: the first to go when room is needed.
  bool Idle() const { return m_bBound && !m_bBusy; }
  int64_t IdleSince() const { return m_nIdleSince; }

  std::string m_strPeer;
  std::map<GUID, DWORD, TGuidLess> m_Contexts;  // touched only by the connection's own thread

 private:
  void Run();
  bool HandleBind(const std::vector<BYTE>& pdu, BYTE type);
  void HandleCall(TRpcCall&& call);
  // Each answer, all its fragments together, within the time a PDU may take: a peer that reads
  // nothing back holds no connection (and none of its places) for ever.
  void Send(const std::vector<BYTE>& pdu) { Send(pdu, Due()); }
  void Send(const std::vector<BYTE>& pdu, std::chrono::steady_clock::time_point by) { m_Socket.SendAllBy(pdu, &by); }
  static std::chrono::steady_clock::time_point Due() {
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(LimitMs(RpcServerGetLimits().dwPduMs));
  }

  CRpcSocket m_Socket;
  IRpcInterface* m_pIface;
  std::thread m_Thread;
  std::atomic<bool> m_bDone{false};
  std::atomic<bool> m_bEvicted{false};
  std::atomic<bool> m_bBound{false};
  std::atomic<bool> m_bBusy{false};
  std::atomic<int64_t> m_nIdleSince{0};  // steady clock, ms: the bind or the end of the last session
  size_t m_nCharged = 0;  // of the unfinished-call allowance, for the call being assembled
  WORD m_wMaxXmit = kRpcMinFrag;
  std::vector<WORD> m_AcceptedContexts;
};

// ---- calls -----------------------------------------------------------------------------------------

const std::string& CRpcServerCall::PeerAddress() const { return m_Conn.m_strPeer; }

bool CRpcServerCall::PeerIsLoopback() const { return RpcIsLoopbackAddress(m_Conn.m_strPeer); }

TRpcContextHandle CRpcServerCall::NewContext(DWORD dwValue) {
  TRpcContextHandle h;
  do {
    UuidCreate(&h.uuid);
  } while (m_Conn.m_Contexts.count(h.uuid));
  m_Conn.m_Contexts[h.uuid] = dwValue;
  return h;
}

bool CRpcServerCall::LookupContext(const TRpcContextHandle& h, DWORD& dwValue) const {
  if (h.dwAttributes != 0) return false;
  const auto it = m_Conn.m_Contexts.find(h.uuid);
  if (it == m_Conn.m_Contexts.end()) return false;
  dwValue = it->second;
  return true;
}

void CRpcServerCall::DestroyContext(const TRpcContextHandle& h) { m_Conn.m_Contexts.erase(h.uuid); }

// ---- one connection --------------------------------------------------------------------------------

void CRpcServerConnection::Run() {
  try {
    CRpcCallAssembler assembler;
    std::vector<BYTE> pdu;
    for (;;) {
      const TRpcServerLimits limits = RpcServerGetLimits();
      // Unbound, the bind is due at once; a connection holding a client's context handles waits
      // for it as long as it stays open.
      int nFirstByteMs = -1;
      if (!m_bBound) {
        nFirstByteMs = LimitMs(limits.dwPduMs);
      } else if (assembler.InProgress()) {
        nFirstByteMs = LimitMs(limits.dwIdleMs);
      } else if (m_Contexts.empty()) {
        // Idle time counts from the bind or the session's end: calls that open nothing (a refused
        // cookie, a fault) do not buy another stretch.
        const int64_t nLeft = static_cast<int64_t>(limits.dwIdleMs) - (NowMs() - m_nIdleSince);
        if (nLeft <= 0) break;
        nFirstByteMs = static_cast<int>(std::min<int64_t>(nLeft, 0x7FFFFFFF));
      }
      if (!m_Socket.ReadPdu(pdu, nFirstByteMs, LimitMs(limits.dwPduMs))) break;
      const TRpcPduHeader h = RpcParseHeader(pdu.data(), pdu.size());
      if (h.type == RPC_PDU_BIND || h.type == RPC_PDU_ALTER_CONTEXT) {
        if (h.type == RPC_PDU_ALTER_CONTEXT && !m_bBound) break;  // alters nothing: no bind yet
        if (assembler.InProgress() || !HandleBind(pdu, h.type)) break;
      } else if (h.type == RPC_PDU_REQUEST) {
        if (!m_bBound) break;  // a call before any bind: the stream is not ours
        if (!(h.flags & RPC_PFC_LAST_FRAG)) {
          // The call stays unfinished with this fragment: it is held against the allowance.
          if (!ChargeUnfinished(pdu.size(), limits.nUnfinishedBytes)) break;
          m_nCharged += pdu.size();
        }
        if (assembler.Add(pdu)) {
          HandleCall(assembler.Take());
          g_nUnfinished -= m_nCharged;
          m_nCharged = 0;
        }
      } else if (h.type == RPC_PDU_CO_CANCEL || h.type == RPC_PDU_ORPHANED) {
        // we run calls to their end; nothing to cancel
      } else {
        break;
      }
      const bool bBusy = !m_Contexts.empty() || assembler.InProgress();
      if (m_bBusy && !bBusy) m_nIdleSince = NowMs();
      m_bBusy = bBusy;
    }
  } catch (const std::exception&) {
    // a broken, hostile or silent stream ends its connection; the server goes on
  }
  g_nUnfinished -= m_nCharged;
  m_nCharged = 0;
  m_Socket.Shutdown();
  for (const auto& [uuid, value] : m_Contexts) {
    try {
      TRpcContextHandle h;
      h.uuid = uuid;
      m_pIface->RundownContext(h, value);
    } catch (...) {
    }
  }
  m_Contexts.clear();
}

bool CRpcServerConnection::HandleBind(const std::vector<BYTE>& pdu, BYTE type) {
  const TRpcPduHeader h = RpcParseHeader(pdu.data(), pdu.size());
  if (type == RPC_PDU_BIND && m_bBound) return false;  // one bind per connection
  const TRpcBind bind = RpcParseBind(pdu);
  if (bind.wMaxRecv < kRpcMinFrag || bind.wMaxXmit < kRpcMinFrag) {
    if (type == RPC_PDU_BIND) Send(RpcBuildBindNak(h.dwCallId, 0));
    return false;
  }
  m_wMaxXmit = std::min(kRpcMaxFrag, bind.wMaxRecv);
  const TRpcSyntaxId ours = m_pIface->GetSyntax();
  TRpcBindAck ack;
  ack.wMaxXmit = m_wMaxXmit;
  ack.wMaxRecv = kRpcMaxFrag;
  ack.dwAssocGroup = bind.dwAssocGroup ? bind.dwAssocGroup : 0x5151;
  if (type == RPC_PDU_BIND) {
    sockaddr_in sa{};  // the server listens on IPv4 only
    socklen_t len = sizeof sa;
    if (getsockname(m_Socket.Fd(), reinterpret_cast<sockaddr*>(&sa), &len) == 0)
      ack.strSecondaryAddress = std::to_string(ntohs(sa.sin_port));
  }
  for (const auto& c : bind.contexts) {
    TRpcBindResult res;
    const bool bIface = RpcUuidEqual(c.abstract.uuid, ours.uuid) && c.abstract.wMajor == ours.wMajor &&
                        c.abstract.wMinor <= ours.wMinor;
    bool bNdr = false;
    for (const auto& t : c.transfer) bNdr = bNdr || t == kNdrTransferSyntax;
    if (bIface && bNdr) {
      res.transfer = kNdrTransferSyntax;
      m_AcceptedContexts.push_back(c.wContextId);
    } else {
      res.wResult = 2;
      res.wReason = bIface ? 2 : 1;
    }
    ack.results.push_back(res);
  }
  Send(RpcBuildBindAck(type == RPC_PDU_BIND ? RPC_PDU_BIND_ACK : RPC_PDU_ALTER_CONTEXT_RESP, h.dwCallId, ack));
  if (!m_bBound) m_nIdleSince = NowMs();
  m_bBound = true;
  return true;
}

void CRpcServerConnection::HandleCall(TRpcCall&& call) {
  bool bKnown = false;
  for (WORD w : m_AcceptedContexts) bKnown = bKnown || w == call.wContextId;
  if (!bKnown) {
    Send(RpcBuildFault(call.dwCallId, call.wContextId, NCA_S_UNK_IF));
    return;
  }
  DWORD dwFault = 0;
  CNdrWriter out;
  try {
    CRpcServerCall serverCall(*this);
    CNdrReader in(call.stub);
    m_pIface->Dispatch(serverCall, call.wOpnum, in, out);
  } catch (const CRpcException& e) {
    dwFault = e.GetStatus() == RPC_X_BAD_STUB_DATA ? NCA_S_FAULT_NDR : static_cast<DWORD>(e.GetStatus());
  } catch (const std::bad_alloc&) {
    dwFault = RPC_S_OUT_OF_MEMORY;
  } catch (...) {
    dwFault = RPC_S_CALL_FAILED;
  }
  if (dwFault) {
    Send(RpcBuildFault(call.dwCallId, call.wContextId, dwFault));
    return;
  }
  TRpcCall reply;
  reply.type = RPC_PDU_RESPONSE;
  reply.dwCallId = call.dwCallId;
  reply.wContextId = call.wContextId;
  reply.stub = std::move(out.Data());
  const auto fragments = RpcBuildCallFragments(reply, m_wMaxXmit);
  const auto by = Due();  // the time to send the answer, not to cut it into fragments
  for (const auto& frag : fragments) Send(frag, by);
}

// ---- the server ------------------------------------------------------------------------------------

CRpcTcpServer::~CRpcTcpServer() { Stop(); }

RPC_STATUS CRpcTcpServer::Listen(const std::string& strProtseq, WORD wPort, unsigned nMaxCalls,
                                 IRpcInterface* pIface) {
  if (m_fdListen >= 0) return RPC_S_ALREADY_LISTENING;
  bool bLoopback;
  if (strProtseq == "ncalrpc")
    bLoopback = true;
  else if (strProtseq == "ncacn_ip_tcp" || strProtseq.empty())
    bLoopback = false;
  else
    return RPC_S_PROTSEQ_NOT_SUPPORTED;
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return RPC_S_OUT_OF_RESOURCES;
  const int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(wPort);
  sa.sin_addr.s_addr = htonl(bLoopback ? INADDR_LOOPBACK : INADDR_ANY);
  socklen_t len = sizeof sa;
  if (bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || listen(fd, 16) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0) {
    close(fd);
    return RPC_S_CANT_CREATE_ENDPOINT;
  }
  m_fdListen = fd;
  m_wPort = ntohs(sa.sin_port);
  m_nMaxCalls = nMaxCalls ? nMaxCalls : 1;
  m_pIface = pIface;
  m_bStopping = false;
  m_AcceptThread = std::thread([this] { AcceptLoop(); });
  return RPC_S_OK;
}

std::string CRpcTcpServer::GetStringBinding() const {
  return "ncacn_ip_tcp:127.0.0.1[" + std::to_string(m_wPort) + "]";
}

void CRpcTcpServer::AcceptLoop() {
  for (;;) {
    const int fd = accept4(m_fdListen, nullptr, nullptr, SOCK_CLOEXEC);
    if (m_bStopping) {
      if (fd >= 0) close(fd);
      return;
    }
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
        usleep(10000);
        continue;
      }
      return;
    }
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    Reap(false);
    auto conn = std::make_shared<CRpcServerConnection>(fd, m_pIface);
    std::lock_guard<std::mutex> lock(m_Lock);
    // Places held: connections not closed by us to make room. Unbound ones never take them all:
    // past their share the oldest goes (it had the longest time to bind). Nor do bound ones that hold
    // no session: one peer keeps at most its share of those and of unbound ones (its oldest goes),
    // and when every place is held the oldest idle connection of anyone goes.
    const TRpcServerLimits limits = RpcServerGetLimits();
    const size_t nMaxUnbound = limits.nMaxUnbound ? limits.nMaxUnbound : std::max(1u, m_nMaxCalls / 2);
    const size_t nMaxPerPeer = limits.nMaxPerPeer ? limits.nMaxPerPeer : std::max(1u, m_nMaxCalls / 2);
    size_t nHeld = 0, nUnbound = 0, nPeerSpare = 0;
    std::shared_ptr<CRpcServerConnection> pOldestUnbound, pOldestIdle, pPeerVictim;
    auto count = [&] {
      nHeld = nUnbound = nPeerSpare = 0;
      pOldestUnbound = pOldestIdle = pPeerVictim = nullptr;
      std::shared_ptr<CRpcServerConnection> pPeerUnbound, pPeerIdle;
      for (const auto& c : m_Connections) {
        if (c->Evicted() || c->Done()) continue;
        ++nHeld;
        const bool bPeer = c->m_strPeer == conn->m_strPeer;
        if (!c->Bound()) {
          ++nUnbound;
          nPeerSpare += bPeer;
          if (!pOldestUnbound) pOldestUnbound = c;
          if (bPeer && !pPeerUnbound) pPeerUnbound = c;
        } else if (c->Idle()) {
          nPeerSpare += bPeer;
          if (!pOldestIdle || c->IdleSince() < pOldestIdle->IdleSince()) pOldestIdle = c;
          if (bPeer && (!pPeerIdle || c->IdleSince() < pPeerIdle->IdleSince())) pPeerIdle = c;
        }
      }
      pPeerVictim = pPeerUnbound ? pPeerUnbound : pPeerIdle;
    };
    count();
    if (pOldestUnbound && nUnbound >= nMaxUnbound) {
      pOldestUnbound->Evict();
      count();
    }
    if (pPeerVictim && nPeerSpare >= nMaxPerPeer) {
      pPeerVictim->Evict();
      count();
    }
    if (pOldestIdle && nHeld >= m_nMaxCalls) {
      pOldestIdle->Evict();
      count();
    }
    if (nHeld >= m_nMaxCalls) {
      conn.reset();  // busy: the client sees the connection end and may try again
      continue;
    }
    m_Connections.push_back(conn);
    conn->Start();
  }
}

void CRpcTcpServer::Reap(bool bAll) {
  std::vector<std::shared_ptr<CRpcServerConnection>> finished;
  {
    std::lock_guard<std::mutex> lock(m_Lock);
    for (auto it = m_Connections.begin(); it != m_Connections.end();) {
      if (bAll || (*it)->Done()) {
        finished.push_back(*it);
        it = m_Connections.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& c : finished) {
    if (bAll) c->Shutdown();
    c->Join();
  }
}

void CRpcTcpServer::Stop() {
  if (m_fdListen < 0) return;
  m_bStopping = true;
  shutdown(m_fdListen, SHUT_RDWR);  // wakes the accept
  if (m_AcceptThread.joinable()) m_AcceptThread.join();
  close(m_fdListen);
  m_fdListen = -1;
  Reap(true);
}

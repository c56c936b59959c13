// TCP for the RPC run time: string bindings, a client binding that binds one interface and makes
// calls, and a server that serves one interface with its context handles. Only ncacn_ip_tcp crosses
// the wire; ncalrpc (local calls) is TCP on the loopback interface.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "RpcPdu.h"

// [object-uuid@]protocol-sequence:network-address[endpoint,options]
struct TRpcStringBinding {
  std::string strObjectUuid;
  std::string strProtseq;
  std::string strNetworkAddress;
  std::string strEndpoint;
  std::string strOptions;
};
RPC_STATUS RpcParseStringBinding(const std::string& s, TRpcStringBinding& out);
std::string RpcComposeStringBinding(const TRpcStringBinding& b);
// The TCP port of an endpoint text ("4747" or "endpoint=4747"); 0 when malformed.
WORD RpcEndpointPort(const std::string& strEndpoint);

// One socket; closed with the object. Shutdown may come from another thread and wakes a blocked
// read or write on it.
class CRpcSocket {
 public:
  explicit CRpcSocket(int fd = -1) : m_fd(fd) {}
  ~CRpcSocket();
  CRpcSocket(const CRpcSocket&) = delete;
  CRpcSocket& operator=(const CRpcSocket&) = delete;

  int Fd() const { return m_fd; }
  void Shutdown();
  void SendAll(const std::vector<BYTE>& bytes);
  // The same within a time limit for the whole (negative: none); a limit passed throws.
  void SendAll(const std::vector<BYTE>& bytes, int nLimitMs);
  // The same with the whole due by a point in time (null: none): several PDUs share one limit so.
  void SendAllBy(const std::vector<BYTE>& bytes, const std::chrono::steady_clock::time_point* pBy);
  // One whole PDU; false at a clean end of the stream before its first byte. A PDU cut short, or
  // one that breaks the header rules, throws.
  bool ReadPdu(std::vector<BYTE>& pdu);
  // The same within time limits (negative: none): the first byte within nFirstByteMs, the rest
  // within nPduMs of it; a limit passed throws.
  bool ReadPdu(std::vector<BYTE>& pdu, int nFirstByteMs, int nPduMs);
  // The same with the whole PDU due by a point in time.
  bool ReadPduBy(std::vector<BYTE>& pdu, std::chrono::steady_clock::time_point by);
  std::string PeerAddress() const;
  std::string LocalAddress() const;

 private:
  using TDeadline = std::chrono::steady_clock::time_point;
  bool ReadExact(BYTE* p, size_t n, bool bAllowEof, const TDeadline* pBy);
  int m_fd;
};

bool RpcIsLoopbackAddress(const std::string& strAddress);

class CRpcClientBinding {
 public:
  CRpcClientBinding(const TRpcStringBinding& binding, const TRpcSyntaxId& iface);
  ~CRpcClientBinding();

  // Connects and binds the interface when not done yet: RPC_S_OK when the server accepted it.
  RPC_STATUS Connect();
  // One call; throws CRpcException on a transport or protocol failure and on a fault (IsFault()).
  // Calls from several threads take turns.
  std::vector<BYTE> Call(WORD wOpnum, const std::vector<BYTE>& stub);
  // Ends the connection; a call in progress fails.
  void Shutdown();
  // The longest the connection, the bind, the sending of each request (all its fragments together)
  // and each answer (all its fragments together) may take (INFINITE, the default: no limit). Past it the call fails and the connection
  // is dropped, so that a silent server, or one that never sends its last fragment, holds no caller
  // for ever.
  void SetTimeLimit(DWORD dwMilliseconds) { m_dwTimeLimit = dwMilliseconds; }
  DWORD GetTimeLimit() const { return m_dwTimeLimit; }

  // Of the connected socket: the server's address, the address by which it reaches us, and
  // whether both ends are this host.
  std::string PeerAddress() const;
  std::string LocalAddress() const;
  bool PeerIsThisHost() const;

  // Every byte this binding sends and receives, in order, for the protocol checks of the tests.
  void SetTrace(std::function<void(bool bSent, const std::vector<BYTE>&)> trace) { m_Trace = std::move(trace); }

 private:
  void SendPdu(const std::vector<BYTE>& pdu, const std::chrono::steady_clock::time_point* pBy);
  // Null pBy: no limit.
  bool ReadPdu(std::vector<BYTE>& pdu, const std::chrono::steady_clock::time_point* pBy);
  // When the answer to what was just sent is due; null without a limit.
  const std::chrono::steady_clock::time_point* AnswerDue(std::chrono::steady_clock::time_point& by) const;
  int LimitMs() const;  // the time limit for a wait, -1 for none
  TRpcStringBinding m_Binding;
  TRpcSyntaxId m_Iface;
  std::shared_ptr<CRpcSocket> GetSocket() const;
  void SetSocket(std::shared_ptr<CRpcSocket> p);
  std::mutex m_Lock;  // one call at a time
  mutable std::mutex m_SocketLock;  // the socket pointer; never held while blocked
  std::shared_ptr<CRpcSocket> m_pSocket;
  std::atomic<bool> m_bShutdown{false};
  std::atomic<DWORD> m_dwTimeLimit{0xFFFFFFFF};
  WORD m_wMaxXmit = kRpcMinFrag;
  DWORD m_dwNextCallId = 1;
  std::function<void(bool, const std::vector<BYTE>&)> m_Trace;
};

class CRpcServerCall;

// The interface a server serves. Dispatch reads the [in] parameters from `in` and writes the [out]
// parameters and result to `out`; it throws CRpcException to answer with a fault (its status, or
// NCA_S_FAULT_NDR for bad stub data). Rundown runs for each context handle still open when the
// client's connection ends.
class IRpcInterface {
 public:
  virtual ~IRpcInterface() = default;
  virtual TRpcSyntaxId GetSyntax() const = 0;
  virtual void Dispatch(CRpcServerCall& call, WORD wOpnum, CNdrReader& in, CNdrWriter& out) = 0;
  virtual void Rundown(DWORD /*dwValue*/) {}
  // The same with the handle that runs down, for an interface that tells its contexts apart.
  virtual void RundownContext(const TRpcContextHandle& /*h*/, DWORD dwValue) { Rundown(dwValue); }
};

class CRpcServerConnection;

// What the servers of this process allow a peer. They are read at every wait, so a change holds
// for connections already open.
struct TRpcServerLimits {
  // A bind must begin within this of the connection, and any PDU, once begun, arrive whole within it.
  DWORD dwPduMs = 30000;
  // A bound connection that holds no context handle (nothing of a client's session) is idle: it is
  // closed this long after its bind or the end of its last session, whatever calls it makes that open
  // none; so is one that leaves a call unfinished for this long.
  DWORD dwIdleMs = 600000;
  // Bytes that calls still waiting for fragments may hold, all connections of all servers together.
  size_t nUnfinishedBytes = 2 * kRpcMaxStub;
  // Connections not bound yet that a server keeps at once (0: half of its connections, at least
  // one); a new connection beyond them closes the oldest, so binds always find a place.
  unsigned nMaxUnbound = 0;
  // Unbound and idle connections one peer address holds at once (0: half of the server's
  // connections, at least one): a new one past it closes the peer's oldest. A new connection when
  // every place is held closes the oldest idle connection of anyone, or is closed itself.
  unsigned nMaxPerPeer = 0;
};
void RpcServerSetLimits(const TRpcServerLimits& limits);
TRpcServerLimits RpcServerGetLimits();
// What unfinished calls hold now, across the process.
size_t RpcServerUnfinishedBytes();

// What a dispatched call knows of its caller, and its context handles (each holds a 32-bit value).
class CRpcServerCall {
 public:
  explicit CRpcServerCall(CRpcServerConnection& conn) : m_Conn(conn) {}
  const std::string& PeerAddress() const;
  bool PeerIsLoopback() const;
  TRpcContextHandle NewContext(DWORD dwValue);
  bool LookupContext(const TRpcContextHandle& h, DWORD& dwValue) const;
  void DestroyContext(const TRpcContextHandle& h);

 private:
  CRpcServerConnection& m_Conn;
};

class CRpcTcpServer {
 public:
  CRpcTcpServer() = default;
  ~CRpcTcpServer();
  CRpcTcpServer(const CRpcTcpServer&) = delete;
  CRpcTcpServer& operator=(const CRpcTcpServer&) = delete;

  // Listens on the protocol sequence ("ncacn_ip_tcp": every interface; "ncalrpc": the loopback
  // interface; "" as every protocol sequence), on the given port or a free one (0), serving at most
  // nMaxCalls connections at once. The interface must outlive the server.
  RPC_STATUS Listen(const std::string& strProtseq, WORD wPort, unsigned nMaxCalls, IRpcInterface* pIface);
  WORD GetPort() const { return m_wPort; }
  // The protocol sequence and address a client on this host uses.
  std::string GetStringBinding() const;
  // Closes the listening socket and every connection, running their context handles down.
  void Stop();

 private:
  void AcceptLoop();
  void Reap(bool bAll);
  int m_fdListen = -1;
  WORD m_wPort = 0;
  unsigned m_nMaxCalls = 1;
  IRpcInterface* m_pIface = nullptr;
  std::atomic<bool> m_bStopping{false};
  std::thread m_AcceptThread;
  std::mutex m_Lock;
  std::vector<std::shared_ptr<CRpcServerConnection>> m_Connections;
};

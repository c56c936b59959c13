// A client and a server of the run time on the loopback interface: calls, fragments, faults,
// context handles and their rundown, hostile streams; and tshark's reading of the exchange.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "RpcTransport.h"
#include "ScratchFolder.h"

namespace {

const TRpcSyntaxId kEcho = {RpcUuidFromText("6a1f0c11-2b3c-4d5e-8f90-a1b2c3d4e5f6"), 1, 0};

// 0: bytes in, the same bytes reversed out; 1: a new context holding a value; 2: the value of a
// context; 3: closes a context.
class CEchoInterface : public IRpcInterface {
 public:
  TRpcSyntaxId GetSyntax() const override { return kEcho; }
  void Dispatch(CRpcServerCall& call, WORD wOpnum, CNdrReader& in, CNdrWriter& out) override {
    switch (wOpnum) {
      case 0: {
        const DWORD n = in.U32();
        auto bytes = in.ConformantBytes(n);
        in.ExpectEnd();
        std::reverse(bytes.begin(), bytes.end());
        out.U32(n);
        out.ConformantBytes(bytes.data(), n);
        return;
      }
      case 1:
        out.ContextHandle(call.NewContext(in.U32()));
        return;
      case 2: {
        DWORD v;
        if (!call.LookupContext(in.ContextHandle(), v)) RpcThrow(NCA_S_FAULT_CONTEXT_MISMATCH, "no context");
        out.U32(v);
        return;
      }
      case 3:
        call.DestroyContext(in.ContextHandle());
        return;
    }
    RpcThrow(NCA_S_OP_RNG_ERROR, "no such operation");
  }
  void Rundown(DWORD v) override {
    std::lock_guard<std::mutex> lock(m);
    rundowns.push_back(v);
    cv.notify_all();
  }
  bool WaitRundown(size_t n) {
    std::unique_lock<std::mutex> lock(m);
    return cv.wait_for(lock, std::chrono::seconds(5), [&] { return rundowns.size() >= n; });
  }
  std::mutex m;
  std::condition_variable cv;
  std::vector<DWORD> rundowns;
};

int ConnectTo(WORD wPort) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(wPort);
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
  return fd;
}

struct Loopback : ::testing::Test {
  void SetUp() override {
    ASSERT_EQ(server.Listen("ncalrpc", 0, 4, &iface), RPC_S_OK);
    RpcParseStringBinding(server.GetStringBinding(), binding);
  }
  std::vector<BYTE> Echo(CRpcClientBinding& c, const std::vector<BYTE>& bytes) {
    CNdrWriter w;
    w.U32(static_cast<DWORD>(bytes.size()));
    w.ConformantBytes(bytes.data(), static_cast<DWORD>(bytes.size()));
    const auto reply = c.Call(0, w.Data());
    CNdrReader r(reply);
    const DWORD n = r.U32();
    return r.ConformantBytes(n);
  }
  // A connection that has bound the echo interface by hand, its socket ready for more.
  int RawBound() {
    const int fd = RawConnect();
    TRpcBind bind;
    bind.wMaxRecv = bind.wMaxXmit = kRpcMaxFrag;
    bind.contexts.push_back({0, kEcho, {kNdrTransferSyntax}});
    const auto pdu = RpcBuildBind(RPC_PDU_BIND, 1, bind);
    EXPECT_EQ(send(fd, pdu.data(), pdu.size(), MSG_NOSIGNAL), ssize_t(pdu.size()));
    std::vector<BYTE> ack(kRpcHeaderSize);
    EXPECT_EQ(recv(fd, ack.data(), ack.size(), MSG_WAITALL), ssize_t(ack.size()));
    ack.resize(RpcParseHeader(ack.data(), ack.size()).wFragLength);
    EXPECT_EQ(recv(fd, ack.data() + kRpcHeaderSize, ack.size() - kRpcHeaderSize, MSG_WAITALL),
              ssize_t(ack.size() - kRpcHeaderSize));
    EXPECT_EQ(ack[2], RPC_PDU_BIND_ACK);
    return fd;
  }
  int RawConnect() { return ConnectTo(server.GetPort()); }
  CEchoInterface iface;
  CRpcTcpServer server;
  TRpcStringBinding binding;
};

// Small limits for one test; the defaults again after it.
class CTestLimits {
 public:
  explicit CTestLimits(const TRpcServerLimits& limits) : m_Saved(RpcServerGetLimits()) { RpcServerSetLimits(limits); }
  ~CTestLimits() { RpcServerSetLimits(m_Saved); }

 private:
  TRpcServerLimits m_Saved;
};

// True once the server has closed the socket (bounded wait; 0: only what has arrived).
bool ClosedWithin(int fd, int nMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(nMs);
  BYTE buf[512];
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    pollfd pfd{fd, POLLIN, 0};
    if (poll(&pfd, 1, static_cast<int>(std::max<long long>(left.count(), 0))) <= 0) return false;
    const ssize_t n = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
  }
}

bool WaitUntil(const std::function<bool()>& done, int nMs = 5000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(nMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

TRpcContextHandle ReadHandle(const std::vector<BYTE>& v) { return CNdrReader(v).ContextHandle(); }
DWORD ReadU32(const std::vector<BYTE>& v) { return CNdrReader(v).U32(); }

std::vector<BYTE> Pattern(size_t n) {
  std::vector<BYTE> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<BYTE>(i * 31 + 5);
  return v;
}

// A pcap file of one TCP connection holding the traced PDUs of both directions.
void WritePcap(const std::string& path, WORD wServerPort, const std::vector<std::pair<bool, std::vector<BYTE>>>& pdus) {
  std::ofstream f(path, std::ios::binary);
  auto put = [&](const void* p, size_t n) { f.write(static_cast<const char*>(p), static_cast<std::streamsize>(n)); };
  const DWORD global[] = {0xa1b2c3d4, 0x00040002, 0, 0, 65535, 1};  // version 2.4, Ethernet
  put(global, 4);
  put(reinterpret_cast<const BYTE*>(global) + 4, 4);
  put(&global[2], 16);
  DWORD seq[2] = {1000, 5000};
  DWORD t = 0;
  for (const auto& [bSent, bytes] : pdus) {
    std::vector<BYTE> pkt(14 + 20 + 20);
    pkt[12] = 0x08;  // IPv4
    BYTE* ip = pkt.data() + 14;
    const WORD ipLen = static_cast<WORD>(40 + bytes.size());
    ip[0] = 0x45;
    ip[2] = BYTE(ipLen >> 8);
    ip[3] = BYTE(ipLen);
    ip[8] = 64;
    ip[9] = 6;
    ip[12] = 127, ip[15] = 1, ip[16] = 127, ip[19] = 1;
    unsigned sum = 0;
    for (int i = 0; i < 20; i += 2) sum += (ip[i] << 8) | ip[i + 1];
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    ip[10] = BYTE(~sum >> 8);
    ip[11] = BYTE(~sum);
    BYTE* tcp = ip + 20;
    const WORD client = 40000, srcPort = bSent ? client : wServerPort, dstPort = bSent ? wServerPort : client;
    tcp[0] = BYTE(srcPort >> 8), tcp[1] = BYTE(srcPort), tcp[2] = BYTE(dstPort >> 8), tcp[3] = BYTE(dstPort);
    const DWORD s = seq[bSent ? 0 : 1], a = seq[bSent ? 1 : 0];
    for (int i = 0; i < 4; ++i) tcp[4 + i] = BYTE(s >> (24 - 8 * i)), tcp[8 + i] = BYTE(a >> (24 - 8 * i));
    seq[bSent ? 0 : 1] += static_cast<DWORD>(bytes.size());
    tcp[12] = 0x50;
    tcp[13] = 0x18;  // PSH ACK
    tcp[14] = 0xFF, tcp[15] = 0xFF;
    pkt.insert(pkt.end(), bytes.begin(), bytes.end());
    const DWORD rec[] = {++t, 0, static_cast<DWORD>(pkt.size()), static_cast<DWORD>(pkt.size())};
    put(rec, sizeof rec);
    put(pkt.data(), pkt.size());
  }
}

std::string RunCommand(const std::string& cmd) {
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

}  // namespace

TEST_F(Loopback, CallsFragmentsAndFaults) {
  CRpcClientBinding c(binding, kEcho);
  ASSERT_EQ(c.Connect(), RPC_S_OK);
  EXPECT_TRUE(c.PeerIsThisHost());
  const auto big = Pattern(20000);  // several fragments each way
  auto back = Echo(c, big);
  std::reverse(back.begin(), back.end());
  EXPECT_EQ(back, big);
  EXPECT_TRUE(Echo(c, {}).empty());

  // a fault answers the call and leaves the binding usable
  try {
    c.Call(9, {});
    ADD_FAILURE();
  } catch (const CRpcException& e) {
    EXPECT_TRUE(e.IsFault());
    EXPECT_EQ(DWORD(e.GetStatus()), NCA_S_OP_RNG_ERROR);
  }
  CNdrWriter bad;  // count says 5, array says 4
  bad.U32(5);
  bad.ConformantBytes(big.data(), 4);
  try {
    c.Call(0, bad.Data());
    ADD_FAILURE();
  } catch (const CRpcException& e) {
    EXPECT_EQ(DWORD(e.GetStatus()), NCA_S_FAULT_NDR);
  }
  EXPECT_EQ(Echo(c, {1, 2}), std::vector<BYTE>({2, 1}));

  // another interface is not accepted
  CRpcClientBinding other(binding, {RpcUuidFromText("00000000-0000-0000-0000-0000000000ff"), 1, 0});
  EXPECT_EQ(other.Connect(), RPC_S_UNKNOWN_IF);
  TRpcStringBinding nowhere = binding;
  nowhere.strEndpoint = "1";
  EXPECT_EQ(CRpcClientBinding(nowhere, kEcho).Connect(), RPC_S_SERVER_UNAVAILABLE);
  TRpcStringBinding pipe = binding;
  pipe.strProtseq = "ncacn_np";
  EXPECT_EQ(CRpcClientBinding(pipe, kEcho).Connect(), RPC_S_PROTSEQ_NOT_SUPPORTED);
}

TEST_F(Loopback, ContextsRunDownWhenTheConnectionEnds) {
  TRpcContextHandle h;
  {
    CRpcClientBinding c(binding, kEcho);
    CNdrWriter w;
    w.U32(77);
    h = ReadHandle(c.Call(1, w.Data()));
    EXPECT_FALSE(h.IsNull());
    CNdrWriter use;
    use.ContextHandle(h);
    EXPECT_EQ(ReadU32(c.Call(2, use.Data())), 77u);
    CNdrWriter w2;
    w2.U32(78);
    CNdrWriter close;
    close.ContextHandle(ReadHandle(c.Call(1, w2.Data())));
    c.Call(3, close.Data());  // closed: no rundown for this one
  }
  ASSERT_TRUE(iface.WaitRundown(1));
  EXPECT_EQ(iface.rundowns, std::vector<DWORD>({77}));
  // a context of another connection means nothing here
  CRpcClientBinding c2(binding, kEcho);
  CNdrWriter use;
  use.ContextHandle(h);
  EXPECT_THROW(c2.Call(2, use.Data()), CRpcException);
}

TEST_F(Loopback, HostileStreamsEndOnlyTheirConnection) {
  TRpcCall call;
  call.dwCallId = 1;
  call.stub = {0, 0, 0, 0, 0, 0, 0, 0};
  const auto request = RpcBuildCallFragments(call, kRpcMaxFrag)[0];
  TRpcBind tiny;
  tiny.wMaxRecv = tiny.wMaxXmit = 16;
  tiny.contexts.push_back({0, kEcho, {kNdrTransferSyntax}});
  TRpcBind echo = tiny;
  echo.wMaxRecv = echo.wMaxXmit = kRpcMaxFrag;
  std::vector<BYTE> huge = request;
  huge[8] = 0xFF, huge[9] = 0xFF;  // claims 65535 bytes, sends a few, then ends
  const std::vector<std::vector<BYTE>> streams = {
      request,                                  // a call before any bind
      {'G', 'E', 'T', ' ', '/', ' ', 'H', 'T'},  // not RPC at all
      {5, 0, 11, 3, 0x10, 0, 0, 0, 8, 0},        // a header cut short
      huge,
      RpcBuildBind(RPC_PDU_BIND, 1, tiny),  // fragments below the minimum: refused
      RpcBuildBind(RPC_PDU_ALTER_CONTEXT, 1, echo),  // alters a bind that was never made
  };
  for (const auto& bytes : streams) {
    const int fd = RawConnect();
    ASSERT_EQ(send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
    shutdown(fd, SHUT_WR);
    BYTE buf[256];
    ssize_t n, total = 0;
    while ((n = recv(fd, buf, sizeof buf, 0)) > 0) total += n;
    EXPECT_EQ(n, 0);  // the server closed it
    EXPECT_LE(total, 256);
    close(fd);
  }
  CRpcClientBinding c(binding, kEcho);
  EXPECT_EQ(Echo(c, {3}), std::vector<BYTE>({3}));
}

TEST_F(Loopback, TsharkReadsTheExchange) {
  if (system("command -v tshark >/dev/null 2>&1") != 0) GTEST_SKIP() << "tshark is not installed";
  std::vector<std::pair<bool, std::vector<BYTE>>> trace;
  {
    CRpcClientBinding c(binding, kEcho);
    c.SetTrace([&](bool bSent, const std::vector<BYTE>& pdu) { trace.emplace_back(bSent, pdu); });
    Echo(c, Pattern(9000));
    EXPECT_THROW(c.Call(9, {}), CRpcException);
  }
  const QScratchFolder dir("rpc-pcap");
  const std::string path = (dir / "exchange.bin").string();
  WritePcap(path, server.GetPort(), trace);
  const std::string base = "tshark -n -r " + path + " -d tcp.port==" + std::to_string(server.GetPort()) + ",dcerpc ";
  // one run (tshark starts slowly): packet type, flags, and any malformed mark or expert note
  const std::string out = RunCommand(base +
                                     "-T fields -e dcerpc.pkt_type -e dcerpc.cn_flags -e _ws.malformed "
                                     "-e _ws.expert.severity -E separator=: -E aggregator=+ 2>/dev/null");
  std::string types;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string type, flags, malformed, severities;
    std::getline(fields, type, ':');
    std::getline(fields, flags, ':');
    std::getline(fields, malformed, ':');
    std::getline(fields, severities, ':');
    types += type + " " + flags + ";";
    EXPECT_EQ(malformed, "") << line;
    std::istringstream sev(severities);
    for (std::string v; std::getline(sev, v, '+');)
      EXPECT_LT(std::stol(v), 0x00600000) << line;  // chats and notes (a fault is one), no warning or error
  }
  // bind, bind_ack, the request's two fragments, the response's, the fault
  EXPECT_EQ(types, "11 0x03;12 0x03;0 0x01;0 0x02;2 0x01;2 0x02;0 0x03;3 0x03;") << out;
}

// Peers that connect and send part of a header, or bind and then say nothing, are closed within
// the time limits; while they hold on, a client that binds still finds a place; a connection that
// holds a client's context is never closed for being idle.
TEST(LoopbackLimits, HostileSilentPeersAreClosedAndBindsFindAPlace) {
  TRpcServerLimits limits;
  limits.dwPduMs = 300;
  limits.dwIdleMs = 600;
  CTestLimits small(limits);
  CEchoInterface iface;
  CRpcTcpServer server;
  ASSERT_EQ(server.Listen("ncalrpc", 0, 20, &iface), RPC_S_OK);
  TRpcStringBinding binding;
  RpcParseStringBinding(server.GetStringBinding(), binding);

  CRpcClientBinding session(binding, kEcho);  // holds a context through all of it
  CNdrWriter open;
  open.U32(5);
  const TRpcContextHandle h = ReadHandle(session.Call(1, open.Data()));

  const BYTE partial[10] = {5, 0, 11, 3, 0x10, 0, 0, 0, 0x48, 0};
  std::vector<int> held;
  for (int i = 0; i < 19; ++i) {
    held.push_back(ConnectTo(server.GetPort()));
    ASSERT_EQ(send(held.back(), partial, sizeof partial, MSG_NOSIGNAL), ssize_t(sizeof partial));
  }
  CRpcClientBinding late(binding, kEcho);
  EXPECT_EQ(late.Connect(), RPC_S_OK);
  for (int fd : held) {
    EXPECT_TRUE(ClosedWithin(fd, 3000));
    close(fd);
  }

  // bound and silent: closed past the idle limit; a session with a context outlives it
  CRpcClientBinding idle(binding, kEcho);
  ASSERT_EQ(idle.Connect(), RPC_S_OK);
  std::this_thread::sleep_for(std::chrono::milliseconds(3 * limits.dwIdleMs));
  CNdrWriter nothing;
  nothing.U32(0);
  nothing.ConformantBytes(nullptr, 0);
  EXPECT_THROW(idle.Call(0, nothing.Data()), CRpcException);
  CNdrWriter use;
  use.ContextHandle(h);
  EXPECT_EQ(ReadU32(session.Call(2, use.Data())), 5u);
}

// Many peers each leaving a large call unfinished: what they hold together stays within the
// allowance, a peer that would pass it is closed, calls in one fragment still pass, and what the
// peers held is given back when they go.
TEST_F(Loopback, HostileGreedyCallsStayWithinTheAllowance) {
  TRpcServerLimits limits;
  limits.nUnfinishedBytes = 64 * 1024;
  CTestLimits small(limits);
  TRpcCall call;
  call.dwCallId = 7;
  call.stub = Pattern(24 * 1024);
  auto fragments = RpcBuildCallFragments(call, kRpcMaxFrag);
  fragments.pop_back();  // never finished
  size_t nUnfinished = 0;
  for (const auto& f : fragments) nUnfinished += f.size();

  std::vector<int> greedy;
  int nClosed = 0;
  for (int i = 0; i < 8; ++i) {
    const size_t nBefore = RpcServerUnfinishedBytes();
    const int fd = RawBound();
    for (const auto& f : fragments) send(fd, f.data(), f.size(), MSG_NOSIGNAL);
    bool bClosed = false;
    EXPECT_TRUE(WaitUntil([&] {
      bClosed = ClosedWithin(fd, 0);
      return bClosed || RpcServerUnfinishedBytes() == nBefore + nUnfinished;
    }));
    EXPECT_LE(RpcServerUnfinishedBytes(), limits.nUnfinishedBytes);
    if (bClosed) {
      ++nClosed;
      close(fd);
    } else {
      greedy.push_back(fd);
    }
  }
  EXPECT_EQ(greedy.size(), limits.nUnfinishedBytes / nUnfinished);
  EXPECT_EQ(nClosed, 8 - static_cast<int>(greedy.size()));

  CRpcClientBinding c(binding, kEcho);
  EXPECT_EQ(Echo(c, {1, 2, 3}), std::vector<BYTE>({3, 2, 1}));
  for (int fd : greedy) close(fd);
  EXPECT_TRUE(WaitUntil([] { return RpcServerUnfinishedBytes() == 0; }));
  const auto big = Pattern(40 * 1024);
  auto back = Echo(c, big);
  std::reverse(back.begin(), back.end());
  EXPECT_EQ(back, big);
}

namespace {

// A service that reads what it is sent slowly (what a small receive buffer holds, every 20 ms),
// answering a request once it has all of it; it tells how many bytes of the request it has received.
class CSlowReader {
 public:
  CSlowReader() {
    m_fd = socket(AF_INET, SOCK_STREAM, 0);
    const int small = 4096;
    setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);  // the accepted socket takes it
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof sa;
    EXPECT_EQ(bind(m_fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
    EXPECT_EQ(listen(m_fd, 1), 0);
    EXPECT_EQ(getsockname(m_fd, reinterpret_cast<sockaddr*>(&sa), &len), 0);
    m_wPort = ntohs(sa.sin_port);
    m_Thread = std::thread([this] { Serve(); });
  }
  ~CSlowReader() {
    m_bStop = true;
    m_Thread.join();
    close(m_fd);
  }
  TRpcStringBinding Binding() const {
    TRpcStringBinding b;
    RpcParseStringBinding("ncacn_ip_tcp:127.0.0.1[" + std::to_string(m_wPort) + "]", b);
    return b;
  }
  // The bytes of the request received so far.
  size_t Received() const { return m_nReceived; }
  void Expect(size_t nRequest) { m_nRequest = nRequest; }

 private:
  void Serve() {
    pollfd lp{m_fd, POLLIN, 0};
    while (!m_bStop && poll(&lp, 1, 20) <= 0) {
    }
    if (m_bStop) return;
    CRpcSocket conn(accept(m_fd, nullptr, nullptr));
    try {
      std::vector<BYTE> pdu;
      if (!conn.ReadPdu(pdu)) return;
      TRpcBindAck ack;
      ack.wMaxXmit = ack.wMaxRecv = kRpcMinFrag;  // the request comes in the most fragments
      ack.results.push_back({0, 0, kNdrTransferSyntax});
      conn.SendAll(RpcBuildBindAck(RPC_PDU_BIND_ACK, RpcParseHeader(pdu.data(), pdu.size()).dwCallId, ack));
      std::vector<BYTE> head;
      std::vector<BYTE> chunk(16 * 1024);
      while (!m_bStop) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const ssize_t n = recv(conn.Fd(), chunk.data(), chunk.size(), 0);
        if (n <= 0) return;
        if (head.size() < kRpcHeaderSize) head.insert(head.end(), chunk.begin(), chunk.begin() + n);
        m_nReceived += size_t(n);
        if (m_nReceived < m_nRequest) continue;
        TRpcCall response;
        response.type = RPC_PDU_RESPONSE;
        response.dwCallId = RpcParseHeader(head.data(), head.size()).dwCallId;
        response.stub.assign(4, 0);
        for (const auto& frag : RpcBuildCallFragments(response, kRpcMinFrag)) conn.SendAll(frag);
      }
    } catch (const CRpcException&) {
    }
  }
  int m_fd = -1;
  WORD m_wPort = 0;
  std::atomic<bool> m_bStop{false};
  std::atomic<size_t> m_nRequest{0};
  std::atomic<size_t> m_nReceived{0};
  std::thread m_Thread;
};

}  // namespace

// A request sent in many fragments has the time limit for the whole, not for each fragment: a
// service that reads slowly, each fragment within the limit, holds the caller no longer than the
// limit (the 8 MiB request would take seconds to be read whole); a request it reads within the
// limit is answered.
TEST(LoopbackLimits, HostileSlowReadersHoldARequestNoLongerThanTheLimit) {
  const struct {
    size_t nStub;
    bool bAnswered;
    const char* what;
  } rows[] = {
      {64, true, "one fragment"},
      {8 * kRpcMinFrag, true, "a few fragments"},
      {8 << 20, false, "8 MiB in fragments of the least size"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    CSlowReader peer;
    TRpcCall call;
    call.stub.assign(row.nStub, 0x5A);
    size_t nRequest = 0;
    for (const auto& f : RpcBuildCallFragments(call, kRpcMinFrag)) nRequest += f.size();
    peer.Expect(nRequest);
    CRpcClientBinding client(peer.Binding(), kEcho);
    client.SetTimeLimit(row.bAnswered ? 5000 : 300);
    ASSERT_EQ(client.Connect(), RPC_S_OK);
    bool bAnswered = false;
    try {
      client.Call(0, call.stub);
      bAnswered = true;
    } catch (const CRpcException&) {
    }
    const size_t nReceived = peer.Received();
    EXPECT_EQ(bAnswered, row.bAnswered);
    if (row.bAnswered)
      EXPECT_EQ(nReceived, nRequest);
    else
      EXPECT_LT(nReceived, nRequest) << "the caller gave up before the service had read the request";
    client.Shutdown();
  }
}

// A peer that holds a session and asks for a large answer it never reads holds its connection no
// longer than a PDU may take, all the answer's fragments together: the connection ends and its
// context runs down (before, the server's thread waited in the send for as long as the peer lived).
TEST_F(Loopback, HostilePeersThatReadNoAnswerEndTheirConnection) {
  TRpcServerLimits limits;
  limits.dwPduMs = 300;
  CTestLimits small(limits);
  const int nSmall = 64 * 1024;
  // False when the server ended the connection first.
  const auto send_call = [&](int fd, DWORD dwCallId, WORD wOpnum, const std::vector<BYTE>& stub) {
    TRpcCall call;
    call.dwCallId = dwCallId;
    call.wOpnum = wOpnum;
    call.stub = stub;
    for (const auto& f : RpcBuildCallFragments(call, kRpcMaxFrag))
      if (send(fd, f.data(), f.size(), MSG_NOSIGNAL) != ssize_t(f.size())) return false;
    return true;
  };
  const std::vector<BYTE> bytes = Pattern(16 << 20);
  CNdrWriter echo;
  echo.U32(static_cast<DWORD>(bytes.size()));
  echo.ConformantBytes(bytes.data(), static_cast<DWORD>(bytes.size()));
  // The bound runs from the answer's first byte: reading the request and working out the answer
  // take what processor time the machine gives. A sender starved past a PDU's time inside the
  // request ends the connection before any answer (rightly): that try proves nothing and is made again.
  bool bAnswered = false;
  for (int nTry = 0; nTry < 5 && !bAnswered; ++nTry) {
    const int fd = RawBound();
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &nSmall, sizeof nSmall);
    size_t nRundowns0;
    {
      std::lock_guard<std::mutex> lock(iface.m);
      nRundowns0 = iface.rundowns.size();
    }
    CNdrWriter open;
    open.U32(77);
    ASSERT_TRUE(send_call(fd, 2, 1, open.Data()));
    CRpcSocket reader(dup(fd));
    std::vector<BYTE> pdu;
    ASSERT_TRUE(reader.ReadPdu(pdu, 5000, 5000));  // the session is open: the connection is never idle
    send_call(fd, 3, 0, echo.Data());               // cut short only by the server's end
    pollfd pfd{fd, POLLIN, 0};
    ASSERT_EQ(poll(&pfd, 1, 120000), 1);
    BYTE first;
    bAnswered = recv(fd, &first, 1, MSG_PEEK) == 1;
    EXPECT_TRUE(iface.WaitRundown(nRundowns0 + 1));
    std::lock_guard<std::mutex> lock(iface.m);
    EXPECT_EQ(std::vector<DWORD>(iface.rundowns.begin() + long(nRundowns0), iface.rundowns.end()),
              std::vector<DWORD>({77}));
    close(fd);
  }
  EXPECT_TRUE(bAnswered) << "the server ended the connection before its answer in 5 tries";
}

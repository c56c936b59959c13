/*
 * Turns a textual endpoint into a loopback address and exchanges length-prefixed frames with it
 * over one TCP socket. ParseLoopbackEndpoint yields a host-order address, Connect checks it again
 * and stores the descriptor, and SendFrame and ReceiveFrame then share that descriptor. A transfer
 * that fails closes it, because the position within the byte stream is lost, so the caller has to
 * Connect again.
 */
#include "LoopbackClient.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>

namespace ipc {

namespace {

int RemainingMs(std::chrono::steady_clock::time_point deadline) {
  // The cast truncates: less than one millisecond left counts as 0, and poll then checks without
  // waiting.
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

BOOL ParsePort(const std::string& s, int& nPort) {
  // Five digits at most keep atoi well within int: 99999 is the largest value it can see, and the
  // range check refuses that.
  if (s.empty() || s.size() > 5) return FALSE;
  for (char c : s)
    if (c < '0' || c > '9') return FALSE;
  const int port = std::atoi(s.c_str());
  if (port < 1 || port > 65535) return FALSE;
  nPort = port;
  return TRUE;
}

}  // namespace

BOOL ParseLoopbackEndpoint(const CString& strText, TLoopbackEndpoint& endpoint) {
  const std::string text = strText.ToUtf8();
  const size_t colon = text.rfind(':');
  std::string host = colon == std::string::npos ? std::string("127.0.0.1") : text.substr(0, colon);
  const std::string port = colon == std::string::npos ? text : text.substr(colon + 1);
  if (host == "localhost") host = "127.0.0.1";
  in_addr address{};
  if (inet_pton(AF_INET, host.c_str(), &address) != 1) return FALSE;
  const DWORD host_order = ntohl(address.s_addr);
  if ((host_order >> 24) != 127) return FALSE;
  TLoopbackEndpoint parsed;
  parsed.dwAddress = host_order;
  if (!ParsePort(port, parsed.nPort)) return FALSE;
  endpoint = parsed;
  return TRUE;
}

CLoopbackClient::~CLoopbackClient() { Close(); }

void CLoopbackClient::Close() {
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
}

BOOL CLoopbackClient::Connect(const TLoopbackEndpoint& endpoint, int nTimeoutMs) {
  Close();
  if ((endpoint.dwAddress >> 24) != 127 || endpoint.nPort < 1 || endpoint.nPort > 65535) return FALSE;
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return FALSE;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(endpoint.nPort));
  to.sin_addr.s_addr = htonl(endpoint.dwAddress);
  int rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  if (rc != 0 && errno == EINPROGRESS) {
    pollfd p{fd, POLLOUT, 0};
    rc = ::poll(&p, 1, nTimeoutMs) == 1 ? 0 : -1;
    int error = 0;
    socklen_t len = sizeof error;
    // A refused connection also ends the poll; SO_ERROR tells it from an established one.
    if (rc == 0 && (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0 || error != 0)) rc = -1;
  }
  if (rc != 0) {
    ::close(fd);
    return FALSE;
  }
  // Blocking from here on: waits go through poll with their own limits.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  m_fd = fd;
  return TRUE;
}

BOOL CLoopbackClient::SendFrame(const std::vector<BYTE>& body) {
  if (m_fd < 0) return FALSE;
  std::vector<BYTE> frame(4 + body.size());
  const DWORD n = static_cast<DWORD>(body.size());
  // Lowest byte first: a body of 300 bytes (0x12C) gets the prefix 2C 01 00 00.
  for (int i = 0; i < 4; ++i) frame[static_cast<size_t>(i)] = static_cast<BYTE>(n >> (8 * i));
  std::copy(body.begin(), body.end(), frame.begin() + 4);
  size_t sent = 0;
  while (sent < frame.size()) {
    const ssize_t w = ::send(m_fd, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      // Part of the frame may be out already, and the peer would take a later frame for the rest
      // of it.
      Close();
      return FALSE;
    }
    sent += static_cast<size_t>(w);
  }
  return TRUE;
}

BOOL CLoopbackClient::ReceiveExact(BYTE* p, size_t n, bool bBounded, std::chrono::steady_clock::time_point deadline) {
  size_t got = 0;
  while (got < n) {
    pollfd pfd{m_fd, POLLIN, 0};
    // The remaining time is worked out anew on each turn, so bytes that trickle in do not extend
    // the deadline.
    const int ready = ::poll(&pfd, 1, bBounded ? RemainingMs(deadline) : -1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      m_eFailure = ready == 0 ? ELoopbackFailure::TimedOut : ELoopbackFailure::Closed;
      return FALSE;
    }
    const ssize_t r = ::recv(m_fd, p + got, n - got, 0);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) {
      m_eFailure = ELoopbackFailure::Closed;
      return FALSE;
    }
    got += static_cast<size_t>(r);
    m_nReceived += static_cast<size_t>(r);
  }
  return TRUE;
}

BOOL CLoopbackClient::ReceiveFrame(std::vector<BYTE>& body, DWORD nMaxBody, int nTimeoutMs) {
  body.clear();
  m_eFailure = ELoopbackFailure::None;
  m_nAnnounced = 0;
  m_nReceived = 0;
  if (m_fd < 0) {
    m_eFailure = ELoopbackFailure::NotConnected;
    return FALSE;
  }
  // The whole frame within the time-out from the call, however its bytes come.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(nTimeoutMs < 0 ? 0 : nTimeoutMs);
  BYTE head[4];
  if (!ReceiveExact(head, 4, nTimeoutMs >= 0, deadline)) {
    Close();
    return FALSE;
  }
  const DWORD n = static_cast<DWORD>(head[0]) | static_cast<DWORD>(head[1]) << 8 | static_cast<DWORD>(head[2]) << 16 |
                  static_cast<DWORD>(head[3]) << 24;
  m_nAnnounced = n;
  // Compared before the resize, so a huge announced length allocates nothing.
  if (n > nMaxBody) {
    m_eFailure = ELoopbackFailure::TooLong;
    Close();
    return FALSE;
  }
  // A length of 0 is a whole frame with an empty body. When the caller waits without limit, only
  // the wait for the length is unbounded; the body then gets 10 seconds of its own.
  body.resize(n);
  // The body follows its length at once: a peer that stalls inside a frame is cut off.
  if (n > 0 && !ReceiveExact(body.data(), n, true,
                             nTimeoutMs < 0 ? std::chrono::steady_clock::now() + std::chrono::milliseconds(10000) : deadline)) {
    body.clear();
    Close();
    return FALSE;
  }
  return TRUE;
}

}  // namespace ipc

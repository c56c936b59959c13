// A TCP client restricted to the loopback interface, for outside helper processes of the same machine:
// connect with a time-out, then frames of a 32-bit little-endian body length followed by the body.
// Nothing here reaches another host: an endpoint that is not loopback is refused before any socket.
#pragma once

#include <chrono>

#include <vector>

#include "CString.h"
#include "WinTypes.h"

namespace ipc {

constexpr int kLoopbackConnectTimeoutMs = 3000;

struct TLoopbackEndpoint {
  DWORD dwAddress = 0;  // IPv4, host order, within 127.0.0.0/8
  int nPort = 0;
};

// "PORT", "localhost:PORT" or "127.a.b.c:PORT" with a port of 1 to 65535; FALSE for anything else.
BOOL ParseLoopbackEndpoint(const CString& strText, TLoopbackEndpoint& endpoint);

// Why the last frame was not received whole.
enum class ELoopbackFailure { None, NotConnected, TimedOut, Closed, TooLong };

class CLoopbackClient {
 public:
  CLoopbackClient() = default;
  ~CLoopbackClient();
  CLoopbackClient(const CLoopbackClient&) = delete;
  CLoopbackClient& operator=(const CLoopbackClient&) = delete;

  BOOL Connect(const TLoopbackEndpoint& endpoint, int nTimeoutMs = kLoopbackConnectTimeoutMs);
  void Close();
  BOOL IsConnected() const { return m_fd >= 0; }
  BOOL SendFrame(const std::vector<BYTE>& body);
  // The next frame's body. FALSE, with the connection closed, when the peer closed or cut the frame,
  // its length exceeds nMaxBody, or nothing whole came within nTimeoutMs (negative: no limit).
  BOOL ReceiveFrame(std::vector<BYTE>& body, DWORD nMaxBody, int nTimeoutMs);
  // After a ReceiveFrame that failed: why, and the length the frame announced (for TooLong).
  ELoopbackFailure LastFailure() const { return m_eFailure; }
  DWORD AnnouncedLength() const { return m_nAnnounced; }
  // The bytes of the last frame received, its length included (of a failed one: what came of it).
  size_t ReceivedLength() const { return m_nReceived; }

 private:
  // Until the deadline; none when bBounded is false.
  BOOL ReceiveExact(BYTE* p, size_t n, bool bBounded, std::chrono::steady_clock::time_point deadline);
  int m_fd = -1;
  ELoopbackFailure m_eFailure = ELoopbackFailure::None;
  DWORD m_nAnnounced = 0;
  size_t m_nReceived = 0;
};

}  // namespace ipc

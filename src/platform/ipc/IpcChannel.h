// A controlling process of the same user talks to the running program through a local stream socket in
// the private temporary folder. A request is one frame: code (u32), payload size (u32), payload. The
// program answers on the same connection with frames of its own: kind (u32; 1 the request's result,
// 2 a message sent to the controller), code (u32; the result for kind 1), size (u32), payload.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "CString.h"
#include "WinTypes.h"

namespace ipc {

constexpr DWORD kMaxFrame = 1024 * 1024;  // a larger frame closes the connection
constexpr int kMaxConnections = 8;         // further connections are closed at once
constexpr int kFrameTimeoutMs = 10000;     // a frame not whole by then closes its connection
constexpr DWORD kFrameResult = 1;
constexpr DWORD kFrameMessage = 2;

// The user id of the peer of a connected socket (SO_PEERCRED); -1 when unknown. Tests replace it to
// fake another user's connection.
using PeerUidFn = std::function<long long(int fd)>;
void SetPeerUidHook(PeerUidFn fn);

class CIpcServer {
 public:
  // The connection the request came on, its code and payload; the return value is the result.
  using Handler = std::function<LRESULT(UINT_PTR nConnection, DWORD dwCode, const BYTE* pData, DWORD cbData)>;
  CIpcServer();
  ~CIpcServer();
  CIpcServer(const CIpcServer&) = delete;
  CIpcServer& operator=(const CIpcServer&) = delete;

  // Listens on strFolder + strName; FALSE when another live program holds the name, or the folder or
  // an old file there is not ours.
  BOOL Listen(const CString& strFolder, const CString& strName, Handler handler);
  void Close();
  BOOL IsListening() const;
  // The bounds above, for tests that cannot wait for them.
  void SetLimits(int nMaxConnections, int nFrameTimeoutMs);
  // TRUE while accepting waits after a failed accept (no descriptor left).
  BOOL IsAcceptPaused() const;
  // A message frame to a connection; FALSE when it is gone.
  BOOL Send(UINT_PTR nConnection, DWORD dwCode, const void* pData, DWORD cbData);
  BOOL IsConnected(UINT_PTR nConnection) const;
  int GetConnectionCount() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> m_p;
};

// The controlling side: blocking, for a controller program or a test thread.
class CIpcClient {
 public:
  struct Message {
    DWORD dwCode = 0;
    std::vector<BYTE> data;
  };
  ~CIpcClient();
  BOOL Connect(const CString& strPath);
  void Close();
  // Sends a request and waits (at most nTimeoutMs) for its result; the messages that came before it
  // are appended to pMessages. FALSE when the connection closed or the wait ran out.
  BOOL Request(DWORD dwCode, const void* pData, DWORD cbData, LRESULT& result, std::vector<Message>* pMessages,
               int nTimeoutMs = 10000);
  // Raw bytes, for tests of bad frames.
  BOOL SendRaw(const void* pData, size_t cb);
  // TRUE when the program closed the connection within nTimeoutMs.
  BOOL WaitClosed(int nTimeoutMs);

 private:
  int m_fd = -1;
};

// A file of fixed size in the private temporary folder, mode 0600, mapped shared for reading and writing.
class CIpcSection {
 public:
  ~CIpcSection();
  BOOL Create(const CString& strPath, size_t nSize);
  BYTE* GetData() const { return m_pData; }
  size_t GetSize() const { return m_nSize; }

 private:
  BYTE* m_pData = nullptr;
  size_t m_nSize = 0;
};

}  // namespace ipc

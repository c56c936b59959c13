/*
 * Carries framed requests and replies over a Unix stream socket between a GUI program and its
 * controller, and maps a file that two processes can share. On the server, Qt notifiers drive
 * everything: accepted peers are checked, their bytes gather in a buffer per connection, and each
 * whole frame goes to the handler, whose result is written back. The client side blocks instead,
 * with timeouts. Requests have an 8-byte header (code, size); frames from the server have 12 bytes
 * (kind, code, size), because unasked messages may arrive ahead of a result. Connections are named
 * by id, so a callback for one already dropped finds nothing.
 */
#include "IpcChannel.h"

#include <QSocketNotifier>
#include <QTimer>

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace ipc {

namespace {

// Holds an empty function until SetPeerUidHook fills it; while it is empty, PeerUid asks the
// kernel.
PeerUidFn& PeerHook() {
  static PeerUidFn fn;
  return fn;
}

// Gives -1 when the kernel cannot tell. The wide signed type keeps that apart from every real uid,
// which is unsigned and widens to a positive number, so a failed query never matches getuid().
long long PeerUid(int fd) {
  if (PeerHook()) return PeerHook()(fd);
  struct ucred cred{};
  socklen_t len = sizeof cred;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return -1;
  return static_cast<long long>(cred.uid);
}

// Lowest byte first, whatever the machine's own order: 0x01020304 is stored as 04 03 02 01, and
// GetU32 reads it back the same way.
void PutU32(BYTE* p, DWORD v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<BYTE>(v >> (8 * i));
}

DWORD GetU32(const BYTE* p) {
  return static_cast<DWORD>(p[0]) | static_cast<DWORD>(p[1]) << 8 | static_cast<DWORD>(p[2]) << 16 |
         static_cast<DWORD>(p[3]) << 24;
}

// send may take only part of the data, so the loop goes on from where it stopped. MSG_NOSIGNAL
// turns a vanished peer into an error return instead of a SIGPIPE that would end the process.
// After false, part of a frame may already be out, which is why the server drops the connection
// then.
bool WriteAll(int fd, const BYTE* p, size_t cb) {
  while (cb > 0) {
    const ssize_t n = send(fd, p, cb, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    cb -= static_cast<size_t>(n);
  }
  return true;
}

bool FillAddress(const std::string& path, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  // The terminating null has to fit too; a longer path is refused, not cut, since a cut one would
  // name another socket.
  if (path.size() + 1 > sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  return true;
}

// Backslashes are turned only in the folder: "run\ipc" and "view" give "run/ipc/view". An empty
// folder gets no slash, so the name stays relative.
std::string Joined(const CString& folder, const CString& name) {
  std::string f = folder.ToUtf8();
  for (char& c : f)
    if (c == '\\') c = '/';
  if (!f.empty() && f.back() != '/') f += '/';
  return f + name.ToUtf8();
}

}  // namespace

void SetPeerUidHook(PeerUidFn fn) { PeerHook() = std::move(fn); }

// Has no destructor that closes fd; Drop does that, so a connection must leave the map through
// Drop.
struct Connection {
  int fd = -1;
  std::unique_ptr<QSocketNotifier> notifier;
  std::unique_ptr<QTimer> frameTimer;  // runs from the first byte of a frame until the frame is whole
  std::vector<BYTE> buffer;
};

struct CIpcServer::Impl {
  int listenFd = -1;
  std::string path;
  std::unique_ptr<QSocketNotifier> listenNotifier;
  std::unique_ptr<QTimer> acceptPause;
  int nAcceptPauseMs = 0;
  std::map<UINT_PTR, std::unique_ptr<Connection>> connections;
  // Counts up and is not reset by Close, so an old id does not come to mean a newer connection.
  UINT_PTR nextId = 1;
  Handler handler;
  int nMaxConnections = kMaxConnections;
  int nFrameTimeoutMs = kFrameTimeoutMs;

  // An accept that fails (no descriptor left, no memory) leaves the connection waiting, and the
  // listening socket stays readable: wait before the next try, longer each time, instead of spinning.
  void PauseAccepting() {
    // Successive failures wait 50, 100, 200, 400, 800, 1600 and then 2000 ms; an accept that
    // succeeds sets the wait back to 0.
    nAcceptPauseMs = nAcceptPauseMs == 0 ? 50 : std::min(nAcceptPauseMs * 2, 2000);
    listenNotifier->setEnabled(false);
    acceptPause->start(nAcceptPauseMs);
  }

  void Accept() {
    const int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      // These three errors pass by themselves: the notifier simply fires again if a connection is
      // still waiting.
      if (errno != EAGAIN && errno != EINTR && errno != ECONNABORTED) PauseAccepting();
      return;
    }
    nAcceptPauseMs = 0;
    // Only a process of our own user may drive the program, over a bounded number of connections.
    if (PeerUid(fd) != static_cast<long long>(getuid()) || static_cast<int>(connections.size()) >= nMaxConnections) {
      close(fd);
      return;
    }
    timeval tv{5, 0};  // a controller that stops reading cannot hold the GUI thread for long
    // When the time runs out send fails, WriteAll returns false and the caller drops the
    // connection.
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    auto c = std::make_unique<Connection>();
    c->fd = fd;
    const UINT_PTR id = nextId++;
    c->notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    QObject::connect(c->notifier.get(), &QSocketNotifier::activated, [this, id] { Read(id); });
    c->frameTimer = std::make_unique<QTimer>();
    c->frameTimer->setSingleShot(true);
    QObject::connect(c->frameTimer.get(), &QTimer::timeout, [this, id] { Drop(id); });
    connections[id] = std::move(c);
  }

  // Unknown ids are ignored, so dropping twice does no harm. The notifier is disabled before the
  // close, because the kernel may give the same descriptor number to the next connection.
  void Drop(UINT_PTR id) {
    auto it = connections.find(id);
    if (it == connections.end()) return;
    it->second->notifier->setEnabled(false);
    it->second->frameTimer->stop();
    close(it->second->fd);
    // The notifier or the timer may be the one signalling now: delete them later.
    it->second->notifier.release()->deleteLater();
    it->second->frameTimer.release()->deleteLater();
    connections.erase(it);
  }

  // A frame left unfinished is given a while to arrive whole, not for ever: a peer that sends half
  // frames and waits would otherwise hold its buffer as long as it likes.
  void WaitForRest(Connection& c) {
    // A timer already running is not restarted, so sending one byte at a time does not extend the
    // limit.
    if (c.buffer.empty())
      c.frameTimer->stop();
    else if (!c.frameTimer->isActive())
      c.frameTimer->start(nFrameTimeoutMs);
  }

  void Read(UINT_PTR id) {
    auto it = connections.find(id);
    if (it == connections.end()) return;
    Connection& c = *it->second;
    BYTE chunk[65536];
    // One recv per signal; if more than a chunk is waiting, the socket stays readable and the
    // notifier fires again.
    const ssize_t n = recv(c.fd, chunk, sizeof chunk, MSG_DONTWAIT);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
      Drop(id);
      return;
    }
    if (n < 0) return;
    c.buffer.insert(c.buffer.end(), chunk, chunk + n);
    // One chunk may hold several frames or a piece of one. With 20 bytes buffered and a first
    // frame of size 5, 13 are consumed and the remaining 7, less than a header, wait for more.
    for (;;) {
      auto found = connections.find(id);
      if (found == connections.end()) return;
      std::vector<BYTE>& buf = found->second->buffer;
      if (buf.size() < 8) return WaitForRest(*found->second);
      const DWORD code = GetU32(buf.data());
      const DWORD size = GetU32(buf.data() + 4);
      // Checked before waiting for the payload, so a huge announced size cannot make the buffer
      // grow towards it.
      if (size > kMaxFrame) {
        Drop(id);
        return;
      }
      if (buf.size() < 8 + static_cast<size_t>(size)) return WaitForRest(*found->second);
      // The payload is copied out before the buffer is cut, so the handler's pointer stays good
      // for the whole call even if the connection goes away, but no longer than that.
      std::vector<BYTE> payload(buf.begin() + 8, buf.begin() + 8 + size);
      buf.erase(buf.begin(), buf.begin() + 8 + size);
      found->second->frameTimer->stop();  // the next frame's time starts with its own bytes
      // The handler may send messages to this connection, or close the server: hold nothing across it.
      const LRESULT result = handler ? handler(id, code, payload.empty() ? nullptr : payload.data(), size) : 0;
      found = connections.find(id);
      if (found == connections.end()) return;
      BYTE frame[12];
      PutU32(frame, kFrameResult);
      // Only the low 32 bits travel; the client widens them with their sign, so -1 arrives as -1.
      PutU32(frame + 4, static_cast<DWORD>(result));
      PutU32(frame + 8, 0);
      if (!WriteAll(found->second->fd, frame, sizeof frame)) {
        Drop(id);
        return;
      }
    }
  }
};

CIpcServer::CIpcServer() : m_p(std::make_unique<Impl>()) {}

CIpcServer::~CIpcServer() { Close(); }

// Any earlier listening ends first, so after FALSE the server is not listening at all. The members
// are set only once bind and listen have both succeeded.
BOOL CIpcServer::Listen(const CString& strFolder, const CString& strName, Handler handler) {
  Close();
  const std::string path = Joined(strFolder, strName);
  std::string folder = path.substr(0, path.rfind('/'));
  struct stat st{};
  // The folder must be ours and closed to others, or another user could place a socket of his own.
  if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() || (st.st_mode & 077) != 0)
    return FALSE;
  sockaddr_un addr{};
  if (!FillAddress(path, addr)) return FALSE;
  if (lstat(path.c_str(), &st) == 0) {
    if (!S_ISSOCK(st.st_mode) || st.st_uid != getuid()) return FALSE;
    // A live program answers on it: it keeps the name. A dead one's socket is removed.
    const int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe < 0) return FALSE;
    const bool alive = connect(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    close(probe);
    if (alive) return FALSE;
    unlink(path.c_str());
  }
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return FALSE;
  // bind creates the socket file under the umask, so it is closed to others from the start. The
  // umask belongs to the whole process and is restored at once.
  const mode_t old = umask(077);
  const bool bound = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  umask(old);
  if (!bound || listen(fd, 8) != 0) {
    close(fd);
    return FALSE;
  }
  m_p->listenFd = fd;
  m_p->path = path;
  m_p->handler = std::move(handler);
  m_p->listenNotifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
  Impl* impl = m_p.get();
  QObject::connect(m_p->listenNotifier.get(), &QSocketNotifier::activated, [impl] { impl->Accept(); });
  m_p->acceptPause = std::make_unique<QTimer>();
  m_p->acceptPause->setSingleShot(true);
  QObject::connect(m_p->acceptPause.get(), &QTimer::timeout, [impl] {
    if (impl->listenNotifier) impl->listenNotifier->setEnabled(true);
  });
  m_p->nAcceptPauseMs = 0;
  return TRUE;
}

// Values below 1 become 1. Connections already open stay, and a frame timer already running keeps
// its old time.
void CIpcServer::SetLimits(int nMaxConnections, int nFrameTimeoutMs) {
  m_p->nMaxConnections = std::max(1, nMaxConnections);
  m_p->nFrameTimeoutMs = std::max(1, nFrameTimeoutMs);
}

BOOL CIpcServer::IsAcceptPaused() const { return m_p->acceptPause && m_p->acceptPause->isActive(); }

// Also serves the destructor and the start of Listen, and may be repeated. The notifier goes
// before its descriptor is closed, and the path is unlinked only if this server was listening on
// it.
void CIpcServer::Close() {
  if (!m_p) return;
  while (!m_p->connections.empty()) m_p->Drop(m_p->connections.begin()->first);
  if (m_p->listenFd >= 0) {
    m_p->acceptPause.reset();
    m_p->listenNotifier.reset();
    close(m_p->listenFd);
    unlink(m_p->path.c_str());
    m_p->listenFd = -1;
  }
}

BOOL CIpcServer::IsListening() const { return m_p->listenFd >= 0; }

BOOL CIpcServer::IsConnected(UINT_PTR nConnection) const { return m_p->connections.count(nConnection) != 0; }

int CIpcServer::GetConnectionCount() const { return static_cast<int>(m_p->connections.size()); }

// Messages sent from inside the handler reach the client before the result of the request being
// handled. A failed write also drops the connection, so its id is no longer good after that.
BOOL CIpcServer::Send(UINT_PTR nConnection, DWORD dwCode, const void* pData, DWORD cbData) {
  auto it = m_p->connections.find(nConnection);
  if (it == m_p->connections.end() || cbData > kMaxFrame) return FALSE;
  std::vector<BYTE> frame(12 + static_cast<size_t>(cbData));
  PutU32(frame.data(), kFrameMessage);
  PutU32(frame.data() + 4, dwCode);
  PutU32(frame.data() + 8, cbData);
  if (cbData) std::memcpy(frame.data() + 12, pData, cbData);
  if (!WriteAll(it->second->fd, frame.data(), frame.size())) {
    m_p->Drop(nConnection);
    return FALSE;
  }
  return TRUE;
}

// ---- the controlling side ----

CIpcClient::~CIpcClient() { Close(); }

BOOL CIpcClient::Connect(const CString& strPath) {
  Close();
  sockaddr_un addr{};
  if (!FillAddress(strPath.ToUtf8(), addr)) return FALSE;
  m_fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (m_fd < 0) return FALSE;
  if (connect(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    Close();
    return FALSE;
  }
  return TRUE;
}

void CIpcClient::Close() {
  if (m_fd >= 0) close(m_fd);
  m_fd = -1;
}

BOOL CIpcClient::SendRaw(const void* pData, size_t cb) {
  return m_fd >= 0 && WriteAll(m_fd, static_cast<const BYTE*>(pData), cb) ? TRUE : FALSE;
}

namespace {

// The timeout covers each wait for more bytes, not the whole read, so a slow but steady sender can
// take longer in total.
bool ReadExactly(int fd, BYTE* p, size_t cb, int timeoutMs) {
  while (cb > 0) {
    pollfd pfd{fd, POLLIN, 0};
    const int r = poll(&pfd, 1, timeoutMs);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    const ssize_t n = recv(fd, p, cb, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    cb -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

// Messages that come before the result are collected in order, or discarded when pMessages is
// null; the result frame ends the call.
BOOL CIpcClient::Request(DWORD dwCode, const void* pData, DWORD cbData, LRESULT& result,
                         std::vector<Message>* pMessages, int nTimeoutMs) {
  std::vector<BYTE> frame(8 + static_cast<size_t>(cbData));
  PutU32(frame.data(), dwCode);
  PutU32(frame.data() + 4, cbData);
  if (cbData) std::memcpy(frame.data() + 8, pData, cbData);
  if (!SendRaw(frame.data(), frame.size())) return FALSE;
  for (;;) {
    BYTE head[12];
    if (!ReadExactly(m_fd, head, sizeof head, nTimeoutMs)) return FALSE;
    const DWORD kind = GetU32(head), code = GetU32(head + 4), size = GetU32(head + 8);
    if (size > kMaxFrame) return FALSE;
    Message m;
    m.dwCode = code;
    m.data.resize(size);
    if (size && !ReadExactly(m_fd, m.data.data(), size, nTimeoutMs)) return FALSE;
    if (kind == kFrameResult) {
      result = static_cast<LRESULT>(static_cast<int32_t>(code));
      return TRUE;
    }
    if (pMessages) pMessages->push_back(std::move(m));
  }
}

// Reads and throws away whatever still arrives until the peer closes or an error ends the stream.
// FALSE means that a single wait ran out; the client's own descriptor stays open.
BOOL CIpcClient::WaitClosed(int nTimeoutMs) {
  if (m_fd < 0) return TRUE;
  for (;;) {
    pollfd pfd{m_fd, POLLIN, 0};
    const int r = poll(&pfd, 1, nTimeoutMs);
    if (r <= 0) return FALSE;
    BYTE b[256];
    const ssize_t n = recv(m_fd, b, sizeof b, 0);
    if (n <= 0) return TRUE;
  }
}

// ---- the shared image file ----

CIpcSection::~CIpcSection() {
  if (m_pData) munmap(m_pData, m_nSize);
}

BOOL CIpcSection::Create(const CString& strPath, size_t nSize) {
  // An object maps once: a later call only tells whether the size agrees and does not look at the
  // path.
  if (m_pData) return m_nSize == nSize;
  std::string path = strPath.ToUtf8();
  for (char& c : path)
    if (c == '\\') c = '/';
  // O_NOFOLLOW refuses a symbolic link as the last part of the path. The mode given here applies
  // only to a new file; fchmod below sets it on one that already existed.
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return FALSE;
  struct stat st{};
  // A file of another user, or one readable by others, is not used.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != getuid() || fchmod(fd, 0600) != 0 ||
      ftruncate(fd, static_cast<off_t>(nSize)) != 0) {
    close(fd);
    return FALSE;
  }
  void* p = mmap(nullptr, nSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  // The mapping keeps the file's memory by itself, so the descriptor is not needed any more.
  close(fd);
  if (p == MAP_FAILED) return FALSE;
  m_pData = static_cast<BYTE*>(p);
  m_nSize = nSize;
  return TRUE;
}

}  // namespace ipc

// A small HTTP server on the loopback address for tests: each connection gets the next canned answer
// (none: the connection is held open without an answer). It stops by itself after its answers.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

// Serves canned HTTP answers on a loopback port from a thread of its own. The constructor has the
// socket listening before the thread starts, so a client may connect to Url() at once. Serve takes
// one connection at a time and uses up one answer for each, in order; Page and Redirect build such
// answers.
class CLoopbackHttp {
 public:
  explicit CLoopbackHttp(std::vector<std::string> answers) : m_answers(std::move(answers)) {
    m_fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    // The port was left at 0, so the kernel picked a free one; it has to be read back for Url().
    getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len);
    m_port = ntohs(addr.sin_port);
    listen(m_fd, 4);
    m_thread = std::thread([this] { Serve(); });
  }
  ~CLoopbackHttp() {
    m_stop = true;
    // Joined before the close, as Serve still polls and accepts on m_fd until it sees m_stop.
    m_thread.join();
    close(m_fd);
  }
  std::string Url(const std::string& path = "/download/qrlver4.txt") const {
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
  }
  static std::string Page(const std::string& body, const char* status = "200 OK") {
    return std::string("HTTP/1.1 ") + status + "\r\nContent-Type: text/plain\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
  }
  static std::string Redirect(const std::string& location) {
    return "HTTP/1.1 302 Found\r\nLocation: " + location +
           "\r\nContent-Type: text/plain\r\nContent-Length: 5\r\nConnection: close\r\n\r\nmoved";
  }
  // Counts accepted connections, even one whose request never came whole.
  std::atomic<int> m_nRequests{0};

 private:
  void Serve() {
    for (size_t i = 0; i < m_answers.size() && !m_stop;) {
      pollfd p{m_fd, POLLIN, 0};
      // The short wait lets the loop notice m_stop within about 50 ms while no client comes.
      if (poll(&p, 1, 50) <= 0) continue;
      const int c = accept(m_fd, nullptr, nullptr);
      if (c < 0) continue;
      char buf[4096];
      std::string request;
      // The blank line ends the request's header; a client silent for 2 seconds is answered
      // anyway.
      while (request.find("\r\n\r\n") == std::string::npos) {
        pollfd q{c, POLLIN, 0};
        if (poll(&q, 1, 2000) <= 0) break;
        const ssize_t n = recv(c, buf, sizeof buf, 0);
        if (n <= 0) break;
        request.append(buf, static_cast<size_t>(n));
      }
      ++m_nRequests;
      const std::string& answer = m_answers[i++];
      if (answer.empty()) {  // silent: hold the connection until the client gives up (bounded)
        // At most 100 waits of 50 ms, about 5 seconds; a recv of 0 means that the client has
        // closed.
        for (int k = 0; k < 100 && !m_stop; ++k) {
          pollfd q{c, POLLIN, 0};
          if (poll(&q, 1, 50) > 0 && recv(c, buf, sizeof buf, 0) <= 0) break;
        }
      } else {
        send(c, answer.data(), answer.size(), MSG_NOSIGNAL);
      }
      close(c);
    }
  }
  std::vector<std::string> m_answers;
  int m_fd = -1;
  int m_port = 0;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

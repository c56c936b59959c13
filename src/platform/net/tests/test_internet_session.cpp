#include <gtest/gtest.h>

#include <QCoreApplication>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "FileSystem.h"
#include "InternetSession.h"
#include "ShellOpen.h"
#include "WinError.h"
#include "loopback_http.h"

namespace {

void EnsureApp() {
  static int argc = 1;
  static char name[] = "net";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
}

std::string ReadAll(CInternetFile& f) {
  std::string out;
  char buf[1000];
  for (UINT n; (n = f.Read(buf, sizeof buf)) > 0;) out.append(buf, n);
  return out;
}

}  // namespace

// A page and an error page are both read as text; the status tells which.
TEST(InternetSession, PagesAndErrorPagesAreRead) {
  EnsureApp();
  CLoopbackHttp server({CLoopbackHttp::Page("$VERSION 4 1 2 4335\n"),
                        CLoopbackHttp::Page("<h1>ERROR 404 Not Found</h1>", "404 Not Found")});
  CInternetSession session;
  for (auto [status, body] : {std::pair<int, std::string>{200, "$VERSION 4 1 2 4335\n"},
                              std::pair<int, std::string>{404, "<h1>ERROR 404 Not Found</h1>"}}) {
    std::unique_ptr<CInternetFile> f(session.OpenURL(CString::FromUtf8(server.Url())));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->GetStatusCode(), status);
    EXPECT_EQ(ReadAll(*f), body);
  }
}

// A redirect is followed on its own server only: another origin (here another port of the same
// address) is never asked, and the redirect itself is the answer.
TEST(InternetSession, RedirectsStayOnTheirOrigin) {
  EnsureApp();
  CInternetSession session;
  {
    // The same origin: the first server sends its client to another of its own pages.
    CLoopbackHttp same({CLoopbackHttp::Redirect("/download/moved.txt"), CLoopbackHttp::Page("here")});
    std::unique_ptr<CInternetFile> f(session.OpenURL(CString::FromUtf8(same.Url())));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->GetStatusCode(), 200);
    EXPECT_EQ(ReadAll(*f), "here");
    EXPECT_EQ(same.m_nRequests, 2);
  }
  CLoopbackHttp other({CLoopbackHttp::Page("other")});
  CLoopbackHttp first({CLoopbackHttp::Redirect(other.Url())});
  std::unique_ptr<CInternetFile> f;
  try {
    f.reset(session.OpenURL(CString::FromUtf8(first.Url())));
  } catch (const CInternetException&) {
  }
  if (f) {
    EXPECT_EQ(f->GetStatusCode(), 302);
    EXPECT_NE(ReadAll(*f), "other");
  }
  EXPECT_EQ(first.m_nRequests, 1);
  EXPECT_EQ(other.m_nRequests, 0);
}

// Only http and https are opened; an oversized body, a silent server and a closed port fail with an
// Internet error.
TEST(InternetSession, OtherSchemesOversizedBodiesSilenceAndRefusalFail) {
  EnsureApp();
  CInternetSession session;
  for (const char16_t* url : {u"file:///etc/passwd", u"ftp://127.0.0.1/x", u"javascript:alert(1)", u"", u"http://"})
    EXPECT_EQ(session.OpenURL(url), nullptr) << CString(url).ToUtf8();
  CInternetSession::SetTimeoutForTesting(400);
  CLoopbackHttp server({CLoopbackHttp::Page(std::string(70 * 1024, 'x')), ""});
  struct Case {
    const char* name;
    DWORD error;
  } cases[] = {{"oversized", ERROR_INTERNET_INTERNAL_ERROR}, {"silent", ERROR_INTERNET_TIMEOUT}};
  for (const Case& c : cases) {
    try {
      std::unique_ptr<CInternetFile> f(session.OpenURL(CString::FromUtf8(server.Url())));
      ADD_FAILURE() << c.name << " opened";
    } catch (const CInternetException& e) {
      EXPECT_EQ(e.m_dwError, c.error) << c.name;
    }
  }
  CInternetSession::SetTimeoutForTesting(CInternetSession::kTimeoutMs);
  // A port nobody listens on: the server above is gone once destroyed.
  std::string closed;
  {
    CLoopbackHttp gone({});
    closed = gone.Url();
  }
  EXPECT_THROW(session.OpenURL(CString::FromUtf8(closed)), CInternetException);
}

// The desktop is handed http and https addresses only.
TEST(ShellOpen, OnlyWebAddressesReachTheDesktop) {
  EnsureApp();
  std::vector<std::string> opened;
  SetUrlOpenerForTesting([&](LPCTSTR url) {
    opened.push_back(CString(url).ToUtf8());
    return TRUE;
  });
  struct Case {
    const char16_t* url;
    bool ok;
  } cases[] = {{u"https://example.org/new", true}, {u"http://example.org", true}, {u"file:///bin/sh", false},
               {u"/usr/bin/xterm", false},          {u"", false},                 {u"smb://host/share", false}};
  for (const Case& c : cases) EXPECT_EQ(ShellOpenUrl(c.url, 3) > 32, c.ok) << CString(c.url).ToUtf8();
  EXPECT_EQ(opened.size(), 2u);
  SetUrlOpenerForTesting(nullptr);
}

// A local file reaches the desktop's opener as its own absolute path, and only an existing regular
// file does; a refusing opener is a failure with its own last error.
TEST(ShellOpen, OneExistingLocalFileReachesTheOpener) {
  EnsureApp();
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("shell-open-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string log = (dir / "trace log; $(x).txt").string();
  std::ofstream(log) << "line\n";
  std::vector<std::string> opened;
  BOOL answer = TRUE;
  SetFileOpenerForTesting([&](LPCTSTR path) {
    opened.push_back(CString(path).ToUtf8());
    return answer;
  });
  struct Case {
    std::string path;
    BOOL answer;
    bool ok;
    DWORD error;  // the last error of a failure
    std::string opened;  // what the opener got, empty for nothing
  } cases[] = {
      {log, TRUE, true, 0, log},
      {dir.string() + "/./trace log; $(x).txt", TRUE, true, 0, log},
      {log, FALSE, false, ERROR_NO_ASSOCIATION, log},
      {(dir / "missing.txt").string(), TRUE, false, ERROR_FILE_NOT_FOUND, ""},
      {dir.string(), TRUE, false, ERROR_FILE_NOT_FOUND, ""},
      {"", TRUE, false, ERROR_FILE_NOT_FOUND, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    opened.clear();
    answer = c.answer;
    SetLastError(0);
    EXPECT_EQ(ShellOpenLocalFile(CString::FromUtf8(c.path), 1) > 32, c.ok);
    if (!c.ok) {
      EXPECT_EQ(GetLastError(), c.error);
    }
    EXPECT_EQ(opened.empty() ? std::string() : opened[0], c.opened);
  }
  SetFileOpenerForTesting(nullptr);
  std::filesystem::remove_all(dir);
}

/*
 * Fetches a page over http or https and hands it back as a file held in memory. OpenURL looks
 * synchronous to its caller but runs a local Qt event loop, in which the reply's signals collect
 * the body until the transfer finishes or is aborted. It ends in a CInternetFile, in null for a
 * refused address, or in a CInternetException whose code GetErrorMessage turns into text.
 */
#include "InternetSession.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cstring>

namespace {

// Shared by all sessions; OpenURL reads it anew on each call.
int g_nTimeoutMs = CInternetSession::kTimeoutMs;

}  // namespace

BOOL CInternetException::GetErrorMessage(LPTSTR lpszError, UINT nMaxError, UINT*) const {
  if (!lpszError || nMaxError == 0) return FALSE;
  CString text;
  switch (m_dwError) {
    case ERROR_INTERNET_TIMEOUT: text = u"The operation timed out"; break;
    case ERROR_INTERNET_NAME_NOT_RESOLVED: text = u"The server name could not be resolved"; break;
    case ERROR_INTERNET_CANNOT_CONNECT: text = u"The attempt to connect to the server failed"; break;
    default: text.Format(u"Internet error %u", m_dwError); break;
  }
  // One place is kept for the closing zero: with nMaxError 10, the time-out text is cut to "The
  // opera".
  const UINT n = std::min<UINT>(static_cast<UINT>(text.GetLength()), nMaxError - 1);
  std::copy(text.GetString(), text.GetString() + n, lpszError);
  lpszError[n] = 0;
  return TRUE;
}

// Hands out the body piece by piece: of 100 bytes, reads of 64 return 64, then 36, then 0 at the
// end.
UINT CInternetFile::Read(void* lpBuf, UINT nCount) {
  const size_t n = std::min<size_t>(nCount, m_body.size() - m_nPos);
  if (n) std::memcpy(lpBuf, m_body.data() + m_nPos, n);
  m_nPos += n;
  return static_cast<UINT>(n);
}

CInternetSession::CInternetSession(LPCTSTR, DWORD_PTR dwContext, DWORD) : m_dwContext(dwContext) {}

CInternetSession::~CInternetSession() = default;

void CInternetSession::SetTimeoutForTesting(int nMilliseconds) { g_nTimeoutMs = nMilliseconds; }

CInternetFile* CInternetSession::OpenURL(LPCTSTR lpszURL, DWORD_PTR dwContext, DWORD) {
  const CString address(lpszURL ? lpszURL : u"");
  const QUrl url(QString::fromUtf16(address.GetString(), address.GetLength()), QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || url.host().isEmpty() || (scheme != u"http" && scheme != u"https")) return nullptr;
  if (!QCoreApplication::instance()) throw CInternetException(ERROR_INTERNET_INTERNAL_ERROR);

  QNetworkAccessManager manager;
  QNetworkRequest request(url);
  // Never from a cache, never into one; redirects only within the same origin.
  request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
  request.setTransferTimeout(g_nTimeoutMs);
  QNetworkReply* reply = manager.get(request);
  QByteArray body;
  bool oversized = false;
  QEventLoop loop;
  QObject::connect(reply, &QNetworkReply::readyRead, [&] {
    body += reply->readAll();
    // A body of exactly 65536 bytes passes, one more aborts. The abort finishes the reply, which
    // also ends the loop below.
    if (static_cast<size_t>(body.size()) > kMaxBody) {
      oversized = true;
      reply->abort();
    }
  });
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  QTimer guard;  // a second bound, should the transfer timeout not fire
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, reply, &QNetworkReply::abort);
  // Counts from the start of the fetch and is not restarted by arriving data: 16 seconds in all
  // with the default of 15000.
  guard.start(g_nTimeoutMs + 1000);
  // A quit before exec would be lost, hence the check. Timers and other events still run in here,
  // so code elsewhere in the program can be entered during the call.
  if (!reply->isFinished()) loop.exec(QEventLoop::ExcludeUserInputEvents);
  if (reply->isOpen()) body += reply->readAll();
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  const QNetworkReply::NetworkError error = reply->error();
  reply->deleteLater();
  (void)dwContext;
  // Judged before the error: with a status of 200 already received, the check below would let the
  // cut body through as a page.
  if (oversized || static_cast<size_t>(body.size()) > kMaxBody) throw CInternetException(ERROR_INTERNET_INTERNAL_ERROR);
  // An HTTP error page is still a page: its text tells what happened.
  if (error != QNetworkReply::NoError && status == 0) {
    switch (error) {
      case QNetworkReply::HostNotFoundError: throw CInternetException(ERROR_INTERNET_NAME_NOT_RESOLVED);
      case QNetworkReply::TimeoutError:
      // The guard's abort ends up here as a cancelled operation, so it is reported as a time-out.
      case QNetworkReply::OperationCanceledError: throw CInternetException(ERROR_INTERNET_TIMEOUT);
      default: throw CInternetException(ERROR_INTERNET_CANNOT_CONNECT);
    }
  }
  std::vector<BYTE> bytes(body.begin(), body.end());
  return new CInternetFile(std::move(bytes), status);
}

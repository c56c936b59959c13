#include "ShellOpen.h"

#include <QDesktopServices>
#include <QUrl>

namespace {

std::function<BOOL(LPCTSTR)>& Opener() {
  static std::function<BOOL(LPCTSTR)> fn;
  return fn;
}

constexpr INT_PTR kFileNotFound = 2;
constexpr INT_PTR kOpened = 42;

}  // namespace

void SetUrlOpenerForTesting(std::function<BOOL(LPCTSTR)> fn) { Opener() = std::move(fn); }

INT_PTR ShellOpenUrl(LPCTSTR lpszUrl, int) {
  if (!lpszUrl) return kFileNotFound;
  const QUrl url(QString::fromUtf16(lpszUrl), QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || url.host().isEmpty() || (scheme != u"http" && scheme != u"https")) return kFileNotFound;
  if (Opener()) return Opener()(lpszUrl) ? kOpened : kFileNotFound;
  return QDesktopServices::openUrl(url) ? kOpened : kFileNotFound;
}

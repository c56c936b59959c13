/*
 * Hands web addresses and local files to the desktop and reports the outcome as a shell-style
 * number. Both functions check their argument first and only then call the replaceable opener, if
 * one is set, or the desktop's own, so a test's opener sees just what passed the checks.
 */
#include "ShellOpen.h"

#include "FileSystem.h"
#include "WinError.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

namespace {

std::function<BOOL(LPCTSTR)>& Opener() {
  static std::function<BOOL(LPCTSTR)> fn;
  return fn;
}

std::function<BOOL(LPCTSTR)>& FileOpener() {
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

void SetFileOpenerForTesting(std::function<BOOL(LPCTSTR)> fn) { FileOpener() = std::move(fn); }

INT_PTR ShellOpenLocalFile(LPCTSTR lpszPath, int) {
  // Backslashes become slashes: "docs\a.txt" is looked up as "docs/a.txt".
  const QString path = lpszPath ? QString::fromUtf16(lpszPath).replace(u'\\', u'/') : QString();
  const QFileInfo info(path);
  if (path.isEmpty() || !info.isFile()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return kFileNotFound;
  }
  // An absolute path starts with a slash, so xdg-open cannot take a file name such as "-x" for an
  // option.
  const QString absolute = info.absoluteFilePath();
  BOOL opened = FALSE;
  if (FileOpener())
    opened = FileOpener()(reinterpret_cast<LPCTSTR>(absolute.utf16()));
  else
    // An argument vector: the path can never become part of a command line.
    opened = QProcess::startDetached(QStringLiteral("xdg-open"), {absolute}) ? TRUE : FALSE;
  // For xdg-open, success means that the process started, not that a viewer showed the file.
  if (!opened) {
    SetLastError(ERROR_NO_ASSOCIATION);
    return kFileNotFound;
  }
  return kOpened;
}

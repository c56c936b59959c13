#include "Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "AppGui.h"
#include "WndImpl.h"

namespace {

struct QGlobal {
  std::vector<BYTE> bytes;
};

std::mutex g_memMutex;
std::set<QGlobal*> g_globals;

QGlobal* LiveGlobal(HGLOBAL h) {
  std::lock_guard<std::mutex> lock(g_memMutex);
  auto* g = static_cast<QGlobal*>(h);
  return g_globals.count(g) ? g : nullptr;
}

std::map<std::u16string, UINT>& FormatIds() {
  static std::map<std::u16string, UINT> ids;
  return ids;
}
std::map<UINT, std::u16string>& FormatNames() {
  static std::map<UINT, std::u16string> names;
  return names;
}

bool g_open = false;
std::map<UINT, std::vector<BYTE>> g_pending;
bool g_emptied = false;
std::vector<HGLOBAL> g_handedOut;  // GetClipboardData handles, freed when the clipboard opens again

std::u16string Upper(std::u16string s) {
  for (auto& c : s)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  return s;
}

QString MimeOf(UINT format) {
  switch (format) {
    case CF_ENHMETAFILE: return u"image/x-emf"_qs;
    default: break;
  }
  auto it = FormatNames().find(format);
  if (it == FormatNames().end()) return QString();
  return u"application/x-quorlands-"_qs + QString::fromUtf16(it->second.data(), static_cast<qsizetype>(it->second.size()));
}

HGLOBAL FromBytes(const QByteArray& b) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, static_cast<SIZE_T>(b.size()));
  if (!h) return nullptr;
  std::copy(b.begin(), b.end(), static_cast<BYTE*>(GlobalLock(h)));
  GlobalUnlock(h);
  g_handedOut.push_back(h);
  return h;
}

}  // namespace

HGLOBAL GlobalAlloc(UINT, SIZE_T dwBytes) {
  auto* g = new QGlobal;
  g->bytes.assign(dwBytes, 0);
  std::lock_guard<std::mutex> lock(g_memMutex);
  g_globals.insert(g);
  return g;
}

LPVOID GlobalLock(HGLOBAL hMem) {
  QGlobal* g = LiveGlobal(hMem);
  return g ? (g->bytes.empty() ? static_cast<LPVOID>(g) : g->bytes.data()) : nullptr;
}

BOOL GlobalUnlock(HGLOBAL hMem) { return LiveGlobal(hMem) ? TRUE : FALSE; }

SIZE_T GlobalSize(HGLOBAL hMem) {
  QGlobal* g = LiveGlobal(hMem);
  return g ? g->bytes.size() : 0;
}

HGLOBAL GlobalFree(HGLOBAL hMem) {
  auto* g = static_cast<QGlobal*>(hMem);
  {
    std::lock_guard<std::mutex> lock(g_memMutex);
    if (!g_globals.erase(g)) return hMem;
  }
  delete g;
  return nullptr;
}

UINT RegisterClipboardFormat(LPCTSTR lpszFormat) {
  if (!lpszFormat || !*lpszFormat) return 0;
  std::u16string key = Upper(lpszFormat);
  auto& ids = FormatIds();
  auto it = ids.find(key);
  if (it != ids.end()) return it->second;
  UINT id = 0xC000 + static_cast<UINT>(ids.size());
  ids[key] = id;
  FormatNames()[id] = lpszFormat;
  return id;
}

int GetClipboardFormatName(UINT format, LPTSTR lpszFormatName, int cchMaxCount) {
  auto it = FormatNames().find(format);
  if (it == FormatNames().end() || !lpszFormatName || cchMaxCount <= 0) return 0;
  int n = std::min(static_cast<int>(it->second.size()), cchMaxCount - 1);
  std::copy(it->second.begin(), it->second.begin() + n, lpszFormatName);
  lpszFormatName[n] = 0;
  return n;
}

BOOL OpenClipboard(HWND) {
  if (g_open) return FALSE;
  QEnsureApplication();
  g_open = true;
  g_pending.clear();
  g_emptied = false;
  for (HGLOBAL h : g_handedOut) GlobalFree(h);
  g_handedOut.clear();
  return TRUE;
}

BOOL EmptyClipboard() {
  if (!g_open) return FALSE;
  g_pending.clear();
  g_emptied = true;
  return TRUE;
}

HANDLE SetClipboardData(UINT uFormat, HANDLE hMem) {
  if (!g_open) return nullptr;
  QGlobal* g = LiveGlobal(hMem);
  if (!g) return nullptr;
  g_pending[uFormat] = g->bytes;
  GlobalFree(hMem);  // the clipboard owns the data now
  return hMem;
}

BOOL CloseClipboard() {
  if (!g_open) return FALSE;
  g_open = false;
  if (!g_emptied && g_pending.empty()) return TRUE;
  auto* mime = new QMimeData;
  for (auto& [fmt, bytes] : g_pending) {
    if (fmt == CF_UNICODETEXT) {
      size_t n = bytes.size() / 2;
      std::u16string s(n, u'\0');
      for (size_t i = 0; i < n; ++i) s[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
      size_t end = s.find(u'\0');
      if (end != std::u16string::npos) s.resize(end);
      mime->setText(QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size())));
    } else if (fmt == CF_TEXT) {
      if (!mime->hasText()) {
        std::string a(bytes.begin(), bytes.end());
        size_t end = a.find('\0');
        if (end != std::string::npos) a.resize(end);
        mime->setText(QString::fromLatin1(a.data(), static_cast<qsizetype>(a.size())));
      }
    } else {
      QString type = MimeOf(fmt);
      if (!type.isEmpty())
        mime->setData(type, QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())));
    }
  }
  QGuiApplication::clipboard()->setMimeData(mime);
  g_pending.clear();
  return TRUE;
}

BOOL IsClipboardFormatAvailable(UINT format) {
  QEnsureApplication();
  const QMimeData* m = QGuiApplication::clipboard()->mimeData();
  if (!m) return FALSE;
  if (format == CF_UNICODETEXT || format == CF_TEXT) return m->hasText() ? TRUE : FALSE;
  QString type = MimeOf(format);
  return !type.isEmpty() && m->hasFormat(type) ? TRUE : FALSE;
}

HANDLE GetClipboardData(UINT uFormat) {
  if (!g_open) return nullptr;
  const QMimeData* m = QGuiApplication::clipboard()->mimeData();
  if (!m) return nullptr;
  if (uFormat == CF_UNICODETEXT) {
    if (!m->hasText()) return nullptr;
    QString t = m->text();
    QByteArray b;
    b.resize((t.size() + 1) * 2);
    for (qsizetype i = 0; i <= t.size(); ++i) {
      char16_t c = i < t.size() ? t.at(i).unicode() : 0;
      b[2 * i] = static_cast<char>(c & 0xFF);
      b[2 * i + 1] = static_cast<char>(c >> 8);
    }
    return FromBytes(b);
  }
  if (uFormat == CF_TEXT) {
    if (!m->hasText()) return nullptr;
    QByteArray b = m->text().toLatin1();
    b.append('\0');
    return FromBytes(b);
  }
  QString type = MimeOf(uFormat);
  if (type.isEmpty() || !m->hasFormat(type)) return nullptr;
  return FromBytes(m->data(type));
}

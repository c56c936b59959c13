/*
 * Implements the Windows global memory and clipboard calls over QClipboard and QMimeData. Between
 * OpenClipboard and CloseClipboard, data that is set gathers as plain bytes by format; closing
 * turns it into one QMimeData and publishes it. Reading goes the other way: the current QMimeData
 * is converted into a new handle, which is remembered and freed when the clipboard is next opened.
 * Format queries use a cached list that is dropped when the clipboard changes. A mutex guards the
 * set of live memory blocks; the clipboard's own state has no lock.
 */
#include "Clipboard.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QUrl>

#include <algorithm>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "AppGui.h"
#include "BmpFile.h"
#include "DC.h"
#include "GdiQt.h"
#include "FileSystem.h"
#include "WinError.h"
#include "WndImpl.h"

namespace {

// What an HGLOBAL points to. GlobalLock hands out the address of the bytes, so the vector must not
// be resized once the block exists.
struct QGlobal {
  std::vector<BYTE> bytes;
  UINT flags = 0;  // what GlobalFlags reports of the allocation flags
  UINT locks = 0;  // movable blocks only, as on the system
};

// Guards the set of live blocks, not their contents.
std::mutex g_memMutex;
std::set<QGlobal*> g_globals;

// Looks the handle up by address without dereferencing it, so a freed or foreign handle gives
// null. The lock is gone on return: the pointer holds only as long as nobody frees the block.
QGlobal* LiveGlobal(HGLOBAL h) {
  std::lock_guard<std::mutex> lock(g_memMutex);
  auto* g = static_cast<QGlobal*>(h);
  return g_globals.count(g) ? g : nullptr;
}

// Ids by upper-cased name. Being local to the function, the map is built on first use, whichever
// code registers a format first.
std::map<std::u16string, UINT>& FormatIds() {
  static std::map<std::u16string, UINT> ids;
  return ids;
}
// The reverse map, with each name spelled as it was first registered. RegisterClipboardFormat
// fills both together and nothing is removed.
std::map<UINT, std::u16string>& FormatNames() {
  static std::map<UINT, std::u16string> names;
  return names;
}

// Open within this program only; other programs are not kept out.
bool g_open = false;
// Data set since the clipboard was opened, not yet visible to readers. CF_BITMAP is held as PNG
// bytes, the others in their own layout.
std::map<UINT, std::vector<BYTE>> g_pending;
// Tells a close after EmptyClipboard, which publishes even nothing, from a close after mere
// reading, which must leave the contents alone.
bool g_emptied = false;
std::vector<HGLOBAL> g_handedOut;  // GetClipboardData handles, freed when the clipboard opens again
// Each kind of handle needs its own call to free it, hence the separate lists.
std::vector<HGDIOBJ> g_handedOutGdi;
std::vector<HENHMETAFILE> g_handedOutEmf;
std::vector<HDROP> g_handedOutDrops;

// Qt owns the published object and deletes it when it is replaced, so this address is for
// comparing, not for dereferencing.
const QMimeData* g_published = nullptr;
const QString kPng = u"image/png"_qs;
const QString kEmf = u"image/x-emf"_qs;

QByteArray PngOf(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// Prefers the PNG bytes and falls back on Qt's image data when there are none or they do not
// decode. The data must not be null.
QImage ImageOf(const QMimeData* m) {
  if (m->hasFormat(kPng)) {
    QImage image;
    if (image.loadFromData(m->data(kPng), "PNG")) return image;
  }
  if (m->hasImage()) return qvariant_cast<QImage>(m->imageData());
  return QImage();
}

// A packed DIB (header, colour table, rows) as an image; null when it does not decode.
QImage ImageOfPackedDib(const std::vector<BYTE>& bytes) {
  HBITMAP hbm = nullptr;
  if (bytes.empty() || CreateDIBFromBmpBytes(bytes.data(), bytes.size(), true, hbm) != BmpResult::Ok) return QImage();
  QImage image = QGdiImageFromBitmap(hbm);
  ::DeleteObject(hbm);
  return image;
}

// A bottom-up 32-bit packed DIB of the image.
QByteArray PackedDibOf(QImage image) {
  // RGB32 makes each pixel one QRgb of four bytes, so rows need no padding. A 2 by 3 image takes
  // 40 + 2 * 3 * 4 = 64 bytes.
  image = image.convertToFormat(QImage::Format_RGB32);
  const int w = image.width(), h = image.height();
  QByteArray b(40 + qsizetype(w) * h * 4, '\0');
  // Writes the low byte first whatever the machine's own byte order.
  auto put32 = [&](int at, quint32 v) {
    for (int k = 0; k < 4; ++k) b[at + k] = static_cast<char>((v >> (8 * k)) & 0xFF);
  };
  put32(0, 40);
  put32(4, static_cast<quint32>(w));
  // A positive height marks the rows as bottom-up, which the row loop below has to match.
  put32(8, static_cast<quint32>(h));
  b[12] = 1;   // planes
  b[14] = 32;  // bits per pixel
  put32(20, static_cast<quint32>(w) * h * 4);
  for (int y = 0; y < h; ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(h - 1 - y));
    for (int x = 0; x < w; ++x) put32(40 + (y * w + x) * 4, row[x] & 0xFFFFFF);
  }
  return b;
}

// Only a to z are folded; names that differ in the case of other letters stay different formats.
std::u16string Upper(std::u16string s) {
  for (auto& c : s)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  return s;
}

// Returns a null string for a format that is neither CF_ENHMETAFILE nor registered, CF_TEXT for
// one; callers take that as having no type.
QString MimeOf(UINT format) {
  switch (format) {
    case CF_ENHMETAFILE: return u"image/x-emf"_qs;
    default: break;
  }
  auto it = FormatNames().find(format);
  if (it == FormatNames().end()) return QString();
  const QString name = QString::fromUtf16(it->second.data(), static_cast<qsizetype>(it->second.size()));
  // Rich text travels as the MIME type other programs read.
  if (name.compare(u"Rich Text Format"_qs, Qt::CaseInsensitive) == 0) return u"text/rtf"_qs;
  // A format registered under a MIME type name travels as that type, so other programs read it.
  return name.contains(u'/') ? name : u"application/x-quorlands-"_qs + name;
}

// The handle is put on the list to be freed at the next OpenClipboard, so whoever receives it must
// not free it.
HGLOBAL FromBytes(const QByteArray& b) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, static_cast<SIZE_T>(b.size()));
  if (!h) return nullptr;
  std::copy(b.begin(), b.end(), static_cast<BYTE*>(GlobalLock(h)));
  GlobalUnlock(h);
  g_handedOut.push_back(h);
  return h;
}

}  // namespace

// The block is zero-filled whatever the flags ask. The handle is the address of the record, not of
// the data, even without GMEM_MOVEABLE, so the data has to be reached through GlobalLock.
HGLOBAL GlobalAlloc(UINT uFlags, SIZE_T dwBytes) {
  auto* g = new QGlobal;
  g->bytes.assign(dwBytes, 0);
  g->flags = uFlags & (GMEM_DDESHARE | GMEM_DISCARDABLE | GMEM_MOVEABLE);
  std::lock_guard<std::mutex> lock(g_memMutex);
  g_globals.insert(g);
  return g;
}

LPVOID GlobalLock(HGLOBAL hMem) {
  QGlobal* g = LiveGlobal(hMem);
  if (!g) return nullptr;
  // The count stops at GMEM_LOCKCOUNT so that it never spills into the flag bits GlobalFlags
  // combines it with.
  if ((g->flags & GMEM_MOVEABLE) && g->locks < GMEM_LOCKCOUNT) ++g->locks;
  // An empty block still gives a non-null pointer, since null means failure; nothing may be
  // written through it.
  return g->bytes.empty() ? static_cast<LPVOID>(g) : g->bytes.data();
}

// The result tells whether the handle is live, not whether locks remain. Unlocking at a count of
// zero changes nothing.
BOOL GlobalUnlock(HGLOBAL hMem) {
  QGlobal* g = LiveGlobal(hMem);
  if (!g) return FALSE;
  if (g->locks > 0) --g->locks;
  return TRUE;
}

UINT GlobalFlags(HGLOBAL hMem) {
  QGlobal* g = LiveGlobal(hMem);
  if (!g) {
    SetLastError(ERROR_INVALID_HANDLE);
    return GMEM_INVALID_HANDLE;
  }
  // A block made with GMEM_MOVEABLE and GMEM_DDESHARE and locked twice reports GMEM_DDESHARE | 2;
  // the movable flag is left out.
  return (g->flags & (GMEM_DDESHARE | GMEM_DISCARDABLE)) | (g->locks & GMEM_LOCKCOUNT);
}

// The exact size asked for, without rounding. An empty block and a dead handle both give 0.
SIZE_T GlobalSize(HGLOBAL hMem) {
  QGlobal* g = LiveGlobal(hMem);
  return g ? g->bytes.size() : 0;
}

// Null means freed; a handle that is not live comes back unchanged. Locks do not delay the
// freeing.
HGLOBAL GlobalFree(HGLOBAL hMem) {
  auto* g = static_cast<QGlobal*>(hMem);
  {
    std::lock_guard<std::mutex> lock(g_memMutex);
    // The erase decides who deletes: of two calls with the same handle, only one finds it in the
    // set.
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
  // Entries are never removed, so the size gives the next free id: 0xC000 for the first name,
  // 0xC001 for the second.
  UINT id = 0xC000 + static_cast<UINT>(ids.size());
  ids[key] = id;
  FormatNames()[id] = lpszFormat;
  return id;
}

int GetClipboardFormatName(UINT format, LPTSTR lpszFormatName, int cchMaxCount) {
  auto it = FormatNames().find(format);
  if (it == FormatNames().end() || !lpszFormatName || cchMaxCount <= 0) return 0;
  // Leaves room for the terminator: a name of 10 characters with room for 5 is cut to 4 and a
  // zero, and 4 is returned.
  int n = std::min(static_cast<int>(it->second.size()), cchMaxCount - 1);
  std::copy(it->second.begin(), it->second.begin() + n, lpszFormatName);
  lpszFormatName[n] = 0;
  return n;
}

// The window is ignored, and a second open fails until CloseClipboard, even from the same caller.
BOOL OpenClipboard(HWND) {
  if (g_open) return FALSE;
  QEnsureApplication();
  g_open = true;
  g_pending.clear();
  g_emptied = false;
  // Handles from earlier reads die here and not at the close, so a reader may use them after
  // closing but not past the next open.
  for (HGLOBAL h : g_handedOut) GlobalFree(h);
  g_handedOut.clear();
  for (HGDIOBJ h : g_handedOutGdi) ::DeleteObject(h);
  g_handedOutGdi.clear();
  for (HENHMETAFILE h : g_handedOutEmf) ::DeleteEnhMetaFile(h);
  g_handedOutEmf.clear();
  for (HDROP h : g_handedOutDrops) DragFinish(h);
  g_handedOutDrops.clear();
  return TRUE;
}

// Discards what was set since opening. The published contents stay readable until CloseClipboard
// replaces them.
BOOL EmptyClipboard() {
  if (!g_open) return FALSE;
  g_pending.clear();
  g_emptied = true;
  return TRUE;
}

// On success the data has been copied and the handle destroyed, so the returned value only serves
// as a test against null. On failure the caller still owns the handle.
HANDLE SetClipboardData(UINT uFormat, HANDLE hMem) {
  if (!g_open || !hMem) return nullptr;
  if (uFormat == CF_BITMAP) {
    const QImage image = QGdiImageFromBitmap(static_cast<HBITMAP>(hMem));
    if (image.isNull()) return nullptr;
    const QByteArray png = PngOf(image);
    g_pending[CF_BITMAP].assign(png.begin(), png.end());
    ::DeleteObject(static_cast<HGDIOBJ>(hMem));
    return hMem;
  }
  if (uFormat == CF_ENHMETAFILE) {
    auto hemf = static_cast<HENHMETAFILE>(hMem);
    // The first call asks for the size, the second fills the buffer. The entry is made only after
    // the size is known, so a failure adds no empty format.
    const UINT n = ::GetEnhMetaFileBits(hemf, 0, nullptr);
    if (n == 0) return nullptr;
    std::vector<BYTE>& bytes = g_pending[CF_ENHMETAFILE];
    bytes.resize(n);
    ::GetEnhMetaFileBits(hemf, n, bytes.data());
    ::DeleteEnhMetaFile(hemf);
    return hMem;
  }
  QGlobal* g = LiveGlobal(hMem);
  if (!g) return nullptr;
  // Takes the whole block, including whatever follows a text's terminator; CloseClipboard cuts
  // that off.
  g_pending[uFormat] = g->bytes;
  GlobalFree(hMem);  // the clipboard owns the data now
  return hMem;
}

namespace {

// The formats on the clipboard, asked of its owner once after each change it announces: asking at
// every command-update pass would be a round trip to the X server each time the program is idle.
struct QClipboardFormats {
  const QClipboard* pWatched = nullptr;  // the clipboard whose change notification clears the list
  bool known = false;
  size_t nNames = 0;  // formats registered when the list was made: a new one may be on it
  std::vector<UINT> formats;
};
QClipboardFormats g_clipFormats;

void ForgetClipboardFormats() { g_clipFormats.known = false; }

// The reference points into the cache and its contents change when the list is rebuilt. The change
// handler is connected once for each clipboard object, not at each call.
const std::vector<UINT>& ClipboardFormats() {
  QEnsureApplication();
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (g_clipFormats.pWatched != clipboard) {
    QObject::connect(clipboard, &QClipboard::changed, [](QClipboard::Mode mode) {
      // Qt reports changes of the mouse selection through the same signal; these do not concern
      // the list.
      if (mode != QClipboard::Clipboard) return;
      ForgetClipboardFormats();
      QWakeIdle();  // the Paste buttons follow
    });
    g_clipFormats.pWatched = clipboard;
    g_clipFormats.known = false;
  }
  // Comparing the number of names is enough, since names are added and never removed.
  if (!g_clipFormats.known || g_clipFormats.nNames != FormatNames().size()) {
    g_clipFormats.formats = QMimeFormats(clipboard->mimeData());
    g_clipFormats.nNames = FormatNames().size();
    g_clipFormats.known = true;
  }
  return g_clipFormats.formats;
}

}  // namespace

BOOL CloseClipboard() {
  if (!g_open) return FALSE;
  g_open = false;
  // Nothing emptied and nothing set: another program's contents stay. Otherwise the new data
  // replaces everything, even when EmptyClipboard was not called.
  if (!g_emptied && g_pending.empty()) return TRUE;
  auto* mime = new QMimeData;
  for (auto& [fmt, bytes] : g_pending) {
    if (fmt == CF_UNICODETEXT) {
      size_t n = bytes.size() / 2;
      std::u16string s(n, u'\0');
      // Joins byte pairs low byte first, so 41 00 becomes U+0041; an odd last byte is ignored.
      for (size_t i = 0; i < n; ++i) s[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
      size_t end = s.find(u'\0');
      if (end != std::u16string::npos) s.resize(end);
      mime->setText(QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size())));
    } else if (fmt == CF_TEXT) {
      // The map runs in order of format number, so CF_TEXT (1) comes before CF_UNICODETEXT (13),
      // whose setText then replaces this one. The Unicode text wins when both are set.
      if (!mime->hasText()) {
        std::string a(bytes.begin(), bytes.end());
        size_t end = a.find('\0');
        if (end != std::string::npos) a.resize(end);
        mime->setText(QString::fromLatin1(a.data(), static_cast<qsizetype>(a.size())));
      }
    } else if (fmt == CF_BITMAP || fmt == CF_DIB) {
      // One picture: a bitmap set beside a DIB wins.
      if (fmt == CF_DIB && g_pending.count(CF_BITMAP)) continue;
      const QImage image = fmt == CF_DIB ? ImageOfPackedDib(bytes)
                                         : QImage::fromData(bytes.data(), static_cast<int>(bytes.size()), "PNG");
      if (image.isNull()) continue;
      // A bitmap's bytes are PNG already and go out as they are; a DIB is encoded here.
      mime->setData(kPng, fmt == CF_DIB ? PngOf(image)
                                        : QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())));
      mime->setImageData(image);
    } else {
      // A format without a MIME type is dropped without an error.
      QString type = MimeOf(fmt);
      if (!type.isEmpty())
        mime->setData(type, QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())));
    }
  }
  // The clipboard takes ownership of the object, so it is not deleted here.
  QGuiApplication::clipboard()->setMimeData(mime);
  g_published = mime;
  // Done here as well as in the change handler, so that a query right after closing does not
  // depend on when the notification arrives.
  ForgetClipboardFormats();
  g_pending.clear();
  return TRUE;
}

QString QMimeTypeOf(UINT format) { return MimeOf(format); }

// Skips URLs that are not local files; null data gives an empty list.
std::vector<std::u16string> QMimeLocalFiles(const QMimeData* m) {
  std::vector<std::u16string> files;
  if (m && m->hasUrls())
    for (const QUrl& u : m->urls())
      if (u.isLocalFile()) {
        const QString f = u.toLocalFile();
        files.emplace_back(reinterpret_cast<const char16_t*>(f.utf16()), static_cast<size_t>(f.size()));
      }
  return files;
}

// Lists text and pictures in both of their forms, whichever was set, because QMimeGetData can make
// either. The order here is the one EnumClipboardFormats walks.
std::vector<UINT> QMimeFormats(const QMimeData* m) {
  std::vector<UINT> formats;
  if (!m) return formats;
  if (m->hasText()) formats.insert(formats.end(), {CF_UNICODETEXT, CF_TEXT});
  if (m->hasFormat(kPng) || m->hasImage()) formats.insert(formats.end(), {CF_BITMAP, CF_DIB});
  if (m->hasFormat(kEmf)) formats.push_back(CF_ENHMETAFILE);
  if (!QMimeLocalFiles(m).empty()) formats.push_back(CF_HDROP);
  for (const auto& [id, name] : FormatNames())
    if (m->hasFormat(MimeOf(id)) || (MimeOf(id) == u"text/rtf"_qs && m->hasFormat(u"application/rtf"_qs)))
      formats.push_back(id);
  return formats;
}

BOOL QMimeHasFormat(const QMimeData* m, UINT format) {
  const std::vector<UINT> formats = QMimeFormats(m);
  return std::find(formats.begin(), formats.end(), format) != formats.end();
}

// Each call makes a new handle that lives until the next OpenClipboard, whatever object the data
// came from.
HANDLE QMimeGetData(const QMimeData* m, UINT uFormat) {
  if (!m) return nullptr;
  if (uFormat == CF_UNICODETEXT) {
    if (!m->hasText()) return nullptr;
    QString t = m->text();
    QByteArray b;
    b.resize((t.size() + 1) * 2);
    // Runs one step past the text to write the terminator: "Ab" gives the six bytes 41 00 62 00 00
    // 00.
    for (qsizetype i = 0; i <= t.size(); ++i) {
      char16_t c = i < t.size() ? t.at(i).unicode() : 0;
      b[2 * i] = static_cast<char>(c & 0xFF);
      b[2 * i + 1] = static_cast<char>(c >> 8);
    }
    return FromBytes(b);
  }
  if (uFormat == CF_TEXT) {
    if (!m->hasText()) return nullptr;
    // Characters outside Latin-1 are lost here; CF_UNICODETEXT keeps them.
    QByteArray b = m->text().toLatin1();
    b.append('\0');
    return FromBytes(b);
  }
  if (uFormat == CF_BITMAP || uFormat == CF_DIB) {
    const QImage image = ImageOf(m);
    if (image.isNull()) return nullptr;
    if (uFormat == CF_DIB) return FromBytes(PackedDibOf(image));
    HBITMAP hbm = QGdiBitmapFromImage(image.convertToFormat(QImage::Format_RGB32));
    if (hbm) g_handedOutGdi.push_back(hbm);
    return hbm;
  }
  if (uFormat == CF_ENHMETAFILE) {
    if (!m->hasFormat(kEmf)) return nullptr;
    const QByteArray b = m->data(kEmf);
    HENHMETAFILE h = ::SetEnhMetaFileBits(static_cast<UINT>(b.size()), reinterpret_cast<const BYTE*>(b.constData()));
    if (h) g_handedOutEmf.push_back(h);
    return h;
  }
  if (uFormat == CF_HDROP) {
    const std::vector<std::u16string> files = QMimeLocalFiles(m);
    if (files.empty()) return nullptr;
    HDROP h = QNewDropHandle(files, POINT{0, 0});
    g_handedOutDrops.push_back(h);
    return h;
  }
  QString type = MimeOf(uFormat);
  // Rich text may come under either of two MIME types; QMimeFormats accepts both, so both must be
  // readable.
  if (type == u"text/rtf"_qs && !m->hasFormat(type)) type = u"application/rtf"_qs;
  if (type.isEmpty() || !m->hasFormat(type)) return nullptr;
  return FromBytes(m->data(type));
}

// Works without opening the clipboard and answers from the cached list.
BOOL IsClipboardFormatAvailable(UINT format) {
  const std::vector<UINT>& formats = ClipboardFormats();
  return std::find(formats.begin(), formats.end(), format) != formats.end();
}

// Reads what is published: data set since the clipboard was opened is not seen before
// CloseClipboard.
HANDLE GetClipboardData(UINT uFormat) {
  if (!g_open) return nullptr;
  return QMimeGetData(QGuiApplication::clipboard()->mimeData(), uFormat);
}

const void* QClipboardPublished() { return g_published; }

const void* QClipboardCurrent() {
  QEnsureApplication();
  return QGuiApplication::clipboard()->mimeData();
}

// Start with 0 and pass each result back in; 0 ends the walk and also answers a format not on the
// list. Text alone gives 13, then 1, then 0.
UINT EnumClipboardFormats(UINT format) {
  const std::vector<UINT> formats = ClipboardFormats();
  if (format == 0) return formats.empty() ? 0 : formats.front();
  auto it = std::find(formats.begin(), formats.end(), format);
  return it == formats.end() || ++it == formats.end() ? 0 : *it;
}

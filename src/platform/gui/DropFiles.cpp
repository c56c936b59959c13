// Files dropped on a window with WS_EX_ACCEPTFILES arrive as WM_DROPFILES with a drop handle.
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "WndImpl.h"

namespace {

// Keeps the file names and drop point behind each HDROP and turns toolkit drop events into
// WM_DROPFILES. A handle is the record's address, and it counts as valid only while that address
// is in g_drops, which g_dropMutex guards. A drop runs from QTranslateDropEvent through
// QSendDropFiles to the window, whose handler reads the record with the query functions before it
// is freed.
struct QDropRec {
  std::vector<std::u16string> files;
  POINT pt;
};

std::mutex g_dropMutex;
std::set<QDropRec*> g_drops;

QDropRec* Live(HDROP h) {
  auto* r = reinterpret_cast<QDropRec*>(h);
  std::lock_guard<std::mutex> lock(g_dropMutex);
  return g_drops.count(r) ? r : nullptr;
}

}  // namespace

UINT DragQueryFile(HDROP hDrop, UINT iFile, LPTSTR lpszFile, UINT cch) {
  QDropRec* r = Live(hDrop);
  if (!r) return 0;
  if (iFile == 0xFFFFFFFFu) return static_cast<UINT>(r->files.size());
  if (iFile >= r->files.size()) return 0;
  const std::u16string& f = r->files[iFile];
  // Without a buffer the result is the length excluding the terminator, so a caller allocates one
  // unit more.
  if (!lpszFile || cch == 0) return static_cast<UINT>(f.size());
  // One unit is kept for the terminator: a 10-unit name with cch 5 copies 4 units and returns 4.
  UINT n = std::min<UINT>(static_cast<UINT>(f.size()), cch - 1);
  std::copy(f.begin(), f.begin() + n, lpszFile);
  lpszFile[n] = 0;
  return n;
}

BOOL DragQueryPoint(HDROP hDrop, LPPOINT lppt) {
  QDropRec* r = Live(hDrop);
  if (!r || !lppt) return FALSE;
  *lppt = r->pt;
  return TRUE;
}

void DragFinish(HDROP hDrop) {
  QDropRec* r = reinterpret_cast<QDropRec*>(hDrop);
  {
    std::lock_guard<std::mutex> lock(g_dropMutex);
    // Erasing under the lock decides who deletes: a handle no longer in the set is left alone, so
    // the window and QSendDropFiles can both finish it.
    if (!g_drops.erase(r)) return;
  }
  delete r;
}

// Sends WM_DROPFILES for a list of local files dropped at a client point; the handle is freed
// afterwards when the window did not finish it itself.
HDROP QNewDropHandle(const std::vector<std::u16string>& files, POINT pt) {
  auto* r = new QDropRec{files, pt};
  std::lock_guard<std::mutex> lock(g_dropMutex);
  g_drops.insert(r);
  return reinterpret_cast<HDROP>(r);
}

void QSendDropFiles(HWND hWnd, const std::vector<std::u16string>& files, POINT pt) {
  HDROP h = QNewDropHandle(files, pt);
  ::SendMessage(hWnd, WM_DROPFILES, reinterpret_cast<WPARAM>(h), 0);
  DragFinish(h);
}

bool QTranslateDropEvent(QWndImpl* p, QEvent* e) {
  // OLE drop handling goes first; WM_DROPFILES is tried only for events it leaves.
  if (QTranslateOleDropEvent(p, e)) return true;
  if (!(p->exStyle & WS_EX_ACCEPTFILES)) return false;
  switch (e->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      auto* de = static_cast<QDropEvent*>(e);
      if (de->mimeData() && de->mimeData()->hasUrls()) {
        de->acceptProposedAction();
        return true;
      }
      return false;
    }
    case QEvent::Drop: {
      auto* de = static_cast<QDropEvent*>(e);
      const std::vector<std::u16string> files = QMimeLocalFiles(de->mimeData());
      // Hovering accepts any URLs, but the drop needs at least one entry from QMimeLocalFiles;
      // otherwise the event counts as unhandled.
      if (files.empty()) return false;
      de->acceptProposedAction();
      QPoint pt = de->position().toPoint();
      QSendDropFiles(p->hWnd, files, POINT{pt.x(), pt.y()});
      return true;
    }
    default:
      return false;
  }
}

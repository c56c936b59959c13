/*
 * Carries data between the program's handles and the clipboard or a Qt drag. COleDataSource
 * collects media by format, and SetClipboard publishes copies of them or renders the delayed ones
 * on the spot; COleDataObject reads formats back from the clipboard or from a drag's QMimeData and
 * hands out copies that the caller frees. COleDropTarget objects are found by window handle in a
 * shared map, and QTranslateOleDropEvent turns Qt drag events into calls on them. The source last
 * published is held in g_pOwner until it is replaced, flushed or found to be outdated.
 */
#include "OleData.h"

#include <cstring>

#include <QDropEvent>
#include <QImage>
#include <QMimeData>

#include <map>

#include "DC.h"
#include "GdiQt.h"
#include "WndImpl.h"

namespace {

// SetClipboard, GetClipboardOwner and FlushClipboard delete through this pointer; the destructor
// clears it, so a source deleted elsewhere leaves no dangling owner.
COleDataSource* g_pOwner = nullptr;       // given to the clipboard by SetClipboard
// Only compared with QClipboardCurrent, not dereferenced.
const void* g_pOwnerData = nullptr;       // what it published

// Returns a new block of the same size that the caller owns, or null when the source can't be
// locked or memory runs out.
HGLOBAL CopyGlobal(HGLOBAL h) {
  const SIZE_T n = GlobalSize(h);
  const void* p = GlobalLock(h);
  if (!p) return nullptr;
  HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE, n);
  if (copy && n) std::memcpy(GlobalLock(copy), p, n);
  if (copy) GlobalUnlock(copy);
  GlobalUnlock(h);
  return copy;
}

// Rebuilds the drop handle from its file names and drop point instead of copying bytes; a list
// without files gives null.
HDROP CopyDrop(HANDLE h) {
  auto hDrop = static_cast<HDROP>(h);
  std::vector<std::u16string> files;
  // Index 0xFFFFFFFF asks for the number of files.
  const UINT n = DragQueryFile(hDrop, 0xFFFFFFFFu, nullptr, 0);
  for (UINT i = 0; i < n; ++i) {
    // The length reported leaves out the terminator, so one more character is reserved and then
    // cut off by the resize: "a.txt" needs a buffer of 6 and ends with length 5.
    std::u16string f(DragQueryFile(hDrop, i, nullptr, 0) + 1, u'\0');
    f.resize(DragQueryFile(hDrop, i, f.data(), static_cast<UINT>(f.size())));
    files.push_back(f);
  }
  POINT pt{};
  DragQueryPoint(hDrop, &pt);
  return files.empty() ? nullptr : QNewDropHandle(files, pt);
}

// Going through a QImage gives a new bitmap that shares no handle with the source.
HBITMAP CopyBitmap(HANDLE h) {
  const QImage image = QGdiImageFromBitmap(static_cast<HBITMAP>(h));
  return image.isNull() ? nullptr : QGdiBitmapFromImage(image);
}

// What SetClipboardData takes for the medium's kind; the clipboard owns it afterwards.
HANDLE HandleOf(STGMEDIUM& m) {
  // The handles share a union, so tymed decides which one to read; a kind not listed, TYMED_NULL
  // included, gives null.
  switch (m.tymed) {
    case TYMED_HGLOBAL: return m.hGlobal;
    case TYMED_GDI: return m.hBitmap;
    case TYMED_ENHMF: return m.hEnhMetaFile;
    default: return nullptr;
  }
}

}  // namespace

void ReleaseStgMedium(LPSTGMEDIUM m) {
  if (!m) return;
  // GlobalFree returns null on success, so a handle that it refuses is taken to be a drop handle
  // and goes to DragFinish.
  switch (m->tymed) {
    case TYMED_HGLOBAL:
      // Files (CF_HDROP) travel as a drop handle.
      if (GlobalFree(m->hGlobal) != nullptr) DragFinish(reinterpret_cast<HDROP>(m->hGlobal));
      break;
    case TYMED_GDI: ::DeleteObject(m->hBitmap); break;
    case TYMED_ENHMF: ::DeleteEnhMetaFile(m->hEnhMetaFile); break;
    default: break;
  }
  m->tymed = TYMED_NULL;
  // hGlobal shares its storage with the other handles, so this clears them too; with tymed reset,
  // a second release does nothing.
  m->hGlobal = nullptr;
}

// ---------------------------------------------------------------------------------------------
// CSharedFile

IMPLEMENT_DYNAMIC(CSharedFile, CMemFile)

CSharedFile::CSharedFile(UINT, UINT nGrowBytes) : CMemFile(nGrowBytes) {}

HGLOBAL CSharedFile::Detach() {
  const SIZE_T n = static_cast<SIZE_T>(GetLength());
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, n);
  if (h && n) {
    std::memcpy(GlobalLock(h), GetBuffer(), n);
    GlobalUnlock(h);
  }
  // Must come after the copy, since it discards the bytes that GetBuffer points to.
  SetLength(0);
  return h;
}

// The bytes are copied and the handle stays with the caller, which is why GetFileData frees it
// afterwards.
void CSharedFile::SetHandle(HGLOBAL hGlobalMemory, BOOL) {
  // Without this, longer earlier contents would leave their tail behind the new bytes.
  SetLength(0);
  const SIZE_T n = GlobalSize(hGlobalMemory);
  if (const void* p = GlobalLock(hGlobalMemory)) {
    if (n) Write(p, static_cast<UINT>(n));
    GlobalUnlock(hGlobalMemory);
  }
  // Writing leaves the position at the end, where a reader would find nothing.
  SeekToBegin();
}

// ---------------------------------------------------------------------------------------------
// COleDataSource

IMPLEMENT_DYNAMIC(COleDataSource, CCmdTarget)

COleDataSource::COleDataSource() = default;

COleDataSource::~COleDataSource() {
  // Comes into play when the source is deleted directly; otherwise a later SetClipboard or
  // GetClipboardOwner would delete it again.
  if (g_pOwner == this) g_pOwner = nullptr;
  Empty();
}

// Entries don't free their media themselves, so each is released before the list is cleared.
void COleDataSource::Empty() {
  for (Entry& e : m_entries) ReleaseStgMedium(&e.medium);
  m_entries.clear();
}

void COleDataSource::CacheGlobalData(CLIPFORMAT cf, HGLOBAL hGlobal, LPFORMATETC) {
  STGMEDIUM m{};
  m.tymed = TYMED_HGLOBAL;
  m.hGlobal = hGlobal;
  CacheData(cf, &m);
}

// The medium is copied as it is, handle included, so the caller must not free it afterwards. Each
// format has at most one entry, which is why the search stops at the first match.
void COleDataSource::CacheData(CLIPFORMAT cf, LPSTGMEDIUM lpStgMedium, LPFORMATETC) {
  if (!lpStgMedium) return;
  // A format cached again replaces the earlier data.
  for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
    if (it->cf == cf) {
      ReleaseStgMedium(&it->medium);
      m_entries.erase(it);
      break;
    }
  m_entries.push_back(Entry{cf, *lpStgMedium, false});
}

void COleDataSource::DelayRenderData(CLIPFORMAT cf, LPFORMATETC) {
  STGMEDIUM none{};
  CacheData(cf, &none);
  // CacheData appends the new entry last, so back() is the one just added.
  m_entries.back().delayed = true;
}

BOOL COleDataSource::OnRenderGlobalData(LPFORMATETC, HGLOBAL*) { return FALSE; }

// Covers global memory only; a source that delays bitmaps or metafiles must override this. A TRUE
// answer with a null handle still counts as failure.
BOOL COleDataSource::OnRenderData(LPFORMATETC lpFormatEtc, LPSTGMEDIUM lpStgMedium) {
  HGLOBAL h = nullptr;
  if (!OnRenderGlobalData(lpFormatEtc, &h) || !h) return FALSE;
  lpStgMedium->tymed = TYMED_HGLOBAL;
  lpStgMedium->hGlobal = h;
  return TRUE;
}

BOOL COleDataSource::SetClipboard() {
  // Fails before anything is changed, so neither the clipboard nor the current owner is touched.
  if (!::OpenClipboard(nullptr)) return FALSE;
  ::EmptyClipboard();
  for (Entry& e : m_entries) {
    STGMEDIUM m = e.medium;
    if (e.delayed) {
      // The request offers three kinds of medium; the index -1 means the whole content.
      FORMATETC fe{e.cf, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL | TYMED_GDI | TYMED_ENHMF};
      m = STGMEDIUM{};
      // A format that can't be rendered is left out, and the others are still published.
      if (!OnRenderData(&fe, &m)) continue;
    } else if (m.tymed == TYMED_HGLOBAL) {
      m.hGlobal = CopyGlobal(m.hGlobal);  // the cache keeps its own
    } else if (m.tymed == TYMED_GDI) {
      m.hBitmap = CopyBitmap(m.hBitmap);
    } else if (m.tymed == TYMED_ENHMF) {
      m.hEnhMetaFile = ::CopyEnhMetaFile(m.hEnhMetaFile, nullptr);
    }
    HANDLE h = HandleOf(m);
    // On success the clipboard owns the handle; a refused copy still belongs to this code and is
    // freed here.
    if (h && !::SetClipboardData(e.cf, h)) ReleaseStgMedium(&m);
  }
  ::CloseClipboard();
  // The test lets a source be published twice without deleting itself.
  if (g_pOwner != this) delete g_pOwner;
  g_pOwner = this;
  g_pOwnerData = QClipboardPublished();
  return TRUE;
}

// The loss of the clipboard is noticed only on this call, so an outdated source lives on until
// someone asks, publishes or flushes.
COleDataSource* COleDataSource::GetClipboardOwner() {
  if (g_pOwner && g_pOwnerData != QClipboardCurrent()) {
    // Another owner took the clipboard: ours goes.
    delete g_pOwner;
    g_pOwner = nullptr;
  }
  return g_pOwner;
}

// The clipboard got copies, so deleting the source doesn't take the published data away.
void COleDataSource::FlushClipboard() {
  delete g_pOwner;
  g_pOwner = nullptr;
  g_pOwnerData = nullptr;
}

// ---------------------------------------------------------------------------------------------
// COleDataObject

BOOL COleDataObject::AttachClipboard() {
  Release();
  m_bAttached = TRUE;
  // The list is a snapshot for GetNextFormat; IsDataAvailable and GetData ask the clipboard
  // afresh.
  for (UINT f = ::EnumClipboardFormats(0); f != 0; f = ::EnumClipboardFormats(f))
    m_formats.push_back(static_cast<CLIPFORMAT>(f));
  return TRUE;
}

// The pointer is borrowed, so the mime data must outlive its use here. Null leaves the object
// unattached, and reads return FALSE.
void COleDataObject::AttachDragData(const QMimeData* pData) {
  Release();
  m_bAttached = pData != nullptr;
  m_pDragData = pData;
  for (UINT f : QMimeFormats(pData)) m_formats.push_back(static_cast<CLIPFORMAT>(f));
}

BOOL COleDataObject::IsDataAvailable(CLIPFORMAT cf, LPFORMATETC) {
  if (!m_bAttached) return FALSE;
  return m_pDragData ? QMimeHasFormat(m_pDragData, cf) : ::IsClipboardFormatAvailable(cf);
}

BOOL COleDataObject::GetData(CLIPFORMAT cf, LPSTGMEDIUM lpStgMedium, LPFORMATETC) {
  if (!m_bAttached || !lpStgMedium) return FALSE;
  *lpStgMedium = STGMEDIUM{};
  const bool bClipboard = m_pDragData == nullptr;
  if (bClipboard && !::OpenClipboard(nullptr)) return FALSE;
  HANDLE h = bClipboard ? ::GetClipboardData(cf) : QMimeGetData(m_pDragData, cf);
  // The clipboard keeps its handles: the medium gets copies.
  if (h && cf == CF_BITMAP) {
    lpStgMedium->tymed = TYMED_GDI;
    lpStgMedium->hBitmap = CopyBitmap(h);
  } else if (h && cf == CF_ENHMETAFILE) {
    lpStgMedium->tymed = TYMED_ENHMF;
    lpStgMedium->hEnhMetaFile = ::CopyEnhMetaFile(static_cast<HENHMETAFILE>(h), nullptr);
  } else if (h && cf == CF_HDROP) {
    lpStgMedium->tymed = TYMED_HGLOBAL;
    lpStgMedium->hGlobal = CopyDrop(h);
  } else if (h) {
    lpStgMedium->tymed = TYMED_HGLOBAL;
    lpStgMedium->hGlobal = CopyGlobal(h);
  }
  // Closed only after the copying, because the handle read belongs to the clipboard.
  if (bClipboard) ::CloseClipboard();
  // An absent format and a failed copy both end as a null handle, so FALSE leaves the caller
  // nothing to free.
  return HandleOf(*lpStgMedium) != nullptr;
}

HGLOBAL COleDataObject::GetGlobalData(CLIPFORMAT cf, LPFORMATETC) {
  STGMEDIUM m{};
  // Bitmaps and metafiles are refused first: through the union their handles would pass for global
  // memory.
  if (cf == CF_BITMAP || cf == CF_ENHMETAFILE || !GetData(cf, &m)) return nullptr;
  return m.hGlobal;
}

CFile* COleDataObject::GetFileData(CLIPFORMAT cf, LPFORMATETC) {
  HGLOBAL h = GetGlobalData(cf);
  if (!h) return nullptr;
  auto* f = new CSharedFile;
  f->SetHandle(h);
  GlobalFree(h);
  return f;
}

void COleDataObject::BeginEnumFormats() { m_nEnum = 0; }

BOOL COleDataObject::GetNextFormat(LPFORMATETC lpFormatEtc) {
  // The index moves only on success, so calls past the end go on returning FALSE until
  // BeginEnumFormats.
  if (!m_bAttached || !lpFormatEtc || m_nEnum >= m_formats.size()) return FALSE;
  const CLIPFORMAT cf = m_formats[m_nEnum++];
  *lpFormatEtc = FORMATETC{cf, nullptr, DVASPECT_CONTENT, -1,
                           static_cast<DWORD>(cf == CF_BITMAP ? TYMED_GDI : cf == CF_ENHMETAFILE ? TYMED_ENHMF : TYMED_HGLOBAL)};
  return TRUE;
}

// ---------------------------------------------------------------------------------------------
// COleDropTarget

IMPLEMENT_DYNAMIC(COleDropTarget, CCmdTarget)

namespace {

// Built on first use, so it exists even for targets registered during static initialization. The
// map doesn't own the targets.
std::map<HWND, COleDropTarget*>& DropTargets() {
  static std::map<HWND, COleDropTarget*> targets;
  return targets;
}

// Builds the MK_ mask from Qt's flags: the left button with Ctrl gives 1 | 8 = 9.
DWORD KeyState(const QDropEvent* e) {
  DWORD k = 0;
  if (e->buttons() & Qt::LeftButton) k |= MK_LBUTTON;
  if (e->buttons() & Qt::RightButton) k |= MK_RBUTTON;
  if (e->buttons() & Qt::MiddleButton) k |= MK_MBUTTON;
  if (e->modifiers() & Qt::ShiftModifier) k |= MK_SHIFT;
  if (e->modifiers() & Qt::ControlModifier) k |= MK_CONTROL;
  return k;
}

// Qt wants a single action, so of several effects move wins over copy, and copy over link.
Qt::DropAction ActionOf(DROPEFFECT effect) {
  if (effect & DROPEFFECT_MOVE) return Qt::MoveAction;
  if (effect & DROPEFFECT_COPY) return Qt::CopyAction;
  if (effect & DROPEFFECT_LINK) return Qt::LinkAction;
  return Qt::IgnoreAction;
}

DROPEFFECT EffectsOf(Qt::DropActions actions) {
  DROPEFFECT e = DROPEFFECT_NONE;
  if (actions & Qt::CopyAction) e |= DROPEFFECT_COPY;
  if (actions & Qt::MoveAction) e |= DROPEFFECT_MOVE;
  if (actions & Qt::LinkAction) e |= DROPEFFECT_LINK;
  return e;
}

// The effect answered, kept to what the source offers.
void Answer(QDropEvent* e, DROPEFFECT effect) {
  // If the target answers copy and move (3) and the source offers only copy (1), then 3 & 1 leaves
  // 1, a copy.
  const Qt::DropAction action = ActionOf(effect & EffectsOf(e->possibleActions()));
  if (action == Qt::IgnoreAction) {
    e->setDropAction(Qt::IgnoreAction);
    e->ignore();
    return;
  }
  e->setDropAction(action);
  e->accept();
}

}  // namespace

// Inside a destructor the call reaches this class's Revoke, not an override in a derived class.
COleDropTarget::~COleDropTarget() { Revoke(); }

BOOL COleDropTarget::Register(CWnd* pWnd) {
  // Checked before Revoke, so a refused registration leaves the present one in place; registering
  // the same window again is refused too.
  if (!pWnd || !IsWindow(pWnd->m_hWnd) || DropTargets().count(pWnd->m_hWnd)) return FALSE;
  Revoke();
  m_hWnd = pWnd->m_hWnd;
  DropTargets()[m_hWnd] = this;
  // Qt sends drag events only to widgets that accept drops.
  if (QWndImpl* p = pWnd->QImpl(); p && p->client) p->client->setAcceptDrops(true);
  return TRUE;
}

void COleDropTarget::Revoke() {
  if (!m_hWnd) return;
  auto it = DropTargets().find(m_hWnd);
  // Erases only its own entry.
  if (it != DropTargets().end() && it->second == this) DropTargets().erase(it);
  m_hWnd = nullptr;
}

DROPEFFECT COleDropTarget::OnDragEnter(CWnd*, COleDataObject*, DWORD, CPoint) { return DROPEFFECT_NONE; }
DROPEFFECT COleDropTarget::OnDragOver(CWnd*, COleDataObject*, DWORD, CPoint) { return DROPEFFECT_NONE; }
void COleDropTarget::OnDragLeave(CWnd*) {}
BOOL COleDropTarget::OnDrop(CWnd*, COleDataObject*, DROPEFFECT, CPoint) { return FALSE; }
DROPEFFECT COleDropTarget::OnDropEx(CWnd*, COleDataObject*, DROPEFFECT, DROPEFFECT, CPoint) {
  return static_cast<DROPEFFECT>(-1);
}

// Returns false when the window has no target or the event isn't handled here, so the caller can
// go on with it.
bool QTranslateOleDropEvent(QWndImpl* p, QEvent* e) {
  auto it = DropTargets().find(p->hWnd);
  if (it == DropTargets().end()) return false;
  COleDropTarget* t = it->second;
  CWnd* pWnd = CWnd::FromHandle(p->hWnd);
  switch (e->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      auto* de = static_cast<QDropEvent*>(e);
      // Lives only for this call, so a handler must not keep the pointer.
      COleDataObject data;
      data.AttachDragData(de->mimeData());
      const QPoint pt = de->position().toPoint();
      const DWORD keys = KeyState(de);
      // Keeps the target's full answer, before Answer narrows it, because the later drop is judged
      // by it.
      t->m_dropEffectCurrent = e->type() == QEvent::DragEnter ? t->OnDragEnter(pWnd, &data, keys, CPoint(pt.x(), pt.y()))
                                                               : t->OnDragOver(pWnd, &data, keys, CPoint(pt.x(), pt.y()));
      Answer(de, t->m_dropEffectCurrent);
      // A window that also accepts dropped files still gets them when its target says no effect.
      if (t->m_dropEffectCurrent == DROPEFFECT_NONE && (p->exStyle & WS_EX_ACCEPTFILES) && de->mimeData() &&
          de->mimeData()->hasUrls())
        de->acceptProposedAction();
      // Entering is always taken, so that the target keeps hearing of the moves (and may say yes later).
      if (e->type() == QEvent::DragEnter) de->accept();
      return true;
    }
    case QEvent::DragLeave:
      t->OnDragLeave(pWnd);
      // Keeps an old answer from deciding a later drop.
      t->m_dropEffectCurrent = DROPEFFECT_NONE;
      return true;
    case QEvent::Drop: {
      auto* de = static_cast<QDropEvent*>(e);
      COleDataObject data;
      data.AttachDragData(de->mimeData());
      const QPoint qpt = de->position().toPoint();
      const CPoint pt(qpt.x(), qpt.y());
      // The drop takes the effect of the last answer to the drag.
      const DROPEFFECT effect = t->m_dropEffectCurrent;
      DROPEFFECT result = DROPEFFECT_NONE;
      if (effect != DROPEFFECT_NONE) {
        result = t->OnDropEx(pWnd, &data, effect, EffectsOf(de->possibleActions()), pt);
        // With a last answer of copy, -1 from OnDropEx and TRUE from OnDrop, the result is copy;
        // FALSE from OnDrop makes it none.
        if (result == static_cast<DROPEFFECT>(-1)) result = t->OnDrop(pWnd, &data, effect, pt) ? effect : DROPEFFECT_NONE;
      } else {
        // A target that had refused the drag hears that it left, not that something was dropped.
        t->OnDragLeave(pWnd);
        if (p->exStyle & WS_EX_ACCEPTFILES) return false;  // on to WM_DROPFILES
      }
      t->m_dropEffectCurrent = DROPEFFECT_NONE;
      Answer(de, result);
      return true;
    }
    default: return false;
  }
}

#include "OleData.h"

#include <cstring>

#include <QImage>

#include "DC.h"
#include "GdiQt.h"

namespace {

COleDataSource* g_pOwner = nullptr;       // given to the clipboard by SetClipboard
const void* g_pOwnerData = nullptr;       // what it published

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

HBITMAP CopyBitmap(HANDLE h) {
  const QImage image = QGdiImageFromBitmap(static_cast<HBITMAP>(h));
  return image.isNull() ? nullptr : QGdiBitmapFromImage(image);
}

// What SetClipboardData takes for the medium's kind; the clipboard owns it afterwards.
HANDLE HandleOf(STGMEDIUM& m) {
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
  switch (m->tymed) {
    case TYMED_HGLOBAL: GlobalFree(m->hGlobal); break;
    case TYMED_GDI: ::DeleteObject(m->hBitmap); break;
    case TYMED_ENHMF: ::DeleteEnhMetaFile(m->hEnhMetaFile); break;
    default: break;
  }
  m->tymed = TYMED_NULL;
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
  SetLength(0);
  return h;
}

void CSharedFile::SetHandle(HGLOBAL hGlobalMemory, BOOL) {
  SetLength(0);
  const SIZE_T n = GlobalSize(hGlobalMemory);
  if (const void* p = GlobalLock(hGlobalMemory)) {
    if (n) Write(p, static_cast<UINT>(n));
    GlobalUnlock(hGlobalMemory);
  }
  SeekToBegin();
}

// ---------------------------------------------------------------------------------------------
// COleDataSource

IMPLEMENT_DYNAMIC(COleDataSource, CCmdTarget)

COleDataSource::COleDataSource() = default;

COleDataSource::~COleDataSource() {
  if (g_pOwner == this) g_pOwner = nullptr;
  Empty();
}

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
  m_entries.back().delayed = true;
}

BOOL COleDataSource::OnRenderGlobalData(LPFORMATETC, HGLOBAL*) { return FALSE; }

BOOL COleDataSource::OnRenderData(LPFORMATETC lpFormatEtc, LPSTGMEDIUM lpStgMedium) {
  HGLOBAL h = nullptr;
  if (!OnRenderGlobalData(lpFormatEtc, &h) || !h) return FALSE;
  lpStgMedium->tymed = TYMED_HGLOBAL;
  lpStgMedium->hGlobal = h;
  return TRUE;
}

BOOL COleDataSource::SetClipboard() {
  if (!::OpenClipboard(nullptr)) return FALSE;
  ::EmptyClipboard();
  for (Entry& e : m_entries) {
    STGMEDIUM m = e.medium;
    if (e.delayed) {
      FORMATETC fe{e.cf, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL | TYMED_GDI | TYMED_ENHMF};
      m = STGMEDIUM{};
      if (!OnRenderData(&fe, &m)) continue;
    } else if (m.tymed == TYMED_HGLOBAL) {
      m.hGlobal = CopyGlobal(m.hGlobal);  // the cache keeps its own
    } else if (m.tymed == TYMED_GDI) {
      m.hBitmap = CopyBitmap(m.hBitmap);
    } else if (m.tymed == TYMED_ENHMF) {
      m.hEnhMetaFile = ::CopyEnhMetaFile(m.hEnhMetaFile, nullptr);
    }
    HANDLE h = HandleOf(m);
    if (h && !::SetClipboardData(e.cf, h)) ReleaseStgMedium(&m);
  }
  ::CloseClipboard();
  if (g_pOwner != this) delete g_pOwner;
  g_pOwner = this;
  g_pOwnerData = QClipboardPublished();
  return TRUE;
}

COleDataSource* COleDataSource::GetClipboardOwner() {
  if (g_pOwner && g_pOwnerData != QClipboardCurrent()) {
    // Another owner took the clipboard: ours goes.
    delete g_pOwner;
    g_pOwner = nullptr;
  }
  return g_pOwner;
}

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
  for (UINT f = ::EnumClipboardFormats(0); f != 0; f = ::EnumClipboardFormats(f))
    m_formats.push_back(static_cast<CLIPFORMAT>(f));
  return TRUE;
}

BOOL COleDataObject::IsDataAvailable(CLIPFORMAT cf, LPFORMATETC) {
  return m_bAttached && ::IsClipboardFormatAvailable(cf);
}

BOOL COleDataObject::GetData(CLIPFORMAT cf, LPSTGMEDIUM lpStgMedium, LPFORMATETC) {
  if (!m_bAttached || !lpStgMedium) return FALSE;
  *lpStgMedium = STGMEDIUM{};
  if (!::OpenClipboard(nullptr)) return FALSE;
  HANDLE h = ::GetClipboardData(cf);
  // The clipboard keeps its handles: the medium gets copies.
  if (h && cf == CF_BITMAP) {
    lpStgMedium->tymed = TYMED_GDI;
    lpStgMedium->hBitmap = CopyBitmap(h);
  } else if (h && cf == CF_ENHMETAFILE) {
    lpStgMedium->tymed = TYMED_ENHMF;
    lpStgMedium->hEnhMetaFile = ::CopyEnhMetaFile(static_cast<HENHMETAFILE>(h), nullptr);
  } else if (h) {
    lpStgMedium->tymed = TYMED_HGLOBAL;
    lpStgMedium->hGlobal = CopyGlobal(h);
  }
  ::CloseClipboard();
  return HandleOf(*lpStgMedium) != nullptr;
}

HGLOBAL COleDataObject::GetGlobalData(CLIPFORMAT cf, LPFORMATETC) {
  STGMEDIUM m{};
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
  if (!m_bAttached || !lpFormatEtc || m_nEnum >= m_formats.size()) return FALSE;
  const CLIPFORMAT cf = m_formats[m_nEnum++];
  *lpFormatEtc = FORMATETC{cf, nullptr, DVASPECT_CONTENT, -1,
                           static_cast<DWORD>(cf == CF_BITMAP ? TYMED_GDI : cf == CF_ENHMETAFILE ? TYMED_ENHMF : TYMED_HGLOBAL)};
  return TRUE;
}

// Data transfer objects over the clipboard: a data source collects formats and puts them on the
// clipboard at once (the clipboard then owns it); a data object reads what the clipboard holds.
// Storage media are global memory, bitmaps and enhanced metafiles.
#pragma once

#include <memory>
#include <vector>

#include "Clipboard.h"
#include "File.h"
#include "WinGdi.h"

class QMimeData;
class CWnd;

typedef WORD CLIPFORMAT;
typedef DWORD DROPEFFECT;
#define DROPEFFECT_NONE 0
#define DROPEFFECT_COPY 1
#define DROPEFFECT_MOVE 2
#define DROPEFFECT_LINK 4
#define DROPEFFECT_SCROLL 0x80000000

#define TYMED_NULL 0
#define TYMED_HGLOBAL 1
#define TYMED_FILE 2
#define TYMED_ISTREAM 4
#define TYMED_ISTORAGE 8
#define TYMED_GDI 16
#define TYMED_MFPICT 32
#define TYMED_ENHMF 64

#define DVASPECT_CONTENT 1

struct FORMATETC {
  CLIPFORMAT cfFormat;
  void* ptd;
  DWORD dwAspect;
  LONG lindex;
  DWORD tymed;
};
typedef FORMATETC* LPFORMATETC;

struct STGMEDIUM {
  DWORD tymed;
  union {
    HBITMAP hBitmap;
    HENHMETAFILE hEnhMetaFile;
    HGLOBAL hGlobal;
  };
  void* pUnkForRelease;
};
typedef STGMEDIUM* LPSTGMEDIUM;

// Frees what the medium holds (by its kind) and clears it.
void ReleaseStgMedium(LPSTGMEDIUM lpMedium);

// A memory file whose bytes travel as global memory.
class CSharedFile : public CMemFile {
  DECLARE_DYNAMIC(CSharedFile)
 public:
  explicit CSharedFile(UINT nAllocFlags = GMEM_MOVEABLE, UINT nGrowBytes = 4096);
  // The file's bytes as new global memory (the caller owns it); the file is left empty.
  HGLOBAL Detach();
  // The file becomes a copy of the memory's bytes, positioned at the start.
  void SetHandle(HGLOBAL hGlobalMemory, BOOL bAllowGrow = TRUE);
};

class COleDataSource : public CCmdTarget {
  DECLARE_DYNAMIC(COleDataSource)
 public:
  COleDataSource();
  ~COleDataSource() override;

  // The source takes the handle (global memory) / the medium's contents.
  void CacheGlobalData(CLIPFORMAT cfFormat, HGLOBAL hGlobal, LPFORMATETC lpFormatEtc = nullptr);
  void CacheData(CLIPFORMAT cfFormat, LPSTGMEDIUM lpStgMedium, LPFORMATETC lpFormatEtc = nullptr);
  // Formats rendered on demand by OnRenderGlobalData / OnRenderData (asked when the source goes on
  // the clipboard).
  void DelayRenderData(CLIPFORMAT cfFormat, LPFORMATETC lpFormatEtc = nullptr);
  void Empty();

  // Puts every format on the clipboard and gives this object (allocated with new) to the clipboard,
  // which deletes it when something else takes the clipboard. FALSE (the object still the
  // caller's) when the clipboard cannot be opened.
  BOOL SetClipboard();
  // The source now on the clipboard when it is one of ours and still there.
  static COleDataSource* GetClipboardOwner();
  // Nothing of ours stays owned: the data stays on the clipboard, the owner goes.
  static void FlushClipboard();

  // Drags the cached formats (global memory) with the mouse until the button is released; the
  // effect the drop target chose, DROPEFFECT_NONE when cancelled. A format registered under a MIME
  // type name ("text/uri-list") travels as that type, so other programs understand it.
  DROPEFFECT DoDragDrop(DWORD dwEffects = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK,
                        LPCRECT lpRectStartDrag = nullptr, class COleDropSource* pDropSource = nullptr);

 protected:
  virtual BOOL OnRenderGlobalData(LPFORMATETC lpFormatEtc, HGLOBAL* phGlobal);
  virtual BOOL OnRenderData(LPFORMATETC lpFormatEtc, LPSTGMEDIUM lpStgMedium);

 private:
  struct Entry {
    CLIPFORMAT cf;
    STGMEDIUM medium;  // TYMED_NULL for delayed rendering
    bool delayed;
  };
  std::vector<Entry> m_entries;
};

class COleDataObject {
 public:
  COleDataObject() = default;
  ~COleDataObject() { Release(); }
  COleDataObject(const COleDataObject&) = delete;
  COleDataObject& operator=(const COleDataObject&) = delete;

  // Reads the clipboard (opened at each read); FALSE when the clipboard cannot be read.
  BOOL AttachClipboard();
  // Reads what is being dragged (the window layer attaches it for drop targets).
  void AttachDragData(const QMimeData* pData);
  void Release() {
    m_bAttached = FALSE;
    m_pDragData = nullptr;
    m_nEnum = 0;
    m_formats.clear();
  }

  BOOL IsDataAvailable(CLIPFORMAT cfFormat, LPFORMATETC lpFormatEtc = nullptr);
  // Copies owned by the caller: global memory, or a medium to free with ReleaseStgMedium.
  HGLOBAL GetGlobalData(CLIPFORMAT cfFormat, LPFORMATETC lpFormatEtc = nullptr);
  BOOL GetData(CLIPFORMAT cfFormat, LPSTGMEDIUM lpStgMedium, LPFORMATETC lpFormatEtc = nullptr);
  // The format's bytes as a file (the caller deletes it), or null.
  CFile* GetFileData(CLIPFORMAT cfFormat, LPFORMATETC lpFormatEtc = nullptr);

  void BeginEnumFormats();
  BOOL GetNextFormat(LPFORMATETC lpFormatEtc);

 private:
  BOOL m_bAttached = FALSE;
  const QMimeData* m_pDragData = nullptr;
  std::vector<CLIPFORMAT> m_formats;
  size_t m_nEnum = 0;
};

// What a drag asks its source while it runs: Escape cancels, releasing the buttons drops.
class COleDropSource : public CCmdTarget {
  DECLARE_DYNAMIC(COleDropSource)
 public:
  COleDropSource() = default;
  virtual HRESULT QueryContinueDrag(BOOL bEscapePressed, DWORD dwKeyState);
  virtual HRESULT GiveFeedback(DROPEFFECT dropEffect);
};
#define DRAGDROP_S_DROP 0x00040100L
#define DRAGDROP_S_CANCEL 0x00040101L
#define DRAGDROP_S_USEDEFAULTCURSORS 0x00040102L

// Tests play the user's drag: the answer gets what would be dragged and returns the effect of the
// drop. Null runs real drags.
using PFN_DRAG_ANSWER = DROPEFFECT (*)(COleDataObject* pData, DROPEFFECT dwEffects);
void QSetDragAnswer(PFN_DRAG_ANSWER pfn);

// A window's drop target: what is dragged over the window is offered to it as a data object; the
// effect it answers decides the cursor and whether a drop comes. Files arrive as CF_HDROP.
class COleDropTarget : public CCmdTarget {
  DECLARE_DYNAMIC(COleDropTarget)
 public:
  COleDropTarget() = default;
  ~COleDropTarget() override;

  // FALSE when the window has no handle or already has a target.
  virtual BOOL Register(CWnd* pWnd);
  virtual void Revoke();

  virtual DROPEFFECT OnDragEnter(CWnd* pWnd, COleDataObject* pDataObject, DWORD dwKeyState, CPoint point);
  virtual DROPEFFECT OnDragOver(CWnd* pWnd, COleDataObject* pDataObject, DWORD dwKeyState, CPoint point);
  virtual void OnDragLeave(CWnd* pWnd);
  virtual BOOL OnDrop(CWnd* pWnd, COleDataObject* pDataObject, DROPEFFECT dropEffect, CPoint point);
  // -1: OnDrop decides.
  virtual DROPEFFECT OnDropEx(CWnd* pWnd, COleDataObject* pDataObject, DROPEFFECT dropDefault, DROPEFFECT dropList,
                              CPoint point);

  HWND m_hWnd = nullptr;  // the window registered
  DROPEFFECT m_dropEffectCurrent = DROPEFFECT_NONE;
};

// The edit commands on frames: copy and cut to the clipboard (frames for this program; a picture, a
// metafile and text for others when one frame is selected), paste, delete with one level of undo,
// duplicate, and the embedded-object insert this platform cannot serve.
#include <algorithm>
#include <memory>
#include <vector>

#include "Archive.h"
#include "BankItem.h"
#include "CmdUI.h"
#include "DC.h"
#include "KXDocument.h"
#include "KXPalette.h"
#include "KXView.h"
#include "LoadBudget.h"
#include "MessageBoxes.h"
#include "OleData.h"
#include "PageDialogs.h"
#include "PageViewHost.h"
#include "Preferences.h"
#include "Reserve.h"
#include "ReserveClassTable.h"
#include "ResultHolder.h"
#include "ResultManager.h"
#include "WndDC.h"
#include "resource.h"

namespace {

// Moves frames between the page, the clipboard and a one-level undo list. Copy serializes the
// selection in the document's own format and adds picture and text formats when a single frame is
// selected; cut is that copy followed by a delete. Paste first offers the data to the active
// frame, then reads serialized frames back with PasteReserves, and otherwise builds a picture or
// text frame in PasteAsNewFrame. Deleted frames wait in m_pRemoved until OnUndo puts them back or
// the next delete destroys them. m_pSelection, m_pActiveReserve and m_nPasteCount carry the state
// from one command to the next.
constexpr UINT kClipboardPermission = 50231;
// Counts the palettes the document already uses plus the new ones a paste brings;
// CheckPastedPalettes applies it.
constexpr int kMaxPalettes = 32;

// Without a host nothing restricts the command, so a view on its own can still copy and paste.
BOOL ClipboardAllowed(UINT nID) {
  IPageViewHost* host = GetPageViewHost();
  return !host || host->IsCommandAllowed(nID);
}

// A study frame needs its studiable in this document's bank; pasted from elsewhere it has none.
BOOL HasLostItsStudiable(const CReserve* r, const CKXDocument* pDoc) {
  // The class is looked up by name on the first call and kept. If it is not registered, no frame
  // counts as having lost its studiable.
  static const CRuntimeClass* study = CRuntimeClass::FromName("CMetrologyReserve");
  if (!study || !r->IsKindOf(study)) return FALSE;
  // Without a bank position or a document there is nothing to look up, so the frame counts as lost
  // before the bank is asked.
  if (r->m_nBankPosition < 0 || !r->m_pDocument || !pDoc) return TRUE;
  const CBankItem* item = pDoc->m_Bank.GetItemAt(r->m_nBankPosition);
  return !item || !item->m_pStudiable;
}

}  // namespace

// ---- the logo on copied pictures ----

BOOL CKXView::StampLogo(CDC* pDC, const CRect& rect) {
  CBitmap logo;
  if (!pDC || !logo.LoadBitmap(IDB_PRODUCT)) return FALSE;
  BITMAP bm{};
  logo.GetBitmap(&bm);
  CDC memory;
  if (!memory.CreateCompatibleDC(pDC)) return FALSE;
  CBitmap* old = memory.SelectObject(&logo);
  // The last colour of the logo's table is its transparent colour.
  RGBQUAD table[256];
  const UINT colours = GetDIBColorTable(memory.GetSafeHdc(), 0, 256, table);
  // A bitmap without a colour table yields 0 entries, and then its bottom right pixel supplies the
  // key.
  const COLORREF key = colours ? RGB(table[colours - 1].rgbRed, table[colours - 1].rgbGreen, table[colours - 1].rgbBlue)
                               : memory.GetPixel(bm.bmWidth - 1, bm.bmHeight - 1);
  // The logo stands in the bottom left corner: with rect.bottom at 400 and a logo 60 high, its top
  // is 340.
  const int top = rect.bottom - bm.bmHeight;
  BOOL ok = pDC->TransparentBlt(0, top, bm.bmWidth, bm.bmHeight, &memory, 0, 0, bm.bmWidth, bm.bmHeight, key);
  // Where the device refuses the transparent copy, the logo is drawn opaque rather than left out.
  if (!ok) ok = pDC->BitBlt(0, top, bm.bmWidth, bm.bmHeight, &memory, 0, 0, SRCCOPY);
  // The logo must leave the memory DC before the two are destroyed, since GDI does not delete a
  // bitmap that is still selected.
  memory.SelectObject(old);
  return ok;
}

// ---- copy and cut ----

void CKXView::OnEditCopy() {
  CKXDocument* doc = GetDocument();
  if (!doc || !ClipboardAllowed(kClipboardPermission)) return;
  // Emptied up front, so that a copy which then yields nothing does not leave the previous
  // contents to be pasted.
  if (::OpenClipboard(m_hWnd)) {
    ::EmptyClipboard();
    ::CloseClipboard();
  }
  // A new copy restarts the paste offsets: the next paste is shifted by 10, the one after it by
  // 20.
  m_nPasteCount = 0;
  // Selected text inside an open editor is copied as text alone; no frame goes to the clipboard
  // then.
  if (m_pActiveReserve && m_pActiveReserve->HasTextEditor() && m_pActiveReserve->HasTextSelection()) {
    m_pActiveReserve->CopyText();
    return;
  }
  auto source = std::make_unique<COleDataSource>();
  if (!m_pSelection->IsEmpty() && doc->m_nClipboardFormat) {
    CSharedFile file(GMEM_MOVEABLE, 4096);
    {
      CArchive ar(&file, CArchive::store, 4096);
      ar.m_pDocument = doc;
      m_pSelection->Serialize(ar);
      // The archive buffers up to 4096 bytes. Close flushes them to the file before Detach hands
      // its memory to the data source.
      ar.Close();
    }
    source->CacheGlobalData(doc->m_nClipboardFormat, file.Detach());
  }
  CReserve* active = m_pActiveReserve;
  // The frames were serialized above, before this call can change the selection. The active frame
  // is selected for the single-frame formats and click-selected again once they are made.
  if (active) SelectReserve(active, FALSE);
  if (m_pSelection->GetCount() == 1) AddSingleFrameFormats(m_pSelection->GetHead(), source.get());
  if (active) ClickSelectReserve(active);
  // On success the clipboard keeps the data source, so the pointer lets go of it; on failure it is
  // deleted here with all it caches.
  if (source->SetClipboard()) source.release();
  doc->m_bReservesCopied = TRUE;
}

// Offers one frame as an enhanced metafile, a bitmap and Unicode text. The formats are
// independent, so one that cannot be made is simply left out. Each handle cached in pSource
// belongs to it from then on and must not be freed here.
void CKXView::AddSingleFrameFormats(CReserve* pReserve, COleDataSource* pSource) {
  CClientDC screen(this);
  const BOOL logo = GetPreferences().m_DrawingPrefs.m_bDisplayLogoOnCopy == 1;
  const CRect frame(0, 0, pReserve->m_rect.Width() + 1, pReserve->m_rect.Height() + 1);
  if (HENHMETAFILE hmf = pReserve->RenderToMetafile(&screen)) {
    if (logo) {
      // Replayed into a new metafile of the same bounds with the logo over it.
      ENHMETAHEADER header{};
      GetEnhMetaFileHeader(hmf, sizeof(header), &header);
      // rclFrame is in hundredths of a millimetre, which is also the unit CreateEnhanced expects
      // for its bounds.
      const CRect bounds(header.rclFrame.left, header.rclFrame.top, header.rclFrame.right, header.rclFrame.bottom);
      CMetaFileDC stamped;
      if (stamped.CreateEnhanced(&screen, nullptr, &bounds, nullptr)) {
        stamped.PlayMetaFile(hmf, &frame);
        StampLogo(&stamped, frame);
        // The plain metafile is deleted only once the stamped one exists; if the recording fails,
        // the plain one is offered without the logo.
        if (HENHMETAFILE replaced = stamped.CloseEnhanced()) {
          DeleteEnhMetaFile(hmf);
          hmf = replaced;
        }
      }
    }
    STGMEDIUM medium{};
    medium.tymed = TYMED_ENHMF;
    medium.hEnhMetaFile = hmf;
    pSource->CacheData(CF_ENHMETAFILE, &medium);
  }
  if (HBITMAP hbm = pReserve->RenderToBitmap(&screen)) {
    if (logo) {
      CDC memory;
      if (memory.CreateCompatibleDC(&screen)) {
        // GDI lets a bitmap be selected in one DC at a time, so it is deselected again before the
        // data source receives it.
        HGDIOBJ old = ::SelectObject(memory.GetSafeHdc(), hbm);
        StampLogo(&memory, frame);
        ::SelectObject(memory.GetSafeHdc(), old);
      }
    }
    STGMEDIUM medium{};
    medium.tymed = TYMED_GDI;
    medium.hBitmap = hbm;
    pSource->CacheData(CF_BITMAP, &medium);
  }
  CString text = pReserve->GetClipboardText();
  if (!text.IsEmpty()) {
    // Text with no line end at all gets one; text that already holds one anywhere stays as it is.
    if (text.Find(u"\r\n") < 0) text += u"\r\n";
    // The terminating null is counted in: 5 characters need (5 + 1) * 2 = 12 bytes.
    const SIZE_T bytes = (static_cast<SIZE_T>(text.GetLength()) + 1) * sizeof(WCHAR);
    if (HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, bytes)) {
      std::copy_n(text.GetString(), text.GetLength() + 1, static_cast<WCHAR*>(GlobalLock(h)));
      GlobalUnlock(h);
      pSource->CacheGlobalData(CF_UNICODETEXT, h);
    }
  }
  pReserve->AddClipboardFormats(pSource);
}

// The permission is tested here as well: a refused OnEditCopy returns silently, and OnEditClear
// would then delete frames that were never copied.
void CKXView::OnEditCut() {
  if (!ClipboardAllowed(kClipboardPermission)) return;
  OnEditCopy();
  OnEditClear();
}

// With a text editor open only its text is cleared. That deletion does not pass through
// m_pRemoved; OnUndo leaves it to the editor's UndoText.
void CKXView::OnEditClear() {
  CKXDocument* doc = GetDocument();
  if (!doc) return;
  if (m_pActiveReserve && m_pActiveReserve->HasTextEditor()) {
    m_pActiveReserve->ClearText();
    doc->SetModifiedFlag(TRUE);
    return;
  }
  OnDeleteReserves();
}

// ---- delete and undo ----

void CKXView::OnDeleteReserves() {
  CKXDocument* doc = GetDocument();
  if (!doc) return;
  // This makes undo one level deep: the frames of the previous deletion are destroyed now, even
  // when this call goes on to remove nothing.
  m_pRemoved->DeleteAll();
  const BOOL bNothingSelected = m_pSelection->IsEmpty();
  // Buttons acting on a deleted frame go with it.
  CReserveList snapshot;
  // The loop walks a copy because it adds buttons to m_pSelection on the way. The copy is then
  // refilled, so that the second loop sees those buttons too.
  snapshot.AddTail(m_pSelection);
  for (POSITION pos = snapshot.GetHeadPosition(); pos;) {
    CReserve* r = snapshot.GetNext(pos);
    if (r->m_bFixed || !r->HasButtonActions()) continue;
    for (POSITION b = r->m_AttachedButtons.GetHeadPosition(); b;) {
      CReserve* button = doc->FindReserveById(r->m_AttachedButtons.GetNext(b));
      if (!button || m_pSelection->Find(button)) continue;
      m_pSelection->AddHead(button);
      // The second loop skips fixed frames, so a fixed button is released here to go with the
      // frame it acts on.
      button->m_bFixed = FALSE;
    }
  }
  snapshot.RemoveAll();
  snapshot.AddTail(m_pSelection);
  for (POSITION pos = snapshot.GetHeadPosition(); pos;) {
    CReserve* r = snapshot.GetNext(pos);
    if (r->m_bFixed) continue;
    // Added at the head here and taken from the head in OnUndo, the frames return in reverse
    // order: A, B, C removed come back as C, B, A.
    m_pRemoved->AddHead(r);
    doc->RemoveReserve(r);
  }
  snapshot.RemoveAll();
  if (doc->m_Reserves.IsEmpty()) m_pActiveReserve = nullptr;
  if (bNothingSelected)
    if (IPageViewHost* host = GetPageViewHost()) host->UpdateToolBarForReserve(this);
}

// Restores the whole last deletion at once and leaves the restored frames selected. Each frame
// moves from m_pRemoved back to the document, so a second undo finds the list empty.
void CKXView::OnUndo() {
  CKXDocument* doc = GetDocument();
  if (!doc) return;
  if (m_pActiveReserve && m_pActiveReserve->HasTextEditor()) {
    m_pActiveReserve->UndoText();
    return;
  }
  DeactivateActiveReserve();
  OnUpdate(nullptr, HINT_NO_SELECTION, nullptr);
  m_pSelection->RemoveAll();
  while (!m_pRemoved->IsEmpty()) {
    CReserve* r = m_pRemoved->RemoveHead();
    doc->AddReserve(r, r->m_nCreatingCommand);
    if (r->IsResultTracking() && doc->m_pResultManager) {
      TResultList& holders = doc->m_pResultManager->GetHolders();
      for (POSITION pos = holders.GetHeadPosition(); pos;) {
        CResultHolder* h = holders.GetNext(pos);
        // A negated id marks the holder a deleted frame belonged to: for frame 12, the first
        // holder with an item -12 gets 12 added, and the search ends there.
        if (h->HasItem(-r->m_nReserveId)) {
          h->AddUnique(r->m_nReserveId);
          break;
        }
      }
    }
    r->UpdateAfterRecompute();
    SelectReserve(r, TRUE);
  }
}

// ---- paste ----

void CKXView::OnEditPaste() {
  CKXDocument* doc = GetDocument();
  if (!doc || !ClipboardAllowed(kClipboardPermission)) return;
  // Raised before the kind of data is known, so it is 1 for the first paste after a copy.
  // PasteReserves turns it into the offset.
  ++m_nPasteCount;
  if (m_pActiveReserve && (m_pActiveReserve->HasTextEditor() || m_pActiveReserve->CanPaste())) {
    m_pActiveReserve->Paste();
    doc->UpdateViewsAndBars(nullptr, HINT_RESERVE, m_pActiveReserve);
    doc->SetModifiedFlag(TRUE);
    return;
  }
  if (m_pActiveReserve) {
    DeactivateActiveReserve();
  } else {
    OnUpdate(nullptr, HINT_NO_SELECTION, nullptr);
    m_pSelection->RemoveAll();
  }
  COleDataObject data;
  data.AttachClipboard();
  BOOL pasted = FALSE;
  // The document's format is read only while this program's data source owns the clipboard;
  // otherwise the picture and text formats are tried. If the frames are there but cannot be read,
  // nothing else is tried.
  if (doc->m_nClipboardFormat && data.IsDataAvailable(doc->m_nClipboardFormat) && COleDataSource::GetClipboardOwner()) {
    if (PasteReserves(&data)) {
      pasted = TRUE;
      for (POSITION pos = m_pSelection->GetHeadPosition(); pos;) {
        CReserve* r = m_pSelection->GetNext(pos);
        // The ids in the archive may be in use in this document, so each frame gets a new one
        // before it is added.
        r->m_nReserveId = doc->m_nNextReserveId++;
        doc->AddReserve(r, 0);
      }
    }
  } else {
    pasted = PasteAsNewFrame();
  }
  if (pasted) {
    doc->SetModifiedFlag(TRUE);
    OnUpdate(nullptr, HINT_NO_SELECTION, nullptr);
  }
  if (m_hWnd) Invalidate();
}

// On TRUE the new frames are in m_pSelection, already moved into place but not yet in the
// document; OnEditPaste gives them ids and adds them. On FALSE none of them reached the selection.
BOOL CKXView::PasteReserves(COleDataObject* pData) {
  CKXDocument* doc = GetDocument();
  if (!doc || !pData) return FALSE;
  std::unique_ptr<CFile> file(pData->GetFileData(doc->m_nClipboardFormat));
  if (!file) return FALSE;
  CReserveList pasted;
  // Reading puts new palettes straight into the document's list, so the list is copied first. The
  // copy tells old palettes from new ones and restores the list when the paste is given up.
  std::vector<CKXPalette*> before(doc->m_Palettes.GetData(), doc->m_Palettes.GetData() + doc->m_Palettes.GetSize());
  m_bPasting = TRUE;
  try {
    // A paste is a load: what its blocks unpack together is bounded as a document's are.
    CLoadBudget budget(CLoadBudget::MAX_UNPACKED_BYTES, CLoadBudget::READS_PER_INPUT_BYTE, CLoadBudget::READ_SLACK_BYTES);
    CLoadBudget::NoteInputFile(u"clipboard", file->GetLength());
    CArchive ar(file.get(), CArchive::load, 4096);
    ar.m_pDocument = doc;
    pasted.Serialize(ar);
    ar.Close();
  } catch (...) {
    // Whatever the archive cannot read pastes nothing and leaves the document as it was.
    m_bPasting = FALSE;
    pasted.DeleteAll();
    doc->m_Palettes.SetSize(static_cast<INT_PTR>(before.size()));
    for (size_t i = 0; i < before.size(); ++i) doc->m_Palettes[static_cast<INT_PTR>(i)] = before[i];
    return FALSE;
  }
  m_bPasting = FALSE;
  for (POSITION pos = pasted.GetHeadPosition(); pos;) {
    // GetNext has already moved pos on, so the position of the current frame is kept for RemoveAt.
    const POSITION at = pos;
    CReserve* r = pasted.GetNext(pos);
    if (HasLostItsStudiable(r, doc) || !r->InitReserve()) {
      pasted.RemoveAt(at);
      delete r;
    }
  }
  if (!CheckPastedPalettes(pasted, before)) {
    pasted.DeleteAll();
    return FALSE;
  }
  if (pasted.IsEmpty()) return FALSE;
  m_pSelection->RemoveAll();
  m_pSelection->AddTail(&pasted);
  // Only the local list is emptied; the frames themselves are now held by m_pSelection.
  pasted.RemoveAll();
  CRect bounds;
  GetSelectionBounds(bounds);
  CPoint offset(10 * m_nPasteCount, 10 * m_nPasteCount);
  if (m_hWnd) {
    CRect client;
    GetClientRect(&client);
    const int visibleTop = ClientToPage(CPoint(0, 0)).y, visibleBottom = ClientToPage(CPoint(0, client.bottom)).y;
    // Brings frames copied from elsewhere into view. On a second paste with visibleTop 500 and
    // bounds.top 100, offset.y is 20 + 410 = 430, and the frames land at 530.
    if (bounds.top < visibleTop || bounds.top > visibleBottom) offset.y += visibleTop + 10 - bounds.top;
  }
  for (POSITION pos = m_pSelection->GetHeadPosition(); pos;) {
    CReserve* r = m_pSelection->GetNext(pos);
    r->MoveBy(&offset);
    r->m_bFixed = FALSE;
  }
  if (doc->m_bMasterPageMode) {
    for (POSITION pos = m_pSelection->GetHeadPosition(); pos;) {
      CReserve* r = m_pSelection->GetNext(pos);
      CPoint back(0, 0);
      // On a master page a frame that sticks out is drawn back to 10 inside the edge: a left of
      // -15 moves by 25 to 10, and on a page 2100 wide a right of 2130 moves by -40 to 2090.
      if (r->m_rect.left < 0)
        back.x = 10 - r->m_rect.left;
      else if (r->m_rect.right > doc->m_nPageWidth)
        back.x = doc->m_nPageWidth - 10 - r->m_rect.right;
      if (r->m_rect.top < 0)
        back.y = 10 - r->m_rect.top;
      else if (r->m_rect.bottom > doc->m_nPageHeight)
        back.y = doc->m_nPageHeight - 10 - r->m_rect.bottom;
      if (back.x || back.y) r->MoveBy(&back);
    }
  } else {
    GetSelectionBounds(bounds);
    // Pages are appended until the lowest pasted frame fits. The height test comes first because
    // it guards the division, and the quotient keeps page count times page height within
    // kMaxDocumentCoordinate.
    while (doc->m_nPageHeight > 0 && doc->m_nTotalHeight < bounds.bottom && doc->m_nPageCount < kMaxDocumentCoordinate / doc->m_nPageHeight) {
      ++doc->m_nPageCount;
      doc->RecalcPageExtent(nullptr);
      if (doc->m_pPagesInfo) doc->m_pPagesInfo->InsertPage(doc->m_nPageCount);
    }
    SetScrollSizesForDocument();
  }
  doc->AssignReservePages();
  return TRUE;
}

void CKXView::SharePastedPalettes(const CReserveList& pasted, const std::vector<CKXPalette*>& before) {
  CKXDocument* doc = GetDocument();
  // A pasted copy of a palette the document has gives way to the document's own, so that editing
  // it reaches every frame that shows it; the copy goes once no frame uses it.
  for (POSITION pos = pasted.GetHeadPosition(); pos;) {
    CReserve* r = pasted.GetNext(pos);
    CKXPalette* p = r->GetPalette();
    if (!p || std::find(before.begin(), before.end(), p) != before.end()) continue;
    const auto own = std::find_if(before.begin(), before.end(), [p](CKXPalette* b) { return b && b->IsEqual(p); });
    // A copy shared by two pasted frames stays while the second still uses it, and is deleted when
    // that one has switched as well.
    if (own == before.end() || !r->SetPalette(*own) || p->m_nRefCount > 0) continue;
    for (INT_PTR i = 0; i < doc->m_Palettes.GetSize(); ++i)
      if (doc->m_Palettes[i] == p) {
        // The slot the archive gave the copy was free before the paste.
        doc->m_Palettes[i] = i < static_cast<INT_PTR>(before.size()) ? before[static_cast<size_t>(i)] : nullptr;
        delete p;
        break;
      }
  }
}

// Equal palettes among the pasted frames count as one new palette. With 30 in use, 2 new ones make
// 32 and pass; 3 make 33, so the list is restored, the user is told and the caller deletes the
// frames.
BOOL CKXView::CheckPastedPalettes(const CReserveList& pasted, const std::vector<CKXPalette*>& before) {
  CKXDocument* doc = GetDocument();
  // The archive already gave new palettes free slots of the document; a palette equal to one the
  // document had is not new.
  std::vector<CKXPalette*> fresh;
  for (POSITION pos = pasted.GetHeadPosition(); pos;) {
    CKXPalette* p = pasted.GetNext(pos)->GetPalette();
    if (!p || std::find(before.begin(), before.end(), p) != before.end()) continue;
    bool known = false;
    for (CKXPalette* b : before) known = known || (b && b->IsEqual(p));
    for (CKXPalette* f : fresh) known = known || f == p || f->IsEqual(p);
    if (!known) fresh.push_back(p);
  }
  const auto used = std::count_if(before.begin(), before.end(), [](CKXPalette* b) { return b != nullptr; });
  if (used + static_cast<long>(fresh.size()) <= kMaxPalettes) {
    SharePastedPalettes(pasted, before);
    return TRUE;
  }
  // The document's list as it was: the pasted frames go.
  doc->m_Palettes.SetSize(static_cast<INT_PTR>(before.size()));
  for (size_t i = 0; i < before.size(); ++i) doc->m_Palettes[static_cast<INT_PTR>(i)] = before[i];
  CString text;
  text.Format(LoadStringById(IDS_TOO_MANY_PALETTES).GetString(), static_cast<int>(fresh.size()));
  ShowMaskableMessageBox(text, MB_OK | MB_ICONEXCLAMATION, TRUE);
  return FALSE;
}

// Picture formats win when the clipboard offers text as well. The frame is made without a bank
// position and fetches its contents from the clipboard itself through Paste.
BOOL CKXView::PasteAsNewFrame() {
  CKXDocument* doc = GetDocument();
  if (!doc) return FALSE;
  const CPoint origin = ClientToPage(CPoint(10, 10));
  CRect client(0, 0, 0, 0);
  if (m_hWnd) GetClientRect(&client);
  CRect rect(origin, origin);
  UINT command = 0;
  if (IsClipboardFormatAvailable(CF_BITMAP) || IsClipboardFormatAvailable(CF_ENHMETAFILE)) {
    command = ID_ILLUSTRATION_PICTURE_CLIPBOARD;
  } else if (IsClipboardFormatAvailable(CF_TEXT) || IsClipboardFormatAvailable(CF_UNICODETEXT)) {
    command = ID_ILLUSTRATION_TEXT;
    // A third of the window's width and a quarter of its height, but at least 100: a client width
    // of 900 gives 300, one of 240 would give 80 and is raised to 100. A picture frame starts
    // empty instead.
    rect.right += std::max(100, client.Width() / 3);
    rect.bottom += std::max(100, client.Height() / 4);
  }
  const TReserveClassRow* row = command ? FindReserveClassRow(kIllustrationTable, command) : nullptr;
  if (!row || !row->pfn) return FALSE;
  CReserve* frame = row->pfn(this, rect, -1);
  if (!frame) return FALSE;
  frame->m_nCreatingCommand = command;
  // The counter itself moves on only after InitReserve succeeds, so a frame that fails uses up no
  // id.
  frame->m_nReserveId = doc->m_nNextReserveId;
  frame->m_pDocument = doc;
  if (!frame->InitReserve()) {
    delete frame;
    return FALSE;
  }
  ++doc->m_nNextReserveId;
  doc->AddReserve(frame, 0);
  // The contents come before PlaceNewReserve, which works from the frame's current size.
  frame->Paste();
  SelectReserve(frame, TRUE);
  PlaceNewReserve(frame);
  CRect grown = frame->m_rect;
  grown.right = std::max(grown.right, grown.left + frame->GetMinWidth());
  grown.bottom = std::max(grown.bottom, grown.top + frame->GetMinHeight());
  frame->SetRect(grown);
  return TRUE;
}

// ---- duplicate ----

void CKXView::DuplicateSelectedReserves() {
  CKXDocument* doc = GetDocument();
  if (!doc || m_pSelection->IsEmpty()) return;
  CReserveList copies;
  for (POSITION pos = m_pSelection->GetHeadPosition(); pos;) {
    CReserve* source = m_pSelection->GetNext(pos);
    CReserve* copy = source->Clone();
    if (!copy) continue;
    copy->m_nReserveId = doc->m_nNextReserveId;
    if (!copy->InitReserve()) {
      delete copy;
      continue;
    }
    CRect rect = copy->m_rect;
    // The copy gets the height of its source again, whatever InitReserve made of it.
    rect.bottom = rect.top + source->m_rect.Height();
    copy->SetRect(rect);
    ++doc->m_nNextReserveId;
    doc->AddReserve(copy, 0);
    copies.AddTail(copy);
    doc->UpdateViewsAndBars(nullptr, HINT_RESERVE, source);
    doc->UpdateViewsAndBars(nullptr, HINT_RESERVE, copy);
  }
  DeactivateActiveReserve();
  OnUpdate(nullptr, HINT_NO_SELECTION, nullptr);
  m_pSelection->RemoveAll();
  // The copies replace the originals as the selection, so a following move or delete acts on the
  // copies.
  for (POSITION pos = copies.GetHeadPosition(); pos;) SelectReserve(copies.GetNext(pos), TRUE);
  copies.RemoveAll();
}

// ---- embedded objects: no object servers on this platform ----

void CKXView::OnInsertOleObject() { ShowMaskableMessageBoxById(IDS_OLE_CREATE_FAILED, MB_OK | MB_ICONEXCLAMATION, TRUE); }

// ---- enabling ----

BOOL CKXView::CanPasteClipboard() {
  CKXDocument* doc = GetDocument();
  if (!doc) return FALSE;
  COleDataObject data;
  // When the clipboard cannot be reached, only the active frame's own answer counts.
  if (!data.AttachClipboard()) return m_pActiveReserve && m_pActiveReserve->CanPaste();
  // Tests in the same order as OnEditPaste, so the command is offered for the data that paste
  // would take.
  if (doc->m_nClipboardFormat && data.IsDataAvailable(doc->m_nClipboardFormat) && COleDataSource::GetClipboardOwner())
    return m_pActiveReserve ? m_pActiveReserve->CanPaste() : TRUE;
  if (data.IsDataAvailable(CF_BITMAP) || data.IsDataAvailable(CF_TEXT) || data.IsDataAvailable(CF_ENHMETAFILE))
    return TRUE;
  return m_pActiveReserve && m_pActiveReserve->CanPaste();
}

// One frame that refuses rules out the whole selection, and an empty selection cannot be copied
// either.
BOOL CKXView::SelectionCanBeCopied() const {
  if (m_pSelection->IsEmpty()) return FALSE;
  for (POSITION pos = m_pSelection->GetHeadPosition(); pos;)
    if (!m_pSelection->GetNext(pos)->CanCopyFrame()) return FALSE;
  return TRUE;
}

void CKXView::OnUpdateEditCopy(CCmdUI* pCmdUI) {
  // An active frame without a text editor can be copied as a whole. An open editor with nothing
  // selected leaves the answer to the frame selection.
  if (m_pActiveReserve && (!m_pActiveReserve->HasTextEditor() || m_pActiveReserve->HasTextSelection())) {
    pCmdUI->Enable(TRUE);
    return;
  }
  pCmdUI->Enable(SelectionCanBeCopied());
}

void CKXView::OnUpdateEditCut(CCmdUI* pCmdUI) {
  if (m_pActiveReserve && m_pActiveReserve->HasTextSelection()) {
    pCmdUI->Enable(TRUE);
    return;
  }
  const BOOL ok = SelectionCanBeCopied();
  if (!ok && !m_pSelection->IsEmpty()) MessageBeep(MB_ICONWARNING);
  pCmdUI->Enable(ok);
}

void CKXView::OnUpdateEditPaste(CCmdUI* pCmdUI) { pCmdUI->Enable(IsEditable() && CanPasteClipboard()); }

void CKXView::OnUpdateUndo(CCmdUI* pCmdUI) {
  if (m_pActiveReserve && m_pActiveReserve->HasTextEditor()) {
    pCmdUI->Enable(m_pActiveReserve->CanUndo());
    return;
  }
  pCmdUI->Enable(!m_pRemoved->IsEmpty());
}

void CKXView::OnUpdateDuplicate(CCmdUI* pCmdUI) { pCmdUI->Enable(SelectionCanBeCopied()); }

// One frame that is not fixed is enough, because OnDeleteReserves skips the fixed ones and deletes
// the rest.
void CKXView::OnUpdateDeleteReserves(CCmdUI* pCmdUI) {
  BOOL bEnable = FALSE;
  for (POSITION pos = m_pSelection->GetHeadPosition(); pos && !bEnable;) bEnable = !m_pSelection->GetNext(pos)->m_bFixed;
  pCmdUI->Enable(bEnable);
}

// New frames: the class and size a creating command makes, its id, settings and computation, and its
// place on the page. The classes come from the registered tables (ReserveClassTable.h); the sizes
// stay here, one row per command.
#include <algorithm>
#include <cstdlib>

#include "KXDocument.h"
#include "KXMatrix16Series.h"
#include "KXObject.h"
#include "KXView.h"
#include "BankItem.h"
#include "MessageBoxes.h"
#include "PageViewHost.h"
#include "Preferences.h"
#include "Reserve.h"
#include "ReserveClassTable.h"
#include "ResultManager.h"
#include "SpyLog.h"
#include "resource.h"

namespace {

// One size expression: (nNum * term) / nDen + nAdd, with truncating integer division.
enum ETerm : unsigned char { N, D, H, E };  // W1, W2, H, E
// Evaluate multiplies before it divides, which loses less to truncation: X(H, 3, 4) with H = 103
// gives 309 / 4 = 77, while dividing first would give 25 * 3 = 75. nDen must not be 0.
struct TDim {
  ETerm term;
  int nNum = 1, nDen = 1, nAdd = 0;
};
// Ties a creating command to the width and height of its frame. The class is found separately by
// the same command id, so a row alone does not make a command available.
struct TSizeRow {
  UINT nCommand;
  TDim w, h;
  BOOL bNoFrame = FALSE;  // a menu entry that makes nothing
};

constexpr TDim X(ETerm t, int nNum = 1, int nDen = 1, int nAdd = 0) { return TDim{t, nNum, nDen, nAdd}; }

// The rows per kind, the kind's own (display) study first: that row also serves every command the
// kind does not list.
constexpr TSizeRow kProfileRows[] = {
    {32905, X(D), X(H, 3, 4)},    {32903, X(D), X(H)},          {32904, X(N), X(H)},
    {32907, X(N), X(H)},          {32912, X(D), X(H)},          {32913, X(D), X(H, 3, 4)},
    {32915, X(D), X(H)},          {32916, X(N, 3, 2), X(H, 3, 2)}, {32917, X(D), X(H, 3, 4)},
    {32918, X(N), X(H)},          {32919, X(D), X(H, 3, 4)},    {32921, X(D), X(H)},
    {32938, X(N), X(N)},          {32943, X(D), X(H)},          {32947, X(D), X(H, 3, 4)},
    {32948, X(D), X(E)},          {32951, X(D), X(E, 1, 2)},    {32955, X(D), X(H)},
    {32957, X(D), X(H)},          {32963, X(N), X(H)},          {32967, X(N), X(H)},
};
constexpr TSizeRow kSurfaceRows[] = {
    {32900, X(N), X(H)},          {32901, X(D), X(E)},          {32902, X(D), X(E)},
    {32903, X(H), X(E)},          {32904, X(N), X(H)},          {32907, X(N), X(H)},
    {32908, X(H), X(H)},          {32909, X(N), X(H)},          {32912, X(H), X(E)},
    {32914, X(N), X(E, 3, 2)},    {32916, X(N, 3, 2), X(H, 3, 2)}, {32921, X(D), X(H)},
    {32925, X(H), X(E)},          {32926, X(N), X(H)},          {32927, X(H), X(E)},
    {32928, X(H), X(E)},          {32929, X(N), X(H)},          {32937, X(E), X(E)},
    {32938, X(N), X(N)},          {32939, X(N), X(H)},          {32940, X(N), X(H)},
    {32941, X(H), X(E)},          {32943, X(H), X(N)},          {32944, X(N), X(H)},
    {32946, X(N), X(H)},          {32951, X(D, 3, 5), X(E, 1, 2)}, {32954, X(D), X(H)},
    {32958, X(D), X(E, 3, 2)},    {32960, X(D), X(E, 3, 2)},    {32961, X(D), X(E, 3, 2)},
    {32963, X(N), X(H)},          {32964, X(N), X(H)},          {32965, X(H), X(N)},
    {32967, X(N), X(H)},
};
// The first row is the fallback for commands not listed. 32924 shows the added term: its width is
// W1 + 25.
constexpr TSizeRow kBinaryRows[] = {
    {32922, X(H), X(H)}, {32907, X(N), X(H)}, {32923, X(H), X(E)}, {32924, X(N, 1, 1, 25), X(H)}, {32936, X(N), X(H)},
};
// The three rows marked TRUE must stay listed although they make no frame: without them their
// commands would count as unknown, and MakeStudy would create the first row's study instead.
constexpr TSizeRow kProfileSeriesRows[] = {
    {32962, X(D), X(H, 3, 4)},       {32907, X(N, 3, 2), X(H)},          {32932, X(N), X(H), TRUE},
    {32933, X(N), X(H), TRUE},       {32934, X(N), X(H), TRUE},          {32949, X(D), X(H, 1, 5)},
    {32950, X(D), X(H, 3, 4)},       {32956, X(D), X(H, 1, 5)},          {32963, X(N), X(H)},
};
// This table is used without a fallback, so MakeStudy answers a command not listed here with a
// message and makes no frame.
constexpr TSizeRow kSurfaceSeriesRows[] = {
    {32959, X(N), X(H)}, {32907, X(N, 3, 2), X(H)}, {32950, X(D), X(H, 3, 4)},
};
constexpr TSizeRow kDiscRows[] = {
    {32952, X(H), X(H)}, {32904, X(N), X(H)}, {32956, X(N), X(E)}, {32968, X(D), X(H)},
};
// 33008, 33009 and 33017 to 33019 have no row because CreateIllustration works out their
// rectangles itself. Any other illustration command missing here makes no frame.
constexpr TSizeRow kIllustrationRows[] = {
    {33000, X(N), X(H, 1, 5)},    {33001, X(H, 1, 2), X(H, 1, 4)}, {33002, X(N), X(H, 1, 4)},
    {33003, X(N), X(H)},          {33004, X(N), X(H, 1, 4)},       {33005, X(N, 1, 2), X(H, 1, 2)},
    {33006, X(N), X(H, 1, 8)},    {33007, X(H, 1, 2), X(H, 1, 8)}, {33010, X(N, 1, 4), X(H)},
    {33011, X(N), X(H, 1, 10)},   {33012, X(N), X(H)},             {33013, X(N, 3, 2), X(H)},
    {33014, X(H), X(H)},          {33015, X(N), X(H, 1, 5)},       {33016, X(N), X(H)},
};
constexpr TSizeRow kStatisticsRows[] = {
    {33051, X(D), X(H)}, {33052, X(D), X(H)}, {33053, X(N), X(H)}, {33054, X(N), X(H)}, {33055, X(N), X(H)},
};

// The fallback row is pRows[0], so the first row of a table must not be moved when rows are added.
struct TKindTable {
  const TSizeRow* pRows;
  int nCount;
  BOOL bLastRowFallback;  // unknown commands take the kind's own study
};
template <int n>
constexpr TKindTable Table(const TSizeRow (&rows)[n], BOOL bFallback) {
  return TKindTable{rows, n, bFallback};
}

const TKindTable* KindTable(int nKind) {
  static const TKindTable tables[] = {
      Table(kProfileRows, TRUE),        Table(kSurfaceRows, TRUE),        Table(kBinaryRows, TRUE),
      Table(kProfileSeriesRows, TRUE),  Table(kSurfaceSeriesRows, FALSE), Table(kDiscRows, TRUE),
  };
  if (nKind < 1 || nKind > 7) return nullptr;
  // Kinds 6 and 7 share the last table: both give index 5. The order of the tables must follow the
  // kind numbers, starting at 1.
  return &tables[std::min(nKind, 6) - 1];
}

const TSizeRow* FindRow(const TSizeRow* pRows, int nCount, UINT nCommand) {
  for (int i = 0; i < nCount; ++i)
    if (pRows[i].nCommand == nCommand) return &pRows[i];
  return nullptr;
}

int Evaluate(const TDim& d, const CKXView::TSizeBasis& b) {
  const int term = d.term == N ? b.W1 : d.term == D ? b.W2 : d.term == H ? b.H : b.E;
  return d.nNum * term / d.nDen + d.nAdd;
}

CRect SizeRect(const TSizeRow& row, const CKXView::TSizeBasis& b) {
  return CRect(0, 0, Evaluate(row.w, b), Evaluate(row.h, b));
}

void LogNoClass(UINT nCommand) {
  SpyLogPrintf(u"WARNING: no frame class registered for command %u.\n", nCommand);
}

// Legends use this range to pick out the selected frames that are studies.
BOOL IsStudyCommand(UINT nCommand) { return nCommand >= 32898 && nCommand <= 32998; }

}  // namespace

// ---- sizes and kinds ----

CKXView::TSizeBasis CKXView::ComputeSizeBasis(int P, int m, BOOL bScreenMode) {
  TSizeBasis b;
  if (bScreenMode) {
    // Three columns of W1 with four margins fill the page, and W2 spans two columns and the margin
    // between them. With P = 2100 and m = 50: W1 = 633, W2 = 1317, H = 506, E = 658.
    b.W1 = (P - 4 * m) / 3;
    b.W2 = P - 3 * m - b.W1;
    b.H = 4 * b.W1 / 5;
    b.E = b.W2 / 2;
  } else {
    // Two columns of W1 with three margins fill the page, and W2 is the full width between two
    // margins. With P = 2100 and m = 50: W1 = 975, W2 = 2000, H = 780, E = 900.
    b.W1 = (P - 3 * m) / 2;
    b.W2 = P - 2 * m;
    b.H = 80 * b.W1 / 100;
    b.E = 45 * b.W2 / 100;
  }
  return b;
}

CKXView::TSizeBasis CKXView::GetSizeBasis() const {
  const CKXDocument* doc = GetDocument();
  IPageViewHost* host = GetPageViewHost();
  return ComputeSizeBasis(doc ? doc->m_nPageWidth : 0, m_nFiveMillimetres, host && host->IsScreenMode());
}

int CKXView::GetStudyKind(const CKXObject* object) {
  if (!object) return 0;
  // A series is recognised by its class rather than its stored type, and one whose reference has a
  // single line counts as a series of profiles. This test must precede the type check, which turns
  // series kinds into 0.
  if (const auto* series = dynamic_cast<const CKXMatrix16Series*>(object))
    return series->GetReferenceNy() == 1 ? STUDIABLE_PROFILE_SERIES : STUDIABLE_SURFACE_SERIES;
  const int kind = object->GetStudiableType();
  // Series kinds belong to series only.
  return kind == STUDIABLE_PROFILE_SERIES || kind == STUDIABLE_SURFACE_SERIES ? 0 : kind;
}

// Returns 0 for a kind without a table, which AddDefaultStudy takes as nothing to create.
UINT CKXView::GetDefaultStudyCommand(int nKind) {
  const TKindTable* table = KindTable(nKind);
  return table ? table->pRows[0].nCommand : 0;
}

// The kind's own study comes first and is listed even when no class is registered for it. The
// others follow in table order, without the rows that make no frame and those without a class.
void CKXView::GetOfferedStudies(int nKind, std::vector<UINT>& commands) {
  commands.clear();
  const TKindTable* table = KindTable(nKind);
  if (!table) return;
  commands.push_back(table->pRows[0].nCommand);
  for (int i = 1; i < table->nCount; ++i) {
    const UINT command = table->pRows[i].nCommand;
    if (!table->pRows[i].bNoFrame && FindReserveClassRow(nKind, command)) commands.push_back(command);
  }
}

BOOL CKXView::IsSupersededStudy(int nKind, UINT nCommand) {
  // The bitmap axonometrics stay for the documents that hold them; the 3-D frame of the same menu
  // text takes their place once it is built.
  static constexpr UINT kSuperseded[][2] = {{32901, 32961}, {32902, 32960}};
  // The older command gives way only where the newer one has a class for this kind; elsewhere it
  // stays current.
  for (const auto& pair : kSuperseded)
    if (nCommand == pair[0] && FindReserveClassRow(nKind, pair[1])) return TRUE;
  return FALSE;
}

BOOL CKXView::IsStudyOffered(int nKind, UINT nCommand) {
  std::vector<UINT> commands;
  GetOfferedStudies(nKind, commands);
  return std::find(commands.begin(), commands.end(), nCommand) != commands.end();
}

// Answers in advance whether creation would find a class. For studies it chooses the row as
// MakeStudy does, fallback included, so a change to one has to be made in the other.
BOOL CKXView::HasFrameClass(UINT nCommand, const CKXObject* pStudiable) {
  if (nCommand >= 32999 && nCommand <= 33020) return FindReserveClassRow(kIllustrationTable, nCommand) != nullptr;
  if (nCommand >= 33050 && nCommand <= 33056) return FindReserveClassRow(kStatisticsTable, nCommand) != nullptr;
  const int kind = GetStudyKind(pStudiable);
  const TKindTable* table = KindTable(kind);
  if (!table) return FALSE;
  const TSizeRow* row = FindRow(table->pRows, table->nCount, nCommand);
  if (!row && table->bLastRowFallback) row = &table->pRows[0];
  return row && !row->bNoFrame && FindReserveClassRow(kind, row->nCommand);
}

// ---- study factories ----

namespace {
// Turns kind and command into a frame: the size row first, then the class registered for the row's
// command. After a fallback that is the first row's command, not the one asked for. A null result
// means no frame was made.
CReserve* MakeStudy(CKXView* pView, int nKind, UINT nCommand, const CKXView::TSizeBasis& basis, int nBankPosition) {
  const TKindTable* table = KindTable(nKind);
  if (!table) return nullptr;
  const TSizeRow* row = FindRow(table->pRows, table->nCount, nCommand);
  if (!row) {
    if (!table->bLastRowFallback) {
      MessageBoxText(u"This study is not yet available!", MB_OK | MB_ICONEXCLAMATION, 0);
      return nullptr;
    }
    // The kind's own study, only when its class exists.
    row = &table->pRows[0];
  }
  if (row->bNoFrame) return nullptr;
  const TReserveClassRow* cls = FindReserveClassRow(nKind, row->nCommand);
  if (!cls) {
    LogNoClass(nCommand);
    return nullptr;
  }
  return cls->pfn(pView, SizeRect(*row, basis), nBankPosition);
}
}  // namespace

CReserve* CKXView::CreateProfileStudy(UINT nCommand, const TSizeBasis& basis, int nBankPosition) {
  return MakeStudy(this, STUDIABLE_PROFILE, nCommand, basis, nBankPosition);
}

CReserve* CKXView::CreateSurfaceStudy(UINT nCommand, const TSizeBasis& basis, int nBankPosition) {
  return MakeStudy(this, STUDIABLE_SURFACE, nCommand, basis, nBankPosition);
}

CReserve* CKXView::CreateBinaryImageStudy(UINT nCommand, const TSizeBasis& basis, int nBankPosition) {
  return MakeStudy(this, STUDIABLE_BINARY_IMAGE, nCommand, basis, nBankPosition);
}

// Both series kinds come through here, so the caller passes the kind that selects the table.
CReserve* CKXView::CreateSeriesStudy(UINT nCommand, int nKind, const TSizeBasis& basis, int nBankPosition) {
  return MakeStudy(this, nKind, nCommand, basis, nBankPosition);
}

// CreateReserve sends both disc kinds here, and both are looked up as STUDIABLE_DISC.
CReserve* CKXView::CreateDiscStudy(UINT nCommand, const TSizeBasis& basis, int nBankPosition) {
  return MakeStudy(this, STUDIABLE_DISC, nCommand, basis, nBankPosition);
}

// Statistics belong to no single studiable, so the bank position is -1. A command without a row
// makes nothing; there is no fallback.
CReserve* CKXView::CreateStatistics(UINT nCommand, const TSizeBasis& basis) {
  const TSizeRow* row = FindRow(kStatisticsRows, static_cast<int>(std::size(kStatisticsRows)), nCommand);
  if (!row) return nullptr;
  const TReserveClassRow* cls = FindReserveClassRow(kStatisticsTable, nCommand);
  if (!cls) {
    LogNoClass(nCommand);
    return nullptr;
  }
  return cls->pfn(this, SizeRect(*row, basis), -1);
}

// ---- illustrations ----

namespace {
// Settings, computation: what every new frame goes through before it joins the page. FALSE when
// InitReserve failed (the frame is deleted, its recorded title removed).
BOOL InitNewFrame(CKXDocument* pDoc, CReserve* pReserve, UINT nCommand, BOOL bRecordTitle) {
  pReserve->m_pDocument = pDoc;
  // The id is set before anything is recorded, because a failed frame's results are removed by
  // that id. A failed frame still uses up its number.
  pReserve->m_nReserveId = pDoc->m_nNextReserveId++;
  pReserve->m_nCreatingCommand = nCommand;
  if (bRecordTitle) pReserve->RecordResultTitle();
  pReserve->LoadSettings(u"Memo");
  pReserve->LoadSettings(u"Default");
  // The Default settings are read after Memo and then deleted, so they serve this one frame and
  // not the next.
  pReserve->DeleteSettings(u"Default");
  if (pReserve->InitReserve()) return TRUE;
  SpyLogPrintf(u"ERROR: %S::InitReserve() failed ! Ccan be an user interruption (STOP)\n",
               pReserve->GetRuntimeClass()->m_lpszClassName);
  // Tables and exports must not name a frame that never joined the page.
  if (pDoc->m_pResultManager) pDoc->m_pResultManager->RemoveResultsOfOwner(pReserve->m_nReserveId, TRUE);
  delete pReserve;
  return FALSE;
}
}  // namespace

CReserve* CKXView::CreateIllustration(UINT nCommand, const TSizeBasis& basis, CKXObject* pStudiable,
                                      CKXDocument* pDoc, int nBankPosition) {
  // Makes one legend below each selected study. The legends are added to the document here and
  // null is returned, so CreateReserve does not place or add them again.
  if (nCommand == 33008) {
    const TReserveClassRow* cls = FindReserveClassRow(kIllustrationTable, 33008);
    if (!cls) {
      LogNoClass(nCommand);
      return nullptr;
    }
    std::vector<CReserve*> studies;
    for (POSITION pos = m_pSelection->GetHeadPosition(); pos;) {
      CReserve* r = m_pSelection->GetNext(pos);
      if (IsStudyCommand(r->m_nCreatingCommand)) studies.push_back(r);
    }
    // With nothing selected, the active frame serves if it is a study.
    if (m_pSelection->IsEmpty() && m_pActiveReserve && IsStudyCommand(m_pActiveReserve->m_nCreatingCommand))
      studies.push_back(m_pActiveReserve);
    CReserve* last = nullptr;
    for (CReserve* study : studies) {
      // The legend starts one margin below the study and has its width. With s.bottom = 700, a
      // margin of 50 and basis.H = 780, it runs from 750 to 700 + 130 = 830.
      const CRect& s = study->m_rect;
      // Legends take the study's command id where other frames take a bank position.
      CReserve* legend = cls->pfn(this, CRect(s.left, s.bottom + m_nFiveMillimetres, s.right, s.bottom + basis.H / 6),
                                  static_cast<int>(study->m_nCreatingCommand));
      if (!legend) continue;
      legend->m_pDocument = pDoc;
      legend->m_nReserveId = pDoc->m_nNextReserveId++;
      legend->m_nCreatingCommand = 33008;
      // Unlike other new frames, a legend joins the document before InitReserve, so a failure has
      // to remove it there before it is deleted.
      pDoc->AddReserve(legend, 33008);
      legend->InvalidateInViews();
      legend->LoadSettings(u"Memo");
      legend->LoadSettings(u"Default");
      legend->DeleteSettings(u"Default");
      if (!legend->InitReserve()) {
        pDoc->RemoveReserve(legend);
        delete legend;
        continue;
      }
      last = legend;
    }
    if (last) {
      ClickSelectReserve(last);
      if (last->HasTextEditor()) {
        // The height is asked for while the editor is open; the frame is then deactivated and
        // click-selected once more.
        last->RequestTextResize();
        DeactivateActiveReserve();
        ClickSelectReserve(last);
      }
    }
    return nullptr;
  }
  // This button needs an active frame, so without one nothing is made.
  if (nCommand == 33018 && !m_pActiveReserve) return nullptr;
  CRect rect;
  if (nCommand == 33009) {
    // A profile's operator summary is wide and low; the others square.
    BOOL bProfileSource = FALSE;
    if (pDoc && nBankPosition >= 0)
      if (const CBankItem* item = pDoc->m_Bank.GetItemAt(nBankPosition); item && item->m_SourceIds.GetSize() > 0) {
        // The kind is taken from the first source of the bank item. Without a document, item or
        // source, the square size is used.
        const int kind = GetStudyKind(pDoc->m_Bank.FindStudiableById(static_cast<int>(item->m_SourceIds[0])));
        bProfileSource = kind == STUDIABLE_PROFILE || kind == STUDIABLE_PROFILE_SERIES;
      }
    rect = bProfileSource ? CRect(0, 0, basis.W2 / 2, basis.H / 2) : CRect(0, 0, 3 * basis.H / 4, 3 * basis.H / 4);
  } else if (nCommand >= 33017 && nCommand <= 33019) {
    rect = CRect(0, 0, 0, 0);  // the button chooses its size
  } else {
    const TSizeRow* row = FindRow(kIllustrationRows, static_cast<int>(std::size(kIllustrationRows)), nCommand);
    if (!row) return nullptr;
    rect = SizeRect(*row, basis);
  }
  if (nCommand == 33013 && pStudiable && pStudiable->m_nFlagWord == 0 && pDoc) {
    // One comment frame per studiable: show the one there is.
    const TReserveClassRow* cls = FindReserveClassRow(kIllustrationTable, 33013);
    for (POSITION pos = pDoc->m_Reserves.GetHeadPosition(); pos && cls;) {
      CReserve* r = pDoc->m_Reserves.GetNext(pos);
      if (r->m_nCreatingCommand == 33013 && r->m_nBankPosition == nBankPosition) {
        ClickSelectReserve(r);
        CRect visible;
        GetClientRect(&visible);
        visible = ClientToPageRect(visible);
        const CPoint scroll = GetDeviceScrollPosition();
        int x = scroll.x, y = scroll.y;
        // Each axis scrolls only when the frame's left or top edge is out of view, leaving one
        // margin at the left and two above. Negative targets are raised to 0.
        if (r->m_rect.left < visible.left || r->m_rect.left > visible.right) x = r->m_rect.left - m_nFiveMillimetres;
        if (r->m_rect.top < visible.top || r->m_rect.top > visible.bottom) y = r->m_rect.top - 2 * m_nFiveMillimetres;
        if (m_hWnd) SmoothScrollTo(std::max(x, 0), std::max(y, 0));
        return nullptr;
      }
    }
    for (POSITION pos = m_pRemoved->GetHeadPosition(); pos;) {
      const POSITION at = pos;
      CReserve* r = m_pRemoved->GetNext(pos);
      if (r->m_nCreatingCommand == 33013 && r->m_nBankPosition == nBankPosition) {
        // A deleted comment frame for the same studiable leaves the undo list for good; otherwise
        // OnUndo could put a second one beside the frame about to be made.
        m_pRemoved->RemoveAt(at);
        delete r;
        break;
      }
    }
  }
  const TReserveClassRow* cls = FindReserveClassRow(kIllustrationTable, nCommand);
  if (!cls) {
    LogNoClass(nCommand);
    return nullptr;
  }
  CReserve* frame = cls->pfn(this, rect, nBankPosition);
  if (frame && nCommand == 33004) frame->Paste();
  // A picture file asked for at once: without one there is no frame.
  if (frame && nCommand == 33003 && !frame->OnCommand(ID_BITMAP_CHANGE)) {
    delete frame;
    return nullptr;
  }
  return frame;
}

// ---- creation ----

CReserve* CKXView::CreateReserve(UINT nCommand, CKXObject* pStudiable, int nBankPosition) {
  BeginWaitCursor();
  // The destructor ends the wait cursor on every way out, early returns included.
  struct TEndWait {
    CKXView* p;
    ~TEndWait() { p->EndWaitCursor(); }
  } endWait{this};
  CKXDocument* doc = GetDocument();
  if (!doc || !IsEditable()) return nullptr;
  const TSizeBasis basis = GetSizeBasis();
  CReserve* frame = nullptr;
  const BOOL bIllustration = nCommand >= 32999 && nCommand <= 33020;
  const BOOL bStatistics = nCommand >= 33051 && nCommand <= 33055;
  try {
    if (bIllustration) {
      frame = CreateIllustration(nCommand, basis, pStudiable, doc, nBankPosition);
    } else if (bStatistics) {
      frame = CreateStatistics(nCommand, basis);
    } else if (pStudiable) {
      // The kind also picks the table of sizes and classes, so a studiable of an unlisted kind is
      // logged and gets no frame.
      switch (const int kind = GetStudyKind(pStudiable)) {
        case STUDIABLE_PROFILE: frame = CreateProfileStudy(nCommand, basis, nBankPosition); break;
        case STUDIABLE_SURFACE: frame = CreateSurfaceStudy(nCommand, basis, nBankPosition); break;
        case STUDIABLE_BINARY_IMAGE: frame = CreateBinaryImageStudy(nCommand, basis, nBankPosition); break;
        case STUDIABLE_PROFILE_SERIES:
        case STUDIABLE_SURFACE_SERIES: frame = CreateSeriesStudy(nCommand, kind, basis, nBankPosition); break;
        case STUDIABLE_DISC:
        case STUDIABLE_DISC_2: frame = CreateDiscStudy(nCommand, basis, nBankPosition); break;
        default:
          SpyLogPrintf(u"no reserve handler for class %S.\n", pStudiable->GetRuntimeClass()->m_lpszClassName);
          break;
      }
    }
  } catch (...) {
    // A frame that cannot be built makes nothing; the page stays as it was.
    frame = nullptr;
  }
  if (!frame) return nullptr;
  SpyLogPrintf(u"INFOS: New Reserve ( ID: %d, class name: %S )\n", static_cast<int>(nCommand),
               frame->GetRuntimeClass()->m_lpszClassName);
  // Studies and statistics record a result title, illustrations do not. On failure InitNewFrame
  // has already deleted the frame, so it must not be touched again.
  if (nCommand != 33008 && !InitNewFrame(doc, frame, nCommand, !bIllustration)) return nullptr;
  // Placement comes before AddReserve because it searches the document's list for obstacles, and a
  // frame already listed there would be in its own way.
  PlaceNewReserve(frame);
  frame->EnforceMinimumSize();
  doc->AddReserve(frame, nCommand);
  SelectReserve(frame, FALSE);
  // A frame that shows a text opens at the height of its text, asked again once its editor is up.
  frame->RequestTextResize();
  if (frame->HasTextEditor()) {
    DeactivateActiveReserve();
    ClickSelectReserve(frame);
    frame->RequestTextResize();
  }
  return frame;
}

// Repeats the last study command where this kind offers it and otherwise falls back to the kind's
// own study, which is then remembered. A kind without a default study gets no frame.
void CKXView::AddDefaultStudy(CKXObject* pStudiable, int nBankPosition) {
  const int kind = GetStudyKind(pStudiable);
  const UINT own = GetDefaultStudyCommand(kind);
  if (!own) return;
  if (m_nLastStudyCommand < 0 || !IsStudyOffered(kind, static_cast<UINT>(m_nLastStudyCommand)))
    m_nLastStudyCommand = static_cast<int>(own);
  CreateReserve(static_cast<UINT>(m_nLastStudyCommand), pStudiable, nBankPosition);
}

// ---- placement ----

void CKXView::PlaceNewReserve(CReserve* pReserve) {
  CKXDocument* doc = GetDocument();
  if (!doc || !pReserve) return;
  IPageViewHost* host = GetPageViewHost();
  const BOOL bScreen = host && host->IsScreenMode();
  const int P = doc->m_nPageWidth, m = m_nFiveMillimetres;
  int G = doc->m_nPageHeight;  // an appended page may take the printer's page size
  const CPoint scroll = m_hWnd ? GetDeviceScrollPosition() : CPoint(0, 0);
  CRect c(0, 0, pReserve->m_rect.Width(), pReserve->m_rect.Height());
  // The search starts at the left margin, one margin below the top of the current view.
  c.OffsetRect(m, scroll.y + m);
  // Pages count from 1: with G = 2970, a top of 3050 lies on page 2.
  const int startPage = G > 0 ? c.top / G + 1 : 1;
  const BOOL bAutoPlace = pReserve->m_bAutoPlacement && GetPreferences().m_AutoplacePrefs.m_bAutoplace &&
                          !doc->m_bMasterPageMode;
  BOOL bOverflow = FALSE;
  // The fraction of a size within which the candidate is stretched or shrunk to a margin.
  const auto fitToMargin = [](LONG& edge, int nSize, int nMargin) {
    // The size may give way by up to a seventh. A frame 975 wide may differ by 139, so a right
    // edge of 2130 against a margin at 2050 is pulled in and the frame becomes 895 wide.
    const int gap = nMargin - edge;
    if (gap != 0 && std::abs(gap) <= nSize / 7) edge = nMargin;
  };
  // Each round tests one position and moves the frame if it is blocked. The count bounds the
  // search, and after the last round the position reached is taken as it is.
  for (int nTry = 0; nTry <= 500; ++nTry) {
    BOOL bBlocked = FALSE;
    if (bAutoPlace && !bOverflow) {
      CRect blocking = c;
      POSITION pos = doc->m_Reserves.GetHeadPosition();
      // FindIntersectingReserve answers FALSE when something is in the way, and blocking then
      // holds the obstacle's rectangle, from which the next position is worked out.
      bBlocked = !FindIntersectingReserve(blocking, pos) || OverlapsMasterPage(c, &blocking);
      if (bBlocked) {
        const int T = doc->m_nTotalHeight;
        int w = c.Width();
        // The first choice is the place just right of the obstacle. If the right margin is still
        // passed after fitting, the frame goes to the left margin below it.
        c.left = blocking.right + m;
        c.right = c.left + w;
        fitToMargin(c.right, w, P - m);
        if (c.right > P - m) {
          w = c.Width();
          const int h = c.Height();
          c = CRect(m, blocking.bottom + m, m + w, blocking.bottom + m + h);
          fitToMargin(c.bottom, h, T - m);
          if (c.bottom > T - m) {
            const int hh = c.Height();
            // Below the last page, a new page is appended only when the starting page is in use.
            // Otherwise bOverflow ends the search for free space, and later rounds accept
            // overlaps.
            if (doc->IsPageUsed(startPage)) {
              doc->InsertPage(-1);
              G = doc->m_nPageHeight;
            } else {
              bOverflow = TRUE;
            }
            // The top of the last page plus a margin: with 3 pages and G = 2970, 2 * 2970 + 50 =
            // 5990.
            const int top = (doc->m_nPageCount - 1) * G + m;
            c = CRect(m, top, m + w, top + hh);
          }
        }
      }
    } else {
      for (POSITION pos = doc->m_Reserves.GetHeadPosition(); pos;) {
        const CReserve* r = doc->m_Reserves.GetNext(pos);
        if (std::abs(r->m_rect.left - scroll.x - c.left) <= 5 && std::abs(r->m_rect.top - scroll.y - c.top) <= 5) {
          c.OffsetRect(20, 20);
          // Past the right edge the frame returns to the left margin. Past the total height it
          // goes up by 30, which after the step of 20 leaves it 10 higher than before.
          if (c.right > P) c.OffsetRect(m - c.left, 0);
          if (c.bottom > doc->m_nTotalHeight) c.OffsetRect(0, -30);
          if (IsMagneticGridOn()) c = CRect(SnapToGrid(c.TopLeft(), 1, 1), SnapToGrid(c.BottomRight(), 1, 1));
          bBlocked = TRUE;
          break;
        }
      }
    }
    // Only a frame shorter than a page can be kept from crossing a page break; a taller one would
    // be pushed on without end. Screen mode ignores page breaks.
    if (!bScreen && G > 0 && c.Height() < G) {
      const int page = c.top / G;
      // The bottom edge is exclusive, hence the - 1: with G = 2970, a frame ending at 2970 is
      // still on the first page, as 2969 / 2970 is 0.
      const BOOL bStraddles = (c.bottom - 1) / G != page;
      if (bStraddles || c.top >= doc->m_nTotalHeight) {
        int next = page + 1;
        if (next >= doc->m_nPageCount) {
          doc->InsertPage(-1);
          G = doc->m_nPageHeight;
        }
        // The page count is tested again because InsertPage may not have added a page; the frame
        // then goes to the last page and free space is no longer sought.
        if (next >= doc->m_nPageCount) {
          next = doc->m_nPageCount - 1;
          bOverflow = TRUE;
        }
        c.OffsetRect(0, next * G - c.top);
        // The new place has not been tested against other frames, so another round follows.
        bBlocked = TRUE;
      }
    }
    if (!bBlocked || nTry == 500) break;
  }
  // Applied after the search, so the final rectangle can differ from the one tested for overlaps.
  AdjustNewFrameRect(c);
  pReserve->SetRect(c);
  if (m_hWnd) {
    CRect client;
    GetClientRect(&client);
    const CRect visible = ClientToPageRect(client);
    CPoint to = scroll;
    if (c.left < visible.left)
      to.x = c.left - m;
    else if (c.right > visible.right)
      to.x += c.right + m - visible.right;
    if (c.top < visible.top)
      to.y = c.top - m;
    else if (c.bottom > visible.bottom)
      to.y += c.bottom + m - visible.bottom;
    // The page scrolls only when part of the frame is out of view, and never to a negative
    // position.
    if (to != scroll) SmoothScrollTo(std::max<int>(to.x, 0), std::max<int>(to.y, 0));
  }
  // Taken from the final top and counted from 1: a top of 5990 with G = 2970 gives page 3. Without
  // a page height it is page 1.
  pReserve->m_nPage = G > 0 ? std::max(1, static_cast<int>(c.top) / G + 1) : 1;
}

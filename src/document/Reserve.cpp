/*
 * Implements the base frame that sits on a document's pages: its geometry, archive record,
 * selection marks, context menu and the list that holds it. User changes pass through MoveBy or
 * MoveHandleTo, which limit and snap the wanted rectangle and hand it to MoveTo; that one repaints
 * the old and new places and marks the document modified. SetRect is the common end of these paths
 * and keeps the exact rectangle and both borders in step with m_rect. Reading runs in two stages:
 * CReserve::Serialize restores a frame's own fields, then CResList::CompleteLoad ties the frames
 * to the document and computes them once the whole list is in memory.
 */
#include "Reserve.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#include "Archive.h"
#include "DC.h"
#include "DocWindows.h"
#include "DocumentServices.h"
#include "KXMenu.h"
#include "KXToolBar.h"
#include "ModelArchive.h"
#include "Registry.h"
#include "Utilities.h"
#include "WinApp.h"
#include "Wnd.h"
#include "Exceptions.h"
#include "DocumentOwned.h"
#include "KXDocument.h"
#include "MessageBoxes.h"
#include "ProxyBarGraph.h"
#include "SpyLog.h"
#include "Resources.h"
#include "resource.h"

// The versionable flag lets the archive hand records of older schemas to Serialize, which branches
// on their number; without it a schema other than the current one would be refused before
// Serialize runs.
IMPLEMENT_SERIAL(CReserve, CObject, CReserve::kSchema | VERSIONABLE_SCHEMA)
IMPLEMENT_SERIAL(CResList, CObList, 1)

namespace {
// Pixels per inch assumed by the grid, whatever the real screen. Times 0.3937 inch per centimetre
// it gives about 37.8 pixels per centimetre.
constexpr double kScreenDpi = 96.0;
constexpr UINT kIdcMove = 713;

int Saturated(long long v) { return SaturatedCoordinate(v); }

// A 0/1 flag of the archive; anything else is a damaged or foreign record.
BOOL ReadFlag(CArchive& ar) {
  // Flags take a full 32-bit LONG in the record, matching the casts on the storing side.
  LONG v = 0;
  ar >> v;
  if (v != 0 && v != 1) AfxThrowArchiveException(CArchiveException::badSchema);
  return static_cast<BOOL>(v);
}

// Both limits are inclusive and the four edges are tested separately, so an inverted rectangle can
// pass.
bool InBounds(const CRect& r) {
  for (LONG v : {r.left, r.top, r.right, r.bottom})
    if (v < -kMaxDocumentCoordinate || v > kMaxDocumentCoordinate) return false;
  return true;
}

// Sends the point through the rectangle conversion as an empty rectangle and takes its corner
// back.
CPoint PageToClient(CView* pView, CPoint p) {
  return DocWindows().PageToClientRect(pView, CRect(p, p)).TopLeft();
}
}  // namespace

// The grid step in fractional pixels: 2 points per centimetre give 96 / 2 * 0.3937 = 18.8976. A
// setting below 1 counts as 2, which also keeps zero out of the division.
double GetGridStep() {
  int points = GetPreferences().m_MagneticGridPrefs.m_nPointsPerCm;
  if (points < 1) points = 2;
  return kScreenDpi / points * 0.3937;
}

// The same step rounded to whole pixels, 19 for 2 points per centimetre. Positions must not be
// built by adding it up: ten steps would give 190 where SnapPointToGrid, working from the
// fractional step, gives 189.
int GetGridStepPixels() {
  int points = GetPreferences().m_MagneticGridPrefs.m_nPointsPerCm;
  if (points < 1) points = 2;
  return RoundToLong(kScreenDpi * 0.3937 / points);
}

BOOL IsMagneticGridOn() { return GetPreferences().m_MagneticGridPrefs.m_bActivateGrid; }

// Rounds to the nearest grid node, then shifts by the given number of nodes. With a step of
// 18.8976, x = 50 is nearest to node 3 and becomes 57; with nStepsX = -1 it becomes 38. The node
// number is rounded before the multiplication, so rounding errors do not pile up across the page.
CPoint SnapPointToGrid(CPoint point, int nStepsX, int nStepsY, int nPageHeight) {
  const double s = GetGridStep();
  auto snap = [s](double v, int steps) {
    return SaturatedCoordinate(static_cast<double>(RoundToLong(s * (RoundToLong(v / s) + steps))));
  };
  const int x = snap(point.x, nStepsX);
  // Without a page height the vertical grid is one continuous grid counted from 0.
  if (nPageHeight <= 0) return CPoint(x, snap(point.y, nStepsY));
  // The grid restarts at every page top.
  long long page = point.y / nPageHeight;
  // Integer division rounds towards zero, so a point above the first page needs one page less. For
  // y = -10 and a height of 1000, page becomes -1 and top -1000, which leaves an offset of 990
  // inside that page.
  if (point.y < 0 && point.y % nPageHeight) --page;
  const long long top = page * nPageHeight;
  return CPoint(x, Saturated(top + snap(double(point.y - top), nStepsY)));
}

CReserve::CReserve() { m_pMenu = std::make_unique<CKXMenu>(); }

// The four zero limits make SnapRect use the rectangle's own edges as limits. The page number
// comes from the snapped top, so it must follow SetRect: a top of 2300 on pages 1000 high gives
// page 3.
CReserve::CReserve(CView* pView, const CRect& rect, int nBankPosition) : CReserve() {
  m_pView = pView;
  m_pDocument = pView ? dynamic_cast<CKXDocument*>(pView->GetDocument()) : nullptr;
  m_nBankPosition = nBankPosition;
  CRect r = rect;
  r.NormalizeRect();
  SnapRect(&r, 0, 0, 0, 0);
  SetRect(r);
  const int pageHeight = m_pDocument ? m_pDocument->m_nPageHeight : 0;
  m_nPage = pageHeight > 0 ? std::max(m_rect.top / pageHeight + 1, 1) : 1;
  // The ratio of an empty rectangle would be NaN, which a keep-aspect resize puts into coordinates.
  RecomputeAspectRatio();
}

// The copy gets a menu of its own from the default constructor, as m_pMenu has a single owner. It
// takes id 0 so that two frames do not share an id, an empty reference rectangle, and a place
// beside the original.
CReserve::CReserve(const CReserve& o) : CReserve() {
  m_bInteractive = o.m_bInteractive;
  m_bTakesDblClk = o.m_bTakesDblClk;
  m_pDocument = o.m_pDocument;
  m_pView = o.m_pView;
  m_nGrabbedHandle = o.m_nGrabbedHandle;
  m_bPrintable = o.m_bPrintable;
  m_nPage = o.m_nPage;
  m_bFixed = o.m_bFixed;
  m_bActivatable = o.m_bActivatable;
  m_bActive = o.m_bActive;
  m_nClassFlag = o.m_nClassFlag;
  m_bNormalisable = o.m_bNormalisable;
  m_bZScale = o.m_bZScale;
  m_bAutoPlacement = o.m_bAutoPlacement;
  m_nCreatingCommand = o.m_nCreatingCommand;
  m_nSettingsSectionId = o.m_nSettingsSectionId;
  m_nToolbarId = o.m_nToolbarId;
  m_OverlapPrefs.CopyFrom(o.m_OverlapPrefs);
  m_nBankPosition = o.m_nBankPosition;
  m_bKeepAspect = o.m_bKeepAspect;
  m_bHeightLocked = o.m_bHeightLocked;
  m_dAspectRatio = o.m_dAspectRatio;
  m_nRedrawState = 1;
  m_nReserveId = 0;
  m_rectReference.SetRectEmpty();
  SetRect(o.PlacementOfCopy());
}

// Shifts the copy by (10, 10) so it does not hide the original, or folds it back to x = 25 when
// too little page is left to the right. With a page width of 800 and a frame 200 wide, quarter is
// 50: a left edge of 700 moves to 710, while one of 760 goes to 25.
CRect CReserve::PlacementOfCopy() const {
  CRect r = m_rect;
  // A document whose page is not laid out yet has no width to fold back from.
  const int pageWidth =
      m_pDocument && m_pDocument->m_nPageWidth > 0 ? m_pDocument->m_nPageWidth : kMaxDocumentCoordinate;
  const int quarter = std::clamp(r.Width() / 4, 25, 150);
  // Widened to 64 bits because the difference of two extreme coordinates may not fit in an int.
  if (static_cast<long long>(pageWidth) - r.left < quarter)
    r.OffsetRect(25 - r.left, 10);
  else
    r.OffsetRect(10, 10);
  return r;
}

CReserve::~CReserve() = default;

// The caller owns the copy. A derived frame that did not override this would be copied as a plain
// CReserve.
CReserve* CReserve::Clone() const { return new CReserve(*this); }

// Storing writes the newest layout; reading accepts schemas 1 to kSchema and picks the optional
// parts by number. The order of the fields is the format, so an addition needs a new schema number
// and a matching condition on the reading side.
void CReserve::Serialize(CArchive& ar) {
  auto* doc = dynamic_cast<CKXDocument*>(ar.m_pDocument);
  if (ar.IsStoring()) {
    // The archive's document comes first; the frame's own serves an archive that has none.
    if (!doc) doc = m_pDocument;
    ar << m_rect << m_rectOuter << m_rectInner;
    ar << static_cast<LONG>(m_nGrabbedHandle) << static_cast<LONG>(m_nPage);
    ar << static_cast<LONG>(m_bPrintable != 0) << static_cast<LONG>(m_bFixed != 0)
       << static_cast<LONG>(m_bActivatable != 0) << static_cast<LONG>(m_bAutoPlacement != 0);
    ar << static_cast<LONG>(m_nCreatingCommand);
    ar << static_cast<LONG>(m_bInteractive != 0) << static_cast<LONG>(m_bTakesDblClk != 0);
    ar << static_cast<LONG>(m_nReserveId);
    ar.WriteObject(&m_OverlapPrefs);
    // The bank link is kept in memory as a position but stored as the item's id, since positions
    // depend on what else the bank holds. A position that finds no item is stored as no link.
    LONG bankId = 0;
    if (m_nBankPosition >= 0 && doc) {
      POSITION pos = doc->m_Bank.FindIndex(m_nBankPosition);
      if (pos) bankId = doc->m_Bank.GetAt(pos)->m_nId;
    }
    // Presence flag first, then the id if there is one; the reader relies on this pair.
    ar << static_cast<LONG>(bankId != 0);
    if (bankId != 0) ar << bankId;
    ar << static_cast<LONG>(m_bKeepAspect != 0);
    // Must stay the same length as the SkipBytes call of the reading side, or what follows the
    // frame in the archive is read from the wrong place.
    model_archive::WriteZeros(ar, 64);
    return;
  }

  // Documents before format version 2 are read as schema 1 without asking the archive for a
  // schema. From version 2 on, an archive that reports none (-1) is taken to hold the current
  // layout.
  UINT nSchema = 1;
  if (GetArchiveDocumentVersion(ar) >= 2) {
    nSchema = ar.GetObjectSchema();
    if (nSchema == static_cast<UINT>(-1)) nSchema = kSchema;
  }
  if (nSchema < 1 || nSchema > kSchema) AfxThrowArchiveException(CArchiveException::badSchema);
  SpyLogPrintf(u"INFOS: Loading reserve \"%s\".\n", CString(GetRuntimeClass()->m_lpszClassName).GetString());
  if (doc) {
    m_pDocument = doc;
    if (!m_pView) m_pView = DocWindows().GetActivePageView(doc);
  }
  // Up to schema 3 the overlap preferences lead the record as plain fields; later they follow the
  // id as an object of their own.
  if (nSchema <= 3) m_OverlapPrefs.Serialize(ar);
  CRect rect, outer, inner;
  ar >> rect >> outer >> inner;  // the borders follow the frame: the stored ones are not used
  // The values go into locals and reach the members after the last read, so a record that throws
  // halfway leaves the rectangle, page, flags and id untouched. The document, the view and the
  // overlap preferences are set earlier.
  LONG handle = 0, page = 0, command = 0;
  ar >> handle >> page;
  const BOOL bPrintable = ReadFlag(ar);
  const BOOL bFixed = ReadFlag(ar);
  const BOOL bActivatable = ReadFlag(ar);
  const BOOL bAutoPlacement = ReadFlag(ar);
  ar >> command;
  if (nSchema > 1) {
    // Kept by the class itself; read for their check only.
    ReadFlag(ar);
    ReadFlag(ar);
  }
  // Schemas 1 and 2 store no id: the frame keeps the one it was constructed with.
  LONG id = m_nReserveId;
  if (nSchema > 2) id = ar.ReadInRange<LONG>(0, kMaxFrameId);
  // Checked before any arithmetic: the border, rescales and merges compute from these.
  // (0 is a frame without an id yet, numbered when the document is read)
  if (id < 0 || id > kMaxFrameId || !InBounds(rect)) AfxThrowArchiveException(CArchiveException::badIndex);
  if (nSchema > 3) {
    // The archive creates a new object; its values are copied and the temporary is freed, also
    // when a later line throws. A null reference leaves the current preferences in place.
    std::unique_ptr<CObject> prefs(ar.ReadObject(RUNTIME_CLASS(COverlapPrefs)));
    if (auto* p = dynamic_cast<COverlapPrefs*>(prefs.get())) m_OverlapPrefs.CopyFrom(*p);
  }
  int bankPosition = -1;
  if (nSchema >= 10) {
    // The id must be read even without a document, to keep the archive in step; the link then
    // stays at -1.
    LONG hasNode = 0;
    ar >> hasNode;
    if (hasNode != 0) {
      LONG bankId = 0;
      ar >> bankId;
      if (doc) {
        // With a merge offset of 10, stored id 3 becomes 12. The sum is made in 64 bits and
        // saturated because the stored id is unchecked.
        if (doc->m_nOpenMode == OPEN_MERGE) {
          // A mini-macro's item 1 is the document's current studiable; its others follow the items
          // the macro added.
          bankId = bankId == 1 ? doc->GetCurrentBankItemId()
                               : Saturated(static_cast<long long>(bankId) + doc->m_nMergeOffset - 1);
        }
        // Turns the id back into a position by walking the bank from its head. If no item has this
        // id, bankPosition stays -1 and the frame is loaded without a link.
        int index = 0;
        for (POSITION pos = doc->m_Bank.GetHeadPosition(); pos; ++index)
          if (doc->m_Bank.GetNext(pos)->m_nId == bankId) {
            bankPosition = index;
            break;
          }
      }
    }
  }
  BOOL bKeepAspect = FALSE;
  if (nSchema > 10) bKeepAspect = ReadFlag(ar);
  if (nSchema > 3) model_archive::SkipBytes(ar, 64, CArchiveException::endOfFile);

  // Rebuilds the borders and the exact rectangle from the frame's rectangle, whatever the record
  // held for them.
  SetRect(rect);
  m_rectReference = rect;
  // SnapRect and MoveHandleTo choose edges by this number, so anything outside 0..8 falls back to
  // 0, no handle.
  m_nGrabbedHandle = handle >= 0 && handle <= 8 ? handle : 0;
  m_nPage = std::max<LONG>(page, 1);
  m_bPrintable = bPrintable;
  m_bFixed = bFixed;
  m_bActivatable = bActivatable;
  m_bAutoPlacement = bAutoPlacement;
  m_nCreatingCommand = static_cast<UINT>(command);
  m_nReserveId = id;
  // Merged frames take new numbers from the document's counter, since their stored ids may already
  // be used there. The cap keeps the id within the range accepted when the document is read again.
  if (doc && doc->m_nOpenMode == OPEN_MERGE) m_nReserveId = std::min(doc->m_nNextReserveId++, kMaxFrameId);
  m_nBankPosition = bankPosition;
  m_bKeepAspect = bKeepAspect;
  // The ratio is not stored; it follows from the rectangle, so this must come after SetRect.
  if (m_bKeepAspect) RecomputeAspectRatio();
}

// NaN is caught first: clamping would let it through, and converting it to an integer is
// undefined.
int SaturatedCoordinate(double v) {
  if (std::isnan(v)) return 0;
  return SaturatedLong(std::clamp(v, double(-kMaxDocumentCoordinate), double(kMaxDocumentCoordinate)));
}

// Callers widen to 64 bits before they add or subtract, so the sum itself cannot overflow before
// it is clamped here.
int SaturatedCoordinate(long long v) {
  return static_cast<int>(std::clamp<long long>(v, -kMaxDocumentCoordinate, kMaxDocumentCoordinate));
}

// Keeps the four rectangles consistent, so m_rect should be changed through here. A frame (10, 10,
// 110, 60) gets the outer border (7, 7, 113, 63) and the inner one (13, 13, 107, 57). A frame
// under 6 pixels wide or high gets an inverted inner border, which Intersects normalizes. No view
// is told of the change.
void CReserve::SetRect(const CRect& rect) {
  m_rect = rect;
  m_rectPrecise = TRectD{double(rect.left), double(rect.top), double(rect.right), double(rect.bottom)};
  // Saturates at the int range, as this method accepts rectangles beyond the document limits.
  auto moved = [](LONG v, int d) {
    return static_cast<LONG>(std::clamp<long long>(static_cast<long long>(v) + d, INT_MIN, INT_MAX));
  };
  m_rectOuter = CRect(moved(rect.left, -3), moved(rect.top, -3), moved(rect.right, 3), moved(rect.bottom, 3));
  m_rectInner = CRect(moved(rect.left, 3), moved(rect.top, 3), moved(rect.right, -3), moved(rect.bottom, -3));
}

// For a size dictated by the content, not by the user. The document gets the old rectangle to
// compare with, and is not called when nothing changed.
void CReserve::ResizeToContent(const CRect& rect) {
  const CRect before = m_rect;
  SetRect(rect);
  if (m_pDocument && m_rect != before) m_pDocument->KeepFramesOnPages(this, before);
}

// Rounds to whole pixels for display but keeps the fractions, so repeated scaling need not lose
// precision. Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
void CReserve::SetRectPrecise(const TRectD& rect) {
  // Copied before SetRect, which overwrites m_rectPrecise: the argument may be a reference to that
  // very member.
  const TRectD keep = rect;
  auto round = [](double x) { return SaturatedCoordinate(x >= 0 ? x + 0.5000000001 : x - 0.5 - 1e-9); };
  SetRect(CRect(round(rect.left), round(rect.top), round(rect.right), round(rect.bottom)));
  // Has to follow SetRect, which has just stored the rounded values here.
  m_rectPrecise = keep;
}

// ---- geometry ----

BOOL CReserve::Intersects(const RECT* pRect, CView*, BOOL* pTouchesInner) const {
  // Cleared before the early returns so the caller has a defined answer on each path. The result
  // itself tells whether the outer border is touched.
  if (pTouchesInner) *pTouchesInner = FALSE;
  if (!pRect) return FALSE;
  CRect r(*pRect), outer(m_rectOuter), inner(m_rectInner), out;
  r.NormalizeRect();
  outer.NormalizeRect();
  inner.NormalizeRect();
  if (!out.IntersectRect(&r, &outer)) return FALSE;
  if (pTouchesInner) *pTouchesInner = out.IntersectRect(&r, &inner);
  return TRUE;
}

// True on the border band, not in the middle: the one-pixel square must touch the outer border and
// miss the inner one. For a frame (10, 10, 110, 60), the point (11, 30) is accepted and (50, 30)
// is not.
BOOL CReserve::ContainsPoint(POINT point, CView* pView) const {
  const CRect one(point.x, point.y, point.x + 1, point.y + 1);
  BOOL bInner = FALSE;
  return Intersects(&one, pView, &bInner) && !bInner;
}

// Handles run clockwise from the top left corner: odd numbers are corners, even ones edge middles.
// Any other number gives the top left corner. The other methods here rely on this numbering.
POINT* CReserve::GetHandlePoint(POINT* pOut, int nHandle) const {
  const CRect& r = m_rect;
  // Adding half the difference avoids the overflow that left + right could cause.
  const LONG midX = r.left + (r.right - r.left) / 2, midY = r.top + (r.bottom - r.top) / 2;
  CPoint p(r.left, r.top);
  switch (nHandle) {
    case 2: p = CPoint(midX, r.top); break;
    case 3: p = CPoint(r.right, r.top); break;
    case 4: p = CPoint(r.right, midY); break;
    case 5: p = CPoint(r.right, r.bottom); break;
    case 6: p = CPoint(midX, r.bottom); break;
    case 7: p = CPoint(r.left, r.bottom); break;
    case 8: p = CPoint(r.left, midY); break;
    default: break;
  }
  if (pOut) *pOut = p;
  return pOut;
}

// Opposite handles share a cursor; the default shape serves the corners 1 and 5.
HCURSOR CReserve::GetHandleCursor(int nHandle) const {
  LPCTSTR id = IDC_SIZENWSE;
  switch (nHandle) {
    case 2: case 6: id = IDC_SIZENS; break;
    case 3: case 7: id = IDC_SIZENESW; break;
    case 4: case 8: id = IDC_SIZEWE; break;
    default: break;
  }
  return LoadCursor(nullptr, id);
}

// The meaning of the result depends on bSelected: without selection 1 means inside the frame, with
// it the number is the handle hit; 0 is a miss in both cases. Where the squares of a small frame
// overlap, the lowest handle number wins.
int CReserve::HitTest(POINT point, CView* pView, BOOL bSelected) {
  if (!bSelected) return m_rect.PtInRect(point) ? 1 : 0;
  IDocumentWindows& w = DocWindows();
  const int count = GetHandleCount();
  for (int h = 1; h <= count; ++h) {
    POINT hp{};
    GetHandlePoint(&hp, h);
    // Squares of a constant screen size, whatever the zoom.
    const CPoint c = PageToClient(pView, hp);
    const CRect square = w.ClientToPageRect(pView, CRect(c.x - 3, c.y - 3, c.x + 3, c.y + 3));
    if (square.PtInRect(point)) return h;
  }
  return 0;
}

// The layout is at least as large as the pages, even when the document's extent is smaller.
// Without a document or a page height the limits are the largest coordinate, so that clamping
// still works.
void CReserve::GetLimits(int& nPageWidth, int& nTotalHeight, CSize& layout) const {
  if (m_pDocument && m_pDocument->m_nPageHeight > 0) {
    nPageWidth = m_pDocument->m_nPageWidth;
    nTotalHeight = m_pDocument->m_nTotalHeight;
    layout = CSize(std::max<LONG>(m_pDocument->m_sizeExtent.cx, nPageWidth),
                   std::max<LONG>(m_pDocument->m_sizeExtent.cy, nTotalHeight));
    return;
  }
  nPageWidth = nTotalHeight = kMaxDocumentCoordinate;
  layout = CSize(kMaxDocumentCoordinate, kMaxDocumentCoordinate);
}

// A node outside lo..hi is replaced by its neighbour on the inner side: with a step of 18.8976 and
// lo = 8, v = 5 snaps to 0 and then moves on to 19. It is a single step, so a range narrower than
// the grid can still be missed. With the grid off, v comes back unchanged, not clamped.
int CReserve::SnapCoordinate(int v, int lo, int hi, bool bVertical) const {
  if (!IsMagneticGridOn() || !IsSnappable()) return v;
  const int pageHeight = m_pDocument ? m_pDocument->m_nPageHeight : 0;
  auto snap = [&](int x, int steps) {
    return bVertical ? SnapPointToGrid(CPoint(0, x), 0, steps, pageHeight).y
                     : SnapPointToGrid(CPoint(x, 0), steps, 0, pageHeight).x;
  };
  v = snap(v, 0);
  if (v < lo) v = snap(v, 1);
  if (v > hi) v = snap(v, -1);
  return v;
}

// Snaps the edges that belong to m_nGrabbedHandle, or moves the whole rectangle when that is 0. A
// caller resizing by another handle has to set the member first, as MoveHandleTo does.
void CReserve::SnapRect(RECT* pRect, int nLeft, int nTop, int nRight, int nBottom) {
  if (!pRect) return;
  CRect r(*pRect);
  // Four zeros mean that the rectangle limits itself. A left edge of 25 would snap back to 19,
  // which lies outside, and therefore goes on to 38.
  if (nLeft == 0 && nTop == 0 && nRight == 0 && nBottom == 0) {
    nLeft = r.left;
    nTop = r.top;
    nRight = r.right;
    nBottom = r.bottom;
  }
  int pageWidth = 0, totalHeight = 0;
  CSize layout;
  GetLimits(pageWidth, totalHeight, layout);
  auto left = [&] { r.left = SnapCoordinate(r.left, nLeft, nRight, false); };
  auto right = [&] { r.right = SnapCoordinate(r.right, nLeft, nRight, false); };
  auto top = [&] { r.top = SnapCoordinate(r.top, nTop, nBottom, true); };
  auto bottom = [&] { r.bottom = SnapCoordinate(r.bottom, nTop, nBottom, true); };
  switch (m_nGrabbedHandle) {
    // A move keeps the size: the top and left edges are snapped and the rectangle is shifted by
    // the difference. If that lands within 8 pixels of the layout's end, the edge is snapped again
    // with that margin as its upper limit.
    case 0: {
      const CRect was = r;
      int t = SnapCoordinate(was.top, nTop, nBottom, true);
      if (static_cast<long long>(t) + 8 >= layout.cy) t = SnapCoordinate(was.top, nTop, layout.cy - 8, true);
      int l = SnapCoordinate(was.left, nLeft, nRight, false);
      if (static_cast<long long>(l) + 8 >= layout.cx) l = SnapCoordinate(was.left, nLeft, layout.cx - 8, false);
      r.OffsetRect(l - was.left, t - was.top);
      break;
    }
    case 1: top(); left(); break;
    case 2: top(); break;
    case 3: top(); right(); break;
    case 4: right(); break;
    case 5: right(); bottom(); break;
    case 6: bottom(); break;
    case 7: left(); bottom(); break;
    case 8: left(); break;
    default: break;
  }
  if (r != CRect(*pRect)) *pRect = r;
}

// Grows to the right and downwards, leaving the top left corner in place. It goes straight to
// SetRect, so a caller told TRUE has to see to the redraw.
BOOL CReserve::EnforceMinimumSize() {
  CRect r = m_rect;
  if (r.Width() < GetMinWidth()) r.right = Saturated(static_cast<long long>(r.left) + GetMinWidth());
  if (r.Height() < GetMinHeight()) r.bottom = Saturated(static_cast<long long>(r.top) + GetMinHeight());
  if (r == m_rect) return FALSE;
  SetRect(r);
  return TRUE;
}

// Width over height: 200 x 100 gives 2. An empty side gives 1, since MoveHandleTo divides by this
// value.
void CReserve::RecomputeAspectRatio() {
  const int w = m_rect.Width(), h = m_rect.Height();
  m_dAspectRatio = (w == 0 || h == 0) ? 1.0 : double(w) / double(h);
}

// Moves the frame but leaves a strip of it within reach: 8 pixels past the left and top page
// edges, 16 before the right and bottom ones. A right edge that would end at -20 is pushed 28
// pixels back.
void CReserve::MoveBy(const POINT* pOffset) {
  if (!pOffset) return;
  int pageWidth = 0, totalHeight = 0;
  CSize layout;
  GetLimits(pageWidth, totalHeight, layout);
  CRect r = m_rect;
  // The new left and top are saturated first and the offset is taken from them, so a huge pOffset
  // does not overflow and the size is kept.
  r.OffsetRect(Saturated(static_cast<long long>(r.left) + pOffset->x) - r.left,
               Saturated(static_cast<long long>(r.top) + pOffset->y) - r.top);
  if (r.right < 8) r.OffsetRect(8 - r.right, 0);
  if (r.bottom < 8) r.OffsetRect(0, 8 - r.bottom);
  if (r.left > pageWidth - 16) r.OffsetRect(pageWidth - 16 - r.left, 0);
  if (r.top > totalHeight - 16) r.OffsetRect(0, totalHeight - 16 - r.top);
  const int pageHeight = m_pDocument ? m_pDocument->m_nPageHeight : 0;
  // Set before MoveTo so that the views repaint a frame that already knows its page. The lower
  // limit of 1 covers a top above the first page.
  if (pageHeight > 0) m_nPage = std::max(r.top / pageHeight + 1, 1);
  MoveTo(&r, m_pView);
}

// An unchanged rectangle neither repaints nor marks the document modified.
void CReserve::MoveTo(const RECT* pRect, CView* pView) {
  if (!pRect || CRect(*pRect) == m_rect) return;
  IDocumentWindows& w = DocWindows();
  if (pView) {
    // Invalidated twice: once at the old place, to erase it, and once at the new one. The SetRect
    // between the two must stay there. The branch without a view does the same in all views
    // through the document.
    w.InvalidateReserve(pView, this);
    SetRect(CRect(*pRect));
    w.InvalidateReserve(pView, this);
  } else {
    if (m_pDocument) m_pDocument->UpdateViewsAndBars(nullptr, HINT_RESERVE, this);
    SetRect(CRect(*pRect));
    if (m_pDocument) m_pDocument->UpdateViewsAndBars(nullptr, HINT_RESERVE, this);
  }
  if (m_pDocument) m_pDocument->SetModifiedFlag(TRUE);
}

// Works in stages: fits the pointer to the ratio, moves the dragged edges down to the minimum
// size, applies the layout limits, snaps, restores the ratio and the minimum that snapping may
// have broken, then lets MoveTo do the change. The edges opposite the handle stay fixed in the
// drag itself.
void CReserve::MoveHandleTo(int nHandle, int x, int y, CView* pView) {
  // 64-bit edges, so the sums and differences below cannot overflow before they are saturated.
  long long L = m_rect.left, T = m_rect.top, R = m_rect.right, B = m_rect.bottom;
  int minW = GetMinWidth(), minH = GetMinHeight();
  const double k = m_dAspectRatio > 0 && std::isfinite(m_dAspectRatio) ? m_dAspectRatio : 1.0;
  const bool corner = nHandle == 1 || nHandle == 3 || nHandle == 5 || nHandle == 7;
  const bool edge = nHandle == 2 || nHandle == 4 || nHandle == 6 || nHandle == 8;
  // With a locked height, a corner of a keep-aspect frame cannot move at all, as its width would
  // change the height. Otherwise the pointer's y is replaced by the handle's own, which leaves the
  // horizontal movement.
  if (m_bHeightLocked) {
    if (m_bKeepAspect && corner) return;
    POINT hp{};
    GetHandlePoint(&hp, nHandle);
    y = hp.y;
  }
  double px = x, py = y;
  if (m_bKeepAspect) {
    // Raises one minimum so that the pair fits the ratio. With minima of 20 x 20 and k = 2 the
    // width minimum becomes 40; with k = 0.5 the height minimum does.
    if (double(minW) / minH < k)
      minW = std::max(minW, SaturatedLong(minH * k));
    else
      minH = std::max(minH, SaturatedLong(minW / k));
    if (corner) {
      double w = 0, h = 0;
      switch (nHandle) {
        case 1: w = R - px; h = B - py; break;
        case 3: w = px - L; h = B - py; break;
        case 5: w = px - L; h = py - T; break;
        default: w = R - px; h = py - T; break;
      }
      // Extends the side that is too short for the ratio. With k = 2, handle 5 and the fixed
      // corner at (0, 0), pointer (100, 80) becomes (160, 80) and pointer (200, 50) becomes (200,
      // 100). A zero height takes the second branch and is not divided by.
      if (h != 0 && w / h < k) {
        px = (nHandle == 1 || nHandle == 7) ? std::trunc(R - h * k) : std::trunc(L + h * k);
      } else {
        py = (nHandle == 1 || nHandle == 3) ? std::trunc(B - w / k) : std::trunc(T + w / k);
      }
    }
  }
  const long long X = SaturatedCoordinate(px), Y = SaturatedCoordinate(py);
  const bool moveLeft = nHandle == 1 || nHandle == 7 || nHandle == 8;
  const bool moveRight = nHandle == 3 || nHandle == 4 || nHandle == 5;
  const bool moveTop = nHandle == 1 || nHandle == 2 || nHandle == 3;
  const bool moveBottom = nHandle == 5 || nHandle == 6 || nHandle == 7;
  // A dragged edge stops at the minimum distance from the opposite one, so pulling it across does
  // not turn the frame inside out.
  if (moveLeft) L = std::min(X, R - minW);
  if (moveRight) R = std::max(X, L + minW);
  if (moveTop) T = std::min(Y, B - minH);
  if (moveBottom) B = std::max(Y, T + minH);
  int pageWidth = 0, totalHeight = 0;
  CSize layout;
  GetLimits(pageWidth, totalHeight, layout);
  R = std::max<long long>(R, 8);
  B = std::max<long long>(B, 8);
  L = std::min<long long>(L, layout.cx - 16);
  T = std::min<long long>(T, layout.cy - 16);
  CRect r(Saturated(L), Saturated(T), Saturated(R), Saturated(B));
  const CRect P = r;
  const int keepHandle = m_nGrabbedHandle;
  // SnapRect selects the edges by this member, so the dragged handle is lent to it for the call
  // and the former value put back.
  m_nGrabbedHandle = nHandle;
  SnapRect(&r, 8, 8, layout.cx - 8, layout.cy - 8);
  m_nGrabbedHandle = keepHandle;
  L = r.left, T = r.top, R = r.right, B = r.bottom;
  // Width and height snapped separately, which breaks the ratio; the one nearer to the size before
  // snapping is kept and the other computed from it. With k = 2 and 200 x 100 snapped to 208 x 94,
  // the width is off by 8 and the height, as a width of 188, by 12: the width stays and the height
  // is rounded from (208 - 1) / 2.
  if (m_bKeepAspect && corner) {
    const long long snapChange = std::llabs((R - L) - P.Width());
    const long long ratioGap = std::llabs(SaturatedLongLong((B - T) * k) - P.Width());
    if (snapChange < ratioGap) {
      const long long h = RoundToLong((R - L - 1) / k);
      if (nHandle == 5 || nHandle == 7) B = T + h; else T = B - h;
    } else {
      const long long w = RoundToLong((B - T - 1) * k);
      if (nHandle == 3 || nHandle == 5) R = L + w; else L = R - w;
    }
  }
  // Checked a second time because snapping and the ratio step can both shrink the frame. The
  // dragged side gives way again, not the fixed one.
  if (B - T < minH) {
    if (nHandle == 1 || nHandle == 2 || nHandle == 3) T = B - minH;
    else if (nHandle == 5 || nHandle == 6 || nHandle == 7) B = T + minH;
  }
  if (R - L < minW) {
    if (nHandle == 1 || nHandle == 7 || nHandle == 8) L = R - minW;
    else if (nHandle == 3 || nHandle == 4 || nHandle == 5) R = L + minW;
  }
  r = CRect(Saturated(L), Saturated(T), Saturated(R), Saturated(B));
  const int pageHeight = m_pDocument ? m_pDocument->m_nPageHeight : 0;
  if (pageHeight > 0) m_nPage = std::max(r.top / pageHeight + 1, 1);
  // Set before MoveTo, whose invalidation leads to the repaint that needs to know the size
  // changed.
  m_nRedrawState = REDRAW_RESIZED;
  MoveTo(&r, pView);
  // Dragging an edge changes one side alone, so the resulting proportions become the ones that
  // later corner drags keep.
  if (m_bKeepAspect && edge) RecomputeAspectRatio();
}

// ---- drawing ----

void CReserve::Draw(CDC*, const CRect&) {}

// Draws the frame at the origin of a new bitmap on white; the caller owns the handle. One pixel is
// added each way so that the right and bottom lines fit. Null when there is no context or the
// bitmap cannot be made.
HBITMAP CReserve::RenderToBitmap(CDC* pDC) {
  if (!pDC) return nullptr;
  CDC memory;
  if (!memory.CreateCompatibleDC(pDC)) return nullptr;
  const int w = m_rect.Width() + 1, h = m_rect.Height() + 1;
  CBitmap bitmap;
  // Made compatible with pDC, not with the memory context: a fresh memory context holds a
  // monochrome bitmap and would yield a monochrome one.
  if (w <= 0 || h <= 0 || !bitmap.CreateCompatibleBitmap(pDC, w, h)) return nullptr;
  CBitmap* old = memory.SelectObject(&bitmap);
  memory.FillSolidRect(0, 0, w, h, PALETTERGB(255, 255, 255));
  DoDrawings(&memory, 0, 0, w, h);
  // The bitmap leaves the context before its handle is given away, since a bitmap can be selected
  // into one context at a time.
  memory.SelectObject(old);
  return static_cast<HBITMAP>(bitmap.Detach());
}

// The frame drawn as vectors; the caller owns the returned handle.
HENHMETAFILE CReserve::RenderToMetafile(CDC* pDC) {
  if (!pDC) return nullptr;
  CString description;
  description.Format(u"Reserve n\u00b0%d", m_nReserveId);
  const int w = m_rect.Width(), h = m_rect.Height();
  const CDC* attrib = pDC;
  const int horzRes = attrib->GetDeviceCaps(HORZRES), vertRes = attrib->GetDeviceCaps(VERTRES);
  if (horzRes <= 0 || vertRes <= 0) return nullptr;
  // Enhanced metafile bounds are in hundredths of a millimetre. On a device 1920 pixels and 480 mm
  // wide, a frame of 960 pixels gives 960 * 480 * 100 / 1920 = 24000, or 240 mm. The product is
  // made in 64 bits because it can exceed an int.
  const CRect bounds(0, 0, static_cast<int>(static_cast<long long>(w) * attrib->GetDeviceCaps(HORZSIZE) * 100 / horzRes),
                     static_cast<int>(static_cast<long long>(h) * attrib->GetDeviceCaps(VERTSIZE) * 100 / vertRes));
  CMetaFileDC metafile;
  if (!metafile.CreateEnhanced(pDC, nullptr, &bounds, description)) return nullptr;
  DoDrawings(&metafile, 0, 0, w + 1, h + 1);
  return metafile.CloseEnhanced();
}

// Three nested focus rectangles form a line three pixels thick, in client coordinates.
// DrawFocusRect inverts the pixels, so the same call on an unchanged frame erases them again.
void CReserve::DrawTracker(CDC* pDC, CView* pView) {
  if (!pDC) return;
  CRect r = DocWindows().PageToClientRect(pView, CRect(m_rect.left, m_rect.top, m_rect.right + 1, m_rect.bottom + 1));
  for (int i = 0; i < 3; ++i) {
    pDC->DrawFocusRect(&r);
    r.DeflateRect(1, 1);
  }
}

// Mode 0 draws nothing, mode 2 a double outline in the highlight colour with the properties bar,
// and any other mode a black outline with handles and the frame's toolbar.
void CReserve::DrawSelection(CDC* pDC, CView*, int nMode) {
  if (!pDC || nMode == 0) return;
  CRect r = m_rect;
  r.NormalizeRect();
  auto outline = [pDC](const CRect& o) {
    pDC->MoveTo(o.left, o.top);
    pDC->LineTo(o.right, o.top);
    pDC->LineTo(o.right, o.bottom);
    pDC->LineTo(o.left, o.bottom);
    pDC->LineTo(o.left, o.top);
  };
  if (nMode == 2) {
    CPen pen(PS_DOT, 1, GetSysColor(COLOR_HIGHLIGHT));
    CPen* old = pDC->SelectObject(&pen);
    outline(r);
    CRect wider = r;
    wider.InflateRect(1, 1);
    outline(wider);
    // The old pen goes back before the local one is destroyed: GDI does not delete a pen that is
    // still selected.
    pDC->SelectObject(old);
    ShowPropertiesBar();
    return;
  }
  CPen pen(PS_DOT, 1, RGB(0, 0, 0));
  CPen* old = pDC->SelectObject(&pen);
  outline(r);
  // A fixed frame shows its outline without handles. The squares are centred on the points HitTest
  // uses.
  if (!m_bFixed) {
    for (int h = 1; h <= GetHandleCount(); ++h) {
      POINT p{};
      GetHandlePoint(&p, h);
      pDC->Rectangle(p.x - 3, p.y - 3, p.x + 3, p.y + 3);
    }
  }
  pDC->SelectObject(old);
  ShowFrameToolbar();
}

// ---- activation and input ----

void CReserve::OnLButtonDown(UINT nFlags, int, int) {
  IDocumentWindows& w = DocWindows();
  // Shift adds a frame that is not yet selected; pressing it on a selected one changes nothing
  // here.
  if ((nFlags & MK_SHIFT) && m_pView && !w.IsSelected(m_pView, this)) {
    w.SelectReserve(m_pView, this, TRUE);
    m_nRedrawState = REDRAW_NONE;
  }
  w.SetOwnRelease(m_pView, TRUE);
}

void CReserve::UpdateCursor(UINT nFlags, int x, int y) {
  // The mouse position is in client pixels while ContainsPoint works in page coordinates, hence
  // the conversion. The move cursor appears on the border band, or anywhere while Shift is held.
  const CPoint p = DocWindows().ClientToPageRect(m_pView, CRect(x, y, x, y)).TopLeft();
  if (ContainsPoint(p, m_pView) || (nFlags & MK_SHIFT))
    SetCursor(LoadCursor(AfxGetResourceHandle(), MAKEINTRESOURCE(kIdcMove)));
  else
    SetCursor(LoadCursor(nullptr, IDC_ARROW));
}

// The base leaves an empty popup, which ShowContextMenu declines to show; a frame with commands
// has to add its entries to it.
BOOL CReserve::BuildContextMenu() {
  m_pMenu->DestroyAll();
  return m_pMenu->CreatePopupMenu();
}

BOOL CReserve::ShowContextMenu(CWnd*, int x, int y) {
  if (!DocWindows().IsCommandAllowed(50233) || !m_pMenu->m_hMenu || m_pMenu->GetMenuItemCount() == 0) return FALSE;
  CWinApp* app = AfxGetApp();
  return m_pMenu->TrackPopupMenu(TPM_RIGHTBUTTON, x, y, app ? app->m_pMainWnd : nullptr);
}

void CReserve::DeleteSettings(const CString& strProfile) {
  if (m_nSettingsSectionId == 0) return;
  WCHAR buffer[256] = {};
  // Without a section name nothing is deleted; otherwise the path below would lack its section and
  // point elsewhere under the application's key.
  if (::LoadString(AfxGetResourceHandle(), m_nSettingsSectionId, buffer, 256) <= 0) return;
  const CString section(buffer);
  CWinApp* app = AfxGetApp();
  HKEY key = app ? app->GetAppRegistryKey() : nullptr;
  if (!key) return;
  // Removes the profile's key with everything under it. The application key opened above has to be
  // closed here.
  RegDeleteTree(key, section + u"\\" + strProfile);
  RegCloseKey(key);
}

void CReserve::InvalidateInViews() {
  if (m_pDocument) m_pDocument->UpdateViewsAndBars(nullptr, HINT_RESERVE, this);
}

// Does nothing for a frame that cannot be activated. The menu is rebuilt on each activation, as
// Deactivate destroys it.
void CReserve::Activate(int) {
  if (!m_bActivatable) return;
  BuildContextMenu();
  m_bActive = TRUE;
  DocWindows().SetCurrentReserve(m_pView, this);
  InvalidateInViews();
}

int CReserve::Deactivate() {
  m_pMenu->DestroyAll();
  m_bActive = FALSE;
  // Cleared only if this frame is still the current one, so that a late deactivation does not
  // unseat a frame activated in the meantime.
  if (m_pView && DocWindows().GetCurrentReserve(m_pView) == this) DocWindows().SetCurrentReserve(m_pView, nullptr);
  InvalidateInViews();
  return 0;
}

// With bReplace the new command takes over the old one's button and menu entry; without it the old
// id stays and shows the new command's text. The button's text changes only if its image could be
// changed.
void CReserve::UpdateToolbarCommand(UINT nOldCommand, UINT nToolbarId, UINT nNewCommand, BOOL bReplace) {
  const CString text = KXMenuTextFromResource(nNewCommand);
  if (CKXToolBar* bar = DocWindows().GetStudyToolBar(this))
    if (ReplaceToolbarButtonImage(bar, nOldCommand, nToolbarId, nNewCommand, bReplace))
      bar->SetButtonText(bReplace ? nNewCommand : nOldCommand, text);
  if (!m_pMenu || !m_pMenu->m_hMenu) return;
  const int pos = m_pMenu->FindPosition(nOldCommand);
  if (pos < 0) {
    if (bReplace) m_pMenu->AppendTextItem(0, nNewCommand, text);
  } else if (bReplace && !::GetSubMenu(m_pMenu->m_hMenu, pos)) {
    m_pMenu->ModifyTextItem(static_cast<UINT>(pos), MF_BYPOSITION, nNewCommand, text);
  } else {
    m_pMenu->SetItemText(nOldCommand, text);
  }
}

namespace {
// Depth-first search by window handle through the nested popups. The starting menu itself is not
// compared, so for the context menu's own handle the result is null; OnMenuSelect tests that one
// separately.
CKXMenu* FindPopupIn(const CKXMenu* pMenu, HMENU hMenu) {
  if (!pMenu || !hMenu) return nullptr;
  for (POSITION pos = pMenu->m_submenus.GetStartPosition(); pos;) {
    UINT id = 0;
    CKXMenu* sub = nullptr;
    pMenu->m_submenus.GetNextAssoc(pos, id, sub);
    if (!sub) continue;
    if (sub->m_hMenu == hMenu) return sub;
    if (CKXMenu* deeper = FindPopupIn(sub, hMenu)) return deeper;
  }
  return nullptr;
}
}  // namespace

CKXMenu* CReserve::FindOwnPopup(HMENU hMenu) const { return FindPopupIn(m_pMenu.get(), hMenu); }

void CReserve::OnMenuSelect(HMENU hMenu, UINT nItem, UINT nFlags) {
  // The closing notice (flags 0xFFFF, no menu) keeps the pending command for the pick that follows.
  if (!m_pMenu || !m_pMenu->m_hMenu || !hMenu || nFlags == 0xFFFF) return;
  // A submenu title: the popup it opens.
  if (nFlags & MF_POPUP) {
    // For an item that opens a popup, Windows passes its position in nItem, not a command id. The
    // popup counts if its parent belongs to this frame's context menu, and its id is remembered
    // for the pick to come.
    if (HMENU sub = ::GetSubMenu(hMenu, static_cast<int>(nItem)))
      if (hMenu == m_pMenu->m_hMenu || FindOwnPopup(hMenu))
        if (CKXMenu* popup = FindOwnPopup(sub); popup && popup->m_nMenuId != 0) m_nPendingFillInCommand = popup->m_nMenuId;
    return;
  }
  // An entry inside a popup of the context menu: the popup that is really open.
  if (CKXMenu* popup = FindOwnPopup(hMenu); popup && popup->m_nMenuId != 0) m_nPendingFillInCommand = popup->m_nMenuId;
}

// Tells a pick from some other popup apart from one of the remembered popup. If that popup holds
// 54000 to 54003, a pick of 54007 gives TRUE. An id outside the automatic range, or no remembered
// popup, gives FALSE.
BOOL CReserve::IsPickBeyondPopup(UINT nID) const {
  if (nID < KX_FIRST_AUTO_COMMAND || nID > KX_FIRST_AUTO_COMMAND + 999 || m_nPendingFillInCommand == 0 || !m_pMenu ||
      !m_pMenu->m_hMenu)
    return FALSE;
  const CKXMenu* popup = m_pMenu->GetSubMenuById(m_nPendingFillInCommand);
  if (!popup || !popup->m_hMenu) return FALSE;
  // The popup's own picks carry ids from 54000 by position; any other id is not one of its entries.
  const int n = popup->GetItemCount();
  for (int i = 0; i < n; ++i)
    if (popup->GetMenuItemID(i) == nID) return FALSE;
  return TRUE;
}

void CReserve::ApplyFlyoutChoice(UINT nChosenCommand) {
  // The frames take a variant's image and text onto their button themselves (CustomizeToolbar and
  // their command handlers); what is left is to forget which popup or flyout the choice came from,
  // so that a later pick whose popup is not known changes nothing. A command that opened a popup
  // keeps its pending command: the pick it tracked arrives after it.
  const bool pick = nChosenCommand >= KX_FIRST_AUTO_COMMAND && nChosenCommand <= KX_FIRST_AUTO_COMMAND + 999;
  // Must happen after the handlers have used the value, as it is their only link from an automatic
  // id to its popup.
  if (pick) m_nPendingFillInCommand = 0;
  CKXToolBar* bar = DocWindows().GetStudyToolBar(this);
  if (bar && (pick || bar->GetPendingFlyoutId() >= 0)) bar->ResetPendingFlyout();
}

// Marks the frame for recomputation without computing anything here; the base looks at neither
// argument.
void CReserve::OnStudiableReplaced(const CStudiableRef*, CKXObject*) { m_nRedrawState = REDRAW_RECOMPUTE; }

void CReserve::RegisterResultTitle(UINT nCommandId) {
  if (nCommandId < 32899 || nCommandId > 32997) return;
  RecordResultTitle();
}

// Files the frame's title under its id, in the form "[12] Text", so the id must be final by then.
// Does nothing without a document or its result manager.
void CReserve::RecordResultTitle() {
  if (!m_pDocument || !m_pDocument->m_pResultManager) return;
  CString title;
  title.Format(u"[%d] %s", m_nReserveId, GetStudyMenuText().GetString());
  m_pDocument->m_pResultManager->RegisterTitle(m_nReserveId, title);
}

// The base owns none, and empties the array so that the caller's earlier contents are not taken
// for its own.
void CReserve::GetOwnStudiables(CPtrArray& studiables) const { studiables.RemoveAll(); }

namespace {
// The text of a command's item in a menu resource; empty when the menu or the item is missing.
CString MenuItemText(UINT nMenuId, UINT nCommand) {
  const QRcMenu* menu = QFindMenuResource(nMenuId);
  if (!menu) return CString();
  for (UINT i = 0; i < menu->nItems; ++i) {
    const QRcMenuItem& item = menu->pItems[i];
    if (item.nID == nCommand && !(item.nFlags & 0x10) && item.pszText) {
      CString text(item.pszText);
      // Cuts off the shortcut that menu texts carry after a tab: "Open\tCtrl+O" gives "Open".
      const int tab = text.Find(u'\t');
      return tab >= 0 ? text.Left(tab) : text;
    }
  }
  return CString();
}
}  // namespace

// The text is found through the command that created the frame and freed of its mnemonic marks:
// "&Open" gives "Open". Empty if neither menu has the command.
CString CReserve::GetStudyMenuText() const {
  // The study menu first, then the main menu.
  CString text = MenuItemText(434, m_nCreatingCommand);
  if (text.IsEmpty()) text = MenuItemText(101, m_nCreatingCommand);
  text.Remove(u'&');
  return text;
}

// A count followed by the frames as objects. Reading also computes them, so it can take long, be
// stopped by the user and end in an exception.
void CResList::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar.WriteCount(GetCount());
    for (POSITION pos = GetHeadPosition(); pos;) ar.WriteObject(GetNext(pos));
    return;
  }
  // The frames are completed against the archive's document: without one nothing is read.
  auto* doc = dynamic_cast<CKXDocument*>(ar.m_pDocument);
  if (!doc) AfxThrowArchiveException(CArchiveException::genericException);
  // An object reference takes at least two bytes (a tag).
  const DWORD_PTR n = ar.ReadCountChecked(2);
  for (DWORD_PTR i = 0; i < n; ++i) {
    // A null reference is skipped, so the list can end up shorter than the stored count.
    CObject* p = ar.ReadOwnedObject(RUNTIME_CLASS(CReserve));
    if (p) AddTail(p);
  }
  // Runs after the last frame is read, so that the whole list is known before the first
  // computation.
  CompleteLoad(doc);
}

// Delivers waiting results, computes the ordinary frames, then the result-tracking ones, and
// finally reports what was dropped. Frames that fail in the main loop are deleted, so pointers to
// them must not be kept across this call.
void CResList::CompleteLoad(CKXDocument* pDoc) {
  CResultManager* results = pDoc->m_pResultManager.get();
  // What waited for the frames just read reaches them before the loop below computes them, each
  // once per opening: computing them all again here too made a large surface's table cost three
  // times over. A frame of another list that something reaches is computed again for it.
  if (results)
    for (int id : results->DeliverPendingResults()) {
      CReserve* r = pDoc->FindReserveById(id);
      // Frames of this list are left to the loop below; an id without a frame is ignored.
      if (!r || Find(r)) continue;
      r->m_pDocument = pDoc;
      r->InitReserve();
    }
  CNewProxyBagraphLevel progress;
  // A STOP answered inside a frame's computation: the frame failed because the user stopped the
  // opening, not because the document is damaged.
  IBarGraph* bar = GetCurrentBarGraph();
  // The count at the start is remembered and compared, so a stop from before this call does not
  // end it.
  const UINT nStops = bar ? bar->GetStopCount() : 0;
  auto stopped = [&] { return bar && bar->GetStopCount() != nStops; };
  std::vector<CReserve*> tracking;
  BOOL bDropped = FALSE;
  const INT_PTR n = GetCount();
  INT_PTR i = 0;
  for (POSITION pos = GetHeadPosition(); pos;) {
    // GetNext moves pos on to the next frame, so this one's position is saved for RemoveAt. As pos
    // has already passed it, the removal does not disturb the walk.
    const POSITION at = pos;
    auto* r = static_cast<CReserve*>(GetNext(pos));
    ++i;
    progress.SetStage(double(i), double(n));
    // Set before the title and the computation, which both work through the document.
    r->m_pDocument = pDoc;
    const UINT command = r->m_nCreatingCommand;
    if ((command > 32897 && command < 32999) || r->PublishesResults()) r->RecordResultTitle();
    // Put off until the other frames of the list have been computed.
    if (r->IsResultTracking()) {
      tracking.push_back(r);
    } else if (r->InitReserve()) {
      r->UpdateAfterRecompute();
    } else {
      // Dropped here, from the list it was read into, so no list keeps a frame that never got its
      // studiable; the user hears of it before a save loses it, unless he stopped the opening (the
      // opening ends just below).
      SpyLogPrintf(u"WARNING: frame %d of class %s could not be recomputed and was removed.\n", r->m_nReserveId,
                   CString(r->GetRuntimeClass()->m_lpszClassName).GetString());
      // Out of the list first, then its results, then the object: the id is still needed for the
      // second step.
      RemoveAt(at);
      if (results) results->RemoveResultsOfOwner(r->m_nReserveId);
      delete r;
      if (!stopped()) bDropped = TRUE;
    }
    // Ends the opening on a stop; the frames not yet reached stay in the list, uncomputed, and
    // belong to it.
    if (!progress.SetProgress(double(i), double(n)) || stopped())
      AfxThrowArchiveException(CArchiveException::genericException);
  }
  // The outcome of InitReserve is not consulted here, so these frames stay in the list even when
  // it fails.
  for (CReserve* r : tracking) {
    r->InitReserve();
    r->UpdateAfterRecompute();
  }
  if (bDropped) {
    // One message for the whole list, however many frames were dropped; the wording depends on
    // whether this is the master page's list.
    const UINT message = this == &pDoc->m_MasterReserves ? IDS_MASTER_RESERVES_LOAD_ERROR : IDS_RESERVES_LOAD_ERROR;
    ShowMaskableMessageBoxById(message, MB_OKCANCEL | MB_ICONERROR, TRUE);
  }
}

// The list owns its frames. Each leaves the list before it is deleted, so the list holds no
// dangling pointer while a destructor runs.
void CResList::DeleteAll() {
  while (!IsEmpty()) delete RemoveHead();
}

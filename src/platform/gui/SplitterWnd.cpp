/*
 * Divides a window into a fixed grid of panes with draggable bars between them. CreateStatic sets
 * up the rows and columns and CreateView fills the cells. Each row and column has an ideal size,
 * which callers and dragging change, and a current size, which RecalcLayout derives from it and
 * the room available. Hit testing and dragging read the current sizes, so a layout must have run
 * before they are meaningful.
 */
#include "SplitterWnd.h"

#include <algorithm>

#include "DC.h"
#include "MsgMap.h"
#include "WndDC.h"

IMPLEMENT_DYNAMIC(CSplitterWnd, CWnd)

BEGIN_MESSAGE_MAP(CSplitterWnd, CWnd)
ON_WM_SIZE()
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONUP()
ON_WM_SETCURSOR()
END_MESSAGE_MAP()

CSplitterWnd::~CSplitterWnd() {
  if (m_hWnd) DestroyWindow();
}

BOOL CSplitterWnd::CreateStatic(CWnd* pParentWnd, int nRows, int nCols, DWORD dwStyle, UINT nID) {
  if (!pParentWnd || nRows < 1 || nCols < 1 || nRows > 16 || nCols > 16 || m_hWnd) return FALSE;
  m_nRows = nRows;
  m_nCols = nCols;
  // Both lists need their full length before Create, because a size message leads to RecalcLayout,
  // which indexes them by the row and column counts.
  m_rows.assign(static_cast<size_t>(nRows), Info{});
  m_cols.assign(static_cast<size_t>(nCols), Info{});
  CRect rc;
  pParentWnd->GetClientRect(&rc);
  const CString cls = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursor(nullptr, IDC_ARROW),
                                          reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_3DFACE + 1)));
  // Clipping the children keeps the background fill of OnPaint off the panes.
  return Create(cls, u"", (dwStyle | WS_CHILD | WS_CLIPCHILDREN) & ~WS_BORDER, rc, pParentWnd, nID);
}

// Fills an empty cell; a cell outside the grid or already holding a pane is refused. An object
// that is not a window is deleted again here.
BOOL CSplitterWnd::CreateView(int row, int col, CRuntimeClass* pViewClass, SIZE sizeInit, CCreateContext* pContext) {
  if (!m_hWnd || row < 0 || col < 0 || row >= m_nRows || col >= m_nCols || !pViewClass || GetPane(row, col))
    return FALSE;
  CObject* o = pViewClass->CreateObject();
  auto* pView = dynamic_cast<CWnd*>(o);
  if (!pView) {
    delete o;
    return FALSE;
  }
  // The size belongs to the whole column and row, so the view created last in a column decides its
  // width: 200 and then 150 leaves 150.
  m_cols[static_cast<size_t>(col)].ideal = sizeInit.cx;
  m_rows[static_cast<size_t>(row)].ideal = sizeInit.cy;
  if (!pView->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, sizeInit.cx, sizeInit.cy), this,
                     static_cast<UINT>(IdFromRowCol(row, col)), pContext))
    return FALSE;  // a view deletes itself when its creation fails
  RecalcLayout();
  return TRUE;
}

CWnd* CSplitterWnd::GetPane(int row, int col) const {
  if (!m_hWnd || row < 0 || col < 0 || row >= m_nRows || col >= m_nCols) return nullptr;
  return GetDlgItem(IdFromRowCol(row, col));
}

// Negative values become 0. The new size shows only after the next RecalcLayout, and the minimum
// is applied when a bar is dragged, not by the layout.
void CSplitterWnd::SetColumnInfo(int col, int cxIdeal, int cxMin) {
  if (col < 0 || col >= m_nCols) return;
  m_cols[static_cast<size_t>(col)].ideal = std::max(0, cxIdeal);
  m_cols[static_cast<size_t>(col)].min = std::max(0, cxMin);
}

void CSplitterWnd::GetColumnInfo(int col, int& cxCur, int& cxMin) const {
  cxCur = cxMin = 0;
  if (col < 0 || col >= m_nCols) return;
  // This is the width from the last layout, which may differ from the ideal set since.
  cxCur = m_cols[static_cast<size_t>(col)].cur;
  cxMin = m_cols[static_cast<size_t>(col)].min;
}

void CSplitterWnd::SetRowInfo(int row, int cyIdeal, int cyMin) {
  if (row < 0 || row >= m_nRows) return;
  m_rows[static_cast<size_t>(row)].ideal = std::max(0, cyIdeal);
  m_rows[static_cast<size_t>(row)].min = std::max(0, cyMin);
}

void CSplitterWnd::GetRowInfo(int row, int& cyCur, int& cyMin) const {
  cyCur = cyMin = 0;
  if (row < 0 || row >= m_nRows) return;
  cyCur = m_rows[static_cast<size_t>(row)].cur;
  cyMin = m_rows[static_cast<size_t>(row)].min;
}

namespace {

// Sizes along one direction: each at its ideal size while room lasts, the last one takes the rest.
void Share(std::vector<int>& ideal, std::vector<int>& cur, int total) {
  int left = total;
  for (size_t i = 0; i < ideal.size(); ++i) {
    const bool last = i + 1 == ideal.size();
    // With ideals 100, 100 and 50 in a room of 150, the first gets 100, the second 50 - kBar and
    // the last 0. The room can go negative through the bars, so it is raised to 0 to keep the
    // clamp's limits in order.
    cur[i] = last ? std::max(0, left) : std::clamp(ideal[i], 0, std::max(0, left));
    left -= cur[i] + CSplitterWnd::kBar;
  }
}

}  // namespace

void CSplitterWnd::RecalcLayout() {
  if (!m_hWnd) return;
  CRect rc;
  GetClientRect(&rc);
  std::vector<int> ideal, cur;
  for (const Info& c : m_cols) ideal.push_back(c.ideal);
  cur.resize(ideal.size());
  Share(ideal, cur, rc.Width());
  // Only the current sizes are written. The ideals survive a shrunken window, and the panes get
  // their sizes back when it grows.
  for (size_t i = 0; i < m_cols.size(); ++i) m_cols[i].cur = cur[i];
  ideal.clear();
  for (const Info& r : m_rows) ideal.push_back(r.ideal);
  cur.assign(ideal.size(), 0);
  Share(ideal, cur, rc.Height());
  for (size_t i = 0; i < m_rows.size(); ++i) m_rows[i].cur = cur[i];
  int y = 0;
  for (int r = 0; r < m_nRows; ++r) {
    int x = 0;
    const int cy = m_rows[static_cast<size_t>(r)].cur;
    for (int c = 0; c < m_nCols; ++c) {
      const int cx = m_cols[static_cast<size_t>(c)].cur;
      // An empty cell still takes up its space in the grid.
      if (CWnd* pane = GetPane(r, c)) pane->MoveWindow(x, y, cx, cy);
      x += cx + kBar;
    }
    y += cy + kBar;
  }
  Invalidate();
}

void CSplitterWnd::OnSize(UINT, int, int) { RecalcLayout(); }

void CSplitterWnd::OnPaint() {
  CPaintDC dc(this);
  CRect rc;
  GetClientRect(&rc);
  dc.FillSolidRect(&rc, GetSysColor(COLOR_3DFACE));
}

// Returns a column bar as its index from 0, a row bar as -2 - r, and -1 for none; row bars 0 and 1
// give -2 and -3. Where two bars cross, the column bar wins because it is tested first.
int CSplitterWnd::BarAt(CPoint point) const {
  int x = 0;
  for (int c = 0; c + 1 < m_nCols; ++c) {
    x += m_cols[static_cast<size_t>(c)].cur;
    if (point.x >= x && point.x < x + kBar) return c;
    x += kBar;
  }
  int y = 0;
  for (int r = 0; r + 1 < m_nRows; ++r) {
    y += m_rows[static_cast<size_t>(r)].cur;
    if (point.y >= y && point.y < y + kBar) return -2 - r;
    y += kBar;
  }
  return -1;
}

void CSplitterWnd::OnLButtonDown(UINT, CPoint point) {
  m_nDragBar = BarAt(point);
  // Capture keeps the moves and the release coming when the pointer leaves the window.
  if (m_nDragBar != -1) SetCapture();
}

void CSplitterWnd::OnMouseMove(UINT, CPoint point) {
  if (m_nDragBar == -1) return;
  // The pane before the bar gets the room up to the mouse, no less than its minimum.
  if (m_nDragBar >= 0) {
    int x = 0;
    for (int c = 0; c < m_nDragBar; ++c) x += m_cols[static_cast<size_t>(c)].cur + kBar;
    Info& col = m_cols[static_cast<size_t>(m_nDragBar)];
    // With column 0 at 100 and bar 1 dragged to 300, column 1 starts at 100 + kBar and its ideal
    // becomes 200 - kBar. An ideal beyond the window is cut back by the layout.
    col.ideal = std::max(col.min, point.x - x);
  } else {
    // Undoes the coding of BarAt: -3 gives row 1.
    const int row = -2 - m_nDragBar;
    int y = 0;
    for (int r = 0; r < row; ++r) y += m_rows[static_cast<size_t>(r)].cur + kBar;
    Info& info = m_rows[static_cast<size_t>(row)];
    info.ideal = std::max(info.min, point.y - y);
  }
  RecalcLayout();
}

void CSplitterWnd::OnLButtonUp(UINT, CPoint) {
  if (m_nDragBar == -1) return;
  m_nDragBar = -1;
  ReleaseCapture();
}

BOOL CSplitterWnd::OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message) {
  CPoint pt;
  ::GetCursorPos(&pt);
  ScreenToClient(&pt);
  // During a drag the bar held decides the cursor, even when the pointer has run past it.
  const int bar = m_nDragBar != -1 ? m_nDragBar : BarAt(pt);
  if (pWnd == this && bar != -1) {
    ::SetCursor(::LoadCursor(nullptr, bar >= 0 ? IDC_SIZEWE : IDC_SIZENS));
    return TRUE;
  }
  return CWnd::OnSetCursor(pWnd, nHitTest, message);
}

// The static splitter: a fixed grid of panes (views created by run-time class) separated by bars the
// user drags to share the room between neighbouring rows or columns.
#pragma once

#include <vector>

#include "DocView.h"

class CSplitterWnd : public CWnd {
  DECLARE_DYNAMIC(CSplitterWnd)

 public:
  CSplitterWnd() = default;
  ~CSplitterWnd() override;

  // At most 16 rows and 16 columns; the panes are created next with CreateView.
  BOOL CreateStatic(CWnd* pParentWnd, int nRows, int nCols, DWORD dwStyle = WS_CHILD | WS_VISIBLE,
                    UINT nID = AFX_IDW_PANE_FIRST);
  // The pane's view, made from its run-time class as a child with the pane's id; its initial size is
  // the ideal width of its column and height of its row.
  virtual BOOL CreateView(int row, int col, CRuntimeClass* pViewClass, SIZE sizeInit, CCreateContext* pContext);

  int GetRowCount() const { return m_nRows; }
  int GetColumnCount() const { return m_nCols; }
  CWnd* GetPane(int row, int col) const;
  int IdFromRowCol(int row, int col) const { return AFX_IDW_PANE_FIRST + row * 16 + col; }
  void SetColumnInfo(int col, int cxIdeal, int cxMin);
  void GetColumnInfo(int col, int& cxCur, int& cxMin) const;
  void SetRowInfo(int row, int cyIdeal, int cyMin);
  void GetRowInfo(int row, int& cyCur, int& cyMin) const;
  // Places the panes: every row and column at its ideal size, the last ones take what is left.
  virtual void RecalcLayout();

  // The width of a bar between two panes.
  static constexpr int kBar = 6;

 protected:
  DECLARE_MESSAGE_MAP()
  void OnSize(UINT nType, int cx, int cy);
  void OnPaint();
  void OnLButtonDown(UINT nFlags, CPoint point);
  void OnMouseMove(UINT nFlags, CPoint point);
  void OnLButtonUp(UINT nFlags, CPoint point);
  BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message);
  BOOL OnEraseBkgnd(CDC*) { return TRUE; }

  struct Info {
    int ideal = 0;
    int min = 0;
    int cur = 0;
  };
  // The bar under a client point: column bars first (index >= 0), row bars as -2 - index; -1 none.
  int BarAt(CPoint point) const;

  int m_nRows = 0;
  int m_nCols = 0;
  std::vector<Info> m_rows, m_cols;
  int m_nDragBar = -1;
};

// The base of the dialogs that show live previews of studiables: the dialog takes the mouse and the
// keys and hands each message to the preview under the cursor, steps the members of a series preview
// with its slider and buttons, asks before a Cancel stops a running macro, and shows the operator band
// (icon and "Apply the Operator?"). While it is up it is the program's active operator dialog, whose
// message filter sees its messages first (nested dialogs unwind in order).
#pragma once

#include "BaseDialog.h"
#include "ImageControl.h"
#include "PreviewHost.h"

class COperator;
class CSeriesSurfaceView;
class CSurfaceView;
class CToolTipCtrl;

// The active operator dialog's window (null when none) and the filter the program's message filter
// calls: TRUE when the dialog handled the message.
HWND GetActiveOperatorDialog();
HWND SetActiveOperatorDialog(HWND hDialog);
BOOL FilterOperatorDialogMessage(MSG* pMsg);

// Colour of the "Apply the Operator?" label.
constexpr COLORREF APPLY_OPERATOR_COLOR = PALETTERGB(0, 150, 180);

class CKXDialog : public CBaseDialog, public IPreviewHost {
  DECLARE_DYNAMIC(CKXDialog)

 public:
  CKXDialog(UINT nIDTemplate, int nMacroMode, CWnd* pParent);
  ~CKXDialog() override;

  BOOL OnInitDialog() override;

  virtual BOOL FilterMessage(MSG* pMsg);
  virtual int OnVerticalSliderMoved() { return 0; }
  virtual int OnHorizontalSliderMoved() { return 0; }
  // The preview under a point of the dialog's client area for a message; the point becomes the
  // preview's client point. The base has no preview.
  virtual CSurfaceView* HitTestPreview(POINT* pPoint, UINT nMessage);
  virtual void BeforePreviewMessage(CWnd* /*pPreview*/, UINT /*nMessage*/) {}
  void AfterPreviewMessage(CWnd* /*pPreview*/, UINT /*nMessage*/) override {}
  CWnd* HitTestPreview(CPoint point, UINT nMessage) override;

  BOOL CreateToolTip(UINT nTitleId);
  BOOL AddToolTip(CWnd* pControl, UINT nTextId, UINT nToolId);

  int m_nMacroMode;
  HWND m_hPreviousActiveDialog = nullptr;
  COperator* m_pOperator = nullptr;
  CToolTipCtrl* m_pToolTip = nullptr;
  CImageControl m_OperatorIcon;
  CPoint m_ptMouse{0, 0};
  UINT m_nMouseFlags = 0;
  CPoint m_ptLast{0, 0};
  UINT m_nLButtonFlags = 0;
  CSeriesSurfaceView* m_pSeriesView = nullptr;

 protected:
  DECLARE_MESSAGE_MAP()
  void OnCancel() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
  void OnDestroy();
  void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
  void OnMouseMove(UINT nFlags, CPoint point);
  void OnLButtonDown(UINT nFlags, CPoint point);
  void OnLButtonUp(UINT nFlags, CPoint point);
  BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt);
  void OnMButtonDown(UINT nFlags, CPoint point);
  void OnMButtonUp(UINT nFlags, CPoint point);
  void OnContextMenu(CWnd* pWnd, CPoint pos);
  void OnSeriesPrevious();
  void OnSeriesNext();

  // The operator band: the icon over placeholder 7836 and label 7837 bold in its colour, when the
  // template has them.
  void InitOperatorBand();
  // Whether the point (dialog client) lies on the preview's window; if so it becomes the preview's
  // client point. For HitTestPreview overrides.
  BOOL PointOnPreview(CWnd* pPreview, POINT* pPoint) const;
};

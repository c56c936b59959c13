// "Summary of the last Operator": the operator that made the frame's studiable, shown as a thumbnail
// of its input with its selection shapes (which the user drags to re-run it), its description below,
// or as a push button that opens its dialog again. Series inputs step through their members.
#pragma once

#include <memory>

#include "MetrologyReserve.h"
#include "Snake.h"

class COperator;
class COperatorInteractiveHistoryData;
class CKXView;
struct TTabLineEntry;

class CGraphicOperatorHistoryReserve : public CMetrologyReserve {
  DECLARE_SERIAL(CGraphicOperatorHistoryReserve)
 public:
  static constexpr UINT kSchema = 14;
  // Toolbars by input kind.
  static constexpr int kToolbarText = 465;
  static constexpr int kToolbarProfile = 509;
  static constexpr int kToolbarBinary = 510;
  static constexpr int kToolbarProfileSeries = 511;
  static constexpr int kToolbarSurface = 512;
  static constexpr int kToolbarSurfaceSeries = 889;
  static constexpr UINT kCinemaPeriod = 200;

  CGraphicOperatorHistoryReserve();
  CGraphicOperatorHistoryReserve(CView* pView, const CRect& rect, int nBankPosition);
  ~CGraphicOperatorHistoryReserve() override;

  void Serialize(CArchive& ar) override;
  BOOL InitReserve() override;
  void DoDrawings(CDC* pDC, int left, int top, int right, int bottom) override;
  BOOL AddClipboardFormats(COleDataSource* pSource) override;
  CString GetClipboardText() const override;
  void SetRect(const CRect& rect) override;
  CReserve* Clone() const override;
  void Activate(int nState = 0) override;
  int Deactivate() override;
  void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;
  void OnLButtonDown(UINT nFlags, int x, int y) override;
  void OnLButtonUp(UINT nFlags, int x, int y) override;
  void OnMouseMove(UINT nFlags, int x, int y) override;
  void ShowPropertiesBar() override;
  BOOL OnCommand(UINT nID) override;
  void OnUpdateCommandUI(CCmdUI* pCmdUI) override;
  // Ctrl held, no operator or no preview shape: yes; else whether the preview shape is a fixed one
  // (a first click on a free polygon only activates the frame).
  BOOL AcceptsClick() const override;
  int GetMinWidth() const override;
  int GetMinHeight() const override;
  void SaveSettings(BOOL bFullPath, const CString& strProfile) override;
  BOOL LoadSettings(BOOL bFullPath, const CString& strProfile) override;
  using CMetrologyReserve::LoadSettings;
  BOOL ExchangeSettings(CSettingsExchange& x) override;
  BOOL CanResize() const override { return m_nDisplayMode != 1; }
  BOOL BuildContextMenu() override;
  // Direction 0: kind 1 the graphic area, kind 2 the text area (bFit: all of the inner rectangle
  // when the graphic is hidden); direction 1 kind 0: the frame around an inner rectangle.
  CRect* GetLayoutRect(CRect* pOut, int left, int top, int right, int bottom, short nFrom, short nTo,
                       BOOL bFit) const override;
  CRect* GetFrameRectFromGraph(CRect* pOut, const CRect& graph, const CRect& text) const override;
  CKXMatrix16* GetMatrix() const override;
  CKXObject* GetStudiable() const override;

  virtual void RebuildThumbnail();

  // The studiable the operator worked on (its first input in the document's bank), or null.
  CKXObject* GetInputStudiable() const;
  // 1 profile ... 5 series of surfaces; 0 without input.
  int GetInputKind() const;
  void BuildDescriptionText();
  CSnake* GetCurrentSnake() const;
  // The operator of the frame's bank item (kept in m_pOperator by InitReserve).
  COperator* GetOperator() const;
  // Graphic area of the frame (kind 1), fitted to the studiable when the aspect is kept.
  CRect GetFittedGraphicRect() const;
  CRect GetTextRect(BOOL bFit) const;
  // Centred to the input's proportions (surfaces, binary images, series of surfaces).
  CRect FitToInput(const CRect& graphic) const;

  // Over the sizes of the size submenu: an index outside gives 10, a size not in the list -1.
  static int FontSizeFromIndex(int nIndex);
  static int FontSizeToIndex(int nSize);

  int m_nDisplayMode = 0;  // 0 normal, 1 button
  BOOL m_bGraphicAvailable = TRUE;
  BOOL m_bShowGraphic = TRUE;
  BOOL m_bShowText = TRUE;
  CRect m_rcSavedFrame;
  int m_nSavedState[6] = {1, 1, 1, 1, 1, 1};
  CTypedPtrArray<CObArray, CSnake*> m_Snakes;  // owned
  int m_nCurrentSnake = 0;
  int m_nSeriesIndex = 0;
  BOOL m_bCinema = FALSE;
  int m_nSeriesColor = 4;
  int m_nMaskColor = 34;
  int m_nGrainsColor = 0;
  int m_nImageBackColor = 11;
  int m_nReservedValues[2] = {0, 0};
  CRect m_rcDrag;
  RECT m_rcClipBefore{};
  double m_dSnakeWidth = 0.0, m_dSnakeHeight = 0.0, m_dSnakeTop = 0.0;
  BOOL m_bButtonPressed = FALSE;
  int m_nButtonWidth = 0, m_nButtonHeight = 0;
  BOOL m_bStyleLoaded = FALSE;
  CRect m_rcFullGraphic;
  COperator* m_pOperator = nullptr;  // the bank item's
  std::unique_ptr<COperatorInteractiveHistoryData> m_pInteraction;
  CPoint m_ptLastDrag;  // page coordinates

 private:
  void InitOwnDefaults();
  void DeleteSnakes();
  // The preview shape, else copies of the operator's shapes.
  void TakeOperatorSnakes();
  // The editable shapes take the graphic area as their limits.
  void UpdateSnakeLimits();
  CKXView* GetKXView() const;
  CString GetButtonCaption() const;
  // Steps the shown member of a series by nStep, wrapping; FALSE without members.
  BOOL StepSeries(int nStep);
  void StopCinema();
  BOOL OnShowCommand(UINT nID);
  BOOL OnTextStyleCommand(UINT nID);
  BOOL OnPick(int nEntry);
  void ApplyToEveryLine(void (*fn)(TTabLineEntry&, int), int nValue);
  int GetInteractionMode() const;
  void SetInteractionMode(int nMode);
  BOOL IsInButton(CPoint page) const;
  BOOL InputMovesVertically() const;
};

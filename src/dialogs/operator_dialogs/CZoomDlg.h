// The zoom dialog of surfaces and binary images: the region kept is a rectangle, an outline drawn point
// by point or a circle on the source preview, or the rectangle's sides typed in points, lengths or
// percent; a second preview shows the zoomed surface, outside a drawn shape not measured.
#pragma once

#include <memory>

#include "CustomEdit.h"
#include "KXDialog.h"
#include "Snake.h"

class CKXObject;
class CKXMatrix16;
class CKXMatrix16Series;
class CSurfaceViewWithSnake;
class CZoomDialogRecord;

class CZoomDlg : public CKXDialog {
 public:
  CZoomDlg(int nMacroMode, COperator* pOperator, CWnd* pParent);
  ~CZoomDlg() override;

  void SetRecord(CZoomDialogRecord& record);
  void GetRecord(CZoomDialogRecord& record) const;
  void SetSource(CKXObject* pSource);
  void SetOperatorParameters(CSnake* pSnake, int nSnakeType, const CRealPoint* pCorners, int nUnits, BOOL bResample,
                             BOOL bRealTime, COperator* pOperator);
  void GetZoomRegion(CRealPoint* pDest) const { pDest[0] = m_Region[0], pDest[1] = m_Region[1]; }

  BOOL OnInitDialog() override;
  CSurfaceView* HitTestPreview(POINT* pPoint, UINT nMessage) override;
  void BeforePreviewMessage(CWnd* pPreview, UINT nMessage) override;
  void AfterPreviewMessage(CWnd* pPreview, UINT nMessage) override;
  void RedrawSource();
  BOOL ComputeZoom(BOOL bForced);
  BOOL ValidateRegion(BOOL bQuiet);
  void UpdateEditsFromSnake(BOOL bZoom);
  double XScale() const;
  double YScale() const;
  CSnake* GetSnake() const;
  CKXMatrix16* GetZoomed() const { return m_pZoomed.get(); }

  // The matrix zoomed (for a series, the member shown); not owned.
  CKXObject* m_pSource = nullptr;
  CKXMatrix16Series* m_pSeries = nullptr;  // a series of surfaces given as the source; not owned
  DWORD m_nPreviewPeriod = 50;             // of the real-time preview, following the time a zoom takes
  std::unique_ptr<CSurfaceViewWithSnake> m_pSourceView;
  std::unique_ptr<CSurfaceView> m_pZoomedView;
  std::unique_ptr<CKXMatrix16> m_pZoomed;
  std::unique_ptr<CSnake> m_pOperatorSnake;
  CRect m_rcSource;
  int m_nZoomType = -1;  // 0 rectangle, 1 outline, 2 circle
  int m_nUnits = 0;      // 0 points, 1 lengths, 2 percent
  BOOL m_bResample = FALSE;
  BOOL m_bRealTime = FALSE;
  BOOL m_bHasOperatorRegion = FALSE;
  CRealPoint m_Region[2];
  std::vector<CRealPoint> m_LastCorners;
  BOOL m_bComputed = FALSE;
  double m_dXStart = 0, m_dXEnd = 0, m_dXSize = 0, m_dYStart = 0, m_dYEnd = 0, m_dYSize = 0;
  BOOL m_bXStartValid = TRUE, m_bXEndValid = TRUE, m_bYStartValid = TRUE, m_bYEndValid = TRUE;
  double m_dPointX = 0, m_dPointY = 0, m_dCentreX = 0, m_dCentreY = 0, m_dRadius = 0;
  BOOL m_bPointValid = TRUE;
  double m_dRememberedWidth = 0.5, m_dRememberedHeight = 0.5;
  BOOL m_bEditFocus = FALSE;
  BOOL m_bInitialised = FALSE;
  CEnChangeTimer m_Edits[11];

 protected:
  DECLARE_MESSAGE_MAP()
  void DoDataExchange(CDataExchange* pDX) override;
  void OnOK() override;
  void OnZoomType(UINT nID);
  void OnUnits(UINT nID);
  void OnResample();
  void OnRealTimePreview();
  void OnEditChange(UINT nID);
  void OnValueEdited(UINT nID);
  void OnEditFocus(UINT nID);
  void OnEditKillFocus(UINT nID);
  void OnTimer(UINT_PTR nIDEvent);
  void ShowZoomedEmpty();
  void ApplyUnits();
  void LayoutForZoomType();
  void MakeSnake(int nType);
  BOOL IsBinary() const;
};

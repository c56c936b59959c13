// The levelling dialog of surfaces and series of surfaces: least-squares plane over a zone edited
// with contours, or the plane through three small areas; subtraction or rotation; a live preview.
#pragma once

#include <memory>

#include "CustomEdit.h"
#include "KXDialog.h"
#include "KXHyperLink.h"
#include "ZoneEditor.h"

class CKXMatrix16;
class CKXMatrix16Series;
class CLevellingDialogRecord;
class CLevellingOperator;
class CMask;
class CSurfaceViewWithSnakeAndMask;

class CLevellingDlg : public CKXDialog {
 public:
  CLevellingDlg(int nMacroMode, COperator* pOperator, CWnd* pParent);
  ~CLevellingDlg() override;

  // The operator's record in and out (the runner table's protocol).
  void SetRecord(CLevellingDialogRecord& record);
  void GetRecord(CLevellingDialogRecord& record) const;

  void SetSourceSurface(CKXMatrix16* pSurface);
  void SetSourceSeries(CKXMatrix16Series* pSeries);
  // The view takes the mask (null: every point included).
  void SetOperatorParameters(CMask* pMask, CLevellingOperator* pOperator);

  BOOL OnInitDialog() override;
  CSurfaceView* HitTestPreview(POINT* pPoint, UINT nMessage) override;
  void AfterPreviewMessage(CWnd* pPreview, UINT nMessage) override;
  using CKXDialog::HitTestPreview;
  virtual void UpdateZoneButtons();

  void ComputePreview();
  // The result preview shows pResult (the source when null), which the dialog keeps from then on.
  void ShowResult(std::unique_ptr<CKXMatrix16> pResult);
  void RecomputeThreePointsMask();
  CMask* GetZoneMask() const;
  const CKXMatrix16* GetResult() const { return m_pResult.get(); }
  CSurfaceViewWithSnakeAndMask* GetSourceView() const { return m_pSourceView.get(); }
  CSurfaceView* GetResultView() const { return m_pResultView.get(); }
  const CZoneEditor& GetZone() const { return m_zone; }

  int m_nContourType = 0;  // 0 free, 1 rectangle, -1 none (three points)
  int m_nMethod = 0;       // 0 least squares, 1 three points
  int m_nOperation = 0;    // 0 subtraction, 1 rotation
  LONG m_nRadius = 5;
  BOOL m_bZOrigin = FALSE;
  BOOL m_bMacro = FALSE;
  BOOL m_bThreePointMode = FALSE;
  BOOL m_bInitialised = FALSE;
  CKXMatrix16* m_pSource = nullptr;          // not owned
  CKXMatrix16Series* m_pSeries = nullptr;    // not owned
  CLevellingOperator* m_pLevelling = nullptr;  // not owned

 protected:
  DECLARE_MESSAGE_MAP()
  void OnLeastSquarePlane();
  void OnThreePoints();
  void OnLevellingOperation();
  void OnUserContour() { OnContourType(1130); }
  void OnRectContour() { OnContourType(1131); }
  void OnContourType(UINT nID);
  void OnInclude() { RegionStep(LEVELOP_INCLUDE); }
  void OnExclude() { RegionStep(LEVELOP_EXCLUDE); }
  void OnIncludeAll();
  void OnExcludeAll();
  void OnInvert();
  void OnUndo();
  LRESULT OnRadiusChanged(WPARAM wParam, LPARAM lParam);
  void OnPaint();
  void OnOK() override;

  void ControlsToMembers();
  void MembersToControls();
  void UpdateMethodControls();
  void EnableRegionButtonsForContour();
  void EndContourEdit();
  void RegionStep(int nMode);
  void NewContour(UINT nCommand);
  void EnableItem(UINT nID, BOOL bEnable);

  std::unique_ptr<CSurfaceViewWithSnakeAndMask> m_pSourceView;
  std::unique_ptr<CSurfaceView> m_pResultView;
  std::unique_ptr<CKXMatrix16> m_pResult;
  std::unique_ptr<CSnake> m_pStoredThreePoints;  // the operator's, shown again in a macro
  CZoneEditor m_zone;
  CCustomEdit m_radiusEdit;
  CKXHyperLink m_links[3];
};

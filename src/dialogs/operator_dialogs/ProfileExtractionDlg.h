// The profile extraction dialog: a west-east, north-south, oblique, zigzag or circular line drawn on a
// surface (or on the members of a series of surfaces), its current point, centre and radius typed in
// points, lengths or percent, and the profile along it shown live. OK stays off while the profile is
// flat or missing; the operator extracts again with the line handed back.
#pragma once

#include <memory>
#include <vector>

#include "CustomEdit.h"
#include "KXDialog.h"
#include "Snake.h"

class CKXMatrix16;
class CKXObject;
class CObjectView;
class CProfileExtractionDialogRecord;
class CSurfaceViewWithSnake;

class CProfExtractionDlg : public CKXDialog {
 public:
  CProfExtractionDlg(int nMacroMode, COperator* pOperator, CWnd* pParent);
  ~CProfExtractionDlg() override;

  void SetRecord(CProfileExtractionDialogRecord& record);
  void GetRecord(CProfileExtractionDialogRecord& record) const;

  BOOL OnInitDialog() override;
  CSurfaceView* HitTestPreview(POINT* pPoint, UINT nMessage) override;
  using CKXDialog::HitTestPreview;
  void AfterPreviewMessage(CWnd* pPreview, UINT nMessage) override;

  // The stored code of the chosen line kind (2 west-east, 3 north-south, 1 oblique, 0 zigzag, 9 circle).
  int GetSnakeType() const;
  CSnake* GetSnake() const;
  BOOL ComputePreview();
  // A line of at least one grid step: two points or more, their length counted over the grid.
  BOOL CheckSnakeLength() const;
  void ShowPreview();
  void ClearPreview();
  void UpdateCoordinateEdits();
  void UpdateUnitTexts();
  void RedrawSourceView();

  CKXObject* m_pSource = nullptr;  // not owned
  BOOL m_bSeries = FALSE;
  std::unique_ptr<CKXObject> m_pResult;
  std::unique_ptr<CSurfaceViewWithSnake> m_pSourceView;
  std::unique_ptr<CObjectView> m_pResultView;
  CRect m_rcSourceFrame, m_rcResultFrame;
  std::vector<CRealPoint> m_StoredPoints;
  int m_nStoredCurrentPoint = 1;
  int m_nUnit = 0;
  int m_nExtractionType = 0;
  int m_nZRange = 0;
  int m_nDirection = 0;
  BOOL m_bXValid = TRUE, m_bYValid = TRUE;
  BOOL m_bEditHasFocus = FALSE;
  BOOL m_bSnakeMade = FALSE;
  CString m_strSurfaceSize;
  CCustomEdit m_XEdit, m_YEdit, m_RadiusEdit;

 protected:
  DECLARE_MESSAGE_MAP()
  void DoDataExchange(CDataExchange* pDX) override;
  void OnOK() override;
  void OnExtractionType();
  void OnUnit();
  void OnZRange();
  void OnDirection();
  void OnExchange();
  void OnEditFocus();
  void OnEditKillFocus();
  void OnPaint();
  LRESULT OnEditValidated(WPARAM wParam, LPARAM lParam);
  // The profile extracted again and shown, or the preview blanked; the members to the controls.
  void RefreshPreview();
  // The refresh after the line changed: edits, source, preview.
  void AfterLineChanged();
  // The source's reference matrix (a series: its shown member, else its first).
  const CKXMatrix16* ReferenceMatrix() const;
  double XExtent() const;
  double YExtent() const;

  CUIntArray m_DirectionIds, m_LegendIds, m_SizeIds, m_RadiusIds;
};

// The dialog that cuts a surface into a series of profiles: a rectangle moved and resized on the
// surface, rows or columns, all of them or one every n, and the series it gives shown below. The
// preview series (and its mean profile) go to the operator on OK.
#pragma once

#include <memory>

#include "CustomEdit.h"
#include "KXDialog.h"
#include "Snake.h"

class CKXMatrix16;
class CKXMatrix16Series;
class CSerieProfileView;
class CSurfaceToSeriesDialogRecord;
class CSurfaceViewWithSnake;

class CSurfaceToSeriesDlg : public CKXDialog {
 public:
  CSurfaceToSeriesDlg(int nMacroMode, COperator* pOperator, CWnd* pParent);
  ~CSurfaceToSeriesDlg() override;

  void SetRecord(CSurfaceToSeriesDialogRecord& record);
  void GetRecord(CSurfaceToSeriesDialogRecord& record);
  // Region as fractions (top-left, bottom-right); a starting increment that cannot be used takes every
  // profile.
  void SetOperatorParameters(const CRealPoint* pRegion, CKXMatrix16* pSource, BOOL bWestEast, int nIncrement);

  BOOL OnInitDialog() override;
  CSurfaceView* HitTestPreview(POINT* pPoint, UINT nMessage) override;
  void BeforePreviewMessage(CWnd* pPreview, UINT nMessage) override;
  void AfterPreviewMessage(CWnd* pPreview, UINT nMessage) override;

  // Profiles available in the rectangle along the direction (before the increment), untruncated.
  double AvailableProfiles() const;
  int GetPointsPerProfile() const;
  // The profile count with the increment read from its edit; 0 (OK off) when none can be made.
  int GetProfileCount();
  void UpdateSeriesText();
  void Recompute(BOOL bOnlyIfMoved);
  CKXMatrix16Series* GetPreviewSeries() const { return m_pResult.get(); }
  CKXMatrix16* GetMeanProfile() const { return m_pMeanProfile.get(); }

  CKXMatrix16* m_pSource = nullptr;  // not owned
  std::unique_ptr<CKXMatrix16Series> m_pResult;
  std::unique_ptr<CKXMatrix16> m_pMeanProfile;
  std::unique_ptr<CSurfaceViewWithSnake> m_pSourceView;
  std::unique_ptr<CSerieProfileView> m_pResultView;
  CRect m_rcSourceFrame;
  CRealPoint m_dRegion[2] = {{0.0, 0.0}, {1.0, 1.0}};
  CRealPoint m_dLastRegion[2] = {{0.0, 0.0}, {0.0, 0.0}};
  int m_nIncrement = 1;
  LONG m_nDragIncrement = 0;
  CString m_strSurfaceSize;
  int m_nProfileChoice = -1;        // 0 every profile, 1 one every n
  int m_nExtractionDirection = -1;  // 0 west-east (rows), 1 north-south (columns)
  CString m_strSeriesSize;
  BOOL m_bCreateMeanProfile = FALSE;
  BOOL m_bCreateSerie = FALSE;
  BOOL m_bInMacro = FALSE;  // the generation choices are the macro's and cannot change
  CCustomEdit m_IncrementEdit;
  CImageControl m_Pictures[2];

 protected:
  DECLARE_MESSAGE_MAP()
  void DoDataExchange(CDataExchange* pDX) override;
  LRESULT OnEditValidated(WPARAM wParam, LPARAM lParam);
  void OnIncrementFocus();
  void OnDirection();
  void OnProfileChoice();
  void OnCheck();
  void RegionFromSnake();
  void CapIncrementWhileDragging();
  void EnableOk(BOOL bEnable);
};

// The fill-in of non-measured points: the method (a smooth shape, a value of the selection, a straight
// line for profiles, or leaving them), only the small zones, a dilation first; the filled studiable
// computed by the dialog and shown beside the source. It serves the fill-in operator and the treatment
// offered when a studiable with non-measured points is loaded.
#pragma once

#include <memory>

#include "CustomEdit.h"
#include "KXDialog.h"
#include "KXHyperLink.h"

class CKXObject;
class CNonMeasuredPointsDialogRecord;
class CObjectView;
class CSurfaceView;
struct TNonMeasuredPointsDialogData;

class CNonMeasuredPointsDlg : public CKXDialog {
 public:
  CNonMeasuredPointsDlg(int nMacroMode, COperator* pOperator, CWnd* pParent);
  ~CNonMeasuredPointsDlg() override;

  // The operator's settings (the dilation already in the unit of the label); leaving is forbidden.
  void SetRecord(CNonMeasuredPointsDialogRecord& record);
  // The settings back; the filled studiable passes to the record.
  void GetRecord(CNonMeasuredPointsDialogRecord& record);

  BOOL OnInitDialog() override;
  CSurfaceView* HitTestPreview(POINT* pPoint, UINT nMessage) override;
  using CKXDialog::HitTestPreview;

  // Fills a clone of the source with the current settings and shows it; FALSE when the fill failed
  // (no result then, and OK stays disabled until a fill succeeds).
  BOOL ComputePreview();
  // The filled studiable, given up by the dialog (null when the last fill failed).
  std::unique_ptr<CKXObject> TakeResult();
  const CKXObject* GetResult() const { return m_pResult.get(); }

  int m_nMethod = 0;  // 0 leave, 1 smooth shape, 2 a value of the selection, 3 a straight line
  int m_nValue = 1;   // method 2: 0 the max, 1 the min, 2 the mean
  int m_bOnlySmallZones = FALSE;
  int m_nSmallZoneSize = 50;
  int m_bDilate = FALSE;
  double m_dDilation = 1.0;  // in m_strUnit
  CString m_strUnit;
  BOOL m_bLeaveForbidden = FALSE;
  CKXObject* m_pSource = nullptr;  // not owned

 protected:
  DECLARE_MESSAGE_MAP()
  void DoDataExchange(CDataExchange* pDX) override;
  void OnOK() override;
  void OnPaint();
  void OnMethodChanged();
  void OnValueKind();
  void OnDilate();
  void OnSmallZones();
  LRESULT OnEditChanged(WPARAM wParam, LPARAM lParam);

  std::unique_ptr<CKXObject> m_pResult;
  std::unique_ptr<CObjectView> m_pSourceProfileView, m_pResultProfileView;
  std::unique_ptr<CSurfaceView> m_pSourceSurfaceView, m_pResultSurfaceView;
  CCustomEdit m_ZoneSizeEdit, m_DilationEdit;
  CKXHyperLink m_Link;
};

// The treatment at load time: the dialog on the loaded studiable with the treatment's settings; on
// IDOK the settings and the filled copy go back in the data.
int RunNonMeasuredPointsLoadDialog(TNonMeasuredPointsDialogData& data);

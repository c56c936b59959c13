// The surface rotation dialog: a half turn, a quarter turn either way, a typed angle anticlockwise or
// clockwise, or the angle that aligns the texture with X or Y; for other angles than right ones the
// inner or the outer rectangle. The source shows the frame kept, the result the turned surface, which
// the operator takes over on OK.
#pragma once

#include <memory>

#include "CustomEdit.h"
#include "ImageControl.h"
#include "KXDialog.h"
#include "SurfaceView.h"
#include "SurfaceViewPreviews.h"

class CKXMatrix16;
class CRotationDialogRecord;

class CRotationDlg : public CKXDialog {
 public:
  CRotationDlg(int nMacroMode, COperator* pOperator, CWnd* pParent);
  ~CRotationDlg() override;

  void SetRecord(CRotationDialogRecord& record);
  // The choices and the kept rectangle back; the preview result passes to the record.
  void GetRecord(CRotationDialogRecord& record);
  // The type is derived again from the angle unless it is an automatic one.
  void SetOperatorParameters(BOOL bClockwise, int nResultRectangle, COperator* pOperator, double dAngle, int nType);

  BOOL OnInitDialog() override;
  CSurfaceView* HitTestPreview(POINT* pPoint, UINT nMessage) override;
  using CKXDialog::HitTestPreview;

  BOOL ComputeRotation();
  // The angle of the current type, 0 when the texture analysis fails.
  BOOL ComputeTextureAlignmentAngle(int nAxis);
  const CKXMatrix16* GetResult() const { return m_pResult.get(); }
  const CSurfaceViewRotation& GetSourceView() const { return m_SourceView; }

  const CKXMatrix16* m_pSource = nullptr;   // not owned
  const CKXMatrix16* m_pDisplay = nullptr;  // not owned; analysed when the source has a mask
  double m_dAngle = 180.0;                  // anticlockwise, degrees
  double m_dClockwiseAngle = 180.0;
  int m_nRotationType = 0;
  int m_nResultRectangle = 0;  // 0 inner, 1 outer
  double m_KeptRectangle[8] = {};

 protected:
  DECLARE_MESSAGE_MAP()
  void DoDataExchange(CDataExchange* pDX) override;
  void OnOK() override;
  void OnRotationType(UINT nID);
  void OnResultRectangle();
  void OnSetFocusAnticlockwise();
  void OnSetFocusClockwise();
  LRESULT OnEditValidated(WPARAM wParam, LPARAM lParam);

  BOOL ApplyEditedAngle();
  void ShowSourceOutline(BOOL bShow);
  void RefreshResultView();
  void EnableResultRectangleChoice();
  void WriteAngleEdits();
  // The edit's text as an angle brought into [0, 360); FALSE after the edit's prompt.
  BOOL ReadAngle(CCustomEdit& edit, double& dAngle);
  // The angle typed for the current type (3 or 4), anticlockwise; FALSE after the prompt, the edits
  // then written again.
  BOOL ReadTypedAngle(double& dAngle);

  std::unique_ptr<CKXMatrix16> m_pResult;
  CSurfaceViewRotation m_SourceView;
  CSurfaceView m_ResultView;
  CCustomEdit m_AnticlockwiseEdit, m_ClockwiseEdit;
  CImageControl m_Pictures[9];  // beside the types and the result rectangles
};

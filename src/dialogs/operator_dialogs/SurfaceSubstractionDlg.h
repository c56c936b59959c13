// The surface subtraction dialog: two surfaces of the bank, B moved against A by whole points and
// lines (arrows, reset, the axis offsets or the peak of their intercorrelation), with A, B, the
// difference and the used portions shown and the displacement and RMS printed. The operator keeps
// the choice and computes the difference itself.
#pragma once

#include <memory>

#include "Controls.h"
#include "GdiObject.h"
#include "KXDialog.h"
#include "KXHyperLink.h"
#include "SurfaceView.h"

class CBankList;
class CKXMatrix16;
class CSurfaceSubtractionDialogRecord;

class CSurfaceSubstractionDlg : public CKXDialog {
 public:
  CSurfaceSubstractionDlg(int nMacroMode, COperator* pOperator, CWnd* pParent);
  ~CSurfaceSubstractionDlg() override;

  void SetRecord(CSurfaceSubtractionDialogRecord& record);
  // The offsets, methods, used-portion flags and the two surfaces chosen.
  void GetRecord(CSurfaceSubtractionDialogRecord& record) const;

  BOOL OnInitDialog() override;
  CSurfaceView* HitTestPreview(POINT* pPoint, UINT nMessage) override;
  using CKXDialog::HitTestPreview;

  void FillSurfaceLists();
  void SelectDefaultSurfaces();
  // Brings A and B to common steps when theirs differ (7566 when they cannot be); FALSE without a pair.
  BOOL MatchResolutions();
  void ComputeSubtraction();

  int m_nXOffset = 0;
  int m_nYOffset = 0;
  int m_bUseUsedA = FALSE;
  int m_bUseUsedB = FALSE;
  int m_bTemplateDetection = FALSE;
  int m_bTemplateOffsets = FALSE;
  CBankList* m_pBank = nullptr;              // not owned
  const CKXObject* m_pStoredA = nullptr;     // the operator's inputs, preselected
  const CKXObject* m_pStoredB = nullptr;
  CKXMatrix16* m_pSurfaceA = nullptr;        // the chosen surfaces (the bank's)
  CKXMatrix16* m_pSurfaceB = nullptr;
  std::unique_ptr<CKXMatrix16> m_pResampledA, m_pResampledB;
  std::unique_ptr<CKXMatrix16> m_pResult, m_pUsedA, m_pUsedB;
  double m_dRms = -8888.0;                   // µm
  BOOL m_bDetectionPossible = FALSE;         // neither surface has non-measured points
  CString m_strDisplacementFormat, m_strRmsFormat;
  CSurfaceView m_ViewA, m_ViewB, m_ResultView, m_UsedAView, m_UsedBView;
  CComboBox m_ListA, m_ListB;
  CKXHyperLink m_Link, m_RmsLink;
  CBitmap m_Arrows[5];

 protected:
  DECLARE_MESSAGE_MAP()
  void DoDataExchange(CDataExchange* pDX) override;
  void OnSelectSurfaceA();
  void OnSelectSurfaceB();
  void OnMoveUp() { Move(0, -1); }
  void OnMoveDown() { Move(0, 1); }
  void OnMoveLeft() { Move(-1, 0); }
  void OnMoveRight() { Move(1, 0); }
  void OnResetDisplacement();
  void OnUseOffsets();
  void OnAutomaticDetection();
  void OnTemplateOffsetsCheck();
  void OnTemplateDetectionCheck();
  void OnDestroy();

 private:
  // The pattern of the five displacement buttons.
  void SetOffsets(int nX, int nY);
  void Move(int dx, int dy) { SetOffsets(m_nXOffset + dx, m_nYOffset + dy); }
  void OnSelectSurface(CComboBox& list, CSurfaceView& view, CKXMatrix16*& pSurface);
  void ShowTexts();
};

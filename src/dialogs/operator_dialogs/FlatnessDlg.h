// The flatness dialog: the user places the level that separates the surface to study from the rest,
// and chooses the erosion of spikes and the smoothing; after every change the flatness surface is
// made again and shown beside the source with its height range, the flatness.
#pragma once

#include <memory>

#include "Controls.h"
#include "KXDialog.h"
#include "KXMatrix16.h"
#include "SurfaceView.h"

class CFlatnessDialogRecord;

constexpr int FLATNESS_MAX_ITERATIONS = 7;

class CFlatnessDlg : public CKXDialog {
 public:
  CFlatnessDlg(int nMacroMode, COperator* pOperator, CWnd* pParent);
  ~CFlatnessDlg() override;

  // The stored choices, limited to what the dialog offers, and the source surface.
  void SetRecord(CFlatnessDialogRecord& record);
  // The choices, the threshold position, and the modified surface (when there is one) as the
  // preview result.
  void GetRecord(CFlatnessDialogRecord& record);

  BOOL OnInitDialog() override;
  CSurfaceView* HitTestPreview(POINT* pPoint, UINT nMessage) override;
  using CKXDialog::HitTestPreview;
  // Reads the choices from the controls and makes the modified surface again.
  void Rebuild();

  int m_nIteration = 1;
  int m_nFilterSizeIndex = 0;  // window 2 x index + 3
  int m_nFilterTypeIndex = 0;  // median, arithmetic mean
  int m_bApplyFilter = FALSE;
  int m_bRemoveSpikes = FALSE;
  int m_nThresholdPosition = 0;  // 0..100, % of the height range
  const CKXMatrix16* m_pSource = nullptr;  // not owned
  std::unique_ptr<CKXMatrix16> m_pModified;
  CSurfaceView m_SourceView, m_ModifiedView;
  CSliderCtrl m_Slider;
  CSpinButtonCtrl m_IterationSpin;

 protected:
  DECLARE_MESSAGE_MAP()
  void DoDataExchange(CDataExchange* pDX) override;
  void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
  void OnIterationChanged();
  void OnOptionChanged();
  void ShowTexts();

  // Set until the dialog is ready and while it writes its own controls: no change is answered.
  BOOL m_bWriting = TRUE;
};

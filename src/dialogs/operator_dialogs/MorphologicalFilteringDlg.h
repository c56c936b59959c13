// The morphological filtering dialogs: a profile or a surface filtered by a segment (plane) or a disc
// (sphere) through one of six operations, the filtered line or surface (waviness) and the remainder
// (roughness) shown after each change and handed to the operator on OK. The profile dialog draws
// the waviness over the source and the roughness below it; the surface dialog shows the source, the
// roughness and the waviness side by side and tells the element's and the surface's sizes.
#pragma once

#include <memory>

#include "AbbottView.h"
#include "CustomEdit.h"
#include "KXDialog.h"
#include "KXHyperLink.h"
#include "KXMatrix16.h"
#include "ProfileView.h"
#include "SurfaceView.h"

class CMask;
class CMorphologicalFilteringDialogRecord;

// What both dialogs share: the operation radios, the element's shape and size, the result checks,
// the filter run and the ending.
class CMorphoFilteringDlgBase : public CKXDialog {
 public:
  CMorphoFilteringDlgBase(UINT nTemplate, int nMacroMode, COperator* pOperator, CWnd* pParent,
                          int nSizePause = EDIT_NOTIFY_PAUSE);
  ~CMorphoFilteringDlgBase() override;

  void SetRecord(CMorphologicalFilteringDialogRecord& record);
  // The choices, and the results wanted (waviness first) as the preview results.
  void GetRecord(CMorphologicalFilteringDialogRecord& record);

  // Operation code (what the operator stores) to radio and back; -1 when no radio is chosen.
  void SetOperation(int nCode);
  int GetOperation() const;

  // Runs the filter on the source: both results, the element's size in points.
  void Filter();
  virtual void ComputePreview(BOOL bCompute) = 0;
  // The previews let go of the results (before they are freed).
  virtual void DetachResults() = 0;

  BOOL m_bMacro = FALSE;
  int m_nOperationRadio = -1;
  int m_nElementShape = 0;
  double m_dElementSize = 0.0;  // mm; 0 while none is chosen
  BOOL m_bWantWaviness = FALSE, m_bWantRoughness = TRUE;
  CKXMatrix16* m_pSource = nullptr;  // not owned: the studiable filtered
  const CMask* m_pMask = nullptr;    // not owned
  std::unique_ptr<CKXMatrix16> m_pWaviness, m_pRoughness;
  int m_nElementX = 0, m_nElementY = 0;
  CCustomEdit m_SizeEdit;
  CKXHyperLink m_Link;

 protected:
  DECLARE_MESSAGE_MAP()
  void DoDataExchange(CDataExchange* pDX) override;
  void OnOK() override;
  void OnCancel() override;
  void OnOperation();
  void OnShape();
  void OnResultCheck();
  LRESULT OnSizeEdited(WPARAM wParam, LPARAM lParam);

  // The result check boxes of the template (waviness, roughness).
  virtual UINT WavinessCheckId() const = 0;
  virtual UINT RoughnessCheckId() const = 0;
  // The unit the size edit shows (the factor to millimetres of its text).
  virtual double SizeUnitFactor() const;
  // The size as the edit shows it.
  virtual void ShowSize();
  // The caption of the size edit for the shape, and the shape list's texts.
  void ShowSizeCaption();
  void FillShapeList(UINT nLine, UINT nRound);
  void InitCommon();
};

class CMorphologicalFilteringDlg : public CMorphoFilteringDlgBase {
 public:
  CMorphologicalFilteringDlg(int nMacroMode, COperator* pOperator, CWnd* pParent);
  ~CMorphologicalFilteringDlg() override;

  void SetRecord(CMorphologicalFilteringDialogRecord& record);
  BOOL OnInitDialog() override;
  void ComputePreview(BOOL bCompute) override;
  void DetachResults() override;

  CKXMatrix16* m_pShownSource = nullptr;  // not owned: the input's own studiable
  CDoubleProfileView m_SourceView;
  CProfileView m_RoughnessView;

 protected:
  UINT WavinessCheckId() const override;
  UINT RoughnessCheckId() const override;
};

class C3DMorphologicalFilteringDlg : public CMorphoFilteringDlgBase {
 public:
  C3DMorphologicalFilteringDlg(int nMacroMode, COperator* pOperator, CWnd* pParent);
  ~C3DMorphologicalFilteringDlg() override;

  void SetRecord(CMorphologicalFilteringDialogRecord& record);
  BOOL OnInitDialog() override;
  void ComputePreview(BOOL bCompute) override;
  void DetachResults() override;
  CSurfaceView* HitTestPreview(POINT* pPoint, UINT nMessage) override;
  using CKXDialog::HitTestPreview;

  CString m_strUnit;  // the unit of the size edit
  CSurfaceView m_SourceView, m_RoughnessView, m_WavinessView;

 protected:
  UINT WavinessCheckId() const override;
  UINT RoughnessCheckId() const override;
  double SizeUnitFactor() const override;
  void ShowSize() override;
  void ShowSizes(BOOL bElementPoints);
};

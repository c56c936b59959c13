// The filtering dialog of surfaces: Gaussian, spline or robust Gaussian filter at a cut-off chosen
// among five suggested for the surface or typed, with the surface edges cut or the end effects
// managed; the source with the filter window, the roughness and the waviness previewed at once.
#pragma once

#include "FilterDialogBase.h"
#include "KXHyperLink.h"
#include "SurfaceViewPreviews.h"

class CGaussianFilterDlg : public CFilterDialogBase {
 public:
  CGaussianFilterDlg(int nMacroMode, COperator* pOperator, CWnd* pParent);
  ~CGaussianFilterDlg() override;

  BOOL OnInitDialog() override;
  CSurfaceView* HitTestPreview(POINT* pPoint, UINT nMessage) override;
  using CKXDialog::HitTestPreview;
  void ComputePreview() override;
  void DetachPreviews() override;
  const CSurfaceViewWithFilter& GetSourceView() const { return m_SourceView; }

 protected:
  DECLARE_MESSAGE_MAP()
  void OnFilterChoice();

  CSurfaceViewWithFilter m_SourceView;
  CSurfaceView m_RoughnessView;
  CSurfaceView m_WavinessView;
  CKXHyperLink m_links[2];
};

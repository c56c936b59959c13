// The filtering dialog of profiles: six filters (Gaussian, 2CR, 2CR-PC, cubic spline, double Gaussian,
// robust Gaussian) at a suggested or typed cut-off, ends cut or end effects managed; the source with
// its waviness line and the roughness previewed, with a panel describing the source.
#pragma once

#include "AbbottView.h"
#include "FilterDialogBase.h"
#include "KXHyperLink.h"
#include "ProfileView.h"

class CNewProfileFilteringDlg : public CFilterDialogBase {
 public:
  CNewProfileFilteringDlg(int nMacroMode, COperator* pOperator, CWnd* pParent);
  ~CNewProfileFilteringDlg() override;

  BOOL OnInitDialog() override;
  void ComputePreview() override;
  void DetachPreviews() override;
  const CDoubleProfileView& GetSourceView() const { return m_SourceView; }

 protected:
  DECLARE_MESSAGE_MAP()
  void OnWantChanged();
  void OnFilterChoice();
  void EnableOk();

  CDoubleProfileView m_SourceView;
  CProfileView m_RoughnessView;
  CKXHyperLink m_link;
  CImageControl m_GaussianPicture;  // beside the Gaussian filter
};

// The frequency edition dialog of profiles: the positive half of the profile's amplitude spectrum,
// on which one band selects frequencies, its edges shown and typed as wavelengths; Include and
// Exclude take the band and its mirror through the zero frequency (undone in one step), and the
// filtered profile and the residue follow each step. The mask is always the replay of the steps.
#pragma once

#include <memory>

#include "CustomEdit.h"
#include "FrequencyEditionDlgBase.h"
#include "KXHyperLink.h"
#include "ProfileView.h"

class C2DFrequenciesEditionDlg : public CFrequencyEditionDlgBase {
 public:
  C2DFrequenciesEditionDlg(int nMacroMode, COperator* pOperator, CWnd* pParent);
  ~C2DFrequenciesEditionDlg() override;

  BOOL OnInitDialog() override;
  void RefreshSpectrumView() override;
  // The band's edges as frequency indices and wavelengths.
  void UpdateInterval();

  const CMask* GetMask() override { return m_SpectrumView.GetMask(); }
  const CSnake* GetContour() override { return GetBand(); }
  CSnake* GetBand() { return m_SpectrumView.GetMainSnake(); }

  double m_dLongWavelength = 0.0, m_dShortWavelength = 0.0;
  BOOL m_bLongEdgeValid = TRUE, m_bShortEdgeValid = TRUE;
  int m_nLongIndex = 0, m_nShortIndex = 0;

 protected:
  DECLARE_MESSAGE_MAP()
  void DoDataExchange(CDataExchange* pDX) override;
  void OnOK() override;
  void OnInclude() { RegionStep(LEVELOP_INCLUDE); }
  void OnExclude() { RegionStep(LEVELOP_EXCLUDE); }
  void OnUndo();
  void OnZoom(UINT nID);
  void OnScale(UINT nID);
  LRESULT OnEditChanged(WPARAM wParam, LPARAM lParam);
  void OnLButtonDown(UINT nFlags, CPoint point);
  void OnMouseMove(UINT nFlags, CPoint point);
  void OnLButtonUp(UINT nFlags, CPoint point);
  void OnPaint();

  void SetViewMask(CMask* pMask) override { m_SpectrumView.SetMask(pMask); }
  void ShowSpectrumImage(CKXMatrix16* pImage) override;
  void ShowPreviews(CKXMatrix16* pFiltered, CKXMatrix16* pResidue) override;
  void RegionStep(int nMode);
  void MoveEdgeFromEdit(UINT nID);
  int Points() const;
  double Band() const;  // B = 2 n dx

  CSpectrumProfileView m_SpectrumView;
  CProfileView m_FilteredView, m_ResidueView;
  CRect m_rcSpectrum;
  CCustomEdit m_LongEdit, m_ShortEdit;
  CKXHyperLink m_Links[2];
};

// The frequency edition dialog of profiles: the positive half of the profile's amplitude spectrum,
// on which one band selects frequencies, its edges shown and typed as wavelengths; Include and
// Exclude take the band and its mirror through the zero frequency (undone in one step), and the
// filtered profile and the residue follow each step. The mask is always the replay of the steps.
#pragma once

#include <memory>

#include "CustomEdit.h"
#include "KXDialog.h"
#include "KXHyperLink.h"
#include "LevelOperation.h"
#include "ProfileView.h"

class CFrequenciesEditionDialogRecord;
class CFrequenciesEditionOperator;
class CKXComplexMatrix;
class CKXMatrix16;
class CMask;
class CSnake;

class C2DFrequenciesEditionDlg : public CKXDialog {
 public:
  C2DFrequenciesEditionDlg(int nMacroMode, COperator* pOperator, CWnd* pParent);
  ~C2DFrequenciesEditionDlg() override;

  void SetRecord(CFrequenciesEditionDialogRecord& record);
  void GetRecord(CFrequenciesEditionDialogRecord& record);

  BOOL OnInitDialog() override;
  void RefreshSpectrumView();
  // The band's edges as frequency indices and wavelengths.
  void UpdateInterval();

  const CMask* GetMask() { return m_SpectrumView.GetMask(); }
  const CLevelOpArray& GetSteps() const { return m_aSteps; }
  CSnake* GetBand() { return m_SpectrumView.GetMainSnake(); }
  const CKXMatrix16* GetFiltered() const { return m_pFiltered; }
  const CKXMatrix16* GetResidue() const { return m_pResidue; }

  const CKXMatrix16* m_pWorkProfile = nullptr;      // not owned
  const CKXMatrix16* m_pWindowedProfile = nullptr;  // not owned
  const CKXMatrix16* m_pMaskCarrier = nullptr;      // not owned
  const CKXComplexMatrix* m_pSpectrum = nullptr;    // not owned
  CFrequenciesEditionOperator* m_pEdition = nullptr;
  std::unique_ptr<CSnake> m_pLastShape;
  int m_nScale = 1;
  BOOL m_bWantFiltered = TRUE, m_bWantOpposite = FALSE;
  int m_nZoom = 0;
  double m_dLongWavelength = 0.0, m_dShortWavelength = 0.0;
  BOOL m_bLongEdgeValid = TRUE, m_bShortEdgeValid = TRUE;
  int m_nLongIndex = 0, m_nShortIndex = 0;

 protected:
  DECLARE_MESSAGE_MAP()
  void DoDataExchange(CDataExchange* pDX) override;
  void OnOK() override;
  void OnInclude() { RegionStep(LEVELOP_INCLUDE); }
  void OnExclude() { RegionStep(LEVELOP_EXCLUDE); }
  void OnInvert();
  void OnIncludeAll();
  void OnExcludeAll();
  void OnUndo();
  void OnZoom(UINT nID);
  void OnScale(UINT nID);
  void OnWanted();
  LRESULT OnEditChanged(WPARAM wParam, LPARAM lParam);
  void OnLButtonDown(UINT nFlags, CPoint point);
  void OnMouseMove(UINT nFlags, CPoint point);
  void OnLButtonUp(UINT nFlags, CPoint point);
  void OnPaint();

  void RegionStep(int nMode);
  void AfterStep();
  BOOL RebuildMask();
  void UpdatePreviews();
  void UpdateOkButton();
  BOOL BuildSpectrumImage();
  void MoveEdgeFromEdit(UINT nID);
  int Points() const;
  double Band() const;  // B = 2 n dx

  std::unique_ptr<CKXMatrix16> m_pSpectrumImage;
  CLevelOpArray m_aSteps;  // owned
  std::unique_ptr<CMask> m_pInitialMask;
  CSpectrumProfileView m_SpectrumView;
  CProfileView m_FilteredView, m_ResidueView;
  CRect m_rcSpectrum;
  CKXMatrix16* m_pFiltered = nullptr;  // the operator's
  CKXMatrix16* m_pResidue = nullptr;   // the operator's
  CCustomEdit m_LongEdit, m_ShortEdit;
  CKXHyperLink m_Links[2];
};

// The frequency edition dialog of surfaces: the amplitude spectrum of the windowed surface, on which
// the user draws an ellipse about the zero frequency, a free polygon or a portion of a ring and
// includes or excludes its frequencies (polygons and portions with their mirror through the zero
// frequency, undone in one step); the filtered surface and the residue follow each step. The mask
// is always the replay of the steps.
#pragma once

#include <memory>

#include "FrequencyEditionDlgBase.h"
#include "KXHyperLink.h"
#include "SurfaceView.h"

class CSurfaceViewWithSnakeAndMask;

class CFrequenciesEditionDlg : public CFrequencyEditionDlgBase {
 public:
  CFrequenciesEditionDlg(int nMacroMode, COperator* pOperator, CWnd* pParent);
  ~CFrequenciesEditionDlg() override;

  BOOL OnInitDialog() override;
  BOOL FilterMessage(MSG* pMsg) override;
  CSurfaceView* HitTestPreview(POINT* pPoint, UINT nMessage) override;
  void AfterPreviewMessage(CWnd* pPreview, UINT nMessage) override;
  using CKXDialog::HitTestPreview;
  void RefreshSpectrumView() override;

  // The readout of the contour's current point: wavelength in the working surface's length unit,
  // angle in degrees.
  void UpdateCurrentPoint();
  // Drops the last step (with its mirrored first half) and replays the others.
  void Undo();

  const CMask* GetMask() override;
  const CSnake* GetContour() override;
  CSurfaceViewWithSnakeAndMask* GetSpectrumView() const { return m_pSpectrumView.get(); }

  int m_nContour = 0;  // 0 ellipse, 1 free polygon, 2 portion
  double m_dWavelength = 0.0, m_dAngle = 0.0;
  BOOL m_bPointValid = TRUE;
  BOOL m_bEditHasFocus = FALSE;

 protected:
  DECLARE_MESSAGE_MAP()
  void OnOK() override;
  void OnContour(UINT nID);
  void OnInclude() { RegionStep(LEVELOP_INCLUDE); }
  void OnExclude() { RegionStep(LEVELOP_EXCLUDE); }
  void OnUndo() { Undo(); }
  void OnZoom(UINT nID);
  void OnScale(UINT nID);
  void OnEditChange();
  void OnEditSetFocus() { m_bEditHasFocus = TRUE; }
  void OnEditKillFocus() { m_bEditHasFocus = FALSE; }
  void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
  void OnPaint();

  void SetViewMask(CMask* pMask) override;
  void ShowSpectrumImage(CKXMatrix16* pImage) override;
  void ShowPreviews(CKXMatrix16* pFiltered, CKXMatrix16* pResidue) override;
  void AfterWholeMaskStep() override { EndContourEdit(); }
  void RegionStep(int nMode);
  void EndContourEdit();
  void MembersToControls();
  void EnableRegionButtons(BOOL bEnable);
  void ApplyZoom();
  void DefaultEllipse();
  void MovePointFromEdits();
  double Lx() const;
  double Ly() const;

  std::unique_ptr<CSurfaceViewWithSnakeAndMask> m_pSpectrumView;
  CSurfaceView m_FilteredView, m_ResidueView;
  CKXHyperLink m_Links[2];
  BOOL m_bUpdatingEdits = FALSE;
};

// The frequency edition dialog of surfaces: the amplitude spectrum of the windowed surface, on which
// the user draws an ellipse about the zero frequency, a free polygon or a portion of a ring and
// includes or excludes its frequencies (polygons and portions with their mirror through the zero
// frequency, undone in one step); the filtered surface and the residue follow each step. The mask
// is always the replay of the steps.
#pragma once

#include <memory>

#include "KXDialog.h"
#include "KXHyperLink.h"
#include "LevelOperation.h"
#include "SurfaceView.h"

class CFrequenciesEditionDialogRecord;
class CFrequenciesEditionOperator;
class CKXComplexMatrix;
class CKXMatrix16;
class CMask;
class CSnake;
class CSurfaceViewWithSnakeAndMask;

class CFrequenciesEditionDlg : public CKXDialog {
 public:
  CFrequenciesEditionDlg(int nMacroMode, COperator* pOperator, CWnd* pParent);
  ~CFrequenciesEditionDlg() override;

  void SetRecord(CFrequenciesEditionDialogRecord& record);
  // The choices, the current contour and copies of the steps back.
  void GetRecord(CFrequenciesEditionDialogRecord& record) const;

  BOOL OnInitDialog() override;
  BOOL FilterMessage(MSG* pMsg) override;
  CSurfaceView* HitTestPreview(POINT* pPoint, UINT nMessage) override;
  void AfterPreviewMessage(CWnd* pPreview, UINT nMessage) override;
  using CKXDialog::HitTestPreview;
  virtual void RefreshSpectrumView();

  // The readout of the contour's current point: wavelength in the working surface's length unit,
  // angle in degrees.
  void UpdateCurrentPoint();
  // Drops the last step (with its mirrored first half) and replays the others.
  void Undo();

  const CMask* GetMask() const;
  const CLevelOpArray& GetSteps() const { return m_aSteps; }
  CSurfaceViewWithSnakeAndMask* GetSpectrumView() const { return m_pSpectrumView.get(); }
  const CKXMatrix16* GetFiltered() const { return m_pFiltered; }
  const CKXMatrix16* GetResidue() const { return m_pResidue; }

  const CKXMatrix16* m_pWorkSurface = nullptr;      // not owned
  const CKXMatrix16* m_pWindowedSurface = nullptr;  // not owned
  const CKXMatrix16* m_pMaskCarrier = nullptr;      // not owned; the spectrum's size for the replay
  const CKXMatrix16* m_pSource = nullptr;           // not owned
  const CKXComplexMatrix* m_pSpectrum = nullptr;    // not owned
  CFrequenciesEditionOperator* m_pEdition = nullptr;
  std::unique_ptr<CSnake> m_pLastShape;  // the operator's last contour
  int m_nScale = 1;                      // 0 linear, 1 logarithmic
  BOOL m_bWantFiltered = TRUE, m_bWantOpposite = FALSE;
  int m_nZoom = 0;     // factor 2^m_nZoom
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
  void OnInvert();
  void OnIncludeAll();
  void OnExcludeAll();
  void OnUndo() { Undo(); }
  void OnZoom(UINT nID);
  void OnScale(UINT nID);
  void OnWanted();
  void OnEditChange();
  void OnEditSetFocus() { m_bEditHasFocus = TRUE; }
  void OnEditKillFocus() { m_bEditHasFocus = FALSE; }
  void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
  void OnPaint();

  void RegionStep(int nMode);
  void EndContourEdit();
  // The mask replayed from the steps, given to the spectrum view; FALSE when no mask could be built.
  BOOL RebuildMask();
  void UpdatePreviews();
  void UpdateOkButton();
  void MembersToControls();
  void EnableRegionButtons(BOOL bEnable);
  void ApplyZoom();
  void DefaultEllipse();
  BOOL BuildSpectrumImage();
  void MovePointFromEdits();
  double Lx() const;
  double Ly() const;

  std::unique_ptr<CKXMatrix16> m_pSpectrumImage;
  std::unique_ptr<CMask> m_pInitialMask;  // the mask the operator handed over
  CLevelOpArray m_aSteps;                  // owned
  std::unique_ptr<CSurfaceViewWithSnakeAndMask> m_pSpectrumView;
  CSurfaceView m_FilteredView, m_ResidueView;
  CKXMatrix16* m_pFiltered = nullptr;  // the operator's
  CKXMatrix16* m_pResidue = nullptr;   // the operator's
  CKXHyperLink m_Links[2];
  BOOL m_bUpdatingEdits = FALSE;
};

// What the surface and profile frequency edition dialogs share: the operator's spectrum and profiles,
// the step list whose replay is the mask, the choices handed back, the previews the operator computes,
// and the buttons that change the whole mask.
#pragma once

#include <memory>

#include "KXDialog.h"
#include "LevelOperation.h"

class CFrequenciesEditionDialogRecord;
class CFrequenciesEditionOperator;
class CKXComplexMatrix;
class CKXMatrix16;
class CMask;
class CSnake;

class CFrequencyEditionDlgBase : public CKXDialog {
 public:
  CFrequencyEditionDlgBase(UINT nIDTemplate, int nMacroMode, COperator* pOperator, CWnd* pParent);
  ~CFrequencyEditionDlgBase() override;

  void SetRecord(CFrequenciesEditionDialogRecord& record);
  // The choices, the current contour, the mask and copies of the steps back.
  void GetRecord(CFrequenciesEditionDialogRecord& record);

  virtual const CMask* GetMask() = 0;
  virtual const CSnake* GetContour() = 0;
  const CLevelOpArray& GetSteps() const { return m_aSteps; }
  const CKXMatrix16* GetFiltered() const { return m_pFiltered; }
  const CKXMatrix16* GetResidue() const { return m_pResidue; }

  const CKXMatrix16* m_pWorkSurface = nullptr;      // not owned: the source at power-of-two sizes
  const CKXMatrix16* m_pWindowedSurface = nullptr;  // not owned
  const CKXMatrix16* m_pMaskCarrier = nullptr;      // not owned: the spectrum's size for the replay
  const CKXMatrix16* m_pSource = nullptr;           // not owned
  const CKXComplexMatrix* m_pSpectrum = nullptr;    // not owned
  CFrequenciesEditionOperator* m_pEdition = nullptr;
  std::unique_ptr<CSnake> m_pLastShape;  // the operator's last contour
  int m_nScale = 1;                      // 0 linear, 1 logarithmic
  BOOL m_bWantFiltered = TRUE, m_bWantOpposite = FALSE;
  int m_nZoom = 0;  // factor 2^m_nZoom

 protected:
  DECLARE_MESSAGE_MAP()
  // The view takes the mask the steps give; the previews show the operator's results.
  virtual void SetViewMask(CMask* pMask) = 0;
  virtual void ShowSpectrumImage(CKXMatrix16* pImage) = 0;
  virtual void ShowPreviews(CKXMatrix16* pFiltered, CKXMatrix16* pResidue) = 0;
  virtual void RefreshSpectrumView() = 0;
  // After a whole-mask button, before the previews (the surface dialog ends its contour edit).
  virtual void AfterWholeMaskStep() {}

  void OnInvert();
  void OnIncludeAll();
  void OnExcludeAll();
  void OnWanted();
  BOOL BuildSpectrumImage();
  BOOL RebuildMask();
  void UpdatePreviews();
  void UpdateOkButton();
  // The mask, the spectrum, the previews and OK follow a change of the steps; Undo as given.
  void StepsChanged(BOOL bUndo);

  std::unique_ptr<CKXMatrix16> m_pSpectrumImage;
  std::unique_ptr<CMask> m_pInitialMask;  // the mask the operator handed over
  CLevelOpArray m_aSteps;                  // owned
  CKXMatrix16* m_pFiltered = nullptr;      // the operator's
  CKXMatrix16* m_pResidue = nullptr;       // the operator's
};

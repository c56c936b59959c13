// "Fusion of the topography and reflection data": how the topography points whose reflection is below
// a threshold are treated when a file holds both, with the two data sets shown side by side.
#pragma once

#include <memory>

#include "KXDialog.h"
#include "ProfileView.h"
#include "SurfaceView.h"

class CDIB;
class CKXObject;

// The dialog's method index of the caller's code (codes 4 and 5 are swapped; above 5 or below 0: -1),
// and the way back.
int FusionMethodIndexOfCode(int nCode);
int FusionMethodCodeOfIndex(int nIndex);

class CFusionDlg : public CKXDialog {
  DECLARE_DYNAMIC(CFusionDlg)
 public:
  CFusionDlg(const CKXObject* pTopography, const CKXObject* pReflection, CWnd* pParent = nullptr);
  ~CFusionDlg() override;

  BOOL OnInitDialog() override;
  CSurfaceView* HitTestPreview(POINT* pPoint, UINT nMessage) override;
  using CKXDialog::HitTestPreview;

  const CKXObject* m_pTopography;  // not owned
  const CKXObject* m_pReflection;  // not owned
  int m_nMethod = -1;              // dialog index
  double m_dThreshold = 0;         // %
  int m_bInsertReflection = 0;
  int m_nNeighbourhood = 5;        // shown, never returned
  CString m_strReflectionMax;
  CProfileView m_TopographyProfile, m_ReflectionProfile;
  CSurfaceView m_TopographySurface, m_ReflectionSurface;
  std::unique_ptr<CDIB> m_pStrip;
  CRect m_rcStrip;

 protected:
  DECLARE_MESSAGE_MAP()
  void DoDataExchange(CDataExchange* pDX) override;
  void OnMethod();
  void OnPaint();
  void PaintStrip();
  void EnableNeighbourhood();
};

// The fusion question: method code, threshold and insert flag in, and out on Proceed only; the
// neighbourhood size is shown, never returned. The dialog's result (IDOK, IDCANCEL, or 3 when a
// preview could not be made).
INT_PTR RunFusionDialog(int& nInsertReflection, int& nMethod, double& dThreshold, int nNeighbourhood,
                        const CKXObject& topography, const CKXObject& reflection, CWnd* pParent);

// The critical size and critical spacing study of a profile: Pa, Pq, Psk or Pku of the unfiltered
// profile as the evaluated length is reduced step by step, or as the profile is resampled ever more
// sparsely; the curve against the iteration can be exported as text.
#pragma once

#include <memory>

#include "ProfileReserve.h"
#include "StudyFrameOf.h"

class CKXMatrix16;

class CCriticalSizeReserve : public CStudyFrameOf<CCriticalSizeReserve, CProfileReserve> {
  DECLARE_SERIAL(CCriticalSizeReserve)
 public:
  enum { PARAMETER_PA = 0, PARAMETER_PQ = 1, PARAMETER_PSK = 2, PARAMETER_PKU = 3 };
  static constexpr int kMaxSizeIterations = 200;
  static constexpr int kMinSizeIterations = 10;
  static constexpr int kSpacingIterations = 30;

  CCriticalSizeReserve();
  CCriticalSizeReserve(CView* pView, const CRect& rect, int nBankPosition = -1);
  CCriticalSizeReserve(const CCriticalSizeReserve& other);
  ~CCriticalSizeReserve() override;

  // Schema 1.
  void Serialize(CArchive& ar) override;
  BOOL InitReserve() override;
  void DoDrawings(CDC* pDC, int left, int top, int right, int bottom) override;
  BOOL OnCommand(UINT nID) override;
  void OnUpdateCommandUI(CCmdUI* pCmdUI) override;
  BOOL BuildContextMenu() override;
  void UpdateAxes() override;
  CKXMatrix16* GetMatrix() const override;

  // FALSE without a bound profile. The curve holds one point per iteration (none when the profile
  // is too short for one).
  BOOL ComputeCurve();
  // The curve to a text file named in the save dialog; FALSE when cancelled or not written.
  BOOL ExportCurve();
  // The parameter of m_nParameter on the whole profile as one sampling length; -8888 when none.
  double ComputeParameter(const CKXMatrix16* pProfile) const;
  // The title: mode, step in critical-size mode, parameter.
  CString GetCaption() const;
  // The file name the export offers.
  CString GetDefaultExportName() const;

  BOOL m_bCriticalSize = TRUE;
  int m_nParameter = PARAMETER_PA;
  double m_dStep = 400.0;  // µm
  double m_dReserved = 1.0;
  std::unique_ptr<CKXMatrix16> m_pCurve;
  double m_dSmallest = 0, m_dLargest = 0;

 private:
  void InitCriticalDefaults();
  const CKXMatrix16* BoundProfile() const;
  void Recompute();
};

CReserve* NewCriticalSizeReserve(CView* pView, const CRect& rect, int nBankPosition);

// The PAM table of a 256 x 256 surface: each row taken as a profile, the rows of largest and
// smallest total height of each quarter, and the developed surface, as a fixed text table.
#pragma once

#include "TextReserve.h"
#include "StudyFrameOf.h"

class CKXMatrix16;

// The statistics of one row: total height and Rz in Z steps, moment ratios about zero.
struct TPamRowStats {
  double dTotalHeight;
  double dRz;
  double dSkewness;
  double dKurtosis;
};

class CPAMParametersReserve : public CStudyFrameOf<CPAMParametersReserve, CTextReserve> {
  DECLARE_SERIAL(CPAMParametersReserve)
 public:
  static constexpr UINT kSchema = 10;
  static constexpr int kSize = 256;
  static constexpr int kHalfWidth = 30;

  CPAMParametersReserve();
  CPAMParametersReserve(CView* pView, const CRect& rect, int nBankPosition = -1);
  CPAMParametersReserve(const CPAMParametersReserve& other);

  // Schema 10 written; 1 to 10 read; the values are computed again after a load.
  void Serialize(CArchive& ar) override;
  void BuildText(void* pData) override;

  // 0 with the warning and the values unchanged unless the surface is 256 x 256.
  BOOL ComputeValues(const CKXMatrix16* pSurface);
  static TPamRowStats ComputeRowStatistics(const LONG* z, int n);
  static double ComputeDevelopedArea(const CKXMatrix16* pSurface);

  double m_dRzMaxi = -8888.0;
  double m_dRzMoye = -8888.0;
  double m_dRzMini = -8888.0;
  double m_dRtMaxi = -8888.0;
  double m_dRtMoye = -8888.0;
  double m_dRtMini = -8888.0;
  double m_dSk = -8888.0;
  double m_dEk = -8888.0;
  double m_dSDev = -8888.0;

 private:
  void InitDefaults();
  CKXMatrix16* BoundMatrix() const;
};

CReserve* NewPAMParametersReserve(CView* pView, const CRect& rect, int nBankPosition);

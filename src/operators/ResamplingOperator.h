// The resampling operator: a profile or a surface to another number of points, given as sizes or
// as spacings (mm), its heights optionally requantised to another Z spacing.
#pragma once

#include <vector>

#include "Operator.h"
#include "OperatorHost.h"

// X-Y choices of the surface dialog.
constexpr int RESAMPLING_KEEP_SIZE = 0;
constexpr int RESAMPLING_BY_SIZES = 1;
constexpr int RESAMPLING_BY_SPACINGS = 2;

// What "C2DResamplingDlg" (profiles) and "CResamplingDlg" (surfaces) take and give back. Profiles
// use only the spacing choice (keep or by spacings), the X and Z spacings and m_bChangeZ.
class CResamplingDialogRecord : public COperatorDialogRecord {
 public:
  using COperatorDialogRecord::COperatorDialogRecord;
  int m_nXYChoice = RESAMPLING_KEEP_SIZE;
  double m_dXSize = 256.0, m_dYSize = 256.0;
  BOOL m_bMaintainRatio = TRUE;
  BOOL m_bSameSpacing = TRUE;
  BOOL m_bChangeZ = FALSE;
  double m_dXSpacing = -1.0, m_dYSpacing = -1.0, m_dZSpacing = -1.0;  // mm
};

class CResamplingOperator : public COperator {
  DECLARE_SERIAL(CResamplingOperator)

 public:
  CResamplingOperator();
  explicit CResamplingOperator(UINT nInputId);

  // Schema 21; reads schemas 1 to 21.
  void Serialize(CArchive& ar) override;
  static constexpr UINT CURRENT_SCHEMA = 21;

  BOOL InitOperator(BOOL bArg) override;
  BOOL DefineOperator(CView* pView) override;
  BOOL RunOperator() override;
  CString GetDescription(int nKind, const CKXObject* pResult) const override;
  CDIB* MakeSurfaceThumbnail(CBankList*, const RECT&, const CKXPalette*, int) override { return nullptr; }

  // The spacings (mm) offered for axis 1 (X), 2 (Y) or 3 (Z) of the input, largest first.
  void GetProposedSteps(std::vector<double>& steps, int nAxis) const;

  int m_nXSize = 256;
  int m_nYSize = 256;
  int m_nZLevels = -1;
  double m_dXSpacing = -1.0;
  double m_dYSpacing = -1.0;
  double m_dZSpacing = -1.0;
  BOOL m_bChangeXYSpacing = FALSE;
  BOOL m_bUseSameSpacingForXAndY = TRUE;
  BOOL m_bMaintainRatio = TRUE;
  BOOL m_bKeepOriginalSize = TRUE;
  BOOL m_bKeepOriginalResolution = TRUE;

 private:
  void ReadDefaults(const CKXObject& input);
  void AdaptToNewInput(const CKXObject& input);
};

// The spacings offered for an axis of n points (Z: levels) at step s (mm) whose step unit is
// strUnit: the nice sequence (5, 2, 1 per decade) or the decade sequence, between L/10 and L/nMax.
std::vector<double> ProposedSpacings(double dCount, double dStepMm, const CString& strUnit, BOOL bNice);

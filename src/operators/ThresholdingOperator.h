// The thresholding operators: a profile or surface cut at two heights (clamped, or made
// non-measured outside the band), and a binary image of the points above or below one height.
#pragma once

#include <memory>

#include "BinaryMatrix.h"
#include "Operator.h"
#include "OperatorHost.h"

// What "C2DThresholdDlg" (profiles) and "CThresholdDlg" (surfaces) take and give back, in the
// dialogs' units: ratios as fractions (profiles) or tenths of a percent (surfaces), depths in the
// studiable's Z length unit.
class CThresholdDialogRecord : public COperatorDialogRecord {
 public:
  using COperatorDialogRecord::COperatorDialogRecord;
  BOOL m_bRatio = TRUE;
  BOOL m_bNonMeasured = FALSE;
  double m_dHigh = 0.0, m_dLow = 0.0;
};

// What "CBinaryThresholdDlg" takes and gives back; its preview result, when it made one, is the image.
class CBinaryThresholdDialogRecord : public COperatorDialogRecord {
 public:
  using COperatorDialogRecord::COperatorDialogRecord;
  int m_nReference = 1;
  BOOL m_bBelow = FALSE;
  double m_dPercent = 0.0;  // of the Z range, down from the highest point
};

// References of the binary threshold.
constexpr int BINARY_FROM_LOWEST = 0;
constexpr int BINARY_FROM_MEAN_PLANE = 1;
constexpr int BINARY_DEPTH_FROM_HIGHEST = 2;

class CThresholdingOperator : public COperator {
  DECLARE_SERIAL(CThresholdingOperator)

 public:
  CThresholdingOperator();
  explicit CThresholdingOperator(UINT nInputId);

  // Schema 5; reads schemas 1 to 5. Thresholds read as fractions are written as depths.
  void Serialize(CArchive& ar) override;
  static constexpr UINT CURRENT_SCHEMA = 5;

  BOOL InitOperator(BOOL bArg) override;
  BOOL DefineOperator(CView* pView) override;
  BOOL RunOperator() override;
  CString GetDescription(int nKind, const CKXObject* pResult) const override;
  // The base thumbnail with the kept band in the given palette and the cut parts in the photo palette.
  CDIB* MakeSurfaceThumbnail(CBankList* pBank, const RECT& rect, const CKXPalette* pPalette,
                             int nNonMeasuredColor) override;
  // The profile in grey with the thresholded profile over it.
  CDIB* MakeProfileThumbnail(CBankList* pBank, CDC* pDC, const RECT& rect, const CKXPalette* pPalette,
                             int nColor) override;

  // The fraction 0..1 of the Z range, from the lowest point, at which the bearing-ratio curve
  // reaches the ratio (percent).
  double HeightFractionAtMaterialRatio(const CKXMatrix16& studiable, double dRatio) const;

  BOOL m_bTpThresholdSelected = TRUE;
  double m_dHighThreshold = 0.5;
  double m_dLowThreshold = 99.5;
  CString m_strLowText, m_strHighText, m_strUnitText;
  BOOL m_bThreshold = TRUE;
  BOOL m_bFractionThresholds = FALSE;

 protected:
  // The band as fractions of the Z range from the lowest point; invalid depths switch to ratios.
  void GetBandFractions(const CKXMatrix16& input, double& dHigh, double& dLow);
};

class CBinaryThresholdingOperator : public CThresholdingOperator {
  DECLARE_SERIAL(CBinaryThresholdingOperator)

 public:
  CBinaryThresholdingOperator();
  // The parameters of the last dialog (section "Dialogs\Binarization").
  explicit CBinaryThresholdingOperator(UINT nInputId);
  ~CBinaryThresholdingOperator() override;

  // Schema 6; reads schemas 1 to 6.
  void Serialize(CArchive& ar) override;
  static constexpr UINT CURRENT_SCHEMA = 6;

  BOOL InitOperator(BOOL bArg) override;
  BOOL DefineOperator(CView* pView) override;
  BOOL RunOperator() override;
  CString GetDescription(int nKind, const CKXObject* pResult) const override;

  // The base thumbnail with the set side in the given palette and the other in the photo palette.
  CDIB* MakeSurfaceThumbnail(CBankList* pBank, const RECT& rect, const CKXPalette* pPalette,
                             int nNonMeasuredColor) override;

  // Height above the lowest point (mm) of a threshold t (mm) as the reference expresses it, and back.
  double HeightFromThreshold(const CKXMatrix16& m, double t) const;
  double ThresholdFromHeight(const CKXMatrix16& m, double h) const;

  std::unique_ptr<CBinaryMatrix> m_pPreviewBinary;
  BOOL m_bAbove = TRUE;
  int m_nReference = BINARY_FROM_MEAN_PLANE;
  double m_dThreshold = 0.0;
  int m_nThresholdState = 2;
};

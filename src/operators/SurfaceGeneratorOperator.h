// The surface generator: a synthetic profile or surface (waves, a slope, a sphere, holes, random
// heights, a formula) with an optional added slope and outliers, for trying the other functions.
// It has no source studiable.
#pragma once

#include "Operator.h"
#include "OperatorHost.h"

// The generator's parameters, as the operator keeps them and its dialog edits them.
struct TSurfaceGeneratorParameters {
  int m_nStudiable = 0;  // 0 surface, 1 profile
  double m_dCyclicRatio = 0.5;
  double m_dXLength = 1.0;  // mm
  double m_dYLength = 1.0;
  int m_nNbPoints = 256;
  int m_nNbLines = 256;
  double m_dPeriod = 0.2;  // mm
  double m_dRange = 100.0;  // µm
  int m_nForm = 0;
  BOOL m_bGeometricError = FALSE;
  double m_dPickupLength = 60.0;
  double m_dPickupHeight = 7.0;
  double m_dRadius = 12.5;
  CString m_strEquation;
  BOOL m_bAddSlope = FALSE;
  double m_dSlope = 10.0;  // µm/mm
  double m_dPeriod2 = 0.2;
  double m_dRange2 = 100.0;
  double m_dHoleSizeX = 25.0;  // percent of the length
  double m_dHoleSizeY = 25.0;
  double m_dZSpacing = 1.0;  // nm
  BOOL m_bAddOutliers = FALSE;
  int m_nNbOutliers = 1;
  double m_dTheta = 10.0;  // degrees
};

// What "CSurfaceGeneratorDlg" takes and gives back.
class CSurfaceGeneratorDialogRecord : public COperatorDialogRecord {
 public:
  CSurfaceGeneratorDialogRecord() : COperatorDialogRecord(u"CSurfaceGeneratorDlg") {}
  TSurfaceGeneratorParameters m_parameters;
};

class CSurfaceGeneratorOperator : public COperator {
  DECLARE_SERIAL(CSurfaceGeneratorOperator)

 public:
  CSurfaceGeneratorOperator() = default;
  explicit CSurfaceGeneratorOperator(UINT nInputId) : COperator(nInputId) {}

  // Schema 6; reads schemas 1 to 6. The hole sizes and the orientation go into the reserved block
  // behind a marker (readers that do not know it skip the block); without it they are 25, 25, 10.
  void Serialize(CArchive& ar) override;
  static constexpr UINT CURRENT_SCHEMA = 6;

  BOOL InitOperator(BOOL bArg) override;
  BOOL DefineOperator(CView* pView) override;
  BOOL RunOperator() override;
  CString GetDescription(int nKind, const CKXObject* pResult) const override;
  CString GetResultName(const CKXObject* pResult) const override;

  // Sizes the dialog accepts: a profile of at least 128 points, a surface of 4 to 2048 lines and
  // points.
  static BOOL AreSizesAccepted(int nPoints, int nLines);

  TSurfaceGeneratorParameters m_p;
};

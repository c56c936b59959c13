// Profiles extracted from a surface, or from every surface of a series, along a shape: a polyline,
// an oblique segment, a horizontal or vertical line, or a circle. The shape's points are kept in
// fractions of the extent and, when the operator is re-applied to another studiable, follow it by
// point index or by length.
#pragma once

#include <vector>

#include "Operator.h"
#include "OperatorHost.h"
#include "Snake.h"

// How the points follow a new studiable (m_nUnitSelected).
constexpr int EXTRACTION_FOLLOW_POINTS = 0;
constexpr int EXTRACTION_FOLLOW_LENGTHS = 1;
constexpr int EXTRACTION_FOLLOW_NOTHING = 2;

// What "CProfExtractionDlg" takes and gives back. The shape of its preview, when it holds one, is
// given back as its kind, points and selected point.
class CProfileExtractionDialogRecord : public COperatorDialogRecord {
 public:
  CProfileExtractionDialogRecord() : COperatorDialogRecord(u"CProfExtractionDlg") {}
  int m_nUnitSelected = 0;
  int m_nResolution = 0;
  BOOL m_bClockwise = TRUE;  // the direction choice's first option
  BOOL m_bHasShape = FALSE;
  int m_nSnakeType = SNAKE_HORIZONTAL_SEGMENT;
  int m_nSelectedPoint = 1;
  std::vector<CRealPoint> m_points;
};

class CProfileExtractionOperator : public COperator {
  DECLARE_SERIAL(CProfileExtractionOperator)

 public:
  CProfileExtractionOperator() = default;
  explicit CProfileExtractionOperator(UINT nInputId) : COperator(nInputId) {}

  // Schema 3; reads 1 to 3.
  void Serialize(CArchive& ar) override;
  static constexpr UINT CURRENT_SCHEMA = 3;

  BOOL InitOperator(BOOL bArg) override;
  BOOL DefineOperator(CView* pView) override;
  BOOL RunOperator() override;
  CString GetDescription(int nKind, const CKXObject* pResult) const override;
  CSnake* CreatePreviewSnake() override;
  BOOL IsInteractive() const override { return TRUE; }
  void SetPreviewSnake(CSnake* pSnake) override;

  // The points moved onto the studiable as m_nUnitSelected asks (from the reference counts or lengths).
  void RescalePoints(const CKXObject* pStudiable);

  int m_nSnakeType = SNAKE_HORIZONTAL_SEGMENT;
  std::vector<CRealPoint> m_pPoints;  // m_nPointCount is its size
  int m_nUnitSelected = EXTRACTION_FOLLOW_POINTS;
  int m_nResolution = 0;
  int m_nSelectedPoint = 1;
  BOOL m_bClockwise = TRUE;
  int m_nRefNx = 0, m_nRefNy = 0;
  double m_dRefXLength = 0.0, m_dRefYLength = 0.0;
};

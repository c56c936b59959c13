// The profile shifting operator: the profiles of a series aligned along X on the first one, over an
// area of the profiles and within a largest shift, and cut to the part they all share.
#pragma once

#include "Operator.h"
#include "OperatorHost.h"

// What "CProfileShiftingDlg" takes and gives back.
class CProfileShiftingDialogRecord : public COperatorDialogRecord {
 public:
  CProfileShiftingDialogRecord() : COperatorDialogRecord(u"CProfileShiftingDlg") {}
  double m_dAreaStart = 0.25;
  double m_dAreaEnd = 0.5;
  double m_dMaxShiftPercent = 5.0;
};

class CProfileShiftingOperator : public COperator {
  DECLARE_SERIAL(CProfileShiftingOperator)

 public:
  CProfileShiftingOperator() = default;
  explicit CProfileShiftingOperator(UINT nInputId) : COperator(nInputId) {}

  void Serialize(CArchive& ar) override;
  static constexpr UINT CURRENT_SCHEMA = 1;

  BOOL InitOperator(BOOL) override { return TRUE; }
  BOOL DefineOperator(CView* pView) override;
  BOOL RunOperator() override;
  CString GetDescription(int nKind, const CKXObject* pResult) const override;
  // The area as a fixed-height rectangle over the whole height; the caller owns it.
  CSnake* CreatePreviewSnake() override;
  BOOL IsInteractive() const override { return TRUE; }
  // Takes the area from the shape's top corners and asks the page view for a new preview.
  void SetPreviewSnake(CSnake* pSnake) override;

  double m_dAreaStart = 0.25;  // fractions of the first profile's length
  double m_dAreaEnd = 0.5;
  double m_dMaxShift = 0.05;   // fraction of the first profile's point count
};

// The stress difference map: two scans of one wafer, before and after a process step, each a disc of
// meridians; per meridian the difference of their polynomial forms, levelled on its outer bands and
// centred, makes the meridian of a new disc.
#pragma once

#include "Operator.h"
#include "OperatorHost.h"

// What "COpStressDlg" takes and gives back: the two discs chosen among the entries before the
// operator's own, and the order of the polynomial.
class CStressDialogRecord : public COperatorDialogRecord {
 public:
  CStressDialogRecord() : COperatorDialogRecord(u"COpStressDlg") {}
  int m_nPolynomeDegree = 5;
  const CKXObject* m_pPreScan = nullptr;
  const CKXObject* m_pPostScan = nullptr;
};

class CStressOperator : public COperator {
  DECLARE_SERIAL(CStressOperator)

 public:
  CStressOperator() = default;
  explicit CStressOperator(UINT nInputId) : COperator(nInputId) {}

  // Schema 2; reads 1 and 2.
  void Serialize(CArchive& ar) override;
  static constexpr UINT CURRENT_SCHEMA = 2;

  // FALSE while the bank holds fewer than two meridian discs; with bRead the stored order.
  BOOL InitOperator(BOOL bRead) override;
  BOOL DefineOperator(CView* pView) override;
  BOOL RunOperator() override;
  CString GetDescription(int nKind, const CKXObject* pResult) const override;
  // "pre&post > " and the description; empty when an input is no disc.
  CString GetResultName(const CKXObject* pResult) const override;
  BOOL CanLoseInputs() const override { return TRUE; }
  int GetMinInputCount() const override { return 2; }

  int m_nPolynomeDegree = 5;
};

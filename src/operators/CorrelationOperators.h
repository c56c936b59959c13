// The autocorrelation of a profile or surface (no dialog) and the intercorrelation of two surfaces
// chosen in a dialog; each puts the centred correlation image into the bank.
#pragma once

#include "Operator.h"
#include "OperatorHost.h"

class CAutoCorrelationOperator : public COperator {
  DECLARE_SERIAL(CAutoCorrelationOperator)

 public:
  CAutoCorrelationOperator() = default;
  explicit CAutoCorrelationOperator(UINT nInputId) : COperator(nInputId) {}

  // Schema 2; schema 1 has no reserved block.
  void Serialize(CArchive& ar) override;
  static constexpr UINT CURRENT_SCHEMA = 2;

  BOOL InitOperator(BOOL) override { return TRUE; }
  BOOL DefineOperator(CView*) override { return TRUE; }
  BOOL RunOperator() override;
  CString GetDescription(int nKind, const CKXObject* pResult) const override;
};

// What "CSurfaceIntercorrelationDlg" gives back: the reference surface and the second one.
class CIntercorrelationDialogRecord : public COperatorDialogRecord {
 public:
  CIntercorrelationDialogRecord() : COperatorDialogRecord(u"CSurfaceIntercorrelationDlg") {}
  const CKXObject* m_pFirst = nullptr;
  const CKXObject* m_pSecond = nullptr;
};

class CIntercorrelationOperator : public COperator {
  DECLARE_SERIAL(CIntercorrelationOperator)

 public:
  CIntercorrelationOperator() = default;
  explicit CIntercorrelationOperator(UINT nInputId) : COperator(nInputId) {}

  void Serialize(CArchive& ar) override;
  static constexpr UINT CURRENT_SCHEMA = 1;

  BOOL InitOperator(BOOL) override { return TRUE; }
  BOOL DefineOperator(CView* pView) override;
  BOOL RunOperator() override;
  CString GetDescription(int nKind, const CKXObject* pResult) const override;
  CDIB* MakeProfileThumbnail(CBankList*, CDC*, const RECT&, const CKXPalette*, int) override { return nullptr; }
  CDIB* MakeSurfaceThumbnail(CBankList*, const RECT&, const CKXPalette*, int) override { return nullptr; }
};

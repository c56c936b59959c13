// The surface subtraction operator: a second surface shifted by whole columns and rows and subtracted
// from a first one; the shift typed, found at the peak of their intercorrelation, or taken from their
// origins. Besides the difference it can give the overlapping portions of both.
#pragma once

#include "Operator.h"
#include "OperatorHost.h"

// Offset definition methods (m_nOffsetDefinitionMethod).
constexpr int SUBTRACTION_OFFSETS_TYPED = 0;
constexpr int SUBTRACTION_OFFSETS_AUTOMATIC = 1;
constexpr int SUBTRACTION_OFFSETS_FROM_ORIGINS = 2;

// What "CSurfaceSubstractionDlg" takes and gives back, with the two surfaces it chose.
class CSurfaceSubtractionDialogRecord : public COperatorDialogRecord {
 public:
  CSurfaceSubtractionDialogRecord() : COperatorDialogRecord(u"CSurfaceSubstractionDlg") {}
  int m_nXOffset = 0;
  int m_nYOffset = 0;
  BOOL m_bAutomatic = FALSE;
  BOOL m_bFromOrigins = FALSE;
  BOOL m_bGeneratePortionA = FALSE;
  BOOL m_bGeneratePortionB = FALSE;
  const CKXObject* m_pFirst = nullptr;
  const CKXObject* m_pSecond = nullptr;
};

class CSurfaceSubstractionOperator : public COperator {
  DECLARE_SERIAL(CSurfaceSubstractionOperator)

 public:
  CSurfaceSubstractionOperator();
  explicit CSurfaceSubstractionOperator(UINT nInputId);
  ~CSurfaceSubstractionOperator() override;

  // Schema 4; reads schemas 1 to 4.
  void Serialize(CArchive& ar) override;
  static constexpr UINT CURRENT_SCHEMA = 4;

  void RemoveResult(CKXObject* pResult) override;
  BOOL InitOperator(BOOL bArg) override;
  BOOL DefineOperator(CView* pView) override;
  BOOL RunOperator() override;
  INT_PTR GetWorkingResultIndex() const override { return 0; }
  CString GetDescription(int nKind, const CKXObject* pResult) const override;
  CString GetResultName(const CKXObject* pResult) const override;
  CDIB* MakeSurfaceThumbnail(CBankList*, const RECT&, const CKXPalette*, int) override { return nullptr; }

  int m_nXOffset = 0;
  int m_nYOffset = 0;
  BOOL m_bCenter = FALSE;
  int m_nOffsetDefinitionMethod = SUBTRACTION_OFFSETS_TYPED;
  BOOL m_bGenerateDifference = TRUE;
  BOOL m_bGeneratePortionA = FALSE;
  BOOL m_bGeneratePortionB = FALSE;

 private:
  // Which result a studiable is: 0 the difference, 1 the first portion, 2 the second, -1 none.
  int ResultRole(const CKXObject* pResult) const;
};

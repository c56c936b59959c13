// Extraction from a series of profiles or of surfaces: one chosen member, the lower and upper
// envelopes and the mean of the members, each delivered when wanted.
#pragma once

#include "Operator.h"
#include "OperatorHost.h"

// What "CSeriesProfileExtractionDlg" (series of profiles) and "CSeriesSurfaceExtractionDlg" (series of
// surfaces) take and give back.
class CSeriesExtractionDialogRecord : public COperatorDialogRecord {
 public:
  explicit CSeriesExtractionDialogRecord(const WCHAR* pszDialog) : COperatorDialogRecord(pszDialog) {}
  BOOL m_bOneLine = TRUE;  // the reference member has one line
  int m_nSelectedID = 0;
  BOOL m_bExtractSelected = TRUE;
  BOOL m_bExtractSup = FALSE;
  BOOL m_bExtractInf = FALSE;
  BOOL m_bExtractMean = FALSE;
};

class CSeriesProfileExtractionOperator : public COperator {
  DECLARE_SERIAL(CSeriesProfileExtractionOperator)

 public:
  CSeriesProfileExtractionOperator() = default;
  explicit CSeriesProfileExtractionOperator(UINT nInputId) : COperator(nInputId) {}

  // Schema 2; reads 1 and 2.
  void Serialize(CArchive& ar) override;
  static constexpr UINT CURRENT_SCHEMA = 2;

  BOOL InitOperator(BOOL bArg) override;
  BOOL DefineOperator(CView* pView) override;
  // FALSE, with no result, for an input that is no series or a cancel.
  BOOL RunOperator() override;
  CString GetDescription(int nKind, const CKXObject* pResult) const override;
  // Clears the option whose result the user deleted.
  void RemoveResult(CKXObject* pResult) override;

  int m_nSelectedID = 0;
  BOOL m_bExtractSelected = TRUE;
  BOOL m_bExtractSup = FALSE;
  BOOL m_bExtractInf = FALSE;
  BOOL m_bExtractMean = FALSE;

 private:
  // The options in delivery order: selected, lower, upper, mean.
  BOOL* Option(int nSlot);
  BOOL OptionSet(int nSlot) const;
  // The slot (0..3) of the result at position i of the result list, or -1.
  int SlotOfPosition(INT_PTR i) const;
  BOOL IsSurfaceSeries() const;
};

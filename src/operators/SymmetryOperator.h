// The symmetry operator: a profile, surface, binary image or series mirrored about X (rows
// reversed), about Y (columns reversed) and in Z (heights negated; set and cleared points exchanged),
// in any combination.
#pragma once

#include <memory>

#include "Operator.h"
#include "OperatorHost.h"

// What "C2DSymmetryDlg" (profiles and their series) and "CSymmetryDlg" (the other kinds) take and
// give back; the dialog's preview result, when it made one, is the mirrored studiable.
class CSymmetryDialogRecord : public COperatorDialogRecord {
 public:
  using COperatorDialogRecord::COperatorDialogRecord;
  BOOL m_bXSymmetry = FALSE;
  BOOL m_bYSymmetry = FALSE;
  BOOL m_bZSymmetry = FALSE;
  BOOL m_bComputeResult = TRUE;
};

class CSymmetryOperator : public COperator {
  DECLARE_SERIAL(CSymmetryOperator)

 public:
  CSymmetryOperator();
  explicit CSymmetryOperator(UINT nInputId);
  ~CSymmetryOperator() override;

  // Schema 2; reads schemas 1 and 2.
  void Serialize(CArchive& ar) override;
  static constexpr UINT CURRENT_SCHEMA = 2;

  BOOL InitOperator(BOOL bArg) override;
  BOOL DefineOperator(CView* pView) override;
  BOOL RunOperator() override;
  CString GetDescription(int nKind, const CKXObject* pResult) const override;
  CDIB* MakeProfileThumbnail(CBankList*, CDC*, const RECT&, const CKXPalette*, int) override { return nullptr; }
  CDIB* MakeSurfaceThumbnail(CBankList*, const RECT&, const CKXPalette*, int) override { return nullptr; }
  CDIB* MakeProfileSeriesThumbnail(CBankList*, CDC*, const RECT&) override { return nullptr; }

  // The mirrored copy of a studiable of the given input type; null on failure or cancel.
  static std::unique_ptr<CKXObject> Mirror(const CKXObject* pInput, SHORT nInputType, BOOL bX, BOOL bY, BOOL bZ);

  std::unique_ptr<CKXObject> m_pResult;
  BOOL m_bXSymmetry = FALSE;
  BOOL m_bYSymmetry = FALSE;
  BOOL m_bZSymmetry = FALSE;
};

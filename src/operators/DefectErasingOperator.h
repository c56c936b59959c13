// The older defect eraser: points inside a list of contours rebuilt, one method per contour. No
// command creates it; documents that hold it open, and it runs as the retouch operator made from it.
#pragma once

#include <memory>

#include "Operator.h"
#include "OperatorHost.h"

class COpDefectsAndNMPTreatment;
class COperationItem;

// Installs the document's replacement of this operator by its retouch operator on open.
void RegisterDefectErasingReplacement();

// What "CDefectErasingDlg" takes and gives back: the settings, the defects (owned copies) and, in
// m_PreviewResults, the retouched surface.
class CDefectErasingDialogRecord : public COperatorDialogRecord {
 public:
  using COperatorDialogRecord::COperatorDialogRecord;
  ~CDefectErasingDialogRecord() override;
  int m_nAreaType = 0;   // 0 free contour, 1 rectangle, 2 brush
  int m_nShapeType = 2;  // the replacement (EDefectRegionMethod)
  BOOL m_bRadContour = FALSE;  // the values taken from the inside area
  CTypedPtrArray<CObArray, COperationItem*> m_Defects;
};

class CDefectErasingOperator : public COperator {
  DECLARE_SERIAL(CDefectErasingOperator)

 public:
  CDefectErasingOperator();
  explicit CDefectErasingOperator(UINT nInputId);
  ~CDefectErasingOperator() override;

  // Schema 3; reads schemas 1 to 3 (before 2 the contour option is 1).
  void Serialize(CArchive& ar) override;
  static constexpr UINT CURRENT_SCHEMA = 3;

  BOOL InitOperator(BOOL bArg) override;
  BOOL DefineOperator(CView* pView) override;
  // The retouch operator made from the defects runs in its place.
  BOOL RunOperator() override;
  CString GetDescription(int nKind, const CKXObject* pResult) const override;
  int GetSnakes(CTypedPtrArray<CObArray, CSnake*>& snakes) const override;

  // The retouch operator that replaces this one: its inputs, and one step per defect in order.
  std::unique_ptr<COpDefectsAndNMPTreatment> MakeRetouchOperator() const;

  int m_nAreaType = 0;
  int m_nShapeType = 2;
  BOOL m_bRadContour = FALSE;
  CTypedPtrArray<CObArray, COperationItem*> m_Defects;  // owned

 private:
  void DeleteDefects();
};

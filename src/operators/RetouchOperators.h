// Retouching a profile or a surface by a list of steps (rebuild the points inside a shape, or fill
// the non-measured points), and the fill-in of non-measured points, which is one such step built
// from its settings. The steps are the kernel's retouching record with what the documents keep of
// them: the step's kind, the shape's area type and whether the non-measured-point fields are used.
#pragma once

#include <memory>

#include "Array.h"
#include "DefectsNMPOperation.h"
#include "Operator.h"
#include "OperatorHost.h"

class CKXMatrix16;
class CProxyBarGraph;

// Step kinds (m_nKind).
constexpr int RETOUCH_STEP_UNSET = -1;
constexpr int RETOUCH_STEP_FILL = 0;    // fill in the non-measured points
constexpr int RETOUCH_STEP_REGION = 1;  // rebuild the points inside the shape

// One retouching step as documents keep it (archived under the name "CDefectsNMPOperation").
class CArchivedDefectsNMPOperation : public CDefectsNMPOperation {
  DECLARE_SERIAL(CArchivedDefectsNMPOperation)

 public:
  CArchivedDefectsNMPOperation();
  // Schema 2: kind, (kind 1) area type and shape, the flag of the non-measured-point fields and,
  // when set, those fields, the method, the value source, 64 reserved bytes. Schema 1 holds the
  // value source only for the value methods of a shape step.
  void Serialize(CArchive& ar) override;
  static constexpr UINT CURRENT_SCHEMA = 2;

  // A deep copy (the shape cloned).
  CArchivedDefectsNMPOperation* Copy() const;
  // Sets what the kernel reads from the kind: only inside the shape, only the non-measured points (a
  // fill step, or a shape step with its non-measured-point fields).
  void PrepareForKernel();

  int m_nKind = RETOUCH_STEP_UNSET;
  int m_nAreaType = 0;  // kind 1: 0 ellipse, 1 rectangular contour, 2 user-defined contour
  BOOL m_bNMPParams = FALSE;
};

class CDefectsAndNMPOpArray : public CArray<CArchivedDefectsNMPOperation*, CArchivedDefectsNMPOperation*> {};

// Appends deep copies of the steps.
void AppendRetouchStepCopies(const CDefectsAndNMPOpArray& from, CDefectsAndNMPOpArray& to);

// Applies the steps in order to the studiable (the progress text nTextId); stops at the first step
// that fails and returns its result (what the earlier steps did stays). After the last step a mask
// that marks every point measured is removed. 1 on success.
int ApplyDefectsNMPOperations(UINT nTextId, const CProxyBarGraph& progress, CDefectsAndNMPOpArray& steps,
                              CKXMatrix16* pStudiable);

// What "CDefectsAndNMPTreatmentDlg" (surfaces) and "C2DDefectErasingDlg" (profiles) take and give
// back: the steps (edited in place) and, in m_PreviewResults, the retouched studiable.
class CRetouchDialogRecord : public COperatorDialogRecord {
 public:
  using COperatorDialogRecord::COperatorDialogRecord;
  ~CRetouchDialogRecord() override;
  std::unique_ptr<CKXMatrix16> m_pPreview;  // the source with the current steps applied, or null
  CDefectsAndNMPOpArray m_Operations;       // owned
};

class COpDefectsAndNMPTreatment : public COperator {
  DECLARE_SERIAL(COpDefectsAndNMPTreatment)

 public:
  COpDefectsAndNMPTreatment();
  explicit COpDefectsAndNMPTreatment(UINT nInputId);
  ~COpDefectsAndNMPTreatment() override;

  // Schema 1: the step count, the steps, 64 reserved bytes.
  void Serialize(CArchive& ar) override;
  static constexpr UINT CURRENT_SCHEMA = 1;

  BOOL InitOperator(BOOL bArg) override;
  BOOL DefineOperator(CView* pView) override;
  BOOL RunOperator() override;
  CString GetDescription(int nKind, const CKXObject* pResult) const override;
  int GetSnakes(CTypedPtrArray<CObArray, CSnake*>& snakes) const override;

  CKXMatrix16* m_pSource = nullptr;  // the input, not owned
  CDefectsAndNMPOpArray m_Operations;
  std::unique_ptr<CKXMatrix16> m_pResult;
};

// What "CNonMeasuredPointsDlg" takes and gives back; its preview in m_PreviewResults.
class CNonMeasuredPointsDialogRecord : public COperatorDialogRecord {
 public:
  using COperatorDialogRecord::COperatorDialogRecord;
  int m_nFillInMethod = 0, m_nValue = 1, m_nSmallZoneSize = 50;
  BOOL m_bOnlySmallZones = FALSE, m_bDilationBeforeFilling = FALSE;
  double m_dDilation = 0.0;  // in m_strDilationUnit
  CString m_strDilationUnit;
};

// Fill-in methods (m_nFillInMethod).
enum {
  FILL_IN_LEAVE = 0,
  FILL_IN_SMOOTH = 1,
  FILL_IN_VALUE = 2,
  FILL_IN_LINE = 3,
};

class CNonMeasuredPtsErasingOperator : public COperator {
  DECLARE_SERIAL(CNonMeasuredPtsErasingOperator)

 public:
  CNonMeasuredPtsErasingOperator();
  explicit CNonMeasuredPtsErasingOperator(UINT nInputId);
  ~CNonMeasuredPtsErasingOperator() override;

  // Schema 5; reads schemas 1 to 5 (before 4 the dilation is on, before 5 it is two X steps).
  void Serialize(CArchive& ar) override;
  static constexpr UINT CURRENT_SCHEMA = 5;

  BOOL InitOperator(BOOL bArg) override;
  BOOL DefineOperator(CView* pView) override;
  BOOL RunOperator() override;
  CString GetDescription(int nKind, const CKXObject* pResult) const override;

  // The fill step of the settings (the dialog's preview uses it too).
  std::unique_ptr<CArchivedDefectsNMPOperation> MakeFillStep() const;

  std::unique_ptr<CKXMatrix16> m_pResult;
  int m_nFillInMethod = FILL_IN_LEAVE;
  int m_nValue = 1;  // method 2: 0 the maximum, 1 the minimum, 2 zero
  int m_nSmallZoneSize = 50;
  BOOL m_bOnlySmallZones = FALSE;
  BOOL m_bDilationBeforeFilling = FALSE;
  double m_dDilation = 1.0;  // mm
  BOOL m_bOldDilation = FALSE;
};

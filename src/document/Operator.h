// The operators that derive studiables: what the document keeps and calls of them. An operator is
// shared by the consecutive bank entries that hold its results and lives while one of them does
// (its use count). The operator classes derive from COperator; the base computes nothing.
#pragma once

#include "Array.h"
#include "CString.h"
#include "Object.h"

class CKXObject;
class CView;

class COperator : public CObject {
  DECLARE_SERIAL(COperator)

 public:
  COperator();
  // Deletes the results it still holds (those no bank entry took).
  ~COperator() override;

  // Schema 1: the input ids and the stored names of the results.
  void Serialize(CArchive& ar) override;

  virtual BOOL InitOperator(int nArg);
  // The parameter dialog; FALSE when cancelled (base: accepted as stored).
  virtual BOOL DefineOperator(CView* pView);
  // Computes the results into m_Results; FALSE on failure.
  virtual BOOL RunOperator();
  // Names every result: its stored name, else the generated chained name.
  virtual void NameResults();
  // Kind 1 title, 2 full result text.
  virtual CString GetDescription(int nKind, const CKXObject* pStudiable) const;
  virtual CString GetStoredResultName(const CKXObject* pResult) const;
  virtual BOOL CanDropInputs() const { return FALSE; }
  virtual int GetMinInputCount() const { return 1; }
  virtual BOOL DeferRerunAfterInputDrop() const { return FALSE; }
  virtual BOOL RerunAfterSourceInsert() const { return FALSE; }
  virtual void OnBankIdRemoved(int) {}
  virtual void OnBankIdInserted(int) {}
  virtual void RefreshLinkedButtons() {}
  virtual int ExecuteModifyCommand(const CString&) { return 0; }
  // Forgets a result that its bank entry is about to delete.
  virtual void RemoveResult(CKXObject* pResult);
  // The add-on operators: deleting one of their entries deletes all of them.
  virtual BOOL IsAddonOperator() const { return FALSE; }

  // With bDefault, the chained default name (first input's name, " > ", the description);
  // otherwise strName. The given name (empty for the default) is stored for the result.
  static void SetResultName(COperator* pOperator, CKXObject* pResult, BOOL bDefault, const CString& strName);

  // Input names for the default chained name (the document fills them before a run).
  CString m_strFirstInputName;
  CTypedPtrArray<CObArray, CKXObject*> m_Results;
  CUIntArray m_InputIds;
  CStringArray m_StoredNames;  // per result, empty for the default name
  int m_nUseCount = 0;
  BOOL m_bRerun = FALSE;
};

#include "Operator.h"

#include "Archive.h"
#include "Exceptions.h"
#include "KXObject.h"

IMPLEMENT_SERIAL(COperator, CObject, 1)

COperator::COperator() = default;

COperator::~COperator() {
  for (INT_PTR i = 0; i < m_Results.GetSize(); ++i) delete m_Results[i];
}

void COperator::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar.WriteCount(m_InputIds.GetSize());
    for (INT_PTR i = 0; i < m_InputIds.GetSize(); ++i) ar << static_cast<DWORD>(m_InputIds[i]);
    ar.WriteCount(m_StoredNames.GetSize());
    for (INT_PTR i = 0; i < m_StoredNames.GetSize(); ++i) ar << m_StoredNames[i];
    return;
  }
  const DWORD_PTR nInputs = ar.ReadCountChecked(4);
  m_InputIds.SetSize(static_cast<INT_PTR>(nInputs));
  for (DWORD_PTR i = 0; i < nInputs; ++i) {
    DWORD id = 0;
    ar >> id;
    m_InputIds[static_cast<INT_PTR>(i)] = id;
  }
  const DWORD_PTR nNames = ar.ReadCountChecked(1);
  m_StoredNames.SetSize(static_cast<INT_PTR>(nNames));
  for (DWORD_PTR i = 0; i < nNames; ++i) ar >> m_StoredNames[static_cast<INT_PTR>(i)];
}

BOOL COperator::InitOperator(int) { return TRUE; }
BOOL COperator::DefineOperator(CView*) { return TRUE; }
BOOL COperator::RunOperator() { return FALSE; }

void COperator::NameResults() {
  for (INT_PTR i = 0; i < m_Results.GetSize(); ++i) {
    CKXObject* p = m_Results[i];
    if (!p) continue;
    const CString stored = GetStoredResultName(p);
    SetResultName(this, p, stored.IsEmpty(), stored);
  }
}

CString COperator::GetDescription(int, const CKXObject*) const {
  return CString(GetRuntimeClass()->m_lpszClassName);
}

CString COperator::GetStoredResultName(const CKXObject* pResult) const {
  for (INT_PTR i = 0; i < m_Results.GetSize() && i < m_StoredNames.GetSize(); ++i)
    if (m_Results[i] == pResult) return m_StoredNames[i];
  return CString();
}

void COperator::RemoveResult(CKXObject* pResult) {
  for (INT_PTR i = 0; i < m_Results.GetSize(); ++i)
    if (m_Results[i] == pResult) {
      m_Results.RemoveAt(i);
      if (i < m_StoredNames.GetSize()) m_StoredNames.RemoveAt(i);
      return;
    }
}

void COperator::SetResultName(COperator* pOperator, CKXObject* pResult, BOOL bDefault, const CString& strName) {
  if (!pOperator || !pResult) return;
  if (bDefault) {
    CString name = pOperator->m_strFirstInputName;
    name += GetNameSeparator();
    name += pOperator->GetDescription(1, pResult);
    pResult->SetName(name);
  } else {
    pResult->SetName(strName);
  }
  for (INT_PTR i = 0; i < pOperator->m_Results.GetSize(); ++i)
    if (pOperator->m_Results[i] == pResult) {
      if (pOperator->m_StoredNames.GetSize() <= i) pOperator->m_StoredNames.SetSize(i + 1);
      pOperator->m_StoredNames[i] = bDefault ? CString() : strName;
    }
}

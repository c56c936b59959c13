// Small pieces the conversion, pair and series operators share: whether the document re-applies
// its operators, the schema check of a record, and a progress level closed on every exit.
#pragma once

#include <initializer_list>
#include <new>

#include "Archive.h"
#include "BankItem.h"
#include "DocumentServices.h"
#include "Exceptions.h"
#include "KXDocument.h"
#include "ModelArchive.h"
#include "Operator.h"
#include "MessageBoxes.h"
#include "ProxyBarGraph.h"
#include "resource.h"

namespace operator_support {

// The document re-applies its operators (opening, new data, recall): stored parameters hold.
inline BOOL IsReapplying(const CKXDocument* pDocument) { return pDocument && pDocument->m_nOpenMode != OPEN_PLAIN; }

// The schema of the record being read (1 in documents of format version 1); a schema of 0 or one
// newer than nCurrent is a bad archive.
inline UINT ReadSchema(CArchive& ar, UINT nCurrent) {
  const UINT nSchema = GetArchiveDocumentVersion(ar) >= 2 ? ar.GetObjectSchema() : 1;
  if (nSchema == 0 || nSchema > nCurrent) AfxThrowArchiveException(CArchiveException::badSchema);
  return nSchema;
}

// Runs a step of a run: an archive, memory or user exception (a cancel) inside it fails the run,
// never the program; what the step made is freed by its owners on the way out.
template <class FStep>
BOOL RunGuarded(FStep step) {
  try {
    return step();
  } catch (const CException&) {
    return FALSE;
  } catch (const std::bad_alloc&) {
    return FALSE;
  }
}

// A record of nothing but the base and the reserve; serializeBase writes or reads the base.
template <class FBase>
void SerializeReserveOnly(CArchive& ar, UINT nCurrent, FBase serializeBase) {
  if (ar.IsStoring()) {
    serializeBase(ar);
    model_archive::WriteZeros(ar, 64);
    return;
  }
  ReadSchema(ar, nCurrent);
  serializeBase(ar);
  model_archive::SkipBytes(ar, 64, CArchiveException::endOfFile);
}

// The input ids become the bank ids of the studiables chosen in a dialog, in order (0 for one the
// bank does not hold).
inline void SetInputsFromStudiables(COperator& op, std::initializer_list<const CKXObject*> studiables) {
  op.m_aInputIds.RemoveAll();
  for (const CKXObject* p : studiables) {
    const int id = p && op.m_pBank ? op.m_pBank->GetIdOfStudiable(p) : 0;
    op.m_aInputIds.Add(static_cast<UINT>(id > 0 ? id : 0));
  }
  if (op.m_aInputIds.GetSize() > 0) op.m_nInputId = op.m_aInputIds[0];
}

// The title (kind 1) or the text of result names (kind 2); "?" for another kind.
inline CString DescribeByKind(int nKind, UINT nTitleId, UINT nResultId) {
  if (nKind == 1) return LoadStringById(nTitleId);
  if (nKind == 2) return LoadStringById(nResultId);
  return LoadStringById(IDS_OPERATOR_UNKNOWN);
}

class CRunProgress {
 public:
  CRunProgress() { m_progress.PushLevel(); }
  ~CRunProgress() { m_progress.PopLevel(); }
  void Stage(double d) const { m_progress.SetStage(d, 100.0); }
  CRunProgress(const CRunProgress&) = delete;
  CRunProgress& operator=(const CRunProgress&) = delete;

 private:
  CProxyBarGraph m_progress;
};

}  // namespace operator_support

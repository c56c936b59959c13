// Small pieces the conversion, pair and series operators share: whether the document re-applies
// its operators, the schema check of a record, and a progress level closed on every exit.
#pragma once

#include "Archive.h"
#include "DocumentServices.h"
#include "Exceptions.h"
#include "KXDocument.h"
#include "ProxyBarGraph.h"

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

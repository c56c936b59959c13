#include "ResultsExport.h"

#include "SpyLog.h"

BOOL ExportDocumentResults(CKXDocument* pDocument, const CString& strPath, BOOL) {
  if (!pDocument) return FALSE;
  SpyLogWrite(u"WARNING: no results to export to " + strPath + u"\n");
  return FALSE;
}

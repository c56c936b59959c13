#include "ResultsExport.h"

#include "KXDocument.h"
#include "ResultTableExport.h"

BOOL ExportDocumentResults(CKXDocument* pDocument, const CString& strPath, BOOL bConfirm) {
  if (!pDocument || !pDocument->m_pResultManager) return FALSE;
  // The name that chooses the table's layout is the file written.
  pDocument->m_pResultManager->m_strExportFileName = strPath;
  return ExportResultsToFile(*pDocument->m_pResultManager, strPath, bConfirm, FALSE);
}

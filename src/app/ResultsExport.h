// Export of a document's results to a text file.
#pragma once

#include "CString.h"

class CKXDocument;

// Appends a row of the document's value results to the table strPath (CSV or XLS by its name, else
// text), which becomes the document's export file; with bConfirm the user is told where. TRUE when
// written or there was nothing to export.
BOOL ExportDocumentResults(CKXDocument* pDocument, const CString& strPath, BOOL bConfirm);

// Export of a document's results to a text file.
#pragma once

#include "CString.h"

class CKXDocument;

// Writes the document's results to strPath; with bConfirm the user is told where. FALSE when nothing
// was written: the document computes no results yet, so the export is logged and refused.
BOOL ExportDocumentResults(CKXDocument* pDocument, const CString& strPath, BOOL bConfirm);

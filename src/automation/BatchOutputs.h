// The outputs of a batch run (a headless template run, a command file run headless): where relative
// names go, and the same-stem rule of the documents a run saves from data files.
#pragma once

#include <string>

#include "CString.h"
#include "WinTypes.h"

class CKXDocument;

// The folder a batch run's relative output names go to (a command file's: by default its own
// folder); empty off batch runs, where a name is taken as given.
void SetBatchOutputFolder(const CString& strFolder);
CString GetBatchOutputFolder();
// The name an output is written to: a relative one within the batch output folder.
CString BatchOutputPath(const CString& strName);
// The path in the system's form, a relative one taken from the working folder.
std::string AbsoluteNative(const CString& strPath);

// Saves the document made from the data file at strPath, written beside the name and renamed over it
// under the folder's lock: refused with strWhy when something else than a regular file stands at the
// name, or a document saved there from another data file of the same stem (the extended attribute
// "user.quorlands_data" names the data file a document was made from).
BOOL SaveBatchDocument(CKXDocument* pDocument, const CString& strPath, const CString& strData, CString& strWhy);
// Why the document may not be written at the name, or empty when it may.
CString RefusedBatchDocument(const CString& strPath, const CString& strData);

// The document's results appended to the table named strTable (named by its units and columns), the
// row naming the data file it was computed from; the table written in strWritten.
BOOL ExportBatchResults(CKXDocument* pDocument, const CString& strTable, const CString& strData, CString& strWritten);

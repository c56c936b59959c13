// The results files of a statistics population written again: each document of the population is
// opened in the application's document in turn, read only, while the user's document waits in a
// temporary copy and then comes back as it was.
#pragma once

#include "CString.h"
#include "WinTypes.h"

class CKXDocument;
class CKXView;

// With bOnlyMissing, only the documents without a results file. The progress window names each
// document and its STOP ends the run; a document whose opening it cut short gets no results. FALSE when the definition file
// cannot be read, the document cannot be set aside, a results file cannot be written or the document
// does not come back; documents that are missing or do not open are named to the user and skipped.
BOOL RegenerateStatPopulationResults(const CString& strDefinitionFile, BOOL bOnlyMissing, CKXDocument* pDocument,
                                     CKXView* pView);

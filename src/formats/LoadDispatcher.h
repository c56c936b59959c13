// The one entry point of every file that comes in: a format id (0 or -1: detect) chooses a detector
// and a loader; the studiables obtained are post-processed, stamped with the path, checked, and the
// layers of a multi-layer file resolved.
#pragma once

#include "CString.h"
#include "WinTypes.h"

class CObArray;
class CUIntArray;
class CLoadingStudiableParams;

// 1 success (studiables in results), 0 failure, 2 cancelled. Every studiable left in results belongs
// to the caller whatever the result.
int LoadStudiablesFromFile(CString strPath, CObArray& results, int bSilent, int bBatch, int nFormatId,
                           CLoadingStudiableParams& params);
// 1 when results is not empty at the end, 0 when it is, 2 when a reader was cancelled.
int AutoDetectAndLoadStudiables(const CString& strPath, CObArray& results, int bSilent,
                                CLoadingStudiableParams& params, int* pMultiLayerMark, CUIntArray* pLayerFlags);
BOOL IsImportableFile(const CString& strPath);

// Why the last LoadStudiablesFromFile or IsImportableFile of this thread that found nothing refused its
// file: the reader's own words when one failed, else that no reader knows the file or that the
// reader found nothing in it.
CString GetLoadFailureReason();
// "<path>: <reason>", the line that tells the user which file was refused and why.
CString DescribeLoadFailure(const CString& strPath);

// Whether the reader of a format id is built; the rows of the others refuse every file.
BOOL IsFormatReaderAvailable(int nFormatId);

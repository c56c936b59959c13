// Surface data files (SDF), text and binary variants: detector, loader and writer.
#pragma once

#include "CString.h"
#include "WinTypes.h"

class CKXMatrix16;
class CProxyBarGraph;

BOOL IsSdfFile(const CString& strPath);
// A new profile or surface, or null.
CKXMatrix16* LoadSdfFile(const CString& strPath);

// Export variants of SaveSdfFile.
enum : int {
  SDF_EXPORT_ASK = -1,
  SDF_EXPORT_TEXT = 0,
  SDF_EXPORT_UINT16 = 1,
  SDF_EXPORT_INT16 = 2,
  SDF_EXPORT_UINT32 = 3,
  SDF_EXPORT_INT32 = 4,
};
// SDF_EXPORT_ASK asks through the installed questions (FALSE without them or on Cancel).
BOOL SaveSdfFile(int nDataType, const CString& strPath, const CKXMatrix16* pMatrix, const CProxyBarGraph* pProgress);

// Text exports of profiles and surfaces: STL meshes, ASCII tables of heights or coordinates, and
// the two-column curve table of the studies.
#pragma once

#include "CString.h"
#include "WinTypes.h"

class CKXMatrix16;
class CProxyBarGraph;

BOOL SaveStlFile(const CKXMatrix16* pSurface, const CString& strPath);

// The choices of the ASCII export (their defaults are those of a new dialog).
struct TAsciiExportOptions {
  int nExportationType = 1;  // 0 altitudes only, 1 all coordinates
  int nOptions = 1;          // 0 automatic (the default locale), 1 the choices below
  int nDecimalPoint = 0;     // 0 point, 1 comma
  int nSeparatorIndex = 2;   // 0 comma, 1 semicolon, 2 tab, 3 space
  CString strXUnit = u"mm";
  CString strYUnit = u"mm";
  CString strZUnit = u"µm";
  BOOL bAddZOffset = FALSE;
  BOOL bAddXYOffset = FALSE;
};
// The separator code of a separator index (2 comma, 4 semicolon, 1 tab, 3 space).
int AsciiSeparatorCode(int nSeparatorIndex);

// Asks the choices through the installed questions: FALSE with *pCancelled 1 on Cancel or without
// them. Then writes as SaveAsciiDataFileWithOptions.
BOOL SaveAsciiDataFile(int* pCancelled, const CString& strPath, const CKXMatrix16* pMatrix, const CProxyBarGraph* pProgress);
BOOL SaveAsciiDataFileWithOptions(const TAsciiExportOptions& options, const CString& strPath, const CKXMatrix16* pMatrix,
                                  const CProxyBarGraph* pProgress);
// X and Z of the first line, tab-separated, with the user's decimal symbol.
BOOL ExportMatrixToCsv(const CKXMatrix16* pMatrix, const CString& strPath);

// The decimal symbol and list separator of the user's default locale (not the process's "C" one); the
// list separator is ";" when the decimal symbol is ",".
void GetDefaultLocaleNumberSymbols(CString& strDecimal, CString& strListSeparator);

// Generic text data files (.txt, .csv): profiles of heights or (X, Z) pairs, surfaces as a grid of
// heights or as (X, Y, Z) points in scan order, and clouds of points (gridded by the XYZ reader).
#pragma once

#include <string>

#include "CString.h"
#include "WinTypes.h"

class CKXMatrix16;
class CProxyBarGraph;

enum : int {
  ASCII_ORGANISATION_UNKNOWN = 0,
  ASCII_PROFILE_HEIGHTS = 1,
  ASCII_PROFILE_XZ = 2,
  ASCII_SURFACE_GRID = 3,
  ASCII_SURFACE_XYZ_SCAN = 4,
  ASCII_CLOUD = 5,
};

struct TAsciiImportOptions {
  int nOrganisation = ASCII_ORGANISATION_UNKNOWN;
  BOOL bComma = TRUE, bSemicolon = TRUE, bSpace = TRUE, bTabulation = TRUE;
  double dXLength = 10.0, dYLength = 10.0, dZLength = 10.0;
  CString strXUnit = u"mm", strYUnit = u"mm", strZUnit = u"µm";
  BOOL bAbsoluteAltitudes = FALSE;
  // The separator characters: tab, space, ",", ";" for the flags that are on.
  std::string Separators() const;
};

BOOL IsGenericAsciiFile(const CString& strPath);
// Asks the options through the installed questions unless bSilent (without them: the defaults);
// *pCancelled is 1 when the user cancelled.
CKXMatrix16* LoadGenericAsciiFile(const CString& strPath, BOOL bSilent, const CProxyBarGraph* pProgress, BOOL* pCancelled);
CKXMatrix16* LoadGenericAsciiFileWithOptions(const CString& strPath, TAsciiImportOptions options, const CProxyBarGraph* pProgress);
BOOL DetectAsciiOrganisation(const std::string& strSeparators, const CString& strPath, int& nOrganisation);

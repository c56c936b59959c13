// ".GRS" grey-level pictures taken under grazing light: 256 x 256 bytes turned into a height map by
// integrating each grey level as a slope along the light direction.
#pragma once

#include "CString.h"
#include "WinTypes.h"

class CKXMatrix16;

// The picture's side, the light and its direction.
struct TGrsSettings {
  double dSize = 10.0;  // mm
  double dAngle = 30;   // degrees
  int nSens = -1;       // sign of the light direction
  int nNordSud = 0;     // 1: light from north or south, 0: from east or west
  int nGrazing = 1;     // 0: the grey levels are heights
};

BOOL IsSedermaGrsFile(const CString& strPath);
// The settings from the registry and the "GRS Format" question, written back; the defaults when
// quiet or when no questions are installed. 0 when the user cancelled.
int GetGrsImportSettings(TGrsSettings& settings, BOOL bQuiet);
// The height map of a picture with the given settings (the loader's core).
CKXMatrix16* LoadSedermaGrsFile(const CString& strPath, const TGrsSettings& settings);
// Asks the settings, then loads; null on a cancel or a bad file.
CKXMatrix16* LoadSedermaGrsFile(const CString& strPath, BOOL bQuiet);

// The file types a studiable can be saved in, by its kind and the file-format preferences: each a
// filter string and the writer it calls.
#pragma once

#include <functional>
#include <vector>

#include "CString.h"
#include "WinTypes.h"

class CFileFiltersPrefs;
class CKXObject;

struct TStudiableSaveFormat {
  UINT nFilterId;
  // Non-zero when the studiable is on disk under the path.
  std::function<BOOL(const CString& strPath, const CKXObject* pStudiable)> write;
};

std::vector<TStudiableSaveFormat> GetStudiableSaveFormats(const CKXObject& studiable, const CFileFiltersPrefs& prefs);
// The profile sub-key of the save dialog's settings for the studiable's kind ("\Profile", ...).
CString GetStudiableSaveSubKey(int nKind);

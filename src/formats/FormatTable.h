// Format ids, the table of open-dialog filter strings, the dialog's format list, extensions of a
// filter entry and the extension gate.
#pragma once

#include <vector>

#include "CString.h"
#include "WinTypes.h"

class CFileFiltersPrefs;
class CStringArray;

struct TFileFormatEntry {
  int nFormatId;
  UINT nStringId;
};

// The file-filter flags, one per family of foreign formats, in their fixed order.
constexpr int FILE_FILTER_FLAG_COUNT = 33;
struct TFileFilterFlags {
  int flags[FILE_FILTER_FLAG_COUNT] = {};
};
// The flags of the preferences' families (flag 24, which has no family there, is set).
TFileFilterFlags FileFilterFlagsFromPrefs(const CFileFiltersPrefs& prefs);
// The preferences' field behind flag k; null for flag 24 and for k out of range.
BOOL CFileFiltersPrefs::*FileFilterFlagField(int k);

using CFileFormatList = std::vector<TFileFormatEntry>;

BOOL FindFileFormatEntry(int nFormatId, TFileFormatEntry* pEntry);
void AddFileFormatEntry(CFileFormatList& list, int nFormatId);
int FillFileFormatList(CFileFormatList& list, const TFileFilterFlags& flags);
int BuildOpenFilterString(const CFileFormatList& list, CString* pFilter, std::vector<int>* pFormatIds);
// nMode 1: "VLK"; 2: ".VLK".
void GetFilterExtensions(const TFileFormatEntry& entry, int nMode, CStringArray& extensions);
BOOL IsImportableExtension(const CString& strExtension, const TFileFilterFlags* pFlags, BOOL bUseFlags);

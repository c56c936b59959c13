// Where dated backups of the current document go, their names, and the pruning of old ones.
//
// Backups are the user's: they go to "Documents backup" in the user's data folder ($XDG_DATA_HOME,
// else ~/.local/share, then "quorlands"), never into the program's folder, which may be read-only or
// shared, and where pruning would delete other files. A folder made here has mode 0700; a symbolic
// link or another user's folder is never used.
#pragma once

#include "CString.h"
#include "DateTime.h"

inline constexpr const WCHAR* kDocumentBackupFolderName = u"Documents backup";
// Backups older than this many whole hours are deleted after each backup.
inline constexpr int kDocumentBackupMaxAgeHours = 168;

// The backup folder, created when missing; empty when none can be had.
CString GetDocumentBackupFolder();

// "<folder>/<title>.DD-MM-YYYY @ HHh MMm SSs.bak.qrl" with the local time.
CString MakeDocumentBackupName(const CString& strFolder, const CString& strTitle, const CTime& time);

// Deletes every regular "*.qrl" file of the folder whose age (now minus its last write, in whole
// hours) is above kDocumentBackupMaxAgeHours; returns how many went.
int PruneDocumentBackups(const CString& strFolder, const CTime& now);

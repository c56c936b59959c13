// Where dated backups of the current document go, their names, and the pruning of old ones.
//
// The backup folder "Documents backup" beside the program's folder is shared by whoever runs the
// program, and pruning deletes every old ".qrl" in it: it is used only when the user owns it (or,
// when it is missing, owns the folder it would be made in); otherwise backups go to "Documents
// backup" in the user's data folder ($XDG_DATA_HOME, else ~/.local/share, then "quorlands"). A
// folder made here has mode 0700; a symbolic link or another user's folder is never used.
#pragma once

#include "CString.h"
#include "DateTime.h"

inline constexpr const WCHAR* kDocumentBackupFolderName = u"Documents backup";
// Backups older than this many whole hours are deleted after each backup.
inline constexpr int kDocumentBackupMaxAgeHours = 168;

// The backup folder, created when missing; empty when none can be had. The program's folder is
// given for the tests (null: the folder of the executable).
CString GetDocumentBackupFolder(LPCTSTR lpszProgramFolder = nullptr);
// The program folder the backups of documents are placed beside (null: the executable's); for tests.
void SetDocumentBackupProgramFolder(LPCTSTR lpszProgramFolder);

// "<folder>/<title>.DD-MM-YYYY @ HHh MMm SSs.bak.qrl" with the local time.
CString MakeDocumentBackupName(const CString& strFolder, const CString& strTitle, const CTime& time);

// Deletes every regular "*.qrl" file of the folder whose age (now minus its last write, in whole
// hours) is above kDocumentBackupMaxAgeHours; returns how many went.
int PruneDocumentBackups(const CString& strFolder, const CTime& now);

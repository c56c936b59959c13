// The command file through which other programs drive this one: its place in the private temporary
// folder, its reading into command lines, and the status file that answers the controlling program.
#pragma once

#include "CString.h"
#include "Array.h"
#include "List.h"

// The temporary folder followed by "General\LogFile" "Filename" (default "Quorlands.log"). A name
// that would leave the folder (a separator or "..") gives the default name: the command file is a
// fixed file of the private folder.
CString GetCommandFilePath();
// The file's non-empty lines as 8-bit text, one entry each; a TEXT_BEGIN line takes the lines up to
// TEXT_END as one entry (each followed by a line feed). Opened without following a link; FALSE, after
// a trace line, when the file cannot be read.
BOOL ReadCommandFile(CStringList& lines, const CString& strPath);
// "LOG_FILE_OK (...)" or "LOG_FILE_ERROR (...)" with the local time into "murelith.log" of the
// temporary folder, then one "ERROR_MESSAGE" line per message; every line also to the trace log.
// FALSE when the file cannot be written.
BOOL WriteCommandStatusFile(BOOL bSucceeded, const CStringArray* pMessages = nullptr);

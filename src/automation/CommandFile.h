// The command file through which other programs drive this one: its place in the private temporary
// folder, its reading into command lines, and the status file that answers the controlling program.
#pragma once

#include <string>

#include "CString.h"
#include "Array.h"
#include "List.h"

// The temporary folder followed by "General\LogFile" "Filename" (default "Quorlands.log"). A name
// that would leave the folder (a separator or "..") gives the default name: the command file is a
// fixed file of the private folder.
CString GetCommandFilePath();
// The file's non-empty lines, one entry each; a TEXT_BEGIN line takes the lines up to TEXT_END as one
// entry (each followed by a line feed). A line is UTF-8 when it is valid UTF-8, else Windows-1252.
// Opened without following a link; FALSE, after a trace line, when the file cannot be read, is
// larger than 16 MiB or its last line has no line feed (a file still being written); then nothing of
// it is taken, and the reason is in *pstrError when given.
BOOL ReadCommandFile(CStringList& lines, const CString& strPath, CString* pstrError = nullptr);
// The command file written whole, in UTF-8: the text as it is (a line feed added after a last line
// without one), or each line followed by a line feed.
// It is written under a temporary name and renamed into place, so the program never takes a
// half-written file. FALSE when it cannot be written.
// Without bReplace a command file that still waits for the program is left alone (FALSE, last error
// ERROR_FILE_EXISTS).
BOOL WriteCommandFile(const CString& strText, BOOL bReplace = TRUE);
BOOL WriteCommandFileLines(const CStringList& lines, BOOL bReplace = TRUE);
// One line of 8-bit text: UTF-8 when it is valid UTF-8 (no overlong forms, surrogates or values
// above U+10FFFF), else Windows-1252; every byte is kept, a NUL too.
CString DecodeCommandLine(const std::string& strBytes);

// "murelith.log" of the temporary folder.
CString GetCommandStatusFilePath();
// "LOG_FILE_OK (...)" or "LOG_FILE_ERROR (...)" with the local time into the status file, then one
// "ERROR_MESSAGE" line per message, escaped as EscapeOutputText does; every line also to the trace log. UTF-8, replaced whole (a reader
// sees the previous answer or this one, never a part). FALSE when the file cannot be written.
BOOL WriteCommandStatusFile(BOOL bSucceeded, const CStringArray* pMessages = nullptr);
// A run that answers its own caller (a batch process prints its status) hands the answer's text to
// the sink instead of the file (its head line and its messages, so that it can print each on one
// line); null gives the file back.
using PFN_COMMAND_STATUS_SINK = void (*)(const std::string& strHead, const CStringArray* pMessages);
void SetCommandStatusSink(PFN_COMMAND_STATUS_SINK pfnSink);
// A name or message of UTF-8 text made one printable line, as every status line writes it: a backslash
// \\, a quote \", line feed, carriage return and tab \n, \r, \t, any other control character (C1
// controls and the line and paragraph separators included) and every byte that is no UTF-8 a backslash
// and three octal digits per byte (\033); other characters as they are.
std::string EscapeOutputText(const std::string& strUtf8);
// The same for a text that may hold a name's bytes that were no UTF-8 (as U+DC00 + byte): those
// bytes escaped as they were, so that two such names never print the same line.
std::string EscapeOutputText(const CString& strText);
// A control character as the status lines take it: C0 and C1 controls, DEL, the line and paragraph
// separators.
BOOL IsControlCharacter(char32_t c);
// The place of the first control character of a command line other than a tab (and a line feed,
// when bLineFeeds: a text block's lines), -1 when none: such a line is never run, since the system
// would cut a name at a NUL and other programs take the rest for line ends.
int FindControlCharacter(const CString& strLine, BOOL bLineFeeds);
// The previous answer removed when a new command file is taken over, so that a controlling program
// that waits for its file to go and then for the status never reads the answer to another run.
void RemoveCommandStatusFile();

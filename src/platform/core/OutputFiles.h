// Outputs of a run that writes into folders others may share (batch runs): nothing is ever written
// through a symbolic link, dangling or not, nor into a folder, FIFO, socket or device; a file written
// whole goes to a new name beside its own and is renamed over it once complete, so that no reader
// ever meets half a file and a failed write leaves the previous one.
#pragma once

#include <string>
#include <vector>

#include "WinTypes.h"

// Process-wide; off by default (the desktop saves through a link to the file it names).
void QSetStrictOutputs(BOOL bStrict);
BOOL QAreOutputsStrict();

// TRUE when nothing or a regular file stands at the name (the name itself, a link not followed).
bool QIsFreeOutputName(const std::string& nativePath);

// A new file beside the name, created exclusively (the umask applies): its descriptor, or -1 with
// errno; its name in temporary.
int QCreateBeside(const std::string& nativePath, std::string& temporary);

// The output rule for a file that a writer of its own (a PDF writer) makes: the name to write to
// instead of nativePath (beside it), or empty when the name is refused. QCommitBeside renames it over
// the name; QDropBeside removes it.
std::string QBeginBeside(const std::string& nativePath);
bool QCommitBeside(const std::string& temporary, const std::string& nativePath);
void QDropBeside(const std::string& temporary);

// The files this process completed under the rule, in order (for a run to name only what it wrote).
void QNoteOutputWritten(const std::string& nativePath);
std::vector<std::string> QOutputsWritten();

// The commands of the keyword table, one function per row (the interpreter's own header).
#pragma once

#include "LogFileActions.h"

namespace log_file_commands {

// What the run loop hands a command.
struct TCommand {
  const CString& strKeyword;
  const CString& strArgument;
  UINT* pInterval;
  CKXDocument* pDocument;
  CKXView* pView;
  CLogFileActions::TRunState& state;
};
using PFN_COMMAND = BOOL (*)(TCommand& command);

BOOL LoadStudiable(TCommand& command);
BOOL SaveStudiable(TCommand& command);
BOOL LoadDocument(TCommand& command);
BOOL SaveDocument(TCommand& command);
BOOL PrintDocument(TCommand& command);
BOOL Wait(TCommand& command);
BOOL NewDocument(TCommand& command);
BOOL Hide(TCommand& command);
BOOL Show(TCommand& command);
BOOL Messages(TCommand& command);
BOOL AutoSave(TCommand& command);
BOOL StopOnError(TCommand& command);
BOOL Quit(TCommand& command);

}  // namespace log_file_commands

// The command interpreter: runs the lines of a command file (or of the application's command queue)
// on a document and answers the controlling program through the status file.
#pragma once

#include "CString.h"
#include "List.h"
#include "Object.h"

class CKXDocument;
class CKXView;

class CLogFileActions : public CObject {
  DECLARE_DYNAMIC(CLogFileActions)

 public:
  // What one run carries from command to command.
  struct TRunState {
    BOOL bAutoSave = TRUE;
    BOOL bStopOnError = FALSE;
  };

  // Runs the lines in order on the document; pInterval is the caller's poll interval, which commands
  // may change. FALSE when there was nothing to run or a failing command stopped the run.
  BOOL RunCommands(const CStringList& commands, UINT* pInterval, CKXDocument* pDocument);
  // One command through the keyword table; TRUE when it succeeded.
  virtual BOOL ExecuteCommand(const CString& strKeyword, const CString& strArgument, UINT* pInterval,
                              CKXDocument* pDocument, CKXView* pView, TRunState& state);

  // The text between the first two double quotes; the whole argument without a quote, the rest after
  // a lone one. *pEnd (when given) receives the closing quote's position counted from the character
  // after the opening one, plus one; 0 without a closing quote.
  static CString GetCommandArgument(const CString& strArgument, int* pEnd = nullptr);
  // A decimal integer at the start of the text (after blanks, with an optional sign), up to the first
  // character that is not a digit; 0 without digits. Held to the int range.
  static int ReadCommandInteger(const CString& strText);
};

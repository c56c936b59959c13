// Messages for the user: string-table texts translated into the interface language, message boxes,
// and the maskable boxes that automation silences (the text then goes to the trace log after
// "Masked error msg: " and into the document's error-message text).
//
// Boxes are shown through one replaceable hook. Until the window layer installs its own, and
// whenever the run is marked automated (SetAutomatedRun), a box is not shown: its text is written to
// the trace log as a masked message and the box returns without an answer from the user:
//   - the maskable boxes return 0, as they do when messages are disabled;
//   - MessageBoxById returns the button that declines: IDOK for a box with OK alone, IDCANCEL
//     when there is a Cancel button (a question that would start something is not started), IDNO
//     for Yes/No, IDABORT for Abort/Retry/Ignore.
#pragma once

#include "CString.h"
#include "MessageBoxes.h"
#include "StringTable.h"
#include "UserMessage.h"
#include "WinTypes.h"

#ifndef IDOK
#define IDOK 1
#define IDCANCEL 2
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#define IDYES 6
#define IDNO 7
#define IDTRYAGAIN 10
#define IDCONTINUE 11
#endif

// ---- strings -------------------------------------------------------------------------------------

// "µ" -> "u" and "Å" -> "A" when the number preference bSubstituteCharacters is on.
CString SubstituteMicroSign(const CString& strText);

// ---- boxes ---------------------------------------------------------------------------------------

// Shows a box and returns the button pressed. The window layer installs it, on its own thread; null
// restores the default (log the text as a masked message, return without showing), which boxes asked
// on any other thread always take.
using PFN_MESSAGE_BOX = int (*)(const CString& strText, UINT nType, UINT nHelpId);
PFN_MESSAGE_BOX SetMessageBoxHook(PFN_MESSAGE_BOX pfn);  // returns the previous hook

// FALSE when boxes go to the log unseen: no window layer, an automated run, or another thread than
// the window layer's.
BOOL CanShowMessageBoxes();

// What a box returns when it is not shown (see above).
int GetUnshownMessageBoxResult(UINT nType);

// The string nID in a box of the given type; never masked by the "MESSAGES" command.
int MessageBoxById(UINT nID, UINT nType, UINT nHelpId);
// The same under a caption of its own; the hook reads it through GetMessageBoxCaption.
int MessageBoxById(UINT nID, UINT nType, UINT nHelpId, const CString& strCaption);
// A text already made (a string with its arguments put in), shown as MessageBoxById shows its string.
int MessageBoxText(const CString& strText, UINT nType, UINT nHelpId);
// The caption of the box being shown; empty for the application's usual one.
CString GetMessageBoxCaption();

// Shows the text, or, while error messages are disabled, records it (bRecord) in the current
// document's error-message text and the trace log; returns 0 when nothing was shown. In the
// document's intermediate-refresh state nothing is shown, logged or recorded.
int ShowMaskableMessageBox(const WCHAR* pszText, UINT nType, BOOL bRecord);
// The same with string nID; an empty string returns IDCANCEL at once.
int ShowMaskableMessageBoxById(UINT nID, UINT nType, BOOL bRecord);

// A computation's message shown as the computation used to show it: a maskable box (recorded) or a box
// of MessageBoxById. The receiver callers hand the computations that take a PFN_USER_MESSAGE.
void ShowUserMessage(const TUserMessage& message);

// The trace-log line of a box that was not shown.
constexpr const WCHAR* MASKED_MESSAGE_PREFIX = u"Masked error msg: ";

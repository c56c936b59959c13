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
#include "WinTypes.h"

#ifndef MB_OK
#define MB_OK 0x00000000L
#define MB_OKCANCEL 0x00000001L
#define MB_ABORTRETRYIGNORE 0x00000002L
#define MB_YESNOCANCEL 0x00000003L
#define MB_YESNO 0x00000004L
#define MB_RETRYCANCEL 0x00000005L
#define MB_CANCELTRYCONTINUE 0x00000006L
#define MB_ICONHAND 0x00000010L
#define MB_ICONQUESTION 0x00000020L
#define MB_ICONEXCLAMATION 0x00000030L
#define MB_ICONASTERISK 0x00000040L
#define MB_ICONWARNING MB_ICONEXCLAMATION
#define MB_ICONERROR MB_ICONHAND
#define MB_ICONINFORMATION MB_ICONASTERISK
#define MB_ICONSTOP MB_ICONHAND
#define MB_DEFBUTTON1 0x00000000L
#define MB_DEFBUTTON2 0x00000100L
#define MB_DEFBUTTON3 0x00000200L
#define MB_APPLMODAL 0x00000000L
#define MB_SYSTEMMODAL 0x00001000L
#define MB_TASKMODAL 0x00002000L
#define MB_TYPEMASK 0x0000000FL
#define MB_ICONMASK 0x000000F0L
#endif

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

// The string-table entry nID into strText, translated when the interface language is not English
// and a translator is installed. FALSE (and an empty text) when the table has no entry.
BOOL LoadTranslatedString(UINT nID, CString& strText);
// The same as a new string; empty for an id without entry.
CString LoadStringById(UINT nID);

// printf into a new string with the translated format of string nID.
CString FormatStringById(UINT nFormatID, ...);

// "µ" -> "u" and "Å" -> "A" when the number preference bSubstituteCharacters is on.
CString SubstituteMicroSign(const CString& strText);

// ---- boxes ---------------------------------------------------------------------------------------

// Shows a box and returns the button pressed. The window layer installs it; null restores the
// default (log the text as a masked message, return without showing).
using PFN_MESSAGE_BOX = int (*)(const CString& strText, UINT nType, UINT nHelpId);
PFN_MESSAGE_BOX SetMessageBoxHook(PFN_MESSAGE_BOX pfn);  // returns the previous hook

// FALSE when boxes go to the log unseen: no window layer, or an automated run.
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

// The trace-log line of a box that was not shown.
constexpr const WCHAR* MASKED_MESSAGE_PREFIX = u"Masked error msg: ";

// Small services the program's dialogs share: the help topics, the translation of a dialog
// control's text, and a bold version of a control's font. The program installs the help viewer and
// the translation; until then a help request is only logged and texts stay as they are.
#pragma once

#include "CString.h"
#include "WinTypes.h"

class CFont;
class CWnd;

using PFN_SHOW_HELP_TOPIC = void (*)(UINT nId);
// Installs the help viewer (null: none); returns the previous one.
PFN_SHOW_HELP_TOPIC SetHelpTopicHandler(PFN_SHOW_HELP_TOPIC pfn);
// Opens the help topic of a command or dialog id.
void ShowHelpTopic(UINT nId);

// FALSE leaves the text unchanged (no translation active, or none for this control).
using PFN_TRANSLATE_DIALOG_TEXT = BOOL (*)(UINT nDialogId, UINT nControlId, CString& strText);
PFN_TRANSLATE_DIALOG_TEXT SetDialogTextTranslator(PFN_TRANSLATE_DIALOG_TEXT pfn);
// The control's text of a dialog template in the current language, or the text unchanged.
CString TranslateDialogText(UINT nDialogId, UINT nControlId, const CString& strText);

// Creates once, in the caller's font object, a bold version of the control's font (the dialog
// font when the control reports none) and gives it to the control.
void SetControlBoldFont(CFont& font, CWnd* pControl);

// Runs with no one at a screen (batch processes): the toolkit's offscreen platform and where such a
// run's printing goes.
#pragma once

#include "CString.h"

// Chooses the offscreen platform; must come before anything creates the toolkit's application
// (FALSE, and nothing changed, when it exists already). The toolkit's runtime folder is then the
// private temporary folder when the session names none, so that nothing is made for it.
BOOL QChooseOffscreenPlatform();

// The toolkit's own warnings go to pfnSink (the trace log) instead of the standard error.
using PFN_TOOLKIT_MESSAGE_SINK = void (*)(const CString& strText);
void QSetToolkitMessageSink(PFN_TOOLKIT_MESSAGE_SINK pfnSink);

// The PDF printer (A4, portrait, 600 dpi) as the default printer, without asking the system for
// its printers: a run that prints nothing looks none up.
void QOfferPdfPrinter();

// The folder the PDF printer writes to when a print job names no file (empty: the user's documents).
void QSetPdfOutputFolder(const CString& strFolder);

// No one answers in this run: a modal window (a dialog, a property sheet, a file or folder dialog, a
// message box, the print, font and colour dialogs) takes its default answer at once instead of
// waiting: Cancel, or a box's declining button. pfnHeard is told its title (a box's text too), so that
// the run can say that a question went unanswered. Null: modal windows wait for their answer again.
using PFN_UNANSWERED = void (*)(const CString& strWhat);
void QSetUnattended(PFN_UNANSWERED pfnHeard);
BOOL QIsUnattended();
// Tells the run a modal window was not shown (the layer's own modal windows call it).
void QReportUnanswered(const CString& strWhat);

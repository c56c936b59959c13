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

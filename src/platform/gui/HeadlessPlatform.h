// Runs with no one at a screen (batch processes): the toolkit's offscreen platform and where such a
// run's printing goes.
#pragma once

#include "CString.h"

// Chooses the offscreen platform; must come before anything creates the toolkit's application
// (FALSE, and nothing changed, when it exists already).
BOOL QChooseOffscreenPlatform();

// The folder the PDF printer writes to when a print job names no file (empty: the user's documents).
void QSetPdfOutputFolder(const CString& strFolder);

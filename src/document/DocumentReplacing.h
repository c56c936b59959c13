// Every way the document's contents are replaced or closed, with the law each keeps about the work
// not yet saved. The one question is CKXDocument::SaveModified: Yes saves, No lets the changes go,
// Cancel keeps the document as it is and stops the command. A command-file or headless run answers it
// itself: the changes are never saved over the document's file (a run that saves automatically keeps
// them in a backup first).
//
// The test of this table drives each command on a document with unsaved frames, and a check of the
// sources refuses a call that replaces the document from a function the table does not name, or an
// asking function that clears the modified flag before it has asked.
#pragma once

#include <span>

#include "WinTypes.h"

enum class EReplacingLaw {
  ASKS,       // the save question before anything of the document goes
  ASKS_SAVE,  // the document is the template of the command: it is saved first, or the command stops
  BATCH,      // a command-file command: the run's answer to the question, saved work left as it was
  KEEPS,      // the document is set aside and brought back whole, or merged into
  FORWARDS,   // passes a caller's request on to the opening that asks (a host's adapter)
  INNER,      // a step of the document's own replacing, reached only through the rows above
  STARTS,     // start-up: no document with unsaved work yet
};

struct TDocumentReplacingPath {
  const char* pszFunction;        // where the replacing call is made, as written in the sources
  UINT nCommand;                  // the desktop command that reaches it, 0 for none
  const char16_t* pszKeyword;     // the command-file keyword that reaches it, null for none
  EReplacingLaw law;
};

std::span<const TDocumentReplacingPath> DocumentReplacingPaths();

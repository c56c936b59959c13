// The operator commands as the page view's routing runs them: the command on the document's current
// studiable, its enabling, and the recall of the current studiable's operator.
#pragma once

#include "WinTypes.h"

class CKXDocument;
class COperator;
class CView;

// Runs operator command nID (an Operators menu command, or an add-on function 44000..44049) on the
// document's current studiable: makes the catalogue's operator on its bank id, runs it with its
// dialog, names its results, puts them into the bank as derived items that share the operator and
// opens their default studies over pView. TRUE when results were added. A command without operator
// for the studiable does nothing.
BOOL RunOperatorCommand(CKXDocument* pDocument, UINT nID, CView* pView);
// The same for an operator already made for command nCommand (owned from here; null: logged, FALSE).
BOOL RunNewOperator(CKXDocument* pDocument, COperator* pOperator, UINT nCommand, CView* pView);

// Developers' operators: only a "/DEBUG" run lists and enables them.
BOOL IsDebugOnlyOperator(UINT nID);

// The command can run on the document's current studiable: its class is built and applies to the
// studiable's family ("Recall the last operator": the current studiable has an operator).
BOOL IsOperatorCommandEnabled(const CKXDocument* pDocument, UINT nID);

// "Recall the last operator": runs the operator of the current studiable again with its dialog.
BOOL RecallLastOperator(CKXDocument* pDocument);

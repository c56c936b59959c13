// The ways into "Define a list of parameters" for the studies that keep a parameter list.
#pragma once

#include "CString.h"
#include "DisplayedValues.h"

class CKXBaseMatrix;
class CParamList;
class CWnd;

// Runs the dialog on copies of the descriptors, styles and texts; on OK copies them back (the list
// has been rewritten by the dialog) and returns 1. Returns 0 at once without a list or a descriptor
// array, and 0 with everything untouched when the user cancels. nMode 1: one parameter only.
int EditParameterList(CParamList* pList, TDisplayedValueDescriptorArray* pDescriptors, CDisplayedValueDescriptor* pTitleStyle,
                      CDisplayedValueDescriptor* pDescriptionStyle, CString* pNameText, CString* pCommentText, int nMode,
                      const CKXBaseMatrix* pStudiable, CWnd* pView);

// The same with default descriptors made for the run, one per entry, and one default style for both.
int EditParameterListSimple(CParamList* pList, int nMode, CString* pNameText, CString* pCommentText,
                            const CKXBaseMatrix* pStudiable, CWnd* pView);

// The words of the box that says a cut-off was lowered to what the studiable's length holds: each
// cut-off in a unit of its own size (0.8 mm, 500 nm), whatever the studiable's step.
CString CutoffClampedMessage(double dWantedMm, double dUsedMm);

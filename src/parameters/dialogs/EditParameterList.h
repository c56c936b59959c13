// The ways into "Define a list of parameters" for the studies that keep a parameter list.
#pragma once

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

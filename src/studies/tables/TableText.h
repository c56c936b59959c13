// What the computed text tables share: writing into their rich edit, and their descriptors.
#pragma once

#include <initializer_list>

#include "DisplayedValues.h"
#include "WinTypes.h"

class CRichEditCtrlForTextReserve;
class CString;

namespace table_text {

// Replaces the whole text by the empty text and leaves the caret at 0.
void Clear(CRichEditCtrlForTextReserve* pEdit);
// Alignment (PFA_...) and, when given, tab stops in twips for the paragraph at the caret.
void SetParagraph(CRichEditCtrlForTextReserve* pEdit, WORD wAlignment, std::initializer_list<LONG> tabs = {});
void Insert(CRichEditCtrlForTextReserve* pEdit, const CString& strText);
// A visible descriptor, string id 0, in "Courier New" of the given size, plain and left aligned.
CDisplayedValueDescriptor FixedTemplate(int nPoints);
// Whether descriptor i exists and is visible.
BOOL IsShown(const TDisplayedValueDescriptorArray& a, INT_PTR i);

}  // namespace table_text

class CArchive;
class CKXDocument;

namespace table_text {
// The position of the document's bank item with that id, -1 when none has it.
int BankPositionOfId(const CKXDocument* pDoc, LONG nId);
// The frame's own schema: read from documents of format version 2 on (refused outside 1 .. max),
// else 1.
UINT ReadSchema(CArchive& ar, int nFormatVersion, UINT nMax);
}  // namespace table_text

/*
 * Serves the text tables in two ways: it edits a rich edit through its current selection, doing
 * nothing without a created window, and it resolves descriptors, bank positions and archived
 * schemas.
 */
#include "TableText.h"

#include "RichEditCtrlForTextReserve.h"
#include "MessageBoxes.h"
#include "resource.h"

namespace table_text {

void Clear(CRichEditCtrlForTextReserve* pEdit) {
  if (!pEdit || !pEdit->m_hWnd) return;
  pEdit->SetSel(0, -1);
  pEdit->ReplaceSel(CString());
  pEdit->SetSel(0, 0);
  // The empty paragraph keeps no tab stops of the text it held.
  PARAFORMAT pf{};
  pf.cbSize = sizeof(pf);
  pf.dwMask = PFM_ALIGNMENT | PFM_TABSTOPS;
  pf.wAlignment = PFA_LEFT;
  pEdit->SetParaFormat(pf);
}

void SetParagraph(CRichEditCtrlForTextReserve* pEdit, WORD wAlignment, std::initializer_list<LONG> tabs) {
  if (!pEdit || !pEdit->m_hWnd) return;
  PARAFORMAT pf{};
  pf.cbSize = sizeof(pf);
  // Without tabs the mask leaves the existing stops alone, so this call cannot remove them; Clear
  // does, by sending the mask with a count of 0.
  pf.dwMask = PFM_ALIGNMENT | (tabs.size() ? PFM_TABSTOPS : 0);
  pf.wAlignment = wAlignment;
  pf.cTabCount = static_cast<SHORT>(tabs.size());
  int i = 0;
  for (LONG t : tabs) pf.rgxTabs[i++] = t;
  pEdit->SetParaFormat(pf);
}

void Insert(CRichEditCtrlForTextReserve* pEdit, const CString& strText) {
  if (pEdit && pEdit->m_hWnd) pEdit->ReplaceSel(strText);
}

CDisplayedValueDescriptor FixedTemplate(int nPoints) {
  CDisplayedValueDescriptor d;
  d.m_bVisible = TRUE;
  d.m_nNameStringId = 0;
  d.m_Style.SetDefaults();
  d.m_Style.Set(LoadStringById(IDS_FONT_FACE_FIXED), nPoints, 0, FALSE, FALSE, FALSE, 1, 4);
  return d;
}

BOOL IsShown(const TDisplayedValueDescriptorArray& a, INT_PTR i) {
  return i >= 0 && i < a.GetSize() && a[i] && a[i]->m_bVisible;
}

}  // namespace table_text

#include "Archive.h"
#include "BankItem.h"
#include "KXDocument.h"

namespace table_text {

int BankPositionOfId(const CKXDocument* pDoc, LONG nId) {
  if (!pDoc) return -1;
  int index = 0;
  for (POSITION pos = pDoc->m_Bank.GetHeadPosition(); pos; ++index)
    if (pDoc->m_Bank.GetNext(pos)->m_nId == nId) return index;
  return -1;
}

UINT ReadSchema(CArchive& ar, int nFormatVersion, UINT nMax) {
  // Versions 0 and 1 hold no schema for the frame. A negative version is treated like version 2
  // and later.
  if (nFormatVersion < 2 && nFormatVersion >= 0) return 1;
  UINT schema = ar.GetObjectSchema();
  // The value -1 means that no schema is known, and the newest layout is then assumed.
  if (schema == static_cast<UINT>(-1)) schema = nMax;
  if (schema < 1 || schema > nMax) AfxThrowArchiveException(CArchiveException::badSchema);
  return schema;
}

}  // namespace table_text

// The studiables a template is applied to: copies of the document's source entries, taken before the
// template replaces the document's contents.
#include <vector>

#include "BankItem.h"
#include "CmdUI.h"
#include "DocWindows.h"
#include "KXDocument.h"
#include "KXObject.h"
#include "resource.h"

int CKXDocument::BuildSourceStudiableList() {
  if (m_Bank.IsEmpty()) return 0;
  m_SourceStudiables.DeleteAll();
  int nId = 0;
  for (POSITION pos = m_Bank.GetHeadPosition(); pos;) {
    const CBankItem* entry = m_Bank.GetNext(pos);
    if (entry->m_SourceIds.GetSize() != 0 || !entry->m_pStudiable) continue;
    auto* copy = new CBankItem;
    copy->m_pStudiable = entry->m_pStudiable->Clone();
    copy->m_nKind = copy->m_pStudiable->GetStudiableType();
    copy->m_strName = entry->m_strName;
    copy->m_nId = ++nId;
    m_SourceStudiables.AddTail(copy);
  }
  m_nOpenMode = OPEN_TEMPLATE;
  return 1;
}

void CKXDocument::ClearSourceStudiableList() {
  while (!m_SourceStudiables.IsEmpty()) delete m_SourceStudiables.RemoveHead();
}

void CKXDocument::OnApplyTemplate() {
  // The template replaces this document: its unsaved work is offered for saving first, and Cancel
  // keeps it as it is.
  if (!SaveModified()) return;
  BuildSourceStudiableList();
  // Asked already: the load of the template asks nothing more.
  SetModifiedFlag(FALSE);
  // The single document object takes the template's replay, or keeps its contents on Cancel.
  std::vector<const CReserve*> before;
  for (POSITION pos = m_Reserves.GetHeadPosition(); pos;) before.push_back(m_Reserves.GetNext(pos));
  DocWindows().OpenDocumentWithOperator();
  // The frames as they were: the template's open dialog was cancelled, and this document's frames keep
  // the sizes their user gave them.
  std::vector<const CReserve*> after;
  for (POSITION pos = m_Reserves.GetHeadPosition(); pos;) after.push_back(m_Reserves.GetNext(pos));
  if (after != before) FitTextFramesToTheirTexts();
  SetModifiedFlag(TRUE);
  ClearSourceStudiableList();
  m_nOpenMode = OPEN_PLAIN;
  DocWindows().ShowSequenceToolBar(FALSE);
}

void CKXDocument::OnUpdateApplyTemplate(CCmdUI* pCmdUI) {
  pCmdUI->Enable(DocWindows().IsCommandAllowed(ID_APPLY_TEMPLATE) && !m_bMasterPageMode && !m_Bank.IsEmpty());
}

// The studiables a template is applied to: copies of the document's source entries, taken before the
// template replaces the document's contents.
#include "BankItem.h"
#include "KXDocument.h"
#include "KXObject.h"

void CKXDocument::BuildSourceStudiableList() {
  m_SourceStudiables.DeleteAll();
  for (POSITION pos = m_Bank.GetHeadPosition(); pos;) {
    const CBankItem* entry = m_Bank.GetNext(pos);
    if (entry->m_SourceIds.GetSize() != 0 || !entry->m_pStudiable) continue;
    auto* copy = new CBankItem;
    copy->m_pStudiable = entry->m_pStudiable->Clone();
    copy->m_nKind = copy->m_pStudiable->GetStudiableType();
    copy->m_strName = entry->m_strName;
    m_SourceStudiables.AddTail(copy);
  }
}

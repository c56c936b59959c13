/*
 * Owns the function entries and tracks the selected one by pointer. Each entry is a separate heap
 * object, so pointers handed out by Add and GetAt stay valid when the vector grows.
 */
#include "ButtonResFunctions.h"

CButtonResFunction* CButtonResFunctions::Add(const CString& strCaption, const CString& strDescription) {
  auto entry = std::make_unique<CButtonResFunction>();
  // Taken before the push, so the first entry gets 0 and the id equals the position.
  entry->m_nId = GetCount();
  entry->m_strCaption = strCaption;
  entry->m_strDescription = strDescription;
  m_Entries.push_back(std::move(entry));
  return m_Entries.back().get();
}

CButtonResFunction* CButtonResFunctions::GetAt(int n) const {
  return n >= 0 && n < GetCount() ? m_Entries[static_cast<size_t>(n)].get() : nullptr;
}

// Compares addresses only, so a selection that is null or not in the list gives -1 without being
// dereferenced.
int CButtonResFunctions::SelectedPosition() const {
  for (int i = 0; i < GetCount(); ++i)
    if (m_Entries[static_cast<size_t>(i)].get() == m_pSelected) return i;
  return -1;
}

int CButtonResFunctions::FindSelected() {
  if (m_Entries.empty()) return -1;
  const int n = SelectedPosition();
  if (n >= 0) return n;
  m_pSelected = m_Entries.front().get();
  return 0;
}

CButtonResFunction* CButtonResFunctions::FindById(int nId) const {
  for (const auto& e : m_Entries)
    if (e->m_nId == nId) return e.get();
  return nullptr;
}

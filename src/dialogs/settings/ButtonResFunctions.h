// The functions a page button can run: one entry per function, numbered in list order, and the one
// the button runs.
#pragma once

#include <memory>
#include <vector>

#include "CString.h"
#include "Object.h"

struct CButtonResFunction {
  int m_nId = 0;
  CString m_strDescription;  // the long text the function dialog lists
  CString m_strCaption;      // the short text on the button
};

class CButtonResFunctions : public CObject {
 public:
  // A new entry at the end, numbered by its position.
  CButtonResFunction* Add(const CString& strCaption, const CString& strDescription);
  int GetCount() const { return static_cast<int>(m_Entries.size()); }
  CButtonResFunction* GetAt(int n) const;
  // The position of the selected entry; with none selected the first is selected (0); -1 when empty.
  int FindSelected();
  // The entry with that id, or null.
  CButtonResFunction* FindById(int nId) const;
  // The selected entry's position without selecting one; -1 when none.
  int SelectedPosition() const;

  CButtonResFunction* m_pSelected = nullptr;  // one of the entries, or null

 private:
  std::vector<std::unique_ptr<CButtonResFunction>> m_Entries;
};

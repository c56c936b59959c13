// The installation's configuration of the Operators and Studies menus ("custom menu.conf") and the
// table of command-id names it is written with.
#pragma once

#include <vector>

#include "CString.h"
#include "WinTypes.h"

class CMenuItemList {
 public:
  struct CMenuIDItem {
    UINT m_nID;
    const char16_t* m_pszName;
  };

  // The command-id names a customisation file may use, in their fixed order.
  class CMenuID {
   public:
    CMenuID();
    const std::vector<CMenuIDItem>& GetItems() const { return m_aItems; }
    // The command id of a name (letter case ignored); 0 when the table has no such name.
    UINT FindID(const CString& strName) const;

   private:
    std::vector<CMenuIDItem> m_aItems;
  };

  struct CCustomMenuItem {
    UINT m_nID;
    BOOL m_bEnabled;
  };

  class CCustomMenu {
   public:
    // Empties the list, then reads the file; FALSE when it cannot be opened or read (the items read
    // before a failure stay).
    BOOL ReadCustomMenuFile(const CString& strPath);
    // The status the file gives the command: its last line naming it, else the default status.
    BOOL IsCommandEnabled(UINT nID) const;

    std::vector<CCustomMenuItem> m_aItems;
    BOOL m_bDefaultStatus = TRUE;
  };
};

// The program's table and list.
const CMenuItemList::CMenuID& GetMenuIdTable();
CMenuItemList::CCustomMenu& GetCustomMenu();

// The customisation file's place beside a program folder: "Addon/custom menu.conf" in the folder
// above it when that exists, else "custom menu.conf" in the program folder itself.
CString FindCustomMenuFile(const CString& strProgramFolder);
// Reads the program's customisation file into the program's list; FALSE when there is none.
BOOL LoadCustomMenuConfiguration();
// Writes the reference file of the table: every name with its menu text and command id.
BOOL WriteMenuConfiguration(const CMenuItemList::CMenuID& table, const CString& strPath);

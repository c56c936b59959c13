// The parameter lists new documents start from, kept in the application profile: read and written
// here, above the computations, which read no setting.
#include <cstring>

#include "ParamList.h"
#include "ProfileAccess.h"
#include "RegistryHelpers.h"

namespace {

// Cuts the name to 9 characters. The whole field is zeroed first, so a shorter name is followed by
// zeros and no tail of an earlier name stays in the entry.
void SetName(TParamEntry& e, const CString& str) {
  std::memset(e.name, 0, sizeof(e.name));
  const int n = str.GetLength() < 9 ? str.GetLength() : 9;
  for (int i = 0; i < n; ++i) e.name[i] = str[i];
}

// Copies the 10 characters out and ends them at index 9, so a field without its closing zero still
// gives a bounded string of at most 9 characters.
CString NameOf(const TParamEntry& e) {
  WCHAR name[10];
  std::memcpy(name, e.name, sizeof(name));
  name[9] = 0;
  return CString(name);
}

}  // namespace

namespace {
// The highest count a profile may hold and still be believed. LoadFromProfile checks it before
// SetSize, so a damaged number can't cause a huge allocation.
const int kMaxStoredParameters = 4096;
}  // namespace

// Replaces the whole list. The default of -1 tells a missing count from a stored 0: the first
// gives the starting parameters below, the second a list that is rightly empty.
void CParamList::LoadFromProfile() {
  RemoveAll();
  const CString strSection = GetProfileSection();
  const int nStored = static_cast<int>(ShellGetProfileInt(strSection, u"nbParam", -1));
  // A damaged count (negative, or far beyond any list the dialogs build) counts as no stored list.
  if (nStored < 0 || nStored > kMaxStoredParameters) {
    // A profile list starts with one catalogue row, an areal one with the first eight. The indexes
    // are positions, so reordering either catalogue changes what new documents start with.
    if (m_b2D) {
      SetSize(1);
      m_pEntries[0] = ProfileParameterCatalogue()[10];
    } else {
      SetSize(8);
      for (int i = 0; i < 8; ++i) m_pEntries[i] = ArealParameterCatalogue()[i];
    }
    return;
  }

  if (ShellGetProfileInt(strSection, u"bNewMethod", 0) == 0) {
    // Drops the old layout's values; a section holding entry sub-sections survives.
    ShellWriteProfileString(strSection, nullptr, nullptr);
    ShellWriteProfileInt(strSection, u"bNewMethod", 1);
  }

  // The count is read again because the step above may have just deleted it. It then comes back as
  // 0 and the list stays empty.
  const int nCount = static_cast<int>(ShellGetProfileInt(strSection, u"nbParam", 0));
  SetSize(nCount >= 0 && nCount <= kMaxStoredParameters ? nCount : 0);
  for (int i = 0; i < m_nCount; ++i) {
    const CString s = GetEntrySection(i);
    TParamEntry& e = m_pEntries[i];
    // Clears the fields that have no stored value as well as those read below.
    std::memset(&e, 0, sizeof(e));
    e.id = static_cast<LONG>(ShellGetProfileInt(s, u"id", 0));
    SetName(e, ShellGetProfileString(s, u"name", u"?"));
    e.family = static_cast<LONG>(ShellGetProfileInt(s, u"family", 0));
    e.filterType = static_cast<LONG>(ShellGetProfileInt(s, u"filterType", 0));
    e.manageEndEffects = static_cast<LONG>(ShellGetProfileInt(s, u"manageEndEffects", 0));
    e.cutoff = CRegistryHelpers::ReadUserRegistryDouble(s, u"cutoff", 0.0);
    e.option1 = CRegistryHelpers::ReadUserRegistryDouble(s, u"option1", 0.0);
    e.option2 = CRegistryHelpers::ReadUserRegistryDouble(s, u"option2", 0.0);
    e.option3 = CRegistryHelpers::ReadUserRegistryDouble(s, u"option3", 0.0);
    e.multi = static_cast<LONG>(ShellGetProfileInt(s, u"multi", 0));
    e.typeUnit = static_cast<LONG>(ShellGetProfileInt(s, u"typeUnit", 0));
    e.value = CRegistryHelpers::ReadUserRegistryDouble(s, u"value", 0.0);
    // Only a stored 1 counts as set; other numbers load as 0.
    e.ok = CRegistryHelpers::ReadRegistryInt(HKEY_CURRENT_USER, s, u"ok", 0) == 1 ? 1 : 0;
  }
}

// Writes the count, then one section per entry under the names LoadFromProfile reads. Sections
// left from a longer list are not removed, but loading stops at the count. A field added to one
// method has to be added to the other.
void CParamList::SaveToProfile() const {
  ShellWriteProfileInt(GetProfileSection(), u"nbParam", m_nCount);
  for (int i = 0; i < m_nCount; ++i) {
    const CString s = GetEntrySection(i);
    const TParamEntry& e = m_pEntries[i];
    ShellWriteProfileInt(s, u"id", e.id);
    ShellWriteProfileString(s, u"name", NameOf(e));
    ShellWriteProfileInt(s, u"family", e.family);
    ShellWriteProfileInt(s, u"filterType", e.filterType);
    ShellWriteProfileInt(s, u"manageEndEffects", e.manageEndEffects);
    CRegistryHelpers::WriteUserRegistryDouble(s, u"cutoff", e.cutoff);
    CRegistryHelpers::WriteUserRegistryDouble(s, u"option1", e.option1);
    CRegistryHelpers::WriteUserRegistryDouble(s, u"option2", e.option2);
    CRegistryHelpers::WriteUserRegistryDouble(s, u"option3", e.option3);
    ShellWriteProfileInt(s, u"multi", e.multi);
    ShellWriteProfileInt(s, u"typeUnit", e.typeUnit);
    CRegistryHelpers::WriteUserRegistryDouble(s, u"value", e.value);
    ShellWriteProfileInt(s, u"ok", e.ok);
  }
}


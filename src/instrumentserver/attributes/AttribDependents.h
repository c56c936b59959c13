// Dependents of a switch attribute: which attributes are enabled or disabled at which switch value.
#pragma once

#include "Array.h"
#include "RodizName.h"

// One rule about one attribute. With m_bEnable nonzero the attribute is enabled at m_nValue and
// disabled at other values; with zero it is disabled at m_nValue and enabled elsewhere.
class AMBRULE_API CEntryInDependents {
 public:
  CEntryInDependents() = default;
  CEntryInDependents(const CRodizAttribName& name, int bEnable, int nValue)
      : m_Name(name), m_bEnable(bEnable), m_nValue(nValue) {}
  CEntryInDependents(const CEntryInDependents&) = default;
  CEntryInDependents& operator=(const CEntryInDependents&) = default;
  void Serialize(CArchive& ar);

  CRodizAttribName m_Name;
  LONG m_bEnable = 0;
  LONG m_nValue = 0;
};

AMBRULE_API void SerializeElements(CArchive& ar, CEntryInDependents* pItems, INT_PTR nCount);

class AMBRULE_API CAttribDependents {
 public:
  CAttribDependents() = default;
  // Copy gives the new object its own entries, so later additions to one do not show in the other.
  CAttribDependents(const CAttribDependents& other) { m_Entries.Copy(other.m_Entries); }
  CAttribDependents& operator=(const CAttribDependents& other) {
    if (this != &other) m_Entries.Copy(other.m_Entries);
    return *this;
  }

  // Entries are not merged or checked for duplicates, and each is judged by itself. A name added
  // here for both 1 and 2 is reported at value 1 as enabled by the first entry and as disabled by
  // the second.
  void AddNameToEnable(const CRodizAttribName& name, int nValue) { m_Entries.Add(CEntryInDependents(name, 1, nValue)); }
  void AddNameToDisable(const CRodizAttribName& name, int nValue) { m_Entries.Add(CEntryInDependents(name, 0, nValue)); }
  void GetNamesToEnable(CArray<CRodizName, const CRodizName&>& names, int nValue) const;
  void GetNamesToDisable(CArray<CRodizName, const CRodizName&>& names, int nValue) const;
  void Clear() { m_Entries.RemoveAll(); }
  void Serialize(CArchive& ar);
  INT_PTR GetCount() const { return m_Entries.GetSize(); }

 private:
  CArray<CEntryInDependents, const CEntryInDependents&> m_Entries;
};

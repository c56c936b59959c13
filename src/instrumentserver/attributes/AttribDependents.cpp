/*
 * Works out which attribute names a switch value enables and which it disables, and archives the
 * entries behind that. An entry pairs a name with a flag and a trigger value, and for a given
 * switch value it lands in exactly one of the two lists. The switch's own bool data is archived
 * ahead of its dependents, so reading must keep that order.
 */
#include "AttribDependents.h"

#include "Archive.h"
#include "AttribValueBoolWithDependents.h"
#include "LogEvent.h"

void CEntryInDependents::Serialize(CArchive& ar) {
  m_Name.Serialize(ar);
  if (ar.IsStoring()) {
    ar << static_cast<BYTE>(m_bEnable & 0xFF) << static_cast<BYTE>(m_nValue & 0xFF);
  } else {
    BYTE bEnable, bValue;
    ar >> bEnable >> bValue;
    // The cast to signed char restores the sign: -1 is written as 0xFF and read back as -1, while
    // 200 is written as 0xC8 and read back as -56.
    m_bEnable = static_cast<signed char>(bEnable);  // only -128..127 survive the image
    m_nValue = static_cast<signed char>(bValue);
  }
}

void SerializeElements(CArchive& ar, CEntryInDependents* pItems, INT_PTR nCount) {
  CDebugEvent ev("CAttribute::", 30, "SerializeElements", 3);
  ev << static_cast<int>(nCount);
  ev.endline();
  for (INT_PTR i = 0; i < nCount; ++i) pItems[i].Serialize(ar);
}

void CAttribDependents::GetNamesToEnable(CArray<CRodizName, const CRodizName&>& names, int nValue) const {
  names.RemoveAll();
  for (INT_PTR i = 0; i < m_Entries.GetSize(); ++i) {
    const CEntryInDependents& e = m_Entries[i];
    // An entry with flag 1 and value 2 is listed here for nValue 2 and in GetNamesToDisable for
    // nValue 5. With flag 0 the two swap.
    if ((e.m_bEnable && e.m_nValue == nValue) || (!e.m_bEnable && e.m_nValue != nValue)) names.Add(e.m_Name);
  }
}

void CAttribDependents::GetNamesToDisable(CArray<CRodizName, const CRodizName&>& names, int nValue) const {
  names.RemoveAll();
  for (INT_PTR i = 0; i < m_Entries.GetSize(); ++i) {
    const CEntryInDependents& e = m_Entries[i];
    if ((!e.m_bEnable && e.m_nValue == nValue) || (e.m_bEnable && e.m_nValue != nValue)) names.Add(e.m_Name);
  }
}

void CAttribDependents::Serialize(CArchive& ar) { m_Entries.Serialize(ar); }

// ---- the bool that carries them ----------------------------------------------------------------------

void CAttribValueBoolWithDependents::Serialize(CArchive& ar, WORD wOptions) {
  CAttribValueBool::Serialize(ar, wOptions);
  m_Dependents.Serialize(ar);
}

// What study frames say about the results they show: one descriptor per displayed value (shown or
// not, its text style, name and unit), helpers on arrays of them, the duration text of text frames,
// and the drawing-parameter record of old documents that is read and thrown away.
#pragma once

#include "Array.h"
#include "CString.h"
#include "Object.h"
#include "StyleDescriptor.h"

class CDisplayedValueDescriptor : public CObject {
  DECLARE_SERIAL(CDisplayedValueDescriptor)
 public:
  CDisplayedValueDescriptor() = default;
  CDisplayedValueDescriptor(const CStyleDescriptor& style, DWORD dwOwnerData, BOOL bVisible, BOOL bSecondaryFlag,
                            int nNameStringId, const CString& strName, const CString& strUnit);
  CDisplayedValueDescriptor(const CDisplayedValueDescriptor& other);
  CDisplayedValueDescriptor& operator=(const CDisplayedValueDescriptor& other);
  ~CDisplayedValueDescriptor() override = default;

  // Owner word, the two flags, the style as an object, the name id, name, unit, the owner index
  // (read from schema 2 on) and 64 reserved bytes.
  void Serialize(CArchive& ar) override;
  // key + "_Visible" in the section (the current value when absent), then the style under the key.
  void LoadVisibility(const CString& strSection, const CString& strKey);
  void SaveVisibility(const CString& strSection, const CString& strKey) const;

  DWORD m_dwOwnerData = 0;
  BOOL m_bVisible = TRUE;
  BOOL m_bSecondaryFlag = FALSE;
  CStyleDescriptor m_Style;
  int m_nNameStringId = 0;
  CString m_strName;
  CString m_strUnit;
  int m_nOwnerIndex = -1;
};

// Owns its elements.
using TDisplayedValueDescriptorArray = CTypedPtrArray<CObArray, CDisplayedValueDescriptor*>;

// Deletes every non-null element and empties the array.
void DeleteObArrayElements(CObArray& arr);
// Shows the descriptors below index n and hides the others.
void ShowFirstValues(CObArray& arr, int n);
// "1 h 2 m 3.5 s": hours and minutes only when not zero, three significant digits each.
CString FormatDuration(double dSeconds);

// A record of older documents: two words, a count (at most 8 meaningful) and three arrays of 8.
class CDefineDrawParam : public CObject {
  DECLARE_SERIAL(CDefineDrawParam)
 public:
  // Loading only; storing writes nothing. Entries beyond 8 are read and dropped.
  void Serialize(CArchive& ar) override;

  DWORD m_dwFirst = 0;
  DWORD m_dwSecond = 0;
  int m_nCount = 0;
  DWORD m_A[8] = {};
  DWORD m_B[8] = {};
  DWORD m_C[8] = {};
};

// Reads one CDefineDrawParam object where an old frame stored it, and deletes it.
void ReadAndDiscardDefineDrawParam(CArchive& ar);

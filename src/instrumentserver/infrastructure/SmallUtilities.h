// File-name and rounding helpers, save states, schema words in archives, arrays of distinct names.
#pragma once

#include "Array.h"
#include "RodizName.h"

namespace FileNameUtilities {
AMBRULE_API void RemoveFileNameSpecialCharacters(CString& str);
AMBRULE_API CString GetFilenameFromFullPath(const CString& strPath);
AMBRULE_API CString GetFilenameWithoutExtension(const CString& strPath);
// The text after the last dot of the file name (without the dot); the whole name when it has no
// dot other than a leading one.
AMBRULE_API CString GetExtension(const CString& strPath);
}  // namespace FileNameUtilities

namespace RoundingUtilities {
AMBRULE_API int DecimalPlaces(double x);
AMBRULE_API double Nice10sNumber(double x);
AMBRULE_API double RoundToPrecision(double value, double precision);
}  // namespace RoundingUtilities

class AMBRULE_API CObjectSaveState {
 public:
  typedef int ESAVE_STATES;
  enum { NEVER_SAVED = 0x8000 };

  CObjectSaveState() = default;
  ESAVE_STATES GetWhatsSaved() const { return m_nSaved; }
  ESAVE_STATES GetWhatsChanged() const { return m_nChanged; }
  ESAVE_STATES GetWhatNeedsSaving() const { return static_cast<ESAVE_STATES>(m_nChanged & m_nSaveMask); }
  BOOL NeverBeenSaved() const { return (m_nChanged & NEVER_SAVED) != 0; }
  void SetModified(ESAVE_STATES bits) { m_nChanged |= bits; }
  void SetSaved(ESAVE_STATES bits) { m_nChanged &= ~bits; }
  void SetSaveMask(UINT nMask) { m_nSaveMask = nMask; }
  void Serialize(CArchive& ar);

 private:
  ESAVE_STATES m_nSaved = 0;
  ESAVE_STATES m_nChanged = 0;
  UINT m_nSaveMask = 0xFFFF;
};

// A class's own schema word: written from the version whose class schema passed the threshold.
class AMBRULE_API CSchemaNumber {
 public:
  // Throws STDERROR_TEMPLATE_SCHEMA_NEWER for data of a newer schema.
  CSchemaNumber(CArchive& ar, WORD wCurrent, WORD wThreshold);
  BOOL IsOld() const { return !m_bStoring && m_wFile < m_wCurrent; }
  WORD File() const { return m_wFile; }

 private:
  BOOL m_bStoring;
  WORD m_wFile;
  WORD m_wCurrent;
};

class AMBRULE_API CUniqueNameArray : public CArray<CRodizName, const CRodizName&> {
 public:
  INT_PTR Find(const CRodizName& name) const;
  BOOL Add(const CRodizName& name);
  void Append(const CArray<CRodizName, const CRodizName&>& names);
  BOOL Remove(const CRodizName& name);
};

/*
 * Provides separate helpers for splitting file names, rounding to decimal steps, storing small
 * states and keeping names distinct. The extension functions first reduce a path with
 * GetFilenameFromFullPath, so a dot in a folder name is not taken for an extension.
 * CObjectSaveState and CSchemaNumber ask the archive for its direction and serve storing and
 * loading alike.
 */
#include "SmallUtilities.h"

#include <cmath>

#include "Archive.h"
#include "StdErrors.h"
#include "Saturated.h"

namespace FileNameUtilities {

void RemoveFileNameSpecialCharacters(CString& str) {
  for (WCHAR c : {u'*', u'.', u'/', u':', u'?', u'\\'}) str.Replace(c, u'_');
}

CString GetFilenameFromFullPath(const CString& strPath) {
  int n = strPath.ReverseFind(u'\\');
  if (n < 0) n = strPath.ReverseFind(u':');
  return n < 0 ? strPath : strPath.Mid(n + 1);
}

CString GetFilenameWithoutExtension(const CString& strPath) {
  const CString strName = GetFilenameFromFullPath(strPath);
  const int n = strName.ReverseFind(u'.');
  // A leading dot marks no extension: ".cfg" has n = 0 and stays whole, while "a.b.txt" becomes
  // "a.b".
  return n <= 0 ? strName : strName.Left(n);
}

CString GetExtension(const CString& strPath) {
  const CString strName = GetFilenameFromFullPath(strPath);
  const int n = strName.ReverseFind(u'.');
  return n <= 0 ? strName : strName.Mid(n + 1);
}

}  // namespace FileNameUtilities

namespace RoundingUtilities {

int DecimalPlaces(double x) {
  if (!(x > 0 && x < 1)) return 0;
  // For 0.01 the logarithm gives about 1.99996, hence 2 places. The factor 1.0001 keeps a rounding
  // error at exact powers of ten from giving 3.
  return SaturatedLong(std::ceil(-std::log10(x * 1.0001)));
}

double Nice10sNumber(double x) {
  if (!(x > 0) || !std::isfinite(x)) return 0;
  return std::pow(10.0, std::ceil(std::log10(x * 1.0001)) - 1);
}

double RoundToPrecision(double value, double precision) {
  if (!(value > -1e300 && value < 1e300) || !(precision > 0)) return value;
  // Halves go away from zero: with precision 1, 2.5 gives floor(3.0) = 3 and -2.5 gives -3.
  if (value >= 0) return precision * std::floor((value + precision / 2) / precision);
  return precision * std::ceil((value - precision / 2) / precision);
}

}  // namespace RoundingUtilities

void CObjectSaveState::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << static_cast<LONG>(m_nSaved) << static_cast<DWORD>(m_nSaveMask);
  } else {
    LONG nSaved;
    DWORD nMask;
    ar >> nSaved >> nMask;
    m_nSaved = nSaved;
    m_nSaveMask = nMask;
    m_nChanged = 0;
  }
}

CSchemaNumber::CSchemaNumber(CArchive& ar, WORD wCurrent, WORD wThreshold)
    : m_bStoring(ar.IsStoring()), m_wFile(wCurrent), m_wCurrent(wCurrent) {
  if (m_bStoring) {
    ar << static_cast<WORD>(wCurrent);
    return;
  }
  const UINT nObjectSchema = ar.GetObjectSchema();
  ar.SetObjectSchema(nObjectSchema);  // left for the class's own code to ask again
  // At or below the threshold the class schema is itself the version, and no extra word is taken
  // from the archive.
  if (nObjectSchema != static_cast<UINT>(-1) && nObjectSchema > wThreshold) {
    WORD w;
    ar >> w;
    m_wFile = w;
  } else {
    m_wFile = static_cast<WORD>(nObjectSchema & 0xFFFF);
  }
  if (m_wFile > m_wCurrent) throw CRodizMessage(STDERROR_TEMPLATE_SCHEMA_NEWER);
}

INT_PTR CUniqueNameArray::Find(const CRodizName& name) const {
  for (INT_PTR i = 0; i < GetSize(); ++i)
    if (GetAt(i) == name) return i;
  return -1;
}

BOOL CUniqueNameArray::Add(const CRodizName& name) {
  if (Find(name) >= 0) return FALSE;
  CArray::Add(name);
  return TRUE;
}

void CUniqueNameArray::Append(const CArray<CRodizName, const CRodizName&>& names) {
  for (INT_PTR i = 0; i < names.GetSize(); ++i) Add(names.GetAt(i));
}

BOOL CUniqueNameArray::Remove(const CRodizName& name) {
  const INT_PTR i = Find(name);
  if (i < 0) return FALSE;
  RemoveAt(i);
  return TRUE;
}

/*
 * Holds one text entry per column in m_Entries and moves those entries to and from a profile
 * section. GetEntry is the common range check: the setters, GetFontName and GetLineStyle go
 * through it, so a column number outside the format is ignored or answered with a default. Saving
 * and loading share the key names built by Key, and loading fills the columns that already exist,
 * so the format must be given its size first. Serialize carries none of the entries.
 */
#include "TabLineFormat.h"

#include <algorithm>

#include "Archive.h"
#include "MessageBoxes.h"
#include "ModelArchive.h"
#include "ProfileAccess.h"
#include "RegistryHelpers.h"
#include "resource.h"

// An object recreated from an archive starts from the default constructor, thus with no columns,
// and its entries have to be restored separately.
IMPLEMENT_SERIAL(CTabLineFormat, CObject, VERSIONABLE_SCHEMA | 1)

namespace {

// Written and skipped with the same length; if the two sides differed, whatever follows in the
// archive would be read from the wrong position.
constexpr size_t kLineFormatReserve = 64;

// Columns count from 0: Key(u"Index", 2) gives "Index_2".
CString Key(const WCHAR* pszName, int n) {
  CString s;
  s.Format(u"%s_%d", pszName, n);
  return s;
}

}  // namespace

// The font name is the one default that comes from the string resources; the other fields keep
// their member initialisers.
TTabLineEntry TTabLineEntry::Default() {
  TTabLineEntry e;
  e.strFontName = LoadStringById(IDS_FONT_FACE_SANS);
  return e;
}

CTabLineFormat::CTabLineFormat(int nCount) : m_Entries(static_cast<size_t>(std::max(0, nCount)), TTabLineEntry::Default()) {}

// Growing from 2 to 4 columns with bCopyLast makes columns 2 and 3 copies of column 1, its nIndex
// included, so they show the same value until SetIndex is called. Shrinking drops entries from the
// end, and a negative count empties the format.
void CTabLineFormat::Resize(int nCount, BOOL bCopyLast) {
  nCount = std::max(0, nCount);
  if (nCount == GetCount()) return;
  const TTabLineEntry added = bCopyLast && !m_Entries.empty() ? m_Entries.back() : TTabLineEntry::Default();
  m_Entries.resize(static_cast<size_t>(nCount), added);
}

// The pointer goes into m_Entries, so it must not be kept across a Resize or an assignment.
TTabLineEntry* CTabLineFormat::GetEntry(int nColumn) {
  return nColumn >= 0 && nColumn < GetCount() ? &m_Entries[static_cast<size_t>(nColumn)] : nullptr;
}

const TTabLineEntry* CTabLineFormat::GetEntry(int nColumn) const {
  return nColumn >= 0 && nColumn < GetCount() ? &m_Entries[static_cast<size_t>(nColumn)] : nullptr;
}

CStyleDescriptor CTabLineFormat::GetLineStyle(int nColumn) const {
  CStyleDescriptor style;
  if (const TTabLineEntry* e = GetEntry(nColumn))
    style.Set(e->strFontName, e->nFontSize, e->nFontColor, e->bBold, e->bItalic, e->bUnderlined, e->nHorizontal,
              e->nVertical);
  return style;
}

CString CTabLineFormat::GetFontName(int nColumn) const {
  const TTabLineEntry* e = GetEntry(nColumn);
  return e ? e->strFontName : CString();
}

void CTabLineFormat::SetFontName(int nColumn, const CString& strName) {
  if (TTabLineEntry* e = GetEntry(nColumn)) e->strFontName = strName;
}

void CTabLineFormat::SetIndex(int nColumn, int nIndex) {
  if (TTabLineEntry* e = GetEntry(nColumn)) e->nIndex = nIndex;
}

void CTabLineFormat::SetHorizontal(int nColumn, int nValue) {
  if (TTabLineEntry* e = GetEntry(nColumn)) e->nHorizontal = nValue;
}

void CTabLineFormat::SetVertical(int nColumn, int nValue) {
  if (TTabLineEntry* e = GetEntry(nColumn)) e->nVertical = nValue;
}

// Keys of columns beyond the current count are not removed from the section; the stored nNbCols is
// what keeps a later load from reading them. nFixedChars is not stored.
void CTabLineFormat::SaveToProfile(const CString& strSection) const {
  ShellWriteProfileInt(strSection, u"nNbCols", GetCount());
  for (int i = 0; i < GetCount(); ++i) {
    const TTabLineEntry& e = m_Entries[static_cast<size_t>(i)];
    ShellWriteProfileInt(strSection, Key(u"Index", i), e.nIndex);
    ShellWriteProfileString(strSection, Key(u"FontName", i), e.strFontName);
    CRegistryHelpers::WriteUserRegistryShort(strSection, Key(u"FontSize", i), e.nFontSize);
    ShellWriteProfileInt(strSection, Key(u"FontColor", i), e.nFontColor);
    ShellWriteProfileInt(strSection, Key(u"Bold", i), e.bBold);
    ShellWriteProfileInt(strSection, Key(u"Italic", i), e.bItalic);
    ShellWriteProfileInt(strSection, Key(u"Underlined", i), e.bUnderlined);
    ShellWriteProfileInt(strSection, Key(u"Horizontal", i), e.nHorizontal);
    ShellWriteProfileInt(strSection, Key(u"Vertical", i), e.nVertical);
  }
}

// With 5 columns stored and 3 in the format, 3 are read; with 2 stored, column 2 keeps its current
// entry. Within a column that is read, a missing value takes the default, not the value the entry
// had before.
void CTabLineFormat::LoadFromProfile(const CString& strSection) {
  const int stored = static_cast<int>(ShellGetProfileInt(strSection, u"nNbCols", 0));
  const int n = std::min(stored, GetCount());
  const TTabLineEntry d = TTabLineEntry::Default();
  auto read = [&](const WCHAR* pszName, int i, int nDefault) {
    return static_cast<int>(ShellGetProfileInt(strSection, Key(pszName, i), nDefault));
  };
  for (int i = 0; i < n; ++i) {
    TTabLineEntry& e = m_Entries[static_cast<size_t>(i)];
    e.nIndex = read(u"Index", i, d.nIndex);
    e.strFontName = ShellGetProfileString(strSection, Key(u"FontName", i), d.strFontName);
    e.nFontSize = CRegistryHelpers::ReadUserRegistryShort(strSection, Key(u"FontSize", i), d.nFontSize);
    e.nFontColor = read(u"FontColor", i, d.nFontColor);
    e.bBold = read(u"Bold", i, d.bBold);
    e.bItalic = read(u"Italic", i, d.bItalic);
    e.bUnderlined = read(u"Underlined", i, d.bUnderlined);
    e.nHorizontal = read(u"Horizontal", i, d.nHorizontal);
    e.nVertical = read(u"Vertical", i, d.nVertical);
  }
}

void CTabLineFormat::Serialize(CArchive& ar) {
  if (ar.IsStoring())
    model_archive::WriteZeros(ar, kLineFormatReserve);
  else
    model_archive::SkipBytes(ar, kLineFormatReserve, CArchiveException::endOfFile);
}

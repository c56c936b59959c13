/*
 * Moves display settings for study results between memory, the document archive and the user's
 * profile. A descriptor has two independent routes: Serialize carries all its fields, while
 * LoadVisibility and SaveVisibility carry just the visible flag and the style. Both serialized
 * classes pick their layout from the schema number, so documents of schema 1 still load. The array
 * helpers take plain CObArray and cast, so the caller must pass arrays that hold descriptors where
 * descriptors are expected.
 */
#include "DisplayedValues.h"

#include <cmath>
#include <memory>

#include "Archive.h"
#include "ModelArchive.h"
#include "NumbersPrefs.h"
#include "ProfileAccess.h"
#include "ShellState.h"

IMPLEMENT_SERIAL(CDisplayedValueDescriptor, CObject, VERSIONABLE_SCHEMA | 2)
IMPLEMENT_SERIAL(CDefineDrawParam, CObject, VERSIONABLE_SCHEMA | 2)

namespace {
constexpr size_t kDescriptorReserve = 64;
}  // namespace

// m_nOwnerIndex is not a parameter and keeps its default of -1 until someone sets it.
CDisplayedValueDescriptor::CDisplayedValueDescriptor(const CStyleDescriptor& style, DWORD dwOwnerData, BOOL bVisible,
                                                     BOOL bSecondaryFlag, int nNameStringId, const CString& strName,
                                                     const CString& strUnit)
    : m_dwOwnerData(dwOwnerData),
      m_bVisible(bVisible),
      m_bSecondaryFlag(bSecondaryFlag),
      m_Style(style),
      m_nNameStringId(nNameStringId),
      m_strName(strName),
      m_strUnit(strUnit) {}

// The members first take their in-class defaults, then operator= copies them, so a new field has
// to be added in operator= alone.
CDisplayedValueDescriptor::CDisplayedValueDescriptor(const CDisplayedValueDescriptor& other) : CObject() {
  *this = other;
}

CDisplayedValueDescriptor& CDisplayedValueDescriptor::operator=(const CDisplayedValueDescriptor& other) {
  if (this == &other) return *this;
  m_dwOwnerData = other.m_dwOwnerData;
  m_bVisible = other.m_bVisible;
  m_bSecondaryFlag = other.m_bSecondaryFlag;
  m_Style.CopyFrom(other.m_Style);
  m_nNameStringId = other.m_nNameStringId;
  m_strName = other.m_strName;
  m_strUnit = other.m_strUnit;
  m_nOwnerIndex = other.m_nOwnerIndex;
  return *this;
}

void CDisplayedValueDescriptor::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << m_dwOwnerData << static_cast<LONG>(m_bVisible) << static_cast<LONG>(m_bSecondaryFlag);
    ar.WriteObject(&m_Style);
    ar << static_cast<LONG>(m_nNameStringId) << m_strName << m_strUnit << static_cast<LONG>(m_nOwnerIndex);
    model_archive::WriteZeros(ar, kDescriptorReserve);
    return;
  }
  // Everything is read into locals and assigned at the end, so an archive exception halfway leaves
  // the descriptor as it was.
  const UINT nSchema = GetPrefsReadSchema(ar, 2);
  DWORD owner = 0;
  LONG visible = 0, secondary = 0, nameId = 0;
  ar >> owner >> visible >> secondary;
  // The style is an object of its own: copied in, the loaded one deleted (nothing else refers to it).
  std::unique_ptr<CObject> style(ar.ReadOwnedObject(RUNTIME_CLASS(CStyleDescriptor)));
  if (!style) AfxThrowArchiveException(CArchiveException::badClass, ar.m_strFileName);
  ar >> nameId;
  CString name, unit;
  ar >> name >> unit;
  LONG ownerIndex = -1;
  // Schema 1 has no owner index in the stream; reading one there would eat the first reserved
  // bytes. Such descriptors get -1.
  if (nSchema > 1) ar >> ownerIndex;
  model_archive::SkipBytes(ar, kDescriptorReserve, CArchiveException::endOfFile);
  m_dwOwnerData = owner;
  m_bVisible = visible;
  m_bSecondaryFlag = secondary;
  m_Style.CopyFrom(*static_cast<CStyleDescriptor*>(style.get()));
  m_nNameStringId = nameId;
  m_strName = name;
  m_strUnit = unit;
  m_nOwnerIndex = ownerIndex;
}

void CDisplayedValueDescriptor::LoadVisibility(const CString& strSection, const CString& strKey) {
  m_bVisible = static_cast<int>(ShellGetProfileInt(strSection, strKey + u"_Visible", m_bVisible));
  m_Style.ReadFromProfile(strSection, strKey);
}

// Uses the same "_Visible" suffix as LoadVisibility; the two must change together.
void CDisplayedValueDescriptor::SaveVisibility(const CString& strSection, const CString& strKey) const {
  ShellWriteProfileInt(strSection, strKey + u"_Visible", m_bVisible);
  m_Style.WriteToProfile(strSection, strKey);
}

void DeleteObArrayElements(CObArray& arr) {
  for (INT_PTR i = 0; i < arr.GetSize(); ++i) {
    delete arr[i];
    arr[i] = nullptr;
  }
  // Shrinking waits until after the loop, because GetSize() bounds it.
  arr.SetSize(0);
}

// The array index decides, so null slots count too: with n = 2 and {A, null, B}, B has index 2 and
// is hidden.
void ShowFirstValues(CObArray& arr, int n) {
  for (INT_PTR i = 0; i < arr.GetSize(); ++i)
    if (auto* d = static_cast<CDisplayedValueDescriptor*>(arr[i])) d->m_bVisible = i < n;
}

CString FormatDuration(double dSeconds) {
  // For 3725.5 s: h = 1, m = trunc(125.5 / 60) = 2 and s = 5.5. The seconds part is appended even
  // when it is zero, so the text is not empty.
  const double h = std::trunc(dSeconds / 3600);
  const double m = std::trunc((dSeconds - 3600 * h) / 60);
  const double s = dSeconds - 3600 * h - 60 * m;
  CString text;
  if (h > 0) text += FormatToDigits(3, TRUE, h) + u" h ";
  if (m > 0) text += FormatToDigits(3, TRUE, m) + u" m ";
  text += FormatToDigits(3, TRUE, s) + u" s";
  return text;
}

void CDefineDrawParam::Serialize(CArchive& ar) {
  if (ar.IsStoring()) return;
  const UINT nSchema = GetPrefsReadSchema(ar, 2);
  LONG count = 0;
  ar >> m_dwFirst >> m_dwSecond;
  count = ar.ReadInRange<LONG>(0, INT32_MAX);
  // Each entry is three 4-byte words. The product is formed in 64 bits because a count near
  // INT32_MAX times 12 overflows 32.
  ar.CheckRemaining(static_cast<ULONGLONG>(count) * 12);
  m_nCount = count < 8 ? count : 8;
  for (LONG i = 0; i < count; ++i) {
    DWORD a = 0, b = 0, c = 0;
    // The stream order is A, C, B, unlike the order of the members.
    ar >> a >> c >> b;
    // With a count of 10, entries 8 and 9 are still read, so that the archive stands at the right
    // place for what follows.
    if (i < 8) {
      m_A[i] = a;
      m_B[i] = b;
      m_C[i] = c;
    }
  }
  if (nSchema > 1) model_archive::SkipBytes(ar, kDescriptorReserve, CArchiveException::endOfFile);
}

void ReadAndDiscardDefineDrawParam(CArchive& ar) {
  delete ar.ReadOwnedObject(RUNTIME_CLASS(CDefineDrawParam));
}

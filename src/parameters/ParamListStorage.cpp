// The parameter list in the application profile and in document archives.
#include <cstring>
#include <string_view>

#include "Archive.h"
#include "DocumentServices.h"
#include "Exceptions.h"
#include "ModelArchive.h"
#include "ParamList.h"
#include "ProfileAccess.h"
#include "RegistryHelpers.h"

namespace {

void SetName(TParamEntry& e, const CString& str) {
  std::memset(e.name, 0, sizeof(e.name));
  const int n = str.GetLength() < 9 ? str.GetLength() : 9;
  for (int i = 0; i < n; ++i) e.name[i] = str[i];
}

CString NameOf(const TParamEntry& e) {
  WCHAR name[10];
  std::memcpy(name, e.name, sizeof(name));
  name[9] = 0;
  return CString(name);
}

// Entries written by older versions carried the identifiers of the rows these parameters shared
// with others; the name tells them apart.
LONG RemapLegacyIdentifier(LONG id, const CString& strName) {
  static const struct {
    LONG from;
    const WCHAR* name;
    LONG to;
  } kMap[] = {{8, u"STp", 35},   {9, u"SHTp", 47},  {8, u"PTp", 119},  {9, u"PHTp", 122},
              {18, u"RTp", 120}, {19, u"RHTp", 123}, {28, u"WTp", 121}, {29, u"WHTp", 124}};
  for (const auto& m : kMap)
    if (id == m.from && strName == m.name) return m.to;
  return id;
}

// Lists of schema 3 and below kept these settings in micrometres.
void ConvertMicrometreSettings(TParamEntry& e, BOOL b2D) {
  const double k = 0.001;
  if (b2D) {
    if (e.id >= 30 && e.id <= 50) {
      e.cutoff *= k;
      e.option1 *= k;
    }
    switch (e.id) {
      case 46: case 8: case 18: case 28: case 74: case 79: case 84:
      case 92: case 93: case 94: case 119: case 120: case 121:
        e.option2 *= k;
        break;
      default: break;
    }
  } else if (e.id == 12) {
    e.option1 *= k;
    e.option2 *= k;
  } else if (e.id == 35) {
    e.option1 *= k;
  }
}

// Least bytes one entry takes in the archive of a schema.
ULONGLONG MinEntryBytes(UINT nSchema) {
  const ULONGLONG nName = nSchema <= 4 ? 10 : 1;
  return 4 + nName + 4 + 4 + 4 + (nSchema >= 6 ? 4 : 0) + 4 * 8 + 4 + 4 + 8 + 4;
}

}  // namespace

CString CParamList::GetProfileSection() const {
  return CString(m_b2D ? u"Parameters\\2D\\" : u"Parameters\\3D\\");
}

// The plain index: a name formatted with the number preferences would change with them ("0.00").
CString CParamList::GetEntrySection(int i) const {
  CString s = GetProfileSection();
  s.AppendFormat(u"%d", i);
  return s;
}

namespace {
const int kMaxStoredParameters = 4096;
}  // namespace

void CParamList::LoadFromProfile() {
  RemoveAll();
  const CString strSection = GetProfileSection();
  const int nStored = static_cast<int>(ShellGetProfileInt(strSection, u"nbParam", -1));
  // A damaged count (negative, or far beyond any list the dialogs build) counts as no stored list.
  if (nStored < 0 || nStored > kMaxStoredParameters) {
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

  const int nCount = static_cast<int>(ShellGetProfileInt(strSection, u"nbParam", 0));
  SetSize(nCount >= 0 && nCount <= kMaxStoredParameters ? nCount : 0);
  for (int i = 0; i < m_nCount; ++i) {
    const CString s = GetEntrySection(i);
    TParamEntry& e = m_pEntries[i];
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
    e.ok = CRegistryHelpers::ReadRegistryInt(HKEY_CURRENT_USER, s, u"ok", 0) == 1 ? 1 : 0;
  }
}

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

void CParamList::Serialize(CArchive& ar) {
  CObject::Serialize(ar);
  if (ar.IsStoring()) {
    ar << m_nCount << m_b2D;
    for (int i = 0; i < m_nCount; ++i) {
      const TParamEntry& e = m_pEntries[i];
      ar << e.id << NameOf(e) << e.family << e.reserved1 << e.filterType << e.manageEndEffects << e.cutoff
         << e.option1 << e.option2 << e.option3 << e.multi << e.typeUnit << e.value << e.ok;
    }
    model_archive::WriteZeros(ar, RESERVED_BYTES);
    return;
  }

  UINT nSchema = 1;
  if (GetArchiveDocumentVersion(ar) >= 2) {
    nSchema = ar.GetObjectSchema();
    if (nSchema == static_cast<UINT>(-1)) nSchema = CURRENT_SCHEMA;
  }

  LONG nCount = 0, b2D = 0;
  ar >> nCount >> b2D;
  if (nCount < 0) AfxThrowArchiveException(CArchiveException::badIndex, ar.m_strFileName);
  ar.CheckRemaining(static_cast<ULONGLONG>(nCount) * MinEntryBytes(nSchema));

  // Read into a new array: the list changes only once the whole archive part is read.
  std::unique_ptr<TParamEntry[]> pEntries(nCount > 0 ? new TParamEntry[nCount]() : nullptr);
  for (LONG i = 0; i < nCount; ++i) {
    TParamEntry& e = pEntries[i];
    ar >> e.id;
    if (nSchema <= 4) {
      // Ten 8-bit characters of the Windows code page.
      char raw[10];
      model_archive::ReadBlock(ar, raw, sizeof(raw), CArchiveException::endOfFile);
      int n = 0;
      while (n < 9 && raw[n] != 0) ++n;
      SetName(e, CString(AnsiToUtf16(std::string_view(raw, n)).c_str()));
    } else {
      CString strName;
      ar >> strName;
      SetName(e, strName);
    }
    e.id = RemapLegacyIdentifier(e.id, NameOf(e));
    ar >> e.family;
    if (nSchema == 1) {
      LONG nSkipped = 0;
      ar >> nSkipped;
      e.reserved1 = 1;
    } else {
      ar >> e.reserved1;
    }
    ar >> e.filterType;
    if (nSchema >= 6) ar >> e.manageEndEffects;
    ar >> e.cutoff >> e.option1 >> e.option2 >> e.option3 >> e.multi >> e.typeUnit >> e.value >> e.ok;
    if (nSchema <= 3) ConvertMicrometreSettings(e, b2D != 0);
  }
  if (nSchema >= 3) model_archive::SkipBytes(ar, RESERVED_BYTES, CArchiveException::endOfFile);

  m_pEntries = std::move(pEntries);
  m_nCount = nCount;
  m_b2D = b2D;
}

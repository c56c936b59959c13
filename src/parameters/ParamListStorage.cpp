// The parameter list in document archives (the lists kept in the application profile are loaded and
// saved by the floor above the computations: parameters/dialogs/ParamListProfile.cpp).
#include <cstring>
#include <string_view>

#include "Archive.h"
#include "DocumentServices.h"
#include "Exceptions.h"
#include "ModelArchive.h"
#include "ParamList.h"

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
  nCount = ar.ReadInRange<LONG>(0, INT32_MAX);
  ar >> b2D;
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

/*
 * Loads, saves and archives the application's groups of settings, which live together in one
 * object reached through GetPreferences. LoadAll fills the groups from the profile or with fixed
 * starting values, and SaveAll writes groups back inside a single registry write group. Serialize
 * is a separate path that carries one group in an archive: the schema found there decides which
 * fields are read, and reserved bytes leave room for later ones. File format flags and profilers
 * are driven by tables, so that reading and writing share the same names and bits.
 * RegisterShellClasses makes the archivable classes known for reading by name.
 */
#include "Preferences.h"

#include "Archive.h"
#include "ProfileAccess.h"
#include "RegistryGroup.h"
#include "RegistryHelpers.h"
#include "ShellState.h"
#include "WinApp.h"

// For classes whose Serialize calls GetPrefsReadSchema, the number here must equal the one passed
// there. C3DParametersPrefs and CProfilersPrefs have a single layout and pass none.
IMPLEMENT_SERIAL(CMagneticGridPrefs, CObject, 2 | VERSIONABLE_SCHEMA)
IMPLEMENT_SERIAL(CPrintPrefs, CObject, 3 | VERSIONABLE_SCHEMA)
IMPLEMENT_SERIAL(CDrawingPrefs, CObject, 2 | VERSIONABLE_SCHEMA)
IMPLEMENT_SERIAL(CAutoplacePrefs, CObject, 2 | VERSIONABLE_SCHEMA)
IMPLEMENT_SERIAL(CLanguagePrefs, CObject, 3 | VERSIONABLE_SCHEMA)
IMPLEMENT_SERIAL(COverlapPrefs, CObject, 2 | VERSIONABLE_SCHEMA)
IMPLEMENT_SERIAL(C3DParametersPrefs, CObject, 1 | VERSIONABLE_SCHEMA)
IMPLEMENT_SERIAL(CFileFiltersPrefs, CObject, 2 | VERSIONABLE_SCHEMA)
IMPLEMENT_SERIAL(CProfilersPrefs, CObject, 1 | VERSIONABLE_SCHEMA)

namespace {

// Load and Save of a group share its section constant. Changing the text would leave values stored
// under the old section unread.
const WCHAR kGrid[] = u"Settings\\Grid";
const WCHAR kPrint[] = u"Settings\\Print";
const WCHAR kDrawing[] = u"Settings\\Drawing";
const WCHAR kAutoplace[] = u"Settings\\Autoplace";
const WCHAR kLanguage[] = u"Settings\\Language";
const WCHAR kOverlapping[] = u"Settings\\Overlapping";
const WCHAR k3DParameters[] = u"Settings\\3DParameters";
const WCHAR kFileFilters[] = u"Settings\\FileFilters";
const WCHAR kProfilers[] = u"Profilers";

void WriteReserved(CArchive& ar, UINT nBytes) {
  // Callers may ask for at most 64 bytes, the size of this array; the same limit holds for the
  // buffer in SkipReserved.
  const BYTE zeros[64] = {};
  ar.Write(zeros, nBytes);
}

void SkipReserved(CArchive& ar, UINT nBytes) {
  BYTE buf[64];
  ar.EnsureRead(buf, nBytes);
}

// A value under HKEY_CURRENT_USER in the application's section that must hold 0 or 1.
BOOL ReadUserFlag(const WCHAR* pszSection, const WCHAR* pszValue, BOOL bDefault) {
  // bDefault serves twice, for an absent value and for one outside 0 and 1: a stored 7 with
  // default 0 gives 0.
  const int n = CRegistryHelpers::ReadRegistryInt(HKEY_CURRENT_USER, pszSection, pszValue, bDefault);
  return n == 1 ? 1 : n == 0 ? 0 : bDefault;
}

}  // namespace

// ---- magnetic grid -------------------------------------------------------------------------------

void CMagneticGridPrefs::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << m_bActivateGrid << m_bDisplayGrid << m_bDisplayPoints << m_nPointsPerCm;
    WriteReserved(ar, 64);
  } else {
    // The schema is fetched before any field because it tells how long the record is. Schema 1
    // ends after the four fields, and reading reserved bytes there would run into the next data.
    const UINT nSchema = GetPrefsReadSchema(ar, 2);
    ar >> m_bActivateGrid >> m_bDisplayGrid >> m_bDisplayPoints >> m_nPointsPerCm;
    if (nSchema >= 2) SkipReserved(ar, 64);
  }
}

void CMagneticGridPrefs::Load() {
  m_bActivateGrid = static_cast<BOOL>(ShellGetProfileInt(kGrid, u"ActivateGrid", 1));
  m_bDisplayGrid = static_cast<BOOL>(ShellGetProfileInt(kGrid, u"DisplayGrid", 1));
  m_bDisplayPoints = static_cast<BOOL>(ShellGetProfileInt(kGrid, u"DisplayPoints", 1));
  m_nPointsPerCm = static_cast<int>(ShellGetProfileInt(kGrid, u"NbPointsPerCm", 2));
  // Zero or a negative count is replaced by the default 2, not raised to 1. There is no upper
  // limit.
  if (m_nPointsPerCm < 1) m_nPointsPerCm = 2;
}

void CMagneticGridPrefs::Save() const {
  ShellWriteProfileInt(kGrid, u"ActivateGrid", m_bActivateGrid);
  ShellWriteProfileInt(kGrid, u"DisplayGrid", m_bDisplayGrid);
  ShellWriteProfileInt(kGrid, u"DisplayPoints", m_bDisplayPoints);
  ShellWriteProfileInt(kGrid, u"NbPointsPerCm", m_nPointsPerCm);
}

// ---- printing ------------------------------------------------------------------------------------

void CPrintPrefs::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << m_bHiResBitmap << m_bLowerResolutionWhenRotating;
    // 60 and not 64: the second flag took four bytes of the reserved space, so records of schema 2
    // and schema 3 have the same length.
    WriteReserved(ar, 60);
    return;
  }
  const UINT nSchema = GetPrefsReadSchema(ar, 3);
  ar >> m_bHiResBitmap;
  // Three layouts: schema 1 has the first flag alone, schema 2 adds 64 reserved bytes, and schema
  // 3 turns the first four of those into the second flag. Under schemas 1 and 2 that flag keeps
  // the value it had.
  if (nSchema == 2) {
    SkipReserved(ar, 64);
  } else if (nSchema >= 3) {
    ar >> m_bLowerResolutionWhenRotating;
    SkipReserved(ar, 60);
  }
}

void CPrintPrefs::Load() {
  m_bHiResBitmap = static_cast<BOOL>(ShellGetProfileInt(kPrint, u"HiResBitmap", 0));
  m_bLowerResolutionWhenRotating = ReadUserFlag(kPrint, u"LowerResolutionWhenRotating", 0);
}

void CPrintPrefs::Save() const {
  ShellWriteProfileInt(kPrint, u"HiResBitmap", m_bHiResBitmap);
  // Writes just the two values that ReadUserFlag accepts. With anything else in the field, the
  // stored value stays as it is.
  if (m_bLowerResolutionWhenRotating == 0 || m_bLowerResolutionWhenRotating == 1)
    CRegistryHelpers::WriteRegistryInt(HKEY_CURRENT_USER, kPrint, u"LowerResolutionWhenRotating",
                                       m_bLowerResolutionWhenRotating);
}

// ---- drawing -------------------------------------------------------------------------------------

void CDrawingPrefs::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    // m_bDisplayLogoOnCopy is not part of the record, so reading one leaves that flag unchanged.
    ar << m_bFastRedraw;
    WriteReserved(ar, 64);
  } else {
    const UINT nSchema = GetPrefsReadSchema(ar, 2);
    ar >> m_bFastRedraw;
    if (nSchema >= 2) SkipReserved(ar, 64);
  }
}

void CDrawingPrefs::Load() {
  m_bFastRedraw = ReadUserFlag(kDrawing, u"FastRedraw", 0);
  m_bDisplayLogoOnCopy = ReadUserFlag(kDrawing, u"Display Logo On Copy", 0);
}

void CDrawingPrefs::Save() const { ShellWriteProfileInt(kDrawing, u"FastRedraw", m_bFastRedraw); }

// ---- automatic placement -------------------------------------------------------------------------

void CAutoplacePrefs::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << m_bAutoplace << m_bAnimatedScroll;
    WriteReserved(ar, 64);
  } else {
    const UINT nSchema = GetPrefsReadSchema(ar, 2);
    ar >> m_bAutoplace >> m_bAnimatedScroll;
    if (nSchema >= 2) SkipReserved(ar, 64);
  }
}

void CAutoplacePrefs::Load(BOOL bScreenInterface) {
  m_bAutoplace = static_cast<BOOL>(ShellGetProfileInt(kAutoplace, u"Autoplace", 1));
  // bScreenInterface chooses the fallback alone; a stored value wins in both cases. LoadAll passes
  // no argument, so its fallback is 1.
  m_bAnimatedScroll = static_cast<BOOL>(ShellGetProfileInt(kAutoplace, u"AnimatedScroll", bScreenInterface ? 0 : 1));
}

void CAutoplacePrefs::Save() const {
  ShellWriteProfileInt(kAutoplace, u"Autoplace", m_bAutoplace);
  ShellWriteProfileInt(kAutoplace, u"AnimatedScroll", m_bAnimatedScroll);
}

// ---- language ------------------------------------------------------------------------------------

void CLanguagePrefs::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << m_nLanguage << m_bUseBigFonts;
    WriteReserved(ar, 64);
    return;
  }
  const UINT nSchema = GetPrefsReadSchema(ar, 3);
  // Must come before the font flag: for schemas 1 and 2 that flag is derived from the language
  // just read. Language 5 or 6 gives 1, any other gives 0.
  ar >> m_nLanguage;
  if (nSchema >= 3)
    ar >> m_bUseBigFonts;
  else
    m_bUseBigFonts = UsesAsianFont() ? 1 : 0;
  if (nSchema >= 2) SkipReserved(ar, 64);
}

void CLanguagePrefs::Load() {
  m_nLanguage = static_cast<int>(ShellGetProfileInt(kLanguage, u"Language", 1));
  // The default is worked out from m_nLanguage, so the language has to be loaded first. A stored 0
  // or 1 overrides it, even for language 5 or 6.
  m_bUseBigFonts = ReadUserFlag(kLanguage, u"Use big fonts", UsesAsianFont() ? 1 : 0);
}

void CLanguagePrefs::Save() const {
  ShellWriteProfileInt(kLanguage, u"Language", m_nLanguage);
  // Same rule as in CPrintPrefs::Save: a flag other than 0 or 1 is not written.
  if (m_bUseBigFonts == 0 || m_bUseBigFonts == 1)
    CRegistryHelpers::WriteRegistryInt(HKEY_CURRENT_USER, kLanguage, u"Use big fonts", m_bUseBigFonts);
}

// ---- overlapping ---------------------------------------------------------------------------------

void COverlapPrefs::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << m_bAcceptOverlapping;
    WriteReserved(ar, 64);
  } else {
    const UINT nSchema = GetPrefsReadSchema(ar, 2);
    ar >> m_bAcceptOverlapping;
    if (nSchema >= 2) SkipReserved(ar, 64);
  }
}

void COverlapPrefs::Save() const { ShellWriteProfileInt(kOverlapping, u"AcceptOverlapping", m_bAcceptOverlapping); }

void ReadOverlapPrefsReplacing(CArchive& ar, COverlapPrefs*& pPrefs) {
  // Reads into a local pointer first, so that if the read throws, pPrefs still holds its old
  // record. Afterwards the caller owns the new one. The old record must come from new or be null,
  // since it is deleted here.
  COverlapPrefs* pNew = nullptr;
  ar >> pNew;
  delete pPrefs;
  pPrefs = pNew;
}

// ---- 3-D parameters ------------------------------------------------------------------------------

void C3DParametersPrefs::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << m_bISOBased;
    WriteReserved(ar, 64);
  } else {
    // No schema test is needed, because the reserved bytes have been in the layout since schema 1.
    ar >> m_bISOBased;
    SkipReserved(ar, 64);
  }
}

void C3DParametersPrefs::Load() { m_bISOBased = static_cast<BOOL>(ShellGetProfileInt(k3DParameters, u"ISOBased", 0)); }

void C3DParametersPrefs::Save() const { ShellWriteProfileInt(k3DParameters, u"ISOBased", m_bISOBased); }

// ---- file formats --------------------------------------------------------------------------------

const CFileFiltersPrefs::TFlag CFileFiltersPrefs::s_flags[32] = {
    {&CFileFiltersPrefs::m_bOrvaneTessick, u"bOrvaneTessick"},
    {&CFileFiltersPrefs::m_bGalvorwerke, u"bGalvorwerke"},
    {&CFileFiltersPrefs::m_bMahr, u"bMahr"},
    {&CFileFiltersPrefs::m_bUBM, u"bUBM"},
    {&CFileFiltersPrefs::m_bSomicronic, u"bSomicronic"},
    {&CFileFiltersPrefs::m_bPelzor, u"bPelzor"},
    {&CFileFiltersPrefs::m_bOmbrelisk, u"bOmbrelisk"},
    {&CFileFiltersPrefs::m_bOptimet, u"bOptimet"},
    {&CFileFiltersPrefs::m_bScantron, u"bScantron"},
    {&CFileFiltersPrefs::m_bTechlab, u"bTechlab"},
    {&CFileFiltersPrefs::m_bRodenstock, u"bRodenstock"},
    {&CFileFiltersPrefs::m_bWyko, u"bWyko"},
    {&CFileFiltersPrefs::m_bTopometrix, u"bTopometrix"},
    {&CFileFiltersPrefs::m_bPhaseShift, u"bPhaseShift"},
    {&CFileFiltersPrefs::m_bMicromap, u"bMicromap"},
    {&CFileFiltersPrefs::m_bZygo, u"bZygo"},
    {&CFileFiltersPrefs::m_bNanofocus, u"bNanofocus"},
    {&CFileFiltersPrefs::m_bLumiveto, u"bLumiveto"},
    {&CFileFiltersPrefs::m_bWexmoor, u"bWexmoor"},
    {&CFileFiltersPrefs::m_bCressly, u"bCressly"},
    {&CFileFiltersPrefs::m_bDigitalInstruments, u"bDigitalInstruments"},
    {&CFileFiltersPrefs::m_bSIS, u"bSIS"},
    {&CFileFiltersPrefs::m_bMolecularImaging, u"bMolecularImaging"},
    {&CFileFiltersPrefs::m_bTramley, u"bTramley"},
    {&CFileFiltersPrefs::m_bPicotrel, u"bPicotrel"},
    {&CFileFiltersPrefs::m_bKorad, u"bKorad"},
    {&CFileFiltersPrefs::m_bOGTechnology, u"bOGTechnology"},
    {&CFileFiltersPrefs::m_bSiscan, u"bSiscan"},
    {&CFileFiltersPrefs::m_bBCR, u"bBCR"},
    {&CFileFiltersPrefs::m_bImages, u"bImages"},
    {&CFileFiltersPrefs::m_bGeneric, u"bGeneric"},
    {&CFileFiltersPrefs::m_bOthers, u"bOthers"},
};

void CFileFiltersPrefs::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    // A fixed zero fills the place of a value, and the reading branch drops what it finds there.
    // Reading a record therefore leaves the family flags and m_nLoadingMethod untouched.
    ar << static_cast<LONG>(0);
    WriteReserved(ar, 64);
  } else {
    const UINT nSchema = GetPrefsReadSchema(ar, 2);
    LONG nIgnored = 0;
    ar >> nIgnored;
    if (nSchema >= 2) SkipReserved(ar, 64);
  }
}

void CFileFiltersPrefs::Load() {
  // Walks s_flags through member pointers, so a new family needs a field, a row and a larger array
  // size but no change here. An absent value counts as 1, and any non-zero value is stored as 1.
  for (const TFlag& f : s_flags) this->*f.pField = ShellGetProfileInt(kFileFilters, f.pszValueName, 1) != 0 ? 1 : 0;
  m_nLoadingMethod = static_cast<int>(ShellGetProfileInt(kFileFilters, u"LoadingMethod", 0));
}

void CFileFiltersPrefs::Save() const {
  // Uses the same table as Load, which keeps the value names of both in step.
  for (const TFlag& f : s_flags) ShellWriteProfileInt(kFileFilters, f.pszValueName, this->*f.pField);
  ShellWriteProfileInt(kFileFilters, u"LoadingMethod", m_nLoadingMethod);
}

// ---- displayed profilers -------------------------------------------------------------------------

const CProfilersPrefs::TProfilerBit CProfilersPrefs::s_table[13] = {
    {1, 11}, {2, 12}, {4, 14}, {8, 15}, {16, 16}, {32, 17}, {64, 13},
    {128, 20}, {256, 19}, {512, 21}, {1024, 22}, {2048, 23}, {4096, 24},
};

// Bits do not follow the order of the identifiers: 13 has bit 64 while 14 has bit 4. An identifier
// without a row, such as 18, gives 0.
DWORD CProfilersPrefs::GetProfilerBit(LONG nProfilerId) {
  for (const TProfilerBit& row : s_table)
    if (row.nProfilerId == nProfilerId) return row.dwBit;
  return 0;
}

void CProfilersPrefs::Serialize(CArchive& ar) {
  if (!ar.IsStoring()) ar.GetObjectSchema();  // read and not used
  // The archive holds the identifiers themselves, not the mask, so their order and any identifier
  // missing from s_table survive here, unlike in the profile.
  m_arrDisplayed.Serialize(ar);
  if (ar.IsStoring())
    WriteReserved(ar, 64);
  else
    SkipReserved(ar, 64);
}

void CProfilersPrefs::Load(CWinApp* pApp) {
  // The default 65535 covers the 13 bits of the table, which add up to 8191, so an absent value
  // shows every profiler in it. Higher bits match no row and are ignored.
  const DWORD dwMask = pApp ? pApp->GetProfileInt(kProfilers, u"Displayed", 65535)
                            : ShellGetProfileInt(kProfilers, u"Displayed", 65535);
  // Without this a second Load would append to the list and leave duplicates.
  m_arrDisplayed.RemoveAll();
  for (const TProfilerBit& row : s_table)
    if (dwMask & row.dwBit) m_arrDisplayed.Add(row.nProfilerId);
}

void CProfilersPrefs::Save(CWinApp* pApp) const {
  DWORD dwMask = 0;
  // Combining with OR makes duplicates harmless, and an identifier without a bit adds nothing. The
  // order is lost: 13 then 11 is saved as 64 + 1 = 65 and comes back as 11 then 13, the order of
  // the table.
  for (INT_PTR i = 0; i < m_arrDisplayed.GetSize(); ++i) dwMask |= GetProfilerBit(m_arrDisplayed[i]);
  if (pApp)
    pApp->WriteProfileInt(kProfilers, u"Displayed", static_cast<int>(dwMask));
  else
    ShellWriteProfileInt(kProfilers, u"Displayed", static_cast<int>(dwMask));
}

BOOL CProfilersPrefs::Contains(LONG nProfilerId) const {
  for (INT_PTR i = 0; i < m_arrDisplayed.GetSize(); ++i)
    if (m_arrDisplayed[i] == nProfilerId) return TRUE;
  return FALSE;
}

// ---- the preferences object ----------------------------------------------------------------------

void CPreferences::LoadAll() {
  // Loading overwrites the fields in memory, so number settings edited but not yet saved are lost
  // when this runs again.
  m_Iso12085Prefs.Load();
  m_Iso13565Prefs.Load();
  m_MicroroughnessPrefs.Load();
  m_SamplingLengthPrefs.Load();
  m_FilterPrefs.Load();
  m_NumbersPrefs.Load();
  m_MagneticGridPrefs.Load();
  m_PrintPrefs.Load();
  m_DrawingPrefs.Load();
  m_AutoplacePrefs.Load();
  m_LanguagePrefs.Load();
  // not read back: every run starts with these
  m_OverlapPrefs.m_bAcceptOverlapping = 0;
  m_NonMeasuredPointsPrefs.m_bFillDisplayCopy = 1;
  m_NonMeasuredPointsPrefs.m_bSecondFlag = 1;
  m_3DParametersPrefs.Load();
  m_ProfilersPrefs.Load();
}

void CPreferences::SaveAll() const {
  // One replacement of the store for all of them: each flushed write costs a disk round trip, which a
  // busy disk stretches to seconds over a hundred values (the program's exit waits for it).
  CRegistryWriteGroup group;
  // The group lasts until the function returns, so the saves have to stay in this body. A new
  // settings class needs its own line here to be written at exit.
  m_Iso12085Prefs.Save();
  m_Iso13565Prefs.Save();
  m_MicroroughnessPrefs.Save();
  m_SamplingLengthPrefs.Save();
  m_FilterPrefs.Save();
  m_NumbersPrefs.Save();
  m_MagneticGridPrefs.Save();
  m_PrintPrefs.Save();
  m_DrawingPrefs.Save();
  m_AutoplacePrefs.Save();
  m_LanguagePrefs.Save();
  m_OverlapPrefs.Save();
  m_FileFiltersPrefs.Save();
  m_ProfilersPrefs.Save();
  m_3DParametersPrefs.Save();
}

// The object is created on the first call, with the defaults of its members. Code that asks for a
// setting before LoadAll has run sees those defaults and not the stored values. The result is a
// reference to the shared object, so a change made through it is visible to all other users at
// once.
CPreferences& GetPreferences() {
  // never destroyed: code running at exit may still read a setting
  static CPreferences* s_pPreferences = new CPreferences;
  return *s_pPreferences;
}

int GetCsvExportStudiableInfos() {
  // -1 stands for an absent value, so a stored -1 is treated as absent too. Other numbers are
  // returned as they are, without being reduced to 0 or 1.
  const int n = static_cast<int>(ShellGetProfileInt(u"Settings\\CSV Export", u"Export Studiable Infos", -1));
  if (n != -1) return n;
  // Creates the value, so that it can be found and edited in the registry.
  CRegistryHelpers::WriteRegistryInt(HKEY_CURRENT_USER, u"Settings\\CSV Export", u"Export Studiable Infos", 0);
  return 0;
}

void RegisterShellClasses() {
  // A class given IMPLEMENT_SERIAL here or in NumbersPrefs.cpp belongs in this list as well. The
  // array is static, so it stays valid after the call.
  static CRuntimeClass* const kClasses[] = {
      RUNTIME_CLASS(CNumbersPrefs),   RUNTIME_CLASS(CMagneticGridPrefs), RUNTIME_CLASS(CPrintPrefs),
      RUNTIME_CLASS(CDrawingPrefs),   RUNTIME_CLASS(CAutoplacePrefs),    RUNTIME_CLASS(CLanguagePrefs),
      RUNTIME_CLASS(COverlapPrefs),   RUNTIME_CLASS(C3DParametersPrefs), RUNTIME_CLASS(CFileFiltersPrefs),
      RUNTIME_CLASS(CProfilersPrefs),
  };
  AfxRegisterClasses(kClasses);
}

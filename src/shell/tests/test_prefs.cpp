/*
 * Checks the application's preference groups against the two places that hold them, the user's
 * registry and document archives. The registry tests start from the fixture's empty store and
 * cover defaults, saving and reloading, values out of range and values of the wrong type. The
 * archive tests build or store one class record, read it back and look at the bytes left over,
 * because the schema decides how many fields and reserved bytes follow. Which schema is obeyed
 * depends on the format version reported by an installed query, so most archive tests install it
 * first.
 */
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Archive.h"
#include "File.h"
#include "ProfileAccess.h"
#include "RegistryGroup.h"
#include "RegistryHelpers.h"
#include "ShellTestEnv.h"

namespace {

using R = CRegistryHelpers;
using PrefsTest = ShellTest;

// The fixture clears the installed query but not this value, so a test that changes it has to put
// 42 back for those that follow.
int s_nFormatVersion = 42;
int FormatVersion(const CArchive&) { return s_nFormatVersion; }

// Builds a class record with its 6-byte header and name, then the given values as little-endian
// 32-bit integers and a zero-filled reserved block. The caller picks the schema freely, so layouts
// that the classes no longer write can still be tested.
std::vector<BYTE> ObjectBytes(const char* pszClass, WORD wSchema, const std::vector<LONG>& longs, size_t nReserved) {
  std::vector<BYTE> b = {0xFF, 0xFF, static_cast<BYTE>(wSchema), static_cast<BYTE>(wSchema >> 8)};
  const WORD n = static_cast<WORD>(std::strlen(pszClass));
  b.push_back(static_cast<BYTE>(n));
  b.push_back(static_cast<BYTE>(n >> 8));
  b.insert(b.end(), pszClass, pszClass + n);
  for (LONG v : longs)
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<BYTE>(static_cast<DWORD>(v) >> (8 * i)));
  b.insert(b.end(), nReserved, BYTE{0});
  return b;
}

// pLeft receives the count of unread bytes. Zero means that the reader took the reserved block as
// well; a larger number shows where it stopped.
template <class T>
std::unique_ptr<T> ReadBack(const std::vector<BYTE>& bytes, ULONGLONG* pLeft) {
  CMemFile file;
  file.Write(bytes.data(), static_cast<UINT>(bytes.size()));
  file.SeekToBegin();
  CArchive ar(&file, CArchive::load);
  T* p = nullptr;
  ar >> p;
  *pLeft = ar.GetRemainingBytes();
  return std::unique_ptr<T>(p);
}

template <class T>
std::vector<BYTE> Store(T& object) {
  CMemFile file;
  CArchive ar(&file, CArchive::store);
  ar << &object;
  // Closing flushes the archive, so it has to happen before the buffer is copied.
  ar.Close();
  return std::vector<BYTE>(file.GetBuffer(), file.GetBuffer() + file.GetLength());
}

// A vector can be compared with a list of expected ids and is printed in full when a test fails.
std::vector<LONG> Ids(const CArray<LONG, LONG>& arr) {
  std::vector<LONG> v;
  for (INT_PTR i = 0; i < arr.GetSize(); ++i) v.push_back(arr[i]);
  return v;
}

}  // namespace

TEST_F(PrefsTest, EmptyRegistryGivesTheDefaults) {
  CPreferences prefs;
  // The value 77 is put in first so that the 2 expected below shows Load overwriting a field when
  // nothing is stored.
  prefs.m_MagneticGridPrefs.m_nPointsPerCm = 77;
  prefs.LoadAll();
  // The file filters get a Load of their own after LoadAll, here and wherever a test checks them
  // after reloading.
  prefs.m_FileFiltersPrefs.Load();
  EXPECT_EQ(prefs.m_MagneticGridPrefs.m_bActivateGrid, 1);
  EXPECT_EQ(prefs.m_MagneticGridPrefs.m_bDisplayGrid, 1);
  EXPECT_EQ(prefs.m_MagneticGridPrefs.m_bDisplayPoints, 1);
  EXPECT_EQ(prefs.m_MagneticGridPrefs.m_nPointsPerCm, 2);
  EXPECT_EQ(prefs.m_PrintPrefs.m_bHiResBitmap, 0);
  EXPECT_EQ(prefs.m_PrintPrefs.m_bLowerResolutionWhenRotating, 0);
  EXPECT_EQ(prefs.m_DrawingPrefs.m_bFastRedraw, 0);
  EXPECT_EQ(prefs.m_DrawingPrefs.m_bDisplayLogoOnCopy, 0);
  EXPECT_EQ(prefs.m_AutoplacePrefs.m_bAutoplace, 1);
  EXPECT_EQ(prefs.m_AutoplacePrefs.m_bAnimatedScroll, 1);
  EXPECT_EQ(prefs.m_LanguagePrefs.m_nLanguage, 1);
  EXPECT_EQ(prefs.m_LanguagePrefs.m_bUseBigFonts, 0);
  // The walk goes over the class's own table of member pointers, so a flag added to that table is
  // checked here without further change.
  for (const auto& f : CFileFiltersPrefs::s_flags) EXPECT_EQ(prefs.m_FileFiltersPrefs.*f.pField, 1);
  EXPECT_EQ(prefs.m_FileFiltersPrefs.m_nLoadingMethod, 0);
  EXPECT_EQ(Ids(prefs.m_ProfilersPrefs.m_arrDisplayed),
            (std::vector<LONG>{11, 12, 14, 15, 16, 17, 13, 20, 19, 21, 22, 23, 24}));
  EXPECT_EQ(prefs.m_3DParametersPrefs.m_bISOBased, 0);
  EXPECT_EQ(prefs.m_OverlapPrefs.m_bAcceptOverlapping, 0);
  EXPECT_EQ(prefs.m_NonMeasuredPointsPrefs.m_bFillDisplayCopy, 1);
  EXPECT_EQ(prefs.m_NumbersPrefs.m_nSignificantDigits, 3);
  EXPECT_EQ(prefs.m_Iso12085Prefs.m_dRLimit, 0.5);
  EXPECT_EQ(prefs.m_Iso12085Prefs.m_dWLimit, 2.5);
  EXPECT_EQ(prefs.m_Iso13565Prefs.m_dCustomCutoff, 0.8);
  EXPECT_EQ(prefs.m_Iso13565Prefs.m_nCutoffMode, 1);
  EXPECT_EQ(prefs.m_MicroroughnessPrefs.m_bFilter, 1);
  EXPECT_EQ(prefs.m_MicroroughnessPrefs.GetLambdaS(), 0.0025);
  EXPECT_EQ(prefs.m_SamplingLengthPrefs.m_nCount, 5);
  EXPECT_EQ(prefs.m_FilterPrefs.m_nFilterMode, 0);
  // The screen interface jumps to a new frame unless the profile asks for the animation.
  prefs.m_AutoplacePrefs.Load(TRUE);
  EXPECT_EQ(prefs.m_AutoplacePrefs.m_bAnimatedScroll, 0);
  // A stored value wins over the default that TRUE selects: the same call gave 0 just before and
  // gives 1 now.
  ShellWriteProfileInt(u"Settings\\Autoplace", u"AnimatedScroll", 1);
  prefs.m_AutoplacePrefs.Load(TRUE);
  EXPECT_EQ(prefs.m_AutoplacePrefs.m_bAnimatedScroll, 1);
}

// Saving every preference replaces the store once, however many values changed: each replacement is
// flushed to disk, which a busy disk stretches (the program's exit waits for it).
TEST_F(PrefsTest, SaveAllReplacesTheStoreOnce) {
  CPreferences prefs;
  prefs.LoadAll();
  prefs.SaveAll();  // the sections exist from here on
  prefs.m_MagneticGridPrefs.m_nPointsPerCm += 1;
  prefs.m_PrintPrefs.m_bHiResBitmap = !prefs.m_PrintPrefs.m_bHiResBitmap;
  prefs.m_NumbersPrefs.m_nSignificantDigits += 1;
  // Picks a method that surely differs from the current one, 2 when it is 3 and otherwise 3. All
  // four groups thus have a real change to write.
  prefs.m_FileFiltersPrefs.m_nLoadingMethod = prefs.m_FileFiltersPrefs.m_nLoadingMethod == 3 ? 2 : 3;
  // The counter is static so that the lambda can reach it without a capture. It is set to 0
  // separately because it keeps its value when the test is repeated in one process.
  static int s_nReplaced;
  s_nReplaced = 0;
  // Installed only after the first SaveAll, so the count covers the second save alone. Returning
  // ERROR_SUCCESS lets the replacement go on.
  QRegistrySetStoreHook([](const std::string&) -> LONG {
    ++s_nReplaced;
    return ERROR_SUCCESS;
  });
  prefs.SaveAll();
  // The fixture does not remove this hook, so the test has to, before later work on the registry
  // would be counted.
  QRegistrySetStoreHook(nullptr);
  EXPECT_EQ(s_nReplaced, 1);

  CPreferences back;
  back.LoadAll();
  back.m_FileFiltersPrefs.Load();
  EXPECT_EQ(back.m_MagneticGridPrefs.m_nPointsPerCm, prefs.m_MagneticGridPrefs.m_nPointsPerCm);
  EXPECT_EQ(back.m_PrintPrefs.m_bHiResBitmap, prefs.m_PrintPrefs.m_bHiResBitmap);
  EXPECT_EQ(back.m_NumbersPrefs.m_nSignificantDigits, prefs.m_NumbersPrefs.m_nSignificantDigits);
  EXPECT_EQ(back.m_FileFiltersPrefs.m_nLoadingMethod, prefs.m_FileFiltersPrefs.m_nLoadingMethod);
}

TEST_F(PrefsTest, SaveAllThenLoadAllRestoresTheSettings) {
  CPreferences prefs;
  prefs.LoadAll();
  // The values set from here on differ from the defaults checked in the test above, so a setting
  // that was not saved or not loaded would show.
  prefs.m_MagneticGridPrefs.m_nPointsPerCm = 4;
  prefs.m_PrintPrefs.m_bHiResBitmap = 1;
  prefs.m_PrintPrefs.m_bLowerResolutionWhenRotating = 1;
  prefs.m_DrawingPrefs.m_bFastRedraw = 1;
  prefs.m_AutoplacePrefs.m_bAnimatedScroll = 0;
  prefs.m_LanguagePrefs.m_nLanguage = 2;
  prefs.m_LanguagePrefs.m_bUseBigFonts = 1;
  prefs.m_OverlapPrefs.m_bAcceptOverlapping = 1;
  prefs.m_FileFiltersPrefs.m_bZygo = 0;
  prefs.m_FileFiltersPrefs.m_nLoadingMethod = 3;
  prefs.m_3DParametersPrefs.m_bISOBased = 1;
  prefs.m_Iso12085Prefs.m_dRLimit = 0.1;
  prefs.m_MicroroughnessPrefs.m_nCutoffChoice = 3;
  prefs.m_MicroroughnessPrefs.m_dCustomCutoff = 0.004;
  prefs.m_SamplingLengthPrefs.m_nMode = 1;
  prefs.m_NumbersPrefs.m_nSignificantDigits = 6;
  prefs.SaveAll();

  CPreferences back;
  back.LoadAll();
  back.m_FileFiltersPrefs.Load();
  EXPECT_EQ(back.m_MagneticGridPrefs.m_nPointsPerCm, 4);
  EXPECT_EQ(back.m_PrintPrefs.m_bHiResBitmap, 1);
  EXPECT_EQ(back.m_PrintPrefs.m_bLowerResolutionWhenRotating, 1);
  EXPECT_EQ(back.m_DrawingPrefs.m_bFastRedraw, 1);
  EXPECT_EQ(back.m_AutoplacePrefs.m_bAnimatedScroll, 0);
  EXPECT_EQ(back.m_LanguagePrefs.m_nLanguage, 2);
  EXPECT_EQ(back.m_LanguagePrefs.m_bUseBigFonts, 1);
  EXPECT_EQ(back.m_OverlapPrefs.m_bAcceptOverlapping, 0) << "written at exit, never read back";
  // Reading the registry directly proves that the value was saved and that only the loading passes
  // it over. The fallback 9 would mean it is missing.
  EXPECT_EQ(R::ReadRegistryInt(HKEY_CURRENT_USER, u"Settings\\Overlapping", u"AcceptOverlapping", 9), 1);
  EXPECT_EQ(back.m_FileFiltersPrefs.m_bZygo, 0);
  // This flag was left alone; it shows that clearing its neighbour did not touch the others.
  EXPECT_EQ(back.m_FileFiltersPrefs.m_bWyko, 1);
  EXPECT_EQ(back.m_FileFiltersPrefs.m_nLoadingMethod, 3);
  EXPECT_EQ(back.m_3DParametersPrefs.m_bISOBased, 1);
  EXPECT_EQ(back.m_Iso12085Prefs.m_dRLimit, 0.1);
  // Choice 3 selects the custom cut-off, so the result is the 0.004 set above and not the default
  // 0.0025.
  EXPECT_EQ(back.m_MicroroughnessPrefs.GetLambdaS(), 0.004);
  EXPECT_EQ(back.m_NumbersPrefs.m_nSignificantDigits, 6);
  // sampling-length values stand directly under the application's key
  EXPECT_EQ(R::ReadRegistryInt(HKEY_CURRENT_USER, u"", u"SLMode", 9), 1);
  EXPECT_EQ(back.m_SamplingLengthPrefs.m_nMode, 1);
}

TEST_F(PrefsTest, StoredValuesOutsideTheirRangeReadAsDefaults) {
  // Zero and a negative count are both refused; either would leave the grid without points.
  for (int nStored : {0, -5}) {
    ShellWriteProfileInt(u"Settings\\Grid", u"NbPointsPerCm", nStored);
    CMagneticGridPrefs grid;
    grid.Load();
    EXPECT_EQ(grid.m_nPointsPerCm, 2) << nStored;
  }
  // 7 is neither 0 nor 1, so the flag falls back to a default, and that default depends on the
  // language: language 5 turns the big fonts on and language 1 leaves them off.
  R::WriteRegistryInt(HKEY_CURRENT_USER, u"Settings\\Language", u"Use big fonts", 7);
  for (int nLanguage : {5, 1}) {
    ShellWriteProfileInt(u"Settings\\Language", u"Language", nLanguage);
    CLanguagePrefs language;
    language.Load();
    EXPECT_EQ(language.m_bUseBigFonts, nLanguage == 5 ? 1 : 0);
  }
  // Both flags hold a number above 1, yet one is expected to read 0 and the other 1. An invalid
  // flag takes its own default; it is not treated as "anything but zero is on".
  R::WriteRegistryInt(HKEY_CURRENT_USER, u"Settings\\Print", u"LowerResolutionWhenRotating", 3);
  R::WriteRegistryInt(HKEY_CURRENT_USER, u"Settings\\FileFilters", u"bZygo", 5);
  R::WriteRegistryInt(HKEY_CURRENT_USER, u"Settings\\FileFilters", u"LoadingMethod", 7);
  CPrintPrefs print;
  print.Load();
  EXPECT_EQ(print.m_bLowerResolutionWhenRotating, 0);
  CFileFiltersPrefs filters;
  filters.Load();
  EXPECT_EQ(filters.m_bZygo, 1);
  EXPECT_EQ(filters.m_nLoadingMethod, 7) << "the loading option is not normalised";
}

TEST_F(PrefsTest, OnlyZeroOrOneIsWrittenForTheUserFlags) {
  // The registry holds a valid 1 before the save. The 4 in the object must not get there, so the
  // value still reads 1 afterwards.
  R::WriteRegistryInt(HKEY_CURRENT_USER, u"Settings\\Language", u"Use big fonts", 1);
  CLanguagePrefs language;
  language.m_bUseBigFonts = 4;
  language.Save();
  EXPECT_EQ(R::ReadRegistryInt(HKEY_CURRENT_USER, u"Settings\\Language", u"Use big fonts", 9), 1);
}

TEST_F(PrefsTest, DisplayedProfilersFollowTheTableOrder) {
  // The stored number is a bit mask over the profiler table, which begins 11, 12, 14. The value 5
  // has bits 0 and 2 set and so selects 11 and 14, leaving out 12.
  ShellWriteProfileInt(u"Profilers", u"Displayed", 5);
  CProfilersPrefs profilers;
  profilers.Load();
  EXPECT_EQ(Ids(profilers.m_arrDisplayed), (std::vector<LONG>{11, 14}));
  EXPECT_TRUE(profilers.Contains(14));
  EXPECT_FALSE(profilers.IsDisplayed(12));

  profilers.m_arrDisplayed.RemoveAll();
  // The ids are added out of order and with one that the table lacks. Saving gives 5 again: the
  // mask cannot keep an order, and 99 has no bit.
  for (LONG id : {14, 11, 99}) profilers.m_arrDisplayed.Add(id);
  profilers.Save();
  EXPECT_EQ(ShellGetProfileInt(u"Profilers", u"Displayed", 0), 5u);
}

TEST_F(PrefsTest, CsvExportOptionIsCreatedOnFirstRead) {
  // The fallback -7 comes back, so the value does not exist yet. After the getter has run, the
  // same read returns 0, which shows that the getter stored its default.
  EXPECT_EQ(R::ReadRegistryInt(HKEY_CURRENT_USER, u"Settings\\CSV Export", u"Export Studiable Infos", -7), -7);
  EXPECT_EQ(GetCsvExportStudiableInfos(), 0);
  EXPECT_EQ(R::ReadRegistryInt(HKEY_CURRENT_USER, u"Settings\\CSV Export", u"Export Studiable Infos", -7), 0);
  ShellWriteProfileInt(u"Settings\\CSV Export", u"Export Studiable Infos", 1);
  // A value that is already there is returned as it stands and not replaced by the default.
  EXPECT_EQ(GetCsvExportStudiableInfos(), 1);
}

// ---- archives ------------------------------------------------------------------------------------

TEST_F(PrefsTest, LanguageOfSchemaTwoDerivesBigFontsAndSkipsTheReservedBlock) {
  SetArchiveFormatVersionQuery(&FormatVersion);
  ULONGLONG nLeft = 99;
  // Schema 2 holds the language alone, followed by 64 reserved bytes. The big-font flag is derived
  // from the language, 6 giving 1, and nothing left over means that the block was skipped.
  auto p = ReadBack<CLanguagePrefs>(ObjectBytes("CLanguagePrefs", 2, {6}, 64), &nLeft);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->m_nLanguage, 6);
  EXPECT_EQ(p->m_bUseBigFonts, 1);
  EXPECT_EQ(nLeft, 0u);
}

// Schema 1 has one value and no reserved block, and schema 2 adds 64 reserved bytes. Schema 3
// takes its second value out of that block: 4 + 64 and 8 + 60 are both 68 bytes. Reading too much
// or too little for a schema would show in nLeft.
TEST_F(PrefsTest, PrintPrefsReadWhatTheirSchemaHolds) {
  SetArchiveFormatVersionQuery(&FormatVersion);
  ULONGLONG nLeft = 99;
  auto p1 = ReadBack<CPrintPrefs>(ObjectBytes("CPrintPrefs", 1, {1}, 0), &nLeft);
  EXPECT_EQ(p1->m_bHiResBitmap, 1);
  EXPECT_EQ(nLeft, 0u);
  auto p2 = ReadBack<CPrintPrefs>(ObjectBytes("CPrintPrefs", 2, {1}, 64), &nLeft);
  EXPECT_EQ(nLeft, 0u);
  auto p3 = ReadBack<CPrintPrefs>(ObjectBytes("CPrintPrefs", 3, {0, 1}, 60), &nLeft);
  EXPECT_EQ(p3->m_bLowerResolutionWhenRotating, 1);
  EXPECT_EQ(nLeft, 0u);
}

TEST_F(PrefsTest, ArchivesOutsideNewerDocumentsReadSchemaOne) {
  // no document (or one of format version 1): the stored schema is not consulted
  ULONGLONG nLeft = 99;
  // The fixture has cleared the version query and this test installs none. The record says schema
  // 2, but only the four values of schema 1 are read, so all 64 reserved bytes remain.
  auto p = ReadBack<CMagneticGridPrefs>(ObjectBytes("CMagneticGridPrefs", 2, {0, 1, 0, 9}, 64), &nLeft);
  EXPECT_EQ(p->m_nPointsPerCm, 9);
  EXPECT_EQ(nLeft, 64u);
}

TEST_F(PrefsTest, RegisteredRecordsRoundTripInADocumentArchive) {
  SetArchiveFormatVersionQuery(&FormatVersion);
  ULONGLONG nLeft = 99;

  CMagneticGridPrefs grid;
  grid.m_bActivateGrid = 0;
  grid.m_nPointsPerCm = 8;
  EXPECT_EQ(ReadBack<CMagneticGridPrefs>(Store(grid), &nLeft)->m_nPointsPerCm, 8);
  EXPECT_EQ(nLeft, 0u);

  CProfilersPrefs profilers;
  for (LONG id : {24, 11}) profilers.m_arrDisplayed.Add(id);
  const std::vector<BYTE> bytes = Store(profilers);
  // The name has 15 characters, and two ids make 2 + 2 + 2 + 15 + 2 + 8 + 64 = 95 bytes. Unlike
  // the registry's bit mask, this form keeps the order of the ids, 24 before 11.
  EXPECT_EQ(bytes.size(), 2u + 2 + 2 + 15 + 2 + 2 * 4 + 64) << "count as a WORD, 4 bytes per id";
  EXPECT_EQ(Ids(ReadBack<CProfilersPrefs>(bytes, &nLeft)->m_arrDisplayed), (std::vector<LONG>{24, 11}));

  CFileFiltersPrefs filters;
  // One 4-byte value and the reserved block follow the 17-character name, 91 bytes in all.
  EXPECT_EQ(Store(filters).size(), 2u + 2 + 2 + 17 + 4 + 64);

  C3DParametersPrefs params;
  params.m_bISOBased = 1;
  s_nFormatVersion = 1;  // read with its reserved block whatever the schema
  EXPECT_EQ(ReadBack<C3DParametersPrefs>(Store(params), &nLeft)->m_bISOBased, 1);
  EXPECT_EQ(nLeft, 0u);

  COverlapPrefs* pOverlap = new COverlapPrefs;
  COverlapPrefs stored;
  stored.m_bAcceptOverlapping = 1;
  // Put back to 42 after the version 1 case, for the read below and for the tests that follow.
  s_nFormatVersion = 42;
  const std::vector<BYTE> overlap = Store(stored);
  CMemFile file;
  file.Write(overlap.data(), static_cast<UINT>(overlap.size()));
  file.SeekToBegin();
  CArchive ar(&file, CArchive::load);
  ReadOverlapPrefsReplacing(ar, pOverlap);
  // The pointer is used again after the call, and the object it then names belongs to the test,
  // which deletes it.
  EXPECT_EQ(pOverlap->m_bAcceptOverlapping, 1);
  delete pOverlap;
}

TEST_F(PrefsTest, ObjectOfAnotherClassIsRefused) {
  SetArchiveFormatVersionQuery(&FormatVersion);
  CDrawingPrefs drawing;
  const std::vector<BYTE> bytes = Store(drawing);
  ULONGLONG nLeft = 0;
  // The record names the class that was stored, and that name is checked against the class asked
  // for. Without the check the fields of one class would be taken for those of the other.
  EXPECT_THROW(ReadBack<CAutoplacePrefs>(bytes, &nLeft), CArchiveException);
}

namespace {

// Every value under the key and its subkeys: path and name to type and bytes.
using RegistrySnapshot = std::map<std::pair<std::u16string, std::u16string>, std::pair<DWORD, std::vector<BYTE>>>;

// Adds the values of one key and then goes down into its subkeys. Each call opens its key from
// hParent by the full path, so the paths in the snapshot are complete and can be used to open the
// keys again. A key that cannot be opened adds nothing.
void Collect(HKEY hParent, const CString& strPath, RegistrySnapshot& out) {
  HKEY key = nullptr;
  if (RegOpenKeyEx(hParent, strPath.IsEmpty() ? nullptr : strPath.GetString(), 0, KEY_READ, &key) != ERROR_SUCCESS)
    return;
  for (DWORD i = 0;; ++i) {
    WCHAR name[512];
    DWORD cchName = 512, type = 0, cbData = 0;
    // The first call passes no data buffer and asks only for the size. The second, with the same
    // index, fetches the bytes into a vector of that size.
    if (RegEnumValue(key, i, name, &cchName, nullptr, &type, nullptr, &cbData) != ERROR_SUCCESS) break;
    std::vector<BYTE> data(cbData);
    // The first call replaced the buffer's capacity with the length of the name. It has to be set
    // back, or the second call would find the buffer too small.
    cchName = 512;
    RegEnumValue(key, i, name, &cchName, nullptr, &type, data.data(), &cbData);
    out[{std::u16string(strPath.GetString()), std::u16string(name)}] = {type, data};
  }
  for (DWORD i = 0;; ++i) {
    WCHAR name[512];
    if (RegEnumKey(key, i, name, 512) != ERROR_SUCCESS) break;
    // At the root the name alone is the path; below it a backslash joins the two, as in
    // "Settings\\Grid". This key's handle stays open until its subkeys are done.
    Collect(hParent, strPath.IsEmpty() ? CString(name) : strPath + u"\\" + name, out);
  }
  RegCloseKey(key);
}

RegistrySnapshot Snapshot() {
  RegistrySnapshot s;
  Collect(HKEY_CURRENT_USER, CString(), s);
  return s;
}

}  // namespace

// Every number the preferences keep, replaced by a value of another type (a long string, a string of
// a megabyte for the first, a few bytes of binary): loading takes the defaults for them, and
// saving writes the defaults' numbers back.
TEST_F(PrefsTest, StoredValuesOfAnotherTypeReadAsDefaults) {
  CPreferences defaults;
  // Loading from the empty registry and saving writes the defaults out, so the snapshot lists the
  // stored numbers together with the bytes they must have again at the end.
  defaults.LoadAll();
  defaults.SaveAll();
  const RegistrySnapshot saved = Snapshot();
  ASSERT_FALSE(saved.empty());
  // Each write rewrites the whole store: a megabyte for one value, four thousand digits for the rest.
  const std::u16string megabyte(1 << 20, u'7'), digits(4000, u'9');
  const BYTE binary[3] = {1, 2, 3};
  // The second round starts from the numbers that the first one's SaveAll wrote back, so both
  // replace proper values.
  for (bool bString : {true, false}) {
    SCOPED_TRACE(bString ? "long strings" : "three bytes of binary");
    int replaced = 0;
    // The loop runs over the snapshot and not over the live registry, whose values change type on
    // the way.
    for (const auto& [where, value] : saved) {
      if (value.first != REG_DWORD) continue;
      HKEY key = nullptr;
      ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, where.first.c_str(), 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
      const std::u16string& text = replaced == 0 ? megabyte : digits;
      // The size counts bytes and includes the terminator: 4000 digits make 4001 × 2 = 8002 bytes.
      if (bString)
        RegSetValueEx(key, where.second.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                      static_cast<DWORD>((text.size() + 1) * sizeof(char16_t)));
      else
        RegSetValueEx(key, where.second.c_str(), 0, REG_BINARY, binary, sizeof binary);
      RegCloseKey(key);
      ++replaced;
    }
    // Without this check the test would pass with nothing replaced, had the snapshot held no
    // numbers.
    ASSERT_GT(replaced, 0);
    CPreferences hostile;
    hostile.LoadAll();
    // Saving has to turn the foreign values back into numbers. A load that had kept any part of
    // them would now write something other than the defaults.
    hostile.SaveAll();
    const RegistrySnapshot again = Snapshot();
    for (const auto& [where, value] : saved) {
      if (value.first != REG_DWORD) continue;
      const auto it = again.find(where);
      const std::string at = CString(where.first.c_str()).ToUtf8() + "\\" + CString(where.second.c_str()).ToUtf8();
      // Stops the test before the iterator is used when a value has disappeared.
      ASSERT_NE(it, again.end()) << at;
      // Type and bytes are compared together, so a default written back as text would fail as
      // well.
      EXPECT_EQ(it->second, value) << at;
    }
  }
}

// The application's general preferences: one global object whose members each keep a group of
// settings in their own profile section. Filled once at start-up (LoadAll), edited by the preference
// pages, read directly by any code that needs a setting, written back once at exit (SaveAll).
//
// Most member classes are also archivable (versionable schemas), so that a preferences record can
// travel inside a document. When reading, the stored schema is used only for archives of documents
// of format version 2 or more (see GetPrefsReadSchema); otherwise schema 1 is read.
#pragma once

#include "Array.h"
#include "CString.h"
#include "MetrologyPrefs.h"
#include "NumbersPrefs.h"
#include "Object.h"
#include "WinTypes.h"

class CArchive;
class CWinApp;

// Section "Settings\Grid".
class CMagneticGridPrefs : public CObject {
  DECLARE_SERIAL(CMagneticGridPrefs)
 public:
  CMagneticGridPrefs() = default;
  void Serialize(CArchive& ar) override;
  void Load();
  void Save() const;

  BOOL m_bActivateGrid = 1;  // "ActivateGrid"
  BOOL m_bDisplayGrid = 1;   // "DisplayGrid"
  BOOL m_bDisplayPoints = 1; // "DisplayPoints"
  int m_nPointsPerCm = 2;    // "NbPointsPerCm", at least 1
};

// Section "Settings\Print".
class CPrintPrefs : public CObject {
  DECLARE_SERIAL(CPrintPrefs)
 public:
  CPrintPrefs() = default;
  void Serialize(CArchive& ar) override;
  void Load();
  void Save() const;

  BOOL m_bHiResBitmap = 0;                  // "HiResBitmap": 3-D views printed as a high-resolution bitmap
  BOOL m_bLowerResolutionWhenRotating = 0;  // "LowerResolutionWhenRotating"
};

// Section "Settings\Drawing".
class CDrawingPrefs : public CObject {
  DECLARE_SERIAL(CDrawingPrefs)
 public:
  CDrawingPrefs() = default;
  void Serialize(CArchive& ar) override;
  void Load();
  void Save() const;  // writes m_bFastRedraw alone

  BOOL m_bFastRedraw = 0;         // "FastRedraw": selected frames not drawn while moved
  BOOL m_bDisplayLogoOnCopy = 0;  // "Display Logo On Copy", read only
};

// Section "Settings\Autoplace".
class CAutoplacePrefs : public CObject {
  DECLARE_SERIAL(CAutoplacePrefs)
 public:
  CAutoplacePrefs() = default;
  void Serialize(CArchive& ar) override;
  // In the screen interface the view jumps unless the profile says otherwise.
  void Load(BOOL bScreenInterface = FALSE);
  void Save() const;

  BOOL m_bAutoplace = 1;      // "Autoplace"
  BOOL m_bAnimatedScroll = 1; // "AnimatedScroll"
};

// Section "Settings\Language".
class CLanguagePrefs : public CObject {
  DECLARE_SERIAL(CLanguagePrefs)
 public:
  CLanguagePrefs() = default;
  void Serialize(CArchive& ar) override;
  void Load();
  void Save() const;
  // Japanese and Chinese.
  BOOL UsesAsianFont() const { return m_nLanguage == 5 || m_nLanguage == 6; }

  int m_nLanguage = 1;      // "Language", the interface language index
  BOOL m_bUseBigFonts = 0;  // "Use big fonts"
};

// Section "Settings\Overlapping"; written at exit, never read back (every run starts with 0).
class COverlapPrefs : public CObject {
  DECLARE_SERIAL(COverlapPrefs)
 public:
  COverlapPrefs() = default;
  void Serialize(CArchive& ar) override;
  virtual void CopyFrom(const COverlapPrefs& other) { m_bAcceptOverlapping = other.m_bAcceptOverlapping; }
  void Save() const;

  BOOL m_bAcceptOverlapping = 0;  // "AcceptOverlapping"
};

// Two flags, not stored; LoadAll sets both to 1. The first selects which of the bank's two ways of
// filling non-measured points builds the display copy of a studiable.
class CNonMeasuredPointsPrefs : public CObject {
 public:
  CNonMeasuredPointsPrefs() = default;
  BOOL m_bFillDisplayCopy = 1;
  BOOL m_bSecondFlag = 1;
};

// Section "Settings\3DParameters".
class C3DParametersPrefs : public CObject {
  DECLARE_SERIAL(C3DParametersPrefs)
 public:
  C3DParametersPrefs() = default;
  void Serialize(CArchive& ar) override;
  void Load();
  void Save() const;

  BOOL m_bISOBased = 0;  // "ISOBased"
};

// Section "Settings\FileFilters": which outside file-format families the open dialogs and the import
// framework offer, and the loading option copied into every load.
class CFileFiltersPrefs : public CObject {
  DECLARE_SERIAL(CFileFiltersPrefs)
 public:
  CFileFiltersPrefs() = default;
  void Serialize(CArchive& ar) override;  // the flags themselves are not archived
  void Load();
  void Save() const;

  // One flag per family, in the order they are read and written; named after their value names.
  BOOL m_bOrvaneTessick = 1, m_bGalvorwerke = 1, m_bMahr = 1, m_bUBM = 1, m_bSomicronic = 1, m_bPelzor = 1,
       m_bOmbrelisk = 1, m_bOptimet = 1, m_bScantron = 1, m_bTechlab = 1, m_bRodenstock = 1, m_bWyko = 1,
       m_bTopometrix = 1, m_bPhaseShift = 1, m_bMicromap = 1, m_bZygo = 1, m_bNanofocus = 1, m_bLumiveto = 1,
       m_bWexmoor = 1, m_bCressly = 1, m_bDigitalInstruments = 1, m_bSIS = 1, m_bMolecularImaging = 1,
       m_bTramley = 1, m_bPicotrel = 1, m_bKorad = 1, m_bOGTechnology = 1, m_bSiscan = 1, m_bBCR = 1,
       m_bImages = 1, m_bGeneric = 1, m_bOthers = 1;
  int m_nLoadingMethod = 0;  // "LoadingMethod"

  struct TFlag {
    BOOL CFileFiltersPrefs::*pField;
    const WCHAR* pszValueName;
  };
  static const TFlag s_flags[32];
};

// Section "Profilers": the profilers that the profiler menu shows, stored as the bit mask
// "Displayed" of a fixed table.
class CProfilersPrefs : public CObject {
  DECLARE_SERIAL(CProfilersPrefs)
 public:
  CProfilersPrefs() = default;
  void Serialize(CArchive& ar) override;
  // The profile of pApp (null: the application's).
  void Load(CWinApp* pApp = nullptr);
  void Save(CWinApp* pApp = nullptr) const;
  BOOL Contains(LONG nProfilerId) const;
  BOOL IsDisplayed(LONG nProfilerId) const { return Contains(nProfilerId); }

  // Bit of the mask for a profiler identifier (0 when the table has none), and the table's order.
  static DWORD GetProfilerBit(LONG nProfilerId);
  static const struct TProfilerBit {
    DWORD dwBit;
    LONG nProfilerId;
  } s_table[13];

  CArray<LONG, LONG> m_arrDisplayed;
};

class CPreferences : public CObject {
 public:
  CPreferences() = default;
  void Serialize(CArchive&) override {}

  void LoadAll();
  void SaveAll() const;

  CIso12085Prefs m_Iso12085Prefs;
  CIso13565Prefs m_Iso13565Prefs;
  CMicroroughnessPrefs m_MicroroughnessPrefs;
  CSamplingLengthPrefs m_SamplingLengthPrefs;
  CFilterPrefs m_FilterPrefs;
  CNumbersPrefs m_NumbersPrefs;
  CMagneticGridPrefs m_MagneticGridPrefs;
  CPrintPrefs m_PrintPrefs;
  CDrawingPrefs m_DrawingPrefs;
  CAutoplacePrefs m_AutoplacePrefs;
  CLanguagePrefs m_LanguagePrefs;
  COverlapPrefs m_OverlapPrefs;
  CNonMeasuredPointsPrefs m_NonMeasuredPointsPrefs;
  CFileFiltersPrefs m_FileFiltersPrefs;
  CProfilersPrefs m_ProfilersPrefs;
  C3DParametersPrefs m_3DParametersPrefs;
};

// The one preferences object of the application.
CPreferences& GetPreferences();

// Reads an overlap record into pPrefs, deleting the record it held before (frames of older documents
// carry their own).
void ReadOverlapPrefsReplacing(CArchive& ar, COverlapPrefs*& pPrefs);

// "Export Studiable Infos" of "Settings\CSV Export"; when absent it is created with 0.
int GetCsvExportStudiableInfos();

// Names the archivable classes of the shell, so that they are linked and registered for reading by
// name.
void RegisterShellClasses();

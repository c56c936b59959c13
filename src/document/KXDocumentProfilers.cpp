// The measuring instrument of the document: the factory that makes a driver from an instrument id,
// the choice of the instrument from the profile and the displayed profilers, the instrument submenu,
// and the measurement, calibration, download and scan commands.
#include <fcntl.h>
#include <unistd.h>

#include "CmdUI.h"
#include "DocWindows.h"
#include "Exceptions.h"
#include "FileSystem.h"
#include "KXDocument.h"
#include "Menu.h"
#include "MessageBoxes.h"
#include "PasswordHash.h"
#include "Preferences.h"
#include "ProfileAccess.h"
#include "RegistryHelpers.h"
#include "SpyLog.h"
#include "TextHelpers.h"
#include "resource.h"

namespace {

constexpr const WCHAR* kProfilerSection = u"Profilers";
constexpr const WCHAR* kProfilerInstrumentEntry = u"Instrument";
constexpr const WCHAR* kCalibrationPasswordEntry = u"pwd";
// Checked in addition to the command's own id by the measure, calibrate and download update
// handlers, so refusing this one permission greys out all three.
constexpr UINT kProfilerLockPermission = ID_ALLOW_EDITING;
constexpr UINT kCalibrationNewPrompt = 7501;
constexpr UINT kCalibrationPrompt = 7502;
constexpr UINT kCalibrationPasswordsDiffer = 7503;
constexpr UINT kCalibrationWrongPassword = 7504;
constexpr UINT kNoProfilersText = 51064;

// nId serves three purposes: it is the value saved in the profile, the index into the constructor
// array and the offset of the menu command. The ids need not follow the row order: 13 comes after
// 17.
struct TInstrumentRow {
  const WCHAR* pszMenuName;
  int nId;
  const WCHAR* pszLogName;
};

// In menu order.
constexpr TInstrumentRow kInstrumentTable[] = {
    {u"Morvatic 3 +", 11, u"Morvatic 3+"},
    {u"Morvatic 3P", 12, u"Morvatic 3P"},
    {u"ZolyVelk 6", 14, u"ZolyVelk 6"},
    {u"ZolyVelk 10", 15, u"ZolyVelk 10"},
    {u"ZolyVelk 10 + ZolyData", 16, u"ZolyVelk 10 with ZolyData"},
    {u"ZolyStep", 17, u"ZolyStep"},
    {u"Form ZolyVelk+", 13, u"Form ZolyVelk+"},
    {u"Perthometer S4P", 20, u"Perthometer S4P"},
    {u"Galvor Tester G2400", 19, u"Galvor Tester G2400"},
    {u"Quantrel 3000", 21, u"Quantrel 3000"},
    {u"Korvane KV6", 22, u"Korvane KV-6"},
    {u"Korvane KV7", 23, u"Korvane KV-7"},
    {u"Morvatic 25", 24, u"Morvatic 25"},
};

// Returns null for an id without a row, such as 18; callers must test for it.
const TInstrumentRow* FindInstrumentRow(int nId) {
  for (const TInstrumentRow& row : kInstrumentTable)
    if (row.nId == nId) return &row;
  return nullptr;
}

BOOL IsProfilerAvailable(int nId) { return GetPreferences().m_ProfilersPrefs.Contains(nId); }

BOOL ProfilerCommandAllowed(UINT nID) { return DocWindows().IsCommandAllowed(nID); }

}  // namespace

// The id is saved before the driver is built, so a failed creation still leaves the choice in the
// profile, and the next SelectProfiler tries it again if it is still available.
void CKXDocument::CreateProfiler(int nId) {
  m_nProfilerId = nId;
  ShellWriteProfileInt(kProfilerSection, kProfilerInstrumentEntry, nId);
  // Small ids, such as the 0 sent by the "no profilers" menu entry, are recorded but leave the
  // current driver untouched.
  if (nId <= 10) return;
  const TInstrumentRow* row = FindInstrumentRow(nId);
  // The row is looked up first, so the constructor array is indexed only with ids from the table.
  ProfilerConstructor make = row ? ProfilerServices().m_aConstructors[nId] : nullptr;
  if (!make) {
    m_pProfiler.reset();
  } else {
    try {
      // The previous driver stays alive until the new one is complete; the assignment below then
      // destroys it.
      std::unique_ptr<CInstrumentInterfaceObject> driver(make(nId));
      m_pProfiler = std::move(driver);
      if (m_pProfiler) SpyLogWrite(CString(u"INFOS: Selection of profiler: ") + row->pszLogName);
    } catch (CUserException&) {
      m_pProfiler.reset();
      const CString text = CString(u"Failed to create profiler: ") + row->pszLogName;
      ShowMaskableMessageBox(text, MB_OK, TRUE);
      SpyLogWrite(u"ERROR: " + text);
    }
  }
  // Covers an unknown id, an empty constructor slot, a null result and a caught exception alike:
  // -1 means that no driver is selected.
  if (!m_pProfiler) m_nProfilerId = -1;
}

// Brings m_nProfilerId and m_pProfiler into line with the profile and the displayed profilers.
// Commands call it first and must still test m_pProfiler, since creation can fail.
void CKXDocument::SelectProfiler() {
  m_nProfilerId = static_cast<int>(ShellGetProfileInt(kProfilerSection, kProfilerInstrumentEntry, -1));
  BOOL bFound = FALSE;
  int nFirst = -1, nAvailable = 0;
  for (const TInstrumentRow& row : kInstrumentTable) {
    if (!IsProfilerAvailable(row.nId)) continue;
    if (row.nId == m_nProfilerId) bFound = TRUE;
    if (nFirst < 0) nFirst = row.nId;
    ++nAvailable;
  }
  if (m_nProfilerId == -1) m_nProfilerId = nFirst;
  // A saved instrument that is no longer displayed gives way to the first available row: with 14
  // saved and only 11 and 12 displayed, 11 is taken. With none displayed the id becomes -1.
  if (!bFound) m_nProfilerId = nFirst;
  if (nAvailable == 0) return;
  if (m_nProfilerId < PROFILER_ID_FIRST || m_nProfilerId > PROFILER_ID_LAST) {
    m_pProfiler.reset();
    return;
  }
  ShellWriteProfileInt(kProfilerSection, kProfilerInstrumentEntry, m_nProfilerId);
  // An existing driver is kept while its saved id is still available, so repeated calls do not
  // rebuild it.
  if (!bFound || !m_pProfiler) CreateProfiler(m_nProfilerId);
}

void CKXDocument::FillInstrumentMenu(CMenu* pPopup) {
  if (!pPopup) return;
  while (pPopup->GetMenuItemCount() > 0) pPopup->DeleteMenu(0, MF_BYPOSITION);
  // Must run before the check mark is set, because it settles m_nProfilerId; filling the menu can
  // therefore create a driver.
  SelectProfiler();
  int nAppended = 0;
  for (const TInstrumentRow& row : kInstrumentTable) {
    if (!IsProfilerAvailable(row.nId)) continue;
    // OnSelectInstrument subtracts the same base: instrument 14 is sent as the base plus 14 and
    // comes back as 14.
    pPopup->AppendMenu(MF_STRING, ID_SELECT_INSTRUMENT_FIRST + static_cast<UINT>(row.nId), row.pszMenuName);
    ++nAppended;
  }
  if (nAppended > 0) {
    if (m_nProfilerId >= PROFILER_ID_FIRST && m_nProfilerId <= PROFILER_ID_LAST)
      pPopup->CheckMenuItem(ID_SELECT_INSTRUMENT_FIRST + static_cast<UINT>(m_nProfilerId), MF_BYCOMMAND | MF_CHECKED);
  } else {
    pPopup->AppendMenu(MF_STRING, ID_SELECT_INSTRUMENT_FIRST, LoadStringById(kNoProfilersText));
  }
}

// ---- commands ----

void CKXDocument::OnMeasure() {
  SelectProfiler();
  if (!m_pProfiler) return;
  IDocumentWindows& w = DocWindows();
  m_pProfiler->OpenMeasurementDialog(w.GetActivePageView(this));
  // The measured profile arrives through the queued commands: they run now, not at the next poll.
  w.RedrawMainWindow();
  w.RunPendingCommands();
}

void CKXDocument::OnUpdateMeasure(CCmdUI* pCmdUI) {
  // Does not call SelectProfiler, so the command stays disabled until something else, such as
  // filling the instrument menu, has created the driver.
  pCmdUI->Enable(m_pProfiler && ProfilerCommandAllowed(ID_MEASURE) && !m_bMasterPageMode && !m_bLocked && ProfilerCommandAllowed(kProfilerLockPermission));
}

void CKXDocument::OnCalibrate() {
  SelectProfiler();
  if (!m_pProfiler) return;
  CProfilerServices& services = ProfilerServices();
  if (!services.pfnAskPassword) return;
  // The machine-wide section keeps a salted hash; a scrambled value of older versions is accepted
  // once and replaced by a hash.
  const CString stored = CRegistryHelpers::ReadRegistryString(HKEY_LOCAL_MACHINE, kProfilerSection, kCalibrationPasswordEntry, u"");
  // An empty entry means that no password has been set, which changes the prompt and skips the
  // check of the typed one.
  const BOOL bStored = !stored.IsEmpty();
  CString typed, fresh, confirmation;
  BOOL bNewEntered = FALSE;
  CWnd* pView = DocWindows().GetActivePageView(this);
  if (services.pfnAskPassword(pView, LoadStringById(bStored ? kCalibrationPrompt : kCalibrationNewPrompt), !bStored, typed, fresh,
                              confirmation, bNewEntered) != IDOK)
    return;
  if (bStored) {
    const BOOL bHash = IsPasswordHash(stored);
    const BOOL ok = bHash ? VerifyPasswordHash(typed, stored) : typed == ScrambleText(stored, 1);
    if (!ok) {
      ShowMaskableMessageBoxById(kCalibrationWrongPassword, MB_OK | MB_ICONWARNING, TRUE);
      return;
    }
    // Reached only after a match, so a wrong password never alters the stored value.
    if (!bHash) CRegistryHelpers::WriteRegistryString(HKEY_LOCAL_MACHINE, kProfilerSection, kCalibrationPasswordEntry, HashPassword(typed));
  }
  // Leaving both new fields empty keeps the current password and goes straight to calibration;
  // filling in just one counts as a mismatch below.
  if (fresh.IsEmpty() && confirmation.IsEmpty()) {
    m_pProfiler->OpenCalibrationDialog(pView);
    return;
  }
  if (fresh != confirmation) {
    ShowMaskableMessageBoxById(kCalibrationPasswordsDiffer, MB_OK | MB_ICONWARNING, TRUE);
    return;
  }
  const CString hash = HashPassword(fresh);
  // An empty hash signals failure; writing it would read back as no password at all.
  if (hash.IsEmpty()) {
    SpyLogWrite(CString(u"ERROR: CKXDocument::OnCalibrate(), unable to protect the calibration password"));
    return;
  }
  CRegistryHelpers::WriteRegistryString(HKEY_LOCAL_MACHINE, kProfilerSection, kCalibrationPasswordEntry, hash);
  m_pProfiler->OpenCalibrationDialog(pView);
}

void CKXDocument::OnUpdateCalibrate(CCmdUI* pCmdUI) {
  // The driver test must precede CanCalibrate, which is called through the pointer.
  pCmdUI->Enable(m_pProfiler && ProfilerCommandAllowed(ID_CALIBRATE) && m_pProfiler->CanCalibrate() && !m_bLocked &&
                 ProfilerCommandAllowed(kProfilerLockPermission));
}

void CKXDocument::OnDownloadProfiles() {
  SelectProfiler();
  if (m_pProfiler) m_pProfiler->OpenDownloadDialog(DocWindows().GetActivePageView(this), this);
}

void CKXDocument::OnUpdateDownloadProfiles(CCmdUI* pCmdUI) {
  pCmdUI->Enable(ProfilerCommandAllowed(ID_DOWNLOAD_PROFILES) && m_pProfiler && m_pProfiler->CanDownload() && !m_bLocked &&
                 ProfilerCommandAllowed(kProfilerLockPermission));
}

void CKXDocument::OnSelectInstrument(UINT nID) { CreateProfiler(static_cast<int>(nID - ID_SELECT_INSTRUMENT_FIRST)); }

void CKXDocument::OnUpdateSelectInstrument(CCmdUI* pCmdUI) {
  // The submenu is rebuilt at each such update, so it follows changes in the displayed profilers.
  if (pCmdUI->m_pSubMenu) FillInstrumentMenu(pCmdUI->m_pSubMenu);
  pCmdUI->Enable(TRUE);
}

void CKXDocument::OnScan() {
  // The request file of the wafer profiler's acquisition program, a fixed file of the private folder.
  const int fd = QOpenPrivateTempFile(u"Murelith_in.log", O_WRONLY | O_CREAT | O_TRUNC);
  if (fd < 0) return;
  const char text[] = "SHOW";
  // Writes the four letters without the terminating null: sizeof counts 5, less 1.
  [[maybe_unused]] const ssize_t n = write(fd, text, sizeof(text) - 1);
  close(fd);
}

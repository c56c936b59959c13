#include "PreferenceCommands.h"

#include <unistd.h>

#include "AppGui.h"
#include "Application.h"
#include "BankItem.h"
#include "BarGraph.h"
#include "DocWindows.h"
#include "File.h"
#include "FileSystem.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "KXMatrix16Series.h"
#include "KXView.h"
#include "MainFrame.h"
#include "MessageBoxes.h"
#include "Preferences.h"
#include "ProxyBarGraph.h"
#include "PreferencesSheet.h"
#include "ProfileAccess.h"
#include "SpyLog.h"
#include "StatisticsFiles.h"
#include "Win32Errors.h"
#include "afxres.h"
#include "resource.h"

namespace {

PreferencesSheetFactory& Factory() {
  static PreferencesSheetFactory factory;
  return factory;
}

int g_nLanguageChanges = 0;

// The bank keeps its sources in the units they were shown in (reading does not choose them again):
// new unit preferences reach them here, before the reload computes every frame again.
void ApplyUnitPreferencesToSources(CKXDocument& doc) {
  for (POSITION pos = doc.m_Bank.GetHeadPosition(); pos;) {
    auto* item = static_cast<CBankItem*>(doc.m_Bank.GetNext(pos));
    if (!item || item->IsDerived()) continue;
    if (auto* matrix = dynamic_cast<CKXMatrix16*>(item->m_pStudiable)) {
      matrix->ApplyUnitPreferences(CurrentComputationContext());
    } else if (auto* series = dynamic_cast<CKXMatrix16Series*>(item->m_pStudiable)) {
      for (INT_PTR i = 0; i < series->GetMemberArraySize(); ++i)
        if (CKXMatrix16* member = series->GetMember(static_cast<int>(i))) member->ApplyUnitPreferences(CurrentComputationContext());
      series->UpdateReferenceMember();
      series->UpdateSummaryMatrix();
    }
    item->DeleteDisplayStudiable();
  }
}

constexpr const WCHAR* kReloadNote = u"INFOS: Numeric or language preferences changed, need to reload the document.\n";

BOOL SameNumbers(const CNumbersPrefs& a, const CNumbersPrefs& b) {
  return a.m_bMetricSystem == b.m_bMetricSystem && a.m_nSignificantDigits == b.m_nSignificantDigits &&
         a.m_bSubstituteCharacters == b.m_bSubstituteCharacters && a.m_bBestUnitXY == b.m_bBestUnitXY &&
         a.m_dBaseUnitXYFactor == b.m_dBaseUnitXYFactor && a.m_bBestUnitZ == b.m_bBestUnitZ &&
         a.m_dBaseUnitZFactor == b.m_dBaseUnitZFactor && a.m_bDeleteLeadingZerosOnResults == b.m_bDeleteLeadingZerosOnResults &&
         a.m_bDeleteLeadingZerosAlways == b.m_bDeleteLeadingZerosAlways;
}

CKXView* ActiveView(CKXDocument* pDocument) { return dynamic_cast<CKXView*>(DocWindows().GetActivePageView(pDocument)); }

// The frame active in the view is deactivated while the sheet shows; its answer is kept to activate
// it again.
struct CDeactivatedFrame {
  CReserve* pReserve = nullptr;
  int nState = 0;
  explicit CDeactivatedFrame(CKXView* pView) {
    pReserve = pView ? pView->GetActiveReserve() : nullptr;
    if (pReserve) nState = pReserve->Deactivate();
  }
};

// The view as after any change of its frames: no last study command, the current frame active
// again, redrawn, nothing selected, the study toolbar following it.
void ResetView(CKXDocument* pDocument) {
  CKXView* pView = ActiveView(pDocument);
  if (!pView) return;
  IDocumentWindows& w = DocWindows();
  pView->SetLastStudyCommand(-1);
  w.ActivateCurrentReserve(pView, TRUE);
  w.RedrawView(pView);
  w.ClearMultipleSelection(pView);
  w.UpdateToolBarForReserve(pView);
}

void Reactivate(const CDeactivatedFrame& frame, CKXDocument* pDocument) {
  if (frame.pReserve)
    frame.pReserve->Activate(frame.nState);
  else
    ResetView(pDocument);
}

std::unique_ptr<IPreferencesSheet> MakeSheet(CKXDocument* pDocument, int nSet) {
  if (!Factory()) return nullptr;
  return Factory()(nSet, ActiveView(pDocument), pDocument->m_Bank.IsEmpty());
}

}  // namespace

PreferencesSheetFactory SetPreferencesSheetFactory(PreferencesSheetFactory factory) {
  PreferencesSheetFactory previous = std::move(Factory());
  Factory() = std::move(factory);
  return previous;
}

BOOL HasPreferencesSheet() { return static_cast<bool>(Factory()); }

void InstallPreferencesSheet() {
  SetPreferencesSheetFactory([](int nSet, CWnd* pParent, BOOL bBankEmpty) -> std::unique_ptr<IPreferencesSheet> {
    return std::make_unique<CPreferencesSheet>(IDS_PREFERENCES_CAPTION, pParent, bBankEmpty, nSet);
  });
}

int GetLanguageChangeCount() { return g_nLanguageChanges; }

CString GetPreferencesReloadPath() {
  CString path;
  path.Format(u"%sNumericPrefsChmt-%d.qrl", QGetTempFolder().GetString(), static_cast<int>(getpid()));
  return path;
}

BOOL SetDocumentAside(CKXDocument* pDocument, CKXView* pView, const CString& strCopy, TDocumentPlace& place) {
  if (!pDocument) return FALSE;
  place.strPath = pDocument->GetPathName();
  place.strTitle = pDocument->GetTitle();
  place.nPage = pView ? pView->GetCurrentPage() : -1;
  place.bModified = pDocument->IsModified();
  // Marked so that the copy is written whole.
  pDocument->SetModifiedFlag(TRUE);
  if (!pDocument->OnSaveDocument(strCopy)) {
    pDocument->SetModifiedFlag(place.bModified);
    return FALSE;
  }
  if (!pDocument->OnNewDocument()) return FALSE;
  // Emptied and unmodified: the next open does not ask to save it.
  pDocument->SetModifiedFlag(FALSE);
  pDocument->m_nOpenMode = OPEN_PLAIN;
  return TRUE;
}

CKXDocument* BringDocumentBack(const CString& strCopy, const TDocumentPlace& place, const CString& strDeleteFailure) {
  CApplication* app = GetApplication();
  if (!app) return nullptr;
  if (CKXDocument* current = app->GetActiveDocument()) {
    current->SetModifiedFlag(FALSE);
    current->m_nOpenMode = OPEN_PLAIN;
  }
  CKXDocument* reopened = nullptr;
  {
    // The user's own document, back as it was: not a new opening that asks about its population.
    CPopulationCheckPause pause;
    // A STOP meant for the work before (clicked again as it ended) must not leave the document half
    // read under the copy's name: STOP is held while it comes back, and one answered all the same (a
    // progress window that cannot hold it) makes it read again (a few times at most).
    IBarGraph* bar = GetCurrentBarGraph();
    struct THeldStop {
      CBarGraph* pWindow;
      explicit THeldStop(CBarGraph* p) : pWindow(p) {
        if (pWindow) pWindow->HoldStop(TRUE);
      }
      ~THeldStop() {
        if (pWindow) pWindow->HoldStop(FALSE);
      }
    } held(dynamic_cast<CBarGraph*>(bar));
    for (int attempt = 0; attempt < 5 && !reopened; ++attempt) {
      const UINT nStops = bar ? bar->GetStopCount() : 0;
      reopened = dynamic_cast<CKXDocument*>(app->OpenDocumentFile(strCopy));
      if (!bar || bar->GetStopCount() == nStops) break;
      if (reopened && !reopened->m_bSerializeOK) {
        // Emptied and nameless, or the next open would take it for the copy already open.
        reopened->SetModifiedFlag(FALSE);
        reopened->OnNewDocument();
        reopened->SetModifiedFlag(FALSE);
        reopened = nullptr;
      }
    }
  }
  if (!reopened) return nullptr;
  app->RemoveFromRecentFileList(strCopy);
  // Its own name again: the path (the next save writes there), or the title of an unsaved one.
  if (!place.strPath.IsEmpty()) {
    reopened->ChangeFileNameForMacro(place.strPath);
  } else {
    reopened->SetPathName(u"", FALSE);
    reopened->SetTitle(place.strTitle);
  }
  // Back on the page the user was reading, at once: the reload is not a move of the user's.
  if (CKXView* v = ActiveView(reopened); v && place.nPage > 0)
    v->SmoothScrollTo(0, (place.nPage - 1) * reopened->m_nPageHeight, TRUE);
  reopened->SetModifiedFlag(place.bModified);
  if (!::DeleteFile(strCopy)) SpyLogWrite(strDeleteFailure + FormatSystemErrorMessage(::GetLastError()) + u"\n");
  return reopened;
}

BOOL ReloadDocumentForPreferences(CKXDocument* pDocument, BOOL bGeneral) {
  if (!GetApplication() || !pDocument) return FALSE;
  const CString temp = GetPreferencesReloadPath();
  TDocumentPlace place;
  if (!SetDocumentAside(pDocument, ActiveView(pDocument), temp, place)) return FALSE;
  // Rebuilt with the new settings, it differs from its file.
  place.bModified = TRUE;
  return BringDocumentBack(temp, place, bGeneral ? u"WARNING: Unable to delete temp file: " : u"Unable to delete temp file: ") !=
         nullptr;
}

void RunGeneralPreferences(CKXDocument* pDocument) {
  std::unique_ptr<IPreferencesSheet> sheet = MakeSheet(pDocument, PREFERENCES_GENERAL);
  if (!sheet) return;
  CDeactivatedFrame frame(ActiveView(pDocument));
  CPreferences& prefs = GetPreferences();
  sheet->Load(prefs);
  const int nLanguage = prefs.m_LanguagePrefs.m_nLanguage;
  const BOOL bBigFonts = prefs.m_LanguagePrefs.m_bUseBigFonts;
  BOOL bReloaded = FALSE;
  if (sheet->DoModal() == IDOK) {
    sheet->Store(prefs);
    if (pDocument->m_nProfilerId != -1 && !prefs.m_ProfilersPrefs.IsDisplayed(pDocument->m_nProfilerId))
      pDocument->m_nProfilerId = -1;
    prefs.m_LanguagePrefs.Save();
    const int nNew = prefs.m_LanguagePrefs.m_nLanguage;
    if (CMainFrame* main = GetMainFrame()) main->SendMessage(WM_COMMAND, ID_LANGUAGE_FRENCH + static_cast<UINT>(nNew));
    // The language shown: a choice with no translation stays in English.
    if (CApplication* app = GetApplication()) app->LoadLocaleDateTimeFormats(prefs.m_LanguagePrefs.m_nLanguage);
    if (nNew != nLanguage || prefs.m_LanguagePrefs.m_bUseBigFonts != bBigFonts) {
      if (++g_nLanguageChanges > 2) MessageBoxById(IDS_HELP_NEEDS_RESTART, MB_OK | MB_ICONINFORMATION, 0);
      SpyLogWrite(kReloadNote);
      bReloaded = TRUE;
      if (!ReloadDocumentForPreferences(pDocument, TRUE)) {
        CString text;
        text.Format(LoadStringById(IDS_LANGUAGE_RELOAD_FAILED).GetString(), GetPreferencesReloadPath().GetString());
        MessageBoxText(text, MB_OK | MB_ICONERROR, 0);
      }
    }
    if (CKXDocument* now = GetApplication() ? GetApplication()->GetActiveDocument() : nullptr)
      now->UpdateViewsAndBars(nullptr, HINT_ALL, nullptr);
  }
  CKXDocument* now = GetApplication() ? GetApplication()->GetActiveDocument() : pDocument;
  if (!bReloaded)
    Reactivate(frame, now);
  else
    ResetView(now);
}

void RunMetrologicalPreferences(CKXDocument* pDocument) {
  std::unique_ptr<IPreferencesSheet> sheet = MakeSheet(pDocument, PREFERENCES_METROLOGICAL);
  if (!sheet) return;
  CDeactivatedFrame frame(ActiveView(pDocument));
  CPreferences& prefs = GetPreferences();
  sheet->Load(prefs);
  for (;;) {
    if (sheet->DoModal() != IDOK) {
      Reactivate(frame, pDocument);
      return;
    }
    double dR = 0, dW = 0;
    sheet->GetIso12085Limits(dR, dW);
    if (dW <= dR) {
      // Nothing stored; the same sheet shows again with every value as the user left it, so that
      // only the limits need typing again.
      MessageBoxById(IDS_W_LIMIT_BELOW_R, MB_OK | MB_ICONEXCLAMATION, 0);
      continue;
    }
    const CNumbersPrefs numbers = prefs.m_NumbersPrefs;
    const BOOL bISOBased = prefs.m_3DParametersPrefs.m_bISOBased;
    sheet->Store(prefs);
    CKXDocument* now = pDocument;
    if (!SameNumbers(numbers, prefs.m_NumbersPrefs) || bISOBased != prefs.m_3DParametersPrefs.m_bISOBased) {
      SpyLogWrite(kReloadNote);
      if (!SameNumbers(numbers, prefs.m_NumbersPrefs)) ApplyUnitPreferencesToSources(*pDocument);
      if (!ReloadDocumentForPreferences(pDocument, FALSE)) MessageBoxById(AFX_IDP_FAILED_TO_OPEN_DOC, MB_OK | MB_ICONERROR, 0);
      if (CApplication* app = GetApplication()) now = app->GetActiveDocument();
    }
    ShellWriteProfileInt(u"Settings\\Stat", u"bGenerateStatASCIIFiles", sheet->GetGenerateStatFiles() ? 1 : 0);
    if (now) now->UpdateViewsAndBars(nullptr, HINT_ALL, nullptr);
    ResetView(now);
    return;
  }
}

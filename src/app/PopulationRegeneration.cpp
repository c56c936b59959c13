#include "PopulationRegeneration.h"

#include "Application.h"
#include "File.h"
#include "KXDocument.h"
#include "MessageBoxes.h"
#include "PreferenceCommands.h"
#include "ProxyBarGraph.h"
#include "ResultManager.h"
#include "SpyLog.h"
#include "StatisticsFiles.h"
#include "resource.h"

namespace {

constexpr const WCHAR* kPrefix = u"RegenerateStatPopulationResults : ";

BOOL Exists(const CString& strPath) {
  CFileStatus status;
  return CFile::GetStatus(strPath, status) && !(status.m_attribute & CFile::directory);
}

// The progress window's level of the run. A document that fails to load may close every level of
// the window; the next document then opens the run's level again.
class CRunProgress {
 public:
  CRunProgress() : m_pBar(GetCurrentBarGraph()) { Open(); }
  ~CRunProgress() {
    if (m_pBar && m_pBar->GetResetCount() == m_nResets && m_pBar->GetDepth() > 0) m_pBar->PopLevel();
  }
  CRunProgress(const CRunProgress&) = delete;
  CRunProgress& operator=(const CRunProgress&) = delete;

  // Names the document k of n; FALSE when the user pressed STOP.
  BOOL Next(const CString& strName, int k, int n) {
    if (!m_pBar) return TRUE;
    if (m_pBar->GetResetCount() != m_nResets || m_pBar->GetDepth() == 0) Open();
    m_pBar->SetText(strName);
    m_pBar->SetStage(k + 1, n);
    if (m_pBar->SetProgress(0, 1) != 0) return TRUE;
    m_nResets = m_pBar->GetResetCount();  // the window closed itself
    return FALSE;
  }

 private:
  void Open() {
    if (!m_pBar) return;
    m_pBar->PushLevel();
    m_nResets = m_pBar->GetResetCount();
  }
  IBarGraph* m_pBar;
  UINT m_nResets = 0;
};

}  // namespace

BOOL RegenerateStatPopulationResults(const CString& strDefinitionFile, BOOL bOnlyMissing, CKXDocument* pDocument,
                                     CKXView* pView) {
  CApplication* app = GetApplication();
  if (!app || !pDocument) return FALSE;
  // The population's documents may name it themselves: none of them asks again.
  CPopulationCheckPause pause;
  // A manager of its own: the reading renumbers the groups of the one it is given.
  CResultManager scratch(nullptr);
  TStatFileGroupList groups;
  CStringList skipped;
  CString error;
  if (!ReadStatisticsDocumentList(strDefinitionFile, scratch, groups, error, FALSE, &skipped)) {
    SpyLogWrite(CString(kPrefix) + u"error loading " + strDefinitionFile + (error.IsEmpty() ? u"" : u": " + error) + u"\n");
    if (!error.IsEmpty()) ShowMaskableMessageBox(error, MB_OK | MB_ICONERROR, TRUE);
    return FALSE;
  }
  CStringArray documents;
  for (const auto& g : groups)
    for (POSITION pos = g->m_Files.GetHeadPosition(); pos;) {
      const CString& path = g->m_Files.GetNext(pos);
      if (!bOnlyMissing || !Exists(GetDocumentResultsFileName(path))) documents.Add(path);
    }

  BOOL bResult = TRUE;
  if (!documents.IsEmpty()) {
    const CString copy = GetPreferencesReloadPath();
    TDocumentPlace place;
    if (!SetDocumentAside(pDocument, pView, copy, place)) {
      SpyLogWrite(CString(kPrefix) + u"error saving file " + copy + u"\n");
      return FALSE;
    }
    const int nGenerate = GetGenerateStatASCIIFiles();
    SetGenerateStatASCIIFiles(1);
    {
      CRunProgress progress;
      const int n = static_cast<int>(documents.GetSize());
      for (int k = 0; k < n; ++k) {
        const CString& path = documents[k];
        if (!progress.Next(path, k, n)) {
          SpyLogWrite(CString(kPrefix) + u"stopped by the user before " + path + u"\n");
          break;
        }
        // The population's documents are only read: whatever their opening changed is never saved.
        if (CKXDocument* current = app->GetActiveDocument()) {
          current->SetModifiedFlag(FALSE);
          current->m_nOpenMode = OPEN_PLAIN;
        }
        auto* opened = dynamic_cast<CKXDocument*>(app->OpenDocumentFile(path));
        if (!opened) {
          SpyLogWrite(CString(kPrefix) + u"error opening file " + path + u"\n");
          skipped.AddTail(path);
          continue;
        }
        const BOOL bWritten = opened->ExportStatisticsOnSave(TRUE);
        opened->SetModifiedFlag(FALSE);
        if (!bWritten) {
          SpyLogWrite(CString(kPrefix) + u"error generating results for file " + path + u"\n");
          bResult = FALSE;
          break;
        }
      }
    }
    // Put back whatever happens to the copy: the switch is the user's.
    SetGenerateStatASCIIFiles(nGenerate);
    if (!BringDocumentBack(copy, place, u"WARNING: Unable to delete temp file: ")) {
      SpyLogWrite(CString(kPrefix) + u"error opening file " + copy + u"\n");
      bResult = FALSE;
    }
  }
  if (!skipped.IsEmpty()) {
    CString names;
    for (POSITION pos = skipped.GetHeadPosition(); pos;) names += u"\n" + skipped.GetNext(pos);
    CString text;
    text.Format(LoadStringById(IDS_POPULATION_DOCUMENTS_SKIPPED).GetString(), names.GetString());
    ShowMaskableMessageBox(text, MB_OK | MB_ICONWARNING, TRUE);
  }
  return bResult;
}

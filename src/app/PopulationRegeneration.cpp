#include "PopulationRegeneration.h"

#include <algorithm>
#include <memory>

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

// The progress window as the run sees it: whatever it forwards, it notes a STOP, even one answered
// to a computation inside a document's opening (which resets the window and would otherwise pass
// unseen: the run would open its level again and go on).
class CStopWatch : public IBarGraph {
 public:
  explicit CStopWatch(IBarGraph* pReal) : m_pReal(pReal) {}
  void PushLevel() override { m_pReal->PushLevel(); }
  void PopLevel() override { m_pReal->PopLevel(); }
  void Reset() override { m_pReal->Reset(); }
  void SetStage(double a, double b) override { m_pReal->SetStage(a, b); }
  int SetProgress(double a, double b) override {
    const int go = m_pReal->SetProgress(a, b);
    if (go == 0) m_bStopped = TRUE;
    return go;
  }
  void SetText(const CString& strText) override { m_pReal->SetText(strText); }
  void SetTextFromResource(UINT nID) override { m_pReal->SetTextFromResource(nID); }
  BOOL IsSilent() const override { return m_pReal->IsSilent(); }
  void SetSilent(BOOL bSilent) override { m_pReal->SetSilent(bSilent); }
  int GetDepth() const override { return m_pReal->GetDepth(); }
  UINT GetResetCount() const override { return m_pReal->GetResetCount(); }
  UINT GetStopCount() const override { return m_pReal->GetStopCount(); }
  BOOL IsStopped() const { return m_bStopped; }

 private:
  IBarGraph* m_pReal;
  BOOL m_bStopped = FALSE;
};

// The watch installed as the current progress window for the run, the window put back after it.
class CWatchedProgress {
 public:
  CWatchedProgress() : m_pReal(GetCurrentBarGraph()) {
    if (!m_pReal) return;
    m_pWatch = std::make_unique<CStopWatch>(m_pReal);
    SetCurrentBarGraph(m_pWatch.get());
  }
  ~CWatchedProgress() {
    if (m_pWatch && GetCurrentBarGraph() == m_pWatch.get()) SetCurrentBarGraph(m_pReal);
  }
  CWatchedProgress(const CWatchedProgress&) = delete;
  CWatchedProgress& operator=(const CWatchedProgress&) = delete;
  BOOL IsStopped() const { return m_pWatch && m_pWatch->IsStopped(); }

 private:
  IBarGraph* m_pReal;
  std::unique_ptr<CStopWatch> m_pWatch;
};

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
  BOOL Next(const CString& strPath, int k, int n) {
    if (!m_pBar) return TRUE;
    if (m_pBar->GetResetCount() != m_nResets || m_pBar->GetDepth() == 0) Open();
    // The name alone: the label is narrow, and a path would show only its start.
    m_pBar->SetText(FileNameOf(strPath));
    m_pBar->SetStage(k + 1, n);
    if (m_pBar->SetProgress(0, 1) != 0) return TRUE;
    m_nResets = m_pBar->GetResetCount();  // the window closed itself
    return FALSE;
  }

 private:
  static CString FileNameOf(const CString& strPath) {
    const int slash = std::max(strPath.ReverseFind(u'/'), strPath.ReverseFind(u'\\'));
    return slash >= 0 && slash + 1 < strPath.GetLength() ? strPath.Mid(slash + 1) : strPath;
  }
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
      CWatchedProgress watch;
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
        if (watch.IsStopped()) {
          // Its computations were cut short: its results would be wrong, so none are written.
          if (opened) opened->SetModifiedFlag(FALSE);
          SpyLogWrite(CString(kPrefix) + u"stopped by the user while opening " + path + u"\n");
          break;
        }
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

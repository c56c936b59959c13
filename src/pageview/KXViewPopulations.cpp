// The statistics population of the document: its groups of analysis documents defined or edited, and
// their results brought in (or generated again when some document has none yet).
#include "CmdUI.h"
#include "FileDialogs.h"
#include "KXDocument.h"
#include "KXView.h"
#include "MessageBoxes.h"
#include "PageViewHost.h"
#include "Reserve.h"
#include "ResultHolder.h"
#include "ResultManager.h"
#include "StatisticsFiles.h"
#include "StatsFileGroupListDialog.h"
#include "resource.h"

namespace {
void RemoveStatisticsResults(CResultManager& results) {
  TResultList& holders = results.GetHolders();
  for (POSITION pos = holders.GetHeadPosition(); pos;) {
    const POSITION at = pos;
    CResultHolder* h = holders.GetNext(pos);
    if (h->m_nKind >= RESULT_KIND_STAT_GROUP && h->m_nKind <= RESULT_KIND_SUMMARY_STATISTIC) {
      holders.RemoveAt(at);
      delete h;
    }
  }
}

void ConvertPopulationReferences(CKXDocument& doc, BOOL bToIndex) {
  for (POSITION pos = doc.m_Reserves.GetHeadPosition(); pos;) doc.m_Reserves.GetNext(pos)->ConvertPopulationReference(bToIndex);
}
}  // namespace

void CKXView::OnDefinePopulationsSource() {
  CKXDocument* doc = GetDocument();
  if (!doc || !doc->m_pResultManager) return;
  CResultManager& results = *doc->m_pResultManager;
  auto* groups = new TStatFileGroupList;
  const CString before = doc->GetStatPopulationFile();
  if (!before.IsEmpty()) {
    CString error;
    results.ImportResultsForStatFromDocListFile(before, *groups, error, FALSE);
  }
  // The dialog takes the groups and deletes them.
  CStatsFileGroupListDialog dlg(doc, groups, this);
  if (dlg.DoModal() != IDOK) return;
  const CString population = doc->GetStatPopulationFile();
  CString message;
  message.Format(LoadStringById(IDS_POPULATION_SAVED).GetString(), population.GetString());
  RemoveStatisticsResults(results);
  if (IsAllStatDocumentHaveExportedResults(population, results)) {
    doc->ShowTimedInformation(CString(), message, 3000);
    results.ImportResultsForStatFromDocuments(population);
  }
  RefreshPopulationResults(population, message);
}

void CKXView::RefreshPopulationResults(const CString& strPopulation, const CString& strMessage) {
  CKXDocument* doc = GetDocument();
  if (!doc || !doc->m_pResultManager) return;
  if (IsAllStatDocumentHaveExportedResults(strPopulation, *doc->m_pResultManager)) {
    // Statistics frames recompute from the new population.
    doc->RebindReserveStudiables();
    return;
  }
  // Asked: the documents without results file are opened in turn; those that have one keep it. A box
  // not shown (automation) goes on.
  if (ShowMaskableMessageBoxById(IDS_GENERATING_STATISTICS, MB_OKCANCEL | MB_ICONQUESTION, TRUE) == IDCANCEL) return;
  if (!strMessage.IsEmpty()) doc->ShowTimedInformation(CString(), strMessage, 3000);
  if (IPageViewHost* host = GetPageViewHost()) host->RegenerateStatPopulationResults(strPopulation, TRUE);
}

void CKXView::OnApplyAnalysisToPopulation() {
  CKXDocument* doc = GetDocument();
  if (!doc || !doc->m_pResultManager) return;
  CResultManager& results = *doc->m_pResultManager;
  const CString filter = LoadStringById(IDS_POPULATION_FILE_FILTER) + u"|";
  CCustomFileDialog dlg(filter, OFN_ENABLESIZING | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY, TRUE,
                        u"sts", GetLastOpenedStatPopulationFile(), this, FALSE, FALSE, 0);
  if (dlg.DoModal() != IDOK) return;
  const CString path = dlg.GetPathName();
  if (path != doc->GetStatPopulationFile()) {
    doc->SetStatPopulationFile(path);
    doc->SetModifiedFlag(TRUE);
    SetLastOpenedStatPopulationFile(path);
  }
  // Frames on one population keep it by its place in the list across the change of source.
  ConvertPopulationReferences(*doc, TRUE);
  RemoveStatisticsResults(results);
  results.ImportResultsForStatFromDocuments(path);
  ConvertPopulationReferences(*doc, FALSE);
  RefreshPopulationResults(path, CString());
}

void CKXView::OnUpdatePopulationsSource(CCmdUI* pCmdUI) {
  const CKXDocument* doc = GetDocument();
  pCmdUI->Enable(doc && !doc->m_bMasterPageMode);
}

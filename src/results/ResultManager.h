// The results of a document: an ordered list of holders that the document's frames publish into and
// that tracking frames, tables, statistics, exports and automation read. The order carries meaning:
// updated values move to the tail, and an imported statistics population is a run of blocks (a
// group, its sites, then per parameter its site values and summary statistics; "Global stats" last).
// Never stored in the document file: a loaded document rebuilds it.
#pragma once

#include <memory>
#include <vector>

#include "Array.h"
#include "CString.h"
#include "Object.h"
#include "ResultHolder.h"

class IResultOwner;
struct TStatFileGroup;
using TStatFileGroupList = std::vector<std::unique_ptr<TStatFileGroup>>;

// The name of the population-wide block of an imported population.
inline constexpr WCHAR STAT_GLOBAL_GROUP_NAME[] = u"Global stats";

class CResultManager : public CObject {
  DECLARE_DYNAMIC(CResultManager)

 public:
  explicit CResultManager(IResultOwner* pOwner);
  // Clears the population first, then deletes every holder.
  ~CResultManager() override;
  CResultManager(const CResultManager&) = delete;
  CResultManager& operator=(const CResultManager&) = delete;

  // Never archived.
  void Serialize(CArchive&) override {}

  // ---- a frame's update cycle ----
  // Every value result of the frame becomes stale (its owner id negated).
  void MarkResultsStale(int nFrameId);
  // Records or refreshes one value; an empty identifier is the label. The holder moves to the tail.
  void AddResult(int nFrameId, const CString& strLabel, const CString& strUnit, double dValue,
                 const CString& strIdentifier);
  // Ends the cycle: stale values still tracked are kept (kind 3), the others deleted; tracking
  // frames of what changed are told.
  void PurgeStaleResults(int nFrameId);
  // Removes and deletes the frame's holders (value results only unless bAll), telling their
  // tracking frames first.
  void RemoveResultsOfOwner(int nFrameId, BOOL bAll = TRUE);
  // Records a frame's title "[id] menu text" once; the same title again is reused in place.
  void RegisterTitle(int nFrameId, const CString& strTitle);

  // ---- external values and texts (automation) ----
  // nTarget -1: a parameter of the document; else of that frame, pending until the frame exists.
  void SetExternalParameter(const CString& strName, const CString& strUnit, double dValue, int nTarget);
  void AddExternalTextBlock(const CString& strText, int nTarget);
  // Pending parameters and texts go to their frames, which then publish and are computed again.
  void ResolvePendingResults();
  // The same without computing any frame again: the ids of the frames that something reached, once
  // each, for a caller that computes those frames itself.
  std::vector<int> DeliverPendingResults();
  // Removes the external parameters and the pending texts.
  void RemoveExternalResults();
  // Clears the statistics population (kept while the master page is edited).
  void RemoveKinds9To12();

  // ---- lookups ----
  CResultHolder* FindHolderContaining(int nFrameId) const;
  // "Name ( unit)" also finds the bare "Name".
  CResultHolder* FindResultByName(int nOwnerId, const CString& strName) const;
  double GetExternalParameterValue(const CString& strName) const;
  int CountValueResults() const;
  int CountKind4Results() const;
  // The next external parameter of the document after pos (from the head when pos is null).
  CResultHolder* NextKind4Result(POSITION& pos) const;
  // The first statistics group, or the tail position when there is none.
  POSITION FindFirstStatisticsPosition() const;
  BOOL IsStatisticsLoaded() const { return m_nStatisticsLoaded != 0; }

  // ---- statistics population lookups ----
  POSITION GetStatisticsHolderAt(int n) const;
  void GetStatisticsGroupNames(CStringArray& names) const;
  int FindStatisticsGroupIndex(const CString& strName) const;
  int GetStatisticsGroupIndexByUid(int nUid) const;
  POSITION FindStatisticsGroupByUid(int nUid) const;
  POSITION FindStatisticsGroupByName(const CString& strName) const;
  int GetGroupSiteCountByUid(int nUid) const;
  int GetGroupSiteCountByName(const CString& strName) const;
  int GetStatisticsGroupUidByName(const CString& strName) const;
  CString GetStatisticsGroupNameByUid(int nUid) const;
  void GetStatisticsNames(CStringArray& names) const;
  BOOL IsStatisticsParameter(const CString& strIdentifier) const;
  int GetStatisticCount() const;
  void GetSummaryStatisticNames(CStringArray& names) const;
  BOOL GetParameterStatistic(const CString& strGroup, BOOL bGlobal, const CString& strIdentifier,
                             const CString& strStatistic, double& dValue, CString& strUnit) const;
  void GetParameterSiteValues(const CString& strGroup, BOOL bGlobal, const CString& strIdentifier,
                              CArray<double, double>& values, CString& strUnit) const;

  // ---- statistics files ----
  // Reads a definition file into groups (with bResultsFiles, the documents' results files); files
  // that do not exist are left out. FALSE with strError set on failure.
  BOOL ImportResultsForStatFromDocListFile(const CString& strDefinitionFile, TStatFileGroupList& groups,
                                           CString& strError, BOOL bResultsFiles);
  // The document's results file (its value results, with the site its folder names).
  BOOL WriteResultsForStatistics(const CString& strResultsFile);
  // Replaces the population by the one the definition file lists, and writes its values file.
  void ImportResultsForStatFromDocuments(const CString& strDefinitionFile);
  // Appends the site values (with site names) and the seven summary statistics of one parameter.
  void ComputeParameterStatistics(const CString& strLabel, const CString& strIdentifier, const CString& strUnit,
                                  const std::vector<double>& values, const CStringArray* pSiteNames);

  // ---- export ----
  // The columns of an export: studiable names and comments when asked, then copies of the value
  // results. Always TRUE.
  BOOL BuildExportColumns(BOOL bStudiableColumns, const CString& strSeparator, TResultList& columns) const;

  IResultOwner* GetOwner() const { return m_pOwner; }
  TResultList& GetHolders() { return m_Holders; }
  const TResultList& GetHolders() const { return m_Holders; }
  void NotifyTrackingFrames(const CResultHolder& holder) const;

  CString m_strExportFileName = CString(u"Quorlands.csv");
  int m_nStatisticsLoaded = 0;
  int m_nGroupCount = 0;
  int m_nTotalSiteCount = 0;
  int m_nParameterCount = 0;
  int m_nNextGroupUid = 0;

 private:
  // Unlinks and deletes the holders the predicate picks, telling their tracking frames first.
  template <class Pred>
  void RemoveHolders(Pred pick);
  POSITION FindGlobalGroup() const;

  IResultOwner* m_pOwner;
  TResultList m_Holders;  // owned
};

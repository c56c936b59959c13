// Statistics populations: the definition files (".sts") that list the documents of each group, the
// per-document results files ("_results.txt") and the values table of a population ("_values.txt"),
// with the settings of section "Settings\Stat".
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "Array.h"
#include "CString.h"
#include "List.h"
#include "WinTypes.h"

class CResultManager;

// One group of a population.
struct TStatFileGroup {
  CString m_strName;
  int m_nUid = 0;
  CStringList m_Files;  // document files, or their results files when read for an import
  std::vector<std::vector<double>> m_Values;  // per parameter, one value per file (-8888: none)
  CStringArray m_SiteNames;  // one per file
};
using TStatFileGroupList = std::vector<std::unique_ptr<TStatFileGroup>>;

// Bounds of a population, far above any real one: past them the import is refused with a message.
// Documents across all groups, groups, parameters (distinct identifiers), values (parameters times
// documents, one result kept for each), statistics (seven results per parameter for each group and
// for the whole population), the bytes of a definition file and of one results file, the bytes of all
// its results files read together (20,000 links to one file of 16 MiB would read 320 GB), and the
// bytes of its values table (a million values of 1e308 print 317 MB).
constexpr int kMaxPopulationDocuments = 20000;
constexpr int kMaxPopulationGroups = kMaxPopulationDocuments;
constexpr int kMaxPopulationParameters = 5000;
constexpr long long kMaxPopulationValues = 1000000;
constexpr size_t kMaxDefinitionFileBytes = 64u << 20;
constexpr size_t kMaxResultsFileBytes = 16u << 20;
constexpr unsigned long long kMaxPopulationResultsBytes = 128ull << 20;
constexpr unsigned long long kMaxValuesFileBytes = 32ull << 20;

// Writes the groups, numbered from 1 in list order, with the manager's next group uid.
BOOL WriteStatisticsDefinitionFile(const CString& strFileName, const TStatFileGroupList& groups,
                                   const CResultManager& manager);
// Reads as CResultManager::ImportResultsForStatFromDocListFile; a failure is shown to the user.
BOOL ReadStatisticsDefinitionFile(const CString& strFileName, CResultManager& manager, TStatFileGroupList& groups,
                                  BOOL bResultsFiles);
// CResultManager::ImportResultsForStatFromDocListFile, with the listed files left out (as written in the
// definition file) added to pMissing when given.
BOOL ReadStatisticsDocumentList(const CString& strDefinitionFile, CResultManager& manager, TStatFileGroupList& groups,
                                CString& strError, BOOL bResultsFiles, CStringList* pMissing);
// The document's path with its extension replaced by "_results.txt".
CString GetDocumentResultsFileName(const CString& strDocumentPath);
// The definition file's path with its extension replaced by "_values.txt".
CString GetPopulationValuesFileName(const CString& strDefinitionFile);
// TRUE when every listed document that exists has its results file.
BOOL IsAllStatDocumentHaveExportedResults(const CString& strDefinitionFile, CResultManager& manager);

// While one lives, documents that open do not check their own population: those opened by a
// regeneration, and the user's document coming back from its temporary copy, would otherwise ask again.
class CPopulationCheckPause {
 public:
  CPopulationCheckPause();
  ~CPopulationCheckPause();
  CPopulationCheckPause(const CPopulationCheckPause&) = delete;
  CPopulationCheckPause& operator=(const CPopulationCheckPause&) = delete;
};
BOOL IsPopulationCheckPaused();

int GetGenerateStatASCIIFiles();
void SetGenerateStatASCIIFiles(int nValue);
CString GetLastOpenedStatPopulationFile();
void SetLastOpenedStatPopulationFile(const CString& strValue);
CString GetLastSavedStatPopulationDir();
void SetLastSavedStatPopulationDir(const CString& strValue);
CString GetLastDocForStatSelected();
void SetLastDocForStatSelected(const CString& strValue);

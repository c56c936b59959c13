// A wafer-profiler sequence: slots (wafers), each with its measured sites. A lone site file makes a
// sequence of one slot holding one site.
#pragma once

#include <map>
#include <vector>

#include "CString.h"
#include "ScanData.h"
#include "WinTypes.h"

class IBarGraph;

namespace Z42 {

class Sequence {
 public:
  struct SlotData {
    CString m_strPath;  // the slot's folder, with a trailing separator; empty for a lone site
    std::map<int, ScanData> m_scans;
  };

  // One slot, the scan under site number 0 of it.
  void SetSingleScan(const ScanData& scan);
  // Scans of all slots.
  int CountSites() const;
  // The distinct recipe ids of all scans, in the order they first appear.
  void GetRecipeIds(std::vector<CString>& ids) const;
  // Copies of the scans of one recipe (exact case); with bStatistics, the recipe's statistics document
  // last when it exists. TRUE.
  BOOL GetScansOfRecipe(const CString& strRecipe, std::vector<ScanData>& scans, BOOL bStatistics) const;
  // Two levels above the first scan's document, with a trailing separator: where the slot folders lie.
  CString GetSequenceFolder() const;
  // Deletes the header file that was read, every scan's files and each slot's folder once emptied;
  // nothing named by a text of the files. TRUE when every deletion succeeded.
  BOOL DeleteFiles() const;

  CString m_strVersion;
  CString m_strFilePath;  // as the header writes it: informative only
  CString m_strXmlPath;   // the header file this sequence was read from
  CString m_strLastModified;
  CString m_strFileType;
  CString m_strRecipeId;
  std::map<int, CString> m_sites;  // site number -> its recipe id
  std::vector<CString> m_slotNumbers;
  std::vector<SlotData> m_slots;
};

// The index file that reopens a sequence: "Sequence", a "Slot" per slot (SlotNum from 0) holding a
// "Site" per scan (SiteNum, QrlPath, RecipeID), saved as UTF-8. FALSE when it cannot be saved.
BOOL WriteSequenceIndexFile(const Sequence& sequence, const CString& strPath);
// Rebuilds a sequence from an index file; FALSE when it does not read or breaks the limits.
BOOL ReadSequenceIndexFile(Sequence& sequence, const CString& strPath);

// Slot and site numbers are 0..kMaxNumber; a sequence holds at most kMaxEntries slots, and as many
// sites per slot.
constexpr int kMaxNumber = 9999;
constexpr int kMaxEntries = 1000;

// Reads a sequence header into a fresh sequence: FALSE when it is not XML or a number or a count is
// out of bounds. Unknown elements are logged and skipped.
BOOL ParseSequenceFile(Sequence& sequence, const CString& strPath);
// Reads "slot<n>/step<site>.xml" below strFolder for every slot and site of the header. A site that does
// not read is logged and kept as read so far. FALSE when a slot's folder is missing.
BOOL LoadSequenceScans(Sequence& sequence, const CString& strFolder);

// The document of a lone site; FALSE without exactly one slot holding a scan, or when it fails.
BOOL BuildSingleSiteDocument(Sequence& sequence, BOOL bDeleteFirst, CString& strIndexPath);
// Every site's document under the progress window, then per recipe its statistics definition file and,
// when the profiler's summary template exists, its statistical-summary document. FALSE on a failed
// document, a failed definition file (a recipe id that is not one file name among them) or a cancel.
BOOL BuildSequenceStatistics(Sequence& sequence, BOOL bDeleteFirst, IBarGraph* pProgress, CString& strIndexPath);
// The text of a recipe's statistics definition file: one group per slot listing that slot's scans.
CString FormatStatisticsDefinition(const Sequence& sequence, const CString& strRecipe);

}  // namespace Z42

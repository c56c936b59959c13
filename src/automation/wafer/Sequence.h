// A wafer-profiler sequence: slots (wafers), each with its measured sites. A lone site file makes a
// sequence of one slot holding one site.
#pragma once

#include <map>
#include <vector>

#include "CString.h"
#include "ScanData.h"
#include "WinTypes.h"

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
  // Deletes the sequence file when named, every scan's files and each slot's own path when named;
  // TRUE when every deletion succeeded.
  BOOL DeleteFiles() const;

  CString m_strVersion;
  CString m_strFilePath;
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

}  // namespace Z42

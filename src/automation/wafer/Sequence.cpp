/*
 * Answers questions about a loaded sequence, deletes its source files and writes the index file
 * that reopens it. The scans live in one map per slot, keyed by site number, so each walk goes
 * slot by slot and, within a slot, by rising site number. Paths of analysis documents come from
 * the scan records, which hold them only after the documents have been built or an index file has
 * been read. The sequence folder is derived from the first of these paths, and the statistics
 * documents are looked up in it.
 */
#include "Sequence.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "FileSystem.h"
#include "XmlDocument.h"

namespace Z42 {

void Sequence::SetSingleScan(const ScanData& scan) {
  // Slots already present are kept; only site 0 of the first one is replaced.
  if (m_slots.empty()) m_slots.resize(1);
  m_slots[0].m_scans[0] = scan;
}

int Sequence::CountSites() const {
  int n = 0;
  for (const SlotData& slot : m_slots) n += static_cast<int>(slot.m_scans.size());
  return n;
}

void Sequence::GetRecipeIds(std::vector<CString>& ids) const {
  ids.clear();
  // A linear search keeps the order of first appearance, which a sorted set would lose.
  for (const SlotData& slot : m_slots)
    for (const auto& [site, scan] : slot.m_scans)
      if (std::find(ids.begin(), ids.end(), scan.m_strRecipeId) == ids.end()) ids.push_back(scan.m_strRecipeId);
}

BOOL Sequence::GetScansOfRecipe(const CString& strRecipe, std::vector<ScanData>& scans, BOOL bStatistics) const {
  scans.clear();
  for (const SlotData& slot : m_slots)
    for (const auto& [site, scan] : slot.m_scans)
      if (scan.m_strRecipeId == strRecipe) scans.push_back(scan);
  if (bStatistics) {
    const CString folder = GetSequenceFolder();
    const CString stat = folder + strRecipe + u"Stat.qrl";
    struct stat st;
    // The folder is empty while no document path is known; the test then keeps stat from looking
    // in the working directory.
    if (!folder.IsEmpty() && ::stat(QPathToNative(stat).c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      ScanData entry;
      entry.m_strFilePath = entry.m_strDocumentPath = stat;
      entry.m_strRecipeId = strRecipe;
      scans.push_back(entry);
    }
  }
  return TRUE;
}

CString Sequence::GetSequenceFolder() const {
  if (m_slots.empty() || m_slots[0].m_scans.empty()) return CString();
  CString path = m_slots[0].m_scans.begin()->second.m_strDocumentPath;
  // The first cut removes the file name, the second the slot folder: "/d/run/slot0/a.qrl" gives
  // "/d/run/". A path with fewer than two slashes gives an empty text.
  for (int up = 0; up < 2; ++up) {
    const int cut = path.ReverseFind(u'/');
    if (cut < 0) return CString();
    path = path.Left(cut);
  }
  return path + u"/";
}

BOOL Sequence::DeleteFiles() const {
  // A failure is remembered but does not stop the loop, so the remaining files are still tried.
  BOOL ok = TRUE;
  if (!m_strXmlPath.IsEmpty() && ::unlink(QPathToNative(m_strXmlPath).c_str()) != 0) ok = FALSE;
  for (const SlotData& slot : m_slots) {
    for (const auto& [site, scan] : slot.m_scans)
      if (!scan.DeleteFiles()) ok = FALSE;
    if (!slot.m_strPath.IsEmpty() && ::rmdir(QPathToNative(slot.m_strPath).c_str()) != 0) ok = FALSE;
  }
  return ok;
}

BOOL WriteSequenceIndexFile(const Sequence& sequence, const CString& strPath) {
  CXmlDocument doc;
  doc.CreateNew();
  doc.AppendProcessingInstruction(u"xml", u"version=\"1.0\" encoding=\"utf-8\" ");
  CXmlNode root = doc.CreateDocumentElement(u"Sequence");
  for (size_t i = 0; i < sequence.m_slots.size(); ++i) {
    CXmlNode slot = root.AppendElement(u"Slot");
    CString number;
    // SlotNum is the position in the vector, not the number from the sequence header.
    number.Format(u"%d", static_cast<int>(i));
    slot.SetAttribute(u"SlotNum", number);
    for (const auto& [site, scan] : sequence.m_slots[i].m_scans) {
      CXmlNode node = slot.AppendElement(u"Site");
      number.Format(u"%d", site);
      node.SetAttribute(u"SiteNum", number);
      node.SetAttribute(u"QrlPath", scan.m_strDocumentPath);
      node.SetAttribute(u"RecipeID", scan.m_strRecipeId);
    }
  }
  return doc.Save(strPath);
}

}  // namespace Z42

// Reading a sequence header and its site files, the index file read back, and the documents built
// from a sequence: each site's, then a statistical summary per recipe.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "DateTime.h"
#include "OutputFiles.h"
#include "FileSystem.h"
#include "KXDocument.h"
#include "LogFileActions.h"
#include "ProxyBarGraph.h"
#include "resource.h"
#include "Sequence.h"
#include "ProfileAccess.h"
#include "ShellState.h"
#include "SplitPath.h"
#include "SpyLog.h"
#include "XmlDocument.h"
#include "XmlScanFiles.h"

namespace Z42 {

namespace {

void LogUnknownSequenceTag(const CXmlNode& node) {
  SpyLogPrintf(u"INFOS: unknown xml tag \"%s\"", node.GetName().GetString());
}

// A slot or site number: the whole text an integer within the bounds.
bool ReadSequenceNumber(const CString& text, int& value) {
  // Trim works in place, so a copy keeps the caller's text unchanged.
  CString trimmed = text;
  const std::string s = trimmed.Trim().ToUtf8();
  // Six characters at most keep strtol far from overflow, whatever the width of long.
  if (s.empty() || s.size() > 6) return false;
  char* end = nullptr;
  const long v = std::strtol(s.c_str(), &end, 10);
  // The end test refuses trailing text such as "12a"; value is left alone on each refusal.
  if (end != s.c_str() + s.size() || v < 0 || v > kMaxNumber) return false;
  value = static_cast<int>(v);
  return true;
}

template <class Handle>
void ForEachElement(const CXmlNode& node, Handle handle) {
  // Text and comment nodes are passed over, so the handlers see elements only.
  for (CXmlNode child = node.GetFirstChild(); child; child = child.GetNextSibling())
    if (child.IsElement()) handle(child);
}

// The first child's value, as the header's texts are read.
CString TextOf(const CXmlNode& node) {
  // An element without content gives an empty text instead of an error.
  const CXmlNode first = node.GetFirstChild();
  return first ? first.GetValue() : CString();
}

// A bad number or an entry beyond the limit is skipped and turns the result to false, but the
// reading goes on, so the other entries still reach the sequence.
bool ReadSequenceProperties(const CXmlNode& node, Sequence& sequence) {
  bool ok = true;
  ForEachElement(node, [&](const CXmlNode& child) {
    if (child.IsNamed(u"RecipeId")) {
      sequence.m_strRecipeId = TextOf(child);
    } else if (child.IsNamed(u"Sites")) {
      ForEachElement(child, [&](const CXmlNode& site) {
        if (!site.IsNamed(u"Site")) return LogUnknownSequenceTag(site);
        int number = 0;
        // The limit counts distinct sites: a number already in the map passes even when the map is
        // full, and its later recipe id replaces the earlier one.
        if (!ReadSequenceNumber(site.GetAttribute(u"SiteNum"), number) ||
            (!sequence.m_sites.count(number) && sequence.m_sites.size() >= static_cast<size_t>(kMaxEntries)))
          ok = false;
        else
          sequence.m_sites[number] = site.GetAttribute(u"ScanRecipeId");
      });
    } else if (child.IsNamed(u"Slots")) {
      ForEachElement(child, [&](const CXmlNode& slot) {
        if (!slot.IsNamed(u"Slot")) return LogUnknownSequenceTag(slot);
        int number = 0;
        if (!ReadSequenceNumber(slot.GetAttribute(u"SlotNum"), number) ||
            sequence.m_slotNumbers.size() >= static_cast<size_t>(kMaxEntries)) {
          ok = false;
          return;
        }
        // The number is written afresh because LoadSequenceScans builds the folder name from this
        // text: "007" in the header becomes "7" and leads to "slot7".
        CString text;
        text.Format(u"%d", number);
        sequence.m_slotNumbers.push_back(text);
      });
    } else {
      LogUnknownSequenceTag(child);
    }
  });
  return ok;
}

// One file-name component: a recipe id goes into the names of the statistics files.
bool IsFileNameComponent(const CString& s) {
  // The two dot names are folders, not files, and separators would lead the statistics files out
  // of the data folder.
  if (s.IsEmpty() || s == u"." || s == u"..") return false;
  for (int i = 0; i < s.GetLength(); ++i)
    if (s[i] < 0x20 || s[i] == 0x7f || s[i] == u'/' || s[i] == u'\\' || s[i] == u'"') return false;
  return true;
}

CString FolderName(const CString& folder) {
  // Trailing separators go first, otherwise the part after the last slash would be empty:
  // "/d/slot3/" gives "slot3". Without any slash ReverseFind gives -1 and Mid(0) returns the whole
  // name.
  CString f = folder;
  while (!f.IsEmpty() && f[f.GetLength() - 1] == u'/') f.Truncate(f.GetLength() - 1);
  return f.Mid(f.ReverseFind(u'/') + 1);
}

// The file is written as the plain UTF-8 bytes of the text, with no byte order mark added here.
bool WriteDefinitionFile(const CString& path, const CString& text) {
  const std::string bytes = text.ToUtf8();
  return QWriteOutputFile(QPathToNative(path), bytes.data(), bytes.size()) == 0;
}

// Unlike a bare existence test, this refuses a folder that bears the name.
bool IsRegularFile(const CString& path) {
  struct stat st;
  return ::stat(QPathToNative(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Closes the level this building opened on every way out, unless a cancel already reset the window.
class ProgressLevel {
 public:
  explicit ProgressLevel(IBarGraph* p) : m_p(p) {
    if (m_p) {
      // The counters are read after the push, so m_nDepth includes the level opened here.
      m_p->PushLevel();
      m_nResets = m_p->GetResetCount();
      m_nDepth = m_p->GetDepth();
    }
  }
  ~ProgressLevel() {
    // A pop is due only if the window still stands as the constructor left it. After a reset or at
    // another depth, PopLevel would close a level that belongs to someone else.
    if (m_p && m_p->GetResetCount() == m_nResets && m_p->GetDepth() == m_nDepth) m_p->PopLevel();
  }
  // A copy would pop the same level a second time.
  ProgressLevel(const ProgressLevel&) = delete;
  ProgressLevel& operator=(const ProgressLevel&) = delete;

 private:
  IBarGraph* m_p;
  UINT m_nResets = 0;
  int m_nDepth = 0;
};

}  // namespace

// Fields are filled as their elements are met, and nothing is cleared first, which is why the
// caller passes a fresh sequence. After FALSE it may hold what was read up to then.
BOOL ParseSequenceFile(Sequence& sequence, const CString& strPath) {
  CXmlDocument doc;
  bool ok = true;
  try {
    if (!OpenXmlScanFile(doc, strPath)) return FALSE;
    sequence.m_strXmlPath = strPath;
    ForEachElement(doc.GetDocumentElement(), [&](const CXmlNode& child) {
      if (child.IsNamed(u"Version"))
        sequence.m_strVersion = TextOf(child);
      else if (child.IsNamed(u"FilePath"))
        sequence.m_strFilePath = TextOf(child);
      else if (child.IsNamed(u"LastModified"))
        sequence.m_strLastModified = TextOf(child);
      else if (child.IsNamed(u"FileType"))
        sequence.m_strFileType = TextOf(child);
      else if (child.IsNamed(u"SequenceProperties"))
        ok = ReadSequenceProperties(child, sequence) && ok;
      else
        LogUnknownSequenceTag(child);
    });
  } catch (const CXmlException&) {
    return FALSE;
  }
  if (!ok) SpyLogPrintf(u"ERROR: the sequence file \"%s\" holds a number out of bounds", strPath.GetString());
  return ok ? TRUE : FALSE;
}

// Needs the site and slot numbers that ParseSequenceFile has stored. Each slot gets the same set
// of sites, since the header lists them once for the whole sequence.
BOOL LoadSequenceScans(Sequence& sequence, const CString& strFolder) {
  CString folder = strFolder;
  if (folder.IsEmpty()) return FALSE;
  if (folder[folder.GetLength() - 1] != u'/') folder += u"/";
  // Starts from empty slots, so a second call does not mix with scans of the first; index i in
  // m_slots matches index i in m_slotNumbers.
  sequence.m_slots.assign(sequence.m_slotNumbers.size(), Sequence::SlotData());
  for (size_t i = 0; i < sequence.m_slotNumbers.size(); ++i) {
    Sequence::SlotData& slot = sequence.m_slots[i];
    slot.m_strPath = folder + u"slot" + sequence.m_slotNumbers[i] + u"/";
    struct stat st;
    if (::stat(QPathToNative(slot.m_strPath).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      SpyLogPrintf(u"ERROR: the slot folder \"%s\" is missing", slot.m_strPath.GetString());
      return FALSE;
    }
    for (const auto& [site, recipe] : sequence.m_sites) {
      CString path;
      // With folder "/d/", slot 2 and site 5 this reads "/d/slot2/step5.xml".
      path.Format(u"%sstep%d.xml", slot.m_strPath.GetString(), site);
      ScanData scan;
      if (!ParseSiteFile(scan, path))
        SpyLogPrintf(u"ERROR: unable to parse correctly site file \"%s\"", path.GetString());
      // The record is stored under its site number even after a failed read, so CountSites still
      // counts the site.
      slot.m_scans[site] = scan;
    }
  }
  return TRUE;
}

// The result carries only slots, site numbers, recipe ids and document paths. Slots are taken in
// document order; their SlotNum is not read.
BOOL ReadSequenceIndexFile(Sequence& sequence, const CString& strPath) {
  CXmlDocument doc;
  try {
    if (!OpenXmlScanFile(doc, strPath)) return FALSE;
    const CXmlNode root = doc.GetDocumentElement();
    const std::vector<CXmlNode> slotNodes = root.IsNamed(u"Sequence") ? root.SelectNodes(u"Slot") : std::vector<CXmlNode>();
    // Tested before the sequence is reset, so a file with another root, no slot or too many slots
    // leaves the caller's sequence as it was.
    if (slotNodes.empty() || slotNodes.size() > static_cast<size_t>(kMaxEntries)) return FALSE;
    sequence = Sequence();
    sequence.m_slots.resize(slotNodes.size());
    for (size_t i = 0; i < slotNodes.size(); ++i) {
      Sequence::SlotData& slot = sequence.m_slots[i];
      for (const CXmlNode& site : slotNodes[i].SelectNodes(u"Site")) {
        int number = 0;
        // From here on a refusal leaves the sequence partly filled.
        if (!ReadSequenceNumber(site.GetAttribute(u"SiteNum"), number) ||
            slot.m_scans.size() >= static_cast<size_t>(kMaxEntries))
          return FALSE;
        ScanData scan;
        scan.m_strRecipeId = site.GetAttribute(u"RecipeID");
        scan.m_strDocumentPath = scan.m_strFilePath = site.GetAttribute(u"QrlPath");
        slot.m_scans[number] = scan;
      }
    }
  } catch (const CXmlException&) {
    return FALSE;
  }
  return TRUE;
}

// The time is taken once, so that the index path and the document path carry the same stamp.
// strIndexPath is only named here; the file itself is written elsewhere.
BOOL BuildSingleSiteDocument(Sequence& sequence, BOOL bDeleteFirst, CString& strIndexPath) {
  // The checks also make the begin() below valid, since an empty map has no first element.
  if (sequence.m_slots.size() != 1 || sequence.m_slots[0].m_scans.empty()) return FALSE;
  ScanData& site = sequence.m_slots[0].m_scans.begin()->second;
  const CTime now = CTime::GetCurrentTime();
  strIndexPath = GetTimestampedXmlPath(now, TRUE);
  const CString document = GetSiteDocumentPath(site.m_strFilePath, now);
  if (document.IsEmpty() || !BuildRecipeImportCommands(site, document, bDeleteFirst)) {
    SpyLogPrintf(u"ERROR: failed to build qrl for \"%s\"", site.m_strFilePath.GetString());
    return FALSE;
  }
  return TRUE;
}

// Reads the document paths that the builder has put into the records, so it must run after the
// documents are built.
CString FormatStatisticsDefinition(const Sequence& sequence, const CString& strRecipe) {
  CString text;
  text.Format(u"KX_STATISTICS_FILE\n\nGROUP_NUMBERS %d\nHEADER_END\n", static_cast<int>(sequence.m_slots.size()));
  for (size_t g = 0; g < sequence.m_slots.size(); ++g) {
    CString group;
    // Groups count from 1 but are named from 0: the first slot is written as GROUP1 with the name
    // SLOT0. A slot without a scan of the recipe still gets its group with an empty list, which
    // keeps the groups in step with GROUP_NUMBERS.
    group.Format(u"GROUP%d\nGROUP_NAME SLOT%d\nFILE_LIST_BEGIN\n", static_cast<int>(g) + 1, static_cast<int>(g));
    text += group;
    for (const auto& [site, scan] : sequence.m_slots[g].m_scans)
      if (scan.m_strRecipeId == strRecipe) text += scan.m_strDocumentPath + u"\n";
    text += u"FILE_LIST_END\nGROUP_END\n";
  }
  return text;
}

// Runs in two passes: first the document of each site, which also fills in m_strDocumentPath, then
// one definition and one summary per recipe from those paths. The single time stamp puts the
// results of one call together.
BOOL BuildSequenceStatistics(Sequence& sequence, BOOL bDeleteFirst, IBarGraph* pProgress, CString& strIndexPath) {
  const CTime now = CTime::GetCurrentTime();
  // Being a local object, it closes the progress level on each of the early returns below.
  ProgressLevel level(pProgress);
  strIndexPath = GetTimestampedXmlPath(now, FALSE);
  // Slots without a scan make no document folder: the index file still needs its own.
  CreateFolderPath(strIndexPath);

  const int total = sequence.CountSites();
  int done = 0;
  for (Sequence::SlotData& slot : sequence.m_slots) {
    const CString slotName = FolderName(slot.m_strPath);
    for (auto& [site, scan] : slot.m_scans) {
      // The slot's folder name is part of the request, so that sites of different slots can be
      // told apart.
      const CString document = GetSequenceDocumentPath(scan.m_strFilePath, slotName, now);
      if (pProgress) {
        CString format, text;
        format.LoadString(IDS_Z42_BUILDING_SITE);
        const CSplitPath split(scan.m_strXmlPath);
        text.Format(format, slotName.GetString(), (split.m_strName + split.m_strExt).GetString());
        pProgress->SetText(text);
        // A FALSE from SetProgress is a cancel and ends the building; documents already saved stay
        // on disk.
        if (!pProgress->SetProgress(done, total > 0 ? total : 1)) return FALSE;
      }
      if (document.IsEmpty() || !BuildRecipeImportCommands(scan, document, bDeleteFirst)) {
        SpyLogPrintf(u"ERROR: failed to build qrl for \"%s\"", scan.m_strFilePath.GetString());
        return FALSE;
      }
      ++done;
    }
  }

  const CString data = GetTimestampedDataPath(now, FALSE) + u"/";
  std::vector<CString> recipes;
  sequence.GetRecipeIds(recipes);
  for (const CString& recipe : recipes) {
    // Checked before the id is joined to the data path, so no folder is made and no file written
    // for a refused id.
    if (!IsFileNameComponent(recipe)) {
      SpyLogPrintf(u"ERROR: the recipe id \"%s\" cannot name a file", recipe.GetString());
      return FALSE;
    }
    const CString definition = data + recipe + u"Stat.sts";
    CreateFolderPath(definition);
    if (!WriteDefinitionFile(definition, FormatStatisticsDefinition(sequence, recipe))) {
      SpyLogPrintf(u"ERROR: unable to write \"%s\"", definition.GetString());
      return FALSE;
    }
    const CString statistics = data + recipe + u"Stat.qrl";
    const CString summary = GetZ42TemplatePath(Z42_TEMPLATE_STATISTICS);
    // Without the summary template, the recipe gets its definition file and nothing more, and the
    // next recipe follows.
    if (!IsRegularFile(summary)) continue;
    // The FALSE lets the copy replace a summary that already exists. A failed copy gives up this
    // recipe's summary only.
    if (!CopyFile(summary, statistics, FALSE)) {
      SpyLogPrintf(u"ERROR: unable to write \"%s\"", statistics.GetString());
      continue;
    }
    // Clears a read-only mark the copy may have taken from the template, so that SAVE_DOCUMENT can
    // write the file.
    SetFileAttributes(statistics, FILE_ATTRIBUTE_NORMAL);
    CStringList commands;
    commands.AddTail(u"NEWDOCUMENT");
    // The copy is loaded first, because the two commands after it act on the loaded document: one
    // ties it to the definition file, the other shows the parameters. The save comes last to keep
    // both changes.
    commands.AddTail(u"LOAD_DOCUMENT " + statistics);
    commands.AddTail(u"ASSOCIATE_STAT_POPULATION_FILE " + definition);
    commands.AddTail(u"MODIFY_RESERVE INDEX=1 DISPLAY_ALL_PARAMETERS");
    commands.AddTail(u"SAVE_DOCUMENT " + statistics);
    UINT interval = ShellGetProfileInt(u"General\\LogFile", u"ScanTime", 3000);
    CLogFileActions actions;
    actions.RunCommands(commands, &interval, dynamic_cast<CKXDocument*>(GetCurrentMessageDocument()));
  }
  return TRUE;
}

}  // namespace Z42

// Reading a site file into its record. The readers walk children by name in document order; what a
// child lacks (a text, an attribute read directly) abandons that child only, while a cursor without
// one of its attributes makes the whole file unreadable.
#include <array>
#include <cstdlib>
#include <initializer_list>
#include <utility>
#include <filesystem>
#include <string>
#include <system_error>

#include "FileSystem.h"
#include "ScanData.h"
#include "SplitPath.h"
#include "SpyLog.h"
#include "XmlDocument.h"
#include "XmlScanFiles.h"

namespace Z42 {

namespace {

// kUnknown asks Walk to log the child, kHandled goes on quietly, and kFailed ends the walk and
// makes it return FALSE.
enum EHandled { kUnknown, kHandled, kFailed };

// A value that goes into a command line must stay one word there: no blank, no quote, nothing
// unprintable. Empty values write nothing and are left to the commands.
bool IsCommandWord(const CString& s) {
  for (int i = 0; i < s.GetLength(); ++i) {
    const char16_t c = s[i];
    // The range 0x80 to 0xa0 covers the C1 controls and the no-break space; 0xfeff is the
    // zero-width byte order mark, which would be invisible in a log.
    if (c <= 0x20 || c == 0x7f || (c >= 0x80 && c <= 0xa0) || c == u'"' || c == u'\'' || c == 0x2028 ||
        c == 0x2029 || c == 0xfeff)
      return false;
  }
  return true;
}

// The value is stored even when it fails the test; only the flag records the problem, and
// ParseSiteFile turns it into a FALSE at the end.
void SetWord(ScanData& scan, CString& target, const CString& value) {
  target = value;
  if (!IsCommandWord(value)) scan.m_bUnsafeText = TRUE;
}

void LogUnknownTag(const CXmlNode& child) { SpyLogPrintf(u"INFOS: unknown xml tag \"%s\"", child.GetXml().GetString()); }

// Visits the non-comment children; an error of one child abandons it (bCatch) or escapes.
template <class Handle>
BOOL Walk(const CXmlNode& node, Handle handle, bool bLogUnknown = true, bool bCatch = true) {
  for (CXmlNode child = node.GetFirstChild(); child; child = child.GetNextSibling()) {
    // Comments are skipped before the handler sees them, so they are neither logged nor taken for
    // parameter names.
    if (child.GetType() == CXmlNode::kComment) continue;
    EHandled result = kHandled;
    if (bCatch) {
      try {
        result = handle(child);
      } catch (const CXmlException&) {
        // Only this child is given up: what its handler stored before the error stays, and the
        // walk goes on with the next sibling.
        continue;
      }
    } else {
      result = handle(child);
    }
    // A failure differs from an exception: it passes through each enclosing Walk by way of Sub, up
    // to ParseSiteFile, and no catch stops it.
    if (result == kFailed) return FALSE;
    if (result == kUnknown && bLogUnknown) LogUnknownTag(child);
  }
  return TRUE;
}

EHandled Sub(BOOL bRead) { return bRead ? kHandled : kFailed; }

// A number as a variant conversion reads it: the whole text, blanks around allowed.
double ReadNumber(const CString& text) {
  CString trimmed = text;
  const std::string s = trimmed.Trim().ToUtf8();
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  // strtod stops at the first character it cannot use, so "0.5x" leaves end short of the end and
  // throws, as does an empty text. Inside a catching Walk that costs just the one child.
  if (s.empty() || end != s.c_str() + s.size()) throw CXmlException(u"not a number: " + text);
  return v;
}

}  // namespace

ScanData::ScanData() = default;

CString NormaliseUnitName(const CString& strUnits) {
  // The match ignores case, so "angstrom" also becomes "A"; other names pass unchanged.
  return strUnits.CompareNoCase(u"Angstrom") == 0 ? CString(u"A") : strUnits;
}

// The exception of a missing attribute is turned into FALSE here. Left to escape, it would be
// swallowed by the enclosing Walk and the file would pass with an incomplete cursor.
BOOL ReadMinMaxAttributes(const CXmlNode& node, CString& strMin, CString& strMax) {
  try {
    strMin = node.GetAttribute(u"Min");
    strMax = node.GetAttribute(u"Max");
    return TRUE;
  } catch (const CXmlException&) {
    return FALSE;
  }
}

BOOL ReadBoxAttributes(const CXmlNode& node, CString* pBox) {
  try {
    static const char16_t* const kNames[] = {u"Left", u"Top", u"Right", u"Bottom"};
    // The names stand in the order of BOX_LEFT, BOX_TOP, BOX_RIGHT and BOX_BOTTOM, as pBox points
    // at the first of four consecutive elements. Reordering either side would swap edges.
    for (int i = 0; i < 4; ++i) pBox[i] = node.GetAttribute(kNames[i]);
    return TRUE;
  } catch (const CXmlException&) {
    return FALSE;
  }
}

BOOL ReadLineAttributes(const CXmlNode& node, CString* pLines) {
  try {
    static const char16_t* const kNames[] = {u"Line1", u"Line2", u"Line3", u"Line4"};
    // The caller passes the address of LINE_1, so these land in indices 4 to 7.
    for (int i = 0; i < 4; ++i) pLines[i] = node.GetAttribute(kNames[i]);
    return TRUE;
  } catch (const CXmlException&) {
    return FALSE;
  }
}

BOOL ReadScanDataRoot(const CXmlNode& node, ScanData& scan) {
  return Walk(
      node,
      [&](const CXmlNode& c) {
        if (c.IsNamed(u"Version")) scan.m_strVersion = c.GetText();
        else if (c.IsNamed(u"FilePath")) scan.m_strFilePath = c.GetText();
        else if (c.IsNamed(u"LastModified")) scan.m_strLastModified = c.GetText();
        else if (c.IsNamed(u"FileType")) scan.m_strFileType = c.GetText();
        else if (c.IsNamed(u"ScanDataProperties")) return Sub(ReadScanDataProperties(c, scan));
        // Also reached by the text elements above, whose branches store a value and fall through
        // to here.
        return kHandled;  // other children of the root are not logged
      },
      false);
}

// Children are taken in document order, and that order matters: the parameter readers use the
// units and filters stored so far. A CalculateParameters element placed before them finds those
// fields still empty.
BOOL ReadScanDataProperties(const CXmlNode& node, ScanData& scan) {
  return Walk(node, [&](const CXmlNode& c) {
    if (c.IsNamed(u"RecipeId")) scan.m_strRecipeId = c.GetText();
    else if (c.IsNamed(u"DataType")) scan.m_strDataType = c.GetText();
    else if (c.IsNamed(u"Units")) SetWord(scan, scan.m_strUnits, NormaliseUnitName(c.GetText()));
    else if (c.IsNamed(u"CursorProperties")) return Sub(ReadCursorProperties(c, scan));
    else if (c.IsNamed(u"FilterLevelProperties")) return Sub(ReadFilterLevelProperties(c, scan));
    else if (c.IsNamed(u"CalculateParameters")) return Sub(ReadCalculateParameters(c, scan));
    else return kUnknown;
    return kHandled;
  });
}

BOOL ReadCursorProperties(const CXmlNode& node, ScanData& scan) {
  return Walk(node, [&](const CXmlNode& c) {
    // The element's presence alone sets the flag; its content is not read.
    if (c.IsNamed(u"RelativeToFeature")) scan.m_nRelativeToFeature = 1;
    else if (c.IsNamed(u"MeasurementCursors")) return Sub(ReadMeasurementCursors(c, scan));
    else if (c.IsNamed(u"LevelingCursors")) return Sub(ReadLevelingCursors(c, scan));
    else return kUnknown;
    return kHandled;
  });
}

namespace {

// The left and right cursors, shared by both cursor groups; the rest by the caller.
EHandled ReadCursorPair(const CXmlNode& c, CString* pCursors) {
  if (c.IsNamed(u"LeftCursor")) return Sub(ReadMinMaxAttributes(c, pCursors[ScanData::LEFT_MIN], pCursors[ScanData::LEFT_MAX]));
  if (c.IsNamed(u"RightCursor"))
    return Sub(ReadMinMaxAttributes(c, pCursors[ScanData::RIGHT_MIN], pCursors[ScanData::RIGHT_MAX]));
  // Names that neither the caller nor this pair knows end up here and are logged by Walk.
  return kUnknown;
}

void CheckWords(ScanData& scan, const CString* pValues, int nCount) {
  for (int i = 0; i < nCount; ++i)
    if (!IsCommandWord(pValues[i])) scan.m_bUnsafeText = TRUE;
}

}  // namespace

BOOL ReadMeasurementCursors(const CXmlNode& node, ScanData& scan) {
  const BOOL ok = Walk(node, [&](const CXmlNode& c) {
    if (c.IsNamed(u"Box")) return Sub(ReadBoxAttributes(c, &scan.m_measurementCursors[ScanData::BOX_LEFT]));
    return ReadCursorPair(c, scan.m_measurementCursors);
  });
  // Checks the whole array after the walk, including elements that were not in the file; those are
  // empty and pass.
  CheckWords(scan, scan.m_measurementCursors, ScanData::CURSOR_COUNT);
  return ok;
}

BOOL ReadLevelingCursors(const CXmlNode& node, ScanData& scan) {
  const BOOL ok = Walk(node, [&](const CXmlNode& c) {
    // The line values share the array with the two cursors but start behind them, so a file
    // holding both kinds overwrites nothing.
    if (c.IsNamed(u"LineByLine")) return Sub(ReadLineAttributes(c, &scan.m_levelingCursors[ScanData::LINE_1]));
    return ReadCursorPair(c, scan.m_levelingCursors);
  });
  CheckWords(scan, scan.m_levelingCursors, ScanData::CURSOR_COUNT);
  return ok;
}

BOOL LogUnknownChildren(const CXmlNode& node) {
  // Each child is reported as unknown, so the result is TRUE and the log is the only effect.
  return Walk(node, [](const CXmlNode&) { return kUnknown; });
}

BOOL ReadFilterLevelProperties(const CXmlNode& node, ScanData& scan) {
  return Walk(node, [&](const CXmlNode& c) {
    if (c.IsNamed(u"Filters")) return Sub(ReadFilters(c, scan));
    if (c.IsNamed(u"Leveling")) return Sub(LogUnknownChildren(c));
    return kUnknown;
  });
}

BOOL ReadFilters(const CXmlNode& node, ScanData& scan) {
  CString* f = scan.m_filter;
  // The defaults matter later: a Filters element without Noise gives "0.0", which disables
  // microroughness, while a file with no Filters element leaves the text empty. They also stay
  // when a Noise or Waviness element lacks its attribute, because the exception comes before the
  // assignment.
  f[ScanData::SHORT_CUTOFF] = u"0.0";
  f[ScanData::LONG_CUTOFF] = u"0.0";
  const BOOL ok = Walk(node, [&](const CXmlNode& c) {
    if (c.IsNamed(u"ProfileFilterProperties")) return Sub(ReadProfileFilterProperties(c, scan));
    if (c.IsNamed(u"Noise")) {
      f[ScanData::SHORT_CUTOFF] = c.GetAttribute(u"ShortCutoff");
    } else if (c.IsNamed(u"Waviness")) {
      f[ScanData::LONG_CUTOFF] = c.GetAttribute(u"LongCutoff");
    } else if (c.IsNamed(u"Median")) {
      f[ScanData::MEDIAN_KERNEL_X] = c.GetAttribute(u"KernelX");
      f[ScanData::MEDIAN_KERNEL_Y] = c.GetAttribute(u"KernelY");
    } else if (c.IsNamed(u"YLeadScrew")) {
      f[ScanData::LEAD_SCREW_WAVELENGTH] = c.GetAttribute(u"WaveLength");
      f[ScanData::LEAD_SCREW_WIDTH] = c.GetAttribute(u"Width");
      f[ScanData::LEAD_SCREW_REDUCTION] = c.GetAttribute(u"Reduction");
    } else {
      return kUnknown;
    }
    return kHandled;
  });
  // Covers the texts of ReadProfileFilterProperties too, which stores them without a check of its
  // own.
  CheckWords(scan, f, ScanData::FILTER_COUNT);
  return ok;
}

BOOL ReadProfileFilterProperties(const CXmlNode& node, ScanData& scan) {
  return Walk(node, [&](const CXmlNode& c) {
    if (c.IsNamed(u"FilterOption")) scan.m_filter[ScanData::FILTER_OPTION] = c.GetText();
    else if (c.IsNamed(u"ScanSpeed")) scan.m_filter[ScanData::SCAN_SPEED] = c.GetText();
    else if (c.IsNamed(u"SamplingRate")) scan.m_filter[ScanData::SAMPLING_RATE] = c.GetText();
    else return kUnknown;
    return kHandled;
  });
}

// The parameter groups walk without a catch in two of the readers, so an error there reaches this
// Walk, which drops the rest of that group and goes on with the next. Entries already added
// remain.
BOOL ReadCalculateParameters(const CXmlNode& node, ScanData& scan) {
  auto& lists = scan.m_parameterLists;
  const BOOL ok = Walk(node, [&](const CXmlNode& c) {
    if (c.IsNamed(u"General")) return Sub(ReadParameterNameList(c, lists[ScanData::GENERAL]));
    if (c.IsNamed(u"Roughness")) return Sub(ReadRoughnessParameters(c, scan));
    if (c.IsNamed(u"BearingRatio")) return Sub(ReadBearingRatioParameters(c, scan));
    if (c.IsNamed(u"HSC")) return Sub(ReadHscParameters(c, scan));
    if (c.IsNamed(u"Depth")) return Sub(ReadParameterNameList(c, lists[ScanData::DEPTH]));
    if (c.IsNamed(u"CMP")) return Sub(ReadParameterNameList(c, lists[ScanData::CMP]));
    return kUnknown;
  });
  // Entries legitimately hold blanks, as in "Sbi\option1 5 A/", so the one-word test cannot be
  // used here; only quotes and line breaks are refused.
  for (const auto& list : lists)
    for (const CString& entry : list)
      for (const char16_t c : entry.str())
        if (c == u'"' || c == u'\n' || c == u'\r') scan.m_bUnsafeText = TRUE;
  return ok;
}

BOOL ReadParameterNameList(const CXmlNode& node, std::vector<CString>& list) {
  return Walk(
      node,
      [&](const CXmlNode& c) {
        // A plus sign cannot stand in an XML element name, so the file spells it out. Names
        // without a case of their own are passed on as they are.
        if (c.IsNamed(u"AreaPlus")) list.push_back(u"Area+");
        else if (c.IsNamed(u"AreaMinus")) list.push_back(u"Area-");
        else if (c.IsNamed(u"Rad")) list.push_back(u"Radius");
        else list.push_back(c.GetName());
        return kHandled;
      },
      false, false);
}

BOOL ReadRoughnessParameters(const CXmlNode& node, ScanData& scan) {
  // The filter and the cut-off as read so far: known only when the filters come first.
  const CString& cutoff = scan.m_filter[ScanData::LONG_CUTOFF];
  // With cutoff "80" and "RCFilter" this gives "\cutoff 80 A/\filterType 4/"; any other filter
  // option, even an empty one, gives type 2. After a Filters element the cutoff is at least "0.0",
  // so the options are then present.
  const CString options = cutoff.IsEmpty() ? CString()
                                           : u"\\cutoff " + cutoff + u" A/\\filterType " +
                                                 (scan.m_filter[ScanData::FILTER_OPTION] == u"RCFilter" ? u"4" : u"2") + u"/";
  std::vector<CString>& list = scan.m_parameterLists[ScanData::ROUGHNESS];
  return Walk(
      node,
      [&](const CXmlNode& c) {
        static const char16_t* const kMap[][2] = {
            {u"Sdeltaq", u"Sdq"}, {u"SdeltaqB", u"SdqB"}, {u"Dq", u"Rdq"}, {u"Lq", u"RLq"}, {u"Rz", u"RzJIS"}};
        CString name = c.GetName();
        for (const auto& m : kMap)
          if (name == m[0]) {
            name = m[1];
            // One replacement per name is enough; the break also ends the search once name has
            // changed.
            break;
          }
        // Compares the name after the mapping. "Rz" under the options above becomes "RzJIS\cutoff
        // 80 A/\filterType 4/", while "Rh" and "Wh" go in bare.
        if (!options.IsEmpty() && name != u"Rh" && name != u"Wh") name += options;
        list.push_back(std::move(name));
        return kHandled;
      },
      false, false);
}

namespace {

// The entries a child name of HSC or BearingRatio stands for, made once: its attribute and how the
// entry starts ("CutDp" writes the ratio in percent).
struct TOptionEntry {
  // The element name to match, with its digit, such as "vm1b".
  CString name;
  const char16_t* attribute;
  // The beginning of the command entry, up to the blank before the value.
  CString entry;
  bool bPercent;
};

// Each kind is {name before the digit, name after it, attribute, entry name} and yields three
// rows, for the digits 0 to 2. {"vm", "b", "Height", "VmB"} gives "vm0b", "vm1b" and "vm2b", all
// starting with "VmB\option1 ": the digit serves the match only and is not written out.
std::vector<TOptionEntry> MakeOptionEntries(std::initializer_list<std::array<const char16_t*, 4>> kinds) {
  std::vector<TOptionEntry> out;
  for (const auto& k : kinds)
    for (int i = 0; i < 3; ++i)
      out.push_back({CString(k[0]) + CString(static_cast<char16_t>(u'0' + i)) + CString(k[1]), k[2],
                     CString(k[3]) + u"\\option1 ", CString(k[3]) == u"CutDp"});
  return out;
}

const std::vector<TOptionEntry>& HscEntries() {
  // A function-local static is built on the first call and lives until the program ends, so the
  // pointers FindOptionEntry returns into it stay valid.
  static const std::vector<TOptionEntry> entries = MakeOptionEntries({{u"HSC", u"", u"Height", u"HSC"},
                                                                      {u"SmHSC", u"", u"Band", u"SmHSC"},
                                                                      {u"PC", u"", u"Band", u"PC"},
                                                                      {u"SmPC", u"", u"Band", u"SmPC"}});
  return entries;
}

const std::vector<TOptionEntry>& BearingEntries() {
  static const std::vector<TOptionEntry> entries = MakeOptionEntries({{u"vm", u"b", u"Height", u"VmB"},
                                                                      {u"vm", u"", u"Height", u"Vm"},
                                                                      {u"sbi", u"b", u"Depth", u"SbiB"},
                                                                      {u"sbi", u"", u"Depth", u"Sbi"},
                                                                      {u"cutdp", u"", u"Ratio", u"CutDp"},
                                                                      {u"tp", u"", u"Depth", u"Tp"}});
  return entries;
}

const TOptionEntry* FindOptionEntry(const std::vector<TOptionEntry>& entries, const CXmlNode& node) {
  for (const TOptionEntry& e : entries)
    if (node.IsNamed(e.name)) return &e;
  // Null marks a name outside the table; ReadOptionEntries tests for it before using the entry.
  return nullptr;
}

// Every child adds an entry, an empty one for a name the group does not know.
BOOL ReadOptionEntries(const CXmlNode& node, ScanData& scan, const std::vector<TOptionEntry>& entries, int nList) {
  // A reference to the units as read so far, written behind each value that is not a percentage.
  const CString& u = scan.m_strUnits;
  std::vector<CString>& list = scan.m_parameterLists[nList];
  return Walk(
      node,
      [&](const CXmlNode& c) {
        const TOptionEntry* e = FindOptionEntry(entries, c);
        if (!e) {
          // The empty entry keeps a place in the list, and the command builder writes it as
          // nothing followed by a separator.
          list.emplace_back();
          return kHandled;
        }
        // A missing attribute throws before anything is added, so such a child leaves no entry at
        // all, unlike an unknown name.
        const CString value = c.GetAttribute(e->attribute);
        if (e->bPercent) {
          CString percent;
          // A Ratio of "0.25" becomes "CutDp\option1 25.000000 %/". The text is rebuilt from the
          // parsed number, so the source text itself never reaches the entry and needs no word
          // check.
          percent.Format(u"%lf", ReadNumber(value) * 100.0);
          list.push_back(e->entry + percent + u" %/");
        } else {
          CString word;
          // Going through SetWord flags a value with blanks or quotes. A Height of "50" under
          // "vm1b" with units "A" gives "VmB\option1 50 A/".
          SetWord(scan, word, value);
          list.push_back(e->entry + word + u" " + u + u"/");
        }
        return kHandled;
      },
      false);
}

}  // namespace

BOOL ReadHscParameters(const CXmlNode& node, ScanData& scan) {
  return ReadOptionEntries(node, scan, HscEntries(), ScanData::HSC);
}

BOOL ReadBearingRatioParameters(const CXmlNode& node, ScanData& scan) {
  return ReadOptionEntries(node, scan, BearingEntries(), ScanData::BEARING_RATIO);
}

// Expects a fresh record: the readers append to the parameter lists, and m_bUnsafeText is only
// ever set, not cleared.
BOOL ParseSiteFile(ScanData& scan, const CString& strPath) {
  scan.m_strXmlPath = strPath;
  CSplitPath split(strPath);
  // The map is expected beside the site file under the same name: "/d/slot2/step5.xml" leads to
  // "/d/slot2/step5.map". Both paths are set before the file is opened, so a failed read still
  // leaves them in the record.
  scan.m_strMapPath = split.m_strDrive + split.m_strDir + split.m_strName + u".map";
  CXmlDocument doc;
  try {
    if (!OpenXmlScanFile(doc, strPath)) return FALSE;
    if (!ReadScanDataRoot(doc.GetDocumentElement(), scan)) return FALSE;
  } catch (const CXmlException&) {
    return FALSE;
  }
  // Tested after the whole file has been read, so one message covers however many values were
  // refused.
  if (scan.m_bUnsafeText) {
    SpyLogPrintf(u"ERROR: the site file \"%s\" holds a value that is not one word", strPath.GetString());
    return FALSE;
  }
  return TRUE;
}

BOOL ScanData::DeleteFiles() const {
  namespace fs = std::filesystem;
  std::error_code ec;
  // remove gives false without an error when there was nothing to delete, so a missing file counts
  // as a failure here, as it does for the map below.
  const bool bXml = fs::remove(QPathToNative(m_strXmlPath), ec) && !ec;
  const std::string map = QPathToNative(m_strMapPath);
  // The copy stays beside the map: only the name's own ".map" becomes ".map.bak".
  std::string backup = map;
  if (backup.size() >= 4 && backup.compare(backup.size() - 4, 4, ".map") == 0)
    backup += ".bak";
  else
    backup += ".map.bak";
  ec.clear();
  if (fs::is_regular_file(map, ec)) fs::copy_file(map, backup, fs::copy_options::overwrite_existing, ec);
  ec.clear();
  const bool bMap = fs::remove(map, ec) && !ec;
  return bXml && bMap;
}

}  // namespace Z42

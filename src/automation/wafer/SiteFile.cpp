// Reading a site file into its record. The readers walk children by name in document order; what a
// child lacks (a text, an attribute read directly) abandons that child only, while a cursor without
// one of its attributes makes the whole file unreadable.
#include <cstdlib>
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

enum EHandled { kUnknown, kHandled, kFailed };

// A value that goes into a command line must stay one word there: no blank, no quote, nothing
// unprintable. Empty values write nothing and are left to the commands.
bool IsCommandWord(const CString& s) {
  for (int i = 0; i < s.GetLength(); ++i) {
    const char16_t c = s[i];
    if (c <= 0x20 || c == 0x7f || (c >= 0x80 && c <= 0xa0) || c == u'"' || c == u'\'' || c == 0x2028 ||
        c == 0x2029 || c == 0xfeff)
      return false;
  }
  return true;
}

void SetWord(ScanData& scan, CString& target, const CString& value) {
  target = value;
  if (!IsCommandWord(value)) scan.m_bUnsafeText = TRUE;
}

void LogUnknownTag(const CXmlNode& child) { SpyLogPrintf(u"INFOS: unknown xml tag \"%s\"", child.GetXml().GetString()); }

// Visits the non-comment children; an error of one child abandons it (bCatch) or escapes.
template <class Handle>
BOOL Walk(const CXmlNode& node, Handle handle, bool bLogUnknown = true, bool bCatch = true) {
  for (CXmlNode child = node.GetFirstChild(); child; child = child.GetNextSibling()) {
    if (child.GetType() == CXmlNode::kComment) continue;
    EHandled result = kHandled;
    if (bCatch) {
      try {
        result = handle(child, child.GetName());
      } catch (const CXmlException&) {
        continue;
      }
    } else {
      result = handle(child, child.GetName());
    }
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
  if (s.empty() || end != s.c_str() + s.size()) throw CXmlException(u"not a number: " + text);
  return v;
}

}  // namespace

ScanData::ScanData() = default;

CString NormaliseUnitName(const CString& strUnits) {
  return strUnits.CompareNoCase(u"Angstrom") == 0 ? CString(u"A") : strUnits;
}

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
    for (int i = 0; i < 4; ++i) pBox[i] = node.GetAttribute(kNames[i]);
    return TRUE;
  } catch (const CXmlException&) {
    return FALSE;
  }
}

BOOL ReadLineAttributes(const CXmlNode& node, CString* pLines) {
  try {
    static const char16_t* const kNames[] = {u"Line1", u"Line2", u"Line3", u"Line4"};
    for (int i = 0; i < 4; ++i) pLines[i] = node.GetAttribute(kNames[i]);
    return TRUE;
  } catch (const CXmlException&) {
    return FALSE;
  }
}

BOOL ReadScanDataRoot(const CXmlNode& node, ScanData& scan) {
  return Walk(
      node,
      [&](const CXmlNode& c, const CString& name) {
        if (name == u"Version") scan.m_strVersion = c.GetText();
        else if (name == u"FilePath") scan.m_strFilePath = c.GetText();
        else if (name == u"LastModified") scan.m_strLastModified = c.GetText();
        else if (name == u"FileType") scan.m_strFileType = c.GetText();
        else if (name == u"ScanDataProperties") return Sub(ReadScanDataProperties(c, scan));
        return kHandled;  // other children of the root are not logged
      },
      false);
}

BOOL ReadScanDataProperties(const CXmlNode& node, ScanData& scan) {
  return Walk(node, [&](const CXmlNode& c, const CString& name) {
    if (name == u"RecipeId") scan.m_strRecipeId = c.GetText();
    else if (name == u"DataType") scan.m_strDataType = c.GetText();
    else if (name == u"Units") SetWord(scan, scan.m_strUnits, NormaliseUnitName(c.GetText()));
    else if (name == u"CursorProperties") return Sub(ReadCursorProperties(c, scan));
    else if (name == u"FilterLevelProperties") return Sub(ReadFilterLevelProperties(c, scan));
    else if (name == u"CalculateParameters") return Sub(ReadCalculateParameters(c, scan));
    else return kUnknown;
    return kHandled;
  });
}

BOOL ReadCursorProperties(const CXmlNode& node, ScanData& scan) {
  return Walk(node, [&](const CXmlNode& c, const CString& name) {
    if (name == u"RelativeToFeature") scan.m_nRelativeToFeature = 1;
    else if (name == u"MeasurementCursors") return Sub(ReadMeasurementCursors(c, scan));
    else if (name == u"LevelingCursors") return Sub(ReadLevelingCursors(c, scan));
    else return kUnknown;
    return kHandled;
  });
}

namespace {

// The left and right cursors, shared by both cursor groups; the rest by the caller.
EHandled ReadCursorPair(const CXmlNode& c, const CString& name, CString* pCursors) {
  if (name == u"LeftCursor") return Sub(ReadMinMaxAttributes(c, pCursors[ScanData::LEFT_MIN], pCursors[ScanData::LEFT_MAX]));
  if (name == u"RightCursor")
    return Sub(ReadMinMaxAttributes(c, pCursors[ScanData::RIGHT_MIN], pCursors[ScanData::RIGHT_MAX]));
  return kUnknown;
}

void CheckWords(ScanData& scan, const CString* pValues, int nCount) {
  for (int i = 0; i < nCount; ++i)
    if (!IsCommandWord(pValues[i])) scan.m_bUnsafeText = TRUE;
}

}  // namespace

BOOL ReadMeasurementCursors(const CXmlNode& node, ScanData& scan) {
  const BOOL ok = Walk(node, [&](const CXmlNode& c, const CString& name) {
    if (name == u"Box") return Sub(ReadBoxAttributes(c, &scan.m_measurementCursors[ScanData::BOX_LEFT]));
    return ReadCursorPair(c, name, scan.m_measurementCursors);
  });
  CheckWords(scan, scan.m_measurementCursors, ScanData::CURSOR_COUNT);
  return ok;
}

BOOL ReadLevelingCursors(const CXmlNode& node, ScanData& scan) {
  const BOOL ok = Walk(node, [&](const CXmlNode& c, const CString& name) {
    if (name == u"LineByLine") return Sub(ReadLineAttributes(c, &scan.m_levelingCursors[ScanData::LINE_1]));
    return ReadCursorPair(c, name, scan.m_levelingCursors);
  });
  CheckWords(scan, scan.m_levelingCursors, ScanData::CURSOR_COUNT);
  return ok;
}

BOOL LogUnknownChildren(const CXmlNode& node) {
  return Walk(node, [](const CXmlNode&, const CString&) { return kUnknown; });
}

BOOL ReadFilterLevelProperties(const CXmlNode& node, ScanData& scan) {
  return Walk(node, [&](const CXmlNode& c, const CString& name) {
    if (name == u"Filters") return Sub(ReadFilters(c, scan));
    if (name == u"Leveling") return Sub(LogUnknownChildren(c));
    return kUnknown;
  });
}

BOOL ReadFilters(const CXmlNode& node, ScanData& scan) {
  CString* f = scan.m_filter;
  f[ScanData::SHORT_CUTOFF] = u"0.0";
  f[ScanData::LONG_CUTOFF] = u"0.0";
  const BOOL ok = Walk(node, [&](const CXmlNode& c, const CString& name) {
    if (name == u"ProfileFilterProperties") return Sub(ReadProfileFilterProperties(c, scan));
    if (name == u"Noise") {
      f[ScanData::SHORT_CUTOFF] = c.GetAttribute(u"ShortCutoff");
    } else if (name == u"Waviness") {
      f[ScanData::LONG_CUTOFF] = c.GetAttribute(u"LongCutoff");
    } else if (name == u"Median") {
      f[ScanData::MEDIAN_KERNEL_X] = c.GetAttribute(u"KernelX");
      f[ScanData::MEDIAN_KERNEL_Y] = c.GetAttribute(u"KernelY");
    } else if (name == u"YLeadScrew") {
      f[ScanData::LEAD_SCREW_WAVELENGTH] = c.GetAttribute(u"WaveLength");
      f[ScanData::LEAD_SCREW_WIDTH] = c.GetAttribute(u"Width");
      f[ScanData::LEAD_SCREW_REDUCTION] = c.GetAttribute(u"Reduction");
    } else {
      return kUnknown;
    }
    return kHandled;
  });
  CheckWords(scan, f, ScanData::FILTER_COUNT);
  return ok;
}

BOOL ReadProfileFilterProperties(const CXmlNode& node, ScanData& scan) {
  return Walk(node, [&](const CXmlNode& c, const CString& name) {
    if (name == u"FilterOption") scan.m_filter[ScanData::FILTER_OPTION] = c.GetText();
    else if (name == u"ScanSpeed") scan.m_filter[ScanData::SCAN_SPEED] = c.GetText();
    else if (name == u"SamplingRate") scan.m_filter[ScanData::SAMPLING_RATE] = c.GetText();
    else return kUnknown;
    return kHandled;
  });
}

BOOL ReadCalculateParameters(const CXmlNode& node, ScanData& scan) {
  auto& lists = scan.m_parameterLists;
  const BOOL ok = Walk(node, [&](const CXmlNode& c, const CString& name) {
    if (name == u"General") return Sub(ReadParameterNameList(c, lists[ScanData::GENERAL]));
    if (name == u"Roughness") return Sub(ReadRoughnessParameters(c, scan));
    if (name == u"BearingRatio") return Sub(ReadBearingRatioParameters(c, scan));
    if (name == u"HSC") return Sub(ReadHscParameters(c, scan));
    if (name == u"Depth") return Sub(ReadParameterNameList(c, lists[ScanData::DEPTH]));
    if (name == u"CMP") return Sub(ReadParameterNameList(c, lists[ScanData::CMP]));
    return kUnknown;
  });
  for (const auto& list : lists)
    for (const CString& entry : list)
      if (entry.Find(u'"') >= 0 || entry.Find(u'\n') >= 0 || entry.Find(u'\r') >= 0) scan.m_bUnsafeText = TRUE;
  return ok;
}

BOOL ReadParameterNameList(const CXmlNode& node, std::vector<CString>& list) {
  return Walk(
      node,
      [&](const CXmlNode&, const CString& name) {
        if (name == u"AreaPlus") list.push_back(u"Area+");
        else if (name == u"AreaMinus") list.push_back(u"Area-");
        else if (name == u"Rad") list.push_back(u"Radius");
        else list.push_back(name);
        return kHandled;
      },
      false, false);
}

BOOL ReadRoughnessParameters(const CXmlNode& node, ScanData& scan) {
  return Walk(
      node,
      [&](const CXmlNode&, const CString& childName) {
        static const char16_t* const kMap[][2] = {
            {u"Sdeltaq", u"Sdq"}, {u"SdeltaqB", u"SdqB"}, {u"Dq", u"Rdq"}, {u"Lq", u"RLq"}, {u"Rz", u"RzJIS"}};
        CString name = childName;
        for (const auto& m : kMap)
          if (name == m[0]) {
            name = m[1];
            break;
          }
        // The filter and the cut-off as read so far: known only when the filters come first.
        const CString type = scan.m_filter[ScanData::FILTER_OPTION] == u"RCFilter" ? u"4" : u"2";
        const CString& cutoff = scan.m_filter[ScanData::LONG_CUTOFF];
        if (!cutoff.IsEmpty() && name != u"Rh" && name != u"Wh")
          name += u"\\cutoff " + cutoff + u" A/" + u"\\filterType " + type + u"/";
        scan.m_parameterLists[ScanData::ROUGHNESS].push_back(name);
        return kHandled;
      },
      false, false);
}

BOOL ReadHscParameters(const CXmlNode& node, ScanData& scan) {
  const CString& u = scan.m_strUnits;
  return Walk(
      node,
      [&](const CXmlNode& c, const CString& name) {
        struct TKind {
          const char16_t* prefix;
          const char16_t* attribute;
          const char16_t* entry;
        };
        static const TKind kKinds[] = {{u"HSC", u"Height", u"HSC"}, {u"SmHSC", u"Band", u"SmHSC"},
                                   {u"PC", u"Band", u"PC"}, {u"SmPC", u"Band", u"SmPC"}};
        CString entry;
        for (const TKind& k : kKinds)
          for (int i = 0; i < 3; ++i)
            if (entry.IsEmpty() && name == CString(k.prefix) + CString(static_cast<char16_t>(u'0' + i))) {
              CString value;
              SetWord(scan, value, c.GetAttribute(k.attribute));
              entry = CString(k.entry) + u"\\option1 " + value + u" " + u + u"/";
            }
        scan.m_parameterLists[ScanData::HSC].push_back(entry);
        return kHandled;
      },
      false);
}

BOOL ReadBearingRatioParameters(const CXmlNode& node, ScanData& scan) {
  const CString& u = scan.m_strUnits;
  return Walk(
      node,
      [&](const CXmlNode& c, const CString& name) {
        struct TKind {
          const char16_t* stem;
          const char16_t* suffix;
          const char16_t* attribute;
          const char16_t* entry;
        };
        static const TKind kKinds[] = {{u"vm", u"b", u"Height", u"VmB"},   {u"vm", u"", u"Height", u"Vm"},
                                   {u"sbi", u"b", u"Depth", u"SbiB"},  {u"sbi", u"", u"Depth", u"Sbi"},
                                   {u"cutdp", u"", u"Ratio", u"CutDp"}, {u"tp", u"", u"Depth", u"Tp"}};
        CString entry;
        bool bFound = false;
        for (const TKind& k : kKinds)
          for (int i = 0; i < 3 && !bFound; ++i) {
            if (name != CString(k.stem) + CString(static_cast<char16_t>(u'0' + i)) + CString(k.suffix)) continue;
            bFound = true;
            const CString value = c.GetAttribute(k.attribute);
            if (CString(k.entry) == u"CutDp") {
              CString percent;
              percent.Format(u"%lf", ReadNumber(value) * 100.0);
              entry = u"CutDp\\option1 " + percent + u" %/";
            } else {
              CString word;
              SetWord(scan, word, value);
              entry = CString(k.entry) + u"\\option1 " + word + u" " + u + u"/";
            }
          }
        scan.m_parameterLists[ScanData::BEARING_RATIO].push_back(entry);
        return kHandled;
      },
      false);
}

BOOL ParseSiteFile(ScanData& scan, const CString& strPath) {
  scan.m_strXmlPath = strPath;
  CSplitPath split(strPath);
  scan.m_strMapPath = split.m_strDrive + split.m_strDir + split.m_strName + u".map";
  CXmlDocument doc;
  try {
    if (!OpenXmlScanFile(doc, strPath)) return FALSE;
    if (!ReadScanDataRoot(doc.GetDocumentElement(), scan)) return FALSE;
  } catch (const CXmlException&) {
    return FALSE;
  }
  if (scan.m_bUnsafeText) {
    SpyLogPrintf(u"ERROR: the site file \"%s\" holds a value that is not one word", strPath.GetString());
    return FALSE;
  }
  return TRUE;
}

BOOL ScanData::DeleteFiles() const {
  namespace fs = std::filesystem;
  std::error_code ec;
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

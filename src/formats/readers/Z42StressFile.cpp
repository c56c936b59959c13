#include "Z42StressFile.h"

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "DateTime.h"
#include "DiscMatrix.h"
#include "KXMatrix16Series.h"
#include "LineCorrection.h"
#include "Mask.h"
#include "ReaderCore.h"
#include "SeriesKernels.h"
#include "SpyLog.h"
#include "SplitPath.h"
#include "Units.h"
#include "WriterCore.h"
#include "Z42MapFile.h"

namespace {

// A stress file is a few kilobytes; anything far larger is not one.
constexpr size_t STRESS_XML_MAX_BYTES = size_t(16) << 20;

// The fields of the record with their element names, in the order they are written.
std::vector<std::pair<const char*, CString TStressProperties::*>> StressValueFields() {
  return {{"RecipeId", &TStressProperties::RecipeId},
          {"DataType", &TStressProperties::DataType},
          {"WaferDiameter", &TStressProperties::WaferDiameter},
          {"RadialScanInterval", &TStressProperties::RadialScanInterval},
          {"Speed", &TStressProperties::Speed},
          {"SamplingRate", &TStressProperties::SamplingRate},
          {"AlignmentReference", &TStressProperties::AlignmentReference},
          {"AlignmentAngle", &TStressProperties::AlignmentAngle},
          {"MaterialName", &TStressProperties::MaterialName},
          {"WaferElasticConstant", &TStressProperties::WaferElasticConstant},
          {"WaferThickness", &TStressProperties::WaferThickness},
          {"PoissonsRatio", &TStressProperties::PoissonsRatio},
          {"YoungsModulus", &TStressProperties::YoungsModulus},
          {"StylusForce", &TStressProperties::StylusForce},
          {"RangeResolution", &TStressProperties::RangeResolution},
          {"ProfileType", &TStressProperties::ProfileType}};
}

std::string DecodeEntities(std::string_view text) {
  static const std::pair<std::string_view, char> entities[] = {
      {"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}, {"&quot;", '"'}, {"&apos;", '\''}};
  std::string out;
  for (size_t i = 0; i < text.size();) {
    bool bDone = false;
    for (const auto& [name, c] : entities)
      if (text.substr(i, name.size()) == name) {
        out.push_back(c);
        i += name.size();
        bDone = true;
        break;
      }
    if (!bDone) out.push_back(text[i++]);
  }
  return out;
}

std::string EncodeEntities(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

// The text of the first element of that name anywhere in the document (an empty element gives "").
bool FindElementText(const std::string& xml, const std::string& name, std::string& text) {
  const std::string open = "<" + name;
  for (size_t at = xml.find(open); at != std::string::npos; at = xml.find(open, at + 1)) {
    const size_t after = at + open.size();
    if (after >= xml.size()) return false;
    const char c = xml[after];
    if (c != '>' && c != '/' && c != ' ' && c != '\t' && c != '\r' && c != '\n') continue;
    const size_t end = xml.find('>', after);
    if (end == std::string::npos) return false;
    if (xml[end - 1] == '/') {
      text.clear();
      return true;
    }
    const size_t close = xml.find("</" + name, end + 1);
    if (close == std::string::npos) return false;
    text = TrimText(DecodeEntities(std::string_view(xml).substr(end + 1, close - end - 1)));
    return true;
  }
  return false;
}

// The pair's base: the path's folder and its name without extension.
CString PairBase(const CString& strPath) {
  CSplitPath split(strPath);
  return split.m_strDrive + split.m_strDir + split.m_strName;
}

// A companion by its extension in lower case, as written, then in upper case.
CString PairPath(const CString& strBase, const char16_t* pszLower, const char16_t* pszUpper) {
  const CString lower = strBase + pszLower;
  if (IsRegularFile(lower)) return lower;
  const CString upper = strBase + pszUpper;
  return IsRegularFile(upper) ? upper : lower;
}

std::unique_ptr<CKXMatrix16> LoadStressPair(const CString& strPath) {
  const CString base = PairBase(strPath);
  TStressProperties properties;
  if (!LoadXmlDocument(properties, PairPath(base, u".xml", u".XML"))) ReaderFailNotFormat("stress XML");
  std::unique_ptr<CKXMatrix16> map(LoadPelzorMapSurface(PairPath(base, u".map", u".MAP")));
  if (!map) ReaderFailBadValue("stress height map");

  double dInterval = 0;
  size_t used = 0;
  const std::string interval = properties.RadialScanInterval.ToUtf8();
  if (!ParseLeadingDouble(interval, dInterval, &used)) ReaderFailBadValue("RadialScanInterval");
  // A zero or non-finite interval would give a disc without angles.
  CheckPositiveStep(dInterval, "RadialScanInterval");

  const int nx = map->GetNx(), ny = map->GetNy();
  std::unique_ptr<CKXMatrix16Series> series =
      SurfaceToSeries(map.get(), TRUE, ny, CRealPoint{0.0, 0.0}, CRealPoint{1.0, 1.0}, FALSE);
  if (!series) ReaderFailBadValue("stress radial scans");
  series->m_strSeriesStepUnit = u"deg";
  series->m_strSeriesLengthUnit = u"deg";
  series->m_dSeriesRatio = 1.0;
  series->m_dSeriesStep = dInterval;

  // Each scan levelled on its two ends (5 % of its points each), then centred on its middle.
  const int nEnd = nx * 5 / 100;
  if (nEnd < 1) ReaderFailBadValue("stress scans too short to level");
  for (INT_PTR k = 0; k < series->GetMemberArraySize(); ++k) {
    CKXMatrix16* p = series->GetMember(k);
    if (p == nullptr) ReaderFailBadValue("stress radial scan");
    CMask ends(p->GetNx(), 1);
    for (int i = 0; i < p->GetNx(); ++i)
      ends.Cell(i, 0) = (i < nEnd || i >= p->GetNx() - nEnd) ? MASK_MEASURED : MASK_NOT_MEASURED;
    if (!LevelMatrix16InPlace(p, &ends)) ReaderFailBadValue("stress scan levelling");
    p->RecomputeZRange();
  }
  CentreSeriesProfiles(static_cast<int>(std::trunc(0.08 * nx)), series.get());
  series->RecomputeZRange();

  std::unique_ptr<CDiscMatrix> disc = MakeDiscMatrixIfPolar(series.get());
  if (!disc) ReaderFailBadValue("stress disc");
  const double dLengthFactor = UnitToMillimetreFactor(disc->GetLengthUnit(1));
  const double dLength = (disc->GetNx() - 1) * disc->GetStep(1) * UnitToMillimetreFactor(disc->GetStepUnit(1)) /
                         (dLengthFactor != 0 ? dLengthFactor : 1.0);
  disc->SetAxisOffset(1, -dLength / 2);
  FinishMatrix(*disc, strPath);
  return disc;
}

}  // namespace

int LoadXmlDocument(TStressProperties& properties, const CString& strPath) {
  const std::vector<BYTE> head = ReadFileHead(strPath, STRESS_XML_MAX_BYTES + 1);
  if (head.empty() || head.size() > STRESS_XML_MAX_BYTES) return 0;
  std::string xml(head.begin(), head.end());
  if (xml.compare(0, 3, "\xEF\xBB\xBF") == 0) xml.erase(0, 3);
  const size_t first = xml.find_first_not_of(" \t\r\n");
  if (first == std::string::npos || xml[first] != '<' || xml.find('>', first) == std::string::npos) return 0;
  SpyLogPrintf(u"INFOS: ******** start of xml parsed from file %s", strPath.GetString());
  SpyLogPrintf(u"%s", CString::FromUtf8(xml).GetString());
  SpyLogPrintf(u"INFOS: ******** end of xml parsed from file %s", strPath.GetString());
  auto take = [&](const char* name, CString& value) {
    std::string text;
    if (FindElementText(xml, name, text)) value = CString::FromUtf8(text);
  };
  take("Version", properties.Version);
  take("LastModified", properties.LastModified);
  take("FileType", properties.FileType);
  take("FilePath", properties.FilePath);
  std::string section;
  const bool bSection = FindElementText(xml, "StressProperties", section);
  for (const auto& [name, field] : StressValueFields()) {
    std::string text;
    // Values are looked for inside the StressProperties element, anywhere when it is missing.
    if (FindElementText(bSection ? section : xml, name, text)) properties.*field = CString::FromUtf8(text);
  }
  return 1;
}

std::string BuildStressPropertiesXml(const TStressProperties& p) {
  auto element = [](const char* indent, const char* name, const CString& value) {
    return std::string(indent) + "<" + name + ">" + EncodeEntities(value.ToUtf8()) + "</" + name + ">\r\n";
  };
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<StressData>\r\n  <Header>\r\n";
  xml += element("    ", "FilePath", p.FilePath);
  xml += element("    ", "LastModified", p.LastModified);
  xml += element("    ", "FileType", p.FileType);
  xml += element("    ", "Version", p.Version);
  xml += "  </Header>\r\n  <StressProperties>\r\n";
  for (const auto& [name, field] : StressValueFields()) xml += element("    ", name, p.*field);
  xml += "  </StressProperties>\r\n</StressData>\r\n";
  return xml;
}

int SaveStressPropertiesXml(const TStressProperties& properties, const CString& strPath) {
  return WriteFileReplacing(strPath, BuildStressPropertiesXml(properties)) ? 1 : 0;
}

BOOL IsZ42StressFile(const CString& strPath) {
  const CString base = PairBase(strPath);
  return IsRegularFile(PairPath(base, u".xml", u".XML")) && IsRegularFile(PairPath(base, u".map", u".MAP"));
}

CKXMatrix16* LoadZ42StressFile(const CString& strPath) {
  return GuardLoad("LoadZ42StressFile", strPath, [&] { return LoadStressPair(strPath); }).release();
}

BOOL SaveZ42StressMapFile(const CString& strPath, const CKXMatrix16* pStudiable) {
  if (pStudiable == nullptr) return FALSE;
  try {
    const CKXMatrix16& m = *pStudiable;
    const CString base = PairBase(strPath);
    const CString xmlPath = base + u".xml";
    const bool bDisc = m.GetStudiableType() == STUDIABLE_DISC;
    const SHORT stepAxis = bDisc ? 2 : 1;
    const double dStepDeg =
        m.GetStep(stepAxis) * UnitToMillimetreFactor(m.GetStepUnit(stepAxis)) / UnitToMillimetreFactor(u"deg");
    TStressProperties p;
    p.FilePath = xmlPath;
    p.LastModified = CTime::GetCurrentTime().Format(u"%Y/%m/%d %H:%M:%S");
    p.FileType = u"StressData3D";
    p.Version = u"7.2";
    p.DataType = u"Surface";
    p.RadialScanInterval = CString::FromUtf8(FormatC("%g", dStepDeg));
    p.WaferDiameter = CString::FromUtf8(FormatC("%g", 2 * GetMatrixOuterCoordinateMm(m) / 1000.0));
    // Both files complete before either replaces its previous version.
    const std::vector<BYTE> map = BuildZ42MapBytes(m);
    return WriteFileSetReplacing(
        {{base + u".map", std::string(map.begin(), map.end())}, {xmlPath, BuildStressPropertiesXml(p)}});
  } catch (std::exception&) {  // the framework's exceptions, memory
  }
  return FALSE;
}

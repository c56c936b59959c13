/*
 * Turns a wafer-stress pair, an XML record and a height map sharing one base name, into a disc
 * matrix, and writes such a pair from a matrix. Detection, loading and saving first cut the path
 * down to that base, so either file of a pair stands for both. Loading takes the angle between
 * scans from the XML and the heights from the map, then goes from surface to series to disc,
 * levelling and centring the scans while they are still separate profiles. One table of element
 * names and member pointers drives both the reading and the writing of the property values, so the
 * two stay in step.
 */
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
#include "MessageBoxes.h"
#include "ReaderCore.h"
#include "SeriesKernels.h"
#include "ShellState.h"
#include "SpyLog.h"
#include "SplitPath.h"
#include "Units.h"
#include "WriterCore.h"
#include "XmlDocument.h"
#include "Z42MapFile.h"
#include "ComputationContext.h"
#include "Utilities.h"

namespace {

// The fields of the record with their element names, in the order they are written.
std::vector<std::pair<const char*, CString TStressProperties::*>> StressValueFields() {
  // A row added here is both read by LoadXmlDocument and written by CreateStressPropertiesElement.
  // The name must match the XML element exactly, as it goes into the query unchanged.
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

// The pair's base: the path's folder and its name without extension.
CString PairBase(const CString& strPath) {
  CSplitPath split(strPath);
  return split.m_strDrive + split.m_strDir + split.m_strName;
}

// A companion by its extension in lower case, as written, then in upper case.
CString PairPath(const CString& strBase, const char16_t* pszLower, const char16_t* pszUpper) {
  // When neither spelling exists the lower-case path comes back, so the caller's own load reports
  // the failure. Only these two spellings are tried: "a.Xml" is not found on a case-sensitive file
  // system.
  const CString lower = strBase + pszLower;
  if (IsRegularFile(lower)) return lower;
  const CString upper = strBase + pszUpper;
  return IsRegularFile(upper) ? upper : lower;
}

// The lines after each ReaderFail call use the value just tested, so they rely on that call not
// returning. The map, the series and the disc are held by unique_ptr, which frees them when a
// later step fails.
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

  // Here nx is the number of points in one radial scan and ny the number of scans.
  const int nx = map->GetNx(), ny = map->GetNy();
  std::unique_ptr<CKXMatrix16Series> series =
      SurfaceToSeries(map.get(), TRUE, ny, CRealPoint{0.0, 0.0}, CRealPoint{1.0, 1.0}, FALSE, ShowUserMessage, CurrentComputationContext());
  if (!series) ReaderFailBadValue("stress radial scans");
  // The angular axis is set by hand because the angle between scans is in the XML record, not in
  // the map. It has to be in place before the series is turned into a disc below.
  series->m_strSeriesStepUnit = u"deg";
  series->m_strSeriesLengthUnit = u"deg";
  series->m_dSeriesRatio = 1.0;
  series->m_dSeriesStep = dInterval;

  // Each scan levelled on its two ends (5 % of its points each), then centred on its middle.
  const int nEnd = nx * 5 / 100;
  // The integer division drops the fraction: 250 points give 12 at each end, 20 give 1 and 19 give
  // 0. Scans under 20 points are refused, as their mask would leave no point to level on.
  if (nEnd < 1) ReaderFailBadValue("stress scans too short to level");
  for (INT_PTR k = 0; k < series->GetMemberArraySize(); ++k) {
    CKXMatrix16* p = series->GetMember(k);
    if (p == nullptr) ReaderFailBadValue("stress radial scan");
    // Only the two ends count for the levelling. With 100 points, nEnd is 5 and cells 0 to 4 and
    // 95 to 99 are marked measured; the middle is masked out, so the wafer's bow does not tilt the
    // reference.
    CMask ends(p->GetNx(), 1);
    for (int i = 0; i < p->GetNx(); ++i)
      ends.Cell(i, 0) = (i < nEnd || i >= p->GetNx() - nEnd) ? MASK_MEASURED : MASK_NOT_MEASURED;
    if (!LevelMatrix16InPlace(p, &ends)) ReaderFailBadValue("stress scan levelling");
    // Levelling has changed the samples, so the range held by the profile is renewed.
    p->RecomputeZRange();
  }
  // The width passed is 8 % of the scan's points, cut to a whole number: 130 points give 10.4,
  // hence 10. This follows the levelling, so the middle is taken from scans already set on their
  // ends.
  CentreSeriesProfiles(SaturatedLong(std::trunc(0.08 * nx)), series.get());
  series->RecomputeZRange();

  std::unique_ptr<CDiscMatrix> disc = MakeDiscMatrixIfPolar(series.get());
  if (!disc) ReaderFailBadValue("stress disc");
  // The length runs from the first point to the last, hence nx - 1 steps, and is converted from
  // the step unit through millimetres to the length unit. For 201 points 500 µm apart and a length
  // unit of mm it is 200 * 500 * 0.001 = 100, and the offset of -50 puts zero at the middle of the
  // diameter. A zero unit factor is replaced by 1 to avoid dividing by it.
  const double dLengthFactor = UnitToMillimetreFactor(disc->GetLengthUnit(1));
  const double dLength = (disc->GetNx() - 1) * disc->GetStep(1) * UnitToMillimetreFactor(disc->GetStepUnit(1)) /
                         (dLengthFactor != 0 ? dLengthFactor : 1.0);
  disc->SetAxisOffset(1, -dLength / 2);
  FinishMatrix(*disc, strPath);
  return disc;
}

}  // namespace

int LoadXmlDocument(TStressProperties& properties, const CString& strPath) {
  CXmlDocument doc;
  doc.SetValidateOnParse(TRUE);
  if (!doc.Load(strPath)) return 0;
  if (IsDebugOutputEnabled()) {
    SpyLogPrintf(u"INFOS: ******** start of xml parsed from file %s", strPath.GetString());
    SpyLogWrite(doc.GetDocumentElement().GetXml());
    SpyLogPrintf(u"INFOS: ******** end of xml parsed from file %s", strPath.GetString());
  }
  const CXmlNode root = doc.GetDocumentElement();
  // The text of the first match; FALSE, the value left as it was, without one.
  auto take = [&](LPCTSTR pszQuery, CString& value) -> BOOL {
    // A query that throws counts as a missing element, so one bad lookup does not abort the whole
    // read.
    try {
      const CXmlNode node = root.SelectSingleNode(pszQuery);
      if (!node) return FALSE;
      value = node.GetText();
      return TRUE;
    } catch (const CXmlException&) {
      return FALSE;
    }
  };
  // The required values go to a scratch record first. A file with a Version but no FileType then
  // returns 0 without having touched the caller's record.
  TStressProperties read;
  if (!take(u"//Version", read.Version) || !take(u"//LastModified", read.LastModified) ||
      !take(u"//FileType", read.FileType))
    return 0;
  properties.Version = read.Version;
  properties.LastModified = read.LastModified;
  properties.FileType = read.FileType;
  // The result of take is ignored on purpose: a missing property keeps what the caller had put
  // there. FilePath is not read back from the file at all.
  for (const auto& [name, field] : StressValueFields())
    take(u"//StressProperties/" + CString::FromUtf8(name), properties.*field);
  return 1;
}

CXmlNode CreateTextElement(CXmlNode parent, LPCTSTR pszName, const CString& strText) {
  CXmlNode element = parent.AppendElement(pszName);
  element.AppendText(strText);
  return element;
}

namespace {

CXmlNode CreateStressPropertiesElement(CXmlNode parent, const TStressProperties& p) {
  CXmlNode element = parent.AppendElement(u"StressProperties");
  // No value is skipped: one that was never set still gets its element.
  for (const auto& [name, field] : StressValueFields()) CreateTextElement(element, CString::FromUtf8(name), p.*field);
  return element;
}

BOOL CreateStressFileHeaderElement(CXmlDocument& doc, const TStressProperties& p) {
  CXmlNode root = doc.CreateDocumentElement(u"QPProfilerFileHeader");
  if (!root) return FALSE;
  CreateTextElement(root, u"Version", p.Version);
  CreateTextElement(root, u"FilePath", p.FilePath);
  CreateTextElement(root, u"LastModified", p.LastModified);
  CreateTextElement(root, u"FileType", p.FileType);
  CreateStressPropertiesElement(root, p);
  return TRUE;
}

}  // namespace

std::string BuildStressPropertiesXml(const TStressProperties& properties) {
  CXmlDocument doc;
  doc.CreateNew();
  if (!CreateStressFileHeaderElement(doc, properties)) return std::string();
  // As the document's own save writes it.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + doc.GetDocumentElement().GetXml().ToUtf8() + "\n";
}

int SaveStressPropertiesXml(const TStressProperties& properties, const CString& strPath) {
  CXmlDocument doc;
  doc.SetValidateOnParse(TRUE);
  doc.CreateNew();
  if (!CreateStressFileHeaderElement(doc, properties)) return 0;
  return doc.Save(strPath) ? 1 : 0;
}

BOOL IsZ42StressFile(const CString& strPath) {
  // The path's own extension plays no part: with "a.xml" and "a.MAP" in the folder, "a.txt" passes
  // too.
  const CString base = PairBase(strPath);
  // Each spelling looked at once: the path PairPath picks is one of the two it has looked at.
  auto hasPair = [&](const char16_t* pszLower, const char16_t* pszUpper) {
    return IsRegularFile(base + pszLower) || IsRegularFile(base + pszUpper);
  };
  return hasPair(u".xml", u".XML") && hasPair(u".map", u".MAP");
}

CKXMatrix16* LoadZ42StressFile(const CString& strPath) {
  // The release hands the disc to the caller, who must delete it.
  return GuardLoad("LoadZ42StressFile", strPath, [&] { return LoadStressPair(strPath); }).release();
}

BOOL SaveZ42StressMapFile(const CString& strPath, const CKXMatrix16* pStudiable) {
  if (pStudiable == nullptr) return FALSE;
  try {
    const CKXMatrix16& m = *pStudiable;
    const CString base = PairBase(strPath);
    const CString xmlPath = base + u".xml";
    const bool bDisc = m.GetStudiableType() == STUDIABLE_DISC;
    // On a disc the angle is axis 2, axis 1 being the length along the diameter; for other
    // matrices the step of axis 1 is taken.
    const SHORT stepAxis = bDisc ? 2 : 1;
    // A step already in degrees keeps its value, since the two factors cancel.
    const double dStepDeg =
        m.GetStep(stepAxis) * UnitToMillimetreFactor(m.GetStepUnit(stepAxis)) / UnitToMillimetreFactor(u"deg");
    // Only what the matrix can tell is filled in; fields such as Speed or MaterialName stay empty
    // in the record.
    TStressProperties p;
    p.FilePath = xmlPath;
    p.LastModified = CTime::GetCurrentTime().Format(u"%Y/%m/%d %H:%M:%S");
    p.FileType = u"StressData3D";
    p.Version = u"7.2";
    p.DataType = u"Surface";
    // This is the value LoadStressPair needs to rebuild the angles. "%g" keeps six significant
    // digits, so 0.123456789 is written as 0.123457.
    p.RadialScanInterval = CString::FromUtf8(FormatC("%g", dStepDeg));
    // Twice the outer coordinate, divided by 1000: 100 mm gives 0.2, a diameter in metres.
    p.WaferDiameter = CString::FromUtf8(FormatC("%g", 2 * GetMatrixOuterCoordinateMm(m) / 1000.0));
    // Both files complete before either replaces its previous version.
    const std::vector<BYTE> map = BuildZ42MapBytes(m);
    // Both names take the lower-case extension, the one PairPath prefers, so a later load picks
    // these files even beside an older upper-case pair.
    return WriteFileSetReplacing(
        {{base + u".map", std::string(map.begin(), map.end())}, {xmlPath, BuildStressPropertiesXml(p)}});
  } catch (std::exception&) {  // the framework's exceptions, memory
  }
  return FALSE;
}

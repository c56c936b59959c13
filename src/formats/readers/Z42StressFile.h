// Wafer-stress pairs: an XML file of stress properties and a binary MAP height map of the same name
// in the same folder, whose rows are radial scans at a fixed angular interval. Read into a disc and
// written back.
#pragma once

#include <memory>
#include <string>

#include "CString.h"
#include "Object.h"
#include "WinTypes.h"

class CKXMatrix16;
class CXmlNode;

// The text record of a stress XML file (every value a text, as found in the file).
struct TStressProperties {
  CString FilePath, Version, LastModified, FileType;
  CString RecipeId, DataType, WaferDiameter, RadialScanInterval, Speed, SamplingRate, AlignmentReference,
      AlignmentAngle, MaterialName, WaferElasticConstant, WaferThickness, PoissonsRatio, YoungsModulus, StylusForce,
      RangeResolution, ProfileType;
  // What a reader hangs on the record; deleted with it.
  std::unique_ptr<CObject> m_pObject;
};

// 1 when the file parses and holds "Version", "LastModified" and "FileType" (first match anywhere);
// the sixteen values come from "StressProperties", a missing one left as it was. 0 otherwise, the
// record unchanged. A "/DEBUG" run writes the parsed XML to the trace log.
int LoadXmlDocument(TStressProperties& properties, const CString& strPath);
// A child element of the parent holding one text.
CXmlNode CreateTextElement(CXmlNode parent, LPCTSTR pszName, const CString& strText);
// The XML text of the record: the root "QPProfilerFileHeader" with Version, FilePath, LastModified,
// FileType, then "StressProperties" with the sixteen values.
std::string BuildStressPropertiesXml(const TStressProperties& properties);
// That document saved to the path (through a temporary file); non-zero on success.
int SaveStressPropertiesXml(const TStressProperties& properties, const CString& strPath);

// TRUE when both files of the pair exist; neither is opened.
BOOL IsZ42StressFile(const CString& strPath);
// A new disc, or null.
CKXMatrix16* LoadZ42StressFile(const CString& strPath);
// The pair for the path (either extension): TRUE when both files were written; on failure the
// previous pair is left as it was.
BOOL SaveZ42StressMapFile(const CString& strPath, const CKXMatrix16* pStudiable);

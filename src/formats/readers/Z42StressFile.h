// Wafer-stress pairs: an XML file of stress properties and a binary MAP height map of the same name
// in the same folder, whose rows are radial scans at a fixed angular interval. Read into a disc and
// written back.
#pragma once

#include "CString.h"
#include "WinTypes.h"

class CKXMatrix16;

// The text record of a stress XML file (every value a text).
struct TStressProperties {
  CString FilePath, Version, LastModified, FileType;
  CString RecipeId, DataType, WaferDiameter, RadialScanInterval, Speed, SamplingRate, AlignmentReference,
      AlignmentAngle, MaterialName, WaferElasticConstant, WaferThickness, PoissonsRatio, YoungsModulus, StylusForce,
      RangeResolution, ProfileType;
};

// 1 when the file is an XML document and the record was filled from it (values missing from the
// file stay empty), 0 otherwise.
int LoadXmlDocument(TStressProperties& properties, const CString& strPath);
// The XML text of the record: a header element (FilePath, LastModified, FileType, Version), then the
// StressProperties element with its values.
std::string BuildStressPropertiesXml(const TStressProperties& properties);
// Writes that text to the path (through a temporary file); non-zero on success.
int SaveStressPropertiesXml(const TStressProperties& properties, const CString& strPath);

// TRUE when both files of the pair exist; neither is opened.
BOOL IsZ42StressFile(const CString& strPath);
// A new disc, or null.
CKXMatrix16* LoadZ42StressFile(const CString& strPath);
// The pair for the path (either extension): TRUE when both files were written; on failure the
// previous pair is left as it was.
BOOL SaveZ42StressMapFile(const CString& strPath, const CKXMatrix16* pStudiable);

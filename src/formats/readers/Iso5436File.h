// ISO 5436-2 text files of profiles (".smd"): detector, loader and writer.
#pragma once

#include <string>
#include <vector>

#include "CString.h"
#include "WinTypes.h"

class CKXMatrix16;
class CProxyBarGraph;

int IsIso5436File(const CString& strPath);
CKXMatrix16* LoadIso5436File(const CString& strPath, const CProxyBarGraph* pProgress);
// The parser on the normalised text; nComputedChecksum is compared with the file's own.
CKXMatrix16* LoadIso5436FileFromText(std::string text, unsigned nComputedChecksum, const CString& strPath,
                                     const CProxyBarGraph* pProgress);

// The running checksum of the format: unsigned bytes summed modulo 65535.
unsigned AddIso5436Checksum(unsigned nSum, const BYTE* p, size_t n);

struct TIsoParameterValue {
  CString strName, strValue, strUnit, strUncertainty;
};

// The settings of the export sheet that decide what is written.
struct TIsoExportOptions {
  int nAxisDataType = 1;  // 0 "integer", 1 "long integer" (L records), 2 "float", 3 "double" (D records)
  BOOL bIncremental = TRUE;
  BOOL bPtbExtensions = FALSE;
  BOOL bDate = FALSE, bTime = FALSE;
  std::int64_t nDateTime = 0;  // seconds since 1970, local time (0 when the studiable has no date)
  BOOL bInstrumentId = FALSE, bInstrumentSerial = FALSE;
  CString strInstrumentId, strInstrumentSerial;
  BOOL bLastCalibration = FALSE;
  std::int64_t nCalibrationDateTime = 0;  // seconds since 1970, local time
  BOOL bProbe = FALSE;
  CString strProbeId;
  double dTipRadius = 2.0;
  int nRadiusUnit = 2;  // 0 "m", 1 "mm", 2 "um", 3 "nm"
  double dTipAngle = 90.0;  // degrees
  BOOL bComment = FALSE;
  CString strComment;
  BOOL bOffset = FALSE, bSpeed = FALSE;
  double dOffset = 0, dSpeed = 0;
  BOOL bFilter = FALSE;
  int nFilterType = 0;  // 0 "Gaussian", 1 "Motif"
  double dLs = 2.5;     // µm
  double dLc = 0.8, dLf = 0, dMotifA = 0.5, dMotifB = 2.5;  // mm
  std::vector<TIsoParameterValue> parameters;
};

// Asks the settings through the installed questions (FALSE without them or on Cancel), then writes.
int SaveIso5436File(const CString& strPath, const CKXMatrix16* pProfile);
// The writer's core: 1 written, 0 refused or failed (the previous file is kept).
int SaveIso5436FileWithOptions(const TIsoExportOptions& options, const CString& strPath, const CKXMatrix16* pProfile);

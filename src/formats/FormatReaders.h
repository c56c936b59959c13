// The reader contract of the load dispatcher: what a loader sees of a load and what it answers, and
// the slots of the readers that the dispatcher's rows and detection orders name. The readers' folder
// fills the slots of the built readers in RegisterFormatReaders; the dispatcher calls it once, by
// name (objects that register themselves from a static library would be dropped by the linker).
#pragma once

#include <array>

#include "CString.h"
#include "WinTypes.h"

class CObArray;
class CUIntArray;
class CLoadingStudiableParams;
class CProxyBarGraph;

// What a loader sees of the load.
struct TLoadCall {
  const CString& strPath;
  CObArray& results;
  BOOL bSilent;
  BOOL bBatch;
  CLoadingStudiableParams& params;
  const CProxyBarGraph& progress;
  int& nMultiLayerMark;
  CUIntArray& layerFlags;
  bool bDetecting;  // automatic detection (some loaders take other arguments then)
};

// A loader's answer: what it delivered, and a code the dispatcher returns at once (0: none).
struct TLoadResult {
  bool bDelivered = false;
  int nReturnAtOnce = 0;
  bool bEndWithCode = false;  // nReturnAtOnce ends the load even when it is 0
};

using PFN_DETECT = BOOL (*)(const CString&);
using PFN_LOAD = TLoadResult (*)(TLoadCall&);
// An extension (upper case, dot included) that a loader object claims beyond the filter table.
using PFN_HAS_EXTENSION = BOOL (*)(const CString&);

class TReader;
BOOL DetectWithReader(const TReader& reader, const CString& strPath);
TLoadResult LoadWithReader(const TReader& reader, TLoadCall& c);

// A reader's slot. Its detector and loader are run only through DetectWithReader and LoadWithReader,
// which run them in the metric system: a new matrix takes the axes of the thread's unit system, and a
// file's lengths are what the file says, never the user's choice (the load converts them to it
// afterwards).
class TReader {
 public:
  TReader() = default;
  TReader(const char* pszReaderName, PFN_DETECT pfnDetect, PFN_LOAD pfnLoad, PFN_HAS_EXTENSION pfnHasExtension = nullptr)
      : pszName(pszReaderName), m_pfnDetect(pfnDetect), m_pfnLoad(pfnLoad), m_pfnHasExtension(pfnHasExtension) {}

  const char* pszName = "";
  bool IsBuilt() const { return m_pfnDetect != nullptr; }  // else its rows refuse
  bool Loads() const { return m_pfnLoad != nullptr; }      // else recognised, nothing to load
  BOOL HasExtension(const CString& strUpper) const { return m_pfnHasExtension ? m_pfnHasExtension(strUpper) : FALSE; }

 private:
  friend BOOL DetectWithReader(const TReader&, const CString&);
  friend TLoadResult LoadWithReader(const TReader&, TLoadCall&);
  PFN_DETECT m_pfnDetect = nullptr;
  PFN_LOAD m_pfnLoad = nullptr;
  PFN_HAS_EXTENSION m_pfnHasExtension = nullptr;
};

// Every reader the dispatcher knows, built or not.
enum EReader {
  R_VELK, R_ORVANE_MAP, R_PRF_V2, R_ASCII_PRF, R_GALVOR_TOP, R_GALVOR_PIP, R_GALVOR_HWP, R_MAHR_PCD, R_MAHR_PRF,
  R_UBM_ASCII, R_UBM_BINARY, R_SOMICRONIC_MES, R_SOMICRONIC_PRO_V3, R_SOMICRONIC_PRO_V2, R_SDF, R_BCR_STM,
  R_ISO5436, R_GENERIC_ASCII, R_QRM_3DD, R_VARNLIFT_RWB, R_Z42_DAT, R_Z42_MAP, R_ZENTROVUE_XQT, R_Z42_STRESS,
  R_RODENSTOCK, R_FDS, R_TOPOMETRIX, R_PHASE_SHIFT_MAP, R_MICROMAP, R_CRESSLY, R_NANOSCOPE, R_SISCAN_SIS,
  R_MI_STP, R_ZYGO, R_NANOFOCUS, R_OG_TECHNOLOGY, R_VELVISTO, R_BSP, R_BYTE_ORDER_IMAGE, R_PICTURE, R_TIFF,
  R_DXF, R_SEDERMA_GRS, R_KON, R_PHI, R_TOPSYSTEM, R_WATERMAN_TXT, R_OPTIMET_JOB, R_ARGUS, R_ES, R_M96,
  R_TRAMLEY_AFM, R_XYZ, R_PICOTREL, R_SCANTRON_PRN, R_TECHLAB_RES, R_WYKO_OPD, R_BOD, R_DSBB, R_NEXIV_CSV,
  R_ICS, R_NEXIV_RAW, R_BRAMMEL_LOG, R_KEYWORD_DAT, R_LUMIVETO_PLU, R_OMBRELISK_RS3, R_SISCAN_SIP,
  R_OMICRON_TF, R_KORAD_KI, R_AFM_TEXT, R_SIGMA_DATA,
  R_PSIA_TIFF,  // tried after a TIFF file that its own loader did not read
  R_COUNT
};

using TReaderTable = std::array<TReader, R_COUNT>;

// Fills the slots of the foreign readers that are built; the others stay empty. Defined by the
// readers' folder.
void RegisterFormatReaders(TReaderTable& table);

// The slot of a reader, filled at the first call; an empty slot has no detector and refuses.
const TReader& FormatReader(EReader r);
// The reader's detector (FALSE for an empty slot) and loader (nothing delivered when it has none).
inline BOOL DetectWithReader(EReader r, const CString& strPath) { return DetectWithReader(FormatReader(r), strPath); }
inline TLoadResult LoadWithReader(EReader r, TLoadCall& c) { return LoadWithReader(FormatReader(r), c); }

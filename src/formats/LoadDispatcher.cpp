#include "LoadDispatcher.h"

#include <sys/stat.h>

#include <memory>
#include <new>
#include <vector>

#include "Array.h"
#include "Exceptions.h"
#include "FileSystem.h"
#include "FormatReaders.h"
#include "KXMatrix16.h"
#include "LoadBudget.h"
#include "LoadQuestions.h"
#include "LoadingStudiableParams.h"
#include "PostLoad.h"
#include "ProxyBarGraph.h"
#include "ReaderCore.h"
#include "RegistryGroup.h"
#include "SplitPath.h"
#include "SpyLog.h"

namespace {

// The own-format answer of the load under way, kept from its detection: asked again after the
// load, the detector would open the file once more.
struct TOwnFormatAnswer {
  CString strPath;
  int nAnswer = -1;  // -1: not asked
};
thread_local TOwnFormatAnswer t_ownFormat;

// Whether the last detector that accepted the file looked at its content (its name alone otherwise);
// the loader run after it takes it.
thread_local bool t_bDetectedByContent = false;
// The reason of the first loader that failed after a detector that read the file: the file is of its
// format, and the readers tried after it that accept any file of a name (".txt") have no say.
thread_local CString t_strContentFailure;

BOOL Detect(EReader r, const CString& strPath) {
  if (!FormatReader(r).IsBuilt()) return FALSE;
  CSharedFileHead* pHead = CSharedFileHead::For(strPath);
  const uint64_t nAsked = pHead ? pHead->GetQuestionCount() : 0;
  const BOOL bFound = DetectWithReader(r, strPath) == 1;
  if (bFound) t_bDetectedByContent = pHead == nullptr || pHead->GetQuestionCount() != nAsked;
  if (r == R_VELK) t_ownFormat = {strPath, bFound ? 1 : 0};
  return bFound;
}

TLoadResult RunLoaderCaught(const TReader& reader, TLoadCall& c) {
  const INT_PTR before = c.results.GetSize();
  // Each loader's parts are bounded in all; a loader that fails leaves nothing charged to the next.
  CLoadBudget budget(c.strPath);
  try {
    return LoadWithReader(reader, c);
  } catch (CException& e) {
    TraceReaderFailure(reader.pszName, c.strPath, e.GetErrorText());
  } catch (std::exception& e) {
    TraceReaderFailure(reader.pszName, c.strPath, CString::FromUtf8(e.what()));
  }
  for (INT_PTR k = c.results.GetSize() - 1; k >= before; --k) {
    delete c.results[k];
    c.results.RemoveAt(k);
  }
  return {};
}

// The single catch of the dispatcher: a loader that throws after all delivers nothing, and whatever it
// appended is discarded. Called right after the detector that accepted the file.
TLoadResult RunLoader(EReader r, TLoadCall& c) {
  const TReader& reader = FormatReader(r);
  if (!reader.Loads()) return {};
  const bool bByContent = t_bDetectedByContent;
  const CString strBefore = GetLastReaderFailure();
  ClearLastReaderFailure();
  const TLoadResult got = RunLoaderCaught(reader, c);
  const CString strReason = GetLastReaderFailure();
  if (strReason.IsEmpty()) RestoreLastReaderFailure(strBefore);
  else if (!got.bDelivered && bByContent && t_strContentFailure.IsEmpty()) t_strContentFailure = strReason;
  return got;
}

// Dispatch rows by format id: the readers tried in turn (the first whose detector accepts and whose
// loader delivers wins).
struct TIdRow {
  std::vector<int> ids;
  std::vector<EReader> readers;
};
const std::vector<TIdRow>& IdRows() {
  static const std::vector<TIdRow> rows = {
      {{1, 2, 4, 5, 6, 7, 8, 9}, {R_VELK}}, {{11}, {R_ORVANE_MAP}}, {{12}, {R_PRF_V2, R_ASCII_PRF}},
      {{14}, {R_ASCII_PRF}}, {{15}, {R_PRF_V2}}, {{21}, {R_GALVOR_TOP}}, {{22}, {R_GALVOR_PIP}},
      {{23}, {R_GALVOR_HWP}}, {{31}, {R_MAHR_PCD}}, {{32}, {R_MAHR_PRF}}, {{41, 43}, {R_UBM_ASCII}},
      {{42, 44}, {R_UBM_BINARY}}, {{51}, {R_SOMICRONIC_MES}}, {{52}, {R_SOMICRONIC_PRO_V3, R_SOMICRONIC_PRO_V2}},
      {{61}, {R_SDF}}, {{62}, {R_BCR_STM}}, {{63}, {R_ISO5436}}, {{64, 65}, {R_GENERIC_ASCII}}, {{71}, {R_QRM_3DD}},
      {{72, 73}, {R_VARNLIFT_RWB}}, {{74}, {R_Z42_DAT}}, {{75}, {R_Z42_MAP}}, {{76}, {R_ZENTROVUE_XQT}},
      {{77}, {R_Z42_STRESS}}, {{81, 82}, {R_RODENSTOCK}}, {{91}, {R_FDS}}, {{101}, {R_TOPOMETRIX}},
      {{111}, {R_PHASE_SHIFT_MAP}}, {{121}, {R_MICROMAP}}, {{131, 132, 133}, {R_CRESSLY}},
      {{141, 142, 143, 144}, {R_NANOSCOPE}}, {{151}, {R_SISCAN_SIS}}, {{161}, {R_MI_STP}}, {{171}, {R_ZYGO}},
      {{181, 182}, {R_NANOFOCUS}}, {{191}, {R_OG_TECHNOLOGY}}, {{201}, {R_VELVISTO}}, {{211}, {R_BSP}},
      {{221}, {R_BYTE_ORDER_IMAGE}}, {{231, 233, 234}, {R_PICTURE}}, {{232}, {R_TIFF}}, {{242}, {R_DXF}},
      {{251}, {R_SEDERMA_GRS}}, {{253}, {R_KON}}, {{254}, {R_PHI}}, {{255}, {R_TOPSYSTEM}},
      {{256}, {R_WATERMAN_TXT}}, {{261}, {R_OPTIMET_JOB}}, {{271}, {R_ARGUS}}, {{281}, {R_ES}}, {{282}, {R_M96}},
      {{291}, {R_TRAMLEY_AFM}}, {{301}, {R_XYZ}}, {{311}, {R_PICOTREL}}, {{321}, {R_SCANTRON_PRN}},
      {{331}, {R_TECHLAB_RES}}, {{341}, {R_WYKO_OPD}}, {{351}, {R_BOD}}, {{361}, {}}, {{371}, {R_DSBB}},
      {{381}, {R_NEXIV_CSV}}, {{382}, {R_ICS}}, {{383}, {R_NEXIV_RAW}}, {{391}, {R_BRAMMEL_LOG}},
      {{401}, {R_KEYWORD_DAT}}, {{411}, {R_LUMIVETO_PLU}}, {{421}, {R_OMBRELISK_RS3}}, {{431}, {R_SISCAN_SIP}},
      {{441}, {R_OMICRON_TF}}, {{451}, {R_KORAD_KI}}};
  return rows;
}

const TIdRow* FindIdRow(int nFormatId) {
  for (const TIdRow& row : IdRows())
    for (int id : row.ids)
      if (id == nFormatId) return &row;
  return nullptr;
}

// The fixed order of automatic detection.
const EReader s_detectionOrder[] = {
    R_VELK, R_SDF, R_ORVANE_MAP, R_PRF_V2, R_ASCII_PRF, R_GALVOR_TOP, R_GALVOR_HWP, R_GALVOR_PIP, R_UBM_ASCII,
    R_UBM_BINARY, R_SOMICRONIC_MES, R_SOMICRONIC_PRO_V3, R_SOMICRONIC_PRO_V2, R_CRESSLY, R_MAHR_PCD, R_MAHR_PRF,
    R_WYKO_OPD, R_OG_TECHNOLOGY, R_PICTURE, R_TIFF, R_VELVISTO, R_QRM_3DD, R_Z42_DAT, R_VARNLIFT_RWB, R_Z42_MAP,
    R_Z42_STRESS, R_ZENTROVUE_XQT, R_TOPOMETRIX, R_NANOSCOPE, R_SISCAN_SIS, R_KORAD_KI, R_OMICRON_TF,
    R_PHASE_SHIFT_MAP, R_SEDERMA_GRS, R_MICROMAP, R_ZYGO, R_ARGUS, R_RODENSTOCK, R_OPTIMET_JOB, R_M96,
    R_SCANTRON_PRN, R_XYZ, R_ES, R_FDS, R_BSP, R_BOD, R_PHI, R_KON, R_BYTE_ORDER_IMAGE, R_TOPSYSTEM, R_MI_STP,
    R_DXF, R_DSBB, R_TRAMLEY_AFM, R_AFM_TEXT, R_PICOTREL, R_NANOFOCUS, R_GENERIC_ASCII, R_WATERMAN_TXT,
    R_TECHLAB_RES, R_ISO5436, R_BCR_STM, R_LUMIVETO_PLU, R_NEXIV_CSV, R_NEXIV_RAW, R_ICS, R_SIGMA_DATA,
    R_OMBRELISK_RS3, R_KEYWORD_DAT, R_BRAMMEL_LOG};

// The detectors of the importability test, in their order (the Mahr contour profiles and the
// Somicronic version-3 profiles included: detection loads them).
const EReader s_importableOrder[] = {
    R_VELK, R_ORVANE_MAP, R_PRF_V2, R_ASCII_PRF, R_GALVOR_TOP, R_GALVOR_PIP, R_GALVOR_HWP, R_MAHR_PCD, R_MAHR_PRF,
    R_UBM_ASCII, R_UBM_BINARY, R_SOMICRONIC_MES, R_SOMICRONIC_PRO_V3, R_SOMICRONIC_PRO_V2, R_SDF, R_QRM_3DD,
    R_Z42_DAT, R_VARNLIFT_RWB, R_Z42_MAP, R_ZENTROVUE_XQT, R_RODENSTOCK, R_FDS, R_WYKO_OPD, R_TOPOMETRIX,
    R_PHASE_SHIFT_MAP, R_MICROMAP, R_ZYGO, R_CRESSLY, R_NANOSCOPE, R_SISCAN_SIS, R_MI_STP, R_KORAD_KI,
    R_OMICRON_TF, R_OG_TECHNOLOGY, R_VELVISTO, R_BSP, R_BYTE_ORDER_IMAGE, R_TIFF, R_PICTURE, R_DXF,
    R_SEDERMA_GRS, R_ARGUS, R_OPTIMET_JOB, R_ES, R_M96, R_BOD, R_PHI, R_KON, R_TOPSYSTEM, R_DSBB,
    R_TRAMLEY_AFM, R_AFM_TEXT, R_SCANTRON_PRN, R_XYZ, R_PICOTREL, R_NANOFOCUS, R_WATERMAN_TXT, R_TECHLAB_RES,
    R_ISO5436, R_BCR_STM, R_KEYWORD_DAT, R_LUMIVETO_PLU, R_NEXIV_CSV, R_NEXIV_RAW, R_ICS, R_BRAMMEL_LOG,
    R_SIGMA_DATA, R_OMBRELISK_RS3, R_SISCAN_SIP};

bool IsFolder(const CString& strPath) {
  if (CSharedFileHead* pShared = CSharedFileHead::For(strPath)) return pShared->IsFolder();
  struct stat st;
  return ::stat(QPathToNative(strPath).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

thread_local CString t_strLoadFailure;

constexpr const char16_t* NO_READER_REASON = u"no reader recognises its format";
constexpr const char16_t* NOTHING_READ_REASON = u"no studiable could be read from it";

void DeleteFrom(CObArray& results, INT_PTR from) {
  for (INT_PTR k = results.GetSize() - 1; k >= from; --k) {
    delete results[k];
    results.RemoveAt(k);
  }
}

}  // namespace

BOOL IsFormatReaderAvailable(int nFormatId) {
  const TIdRow* row = FindIdRow(nFormatId);
  if (row == nullptr) return FALSE;
  for (EReader r : row->readers)
    if (FormatReader(r).IsBuilt()) return TRUE;
  return FALSE;
}

int AutoDetectAndLoadStudiables(const CString& strPath, CObArray& results, int bSilent,
                                CLoadingStudiableParams& params, int* pMultiLayerMark, CUIntArray* pLayerFlags) {
  if (strPath == u"*.*" || IsFolder(strPath)) return 0;
  const CProxyBarGraph progress(params.m_pProgressWnd);
  CLoadWaitCursor wait;
  results.RemoveAll();
  int nMark = 0;
  CUIntArray flags;
  TLoadCall call{strPath, results, bSilent, FALSE, params, progress, nMark, pLayerFlags ? *pLayerFlags : flags, true};
  // The detectors, and the loader that wins, look at one read of the file's head.
  CSharedFileHead head(strPath);
  bool bAsciiTried = false;
  for (EReader r : s_detectionOrder) {
    if (r == R_GENERIC_ASCII && bAsciiTried) continue;
    if (!Detect(r, strPath)) continue;
    if (r == R_OMICRON_TF) {
      DeleteFrom(results, 0);
      continue;
    }
    // A text table of points that the ASCII reader accepts too goes to it first: it reads a scan in
    // the table's own units (those of this program's export) and refuses a scattered cloud, which the
    // point-cloud reader then grids.
    const bool bByContent = t_bDetectedByContent;
    if (r == R_XYZ && Detect(R_GENERIC_ASCII, strPath)) {
      bAsciiTried = true;
      const TLoadResult got = RunLoader(R_GENERIC_ASCII, call);
      if (got.nReturnAtOnce != 0) {
        if (pMultiLayerMark) *pMultiLayerMark = nMark;
        return got.nReturnAtOnce;
      }
      if (got.bDelivered) break;
      t_bDetectedByContent = bByContent;
    }
    const TLoadResult got = RunLoader(r, call);
    if (got.nReturnAtOnce != 0 || got.bEndWithCode) {
      if (pMultiLayerMark) *pMultiLayerMark = nMark;
      return got.nReturnAtOnce;
    }
    // A TIFF file ends the detection whatever its loader delivered; a PSIA file goes to its own
    // loader.
    if (r == R_TIFF) {
      if (!got.bDelivered && Detect(R_PSIA_TIFF, strPath)) RunLoader(R_PSIA_TIFF, call);
      break;
    }
    if (got.bDelivered) break;
  }
  // The loader objects come after every detector, when nothing won.
  if (results.GetSize() == 0 && Detect(R_SISCAN_SIP, strPath)) {
    const TLoadResult got = RunLoader(R_SISCAN_SIP, call);
    if (got.nReturnAtOnce != 0) {
      if (pMultiLayerMark) *pMultiLayerMark = nMark;
      return got.nReturnAtOnce;
    }
  }
  for (INT_PTR k = 0; k < results.GetSize(); ++k)
    if (auto* m = dynamic_cast<CKXMatrix16*>(results[k]))
      if (m->GetZMin() == m->GetZMax()) m->CompactZRange(CurrentComputationContext());
  if (pMultiLayerMark) *pMultiLayerMark = nMark;
  return results.GetSize() > 0 ? 1 : 0;
}

CString GetLoadFailureReason() { return t_strLoadFailure; }

CString DescribeLoadFailure(const CString& strPath) {
  const CString reason = t_strLoadFailure.IsEmpty() ? CString(NO_READER_REASON) : t_strLoadFailure;
  return strPath + u": " + reason;
}

namespace {

int LoadStudiablesFromFileImpl(CString strPath, CObArray& results, int bSilent, int bBatch, int nFormatId,
                               CLoadingStudiableParams& params, bool& bDetected);

}  // namespace

int LoadStudiablesFromFile(CString strPath, CObArray& results, int bSilent, int bBatch, int nFormatId,
                           CLoadingStudiableParams& params) {
  ClearLastReaderFailure();
  t_strLoadFailure.Empty();
  t_strContentFailure.Empty();
  // The settings a load consults are looked up in one look at the store, not one per value.
  CRegistryReadBatch settings;
  // FIFOs, sockets and devices are refused by name before any reader opens them.
  struct stat st;
  const bool bFound = ::stat(QPathToNative(strPath).c_str(), &st) == 0;
  if (bFound && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
    t_strLoadFailure = u"not a regular file";
    return 0;
  }
  // One look at the path and one read of the file serve the whole load.
  CSharedFileHead head(strPath);
  head.SetKind(bFound && S_ISREG(st.st_mode), bFound && S_ISDIR(st.st_mode));
  bool bDetected = false;
  const int r = LoadStudiablesFromFileImpl(strPath, results, bSilent, bBatch, nFormatId, params, bDetected);
  // A refused load leaves nothing in the caller's array (a cancelled one leaves the caller what was read).
  if (r == 0) DeleteFrom(results, 0);
  if (r == 0) {
    t_strLoadFailure = !t_strContentFailure.IsEmpty() ? t_strContentFailure : GetLastReaderFailure();
    if (t_strLoadFailure.IsEmpty()) t_strLoadFailure = bDetected ? NOTHING_READ_REASON : NO_READER_REASON;
  }
  return r;
}

namespace {

int LoadStudiablesFromFileImpl(CString strPath, CObArray& results, int bSilent, int bBatch, int nFormatId,
                               CLoadingStudiableParams& params, bool& bDetected) {
  if (strPath == u"*.*" || IsFolder(strPath)) return 0;
  t_ownFormat = {};
  if (bSilent) params.m_MultiLayerMode = 0;
  const CProxyBarGraph progress(params.m_pProgressWnd);
  CLoadWaitCursor wait;
  results.RemoveAll();
  CUIntArray layerFlags;
  int nMark = 0;

  const TIdRow* row = (nFormatId == 0 || nFormatId == -1) ? nullptr : FindIdRow(nFormatId);
  if (row == nullptr) {
    const int r = AutoDetectAndLoadStudiables(strPath, results, bSilent, params, &nMark, &layerFlags);
    if (r == 2) return 2;
    bDetected = r == 1 || IsImportableFile(strPath);
  } else {
    TLoadCall call{strPath, results, bSilent, bBatch, params, progress, nMark, layerFlags, false};
    CSharedFileHead head(strPath);
    for (EReader r : row->readers) {
      if (!Detect(r, strPath)) continue;
      bDetected = true;
      if (r == R_OMICRON_TF) {
        DeleteFrom(results, 0);
        break;
      }
      const TLoadResult got = RunLoader(r, call);
      if (got.nReturnAtOnce != 0 || got.bEndWithCode) return got.nReturnAtOnce;
      if (got.bDelivered) break;
    }
  }

  for (INT_PTR k = results.GetSize() - 1; k >= 0; --k)
    if (results[k] == nullptr) results.RemoveAt(k);
  if (results.GetSize() == 0) return 0;
  // The short-wavelength filter is for new measurements: a file of the program's own holds what was
  // saved, which was filtered when it came in if it ever was; filtering it again at each opening
  // would smooth it a little more every time.
  const BOOL bFilter = params.m_MicroroughnessPrefs.m_bFilter;
  const bool bOwnFormat = t_ownFormat.nAnswer >= 0 && t_ownFormat.strPath == strPath ? t_ownFormat.nAnswer == 1
                                                                                      : Detect(R_VELK, strPath) != FALSE;
  if (bOwnFormat) params.m_MicroroughnessPrefs.m_bFilter = FALSE;
  for (INT_PTR k = 0; k < results.GetSize(); ++k) {
    auto* p = static_cast<CKXObject*>(results[k]);
    const int r = PostProcessLoadedStudiable(p, progress, bSilent, bBatch, params);
    if (r != 1) {
      params.m_MicroroughnessPrefs.m_bFilter = bFilter;
      return r;
    }
    p->SetFilePath(strPath);
  }
  params.m_MicroroughnessPrefs.m_bFilter = bFilter;
  CString strAxes;
  if (!ValidateLoadedAxes(results, &strAxes)) {
    if (t_strContentFailure.IsEmpty()) t_strContentFailure = strAxes;
    return 0;
  }
  if (results.GetSize() == 0) return 0;

  if (results.GetSize() > 1 && nMark) {
    ILoadQuestions* pQuestions = GetLoadQuestions();
    const int mode = params.m_MultiLayerMode;
    if (mode == 2 && !bSilent && pQuestions != nullptr) {
      CUIntArray ticks;
      for (INT_PTR k = 0; k < results.GetSize(); ++k) ticks.Add(k < layerFlags.GetSize() ? layerFlags[k] : 1);
      if (!pQuestions->ChooseLayers(results, params.m_RequiredLayerCount, ticks)) return 2;
      layerFlags.RemoveAll();
      for (INT_PTR k = 0; k < ticks.GetSize(); ++k) layerFlags.Add(ticks[k]);
    }
    if ((mode == 2 && !bSilent && pQuestions != nullptr) || (mode == 0 && !bSilent)) {
      bool bAny = false;
      for (INT_PTR k = 0; k < results.GetSize(); ++k) bAny = bAny || (k < layerFlags.GetSize() && layerFlags[k] == 1);
      CObArray kept;
      for (INT_PTR k = 0; k < results.GetSize(); ++k) {
        const bool bKeep = bAny ? (k < layerFlags.GetSize() && layerFlags[k] == 1) : k == 0;
        if (bKeep) kept.Add(results[k]);
        else delete results[k];
      }
      results.RemoveAll();
      for (INT_PTR k = 0; k < kept.GetSize(); ++k) results.Add(kept[k]);
    }
  }
  return 1;
}

}  // namespace

BOOL IsImportableFile(const CString& strPath) {
  CString drive, dir, name, ext;
  SplitPathParts(strPath, drive, dir, name, ext);
  if (name == u"*") return FALSE;
  CSharedFileHead head(strPath);
  for (EReader r : s_importableOrder)
    if (Detect(r, strPath)) return TRUE;
  t_strLoadFailure = NO_READER_REASON;
  return FALSE;
}

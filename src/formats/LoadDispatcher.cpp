#include "LoadDispatcher.h"

#include <sys/stat.h>

#include <memory>
#include <new>
#include <vector>

#include "Array.h"
#include "Exceptions.h"
#include "FileSystem.h"
#include "KXMatrix16.h"
#include "LoadQuestions.h"
#include "LoadingStudiableParams.h"
#include "PostLoad.h"
#include "ProfileAccess.h"
#include "ProxyBarGraph.h"
#include "ReaderCore.h"
#include "SplitPath.h"
#include "SpyLog.h"
#include "readers/ArgusFile.h"
#include "readers/AfmFiles.h"
#include "readers/AsciiImport.h"
#include "readers/BcrStmFile.h"
#include "readers/BodFile.h"
#include "readers/BrammelLogFile.h"
#include "readers/BspFile.h"
#include "readers/CresslyFile.h"
#include "readers/ByteOrderCloudFile.h"
#include "readers/DsbbFile.h"
#include "readers/DxfFile.h"
#include "readers/FdsFile.h"
#include "readers/GalvorFiles.h"
#include "readers/IcsFile.h"
#include "readers/Iso5436File.h"
#include "readers/KeywordDatFile.h"
#include "readers/KoradKiFile.h"
#include "readers/LumivetoPluFile.h"
#include "readers/MahrFile.h"
#include "readers/MicroMapFile.h"
#include "readers/XyzFile.h"
#include "readers/NanoScopeFile.h"
#include "readers/NexivFiles.h"
#include "readers/OmbreliskFile.h"
#include "readers/OptimetJobFile.h"
#include "readers/OrvaneMapFile.h"
#include "readers/PhaseShiftMapFile.h"
#include "readers/PictureFile.h"
#include "readers/PrfFile.h"
#include "readers/QrmProfileFiles.h"
#include "readers/PicotrelEzdFile.h"
#include "readers/MolecularImagingStpFile.h"
#include "readers/NanoFocusFile.h"
#include "readers/OgTechnologyFile.h"
#include "readers/ScanTronPrnFile.h"
#include "readers/SedermaGrsFile.h"
#include "readers/SiscanSipFile.h"
#include "readers/SiscanSisFile.h"
#include "readers/SmallProfileFiles.h"
#include "readers/TextProfileFiles.h"
#include "readers/TechLabResFile.h"
#include "readers/TopSystemFile.h"
#include "readers/TopometrixFile.h"
#include "readers/UbmAsciiFile.h"
#include "readers/UbmBinaryFile.h"
#include "readers/SdfFile.h"
#include "readers/SmallGridFiles.h"
#include "readers/SomicronicFile.h"
#include "readers/SorquelianFile.h"
#include "readers/TiffFile.h"
#include "readers/WykoOpdFile.h"
#include "readers/ZentrovueXqtFile.h"
#include "readers/Z42MapFile.h"
#include "readers/Z42StressFile.h"
#include "readers/ZygoDatFile.h"
#include "VelkBridge.h"

namespace {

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

struct TReader {
  const char* pszName;
  PFN_DETECT pfnDetect;  // null: the reader is not built yet, its rows refuse
  PFN_LOAD pfnLoad;
};

// A loader of one studiable: appended when not null.
template <class F>
TLoadResult Single(TLoadCall& c, F&& fn) {
  CKXObject* p = fn();
  if (p == nullptr) return {};
  c.results.Add(p);
  return {true, 0};
}

// A loader that appends: it delivered when the array grew.
template <class F>
TLoadResult Appends(TLoadCall& c, F&& fn) {
  const INT_PTR before = c.results.GetSize();
  fn();
  return {c.results.GetSize() > before, 0};
}

TLoadResult LoadVelk(TLoadCall& c) { return Single(c, [&] { return LoadVelkFile(c.strPath, c.bSilent, 1, 1); }); }
TLoadResult LoadSdf(TLoadCall& c) { return Single(c, [&] { return LoadSdfFile(c.strPath); }); }
TLoadResult LoadSiscanSis(TLoadCall& c) {
  TLoadResult r = Appends(c, [&] { LoadSiscanSisFile(c.strPath, c.results, c.params.m_MultiLayerMode); });
  if (c.results.GetSize() > 1) c.nMultiLayerMark = 1;
  return r;
}
// The loader object of its format: any result but 1 ends the load at once (a failure delivers nothing).
TLoadResult LoadSiscanSip(TLoadCall& c) {
  const int r = CFFLoaderSiscan().Load(c.strPath, c.results, c.bSilent, c.progress, nullptr);
  if (r == 1) return {c.results.GetSize() > 0, 0};
  if (r == 2) return {false, 2};
  for (INT_PTR k = 0; k < c.results.GetSize(); ++k) delete c.results[k];
  c.results.RemoveAll();
  return {};
}
BOOL IsSiscanSipFile(const CString& strPath) { return CFFLoaderSiscan().CanLoad(strPath); }
TLoadResult LoadMolecularImagingStp(TLoadCall& c) {
  TLoadResult r = Appends(c, [&] { LoadMolecularImagingStpFile(c.strPath, c.results, c.params.m_MultiLayerMode); });
  c.nMultiLayerMark = 1;
  return r;
}
TLoadResult LoadNanoFocus(TLoadCall& c) { return Single(c, [&] { return LoadNanoFocusFile(c.strPath); }); }
TLoadResult LoadOgTechnology(TLoadCall& c) {
  return Single(c, [&] { return LoadOgTechnologyFile(c.strPath, c.bSilent, c.progress); });
}
TLoadResult LoadSedermaGrs(TLoadCall& c) { return Single(c, [&] { return LoadSedermaGrsFile(c.strPath, c.bSilent); }); }
TLoadResult LoadArgus(TLoadCall& c) { return Single(c, [&] { return LoadArgusFile(c.strPath); }); }
TLoadResult LoadTramleyAfm(TLoadCall& c) { return Appends(c, [&] { LoadTramleyAfmFile(c.strPath, c.results); }); }
TLoadResult LoadAfmText(TLoadCall& c) { return Appends(c, [&] { LoadAfmTextFile(c.strPath, c.results); }); }
TLoadResult LoadPicotrelEzd(TLoadCall& c) {
  TLoadResult r =
      Appends(c, [&] { LoadPicotrelEzdFile(c.strPath, c.results, c.params.m_MultiLayerMode, c.layerFlags); });
  if (c.results.GetSize() > 1) c.nMultiLayerMark = 1;
  return r;
}
TLoadResult LoadNexivRaw(TLoadCall& c) { return Single(c, [&] { return LoadNexivRawFile(c.strPath); }); }
TLoadResult LoadNexivCsv(TLoadCall& c) { return Single(c, [&] { return LoadNexivCsvFile(c.strPath); }); }
TLoadResult LoadIcs(TLoadCall& c) {
  TLoadResult r = Appends(c, [&] { LoadIcsFile(c.strPath, c.results); });
  if (c.results.GetSize() > 1) c.nMultiLayerMark = 1;
  return r;
}
TLoadResult LoadKoradKi(TLoadCall& c) {
  TLoadResult r = Appends(c, [&] { LoadKoradKiFile(c.strPath, c.results, c.params.m_MultiLayerMode); });
  if (c.results.GetSize() > 1) c.nMultiLayerMark = 1;
  return r;
}
TLoadResult LoadBrammelLog(TLoadCall& c) { return Single(c, [&] { return LoadBrammelLogFile(c.strPath, c.bSilent); }); }
TLoadResult LoadTiff(TLoadCall& c) { return Single(c, [&] { return LoadTiffFile(c.strPath); }); }
TLoadResult LoadZygo(TLoadCall& c) { return Single(c, [&] { return LoadZygoDatFile(c.strPath); }); }
TLoadResult LoadPhaseShift(TLoadCall& c) { return Single(c, [&] { return LoadPhaseShiftMapFile(c.strPath); }); }
TLoadResult LoadTechLab(TLoadCall& c) { return Single(c, [&] { return LoadTechLabResFile(c.strPath); }); }
TLoadResult LoadTopometrix(TLoadCall& c) { return Single(c, [&] { return LoadTopometrixFile(c.strPath); }); }
TLoadResult LoadBcrStm(TLoadCall& c) { return Single(c, [&] { return LoadBcrStmFile(c.strPath); }); }
TLoadResult LoadSorquelian(TLoadCall& c) { return Single(c, [&] { return LoadSorquelianFile(c.strPath); }); }
TLoadResult LoadXqt(TLoadCall& c) { return Single(c, [&] { return LoadZentrovueXqtFile(c.strPath); }); }
TLoadResult LoadPhi(TLoadCall& c) { return Single(c, [&] { return LoadPhiFile(c.strPath); }); }
TLoadResult LoadKon(TLoadCall& c) { return Single(c, [&] { return LoadKonFile(c.strPath, c.progress); }); }
TLoadResult LoadM96(TLoadCall& c) { return Single(c, [&] { return LoadM96File(c.strPath); }); }
TLoadResult LoadBod(TLoadCall& c) { return Single(c, [&] { return LoadBodFile(c.strPath); }); }
TLoadResult LoadBsp(TLoadCall& c) { return Single(c, [&] { return LoadBspFile(c.strPath); }); }
TLoadResult LoadByteOrderImage(TLoadCall& c) {
  return Single(c, [&] { return LoadByteOrderImageFile(c.strPath, c.bSilent, c.progress); });
}
TLoadResult LoadGalvorPip(TLoadCall& c) { return Single(c, [&] { return LoadGalvorPipFile(c.strPath); }); }
TLoadResult LoadGalvorHwp(TLoadCall& c) { return Single(c, [&] { return LoadGalvorHwpFile(c.strPath); }); }
TLoadResult LoadGalvorTop(TLoadCall& c) { return Single(c, [&] { return LoadGalvorTopFile(c.strPath, c.progress); }); }
TLoadResult LoadSigmaData(TLoadCall& c) { return Single(c, [&] { return LoadSigmaDataFile(c.strPath); }); }
TLoadResult LoadWatermanTxt(TLoadCall& c) { return Single(c, [&] { return LoadWatermanTxtFile(c.strPath, c.bSilent); }); }
TLoadResult LoadScanTronPrn(TLoadCall& c) { return Single(c, [&] { return LoadScanTronPrnFile(c.strPath, c.progress); }); }
TLoadResult LoadEs(TLoadCall& c) { return Single(c, [&] { return LoadEsFile(c.strPath); }); }
TLoadResult LoadRodenstock(TLoadCall& c) { return Single(c, [&] { return LoadRodenstockFile(c.strPath); }); }
TLoadResult LoadDsbb(TLoadCall& c) { return Single(c, [&] { return LoadDsbbFile(c.strPath); }); }
TLoadResult LoadFds(TLoadCall& c) { return Single(c, [&] { return LoadFdsFile(c.strPath, c.progress); }); }
TLoadResult LoadOrvaneMap(TLoadCall& c) { return Single(c, [&] { return LoadOrvaneTessickMapFile(c.strPath); }); }
TLoadResult LoadOmbrelisk(TLoadCall& c) { return Single(c, [&] { return LoadOmbreliskRs3File(c.strPath); }); }
TLoadResult LoadLumivetoPlu(TLoadCall& c) {
  TLoadResult r = Appends(c, [&] { LoadLumivetoPluFile(c.strPath, c.results, c.bSilent, c.params.m_MultiLayerMode); });
  if (c.results.GetSize() > 1) c.nMultiLayerMark = 1;
  return r;
}
TLoadResult LoadPrfV2(TLoadCall& c) { return Single(c, [&] { return LoadPrfV2File(c.strPath); }); }
TLoadResult LoadAsciiPrf(TLoadCall& c) { return Single(c, [&] { return LoadAsciiPrfProfile(c.strPath); }); }
TLoadResult LoadMahrPrf(TLoadCall& c) { return Single(c, [&] { return LoadMahrPrfFile(c.strPath); }); }
TLoadResult LoadMahrPcd(TLoadCall& c) { return Single(c, [&] { return LoadMahrPcdFile(c.strPath); }); }
TLoadResult LoadUbmAscii(TLoadCall& c) {
  BOOL bCancelled = FALSE;
  TLoadResult r = Single(c, [&] { return LoadUbmAsciiFile(c.strPath, c.bSilent, &bCancelled); });
  if (bCancelled) r.nReturnAtOnce = 2;
  return r;
}
TLoadResult LoadUbmBinary(TLoadCall& c) {
  return Appends(c, [&] { LoadUbmBinaryFile(c.strPath, c.results, c.bSilent); });
}
TLoadResult LoadSomicronicMes(TLoadCall& c) { return Single(c, [&] { return LoadSomicronicMesFile(c.strPath); }); }
TLoadResult LoadSomicronicProV3(TLoadCall& c) { return Single(c, [&] { return LoadSomicronicProV3File(c.strPath); }); }
TLoadResult LoadSomicronicProV2(TLoadCall& c) { return Single(c, [&] { return LoadSomicronicProV2File(c.strPath); }); }
TLoadResult LoadZ42Dat(TLoadCall& c) { return Single(c, [&] { return LoadZ42DatFile(c.strPath); }); }
TLoadResult LoadVarnlift(TLoadCall& c) { return Single(c, [&] { return LoadVarnliftRwbFile(c.strPath); }); }
TLoadResult LoadQrm3dd(TLoadCall& c) { return Single(c, [&] { return LoadQrmPelzor3ddFile(c.strPath); }); }
TLoadResult LoadCressly(TLoadCall& c) { return Single(c, [&] { return LoadCresslyImageFile(c.strPath); }); }
TLoadResult LoadOptimetJob(TLoadCall& c) { return Single(c, [&] { return LoadOptimetJobFile(c.strPath); }); }
TLoadResult LoadMicroMap(TLoadCall& c) { return Single(c, [&] { return LoadMicroMapFile(c.strPath); }); }
TLoadResult LoadZ42Map(TLoadCall& c) { return Single(c, [&] { return LoadPelzorMapSurface(c.strPath); }); }
TLoadResult LoadZ42Stress(TLoadCall& c) { return Single(c, [&] { return LoadZ42StressFile(c.strPath); }); }
TLoadResult LoadTopSystem(TLoadCall& c) { return Single(c, [&] { return LoadTopSystemFile(c.strPath, c.progress); }); }
TLoadResult LoadKeywordDat(TLoadCall& c) { return Single(c, [&] { return LoadKeywordDatFile(c.strPath); }); }
TLoadResult LoadOpd(TLoadCall& c) { return Single(c, [&] { return LoadWykoOpdFile(c.strPath); }); }
TLoadResult LoadIso(TLoadCall& c) { return Single(c, [&] { return LoadIso5436File(c.strPath, &c.progress); }); }
TLoadResult LoadGenericAscii(TLoadCall& c) {
  BOOL bCancelled = FALSE;
  TLoadResult r = Single(c, [&] { return LoadGenericAsciiFile(c.strPath, c.bSilent, &c.progress, &bCancelled); });
  if (bCancelled) r.nReturnAtOnce = 2;
  return r;
}
TLoadResult LoadXyz(TLoadCall& c) {
  if (!c.bDetecting) return Single(c, [&] { return LoadXyzAsciiFile(c.strPath, u"mm", u"mm", u"mm", &c.progress, 9); });
  const CString x = ShellGetProfileString(u"Settings\\FileFormat\\ASCII\\", u"ImportXUnit", u"µm");
  const CString y = ShellGetProfileString(u"Settings\\FileFormat\\ASCII\\", u"ImportYUnit", u"µm");
  const CString z = ShellGetProfileString(u"Settings\\FileFormat\\ASCII\\", u"ImportZUnit", u"µm");
  return Single(c, [&] { return LoadXyzAsciiFile(c.strPath, x, y, z, &c.progress, 1); });
}
TLoadResult LoadNanoScope(TLoadCall& c) {
  if (c.bDetecting) c.nMultiLayerMark = 1;
  TLoadResult r = Appends(c, [&] { LoadNanoScopeFile(c.strPath, c.results, c.bSilent); });
  c.nMultiLayerMark = 1;
  return r;
}

TLoadResult LoadPicture(TLoadCall& c) {
  CKXObject* p = nullptr;
  const int r = LoadPictureFile(p, c.strPath, c.bSilent);
  if (r == 2) return {false, 2};
  return Single(c, [&] { return p; });
}
// Any result but 1 is the load's answer at once.
TLoadResult LoadDxf(TLoadCall& c) {
  CKXMatrix16* p = nullptr;
  const int r = LoadDxfFile(c.strPath, p, c.bSilent);
  if (r != 1) return {false, r, true};
  return Single(c, [&] { return p; });
}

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
  R_OMICRON_TF, R_KORAD_KI, R_AFM_TEXT, R_SIGMA_DATA, R_COUNT
};

// The built readers; every other row has no detector and refuses.
const TReader& Reader(EReader r) {
  static const std::vector<TReader> table = [] {
    std::vector<TReader> t(R_COUNT, TReader{"", nullptr, nullptr});
    t[R_VELK] = {"Velk", IsVelkFile, LoadVelk};
    t[R_SISCAN_SIS] = {"SiscanSis", IsSiscanSisFile, LoadSiscanSis};
    t[R_SISCAN_SIP] = {"SiscanSip", IsSiscanSipFile, LoadSiscanSip};
    t[R_MI_STP] = {"MolecularImagingStp", IsMolecularImagingStpFile, LoadMolecularImagingStp};
    t[R_NANOFOCUS] = {"NanoFocus", IsNanoFocusFile, LoadNanoFocus};
    t[R_OG_TECHNOLOGY] = {"OgTechnology", IsOgTechnologyFile, LoadOgTechnology};
    t[R_SEDERMA_GRS] = {"SedermaGrs", IsSedermaGrsFile, LoadSedermaGrs};
    t[R_ARGUS] = {"Argus", IsArgusFile, LoadArgus};
    t[R_TRAMLEY_AFM] = {"TramleyAfm", IsTramleyAfmFile, LoadTramleyAfm};
    t[R_AFM_TEXT] = {"AfmText", IsAfmTextFile, LoadAfmText};
    t[R_PICOTREL] = {"PicotrelEzd", IsPicotrelEzdFile, LoadPicotrelEzd};
    t[R_NEXIV_RAW] = {"NexivRaw", IsNexivRawFile, LoadNexivRaw};
    t[R_NEXIV_CSV] = {"NexivCsv", IsNexivCsvFile, LoadNexivCsv};
    t[R_ICS] = {"Ics", IsIcsFile, LoadIcs};
    t[R_KORAD_KI] = {"KoradKi", IsKoradKiFile, LoadKoradKi};
    t[R_BRAMMEL_LOG] = {"BrammelLog", IsBrammelLogFile, LoadBrammelLog};
    t[R_SDF] = {"Sdf", IsSdfFile, LoadSdf};
    t[R_TIFF] = {"Tiff", IsTiffFile, LoadTiff};
    t[R_ZYGO] = {"ZygoDat", IsZygoDatFile, LoadZygo};
    t[R_WYKO_OPD] = {"WykoOpd", IsWykoOpdFile, LoadOpd};
    t[R_PHASE_SHIFT_MAP] = {"PhaseShiftMap", IsPhaseShiftMapFile, LoadPhaseShift};
    t[R_TECHLAB_RES] = {"TechLabRes", IsTechLabResFile, LoadTechLab};
    t[R_TOPOMETRIX] = {"Topometrix", IsTopometrixFile, LoadTopometrix};
    t[R_BCR_STM] = {"BcrStm", IsBcrStmFile, LoadBcrStm};
    t[R_VELVISTO] = {"Sorquelian", IsSorquelianFile, LoadSorquelian};
    t[R_ZENTROVUE_XQT] = {"ZentrovueXqt", IsZentrovueXqtFile, LoadXqt};
    t[R_PHI] = {"Phi", IsPhiFile, LoadPhi};
    t[R_KON] = {"Kon", IsKonFile, LoadKon};
    t[R_M96] = {"M96", IsM96File, LoadM96};
    t[R_BOD] = {"Bod", IsBodFile, LoadBod};
    t[R_BSP] = {"Bsp", IsBspFile, LoadBsp};
    t[R_BYTE_ORDER_IMAGE] = {"ByteOrderImage", IsByteOrderImageFile, LoadByteOrderImage};
    t[R_GALVOR_PIP] = {"GalvorPip", IsGalvorPipFile, LoadGalvorPip};
    t[R_GALVOR_HWP] = {"GalvorHwp", IsGalvorHwpFile, LoadGalvorHwp};
    t[R_GALVOR_TOP] = {"GalvorTop", IsGalvorTopFile, LoadGalvorTop};
    t[R_SIGMA_DATA] = {"SigmaData", IsSigmaDataFile, LoadSigmaData};
    t[R_WATERMAN_TXT] = {"WatermanTxt", IsWatermanTxtFile, LoadWatermanTxt};
    t[R_SCANTRON_PRN] = {"ScanTronPrn", IsScanTronPrnFile, LoadScanTronPrn};
    t[R_ES] = {"Es", IsEsFile, LoadEs};
    t[R_RODENSTOCK] = {"Rodenstock", IsRodenstockFile, LoadRodenstock};
    t[R_DSBB] = {"Dsbb", IsDsbbFile, LoadDsbb};
    t[R_FDS] = {"Fds", IsFdsFile, LoadFds};
    t[R_ORVANE_MAP] = {"OrvaneTessickMap", IsOrvaneTessickMapFile, LoadOrvaneMap};
    t[R_OMBRELISK_RS3] = {"OmbreliskRs3", IsOmbreliskRs3File, LoadOmbrelisk};
    t[R_LUMIVETO_PLU] = {"LumivetoPlu", IsLumivetoPluFile, LoadLumivetoPlu};
    t[R_OPTIMET_JOB] = {"OptimetJob", IsOptimetJobFile, LoadOptimetJob};
    t[R_MICROMAP] = {"MicroMap", IsMicroMapFile, LoadMicroMap};
    t[R_Z42_MAP] = {"Z42Map", IsZ42MapFile, LoadZ42Map};
    t[R_Z42_STRESS] = {"Z42Stress", IsZ42StressFile, LoadZ42Stress};
    t[R_TOPSYSTEM] = {"TopSystem", IsTopSystemFile, LoadTopSystem};
    t[R_KEYWORD_DAT] = {"KeywordDat", IsKeywordDatFile, LoadKeywordDat};
    t[R_OMICRON_TF] = {"OmicronTf", IsOmicronTfFile, nullptr};  // recognised, nothing to load
    t[R_NANOSCOPE] = {"NanoScope", IsNanoScopeFile, LoadNanoScope};
    t[R_GENERIC_ASCII] = {"GenericAscii", IsGenericAsciiFile, LoadGenericAscii};
    t[R_XYZ] = {"XyzAscii", IsXyzAsciiFile, LoadXyz};
    t[R_PRF_V2] = {"PrfV2", IsPrfV2File, LoadPrfV2};
    t[R_ASCII_PRF] = {"AsciiPrf", IsAsciiPrfFile, LoadAsciiPrf};
    t[R_MAHR_PRF] = {"MahrPrf", IsMahrPrfFile, LoadMahrPrf};
    t[R_MAHR_PCD] = {"MahrPcd", IsMahrPcdFile, LoadMahrPcd};
    t[R_UBM_ASCII] = {"UbmAscii", IsUbmAsciiFile, LoadUbmAscii};
    t[R_UBM_BINARY] = {"UbmBinary", IsUbmBinaryFile, LoadUbmBinary};
    t[R_SOMICRONIC_MES] = {"SomicronicMes", IsSomicronicMesFile, LoadSomicronicMes};
    t[R_SOMICRONIC_PRO_V3] = {"SomicronicProV3", IsSomicronicProV3File, LoadSomicronicProV3};
    t[R_SOMICRONIC_PRO_V2] = {"SomicronicProV2", IsSomicronicProV2File, LoadSomicronicProV2};
    t[R_Z42_DAT] = {"Z42Dat", IsZ42DatFile, LoadZ42Dat};
    t[R_VARNLIFT_RWB] = {"VarnliftRwb", IsVarnliftRwbFile, LoadVarnlift};
    t[R_QRM_3DD] = {"Qrm3dd", IsQrmPelzor3ddFile, LoadQrm3dd};
    t[R_CRESSLY] = {"CresslyImage", IsCresslyImageFile, LoadCressly};
    t[R_PICTURE] = {"Picture", IsPictureFile, LoadPicture};
    t[R_DXF] = {"Dxf", [](const CString& p) -> BOOL { return IsDxfFile(p); }, LoadDxf};
    t[R_ISO5436] = {"Iso5436", [](const CString& p) -> BOOL { return IsIso5436File(p); }, LoadIso};
    return t;
  }();
  return table[r];
}

BOOL Detect(EReader r, const CString& strPath) {
  const TReader& reader = Reader(r);
  if (reader.pfnDetect == nullptr) return FALSE;
  return reader.pfnDetect(strPath) == 1;
}

// The single catch of the dispatcher: a loader that throws after all delivers nothing, and whatever it
// appended is discarded.
TLoadResult RunLoader(EReader r, TLoadCall& c) {
  const TReader& reader = Reader(r);
  if (reader.pfnLoad == nullptr) return {};
  const INT_PTR before = c.results.GetSize();
  try {
    return reader.pfnLoad(c);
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
  struct stat st;
  return ::stat(QPathToNative(strPath).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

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
    if (Reader(r).pfnDetect != nullptr) return TRUE;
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
    if (r == R_XYZ && Detect(R_GENERIC_ASCII, strPath)) {
      bAsciiTried = true;
      const TLoadResult got = RunLoader(R_GENERIC_ASCII, call);
      if (got.nReturnAtOnce != 0) {
        if (pMultiLayerMark) *pMultiLayerMark = nMark;
        return got.nReturnAtOnce;
      }
      if (got.bDelivered) break;
    }
    const TLoadResult got = RunLoader(r, call);
    if (got.nReturnAtOnce != 0 || got.bEndWithCode) {
      if (pMultiLayerMark) *pMultiLayerMark = nMark;
      return got.nReturnAtOnce;
    }
    // A TIFF file ends the detection whatever its loader delivered; a PSIA file goes to its own
    // loader.
    if (r == R_TIFF) {
      if (!got.bDelivered && IsPsiaTiffFile(strPath)) {
        LoadPsiaTiffFile(strPath, results);
        nMark = 1;
      }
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
      if (m->GetZMin() == m->GetZMax()) m->CompactZRange();
  if (pMultiLayerMark) *pMultiLayerMark = nMark;
  return results.GetSize() > 0 ? 1 : 0;
}

int LoadStudiablesFromFile(CString strPath, CObArray& results, int bSilent, int bBatch, int nFormatId,
                           CLoadingStudiableParams& params) {
  if (strPath == u"*.*" || IsFolder(strPath)) return 0;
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
  } else {
    TLoadCall call{strPath, results, bSilent, bBatch, params, progress, nMark, layerFlags, false};
    CSharedFileHead head(strPath);
    for (EReader r : row->readers) {
      if (!Detect(r, strPath)) continue;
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
  for (INT_PTR k = 0; k < results.GetSize(); ++k) {
    auto* p = static_cast<CKXObject*>(results[k]);
    const int r = PostProcessLoadedStudiable(p, progress, bSilent, bBatch, params);
    if (r != 1) return r;
    p->SetFilePath(strPath);
  }
  if (!ValidateLoadedAxes(results) || results.GetSize() == 0) return 0;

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

BOOL IsImportableFile(const CString& strPath) {
  CString drive, dir, name, ext;
  SplitPathParts(strPath, drive, dir, name, ext);
  if (name == u"*") return FALSE;
  CSharedFileHead head(strPath);
  for (EReader r : s_importableOrder)
    if (Detect(r, strPath)) return TRUE;
  return FALSE;
}

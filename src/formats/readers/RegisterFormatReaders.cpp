// The foreign readers in the dispatcher's slots: for each, its detector and an adapter from the load
// call to the reader's own loader.
#include "AfmFiles.h"
#include "ArgusFile.h"
#include "Array.h"
#include "AsciiImport.h"
#include "BcrStmFile.h"
#include "BodFile.h"
#include "BrammelLogFile.h"
#include "BspFile.h"
#include "ByteOrderCloudFile.h"
#include "CresslyFile.h"
#include "DsbbFile.h"
#include "DxfFile.h"
#include "FdsFile.h"
#include "FormatReaders.h"
#include "GalvorFiles.h"
#include "IcsFile.h"
#include "Iso5436File.h"
#include "KXMatrix16.h"
#include "KeywordDatFile.h"
#include "KoradKiFile.h"
#include "LoadingStudiableParams.h"
#include "LumivetoPluFile.h"
#include "MahrFile.h"
#include "MicroMapFile.h"
#include "MolecularImagingStpFile.h"
#include "NanoFocusFile.h"
#include "NanoScopeFile.h"
#include "NexivFiles.h"
#include "OgTechnologyFile.h"
#include "OmbreliskFile.h"
#include "OptimetJobFile.h"
#include "OrvaneMapFile.h"
#include "PhaseShiftMapFile.h"
#include "PicotrelEzdFile.h"
#include "PictureFile.h"
#include "PrfFile.h"
#include "ProfileAccess.h"
#include "ProxyBarGraph.h"
#include "QrmProfileFiles.h"
#include "ScanTronPrnFile.h"
#include "SdfFile.h"
#include "SedermaGrsFile.h"
#include "SiscanSipFile.h"
#include "SiscanSisFile.h"
#include "SmallGridFiles.h"
#include "SmallProfileFiles.h"
#include "SomicronicFile.h"
#include "SorquelianFile.h"
#include "TechLabResFile.h"
#include "TextProfileFiles.h"
#include "TiffFile.h"
#include "TopSystemFile.h"
#include "TopometrixFile.h"
#include "UbmAsciiFile.h"
#include "UbmBinaryFile.h"
#include "WykoOpdFile.h"
#include "XyzFile.h"
#include "Z42MapFile.h"
#include "Z42StressFile.h"
#include "ZentrovueXqtFile.h"
#include "ZygoDatFile.h"

namespace {

// A loader of one studiable: appended when not null.
template <class F>
TLoadResult Single(TLoadCall& c, F&& fn) {
  // The loaders return their own class, such as CKXMatrix16*, and the conversion to CKXObject*
  // happens at this assignment. It compiles only where the derived class is complete, so a new
  // reader that returns another class needs that class's header included above.
  CKXObject* p = fn();
  // A null never enters c.results, so code that walks or deletes the array meets no null from this
  // path.
  if (p == nullptr) return {};
  // The array takes the raw pointer and nothing here deletes it afterwards: from this line on,
  // whoever empties c.results must delete its objects, as LoadSiscanSip does on failure.
  c.results.Add(p);
  return {true, 0};
}

// A loader that appends: it delivered when the array grew.
template <class F>
TLoadResult Appends(TLoadCall& c, F&& fn) {
  // The size is taken before fn runs because the array may already hold objects. With 2 entries
  // before and 5 after, the load delivered; with 2 and 2 it did not, whatever fn returned, since
  // its return value is dropped. One object appended before a failure still counts as a delivery.
  const INT_PTR before = c.results.GetSize();
  fn();
  return {c.results.GetSize() > before, 0};
}

// Single calls the lambda before it returns, so capturing c by reference works here and in the
// adapters that follow; a helper that stored the lambda for later would break them. The matrix
// that LoadSdfFile releases passes straight into c.results.
TLoadResult LoadSdf(TLoadCall& c) { return Single(c, [&] { return LoadSdfFile(c.strPath); }); }
TLoadResult LoadSiscanSis(TLoadCall& c) {
  TLoadResult r = Appends(c, [&] { LoadSiscanSisFile(c.strPath, c.results, c.params.m_MultiLayerMode); });
  // The test is on the whole array, not on the growth that Appends measured: one object held
  // before plus one added gives 2 and sets the mark. With 0 or 1 objects the mark keeps the value
  // the caller gave it, as nothing here clears it.
  if (c.results.GetSize() > 1) c.nMultiLayerMark = 1;
  return r;
}
// The loader object of its format: any result but 1 ends the load at once (a failure delivers nothing).
TLoadResult LoadSiscanSip(TLoadCall& c) {
  // A temporary loader object serves this one call, so it keeps no members from the CanLoad and
  // HasExtension calls below, which make their own.
  const int r = CFFLoaderSiscan().Load(c.strPath, c.results, c.bSilent, c.progress, nullptr);
  if (r == 1) return {c.results.GetSize() > 0, 0};
  if (r == 2) return {false, 2};
  // The array holds raw pointers, so each object must be deleted before RemoveAll forgets it. The
  // loop starts at 0 and so deletes everything in c.results, not just what this load appended.
  for (INT_PTR k = 0; k < c.results.GetSize(); ++k) delete c.results[k];
  c.results.RemoveAll();
  return {};
}
BOOL IsSiscanSipFile(const CString& strPath) { return CFFLoaderSiscan().CanLoad(strPath); }
BOOL HasSiscanSipExtension(const CString& strUpper) { return CFFLoaderSiscan().HasExtension(strUpper); }
TLoadResult LoadMolecularImagingStp(TLoadCall& c) {
  TLoadResult r = Appends(c, [&] { LoadMolecularImagingStpFile(c.strPath, c.results, c.params.m_MultiLayerMode); });
  // Unlike the readers that test for more than one object, this one sets the mark without a
  // condition: a file with a single image, and a load that appended nothing, are marked too.
  c.nMultiLayerMark = 1;
  return r;
}
TLoadResult LoadNanoFocus(TLoadCall& c) { return Single(c, [&] { return LoadNanoFocusFile(c.strPath); }); }
TLoadResult LoadOgTechnology(TLoadCall& c) {
  return Single(c, [&] { return LoadOgTechnologyFile(c.strPath, c.bSilent, c.progress); });
}
TLoadResult LoadSedermaGrs(TLoadCall& c) { return Single(c, [&] { return LoadSedermaGrsFile(c.strPath, c.bSilent); }); }
TLoadResult LoadArgus(TLoadCall& c) { return Single(c, [&] { return LoadArgusFile(c.strPath); }); }
// This reader and LoadAfmText can append several objects, yet neither touches the layer mark: the
// caller finds it unchanged, however many arrive.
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
// On failure LoadScanTronPrnFile resets the progress itself and returns null, so Single's empty
// result needs no further step here.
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
  // The flag starts as FALSE and goes to the loader by address, as a null return alone could not
  // tell a cancelled load from a failed one.
  BOOL bCancelled = FALSE;
  TLoadResult r = Single(c, [&] { return LoadUbmAsciiFile(c.strPath, c.bSilent, &bCancelled); });
  // Set after Single has built its result, for Single knows nothing of cancelling and its results
  // carry 0. The code 2 then replaces that 0, while the delivered flag stays as Single left it.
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
  // Without detection the units are fixed to mm and the settings are not consulted; the last
  // argument differs too, 9 here and 1 below. The same coordinate 5 is therefore read as 5 mm on
  // this path and, with the default units, as 5 µm on the other.
  if (!c.bDetecting) return Single(c, [&] { return LoadXyzAsciiFile(c.strPath, u"mm", u"mm", u"mm", &c.progress, 9); });
  // Each axis has its own setting, fetched again on each detecting load, so a changed unit applies
  // from the next such load on. µm is handed over as the default.
  const CString x = ShellGetProfileString(u"Settings\\FileFormat\\ASCII\\", u"ImportXUnit", u"µm");
  const CString y = ShellGetProfileString(u"Settings\\FileFormat\\ASCII\\", u"ImportYUnit", u"µm");
  const CString z = ShellGetProfileString(u"Settings\\FileFormat\\ASCII\\", u"ImportZUnit", u"µm");
  return Single(c, [&] { return LoadXyzAsciiFile(c.strPath, x, y, z, &c.progress, 1); });
}
TLoadResult LoadNanoScope(TLoadCall& c) {
  // When detecting, the mark is set before the loader starts, so it would stand even if an
  // exception left this function; otherwise it is set only once the loader has returned.
  if (c.bDetecting) c.nMultiLayerMark = 1;
  TLoadResult r = Appends(c, [&] { LoadNanoScopeFile(c.strPath, c.results, c.bSilent); });
  c.nMultiLayerMark = 1;
  return r;
}

TLoadResult LoadPicture(TLoadCall& c) {
  CKXObject* p = nullptr;
  // The loader delivers the object through its first parameter and its outcome through the return
  // value, so p must start as null: a load that sets nothing then ends as an empty result in
  // Single.
  const int r = LoadPictureFile(p, c.strPath, c.bSilent);
  // Only 2 ends the load at once. With any other result p alone decides: null is a plain failure,
  // anything else is delivered.
  if (r == 2) return {false, 2};
  return Single(c, [&] { return p; });
}
// Any result but 1 is the load's answer at once.
TLoadResult LoadDxf(TLoadCall& c) {
  CKXMatrix16* p = nullptr;
  const int r = LoadDxfFile(c.strPath, p, c.bSilent);
  // The third value is set by this adapter alone. It lets a result of 0 count as an answer too, as
  // {false, 0} by itself would look like the plain failure that Single reports.
  if (r != 1) return {false, r, true};
  return Single(c, [&] { return p; });
}
// A PSIA file: read after a TIFF file its own loader did not read, always marked as layers.
TLoadResult LoadPsiaTiff(TLoadCall& c) {
  TLoadResult r = Appends(c, [&] { LoadPsiaTiffFile(c.strPath, c.results); });
  c.nMultiLayerMark = 1;
  return r;
}

}  // namespace

// Puts each reader into the slot named by its constant, so the order of these lines has no effect,
// and a slot not named here keeps what the caller's table held. An entry is a name, a detector, a
// loader and, optionally, an extension test. The detector and loader of a row must belong to the
// same format: the compiler would accept a wrong pairing, as the adapters share one signature.
void RegisterFormatReaders(TReaderTable& t) {
  t[R_SISCAN_SIS] = {"SiscanSis", IsSiscanSisFile, LoadSiscanSis};
  // This row alone gives a fourth value, a test on the extension; the other rows leave it at its
  // default, so code that uses it must allow for a slot without one.
  t[R_SISCAN_SIP] = {"SiscanSip", IsSiscanSipFile, LoadSiscanSip, HasSiscanSipExtension};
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
  // The constant and the reader differ in name: R_VELVISTO is the slot of the Sorquelian reader.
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
  // The loader is null in this slot, so code that walks the table must test it before a call.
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
  // IsDxfFile is wrapped rather than named directly, as is IsIso5436File below: the lambda takes
  // exactly one CString and converts the answer to BOOL, the form of the other detectors.
  t[R_DXF] = {"Dxf", [](const CString& p) -> BOOL { return IsDxfFile(p); }, LoadDxf};
  t[R_ISO5436] = {"Iso5436", [](const CString& p) -> BOOL { return IsIso5436File(p); }, LoadIso};
  t[R_PSIA_TIFF] = {"PsiaTiff", IsPsiaTiffFile, LoadPsiaTiff};
}

/*
 * Answers the questions that imports and exports put to the user, by running modal dialogs over
 * the main window and copying their values back into the caller's variables. Two hosts do this,
 * each owned by a global here and registered as a raw pointer by its Install, so Remove must
 * withdraw the pointer before the object goes. The load host remembers the thread that created it;
 * asked from another thread it opens no dialog and returns a fallback that differs by question.
 * Apart from the choice of import units, the caller's values change only after OK.
 */
#include "LoadQuestionsHost.h"

#include <cmath>
#include <memory>

#include "AbsoluteAxisManagementDlg.h"
#include "ExportDialogs.h"
#include "ExportSMDFormatDlg.h"
#include "FusionDlg.h"
#include "Iso5436File.h"
#include "AsciiImport.h"
#include "DocumentServices.h"
#include "Exporters.h"
#include "ImportDialogs.h"
#include "MessageBoxes.h"
#include "NumbersPrefs.h"
#include "RvbImportDlg.h"
#include "Thread.h"
#include "WinApp.h"
#include "resource.h"
#include "Utilities.h"

namespace {

// Null when there is no application object, so a dialog may be created without a parent.
CWnd* MainWindow() {
  CWinApp* app = AfxGetApp();
  return app ? app->m_pMainWnd : nullptr;
}

// The size dialog titled as the question of counted data, without Z (and without Y for a profile).
int RunSizeDialog(double& dXSize, CString& strXUnit, double* pYSize, CString* pYUnit) {
  // Writes the outputs only after OK. A null pYSize both disables the Y fields and skips the Y
  // result, so a profile's caller passes null for it.
  CImportFromBitmapDlg dlg(GetNumbersPrefs(), MainWindow());
  dlg.m_bUseTitle = 1;
  dlg.m_strTitle = LoadStringById(IDS_STUDIABLE_SIZE_TITLE);
  dlg.m_bEnableY = pYSize != nullptr;
  dlg.m_bEnableZ = FALSE;
  if (dlg.DoModal() != IDOK) return 0;
  dXSize = dlg.m_dXSize;
  strXUnit = dlg.GetXUnit();
  if (pYSize) *pYSize = dlg.m_dYSize;
  if (pYUnit) *pYUnit = dlg.GetYUnit();
  return 1;
}

// Owns the host, while the registration made by Install holds only its raw pointer.
std::unique_ptr<CLoadQuestionsHost> g_host;

// The day of one picker with the time of day of the other.
std::int64_t DayAndTime(const CTime& day, const CTime& time) {
  // For example, a day picker at 3 May 00:00 and a time picker at 14:30:15 give 3 May 14:30:15;
  // the first picker's time and the second's day are dropped.
  return CTime(day.GetYear(), day.GetMonth(), day.GetDay(), time.GetHour(), time.GetMinute(), time.GetSecond()).GetTime();
}

// Copies each value together with its tick, even when the tick is off, so a reader of the options
// must test the flag before using the value.
void TakeSheetOptions(const CExportSMDFormatDlg& sheet, TIsoExportOptions& o) {
  const CExportSMDGeneral& g = sheet.m_General;
  o.nAxisDataType = g.m_nDataType;
  o.bIncremental = g.m_bCheckIncremental;
  o.bPtbExtensions = g.m_bCheckPTB;
  o.bDate = g.m_bCheckDate;
  o.bTime = g.m_bCheckTime;
  o.nDateTime = DayAndTime(g.m_Date, g.m_Time);
  o.bComment = g.m_bCheckComment;
  o.strComment = g.m_strComment;
  o.bOffset = g.m_bCheckOffset;
  o.dOffset = g.m_nOffsetValue;
  o.bSpeed = g.m_bCheckSpeed;
  o.dSpeed = g.m_nSpeedValue;
  const CExportSMDInstrument& i = sheet.m_Instrument;
  o.bInstrumentId = i.m_bCheckID;
  o.strInstrumentId = i.m_strID;
  o.bInstrumentSerial = i.m_bCheckSerial;
  o.strInstrumentSerial = i.m_strSerial;
  o.bLastCalibration = i.m_bCheckCalibration;
  o.nCalibrationDateTime = DayAndTime(i.m_CalibrationDate, i.m_CalibrationTime);
  const CExportSMDProbe& p = sheet.m_Probe;
  o.bProbe = p.m_bCheckProbe;
  o.strProbeId = p.m_strID;
  o.dTipRadius = p.m_nRadius;
  o.nRadiusUnit = p.m_nUnits;
  o.dTipAngle = p.m_nAngle;
  const CExportSMDFilter& f = sheet.m_Filter;
  o.bFilter = f.m_bCheckFilter;
  o.nFilterType = f.m_FilterType;
  o.dLs = f.m_nLsValue;
  o.dLc = f.m_nLcValue;
  o.dLf = f.m_nLfValue;
  o.dMotifA = f.m_nMotifA;
  o.dMotifB = f.m_nMotifB;
  // The caller's structure may already hold parameters; without this they would stay in front of
  // the sheet's.
  o.parameters.clear();
  for (const CExportSMDParameter::TParam& param : sheet.m_Parameter.m_params)
    o.parameters.push_back({param.strName, FormatNumberWithPrefs(param.dValue), CExportSMDParameter::GetUnitName(param.nUnit),
                            FormatNumberWithPrefs(param.dUncertainty)});
}

}  // namespace

// Binds the host to the creating thread, so it has to be built on the thread that runs the
// dialogs.
CLoadQuestionsHost::CLoadQuestionsHost() : m_nThread(GetCurrentThreadId()) {}

bool CLoadQuestionsHost::OnOwnThread() const { return GetCurrentThreadId() == m_nThread; }

// Counts the begins accepted here so that EndWaitCursor can match them. A temporary target is
// enough because MFC keeps the wait cursor's state in the application, not in the target.
void CLoadQuestionsHost::BeginWaitCursor() {
  if (!OnOwnThread()) return;
  ++m_nWaitDepth;
  CCmdTarget().BeginWaitCursor();
}

// An end without a counted begin is ignored; it would otherwise cancel a wait cursor started
// elsewhere.
void CLoadQuestionsHost::EndWaitCursor() {
  if (!OnOwnThread() || m_nWaitDepth == 0) return;
  --m_nWaitDepth;
  CCmdTarget().EndWaitCursor();
}

// The flags go in as the initial ticks and come back as the chosen ones. Off the thread, TRUE with
// untouched flags means the caller's own selection stands.
BOOL CLoadQuestionsHost::ChooseLayers(const CObArray& studiables, int nRequired, CUIntArray& flags) {
  if (!OnOwnThread()) return TRUE;
  CLoadMultiLayerStudiableDlg dlg(nRequired, MainWindow());
  dlg.FillLayerList(studiables);
  dlg.SetLayerTicks(flags);
  if (dlg.DoModal() != IDOK) return FALSE;
  dlg.GetLayerTicks(flags);
  return TRUE;
}

// Off the thread the answer is the same as for Cancel, and nDataType keeps its value.
BOOL CLoadQuestionsHost::ChooseSdfDataType(int& nDataType) {
  if (!OnOwnThread()) return FALSE;
  CExportSdfFormatDlg dlg(MainWindow());
  if (dlg.DoModal() != IDOK) return FALSE;
  nDataType = dlg.m_nChoice;
  return TRUE;
}

// IDIGNORE marks a question that could not be asked, distinct from a refusal; any dialog result
// but IDOK becomes IDCANCEL.
int CLoadQuestionsHost::AskAbsoluteAxes(CKXObject& studiable) {
  if (!OnOwnThread()) return IDIGNORE;
  CAbsoluteAxisManagementDlg dlg(MainWindow());
  dlg.SetStudiable(&studiable);
  return dlg.DoModal() == IDOK ? IDOK : IDCANCEL;
}

BOOL CLoadQuestionsHost::EditIsoExportOptions(TIsoExportOptions& options) {
  if (!OnOwnThread()) return FALSE;
  const CString section = u"Export ISO 5436";
  CExportSMDFormatDlg sheet;
  // Has to come before the comment and date are set, or the remembered ones would overwrite them.
  sheet.LoadSettings(section);
  // The studiable's comment and date replace the remembered ones (the time now without a date).
  sheet.m_General.m_strComment = options.strComment;
  // Zero or a negative time counts as no date. Both pickers get the same moment, so DayAndTime
  // rebuilds it if the user changes neither.
  sheet.m_General.m_Date = options.nDateTime > 0 ? CTime(options.nDateTime) : CTime::GetCurrentTime();
  sheet.m_General.m_Time = sheet.m_General.m_Date;
  if (sheet.DoModal() != IDOK) return FALSE;
  sheet.SaveSettings(section);
  TakeSheetOptions(sheet, options);
  return TRUE;
}
// The incoming options are not shown in the dialog; they are only overwritten after OK.
BOOL CLoadQuestionsHost::EditAsciiExportOptions(TAsciiExportOptions& options) {
  if (!OnOwnThread()) return FALSE;
  CAsciiExportationDlg dlg(MainWindow());
  if (dlg.DoModal() != IDOK) return FALSE;
  options.nExportationType = dlg.m_nExportationType;
  options.nOptions = dlg.m_nOptions;
  options.nDecimalPoint = dlg.m_nDecimalPoint;
  options.nSeparatorIndex = dlg.m_nSeparatorIndex;
  options.strXUnit = dlg.m_strXUnit;
  options.strYUnit = dlg.m_strYUnit;
  options.strZUnit = dlg.m_strZUnit;
  options.bAddZOffset = dlg.m_bZOffset;
  options.bAddXYOffset = dlg.m_bXYOffset;
  return TRUE;
}

// Starts from the stored settings, not from the incoming options. Off the thread it returns TRUE,
// unlike the export question, and the import goes on with the options as passed.
BOOL CLoadQuestionsHost::EditAsciiImportOptions(TAsciiImportOptions& options) {
  if (!OnOwnThread()) return TRUE;
  const CString section = u"Dialogs\\AsciiImportDialog";
  CAsciiImportationDlg dlg(MainWindow());
  dlg.LoadSettings(section);
  if (dlg.DoModal() != IDOK) return FALSE;
  dlg.SaveSettings(section);
  options.nOrganisation = dlg.m_nOrganisation;
  options.bComma = dlg.m_bComma;
  options.bSemicolon = dlg.m_bSemicolon;
  options.bSpace = dlg.m_bSpace;
  options.bTabulation = dlg.m_bTabulation;
  options.dXLength = dlg.m_dXLength;
  options.dYLength = dlg.m_dYLength;
  options.dZLength = dlg.m_dZLength;
  options.strXUnit = dlg.m_strXUnit;
  options.strYUnit = dlg.m_strYUnit;
  options.strZUnit = dlg.m_strZUnit;
  options.bAbsoluteAltitudes = dlg.m_bAbsolute;
  return TRUE;
}

BOOL CLoadQuestionsHost::AskProfileXSize(double& dLength, CString& strUnit) {
  if (!OnOwnThread()) return FALSE;
  return RunSizeDialog(dLength, strUnit, nullptr, nullptr);
}

// Gives 1 after OK, 0 when the dialog is not accepted and -1 off the thread. For a profile dYSize
// and strYUnit are left alone.
int CLoadQuestionsHost::AskStudiableSize(double& dXSize, CString& strXUnit, double& dYSize, CString& strYUnit,
                                         BOOL bProfile) {
  if (!OnOwnThread()) return -1;
  return RunSizeDialog(dXSize, strXUnit, bProfile ? nullptr : &dYSize, bProfile ? nullptr : &strYUnit);
}

// The dialog's result is not tested: however it closes, its three units are taken, each "mm"
// unless the dialog changed it, and the answer is TRUE.
BOOL CLoadQuestionsHost::ChooseImportUnits(CString& strX, CString& strY, CString& strZ) {
  if (!OnOwnThread()) return FALSE;
  CImportChooseUnitsDlg dlg(MainWindow());
  dlg.m_strX = dlg.m_strY = dlg.m_strZ = u"mm";
  dlg.DoModal();
  strX = dlg.m_strX;
  strY = dlg.m_strY;
  strZ = dlg.m_strZ;
  return TRUE;
}

// Gives 1 with the scale written, 0 when the dialog is not accepted and -1 off the thread; dZScale
// is also the starting value.
int CLoadQuestionsHost::AskBrammelZScale(double& dZScale) {
  if (!OnOwnThread()) return -1;
  CBrammelImportZScale dlg(MainWindow());
  // The stored "nothing" mark, or a value that is no number, leaves the default.
  if (std::isfinite(dZScale) && dZScale != -999) dlg.m_dZScale = dZScale;
  if (dlg.DoModal() != IDOK) return 0;
  dZScale = dlg.m_dZScale;
  return 1;
}

// Only IDOK writes the spacings and units. The -1 given off the thread is also what DoModal
// returns when a dialog cannot be created.
int CLoadQuestionsHost::AskDxfSampling(double dWidth, double dHeight, double& dXSpacing, double& dZSpacing,
                                       CString& strXUnit, CString& strZUnit) {
  if (!OnOwnThread()) return -1;
  CDxfInDlg dlg(MainWindow());
  dlg.m_dWidth = dWidth;
  dlg.m_dHeight = dHeight;
  const int r = static_cast<int>(dlg.DoModal());
  if (r != IDOK) return r == IDCANCEL ? IDCANCEL : r;
  dXSpacing = dlg.m_dXSpacing;
  dZSpacing = dlg.m_dZSpacing;
  strXUnit = dlg.m_strXUnit;
  strZUnit = dlg.m_strZUnit;
  return IDOK;
}

int CLoadQuestionsHost::RunFusionDialog(int& nInsertReflection, int& nMethod, double& dThreshold, int nNeighbourhood,
                                        const CKXObject& topography, const CKXObject& reflection) {
  if (!OnOwnThread()) return -1;
  // The leading :: is needed: inside this method the plain name finds the member, which hides the
  // free function and takes no parent window.
  const INT_PTR r = ::RunFusionDialog(nInsertReflection, nMethod, dThreshold, nNeighbourhood, topography, reflection,
                                      MainWindow());
  if (r == IDOK) return 1;
  return r == IDCANCEL ? 2 : static_cast<int>(r);
}

// Off the thread it returns TRUE, so the caller's settings are used as they are.
BOOL CLoadQuestionsHost::EditGrsImportSettings(double& dSize, double& dAngle, int& nSens, int& nNorthSouth,
                                               int& nGrazing) {
  if (!OnOwnThread()) return TRUE;
  CImportGrsDlg dlg(MainWindow());
  // Incoming settings are taken one by one; a NaN, an infinity or a magnitude from 1e9 up keeps
  // the dialog's default, 10.0 for the size and 30 for the angle.
  if (std::isfinite(dSize) && std::fabs(dSize) < 1e9) dlg.m_fSize = static_cast<float>(dSize);
  if (std::isfinite(dAngle) && std::fabs(dAngle) < 1e9) dlg.m_nAngle = SaturatedLong(dAngle);
  if (nSens == 1 || nSens == -1) dlg.m_nSign = nSens;
  if (nNorthSouth == 0 || nNorthSouth == 1) dlg.m_nAxis = nNorthSouth;
  // The dialog stores the opposite sense: nGrazing 1 becomes m_bNoHorizontalLight 0, and is turned
  // back to 1 after OK. Change both conversions together.
  if (nGrazing == 0 || nGrazing == 1) dlg.m_bNoHorizontalLight = nGrazing ? 0 : 1;
  if (dlg.DoModal() != IDOK) return FALSE;
  dSize = dlg.m_fSize;
  dAngle = dlg.m_nAngle;
  nSens = dlg.m_nSign;
  nNorthSouth = dlg.m_nAxis;
  nGrazing = dlg.m_bNoHorizontalLight ? 0 : 1;
  return TRUE;
}

// A repeated call keeps the existing host, and with it the thread of the first call, but registers
// it again.
void CLoadQuestionsHost::Install() {
  if (!g_host) g_host = std::make_unique<CLoadQuestionsHost>();
  SetLoadQuestions(g_host.get());
}

// Withdraws the registration only if it is still this host's, then destroys the host; another host
// registered since stays in place.
void CLoadQuestionsHost::Remove() {
  if (GetLoadQuestions() == g_host.get()) SetLoadQuestions(nullptr);
  g_host.reset();
}

// ---- the picture import ------------------------------------------------------------------------------

namespace {

std::unique_ptr<CImageImportHost> g_imageHost;
IImagingHost* g_previousImageHost = nullptr;

}  // namespace

int CImageImportHost::GetActiveDocumentFormatVersion() { return CURRENT_DOCUMENT_FORMAT_VERSION; }

int CImageImportHost::AskRgbConversion(int& nConversion, int& nStandard, CWnd* pParent) {
  CRvbImportDlg dlg(pParent ? pParent : MainWindow());
  if (dlg.DoModal() != IDOK) return IDCANCEL;
  nConversion = dlg.m_nMethod;
  nStandard = dlg.m_nStandard;
  return IDOK;
}

// Y and Z stay enabled here, unlike in RunSizeDialog. dZValue must be read along with nZMode: it
// is 1.0 for grey levels, else a size or a resolution in Z.
int CImageImportHost::AskImageImport(TImageImport& settings, CWnd* pParent) {
  CImportFromBitmapDlg dlg(GetNumbersPrefs(), pParent ? pParent : MainWindow());
  if (dlg.DoModal() != IDOK) return IDCANCEL;
  settings.dXLength = dlg.m_dXSize;
  settings.dYLength = dlg.m_dYSize;
  settings.strXUnit = dlg.GetXUnit();
  settings.strYUnit = dlg.GetYUnit();
  settings.strZUnit = dlg.GetZUnit();
  settings.nZMode = dlg.m_nZMeaning;
  settings.dZValue = dlg.GetZValue();
  return IDOK;
}

void CImageImportHost::Install() {
  if (g_imageHost) return;
  g_imageHost = std::make_unique<CImageImportHost>();
  // Registering returns the host that was there before, which is how an occupied place is noticed.
  g_previousImageHost = SetImagingHost(g_imageHost.get());
  // A host already there keeps its place: this one only fills the gap.
  if (g_previousImageHost) {
    // The earlier host goes back before this one is destroyed, so the registration never points to
    // a dead object. With g_imageHost empty again, a later Install tries anew.
    SetImagingHost(g_previousImageHost);
    g_imageHost.reset();
  }
}

// Hands the place back only if this host still holds it, and does so before destroying it. Safe to
// repeat, since the first call empties both globals.
void CImageImportHost::Remove() {
  if (g_imageHost && GetImagingHost() == g_imageHost.get()) SetImagingHost(g_previousImageHost);
  g_imageHost.reset();
  g_previousImageHost = nullptr;
}

#include "Application.h"
#include "RegistryGroup.h"
#include "HeadlessPlatform.h"
#include "HeadlessRun.h"
#include "ProgramImagingHost.h"
#include "QuorlandsModule.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "AppGui.h"
#include "BarGraph.h"
#include "BaseDialog.h"
#include "DialogServices.h"
#include "CommandLineInfo.h"
#include "MessageBoxes.h"
#include "DocManager.h"
#include "DocView.h"
#include "FileDialog.h"
#include "FileDialogs.h"
#include "WndDC.h"
#include "DockingWindow.h"
#include "KXExplorer2.h"
#include "CustomMenus.h"
#include "ResultsExport.h"
#include "FileFind.h"
#include "FileSystem.h"
#include "GLContext.h"
#include "GLState.h"
#include "PathText.h"
#include "BankItem.h"
#include "KXDocument.h"
#include "KXDialog.h"
#include "KXObject.h"
#include "KXPalette.h"
#include "KXRCManagement.h"
#include "KXRecentFileList.h"
#include "KXFillinMenus.h"
#include "KXView.h"
#include "LoadDispatcher.h"
#include "OpenWithPreviewFileDialog.h"
#include "LoadQuestionsHost.h"
#include "StudiableLoader.h"
#include "Languages.h"
#include "MainFrame.h"
#include "Menu.h"
#include "MsgMap.h"
#include "NumbersPrefs.h"
#include "PreferenceCommands.h"
#include "Preferences.h"
#include "PrintDialog.h"
#include "CmdUI.h"
#include "StandardColors.h"
#include "StartupScript.h"
#include "ThemeLibrary.h"
#include "TranslationServices.h"
#include "Twist.h"
#include "VelkBridge.h"
#include "XmlCheck.h"
#include "RegistryHelpers.h"
#include "SplashWindows.h"
#include "SplitPath.h"
#include "SpyLog.h"
#include "UiServices.h"
#include "UserModes.h"
#include "WinError.h"
#include "Wnd.h"
#include "resource.h"

namespace {

constexpr int kPaletteSlots = 32;
constexpr int kFixedPalettes = 4;

// The default custom palettes: per palette its control points, 4 bytes each (little-endian words).
const std::vector<std::vector<DWORD>> kDefaultPalettes = {
    {0x00400000, 0x32FF327D, 0x78FFFFF9},
    {0x00000000, 0xFF40FFC8},
    {0xFF324000, 0x0532FF7D, 0x32FFFFF9},
    {0x6464FF00, 0xC8009664, 0xFFC840C8},
    {0x96009600, 0x80802055, 0x32FF32B4, 0x00FFFFFF},
    {0x20408000, 0x0080FF40, 0x00F0F0E0},
    {0x64000000, 0xFF8040B4, 0xFFFF00FF},
    {0xDF000000, 0xE1E1002A, 0x60D02F4D, 0x1DF2FE87, 0x4080FFB6, 0x0000FFD7, 0xE100E1F2},
    {0x9F009F00, 0xFF37FF0C, 0xFF55552C, 0xE3E30043, 0x00E60068, 0x00FFFF89, 0x48A4FFBD, 0x0000FFDC},
    {0xC6000020, 0x9F9F006C},
    {0x3894C08C},
    {0xF900F900, 0x8000007C, 0x18E737E6},
    {0x00FFFF00, 0x0080FF53, 0x000000AD},
};

CString CustomPaletteSection(int k) {
  CString s;
  s.Format(u"Settings\\Palettes\\Custom%d", k);
  return s;
}

}  // namespace

CApplication::CApplication() : CWinApp(u"Quorlands") {
  std::srand(static_cast<unsigned>(std::time(nullptr)));
  BackupSpyLog();  // the trace log of this run starts here
  WCHAR path[1024] = {};
  GetModuleFileName(nullptr, path, 1024);
  m_strModulePath = CString(path).Trim();
  while (!m_strModulePath.IsEmpty() && (m_strModulePath[m_strModulePath.GetLength() - 1] == u'\\'))
    m_strModulePath = m_strModulePath.Left(m_strModulePath.GetLength() - 1);
  m_strProgramFolder = QFolderOf(m_strModulePath, TRUE);
  m_strVersion = u"Quorlands v4.1";
  m_arrPalettes.SetSize(kPaletteSlots);
  const int cx = GetSystemMetrics(SM_CXSCREEN), cy = GetSystemMetrics(SM_CYSCREEN);
  m_rectWindow = cx > 0 && cy > 0 ? RECT{0, 0, cx, cy} : RECT{0, 0, 800, 600};
  m_pRCManagement = std::make_unique<CKXRCManagement>(m_strProgramFolder + u"quorlands.lng", kTranslationLanguages);
}

CApplication::~CApplication() {
  delete m_pCloseGroup;
  DeletePalettes();
  if (GetTranslationManager() == m_pRCManagement.get()) {
    SetTranslationManager(nullptr);
    SetTranslationMenuReloader(nullptr);
  }
}

BEGIN_MESSAGE_MAP(CApplication, CWinApp)
ON_COMMAND(ID_FILE_NEW, &CApplication::OnFileNew)
ON_UPDATE_COMMAND_UI(ID_FILE_NEW, &CApplication::OnUpdateFileNew)
ON_COMMAND(ID_FILE_OPEN, &CApplication::OnFileOpen)
ON_UPDATE_COMMAND_UI(ID_FILE_OPEN, &CApplication::OnUpdateFileOpen)
ON_COMMAND(ID_FILE_PRINT_SETUP, &CApplication::OnFilePrintSetup)
ON_UPDATE_COMMAND_UI(ID_FILE_PRINT_SETUP, &CApplication::OnUpdateFilePrintSetup)
ON_COMMAND(ID_APP_ABOUT, &CApplication::OnAppAbout)
ON_UPDATE_COMMAND_UI(ID_APP_ABOUT, &CApplication::OnUpdateAppAbout)
ON_COMMAND(ID_HELP, &CApplication::OnHelp)
ON_COMMAND_EX_RANGE(ID_FILE_MRU_FILE1, ID_FILE_MRU_FILE16, &CApplication::OnOpenRecentFileCommand)
ON_UPDATE_COMMAND_UI(ID_FILE_MRU_FILE1, &CApplication::OnUpdateRecentFileCommand)
END_MESSAGE_MAP()

void CApplication::DeletePalettes() {
  for (INT_PTR i = 0; i < m_arrPalettes.GetSize(); ++i) {
    delete m_arrPalettes[i];
    m_arrPalettes[i] = nullptr;
  }
}

CApplication* GetApplication() { return dynamic_cast<CApplication*>(AfxGetApp()); }

void CApplication::SetArguments(int argc, char** argv) {
  std::vector<CString> args;
  for (int i = 1; i < argc; ++i) args.push_back(CString::FromUtf8(argv[i]));
  m_strCommandLine = BuildCommandLine(args);
  m_ownCommandLine = ::ParseOwnCommandLine(SplitCommandLine(m_strCommandLine));
}

CKXDocument* CApplication::GetActiveDocument() const {
  return m_pDocTemplate ? dynamic_cast<CKXDocument*>(m_pDocTemplate->GetOnlyDocument()) : nullptr;
}

BOOL CApplication::ParseOwnCommandLine(BOOL screenModeOnly) {
  const TOwnCommandLine& line = m_ownCommandLine;
  if (line.bScreenMode) {
    m_bScreenMode = TRUE;
    if (line.bBadScreenMode) {
      CString text;
      text.Format(u"Pb avec la ligne de commande \"%s\"\n", m_strCommandLine.GetString());
      AfxMessageBox(text);
      return FALSE;
    }
    if (line.nUserMode > 0) m_nUserMode = line.nUserMode;
    if (line.bHidden) m_bHidden = TRUE;
    if (line.bHasWindowRect) m_rectWindow = line.rectWindow;
    return FALSE;
  }
  if (screenModeOnly) return FALSE;
  if (line.bDebug) m_bDebug = TRUE;
  m_bPrint = line.bPrint;
  OpenCommandLineFiles();
  return line.bNoSplash;
}

void CApplication::OpenCommandLineFiles() {
  const TOwnCommandLine& line = m_ownCommandLine;
  if (line.files.empty()) return;
  // The first argument names a document: it is opened (and printed with "/P"). Other files wait for
  // the document's surface import.
  const CString& first = line.files.front();
  if (!IsDocumentFileName(first)) {
    OpenCommandLineStudiables();
    return;
  }
  CDocument* doc = OpenDocumentFile(first);
  if (auto* kx = dynamic_cast<CKXDocument*>(doc)) {
    kx->m_bOpening = TRUE;
    m_bOpenedFromCommandLine = TRUE;
  }
  if (doc && m_bPrint && m_pMainWnd) {
    if (CView* v = static_cast<CFrameWnd*>(m_pMainWnd)->GetActiveView()) v->SendMessage(WM_COMMAND, ID_FILE_PRINT_DIRECT);
    PostQuitMessage(0);
  }
}

void CApplication::OpenCommandLineStudiables() {
  // Studiable files: a new document with the default master page, every importable one loaded into it,
  // and one message when any was refused.
  CKXDocument* doc = GetActiveDocument();
  if (!doc) return;
  doc->OnFileNewWithDefaultMasterPage();
  BOOL bRefused = FALSE;
  for (const CString& arg : m_ownCommandLine.files) {
    if (IsImportableFile(arg))
      doc->LoadAndInsertSurface(arg, 0, nullptr);
    else
      bRefused = TRUE;
  }
  if (bRefused) MessageBoxById(AFX_IDP_FAILED_INVALID_FORMAT, MB_OK | MB_ICONEXCLAMATION, 0);
}

BOOL CApplication::IsCommandAllowed(UINT nID) const { return IsCommandAllowedInMode(nID, m_nUserMode); }

BOOL CApplication::CheckDisplay() {
  const int bits = GetSystemMetrics(SM_CXSCREEN) > 0 ? 32 : 0;
  const int cx = GetSystemMetrics(SM_CXSCREEN), cy = GetSystemMetrics(SM_CYSCREEN);
  if (cx <= 0) return FALSE;
  m_nScreenDpi = 96;
  if (bits <= 8) {
    MessageBoxById(IDS_ERR_DISPLAY_COLOURS, MB_ICONERROR, 0);
    return FALSE;
  }
  if (cx < 1024) {
    const CString text = FormatStringById(IDS_ERR_DISPLAY_WIDTH, cx, cy);
    ShowMaskableMessageBox(text, MB_ICONERROR, FALSE);
    return FALSE;
  }
  return TRUE;
}

void CApplication::InitDefaultCustomPalettes() {
  if (static_cast<int>(GetProfileInt(CustomPaletteSection(0), u"NbCtrlPoints", -99)) != -99) return;
  for (size_t k = 0; k < kDefaultPalettes.size(); ++k) {
    const auto& points = kDefaultPalettes[k];
    const CString section = CustomPaletteSection(static_cast<int>(k));
    WriteProfileInt(section, u"NbCtrlPoints", static_cast<int>(points.size()));
    std::vector<BYTE> bytes;
    for (DWORD p : points)
      for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<BYTE>(p >> (8 * i)));
    if (!bytes.empty()) WriteProfileBinary(section, u"ControlPoints", bytes.data(), static_cast<UINT>(bytes.size()));
  }
}

void CApplication::LoadPalettes() {
  DeletePalettes();
  m_arrPalettes.SetSize(kPaletteSlots);
  CreateDefaultPalettes(m_arrPalettes);
  m_nPaletteCount = kFixedPalettes;
  for (int slot = kFixedPalettes; slot < kPaletteSlots; ++slot) {
    auto* p = new CKXPalette();
    // The first slot not stored ends the custom palettes.
    if (static_cast<int>(GetProfileInt(CustomPaletteSection(slot - kFixedPalettes), u"NbCtrlPoints", -1)) < 0 ||
        !CKXPalette::LoadCustomPalette(p, slot - kFixedPalettes)) {
      delete p;
      break;
    }
    m_arrPalettes[slot] = p;
    ++m_nPaletteCount;
  }
}

CString CApplication::WelcomeSection() const { return u"Dialogs\\Welcome\\" + GetVersionString() + u"\\"; }

void CApplication::SetShowWelcomeDialog(BOOL bShow) {
  m_bShowWelcomeDialog = bShow;
  if (bShow == 0 || bShow == 1)
    CRegistryHelpers::WriteRegistryInt(HKEY_CURRENT_USER, WelcomeSection(), u"ShowDialog", bShow);
}

void CApplication::SetStartUpOpeningMode(int nMode) {
  m_nStartUpOpeningMode = nMode;
  WriteProfileInt(WelcomeSection(), u"StartUpOpeningMode", nMode);
}

void CApplication::ShowWelcomeDialog() {
  const int shown = CRegistryHelpers::ReadRegistryInt(HKEY_CURRENT_USER, WelcomeSection(), u"ShowDialog", m_bShowWelcomeDialog);
  if (shown == 0 || shown == 1) m_bShowWelcomeDialog = shown;
  m_nStartUpOpeningMode = static_cast<int>(GetProfileInt(WelcomeSection(), u"StartUpOpeningMode", m_nStartUpOpeningMode));
  int mode = 2;
  if (m_bShowWelcomeDialog) {
    CWelcomeToQuorlandsDlg dlg(m_nStartUpOpeningMode, m_bShowWelcomeDialog, m_pMainWnd);
    if (dlg.DoModal() == IDOK) {
      SetShowWelcomeDialog(dlg.m_bShow);
      SetStartUpOpeningMode(dlg.m_nMode);
      mode = dlg.m_nMode;
    }
  }
  // A choice whose folder is missing never opens a dialog on it.
  if (!CWelcomeToQuorlandsDlg::IsChoiceAvailable(mode)) mode = 2;
  m_nStartUpOpeningMode = mode;  // cancelled or not shown: nothing to open
  if (mode == 0) OpenDocumentWithOperator(GetTutorialsFolder());
  else if (mode == 1) OpenDocumentWithOperator(GetExampleDocumentsFolder());
  else if (mode == 3) OpenDocumentWithOperator(CString());
}

CString BuildTemplateDocumentName(const CString& strChosenPath, const std::vector<CString>& rootNames) {
  CString name = strChosenPath;
  const int dot = name.ReverseFind(u'.');
  if (dot > ReverseFindSeparator(name)) name = name.Left(dot);
  name += u" --";
  for (CString root : rootNames) {
    // Root names come from the files' contents: nothing of them may lead the name to another folder.
    root.Remove(u'/');
    root.Remove(u'\\');
    while (root.Replace(u"..", u"") > 0) {
    }
    name += u"- " + root;
  }
  return name;
}

namespace {

void ClearSourceStudiables(CKXDocument* doc) {
  while (!doc->m_SourceStudiables.IsEmpty()) delete doc->m_SourceStudiables.RemoveHead();
}

// The frame of the document that is active now, or null.
CReserve* FindActiveReserve(CKXDocument* doc) {
  if (!doc) return nullptr;
  for (POSITION pos = doc->m_Reserves.GetHeadPosition(); pos;) {
    CReserve* r = doc->m_Reserves.GetNext(pos);
    if (r && r->m_bActive) return r;
  }
  return nullptr;
}

}  // namespace

void CApplication::OpenDocumentWithOperator(CString strFolder) {
  // A template being chosen (open mode 1) keeps its own option and folder values.
  CKXDocument* doc = GetActiveDocument();
  const BOOL bTemplate = doc && doc->m_nOpenMode == OPEN_TEMPLATE;
  CString filter;
  if (m_pDocManager) filter = m_pDocManager->BuildFilter(u"*.* - All formats|*.*||");
  const CString section = u"Dialogs\\Template";
  const CString optionName = bTemplate ? u"WithOperator" : u"OpenDocWithOperator";
  const BOOL bWithOperator = GetProfileInt(section, optionName, 0) != 0;
  const BOOL bCsvExport = GetProfileInt(section, u"WithCsvExport", 0) != 0;
  const CString folderValue = bTemplate ? u"PreviousTemplatePathOpen" : u"PreviousDocumentPathOpen";
  CString initial;
  if (!strFolder.IsEmpty()) {
    initial = strFolder + u"*.*";
  } else {
    initial = GetExistingPathForDialog(
        GetProfileString(u"Settings\\OpenDialog", folderValue, GetExampleDocumentsFolder() + u"*.*"), 3);
    if (initial.Right(3) == u"*.*") initial = initial.Left(initial.GetLength() - 3) + u"*.qrl";
  }
  // Kind 100 offers the operator dialogs and the export of results; kind 104 the first only.
  CCustomFileDialog dlg(filter, OFN_EXPLORER | OFN_ENABLETEMPLATE | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, TRUE, nullptr,
                        initial, m_pMainWnd, bTemplate, TRUE, bTemplate ? 100 : 104);
  dlg.SetOption1Text(IDS_DISPLAY_OPERATOR_DIALOGS);
  if (bTemplate) dlg.SetOption2Text(IDS_EXPORT_RESULTS_TEXT_FILE);
  dlg.m_bOption1 = bWithOperator;
  dlg.m_bOption2 = bCsvExport;
  const CString title = LoadStringById(bTemplate ? IDS_OPEN_TEMPLATE_TITLE : IDS_OPEN_DOCUMENT_TITLE);
  dlg.m_ofn.lpstrTitle = title;
  if (dlg.DoModal() != IDOK) {
    if (doc) {
      ClearSourceStudiables(doc);
      doc->m_nOpenMode = OPEN_PLAIN;
    }
    return;
  }
  const BOOL bOption1 = dlg.m_bOption1;
  const BOOL bOption2 = bTemplate && dlg.m_bOption2;
  if (doc) {
    if (bOption1) doc->m_nOpenMode = bTemplate ? OPEN_TEMPLATE_DIALOGS : OPEN_DIALOGS;
    else if (doc->m_nOpenMode == OPEN_PLAIN) doc->m_nOpenMode = OPEN_FILE;
  }
  const CString path = dlg.GetPathName();
  if (doc && !doc->GetPathName().IsEmpty() && AfxComparePath(path, doc->GetPathName())) {
    ShowMaskableMessageBoxById(IDS_DOCUMENT_ALREADY_OPEN, MB_ICONINFORMATION, TRUE);
  } else if (CDocument* opened = OpenDocumentFile(path)) {
    if (bOption1) opened->SetModifiedFlag();
    const CString folder = QFolderOf(path, TRUE);
    if (!folder.IsEmpty()) WriteProfileString(u"Settings\\OpenDialog", folderValue, folder);
    // A template's document takes a name of its own, so that saving never overwrites the template.
    auto* kx = dynamic_cast<CKXDocument*>(opened);
    if (bTemplate && kx && !kx->m_Bank.IsEmpty()) {
      std::vector<CString> roots;
      for (POSITION pos = kx->m_Bank.GetHeadPosition(); pos;) {
        const CBankItem* item = kx->m_Bank.GetNext(pos);
        if (item && item->m_pStudiable && !item->IsDerived()) roots.push_back(item->m_pStudiable->GetRootName());
      }
      kx->SetPathName(BuildTemplateDocumentName(path, roots), FALSE);
    }
    if (kx && bOption2) {
      const int dot = path.ReverseFind(u'.');
      const CString base = dot > ReverseFindSeparator(path) ? path.Left(dot) : path;
      ExportDocumentResults(kx, base + LoadStringById(IDS_CSV_EXTENSION), TRUE);
    }
  } else if (doc && GetActiveDocument() == doc) {
    // Not opened (the save question answered Cancel, a file that could not be read): the document
    // stays as it was, at rest.
    ClearSourceStudiables(doc);
    doc->m_nOpenMode = OPEN_PLAIN;
  }
  WriteProfileInt(section, optionName, bOption1);
  if (bTemplate) WriteProfileInt(section, u"WithCsvExport", bOption2);
}

void CApplication::CloseSplashWindow() {
  if (m_pSplashWnd && m_pSplashWnd->m_hWnd) m_pSplashWnd->DestroyWindow();
  m_pSplashWnd.reset();
}

BOOL CApplication::ProcessMessageFilter(int nCode, LPMSG lpMsg) {
  if (FilterOperatorDialogMessage(lpMsg)) return TRUE;
  return CWinApp::ProcessMessageFilter(nCode, lpMsg);
}

BOOL CApplication::OnIdle(LONG lCount) {
  BOOL bMore = CWinApp::OnIdle(lCount);
  auto* frame = dynamic_cast<CFrameWnd*>(m_pMainWnd);
  if (auto* view = frame ? dynamic_cast<CKXView*>(frame->GetActiveView()) : nullptr; view && view->OnIdleUpdate())
    bMore = TRUE;
  return bMore;
}

void CApplication::InstallDialogFramework() {
  CDialogFrameworkServices& s = DialogFrameworkServices();
  s.pfnHasMainFrame = []() -> BOOL {
    CApplication* app = GetApplication();
    return app && dynamic_cast<CMainFrame*>(app->m_pMainWnd) != nullptr;
  };
  s.pfnNewProgressWindow = [](CWnd* pParent, BOOL* pbCreated) -> IBarGraph* {
    auto* p = new CBarGraph(pParent, FALSE);
    *pbCreated = p->CreateProgressWindow();
    return p;
  };
  s.pfnDeleteProgressWindow = [](IBarGraph* p) { delete dynamic_cast<CBarGraph*>(p); };
  s.pfnLanguageReplacesDialogFont = [](int nLanguage) -> BOOL { return UsesDialogFontReplacement(nLanguage); };
  s.pfnUseBigFonts = []() -> BOOL {
    CLanguagePrefs prefs;
    prefs.Load();
    return prefs.m_bUseBigFonts;
  };
  s.pfnTranslatesDialog = [](UINT) -> BOOL { return TRUE; };
  // A value the data exchange refuses is told to the user, who stays in the field to mend it.
  g_pfnQDataExchangeMessage = [](const CString& strText) { MessageBoxText(strText, MB_OK | MB_ICONEXCLAMATION, 0); };
  InstallHelpHandlers();
}

BOOL CApplication::InitInstance() {
  // Every action of the program replaces a settings store's file once at most: what it writes
  // outside a group waits for the message loop's next wait (or the end).
  QRegistryDeferWrites(TRUE);
  // What the start writes to the settings reaches the store as one replacement of its file.
  CRegistryWriteGroup group;
  CKXUiServices& ui = KXUiServices();
  ui.pfnIsCommandAllowed = [](UINT nID) -> BOOL {
    CApplication* app = GetApplication();
    return app ? app->IsCommandAllowed(nID) : TRUE;
  };
  ui.pfnGetUserMode = []() -> int {
    CApplication* app = GetApplication();
    return app ? app->m_nUserMode : 0;
  };
  ui.pfnGetScreenMode = []() -> int {
    CApplication* app = GetApplication();
    return app ? app->m_bScreenMode : 0;
  };
  InstallDialogFramework();
  InstallDocumentWindows(TRUE);
  GetThemeLibrary();  // the wrapper exists before any window draws
  // 1. The profile.
  SetRegistryKey(u"Arvelo Quint");
  m_pszProfileName = u"Quorlands v4.1";

  // 2. The preference objects.
  GetPreferences().LoadAll();
  GetPreferences().m_FileFiltersPrefs.Load();

  // 3, 4. Common controls and OLE need no set-up here.
  // 5. "/MAKELNG" rebuilds the translation file and ends the start.
  if (RebuildTranslationTables()) return FALSE;

  // 6. The standard switches: no COM server exists here.
  CCommandLineInfo cmdInfo;
  ParseCommandLine(cmdInfo);
  if (g_QuorlandsModule.HandleStartSwitches(cmdInfo)) return FALSE;
  // The add-on automation objects, created by the frames and scripts of this process.
  g_QuorlandsModule.RegisterClassObjects();

  // 7. No GDI+ to start. 8. The recent files and the default palettes.
  LoadStdProfileSettings(4);
  InitDefaultCustomPalettes();

  // 9. The recent-file list that shows its entries in the program's menus.
  if (m_pRecentFileList) {
    auto* list = new CKXRecentFileList(m_pRecentFileList->m_nStart, m_pRecentFileList->m_strSectionName,
                                       m_pRecentFileList->m_strEntryFormat, m_pRecentFileList->GetSize());
    delete m_pRecentFileList;
    m_pRecentFileList = list;
    m_pRecentFileList->ReadList();
  }

  // 10. The language: the stored one, else the system's.
  int language = static_cast<int>(GetProfileInt(u"Settings\\Language", u"Language", -1));
  if (language < 0 || language > 8) {
    language = LanguageFromSystemLocale();
    WriteProfileInt(u"Settings\\Language", u"Language", language);
  }
  if (!SetLanguage(language)) {
    WriteProfileInt(u"Settings\\Language", u"Language", 1);
    SetLanguage(1);
  }

  // 11. The document template.
  m_pDocTemplate = new CSingleDocTemplate(IDR_MAINFRAME, RUNTIME_CLASS(CKXDocument), RUNTIME_CLASS(CMainFrame),
                                          RUNTIME_CLASS(CKXView));
  AddDocTemplate(m_pDocTemplate);

  // 12. The wait cursor until the end of the start, whichever way it ends.
  struct CStartWait {
    CCmdTarget* p;
    explicit CStartWait(CCmdTarget* t) : p(t) { p->BeginWaitCursor(); }
    ~CStartWait() { p->EndWaitCursor(); }
  } wait(this);

  // A batch run has no display to check and shows nothing.
  if (IsHeadlessRun()) m_bHidden = m_bNoSplash = TRUE;
  // 13. The display, 14. palettes and date formats.
  if (!IsHeadlessRun() && !CheckDisplay()) return FALSE;
  // The printer of the first document: the system's, or a PDF printer where it has none. A batch
  // run that prints nothing asks the system for none (its print service may be slow or absent).
  if (IsHeadlessRun() && !IsHeadlessPrintRun())
    QOfferPdfPrinter();
  else
    QOfferDefaultPrinter();
  LoadPalettes();
  LoadLocaleDateTimeFormats(g_nInterfaceLanguage);

  // 15. The translations: without their file only English is available.
  InstallTranslationManager();
  m_bTranslationTables = m_pRCManagement->Load();
  if (!m_bTranslationTables && !m_bHidden) MessageBoxById(IDS_ERR_TRANSLATIONS_MISSING, MB_ICONWARNING, 0);

  // 16. The system report of the trace log.
  {
    TSystemReportInfo info;
    info.strVersionText = GetVersionString();
    info.strFullVersion = GetFullVersionNumber();
    info.bNormalUserMode = m_nUserMode == 1;
    info.strCommandLine = m_strCommandLine;
    info.nScreenWidth = GetSystemMetrics(SM_CXSCREEN);
    info.nScreenHeight = GetSystemMetrics(SM_CYSCREEN);
    info.nColorBits = 32;
    // the driver as a probe context sees it; without a context the fields stay "<unknown>". A batch
    // run starts the driver only for a 3-D frame: the probe alone would cost more than most runs.
    TGLDriverInfo driver;
    if (!IsHeadlessRun() && GetOpenGLDriverInfo(&driver)) {
      info.strGLDriverFile = driver.szFile;
      info.strGLDriverCompany = driver.szCompany;
      info.strGLDriverDescription = driver.szDescription;
      info.strGLDriverVersion = driver.szVersion;
    }
    WriteSystemReport(info);
  }
  // The names the material and shader files write GL constants by.
  FillGLConstantNames();

  // 17. The twist library; its trace writes values as the user's number settings do.
  LoadTwistLibrary();
  SetTwistLogNumberFormat(&FormatNumberWithPrefs);

  // 18. The surface-file function table: a failure is shown and the start goes on.
  {
    CVelkAPIState state;
    CString message;
    if (!state.LoadAPI(&message)) AfxMessageBox(message, MB_OK);
  }

  // 19. The screen mode; 20. the main frame, its view and the first document.
  ParseOwnCommandLine(TRUE);
  if (m_bScreenMode) GetPreferences().m_AutoplacePrefs.Load(TRUE);
  if (!GetActiveDocument()) OnFileNew();
  if (!GetActiveDocument()) {
    SpyLogWrite(CString(u"ERROR: the application failed to create a new document, exiting ...\n"));
    return FALSE;
  }

  // 21. Settings read once the first document exists.
  GetPreferences().m_FileFiltersPrefs.Load();
  GetPreferences().m_MicroroughnessPrefs.Load();
  if (CKXDocument* doc = GetActiveDocument()) {
    doc->m_ParamListAux3D.LoadFromProfile();
    doc->m_ParamList3D.LoadFromProfile();
    doc->m_ParamList2D.LoadFromProfile();
  }
  if (m_pMainWnd) {
    CClientDC dc(m_pMainWnd);
    m_fontList.Fill(&dc);
    SetAppFontList(&m_fontList);
    CKXFontList::ReadSettings();
  }

  // 22. The switches and the files of the command line (studiables open through the dialog with preview).
  COpenWithPreviewFileDialog::Install();
  CLoadQuestionsHost::Install();
  CProgramImagingHost::Install();
  InstallPreferencesSheet();
  m_bNoSplash = ParseOwnCommandLine(FALSE);
  // "/DEBUG" is known only now, after the frame loaded its menu.
  if (CMainFrame* frame = GetMainFrame()) {
    frame->AddTranslationTools(frame->GetMenu());
    if (m_bDebug && !m_bHidden && frame->CreateFloatingOperatorWnd())
      frame->ShowControlBar(frame->GetFloatingOperatorWnd(), TRUE, FALSE);
  }

  // 23, 24. Window state and user mode.
  const BOOL bMaximized = GetProfileInt(u"General\\Window", u"IsMaximized", 0) != 0;
  m_nUserMode = static_cast<int>(GetProfileInt(u"Group", u"Start", 1));
  if (m_nUserMode == 4) m_nUserMode = 1;
  if (IsHeadlessRun()) m_nUserMode = 3;  // automated

  // 25. The docked explorer takes the file formats offered (a batch run shows none: its folder tree
  // would only cost the start-up).
  if (CMainFrame* frame = IsHeadlessRun() ? nullptr : GetMainFrame()) {
    CKXExplorer2* explorer = frame->GetExplorerBar();
    if (explorer && explorer->m_hWnd) explorer->LoadSettings(GetPreferences().m_FileFiltersPrefs);
  }

  // 26. The machine-wide keys; the user's menu configuration.
  CRegistryHelpers::SetupSharedRegistryKeys();
  LoadCustomMenuConfiguration();

  // 27. The start-up script of the folder above the program's, when nobody else can have written it.
  if (!IsHeadlessRun()) RunStartupScript(m_strProgramFolder);

  // 28. The main window.
  if (!m_bHidden && m_pMainWnd) {
    m_pMainWnd->ShowWindow(bMaximized && !m_bScreenMode ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
    m_pMainWnd->UpdateWindow();
  }

  // 29. The XML parser the automation relies on.
  if (!TestXmlParser()) {
    MessageBoxById(IDS_ERR_XML_PARSER, MB_ICONERROR, 0);
    return FALSE;
  }

  // 30. The splash, ended by the frame's timer 1.
  int elapse = static_cast<int>(GetProfileInt(u"General\\SplashScreen", u"nElapse", 2000));
  if (m_bNoSplash || m_bHidden) elapse = 0;
  // Nor a splash in a batch run, nor its end: the welcome, the command-file poll and the update check.
  if (m_pMainWnd && !IsHeadlessRun()) {
    m_pSplashWnd = std::make_unique<CSplashAbout>(CSplashAbout::kSplash, m_pMainWnd);
    if (elapse != 0 && m_pSplashWnd->CreateSplash()) {
      m_pSplashWnd->ShowWindow(SW_SHOW);
      m_pSplashWnd->Invalidate();
    }
    m_pMainWnd->SetTimer(CMainFrame::kTimerSplash, static_cast<UINT>(std::max(0, elapse)));
  }
  return TRUE;
}

int CApplication::ExitInstance() {
  // What the end writes reaches the store as one replacement of its file (the main frame's close
  // began the group when it closed the program).
  if (!m_pCloseGroup) m_pCloseGroup = new CRegistryWriteGroup;
  // 1. The preference objects.
  GetPreferences().SaveAll();
  CloseSplashWindow();
  // Background loads still running hand their records back before the loader and its window go.
  ShutdownStudiableLoader();
  CLoadQuestionsHost::Remove();
  CProgramImagingHost::Remove();
  // The main frame and its document are gone by now (closing the frame closes the document).
  if (m_pMainWnd && IsWindow(m_pMainWnd->m_hWnd)) m_pMainWnd->DestroyWindow();
  InstallDocumentWindows(FALSE);
  // 2, 3. The custom palettes go back to the profile; the slots after them are marked unused, so that
  // palettes deleted during the run do not come back.
  for (int slot = kFixedPalettes; slot < m_nPaletteCount && slot < kPaletteSlots; ++slot)
    if (m_arrPalettes[slot]) CKXPalette::SaveCustomPalette(m_arrPalettes[slot], slot - kFixedPalettes);
  // A slot without a palette reads as unused already: marking it would create its key, a flushed store
  // replacement each, on every exit of a new profile.
  if (m_nPaletteCount >= kFixedPalettes && m_nPaletteCount < kPaletteSlots)
    for (int k = m_nPaletteCount - kFixedPalettes; k < kPaletteSlots - kFixedPalettes; ++k)
      if (static_cast<int>(GetProfileInt(CustomPaletteSection(k), u"NbCtrlPoints", -1)) >= 0)
        WriteProfileInt(CustomPaletteSection(k), u"NbCtrlPoints", -1);
  DeletePalettes();
  m_nPaletteCount = 0;
  m_hTwistLibrary = nullptr;
  // 5. The user mode of the next start.
  WriteProfileInt(u"Group", u"Start", m_nUserMode);
  KXUiServices() = CKXUiServices();
  DialogFrameworkServices() = CDialogFrameworkServices();
  SetHelpTopicHandler(nullptr);
  SetAppFontList(nullptr);
  g_QuorlandsModule.RevokeClassObjects();
  const int nCode = CWinApp::ExitInstance();
  delete m_pCloseGroup;
  m_pCloseGroup = nullptr;
  QRegistryDeferWrites(FALSE);
  return nCode;
}

void CApplication::InstallTranslationManager() {
  // The program folder may have been set after construction (tests use a folder of their own).
  m_pRCManagement->m_strLngPath = m_strProgramFolder + u"quorlands.lng";
  SetTranslationManager(m_pRCManagement.get());
  SetTranslationMenuReloader([] {
    CMainFrame* frame = GetMainFrame();
    if (frame && frame->m_hWnd && frame->GetMenu()) frame->ReloadMainMenu(TRUE);
  });
}

BOOL CApplication::RebuildTranslationTables() {
  CString line = m_strCommandLine;
  line.TrimLeft();
  if (line.Left(8).CompareNoCase(u"/MAKELNG") != 0) return FALSE;
  m_bHidden = TRUE;
  InstallTranslationManager();
  // The source text: two folders above the program's, "src/Translations/QuorlandsTranslations.txt".
  const CString source = m_pRCManagement->GetTranslationsSourceFolder() + u"QuorlandsTranslations.txt";
  const std::string title = (u"Quorlands " + GetVersionNumberText(TRUE, FALSE)).ToUtf8();
  DWORD crc = 0;
  if (!PathFileExists(source)) {
    std::printf("%s: impossible de trouver le fichier \"%s\"\nLe fichier de traductions ne sera pas regénéré\n",
                title.c_str(), source.ToUtf8().c_str());
  } else if (!CheckLngAgainstText(source, m_pRCManagement->m_strLngPath, crc)) {
    std::printf("%s: le fichier LNG correspond au fichier TXT, il n'est pas necessaire de le reconstruire\n", title.c_str());
  } else {
    // Built from nothing but the source text; the table file stays until the new one replaces it.
    CKXRCManagement& manager = *m_pRCManagement;
    manager.m_aStrings.clear();
    manager.m_aDialogs.clear();
    manager.m_aMenus.clear();
    manager.m_nLanguages = kTranslationLanguages;
    if (!manager.ImportText(source)) {
      std::printf("%s: erreur à l'importation de \"%s\"\nAucun fichier de traductions ne sera généré\n", title.c_str(),
                  source.ToUtf8().c_str());
    } else if (manager.Save(crc)) {
      std::printf("%s: fichier LNG genere avec succes\n", title.c_str());
    } else {
      std::printf("%s: erreur lors de la sauvegarde du fichier de traductions\n", title.c_str());
    }
  }
  std::fflush(stdout);
  return TRUE;
}

void CApplication::LoadTwistLibrary() {
  // Looked for in the program folder only, never by bare name; no such library loads on this system.
  m_hTwistLibrary = nullptr;
  const DWORD error = PathFileExists(m_strProgramFolder + u"drall.dll") ? ERROR_BAD_FORMAT : ERROR_FILE_NOT_FOUND;
  SpyLogPrintf(u"Loading Drall.dll... Fail! (Error code = %u)", static_cast<unsigned>(error));
}

BOOL CApplication::RemoveFromRecentFileList(LPCTSTR lpszPath) {
  CString full;
  if (!lpszPath || !m_pRecentFileList || !AfxFullPath(full, lpszPath) || full.GetLength() >= MAX_PATH) return FALSE;
  for (int i = 0; i < m_pRecentFileList->GetSize(); ++i) {
    const CString entry = (*m_pRecentFileList)[i];
    if (!entry.IsEmpty() && AfxComparePath(entry, full)) {
      m_pRecentFileList->Remove(i);
      m_pRecentFileList->WriteList();
      return TRUE;
    }
  }
  return FALSE;
}

// ---- commands

void CApplication::OnFileNew() {
  CWinApp::OnFileNew();
  if (CMainFrame* frame = GetMainFrame()) frame->ShowSequenceToolBar(FALSE);
}

void CApplication::OnUpdateFileNew(CCmdUI* pCmdUI) { pCmdUI->Enable(TRUE); }

void CApplication::OnFileOpen() {
  CKXDocument* doc = GetActiveDocument();
  CMainFrame* frame = GetMainFrame();
  switch (m_nUserMode) {
    case 5: {
      // The documents of the analysis folder drop down under the Open button; the page view opens
      // the one picked as a template for the current studiables.
      const CString folder = GetAnalysisFolder();
      auto* view = frame ? dynamic_cast<CKXView*>(frame->GetActiveView()) : nullptr;
      std::vector<TPopupDesc> files;
      const int n = ListDocumentFiles(files, folder);
      if (n == 0 || !view) return;
      view->SetPendingDocumentList(folder);
      const CString current = doc ? doc->GetTitle() : CString();
      int checked = -1;
      auto* descs = new TPopupDesc[static_cast<size_t>(n)];  // the menu takes them
      for (int i = 0; i < n; ++i) {
        descs[i].m_nKind = files[static_cast<size_t>(i)].m_nKind;
        descs[i].m_strText = files[static_cast<size_t>(i)].m_strText;
        if (descs[i].m_strText.CompareNoCase(current) == 0) checked = i;
      }
      PopupStyleMenu(descs, n, ID_FILE_OPEN, checked, 0);
      return;
    }
    case 1: case 2: case 3: case 4: case 6:
      if (doc && doc->m_bMasterPageMode) {
        doc->OnFileNewFromMasterPage(TRUE);
      } else {
        if (doc) doc->m_nOpenMode = OPEN_PLAIN;
        OpenDocumentWithOperator(CString());
      }
      if (frame) {
        frame->SetFocus();
        frame->ShowSequenceToolBar(FALSE);
      }
      return;
    default:
      return;
  }
}

void CApplication::OnUpdateFileOpen(CCmdUI* pCmdUI) {
  CKXDocument* doc = GetActiveDocument();
  if (!doc || !doc->m_bMasterPageMode) {
    pCmdUI->SetText(LoadStringById(IDS_OPEN_DOCUMENT_ITEM));
    pCmdUI->Enable(IsCommandAllowed(ID_FILE_OPEN));
    return;
  }
  pCmdUI->SetText(LoadStringById(IDS_OPEN_MASTER_PAGE_ITEM));
  pCmdUI->Enable(IsCommandAllowed(ID_FILE_OPEN) && doc->m_StoredPageReserves.IsEmpty() && doc->m_Bank.IsEmpty());
}

void CApplication::OnFilePrintSetup() {
  CCustomPrintDialog pd(TRUE, PD_ALLPAGES | PD_USEDEVMODECOPIES | PD_NOPAGENUMS | PD_HIDEPRINTTOFILE | PD_NOSELECTION,
                        m_pMainWnd);
  if (pd.DoModal() != IDOK) return;
  CFrameWnd* frame = dynamic_cast<CFrameWnd*>(m_pMainWnd);
  CView* view = frame ? frame->GetActiveView() : nullptr;
  if (!view) {
    SpyLogWrite(CString(u"ERROR: CApplication::OnFilePrintSetup(), CKXView == NULL !\n"));
    return;
  }
  auto* doc = dynamic_cast<CKXDocument*>(view->GetDocument());
  if (!doc) {
    SpyLogWrite(CString(u"ERROR: CApplication::OnFilePrintSetup(), CKXDocument == NULL !\n"));
    return;
  }
  if (!pd.m_pd.hDevMode) {
    SpyLogWrite(CString(u"ERROR: CApplication::OnFilePrintSetup(), pd.m_pd.hDevMode == NULL !\n"));
    return;
  }
  const LPDEVMODE mode = pd.GetDevMode();
  if (!mode) {
    SpyLogWrite(CString(u"ERROR: CApplication::OnFilePrintSetup(), lpDevMode == NULL !\n"));
    return;
  }
  const HDC hdc = pd.CreatePrinterDC();
  if (!hdc) {
    SpyLogWrite(CString(u"ERROR: CApplication::OnFilePrintSetup(), cannot create the printer DC.\n"));
    return;
  }
  ::DeleteDC(hdc);
  doc->m_nOrientation = static_cast<WORD>(mode->dmOrientation);
  doc->m_nPaperSize = static_cast<WORD>(mode->dmPaperSize);
  if (!m_bScreenMode) {
    const int oldWidth = doc->m_nPageWidth, oldHeight = doc->m_nPageHeight;
    doc->RecalcPageExtent(&pd.m_pd);
    doc->RescaleReserves(FALSE, TRUE, 0, oldWidth, oldHeight);
    doc->AssignReservePages();
    view->Invalidate();
  }
}

void CApplication::OnUpdateFilePrintSetup(CCmdUI* pCmdUI) { pCmdUI->Enable(IsCommandAllowed(ID_FILE_PRINT_SETUP)); }

void CApplication::OnAppAbout() {
  CFrameWnd* frame = dynamic_cast<CFrameWnd*>(m_pMainWnd);
  if (!frame || !frame->GetActiveView()) AfxMessageBox(u"Problem : CApplication::OnAppAbout");
  // The active frame stops while the box is up and takes back its state after.
  CReserve* active = FindActiveReserve(GetActiveDocument());
  const int state = active ? active->Deactivate() : 0;
  const CKXDocument* current = GetActiveDocument();
  CSplashAbout about(CSplashAbout::kAbout, m_pMainWnd, current ? current->m_nMacroMode : 0);
  about.DoModal();
  // Only a frame still on the page: the document may have dropped it meanwhile.
  CKXDocument* doc = GetActiveDocument();
  if (active && doc && doc->m_Reserves.Find(active)) active->Activate(state);
}

void CApplication::OnUpdateAppAbout(CCmdUI* pCmdUI) {
  pCmdUI->SetText(FormatStringById(IDS_ABOUT_FORMAT, GetVersionString().GetString()));
}

void CApplication::OnHelp() {
  if (m_pMainWnd) m_pMainWnd->PostMessage(WM_HELP, 0, 0);
}

BOOL CApplication::OnOpenRecentFileCommand(UINT nID) { return OnOpenRecentFile(nID); }
void CApplication::OnUpdateRecentFileCommand(CCmdUI* pCmdUI) { OnUpdateRecentFileMenu(pCmdUI); }

CString CApplication::GetAnalysisFolder() const {
  const CString folder = u".\\Analysis\\";
  return m_strProgramFolder + folder.Mid(2);
}

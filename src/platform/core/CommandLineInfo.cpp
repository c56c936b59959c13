/*
 * Keeps the program's arguments in one process-wide list and turns them into the fields of a
 * CCommandLineInfo. QSetProgramArguments has to run before CWinApp::ParseCommandLine, which walks
 * the list, strips the switch character and passes each argument to ParseParam, marking the last
 * one. Opening a document goes through a function pointer, so this code makes no direct call to
 * the code that does it.
 */
#include "CommandLineInfo.h"

#include "WinApp.h"

namespace {
// Built on first use, so a caller that runs during static initialization still finds a constructed
// list.
std::vector<CString>& Arguments() {
  static std::vector<CString> args;
  return args;
}
}  // namespace

void QSetProgramArguments(int argc, char** argv) {
  Arguments().clear();
  for (int i = 1; i < argc; ++i) Arguments().push_back(CString::FromUtf8(argv[i]));
}

const std::vector<CString>& QProgramArguments() { return Arguments(); }

void CCommandLineInfo::ParseParam(const WCHAR* pszParam, BOOL bFlag, BOOL bLast) {
  const CString param = pszParam ? CString(pszParam) : CString();
  if (bFlag) {
    // A new switch cancels whatever "pt" was still waiting for.
    m_nPrintToLeft = 0;
    if (param.CompareNoCase(u"pt") == 0) {
      m_nShellCommand = FilePrintTo;
      m_nPrintToLeft = 3;
    } else if (param.CompareNoCase(u"p") == 0) {
      m_nShellCommand = FilePrint;
    } else if (param.CompareNoCase(u"dde") == 0) {
      m_nShellCommand = FileDDE;
    } else if (param.CompareNoCase(u"Embedding") == 0) {
      m_bRunEmbedded = TRUE;
      m_bShowSplash = FALSE;
    } else if (param.CompareNoCase(u"Automation") == 0) {
      m_bRunAutomated = TRUE;
      m_bShowSplash = FALSE;
    } else if (param.CompareNoCase(u"Register") == 0 || param.CompareNoCase(u"Regserver") == 0) {
      m_nShellCommand = AppRegister;
    } else if (param.CompareNoCase(u"Unregister") == 0 || param.CompareNoCase(u"Unregserver") == 0) {
      m_nShellCommand = AppUnregister;
    }
  } else if (m_nPrintToLeft > 0 && !m_strFileName.IsEmpty()) {
    // After the file: printer, driver, port.
    CString& target = m_nPrintToLeft == 3 ? m_strPrinterName : m_nPrintToLeft == 2 ? m_strDriverName : m_strPortName;
    target = param;
    --m_nPrintToLeft;
  } else if (m_strFileName.IsEmpty()) {
    m_strFileName = param;
  }
  // Settled on the last argument only, since a print switch may follow the file name. An explicit
  // command is kept.
  if (bLast && m_nShellCommand == FileNew && !m_strFileName.IsEmpty()) m_nShellCommand = FileOpen;
  // Comes after the line above, so an embedded start with a file still opens that file.
  if (bLast && (m_bRunEmbedded || m_bRunAutomated) && m_nShellCommand == FileNew) m_nShellCommand = FileNothing;
}

void CWinApp::ParseCommandLine(CCommandLineInfo& rCmdInfo) {
  const std::vector<CString>& args = QProgramArguments();
  for (size_t i = 0; i < args.size(); ++i) {
    const CString& a = args[i];
    const BOOL bFlag = !a.IsEmpty() && (a[0] == u'/' || a[0] == u'-');
    const CString param = bFlag ? a.Mid(1) : a;
    rCmdInfo.ParseParam(param.GetString(), bFlag, i + 1 == args.size());
  }
}

CDocument* (*g_pfnQOpenDocumentFile)(CWinApp*, LPCTSTR) = nullptr;
void (*g_pfnQWinAppCleanup)(CWinApp*) = nullptr;

CDocument* CWinApp::OpenDocumentFile(LPCTSTR lpszFileName) {
  // With no handler installed the result is null, as for a failed open.
  return g_pfnQOpenDocumentFile ? g_pfnQOpenDocumentFile(this, lpszFileName) : nullptr;
}

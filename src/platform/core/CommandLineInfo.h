// What the standard switches of a program's command line ask for, and the program's arguments.
#pragma once

#include <vector>

#include "CString.h"
#include "Object.h"

class CCommandLineInfo : public CObject {
 public:
  CCommandLineInfo() = default;
  ~CCommandLineInfo() override = default;

  // One argument: bFlag when it began with '/' or '-' (which is removed), bLast for the last one.
  // Flags match without regard to case: "p" print, "pt" print to (printer, driver and port follow),
  // "dde", "Embedding", "Automation", "Register"/"Regserver", "Unregister"/"Unregserver". The first
  // other argument is the file to open.
  virtual void ParseParam(const WCHAR* pszParam, BOOL bFlag, BOOL bLast);

  enum {
    FileNew,
    FileOpen,
    FilePrint,
    FilePrintTo,
    FileDDE,
    AppRegister,
    AppUnregister,
    FileNothing = -1
  } m_nShellCommand = FileNew;
  BOOL m_bShowSplash = TRUE;
  BOOL m_bRunEmbedded = FALSE;
  BOOL m_bRunAutomated = FALSE;
  CString m_strFileName;
  CString m_strPrinterName;
  CString m_strDriverName;
  CString m_strPortName;

 private:
  int m_nPrintToLeft = 0;  // arguments still owed to "pt"
};

// The program's arguments without its name (the entry point records them), as text.
void QSetProgramArguments(int argc, char** argv);
const std::vector<CString>& QProgramArguments();

/*
 * Looks for the start-up script, asks IsScriptFileTrusted about it and hands it to the script
 * host; a missing script is passed over without a log line, a refused one leaves a warning.
 */
#include "StartupScript.h"

#include "BasicScriptHost.h"
#include "ScriptEngine.h"
#include "FileSystem.h"
#include "PathText.h"
#include "SpyLog.h"

CString GetStartupScriptPath(const CString& strProgramFolder) {
  return QFolderOf(strProgramFolder) + u"/Script/Startup.bas";
}

BOOL IsStartupScriptTrusted(const CString& strPath, CString* pReason) {
  return IsScriptFileTrusted(strPath, pReason);
}

BOOL RunStartupScript(const CString& strProgramFolder) {
  const CString script = GetStartupScriptPath(strProgramFolder);
  if (!PathFileExists(script)) return FALSE;
  CString reason;
  if (!IsStartupScriptTrusted(script, &reason)) {
    SpyLogPrintf(u"WARNING: the start-up script \"%s\" is not run: %s\n", script.GetString(), reason.GetString());
    return FALSE;
  }
  // Without a registered engine the host reports "Class not registered" and the script does not run.
  RunBasicScript(script);
  // TRUE says the script was handed over, not that it ran.
  return TRUE;
}

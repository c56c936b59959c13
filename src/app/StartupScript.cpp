#include "StartupScript.h"

#include <sys/stat.h>
#include <unistd.h>

#include "BasicScriptHost.h"
#include "FileSystem.h"
#include "PathText.h"
#include "SpyLog.h"

namespace {

BOOL CheckOwnerAndMode(const CString& strPath, BOOL bFolder, CString* pReason) {
  struct stat st {};
  if (lstat(strPath.ToUtf8().c_str(), &st) != 0) {
    if (pReason) *pReason = u"cannot be examined";
    return FALSE;
  }
  CString what = bFolder ? u"its folder" : u"the script";
  if (S_ISLNK(st.st_mode) || (bFolder ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode))) {
    if (pReason) *pReason = what + (bFolder ? u" is not a plain folder" : u" is not a plain file");
    return FALSE;
  }
  if (st.st_uid != getuid() && st.st_uid != 0) {
    if (pReason) *pReason = what + u" belongs to another user";
    return FALSE;
  }
  if (st.st_mode & (S_IWGRP | S_IWOTH)) {
    if (pReason) *pReason = what + u" can be written by other users";
    return FALSE;
  }
  return TRUE;
}

}  // namespace

CString GetStartupScriptPath(const CString& strProgramFolder) {
  return QFolderOf(strProgramFolder) + u"/Script/Startup.bas";
}

BOOL IsStartupScriptTrusted(const CString& strPath, CString* pReason) {
  const int cut = ReverseFindSeparator(strPath);
  const CString folder = cut > 0 ? strPath.Left(cut) : CString(u"/");
  return CheckOwnerAndMode(folder, TRUE, pReason) && CheckOwnerAndMode(strPath, FALSE, pReason);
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
  return TRUE;
}

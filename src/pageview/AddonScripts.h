// Add-on functions whose target is a Basic script: the script is loaded into an engine of its own and
// called from a generated "Sub Main" block, whose result variable is read back.
#pragma once

#include "Array.h"
#include "CString.h"
#include "WinTypes.h"

#include <vector>

// "Script/" in the folder above the program's folder.
CString GetAddonScriptFolder();
// The script's full path when it lies in the script folder and may run; empty otherwise (traced).
CString ResolveAddonScript(const CString& strScript, const CString& strFolder = GetAddonScriptFolder());

// A text as a Basic string literal: enclosed in double quotes, its own quotes doubled, CR and LF as
// blanks, so that no answer or file name can become code.
CString ScriptStringLiteral(const CString& strText);
CString MakeMainScriptBlock(const CString& strCommand, const CString& strSourceFile, const CStringArray& bankFiles);
CString MakeInfoScriptBlock(const CString& strFunctionId, const CString& strLanguage);

// The main call of a script of the folder: the result text written to the results file; 1 then, 0
// after an error (reported).
int ExecuteExternalScriptFunction(const CString& strScript, const CString& strCommand, const CStringArray& bankFiles,
                                  const CString& strFolder = GetAddonScriptFolder());
// The information call: the result text between its quotes into strResults. 1 with a text, 2 when the
// script left it shorter than 2 characters, 0 after an error (reported).
int CallScriptGetInfo(const CString& strScriptPath, const CString& strFunctionId, const CString& strLanguage,
                      CString& strResults);
// Whether the script defines OnHelp; and calling it with the function id (TRUE when it answers true).
BOOL HasScriptHelp(const CString& strScriptPath);
BOOL CallScriptHelp(const CString& strScriptPath, const CString& strFunctionId);

struct CAddonFunction;
class CAddonDefinitions;

// One information line an add-on reports about one of its files.
struct CAddonInfo {
  CString m_strFile, m_strVersion, m_strCompany, m_strDescription, m_strSupport, m_strSixth;
};

// The function's script, beside its control's GUID or alone, when it is a Basic file; empty otherwise.
CString GetAddonScriptName(const CAddonFunction& function);
// GetInfo's text: lines ended by a line feed, fields ended by ";" in the order file, version,
// description, company, support, sixth; the first missing or empty field ends a line's fields.
// At most 64 KiB are read.
std::vector<CAddonInfo> ParseAddonInfo(const CString& strText);
// Fills the information lines of the function of that list: a placeholder line for a program add-on or
// a script that reports nothing. 1 when the script ran, else 0.
int GetAddonInfo(const CAddonDefinitions& defs, int nListKind, const CString& strFunctionId,
                 std::vector<CAddonInfo>& infos, const CString& strFolder = GetAddonScriptFolder());
BOOL HasAddonHelp(const CAddonFunction& function, const CString& strFolder = GetAddonScriptFolder());
BOOL CallAddonHelp(const CAddonFunction& function, const CString& strFolder = GetAddonScriptFolder());

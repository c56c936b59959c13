// Add-ons: the functions their definition files declare, and a call through the exchange folder
// (the command file, the program started with an argument vector, the answer file read back).
#pragma once

#include "Array.h"
#include "CString.h"
#include "DocumentOwned.h"

class CKXDocument;

// The interface language the add-ons are called in ("eng" without program).
CString GetAddonLanguage();
// "Addon/menu/" in the folder above the program's folder.
CString GetAddonMenuFolder();
// Adds the functions of the list's definition file ("op_" or "st_" + the studiable word, or "cmd.txt")
// to the list; lines in another language than "eng" or the interface language are left out.
void LoadAddonMenus(CAddonDefinitions& defs, int nListKind, int nStudiableKind, const CString& strLanguage,
                    const CString& strFolder = GetAddonMenuFolder());
// Empties the list and loads it again as its definition file stands.
void ReloadAddonFunctions(CAddonDefinitions& defs, int nListKind, int nStudiableKind);
const CAddonFunction* FindFunctionByCommandId(const CAddonDefinitions& defs, int nListKind, int nCommandId);

// The function with that id as the list's definition file declares it for the studiable kind today;
// FALSE when none is installed. Calls take their program from here: a document only names a function.
BOOL FindInstalledFunction(int nListKind, int nStudiableKind, const CString& strFunctionId, CAddonFunction& function);
// Whether a result file an add-on names lies in the data folder: resolved, and not through a link.
BOOL IsInAddonDataFolder(const CString& strPath);

// The exchange folder "Addon/" of the temporary folder with its "Command/", "Data/" and "Results/".
CString GetExchangeFolder();
CString GetSourceFilePath();
CString GetAddonDataFolder();
CString GetAddonResultsFilePath();
CString GetAddonCommandFilePath();

// The one-line command an add-on program reads.
CString MakeAddonCommandText(int nListKind, const CString& strFunctionId, const CString& strLanguage, BOOL bMetric,
                             const CString& strMode, const CString& strParameters);
// The bank's studiables into the data folder; the written files' names into the array.
BOOL ExportBankToExchangeFolder(CKXDocument* pDocument, CStringArray& files);
// Writes the command file and starts the function's program (its argument is one argument, never
// read by a shell) unless a program of that name runs already; TRUE when the add-on has the call.
// A program started for an "EXIT" function is closed with the definitions.
BOOL ExecuteExternalFunction(CAddonDefinitions& defs, int nListKind, const CAddonFunction& function,
                             const CString& strMode, const CString& strParameters, const CString& strLanguage);
// One look at the answer file: 1 answered, 2 not yet, 3 cancelled or failed. The lines it has no use
// for go to the add-on operator that waits for the answer.
int PollAddonAnswer(CAddonDefinitions& defs);

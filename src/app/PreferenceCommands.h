// The two preference commands of the document: the preference sheet with the general or the
// metrological pages, the settings copied in and back, and the document rebuilt through a temporary
// copy when a change alters how its texts, units or surface parameters are produced.
#pragma once

#include <functional>
#include <memory>

#include "CString.h"
#include "IPreferencesSheet.h"
#include "WinTypes.h"

class CKXDocument;
class CKXView;
class CPreferences;
class CWnd;

using PreferencesSheetFactory =
    std::function<std::unique_ptr<IPreferencesSheet>(int nSet, CWnd* pParent, BOOL bBankEmpty)>;
// Installs the sheet maker (empty: none; the commands are then greyed); returns the previous one.
PreferencesSheetFactory SetPreferencesSheetFactory(PreferencesSheetFactory factory);
BOOL HasPreferencesSheet();
// Installs the program's sheet (the "Preferences" sheet of the preference pages).
void InstallPreferencesSheet();

void RunGeneralPreferences(CKXDocument* pDocument);
void RunMetrologicalPreferences(CKXDocument* pDocument);

// The temporary copy of the rebuild: "NumericPrefsChmt-<process id>.qrl" in the temporary folder, so
// that two running programs keep their own.
CString GetPreferencesReloadPath();
// Saves the document to the temporary copy, empties it, loads the copy back and gives the document
// its name, page and modified state again; the copy is then deleted. FALSE when a step failed (the
// copy is kept for the user).
BOOL ReloadDocumentForPreferences(CKXDocument* pDocument, BOOL bGeneral);
// Where the user was in a document set aside in a temporary copy while the application's document
// serves something else.
struct TDocumentPlace {
  CString strPath;  // empty for a document never saved
  CString strTitle;
  int nPage = -1;
  BOOL bModified = FALSE;
};
// Remembers the place, writes the document whole to the copy and empties it, unmodified so that the
// next open does not ask to save it. FALSE when the copy could not be written (nothing emptied).
BOOL SetDocumentAside(CKXDocument* pDocument, CKXView* pView, const CString& strCopy, TDocumentPlace& place);
// Opens the copy as the application's document (the document then open is left unsaved), keeps it out
// of the recent files, gives it the place's name, page and modified flag and deletes the copy (a failure
// is logged after strDeleteFailure). Null when the copy did not open: it is then kept.
CKXDocument* BringDocumentBack(const CString& strCopy, const TDocumentPlace& place, const CString& strDeleteFailure);
// How many times the language changed through the general preferences in this run.
int GetLanguageChangeCount();

// The program's one translation manager and the hooks through which strings, dialogs, menus and
// status prompts reach it. The application creates the manager and installs it; without one every
// text stays as the resources give it.
#pragma once

#include "CString.h"
#include "WinTypes.h"

class CKXRCManagement;
class CMenu;

// Installs the manager (null: none) and the string and dialog-text translators that use it.
void SetTranslationManager(CKXRCManagement* pManager);
CKXRCManagement* GetTranslationManager();

// The loaded menu resource nMenuID in the current language (nothing happens in English or without a
// manager).
void TranslateLoadedMenu(CMenu* pMenu, UINT nMenuID);
// A status-bar prompt in the current language, found by its English text.
CString TranslateStatusPrompt(const CString& strText);

// After an import the main frame reloads its menus; the program installs what does it.
using PFN_RELOAD_MENUS = void (*)();
void SetTranslationMenuReloader(PFN_RELOAD_MENUS pfn);
void ReloadTranslatedMenus();

// The translation tools' boxes and questions, through the program's message-box hook.
int TranslationMessageBox(const CString& strText, UINT nType);

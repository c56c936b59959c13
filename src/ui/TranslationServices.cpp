/*
 * Routes the program's texts through one installed translation manager. SetTranslationManager
 * stores the pointer and registers or removes the two hooks together, so strings and dialog texts
 * are switched on and off as a pair. Menus and prompts reach the manager by direct calls that
 * check for null.
 */
#include "TranslationServices.h"

#include "DialogServices.h"
#include "KXRCManagement.h"
#include "MessageBoxes.h"
#include "ShellState.h"

namespace {

CKXRCManagement* g_pManager = nullptr;
PFN_RELOAD_MENUS g_pfnReloadMenus = nullptr;

BOOL TranslateStringHook(UINT nID, CString& strText) {
  // FALSE means that the text was left untouched.
  if (!g_pManager || g_nInterfaceLanguage == kEnglishLanguage) return FALSE;
  strText = g_pManager->TranslateString(static_cast<int>(nID), g_nInterfaceLanguage, strText);
  return TRUE;
}

BOOL TranslateDialogHook(UINT nDialogId, UINT nControlId, CString& strText) {
  if (!g_pManager || g_nInterfaceLanguage == kEnglishLanguage) return FALSE;
  // The manager keeps a flag per dialog; a dialog without it keeps its resource texts.
  if (!g_pManager->GetDialogTranslateFlag(static_cast<int>(nDialogId))) return FALSE;
  strText = g_pManager->TranslateDialogText(static_cast<int>(nDialogId), g_nInterfaceLanguage, static_cast<int>(nControlId),
                                            strText);
  return TRUE;
}

}  // namespace

void SetTranslationManager(CKXRCManagement* pManager) {
  // Only the pointer is kept and nothing here deletes it, so the manager must outlive its
  // installation; pass null before destroying it.
  g_pManager = pManager;
  SetStringTranslator(pManager ? &TranslateStringHook : nullptr);
  SetDialogTextTranslator(pManager ? &TranslateDialogHook : nullptr);
}

CKXRCManagement* GetTranslationManager() { return g_pManager; }

void TranslateLoadedMenu(CMenu* pMenu, UINT nMenuID) {
  if (g_pManager) g_pManager->TranslateMenu(pMenu, static_cast<int>(nMenuID));
}

CString TranslateStatusPrompt(const CString& strText) {
  return g_pManager ? g_pManager->TranslateStatusText(strText) : strText;
}

void SetTranslationMenuReloader(PFN_RELOAD_MENUS pfn) { g_pfnReloadMenus = pfn; }

void ReloadTranslatedMenus() {
  if (g_pfnReloadMenus) g_pfnReloadMenus();
}

int TranslationMessageBox(const CString& strText, UINT nType) { return ShowMaskableMessageBox(strText, nType, FALSE); }

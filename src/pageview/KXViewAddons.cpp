// Add-on operators (44000-44049), study functions (44050-44099) and external commands (44100-44149):
// the document's studiable and bank handed over through the exchange folder, the add-on called, and
// for a study its frame once the add-on answered.
#include "AddonOperator.h"
#include "Addons.h"
#include "Com.h"
#include "KXDocument.h"
#include "KXMenu.h"
#include "KXView.h"
#include "PageViewDialogs.h"
#include "PageViewHost.h"
#include "SpyLog.h"
#include "MessageBoxes.h"
#include "Utilities.h"
#include "VelkBridge.h"
#include "resource.h"

namespace {
constexpr UINT kAddonStudyFrame = 32951;
constexpr UINT kActiveXAddonFrame = 32963;
}  // namespace

COperator* CKXView::NewAddonOperator(UINT nID) {
  CKXDocument* doc = GetDocument();
  CAddonDefinitions* defs = doc ? doc->m_pAddonDefinitions.get() : nullptr;
  if (!defs) return nullptr;
  ReloadAddonFunctions(*defs, 1, GetStudyKind(doc->m_pCurrentStudiable));
  const CAddonFunction* found = FindFunctionByCommandId(*defs, 1, static_cast<int>(nID));
  const int nInputId = doc->GetCurrentBankItemId();
  if (!found || nInputId <= 0) return nullptr;
  return new CAddonOperator(*found, static_cast<UINT>(nInputId));
}

void CKXView::OnAddonFunction(UINT nID, int nBankPosition) {
  CKXDocument* doc = GetDocument();
  CAddonDefinitions* defs = doc ? doc->m_pAddonDefinitions.get() : nullptr;
  if (!defs) return;
  CKXObject* studiable = doc->m_pCurrentStudiable;
  ReloadAddonFunctions(*defs, 2, GetStudyKind(studiable));
  const CAddonFunction* found = FindFunctionByCommandId(*defs, 2, static_cast<int>(nID));
  if (!found) return;
  defs->m_CurrentFunction = *found;
  const CAddonFunction& f = defs->m_CurrentFunction;
  if (studiable) SaveVelkObject(GetSourceFilePath(), studiable);
  CStringArray files;
  if (!ExportBankToExchangeFolder(doc, files)) return;
  GUID guid;
  if (GuidFromText(f.m_strFirstTarget, guid)) {
    // The frame makes its control and runs its script; one that cannot is not kept.
    CreateReserve(kActiveXAddonFrame, studiable, nBankPosition);
    return;
  }
  if (!ExecuteExternalFunction(*defs, 2, f, u"MANUAL", CString(), GetAddonLanguage())) return;
  IPageViewDialogs* dialogs = GetPageViewDialogs();
  if (dialogs && dialogs->WaitAddonAnswer(this, doc)) CreateReserve(kAddonStudyFrame, studiable, nBankPosition);
}

void CKXView::OnExternalCommand(UINT nID) {
  CKXDocument* doc = GetDocument();
  CAddonDefinitions* defs = doc ? doc->m_pAddonDefinitions.get() : nullptr;
  if (!defs) return;
  ReloadAddonFunctions(*defs, 3, 0);
  const CAddonFunction* found = FindFunctionByCommandId(*defs, 3, static_cast<int>(nID));
  if (!found) return;
  const CAddonFunction f = *found;
  CStringArray files;
  ExportBankToExchangeFolder(doc, files);
  // No answer is awaited and no frame follows.
  ExecuteExternalFunction(*defs, 3, f, CString(), CString(), GetAddonLanguage());
}

void CKXView::RebuildExternalCommandsMenu(CMenu& popup) {
  CKXDocument* doc = GetDocument();
  CAddonDefinitions* defs = doc ? doc->m_pAddonDefinitions.get() : nullptr;
  if (!defs) return;
  ReloadAddonFunctions(*defs, 3, 0);
  const std::vector<CAddonFunction>& commands = defs->m_aFunctions[2];
  // Filled once, the submenu still follows the definition file: its ids are the file's own.
  if (commands.empty() && popup.GetMenuItemCount() > 0 && popup.GetMenuItemID(0) == ID_NO_EXTERNAL_COMMAND) return;
  auto* kx = dynamic_cast<CKXMenu*>(&popup);
  while (popup.GetMenuItemCount() > 0) kx ? kx->DeleteItem(0, MF_BYPOSITION) : popup.DeleteMenu(0, MF_BYPOSITION);
  const auto append = [&](UINT nID, CString text) {
    text.Replace(u"&", u"&&");
    kx ? kx->AppendTextItem(0, nID, text) : popup.AppendMenu(MF_STRING, nID, text);
  };
  for (const CAddonFunction& f : commands) append(static_cast<UINT>(f.m_nCommandId), f.m_strLabel);
  if (commands.empty()) append(ID_NO_EXTERNAL_COMMAND, LoadStringById(ID_NO_EXTERNAL_COMMAND));
}
